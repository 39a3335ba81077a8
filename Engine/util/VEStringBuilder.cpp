/*
 * These members implement the UTF-16 builder with one heap array of capacity_ units, whose first
 * length_ units are live. Append grows it by at least doubling, and Remove halves it once it is a
 * quarter full or less. Every public index and count is checked first, and bad input throws
 * ERangeError carrying the offending value, leaving the contents unchanged. Reallocate is the
 * single place where storage changes.
 */
#include "Engine/util/VEStringBuilder.h"

#include <algorithm>
#include <cstdio>

#include "Engine/util/VEException.h"
#include "Engine/util/VEStrings.h"

namespace vesk {

namespace {

// Takes a 64-bit value so an end position past INT32_MAX is reported without wrapping.
[[noreturn]] void IndexError(std::int64_t index) {
  throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
}

[[noreturn]] void CapacityError(std::int64_t value) {
  throw ERangeError("List capacity out of bounds (" + std::to_string(value) + ")");
}

void CheckNotNegative(std::int32_t value, const char* name) {
  if (value < 0) throw ERangeError(std::string("Parameter ") + name + " cannot be a negative value");
}

}  // namespace

TStringBuilder::TStringBuilder() { Reallocate(16); }

// Precondition: capacity is at least length_, or the copy would overrun the new array; every
// caller ensures this.
void TStringBuilder::Reallocate(std::int32_t capacity) {
  // Allocate before touching any field, so a failure leaves the builder as it was.
  auto fresh = std::make_unique<char16_t[]>(static_cast<std::size_t>(capacity));
  // On the first call, from the constructor, length_ is 0, so nothing is copied.
  std::copy(data_.get(), data_.get() + length_, fresh.get());
  data_ = std::move(fresh);
  capacity_ = capacity;
}

void TStringBuilder::SetCapacity(std::int32_t value) {
  CheckNotNegative(value, "Value");
  if (value < length_) CapacityError(value);
  if (value != capacity_) Reallocate(value);
}

TStringBuilder& TStringBuilder::Append(std::u16string_view text) {
  // Summed in 64 bits so lengths near INT32_MAX cannot wrap before the MaxCapacity check.
  const std::int64_t newLength = std::int64_t(length_) + std::int64_t(text.size());
  if (newLength > MaxCapacity) CapacityError(newLength);
  // New capacity is the larger of twice the capacity and twice the new length, clamped to
  // MaxCapacity; for example, capacity 16 with length 10 plus 30 units gives newLength 40 and
  // capacity max(32, 80) = 80.
  if (newLength > capacity_)
    Reallocate(static_cast<std::int32_t>(
        std::min<std::int64_t>(std::max<std::int64_t>(2 * std::int64_t(capacity_), 2 * newLength),
                               MaxCapacity)));
  std::copy(text.begin(), text.end(), data_.get() + length_);
  length_ = static_cast<std::int32_t>(newLength);
  return *this;
}

TStringBuilder& TStringBuilder::Append(std::string_view utf8) { return Append(DecodeUTF8(utf8)); }

void TStringBuilder::CheckIndex(std::int32_t index) const {
  CheckNotNegative(index, "Index");
  if (index >= length_) IndexError(index);
}

char16_t TStringBuilder::Chars(std::int32_t index) const {
  CheckIndex(index);
  return data_[index];
}

void TStringBuilder::SetChars(std::int32_t index, char16_t c) {
  CheckIndex(index);
  data_[index] = c;
}

TStringBuilder& TStringBuilder::Remove(std::int32_t startIndex, std::int32_t remLength) {
  CheckNotNegative(startIndex, "StartIndex");
  CheckNotNegative(remLength, "RemLength");
  const std::int64_t end = std::int64_t(startIndex) + remLength;
  if (end > length_) IndexError(end);
  // Shifts the tail left over the removed range; remLength 0 changes no text, but the shrink check
  // below still runs.
  std::copy(data_.get() + end, data_.get() + length_, data_.get() + startIndex);
  length_ -= remLength;
  // Shrinks to half the capacity but never below the length; for example, capacity 16 with length
  // 4 becomes 8.
  if (length_ <= capacity_ / 4) Reallocate(std::max(capacity_ / 2, length_));
  return *this;
}

void TStringBuilder::CopyTo(std::int32_t sourceIndex, std::span<char16_t> destination,
                            std::int32_t destinationIndex, std::int32_t count) const {
  CheckNotNegative(sourceIndex, "Index");
  CheckNotNegative(destinationIndex, "DestinationIndex");
  CheckNotNegative(count, "Count");
  // The destination is checked before the source, so a call wrong on both reports the destination.
  if (std::int64_t(destinationIndex) + count > std::int64_t(destination.size())) {
    char text[128];
    std::snprintf(text, sizeof text, "Input buffer exceeded for %s = %d, %s = %d",
                  "DestinationIndex", destinationIndex, "Count", count);
    throw ERangeError(text);
  }
  if (std::int64_t(sourceIndex) + count > length_) IndexError(std::int64_t(sourceIndex) + count);
  std::copy(data_.get() + sourceIndex, data_.get() + sourceIndex + count,
            destination.begin() + destinationIndex);
}

}  // namespace vesk
