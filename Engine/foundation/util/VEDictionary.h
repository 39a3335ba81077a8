#pragma once
// The engine's chained hash table. Table sizes, growth steps and enumeration
// order are part of its behaviour (callers enumerate and rely on the order), so
// it is written by hand instead of wrapping std::unordered_map.
//
// One base class owns buckets, chaining, growth, removal and enumeration over
// entries it knows only by their hash; the key classes (string, pointer, GUID)
// add the key, the dictionary classes a pointer-sized value.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEUniqueId.h"

namespace vesk {

class EDictionaryException : public EVEException {
 public:
  using EVEException::EVEException;
};
class EKeyAlreadyPresent : public EDictionaryException {
 public:
  using EDictionaryException::EDictionaryException;
};
class EKeyNotFound : public EDictionaryException {
 public:
  using EDictionaryException::EDictionaryException;
};

// ELF hash over the UTF-16 code units of the text (UTF-8 here); below 2^28.
std::uint32_t StringKeyHash(std::string_view utf8);
// A 64-bit address folded into the table's 32-bit hash.
std::uint32_t PointerKeyHash(const void* key);

// Every entry starts with its chain link and its key's hash.
struct THashEntry {
  THashEntry* Next = nullptr;
  std::uint32_t Hash = 0;
  virtual ~THashEntry() = default;
};

class TBaseDictionary {
 public:
  TBaseDictionary();
  virtual ~TBaseDictionary();
  TBaseDictionary(const TBaseDictionary&) = delete;
  TBaseDictionary& operator=(const TBaseDictionary&) = delete;

  // Frees every entry; the bucket count stays.
  void Clear();

  std::int32_t Count() const { return count_; }
  std::uint32_t BucketCount() const { return bucketCount_; }
  std::int32_t Threshold() const { return threshold_; }

  // Enumeration in bucket order, each chain from its head. Entries must not be
  // added or removed while enumerating.
  void Reset();
  bool Next();
  // Raises EDictionaryException before a successful Next.
  THashEntry* CurrentEntry() const;

 protected:
  // `key` is the key kind's own key object (see the key classes).
  virtual void FreeEntry(THashEntry* entry);
  virtual std::string KeyToText(const void* key) const = 0;
  virtual bool KeyEquals(const THashEntry* entry, const void* key) const = 0;

  // Links the entry (owned from here on) at the head of its bucket; grows when needed.
  void InsertEntry(std::uint32_t hash, THashEntry* entry);
  THashEntry* FindEntry(std::uint32_t hash, const void* key) const;
  bool ContainsEntry(std::uint32_t hash, const void* key) const { return FindEntry(hash, key); }
  THashEntry* GetEntry(std::uint32_t hash, const void* key) const { return FindEntry(hash, key); }
  void CheckKeyAbsent(std::uint32_t hash, const void* key) const;
  bool TryRemoveEntry(std::uint32_t hash, const void* key);
  void RemoveEntry(std::uint32_t hash, const void* key);
  [[noreturn]] void RaiseKeyNotFound(const void* key) const;
  [[noreturn]] void RaiseKeyPresent(const void* key) const;

  // Shared by the dictionaries: Entry has Key and Value, Key is the kind's key object.
  template <class Entry, class Key>
  void PutValue(std::uint32_t hash, const Key& key, void* value, bool replace) {
    if (auto* e = static_cast<Entry*>(FindEntry(hash, &key))) {
      if (!replace) RaiseKeyPresent(&key);
      e->Value = value;
      return;
    }
    auto* e = new Entry;
    e->Key = key;
    e->Value = value;
    InsertEntry(hash, e);
  }
  template <class Entry, class Key>
  void* ValueOf(std::uint32_t hash, const Key& key) const {
    auto* e = static_cast<Entry*>(FindEntry(hash, &key));
    if (!e) RaiseKeyNotFound(&key);
    return e->Value;
  }
  template <class Entry, class Key>
  bool TryValueOf(std::uint32_t hash, const Key& key, void*& value) const {
    auto* e = static_cast<Entry*>(FindEntry(hash, &key));
    value = e ? e->Value : nullptr;
    return e != nullptr;
  }

 private:
  void Grow();

  std::unique_ptr<THashEntry*[]> buckets_;
  std::uint32_t bucketCount_ = 0;
  std::int32_t threshold_ = 0;
  std::int32_t count_ = 0;
  std::int64_t enumBucket_ = -1;
  THashEntry* enumNext_ = nullptr;
  THashEntry* enumCurrent_ = nullptr;
};

// Smallest prime above n, by the table's own prime test.
std::uint32_t NextHashPrime(std::uint32_t n);

// --- key kinds ---------------------------------------------------------------------------

struct TStringKeyEntry : THashEntry {
  std::string Key;
};

// Exact, case-sensitive keys; the key text is the key itself.
class TStringKeyDictionary : public TBaseDictionary {
 protected:
  std::string KeyToText(const void* key) const override;
  bool KeyEquals(const THashEntry* entry, const void* key) const override;
};

struct TPointerKeyEntry : THashEntry {
  const void* Key = nullptr;
};

// Identity on the whole address; the key text is "$" and the folded hash in
// eight hexadecimal digits.
class TPointerKeyDictionary : public TBaseDictionary {
 public:
  bool ContainsKey(const void* key) const;
  // Raises EKeyNotFound when absent.
  void Remove(const void* key);
  // The key of the enumerator's current entry.
  const void* CurrentKey() const;

 protected:
  std::string KeyToText(const void* key) const override;
  bool KeyEquals(const THashEntry* entry, const void* key) const override;
};

struct TGuidKeyEntry : THashEntry {
  TGUID Key;
};

class TGuidKeyDictionary : public TBaseDictionary {
 public:
  bool ContainsKey(const TGUID& key) const;
  void Remove(const TGUID& key);
  bool TryRemove(const TGUID& key);
  const TGUID& CurrentKey() const;

 protected:
  std::string KeyToText(const void* key) const override;
  bool KeyEquals(const THashEntry* entry, const void* key) const override;
};

// --- dictionaries ------------------------------------------------------------------------

struct TDicData : TStringKeyEntry {
  void* Value = nullptr;
};

// string -> pointer; values are not owned.
class TDictionary : public TStringKeyDictionary {
 public:
  // Raises EKeyAlreadyPresent when the key is present.
  void Add(std::string_view key, void* value);
  // Raises EKeyNotFound when absent.
  void* GetItem(std::string_view key) const;
  // Replaces the value of a present key, else adds the pair.
  void SetItem(std::string_view key, void* value);
  bool TryGetValue(std::string_view key, void*& value) const;
  bool ContainsKey(std::string_view key) const;
  bool TryRemove(std::string_view key);
  void Remove(std::string_view key);

  const std::string& CurrentKey() const;
  void* CurrentValue() const;
};

struct TDataEntry : TPointerKeyEntry {
  void* Value = nullptr;
};

// pointer -> pointer. A descendant that owns its values overrides FreeValue
// and calls Clear in its own destructor (the base's destructor can no longer
// reach the override).
class TDataDictionary : public TPointerKeyDictionary {
 public:
  ~TDataDictionary() override;

  void Add(const void* key, void* value);
  void* GetItem(const void* key) const;
  // Replaces the value without FreeValue for the old one, or adds the pair.
  void SetItem(const void* key, void* value);
  bool TryGetValue(const void* key, void*& value) const;
  void* CurrentValue() const;

 protected:
  virtual void FreeValue(void* value) {}
  void FreeEntry(THashEntry* entry) override;
};

struct TGuidEntry : TGuidKeyEntry {
  void* Value = nullptr;
};

// GUID -> pointer; FreeValue as for TDataDictionary.
class TGuidDictionary : public TGuidKeyDictionary {
 public:
  ~TGuidDictionary() override;

  void Add(const TGUID& key, void* value);
  void* GetItem(const TGUID& key) const;
  void SetItem(const TGUID& key, void* value);
  bool TryGetValue(const TGUID& key, void*& value) const;
  void* CurrentValue() const;

 protected:
  virtual void FreeValue(void* value) {}
  void FreeEntry(THashEntry* entry) override;
};

}  // namespace vesk
