// The seams the engine data owns for scripts, scenes, lights and effects:
// their containers, the plain light's behaviour, and the log lines of what
// they cannot do yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Engine/foundation/io/VEURL.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/services/VELight.h"
#include "Engine/services/VESectorVisibility.h"
#include "Engine/services/VENewtonWorld.h"
#include "Engine/services/VEPostSceneEffects.h"
#include "VEGLTestFixture.h"
#include "tests/Engine/foundation/util/log_capture.h"

namespace vesk {
namespace {

using testing::CapturedLog;

// Counts lines that contain the text anywhere, not lines equal to it.
int CountContaining(const std::vector<std::string>& lines, std::string_view text) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// A layer gives light only if it is not empty and its ColorScale is not 0. An empty library is
// never illuminated; non-empty with scale 0, or empty with scale 1, is not either.
TEST(IndirectLight, IlluminatedOnlyByALayerThatGivesLight) {
  struct Case {
    bool empty;
    float scale;
    bool illuminated;
  };
  const Case cases[] = {
      {false, 0, false},
      {true, 1, false},
      {false, 0.5f, true},
  };
  for (const Case& c : cases) {
    TVEIndirectLightLayerLib lib;
    EXPECT_FALSE(lib.IsIlluminated());
    TVEIndirectLightLayer* layer = lib.Add("a");
    layer->IsEmpty = c.empty;
    layer->ColorScale = c.scale;
    EXPECT_EQ(lib.IsIlluminated(), c.illuminated);
  }
}

TEST(AbsentServices, SayOnceWhatTheyCannotDo) {
  // Drains earlier lines so only this test's output is counted.
  CapturedLog::Get().Take();
  TVENewtonWorld world;
  TVENewtonBody* body = nullptr;
  TGLVectorf3 point{}, normal{};
  // Without a physics simulation the raycast reports no hit.
  EXPECT_FALSE(world.RaycastWorld({0, 0, 0}, {1, 0, 0}, false, body, point, normal));
  const auto lines = CapturedLog::Get().Take();
  // Exactly one line, with level, source and text as given.
  EXPECT_EQ(CountContaining(lines, "1|Vesk Services|TVENewtonWorld: a physics simulation is not available"), 1);
}

}  // namespace
}  // namespace vesk
