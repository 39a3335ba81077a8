#pragma once
// "Vesk.System.Context" (veskScriptApiContext): the render context, the
// engine data and the game window's render control for scripts. Four method
// units, orders 0 to 3, alike.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Engine/bindings/VeskApiEngineClasses.h"
#include "Engine/bindings/VeskApiFrame.h"

namespace vesk {

struct TVEURL;

// Render contexts a script made (CreateSubContext) and engine data on them:
// while an engine data of the script uses such a context, the context's
// handle is host-owned, so a script's Free raises EInvalidPointer instead of
// freeing a context in use; the last user gives the context back.
void VeskUseRenderContext(TQelExecutionData& d, std::uint32_t handle, TVERenderContext* context);
void VeskUnuseRenderContext(const TVERenderContext* context);

// An engine object a script made on a render context (an engine data, a
// map): frees the object first, then lets go of the context.
template <class T>
struct TVeskOnContext : TVeskKeptBase {
  std::unique_ptr<T> Object;
  const TVERenderContext* Using = nullptr;
  void* Value() override { return Object.get(); }
  ~TVeskOnContext() override {
    Object.reset();
    VeskUnuseRenderContext(Using);
  }
};
// Makes the object with make(context) in a Keep for the script, on the
// context behind handle (nil passes).
template <class Keep, class Make>
std::uint32_t VeskKeepOnContext(TQelExecutionData& d, std::uint32_t context, const TQelNativeClass& hostClass,
                                Make make) {
  TVERenderContext* ctx = VeskObject<TVERenderContext>(d, context, true);
  auto holder = std::make_shared<Keep>();
  holder->Object = make(ctx);
  holder->HostClass = &hostClass;
  const std::uint32_t handle = d.KeepHostObject(holder);
  VeskUseRenderContext(d, context, ctx);
  holder->Using = ctx;
  return handle;
}
// The script's Keep behind handle; nil when the handle holds something else.
template <class Keep>
Keep* VeskKeptAs(TQelExecutionData& d, std::uint32_t handle) {
  const std::shared_ptr<TQelHostObject> held = d.HostObject(handle);
  // Engine classes are kept only through TVeskKeptBase.
  return held ? dynamic_cast<Keep*>(static_cast<TVeskKeptBase*>(held.get())) : nullptr;
}

// A script's method pointer, called while its run time lives and is not
// ending (an engine object may outlive the run time that wrote its event).
struct TVeskScriptPair {
  TQelExecutionData* Data = nullptr;
  TQelNativeMethodPointer Pointer;
  TQelLifeWatch Life;
  static TVeskScriptPair Make(TQelExecutionData& d, TQelNativeMethodPointer pointer);
  // Whether a call would reach the script (work out its arguments only then).
  bool Live() const;
  void Call(std::vector<TQelCallArg> args) const;
};

// A number an event hands on, as the script's argument.
template <class N>
TQelCallArg VeskNumberArg(N value) {
  if constexpr (std::is_floating_point_v<N>) return TQelCallArg::Real(value);
  else return TQelCallArg::Int32(static_cast<std::int32_t>(value));
}

// A script's method behind a host event: called with the sender's handle,
// then the event's numbers (the host's own sender argument is that object).
// Reads find the pair again by the handler's type, so a handler the host set
// reads as nil.
struct TVeskNotify {
  TVeskScriptPair Pair;
  std::uint32_t Sender = 0;
  template <class S, class... N>
  void operator()(S&&, N... values) const {
    Pair.Call({TQelCallArg::Tagged(TQelCallArg::Object, Sender), VeskNumberArg(values)...});
  }
};
// The event Event of the T behind self, read and written by scripts; a
// handler of another kind ({Pair, Sender}) for events with other arguments.
template <class T, auto Event, class Handler = TVeskNotify>
TQelNativeMethodPointer VeskGetNotify(TQelExecutionData& d, std::uint32_t self) {
  const auto* h = (VeskObject<T>(d, self)->*Event).template target<Handler>();
  return h ? h->Pair.Pointer : TQelNativeMethodPointer{};
}
template <class T, auto Event, class Handler = TVeskNotify>
void VeskSetNotify(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer) {
  auto& event = VeskObject<T>(d, self)->*Event;
  event = nullptr;
  if (pointer.Code) event = Handler{TVeskScriptPair::Make(d, pointer), self};
}

// An object of another module's class behind a handle (kept or host-owned);
// nil passes. For classes with no TQelHostType in reach.
template <class T>
T* VeskForeignObject(TQelExecutionData& d, std::uint32_t handle, const TQelNativeClass& hostClass) {
  if (!handle) return nullptr;
  const TQelReceiver r = VeskReceiver(d, handle, hostClass);
  // Engine classes are kept only through TVeskKeptBase (the class check passed).
  if (r.Kept) return static_cast<T*>(static_cast<TVeskKeptBase*>(r.Kept.get())->Value());
  return static_cast<T*>(r.Object);
}

// The script file policy for URLs a script hands to a loader: a "file" URL
// (or one without a scheme) must open beneath the script file roots (the
// folder for a name "*"); other schemes are the file manager's.
bool VeskScriptMayRead(const TVEURL& url);

namespace veskScriptApiContext {
inline constexpr std::u16string_view kModule = u"Vesk.System.Context";
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
void BindClasses(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace veskScriptApiContext

}  // namespace vesk
