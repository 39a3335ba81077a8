/*
 * Keeps reference-counted texts in the script heap and the holders through which script cells and
 * fields own them. A text is a block holding an eight-byte header (reference count, then length in
 * units), the units, and one zero unit; its address is that of its first unit, so header access
 * subtracts the header size. A managed holder is one word holding a text address. A
 * character-pointer holder pairs a pointer with a text that keeps it alive. Every store writes the
 * new text before releasing the old one. Convert moves text between kinds in one of three ways: it
 * shares the source's characters, copies the bytes, or decodes to UTF-16 and encodes again for the
 * target kind.
 */
#include "Engine/qel/QelTexts.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

// Its layout must match what Units16In in the header reads directly: length four bytes before the
// units, eight header bytes in all.
struct TextHeader {
  std::int32_t refCount;
  std::int32_t length;
};
static_assert(sizeof(TextHeader) == TQelTextHolder::kHeader && offsetof(TextHeader, length) == 4);

// An address below the header size has no room for a header in front of it; without the check,
// text 4 would wrap to an address near 4 GiB.
TextHeader* HeaderOf(TQelScriptHeap& heap, TQelAddr text) {
  if (text < sizeof(TextHeader)) TQelScriptHeap::RaiseAccess(text);
  return heap.At<TextHeader>(text - sizeof(TextHeader));
}

// A text of count units with its count, one reference and its terminator set;
// the caller fills the units. Nil (0) for an empty text.
struct TNewText {
  // Both stay zero for an empty request, so callers test units before copying.
  TQelAddr text = 0;
  char* units = nullptr;
};
TNewText AllocText(TQelScriptHeap& heap, std::size_t count, std::uint32_t unitSize) {
  if (count == 0) return {};
  // The limit keeps header, units and terminator within 0x7FFFFFF0 bytes, and the -1 reserves the
  // terminator unit; for unitSize 2 the largest count is (0x7FFFFFF0 - 8) / 2 - 1 = 1073741811,
  // giving 8 + 2147483622 + 2 bytes.
  if (count > (0x7FFFFFF0u - sizeof(TextHeader)) / unitSize - 1) throw EQelRunTimeError("Out of memory");
  const auto bytes = static_cast<std::uint32_t>(count * unitSize);
  const TQelAddr block = heap.Alloc(static_cast<std::uint32_t>(sizeof(TextHeader)) + bytes + unitSize);
  auto* h = heap.At<TextHeader>(block);
  h->refCount = 1;
  h->length = static_cast<std::int32_t>(count);
  auto* data = static_cast<char*>(heap.Ptr(block + sizeof(TextHeader), bytes + unitSize));
  // Only the terminator is zeroed here; the units are left for the caller to fill.
  std::memset(data + bytes, 0, unitSize);
  return {block + static_cast<TQelAddr>(sizeof(TextHeader)), data};
}

TQelAddr NewText(TQelScriptHeap& heap, const void* units, std::size_t count, std::uint32_t unitSize) {
  const TNewText t = AllocText(heap, count, unitSize);
  // An empty text gives null units, so nothing is copied and 0 is returned.
  if (t.units) std::memcpy(t.units, units, count * unitSize);
  return t.text;
}

}  // namespace

TQelAddr TQelTexts::New16(TQelScriptHeap& heap, std::u16string_view text) {
  return NewText(heap, text.data(), text.size(), 2);
}

TQelAddr TQelTexts::New8(TQelScriptHeap& heap, std::string_view bytes) {
  return NewText(heap, bytes.data(), bytes.size(), 1);
}

TQelAddr TQelTexts::NewConstant16(TQelScriptHeap& heap, std::u16string_view text) {
  const TQelAddr t = New16(heap, text);
  // A count of -1 makes AddRef and Release leave the text alone; the empty text is 0 and has no
  // header to mark.
  if (t) HeaderOf(heap, t)->refCount = -1;
  return t;
}

void TQelTexts::FreeConstant(TQelScriptHeap& heap, TQelAddr text) {
  // Frees whatever the count says, so it must be called only once, after no holder uses the text.
  if (text) heap.Free(text - sizeof(TextHeader));
}

void TQelTexts::AddRef(TQelScriptHeap& heap, TQelAddr text) {
  if (!text) return;
  TextHeader* h = HeaderOf(heap, text);
  std::atomic_ref<std::int32_t> count(h->refCount);
  // Negative counts mark constants and are never raised, so a constant stays at -1.
  if (count.load(std::memory_order_relaxed) >= 0) count.fetch_add(1, std::memory_order_relaxed);
}

void TQelTexts::Release(TQelScriptHeap& heap, TQelAddr text) {
  if (!text) return;
  TextHeader* h = HeaderOf(heap, text);
  std::atomic_ref<std::int32_t> count(h->refCount);
  if (count.load(std::memory_order_relaxed) < 0) return;
  // fetch_sub returns the previous count; 1 means this was the last reference. Acquire-release
  // ordering makes other holders' earlier accesses complete before the block is freed.
  if (count.fetch_sub(1, std::memory_order_acq_rel) == 1) heap.Free(text - sizeof(TextHeader));
}

std::int32_t TQelTexts::RefCount(TQelScriptHeap& heap, TQelAddr text) {
  // Nil reports -1, like a constant: the empty text is never freed.
  return text ? HeaderOf(heap, text)->refCount : -1;
}

std::int32_t TQelTexts::Length(TQelScriptHeap& heap, TQelAddr text) {
  return text ? HeaderOf(heap, text)->length : 0;
}

TQelAddr TQelTexts::Concat(TQelScriptHeap& heap, TQelAddr a, TQelAddr b, std::uint32_t unitSize) {
  // Negative lengths are clamped to zero, so such a text adds no units.
  const auto la = static_cast<std::uint32_t>(std::max(Length(heap, a), 0));
  const auto lb = static_cast<std::uint32_t>(std::max(Length(heap, b), 0));
  const std::size_t count = std::size_t{la} + lb;
  // Two empty parts give the empty text 0 rather than a zero-length block.
  if (count == 0) return 0;
  // Both parts are read before the new block exists; the heap never moves.
  const void* pa = la ? heap.Ptr(a, la * unitSize) : nullptr;
  const void* pb = lb ? heap.Ptr(b, lb * unitSize) : nullptr;
  const TNewText t = AllocText(heap, count, unitSize);
  if (la) std::memcpy(t.units, pa, la * unitSize);
  // b's units go right after a's, e.g. a with 2 UTF-16 units and b with 1: 4 bytes, then 2 bytes
  // at offset 4, total 3 units.
  if (lb) std::memcpy(t.units + la * unitSize, pb, lb * unitSize);
  return t.text;
}

TQelAddr TQelTexts::Append(TQelScriptHeap& heap, TQelAddr text, const void* units, std::uint32_t count,
                           std::uint32_t unitSize) {
  // Appending to nil is a fresh text (0 again when count is 0).
  if (!text) return NewText(heap, units, count, unitSize);
  TextHeader* h = HeaderOf(heap, text);
  const auto la = static_cast<std::uint32_t>(std::max(h->length, 0));
  const std::size_t total = std::size_t{la} + count;
  if (total > (0x7FFFFFF0u - sizeof(TextHeader)) / unitSize - 1) throw EQelRunTimeError("Out of memory");
  const auto bytes = static_cast<std::uint32_t>(total * unitSize);
  const std::uint32_t need = static_cast<std::uint32_t>(sizeof(TextHeader)) + bytes + unitSize;
  const TQelAddr block = text - static_cast<TQelAddr>(sizeof(TextHeader));
  // A zero count skips growing in place and goes on to the copying path below.
  if (count && heap.TryGrow(block, need)) {
    auto* data = static_cast<char*>(heap.Ptr(text, bytes + unitSize));
    // memmove, because units may lie inside this same text, which stays where it was when grown in
    // place.
    std::memmove(data + la * unitSize, units, count * unitSize);
    // The old terminator is overwritten by the new units, so a zero unit is written again after
    // them.
    std::memset(data + bytes, 0, unitSize);
    h->length = static_cast<std::int32_t>(total);
    return text;
  }
  // Room is half as much again as needed, capped at the size limit: need 108 gives 162 bytes, so
  // later appends can grow in place.
  const std::uint64_t room = std::min<std::uint64_t>(std::uint64_t{need} + need / 2, 0x7FFFFFF0u);
  const TQelAddr moved = heap.Alloc(static_cast<std::uint32_t>(room));
  auto* mh = heap.At<TextHeader>(moved);
  // The count starts at 1 because the caller's single holder takes the result; the old block's
  // count is discarded with it.
  mh->refCount = 1;
  mh->length = static_cast<std::int32_t>(total);
  auto* data = static_cast<char*>(heap.Ptr(moved + sizeof(TextHeader), bytes + unitSize));
  std::memcpy(data, heap.Ptr(text, la * unitSize + unitSize), la * unitSize);
  if (count) std::memcpy(data + la * unitSize, units, count * unitSize);
  std::memset(data + bytes, 0, unitSize);
  // The old block is freed only after both copies, since units may point into it.
  heap.Free(block);
  return moved + static_cast<TQelAddr>(sizeof(TextHeader));
}

std::u16string TQelTexts::Read16(TQelScriptHeap& heap, TQelAddr text) {
  const std::int32_t n = Length(heap, text);
  // Nil and non-positive lengths read as the empty string.
  if (n <= 0) return {};
  std::u16string out(static_cast<std::size_t>(n), u'\0');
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
  // One unit per step until a zero unit; each unit is copied into c, so an odd address needs no
  // aligned load.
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
  // Same walk byte by byte; the zero byte is not included in the result.
  for (TQelAddr a = chars;; ++a) {
    const char c = *static_cast<const char*>(heap.Ptr(a, 1));
    if (c == 0) return out;
    out += c;
  }
}


// Holders ----------------------------------------------------------------------

namespace {

constexpr std::uint32_t HolderSize(std::uint8_t kind) {
  // Character-pointer holders take two words (pointer and kept text), managed holders one.
  return IsCharPointerKind(kind) ? sizeof(TQelCharPointerHolder) : sizeof(TQelAddr);
}

bool IsByteKind(std::uint8_t kind) { return kind == qvUTF8String || kind == qvAnsiString || kind == qvPAnsiChar; }

std::u16string Decode(std::uint8_t kind, const std::string& bytes) {
  // Only UTF-8 is decoded as such; the other byte kinds go through the ANSI conversion.
  return kind == qvUTF8String ? DecodeUTF8(bytes) : AnsiToUnicode(bytes);
}

// Points a character-pointer holder at chars, keeping keepAlive (already
// counted for the holder) alive instead of what it kept before.
void PointAt(TQelScriptHeap& heap, TQelAddr holder, TQelAddr chars, TQelAddr keepAlive) {
  // The old kept text is released last, so passing the same text (already counted once more) keeps
  // its count above zero. Nil chars become kEmptyText, so the pointer is never 0.
  auto* h = heap.At<TQelCharPointerHolder>(holder);
  const TQelAddr old = h->KeepAlive;
  h->Chars = chars ? chars : TQelScriptHeap::kEmptyText;
  h->KeepAlive = keepAlive;
  TQelTexts::Release(heap, old);
}

void SetText(TQelScriptHeap& heap, TQelAddr holder, TQelAddr text) {
  // Write first, release after: adopting the text already held, with its extra count, cannot free
  // it.
  TQelAddr& word = *heap.At<TQelAddr>(holder);
  const TQelAddr old = word;
  word = text;
  TQelTexts::Release(heap, old);
}

}  // namespace

TQelAddr TQelTextHolder::New(TQelMemoryManager& mm, std::uint8_t kind) {
  TQelScriptHeap& heap = mm.Heap();
  const TQelAddr holder = mm.GetMem(HolderSize(kind));
  // A character-pointer holder starts pointing at kEmptyText with nothing kept alive; a managed
  // one holds nil.
  if (IsCharPointerKind(kind))
    *heap.At<TQelCharPointerHolder>(holder) = {TQelScriptHeap::kEmptyText, 0};
  else
    *heap.At<TQelAddr>(holder) = 0;
  return holder;
}

void TQelTextHolder::Free(TQelMemoryManager& mm, std::uint8_t kind, TQelAddr holder) {
  if (!holder) return;
  TQelScriptHeap& heap = mm.Heap();
  // For character-pointer kinds only KeepAlive is released; Chars may point at foreign characters.
  if (IsCharPointerKind(kind))
    TQelTexts::Release(heap, heap.At<TQelCharPointerHolder>(holder)->KeepAlive);
  else
    TQelTexts::Release(heap, *heap.At<TQelAddr>(holder));
  mm.FreeMem(holder);
}

TQelAddr TQelTextHolder::Chars(TQelScriptHeap& heap, std::uint8_t kind, TQelAddr holder) {
  if (!holder) return 0;
  return IsCharPointerKind(kind) ? heap.At<TQelCharPointerHolder>(holder)->Chars : *heap.At<TQelAddr>(holder);
}


bool TQelTextHolder::Order16(const TQelScriptHeap& heap, TQelAddr left, TQelAddr right, int& order, TQelAddr& fault) {
  std::u16string_view a, b;
  if (!Units16(heap, left, a, fault) || !Units16(heap, right, b, fault)) return false;
  // Four units at a time up to the first that differs (texts share prefixes
  // often, as keys do); a unit loop where the words are not little-endian.
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 4 <= n; i += 4) {
      std::uint64_t x, y;
      std::memcpy(&x, a.data() + i, 8);
      std::memcpy(&y, b.data() + i, 8);
      if (x != y) {
        // On little-endian words the lowest set bit of x ^ y lies in the first differing unit: a
        // difference in unit 2 sets a bit in 32..47, and 32..47 / 16 gives 2.
        i += static_cast<std::size_t>(std::countr_zero(x ^ y) / 16);
        order = a[i] < b[i] ? -1 : 1;
        return true;
      }
    }
  }
  // Finishes the units past the last whole group of four, or all units on big-endian targets.
  for (; i < n; ++i)
    if (a[i] != b[i]) {
      order = a[i] < b[i] ? -1 : 1;
      return true;
    }
  // With an equal common prefix the shorter text orders first; equal lengths give 0.
  order = a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  return true;
}

std::string TQelTextHolder::ReadBytes(TQelScriptHeap& heap, std::uint8_t kind, TQelAddr holder) {
  if (!holder) return {};
  // PAnsiChar is read up to its zero byte; the managed byte kinds use their stored length.
  if (kind == qvPAnsiChar) return TQelTexts::ReadZ8(heap, Chars(heap, kind, holder));
  return TQelTexts::Read8(heap, Chars(heap, kind, holder));
}

std::u16string TQelTextHolder::Read(TQelScriptHeap& heap, std::uint8_t kind, TQelAddr holder) {
  // Non-text kinds and nil holders read as empty.
  if (!holder || !IsTextKind(kind)) return {};
  if (IsByteKind(kind)) return Decode(kind, ReadBytes(heap, kind, holder));
  if (IsCharPointerKind(kind)) return TQelTexts::ReadZ16(heap, Chars(heap, kind, holder));
  return TQelTexts::Read16(heap, Chars(heap, kind, holder));
}

void TQelTextHolder::StoreBytes(TQelScriptHeap& heap, std::uint8_t kind, TQelAddr holder, std::string_view bytes) {
  const TQelAddr fresh = TQelTexts::New8(heap, bytes);
  if (IsCharPointerKind(kind))
    PointAt(heap, holder, fresh, fresh);
  else
    SetText(heap, holder, fresh);
}

void TQelTextHolder::Store(TQelScriptHeap& heap, std::uint8_t kind, TQelAddr holder, std::u16string_view text) {
  // The text is encoded for the kind: UTF-8 for UTF8String, ANSI for the other byte kinds, UTF-16
  // otherwise.
  if (kind == qvUTF8String) return StoreBytes(heap, kind, holder, EncodeUTF8(text));
  if (IsByteKind(kind)) return StoreBytes(heap, kind, holder, UnicodeToAnsi(text));
  const TQelAddr fresh = TQelTexts::New16(heap, text);
  if (IsCharPointerKind(kind))
    PointAt(heap, holder, fresh, fresh);
  else
    SetText(heap, holder, fresh);
}

void TQelTextHolder::Assign(TQelScriptHeap& heap, std::uint8_t kind, TQelAddr from, TQelAddr to) {
  if (from == to) return;
  // A nil source holder empties the target.
  if (!from) return Clear(heap, kind, to);
  if (IsCharPointerKind(kind)) {
    const TQelCharPointerHolder src = *heap.At<TQelCharPointerHolder>(from);
    // Counted before PointAt releases the target's old kept text, so assigning the text the target
    // already keeps cannot free it.
    TQelTexts::AddRef(heap, src.KeepAlive);
    PointAt(heap, to, src.Chars, src.KeepAlive);
    return;
  }
  const TQelAddr text = *heap.At<TQelAddr>(from);
  // A WideString is copied into a new text rather than shared.
  if (kind == qvWideString) return SetText(heap, to, TQelTexts::New16(heap, TQelTexts::Read16(heap, text)));
  TQelTexts::AddRef(heap, text);
  SetText(heap, to, text);
}

// No AddRef: the caller's count passes to the holder.
void TQelTextHolder::Adopt(TQelScriptHeap& heap, TQelAddr holder, TQelAddr text) { SetText(heap, holder, text); }

void TQelTextHolder::Clear(TQelScriptHeap& heap, std::uint8_t kind, TQelAddr holder) {
  if (!holder) return;
  if (IsCharPointerKind(kind))
    PointAt(heap, holder, TQelScriptHeap::kEmptyText, 0);
  else
    SetText(heap, holder, 0);
}

// Conversions ----------------------------------------------------------------------

void TQelStringHelper::Convert(TQelScriptHeap& heap, std::uint8_t from, TQelAddr fromHolder, std::uint8_t to,
                               TQelAddr toHolder) {
  // Non-text kinds or a nil target holder leave everything unchanged.
  if (!IsTextKind(from) || !IsTextKind(to) || !toHolder) return;
  // The same kind is an assignment, shared or copied as Assign decides.
  if (from == to) return TQelTextHolder::Assign(heap, from, fromHolder, toHolder);
  // Character pointers into the source's own characters, kept alive by it.
  const bool ownChars = (to == qvPChar && (from == qvString || from == qvWideString || from == qvPWideChar)) ||
                        (to == qvPWideChar && (from == qvString || from == qvPChar)) ||
                        (to == qvPAnsiChar && from == qvAnsiString);
  if (ownChars) {
    TQelAddr chars = TQelTextHolder::Chars(heap, from, fromHolder);
    TQelAddr keep = chars;
    // A character-pointer source passes on the text that keeps its characters alive; a managed
    // source keeps itself alive.
    if (IsCharPointerKind(from)) keep = fromHolder ? heap.At<TQelCharPointerHolder>(fromHolder)->KeepAlive : 0;
    // One more count for the target holder, which PointAt then takes over.
    TQelTexts::AddRef(heap, keep);
    PointAt(heap, toHolder, chars, keep);
    return;
  }
  // Byte to byte without a detour: AnsiString from PAnsiChar copies the bytes
  // up to the zero; UTF-8 and ANSI meet through UTF-16.
  if ((from == qvPAnsiChar && to == qvAnsiString) || (from == qvAnsiString && to == qvPAnsiChar)) {
    // The bytes are copied as they are; a PAnsiChar source stops at its zero byte.
    return TQelTextHolder::StoreBytes(heap, to, toHolder, TQelTextHolder::ReadBytes(heap, from, fromHolder));
  }
  // All other pairs decode to UTF-16 and encode again for the target.
  std::u16string text = TQelTextHolder::Read(heap, from, fromHolder);
  // A wide string ends at its first zero character.
  if (from == qvString && to == qvWideString) text = text.substr(0, text.find(u'\0'));
  TQelTextHolder::Store(heap, to, toHolder, text);
}

}  // namespace vesk
