/*
 * Checks how native-call arguments become 32-bit words and where each word lands under a calling
 * convention. QelParamWords turns one parameter descriptor and its 64-bit value into words,
 * marking each as register-eligible or not. QelPlaceWords then takes the whole word list, the
 * convention, a self flag and an optional result address. It returns three registers, the stack
 * words from the top, the convention it used and whether the result word is local. The last test
 * writes numbers into a heap cell and reads them back through the qel_native cell helpers.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/qel/QelNativeCalls.h"
#include "Engine/qel/QelNativePlacement.h"
#include "Engine/qel/QelScriptHeap.h"
#include "Engine/qel/QelVarKinds.h"

using namespace vesk;

namespace {

// Copies the double's bytes instead of casting, so the test gets the exact IEEE bit pattern
// without breaking aliasing rules.
std::uint64_t Bits(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

// Every parameter is expanded with storage address 0xA000, so a by-reference descriptor turns into
// that address instead of its value, as the ParameterWords table shows.
std::vector<TQelArgWord> Words(std::initializer_list<std::pair<std::uint8_t, std::uint64_t>> params) {
  std::vector<TQelArgWord> out;
  for (const auto& [d, v] : params) QelParamWords(d, v, 0xA000, out);
  return out;
}

TEST(NativePlacement, RegisterConventionTakesEligibleWordsFirst) {
  // (Integer, Double, Integer): EAX, EDX, and the Double's two stack words.
  const std::uint64_t d = Bits(2.5);
  // Only the two Integers are register-eligible, so 7 and 9 fill the first two registers in order
  // and the third stays 0.
  const TQelPlacement p = QelPlaceWords(ccRegister, false, Words({{qvInteger, 7}, {qvDouble, d}, {qvInteger, 9}}), {});
  EXPECT_EQ(p.Registers[0], 7u);
  EXPECT_EQ(p.Registers[1], 9u);
  EXPECT_EQ(p.Registers[2], 0u);
  // The Double's low half is on top of the stack and its high half comes next.
  EXPECT_EQ(p.StackFromTop, (std::vector<std::uint32_t>{static_cast<std::uint32_t>(d), static_cast<std::uint32_t>(d >> 32)}));
}

TEST(NativePlacement, SelfWithStackWordsTakesTheResultAddressInEdx) {
  const std::uint64_t d = Bits(-1.0);
  // The object is the first word and takes the first register; the Double puts two words on the
  // stack, so the result address 0x900 goes to the second register.
  const TQelPlacement p = QelPlaceWords(ccRegister, true, Words({{qvObject, 0x500}, {qvDouble, d}}), 0x900);
  EXPECT_EQ(p.Registers[0], 0x500u);
  EXPECT_EQ(p.Registers[1], 0x900u);
  EXPECT_EQ(p.StackFromTop.size(), 2u);
  // Without stack words the result address goes after the last word instead: past ECX, on the stack.
  const TQelPlacement q = QelPlaceWords(ccRegister, true, Words({{qvObject, 0x500}}), 0x900);
  EXPECT_EQ(q.Registers[0], 0x500u);
  EXPECT_EQ(q.Registers[1], 0u);
  EXPECT_EQ(q.StackFromTop, (std::vector<std::uint32_t>{0x900}));
}

TEST(NativePlacement, StackConventionsOrderAndResultAddress) {
  // Byte 0x1FF is cut to 0xFF and SmallInt 0xFFFF sign-extends to 0xFFFFFFFF, which is why those
  // words appear in every expected stack below.
  const auto params = Words({{qvInteger, 1}, {qvByte, 0x1FF}, {qvSmallInt, 0xFFFF}});
  // madeWith is the convention the placement reports using, which is StdCall for Safecall; local
  // is expected only when Safecall gets no result address and appends a zero word.
  struct Case {
    std::uint8_t conv;
    std::optional<std::uint32_t> result;
    std::vector<std::uint32_t> fromTop;
    std::uint8_t madeWith;
    bool local;
  } cases[] = {
      {ccStdCall, {}, {1, 0xFF, 0xFFFFFFFF}, ccStdCall, false},
      {ccCDecl, 0x40, {0x40, 1, 0xFF, 0xFFFFFFFF}, ccCDecl, false},
      {ccPascal, {}, {0xFFFFFFFF, 0xFF, 1}, ccPascal, false},
      {ccPascal, 0x40, {0x40, 0xFFFFFFFF, 0xFF, 1}, ccPascal, false},
      // Safecall: the result comes through an appended last word.
      {ccSafeCall, {}, {1, 0xFF, 0xFFFFFFFF, 0}, ccStdCall, true},
      {ccSafeCall, 0x40, {1, 0xFF, 0xFFFFFFFF, 0x40}, ccStdCall, false},
  };
  // StdCall and CDecl list the parameters in order from the top and Pascal lists them in reverse;
  // a given result address 0x40 goes on top for CDecl and Pascal but last for Safecall.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.conv));
    const TQelPlacement p = QelPlaceWords(c.conv, false, params, c.result);
    EXPECT_TRUE(p.Called);
    EXPECT_EQ(p.StackFromTop, c.fromTop);
    EXPECT_EQ(p.Convention, c.madeWith);
    EXPECT_EQ(p.LocalResultWord, c.local);
  }
  // Convention 9 is none of the known ones, so nothing is placed and Called is false.
  EXPECT_FALSE(QelPlaceWords(9, false, params, 0x40).Called);
}

TEST(NativePlacement, ParameterWords) {
  // ShortInt 0x80 sign-extends to 0xFFFFFF80, Word keeps the low 16 bits, the 64-bit kinds give
  // the high word and then the low word, and qvNone adds nothing; a by-reference Record passes its
  // own value 0x7000 instead of the storage address.
  struct Case {
    std::uint8_t descriptor;
    std::uint64_t value;
    std::vector<std::uint32_t> words;
    bool eligible;
  } cases[] = {
      {qvShortInt, 0x80, {0xFFFFFF80}, true},
      {qvWord, 0x12345, {0x2345}, true},
      // 32-bit kinds keep the low word only, whatever lies above it.
      {qvCardinal, 0xDEAD0000FFFFFFF0ULL, {0xFFFFFFF0}, true},
      {qvInteger, 0xFFFFFFFFFFFFFFFEULL, {0xFFFFFFFE}, true},
      {qvPointer, 0x100000A000ULL, {0xA000}, true},
      {qvObject, 0x1234, {0x1234}, true},
      {qvCurrency, 0x0000000100000002ULL, {1, 2}, false},
      {qvInt64, 0x1122334455667788ULL, {0x11223344, 0x55667788}, false},
      {qvSingle, 0x3F800000, {0x3F800000}, false},
      {qvString, 0x1230, {0x1230}, true},
      {qvMethodPtr, 0x0000DA7A0000C0DEULL, {0xDA7A, 0xC0DE}, false},  // data, then code
      {qvInteger | 0x80, 5, {0xA000}, true},                          // by reference: the storage address
      {qvRecord | 0x80, 0x7000, {0x7000}, true},
      {qvNone, 1, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.descriptor));
    std::vector<TQelArgWord> out;
    // out starts empty here, so its size is exactly the number of words this one descriptor
    // produced.
    QelParamWords(c.descriptor, c.value, 0xA000, out);
    ASSERT_EQ(out.size(), c.words.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].Word, c.words[i]);
      EXPECT_EQ(out[i].RegisterEligible, c.eligible);
    }
  }
}

}  // namespace

// A by-reference number written and read back as an integer keeps its value
// in every kind, scaled Currency included.
TEST(NativeCells, IntegersRoundTripThroughEveryNumberKind) {
  using namespace qel_native;
  TQelScriptHeap heap;
  // Sixteen zeroed bytes leave room for the widest kind listed, which takes eight.
  const TQelAddr cell = heap.AllocZeroed(16);
  for (const std::uint8_t kind : {qvByte, qvShortInt, qvWord, qvSmallInt, qvCardinal, qvInteger, qvInt64, qvUInt64,
                                  qvCurrency, qvSingle, qvDouble}) {
    SCOPED_TRACE(int{kind});
    // Each kind overwrites the same cell, so each read must come from this iteration's write.
    WriteCellInteger(heap, cell, kind, 42);
    EXPECT_EQ(ReadCellInteger(heap, cell, kind), 42);
    EXPECT_EQ(ReadCellFloat(heap, cell, kind), 42.0L);
  }
  heap.Free(cell);
}
