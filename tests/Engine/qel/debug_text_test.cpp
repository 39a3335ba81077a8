/*
 * Checks the debugger's text rendering of script value cells, objects and records. The DebugTexts
 * fixture wires together a heap, a memory manager, a var helper, a handle table, the run-time
 * classes, a class collector and a debug context, and loads a built image that holds one class
 * meta and one record meta. Members are declared in dependency order because each one is built
 * from the members above it. Cells made through Cell or Text are recorded and freed in TearDown,
 * so tests only create them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/qel/QelDebugData.h"
#include "Engine/foundation/util/VEStrings.h"
#include "QelImageBuilder.h"

using namespace vesk;

namespace {

struct DebugTexts : ::testing::Test {
  TQelScriptHeap heap;
  TQelMemoryManager mm{heap};
  TQelVarHelper helper{mm};
  TQelHandleTable handles;
  TQelRunTimeClasses classes{mm, handles};
  TQelClassGC gc;
  TQelDebugContext context{&gc, &classes};
  // The class becomes meta 0 and the record meta 1; the tests fetch them by those indices.
  std::unique_ptr<TQelPE> pe = [] {
    test::TQelImageBuilder b;
    b.AddClass(u"TThing", u"Game.Things", 4);
    test::TQelEntrySpec r;
    r.Kind = mkRecord;
    r.Name = u"TPoint";
    r.UnitName = u"Types";
    r.ParamCount = 8;
    b.AddMeta(r);
    return b.Load();
  }();
  std::vector<PQelVarData> cells;

  void TearDown() override {
    for (PQelVarData c : cells) helper.FreeVarData(c);
  }
  // Allocates a cell of the given kind and copies the raw bytes of value into its heap data; the
  // width of T decides how many bytes are written.
  template <class T>
  PQelVarData Cell(std::uint8_t kind, T value) {
    PQelVarData c = helper.CreateVarData(kind);
    std::memcpy(heap.Ptr(c->Data, sizeof(T)), &value, sizeof(T));
    cells.push_back(c);
    return c;
  }
  PQelVarData Text(std::uint8_t kind, std::u16string_view text) {
    PQelVarData c = helper.CreateVarData(kind);
    helper.SetAsString(c, text);
    cells.push_back(c);
    return c;
  }
  // max limits how many string characters are shown. Without a context, object and record cells
  // get no type name.
  std::u16string Show(PQelVarData c, std::int32_t max = 5, bool withContext = false) {
    return TQelDebugHelper::ValueText(c, heap, withContext ? &context : nullptr, max);
  }
};

TEST_F(DebugTexts, Values) {
  struct Case {
    PQelVarData cell;
    std::u16string text;
  };
  // An empty string shows as a nil marker, while an empty PChar shows as empty quotes. Text longer
  // than five characters is cut with an ellipsis, and a method pointer prints its low 32 bits
  // first, then its high 32 bits, with nil for zero.
  const Case cases[] = {
      {Text(qvString, u""), u"{nil string}"},
      {Text(qvString, u"abcdefg"), u"'abcde...'"},
      {Text(qvString, u"abcde"), u"'abcde'"},
      {Text(qvAnsiString, u"caf\u00E9"), u"'caf\u00E9'"},
      {Text(qvUTF8String, u"\u4E16\u754C"), u"'\u4E16\u754C'"},
      {Text(qvPChar, u""), u"''"},
      {Cell<std::uint64_t>(qvUInt64, ~0ull), u"18446744073709551615"},
      {Cell<std::int64_t>(qvInt64, -5), u"-5"},
      {Cell<std::uint8_t>(qvShortInt, 0xFF), u"-1"},
      {Cell<std::uint8_t>(qvByte, 0xFF), u"255"},
      {Cell<std::uint32_t>(qvCardinal, 4000000000u), u"4000000000"},
      {Cell<std::uint32_t>(qvPointer, 0), u"nil"},
      {Cell<std::uint32_t>(qvPointer, 0xAB), u"0x000000AB"},
      {Cell<std::uint32_t>(qvDynArray, 0x10), u"0x00000010"},
      {Cell<std::int64_t>(qvCurrency, 12345), u"1.2345"},
      {Cell<double>(qvDouble, 1234567.5), u"1,234,567.50000000"},
      {Cell<float>(qvSingle, 0.5f), u"0.50"},
      {Cell<std::uint64_t>(qvReturnAddress, 0x100000007ull), u"7"},
      {Cell<std::uint64_t>(qvMethodPtr, 0xABCD), u"0x0000ABCD nil"},
      {Cell<std::uint64_t>(qvMethodPtr, 0x500000000ull), u"nil nil"},
      {Cell<std::uint64_t>(qvMethodPtr, 0x0000000500000001ull), u"0x00000001 0x00000005"},
  };
  // If a case fails, the streamed kind identifies which one.
  for (const Case& c : cases) EXPECT_EQ(Show(c.cell), c.text) << int(c.cell->VarKind);
  // A negative limit turns truncation off.
  EXPECT_EQ(Show(cases[1].cell, -1), u"'abcdefg'");

  PQelVarData owner = Cell<std::int32_t>(qvInteger, -3);
  PQelVarData ref = helper.CreateVarData(qvNone);
  cells.push_back(ref);
  *ref = TQelVarData{qvInteger, 0, true, owner->Data};
  EXPECT_EQ(Show(ref), u"@[-3]");

  PQelVarData none = helper.CreateVarData(qvNone);
  none->VarKind = qvMethodPtr;
  // A method pointer cell with no data renders as invalid.
  EXPECT_EQ(Show(none), u"invalid");
  none->VarKind = qvInteger;
  none->Data = 0x7FFFFFF0;  // outside the heap
  // A read outside the heap is caught and shown as an exception marker.
  EXPECT_EQ(Show(none), u"{EXCEPTION}");
  // This cell is not in cells, so its kind and data are reset and it is freed here.
  none->VarKind = qvNone;
  none->Data = 0;
  helper.FreeVarData(none);
}

TEST_F(DebugTexts, ObjectsAndRecords) {
  const TQelAddr object = classes.CreateInstance(pe->Metas().GetItem(0), *pe);
  EXPECT_EQ(TQelDebugHelper::ClassText(&context, object), u"");  // not yet live
  // Only after the object is added to the collector and linked to its node does ClassText
  // recognise it.
  TQelLinkedListNode* node = gc.Add(object);
  classes.SetCollectorNode(object, node);
  EXPECT_EQ(TQelDebugHelper::ClassText(&context, object), u"[Game.Things.TThing]");
  // An address inside the object, not its start, yields no class.
  EXPECT_EQ(TQelDebugHelper::ClassText(&context, object + 4), u"");
  EXPECT_EQ(TQelDebugHelper::ClassText(nullptr, object), u"");
  PQelVarData p = Cell<std::uint32_t>(qvObject, object);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", object);
  EXPECT_EQ(Show(p, 5, true), DecodeUTF8(hex) + u" [Game.Things.TThing]");
  // The object goes in the high 32 bits and the code address in the low bits; the text shows the
  // code address, then the object with its class.
  PQelVarData m = Cell<std::uint64_t>(qvMethodPtr, std::uint64_t{object} << 32 | 0x44);
  EXPECT_EQ(Show(m, 5, true), u"0x00000044 " + DecodeUTF8(hex) + u" [Game.Things.TThing]");

  const TQelAddr record = classes.CreateRecord(pe->Metas().GetItem(1), *pe);
  EXPECT_EQ(TQelDebugHelper::RecordText(&context, record), u"[Types.TPoint]");
  // A record address that cannot be read renders as an exception in brackets.
  EXPECT_EQ(TQelDebugHelper::RecordText(&context, 0x7FFFFFF0), u"[{Exception}]");
  std::snprintf(hex, sizeof hex, "0x%08X", record);
  EXPECT_EQ(Show(Cell<std::uint32_t>(qvRecord, record), 5, true), DecodeUTF8(hex) + u" [Types.TPoint]");

  // Teardown reverses the setup: unlink the object from the collector, clear its node, then free
  // the instance and the record.
  gc.Remove(node);
  classes.SetCollectorNode(object, nullptr);
  classes.FreeInstance(object);
  classes.FreeRecord(record);
}

}  // namespace
