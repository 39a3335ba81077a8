#include "Engine/qel/QelFiberNatives.h"

#include <cstdint>
#include <functional>
#include <string>

#include "Engine/qel/QelFiber.h"
#include "Engine/qel/QelRunTime.h"
#include "Engine/qel/QelUnitManager.h"

namespace vesk {

namespace {

constexpr char16_t kSystem[] = u"System";
using U32 = std::uint32_t;
using I32 = std::int32_t;

// What scripts see of the routines; TFiber is the module's own script code on
// top of them.
constexpr char16_t kInterface[] =
    u"unit System;\n"
    u"interface\n"
    u"type\n"
    u"  Fiber = class\n"
    u"    class function InternalStart(RunTime: Pointer; SkipCount: Integer): Pointer; external;\n"
    u"    class function InternalContinue(AFiber: Pointer): Pointer; external;\n"
    u"    class procedure InternalStoreStackFrame(AFiber: Pointer); external;\n"
    u"    class procedure InternalPopStackFrame(AFiber: Pointer; ContinueMethod: Pointer; Parameter: Pointer); "
    u"external;\n"
    u"    class procedure InternalYield(AFiber: Pointer); external;\n"
    u"    class procedure InternalStop(AFiber: Pointer); external;\n"
    u"    class function InternalGetUserData(AFiber: Pointer): Pointer; external;\n"
    u"    class procedure InternalSetUserData(AFiber: Pointer; UserData: Pointer); external;\n"
    u"    class function InternalNumberOfFibers(RunTime: Pointer): Integer; external;\n"
    u"    class function InternalGetFiber(RunTime: Pointer; Index: Integer): Pointer; external;\n"
    u"  end;\n"
    u"implementation\n"
    u"end.\n";

using D = TQelExecutionData;

// Routines belong to the image and serve each of its run times: they take the
// calling run time's data instead of capturing one.
template <class Sig, class F>
void Bind(TQelRunAccess& a, std::u16string_view key, F fn) {
  a.SetMethod(key, kSystem, a.Image().AddRoutine(QelNativeOnData(std::function<Sig>(std::move(fn)))));
}

TQelFiberCollection& FibersOf(D& d, U32 runTime) {
  TQelExecutionData* data = static_cast<TQelRunTime*>(d.Handles().Get(runTime, hkRunTime))->Data();
  if (!data) throw EQelNullReferenceError("No program image assigned");
  return data->Fibers();
}

// A continue method travels as a method pointer's first word: meta index + 1.
const TQelMetaEntry* MethodOf(D& d, U32 word) {
  if (!word) return nullptr;
  const TQelMetaEntry* m = d.PE().Metas().GetItem(static_cast<I32>(word) - 1);
  if (!m || m->Kind != mkMethod) throw EQelRunTimeError("Fiber continue method not found");
  return m;
}

TQelFiberData* FiberOf(D& d, U32 f) { return d.Fibers().FromHandle(f); }

void BindFibers(TQelRunAccess& a) {
  if (!a.HasUnit(kSystem)) return;
  Bind<U32(D&, U32, I32)>(a, u"Fiber.InternalStart[0]", [](D& d, U32 rt, I32 skip) {
    TQelFiberCollection& fibers = FibersOf(d, rt);
    TQelExecutionContext* context = d.CurrentContext();
    if (!context) throw EQelRunTimeError("Fiber: no script runs on this thread");
    TQelFiberData* fiber = fibers.Create();
    fiber->Bind(*context, skip);
    return fiber->Handle();
  });
  Bind<U32(D&, U32)>(a, u"Fiber.InternalContinue[0]", [](D& d, U32 f) -> U32 {
    TQelFiberData* fiber = FiberOf(d, f);
    if (!fiber || !fiber->Stored()) return 0;
    fiber->Restore();
    if (!fiber->Stopped()) return f;
    d.Fibers().Remove(fiber);
    return 0;
  });
  Bind<void(D&, U32)>(a, u"Fiber.InternalStoreStackFrame[0]", [](D& d, U32 f) {
    if (TQelFiberData* fiber = FiberOf(d, f)) fiber->StoreFrame();
  });
  Bind<void(D&, U32, U32, U32)>(a, u"Fiber.InternalPopStackFrame[0]", [](D& d, U32 f, U32 m, U32 x) {
    if (TQelFiberData* fiber = FiberOf(d, f)) fiber->PopFrame(MethodOf(d, m), x);
  });
  Bind<void(D&, U32)>(a, u"Fiber.InternalYield[0]", [](D& d, U32 f) {
    if (TQelFiberData* fiber = FiberOf(d, f)) fiber->PopFrame(nullptr, 0);
  });
  Bind<void(D&, U32)>(a, u"Fiber.InternalStop[0]", [](D& d, U32 f) {
    if (TQelFiberData* fiber = FiberOf(d, f)) fiber->Stop();
  });
  Bind<U32(D&, U32)>(a, u"Fiber.InternalGetUserData[0]", [](D& d, U32 f) {
    TQelFiberData* fiber = FiberOf(d, f);
    return fiber ? fiber->UserData : 0u;
  });
  Bind<void(D&, U32, U32)>(a, u"Fiber.InternalSetUserData[0]", [](D& d, U32 f, U32 data) {
    if (TQelFiberData* fiber = FiberOf(d, f)) fiber->UserData = data;
  });
  Bind<I32(D&, U32)>(a, u"Fiber.InternalNumberOfFibers[0]", [](D& d, U32 rt) { return FibersOf(d, rt).Count(); });
  Bind<U32(D&, U32, I32)>(a, u"Fiber.InternalGetFiber[0]", [](D& d, U32 rt, I32 index) {
    TQelFiberData* fiber = FibersOf(d, rt).GetItem(index);
    return fiber ? fiber->Handle() : 0u;
  });
}

}  // namespace

void QelRegisterFiberUnit() {
  static const bool done = [] {
    auto* u = new TQelMethodUnit;
    u->OnSource = [](std::u16string& s) { s = kInterface; };
    u->MethodBinder = BindFibers;
    u->SetName(kSystem);
    TQelUnitManager::RegisterUnit(u);
    return true;
  }();
  (void)done;
}

}  // namespace vesk
