/*
 * Replaces files whole and reads them whole. FileReplacement creates a hidden temporary file
 * beside the target with mkstemp, and the caller writes through its descriptor. Commit then syncs
 * the file, copies the target's permissions, closes it and renames it over the target. Until
 * Commit succeeds, the destructor closes and removes the temporary file, so a failed write leaves
 * the target as it was. ReplaceFileContents drives that sequence for a byte string,
 * ReadFileContents reads a file into a string, and both report failures as text through an
 * optional error pointer.
 */
#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Stores the message only when the caller asked for one.
bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

}  // namespace

bool IsReadOnlyFile(const std::filesystem::path& file) {
  struct stat st {};
  // Only a regular file without the owner's write bit counts; a missing file or a folder does not.
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
}

FileReplacement::FileReplacement(const std::filesystem::path& target) : target_(target) {
  // A rename would replace it anyway (only the folder's permissions count).
  if (IsReadOnlyFile(target)) {
    error_ = "Cannot replace " + target.string() + ": the file is read-only";
    return;
  }
  const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // Builds the name from the target's name with a leading dot, so data.ini gives
  // .data.ini.tmpXXXXXX, and mkstemp fills in the X's. It sits in the same folder so that rename
  // stays on one file system.
  temporary_ = (folder / ("." + target.filename().string() + ".tmpXXXXXX")).string();
  fd_ = ::mkstemp(temporary_.data());
  if (fd_ < 0) {
    error_ = "Cannot create a temporary file beside " + target.string() + ": " + std::strerror(errno);
    // An empty temporary_ tells the destructor that there is nothing to remove.
    temporary_.clear();
  }
}

FileReplacement::~FileReplacement() {
  // After Commit, fd_ is -1 and temporary_ is empty, so a committed file is neither closed twice
  // nor deleted.
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool FileReplacement::Fail(std::string why) {
  error_ = std::move(why);
  return false;
}

bool FileReplacement::Commit() {
  if (fd_ < 0) return false;
  // Syncs before the rename, so the new contents are on disk before they take the target's name.
  if (::fsync(fd_) != 0) return Fail("Cannot flush " + target_.string() + ": " + std::strerror(errno));
  // Keep the permissions of the file we replace; a new file gets the usual 0644.
  struct stat st {};
  const mode_t mode = ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  ::fchmod(fd_, mode);
  const int closed = ::close(fd_);
  // Marks the descriptor closed before checking the result, so it is not closed again, whether or
  // not the close succeeded.
  fd_ = -1;
  if (closed != 0) return Fail("Cannot close " + target_.string() + ": " + std::strerror(errno));
  // On a failed rename temporary_ stays set, so the destructor removes the written copy.
  if (::rename(temporary_.c_str(), target_.c_str()) != 0)
    return Fail("Cannot replace " + target_.string() + ": " + std::strerror(errno));
  temporary_.clear();
  return true;
}

bool ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes,
                         std::string* error) {
  FileReplacement file(target);
  if (!file.IsOpen()) return Fail(error, file.Error());
  std::size_t written = 0;
  // write may write fewer bytes than asked, so the loop continues until all are out and retries
  // after EINTR.
  while (written < bytes.size()) {
    const ssize_t n = ::write(file.Handle(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(error, "Cannot write " + target.string() + ": " + std::strerror(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  if (!file.Commit()) return Fail(error, file.Error());
  return true;
}

bool ReadFileContents(const std::filesystem::path& file, std::string& bytes, std::string* error) {
  // O_CLOEXEC keeps the descriptor from passing to programs this process executes.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(error, "Cannot open " + file.string());
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    // A folder opens like a file and reads as empty; that is no content.
    return Fail(error, "Cannot read " + file.string() + ": it is a folder");
  }
  // One sized read; a file that grows meanwhile, or one that states no size
  // (a pipe, /proc), is read on until its end.
  std::string out;
  // Allocates one byte past the stated size, so the expected contents fit and the next read can
  // report end of file without growing the buffer.
  out.resize(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 1);
  std::size_t done = 0;
  for (;;) {
    // Doubles the buffer when it is full, for growing files and files that report size 0.
    if (done == out.size()) out.resize(out.size() * 2);
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int saved = errno;
      ::close(fd);
      return Fail(error, "Cannot read " + file.string() + ": " + std::strerror(saved));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Trims the buffer to the bytes actually read.
  out.resize(done);
  bytes = std::move(out);
  return true;
}

}  // namespace platform
