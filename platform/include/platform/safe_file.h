#pragma once
// Files the programs change are written beside the target under a temporary
// name, flushed, and renamed over it, so a failure never leaves a half-written
// target behind.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// A file with the read-only attribute, as Wine shows it: no write permission
// for its owner. Windows refuses to replace such a file, and so do we.
bool IsReadOnlyFile(const std::filesystem::path& file);

// A replacement of target that is written by descriptor: a temporary file
// beside it until Commit flushes it and renames it over the target. Dropped
// without Commit, the temporary file goes and the target stays as it was.
class FileReplacement {
 public:
  // Check IsOpen; on failure Error() says why. A read-only target is refused.
  explicit FileReplacement(const std::filesystem::path& target);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Handle() const { return fd_; }
  const std::string& Error() const { return error_; }
  // Flushes, keeps the permissions of the file it replaces (a new file gets
  // 0644) and renames; false with Error() set, the target then untouched.
  bool Commit();

 private:
  bool Fail(std::string why);
  std::filesystem::path target_;
  std::string temporary_;
  int fd_ = -1;
  std::string error_;
};

// Returns false with a reason in *error; the target is then untouched.
bool ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes,
                         std::string* error = nullptr);

// Reads a whole file; false with a reason when it cannot be read.
bool ReadFileContents(const std::filesystem::path& file, std::string& bytes,
                      std::string* error = nullptr);

}  // namespace platform
