#pragma once
// The engine's registry of named shaders: owns them and the define lines they
// are compiled with, and loads a shader asked for by name on the spot (the
// Path variant, one XML file per shader) or knows only what one listing named
// (the XML variant).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/foundation/io/VEURL.h"
#include "Engine/renderer/VEResourceLib.h"
#include "Engine/shading/VEShader.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

class TVEShaderLib {
 public:
  TVEShaderLib() = default;
  virtual ~TVEShaderLib();
  TVEShaderLib(const TVEShaderLib&) = delete;
  TVEShaderLib& operator=(const TVEShaderLib&) = delete;

  virtual std::unique_ptr<TVEShader> LoadItem(const std::string& name) = 0;
  virtual void ReloadItem(const std::string& name) {}

  // Appends and follows the shader's Bind and Unbind through Active.
  void Add(std::unique_ptr<TVEShader> shader);
  // Follows a shader it does not own (a material's own shader) through Active.
  void AttachEvents(TVEShader* shader);
  bool Delete(int index);
  bool Delete(const std::string& name);
  void Clear();
  int IndexOf(const TVEShader* shader) const;
  // Exact name, the last match first; -1 when none.
  int IndexOf(const std::string& name) const;
  // Found, else routed and loaded; a miss logs "Shader not found" (not for an empty name).
  TVEShader* Items(const std::string& name);
  TVEShader* ItemByIndex(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }

  // Appends the quality and switch defines of Quality; does not clear first.
  void BuildDefines();
  // Compiles every shader; false when any failed (the rest are still compiled).
  // With no GL context current each is left for its first bind, not failed.
  bool CompileShaders();
  // Every shader reads its sources again; nothing is compiled.
  void LoadShaders();
  // The "ShaderLib" element: its child "Shaders" with "UrlRoot".
  void LoadFromXML(const TVEXMLElement& element);

  TVEShaderDefines& ShaderDefines() { return FShaderDefines; }
  TVEShader* Active() const { return FActive; }
  std::int32_t Quality = 1;

  TVERoutingTable& Routing() { return FRouting; }

 protected:
  std::string ClassName() const;

 private:
  TVEComponentNameIndex FIndex;  // before FItems: outlives the shaders
  std::vector<std::unique_ptr<TVEShader>> FItems;
  TVEShader* FActive = nullptr;
  TVEShaderDefines FShaderDefines;
  TVERoutingTable FRouting;
};

class TVEXMLShaderLib : public TVEShaderLib {
 public:
  std::unique_ptr<TVEShader> LoadItem(const std::string&) override { return nullptr; }
};

class TVEPathShaderLib : public TVEShaderLib {
 public:
  explicit TVEPathShaderLib(TVEURL rootURL = TVEURLHelper::DefaultURL()) : FRootURL(std::move(rootURL)) {}
  std::unique_ptr<TVEShader> LoadItem(const std::string& name) override;
  void ReloadItem(const std::string& name) override;
  const TVEURL& RootURL() const { return FRootURL; }

 private:
  // Reads the shader's file into target; false when it cannot be opened.
  bool Fill(const std::string& name, TVEShader& target);
  TVEURL FRootURL;
};

}  // namespace vesk
