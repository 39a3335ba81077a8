// "animation.cfg" of MD3 characters. Any text fills the table; every entry
// can be started and played without a frame leaving the started range.
#include <algorithm>

#include "Engine/engine/models/VEMD3Character.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  TVEMD3Character character;
  character.LoadAnimationConfigFromText(vxfuzz::AsText(data, size));
  (void)character.GetTotalFrameCount();
  for (int i = -1; i <= kMD3AnimationCount; ++i) {
    character.SetAnimation(i, 1.5f);
    for (TVEMD3Model* part : {&character.Legs(), &character.Torso()}) {
      for (int step = 0; step < 3; ++step) part->Update(0.25);
      if (part->FramesPerSecond <= 0) continue;
      const std::int32_t low = std::min(part->StartFrame, part->EndFrame);
      const std::int32_t high = std::max(part->StartFrame, part->EndFrame);
      vxfuzz::Check(part->NextFrame >= low && part->NextFrame <= high, "a frame outside the started range");
    }
  }
  return 0;
}
