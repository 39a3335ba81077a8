// MD3 parts and characters on the headless context: a part without rows draws
// immediately, a character through its buffer when the animated model library
// draws it. Files come from tests/fixtures/scene/make_md3_files.py.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/engine/models/VEAnimModelLib.h"
#include "Engine/engine/models/VEMD3Character.h"
#include "Engine/engine/models/VEMD3Model.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/vbo/VEVBO.h"
#include "VEGLTestFixture.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

class MD3DrawTest : public test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    RegisterMD3Models();
    engine = std::make_unique<TVEEngineData>(nullptr, true);
    // Model space -4..4 across the 16 pixels; depth wide enough for the frames.
    VERenderState().SetMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4, 4, -4, 4, -100, 100);
    VERenderState().SetMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    VERenderState().SetColor4f(1, 1, 1, 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    engine.reset();
    GLTest::TearDown();
  }
  // Pixels at model (x, y) of the ortho view.
  int Red(float x, float y) const {
    return ReadPixel(static_cast<int>((x + 4) * 2), static_cast<int>((y + 4) * 2))[0];
  }
  std::unique_ptr<TVEEngineData> engine;
};

TEST_F(MD3DrawTest, PartWithoutRowsDrawsImmediatelyAndCharacterThroughItsBuffer) {
  const fs::path dir{VX_MD3_FIXTURES};
  std::ifstream in(dir / "samples" / "ten_frames.md3", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  TVEMD3ModelSettings settings{engine.get()};
  TVEMD3Model part(&settings);
  part.LoadFromStream(std::make_unique<TMemoryStream>(bytes.str()));
  ASSERT_EQ(part.Surfaces.size(), 2u);
  ASSERT_EQ(part.RowCount, 0);
  // Squares x 0..1 and 2..3, y 0..1; surfaces without a material draw for nil.
  EXPECT_EQ(part.Draw(engine->RenderInfo(), nullptr), 12);
  EXPECT_EQ(settings.FrontBuffer->ID(), 0u);  // no buffer was made
  EXPECT_GT(Red(0.5f, 0.5f), 200);
  EXPECT_GT(Red(2.5f, 0.5f), 200);
  EXPECT_EQ(Red(1.5f, 0.5f), 0);
  EXPECT_EQ(Red(-2.0f, -2.0f), 0);
  TVEMaterial other;
  EXPECT_EQ(part.Draw(engine->RenderInfo(), &other), 0);

  // The character folder, loaded through the registry, scaled 2 by its
  // configuration: the legs' square covers model x and y 0..2.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (const char* name : {"md3_feet", "md3_body", "md3_head"}) engine->Material().Add(name);
  std::unique_ptr<TVEModel> model = TVEModel::Load("file:///" + (dir / "character" / "model.md3").string(), engine.get());
  ASSERT_NE(model, nullptr);
  TVEModel* human = model.get();
  human->Visible = true;
  human->Position = {-3, -3, 0};
  TVEAnimModelLib& models = engine->AnimModel();
  models.Add(std::move(model));
  ASSERT_EQ(models.GetMaterialCount(), 3);
  EXPECT_EQ(models.Render(engine->RenderInfo(), models.GetMaterial(0), 2), 1);
  auto* character = &dynamic_cast<TVEHumanMD3Model*>(human)->Character();
  EXPECT_TRUE(character->Built);
  EXPECT_NE(character->Settings().FrontBuffer->ID(), 0u);
  EXPECT_EQ(character->Legs().RowCount, 6);
  EXPECT_GT(Red(-2.0f, -2.0f), 200);  // the legs at the position
  EXPECT_EQ(Red(2.0f, 2.0f), 0);
  EXPECT_EQ(test::StateCacheMismatches(), std::vector<std::string>{});

  // A frame later the rows are rewritten in place and drawn where the model moved.
  human->Update(engine->PerfTimer());
  character->NeedsRebuild = true;
  human->UpdateBuffers();
  EXPECT_FALSE(character->NeedsRebuild);
  human->Position = {1, 1, 0};
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (int i = 0; i < models.GetMaterialCount(); ++i) models.Render(engine->RenderInfo(), models.GetMaterial(i), 2);
  EXPECT_GT(Red(2.0f, 2.0f), 200);
  EXPECT_EQ(Red(-2.0f, -2.0f), 0);
  EXPECT_EQ(character->Legs().RowCount, 6);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace vesk
