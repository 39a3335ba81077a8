// The string builder of "System.Text", the streams, the text readers and
// writers: their rules in C++ and their keys as scripts reach them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/scriptlib/QelIncCollections.h"
#include "Engine/scriptlib/QelIncStreams.h"
#include "Engine/scriptlib/QelRegEx.h"
#include "Engine/qel/QelThreadErrors.h"
#include "Engine/scriptlib/QelIncStringBuilder.h"
#include "Engine/scriptlib/QelIncTextReader.h"
#include "Engine/qel/QelScriptHeap.h"
#include "Engine/qel/QelRunTime.h"
#include "Engine/scriptlib/QelScriptLibrary.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEFormatSettings.h"
#include "Engine/foundation/util/VEStrings.h"
#include "QelImageBuilder.h"
#include "QelLibMachine.h"

using namespace vesk;
using vesk::test::Kinds;
using vesk::test::TQelImageBuilder;

// Named: the test sources are compiled as one unity file.
namespace io_test {

using D = TQelExecutionData;

using IoImage = vesk::test::TQelLibImage;
using IoMachine = vesk::test::TQelLibMachine;
using vesk::test::Upper;

// Short names for the value kinds in the Kinds lists below.
constexpr std::uint8_t o = qvObject, s = qvString, b = qvByte, i = qvInteger;

// The message of the E that f raises, "" when it raises none.
template <class E, class F>
std::string MessageOf(F&& f) {
  // Only exceptions of type E are caught; others pass through.
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "";
}
template <class F>
std::string RangeMessage(F&& f) {
  return MessageOf<ERangeError>(std::forward<F>(f));
}


// String builder ----------------------------------------------------------------------------

TEST(ScriptStringBuilder, EdgeCases) {
  struct Row {
    const char* name;
    std::function<void(TQelStringBuilder&)> act;
    std::u16string text;
    std::int32_t capacity;
    // A row's act runs on a fresh builder, and its text and capacity are checked even when act
    // raised, so a failing call must leave the builder as it found it.
    std::string error;  // "" when the operation succeeds
  };
  const std::u16string s17(17, u'x'), s64(64, u'y');
  // Rows: a new builder has capacity 16. 17 characters double it to 32, but 100 gives 200. Insert
  // is allowed at Length, not past it. Replace scans left to right without rescanning what it put
  // in. A zero-count Remove ignores its index. Clear returns capacity to 16.
  const Row rows[] = {
      {"new builder", [](TQelStringBuilder&) {}, u"", 16, ""},
      {"17 characters", [&](TQelStringBuilder& x) { x.Builder.Append(s17); }, s17, 32, ""},
      {"100 characters", [](TQelStringBuilder& x) { x.Builder.Append(std::u16string(100, u'z')); },
       std::u16string(100, u'z'), 200, ""},
      {"insert at Length appends", [](TQelStringBuilder& x) { x.Builder.Append(u"ab").Insert(2, u"c"); }, u"abc", 16,
       ""},
      {"insert at Length + 1", [](TQelStringBuilder& x) { x.Builder.Append(u"ab").Insert(3, u"c"); }, u"ab", 16,
       "List index out of bounds (3)"},
      {"insert at -1", [](TQelStringBuilder& x) { x.Builder.Append(u"ab").Insert(-1, u"c"); }, u"ab", 16,
       "Parameter Index cannot be a negative value"},
      {"insert twice in a row", [](TQelStringBuilder& x) { x.Builder.Append(u"ab").Insert(1, u"xy", 2); }, u"axyxyb",
       16, ""},
      {"aa by b in aaaa", [](TQelStringBuilder& x) { x.Builder.Append(u"aaaa").Replace(u"aa", u"b"); }, u"bb", 16, ""},
      {"a by aa in aa", [](TQelStringBuilder& x) { x.Builder.Append(u"aa").Replace(u"a", u"aa"); }, u"aaaa", 16, ""},
      {"replace inside a window",
       [](TQelStringBuilder& x) { x.Builder.Append(u"abababab").Replace(u"ab", u"X", 2, 5); }, u"abXXab", 16, ""},
      {"replace past the text", [](TQelStringBuilder& x) { x.Builder.Append(u"abcde").Replace(u"a", u"b", 2, 10); },
       u"abcde", 16, "Input buffer exceeded for StartIndex = 2, Count = 10"},
      {"replace of an empty value", [](TQelStringBuilder& x) { x.Builder.Append(u"abc").Replace(u"", u"z"); },
       u"abc", 16, ""},
      {"remove 0 at -5", [](TQelStringBuilder& x) { x.Builder.Append(u"abc").Remove(-5, 0); }, u"abc", 16, ""},
      {"remove past the end", [](TQelStringBuilder& x) { x.Builder.Append(u"abc").Remove(2, 2); }, u"abc", 16,
       "List index out of bounds (3)"},
      {"remove all but 3 of 64", [&](TQelStringBuilder& x) { x.Builder.Append(s64).SetCapacity(64);
         // 3 characters left in 64 is at most a quarter, and capacity halves to 32.
         x.Builder.Remove(0, 61); }, u"yyy", 32, ""},
      {"remove keeps above a quarter", [&](TQelStringBuilder& x) { x.Builder.Append(s64).SetCapacity(64);
         // 17 characters is above a quarter of 64 (16), so capacity stays 64.
         x.Builder.Remove(0, 47); },
       std::u16string(17, u'y'), 64, ""},
      {"append with a negative count", [](TQelStringBuilder& x) { x.Builder.Append(u"abc", 0, -1); }, u"", 16,
       "Parameter Count cannot be a negative value"},
      {"append past the text", [](TQelStringBuilder& x) { x.Builder.Append(u"abc", 2, 2); }, u"", 16,
       "List index out of bounds (2)"},
      {"append a range", [](TQelStringBuilder& x) { x.Builder.Append(u"abcd", 1, 2); }, u"bc", 16, ""},
      {"length grows with zeros", [](TQelStringBuilder& x) { x.Builder.Append(u"ab").SetLength(3); },
       std::u16string(u"ab\0", 3), 16, ""},
      {"capacity below the length", [](TQelStringBuilder& x) { x.Builder.Append(u"abc").SetCapacity(2); }, u"abc",
       16, "List capacity out of bounds (2)"},
      {"ensure a negative capacity", [](TQelStringBuilder& x) { x.Builder.EnsureCapacity(-1); }, u"", 16,
       "List index out of bounds (-1)"},
      {"ensure more", [](TQelStringBuilder& x) { x.Builder.EnsureCapacity(40); }, u"", 40, ""},
      {"clear", [&](TQelStringBuilder& x) { x.Builder.Append(s64).Clear(); }, u"", 16, ""},
  };
  // Each row gets its own builder.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TQelStringBuilder x;
    // An empty message means act raised no ERangeError.
    EXPECT_EQ(RangeMessage([&] { r.act(x); }), r.error);
    EXPECT_EQ(x.Builder.ToString(), r.text);
    EXPECT_EQ(x.Builder.Capacity(), r.capacity);
  }
}

TEST(ScriptStringBuilder, MaxCapacityBoundsGrowthAndClear) {
  // Capacity 16, MaxCapacity 20.
  TQelStringBuilder x(16, 20);
  x.Builder.Append(std::u16string(17, u'a'));
  // Doubling would give 32; growth stops at MaxCapacity.
  EXPECT_EQ(x.Builder.Capacity(), 20);
  // 17 + 4 = 21 exceeds 20; the append is refused whole and the text is unchanged.
  EXPECT_EQ(RangeMessage([&] { x.Builder.Append(u"bbbb"); }), "List capacity out of bounds (21)");
  EXPECT_EQ(x.Builder.ToString(), std::u16string(17, u'a'));
  // SetLength is bounded by MaxCapacity too.
  EXPECT_EQ(RangeMessage([&] { x.Builder.SetLength(21); }), "List capacity out of bounds (21)");
  // A sum past 2^31 is refused, not wrapped.
  TQelStringBuilder big(16, TStringBuilder::kDefaultMaxCapacity);
  big.Builder.Append(u"ab");
  // 2 + 2 × 2147483647 = 4294967296; the message shows the full sum, and nothing is inserted.
  EXPECT_EQ(RangeMessage([&] { big.Builder.Insert(0, u"xy", 0x7FFFFFFF); }), "List capacity out of bounds (4294967296)");
  EXPECT_EQ(big.Builder.ToString(), u"ab");

  TQelStringBuilder small(4, 8);
  small.Builder.Append(u"abcdefgh");
  // Clear raises nothing even though the builder is full to its maximum.
  EXPECT_EQ(RangeMessage([&] { small.Builder.Clear(); }), "");
  EXPECT_EQ(small.Builder.Length(), 0);
  // Here capacity stays at 8, the MaxCapacity, after Clear.
  EXPECT_EQ(small.Builder.Capacity(), 8);

  TQelStringBuilder a(u"same"), c(u"same");
  TQelStringBuilder d(16, 100);
  d.Builder.Append(u"same");
  EXPECT_TRUE(a.Builder.Equals(c.Builder));
  // The texts match, but d's MaxCapacity of 100 differs from the default, so Equals is false.
  EXPECT_FALSE(a.Builder.Equals(d.Builder));

  struct Sub {
    std::int32_t start, length;
    std::u16string text;
  };
  // A negative start reads from the beginning, a length past the end is cut short, and a start
  // past the end or a negative length gives "".
  for (const Sub& sub : {Sub{-3, 2, u"ab"}, Sub{1, 10, u"bcd"}, Sub{9, 2, u""}, Sub{1, -1, u""}}) {
    TQelStringBuilder e(u"abcd", sub.start, sub.length, 16);
    EXPECT_EQ(e.Builder.ToString(), sub.text) << sub.start << " " << sub.length;
  }

  TQelStringBuilder t(u"abcde");
  // A zero length gives "" for any start, even one out of range.
  for (std::int32_t start : {-7, 0, 99}) EXPECT_EQ(t.Builder.ToString(start, 0), u"");
  EXPECT_EQ(t.Builder.ToString(1, 3), u"bcd");
  // 3 + 3 reaches past the five characters.
  EXPECT_EQ(RangeMessage([&] { t.Builder.ToString(3, 3); }), "List index out of bounds (5)");
  EXPECT_EQ(RangeMessage([&] { t.Builder.ToString(-1, 3); }), "Parameter StartIndex cannot be a negative value");
}

TEST(ScriptStringBuilder, KeysAsScriptsCallThem) {
  IoImage image;
  const std::u16string m = u"System.Text";
  // Each key is a method with its overload number in brackets; the kinds list its parameters, the
  // last argument its result.
  image.External(u"TStringBuilder.Create[0]", m, "", o);
  image.External(u"TStringBuilder.Create[3]", m, Kinds({i, i}), o);
  image.External(u"TStringBuilder.Append[0]", m, Kinds({o, b}), o);
  image.External(u"TStringBuilder.Append[3]", m, Kinds({o, qvDouble}), o);
  image.External(u"TStringBuilder.Append[7]", m, Kinds({o, o}), o);
  image.External(u"TStringBuilder.Append[10]", m, Kinds({o, s}), o);
  image.External(u"TStringBuilder.Append[11]", m, Kinds({o, qvUTF8String}), o);
  image.External(u"TStringBuilder.Append[13]", m, Kinds({o, qvUInt64}), o);
  image.External(u"TStringBuilder.Append[2]", m, Kinds({o, qvCurrency}), o);
  image.External(u"TStringBuilder.Insert[5]", m, Kinds({o, i, i}), o);
  image.External(u"TStringBuilder.AppendLine[0]", m, Kinds({o}), o);
  image.External(u"TStringBuilder.Equals[0]", m, Kinds({o, o}), b);
  image.External(u"TStringBuilder.ToString[0]", m, Kinds({o}), s);
  image.External(u"TStringBuilder.|SetChars[0]", m, Kinds({o, i, s}), 0);
  image.External(u"TStringBuilder.|GetChars[0]", m, Kinds({o, i}), s);
  image.External(u"TStringBuilder.Remove[0]", m, Kinds({o, i, i}), o);
  IoMachine x(image);
  // Reads a builder's whole text through the script's own ToString key.
  auto text = [&](std::int64_t h) { return x.Call(u"TStringBuilder.ToString[0]", {IoMachine::Obj(h)}).Text; };

  // The test switches the decimal separator to a comma, so the double and currency appends must
  // follow the format settings.
  const TVEFormatSettings saved = *VEFormatSettings();
  TVEFormatSettings comma = saved;
  comma.DecimalSeparator = ",";
  VESetFormatSettings(comma);

  const auto sb = x.Call(u"TStringBuilder.Create[0]").Int;
  ASSERT_NE(sb, 0);
  // Append returns the builder itself, so script calls can chain.
  EXPECT_EQ(x.Call(u"TStringBuilder.Append[0]", {IoMachine::Obj(sb), TQelCallArg::Int32(1)}).Int, sb) << "chains";
  // The UInt64 overload prints the bit pattern unsigned, 9223372036854775809.
  x.Call(u"TStringBuilder.Append[13]", {IoMachine::Obj(sb), TQelCallArg::I64(static_cast<std::int64_t>(0x8000000000000001ull))});
  x.Call(u"TStringBuilder.Append[3]", {IoMachine::Obj(sb), TQelCallArg::Real(1.0 / 3)});
  // A currency of 15000 prints as "1,5", four implied decimals with the comma separator.
  x.Call(u"TStringBuilder.Append[2]", {IoMachine::Obj(sb), TQelCallArg::Tagged(TQelCallArg::CurrencyValue, 15000)});
  x.Call(u"TStringBuilder.Append[11]", {IoMachine::Obj(sb), TQelCallArg::Text(u"\u00e9\u20ac")});
  // Appending a nil object adds nothing.
  x.Call(u"TStringBuilder.Append[7]", {IoMachine::Obj(sb), IoMachine::Obj(0)});
  // Insert at 0 puts "-42" ahead of all the appends.
  x.Call(u"TStringBuilder.Insert[5]", {IoMachine::Obj(sb), TQelCallArg::Int32(0), TQelCallArg::Int32(-42)});
  x.Call(u"TStringBuilder.AppendLine[0]", {IoMachine::Obj(sb)});
  // The parts in order: "-42", "True" for the byte 1, the unsigned 64-bit number, the third with
  // the comma, "1,5", "é€" and the CRLF of AppendLine.
  EXPECT_EQ(text(sb), u"-42True92233720368547758090,3333333333333331,5\u00e9\u20ac\r\n");
  EXPECT_EQ(x.TakeError(), "");
  // The saved settings go back for the tests that follow.
  VESetFormatSettings(saved);

  // Another builder's text through the object overload; Equals counts MaxCapacity.
  const auto other = x.Call(u"TStringBuilder.Create[3]", {TQelCallArg::Int32(16), TQelCallArg::Int32(50)}).Int;
  x.Call(u"TStringBuilder.Append[10]", {IoMachine::Obj(other), TQelCallArg::Text(u"ab")});
  const auto same = x.Call(u"TStringBuilder.Create[0]").Int;
  // The object overload appends the other builder's text.
  x.Call(u"TStringBuilder.Append[7]", {IoMachine::Obj(same), IoMachine::Obj(other)});
  EXPECT_EQ(text(same), u"ab");
  // Same text, but MaxCapacity 50 differs from the default one.
  EXPECT_FALSE(x.Call(u"TStringBuilder.Equals[0]", {IoMachine::Obj(same), IoMachine::Obj(other)}).Int);
  // A nil builder is never equal.
  EXPECT_FALSE(x.Call(u"TStringBuilder.Equals[0]", {IoMachine::Obj(same), IoMachine::Obj(0)}).Int);

  // Chars: an empty text stores nothing; a bad index reaches the script as ERangeError.
  x.Call(u"TStringBuilder.|SetChars[0]", {IoMachine::Obj(same), TQelCallArg::Int32(1), TQelCallArg::Text(u"")});
  // Only the first character of "XY" is stored, at index 0.
  x.Call(u"TStringBuilder.|SetChars[0]", {IoMachine::Obj(same), TQelCallArg::Int32(0), TQelCallArg::Text(u"XY")});
  EXPECT_EQ(text(same), u"Xb");
  EXPECT_EQ(x.Call(u"TStringBuilder.|GetChars[0]", {IoMachine::Obj(same), TQelCallArg::Int32(1)}).Text, u"b");
  EXPECT_EQ(x.TakeError(), "");
  // Index 2 equals the length, so the error reaches the script as ERangeError with its message.
  x.Call(u"TStringBuilder.|GetChars[0]", {IoMachine::Obj(same), TQelCallArg::Int32(2)});
  EXPECT_EQ(x.TakeError(), "ERangeError: List index out of bounds (2)");
  x.Call(u"TStringBuilder.Remove[0]", {IoMachine::Obj(same), TQelCallArg::Int32(-1), TQelCallArg::Int32(1)});
  EXPECT_EQ(x.TakeError(), "ERangeError: Parameter StartIndex cannot be a negative value");
  // The refused Remove left the text unchanged.
  EXPECT_EQ(text(same), u"Xb");
}

TEST(ScriptStringBuilder, UnitAndEveryKeyBinds) {
  QelRegisterScriptLibrary();
  // Counts of the builder unit's method rows and classes.
  EXPECT_EQ(uQelIncStringBuilder::Table.Methods.size(), 57u);
  EXPECT_EQ(uQelIncStringBuilder::Table.Classes.size(), 1u);
  int found = 0;
  TQelUnitManager& units = TQelUnitManager::Instance();
  // Exactly one registered unit is order 0 of "System.Text" and declares the builder class.
  for (std::int32_t k = 0; k < units.Count(); ++k) {
    const TQelManagedUnit* u = units.GetUnit(k);
    if (u->GetModuleName(0) == u"System.Text" && u->OrderNumber == 0 &&
        u->GetUnitSource(0).find(u"TStringBuilder = class(TExternalObject)") != std::u16string::npos)
      ++found;
  }
  EXPECT_EQ(found, 1);

  IoImage image;
  const TQelModuleTable* tables[] = {&uQelIncStringBuilder::Table};
  for (const TQelModuleTable* t : tables)
    for (const TQelMethodRow& row : t->Methods) image.External(Upper(row.Key), Upper(t->Module), "", 0);
  IoMachine x(image);
  TQelRunAccess& access = *x.rt.GetRunAccess();
  for (const TQelModuleTable* t : tables)
    for (const TQelMethodRow& row : t->Methods)
      EXPECT_NE(access.GetMethod(Upper(row.Key), Upper(t->Module)), 0u) << EncodeUTF8(row.Key);
  EXPECT_TRUE(x.errors.empty());
}

// Streams ---------------------------------------------------------------------------------------

namespace fs = std::filesystem;

// A temporary folder with a read-only and a writable root, set as the script's roots while it lives.
struct Roots {
  // The process id and test name keep folders of parallel runs and tests apart.
  fs::path base = fs::temp_directory_path() / ("qel_io_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Roots() {
    // Clears what an earlier run may have left behind.
    fs::remove_all(base);
    fs::create_directories(base / "ro");
    fs::create_directories(base / "rw");
    // "ro" is registered as not writable, "rw" as writable.
    QelSetScriptFileRoots({{base / "ro", false}, {base / "rw", true}});
  }
  ~Roots() {
    // The roots are cleared before the folder goes, so no later test sees them.
    QelSetScriptFileRoots({});
    fs::remove_all(base);
  }
  static void Put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  static std::string Get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Declares the stream keys the stream tests call, with their kinds.
struct StreamImage : IoImage {
  StreamImage() {
    const std::u16string m = u"System.IO.Streams";
    External(u"TMemoryStream.Create[0]", m, "", o);
    External(u"TStream.GetSize[0]", m, Kinds({o}), qvInt64);
    External(u"TStream.SetPosition[0]", m, Kinds({o, qvInt64}), 0);
    External(u"TStream.GetPosition[0]", m, Kinds({o}), qvInt64);
    External(u"TStream.Read[0]", m, Kinds({o, qvPointer, i}), i);
    External(u"TStream.Write[0]", m, Kinds({o, qvPointer, i}), i);
    External(u"TStream.CopyFrom[0]", m, Kinds({o, o, qvInt64}), qvInt64);
    External(u"TStream.WriteString[0]", m, Kinds({o, s}), i);
    External(u"TCustomMemoryStream.|GetMemory[0]", m, Kinds({o}), qvPointer);
    External(u"TStreamHelper.WriteU16[0]", m, Kinds({o, qvWord}), 0);
    External(u"TStreamHelper.ReadU16[0]", m, Kinds({o}), qvWord);
    External(u"TStreamHelper.WriteCurrency[0]", m, Kinds({o, qvCurrency}), 0);
    External(u"TStreamHelper.ReadCurrency[0]", m, Kinds({o}), qvCurrency);
    External(u"TStreamHelper.WriteS8[0]", m, Kinds({o, qvShortInt}), 0);
    External(u"TStreamHelper.ReadS8[0]", m, Kinds({o}), qvShortInt);
    External(u"TStreamHelper.WriteS16[0]", m, Kinds({o, qvSmallInt}), 0);
    External(u"TStreamHelper.ReadS16[0]", m, Kinds({o}), qvSmallInt);
    External(u"TStreamHelper.WriteU32[0]", m, Kinds({o, qvCardinal}), 0);
    External(u"TStreamHelper.ReadU32[0]", m, Kinds({o}), qvCardinal);
    External(u"TStreamHelper.WriteS64[0]", m, Kinds({o, qvInt64}), 0);
    External(u"TStreamHelper.ReadS64[0]", m, Kinds({o}), qvInt64);
    External(u"TStreamHelper.WriteDouble[0]", m, Kinds({o, qvDouble}), 0);
    External(u"TStreamHelper.ReadDouble[0]", m, Kinds({o}), qvDouble);
    External(u"TStreamHelper.WriteSingle[0]", m, Kinds({o, qvSingle}), 0);
    External(u"TStreamHelper.ReadSingle[0]", m, Kinds({o}), qvSingle);
    External(u"TFileStream.Create[0]", m, Kinds({s, qvWord}), o);
    External(u"THandleStream.Create[0]", m, Kinds({qvCardinal}), o);
    External(u"THandleStream.|GetHandle[0]", m, Kinds({o}), qvCardinal);
    External(u"TResourceStream.Create[0]", m, Kinds({qvCardinal, s, s}), o);
  }
};

// The bytes of a script stream, read through the script's own keys.
std::string Bytes(IoMachine& x, std::int64_t stream) {
  // The stream is read from position 0 up to its size.
  const auto size = x.Call(u"TStream.GetSize[0]", {IoMachine::Obj(stream)}).Int;
  x.Call(u"TStream.SetPosition[0]", {IoMachine::Obj(stream), TQelCallArg::I64(0)});
  // The bytes pass through a block of script heap, as a script's Read would fill it.
  const TQelAddr block = x.Data().Heap().Alloc(static_cast<std::uint32_t>(size + 1));
  x.Call(u"TStream.Read[0]", {IoMachine::Obj(stream), TQelCallArg::Tagged(TQelCallArg::Pointer, block),
                              TQelCallArg::Int32(static_cast<std::int32_t>(size))});
  std::string out(static_cast<const char*>(x.Data().Heap().Ptr(block, 1)), static_cast<std::size_t>(size));
  // The block goes back to the heap once its bytes are copied out.
  x.Data().Heap().Free(block);
  return out;
}

TEST(ScriptStreams, TypedValuesAreLittleEndianAndReadBack) {
  StreamImage image;
  IoMachine x(image);
  auto obj = IoMachine::Obj;
  const auto ms = x.Call(u"TMemoryStream.Create[0]").Int;
  x.Call(u"TStreamHelper.WriteU16[0]", {obj(ms), TQelCallArg::Int32(0x1234)});
  // 0x1234 is written low byte first.
  EXPECT_EQ(Bytes(x, ms), std::string("\x34\x12", 2));
  x.Call(u"TStream.SetPosition[0]", {obj(ms), TQelCallArg::I64(0)});
  EXPECT_EQ(x.Call(u"TStreamHelper.ReadU16[0]", {obj(ms)}).Int, 0x1234);

  const auto cur = x.Call(u"TMemoryStream.Create[0]").Int;
  x.Call(u"TStreamHelper.WriteCurrency[0]", {obj(cur), TQelCallArg::Tagged(TQelCallArg::CurrencyValue, 15000)});
  // 15000 is 0x3A98, stored as eight little-endian bytes.
  EXPECT_EQ(Bytes(x, cur), std::string("\x98\x3A\0\0\0\0\0\0", 8));

  const auto txt = x.Call(u"TMemoryStream.Create[0]").Int;
  // The string goes out as UTF-16LE, two bytes a character, and the call returns the 6 bytes
  // written; € is 0x20AC.
  EXPECT_EQ(x.Call(u"TStream.WriteString[0]", {obj(txt), TQelCallArg::Text(u"ab\u20ac")}).Int, 6);
  EXPECT_EQ(Bytes(x, txt), std::string("a\0b\0\xAC\x20", 6));

  struct Row {
    std::u16string write, read;
    TQelCallArg value;
    std::size_t size;
    std::int64_t expectInt;
    double expectFloat;
  };
  const Row rows[] = {
      {u"WriteS8", u"ReadS8", TQelCallArg::Int32(-5), 1, -5, 0},
      {u"WriteS16", u"ReadS16", TQelCallArg::Int32(-300), 2, -300, 0},
      {u"WriteU32", u"ReadU32", TQelCallArg::I64(0xFFFFFFF0u), 4, 0xFFFFFFF0u, 0},
      {u"WriteS64", u"ReadS64", TQelCallArg::I64(-(std::int64_t(1) << 40)), 8, -(std::int64_t(1) << 40), 0},
      {u"WriteDouble", u"ReadDouble", TQelCallArg::Real(-2.5), 8, 0, -2.5},
      {u"WriteSingle", u"ReadSingle", TQelCallArg::Real(0.25), 4, 0, 0.25},
      {u"WriteCurrency", u"ReadCurrency", TQelCallArg::Tagged(TQelCallArg::CurrencyValue, -7), 8, -7, 0},
  };
  // Each row writes one value to a fresh stream, checks its size in bytes and reads it back from
  // 0.
  for (const Row& r : rows) {
    SCOPED_TRACE(EncodeUTF8(r.write));
    const auto st = x.Call(u"TMemoryStream.Create[0]").Int;
    x.Call(u"TStreamHelper." + r.write + u"[0]", {obj(st), r.value});
    EXPECT_EQ(x.Call(u"TStream.GetSize[0]", {obj(st)}).Int, static_cast<std::int64_t>(r.size));
    x.Call(u"TStream.SetPosition[0]", {obj(st), TQelCallArg::I64(0)});
    const TQelCallResult got = x.Call(u"TStreamHelper." + r.read + u"[0]", {obj(st)});
    // Rows with a nonzero float compare the float result; the others compare the integer.
    if (r.expectFloat != 0) EXPECT_EQ(got.Float, r.expectFloat);
    else EXPECT_EQ(got.Int, r.expectInt);
  }
  // A short read fills the missing bytes with zeros.
  const auto shortRead = x.Call(u"TMemoryStream.Create[0]").Int;
  x.Call(u"TStreamHelper.WriteU16[0]", {obj(shortRead), TQelCallArg::Int32(0xABCD)});
  x.Call(u"TStream.SetPosition[0]", {obj(shortRead), TQelCallArg::I64(0)});
  // Only the two bytes CD AB exist, so the upper two read as zero: 0x0000ABCD, with no error.
  EXPECT_EQ(x.Call(u"TStreamHelper.ReadU32[0]", {obj(shortRead)}).Int, 0xABCD);
  EXPECT_EQ(x.TakeError(), "");
}

TEST(ScriptStreams, CopyMemoryAndScriptAddresses) {
  StreamImage image;
  IoMachine x(image);
  auto obj = IoMachine::Obj;
  const auto from = x.Call(u"TMemoryStream.Create[0]").Int;
  x.Call(u"TStream.WriteString[0]", {obj(from), TQelCallArg::Text(u"abcd")});
  x.Call(u"TStream.SetPosition[0]", {obj(from), TQelCallArg::I64(5)});
  const auto to = x.Call(u"TMemoryStream.Create[0]").Int;
  // A count of 0 copies the whole source from its start, although its position was 5, and returns
  // the 8 bytes copied.
  EXPECT_EQ(x.Call(u"TStream.CopyFrom[0]", {obj(to), obj(from), TQelCallArg::I64(0)}).Int, 8);
  EXPECT_EQ(Bytes(x, to), std::string("a\0b\0c\0d\0", 8));

  // The memory block is the script's: the bytes written are there.
  const auto memory = static_cast<TQelAddr>(x.Call(u"TCustomMemoryStream.|GetMemory[0]", {obj(to)}).Int);
  ASSERT_NE(memory, 0u);
  // Reading the script heap at that address shows the stream's bytes.
  EXPECT_EQ(std::string(static_cast<const char*>(x.Data().Heap().Ptr(memory, 8)), 8), std::string("a\0b\0c\0d\0", 8));

  // A range crossing the end of the committed heap.
  const auto end = static_cast<TQelAddr>(x.Data().Heap().Committed());
  x.Call(u"TStream.SetPosition[0]", {obj(to), TQelCallArg::I64(0)});
  x.Call(u"TStream.Read[0]", {obj(to), TQelCallArg::Tagged(TQelCallArg::Pointer, end - 2), TQelCallArg::Int32(4)});
  EXPECT_NE(x.TakeError().find("EAccessViolation"), std::string::npos);
  // Address 0 is refused as well.
  x.Call(u"TStream.Write[0]", {obj(to), TQelCallArg::Tagged(TQelCallArg::Pointer, 0), TQelCallArg::Int32(1)});
  EXPECT_NE(x.TakeError().find("EAccessViolation"), std::string::npos);
  // Neither refused call moved the position.
  EXPECT_EQ(x.Call(u"TStream.GetPosition[0]", {obj(to)}).Int, 0);

  // Resources: the program's table only.
  QelAddScriptResource(u"Greeting", u"TEXT", "hi");
  // Instance 0 and lower-case names find "Greeting" of type "TEXT".
  const auto res = x.Call(u"TResourceStream.Create[0]", {TQelCallArg::Int32(0), TQelCallArg::Text(u"greeting"),
                                                         TQelCallArg::Text(u"text")}).Int;
  EXPECT_EQ(Bytes(x, res), "hi");
  x.Call(u"TResourceStream.Create[0]", {TQelCallArg::Int32(0), TQelCallArg::Text(u"none"), TQelCallArg::Text(u"text")});
  EXPECT_EQ(x.TakeError(), "EStreamError: Resource none not found");
  // Clears the resources so they do not outlast this test.
  QelClearScriptResources();
}

TEST(ScriptStreams, FilesOnlyBeneathTheRoots) {
  StreamImage image;
  IoMachine x(image);
  auto obj = IoMachine::Obj;
  auto open = [&](const std::u16string& name, std::uint16_t mode) {
    return x.Call(u"TFileStream.Create[0]", {TQelCallArg::Text(name), TQelCallArg::Int32(mode)}).Int;
  };
  // A file in the temporary folder but under neither root.
  const fs::path outside = fs::temp_directory_path() / ("qel_io_outside_" + std::to_string(::getpid()));
  {
    // No roots: nothing is opened or made.
    QelSetScriptFileRoots({});
    // With no roots, even CreateFile in the current folder is refused.
    open(u"made.bin", QelFileMode::CreateFile);
    EXPECT_EQ(x.TakeError(), "EStreamError: Access denied: made.bin");
  }
  Roots roots;
  Roots::Put(outside, "secret");
  // A link inside the writable root that points outside it.
  fs::create_symlink(outside, roots.base / "rw" / "link");
  Roots::Put(roots.base / "ro" / "read.txt", "ro");
  Roots::Put(roots.base / "rw" / "old.bin", "0123456789");
  struct Refused {
    std::u16string name;
    std::uint16_t mode;
  };
  // Rows: parent steps with either slash, an absolute path outside the roots, the link for reading
  // and for writing, and a file URL with a parent step.
  const Refused refused[] = {
      {u"../qel_escape.bin", QelFileMode::CreateFile},
      {u"..\\..\\etc\\passwd", QelFileMode::Read},
      {DecodeUTF8(outside.string()), QelFileMode::Read},
      {u"link", QelFileMode::Read},
      {u"link", QelFileMode::ReadWrite},
      {u"file:///../x", QelFileMode::Read},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(EncodeUTF8(r.name));
    open(r.name, r.mode);
    EXPECT_NE(x.TakeError().find("EStreamError: Access denied"), std::string::npos);
  }
  // No refused open read or changed the outside file or made a new one.
  EXPECT_EQ(Roots::Get(outside), "secret");
  EXPECT_FALSE(fs::exists(roots.base / "qel_escape.bin"));
  // The read-only root reads but takes no writes; writes go to the writable root.
  const auto ro = open(u"read.txt", QelFileMode::Read);
  EXPECT_EQ(Bytes(x, ro), "ro");
  open(u"read.txt", QelFileMode::ReadWrite);
  EXPECT_NE(x.TakeError().find("EStreamError"), std::string::npos);
  // The refused ReadWrite left the file's bytes as they were.
  EXPECT_EQ(Roots::Get(roots.base / "ro" / "read.txt"), "ro");

  // ReadWrite keeps an existing file; CreateFile truncates it.
  const auto rw = open(u"file:///old.bin", QelFileMode::ReadWrite);
  x.Call(u"TStreamHelper.WriteU16[0]", {obj(rw), TQelCallArg::Int32(0x4241)});
  EXPECT_EQ(x.TakeError(), "");
  // 0x4241 goes out as 41 42, "AB", over the first two bytes only.
  EXPECT_EQ(Roots::Get(roots.base / "rw" / "old.bin"), "AB23456789");
  const auto created = open(u"old.bin", QelFileMode::CreateFile | 0x0040);
  // CreateFile truncates the existing file to 0 bytes.
  EXPECT_EQ(x.Call(u"TStream.GetSize[0]", {obj(created)}).Int, 0);
  x.Call(u"TStream.WriteString[0]", {obj(created), TQelCallArg::Text(u"z")});
  EXPECT_EQ(Roots::Get(roots.base / "rw" / "old.bin"), std::string("z\0", 2));

  // Handles are the run time's tokens, never descriptors.
  const auto token = x.Call(u"THandleStream.|GetHandle[0]", {obj(created)}).Int;
  // A handle read from a file stream is a token above 0x40000000.
  EXPECT_GT(token, 0x40000000);
  // A handle stream on that token reads the same file.
  const auto shared = x.Call(u"THandleStream.Create[0]", {TQelCallArg::I64(token)}).Int;
  ASSERT_NE(shared, 0);
  EXPECT_EQ(Bytes(x, shared), std::string("z\0", 2));
  // Zero, one and a token never handed out are all refused.
  for (std::int64_t bad : {std::int64_t(0), std::int64_t(1), std::int64_t(token + 1000)}) {
    x.Call(u"THandleStream.Create[0]", {TQelCallArg::I64(bad)});
    EXPECT_NE(x.TakeError().find("EStreamError: Invalid stream handle"), std::string::npos) << bad;
  }
  // The outside file is not under Roots, so it is removed here.
  fs::remove(outside);
}

TEST(ScriptStreams, UnitAndEveryKeyBinds) {
  QelRegisterScriptLibrary();
  // Counts of the stream unit's methods, classes and exception types, then every key must bind.
  EXPECT_EQ(uQelIncStreams::Table.Methods.size(), 46u);
  EXPECT_EQ(uQelIncStreams::Table.Classes.size(), 6u);
  EXPECT_EQ(uQelIncStreams::Table.Exceptions.size(), 1u);
  IoImage image;
  for (const TQelMethodRow& row : uQelIncStreams::Table.Methods)
    image.External(Upper(row.Key), Upper(uQelIncStreams::Table.Module), "", 0);
  IoMachine x(image);
  for (const TQelMethodRow& row : uQelIncStreams::Table.Methods)
    EXPECT_NE(x.rt.GetRunAccess()->GetMethod(Upper(row.Key), Upper(uQelIncStreams::Table.Module)), 0u)
        << EncodeUTF8(row.Key);
  EXPECT_TRUE(x.errors.empty());
}

// Text readers and writers ---------------------------------------------------------------------

// Windows-1252 as the readers decode it, written out for the few bytes used here.
std::u16string Ansi(const std::string& bytes) {
  std::u16string out;
  // Byte 0x81, which Windows-1252 leaves unassigned, passes through as U+0081, as the reader row
  // expects.
  for (unsigned char c : bytes) out += c == 0x80 ? u'\u20ac' : static_cast<char16_t>(c);
  return out;
}

// A script memory stream holding bytes, at position 0.
std::shared_ptr<TQelMemoryStream> MemoryOf(TQelScriptHeap& heap, const std::string& bytes) {
  auto ms = std::make_shared<TQelMemoryStream>(heap);
  ms->Stream().WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Rewound so a reader starts at the first byte.
  ms->Stream().SetPosition(0);
  return ms;
}
// Leaves the position at the end, so a writer on the same stream goes on appending.
std::string Content(TQelStream& s) {
  const auto size = s.Stream().GetSize();
  std::string out(static_cast<std::size_t>(size), '\0');
  s.Stream().SetPosition(0);
  s.Stream().Read(out.data(), static_cast<std::int32_t>(size));
  return out;
}

TEST(ScriptTextReaders, ReadersAsTheirRulesSay) {
  TQelScriptHeap heap;
  // Both readers over the same text read the same lines.
  struct Row {
    std::string text;
    std::vector<std::u16string> lines;
  };
  // Rows: CRLF, LF and a lone CR each end a line. An empty text is one empty line, and a final
  // break adds no line. A CRLF or a CR lands just past the first 1024-byte chunk.
  const Row rows[] = {
      {"a\r\nb\rc", {u"a", u"b", u"c"}},
      {"", {u""}},
      {"x\n\ny\n", {u"x", u"", u"y"}},
      {std::string(1023, 'a') + "\r\nb", {std::u16string(1023, u'a'), u"b"}},
      {std::string(1024, 'a') + "\r", {std::u16string(1024, u'a')}},
      {"\x80\xe9\x81", {u"\u20ac\u00e9\u0081"}},
      // Breaks after whole blocks of eight, a lone CR ending the second chunk,
      // and control characters below CR that break nothing.
      {std::string(2047, 'q') + "\rx\n" + std::string(9, 'r') + "\rs",
       {std::u16string(2047, u'q'), u"x", std::u16string(9, u'r'), u"s"}},
      {std::string("0123456789abcdef\n\x0c\x0b\x00\t12345678\r\n", 31), {u"0123456789abcdef", std::u16string(u"\f\v\0\t12345678", 12)}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text.substr(0, 20));
    // The string reader gets the decoded text, the stream reader the raw bytes, and both must
    // agree line by line.
    TQelStringReader sr(Ansi(r.text));
    TQelStreamReader st(MemoryOf(heap, r.text), false);
    for (const std::u16string& line : r.lines) {
      EXPECT_EQ(sr.ReadLine(), line);
      EXPECT_EQ(st.ReadLine(), line);
    }
    // Past the last line, both readers report the end and ReadLine keeps returning "".
    EXPECT_EQ(sr.Position, -1);
    EXPECT_EQ(sr.Peek(), -1);
    EXPECT_EQ(sr.ReadLine(), u"");
    EXPECT_TRUE(st.EndOfStream());
    EXPECT_EQ(st.Peek(), -1);
    EXPECT_EQ(st.ReadLine(), u"");
  }

  TQelStringReader empty(u"");
  EXPECT_EQ(empty.Peek(), -1);
  EXPECT_EQ(empty.Read(), -1);

  std::u16string buffer(10, u'-');
  TQelStringReader four(u"abcd");
  // Only 4 characters exist; Read returns that count and leaves the rest of the buffer alone.
  EXPECT_EQ(four.Read(buffer, 0, 10), 4);
  EXPECT_EQ(buffer.substr(0, 5), u"abcd-");
  // At the end, Read returns -1.
  EXPECT_EQ(four.Read(buffer, 0, 10), -1);
  TQelStringReader shortBuffer(u"abcd");
  try {
    // Index 5 with count 6 needs 11 places in a buffer of 10.
    shortBuffer.Read(buffer, 5, 6);
    ADD_FAILURE() << "no error";
  } catch (const EQelHostError& e) {
    EXPECT_STREQ(e.what(), "Buffer to short to read requested data.");
  }
  // The refused read consumed nothing.
  EXPECT_EQ(shortBuffer.Read(), u'a') << "nothing consumed";

  // A file of exactly one chunk: the end shows with the second, empty chunk.
  TQelStreamReader chunk(MemoryOf(heap, std::string(1024, 'z')), false);
  EXPECT_EQ(chunk.Peek(), u'z');
  // One full chunk has been read, but the end is not yet known.
  EXPECT_FALSE(chunk.StreamExhausted);
  // The 8 characters go in from index 2, so the "ab" in front stays.
  EXPECT_EQ(chunk.Read(buffer, 2, 8), 8);
  EXPECT_EQ(buffer.substr(0, 3), u"abz");
  // 1024 - 8 = 1016 characters are left.
  EXPECT_EQ(chunk.ReadToEnd().size(), 1016u);
  EXPECT_TRUE(chunk.StreamExhausted);
  EXPECT_TRUE(chunk.EndOfStream());
  EXPECT_EQ(chunk.Read(buffer, 0, 1), -1);
  try {
    // A reader cannot be made without a stream.
    TQelStreamReader nil(nullptr, false);
    ADD_FAILURE() << "no error";
  } catch (const EQelHostError& e) {
    EXPECT_STREQ(e.what(), "Assertion failure");
  }
  // Discarding starts again at the stream's position.
  auto ms = MemoryOf(heap, "abc\ndef");
  TQelStreamReader again(ms, false);
  // ReadLine buffers the whole of the short stream.
  EXPECT_EQ(again.ReadLine(), u"abc");
  ms->Stream().SetPosition(1);
  // The buffer is dropped, so reading starts again at byte 1 of the stream.
  again.DiscardBufferedData();
  EXPECT_EQ(again.ReadToEnd(), u"bc\ndef");
}

TEST(ScriptTextWriters, BytesAndTexts) {
  TQelScriptHeap heap;
  auto ms = std::make_shared<TQelMemoryStream>(heap);
  TQelStreamWriter w(ms, false);
  w.WriteLine(QelValueText::Any(std::int32_t(5)));
  // "5" and CRLF as UTF-16LE are already in the stream right after the call.
  EXPECT_EQ(Content(*ms), std::string("5\0\r\0\n\0", 6));
  w.NewLineText = u"\n";
  w.WriteLine(QelValueText::Any(std::uint64_t(0x8000000000000001ull)));
  // The unsigned 9223372036854775809 begins at byte 6.
  EXPECT_EQ(Content(*ms).substr(6, 4), std::string("9\0" "2\0", 4));
  // The line now ends with LF alone.
  EXPECT_EQ(Content(*ms).substr(Content(*ms).size() - 4), std::string("9\0\n\0", 4));

  // Without AutoFlush nothing reaches the stream before 1,024 bytes, Flush or Close.
  auto held = std::make_shared<TQelMemoryStream>(heap);
  TQelStreamWriter lazy(held, false);
  lazy.AutoFlush = false;
  // 511 characters make 1022 bytes, still held back.
  lazy.Write(std::u16string(511, u'x'));
  EXPECT_EQ(held->Stream().GetSize(), 0);
  lazy.Write(u"y");
  // The 1024th byte sends the buffer out whole.
  EXPECT_EQ(held->Stream().GetSize(), 1024);
  lazy.Write(u"z");
  EXPECT_EQ(held->Stream().GetSize(), 1024);
  lazy.Flush();
  // Flush writes the 2 bytes of "z".
  EXPECT_EQ(held->Stream().GetSize(), 1026);
  lazy.Write(u"w");
  lazy.Close();
  // Close writes the last "w".
  EXPECT_EQ(held->Stream().GetSize(), 1028);

  TQelStreamWriter none(nullptr, false);
  // A writer without a stream is made without error; only Write raises.
  EXPECT_THROW(none.Write(u"a"), EQelStreamError);

  TQelStringWriter sw;
  // NewLine adds nothing here: the text begins with "True".
  sw.NewLine();
  sw.WriteLine(QelValueText::Any(true));
  // The largest uint64 prints in full, unsigned.
  sw.WriteLine(QelValueText::Any(std::uint64_t(18446744073709551615ull)));
  EXPECT_EQ(sw.ToString(), u"True\r\n18446744073709551615\r\n");
}

TEST(ScriptTextReaders, KeysAsScriptsCallThem) {
  IoImage image;
  const std::u16string m = u"System.IO";
  image.External(u"TStringReader.Create[0]", m, Kinds({s}), o);
  image.External(u"TTextReader.Read[1]", m, Kinds({o, static_cast<std::uint8_t>(s | 0x80), i, i}), i);
  image.External(u"TTextReader.ReadLine[0]", m, Kinds({o}), s);
  image.External(u"TStreamReader.Create[1]", m, Kinds({o, qvByte}), o);
  image.External(u"TMemoryStream.Create[0]", u"System.IO.Streams", "", o);
  image.External(u"TStreamHelper.WriteU8[0]", u"System.IO.Streams", Kinds({o, qvByte}), 0);
  image.External(u"TStream.SetPosition[0]", u"System.IO.Streams", Kinds({o, qvInt64}), 0);
  image.External(u"TStringWriter.Create[1]", m, Kinds({o}), o);
  image.External(u"TStringWriter.Create[0]", m, "", o);
  image.External(u"TStringWriter.ToString[0]", m, Kinds({o}), s);
  image.External(u"TTextWriter.WriteLine[8]", m, Kinds({o, qvCardinal}), 0);
  image.External(u"TTextWriter.Write[6]", m, Kinds({o, s}), 0);
  image.External(u"TStringBuilder.Create[0]", u"System.Text", "", o);
  image.External(u"TStringBuilder.ToString[0]", u"System.Text", Kinds({o}), s);
  IoMachine x(image);
  auto obj = IoMachine::Obj;

  // Buffer becomes what was read, whatever its own length: the readers fill
  // a scratch array of Count characters. An Index above 0 does not fit it.
  std::u16string buffer;
  // The host string is passed by reference, so the script's writes to Buffer land in it.
  TQelCallArg var = TQelCallArg::Ref(&buffer);
  const auto read = [&](std::int64_t reader, std::int32_t index, std::int32_t count) {
    return x.Call(u"TTextReader.Read[1]", {obj(reader), var, TQelCallArg::Int32(index), TQelCallArg::Int32(count)}).Int;
  };
  const auto streamReader = [&](std::string_view bytes) {
    const std::int64_t stream = x.Call(u"TMemoryStream.Create[0]").Int;
    // The bytes go in one by one through the script's WriteU8 key.
    for (char c : bytes) x.Call(u"TStreamHelper.WriteU8[0]", {obj(stream), TQelCallArg::Int32(c)});
    x.Call(u"TStream.SetPosition[0]", {obj(stream), TQelCallArg::I64(0)});
    return x.Call(u"TStreamReader.Create[1]", {obj(stream), TQelCallArg::Tagged(TQelCallArg::Boolean, 1)}).Int;
  };
  // Both readers are driven through the same keys and must behave alike.
  for (const bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "stream reader" : "string reader");
    const std::int64_t r =
        stream ? streamReader("abcdef") : x.Call(u"TStringReader.Create[0]", {TQelCallArg::Text(u"abcdef")}).Int;
    buffer.clear();
    // Count 2 reads "ab", and Buffer becomes exactly that.
    EXPECT_EQ(read(r, 0, 2), 2);
    EXPECT_EQ(buffer, u"ab");
    buffer = u"------";
    read(r, 1, 3);
    // The error reaches the script as a plain Exception, and Buffer is untouched.
    EXPECT_EQ(x.TakeError(), "Exception: Buffer to short to read requested data.");
    EXPECT_EQ(buffer, u"------");
    EXPECT_EQ(read(r, 0, 10), 4);  // four left of a ten-character request
    EXPECT_EQ(buffer, u"cdef");
    EXPECT_EQ(read(r, 0, 10), -1);  // at the end
    EXPECT_EQ(buffer, u"");
    // The calls after the refused one raised nothing more.
    EXPECT_EQ(x.TakeError(), "");
  }

  // A writer on the script's builder; a nil builder raises.
  const auto sb = x.Call(u"TStringBuilder.Create[0]").Int;
  const auto sw = x.Call(u"TStringWriter.Create[1]", {obj(sb)}).Int;
  // The cardinal overload prints 4000000000 unsigned, followed by CRLF.
  x.Call(u"TTextWriter.WriteLine[8]", {obj(sw), TQelCallArg::I64(4000000000)});
  x.Call(u"TTextWriter.Write[6]", {obj(sw), TQelCallArg::Text(u"\u00e9")});
  // The writer writes into the script's own builder.
  EXPECT_EQ(x.Call(u"TStringBuilder.ToString[0]", {obj(sb)}).Text, u"4000000000\r\n\u00e9");
  EXPECT_EQ(x.TakeError(), "");
  x.Call(u"TStringWriter.Create[1]", {obj(0)});
  EXPECT_EQ(x.TakeError(), "Exception: Parameter Builder cannot be nil");
}

TEST(ScriptTextReaders, UnitAndEveryKeyBinds) {
  QelRegisterScriptLibrary();
  // Counts of the reader unit's methods and classes, then every key must bind.
  EXPECT_EQ(uQelIncTextReader::Table.Methods.size(), 44u);
  EXPECT_EQ(uQelIncTextReader::Table.Classes.size(), 6u);
  IoImage image;
  for (const TQelMethodRow& row : uQelIncTextReader::Table.Methods)
    image.External(Upper(row.Key), Upper(uQelIncTextReader::Table.Module), "", 0);
  IoMachine x(image);
  for (const TQelMethodRow& row : uQelIncTextReader::Table.Methods)
    EXPECT_NE(x.rt.GetRunAccess()->GetMethod(Upper(row.Key), Upper(uQelIncTextReader::Table.Module)), 0u)
        << EncodeUTF8(row.Key);
  EXPECT_TRUE(x.errors.empty());
}

// Collections -------------------------------------------------------------------------------

TEST(ScriptCollections, TypedLists) {
  TQelScriptIntegerList ints;
  TQelScriptInt64List longs;
  TQelScriptFloatList floats;
  for (int v : {5, 7, 5}) {
    ints.AddValue(v);
    longs.AddValue(v);
    floats.AddValue(v);
  }
  // For {5, 7, 5}, the integer list reports the first 5; the Int64 and float lists report index 2.
  EXPECT_EQ(ints.IndexOf(5), 0);
  EXPECT_EQ(longs.IndexOf(5), 2);
  EXPECT_EQ(floats.IndexOf(5), 2);
  EXPECT_EQ(ints.Remove(5), 0);
  // Remove returns the index it removed, so ints keep {7, 5} and longs keep {5, 7}.
  EXPECT_EQ(longs.Remove(5), 2);
  EXPECT_EQ(ints.Items, (std::vector<std::int32_t>{7, 5}));
  EXPECT_EQ(longs.Items, (std::vector<std::int64_t>{5, 7}));

  struct Row {
    bool flag;
    std::vector<std::int32_t> sorted;
  };
  // Sort(true) orders high to low, Sort(false) low to high.
  for (const Row& r : {Row{true, {3, 2, 1}}, Row{false, {1, 2, 3}}}) {
    TQelScriptIntegerList i;
    TQelScriptInt64List l;
    TQelScriptFloatList f;
    for (int v : {3, 1, 2}) {
      i.AddValue(v);
      l.AddValue(v);
      f.AddValue(v);
    }
    i.Sort(r.flag);
    l.Sort(r.flag);
    f.Sort(r.flag);
    EXPECT_EQ(i.Items, r.sorted) << r.flag;
    EXPECT_EQ(std::vector<std::int32_t>(l.Items.begin(), l.Items.end()), r.sorted) << r.flag;
    EXPECT_EQ(std::vector<std::int32_t>(f.Items.begin(), f.Items.end()), r.sorted) << r.flag;
  }

  TQelScriptFloatList grown;
  grown.SetCount(3);
  // SetCount pads new items with zero.
  EXPECT_EQ(grown.Get(1), 0.0);
  grown.Set(1, 2.5);
  EXPECT_EQ(grown.Get(1), 2.5);

  // A not-a-number equals only itself and sorts last, either way.
  TQelScriptFloatList withNan;
  for (double v : {1.0, std::nan(""), 5.0, 2.0}) withNan.AddValue(v);
  EXPECT_EQ(withNan.IndexOf(5.0), 2);
  // IndexOf finds a not-a-number at its own index 1.
  EXPECT_EQ(withNan.IndexOf(std::nan("")), 1);
  EXPECT_EQ(withNan.Remove(5.0), 2);
  EXPECT_EQ(withNan.Count(), 3);
  for (bool flag : {true, false}) {
    withNan.Sort(flag);
    EXPECT_TRUE(std::isnan(withNan.Items.back())) << flag;
    // After removing 5.0, {1, NaN, 2} is left: 2 comes first high to low, 1 low to high.
    EXPECT_EQ(withNan.Items.front(), flag ? 2.0 : 1.0);
  }

  TQelScriptIntegerList emptyInts;
  TQelScriptInt64List emptyLongs;
  TQelScriptFloatList emptyFloats;
  TQelScriptList emptyList;
  // Each read of an empty list and the insert at 1 must raise a list error.
  const std::function<void()> empties[] = {
      [&] { emptyInts.First(); }, [&] { emptyInts.Last(); },     [&] { emptyLongs.First(); },
      [&] { emptyLongs.Last(); }, [&] { emptyFloats.First(); },  [&] { emptyFloats.Last(); },
      [&] { emptyList.Word(0); }, [&] { emptyInts.Insert(1, 0); },
  };
  for (const auto& f : empties) {
    const std::string m = MessageOf<EQelListError>(f);
    // Depending on the call, the index in the message is 0 or 1.
    EXPECT_TRUE(m == "List index out of bounds (0)" || m == "List index out of bounds (1)") << m;
  }
}

TEST(ScriptCollections, StringListTexts) {
  TQelScriptStringList l;
  // Items with commas, quotes, spaces, control characters and nothing at all read back unchanged.
  const std::vector<std::u16string> items = {u"plain", u"a,b", u"say \"hi\"", u" lead", u"tab\there",
                                             u"", u"line\r\nbreak", u"\u00e9\u20ac", u"\"", u"x"};
  for (const auto& i : items) l.Add(i);
  struct Form {
    char16_t delimiter, quote;
  };
  // Three pairs of delimiter and quote; each must round-trip every item.
  for (const Form& f : {Form{u',', u'"'}, Form{u';', u'\''}, Form{u' ', u'"'}}) {
    SCOPED_TRACE(static_cast<int>(f.delimiter));
    TQelScriptStringList back;
    back.SetDelimitedText(l.GetDelimitedText(f.delimiter, f.quote), f.delimiter, f.quote);
    std::vector<std::u16string> got;
    for (const auto& item : back.Items) got.push_back(item.Text);
    EXPECT_EQ(got, items);
  }
  // Plain items go unquoted; an item holding the delimiter or a quote is quoted, with inner quotes
  // doubled.
  EXPECT_EQ(l.GetDelimitedText(u',', u'"').substr(0, 24), u"plain,\"a,b\",\"say \"\"hi\"\"\"");
  TQelScriptStringList parsed;
  // Outside quotes, spaces around items are dropped and a space also separates, so "b c" gives two
  // items; the trailing comma adds an empty last one.
  parsed.SetDelimitedText(u" a , b c,", u',', u'"');
  ASSERT_EQ(parsed.Count(), 4);
  EXPECT_EQ(parsed.Items[2].Text, u"c");
  EXPECT_EQ(parsed.Items[3].Text, u"");

  TQelScriptStringList text;
  text.SetText(u"a\r\nb\nc\rd\r\n");
  EXPECT_EQ(text.Count(), 4);
  // SetText splits on CRLF, LF and CR without adding a final empty line; GetText ends every line
  // with CRLF.
  EXPECT_EQ(text.GetText(), u"a\r\nb\r\nc\r\nd\r\n");

  // Values, sorting without case, duplicates.
  TQelScriptStringList kv;
  kv.SetValue(u"Name", u"x");
  kv.SetValue(u"name", u"y");
  // Names match without regard to case, so the second SetValue replaces the first.
  EXPECT_EQ(kv.Count(), 1);
  EXPECT_EQ(kv.Value(u"NAME"), u"y");
  TQelScriptStringList sorted;
  sorted.Add(u"b");
  sorted.Add(u"A");
  sorted.Add(u"c");
  sorted.SetSorted(true);
  // Sorting ignores case, so "A" comes before "b" and "c".
  EXPECT_EQ(sorted.Items[0].Text, u"A");
  EXPECT_EQ(sorted.Add(u"B"), 1) << "dupIgnore answers the one there";
  // The ignored duplicate added nothing.
  EXPECT_EQ(sorted.Count(), 3);
  sorted.Duplicates = 2;
  // With Duplicates set to 2, a case-insensitive duplicate raises, and a sorted list takes no
  // Insert.
  EXPECT_THROW(sorted.Add(u"a"), EQelStringListError);
  EXPECT_THROW(sorted.Insert(0, u"z"), EQelStringListError);

  // File bytes: a mark decides, else Windows-1252; saving never loses a character.
  TQelScriptStringList both;
  both.Add(u"\u20ac");
  // Text that fits Windows-1252 is saved in it, with no mark.
  EXPECT_EQ(both.SaveToBytes(), "\x80\r\n");
  both.Add(u"\u0101");
  const std::string utf8 = both.SaveToBytes();
  // A character outside Windows-1252 switches the whole file to UTF-8 with its BOM.
  EXPECT_EQ(utf8, "\xEF\xBB\xBF\xE2\x82\xAC\r\n\xC4\x81\r\n");
  TQelScriptStringList loaded;
  loaded.LoadFromBytes(utf8);
  EXPECT_EQ(loaded.GetText(), u"\u20ac\r\n\u0101\r\n");
  // FF FE marks UTF-16LE: 01 01 is U+0101.
  loaded.LoadFromBytes(std::string("\xFF\xFE\x01\x01", 4));
  EXPECT_EQ(loaded.GetText(), u"\u0101\r\n");
  loaded.LoadFromBytes("\x80");
  // Without a mark, 0x80 reads as €, and a text without a final break is still one line.
  EXPECT_EQ(loaded.GetText(), u"\u20ac\r\n");
}

// A NUL is a character of the item it stands in, as in any script text:
// nothing after it is lost, and what is written reads back.
TEST(ScriptCollections, DelimitedTextKeepsNulCharacters) {
  using namespace std::string_literals;
  struct Case {
    std::u16string text;
    std::vector<std::u16string> items;
  };
  // Rows: NUL is kept at the start, the middle and the end of items. Spaces around NULs are
  // trimmed but not the NULs themselves, a space still separates "a" from "\0", and a NUL stays
  // inside quotes.
  const std::vector<Case> cases = {
      {u"\0"s, {u"\0"s}},
      {u"a\0b,c"s, {u"a\0b"s, u"c"}},
      {u"\0,x"s, {u"\0"s, u"x"}},
      {u"x,\0"s, {u"x", u"\0"s}},
      {u" \0\0 , y"s, {u"\0\0"s, u"y"}},
      {u"a \0"s, {u"a", u"\0"s}},
      {u"\"q\0\",\0"s, {u"q\0"s, u"\0"s}},
  };
  for (const Case& c : cases) {
    // The trace prints code units as numbers, since NULs would cut a printed string.
    SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.text.begin(), c.text.end())));
    // A sorted list refusing duplicates first: a reader stuck on a character
    // adds the same item again and is refused at once instead of running on.
    TQelScriptStringList guard;
    guard.Duplicates = 2;
    guard.Sorted = true;
    ASSERT_NO_THROW(guard.SetDelimitedText(c.text, u',', u'"'));
    TQelScriptStringList l;
    l.SetDelimitedText(c.text, u',', u'"');
    std::vector<std::u16string> got;
    for (const auto& item : l.Items) got.push_back(item.Text);
    EXPECT_EQ(got, c.items);
    TQelScriptStringList back;
    // Writing the items out and parsing them again must give the same items.
    back.SetDelimitedText(l.GetDelimitedText(u',', u'"'), u',', u'"');
    std::vector<std::u16string> again;
    for (const auto& item : back.Items) again.push_back(item.Text);
    EXPECT_EQ(again, c.items);
  }
}

TEST(ScriptCollections, LockListEndsWhenTheThreadIsStopped) {
  TQelScriptThreadList list;
  // The main thread holds the lock, so the waiter's LockList blocks.
  list.LockList();
  std::stop_source stop;
  std::atomic<bool> ended{false};
  std::thread waiter([&] {
    // The waiter's waits watch this token.
    QelSetWaitStopToken(stop.get_token());
    try {
      list.LockList();
    } catch (const EQelThreadTerminate&) {
      // A stop ends the blocked LockList with EQelThreadTerminate.
      ended = true;
    }
  });
  stop.request_stop();
  waiter.join();
  EXPECT_TRUE(ended);
  // The main thread still holds the lock and releases it.
  list.UnlockList();
}

struct ListEvents {
  // Records, in order, every sender passed to Changed.
  static std::vector<std::uint32_t>& Senders() {
    static std::vector<std::uint32_t> s;
    return s;
  }
  static void Changed(std::uint32_t sender) { Senders().push_back(sender); }
};
constexpr char16_t kListEvents[] = u"Test.ListEvents";
// Binds Changed as the native routine behind the key "Changed[0]" of module Test.ListEvents.
constexpr TQelMethodRow kListEventRows[] = {QelRoutine<&ListEvents::Changed>(u"Changed[0]")};
const TQelModuleTable kListEventTable{kListEvents, kListEventRows, {}, {}};

TEST(ScriptCollections, KeysAsScriptsCallThem) {
  IoImage image;
  const std::u16string m = u"System.Collections";
  image.External(u"TStringList.Create[0]", m, "", o);
  image.External(u"TStrings.Add[0]", m, Kinds({o, s}), i);
  image.External(u"TStrings.|GetCommaText[0]", m, Kinds({o}), s);
  image.External(u"TStrings.|SetDelimiter[0]", m, Kinds({o, s}), 0);
  image.External(u"TStrings.|GetDelimiter[0]", m, Kinds({o}), s);
  image.External(u"TStrings.|GetCount[0]", m, Kinds({o}), i);
  image.External(u"TStrings.|GetStrings[0]", m, Kinds({o, i}), s);
  image.External(u"TStrings.SaveToFile[0]", m, Kinds({o, s}), 0);
  image.External(u"TStrings.LoadFromFile[0]", m, Kinds({o, s}), 0);
  image.External(u"TStringList.|SetOnChange[0]", m, Kinds({o, qvMethodPtr}), 0);
  image.External(u"TIntegerList.Create[0]", m, "", o);
  image.External(u"TIntegerList.First[0]", m, Kinds({o}), i);
  image.External(u"TList.|GetCount[0]", m, Kinds({o}), i);
  image.External(u"TRegEx.Create[1]", u"System.Text", Kinds({s}), o);
  image.External(u"TRegEx.|SetSubject[0]", u"System.Text", Kinds({o, s}), 0);
  image.External(u"TRegEx.Split[0]", u"System.Text", Kinds({o, o, i}), 0);
  image.External(u"Changed[0]", kListEvents, Kinds({o}), 0);
  // Binds the test's table whenever the test unit is loaded.
  vesk::test::RegisterTestUnit(kListEvents, [](TQelRunAccess& a) { QelBindMethodTable(a, kListEventTable); });
  IoMachine x(image);
  auto obj = IoMachine::Obj;

  const auto list = x.Call(u"TStringList.Create[0]").Int;
  x.Call(u"TStrings.Add[0]", {obj(list), TQelCallArg::Text(u"a b")});
  x.Call(u"TStrings.|SetDelimiter[0]", {obj(list), TQelCallArg::Text(u"")});
  // An empty delimiter is refused, and "," stays.
  EXPECT_EQ(x.Call(u"TStrings.|GetDelimiter[0]", {obj(list)}).Text, u",");
  // "a b" is quoted because of its space.
  EXPECT_EQ(x.Call(u"TStrings.|GetCommaText[0]", {obj(list)}).Text, u"\"a b\"");

  // First of an empty typed list reaches the script as EListError.
  const auto ints = x.Call(u"TIntegerList.Create[0]").Int;
  x.Call(u"TIntegerList.First[0]", {obj(ints)});
  EXPECT_EQ(x.TakeError(), "EListError: List index out of bounds (0)");
  // The failed First left the list empty.
  EXPECT_EQ(x.Call(u"TList.|GetCount[0]", {obj(ints)}).Int, 0);

  // The regular expression's Split fills the script's list.
  const auto rx = x.Call(u"TRegEx.Create[1]", {TQelCallArg::Text(u",")}).Int;
  x.Call(u"TRegEx.|SetSubject[0]", {obj(rx), TQelCallArg::Text(u"a,b,,c")});
  // Split fills the script's string list with the pieces.
  x.Call(u"TRegEx.Split[0]", {obj(rx), obj(list), TQelCallArg::Int32(0)});
  EXPECT_EQ(x.TakeError(), "");
  // The list now holds the four pieces; the earlier "a b" is gone.
  EXPECT_EQ(x.Call(u"TStrings.|GetCount[0]", {obj(list)}).Int, 4);
  EXPECT_EQ(x.Call(u"TStrings.|GetStrings[0]", {obj(list), TQelCallArg::Int32(3)}).Text, u"c");

  // OnChange calls the script's method with the list as Sender.
  const TQelNativeCallRecord* record = x.rt.GetMethodPointer(x.pe->Metas().GetItem(x.metas.at(u"Changed[0]")), 0);
  ASSERT_NE(record, nullptr);
  ListEvents::Senders().clear();
  // Sets the list's OnChange event to the script's Changed method.
  uQelIncCollections::SetOnChangeEvent(x.Data(), static_cast<std::uint32_t>(list),
                                         {static_cast<std::uint32_t>(x.metas.at(u"Changed[0]") + 1), record->Handle});
  x.Call(u"TStrings.Add[0]", {obj(list), TQelCallArg::Text(u"d")});
  // One Add fires OnChange once, with the list's own handle as Sender.
  EXPECT_EQ(ListEvents::Senders(), std::vector<std::uint32_t>{static_cast<std::uint32_t>(list)});

  // Saving and loading keep characters outside Windows-1252.
  Roots roots;
  const auto keep = x.Call(u"TStringList.Create[0]").Int;
  x.Call(u"TStrings.Add[0]", {obj(keep), TQelCallArg::Text(u"\u20ac\u0101")});
  x.Call(u"TStrings.SaveToFile[0]", {obj(keep), TQelCallArg::Text(u"list.txt")});
  const auto back = x.Call(u"TStringList.Create[0]").Int;
  x.Call(u"TStrings.LoadFromFile[0]", {obj(back), TQelCallArg::Text(u"list.txt")});
  EXPECT_EQ(x.TakeError(), "");
  // Both characters survive the save and load.
  EXPECT_EQ(x.Call(u"TStrings.|GetStrings[0]", {obj(back), TQelCallArg::Int32(0)}).Text, u"\u20ac\u0101");
}

TEST(ScriptCollections, UnitsAndEveryKeyBinds) {
  QelRegisterScriptLibrary();
  // Counts of the collection unit's methods, classes and exception types.
  EXPECT_EQ(uQelIncCollections::Table.Methods.size(), 134u);
  EXPECT_EQ(uQelIncCollections::Table.Classes.size(), 7u);
  EXPECT_EQ(uQelIncCollections::Table.Exceptions.size(), 2u);
  int parts = 0;
  TQelUnitManager& units = TQelUnitManager::Instance();
  for (std::int32_t k = 0; k < units.Count(); ++k)
    if (units.GetUnit(k)->GetModuleName(0) == u"System.Collections") ++parts;
  // The module is registered as five units, then every key must bind.
  EXPECT_EQ(parts, 5) << "orders 0, 1, 2, 10 and 20";
  IoImage image;
  for (const TQelMethodRow& row : uQelIncCollections::Table.Methods)
    image.External(Upper(row.Key), Upper(uQelIncCollections::Table.Module), "", 0);
  IoMachine x(image);
  for (const TQelMethodRow& row : uQelIncCollections::Table.Methods)
    EXPECT_NE(x.rt.GetRunAccess()->GetMethod(Upper(row.Key), Upper(uQelIncCollections::Table.Module)), 0u)
        << EncodeUTF8(row.Key);
  EXPECT_TRUE(x.errors.empty());
}

}  // namespace io_test
