#pragma once
// Named, typed values handed to a shader when something is drawn: uniforms of
// the usual kinds, a random sample kernel, and two fixed-function material
// values. Lists of them belong to materials and passes, read and write XML and
// a binary form, and are bound directly or merged by a binder.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/shading/VEShader.h"
#include "Engine/component/VEComponent.h"
#include "Engine/component/VEPropertyEditor.h"
#include "Engine/foundation/util/VEVectors.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

class TVEShaderProperty : public TVEComponentObject {
 public:
  // A new property of the same class with default values.
  virtual std::unique_ptr<TVEShaderProperty> Create() const = 0;
  virtual const char* GetTypeName() const = 0;
  // Name, flag and, from a property of the same class, the value.
  virtual void Assign(const TVEShaderProperty& source);
  virtual void LoadFromNode(const TVEXMLElement& element);
  virtual void SaveToNode(TVEXMLElement& element) const;
  // The enabled flag and the value.
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream) const;
  virtual void Bind(TVEShaderAccess* shader) = 0;
  virtual void Unbind() {}

  std::string VariableName;
  bool Enabled = true;
};

template <class TDerived, class TBase>
class TVEShaderPropertyOf : public TBase {
 public:
  std::unique_ptr<TVEShaderProperty> Create() const override { return std::make_unique<TDerived>(); }
};

// The binary form of the value kinds, little-endian.
void ReadPropertyValue(TStream& stream, float& v);
void ReadPropertyValue(TStream& stream, std::int32_t& v);
void ReadPropertyValue(TStream& stream, TGLVectorf2& v);
void ReadPropertyValue(TStream& stream, TGLVectorf3& v);
void ReadPropertyValue(TStream& stream, TGLVectorf4& v);
void ReadPropertyValue(TStream& stream, TGLMatrixf4& v);
void WritePropertyValue(TStream& stream, float v);
void WritePropertyValue(TStream& stream, std::int32_t v);
void WritePropertyValue(TStream& stream, const TGLVectorf2& v);
void WritePropertyValue(TStream& stream, const TGLVectorf3& v);
void WritePropertyValue(TStream& stream, const TGLVectorf4& v);
void WritePropertyValue(TStream& stream, const TGLMatrixf4& v);

// A property holding one value of type T: copying and streaming it are the same for every kind.
template <class TDerived, class T>
class TVEShaderValue : public TVEShaderPropertyOf<TDerived, TVEShaderProperty> {
 public:
  void Assign(const TVEShaderProperty& source) override {
    TVEShaderProperty::Assign(source);
    if (auto* s = dynamic_cast<const TVEShaderValue*>(&source)) Value = s->Value;
  }
  void LoadFromStream(TStream& stream) override {
    TVEShaderProperty::LoadFromStream(stream);
    ReadPropertyValue(stream, Value);
  }
  void SaveToStream(TStream& stream) const override {
    TVEShaderProperty::SaveToStream(stream);
    WritePropertyValue(stream, Value);
  }
  T Value{};
};

#define VX_SHADER_VALUE_KIND(Class, Type, Name)                           \
  class Class : public TVEShaderValue<Class, Type> {                     \
   public:                                                               \
    static constexpr const char* TypeName = Name;                        \
    const char* GetTypeName() const override { return TypeName; }        \
    void LoadFromNode(const TVEXMLElement& element) override;            \
    void SaveToNode(TVEXMLElement& element) const override;              \
    void Bind(TVEShaderAccess* shader) override;                         \
  }

VX_SHADER_VALUE_KIND(TVEShaderFloat, float, "float");
VX_SHADER_VALUE_KIND(TVEShaderInt, std::int32_t, "int");
VX_SHADER_VALUE_KIND(TVEShaderVec2, TGLVectorf2, "vec2");
VX_SHADER_VALUE_KIND(TVEShaderVec3, TGLVectorf3, "vec3");
VX_SHADER_VALUE_KIND(TVEShaderVec4, TGLVectorf4, "vec4");

// A fixed-function material colour; no uniform is set.
class TVEMaterialColor : public TVEShaderPropertyOf<TVEMaterialColor, TVEShaderVec4> {
 public:
  static constexpr const char* TypeName = "matColor";
  const char* GetTypeName() const override { return TypeName; }
  void Assign(const TVEShaderProperty& source) override;
  void LoadFromNode(const TVEXMLElement& element) override;
  void SaveToNode(TVEXMLElement& element) const override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  void Bind(TVEShaderAccess* shader) override;
  std::int32_t Target = GL_CURRENT_COLOR;
  // "Color", "Ambient", "Diffuse", "Specular", "Emission" (exact case); others give Color.
  static std::int32_t TargetFromName(const std::string& name);
  static std::string TargetName(std::int32_t target);
};

// The fixed-function shininess; no uniform is set.
class TVEMaterialIntProperty : public TVEShaderPropertyOf<TVEMaterialIntProperty, TVEShaderInt> {
 public:
  static constexpr const char* TypeName = "matIntProp";
  const char* GetTypeName() const override { return TypeName; }
  void Assign(const TVEShaderProperty& source) override;
  void LoadFromNode(const TVEXMLElement& element) override;
  void SaveToNode(TVEXMLElement& element) const override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  void Bind(TVEShaderAccess* shader) override;
  std::int32_t Target = GL_SHININESS;
  static std::string TargetName(std::int32_t target) { return target == GL_SHININESS ? "Shininess" : ""; }
};

class TVEShaderMat4 : public TVEShaderValue<TVEShaderMat4, TGLMatrixf4> {
 public:
  TVEShaderMat4();  // the identity
  static constexpr const char* TypeName = "mat4";
  const char* GetTypeName() const override { return TypeName; }
  void LoadFromNode(const TVEXMLElement& element) override;
  void SaveToNode(TVEXMLElement& element) const override;
  void Bind(TVEShaderAccess* shader) override;
};

class TVEShaderSphereSampleKernel : public TVEShaderPropertyOf<TVEShaderSphereSampleKernel, TVEShaderProperty> {
 public:
  static constexpr const char* TypeName = "sampleKernel";
  const char* GetTypeName() const override { return TypeName; }
  // Shares the kernel, its size and its generated flag.
  void Assign(const TVEShaderProperty& source) override;
  void LoadFromNode(const TVEXMLElement& element) override;
  void SaveToNode(TVEXMLElement& element) const override;
  // Generates the kernel on the first bind.
  void Bind(TVEShaderAccess* shader) override;
  void Generate();
  const TVEUniformArray3f& Kernel() const { return FKernel->Values; }
  bool Generated() const { return FKernel->Generated; }

  std::int32_t Size = 16;
  // Numbers in 0..1; tests give their own sequence.
  std::function<float()> Random;

 private:
  struct TKernel {
    TVEUniformArray3f Values;
    bool Generated = false;
  };
  std::shared_ptr<TKernel> FKernel = std::make_shared<TKernel>();
};

class TVEShaderProperties : public TVEComponentObject {
 public:
  int Add(std::unique_ptr<TVEShaderProperty> property);
  // Clears, then appends a clone of every property of other, in order.
  void Assign(const TVEShaderProperties& other);
  bool Delete(int index);
  void Clear();
  // From the last: the variable name, or a material value's target name; -1 for none or "".
  int IndexOf(const std::string& name) const;
  int IndexOf(const TVEShaderProperty* property) const;
  TVEShaderProperty* Items(const std::string& name) const { return ItemByIndex(IndexOf(name)); }
  TVEShaderProperty* ItemByIndex(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }

  // Enabled properties, from the last to the first.
  void Bind(TVEShaderAccess* shader);
  // Enabled properties, from the first to the last.
  void Unbind();
  void UpdateEnabled();
  bool AnyEnabled() const { return FAnyEnabled; }
  // One entry per property whose value an editor can show, named by its
  // variable (material values by their target), each calling changed.
  void AddToPropertyGrid(TVEPropertyEditor& editor, TVEEditorHandle group, const TVEEditorSetter& changed);

  // The child "Items"; children of unknown type are skipped.
  void LoadFromNode(const TVEXMLElement& element);
  void SaveToNode(TVEXMLElement& element) const;
  // Entries are keyed by position and type name and carry their length, so a
  // list read into another list of the same layout gets the same values and
  // an entry that matches nothing is stepped over.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

 private:
  std::vector<std::unique_ptr<TVEShaderProperty>> FItems;
  bool FAnyEnabled = false;
};

// The last enabled material colour (integer property) of that target, else def.
TGLVectorf4 FindMaterialColor(const TVEShaderProperties* list, std::int32_t target, const TGLVectorf4& def);
std::int32_t FindMaterialInt(const TVEShaderProperties* list, std::int32_t target, std::int32_t def);

// The process-wide registry of property kinds by type name.
class TVEShaderPropertyList {
 public:
  using TFactory = std::unique_ptr<TVEShaderProperty> (*)();
  static TVEShaderPropertyList& Instance();
  // The first registration of a type name wins.
  void Register(const std::string& typeName, TFactory factory);
  // Case-sensitive; null for an unknown name.
  std::unique_ptr<TVEShaderProperty> CreateByType(const std::string& typeName) const;
  std::vector<std::string> TypeNames() const;

 private:
  std::vector<std::pair<std::string, TFactory>> FEntries;
};

template <class T>
std::unique_ptr<TVEShaderProperty> ShaderPropertyFactory() {
  return std::make_unique<T>();
}

template <class T>
void RegisterShaderProperty() {
  TVEShaderPropertyList::Instance().Register(T::TypeName, ShaderPropertyFactory<T>);
}

// Merges several lists for one bind; holds references only.
class TVEShaderPropertiesBinder {
 public:
  // Not null, with an enabled property, and not present yet.
  void Add(TVEShaderProperties* list);
  // Inserts, or moves a present list there; null is ignored.
  void Insert(int index, TVEShaderProperties* list);
  void Remove(TVEShaderProperties* list);
  int IndexOf(const TVEShaderProperties* list) const;
  void Clear() { FLists.clear(); }
  int Count() const { return static_cast<int>(FLists.size()); }
  void Bind(TVEShaderAccess* shader);
  const std::vector<TVEShaderProperty*>& Collected() const { return FCollected; }

 private:
  std::vector<TVEShaderProperties*> FLists;
  std::vector<TVEShaderProperty*> FCollected;
};

}  // namespace vesk
