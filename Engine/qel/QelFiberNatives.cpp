/*
 * Registers, once per process, a native unit named System whose script source declares the
 * external Fiber routines and the TFiber class built on them. BindFibers attaches those routines
 * to an image only if it uses that unit. Script code passes run times and fibers as 32-bit
 * handles. FibersOf resolves a run time's fiber collection, FiberOf a fiber of the calling data,
 * and MethodOf a continue method. A fiber is created and bound to the calling context by
 * InternalStart, leaves its method through InternalYield or InternalPopStackFrame, and goes on
 * through InternalContinue, which drops it from the collection once it is stopped.
 */
#include "Engine/qel/QelFiberNatives.h"

#include <cstdint>
#include <functional>
#include <string>

#include "Engine/qel/QelFiber.h"
#include "Engine/qel/QelRunTime.h"
#include "Engine/qel/QelUnitManager.h"

namespace vesk {

namespace {

// The unit name, also given with every method binding.
constexpr char16_t kSystem[] = u"System";
using U32 = std::uint32_t;
using I32 = std::int32_t;

// What scripts see: the routines as the internal class Fiber, and TFiber, the
// module's own script code on top of them. A TFiber object is kept by its
// fiber (the user data) and frees itself when a Resume finds the fiber stopped.
// Once stopped, Yield does nothing: the Resume that frees a fiber stopped while
// suspended runs its frame to the end first, and a Yield there would reach the
// freed fiber.
constexpr char16_t kInterface[] =
    uR"(unit System;

interface

type
  Fiber = class
    class function InternalStart(RunTime: Pointer; SkipCount: Integer): Pointer; external;
    class function InternalContinue(AFiber: Pointer): Pointer; external;
    class procedure InternalStoreStackFrame(AFiber: Pointer); external;
    class procedure InternalPopStackFrame(AFiber: Pointer; ContinueMethod: Pointer; Parameter: Pointer); external;
    class procedure InternalYield(AFiber: Pointer); external;
    class procedure InternalStop(AFiber: Pointer); external;
    class function InternalGetUserData(AFiber: Pointer): Pointer; external;
    class procedure InternalSetUserData(AFiber: Pointer; UserData: Pointer); external;
    class function InternalNumberOfFibers(RunTime: Pointer): Integer; external;
    class function InternalGetFiber(RunTime: Pointer; Index: Integer): Pointer; external;
  end;

  /// A coroutine over the frame of the method that started it: Yield leaves
  /// that method, Resume goes on after the Yield.
  TFiber = class
  private
    FFiber: Pointer;
    FSuspended: Boolean;
    FStopped: Boolean;
    class function GetFibers(Index: Integer): TFiber; static;
    class function GetNumFibers: Integer; static;
  public
    /// The fiber of the calling method's frame (not Start's own).
    class function Start: TFiber;
    /// Leaves the calling method with its frame kept for Resume; nothing once
    /// stopped.
    procedure Yield;
    /// The next Resume frees the fiber and this object.
    procedure Stop;
    /// Goes on after the last Yield; False when the fiber was stopped, and
    /// then this object is freed.
    function Resume: Boolean;
    /// Leaves the fiber's method for ContinueMethod (a method of one pointer
    /// parameter), which gets Parameter; nil: as Yield. Nothing once stopped.
    procedure PopStackFrame(ContinueMethod: Pointer; Parameter: Pointer);
    property Suspended: Boolean read FSuspended;
    class property Fibers[Index: Integer]: TFiber read GetFibers;
    class property NumFibers: Integer read GetNumFibers;
  end;

implementation

class function TFiber.Start: TFiber;
begin
  Result := TFiber.Create;
  // Skips the frames of InternalStart and of Start itself.
  Result.FFiber := Fiber.InternalStart(ScriptRunTime.Instance, 2);
  Fiber.InternalSetUserData(Result.FFiber, Pointer(Result));
end;

procedure TFiber.Yield;
begin
  if FStopped then Exit;
  FSuspended := True;
  Fiber.InternalYield(FFiber);
end;

procedure TFiber.Stop;
begin
  FStopped := True;
  Fiber.InternalStop(FFiber);
end;

function TFiber.Resume: Boolean;
var
  AFiber: Pointer;
begin
  FSuspended := False;
  AFiber := FFiber;
  if FStopped then
  begin
    // The continue may free the fiber, after the frame ran on inside it:
    // neither this object nor the frame may reach it afterwards.
    Fiber.InternalSetUserData(AFiber, nil);
    FFiber := nil;
  end;
  Result := Fiber.InternalContinue(AFiber) <> nil;
  if not Result then
  begin
    // A fiber stopped after its last resume stays listed until Finalize.
    if FFiber <> nil then Fiber.InternalSetUserData(FFiber, nil);
    Free;
  end;
end;

procedure TFiber.PopStackFrame(ContinueMethod: Pointer; Parameter: Pointer);
begin
  if FStopped then Exit;
  FSuspended := True;
  Fiber.InternalPopStackFrame(FFiber, ContinueMethod, Parameter);
end;

class function TFiber.GetFibers(Index: Integer): TFiber;
begin
  Result := TFiber(Fiber.InternalGetUserData(Fiber.InternalGetFiber(ScriptRunTime.Instance, Index)));
end;

class function TFiber.GetNumFibers: Integer;
begin
  Result := Fiber.InternalNumberOfFibers(ScriptRunTime.Instance);
end;

end.
)";

using D = TQelExecutionData;

// Routines belong to the image and serve each of its run times: they take the
// calling run time's data instead of capturing one.
template <class Sig, class F>
void Bind(TQelRunAccess& a, std::u16string_view key, F fn) {
  // Wraps fn in a std::function of signature Sig so QelNativeOnData can take it, adds it to the
  // image as a routine and attaches it to the key in unit System.
  a.SetMethod(key, kSystem, a.Image().AddRoutine(QelNativeOnData(std::function<Sig>(std::move(fn)))));
}

// rt is a run time handle from the script (ScriptRunTime.Instance); a run time with no execution
// data throws instead of returning a collection.
TQelFiberCollection& FibersOf(D& d, U32 runTime) {
  TQelExecutionData* data = static_cast<TQelRunTime*>(d.Handles().Get(runTime, hkRunTime))->Data();
  if (!data) throw EQelNullReferenceError("No program image assigned");
  return data->Fibers();
}

// A continue method travels as a method pointer's first word: meta index + 1.
const TQelMetaEntry* MethodOf(D& d, U32 word) {
  // A zero word means no continue method, which PopFrame receives as nullptr, the same as a Yield.
  // Otherwise a word of 5 looks up meta index 4.
  if (!word) return nullptr;
  const TQelMetaEntry* m = d.PE().Metas().GetItem(static_cast<I32>(word) - 1);
  // A missing entry or one that is not a method throws instead of being passed on.
  if (!m || m->Kind != mkMethod) throw EQelRunTimeError("Fiber continue method not found");
  return m;
}

// Every caller below treats a null result as no fiber and does nothing, or returns 0.
TQelFiberData* FiberOf(D& d, U32 f) { return d.Fibers().FromHandle(f); }

void BindFibers(TQelRunAccess& a) {
  // Images without the System unit get no fiber routines bound.
  if (!a.HasUnit(kSystem)) return;
  // Needs a script running on this thread, or it throws. skip is handed to Bind; TFiber.Start
  // passes 2 for its own frame and InternalStart's. The returned handle becomes TFiber.FFiber.
  Bind<U32(D&, U32, I32)>(a, u"Fiber.InternalStart[0]", [](D& d, U32 rt, I32 skip) {
    TQelFiberCollection& fibers = FibersOf(d, rt);
    TQelExecutionContext* context = d.CurrentContext();
    if (!context) throw EQelRunTimeError("Fiber: no script runs on this thread");
    TQelFiberData* fiber = fibers.Create();
    fiber->Bind(*context, skip);
    return fiber->Handle();
  });
  // Returns 0 for an unknown fiber or one with no stored frame. Restore runs the frame on, and a
  // fiber that is stopped afterwards is removed and also gives 0, which makes TFiber.Resume free
  // itself.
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
  // A yield is a frame pop with no continue method and parameter 0.
  Bind<void(D&, U32)>(a, u"Fiber.InternalYield[0]", [](D& d, U32 f) {
    if (TQelFiberData* fiber = FiberOf(d, f)) fiber->PopFrame(nullptr, 0);
  });
  Bind<void(D&, U32)>(a, u"Fiber.InternalStop[0]", [](D& d, U32 f) {
    if (TQelFiberData* fiber = FiberOf(d, f)) fiber->Stop();
  });
  // UserData holds the TFiber object as a word. An unknown fiber gives 0, which GetFibers turns
  // into nil.
  Bind<U32(D&, U32)>(a, u"Fiber.InternalGetUserData[0]", [](D& d, U32 f) {
    TQelFiberData* fiber = FiberOf(d, f);
    return fiber ? fiber->UserData : 0u;
  });
  Bind<void(D&, U32, U32)>(a, u"Fiber.InternalSetUserData[0]", [](D& d, U32 f, U32 data) {
    if (TQelFiberData* fiber = FiberOf(d, f)) fiber->UserData = data;
  });
  Bind<I32(D&, U32)>(a, u"Fiber.InternalNumberOfFibers[0]", [](D& d, U32 rt) { return FibersOf(d, rt).Count(); });
  // Index is into the given run time's collection; a null item gives handle 0.
  Bind<U32(D&, U32, I32)>(a, u"Fiber.InternalGetFiber[0]", [](D& d, U32 rt, I32 index) {
    TQelFiberData* fiber = FibersOf(d, rt).GetItem(index);
    return fiber ? fiber->Handle() : 0u;
  });
}

}  // namespace

void QelRegisterFiberUnit() {
  // The static initialiser runs only on the first call, so the unit is created and registered
  // once; OnSource supplies kInterface as the unit's source text.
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
