/*
 * Replaces the global operator new and delete for the whole test program. Each allocation adds one
 * to a call count and its size to a byte total, then goes to malloc; each delete goes to free. Now
 * reads both totals, and Since subtracts an earlier snapshot. Releases are never subtracted, so
 * the figures measure allocation work, not memory held.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Every plain form of new and delete goes through malloc and free here, so
// that the sanitizers still pair each allocation with its release.

namespace {

std::atomic<std::size_t> gCount{0};
std::atomic<std::size_t> gBytes{0};

void* Allocate(std::size_t size) {
  gCount.fetch_add(1, std::memory_order_relaxed);
  gBytes.fetch_add(size, std::memory_order_relaxed);
  // A request for zero bytes asks malloc for one, since new must return a distinct non-null
  // pointer.
  return std::malloc(size ? size : 1);
}

}  // namespace

namespace platform_test {

AllocationCount AllocationCount::Now() {
  return {gCount.load(std::memory_order_relaxed), gBytes.load(std::memory_order_relaxed)};
}

AllocationCount AllocationCount::Since(const AllocationCount& start) {
  const AllocationCount now = Now();
  return {now.count - start.count, now.bytes - start.bytes};
}

}  // namespace platform_test

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  // The throwing forms turn a null from malloc into std::bad_alloc; the nothrow forms below hand
  // the null back.
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
