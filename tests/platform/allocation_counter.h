#pragma once
// Counts the allocations made through operator new in this test program: the
// cost of parsing untrusted input is checked by how it grows with the input,
// never by a clock.
#include <cstddef>

namespace platform_test {

struct AllocationCount {
  std::size_t count = 0;
  std::size_t bytes = 0;
  static AllocationCount Now();
  static AllocationCount Since(const AllocationCount& start);
};

}  // namespace platform_test
