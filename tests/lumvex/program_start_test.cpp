// Lumvex's engine start-up: every pass kind a pass document may name is
// known, and script calls from other threads run on the application's thread
// through Lumvex's dispatcher until the start-up object goes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Engine/gui/VEGUIBase.h"
#include "Engine/engine/models/VEMD3Model.h"
#include "Engine/engine/models/VEModel.h"
#include "Engine/engine/models/VEModelImporter.h"
#include "Engine/passes/VERenderPass.h"
#include "Engine/engine/scene/VEFlow.h"
#include "Engine/qel/QelScriptInvokation.h"
#include "Engine/qel/QelMainThread.h"
#include "Engine/qel/QelUnitManager.h"
#include "QelQtDispatcher.h"
#include "ui/Program.h"

namespace lumvex::ui {
namespace {

// Building the start-up object a second time must not register the pass kinds again, so the list
// after the second construction must equal the list the first one left.
TEST(EngineStart, RegistersEveryPassKindOnceWithTheDeferredKindsInPlace) {
  {
    // Destroyed at the end of this scope, so the checks also show that registrations outlive the
    // object that made them.
    const TEngineStart first;
  }
  const std::vector<std::string> once = vesk::TVERenderPassList::RegisteredNames();
  const TEngineStart again;
  EXPECT_EQ(vesk::TVERenderPassList::RegisteredNames(), once);
  for (const char* name : {"SimplePostPass", "DeferredGeometry", "DeferredLighting", "DeferredPostGeometry",
                           "DeferredReplaceGeometry", "ColorPass", "LightGlow", "PostEffects", "TextureCombiner"}) {
    auto factory = vesk::TVERenderPassList::FindClass(name);
    ASSERT_TRUE(factory) << name;
    // Each factory makes a pass whose type name is the one it was found under.
    EXPECT_EQ(factory()->GetTypeName(), name);
  }
  const auto simple = std::find(once.begin(), once.end(), "SimplePostPass");
  ASSERT_NE(simple, once.end());
  ASSERT_LT(simple + 1, once.end());
  // Registration order is part of the check: DeferredGeometry comes right after SimplePostPass.
  EXPECT_EQ(*(simple + 1), "DeferredGeometry");
}

TEST(EngineStart, RegistersTheScriptLibrarysNativeModulesOnce) {
  // Collects the first module name of each registered unit, sorted so the comparison does not
  // depend on registration order.
  const auto modules = [] {
    std::vector<std::u16string> names;
    const vesk::TQelUnitManager& units = vesk::TQelUnitManager::Instance();
    for (std::int32_t i = 0; i < units.Count(); ++i) names.push_back(units.GetUnit(i)->GetModuleName(0));
    std::sort(names.begin(), names.end());
    return names;
  };
  {
    const TEngineStart first;
  }
  const std::vector<std::u16string> once = modules();
  for (const char16_t* name : {u"System", u"System.Threading"})
    EXPECT_NE(std::find(once.begin(), once.end(), name), once.end());
  const TEngineStart again;
  EXPECT_EQ(modules(), once);
}

TEST(EngineStart, RegistersTheGUIItemClassesOnce) {
  {
    const TEngineStart first;
  }
  const vesk::TVEGUIObjectClassList* classes = vesk::TVEGUIObjectClassList::Instance();
  ASSERT_NE(classes, nullptr);
  const int count = classes->Count();
  const TEngineStart again;
  // Fixed positions: the base item is at index 0 and the stack panel is last, at index 9 of ten.
  EXPECT_EQ(classes->IndexOf("TVEGUIItem"), 0);
  EXPECT_EQ(count, 10) << "the item, six controls and the list controls";
  EXPECT_EQ(classes->IndexOf("TVEGUIStackPanel"), 9);
  EXPECT_EQ(classes->Count(), count);
}

TEST(EngineStart, RegistersTheFlowNodeKindsOnce) {
  {
    const TEngineStart first;
  }
  const std::int32_t count = vesk::FlowNodeClasses().Count();
  const TEngineStart again;
  EXPECT_EQ(vesk::FlowNodeClasses().Count(), count);
  for (const char* name : {"TVEF_ClassConstructor", "TVEF_LevelStartEvent", "TVEF_CustomEvent", "TVEF_EventDefinition"})
    EXPECT_NE(vesk::FlowNodeClasses().GetItemByName(name), nullptr) << name;
}

// While the start-up object lives, its dispatcher runs a worker's script call on the application
// thread. Once it is gone, a non-Qt dispatcher remains only while a window is recorded, and with
// the window cleared there is none.
TEST(EngineStart, ScriptCallsFromOtherThreadsRunOnTheApplicationThread) {
  // The render context records its window when it makes its platform context.
  vesk::TQelScriptInvokation::SetMainThreadWindow(1);
  {
    const TEngineStart start;
    auto dispatcher = vesk::QelMainThreadDispatcher();
    ASSERT_NE(dynamic_cast<TQelQtDispatcher*>(dispatcher.get()), nullptr);
    EXPECT_TRUE(dispatcher->IsMainThread());

    const std::thread::id main = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<bool> done{false};
    std::thread worker([&] {
      EXPECT_FALSE(vesk::QelMainThreadDispatcher()->IsMainThread());
      vesk::TQelScriptInvokation::Invoke([&] { ranOn = std::this_thread::get_id(); });
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    // ranOn is written by the call and read only after join, so the read sees the write.
    EXPECT_EQ(ranOn, main);
  }
  // Gone with the start-up object: only the window's own thread may invoke.
  auto fallback = vesk::QelMainThreadDispatcher();
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(dynamic_cast<TQelQtDispatcher*>(fallback.get()), nullptr);
  // Clearing the window also leaves no recorded window behind for later tests.
  vesk::TQelScriptInvokation::SetMainThreadWindow(0);
  EXPECT_EQ(vesk::QelMainThreadDispatcher(), nullptr);
}

TEST(EngineStart, RegistersTheModelImportersOnceInOrder) {
  {
    const TEngineStart first;
  }
  const TEngineStart again;
  const vesk::TVEModelImporterList& importers = vesk::TVEModelImporterList::Instance();
  // There are three importers: the base class at index 0, and the other two found by file
  // extension.
  ASSERT_EQ(importers.GetCount(), 3);
  EXPECT_STREQ(importers.GetItemByIndex(0)->ClassName, "TVEModelImporter");
  EXPECT_STREQ(importers.GetItemByExtension(".obj")->ClassName, "TVEObjModelImporter");
  EXPECT_STREQ(importers.GetItemByExtension(".vskmodel")->ClassName, "TVEVeskModelImporter");
}

TEST(EngineStart, RegistersTheHumanMD3ModelKindOnceWithItsNormalTable) {
  {
    const TEngineStart first;
  }
  const TEngineStart again;
  const std::vector<vesk::TVEModelClass>& classes = vesk::ModelClasses();
  ASSERT_EQ(classes.size(), 1u);
  EXPECT_STREQ(classes[0].Name, "TVEHumanMD3Model");
  // Create makes a model of the registered kind, which must claim the md3 type.
  EXPECT_TRUE(classes[0].Create()->SupportsType("md3"));
  // Straight up at latitude 0; a quarter turn down at latitude 64 (within a step).
  EXPECT_EQ(vesk::MD3Normal(0, 0).z, 1.0f);
  EXPECT_NEAR(vesk::MD3Normal(64, 0).x, 1.0f, 1e-3f);
}

}  // namespace
}  // namespace lumvex::ui
