#include "Engine/foundation/util/VEBuffers.h"

#include <algorithm>
#include <cstring>

namespace vesk {

TVEFiFoBuffer::TVEFiFoBuffer(std::int64_t size) : TVEBuffer(size) { Allocate(size); }

void TVEFiFoBuffer::Allocate(std::int64_t size) {
  // Positions are 32-bit offsets, so the storage cannot be larger.
  size = std::clamp<std::int64_t>(size, 0, INT32_MAX);
  storage_.reset();
  // Bytes are written before they are read: no need to zero them, which would
  // cost more than a small stream's whole read.
  storage_ = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
  size_ = size;
  Clear();
  // Positions saved in the old storage would name bytes never written to
  // this one, or lie past its end.
  savedRead_ = savedWrite_ = 0;
}

std::int64_t TVEFiFoBuffer::GetUsed() const {
  return write_ >= read_ ? write_ - read_ : write_ + size_ - read_;
}

std::int64_t TVEFiFoBuffer::GetFree() const { return std::max<std::int64_t>(0, size_ - GetUsed() - 1); }

void TVEFiFoBuffer::Clear() {
  read_ = 0;
  write_ = 0;
}

std::int32_t TVEFiFoBuffer::Read(void* dest, std::int32_t count) {
  if (count < 0 || count > GetUsed()) return -1;
  auto* out = static_cast<std::uint8_t*>(dest);
  const std::int32_t first = static_cast<std::int32_t>(std::min<std::int64_t>(count, size_ - read_));
  if (first > 0) std::memcpy(out, storage_.get() + read_, first);
  if (count > first) std::memcpy(out + first, storage_.get(), count - first);
  read_ = static_cast<std::int32_t>((std::int64_t(read_) + count) % std::max<std::int64_t>(size_, 1));
  return count;
}

std::int32_t TVEFiFoBuffer::Write(const void* src, std::int32_t count) {
  if (count <= 0 || count >= size_ - GetUsed()) return -1;
  const auto* in = static_cast<const std::uint8_t*>(src);
  const std::int32_t first = static_cast<std::int32_t>(std::min<std::int64_t>(count, size_ - write_));
  std::memcpy(storage_.get() + write_, in, first);
  if (count > first) std::memcpy(storage_.get(), in + first, count - first);
  write_ = static_cast<std::int32_t>((std::int64_t(write_) + count) % size_);
  return count;
}

void TVEFiFoBuffer::SavePositions() {
  savedRead_ = read_;
  savedWrite_ = write_;
}

void TVEFiFoBuffer::RestorePositions() {
  read_ = savedRead_;
  write_ = savedWrite_;
}

}  // namespace vesk
