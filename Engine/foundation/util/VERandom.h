#pragma once
// The process-wide pseudo-random generator: one 32-bit seed, stepped as
// seed * 134775813 + 1 (mod 2^32). Scripts seed it and expect their
// sequences to repeat, so every user (script Random, lens flare, particles,
// CSG modeller, navigation mesh) draws from this one. Script threads draw
// too: the seed is one atomic word and each draw one compare-and-swap step.
#include <cstdint>

namespace vesk {

// Starts at 0.
std::uint32_t VERandSeed();
void VESetRandSeed(std::uint32_t seed);
// Advances the seed once and answers the new seed.
std::uint32_t VERandomNextSeed();
// Advances the seed once: new seed / 2^32, so 0 <= value < 1.
double VERandom();

}  // namespace vesk
