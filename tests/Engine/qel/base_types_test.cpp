/*
 * Checks the QEL base helpers through their public calls: case-folding name hashes and name
 * comparison, splitting of dotted qualified names, length-prefixed string reading and writing on a
 * memory stream, ANSI code-page conversion, ownership of an object attached to a TQelObject, and
 * the fixed engine info texts. Each test builds its input inline and compares it against literal
 * expected values. The only thing shared between tests is the Le32 helper, which writes the 32-bit
 * length prefix that the stream readers expect.
 */
#include "Engine/qel/QelBaseTypes.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

TEST(QelNameHash, Values) {
  EXPECT_EQ(MakeNameHash(u"abc", false), 1601891u);
  // The flag folds case before hashing, so upper-case input with true matches lower-case input
  // with false.
  EXPECT_EQ(MakeNameHash(u"ABC", true), 1601891u);
  // Empty text hashes to 0 whichever way the flag is set.
  EXPECT_EQ(MakeNameHash(u"", false), 0u);
  EXPECT_EQ(MakeNameHash(u"", true), 0u);
  // Rotation wraps modulo 2^32 and is not symmetric in the letters.
  EXPECT_NE(MakeNameHash(u"TStream.Read[0]", true), MakeNameHash(u"TStream.Raed[0]", true));
  // Folding covers the whole qualified text, so dots and brackets take part in the hash unchanged.
  EXPECT_EQ(MakeNameHash(u"TStream.Read[0]", true), MakeNameHash(u"tstream.read[0]", false));
  // Without folding, a change of case alone changes the hash.
  EXPECT_NE(MakeNameHash(u"Read", false), MakeNameHash(u"read", false));
  // Letters beyond ASCII are lower-cased too.
  EXPECT_EQ(MakeNameHash(u"\u00C4RGER", true), MakeNameHash(u"\u00E4rger", false));
  // sum is an out parameter that totals the folded letters in one byte and wraps: 97 + 98 + 99 =
  // 294, and 294 - 256 = 38.
  std::uint8_t sum = 0;
  EXPECT_EQ(MakeNameHashAndSum(u"ABC", sum, true), 1601891u);
  EXPECT_EQ(sum, 38);  // (97 + 98 + 99) mod 256
}

TEST(QelNameHash, SameName) {
  EXPECT_TRUE(SameName(u"System.IO", u"system.io"));
  EXPECT_TRUE(SameName(u"\u00DCber", u"\u00FCBER"));
  EXPECT_FALSE(SameName(u"abc", u"abd"));
  EXPECT_FALSE(SameName(u"abc", u"abcd"));
}

TEST(QelNames, SplitQualifiedName) {
  struct Case {
    std::u16string text, qualifier, last;
    bool ok;
  };
  // Each case gives the expected qualifier, the expected last part and whether the split is
  // accepted. A space in either part, or a trailing dot that leaves the last part empty, makes the
  // call return false, yet both outputs are still filled.
  const Case cases[] = {
      {u"TObject", u"", u"TObject", true},
      {u"System.Classes.TList", u"System.Classes", u"TList", true},
      {u"System.TObject", u"System", u"TObject", true},
      {u"My Unit.TList", u"My Unit", u"TList", false},
      {u"System.T List", u"System", u"T List", false},
      {u"System.", u"System", u"", false},
  };
  for (const Case& c : cases) {
    // The outputs start as "x" so the checks prove that every call overwrites them, even when it
    // fails.
    std::u16string q = u"x", l = u"x";
    EXPECT_EQ(SplitQualifiedName(c.text, q, l), c.ok);
    EXPECT_EQ(q, c.qualifier);
    EXPECT_EQ(l, c.last);
  }
}

// Encodes v as four little-endian bytes; a negative value keeps its two's-complement bits, so -1
// becomes four 0xFF bytes.
std::string Le32(std::int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
  return s;
}

TEST(QelStreamHelper, Reading) {
  {
    // ReadString counts UTF-16 units, so a prefix of 2 is followed by four bytes.
    TMemoryStream s(Le32(2) + std::string("a\0\xAC\x20", 4));  // "a€"
    EXPECT_EQ(TQelStreamHelper::ReadString(s), u"a\u20AC");
  }
  {
    // With encoding 0 the length counts bytes, and each byte is mapped through Windows-1252.
    TMemoryStream s(Le32(2) + "\x80\xE9");  // Windows-1252
    EXPECT_EQ(TQelStreamHelper::ReadEncodedString(s, 0), u"\u20AC\u00E9");
    TMemoryStream raw(Le32(2) + "\x80\xE9");
    // ReadAnsiString hands back the raw bytes without conversion.
    EXPECT_EQ(TQelStreamHelper::ReadAnsiString(raw), "\x80\xE9");
  }
  // Short or non-positive lengths read as empty and consume nothing more.
  for (const std::string& bytes : {std::string("\x01\x00", 2), Le32(0) + "zz", Le32(-3) + "zz"}) {
    TMemoryStream s(bytes);
    EXPECT_EQ(TQelStreamHelper::ReadString(s), u"");
  }
  {
    TMemoryStream s(Le32(-1) + "zz");
    EXPECT_EQ(TQelStreamHelper::ReadEncodedString(s, 1), u"");
  }
}

TEST(QelStreamHelper, TruncatedDataKeepsWhatArrived) {
  // A length far beyond the stream: only the delivered units, nothing unset.
  TMemoryStream s(Le32(0x40000000) + std::string("h\0i\0!", 5));
  // complete starts true, so the check below shows that the reader clears it when the stream ends
  // early.
  bool complete = true;
  // Five bytes hold two whole units and one stray byte; the partial unit is dropped.
  EXPECT_EQ(TQelStreamHelper::ReadString(s, &complete), u"hi");
  EXPECT_FALSE(complete);
  TMemoryStream a(Le32(100) + "abc");
  EXPECT_EQ(TQelStreamHelper::ReadEncodedString(a, 0, &complete), u"abc");
  EXPECT_FALSE(complete);
  TMemoryStream whole(Le32(3) + "abc");
  EXPECT_EQ(TQelStreamHelper::ReadAnsiString(whole, &complete), "abc");
  EXPECT_TRUE(complete);
}

TEST(QelStreamHelper, UnsupportedEncoding) {
  // With a zero length the encoding is never looked at, so an unsupported code still returns empty
  // instead of throwing.
  TMemoryStream empty(Le32(0));
  EXPECT_EQ(TQelStreamHelper::ReadEncodedString(empty, 7), u"");
  TMemoryStream one(Le32(1) + "a");
  try {
    TQelStreamHelper::ReadEncodedString(one, 7);
    FAIL() << "no exception";
  } catch (const EQelInvalidDataStream& e) {
    EXPECT_STREQ(e.what(), "Unsupported encoding selected");
  }
}

TEST(QelStreamHelper, WriteRoundTrip) {
  for (const std::u16string& text : {std::u16string(u"Stra\u00DFe \U0001F600"), std::u16string()}) {
    TMemoryStream s;
    TQelStreamHelper::WriteString(s, text);
    // The size is four prefix bytes plus two per char16_t; the emoji takes two units.
    EXPECT_EQ(s.Bytes().size(), 4 + 2 * text.size());
    s.SetPosition(0);
    EXPECT_EQ(TQelStreamHelper::ReadString(s), text);
  }
}

TEST(QelCodePage, AnsiConversions) {
  // 0x81 has no Windows-1252 character and maps to U+0081, so the next line can turn it back into
  // the same byte.
  EXPECT_EQ(AnsiToUnicode("\x80\x81\xFF"), u"\u20AC\u0081\u00FF");
  EXPECT_EQ(UnicodeToAnsi(u"\u20AC\u0081\u00FF"), "\x80\x81\xFF");
  // Outside the code page: the replacement character, one per character.
  EXPECT_EQ(UnicodeToAnsi(u"a\u0416\U0001F600b"), "a??b");
}

// Throws from its destructor, to show that deleting the attachment does not let the exception
// escape the owner.
struct Throwing : TQelObject {
  ~Throwing() noexcept(false) override { throw std::runtime_error("boom"); }
};
// Adds one to a shared counter each time an instance is destroyed.
struct Counting : TQelObject {
  explicit Counting(int& n) : n_(n) {}
  ~Counting() override { ++n_; }
  int& n_;
};

TEST(QelObject, AttachedObject) {
  int freed = 0;
  {
    TQelObject owner;
    // By default the owner deletes its attachment when it goes out of scope.
    owner.AttachedObject = new Counting(freed);
  }
  EXPECT_EQ(freed, 1);
  Counting kept(freed);
  {
    TQelObject owner;
    owner.AttachedObject = &kept;
    // With ownership cleared, the stack object is left alone and the counter stays at 1.
    owner.OwnsAttached = false;
  }
  EXPECT_EQ(freed, 1);
  EXPECT_NO_THROW({
    TQelObject owner;
    owner.AttachedObject = new Throwing;
  });
}

TEST(QelEngineInfo, Texts) {
  EXPECT_EQ(TQelScriptEngineInfo::Name(), u"Ondrel");
  EXPECT_EQ(TQelScriptEngineInfo::Version(), u"0.8.5.0");
  EXPECT_DOUBLE_EQ(TQelScriptEngineInfo::BuildDate(), 41811.0);  // 21 June 2014
  EXPECT_EQ(TQelScriptEngineAdditionalInfo::Revision(), u"1");
  // The additional info reports the same build date as the main info.
  EXPECT_DOUBLE_EQ(TQelScriptEngineAdditionalInfo::BuildDate(), TQelScriptEngineInfo::BuildDate());
  EXPECT_FALSE(TQelScriptEngineInfo::Author().empty());
}

}  // namespace
