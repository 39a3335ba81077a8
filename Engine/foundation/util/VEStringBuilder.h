#pragma once
// Growable UTF-16 character buffer: behind the stream text reader, and the
// host object of the script library's string builder.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vesk {

class TStringBuilder {
 public:
  static constexpr std::int32_t kDefaultMaxCapacity = INT32_MAX;

  // The foundation's builder: capacity 16; growth to the larger of twice the
  // capacity and twice the new length.
  TStringBuilder();
  // The script library's builder: the given capacity, then the bound (not
  // compared with it). Growth doubles the capacity, or twice the length when
  // that is more, capped at MaxCapacity; index tests as the script class
  // states them.
  TStringBuilder(std::int32_t capacity, std::int32_t maxCapacity);

  std::int32_t Length() const { return length_; }
  std::int32_t Capacity() const { return capacity_; }
  std::int32_t MaxCapacity() const { return maxCapacity_; }
  // ERangeError when below Length or above MaxCapacity.
  void SetCapacity(std::int32_t value);
  // New characters are zero; shortening keeps the buffer.
  void SetLength(std::int32_t value);
  // Raises for a value above MaxCapacity (unsigned compare); answers Capacity.
  std::int32_t EnsureCapacity(std::int32_t value);
  // Empty, with the capacity 16 or MaxCapacity, whichever is smaller; never raises.
  void Clear();

  TStringBuilder& Append(std::u16string_view text);
  TStringBuilder& Append(std::string_view utf8);
  // count units of text from startIndex.
  TStringBuilder& Append(std::u16string_view text, std::int32_t startIndex, std::int32_t count);
  // text count times at index (inserting at Length appends).
  TStringBuilder& Insert(std::int32_t index, std::u16string_view text, std::int32_t count = 1);

  char16_t Chars(std::int32_t index) const;
  void SetChars(std::int32_t index, char16_t c);

  TStringBuilder& Remove(std::int32_t startIndex, std::int32_t remLength);
  // Ordinal, non-overlapping, left to right inside [startIndex, startIndex +
  // count); replaced text is not searched again; an empty oldValue changes nothing.
  TStringBuilder& Replace(std::u16string_view oldValue, std::u16string_view newValue);
  TStringBuilder& Replace(std::u16string_view oldValue, std::u16string_view newValue, std::int32_t startIndex,
                          std::int32_t count);
  void CopyTo(std::int32_t sourceIndex, std::span<char16_t> destination,
              std::int32_t destinationIndex, std::int32_t count) const;

  // Same Length, MaxCapacity and text; the capacity does not count.
  bool Equals(const TStringBuilder& other) const;

  std::u16string ToString() const { return std::u16string(data_.get(), length_); }
  std::u16string ToString(std::int32_t startIndex, std::int32_t length) const;
  std::u16string_view View() const { return {data_.get(), static_cast<std::size_t>(length_)}; }

 private:
  void Reallocate(std::int32_t capacity);
  void CheckIndex(std::int32_t index) const;
  // The index test of the script class: 0 <= index < Length.
  void TestIndex(std::int64_t index) const;
  // Room for newLength characters (64-bit, so no sum wraps); Length unchanged.
  void Reserve(std::int64_t newLength);

  std::unique_ptr<char16_t[]> data_;
  std::int32_t length_ = 0;
  std::int32_t capacity_ = 0;
  std::int32_t maxCapacity_ = kDefaultMaxCapacity;
  bool scriptRules_ = false;
};

}  // namespace vesk
