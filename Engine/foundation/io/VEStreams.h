#pragma once
// The engine's byte streams. Every resource is opened as a stream chosen by
// URL scheme (VEProtocols.h); adapters wrap another stream to buffer it, to
// report progress, or to compress it.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/foundation/io/VEURL.h"
#include "Engine/foundation/util/VEBuffers.h"
#include "Engine/foundation/util/VEException.h"

namespace vesk {

enum class TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class EStreamError : public EVEException {
 public:
  using EVEException::EVEException;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// Read and Write return the bytes actually moved; Seek returns the new position.
class TStream {
 public:
  TStream() = default;
  virtual ~TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  virtual std::int64_t GetSize();
  virtual void SetSize(std::int64_t size);
  virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
  virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  // The bytes from the position to the end when the stream knows them without
  // a system call; -1 when it does not.
  virtual std::int64_t BytesLeft() { return -1; }
  // Up to count bytes at the position that the stream already holds in
  // memory, lent without a copy, with the position moved past them; `keep`
  // holds them valid until it is released. Empty (nothing moved) when the
  // stream holds none there: the caller reads instead.
  virtual std::string_view Lend(std::int32_t /*count*/, std::shared_ptr<const void>& /*keep*/) { return {}; }

  std::int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  // All or nothing: EReadError / EWriteError on a short transfer.
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
  // Copies count bytes from source's position; count <= 0 copies all of source
  // from its beginning. EReadError when source ends early.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

  std::int64_t GetSize() override { return static_cast<std::int64_t>(data_.size()); }
  void SetSize(std::int64_t size) override;
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  // A position past the end (allowed for writing) has none left.
  std::int64_t BytesLeft() override { return std::max<std::int64_t>(GetSize() - position_, 0); }

  const std::string& Bytes() const { return data_; }
  void Clear();

 private:
  std::string data_;
  std::int64_t position_ = 0;
};

class TVEBaseStream : public TStream {
 public:
  // Writes out what is held back; returns the bytes written.
  virtual std::int64_t Flush() { return 0; }
};

// A stream opened from a URL. What the protocol registry needs to know of a
// class before it has an instance lives in its TVEStreamClass.
class TVEStream : public TVEBaseStream {
 public:
  explicit TVEStream(const TVEURL& url) : URL(url) {}
  explicit TVEStream(TVEURL&& url) : URL(std::move(url)) {}
  virtual bool IsSeekable() const = 0;
  virtual bool IsBuffered() const = 0;

  TVEURL URL;
};

struct TVEStreamClass {
  const char* ClassName;
  bool (*CanHandle)(const TVEURL& url);
  bool Seekable;
  bool Buffered;
  std::string (*GetName)(const TVEURL& url);
  // Throws when the URL cannot be opened.
  std::unique_ptr<TVEStream> (*Create)(const TVEURL& url, bool forWrite, bool logErrors);
};

// A POSIX file descriptor; read, write and seek go straight to the system.
class TVEHandleStream : public TVEStream {
 public:
  TVEHandleStream(TVEURL url, int handle) : TVEStream(std::move(url)), handle_(handle) {}
  ~TVEHandleStream() override;

  std::int64_t GetSize() override;
  void SetSize(std::int64_t size) override;
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  int Handle() const { return handle_; }
  // Reads until count bytes, the end, or an error; the bytes read.
  static std::int32_t ReadHandle(int handle, void* buffer, std::int32_t count);

 protected:
  int handle_ = -1;
};

// The "file" scheme. Reading opens the file itself; writing collects the bytes
// and replaces the file as a whole when the stream closes, so a reader never
// sees a half-written file.
class TVEFileStream : public TVEHandleStream {
 public:
  TVEFileStream(const TVEURL& url, bool forWrite, bool logErrors);
  ~TVEFileStream() override;

  static const TVEStreamClass& Class();
  static bool CanHandle(const TVEURL& url) { return url.Scheme == "file"; }
  static std::string GetName(const TVEURL& url);
  bool IsSeekable() const override { return true; }
  bool IsBuffered() const override { return false; }

  std::int64_t GetSize() override;
  void SetSize(std::int64_t size) override;
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  // Write mode: replaces the target with the bytes so far; false when that failed.
  bool Commit();

 private:
  std::filesystem::path target_;
  std::unique_ptr<TMemoryStream> pending_;  // write mode only
  bool committed_ = false;
  int uncaughtAtOpen_ = 0;  // a stream closed by a failing writer commits nothing
};

// Base of the wrappers: passes everything to the inner stream and counts bytes.
class TVEStreamAdapter : public TVEBaseStream {
 public:
  explicit TVEStreamAdapter(std::unique_ptr<TStream> inner);
  TVEStreamAdapter(TStream* inner, bool ownsStream);
  ~TVEStreamAdapter() override;

  std::int64_t GetSize() override { return inner_->GetSize(); }
  void SetSize(std::int64_t size) override { inner_->SetSize(size); }
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override { return inner_->Seek(offset, origin); }
  std::int64_t Flush() override;

  TStream& Inner() const { return *inner_; }
  const bool OwnsStream;
  std::int64_t BytesRead = 0;
  std::int64_t BytesWritten = 0;

 protected:
  TStream* inner_;
};

class TVEBufferedStreamAdapter : public TVEStreamAdapter {
 public:
  static constexpr std::int64_t kReadFifoSize = 131072;
  static constexpr std::int64_t kWriteFifoSize = 32768;

  // Read-ahead 8,192 when forRead.
  TVEBufferedStreamAdapter(std::unique_ptr<TStream> inner, bool forRead, bool forWrite);
  TVEBufferedStreamAdapter(std::unique_ptr<TStream> inner, std::int32_t readAhead, bool writeBuffered);
  ~TVEBufferedStreamAdapter() override;

  std::int64_t GetSize() override;
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  // Writes the whole write FIFO; EWriteError when the inner stream refuses bytes.
  std::int64_t Flush() override;

  const std::int32_t ReadAhead;
  // Inner reads made so far (what the read-ahead saves).
  std::int64_t InnerReads = 0;

 private:
  void Fill(std::int64_t n);
  std::int64_t WriteOut();

  std::unique_ptr<TVEFiFoBuffer> readFifo_, writeFifo_;
  std::int64_t position_ = 0;
};

class TVEProgressStreamAdapter : public TVEStreamAdapter {
 public:
  using TProgressEvent = std::function<void(TVEProgressStreamAdapter& sender, std::int64_t total,
                                            std::int64_t position)>;
  explicit TVEProgressStreamAdapter(std::unique_ptr<TStream> inner);

  void SetSize(std::int64_t size) override;
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;

  std::int32_t Steps = 1000;
  TProgressEvent OnProgress;

 private:
  void Report();
  std::int64_t total_;
  std::int32_t lastStep_ = 0;
};

class TZCompressionStream;
class TZDecompressionStream;

// Mode 0 inflates the inner stream, mode 1 deflates into it.
class TVECompressStreamAdapter : public TVEStreamAdapter {
 public:
  TVECompressStreamAdapter(std::unique_ptr<TStream> inner, std::int32_t mode);
  ~TVECompressStreamAdapter() override;

  void SetSize(std::int64_t) override {}
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  // Mode 1: completes the compressed data on the inner stream.
  void Finish();

  const std::int32_t Mode;

 private:
  std::unique_ptr<TZCompressionStream> compress_;
  std::unique_ptr<TZDecompressionStream> decompress_;
};

namespace TVETemporaryFileStream {
// A new, empty file with the prefix "DA" in the temporary folder; its name.
// EFCreateError when none can be made.
std::filesystem::path GetTempFileName();
}  // namespace TVETemporaryFileStream

}  // namespace vesk
