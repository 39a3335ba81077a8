/*
 * Checks the symbol model: units and their declaration lists, writing and reading them with
 * WriteSymbol and ReadSymbol, unique names and descriptions, the name buckets of TQelBaseTypeList,
 * and the registry of symbol classes. Make builds a symbol, links its parent and adds it to a
 * list; RoundTrip writes a symbol, reads it back and requires that the read consume the whole
 * stream. References read from a stream stay names and are recorded in a TQelNameWeaver when one
 * is given, so writing the read symbol again reproduces the bytes. Byte streams written by hand
 * check the version checks, the refusal of unknown classes and deep nesting, and early stream
 * ends.
 */
#include <gtest/gtest.h>

#include "Engine/qel/QelSymbols.h"
#include "QelImageBuilder.h"

using namespace vesk;

namespace {

template <class T>
T* Make(TQelBaseTypeList& list, std::u16string name, std::u16string unit, TQelBaseType* parent = nullptr) {
  // The list takes ownership when it owns its items; BucketsAndOwnership shows an owning list
  // freeing a replaced item.
  auto* s = new T;
  s->UnitName = std::move(unit);
  s->ParentRef.Target = parent;
  s->SetName(std::move(name));
  list.Add(s);
  return s;
}

// weaver may be null, in which case references are read but not recorded; bytes, when given,
// receives the written form for later comparison.
std::unique_ptr<TQelBaseType> RoundTrip(const TQelBaseType* symbol, TQelNameWeaver* weaver, std::string* bytes) {
  TMemoryStream out;
  WriteSymbol(out, symbol);
  if (bytes) *bytes = out.Bytes();
  TMemoryStream in(out.Bytes());
  auto read = ReadSymbol(in, weaver);
  // Catches a reader that stops before the end of what the writer produced.
  EXPECT_EQ(in.GetPosition(), in.GetSize());
  return read;
}

TEST(Symbols, UnitRoundTripKeepsClassesMethodsAndReferences) {
  TQelUnit unit;
  unit.SetName(u"Game.Units");
  // AddName keeps names sorted without regard to case and drops case-insensitive duplicates, so
  // "SYSTEM" is lost to the earlier "System", giving alpha, Beta, System.
  for (auto n : {u"System", u"alpha", u"SYSTEM", u"Beta"}) unit.AddName(n);
  EXPECT_EQ(unit.Names(), (std::vector<std::u16string>{u"alpha", u"Beta", u"System"}));

  auto* player = Make<TQelClass>(unit.TypeDeclarations, u"TPlayer", u"Game.Units");
  // This flag is what puts TPlayer, and not THelper, into FlaggedClasses after reading.
  player->ClassBytes[1] = 1;
  Make<TQelClass>(unit.TypeDeclarations, u"THelper", u"Game.Units");
  auto* point = Make<TQelRecord>(unit.TypeDeclarations, u"TPoint", u"Game.Units");
  point->ManagedFields.Fields.push_back({0, 4, 42, {}});  // record type unknown
  point->ManagedFields.Fields.push_back({4, 8, 10, {}});
  // Carries a record type, which is written by name and read back as "[TPoint][Game.Units]".
  point->ManagedFields.Fields.push_back({12, 0, 42, {point, {}}});
  Make<TQelEnum>(unit.TypeDeclarations, u"TKind", u"Game.Units");

  auto* move = Make<TQelMethod>(unit.CodeDeclarations, u"Move", u"Game.Units", player);
  Make<TQelParameter>(move->Declarations1, u"Where", u"Game.Units", move)->TypeRef.Target = point;
  Make<TQelVariable>(move->Declarations1, u"Local", u"Game.Units", move)->TypeRef.Target = player;
  auto result = std::make_unique<TQelVariable>();
  result->SetName(u"Result");
  result->TypeRef.Target = player;
  // The result variable is held apart from Declarations1, so that list still counts two after
  // reading.
  move->ResultVariable = std::move(result);
  auto* tick = Make<TQelMethod>(unit.CodeDeclarations, u"Tick", u"Game.Units");
  tick->Head[2] = 1;
  tick->LibraryName = u"game.dll";
  tick->ExternalName = u"Tick";
  tick->ExternalIndex = 3;
  tick->Code.Items.push_back({{19, 7, 8}, u"call", 5, 1});
  // Reading back returns 42 at index 0 and 0 for the unfilled index 1.
  tick->MethodLists.Lists[2].Add(42);
  tick->UsedBy.Items.push_back({move, {}});
  Make<TQelVariable>(unit.CodeDeclarations, u"Score", u"Game.Units");
  auto str = std::make_unique<TQelLinkString>();
  str->Text = u"hello";
  str->Number = 5;
  str->Owner.Target = &unit;
  // Needs Number and Owner set first, since both appear in the name "[string][Game.Units][5]".
  str->UpdateUniqueName();
  EXPECT_EQ(str->UniqueName(), u"[string][Game.Units][5]");
  unit.Strings.Items.push_back(std::move(str));
  // The counter is stored on its own and read back as 6, not derived from the single item.
  unit.Strings.Counter = 6;
  // Fills Classes, FlaggedClasses and Methods from the declarations before the unit is written.
  unit.RebuildDerivedLists();

  TQelNameWeaver weaver;
  std::string bytes;
  const std::int32_t liveBefore = TQelUnit::LiveUnitCount();
  auto read = RoundTrip(&unit, &weaver, &bytes);
  // Reading creates a new unit, which the live count records until read is destroyed.
  EXPECT_EQ(TQelUnit::LiveUnitCount(), liveBefore + 1);
  auto* u = dynamic_cast<TQelUnit*>(read.get());
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->Name(), u"Game.Units");
  EXPECT_EQ(u->Names(), unit.Names());
  auto names = [](const auto& list) {
    std::vector<std::u16string> out;
    for (auto* s : list) out.push_back(s->Name());
    return out;
  };
  // Only class declarations appear in Classes (not the record or the enum), and Methods skips the
  // Score variable.
  EXPECT_EQ(names(u->Classes), (std::vector<std::u16string>{u"TPlayer", u"THelper"}));
  EXPECT_EQ(names(u->FlaggedClasses), std::vector<std::u16string>{u"TPlayer"});
  EXPECT_EQ(names(u->Methods), (std::vector<std::u16string>{u"Move", u"Tick"}));
  ASSERT_EQ(u->Methods.size(), 2u);
  EXPECT_NE(u->Methods[0]->ResultVariable, nullptr);
  EXPECT_EQ(u->Methods[0]->Declarations1.Count(), 2);
  const TQelMethod* t = u->Methods[1];
  EXPECT_EQ(t->ResultVariable, nullptr);
  EXPECT_EQ(t->LibraryName, u"game.dll");
  EXPECT_EQ(t->ExternalIndex, 3);
  ASSERT_EQ(t->Code.Items.size(), 1u);
  EXPECT_EQ(t->Code.Items[0].Op.OpCode, 19);
  EXPECT_EQ(t->MethodLists.Lists[2].GetItem(0), 42);
  EXPECT_EQ(t->MethodLists.Lists[2].GetItem(1), 0);
  ASSERT_EQ(u->Strings.Items.size(), 1u);
  EXPECT_EQ(u->Strings.Items[0]->Text, u"hello");
  EXPECT_EQ(u->Strings.Counter, 6);

  // The record's managed fields: the entry without record type keeps the ones after it.
  auto* rec = dynamic_cast<TQelRecord*>(u->TypeDeclarations.GetItem(2));
  ASSERT_NE(rec, nullptr);
  ASSERT_EQ(rec->ManagedFields.Fields.size(), 3u);
  // The field without a record type reads back with an empty name, and the two entries after it
  // are still read.
  EXPECT_EQ(rec->ManagedFields.Fields[0].RecordType.Name, u"");
  EXPECT_EQ(rec->ManagedFields.Fields[1].SizeOrRef, 8);
  EXPECT_EQ(rec->ManagedFields.Fields[2].RecordType.Name, u"[TPoint][Game.Units]");

  // References stay names until linked, are recorded in the weaver and are
  // written again unchanged.
  const auto* param = dynamic_cast<const TQelVariable*>(u->Methods[0]->Declarations1.GetItem(0));
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->TypeRef.Name, u"[TPoint][Game.Units]");
  EXPECT_EQ(param->ParentRef.Name, u"[TQelMethod][Game.Units].[TPlayer.Move].[0]");
  std::uint8_t sum = 0;
  // The weaver files entities by the sum in a bucket and then matches the hash, so the search
  // below finds the one entry for TPoint's name.
  const std::uint32_t hash = MakeNameHashAndSum(u"[TPoint][Game.Units]", sum);
  std::size_t recorded = 0;
  for (const auto& entity : weaver.Buckets[sum])
    if (entity->Hash == hash)
      for (const auto& ref : entity->References) recorded += ref.Address == &param->TypeRef;
  EXPECT_EQ(recorded, 1u);
  std::string again;
  // No weaver this time; unlinked references are written back as the same names, so the bytes
  // match.
  RoundTrip(u, nullptr, &again);
  EXPECT_EQ(again, bytes);
}

TEST(Symbols, NamesAndDescriptions) {
  TQelBaseTypeList list;
  auto* stream = Make<TQelClass>(list, u"TStream", u"System.IO.Streams");
  auto* read = Make<TQelMethod>(list, u"Read", u"System.IO.Streams", stream);
  // The pattern is [kind][unit].[parent.name].[index]; GetUniqueName(4) only changes the trailing
  // index.
  EXPECT_EQ(read->UniqueName(), u"[TQelMethod][System.IO.Streams].[TStream.Read].[0]");
  EXPECT_EQ(read->GetUniqueName(4), u"[TQelMethod][System.IO.Streams].[TStream.Read].[4]");
  EXPECT_EQ(read->UniqueNameHash(), MakeNameHash(read->UniqueName()));
  EXPECT_EQ(stream->UniqueName(), u"[TStream][System.IO.Streams]");
  EXPECT_EQ(TQelBaseType::GetFullName(read), u"System.IO.Streams.TStream.Read");
  EXPECT_EQ(TQelBaseType::GetFullName(nullptr), u"(nil)");
  TQelMethod fresh;
  EXPECT_EQ(fresh.UniqueName(), u"[TQelMethod][].[].[0]");
  fresh.ParentRef.Target = stream;
  fresh.UpdateUniqueName();
  // The parent is applied only on UpdateUniqueName, and the method's empty name leaves "TStream."
  // with nothing after the dot.
  EXPECT_EQ(fresh.UniqueName(), u"[TQelMethod][].[TStream.].[0]");
  auto* integer = Make<TQelType>(list, u"Integer", u"");
  Make<TQelParameter>(read->Declarations1, u"Count", u"", read)->TypeRef.Target = integer;
  // A parameter without a type shows as (nil) in the description.
  Make<TQelParameter>(read->Declarations1, u"Buffer", u"", read);
  // A variable, not a parameter, so it is left out of the parameter list in the description.
  Make<TQelVariable>(read->Declarations1, u"Local", u"", read)->TypeRef.Target = stream;
  EXPECT_EQ(read->GetDescription(), u"System.IO.Streams.TStream.Read(Integer, (nil))");
  read->ResultVariable = std::make_unique<TQelVariable>();
  static_cast<TQelVariable*>(read->ResultVariable.get())->TypeRef.Target = integer;
  // The result type follows the parameter list after a colon.
  EXPECT_EQ(read->GetDescription(), u"System.IO.Streams.TStream.Read(Integer, (nil)):Integer");
  EXPECT_EQ(stream->GetDescription(), u"System.IO.Streams.TStream");

  std::vector<std::u16string> changes;
  TQelVariable v;
  v.SetName(u"A");
  v.OnNameChange = [&](TQelBaseType&, const std::u16string& o, const std::u16string& n) {
    changes.push_back(o + u">" + n);
  };
  // Setting the current name fires nothing; only the real change reports old>new.
  v.SetName(u"A");
  v.SetName(u"B");
  EXPECT_EQ(changes, std::vector<std::u16string>{u"A>B"});
}

TEST(Symbols, BucketsAndOwnership) {
  // "a" (97) and "7" (55) fall into bucket 13; "A" lower-cases to "a".
  TQelBaseTypeList list;
  // A bucket exists only once an item falls into it.
  EXPECT_EQ(list.Bucket(13), nullptr);
  auto* a = Make<TQelVariable>(list, u"a", u"");
  auto* seven = Make<TQelVariable>(list, u"7", u"");
  auto* upper = Make<TQelVariable>(list, u"A", u"");
  EXPECT_EQ(TQelBaseTypeList::BucketIndex(u"7"), 13);
  ASSERT_NE(list.Bucket(13), nullptr);
  EXPECT_EQ(*list.Bucket(13), (std::vector<TQelBaseType*>{a, seven, upper}));
  // Renaming moves the item from bucket 13 to bucket 14.
  seven->SetName(u"b");
  EXPECT_EQ(*list.Bucket(13), (std::vector<TQelBaseType*>{a, upper}));
  EXPECT_EQ(*list.Bucket(14), std::vector<TQelBaseType*>{seven});
  // An index past the end gives nullptr.
  EXPECT_EQ(list.GetItem(3), nullptr);
  auto* replacement = new TQelVariable;
  replacement->SetName(u"c");
  list.SetItem(1, replacement);  // the owning list frees the old item
  list.SetItem(7, replacement);
  EXPECT_EQ(list.GetItem(1), replacement);
  // The replaced item left bucket 14, which stays behind as an empty vector rather than nullptr.
  EXPECT_TRUE(list.Bucket(14)->empty());

  auto kept = std::make_unique<TQelVariable>();
  {
    TQelBaseTypeList borrowed;
    borrowed.OwnsItems = false;
    borrowed.Add(kept.get());
    // Clearing a non-owning list only forgets its items, and it must also unhook them, because
    // kept is renamed after the list is gone.
    borrowed.Clear();
    EXPECT_EQ(borrowed.Count(), 0);
    borrowed.Add(kept.get());
  }
  kept->SetName(u"still alive");  // no handler of a gone list fires
  EXPECT_EQ(kept->Name(), u"still alive");

  // A non-owning list read from a stream still frees what it read.
  TQelUnit unit;
  unit.TypeDeclarations.OwnsItems = false;
  auto owned = std::make_unique<TQelType>();
  owned->SetName(u"T");
  unit.TypeDeclarations.Add(owned.get());
  auto read = RoundTrip(&unit, nullptr, nullptr);
  EXPECT_EQ(static_cast<TQelUnit*>(read.get())->TypeDeclarations.Count(), 1);
  EXPECT_FALSE(static_cast<TQelUnit*>(read.get())->TypeDeclarations.OwnsItems);
  // owned is destroyed before unit, so the source list is emptied first rather than left holding
  // its pointer.
  unit.TypeDeclarations.Clear();
}

TEST(Symbols, Registry) {
  // Lookup ignores case, and GetSymbolClassName gives back the registered spelling.
  EXPECT_EQ(SymbolClassCount(), 19);
  const TQelSymbolClass* m = FindSymbolClass(u"tqelmethod");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetSymbolClassName(m), u"TQelMethod");
  EXPECT_NE(dynamic_cast<TQelMethod*>(m->Create().get()), nullptr);
  // Registering a class a second time does not add it.
  RegisterSymbolClass(m);
  EXPECT_EQ(SymbolClassCount(), 19);
  EXPECT_EQ(FindSymbolClass(u"TQelNothing"), nullptr);
  static const TQelSymbolClass kOther{u"TQelOther", [] { return std::make_unique<TQelBaseType>(); }};
  // A class that was never registered has no name.
  EXPECT_EQ(GetSymbolClassName(&kOther), u"");
}

// Streams written by hand from the format.
void BaseBlock(test::TQelByteWriter& w, std::u16string_view name) {
  // Only the name varies, so each hand-made symbol below differs only in the blocks that follow
  // this one.
  w.U8(1).Utf16(name).I32(0).Utf16(u"U").I32(0).U8(2).I32(0).U8(0).Utf16(u"").Utf16(u"").Utf16(u"").Utf16(u"");
  w.I32(0).I32(0).Raw(std::string(14, '\0'));
}
// Used twice in Method for the lists that come before the code list.
void EmptyList(test::TQelByteWriter& w) { w.U8(1).U8(1).U8(1).I32(0); }
// A method of block version 1 (no version-4 fields), code list of the given version.
std::string Method(std::uint8_t codeVersion) {
  test::TQelByteWriter w;
  w.Utf16(u"TQelMethod");
  BaseBlock(w, u"M");
  w.U8(1).I32(0).I32(0).U8(0);                  // code element
  w.U8(1).U8(0).U8(0).U8(1);                    // external flag set, but version 1 carries no names
  w.Raw(std::string(6, '\0')).U8(0).U8(0).I32(0);
  w.Utf16(u"").I32(0).U8(0);                    // no result variable
  w.U8(1);
  for (int i = 0; i < 4; ++i) w.U8(1).I32(0);   // method lists
  EmptyList(w);
  EmptyList(w);
  // The code list's version byte: 1 is read, and 2 is refused with "Invalid Stream Version".
  w.U8(codeVersion).I32(0);
  w.U8(1).I32(0);                               // used-by list
  return w.Data();
}

TEST(Symbols, HandWrittenStreamsAndRefusals) {
  {
    TMemoryStream s(Method(1));
    auto m = ReadSymbol(s, nullptr);
    auto* method = dynamic_cast<TQelMethod*>(m.get());
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->Name(), u"M");
    EXPECT_TRUE(method->IsExternal());
    EXPECT_EQ(method->LibraryName, u"");
    // Every byte of the version-1 method was read, with nothing left over.
    EXPECT_EQ(s.GetPosition(), s.GetSize());
  }
  struct Case {
    std::string Bytes;
    const char* Message;
  };
  test::TQelByteWriter badEnum, badClass, unknown;
  // An enum with version byte 2 is refused.
  badEnum.Utf16(u"TQelEnum").U8(2);
  badClass.Utf16(u"TQelClass");
  BaseBlock(badClass, u"C");
  badClass.U8(1).U8(0).I32(0).U8(0).U8(4);  // type block, then class block version 4
  unknown.Utf16(u"TQelNothing");
  // The readers word their version errors differently, and each exact text is checked.
  const Case cases[] = {
      {badEnum.Data(), "Incompatible stream version"},
      {badClass.Data(), "Incompatible stream version"},
      {Method(2), "Invalid Stream Version"},
      {unknown.Data(), "Unknown symbol class TQelNothing"},
  };
  for (const Case& c : cases) {
    TMemoryStream s(c.Bytes);
    try {
      ReadSymbol(s, nullptr);
      // Reaching this line means the reader accepted bytes it must refuse.
      ADD_FAILURE() << c.Message;
    } catch (const EQelInvalidDataStream& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
  // A stream that ends at a version byte ends the object without error.
  test::TQelByteWriter cut;
  cut.Utf16(u"TQelType");
  BaseBlock(cut, u"T");
  TMemoryStream s(cut.Data());
  // The stream ends right after the base block, where the next version byte would be, and the
  // symbol comes back with its name.
  auto t = ReadSymbol(s, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Name(), u"T");
  // Symbols nested without end are refused.
  std::string deep;
  // Each copy begins a symbol nested inside the one before it, so 300 copies are read as 300
  // levels; refusing them raises EQelInvalidDataStream instead of recursing on.
  for (int i = 0; i < 300; ++i) {
    test::TQelByteWriter w;
    w.Utf16(u"TQelMethodVariable");
    BaseBlock(w, u"V");
    w.U8(1).U8(46).I32(8).U8(0).U8(1);
    deep += w.Data();
  }
  TMemoryStream d(deep);
  EXPECT_THROW(ReadSymbol(d, nullptr), EQelInvalidDataStream);

  TQelUnitCacheMngr cache;
  const std::int32_t live = TQelUnit::LiveUnitCount();
  cache.Add(std::make_unique<TQelUnit>());
  EXPECT_EQ(TQelUnit::LiveUnitCount(), live + 1);
  // The cache owns its units, so Clear destroys them and the live count falls back.
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_EQ(TQelUnit::LiveUnitCount(), live);
}

}  // namespace
