/*
 * Reads and writes compiled units as a tree of versioned binary records, and keeps the registry of
 * symbol classes those records name. WriteSymbol emits a symbol's class name and then its blocks;
 * ReadSymbol looks that name up in the registry, creates an object of that class and lets its
 * ReadBlocks read the rest. Each derived class reads its base's blocks first, then its own version
 * byte and fields, and writes in the same order, so the two sides must change together. References
 * between symbols are read as names, and the name together with the address of the reference slot
 * is recorded in a name weaver; when written, a bound reference is stored as its target's unique
 * name. Lists keep name buckets current through each item's OnNameChange callback, and every unit
 * constructed joins a process-wide list of live units until it is destroyed.
 */
#include "Engine/qel/QelSymbols.h"

#include <algorithm>
#include <mutex>

#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

// ---------------------------------------------------------------------------
// Reading and writing helpers

class TQelSymbolReader {
 public:
  // The weaver may be nil; references read then keep only their names, because RecordReference
  // returns at once.
  TQelSymbolReader(TStream& s, TQelNameWeaver* weaver) : s_(s), weaver_(weaver) {}
  TStream& Stream() { return s_; }
  TQelNameWeaver* Weaver() { return weaver_; }

  // False at the end of the stream.
  bool Version(std::uint8_t& v) { return s_.Read(&v, 1) == 1; }
  // Reads a version byte and checks it against [low, high].
  bool Version(std::uint8_t low, std::uint8_t high, std::uint8_t& v, const char* message) {
    // At the end of the stream this returns false without throwing, so a reader stops quietly at a
    // version byte. A version out of range throws instead: for example, Version(1, 3, ...) reading
    // 4.
    if (!Version(v)) return false;
    if (v < low || v > high) throw EQelInvalidDataStream(message);
    return true;
  }
  // Accepts exactly version 1; it returns false only at the end of the stream.
  bool Version1() {
    std::uint8_t v;
    return Version(1, 1, v, kIncompatible);
  }
  // Values are read as raw bytes in host byte order, matching the writer's WriteBuffer calls.
  std::uint8_t U8() {
    std::uint8_t v;
    s_.ReadBuffer(&v, 1);
    return v;
  }
  std::int32_t I32() {
    std::int32_t v;
    s_.ReadBuffer(&v, 4);
    return v;
  }
  std::u16string Str() { return TQelStreamHelper::ReadString(s_); }
  // The target is cleared first, so a reused slot never keeps a stale binding while its name waits
  // for the weaver.
  void Ref(TQelSymbolRef& ref) {
    ref.Target = nullptr;
    ref.Name = Str();
    RecordReference(weaver_, ref.Name, &ref);
  }
  // A count from the stream: never more items than the bytes left could hold.
  std::int32_t Count(std::int32_t minItemSize) {
    // The product is taken in 64 bits so a huge count cannot overflow. For example, n = 10 with
    // minItemSize 4 needs 40 bytes and throws when only 30 are left; any negative n throws too.
    const std::int32_t n = I32();
    const std::int64_t left = s_.GetSize() - s_.GetPosition();
    if (n < 0 || static_cast<std::int64_t>(n) * minItemSize > left)
      throw EQelInvalidDataStream("Invalid item count " + std::to_string(n));
    return n;
  }

  // The message shared by every Version1 check and by the readers that accept a range of versions.
  static constexpr const char* kIncompatible = "Incompatible stream version";

 private:
  TStream& s_;
  TQelNameWeaver* weaver_;
};

class TQelSymbolWriter {
 public:
  explicit TQelSymbolWriter(TStream& s) : s_(s) {}
  TStream& Stream() { return s_; }
  void U8(std::uint8_t v) { s_.WriteBuffer(&v, 1); }
  void I32(std::int32_t v) { s_.WriteBuffer(&v, 4); }
  void Str(std::u16string_view v) { TQelStreamHelper::WriteString(s_, v); }
  // Writes the bound target's unique name, or the name as it was read when nothing is bound yet.
  void Ref(const TQelSymbolRef& ref) { Str(ref.StreamName()); }

 private:
  TStream& s_;
};

std::u16string TQelSymbolRef::StreamName() const { return Target ? Target->UniqueName() : Name; }

// Entities are grouped by hash within the bucket of the name's sum byte, not by exact name. Two
// names with the same hash therefore share one entity, and each reference keeps its own name. The
// stored address points at the ref itself, so the TQelSymbolRef must not move after this call.
void RecordReference(TQelNameWeaver* weaver, const std::u16string& name, TQelSymbolRef* address) {
  if (!weaver || name.empty()) return;
  std::uint8_t sum = 0;
  const std::uint32_t hash = MakeNameHashAndSum(name, sum);
  auto& bucket = weaver->Buckets[sum];
  TQelNameWeaverEntity* entity = nullptr;
  // The search runs from the back, so the newest entity with the hash is found first.
  for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
    if ((*it)->Hash == hash) {
      entity = it->get();
      break;
    }
  if (!entity) {
    bucket.push_back(std::make_unique<TQelNameWeaverEntity>());
    entity = bucket.back().get();
    entity->Hash = hash;
  }
  entity->References.push_back({name, hash, address});
}

// ---------------------------------------------------------------------------
// Class registry

namespace {

// A class record pairs a name with a factory that default-constructs T and returns it as a
// TQelBaseType.
template <class T>
TQelSymbolClass MakeClass(const char16_t* name) {
  return {name, [] { return std::unique_ptr<TQelBaseType>(new T); }};
}

// Each accessor builds its record once, in a function-local static, on first use. Its name is the
// type's own name, stringized into a UTF-16 literal.
#define VX_SYMBOL_CLASS(T)                              \
  const TQelSymbolClass& Class##T() {                   \
    static const TQelSymbolClass c = MakeClass<T>(u## #T); \
    return c;                                           \
  }
VX_SYMBOL_CLASS(TQelArray)
VX_SYMBOL_CLASS(TQelBaseType)
VX_SYMBOL_CLASS(TQelClass)
VX_SYMBOL_CLASS(TQelCodeElement)
VX_SYMBOL_CLASS(TQelConstant)
VX_SYMBOL_CLASS(TQelEnum)
VX_SYMBOL_CLASS(TQelLinkString)
VX_SYMBOL_CLASS(TQelMethod)
VX_SYMBOL_CLASS(TQelParameter)
VX_SYMBOL_CLASS(TQelParamExpression)
VX_SYMBOL_CLASS(TQelRecord)
VX_SYMBOL_CLASS(TQelSetOf)
VX_SYMBOL_CLASS(TQelType)
VX_SYMBOL_CLASS(TQelUnit)
VX_SYMBOL_CLASS(TQelVariable)
VX_SYMBOL_CLASS(TQelProperty)
VX_SYMBOL_CLASS(TQelClassRTTI)
VX_SYMBOL_CLASS(TQelUsedByList)
VX_SYMBOL_CLASS(TQelMethodVariable)
#undef VX_SYMBOL_CLASS

struct TRegistryEntry {
  std::u16string Name;
  // Cached so a lookup compares hashes before it calls SameName.
  std::uint32_t Hash;
  const TQelSymbolClass* Class;
};
struct TRegistry {
  std::mutex Lock;
  std::vector<TRegistryEntry> Entries;
  // Seeds the registry with the built-in classes before any lookup or registration can see it.
  TRegistry() {
    for (const TQelSymbolClass* c :
         {&ClassTQelArray(), &ClassTQelBaseType(), &ClassTQelClass(), &ClassTQelCodeElement(), &ClassTQelConstant(),
          &ClassTQelEnum(), &ClassTQelLinkString(), &ClassTQelMethod(), &ClassTQelParameter(),
          &ClassTQelParamExpression(), &ClassTQelRecord(), &ClassTQelSetOf(), &ClassTQelType(), &ClassTQelUnit(),
          &ClassTQelVariable(), &ClassTQelProperty(), &ClassTQelClassRTTI(), &ClassTQelUsedByList(),
          &ClassTQelMethodVariable()})
      Entries.push_back({c->Name, MakeNameHash(c->Name), c});
  }
};
// Created on first use, so registration and lookup work even during static initialisation.
TRegistry& Registry() {
  static TRegistry r;
  return r;
}

}  // namespace

// A class is skipped only when the same pointer is already registered. A different class with an
// equal name is still appended, and because lookups search from the back, the later one wins.
void RegisterSymbolClass(const TQelSymbolClass* symbolClass) {
  if (!symbolClass) return;
  TRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  for (const auto& e : r.Entries)
    if (e.Class == symbolClass) return;
  r.Entries.push_back({symbolClass->Name, MakeNameHash(symbolClass->Name), symbolClass});
}

// Searches newest first, so the latest registration of a name shadows earlier ones.
const TQelSymbolClass* FindSymbolClass(std::u16string_view name) {
  TRegistry& r = Registry();
  const std::uint32_t hash = MakeNameHash(name);
  std::lock_guard lock(r.Lock);
  for (auto it = r.Entries.rbegin(); it != r.Entries.rend(); ++it)
    if (it->Hash == hash && SameName(it->Name, name)) return it->Class;
  return nullptr;
}

// Returns an empty string for a class that was never registered.
std::u16string GetSymbolClassName(const TQelSymbolClass* symbolClass) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  for (const auto& e : r.Entries)
    if (e.Class == symbolClass) return e.Name;
  return {};
}

std::int32_t SymbolClassCount() {
  TRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  return static_cast<std::int32_t>(r.Entries.size());
}

// A nil symbol is written as an empty class name, which ReadSymbol reads back as nil.
void WriteSymbol(TStream& s, const TQelBaseType* symbol) {
  if (!symbol) return TQelStreamHelper::WriteString(s, u"");
  TQelStreamHelper::WriteString(s, symbol->SymbolClass().Name);
  symbol->SaveToStream(s);
}

// The depth counter is per thread, so concurrent reads do not share a limit.
std::unique_ptr<TQelBaseType> ReadSymbol(TStream& s, TQelNameWeaver* weaver) {
  // Symbols nest (methods in classes in units); a stream nesting deeper than
  // any compiler output is refused before the native stack runs out.
  static thread_local int depth = 0;
  struct TDepth {
    TDepth() {
      // The count is undone here before throwing, because a destructor does not run for an object
      // whose constructor threw.
      if (++depth > 200) {
        --depth;
        throw EQelInvalidDataStream("Symbols nested too deeply");
      }
    }
    // Runs on a normal return and on any exception thrown by the nested reads, keeping the count
    // balanced.
    ~TDepth() { --depth; }
  } guard;
  const std::u16string name = TQelStreamHelper::ReadString(s);
  // This mirrors the empty class name that WriteSymbol writes for nil.
  if (name.empty()) return nullptr;
  const TQelSymbolClass* c = FindSymbolClass(name);
  if (!c) throw EQelInvalidDataStream("Unknown symbol class " + EncodeUTF8(name));
  std::unique_ptr<TQelBaseType> symbol = c->Create();
  // This is a virtual entry point that reaches the class's own ReadBlocks chain and then marks the
  // unique name stale.
  symbol->LoadFromStream(s, weaver);
  return symbol;
}

// ---------------------------------------------------------------------------
// TQelBaseType

TQelBaseType::TQelBaseType() = default;

// The unique name is a cache, rebuilt on the first call after UpdateUniqueName marks it stale,
// along with its hash. Renames and changes of parent therefore cost nothing until someone asks for
// the name.
const std::u16string& TQelBaseType::UniqueName() const {
  if (uniqueStale_) {
    uniqueName_ = GetUniqueName(-1);
    uniqueHash_ = MakeNameHash(uniqueName_);
    uniqueStale_ = false;
  }
  return uniqueName_;
}

// Calls UniqueName only for its side effect of refreshing the cached hash.
std::uint32_t TQelBaseType::UniqueNameHash() const {
  UniqueName();
  return uniqueHash_;
}

const TQelSymbolClass& TQelBaseType::SymbolClass() const { return ClassTQelBaseType(); }

void TQelBaseType::LoadFromStream(TStream& s, TQelNameWeaver* weaver) {
  TQelSymbolReader r(s, weaver);
  ReadBlocks(r);
  // Reading replaces the name and the parent reference, so the cached unique name can no longer be
  // trusted.
  UpdateUniqueName();
}

void TQelBaseType::SaveToStream(TStream& s) const {
  TQelSymbolWriter w(s);
  WriteBlocks(w);
}

// The field order here must match WriteBlocks exactly. At the end of the stream this returns false
// with no field changed, and every derived ReadBlocks then stops too.
bool TQelBaseType::ReadBlocks(TQelSymbolReader& r) {
  if (!r.Version1()) return false;
  name_ = r.Str();
  // The hash is taken from the stream as stored; it is not recomputed from the name just read.
  nameHash_ = static_cast<std::uint32_t>(r.I32());
  UnitName = r.Str();
  UnitValue = r.I32();
  Byte6 = r.U8();
  DeclarationNumber = r.I32();
  Byte8 = r.U8();
  Text1 = r.Str();
  Text2 = r.Str();
  r.Ref(Ref1);
  r.Ref(ParentRef);
  Int1 = r.I32();
  Int2 = r.I32();
  // Extra is copied as raw bytes of its fixed size.
  r.Stream().ReadBuffer(Extra.data(), Extra.size());
  return true;
}

void TQelBaseType::WriteBlocks(TQelSymbolWriter& w) const {
  w.U8(1);
  w.Str(name_);
  w.I32(static_cast<std::int32_t>(nameHash_));
  w.Str(UnitName);
  w.I32(UnitValue);
  w.U8(Byte6);
  w.I32(DeclarationNumber);
  w.U8(Byte8);
  w.Str(Text1);
  w.Str(Text2);
  w.Ref(Ref1);
  w.Ref(ParentRef);
  w.I32(Int1);
  w.I32(Int2);
  w.Stream().WriteBuffer(Extra.data(), Extra.size());
}

// The callback runs before name_ changes and receives the old and new names, so a list can move
// the item between buckets. It runs only when the name differs, but the hash and the unique name
// are refreshed either way.
void TQelBaseType::SetName(std::u16string name) {
  if (name != name_ && OnNameChange) OnNameChange(*this, name_, name);
  name_ = std::move(name);
  nameHash_ = MakeNameHash(name_);
  UpdateUniqueName();
}

void TQelBaseType::UpdateUniqueName() { uniqueStale_ = true; }

// index -1 selects DeclarationNumber. For example, a TQelMethod named M in unit U, with one parent
// A and declaration number 3, gives "[TQelMethod][U].[A.M].[3]". The walk stops after 256 parents.
std::u16string TQelBaseType::GetUniqueName(std::int32_t index) const {
  // Parent chain outermost first; bounded in case a chain loops.
  std::vector<const TQelBaseType*> chain;
  for (const TQelBaseType* p = Parent(); p && chain.size() < 256; p = p->Parent()) chain.push_back(p);
  std::u16string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += (*it)->Name() + u".";
  path += Name();
  const std::int32_t n = index == -1 ? DeclarationNumber : index;
  return u"[" + SymbolClass().Name + u"][" + UnitName + u"].[" + path + u"].[" + DecodeUTF8(std::to_string(n)) +
         u"]";
}

// The unit prefix comes from the outermost parent, not from the symbol itself. For example, M
// inside C, whose UnitName is U, gives "U.C.M"; nil gives "(nil)".
std::u16string TQelBaseType::GetFullName(const TQelBaseType* symbol) {
  if (!symbol) return u"(nil)";
  std::u16string prefix;
  if (symbol->Parent()) {
    // Bounded walk: a looping parent chain from a stream must not recurse forever.
    std::vector<const TQelBaseType*> chain;
    for (const TQelBaseType* p = symbol->Parent(); p && chain.size() < 256; p = p->Parent()) chain.push_back(p);
    // The chain cannot be empty here, because Parent() was non-nil above.
    const TQelBaseType* outer = chain.back();
    prefix = outer->UnitName.empty() ? u"" : outer->UnitName + u".";
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) prefix += (*it)->Name() + u".";
  } else if (!symbol->UnitName.empty()) {
    prefix = symbol->UnitName + u".";
  }
  return prefix + symbol->Name();
}

// ---------------------------------------------------------------------------
// Containers

TQelBaseTypeList::~TQelBaseTypeList() { Clear(); }

// Example: a name whose sum byte is 300 % 256 (44) lands in bucket 44 % kBucketCount.
std::int32_t TQelBaseTypeList::BucketIndex(std::u16string_view name) {
  std::uint8_t sum = 0;
  MakeNameHashAndSum(name, sum);
  return sum % kBucketCount;
}

// Returns nil before any item has been attached, since buckets are allocated lazily, and for an
// index out of range.
const std::vector<TQelBaseType*>* TQelBaseTypeList::Bucket(std::int32_t index) const {
  if (buckets_.empty() || index < 0 || index >= kBucketCount) return nullptr;
  return &buckets_[static_cast<std::size_t>(index)];
}

// An index out of range gives nil rather than throwing.
TQelBaseType* TQelBaseTypeList::GetItem(std::int32_t index) const {
  return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

// The name must be the one the item was bucketed under, or the item stays in its old bucket.
void TQelBaseTypeList::Unbucket(TQelBaseType* item, std::u16string_view name) {
  if (buckets_.empty()) return;
  auto& b = buckets_[static_cast<std::size_t>(BucketIndex(name))];
  b.erase(std::remove(b.begin(), b.end(), item), b.end());
}

// Any earlier OnNameChange handler on the item is replaced, so only the last list an item was
// attached to tracks its renames. The lambda captures this list, which is why Clear and SetItem
// reset the callback.
void TQelBaseTypeList::Attach(TQelBaseType* item) {
  if (buckets_.empty()) buckets_.resize(kBucketCount);
  buckets_[static_cast<std::size_t>(BucketIndex(item->Name()))].push_back(item);
  item->OnNameChange = [this](TQelBaseType& sender, const std::u16string& oldName, const std::u16string& newName) {
    Unbucket(&sender, oldName);
    buckets_[static_cast<std::size_t>(BucketIndex(newName))].push_back(&sender);
  };
}

// A nil item is ignored and never counted.
void TQelBaseTypeList::Add(TQelBaseType* item) {
  if (!item) return;
  items_.push_back(item);
  Attach(item);
}

// Out-of-range indexes and nil items are ignored. The replaced item loses its callback and is
// deleted only when the list owns its items.
void TQelBaseTypeList::SetItem(std::int32_t index, TQelBaseType* item) {
  if (index < 0 || index >= Count() || !item) return;
  TQelBaseType*& slot = items_[static_cast<std::size_t>(index)];
  if (slot == item) return;
  Unbucket(slot, slot->Name());
  slot->OnNameChange = nullptr;
  if (OwnsItems) delete slot;
  slot = item;
  Attach(item);
}

// Callbacks are reset first, so items that outlive a non-owning list never call back into it. The
// buckets stay allocated but are emptied.
void TQelBaseTypeList::Clear() {
  for (TQelBaseType* item : items_) {
    item->OnNameChange = nullptr;
    if (OwnsItems) delete item;
  }
  items_.clear();
  for (auto& b : buckets_) b.clear();
}

// Items are appended to whatever the list already holds. OwnsItems itself comes from the stream
// and decides who frees the items read.
void TQelBaseTypeList::Read(TQelSymbolReader& r) {
  if (!r.Version1()) return;
  OwnsItems = r.U8() != 0;
  Flag2 = r.U8() != 0;
  const std::int32_t n = r.Count(4);
  for (std::int32_t i = 0; i < n; ++i) {
    std::unique_ptr<TQelBaseType> item = ReadSymbol(r.Stream(), r.Weaver());
    if (!item) continue;
    // The item is added while the unique_ptr still holds it; only then is ownership handed to the
    // list or to readOwned_.
    Add(item.get());
    // A list that does not own its items still must not leak what it read.
    if (OwnsItems) item.release();
    else readOwned_.push_back(std::move(item));
  }
}

// Writes the same layout Read expects: version, both flags, count, then each item with its class
// name.
void TQelBaseTypeList::Write(TQelSymbolWriter& w) const {
  w.U8(1);
  w.U8(OwnsItems ? 1 : 0);
  w.U8(Flag2 ? 1 : 0);
  w.I32(Count());
  for (const TQelBaseType* item : items_) WriteSymbol(w.Stream(), item);
}

std::int32_t TQelIntegerList::GetItem(std::int32_t index) const {
  return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)] : 0;
}

void TQelIntegerList::SetItem(std::int32_t index, std::int32_t value) {
  if (index >= 0 && index < Count()) items_[static_cast<std::size_t>(index)] = value;
}

// Unlike the symbol list, this list is emptied first, so at the end of the stream it is left
// empty.
void TQelIntegerList::Read(TQelSymbolReader& r) {
  items_.clear();
  if (!r.Version1()) return;
  const std::int32_t n = r.Count(4);
  for (std::int32_t i = 0; i < n; ++i) items_.push_back(r.I32());
}

void TQelIntegerList::Write(TQelSymbolWriter& w) const {
  w.U8(1);
  w.I32(Count());
  for (std::int32_t v : items_) w.I32(v);
}

// Every list is read in order from one shared version byte, matching Write.
void TQelMethodLists::Read(TQelSymbolReader& r) {
  if (!r.Version1()) return;
  for (auto& l : Lists) l.Read(r);
}

void TQelMethodLists::Write(TQelSymbolWriter& w) const {
  w.U8(1);
  for (const auto& l : Lists) l.Write(w);
}

// Each op carries its own version byte. At the end of the stream mid-list, reading stops and the
// ops read so far are kept.
void TQelLinkOpCodeList::Read(TQelSymbolReader& r) {
  static constexpr const char* kInvalid = "Invalid Stream Version";
  std::uint8_t v;
  if (!r.Version(1, 1, v, kInvalid)) return;
  // One byte per item is the least possible: each item's version byte.
  const std::int32_t n = r.Count(1);
  for (std::int32_t i = 0; i < n; ++i) {
    if (!r.Version(1, 1, v, kInvalid)) return;
    TQelLinkOpCode op;
    op.Text = r.Str();
    op.Value = r.I32();
    op.Flag = r.U8();
    // Op is copied as raw bytes of its size, in both directions.
    r.Stream().ReadBuffer(&op.Op, sizeof op.Op);
    Items.push_back(std::move(op));
  }
}

void TQelLinkOpCodeList::Write(TQelSymbolWriter& w) const {
  w.U8(1);
  w.I32(static_cast<std::int32_t>(Items.size()));
  for (const TQelLinkOpCode& op : Items) {
    w.U8(1);
    w.Str(op.Text);
    w.I32(op.Value);
    w.U8(op.Flag);
    w.Stream().WriteBuffer(&op.Op, sizeof op.Op);
  }
}

// The class name is read and discarded, and each item is read through ReadBlocks directly. This
// path bypasses ReadSymbol's class lookup and depth guard, and a nil item is never produced here.
void TQelLinkStringList::Read(TQelSymbolReader& r) {
  if (!r.Version1()) return;
  const std::int32_t n = r.Count(4);
  for (std::int32_t i = 0; i < n; ++i) {
    r.Str();  // whatever class it names, a literal is a TQelLinkString
    auto item = std::make_unique<TQelLinkString>();
    item->ReadBlocks(r);
    item->UpdateUniqueName();
    Items.push_back(std::move(item));
  }
  // Counter follows the items, as Write places it.
  Counter = r.I32();
}

void TQelLinkStringList::Write(TQelSymbolWriter& w) const {
  w.U8(1);
  w.I32(static_cast<std::int32_t>(Items.size()));
  for (const auto& item : Items) WriteSymbol(w.Stream(), item.get());
  w.I32(Counter);
}

// ---------------------------------------------------------------------------
// Symbol classes

const TQelSymbolClass& TQelClassRTTI::SymbolClass() const { return ClassTQelClassRTTI(); }

bool TQelClassRTTI::ReadBlocks(TQelSymbolReader& r) {
  if (!r.Version1()) return false;
  // Each field takes at least 9 bytes: two 4-byte integers and one type byte.
  const std::int32_t n = r.Count(9);
  // The weaver keeps the addresses of the references: no reallocation after.
  Fields.clear();
  Fields.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    TQelRTTIField& f = Fields.emplace_back();
    f.Offset = r.I32();
    f.SizeOrRef = r.I32();
    f.TypeCode = r.U8();
    // Only type code 42, the code TQelRecord's constructor sets, carries a reference; WriteBlocks
    // tests the same value, so both sides stay aligned.
    if (f.TypeCode == 42) r.Ref(f.RecordType);
  }
  return true;
}

void TQelClassRTTI::WriteBlocks(TQelSymbolWriter& w) const {
  w.U8(1);
  w.I32(static_cast<std::int32_t>(Fields.size()));
  for (const TQelRTTIField& f : Fields) {
    w.I32(f.Offset);
    w.I32(f.SizeOrRef);
    w.U8(f.TypeCode);
    if (f.TypeCode == 42) w.Ref(f.RecordType);
  }
}

const TQelSymbolClass& TQelUsedByList::SymbolClass() const { return ClassTQelUsedByList(); }

// Capacity is reserved before any ref is recorded, so the addresses kept by the weaver stay valid.
bool TQelUsedByList::ReadBlocks(TQelSymbolReader& r) {
  if (!r.Version1()) return false;
  const std::int32_t n = r.Count(4);
  Items.clear();
  Items.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) r.Ref(Items.emplace_back());
  return true;
}

void TQelUsedByList::WriteBlocks(TQelSymbolWriter& w) const {
  w.U8(1);
  w.I32(static_cast<std::int32_t>(Items.size()));
  for (const TQelSymbolRef& ref : Items) w.Ref(ref);
}

const TQelSymbolClass& TQelType::SymbolClass() const { return ClassTQelType(); }

// The base blocks come first. A false from them, or the end of the stream at this version byte,
// stops the read with the rest unchanged.
bool TQelType::ReadBlocks(TQelSymbolReader& r) {
  if (!TQelBaseType::ReadBlocks(r) || !r.Version1()) return false;
  TypeCode = r.U8();
  Size = r.I32();
  TypeByte = r.U8();
  return true;
}

void TQelType::WriteBlocks(TQelSymbolWriter& w) const {
  TQelBaseType::WriteBlocks(w);
  w.U8(1);
  w.U8(TypeCode);
  w.I32(Size);
  w.U8(TypeByte);
}

const TQelSymbolClass& TQelEnum::SymbolClass() const { return ClassTQelEnum(); }
const TQelSymbolClass& TQelSetOf::SymbolClass() const { return ClassTQelSetOf(); }

const TQelSymbolClass& TQelConstant::SymbolClass() const { return ClassTQelConstant(); }

bool TQelConstant::ReadBlocks(TQelSymbolReader& r) {
  if (!TQelBaseType::ReadBlocks(r) || !r.Version1()) return false;
  r.Ref(TypeRef);
  Value = r.Str();
  return true;
}

void TQelConstant::WriteBlocks(TQelSymbolWriter& w) const {
  TQelBaseType::WriteBlocks(w);
  w.U8(1);
  w.Ref(TypeRef);
  w.Str(Value);
}

// A record starts with type code 42 and size 4 until its stream blocks overwrite them.
TQelRecord::TQelRecord() {
  TypeCode = 42;
  Size = 4;
}

const TQelSymbolClass& TQelRecord::SymbolClass() const { return ClassTQelRecord(); }

// Unlike the base form, this leaves out the parent path and the declaration number: a record named
// R in unit U gives "[R][U]".
std::u16string TQelRecord::GetUniqueName(std::int32_t) const { return u"[" + Name() + u"][" + UnitName + u"]"; }

// Fields is a symbol list, while ManagedFields is read through its blocks alone, with no class
// name in front, matching WriteBlocks.
bool TQelRecord::ReadBlocks(TQelSymbolReader& r) {
  if (!TQelType::ReadBlocks(r) || !r.Version1()) return false;
  Fields.Read(r);
  ManagedFields.ReadBlocks(r);
  RecordValue = r.I32();
  return true;
}

void TQelRecord::WriteBlocks(TQelSymbolWriter& w) const {
  TQelType::WriteBlocks(w);
  w.U8(1);
  Fields.Write(w);
  ManagedFields.WriteBlocks(w);
  w.I32(RecordValue);
}

const TQelSymbolClass& TQelCodeElement::SymbolClass() const { return ClassTQelCodeElement(); }

bool TQelCodeElement::ReadBlocks(TQelSymbolReader& r) {
  if (!TQelBaseType::ReadBlocks(r) || !r.Version1()) return false;
  CodeInt1 = r.I32();
  CodeInt2 = r.I32();
  CodeByte = r.U8();
  return true;
}

void TQelCodeElement::WriteBlocks(TQelSymbolWriter& w) const {
  TQelBaseType::WriteBlocks(w);
  w.U8(1);
  w.I32(CodeInt1);
  w.I32(CodeInt2);
  w.U8(CodeByte);
}

const TQelSymbolClass& TQelVariable::SymbolClass() const { return ClassTQelVariable(); }

bool TQelVariable::ReadBlocks(TQelSymbolReader& r) {
  if (!TQelCodeElement::ReadBlocks(r) || !r.Version1()) return false;
  r.Ref(TypeRef);
  r.Stream().ReadBuffer(Flags.data(), Flags.size());
  return true;
}

void TQelVariable::WriteBlocks(TQelSymbolWriter& w) const {
  TQelCodeElement::WriteBlocks(w);
  w.U8(1);
  w.Ref(TypeRef);
  w.Stream().WriteBuffer(Flags.data(), Flags.size());
}

const TQelSymbolClass& TQelParameter::SymbolClass() const { return ClassTQelParameter(); }

bool TQelParameter::ReadBlocks(TQelSymbolReader& r) {
  if (!TQelVariable::ReadBlocks(r) || !r.Version1()) return false;
  Mode = r.U8();
  return true;
}

void TQelParameter::WriteBlocks(TQelSymbolWriter& w) const {
  TQelVariable::WriteBlocks(w);
  w.U8(1);
  w.U8(Mode);
}

TQelArray::TQelArray() {
  TypeCode = 43;
  Size = 4;
}

const TQelSymbolClass& TQelArray::SymbolClass() const { return ClassTQelArray(); }

std::u16string TQelArray::GetUniqueName(std::int32_t) const { return u"[" + Name() + u"][" + UnitName + u"]"; }

bool TQelArray::ReadBlocks(TQelSymbolReader& r) {
  if (!TQelType::ReadBlocks(r) || !r.Version1()) return false;
  for (auto& v : Ints) v = r.I32();
  ArrayByte = r.U8();
  // The element variable's parent is bound directly to this array rather than through the weaver.
  // Its cached unique name is then marked stale, because its parent changed.
  ElementVariable = ReadSymbol(r.Stream(), r.Weaver());
  if (ElementVariable) {
    ElementVariable->ParentRef.Target = this;
    ElementVariable->UpdateUniqueName();
  }
  // This is read after the element variable, in the same order WriteBlocks uses.
  ManagedFields.ReadBlocks(r);
  return true;
}

void TQelArray::WriteBlocks(TQelSymbolWriter& w) const {
  TQelType::WriteBlocks(w);
  w.U8(1);
  for (auto v : Ints) w.I32(v);
  w.U8(ArrayByte);
  WriteSymbol(w.Stream(), ElementVariable.get());
  ManagedFields.WriteBlocks(w);
}

const TQelSymbolClass& TQelParamExpression::SymbolClass() const { return ClassTQelParamExpression(); }

bool TQelParamExpression::ReadBlocks(TQelSymbolReader& r) {
  if (!TQelBaseType::ReadBlocks(r) || !r.Version1()) return false;
  Value = r.I32();
  r.Ref(First);
  r.Ref(Second);
  return true;
}

void TQelParamExpression::WriteBlocks(TQelSymbolWriter& w) const {
  TQelBaseType::WriteBlocks(w);
  w.U8(1);
  w.I32(Value);
  w.Ref(First);
  w.Ref(Second);
}

const TQelSymbolClass& TQelClass::SymbolClass() const { return ClassTQelClass(); }

std::u16string TQelClass::GetUniqueName(std::int32_t) const { return u"[" + Name() + u"][" + UnitName + u"]"; }

// Accepts versions 1 to 3: version 2 adds V2Byte, and version 3 adds V3Byte and V3Ref. Members
// from a later version keep their values when an older stream is read; WriteBlocks always writes
// version 3.
bool TQelClass::ReadBlocks(TQelSymbolReader& r) {
  std::uint8_t v;
  if (!TQelType::ReadBlocks(r) || !r.Version(1, 3, v, TQelSymbolReader::kIncompatible)) return false;
  Members.Read(r);
  ManagedFields.ReadBlocks(r);
  ClassByte = r.U8();
  for (auto& i : Ints) i = r.I32();
  for (auto& b : ClassBytes) b = r.U8();
  if (v >= 2) V2Byte = r.U8();
  if (v >= 3) {
    V3Byte = r.U8();
    r.Ref(V3Ref);
  }
  return true;
}

void TQelClass::WriteBlocks(TQelSymbolWriter& w) const {
  TQelType::WriteBlocks(w);
  w.U8(3);
  Members.Write(w);
  ManagedFields.WriteBlocks(w);
  w.U8(ClassByte);
  for (auto i : Ints) w.I32(i);
  for (auto b : ClassBytes) w.U8(b);
  w.U8(V2Byte);
  w.U8(V3Byte);
  w.Ref(V3Ref);
}

const TQelSymbolClass& TQelMethod::SymbolClass() const { return ClassTQelMethod(); }

namespace {
// Gives the type a variable's reference is bound to; nil for a symbol that is not a variable, or
// for a reference not yet bound.
const TQelBaseType* TypeOf(const TQelBaseType* symbol) {
  const auto* v = dynamic_cast<const TQelVariable*>(symbol);
  return v ? v->TypeRef.Target : nullptr;
}
}  // namespace

// Only TQelParameter items of Declarations1 are listed, each by its type's full name. For example,
// with one bound parameter type X.A and one unbound, the result is "U.C.M(X.A, (nil))", plus ":"
// and the result type when there is a result variable.
std::u16string TQelMethod::GetDescription() const {
  std::u16string text = GetFullName(this) + u"(";
  bool first = true;
  for (std::int32_t i = 0; i < Declarations1.Count(); ++i) {
    const TQelBaseType* item = Declarations1.GetItem(i);
    if (!dynamic_cast<const TQelParameter*>(item)) continue;
    if (!first) text += u", ";
    first = false;
    text += GetFullName(TypeOf(item));
  }
  text += u")";
  if (ResultVariable) text += u":" + GetFullName(TypeOf(ResultVariable.get()));
  return text;
}

// Accepts versions 1 to 4. The version-4 fields sit between Head and Bytes6, and the external
// block needs version 2 or later as well as IsExternal. WriteBlocks writes version 4, so all of
// these are present in what it writes.
bool TQelMethod::ReadBlocks(TQelSymbolReader& r) {
  std::uint8_t v;
  if (!TQelCodeElement::ReadBlocks(r) || !r.Version(1, 4, v, TQelSymbolReader::kIncompatible)) return false;
  for (auto& b : Head) b = r.U8();
  if (v >= 4) {
    V4Byte1 = r.U8();
    V4Byte2 = r.U8();
    V4Int = r.I32();
  }
  for (auto& b : Bytes6) b = r.U8();
  ByteA = r.U8();
  ByteB = r.U8();
  IntA = r.I32();
  ResultVariable = ReadSymbol(r.Stream(), r.Weaver());
  IntB = r.I32();
  ByteC = r.U8();
  MethodLists.Read(r);
  if (v >= 2 && IsExternal()) {
    LibraryName = r.Str();
    ExternalName = r.Str();
    ExternalIndex = r.I32();
  }
  // V3Ref comes after the external block, in the same place WriteBlocks puts it.
  if (v >= 3) r.Ref(V3Ref);
  Declarations1.Read(r);
  Declarations2.Read(r);
  Code.Read(r);
  UsedBy.ReadBlocks(r);
  return true;
}

void TQelMethod::WriteBlocks(TQelSymbolWriter& w) const {
  TQelCodeElement::WriteBlocks(w);
  w.U8(4);
  for (auto b : Head) w.U8(b);
  w.U8(V4Byte1);
  w.U8(V4Byte2);
  w.I32(V4Int);
  for (auto b : Bytes6) w.U8(b);
  w.U8(ByteA);
  w.U8(ByteB);
  w.I32(IntA);
  WriteSymbol(w.Stream(), ResultVariable.get());
  w.I32(IntB);
  w.U8(ByteC);
  MethodLists.Write(w);
  if (IsExternal()) {
    w.Str(LibraryName);
    w.Str(ExternalName);
    w.I32(ExternalIndex);
  }
  w.Ref(V3Ref);
  Declarations1.Write(w);
  Declarations2.Write(w);
  Code.Write(w);
  UsedBy.WriteBlocks(w);
}

const TQelSymbolClass& TQelProperty::SymbolClass() const { return ClassTQelProperty(); }

// Version 2 adds V2Bytes after the index parameters; WriteBlocks always writes version 2.
bool TQelProperty::ReadBlocks(TQelSymbolReader& r) {
  std::uint8_t v;
  if (!TQelBaseType::ReadBlocks(r) || !r.Version(1, 2, v, TQelSymbolReader::kIncompatible)) return false;
  PropertyByte = r.U8();
  for (auto& ref : Refs) r.Ref(ref);
  IndexParameters.Read(r);
  if (v >= 2)
    for (auto& b : V2Bytes) b = r.U8();
  return true;
}

void TQelProperty::WriteBlocks(TQelSymbolWriter& w) const {
  TQelBaseType::WriteBlocks(w);
  w.U8(2);
  w.U8(PropertyByte);
  for (const auto& ref : Refs) w.Ref(ref);
  IndexParameters.Write(w);
  for (auto b : V2Bytes) w.U8(b);
}

const TQelSymbolClass& TQelLinkString::SymbolClass() const { return ClassTQelLinkString(); }

// index -1 selects Number. For example, an owner named U with Number 5 gives "[string][U][5]"; an
// unbound owner leaves the middle part empty.
std::u16string TQelLinkString::GetUniqueName(std::int32_t index) const {
  const std::u16string owner = Owner.Target ? Owner.Target->Name() : std::u16string();
  return u"[string][" + owner + u"][" + DecodeUTF8(std::to_string(index == -1 ? Number : index)) + u"]";
}

bool TQelLinkString::ReadBlocks(TQelSymbolReader& r) {
  if (!TQelBaseType::ReadBlocks(r) || !r.Version1()) return false;
  Text = r.Str();
  Number = r.I32();
  r.Ref(Owner);
  return true;
}

void TQelLinkString::WriteBlocks(TQelSymbolWriter& w) const {
  TQelBaseType::WriteBlocks(w);
  w.U8(1);
  w.Str(Text);
  w.I32(Number);
  w.Ref(Owner);
}

// Starts with type code 46 and size 8 until its stream blocks overwrite them.
TQelMethodVariable::TQelMethodVariable() {
  TypeCode = 46;
  Size = 8;
}

const TQelSymbolClass& TQelMethodVariable::SymbolClass() const { return ClassTQelMethodVariable(); }

bool TQelMethodVariable::ReadBlocks(TQelSymbolReader& r) {
  if (!TQelType::ReadBlocks(r) || !r.Version1()) return false;
  // Signature stays nil when the stream holds an empty class name at this point.
  Signature = ReadSymbol(r.Stream(), r.Weaver());
  return true;
}

void TQelMethodVariable::WriteBlocks(TQelSymbolWriter& w) const {
  TQelType::WriteBlocks(w);
  w.U8(1);
  WriteSymbol(w.Stream(), Signature.get());
}

// ---------------------------------------------------------------------------
// TQelUnit

namespace {
// This lock guards the live-unit list, which every constructor and destructor of a unit changes.
std::mutex gUnitsLock;
std::vector<TQelUnit*>& LiveUnits() {
  static std::vector<TQelUnit*> units;
  return units;
}
}  // namespace

// Each unit joins the live list here and leaves it in its destructor, so LiveUnitCount counts
// units in existence.
TQelUnit::TQelUnit() {
  std::lock_guard lock(gUnitsLock);
  LiveUnits().push_back(this);
}

TQelUnit::~TQelUnit() {
  std::lock_guard lock(gUnitsLock);
  auto& units = LiveUnits();
  units.erase(std::remove(units.begin(), units.end(), this), units.end());
}

std::int32_t TQelUnit::LiveUnitCount() {
  std::lock_guard lock(gUnitsLock);
  return static_cast<std::int32_t>(LiveUnits().size());
}

const TQelSymbolClass& TQelUnit::SymbolClass() const { return ClassTQelUnit(); }

// The names are kept sorted by their lowercase form. For example, with "alpha" and "Gamma"
// present, adding "Beta" searches with the key "beta" and inserts it between them. A name is
// skipped when SameName matches the entry found at that position.
void TQelUnit::AddName(std::u16string name) {
  const std::u16string key = QelLowerCase(name);
  auto it = std::lower_bound(names_.begin(), names_.end(), key,
                             [](const std::u16string& a, const std::u16string& k) { return QelLowerCase(a) < k; });
  if (it != names_.end() && SameName(*it, name)) return;
  names_.insert(it, std::move(name));
}

// These lists hold pointers into the declaration lists without owning them, so they must be
// rebuilt whenever those lists change.
void TQelUnit::RebuildDerivedLists() {
  Classes.clear();
  FlaggedClasses.clear();
  Methods.clear();
  for (std::int32_t i = 0; i < TypeDeclarations.Count(); ++i)
    if (auto* c = dynamic_cast<TQelClass*>(TypeDeclarations.GetItem(i))) {
      Classes.push_back(c);
      if (c->IsFlagged()) FlaggedClasses.push_back(c);
    }
  for (std::int32_t i = 0; i < CodeDeclarations.Count(); ++i)
    if (auto* m = dynamic_cast<TQelMethod*>(CodeDeclarations.GetItem(i))) Methods.push_back(m);
}

// The names are cleared before they are read, but the declaration lists' Read appends to what they
// already hold.
bool TQelUnit::ReadBlocks(TQelSymbolReader& r) {
  if (!TQelBaseType::ReadBlocks(r) || !r.Version1()) return false;
  names_.clear();
  const std::int32_t n = r.Count(4);
  for (std::int32_t i = 0; i < n; ++i) AddName(r.Str());
  TypeDeclarations.Read(r);
  CodeDeclarations.Read(r);
  Strings.Read(r);
  Declarations3.Read(r);
  Declarations4.Read(r);
  UnitMethod = ReadSymbol(r.Stream(), r.Weaver());
  UnitByte = r.U8();
  // This runs last, so the derived lists point at the declarations just read.
  RebuildDerivedLists();
  return true;
}

void TQelUnit::WriteBlocks(TQelSymbolWriter& w) const {
  TQelBaseType::WriteBlocks(w);
  w.U8(1);
  w.I32(static_cast<std::int32_t>(names_.size()));
  for (const auto& name : names_) w.Str(name);
  TypeDeclarations.Write(w);
  CodeDeclarations.Write(w);
  Strings.Write(w);
  Declarations3.Write(w);
  Declarations4.Write(w);
  WriteSymbol(w.Stream(), UnitMethod.get());
  w.U8(UnitByte);
}

}  // namespace vesk
