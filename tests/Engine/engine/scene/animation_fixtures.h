/*
 * Reads a named fixture from the VX_ANIMATION_FIXTURES directory as raw bytes; a file that cannot
 * be opened fails the current test.
 */
#pragma once
// The records written by tests/fixtures/scene/make_animation_records.py.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vesk::test {

inline std::string AnimationFixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(VX_ANIMATION_FIXTURES) / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace vesk::test
