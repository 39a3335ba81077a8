/*
 * Checks how TQelPE::LoadFromStream reads images, using both hand-written hex bytes and images
 * made by TQelImageBuilder. Hex turns digit text into raw bytes. Load runs the loader and returns
 * the message of an EQelInvalidDataStream, or an empty string on success. SampleImage builds one
 * image that spans every entry kind and several entry versions. ExpectEntry compares each loaded
 * meta entry with the spec it was written from, including the fields that an entry's version
 * leaves at their defaults. Further tests cover refusals, truncated and oversized input, the list
 * types, the parameter flags set by Prepare, and debug-info lookup.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "Engine/qel/QelPEData.h"
#include "QelImageBuilder.h"

using namespace vesk;
using vesk::test::TQelByteWriter;
using vesk::test::TQelEntrySpec;
using vesk::test::TQelImageBuilder;

namespace {

// Hand-written images: hexadecimal digits, blanks ignored.
std::string Hex(std::string_view text) {
  std::string out;
  int high = -1;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
    // isxdigit has already ruled out every other character, so a letter can only be a to f in
    // either case.
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (high < 0) {
      high = v;
    } else {
      // The first digit of a pair becomes the high nibble, so "A1" gives the byte 0xA1. A trailing
      // unpaired digit is dropped.
      out += static_cast<char>(high << 4 | v);
      high = -1;
    }
  }
  return out;
}

// The tests append op-code, string and meta sections after this prefix, one section at a time.
const char* kHeader = "4F4E44525F5045 01 01000000 02000000 03000000";  // magic, version 1, three entries

// Only EXPECT_EQ-style string results come back; exceptions of other types pass through to the
// test.
std::string Load(TQelPE& pe, const std::string& bytes) {
  TMemoryStream s(bytes);
  try {
    pe.LoadFromStream(s);
  } catch (const EQelInvalidDataStream& e) {
    return e.what();
  }
  return {};
}

TEST(QelImage, MagicAlone) {
  TQelPE pe;
  // MethodsBound is set first, so the test can see that a load clears it.
  pe.MethodsBound = true;
  EXPECT_EQ(Load(pe, "ONDR_PE"), "");
  EXPECT_FALSE(pe.MethodsBound);
  EXPECT_EQ(pe.OpCodes().Count(), 0);
  EXPECT_EQ(pe.Strings().Count(), 0);
  EXPECT_EQ(pe.Metas().Count(), 0);
  EXPECT_EQ(pe.InitializationEntry, 0);
  EXPECT_EQ(pe.FinalizationEntry, 0);
}

TEST(QelImage, Refusals) {
  // Each refusal case builds on a longer valid prefix (header, then ops, then strings), so that it
  // fails in exactly one later section.
  const std::string header = Hex(kHeader);
  const std::string ops = Hex("02 0600 00000000");
  const std::string strings = Hex("01 00000000");
  struct Case {
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"ondr_pe\x01", "Unsupported data stream"},
      {"ONDR_P", "Unsupported data stream"},
      {"", "Unsupported data stream"},
      {Hex("4F4E44525F5045 02"), "Unsupported stream version"},
      {header + Hex("02 0500"), "Unsupported op-code-version. Please recompile the source"},
      {header + Hex("01 0600 00000000"), "Unsupported op-code-version. Please recompile the source"},
      {header + Hex("03 0600 00000000"), "Unsupported stream version"},
      {header + ops + Hex("03 00000000"), "Unsupported stream version"},
      {header + ops + strings + Hex("02 00000000"), "Unsupported stream version"},
      {header + ops + strings + Hex("01 01000000 07"), "Unsupported stream version"},
      {header + ops + strings + Hex("01 01000000 00"), "Unsupported stream version"},
      // Version 3 entry with encoding 2 before a non-empty name.
      {header + ops + strings + Hex("01 01000000 03 02 00 01000000 41"), "Unsupported encoding selected"},
      // Version 2 method whose type-list block has version 2.
      {header + ops + strings +
           Hex("01 01000000 02 00 00000000 00000000 00000000 00000000 00000000 00 FFFFFFFF 00 00000000 00 00"
               "00000000 02"),
       "Unsupported stream version"},
      // Version 1 class whose dynamic method block has version 0.
      {header + ops + strings +
           Hex("01 01000000 01 01 00000000 00000000 00000000 00000000 00000000 00 FFFFFFFF 00 00000000 00 00"
               "00000000 01 00000000 00"),
       "Unsupported stream version"},
  };
  // A fresh TQelPE per case keeps state from an earlier case out of the next one.
  for (const Case& c : cases) {
    TQelPE pe;
    EXPECT_EQ(Load(pe, c.bytes), c.message) << c.message;
  }
  // Encoding 2 before empty strings is no error.
  TQelPE pe;
  // The same encoding 2 that is refused before a non-empty name loads here, read back as a
  // variable with CodePos 7 and ResultType 6.
  EXPECT_EQ(Load(pe, header + ops + strings +
                         Hex("01 01000000 03 02 04 00000000 00000000 07000000 00000000 00000000 00 FFFFFFFF 00"
                             "00000000 06 00 00000000 01 00000000")),
            "");
  ASSERT_EQ(pe.Metas().Count(), 1);
  EXPECT_EQ(pe.Metas().GetItem(0)->Kind, mkVariable);
  EXPECT_EQ(pe.Metas().GetItem(0)->CodePos, 7);
  EXPECT_EQ(pe.Metas().GetItem(0)->ResultType, 6);
}

// Every kind and entry version; ansiOnly keeps texts inside the code page.
TQelImageBuilder SampleImage(bool ansiOnly = false) {
  TQelImageBuilder b;
  // The three entries read back as InitializationEntry 5, SecondEntry 9 and FinalizationEntry 12.
  b.SetEntries(5, 9, 12).SetStringBlock(2, 1);
  auto loop = b.NewLabel();
  auto done = b.NewLabel();
  // loop is bound at operation 0, and done is bound after three operations, at 3. So the jump
  // emitted next becomes operation 1 with Operand1 3 and Operand2 -1, and the jump back becomes
  // operation 2 with Operand1 0.
  b.Bind(loop);
  b.Emit(7, 1, 2);
  b.EmitJump(31, done, -1);
  b.EmitJump(30, loop);
  b.Bind(done);
  b.Emit(19, 0, 3);
  // The encoding-0 variant asks for ansiOnly, since only the accented text fits the single-byte
  // code page.
  b.AddString(ansiOnly ? u"Caf\u00E9" : u"Hello, \u4E16\u754C");
  b.AddString(u"");
  // The explicit length keeps the embedded zero, so a reader that stopped at the first zero would
  // fail the comparison.
  b.AddString(std::u16string(u"a\0b", 3));

  TQelEntrySpec cls;
  cls.Kind = mkClass;
  cls.Name = u"TStream";
  cls.UnitName = u"System.IO.Streams";
  cls.ParamCount = 24;
  cls.ParamTypes = "System.TObject";
  cls.TypeList = {{4, 2, 42}, {8, -1, 10}};
  cls.DynMethods = {3, -1, 17};
  cls.Description = u"A stream of bytes";
  b.AddMeta(cls);

  TQelEntrySpec ext;
  ext.Version = 4;
  ext.Encoding = 0;
  ext.Name = u"TStream.Read[0]";
  ext.UnitName = u"System.IO.Streams";
  ext.CodePos = 3;
  ext.HasSelf = true;
  ext.CallConv = 2;
  ext.IsExternal = true;
  ext.ParamTypes = std::string("\x0F\xAA\x2E", 3);  // object, record by reference, method pointer
  ext.ParamCount = 3;
  ext.ResultType = 6;
  ext.TypeList = {{1, 0, 42}};
  ext.LibraryName = u"kernel32.dll";
  ext.ExternalName = u"ReadFile";
  ext.ExternalIndex = -1;
  ext.Reserved1 = 11;
  ext.Reserved2 = -12;
  b.AddMeta(ext);

  TQelEntrySpec rec;
  rec.Version = 5;
  rec.Kind = mkRecord;
  rec.Name = u"TPoint";
  rec.UnitName = u"System.Types";
  rec.ParamCount = 8;
  rec.Description = u"\u00C9t\u00E9";
  b.AddMeta(rec);

  TQelEntrySpec arr;
  arr.Version = 3;
  arr.Kind = mkArray;
  arr.Name = u"TBytes";
  arr.UnitName = u"System";
  arr.ParamCount = -1;
  arr.DynIndex = 1;
  b.AddMeta(arr);

  TQelEntrySpec old;
  old.Version = 1;
  old.Kind = mkClass;
  old.Name = u"TOld";
  old.UnitName = u"Legacy";
  old.TypeList = {{0, 5, 43}};
  old.DynMethods = {1};
  b.AddMeta(old);

  b.AddVariable(u"Counter", u"Main", 2, 6);
  // The copy of the first class repeats its type list and dynamic methods, and adds the byte that
  // only the newest layout carries.
  TQelEntrySpec v6 = b.Metas()[0];
  v6.Name = u"TStream2";
  v6.Version6Byte = 0x5A;
  b.AddMeta(v6);
  return b;
}

// The spec's version decides what must read back. A type list appears for version 2 and later or
// for any class. Library and external names appear only for external methods of version 4 and
// later. A description appears from version 5, and Version6Byte from 6. Dynamic methods appear
// only for classes.
void ExpectEntry(const TQelMetaEntry& e, const TQelEntrySpec& s, std::int32_t index) {
  SCOPED_TRACE(std::string(s.Name.begin(), s.Name.end()));
  EXPECT_EQ(e.Index, index);
  EXPECT_EQ(e.Kind, s.Kind);
  EXPECT_EQ(e.Name(), s.Name);
  // A flag of true gives a case-folded hash, as the library name check below shows with upper-case
  // input.
  EXPECT_EQ(e.NameHash(), MakeNameHash(s.Name, true));
  EXPECT_EQ(e.UnitName(), s.UnitName);
  EXPECT_EQ(e.UnitNameHash(), MakeNameHash(s.UnitName, true));
  EXPECT_EQ(e.CodePos, s.CodePos);
  EXPECT_EQ(e.Reserved1, s.Reserved1);
  EXPECT_EQ(e.Reserved2, s.Reserved2);
  EXPECT_EQ(e.HasSelf, s.HasSelf);
  EXPECT_EQ(e.DynIndex, s.DynIndex);
  EXPECT_EQ(e.CallConv, s.CallConv);
  EXPECT_EQ(e.ParamCount, s.ParamCount);
  EXPECT_EQ(e.ResultType, s.ResultType);
  EXPECT_EQ(e.IsExternal, s.IsExternal);
  EXPECT_EQ(e.Version6Byte, s.Version >= 6 ? s.Version6Byte : 0);
  EXPECT_EQ(e.ParamTypes, s.ParamTypes);
  const bool hasTypeList = s.Version >= 2 || s.Kind == mkClass;
  ASSERT_EQ(e.TypeList->Count(), hasTypeList ? static_cast<std::int32_t>(s.TypeList.size()) : 0);
  for (std::int32_t i = 0; i < e.TypeList->Count(); ++i) {
    EXPECT_EQ(+e.TypeList->GetItem(i)->Key, +s.TypeList[static_cast<std::size_t>(i)].Key);
    EXPECT_EQ(+e.TypeList->GetItem(i)->Value, +s.TypeList[static_cast<std::size_t>(i)].Value);
    EXPECT_EQ(e.TypeList->GetItem(i)->TypeCode, s.TypeList[static_cast<std::size_t>(i)].TypeCode);
  }
  const bool hasExternal = s.Version >= 4 && s.IsExternal && s.Kind == mkMethod;
  EXPECT_EQ(e.LibraryName(), hasExternal ? s.LibraryName : u"");
  EXPECT_EQ(e.ExternalName(), hasExternal ? s.ExternalName : u"");
  EXPECT_EQ(e.ExternalIndex, hasExternal ? s.ExternalIndex : 0);
  ASSERT_EQ(e.DynMethods->Count(), s.Kind == mkClass ? static_cast<std::int32_t>(s.DynMethods.size()) : 0);
  for (std::int32_t i = 0; i < e.DynMethods->Count(); ++i)
    EXPECT_EQ(e.DynMethods->GetItem(i), s.DynMethods[static_cast<std::size_t>(i)]);
  EXPECT_EQ(e.Description, s.Version >= 5 ? s.Description : u"");
  // Loading alone links nothing, so both links stay null.
  EXPECT_EQ(e.StaticCall, nullptr);
  EXPECT_EQ(e.ParentClass, nullptr);
}

TEST(QelImage, BuilderImageLoadsBack) {
  // Encoding 0 takes the ANSI-only sample, because it cannot carry every text of the default one.
  const std::uint8_t variants[][2] = {{1, 1}, {2, 1}, {2, 0}};  // string block version, encoding
  for (const auto& v : variants) {
    TQelImageBuilder b = SampleImage(v[1] == 0);
    b.SetStringBlock(v[0], v[1]);
    auto pe = b.Load();
    EXPECT_EQ(pe->InitializationEntry, 5);
    ASSERT_EQ(pe->OpCodes().Count(), static_cast<std::int32_t>(b.Operations().size()));
    ASSERT_EQ(pe->Strings().Count(), static_cast<std::int32_t>(b.Strings().size()));
    for (std::int32_t i = 0; i < pe->Strings().Count(); ++i)
      EXPECT_EQ(pe->Strings().GetItem(i), b.Strings()[static_cast<std::size_t>(i)]);
    ASSERT_EQ(pe->Metas().Count(), static_cast<std::int32_t>(b.Metas().size()));
    for (std::int32_t i = 0; i < pe->Metas().Count(); ++i)
      ExpectEntry(*pe->Metas().GetItem(i), b.Metas()[static_cast<std::size_t>(i)], i);
  }
  auto pe = SampleImage().Load();
  EXPECT_EQ(pe->SecondEntry, 9);
  EXPECT_EQ(pe->FinalizationEntry, 12);
  // Labels resolved to code positions.
  EXPECT_EQ(pe->OpCodes().GetItem(1)->OpCode, 31);
  EXPECT_EQ(+pe->OpCodes().GetItem(1)->Operand1, 3);
  EXPECT_EQ(+pe->OpCodes().GetItem(1)->Operand2, -1);
  EXPECT_EQ(+pe->OpCodes().GetItem(2)->Operand1, 0);
  // Out-of-range indexes on either side give null for op codes and metas, and an empty string for
  // strings.
  EXPECT_EQ(pe->OpCodes().GetItem(4), nullptr);
  EXPECT_EQ(pe->OpCodes().GetItem(-1), nullptr);
  EXPECT_EQ(pe->Strings().GetItem(-1), u"");
  EXPECT_EQ(pe->Strings().GetItem(3), u"");
  EXPECT_EQ(pe->Metas().GetItem(pe->Metas().Count()), nullptr);
  const TQelMetaEntry* ext = pe->Metas().GetItem(1);
  EXPECT_EQ(pe->Metas().IndexOf(ext), 1);
  // The qualified name is the unit name, a dot, and then the entry name.
  EXPECT_EQ(ext->QualifiedName(), u"System.IO.Streams.TStream.Read[0]");
  EXPECT_TRUE(ext->HasResult());
  // The external name hash keeps case, while the library name hash folds it.
  EXPECT_EQ(ext->ExternalNameHash(), MakeNameHash(u"ReadFile", false));
  EXPECT_NE(ext->ExternalNameHash(), MakeNameHash(u"readfile", false));
  EXPECT_EQ(ext->LibraryNameHash(), MakeNameHash(u"KERNEL32.DLL", true));
}

TEST(QelImage, TypeListAndExternalLayoutsByVersion) {
  // Each entry is followed by a variable whose fields land right only when the
  // entry before it was read with its version's layout.
  struct Case {
    std::uint8_t version, kind;
    bool external;
  };
  const Case cases[] = {{1, mkMethod, false}, {1, mkClass, false}, {2, mkMethod, false}, {2, mkClass, false},
                        {3, mkMethod, true},  {4, mkMethod, true}, {4, mkClass, true},   {6, mkMethod, true}};
  for (const Case& c : cases) {
    TQelImageBuilder b;
    TQelEntrySpec e;
    e.Version = c.version;
    e.Kind = c.kind;
    e.Name = u"E";
    e.IsExternal = c.external;
    e.TypeList = {{-1, 3, 42}};
    e.DynMethods = {8};
    e.LibraryName = u"lib.so";
    e.ExternalName = u"Fn";
    e.ExternalIndex = 4;
    b.AddMeta(e);
    b.AddVariable(u"After", u"U", 99, 9);
    auto pe = b.Load();
    ASSERT_EQ(pe->Metas().Count(), 2) << int(c.version);
    ExpectEntry(*pe->Metas().GetItem(0), e, 0);
    EXPECT_EQ(pe->Metas().GetItem(1)->Name(), u"After");
    EXPECT_EQ(pe->Metas().GetItem(1)->CodePos, 99);
  }
  // A version-1 method carries no type list at all: an entry that followed
  // the later layout would be misread.
  TQelByteWriter w;
  // The op-code, string and meta-count sections here take 17 bytes in all, which the size check
  // below relies on.
  w.Raw(Hex(kHeader)).Raw(Hex("02 0600 00000000 01 00000000 01 01000000"));
  TQelEntrySpec m;
  m.Version = 1;
  m.Name = u"M";
  m.TypeList = {{0, 1, 42}};  // not written for a version-1 method
  test::WriteMetaEntry(w, m);
  TQelPE pe;
  EXPECT_EQ(Load(pe, w.Data()), "");
  ASSERT_EQ(pe.Metas().Count(), 1);
  EXPECT_EQ(pe.Metas().GetItem(0)->TypeList->Count(), 0);
  // The version-1 method entry takes 40 bytes, with no type list written.
  EXPECT_EQ(w.Data().size(), Hex(kHeader).size() + 17 + 40);
}

TEST(QelImage, TruncationKeepsWhatWasRead) {
  const TQelImageBuilder b = SampleImage();
  const std::string full = b.Build();
  auto whole = b.Load();
  std::int32_t lastOps = 0, lastMetas = 0;
  // Every prefix from the bare magic up to the full image must load without error.
  for (std::size_t n = 7; n <= full.size(); ++n) {
    TQelPE pe;
    ASSERT_EQ(Load(pe, full.substr(0, n)), "") << n;
    // Lists only grow with the prefix, and whole items equal the full image's.
    ASSERT_GE(pe.OpCodes().Count(), lastOps);
    lastOps = pe.OpCodes().Count();
    // The last operation and the last meta of a prefix may be only partly read, so only the items
    // before them are compared with the full image.
    for (std::int32_t i = 0; i + 1 < pe.OpCodes().Count(); ++i)
      EXPECT_EQ(std::memcmp(pe.OpCodes().GetItem(i), whole->OpCodes().GetItem(i), 9), 0);
    for (std::int32_t i = 0; i + 1 < pe.Metas().Count(); ++i)
      EXPECT_EQ(pe.Metas().GetItem(i)->Name(), whole->Metas().GetItem(i)->Name());
    ASSERT_GE(pe.Metas().Count(), lastMetas);
    lastMetas = pe.Metas().Count();
  }
  EXPECT_EQ(lastMetas, whole->Metas().Count());
  // A partly delivered operation keeps the bytes that came, the rest zero.
  TQelPE pe;
  // The second operation brings its op code and two bytes of Operand1, with Operand2 missing
  // entirely.
  EXPECT_EQ(Load(pe, Hex(kHeader) + Hex("02 0600 05000000 07 01000000 02000000 1F 0300")), "");
  ASSERT_EQ(pe.OpCodes().Count(), 2);
  EXPECT_EQ(pe.OpCodes().GetItem(1)->OpCode, 31);
  EXPECT_EQ(+pe.OpCodes().GetItem(1)->Operand1, 3);
  EXPECT_EQ(+pe.OpCodes().GetItem(1)->Operand2, 0);
  EXPECT_EQ(pe.Strings().Count(), 0);
  // InitializationEntry comes from the header, which arrived whole.
  EXPECT_EQ(pe.InitializationEntry, 1);
}

// Counts near 2^31 - 1 must not size anything in advance; each list ends up holding only the items
// the bytes actually contain.
TEST(QelImage, HugeCountsSizeNothing) {
  const std::string header = Hex(kHeader);
  struct Case {
    std::string bytes;
    std::int32_t ops, strings, metas;
  };
  const Case cases[] = {
      {header + Hex("02 0600 FFFFFF7F 07 01000000 02000000"), 1, 0, 0},
      {header + Hex("02 0600 00000000 02 01 FFFFFF7F FFFFFF7F 4100"), 0, 1, 0},
      {header + Hex("02 0600 00000000 01 FFFFFF7F 03000000 410042004300"), 0, 1, 0},
      {header + Hex("02 0600 00000000 01 00000000 01 FFFFFF7F 01 00 FFFFFF7F 4100"), 0, 0, 1},
      // A class whose type list and dynamic methods claim 2^31 - 1 items.
      {header + Hex("02 0600 00000000 01 00000000 01 01000000 02 01 00000000 00000000 00000000 00000000"
                    "00000000 00 00000000 00 00000000 00 00 00000000 01 FFFFFF7F 01000000 02000000 03"),
       0, 0, 1},
  };
  for (const Case& c : cases) {
    TQelPE pe;
    ASSERT_EQ(Load(pe, c.bytes), "");
    EXPECT_EQ(pe.OpCodes().Count(), c.ops);
    EXPECT_EQ(pe.Strings().Count(), c.strings);
    EXPECT_EQ(pe.Metas().Count(), c.metas);
  }
  TQelPE pe;
  // The same pe is reused, so the second load has to replace what the first one left.
  Load(pe, cases[1].bytes);
  EXPECT_EQ(pe.Strings().GetItem(0), u"A");
  Load(pe, cases[4].bytes);
  EXPECT_EQ(pe.Metas().GetItem(0)->TypeList->Count(), 1);
  EXPECT_EQ(pe.Metas().GetItem(0)->TypeList->GetItem(0)->TypeCode, 3);
}

TEST(QelImage, Lists) {
  TQelDynMethodList dyn;
  // Setting past the end grows the list and fills the gap with zeros. Reading past the end gives
  // -1.
  dyn.SetItem(5, 42);
  ASSERT_EQ(dyn.Count(), 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(dyn.GetItem(i), 0);
  EXPECT_EQ(dyn.GetItem(5), 42);
  EXPECT_EQ(dyn.GetItem(6), -1);
  dyn.SetItem(2, 7);
  EXPECT_EQ(dyn.Count(), 6);
  TQelDynMethodList copy;
  copy.Assign(dyn);
  EXPECT_EQ(copy.GetItem(2), 7);

  TQelRTTIList rtti;
  // Items are key, value and type code. With two matches, FindValue returns the later one's value
  // here; with no match, it returns -1.
  rtti.Add({8, 1, 42});
  rtti.Add({8, 2, 43});
  rtti.Add({8, 3, 42});
  EXPECT_EQ(rtti.FindValue(42, 8), 3);
  EXPECT_EQ(rtti.FindValue(43, 8), 2);
  EXPECT_EQ(rtti.FindValue(42, 4), -1);
  EXPECT_EQ(rtti.GetItem(3), nullptr);
}

TEST(QelImage, PrepareMarksExternalMethods) {
  auto pe = SampleImage().Load();
  TQelMetaEntry* ext = pe->Metas().GetItem(1);
  // The parameter descriptors of the external entry set both flags: a record by reference and a
  // method pointer.
  pe->Metas().Prepare();
  EXPECT_TRUE(ext->HasVarRecordParam);
  EXPECT_TRUE(ext->HasMethodPtrParam);
  // With ParamCount at 2, the third descriptor, the method pointer, no longer counts.
  ext->ParamCount = 2;  // only the first ParamCount descriptors count
  pe->Metas().Prepare();
  EXPECT_TRUE(ext->HasVarRecordParam);
  EXPECT_FALSE(ext->HasMethodPtrParam);
  // A record by value and a method pointer by reference set neither flag.
  ext->ParamTypes = std::string("\x2A\xAE", 2);  // record by value, method pointer by reference
  pe->Metas().Prepare();
  EXPECT_FALSE(ext->HasVarRecordParam);
  EXPECT_FALSE(ext->HasMethodPtrParam);
  ext->ParamCount = 50;  // more than the descriptors: no read past them
  pe->Metas().Prepare();
  // The class entry at index 0 never gets the flag.
  EXPECT_FALSE(pe->Metas().GetItem(0)->HasVarRecordParam);
}

TEST(QelDebugInfo, FindEntry) {
  TQelDebugInfo info;
  EXPECT_EQ(info.FindEntry(0, false), nullptr);
  // The last argument is the code position that FindEntry matches against.
  auto* a = info.AddLine(nullptr, nullptr, 10, 4);
  auto* b = info.AddLine(nullptr, nullptr, 11, 9);
  EXPECT_EQ(info.FindEntry(4, true), a);
  EXPECT_EQ(info.FindEntry(9, false), b);
  EXPECT_EQ(info.FindEntry(6, true), nullptr);
  // An inexact search returns the nearest entry below the position, but only when some entry lies
  // above it. So 6 finds the entry at 4, while 12 and 2 find nothing.
  EXPECT_EQ(info.FindEntry(6, false), a);   // below 6, with an entry above it
  EXPECT_EQ(info.FindEntry(12, false), nullptr);  // nothing above
  EXPECT_EQ(info.FindEntry(2, false), nullptr);
}

}  // namespace
