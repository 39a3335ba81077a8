/*
 * Creates and reads reference-counted texts in the script heap. Each heap block is a TextHeader
 * followed by the code units and one zero unit, and a text's address points just past the header.
 * AddRef and Release adjust the count through std::atomic_ref and leave negative counts alone.
 * Release frees the whole block when the count falls from 1.
 */
#include "Engine/script/ScriptEngine/QelTexts.h"

#include <atomic>
#include <cstring>

namespace vesk {

namespace {

struct TextHeader {
  std::int32_t refCount;
  std::int32_t length;
};

TextHeader* HeaderOf(TQelScriptHeap& heap, TQelAddr text) {
  // Addresses smaller than the header would underflow when the header offset is subtracted, so
  // they raise an access violation instead.
  if (text < sizeof(TextHeader)) TQelScriptHeap::RaiseAccess(text);
  return heap.At<TextHeader>(text - sizeof(TextHeader));
}

TQelAddr NewText(TQelScriptHeap& heap, const void* units, std::size_t count, std::uint32_t unitSize) {
  if (count == 0) return 0;
  // Keeps header, units and terminator under 0x7FFFFFF0 bytes so the 32-bit size passed to Alloc
  // cannot overflow. With 2-byte units, count may be at most (0x7FFFFFF0 - 8) / 2 - 1.
  if (count > (0x7FFFFFF0u - sizeof(TextHeader)) / unitSize - 1) throw EQelRunTimeError("Out of memory");
  const auto bytes = static_cast<std::uint32_t>(count * unitSize);
  const TQelAddr block = heap.Alloc(static_cast<std::uint32_t>(sizeof(TextHeader)) + bytes + unitSize);
  auto* h = heap.At<TextHeader>(block);
  h->refCount = 1;
  h->length = static_cast<std::int32_t>(count);
  auto* data = static_cast<char*>(heap.Ptr(block + sizeof(TextHeader), bytes + unitSize));
  std::memcpy(data, units, bytes);
  std::memset(data + bytes, 0, unitSize);
  // Callers receive the address of the first code unit, not of the block.
  return block + sizeof(TextHeader);
}

}  // namespace

TQelAddr TQelTexts::New16(TQelScriptHeap& heap, std::u16string_view text) {
  return NewText(heap, text.data(), text.size(), 2);
}

TQelAddr TQelTexts::New8(TQelScriptHeap& heap, std::string_view bytes) {
  return NewText(heap, bytes.data(), bytes.size(), 1);
}

void TQelTexts::AddRef(TQelScriptHeap& heap, TQelAddr text) {
  if (!text) return;
  TextHeader* h = HeaderOf(heap, text);
  std::atomic_ref<std::int32_t> count(h->refCount);
  // A count of -1 marks a constant, which is never incremented.
  if (count.load(std::memory_order_relaxed) >= 0) count.fetch_add(1, std::memory_order_relaxed);
}

void TQelTexts::Release(TQelScriptHeap& heap, TQelAddr text) {
  if (!text) return;
  TextHeader* h = HeaderOf(heap, text);
  std::atomic_ref<std::int32_t> count(h->refCount);
  if (count.load(std::memory_order_relaxed) < 0) return;
  // fetch_sub returns the old value, so 1 means this was the last reference. The block starts at
  // the header, eight bytes before the text.
  if (count.fetch_sub(1, std::memory_order_acq_rel) == 1) heap.Free(text - sizeof(TextHeader));
}

std::int32_t TQelTexts::RefCount(TQelScriptHeap& heap, TQelAddr text) {
  return text ? HeaderOf(heap, text)->refCount : -1;
}

std::int32_t TQelTexts::Length(TQelScriptHeap& heap, TQelAddr text) {
  return text ? HeaderOf(heap, text)->length : 0;
}

std::u16string TQelTexts::Read16(TQelScriptHeap& heap, TQelAddr text) {
  const std::int32_t n = Length(heap, text);
  if (n <= 0) return {};
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  // Length counts code units, so the byte count is n * 2.
  std::memcpy(out.data(), heap.Ptr(text, static_cast<std::uint32_t>(n) * 2), out.size() * 2);
  return out;
}

std::string TQelTexts::Read8(TQelScriptHeap& heap, TQelAddr text) {
  const std::int32_t n = Length(heap, text);
  if (n <= 0) return {};
  return std::string(static_cast<const char*>(heap.Ptr(text, static_cast<std::uint32_t>(n))),
                     static_cast<std::size_t>(n));
}

std::u16string TQelTexts::ReadZ16(TQelScriptHeap& heap, TQelAddr chars) {
  std::u16string out;
  if (!chars) return out;
  // Steps two bytes per unit and stops at the first zero unit; the terminator is not included in
  // the result.
  for (TQelAddr a = chars;; a += 2) {
    char16_t c;
    std::memcpy(&c, heap.Ptr(a, 2), 2);
    if (c == 0) return out;
    out += c;
  }
}

std::string TQelTexts::ReadZ8(TQelScriptHeap& heap, TQelAddr chars) {
  std::string out;
  if (!chars) return out;
  for (TQelAddr a = chars;; ++a) {
    const char c = *static_cast<const char*>(heap.Ptr(a, 1));
    if (c == 0) return out;
    out += c;
  }
}

}  // namespace vesk
