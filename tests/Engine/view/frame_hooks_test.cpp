/*
 * Checks the per-frame hook libraries. The render-event library keeps handlers it does not own and
 * returns each one's index on Add; on Render or Process it calls only the enabled handlers, in the
 * order they were added. The post-render task library runs each queued task once on Process and
 * then deletes it. A task queued during a run waits for the next Process, and Clear or the
 * library's destructor deletes tasks that never ran. A mipmap task builds the levels of its
 * texture and leaves the texture unbound.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/view/VEPostRenderTask.h"
#include "Engine/view/VERenderEventHandler.h"
#include "Engine/shading/VETextureData.h"
#include "VEGLTestFixture.h"

namespace vesk::test {
namespace {

class TRecordingHandler : public TVERenderEventHandler {
 public:
  TRecordingHandler(std::vector<std::string>& log, std::string name)
      : FLog(log), FName(std::move(name)) {}
  void Render(TVEPerfTimer*, TVERenderInfo*) override { FLog.push_back("render " + FName); }
  void Process() override { FLog.push_back("process " + FName); }

 private:
  std::vector<std::string>& FLog;
  std::string FName;
};

TEST(RenderEventHandlers, DisabledHandlersStayButAreSkipped) {
  std::vector<std::string> log;
  TRecordingHandler a(log, "a"), b(log, "b"), c(log, "c");
  TVERenderEventHandlerLib lib;
  EXPECT_EQ(lib.Add(&a), 0);
  EXPECT_EQ(lib.Add(&b), 1);
  EXPECT_EQ(lib.Add(&c), 2);
  b.Enabled = false;
  lib.Render(nullptr, nullptr);
  lib.Process();
  // Render and Process are separate calls, so every render line comes before any process line; b
  // is skipped but keeps index 1.
  EXPECT_EQ(log, (std::vector<std::string>{"render a", "render c", "process a", "process c"}));
  EXPECT_EQ(lib.Count(), 3);
  EXPECT_EQ(lib.IndexOf(&b), 1);

  // Remove works by pointer and Delete by index; an index of 7 with only three entries changes
  // nothing.
  lib.Remove(&a);
  lib.Delete(7);  // out of range: ignored
  EXPECT_EQ(lib.Count(), 2);
  EXPECT_EQ(lib.Items(0), &b);
  EXPECT_EQ(lib.Items(2), nullptr);
  EXPECT_EQ(lib.IndexOf(&a), -1);
  lib.Clear();  // the handlers are not the library's to free
  EXPECT_EQ(lib.Count(), 0);
}

class TCountingTask : public TVEPostRenderTask {
 public:
  TCountingTask(int& runs, int& freed, TVEPostRenderTaskLib* requeue = nullptr)
      : FRuns(runs), FFreed(freed), FRequeue(requeue) {}
  // Counts deletions, which shows that the library frees each task after running it.
  ~TCountingTask() override { ++FFreed; }
  void Process() override {
    ++FRuns;
    // A task that queues another during the run: the new one waits.
    if (FRequeue) FRequeue->Add(new TCountingTask(FRuns, FFreed));
  }

 private:
  int& FRuns;
  int& FFreed;
  TVEPostRenderTaskLib* FRequeue;
};

TEST(PostRenderTasks, RunOnceThenFreed) {
  int runs = 0, freed = 0;
  {
    TVEPostRenderTaskLib lib;
    lib.Add(new TCountingTask(runs, freed));
    lib.Add(new TCountingTask(runs, freed, &lib));
    // First Process: both tasks run and are freed, and the task queued by the second one is left
    // for the next call.
    lib.Process();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(lib.Count(), 1);  // the one queued during the run
    lib.Process();
    EXPECT_EQ(runs, 3);
    lib.Process();  // nothing left
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(freed, 3);

    lib.Add(new TCountingTask(runs, freed));
    lib.Clear();  // freed without running
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(freed, 4);
    lib.Add(new TCountingTask(runs, freed));
  }
  EXPECT_EQ(freed, 5);  // the destructor clears
  EXPECT_EQ(runs, 3);
}

using MipmapTaskTest = GLTest;

TEST_F(MipmapTaskTest, GeneratesTheLevelsOfItsTexture) {
  // No texture data: nothing, and the task is still freed by the library.
  TVEPostRenderTaskLib lib;
  lib.Add(new TVEGenerateMipmapPostRenderTask(nullptr));
  lib.Process();
  EXPECT_EQ(lib.Count(), 0);

  TVETextureData data;
  glGenTextures(1, &data.TexID);
  glBindTexture(GL_TEXTURE_2D, data.TexID);
  // A 4 × 4 RGBA image of 64 bytes, each set to 200, with only the base level.
  const std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &width);
  // Before the task no level 1 exists, so its width reads 0.
  EXPECT_EQ(width, 0);
  glBindTexture(GL_TEXTURE_2D, 0);

  lib.Add(new TVEGenerateMipmapPostRenderTask(&data));
  lib.Process();
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);  // unbound afterwards
  glBindTexture(GL_TEXTURE_2D, data.TexID);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &width);
  // The levels halve from 4: level 1 is 2 wide and level 2 is 1 wide.
  EXPECT_EQ(width, 2);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 1);
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace
}  // namespace vesk::test
