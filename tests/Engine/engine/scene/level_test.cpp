// The level container: its stream, settings, registries and lifetime rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/component/VEComponent.h"
#include "Engine/engine/collision/VECollision.h"
#include "Engine/engine/collision/VECollisionManager.h"
#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/collision/VELevelZone.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/models/VEAnimModelLib.h"
#include "Engine/view/VERenderEventHandler.h"
#include "Engine/renderer/VERenderStatistics.h"
#include "Engine/renderer/VEEGLContext.h"
#include "Engine/vbo/VEVBOAdapter.h"
#include "Engine/engine/VEDecals.h"
#include "Engine/services/VEIndirectLight.h"
#include "VETestModel.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/engine/scene/VEAnimationSequence.h"
#include "Engine/engine/scene/VEFlowGraph.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/services/VELight.h"
#include "Engine/sound/VESoundBase.h"
#include "Engine/foundation/util/VEUniqueId.h"
#include "animation_fixtures.h"
#include "level_fixtures.h"
#include "tests/Engine/foundation/util/linear_growth.h"

namespace vesk {
namespace {

std::vector<std::string> ChildNames(const TVELObject& o) {
  std::vector<std::string> names;
  for (int i = 0; i < o.Count(); ++i) names.push_back(o.Items(i)->Name());
  return names;
}

void ExpectVec(const TGLVectorf3& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

class LevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLevelObjectClasses();
    RegisterSceneObjectClasses();
    RegisterAnimationClasses();
    RegisterWorldServices();
  }
  void Load(TVELevel& level, const std::string& fixture) {
    TMemoryStream s(test::LevelFixture(fixture));
    level.LoadFromStream(s, &Engine, false, false);
  }
  TVEEngineData Engine{nullptr, true};
};

TEST_F(LevelTest, StreamVersionsReadTheirGroups) {
  const struct {
    const char* file;
    std::vector<std::string> children;
    int objects;  // registered: root, floor, the groups kept and their children
  } cases[] = {
      {"level_v1.bin", {"floor", "[lights]"}, 4},
      // "[areas]" is empty and freed.
      {"level_v4.bin", {"floor", "[lights]", "[objects]", "[occluder]", "[sectors]", "[portals]"}, 12},
      {"level_v5.bin", {"floor"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TVELevel level(&Engine);
    level.SetSoundEnabled(true);
    double last = -1;
    int calls = 0;
    level.OnProgress = [&](TVELevel& sender, double fraction) {
      EXPECT_EQ(&sender, &level);
      last = fraction;
      ++calls;
    };
    Load(level, c.file);
    EXPECT_EQ(level.Geometry().Name(), "level");
    EXPECT_EQ(ChildNames(level.Geometry()), c.children);
    if (c.children.size() > 1) {
      EXPECT_EQ(ChildNames(*level.Geometry().Items(1)), std::vector<std::string>{"in[lights]"});
    }
    EXPECT_FALSE(level.SoundEnabled());
    EXPECT_GT(calls, 0);
    EXPECT_NEAR(last, 1.0, 0.01);
    const TVELevelSettings& s = level.Settings;
    ExpectVec(s.AmbientColor, 0.25f, 0.5f, 0.75f);
    ExpectVec(s.BaseGravity, 0.0f, -4.5f, 0.0f);  // a missing attribute reads 0
    EXPECT_FLOAT_EQ(s.WorldScale, 2.5f);
    EXPECT_FLOAT_EQ(s.CameraRange.x, 0.5f);
    EXPECT_FLOAT_EQ(s.CameraRange.y, 900.0f);
    // The Windows-1252 text arrives as the engine's UTF-8.
    EXPECT_EQ(s.Attributes.AsString("weather", ""), "r\xC3\xA9gen");
    // Every object read registered with the level and is found by GUID.
    EXPECT_EQ(level.AllObjects.Count(), c.objects);
    EXPECT_EQ(level.FindObject(level.Geometry().GUID()), &level.Geometry());
    EXPECT_EQ(level.FindObject(level.Geometry().Items(0)->GUID()), level.Geometry().Items(0));
  }
}

TEST_F(LevelTest, MissingSettingsDefault) {
  const struct {
    const char* file;
    TGLVectorf3 ambient;
  } cases[] = {
      {"level_partial_settings.bin", {1, 1, 1}},
      {"level_no_settings.bin", {0.05f, 0.05f, 0.05f}},
      // A document that does not parse reads as one without elements.
      {"level_bad_xml.bin", {0.05f, 0.05f, 0.05f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TVELevel level(&Engine);
    level.Settings.WorldScale = 7;
    level.Settings.CameraRange = {3, 4};
    Load(level, c.file);
    ExpectVec(level.Settings.AmbientColor, c.ambient.x, c.ambient.y, c.ambient.z);
    ExpectVec(level.Settings.BaseGravity, 0, -9.81f, 0);
    EXPECT_FLOAT_EQ(level.Settings.WorldScale, 1.0f);
    EXPECT_FLOAT_EQ(level.Settings.CameraRange.x, 0.1f);
    EXPECT_FLOAT_EQ(level.Settings.CameraRange.y, 256.0f);
  }
}

TEST_F(LevelTest, AFailedStreamLeavesTheLevelAsItWas) {
  const struct {
    const char* file;
    const char* message;  // empty: any stream error
  } cases[] = {
      {"level_v6.bin", "Incompatible stream version"},
      {"level_bad_third_group.bin", "Unknown level object class: TVELBogus"},
      {"level_truncated.bin", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TVELevel level(&Engine);
    Load(level, "level_v4.bin");
    TVELObject* root = &level.Geometry();
    const std::vector<std::string> before = ChildNames(*root);
    const int objects = level.AllObjects.Count();
    try {
      Load(level, c.file);
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      if (*c.message) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    }
    EXPECT_EQ(&level.Geometry(), root);
    EXPECT_EQ(ChildNames(*root), before);
    EXPECT_EQ(level.AllObjects.Count(), objects);
    EXPECT_FLOAT_EQ(level.Settings.WorldScale, 2.5f);
    EXPECT_EQ(level.FindObject(root->GUID()), root);
  }
}

TEST_F(LevelTest, ASavedLevelLoadsTheSame) {
  TMemoryStream first;
  {
    TVELevel level(&Engine);
    Load(level, "level_v4.bin");
    level.SaveToStream(first, false);
  }
  EXPECT_EQ(first.Bytes()[0], 5);
  TVELevel again(&Engine);
  first.Seek(0, TSeekOrigin::soBeginning);
  again.LoadFromStream(first, &Engine, false, false);
  EXPECT_EQ(ChildNames(again.Geometry()),
            (std::vector<std::string>{"floor", "[lights]", "[objects]", "[occluder]", "[sectors]", "[portals]"}));
  ExpectVec(again.Settings.AmbientColor, 0.25f, 0.5f, 0.75f);
  EXPECT_FLOAT_EQ(again.Settings.CameraRange.y, 900.0f);
  EXPECT_EQ(again.Settings.Attributes.AsString("weather", ""), "r\xC3\xA9gen");
  TMemoryStream second;
  again.SaveToStream(second, false);
  EXPECT_EQ(second.Bytes(), first.Bytes());
}

// A root and groups stored as owning no children: what the load made under
// them is freed by Clear and by the level's end; the flag reads back as stored.
TEST_F(LevelTest, ObjectsReadUnderARootOwningNoneAreFreed) {
  TMemoryStream saved;
  {
    TVELevel level(&Engine);
    Load(level, "level_v4_unowned.bin");
    TVELObject& root = level.Geometry();
    EXPECT_FALSE(root.OwnsChildren);
    EXPECT_EQ(ChildNames(root),
              (std::vector<std::string>{"floor", "[lights]", "[objects]", "[occluder]", "[sectors]", "[portals]"}));
    EXPECT_FALSE(root.Items(1)->OwnsChildren);
    level.SaveToStream(saved, false);
    level.Clear();
    EXPECT_EQ(root.Count(), 0);
    EXPECT_EQ(level.AllObjects.Count(), 1);  // the root
  }
  TVELevel again(&Engine);
  saved.Seek(0, TSeekOrigin::soBeginning);
  again.LoadFromStream(saved, &Engine, false, false);
  EXPECT_FALSE(again.Geometry().OwnsChildren);
  EXPECT_EQ(again.Geometry().Count(), 6);
}

TEST_F(LevelTest, CurrentLevelAndFlowPackageFollowItsLife) {
  {
    TVELevel level(&Engine);
    EXPECT_EQ(Engine.Level, &level);
    EXPECT_EQ(FlowRepository().Packages.GetItemByName("Level Flows"), level.FlowPackage());
  }
  EXPECT_EQ(Engine.Level, nullptr);
  EXPECT_EQ(FlowRepository().Packages.GetItemByName("Level Flows"), nullptr);
}

TEST_F(LevelTest, FreedObjectsLeaveTreesChangedListAndReferences) {
  TVELevel level(&Engine);
  TMemoryStream s(test::LevelFixture("tree.bin"));
  TVELObject* tree = TVELObject::FromStream(s, &Engine, &level).release();
  tree->SetParent(&level.Geometry());
  TVELObject* a = tree->Items(0);
  TVELObject* b = tree->Items(1);
  const TVEPropertyList& props = b->Components()->Items(0)->Properties();
  ASSERT_EQ(props.Items(0)->AsLevelObject(), static_cast<IVELevelObjectReference*>(a));
  a->SetHasChanged(true);
  b->SetHasChanged(true);
  b->SetHasChanged(true);  // recorded once
  EXPECT_EQ(level.ChangedCount(), 2);
  const TGUID aId = a->GUID();
  delete a;
  EXPECT_EQ(props.Items(0)->AsLevelObject(), nullptr);
  EXPECT_EQ(level.ChangedCount(), 1);
  EXPECT_FALSE(level.AllObjects.ContainsItem(a));
  EXPECT_EQ(level.FindObject(aId), nullptr);

  // Clear frees with the hook detached: the changed list is emptied too.
  level.Clear();
  EXPECT_EQ(level.Geometry().Count(), 0);
  EXPECT_EQ(level.ChangedCount(), 0);
  EXPECT_EQ(level.AllObjects.Count(), 1);  // the root
}

// Objects of one material and vertex layout are parts of one shared buffer:
// the frame resets that buffer's frustum parts once, however many changed.
TEST_F(LevelTest, ChangedObjectsSharingABufferListItOnce) {
  TVELevel level(&Engine);
  const auto triangle = [&](bool textured) {
    auto o = std::make_unique<TVELObject>(&Engine);
    for (const TGLVectorf3& p : {TGLVectorf3{0, 0, 0}, TGLVectorf3{1, 0, 0}, TGLVectorf3{0, 1, 0}}) {
      if (textured) o->Vertice.Add(p, {0, 0, 1}, TGLVectorf2{p.x, p.y});
      else o->Vertice.Add(p, {0, 0, 1});
    }
    o->Apply(false, true);
    return o;
  };
  auto a = triangle(false), b = triangle(false), textured = triangle(true);
  ASSERT_NE(a->Vertice.VBO(), nullptr);
  ASSERT_EQ(a->Vertice.VBO(), b->Vertice.VBO());
  ASSERT_NE(textured->Vertice.VBO(), a->Vertice.VBO());

  a->SetHasChanged(true);
  b->SetHasChanged(true);
  EXPECT_EQ(level.ChangedCount(), 2);
  EXPECT_EQ(level.ChangedVBOCount(), 1);
  textured->SetHasChanged(true);
  EXPECT_EQ(level.ChangedVBOCount(), 2);

  level.Process();
  EXPECT_EQ(level.ChangedCount(), 0);
  EXPECT_EQ(level.ChangedVBOCount(), 0);
}

// A tool or a script loads a level outside any frame: no GL context is
// current, and a GL call there would abort the process. The rows wait in the
// buffer's memory copy; the buffer is made at its first draw.
TEST_F(LevelTest, GeometryLoadedWithoutAGLContextWaitsForItsDraw) {
  ASSERT_FALSE(TVEEGLContext::AnyCurrent());
  TVELevel level(&Engine);
  const auto floorPart = [&level] { return level.Geometry().Items(0)->Vertice.VBOPart(); };
  const auto firstX = [](const TVEVBOPart& part) {
    const TVEVBO& vbo = *part.GetVBO();
    const TVEVBOElement& e = vbo.GetColumnDefinition(static_cast<std::uint32_t>(vbo.KindIndex(TVEVBOElementKind::Vertex)));
    float x = 0;
    std::memcpy(&x, vbo.Data() + part.FirstRow() * vbo.RowSize() + e.Offset, sizeof x);
    return x;
  };
  Load(level, "level_geometry.bin");
  ASSERT_NE(floorPart(), nullptr);
  TVEVBOPart& part = *floorPart();
  EXPECT_EQ(part.RowCount(), 3u);
  ASSERT_NE(part.Adapter(), nullptr);
  EXPECT_TRUE(part.Adapter()->IsUploadPending());
  EXPECT_EQ(part.GetVBO()->ID(), 0u);
  EXPECT_FLOAT_EQ(firstX(part), 0.0f);

  // An edit rewrites the rows in place: the memory copy takes them, the buffer still waits.
  TVELObject& floor = *level.Geometry().Items(0);
  floor.Vertice.Transform.Translate = {2, 0, 0};
  floor.Apply(false, true);
  EXPECT_EQ(floor.Vertice.VBOPart(), &part);
  EXPECT_FLOAT_EQ(firstX(part), 2.0f);
  EXPECT_TRUE(part.Adapter()->IsUploadPending());
  // A drawer asking with no context current leaves it waiting.
  part.Adapter()->UploadPending();
  EXPECT_TRUE(part.Adapter()->IsUploadPending());
  EXPECT_EQ(part.GetVBO()->ID(), 0u);

  // Loading again frees the old tree's part (its rows are cut) and adds the new one.
  Load(level, "level_geometry.bin");
  ASSERT_NE(floorPart(), nullptr);
  TVEVBOAdapter* adapter = floorPart()->Adapter();
  EXPECT_EQ(floorPart()->RowCount(), 3u);
  EXPECT_EQ(floorPart()->FirstRow(), 0u);
  EXPECT_EQ(adapter->VBO()->Rows(), 3u);
  EXPECT_TRUE(adapter->IsUploadPending());
  level.Clear();
  EXPECT_EQ(adapter->VBO()->Rows(), 0u);
}

// A level freed after its frame, its context released: its buffers call no
// GL then, and go when the context is current again.
TEST_F(LevelTest, LevelFreedWithItsContextReleasedDeletesItsBuffersLater) {
  std::unique_ptr<TVEEGLContext> context = TVEEGLContext::CreateOffscreen();
  GLuint id = 0;
  {
    TVELevel level(&Engine);
    Load(level, "level_geometry.bin");
    TVEVBOPart* part = level.Geometry().Items(0)->Vertice.VBOPart();
    ASSERT_NE(part, nullptr);
    part->Adapter()->UploadPending();
    id = part->GetVBO()->ID();
    ASSERT_NE(id, 0u);
    context->DoneCurrent();
    level.Clear();
  }
  Engine.VBOAdapterLib().Clear();
  Engine.VBO().Clear();
  ASSERT_FALSE(TVEEGLContext::AnyCurrent());
  context->MakeCurrent();
  EXPECT_FALSE(glIsBuffer(id));
  context->DoneCurrent();
}

// A level's objects leave the shared buffer in one teardown: geometry that
// stays behind theirs (another level's, a tool's) is written again once,
// not once per object freed.
TEST_F(LevelTest, FreeingALevelWritesWhatStaysBehindItsGeometryOnce) {
  const auto triangle = [&](float x) {
    auto o = std::make_unique<TVELObject>(&Engine);
    for (const TGLVectorf3& p : {TGLVectorf3{x, 0, 0}, TGLVectorf3{x + 1, 0, 0}, TGLVectorf3{x, 1, 0}})
      o->Vertice.Add(p, {0, 0, 1});
    o->Apply(false, true);
    return o;
  };
  const auto rewrites = [&](int n) {
    auto level = std::make_unique<TVELevel>(&Engine);
    std::vector<std::unique_ptr<TVELObject>> staying;
    for (int i = 0; i < n; ++i) {
      level->Geometry().AdoptChild(triangle(-1));
      staying.push_back(triangle(static_cast<float>(i)));
    }
    TVEVBOAdapter& adapter = *staying.front()->Vertice.VBOPart()->Adapter();
    const std::uint64_t before = adapter.Rewrites();
    level.reset();
    EXPECT_EQ(adapter.VBO()->Rows(), 3u * static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < staying.size(); ++i) {
      const TVEVBOPart& part = *staying[i]->Vertice.VBOPart();
      EXPECT_EQ(part.FirstRow(), 3 * i);
      const TVEVBO& vbo = *adapter.VBO();
      const TVEVBOElement& e = vbo.GetColumnDefinition(static_cast<std::uint32_t>(vbo.KindIndex(TVEVBOElementKind::Vertex)));
      float x = 0;
      std::memcpy(&x, vbo.Data() + part.FirstRow() * vbo.RowSize() + e.Offset, sizeof x);
      EXPECT_EQ(x, static_cast<float>(i));
    }
    const std::uint64_t count = adapter.Rewrites() - before;
    staying.clear();
    return count;
  };
  test::ExpectLinearGrowth(rewrites, 20, 64, "parts written again");
}

// Deleting a group while its level lives forgets its objects (collision
// trees, changed list, references to them) with work that grows with the
// group, not with its square; a reference from outside the group goes nil.
TEST_F(LevelTest, DeletingAGroupForgetsItsObjectsLinearly) {
  const auto steps = [&](int n) {
    TVELevel level(&Engine);
    auto group = std::make_unique<TVELObject>(&Engine);
    TVELObject* groupAt = group.get();
    for (int i = 0; i < n; ++i) {
      auto child = std::make_unique<TVELObject>(&Engine);
      const float x = static_cast<float>(i % 32), y = static_cast<float>(i / 32);
      for (const TGLVectorf3& p : {TGLVectorf3{x, y, 0}, TGLVectorf3{x + 1, y, 0}, TGLVectorf3{x, y + 1, 0}})
        child->Vertice.Add(p, {0, 0, 1});
      child->Apply(false, true);
      child->SetHasChanged(true);
      groupAt->AdoptChild(std::move(child));
    }
    level.Geometry().AdoptChild(std::move(group));
    // One object outside the group refers to a member of it.
    TMemoryStream s(test::LevelFixture("tree.bin"));
    TVELObject* tree = TVELObject::FromStream(s, &Engine, &level).release();
    tree->SetParent(groupAt);
    TVELObject* referrer = tree->Items(1);
    referrer->SetParent(&level.Geometry());
    const TVEPropertyList& props = referrer->Components()->Items(0)->Properties();
    EXPECT_NE(props.Items(0)->AsLevelObject(), nullptr);
    level.SimpleColl->BuildTree(level.Geometry(), 0, 3, 30, true);
    level.DetailColl->BuildTree(level.Geometry(), 0, 3, 30, false);
    bool held = false;
    level.DetailColl->LineIntersection({0.2f, 0.2f, 5}, {0.2f, 0.2f, -5}, &held);
    EXPECT_TRUE(held);
    const std::uint64_t before = TVELevel::ForgetSteps() + TVELObject::ListSteps();
    EXPECT_TRUE(level.Geometry().Delete(level.Geometry().IndexOf(groupAt)));
    const std::uint64_t work = TVELevel::ForgetSteps() + TVELObject::ListSteps() - before;
    EXPECT_EQ(props.Items(0)->AsLevelObject(), nullptr);
    EXPECT_EQ(level.ChangedCount(), 0);
    EXPECT_EQ(level.AllObjects.Count(), 2);  // the root and the referrer
    for (TVECollisionTree* tree : {level.SimpleColl.get(), level.DetailColl.get()}) {
      bool hit = true;
      tree->LineIntersection({0.2f, 0.2f, 5}, {0.2f, 0.2f, -5}, &hit);
      EXPECT_FALSE(hit);
    }
    return work;
  };
  test::ExpectLinearGrowth(steps, 64, 16, "entries looked at");
}

namespace {
// A one-triangle object at (x, y), apart from its neighbours.
std::unique_ptr<TVELObject> Triangle(TVEEngineData& engine, float x, float y) {
  auto o = std::make_unique<TVELObject>(&engine);
  for (const TGLVectorf3& p : {TGLVectorf3{x, y, 0}, TGLVectorf3{x + 0.5f, y, 0}, TGLVectorf3{x, y + 0.5f, 0}})
    o->Vertice.Add(p, {0, 0, 1});
  o->Apply(false, true);
  return o;
}

// A component holding level-object properties, one per target.
void AddReferences(TVELObject& owner, const std::vector<TVELObject*>& targets) {
  auto component = std::make_unique<TVEScriptComponent>();
  for (TVELObject* t : targets) component->Properties().Add(TVEProperty::FromLevelObject("target", t));
  owner.Components()->AddNoCheck(std::move(component));
}

bool Hits(const TVECollisionTree& tree, float x, float y) {
  bool hit = false;
  tree.LineIntersection({x + 0.1f, y + 0.1f, 5}, {x + 0.1f, y + 0.1f, -5}, &hit);
  return hit;
}
}  // namespace

// Deleting objects one at a time while the level lives costs, over all of
// them, work that grows with their number, not with its square.
TEST_F(LevelTest, DeletingObjectsOneAtATimeForgetsThemLinearly) {
  const auto steps = [&](int n) {
    TVELevel level(&Engine);
    for (int i = 0; i < n; ++i) level.Geometry().AdoptChild(Triangle(Engine, static_cast<float>(i % 32), static_cast<float>(i / 32)));
    auto referrer = std::make_unique<TVELObject>(&Engine);
    AddReferences(*referrer, {level.Geometry().Items(0), level.Geometry().Items(n - 1)});
    const TVEPropertyList& props = referrer->Components()->Items(0)->Properties();
    level.SimpleColl->BuildTree(level.Geometry(), 0, 4, 30, true);
    level.DetailColl->BuildTree(level.Geometry(), 0, 4, 30, false);
    const std::uint64_t before = TVELevel::ForgetSteps() + TVELObject::ListSteps();
    while (level.Geometry().Count() > 0) EXPECT_TRUE(level.Geometry().Delete(level.Geometry().Count() - 1));
    const std::uint64_t work = TVELevel::ForgetSteps() + TVELObject::ListSteps() - before;
    EXPECT_EQ(props.Items(0)->AsLevelObject(), nullptr);
    EXPECT_EQ(props.Items(1)->AsLevelObject(), nullptr);
    for (const TVECollisionTree* tree : {level.SimpleColl.get(), level.DetailColl.get()})
      EXPECT_FALSE(Hits(*tree, 0, 0));
    return work;
  };
  test::ExpectLinearGrowth(steps, 64, 16, "entries looked at");
}

// One object deleted at a time: it leaves both trees, which report the
// change, the rest stays; references to it go nil, also from properties set
// and components added between deletes, and others keep theirs.
TEST_F(LevelTest, DeletingObjectsOneAtATimeLeavesTheRestAsItWas) {
  TVELevel level(&Engine);
  std::vector<TVELObject*> objects;
  const auto adopt = [&](std::unique_ptr<TVELObject> o) {
    TVELObject* at = o.get();
    level.Geometry().AdoptChild(std::move(o));
    return at;
  };
  for (int i = 0; i < 6; ++i) objects.push_back(adopt(Triangle(Engine, static_cast<float>(2 * i), 0)));
  TVELObject& referrer = *adopt(std::make_unique<TVELObject>(&Engine));
  AddReferences(referrer, {objects[0], objects[1]});
  level.SimpleColl->BuildTree(level.Geometry(), 0, 4, 1, true);
  level.DetailColl->BuildTree(level.Geometry(), 0, 4, 1, false);
  const auto deleteObject = [&](int i) {
    const std::uint64_t simple = level.SimpleColl->ChangeCount(), detail = level.DetailColl->ChangeCount();
    EXPECT_TRUE(level.Geometry().Delete(level.Geometry().IndexOf(objects[static_cast<std::size_t>(i)])));
    EXPECT_GT(level.SimpleColl->ChangeCount(), simple);
    EXPECT_GT(level.DetailColl->ChangeCount(), detail);
    objects[static_cast<std::size_t>(i)] = nullptr;
    for (const TVECollisionTree* tree : {level.SimpleColl.get(), level.DetailColl.get()})
      for (int k = 0; k < 6; ++k)
        EXPECT_EQ(Hits(*tree, static_cast<float>(2 * k), 0), objects[static_cast<std::size_t>(k)] != nullptr)
            << "object " << k << " after deleting " << i;
  };
  const auto target = [&](int component, int property) {
    return referrer.Components()->Items(component)->Properties().Items(property)->AsLevelObject();
  };
  deleteObject(0);
  EXPECT_EQ(target(0, 0), nullptr);
  EXPECT_EQ(target(0, 1), static_cast<IVELevelObjectReference*>(objects[1]));
  // A property set between deletes, one turned into a reference and a component added.
  referrer.Components()->Items(0)->Properties().Items(0)->SetLevelObject(objects[2]);
  referrer.Components()->Items(0)->Properties().Add(TVEProperty::FromInt("later", 1)).SetValueType(ptLevelObject);
  referrer.Components()->Items(0)->Properties().Items(2)->SetLevelObject(objects[3]);
  AddReferences(referrer, {objects[4], objects[5]});
  deleteObject(2);
  EXPECT_EQ(target(0, 0), nullptr);
  EXPECT_EQ(target(0, 1), static_cast<IVELevelObjectReference*>(objects[1]));
  EXPECT_EQ(target(0, 2), static_cast<IVELevelObjectReference*>(objects[3]));
  deleteObject(3);
  EXPECT_EQ(target(0, 2), nullptr);
  deleteObject(4);
  EXPECT_EQ(target(1, 0), nullptr);
  EXPECT_EQ(target(1, 1), static_cast<IVELevelObjectReference*>(objects[5]));
  // A referring object made and freed between deletes leaves nothing behind.
  {
    TVELObject& other = *adopt(std::make_unique<TVELObject>(&Engine));
    AddReferences(other, {objects[5]});
    deleteObject(1);
    EXPECT_TRUE(level.Geometry().Delete(level.Geometry().IndexOf(&other)));
  }
  EXPECT_EQ(target(0, 1), nullptr);
  deleteObject(5);
  EXPECT_EQ(target(1, 1), nullptr);
}

TEST_F(LevelTest, ReKeyingFollowsTheGUID) {
  TVELevel level(&Engine);
  TVELObject o(&Engine);
  TGUID fresh;
  VEUniqueID::CreateNew(fresh);
  const TGUID old = o.GUID();
  o.SetGUID(fresh);
  EXPECT_EQ(level.FindObject(fresh), &o);
  EXPECT_EQ(level.FindObject(old), nullptr);
  // A second object of the same GUID leaves the first one's entry alone.
  {
    TVELObject twin(&Engine);
    twin.SetGUID(fresh);
  }
  EXPECT_EQ(level.FindObject(fresh), &o);
}

TEST_F(LevelTest, ObjectsOfOneLevelLeaveAnotherUntouched) {
  TVEFlowGraph graph;
  auto a = std::make_unique<TVELevel>(&Engine);
  auto object = std::make_unique<TVELObject>(&Engine);
  auto component = std::make_unique<TVEFlowComponent>(&Engine);
  component->AddGraphInstance(graph);
  auto sound = std::make_unique<TVELSound>(&Engine);
  EXPECT_EQ(a->FlowComponents.Count(), 1);
  EXPECT_EQ(a->Sounds.Count(), 1);
  {
    TVELevel b(&Engine);
    const int objects = b.AllObjects.Count();
    object->SetHasChanged(true);
    object.reset();
    component.reset();
    EXPECT_EQ(b.AllObjects.Count(), objects);
    EXPECT_EQ(b.ChangedCount(), 0);
    EXPECT_EQ(b.FlowComponents.Count(), 0);
    EXPECT_EQ(a->AllObjects.Count(), 2);  // its root and the sound
    EXPECT_EQ(a->FlowComponents.Count(), 0);
  }
  // Level A freed first: what it leaves behind is freed safely after it.
  object = std::make_unique<TVELObject>(&Engine);  // no current level now
  EXPECT_EQ(object->RegisteredLevel(), nullptr);
  Engine.Level = a.get();
  object = std::make_unique<TVELObject>(&Engine);
  component = std::make_unique<TVEFlowComponent>(&Engine);
  component->AddGraphInstance(graph);
  // A sequence object outside the tree keeps its sequence past the level's library.
  TVELObjectAnimationSequence sequenceObject(&Engine);
  ASSERT_EQ(a->AnimationSequences->Count(), 1);
  a->Clear();
  EXPECT_EQ(a->AnimationSequences->Count(), 0);
  sequenceObject.Sequence().SetActive(true);
  a.reset();
  sequenceObject.Sequence().SetActive(false);
  EXPECT_EQ(object->RegisteredLevel(), nullptr);
  EXPECT_EQ(component->RegisteredLevel(), nullptr);
  object.reset();
  component.reset();
  sound.reset();
}

// Sectors and portals made while a level is current join its lists, whether
// or not they ever join its tree; those still alive when it goes keep no link.
TEST_F(LevelTest, SectorsAndPortalsOutsideTheTreeOutliveTheLevel) {
  auto level = std::make_unique<TVELevel>(&Engine);
  auto loose = std::make_unique<TVEMapSector>(&Engine);
  auto portal = std::make_unique<TVEMapPortal>(&Engine);
  // One taken out of the tree again, one left in it to go with the root.
  std::unique_ptr<TVEMapSector> removed(new TVEMapSector(&Engine));
  removed->SetParent(&level->Geometry());
  removed->SetParent(nullptr);
  auto* inTree = new TVEMapSector(&Engine);
  inTree->SetParent(&level->Geometry());
  portal->SetFrontSector(loose.get());
  portal->SetBackSector(inTree);
  ASSERT_EQ(level->Sectors.size(), 3u);
  ASSERT_EQ(level->Portals.size(), 1u);
  level.reset();
  EXPECT_EQ(Engine.Level, nullptr);
  EXPECT_EQ(portal->FrontSector, loose.get());
  EXPECT_EQ(portal->BackSector, nullptr);  // freed with the tree
  // Each of these leaves the lists of a level that is gone.
  portal.reset();
  EXPECT_TRUE(loose->Portals.empty());
  removed.reset();
  loose.reset();
}

TEST_F(LevelTest, SoundsFollowTheLevelAndTheSoundContext) {
  TVELevel level(&Engine);
  TVELSound sound(&Engine);
  level.SetSoundEnabled(true);
  EXPECT_TRUE(sound.Enabled());
  level.SetSoundEnabled(false);
  EXPECT_FALSE(sound.Enabled());
  TVESoundContext& context = Engine.SoundResource().SoundContext();
  context.SetEnabled(false);
  context.SetEnabled(true);
  EXPECT_TRUE(sound.Enabled());
  context.SetEnabled(false);
  EXPECT_FALSE(sound.Enabled());
  context.SetEnabled(true);
}

// Two levels on one engine data, the data pointed back at the first: each
// level, when freed, clears the sound context's handler only if it is the
// one it installed, so no handler reaches a freed level and none of a living
// level is lost.
TEST_F(LevelTest, FreedLevelClearsOnlyTheSoundHandlerItInstalled) {
  const struct {
    const char* name;
    bool freeInstaller;  // the later level, whose handler is the context's
  } cases[] = {{"installer freed, data pointing elsewhere", true}, {"data's level freed, not the installer", false}};
  TVESoundContext& context = Engine.SoundResource().SoundContext();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = std::make_unique<TVELevel>(&Engine);
    auto later = std::make_unique<TVELevel>(&Engine);
    auto sound = std::make_unique<TVELSound>(&Engine);  // joins the later level
    Engine.Level = first.get();
    (c.freeInstaller ? later : first).reset();
    context.SetEnabled(false);  // must not reach a freed level (AddressSanitizer)
    if (c.freeInstaller) {
      EXPECT_FALSE(context.OnEnabledChanged);
    } else {
      EXPECT_FALSE(sound->Enabled());
      context.SetEnabled(true);
      EXPECT_TRUE(sound->Enabled());  // the later level still hears the context
    }
    context.SetEnabled(true);
    sound.reset();
    first.reset();
    later.reset();
    EXPECT_FALSE(context.OnEnabledChanged);
  }
}

TEST_F(LevelTest, SequenceObjectsOfALevelStreamResolveAndPlay) {
  TVELevel level(&Engine);
  TMemoryStream s(test::AnimationFixture("level_stream.bin"));
  level.LoadFromStream(s, &Engine, false, false);
  TVELObject& root = level.Geometry();
  ASSERT_EQ(root.Count(), 3);
  auto* object = dynamic_cast<TVELObjectAnimationSequence*>(root.Items(2));
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(level.AnimationSequences->Count(), 1);
  TVEMapAnimationSequence& seq = object->Sequence();
  EXPECT_EQ(level.AnimationSequences->Items(0), &seq);
  ASSERT_EQ(seq.Count(), 2);
  EXPECT_EQ(seq.Items(0)->AObject, root.Items(0));
  EXPECT_FALSE(seq.Active());
  level.StartPlaying();  // the record plays on start
  EXPECT_TRUE(seq.Active());
  level.StopPlaying();
  EXPECT_FALSE(seq.Active());
}

TEST_F(LevelTest, PlayingStartsAndStopsSequences) {
  TVELevel level(&Engine);
  TVELObjectAnimationSequence onStart(&Engine), later(&Engine);
  onStart.Sequence().PlayOnStart = true;
  level.StartPlaying();
  EXPECT_TRUE(onStart.Sequence().Active());
  EXPECT_FALSE(later.Sequence().Active());
  later.Sequence().SetActive(true);
  level.StopPlaying();
  EXPECT_FALSE(onStart.Sequence().Active());
  EXPECT_FALSE(later.Sequence().Active());
}

// A light with one shadow frustum that sees everything (all planes zero).
class TFrustumLight : public TVELight {
 public:
  const TVEFrustum* GetFrustum(int index) const override { return index < Frustums ? &FFrustum : nullptr; }
  int Frustums = 1;

 private:
  TVEFrustum FFrustum;
};

TEST_F(LevelTest, ChangedObjectsMarkTheShadowLightsTheyReach) {
  enum class Geometry { None, Base, FinalOnly };
  // The light sits at the origin and reaches 10 units.
  const struct {
    const char* name;
    float current, previous;  // sphere centres on x; radius 1
    Geometry vertices = Geometry::Base;
    bool ortho = false, onePassDone = false, enabled = true;
    int frustums = 1;
    bool marked;
  } cases[] = {
      {.name = "near", .current = 5, .previous = 5, .marked = true},
      {.name = "far", .current = 50, .previous = 50, .marked = false},
      {.name = "far but orthographic", .current = 50, .previous = 50, .ortho = true, .marked = true},
      {.name = "previous sphere near", .current = 50, .previous = 5, .marked = true},
      {.name = "just out of reach", .current = 11.5f, .previous = 11.5f, .marked = false},
      {.name = "no vertices", .current = 5, .previous = 5, .vertices = Geometry::None, .marked = false},
      {.name = "final vertices only, as a level file keeps them", .current = 5, .previous = 5,
       .vertices = Geometry::FinalOnly, .marked = true},
      {.name = "single pass made", .current = 5, .previous = 5, .onePassDone = true, .marked = false},
      {.name = "disabled", .current = 5, .previous = 5, .enabled = false, .marked = false},
      {.name = "no shadow frustums", .current = 5, .previous = 5, .frustums = 0, .marked = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVELevel level(&Engine);
    TVELObject o(&Engine);
    if (c.vertices != Geometry::None)
      for (const TGLVectorf3& p : {TGLVectorf3{0, 0, 0}, TGLVectorf3{1, 0, 0}, TGLVectorf3{0, 1, 0}})
        o.Vertice.Add(p, {0, 0, 1});
    if (c.vertices == Geometry::FinalOnly) {
      o.Apply(false, true);
      o.Vertice.Base().Clear();
      ASSERT_EQ(o.Vertice.FinalCount(), 3);
    }
    o.BoundingSphere[1] = {c.current, 0, 0, 1};
    o.BoundingSphere[2] = {c.previous, 0, 0, 1};
    o.SetHasChanged(true);
    TVELightLib lights;
    auto* light = static_cast<TFrustumLight*>(lights.GetItemI(lights.Add(std::make_unique<TFrustumLight>())));
    light->LightProp().LinearAttenuation = 10;
    light->NeedLightPass = true;
    light->OrthoShadow = c.ortho;
    light->SetOnlyOneLightPass(c.onePassDone);
    if (c.onePassDone) {
      TVERenderInfo info;
      light->RenderDepthMap(info);
    }
    light->SetEnabled(c.enabled);
    light->MatrixDirty = false;  // enabling marks the light as changed
    light->Frustums = c.frustums;
    level.MarkShadowLights(lights);
    EXPECT_EQ(light->NeedUpdate, c.marked);
  }
}

TEST_F(LevelTest, WithoutChangedObjectsOnlyChangedLightsAreMarked) {
  TVELevel level(&Engine);
  TVELightLib lights;
  TVELight* moved = lights.GetItemI(lights.Add(std::make_unique<TFrustumLight>()));
  TVELight* still = lights.GetItemI(lights.Add(std::make_unique<TFrustumLight>()));
  TVELight* noPass = lights.GetItemI(lights.Add(std::make_unique<TFrustumLight>()));
  for (TVELight* light : {moved, still, noPass}) {
    light->NeedLightPass = true;
    light->MatrixDirty = false;
  }
  moved->MatrixDirty = true;
  noPass->MatrixDirty = true;
  noPass->NeedLightPass = false;
  level.MarkShadowLights(lights);
  EXPECT_TRUE(moved->NeedUpdate);
  EXPECT_FALSE(still->NeedUpdate);
  EXPECT_FALSE(noPass->NeedUpdate);
}

TEST_F(LevelTest, ProcessReleasesTheChangedObjects) {
  TVELevel level(&Engine);
  TVELObject a(&Engine), b(&Engine);
  a.SetHasChanged(true);
  b.SetHasChanged(true);
  ASSERT_EQ(level.ChangedCount(), 2);
  level.Process();
  EXPECT_EQ(level.ChangedCount(), 0);
  EXPECT_FALSE(a.HasChanged());
  EXPECT_FALSE(b.HasChanged());
  // Recorded again once changed again.
  a.SetHasChanged(true);
  EXPECT_TRUE(level.IsChanged(a));
}


// The frame's steps as the libraries and services record them.
std::vector<std::string>* gSteps = nullptr;
TVERenderStatistics* gStatistics = nullptr;
void RecordStep(const std::string& step) {
  if (!gSteps) return;
  // The physics world leaves its timing in the statistics.
  if (gStatistics && gStatistics->PhysicsTiming().EndTick != 0 &&
      std::find(gSteps->begin(), gSteps->end(), "physics") == gSteps->end())
    gSteps->push_back("physics");
  if (gSteps->empty() || gSteps->back() != step) gSteps->push_back(step);
}

struct TStepHandler : TVERenderEventHandler {
  void Process() override { RecordStep("render events"); }
};
struct TStepDecals : TVEDynamicDecalLib {
  using TVEDynamicDecalLib::TVEDynamicDecalLib;
  void Process(const TVEPerfTimer&) override { RecordStep("decals"); }
};
struct TStepEffect : TVEParticleEffect {
  void Process(TVERenderInfo&, const TVEPerfTimer&, const TVEPointView*) override { RecordStep("particles"); }
};
struct TStepEntry : TVECollisionPoint {
  bool Process(const TVECollisionTree&, const TVEPerfTimer&) override {
    RecordStep("collision entries");
    return false;
  }
};
struct TStepModel : test::TVETestModel {
  void Update(const TVEPerfTimer&) override { RecordStep("animated models"); }
};
struct TStepLayer : TVEIndirectLightLayer {
  void Update(TVEMaterialLib* m, const TVECollisionTree* t, const std::vector<TVEMapSector*>* s) override {
    RecordStep("indirect light");
    TVEIndirectLightLayer::Update(m, t, s);
  }
};
struct TStepLight : TVELight {
  const TVEFrustum* GetFrustum(int) const override {
    RecordStep("shadows");
    return nullptr;
  }
};
struct TStepZone : TVELSphereZone {
  using TVELSphereZone::TVELSphereZone;
  bool EntryInArea(const TVECollisionEntry&) const override {
    RecordStep(Watched && Watched->HasChanged() ? "zones" : "zones after the release");
    return false;
  }
  const TVELObject* Watched = nullptr;
};

TEST_F(LevelTest, ProcessRunsItsStepsInFrameOrder) {
  std::vector<std::string> steps;
  TVELevel level(&Engine);
  level.DynamicDecals = std::make_unique<TStepDecals>(&Engine);
  TStepHandler handler;
  Engine.GUIRenderer().Add(&handler);
  Engine.Particle().AddEffect(std::make_unique<TStepEffect>());
  TVELObjectAnimationSequence sequence(&Engine);
  sequence.Sequence().OnFinished = [](TVEMapAnimationSequence&) { RecordStep("sequences"); };
  sequence.Sequence().SetActive(true);  // empty: finishes on its first frame
  TStepEntry entry;
  level.CollisionMngr->Entries().Add(&entry);
  level.CollisionListener->Add(&entry);
  Engine.AnimModel().Add(std::make_unique<TStepModel>());
  auto changedLayer = std::make_unique<TStepLayer>();
  changedLayer->Changed = true;
  Engine.IndirectLayer().Add(std::move(changedLayer));
  Engine.IndirectLayer().Add(std::make_unique<TStepLayer>());  // unchanged: not updated
  TVELight* light = Engine.Light().GetItemI(Engine.Light().Add(std::make_unique<TStepLight>()));
  light->NeedLightPass = true;
  light->MatrixDirty = false;
  TStepZone zone(&Engine);
  TVELObject changed(&Engine);
  changed.SetHasChanged(true);
  zone.Watched = &changed;

  gSteps = &steps;
  gStatistics = &Engine.RenderInfo().Statistics();
  level.Process();
  gSteps = nullptr;
  gStatistics = nullptr;
  Engine.GUIRenderer().Remove(&handler);
  EXPECT_EQ(level.DetailColl->Statistics(), &Engine.RenderInfo().Statistics());
  EXPECT_EQ(level.SimpleColl->Statistics(), &Engine.RenderInfo().Statistics());
  EXPECT_EQ(steps, (std::vector<std::string>{"render events", "physics", "particles", "sequences", "decals",
                                             "collision entries", "animated models", "indirect light", "shadows", "zones"}));
  EXPECT_FALSE(changed.HasChanged());
  EXPECT_FALSE(Engine.IndirectLayer().GetItemI(0)->Changed);
}

// A handler run by one of the frame's steps may free the level (a script ends
// the level from a zone event): the frame stops there, and nothing of the
// level is touched afterwards (AddressSanitizer for the level's own fields).
TEST_F(LevelTest, ProcessStopsWhenAHandlerFreesTheLevel) {
  struct TActingEntry : TVECollisionPoint {
    bool Process(const TVECollisionTree&, const TVEPerfTimer&) override {
      RecordStep("collision entries");
      if (auto act = std::exchange(Act, nullptr)) act();
      return false;
    }
    std::function<void()> Act;
  };
  const char* const freedBy[] = {"sequences", "collision entries", "zones"};
  Engine.AnimModel().Add(std::make_unique<TStepModel>());  // a step between them
  for (const std::string step : freedBy) {
    SCOPED_TRACE(step);
    TActingEntry entry;  // inside the zone, watched by the listener
    auto level = std::make_unique<TVELevel>(&Engine);
    const auto freeLevel = [&] {
      RecordStep(step);
      level.reset();
    };
    // Both owned by the level's tree, so they go with it.
    auto* zone = new TVELSphereZone(&Engine);
    zone->Radius = 1;
    zone->SetParent(&level->Geometry());
    auto* sequence = new TVELObjectAnimationSequence(&Engine);
    sequence->SetParent(&level->Geometry());
    sequence->Sequence().SetActive(true);  // empty: finishes on its first frame
    level->CollisionMngr->Entries().Add(&entry);
    level->CollisionListener->Add(&entry);
    TVELObject changed(&Engine);  // released at the end of a frame that ends
    changed.SetHasChanged(true);
    if (step == "sequences") sequence->Sequence().OnFinished = [&](TVEMapAnimationSequence&) { freeLevel(); };
    if (step == "collision entries") entry.Act = freeLevel;
    if (step == "zones") zone->OnCollisionEvent = [&](TVELZone&, std::string_view, TVECollisionEntry*) { freeLevel(); };

    std::vector<std::string> steps;
    gSteps = &steps;
    level->Process();
    gSteps = nullptr;
    EXPECT_EQ(level, nullptr);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), step);  // no step after the one that freed the level
    EXPECT_EQ(Engine.Level, nullptr);
  }
}

// A graph of one component may free another component of the level (a script
// destroys an object from a graph): the frame's walk over the components goes
// on with those still listed and never reaches a freed one (AddressSanitizer).
class TVEF_TestRun : public TVEFlowNode {
 public:
  VE_FLOW_NODE_KIND(TVEF_TestRun)
  void DeclarePoints() override { Inputs.AddPoint("", fdtExec, false); }
  void Execute(std::int32_t, TVEFlowRunContext*) override {
    if (auto act = std::exchange(Act, nullptr)) act();
  }
  std::function<void()> Act;
};

TEST_F(LevelTest, ProcessGoesOnWhenAGraphFreesAnotherComponent) {
  const struct {
    const char* name;
    std::vector<int> freed;  // components freed by the first one's graph
    std::vector<int> run;    // components whose graph ran in the frame
  } cases[] = {
      {"the next one", {1}, {0, 2}},
      {"itself and the next one", {0, 1}, {0, 2}},
      {"the last one", {2}, {0, 1}},
      {"every other one", {1, 2}, {0}},
  };
  TVEFlowGraph graph;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVELevel level(&Engine);
    std::vector<std::unique_ptr<TVEFlowComponent>> components;
    std::vector<std::unique_ptr<TVEF_TestRun>> nodes;
    std::vector<int> run;
    for (int i = 0; i < 3; ++i) {
      components.push_back(std::make_unique<TVEFlowComponent>(&Engine));
      TVEFlowGraphInstance* instance = components.back()->AddGraphInstance(graph);
      nodes.push_back(std::make_unique<TVEF_TestRun>());
      nodes.back()->Act = [&run, i] { run.push_back(i); };
      instance->Context->Reenter(nodes.back().get(), 0);
    }
    nodes[0]->Act = [&, freed = c.freed] {
      run.push_back(0);
      for (const int i : freed) components[static_cast<std::size_t>(i)].reset();
    };
    ASSERT_EQ(level.FlowComponents.Count(), 3);
    level.Process();
    EXPECT_EQ(run, c.run);
    EXPECT_EQ(level.FlowComponents.Count(), 3 - static_cast<int>(c.freed.size()));
  }
}

// One component's instances: a graph that removes instances (its own among
// them) leaves the others of the frame to run, each once.
TEST_F(LevelTest, ProcessGoesOnWhenAGraphRemovesInstances) {
  const struct {
    const char* name;
    std::vector<int> removed;  // instances removed by the first one's graph
    std::vector<int> run;
  } cases[] = {
      {"its own", {0}, {0, 1, 2}},
      {"its own and the next", {0, 1}, {0, 2}},
      {"the next", {1}, {0, 2}},
      {"all", {0, 1, 2}, {0}},
  };
  TVEFlowGraph graph;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVELevel level(&Engine);
    TVEFlowComponent component(&Engine);
    std::vector<TVEFlowGraphInstance*> instances;
    std::vector<std::unique_ptr<TVEF_TestRun>> nodes;
    std::vector<int> run;
    for (int i = 0; i < 3; ++i) {
      instances.push_back(component.AddGraphInstance(graph));
      nodes.push_back(std::make_unique<TVEF_TestRun>());
      nodes.back()->Act = [&run, i] { run.push_back(i); };
      instances.back()->Context->Reenter(nodes.back().get(), 0);
    }
    nodes[0]->Act = [&, removed = c.removed] {
      run.push_back(0);
      for (const int i : removed) component.Instances.Remove(instances[static_cast<std::size_t>(i)]);
    };
    level.Process();
    EXPECT_EQ(run, c.run);
    EXPECT_EQ(component.Instances.Count(), 3 - static_cast<int>(c.removed.size()));
  }
}

}  // namespace
}  // namespace vesk
