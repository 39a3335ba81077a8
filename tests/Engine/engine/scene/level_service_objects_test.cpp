// Level objects of engine services (trigger, camera, sound, indirect light
// layer) on engine data without a GL context: picking (beside point lights),
// editor descriptions, records and state blocks, and what each passes to its
// engine object.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Engine/engine/VEDynamicLight.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/view/VECamera.h"
#include "Engine/engine/scene/VELLights.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/sound/VESoundBase.h"
#include "Engine/foundation/util/VEStrings.h"
#include "VERecordingPropertyEditor.h"
#include "level_fixtures.h"
#include "log_capture.h"

namespace vesk {
namespace {

using ::testing::Contains;
using ::testing::Not;

// Fixture for every test below: it registers the level and scene object classes, so kinds can be
// made by name, and creates engine data that every object here is built on.
class ServiceObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLevelObjectClasses();
    RegisterSceneObjectClasses();
    // Engine data is made after registration and rebuilt for each test, so libraries such as
    // cameras, layers and sound resources start empty every time.
    engine = std::make_unique<TVEEngineData>(nullptr, true);
  }
  // Saves the object's record and reads it back with the same engine data.
  std::unique_ptr<TVELObject> RoundTrip(const TVELObject& o, std::string* bytes = nullptr) {
    // The record is written without the flag set (false) and read back by TVELObject::FromStream,
    // which picks the class from the stream's header.
    TMemoryStream stream;
    o.SaveToStream(stream, false);
    if (bytes) *bytes = stream.Bytes();
    // The stream must be rewound; FromStream reads from the current position.
    stream.SetPosition(0);
    std::unique_ptr<TVELObject> back = TVELObject::FromStream(stream, engine.get(), nullptr);
    // A correct record is consumed exactly: a reader that stops short or reads past its fields
    // leaves the position off the size.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    return back;
  }
  std::unique_ptr<TVEEngineData> engine;
};

// Counts the emitter's turns to Playing (the null driver stops at once).
int PlaysOf(TVESoundEmitter* emitter, const std::function<void()>& action) {
  int plays = 0;
  // The handler gets the old and new state; only the new one is counted, so Stopped to Playing
  // adds one and Playing to Stopped adds nothing.
  emitter->OnStateChanged = [&plays](TVESoundEmitter&, TVESoundState, TVESoundState state) {
    plays += state == TVESoundState::Playing ? 1 : 0;
  };
  action();
  // The handler captures the local counter by reference, so it is removed before the counter goes
  // out of scope.
  emitter->OnStateChanged = nullptr;
  return plays;
}

TEST_F(ServiceObjectTest, RegisteredInOrderAfterTheBaseKinds) {
  // Other tests register kinds of their own: start from an empty registry.
  TVELObjectClassList& list = TVELObjectClassList::Instance();
  // Clearing first makes the indices depend only on the two register calls below, in that order.
  list.Clear();
  RegisterLevelObjectClasses();
  RegisterSceneObjectClasses();
  const int trigger = list.IndexOf("TVELTrigger");
  ASSERT_GE(trigger, 0);
  // The four service kinds and the nav mesh come as one run after the base kinds, in the order
  // checked below.
  EXPECT_GT(trigger, list.IndexOf("TVELSkipObject"));
  EXPECT_EQ(list.IndexOf("TVELCamera"), trigger + 1);
  EXPECT_EQ(list.IndexOf("TVELSound"), trigger + 2);
  EXPECT_EQ(list.IndexOf("TVELIndirectLightLayer"), trigger + 3);
  EXPECT_EQ(list.IndexOf("TVELNavMesh"), trigger + 4);
  const int count = list.Count();
  // A second registration adds no duplicates: the count stays the same.
  RegisterSceneObjectClasses();
  EXPECT_EQ(list.Count(), count);
}

TEST_F(ServiceObjectTest, PickedAsAPointWithinATenth) {
  for (const char* kind : {"TVELTrigger", "TVELCamera", "TVELSound", "TVELIndirectLightLayer"}) {
    SCOPED_TRACE(kind);
    const TVELObjectClassList& list = TVELObjectClassList::Instance();
    // Each kind is made through its registered factory, as a level loader would, not by its
    // constructor.
    std::unique_ptr<TVELObject> o = list.Items(list.IndexOf(kind))->Factory(engine.get());
    o->Vertice.Transform.Translate = {1, 2, 3};
    TGLVectorf3 hit{};
    // A line along z, 0.09 beside the object, seen from either side.
    EXPECT_TRUE(o->IntersectLine({1.09f, 2, -5}, {1.09f, 2, 0}, hit));
    // The hit reported is the object's own point, not the nearest point on the line.
    EXPECT_TRUE(Vec3Equal(hit, TGLVectorf3{1, 2, 3}));
    EXPECT_TRUE(o->IntersectLine({1, 2.09f, 10}, {1, 2.09f, 9}, hit));
    hit = {};
    // At 0.11 the line is outside the 0.1 radius, so no pick.
    EXPECT_FALSE(o->IntersectLine({1.11f, 2, -5}, {1.11f, 2, 0}, hit));
    EXPECT_FALSE(o->IntersectLine({1, 2, 3}, {1, 2, 3}, hit));  // no direction
    // The failed picks leave the hit output as it was, here zero.
    EXPECT_TRUE(Vec3Equal(hit, TGLVectorf3{}));
  }
}

// Each kind placed by a point, moved every way a level moves objects: by
// itself, turned, scaled, and moved or turned with its parent (which reaches
// it through MoveBy and MatMultiply). Cameras, point lights and sounds sit at
// Translate plus the matrix's translation (the camera, its gizmo's apex, the
// light, the emitter); triggers where scripts read them (CurrentPosition);
// light layers where the layer's cells are, which no run-time move reaches.
// Each is picked there, by itself and from its parent, and at none of the
// other places.
TEST_F(ServiceObjectTest, PickedWhereItIsDrawnHeardOrReadAfterEveryMove) {
  // Point lights are in the kinds table and need the light classes registered too.
  RegisterLevelLightClasses();
  // Sounds only get an emitter once they have a resource, and placesOf reads the emitter's
  // position.
  TVESoundResource* beep = engine->SoundResource().AddStatic("beep");
  // Placed means Translate plus the matrix's translation, Read means CurrentPosition, and Layer
  // means the fixed {1,2,3} where the cells stay.
  enum class TAt { Placed, Read, Layer };
  const struct {
    const char* Name;
    TAt At;
  } kinds[] = {{"TVELTrigger", TAt::Read},
               {"TVELIndirectLightLayer", TAt::Layer},
               {"TVELCamera", TAt::Placed},
               {"TVELPointLight", TAt::Placed},
               {"TVELSound", TAt::Placed}};
  // The parent turns about its Translate, which is the child's.
  const struct {
    const char* Name;
    std::function<void(TVELObject& object, TVELObject& parent)> Move;
    // Worked case "scaled": the scale matrix has no translation, so Placed stays Translate
    // {1,2,3}. Read is the point scaled by 2, {2,4,6}.
    TGLVectorf3 Placed, Read;
  } moves[] = {
      {"moved", [](TVELObject& o, TVELObject&) { o.MatTranslate(0, 0, 2); }, {1, 2, 5}, {1, 2, 5}},
      {"turned", [](TVELObject& o, TVELObject&) { o.MatRotate({0, 0, 0}, 0, 90, 0); }, {-1, 2, 7}, {1, 2, 3}},
      {"scaled", [](TVELObject& o, TVELObject&) { o.MatMultiply(TMatrix4::Scale({2, 2, 2})); }, {1, 2, 3}, {2, 4, 6}},
      {"moved with its parent", [](TVELObject&, TVELObject& p) { p.MatTranslate(0, 0, 2); }, {1, 2, 5}, {1, 2, 5}},
      {"turned with its parent", [](TVELObject&, TVELObject& p) { p.MatRotate({0, 0, 0}, 0, 90, 0); }, {-1, 2, 7},
       {1, 2, 3}},
  };
  // Where the engine object, the gizmo or a script finds the object.
  const auto placesOf = [](TVELObject& o) {
    std::vector<TGLVectorf3> at;
    if (auto* camera = dynamic_cast<TVELCamera*>(&o)) {
      // A camera is checked at two places, the engine camera's position and the apex of its gizmo.
      // The apex is the gizmo matrix applied to the origin.
      at.push_back(camera->Camera()->Position);
      at.push_back(TMatrix4::Mul(camera->GizmoMatrix(), TGLVectorf3{}));
    } else if (auto* light = dynamic_cast<TVELPointLight*>(&o)) {
      at.push_back(light->Light()->Position);
    } else if (auto* sound = dynamic_cast<TVELSound*>(&o)) {
      at.push_back(sound->Emitter()->Settings().Position());
    } else if (auto* layer = dynamic_cast<TVELIndirectLightLayer*>(&o)) {
      at.push_back(layer->Layer()->Position());
    } else {
      // Triggers have no engine object; scripts find them through CurrentPosition.
      at.push_back(o.CurrentPosition());
    }
    return at;
  };
  // A line along x passing 0.07 from p.
  const auto from = [](const TGLVectorf3& p) { return TGLVectorf3{-5, p.y + 0.05f, p.z + 0.05f}; };
  const auto to = [](const TGLVectorf3& p) { return TGLVectorf3{5, p.y + 0.05f, p.z + 0.05f}; };
  const TVELObjectClassList& list = TVELObjectClassList::Instance();
  for (const auto& kind : kinds)
    for (const auto& move : moves) {
      SCOPED_TRACE(std::string(kind.Name) + " " + move.Name);
      // A plain parent built without engine data; its Translate equals the child's, so its turns
      // pivot on the child's point.
      TVELObject parent(nullptr);
      parent.Vertice.Transform.Translate = {1, 2, 3};
      TVELObject* o = list.Items(list.IndexOf(kind.Name))->Factory(engine.get()).release();
      o->SetParent(&parent);
      o->Vertice.Transform.Translate = {1, 2, 3};
      // SetResource comes before Apply, so the emitter exists and takes the placed position.
      if (auto* sound = dynamic_cast<TVELSound*>(o)) sound->SetResource(beep);
      // Apply pushes Translate to the engine object before the run-time move is made.
      o->Apply(false, true);
      move.Move(*o, parent);
      // Layers expect {1,2,3} for every move, since no run-time move reaches the layer's cells.
      const TGLVectorf3 at = kind.At == TAt::Placed ? move.Placed
                             : kind.At == TAt::Read ? move.Read
                                                    : TGLVectorf3{1, 2, 3};
      for (const TGLVectorf3& p : placesOf(*o))
        EXPECT_TRUE(Vec3SameValue(p, at, 1e-5f)) << p.x << ", " << p.y << ", " << p.z;
      TGLVectorf3 hit{};
      EXPECT_TRUE(o->IntersectLine(from(at), to(at), hit));
      EXPECT_TRUE(Vec3SameValue(hit, at, 1e-5f)) << hit.x << ", " << hit.y << ", " << hit.z;
      // The pick must also be found by searching from the parent, as an editor does.
      EXPECT_EQ(parent.GetNearestIntersection(from(at), to(at)), o);
      for (const TGLVectorf3& elsewhere : {move.Placed, move.Read, TGLVectorf3{1, 2, 3}}) {
        // Places within one unit of the expected one are skipped. For "moved", Placed and Read are
        // both {1,2,5}, so only {1,2,3}, two units away, is tested as a miss.
        if (Vec3Distance(elsewhere, at) < 1) continue;
        EXPECT_FALSE(o->IntersectLine(from(elsewhere), to(elsewhere), hit))
            << elsewhere.x << ", " << elsewhere.y << ", " << elsewhere.z;
        EXPECT_EQ(parent.GetNearestIntersection(from(elsewhere), to(elsewhere)), nullptr);
      }
    }
}

TEST_F(ServiceObjectTest, EditorDescriptionsDropTheGeometryCategories) {
  const struct {
    const char* kind;
    const char* transform;  // how "Transform" is removed
    std::vector<const char*> shown;
  } rows[] = {
      {"TVELTrigger", "remove Transform", {"category Base 1"}},
      {"TVELCamera",
       "remove Transform",
       {"group Camera 0", "property Camera/Enabled 0 Boolean", "property Camera/Depth Range 0 Vec2",
        "property Camera/Field of View 0 Double", "property Camera/RenderPass 0 TVEFBOPass",
        "property Camera/RenderTarget 0 TVETexture", "property Camera/InverseCullFace 0 Boolean",
        "property Camera/UseClipPlane 0 Boolean", "property Camera/ClipPlane 0 Vec4",
        "group Camera/Reflection 0", "property Camera/Reflection/Reflection 0 Boolean",
        "property Camera/Reflection/Plane 0 Vec4"}},
      {"TVELSound",
       "remove Transform [1]",
       {"group Sound 0", "property Sound/Resource 0 TVESoundResource", "group Emitter 0",
        "property Emitter/Active 0 Boolean", "property Emitter/Global Emitter 0 Boolean",
        "property Emitter/Reference Distance 0 Float", "property Emitter/Max Distance 0 Float",
        "property Emitter/Rolloff Factor 0 Float", "property Emitter/Gain 0 Float", "property Emitter/Pitch 0 Float"}},
      {"TVELIndirectLightLayer",
       "remove Transform [1]",
       {"category Light Layer 1", "property Light Layer/Local Grid 0 Boolean",
        "property Light Layer/Color Scale 0 Float", "category Light Layer/3D Texture Size 1",
        "property Light Layer/3D Texture Size/Width 0 TVETextureSize",
        "property Light Layer/3D Texture Size/Height 0 TVETextureSize",
        "property Light Layer/3D Texture Size/Depth 0 TVETextureSize", "property Light Layer/Auto Refresh 0 Boolean"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    const TVELObjectClassList& list = TVELObjectClassList::Instance();
    std::unique_ptr<TVELObject> o = list.Items(list.IndexOf(row.kind))->Factory(engine.get());
    test::TVERecordingPropertyEditor editor;
    // The recording editor turns each publish call into a text line: "remove X", "category Name
    // flag" or "property Path flag Type".
    o->PublishProperties(nullptr, editor);
    const std::vector<std::string> lines = editor.Lines();
    // Every kind drops the Rendering, Collision and Texture categories.
    for (const char* gone : {"remove Rendering", "remove Collision", "remove Texture"})
      EXPECT_THAT(lines, Contains(gone));
    // The form of the Transform removal differs per kind, as given in the table.
    EXPECT_THAT(lines, Contains(row.transform));
    EXPECT_THAT(lines, Contains("category Base 1"));
    for (const char* line : row.shown) EXPECT_THAT(lines, Contains(line));
    // ShownLines is what remains after the removals; it must hold neither the Rendering category
    // nor the Translate property.
    const std::vector<std::string> shown = editor.ShownLines();
    EXPECT_THAT(shown, Not(Contains("category Rendering 1")));
    EXPECT_THAT(shown, Not(Contains("property Transform/Translate 0 Vec3")));
  }
}

// ---- sound

TEST_F(ServiceObjectTest, SoundDefaultsAndPlayingNeedsActiveAndEnabled) {
  TVESoundResource* beep = engine->SoundResource().AddStatic("beep");
  ASSERT_NE(beep, nullptr);
  TVELSound sound(engine.get());
  // Defaults: a max distance of 1000, the other four values at 1, everything off, and no resource
  // or emitter.
  EXPECT_EQ(sound.MaxDistance(), 1000.0f);
  for (float v : {sound.Gain(), sound.Pitch(), sound.RolloffFactor(), sound.ReferenceDistance()}) EXPECT_EQ(v, 1.0f);
  EXPECT_FALSE(sound.Enabled());
  EXPECT_FALSE(sound.Active());
  EXPECT_FALSE(sound.GlobalEmitter());
  EXPECT_EQ(sound.Resource(), nullptr);
  EXPECT_EQ(sound.Emitter(), nullptr);

  sound.Vertice.Transform.Translate = {1, 2, 3};
  // The emitter is created only when a resource is set; Translate must be in place first so the
  // emitter starts there.
  sound.SetResource(beep);
  TVESoundEmitter* emitter = sound.Emitter();
  ASSERT_NE(emitter, nullptr);
  // A non-global emitter plays at a position.
  EXPECT_TRUE(emitter->Settings().UsePosition());
  const struct {
    bool active, enabled, plays;
  } rows[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
  for (const auto& row : rows) {
    // Both flags are turned off before each row, so every row starts from a stopped emitter. A
    // play then shows up as a fresh turn to Playing.
    sound.SetActive(false);
    sound.SetEnabled(false);
    const int plays = PlaysOf(emitter, [&] {
      sound.SetActive(row.active);
      sound.SetEnabled(row.enabled);
    });
    EXPECT_EQ(plays > 0, row.plays) << row.active << row.enabled;
  }

  sound.SetGain(0.5f);
  sound.SetPitch(2);
  sound.SetRolloffFactor(3);
  sound.SetMaxDistance(40);
  sound.SetReferenceDistance(5);
  // The run-time move adds to Translate: {1,2,3} plus {10,0,0} gives {11,2,3}.
  sound.MatTranslate(10, 0, 0);
  const TVESoundSettings& s = emitter->Settings();
  EXPECT_EQ(s.Gain(), 0.5f);
  EXPECT_EQ(s.Pitch(), 2.0f);
  EXPECT_EQ(s.RolloffFactor(), 3.0f);
  EXPECT_EQ(s.MaxDistance(), 40.0f);
  EXPECT_EQ(s.ReferenceDistance(), 5.0f);
  EXPECT_TRUE(Vec3Equal(s.Position(), TGLVectorf3{11, 2, 3}));  // Translate plus the run-time move
  sound.SetGlobalEmitter(true);
  // Turning the emitter global makes it stop using the position.
  EXPECT_FALSE(emitter->Settings().UsePosition());

  // A new resource rebuilds the emitter; nil leaves none.
  TVESoundResource* other = engine->SoundResource().AddStream("hum");
  sound.SetResource(other);
  ASSERT_NE(sound.Emitter(), nullptr);
  EXPECT_EQ(sound.Emitter()->Resource(), other);
  // The rebuilt emitter leaves no static source behind in the context.
  EXPECT_EQ(engine->SoundResource().SoundContext().NumStatic(), 0);
  sound.SetResource(nullptr);
  EXPECT_EQ(sound.Emitter(), nullptr);
  // Clearing the resource leaves no stream behind either.
  EXPECT_EQ(engine->SoundResource().SoundContext().NumStreams(), 0);
}

TEST_F(ServiceObjectTest, SoundRecordsAndStateBlocks) {
  engine->SoundResource().AddStatic("beep");
  TVELSound sound(engine.get());
  sound.SetName("speaker");
  sound.SetResource(engine->SoundResource().GetItemByName("beep"));
  sound.SetActive(true);
  sound.SetGlobalEmitter(true);
  sound.SetPitch(0.75f);
  sound.SetGain(0.25f);
  sound.SetMaxDistance(12);
  std::string bytes;
  // The saved bytes are kept so the tail fields can be edited below.
  std::unique_ptr<TVELObject> loaded = RoundTrip(sound, &bytes);
  auto* back = dynamic_cast<TVELSound*>(loaded.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Name(), "speaker");
  EXPECT_TRUE(back->Active());
  EXPECT_TRUE(back->GlobalEmitter());
  EXPECT_EQ(back->Pitch(), 0.75f);
  EXPECT_EQ(back->Gain(), 0.25f);
  EXPECT_EQ(back->MaxDistance(), 12.0f);
  // Enabled is not in the record. It comes from the sound context, which is enabled by default.
  EXPECT_TRUE(back->Enabled());  // the sound context's state
  ASSERT_NE(back->Resource(), nullptr);
  EXPECT_EQ(back->Resource()->Name(), "beep");
  ASSERT_NE(back->Emitter(), nullptr);
  EXPECT_FALSE(back->Emitter()->Settings().UsePosition());

  // The tail of the record: version, two bytes, five floats, the name.
  const std::size_t tail = 1 + 2 + 5 * 4 + 4 + 2 * 4;
  ASSERT_GT(bytes.size(), tail);
  EXPECT_EQ(bytes[bytes.size() - tail], 1);

  // An unknown resource name leaves no resource; a disabled context, sounds off.
  std::string unknown = bytes;
  // Only the last eight bytes, the name's characters, are swapped for a name that has no resource.
  // The length stays valid.
  unknown.replace(unknown.size() - 8, 8, std::string("b\0o\0o\0p\0", 8));
  // With the context disabled before the load, the loaded sound reads its Enabled as off.
  engine->SoundResource().SoundContext().SetEnabled(false);
  TMemoryStream stream(unknown);
  // Take empties the captured log, so this load starts from no lines.
  testing::CapturedLog::Get().Take();
  std::unique_ptr<TVELObject> lost = TVELObject::FromStream(stream, engine.get(), nullptr);
  auto* lostSound = dynamic_cast<TVELSound*>(lost.get());
  ASSERT_NE(lostSound, nullptr);
  EXPECT_EQ(lostSound->Resource(), nullptr);
  EXPECT_EQ(lostSound->Emitter(), nullptr);
  EXPECT_FALSE(lostSound->Enabled());

  std::string newer = bytes;
  // A version of 2 is newer than the reader accepts.
  newer[newer.size() - tail] = 2;
  TMemoryStream newerStream(newer);
  // The inner try checks the message and rethrows, so EXPECT_THROW still sees the exception type.
  EXPECT_THROW(
      {
        try {
          TVELObject::FromStream(newerStream, engine.get(), nullptr);
        } catch (const EVEException& e) {
          EXPECT_STREQ(e.what(), "Incompatible stream version");
          throw;
        }
      },
      EVEException);

  TMemoryStream state;
  // These two are changed after the record was saved. The state block must carry the current
  // values, not the saved record's.
  sound.SetReferenceDistance(7);
  sound.SetRolloffFactor(3);
  sound.SaveStateToStream(state);
  state.SetPosition(0);
  TVELSound restored(engine.get());
  restored.LoadStateFromStream(state);
  // The state block is read exactly to its end.
  EXPECT_EQ(state.GetPosition(), state.GetSize());
  EXPECT_TRUE(restored.Active());
  EXPECT_TRUE(restored.GlobalEmitter());
  EXPECT_EQ(restored.ReferenceDistance(), 7.0f);
  EXPECT_EQ(restored.RolloffFactor(), 3.0f);
  EXPECT_EQ(restored.MaxDistance(), 12.0f);
  EXPECT_EQ(restored.Gain(), 0.25f);
  EXPECT_EQ(restored.Pitch(), 0.75f);
}

TEST_F(ServiceObjectTest, SoundsJoinTheLevelAndAssignCopies) {
  TVELevel level;
  // Sounds made while engine data points at a level join that level's Sounds list when they are
  // constructed.
  engine->Level = &level;
  auto sound = std::make_unique<TVELSound>(engine.get());
  EXPECT_EQ(level.Sounds.Count(), 1);
  engine->SoundResource().AddStatic("beep");
  sound->SetResource(engine->SoundResource().GetItemByName("beep"));
  sound->SetActive(true);
  sound->SetGain(0.5f);
  // Detaching the level first keeps the copy out of the list, so the count below falls to 0 when
  // the original goes.
  engine->Level = nullptr;
  TVELSound copy(engine.get());
  copy.Assign(*sound);
  EXPECT_TRUE(copy.Active());
  EXPECT_EQ(copy.Gain(), 0.5f);
  EXPECT_EQ(copy.Resource(), sound->Resource());
  ASSERT_NE(copy.Emitter(), nullptr);
  // Assign shares the resource but builds a separate emitter for the copy.
  EXPECT_NE(copy.Emitter(), sound->Emitter());
  sound.reset();
  EXPECT_EQ(level.Sounds.Count(), 0);

  // Without engine data nothing reaches a sound service.
  TVELSound bare(nullptr);
  bare.SetActive(true);
  bare.SetEnabled(true);
  // A non-null dummy value. Without engine data no emitter is built from it, and the move below
  // reaches no emitter.
  bare.SetResource(reinterpret_cast<TVESoundResource*>(16));
  EXPECT_EQ(bare.Emitter(), nullptr);
  bare.MatTranslate(1, 0, 0);
}

TEST_F(ServiceObjectTest, SoundContextTellsItsHandlerOfEnabledChanges) {
  TVESoundContext& context = engine->SoundResource().SoundContext();
  EXPECT_TRUE(context.Enabled());
  std::vector<bool> seen;
  // The handler fires only on real changes: false, false, true, then one more false with no
  // handler. That records just false, true.
  context.OnEnabledChanged = [&seen](TVESoundContext& c) { seen.push_back(c.Enabled()); };
  context.SetEnabled(false);
  context.SetEnabled(false);
  context.SetEnabled(true);
  context.OnEnabledChanged = nullptr;
  context.SetEnabled(false);
  EXPECT_THAT(seen, ::testing::ElementsAre(false, true));
  // The lock is held across the sound's activation, which takes the same lock during its update.
  std::lock_guard lock(context.EmitterLock());  // recursive: the sound's update takes it again
  TVELSound sound(engine.get());
  sound.SetActive(true);
}

// ---- camera

TEST_F(ServiceObjectTest, CameraFollowsTheObjectAndLivesInTheLibrary) {
  const int before = engine->Camera().Count();
  auto camera = std::make_unique<TVELCamera>(engine.get());
  TVECamera* engineCamera = camera->Camera();
  ASSERT_NE(engineCamera, nullptr);
  // Building the level object adds its own camera to the engine's camera library.
  EXPECT_EQ(engine->Camera().Count(), before + 1);
  EXPECT_GE(engine->Camera().IndexOf(engineCamera), 0);

  camera->Vertice.Transform.Translate = {1, 2, 3};
  camera->Vertice.Transform.Rotate = {10, 20, 30};
  camera->Apply(false, true);
  EXPECT_TRUE(Vec3Equal(engineCamera->Position, TGLVectorf3{1, 2, 3}));
  // The engine camera takes the negated rotation: {10,20,30} becomes {-10,-20,-30}.
  EXPECT_TRUE(Vec3Equal(engineCamera->Rotation, TGLVectorf3{-10, -20, -30}));
  camera->MatTranslate(0, 0, 5);
  // A run-time move of 5 on z puts the camera at {1,2,8} and marks the object changed.
  EXPECT_TRUE(Vec3Equal(engineCamera->Position, TGLVectorf3{1, 2, 8}));
  EXPECT_TRUE(camera->HasChanged());
  // MatReset drops the run-time move, so the position is back at Translate.
  camera->MatReset();
  EXPECT_TRUE(Vec3Equal(engineCamera->Position, TGLVectorf3{1, 2, 3}));

  // The record carries the camera's XML.
  engineCamera->FieldOfView = 75;
  engineCamera->DepthFar = 500;
  engineCamera->UseClipPlane = true;
  std::string bytes;
  std::unique_ptr<TVELObject> loaded = RoundTrip(*camera, &bytes);
  auto* back = dynamic_cast<TVELCamera*>(loaded.get());
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->Camera(), nullptr);
  // The loaded object has its own camera, built from the record's XML, not the original's.
  EXPECT_NE(back->Camera(), engineCamera);
  EXPECT_DOUBLE_EQ(back->Camera()->FieldOfView, 75);
  EXPECT_FLOAT_EQ(back->Camera()->DepthFar, 500);
  EXPECT_TRUE(back->Camera()->UseClipPlane);
  EXPECT_NE(bytes.find("<root><Camera"), std::string::npos);

  // Assign copies the camera; freeing the object takes its camera out.
  TVELCamera copy(engine.get());
  copy.Assign(*camera);
  EXPECT_DOUBLE_EQ(copy.Camera()->FieldOfView, 75);
  loaded.reset();
  camera.reset();
  // The original, the loaded copy and the assigned copy each added one camera. Freeing two leaves
  // before plus one, and the original's camera is gone from the library.
  EXPECT_EQ(engine->Camera().Count(), before + 1);
  EXPECT_EQ(engine->Camera().IndexOf(engineCamera), -1);

  // Without engine data: no camera, and the camera operations do nothing.
  TVELCamera bare(nullptr);
  EXPECT_EQ(bare.Camera(), nullptr);
  bare.Apply(false, true);
  bare.MatTranslate(1, 1, 1);
  // Even without a camera the object writes a record that reads back.
  EXPECT_NE(RoundTrip(bare), nullptr);
}

TEST_F(ServiceObjectTest, CameraTextsThatDoNotParseKeepTheCamera) {
  TVELCamera camera(engine.get());
  camera.Camera()->FieldOfView = 33;
  std::string bytes;
  RoundTrip(camera, &bytes);
  // The document is the record's last text: replace it.
  const std::size_t at = bytes.find("<root>");
  ASSERT_NE(at, std::string::npos);
  for (const std::string& text : {std::string("<root><Camera"), std::string("<root><Other/></root>")}) {
    // at - 4 cuts off the old length prefix. A new int32 length and the replacement text follow.
    std::string changed = bytes.substr(0, at - 4);
    const std::int32_t n = static_cast<std::int32_t>(text.size());
    changed.append(reinterpret_cast<const char*>(&n), 4);
    changed += text;
    TMemoryStream stream(changed);
    testing::CapturedLog::Get().Take();
    std::unique_ptr<TVELObject> loaded = TVELObject::FromStream(stream, engine.get(), nullptr);
    auto* back = dynamic_cast<TVELCamera*>(loaded.get());
    ASSERT_NE(back, nullptr);
    // A camera whose text does not parse, or has no camera element, keeps a new camera's field of
    // view of 60.
    EXPECT_DOUBLE_EQ(back->Camera()->FieldOfView, 60) << text;  // a new camera's
    const auto lines = testing::CapturedLog::Get().Take();
    const bool warned = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("2|TVELCamera|", 0) == 0 && l.find("do not parse") != std::string::npos;
    });
    // Only the text without "</root>", the cut document, logs the "do not parse" warning from
    // TVELCamera. The well-formed document with another element stays silent.
    EXPECT_EQ(warned, text.find("</root>") == std::string::npos) << text;
  }
}

// ---- indirect light layer

TEST_F(ServiceObjectTest, LightLayerMovesWithTheObjectAndBack) {
  auto object = std::make_unique<TVELIndirectLightLayer>(engine.get());
  TVEIndirectLightLayer* layer = object->Layer();
  ASSERT_NE(layer, nullptr);
  // The object's layer is the first in the engine's indirect layer library, and a new object
  // starts with scale {0,0,0}.
  EXPECT_EQ(engine->IndirectLayer().IndexOf(layer), 0);
  EXPECT_TRUE(Vec3Equal(object->Vertice.Transform.Scale, TGLVectorf3{0, 0, 0}));
  object->SetName("cellar");
  // Renaming the object renames its layer.
  EXPECT_EQ(layer->Name(), "cellar");

  int changes = 0;
  object->Vertice.Transform.Translate = {4, 5, 6};
  object->Vertice.Transform.Scale = {2, 2, 2};
  object->Apply(false, true);
  EXPECT_TRUE(Vec3Equal(layer->Position(), TGLVectorf3{4, 5, 6}));
  EXPECT_TRUE(Vec3Equal(layer->Scale(), TGLVectorf3{2, 2, 2}));

  // The layer's own change moves the object, and nothing comes back to the layer.
  const auto bound = layer->OnTransformChanged;
  layer->OnTransformChanged = [&](TVEIndirectLightLayer& l) {
    ++changes;
    bound(l);
  };
  layer->SetPosition({7, 8, 9});
  // The layer's move reaches the object once, and the object's update does not fire the layer's
  // handler again.
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(Vec3Equal(object->Vertice.Transform.Translate, TGLVectorf3{7, 8, 9}));
  EXPECT_TRUE(Vec3Equal(layer->Position(), TGLVectorf3{7, 8, 9}));
  object.reset();
  // Freeing the object takes its layer out of the library.
  EXPECT_EQ(engine->IndirectLayer().GetCount(), 0);

  TVELIndirectLightLayer bare(nullptr);
  EXPECT_EQ(bare.Layer(), nullptr);
  bare.Apply(false, true);
  bare.SetName("x");
}

TEST_F(ServiceObjectTest, LightLayerSettingsTravelInLayerData) {
  TVELIndirectLightLayer object(engine.get());
  object.SetName("hall");
  TVEIndirectLightLayer& layer = *object.Layer();
  layer.Local = true;
  layer.ColorScale = 2.5f;
  layer.AutoUpdate = true;
  layer.EditorUpdate = true;
  // The layer's settings travel in its layer data, not as separate record fields.
  layer.SetVolumeSize({32, 8, 64});
  object.Vertice.Transform.Translate = {1, 0, 0};
  object.Vertice.Transform.Scale = {3, 3, 3};
  object.Apply(false, true);
  std::unique_ptr<TVELObject> loaded = RoundTrip(object);
  auto* back = dynamic_cast<TVELIndirectLightLayer*>(loaded.get());
  ASSERT_NE(back, nullptr);
  const TVEIndirectLightLayer& l = *back->Layer();
  EXPECT_EQ(l.Name(), "hall");
  EXPECT_TRUE(l.Local);
  EXPECT_EQ(l.ColorScale, 2.5f);
  EXPECT_TRUE(l.AutoUpdate);
  EXPECT_TRUE(l.EditorUpdate);
  EXPECT_EQ(l.VolumeSize.x, 32);
  EXPECT_EQ(l.VolumeSize.y, 8);
  EXPECT_EQ(l.VolumeSize.z, 64);
  EXPECT_TRUE(Vec3Equal(l.Position(), TGLVectorf3{1, 0, 0}));
  EXPECT_TRUE(Vec3Equal(back->Vertice.Transform.Scale, TGLVectorf3{3, 3, 3}));

  // Layer data that does not decode or parse leaves the layer as it is.
  for (const char* data : {"***", "PGxheWVy", "PG90aGVyLz4"}) {  // junk, "<layer", "<other/>"
    TVELIndirectLightLayer target(engine.get());
    // 4 is a marker that a failed load must leave unchanged.
    target.Layer()->VolumeSize.x = 4;
    // The source has no engine data, so only the attribute set here goes into its record.
    TVELIndirectLightLayer source(nullptr);
    source.Attributes.SetAsString("__LayerData", data);
    TMemoryStream stream;
    source.SaveToStream(stream, false);
    stream.SetPosition(0);
    testing::CapturedLog::Get().Take();
    TVELoadContext context;
    context.Stream = &stream;
    context.EngineData = engine.get();
    // CreateFromStream reads the class header, so LoadFromStream on the target starts at the
    // record's body.
    TVELObject::CreateFromStream(stream, engine.get());  // skip the class header
    target.LoadFromStream(context);
    EXPECT_EQ(target.Layer()->VolumeSize.x, 4) << data;
    const auto lines = testing::CapturedLog::Get().Take();
    // Each bad layer data logs a warning from TVELIndirectLightLayer.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("2|TVELIndirectLightLayer|", 0) == 0; }))
        << data;
  }

  // The state block made after the round trip still carries the layer's flags and color scale.
  TMemoryStream state;
  object.SaveStateToStream(state);
  state.SetPosition(0);
  TVELIndirectLightLayer restored(engine.get());
  restored.LoadStateFromStream(state);
  EXPECT_EQ(state.GetPosition(), state.GetSize());
  EXPECT_TRUE(restored.Layer()->Local);
  EXPECT_EQ(restored.Layer()->ColorScale, 2.5f);
  EXPECT_TRUE(restored.Layer()->AutoUpdate);
}

TEST_F(ServiceObjectTest, TriggerRecordIsTheLevelObjectRecord) {
  TVELTrigger trigger(engine.get());
  trigger.SetName("door");
  trigger.Vertice.Transform.Translate = {1, 1, 1};
  std::string bytes;
  std::unique_ptr<TVELObject> back = RoundTrip(trigger, &bytes);
  ASSERT_NE(dynamic_cast<TVELTrigger*>(back.get()), nullptr);
  EXPECT_EQ(back->Name(), "door");
  TVELNullObject plain(nullptr);
  TMemoryStream plainStream;
  // SaveRecord is called through the base class, so the base record writer is the one used.
  static_cast<const TVELObject&>(plain).SaveRecord(plainStream, false);
  TMemoryStream triggerStream;
  static_cast<const TVELObject&>(trigger).SaveRecord(triggerStream, false);
  // The trigger adds nothing to the base record (the null object adds its version byte).
  TVELObject base(nullptr);
  base.SetName("door");
  base.Vertice.Transform.Translate = {1, 1, 1};
  // Sharing the trigger's GUID makes the base object's bytes comparable byte for byte.
  base.SetGUID(trigger.GUID());
  TMemoryStream baseStream;
  base.SaveRecord(baseStream, false);
  EXPECT_EQ(triggerStream.Bytes(), baseStream.Bytes());
}

TEST_F(ServiceObjectTest, ObjectsOutliveTheEngineObjectsTheEngineDataClears) {
  TVELCamera camera(engine.get());
  TVELIndirectLightLayer layer(engine.get());
  engine->SoundResource().AddStatic("beep");
  TVELSound sound(engine.get());
  sound.SetResource(engine->SoundResource().GetItemByName("beep"));
  ASSERT_NE(sound.Emitter(), nullptr);
  // Clearing the engine data drops the camera, the layer and the sound resource; each object's
  // pointer to them goes null.
  engine->Clear();
  EXPECT_EQ(camera.Camera(), nullptr);
  EXPECT_EQ(layer.Layer(), nullptr);
  EXPECT_EQ(sound.Resource(), nullptr);
  EXPECT_EQ(sound.Emitter(), nullptr);
  for (TVELObject* o : std::initializer_list<TVELObject*>{&camera, &layer, &sound}) {
    // After the clear, each object still applies, moves and writes a record that reads back.
    o->Apply(false, true);
    o->MatTranslate(1, 0, 0);
    EXPECT_NE(RoundTrip(*o), nullptr);
  }
  sound.SetActive(true);
}

// Records written by the fixture generator, read with engine data.
TEST_F(ServiceObjectTest, GeneratedRecordsLoad) {
  engine->SoundResource().AddStatic("beep");
  auto load = [this](const char* file) {
    // Each fixture holds one whole record; the load must consume all of it.
    TMemoryStream stream(test::LevelFixture(file));
    std::unique_ptr<TVELObject> o = TVELObject::FromStream(stream, engine.get(), nullptr);
    EXPECT_EQ(stream.GetPosition(), stream.GetSize()) << file;
    return o;
  };
  EXPECT_NE(dynamic_cast<TVELTrigger*>(load("trigger.bin").get()), nullptr);

  std::unique_ptr<TVELObject> o = load("camera.bin");
  auto* camera = dynamic_cast<TVELCamera*>(o.get());
  ASSERT_NE(camera, nullptr);
  EXPECT_DOUBLE_EQ(camera->Camera()->FieldOfView, 45);
  EXPECT_FLOAT_EQ(camera->Camera()->DepthNear, 0.5f);
  EXPECT_FLOAT_EQ(camera->Camera()->DepthFar, 90);
  EXPECT_TRUE(camera->Camera()->Enabled);
  EXPECT_TRUE(camera->Camera()->UseClipPlane);
  o = load("camera_no_camera.bin");
  // A camera record without its camera text gives a new camera, with a field of view of 60.
  EXPECT_DOUBLE_EQ(dynamic_cast<TVELCamera&>(*o).Camera()->FieldOfView, 60);

  o = load("sound.bin");
  auto* sound = dynamic_cast<TVELSound*>(o.get());
  ASSERT_NE(sound, nullptr);
  EXPECT_TRUE(sound->Active());
  EXPECT_FALSE(sound->GlobalEmitter());
  EXPECT_EQ(sound->Pitch(), 2.0f);
  EXPECT_EQ(sound->ReferenceDistance(), 3.0f);
  EXPECT_EQ(sound->MaxDistance(), 50.0f);
  EXPECT_EQ(sound->Gain(), 0.5f);
  EXPECT_EQ(sound->RolloffFactor(), 4.0f);
  ASSERT_NE(sound->Resource(), nullptr);
  EXPECT_EQ(sound->Resource()->Name(), "beep");
  o = load("sound_unknown.bin");
  // A sound record naming a resource the library lacks loads with no resource.
  EXPECT_EQ(dynamic_cast<TVELSound&>(*o).Resource(), nullptr);

  o = load("light_layer.bin");
  auto* layer = dynamic_cast<TVELIndirectLightLayer*>(o.get());
  ASSERT_NE(layer, nullptr);
  const TVEIndirectLightLayer& l = *layer->Layer();
  EXPECT_EQ(l.Name(), "hall");
  EXPECT_EQ(l.ColorScale, 2.5f);
  EXPECT_TRUE(l.AutoUpdate);
  EXPECT_FALSE(l.EditorUpdate);
  EXPECT_TRUE(l.Local);
  EXPECT_EQ(l.VolumeSize.x, 32);
  EXPECT_EQ(l.VolumeSize.z, 64);
  EXPECT_TRUE(Vec3Equal(layer->Vertice.Transform.Translate, TGLVectorf3{1, 2, 3}));
  EXPECT_TRUE(Vec3Equal(layer->Vertice.Transform.Scale, TGLVectorf3{4, 4, 4}));
  o = load("light_layer_broken.bin");
  // Layer data that does not decode leaves the volume width at 16, the value this record expects.
  EXPECT_EQ(dynamic_cast<TVELIndirectLightLayer&>(*o).Layer()->VolumeSize.x, 16);

  for (const char* file : {"camera_v2.bin", "sound_v2.bin"}) {
    TMemoryStream stream(test::LevelFixture(file));
    // Records stamped with version 2 are rejected with the engine's exception.
    EXPECT_THROW(TVELObject::FromStream(stream, engine.get(), nullptr), EVEException) << file;
  }
}

}  // namespace
}  // namespace vesk
