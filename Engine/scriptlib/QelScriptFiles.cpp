/*
 * Opens the files that scripts name only beneath the roots the host has set, keeps the token table
 * through which scripts refer to open handles, and implements the descriptor-backed stream.
 * QelOpenScriptFile and QelOpenScriptHostPath work through a copy of the roots taken under
 * RootLock and open each file through OpenBeneath, which uses openat2 with RESOLVE_BENEATH or,
 * where the kernel lacks that call, a canonical-path check. Tokens map numbers to weak handles
 * under their own lock, so a token stops resolving once every owner of its handle is gone.
 * TQelHandleStream passes its size, read, write and seek calls straight to the shared descriptor.
 */
#include "Engine/scriptlib/QelScriptFiles.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace QelStreamClasses {
const TQelNativeClass StreamError{"EStreamError", &QelHostClasses::Exception};
}

namespace {

// Function-local statics are built on first use, so roots can be set before any other static is
// initialised.
std::mutex& RootLock() {
  static std::mutex lock;
  return lock;
}
std::vector<TQelFileRoot>& Roots() {
  static std::vector<TQelFileRoot> roots;
  return roots;
}

// Always throws, so callers never go on past a refusal.
[[noreturn]] void Denied(const std::string& path) { throw EQelStreamError("Access denied: " + path); }

// The path below a root: "\" read as "/", a "file" URL's path without its
// leading slashes; an absolute path stays absolute (and is refused).
std::string RelativePath(std::u16string_view path) {
  std::string p = EncodeUTF8(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  // strncasecmp, so "FILE:" matches as well.
  if (p.size() >= 5 && strncasecmp(p.c_str(), "file:", 5) == 0) {
    p.erase(0, 5);
    while (!p.empty() && p[0] == '/') p.erase(0, 1);
  }
  return p;
}

int OpenBeneath(const std::filesystem::path& root, const std::string& relative, int flags, bool& refused) {
  refused = false;
  // An O_PATH descriptor of the root anchors the lookup. If the root cannot be opened, the result
  // is -1 with open's errno and refused stays false.
  const int dir = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  // The mode is only used with O_CREAT, and the process umask still applies to it.
  how.mode = (flags & O_CREAT) ? 0666 : 0;
  // RESOLVE_BENEATH fails with EXDEV on "..", an absolute path or a link leading out.
  // RESOLVE_NO_MAGICLINKS also rejects /proc-style links.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  int fd = static_cast<int>(::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how));
  if (fd < 0 && errno == ENOSYS) {
    // Kernels before 5.6: the canonical path must stay below the root, and the
    // last component is no link.
    std::error_code ec;
    const auto base = std::filesystem::canonical(root, ec);
    const auto full = std::filesystem::weakly_canonical(root / relative, ec);
    const auto rel = full.lexically_relative(base);
    // An error, an empty or absolute relative path, or a result starting with ".." sets EXDEV,
    // which is later reported as a refusal.
    if (ec || relative.empty() || relative[0] == '/' || rel.empty() || *rel.begin() == "..") {
      errno = EXDEV;
    } else {
      // O_NOFOLLOW makes a final symbolic link fail with ELOOP, which also counts as a refusal.
      fd = ::openat(dir, rel.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0666);
    }
  }
  // close may overwrite errno, so it is saved to keep the open's reason for the caller.
  const int saved = errno;
  ::close(dir);
  errno = saved;
  // These errors give "Access denied" instead of the system's reason.
  if (fd < 0 && (errno == EXDEV || errno == ELOOP || errno == EACCES || errno == EPERM)) refused = true;
  return fd;
}

std::mutex& TokenLock() {
  static std::mutex lock;
  return lock;
}
std::unordered_map<std::uint32_t, std::weak_ptr<TQelFileHandle>>& Tokens() {
  static std::unordered_map<std::uint32_t, std::weak_ptr<TQelFileHandle>> tokens;
  return tokens;
}

}  // namespace

void QelSetScriptFileRoots(std::vector<TQelFileRoot> roots) {
  std::lock_guard<std::mutex> lock(RootLock());
  Roots() = std::move(roots);
}

std::vector<TQelFileRoot> QelScriptFileRoots() {
  std::lock_guard<std::mutex> lock(RootLock());
  return Roots();
}

TQelFileHandle::~TQelFileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<TQelFileHandle> QelOpenScriptFile(std::u16string_view path, int flags) {
  const std::string shown = EncodeUTF8(path);
  const std::string relative = RelativePath(path);
  // O_RDONLY is 0, so the open counts as a read only when no writing flag is set.
  const bool writes = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
  if (relative.empty() || relative[0] == '/') Denied(shown);
  bool anyRoot = false;
  int lastError = ENOENT;
  // Loops over a copy, so roots replaced during the loop do not affect it.
  for (const TQelFileRoot& root : QelScriptFileRoots()) {
    if (writes && !root.Writable) continue;
    anyRoot = true;
    bool refused = false;
    const int fd = OpenBeneath(root.Path, relative, flags, refused);
    if (fd >= 0) return std::make_shared<TQelFileHandle>(fd);
    if (refused) Denied(shown);
    // On a read, only ENOENT moves on to the next root. Any other error, or any failure on a
    // write, ends the search with that error.
    lastError = errno;
    // Writing goes to the first writable root only; reading looks on.
    if (writes || lastError != ENOENT) break;
  }
  // No eligible root (none set, or none writable for a write) is a refusal, not a "not found".
  if (!anyRoot) Denied(shown);
  throw EQelStreamError(std::string((flags & O_CREAT) ? "Cannot create file \"" : "Cannot open file \"") + shown +
                        "\". " + std::strerror(lastError));
}

std::shared_ptr<TQelFileHandle> QelOpenScriptHostPath(const std::filesystem::path& absolute, int flags) {
  const std::string shown = absolute.string();
  const bool writes = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
  // Removes "." and ".." lexically before matching against the roots.
  const std::filesystem::path target = absolute.lexically_normal();
  if (!target.is_absolute()) Denied(shown);
  for (const TQelFileRoot& root : QelScriptFileRoots()) {
    if (writes && !root.Writable) continue;
    const std::filesystem::path relative = target.lexically_relative(root.Path.lexically_normal());
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") continue;
    bool refused = false;
    const int fd = OpenBeneath(root.Path, relative.string(), flags, refused);
    if (fd >= 0) return std::make_shared<TQelFileHandle>(fd);
    if (refused) Denied(shown);
    // The first root that contains the target decides the outcome; later roots are not tried.
    throw EQelStreamError(std::string((flags & O_CREAT) ? "Cannot create file \"" : "Cannot open file \"") + shown +
                          "\". " + std::strerror(errno));
  }
  Denied(shown);
}

std::uint32_t QelFileHandleToken(const std::shared_ptr<TQelFileHandle>& handle) {
  std::lock_guard<std::mutex> lock(TokenLock());
  auto& tokens = Tokens();
  // A linear scan that answers the existing token for the same handle and erases expired entries
  // as it goes.
  for (auto it = tokens.begin(); it != tokens.end();) {
    if (auto live = it->second.lock(); live == handle) return it->first;
    it = it->second.expired() ? tokens.erase(it) : std::next(it);
  }
  // Far above any descriptor number, so a descriptor is never taken for one.
  static std::uint32_t next = 0x40000000;
  const std::uint32_t token = ++next;
  tokens[token] = handle;
  return token;
}

std::shared_ptr<TQelFileHandle> QelFileHandleOfToken(std::uint32_t token) {
  std::lock_guard<std::mutex> lock(TokenLock());
  const auto it = Tokens().find(token);
  // An expired entry gives null and fails just like an unknown token.
  std::shared_ptr<TQelFileHandle> handle = it == Tokens().end() ? nullptr : it->second.lock();
  if (!handle) throw EQelStreamError("Invalid stream handle " + std::to_string(token));
  return handle;
}

// --- TQelHandleStream ---------------------------------------------------------------------

std::int64_t TQelHandleStream::GetSize() {
  struct stat st {};
  if (::fstat(handle_->Fd(), &st) != 0) throw EQelStreamError(std::string("Stream size: ") + std::strerror(errno));
  return st.st_size;
}

void TQelHandleStream::SetSize(std::int64_t size) {
  if (::ftruncate(handle_->Fd(), size) != 0)
    throw EQelStreamError(std::string("Stream size: ") + std::strerror(errno));
  // After shrinking, a position past the new end is moved back to the end.
  if (GetPosition() > size) Seek(size, TSeekOrigin::soBeginning);
}

std::int32_t TQelHandleStream::Read(void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  const std::int32_t n = TVEHandleStream::ReadHandle(handle_->Fd(), buffer, count);
  // Read errors give 0, so to the caller they look like the end of the stream.
  return n < 0 ? 0 : n;
}

std::int32_t TQelHandleStream::Write(const void* buffer, std::int32_t count) {
  std::int32_t done = 0;
  const char* p = static_cast<const char*>(buffer);
  // Repeats short writes and retries on EINTR. It stops at an error or a zero write and answers
  // the bytes written so far.
  while (done < count) {
    const ssize_t n = ::write(handle_->Fd(), p + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::int32_t>(n);
  }
  return done;
}

std::int64_t TQelHandleStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  // Any origin other than beginning or current is treated as the end.
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  const off_t at = ::lseek(handle_->Fd(), offset, whence);
  if (at < 0) throw EQelStreamError(std::string("Stream seek: ") + std::strerror(errno));
  return at;
}

}  // namespace vesk
