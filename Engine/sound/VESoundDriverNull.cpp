#include "Engine/sound/VESoundDriverNull.h"

namespace vesk {

// Every handler may free this emitter: each step asks first whether it lives.
void TVENullStreamSound::Play() {
  const TVELiveness::TWatch alive = Liveness().Watch();
  SetState(TVESoundState::Playing);
  if (alive.Alive()) SetState(TVESoundState::Stopped);
  if (alive.Alive() && Resource()) Resource()->DoDone();
}

void TVENullStaticSound::Play() {
  const TVELiveness::TWatch alive = Liveness().Watch();
  SetState(TVESoundState::Playing);
  if (alive.Alive()) SetState(TVESoundState::Stopped);
  if (alive.Alive()) Done();
  if (alive.Alive() && AutoDestroy && !(Resource() && Resource()->Looping)) Context().DestroyLater(this);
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
