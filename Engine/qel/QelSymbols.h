#pragma once
// The compiler's symbol model of a script unit and its binary stream format.
// Nothing here runs scripts: the model is kept so that cached compiled units
// read and write intact. Each class writes its base's block, then its own
// (version byte, fields); symbols in lists and optional members are preceded
// by their registry class name. References are written as the target's
// unique name and recorded in a name weaver on reading; linking them is the
// compiler's step, so a reference keeps its name until then.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/qel/QelBaseTypes.h"
#include "Engine/qel/QelPEData.h"

namespace vesk {

class TQelBaseType;

struct TQelSymbolRef {
  TQelBaseType* Target = nullptr;
  // The unique name read from a stream, written again while no target is set.
  std::u16string Name;
  std::u16string StreamName() const;
};

struct TQelWeaverReference {
  std::u16string Name;
  std::uint32_t Hash;
  TQelSymbolRef* Address;
};
struct TQelNameWeaverEntity {
  std::uint32_t Hash;
  std::vector<TQelWeaverReference> References;
};
// Recorded references, 256 buckets by the 8-bit sum of the lower-cased name.
class TQelNameWeaver {
 public:
  std::array<std::vector<std::unique_ptr<TQelNameWeaverEntity>>, 256> Buckets;
};
void RecordReference(TQelNameWeaver* weaver, const std::u16string& name, TQelSymbolRef* address);

class TQelSymbolReader;
class TQelSymbolWriter;

struct TQelSymbolClass {
  std::u16string Name;
  std::function<std::unique_ptr<TQelBaseType>()> Create;
};

class TQelBaseType : public TQelObject {
 public:
  using TNameChange = std::function<void(TQelBaseType& sender, const std::u16string& oldName,
                                         const std::u16string& newName)>;
  TQelBaseType();
  virtual const TQelSymbolClass& SymbolClass() const;

  void LoadFromStream(TStream& s, TQelNameWeaver* weaver);
  void SaveToStream(TStream& s) const;
  // -1 keeps the declaration number.
  virtual std::u16string GetUniqueName(std::int32_t index = -1) const;
  virtual std::u16string GetDescription() const { return GetFullName(this); }
  static std::u16string GetFullName(const TQelBaseType* symbol);

  const std::u16string& Name() const { return name_; }
  std::uint32_t NameHash() const { return nameHash_; }
  void SetName(std::u16string name);
  const std::u16string& UniqueName() const;
  std::uint32_t UniqueNameHash() const;
  // After a change of unit, declaration number or parent.
  void UpdateUniqueName();
  TQelBaseType* Parent() const { return ParentRef.Target; }

  std::u16string UnitName;
  std::int32_t UnitValue = 0;
  std::uint8_t Byte6 = 2;
  std::int32_t DeclarationNumber = 0;
  std::uint8_t Byte8 = 0;
  std::u16string Text1, Text2;
  TQelSymbolRef Ref1;
  TQelSymbolRef ParentRef;
  std::int32_t Int1 = 0, Int2 = 0;
  std::array<std::uint8_t, 14> Extra{};
  TNameChange OnNameChange;

  // Each level reads and writes its own block after its base's; false when
  // the stream ended at a version byte, which ends the object's reading.
  virtual bool ReadBlocks(TQelSymbolReader& r);
  virtual void WriteBlocks(TQelSymbolWriter& w) const;

 private:
  std::u16string name_;
  std::uint32_t nameHash_ = 0;
  // Computed on first use: a constructor cannot ask the derived class.
  mutable std::u16string uniqueName_;
  mutable std::uint32_t uniqueHash_ = 0;
  mutable bool uniqueStale_ = true;
};

// Owns its items unless told otherwise; keeps 42 name buckets.
class TQelBaseTypeList : public TQelObject {
 public:
  static constexpr std::int32_t kBucketCount = 42;
  ~TQelBaseTypeList() override;

  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  TQelBaseType* GetItem(std::int32_t index) const;
  void SetItem(std::int32_t index, TQelBaseType* item);
  // The list becomes the item's name-change handler.
  void Add(TQelBaseType* item);
  void Clear();
  static std::int32_t BucketIndex(std::u16string_view name);
  // Empty before the first item.
  const std::vector<TQelBaseType*>* Bucket(std::int32_t index) const;

  void Read(TQelSymbolReader& r);
  void Write(TQelSymbolWriter& w) const;

  bool OwnsItems = true;
  bool Flag2 = true;

 private:
  void Unbucket(TQelBaseType* item, std::u16string_view name);
  void Attach(TQelBaseType* item);

  std::vector<TQelBaseType*> items_;
  std::vector<std::vector<TQelBaseType*>> buckets_;
  // Items read into a list that does not own them: kept until the list goes.
  std::vector<std::unique_ptr<TQelBaseType>> readOwned_;
};

class TQelIntegerList : public TQelObject {
 public:
  std::int32_t GetItem(std::int32_t index) const;
  void SetItem(std::int32_t index, std::int32_t value);
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  void Add(std::int32_t value) { items_.push_back(value); }
  void Read(TQelSymbolReader& r);
  void Write(TQelSymbolWriter& w) const;

 private:
  std::vector<std::int32_t> items_;
};

class TQelMethodLists : public TQelObject {
 public:
  std::array<TQelIntegerList, 4> Lists;
  void Read(TQelSymbolReader& r);
  void Write(TQelSymbolWriter& w) const;
};

struct TQelLinkOpCode {
  TQelOpDefault Op{};
  std::u16string Text;
  std::int32_t Value = 0;
  std::uint8_t Flag = 0;
};
class TQelLinkOpCodeList : public TQelObject {
 public:
  std::vector<TQelLinkOpCode> Items;
  void Read(TQelSymbolReader& r);
  void Write(TQelSymbolWriter& w) const;
};

struct TQelRTTIField {
  std::int32_t Offset = 0;
  std::int32_t SizeOrRef = 0;
  std::uint8_t TypeCode = 0;
  TQelSymbolRef RecordType;  // type code 42 only
};
class TQelClassRTTI : public TQelBaseType {
 public:
  const TQelSymbolClass& SymbolClass() const override;
  // Replaces the base block.
  bool ReadBlocks(TQelSymbolReader& r) override;
  void WriteBlocks(TQelSymbolWriter& w) const override;
  std::vector<TQelRTTIField> Fields;
};

class TQelUsedByList : public TQelBaseType {
 public:
  const TQelSymbolClass& SymbolClass() const override;
  bool ReadBlocks(TQelSymbolReader& r) override;
  void WriteBlocks(TQelSymbolWriter& w) const override;
  std::vector<TQelSymbolRef> Items;
};

class TQelType : public TQelBaseType {
 public:
  const TQelSymbolClass& SymbolClass() const override;
  bool ReadBlocks(TQelSymbolReader& r) override;
  void WriteBlocks(TQelSymbolWriter& w) const override;
  std::uint8_t TypeCode = 0;
  std::int32_t Size = 0;
  std::uint8_t TypeByte = 0;
};

class TQelEnum : public TQelType {
 public:
  const TQelSymbolClass& SymbolClass() const override;
};
class TQelSetOf : public TQelType {
 public:
  const TQelSymbolClass& SymbolClass() const override;
};

class TQelConstant : public TQelBaseType {
 public:
  const TQelSymbolClass& SymbolClass() const override;
  bool ReadBlocks(TQelSymbolReader& r) override;
  void WriteBlocks(TQelSymbolWriter& w) const override;
  TQelSymbolRef TypeRef;
  std::u16string Value;
};

class TQelRecord : public TQelType {
 public:
  TQelRecord();
  const TQelSymbolClass& SymbolClass() const override;
  std::u16string GetUniqueName(std::int32_t index = -1) const override;
  bool ReadBlocks(TQelSymbolReader& r) override;
  void WriteBlocks(TQelSymbolWriter& w) const override;
  TQelBaseTypeList Fields;
  TQelClassRTTI ManagedFields;
  std::int32_t RecordValue = 0;
};

class TQelCodeElement : public TQelBaseType {
 public:
  const TQelSymbolClass& SymbolClass() const override;
  bool ReadBlocks(TQelSymbolReader& r) override;
  void WriteBlocks(TQelSymbolWriter& w) const override;
  std::int32_t CodeInt1 = 0, CodeInt2 = 0;
  std::uint8_t CodeByte = 0;
};

class TQelVariable : public TQelCodeElement {
 public:
  const TQelSymbolClass& SymbolClass() const override;
  bool ReadBlocks(TQelSymbolReader& r) override;
  void WriteBlocks(TQelSymbolWriter& w) const override;
  TQelSymbolRef TypeRef;
  std::array<std::uint8_t, 4> Flags{};
};

class TQelParameter : public TQelVariable {
 public:
  const TQelSymbolClass& SymbolClass() const override;
  bool ReadBlocks(TQelSymbolReader& r) override;
  void WriteBlocks(TQelSymbolWriter& w) const override;
  std::uint8_t Mode = 0;
};

class TQelArray : public TQelType {
 public:
  TQelArray();
  const TQelSymbolClass& SymbolClass() const override;
  std::u16string GetUniqueName(std::int32_t index = -1) const override;
  bool ReadBlocks(TQelSymbolReader& r) override;
  void WriteBlocks(TQelSymbolWriter& w) const override;
  std::array<std::int32_t, 3> Ints{};
  std::uint8_t ArrayByte = 0;
  // Its parent is the array.
  std::unique_ptr<TQelBaseType> ElementVariable;
  TQelClassRTTI ManagedFields;
};

class TQelParamExpression : public TQelBaseType {
 public:
  const TQelSymbolClass& SymbolClass() const override;
  bool ReadBlocks(TQelSymbolReader& r) override;
  void WriteBlocks(TQelSymbolWriter& w) const override;
  std::int32_t Value = 0;
  TQelSymbolRef First, Second;
};

class TQelClass : public TQelType {
 public:
  const TQelSymbolClass& SymbolClass() const override;
  std::u16string GetUniqueName(std::int32_t index = -1) const override;
  bool ReadBlocks(TQelSymbolReader& r) override;
  void WriteBlocks(TQelSymbolWriter& w) const override;
  // The unit lists flagged classes separately.
  bool IsFlagged() const { return ClassBytes[1] != 0; }
  TQelBaseTypeList Members;
  TQelClassRTTI ManagedFields;
  std::uint8_t ClassByte = 0;
  std::array<std::int32_t, 3> Ints{};
  std::array<std::uint8_t, 3> ClassBytes{};
  std::uint8_t V2Byte = 0, V3Byte = 0;
  TQelSymbolRef V3Ref;
};

class TQelMethod : public TQelCodeElement {
 public:
  const TQelSymbolClass& SymbolClass() const override;
  // Full name, parameter types and result type.
  std::u16string GetDescription() const override;
  bool ReadBlocks(TQelSymbolReader& r) override;
  void WriteBlocks(TQelSymbolWriter& w) const override;
  bool IsExternal() const { return Head[2] != 0; }
  std::array<std::uint8_t, 3> Head{};
  std::uint8_t V4Byte1 = 0, V4Byte2 = 0;
  std::int32_t V4Int = 0;
  std::array<std::uint8_t, 6> Bytes6{};
  std::uint8_t ByteA = 0, ByteB = 0;
  std::int32_t IntA = 0;
  std::unique_ptr<TQelBaseType> ResultVariable;
  std::int32_t IntB = 0;
  std::uint8_t ByteC = 0;
  TQelMethodLists MethodLists;
  std::u16string LibraryName, ExternalName;
  std::int32_t ExternalIndex = 0;
  TQelSymbolRef V3Ref;
  // Local symbols; the parameters are the TQelParameter items of the first.
  TQelBaseTypeList Declarations1, Declarations2;
  TQelLinkOpCodeList Code;
  TQelUsedByList UsedBy;
};

class TQelProperty : public TQelBaseType {
 public:
  const TQelSymbolClass& SymbolClass() const override;
  bool ReadBlocks(TQelSymbolReader& r) override;
  void WriteBlocks(TQelSymbolWriter& w) const override;
  std::uint8_t PropertyByte = 0;
  std::array<TQelSymbolRef, 3> Refs;
  TQelBaseTypeList IndexParameters;
  std::array<std::uint8_t, 2> V2Bytes{};
};

class TQelLinkString : public TQelBaseType {
 public:
  const TQelSymbolClass& SymbolClass() const override;
  std::u16string GetUniqueName(std::int32_t index = -1) const override;
  bool ReadBlocks(TQelSymbolReader& r) override;
  void WriteBlocks(TQelSymbolWriter& w) const override;
  std::u16string Text;
  std::int32_t Number = 0;
  TQelSymbolRef Owner;
};

class TQelLinkStringList : public TQelObject {
 public:
  std::vector<std::unique_ptr<TQelLinkString>> Items;
  std::int32_t Counter = 1;
  void Clear() {
    Items.clear();
    Counter = 1;
  }
  void Read(TQelSymbolReader& r);
  void Write(TQelSymbolWriter& w) const;
};

class TQelMethodVariable : public TQelType {
 public:
  TQelMethodVariable();
  const TQelSymbolClass& SymbolClass() const override;
  bool ReadBlocks(TQelSymbolReader& r) override;
  void WriteBlocks(TQelSymbolWriter& w) const override;
  std::unique_ptr<TQelBaseType> Signature;
};

class TQelUnit : public TQelBaseType {
 public:
  // Entered in the process-wide list of units for its lifetime.
  TQelUnit();
  ~TQelUnit() override;
  const TQelSymbolClass& SymbolClass() const override;
  bool ReadBlocks(TQelSymbolReader& r) override;
  void WriteBlocks(TQelSymbolWriter& w) const override;
  // Classes, flagged classes and methods from the declaration lists.
  void RebuildDerivedLists();
  static std::int32_t LiveUnitCount();

  // Case-insensitive, sorted, without duplicates.
  void AddName(std::u16string name);
  const std::vector<std::u16string>& Names() const { return names_; }
  TQelBaseTypeList TypeDeclarations, CodeDeclarations;
  TQelLinkStringList Strings;
  TQelBaseTypeList Declarations3, Declarations4;
  std::unique_ptr<TQelBaseType> UnitMethod;
  std::uint8_t UnitByte = 0;

  std::vector<TQelClass*> Classes, FlaggedClasses;
  std::vector<TQelMethod*> Methods;

 private:
  std::vector<std::u16string> names_;
};

// The registry of symbol classes that streams name.
void RegisterSymbolClass(const TQelSymbolClass* symbolClass);
const TQelSymbolClass* FindSymbolClass(std::u16string_view name);
std::u16string GetSymbolClassName(const TQelSymbolClass* symbolClass);
std::int32_t SymbolClassCount();

// Writes the symbol's class name (empty for nil), then the symbol.
void WriteSymbol(TStream& s, const TQelBaseType* symbol);
// Nil for the empty class name; EQelInvalidDataStream for a class name the
// registry does not know.
std::unique_ptr<TQelBaseType> ReadSymbol(TStream& s, TQelNameWeaver* weaver);

class TQelUnitCacheMngr : public TQelObject {
 public:
  ~TQelUnitCacheMngr() override { Clear(); }
  void Add(std::unique_ptr<TQelUnit> unit) { units_.push_back(std::move(unit)); }
  std::int32_t Count() const { return static_cast<std::int32_t>(units_.size()); }
  void Clear() { units_.clear(); }

 private:
  std::vector<std::unique_ptr<TQelUnit>> units_;
};

}  // namespace vesk
