/*
 * Implements TStringBuilder over one owned char16_t array. The first length_ units are the text,
 * capacity_ is the size of the array, and maxCapacity_ limits how far it can grow. All growth goes
 * through Reserve, which picks the new size and calls Reallocate. Reallocate copies the text into
 * a fresh array before swapping that array in, so a failed allocation leaves the builder
 * unchanged. scriptRules_ is set only by the two-argument constructor; it changes the growth
 * formula and several argument checks to the script class's rules. Every failure is thrown as an
 * ERangeError carrying one of the messages built by the helpers below.
 */
#include "Engine/foundation/util/VEStringBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

[[noreturn]] void IndexError(std::int64_t index) {
  throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
}

[[noreturn]] void CapacityError(std::int64_t value) {
  throw ERangeError("List capacity out of bounds (" + std::to_string(value) + ")");
}

void CheckNotNegative(std::int32_t value, const char* name) {
  if (value < 0) throw ERangeError(std::string("Parameter ") + name + " cannot be a negative value");
}

[[noreturn]] void BufferError(const char* first, std::int32_t a, const char* second, std::int32_t b) {
  char text[128];
  // Two short parameter names and two ints fit well inside the 128-byte buffer.
  std::snprintf(text, sizeof text, "Input buffer exceeded for %s = %d, %s = %d", first, a, second, b);
  throw ERangeError(text);
}

}  // namespace

// Calls Reallocate directly rather than SetCapacity: with data_ null and length_ 0 there is
// nothing to check.
TStringBuilder::TStringBuilder() { Reallocate(16); }

// scriptRules_ is set in the initializer, so SetCapacity already skips the negative check. A
// negative capacity still fails its value < length_ test against 0.
TStringBuilder::TStringBuilder(std::int32_t capacity, std::int32_t maxCapacity) : scriptRules_(true) {
  SetCapacity(capacity);
  maxCapacity_ = maxCapacity;
}

void TStringBuilder::Reallocate(std::int32_t capacity) {
  // Allocate before touching any field, so a failure leaves the builder as it was.
  // Units past length_ are written before they are read: no need to zero them.
  auto fresh = std::make_unique_for_overwrite<char16_t[]>(static_cast<std::size_t>(capacity));
  // On the first allocation data_ is null and length_ is 0, so this copies nothing.
  std::copy(data_.get(), data_.get() + length_, fresh.get());
  data_ = std::move(fresh);
  capacity_ = capacity;
}

void TStringBuilder::SetCapacity(std::int32_t value) {
  if (!scriptRules_) CheckNotNegative(value, "Value");
  // Shrinking below the current text is refused rather than cutting the text.
  if (value < length_ || value > maxCapacity_) CapacityError(value);
  // The !data_ test makes sure an array exists even when the capacity asked for equals the initial
  // capacity_ of 0.
  if (value != capacity_ || !data_) Reallocate(value);
}

void TStringBuilder::Reserve(std::int64_t newLength) {
  if (newLength > maxCapacity_) CapacityError(newLength);
  if (newLength <= capacity_) return;
  // The sizes are computed in 64 bits so that doubling cannot overflow. Example: capacity 16 and
  // newLength 20 give max(32, 40) = 40 under the foundation rules, but 32 under the script rules,
  // since 32 is not below 20. A newLength of 40 gives 80 under the script rules. The result is cut
  // down to maxCapacity_, which newLength cannot exceed after the first test.
  const std::int64_t doubled = 2 * std::int64_t(capacity_);
  std::int64_t grown;
  if (scriptRules_)
    grown = doubled < newLength ? 2 * newLength : doubled;
  else
    grown = std::max(doubled, 2 * newLength);
  Reallocate(static_cast<std::int32_t>(std::min<std::int64_t>(grown, maxCapacity_)));
}

void TStringBuilder::SetLength(std::int32_t value) {
  CheckNotNegative(value, "Value");
  Reserve(value);
  // Only the newly exposed range is zeroed, because the units past length_ may hold old text left
  // by a shrink or a Remove.
  if (value > length_) std::fill(data_.get() + length_, data_.get() + value, u'\0');
  length_ = value;
}

std::int32_t TStringBuilder::EnsureCapacity(std::int32_t value) {
  // The unsigned compare turns any negative value into a huge one, so a negative value raises
  // instead of passing as small.
  if (static_cast<std::uint32_t>(value) > static_cast<std::uint32_t>(maxCapacity_)) IndexError(value);
  if (value > capacity_) SetCapacity(value);
  return capacity_;
}

void TStringBuilder::Clear() {
  // 16, or less under a smaller bound: the Clear that set the capacity 16
  // above the bound raised after it had emptied the builder.
  const std::int32_t capacity = std::clamp<std::int32_t>(maxCapacity_, 0, 16);
  // The length is cleared first, so the copy inside Reallocate moves nothing.
  length_ = 0;
  if (capacity != capacity_) {
    try {
      Reallocate(capacity);
    } catch (const std::bad_alloc&) {
      // Keeping the larger buffer is still an empty builder.
    }
  }
}

TStringBuilder& TStringBuilder::Append(std::u16string_view text) {
  const std::int64_t newLength = std::int64_t(length_) + std::int64_t(text.size());
  // A capacity set above the bound at creation does not lift it.
  if (newLength > std::min(capacity_, maxCapacity_)) Reserve(newLength);
  // After the capacity check the array has room for newLength units, so the raw copies below stay
  // inside it.
  char16_t* to = data_.get() + length_;
  const char16_t* from = text.data();
  std::size_t n = text.size();
  if (n > 32) {
    std::memcpy(to, from, n * sizeof(char16_t));
  } else {
    // Short texts are most of what builders take: fixed-size copies the
    // compiler inlines beat a library call.
    for (; n >= 4; n -= 4, to += 4, from += 4) std::memcpy(to, from, 4 * sizeof(char16_t));
    if (n & 2) {
      std::memcpy(to, from, 2 * sizeof(char16_t));
      to += 2;
      from += 2;
    }
    if (n & 1) *to = *from;
  }
  length_ = static_cast<std::int32_t>(newLength);
  return *this;
}

TStringBuilder& TStringBuilder::Append(std::string_view utf8) { return Append(DecodeUTF8(utf8)); }

TStringBuilder& TStringBuilder::Append(std::u16string_view text, std::int32_t startIndex, std::int32_t count) {
  CheckNotNegative(count, "Count");
  // The 64-bit sum keeps startIndex + count from wrapping. Both out-of-range cases report
  // startIndex.
  if (std::int64_t(text.size()) < std::int64_t(startIndex) + count || startIndex < 0) IndexError(startIndex);
  return Append(text.substr(static_cast<std::size_t>(startIndex), static_cast<std::size_t>(count)));
}

TStringBuilder& TStringBuilder::Insert(std::int32_t index, std::u16string_view text, std::int32_t count) {
  CheckNotNegative(index, "Index");
  if (index > length_) IndexError(index);
  CheckNotNegative(count, "Count");
  // The 64-bit product cannot wrap, so an oversized count reaches Reserve and is rejected against
  // maxCapacity_.
  const std::int64_t added = std::int64_t(text.size()) * count;
  Reserve(std::int64_t(length_) + added);
  char16_t* at = data_.get() + index;
  // Opens a gap of added units, moving the tail from its back end because the source and
  // destination overlap to the right.
  std::copy_backward(at, data_.get() + length_, data_.get() + length_ + added);
  // std::copy returns the end of what it wrote, so each repeat continues right after the previous
  // one.
  for (std::int32_t k = 0; k < count; ++k) at = std::copy(text.begin(), text.end(), at);
  length_ = static_cast<std::int32_t>(length_ + added);
  return *this;
}

void TStringBuilder::CheckIndex(std::int32_t index) const {
  CheckNotNegative(index, "Index");
  if (index >= length_) IndexError(index);
}

void TStringBuilder::TestIndex(std::int64_t index) const {
  if (index < 0 || index >= length_) IndexError(index);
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
  // Under the script rules, removing zero units succeeds even at an index the later checks would
  // reject.
  if (scriptRules_ && remLength == 0) return *this;
  CheckNotNegative(startIndex, "StartIndex");
  CheckNotNegative(remLength, "RemLength");
  const std::int64_t end = std::int64_t(startIndex) + remLength;
  if (scriptRules_) {
    // The script rules require both the first and the last removed index to lie inside the text.
    // The foundation rules only check that the end does not pass Length.
    TestIndex(startIndex);
    TestIndex(end - 1);
  } else if (end > length_) {
    IndexError(end);
  }
  // A forward copy is correct here because the destination lies to the left of the source.
  std::copy(data_.get() + end, data_.get() + length_, data_.get() + startIndex);
  length_ -= remLength;
  // Once the text fills a quarter of the capacity or less, the array halves, or shrinks to Length
  // if that is larger. Example: capacity 64 with length dropping to 10 becomes capacity 32.
  if (length_ <= capacity_ / 4) {
    try {
      Reallocate(std::max(capacity_ / 2, length_));
    } catch (const std::bad_alloc&) {
      // The text is already right; only the shrink is lost.
    }
  }
  return *this;
}

TStringBuilder& TStringBuilder::Replace(std::u16string_view oldValue, std::u16string_view newValue) {
  return Replace(oldValue, newValue, 0, length_);
}

TStringBuilder& TStringBuilder::Replace(std::u16string_view oldValue, std::u16string_view newValue,
                                        std::int32_t startIndex, std::int32_t count) {
  // A count of 0 returns before any argument check, so a zero-length window never raises.
  if (count == 0) return *this;
  CheckNotNegative(startIndex, "StartIndex");
  CheckNotNegative(count, "Count");
  if (std::int64_t(startIndex) + count > length_) BufferError("StartIndex", startIndex, "Count", count);
  // The range is checked before this test, so an empty oldValue with a bad range still raises.
  if (oldValue.empty()) return *this;
  // The window is rebuilt aside and put in place once it fits, so a failure
  // leaves the text as it was and many matches cost one pass.
  const std::u16string_view window = View().substr(static_cast<std::size_t>(startIndex), static_cast<std::size_t>(count));
  std::u16string replaced;
  std::size_t from = 0;
  // The search resumes after the previous match, so matches never overlap and inserted newValue
  // text is never searched. Example: the window "aaa" with oldValue "aa" has one match at 0 and
  // keeps the final "a".
  for (std::size_t at = window.find(oldValue); at != std::u16string_view::npos; at = window.find(oldValue, from)) {
    if (replaced.empty()) replaced.reserve(window.size());
    replaced.append(window.substr(from, at - from)).append(newValue);
    from = at + oldValue.size();
  }
  // from stays 0 only when nothing matched, because oldValue is non-empty. The buffer is then left
  // untouched.
  if (from == 0) return *this;
  replaced.append(window.substr(from));
  // delta is the change in length. The tail after the window is shifted by delta before the
  // rebuilt window is copied in.
  const std::int64_t delta = std::int64_t(replaced.size()) - count;
  Reserve(std::int64_t(length_) + delta);
  char16_t* tail = data_.get() + startIndex + count;
  char16_t* end = data_.get() + length_;
  // Copies backward for a shift to the right and forward for a shift to the left, so the
  // overlapping ranges are read before they are overwritten.
  if (delta > 0) std::copy_backward(tail, end, end + delta);
  else if (delta < 0) std::copy(tail, end, tail + delta);
  std::copy(replaced.begin(), replaced.end(), data_.get() + startIndex);
  length_ = static_cast<std::int32_t>(length_ + delta);
  return *this;
}

void TStringBuilder::CopyTo(std::int32_t sourceIndex, std::span<char16_t> destination,
                            std::int32_t destinationIndex, std::int32_t count) const {
  CheckNotNegative(sourceIndex, "Index");
  CheckNotNegative(destinationIndex, "DestinationIndex");
  CheckNotNegative(count, "Count");
  if (std::int64_t(destinationIndex) + count > std::int64_t(destination.size()))
    BufferError("DestinationIndex", destinationIndex, "Count", count);
  // The destination is checked first, so when both ranges are bad the buffer error is the one
  // raised.
  if (std::int64_t(sourceIndex) + count > length_) IndexError(std::int64_t(sourceIndex) + count);
  std::copy(data_.get() + sourceIndex, data_.get() + sourceIndex + count,
            destination.begin() + destinationIndex);
}

bool TStringBuilder::Equals(const TStringBuilder& other) const {
  return length_ == other.length_ && maxCapacity_ == other.maxCapacity_ && View() == other.View();
}

std::u16string TStringBuilder::ToString(std::int32_t startIndex, std::int32_t length) const {
  // A length of 0 answers an empty string before any check, even for a negative startIndex.
  if (length == 0) return {};
  CheckNotNegative(startIndex, "StartIndex");
  CheckNotNegative(length, "StrLength");
  TestIndex(startIndex);
  // Testing the first and the last index keeps the whole range inside the text, and the 64-bit sum
  // cannot wrap.
  TestIndex(std::int64_t(startIndex) + length - 1);
  return std::u16string(data_.get() + startIndex, static_cast<std::size_t>(length));
}

}  // namespace vesk
