/*
 * Holds the value node kinds: maths, comparison and conversion kinds as rows of three static
 * tables, whose row indexes bind each kind's constructor; typed variable definitions; Get and Set
 * Variable; and constants. Compute functions pull their inputs, switch on the type input 0 has
 * taken and write the destination. Types no case handles leave the destination as it was. Integer
 * Add, Sub, Mul and Div also have a ComputeInt path and a PlanInt program that fold the same
 * inputs in the same order, so a step plan and a direct pull agree. Variable values live in the
 * run context, not in the node. Set Variable writes through the plan's Variable reading while its
 * id holds, then tells listening Get Variable nodes.
 */
#include "Engine/engine/scene/VEFlowValueNodes.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/scene/VEFlowEventNodes.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/foundation/util/VERandom.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

// The source is returned by reference, so assigning to it changes what every later Random node
// draws; ComputeRandom calls whatever it holds at that time.
std::function<double()>& FlowRandom() {
  static std::function<double()> random = [] { return VERandom(); };
  return random;
}

namespace {

// --- vector helpers ----------------------------------------------------------------------------

TGLVectorf2 GetVec(const TVEProperty& p, TGLVectorf2) { return p.AsVec2(); }
// The second parameter only selects the overload by its type; its value is never read.
TGLVectorf3 GetVec(const TVEProperty& p, TGLVectorf3) { return p.AsVec3(); }
TGLVectorf4 GetVec(const TVEProperty& p, TGLVectorf4) { return p.AsVec4(); }
void PutVec(TVEProperty& p, const TGLVectorf2& v) { p.SetVec2(v); }
void PutVec(TVEProperty& p, const TGLVectorf3& v) { p.SetVec3(v); }
void PutVec(TVEProperty& p, const TGLVectorf4& v) { p.SetVec4(v); }

// Calls fn with a zero vector of the type's kind; false for other types.
template <class Fn>
bool ForVec(std::int32_t type, Fn&& fn) {
  switch (type) {
    // Passing a value-initialised vector lets the generic lambda name the type through
    // decltype(zero) and loop to its ::size.
    case fdtVec2: fn(TGLVectorf2{}); return true;
    case fdtVec3: fn(TGLVectorf3{}); return true;
    case fdtVec4: fn(TGLVectorf4{}); return true;
    default: return false;
  }
}

template <class V>
double VecLength(const V& v) {
  // Squares are summed in double and rooted once, e.g. (3, 4) gives 9 + 16 = 25 and a length of 5.
  double s = 0;
  for (int i = 0; i < V::size; ++i) s += double(v[i]) * double(v[i]);
  return std::sqrt(s);
}

// Narrows the double results of the maths back to the float the properties store.
float F32(double v) { return static_cast<float>(v); }
// True when neither value is less or greater. Because both tests fail with NaN, NaN counts as
// equal to anything: FloatEqual(NaN, 1) is true.
bool FloatEqual(float a, float b) { return !(a < b) && !(a > b); }

// The pulled values of a node's inputs, Int 0 for those without a link.
struct TInputs {
  TInputs(TVEFlowTableNode& node, TVEFlowRunContext* context) {
    // At most four inputs are pulled, to match the four slots. Slots past the node's input count
    // keep the default value of a fresh TVEFlowData.
    const std::int32_t count = std::min<std::int32_t>(node.Inputs.Count(), 4);
    // Inputs are pulled in index order, on every compute of the node.
    for (std::int32_t i = 0; i < count; ++i) node.Pull(i, Values[i], context);
  }
  const TVEProperty& operator[](std::int32_t i) const { return Values[i]; }
  TVEFlowData Values[4];
};

// --- maths -------------------------------------------------------------------------------------

using TFold = TVEFlowFold;

template <TFold Op>
double FoldFloat(double a, double b) {
  // Float division by zero is not an error here; it follows floating-point rules, e.g. 1 / 0 gives
  // infinity.
  switch (Op) {
    case TFold::Add: return a + b;
    case TFold::Sub: return a - b;
    case TFold::Mul: return a * b;
    case TFold::Div: return a / b;
  }
  return a;
}

// The fold of Integer inputs; false for other types.
template <TFold Op>
bool ComputeFoldInt(TVEFlowTableNode& node, std::int32_t, std::int64_t& value, TVEFlowRunContext* context) {
  // Only input 0 is checked because the All rule gives every input the same type.
  if (node.InputType(0) != fdtInteger) return false;
  const std::int32_t count = node.Inputs.Count();
  // Inputs fold left to right: Sub with A = 10 and B = 3 gives 10 - 3 = 7. An Integer Div whose B
  // is 0 raises the division error from FlowFoldInt.
  std::int64_t acc = node.PullAsInt(0, context);
  for (std::int32_t i = 1; i < count; ++i) acc = FlowFoldInt<Op>(acc, node.PullAsInt(i, context));
  value = acc;
  return true;
}

// ComputeFoldInt's program: the same inputs folded in the same order.
template <TFold Op>
bool PlanFoldInt(TVEFlowTableNode& node, std::int32_t, TVEFlowIntPlanBuilder& plan) {
  if (node.InputType(0) != fdtInteger) return false;
  // The program is postfix: input 0's reading, then each later reading followed by its fold. For
  // two inputs that is A B Add.
  if (!plan.AddInput(node, 0)) return false;
  for (std::int32_t i = 1; i < node.Inputs.Count(); ++i) {
    if (!plan.AddInput(node, i)) return false;
    // The fold's type point is input 0, so a planned run is refused once that input is no longer
    // Integer.
    plan.AddFold<Op>(*node.Inputs.begin()[0]);
  }
  // AddInput can succeed while the builder has still failed on its op, stack or nesting limits, so
  // Failed is asked as well.
  return !plan.Failed();
}

template <TFold Op>
void ComputeFold(TVEFlowTableNode& node, std::int32_t output, TVEProperty& destination, TVEFlowRunContext* context) {
  const std::int32_t type = node.InputType(0);
  // The Integer path runs first and stores an Int result. It answers false for any other type of
  // input 0, which falls through to the Float and vector cases.
  if (std::int64_t acc = 0; ComputeFoldInt<Op>(node, output, acc, context)) {
    destination.SetInt(acc);
    return;
  }
  const std::int32_t count = node.Inputs.Count();
  // One scratch serves every pull. Each value is copied out (AsFloat, GetVec) before the next pull
  // overwrites it.
  const TVEFlowScratch v;
  // A fresh scratch is Int 0 already.
  const auto pull = [&](std::int32_t i) -> const TVEProperty& {
    if (i > 0) v->SetInt(0);
    node.Pull(i, *v, context);
    return *v;
  };
  if (type == fdtFloat) {
    float acc = pull(0).AsFloat();
    // Each step is computed in double and rounded to float before the next one, matching a chain
    // of two-input nodes.
    for (std::int32_t i = 1; i < count; ++i) acc = F32(FoldFloat<Op>(acc, pull(i).AsFloat()));
    destination.SetFloat(acc);
  } else if (Op != TFold::Div) {
    // Any type other than Float and Vec2 to Vec4 (Integer is handled above), such as Mat4, leaves
    // the destination unchanged.
    ForVec(type, [&](auto zero) {
      auto acc = GetVec(pull(0), zero);
      for (std::int32_t i = 1; i < count; ++i) {
        const auto b = GetVec(pull(i), zero);
        for (int c = 0; c < decltype(zero)::size; ++c) acc[c] = F32(FoldFloat<Op>(acc[c], b[c]));
      }
      PutVec(destination, acc);
    });
  }
}

// Float inputs, Float output.
template <double (*Fn)(double, double)>
void ComputeFloat(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  const TInputs in(node, context);
  // One-input kinds get 0.0 as their second operand, which SquareOf, RootOf, SineOf and CosineOf
  // ignore.
  destination.SetFloat(F32(Fn(in[0].AsFloat(), node.Inputs.Count() > 1 ? in[1].AsFloat() : 0.0)));
}
double PowerOf(double a, double b) { return std::pow(a, b); }
double SquareOf(double a, double) { return a * a; }
double RootOf(double a, double) { return std::sqrt(a); }
double SineOf(double a, double) { return std::sin(a); }
double CosineOf(double a, double) { return std::cos(a); }

void ComputeRandom(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  // The draw happens before the links are looked at, so each compute consumes one value from
  // FlowRandom even when it returns r unchanged.
  const float r = F32(FlowRandom()());
  const bool hasMin = node.IsInputConnected(0), hasMax = node.IsInputConnected(1);
  if (!hasMin && !hasMax) {
    destination.SetFloat(r);
    return;
  }
  const TInputs in(node, context);
  // The type is read from Min when it is linked, else from Max.
  const std::int32_t type = node.InputType(hasMin ? 0 : 1);
  const bool isFloat = type == fdtFloat;
  if (hasMin) {
    // With Min linked and Max not, in[1] is the unlinked Int 0, so the range runs from Min to 0;
    // e.g. Min 10 gives values between 10 and 0.
    if (isFloat)
      destination.SetFloat(LerpFloat(in[0].AsFloat(), in[1].AsFloat(), r));
    else
      destination.SetInt(LerpInt(static_cast<std::int32_t>(in[0].AsInt()), static_cast<std::int32_t>(in[1].AsInt()), r));
  } else if (isFloat) {
    // With only Max linked, the range starts at 0: Max 8.0 with r 0.25 gives LerpFloat(0, 8,
    // 0.25).
    destination.SetFloat(LerpFloat(0, in[1].AsFloat(), r));
  } else {
    destination.SetInt(LerpInt(0, static_cast<std::int32_t>(in[1].AsInt()), r));
  }
}

void ComputeLerp(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  const TInputs in(node, context);
  // Alpha is clamped to [0, 1], so the result never leaves the A to B span; e.g. Alpha 1.5 acts as
  // 1 and gives B.
  const float t = ClampFloat(in[2].AsFloat(), 0, 1);
  switch (const std::int32_t type = node.InputType(0)) {
    case fdtInteger:
      // Integer ends are narrowed to 32 bits before LerpInt.
      destination.SetInt(LerpInt(static_cast<std::int32_t>(in[0].AsInt()), static_cast<std::int32_t>(in[1].AsInt()), t));
      break;
    case fdtFloat: destination.SetFloat(LerpFloat(in[0].AsFloat(), in[1].AsFloat(), t)); break;
    default:
      ForVec(type, [&](auto zero) {
        const auto a = GetVec(in[0], zero), b = GetVec(in[1], zero);
        auto r = a;
        // Each component is interpolated in double as a + (b - a) * t and narrowed back to float.
        for (int c = 0; c < decltype(zero)::size; ++c) r[c] = F32(double(a[c]) + (double(b[c]) - double(a[c])) * t);
        PutVec(destination, r);
      });
  }
}

// Min and Max: A when it wins, else B, so equal inputs give B.
template <bool IsMax>
void ComputeMinMax(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  const TInputs in(node, context);
  // The strict comparison makes NaN fall to B: Min(NaN, 2) gives 2, while Min(2, NaN) gives NaN
  // because 2 < NaN is false.
  const auto pick = [](auto a, auto b) { return (IsMax ? a > b : a < b) ? a : b; };
  switch (const std::int32_t type = node.InputType(0)) {
    case fdtInteger: destination.SetInt(pick(in[0].AsInt(), in[1].AsInt())); break;
    case fdtFloat: destination.SetFloat(pick(in[0].AsFloat(), in[1].AsFloat())); break;
    default:
      ForVec(type, [&](auto zero) {
        const auto a = GetVec(in[0], zero), b = GetVec(in[1], zero);
        auto r = a;
        for (int c = 0; c < decltype(zero)::size; ++c) r[c] = pick(a[c], b[c]);
        PutVec(destination, r);
      });
  }
}

void ComputeClamp(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  const TInputs in(node, context);
  const auto i32 = [&](std::int32_t i) { return static_cast<std::int32_t>(in[i].AsInt()); };
  switch (const std::int32_t type = node.InputType(0)) {
    // The Integer case clamps 32-bit narrowings of all three inputs.
    case fdtInteger: destination.SetInt(ClampInt(i32(0), i32(1), i32(2))); break;
    case fdtFloat: destination.SetFloat(ClampFloat(in[0].AsFloat(), in[1].AsFloat(), in[2].AsFloat())); break;
    default:
      ForVec(type, [&](auto zero) {
        const auto v = GetVec(in[0], zero), lo = GetVec(in[1], zero), hi = GetVec(in[2], zero);
        auto r = v;
        // Each component is clamped on its own against the matching components of Min and Max.
        for (int c = 0; c < decltype(zero)::size; ++c) r[c] = ClampFloat(v[c], lo[c], hi[c]);
        PutVec(destination, r);
      });
  }
}

void ComputeAbs(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  const TInputs in(node, context);
  // While input 0 is still generic, neither branch runs and the destination is left as it was.
  if (node.InputType(0) == fdtInteger) {
    const std::int64_t v = in[0].AsInt();
    // Negated through unsigned values: the lowest value stays itself.
    destination.SetInt(v < 0 ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(v)) : v);
  } else if (node.InputType(0) == fdtFloat) {
    destination.SetFloat(std::fabs(in[0].AsFloat()));
  }
}

void ComputeSign(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  const TInputs in(node, context);
  if (node.InputType(0) == fdtInteger) {
    const std::int64_t v = in[0].AsInt();
    // Zero maps to 0, so the result is always one of -1, 0 or 1.
    destination.SetInt(v > 0 ? 1 : (v < 0 ? -1 : 0));
  } else if (node.InputType(0) == fdtFloat) {
    const float v = in[0].AsFloat();
    // NaN fails both comparisons and gives 0.0.
    destination.SetFloat(v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f));
  }
}

void ComputeInRange(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  const TInputs in(node, context);
  // A NaN value fails v >= lo and is out of range. A NaN upper bound makes !(v > hi) true, so only
  // the lower bound applies.
  const auto within = [](float v, float lo, float hi) { return v >= lo && !(v > hi); };
  switch (const std::int32_t type = node.InputType(0)) {
    case fdtInteger: {
      const std::int64_t v = in[0].AsInt();
      // Integer bounds are compared in 64 bits. A Min above Max gives false for every value.
      destination.SetBool(in[1].AsInt() <= v && v <= in[2].AsInt());
      break;
    }
    case fdtFloat: destination.SetBool(within(in[0].AsFloat(), in[1].AsFloat(), in[2].AsFloat())); break;
    default:
      ForVec(type, [&](auto zero) {
        const auto v = GetVec(in[0], zero), lo = GetVec(in[1], zero), hi = GetVec(in[2], zero);
        bool all = true;
        // A vector is in range only when every component is.
        for (int c = 0; c < decltype(zero)::size; ++c) all = all && within(v[c], lo[c], hi[c]);
        destination.SetBool(all);
      });
  }
}

void ComputeDot(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  const TInputs in(node, context);
  // Only vector types reach the lambda; with any other type the destination is left unchanged. The
  // sum is built in double.
  ForVec(node.InputType(0), [&](auto zero) {
    const auto a = GetVec(in[0], zero), b = GetVec(in[1], zero);
    double s = 0;
    for (int c = 0; c < decltype(zero)::size; ++c) s += double(a[c]) * double(b[c]);
    destination.SetFloat(F32(s));
  });
}

void ComputeCross(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  const TInputs in(node, context);
  ForVec(node.InputType(0), [&](auto zero) {
    using V = decltype(zero);
    const V a = GetVec(in[0], zero), b = GetVec(in[1], zero);
    V r{};
    // The Vec2 rule makes r.y the negation of r.x. For a = (1, 0), b = (0, 1): r.x = 0*0 - 1*1 =
    // -1 and r.y = 1*1 - 0*0 = 1.
    if constexpr (V::size == 2) {
      r.x = F32(double(a.y) * b.x - double(b.y) * a.x);
      r.y = F32(double(a.x) * b.y - double(b.x) * a.y);
    } else {
      for (int i = 0; i < V::size; ++i) {
        // Indexes run cyclically. For Vec3, i = 0 gives r.x = a.y*b.z - b.y*a.z, the usual cross
        // product. For Vec4 the same rule covers four indexes, e.g. r[3] = a[0]*b[1] - b[0]*a[1].
        const int j = (i + 1) % V::size, k = (i + 2) % V::size;
        r[i] = F32(double(a[j]) * b[k] - double(b[j]) * a[k]);
      }
    }
    PutVec(destination, r);
  });
}

void ComputeLength(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  const TInputs in(node, context);
  ForVec(node.InputType(0), [&](auto zero) { destination.SetFloat(F32(VecLength(GetVec(in[0], zero)))); });
}

void ComputeNormalize(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  const TInputs in(node, context);
  ForVec(node.InputType(0), [&](auto zero) {
    auto v = GetVec(in[0], zero);
    const double length = VecLength(v);
    // A zero-length vector is returned unchanged instead of being divided by 0.
    if (length != 0)
      for (int c = 0; c < decltype(zero)::size; ++c) v[c] = F32(v[c] / length);
    PutVec(destination, v);
  });
}

void ComputeDistance(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  const TInputs in(node, context);
  ForVec(node.InputType(0), [&](auto zero) {
    const auto a = GetVec(in[0], zero), b = GetVec(in[1], zero);
    auto d = a;
    // The difference is narrowed to float per component before its length is taken.
    for (int c = 0; c < decltype(zero)::size; ++c) d[c] = F32(double(a[c]) - b[c]);
    destination.SetFloat(F32(VecLength(d)));
  });
}

void ComputeScale(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  const TInputs in(node, context);
  ForVec(node.InputType(0), [&](auto zero) {
    auto v = GetVec(in[0], zero);
    // The factor comes from the Float input B and multiplies every component.
    const double s = in[1].AsFloat();
    for (int c = 0; c < decltype(zero)::size; ++c) v[c] = F32(v[c] * s);
    PutVec(destination, v);
  });
}

// --- comparison --------------------------------------------------------------------------------

// The relation of output k (">", ">=", "=", "<=", "<", "<>") from the signed order.
bool Relation(std::int32_t output, int order) {
  // Output indexes 5 and above all read as "<>".
  switch (output) {
    case 0: return order > 0;
    case 1: return order >= 0;
    case 2: return order == 0;
    case 3: return order <= 0;
    case 4: return order < 0;
    default: return order != 0;
  }
}

void ComputeCompare(TVEFlowTableNode& node, std::int32_t output, TVEProperty& destination, TVEFlowRunContext* context) {
  const TInputs in(node, context);
  switch (node.InputType(0)) {
    case fdtInteger: {
      const std::int64_t a = in[0].AsInt(), b = in[1].AsInt();
      // The explicit comparisons reduce the pair to -1, 0 or 1 without subtracting, so no 64-bit
      // difference can overflow.
      destination.SetBool(Relation(output, a < b ? -1 : (a > b ? 1 : 0)));
      break;
    }
    case fdtFloat: {
      // Each relation negates the opposite test, so an unordered pair is
      // ">", ">=" and "=" at once.
      const float a = in[0].AsFloat(), b = in[1].AsFloat();
      const bool r[] = {!(b >= a), !(b > a), FloatEqual(a, b), b >= a, b > a, a < b || a > b};
      // Indexes above 5 read the "<>" entry, as Relation's default does.
      destination.SetBool(r[std::min<std::int32_t>(output, 5)]);
      break;
    }
    case fdtString: {
      // Both texts are decoded with DecodeUTF8 and compared with compare; only the sign of its
      // result is kept.
      const int order = DecodeUTF8(in[0].AsString()).compare(DecodeUTF8(in[1].AsString()));
      destination.SetBool(Relation(output, order < 0 ? -1 : (order > 0 ? 1 : 0)));
      break;
    }
    // Other types leave the destination unchanged.
    default: break;
  }
}

// Object values compare by the object they hold when either holds one: the
// text of a pointer is empty, so by text any two objects would be equal.
bool SameReference(const TVEProperty& a, const TVEProperty& b) {
  // A pointer on one side and none on the other is unequal, whatever the texts say.
  if (a.AsPointer() || b.AsPointer()) return a.AsPointer() == b.AsPointer();
  return a.AsString() == b.AsString();
}

void ComputeEqual(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  const TInputs in(node, context);
  switch (const std::int32_t type = node.InputType(0)) {
    // Booleans compare as truth values, so two representations of true are equal.
    case fdtBoolean: destination.SetBool(in[0].AsBool() == in[1].AsBool()); break;
    case fdtInteger: destination.SetBool(in[0].AsInt() == in[1].AsInt()); break;
    case fdtFloat: destination.SetBool(FloatEqual(in[0].AsFloat(), in[1].AsFloat())); break;
    case fdtObject: destination.SetBool(SameReference(in[0], in[1])); break;
    case fdtMaterial:
    case fdtSound:
    // Asset types compare by their name text.
    case fdtShader: destination.SetBool(in[0].AsString() == in[1].AsString()); break;
    default:
      ForVec(type, [&](auto zero) {
        const auto a = GetVec(in[0], zero), b = GetVec(in[1], zero);
        bool same = true;
        // Vector components use ==, so a NaN component makes two vectors unequal even though
        // FloatEqual treats NaN Floats as equal.
        for (int c = 0; c < decltype(zero)::size; ++c) same = same && a[c] == b[c];
        destination.SetBool(same);
      });
  }
}

void ComputeConditionValue(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination,
                           TVEFlowRunContext* context) {
  TVEFlowData condition;
  // Only the chosen branch, input 1 or 2, is pulled into the destination; the other branch is
  // never computed.
  node.Pull(0, condition, context);
  node.PullInput(condition.AsBool() ? 1 : 2, destination, context);
}

void ComputeNot(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  TVEFlowData v;
  node.Pull(0, v, context);
  destination.SetBool(!v.AsBool());
}

// And stops at the first false input, Or at the first true one.
template <bool IsAnd>
void ComputeBoolOperation(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination,
                          TVEFlowRunContext* context) {
  TVEFlowData first;
  node.Pull(0, first, context);
  bool result = first.AsBool();
  // The loop stops once the result differs from IsAnd. An And whose A is false never pulls B, and
  // an Or whose A is true never pulls B.
  for (std::int32_t i = 1; i < node.Inputs.Count() && result == IsAnd; ++i) {
    TVEFlowData v;
    node.Pull(i, v, context);
    if (v.AsBool() != IsAnd) result = !IsAnd;
  }
  destination.SetBool(result);
}

void ComputeAssigned(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  // Unlinked, the value would read as the text "0".
  if (!node.IsInputConnected(0)) {
    destination.SetBool(false);
    return;
  }
  TVEFlowData v;
  node.Pull(0, v, context);
  // Linked inputs count as assigned when they hold a pointer or any non-empty text.
  destination.SetBool(v.AsPointer() != nullptr || !v.AsString().empty());
}

// --- conversion --------------------------------------------------------------------------------

void ComputeToBool(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  TVEFlowData v;
  node.Pull(0, v, context);
  switch (const std::int32_t type = node.InputType(0)) {
    case fdtBoolean: destination.SetBool(v.AsBool()); break;
    case fdtInteger: destination.SetBool(v.AsInt() != 0); break;
    // Float is true only when ordered and non-zero: NaN, 0 and -0 all give false.
    case fdtFloat: destination.SetBool(v.AsFloat() < 0 || v.AsFloat() > 0); break;
    case fdtObject:
    case fdtMaterial:
    case fdtSound:
    // Object and asset values are true for a pointer or a non-empty name.
    case fdtShader: destination.SetBool(v.AsPointer() != nullptr || !v.AsString().empty()); break;
    // A vector is true when its length is above 0. A NaN component makes the length NaN, which
    // gives false.
    default: ForVec(type, [&](auto zero) { destination.SetBool(VecLength(GetVec(v, zero)) > 0); });
  }
}

void ComputeToInt(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  TVEFlowData v;
  node.Pull(0, v, context);
  switch (node.InputType(0)) {
    case fdtBoolean: destination.SetInt(v.AsBool() ? 1 : 0); break;
    case fdtInteger: destination.SetInt(v.AsInt()); break;
    case fdtFloat: {
      // Ties to even; NaN gives 0 and values beyond the range the nearest end.
      const double r = std::nearbyint(static_cast<double>(v.AsFloat()));
      if (std::isnan(r))
        destination.SetInt(0);
      else if (r >= 9223372036854775807.0)
        destination.SetInt(std::numeric_limits<std::int64_t>::max());
      else if (r <= -9223372036854775808.0)
        destination.SetInt(std::numeric_limits<std::int64_t>::min());
      else
        destination.SetInt(static_cast<std::int64_t>(r));
      break;
    }
    default: break;
  }
}

void ComputeToFloat(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  TVEFlowData v;
  node.Pull(0, v, context);
  switch (node.InputType(0)) {
    case fdtBoolean: destination.SetFloat(v.AsBool() ? 1.0f : 0.0f); break;
    // Large integers round to the nearest float: 16777217 gives 16777216.
    case fdtInteger: destination.SetFloat(static_cast<float>(v.AsInt())); break;
    case fdtFloat: destination.SetFloat(v.AsFloat()); break;
    default: break;
  }
}

template <class V>
void ComputeToVec(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  const TInputs in(node, context);
  V r{};
  // Component c comes from input c; TInputs pulls up to four inputs, enough for Vec4.
  for (int c = 0; c < V::size; ++c) r[c] = in[c].AsFloat();
  PutVec(destination, r);
}

template <class V>
void ComputeSplit(TVEFlowTableNode& node, std::int32_t output, TVEProperty& destination, TVEFlowRunContext* context) {
  TVEFlowData v;
  node.Pull(0, v, context);
  // An output index past the vector's size leaves the destination unchanged.
  if (output < V::size) destination.SetFloat(GetVec(v, V{})[output]);
}

// --- the tables --------------------------------------------------------------------------------

constexpr std::int32_t G = fdtGenericInput;
// G and F are the generic-input and follows-output codes used in the row declarations below.
constexpr std::int32_t F = fdtGenericOutput;
// A range sets every type code from the first through the last inclusive.
const std::uint64_t kIntToMat4 = FlowTypeRange(fdtInteger, fdtMat4);
const std::uint64_t kIntToVec4 = FlowTypeRange(fdtInteger, fdtVec4);
const std::uint64_t kIntFloat = FlowTypes({fdtInteger, fdtFloat});
const std::uint64_t kVectors = FlowTypeRange(fdtVec2, fdtVec4);
using R = TVEFlowTypeRule;

// Rows use positional aggregate initialisation: name, factory, category, caption, kind, width,
// inputs, outputs, rule, accepted types, Compute, Run, unlinked output type, ComputeInt, PlanInt.
// Fields left out keep the struct defaults.
const std::vector<TVEFlowNodeRow>& MathRows() {
  // The table is built once on first use. VE_FLOW_TABLE_ROW binds each kind to a row by index, so
  // inserting or moving a row shifts every later kind onto the wrong row.
  static const std::vector<TVEFlowNodeRow> rows = {
      {"TVEF_MathAdd", FlowFactory<TVEF_MathAdd>, "Math", "Add", 1, 10, {{"A", G}, {"B", G}}, {{"Result", F}},
       R::All, kIntToMat4, ComputeFold<TFold::Add>, nullptr, F, ComputeFoldInt<TFold::Add>,
       PlanFoldInt<TFold::Add>},
      {"TVEF_MathSub", FlowFactory<TVEF_MathSub>, "Math", "Sub", 1, 10, {{"A", G}, {"B", G}}, {{"Result", F}},
       R::All, kIntToMat4, ComputeFold<TFold::Sub>, nullptr, F, ComputeFoldInt<TFold::Sub>,
       PlanFoldInt<TFold::Sub>},
      {"TVEF_MathMul", FlowFactory<TVEF_MathMul>, "Math", "Mul", 1, 10, {{"A", G}, {"B", G}}, {{"Result", F}},
       R::All, kIntToMat4, ComputeFold<TFold::Mul>, nullptr, F, ComputeFoldInt<TFold::Mul>,
       PlanFoldInt<TFold::Mul>},
      {"TVEF_MathDiv", FlowFactory<TVEF_MathDiv>, "Math", "Div", 1, 10, {{"A", G}, {"B", G}}, {{"Result", F}},
       R::All, kIntFloat, ComputeFold<TFold::Div>, nullptr, F, ComputeFoldInt<TFold::Div>,
       PlanFoldInt<TFold::Div>},
      {"TVEF_MathPower", FlowFactory<TVEF_MathPower>, "Math", "Power", 1, 10, {{"A", fdtFloat}, {"B", fdtFloat}},
       {{"A^B", fdtFloat}}, R::None, kFlowAnyType, ComputeFloat<PowerOf>},
      {"TVEF_MathSqare", FlowFactory<TVEF_MathSqare>, "Math", "Sqr", 1, 10, {{"A", fdtFloat}}, {{"A^2", fdtFloat}},
       R::None, kFlowAnyType, ComputeFloat<SquareOf>},
      {"TVEF_MathSqareroot", FlowFactory<TVEF_MathSqareroot>, "Math", "Sqrt", 1, 10, {{"A", fdtFloat}},
       {{"A^0.5", fdtFloat}}, R::None, kFlowAnyType, ComputeFloat<RootOf>},
      {"TVEF_MathRandom", FlowFactory<TVEF_MathRandom>, "Math", "Random", 1, 10, {{"Min", G}, {"Max", G}},
       {{"Result", F}}, R::All, kIntFloat, ComputeRandom, nullptr, fdtFloat},
      {"TVEF_MathLerp", FlowFactory<TVEF_MathLerp>, "Math", "Lerp", 1, 10, {{"A", G}, {"B", G}, {"Alpha", fdtFloat}},
       {{"Result", F}}, R::AllButLast, kIntToVec4, ComputeLerp},
      {"TVEF_MathMin", FlowFactory<TVEF_MathMin>, "Math", "Min", 1, 10, {{"A", G}, {"B", G}}, {{"Result", F}},
       R::All, kIntToVec4, ComputeMinMax<false>},
      {"TVEF_MathMax", FlowFactory<TVEF_MathMax>, "Math", "Max", 1, 10, {{"A", G}, {"B", G}}, {{"Result", F}},
       R::All, kIntToVec4, ComputeMinMax<true>},
      {"TVEF_MathClamp", FlowFactory<TVEF_MathClamp>, "Math", "Clamp", 1, 10, {{"Value", G}, {"Min", G}, {"Max", G}},
       {{"Result", F}}, R::All, kIntToMat4, ComputeClamp},
      {"TVEF_MathSin", FlowFactory<TVEF_MathSin>, "Math", "Sin", 1, 10, {{"A", fdtFloat}}, {{"sin(A)", fdtFloat}},
       R::None, kFlowAnyType, ComputeFloat<SineOf>},
      {"TVEF_MathCos", FlowFactory<TVEF_MathCos>, "Math", "Cos", 1, 10, {{"A", fdtFloat}}, {{"cos(A)", fdtFloat}},
       R::None, kFlowAnyType, ComputeFloat<CosineOf>},
      {"TVEF_MathAbs", FlowFactory<TVEF_MathAbs>, "Math", "Abs", 1, 10, {{"", G}}, {{"Abs", F}}, R::All, kIntFloat,
       ComputeAbs},
      {"TVEF_MathSign", FlowFactory<TVEF_MathSign>, "Math", "Sign", 1, 10, {{"", G}}, {{"Sign", F}}, R::All,
       kIntFloat, ComputeSign},
      {"TVEF_MathInRange", FlowFactory<TVEF_MathInRange>, "Math", "In Range", 1, 10,
       {{"Value", G}, {"Min", G}, {"Max", G}}, {{"Result", fdtBoolean}}, R::InputsOnly, kIntToVec4, ComputeInRange},
      {"TVEF_MathVecDot", FlowFactory<TVEF_MathVecDot>, "Math/Vector", "Dot", 1, 10, {{"A", G}, {"B", G}},
       {{"Result", fdtFloat}}, R::InputsOnly, kVectors, ComputeDot},
      {"TVEF_MathVecCross", FlowFactory<TVEF_MathVecCross>, "Math/Vector", "Cross", 1, 10, {{"A", G}, {"B", G}},
       {{"Result", F}}, R::All, kVectors, ComputeCross},
      {"TVEF_MathVecLength", FlowFactory<TVEF_MathVecLength>, "Math/Vector", "Length", 1, 10, {{"", G}},
       {{"Length", fdtFloat}}, R::InputsOnly, kVectors, ComputeLength},
      {"TVEF_MathVecNormalize", FlowFactory<TVEF_MathVecNormalize>, "Math/Vector", "Normalize", 1, 10, {{"", G}},
       {{"Normalized", F}}, R::All, kVectors, ComputeNormalize},
      {"TVEF_MathVecDistance", FlowFactory<TVEF_MathVecDistance>, "Math/Vector", "Distance", 1, 10,
       {{"A", G}, {"B", G}}, {{"Result", fdtFloat}}, R::InputsOnly, kVectors, ComputeDistance},
      {"TVEF_MathVecScaleUniform", FlowFactory<TVEF_MathVecScaleUniform>, "Math/Vector", "Scale", 1, 10,
       {{"A", G}, {"B", fdtFloat}}, {{"Result", F}}, R::AllButLast, kVectors, ComputeScale},
  };
  return rows;
}

const std::vector<TVEFlowNodeRow>& CompareRows() {
  // Compare's six outputs are listed in the order Relation and ComputeCompare index them.
  // Condition Value uses AfterFirst so its Condition input stays Boolean.
  static const std::vector<TVEFlowNodeRow> rows = {
      {"TVEF_Compare", FlowFactory<TVEF_Compare>, "Compare", "Compare", 1, 10, {{"A", G}, {"B", G}},
       {{">", fdtBoolean}, {">=", fdtBoolean}, {"=", fdtBoolean}, {"<=", fdtBoolean}, {"<", fdtBoolean},
        {"<>", fdtBoolean}},
       R::InputsOnly, FlowTypes({fdtInteger, fdtFloat, fdtString}), ComputeCompare},
      {"TVEF_Equal", FlowFactory<TVEF_Equal>, "Compare", "Equal", 1, 10, {{"A", G}, {"B", G}}, {{"=", fdtBoolean}},
       R::InputsOnly, FlowTypeRange(fdtBoolean, fdtMat4) | FlowTypeRange(fdtObject, fdtShader), ComputeEqual},
      {"TVEF_Assigned", FlowFactory<TVEF_Assigned>, "Compare", "Assigned", 1, 10, {{"Value", G}},
       {{"", fdtBoolean}}, R::None, FlowTypeRange(fdtObject, fdtShader) | FlowTypes({fdtClass}), ComputeAssigned},
      {"TVEF_ConditionValue", FlowFactory<TVEF_ConditionValue>, "Compare", "Condition Value", 1, 10,
       {{"Condition", fdtBoolean}, {"True", G}, {"False", G}}, {{"Value", F}}, R::AfterFirst, kFlowAnyType,
       ComputeConditionValue},
      {"TVEF_Not", FlowFactory<TVEF_Not>, "Compare", "Not", 1, 10, {{"", fdtBoolean}}, {{"not", fdtBoolean}},
       R::None, kFlowAnyType, ComputeNot},
      {"TVEF_And", FlowFactory<TVEF_And>, "Compare", "And", 1, 10, {{"A", fdtBoolean}, {"B", fdtBoolean}},
       {{"", fdtBoolean}}, R::None, kFlowAnyType, ComputeBoolOperation<true>},
      {"TVEF_Or", FlowFactory<TVEF_Or>, "Compare", "Or", 1, 10, {{"A", fdtBoolean}, {"B", fdtBoolean}},
       {{"", fdtBoolean}}, R::None, kFlowAnyType, ComputeBoolOperation<false>},
  };
  return rows;
}

const std::vector<TVEFlowNodeRow>& ConvertRows() {
  // To Int and To Float accept the codes from Boolean through Float, the three types their
  // switches handle.
  static const std::vector<TVEFlowNodeRow> rows = {
      {"TVEF_ConvertToBool", FlowFactory<TVEF_ConvertToBool>, "Convert", "To Bool", 1, 10, {{"In", G}},
       {{"Bool", fdtBoolean}}, R::InputsOnly, FlowTypeRange(fdtBoolean, fdtVec4) | FlowTypeRange(fdtObject, fdtShader),
       ComputeToBool},
      {"TVEF_ConvertToInt", FlowFactory<TVEF_ConvertToInt>, "Convert", "To Int", 1, 10, {{"In", G}},
       {{"Int", fdtInteger}}, R::InputsOnly, FlowTypeRange(fdtBoolean, fdtFloat), ComputeToInt},
      {"TVEF_ConvertToFloat", FlowFactory<TVEF_ConvertToFloat>, "Convert", "To Float", 1, 10, {{"In", G}},
       {{"Float", fdtFloat}}, R::InputsOnly, FlowTypeRange(fdtBoolean, fdtFloat), ComputeToFloat},
      {"TVEF_ConvertToVec2", FlowFactory<TVEF_ConvertToVec2>, "Convert", "To Vec2", 1, 10,
       {{"X", fdtFloat}, {"Y", fdtFloat}}, {{"Vec2", fdtVec2}}, R::None, kFlowAnyType, ComputeToVec<TGLVectorf2>},
      {"TVEF_ConvertToVec3", FlowFactory<TVEF_ConvertToVec3>, "Convert", "To Vec3", 1, 10,
       {{"X", fdtFloat}, {"Y", fdtFloat}, {"Z", fdtFloat}}, {{"Vec3", fdtVec3}}, R::None, kFlowAnyType,
       ComputeToVec<TGLVectorf3>},
      {"TVEF_ConvertToVec4", FlowFactory<TVEF_ConvertToVec4>, "Convert", "To Vec4", 1, 10,
       {{"X", fdtFloat}, {"Y", fdtFloat}, {"Z", fdtFloat}, {"W", fdtFloat}}, {{"Vec4", fdtVec4}}, R::None,
       kFlowAnyType, ComputeToVec<TGLVectorf4>},
      {"TVEF_SplitVec2", FlowFactory<TVEF_SplitVec2>, "Convert", "Split Vec2", 1, 10, {{"Vec2", fdtVec2}},
       {{"X", fdtFloat}, {"Y", fdtFloat}}, R::None, kFlowAnyType, ComputeSplit<TGLVectorf2>},
      {"TVEF_SplitVec3", FlowFactory<TVEF_SplitVec3>, "Convert", "Split Vec3", 1, 10, {{"Vec3", fdtVec3}},
       {{"X", fdtFloat}, {"Y", fdtFloat}, {"Z", fdtFloat}}, R::None, kFlowAnyType, ComputeSplit<TGLVectorf3>},
      {"TVEF_SplitVec4", FlowFactory<TVEF_SplitVec4>, "Convert", "Split Vec4", 1, 10, {{"Vec4", fdtVec4}},
       {{"X", fdtFloat}, {"Y", fdtFloat}, {"Z", fdtFloat}, {"W", fdtFloat}}, R::None, kFlowAnyType,
       ComputeSplit<TGLVectorf4>},
  };
  return rows;
}

}  // namespace

// Each index must match the row's position in its table, and the base class given here is the one
// the kind derives from.
VE_FLOW_TABLE_ROW(TVEF_MathAdd, TVEF_AbstractGenericMath, MathRows, 0)
VE_FLOW_TABLE_ROW(TVEF_MathSub, TVEF_AbstractGenericMath, MathRows, 1)
VE_FLOW_TABLE_ROW(TVEF_MathMul, TVEF_AbstractGenericMath, MathRows, 2)
VE_FLOW_TABLE_ROW(TVEF_MathDiv, TVEF_AbstractGenericMath, MathRows, 3)
VE_FLOW_TABLE_ROW(TVEF_MathPower, TVEFlowTableNode, MathRows, 4)
VE_FLOW_TABLE_ROW(TVEF_MathSqare, TVEFlowTableNode, MathRows, 5)
VE_FLOW_TABLE_ROW(TVEF_MathSqareroot, TVEFlowTableNode, MathRows, 6)
VE_FLOW_TABLE_ROW(TVEF_MathRandom, TVEFlowTableNode, MathRows, 7)
VE_FLOW_TABLE_ROW(TVEF_MathLerp, TVEFlowTableNode, MathRows, 8)
VE_FLOW_TABLE_ROW(TVEF_MathMin, TVEF_AbstractMinMax, MathRows, 9)
VE_FLOW_TABLE_ROW(TVEF_MathMax, TVEF_AbstractMinMax, MathRows, 10)
VE_FLOW_TABLE_ROW(TVEF_MathClamp, TVEF_AbstractGenericMath, MathRows, 11)
VE_FLOW_TABLE_ROW(TVEF_MathSin, TVEFlowTableNode, MathRows, 12)
VE_FLOW_TABLE_ROW(TVEF_MathCos, TVEFlowTableNode, MathRows, 13)
VE_FLOW_TABLE_ROW(TVEF_MathAbs, TVEF_AbstractGenericMath, MathRows, 14)
VE_FLOW_TABLE_ROW(TVEF_MathSign, TVEF_AbstractGenericMath, MathRows, 15)
VE_FLOW_TABLE_ROW(TVEF_MathInRange, TVEFlowTableNode, MathRows, 16)
VE_FLOW_TABLE_ROW(TVEF_MathVecDot, TVEFlowTableNode, MathRows, 17)
VE_FLOW_TABLE_ROW(TVEF_MathVecCross, TVEFlowTableNode, MathRows, 18)
VE_FLOW_TABLE_ROW(TVEF_MathVecLength, TVEFlowTableNode, MathRows, 19)
VE_FLOW_TABLE_ROW(TVEF_MathVecNormalize, TVEFlowTableNode, MathRows, 20)
VE_FLOW_TABLE_ROW(TVEF_MathVecDistance, TVEFlowTableNode, MathRows, 21)
VE_FLOW_TABLE_ROW(TVEF_MathVecScaleUniform, TVEFlowTableNode, MathRows, 22)
VE_FLOW_TABLE_ROW(TVEF_Compare, TVEFlowTableNode, CompareRows, 0)
VE_FLOW_TABLE_ROW(TVEF_Equal, TVEFlowTableNode, CompareRows, 1)
VE_FLOW_TABLE_ROW(TVEF_Assigned, TVEFlowTableNode, CompareRows, 2)
VE_FLOW_TABLE_ROW(TVEF_ConditionValue, TVEFlowTableNode, CompareRows, 3)
VE_FLOW_TABLE_ROW(TVEF_Not, TVEFlowTableNode, CompareRows, 4)
VE_FLOW_TABLE_ROW(TVEF_And, TVEF_AbstractBoolOperation, CompareRows, 5)
VE_FLOW_TABLE_ROW(TVEF_Or, TVEF_AbstractBoolOperation, CompareRows, 6)
VE_FLOW_TABLE_ROW(TVEF_ConvertToBool, TVEF_AbstractGenericConvert, ConvertRows, 0)
VE_FLOW_TABLE_ROW(TVEF_ConvertToInt, TVEF_AbstractGenericConvert, ConvertRows, 1)
VE_FLOW_TABLE_ROW(TVEF_ConvertToFloat, TVEF_AbstractGenericConvert, ConvertRows, 2)
VE_FLOW_TABLE_ROW(TVEF_ConvertToVec2, TVEFlowTableNode, ConvertRows, 3)
VE_FLOW_TABLE_ROW(TVEF_ConvertToVec3, TVEFlowTableNode, ConvertRows, 4)
VE_FLOW_TABLE_ROW(TVEF_ConvertToVec4, TVEFlowTableNode, ConvertRows, 5)
VE_FLOW_TABLE_ROW(TVEF_SplitVec2, TVEFlowTableNode, ConvertRows, 6)
VE_FLOW_TABLE_ROW(TVEF_SplitVec3, TVEFlowTableNode, ConvertRows, 7)
VE_FLOW_TABLE_ROW(TVEF_SplitVec4, TVEFlowTableNode, ConvertRows, 8)

// --- variables ---------------------------------------------------------------------------------

namespace {

// These types store their value as text.
bool IsNameType(std::int32_t type) {
  return type == fdtString || type == fdtMaterial || type == fdtSound || type == fdtShader;
}

// A text value never written reads as empty, not as the text of Int 0.
std::string StoredText(const TVEProperty& stored) { return stored.ValueType() == ptInt ? std::string() : stored.AsString(); }

std::string ObjectText(const TVEProperty& value) {
  // Text values pass through. A live level object gives its GUID as text, and anything else gives
  // empty text.
  if (value.ValueType() == ptString) return value.AsString();
  if (const TVELObject* object = FlowLevelObject(value)) return VEUniqueID::ToString(object->GUID());
  return {};
}

// A stale context pointer reads as null instead of being handed on.
void* LiveContext(void* pointer) { return TVEFlowRunContext::IsLive(pointer) ? pointer : nullptr; }

// A value beyond the 32-bit range would be saved as "INF", which reads back
// as 0: it reads as 0 at once, so a loaded graph saves as it loads.
float ReadFloat32(std::string_view text) {
  // The parse defaults to 0. Any result beyond the float range becomes 0, e.g. "1e39" reads as 0;
  // a NaN result also fails the test and becomes 0.
  const double v = TVEConverter::TextToFloat(text, 0);
  return std::fabs(v) <= std::numeric_limits<float>::max() ? static_cast<float>(v) : 0.0f;
}

template <class V>
V ReadVec(std::string_view text) {
  V v;
  // Field i is the i-th ';'-separated piece of the text, each read through ReadFloat32.
  for (int i = 0; i < V::size; ++i) v[i] = ReadFloat32(ExtractField(text, ';', i));
  return v;
}

}  // namespace

// The value lives in the run context, keyed by this node, its Id and its slot, so each context
// keeps its own copy.
TVEProperty& TVEF_TypedVariable::Stored(TVEFlowRunContext& context) { return context.VariableValue(this, Id, VariableSlot); }

void TVEF_TypedVariable::ComputeOutput(std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  // Without a context the destination is left unchanged.
  if (context) ReadValue(context, Stored(*context), destination);
}

bool TVEF_TypedVariable::ComputeInt(std::int32_t, std::int64_t& value, TVEFlowRunContext* context) {
  // Only Integer definitions answer here; others make the caller read through ComputeOutput.
  if (VariableType != fdtInteger || !context) return false;
  value = Stored(*context).AsInt();
  return true;
}

bool TVEF_TypedVariable::PlanInt(std::int32_t, TVEFlowIntPlanBuilder& plan) {
  // The plan reads the context's stored value directly, and only the definition's id is checked at
  // each step.
  return VariableType == fdtInteger && plan.AddVariable(*this);
}

void TVEF_TypedVariable::ReadValue(TVEFlowRunContext* context, const TVEProperty& stored, TVEProperty& destination) {
  switch (VariableType) {
    case fdtBoolean: destination.SetBool(stored.AsBool()); break;
    case fdtInteger: destination.SetInt(stored.AsInt()); break;
    case fdtFloat: destination.SetFloat(stored.AsFloat()); break;
    case fdtVec2: destination.SetVec2(stored.AsVec2()); break;
    case fdtVec3: destination.SetVec3(stored.AsVec3()); break;
    case fdtVec4: destination.SetVec4(stored.AsVec4()); break;
    case fdtObject: {
      TVELObject* object = nullptr;
      TGUID id;
      // Objects are stored as GUID text and looked up in the level's geometry on every read. An
      // empty text, no level or an unparsable id gives no object.
      if (stored.ValueType() == ptString && !stored.AsString().empty() && context && context->EngineData &&
          context->EngineData->Level && VEUniqueID::TryFromString(stored.AsString(), id))
        object = context->EngineData->Level->Geometry().FindChildByGUID(id);
      FlowSetObject(destination, object);
      break;
    }
    case fdtClass: destination.SetPointer(LiveContext(stored.AsPointer())); break;
    default:
      // Name types read their stored text; any other type leaves the destination unchanged.
      if (IsNameType(VariableType)) destination.SetString(StoredText(stored));
  }
}

bool TVEF_TypedVariable::WriteValue(TVEFlowRunContext*, const TVEProperty& value, TVEProperty& stored) {
  // The value is stored only when it differs, and the answer reports whether it did, so callers
  // notify listeners only on a real change.
  const auto put = [&](bool changed, auto&& store) {
    if (changed) store();
    return changed;
  };
  switch (VariableType) {
    case fdtBoolean: return put(stored.AsBool() != value.AsBool(), [&] { stored.SetBool(value.AsBool()); });
    case fdtInteger: {
      const std::int64_t next = value.AsInt();
      return put(stored.AsInt() != next, [&] { stored.SetInt(next); });
    }
    case fdtFloat: {
      // Unordered values count as unchanged.
      const float now = stored.AsFloat(), next = value.AsFloat();
      // Stored 1.0 with a NaN next value counts as unchanged, so the 1.0 stays.
      return put(now < next || now > next, [&] { stored.SetFloat(next); });
    }
    case fdtVec2: {
      const auto now = stored.AsVec2(), next = value.AsVec2();
      // Components are compared with !=, so a NaN component always counts as a change.
      return put(now.x != next.x || now.y != next.y, [&] { stored.SetVec2(next); });
    }
    case fdtVec3: {
      const auto now = stored.AsVec3(), next = value.AsVec3();
      return put(now.x != next.x || now.y != next.y || now.z != next.z, [&] { stored.SetVec3(next); });
    }
    case fdtVec4: {
      const auto now = stored.AsVec4(), next = value.AsVec4();
      return put(now.x != next.x || now.y != next.y || now.z != next.z || now.w != next.w,
                 [&] { stored.SetVec4(next); });
    }
    case fdtObject: {
      // The object is kept as its GUID text, compared and stored as text, so a freed object leaves
      // a name instead of a dangling pointer.
      const std::string next = ObjectText(value);
      return put(StoredText(stored) != next, [&] { stored.SetString(next); });
    }
    case fdtClass:
      // Class values compare and store by address.
      return put(stored.AsPointer() != value.AsPointer(), [&] { stored.SetPointer(value.AsPointer()); });
    default:
      // Types with no case report no change and store nothing.
      if (!IsNameType(VariableType)) return false;
      const std::string next = value.AsString();
      return put(StoredText(stored) != next, [&] { stored.SetString(next); });
  }
}

bool TVEF_TypedVariable::WriteVariable(const TVEProperty& value, TVEFlowRunContext* context) {
  // Without a context nothing is written and false is returned.
  return context && WriteValue(context, value, Stored(*context));
}

bool TVEF_TypedVariable::WriteInt(std::int64_t value, TVEFlowRunContext* context) {
  if (!context) return false;
  // Non-Integer definitions get the value wrapped as an Int in a scratch and converted by
  // WriteValue, so e.g. a Float definition stores it through AsFloat.
  if (VariableType != fdtInteger) {
    const TVEFlowScratch pulled;
    pulled->SetInt(value);
    return WriteValue(context, *pulled, Stored(*context));
  }
  TVEProperty& stored = Stored(*context);
  // The Integer case compares and stores in place without building a scratch.
  if (stored.AsInt() == value) return false;
  stored.SetInt(value);
  return true;
}

namespace {
// A "Get Variable" whose "Changed" output leads somewhere.
bool NotifiesChange(const TVEFlowNodePoint* link) {
  // The linked node is a reader of this definition. It is told only when its output 0 (Changed)
  // has a link and it fires on variable changes.
  return link->Node && link->Node->IsOutputLinked(0) && link->Node->FiresOnVariableChange();
}
}  // namespace

bool TVEF_TypedVariable::ResolveNotifies(std::uint64_t version) const {
  bool any = false;
  if (Outputs.Count() > 0)
    for (const TVEFlowNodePoint* link : Outputs.Items(0)->Connections) any |= NotifiesChange(link);
  // The version and the answer are packed into one word: version 5 with a listener stores 5 << 1 |
  // 1 = 11.
  FNotifies.store(version << 1 | std::uint64_t{any}, std::memory_order_relaxed);
  return any;
}

void TVEF_TypedVariable::NotifyListeners(TVEFlowRunContext* context, std::uint64_t version) {
  // The links are scanned again only when the cached version differs from the current one; each
  // link is still checked by NotifiesChange before it fires.
  if (FNotifies.load(std::memory_order_relaxed) >> 1 != version && !ResolveNotifies(version)) return;
  for (const TVEFlowNodePoint* link : Outputs.Items(0)->Connections)
    if (NotifiesChange(link)) context->Fire(link->Node, 0);
}

void TVEF_TypedVariable::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEFlowNode::PublishProperties(parent, editor);
  TVEEditorHandle category = nullptr, entry = nullptr;
  editor.AddCategory(parent, "Variable", category, 1);
  // The editor edits Name, IsPublic and IsReadonly in place through their addresses.
  editor.AddProperty(category, "Name", entry, {}, 0, &Name, TVEEditorValueType::String);
  editor.AddProperty(category, "Is Public", entry, {}, 0, &IsPublic, TVEEditorValueType::Boolean);
  editor.AddProperty(category, "Is Readonly", entry, {}, 0, &IsReadonly, TVEEditorValueType::Boolean);
}

TVEF_TypedVariable* ResolveVariable(TVEFlowNode& node, std::int32_t input, TVEFlowRunContext*& context) {
  // "Set Variable" asks on every step: the link is resolved once per point-list change.
  if (input < 0 || input >= node.Inputs.Count()) return nullptr;
  std::int32_t output = -1;
  // LinkedNode also sets output to the source's output index, which a flow class uses to pick its
  // member.
  TVEFlowNode* source = node.Inputs.begin()[input]->LinkedNode(true, output);
  if (!source) return nullptr;
  if (TVEF_TypedVariable* variable = source->AsTypedVariable()) return variable;
  if (auto* instance = dynamic_cast<TVEF_FlowClass*>(source)) {
    TVEFlowRunContext* memberContext = context;
    // A member may live in another run context. The caller's context is replaced only when a typed
    // variable is found, so on failure it is unchanged.
    auto* variable = dynamic_cast<TVEF_TypedVariable*>(instance->ResolveMember(output, memberContext));
    if (variable) context = memberContext;
    return variable;
  }
  return nullptr;
}

std::int32_t LinkedVariableType(const TVEFlowNode& node, std::int32_t input) {
  // An unlinked input gives the follows-output code.
  if (!node.IsInputConnected(input)) return fdtGenericOutput;
  const TVEFlowNodePoint* linked = node.Inputs.Items(input)->Connections.Items(0);
  if (const auto* variable = dynamic_cast<const TVEF_AbstractVariable*>(linked->Node)) return variable->DataType;
  if (const auto* instance = dynamic_cast<const TVEF_FlowClass*>(linked->Node))
    return instance->MemberType(instance->Outputs.IndexOf(linked));
  return fdtGenericOutput;
}

std::string LinkedVariableCaption(const TVEFlowNode& node, std::int32_t input, const char* prefix) {
  if (!node.IsInputConnected(input)) return {};
  const TVEFlowNodePoint* linked = node.Inputs.Items(input)->Connections.Items(0);
  if (const auto* variable = dynamic_cast<const TVEF_AbstractVariable*>(linked->Node))
    return variable->Name.empty() ? std::string() : prefix + variable->Name;
  if (dynamic_cast<const TVEF_FlowClass*>(linked->Node) && !linked->Name.empty()) return prefix + linked->Name;
  return {};
}

bool TVEF_AbstractSetVariable::WriteTarget(TVEFlowRunContext*& context, const TVEProperty& value,
                                           TVEFlowNode*& target) {
  // Input 2 is the Variable point. target is set even when it is null, so the caller can see which
  // definition was written.
  TVEF_TypedVariable* variable = ResolveVariable(*this, 2, context);
  target = variable;
  return variable && variable->WriteVariable(value, context);
}

void TVEF_GetVariable::DeclarePoints() {
  // These points fix the indexes used below: input 0 names the definition, output 0 fires on
  // change, output 1 carries the value.
  Inputs.AddPoint("Variable", fdtVariable, true);
  Outputs.AddPoint("Changed", fdtExec, true);
  Outputs.AddPoint("Value", DataType, false);
}

bool TVEF_GetVariable::UpdatePointTypes() {
  // A graph file may have left the point out.
  if (Outputs.Count() > 1) Outputs.Items(1)->DataType = LinkedVariableType(*this, 0);
  return true;
}

TVEF_TypedVariable* TVEF_GetVariable::LinkedDefinition() const {
  std::int32_t output = -1;
  // A node with no inputs answers no definition.
  TVEFlowNode* linked = Inputs.Count() > 0 ? Inputs.begin()[0]->LinkedNode(true, output) : nullptr;
  return linked ? linked->AsTypedVariable() : nullptr;
}

void TVEF_GetVariable::ComputeOutput(std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  // A definition pulls nothing further, so it is read without a pull's cycle guard.
  if (TVEF_TypedVariable* variable = LinkedDefinition()) {
    variable->ComputeOutput(0, destination, context);
    return;
  }
  // Anything else, such as a flow class member, is read through a normal guarded pull.
  PullInput(0, destination, context);
}

bool TVEF_GetVariable::ComputeInt(std::int32_t, std::int64_t& value, TVEFlowRunContext* context) {
  // As ComputeOutput: a definition is read without a pull's cycle guard.
  TVEF_TypedVariable* variable = LinkedDefinition();
  // With no direct definition the answer is false, and the caller reads through ComputeOutput.
  return variable && variable->ComputeInt(0, value, context);
}

bool TVEF_GetVariable::PlanInt(std::int32_t, TVEFlowIntPlanBuilder& plan) {
  TVEF_TypedVariable* variable = LinkedDefinition();
  return variable && variable->PlanInt(0, plan);
}

void TVEF_GetVariable::Validate(TVEFlowValidation& result) const {
  // Exactly one link is required; none, or more than one, is reported.
  result.HasIssue = Inputs.Count() == 0 || Inputs.Items(0)->Connections.Count() != 1;
  result.Message = result.HasIssue ? "No variable reference" : "";
}

void TVEF_SetVariable::DeclarePoints() {
  // These points fix the indexes used throughout: 0 is exec, 1 is New Value, 2 is Variable.
  Inputs.AddPoint("", fdtExec, false);
  Inputs.AddPoint("New Value", DataType, true);
  Inputs.AddPoint("Variable", fdtVariable, true);
  Outputs.AddPoint("", fdtExec, true);
}

bool TVEF_SetVariable::UpdatePointTypes() {
  // New Value takes the linked definition's type.
  if (Inputs.Count() > 1) Inputs.Items(1)->DataType = LinkedVariableType(*this, 2);
  return true;
}

namespace {
// Writes an Integer into the definition a plan's Variable reading names,
// whose id the caller has checked, telling its "Get Variable"s of a change.
[[gnu::always_inline]] inline void WritePlannedInt(const TVEFlowIntOp& variable, std::int64_t value,
                                                   TVEFlowRunContext* context) {
  // Value points at the context entry found at plan time. Comparing first means an unchanged write
  // does not notify.
  TVEProperty& stored = *variable.Value;
  if (stored.AsInt() == value) return;
  stored.SetInt(value);
  static_cast<TVEF_TypedVariable*>(variable.Node)->NotifyVariableChanged(context);
}
}  // namespace

void TVEF_SetVariable::Execute(std::int32_t input, TVEFlowRunContext* context) {
  // Only the exec input 0 runs the node.
  if (input != 0 || !context) return;
  // A step of a loop: the plan's entry is looked up once for both inputs.
  // Its programs exist only for linked inputs, and it knows whether output
  // 0 has a link, at the same point-list version. An Integer definition
  // named directly is written through it while its id is the one its entry
  // was found by. Anything else is read as below; reads have no effects, so
  // reading again there changes nothing.
  if (const TVEFlowStepPlan::TNode* plan = context->PlannedNode(*this)) {
    // Each call gives the input's program, or null when that input has no program.
    const TVEFlowIntOp* value = context->ProgramOf(*plan, 1, TVEFlowPlanUse::Int);
    const TVEFlowIntOp* written = context->ProgramOf(*plan, 2, TVEFlowPlanUse::Variable);
    if (value && written) {
      // Output 0 fires before the value is pulled, in the same order as the unplanned path below.
      context->Fire(*plan, this, 0);
      // If the id no longer holds or the program declines, the value is read again by
      // WriteNewValue.
      if (std::int64_t pulled = 0; FlowIntOpHolds(written[1]) && RunFlowIntProgram(value, pulled, context)) {
        WritePlannedInt(written[1], pulled, context);
        return;
      }
      WriteNewValue(context);
      return;
    }
  }
  // Both the value and the variable need a link; otherwise nothing runs and output 0 does not
  // fire.
  if (!IsInputConnected(1) || !IsInputConnected(2)) return;
  context->Fire(this, 0);
  WriteNewValue(context);
}

void TVEF_SetVariable::WriteNewValue(TVEFlowRunContext* context) {
  TVEFlowRunContext* target = context;
  // The Integer pull runs first. A value it cannot give as Integer goes through the general
  // scratch path below.
  if (std::int64_t pulled = 0; PullInt(1, pulled, context)) {
    // An Integer definition named directly is written through the step plan
    // while its id is the one its entry was found by.
    if (const TVEFlowIntOp* planned = context->PlannedInput(*this, 2, TVEFlowPlanUse::Variable);
        planned && FlowIntOpHolds(planned[1])) {
      WritePlannedInt(planned[1], pulled, context);
      return;
    }
    // ResolveVariable may switch target to a member's context, and the notice goes to that
    // context.
    if (TVEF_TypedVariable* variable = ResolveVariable(*this, 2, target); variable && variable->WriteInt(pulled, target))
      variable->NotifyVariableChanged(target);
    return;
  }
  // The general path pulls the value into a scratch and writes it through WriteTarget.
  const TVEFlowScratch value;
  PullInput(1, *value, context);
  TVEFlowNode* variable = nullptr;
  if (WriteTarget(target, *value, variable)) static_cast<TVEF_TypedVariable*>(variable)->NotifyVariableChanged(target);
}

void TVEF_SetVariable::Validate(TVEFlowValidation& result) const {
  // The node starts with an issue, which is cleared only when both inputs have exactly one link.
  result.HasIssue = true;
  const auto links = [&](std::int32_t i) { return i < Inputs.Count() ? Inputs.Items(i)->Connections.Count() : 0; };
  if (links(1) != 1)
    result.Message = "No new value: variable will not be changed";
  else if (links(2) != 1)
    result.Message = "No variable reference";
  else
    result = {};
}

// --- constants ---------------------------------------------------------------------------------

void TVEF_AbstractConstant::DeclarePoints() { Outputs.AddPoint("Value", ConstantType, false); }

void TVEF_AbstractConstant::LoadFromXml(const TVEXMLElement& element) {
  // The type is parsed before anything loads. Text that does not parse gets the int64 minimum as
  // its default, below the int32 range, so e.g. "abc" throws.
  const std::string type = XMLAttrText(element, "dataType");
  const std::int64_t parsed = TVEConverter::TextToInt64(Trimmed(type), std::numeric_limits<std::int64_t>::min());
  if (parsed < std::numeric_limits<std::int32_t>::min() || parsed > std::numeric_limits<std::int32_t>::max())
    throw EVEFlowConvertError("'" + type + "' is not a valid integer value");
  TVEFlowNode::LoadFromXml(element);
  // It is set after TVEFlowNode::LoadFromXml, so this is the value that stays.
  DataType = static_cast<std::int32_t>(parsed);
  const std::string value = XMLAttrText(element, "value");
  switch (ConstantType) {
    // A missing Boolean value reads as "false".
    case fdtBoolean: BoolValue = TextToBool(XMLAttrText(element, "value", "false")); break;
    case fdtInteger: IntValue = FlowTextToInt32(value, 0); break;
    // ReadFloat32 makes an out-of-range value read as 0, as it did when saved.
    case fdtFloat: FloatValue = ReadFloat32(value); break;
    case fdtVec2: Vec2Value = ReadVec<TGLVectorf2>(value); break;
    case fdtVec3: Vec3Value = ReadVec<TGLVectorf3>(value); break;
    case fdtVec4: Vec4Value = ReadVec<TGLVectorf4>(value); break;
    case fdtClassType:
    case fdtObject: VEUniqueID::FromString(value, Guid); break;  // missing: the zero GUID
    // Every other type keeps the raw attribute text.
    default: Text = value;
  }
}

void TVEF_AbstractConstant::SaveToXml(TVEXMLElement element) const {
  TVEFlowNode::SaveToXml(element);
  XMLSetAttr(element, "dataType", std::to_string(DataType));
  std::string value;
  switch (ConstantType) {
    case fdtBoolean: value = BoolToText(BoolValue); break;
    case fdtInteger: value = std::to_string(IntValue); break;
    // Floats are saved with 8 digits.
    case fdtFloat: value = TVEConverter::FloatToText(FloatValue, 8); break;
    case fdtVec2: value = Vec2ToText(Vec2Value); break;
    case fdtVec3: value = Vec3ToText(Vec3Value); break;
    case fdtVec4: value = Vec4ToText(Vec4Value); break;
    // The object's GUID too, or a reloaded graph would forget which object it names.
    case fdtClassType:
    case fdtObject: value = VEUniqueID::ToString(Guid); break;
    default: value = Text;
  }
  XMLSetAttr(element, "value", value);
}

void TVEF_AbstractConstant::Assign(const TVEFlowNode& source) {
  TVEFlowNode::Assign(source);
  // Every value field is copied whatever ConstantType is, from any constant kind.
  if (const auto* constant = dynamic_cast<const TVEF_AbstractConstant*>(&source)) {
    BoolValue = constant->BoolValue;
    IntValue = constant->IntValue;
    FloatValue = constant->FloatValue;
    Text = constant->Text;
    Vec2Value = constant->Vec2Value;
    Vec3Value = constant->Vec3Value;
    Vec4Value = constant->Vec4Value;
    Guid = constant->Guid;
  }
}

std::string TVEF_AbstractConstant::GetCaption() const {
  // Vector components show 1 digit and Floats 3.
  const auto f1 = [](float v) { return TVEConverter::FloatToText(v, 1); };
  switch (ConstantType) {
    case fdtBoolean: return std::string("Boolean [") + (BoolValue ? "true]" : "false]");
    case fdtInteger: return "Int [" + std::to_string(IntValue) + "]";
    case fdtFloat: return "Float [" + TVEConverter::FloatToText(FloatValue, 3) + "]";
    case fdtString: return "String [" + Text + "]";
    case fdtVec2: return "[" + f1(Vec2Value.x) + " " + f1(Vec2Value.y) + "]";
    case fdtVec3: return "[" + f1(Vec3Value.x) + " " + f1(Vec3Value.y) + " " + f1(Vec3Value.z) + "]";
    case fdtVec4:
      return "[" + f1(Vec4Value.x) + " " + f1(Vec4Value.y) + " " + f1(Vec4Value.z) + " " + f1(Vec4Value.w) + "]";
    case fdtClassType:
      // The class is looked up on every caption; an unknown id gives empty text.
      if (const TVEFlowClassDefinition* definition = TVEFlowSystemScope::FindClass(Guid))
        return "Type [" + definition->ShortName() + "]";
      return {};
    default: return {};
  }
}

void TVEF_AbstractConstant::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEFlowNode::PublishProperties(parent, editor);
  TVEEditorHandle category = nullptr, entry = nullptr;
  editor.AddCategory(parent, "Base", category, 1);
  switch (ConstantType) {
    case fdtBoolean: editor.AddProperty(category, "Value", entry, {}, 0, &BoolValue, TVEEditorValueType::Boolean); break;
    case fdtInteger: editor.AddProperty(category, "Value", entry, {}, 0, &IntValue, TVEEditorValueType::Int32); break;
    case fdtFloat: editor.AddProperty(category, "Value", entry, {}, 0, &FloatValue, TVEEditorValueType::Float); break;
    case fdtString: editor.AddProperty(category, "Value", entry, {}, 0, &Text, TVEEditorValueType::String); break;
    case fdtVec2: editor.AddVec2Property(category, "Value", entry, {}, 0, &Vec2Value); break;
    case fdtVec3: editor.AddVec3Property(category, "Value", entry, {}, 0, &Vec3Value); break;
    case fdtVec4: editor.AddVec4Property(category, "Value", entry, {}, 0, &Vec4Value); break;
    case fdtClassType:
      editor.AddProperty(category, "Class Type", entry, {}, 0, &Guid, TVEEditorValueType::FlowClassId);
      break;
    // Only Material among the name types gets an editor entry; the other types fall to the default
    // and get none.
    case fdtMaterial: editor.AddProperty(category, "Name", entry, {}, 0, &Text, TVEEditorValueType::String); break;
    default: break;
  }
}

void TVEF_AbstractConstant::ComputeOutput(std::int32_t, TVEProperty& destination, TVEFlowRunContext*) {
  WriteValue(destination);
}

bool TVEF_AbstractConstant::ComputeInt(std::int32_t, std::int64_t& value, TVEFlowRunContext*) {
  // Only Integer constants have an Integer path.
  if (ConstantType != fdtInteger) return false;
  value = IntValue;
  return true;
}

bool TVEF_AbstractConstant::PlanInt(std::int32_t, TVEFlowIntPlanBuilder& plan) {
  if (ConstantType != fdtInteger) return false;
  // The builder keeps IntValue's address, so a planned read always sees the constant's current
  // value.
  plan.AddConstant(IntValue);
  return true;
}

void TVEF_AbstractConstant::WriteValue(TVEProperty& destination) const {
  switch (ConstantType) {
    case fdtBoolean: destination.SetBool(BoolValue); break;
    case fdtInteger: destination.SetInt(IntValue); break;
    case fdtFloat: destination.SetFloat(FloatValue); break;
    case fdtVec2: destination.SetVec2(Vec2Value); break;
    case fdtVec3: destination.SetVec3(Vec3Value); break;
    case fdtVec4: destination.SetVec4(Vec4Value); break;
    // A class type's output is its GUID as text.
    case fdtClassType: destination.SetString(VEUniqueID::ToString(Guid)); break;
    // Object constants write nothing here; TVEF_ObjectConstant looks the object up in its own
    // ComputeOutput.
    case fdtObject: break;
    default: destination.SetString(Text);
  }
}

TVEFlowClassDefinition* TVEF_ClassDefConstant::GetClassDefinition() const { return TVEFlowSystemScope::FindClass(Guid); }

void TVEF_ObjectConstant::ComputeOutput(std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  // The output is cleared first, so a miss or a missing level answers no object.
  FlowSetObject(destination, nullptr);
  if (!context || !context->EngineData || !context->EngineData->Level) return;
  // Every level object is scanned on each compute, and the first with a matching GUID wins.
  for (const TVELinkedListNode* n = context->EngineData->Level->AllObjects.Head(); n; n = n->Next) {
    auto* object = static_cast<TVELObject*>(n->Data);
    if (object && VEUniqueID::Equal(object->GUID(), Guid)) {
      FlowSetObject(destination, object);
      return;
    }
  }
}

// --- registration ------------------------------------------------------------------------------

void RegisterFlowValueNodes() {
  const auto variable = [](TVEFlowNodeFactory factory, const char* name, std::int32_t type) {
    // All definitions share the "Variable/Definition" category, kind 4 and width 10; only the
    // caption follows the type.
    RegisterFlowNodeClass(factory, name, MakeFlowUIInfo("Variable/Definition", FlowVariableCaption(type), 4, 10, 0));
  };
  variable(FlowFactory<TVEF_BoolVariable>, "TVEF_BoolVariable", fdtBoolean);
  variable(FlowFactory<TVEF_IntVariable>, "TVEF_IntVariable", fdtInteger);
  variable(FlowFactory<TVEF_FloatVariable>, "TVEF_FloatVariable", fdtFloat);
  variable(FlowFactory<TVEF_StringVariable>, "TVEF_StringVariable", fdtString);
  variable(FlowFactory<TVEF_Vec2Variable>, "TVEF_Vec2Variable", fdtVec2);
  variable(FlowFactory<TVEF_Vec3Variable>, "TVEF_Vec3Variable", fdtVec3);
  variable(FlowFactory<TVEF_Vec4Variable>, "TVEF_Vec4Variable", fdtVec4);
  variable(FlowFactory<TVEF_ObjectVariable>, "TVEF_ObjectVariable", fdtObject);
  variable(FlowFactory<TVEF_MaterialVariable>, "TVEF_MaterialVariable", fdtMaterial);
  variable(FlowFactory<TVEF_SoundVariable>, "TVEF_SoundVariable", fdtSound);
  variable(FlowFactory<TVEF_ShaderVariable>, "TVEF_ShaderVariable", fdtShader);
  variable(FlowFactory<TVEF_ClassVariable>, "TVEF_ClassVariable", fdtClass);
  RegisterFlowNodeClass<TVEF_GetVariable>(MakeFlowUIInfo("Variable", "Get Variable", 1, 11, 0));
  RegisterFlowNodeClass<TVEF_SetVariable>(MakeFlowUIInfo("Variable", "Set Variable", 2, 11, 0));
  RegisterFlowNodeClass<TVEF_BoolConstant>(MakeConstantUIInfo(fdtBoolean, 12));
  RegisterFlowNodeClass<TVEF_IntConstant>(MakeConstantUIInfo(fdtInteger, 12));
  RegisterFlowNodeClass<TVEF_FloatConstant>(MakeConstantUIInfo(fdtFloat, 12));
  RegisterFlowNodeClass<TVEF_StringConstant>(MakeConstantUIInfo(fdtString, 12));
  RegisterFlowNodeClass<TVEF_Vec2Constant>(MakeConstantUIInfo(fdtVec2, 12));
  RegisterFlowNodeClass<TVEF_Vec3Constant>(MakeConstantUIInfo(fdtVec3, 12));
  RegisterFlowNodeClass<TVEF_Vec4Constant>(MakeConstantUIInfo(fdtVec4, 12));
  RegisterFlowNodeClass<TVEF_ClassDefConstant>(MakeConstantUIInfo(fdtClassType, 12));
  RegisterFlowNodeClass<TVEF_ObjectConstant>(MakeConstantUIInfo(fdtObject, 12));
  RegisterFlowNodeClass<TVEF_MaterialConstant>(MakeConstantUIInfo(fdtMaterial, 12));
  RegisterFlowNodeClass<TVEF_SoundConstant>(MakeConstantUIInfo(fdtSound, 12));
  RegisterFlowNodeClass<TVEF_ShaderConstant>(MakeConstantUIInfo(fdtShader, 12));
  // The Convert rows are registered separately by RegisterFlowConvertNodes.
  RegisterFlowRows(MathRows());
  RegisterFlowRows(CompareRows());
}

void RegisterFlowConvertNodes() { RegisterFlowRows(ConvertRows()); }

}  // namespace vesk
