#include "Engine/sound/VESoundDriverNull.h"

namespace vesk {

void TVENullStreamSound::Play() {
  SetState(TVESoundState::Playing);
  SetState(TVESoundState::Stopped);
  if (Resource()) Resource()->DoDone();
}

void TVENullStaticSound::Play() {
  SetState(TVESoundState::Playing);
  SetState(TVESoundState::Stopped);
  Done();
  if (AutoDestroy && !(Resource() && Resource()->Looping)) Context().DestroyLater(this);
}

TVESoundContext::TDriverClass TVENullSoundContext::DriverClass() {
  return {"TVENullSoundContext", &TVENullSoundContext::Available, false,
          [] { return std::unique_ptr<TVESoundContext>(std::make_unique<TVENullSoundContext>()); }};
}

void RegisterNullSoundDriver() {
  static const bool registered = [] {
    TVESoundContext::RegisterDriver(TVENullSoundContext::DriverClass());
    return true;
  }();
  (void)registered;
}

namespace {
// Module start-up registration; the static library keeps this object because
// the render context calls RegisterNullSoundDriver too.
const bool gNullDriverRegistered = (RegisterNullSoundDriver(), true);
}  // namespace

}  // namespace vesk
