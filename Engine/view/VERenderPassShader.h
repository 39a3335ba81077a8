#pragma once
// A three-level table that picks the shader for drawing a material in a
// render pass with a number of lights: pass, then light count, then material.
// Each level is an owned list read from and written to XML.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/foundation/util/VEXML.h"

namespace vesk {

class TVEMaterial;
class TVERenderPass;
class TVERenderPassLib;
class TVEShader;
class TVEShaderLib;

// Where the table's XML finds its materials, passes and shaders by name.
struct TVERenderShaderLibraries {
  std::function<TVEMaterial*(const std::string&)> Material;
  TVERenderPassLib* RenderPasses = nullptr;
  TVEShaderLib* Shaders = nullptr;
};

template <class Item>
class TVEListClass {
 public:
  virtual ~TVEListClass() = default;

  virtual void SaveItem(TVEXMLElement element, int index) const { FItems[index]->SaveToNode(element); }
  virtual void LoadItem(const TVEXMLElement& element, const TVERenderShaderLibraries& libs) {
    auto item = std::make_unique<Item>();
    item->LoadFromNode(element, libs);
    FItems.push_back(std::move(item));
  }
  virtual const char* GetListName() const { return "Items"; }
  // Reads the children of the child named by GetListName; none: nothing.
  virtual void LoadFromNode(const TVEXMLElement& element, const TVERenderShaderLibraries& libs) {
    for (auto child : element.child(GetListName()).children()) LoadItem(child, libs);
  }
  virtual void SaveToNode(TVEXMLElement element) const {
    auto list = element.append_child(GetListName());
    for (int i = 0; i < Count(); ++i) SaveItem(list.append_child("Item"), i);
  }
  virtual bool Delete(int index) {
    if (index < 0 || index >= Count()) return false;
    FItems.erase(FItems.begin() + index);
    return true;
  }
  void Clear() {
    while (!FItems.empty()) FItems.pop_back();
  }
  void Add(std::unique_ptr<Item> item) { FItems.push_back(std::move(item)); }
  Item* ItemByIndex(int index) const {
    return index < 0 || index >= Count() ? nullptr : FItems[static_cast<std::size_t>(index)].get();
  }
  int Count() const { return static_cast<int>(FItems.size()); }

 protected:
  template <class Pred>
  Item* FindLast(Pred pred) const {
    for (int i = Count() - 1; i >= 0; --i)
      if (pred(*FItems[static_cast<std::size_t>(i)])) return FItems[static_cast<std::size_t>(i)].get();
    return nullptr;
  }
  std::vector<std::unique_ptr<Item>> FItems;
};

class TVEMaterialPassShader {
 public:
  void LoadFromNode(const TVEXMLElement& element, const TVERenderShaderLibraries& libs);
  void SaveToNode(TVEXMLElement element) const;
  TVEMaterial* Material = nullptr;
  TVEShader* Shader = nullptr;
};

class TVELightPassShader : public TVEListClass<TVEMaterialPassShader> {
 public:
  const char* GetListName() const override { return "Materials"; }
  void LoadFromNode(const TVEXMLElement& element, const TVERenderShaderLibraries& libs) override;
  void SaveToNode(TVEXMLElement element) const override;
  TVEMaterialPassShader* Items(const TVEMaterial* material) const {
    return FindLast([&](const TVEMaterialPassShader& e) { return e.Material == material; });
  }
  std::int32_t Lights = -1;
};

class TVERenderPassShader : public TVEListClass<TVELightPassShader> {
 public:
  const char* GetListName() const override { return "LightPasses"; }
  void LoadFromNode(const TVEXMLElement& element, const TVERenderShaderLibraries& libs) override;
  void SaveToNode(TVEXMLElement element) const override;
  TVELightPassShader* Items(std::int32_t lights) const {
    return FindLast([&](const TVELightPassShader& e) { return e.Lights == lights; });
  }
  TVERenderPass* RenderPass = nullptr;
};

class TVERenderShaderLib : public TVEListClass<TVERenderPassShader> {
 public:
  const char* GetListName() const override { return "RenderShaders"; }
  TVERenderPassShader* Items(const TVERenderPass* pass) const {
    return FindLast([&](const TVERenderPassShader& e) { return e.RenderPass == pass; });
  }
  // Nil when disabled or when any level has no entry. A null material never
  // matches: an entry whose material name was unknown stays unreachable.
  TVEShader* GetShader(const TVERenderPass* pass, std::int32_t lights,
                       const TVEMaterial* material) const;
  bool Enabled = true;
};

}  // namespace vesk
