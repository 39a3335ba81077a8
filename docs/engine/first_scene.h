#pragma once
// The guide's program (docs/engine.md) in pieces: a level built in code, a
// map folder loaded and run into the program's own framebuffer, a click on
// the GUI, a picture. Run() is the whole program; the whole-scene test calls
// the pieces too and checks what each frame shows.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/foundation/util/VEVectors.h"
#include "Engine/gui/VEGUITheme.h"
#include "Engine/renderer/VEOpenGL.h"

namespace vesk {
class TVEFlowGraph;
class TVEGUIManager;
class TVEGUIRenderer;
class TVELObject;
class TVEMap;
class TVERenderContext;
}  // namespace vesk

namespace vesk::first_scene {

namespace fs = std::filesystem;

// Where the level puts things (world units, y up).
inline const TGLVectorf3 kCube{-1.6f, 0.9f, 0}, kSphere{0.2f, 0.6f, 0}, kTorus{1.6f, 0.4f, 0},
    kModel{-0.4f, 0.5f, 1.6f}, kEmitter{1.2f, 0, 1.9f}, kLight{-1.6f, 4, -1};
inline constexpr float kSphereRadius = 0.6f;
// The script's copy of the cube, and how far each click moves it.
inline const TGLVectorf3 kCopyAt{0.8f, 1.3f, 0}, kClickMove{0.9f, 0, 0};
// The flow graph moves the torus this far along x each frame.
inline constexpr float kTorusStep = 0.02f;
inline constexpr int kFrames = 60;
// The map folder below the program folder (shaders_Forward.xml names it).
inline const fs::path kMapFolder = fs::path("data") / "maps" / "first";

using TRGBA = std::array<std::uint8_t, 4>;

// Once per process: every kind the documents and the level name.
void RegisterEverything();
// Forward rendering, no post effects, 512-texel shadow maps.
void Configure();
// Resource URLs ("resource:///data/...") and relative file URLs resolve below `program`.
void UseProgramFolder(const fs::path& program);
// The first object of that name below `root`, depth first; nil when none.
TVELObject* FindByName(TVELObject& root, const std::string& name);
// Builds the level in code and saves it as `map`/level.dat. Runs with or
// without a current GL context: with none, shader materials compile at
// their first draw.
bool BuildLevel(const fs::path& map);

// One run of a map folder: the map, its GUI, the camera, a fixed frame time,
// and the framebuffer it draws into.
class TScene {
 public:
  TScene(TVERenderContext& context, const fs::path& map, int width, int height);
  // GL objects go here, before the program frees the context.
  ~TScene();
  TScene(const TScene&) = delete;
  TScene& operator=(const TScene&) = delete;

  bool Loaded() const { return FLoaded; }
  void Frame();
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Makes the named object move by `step` each frame through a flow graph.
  TVEFlowGraph* AddMover(const std::string& object, const TGLVectorf3& step);
  // Hands the map and the button to the script's Start; false without one.
  bool Start();
  // A left click in the middle of the named GUI item.
  bool Click(const std::string& item);
  // The frame, bottom row first.
  std::vector<TRGBA> Pixels() const;

  TVEMap& Map() { return *FMap; }
  TVEGUIManager& Gui() { return *FGui; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

 private:
  int FWidth, FHeight;
  GLuint FFramebuffer = 0, FColor = 0, FDepth = 0;
  std::unique_ptr<TVEMap> FMap;
  TVEGUIThemes FThemes;
  std::unique_ptr<TVEGUIManager> FGui;
  std::unique_ptr<TVEGUIRenderer> FGuiRenderer;
  bool FLoaded = false;
};

// 8-bit RGB, top row first; through a temporary file.
bool WritePng(const fs::path& file, const std::vector<TRGBA>& pixels, int width, int height);

// The whole program on the folder laid out as the guide says (the map folder
// at `program`/data/maps/first with its script/map.run): 0 when the scene
// ran, the script took the click and the picture was written.
int Run(const fs::path& program, const fs::path& png, int width, int height);

}  // namespace vesk::first_scene
