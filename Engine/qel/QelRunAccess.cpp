/*
 * Gives the host access to a loaded image's meta entries and global variables. TQelRunAccess finds
 * classes and methods by name and unit, scanning the meta list from its end so the entry with the
 * highest index wins, and links each class entry to its parent when it is built. It keeps a hash
 * index over names and units for unit tests and native-call lookups; the index is rebuilt when the
 * meta count changes and is used only under indexLock_. It also registers host native classes
 * against class entries. TQelVariableAccess turns a variable entry into its global stack cell,
 * checks the requested kind family, and reads or writes numbers, pointers and texts through the
 * script heap, converting texts through temporary holders.
 */
#include "Engine/qel/QelRunAccess.h"

#include <algorithm>

#include <cstring>

#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

// A unit name given by the host: empty matches every unit.
struct TUnitKey {
  std::u16string_view Name;
  std::uint32_t Hash;
  // A hash of 0 stands for "no unit given", so Matches accepts every entry.
  explicit TUnitKey(std::u16string_view name) : Name(name), Hash(name.empty() ? 0 : MakeNameHash(name)) {}
  bool Matches(const TQelMetaEntry& e) const {
    // The hash is only a quick filter; SameName confirms the match because different names can
    // share a hash.
    return Hash == 0 || (e.UnitNameHash() == Hash && SameName(e.UnitName(), Name));
  }
};

// Linear scan over a short literal list of kind codes.
bool InSet(std::uint8_t type, std::initializer_list<std::uint8_t> set) {
  for (std::uint8_t t : set)
    if (t == type) return true;
  return false;
}

// Slot in tempHolders_: qvPChar 0, qvPAnsiChar 1, any other kind 2. This is the same order the
// destructor's kKinds uses to free them.
std::int32_t CharPointerSlot(std::uint8_t kind) { return kind == qvPChar ? 0 : kind == qvPAnsiChar ? 1 : 2; }

}  // namespace

// ---------------------------------------------------------------------------
// TQelRunAccess

TQelRunAccess::TQelRunAccess(TQelPE* image, TQelStack& stack) : image_(image) {
  // Thrown before variables_ exists, so a failed construction leaves nothing half built.
  if (!image) throw EQelNullReferenceError("PEData must not be nil");
  variables_ = std::make_unique<TQelVariableAccess>(*this, stack);
  TQelMetaList& metas = image->Metas();
  // Parent links are set only after every entry is loaded, so a parent listed after its child is
  // still found.
  for (std::int32_t i = 0; i < metas.Count(); ++i) {
    TQelMetaEntry* e = metas.GetItem(i);
    if (e->Kind != mkClass) continue;
    std::u16string qualifier, last;
    // ParamTypes of a class holds the parent's "Unit.Class" name. An empty qualifier part leaves
    // the class without a parent.
    SplitQualifiedName(AnsiToUnicode(e->ParamTypes), qualifier, last);
    e->ParentClass = qualifier.empty() ? nullptr : FindClass(last, qualifier);
  }
}

TQelRunAccess::~TQelRunAccess() = default;

// "Foo[2]" gives "Foo", and a name without '[' is returned whole. Comparisons therefore ignore any
// bracketed suffix.
std::u16string_view TQelRunAccess::ExtractMethodName(std::u16string_view text) {
  const auto p = text.find(u'[');
  return p == std::u16string_view::npos ? text : text.substr(0, p);
}

// An empty unitName searches every unit. Among classes with the same name, the one with the
// highest index is returned.
TQelMetaEntry* TQelRunAccess::FindClass(std::u16string_view name, std::u16string_view unitName) const {
  const TUnitKey unit(unitName);
  const TQelMetaList& metas = image_->Metas();
  for (std::int32_t i = metas.Count() - 1; i >= 0; --i) {
    TQelMetaEntry* e = metas.GetItem(i);
    if (e->Kind == mkClass && unit.Matches(*e) && SameName(ExtractMethodName(e->Name()), name)) return e;
  }
  return nullptr;
}

TQelMetaEntry* TQelRunAccess::FindMethod(std::u16string_view name, std::u16string_view unitName,
                                         std::span<const TQelParamMode> modes,
                                         std::span<const std::uint8_t> types) const {
  // modes and types describe the same parameters one to one, so lists of different lengths match
  // nothing.
  if (modes.size() != types.size()) return nullptr;
  const std::size_t k = modes.size();
  // A trailing pmResult names the result type rather than a parameter. Example: modes {pmIn,
  // pmInOut, pmResult} with types {a, b, c} gives n = 2. The entry then needs ParamCount 2, a
  // result of type c, a first descriptor of type a not by reference, and a second of type b by
  // reference.
  const bool wantResult = k > 0 && modes[k - 1] == TQelParamMode::pmResult;
  const std::size_t n = wantResult ? k - 1 : k;
  const TUnitKey unit(unitName);
  const TQelMetaList& metas = image_->Metas();
  for (std::int32_t i = metas.Count() - 1; i >= 0; --i) {
    TQelMetaEntry* e = metas.GetItem(i);
    if (e->Kind != mkMethod || !unit.Matches(*e) || !SameName(ExtractMethodName(e->Name()), name)) continue;
    if (e->ParamCount < 0 || static_cast<std::size_t>(e->ParamCount) != n || e->HasResult() != wantResult) continue;
    // An entry with HasSelf is never chosen when no parameter is asked for.
    if (e->HasSelf && n < 1) continue;
    if (e->ParamTypes.size() < n) continue;  // a short descriptor list matches nothing
    bool match = true;
    for (std::size_t p = 0; p < n && match; ++p) {
      const auto d = static_cast<std::uint8_t>(e->ParamTypes[p]);
      if (TQelParamHelper::TypeOf(d) != types[p]) match = false;
      else if (modes[p] == TQelParamMode::pmIn && TQelParamHelper::IsByRef(d)) match = false;
      else if (modes[p] == TQelParamMode::pmInOut && !TQelParamHelper::IsByRef(d)) match = false;
    }
    // Only the low seven bits of ResultType are compared, so its by-reference bit is ignored.
    if (match && wantResult && (e->ResultType & 0x7F) != types[k - 1]) match = false;
    if (match) return e;
  }
  return nullptr;
}

// With allowSame false, a class is not its own ancestor. Otherwise the parent chain of classEntry
// is searched for ancestor.
bool TQelRunAccess::InheritsFrom(const TQelMetaEntry* ancestor, const TQelMetaEntry* classEntry,
                                 bool allowSame) const {
  if (!ancestor || !classEntry || ancestor->Kind != mkClass || classEntry->Kind != mkClass) return false;
  if (ancestor == classEntry) return allowSame;
  // Bounded by the meta count: a parent chain from an image may loop.
  std::int32_t steps = image_->Metas().Count();
  for (const TQelMetaEntry* c = classEntry->ParentClass; c && steps-- > 0; c = c->ParentClass)
    if (c == ancestor) return true;
  return false;
}

// Throws when classEntry has no registered host class (a null entry gives an empty "." name). A
// null objectClass yields false.
bool TQelRunAccess::IsNativeInstanceOf(const TQelNativeClass* objectClass, const TQelMetaEntry* classEntry) const {
  const TQelNativeClass* host = classEntry ? classes_.GetNativeClass(classEntry) : nullptr;
  if (!host) {
    const std::u16string unit = classEntry ? classEntry->UnitName() : std::u16string();
    const std::u16string name = classEntry ? classEntry->Name() : std::u16string();
    throw EQelRunTimeCallError("The external class " + EncodeUTF8(unit) + "." + EncodeUTF8(name) +
                               " is not registered");
  }
  for (const TQelNativeClass* c = objectClass; c; c = c->Parent)
    if (c == host) return true;
  return false;
}

// index_ is rebuilt whenever the meta count differs from the count it was built at. Callers must
// hold indexLock_, since it is written from a const method.
const TQelRunAccess::TIndex& TQelRunAccess::Index() const {
  const TQelMetaList& metas = image_->Metas();
  if (index_.Count == metas.Count()) return index_;
  index_ = TIndex{};
  for (std::int32_t i = metas.Count() - 1; i >= 0; --i) {
    const TQelMetaEntry* e = metas.GetItem(i);
    // Key = name hash in the high 32 bits, unit hash in the low 32. For example, hashes 0x12 and
    // 0x34 give 0x0000001200000034. Because the loop runs backwards, each bucket lists higher
    // indices first, which matches FindClass's preference.
    index_.Keys[std::uint64_t{e->NameHash()} << 32 | e->UnitNameHash()].push_back(i);
    // Units keeps one index per distinct unit name under a hash, so two units whose names collide
    // stay apart.
    std::vector<std::int32_t>& units = index_.Units[e->UnitNameHash()];
    const bool known = std::any_of(units.begin(), units.end(), [&](std::int32_t j) {
      return SameName(metas.GetItem(j)->UnitName(), e->UnitName());
    });
    if (!known) units.push_back(i);
  }
  index_.Count = metas.Count();
  return index_;
}

bool TQelRunAccess::HasUnit(std::u16string_view unitName) const {
  std::lock_guard<std::mutex> lock(indexLock_);
  const TIndex& index = Index();
  // The bucket only narrows the search; the exact name check below decides.
  const auto it = index.Units.find(MakeNameHash(unitName));
  if (it == index.Units.end()) return false;
  const TQelMetaList& metas = image_->Metas();
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](std::int32_t i) { return SameName(metas.GetItem(i)->UnitName(), unitName); });
}

std::int32_t TQelRunAccess::IndexOfMeta(const TQelMetaEntry* entry) const { return image_->Metas().IndexOf(entry); }

// Unlike FindClass, matching here is exact on the full name and unit, with no wildcard unit and no
// bracket stripping. The first exact entry found decides the result.
TQelOpDefault* TQelRunAccess::NativeCallOf(std::u16string_view key, std::u16string_view unitName) const {
  const std::uint32_t keyHash = MakeNameHash(key);
  const std::uint32_t unitHash = MakeNameHash(unitName);
  const TQelMetaList& metas = image_->Metas();
  std::lock_guard<std::mutex> lock(indexLock_);
  const TIndex& index = Index();
  const auto found = index.Keys.find(std::uint64_t{keyHash} << 32 | unitHash);
  if (found == index.Keys.end()) return nullptr;
  for (const std::int32_t i : found->second) {
    const TQelMetaEntry* e = metas.GetItem(i);
    if (!SameName(e->Name(), key) || !SameName(e->UnitName(), unitName)) continue;
    // A non-external entry ends the search even if an external one with the same name has a lower
    // index.
    if (!e->IsExternal) return nullptr;
    TQelOpDefault* op = image_->OpCodes().GetItem(e->CodePos);
    // The entry's CodePos must point at a native-call operation; any other operation or an
    // out-of-range position gives nullptr.
    return op && op->OpCode == kNativeCallOpCode ? op : nullptr;
  }
  return nullptr;
}

TQelHandleTable::THandle TQelRunAccess::GetMethod(std::u16string_view key, std::u16string_view unitName) const {
  const TQelOpDefault* op = NativeCallOf(key, unitName);
  // Operand1 of the native-call operation carries the routine handle; 0 means no such method.
  return op ? static_cast<TQelHandleTable::THandle>(op->Operand1) : 0;
}

void TQelRunAccess::SetMethod(std::u16string_view key, std::u16string_view unitName,
                              TQelHandleTable::THandle routine) {
  // When no matching native call exists, nothing is written and no error is raised.
  if (TQelOpDefault* op = NativeCallOf(key, unitName)) op->Operand1 = static_cast<std::int32_t>(routine);
}

std::u16string TQelRunAccess::GetMethodName(std::int32_t index) const {
  const TQelMetaEntry* e = image_->Metas().GetItem(index);
  if (!e) return {};
  // Gives "Unit.Name" with the bracket suffix removed, or an empty text for an index outside the
  // list.
  return e->UnitName() + u"." + std::u16string(ExtractMethodName(e->Name()));
}

void TQelRunAccess::RegisterClass(const TQelNativeClass* hostClass, std::u16string_view className,
                                  std::u16string_view unitName) {
  // A class name the image does not contain is silently ignored.
  if (TQelMetaEntry* e = FindClass(className, unitName)) classes_.Register(hostClass, e);
}

void TQelRunAccess::RegisterException(const TQelNativeClass* hostClass, std::u16string_view className,
                                      std::u16string_view unitName) {
  // Exception classes go into both tables, so instance checks through classes_ also see them.
  if (TQelMetaEntry* e = FindClass(className, unitName)) {
    exceptionClasses_.Register(hostClass, e);
    classes_.Register(hostClass, e);
  }
}

// ---------------------------------------------------------------------------
// TQelVariableAccess

TQelVariableAccess::TQelVariableAccess(TQelRunAccess& access, TQelStack& stack) : access_(access), stack_(stack) {}

// Frees the holders TempHolder created. Until this runs, the addresses ReadChars returned from
// them stay in use.
TQelVariableAccess::~TQelVariableAccess() {
  static constexpr std::uint8_t kKinds[3] = {qvPChar, qvPAnsiChar, qvPWideChar};
  for (int i = 0; i < 3; ++i)
    if (tempHolders_[i]) TQelTextHolder::Free(stack_.Helper().MemoryManager(), kKinds[i], tempHolders_[i]);
}

// Family checks: Integers accepts only integer kinds; Numbers adds floats and Currency; Floating
// accepts floats and Currency only. So an integer setter may fill a Double variable, but
// SetAsDouble refuses an Integer one.
TQelVariableAccess::TCell TQelVariableAccess::Find(const TQelMetaEntry* entry, TSet set) const {
  if (!entry) throw EQelNullReferenceError("No meta entry specified");
  if (entry->Kind != mkVariable) throw EQelArgumentError("Meta is not a variable type");
  const std::uint8_t t = entry->ResultType;
  bool ok = false;
  switch (set) {
    case TSet::Integers: ok = IsIntegerKind(t); break;
    case TSet::Numbers: ok = IsIntegerKind(t) || IsFloatKind(t) || t == qvCurrency; break;
    case TSet::Floating: ok = IsFloatKind(t) || t == qvCurrency; break;
    case TSet::Texts: ok = IsTextKind(t); break;
    case TSet::Pointers: ok = InSet(t, {qvPointer, qvObject}); break;
  }
  if (!ok) throw EQelArgumentError("Meta type not identical to requested type");
  // CodePos of a variable entry is its cell index on the global stack; a missing cell throws
  // rather than returning empty data.
  PQelVarData cell = stack_.GetItem(entry->CodePos);
  if (!cell) throw EQelNullReferenceError("No variable cell at stack index " + std::to_string(entry->CodePos));
  // The global cell holds the variable's own kind with storage of its own.
  TQelVarHelper& helper = stack_.Helper();
  if (cell->VarKind != t) helper.ChangeVarType(cell, t);
  if (!cell->Data) helper.AllocVarValue(cell);
  return {t, cell->Data};
}

// Widens each integer kind with its own signedness. Int64 and UInt64 both read 8 bytes, so a
// UInt64 above the Int64 range comes back negative. GetAsU64's cast restores the same bits.
std::int64_t TQelVariableAccess::ReadInteger(const TCell& c) const {
  TQelScriptHeap& heap = stack_.Helper().Heap();
  switch (c.Kind) {
    case qvByte: return *heap.At<std::uint8_t>(c.Data);
    case qvShortInt: return *heap.At<std::int8_t>(c.Data);
    case qvWord: return *heap.At<std::uint16_t>(c.Data);
    case qvSmallInt: return *heap.At<std::int16_t>(c.Data);
    case qvCardinal: return *heap.At<std::uint32_t>(c.Data);
    case qvInteger: return *heap.At<std::int32_t>(c.Data);
    default: return *heap.At<std::int64_t>(c.Data);  // Int64, UInt64
  }
}

// Currency is stored scaled by 10000: 12345 reads as 1.2345. UInt64 is reinterpreted as unsigned,
// so 2^63 stays positive.
long double TQelVariableAccess::ReadNumber(const TCell& c) const {
  TQelScriptHeap& heap = stack_.Helper().Heap();
  switch (c.Kind) {
    case qvSingle: return *heap.At<float>(c.Data);
    case qvDouble: return *heap.At<double>(c.Data);
    case qvCurrency: return static_cast<long double>(*heap.At<std::int64_t>(c.Data)) / 10000.0L;
    case qvUInt64: return static_cast<long double>(static_cast<std::uint64_t>(ReadInteger(c)));
    default: return static_cast<long double>(ReadInteger(c));
  }
}

void TQelVariableAccess::WriteInteger(const TCell& c, std::uint64_t bits, bool isSigned) {
  TQelScriptHeap& heap = stack_.Helper().Heap();
  const long double value = isSigned ? static_cast<long double>(static_cast<std::int64_t>(bits))
                                     : static_cast<long double>(bits);
  switch (c.Kind) {
    case qvByte:
    case qvShortInt: *heap.At<std::uint8_t>(c.Data) = static_cast<std::uint8_t>(bits); break;
    case qvWord:
    case qvSmallInt: *heap.At<std::uint16_t>(c.Data) = static_cast<std::uint16_t>(bits); break;
    case qvCardinal:
    case qvInteger: *heap.At<std::uint32_t>(c.Data) = static_cast<std::uint32_t>(bits); break;
    case qvInt64:
    case qvUInt64: *heap.At<std::uint64_t>(c.Data) = bits; break;
    default: WriteFloat(c, value); break;
  }
}

// Currency is stored as value * 10000 rounded by QelRoundToInt64: 1.23456 becomes 12345.6 and is
// rounded to 12346. Kinds other than Single, Double and Currency are left untouched.
void TQelVariableAccess::WriteFloat(const TCell& c, long double value) {
  TQelScriptHeap& heap = stack_.Helper().Heap();
  switch (c.Kind) {
    case qvSingle: *heap.At<float>(c.Data) = static_cast<float>(value); break;
    case qvDouble: *heap.At<double>(c.Data) = static_cast<double>(value); break;
    case qvCurrency: *heap.At<std::int64_t>(c.Data) = QelRoundToInt64(value * 10000.0L); break;
    default: break;
  }
}

// Integer getters accept integer variables only and truncate to their width, so 300 read by
// GetAsU8 gives 44.
std::uint8_t TQelVariableAccess::GetAsU8(const TQelMetaEntry* e) {
  return static_cast<std::uint8_t>(ReadInteger(Find(e, TSet::Integers)));
}
std::int8_t TQelVariableAccess::GetAsS8(const TQelMetaEntry* e) {
  return static_cast<std::int8_t>(ReadInteger(Find(e, TSet::Integers)));
}
std::uint16_t TQelVariableAccess::GetAsU16(const TQelMetaEntry* e) {
  return static_cast<std::uint16_t>(ReadInteger(Find(e, TSet::Integers)));
}
std::int16_t TQelVariableAccess::GetAsS16(const TQelMetaEntry* e) {
  return static_cast<std::int16_t>(ReadInteger(Find(e, TSet::Integers)));
}
std::uint32_t TQelVariableAccess::GetAsU32(const TQelMetaEntry* e) {
  return static_cast<std::uint32_t>(ReadInteger(Find(e, TSet::Integers)));
}
std::int32_t TQelVariableAccess::GetAsS32(const TQelMetaEntry* e) {
  return static_cast<std::int32_t>(ReadInteger(Find(e, TSet::Integers)));
}
std::uint64_t TQelVariableAccess::GetAsU64(const TQelMetaEntry* e) {
  return static_cast<std::uint64_t>(ReadInteger(Find(e, TSet::Integers)));
}
std::int64_t TQelVariableAccess::GetAsS64(const TQelMetaEntry* e) { return ReadInteger(Find(e, TSet::Integers)); }
// Float getters use the Numbers family, so integer and Currency variables are converted to the
// floating result.
float TQelVariableAccess::GetAsSingle(const TQelMetaEntry* e) {
  return static_cast<float>(ReadNumber(Find(e, TSet::Numbers)));
}
double TQelVariableAccess::GetAsDouble(const TQelMetaEntry* e) {
  return static_cast<double>(ReadNumber(Find(e, TSet::Numbers)));
}
// Reads the address word held in the variable's storage.
TQelAddr TQelVariableAccess::GetAsPointer(const TQelMetaEntry* e) {
  const TCell c = Find(e, TSet::Pointers);
  return *stack_.Helper().Heap().At<TQelAddr>(c.Data);
}

// Integer setters use the Numbers family, so they also store into Single, Double and Currency
// variables through WriteFloat.
void TQelVariableAccess::SetAsU8(const TQelMetaEntry* e, std::uint8_t v) { WriteInteger(Find(e, TSet::Numbers), v, false); }
void TQelVariableAccess::SetAsS8(const TQelMetaEntry* e, std::int8_t v) {
  WriteInteger(Find(e, TSet::Numbers), static_cast<std::uint64_t>(static_cast<std::int64_t>(v)), true);
}
void TQelVariableAccess::SetAsU16(const TQelMetaEntry* e, std::uint16_t v) { WriteInteger(Find(e, TSet::Numbers), v, false); }
void TQelVariableAccess::SetAsS16(const TQelMetaEntry* e, std::int16_t v) {
  WriteInteger(Find(e, TSet::Numbers), static_cast<std::uint64_t>(static_cast<std::int64_t>(v)), true);
}
void TQelVariableAccess::SetAsU32(const TQelMetaEntry* e, std::uint32_t v) { WriteInteger(Find(e, TSet::Numbers), v, false); }
void TQelVariableAccess::SetAsS32(const TQelMetaEntry* e, std::int32_t v) {
  WriteInteger(Find(e, TSet::Numbers), static_cast<std::uint64_t>(static_cast<std::int64_t>(v)), true);
}
void TQelVariableAccess::SetAsU64(const TQelMetaEntry* e, std::uint64_t v) { WriteInteger(Find(e, TSet::Numbers), v, false); }
void TQelVariableAccess::SetAsS64(const TQelMetaEntry* e, std::int64_t v) {
  WriteInteger(Find(e, TSet::Numbers), static_cast<std::uint64_t>(v), true);
}
void TQelVariableAccess::SetAsSingle(const TQelMetaEntry* e, float v) { WriteFloat(Find(e, TSet::Floating), v); }
void TQelVariableAccess::SetAsDouble(const TQelMetaEntry* e, double v) { WriteFloat(Find(e, TSet::Floating), v); }
// Pointer and Object variables store the address word itself.
void TQelVariableAccess::SetAsPointer(const TQelMetaEntry* e, TQelAddr v) {
  const TCell c = Find(e, TSet::Pointers);
  *stack_.Helper().Heap().At<TQelAddr>(c.Data) = v;
}

// Texts: the variable's storage word holds its holder; conversions run
// holder to holder through a temporary holder of the other form.

TQelAddr TQelVariableAccess::TempHolder(std::uint8_t kind) {
  // One holder per character-pointer kind, made on first need and reused afterwards. Each
  // ReadChars conversion of a kind overwrites that kind's holder.
  TQelAddr& slot = tempHolders_[CharPointerSlot(kind)];
  if (!slot) slot = TQelTextHolder::New(stack_.Helper().MemoryManager(), kind);
  return slot;
}

// When kinds match, the holder is read directly. Otherwise the text is converted into a fresh
// holder of the requested kind, which is freed on both the normal and the exception path.
std::u16string TQelVariableAccess::ReadText(const TQelMetaEntry* e, std::uint8_t kind) {
  const TCell c = Find(e, TSet::Texts);
  TQelScriptHeap& heap = stack_.Helper().Heap();
  const TQelAddr holder = *heap.At<TQelAddr>(c.Data);
  if (c.Kind == kind) return TQelTextHolder::Read(heap, kind, holder);
  TQelMemoryManager& mm = stack_.Helper().MemoryManager();
  const TQelAddr tmp = TQelTextHolder::New(mm, kind);
  std::u16string out;
  try {
    TQelStringHelper::Convert(heap, c.Kind, holder, kind, tmp);
    out = TQelTextHolder::Read(heap, kind, tmp);
  } catch (...) {
    TQelTextHolder::Free(mm, kind, tmp);
    throw;
  }
  TQelTextHolder::Free(mm, kind, tmp);
  return out;
}

// Same path as ReadText, for the byte-based text kinds.
std::string TQelVariableAccess::ReadTextBytes(const TQelMetaEntry* e, std::uint8_t kind) {
  const TCell c = Find(e, TSet::Texts);
  TQelScriptHeap& heap = stack_.Helper().Heap();
  const TQelAddr holder = *heap.At<TQelAddr>(c.Data);
  if (c.Kind == kind) return TQelTextHolder::ReadBytes(heap, kind, holder);
  TQelMemoryManager& mm = stack_.Helper().MemoryManager();
  const TQelAddr tmp = TQelTextHolder::New(mm, kind);
  std::string out;
  try {
    TQelStringHelper::Convert(heap, c.Kind, holder, kind, tmp);
    out = TQelTextHolder::ReadBytes(heap, kind, tmp);
  } catch (...) {
    TQelTextHolder::Free(mm, kind, tmp);
    throw;
  }
  TQelTextHolder::Free(mm, kind, tmp);
  return out;
}

// The returned address points into the variable's own holder or into the reused temporary one. It
// is never freed here, and it stays valid only until the next conversion for that kind.
TQelAddr TQelVariableAccess::ReadChars(const TQelMetaEntry* e, std::uint8_t kind) {
  const TCell c = Find(e, TSet::Texts);
  TQelScriptHeap& heap = stack_.Helper().Heap();
  const TQelAddr holder = *heap.At<TQelAddr>(c.Data);
  if (c.Kind == kind) return TQelTextHolder::Chars(heap, kind, holder);
  const TQelAddr tmp = TempHolder(kind);
  TQelStringHelper::Convert(heap, c.Kind, holder, kind, tmp);
  return TQelTextHolder::Chars(heap, kind, tmp);
}

// For a different kind, the text is first stored in a temporary holder of the given kind, then
// converted into the variable's holder.
void TQelVariableAccess::WriteText(const TQelMetaEntry* e, std::uint8_t kind, std::u16string_view text) {
  const TCell c = Find(e, TSet::Texts);
  TQelScriptHeap& heap = stack_.Helper().Heap();
  const TQelAddr holder = *heap.At<TQelAddr>(c.Data);
  if (c.Kind == kind) return TQelTextHolder::Store(heap, kind, holder, text);
  TQelMemoryManager& mm = stack_.Helper().MemoryManager();
  const TQelAddr tmp = TQelTextHolder::New(mm, kind);
  try {
    TQelTextHolder::Store(heap, kind, tmp, text);
    TQelStringHelper::Convert(heap, kind, tmp, c.Kind, holder);
  } catch (...) {
    TQelTextHolder::Free(mm, kind, tmp);
    throw;
  }
  TQelTextHolder::Free(mm, kind, tmp);
}

// Byte-based counterpart of WriteText; the temporary holder is freed on every path.
void TQelVariableAccess::WriteTextBytes(const TQelMetaEntry* e, std::uint8_t kind, std::string_view bytes) {
  const TCell c = Find(e, TSet::Texts);
  TQelScriptHeap& heap = stack_.Helper().Heap();
  const TQelAddr holder = *heap.At<TQelAddr>(c.Data);
  if (c.Kind == kind) return TQelTextHolder::StoreBytes(heap, kind, holder, bytes);
  TQelMemoryManager& mm = stack_.Helper().MemoryManager();
  const TQelAddr tmp = TQelTextHolder::New(mm, kind);
  try {
    TQelTextHolder::StoreBytes(heap, kind, tmp, bytes);
    TQelStringHelper::Convert(heap, kind, tmp, c.Kind, holder);
  } catch (...) {
    TQelTextHolder::Free(mm, kind, tmp);
    throw;
  }
  TQelTextHolder::Free(mm, kind, tmp);
}

// When kinds match, the holder is cleared and pointed at the caller's characters, which must
// outlive their use.
void TQelVariableAccess::WriteChars(const TQelMetaEntry* e, std::uint8_t kind, TQelAddr chars) {
  const TCell c = Find(e, TSet::Texts);
  TQelScriptHeap& heap = stack_.Helper().Heap();
  const TQelAddr holder = *heap.At<TQelAddr>(c.Data);
  if (c.Kind == kind) {
    // Foreign characters: the variable keeps nothing alive for them.
    TQelTextHolder::Clear(heap, kind, holder);
    heap.At<TQelCharPointerHolder>(holder)->Chars = chars;
    return;
  }
  // Otherwise the characters are copied as a zero-terminated text: 8-bit for PAnsiChar through
  // AnsiString, 16-bit for the other kinds through String. A null address stores an empty text.
  if (kind == qvPAnsiChar) WriteTextBytes(e, qvAnsiString, chars ? TQelTexts::ReadZ8(heap, chars) : std::string());
  else WriteText(e, qvString, chars ? TQelTexts::ReadZ16(heap, chars) : std::u16string());
}

// Each typed text accessor goes through ReadText, ReadTextBytes or ReadChars with the kind its
// result is read in.
std::u16string TQelVariableAccess::GetAsString(const TQelMetaEntry* e) { return ReadText(e, qvString); }
std::u16string TQelVariableAccess::GetAsWideString(const TQelMetaEntry* e) { return ReadText(e, qvWideString); }
std::string TQelVariableAccess::GetAsUTF8String(const TQelMetaEntry* e) { return ReadTextBytes(e, qvUTF8String); }
std::string TQelVariableAccess::GetAsAnsiString(const TQelMetaEntry* e) { return ReadTextBytes(e, qvAnsiString); }
TQelAddr TQelVariableAccess::GetAsPChar(const TQelMetaEntry* e) { return ReadChars(e, qvPChar); }
TQelAddr TQelVariableAccess::GetAsPAnsiChar(const TQelMetaEntry* e) { return ReadChars(e, qvPAnsiChar); }
TQelAddr TQelVariableAccess::GetAsPWideChar(const TQelMetaEntry* e) { return ReadChars(e, qvPWideChar); }

// Each typed text setter goes through WriteText, WriteTextBytes or WriteChars with the kind the
// argument is given in.
void TQelVariableAccess::SetAsString(const TQelMetaEntry* e, std::u16string_view v) { WriteText(e, qvString, v); }
void TQelVariableAccess::SetAsWideString(const TQelMetaEntry* e, std::u16string_view v) {
  WriteText(e, qvWideString, v);
}
void TQelVariableAccess::SetAsUTF8String(const TQelMetaEntry* e, std::string_view v) {
  WriteTextBytes(e, qvUTF8String, v);
}
void TQelVariableAccess::SetAsAnsiString(const TQelMetaEntry* e, std::string_view v) {
  WriteTextBytes(e, qvAnsiString, v);
}
void TQelVariableAccess::SetAsPChar(const TQelMetaEntry* e, TQelAddr chars) { WriteChars(e, qvPChar, chars); }
void TQelVariableAccess::SetAsPAnsiChar(const TQelMetaEntry* e, TQelAddr chars) { WriteChars(e, qvPAnsiChar, chars); }
void TQelVariableAccess::SetAsPWideChar(const TQelMetaEntry* e, TQelAddr chars) { WriteChars(e, qvPWideChar, chars); }

}  // namespace vesk
