/*
 * Checks the unit manager singleton: its single-instance rule, the ordering of registered method
 * units, a bare unit's defaults and callbacks, and BindAll passing each run access through the
 * units' method, exception and class registrars. The singleton outlives each test, so units
 * registered here stay in it for the tests that follow.
 */
#include <gtest/gtest.h>

#include "Engine/qel/QelUnitManager.h"
#include "QelImageBuilder.h"

using namespace vesk;

namespace {

const TQelNativeClass kEBase{"EBase", nullptr};
const TQelNativeClass kEStream{"EStream", &kEBase};
const TQelNativeClass kTStream{"TStream", nullptr};

constexpr char16_t kUnit[] = u"Test.Bound";
int gMethodBinds = 0;

// Counts its calls and binds one native method address, but only when the image has the unit.
void BindStreamMethods(TQelRunAccess& access) {
  if (!access.HasUnit(kUnit)) return;
  ++gMethodBinds;
  access.SetMethod(u"TStream.Read[0]", kUnit, 0xABCD);
}
void RegisterStreamExceptions(TQelRunAccess& access) { access.RegisterException(&kEStream, u"EStream", kUnit); }
void RegisterStreamClasses(TQelRunAccess& access) { access.RegisterClass(&kTStream, u"TStream", kUnit); }

// Allocates a unit to hand to RegisterUnit; the test never deletes it.
TQelMethodUnit* NewUnit(std::u16string name, std::int32_t order) {
  auto* u = new TQelMethodUnit;
  u->SetName(std::move(name));
  u->OrderNumber = order;
  return u;
}

TEST(UnitManager, SingleInstanceOrderAndIdentity) {
  TQelUnitManager& m = TQelUnitManager::Instance();
  EXPECT_EQ(&TQelUnitManager::Instance(), &m);
  try {
    TQelUnitManager second;
    FAIL();
  } catch (const EQelException& e) {
    EXPECT_STREQ(e.what(), "You can not create several instances of the unit manager");
  }

  TQelMethodUnit* late = NewUnit(u"Test.Order", TQelManagedUnit::kDefaultOrder);
  TQelMethodUnit* mid = NewUnit(u"Test.Order", 1000);
  TQelMethodUnit* first = NewUnit(u"Test.Order", 0);
  const std::int32_t before = m.Count();
  // late is registered twice. Despite the registration order, first, mid and late then sort by
  // OrderNumber.
  for (TQelMethodUnit* u : {late, mid, first, late}) TQelUnitManager::RegisterUnit(u);
  EXPECT_EQ(m.Count(), before + 3);  // same object twice: one entry; same name twice: both kept
  EXPECT_LT(m.IndexOf(first), m.IndexOf(mid));
  EXPECT_LT(m.IndexOf(mid), m.IndexOf(late));
  EXPECT_EQ(m.GetUnit(m.IndexOf(mid)), mid);
  // Count is one past the last index, so GetUnit gives nullptr.
  EXPECT_EQ(m.GetUnit(m.Count()), nullptr);
  EXPECT_EQ(m.IndexOf(nullptr), -1);
}

TEST(UnitManager, MethodUnitDefaultsAndCallbacks) {
  TQelMethodUnit u;
  EXPECT_EQ(u.OrderNumber, 2147483647);
  EXPECT_EQ(u.PartCount(), 1);
  u.SetName(u"System.IO.Streams");
  EXPECT_EQ(u.GetModuleName(0), u"System.IO.Streams");
  // The hash is taken over the lower-cased name.
  EXPECT_EQ(u.GetNameHash(0), MakeNameHash(u"system.io.streams"));
  EXPECT_EQ(u.GetSourceDate(0), 0.0);
  EXPECT_TRUE(u.CanCacheSource(0));
  // With no OnSource set, asking for the source throws.
  EXPECT_THROW(u.GetUnitSource(0), EQelNullReferenceError);
  u.OnSource = [](std::u16string& s) { s = u"unit System.IO.Streams;"; };
  EXPECT_EQ(u.GetUnitSource(0), u"unit System.IO.Streams;");
  int spare = 0;
  u.OnSpare = [&](void* arg) { spare = *static_cast<int*>(arg); };
  int arg = 7;
  u.SpareOperation(0, &arg);
  EXPECT_EQ(spare, 7);
}

TEST(UnitManager, PassesBindOncePerImageAndFillEveryRunAccess) {
  TQelMethodUnit* u = NewUnit(kUnit, 5);
  u->MethodBinder = BindStreamMethods;
  u->ExceptionRegistrar = RegisterStreamExceptions;
  u->ClassRegistrar = RegisterStreamClasses;
  TQelUnitManager::RegisterUnit(u);
  // A unit without registrars takes part without effect.
  TQelUnitManager::RegisterUnit(NewUnit(kUnit, 6));

  test::TQelImageBuilder b;
  const int call = b.Emit(TQelRunAccess::kNativeCallOpCode, 0, 0);
  test::TQelEntrySpec read;
  read.Name = u"TStream.Read[0]";
  read.UnitName = kUnit;
  read.IsExternal = true;
  read.CodePos = call;
  b.AddMeta(read);
  const int eStream = b.AddClass(u"EStream", kUnit, 8);
  const int tStream = b.AddClass(u"TStream", kUnit, 8);
  auto pe = b.Load();

  TQelScriptHeap heap;
  TQelMemoryManager mm{heap};
  TQelVarHelper helper{mm};
  TQelStack stack{helper};
  gMethodBinds = 0;
  // Two run accesses share one image. The binder runs only in the first round, since the image is
  // then marked MethodsBound, yet the method still resolves in the second round. The exception and
  // class registrars fill each access anew.
  for (int round = 0; round < 2; ++round) {
    TQelRunAccess access(pe.get(), stack);
    TQelUnitManager::Instance().BindAll(access);
    EXPECT_EQ(gMethodBinds, 1);
    EXPECT_TRUE(pe->MethodsBound);
    EXPECT_EQ(access.GetMethod(u"TStream.Read[0]", kUnit), 0xABCDu);
    EXPECT_EQ(access.ExceptionClassLib().GetNativeClass(pe->Metas().GetItem(eStream)), &kEStream);
    // The class pass keeps the exception classes.
    EXPECT_EQ(access.ClassLib().GetNativeClass(pe->Metas().GetItem(eStream)), &kEStream);
    EXPECT_EQ(access.ClassLib().GetNativeClass(pe->Metas().GetItem(tStream)), &kTStream);
    // EStream and TStream.
    EXPECT_EQ(access.ClassLib().Count(), 2);
    EXPECT_TRUE(access.IsNativeInstanceOf(&kEStream, pe->Metas().GetItem(eStream)));
  }
}

}  // namespace
