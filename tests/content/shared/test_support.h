#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace content_test {

// A fresh folder below the system's temp folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a program with an argument vector (no shell); its standard output, or
// throws when it cannot start or exits with an error.
std::string RunProgram(const std::vector<std::string>& argv);

// Copies the generated simulator prefix (Wine user "vxuser") into `prefix`.
void MakeSimulator(const std::filesystem::path& prefix);

// The generated SHA-1 input of `size` bytes.
std::filesystem::path Sha1Input(std::size_t size);

std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace content_test
