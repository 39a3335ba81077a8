#pragma once
// Rows of the engine binding modules for routines over value records
// (vectors, matrices): a record argument crosses as the script's record
// (read as a copy, checked against the record's declared size), a non-const
// record or number reference is written back after the call, and a record
// result goes to one more record the script passes last, since typed natives
// write no record results.
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "Engine/script/ScriptEngine/QelLibFrame.h"
#include "Engine/util/VEStrings.h"
#include "Engine/util/VEVectors.h"

namespace vesk {

namespace api_row {

template <class T>
struct IsRecord : std::false_type {};
template <class T>
struct IsRecord<TGLVector2<T>> : std::true_type {};
template <class T>
struct IsRecord<TGLVector3<T>> : std::true_type {};
template <class T>
struct IsRecord<TGLVector4<T>> : std::true_type {};
template <class T, int N>
struct IsRecord<TMatrixN<T, N>> : std::true_type {};
template <class T>
inline constexpr bool kRecord = IsRecord<std::remove_cvref_t<T>>::value;

// One argument as the native receives it (W) and as the host routine takes it.
template <class A, class = void>
struct Slot {
  using W = A;
  A v;
  explicit Slot(W w) : v(w) {}
  A& Get() { return v; }
  void Done() {}
};
// Texts: UTF-16 at the boundary, UTF-8 in the engine.
template <class A>
struct Slot<A, std::enable_if_t<std::is_same_v<std::remove_cvref_t<A>, std::string> && !std::is_reference_v<A>>> {
  using W = std::u16string;
  std::string v;
  explicit Slot(const W& w) : v(EncodeUTF8(w)) {}
  std::string& Get() { return v; }
  void Done() {}
};
template <class A>
struct Slot<A, std::enable_if_t<kRecord<A> && !std::is_same_v<A, std::remove_cvref_t<A>&>>> {
  using R = std::remove_cvref_t<A>;
  using W = TQelRecordRef;
  R v;
  explicit Slot(W w) : v(w.Get<R>(0)) {}
  R& Get() { return v; }
  void Done() {}
};
// Non-const references: the record or number is written back.
template <class A>
struct Slot<A&, std::enable_if_t<!std::is_const_v<A> && kRecord<A>>> {
  using W = TQelRecordRef;
  A v;
  W ref;
  explicit Slot(W w) : v(w.Get<A>(0)), ref(w) {}
  A& Get() { return v; }
  void Done() { ref.Set<A>(0, v); }
};
template <class A>
struct Slot<A&, std::enable_if_t<!std::is_const_v<A> && std::is_arithmetic_v<A>>> {
  using W = TQelVar<A>;
  A v;
  W ref;
  explicit Slot(W w) : v(w.Get()), ref(w) {}
  A& Get() { return v; }
  void Done() { ref.Set(v); }
};

template <auto F, class R, class... A>
R Invoke(typename Slot<A>::W... w) {
  std::tuple<Slot<A>...> s{Slot<A>(w)...};
  if constexpr (std::is_void_v<R>) {
    std::apply([](auto&... x) { F(x.Get()...); }, s);
    std::apply([](auto&... x) { (x.Done(), ...); }, s);
  } else {
    R r = std::apply([](auto&... x) { return F(x.Get()...); }, s);
    std::apply([](auto&... x) { (x.Done(), ...); }, s);
    return r;
  }
}

template <class Sig>
struct Routine;
template <class R, class... A>
struct Routine<R (*)(A...)> {
  template <auto F>
  static std::unique_ptr<TQelNativeRoutine> Make() {
    if constexpr (kRecord<R>) {
      return QelNative(std::function<void(typename Slot<A>::W..., TQelRecordRef)>(
          [](typename Slot<A>::W... w, TQelRecordRef out) { out.Set<R>(0, Invoke<F, R, A...>(w...)); }));
    } else if constexpr (std::is_same_v<R, std::string>) {
      return QelNative(std::function<std::u16string(typename Slot<A>::W...)>(
          [](typename Slot<A>::W... w) { return DecodeUTF8(Invoke<F, R, A...>(w...)); }));
    } else {
      return QelNative(std::function<R(typename Slot<A>::W...)>(
          [](typename Slot<A>::W... w) { return Invoke<F, R, A...>(w...); }));
    }
  }
};

}  // namespace api_row

// A routine over records and numbers: F with the receiver record (if any)
// first, as the key orders them.
template <auto F>
constexpr TQelMethodRow VeskRecordRow(std::u16string_view key, TQelRowKind kind) {
  return {key, kind, &api_row::Routine<decltype(F)>::template Make<F>};
}

}  // namespace vesk
