/*
 * The null driver's overrides give each abstract driver operation an empty body. Opening and
 * initialising always succeed, positions and lengths are zero, and the environment and listener
 * keep only the base fields. TVENullSoundContext is the factory: the base context's New* calls
 * reach its Driver* overrides, which build the null resource and emitters bound to this context.
 * Each emitter's Play runs Stopped, Playing and back to Stopped inside the one call, so handlers
 * see a whole playback before Play returns.
 */
#pragma once
// The null sound driver: accepts every file, plays nothing, and reports every
// playback as finished at once. It registers itself with the driver registry
// at start-up, so TVESoundContext::CreateContext always yields one.
#include "Engine/sound/VESoundBase.h"

namespace vesk {

class TVENullSoundResource : public TVESoundResource {
 public:
  using TVESoundResource::TVESoundResource;
  // The base destructor can no longer reach this override, so the release runs here, before the
  // base part leaves its list.
  ~TVENullSoundResource() override { DriverRelease(); }
  std::int64_t GetPosition() override { return 0; }
  std::int64_t GetLength() override { return 0; }

 protected:
  // Reports success for every URL without reading it.
  bool DriverOpen(const TVEURL&) override { return true; }
  void DriverClose() override {}
  void DriverRelease() override {}
};

class TVENullStreamSound : public TVEStreamSoundEmitter {
 public:
  using TVEStreamSoundEmitter::TVEStreamSoundEmitter;
  std::int64_t GetPosition() override { return 0; }
  void SetPosition(std::int64_t) override {}
  std::int64_t GetLength() override { return 0; }
  // Sets Playing, then Stopped, then fires the resource's DoDone rather than the emitter's Done;
  // each step checks the liveness watch first, since a handler may free the emitter.
  void Play() override;
};

class TVENullStaticSound : public TVEStaticSoundEmitter {
 public:
  using TVEStaticSoundEmitter::TVEStaticSoundEmitter;
  std::int64_t GetPosition() override { return 0; }
  void SetPosition(std::int64_t) override {}
  std::int64_t GetLength() override { return 0; }
  // Same Playing-to-Stopped sequence, then the emitter's Done; with AutoDestroy and no looping
  // resource it hands itself to DestroyLater.
  void Play() override;
};

class TVENullSoundEnvironement : public TVESoundEnvironment {
 public:
  using TVESoundEnvironment::TVESoundEnvironment;
};

class TVENullSoundListener : public TVESoundListener {
 public:
  using TVESoundListener::TVESoundListener;
};

class TVENullSoundContext : public TVESoundContext {
 public:
  // Finalize runs here because it calls the Driver* overrides, which no longer exist once this
  // part is destroyed.
  ~TVENullSoundContext() override { Finalize(); }
  // DriverClass registers it as not preferred, so CreateContext picks it only when no available
  // class is preferred and no class before it is available.
  static bool Available() { return true; }
  static TDriverClass DriverClass();

 protected:
  bool DriverInitialize() override { return true; }
  void DriverFinalize() override {}
  std::unique_ptr<TVESoundEmitter> DriverNewStaticEmitter(TVESoundResource* resource) override {
    return std::make_unique<TVENullStaticSound>(*this, resource);
  }
  std::unique_ptr<TVESoundEmitter> DriverNewStreamEmitter(TVESoundResource* resource) override {
    return std::make_unique<TVENullStreamSound>(*this, resource);
  }
  std::unique_ptr<TVESoundResource> DriverNewResource() override {
    return std::make_unique<TVENullSoundResource>(*this);
  }
  std::unique_ptr<TVESoundEnvironment> DriverNewEnvironment() override {
    return std::make_unique<TVENullSoundEnvironement>(*this);
  }
  std::unique_ptr<TVESoundListener> DriverNewListener() override {
    return std::make_unique<TVENullSoundListener>(*this);
  }
};

// Registers the null driver once; safe to call again.
void RegisterNullSoundDriver();

}  // namespace vesk
