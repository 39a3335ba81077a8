#pragma once
// Particles are camera-facing quads made by an emitter from randomised start
// values, moved under gravity, wind, air resistance and optionally against a
// level's collision tree, coloured and sized by time keys, and drawn sorted by
// depth, directly or from a vertex buffer. Particles recycle through a cache.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/component/VEComponent.h"
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VELiveness.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVECollisionTree;
class TVEMaterial;
class TVEMaterialLib;
class TVEParticleAppearance;
class TVEParticleEffect;
class TVEPerfTimer;
class TVEPointView;
class TVERenderInfo;
class TVEShaderLib;

// The collision tree lives above this library; the world services install
// its MoveIntersection here. Unset, particles never collide.
using TVEParticleMoveHook = bool (*)(const TVECollisionTree& tree, const TGLVectorf3& start, const TGLVectorf3& end,
                                     TGLVectorf3& hitPoint, TGLVectorf3& hitNormal);
TVEParticleMoveHook& ParticleMoveIntersectionHook();

struct TVEParticle {
  using TEvent = std::function<void(TVEParticle&)>;
  TVEParticle() = default;
  // A script still holding the particle gets a run-time error from now on.
  ~TVEParticle() { VEForgetHostObject(this); }
  TVEParticle(const TVEParticle&) = default;
  TVEParticle& operator=(const TVEParticle&) = default;
  // Every field but Appearance.
  void Assign(const TVEParticle& other);
  void Clear();

  TVEParticleAppearance* Appearance = nullptr;
  float LifeTime = 0;
  float SizeVariance = 1;
  TGLVectorf3 Velocity{};
  float Mass = 0;
  float AirResistance = 0;
  float RotationVelo = 0;
  TGLVectorf3 LastPosition{};
  TGLVectorf3 Position{};
  float SortKey = 0;  // depth of the last sort
  TGLVectorf4 Color{};
  TGLVectorf4 OverlayColor{1, 1, 1, 1};
  TGLVectorf2 Size{};
  float Rotation = 0;
  void* UserData = nullptr;
  TVEParticle* PrevParticle = nullptr;
  TVEParticle* NextParticle = nullptr;
  TEvent OnCalculate, OnCollide;
};

class TVEParticleCache {
 public:
  static constexpr std::int32_t kDefaultCacheSize = 200;
  TVEParticleCache() = default;
  ~TVEParticleCache() {
    Clear();
    VEForgetHostObject(this);
  }
  TVEParticleCache(const TVEParticleCache&) = delete;
  TVEParticleCache& operator=(const TVEParticleCache&) = delete;

  void CreateCache();
  // The top free particle, or a new one when none is kept.
  TVEParticle* Pop();
  // Kept (cleared) until CacheSize are held, freed beyond.
  void Push(TVEParticle* particle);
  void Clear();
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }

  std::int32_t CacheSize = kDefaultCacheSize;

 private:
  std::vector<TVEParticle*> FItems;
};

class TVEParticleAppearanceData : public TVEComponentObject {
 public:
  TVEParticleAppearanceData() = default;
  TVEParticleAppearanceData(const TGLVectorf4& color, const TGLVectorf2& size, float mass, float time)
      : Color(color), Size(size), Mass(mass), Time(time) {}
  void Assign(const TVEParticleAppearanceData& other);

  TGLVectorf4 Color{};
  TGLVectorf2 Size{};
  float Mass = 0;
  float Time = 0;  // remaining life at which the key applies
};

// Keys sorted by Time, largest first.
class TVEParticleAppearance : public TVEComponentObject {
 public:
  TVEParticleAppearanceData* Add(std::unique_ptr<TVEParticleAppearanceData> key);
  TVEParticleAppearanceData* Add(const TGLVectorf4& color, const TGLVectorf2& size, float mass, float time);
  void Sort();
  void Delete(std::int32_t index);
  void Remove(const TVEParticleAppearanceData* key);
  void Clear() { FKeys.clear(); }
  void Assign(const TVEParticleAppearance& other);
  std::int32_t IndexOf(const TVEParticleAppearanceData* key) const;
  void ColorForTime(float time, TGLVectorf4& color) const;
  void Apply(TVEParticle& particle) const;
  std::int32_t Count() const { return static_cast<std::int32_t>(FKeys.size()); }
  TVEParticleAppearanceData* Items(std::int32_t index) const {
    return index < 0 || index >= Count() ? nullptr : FKeys[static_cast<std::size_t>(index)].get();
  }

  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

 private:
  // False with a single key or none: nothing to look up.
  bool Lookup(float time, TGLVectorf4& color, TGLVectorf2& size, float& mass) const;
  std::vector<std::unique_ptr<TVEParticleAppearanceData>> FKeys;
};

class TVEParticleContainer : public TVEComponentObject {
 public:
  TVEParticleContainer();
  ~TVEParticleContainer() override;

  void Add(TVEParticle* particle);
  // Back to the cache.
  void Delete(std::int32_t index);
  void Remove(TVEParticle* particle);
  void Clear();
  // Farthest first (nearest first with ReverseSort), when RequireSort; the
  // camera's position and view direction are the render info's.
  void Sort(const TVEPointView* camera, const TVERenderInfo& info);
  void Sort(const TGLVectorf3& cameraPosition, const TGLVectorf3& direction);
  // textureCount 0 draws without textures; hasTextures: the material has some.
  void Render(TVERenderInfo& info, std::int32_t textureCount, bool hasTextures);
  // Scripts' call: the engine rewrites the buffer in the emitter's Update.
  void UpdateVBO() {}
  // Writes the quads of render mode 1 into VBOData (no GL call).
  void WriteVBO(const TVERenderInfo& info, float frameDelta);

  TVEParticle* Particle(std::int32_t index) const {
    return index < 0 || index >= Count() ? nullptr : FParticles[static_cast<std::size_t>(index)];
  }
  std::int32_t Count() const { return static_cast<std::int32_t>(FParticles.size()); }
  // A hint for passes over the particles: each one lives apart on the heap.
  void Prefetch(std::int32_t index) const {
    if (index >= 0 && index < Count()) PrefetchParticle(FParticles[static_cast<std::size_t>(index)]);
  }
  static void PrefetchParticle(const TVEParticle* p) {
    // The fields a frame reads and writes lie in the first 112 bytes.
    __builtin_prefetch(p);
    __builtin_prefetch(reinterpret_cast<const char*>(p) + 111);
  }
  TVEParticleCache& Cache() { return FCache; }
  TVEVBO& VBOData() { return *FVBO; }

  std::uint8_t RenderMode = 0;
  bool RequireSort = true;
  bool ReverseSort = false;
  bool SmearEffect = false;
  float SmearFactor = 1;
  bool SmearPerFrameTime = true;
  float DistScale = 0;
  // Copied from the emitter before drawing.
  std::int32_t TextureSplitX = 1, TextureSplitY = 1;
  bool UseFixedIndex = false;
  std::int32_t TextureIndex = 0;
  float StartLifeTime = 2;
  bool MultiTexture = false;
  float FrameDelta = 0;  // the last Update's, for the smear

  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

  // The four corners of every particle, in drawing order; what both render
  // modes send.
  struct TCorner {
    TGLVectorf4 TexCoord;  // xy; zw the tangent's first two with multi-texture
    float TangentZ;
    TGLVectorf4 Color;
    TGLVectorf3 Normal;
    TGLVectorf3 Position;
  };
  void BuildQuads(const TGLVectorf3& cameraPosition, const TGLMatrixf4& viewMatrix, bool pullTowardsCamera,
                  std::vector<TCorner>& out) const;

 private:
  // take(index, the particle's four corners) for every particle in order.
  template <class F>
  void ForEachQuad(const TGLVectorf3& cameraPosition, const TGLMatrixf4& viewMatrix, bool pullTowardsCamera,
                   F&& take) const;

  std::vector<TVEParticle*> FParticles;
  TVEParticleCache FCache;
  std::unique_ptr<TVEVBO> FVBO;
  std::vector<TCorner> FCorners;
  std::vector<std::uint64_t> FSortKeys, FSortSpare;  // (ordered key bits, index)
  std::vector<TVEParticle*> FSortSpareParticles;
  bool FVBOMultiTexture = false;
  std::uint32_t FUploadedRows = 0;
  std::uint32_t FUploadedMod = 0;
  const TVEPointView* FSortCamera = nullptr;
  TGLVectorf3 FSortDirection{};
};

class TVEParticleEmitter : public TVEComponentObject {
 public:
  using TParticleEvent = std::function<void(TVEParticle&)>;
  // Most live particles one emitter holds; more are skipped with one Warning.
  static constexpr std::int32_t kMaxParticles = 1000000;

  TVEParticleEmitter();
  ~TVEParticleEmitter() override;

  virtual void MoveParticle(TVEParticle& particle, const TVEPerfTimer& timer);
  virtual void Process(const TVEPerfTimer& timer);
  virtual void Emit(const TVEPerfTimer& timer);

  // Nil when the emitter is full.
  TVEParticle* NewParticle();
  void SetAutoEmission(bool value);
  void Assign(const TVEParticleEmitter& other);
  void Update(TVERenderInfo& info, const TVEPerfTimer& timer, const TVEPointView* camera);
  void Render(TVERenderInfo& info, bool lit, bool skipMaterial, TVEShaderLib* shaderLib = nullptr);
  void LoadFromStream(TStream& stream, TVEMaterialLib* materials);
  void SaveToStream(TStream& stream) const;

  TVEParticleContainer& Container() const { return *FContainer; }
  TVEParticleAppearance& Appearance() const { return *FAppearance; }
  TVEParticleEffect* Effect() const { return FEffect; }
  void SetEffect(TVEParticleEffect* effect) { FEffect = effect; }
  bool AutoEmission() const { return FAutoEmission; }
  bool MaterialIsLit() const;
  // Its handlers may free the emitter (a script removing it from its effect,
  // or freeing the effect), so callers that go on after an update or an
  // emission watch this first.
  const TVELiveness& Liveness() const { return FLiveness; }

  TParticleEvent OnNewParticle, OnDeleteParticle;
  double LastEmissionTime = -1;  // -1: unset
  float EmissionRemainder = 0;
  TGLVectorf3 StartPosition{0, 0, 0};
  TGLVectorf3 StartVelocity{0, 3, 0};
  float StartRotation = 0;
  float StartLifeTime = 2;
  TGLVectorf4 OverlayColor{1, 1, 1, 1};
  TGLVectorf3 PositionSpread{0.1f, 0.1f, 0.1f};
  TGLVectorf3 VelocitySpread{0.05f, 0.1f, 0.05f};
  float RotationSpread = 0;
  float LifeTimeSpread = 0.5f;
  float SizeSpread = 0;
  bool Visible = true;
  bool Enabled = true;
  float EmissionsPerSec = 20;
  float EmissionSpread = 0.05f;
  bool CalcCollision = false;
  const TVECollisionTree* CollisionTree = nullptr;
  bool CalcAirResistance = false;
  float AirResistance = 0;
  TGLVectorf3 Gravity{0, -9.81f, 0};
  TGLVectorf3 Wind{0, 0, 0};
  TVEParticleEmitter* SubEmitter = nullptr;
  std::string SubEmitterName;
  TVEMaterial* Material = nullptr;
  std::int32_t TextureSplitX = 1, TextureSplitY = 1;
  bool UseFixedIndex = false;
  std::int32_t TextureIndex = 0;

 protected:
  // The whole particles due since the last emission; moves the clock.
  std::int32_t DueParticles(const TVEPerfTimer& timer);

 private:
  std::unique_ptr<TVEParticleContainer> FContainer;
  std::unique_ptr<TVEParticleAppearance> FAppearance;
  TVEParticleEffect* FEffect = nullptr;
  bool FAutoEmission = true;
  bool FWarnedFull = false;
  TVELiveness FLiveness;
};

// An emitter whose collision, physics and emission steps scripts may take over.
class TVECustomParticleEmitter : public TVEParticleEmitter {
 public:
  std::function<void(TVEParticle&, const TVEPerfTimer&)> OnProcessCollision;
  std::function<void(TVEParticleEmitter&, const TVEPerfTimer&)> OnProcessPhysics;
  std::function<void(TVEParticleEmitter&, const TVEPerfTimer&)> OnProcessEmission;

  // The handlers run from copies: one may free this emitter.
  void MoveParticle(TVEParticle& particle, const TVEPerfTimer& timer) override;
  void Process(const TVEPerfTimer& timer) override;
  void Emit(const TVEPerfTimer& timer) override;
};

// Stream helpers shared by the particle readers: an 8-bit string whose
// count the bytes left must hold, and a count of records of at least
// recordBytes each.
void ReadCheckedAnsiString(TStream& stream, std::string& text);
std::int32_t ReadCheckedCount(TStream& stream, std::int64_t recordBytes);

}  // namespace vesk
