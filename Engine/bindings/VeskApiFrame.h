#pragma once
// Rows of the engine binding modules for routines over value records
// (vectors, matrices): a record argument crosses as the script's record
// (read as a copy, checked against the record's declared size), a non-const
// record or number reference is written back after the call, and a record
// result goes to one more record the script passes last, since typed natives
// write no record results.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Engine/scriptlib/QelLibFrame.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/foundation/util/VEStrings.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

// Engine objects a script made: kept by the run time in a holder, so the
// engine class needs no script base; natives find the object through it.
struct TVeskKeptBase : TQelHostObject {
  virtual ~TVeskKeptBase() = default;
  virtual void* Value() = 0;
};
template <class T>
struct TVeskKept final : TVeskKeptBase {
  template <class... A>
  explicit TVeskKept(A&&... a) : value(std::forward<A>(a)...) {}
  void* Value() override { return &value; }
  T value;
};

// The kept objects a native of the bindings looked up, held until it returns:
// script code the native runs (an event it sends) may free them, and the
// native goes on with them. Freed then, they go when the call ends. One per
// native call on the thread's stack, innermost first (fibers copy script
// frames, never native ones, so the chain stays in stack order).
class TVeskCallPins {
 public:
  TVeskCallPins() : outer_(current_) { current_ = this; }
  ~TVeskCallPins() { current_ = outer_; }  // then the holders go, outside this call
  TVeskCallPins(const TVeskCallPins&) = delete;
  TVeskCallPins& operator=(const TVeskCallPins&) = delete;
  // kept stays alive until the innermost native call of this thread returns;
  // outside any call there is nothing to hold it for.
  static void Hold(std::shared_ptr<TQelHostObject>&& kept) {
    if (TVeskCallPins* c = current_; c && kept) c->Add(std::move(kept));
  }

 private:
  void Add(std::shared_ptr<TQelHostObject>&& kept) {
    // Most calls look up a receiver and an argument or two: no allocation.
    if (count_ < first_.size()) first_[count_++] = std::move(kept);
    else more_.push_back(std::move(kept));
  }
  static inline thread_local TVeskCallPins* current_ = nullptr;
  TVeskCallPins* outer_;
  std::size_t count_ = 0;
  std::array<std::shared_ptr<TQelHostObject>, 3> first_;
  std::vector<std::shared_ptr<TQelHostObject>> more_;
};

// QelReceiver with the kept object held for the running native call.
inline TQelReceiver VeskReceiver(TQelExecutionData& d, std::uint32_t handle, const TQelNativeClass& hostClass) {
  TQelReceiver r = QelReceiver(d, handle, hostClass);
  TVeskCallPins::Hold(std::shared_ptr<TQelHostObject>(r.Kept));
  return r;
}

// The engine object behind a receiver that passed T's class check, of host
// class T or one derived from it (single inheritance, so the base is at the
// object's address).
template <class T>
T* VeskObjectOf(const TQelReceiver& r) {
  if constexpr (std::is_base_of_v<TQelHostObject, T>) {
    return QelHostCast<T>(r.Object);
  } else if (r.Kept) {
    // Engine host classes are kept only through TVeskKept (the class check passed).
    return static_cast<T*>(static_cast<TVeskKeptBase*>(r.Kept.get())->Value());
  }
  return static_cast<T*>(r.Object);
}
// The engine object behind a handle; nil raises ENullReference unless nilAllowed.
template <class T>
T* VeskObject(TQelExecutionData& d, std::uint32_t handle, bool nilAllowed = false) {
  if (!handle && nilAllowed) return nullptr;
  // A host-owned object's remembered look-up: no holder to take, no lock.
  TQelExecutionData::THostRef ref;
  if (handle && d.CachedHostRef(handle, ref)) {
    const TQelNativeClass& wanted = TQelHostType<T>::Class();
    if (ref.HostClass != &wanted) QelCheckHostClass(ref.HostClass, wanted);
    return QelHostCast<T>(ref.Object);
  }
  TQelReceiver r = QelReceiver(d, handle, TQelHostType<T>::Class());
  T* object = VeskObjectOf<T>(r);
  TVeskCallPins::Hold(std::move(r.Kept));
  return object;
}

// A list the script owns (it made it, or a query gave it a new one). Natives
// that change a list take it as this: a host's own list (a level's object
// lists, the collision manager's entries) holds what the host moves or frees,
// so it stays read-only to scripts (EInvalidPointer).
template <class T>
struct TVeskOwn {
  T& List;
};
template <class T>
TVeskOwn<T> VeskOwn(TQelExecutionData& d, std::uint32_t handle) {
  const TQelReceiver r = VeskReceiver(d, handle, TQelHostType<T>::Class());
  if (!r.Kept) throw EQelHostError(QelHostClasses::InvalidPointer, "The list belongs to another owner");
  return {*VeskObjectOf<T>(r)};
}

// URL records: six text fields (scheme, host, port, path, file name,
// parameters), each a word holding the script address of its text holder.
TVEURL VeskReadURL(TQelExecutionData& d, TQelRecordRef record);
void VeskWriteURL(TQelExecutionData& d, TQelRecordRef record, const TVEURL& url);

namespace api_row {

using D = TQelExecutionData;

template <class T, class = void>
struct IsHost : std::false_type {};
template <class T>
struct IsHost<T, std::void_t<decltype(TQelHostType<T>::Class())>> : std::true_type {};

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
  Slot(D&, W w) : v(w) {}
  A& Get() { return v; }
  void Done() {}
};
// Engine objects: by reference never nil, by pointer nil allowed.
template <class A>
struct Slot<A&, std::enable_if_t<IsHost<std::remove_const_t<A>>::value>> {
  using W = std::uint32_t;
  A* v;
  Slot(D& d, W w) : v(VeskObject<std::remove_const_t<A>>(d, w)) {}
  A& Get() { return *v; }
  void Done() {}
};
template <class A>
struct Slot<A*, std::enable_if_t<IsHost<std::remove_const_t<A>>::value>> {
  using W = std::uint32_t;
  A* v;
  Slot(D& d, W w) : v(VeskObject<std::remove_const_t<A>>(d, w, true)) {}
  A*& Get() { return v; }
  void Done() {}
};
// Texts: UTF-16 at the boundary, UTF-8 in the engine.
template <class A>
struct Slot<A, std::enable_if_t<std::is_same_v<std::remove_cvref_t<A>, std::string> && !std::is_reference_v<A>>> {
  using W = TQelUTF8Text;
  std::string v;
  Slot(D&, W&& w) : v(std::move(w.Text)) {}
  std::string& Get() { return v; }
  void Done() {}
};
// A view of the text the call holds (it outlives the slots): nothing copied.
template <>
struct Slot<std::string_view> {
  using W = TQelUTF8Text;
  std::string_view v;
  Slot(D&, W&& w) : v(w.Text) {}
  std::string_view& Get() { return v; }
  void Done() {}
};
template <class A>
struct Slot<A, std::enable_if_t<kRecord<A> && !std::is_same_v<A, std::remove_cvref_t<A>&>>> {
  using R = std::remove_cvref_t<A>;
  using W = TQelRecordRef;
  R v;
  Slot(D&, W w) : v(w.Get<R>(0)) {}
  R& Get() { return v; }
  void Done() {}
};
// Non-const references: the record or number is written back.
template <class A>
struct Slot<A&, std::enable_if_t<!std::is_const_v<A> && kRecord<A>>> {
  using W = TQelRecordRef;
  A v;
  W ref;
  Slot(D&, W w) : v(w.Get<A>(0)), ref(w) {}
  A& Get() { return v; }
  void Done() { ref.Set<A>(0, v); }
};
template <class A>
struct Slot<A&, std::enable_if_t<!std::is_const_v<A> && std::is_arithmetic_v<A>>> {
  using W = TQelVar<A>;
  A v;
  W ref;
  Slot(D&, W w) : v(w.Get()), ref(w) {}
  A& Get() { return v; }
  void Done() { ref.Set(v); }
};

template <class A>
struct Slot<A, std::enable_if_t<std::is_same_v<std::remove_cvref_t<A>, TVEURL>>> {
  using W = TQelRecordRef;
  TVEURL v;
  Slot(D& d, W w) : v(VeskReadURL(d, w)) {}
  TVEURL& Get() { return v; }
  void Done() {}
};

template <class T>
struct Slot<TVeskOwn<T>> {
  using W = std::uint32_t;
  TVeskOwn<T> v;
  Slot(D& d, W w) : v(VeskOwn<T>(d, w)) {}
  TVeskOwn<T>& Get() { return v; }
  void Done() {}
};

template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {};

// The slots of one call, built left to right as a braced list does; no
// std::tuple, so each signature adds little code.
template <std::size_t I, class S>
struct Held {
  S s;
};
template <class Seq, class... S>
struct Slots;
template <std::size_t... I, class... S>
struct Slots<std::index_sequence<I...>, S...> : Held<I, S>... {};

// f over the slots; references are written back once f has returned. The
// caller holds a TVeskCallPins around it and the use of the result.
// Arguments by value are moved in (a text taken by value is not copied).
template <class R, class... A, std::size_t... I>
R InvokeOn(R (*f)(A...), std::index_sequence<I...>, D& d, typename Slot<A>::W&&... w) {
  Slots<std::index_sequence<I...>, Slot<A>...> s{Held<I, Slot<A>>{Slot<A>(d, std::move(w))}...};
  if constexpr (std::is_void_v<R>) {
    f(std::forward<A>(static_cast<Held<I, Slot<A>>&>(s).s.Get())...);
    (static_cast<Held<I, Slot<A>>&>(s).s.Done(), ...);
  } else {
    R r = f(std::forward<A>(static_cast<Held<I, Slot<A>>&>(s).s.Get())...);
    (static_cast<Held<I, Slot<A>>&>(s).s.Done(), ...);
    return r;
  }
}
// The wire values pass by reference down to their slots: a text is moved once.
template <class R, class... A>
R Invoke(R (*f)(A...), D& d, typename Slot<A>::W&&... w) {
  return InvokeOn(f, std::index_sequence_for<A...>{}, d, std::move(w)...);
}

// The native over f (made once per signature: f is a run-time pointer).
template <class R, class... A>
auto Call(const TQelHostRoutine& h, D& d, typename Slot<A>::W... w) {
  const auto f = QelHostRoutineAs<R (*)(A...)>(h);
  // Until the result is handed over: it may be (a part of) an object held.
  TVeskCallPins pins;
  if constexpr (IsShared<R>::value) {
    // A new object for the script, which frees it with Free; nil for none.
    R o = Invoke(f, d, std::move(w)...);
    return o ? d.KeepHostObject(std::move(o)) : std::uint32_t{0};
  } else if constexpr (std::is_same_v<R, std::string>) {
    return DecodeUTF8(Invoke(f, d, std::move(w)...));
  } else if constexpr (std::is_pointer_v<R>) {
    using U = std::remove_cv_t<std::remove_pointer_t<R>>;
    U* o = const_cast<U*>(Invoke(f, d, std::move(w)...));
    // Objects that carry their host class present as it (an element as its kind).
    if constexpr (std::is_base_of_v<TQelHostObject, U>)
      if (o && o->HostClass) return QelHostHandle(d, o, *o->HostClass);
    return QelHostHandle(d, o, TQelHostType<U>::Class());
  } else {
    return Invoke(f, d, std::move(w)...);
  }
}
// Record and URL results go to the record the script passes last.
template <class R, class... A>
void CallToRecord(const TQelHostRoutine& h, D& d, typename Slot<A>::W... w, TQelRecordRef out) {
  const auto f = QelHostRoutineAs<R (*)(A...)>(h);
  TVeskCallPins pins;
  if constexpr (std::is_same_v<R, TVEURL>) VeskWriteURL(d, out, Invoke(f, d, std::move(w)...));
  else out.Set<R>(0, Invoke(f, d, std::move(w)...));
}

// The native over a host routine whose wire values the direct path takes:
// a call read straight from the slots goes to the thunk itself, with the
// decoded values made in its parameters (no std::function and no forwarding
// layer between, each a call and a move of every text). Marshalled calls go
// the base's way.
template <class R, class... W>
class TBoundNative final : public TQelTypedNative<R, W...> {
 public:
  TBoundNative(TQelHostThunk<R, W...> thunk, TQelHostRoutine routine)
      : TQelTypedNative<R, W...>(qel_row::TBound<R, W...>{thunk, routine}), thunk_(thunk), routine_(routine) {}

  bool InvokeDirect(TQelExecutionContext& context, const TQelMetaEntry& meta) override {
    using namespace qel_native;
    // The meta entry last found to fit; another one is checked again.
    if (direct_.load(std::memory_order_acquire) != &meta) {
      if (!DirectFits(meta, kShapes, ShapeOf<R>())) return false;
      direct_.store(&meta, std::memory_order_release);
    }
    TDirectCall call(context, meta);
    Run(call, std::index_sequence_for<W...>{});
    return true;
  }

 private:
  static constexpr std::array<qel_native::TShape, sizeof...(W)> kShapes = {qel_native::ShapeOf<W>()...};

  template <std::size_t... I>
  void Run(qel_native::TDirectCall& call, std::index_sequence<I...>) {
    using namespace qel_native;
    if constexpr (std::is_void_v<R>) {
      thunk_(routine_, call.Data(), DecodeDirect<W>(call, static_cast<std::int32_t>(I))...);
      call.StoreResult({});
    } else {
      call.StoreResult(ResultWordsOf(thunk_(routine_, call.Data(), DecodeDirect<W>(call, static_cast<std::int32_t>(I))...)));
    }
  }

  TQelHostThunk<R, W...> thunk_;
  TQelHostRoutine routine_;
  std::atomic<const TQelMetaEntry*> direct_{nullptr};
};
template <class R, class... W>
std::unique_ptr<TQelNativeRoutine> Bound(TQelHostThunk<R, W...> thunk, TQelHostRoutine routine) {
  if constexpr ((qel_native::kDirectArg<W> && ...) && qel_native::kDirectResult<R>)
    return std::make_unique<TBoundNative<R, W...>>(thunk, routine);
  else return QelNativeBound(thunk, routine);
}

template <class R, class... A>
std::unique_ptr<TQelNativeRoutine> MakeRoutineOf(R (*f)(A...)) {
  if constexpr (kRecord<R> || std::is_same_v<R, TVEURL>) return QelNativeBound(&CallToRecord<R, A...>, QelHostRoutine(f));
  else return Bound(&Call<R, A...>, QelHostRoutine(f));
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

}  // namespace api_row

namespace api_row {
// A function over the run time's data, in a call that holds what it looks up.
template <class F>
struct CallPinned;
template <class R, class... Args>
struct CallPinned<R (*)(TQelExecutionData&, Args...)> {
  static R Call(const TQelHostRoutine& h, TQelExecutionData& d, Args... a) {
    TVeskCallPins pins;
    return QelHostRoutineAs<R (*)(TQelExecutionData&, Args...)>(h)(d, std::forward<Args>(a)...);
  }
};
}  // namespace api_row

// A hand-written native over the run time's data.
template <auto F>
std::unique_ptr<TQelNativeRoutine> VeskNative() {
  return QelNativeBound(&api_row::CallPinned<decltype(F)>::Call, QelHostRoutine(F));
}

// Makes a T for the script, which frees it with Free.
template <class T>
constexpr TQelMethodRow VeskConstructor(std::u16string_view key) {
  return {key, TQelRowKind::Constructor, [] {
            return QelNativeBound(
                +[](const TQelHostRoutine&, TQelExecutionData& d) -> std::uint32_t {
                  auto o = std::make_shared<TVeskKept<T>>();
                  o->HostClass = &TQelHostType<T>::Class();
                  return d.KeepHostObject(std::move(o));
                },
                TQelHostRoutine{});
          }};
}

// A routine over records and numbers: F with the receiver record (if any)
// first, as the key orders them.
template <auto F>
constexpr TQelMethodRow VeskRecordRow(std::u16string_view key, TQelRowKind kind) {
  return {key, kind, &api_row::Routine<decltype(F)>::template Make<F>};
}

}  // namespace vesk
