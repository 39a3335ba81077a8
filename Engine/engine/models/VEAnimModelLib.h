#pragma once
// The engine data's animated models: the models placed in the current scene,
// culled and drawn per pass and material by the map renderer, advanced every
// frame, telling shadow-casting lights when an animated model moves in sight.
#include <vector>
#include <memory>

namespace vesk {

class TVEFrustum;
class TVELightLib;
class TVEMaterial;
class TVEModel;
class TVEPerfTimer;
class TVERenderInfo;

class TVEAnimModelLib {
 public:
  TVEAnimModelLib();
  ~TVEAnimModelLib();
  TVEAnimModelLib(const TVEAnimModelLib&) = delete;
  TVEAnimModelLib& operator=(const TVEAnimModelLib&) = delete;

  // Takes ownership; nil is ignored, a model already listed answers its index.
  int Add(TVEModel* model);
  int Add(std::unique_ptr<TVEModel> model);
  // Frees the model; false out of range.
  bool Delete(int index);
  bool Delete(TVEModel* model) { return Delete(IndexOf(model)); }
  int IndexOf(const TVEModel* model) const;
  void Clear();
  TVEModel* GetItem(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  int GetCount() const { return Count(); }

  // The distinct materials of all models, rebuilt after every change of the
  // list. GetMaterial raises ERangeError out of range.
  int GetMaterialCount() const { return static_cast<int>(FMaterials.size()); }
  TVEMaterial* GetMaterial(int index) const;
  // Models may change their materials while loading: the owner asks again.
  void RebuildMaterials();

  void CullModels(const TVEFrustum& frustum);
  // Pass kind 1 (shadow) draws models with RenderShadow, 2 to 4 (colour)
  // models with RenderColor, any other kind every visible model using the
  // material. Answers the number of models drawn.
  int Render(TVERenderInfo& info, TVEMaterial* material, int passKind);
  void Update(const TVEPerfTimer& timer, TVELightLib& lights);
  void MarkShadowLights(TVELightLib& lights);

 private:
  std::vector<std::unique_ptr<TVEModel>> FItems;
  std::vector<TVEMaterial*> FMaterials;
};

}  // namespace vesk
