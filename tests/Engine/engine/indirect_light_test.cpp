// Volumetric indirect light: the probe grids, colours and cell mapping of the
// generator; a two-room level with a closed wall; the layers and their library
// (XML, membership, binding); and the background computation's lifecycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/events/VEJobs.h"
#include "Engine/engine/VEDynamicLight.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/renderer/VERenderStatistics.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/engine/VEVolumetricIndirectLight.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/services/VELight.h"
#include "VEGLTestFixture.h"
#include "tests/Engine/engine/collision/support/VEIndirectTestLevel.h"
#include "tests/Engine/foundation/util/log_capture.h"

namespace vesk {
namespace {

using test::MakeTwoRoomLevel;
using test::MakeTwoRoomLight;
using test::PlaceTwoRoomLayer;

// Calling Get() while this file's statics are initialised sets up the captured log before the
// first test runs; the comma expression only gives the call a bool to initialise.
const bool kIndirectLogReady = (testing::CapturedLog::Get(), true);

// True when one captured line holds both pieces; the tests pass a "level|category|" prefix as a
// and a detail of the message as b. An empty list gives false.
bool AnyIndirectLine(const std::vector<std::string>& lines, std::string_view a, std::string_view b) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(a) != std::string::npos && l.find(b) != std::string::npos;
  });
}

// A light over the two rooms' floor at (0, 2, 0), looking down, its up +z and
// its right -x.
TVEIndirectLightSource DownLight(bool ortho) {
  TVEIndirectLightSource s;
  s.Name = "down";
  // The ortho test removes this x = -2 again as h.Point.x + 2 before it reads the offsets.
  s.Position = {-2, 2, 0};
  s.Direction = {0, -1, 0};
  s.UpVector = {0, 0, 1};
  s.RightVector = {-1, 0, 0};
  s.OrthoShadow = ortho;
  s.Spot = true;
  // Half of 90 degrees is the 45 by which the spot test divides each probe's turn (2 * a, with a =
  // 22.5 degrees).
  s.DepthFOV = 90;
  return s;
}

// Rounds to thousandths before sorting and removing duplicates, so float noise in the ray
// directions does not split one grid coordinate into two; 0.2500001 and 0.2499998 both become
// 0.25.
std::vector<float> Distinct(std::vector<float> values) {
  for (float& v : values) v = std::nearbyint(v * 1000) / 1000;
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

struct IndirectRooms {
  std::unique_ptr<TVELObject> level = MakeTwoRoomLevel();
  TVECollisionTree tree;
  TVEVolumetricLightData data;
  TVEVolumetricIndirectLight generator{&data};
  IndirectRooms() {
    tree.BuildTree(*level, 1, 4, 6, false);
    generator.Initialize(16, 4, 4);
    generator.Center = {0.25f, 1.25f, 0.25f};
    generator.SetSize({4, 1, 1});
  }
};

TEST(IndirectGenerator, SixteenProbesShootAFourByFourGrid) {
  IndirectRooms rooms;
  const float a = 45.0f / 2 * 3.14159265f / 180;  // DepthFOV / 2 in radians, scales 1
  // Spot probes aim at cell centres (i + 0.5) / 4 * 2 - 1 for i = 0..3, so the outer ones turn
  // 0.75 * 45 = 33.75 degrees and the inner ones 11.25.
  const std::vector<float> expectSpot{-0.75f, -0.25f, 0.25f, 0.75f};
  // Ortho probes start at -1 + i / 2, the cell corners of a 2-unit square, and hit the floor at y
  // = 0 straight below the light.
  const std::vector<float> expectOrtho{-1, -0.5f, 0, 0.5f};
  {
    const auto hits = rooms.generator.ShootProbes(&rooms.tree, DownLight(false), 16);
    ASSERT_EQ(hits.size(), 16u);
    std::vector<float> us, vs;
    for (const auto& h : hits) {
      // The turn about up moves the ray along x; the turn about right then
      // tilts it along z, keeping x.
      const TGLVectorf3& d = h.LightDirection;
      // After the turn about up, x holds the sine of that angle; the later turn about right keeps
      // x, so asin gives back the first angle, and atan2 of z against -y gives the second.
      us.push_back(std::asin(d.x) / (2 * a));
      vs.push_back(std::atan2(d.z, -d.y) / (2 * a));
    }
    EXPECT_EQ(Distinct(us), expectSpot);
    EXPECT_EQ(Distinct(vs), expectSpot);
  }
  {
    const auto hits = rooms.generator.ShootProbes(&rooms.tree, DownLight(true), 16);
    ASSERT_EQ(hits.size(), 16u);
    std::vector<float> us, vs;
    for (const auto& h : hits) {
      us.push_back(-(h.Point.x + 2));  // the side vector is -x
      vs.push_back(h.Point.z);
      EXPECT_FLOAT_EQ(h.Point.y, 0);
    }
    EXPECT_EQ(Distinct(us), expectOrtho);
    EXPECT_EQ(Distinct(vs), expectOrtho);
  }
}

TEST(IndirectGenerator, ProbesOutsideTheConeAreDroppedBeforeAnyRay) {
  IndirectRooms rooms;
  TVERenderStatistics statistics;
  // The tree counts every ray it casts into these statistics, which is how the test sees that
  // dropped probes cost no ray.
  rooms.tree.SetStatistics(&statistics);
  TVEIndirectLightSource light = DownLight(false);
  light.DepthFOV = 20;
  // With half of 20 degrees scaled by 4, the centres 0.25 and 0.75 become turns of 0.25 * 10 * 4 =
  // 10 and 0.75 * 10 * 4 = 30 degrees.
  light.IndirectProbeScale = {4, 4};  // turns of 10 and 30 degrees per axis
  const auto hits = rooms.generator.ShootProbes(&rooms.tree, light, 16);
  // Only the inner 2 x 2 probes lie within 20 degrees of the axis.
  EXPECT_EQ(hits.size(), 4u);
  // One collision query per kept probe: the 12 probes outside the cone never reached the tree.
  EXPECT_EQ(statistics.CollisionTiming().Count, 4);
  // statistics is declared after rooms and so is destroyed first; the tree must not keep a pointer
  // to it.
  rooms.tree.SetStatistics(nullptr);
}

TEST(IndirectGenerator, AHitWithoutMaterialReflectsATenth) {
  IndirectRooms rooms;
  const auto bare = rooms.generator.ShootProbes(&rooms.tree, DownLight(true), 4);
  TVEMaterial material;
  material.FaceProperties->Illumination = {1, 1, 1, 1};
  // Item 0 of the two-room level is what the ortho probes hit, as the Material check below
  // confirms.
  rooms.level->Items(0)->Vertice.SetMaterial(&material);
  const auto lit = rooms.generator.ShootProbes(&rooms.tree, DownLight(true), 4);
  ASSERT_EQ(bare.size(), 4u);
  ASSERT_EQ(lit.size(), 4u);
  for (std::size_t i = 0; i < bare.size(); ++i) {
    EXPECT_EQ(lit[i].Material, &material);
    EXPECT_GT(lit[i].Color.x, 0);
    // Illumination 1 on the material gives ten times the colour of a bare hit, so a hit without
    // material reflects a tenth.
    EXPECT_FLOAT_EQ(bare[i].Color.x * 10, lit[i].Color.x);
    EXPECT_FLOAT_EQ(bare[i].Color.z * 10, lit[i].Color.z);
  }
  // material is a local that dies before rooms; the level must not keep pointing at it.
  rooms.level->Items(0)->Vertice.SetMaterial(nullptr);
}

// Only cell (0, 0, 0) gets a value; the rest keep what Initialize gave them, which the test below
// reads as zero.
std::shared_ptr<TVEVolumetricLightData> Precomputed(int w, const TGLVectorf4& cell) {
  auto data = std::make_shared<TVEVolumetricLightData>();
  data->Initialize(w, 1, 1);
  data->Color().SetData(0, 0, 0, cell);
  return data;
}

TEST(IndirectGenerator, TwoLightsAddTheirMeanColoursClamped) {
  TVEVolumetricLightData data;
  TVEVolumetricIndirectLight generator(&data);
  generator.Initialize(2, 1, 1);
  TVEIndirectLightSource a, b;
  // The fourth component divides the colour: a's 0.8 / 2 = 0.4 becomes 0.4 * 255 = 102 in the red
  // byte, and 0.2 / 2 = 0.1 becomes 26 in green.
  a.IndirectLightData = Precomputed(2, {0.8f, 0.2f, 0, 2});  // mean (0.4, 0.1, 0)
  b.IndirectLightData = Precomputed(2, {0.8f, 0.2f, 0, 1});
  generator.ClearLightData();
  generator.AddLight(nullptr, a, false, false, true, nullptr, 16);
  EXPECT_EQ(generator.GetBuildValue(0, 0, 0), 102u | 26u << 8);
  generator.AddLight(nullptr, b, false, false, true, nullptr, 16);
  // b divides by 1, adding 204 red and 51 green; 102 + 204 = 306 clamps to 255, while green sums
  // to 77 unclamped.
  EXPECT_EQ(generator.GetBuildValue(0, 0, 0), 255u | 77u << 8);  // 102 + 204 clamped, 26 + 51
  EXPECT_EQ(generator.GetBuildValue(1, 0, 0), 0u);

  // A grid of another size is skipped with a Warning naming the light.
  testing::CapturedLog::Get().Take();
  TVEIndirectLightSource other;
  other.Name = "odd";
  other.IndirectLightData = Precomputed(3, {1, 1, 1, 1});
  generator.AddLight(nullptr, other, false, false, true, nullptr, 16);
  EXPECT_EQ(generator.GetBuildValue(0, 0, 0), 255u | 77u << 8);
  // The leading 2 is the log level of a Warning; the light's quoted name identifies the skipped
  // source.
  EXPECT_TRUE(AnyIndirectLine(testing::CapturedLog::Get().Take(), "2|TVEVolumetricIndirectLight|", "\"odd\""));
}

TEST(IndirectGenerator, CellsMapToTheBoxAndPointsOutsideClampToTheBorder) {
  TVEVolumetricLightData data;
  TVEVolumetricIndirectLight generator(&data);
  generator.Initialize(4, 4, 4);
  generator.Center = {1, 0, 0};
  generator.SetSize({2, 2, 2});
  // Cell 0 sits at Center - Size = (-1, -2, -2) and cells are 2 * Size / 4 = 1 apart, so (2, 1, 3)
  // lands at (-1 + 2, -2 + 1, -2 + 3). TexelSize is half that step, Size / 4.
  EXPECT_TRUE(Vec3Equal(generator.IndexToPosition(0, 0, 0), TGLVectorf3{-1, -2, -2}));
  EXPECT_TRUE(Vec3Equal(generator.IndexToPosition(2, 1, 3), TGLVectorf3{1, -1, 1}));
  EXPECT_TRUE(Vec3Equal(generator.TexelSize(), TGLVectorf3{0.5f, 0.5f, 0.5f}));
  const struct {
    TGLVectorf3 point, reference;
    TGLVectori3 cell;
  } cases[] = {
      {{100, -100, 1e30f}, {0, 0, 0}, {3, 0, 3}},
      {{-100, 100, -1e30f}, {0, 0, 0}, {0, 3, 0}},
      {{1, 0, 0}, {1, 0, 0}, {2, 2, 2}},
      // Just past a cell position: taken on the reference's side.
      {{1.1f, 0, 0}, {5, 0, 0}, {3, 2, 2}},
      {{1.1f, 0, 0}, {0, 0, 0}, {2, 2, 2}},
  };
  // Points far outside clamp each axis to 0 or 3; (1.1, 0, 0) lies 0.1 past cell 2, and the
  // reference decides whether it goes to 2 or to 3.
  for (const auto& c : cases) {
    const TGLVectori3 got = generator.PositionToIndex(c.point, c.reference);
    EXPECT_EQ(got.x, c.cell.x);
    EXPECT_EQ(got.y, c.cell.y);
    EXPECT_EQ(got.z, c.cell.z);
  }
}

TEST(IndirectGenerator, TheClosedWallHoldsTheLightInItsRoom) {
  IndirectRooms rooms;
  // The links between neighbouring cells are computed from the tree; GetHasNeighbour below reads
  // them as bits.
  rooms.generator.CalculatePointVisibilities(rooms.tree);
  // Across the wall (x = 0) the links are closed, along it they are open.
  EXPECT_FALSE(rooms.generator.GetHasNeighbour(7, 1, 1, 1));
  EXPECT_FALSE(rooms.generator.GetHasNeighbour(8, 1, 1, 2));
  EXPECT_TRUE(rooms.generator.GetHasNeighbour(7, 1, 1, 2));
  EXPECT_TRUE(rooms.generator.GetHasNeighbour(8, 1, 1, 1 | 4 | 16));
  auto lamp = MakeTwoRoomLight();
  // The dynamic lamp is turned into a source with its probe count and attenuation, both used
  // below.
  const TVEIndirectLightSource light = rooms.generator.SourceOf(*lamp);
  EXPECT_TRUE(light.Spot);
  rooms.generator.ClearLightData();
  // AddLight and ShootProbes get the same light and count, so the hits below are the points
  // AddLight spread light from.
  rooms.generator.AddLight(&rooms.tree, light, false, false, false, nullptr, light.IndirectProbes);
  const auto hits = rooms.generator.ShootProbes(&rooms.tree, light, light.IndirectProbes);
  ASSERT_FALSE(hits.empty());
  int lit = 0;
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) {
        if (rooms.generator.GetBuildValue(i, j, k) == 0) continue;
        ++lit;
        EXPECT_LT(i, 9) << "beyond the wall: " << i << " " << j << " " << k;
        const TGLVectorf3 p = rooms.generator.IndexToPosition(i, j, k);
        float nearest = 1e9f;
        for (const auto& h : hits) nearest = std::min(nearest, Vec3Distance(h.Point, p));
        // Light spreads no further than IndirectAttenuation from a probe hit, so every lit cell
        // lies within that distance of some hit.
        EXPECT_LE(nearest, light.IndirectAttenuation) << i << " " << j << " " << k;
      }
  // More than eight lit cells shows that the light spread past the cells the hits fell in.
  EXPECT_GT(lit, 8);
  // Straight above the lamp's aim, on the floor.
  EXPECT_NE(rooms.generator.GetBuildValue(3, 0, 1), 0u);
  EXPECT_NE(rooms.generator.GetBuildValue(4, 0, 2), 0u);

  // Without the wall the same light reaches the cells behind it.
  auto open = MakeTwoRoomLevel(8, false);
  TVECollisionTree openTree;
  openTree.BuildTree(*open, 1, 4, 6, false);
  // The links read above came from the walled tree; they are computed again from the open tree
  // before the light is added.
  rooms.generator.CalculatePointVisibilities(openTree);
  rooms.generator.ClearLightData();
  rooms.generator.AddLight(&openTree, light, false, false, false, nullptr, light.IndirectProbes);
  bool beyond = false;
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 4; ++k) beyond |= rooms.generator.GetBuildValue(9, j, k) != 0;
  EXPECT_TRUE(beyond);
}

// ---- layers and their library

class IndirectLayerTest : public test::GLTest {
 protected:
  void SetUp() override {
    // World services are registered once the GL fixture is up; Take then drops lines logged by
    // earlier tests and by setup.
    GLTest::SetUp();
    RegisterWorldServices();
    testing::CapturedLog::Get().Take();
  }
  TVEIndirectLightLayerLib lib;
};

TEST_F(IndirectLayerTest, AListWithoutEntitiesGivesOneDefaultLayer) {
  pugi::xml_document doc;
  // Neither "layer" nor the capitalised "Entity" counts as an entry, so the list holds no
  // entities.
  ASSERT_TRUE(doc.load_string("<layers><layer name=\"x\"/><Entity name=\"y\"/></layers>"));
  lib.Add("old");
  // Loading replaces the layer "old": one default layer is all that remains.
  lib.LoadFromXML(doc.document_element());
  ASSERT_EQ(lib.GetCount(), 1);
  const TVEIndirectLightLayer& l = *lib.GetItemI(0);
  EXPECT_EQ(l.Name(), ".default");
  EXPECT_EQ(l.ColorScale, 1);
  EXPECT_EQ(l.VolumeSize.x, 16);
  EXPECT_EQ(l.VolumeSize.z, 16);
  // A default layer does not update by itself, is not local and has no size computed yet.
  EXPECT_FALSE(l.AutoUpdate || l.EditorUpdate || l.Local || l.SizeInitialized());
  EXPECT_TRUE(l.IsEmpty);
  EXPECT_NE(dynamic_cast<TVEVolumetricIndirectLight*>(l.Generator()), nullptr);
}

TEST_F(IndirectLayerTest, ALayerRoundTripsThroughXML) {
  TVEIndirectLightLayer* layer = lib.Add("hall");
  layer->SetPosition({1.5f, -2, 3.25f});
  layer->SetScale({4, 5, 6});
  layer->SetVolumeSize({8, 32, 4});
  layer->Local = true;
  layer->ColorScale = 0.75f;
  layer->AutoUpdate = true;
  pugi::xml_document doc;
  layer->SaveToXML(doc.append_child("entity"));
  // Loading into a layer named "other" takes the saved name as well as the values.
  TVEIndirectLightLayer* back = lib.Add("other");
  back->LoadFromXML(doc.document_element());
  EXPECT_EQ(back->Name(), "hall");
  EXPECT_TRUE(Vec3Equal(back->Position(), TGLVectorf3{1.5f, -2, 3.25f}));
  EXPECT_TRUE(Vec3Equal(back->Scale(), TGLVectorf3{4, 5, 6}));
  EXPECT_TRUE(Vec3Equal(back->GetVolumeSize(), TGLVectorf3{8, 32, 4}));
  EXPECT_TRUE(back->Local);
  EXPECT_EQ(back->ColorScale, 0.75f);
  EXPECT_TRUE(back->AutoUpdate);
  EXPECT_FALSE(back->EditorUpdate);

  // "local" defaults to true where "position" is given.
  const struct {
    const char* xml;
    bool local;
  } cases[] = {{"<entity><position x=\"1\" y=\"2\" z=\"3\"/></entity>", true},
               {"<entity><position x=\"1\" local=\"0\"/></entity>", false},
               {"<entity/>", false}};
  for (const auto& c : cases) {
    pugi::xml_document d;
    ASSERT_TRUE(d.load_string(c.xml));
    TVEIndirectLightLayer fresh;
    fresh.LoadFromXML(d.document_element());
    EXPECT_EQ(fresh.Local, c.local) << c.xml;
  }
  // Values that are no finite numbers keep the defaults.
  pugi::xml_document odd;
  // 1e39 overflows a float, and NAN and -INF are not finite: those three keep the defaults, while
  // y = 2 is taken.
  ASSERT_TRUE(odd.load_string("<entity colorscale=\"NAN\"><position x=\"1e39\" y=\"2\"/><scale z=\"-INF\"/></entity>"));
  TVEIndirectLightLayer fresh;
  fresh.LoadFromXML(odd.document_element());
  EXPECT_EQ(fresh.ColorScale, 1);
  EXPECT_TRUE(Vec3Equal(fresh.Position(), TGLVectorf3{0, 2, 0}));
  // Scale defaults to zero on every axis, so the refused -INF leaves (0, 0, 0).
  EXPECT_TRUE(Vec3Equal(fresh.Scale(), TGLVectorf3{0, 0, 0}));
}

TEST_F(IndirectLayerTest, VolumeSizesOutsideOneTo256AreNotTaken) {
  TVEIndirectLightLayer* layer = lib.Add("a");
  const struct {
    const char* xml;
    TGLVectori3 size;
    bool logged;
  } cases[] = {
      {"<entity><volumesize x=\"0\" y=\"-3\" z=\"x\"/></entity>", {16, 16, 16}, false},
      {"<entity><volumesize x=\"300\" y=\"8\" z=\"8\"/></entity>", {16, 16, 16}, true},
      {"<entity><volumesize x=\"256\" y=\"1\" z=\"2\"/></entity>", {256, 1, 2}, false},
  };
  for (const auto& c : cases) {
    layer->VolumeSize = {16, 16, 16};
    pugi::xml_document d;
    ASSERT_TRUE(d.load_string(c.xml));
    testing::CapturedLog::Get().Take();
    layer->LoadFromXML(d.document_element());
    EXPECT_EQ(layer->VolumeSize.x, c.size.x) << c.xml;
    EXPECT_EQ(layer->VolumeSize.y, c.size.y) << c.xml;
    EXPECT_EQ(layer->VolumeSize.z, c.size.z) << c.xml;
    EXPECT_EQ(AnyIndirectLine(testing::CapturedLog::Get().Take(), "3|TVEIndirectLightLayer|", "above 256"),
              c.logged)
        << c.xml;
  }
  // 1000 is out of range, and SetVolumeSize reports the refusal.
  EXPECT_FALSE(layer->SetVolumeSize({2, 2, 1000}));
  // Fractions round to the nearest whole cell, 2.4 to 2 and 2.6 to 3; a 0 comes back as 2.
  EXPECT_TRUE(layer->SetVolumeSize({2.4f, 2.6f, 0}));
  EXPECT_TRUE(Vec3Equal(layer->GetVolumeSize(), TGLVectorf3{2, 3, 2}));
}

TEST_F(IndirectLayerTest, EveryWayOutOfTheLibraryClearsTheLightsLayer) {
  enum Way { Remove, Delete, Clear, Load };
  for (Way way : {Remove, Delete, Clear, Load}) {
    TVEIndirectLightLayerLib layers;
    // Both lights share one layer, so removing it has to clear more than one reference.
    TVEIndirectLightLayer* layer = layers.Add("a");
    auto a = std::make_unique<TVELight>("a");
    auto b = std::make_unique<TVELight>("b");
    a->LightProp().SetIndirectLayer(layer);
    b->LightProp().SetIndirectLayer(layer);
    TVEIndirectLightLayer stranger;
    EXPECT_FALSE(layers.RemoveLayer(&stranger));
    EXPECT_EQ(layers.GetCount(), 1);
    EXPECT_EQ(a->LightProp().IndirectLayer(), layer);
    pugi::xml_document doc;
    doc.load_string("<layers/>");
    switch (way) {
      case Remove: EXPECT_TRUE(layers.RemoveLayer(layer)); break;
      case Delete:
        // Index 5 is out of range and deletes nothing.
        layers.Delete(5);
        EXPECT_EQ(layers.GetCount(), 1);
        layers.Delete(0);
        break;
      case Clear: layers.Clear(); break;
      // An empty list replaces every layer with a new default one, so the old layer is gone.
      case Load: layers.LoadFromXML(doc.document_element()); break;
    }
    EXPECT_EQ(a->LightProp().IndirectLayer(), nullptr) << way;
    EXPECT_EQ(b->LightProp().IndirectLayer(), nullptr) << way;
    // The lights touch no freed layer afterwards (AddressSanitizer).
    a->SetEnabled(false);
    b->SetEnabled(true);
    a.reset();
    b.reset();
  }
}

TEST_F(IndirectLayerTest, CalculateSizeEnclosesTheBoxWidenedByOne) {
  TVEIndirectLightLayer* layer = lib.Add("a");
  int events = 0;
  layer->OnTransformChanged = [&](TVEIndirectLightLayer&) { ++events; };
  // The box runs from (-1, 0, 2) to (3, 4, 2): centre (1, 2, 2) and half extents (2, 2, 0), each
  // widened by 1 to (3, 3, 1).
  layer->CalculateSize({-1, 0, 2}, {3, 4, 2});
  EXPECT_TRUE(Vec3Equal(layer->Scale(), TGLVectorf3{3, 3, 1}));
  EXPECT_TRUE(Vec3Equal(layer->Position(), TGLVectorf3{1, 2, 2}));
  // Setting the box raises OnTransformChanged twice.
  EXPECT_EQ(events, 2);
  EXPECT_TRUE(layer->SizeInitialized());
}

TEST_F(IndirectLayerTest, UnopenableOrUnparsableListsKeepTheLibrary) {
  // This layer must still be in place after every failed load.
  lib.Add("kept");
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vx_indirect_layers";
  std::filesystem::create_directories(dir);
  {
    // The streams are temporaries closed at the end of each statement, so the files are complete
    // before any load reads them.
    std::ofstream(dir / "broken.xml") << "<layers>\n<entity name=\"x\">";
    std::ofstream(dir / "good.xml") << "<layers><entity name=\"x\"/><entity name=\"y\"/></layers>";
  }
  // A file that is not there is reported only when asked to; one that does
  // not parse always, as every engine document is (category "Loading": the
  // file, where it breaks and why).
  const struct {
    const char* name;
    bool logErrors;
    const char* line;  // the one line logged, after the file's URL; none when empty
  } cases[] = {
      {"missing.xml", true, "3|TVEIndirectLightLayerLib|Cannot open the light layers \"URL\""},
      {"missing.xml", false, ""},
      {"broken.xml", true, "3|Loading|Could not read URL at line 2, column 17: Start-end tags mismatch"},
      {"broken.xml", false, "3|Loading|Could not read URL at line 2, column 17: Start-end tags mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.logErrors ? " logging" : " quiet"));
    const TVEURL url = TVEURLHelper::FromPath(dir / c.name);
    testing::CapturedLog::Get().Take();
    // Both failures return false whether or not errors are logged.
    EXPECT_FALSE(lib.LoadFromURL(url, c.logErrors));
    ASSERT_EQ(lib.GetCount(), 1);
    EXPECT_EQ(lib.GetItemI(0)->Name(), "kept");
    std::vector<std::string> lines;
    for (const std::string& l : testing::CapturedLog::Get().Take())
      if (l.rfind("0|", 0) != 0 && l.find(c.name) != std::string::npos) lines.push_back(l);  // past the debug lines
    std::string expected = c.line;
    // The placeholder URL is swapped for the file's own URL string, which depends on the temporary
    // directory.
    if (const auto at = expected.find("URL"); at != std::string::npos) expected.replace(at, 3, url.ToString());
    EXPECT_EQ(lines, expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
  }
  // The good list replaces "kept" with its two entities, x and y.
  EXPECT_TRUE(lib.LoadFromURL(TVEURLHelper::FromPath(dir / "good.xml")));
  EXPECT_EQ(lib.GetCount(), 2);
  std::filesystem::remove_all(dir);
}

TEST_F(IndirectLayerTest, BindSetsTheUniformsOnTheNextTwoUnits) {
  auto engine = std::make_unique<TVEEngineData>(nullptr, true);
  auto shader = std::make_unique<TVEShader>();
  // Every uniform feeds the fragment colour, so the compiler keeps all six and each has a location
  // to read back.
  ASSERT_TRUE(shader->SetSources(
      "void main() { gl_Position = ftransform(); }\n",
      "uniform sampler3D indirectLight;\nuniform sampler3D indirectNormal;\nuniform vec3 indirectLightSize;\n"
      "uniform vec3 indirectLightCenter;\nuniform vec3 indirectBufferSize;\nuniform float indirectColorScale;\n"
      "void main() { gl_FragColor = texture3D(indirectLight, indirectLightSize + indirectLightCenter) + "
      "texture3D(indirectNormal, indirectBufferSize) * indirectColorScale; }\n"));
  ASSERT_TRUE(shader->CompileShader(nullptr)) << shader->GetInfoLog();
  shader->Bind();
  TVERenderInfo& info = engine->RenderInfo();
  info.ActiveShader = shader.get();
  // Two units are already taken, so the layer's textures go on units 2 and 3.
  info.UsedTexUnits = 2;
  TVEIndirectLightLayer* layer = lib.Add("a");
  layer->SetPosition({1, 2, 3});
  layer->SetScale({4, 5, 6});
  layer->SetVolumeSize({2, 4, 8});
  layer->ColorScale = 0.5f;
  // Update, with no tree and no sectors, comes before Bind.
  layer->Update(nullptr, nullptr, nullptr);
  layer->Bind(info);
  EXPECT_EQ(info.UsedTexUnits, 2);
  const GLuint program = static_cast<GLuint>(shader->Program());
  const auto integer = [&](const char* name) {
    GLint v = -1;
    // A sampler uniform reads back as the texture unit it was set to.
    glGetUniformiv(program, shader->GetUniformLocation(name), &v);
    return v;
  };
  const auto vec3 = [&](const char* name) {
    TGLVectorf3 v{};
    glGetUniformfv(program, shader->GetUniformLocation(name), &v.x);
    return v;
  };
  EXPECT_EQ(integer("indirectLight"), 2);
  EXPECT_EQ(integer("indirectNormal"), 3);
  EXPECT_TRUE(Vec3Equal(vec3("indirectLightSize"), TGLVectorf3{4, 5, 6}));
  EXPECT_TRUE(Vec3Equal(vec3("indirectLightCenter"), TGLVectorf3{1, 2, 3}));
  // indirectBufferSize carries the cell counts, not the world size.
  EXPECT_TRUE(Vec3Equal(vec3("indirectBufferSize"), TGLVectorf3{2, 4, 8}));
  GLfloat scale = 0;
  glGetUniformfv(program, shader->GetUniformLocation("indirectColorScale"), &scale);
  EXPECT_EQ(scale, 0.5f);
  layer->Unbind(info);
  EXPECT_EQ(info.UsedTexUnits, 2);
  shader->Unbind();
  info.ActiveShader = nullptr;
}

// ---- computation on the layer

struct LitRooms {
  std::unique_ptr<TVELObject> level = MakeTwoRoomLevel();
  TVECollisionTree tree;
  std::unique_ptr<TVEDynamicSpotLight> lamp = MakeTwoRoomLight();
  LitRooms() { tree.BuildTree(*level, 1, 4, 6, false); }
};

// Packs red into the low byte, then green and blue, as GetBuildValue does, so whole grids compare
// in one EXPECT_EQ.
std::vector<std::uint32_t> BuildValues(const TVEIndirectLightLayer& layer) {
  std::vector<std::uint32_t> out;
  for (const TGLVectorb4& b : layer.LightData().Color().BuildValues())
    out.push_back(b.x | b.y << 8 | b.z << 16);
  return out;
}

TEST_F(IndirectLayerTest, UpdateComputesTheEnabledLightsAndUploads) {
  LitRooms rooms;
  TVEIndirectLightLayer* layer = lib.Add("rooms");
  PlaceTwoRoomLayer(*layer);
  // With no light bound to the layer there is nothing to compute: no texture is created, and the
  // library reports no illumination.
  layer->Update(nullptr, &rooms.tree, nullptr);  // no lights: stays empty, nothing uploaded
  EXPECT_TRUE(layer->IsEmpty);
  EXPECT_FALSE(layer->OutputColor().Created);
  EXPECT_FALSE(lib.IsIlluminated());
  rooms.lamp->LightProp().SetIndirectLayer(layer);
  auto* generator = dynamic_cast<TVEVolumetricIndirectLight*>(layer->Generator());
  ASSERT_NE(generator, nullptr);
  // The links between cells are computed from the tree before the first Update.
  generator->CalculatePointVisibilities(rooms.tree);
  // Enabling a light bound to the layer marks the layer Changed; Update clears the mark.
  rooms.lamp->SetEnabled(true);
  EXPECT_TRUE(layer->Changed);
  layer->Update(nullptr, &rooms.tree, nullptr);
  EXPECT_FALSE(layer->Changed);
  EXPECT_FALSE(layer->IsEmpty);
  EXPECT_TRUE(lib.IsIlluminated());
  EXPECT_TRUE(layer->OutputColor().Created);
  // Both the colour and the normal textures are made once the layer holds light.
  EXPECT_EQ(layer->OutputColor().Depth, 4);
  EXPECT_TRUE(layer->OutputNormal().Created);
  EXPECT_NE(generator->GetBuildValue(3, 0, 1), 0u);
  layer->ColorScale = 0;
  // A ColorScale of 0 counts as no illumination, even with light computed.
  EXPECT_FALSE(lib.IsIlluminated());
}

TEST_F(IndirectLayerTest, TheBackgroundJobGivesTheSynchronousGrids) {
  LitRooms rooms;
  TVEIndirectLightLayer* layer = lib.Add("rooms");
  PlaceTwoRoomLayer(*layer);
  // No light is on the layer, so no worker thread is made.
  layer->UpdateAsync(nullptr, &rooms.tree, nullptr);  // no lights: no thread
  EXPECT_EQ(layer->JobThread(), nullptr);
  rooms.lamp->LightProp().SetIndirectLayer(layer);
  // A new volume size takes the synchronous path once.
  layer->UpdateAsync(nullptr, &rooms.tree, nullptr);
  ASSERT_NE(layer->JobThread(), nullptr);
  EXPECT_TRUE(layer->JobThread()->ThreadName().ends_with("::IndirectAsync"));
  EXPECT_FALSE(layer->JobRunning());
  EXPECT_FALSE(layer->IsEmpty);
  static_cast<TVEVolumetricIndirectLight*>(layer->Generator())->CalculatePointVisibilities(rooms.tree);
  layer->Update(nullptr, &rooms.tree, nullptr);
  // The synchronous grid is the reference the background job must reproduce.
  const std::vector<std::uint32_t> sync = BuildValues(*layer);
  layer->UpdateAsync(nullptr, &rooms.tree, nullptr);  // queues a job
  layer->UpdateAsync(nullptr, &rooms.tree, nullptr);  // while it runs: nothing, or the next job
  // WaitForJob blocks until the queued job is done, so its result is in the grid.
  layer->WaitForJob();
  EXPECT_EQ(BuildValues(*layer), sync);
  // The finished result is uploaded on the next call, which also queues the next job.
  layer->UpdateAsync(nullptr, &rooms.tree, nullptr);  // uploads the result, queues the next
  EXPECT_FALSE(layer->IsEmpty);
  // Freeing the layer waits for its job.
  lib.Clear();
}

TEST_F(IndirectLayerTest, TheLevelWaitsForTheJobBeforeItFreesItsTree) {
  TVEEngineData engine(nullptr, true);
  auto level = std::make_unique<TVELevel>(&engine);
  auto rooms = MakeTwoRoomLevel(8);
  level->DetailColl->BuildTree(*rooms, 1, 6, 12, false);
  TVEIndirectLightLayer* layer = engine.IndirectLayer().Add("rooms");
  PlaceTwoRoomLayer(*layer);
  auto lamp = MakeTwoRoomLight();
  lamp->LightProp().IndirectProbes = 1024;
  lamp->LightProp().SetIndirectLayer(layer);
  // The first call computes synchronously because the volume size is new; the second queues a job
  // that reads the level's tree and sectors.
  layer->UpdateAsync(nullptr, level->DetailColl.get(), &level->Sectors);  // synchronous: new size
  layer->UpdateAsync(nullptr, level->DetailColl.get(), &level->Sectors);  // the job
  lamp->SetEnabled(false);
  lamp.reset();  // the job keeps its own copy of the light
  // Clear frees the tree the job reads; JobRunning is false right after, so Clear waited for the
  // job first.
  level->Clear();
  EXPECT_FALSE(layer->JobRunning());
  // The lamp is gone, so the layer has no light and queues nothing.
  layer->UpdateAsync(nullptr, level->DetailColl.get(), &level->Sectors);  // no lights left
  level.reset();
}

}  // namespace
}  // namespace vesk
