#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

}  // namespace

bool ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes,
                         std::string* error) {
  const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string pattern = (folder / ("." + target.filename().string() + ".tmpXXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return Fail(error, "Cannot create a temporary file beside " + target.string() + ": " + std::strerror(errno));

  const auto cleanup = [&](std::string why) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return Fail(error, std::move(why));
  };

  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return cleanup("Cannot write " + target.string() + ": " + std::strerror(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return cleanup("Cannot flush " + target.string() + ": " + std::strerror(errno));

  // Keep the permissions of the file we replace; a new file gets the usual 0644.
  struct stat st {};
  const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  ::fchmod(fd, mode);

  if (::close(fd) != 0) {
    ::unlink(pattern.c_str());
    return Fail(error, "Cannot close " + target.string() + ": " + std::strerror(errno));
  }
  if (::rename(pattern.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    ::unlink(pattern.c_str());
    return Fail(error, "Cannot replace " + target.string() + ": " + std::strerror(saved));
  }
  return true;
}

bool ReadFileContents(const std::filesystem::path& file, std::string& bytes, std::string* error) {
  // A folder opens like a file and reads as empty; that is no content.
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) return Fail(error, "Cannot read " + file.string() + ": it is a folder");
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail(error, "Cannot open " + file.string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return Fail(error, "Cannot read " + file.string());
  bytes = std::move(buffer).str();
  return true;
}

}  // namespace platform
