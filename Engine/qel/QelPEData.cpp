/*
 * Loads a compiled script image from a stream into its op codes, string table and meta entries,
 * and keeps the lookups that use them, a debug line index and a registry of native routines. All
 * reading goes through TImageReader. It zero-fills everything after the stream ends, so a
 * truncated image yields shortened lists, while a bad signature or version throws. Each meta entry
 * owns its type list and dynamic method table, and Prepare derives flags for external methods from
 * their parameter descriptors. The routine registry is guarded by a mutex and hands out 1-based
 * ids.
 */
#include "Engine/qel/QelPEData.h"

#include <algorithm>
#include <cstring>

namespace vesk {

const std::u16string& TQelStringList::GetItem(std::int32_t index) const {
  static const std::u16string empty;
  // Out-of-range indexes get one shared empty string, so the returned reference stays valid.
  return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)] : empty;
}

std::int32_t TQelRTTIList::FindValue(std::uint8_t typeCode, std::int32_t key) const {
  // Scans from the back, so a later entry with the same type code and key wins. Returns -1 when
  // nothing matches.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if (it->TypeCode == typeCode && it->Key == key) return it->Value;
  return -1;
}

void TQelDynMethodList::SetItem(std::int32_t index, std::int32_t value) {
  if (index < 0) return;
  // Grows with zeros, so for example SetItem(5, x) on 2 items leaves slots 2 to 4 at 0.
  // DynamicTarget treats those zero slots as unimplemented.
  if (index >= Count()) items_.resize(static_cast<std::size_t>(index) + 1, 0);
  items_[static_cast<std::size_t>(index)] = value;
}

// Every entry owns both lists from the start, so the readers can fill them without null checks.
TQelMetaEntry::TQelMetaEntry()
    : TypeList(std::make_unique<TQelRTTIList>()), DynMethods(std::make_unique<TQelDynMethodList>()) {}

TQelMetaEntry::~TQelMetaEntry() = default;

void TQelMetaEntry::SetName(std::u16string name) {
  name_ = std::move(name);
  // The setters keep each hash in step with its name. Only the external name is hashed with the
  // flag set to false.
  nameHash_ = MakeNameHash(name_, true);
}
void TQelMetaEntry::SetUnitName(std::u16string name) {
  unitName_ = std::move(name);
  unitNameHash_ = MakeNameHash(unitName_, true);
}
void TQelMetaEntry::SetLibraryName(std::u16string name) {
  libraryName_ = std::move(name);
  libraryNameHash_ = MakeNameHash(libraryName_, true);
}
void TQelMetaEntry::SetExternalName(std::u16string name) {
  externalName_ = std::move(name);
  externalNameHash_ = MakeNameHash(externalName_, false);
}

std::int32_t TQelMetaList::IndexOf(const TQelMetaEntry* entry) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == entry) return static_cast<std::int32_t>(i);
  return -1;
}

TQelMetaEntry* TQelMetaList::Add(std::unique_ptr<TQelMetaEntry> entry) {
  // Index is the entry's position in the list. Method pointers and return addresses store it plus
  // one.
  entry->Index = Count();
  items_.push_back(std::move(entry));
  return items_.back().get();
}

// For external methods only, recomputes two flags from the first min(ParamCount, descriptor
// length) descriptor bytes. A negative ParamCount counts as zero. Each byte is split into a
// by-reference bit and a type code, which is compared with two fixed codes.
void TQelMetaList::Prepare() {
  for (auto& e : items_) {
    if (e->Kind != mkMethod || !e->IsExternal) continue;
    e->HasMethodPtrParam = false;
    e->HasVarRecordParam = false;
    const std::size_t n = std::min<std::size_t>(e->ParamCount < 0 ? 0 : static_cast<std::size_t>(e->ParamCount),
                                                e->ParamTypes.size());
    for (std::size_t i = 0; i < n; ++i) {
      const auto d = static_cast<std::uint8_t>(e->ParamTypes[i]);
      const std::uint8_t type = TQelParamHelper::TypeOf(d);
      if (TQelParamHelper::IsByRef(d) && type == 42) e->HasVarRecordParam = true;
      if (!TQelParamHelper::IsByRef(d) && type == 46) e->HasMethodPtrParam = true;
    }
  }
}

TQelDebugLineEntry* TQelDebugInfo::AddLine(TQelDebugObject* unit, TQelDebugObject* method, std::int32_t line,
                                           std::int32_t codePos) {
  auto entry = std::make_unique<TQelDebugLineEntry>(TQelDebugLineEntry{unit, method, line, codePos});
  TQelDebugLineEntry* e = entry.get();
  // upper_bound keeps lines_ sorted by code position and puts a new entry after existing ones at
  // the same position.
  const auto at = std::upper_bound(lines_.begin(), lines_.end(), codePos,
                                   [](std::int32_t pos, const auto& l) { return pos < l->CodePos; });
  lines_.insert(at, std::move(entry));
  // Negative positions only join the sorted list. For any other position, the latest entry at that
  // position becomes the direct hit.
  if (codePos >= 0) {
    if (static_cast<std::size_t>(codePos) >= byPosition_.size()) byPosition_.resize(static_cast<std::size_t>(codePos) + 1);
    byPosition_[static_cast<std::size_t>(codePos)] = e;
  }
  return e;
}

// Uses the direct per-position hit when there is one, and otherwise scans from the highest
// position down. A non-exact search returns the nearest entry below the position only if some
// entry lies above it. For example, with lines at 10 and 20, position 15 gives 10, while 25 or 5
// gives nil.
TQelDebugLineEntry* TQelDebugInfo::FindEntry(std::int32_t position, bool exact) const {
  if (position >= 0 && static_cast<std::size_t>(position) < byPosition_.size() &&
      byPosition_[static_cast<std::size_t>(position)])
    return byPosition_[static_cast<std::size_t>(position)];
  bool above = false;
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
    TQelDebugLineEntry* e = it->get();
    if (e->CodePos == position) return e;
    if (exact) continue;
    if (e->CodePos > position)
      above = true;
    else
      return above ? e : nullptr;
  }
  return nullptr;
}

void TQelDebugInfo::Clear() {
  lines_.clear();
  byPosition_.clear();
  Units.clear();
  Methods.clear();
  Classes.clear();
  Variables.clear();
}

// Reading ----------------------------------------------------------------------

namespace {

// The seven signature bytes that must open every image.
const char kMagic[7] = {'O', 'N', 'D', 'R', '_', 'P', 'E'};

[[noreturn]] void RaiseVersion() { throw EQelInvalidDataStream("Unsupported stream version"); }

// Reads little-endian values and remembers where the stream ended: from then
// on every value reads as zero and no further item is started.
class TImageReader {
 public:
  explicit TImageReader(TStream& s) : s_(s) {}

  bool Ended() const { return ended_; }

  // False when fewer than n bytes arrived; the rest of dst is zero.
  bool Bytes(void* dst, std::size_t n) {
    // Keeps reading until n bytes arrive or a read returns nothing. After that, the reader stays
    // ended and later calls deliver no bytes.
    auto* out = static_cast<unsigned char*>(dst);
    std::size_t got = 0;
    while (!ended_ && got < n) {
      const std::int32_t r = s_.Read(out + got, static_cast<std::int32_t>(n - got));
      if (r <= 0) {
        ended_ = true;
        break;
      }
      // Capped at n so that a read reporting more than was asked cannot push got past the buffer.
      got = std::min(n, got + static_cast<std::size_t>(r));
    }
    if (got < n) std::memset(out + got, 0, n - got);
    delivered_ = got;
    return got == n;
  }
  // Bytes of the last Bytes call that arrived.
  std::size_t Delivered() const { return delivered_; }

  std::uint8_t Byte() {
    std::uint8_t b[1];
    Bytes(b, 1);
    return b[0];
  }
  std::uint16_t Word() {
    std::uint8_t b[2];
    Bytes(b, 2);
    // Assembled little-endian: bytes 0x34 0x12 give 0x1234.
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
  }
  std::int32_t Int() {
    std::uint8_t b[4];
    Bytes(b, 4);
    return static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                     std::uint32_t(b[3]) << 24);
  }
  // A version byte; false at the end of the stream.
  bool Version(std::uint8_t& v) {
    // Returns false once ended or when the byte is missing. Section readers take that as the end
    // of the stream and return without an error.
    if (ended_) return false;
    v = Byte();
    return Delivered() == 1;
  }

  std::u16string String() { return Text([&](bool* c) { return TQelStreamHelper::ReadString(s_, c); }); }
  std::string AnsiString() { return Text([&](bool* c) { return TQelStreamHelper::ReadAnsiString(s_, c); }); }
  std::u16string Encoded(std::uint8_t encoding) {
    return Text([&](bool* c) { return TQelStreamHelper::ReadEncodedString(s_, encoding, c); });
  }

  // Items the stream can still hold at itemSize bytes each, for reserving.
  std::size_t Room(std::int32_t count, std::size_t itemSize) {
    // Caps a reservation by the bytes left. For example, a count of 1000000 with 800 bytes left
    // and itemSize 8 gives 100, so a corrupt count cannot force a huge reservation. A failing size
    // query counts as nothing left.
    if (count <= 0) return 0;
    std::int64_t left = 0;
    try {
      left = s_.GetSize() - s_.GetPosition();
    } catch (const std::exception&) {
      left = 0;
    }
    if (left <= 0) return 0;
    return std::min<std::size_t>(static_cast<std::size_t>(count), static_cast<std::size_t>(left) / itemSize);
  }

 private:
  template <class F>
  auto Text(F read) -> decltype(read(nullptr)) {
    // A string reported as incomplete ends the reader, so no later value is started.
    if (ended_) return {};
    bool complete = true;
    auto text = read(&complete);
    if (!complete) ended_ = true;
    return text;
  }

  TStream& s_;
  bool ended_ = false;
  std::size_t delivered_ = 0;
};

// count records stored as they are in memory (little-endian, packed); one that
// arrived in part is kept with the rest zero.
template <class T, class List>
void ReadRecords(TImageReader& r, std::int32_t count, List& list) {
  for (std::int32_t i = 0; i < count && !r.Ended(); ++i) {
    T item;
    r.Bytes(&item, sizeof item);
    // Drops only a record of which no byte arrived; a record that arrived in part was zero-filled
    // by Bytes and is kept.
    if (r.Delivered() == 0) break;
    list.Add(item);
  }
}

// Clears the op codes first, so an image that ends here loads none. Version 1 and any op set other
// than the accepted one ask for recompilation.
void ReadOperations(TImageReader& r, TQelOpCodes& ops) {
  ops.Clear();
  std::uint8_t version;
  if (!r.Version(version)) return;
  if (version == 1) throw EQelInvalidDataStream("Unsupported op-code-version. Please recompile the source");
  if (version != 2) RaiseVersion();
  const std::uint16_t opSet = r.Word();
  if (r.Ended()) return;
  if (opSet != 6) throw EQelInvalidDataStream("Unsupported op-code-version. Please recompile the source");
  const std::int32_t count = r.Int();
  // The reservation is bounded by Room, and the records are then read up to the stated count.
  ops.Reserve(r.Room(count, sizeof(TQelOpDefault)));
  ReadRecords<TQelOpDefault>(r, count, ops);
}

void ReadStrings(TImageReader& r, TQelStringList& strings) {
  strings.Clear();
  std::uint8_t version;
  if (!r.Version(version)) return;
  if (version != 1 && version != 2) RaiseVersion();
  // Only version 2 carries an encoding byte; version 1 strings are read in the plain format.
  const std::uint8_t encoding = version == 2 ? r.Byte() : 0;
  const std::int32_t count = r.Int();
  for (std::int32_t i = 0; i < count && !r.Ended(); ++i) {
    std::u16string text = version == 1 ? r.String() : r.Encoded(encoding);
    if (r.Ended() && text.empty()) break;  // nothing of it arrived
    strings.Add(std::move(text));
  }
}

// Clears the list only after an accepted version. If the version byte is missing, the list is left
// as it is.
void ReadTypeList(TImageReader& r, TQelRTTIList& list) {
  std::uint8_t version;
  if (!r.Version(version)) return;
  if (version != 1) RaiseVersion();
  list.Clear();
  ReadRecords<TQelRTTIEntry>(r, r.Int(), list);
}

void ReadDynMethods(TImageReader& r, TQelDynMethodList& list) {
  std::uint8_t version;
  if (!r.Version(version)) return;
  if (version != 1) RaiseVersion();
  list.Clear();
  ReadRecords<std::int32_t>(r, r.Int(), list);
}

void ReadMetaEntry(TImageReader& r, std::uint8_t v, TQelMetaEntry& e) {
  // The entry version decides which fields are present, in a fixed order. From version 3 on, an
  // encoding byte comes first and the names use it. From version 4 on, external methods add
  // library and external names, always in the plain format. Version 1 classes have their type list
  // after the method fields.
  const std::uint8_t encoding = v >= 3 ? r.Byte() : 0;
  auto text = [&] { return v <= 2 ? r.String() : r.Encoded(encoding); };
  e.Kind = r.Byte();
  e.SetName(text());
  e.SetUnitName(text());
  e.CodePos = r.Int();
  e.Reserved1 = r.Int();
  e.Reserved2 = r.Int();
  e.HasSelf = r.Byte() != 0;
  e.DynIndex = r.Int();
  e.CallConv = r.Byte();
  e.ParamCount = r.Int();
  e.ResultType = r.Byte();
  e.IsExternal = r.Byte() != 0;
  if (v >= 6) e.Version6Byte = r.Byte();
  e.ParamTypes = r.AnsiString();
  if (v >= 2) ReadTypeList(r, *e.TypeList);
  // Only external methods carry the library name, the external name and the external index.
  if (v >= 4 && e.IsExternal && e.Kind == mkMethod) {
    e.SetLibraryName(r.String());
    e.SetExternalName(r.String());
    e.ExternalIndex = r.Int();
  }
  if (v == 1 && e.Kind == mkClass) ReadTypeList(r, *e.TypeList);
  if (e.Kind == mkClass) ReadDynMethods(r, *e.DynMethods);
  if (v >= 5) e.Description = r.Encoded(encoding);
}

void ReadMetas(TImageReader& r, TQelMetaList& metas) {
  metas.Clear();
  std::uint8_t version;
  if (!r.Version(version)) return;
  if (version != 1) RaiseVersion();
  const std::int32_t count = r.Int();
  for (std::int32_t i = 0; i < count && !r.Ended(); ++i) {
    std::uint8_t v;
    if (!r.Version(v)) break;
    if (v < 1 || v > 6) RaiseVersion();
    // Each entry carries its own version, from 1 to 6. The entry is added before its fields are
    // read, so one cut short stays in the list, partly zero.
    TQelMetaEntry* e = metas.Add(std::make_unique<TQelMetaEntry>());
    ReadMetaEntry(r, v, *e);
  }
}

}  // namespace

TQelPE::TQelPE()
    : debugInfo_(std::make_unique<TQelDebugInfo>()),
      opCodes_(std::make_unique<TQelOpCodes>()),
      strings_(std::make_unique<TQelStringList>()),
      metas_(std::make_unique<TQelMetaList>()) {}

TQelPE::~TQelPE() = default;

std::uint32_t TQelPE::AddRoutine(std::shared_ptr<TQelNativeRoutine> routine) {
  // Ids are positions plus one, so 0 never names a routine and is returned for a null routine.
  if (!routine) return 0;
  std::lock_guard<std::mutex> l(routineLock_);
  routines_.push_back(std::move(routine));
  return static_cast<std::uint32_t>(routines_.size());
}

// True only the first time a given table pointer is seen. Later calls return false and record
// nothing.
bool TQelPE::FirstBinding(const void* table) {
  std::lock_guard<std::mutex> l(routineLock_);
  for (const void* t : boundTables_)
    if (t == table) return false;
  boundTables_.push_back(table);
  return true;
}

TQelNativeRoutine* TQelPE::Routine(std::uint32_t id) const {
  std::lock_guard<std::mutex> l(routineLock_);
  // Id 0 and ids past the end give nullptr. The routine itself stays owned by the list.
  return id != 0 && id <= routines_.size() ? routines_[id - 1].get() : nullptr;
}

std::size_t TQelPE::RoutineCount() const {
  std::lock_guard<std::mutex> l(routineLock_);
  return routines_.size();
}

// Resets MethodsBound and then checks the signature, throwing if it is short or different. The
// sections follow in order (entry points, operations, strings, metas). Each section reader clears
// its own target, so a stream that ends early leaves the later sections empty.
void TQelPE::LoadFromStream(TStream& s) {
  MethodsBound = false;
  TImageReader r(s);
  char magic[7];
  if (!r.Bytes(magic, 7) || std::memcmp(magic, kMagic, 7) != 0) throw EQelInvalidDataStream("Unsupported data stream");
  std::uint8_t version;
  if (!r.Version(version)) return;
  if (version != 1) RaiseVersion();
  InitializationEntry = r.Int();
  SecondEntry = r.Int();
  FinalizationEntry = r.Int();
  ReadOperations(r, *opCodes_);
  ReadStrings(r, *strings_);
  ReadMetas(r, *metas_);
}

}  // namespace vesk
