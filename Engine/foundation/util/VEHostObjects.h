#pragma once
// Foundation objects that scripts can hold (frustums, vector lists, splines,
// attributes...) call VEForgetHostObject from their destructors, so a script
// that still holds one gets a run-time error instead of freed memory. The
// script machine lies above the foundation and installs the routine.
#include <atomic>

namespace vesk {

using TVEHostObjectForgetter = void (*)(const void* object) noexcept;

namespace detail {
inline std::atomic<TVEHostObjectForgetter> gHostObjectForgetter{nullptr};
}

inline void VESetHostObjectForgetter(TVEHostObjectForgetter forgetter) noexcept {
  detail::gHostObjectForgetter.store(forgetter, std::memory_order_release);
}

inline void VEForgetHostObject(const void* object) noexcept {
  if (const TVEHostObjectForgetter f = detail::gHostObjectForgetter.load(std::memory_order_acquire)) f(object);
}

}  // namespace vesk
