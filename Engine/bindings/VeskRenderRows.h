#pragma once
// Rows of the Render module over engine objects: members called on the
// object behind the receiver handle (kept by the script or owned by the
// host), stored fields, objects handed between a script and a host library,
// and event pairs. Arguments cross as VeskApiFrame.h's slots.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/foundation/util/VEException.h"

namespace vesk {

// A script-made object that a host library can take over: the script keeps
// it until then (Free frees it), the library after.
template <class Base>
struct TVeskOwned final : TVeskKeptBase {
  std::unique_ptr<Base> Owned;
  void* Value() override { return Owned.get(); }
};

namespace render_row {

using D = TQelExecutionData;

// The class a host object presents as: its most derived class the module
// knows (a pass read from a library as an FBO pass). Specialised by the
// families with class trees.
template <class U>
struct TDynamicClass {
  static const TQelNativeClass& Of(const U*) { return TQelHostType<U>::Class(); }
};

template <class U>
std::uint32_t Handle(D& d, const U* o) {
  return o ? QelHostHandle(d, const_cast<U*>(o), TDynamicClass<U>::Of(o)) : 0;
}

// Host parameter types as the slots take them: texts and records by value.
template <class T>
struct Norm {
  using Type = T;
};
template <>
struct Norm<const std::string&> {
  using Type = std::string;
};
template <class V>
  requires api_row::kRecord<V>
struct Norm<const V&> {
  using Type = V;
};
template <class T>
using N = typename Norm<T>::Type;

// f(slots...): object results present as their own class, enumerations as
// their numbers; the rest as VeskApiFrame.h's routines give them. Made once
// per signature.
template <class R, class... A>
auto Call(const TQelHostRoutine& h, D& d, typename api_row::Slot<A>::W... w) {
  const auto f = QelHostRoutineAs<R (*)(A...)>(h);
  TVeskCallPins pins;
  if constexpr (std::is_pointer_v<std::remove_cvref_t<R>>) return Handle(d, api_row::Invoke(f, d, std::move(w)...));
  else return static_cast<std::underlying_type_t<std::remove_cvref_t<R>>>(api_row::Invoke(f, d, std::move(w)...));
}
template <class R, class... A>
std::unique_ptr<TQelNativeRoutine> MakeRoutineOf(R (*f)(A...)) {
  using V = std::remove_cvref_t<R>;
  if constexpr (std::is_pointer_v<V> || std::is_enum_v<V>) {
    return QelNativeBound(&Call<R, A...>, QelHostRoutine(f));
  } else {
    return api_row::MakeRoutineOf(f);
  }
}
template <class Sig>
struct Routine;
template <class R, class... A>
struct Routine<R (*)(A...)> {
  template <auto F>
  static std::unique_ptr<TQelNativeRoutine> Make() {
    return MakeRoutineOf(static_cast<R (*)(A...)>(F));
  }
};

template <auto F>
constexpr TQelMethodRow Row(std::u16string_view key, TQelRowKind kind) {
  return {key, kind, &Routine<decltype(F)>::template Make<F>};
}

// Member functions: the receiver first.
template <class Sig>
struct Member;
template <class R, class C, class... A>
struct Member<R (C::*)(A...)> {
  template <auto M>
  static N<R> Call(C& self, N<A>... a) {
    return (self.*M)(a...);
  }
};
template <class R, class C, class... A>
struct Member<R (C::*)(A...) const> {
  template <auto M>
  static N<R> Call(const C& self, N<A>... a) {
    return (self.*M)(a...);
  }
};

// Data members: a write stores the value and nothing else.
template <class T, class Self>
struct Field;
template <class F, class C, class Self>
struct Field<F C::*, Self> {
  // The receiver's class: the member's own unless a derived one is named
  // (a member of an abstract template base).
  using R = std::conditional_t<std::is_void_v<Self>, C, Self>;
  using Value = typename std::conditional_t<std::is_enum_v<F>, std::underlying_type<F>, std::type_identity<F>>::type;
  template <auto P>
  static Value Get(R& self) {
    return static_cast<Value>(self.*P);
  }
  template <auto P>
  static void Set(R& self, Value v) {
    self.*P = static_cast<F>(v);
  }
};

}  // namespace render_row

// The receiver's member function M (kind VirtualCall for a virtual one).
template <auto M>
constexpr TQelMethodRow VeskMember(std::u16string_view key, TQelRowKind kind = TQelRowKind::Forward) {
  return render_row::Row<&render_row::Member<decltype(M)>::template Call<M>>(key, kind);
}
// A routine F(receiver, arguments...) that fills in what the key leaves out.
template <auto F>
constexpr TQelMethodRow VeskAdapter(std::u16string_view key) {
  return render_row::Row<F>(key, TQelRowKind::Adapter);
}
// Reads and writes of the receiver's data member P; records are copied whole.
template <auto P, class Self = void>
constexpr TQelMethodRow VeskFieldRead(std::u16string_view key) {
  using F = render_row::Field<decltype(P), Self>;
  constexpr TQelRowKind kind = api_row::kRecord<typename F::Value> ? TQelRowKind::RecordValue : TQelRowKind::FieldRead;
  return render_row::Row<&F::template Get<P>>(key, kind);
}
template <auto P, class Self = void>
constexpr TQelMethodRow VeskFieldWrite(std::u16string_view key) {
  using F = render_row::Field<decltype(P), Self>;
  constexpr TQelRowKind kind = api_row::kRecord<typename F::Value> ? TQelRowKind::RecordValue : TQelRowKind::FieldWrite;
  return render_row::Row<&F::template Set<P>>(key, kind);
}

// Makes a T for the script, kept so that a library can take it over (held
// as its library's item type Base).
template <class T, class Base = T>
constexpr TQelMethodRow VeskOwnedConstructor(std::u16string_view key) {
  return {key, TQelRowKind::Constructor, [] {
            return QelNativeBound(
                +[](const TQelHostRoutine&, TQelExecutionData& d) -> std::uint32_t {
                  auto o = std::make_shared<TVeskOwned<Base>>();
                  o->Owned = std::make_unique<T>();
                  o->HostClass = &TQelHostType<T>::Class();
                  return d.KeepHostObject(std::move(o));
                },
                TQelHostRoutine{});
          }};
}

// The script's object behind handle taken out of its keeping for a host
// owner: the handle turns host-owned (Free raises, the object's destructor
// makes it stale). EInvalidPointer for an object the script does not own.
template <class Base>
std::unique_ptr<Base> VeskTakeOwned(TQelExecutionData& d, std::uint32_t handle) {
  Base* object = VeskObject<Base>(d, handle);
  // Engine objects are kept only through TVeskKeptBase (the class check passed).
  const std::shared_ptr<TQelHostObject> held = d.HostObject(handle);
  auto* kept = held ? dynamic_cast<TVeskOwned<Base>*>(static_cast<TVeskKeptBase*>(held.get())) : nullptr;
  if (!kept || !kept->Owned) throw EQelHostError(QelHostClasses::InvalidPointer, "The object belongs to another owner");
  std::unique_ptr<Base> owned = std::move(kept->Owned);
  d.DisownHostObject(handle, object, kept->HostClass);
  return owned;
}
// An object a host owner handed back becomes the script's again.
template <class Base>
void VeskGiveBack(TQelExecutionData& d, std::uint32_t handle, std::unique_ptr<Base> object) {
  auto holder = std::make_shared<TVeskOwned<Base>>();
  holder->HostClass = d.HostRef(handle).HostClass;
  holder->Owned = std::move(object);
  d.AdoptHostObject(handle, std::move(holder));
}


// Owners that free what they hold while a flag says so (a texture its data, a
// shader set its shaders, a light its depth pass, a decal its object). A
// script may always let go; it may not make an owner take over what it holds
// already, nor hand an owning one anything else: the script or another owner
// frees that too. holds: the owner holds something now, or may be handed
// something by the engine later (from a library) that it must not free. owner
// and what name them in the error ("texture", "texture data").
inline void VeskSetOwnsFlag(bool& owns, bool value, bool holds, std::string_view owner, std::string_view what) {
  if (value && !owns && holds)
    throw EVEException("The " + std::string(owner) + " cannot take over its " + std::string(what));
  owns = value;
}
inline void VeskCheckOwnedSlot(bool owns, const void* held, const void* given, std::string_view owner,
                               std::string_view what) {
  if (owns && given != held) throw EVEException("The " + std::string(owner) + " owns its " + std::string(what));
}

}  // namespace vesk
