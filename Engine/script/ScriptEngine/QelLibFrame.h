#pragma once
// The frame of the script library modules: declarative binding tables (one
// row per key, class and exception), the templates that turn a row into a
// typed native through QelNative/QelNativeOnData, and the registration of a
// module's method units.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Engine/script/ScriptEngine/QelHostReceiver.h"
#include "Engine/script/ScriptEngine/QelNativeCalls.h"
#include "Engine/script/ScriptEngine/QelUnitManager.h"

namespace vesk {

// What a row's native does; hand-written natives (kind Logic) are the ones
// whose module gives them logic of their own.
enum class TQelRowKind : std::uint8_t {
  Forward,
  FieldRead,
  FieldWrite,
  VirtualCall,
  EventRead,
  EventWrite,
  RecordValue,
  Constant,
  Constructor,
  ClassLevel,
  Adapter,
  Empty,
  Logic,
};

using TQelRoutineMaker = std::unique_ptr<TQelNativeRoutine> (*)();

struct TQelMethodRow {
  std::u16string_view Key;
  TQelRowKind Kind;
  TQelRoutineMaker Make;
  // The native defines a nil receiver itself instead of raising ENullReference.
  bool NilReceiver = false;
};

struct TQelClassRow {
  const TQelNativeClass* HostClass;
  std::u16string_view ScriptClass;
};

struct TQelModuleTable {
  std::u16string_view Module;
  std::span<const TQelMethodRow> Methods;
  std::span<const TQelClassRow> Classes;
  std::span<const TQelClassRow> Exceptions;
};

// The method table: nothing for an image without the module; else every row
// once per image, however many units of the module call it.
void QelBindMethodTable(TQelRunAccess& access, const TQelModuleTable& table);
// The class table, after the module test.
void QelBindClassTable(TQelRunAccess& access, const TQelModuleTable& table);
// The exception table, without a module test (a class the image lacks is skipped).
void QelBindExceptionTable(TQelRunAccess& access, const TQelModuleTable& table);

// Calls the script method behind a method pointer with the arguments (its
// Self first when it has one) on the context that runs the native, else on
// the pointer's own; that context's run loop reports script faults.
// EQelNullReferenceError for a nil or stale pointer.
void QelCallScriptMethod(TQelExecutionData& d, const TQelNativeMethodPointer& pointer, std::vector<TQelCallArg> args);
// The same for a script function: its result.
TQelCallResult QelCallScriptFunction(TQelExecutionData& d, const TQelNativeMethodPointer& pointer,
                                     std::vector<TQelCallArg> args);

// Host types ---------------------------------------------------------------------------

// Host classes the rows know by C++ type: specialise with
// `static const TQelNativeClass& Class()` for every type rows take or give
// as an object.
template <class T>
struct TQelHostType;

namespace qel_row {

using D = TQelExecutionData;

template <class T, class = void>
struct IsHostType : std::false_type {};
template <class T>
struct IsHostType<T, std::void_t<decltype(TQelHostType<T>::Class())>> : std::true_type {};

// A C++ host value as it crosses: host objects as handles, the rest as is.
template <class T>
struct Wire {
  using Type = std::decay_t<T>;
};
template <class T>
struct Wire<T*> {
  using Type = std::uint32_t;
};

template <class T>
typename Wire<T>::Type ToWire(D& d, T&& v) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_pointer_v<V>) {
    using U = std::remove_cv_t<std::remove_pointer_t<V>>;
    return QelHostHandle(d, const_cast<U*>(v), TQelHostType<U>::Class());
  } else {
    return std::forward<T>(v);
  }
}

template <class T>
decltype(auto) FromWire(D& d, typename Wire<T>::Type w) {
  if constexpr (std::is_pointer_v<std::remove_cvref_t<T>>) {
    using U = std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<T>>>;
    // Object arguments may be nil; the host operation decides.
    return w ? QelHostCast<U>(QelReceiver(d, w, TQelHostType<U>::Class()).Object) : static_cast<U*>(nullptr);
  } else {
    return w;
  }
}

template <class T>
T& Self(D& d, std::uint32_t handle) {
  return *QelHostCast<T>(QelReceiver(d, handle, TQelHostType<T>::Class()).Object);
}

// The natives are made per signature, with the host routine as a run-time
// pointer: a row adds only its maker, so a table of many rows compiles fast.

// A member function of C (const C for const members) on the receiver.
template <class C, class R, class... A, class P>
std::unique_ptr<TQelNativeRoutine> MakeMemberOf(P m) {
  using WR = typename Wire<R>::Type;
  return QelNativeOnData(std::function<WR(D&, std::uint32_t, typename Wire<A>::Type...)>(
      [m](D& d, std::uint32_t self, typename Wire<A>::Type... a) -> WR {
        C& o = Self<std::remove_const_t<C>>(d, self);
        if constexpr (std::is_void_v<R>) (o.*m)(FromWire<A>(d, a)...);
        else return ToWire(d, (o.*m)(FromWire<A>(d, a)...));
      }));
}
template <auto M, class C, class R, class... A>
std::unique_ptr<TQelNativeRoutine> MakeMember() {
  return MakeMemberOf<C, R, A...>(M);
}

// F(receiver, arguments...).
template <class R, class C, class... Rest>
std::unique_ptr<TQelNativeRoutine> MakeAdapterFor(R (*f)(C&, Rest...)) {
  using WR = typename Wire<R>::Type;
  return QelNativeOnData(std::function<WR(D&, std::uint32_t, typename Wire<Rest>::Type...)>(
      [f](D& d, std::uint32_t self, typename Wire<Rest>::Type... a) -> WR {
        C& o = Self<C>(d, self);
        if constexpr (std::is_void_v<R>) f(o, FromWire<Rest>(d, a)...);
        else return ToWire(d, f(o, FromWire<Rest>(d, a)...));
      }));
}
// F(arguments...), no receiver.
template <class R, class... A>
std::unique_ptr<TQelNativeRoutine> MakeRoutineFor(R (*f)(A...)) {
  using WR = typename Wire<R>::Type;
  return QelNativeOnData(std::function<WR(D&, typename Wire<A>::Type...)>([f](D& d, typename Wire<A>::Type... a) -> WR {
    if constexpr (std::is_void_v<R>) f(FromWire<A>(d, a)...);
    else return ToWire(d, f(FromWire<A>(d, a)...));
  }));
}

template <class Sig>
struct Traits;
template <class R, class C, class... A>
struct Traits<R (C::*)(A...)> {
  template <auto M>
  static std::unique_ptr<TQelNativeRoutine> Make() {
    return MakeMemberOf<C, R, A...>(M);
  }
};
template <class R, class C, class... A>
struct Traits<R (C::*)(A...) const> {
  template <auto M>
  static std::unique_ptr<TQelNativeRoutine> Make() {
    return MakeMemberOf<const C, R, A...>(M);
  }
};
// Free functions: adapters take the receiver first (C&); routines and
// class-level members have none (the machine passes class-level members no
// receiver word).
template <class R, class... A>
struct Traits<R (*)(A...)> {
  template <auto F>
  static std::unique_ptr<TQelNativeRoutine> MakeAdapter() {
    return MakeAdapterFor(static_cast<R (*)(A...)>(F));
  }
  template <auto F>
  static std::unique_ptr<TQelNativeRoutine> MakeRoutine() {
    return MakeRoutineFor(static_cast<R (*)(A...)>(F));
  }
};

// Data members, per field type.
template <class C, class F>
std::unique_ptr<TQelNativeRoutine> MakeFieldRead(F C::*m) {
  using W = typename Wire<F>::Type;
  return QelNativeOnData(std::function<W(D&, std::uint32_t)>(
      [m](D& d, std::uint32_t self) -> W { return ToWire(d, F(Self<C>(d, self).*m)); }));
}
template <class C, class F>
std::unique_ptr<TQelNativeRoutine> MakeFieldWrite(F C::*m) {
  using W = typename Wire<F>::Type;
  return QelNativeOnData(std::function<void(D&, std::uint32_t, W)>(
      [m](D& d, std::uint32_t self, W v) { Self<C>(d, self).*m = FromWire<F>(d, v); }));
}
template <class C, class F>
std::unique_ptr<TQelNativeRoutine> MakeRecordRead(F C::*m) {
  return QelNativeOnData(std::function<void(D&, std::uint32_t, TQelRecordRef)>(
      [m](D& d, std::uint32_t self, TQelRecordRef to) { to.Set<F>(0, Self<C>(d, self).*m); }));
}
template <class C, class F>
std::unique_ptr<TQelNativeRoutine> MakeRecordWrite(F C::*m) {
  return QelNativeOnData(std::function<void(D&, std::uint32_t, TQelRecordRef)>(
      [m](D& d, std::uint32_t self, TQelRecordRef from) { Self<C>(d, self).*m = from.Get<F>(0); }));
}
template <class T>
std::unique_ptr<TQelNativeRoutine> MakeConstant(T v) {
  return QelNative(std::function<T()>([v] { return v; }));
}

template <class T>
struct MemberOf;
template <class C, class F>
struct MemberOf<F C::*> {
  using Class = C;
  using Field = F;
};

}  // namespace qel_row

// Row templates -------------------------------------------------------------------------

// Calls the receiver's member function M (a virtual one dispatches on the
// object's own class: kind VirtualCall).
template <auto M>
constexpr TQelMethodRow QelForward(std::u16string_view key, TQelRowKind kind = TQelRowKind::Forward) {
  return {key, kind, &qel_row::Traits<decltype(M)>::template Make<M>};
}

// Reads or writes the receiver's data member M; event members are
// TQelNativeMethodPointer pairs copied whole.
template <auto M>
constexpr TQelMethodRow QelFieldRead(std::u16string_view key) {
  using F = typename qel_row::MemberOf<decltype(M)>::Field;
  using C = typename qel_row::MemberOf<decltype(M)>::Class;
  constexpr TQelRowKind kind =
      std::is_same_v<F, TQelNativeMethodPointer> ? TQelRowKind::EventRead : TQelRowKind::FieldRead;
  return {key, kind, [] { return qel_row::MakeFieldRead<C, F>(M); }};
}
template <auto M>
constexpr TQelMethodRow QelFieldWrite(std::u16string_view key) {
  using F = typename qel_row::MemberOf<decltype(M)>::Field;
  using C = typename qel_row::MemberOf<decltype(M)>::Class;
  constexpr TQelRowKind kind =
      std::is_same_v<F, TQelNativeMethodPointer> ? TQelRowKind::EventWrite : TQelRowKind::FieldWrite;
  return {key, kind, [] { return qel_row::MakeFieldWrite<C, F>(M); }};
}

// Copies a record member (vector, matrix...) between the receiver and the
// script's record: the getter fills the record the script passes, the setter
// reads it.
template <auto M>
constexpr TQelMethodRow QelRecordRead(std::u16string_view key) {
  using F = typename qel_row::MemberOf<decltype(M)>::Field;
  using C = typename qel_row::MemberOf<decltype(M)>::Class;
  return {key, TQelRowKind::RecordValue, [] { return qel_row::MakeRecordRead<C, F>(M); }};
}
template <auto M>
constexpr TQelMethodRow QelRecordWrite(std::u16string_view key) {
  using F = typename qel_row::MemberOf<decltype(M)>::Field;
  using C = typename qel_row::MemberOf<decltype(M)>::Class;
  return {key, TQelRowKind::RecordValue, [] { return qel_row::MakeRecordWrite<C, F>(M); }};
}

// A fixed value of a word or pair kind.
template <auto V>
constexpr TQelMethodRow QelConstant(std::u16string_view key) {
  return {key, TQelRowKind::Constant, [] { return qel_row::MakeConstant<decltype(V)>(V); }};
}

// Class-level: makes a T with the given arguments for the script, which
// frees it with TExternalObject.Free. T derives from TQelHostObject.
template <class T, class... A>
constexpr TQelMethodRow QelConstructor(std::u16string_view key) {
  return {key, TQelRowKind::Constructor, [] {
            return QelNativeOnData(std::function<std::uint32_t(qel_row::D&, typename qel_row::Wire<A>::Type...)>(
                [](qel_row::D& d, typename qel_row::Wire<A>::Type... a) {
                  auto o = std::make_shared<T>(qel_row::FromWire<A>(d, a)...);
                  o->HostClass = &TQelHostType<T>::Class();
                  return d.KeepHostObject(std::move(o));
                }));
          }};
}

// A routine of the module that belongs to no type: F with the arguments.
template <auto F>
constexpr TQelMethodRow QelRoutine(std::u16string_view key) {
  return {key, TQelRowKind::Forward, &qel_row::Traits<decltype(F)>::template MakeRoutine<F>};
}

// A class routine or process-wide instance: F without a receiver.
template <auto F>
constexpr TQelMethodRow QelClassLevel(std::u16string_view key) {
  return {key, TQelRowKind::ClassLevel, &qel_row::Traits<decltype(F)>::template MakeRoutine<F>};
}

// An adapter: F(receiver, arguments...) calls the host operation with what
// the script's overload leaves out.
template <auto F>
constexpr TQelMethodRow QelAdapter(std::u16string_view key) {
  return {key, TQelRowKind::Adapter, &qel_row::Traits<decltype(F)>::template MakeAdapter<F>};
}

// Does nothing (a receiver and no other argument).
constexpr TQelMethodRow QelEmpty(std::u16string_view key) {
  return {key, TQelRowKind::Empty,
          [] { return QelNative(std::function<void(std::uint32_t)>([](std::uint32_t) {})); }};
}

// A hand-written native.
constexpr TQelMethodRow QelLogic(std::u16string_view key, TQelRoutineMaker make, bool nilReceiver = false) {
  return {key, TQelRowKind::Logic, make, nilReceiver};
}

}  // namespace vesk
