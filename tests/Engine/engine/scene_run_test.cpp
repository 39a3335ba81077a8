// A whole scene run as a program runs it: the guide's example map folder
// (docs/engine/map, copied to a temporary program folder), its level built by
// the guide's code, loaded through TVEMap on a headless render context with
// its own defaults, 60 frames at a fixed frame time, the frame read back and
// checked where each part of the scene shows. The guide's program itself
// (docs/engine/first_scene.cpp) runs too; with VX_SCENE_PNG=<file> it draws
// the guide's picture there, big.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <pugixml.hpp>

#include "Engine/context/VERenderContext.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/scene/VEGameObject.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/util/VEDebug.h"
#include "Engine/gui/VEGUIBase.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/view/VECamera.h"
#include "Engine/component/VEScript.h"
#include "Engine/qel/QelRunTime.h"
#include "first_scene.h"
#include "tests/Engine/foundation/util/log_capture.h"
#include "map_script.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
namespace scene = first_scene;
using scene::FindByName, scene::kCopyAt, scene::kClickMove, scene::kCube, scene::kEmitter, scene::kFrames, scene::kModel,
    scene::kSphere, scene::kTorus, scene::kTorusStep;
using TRGBA = scene::TRGBA;

// Small, since llvmpipe draws in software; the picture's shape.
constexpr int kWidth = 160, kHeight = 120;

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The map's script with the keys of a URL list besides (a list, its items,
// freeing it), which the test calls to raise a script error.
struct TTestScript : scene::TMapScript {
  TTestScript()
      : TMapScript([](TMapScript& s) {
          using test::script_api::P;
          const P object{qvObject}, url{0, 24};
          s.External(u"TVEURLList.Create[0]", {}, qvObject)
              .External(u"TVEURLList.|GetItems[0]", {object, test::script_api::I, url})
              .External(u"TExternalObject.Free[0]", {object}, 0, u"System");
        }) {}
};

struct TColour {
  float r, g, b;
};
TColour Colour(const TRGBA& p) { return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f}; }

// The pixel shows a lit surface of that material colour: the channels in
// the material's proportions, and brighter than ambient light alone.
bool ShowsColour(const TRGBA& pixel, const TGLVectorf4& colour) {
  const TColour c = Colour(pixel);
  const float brightest = std::max({colour.x, colour.y, colour.z});
  const float scale = std::max({c.r, c.g, c.b}) / brightest;
  return scale > 0.15f && std::fabs(c.r - colour.x * scale) < 0.08f && std::fabs(c.g - colour.y * scale) < 0.08f &&
         std::fabs(c.b - colour.z * scale) < 0.08f;
}

bool IsInk(const TRGBA& p) { return p[0] > 150 && p[2] > 150 && p[1] < 90; }  // the GUI's magenta

// The program folder: the guide's map folder copied below it and the map's
// script; the documents are the guide's own, so a change there changes what
// the tests see.
class SceneFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    scene::RegisterEverything();
    saved_ = VEEngineConfig();
    scene::Configure();
    dir_ = fs::temp_directory_path() / ("vesk_scene_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    map_ = dir_ / scene::kMapFolder;
    fs::create_directories(map_);
    fs::copy(fs::path(VX_ENGINE_GUIDE_DIR) / "map", map_, fs::copy_options::recursive);
    scene::UseProgramFolder(dir_);
    WriteFile(map_ / "script" / "map.run", TTestScript().b.Build());
  }
  void TearDown() override {
    TVEFileManager::SetBaseDir({});
    VEEngineConfig() = saved_;
    fs::remove_all(dir_);
  }
  TVEEngineConfig saved_;
  fs::path dir_, map_;
};

// One context for the test: the level is built on it too.
class SceneRunTest : public SceneFolderTest {
 protected:
  void SetUp() override {
    SceneFolderTest::SetUp();
    context_ = std::make_unique<TVEEGLRenderContext>(0, nullptr);
    context_->CreateContext();
    ASSERT_TRUE(scene::BuildLevel(map_));
  }
  void TearDown() override {
    if (context_) context_->FreeContext();
    SceneFolderTest::TearDown();
  }
  std::unique_ptr<TVEEGLRenderContext> context_;
};

// Window pixel of a world point, from the camera's view and the frame's projection.
std::array<int, 2> Project(scene::TScene& run, const TGLVectorf3& p) {
  TGLMatrixf4 projection;
  glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
  const TVECamera& camera = *run.Map().EngineData().CurrentCamera();
  const TGLVectorf4 clip = TMatrix4::Mul(TMatrix4::Mul(Vec3ToVec4(p, 1), camera.ViewMatrix), projection);
  return {static_cast<int>(std::lround((clip.x / clip.w + 1) / 2 * run.Width() - 0.5f)),
          static_cast<int>(std::lround((clip.y / clip.w + 1) / 2 * run.Height() - 0.5f))};
}

// The face colour the map's Materials.xml gives the material.
TGLVectorf4 MaterialColour(TVEMap& map, const char* name) {
  TVEMaterial* material = map.EngineData().Material().GetItemN(name);
  EXPECT_NE(material, nullptr) << name;
  return material ? material->FaceProperties->Color : TGLVectorf4{};
}

TEST_F(SceneRunTest, AMapFolderLoadedRunAndDrawnWithTheEnginesDefaults) {
  auto run = std::make_unique<scene::TScene>(*context_, map_, kWidth, kHeight);
  ASSERT_TRUE(run->Loaded());
  TVEMap& map = run->Map();
  TVELevel& level = map.Level();
  TVELObject* torus = FindByName(level.Geometry(), "torus");
  ASSERT_NE(torus, nullptr);
  ASSERT_NE(run->AddMover("torus", {kTorusStep, 0, 0}), nullptr);
  run->Frames(kFrames);
  EXPECT_NEAR(torus->RunTimeMatrix.m[12], kTorusStep * kFrames, 1e-4f) << "one step a frame";
  const std::vector<TRGBA> frame = run->Pixels();
  const auto at = [&](const std::array<int, 2>& p) { return frame[static_cast<std::size_t>(p[1] * kWidth + p[0])]; };
  const auto near = [&](const TGLVectorf3& p) {
    const auto xy = Project(*run, p);
    return std::array<int, 2>{std::clamp(xy[0], 0, kWidth - 1), std::clamp(xy[1], 0, kHeight - 1)};
  };

  // Each object in its material's colour where it stands (the torus where the graph took it).
  const TGLVectorf4 cubeColour = MaterialColour(map, "cube"), sphereColour = MaterialColour(map, "sphere"),
                    torusColour = MaterialColour(map, "torus");
  const TGLVectorf3 moved{kTorus.x + kTorusStep * kFrames, kTorus.y, kTorus.z};
  const struct {
    const char* what;
    TGLVectorf3 where;
    TGLVectorf4 colour;
  } objects[] = {{"cube", {kCube.x, kCube.y, kCube.z + 0.5f}, cubeColour},
                 {"sphere", {kSphere.x, kSphere.y, kSphere.z + 0.6f}, sphereColour},
                 {"torus at frame 60", {moved.x + 0.32f, moved.y, moved.z}, torusColour},
                 {"model", {kModel.x, kModel.y, kModel.z + 0.4f}, MaterialColour(map, "crate")},
                 {"ground", {0, 0, 2.5f}, MaterialColour(map, "ground")}};
  for (const auto& o : objects) {
    const TRGBA p = at(near(o.where));
    EXPECT_TRUE(ShowsColour(p, o.colour)) << o.what << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
  }
  const TRGBA start = at(near({kTorus.x - 0.32f, kTorus.y, kTorus.z}));
  EXPECT_FALSE(ShowsColour(start, torusColour)) << "the torus is no longer at its start";

  // The cube's shadow on the ground left of it is darker than the lit ground beside it.
  const TRGBA shadow = at(near({kCube.x - 0.2f, 0, 1.1f})), lit = at(near({kCube.x - 1.4f, 0, 1.1f}));
  EXPECT_LT(shadow[0] + 40, lit[0]) << int(shadow[0]) << " against " << int(lit[0]);

  // The label's and the button's text, in its own colour inside each rectangle.
  for (const char* name : {"label", "button"}) {
    TVEGUIItem* item = run->Gui().FindItem(name);
    ASSERT_NE(item, nullptr) << name;
    const TGLVectorf3 corner = item->ClientToScreen({0, 0, 0});
    int ink = 0;
    for (int y = 0; y < int(item->Size().y); ++y)
      for (int x = 0; x < int(item->Size().x); ++x)
        if (IsInk(frame[static_cast<std::size_t>((kHeight - 1 - int(corner.y) - y) * kWidth + int(corner.x) + x)]))
          ++ink;
    EXPECT_GT(ink, 10) << name;
  }

  // Particles rise above the emitter.
  const auto emitter = near(kEmitter);
  int sparks = 0;
  for (int y = emitter[1] + 2; y < std::min(kHeight, emitter[1] + 30); ++y)
    for (int x = std::max(0, emitter[0] - 3); x <= std::min(kWidth - 1, emitter[0] + 3); ++x) {
      const TRGBA p = frame[static_cast<std::size_t>(y * kWidth + x)];
      if (p[0] > 200 && p[1] > 90 && p[1] < 190 && p[2] < 60) ++sparks;
    }
  EXPECT_GT(sparks, 5);

  // A ray from the camera through the sphere's pixel meets the sphere, on its surface.
  TVECamera& camera = *map.EngineData().CurrentCamera();
  const TGLVectorf3 eye = camera.Position;
  const TGLVectorf3 through = Vec3Add(eye, Vec3Scale(Vec3Normalize(Vec3Sub(kSphere, eye)), 20));
  TVELObject* hit = level.Geometry().GetNearestIntersection(eye, through);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->Name(), "sphere");
  TGLVectorf3 point{};
  ASSERT_TRUE(hit->IntersectLine(eye, through, point));
  EXPECT_NEAR(Vec3Length(Vec3Sub(point, kSphere)), scene::kSphereRadius, 0.03f);
  EXPECT_TRUE(ShowsColour(at(Project(*run, kSphere)), sphereColour));

  // The map's program runs in the engine's run time: a negative index from a
  // script reaches the run time's OnError with its message, and the frames go on.
  TVEScript& script = map.EngineData().Script();
  TQelRunTime& runTime = script.RunTime();
  TQelPE* program = runTime.GetProgramImage();
  ASSERT_NE(program, nullptr) << "script/map.run loaded with the map";
  TTestScript image;
  std::vector<std::string> errors;
  const auto engineHandler = runTime.OnError;
  runTime.OnError = [&](TQelRunTime& rt, const std::string& cls, const std::string& message, const std::u16string& unit,
                        std::int32_t position) {
    errors.push_back(cls + ": " + message);
    engineHandler(rt, cls, message, unit, position);
  };
  const auto call = [&](const std::u16string& key, std::vector<TQelCallArg> args) {
    TQelCallResult result;
    script.Call(program->Metas().GetItem(image.metas.at(key)), args, result);
    return result;
  };
  const TQelCallArg list = TQelCallArg::Tagged(TQelCallArg::Object, call(u"TVEURLList.Create[0]", {}).Int);
  TQelAddr url = runTime.Data()->Heap().AllocZeroed(24);
  call(u"TVEURLList.|GetItems[0]", {list, TQelCallArg::Int32(-1), TQelCallArg::Ref(&url)});
  call(u"TExternalObject.Free[0]", {list});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("List index out of bounds (-1)"), std::string::npos) << errors[0];
  const float before = torus->RunTimeMatrix.m[12];
  run->Frame();
  EXPECT_NEAR(torus->RunTimeMatrix.m[12], before + kTorusStep, 1e-4f) << "the frame after the error";
  const std::vector<TRGBA> afterError = run->Pixels();
  const auto cubePixel = near({kCube.x, kCube.y, kCube.z + 0.5f});
  EXPECT_TRUE(ShowsColour(afterError[static_cast<std::size_t>(cubePixel[1] * kWidth + cubePixel[0])], cubeColour));

  // The program hands the map and the button to the script's Start: the
  // script adds a copy of the cube at kCopyAt and binds the button's OnClick;
  // a click moves the copy by kClickMove. Each place shows the cube's colour
  // in the frame after, and not before. The copy leaves before the level is saved.
  const auto cubeAt = [&](const TGLVectorf3& by) { return near({kCube.x + by.x, kCube.y + by.y, kCube.z + by.z + 0.5f}); };
  const TGLVectorf3 clickedAt = Vec3Add(kCopyAt, kClickMove);
  const auto showsCube = [&](const std::vector<TRGBA>& f, const std::array<int, 2>& p) {
    return ShowsColour(f[static_cast<std::size_t>(p[1] * kWidth + p[0])], cubeColour);
  };
  ASSERT_FALSE(showsCube(afterError, cubeAt(kCopyAt))) << "the spot is free before the copy";
  ASSERT_FALSE(showsCube(afterError, cubeAt(clickedAt)));
  TVELObject& geometry = level.Geometry();
  const int children = geometry.Count();
  TVEGUIItem* button = run->Gui().FindItem("button");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(run->Start()) << "Start(Map, Button) found in unit Scene";
  ASSERT_TRUE(errors.size() == 1) << errors.back();
  ASSERT_EQ(geometry.Count(), children + 1);
  TVELObject* copy = geometry.Items(children);
  EXPECT_EQ(copy->Name(), "cube");
  EXPECT_EQ(copy->Vertice.FinalCount(), FindByName(geometry, "cube")->Vertice.FinalCount());
  run->Frame();
  const std::vector<TRGBA> started = run->Pixels();
  EXPECT_TRUE(showsCube(started, cubeAt(kCopyAt))) << "the script's copy where Start put it";
  EXPECT_TRUE(showsCube(started, cubePixel)) << "the cube itself stays";

  ASSERT_TRUE(run->Click("button"));
  run->Frame();
  const std::vector<TRGBA> clicked = run->Pixels();
  EXPECT_TRUE(showsCube(clicked, cubeAt(clickedAt))) << "the copy where the click moved it";
  EXPECT_FALSE(showsCube(clicked, cubeAt(kCopyAt))) << "and no longer where it was";
  EXPECT_EQ(errors.size(), 1u) << errors.back();
  runTime.OnError = engineHandler;
  button->SetOnClick(nullptr);
  geometry.Delete(children);

  // Saved again and loaded anew, the same frame comes back.
  TMemoryStream saved;
  level.SaveToStream(saved, false);
  WriteFile(map_ / "level.dat", saved.Bytes());
  run.reset();
  auto again = std::make_unique<scene::TScene>(*context_, map_, kWidth, kHeight);
  ASSERT_TRUE(again->Loaded());
  ASSERT_NE(again->AddMover("torus", {kTorusStep, 0, 0}), nullptr);
  again->Frames(kFrames);
  const std::vector<TRGBA> second = again->Pixels();
  int differ = 0;
  for (std::size_t i = 0; i < frame.size(); ++i)
    for (std::size_t c = 0; c < 3; ++c)
      if (std::abs(frame[i][c] - second[i][c]) > 12) {
        ++differ;
        break;
      }
  EXPECT_LE(differ, kWidth * kHeight / 100) << "pixels that differ after the reload";
}

// The RGB rows of a PNG as WritePng lays it out (one IDAT, filter 0 rows),
// top row first; empty when it is not that.
std::vector<TRGBA> ReadPng(const fs::path& file, int& width, int& height) {
  std::ifstream in(file, std::ios::binary);
  const std::string png{std::istreambuf_iterator<char>(in), {}};
  const auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  std::string z;
  width = height = 0;
  if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {};
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = be32(at);
    if (length > png.size() - at - 12) return {};
    const std::string type = png.substr(at + 4, 4);
    if (type == "IHDR" && length >= 8) {
      width = static_cast<int>(be32(at + 8));
      height = static_cast<int>(be32(at + 12));
    } else if (type == "IDAT") {
      z += png.substr(at + 8, length);
    }
    at += 12 + length;
  }
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return {};
  const std::size_t row = static_cast<std::size_t>(width) * 3 + 1;
  std::string raw(row * static_cast<std::size_t>(height), '\0');
  uLongf size = static_cast<uLongf>(raw.size());
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(z.data()),
                 static_cast<uLong>(z.size())) != Z_OK ||
      size != raw.size())
    return {};
  std::vector<TRGBA> pixels;
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      const std::size_t p = y * row + 1 + x * 3;
      pixels.push_back({static_cast<std::uint8_t>(raw[p]), static_cast<std::uint8_t>(raw[p + 1]),
                        static_cast<std::uint8_t>(raw[p + 2]), 255});
    }
  return pixels;
}

// Lines of Warning level and above logged since the last call.
std::vector<std::string> WarningsAndWorse() {
  std::vector<std::string> out;
  for (const std::string& line : testing::CapturedLog::Get().Take())
    if (const int level = std::atoi(line.c_str()); level >= 2 && level <= 4) out.push_back(line);
  return out;
}

// The process's working folder for a scope; an empty one leaves it as it is.
class TWorkingFolder {
 public:
  explicit TWorkingFolder(const fs::path& folder) : saved_(fs::current_path()) {
    if (folder.empty()) return;
    fs::create_directories(folder);
    fs::current_path(folder);
  }
  ~TWorkingFolder() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

// The guide's program as a reader runs it: builds the level, loads the map,
// runs the frames into its own framebuffer, clicks and writes the picture,
// which shows the scene, and logs no warning. The picture named by a full
// path, and by a bare name as the guide calls it, which lands in the working
// folder. VX_SCENE_PNG=<file> makes the guide's picture.
TEST_F(SceneFolderTest, TheGuidesProgramRunsTheSceneAndWritesItsPicture) {
  const char* asked = std::getenv("VX_SCENE_PNG");
  const int width = asked ? 640 : kWidth, height = asked ? 480 : kHeight;
  const fs::path work = dir_ / "work";
  struct TCase {
    const char* how;
    fs::path png, workingFolder, written;
  };
  std::vector<TCase> cases = {{"a full path", dir_ / "scene.png", {}, dir_ / "scene.png"},
                              {"a bare name", "scene.png", work, work / "scene.png"}};
  if (asked) cases = {{"VX_SCENE_PNG", asked, {}, asked}};
  pugi::xml_document materials;
  ASSERT_TRUE(materials.load_file((map_ / "Materials.xml").c_str()));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.how);
    WarningsAndWorse();
    {
      const TWorkingFolder in(c.workingFolder);
      ASSERT_EQ(scene::Run(dir_, c.png, width, height), 0);
    }
    const std::vector<std::string> warnings = WarningsAndWorse();
    EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
    int w = 0, h = 0;
    const std::vector<TRGBA> picture = ReadPng(c.written, w, h);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(w * h));
    // Each material of Materials.xml covers its share of the picture.
    const struct {
      const char* name;
      int atLeast;  // pixels in the small frame
    } parts[] = {{"ground", 2000}, {"cube", 100}, {"sphere", 50}, {"torus", 20}, {"crate", 30}};
    const int scale = (w * h) / (kWidth * kHeight);
    for (const auto& part : parts) {
      const pugi::xml_node colour =
          materials.select_node(("//Materials/Item[@Name='" + std::string(part.name) + "']/Face/Color").c_str())
              .node();
      ASSERT_TRUE(colour) << part.name;
      const TGLVectorf4 col{colour.attribute("x").as_float(), colour.attribute("y").as_float(),
                            colour.attribute("z").as_float(), 1};
      const auto shown =
          std::count_if(picture.begin(), picture.end(), [&](const TRGBA& p) { return ShowsColour(p, col); });
      EXPECT_GE(shown, part.atLeast * scale) << part.name;
    }
    EXPECT_GT(std::count_if(picture.begin(), picture.end(), IsInk), 20) << "the GUI's text";
  }
}

}  // namespace
}  // namespace vesk
