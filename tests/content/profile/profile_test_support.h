#pragma once
// Fixtures of this program are generated into the build tree.
#include <string>

#include "test_support.h"

namespace profiletest {

inline std::string Fixture(const std::string& name) {
  return std::string(VX_FIXTURE_BUILD_DIR) + "/profile/" + name;
}

// A generator's sidecar, parsed once.
template <const char* Name>
const testjson::Value& Sidecar() {
  static const testjson::Value v = testjson::ParseFile(Fixture(Name));
  return v;
}

}  // namespace profiletest
