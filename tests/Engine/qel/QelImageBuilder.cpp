/*
 * Builds Qel machine images for tests in memory. TQelByteWriter appends little-endian integers and
 * length-prefixed texts to a string, and WriteMetaEntry uses it to lay out one metadata entry as
 * its version requires. TQelImageBuilder collects ops, labels, strings and metadata entries. Build
 * patches jump operands from bound labels, then writes header, code, string block and metadata
 * block in that order, and Load feeds the result to TQelPE. Labels may be bound after the jumps to
 * them are emitted, but every one must be bound before Build.
 */
#include "QelImageBuilder.h"

#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "Engine/qel/QelNativePlacement.h"
#include "Engine/qel/QelOpCodes.h"
#include "Engine/qel/QelRunOperation.h"
#include "Engine/qel/QelVarKinds.h"
#include "Engine/qel/QelUnitManager.h"

namespace vesk::test {

// Every wider writer goes through this byte writer, so the output is little-endian whatever the
// host's byte order.
TQelByteWriter& TQelByteWriter::U8(std::uint8_t v) {
  data_ += static_cast<char>(v);
  return *this;
}

TQelByteWriter& TQelByteWriter::U16(std::uint16_t v) {
  U8(static_cast<std::uint8_t>(v));
  return U8(static_cast<std::uint8_t>(v >> 8));
}

// The unsigned cast makes the shifts well defined for negative values: -2 is written as FE FF FF
// FF.
TQelByteWriter& TQelByteWriter::I32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(u >> (8 * i)));
  return *this;
}

TQelByteWriter& TQelByteWriter::Raw(std::string_view bytes) {
  data_ += bytes;
  return *this;
}

// The length prefix counts UTF-16 code units, not bytes: u"ab" becomes 02 00 00 00 61 00 62 00.
TQelByteWriter& TQelByteWriter::Utf16(std::u16string_view text) {
  I32(static_cast<std::int32_t>(text.size()));
  for (char16_t c : text) U16(c);
  return *this;
}

TQelByteWriter& TQelByteWriter::Bytes(std::string_view bytes) {
  I32(static_cast<std::int32_t>(bytes.size()));
  return Raw(bytes);
}

// Encoding 1 means UTF-16. Any other value writes one byte per character, so only characters below
// 0x80 or from 0xA0 to 0xFF pass: 0xE9 is written as E9, while 0x85 or 0x100 throw
// invalid_argument.
TQelByteWriter& TQelByteWriter::Encoded(std::uint8_t encoding, std::u16string_view text) {
  if (encoding == 1) return Utf16(text);
  I32(static_cast<std::int32_t>(text.size()));
  for (char16_t c : text) {
    if (c >= 0x80 && (c < 0xA0 || c > 0xFF)) throw std::invalid_argument("character outside the test builder's ANSI range");
    U8(static_cast<std::uint8_t>(c));
  }
  return *this;
}

// Fields go out in a fixed order, and the version gates some of them. From 3 on, an encoding byte
// is added and texts go through Encoded. From 6 on, an extra byte is written. From 2 on, the type
// list follows the parameter types; version 1 writes it only for classes, after the external part.
// From 4 on, external methods get their library data. From 5 on, a description is written.
void WriteMetaEntry(TQelByteWriter& w, const TQelEntrySpec& e) {
  const std::uint8_t v = e.Version;
  w.U8(v);
  if (v >= 3) w.U8(e.Encoding);
  w.U8(e.Kind);
  auto text = [&](const std::u16string& t) {
    if (v <= 2)
      w.Utf16(t);
    else
      w.Encoded(e.Encoding, t);
  };
  text(e.Name);
  text(e.UnitName);
  w.I32(e.CodePos).I32(e.Reserved1).I32(e.Reserved2);
  w.U8(e.HasSelf ? 1 : 0);
  w.I32(e.DynIndex);
  w.U8(e.CallConv);
  w.I32(e.ParamCount);
  w.U8(e.ResultType);
  w.U8(e.IsExternal ? 1 : 0);
  if (v >= 6) w.U8(e.Version6Byte);
  w.Bytes(e.ParamTypes);
  auto typeList = [&] {
    // The type list is a byte 1, a count, then a key, a value and a type code for each entry.
    w.U8(1).I32(static_cast<std::int32_t>(e.TypeList.size()));
    for (const auto& t : e.TypeList) w.I32(t.Key).I32(t.Value).U8(t.TypeCode);
  };
  if (v >= 2) typeList();
  // Library and external names are written as UTF-16 even when the entry's Encoding is ANSI.
  if (v >= 4 && e.IsExternal && e.Kind == mkMethod) {
    w.Utf16(e.LibraryName).Utf16(e.ExternalName).I32(e.ExternalIndex);
  }
  if (v == 1 && e.Kind == mkClass) typeList();
  if (e.Kind == mkClass) {
    w.U8(1).I32(static_cast<std::int32_t>(e.DynMethods.size()));
    for (std::int32_t d : e.DynMethods) w.I32(d);
  }
  if (v >= 5) w.Encoded(e.Encoding, e.Description);
}

namespace {
TQelEntrySpec Spec(std::uint8_t kind, std::u16string name, std::u16string unit) {
  TQelEntrySpec e;
  e.Kind = kind;
  e.Name = std::move(name);
  e.UnitName = std::move(unit);
  return e;
}
}  // namespace

// These three code positions are written into the header right after the marker.
TQelImageBuilder& TQelImageBuilder::SetEntries(std::int32_t initialization, std::int32_t second,
                                               std::int32_t finalization) {
  entries_[0] = initialization;
  entries_[1] = second;
  entries_[2] = finalization;
  return *this;
}

TQelImageBuilder& TQelImageBuilder::SetStringBlock(std::uint8_t version, std::uint8_t encoding) {
  stringVersion_ = version;
  stringEncoding_ = encoding;
  return *this;
}

// Returns the index the new op got, which callers use as a code position or as a jump to patch.
std::int32_t TQelImageBuilder::Emit(std::uint8_t opCode, std::int32_t operand1, std::int32_t operand2) {
  ops_.push_back(TQelOpDefault{opCode, operand1, operand2});
  return Here() - 1;
}

// Operand1 is written as 0 and recorded with the label. Build fills in the label's position, which
// is why forward jumps work.
std::int32_t TQelImageBuilder::EmitJump(std::uint8_t opCode, Label target, std::int32_t operand2) {
  const std::int32_t at = Emit(opCode, 0, operand2);
  fixups_.emplace_back(at, target.Id);
  return at;
}

// Patches Operand2 from the second label as well as Operand1 from the first.
std::int32_t TQelImageBuilder::EmitJump2(std::uint8_t opCode, Label first, Label second) {
  const std::int32_t at = EmitJump(opCode, first);
  fixups2_.emplace_back(at, second.Id);
  return at;
}

// -1 marks the label as unbound; Build throws if any jump still points at it.
TQelImageBuilder::Label TQelImageBuilder::NewLabel() {
  labels_.push_back(-1);
  return Label{static_cast<std::int32_t>(labels_.size()) - 1};
}

// Binds the label to the index the next emitted op will get. Binding it again moves it, and the
// last position wins.
void TQelImageBuilder::Bind(Label label) { labels_.at(static_cast<std::size_t>(label.Id)) = Here(); }

// Equal texts are not merged; each call adds a new entry to the string block.
std::int32_t TQelImageBuilder::AddString(std::u16string text) {
  strings_.push_back(std::move(text));
  return static_cast<std::int32_t>(strings_.size()) - 1;
}

std::int32_t TQelImageBuilder::AddMeta(TQelEntrySpec entry) {
  metas_.push_back(std::move(entry));
  return static_cast<std::int32_t>(metas_.size()) - 1;
}

// ParamCount is taken from paramTypes, which holds one type-code character per parameter.
std::int32_t TQelImageBuilder::AddMethod(std::u16string name, std::u16string unit, std::int32_t codePos,
                                         std::string paramTypes, std::uint8_t resultType) {
  TQelEntrySpec e = Spec(mkMethod, std::move(name), std::move(unit));
  e.CodePos = codePos;
  e.ParamCount = static_cast<std::int32_t>(paramTypes.size());
  e.ParamTypes = std::move(paramTypes);
  e.ResultType = resultType;
  return AddMeta(std::move(e));
}

// For a class, ParamCount holds the instance size and ParamTypes holds the parent's name.
std::int32_t TQelImageBuilder::AddClass(std::u16string name, std::u16string unit, std::int32_t size,
                                        std::string parent) {
  TQelEntrySpec e = Spec(mkClass, std::move(name), std::move(unit));
  e.ParamCount = size;
  e.ParamTypes = std::move(parent);
  return AddMeta(std::move(e));
}

// For a variable, CodePos holds the stack index.
std::int32_t TQelImageBuilder::AddVariable(std::u16string name, std::u16string unit, std::int32_t stackIndex,
                                           std::uint8_t typeCode) {
  TQelEntrySpec e = Spec(mkVariable, std::move(name), std::move(unit));
  e.CodePos = stackIndex;
  e.ResultType = typeCode;
  return AddMeta(std::move(e));
}

// Patching works on a copy, so Build can be called again and more code can be emitted afterwards.
std::string TQelImageBuilder::Build() const {
  std::vector<TQelOpDefault> ops = ops_;
  for (const auto& [op, label] : fixups_) {
    const std::int32_t target = labels_.at(static_cast<std::size_t>(label));
    if (target < 0) throw std::logic_error("unbound label");
    ops[static_cast<std::size_t>(op)].Operand1 = target;
  }
  for (const auto& [op, label] : fixups2_) {
    const std::int32_t target = labels_.at(static_cast<std::size_t>(label));
    if (target < 0) throw std::logic_error("unbound label");
    ops[static_cast<std::size_t>(op)].Operand2 = target;
  }
  TQelByteWriter w;
  w.Raw("ONDR_PE").U8(1).I32(entries_[0]).I32(entries_[1]).I32(entries_[2]);
  // Code block: a byte 2, a U16 6, the op count, then nine bytes for each op.
  w.U8(2).U16(6).I32(static_cast<std::int32_t>(ops.size()));
  for (const auto& op : ops) w.U8(op.OpCode).I32(op.Operand1).I32(op.Operand2);
  // String version 2 adds an encoding byte and writes through Encoded; version 1 always writes
  // UTF-16.
  w.U8(stringVersion_);
  if (stringVersion_ == 2) w.U8(stringEncoding_);
  w.I32(static_cast<std::int32_t>(strings_.size()));
  for (const auto& s : strings_) {
    if (stringVersion_ == 1)
      w.Utf16(s);
    else
      w.Encoded(stringEncoding_, s);
  }
  w.U8(1).I32(static_cast<std::int32_t>(metas_.size()));
  for (const auto& e : metas_) WriteMetaEntry(w, e);
  return w.Data();
}

// The stream is a local, so LoadFromStream must have read everything before it returns.
std::unique_ptr<TQelPE> TQelImageBuilder::Load() const {
  auto pe = std::make_unique<TQelPE>();
  TMemoryStream s(Build());
  pe->LoadFromStream(s);
  return pe;
}

// The call's Operand2 is the index this entry will get from AddMeta at the end. No entry may be
// added between these two points.
std::int32_t TQelImageBuilder::AddNativeStub(std::u16string name, std::u16string unit, std::string paramTypes,
                                             std::u16string library, std::uint8_t resultType) {
  TQelEntrySpec e;
  e.ResultType = resultType;
  e.Name = std::move(name);
  e.UnitName = std::move(unit);
  // A stub without a library uses the register convention; one with a library uses cdecl.
  e.CallConv = library.empty() ? ccRegister : ccCDecl;
  e.IsExternal = true;
  e.ParamCount = static_cast<std::int32_t>(paramTypes.size());
  e.ParamTypes = std::move(paramTypes);
  e.LibraryName = std::move(library);
  e.ExternalName = e.Name;
  const auto index = static_cast<std::int32_t>(metas_.size());
  if (!e.LibraryName.empty()) Emit(ocResolveExternal);
  // With a library, CodePos points at the resolve op before the call: if Here() was 10, the
  // resolve op sits at 10, Here() becomes 11, and CodePos is 10.
  e.CodePos = Here() - (e.LibraryName.empty() ? 0 : 1);
  Emit(ocCallNative, 0, index);
  Emit(ocReturn);
  return AddMeta(e);
}

std::int32_t TQelImageBuilder::AddNativeLoop(std::u16string name, std::u16string unit, std::string paramTypes,
                                             std::int32_t count, std::u16string key, std::u16string keyUnit,
                                             std::vector<std::int32_t> args, std::uint8_t result,
                                             std::vector<std::pair<std::int32_t, std::int32_t>> records,
                                             std::vector<std::pair<std::int32_t, std::u16string>> texts) {
  // If the same argument index appears twice, the later text wins, but both texts still enter the
  // string block.
  std::map<std::int32_t, std::int32_t> textOf;  // argument index -> string index
  for (auto& [index, text] : texts) textOf[index] = AddString(std::move(text));
  const std::int32_t start = Here();
  const Label loop = NewLabel(), end = NewLabel();
  Emit(ocPushIntA, 0);  // i, local 0
  Bind(loop);
  Emit(ocPushVarCopy, 0);
  // The body runs while i <= count - 1: count 3 runs it for i = 0, 1, 2, and count 0 does not run
  // it at all.
  Emit(ocPushIntA, count - 1);
  Emit(ocCompare, static_cast<std::int32_t>(qrGreater));
  EmitJump(ocJumpIfNotZero, end);
  Emit(ocPushNew, result);
  for (std::size_t k = 0; k < args.size(); ++k) {
    // i lies below the result cell and the arguments pushed so far.
    const auto kk = static_cast<std::int32_t>(k);
    // Each push moves i one cell deeper. At k = 2 the result cell and two arguments lie above i,
    // so i is at -3, which is -1 - kk.
    if (auto t = textOf.find(kk); t != textOf.end()) Emit(ocPushString, t->second);
    else if (args[k] == kLoopCounter) Emit(ocPushVarCopy, -1 - kk);
    // Below i lies the return position cell, then the last parameter.
    else if (args[k] == kLoopParameter) Emit(ocPushVarCopy, -3 - kk);
    else Emit(ocPushIntA, args[k]);
  }
  Emit(ocPushIntA, 0);  // where a call keeps its return position
  TQelEntrySpec e;
  e.Name = std::move(key);
  e.UnitName = std::move(keyUnit);
  e.IsExternal = true;
  e.ParamCount = static_cast<std::int32_t>(args.size());
  e.ParamTypes = std::string(args.size(), static_cast<char>(qvInteger));
  // Loop-parameter arguments take the enclosing method's last parameter type. Text and record
  // arguments then override their slots: a record gets qvRecord with the high bit set and a type
  // list entry naming its type.
  for (std::size_t k = 0; k < args.size(); ++k)
    if (args[k] == kLoopParameter && !paramTypes.empty()) e.ParamTypes[k] = paramTypes.back();
  for (const auto& [index, text] : textOf) e.ParamTypes[static_cast<std::size_t>(index)] = static_cast<char>(qvString);
  for (const auto& [index, type] : records) {
    e.ParamTypes[static_cast<std::size_t>(index)] = static_cast<char>(qvRecord | 0x80);
    e.TypeList.push_back(TQelRTTIEntry{index, type, qvRecord});
  }
  e.ResultType = result;
  // CodePos is the call op itself, and Operand2 is the index AddMeta on the next line gives this
  // entry.
  e.CodePos = Emit(ocCallNative, 0, static_cast<std::int32_t>(metas_.size()));
  AddMeta(e);
  // Pops the arguments together with the return-position cell; the count goes in the top byte of
  // Operand1.
  Emit(ocPopMany, static_cast<std::int32_t>((args.size() + 1) << 24), 0);
  Emit(ocPopA);  // the result cell
  Emit(ocLocalIncrement, 0, 1);
  EmitJump(ocJumpA, loop);
  Bind(end);
  // Drops the loop counter i before returning.
  Emit(ocPopA);
  Emit(ocReturn);
  return AddMethod(std::move(name), std::move(unit), start, std::move(paramTypes));
}

// The static mutex and set let each name register only once per process. A later call with the
// same name is ignored, even if it passes a different binder.
void RegisterTestUnit(const std::u16string& name, void (*binder)(TQelRunAccess&)) {
  static std::mutex lock;
  static std::set<std::u16string> registered;
  std::lock_guard<std::mutex> l(lock);
  if (!registered.insert(name).second) return;
  auto* unit = new TQelMethodUnit;  // the unit manager owns it
  unit->SetName(name);
  // The name is captured by value, so the source text "unit <name>;" does not depend on the
  // caller's string staying alive.
  unit->OnSource = [name](std::u16string& s) { s = u"unit " + name + u";"; };
  unit->MethodBinder = binder;
  TQelUnitManager::RegisterUnit(unit);
}

}  // namespace vesk::test
