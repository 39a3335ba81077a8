#pragma once
// The engine's one sine and cosine of a float angle in radians, both from one
// range reduction. Every rotation at single precision takes it (the
// elementary rotation matrices, the step-by-step point rotations, the pose
// matrix, SinCosSingle), so a pose built in closed form and the same turn
// made step by step hold the same cosine and sine, on any C library.
// The reduction by pi/2 is done in double with pi/2 in three parts, so an
// angle next to a multiple of pi/2 keeps its tiny remainder, and the series
// below are accurate to about 2^-53 on [-pi/4, pi/4]: for every float up to
// 2^18 the result is the float rounding of glibc's std::sin / std::cos taken
// in double (checked exhaustively against glibc 2.36). Angles beyond 2^18 and
// NaN or infinities go to the library.
#include <bit>
#include <cmath>
#include <cstdint>

namespace vesk {

struct TSinCosF {
  float Sin = 0, Cos = 1;
};

inline TSinCosF SinCosF(float angle) {
  const double x = angle;
  if (x == 0) return {angle, 1.0f};  // keeps the sign of -0
  if (!(std::fabs(x) <= 0x1p18)) return {static_cast<float>(std::sin(x)), static_cast<float>(std::cos(x))};
  // k = round(x * 2/pi) through the bias trick (no rounding call on plain
  // x86-64); its low bits pick the quadrant.
  constexpr double kBias = 0x1.8p52;
  const double biased = x * 0x1.45f306dc9c883p-1 + kBias;
  const double k = biased - kBias;
  const auto quadrant = static_cast<unsigned>(std::bit_cast<std::uint64_t>(biased)) & 3u;
  // pi/2 = P1 + P2 + P3; P1 and P2 hold 33 bits, so k * P1 and k * P2 are
  // exact for |k| < 2^20 and x - k * P1 is exact too.
  const double r = ((x - k * 0x1.921fb544p+0) - k * 0x1.0b4611a6p-34) - k * 0x1.3198a2e037073p-69;
  const double z = r * r;
  // Taylor series to r^15 and r^16: on |r| <= pi/4 the first term left out
  // is below 7e-17 of the result. Summed in pairs of powers (z, z^2, z^4)
  // rather than one chain, so that fewer steps wait on each other.
  const double z2 = z * z, z4 = z2 * z2;
  const double sp = (-1.0 / 6 + z * (1.0 / 120)) + z2 * (-1.0 / 5040 + z * (1.0 / 362880)) +
                    z4 * ((-1.0 / 39916800 + z * (1.0 / 6227020800.0)) + z2 * (-1.0 / 1307674368000.0));
  const double cp = (1.0 / 24 + z * (-1.0 / 720)) + z2 * (1.0 / 40320 + z * (-1.0 / 3628800)) +
                    z4 * ((1.0 / 479001600.0 + z * (-1.0 / 87178291200.0)) + z2 * (1.0 / 20922789888000.0));
  const double s = r + (r * z) * sp;
  const double c = (1.0 - 0.5 * z) + (z2 * cp);
  switch (quadrant) {
    case 0: return {static_cast<float>(s), static_cast<float>(c)};
    case 1: return {static_cast<float>(c), static_cast<float>(-s)};
    case 2: return {static_cast<float>(-s), static_cast<float>(-c)};
    default: return {static_cast<float>(-c), static_cast<float>(s)};
  }
}

}  // namespace vesk
