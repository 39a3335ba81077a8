/*
 * Tests the run-time class support against an image built in memory. Image() registers seven meta
 * entries in the enum's order, and the Classes fixture creates instances, records and arrays from
 * them with TQelRunTimeClasses. It then reads their fields as 32-bit words in the script heap. A
 * managed text field holds a holder's address, which TextAt and SetTextAt pass to TQelTextHolder.
 * Checks compare the memory manager's Top and the handle table's count around creation and
 * freeing, and the last tests cover the fixed-signature native call helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/qel/QelRunTimeClasses.h"
#include "QelImageBuilder.h"

using namespace vesk;
using vesk::test::TQelEntrySpec;
using vesk::test::TQelImageBuilder;

namespace {

// Meta indices, in the order Image() adds the entries.
enum { kArr3, kPoint, kEmpty, kThing, kSelf, kDyn, kOdd };

std::unique_ptr<TQelPE> Image() {
  TQelImageBuilder b;
  // ParamCount carries the type's data size and DynIndex the element size. Class entries also get
  // the dynamic method values 5 and 9, which are checked through GetDynMethods.
  auto add = [&](std::uint8_t kind, std::u16string name, std::int32_t size, std::vector<TQelRTTIEntry> types,
                 std::int32_t elementSize = 0) {
    TQelEntrySpec e;
    e.Kind = kind;
    e.Name = std::move(name);
    e.UnitName = u"Test";
    e.ParamCount = size;
    e.DynIndex = elementSize;
    e.TypeList = std::move(types);
    if (kind == mkClass) e.DynMethods = {5, 9};
    return b.AddMeta(e);
  };
  add(mkArray, u"TArr3", 12, {}, 4);                                      // kArr3: three Integers
  // Type-list entries give a field offset, the meta index of the field's type where one is needed,
  // and a kind code. The Integer at offset 8 has no entry.
  add(mkRecord, u"TPoint", 12, {{0, 0, 10}, {4, kArr3, 43}});             // text, static array, Integer
  add(mkClass, u"TEmpty", 0, {});                                          // kEmpty
  add(mkClass, u"TThing", 12, {{0, 0, 16}, {4, kPoint, 42}, {8, 0, 13}});  // AnsiString, record, PChar
  // A record that contains itself, so building it could nest without end.
  add(mkRecord, u"TSelf", 4, {{0, kSelf, 42}});                            // a record of itself
  add(mkArray, u"TDyn", -1, {{0, 0, 10}}, 4);                              // kDyn: dynamic array of strings
  // With 8 bytes of data, offsets 6, -4 and 100 each leave a 4-byte field partly or wholly
  // outside.
  add(mkRecord, u"TOdd", 8, {{6, 0, 10}, {-4, 0, 10}, {100, 0, 10}});     // fields outside the data
  return b.Load();
}

struct Classes : ::testing::Test {
  TQelScriptHeap heap;
  TQelMemoryManager mm{heap};
  TQelHandleTable handles;
  TQelRunTimeClasses rtc{mm, handles};
  std::unique_ptr<TQelPE> pe = Image();
  const TQelMetaEntry* Meta(int i) { return pe->Metas().GetItem(i); }
  std::uint32_t Word(TQelAddr a) { return *heap.At<std::uint32_t>(a); }
  // Reads the holder address stored in the field and passes it on with the kind.
  std::u16string TextAt(TQelAddr field, std::uint8_t kind) { return TQelTextHolder::Read(heap, kind, Word(field)); }
  void SetTextAt(TQelAddr field, std::uint8_t kind, std::u16string_view t) {
    TQelTextHolder::Store(heap, kind, Word(field), t);
  }
};

TEST_F(Classes, ObjectsKeepTheirHeader) {
  const std::int32_t top = mm.Top();
  const TQelAddr empty = rtc.CreateInstance(Meta(kEmpty), *pe);
  ASSERT_NE(empty, 0u);
  EXPECT_EQ(rtc.GetInstanceMeta(empty), Meta(kEmpty));
  // Both class entries got 5 and 9, so item 1 is 9.
  EXPECT_EQ(rtc.GetDynMethods(empty)->GetItem(1), 9);
  EXPECT_NE(rtc.GetDynMethods(empty), Meta(kEmpty)->DynMethods.get());  // a copy
  EXPECT_EQ(rtc.GetCollectorNode(empty), nullptr);
  TQelLinkedListNode node{};
  rtc.SetCollectorNode(empty, &node);
  EXPECT_EQ(rtc.GetCollectorNode(empty), &node);
  // The header of an instance with no fields takes one chunk, so Top falls by one.
  EXPECT_EQ(mm.Top(), top - 1);  // header alone: one chunk
  rtc.FreeInstance(empty);
  EXPECT_EQ(mm.Top(), top);
  // The memory manager, and the class's meta entry, method table and field list stay registered.
  EXPECT_EQ(handles.Count(), 4u);

  const TQelAddr thing = rtc.CreateInstance(Meta(kThing), *pe);
  EXPECT_EQ(TextAt(thing, qvAnsiString), u"");
  EXPECT_EQ(TextAt(thing + 8, qvPChar), u"");
  // The record field holds the address of a separate record built with the instance.
  const TQelAddr point = Word(thing + 4);
  EXPECT_EQ(rtc.GetRecordMeta(point), Meta(kPoint));
  SetTextAt(thing, qvAnsiString, u"caf\u00E9");
  SetTextAt(point, qvString, u"inner");
  rtc.FreeInstance(thing);  // texts, the record and its array go with it (LeakSanitizer)
  EXPECT_EQ(mm.Top(), top);

  // Creation returns 0 for a null entry or one of the wrong kind, and freeing address 0 does
  // nothing.
  EXPECT_EQ(rtc.CreateInstance(nullptr, *pe), 0u);
  EXPECT_EQ(rtc.CreateInstance(Meta(kPoint), *pe), 0u);  // not a class
  EXPECT_EQ(rtc.CreateRecord(Meta(kEmpty), *pe), 0u);
  EXPECT_EQ(rtc.CreateDynArray(Meta(kPoint), *pe), 0u);
  rtc.FreeInstance(0);
  rtc.FreeRecord(0);
  rtc.FreeArray(0);
}

// A class's method table and field list are made with its first instance and
// shared by the rest: an instance adds no handle, and freeing one leaves the
// others' header as it was.
TEST_F(Classes, InstancesShareTheirClassesTables) {
  std::vector<TQelAddr> things;
  things.push_back(rtc.CreateInstance(Meta(kThing), *pe));
  const std::size_t handlesAfterFirst = handles.Count();
  for (int i = 0; i < 3; ++i) things.push_back(rtc.CreateInstance(Meta(kThing), *pe));
  // Later instances of the same class add no handles.
  EXPECT_EQ(handles.Count(), handlesAfterFirst);
  const TQelAddr empty = rtc.CreateInstance(Meta(kEmpty), *pe);
  EXPECT_NE(rtc.GetDynMethods(empty), rtc.GetDynMethods(things[0]));  // each class its own
  for (const TQelAddr t : things) {
    EXPECT_EQ(rtc.GetDynMethods(t), rtc.GetDynMethods(things[0]));
    EXPECT_EQ(rtc.GetInstanceMeta(t), Meta(kThing));
  }
  // Each instance has its own managed fields all the same.
  SetTextAt(things[1], qvAnsiString, u"one");
  // Setting one instance's text leaves another's empty, and each instance has its own nested
  // record.
  EXPECT_EQ(TextAt(things[2], qvAnsiString), u"");
  EXPECT_NE(Word(things[1] + 4), Word(things[2] + 4));
  rtc.FreeInstance(things[1]);
  EXPECT_EQ(rtc.GetDynMethods(things[2])->GetItem(0), 5);
  EXPECT_EQ(TextAt(things[2] + 8, qvPChar), u"");
  // After freeing, the address is no longer a live instance, and an address inside a live object
  // is not one either.
  EXPECT_FALSE(rtc.IsLiveInstance(things[1]));
  EXPECT_TRUE(rtc.IsLiveInstance(things[2]));
  EXPECT_FALSE(rtc.IsLiveInstance(things[2] + 4));  // not an object's start
  for (const TQelAddr t : {things[0], things[2], things[3], empty}) rtc.FreeInstance(t);
  EXPECT_EQ(handles.Count(), handlesAfterFirst + 3);  // and the empty class's meta entry and tables
}

TEST_F(Classes, RecordsWithTextAndStaticArray) {
  const TQelAddr r = rtc.CreateRecord(Meta(kPoint), *pe);
  // The text field holds a holder's address even before any text is set.
  EXPECT_NE(Word(r), 0u);
  EXPECT_EQ(TextAt(r, qvString), u"");
  const TQelAddr arr = Word(r + 4);
  ASSERT_NE(arr, 0u);
  // The nested static array has three Integer elements, all zero.
  EXPECT_EQ(rtc.ArrayLength(arr), 3);
  EXPECT_TRUE(rtc.IsStaticArray(arr));
  EXPECT_EQ(rtc.GetArrayMeta(arr), Meta(kArr3));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Word(arr + 4 * i), 0u);
  EXPECT_EQ(Word(r + 8), 0u);

  // Copies keep their own holders and array; texts are shared by count.
  const TQelAddr copy = rtc.CreateRecord(Meta(kPoint), *pe);
  const std::uint32_t copyHolder = Word(copy), copyArray = Word(copy + 4);
  SetTextAt(r, qvString, u"abc");
  *heap.At<std::int32_t>(r + 8) = 42;
  rtc.CopyRecord(r, copy, Meta(kPoint));
  // CopyRecord keeps the target's own holder and array addresses and copies only what they hold.
  EXPECT_EQ(Word(copy), copyHolder);
  EXPECT_EQ(Word(copy + 4), copyArray);
  EXPECT_EQ(TextAt(copy, qvString), u"abc");
  EXPECT_EQ(*heap.At<std::int32_t>(copy + 8), 42);
  SetTextAt(r, qvString, u"changed");
  // The texts are shared by count, so giving r a new text leaves the copy's text unchanged.
  EXPECT_EQ(TextAt(copy, qvString), u"abc");

  // Raw comparison: equal texts in different holders differ.
  SetTextAt(r, qvString, u"abc");
  // The comparison is of raw words, so the two different holder addresses make the records differ
  // even though their texts match.
  EXPECT_FALSE(rtc.CompareRecords(r, copy, Meta(kPoint)));
  EXPECT_TRUE(rtc.CompareRecords(r, r, Meta(kPoint)));
  rtc.FreeRecord(r);
  rtc.FreeRecord(copy);
}

TEST_F(Classes, ArraysAndCopies) {
  const std::int32_t top = mm.Top();
  const TQelAddr dyn = rtc.CreateDynArray(Meta(kDyn), *pe);
  EXPECT_EQ(rtc.ArrayLength(dyn), 0);
  EXPECT_FALSE(rtc.IsStaticArray(dyn));
  // Address 0 counts as a static array.
  EXPECT_TRUE(rtc.IsStaticArray(0));
  // An empty dynamic array costs one chunk, which freeing returns.
  EXPECT_EQ(mm.Top(), top - 1);
  rtc.FreeArray(dyn);  // only its header
  EXPECT_EQ(mm.Top(), top);

  // Static arrays of string elements: copies element by element.
  const TQelAddr a = rtc.CreateStaticArray(2, Meta(kDyn), *pe);
  const TQelAddr b = rtc.CreateStaticArray(2, Meta(kDyn), *pe);
  SetTextAt(a, qvString, u"one");
  SetTextAt(a + 4, qvString, u"two");
  rtc.CopyArray(a, b, Meta(kDyn), 2);
  // Each static array has its own holders, and the texts are copied across element by element.
  EXPECT_NE(Word(a), Word(b));
  EXPECT_EQ(TextAt(b, qvString), u"one");
  EXPECT_EQ(TextAt(b + 4, qvString), u"two");
  rtc.FreeArray(a);
  rtc.FreeArray(b);

  const TQelAddr x = rtc.CreateStaticArray(3, Meta(kArr3), *pe);
  const TQelAddr y = rtc.CreateStaticArray(3, Meta(kArr3), *pe);
  for (int i = 0; i < 3; ++i) *heap.At<std::int32_t>(x + 4 * i) = i + 1;
  rtc.CopyArray(x, y, Meta(kArr3), 3);
  // Integer elements are copied by value.
  EXPECT_EQ(*heap.At<std::int32_t>(y + 8), 3);
  rtc.FreeArray(x);
  rtc.FreeArray(y);
  EXPECT_EQ(mm.Top(), top);
}

TEST_F(Classes, UntrustedTypeListsStayInside) {
  // Building a record that contains itself throws instead of nesting further.
  EXPECT_THROW(rtc.CreateRecord(Meta(kSelf), *pe), EQelRunTimeError);
  const TQelAddr odd = rtc.CreateRecord(Meta(kOdd), *pe);  // no field fits: nothing written outside
  // No field of TOdd fits inside its 8 bytes, so none is initialised and both words stay zero.
  EXPECT_EQ(Word(odd), 0u);
  EXPECT_EQ(Word(odd + 4), 0u);
  rtc.FreeRecord(odd);
}

TEST(QelStaticCalls, CanCall) {
  struct Case {
    std::string params;
    std::uint8_t result, callConv;
    bool ptrRetPtr, ptrRetNull, ptrPtrRetPtr;
  };
  // In each row at most one of the three helpers accepts the entry.
  const Case cases[] = {
      {"\x0F", 6, 0, true, false, false},
      {"\x0F", 10, 0, false, false, false},
      {"\x8F", 6, 0, false, false, false},  // by reference
      {"\x0F", 6, 1, false, false, false},
      {"\x0E", 0, 0, false, true, false},
      {"\x05\x06", 14, 0, false, false, true},
      {"\x07", 6, 0, false, false, false},  // Int64 is no 32-bit word
  };
  for (const Case& c : cases) {
    TQelMetaEntry e;
    e.ParamTypes = c.params;
    e.ParamCount = static_cast<std::int32_t>(c.params.size());
    e.ResultType = c.result;
    e.CallConv = c.callConv;
    EXPECT_EQ(TQelCall_Ptr_RetPtr().CanCall(e), c.ptrRetPtr);
    EXPECT_EQ(TQelCall_Ptr_RetNull().CanCall(e), c.ptrRetNull);
    EXPECT_EQ(TQelCall_Ptr_Ptr_RetPtr().CanCall(e), c.ptrPtrRetPtr);
  }
  auto& all = TQelStaticCallCollection::Instance();
  // The shared collection holds four helpers, with TQelCall_Ptr_Ptr_RetNull second.
  ASSERT_EQ(all.Items().size(), 4u);
  EXPECT_NE(dynamic_cast<TQelCall_Ptr_Ptr_RetNull*>(all.Items()[1].get()), nullptr);
  // Register reports false for this TQelCall_Ptr_RetNull.
  EXPECT_FALSE(all.Register(std::make_unique<TQelCall_Ptr_RetNull>()));
}

// Subtraction depends on argument order, so the result shows which argument came first.
std::uint32_t Sub(std::uint32_t a, std::uint32_t b) { return a - b; }

TEST(QelStaticCalls, CallTakesArgumentsBelowTheTop) {
  TQelScriptHeap heap;
  TQelMemoryManager mm(heap);
  TQelVarHelper helper(mm);
  TQelStack stack(helper);
  // The stack holds, from bottom to top: the result cell, 50, 8 and a return-address cell.
  PQelVarData result = stack.PushNew(qvInteger);
  stack.Helper().Value<std::uint32_t>(stack.PushNew(qvInteger)) = 50;
  stack.Helper().Value<std::uint32_t>(stack.PushNew(qvInteger)) = 8;
  stack.PushNew(qvReturnAddress);
  TQelMetaEntry e;
  e.ParamTypes = "\x06\x06";
  e.ParamCount = 2;
  e.ResultType = 6;
  TQelCall_Ptr_Ptr_RetPtr().Call(stack, reinterpret_cast<void*>(&Sub), e);
  // Call read the two arguments below the top and wrote 50 - 8 into the result cell beneath them.
  EXPECT_EQ(helper.Value<std::uint32_t>(result), 42u);
}

}  // namespace
