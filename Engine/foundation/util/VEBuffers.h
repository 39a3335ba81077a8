#pragma once
// Byte FIFO behind the buffered stream adapter. One byte always stays empty so
// that a full buffer differs from an empty one. Operations do not lock; callers
// sharing a buffer between threads bracket them with Lock and Unlock.
#include <cstdint>
#include <memory>
#include <mutex>

namespace vesk {

class TVEBuffer {
 public:
  explicit TVEBuffer(std::int64_t size) { (void)size; }
  virtual ~TVEBuffer() = default;
  TVEBuffer(const TVEBuffer&) = delete;
  TVEBuffer& operator=(const TVEBuffer&) = delete;

  virtual std::int64_t GetSize() const = 0;
  virtual std::int64_t GetUsed() const = 0;
  virtual std::int64_t GetFree() const { return GetSize() - GetUsed(); }
  virtual void Clear() = 0;
  // Both all or nothing: the count moved, or -1.
  virtual std::int32_t Read(void* dest, std::int32_t count) = 0;
  virtual std::int32_t Write(const void* src, std::int32_t count) = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual void SavePositions() = 0;
  virtual void RestorePositions() = 0;
};

class TVEFiFoBuffer : public TVEBuffer {
 public:
  // Sizes outside 0..2^31-1 are clamped into that range.
  explicit TVEFiFoBuffer(std::int64_t size);

  void Allocate(std::int64_t size);

  std::int64_t GetSize() const override { return size_; }
  std::int64_t GetUsed() const override;
  std::int64_t GetFree() const override;
  void Clear() override;
  std::int32_t Read(void* dest, std::int32_t count) override;
  std::int32_t Write(const void* src, std::int32_t count) override;
  void Lock() override { lock_.lock(); }
  void Unlock() override { lock_.unlock(); }
  void SavePositions() override;
  void RestorePositions() override;

 private:
  std::int64_t size_ = 0;
  std::unique_ptr<std::uint8_t[]> storage_;
  std::int32_t read_ = 0, write_ = 0;
  std::int32_t savedRead_ = 0, savedWrite_ = 0;
  std::recursive_mutex lock_;
};

}  // namespace vesk
