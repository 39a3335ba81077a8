#pragma once
// The script file policy: every path a script names is opened beneath one of
// the roots the host sets (none by default, so scripts open no file), and
// written or created only beneath a writable one. Also the run time's table
// of file handles that scripts hold as tokens, never as system descriptors.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/qel/QelTryBlock.h"

namespace vesk {

namespace QelStreamClasses {
extern const TQelNativeClass StreamError;
}

// What scripts catch as EStreamError.
class EQelStreamError : public EQelHostError {
 public:
  explicit EQelStreamError(const std::string& message) : EQelHostError(QelStreamClasses::StreamError, message) {}
};

struct TQelFileRoot {
  std::filesystem::path Path;
  bool Writable = false;
};

void QelSetScriptFileRoots(std::vector<TQelFileRoot> roots);
std::vector<TQelFileRoot> QelScriptFileRoots();

// A descriptor that closes itself; shared by the streams over one handle.
class TQelFileHandle {
 public:
  explicit TQelFileHandle(int fd) : fd_(fd) {}
  ~TQelFileHandle();
  TQelFileHandle(const TQelFileHandle&) = delete;
  TQelFileHandle& operator=(const TQelFileHandle&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// Opens a path or "file" URL with the given open flags (O_RDONLY, O_WRONLY,
// O_RDWR, O_CREAT, O_TRUNC...). Resolved beneath the roots (reading: the first
// root that holds it; writing: the first writable root) with openat2 and
// RESOLVE_BENEATH, so neither "..", an absolute path nor a symbolic link
// leads out. EQelStreamError "Access denied: <path>" when refused, and the
// system's reason when the open fails.
std::shared_ptr<TQelFileHandle> QelOpenScriptFile(std::u16string_view path, int flags);

// A host path (absolute): opened beneath the root that holds it, by the same
// rules. For host code that has already resolved a script's name.
std::shared_ptr<TQelFileHandle> QelOpenScriptHostPath(const std::filesystem::path& absolute, int flags);

// Tokens: a handle stream's handle as scripts see it. Token 0 is never given.
std::uint32_t QelFileHandleToken(const std::shared_ptr<TQelFileHandle>& handle);
// The handle of a token given out and still open; EQelStreamError otherwise.
std::shared_ptr<TQelFileHandle> QelFileHandleOfToken(std::uint32_t token);

// A stream over a shared descriptor (reads, writes and seeks go to the system).
class TQelHandleStream : public TStream {
 public:
  explicit TQelHandleStream(std::shared_ptr<TQelFileHandle> handle) : handle_(std::move(handle)) {}
  std::int64_t GetSize() override;
  void SetSize(std::int64_t size) override;
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  const std::shared_ptr<TQelFileHandle>& Handle() const { return handle_; }

 private:
  std::shared_ptr<TQelFileHandle> handle_;
};

}  // namespace vesk
