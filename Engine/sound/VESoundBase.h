#pragma once
// The engine's audio model, independent of any audio system: sound resources,
// emitters that play them, one listener and one environment, all owned by a
// sound context that a registry of driver classes creates. The only driver of
// this system is the null driver (VESoundDriverNull.h): it plays nothing and
// reports every playback as finished at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/foundation/events/VEJobs.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/renderer/VEResource.h"
#include "Engine/renderer/VEResourceLib.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VELiveness.h"
#include "Engine/foundation/util/VEVectors.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

class TVEPerfTimer;
class TVESoundContext;
class TVESoundResources;
class TVESoundEmitter;

class EVESoundResourcesException : public EVEException {
 public:
  using EVEException::EVEException;
};

class TVESoundResource : public TVEResource {
 public:
  explicit TVESoundResource(TVESoundContext& context) : FContext(&context) {}
  // Leaves its list (firing the list's OnRemove), then the driver releases it.
  ~TVESoundResource() override;

  // Closes a loaded resource first; the driver decides.
  bool LoadFromURL(const TVEURL& url);
  void Close();
  virtual void SetLooping(bool value) { Looping = value; }
  TVESoundEmitter* NewSoundEmitter();
  virtual std::int64_t GetPosition() = 0;
  virtual std::int64_t GetLength() = 0;
  virtual void DoDone() {
    // A copy: the handler may free this resource, and its own function with it.
    if (const auto handler = OnDone) handler(*this);
  }

  TVESoundContext& Context() const { return *FContext; }
  TVESoundResources* Parent() const { return FParent; }
  TVEURL URL;
  bool Loaded = false;
  bool Looping = false;
  std::function<void(TVESoundResource&)> OnDone;

 protected:
  virtual bool DriverOpen(const TVEURL& url) = 0;
  virtual void DriverClose() = 0;
  // Derived destructors call it; the base cannot reach the driver any more.
  virtual void DriverRelease() = 0;

 private:
  friend class TVESoundResources;
  TVESoundContext* FContext;
  TVESoundResources* FParent = nullptr;
};

// An ordered list that owns its resources.
class TVESoundResources : public TVEComponentObject {
 public:
  ~TVESoundResources() override;
  void Add(std::unique_ptr<TVESoundResource> resource);
  bool Delete(int index);
  void Remove(TVESoundResource* resource) { Delete(IndexOf(resource)); }
  void Clear();
  int IndexOf(const TVESoundResource* resource) const;
  int IndexOf(std::string_view name) const;
  TVESoundResource* GetItem(int index) const;
  TVESoundResource* GetItemByName(std::string_view name) const { return GetItem(IndexOf(name)); }
  int Count() const { return static_cast<int>(FItems.size()); }

  std::function<void(TVESoundResources&, TVESoundResource&)> OnRemove;

 private:
  friend class TVESoundResource;
  // Takes the entry out of the list without freeing it.
  std::unique_ptr<TVESoundResource> Detach(int index);
  std::vector<std::unique_ptr<TVESoundResource>> FItems;
};

// Settings, environments, listeners, emitters, resources, lists, contexts and
// libraries forget their script handles when freed.
class TVESoundSettings : public TVEComponentObject {
 public:
  ~TVESoundSettings() override { VEForgetHostObject(this); }
  virtual void SetPosition(const TGLVectorf3& v);
  virtual void SetUsePosition(bool v);
  virtual void SetVolume(float v);
  virtual void SetGain(float v);
  virtual void SetRolloffFactor(float v);
  virtual void SetMaxDistance(float v);
  virtual void SetReferenceDistance(float v);
  virtual void SetPitch(float v);
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  const TGLVectorf3& Position() const { return FPosition; }
  bool UsePosition() const { return FUsePosition; }
  float Volume() const { return FVolume; }
  float Gain() const { return FGain; }
  float RolloffFactor() const { return FRolloffFactor; }
  float MaxDistance() const { return FMaxDistance; }
  float ReferenceDistance() const { return FReferenceDistance; }
  float Pitch() const { return FPitch; }
  std::function<void(TVESoundSettings&)> OnChanged;

 protected:
  virtual void Changed();

 private:
  template <class T>
  void Store(T& field, const T& value);
  TGLVectorf3 FPosition{};
  bool FUsePosition = false;
  float FVolume = 100, FGain = 1, FRolloffFactor = 1, FMaxDistance = 1000, FReferenceDistance = 1, FPitch = 1;
  std::int32_t FUpdateCount = 0;
  bool FChanged = false;
};

enum class TVESoundState : std::uint8_t { Stopped = 0, Playing = 1, Paused = 2 };

class TVESoundEmitter : public TVEComponentObject {
 public:
  TVESoundEmitter(TVESoundContext& context, TVESoundResource* resource);
  // Fires OnDestroy (the context's list lets go of it), frees the settings.
  ~TVESoundEmitter() override;

  virtual void SetState(TVESoundState state);
  virtual void SetAutoDestroy(bool value) { AutoDestroy = value; }
  virtual std::int64_t GetPosition() = 0;
  virtual void SetPosition(std::int64_t position) = 0;
  virtual std::int64_t GetLength() = 0;
  virtual void SetSettings(std::unique_ptr<TVESoundSettings> settings);
  virtual void Play() { SetState(TVESoundState::Playing); }
  void Play(std::int64_t position) {
    StartPosition = position;
    Play();
  }
  virtual void Pause() { SetState(TVESoundState::Paused); }
  virtual void Stop() { SetState(TVESoundState::Stopped); }
  // Hands the emitter to the context's trash, which frees it 10 s of frame time later.
  static void Release(TVESoundEmitter* emitter);

  TVESoundContext& Context() const { return *FContext; }
  TVESoundResource* Resource() const { return FResource; }
  TVESoundState State() const { return FState; }
  TVESoundSettings& Settings() const { return *FSettings; }
  bool Destroying() const { return FDestroying; }
  bool AutoDestroy = false;
  std::int64_t StartPosition = 0;
  std::function<void(TVESoundEmitter&)> OnDone;
  std::function<void(TVESoundEmitter&, TVESoundState, TVESoundState)> OnStateChanged;

 protected:
  // Handlers run from copies: one may free this emitter, and its own function with it.
  virtual void StateChanged(TVESoundState oldState, TVESoundState newState) {
    if (const auto handler = OnStateChanged) handler(*this, oldState, newState);
  }
  virtual void Done() {
    if (const auto handler = OnDone) handler(*this);
  }
  virtual void SettingsChanged() {}
  // A driver's Play watches it after each handler, since a handler may free
  // the emitter (its resource deleted, the context finalised).
  const TVELiveness& Liveness() const { return FLiveness; }

 private:
  void Wire();
  TVELiveness FLiveness;
  TVESoundContext* FContext;
  TVESoundResource* FResource;
  TVESoundState FState = TVESoundState::Stopped;
  std::unique_ptr<TVESoundSettings> FSettings;
  bool FDestroying = false;
};

class TVEStreamSoundEmitter : public TVESoundEmitter {
 public:
  using TVESoundEmitter::TVESoundEmitter;
};
class TVEStaticSoundEmitter : public TVESoundEmitter {
 public:
  using TVESoundEmitter::TVESoundEmitter;
};

class TVESoundEnvironment : public TVEComponentObject {
 public:
  explicit TVESoundEnvironment(TVESoundContext& context) : FContext(&context) {}
  ~TVESoundEnvironment() override { VEForgetHostObject(this); }
  TVESoundContext& Context() const { return *FContext; }
  virtual void SetScale(float v) { Scale = v; }
  virtual void SetSpeedOfSound(float v) { SpeedOfSound = v; }
  virtual void SetPitch(float v) { Pitch = v; }
  virtual void SetDistanceModel(std::uint8_t v) { DistanceModel = v; }
  virtual void SetMinGain(float v) { MinGain = v; }
  virtual void SetMasterVolume(float v) { MasterVolume = v; }
  float Scale = 0, SpeedOfSound = 0, Pitch = 0;
  std::uint8_t DistanceModel = 0;
  float MinGain = 0, MasterVolume = 0;

 private:
  TVESoundContext* FContext;
};

class TVESoundListener : public TVEComponentObject {
 public:
  explicit TVESoundListener(TVESoundContext& context) : FContext(&context) {}
  ~TVESoundListener() override { VEForgetHostObject(this); }
  TVESoundContext& Context() const { return *FContext; }
  virtual void SetGain(float v) { Gain = v; }
  // An up vector along the direction (or zero) is replaced by a perpendicular
  // one, so a driver always gets a usable orientation.
  virtual void Move(const TGLVectorf3& position, const TGLVectorf3& direction, const TGLVectorf3& up);
  // Position from (0,0,0,1), direction from (0,0,-1,0), up from (0,1,0,0).
  virtual void Move(const TGLMatrixf4& matrix);
  float Gain = 0;
  TGLVectorf3 Position{}, Direction{}, UpVector{};

 private:
  TVESoundContext* FContext;
};

struct TVESoundFormat {
  std::uint8_t Code;
  std::int32_t SampleRate;
  std::int32_t SampleWidth;
};
struct TVESoundConfig {
  TVESoundFormat Formats[2] = {{3, 48000, 16}, {1, 48000, 16}};
};

class TVESoundContext : public TVEComponentObject {
 public:
  TVESoundContext();
  // Finalize must run in the driver's destructor (it calls driver operations);
  // the base only frees what it owns.
  ~TVESoundContext() override;

  using TFactory = std::function<std::unique_ptr<TVESoundContext>()>;
  struct TDriverClass {
    std::string Name;
    std::function<bool()> Available;
    bool Preferred = false;
    TFactory Create;
  };
  // The process-wide registry, in registration order.
  static void RegisterDriver(TDriverClass driver);
  static std::vector<TDriverClass>& Registry();
  // First available and preferred class, else first available; none when nothing qualifies.
  static std::unique_ptr<TVESoundContext> CreateContext();
  static std::unique_ptr<TVESoundContext> CreateContext(const std::vector<TDriverClass>& registry);

  bool Initialize();
  void Finalize();
  TVESoundResource* NewStaticResource();
  TVESoundResource* NewStreamResource();
  TVESoundResource* NewResource(bool isStatic) { return isStatic ? NewStaticResource() : NewStreamResource(); }
  TVESoundEmitter* NewSoundEmitter(TVESoundResource* resource);
  TVESoundEmitter* NewStaticSoundEmitter(TVESoundResource* resource);
  TVESoundEmitter* NewStreamSoundEmitter(TVESoundResource* resource);
  TVESoundEmitter* GetStreamSound(int index);
  TVESoundEmitter* GetStaticSound(int index);
  int NumStreams();
  int NumStatic();
  // The notification queue, then the trash.
  void Process(const TVEPerfTimer& timer);
  void Process(double deltaTime);
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}

  // An emitter that ends itself inside its own call (auto-destroy after Play)
  // leaves its list at once; its memory goes at the next Process or Finalize.
  void DestroyLater(TVESoundEmitter* emitter);
  void Trash(TVESoundEmitter* emitter);
  int TrashCount();

  TVESoundResources& StreamResource() { return *FStreamResource; }
  TVESoundResources& StaticResource() { return *FStaticResource; }
  // Work handed to the context's frame from any thread, run by Process.
  TVENotificationQueue& Notifications() { return FNotifications; }
  const TVESoundConfig& Config() const { return FConfig; }
  TVESoundEnvironment* Environment() const { return FEnvironment.get(); }
  TVESoundListener* Listener() const { return FListener.get(); }
  bool Initialized() const { return FInitialized; }

  // Whether sound plays at all; true at creation. A change calls the handler.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  // Held around changes of emitters that other threads may play (level sounds).
  std::recursive_mutex& EmitterLock() { return FEmitterLock; }
  // One slot: the current level sets it and clears it.
  std::function<void(TVESoundContext&)> OnEnabledChanged;

 protected:
  virtual bool DriverInitialize() = 0;
  virtual void DriverFinalize() = 0;
  virtual std::unique_ptr<TVESoundEmitter> DriverNewStaticEmitter(TVESoundResource* resource) = 0;
  virtual std::unique_ptr<TVESoundEmitter> DriverNewStreamEmitter(TVESoundResource* resource) = 0;
  virtual std::unique_ptr<TVESoundResource> DriverNewResource() = 0;
  virtual std::unique_ptr<TVESoundEnvironment> DriverNewEnvironment() = 0;
  virtual std::unique_ptr<TVESoundListener> DriverNewListener() = 0;

 private:
  struct TEmitterList {
    std::recursive_mutex Lock;
    std::vector<TVESoundEmitter*> Items;  // owned: freed by Finalize, the trash or their resource
  };
  struct TTrashEntry {
    TVESoundEmitter* Emitter;
    double Remaining;
  };
  void AddEmitter(TEmitterList& list, TVESoundEmitter* emitter);
  void RemoveEmitter(TEmitterList& list, TVESoundEmitter& emitter);
  void ResourceRemoved(TEmitterList& list, TVESoundResource& resource);
  void FreeEmitters(TEmitterList& list);
  void ProcessTrash(double deltaTime);
  void FreeDeferred();

  std::unique_ptr<TVESoundResources> FStreamResource, FStaticResource;
  TVENotificationQueue FNotifications;
  TVESoundConfig FConfig;
  TEmitterList FStreams, FStatics;
  std::recursive_mutex FTrashLock;
  std::vector<TTrashEntry> FTrash;
  std::mutex FDeferredLock;
  std::vector<std::unique_ptr<TVESoundEmitter>> FDeferred;
  std::unique_ptr<TVESoundEnvironment> FEnvironment;
  std::unique_ptr<TVESoundListener> FListener;
  bool FInitialized = false;
  bool FEnabled = true;
  std::recursive_mutex FEmitterLock;
};

// Named sound resources of a context, with name routing.
class TVESoundResourceLib {
 public:
  explicit TVESoundResourceLib(TVESoundContext& context) : FContext(&context) {}
  virtual ~TVESoundResourceLib();
  TVESoundResource* GetItemByName(std::string_view name);
  TVESoundResource* AddStatic(std::string_view name) { return Add(name, true); }
  TVESoundResource* AddStream(std::string_view name) { return Add(name, false); }
  void Delete(int index);
  void Clear();
  int IndexOf(std::string_view name) const;
  int IndexOf(const TVESoundResource* resource) const;
  TVESoundResource* GetItem(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  bool GetIsStaticSound(int index) const;
  TVERoutingTable& Routing() { return FRouting; }
  TVESoundContext& SoundContext() const { return *FContext; }

 protected:
  virtual TVESoundResource* LoadItemByName(const std::string& name) { return nullptr; }
  virtual void ReloadItemByName(const std::string& name) {}
  TVESoundContext& Context() const { return *FContext; }
  void Append(TVESoundResource* resource) { FItems.push_back(resource); }

 private:
  TVESoundResource* Add(std::string_view name, bool isStatic);
  TVESoundContext* FContext;
  // Not owned: each resource belongs to its context's resource list.
  std::vector<TVESoundResource*> FItems;
  TVERoutingTable FRouting;
};

// Resources listed in one XML element: children "static" and "stream" with
// "name", "url" (after the element's "UrlRoot" unless "NoPrefix") and "looping".
class TVEXMLSoundResourceLib : public TVESoundResourceLib {
 public:
  using TVESoundResourceLib::TVESoundResourceLib;
  void LoadFromXML(const TVEXMLElement& element);
};

// One descriptor file per resource under a base URL: root element "Sound"
// with "type" ("stream", else static), "looping" and "source".
class TVEPathSoundResourceLib : public TVEXMLSoundResourceLib {
 public:
  TVEPathSoundResourceLib(TVESoundContext& context, const TVEURL& baseURL)
      : TVEXMLSoundResourceLib(context), BaseURL(baseURL) {}
  void Reload(std::string_view name) { ReloadItemByName(Routing().Resolve(name)); }
  TVEURL BaseURL;

 protected:
  TVESoundResource* LoadItemByName(const std::string& name) override;
  // Re-reads "looping" from the descriptor, resolved against the same base as the first load.
  void ReloadItemByName(const std::string& name) override;
};

}  // namespace vesk
