#pragma once
// The host's view of an assigned program image: finds units, classes and
// methods among its meta entries, binds native routines to external methods by
// binding key ("TStream.Read[0]" in unit "System.IO.Streams"), maps host
// classes to script classes, and reads and writes global variables.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Engine/qel/QelClassRegistry.h"
#include "Engine/qel/QelPEData.h"
#include "Engine/qel/QelRunType.h"

namespace vesk {

class TQelRunAccess;
class TQelExecutionData;

// Global variables by meta entry, with conversion to and from the variable's
// own kind. Character pointers are script addresses.
class TQelVariableAccess {
 public:
  TQelVariableAccess(TQelRunAccess& access, TQelStack& stack);
  ~TQelVariableAccess();
  TQelVariableAccess(const TQelVariableAccess&) = delete;
  TQelVariableAccess& operator=(const TQelVariableAccess&) = delete;

  std::uint8_t GetAsU8(const TQelMetaEntry* entry);
  std::int8_t GetAsS8(const TQelMetaEntry* entry);
  std::uint16_t GetAsU16(const TQelMetaEntry* entry);
  std::int16_t GetAsS16(const TQelMetaEntry* entry);
  std::uint32_t GetAsU32(const TQelMetaEntry* entry);
  std::int32_t GetAsS32(const TQelMetaEntry* entry);
  std::uint64_t GetAsU64(const TQelMetaEntry* entry);
  std::int64_t GetAsS64(const TQelMetaEntry* entry);
  float GetAsSingle(const TQelMetaEntry* entry);
  double GetAsDouble(const TQelMetaEntry* entry);
  TQelAddr GetAsPointer(const TQelMetaEntry* entry);
  std::u16string GetAsString(const TQelMetaEntry* entry);
  std::u16string GetAsWideString(const TQelMetaEntry* entry);
  std::string GetAsUTF8String(const TQelMetaEntry* entry);
  std::string GetAsAnsiString(const TQelMetaEntry* entry);
  // A pointer of another form points into a converted copy that stays valid
  // until the next call of the same getter.
  TQelAddr GetAsPChar(const TQelMetaEntry* entry);
  TQelAddr GetAsPAnsiChar(const TQelMetaEntry* entry);
  TQelAddr GetAsPWideChar(const TQelMetaEntry* entry);

  void SetAsU8(const TQelMetaEntry* entry, std::uint8_t value);
  void SetAsS8(const TQelMetaEntry* entry, std::int8_t value);
  void SetAsU16(const TQelMetaEntry* entry, std::uint16_t value);
  void SetAsS16(const TQelMetaEntry* entry, std::int16_t value);
  void SetAsU32(const TQelMetaEntry* entry, std::uint32_t value);
  void SetAsS32(const TQelMetaEntry* entry, std::int32_t value);
  void SetAsU64(const TQelMetaEntry* entry, std::uint64_t value);
  void SetAsS64(const TQelMetaEntry* entry, std::int64_t value);
  void SetAsSingle(const TQelMetaEntry* entry, float value);
  void SetAsDouble(const TQelMetaEntry* entry, double value);
  void SetAsPointer(const TQelMetaEntry* entry, TQelAddr value);
  void SetAsString(const TQelMetaEntry* entry, std::u16string_view value);
  void SetAsWideString(const TQelMetaEntry* entry, std::u16string_view value);
  void SetAsUTF8String(const TQelMetaEntry* entry, std::string_view value);
  void SetAsAnsiString(const TQelMetaEntry* entry, std::string_view value);
  // Zero-terminated characters at a script address; stored as they are when
  // the variable has the same form, else converted.
  void SetAsPChar(const TQelMetaEntry* entry, TQelAddr chars);
  void SetAsPAnsiChar(const TQelMetaEntry* entry, TQelAddr chars);
  void SetAsPWideChar(const TQelMetaEntry* entry, TQelAddr chars);

  TQelRunAccess& RunAccess() const { return access_; }
  TQelStack& Stack() const { return stack_; }

 private:
  enum class TSet { Integers, Numbers, Floating, Texts, Pointers };
  struct TCell {
    std::uint8_t Kind;
    TQelAddr Data;
  };
  TCell Find(const TQelMetaEntry* entry, TSet set) const;
  std::int64_t ReadInteger(const TCell& cell) const;
  long double ReadNumber(const TCell& cell) const;
  void WriteInteger(const TCell& cell, std::uint64_t bits, bool isSigned);
  void WriteFloat(const TCell& cell, long double value);
  std::u16string ReadText(const TQelMetaEntry* entry, std::uint8_t kind);
  std::string ReadTextBytes(const TQelMetaEntry* entry, std::uint8_t kind);
  TQelAddr ReadChars(const TQelMetaEntry* entry, std::uint8_t kind);
  void WriteText(const TQelMetaEntry* entry, std::uint8_t kind, std::u16string_view text);
  void WriteTextBytes(const TQelMetaEntry* entry, std::uint8_t kind, std::string_view bytes);
  void WriteChars(const TQelMetaEntry* entry, std::uint8_t kind, TQelAddr chars);
  TQelAddr TempHolder(std::uint8_t kind);

  TQelRunAccess& access_;
  TQelStack& stack_;
  // One holder per character-pointer kind for converted copies.
  TQelAddr tempHolders_[3] = {0, 0, 0};
};

class TQelRunAccess : public TQelObject {
 public:
  // Resolves the parent of every class entry.
  TQelRunAccess(TQelPE* image, TQelStack& stack);
  ~TQelRunAccess() override;

  TQelPE& Image() const { return *image_; }
  TQelRegisteredClassLib& ExceptionClassLib() { return exceptionClasses_; }
  TQelRegisteredClassLib& ClassLib() { return classes_; }
  TQelVariableAccess& Variables() { return *variables_; }

  // An empty unit name matches every unit; the later entry wins.
  TQelMetaEntry* FindClass(std::u16string_view name, std::u16string_view unitName) const;
  // The last element of modes may be pmResult: the last type is then the
  // result's. Modes and types of different lengths find nothing.
  TQelMetaEntry* FindMethod(std::u16string_view name, std::u16string_view unitName,
                            std::span<const TQelParamMode> modes, std::span<const std::uint8_t> types) const;
  TQelMetaEntry* GetParentClass(const TQelMetaEntry* classEntry) const { return classEntry->ParentClass; }
  bool InheritsFrom(const TQelMetaEntry* ancestor, const TQelMetaEntry* classEntry, bool allowSame) const;
  // EQelRunTimeCallError when no host class is registered for the entry.
  bool IsNativeInstanceOf(const TQelNativeClass* objectClass, const TQelMetaEntry* classEntry) const;
  bool HasUnit(std::u16string_view unitName) const;
  std::int32_t IndexOfMeta(const TQelMetaEntry* entry) const;

  // The routine handle in the native-call operation of an external method;
  // unknown keys and methods that are not bound natively give 0 and are not
  // changed.
  TQelHandleTable::THandle GetMethod(std::u16string_view key, std::u16string_view unitName) const;
  void SetMethod(std::u16string_view key, std::u16string_view unitName, TQelHandleTable::THandle routine);
  // True when the image declares the key as an external method that a native binds.
  bool HasNativeCall(std::u16string_view key, std::u16string_view unitName) const {
    return NativeCallOf(key, unitName) != nullptr;
  }
  std::u16string GetMethodName(std::int32_t index) const;

  void RegisterClass(const TQelNativeClass* hostClass, std::u16string_view className, std::u16string_view unitName);
  void RegisterException(const TQelNativeClass* hostClass, std::u16string_view className,
                         std::u16string_view unitName);

  static std::u16string_view ExtractMethodName(std::u16string_view text);
  static constexpr std::uint8_t kNativeCallOpCode = 19;

  // The execution data that owns this access (binders add their routines
  // there); nil for an access made on its own.
  TQelExecutionData* Data = nullptr;

 private:
  TQelOpDefault* NativeCallOf(std::u16string_view key, std::u16string_view unitName) const;
  // Key and unit lookups through an index of the image's entries (name hash
  // and unit hash), built when first asked and again when the entries
  // changed, so binding thousands of keys is linear, not quadratic.
  struct TIndex {
    std::int32_t Count = -1;
    // (name hash, unit hash) -> entries, the later first.
    std::unordered_map<std::uint64_t, std::vector<std::int32_t>> Keys;
    // unit hash -> one entry of each unit name with that hash.
    std::unordered_map<std::uint32_t, std::vector<std::int32_t>> Units;
  };
  const TIndex& Index() const;

  TQelPE* image_;
  mutable std::mutex indexLock_;
  mutable TIndex index_;
  TQelRegisteredClassLib exceptionClasses_;
  TQelRegisteredClassLib classes_;
  std::unique_ptr<TQelVariableAccess> variables_;
};

}  // namespace vesk
