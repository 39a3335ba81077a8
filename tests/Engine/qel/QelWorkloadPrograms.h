#pragma once
// Programs of kinds the benchmark programs of QelBenchPrograms.h do not hold,
// as a compiler lays them out: a recursive quicksort over an Integer array, an
// escape-time fractal in Doubles, a tree of small objects made, counted and
// freed, a product of matrices kept as arrays of arrays of Double, lookups in
// a list of text keys, and a text joined from an array with a separator.
// Each comes in every layout of `Work`; every layout gives the same result.
// The benchmark times them against Lua; the tests run them small.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QelBenchPrograms.h"

namespace vesk::test::programs {

// Copies: counters Integer, loop limits constants, operands pushed as copies,
// index before element size, tests as `left rel right` jumping when true.
// Limits64: counters Int64 with limits in variables, tests negated (jump when
// false), commutative operands swapped (s := x + s), counters stepped by
// `i := i + 1`. Shared: read-only variables pushed shared, updates made on
// the variable pushed shared, element size before index, tests with their
// operands swapped, limits in variables. Fields: the program's state (sums,
// arrays, texts, Doubles) held in fields of an object.
enum class Work { Copies, Limits64, Shared, Fields };
constexpr Work kWorkLayouts[] = {Work::Copies, Work::Limits64, Work::Shared, Work::Fields};
inline const char* WorkLayoutName(Work w) {
  switch (w) {
    case Work::Copies: return "copies";
    case Work::Limits64: return "limits64";
    case Work::Shared: return "shared";
    case Work::Fields: return "fields";
  }
  return "";
}
inline std::u16string WorkName(const char16_t* program, Work w) {
  std::u16string name = program;
  for (const char* c = WorkLayoutName(w); *c; ++c) name += static_cast<char16_t>(*c);
  return name;
}

// A variable of the method being laid out: a slot of its frame, or (field ≥ 0)
// a field of the object that slot holds.
struct WVar {
  std::int32_t slot = -1;
  std::int32_t field = -1;
  std::uint8_t kind = 0;
};
// An inclusive loop limit: a variable in the layouts that keep limits in
// variables, else the constant.
struct WLimit {
  WVar var;
  std::int64_t value = 0;
};

// Lays out one method, tracking the frame's height so that every variable is
// addressed from the top as the operations expect.
class TWorkCode {
 public:
  using Fn = std::function<void()>;
  using Label = TQelImageBuilder::Label;

  // frame: the slots the method starts with (result, parameters, return address).
  TWorkCode(TQelImageBuilder& b, Work w, std::int32_t frame) : b_(b), w_(w), depth_(frame), base_(frame) {}

  Work Layout() const { return w_; }
  bool IsShared() const { return w_ == Work::Shared; }
  bool IsFields() const { return w_ == Work::Fields; }
  std::uint8_t Counter() const { return w_ == Work::Limits64 ? qvInt64 : qvInteger; }

  void Emit(std::uint8_t op, std::int32_t a, std::int32_t b, std::int32_t delta) {
    b_.Emit(op, a, b);
    depth_ += delta;
  }
  Label NewLabel() { return b_.NewLabel(); }
  void Bind(Label l) { b_.Bind(l); }
  void Jump(Label l) { b_.EmitJump(ocJumpA, l); }

  // Constants.
  void Const(std::uint8_t kind, std::int64_t v) {
    if (kind == qvInt64) {
      PushInt64(b_, v);
      ++depth_;
    } else {
      Emit(ocPushIntA, static_cast<std::int32_t>(v), 0, 1);
    }
  }
  void Num(std::int64_t v) { Const(Counter(), v); }
  void Real(double d) {
    PushDouble(b_, d);
    ++depth_;
  }
  void Text(std::int32_t index) { Emit(ocPushString, index, 0, 1); }
  void Nil() { Emit(ocPushPointer, 0, 0, 1); }

  // New locals.
  WVar Local(std::uint8_t kind, std::int64_t v = 0) {
    if (kind == qvDouble) Real(static_cast<double>(v));
    else if (kind == qvString || kind == qvObject || kind == qvDynArray) Emit(ocPushNew, K(kind), 0, 1);
    else Const(kind, v);
    return {depth_ - 1, -1, kind};
  }
  WVar LocalArray(std::int32_t type) {
    WVar v = Local(qvDynArray);
    Emit(ocLocalNewArray, 0, type, 0);
    return v;
  }
  // o := cls.Create
  WVar LocalObject(std::int32_t cls) {
    Emit(ocPushNew, K(qvObject), 0, 1);
    Emit(ocPushNew, K(qvObject), 0, 1);
    Emit(ocNewObject, 0, cls, 0);
    Emit(ocPopA, 0, 0, -1);
    return {depth_ - 1, -1, qvObject};
  }
  // A limit: a new local in the layouts that keep limits in variables.
  WLimit Limit(std::int64_t value) {
    if (w_ == Work::Limits64 || w_ == Work::Shared) return {Local(Counter(), value), value};
    return {{}, value};
  }
  void Push(const WLimit& l) {
    if (l.var.slot >= 0) Push(l.var);
    else Num(l.value);
  }

  std::int32_t Rel(std::int32_t slot) const { return slot - depth_ + 1; }

  // A variable for reading: a local copied or shared, a field as a reference.
  void Push(const WVar& v) {
    if (v.field >= 0) return FieldRef(v);
    Emit(IsShared() ? ocPushVarShared : ocPushVarCopy, Rel(v.slot), 0, 1);
  }
  // A value of its own (an operation's left side, an argument).
  void Load(const WVar& v) {
    if (v.field >= 0) {
      FieldRef(v);
      Emit(ocDetach, 0, 0, 0);
      return;
    }
    Emit(ocPushVarCopy, Rel(v.slot), 0, 1);
  }
  void Arg(const WVar& v) {
    if (v.field >= 0) Load(v);
    else Push(v);
  }
  void FieldRef(const WVar& v) {
    Emit(IsShared() ? ocPushVarShared : ocPushVarCopy, Rel(v.slot), 0, 1);
    Emit(ocFieldRef, v.field, F(v.kind), 0);
  }
  void Operate(std::uint8_t op) { Emit(ocOperate, K(op), 0, -1); }
  void Pop(std::int32_t n) {
    if (n == 1) Emit(ocPopA, 0, 0, -1);
    else if (n > 1) Emit(ocPopMany, n << 24, 0, -n);
  }

  // v := value
  void Assign(const WVar& v, const Fn& value) {
    if (v.field >= 0) {
      FieldRef(v);
      value();
      Emit(ocStoreToOffset, -1, 0, -1);
      Pop(1);
      return;
    }
    value();
    Emit(ocPopToVar, Rel(v.slot), 0, -1);
  }
  // v := v op1 x1 op2 x2 ...; with one commutative operation of operands of
  // one kind Limits64 writes v := x op v.
  void Update(const WVar& v, std::vector<std::pair<std::uint8_t, Fn>> steps, bool swappable = false) {
    if (v.field >= 0) {
      FieldRef(v);
      Load(v);
      for (auto& [op, x] : steps) x(), Operate(op);
      Emit(ocStoreToOffset, -1, 0, -1);
      Pop(1);
    } else if (IsShared()) {
      Emit(ocPushVarShared, Rel(v.slot), 0, 1);
      for (auto& [op, x] : steps) x(), Operate(op);
      Pop(1);
    } else if (w_ == Work::Limits64 && swappable && steps.size() == 1) {
      steps[0].second();
      Emit(ocPushVarCopy, Rel(v.slot), 0, 1);
      Operate(steps[0].first);
      Emit(ocPopToVar, Rel(v.slot), 0, -1);
    } else {
      Emit(ocPushVarCopy, Rel(v.slot), 0, 1);
      for (auto& [op, x] : steps) x(), Operate(op);
      Emit(ocPopToVar, Rel(v.slot), 0, -1);
    }
  }
  void Step(const WVar& v, int by) {
    if (v.field >= 0) {
      FieldRef(v);
      Emit(by > 0 ? ocLocalIncrement : ocLocalDecrement, 0, 1, 0);
      Pop(1);
    } else if (w_ == Work::Limits64) {
      Update(v, {{by > 0 ? qoAdd : qoSubtract, [this] { Num(1); }}});
    } else {
      Emit(by > 0 ? ocLocalIncrement : ocLocalDecrement, Rel(v.slot), 1, 0);
    }
  }
  void Inc(const WVar& v) { Step(v, 1); }
  void Dec(const WVar& v) { Step(v, -1); }

  // A reference on element [index] of the array `array` pushes.
  void ElementOf(const Fn& array, const Fn& index, std::int32_t size, std::uint8_t kind) {
    array();
    if (IsShared()) {
      Emit(ocPushIntA, size, 0, 1);
      index();
    } else {
      index();
      Emit(ocPushIntA, size, 0, 1);
    }
    Operate(qoMultiply);
    Emit(ocIndexRef, K(kind), 0, -1);
  }
  void Element(const WVar& array, const Fn& index, std::int32_t size, std::uint8_t kind) {
    ElementOf([&] { Push(array); }, index, size, kind);
  }
  void Element(const WVar& array, const WVar& index, std::int32_t size, std::uint8_t kind) {
    Element(array, [&] { Push(index); }, size, kind);
  }
  // target (a reference it pushes) := value
  void Store(const Fn& target, const Fn& value) {
    target();
    value();
    Emit(ocStoreToOffset, -1, 0, -1);
    Pop(1);
  }

  // Jumps to target when left rel right.
  void If(std::uint8_t rel, const Fn& left, const Fn& right, Label target) {
    if (w_ == Work::Limits64) {
      left();
      right();
      Emit(ocCompare, K(Negated(rel)), 0, -1);
      b_.EmitJump(ocJumpIfZero, target);
    } else if (IsShared()) {
      right();
      left();
      Emit(ocCompare, K(Swapped(rel)), 0, -1);
      b_.EmitJump(ocJumpIfNotZero, target);
    } else {
      left();
      right();
      Emit(ocCompare, K(rel), 0, -1);
      b_.EmitJump(ocJumpIfNotZero, target);
    }
    --depth_;
  }
  void If(std::uint8_t rel, const WVar& left, const WVar& right, Label target) {
    If(rel, [&] { Push(left); }, [&] { Push(right); }, target);
  }
  // Jumps to target when the object v is nil: against a nil constant, or the
  // object tested as it is.
  void IfNil(const WVar& v, Label target) {
    if (w_ == Work::Copies || w_ == Work::Fields) return If(qrEqual, [&] { Push(v); }, [&] { Nil(); }, target);
    Push(v);
    b_.EmitJump(ocJumpIfZero, target);
    --depth_;
  }

  // for i := from to limit do body
  void For(const WVar& i, std::int64_t from, const WLimit& limit, const Fn& body) {
    auto top = NewLabel(), end = NewLabel();
    Assign(i, [&] { Num(from); });
    Bind(top);
    If(qrGreater, [&] { Push(i); }, [&] { Push(limit); }, end);
    body();
    Inc(i);
    Jump(top);
    Bind(end);
  }

  // SetLength on an array variable, or on the reference `target` pushes.
  void SetLength(const WVar& v, std::int32_t type, const Fn& length) {
    if (v.field >= 0) return SetLengthOf([&] { FieldRef(v); }, type, length);
    length();
    Emit(ocArraySetLength, type, Rel(v.slot) + 1, -1);
  }
  void SetLengthOf(const Fn& target, std::int32_t type, const Fn& length) {
    target();
    length();
    Emit(ocArraySetLength, type, 0, -1);
    Pop(1);
  }
  void FreeArray(const WVar& v) {
    if (v.field >= 0) return FreeArrayOf([&] { FieldRef(v); });
    Emit(ocLocalFreeArray, Rel(v.slot), 0, 0);
  }
  void FreeArrayOf(const Fn& target) {
    target();
    Emit(ocLocalFreeArray, 0, 0, 0);
    Pop(1);
  }
  void FreeObject(const WVar& v) {
    Load(v);
    Emit(ocFreeObject, 0, 0, 0);
    Pop(1);
  }

  // A call of the method at start (meta index meta); result 0 for none.
  void Call(std::int32_t meta, std::int32_t start, std::uint8_t result, std::int32_t argCount, const Fn& args) {
    if (result) Emit(ocPushNew, K(result), 0, 1);
    args();
    auto after = NewLabel();
    b_.EmitJump(ocPushReturn, after, meta + 1);
    b_.Emit(ocJumpA, start);
    Bind(after);
    Pop(argCount);
  }
  // Pops the locals and returns; the height stays for the code after it.
  void Return() {
    const std::int32_t height = depth_;
    Pop(depth_ - base_);
    b_.Emit(ocReturn);
    depth_ = height;
  }

  static std::uint8_t Negated(std::uint8_t rel) {
    switch (rel) {
      case qrLess: return qrGreaterOrEqual;
      case qrGreaterOrEqual: return qrLess;
      case qrGreater: return qrLessOrEqual;
      case qrLessOrEqual: return qrGreater;
      case qrEqual: return qrNotEqual;
      default: return qrEqual;
    }
  }
  static std::uint8_t Swapped(std::uint8_t rel) {
    switch (rel) {
      case qrLess: return qrGreater;
      case qrGreater: return qrLess;
      case qrGreaterOrEqual: return qrLessOrEqual;
      case qrLessOrEqual: return qrGreaterOrEqual;
      default: return rel;
    }
  }

 private:
  TQelImageBuilder& b_;
  Work w_;
  std::int32_t depth_;
  std::int32_t base_;
};

// A class of `size` bytes whose text fields (offsets) start as empty texts.
inline std::int32_t AddStateClass(TQelImageBuilder& b, std::u16string name, std::int32_t size,
                                  const std::vector<std::int32_t>& texts = {}) {
  TQelEntrySpec e;
  e.Kind = mkClass;
  e.Name = std::move(name);
  e.UnitName = u"Bench";
  e.ParamCount = size;
  for (std::int32_t at : texts) e.TypeList.push_back({at, 0, qvString});
  return b.AddMeta(e);
}

// The state of a program: fields of an object in the Fields layout (8 bytes
// each), else new locals.
class TWorkState {
 public:
  TWorkState(TWorkCode& c, TQelImageBuilder& b, const char16_t* name, std::int32_t fields,
             const std::vector<std::int32_t>& textFields = {})
      : c_(c) {
    if (c.IsFields()) self_ = c.LocalObject(AddStateClass(b, name, fields * 8, textFields));
  }
  WVar Var(std::uint8_t kind, double initial = 0) {
    if (!c_.IsFields()) return c_.Local(kind, static_cast<std::int64_t>(initial));
    WVar v{self_.slot, next_, kind};
    next_ += 8;
    if (kind != qvString && kind != qvDynArray && kind != qvObject) {
      c_.Assign(v, [&] {
        if (kind == qvDouble) c_.Real(initial);
        else c_.Const(kind, static_cast<std::int64_t>(initial));
      });
    }
    return v;
  }
  void Free() {
    if (self_.slot >= 0) c_.FreeObject(self_);
  }

 private:
  TWorkCode& c_;
  WVar self_;
  std::int32_t next_ = 0;
};

// LCG the sort's data come from: x := (x * 25173 + 13849) and 65535, from x = 1.
constexpr std::int32_t kSortMultiplier = 25173, kSortIncrement = 13849, kSortMask = 65535;

// a: array of Integer filled from the LCG; Sort(a, 0, count - 1) (Hoare's
// scheme, the middle element as pivot, recursing on both sides);
// Result := sum of (a[i] xor i) as Int64.
inline std::int32_t AddQuickSort(TQelImageBuilder& b, std::int32_t count, Work w) {
  const std::int32_t type = AddArrayType(b, u"TSortItems", 4, qvInteger);
  const bool fields = w == Work::Fields;
  const std::int32_t holder = fields ? b.AddClass(u"TSorter", u"Bench", 8) : -1;
  // procedure Sort(a | Self, lo, hi)
  const std::int32_t sortMeta = static_cast<std::int32_t>(b.Metas().size());
  const std::int32_t sort = b.Here();
  {
    TWorkCode c(b, w, 4);  // [a | Self, lo, hi, return]
    const std::uint8_t n = c.Counter();
    const WVar first{0, -1, fields ? qvObject : qvDynArray};
    const WVar a = fields ? WVar{0, 0, qvDynArray} : first;
    const WVar lo{1, -1, n}, hi{2, -1, n};
    const WVar i = c.Local(n), j = c.Local(n), p = c.Local(qvInteger), t = c.Local(qvInteger);
    auto loop = c.NewLabel(), scanI = c.NewLabel(), doneI = c.NewLabel(), scanJ = c.NewLabel(), doneJ = c.NewLabel(),
         noSwap = c.NewLabel(), right = c.NewLabel(), end = c.NewLabel();
    c.Assign(i, [&] { c.Push(lo); });
    c.Assign(j, [&] { c.Push(hi); });
    c.Assign(p, [&] {
      c.Element(a, [&] {
        c.Load(lo);
        c.Push(hi);
        c.Operate(qoAdd);
        c.Num(1);
        c.Operate(qoShiftRight);
      }, 4, qvInteger);
    });
    c.Bind(loop);
    c.Bind(scanI);  // while a[i] < p do Inc(i)
    c.If(qrGreaterOrEqual, [&] { c.Element(a, i, 4, qvInteger); }, [&] { c.Push(p); }, doneI);
    c.Inc(i);
    c.Jump(scanI);
    c.Bind(doneI);
    c.Bind(scanJ);  // while p < a[j] do Dec(j)
    c.If(qrGreaterOrEqual, [&] { c.Push(p); }, [&] { c.Element(a, j, 4, qvInteger); }, doneJ);
    c.Dec(j);
    c.Jump(scanJ);
    c.Bind(doneJ);
    c.If(qrGreater, i, j, noSwap);
    c.Assign(t, [&] { c.Element(a, i, 4, qvInteger); });
    c.Store([&] { c.Element(a, i, 4, qvInteger); }, [&] { c.Element(a, j, 4, qvInteger); });
    c.Store([&] { c.Element(a, j, 4, qvInteger); }, [&] { c.Push(t); });
    c.Inc(i);
    c.Dec(j);
    c.Bind(noSwap);
    c.If(qrLessOrEqual, i, j, loop);  // until i > j
    // if from < to then Sort(a, from, to)
    auto recurse = [&](const WVar& from, const WVar& to, TWorkCode::Label skip) {
      c.If(qrGreaterOrEqual, from, to, skip);
      c.Call(sortMeta, sort, 0, 3, [&] {
        c.Arg(first);
        c.Push(from);
        c.Push(to);
      });
      c.Bind(skip);
    };
    recurse(lo, j, right);
    recurse(i, hi, end);
    c.Return();
  }
  b.AddMethod(WorkName(u"Sort", w), u"Bench", sort, Kinds({fields ? qvObject : qvDynArray, qvInteger, qvInteger}));
  const std::int32_t start = b.Here();
  TWorkCode c(b, w, 2);  // [result, return]
  const WVar self = fields ? c.LocalObject(holder) : WVar{};
  const WVar a = fields ? WVar{self.slot, 0, qvDynArray} : c.LocalArray(type);
  const WVar x = c.Local(qvInteger, 1), i = c.Local(c.Counter()), s = c.Local(qvInt64);
  const WLimit last = c.Limit(count - 1);
  c.SetLength(a, type, [&] { c.Const(qvInteger, count); });
  c.For(i, 0, last, [&] {
    c.Assign(x, [&] {
      c.Load(x);
      c.Const(qvInteger, kSortMultiplier);
      c.Operate(qoMultiply);
      c.Const(qvInteger, kSortIncrement);
      c.Operate(qoAdd);
      c.Const(qvInteger, kSortMask);
      c.Operate(qoBitAnd);
    });
    c.Store([&] { c.Element(a, i, 4, qvInteger); }, [&] { c.Push(x); });
  });
  c.Call(sortMeta, sort, 0, 3, [&] {
    c.Arg(fields ? self : a);
    c.Num(0);
    c.Push(last);
  });
  c.For(i, 0, last, [&] {
    c.Update(s, {{qoAdd, [&] {
                    c.Element(a, i, 4, qvInteger);
                    c.Push(i);
                    c.Operate(qoBitXor);
                  }}});
  });
  c.Assign({0, -1, qvInt64}, [&] { c.Push(s); });
  c.FreeArray(a);
  if (fields) c.FreeObject(self);
  c.Return();
  return b.AddMethod(WorkName(u"QuickSort", w), u"Bench", start, "", qvInt64);
}

// The escape-time fractal over width × height points of [-2, 1] × [-1, 1]:
// for each, z := z² + c from 0 while |z|² <= 4, at most limit rounds;
// Result := the rounds of all points (Int64).
inline std::int32_t AddFractal(TQelImageBuilder& b, std::int32_t width, std::int32_t height, std::int32_t limit,
                               Work w) {
  const std::int32_t start = b.Here();
  TWorkCode c(b, w, 2);  // [result, return]
  TWorkState state(c, b, u"TFractal", 7);
  const WVar total = state.Var(qvInt64), cr = state.Var(qvDouble), ci = state.Var(qvDouble),
             zr = state.Var(qvDouble), zi = state.Var(qvDouble), zr2 = state.Var(qvDouble),
             zi2 = state.Var(qvDouble);
  const WVar py = c.Local(c.Counter()), px = c.Local(c.Counter()), k = c.Local(c.Counter());
  const WLimit lastY = c.Limit(height - 1), lastX = c.Limit(width - 1), rounds = c.Limit(limit);
  const double sx = 3.0 / width, sy = 2.0 / height;
  // d * counter, the counter widened first or taken as it is
  auto scaled = [&](const WVar& v, double d) {
    if (c.Layout() == Work::Limits64) {
      c.Load(v);
      c.Emit(ocConvert, K(qvDouble), 0, 0);
      c.Real(d);
    } else {
      c.Real(d);
      c.Push(v);
    }
    c.Operate(qoMultiply);
  };
  c.For(py, 0, lastY, [&] {
    c.Assign(ci, [&] {
      scaled(py, sy);
      c.Real(1.0);
      c.Operate(qoSubtract);
    });
    c.For(px, 0, lastX, [&] {
      c.Assign(cr, [&] {
        scaled(px, sx);
        c.Real(2.0);
        c.Operate(qoSubtract);
      });
      c.Assign(zr, [&] { c.Real(0.0); });
      c.Assign(zi, [&] { c.Real(0.0); });
      c.Assign(k, [&] { c.Num(0); });
      auto iterate = c.NewLabel(), done = c.NewLabel();
      c.Bind(iterate);
      c.If(qrGreaterOrEqual, [&] { c.Push(k); }, [&] { c.Push(rounds); }, done);
      c.Assign(zr2, [&] {
        c.Load(zr);
        c.Push(zr);
        c.Operate(qoMultiply);
      });
      c.Assign(zi2, [&] {
        c.Load(zi);
        c.Push(zi);
        c.Operate(qoMultiply);
      });
      c.If(qrGreater, [&] {
        c.Load(zr2);
        c.Push(zi2);
        c.Operate(qoAdd);
      }, [&] { c.Real(4.0); }, done);
      c.Assign(zi, [&] {  // zi := zr * zi * 2 + ci
        c.Load(zr);
        c.Push(zi);
        c.Operate(qoMultiply);
        c.Real(2.0);
        c.Operate(qoMultiply);
        c.Push(ci);
        c.Operate(qoAdd);
      });
      c.Assign(zr, [&] {  // zr := zr2 - zi2 + cr
        c.Load(zr2);
        c.Push(zi2);
        c.Operate(qoSubtract);
        c.Push(cr);
        c.Operate(qoAdd);
      });
      c.Inc(k);
      c.Jump(iterate);
      c.Bind(done);
      c.Update(total, {{qoAdd, [&] { c.Push(k); }}});
    });
  });
  c.Assign({0, -1, qvInt64}, [&] { c.Push(total); });
  state.Free();
  c.Return();
  return b.AddMethod(WorkName(u"Fractal", w), u"Bench", start, "", qvInt64);
}

// TNode (Left, Right). Make(d): a node with two subtrees of depth d - 1 when
// d > 0; Count(n): its nodes; Free(n): frees them. Result := the nodes counted
// over `rounds` trees of depth `depth`, each made, counted and freed.
inline std::int32_t AddTree(TQelImageBuilder& b, std::int32_t depth, std::int32_t rounds, Work w) {
  const std::int32_t node = b.AddClass(WorkName(u"TNode", w), u"Bench", 16);
  const std::int32_t makeMeta = static_cast<std::int32_t>(b.Metas().size());
  const std::int32_t make = b.Here();
  {
    TWorkCode c(b, w, 3);  // [result, d, return]
    const WVar d{1, -1, c.Counter()};
    const WVar n = c.LocalObject(node);
    const WVar left{n.slot, 0, qvObject}, right{n.slot, 8, qvObject};
    auto leaf = c.NewLabel();
    c.If(qrLessOrEqual, [&] { c.Push(d); }, [&] { c.Num(0); }, leaf);
    for (const WVar& child : {left, right}) {
      c.Assign(child, [&] {
        c.Call(makeMeta, make, qvObject, 1, [&] {
          c.Load(d);
          c.Num(1);
          c.Operate(qoSubtract);
        });
      });
    }
    c.Bind(leaf);
    c.Assign({0, -1, qvObject}, [&] { c.Push(n); });
    c.Return();
  }
  b.AddMethod(WorkName(u"Make", w), u"Bench", make, Kinds({qvInteger}), qvObject);
  const std::int32_t countMeta = static_cast<std::int32_t>(b.Metas().size());
  const std::int32_t count = b.Here();
  {
    TWorkCode c(b, w, 3);  // [result, n, return]
    const WVar n{1, -1, qvObject};
    auto none = c.NewLabel();
    c.IfNil(n, none);
    c.Assign({0, -1, qvInteger}, [&] {
      c.Const(qvInteger, 1);
      for (std::int32_t field : {0, 8}) {
        c.Call(countMeta, count, qvInteger, 1, [&] { c.Arg({n.slot, field, qvObject}); });
        c.Operate(qoAdd);
      }
    });
    c.Return();
    c.Bind(none);
    c.Assign({0, -1, qvInteger}, [&] { c.Const(qvInteger, 0); });
    c.Return();
  }
  b.AddMethod(WorkName(u"Count", w), u"Bench", count, Kinds({qvObject}), qvInteger);
  const std::int32_t freeMeta = static_cast<std::int32_t>(b.Metas().size());
  const std::int32_t free = b.Here();
  {
    TWorkCode c(b, w, 2);  // [n, return]
    const WVar n{0, -1, qvObject};
    auto none = c.NewLabel();
    c.IfNil(n, none);
    for (std::int32_t field : {0, 8}) c.Call(freeMeta, free, 0, 1, [&] { c.Arg({n.slot, field, qvObject}); });
    c.FreeObject(n);
    c.Bind(none);
    c.Return();
  }
  b.AddMethod(WorkName(u"Free", w), u"Bench", free, Kinds({qvObject}));
  const std::int32_t start = b.Here();
  TWorkCode c(b, w, 2);  // [result, return]
  TWorkState state(c, b, u"TTreeTotal", 1);
  const WVar total = state.Var(qvInt64);
  const WVar r = c.Local(c.Counter()), t = c.Local(qvObject);
  const WLimit last = c.Limit(rounds);
  c.For(r, 1, last, [&] {
    c.Assign(t, [&] { c.Call(makeMeta, make, qvObject, 1, [&] { c.Num(depth); }); });
    c.Update(total, {{qoAdd, [&] { c.Call(countMeta, count, qvInteger, 1, [&] { c.Push(t); }); }}});
    c.Call(freeMeta, free, 0, 1, [&] { c.Push(t); });
  });
  c.Assign({0, -1, qvInt64}, [&] { c.Push(total); });
  state.Free();
  c.Return();
  return b.AddMethod(WorkName(u"Tree", w), u"Bench", start, "", qvInt64);
}

// a, b, c: array of array of Double (n × n); a[i][j] := 0.5 * (i + j),
// b[i][j] := 0.25 * (i - j); c := a × b (s := s + a[i][k] * b[k][j]);
// Result := the sum of c's elements. Every value is a multiple of 1/8 far
// below 2^50, so each sum is exact in any order.
inline std::int32_t AddMatrix(TQelImageBuilder& b, std::int32_t n, Work w) {
  const std::int32_t rowType = AddArrayType(b, u"TRow", 8, qvDouble);
  const std::int32_t matrixType = AddArrayType(b, u"TMatrix", 4, qvDynArray);
  const std::int32_t start = b.Here();
  TWorkCode c(b, w, 2);  // [result, return]
  TWorkState state(c, b, u"TProduct", 5);
  WVar m[3];
  for (WVar& v : m) v = c.IsFields() ? state.Var(qvDynArray) : c.LocalArray(matrixType);
  const WVar s = state.Var(qvDouble), total = state.Var(qvDouble);
  const WVar i = c.Local(c.Counter()), j = c.Local(c.Counter()), k = c.Local(c.Counter());
  const WLimit last = c.Limit(n - 1);
  auto row = [&](const WVar& matrix, const WVar& index) { c.Element(matrix, index, 4, qvDynArray); };
  auto at = [&](const WVar& matrix, const WVar& r, const WVar& col) {
    c.ElementOf([&] { row(matrix, r); }, [&] { c.Push(col); }, 8, qvDouble);
  };
  for (const WVar& v : m) c.SetLength(v, matrixType, [&] { c.Const(qvInteger, n); });
  c.For(i, 0, last, [&] {
    for (const WVar& v : m) c.SetLengthOf([&] { row(v, i); }, rowType, [&] { c.Const(qvInteger, n); });
    c.For(j, 0, last, [&] {
      c.Store([&] { at(m[0], i, j); }, [&] {
        c.Real(0.5);
        c.Load(i);
        c.Push(j);
        c.Operate(qoAdd);
        c.Operate(qoMultiply);
      });
      c.Store([&] { at(m[1], i, j); }, [&] {
        c.Real(0.25);
        c.Load(i);
        c.Push(j);
        c.Operate(qoSubtract);
        c.Operate(qoMultiply);
      });
    });
  });
  c.For(i, 0, last, [&] {
    c.For(j, 0, last, [&] {
      c.Assign(s, [&] { c.Real(0.0); });
      c.For(k, 0, last, [&] {
        c.Update(s, {{qoAdd, [&] {
                        at(m[0], i, k);
                        at(m[1], k, j);
                        c.Operate(qoMultiply);
                      }}},
                 true);
      });
      c.Store([&] { at(m[2], i, j); }, [&] { c.Push(s); });
    });
  });
  c.For(i, 0, last, [&] {
    c.For(j, 0, last, [&] { c.Update(total, {{qoAdd, [&] { at(m[2], i, j); }}}, true); });
  });
  c.Assign({0, -1, qvDouble}, [&] { c.Push(total); });
  for (const WVar& v : m) {
    c.For(i, 0, last, [&] { c.FreeArrayOf([&] { row(v, i); }); });
    c.FreeArray(v);
  }
  state.Free();
  c.Return();
  return b.AddMethod(WorkName(u"Matrix", w), u"Bench", start, "", qvDouble);
}

// The letters texts are made of; the last is in no key.
constexpr const char16_t* kWorkLetters[] = {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"z"};

// letters: array of the nine letters above, stored one by one.
inline WVar AddLetters(TWorkCode& c, TQelImageBuilder& b, const WVar& letters, std::int32_t textType) {
  c.SetLength(letters, textType, [&] { c.Const(qvInteger, 9); });
  for (std::int32_t l = 0; l < 9; ++l) {
    const std::int32_t text = b.AddString(kWorkLetters[l]);
    c.Store([&] { c.Element(letters, [&] { c.Const(qvInteger, l); }, 4, qvString); }, [&] { c.Text(text); });
  }
  return letters;
}

// 64 keys 'key-' + letters[i shr 3] + letters[i and 7] with values i * 3 + 1
// and 81 queries 'key-' + letters[q div 9] + letters[q mod 9] (17 in no key),
// each made by joining; `rounds` times every query looks its key up by a
// linear scan comparing texts; Result := the sum of the values found (Int64).
inline std::int32_t AddLookups(TQelImageBuilder& b, std::int32_t rounds, Work w) {
  const std::int32_t textType = AddArrayType(b, u"TKeys", 4, qvString);
  const std::int32_t valueType = AddArrayType(b, u"TValues", 4, qvInteger);
  const std::int32_t prefix = b.AddString(u"key-");
  const std::int32_t start = b.Here();
  TWorkCode c(b, w, 2);  // [result, return]
  TWorkState state(c, b, u"TLookups", 6, {32});
  auto array = [&](std::int32_t type) { return c.IsFields() ? state.Var(qvDynArray) : c.LocalArray(type); };
  const WVar letters = array(textType), keys = array(textType), values = array(valueType), queries = array(textType);
  const WVar key = c.IsFields() ? state.Var(qvString) : c.Local(qvString);
  const WVar sum = state.Var(qvInt64);
  const WVar r = c.Local(c.Counter()), q = c.Local(c.Counter()), i = c.Local(c.Counter());
  const WLimit lastKey = c.Limit(63), lastQuery = c.Limit(80), lastRound = c.Limit(rounds);
  AddLetters(c, b, letters, textType);
  // 'key-' + letters[v highOp high] + letters[v lowOp low]
  auto joined = [&](std::uint8_t highOp, std::int32_t high, std::uint8_t lowOp, std::int32_t low, const WVar& v) {
    c.Text(prefix);
    for (const auto& [op, by] : {std::pair{highOp, high}, std::pair{lowOp, low}}) {
      c.Element(letters, [&] {
        c.Load(v);
        c.Const(qvInteger, by);
        c.Operate(op);
      }, 4, qvString);
      c.Operate(qoAdd);
    }
  };
  c.SetLength(keys, textType, [&] { c.Const(qvInteger, 64); });
  c.SetLength(values, valueType, [&] { c.Const(qvInteger, 64); });
  c.SetLength(queries, textType, [&] { c.Const(qvInteger, 81); });
  c.For(i, 0, lastKey, [&] {
    c.Store([&] { c.Element(keys, i, 4, qvString); }, [&] { joined(qoShiftRight, 3, qoBitAnd, 7, i); });
    c.Store([&] { c.Element(values, i, 4, qvInteger); }, [&] {
      c.Load(i);
      c.Const(qvInteger, 3);
      c.Operate(qoMultiply);
      c.Const(qvInteger, 1);
      c.Operate(qoAdd);
    });
  });
  c.For(q, 0, lastQuery, [&] {
    c.Store([&] { c.Element(queries, q, 4, qvString); }, [&] { joined(qoDivide, 9, qoModulo, 9, q); });
  });
  c.For(r, 1, lastRound, [&] {
    c.For(q, 0, lastQuery, [&] {
      auto scan = c.NewLabel(), found = c.NewLabel(), next = c.NewLabel();
      c.Assign(key, [&] { c.Element(queries, q, 4, qvString); });
      c.Assign(i, [&] { c.Num(0); });
      c.Bind(scan);
      c.If(qrGreater, [&] { c.Push(i); }, [&] { c.Push(lastKey); }, next);
      c.If(qrEqual, [&] { c.Element(keys, i, 4, qvString); }, [&] { c.Push(key); }, found);
      c.Inc(i);
      c.Jump(scan);
      c.Bind(found);
      c.Update(sum, {{qoAdd, [&] { c.Element(values, i, 4, qvInteger); }}});
      c.Bind(next);
    });
  });
  c.Assign({0, -1, qvInt64}, [&] { c.Push(sum); });
  for (const WVar& v : {letters, keys, values, queries}) c.FreeArray(v);
  state.Free();
  c.Return();
  return b.AddMethod(WorkName(u"Lookups", w), u"Bench", start, "", qvInt64);
}

// keys: `count` (at most 512) texts 'k' + letters[i shr 6] + letters[(i shr
// 3) and 7] + letters[i and 7]; `rounds` times s := '' and s := s + keys[i] +
// ',' for every key (Limits64: s := s + (keys[i] + ',')); Result := s.
inline std::int32_t AddJoin(TQelImageBuilder& b, std::int32_t count, std::int32_t rounds, Work w) {
  const std::int32_t textType = AddArrayType(b, u"TJoinKeys", 4, qvString);
  const std::int32_t k = b.AddString(u"k"), comma = b.AddString(u","), empty = b.AddString(u"");
  const std::int32_t start = b.Here();
  TWorkCode c(b, w, 2);  // [result, return]
  TWorkState state(c, b, u"TJoin", 3, {16});
  auto array = [&] { return c.IsFields() ? state.Var(qvDynArray) : c.LocalArray(textType); };
  const WVar letters = array(), keys = array();
  const WVar s = c.IsFields() ? state.Var(qvString) : c.Local(qvString);
  const WVar r = c.Local(c.Counter()), i = c.Local(c.Counter());
  const WLimit lastKey = c.Limit(count - 1), lastRound = c.Limit(rounds);
  AddLetters(c, b, letters, textType);
  auto letter = [&](std::int32_t shift) {
    c.Element(letters, [&] {
      c.Load(i);
      if (shift) {
        c.Const(qvInteger, shift);
        c.Operate(qoShiftRight);
      }
      c.Const(qvInteger, 7);
      c.Operate(qoBitAnd);
    }, 4, qvString);
  };
  c.SetLength(keys, textType, [&] { c.Const(qvInteger, count); });
  c.For(i, 0, lastKey, [&] {
    c.Store([&] { c.Element(keys, i, 4, qvString); }, [&] {
      c.Text(k);
      for (std::int32_t shift : {6, 3, 0}) letter(shift), c.Operate(qoAdd);
    });
  });
  c.For(r, 1, lastRound, [&] {
    c.Assign(s, [&] { c.Text(empty); });
    c.For(i, 0, lastKey, [&] {
      if (c.Layout() == Work::Limits64) {
        c.Update(s, {{qoAdd, [&] {
                        c.Element(keys, i, 4, qvString);
                        c.Text(comma);
                        c.Operate(qoAdd);
                      }}});
      } else {
        c.Update(s, {{qoAdd, [&] { c.Element(keys, i, 4, qvString); }}, {qoAdd, [&] { c.Text(comma); }}});
      }
    });
  });
  c.Assign({0, -1, qvString}, [&] { c.Push(s); });
  for (const WVar& v : {letters, keys}) c.FreeArray(v);
  state.Free();
  c.Return();
  return b.AddMethod(WorkName(u"Join", w), u"Bench", start, "", qvString);
}

// The programs' results worked out in plain C++, sharing nothing with the
// machine: a Double operation is widened to 80 bits and rounded once, as the
// machine's are.
namespace reference {

inline std::int64_t QuickSort(std::int32_t count) {
  std::vector<std::int32_t> a;
  std::int32_t x = 1;
  for (std::int32_t i = 0; i < count; ++i) a.push_back(x = (x * kSortMultiplier + kSortIncrement) & kSortMask);
  std::sort(a.begin(), a.end());
  std::int64_t sum = 0;
  for (std::int32_t i = 0; i < count; ++i) sum += a[static_cast<std::size_t>(i)] ^ i;
  return sum;
}

inline std::int64_t Fractal(std::int32_t width, std::int32_t height, std::int32_t limit) {
  auto mul = [](double a, double b) { return static_cast<double>(static_cast<long double>(a) * b); };
  auto add = [](double a, double b) { return static_cast<double>(static_cast<long double>(a) + b); };
  auto sub = [](double a, double b) { return static_cast<double>(static_cast<long double>(a) - b); };
  std::int64_t rounds = 0;
  for (std::int32_t py = 0; py < height; ++py) {
    const double ci = sub(mul(2.0 / height, py), 1.0);
    for (std::int32_t px = 0; px < width; ++px) {
      const double cr = sub(mul(3.0 / width, px), 2.0);
      double zr = 0, zi = 0;
      std::int32_t k = 0;
      for (; k < limit; ++k) {
        const double zr2 = mul(zr, zr), zi2 = mul(zi, zi);
        if (add(zr2, zi2) > 4.0) break;
        zi = add(mul(mul(zr, zi), 2.0), ci);
        zr = add(sub(zr2, zi2), cr);
      }
      rounds += k;
    }
  }
  return rounds;
}

// The sum of all elements of the product (each term exact).
inline double Matrix(std::int32_t n) {
  double sum = 0;
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j = 0; j < n; ++j)
      for (std::int32_t k = 0; k < n; ++k) sum += 0.5 * (i + k) * (0.25 * (k - j));
  return sum;
}

inline std::u16string Letter(std::int32_t i) { return std::u16string(1, kWorkLetters[i][0]); }

// One round of the lookups.
inline std::int64_t Lookups() {
  std::int64_t found = 0;
  for (std::int32_t q = 0; q < 81; ++q) {
    const std::u16string query = u"key-" + Letter(q / 9) + Letter(q % 9);
    for (std::int32_t i = 0; i < 64; ++i)
      if (u"key-" + Letter(i >> 3) + Letter(i & 7) == query) {
        found += i * 3 + 1;
        break;
      }
  }
  return found;
}

inline std::u16string Join(std::int32_t count) {
  std::u16string s;
  for (std::int32_t i = 0; i < count; ++i) s += u"k" + Letter(i >> 6) + Letter((i >> 3) & 7) + Letter(i & 7) + u",";
  return s;
}

}  // namespace reference

}  // namespace vesk::test::programs
