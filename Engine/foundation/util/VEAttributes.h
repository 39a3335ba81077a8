#pragma once
// Named values kept as text, converted on every typed read and write, and
// ordered lists of them that engine objects save with themselves as XML.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/foundation/util/VEVectors.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

class TVEAttribute {
 public:
  TVEAttribute() = default;
  TVEAttribute(const TVEAttribute&) = default;
  TVEAttribute& operator=(const TVEAttribute&) = default;
  ~TVEAttribute();
  explicit TVEAttribute(std::string_view name) { SetName(name); }

  void SetName(std::string_view name);
  const std::string& Name() const { return name_; }
  std::uint32_t NameHash() const { return nameHash_; }

  std::string Value;

  // Text that is no number reads as 0 (whole text: "12abc" is 0).
  bool GetAsBool() const;
  std::int64_t GetAsInt() const;
  float GetAsFloat() const;
  // The trimmed value split at every single blank; part i gives component i.
  TGLVectorf2 GetAsVec2() const;
  TGLVectorf3 GetAsVec3() const;
  TGLVectorf4 GetAsVec4() const;

  void SetAsBool(bool value);
  void SetAsInt(std::int64_t value);
  // Eight decimals, "." as the point.
  void SetAsFloat(float value);
  void SetAsVec2(const TGLVectorf2& v);
  void SetAsVec3(const TGLVectorf3& v);
  void SetAsVec4(const TGLVectorf4& v);

 private:
  std::string name_;
  std::uint32_t nameHash_ = 0;
};

// Owns its attributes; names need not be unique, look-up finds the first.
class TVEAttributeList {
 public:
  TVEAttributeList() = default;
  ~TVEAttributeList();
  void Clear() { items_.clear(); }
  // Appends a new, empty attribute even when the name exists.
  TVEAttribute* Add(std::string_view name);
  // Case-sensitive; -1 when none.
  std::int32_t IndexOf(std::string_view name) const;
  TVEAttribute* GetItemByName(std::string_view name) const;
  TVEAttribute* GetItemByIndex(std::int32_t index) const;
  TVEAttribute* operator[](std::string_view name) const { return GetItemByName(name); }
  std::int32_t GetCount() const { return static_cast<std::int32_t>(items_.size()); }
  // Ignored when out of range or absent.
  void Delete(std::int32_t index);
  void Delete(std::string_view name);

  // The named attribute converted, or `def` when no attribute has the name.
  std::string AsString(std::string_view name, std::string_view def) const;
  bool AsBool(std::string_view name, bool def) const;
  std::int64_t AsInt(std::string_view name, std::int64_t def) const;
  float AsFloat(std::string_view name, float def) const;
  TGLVectorf2 AsVec2(std::string_view name, const TGLVectorf2& def) const;
  TGLVectorf3 AsVec3(std::string_view name, const TGLVectorf3& def) const;
  TGLVectorf4 AsVec4(std::string_view name, const TGLVectorf4& def) const;
  // Sets the first attribute of the name, adding one when none exists.
  void SetAsString(std::string_view name, std::string_view text);

  void Assign(const TVEAttributeList& other);
  // One attribute per child element "attr" (exact name), in document order.
  void LoadFromXML(const TVEXMLElement& element);
  void SaveToXML(TVEXMLElement element) const;

 private:
  std::vector<std::unique_ptr<TVEAttribute>> items_;
};

}  // namespace vesk
