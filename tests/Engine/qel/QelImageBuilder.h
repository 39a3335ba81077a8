#pragma once
// Test-only writer of program images ("ONDR_PE"), written from the format
// itself and sharing no code with the loader, so that a fault in one does not
// hide in the other. TQelByteWriter puts single fields; TQelImageBuilder lays
// out whole images, with a small assembler for the operation list (labels
// that resolve on Build).
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/qel/QelPEData.h"
#include "Engine/qel/QelRunTimeClasses.h"

namespace vesk {
class TQelRunAccess;
}

namespace vesk::test {

class TQelByteWriter {
 public:
  TQelByteWriter& U8(std::uint8_t v);
  TQelByteWriter& U16(std::uint16_t v);
  TQelByteWriter& I32(std::int32_t v);
  TQelByteWriter& Raw(std::string_view bytes);
  // int32 code-unit count, then UTF-16LE.
  TQelByteWriter& Utf16(std::u16string_view text);
  // int32 byte count, then the bytes.
  TQelByteWriter& Bytes(std::string_view bytes);
  // int32 length, then by encoding 0 (ANSI: only ASCII and U+00A0..U+00FF,
  // which Windows-1252 holds at the same values) or 1 (UTF-16LE).
  TQelByteWriter& Encoded(std::uint8_t encoding, std::u16string_view text);

  const std::string& Data() const { return data_; }

 private:
  std::string data_;
};

struct TQelEntrySpec {
  std::uint8_t Version = 6;
  std::uint8_t Encoding = 1;  // entries of version 3 and later
  std::uint8_t Kind = mkMethod;
  std::u16string Name;
  std::u16string UnitName;
  std::int32_t CodePos = 0;
  std::int32_t Reserved1 = 0;
  std::int32_t Reserved2 = 0;
  bool HasSelf = false;
  std::int32_t DynIndex = -1;
  std::uint8_t CallConv = 0;
  std::int32_t ParamCount = 0;
  std::uint8_t ResultType = 0;
  bool IsExternal = false;
  std::uint8_t Version6Byte = 0;
  std::string ParamTypes;
  std::vector<TQelRTTIEntry> TypeList;
  std::u16string LibraryName;
  std::u16string ExternalName;
  std::int32_t ExternalIndex = -1;
  std::vector<std::int32_t> DynMethods;
  std::u16string Description;
};

// Writes one meta entry as its version lays it out.
void WriteMetaEntry(TQelByteWriter& w, const TQelEntrySpec& e);

class TQelImageBuilder {
 public:
  struct Label {
    std::int32_t Id;
  };

  TQelImageBuilder& SetEntries(std::int32_t initialization, std::int32_t second, std::int32_t finalization);
  // String block version 1 (UTF-16) or 2 with an encoding for all strings.
  TQelImageBuilder& SetStringBlock(std::uint8_t version, std::uint8_t encoding = 1);

  // Assembler: operations in code order; the position of the new operation.
  std::int32_t Emit(std::uint8_t opCode, std::int32_t operand1 = 0, std::int32_t operand2 = 0);
  // An operand that holds the code position of a label, fixed up on Build.
  std::int32_t EmitJump(std::uint8_t opCode, Label target, std::int32_t operand2 = 0);
  // Both operands hold label positions (try blocks).
  std::int32_t EmitJump2(std::uint8_t opCode, Label first, Label second);
  Label NewLabel();
  void Bind(Label label);
  std::int32_t Here() const { return static_cast<std::int32_t>(ops_.size()); }

  std::int32_t AddString(std::u16string text);
  std::int32_t AddMeta(TQelEntrySpec entry);
  std::int32_t AddMethod(std::u16string name, std::u16string unit, std::int32_t codePos, std::string paramTypes = {},
                         std::uint8_t resultType = 0);
  std::int32_t AddClass(std::u16string name, std::u16string unit, std::int32_t size, std::string parent = {});
  std::int32_t AddVariable(std::u16string name, std::u16string unit, std::int32_t stackIndex, std::uint8_t typeCode);
  // An external method of `unit` whose code calls its native (resolved
  // first when it names a library: then in the C convention).
  std::int32_t AddNativeStub(std::u16string name, std::u16string unit, std::string paramTypes,
                             std::u16string library = {}, std::uint8_t resultType = 0);
  // The method `name` of `unit` (parameters `paramTypes`):
  //   for i := 0 to count - 1 do key(args...)
  // where `key` is an external of `keyUnit` with integer arguments, each a
  // constant or, for kLoopCounter, i; its result (of kind `result`) is dropped.
  static constexpr std::int32_t kLoopCounter = INT32_MIN;
  // `records` names the arguments that are records by reference (argument
  // index, record type meta): their constants are the records' addresses.
  // kLoopParameter passes the method's last parameter (of its kind); `texts`
  // names the arguments that are string constants (argument index, text).
  static constexpr std::int32_t kLoopParameter = INT32_MIN + 1;
  std::int32_t AddNativeLoop(std::u16string name, std::u16string unit, std::string paramTypes, std::int32_t count,
                             std::u16string key, std::u16string keyUnit, std::vector<std::int32_t> args,
                             std::uint8_t result, std::vector<std::pair<std::int32_t, std::int32_t>> records = {},
                             std::vector<std::pair<std::int32_t, std::u16string>> texts = {});

  const std::vector<TQelEntrySpec>& Metas() const { return metas_; }
  const std::vector<TQelOpDefault>& Operations() const { return ops_; }
  const std::vector<std::u16string>& Strings() const { return strings_; }

  std::string Build() const;
  std::unique_ptr<TQelPE> Load() const;

 private:
  std::int32_t entries_[3] = {0, 0, 0};
  std::uint8_t stringVersion_ = 1;
  std::uint8_t stringEncoding_ = 1;
  std::vector<TQelOpDefault> ops_;
  std::vector<std::pair<std::int32_t, std::int32_t>> fixups_;  // operation, label
  std::vector<std::pair<std::int32_t, std::int32_t>> fixups2_;  // the same, second operand
  std::vector<std::int32_t> labels_;
  std::vector<std::u16string> strings_;
  std::vector<TQelEntrySpec> metas_;
};

// Parameter kind codes as a type string.
inline std::string Kinds(std::initializer_list<std::uint8_t> kinds) { return std::string(kinds.begin(), kinds.end()); }

// Registers a method unit of test natives, once per process and name.
void RegisterTestUnit(const std::u16string& name, void (*binder)(TQelRunAccess&));

// The free blocks of the memory manager after one run of round (the pooled
// cells have settled then) and after two more: equal when every record a
// round makes goes with it.
template <class Round>
std::pair<std::int32_t, std::int32_t> FreeBlocksAroundRounds(TQelRunTimeClasses& classes, Round round) {
  round();
  const std::int32_t settled = classes.MemoryManager().Top();
  round();
  round();
  return {settled, classes.MemoryManager().Top()};
}

}  // namespace vesk::test
