#pragma once
// Indirect light layers: boxes in the world whose cell grids hold the bounced
// light of the lights registered in them, uploaded as two 3D textures that the
// map renderer binds for an additive pass. The layer and its library live
// here; the grid computation needs the collision tree and comes from the
// scene's library through the generator factory RegisterWorldServices installs.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/component/VEComponent.h"
#include "Engine/services/VEServiceLog.h"
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VEVectors.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

class TVECollisionTree;
class TVEJobManagerThread;
class TVEMapSector;
class TVEMaterialLib;
class TVERenderInfo;
class TVELight;
class TVEIndirectLightLayerLib;
class TVETextureData;
class TVEVolumetricLightData;

// A layer's light volume, as the editor's cell view reads it.
class TVEIndirectLightVolume {
 public:
  virtual ~TVEIndirectLightVolume() = default;
  // False for a cell the volume does not hold.
  virtual bool IsValid(int i, int j, int k) const = 0;
  // Packed RGB, red in the low byte.
  virtual std::uint32_t GetBuildValue(int i, int j, int k) const = 0;
  virtual TGLVectorf3 IndexToPosition(int i, int j, int k) const = 0;
  // Neighbour flags: 1 +x, 2 -x, 4 +y, 8 -y, 16 +z, 32 -z.
  virtual std::uint8_t GetHasNeighbour(int i, int j, int k) const = 0;
  // The distance between neighbouring cells; (0, 0, 0) while there are none.
  virtual TGLVectorf3 CellStep() const { return {}; }
};

// What the computation reads of a light, taken on the calling thread when a
// computation starts, so that a background job never reads a light the level
// or a script may change or free meanwhile.
struct TVEIndirectLightSource {
  std::string Name;
  TGLVectorf3 Position{};
  TGLVectorf3 Direction{};
  TGLVectorf3 UpVector{0, 1, 0};
  TGLVectorf3 RightVector{1, 0, 0};
  bool OrthoShadow = false;
  bool Spot = false;
  double DepthFOV = 45;
  TGLVectorf2 VolumeScale{1, 1};
  TGLVectorf4 Diffuse{1, 1, 1, 1};
  float ColorIntensity = 1;
  float LinearAttenuation = 5;
  float NormalFactor = 1;
  float IndirectAttenuation = 2;
  float IndirectColorScale = 1;
  std::int32_t IndirectProbes = 16;
  TGLVectorf2 IndirectProbeScale{1, 1};
  // Shared with the light, so a job keeps it alive when the light drops it.
  std::shared_ptr<const TVEVolumetricLightData> IndirectLightData;
};

// The light's settings common to every kind; the generator adds its kind's own.
TVEIndirectLightSource IndirectLightSourceOf(const TVELight& light);

// The grid computation a layer runs (TVEVolumetricIndirectLight in the
// scene's library). Everything but RenderToTexture may run on the layer's job
// thread while the calling thread does other work.
class TVEIndirectLightGenerator : public TVEIndirectLightVolume {
 public:
  bool IsValid(int i, int j, int k) const override { (void)i, (void)j, (void)k; return false; }
  std::uint32_t GetBuildValue(int i, int j, int k) const override { (void)i, (void)j, (void)k; return 0; }
  TGLVectorf3 IndexToPosition(int i, int j, int k) const override { (void)i, (void)j, (void)k; return {}; }
  std::uint8_t GetHasNeighbour(int i, int j, int k) const override { (void)i, (void)j, (void)k; return 0; }

  // The cell counts of the grids.
  virtual TGLVectori3 GridSize() const { return {}; }
  virtual void Initialize(std::int32_t w, std::int32_t h, std::int32_t d) { (void)w, (void)h, (void)d; }
  virtual void SetCenter(const TGLVectorf3& center) { (void)center; }
  virtual void SetSize(const TGLVectorf3& size) { (void)size; }
  virtual void ClearLightData() {}
  virtual TVEIndirectLightSource SourceOf(const TVELight& light) const { return IndirectLightSourceOf(light); }
  virtual void AddLight(const TVECollisionTree* tree, const TVEIndirectLightSource& light, bool queryFlag,
                        bool rayTest, bool usePrecomputed, const std::vector<TVEMapSector*>* sectors,
                        std::int32_t probes) {
    (void)tree, (void)light, (void)queryFlag, (void)rayTest, (void)usePrecomputed, (void)sectors, (void)probes;
  }
  virtual void RenderToTexture(TVETextureData& color, TVETextureData* normal) { (void)color, (void)normal; }
};

// Lights in a layer are not owned; a light and the layers keep each other
// current: the light's layer is always one that lists it, nil when none does.
class TVEIndirectLightLayer : public TVEComponentObject {
 public:
  explicit TVEIndirectLightLayer(TVEIndirectLightLayerLib* parent = nullptr);
  // Waits for a running job and ends the job thread; the lights it held leave it.
  ~TVEIndirectLightLayer() override;

  // Nothing when already listed; the light's layer becomes this one.
  void RegisterLight(TVELight* light);
  // Nothing when absent; a light whose layer this was moves to another
  // layer that lists it, else to none.
  void RemoveLight(TVELight* light);
  bool HasLight(const TVELight* light) const;
  // Every light leaves (none is freed).
  void Clear();
  const std::vector<TVELight*>& Lights() const { return FLights; }
  bool Changed = false;
  // The library that holds the layer (set by its Add); nil for a free layer.
  TVEIndirectLightLayerLib* Parent = nullptr;

  // Both textures on the render info's next two units and the layer's
  // uniforms on its active shader; UsedTexUnits stays.
  virtual void Bind(TVERenderInfo& info);
  virtual void Unbind(TVERenderInfo& info);

  // All three sides of the box set.
  bool SizeInitialized() const { return FScale.x != 0 && FScale.y != 0 && FScale.z != 0; }
  // The box around (min, max) widened by 1 on every side.
  void CalculateSize(const TGLVectorf3& min, const TGLVectorf3& max);
  // Recomputes the grids for the enabled lights and uploads them; clears
  // Changed and NeedsRefresh. Waits for a running job first.
  virtual void Update(TVEMaterialLib* materials, const TVECollisionTree* tree,
                      const std::vector<TVEMapSector*>* sectors);
  // The same on the layer's job thread "::IndirectAsync"; nothing without lights.
  virtual void UpdateAsync(TVEMaterialLib* materials, const TVECollisionTree* tree,
                           const std::vector<TVEMapSector*>* sectors);
  // Returns once no job of this layer runs or waits.
  void WaitForJob();
  bool JobRunning() const;
  // The job thread, nil before the first background computation.
  const TVEJobManagerThread* JobThread() const { return FJobThread.get(); }

  // Each fires OnTransformChanged.
  void SetPosition(const TGLVectorf3& position);
  void SetScale(const TGLVectorf3& scale);
  const TGLVectorf3& Position() const { return FPosition; }
  const TGLVectorf3& Scale() const { return FScale; }
  // Rounded per component; a component below 1 keeps its cell count, one
  // above 256 is refused with an Error line (false, nothing changed).
  bool SetVolumeSize(const TGLVectorf3& size);
  TGLVectorf3 GetVolumeSize() const;
  // Attribute "name", "colorscale", "autoupdate", "editorupdate"; children
  // "position" (x, y, z and "local"), "scale" (x, y, z) and "volumesize"
  // (x, y, z). Position and scale are stored without the event.
  void LoadFromXML(const TVEXMLElement& element);
  void SaveToXML(TVEXMLElement element) const;

  TVEIndirectLightGenerator* Generator() const { return FGenerator.get(); }
  // The generator made by the factory, else a plain one computing nothing.
  void SetGenerator(std::unique_ptr<TVEIndirectLightGenerator> generator);
  // The cells for the editor's view; nil while the generator has none.
  const TVEIndirectLightVolume* Volume() const;
  TVEVolumetricLightData& LightData() const { return *FLightData; }
  TVETextureData& OutputColor() const { return *FOutputColor; }
  TVETextureData& OutputNormal() const { return *FOutputNormal; }

  TGLVectori3 VolumeSize{16, 16, 16};
  bool Local = false;
  float ColorScale = 1;
  bool IsEmpty = true;
  bool AutoUpdate = false;
  bool EditorUpdate = false;  // while set, the layer's lights mark it for refresh
  bool NeedsRefresh = false;
  std::function<void(TVEIndirectLightLayer&)> OnTransformChanged;

 protected:
  TGLVectorf3 FPosition{};
  TGLVectorf3 FScale{};
  TVEAbsentService FAbsent;

 private:
  friend class TVEUpdateJob;
  // Frees the GL textures of a grid of another size; true when the generator
  // was (re)initialised.
  bool CheckVolumeSize();
  void AddEnabledLights(const TVECollisionTree* tree, const std::vector<TVEMapSector*>* sectors);
  void Upload();

  std::unique_ptr<TVEVolumetricLightData> FLightData;
  std::unique_ptr<TVEIndirectLightGenerator> FGenerator;
  std::unique_ptr<TVETextureData> FOutputColor;
  std::unique_ptr<TVETextureData> FOutputNormal;
  std::atomic<std::int32_t> FJobLightCount{0};
  std::int32_t FPrevJobLightCount = 0;
  std::vector<TVELight*> FLights;
  // Last member: destroyed first, while the grids it writes still exist.
  std::unique_ptr<TVEJobManagerThread> FJobThread;
};

class TVEIndirectLightLayerLib {
 public:
  // Makes the library's layers; RegisterWorldServices installs one that gives
  // each layer its generator. Nil: plain layers.
  using TLayerFactory = std::function<std::unique_ptr<TVEIndirectLightLayer>(TVEIndirectLightLayerLib*)>;
  static TLayerFactory& LayerFactory();

  TVEIndirectLightLayerLib() = default;
  ~TVEIndirectLightLayerLib() {
    VEForgetHostObject(this);  // scripts hold an engine data's libraries
    Clear();
  }
  TVEIndirectLightLayerLib(const TVEIndirectLightLayerLib&) = delete;
  TVEIndirectLightLayerLib& operator=(const TVEIndirectLightLayerLib&) = delete;

  // A layer made by the factory, listed here.
  std::unique_ptr<TVEIndirectLightLayer> MakeLayer();
  // Last first; each layer's lights leave it and it is out of the list before it is freed.
  void Clear();
  // The layer's Parent becomes this library.
  int Add(std::unique_ptr<TVEIndirectLightLayer> layer);
  // A new layer of that name, held here.
  TVEIndirectLightLayer* Add(std::string_view name);
  TVEIndirectLightLayer* Add() { return Add(std::string_view{}); }
  // Frees the layer at index; nothing outside 0..count-1.
  void Delete(std::int32_t index);
  std::int32_t GetCount() const { return static_cast<std::int32_t>(FItems.size()); }
  TVEIndirectLightLayer* GetItemI(std::int32_t index) const;
  // By name, from the end; nil when absent.
  TVEIndirectLightLayer* GetItemN(std::string_view name) const;
  // The last layer listing the light; -1 / nil when none.
  int GetLayerIndex(const TVELight* light) const;
  TVEIndirectLightLayer* GetLayer(const TVELight* light) const;
  // Out of its current layer, then into the named one; an unknown name
  // leaves the light in no layer.
  void RegisterLight(TVELight* light, std::string_view layerName);
  // Out of the layer GetLayerIndex finds.
  void RemoveLight(TVELight* light);
  int IndexOf(const TVEIndirectLightLayer* layer) const;
  int IndexOf(std::string_view name) const;
  // Clears the layer's lights, then frees it; false when it is not listed.
  bool RemoveLayer(TVEIndirectLightLayer* layer);
  // Layers of the "entity" children of the document's root; none read gives
  // one ".default" layer. A URL that cannot be opened or a document that does
  // not parse changes nothing; false then. A document that does not parse is
  // an Error line; one that cannot be opened only with logErrors (the map's
  // light layers are optional).
  bool LoadFromURL(const TVEURL& url, bool logErrors = true);
  void LoadFromXML(const TVEXMLElement& element);
  // Some layer, from index 0 on, is not empty and has a non-zero ColorScale.
  bool IsIlluminated() const;
  // Waits for every layer's running job: before the trees and sectors a job
  // reads are changed or freed.
  void WaitForJobs() const;

 private:
  std::vector<std::unique_ptr<TVEIndirectLightLayer>> FItems;
};

}  // namespace vesk
