/*
 * Helpers shared by the stream and pack tests: ReadAll drains any TStream, FileBytes and
 * WriteFileBytes move whole files as bytes, TempDirTest gives each test an empty folder, and
 * PackFixture finds the fixtures placed by the build.
 */
#pragma once
// Shared helpers of the stream and pack tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/util/VEProcess.h"

namespace vesk::test {

inline std::string ReadAll(TStream& s) {
  std::string out;
  char chunk[4096];
  // Reads 4096 bytes at a time; a negative return ends the loop as end of stream does.
  for (std::int32_t n; (n = s.Read(chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<std::size_t>(n));
  return out;
}

inline std::string FileBytes(const std::filesystem::path& file) {
  // A file that cannot be opened yields an empty string, not an exception.
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// A fresh folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name make the folder unique, both across test processes running
    // at once and across tests.
    dir_ = std::filesystem::temp_directory_path() /
           ("vesk_io_" + std::to_string(process::ProcessId()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers from an earlier run with the same name are removed first, so the folder starts
    // empty.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

inline std::filesystem::path PackFixture(const std::string& name) {
  return std::filesystem::path(VX_FIXTURE_BUILD_DIR) / "assetpack" / name;
}

}  // namespace vesk::test
