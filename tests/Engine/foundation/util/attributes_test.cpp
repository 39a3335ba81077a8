/*
 * Tests TVEAttribute, a named text value that setters write with eight decimals and getters read
 * back as integers, booleans, floats or 2 to 4 component vectors, and TVEAttributeList, an ordered
 * list that finds items by exact name and returns a default when the name is absent. The list also
 * loads from and saves to attr child elements and copies itself through Assign. A fixture switches
 * TVEConverter's global decimal separator to a comma to show that output keeps points while input
 * accepts both.
 */
#include "Engine/foundation/util/VEAttributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "Engine/foundation/util/VEStrings.h"

using namespace vesk;

namespace {

void ExpectVec(const TGLVectorf4& v, float x, float y, float z, float w, const std::string& what) {
  EXPECT_EQ(v.x, x) << what;
  EXPECT_EQ(v.y, y) << what;
  EXPECT_EQ(v.z, z) << what;
  EXPECT_EQ(v.w, w) << what;
}

TEST(Attribute, SettersWriteFixedText) {
  TVEAttribute a("pos");
  a.SetAsVec3({1, 2.5f, -3});
  EXPECT_EQ(a.Value, "1.00000000 2.50000000 -3.00000000");
  const TGLVectorf3 v = a.GetAsVec3();
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.y, 2.5f);
  EXPECT_EQ(v.z, -3);
  a.SetAsVec2({0.125f, -0.5f});
  EXPECT_EQ(a.Value, "0.12500000 -0.50000000");
  a.SetAsVec4({1, 0, 0, 0.25f});
  EXPECT_EQ(a.Value, "1.00000000 0.00000000 0.00000000 0.25000000");
  a.SetAsFloat(0.1f);
  EXPECT_EQ(a.Value, "0.10000000");
  // The value -9000000000 does not fit 32 bits, so it checks that integers round-trip as 64-bit.
  a.SetAsInt(-9000000000LL);
  EXPECT_EQ(a.Value, "-9000000000");
  EXPECT_EQ(a.GetAsInt(), -9000000000LL);
  a.SetAsBool(true);
  EXPECT_EQ(a.Value, "1");
  a.SetAsBool(false);
  EXPECT_EQ(a.Value, "0");
  // NameHash follows SetName, so after renaming it matches the hash of the new name.
  EXPECT_EQ(a.NameHash(), StringHash("pos", false));
  a.SetName("Pos");
  EXPECT_EQ(a.NameHash(), StringHash("Pos", false));
}

TEST(Attribute, TextReadsAsNumbersOrZero) {
  struct Case {
    const char* text;
    std::int64_t asInt;
    bool asBool;
    float asFloat;
  };
  // Whole text must parse: "12abc" reads as integer 0, not 12, and "2.5" gives integer 0 and bool
  // false while its float reads as 2.5; the bool is true only for the nonzero integers.
  const Case cases[] = {
      {"5", 5, true, 5},          {"-1", -1, true, -1},      {"0", 0, false, 0},
      {"abc", 0, false, 0},       {"12abc", 0, false, 0},    {"", 0, false, 0},
      {"2.5", 0, false, 2.5f},    {"-0.75", 0, false, -0.75f},
  };
  for (const Case& c : cases) {
    TVEAttribute a("x");
    a.Value = c.text;
    EXPECT_EQ(a.GetAsInt(), c.asInt) << c.text;
    EXPECT_EQ(a.GetAsBool(), c.asBool) << c.text;
    EXPECT_EQ(a.GetAsFloat(), c.asFloat) << c.text;
  }
}

TEST(Attribute, VectorsSplitAtEverySingleBlank) {
  struct Case {
    const char* text;
    TGLVectorf4 v;
  };
  // After surrounding blanks, tabs and line ends are dropped, the text is split at every single
  // blank: "1  2" has an empty field that reads as 0, so 2 lands in z; "x" reads as 0, and fields
  // past the fourth are ignored.
  const Case cases[] = {
      {"1  2", {1, 0, 2, 0}},          {"  1 2 3  ", {1, 2, 3, 0}},  {"1 x 3 4", {1, 0, 3, 4}},
      {"1 2 3 4 5", {1, 2, 3, 4}},     {"", {0, 0, 0, 0}},          {"7", {7, 0, 0, 0}},
      {"\t-1.5 0.25\r\n", {-1.5f, 0.25f, 0, 0}},
  };
  for (const Case& c : cases) {
    TVEAttribute a;
    a.Value = c.text;
    ExpectVec(a.GetAsVec4(), c.v.x, c.v.y, c.v.z, c.v.w, c.text);
    const TGLVectorf3 v3 = a.GetAsVec3();
    // Vec3 and Vec2 must give the leading components of the same parse.
    ExpectVec({v3.x, v3.y, v3.z, 0}, c.v.x, c.v.y, c.v.z, 0, c.text);
    const TGLVectorf2 v2 = a.GetAsVec2();
    ExpectVec({v2.x, v2.y, 0, 0}, c.v.x, c.v.y, 0, 0, c.text);
  }
}

class CommaLocale : public ::testing::Test {
 protected:
  // The separator is global, so SetUp saves it and TearDown restores it, so that no other test
  // runs with a comma.
  void SetUp() override {
    saved_ = TVEConverter::DecimalSeparator();
    TVEConverter::SetDecimalSeparator(",");
  }
  void TearDown() override { TVEConverter::SetDecimalSeparator(saved_); }
  std::string saved_;
};

TEST_F(CommaLocale, WritesPointsAndReadsBoth) {
  TVEAttribute a;
  a.SetAsVec2({1.5f, -2});
  EXPECT_EQ(a.Value, "1.50000000 -2.00000000");
  // With the comma separator, "1,5" reads as 1.5 and "2.25" still reads as 2.25.
  a.Value = "1,5 2.25";
  const TGLVectorf2 v = a.GetAsVec2();
  EXPECT_EQ(v.x, 1.5f);
  EXPECT_EQ(v.y, 2.25f);
}

// Add keeps duplicate names and IndexOf returns the first match, case-sensitively; a name that is
// present returns its parsed value even when that parse fails, as "bad" gives 0 rather than the
// default.
TEST(AttributeList, LookupAndDefaults) {
  TVEAttributeList l;
  l.Add("n")->Value = "first";
  l.Add("n")->Value = "second";
  l.Add("bad")->Value = "12abc";
  l.Add("vec")->Value = "1 2";
  EXPECT_EQ(l.GetCount(), 4);
  EXPECT_EQ(l.IndexOf("n"), 0);
  EXPECT_EQ(l.IndexOf("N"), -1);
  EXPECT_EQ(l.AsString("n", "d"), "first");
  EXPECT_EQ(l.AsString("none", "d"), "d");
  EXPECT_EQ(l.AsInt("none", 42), 42);
  EXPECT_EQ(l.AsInt("bad", 42), 0);
  EXPECT_EQ(l.AsBool("bad", true), false);
  EXPECT_EQ(l.AsBool("none", true), true);
  EXPECT_EQ(l.AsFloat("none", 1.5f), 1.5f);
  EXPECT_EQ(l.AsFloat("bad", 1.5f), 0);
  // Two fields give z = 0 from the parse, not the default 9.
  const TGLVectorf3 v = l.AsVec3("vec", {9, 9, 9});
  EXPECT_EQ(v.z, 0);
  EXPECT_EQ(v.y, 2);
  EXPECT_EQ(l.AsVec4("none", {1, 2, 3, 4}).w, 4);
  EXPECT_EQ(l.AsVec2("none", {5, 6}).y, 6);
  EXPECT_EQ(l.GetItemByIndex(4), nullptr);
  EXPECT_EQ(l.GetItemByIndex(-1), nullptr);
  EXPECT_EQ(l["vec"], l.GetItemByIndex(3));

  // SetAsString changes only the first "n" and appends "new" at the end, index 4, when no item has
  // that name.
  l.SetAsString("n", "changed");
  l.SetAsString("new", "x");
  EXPECT_EQ(l.GetItemByIndex(0)->Value, "changed");
  EXPECT_EQ(l.GetItemByIndex(1)->Value, "second");
  EXPECT_EQ(l.GetItemByIndex(4)->Name(), "new");

  // Delete by name removes the first match, so the second "n" becomes the one found; unknown names
  // and out-of-range indexes are ignored, and the count stays at 5 - 1 = 4.
  l.Delete("n");
  EXPECT_EQ(l.AsString("n", ""), "second");
  l.Delete("none");
  l.Delete(10);
  l.Delete(-1);
  EXPECT_EQ(l.GetCount(), 4);
  l.Delete(0);
  EXPECT_EQ(l.IndexOf("n"), -1);
}

TEST(AttributeList, XmlRoundTripAndAssign) {
  pugi::xml_document doc;
  // Only elements named exactly "attr" load, so "Attr" and "other" are skipped; entities are
  // decoded, and a missing name or value reads as empty text.
  ASSERT_TRUE(doc.load_string(
      "<obj><attr name=\"a\" value=\"1\"/><Attr name=\"skip\" value=\"2\"/><other/>"
      "<attr name=\"b &amp; c\" value=\"x &lt;y&gt;\"/><attr value=\"nameless\"/><attr name=\"empty\"/></obj>"));
  TVEAttributeList l;
  l.Add("old");
  l.LoadFromXML(doc.child("obj"));
  // Loading first clears the list, so "old" is gone and only the four attr elements remain.
  ASSERT_EQ(l.GetCount(), 4);
  EXPECT_EQ(l.IndexOf("skip"), -1);
  EXPECT_EQ(l.AsString("b & c", ""), "x <y>");
  EXPECT_EQ(l.AsString("", "?"), "nameless");
  EXPECT_EQ(l.AsString("empty", "?"), "");

  pugi::xml_document out;
  l.SaveToXML(out.append_child("saved"));
  std::ostringstream text;
  out.save(text, "", pugi::format_raw | pugi::format_no_declaration);
  // Both attributes are always written, even when empty; pugixml escapes & and < in attribute
  // values but leaves >.
  EXPECT_EQ(text.str(),
            "<saved><attr name=\"a\" value=\"1\"/><attr name=\"b &amp; c\" value=\"x &lt;y>\"/>"
            "<attr name=\"\" value=\"nameless\"/><attr name=\"empty\" value=\"\"/></saved>");

  TVEAttributeList back;
  back.LoadFromXML(out.child("saved"));
  TVEAttributeList copy;
  copy.Add("gone");
  // Assign replaces the earlier "gone" item with new items that copy the names and values but are
  // distinct objects.
  copy.Assign(back);
  ASSERT_EQ(copy.GetCount(), l.GetCount());
  for (std::int32_t i = 0; i < l.GetCount(); ++i) {
    EXPECT_EQ(copy.GetItemByIndex(i)->Name(), l.GetItemByIndex(i)->Name());
    EXPECT_EQ(copy.GetItemByIndex(i)->Value, l.GetItemByIndex(i)->Value);
    EXPECT_NE(copy.GetItemByIndex(i), back.GetItemByIndex(i));
  }
  // Assigning a list to itself leaves its items in place.
  copy.Assign(copy);
  EXPECT_EQ(copy.GetCount(), l.GetCount());

  // A null node clears the list.
  l.LoadFromXML(pugi::xml_node());
  EXPECT_EQ(l.GetCount(), 0);
  l.SaveToXML(pugi::xml_node());  // nothing to write into, nothing happens
}

}  // namespace
