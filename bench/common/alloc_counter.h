#pragma once
// Live and peak heap bytes of the whole program, through a replaced global
// operator new. Include in exactly one source file of a benchmark program.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace vxbench {

inline std::atomic<long long> gLiveBytes{0};
inline std::atomic<long long> gPeakBytes{0};

// Starts a measurement: the peak from here on, over what is live now.
inline long long StartPeak() {
  const long long live = gLiveBytes.load();
  gPeakBytes.store(live);
  return live;
}
inline long long PeakSince(long long start) { return gPeakBytes.load() - start; }

inline void* CountedAlloc(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  const long long live = gLiveBytes += static_cast<long long>(malloc_usable_size(p));
  for (long long peak = gPeakBytes.load(); live > peak && !gPeakBytes.compare_exchange_weak(peak, live);) {
  }
  return p;
}

inline void CountedFree(void* p) {
  if (!p) return;
  gLiveBytes -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace vxbench

void* operator new(std::size_t size) { return vxbench::CountedAlloc(size); }
void* operator new[](std::size_t size) { return vxbench::CountedAlloc(size); }
void operator delete(void* p) noexcept { vxbench::CountedFree(p); }
void operator delete[](void* p) noexcept { vxbench::CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { vxbench::CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { vxbench::CountedFree(p); }
