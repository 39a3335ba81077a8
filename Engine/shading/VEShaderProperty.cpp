/*
 * Implements the shader property kinds declared alongside. Each kind reads and writes itself as
 * XML attributes and children, and as a flag byte followed by its value in binary. Each binds by
 * setting a uniform on the given shader or, for the two material kinds, by setting render state.
 * TVEShaderProperties owns a list of them and clones each through Create then Assign. It frames
 * each binary entry with position, type name and length, so a reader can skip what it cannot
 * match. New properties are built by type name from the registry, which fills itself on first use,
 * and the binder merges several lists by variable name before binding.
 */
#include "Engine/shading/VEShaderProperty.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

using H = TVEStreamHelper;

namespace {

void WriteFloatAttr(TVEXMLElement& e, const char* name, float v) {
  XMLSetAttr(e, name, TVEConverter::FloatToText(v, 8));
}

// Null when p is not a T (or a class derived from T), so the Assign overrides copy their extra
// fields only between matching kinds.
template <class T>
const T* Same(const TVEShaderProperty& p) {
  return dynamic_cast<const T*>(&p);
}

// One engine per process, seeded once from std::random_device on the first call; every kernel
// without its own Random draws from it, so the sequence differs from run to run.
float DefaultRandom() {
  static std::mt19937 engine(std::random_device{}());
  return std::uniform_real_distribution<float>(0.0f, 1.0f)(engine);
}

}  // namespace

// --- base ------------------------------------------------------------------

void TVEShaderProperty::Assign(const TVEShaderProperty& source) {
  // Only the name and flag; each kind copies its own value after calling this.
  VariableName = source.VariableName;
  Enabled = source.Enabled;
}

void TVEShaderProperty::LoadFromNode(const TVEXMLElement& element) {
  VariableName = XMLAttrText(element, "Name");
  // A missing Enabled attribute reads as true, matching SaveToNode, which writes the attribute
  // only when it is false.
  Enabled = XMLAttrBool(element, "Enabled", true);
}

void TVEShaderProperty::SaveToNode(TVEXMLElement& element) const {
  // Type comes first and is what TVEShaderProperties::LoadFromNode looks up in the registry to
  // pick the class to create.
  XMLSetAttr(element, "Type", GetTypeName());
  XMLSetAttr(element, "Name", VariableName);
  if (!Enabled) XMLSetAttr(element, "Enabled", BoolToText(false));
}

// Only the flag is in the binary form, not VariableName, so a streamed list relies on the
// receiving list already holding named properties.
void TVEShaderProperty::LoadFromStream(TStream& stream) { Enabled = H::ReadByte(stream) != 0; }
void TVEShaderProperty::SaveToStream(TStream& stream) const { H::WriteByte(stream, Enabled ? 1 : 0); }

// --- scalar and vector kinds -----------------------------------------------

void ReadPropertyValue(TStream& stream, float& v) { v = H::ReadSingle(stream); }
// These overloads let TVEShaderValue stream its Value without knowing T; overload resolution picks
// the helper for the value type.
void ReadPropertyValue(TStream& stream, std::int32_t& v) { v = H::ReadInteger(stream); }
void ReadPropertyValue(TStream& stream, TGLVectorf2& v) { v = H::ReadVec2(stream); }
void ReadPropertyValue(TStream& stream, TGLVectorf3& v) { v = H::ReadVec3(stream); }
void ReadPropertyValue(TStream& stream, TGLVectorf4& v) { v = H::ReadVec4(stream); }
void ReadPropertyValue(TStream& stream, TGLMatrixf4& v) { v = H::ReadMatrix4(stream); }
void WritePropertyValue(TStream& stream, float v) { H::WriteSingle(stream, v); }
void WritePropertyValue(TStream& stream, std::int32_t v) { H::WriteInteger(stream, v); }
void WritePropertyValue(TStream& stream, const TGLVectorf2& v) { H::WriteVec2(stream, v); }
void WritePropertyValue(TStream& stream, const TGLVectorf3& v) { H::WriteVec3(stream, v); }
void WritePropertyValue(TStream& stream, const TGLVectorf4& v) { H::WriteVec4(stream, v); }
void WritePropertyValue(TStream& stream, const TGLMatrixf4& v) { H::WriteMatrix4(stream, v); }

void TVEShaderFloat::LoadFromNode(const TVEXMLElement& element) {
  TVEShaderProperty::LoadFromNode(element);
  // Without a Value attribute the value is 0.
  Value = element.attribute("Value") ? NumberToFloat(TVEConverter::TextToFloat(XMLAttrText(element, "Value"), 0))
                                     : 0.0f;
}
void TVEShaderFloat::SaveToNode(TVEXMLElement& element) const {
  TVEShaderProperty::SaveToNode(element);
  WriteFloatAttr(element, "Value", Value);
}
void TVEShaderFloat::Bind(TVEShaderAccess* shader) { shader->SetUniform1f(VariableName, Value); }

void TVEShaderInt::LoadFromNode(const TVEXMLElement& element) {
  TVEShaderProperty::LoadFromNode(element);
  // A missing Value attribute gives 0.
  Value = static_cast<std::int32_t>(XMLAttrInt(element, "Value", 0));
}
void TVEShaderInt::SaveToNode(TVEXMLElement& element) const {
  TVEShaderProperty::SaveToNode(element);
  XMLSetAttr(element, "Value", TVEConverter::IntToText(Value));
}
void TVEShaderInt::Bind(TVEShaderAccess* shader) { shader->SetUniform1i(VariableName, Value); }

void TVEShaderVec2::LoadFromNode(const TVEXMLElement& element) {
  TVEShaderProperty::LoadFromNode(element);
  // The value is a child element named Value carrying x and y attributes, the same shape
  // SaveToNode appends.
  Value = XMLReadVec2(element.child("Value"), "x", "y");
}
void TVEShaderVec2::SaveToNode(TVEXMLElement& element) const {
  TVEShaderProperty::SaveToNode(element);
  XMLWriteVec2(Value, element.append_child("Value"), "x", "y");
}
void TVEShaderVec2::Bind(TVEShaderAccess* shader) { shader->SetUniform2f(VariableName, Value); }

void TVEShaderVec3::LoadFromNode(const TVEXMLElement& element) {
  TVEShaderProperty::LoadFromNode(element);
  Value = XMLReadVec3(element.child("Value"));
}
void TVEShaderVec3::SaveToNode(TVEXMLElement& element) const {
  TVEShaderProperty::SaveToNode(element);
  XMLWriteVec3(Value, element.append_child("Value"));
}
void TVEShaderVec3::Bind(TVEShaderAccess* shader) { shader->SetUniform3f(VariableName, Value); }

void TVEShaderVec4::LoadFromNode(const TVEXMLElement& element) {
  TVEShaderProperty::LoadFromNode(element);
  Value = XMLReadVec4(element.child("Value"));
}
void TVEShaderVec4::SaveToNode(TVEXMLElement& element) const {
  TVEShaderProperty::SaveToNode(element);
  XMLWriteVec4(Value, element.append_child("Value"));
}
void TVEShaderVec4::Bind(TVEShaderAccess* shader) { shader->SetUniform4f(VariableName, Value); }

// --- material values -------------------------------------------------------

namespace {
// Both lookups below search this table in order; a name or target not listed maps to Color or
// GL_CURRENT_COLOR.
const std::pair<const char*, std::int32_t> kColorTargets[] = {
    {"Color", GL_CURRENT_COLOR}, {"Ambient", GL_AMBIENT},   {"Diffuse", GL_DIFFUSE},
    {"Specular", GL_SPECULAR},   {"Emission", GL_EMISSION},
};
}  // namespace

// Exact, case-sensitive compare: "diffuse" or an empty name gives GL_CURRENT_COLOR.
std::int32_t TVEMaterialColor::TargetFromName(const std::string& name) {
  for (const auto& [n, t] : kColorTargets)
    if (name == n) return t;
  return GL_CURRENT_COLOR;
}

// A target outside the table, such as one read from a stream, is written as "Color" and so reads
// back from XML as GL_CURRENT_COLOR.
std::string TVEMaterialColor::TargetName(std::int32_t target) {
  for (const auto& [n, t] : kColorTargets)
    if (target == t) return n;
  return "Color";
}

void TVEMaterialColor::Assign(const TVEShaderProperty& source) {
  TVEShaderVec4::Assign(source);
  // The value and flag come through TVEShaderVec4::Assign; the target is copied only from another
  // material colour.
  if (auto* s = Same<TVEMaterialColor>(source)) Target = s->Target;
}
void TVEMaterialColor::LoadFromNode(const TVEXMLElement& element) {
  TVEShaderVec4::LoadFromNode(element);
  Target = TargetFromName(XMLAttrText(element, "Target"));
}
void TVEMaterialColor::SaveToNode(TVEXMLElement& element) const {
  TVEShaderVec4::SaveToNode(element);
  XMLSetAttr(element, "Target", TargetName(Target));
}
void TVEMaterialColor::LoadFromStream(TStream& stream) {
  TVEShaderVec4::LoadFromStream(stream);
  // Unlike XML, the stream carries the raw target number, written after the flag and colour.
  Target = H::ReadInteger(stream);
}
void TVEMaterialColor::SaveToStream(TStream& stream) const {
  TVEShaderVec4::SaveToStream(stream);
  H::WriteInteger(stream, Target);
}
// The shader argument is unused: the colour goes to the render state by target, and a target
// outside the five cases sets nothing.
void TVEMaterialColor::Bind(TVEShaderAccess*) {
  TVERenderState& state = VERenderState();
  switch (Target) {
    case GL_CURRENT_COLOR: state.SetColor4fv(Value); break;
    case GL_AMBIENT: state.SetMaterialAmbient(Value); break;
    case GL_DIFFUSE: state.SetMaterialDiffuse(Value); break;
    case GL_SPECULAR: state.SetMaterialSpecular(Value); break;
    case GL_EMISSION: state.SetMaterialEmission(Value); break;
    default: break;
  }
}

void TVEMaterialIntProperty::Assign(const TVEShaderProperty& source) {
  TVEShaderInt::Assign(source);
  if (auto* s = Same<TVEMaterialIntProperty>(source)) Target = s->Target;
}
void TVEMaterialIntProperty::LoadFromNode(const TVEXMLElement& element) {
  TVEShaderInt::LoadFromNode(element);
  Target = GL_SHININESS;  // the one target there is; any text reads as it
}
void TVEMaterialIntProperty::SaveToNode(TVEXMLElement& element) const {
  TVEShaderInt::SaveToNode(element);
  XMLSetAttr(element, "Target", "Shininess");
}
void TVEMaterialIntProperty::LoadFromStream(TStream& stream) {
  TVEShaderInt::LoadFromStream(stream);
  // Any integer is kept here, but Bind acts only on GL_SHININESS, and TargetName gives "" for
  // others, which IndexOf by name never matches.
  Target = H::ReadInteger(stream);
}
void TVEMaterialIntProperty::SaveToStream(TStream& stream) const {
  TVEShaderInt::SaveToStream(stream);
  H::WriteInteger(stream, Target);
}
void TVEMaterialIntProperty::Bind(TVEShaderAccess*) {
  if (Target == GL_SHININESS) VERenderState().SetMaterialShininess(Value);
}

// --- matrix and kernel -----------------------------------------------------

TVEShaderMat4::TVEShaderMat4() { Value = XMLReadMatrix4(TVEXMLElement()); }

void TVEShaderMat4::LoadFromNode(const TVEXMLElement& element) {
  TVEShaderProperty::LoadFromNode(element);
  // A missing Value child reads like the empty element the constructor uses, which gives the
  // identity.
  Value = XMLReadMatrix4(element.child("Value"));
}
void TVEShaderMat4::SaveToNode(TVEXMLElement& element) const {
  TVEShaderProperty::SaveToNode(element);
  XMLWriteMatrix4(Value, element.append_child("Value"));
}
void TVEShaderMat4::Bind(TVEShaderAccess* shader) { shader->SetUniformMatrix4fv(VariableName, Value); }

void TVEShaderSphereSampleKernel::Assign(const TVEShaderProperty& source) {
  TVEShaderProperty::Assign(source);
  // FKernel is a shared_ptr, so after Assign both properties share one kernel, and generating
  // through either marks both Generated. Random is not copied.
  if (auto* s = Same<TVEShaderSphereSampleKernel>(source)) {
    Size = s->Size;
    FKernel = s->FKernel;
  }
}
void TVEShaderSphereSampleKernel::LoadFromNode(const TVEXMLElement& element) {
  TVEShaderProperty::LoadFromNode(element);
  // Only the size changes; a kernel already generated keeps its values until Generate runs again.
  Size = static_cast<std::int32_t>(XMLAttrInt(element, "Size", 16));
}
void TVEShaderSphereSampleKernel::SaveToNode(TVEXMLElement& element) const {
  TVEShaderProperty::SaveToNode(element);
  XMLSetAttr(element, "Size", TVEConverter::IntToText(Size));
}

void TVEShaderSphereSampleKernel::Generate() {
  // A null Random falls back to the process-wide DefaultRandom.
  const std::function<float()> random = Random ? Random : DefaultRandom;
  // A size from a file is bounded to what a uniform array can hold.
  const std::int32_t size = std::clamp<std::int32_t>(Size, 0, 1024);
  TVEUniformArray3f values(static_cast<std::size_t>(size));
  for (std::int32_t i = 0; i < size; ++i) {
    const float r1 = random(), r2 = random(), r3 = random();
    // x and y fall in [-1, 1) and z in (-1, 0], so every sample lies on the negative-z side.
    TGLVectorf3 v{2 * r1 - 1, 2 * r2 - 1, -r3};
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float t = static_cast<float>(i) / static_cast<float>(size);
    // Dividing by the length normalises the direction. A random factor in [0, 1) then sets the
    // distance, and 0.1 + 0.9·t² pulls early samples inward. With Size 16, i 0 gives 0.1, i 4
    // gives t 0.25 and 0.15625, and i 15 gives 0.891015625. A zero-length v stays zero. Each
    // sample takes four numbers from random.
    const float scale = (length > 0 ? random() / length : random()) * (0.1f + 0.9f * t * t);
    values[static_cast<std::size_t>(i)] = {v.x * scale, v.y * scale, v.z * scale};
  }
  // Size 0 also ends here, leaving an empty array marked Generated, so Bind does not call Generate
  // again.
  FKernel->Values = std::move(values);
  FKernel->Generated = true;
}

void TVEShaderSphereSampleKernel::Bind(TVEShaderAccess* shader) {
  // Generation waits for the first bind so Size and Random can be set after loading; the flag is
  // shared with any Assign copies.
  if (!FKernel->Generated) Generate();
  shader->SetUniformArray3f(VariableName, FKernel->Values);
}

// --- lists -----------------------------------------------------------------

int TVEShaderProperties::Add(std::unique_ptr<TVEShaderProperty> property) {
  FItems.push_back(std::move(property));
  // The index of the new property, which is always the last one.
  return Count() - 1;
}

void TVEShaderProperties::Assign(const TVEShaderProperties& other) {
  // Needed because Clear below would otherwise destroy the properties being copied.
  if (&other == this) return;
  Clear();
  for (const auto& p : other.FItems) {
    // Create gives a default object of the same class, and Assign copies name, flag and value into
    // it; a sample kernel clone shares its kernel with the original.
    std::unique_ptr<TVEShaderProperty> clone = p->Create();
    clone->Assign(*p);
    FItems.push_back(std::move(clone));
  }
}

bool TVEShaderProperties::Delete(int index) {
  // Out-of-range indices, negative included, leave the list unchanged and return false.
  if (index < 0 || index >= Count()) return false;
  FItems.erase(FItems.begin() + index);
  return true;
}

void TVEShaderProperties::Clear() {
  while (!FItems.empty()) FItems.pop_back();
}

int TVEShaderProperties::IndexOf(const std::string& name) const {
  if (name.empty()) return -1;
  // Searching from the end means a later property with the same name hides an earlier one.
  for (int i = Count() - 1; i >= 0; --i) {
    const TVEShaderProperty* p = FItems[static_cast<std::size_t>(i)].get();
    if (p->VariableName == name) return i;
    // A material colour also answers to its target name, e.g. "Diffuse" for GL_DIFFUSE, whatever
    // its VariableName.
    if (auto* c = dynamic_cast<const TVEMaterialColor*>(p); c && TVEMaterialColor::TargetName(c->Target) == name)
      return i;
    if (auto* m = dynamic_cast<const TVEMaterialIntProperty*>(p);
        m && TVEMaterialIntProperty::TargetName(m->Target) == name)
      return i;
  }
  return -1;
}

int TVEShaderProperties::IndexOf(const TVEShaderProperty* property) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)].get() == property) return i;
  return -1;
}

TVEShaderProperty* TVEShaderProperties::ItemByIndex(int index) const {
  return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

void TVEShaderProperties::Bind(TVEShaderAccess* shader) {
  // From last to first, so when two enabled properties set the same uniform, the first one in the
  // list is set last.
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
    if ((*it)->Enabled) (*it)->Bind(shader);
}

void TVEShaderProperties::Unbind() {
  for (const auto& p : FItems)
    if (p->Enabled) p->Unbind();
}

void TVEShaderProperties::UpdateEnabled() {
  // Add, Delete and changing Enabled do not refresh this. Call it after building or editing a list
  // by hand, because TVEShaderPropertiesBinder::Add refuses a list whose cached flag is false.
  FAnyEnabled = std::any_of(FItems.begin(), FItems.end(), [](const auto& p) { return p->Enabled; });
}

void TVEShaderProperties::AddToPropertyGrid(TVEPropertyEditor& editor, TVEEditorHandle group,
                                            const TVEEditorSetter& changed) {
  for (const auto& item : FItems) {
    TVEShaderProperty* p = item.get();
    TVEEditorHandle entry = nullptr;
    // Material kinds are tested before the value kinds they derive from, or a material colour
    // would be shown as a plain vec4 named by its variable; mat4 and sample kernel properties get
    // no entry.
    if (auto* c = dynamic_cast<TVEMaterialColor*>(p)) {
      // The editor receives the address of Value, so edits write straight into the property.
      editor.AddVec4Property(group, TVEMaterialColor::TargetName(c->Target), entry, changed, 0, &c->Value);
    } else if (auto* m = dynamic_cast<TVEMaterialIntProperty*>(p)) {
      editor.AddProperty(group, TVEMaterialIntProperty::TargetName(m->Target), entry, changed, 0, &m->Value,
                         TVEEditorValueType::Int32);
    } else if (auto* f = dynamic_cast<TVEShaderFloat*>(p)) {
      editor.AddProperty(group, p->VariableName, entry, changed, 0, &f->Value, TVEEditorValueType::Float);
    } else if (auto* i = dynamic_cast<TVEShaderInt*>(p)) {
      editor.AddProperty(group, p->VariableName, entry, changed, 0, &i->Value, TVEEditorValueType::Int32);
    } else if (auto* v2 = dynamic_cast<TVEShaderVec2*>(p)) {
      editor.AddVec2Property(group, p->VariableName, entry, changed, 0, &v2->Value);
    } else if (auto* v3 = dynamic_cast<TVEShaderVec3*>(p)) {
      editor.AddVec3Property(group, p->VariableName, entry, changed, 0, &v3->Value);
    } else if (auto* v4 = dynamic_cast<TVEShaderVec4*>(p)) {
      editor.AddVec4Property(group, p->VariableName, entry, changed, 0, &v4->Value);
    }
  }
}

void TVEShaderProperties::LoadFromNode(const TVEXMLElement& element) {
  Clear();
  // Every child of the first Items element is read, whatever its own name.
  for (TVEXMLElement child = element.child("Items").first_child(); child; child = child.next_sibling()) {
    // Text and comment nodes between items are skipped.
    if (child.type() != pugi::node_element) continue;
    std::unique_ptr<TVEShaderProperty> p = TVEShaderPropertyList::Instance().CreateByType(XMLAttrText(child, "Type"));
    // A type the registry does not know is dropped, not reported.
    if (!p) continue;
    p->LoadFromNode(child);
    FItems.push_back(std::move(p));
  }
  UpdateEnabled();
}

void TVEShaderProperties::SaveToNode(TVEXMLElement& element) const {
  // Each call appends another Items child; LoadFromNode reads only the first.
  TVEXMLElement items = element.append_child("Items");
  for (const auto& p : FItems) {
    TVEXMLElement item = items.append_child("Item");
    p->SaveToNode(item);
  }
}

void TVEShaderProperties::SaveToStream(TStream& stream) const {
  H::WriteInteger(stream, Count());
  for (int i = 0; i < Count(); ++i) {
    const TVEShaderProperty& p = *FItems[static_cast<std::size_t>(i)];
    // Each property is written to its own memory stream first, so its byte length can precede its
    // data and a reader can skip it.
    TMemoryStream data;
    p.SaveToStream(data);
    // Entry layout: position, type name, byte length, then the property's flag and value bytes.
    H::WriteInteger(stream, i);
    H::WriteString(stream, p.GetTypeName());
    H::WriteInteger(stream, static_cast<std::int32_t>(data.Bytes().size()));
    stream.WriteBuffer(data.Bytes().data(), static_cast<std::int64_t>(data.Bytes().size()));
  }
}

void TVEShaderProperties::LoadFromStream(TStream& stream) {
  // A zero or negative count reads nothing; properties are never added or removed here, only
  // updated in place.
  const std::int32_t count = H::ReadInteger(stream);
  for (std::int32_t n = 0; n < count; ++n) {
    const std::int32_t index = H::ReadInteger(stream);
    std::string type;
    H::ReadString(stream, type);
    const std::int32_t length = H::ReadInteger(stream);
    // The length is checked against the bytes left before anything is allocated, so a damaged
    // length cannot ask for more memory than the stream holds.
    if (length < 0 || length > stream.GetSize() - stream.Seek(0, TSeekOrigin::soCurrent))
      throw EReadError("Shader property entry longer than the stream");
    std::string bytes(static_cast<std::size_t>(length), '\0');
    // The entry's bytes are always consumed, so the next entry starts in the right place even when
    // this one is skipped.
    stream.ReadBuffer(bytes.data(), length);
    TVEShaderProperty* p = ItemByIndex(index);
    if (!p || type != p->GetTypeName()) continue;  // matches nothing here: stepped over
    // Read into a copy first, so a short entry leaves the property as it was.
    std::unique_ptr<TVEShaderProperty> copy = p->Create();
    copy->Assign(*p);
    // The property reads only from this entry's own bytes: bytes it leaves unread are ignored, and
    // a short entry cannot reach into the next one.
    TMemoryStream entry(std::move(bytes));
    try {
      copy->LoadFromStream(entry);
    } catch (const EStreamError&) {
      // A read error leaves the original untouched and moves on to the next entry.
      continue;
    }
    // The name survives because the copy started as a copy of p.
    p->Assign(*copy);
  }
  UpdateEnabled();
}

TGLVectorf4 FindMaterialColor(const TVEShaderProperties* list, std::int32_t target, const TGLVectorf4& def) {
  if (!list) return def;
  // From the last, so a later enabled colour of the same target wins; disabled ones are passed
  // over.
  for (int i = list->Count() - 1; i >= 0; --i)
    if (auto* c = dynamic_cast<const TVEMaterialColor*>(list->ItemByIndex(i)); c && c->Enabled && c->Target == target)
      return c->Value;
  return def;
}

std::int32_t FindMaterialInt(const TVEShaderProperties* list, std::int32_t target, std::int32_t def) {
  if (!list) return def;
  for (int i = list->Count() - 1; i >= 0; --i)
    if (auto* m = dynamic_cast<const TVEMaterialIntProperty*>(list->ItemByIndex(i));
        m && m->Enabled && m->Target == target)
      return m->Value;
  return def;
}

// --- registry --------------------------------------------------------------

TVEShaderPropertyList& TVEShaderPropertyList::Instance() {
  // Function-local statics: the list and its built-in kinds are set up once, on the first call,
  // and the language makes that initialisation thread-safe.
  static TVEShaderPropertyList list;
  // The kinds register in this order when the registry is first used.
  static const bool registered = [] {
    // This runs inside the first Instance call, before any caller can register, so a later
    // Register under one of these names is ignored.
    list.Register(TVEShaderFloat::TypeName, ShaderPropertyFactory<TVEShaderFloat>);
    list.Register(TVEShaderInt::TypeName, ShaderPropertyFactory<TVEShaderInt>);
    list.Register(TVEShaderVec2::TypeName, ShaderPropertyFactory<TVEShaderVec2>);
    list.Register(TVEShaderVec3::TypeName, ShaderPropertyFactory<TVEShaderVec3>);
    list.Register(TVEShaderVec4::TypeName, ShaderPropertyFactory<TVEShaderVec4>);
    list.Register(TVEMaterialColor::TypeName, ShaderPropertyFactory<TVEMaterialColor>);
    list.Register(TVEMaterialIntProperty::TypeName, ShaderPropertyFactory<TVEMaterialIntProperty>);
    list.Register(TVEShaderMat4::TypeName, ShaderPropertyFactory<TVEShaderMat4>);
    list.Register(TVEShaderSphereSampleKernel::TypeName, ShaderPropertyFactory<TVEShaderSphereSampleKernel>);
    return true;
  }();
  (void)registered;
  return list;
}

void TVEShaderPropertyList::Register(const std::string& typeName, TFactory factory) {
  // Linear, exact compare: a second registration of a known name is dropped without notice.
  for (const auto& [name, f] : FEntries)
    if (name == typeName) return;
  FEntries.emplace_back(typeName, factory);
}

std::unique_ptr<TVEShaderProperty> TVEShaderPropertyList::CreateByType(const std::string& typeName) const {
  // The first entry with that exact name builds the property; no match means null.
  for (const auto& [name, f] : FEntries)
    if (name == typeName) return f();
  return nullptr;
}

std::vector<std::string> TVEShaderPropertyList::TypeNames() const {
  std::vector<std::string> out;
  for (const auto& e : FEntries) out.push_back(e.first);
  return out;
}

// --- binder ----------------------------------------------------------------

void TVEShaderPropertiesBinder::Add(TVEShaderProperties* list) {
  // A null list, a list whose cached AnyEnabled is false, or one already present is ignored.
  if (list && list->AnyEnabled() && IndexOf(list) < 0) FLists.push_back(list);
}

void TVEShaderPropertiesBinder::Insert(int index, TVEShaderProperties* list) {
  if (!list) return;
  // Removing first turns Insert into a move for a present list, and the index is clamped against
  // the count after removal. With [A, B, C], Insert(2, A) gives [B, C, A]; Insert(-5, X) puts X
  // first.
  Remove(list);
  index = std::clamp(index, 0, Count());
  FLists.insert(FLists.begin() + index, list);
}

void TVEShaderPropertiesBinder::Remove(TVEShaderProperties* list) {
  // Removes every occurrence of the pointer; an absent or null pointer changes nothing.
  FLists.erase(std::remove(FLists.begin(), FLists.end(), list), FLists.end());
}

int TVEShaderPropertiesBinder::IndexOf(const TVEShaderProperties* list) const {
  const auto it = std::find(FLists.begin(), FLists.end(), list);
  return it == FLists.end() ? -1 : static_cast<int>(it - FLists.begin());
}

void TVEShaderPropertiesBinder::Bind(TVEShaderAccess* shader) {
  // Returns before clearing, so Collected still holds the previous bind's properties.
  if (FLists.empty()) return;
  FCollected.clear();
  // Names are de-duplicated only across two or more lists; a single list binds all its enabled
  // properties.
  const bool merge = FLists.size() >= 2;
  // Lists and items are walked from the last, so the first property collected for a name is the
  // one kept. For [A, B] with A setting u to 1 and B setting u to 2, only B's u is bound.
  for (auto list = FLists.rbegin(); list != FLists.rend(); ++list) {
    for (int i = (*list)->Count() - 1; i >= 0; --i) {
      TVEShaderProperty* p = (*list)->ItemByIndex(i);
      if (!p->Enabled) continue;
      // Material values are never dropped by name; they set render state by target, not a uniform.
      const bool material = dynamic_cast<TVEMaterialColor*>(p) || dynamic_cast<TVEMaterialIntProperty*>(p);
      if (merge && !material &&
          std::any_of(FCollected.begin(), FCollected.end(),
                      [&](const TVEShaderProperty* c) { return c->VariableName == p->VariableName; }))
        continue;
      FCollected.push_back(p);
    }
  }
  // Bound in reverse of collection, from the first list's first item to the last list's last.
  // Among material values, which are all kept, the last list's is therefore set last.
  for (auto it = FCollected.rbegin(); it != FCollected.rend(); ++it) (*it)->Bind(shader);
}

}  // namespace vesk
