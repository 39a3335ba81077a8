/*
 * Supplies the natives of the script classes Math and Random in module "System". QelMath does the
 * arithmetic in long double: range-fitted rounding, powers, comparisons with a tolerance, and
 * random draws over the shared VERandom state. uQelIncMath wraps these in script-facing
 * signatures, narrowing each result to the declared type. Every native is listed in one method
 * table under an overloaded script name, which BindMethods binds.
 */
#include "Engine/scriptlib/QelIncMath.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <ctime>
#include <limits>

#include "Engine/scriptlib/QelIncExceptions.h"
#include "Engine/qel/QelRunType.h"
#include "Engine/scriptlib/QelValueSources.h"
#include "Engine/foundation/util/VERandom.h"

namespace vesk {

namespace QelMathClasses {
// Derives from the host Exception class; RoundTo raises it for a digit outside -20..20.
const TQelNativeClass ArgumentException{"EArgumentException", &QelHostClasses::Exception};
}

namespace QelMath {

namespace {

using L = long double;

// 10^0 .. 10^20, exact in extended precision.
constexpr L kPowersOfTen[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L, 1e10L,
                              1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L};

// A rounded or truncated value in the range of T, else T's lowest.
template <class T>
T Fit(L v) {
  // Keeps v only when min <= v < -min, that is, within T's range with the top edge open; NaN fails
  // both tests. For int32, both 2147483648.0 and NaN give -2147483648.
  if (!(v >= static_cast<L>(std::numeric_limits<T>::min()) && v < -static_cast<L>(std::numeric_limits<T>::min())))
    return std::numeric_limits<T>::min();
  return static_cast<T>(v);
}

}  // namespace

std::int64_t Round(long double v) { return QelRoundToInt64(v); }

std::int64_t RoundCurrency(TQelCurrency c) {
  std::int64_t q = c.Raw / 10000, r = c.Raw % 10000;
  if (r > 5000 || (r == 5000 && (q & 1))) ++q;
  else if (r < -5000 || (r == -5000 && (q & 1))) --q;
  return q;
}

std::int64_t Trunc(long double v) { return Fit<std::int64_t>(std::trunc(v)); }

// Values outside the int32 range, and NaN, come back as -2147483648.
std::int32_t Ceil(long double v) { return Fit<std::int32_t>(std::ceil(v)); }

std::int32_t Floor(long double v) { return Fit<std::int32_t>(std::floor(v)); }

double RoundTo(double v, std::int32_t digit) {
  if (digit < -20 || digit > 20) throw EQelHostError(QelMathClasses::ArgumentException, "Invalid argument");
  // Multiply for decimals: 10^-d is not exact, 10^d is.
  const L p = kPowersOfTen[std::abs(digit)];
  // Digit counts powers of ten to the left of the point. RoundTo(1.2345, -2) scales by 100 to
  // 123.45, rounds to 123 and gives 1.23; RoundTo(1234, 2) goes 12.34, then 12, then 1200.
  // nearbyint follows the current rounding mode, ties to even by default, so RoundTo(0.125, -2)
  // gives 0.12.
  const L r = digit < 0 ? std::nearbyint(v * p) / p : std::nearbyint(v / p) * p;
  return static_cast<double>(r);
}

long double IntPower(long double base, std::int32_t exponent) {
  // The magnitude is taken in unsigned arithmetic so that -2147483648 negates without overflow.
  std::uint32_t e = exponent < 0 ? 0u - static_cast<std::uint32_t>(exponent) : static_cast<std::uint32_t>(exponent);
  L result = 1, square = base;
  // Square and multiply over the bits of e. For 3^5 (binary 101), result picks up 3 and then 81,
  // giving 243 after three passes.
  while (e) {
    if (e & 1) result *= square;
    square *= square;
    e >>= 1;
  }
  return exponent < 0 ? 1 / result : result;
}

long double Hypot(long double x, long double y) {
  L a = std::fabs(x), b = std::fabs(y);
  if (a < b) std::swap(a, b);
  if (b == 0) return a;
  // Dividing by the larger magnitude keeps q at most 1, so the square cannot overflow where x*x
  // could: 3 and 4 give q = 0.75 and 4 * sqrt(1.5625) = 5. The zero test above also covers both
  // inputs being zero.
  const L q = b / a;
  return a * std::sqrt(1 + q * q);
}

std::int64_t Abs(std::int64_t v) {
  // Negation goes through unsigned arithmetic, avoiding signed overflow for the lowest value.
  return v < 0 ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(v)) : v;
}

std::int32_t SqrInt(std::int32_t v) {
  const std::uint32_t u = static_cast<std::uint32_t>(v);
  // Squared in unsigned arithmetic, so overflow wraps modulo 2^32: 65536 gives 0.
  return static_cast<std::int32_t>(u * u);
}

bool IsZero(double a, double epsilon, bool single) {
  if (epsilon == 0) epsilon = single ? 1e-4 : 1e-12;
  return std::fabs(a) <= epsilon;
}

bool SameValue(double a, double b, double epsilon, bool single) {
  if (epsilon == 0) {
    const double r = single ? 1e-4 : 1e-12;
    // A zero epsilon becomes relative: r times the smaller magnitude, but never below r. For
    // doubles, 1000 and 1000.0000001 get 1e-9 and differ by 1e-7, so they are not the same value;
    // 0 and 1e-13 get 1e-12 and are.
    epsilon = std::max(std::min(std::fabs(a), std::fabs(b)) * r, r);
  }
  return std::fabs(static_cast<L>(a) - b) <= epsilon;
}

void DivMod(std::int32_t dividend, std::uint16_t divisor, std::uint16_t& result, std::uint16_t& remainder) {
  const std::uint32_t n = static_cast<std::uint32_t>(dividend);
  // The dividend is read as unsigned 32 bits and the quotient must fit in 16 bits; a zero divisor
  // and a quotient that is too large both raise EDivByZero. 131072 / 1 raises, and so does -1 / 1,
  // because -1 is read as 4294967295.
  if (divisor == 0 || n / divisor > 0xFFFF) throw EDivByZero("Division by zero");
  result = static_cast<std::uint16_t>(n / divisor);
  remainder = static_cast<std::uint16_t>(n % divisor);
}

double Next() { return VERandom(); }

std::int32_t Next(std::int32_t max) {
  const std::uint64_t seed = VERandomNextSeed();
  // Scales a seed into 0..max-1 by keeping the bits above bit 32 of seed * max, which holds while
  // the seed is below 2^32.
  return static_cast<std::int32_t>((seed * static_cast<std::uint32_t>(max)) >> 32);
}

std::int32_t Next(std::int32_t a, std::int32_t b) {
  const std::int32_t low = std::min(a, b);
  // The span is taken in 64 bits so b - a cannot overflow, and low is added in unsigned
  // arithmetic. The result runs from the lower bound up to, but not including, the higher one:
  // Next(10, 5) gives 5..9.
  const auto range = static_cast<std::uint32_t>(std::abs(std::int64_t{b} - a));
  const std::uint64_t seed = VERandomNextSeed();
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(low) + static_cast<std::uint32_t>((seed * range) >> 32));
}

double NextGaussian(double mean, double stdDev) {
  L u, s;
  do {
    u = 2 * static_cast<L>(VERandom()) - 1;
    const L v = 2 * static_cast<L>(VERandom()) - 1;
    s = u * u + v * v;
  } while (s >= 1 || s == 0);
  return static_cast<double>(u * std::sqrt(-2 * std::log(s) / s) * stdDev + mean);
}

void Randomize() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  const std::uint64_t ns = static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
  // The low 32 bits of the monotonic nanosecond count become the seed.
  VESetRandSeed(static_cast<std::uint32_t>(ns));
}

}  // namespace QelMath

namespace uQelIncMath {

namespace {

namespace M = QelMath;
using L = long double;
using F = float;
using D = double;
using I = std::int32_t;
using I64 = std::int64_t;
using U64 = std::uint64_t;
using C = TQelCurrency;

constexpr L kPi = 3.14159265358979323846264338327950288L;

// Plain forwards over extended precision, returned as the declared type.
template <L (*G)(L)>
D Unary(D x) {
  // Each function registered through VX_UNARY runs through this wrapper, so the script sees a
  // double in and a double out.
  return static_cast<D>(G(x));
}
L Sin(L x) { return std::sin(x); }
L Cos(L x) { return std::cos(x); }
L Tan(L x) { return std::tan(x); }
L ArcSin(L x) { return std::asin(x); }
L ArcCos(L x) { return std::acos(x); }
L ArcTan(L x) { return std::atan(x); }
D ArcTan2(D y, D x) { return static_cast<D>(std::atan2(static_cast<L>(y), static_cast<L>(x))); }
// Both results go back through var parameters, each computed from the widened angle.
void SinCos(D theta, TQelVar<D> s, TQelVar<D> c) {
  s.Set(static_cast<D>(std::sin(static_cast<L>(theta))));
  c.Set(static_cast<D>(std::cos(static_cast<L>(theta))));
}
L Cot(L x) { return 1 / std::tan(x); }
L Sec(L x) { return 1 / std::cos(x); }
L Csc(L x) { return 1 / std::sin(x); }
L Sinh(L x) { return std::sinh(x); }
L Cosh(L x) { return std::cosh(x); }
L Tanh(L x) { return std::tanh(x); }
L ArcSinh(L x) { return std::asinh(x); }
L ArcCosh(L x) { return std::acosh(x); }
L ArcTanh(L x) { return std::atanh(x); }
L DegToRad(L x) { return x * (kPi / 180); }
L RadToDeg(L x) { return x * (180 / kPi); }
L GradToRad(L x) { return x * (kPi / 200); }
L RadToGrad(L x) { return x * (200 / kPi); }
// Goes through radians, so the result is rounded twice: 90 degrees gives 100 grads up to that
// rounding.
L DegToGrad(L x) { return RadToGrad(DegToRad(x)); }
L GradToDeg(L x) { return RadToDeg(GradToRad(x)); }
L CycleToRad(L x) { return x * (2 * kPi); }
L RadToCycle(L x) { return x / (2 * kPi); }
L CycleToGrad(L x) { return x * 400; }
L Exp(L x) { return std::exp(x); }
L Ln(L x) { return std::log(x); }
L Log10(L x) { return std::log10(x); }
L Log2(L x) { return std::log2(x); }
D LogN(D base, D x) { return static_cast<D>(std::log(static_cast<L>(x)) / std::log(static_cast<L>(base))); }
L LnXP1(L x) { return std::log1p(x); }
D Power(D base, D exponent) { return static_cast<D>(std::pow(static_cast<L>(base), static_cast<L>(exponent))); }
D IntPower(D base, I exponent) { return static_cast<D>(M::IntPower(base, exponent)); }
L Sqrt(L x) { return std::sqrt(x); }
L Sqr(L x) { return x * x; }
I SqrInt(I x) { return M::SqrInt(x); }
D Hypot(D x, D y) { return static_cast<D>(M::Hypot(x, y)); }
D Ldexp(D x, I p) { return static_cast<D>(std::ldexp(static_cast<L>(x), p)); }
void Frexp(D x, TQelVar<D> mantissa, TQelVar<I> exponent) {
  int e = 0;
  mantissa.Set(std::frexp(x, &e));
  exponent.Set(e);
}
I64 RoundSingle(F x) { return M::Round(x); }
I64 RoundDouble(D x) { return M::Round(x); }
I64 RoundCurrency(C c) { return M::RoundCurrency(c); }
I64 Trunc(D x) { return M::Trunc(x); }
I Ceil(D x) { return M::Ceil(x); }
I Floor(D x) { return M::Floor(x); }
// Keeps the sign: -2.75 gives -0.75.
D Frac(D x) { return x - std::trunc(x); }
D RoundTo(D x, std::int8_t digit) { return M::RoundTo(x, digit); }

template <class T>
T Max(T a, T b) {
  // On a tie or an unordered pair, a is returned, so with NaN the result depends on argument
  // order: Max(NaN, 1) is NaN and Max(1, NaN) is 1. Min behaves the same way.
  return a < b ? b : a;
}
template <class T>
T Min(T a, T b) {
  return b < a ? b : a;
}
C MaxC(C a, C b) { return a.Raw < b.Raw ? b : a; }
C MinC(C a, C b) { return b.Raw < a.Raw ? b : a; }
template <class T>
bool InRange(T v, T lo, T hi) {
  return lo <= v && v <= hi;
}
bool InRangeC(C v, C lo, C hi) { return lo.Raw <= v.Raw && v.Raw <= hi.Raw; }
template <class T>
T EnsureRange(T v, T lo, T hi) {
  // With lo above hi the second test wins: EnsureRange(5, 10, 0) first lifts v to 10, then lowers
  // it to 0.
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}
C EnsureRangeC(C v, C lo, C hi) { return {EnsureRange(v.Raw, lo.Raw, hi.Raw)}; }
template <class T>
I Sign(T v) {
  return v > 0 ? 1 : v < 0 ? -1 : 0;
}
I SignC(C v) { return Sign(v.Raw); }
I64 AbsInt(I64 v) { return M::Abs(v); }
F AbsSingle(F v) { return std::fabs(v); }
D AbsDouble(D v) { return std::fabs(v); }
C AbsC(C v) { return {M::Abs(v.Raw)}; }
// The E forms take an explicit tolerance. The others pass 0 to get the default, 1e-4 for single
// and 1e-12 for double.
bool IsZeroSE(F a, F e) { return M::IsZero(a, e, true); }
bool IsZeroS(F a) { return M::IsZero(a, 0, true); }
bool IsZeroDE(D a, D e) { return M::IsZero(a, e, false); }
bool IsZeroD(D a) { return M::IsZero(a, 0, false); }
bool SameValueSE(F a, F b, F e) { return M::SameValue(a, b, e, true); }
bool SameValueS(F a, F b) { return M::SameValue(a, b, 0, true); }
bool SameValueDE(D a, D b, D e) { return M::SameValue(a, b, e, false); }
bool SameValueD(D a, D b) { return M::SameValue(a, b, 0, false); }
bool IsNanS(F v) { return std::isnan(v); }
bool IsNanD(D v) { return std::isnan(v); }
bool IsInfinite(D v) { return std::isinf(v); }
void DivMod(I dividend, std::uint16_t divisor, TQelVar<std::uint16_t> result, TQelVar<std::uint16_t> remainder) {
  // Temporaries receive the results, so when M::DivMod raises, the script's variables keep their
  // old values.
  std::uint16_t q = 0, r = 0;
  M::DivMod(dividend, divisor, q, r);
  result.Set(q);
  remainder.Set(r);
}

I GetRandSeed() { return static_cast<I>(VERandSeed()); }
void SetRandSeed(I seed) { VESetRandSeed(static_cast<std::uint32_t>(seed)); }
D Next0() { return M::Next(); }
I Next1(I max) { return M::Next(max); }
I Next2(I a, I b) { return M::Next(a, b); }
D NextGaussian(D mean, D stdDev) { return M::NextGaussian(mean, stdDev); }
void Randomize() { M::Randomize(); }

// Stringizing plus literal concatenation names each row after its function: VX_UNARY(Sin)
// registers Unary<&Sin> as "Math.Sin[0]".
#define VX_UNARY(Name) QelClassLevel<&Unary<&Name>>(u"Math." #Name "[0]")
// A name has the form Class.Method[n], where n numbers the overloads of one script method: Sqr[0]
// is the real square and Sqr[1] the integer one. Cotan and Cosecant are second names for Cot and
// Csc.
constexpr TQelMethodRow kMethods[] = {
    VX_UNARY(Sin), VX_UNARY(Cos), VX_UNARY(Tan), VX_UNARY(ArcSin), VX_UNARY(ArcCos), VX_UNARY(ArcTan),
    QelClassLevel<&ArcTan2>(u"Math.ArcTan2[0]"),
    QelClassLevel<&SinCos>(u"Math.SinCos[0]"),
    VX_UNARY(Cot),
    QelClassLevel<&Unary<&Cot>>(u"Math.Cotan[0]"),
    VX_UNARY(Sec), VX_UNARY(Csc),
    QelClassLevel<&Unary<&Csc>>(u"Math.Cosecant[0]"),
    VX_UNARY(Sinh), VX_UNARY(Cosh), VX_UNARY(Tanh), VX_UNARY(ArcSinh), VX_UNARY(ArcCosh), VX_UNARY(ArcTanh),
    VX_UNARY(DegToRad), VX_UNARY(RadToDeg), VX_UNARY(GradToRad), VX_UNARY(RadToGrad), VX_UNARY(DegToGrad),
    VX_UNARY(GradToDeg), VX_UNARY(CycleToRad), VX_UNARY(RadToCycle), VX_UNARY(CycleToGrad),
    VX_UNARY(Exp), VX_UNARY(Ln), VX_UNARY(Log10), VX_UNARY(Log2),
    QelClassLevel<&LogN>(u"Math.LogN[0]"),
    VX_UNARY(LnXP1),
    QelClassLevel<&Power>(u"Math.Power[0]"),
    QelClassLevel<&IntPower>(u"Math.IntPower[0]"),
    VX_UNARY(Sqrt),
    QelClassLevel<&Unary<&Sqr>>(u"Math.Sqr[0]"),
    QelClassLevel<&SqrInt>(u"Math.Sqr[1]"),
    QelClassLevel<&Hypot>(u"Math.Hypot[0]"),
    QelClassLevel<&Ldexp>(u"Math.Ldexp[0]"),
    QelClassLevel<&Frexp>(u"Math.Frexp[0]"),
    QelClassLevel<&RoundSingle>(u"Math.Round[0]"),
    QelClassLevel<&RoundDouble>(u"Math.Round[1]"),
    QelClassLevel<&RoundCurrency>(u"Math.Round[2]"),
    QelClassLevel<&Trunc>(u"Math.Trunc[0]"),
    QelClassLevel<&Ceil>(u"Math.Ceil[0]"),
    QelClassLevel<&Floor>(u"Math.Floor[0]"),
    QelClassLevel<&Frac>(u"Math.Frac[0]"),
    QelClassLevel<&RoundTo>(u"Math.RoundTo[0]"),
    QelClassLevel<&Max<I64>>(u"Math.Max[0]"),
    QelClassLevel<&Max<U64>>(u"Math.Max[1]"),
    QelClassLevel<&Max<F>>(u"Math.Max[2]"),
    QelClassLevel<&Max<D>>(u"Math.Max[3]"),
    QelClassLevel<&MaxC>(u"Math.Max[4]"),
    QelClassLevel<&Min<I64>>(u"Math.Min[0]"),
    QelClassLevel<&Min<U64>>(u"Math.Min[1]"),
    QelClassLevel<&Min<F>>(u"Math.Min[2]"),
    QelClassLevel<&Min<D>>(u"Math.Min[3]"),
    QelClassLevel<&MinC>(u"Math.Min[4]"),
    QelClassLevel<&InRange<I64>>(u"Math.InRange[0]"),
    QelClassLevel<&InRange<U64>>(u"Math.InRange[1]"),
    QelClassLevel<&InRange<D>>(u"Math.InRange[2]"),
    QelClassLevel<&InRangeC>(u"Math.InRange[3]"),
    QelClassLevel<&EnsureRange<I64>>(u"Math.EnsureRange[0]"),
    QelClassLevel<&EnsureRange<U64>>(u"Math.EnsureRange[1]"),
    QelClassLevel<&EnsureRange<D>>(u"Math.EnsureRange[2]"),
    QelClassLevel<&EnsureRangeC>(u"Math.EnsureRange[3]"),
    QelClassLevel<&Sign<D>>(u"Math.Sign[0]"),
    QelClassLevel<&Sign<I>>(u"Math.Sign[1]"),
    QelClassLevel<&Sign<I64>>(u"Math.Sign[2]"),
    QelClassLevel<&SignC>(u"Math.Sign[3]"),
    QelClassLevel<&AbsInt>(u"Math.Abs[0]"),
    QelClassLevel<&AbsSingle>(u"Math.Abs[1]"),
    QelClassLevel<&AbsDouble>(u"Math.Abs[2]"),
    QelClassLevel<&AbsC>(u"Math.Abs[3]"),
    QelClassLevel<&IsZeroSE>(u"Math.IsZero[0]"),
    QelClassLevel<&IsZeroS>(u"Math.IsZero[1]"),
    QelClassLevel<&IsZeroDE>(u"Math.IsZero[2]"),
    QelClassLevel<&IsZeroD>(u"Math.IsZero[3]"),
    QelClassLevel<&SameValueSE>(u"Math.SameValue[0]"),
    QelClassLevel<&SameValueS>(u"Math.SameValue[1]"),
    QelClassLevel<&SameValueDE>(u"Math.SameValue[2]"),
    QelClassLevel<&SameValueD>(u"Math.SameValue[3]"),
    QelClassLevel<&IsNanS>(u"Math.IsNan[0]"),
    QelClassLevel<&IsNanD>(u"Math.IsNan[1]"),
    QelClassLevel<&IsInfinite>(u"Math.IsInfinite[0]"),
    QelClassLevel<&DivMod>(u"Math.DivMod[0]"),
    // Random
    QelClassLevel<&GetRandSeed>(u"Random.GetRandSeed[0]"),
    QelClassLevel<&SetRandSeed>(u"Random.SetRandSeed[0]"),
    QelClassLevel<&Next0>(u"Random.Next[0]"),
    QelClassLevel<&Next1>(u"Random.Next[1]"),
    QelClassLevel<&Next2>(u"Random.Next[2]"),
    QelClassLevel<&NextGaussian>(u"Random.NextGaussian[0]"),
    QelClassLevel<&Randomize>(u"Random.Randomize[0]"),
};
#undef VX_UNARY

}  // namespace

const TQelModuleTable Table{u"System", kMethods, {}, {}};

std::u16string_view GetScriptSource() { return QelValueSources::Math; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void RegisterScriptUnit() { QelRegisterUnit({u"System", 4, GetScriptSource(), BindMethods, nullptr, nullptr}); }

}  // namespace uQelIncMath

}  // namespace vesk
