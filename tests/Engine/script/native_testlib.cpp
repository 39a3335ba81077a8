// C routines for the library-loader tests.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) std::int32_t qel_test_add(std::int32_t a, std::int32_t b) { return a + b; }
__attribute__((visibility("default"))) double qel_test_scale(double v, std::int64_t by) {
  return v * static_cast<double>(by);
}
}
