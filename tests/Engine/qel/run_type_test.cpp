/*
 * Exercises the script engine's variable cells and its evaluation stack. The Cells fixture owns a
 * script heap, a memory manager over it and a TQelVarHelper over that. Its Make and Read helpers
 * copy raw bytes into and out of a cell's heap storage. Tests create cells with CreateVarData,
 * retype them with ChangeVarType, copy them with CopyVarData and free each with FreeVarData.
 * StackTest adds a TQelStack on the same helper and checks its pool of recycled cells, values held
 * in slots, reference counts and growth up to a fixed limit.
 */
#include "Engine/qel/QelRunType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace vesk;

namespace {

// Rebuilds the expected size and plain flag for each of the 256 kind codes and compares them with
// VarTypeSize and VarTypeIsPlain, so any code not listed must have size 0 and not be plain.
TEST(QelVarKinds, SizeAndPlainTables) {
  for (int k = 0; k < 256; ++k) {
    int size = 0;
    // The size groups are disjoint, so each k matches at most one of these checks and no later
    // check overwrites an earlier one.
    if (k == 1 || k == 2) size = 1;
    if (k == 3 || k == 4) size = 2;
    if (k == 5 || k == 6 || k == 8 || (k >= 10 && k <= 18) || k == 42 || k == 43) size = 4;
    if (k == 7 || k == 9 || k == 19 || k == 20 || k == 40 || k == 46) size = 8;
    // Every plain kind also has a size, but not every sized kind is plain: 10 to 13, 16 to 18 and
    // 42 are 4 bytes wide yet not plain.
    const bool plain = (k >= 1 && k <= 9) || k == 14 || k == 15 || k == 19 || k == 20 || k == 40 || k == 43 || k == 46;
    EXPECT_EQ(VarTypeSize[static_cast<std::size_t>(k)], size) << k;
    EXPECT_EQ(VarTypeIsPlain[static_cast<std::size_t>(k)], plain) << k;
  }
}

struct Cells : ::testing::Test {
  // Members are initialised in declaration order, and the memory manager is built from heap and
  // the helper from mm, so this order must be kept.
  TQelScriptHeap heap;
  TQelMemoryManager mm{heap};
  TQelVarHelper helper{mm};

  template <class T>
  PQelVarData Make(std::uint8_t kind, T value) {
    PQelVarData c = helper.CreateVarData(kind);
    // 8 is the largest size in VarTypeSize.
    static_assert(sizeof(T) <= 8);
    std::memcpy(heap.Ptr(c->Data, sizeof(T)), &value, sizeof(T));
    return c;
  }
  template <class T>
  T Read(PQelVarData c) {
    T v;
    std::memcpy(&v, heap.Ptr(c->Data, sizeof(T)), sizeof(T));
    return v;
  }
};

// For example, -1 stored as a SmallInt and retyped to UInt64 reads back as all ones, so signed
// sources are sign-extended, while Int64 0x123456789A retyped to Byte keeps only 0x9A.
TEST_F(Cells, IntegerConversions) {
  struct Case {
    std::uint8_t from;
    std::int64_t value;  // stored at the source's width
    std::uint8_t to;
    std::uint64_t bits;  // expected at the target's width
  };
  const Case cases[] = {
      {qvSmallInt, -1, qvUInt64, 0xFFFFFFFFFFFFFFFFull},
      {qvSmallInt, -1, qvWord, 65535},
      {qvSmallInt, -1, qvInteger, 0xFFFFFFFFu},
      {qvWord, 65535, qvInt64, 65535},
      {qvShortInt, -2, qvCardinal, 0xFFFFFFFEu},
      {qvCardinal, 0xFFFFFFFF, qvInt64, 0xFFFFFFFFu},
      {qvInt64, 0x123456789A, qvByte, 0x9A},
      {qvInt64, -1, qvUInt64, 0xFFFFFFFFFFFFFFFFull},
      {qvUInt64, 0x1122334455667788, qvPointer, 0x55667788},
      {qvPointer, 0x80000000, qvInt64, 0x80000000u},  // zero-extended
      {qvObject, 0x1234, qvWord, 0x1234},
  };
  for (const Case& c : cases) {
    PQelVarData cell = helper.CreateVarData(c.from);
    // Copies the first VarTypeSize bytes of the int64, which are its low-order bytes on a
    // little-endian host.
    std::memcpy(heap.Ptr(cell->Data, VarTypeSize[c.from]), &c.value, VarTypeSize[c.from]);
    helper.ChangeVarType(cell, c.to);
    // ASSERT stops the test here, because the bit check below reads at the target kind's width.
    ASSERT_EQ(cell->VarKind, c.to);
    // The read starts from zero, so any bits above the target width compare as zero.
    std::uint64_t bits = 0;
    std::memcpy(&bits, heap.Ptr(cell->Data, VarTypeSize[c.to]), VarTypeSize[c.to]);
    EXPECT_EQ(bits, c.bits) << int(c.from) << " -> " << int(c.to);
    helper.FreeVarData(cell);
  }
}

TEST_F(Cells, SameRepresentationKeepsStorage) {
  // Integer to Cardinal keeps the storage address, so the four bytes are reinterpreted in place
  // and -1 reads back as 4294967295.
  PQelVarData c = Make<std::int32_t>(qvInteger, -1);
  const TQelAddr storage = c->Data;
  helper.ChangeVarType(c, qvCardinal);
  EXPECT_EQ(c->Data, storage);
  EXPECT_EQ(Read<std::uint32_t>(c), 4294967295u);
  helper.ChangeVarType(c, qvObject);  // no such pair: new storage, zero-extended
  EXPECT_EQ(Read<std::uint32_t>(c), 4294967295u);
  // After passing through Pointer and MethodPtr, the low 32 bits still hold all ones.
  helper.ChangeVarType(c, qvPointer);
  helper.ChangeVarType(c, qvMethodPtr);
  EXPECT_EQ(Read<std::uint32_t>(c), 4294967295u);
  helper.FreeVarData(c);
}

TEST_F(Cells, FloatAndCurrencyConversions) {
  const std::int64_t minInt64 = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::uint8_t from;
    double value;
    std::int64_t raw;
  };
  // The currency raw value is the value times 10000, rounded to nearest with ties to even. For
  // example, -1.23456785 gives -12345.6785 and so -12346. Values out of range and NaN give the
  // int64 minimum.
  const Case toCurrency[] = {
      {qvDouble, 2.5, 25000},
      {qvDouble, 1e300, minInt64},
      {qvDouble, -1.23456785, -12346},
      {qvDouble, 0.03125, 312},  // raw 312.5: ties to even
      {qvDouble, 0.09375, 938},  // raw 937.5
      {qvDouble, std::nan(""), minInt64},
      {qvSingle, 0.5, 5000},
  };
  for (const Case& c : toCurrency) {
    // Single cases store the value narrowed to float; 0.5 is exact in both widths.
    PQelVarData cell = c.from == qvDouble ? Make<double>(qvDouble, c.value) : Make<float>(qvSingle, float(c.value));
    helper.ChangeVarType(cell, qvCurrency);
    EXPECT_EQ(Read<std::int64_t>(cell), c.raw) << c.value;
    helper.FreeVarData(cell);
  }
  PQelVarData cur = Make<std::int64_t>(qvCurrency, 12345);
  helper.ChangeVarType(cur, qvDouble);
  // The conversion back divides by 10000: raw 12345 gives 1.2345.
  EXPECT_DOUBLE_EQ(Read<double>(cur), 1.2345);
  helper.FreeVarData(cur);

  PQelVarData i = Make<std::int32_t>(qvInteger, -7);
  helper.ChangeVarType(i, qvCurrency);
  // An integer becomes raw currency times 10000: -7 gives -70000.
  EXPECT_EQ(Read<std::int64_t>(i), -70000);
  helper.FreeVarData(i);

  PQelVarData big = Make<std::int64_t>(qvInt64, std::numeric_limits<std::int64_t>::max());
  helper.ChangeVarType(big, qvCurrency);  // × 10000 leaves the range
  EXPECT_EQ(Read<std::int64_t>(big), minInt64);
  helper.FreeVarData(big);

  PQelVarData u = Make<std::uint64_t>(qvUInt64, 0xFFFFFFFFFFFFFFFFull);
  helper.ChangeVarType(u, qvDouble);
  EXPECT_EQ(Read<double>(u), 18446744073709551616.0);  // unsigned, rounded to double
  helper.FreeVarData(u);

  PQelVarData d = Make<double>(qvDouble, 0.1);
  helper.ChangeVarType(d, qvSingle);
  // Narrowing rounds to the nearest float, which is the same value as the literal 0.1f.
  EXPECT_EQ(Read<float>(d), 0.1f);
  helper.FreeVarData(d);

  PQelVarData p = Make<std::uint32_t>(qvPointer, 0xFFFFFFFF);
  helper.ChangeVarType(p, qvCurrency);
  // The pointer is read as unsigned: 4294967295 times 10000 gives 42949672950000.
  EXPECT_EQ(Read<std::int64_t>(p), 42949672950000);
  helper.FreeVarData(p);
}

TEST_F(Cells, MethodPointerConversions) {
  // The cell holds two 32-bit words, written here as a single 8-byte block.
  PQelVarData m = helper.CreateVarData(qvMethodPtr);
  EXPECT_EQ(Read<std::uint64_t>(m), 0u);  // method pointers start zeroed
  const std::uint32_t words[2] = {0x11111111, 0x22222222};
  std::memcpy(heap.Ptr(m->Data, 8), words, 8);
  PQelVarData copy = helper.CreateVarData(qvNone);
  // Copying into a kind-less cell gives it the method pointer's kind and both words.
  helper.CopyVarData(m, copy);
  helper.ChangeVarType(copy, qvInt64);
  // The first word becomes the low half of the Int64.
  EXPECT_EQ(Read<std::uint64_t>(copy), 0x2222222211111111ull);
  helper.ChangeVarType(m, qvWord);
  // Word keeps the low 16 bits of the first word.
  EXPECT_EQ(Read<std::uint16_t>(m), 0x1111);
  helper.FreeVarData(m);
  helper.FreeVarData(copy);
}

TEST_F(Cells, ReferenceCellsKeepTheirKind) {
  // Builds by hand a reference cell whose Data points into owner's storage.
  PQelVarData owner = Make<std::int32_t>(qvInteger, 5);
  PQelVarData ref = helper.CreateVarData(qvNone);
  ref->VarKind = qvInteger;
  ref->IsReference = true;
  ref->Data = owner->Data;
  // Retyping a reference leaves both its kind and its Data as they were.
  helper.ChangeVarType(ref, qvDouble);
  EXPECT_EQ(ref->VarKind, qvInteger);
  EXPECT_EQ(ref->Data, owner->Data);
  // Copying into a reference writes the foreign storage and keeps the kind.
  PQelVarData src = Make<std::int64_t>(qvInt64, 0x100000009);
  helper.CopyVarData(src, ref);
  // Only the low 32 bits of 0x100000009 fit the Integer kind, so owner reads 9.
  EXPECT_EQ(Read<std::int32_t>(owner), 9);
  helper.FreeVarData(ref);  // forgets the foreign storage only
  EXPECT_EQ(Read<std::int32_t>(owner), 9);
  // owner is freed only after ref, which points into owner's storage.
  helper.FreeVarData(owner);
  helper.FreeVarData(src);
}

TEST_F(Cells, CopyAndPointerIntoMethodPointer) {
  PQelVarData m = helper.CreateVarData(qvMethodPtr);
  const std::uint32_t words[2] = {1, 0xABCD};
  std::memcpy(heap.Ptr(m->Data, 8), words, 8);
  PQelVarData p = Make<std::uint32_t>(qvPointer, 77);
  // A Pointer copied into a method pointer replaces only the first word: 77 is 0x4D, and the
  // second word 0xABCD is kept.
  helper.CopyVarData(p, m);
  EXPECT_EQ(m->VarKind, qvMethodPtr);
  EXPECT_EQ(Read<std::uint64_t>(m), 0x0000ABCD0000004Dull);
  PQelVarData d = Make<double>(qvDouble, 3.5);
  helper.CopyVarData(d, m);  // other kinds retype the target
  EXPECT_EQ(m->VarKind, qvDouble);
  EXPECT_EQ(Read<double>(m), 3.5);
  for (auto c : {m, p, d}) helper.FreeVarData(c);
}

TEST_F(Cells, TextsShareAndConvert) {
  PQelVarData a = helper.CreateVarData(qvString);
  EXPECT_EQ(helper.GetText(a), u"");
  helper.SetAsString(a, u"Gr\u00FC\u00DFe \u20AC");
  PQelVarData b = helper.CreateVarData(qvInteger);
  helper.CopyVarData(a, b);
  EXPECT_EQ(b->VarKind, qvString);
  // Two dereferences: the cell's storage holds a holder's address, and the holder holds the
  // address of the text.
  const TQelAddr textA = *heap.At<TQelAddr>(*heap.At<TQelAddr>(a->Data));
  const TQelAddr textB = *heap.At<TQelAddr>(*heap.At<TQelAddr>(b->Data));
  EXPECT_EQ(textA, textB);  // reference-counted, not copied
  EXPECT_EQ(TQelTexts::RefCount(heap, textA), 2);
  // Giving b a new text drops b's share, so the text that a still holds goes back to a count of 1.
  helper.SetAsString(b, u"other");
  EXPECT_EQ(TQelTexts::RefCount(heap, textA), 1);
  EXPECT_EQ(helper.GetText(a), u"Gr\u00FC\u00DFe \u20AC");

  const std::uint8_t kinds[] = {qvUTF8String, qvAnsiString, qvWideString, qvPChar, qvPAnsiChar, qvPWideChar, qvString};
  // Each conversion through the text kinds keeps the non-ASCII characters, and the last one
  // returns to qvString.
  for (std::uint8_t k : kinds) {
    helper.ChangeVarType(a, k);
    EXPECT_EQ(a->VarKind, k);
    EXPECT_EQ(helper.GetText(a), u"Gr\u00FC\u00DFe \u20AC") << int(k);
  }
  helper.ChangeVarType(a, qvUTF8String);
  const TQelAddr utf8 = *heap.At<TQelAddr>(*heap.At<TQelAddr>(a->Data));
  // In UTF-8, ü and ß take two bytes each and the euro sign takes three.
  EXPECT_EQ(TQelTexts::Read8(heap, utf8), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
  helper.ChangeVarType(a, qvAnsiString);
  const TQelAddr ansi = *heap.At<TQelAddr>(*heap.At<TQelAddr>(a->Data));
  // The ANSI form stores one byte per character, including 0x80 for the euro sign.
  EXPECT_EQ(TQelTexts::Read8(heap, ansi), "Gr\xFC\xDF" "e \x80");
  helper.ChangeVarType(a, qvInt64);  // a number from text is no conversion: zero
  EXPECT_EQ(Read<std::int64_t>(a), 0);
  helper.ChangeVarType(a, qvPChar);  // a text from a number: a valid empty text
  EXPECT_EQ(helper.GetText(a), u"");
  // Clearing a text cell leaves an empty text rather than no text.
  helper.ClearVarValue(b);
  EXPECT_EQ(helper.GetText(b), u"");
  helper.FreeVarData(a);
  helper.FreeVarData(b);
}

TEST_F(Cells, SetAsValues) {
  PQelVarData c = helper.CreateVarData(qvSmallInt);
  // The kind stays SmallInt, so only the low 16 bits are kept: 0x12345 becomes 0x2345.
  helper.SetAsInt64(c, 0x12345);
  EXPECT_EQ(Read<std::uint16_t>(c), 0x2345);
  // SetAsDouble also retypes the cell to Double.
  helper.SetAsDouble(c, 1.5);
  EXPECT_EQ(c->VarKind, qvDouble);
  EXPECT_EQ(Read<double>(c), 1.5);
  helper.SetAsInt64(c, 7);  // not an integer kind: unchanged
  EXPECT_EQ(Read<double>(c), 1.5);
  // SetAsCurrency takes the raw value, so 15000 stands for 1.5.
  helper.SetAsCurrency(c, 15000);
  EXPECT_EQ(c->VarKind, qvCurrency);
  EXPECT_EQ(Read<std::int64_t>(c), 15000);
  helper.SetAsSingle(c, 2.25f);
  EXPECT_EQ(Read<float>(c), 2.25f);
  // Clearing zeroes the storage.
  helper.ClearVarValue(c);
  EXPECT_EQ(Read<float>(c), 0.0f);
  helper.FreeVarData(c);
}

struct StackTest : Cells {
  TQelStack stack{helper};
};

TEST_F(StackTest, PoolRecyclesPlainCellsInPlace) {
  // A new stack starts with 255 pooled cells, and PushNew takes one of them.
  EXPECT_EQ(stack.Pool().Count(), 255);
  PQelVarData d = stack.PushNew(qvDouble);
  EXPECT_EQ(stack.Pool().Count(), 254);
  const double v = 2.0;
  std::memcpy(heap.Ptr(d->Data, 8), &v, 8);
  const TQelAddr storage = d->Data;
  // Popping returns the cell to the pool, where it is the next one handed out.
  stack.Pop();
  PQelVarData i = stack.PushNew(qvInt64);
  // For a plain kind the recycled cell keeps its storage and bytes uncleared: the double 2.0 reads
  // back as the bits 0x4000000000000000.
  EXPECT_EQ(i, d);
  EXPECT_EQ(i->Data, storage);
  std::int64_t bits;
  std::memcpy(&bits, heap.Ptr(i->Data, 8), 8);
  EXPECT_EQ(bits, 0x4000000000000000);  // the double's old bits
  stack.Pop();
  PQelVarData s = stack.PushNew(qvString);  // not plain: new storage with a holder
  EXPECT_EQ(s, d);
  EXPECT_EQ(helper.GetText(s), u"");
  helper.SetAsString(s, u"kept");
  stack.Pop();
  PQelVarData again = stack.PushNew(qvString);
  EXPECT_EQ(again, d);
  EXPECT_EQ(helper.GetText(again), u"");  // a recycled text cell starts empty
  stack.Pop();
}

// A value held in its slot costs no cell until one is asked for; from then
// on the slot keeps that cell, so every holder sees the same storage.
TEST_F(StackTest, ValuesInSlotsGetTheirCellOnFirstRead) {
  // PushValue stores the value in the slot itself and takes no cell from the pool.
  stack.PushValue(qvInt64, 0x1122334455667788ull);
  stack.PushValue(qvByte, 1);
  EXPECT_EQ(stack.Pool().Count(), 255);
  stack.Pop();  // a value leaves nothing to recycle
  EXPECT_EQ(stack.Pool().Count(), 255);
  // The first read takes a cell from the pool, copies the slot's value into it, and leaves that
  // cell in the slot.
  PQelVarData c = stack.GetItem(0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(stack.Pool().Count(), 254);
  EXPECT_EQ(c->VarKind, qvInt64);
  EXPECT_EQ(c->RefCount, 1);
  EXPECT_EQ(Read<std::int64_t>(c), 0x1122334455667788);
  EXPECT_EQ(stack.TopCell(), c);
  EXPECT_EQ(stack.SlotAt(0), c);
  // Pushing the same cell again adds a second reference.
  stack.Push(c);
  EXPECT_EQ(c->RefCount, 2);
  // Both releases bring the count to zero, so the cell goes back to the pool.
  stack.PopCount(2);
  EXPECT_EQ(stack.Pool().Count(), 255);
  EXPECT_THROW(stack.PushValue(qvString, 0), EQelRunTimeError);  // texts always have cells
  // The push that threw left nothing on the stack.
  EXPECT_EQ(stack.Top(), 0);
}

TEST_F(StackTest, FullPoolDestroysCells) {
  std::vector<PQelVarData> extra;
  for (int i = 0; i < 3; ++i) extra.push_back(helper.CreateVarData(qvInteger));
  const std::int32_t cacheTop = helper.Cache().Top();
  for (PQelVarData c : extra) {
    // Each cell is given a single reference, so this release is its last.
    c->RefCount = 1;
    ReleaseVarData(stack.Pool(), c);  // pool already holds 255
  }
  EXPECT_EQ(stack.Pool().Count(), 255);
  // With the pool full, each cell goes to the helper's cache instead, and the cache's Top rises by
  // one for each.
  EXPECT_EQ(helper.Cache().Top(), cacheTop + 3);
}

TEST_F(StackTest, CellHeldTwiceSurvivesOnePop) {
  PQelVarData variable = stack.PushNew(qvInteger);  // slot 0: the variable
  stack.Push(variable);                             // and on the stack
  EXPECT_EQ(variable->RefCount, 2);
  EXPECT_EQ(stack.TopCell(), variable);
  // The pop only drops a reference; the cell stays in slot 0 and out of the pool.
  stack.Pop();
  EXPECT_EQ(variable->RefCount, 1);
  EXPECT_EQ(stack.GetItem(0), variable);
  EXPECT_EQ(stack.Pool().Count(), 254);
  // Indices at or beyond the top, and negative ones, give nullptr.
  EXPECT_EQ(stack.GetItem(1), nullptr);
  EXPECT_EQ(stack.GetItem(-1), nullptr);
  stack.Pop();
  EXPECT_EQ(stack.Pool().Count(), 255);
  EXPECT_EQ(stack.TopCell(), nullptr);
  stack.Pop();  // empty: nothing
  EXPECT_EQ(stack.Top(), 0);
}

TEST_F(StackTest, SetItemAndPopCount) {
  for (int i = 0; i < 4; ++i) stack.PushNew(qvByte);
  PQelVarData extra = helper.CreateVarData(qvWord);
  PQelVarData old = stack.GetItem(3);
  // SetItem neither releases the old cell nor adds a reference to the new one.
  stack.SetItem(3, extra);
  EXPECT_EQ(stack.TopCell(), extra);
  EXPECT_EQ(extra->RefCount, 1);
  stack.SetItem(4, extra);  // out of range: ignored
  EXPECT_EQ(extra->RefCount, 1);
  ReleaseVarData(stack.Pool(), old);  // the caller releases the replaced cell
  // Asking to pop more items than the stack holds just empties it.
  stack.PopCount(10);
  EXPECT_EQ(stack.Top(), 0);
  EXPECT_EQ(stack.TopCell(), nullptr);
}

TEST_F(StackTest, GrowthAndOverflow) {
  // All 45055 initial slots fill before any growth.
  EXPECT_EQ(stack.SlotCount(), 45055);
  for (int i = 0; i < 45055; ++i) stack.PushNew(qvNone);
  EXPECT_EQ(stack.SlotCount(), 45055);
  stack.PushNew(qvNone);
  // One growth adds 1000 slots.
  EXPECT_EQ(stack.SlotCount(), 46055);
  while (stack.SlotCount() + TQelStack::kStep <= TQelStack::kLimit) stack.PushNew(qvNone);
  const std::int32_t slots = stack.SlotCount();
  while (stack.Top() < slots) stack.PushNew(qvNone);  // the last slot fills without growth
  // 1048055 is 45055 plus 1003 growths of 1000.
  EXPECT_EQ(slots, 1048055);
  try {
    stack.PushNew(qvNone);
    FAIL() << "no overflow";
  } catch (const EQelStackOverflow& e) {
    EXPECT_STREQ(e.what(), "Stack Overflow");
  }
  // The failed push changed neither the slot count nor the top.
  EXPECT_EQ(stack.SlotCount(), slots);
  EXPECT_EQ(stack.Top(), slots);
  stack.Clear();
  EXPECT_EQ(stack.Top(), 0);
  EXPECT_EQ(stack.SlotCount(), 0);
}

}  // namespace
