/*
 * Keeps the one shared seed as an atomic word; each draw retries its compare-and-swap until no
 * other thread stepped the seed in between.
 */
#include "Engine/foundation/util/VERandom.h"

#include <atomic>

namespace vesk {

namespace {

std::atomic<std::uint32_t> gSeed{0};

}  // namespace

std::uint32_t VERandSeed() { return gSeed.load(std::memory_order_relaxed); }

void VESetRandSeed(std::uint32_t seed) { gSeed.store(seed, std::memory_order_relaxed); }

std::uint32_t VERandomNextSeed() {
  std::uint32_t seed = gSeed.load(std::memory_order_relaxed);
  std::uint32_t next;
  do {
    next = seed * 134775813u + 1u;  // unsigned: wraps modulo 2^32
  } while (!gSeed.compare_exchange_weak(seed, next, std::memory_order_relaxed));
  return next;
}

// Dividing a 32-bit value by 2^32 in double is exact, so the result never reaches 1.
double VERandom() { return VERandomNextSeed() / 4294967296.0; }

}  // namespace vesk
