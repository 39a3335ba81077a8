/*
 * Gives each test its own scratch folder under the system temp directory, named from the process
 * id and the running gtest suite and test names. Any leftover folder of that name is wiped before
 * creation, and the destructor removes it again. Write places files inside it, creating subfolders
 * as needed.
 */
#pragma once
// A fresh folder per test, removed afterwards, with helpers to fill it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace platform_test {

class TempFolder {
 public:
  TempFolder() {
    // current_test_info is null outside a running test, so construct this only inside a test body
    // or fixture.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("vx_platform_") + std::to_string(::getpid()) + "_" + info->test_suite_name() +
                       "_" + info->name();
    // Parameterized test names contain slashes, which would otherwise make nested folders.
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes `bytes` to `relative`, making the folders on the way.
  std::filesystem::path Write(const std::filesystem::path& relative, std::string_view bytes) const {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace platform_test
