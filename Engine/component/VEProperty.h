#pragma once
// Named, typed values of fourteen kinds with conversions between the kinds,
// comparison and a binary record, and ordered lists of them looked up by name.
// Component settings, prefab settings and flow-graph data are such lists.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/util/VEUniqueId.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

// Kind codes as stored in records.
enum TVEPropertyType : std::uint8_t {
  ptInt = 0,
  ptFloat = 1,
  ptBool = 2,
  ptPointer = 3,  // also Object
  ptString = 4,
  ptVec2 = 5,
  ptVec3 = 6,
  ptVec4 = 7,
  ptQuaternion = 8,
  ptMatrix3 = 9,
  ptMatrix4 = 10,
  ptPoint = 11,
  ptLevelObject = 12,
  ptMaterial = 13,
};

struct TVEPoint {
  std::int32_t x = 0, y = 0;
};

// What a property needs of a level object and of a material, declared here
// so that properties do not depend on the scene or material libraries. The
// level object base and the material implement them. A Pointer value that is
// read as a level object or material must hold the address of that interface
// (the address AsLevelObject or AsMaterial gave).
class IVELevelObjectReference {
 public:
  virtual TGUID GetReferenceGUID() const = 0;

 protected:
  ~IVELevelObjectReference() = default;
};

class IVEMaterialReference {
 public:
  virtual std::string GetReferenceName() const = 0;

 protected:
  ~IVEMaterialReference() = default;
};

class TVEProperty {
 public:
  explicit TVEProperty(std::string_view name = {});
  // Scripts may hold the property: their handle stops working here.
  ~TVEProperty();
  TVEProperty(const TVEProperty&) = delete;
  TVEProperty& operator=(const TVEProperty&) = delete;

  static std::unique_ptr<TVEProperty> FromInt(std::string_view name, std::int64_t v);
  static std::unique_ptr<TVEProperty> FromFloat(std::string_view name, float v);
  static std::unique_ptr<TVEProperty> FromBool(std::string_view name, bool v);
  static std::unique_ptr<TVEProperty> FromObject(std::string_view name, void* v);
  static std::unique_ptr<TVEProperty> FromPointer(std::string_view name, void* v);
  static std::unique_ptr<TVEProperty> FromString(std::string_view name, std::string_view v);
  static std::unique_ptr<TVEProperty> FromVec2(std::string_view name, const TGLVectorf2& v);
  static std::unique_ptr<TVEProperty> FromVec3(std::string_view name, const TGLVectorf3& v);
  static std::unique_ptr<TVEProperty> FromVec4(std::string_view name, const TGLVectorf4& v);
  static std::unique_ptr<TVEProperty> FromQuaternion(std::string_view name, const TVEQuaternion& v);
  static std::unique_ptr<TVEProperty> FromMatrix3(std::string_view name, const TGLMatrixf3& v);
  static std::unique_ptr<TVEProperty> FromMatrix4(std::string_view name, const TGLMatrixf4& v);
  static std::unique_ptr<TVEProperty> FromPoint(std::string_view name, const TVEPoint& v);
  static std::unique_ptr<TVEProperty> FromLevelObject(std::string_view name, IVELevelObjectReference* v);
  static std::unique_ptr<TVEProperty> FromMaterial(std::string_view name, IVEMaterialReference* v);

  const std::string& Name() const { return FName; }
  std::uint32_t NameHash() const { return FNameHash; }
  void SetName(std::string_view name);
  // Advanced by every SetName that changes a name, on any property: a
  // reader that keeps an entry found by name knows whether it still holds.
  static std::uint64_t RenameCount() { return FRenames.load(std::memory_order_relaxed); }
  // Advanced whenever a property starts or stops being a LevelObject, names
  // another object, joins a list as one or is freed as one: a reader that
  // indexes such properties by the object they name knows whether its index
  // still holds.
  static std::uint64_t ReferenceCount() { return FReferenceChanges.load(std::memory_order_acquire); }
  // For holders that take in properties made elsewhere.
  static void NoteReferencesMoved() { FReferenceChanges.fetch_add(1, std::memory_order_acq_rel); }
  std::uint8_t ValueType() const { return FKind; }
  // Nothing when the kind is the current one; else the kind with its default.
  void SetValueType(std::uint8_t kind);

  // Name, kind and value of the source. A LevelObject or Material copies only
  // its pointer, not a GUID or name text still waiting for resolution.
  void Assign(const TVEProperty& source);
  std::unique_ptr<TVEProperty> Duplicate() const;
  // Kind and value of the source; the name stays.
  void AssignValue(const TVEProperty& source);

  // Readers convert from the current kind and never change the property.
  std::int64_t AsInt() const;
  float AsFloat() const;
  bool AsBool() const;
  void* AsObject() const { return AsPointer(); }
  void* AsPointer() const;
  std::string AsString() const;
  TGLVectorf2 AsVec2() const;
  TGLVectorf3 AsVec3() const;
  TGLVectorf4 AsVec4() const;
  TVEQuaternion AsQuaternion() const;
  TGLMatrixf3 AsMatrix3() const;
  TGLMatrixf4 AsMatrix4() const;
  TVEPoint AsPoint() const;
  IVELevelObjectReference* AsLevelObject() const;
  IVEMaterialReference* AsMaterial() const;

  // Writers set their kind and value; all but SetString clear the string part.
  void SetInt(std::int64_t v);
  void SetFloat(float v);
  void SetBool(bool v);
  void SetObject(void* v) { SetPointer(v); }
  void SetPointer(void* v);
  void SetString(std::string_view v);
  void SetVec2(const TGLVectorf2& v);
  void SetVec3(const TGLVectorf3& v);
  void SetVec4(const TGLVectorf4& v);
  void SetQuaternion(const TVEQuaternion& v);
  void SetMatrix3(const TGLMatrixf3& v);
  void SetMatrix4(const TGLMatrixf4& v);
  void SetPoint(const TVEPoint& v);
  void SetLevelObject(IVELevelObjectReference* v);
  void SetMaterial(IVEMaterialReference* v);

  // Material: the material's name, else the name read from a record.
  std::string GetAsMaterialName() const;
  // LevelObject: the object's GUID, else the GUID text read from a record
  // (zero when it is none). The zero GUID for every other kind.
  TGUID GetAsGUID() const;
  // The string part for String, nil for unknown kinds, else the value bytes.
  void* GetValuePointer();

  // 0 equal, 1 not comparable or unequal, 2 less, 3 greater; with a bound,
  // 6 inside [other, upper] and 7 outside.
  std::int32_t Compare(const TVEProperty& other) const;
  std::int32_t Compare(const TVEProperty& other, const TVEProperty& upper) const;

  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

  // Kept for the property's users; the property itself never calls it.
  std::function<void(TVEProperty&)> OnChanged;

 private:
  template <class T>
  T Get() const;
  template <class T>
  void Put(std::uint8_t kind, const T& v);

  // Before the kind becomes kind.
  void NoteKind(std::uint8_t kind) {
    if (FKind == ptLevelObject || kind == ptLevelObject) NoteReferencesMoved();
  }

  static inline std::atomic<std::uint64_t> FRenames{0};
  static inline std::atomic<std::uint64_t> FReferenceChanges{0};
  std::string FName;
  std::uint32_t FNameHash = 0;
  std::uint8_t FKind = ptInt;
  std::string FString;
  alignas(8) unsigned char FValue[64] = {};
};

class TVEPropertyList {
 public:
  TVEPropertyList() = default;
  // Scripts may hold the list: their handle stops working here.
  ~TVEPropertyList();
  TVEPropertyList(const TVEPropertyList&) = delete;
  TVEPropertyList& operator=(const TVEPropertyList&) = delete;

  void Clear() {
    FItems.clear();
    ++FVersion;
  }
  // Advanced by every change of which entries the list holds (not by a
  // change of their values): a reader that keeps an entry knows whether it
  // is still listed.
  std::uint64_t Version() const { return FVersion; }
  // Copies of the source's entries, appended in order (after clearing when
  // asked). A list assigned to itself stays as it is.
  void Assign(const TVEPropertyList& source, bool clearFirst = true);
  std::unique_ptr<TVEPropertyList> Duplicate() const;
  // Last entry with that name (hash, then case-sensitive text); -1 when none.
  std::int32_t IndexOf(std::string_view name) const;
  bool HasValue(std::string_view name) const { return IndexOf(name) >= 0; }
  // The entry of that name; a missing one is appended as Int 0.
  TVEProperty& Value(std::string_view name);
  // Nil outside 0..Count-1. Inline: flow graphs read entries on every step of a loop.
  TVEProperty* Items(std::int32_t index) const {
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
  }
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  TVEProperty& Add(std::unique_ptr<TVEProperty> property);

  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  // The binary record in Base64 without fill.
  std::string ToString() const;
  void FromString(std::string_view text);

 private:
  std::vector<std::unique_ptr<TVEProperty>> FItems;
  std::uint64_t FVersion = 0;
};

}  // namespace vesk
