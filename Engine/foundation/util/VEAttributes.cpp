/*
 * Stores named text values and converts them on each typed read or write: integers and floats
 * through TVEConverter, vectors as blank-separated component lists. TVEAttributeList owns its
 * attributes through unique_ptr. It finds them by a linear scan that compares the stored name hash
 * before the name, and falls back to the caller's default when a name is absent. Lists copy by
 * name and value, and load from and save to child elements named "attr" that carry "name" and
 * "value" attributes.
 */
#include "Engine/foundation/util/VEAttributes.h"

#include "Engine/foundation/util/VEHostObjects.h"

#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

TVEAttribute::~TVEAttribute() { VEForgetHostObject(this); }

TVEAttributeList::~TVEAttributeList() { VEForgetHostObject(this); }


namespace {

// Components the text does not supply keep the zero from v{}, and parts past V::size are ignored.
// Two blanks in a row give an empty part: "1  2" read as a 3-vector gives 1, then the empty part
// between the blanks, then 2, so (1, 0, 2).
template <class V>
V ReadVector(std::string_view text) {
  V v{};
  // Trimmed of blanks and control characters, split at single blanks.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  int i = 0;
  while (i < V::size) {
    const std::size_t blank = text.find(' ');
    v[i++] = NumberToFloat(TVEConverter::TextToFloat(text.substr(0, blank), 0));
    // With no blank left, npos + 1 would wrap to 0, so without this break the same last part would
    // be read into every remaining component.
    if (blank == std::string_view::npos) break;
    text.remove_prefix(blank + 1);
  }
  return v;
}

template <class V>
std::string WriteVector(const V& v) {
  // Components are joined by single blanks, the form ReadVector splits, so a vector written here
  // reads back with the same number of parts.
  std::string text;
  for (int i = 0; i < V::size; ++i) {
    if (i > 0) text += ' ';
    text += TVEConverter::FloatToText(v[i], 8);
  }
  return text;
}

}  // namespace

// --- TVEAttribute ----------------------------------------------------------------------------

void TVEAttribute::SetName(std::string_view name) {
  // The hash is recomputed on each rename so that IndexOf, which compares hashes before names,
  // keeps finding the attribute.
  name_ = name;
  nameHash_ = StringHash(name, false);
}

// Goes through the integer reading: "2" is true, while "true" or "yes" are not numbers and read as
// false.
bool TVEAttribute::GetAsBool() const { return GetAsInt() != 0; }
std::int64_t TVEAttribute::GetAsInt() const { return TVEConverter::TextToInt64(Value, 0); }
float TVEAttribute::GetAsFloat() const { return NumberToFloat(TVEConverter::TextToFloat(Value, 0)); }
TGLVectorf2 TVEAttribute::GetAsVec2() const { return ReadVector<TGLVectorf2>(Value); }
TGLVectorf3 TVEAttribute::GetAsVec3() const { return ReadVector<TGLVectorf3>(Value); }
TGLVectorf4 TVEAttribute::GetAsVec4() const { return ReadVector<TGLVectorf4>(Value); }

// Written as "1" or "0" so that GetAsBool reads the same value back.
void TVEAttribute::SetAsBool(bool value) { Value = value ? "1" : "0"; }
void TVEAttribute::SetAsInt(std::int64_t value) { Value = TVEConverter::Int64ToText(value); }
void TVEAttribute::SetAsFloat(float value) { Value = TVEConverter::FloatToText(value, 8); }
void TVEAttribute::SetAsVec2(const TGLVectorf2& v) { Value = WriteVector(v); }
void TVEAttribute::SetAsVec3(const TGLVectorf3& v) { Value = WriteVector(v); }
void TVEAttribute::SetAsVec4(const TGLVectorf4& v) { Value = WriteVector(v); }

// --- TVEAttributeList ------------------------------------------------------------------------

TVEAttribute* TVEAttributeList::Add(std::string_view name) {
  // Each attribute lives in its own heap object, so the returned pointer stays valid when the
  // vector grows, until Delete, Clear, Assign or LoadFromXML removes it.
  items_.push_back(std::make_unique<TVEAttribute>(name));
  return items_.back().get();
}

std::int32_t TVEAttributeList::IndexOf(std::string_view name) const {
  // The hash is computed once per lookup, and the string compare runs only on a hash match.
  const std::uint32_t hash = StringHash(name, false);
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->NameHash() == hash && items_[i]->Name() == name) return static_cast<std::int32_t>(i);
  return -1;
}

TVEAttribute* TVEAttributeList::GetItemByName(std::string_view name) const {
  // IndexOf gives -1 for an absent name, which the range check in GetItemByIndex turns into
  // nullptr.
  return GetItemByIndex(IndexOf(name));
}

TVEAttribute* TVEAttributeList::GetItemByIndex(std::int32_t index) const {
  return index >= 0 && index < GetCount() ? items_[index].get() : nullptr;
}

void TVEAttributeList::Delete(std::int32_t index) {
  if (index >= 0 && index < GetCount()) items_.erase(items_.begin() + index);
}

void TVEAttributeList::Delete(std::string_view name) { Delete(IndexOf(name)); }

std::string TVEAttributeList::AsString(std::string_view name, std::string_view def) const {
  const TVEAttribute* a = GetItemByName(name);
  // A present attribute with an empty value returns the empty text, not def.
  return a ? a->Value : std::string(def);
}

bool TVEAttributeList::AsBool(std::string_view name, bool def) const {
  const TVEAttribute* a = GetItemByName(name);
  return a ? a->GetAsBool() : def;
}

std::int64_t TVEAttributeList::AsInt(std::string_view name, std::int64_t def) const {
  const TVEAttribute* a = GetItemByName(name);
  return a ? a->GetAsInt() : def;
}

float TVEAttributeList::AsFloat(std::string_view name, float def) const {
  const TVEAttribute* a = GetItemByName(name);
  return a ? a->GetAsFloat() : def;
}

TGLVectorf2 TVEAttributeList::AsVec2(std::string_view name, const TGLVectorf2& def) const {
  const TVEAttribute* a = GetItemByName(name);
  return a ? a->GetAsVec2() : def;
}

TGLVectorf3 TVEAttributeList::AsVec3(std::string_view name, const TGLVectorf3& def) const {
  const TVEAttribute* a = GetItemByName(name);
  return a ? a->GetAsVec3() : def;
}

TGLVectorf4 TVEAttributeList::AsVec4(std::string_view name, const TGLVectorf4& def) const {
  const TVEAttribute* a = GetItemByName(name);
  return a ? a->GetAsVec4() : def;
}

void TVEAttributeList::SetAsString(std::string_view name, std::string_view text) {
  TVEAttribute* a = GetItemByName(name);
  // Only the first attribute of the name changes; later duplicates keep their values.
  if (!a) a = Add(name);
  a->Value = text;
}

void TVEAttributeList::Assign(const TVEAttributeList& other) {
  // Without this check Clear would empty other before it is copied, leaving both lists empty.
  if (&other == this) return;
  Clear();
  // Duplicates and order are copied as they stand.
  for (const auto& a : other.items_) Add(a->Name())->Value = a->Value;
}

void TVEAttributeList::LoadFromXML(const TVEXMLElement& element) {
  // The list is cleared before the null check, so loading from a null element leaves it empty.
  Clear();
  if (!element) return;
  for (const TVEXMLElement& child : element.children("attr"))
    Add(XMLAttrText(child, "name"))->Value = XMLAttrText(child, "value");
}

void TVEAttributeList::SaveToXML(TVEXMLElement element) const {
  if (!element) return;
  for (const auto& a : items_) {
    // Children are appended after any the element already holds; nothing is removed first.
    TVEXMLElement child = element.append_child("attr");
    XMLSetAttr(child, "name", a->Name());
    XMLSetAttr(child, "value", a->Value);
  }
}

}  // namespace vesk
