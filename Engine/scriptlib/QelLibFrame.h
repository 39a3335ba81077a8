#pragma once
// The frame of the script library modules: declarative binding tables (one
// row per key, class and exception), the templates that turn a row into a
// typed native through QelNative/QelNativeOnData, and the registration of a
// module's method units.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Engine/qel/QelHostReceiver.h"
#include "Engine/qel/QelNativeCalls.h"
#include "Engine/qel/QelUnitManager.h"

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

// Natives over host routines -------------------------------------------------------------

// A host routine (function, member or field pointer, or a constant) kept as
// bytes, so that what holds it and calls it is made once per wire signature
// (and compiled once, in QelLibFrame.cpp, for the signatures listed in
// QelNativeSignatures.h); only the small thunk that casts it back and calls
// it is made per host signature.
struct TQelHostRoutine {
  unsigned char Bytes[16] = {};
};
template <class P>
TQelHostRoutine QelHostRoutine(P p) {
  static_assert(sizeof(P) <= sizeof(TQelHostRoutine::Bytes) && std::is_trivially_copyable_v<P>);
  TQelHostRoutine h;
  std::memcpy(h.Bytes, &p, sizeof(P));
  return h;
}
template <class P>
P QelHostRoutineAs(const TQelHostRoutine& h) {
  P p;
  std::memcpy(&p, h.Bytes, sizeof(P));
  return p;
}

template <class R, class... Args>
using TQelHostThunk = R (*)(const TQelHostRoutine&, TQelExecutionData&, Args...);

namespace qel_row {
template <class R, class... Args>
struct TBound {
  TQelHostThunk<R, Args...> Thunk;
  TQelHostRoutine Routine;
  R operator()(TQelExecutionData& d, Args... a) const { return Thunk(Routine, d, std::forward<Args>(a)...); }
};
// A function over the run time's data, kept as a host routine.
template <class F>
struct CallOnData;
template <class R, class... Args>
struct CallOnData<R (*)(TQelExecutionData&, Args...)> {
  static R Call(const TQelHostRoutine& h, TQelExecutionData& d, Args... a) {
    return QelHostRoutineAs<R (*)(TQelExecutionData&, Args...)>(h)(d, std::forward<Args>(a)...);
  }
};
}  // namespace qel_row

// The native whose calls go to thunk(routine, data, arguments...).
template <class R, class... Args>
std::unique_ptr<TQelNativeRoutine> QelNativeBound(TQelHostThunk<R, Args...> thunk, TQelHostRoutine routine) {
  return QelNativeOnData(std::function<R(TQelExecutionData&, Args...)>(qel_row::TBound<R, Args...>{thunk, routine}));
}
#define VX_QEL_EXTERN_BOUND(R, ...)                                                  \
  extern template std::unique_ptr<TQelNativeRoutine> QelNativeBound<R __VA_OPT__(, ) __VA_ARGS__>( \
      TQelHostThunk<R __VA_OPT__(, ) __VA_ARGS__>, TQelHostRoutine);
VX_QEL_NATIVE_SIGNATURES(VX_QEL_EXTERN_BOUND)
#undef VX_QEL_EXTERN_BOUND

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
template <class C, class R, class P, class... A>
typename Wire<R>::Type CallMember(const TQelHostRoutine& h, D& d, std::uint32_t self, typename Wire<A>::Type... a) {
  const P m = QelHostRoutineAs<P>(h);
  C& o = Self<std::remove_const_t<C>>(d, self);
  if constexpr (std::is_void_v<R>) (o.*m)(FromWire<A>(d, a)...);
  else return ToWire(d, (o.*m)(FromWire<A>(d, a)...));
}
template <class C, class R, class... A, class P>
std::unique_ptr<TQelNativeRoutine> MakeMemberOf(P m) {
  return QelNativeBound(&CallMember<C, R, P, A...>, QelHostRoutine(m));
}
template <auto M, class C, class R, class... A>
std::unique_ptr<TQelNativeRoutine> MakeMember() {
  return MakeMemberOf<C, R, A...>(M);
}

// F(receiver, arguments...).
template <class R, class C, class... Rest>
typename Wire<R>::Type CallAdapter(const TQelHostRoutine& h, D& d, std::uint32_t self, typename Wire<Rest>::Type... a) {
  const auto f = QelHostRoutineAs<R (*)(C&, Rest...)>(h);
  C& o = Self<C>(d, self);
  if constexpr (std::is_void_v<R>) f(o, FromWire<Rest>(d, a)...);
  else return ToWire(d, f(o, FromWire<Rest>(d, a)...));
}
template <class R, class C, class... Rest>
std::unique_ptr<TQelNativeRoutine> MakeAdapterFor(R (*f)(C&, Rest...)) {
  return QelNativeBound(&CallAdapter<R, C, Rest...>, QelHostRoutine(f));
}
// F(arguments...), no receiver.
template <class R, class... A>
typename Wire<R>::Type CallRoutine(const TQelHostRoutine& h, D& d, typename Wire<A>::Type... a) {
  const auto f = QelHostRoutineAs<R (*)(A...)>(h);
  if constexpr (std::is_void_v<R>) f(FromWire<A>(d, a)...);
  else return ToWire(d, f(FromWire<A>(d, a)...));
}
template <class R, class... A>
std::unique_ptr<TQelNativeRoutine> MakeRoutineFor(R (*f)(A...)) {
  return QelNativeBound(&CallRoutine<R, A...>, QelHostRoutine(f));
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
typename Wire<F>::Type ReadField(const TQelHostRoutine& h, D& d, std::uint32_t self) {
  return ToWire(d, F(Self<C>(d, self).*QelHostRoutineAs<F C::*>(h)));
}
template <class C, class F>
void WriteField(const TQelHostRoutine& h, D& d, std::uint32_t self, typename Wire<F>::Type v) {
  Self<C>(d, self).*QelHostRoutineAs<F C::*>(h) = FromWire<F>(d, v);
}
template <class C, class F>
void ReadRecord(const TQelHostRoutine& h, D& d, std::uint32_t self, TQelRecordRef to) {
  to.Set<F>(0, Self<C>(d, self).*QelHostRoutineAs<F C::*>(h));
}
template <class C, class F>
void WriteRecord(const TQelHostRoutine& h, D& d, std::uint32_t self, TQelRecordRef from) {
  Self<C>(d, self).*QelHostRoutineAs<F C::*>(h) = from.Get<F>(0);
}
template <class T>
T ReadConstant(const TQelHostRoutine& h, D&) {
  return QelHostRoutineAs<T>(h);
}
template <class C, class F>
std::unique_ptr<TQelNativeRoutine> MakeFieldRead(F C::*m) {
  return QelNativeBound(&ReadField<C, F>, QelHostRoutine(m));
}
template <class C, class F>
std::unique_ptr<TQelNativeRoutine> MakeFieldWrite(F C::*m) {
  return QelNativeBound(&WriteField<C, F>, QelHostRoutine(m));
}
template <class C, class F>
std::unique_ptr<TQelNativeRoutine> MakeRecordRead(F C::*m) {
  return QelNativeBound(&ReadRecord<C, F>, QelHostRoutine(m));
}
template <class C, class F>
std::unique_ptr<TQelNativeRoutine> MakeRecordWrite(F C::*m) {
  return QelNativeBound(&WriteRecord<C, F>, QelHostRoutine(m));
}
template <class T>
std::unique_ptr<TQelNativeRoutine> MakeConstant(T v) {
  return QelNativeBound(&ReadConstant<T>, QelHostRoutine(v));
}

// Makes a T from the arguments for the script, which frees it with Free.
template <class T, class... A>
std::uint32_t Construct(const TQelHostRoutine&, D& d, typename Wire<A>::Type... a) {
  auto o = std::make_shared<T>(FromWire<A>(d, a)...);
  o->HostClass = &TQelHostType<T>::Class();
  return d.KeepHostObject(std::move(o));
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
  return {key, TQelRowKind::Constructor,
          [] { return QelNativeBound(&qel_row::Construct<T, A...>, TQelHostRoutine{}); }};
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
