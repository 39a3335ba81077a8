/*
 * Exercises TQelRunAccess over images built with TQelImageBuilder. It covers finding methods by
 * name, unit and signature, resolving class parents from qualified names, pairing host classes
 * with script classes, binding native code addresses by key, and typed access to script variables.
 * The fixture chains a script heap, memory manager, variable helper and stack, each built from the
 * one before, so the members must stay in this order. The Variables fixture pushes one value per
 * variable before building the access object, so each slot holds the kind its variable declares.
 */
#include <gtest/gtest.h>

#include "Engine/qel/QelRunAccess.h"
#include "QelImageBuilder.h"

using namespace vesk;

namespace {

using M = TQelParamMode;
// ORed into a parameter type byte to mark that parameter as passed by reference.
constexpr char kByRef = static_cast<char>(0x80);

const TQelNativeClass kHostBase{"TBase", nullptr};
// A host descendant of kHostBase, used to show that instance checks follow the host parent chain.
const TQelNativeClass kHostDerived{"TDerived", &kHostBase};
const TQelNativeClass kHostOther{"TOther", nullptr};

struct RunAccess : ::testing::Test {
  TQelScriptHeap heap;
  TQelMemoryManager mm{heap};
  TQelVarHelper helper{mm};
  TQelStack stack{helper};

  // One type byte per parameter, so the count is the string length; the tests use result type 0
  // for entries without a result.
  static test::TQelEntrySpec Method(std::u16string name, std::u16string unit, std::string params,
                                    std::uint8_t result, bool hasSelf = false) {
    test::TQelEntrySpec e;
    e.Name = std::move(name);
    e.UnitName = std::move(unit);
    e.ParamTypes = params;
    e.ParamCount = static_cast<std::int32_t>(params.size());
    e.ResultType = result;
    e.HasSelf = hasSelf;
    return e;
  }
  // An external entry has no parameters, and CodePos points at the instruction that SetMethod
  // patches.
  static test::TQelEntrySpec External(std::u16string key, std::u16string unit, std::int32_t codePos) {
    test::TQelEntrySpec e = Method(std::move(key), std::move(unit), "", 0);
    e.IsExternal = true;
    e.CodePos = codePos;
    return e;
  }
};

TEST_F(RunAccess, NilImageIsRefused) {
  try {
    // The constructor throws at once on a null image; FAIL is reached only if it does not.
    TQelRunAccess access(nullptr, stack);
    FAIL();
  } catch (const EQelNullReferenceError& e) {
    EXPECT_STREQ(e.what(), "PEData must not be nil");
  }
}

TEST_F(RunAccess, FindMethodBySignature) {
  test::TQelImageBuilder b;
  const int byValue = b.AddMeta(Method(u"Get[0]", u"Unit.A", std::string(1, 6), 10));
  b.AddMeta(Method(u"GetRef[0]", u"Unit.A", std::string(1, 6 | kByRef), 10));
  b.AddMeta(Method(u"Self[0]", u"Unit.A", "", 0, true));
  const int selfOne = b.AddMeta(Method(u"Self[1]", u"Unit.A", std::string(1, 15), 0, true));
  b.AddMeta(Method(u"Twice[0]", u"Unit.A", "", 0));
  const int twiceLater = b.AddMeta(Method(u"twice[1]", u"UNIT.a", "", 0));
  const int inOut = b.AddMeta(Method(u"Mixed[0]", u"Unit.B", std::string{9, static_cast<char>(10 | kByRef)}, 0));
  auto pe = b.Load();
  TQelRunAccess access(pe.get(), stack);
  auto meta = [&](int i) { return pe->Metas().GetItem(i); };

  const M inRes[] = {M::pmIn, M::pmResult};
  const std::uint8_t intStr[] = {6, 10};
  // Name and unit compare without case, and the overload suffix [0] is not part of the name; the
  // modes end with pmResult, whose type byte is checked against the result type.
  EXPECT_EQ(access.FindMethod(u"get", u"unit.a", inRes, intStr), meta(byValue));
  // The by-reference parameter does not match pmIn; with pmInOut it does.
  EXPECT_EQ(access.FindMethod(u"GetRef", u"Unit.A", inRes, intStr), nullptr);
  const M inOutRes[] = {M::pmInOut, M::pmResult};
  EXPECT_NE(access.FindMethod(u"GetRef", u"Unit.A", inOutRes, intStr), nullptr);
  EXPECT_EQ(access.FindMethod(u"Get", u"Unit.A", inOutRes, intStr), nullptr);
  // Result type, parameter count and missing result must all agree.
  const std::uint8_t intInt[] = {6, 6};
  EXPECT_EQ(access.FindMethod(u"Get", u"Unit.A", inRes, intInt), nullptr);
  const M in[] = {M::pmIn};
  // Dropping pmResult fails because Get does return a value.
  EXPECT_EQ(access.FindMethod(u"Get", u"Unit.A", in, std::span<const std::uint8_t>(intStr, 1)), nullptr);
  // Different lengths find nothing.
  EXPECT_EQ(access.FindMethod(u"Get", u"Unit.A", in, intStr), nullptr);
  // An instance method without parameters never matches.
  EXPECT_EQ(access.FindMethod(u"Self", u"Unit.A", {}, {}), nullptr);
  const std::uint8_t obj[] = {15};
  // Self[1] matches once the modes and types list its one parameter.
  EXPECT_EQ(access.FindMethod(u"Self", u"Unit.A", in, obj), meta(selfOne));
  // Same name and unit: the later entry; an empty unit matches every unit.
  EXPECT_EQ(access.FindMethod(u"Twice", u"Unit.A", {}, {}), meta(twiceLater));
  EXPECT_EQ(access.FindMethod(u"Twice", u"", {}, {}), meta(twiceLater));
  EXPECT_EQ(access.FindMethod(u"Twice", u"Unit.B", {}, {}), nullptr);
  const M inInOut[] = {M::pmIn, M::pmInOut};
  const std::uint8_t dblStr[] = {9, 10};
  // Each mode is checked against its own parameter: by-value 9 as pmIn and by-reference 10 as
  // pmInOut, with no result.
  EXPECT_EQ(access.FindMethod(u"Mixed", u"Unit.B", inInOut, dblStr), meta(inOut));
}

TEST_F(RunAccess, ClassesParentsAndInheritance) {
  test::TQelImageBuilder b;
  const int base = b.AddClass(u"TBase", u"Unit.A", 8);
  // A parent is given as unit-qualified name text; leaf's lower-case form still resolves, and a
  // name missing from the image leaves the parent null.
  const int mid = b.AddClass(u"TMid", u"Unit.A", 8, "Unit.A.TBase");
  const int leaf = b.AddClass(u"TLeaf", u"Unit.B", 8, "unit.a.tmid");
  const int lost = b.AddClass(u"TLost", u"Unit.B", 8, "Unit.X.TNone");
  const int baseB = b.AddClass(u"TBase", u"Unit.B", 8);
  auto pe = b.Load();
  TQelRunAccess access(pe.get(), stack);
  auto meta = [&](int i) { return pe->Metas().GetItem(i); };

  EXPECT_EQ(access.GetParentClass(meta(mid)), meta(base));
  EXPECT_EQ(access.GetParentClass(meta(leaf)), meta(mid));
  EXPECT_EQ(access.GetParentClass(meta(lost)), nullptr);
  EXPECT_EQ(access.GetParentClass(meta(base)), nullptr);
  // With an empty unit both TBase classes match, and the later one, in Unit.B, is returned.
  EXPECT_EQ(access.FindClass(u"tbase", u""), meta(baseB));
  EXPECT_EQ(access.FindClass(u"TBase", u"Unit.A"), meta(base));
  EXPECT_EQ(access.FindClass(u"TMid", u"Unit.B"), nullptr);

  // The arguments are ancestor, descendant and whether a class counts as inheriting from itself;
  // baseB shares only the name with leaf's real ancestor, so that check fails.
  EXPECT_TRUE(access.InheritsFrom(meta(base), meta(leaf), false));
  EXPECT_FALSE(access.InheritsFrom(meta(leaf), meta(base), true));
  EXPECT_TRUE(access.InheritsFrom(meta(mid), meta(mid), true));
  EXPECT_FALSE(access.InheritsFrom(meta(mid), meta(mid), false));
  EXPECT_FALSE(access.InheritsFrom(meta(baseB), meta(leaf), true));

  // Units compare without case, but only whole unit names count.
  EXPECT_TRUE(access.HasUnit(u"unit.b"));
  EXPECT_FALSE(access.HasUnit(u"Unit"));
  EXPECT_EQ(access.IndexOfMeta(meta(leaf)), leaf);
  // Names come back unit-qualified; an index past the image gives an empty string.
  EXPECT_EQ(access.GetMethodName(leaf), u"Unit.B.TLeaf");
  EXPECT_EQ(access.GetMethodName(99), u"");

  // Registering twice keeps the second host class; names the image lacks do nothing.
  access.RegisterClass(&kHostOther, u"TMid", u"Unit.A");
  access.RegisterClass(&kHostBase, u"TMid", u"Unit.A");
  access.RegisterClass(&kHostBase, u"TNone", u"Unit.A");
  // The second registration for TMid replaced the first and TNone is not in the image, so one
  // pairing remains.
  EXPECT_EQ(access.ClassLib().Count(), 1);
  // A host class counts as an instance when it is the registered class or descends from it.
  EXPECT_TRUE(access.IsNativeInstanceOf(&kHostDerived, meta(mid)));
  EXPECT_TRUE(access.IsNativeInstanceOf(&kHostBase, meta(mid)));
  EXPECT_FALSE(access.IsNativeInstanceOf(&kHostOther, meta(mid)));
  try {
    // TLeaf has no host class registered, so the check throws instead of answering false.
    access.IsNativeInstanceOf(&kHostBase, meta(leaf));
    FAIL();
  } catch (const EQelRunTimeCallError& e) {
    EXPECT_STREQ(e.what(), "The external class Unit.B.TLeaf is not registered");
  }
  access.RegisterException(&kHostOther, u"TLeaf", u"Unit.B");
  // An exception registration lands in both libraries.
  EXPECT_EQ(access.ExceptionClassLib().GetNativeClass(meta(leaf)), &kHostOther);
  EXPECT_EQ(access.ClassLib().GetNativeClass(meta(leaf)), &kHostOther);
}

TEST_F(RunAccess, ParentChainThatLoopsEnds) {
  test::TQelImageBuilder b;
  // TA and TB name each other as parent, so walking up from either one loops.
  const int a = b.AddClass(u"TA", u"U", 8, "U.TB");
  const int c = b.AddClass(u"TB", u"U", 8, "U.TA");
  const int other = b.AddClass(u"TC", u"U", 8);
  auto pe = b.Load();
  TQelRunAccess access(pe.get(), stack);
  EXPECT_TRUE(access.InheritsFrom(pe->Metas().GetItem(c), pe->Metas().GetItem(a), false));
  // The search from TA must stop on the loop and return false instead of walking forever.
  EXPECT_FALSE(access.InheritsFrom(pe->Metas().GetItem(other), pe->Metas().GetItem(a), false));
}

TEST_F(RunAccess, NativeBindingByKey) {
  test::TQelImageBuilder b;
  // Emit returns the code index; this instruction is the native-call opcode with second operand 3,
  // which binding must keep.
  const int call = b.Emit(TQelRunAccess::kNativeCallOpCode, 0, 3);
  const int other = b.Emit(1, 7, 0);
  b.AddMeta(External(u"TStream.Read[0]", u"System.IO.Streams", call));
  b.AddMeta(External(u"TStream.|GetSize[0]", u"System.IO.Streams", other));
  b.AddMeta(External(u"TStream.Far[0]", u"System.IO.Streams", 50));
  test::TQelEntrySpec notExternal = Method(u"TStream.Write[0]", u"System.IO.Streams", "", 0);
  notExternal.CodePos = call;
  b.AddMeta(notExternal);
  auto pe = b.Load();
  TQelRunAccess access(pe.get(), stack);

  // Key and unit compare without case; the address is written into the first operand of the
  // instruction at the entry's CodePos and read back by GetMethod.
  access.SetMethod(u"tstream.read[0]", u"SYSTEM.io.streams", 0x1234);
  EXPECT_EQ(access.GetMethod(u"TStream.Read[0]", u"System.IO.Streams"), 0x1234u);
  // Unary plus applies integral promotion, so the operand compares and prints as a number.
  EXPECT_EQ(+pe->OpCodes().GetItem(call)->Operand1, 0x1234);
  EXPECT_EQ(+pe->OpCodes().GetItem(call)->Operand2, 3);
  access.SetMethod(u"TStream.Read[0]", u"System.IO.Streams", 0x5678);  // the last binding wins
  EXPECT_EQ(access.GetMethod(u"TStream.Read[0]", u"System.IO.Streams"), 0x5678u);
  // The overload suffix belongs to the key; other operations, missing code,
  // methods that are not external and unknown keys change nothing.
  for (const char16_t* key : {u"TStream.Read[1]", u"TStream.Read", u"TStream.|GetSize[0]", u"TStream.Far[0]",
                              u"TStream.Write[0]", u"TNone.X[0]"})
    access.SetMethod(key, u"System.IO.Streams", 0x9999);
  // A unit that is only a prefix of System.IO.Streams matches nothing.
  access.SetMethod(u"TStream.Read[0]", u"System.IO", 0x9999);
  EXPECT_EQ(+pe->OpCodes().GetItem(call)->Operand1, 0x5678);
  EXPECT_EQ(+pe->OpCodes().GetItem(other)->Operand1, 7);
  // GetSize's code is not the native-call opcode, so it has no bound address and reads 0.
  EXPECT_EQ(access.GetMethod(u"TStream.|GetSize[0]", u"System.IO.Streams"), 0u);
  // Only a trailing bracketed overload number is removed.
  EXPECT_EQ(TQelRunAccess::ExtractMethodName(u"A.B[2]"), u"A.B");
  EXPECT_EQ(TQelRunAccess::ExtractMethodName(u"A.B"), u"A.B");
}

struct Variables : RunAccess {
  std::unique_ptr<TQelPE> pe;
  std::unique_ptr<TQelRunAccess> access;
  // One variable per kind at the stack index of its kind.
  void SetUp() override {
    test::TQelImageBuilder b;
    // Kind k becomes a variable named V followed by the letter k places after A (VB for kind 1),
    // at meta index k - 1 and stack slot k.
    for (std::uint8_t k = 1; k <= 20; ++k) b.AddVariable(u"V" + std::u16string(1, char16_t(u'A' + k)), u"G", k, k);
    // This method follows the twenty variables at meta index 20, where the refusal test uses it as
    // a non-variable.
    b.AddMethod(u"NotVar", u"G", 0);
    pe = b.Load();
    // The Integer pushed first fills slot 0, so the variable of kind k lands in slot k.
    stack.PushNew(qvInteger);
    for (std::uint8_t k = 1; k <= 20; ++k) stack.PushNew(k);
    access = std::make_unique<TQelRunAccess>(pe.get(), stack);
  }
  const TQelMetaEntry* Var(std::uint8_t kind) { return pe->Metas().GetItem(kind - 1); }
  TQelVariableAccess& V() { return access->Variables(); }
  template <class T>
  T Raw(std::uint8_t kind) {
    // Reads the stack slot directly, past the variable access checks, to see the stored bits.
    return helper.Value<T>(stack.GetItem(kind));
  }
};

TEST_F(Variables, IntegerWidthsAndSigns) {
  V().SetAsS32(Var(qvInt64), -1);
  // Signed setters sign-extend, so -1 fills all 64 bits; unsigned ones zero-extend, as the next
  // pair shows.
  EXPECT_EQ(Raw<std::uint64_t>(qvInt64), ~0ull);
  V().SetAsU32(Var(qvInt64), 0xFFFFFFFFu);
  EXPECT_EQ(Raw<std::int64_t>(qvInt64), 4294967295ll);
  V().SetAsS64(Var(qvShortInt), -2);
  // The ShortInt keeps -2 in one byte, and each getter extends it by sign to the requested width:
  // 0xFFFE in 16 bits, all ones but the lowest bit in 64.
  EXPECT_EQ(V().GetAsS16(Var(qvShortInt)), -2);
  EXPECT_EQ(V().GetAsU16(Var(qvShortInt)), 0xFFFE);
  EXPECT_EQ(V().GetAsU64(Var(qvShortInt)), 0xFFFFFFFFFFFFFFFEull);
  V().SetAsS8(Var(qvByte), -1);
  // Byte is unsigned, so the stored 0xFF widens to 255, while GetAsS8 reads the same byte as -1.
  EXPECT_EQ(V().GetAsS64(Var(qvByte)), 255);
  EXPECT_EQ(V().GetAsS8(Var(qvByte)), -1);
  V().SetAsU64(Var(qvSmallInt), 0x12348765);
  // SmallInt keeps the low 16 bits 0x8765, which are negative, so the 32-bit unsigned read
  // sign-extends them to 0xFFFF8765.
  EXPECT_EQ(V().GetAsS32(Var(qvSmallInt)), static_cast<std::int16_t>(0x8765));
  EXPECT_EQ(V().GetAsU32(Var(qvSmallInt)), 0xFFFF8765u);
  V().SetAsS16(Var(qvCardinal), -1);
  // Cardinal keeps 0xFFFFFFFF and is unsigned, so it widens to 4294967295.
  EXPECT_EQ(V().GetAsS64(Var(qvCardinal)), 0xFFFFFFFFll);
  V().SetAsU64(Var(qvUInt64), ~0ull);
  EXPECT_EQ(V().GetAsDouble(Var(qvUInt64)), 18446744073709551615.0);
  // Integer setters convert into floating kinds and Currency.
  V().SetAsS32(Var(qvDouble), -3);
  EXPECT_EQ(Raw<double>(qvDouble), -3.0);
  V().SetAsU64(Var(qvSingle), ~0ull);
  EXPECT_EQ(Raw<float>(qvSingle), 18446744073709551615.0f);
  V().SetAsS8(Var(qvCurrency), -7);
  // Currency holds the value times 10000, so -7 is stored as -70000.
  EXPECT_EQ(Raw<std::int64_t>(qvCurrency), -70000);
}

TEST_F(Variables, FloatingAndCurrency) {
  V().SetAsDouble(Var(qvCurrency), 1.23456);
  // 1.23456 times 10000 is 12345.6, which is stored rounded as 12346 and reads back as 1.2346.
  EXPECT_EQ(Raw<std::int64_t>(qvCurrency), 12346);
  EXPECT_DOUBLE_EQ(V().GetAsDouble(Var(qvCurrency)), 1.2346);
  V().SetAsSingle(Var(qvDouble), 0.5f);
  EXPECT_EQ(V().GetAsSingle(Var(qvDouble)), 0.5f);
  V().SetAsS32(Var(qvInteger), -5);
  EXPECT_EQ(V().GetAsDouble(Var(qvInteger)), -5.0);
  V().SetAsS32(Var(qvCardinal), -5);
  // -5 stored as a Cardinal becomes 4294967291 and reads back that way, not as -5.
  EXPECT_EQ(V().GetAsDouble(Var(qvCardinal)), 4294967291.0);
  V().SetAsPointer(Var(qvObject), 0x40);
  EXPECT_EQ(V().GetAsPointer(Var(qvObject)), 0x40u);
}

TEST_F(Variables, Refusals) {
  struct Case {
    std::function<void()> Call;
    const char* Message;
    bool Null;
  };
  // Integer setters may target Double, but no floating setter targets an integer kind; a meta that
  // is not a variable, or a null one, has its own message and exception type.
  const Case cases[] = {
      {[&] { V().GetAsString(Var(qvByte)); }, "Meta type not identical to requested type", false},
      {[&] { V().SetAsDouble(Var(qvInteger), 1); }, "Meta type not identical to requested type", false},
      {[&] { V().GetAsU8(Var(qvDouble)); }, "Meta type not identical to requested type", false},
      {[&] { V().GetAsPointer(Var(qvInt64)); }, "Meta type not identical to requested type", false},
      {[&] { V().SetAsU8(Var(qvString), 1); }, "Meta type not identical to requested type", false},
      {[&] { V().GetAsS32(pe->Metas().GetItem(20)); }, "Meta is not a variable type", false},
      {[&] { V().GetAsS32(nullptr); }, "No meta entry specified", true},
  };
  for (const Case& c : cases) {
    try {
      c.Call();
      ADD_FAILURE() << c.Message;
    } catch (const EQelNullReferenceError& e) {
      EXPECT_TRUE(c.Null);
      EXPECT_STREQ(e.what(), c.Message);
    } catch (const EQelArgumentError& e) {
      EXPECT_FALSE(c.Null);
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
}

TEST_F(Variables, TextsConvertBetweenForms) {
  V().SetAsString(Var(qvAnsiString), u"caf\u00e9 \u20ac\u4e2d");
  // Characters without an 8-bit form become '?', while é and € each map to a single byte.
  EXPECT_EQ(V().GetAsAnsiString(Var(qvAnsiString)), "caf\xe9 \x80?");
  EXPECT_EQ(V().GetAsString(Var(qvAnsiString)), u"caf\u00e9 \u20ac?");
  // UTF-8 input is decoded into the String and encoded again on the way out.
  V().SetAsUTF8String(Var(qvString), "\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(V().GetAsString(Var(qvString)), u"\u00e9t\u00e9");
  EXPECT_EQ(V().GetAsUTF8String(Var(qvString)), "\xc3\xa9t\xc3\xa9");
  V().SetAsWideString(Var(qvWideString), u"wide");
  EXPECT_EQ(V().GetAsWideString(Var(qvWideString)), u"wide");

  // A pointer of the variable's own form is stored as it is; another form is
  // read up to its zero and converted.
  const TQelAddr chars = TQelTexts::New16(heap, u"abc");
  // Same form: the address is kept, so GetAsPChar returns chars itself.
  V().SetAsPChar(Var(qvPChar), chars);
  EXPECT_EQ(V().GetAsPChar(Var(qvPChar)), chars);
  V().SetAsPChar(Var(qvString), chars);
  EXPECT_EQ(V().GetAsString(Var(qvString)), u"abc");
  // Gives a zero-terminated 8-bit copy of the String's text.
  const TQelAddr ansi = V().GetAsPAnsiChar(Var(qvString));
  EXPECT_EQ(TQelTexts::ReadZ8(heap, ansi), "abc");
  const TQelAddr wide = V().GetAsPWideChar(Var(qvAnsiString));
  EXPECT_EQ(TQelTexts::ReadZ16(heap, wide), u"caf\u00e9 \u20ac?");
  V().SetAsPAnsiChar(Var(qvWideString), ansi);
  EXPECT_EQ(V().GetAsWideString(Var(qvWideString)), u"abc");
  // A String written to a PChar variable is stored as a zero-terminated buffer, which GetAsPChar
  // then returns.
  V().SetAsString(Var(qvPChar), u"own");
  EXPECT_EQ(TQelTexts::ReadZ16(heap, V().GetAsPChar(Var(qvPChar))), u"own");
  V().SetAsPChar(Var(qvPChar), 0);
  TQelTexts::Release(heap, chars);
}

}  // namespace
