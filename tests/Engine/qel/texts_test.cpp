/*
 * Checks text cells of every text kind through TQelVarHelper, which keeps their data in a
 * TQelScriptHeap via a memory manager. Text makes and fills a cell and records it for TearDown to
 * free. Holder, Chars and Bytes follow the address stored in a cell's data to its text holder and
 * read the characters or raw bytes. The tests convert cells between kinds and check the text, the
 * encodings of the byte kinds, how embedded zeros and characters outside the code page are
 * treated, and that pointer kinds share and keep alive the string they were made from.
 */
#include <gtest/gtest.h>

#include "Engine/qel/QelRunType.h"

using namespace vesk;

namespace {

struct TextCells : ::testing::Test {
  TQelScriptHeap heap;
  // Members are built in declaration order, so heap exists before mm and mm before helper.
  TQelMemoryManager mm{heap};
  TQelVarHelper helper{mm};

  PQelVarData Text(std::uint8_t kind, std::u16string_view text) {
    PQelVarData c = helper.CreateVarData(kind);
    helper.SetAsString(c, text);
    cells.push_back(c);
    return c;
  }
  // A text cell's data holds the address of its text holder in the heap.
  TQelAddr Holder(PQelVarData c) { return *heap.At<TQelAddr>(c->Data); }
  TQelAddr Chars(PQelVarData c) { return TQelTextHolder::Chars(heap, c->VarKind, Holder(c)); }
  std::string Bytes(PQelVarData c) { return TQelTextHolder::ReadBytes(heap, c->VarKind, Holder(c)); }
  void TearDown() override {
    for (PQelVarData c : cells) helper.FreeVarData(c);
  }
  std::vector<PQelVarData> cells;
};

const std::uint8_t kTextKinds[] = {qvString, qvUTF8String, qvWideString, qvPChar, qvAnsiString, qvPAnsiChar, qvPWideChar};

TEST_F(TextCells, EveryPairKeepsOrdinaryText) {
  for (std::uint8_t from : kTextKinds) {
    for (std::uint8_t to : kTextKinds) {
      // A fresh cell for each pair, with non-ASCII letters and the euro sign, so that a lossy step
      // would show.
      PQelVarData c = Text(from, u"Gr\u00FC\u00DFe \u20AC");
      EXPECT_EQ(helper.GetText(c), u"Gr\u00FC\u00DFe \u20AC") << int(from);
      helper.ChangeVarType(c, to);
      EXPECT_EQ(c->VarKind, to);
      EXPECT_EQ(helper.GetText(c), u"Gr\u00FC\u00DFe \u20AC") << int(from) << " -> " << int(to);
    }
  }
  // The byte forms hold the encodings of their kind.
  EXPECT_EQ(Bytes(Text(qvUTF8String, u"\u00FC")), "\xC3\xBC");
  // AnsiString and PAnsiChar hold single code-page bytes: 0xFC for ü, and 0x80 for € as in
  // Windows-1252.
  EXPECT_EQ(Bytes(Text(qvAnsiString, u"\u00FC")), "\xFC");
  EXPECT_EQ(Bytes(Text(qvPAnsiChar, u"\u20AC")), "\x80");
}

TEST_F(TextCells, EmbeddedZeros) {
  const std::u16string withZero(u"ab\0cd", 5);
  PQelVarData wide = Text(qvString, withZero);
  helper.ChangeVarType(wide, qvWideString);
  // The wide form ends at the embedded zero, while UTF-8 keeps all five bytes.
  EXPECT_EQ(helper.GetText(wide), u"ab");
  PQelVarData utf8 = Text(qvString, withZero);
  helper.ChangeVarType(utf8, qvUTF8String);
  EXPECT_EQ(Bytes(utf8), std::string("ab\0cd", 5));
  // AnsiString to PAnsiChar and back: the bytes up to the first zero byte.
  PQelVarData ansi = Text(qvAnsiString, std::u16string(u"x\u00E9\0y", 4));
  helper.ChangeVarType(ansi, qvPAnsiChar);
  helper.ChangeVarType(ansi, qvAnsiString);
  EXPECT_EQ(Bytes(ansi), "x\xE9");
}

TEST_F(TextCells, OutsideTheCodePage) {
  PQelVarData c = Text(qvUTF8String, u"a\u0416\u4E16b\u20AC");
  helper.ChangeVarType(c, qvAnsiString);
  // Ж and 世 have no byte in the code page, so each becomes '?', while € still maps to 0x80.
  EXPECT_EQ(Bytes(c), "a??b\x80");
}

TEST_F(TextCells, PointersIntoOwnCharactersStayValid) {
  PQelVarData s = Text(qvString, u"shared");
  const TQelAddr text = Chars(s);
  PQelVarData p = helper.CreateVarData(qvNone);
  cells.push_back(p);
  helper.CopyVarData(s, p);
  helper.ChangeVarType(p, qvPChar);
  EXPECT_EQ(Chars(p), text);  // the string's own characters
  // The count of 2 is one reference held by s and one by p.
  EXPECT_EQ(TQelTexts::RefCount(heap, text), 2);
  helper.ChangeVarType(p, qvPWideChar);
  EXPECT_EQ(Chars(p), text);  // the same pointer
  helper.SetAsString(s, u"replaced");  // the pointer keeps its text alive
  EXPECT_EQ(helper.GetText(p), u"shared");
  helper.ChangeVarType(p, qvPAnsiChar);  // a temporary copy in the code page
  EXPECT_NE(Chars(p), text);
  EXPECT_EQ(helper.GetText(p), u"shared");
  // Converting a cell releases its old value; the PChar made from it lives on.
  PQelVarData t = Text(qvString, u"gone");
  helper.ChangeVarType(t, qvPChar);
  EXPECT_EQ(helper.GetText(t), u"gone");
  helper.ClearVarValue(t);
  // After clearing, the cell points at the shared empty text and reads as "".
  EXPECT_EQ(Chars(t), TQelScriptHeap::kEmptyText);
  EXPECT_EQ(helper.GetText(t), u"");
}

}  // namespace
