// C routines for the library-loader tests.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) std::int32_t qel_test_add(std::int32_t a, std::int32_t b) { return a + b; }
__attribute__((visibility("default"))) double qel_test_scale(double v, std::int64_t by) {
  return v * static_cast<double>(by);
}
// A record result arrives as a pointer in front of the arguments.
struct QelTestPair {
  std::int32_t first, second;
};
__attribute__((visibility("default"))) void qel_test_pair(QelTestPair* out, std::int32_t v) {
  out->first = v;
  out->second = 2 * v;
}
__attribute__((visibility("default"))) void* qel_test_same(void* p) { return p; }
__attribute__((visibility("default"))) void* qel_test_outside() { return reinterpret_cast<void*>(16); }
__attribute__((visibility("default"))) std::int64_t qel_test_plus_one(std::int64_t currency) { return currency + 10000; }
}
