/*
 * Tests the number-to-text converter, the process-wide format settings it reads its decimal
 * separator from, and the XML, text and attribute readers and writers for vectors and matrices
 * that are built on it. Every float is written with a point, whatever the separator is. Reading
 * tries the point first and then the current separator. Values beyond the float range are clamped
 * to the largest float of their sign, so that written text reads back as the same value. The
 * fixture saves the separator before each test and puts it back afterwards, so a test that changes
 * it does not affect the tests after it.
 */
#include "Engine/foundation/util/VEXML.h"
#include "Engine/foundation/util/VEFormatSettings.h"
#include "Engine/foundation/util/VEAttributes.h"
#include "Engine/foundation/util/VESmoothAnimation.h"
#include "Engine/foundation/util/VEStrings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace vesk;

namespace {

// Runs a test as if the user's locale had the given decimal separator.
class DecimalSeparator : public ::testing::Test {
 protected:
  // The separator is process-wide state, so a comma left behind by one test would change how later
  // tests parse text.
  void SetUp() override { saved_ = TVEConverter::DecimalSeparator(); }
  void TearDown() override { TVEConverter::SetDecimalSeparator(saved_); }
  std::string saved_;
};

// Only the separator changes between the two passes: 1.5 at 8 digits gives "1.50000000" both
// times.
TEST_F(DecimalSeparator, FloatTextAlwaysUsesAPoint) {
  for (const char* sep : {".", ","}) {
    TVEConverter::SetDecimalSeparator(sep);
    EXPECT_EQ(TVEConverter::FloatToText(1.5, 8), "1.50000000") << sep;
  }
}

// The converter's separator is a view of the process's format settings:
// replacing the settings changes what it reads, restoring them restores it.
TEST(FormatSettings, ReplacingThemChangesTheConvertersSeparator) {
  TVEFormatSettings dot;
  dot.DecimalSeparator = ".";
  // VESetFormatSettings returns the settings it replaced, so saved can put them back at the end of
  // the test.
  const std::shared_ptr<const TVEFormatSettings> saved = VESetFormatSettings(dot);
  // With a point separator "1,5" is not a number, so the default NaN comes back.
  EXPECT_TRUE(std::isnan(TVEConverter::TextToFloat("1,5", std::nan(""))));
  TVEFormatSettings comma = dot;
  comma.DecimalSeparator = ",";
  comma.ThousandSeparator = ".";
  comma.ShortDateFormat = "dd.MM.yyyy";
  // held receives the dot settings that were current until now, and the shared pointer keeps them
  // alive after they are replaced.
  const std::shared_ptr<const TVEFormatSettings> held = VESetFormatSettings(comma);
  EXPECT_EQ(TVEConverter::DecimalSeparator(), ",");
  EXPECT_EQ(TVEConverter::TextToFloat("1,5", 0), 1.5);
  // Even with a comma separator, "2.25" reads as 2.25 because the point is tried before the
  // separator.
  EXPECT_EQ(TVEConverter::TextToFloat("2.25", 0), 2.25) << "the point is always taken first";
  EXPECT_EQ(held->DecimalSeparator, ".") << "a holder keeps the settings it took";
  // The converter's own setter changes only the separator.
  TVEConverter::SetDecimalSeparator(";");
  // The fields other than the separator, such as the date format set on comma, stay as they were.
  EXPECT_EQ(VEFormatSettings()->DecimalSeparator, ";");
  EXPECT_EQ(VEFormatSettings()->ShortDateFormat, "dd.MM.yyyy");
  // Putting the saved settings back must also restore the converter's separator, which the next
  // line checks.
  VESetFormatSettings(*saved);
  EXPECT_EQ(TVEConverter::DecimalSeparator(), saved->DecimalSeparator);
  EXPECT_EQ(VEFormatSettings()->TwoDigitYearCenturyWindow, 50);
}

TEST(FormatSettings, UserLocaleFillsEveryName) {
  // FromUserLocale builds the settings from the current user's locale rather than from fixed
  // values.
  const TVEFormatSettings s = TVEFormatSettings::FromUserLocale();
  EXPECT_FALSE(s.DecimalSeparator.empty());
  for (const std::string& n : s.LongMonthNames) EXPECT_FALSE(n.empty());
  for (const std::string& n : s.ShortDayNames) EXPECT_FALSE(n.empty());
  // The search for "yy" also matches a four-digit "yyyy" year.
  EXPECT_NE(s.ShortDateFormat.find("yy"), std::string::npos) << s.ShortDateFormat;
}

// Fixed form has exactly digits decimals: 0.125 gives "0.13", 2.5 at 0 digits gives "3", and
// 99.996 carries to "100.00". The double nearest 9.995 lies just below it, so it gives "9.99".
// -1e-12 rounds to zero and loses its sign. 1e15 is still written in fixed form, but 1.5e17 and
// -2e20 switch to an exponent form with no trailing zeros, where digits has no effect.
TEST(FloatToText, FixedDigitsTable) {
  struct Case { double value; int digits; const char* text; };
  const Case cases[] = {
      {0, 8, "0.00000000"},          {-2.25, 2, "-2.25"},      {1234567.0, 1, "1234567.0"},
      {0.125, 2, "0.13"},             {2.5, 0, "3"},            {-1e-12, 8, "0.00000000"},
      {1e15, 2, "1000000000000000.00"}, {1.5e17, 8, "1.5E17"},  {-2e20, 3, "-2E20"}, {0.001953125, 8, "0.00195313"}, {9.995, 2, "9.99"},
      {99.996, 2, "100.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(TVEConverter::FloatToText(c.value, c.digits), c.text) << c.value;
  // NaN and infinities are written as upper-case words rather than digits.
  EXPECT_EQ(TVEConverter::FloatToText(std::nan(""), 8), "NAN");
  EXPECT_EQ(TVEConverter::FloatToText(-INFINITY, 8), "-INF");
}

// Each value must be written with enough digits that TextToFloat gives back the same double bit
// for bit.
TEST(FloatToText, ValuesNearTheLargestDoubleReadBackAsThemselves) {
  const double largest = std::numeric_limits<double>::max();
  // 1e187 and the double after it print alike in sixteen digits.
  for (const double value : {largest, -largest, std::nextafter(largest, 0.0), 1e300, std::nextafter(1e187, INFINITY),
                             std::nextafter(1e17, INFINITY)}) {
    const std::string text = TVEConverter::FloatToText(value, 8);
    EXPECT_EQ(TVEConverter::TextToFloat(text, 0), value) << text;
  }
  // Where sixteen digits are enough, they stay.
  EXPECT_EQ(TVEConverter::FloatToText(1e300, 8), "1E300");
  // The largest double needs seventeen significant digits to read back exactly.
  EXPECT_EQ(TVEConverter::FloatToText(largest, 8), "1.7976931348623157E308");
}

// The default 7 marks text that was rejected. With a point separator, "2,5" is rejected.
// Whitespace around the number is trimmed, so " -3.25e2 " gives -325. "1." and ".5" are accepted,
// while "1e", "nan" and "inf" are not.
TEST_F(DecimalSeparator, TextToFloatTriesPointThenTheLocaleSeparator) {
  struct Case { const char* sep; const char* text; double expected; };
  const Case cases[] = {
      {",", "2,5", 2.5}, {".", "2,5", 7}, {",", "2.5", 2.5}, {".", "2.5", 2.5},
      {".", " -3.25e2 ", -325}, {".", "1.", 1}, {".", ".5", 0.5}, {".", "", 7},
      {".", "abc", 7}, {".", "1.2.3", 7}, {".", "1e", 7}, {".", "nan", 7}, {".", "inf", 7},
      {",", "1.000,5", 7},  // no thousands separators
  };
  for (const Case& c : cases) {
    TVEConverter::SetDecimalSeparator(c.sep);
    EXPECT_EQ(TVEConverter::TextToFloat(c.text, 7), c.expected) << c.text << " with " << c.sep;
  }
}

// The whole signed 64-bit range is accepted, down to its minimum, and 2^63 is one past the top. A
// leading plus sign is allowed, but a doubled sign is not. Text with a fraction such as "4.2"
// returns the default.
TEST(IntegerText, ParsesWholeSixtyFourBitIntegersOnly) {
  EXPECT_TRUE(TVEConverter::IsInteger("-9223372036854775808"));
  EXPECT_FALSE(TVEConverter::IsInteger("9223372036854775808"));  // one past the top
  EXPECT_FALSE(TVEConverter::IsInteger("12a"));
  EXPECT_FALSE(TVEConverter::IsInteger(""));
  EXPECT_FALSE(TVEConverter::IsInteger("+-1"));
  EXPECT_EQ(TVEConverter::TextToInt64("+42", 0), 42);
  EXPECT_EQ(TVEConverter::TextToInt64("4.2", -1), -1);
  EXPECT_EQ(TVEConverter::IntToText(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(TVEConverter::Int64ToText(1LL << 40), "1099511627776");
}

// doc must outlive the returned node, because the node points into it. If the text does not parse,
// a failure is recorded and the empty element comes back.
pugi::xml_node Parse(pugi::xml_document& doc, const char* text) {
  EXPECT_TRUE(doc.load_string(text));
  return doc.document_element();
}

// A missing component reads as 0 and unparseable text reads as NaN. A null node gives a zero Vec4.
// XMLReadVec4Bool reads an absent component as true, and "false" or "0" as false.
TEST(XMLVectors, MissingAttributeIsZeroAndGarbageIsNaN) {
  pugi::xml_document doc;
  const TGLVectorf3 v = XMLReadVec3(Parse(doc, "<v x=\"1\"/>"));
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.y, 0);
  EXPECT_EQ(v.z, 0);
  pugi::xml_document doc2;
  const TGLVectorf3 bad = XMLReadVec3(Parse(doc2, "<v x=\"abc\"/>"));
  EXPECT_TRUE(std::isnan(bad.x));
  EXPECT_EQ(bad.y, 0);
  EXPECT_TRUE(Vec4Equal(XMLReadVec4(pugi::xml_node()), Vec4(0, 0, 0, 0)));
  const std::array<bool, 4> absent = XMLReadVec4Bool(pugi::xml_node());
  EXPECT_TRUE(absent[0] && absent[1] && absent[2] && absent[3]);
  pugi::xml_document doc3;
  const std::array<bool, 4> b = XMLReadVec4Bool(Parse(doc3, "<v x=\"false\" z=\"0\"/>"));
  EXPECT_FALSE(b[0]);
  EXPECT_TRUE(b[1]);
  EXPECT_FALSE(b[2]);
  EXPECT_TRUE(b[3]);
}

// A number beyond the float range reads as the largest float of its sign
// (never infinity, which would be written as text that reads back as NaN),
// and what is written reads back as the same float.
TEST(XMLVectors, NumbersBeyondTheFloatRangeReadAsTheLargestFloat) {
  const float big = std::numeric_limits<float>::max();
  const struct {
    const char* Text;
    float Expected;
  } cases[] = {{"6e42", big}, {"-1E39", -big}, {"0666666666666666666666666666666666666666666", big},
               {"3.4028234663852886E38", big}, {"1e38", 1e38f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    pugi::xml_document doc;
    pugi::xml_node v = doc.append_child("v");
    v.append_attribute("x") = c.Text;
    const TGLVectorf3 read = XMLReadVec3(v);
    EXPECT_EQ(read.x, c.Expected);
    pugi::xml_document out;
    // The read value is written out and read again, and the result must be the same float, not
    // infinity or NaN.
    XMLWriteVec3(read, out.append_child("v"));
    EXPECT_EQ(XMLReadVec3(out.child("v")).x, c.Expected) << out.child("v").attribute("x").value();
  }
}

// The foundation's other readers of outside text follow the same rule, and
// what they read writes as text that reads back as the same float.
TEST(FoundationFloatReaders, NumbersBeyondTheFloatRangeReadAsTheLargestFloat) {
  // Text vectors, attributes and the animation's StepDelta all clamp out-of-range values the same
  // way the XML readers do.
  const float big = std::numeric_limits<float>::max();
  const struct {
    const char* Text;
    float Expected;
  } cases[] = {{"1e39", big}, {"-1e39", -big}, {"1e400", big}, {"-1e400", -big}, {"2.5", 2.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // Semicolon-separated text "c;1;c" puts the case value in x and z, with 1 between them.
    const TGLVectorf3 v = TextToVec3(std::string(c.Text) + ";1;" + c.Text);
    EXPECT_EQ(v.x, c.Expected);
    EXPECT_EQ(v.z, c.Expected);
    EXPECT_EQ(TextToVec3(Vec3ToText(v)).x, c.Expected) << Vec3ToText(v);

    TVEAttribute a("x");
    a.Value = c.Text;
    EXPECT_EQ(a.GetAsFloat(), c.Expected);
    // SetAsFloat writes the clamped value as text that GetAsFloat reads back unchanged.
    a.SetAsFloat(a.GetAsFloat());
    EXPECT_EQ(a.GetAsFloat(), c.Expected) << a.Value;
    // GetAsVec2 reads two space-separated numbers, so the case value lands in y.
    a.Value = std::string("0 ") + c.Text;
    EXPECT_EQ(a.GetAsVec2().y, c.Expected);

    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("a");
    node.append_attribute("StepDelta") = c.Text;
    TVESoftMoveAnimation soft;
    soft.LoadFromNode(node);
    EXPECT_EQ(soft.StepDelta, c.Expected);
  }
}

// Only row4 is present, so the result is the identity with its last row replaced, which equals a
// translation by (5, 6, 7). A null node gives the identity.
TEST(XMLVectors, MatrixStartsFromIdentityAndReplacesPresentRows) {
  pugi::xml_document doc;
  const TGLMatrixf4 m =
      XMLReadMatrix4(Parse(doc, "<m><row4 x=\"5\" y=\"6\" z=\"7\" w=\"1\"/></m>"));
  TGLMatrixf4 expected = TMatrix4::Trans(Vec3(5, 6, 7));
  EXPECT_TRUE(Matrix4Equal(m, expected));
  EXPECT_TRUE(Matrix4Equal(XMLReadMatrix4(pugi::xml_node()), TMatrix4::Identity()));
}

// With a comma separator set, values are still written with a point and 8 decimals. The matrix is
// written as the children row1 to row4, in that order, and reads back within 1e-7.
TEST_F(DecimalSeparator, WrittenVectorsAndMatricesRoundTrip) {
  TVEConverter::SetDecimalSeparator(",");
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  XMLWriteVec3(Vec3(0.5f, -1.25f, 3), root.append_child("v"));
  EXPECT_STREQ(root.child("v").attribute("y").value(), "-1.25000000");
  TGLMatrixf4 m = TMatrix4::Rotation(Vec3(10, 20, 30));
  TMatrix4::Translate(m, Vec3(1, 2, 3));
  XMLWriteMatrix4(m, root.append_child("m"));
  const char* names[] = {"row1", "row2", "row3", "row4"};
  int i = 0;
  for (pugi::xml_node row : root.child("m").children()) EXPECT_STREQ(row.name(), names[i++]);
  const TGLMatrixf4 back = XMLReadMatrix4(root.child("m"));
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(back[k], m[k], 1e-7) << k;
  // XMLWriteVec2 and XMLReadVec2 take the attribute names as arguments, here "u" and "v" on root
  // itself.
  XMLWriteVec2(Vec2(1, 2), root, "u", "v");
  EXPECT_TRUE(Vec2Equal(XMLReadVec2(root, "u", "v"), Vec2(1, 2)));
}

// Byte components are written as plain integers with no decimals, as attributes x, y, z and w in
// that order. The count check rules out any extra attribute.
TEST(XMLVectors, ByteVectorWritesIntegers) {
  pugi::xml_document doc;
  pugi::xml_node e = doc.append_child("c");
  XMLWriteVec4b(Vec4b(255, 0, 128, 1), e);
  const char* expected[][2] = {{"x", "255"}, {"y", "0"}, {"z", "128"}, {"w", "1"}};
  int i = 0;
  for (pugi::xml_attribute a : e.attributes()) {
    EXPECT_STREQ(a.name(), expected[i][0]);
    EXPECT_STREQ(a.value(), expected[i][1]);
    ++i;
  }
  EXPECT_EQ(i, 4);
}

}  // namespace
