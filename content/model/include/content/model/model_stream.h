#pragma once
// The seekable byte source (and sink) that model passes run on. The engine's
// stream classes can be adapted to it later; until then memory and std::istream
// implementations serve.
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

  const std::string& Bytes() const { return FData; }

 private:
  std::string FData;
  int64_t FPosition = 0;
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
