/*
 * Separate-chaining hash tables with a prime bucket count, for string, pointer and GUID keys.
 * TBaseDictionary owns the buckets and entries, stores each entry's hash, and grows past 80% load.
 * It runs a single built-in enumerator through Reset, Next and CurrentEntry. Derived classes
 * supply KeyEquals and KeyToText, which receive the key as the address of the caller's key object.
 * Entries are released through the virtual FreeEntry, so the data dictionaries can free their
 * values as well.
 */
#include "Engine/foundation/util/VEDictionary.h"

#include <cmath>
#include <cstdio>

#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

// A prime starting size; its threshold is 997*4/5 = 797 entries.
constexpr std::uint32_t kInitialBuckets = 997;

// Replaces only the first %s; each pattern passed here contains exactly one.
std::string Replace(const char* pattern, const std::string& keyText) {
  std::string text(pattern);
  text.replace(text.find("%s"), 2, keyText);
  return text;
}

bool IsHashPrime(std::uint32_t n) {
  // Trial division by 2, 3 and then the pairs 6k-1 and 6k+1 up to the square root, since every
  // larger prime has one of those forms.
  if (n % 2 == 0 || n % 3 == 0) return false;
  const std::uint32_t limit = static_cast<std::uint32_t>(std::sqrt(double(n))) + 1;
  for (std::uint32_t d = 5; d <= limit; d += 6)
    if (n % d == 0 || n % (d + 2) == 0) return false;
  return true;
}

std::int32_t ThresholdOf(std::uint32_t buckets) {
  // 80% load, widened to 64 bits so that buckets*4 cannot overflow.
  return static_cast<std::int32_t>(std::uint64_t(buckets) * 4 / 5);
}

}  // namespace

std::uint32_t StringKeyHash(std::string_view utf8) {
  // One step of the PJW/ELF hash: the top nibble is folded into bits 4..7 and then cleared, which
  // keeps h below 2^28.
  auto step = [](std::uint32_t h, std::uint32_t c) {
    h = (h << 4) + c;
    const std::uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    return h & ~g;
  };
  std::uint32_t h = 0;
  for (char b : utf8) {
    // A non-ASCII byte restarts the hash over the decoded UTF-16 units. For ASCII text the bytes
    // and the UTF-16 units are equal, so both paths hash the same code units.
    if (static_cast<unsigned char>(b) >= 0x80) {
      h = 0;
      for (char16_t c : DecodeUTF8(utf8)) h = step(h, c);
      return h;
    }
    h = step(h, static_cast<unsigned char>(b));
  }
  return h;
}

std::uint32_t PointerKeyHash(const void* key) {
  const auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
  // Folds the upper half onto the lower; with 32-bit pointers the upper half is zero.
  return static_cast<std::uint32_t>(v) ^ static_cast<std::uint32_t>(v >> 32);
}

std::uint32_t NextHashPrime(std::uint32_t n) {
  // Returns the smallest number above n that passes IsHashPrime.
  std::uint32_t p = n + 1;
  while (!IsHashPrime(p)) ++p;
  return p;
}

// --- base ----------------------------------------------------------------------------------

TBaseDictionary::TBaseDictionary()
    : buckets_(new THashEntry*[kInitialBuckets]()),
      bucketCount_(kInitialBuckets),
      threshold_(ThresholdOf(kInitialBuckets)) {}

TBaseDictionary::~TBaseDictionary() { Clear(); }

void TBaseDictionary::FreeEntry(THashEntry* entry) { delete entry; }

// Entries are released through the virtual FreeEntry, but a call from the base destructor reaches
// only the base version. The value-owning dictionaries therefore call Clear from their own
// destructors.
void TBaseDictionary::Clear() {
  for (std::uint32_t i = 0; i < bucketCount_; ++i) {
    THashEntry* e = buckets_[i];
    buckets_[i] = nullptr;
    while (e) {
      THashEntry* next = e->Next;
      FreeEntry(e);
      e = next;
    }
  }
  count_ = 0;
  // Without this reset the enumerator would point at freed entries.
  Reset();
}

void TBaseDictionary::InsertEntry(std::uint32_t hash, THashEntry* entry) {
  entry->Hash = hash;
  // New entries go to the head of their chain. Duplicate keys are not checked here; that is
  // CheckKeyAbsent's job.
  THashEntry*& head = buckets_[hash % bucketCount_];
  entry->Next = head;
  head = entry;
  ++count_;
  // With 997 buckets the 798th entry grows the table to NextHashPrime(1992) = 1993 buckets, with a
  // threshold of 1594.
  if (count_ > threshold_) Grow();
}

void TBaseDictionary::Grow() {
  const std::uint32_t newCount = NextHashPrime(2 * (bucketCount_ - 1));
  std::unique_ptr<THashEntry*[]> fresh(new THashEntry*[newCount]());
  for (std::uint32_t i = 0; i < bucketCount_; ++i) {
    THashEntry* e = buckets_[i];
    while (e) {
      THashEntry* next = e->Next;
      // Entries are placed by their stored hash without reading the key, and the chain order
      // within a bucket comes out reversed.
      THashEntry*& head = fresh[e->Hash % newCount];
      e->Next = head;
      head = e;
      e = next;
    }
  }
  buckets_ = std::move(fresh);
  bucketCount_ = newCount;
  threshold_ = ThresholdOf(newCount);
}

THashEntry* TBaseDictionary::FindEntry(std::uint32_t hash, const void* key) const {
  // The stored hash is compared first, so KeyEquals runs only for hash matches.
  for (THashEntry* e = buckets_[hash % bucketCount_]; e; e = e->Next)
    if (e->Hash == hash && KeyEquals(e, key)) return e;
  return nullptr;
}

void TBaseDictionary::CheckKeyAbsent(std::uint32_t hash, const void* key) const {
  if (FindEntry(hash, key)) RaiseKeyPresent(key);
}

void TBaseDictionary::RaiseKeyPresent(const void* key) const {
  throw EKeyAlreadyPresent(Replace("The key %s is already present inside the dictionary", KeyToText(key)));
}

bool TBaseDictionary::TryRemoveEntry(std::uint32_t hash, const void* key) {
  // link points at whichever pointer refers to e, so unlinking a chain head and unlinking an inner
  // entry are the same assignment.
  THashEntry** link = &buckets_[hash % bucketCount_];
  for (THashEntry* e = *link; e; link = &e->Next, e = e->Next) {
    if (e->Hash == hash && KeyEquals(e, key)) {
      *link = e->Next;
      --count_;
      FreeEntry(e);
      return true;
    }
  }
  return false;
}

void TBaseDictionary::RemoveEntry(std::uint32_t hash, const void* key) {
  if (!TryRemoveEntry(hash, key)) RaiseKeyNotFound(key);
}

void TBaseDictionary::RaiseKeyNotFound(const void* key) const {
  throw EKeyNotFound(
      Replace("The specified key %s was not found inside the dictionary", KeyToText(key)));
}

void TBaseDictionary::Reset() {
  // Starts at -1 so that the first Next scans from bucket 0.
  enumBucket_ = -1;
  enumNext_ = nullptr;
  enumCurrent_ = nullptr;
}

bool TBaseDictionary::Next() {
  // A null next entry means the current chain is finished, so empty buckets are skipped to reach
  // the next chain.
  if (!enumNext_) {
    do {
      ++enumBucket_;
    } while (enumBucket_ < std::int64_t(bucketCount_) && !buckets_[enumBucket_]);
    if (enumBucket_ >= std::int64_t(bucketCount_)) {
      enumCurrent_ = nullptr;
      return false;
    }
    enumNext_ = buckets_[enumBucket_];
  }
  enumCurrent_ = enumNext_;
  // The order follows bucket index and then chain position, not insertion order.
  enumNext_ = enumCurrent_->Next;
  return true;
}

THashEntry* TBaseDictionary::CurrentEntry() const {
  // Also thrown after Next has returned false, since that clears enumCurrent_.
  if (!enumCurrent_) throw EDictionaryException("The dictionary enumerator has not been started yet");
  return enumCurrent_;
}

// --- key kinds -------------------------------------------------------------------------------

std::string TStringKeyDictionary::KeyToText(const void* key) const {
  // Keys reach the base as the address of a std::string_view, so callers must pass &key of exactly
  // that type.
  return std::string(*static_cast<const std::string_view*>(key));
}

bool TStringKeyDictionary::KeyEquals(const THashEntry* entry, const void* key) const {
  return static_cast<const TStringKeyEntry*>(entry)->Key == *static_cast<const std::string_view*>(key);
}

std::string TPointerKeyDictionary::KeyToText(const void* key) const {
  char buf[16];
  // Shows the key's 32-bit hash, not the pointer itself; "$" plus eight hex digits fits the
  // buffer.
  std::snprintf(buf, sizeof buf, "$%08X", PointerKeyHash(*static_cast<const void* const*>(key)));
  return buf;
}

bool TPointerKeyDictionary::KeyEquals(const THashEntry* entry, const void* key) const {
  return static_cast<const TPointerKeyEntry*>(entry)->Key == *static_cast<const void* const*>(key);
}

bool TPointerKeyDictionary::ContainsKey(const void* key) const {
  // &key passes the address of the local pointer, which KeyEquals reads back as a const void*
  // const*.
  return ContainsEntry(PointerKeyHash(key), &key);
}

void TPointerKeyDictionary::Remove(const void* key) { RemoveEntry(PointerKeyHash(key), &key); }

const void* TPointerKeyDictionary::CurrentKey() const {
  return static_cast<const TPointerKeyEntry*>(CurrentEntry())->Key;
}

std::string TGuidKeyDictionary::KeyToText(const void* key) const {
  return VEUniqueID::ToString(*static_cast<const TGUID*>(key));
}

bool TGuidKeyDictionary::KeyEquals(const THashEntry* entry, const void* key) const {
  return VEUniqueID::Equal(static_cast<const TGuidKeyEntry*>(entry)->Key, *static_cast<const TGUID*>(key));
}

bool TGuidKeyDictionary::ContainsKey(const TGUID& key) const {
  return ContainsEntry(VEUniqueID::Hash(key), &key);
}

void TGuidKeyDictionary::Remove(const TGUID& key) { RemoveEntry(VEUniqueID::Hash(key), &key); }

bool TGuidKeyDictionary::TryRemove(const TGUID& key) { return TryRemoveEntry(VEUniqueID::Hash(key), &key); }

const TGUID& TGuidKeyDictionary::CurrentKey() const {
  return static_cast<const TGuidKeyEntry*>(CurrentEntry())->Key;
}

// --- dictionaries ----------------------------------------------------------------------------

void TDictionary::Add(std::string_view key, void* value) {
  // Add and SetItem differ only in the final argument they pass to PutValue.
  PutValue<TDicData>(StringKeyHash(key), key, value, false);
}
void* TDictionary::GetItem(std::string_view key) const { return ValueOf<TDicData>(StringKeyHash(key), key); }
void TDictionary::SetItem(std::string_view key, void* value) {
  PutValue<TDicData>(StringKeyHash(key), key, value, true);
}
bool TDictionary::TryGetValue(std::string_view key, void*& value) const {
  return TryValueOf<TDicData>(StringKeyHash(key), key, value);
}
bool TDictionary::ContainsKey(std::string_view key) const { return ContainsEntry(StringKeyHash(key), &key); }
bool TDictionary::TryRemove(std::string_view key) { return TryRemoveEntry(StringKeyHash(key), &key); }
void TDictionary::Remove(std::string_view key) { RemoveEntry(StringKeyHash(key), &key); }
const std::string& TDictionary::CurrentKey() const { return static_cast<const TDicData*>(CurrentEntry())->Key; }
void* TDictionary::CurrentValue() const { return static_cast<const TDicData*>(CurrentEntry())->Value; }

// Clear runs here so that this class's FreeEntry releases each value; the base destructor's Clear
// then finds nothing left.
TDataDictionary::~TDataDictionary() { Clear(); }
void TDataDictionary::FreeEntry(THashEntry* entry) {
  // The value is released through FreeValue before its entry is deleted.
  FreeValue(static_cast<TDataEntry*>(entry)->Value);
  delete entry;
}
void TDataDictionary::Add(const void* key, void* value) {
  PutValue<TDataEntry>(PointerKeyHash(key), key, value, false);
}
void* TDataDictionary::GetItem(const void* key) const { return ValueOf<TDataEntry>(PointerKeyHash(key), key); }
void TDataDictionary::SetItem(const void* key, void* value) {
  PutValue<TDataEntry>(PointerKeyHash(key), key, value, true);
}
bool TDataDictionary::TryGetValue(const void* key, void*& value) const {
  return TryValueOf<TDataEntry>(PointerKeyHash(key), key, value);
}
void* TDataDictionary::CurrentValue() const { return static_cast<const TDataEntry*>(CurrentEntry())->Value; }

TGuidDictionary::~TGuidDictionary() { Clear(); }
void TGuidDictionary::FreeEntry(THashEntry* entry) {
  FreeValue(static_cast<TGuidEntry*>(entry)->Value);
  delete entry;
}
void TGuidDictionary::Add(const TGUID& key, void* value) {
  PutValue<TGuidEntry>(VEUniqueID::Hash(key), key, value, false);
}
void* TGuidDictionary::GetItem(const TGUID& key) const { return ValueOf<TGuidEntry>(VEUniqueID::Hash(key), key); }
void TGuidDictionary::SetItem(const TGUID& key, void* value) {
  PutValue<TGuidEntry>(VEUniqueID::Hash(key), key, value, true);
}
bool TGuidDictionary::TryGetValue(const TGUID& key, void*& value) const {
  return TryValueOf<TGuidEntry>(VEUniqueID::Hash(key), key, value);
}
void* TGuidDictionary::CurrentValue() const { return static_cast<const TGuidEntry*>(CurrentEntry())->Value; }

}  // namespace vesk
