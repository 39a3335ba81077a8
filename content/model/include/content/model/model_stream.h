#pragma once
// The seekable byte source (and sink) that model passes run on. The engine's
// stream classes can be adapted to it later; until then memory and std::istream
// implementations serve.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>

namespace content {

// A copy that cannot get the bytes it must copy: the pass fails.
class EModelStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TModelStream {
 public:
  virtual ~TModelStream() = default;
  // Read up to size bytes; answers the count read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t size) = 0;
  // Write size bytes; answers the count written (0 for a read-only stream).
  virtual int64_t Write(const void* buffer, int64_t size) = 0;
  virtual int64_t GetPosition() const = 0;
  // Positions outside 0..size are clamped.
  virtual void SetPosition(int64_t position) = 0;
  virtual int64_t GetSize() const = 0;
  // The next size bytes in place, when the stream holds them in memory (the
  // copy pass then writes them without an intermediate buffer); else nullptr.
  virtual const void* View(int64_t /*size*/) const { return nullptr; }
  // The open file behind a read-only file stream, for a copy in the kernel; else -1.
  virtual int FileHandle() const { return -1; }
  // Copies size bytes from source's position to this stream's, moving both on,
  // when this stream has a faster way than a read and a write; the count
  // copied, or -1 when it has none and the caller must copy.
  virtual int64_t CopyFrom(TModelStream& /*source*/, int64_t /*size*/) { return -1; }

  int64_t Remaining() const { return GetSize() - GetPosition(); }
};

// Owns its bytes; reads, writes (growing as needed) and seeks.
class TMemoryModelStream final : public TModelStream {
 public:
  TMemoryModelStream() = default;
  explicit TMemoryModelStream(std::string bytes) : FData(std::move(bytes)) {}

  // nullptr with a reason in *error when the file cannot be read.
  static std::unique_ptr<TMemoryModelStream> FromFile(const std::filesystem::path& file,
                                                      std::string* error = nullptr);

  int64_t Read(void* buffer, int64_t size) override;
  int64_t Write(const void* buffer, int64_t size) override;
  int64_t GetPosition() const override { return FPosition; }
  void SetPosition(int64_t position) override;
  int64_t GetSize() const override { return static_cast<int64_t>(FData.size()); }
  const void* View(int64_t size) const override;

  // Room for size bytes up front, so a copy pass never grows the buffer.
  void Reserve(int64_t size) { FData.reserve(static_cast<size_t>(std::max<int64_t>(size, 0))); }
  const std::string& Bytes() const { return FData; }

 private:
  std::string FData;
  int64_t FPosition = 0;
};

// Read-only view of a file through positioned reads. Nothing of the file is
// held but a small window for the reader's field-sized reads; a large read goes
// straight into the caller's buffer, so a model read holds its vertices once.
class TFileModelStream final : public TModelStream {
 public:
  // nullptr with a reason in *error when the file cannot be opened.
  static std::unique_ptr<TFileModelStream> Open(const std::filesystem::path& file, std::string* error = nullptr);
  ~TFileModelStream() override;
  TFileModelStream(const TFileModelStream&) = delete;
  TFileModelStream& operator=(const TFileModelStream&) = delete;

  int64_t Read(void* buffer, int64_t size) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t GetPosition() const override { return FPosition; }
  void SetPosition(int64_t position) override;
  int64_t GetSize() const override { return FSize; }
  int FileHandle() const override { return FHandle; }

 private:
  TFileModelStream(int handle, int64_t size);
  // Reads at the position into buffer until size bytes or the end; the count read.
  int64_t ReadAt(int64_t position, char* buffer, int64_t size) const;

  static constexpr int64_t kWindow = 64 * 1024;
  int FHandle;
  int64_t FSize;
  int64_t FPosition = 0;
  std::unique_ptr<char[]> FWindow;
  int64_t FWindowStart = 0;
  int64_t FWindowLength = 0;
};

// Write-only stream on a file descriptor it does not own (a file replacement's).
// Appends gather in a buffer; a write back into what is written (a length
// patch) goes in place. A failed write fails every later one and Flush.
class TFileModelOutStream final : public TModelStream {
 public:
  explicit TFileModelOutStream(int handle);

  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t size) override;
  int64_t GetPosition() const override { return FPosition; }
  void SetPosition(int64_t position) override { FPosition = std::clamp<int64_t>(position, 0, FSize); }
  int64_t GetSize() const override { return FSize; }
  // A file source is copied in the kernel, without passing through memory.
  int64_t CopyFrom(TModelStream& source, int64_t size) override;

  // Writes out what is buffered; false when any write failed, with the reason.
  bool Flush(std::string* error = nullptr);

 private:
  bool WriteAt(int64_t position, const char* bytes, int64_t size);

  static constexpr int64_t kBuffer = 256 * 1024;
  int FHandle;
  int64_t FPosition = 0;
  int64_t FSize = 0;
  std::unique_ptr<char[]> FBuffer;
  int64_t FBufferStart = 0;
  int64_t FBufferLength = 0;
  int FError = 0;  // errno of the first failed write
};

// Read-only view of a std::istream (a file stream, typically); owns it.
class TIStreamModelStream final : public TModelStream {
 public:
  explicit TIStreamModelStream(std::unique_ptr<std::istream> in);

  int64_t Read(void* buffer, int64_t size) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t GetPosition() const override { return FPosition; }
  void SetPosition(int64_t position) override;
  int64_t GetSize() const override { return FSize; }

 private:
  std::unique_ptr<std::istream> FIn;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

}  // namespace content
