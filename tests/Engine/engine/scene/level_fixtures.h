/*
 * Reads a level fixture file from the VX_LEVEL_FIXTURES directory as raw bytes, failing the
 * current test without stopping it when the file cannot be opened.
 */
#pragma once
// The level records written by tests/fixtures/scene/make_level_objects.py.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vesk::test {

inline std::string LevelFixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(VX_LEVEL_FIXTURES) / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace vesk::test
