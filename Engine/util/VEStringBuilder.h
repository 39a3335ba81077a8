/*
 * The text lives in one owned char16_t array; Length is the used prefix and Capacity the allocated
 * size, and every operation keeps Capacity at or above Length. All positions and counts are int32
 * UTF-16 units.
 */
#pragma once
// Growable UTF-16 character buffer behind the stream text reader.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vesk {

class TStringBuilder {
 public:
  static constexpr std::int32_t MaxCapacity = INT32_MAX;

  TStringBuilder();

  std::int32_t Length() const { return length_; }
  std::int32_t Capacity() const { return capacity_; }
  // ERangeError when below Length or above MaxCapacity.
  void SetCapacity(std::int32_t value);

  TStringBuilder& Append(std::u16string_view text);
  TStringBuilder& Append(std::string_view utf8);

  char16_t Chars(std::int32_t index) const;
  void SetChars(std::int32_t index, char16_t c);

  TStringBuilder& Remove(std::int32_t startIndex, std::int32_t remLength);
  void CopyTo(std::int32_t sourceIndex, std::span<char16_t> destination,
              std::int32_t destinationIndex, std::int32_t count) const;

  // Copies only the live prefix, not the spare capacity.
  std::u16string ToString() const { return std::u16string(data_.get(), length_); }

 private:
  void Reallocate(std::int32_t capacity);
  void CheckIndex(std::int32_t index) const;

  // Units from length_ up to capacity_ hold no text and are never read.
  std::unique_ptr<char16_t[]> data_;
  std::int32_t length_ = 0;
  std::int32_t capacity_ = 0;
};

}  // namespace vesk
