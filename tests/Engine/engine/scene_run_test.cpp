// A whole scene run as a program runs it: a map folder written for the test
// (documents, shaders, a level saved from code), loaded through TVEMap on a
// headless render context with its own defaults, 60 frames at a fixed frame
// time, the frame read back and checked where each part of the scene shows.
// With VX_SCENE_PNG set, the frame is written there as a PNG.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Engine/context/VERenderContext.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/engine/VEDeferredPasses.h"
#include "Engine/engine/VEEffectPasses.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/models/VEMesh.h"
#include "Engine/engine/models/VEObjImporter.h"
#include "Engine/engine/scene/VEFlowControlNodes.h"
#include "Engine/engine/scene/VEFlowGraph.h"
#include "Engine/engine/scene/VEFlowNodes.h"
#include "Engine/engine/scene/VEFlowValueNodes.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/engine/scene/VEGameObject.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/scene/VELLights.h"
#include "Engine/engine/scene/VELParticle.h"
#include "Engine/engine/scene/VELPrimitives.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/font/VEFont.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/util/VEDebug.h"
#include "Engine/foundation/util/VETimers.h"
#include "Engine/gui/VEGUIBase.h"
#include "Engine/gui/VEGUIControls.h"
#include "Engine/gui/VEGUITheme.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/passes/VEParticles.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/view/VECamera.h"
#include "Engine/view/VEStandardPasses.h"
#include "Engine/component/VEScript.h"
#include "Engine/qel/QelHostReceiver.h"
#include "Engine/qel/QelRunTime.h"
#include "Engine/bindings/VeskApiEngineClasses.h"
#include "Engine/bindings/VeskScriptApiGame.h"
#include "Engine/bindings/VeskScriptApiGui.h"
#include "Engine/bindings/VeskScriptApiLevel.h"
#include "Engine/gui/VEGUIEvents.h"
#include "ScriptApiImage.h"
#include "VEGLTestFixture.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

constexpr int kSize = 128;
constexpr int kFrames = 60;
constexpr float kTorusStep = 0.02f;  // x per frame, moved by the level's flow graph
const TGLVectorf3 kCube{-1.6f, 0.9f, 0}, kSphere{0.2f, 0.6f, 0}, kTorus{1.6f, 0.4f, 0}, kModel{-0.4f, 0.5f, 1.6f},
    kEmitter{2.2f, 0, 1.4f};

// ---- the map folder

const char* const kPlainVertex =
    "void main() { gl_FrontColor = gl_Color; gl_Position = ftransform(); }\n";
const char* const kDepthFragment = "void main() { gl_FragColor = vec4(1.0); }\n";
const char* const kUnlitFragment =
    "uniform vec3 ambientLightFactor;\n"
    "void main() { gl_FragColor = vec4(gl_Color.rgb * ambientLightFactor, 1.0); }\n";
// Lit by light 0 from its position, shadowed through the light's depth
// texture on unit 0 (eye planes and texture matrix set by the light).
const char* const kLitVertex =
    "varying vec4 shadowCoord;\nvarying vec3 normal;\nvarying vec3 eyePosition;\n"
    "void main() {\n"
    "  vec4 eye = gl_ModelViewMatrix * gl_Vertex;\n"
    "  eyePosition = eye.xyz;\n"
    "  normal = gl_NormalMatrix * gl_Normal;\n"
    "  shadowCoord = gl_TextureMatrix[0] * vec4(dot(eye, gl_EyePlaneS[0]), dot(eye, gl_EyePlaneT[0]),\n"
    "                                           dot(eye, gl_EyePlaneR[0]), dot(eye, gl_EyePlaneQ[0]));\n"
    "  gl_FrontColor = gl_Color;\n"
    "  gl_Position = ftransform();\n"
    "}\n";
const char* const kLitFragment =
    "uniform sampler2DShadow shadowTex0;\nuniform vec3 ambientLightFactor;\n"
    "varying vec4 shadowCoord;\nvarying vec3 normal;\nvarying vec3 eyePosition;\n"
    "void main() {\n"
    "  vec3 l = normalize(gl_LightSource[0].position.xyz - eyePosition);\n"
    "  float d = max(dot(normalize(normal), l), 0.0);\n"
    "  float lit = shadow2DProj(shadowTex0, shadowCoord).r;\n"
    "  gl_FragColor = vec4(gl_Color.rgb * (ambientLightFactor + 0.7 * d * lit), 1.0);\n"
    "}\n";

const char* const kShaderSet = "materialshader/forward/notexture.matshader";

struct TMaterialRow {
  const char* Name;
  TGLVectorf4 Color;
};
const TMaterialRow kMaterials[] = {{"ground", {0.8f, 0.8f, 0.8f, 1}},
                                   {"cube", {0.9f, 0.15f, 0.1f, 1}},
                                   {"sphere", {0.1f, 0.85f, 0.2f, 1}},
                                   {"torus", {0.15f, 0.25f, 0.95f, 1}}};

// The model's MTL gives it its colour.
const char* const kModelObj =
    "mtllib crate.mtl\nusemtl crate\n"
    "v -0.4 -0.4 0.4\nv 0.4 -0.4 0.4\nv 0.4 0.4 0.4\nv -0.4 0.4 0.4\n"
    "v -0.4 -0.4 -0.4\nv 0.4 -0.4 -0.4\nv 0.4 0.4 -0.4\nv -0.4 0.4 -0.4\n"
    "vn 0 0 1\nvn 0 1 0\nvn 1 0 0\n"
    "f 1//1 2//1 3//1\nf 1//1 3//1 4//1\n"
    "f 4//2 3//2 7//2\nf 4//2 7//2 8//2\n"
    "f 2//3 6//3 7//3\nf 2//3 7//3 3//3\n";
const char* const kModelMtl = "newmtl crate\nKd 0.9 0.8 0.1\nKa 0 0 0\n";

// Text in magenta, a colour nothing else in the scene has.
#define VX_INK "<TextColor><Normal x='1' z='1' w='1'/><Hover x='1' z='1' w='1'/><Focus x='1' z='1' w='1'/></TextColor>"
const char* const kGui =
    "<gui><root Name='root'><Children>"
    "<item Type='TVEGUIPanel' Name='panel'><Position x='4' y='4'/><Size x='84' y='40'/><Children>"
    "<item Type='TVEGUILabel' Name='label'><Position x='2' y='2'/><Size x='60' y='16'/>"
    "<TextOut Font='mono'/>" VX_INK "<Text>Hello</Text></item>"
    "<item Type='TVEGUIButton' Name='button'><Position x='2' y='20'/><Size x='60' y='16'/>"
    "<TextOut Font='mono'/>" VX_INK "<Text>Go</Text></item>"
    "</Children></item></Children></root></gui>";
#undef VX_INK

std::string ColorAttrs(const TGLVectorf4& c) {
  std::ostringstream s;
  s << "x='" << c.x << "' y='" << c.y << "' z='" << c.z << "' w='" << c.w << "'";
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Where the script puts its copy of the cube, and how far a click moves it.
const TGLVectorf3 kCopyAt{0.8f, 1.3f, 0}, kClickMove{0.9f, 0, 0};

std::int32_t Bits(float f) { return std::bit_cast<std::int32_t>(f); }

// The map's script program, script/map.run, as a compiler lays it out:
//   var Copy: TVELObject;
//   procedure Start(Map: TVEMap; Button: TVEGUIButton);  // the program calls it once loaded
//   begin
//     Copy := Map.Level.Geometry.FindChild('cube').Duplicate;
//     Map.Level.Geometry.Add(Copy);
//     Copy.MatTranslate(kCopyAt); Copy.Apply(False, True); Copy.CheckMaterial;
//     Button.OnClick := Clicked;
//   end;
//   procedure Clicked(Sender: TObject);
//   begin Copy.MatTranslate(kClickMove); Copy.Apply(False, True); end;
// Besides, the Types module keys a program calls on a URL list (a list, its
// items, freeing it), called from the test to raise a script error.
struct SceneScript : test::script_api::Image {
  static constexpr int kGlobal = 1;  // the variable operations' global flag
  std::int32_t startMeta = 0;
  std::vector<std::u16string> slots;  // the frame of the routine being written, bottom to top

  SceneScript() {
    using test::script_api::P;
    const P object{qvObject}, url{0, 24}, single{qvSingle}, flag{qvByte}, method{qvMethodPtr};
    External(u"TVEURLList.Create[0]", {}, qvObject)
        .External(u"TVEURLList.|GetItems[0]", {object, test::script_api::I, url})
        .External(u"TExternalObject.Free[0]", {object}, 0, u"System")
        .External(u"TVEMap.|GetLevel[0]", {object}, qvObject, std::u16string(veskScriptApiGame::kModule))
        .External(u"TVELevel.|GetGeometry[0]", {object}, qvObject, std::u16string(veskScriptApiLevel::kMapModule));
    const std::u16string objects(veskScriptApiLevel::kObjectsModule);
    External(u"TVELObject.FindChild[1]", {object, test::script_api::T}, qvObject, objects)
        .External(u"TVELObject.Duplicate[0]", {object}, qvObject, objects)
        .External(u"TVELObject.Add[0]", {object, object}, qvInteger, objects)
        .External(u"TVELObject.MatTranslate[0]", {object, single, single, single}, 0, objects)
        .External(u"TVELObject.Apply[0]", {object, flag, flag}, 0, objects)
        .External(u"TVELObject.CheckMaterial[0]", {object}, 0, objects)
        .External(u"TVEGUIItem.|SetOnClick[0]", {object, method}, 0, std::u16string(veskScriptApiGui::kModule));

    const std::int32_t init = b.Here();
    b.Emit(ocPushNewGlobal, qvObject);  // Copy
    b.Emit(ocJumpA, 1);

    // Clicked's meta comes first: Start takes its address.
    const std::int32_t clickedMeta = static_cast<std::int32_t>(b.Metas().size());
    const std::int32_t clicked = b.Here();
    slots = {u"Sender", u"return"};
    b.Emit(ocPushVarCopy, 0, kGlobal);
    slots.push_back(u"Copy");
    Translate(u"Copy", kClickMove);
    b.Emit(ocPopA);
    b.Emit(ocReturn);
    test::TQelEntrySpec c;
    c.Name = u"Clicked";
    c.UnitName = u"Scene";
    c.CodePos = clicked;
    c.ParamCount = 1;
    c.ParamTypes = std::string(1, static_cast<char>(qvObject));
    b.AddMeta(c);

    const std::int32_t start = b.Here();
    slots = {u"Map", u"Button", u"return"};
    Call(u"TVEMap.|GetLevel[0]", u"Level", [&] { Push(u"Map"); });
    Call(u"TVELevel.|GetGeometry[0]", u"Geometry", [&] { Push(u"Level"); });
    const std::int32_t cubeName = b.AddString(u"cube");
    Call(u"TVELObject.FindChild[1]", u"Cube", [&] {
      Push(u"Geometry");
      b.Emit(ocPushString, cubeName);
      slots.push_back({});
    });
    Call(u"TVELObject.Duplicate[0]", u"Copy", [&] { Push(u"Cube"); });
    Push(u"Copy");
    b.Emit(ocPopToVar, 0, kGlobal);
    slots.pop_back();
    Call(u"TVELObject.Add[0]", u"index", [&] {
      Push(u"Geometry");
      Push(u"Copy");
    });
    Translate(u"Copy", kCopyAt);
    Call(u"TVELObject.CheckMaterial[0]", {}, [&] { Push(u"Copy"); });
    Call(u"TVEGUIItem.|SetOnClick[0]", {}, [&] {
      Push(u"Button");
      b.Emit(ocPushMethodPointer, clickedMeta);
      slots.push_back({});
    });
    b.Emit(ocPopMany, 5 << 24, 0);  // Level, Geometry, Cube, Copy, index
    b.Emit(ocReturn);
    startMeta = b.AddMethod(u"Start", u"Scene", start, std::string(2, static_cast<char>(qvObject)));
    b.SetEntries(init, 0, 0);
  }

  // Pushes a copy of the named slot.
  void Push(const std::u16string& name) {
    const auto at = std::find(slots.rbegin(), slots.rend(), name);
    b.Emit(ocPushVarCopy, -static_cast<std::int32_t>(at - slots.rbegin()));
    slots.push_back({});
  }
  // A call of an external key: its result cell (named `result`, none when
  // empty), the arguments `push` pushes, the return cell, the jump to the key's
  // code; the arguments are popped after.
  template <class Push>
  void Call(const std::u16string& key, const std::u16string& result, Push push) {
    const std::int32_t meta = metas.at(key);
    const test::TQelEntrySpec& entry = b.Metas()[static_cast<std::size_t>(meta)];
    if (!result.empty()) {
      b.Emit(ocPushNew, entry.ResultType);
      slots.push_back(result);
    }
    const std::size_t height = slots.size();
    push();
    const test::TQelImageBuilder::Label after = b.NewLabel();
    b.EmitJump(ocPushReturn, after, meta + 1);
    b.Emit(ocJumpA, entry.CodePos);
    b.Bind(after);
    const auto args = static_cast<std::int32_t>(slots.size() - height);
    if (args) b.Emit(ocPopMany, args << 24, 0);
    slots.resize(height);
  }
  // object.MatTranslate(by); object.Apply(False, True)
  void Translate(const std::u16string& object, const TGLVectorf3& by) {
    Call(u"TVELObject.MatTranslate[0]", {}, [&] {
      Push(object);
      for (float f : {by.x, by.y, by.z}) {
        b.Emit(ocPushSingle, Bits(f));
        slots.push_back({});
      }
    });
    Call(u"TVELObject.Apply[0]", {}, [&] {
      Push(object);
      for (int f : {0, 1}) {
        b.Emit(ocPushIntA, f);
        slots.push_back({});
      }
    });
  }
};

std::string UrlOf(const fs::path& path) { return TVEURLHelper::FromPath(path).ToString(); }

// The render passes of the map: the spot light's depth pass (drawn by the
// light only), the lit scene, the particles and the GUI, written by the
// passes themselves.
std::string RendererDocument() {
  pugi::xml_document doc;
  TVEXMLElement items = doc.append_child("Engine").append_child("RenderPasses").append_child("Items");
  std::vector<std::unique_ptr<TVERenderPass>> passes;
  auto depth = std::make_unique<TVEDepthPass>();
  depth->SetName("RenderPass:Depth:Lighting");
  depth->Enabled = false;
  passes.push_back(std::move(depth));
  auto scene = std::make_unique<TVENormalPass>();
  scene->SetName("scene");
  passes.push_back(std::move(scene));
  auto particles = std::make_unique<TVENormalPass>();
  particles->SetName("particles");
  particles->RenderElements = RenderElementBit(reParticles);
  particles->DepthMask = false;
  passes.push_back(std::move(particles));
  auto gui = std::make_unique<TVEGUIRenderPass>();
  gui->SetName("gui");
  passes.push_back(std::move(gui));
  for (const auto& pass : passes) {
    TVEXMLElement e = items.append_child("Pass");
    pass->SaveToNode(e);
  }
  std::ostringstream out;
  doc.save(out);
  return out.str();
}

// The default folder below the program folder, with nothing in it but what
// the loader needs to find.
void WriteDefaults(const fs::path& base) {
  const fs::path d = base / "data" / ".default" / "map";
  WriteFile(d / "shaders_Forward.xml", "<Engine><ShaderLib><Shaders/></ShaderLib></Engine>");
  WriteFile(d / "MaterialShader.xml", "<Engine><MaterialShader><Items/></MaterialShader></Engine>");
  WriteFile(d / "Materials.xml",
            "<Engine><TextureData/><Texture/><Material><Materials/></Material></Engine>");
  WriteFile(d / "Renderer_Forward.xml", "<Engine><RenderPasses><Items/></RenderPasses></Engine>");
}

void WriteMapDocuments(const fs::path& map, const std::vector<TMaterialRow>& materials) {
  const std::string root = UrlOf(map / "shaders" / "x");
  const std::string shaderRoot = root.substr(0, root.size() - 1);
  WriteFile(map / "shaders" / "plain.vert", kPlainVertex);
  WriteFile(map / "shaders" / "depth.frag", kDepthFragment);
  WriteFile(map / "shaders" / "unlit.frag", kUnlitFragment);
  WriteFile(map / "shaders" / "lit.vert", kLitVertex);
  WriteFile(map / "shaders" / "lit.frag", kLitFragment);
  WriteFile(map / "shaders_Forward.xml",
            "<Engine><ShaderLib><Shaders UrlRoot='" + shaderRoot +
                "'>"
                "<Item Name='depth'><Shader Vertex='plain.vert' Fragment='depth.frag'/></Item>"
                "<Item Name='unlit'><Shader Vertex='plain.vert' Fragment='unlit.frag'/></Item>"
                "<Item Name='lit'><Shader Vertex='lit.vert' Fragment='lit.frag'/></Item>"
                "</Shaders></ShaderLib></Engine>");
  WriteFile(map / "MaterialShader.xml", std::string("<Engine><MaterialShader><Items><Item Name='") + kShaderSet +
                                            "' Depth='depth' ColorNoLight='unlit' ColorOneLight='lit'/>"
                                            "</Items></MaterialShader></Engine>");
  std::string items;
  for (const TMaterialRow& m : materials)
    items += std::string("<Item Name='") + m.Name + "' Shader='" + kShaderSet + "'><Face><Color " +
             ColorAttrs(m.Color) + "/></Face></Item>";
  WriteFile(map / "Materials.xml",
            "<Engine><TextureData/><Texture/><Material><Materials>" + items + "</Materials></Material></Engine>");
  WriteFile(map / "Renderer_Forward.xml", RendererDocument());
  WriteFile(map / "gui" / "panel.xml", kGui);
}

// The OBJ model as its importer reads it: a mesh and the MTL's material.
struct TImportedModel {
  std::vector<std::pair<TGLVectorf3, TGLVectorf3>> Vertices;  // position, normal
  std::string Material;
  TGLVectorf4 Color{};
};

TImportedModel ImportModel(const fs::path& folder) {
  WriteFile(folder / "models" / "crate.obj", kModelObj);
  WriteFile(folder / "models" / "crate.mtl", kModelMtl);
  TVEXMLTextureDataLib textureData;
  TVEXMLTextureLib textures;
  TVEXMLMaterialShaderLib sets(nullptr);
  sets.Add(kShaderSet);
  TVEXMLMaterialLib materials(&textures, &sets);
  TVEMeshLib meshes;
  TVEObjModelImporter importer;
  importer.MaterialLib = &materials;
  importer.TextureLib = &textures;
  importer.TextureDataLib = &textureData;
  importer.MeshLib = &meshes;
  importer.MaterialShaderLib = &sets;
  importer.SourceURL = TVEURLHelper::FromPath(folder / "models" / "crate.obj");
  std::ifstream in(folder / "models" / "crate.obj", std::ios::binary);
  TMemoryStream stream(std::string(std::istreambuf_iterator<char>(in), {}));
  importer.Import(stream, importer.Options);
  TImportedModel model;
  EXPECT_EQ(meshes.GetCount(), 1);
  if (meshes.GetCount() != 1) return model;
  for (const auto& primitive : meshes.GetItemI(0)->Primitives()) {
    for (const TVEVertex* v : primitive->Vertices()) model.Vertices.push_back({v->Position, v->Normal});
    if (primitive->Material) {
      model.Material = primitive->Material->Name();
      model.Color = primitive->Material->FaceProperties->Color;
    }
  }
  return model;
}

// The level built in code and saved as level.dat: a ground plane, a cube, a
// sphere, a torus, the imported model, a spot light with a shadow map over
// the cube and a particle emitter.
void WriteLevel(const fs::path& map, const TImportedModel& model) {
  TVEEngineData engine(nullptr, true);
  ASSERT_TRUE(engine.LoadShaders(TVEURLHelper::FromPath(map / "shaders_Forward.xml"), true));
  ASSERT_TRUE(engine.LoadMaterialShaders(TVEURLHelper::FromPath(map / "MaterialShader.xml"), true));
  engine.LoadMaterials(TVEURLHelper::FromPath(map / "Materials.xml"), true);
  // As an editor has them: the spot light stores the name of its depth pass.
  ASSERT_TRUE(engine.LoadRenderPasses(TVEURLHelper::FromPath(map / "Renderer_Forward.xml"), nullptr, true));
  TVELevel level(&engine);
  level.Settings.AmbientColor = {0.3f, 0.3f, 0.3f};
  const auto place = [&](TVELPrimitiveCreator& creator, const char* name, const char* material,
                         const TGLVectorf3& at, const TGLVectorf3& rotate = {}) {
    std::unique_ptr<TVELObject> o = creator.CreateObject();
    ASSERT_NE(o, nullptr) << name;
    o->SetName(name);
    o->Vertice.Transform.Translate = at;
    o->Vertice.Transform.Rotate = rotate;
    o->SetMaterial(engine.Material().GetItemN(material));
    o->Apply(false, true);
    level.Geometry().AdoptChild(std::move(o));
  };
  TVELPrimitivePlane ground(&engine, {});
  ground.Width = ground.Height = 12;
  place(ground, "ground", "ground", {0, 0, 0}, {-90, 0, 0});
  TVELPrimitiveCube cube(&engine, {});
  place(cube, "cube", "cube", kCube);
  TVELPrimitiveSphere sphere(&engine, {});
  sphere.Radius = 0.6f;
  place(sphere, "sphere", "sphere", kSphere);
  TVELPrimitiveTorus torus(&engine, {});
  torus.OuterRadius = 0.45f;
  torus.InnerRadius = 0.2f;
  place(torus, "torus", "torus", kTorus, {90, 0, 0});

  auto crate = std::make_unique<TVELObject>(&engine);
  crate->SetName("crate");
  for (const auto& [p, n] : model.Vertices) crate->Vertice.Add(p, n);
  crate->Vertice.Transform.Translate = kModel;
  crate->SetMaterial(engine.Material().GetItemN(model.Material));
  crate->Apply(false, true);
  level.Geometry().AdoptChild(std::move(crate));

  // Straight down from above the cube, a little to its right: the cube's
  // shadow falls on the ground left of it.
  auto light = std::make_unique<TVELSpotLight>(&engine);
  light->SetName("spot");
  light->Vertice.Transform.Translate = {kCube.x, 4, -1};
  light->Vertice.Transform.Rotate = {-90, 0, 0};
  light->Vertice.Transform.Scale = {2, 1, 10};  // a 90 degree shadow frustum reaching 10
  light->Apply(false, true);
  level.Geometry().AdoptChild(std::move(light));

  auto particles = std::make_unique<TVELParticle>(&engine);
  particles->SetName("sparks");
  particles->Vertice.Transform.Translate = kEmitter;
  auto emitter = std::make_unique<TVEParticleEmitter>();
  emitter->PositionSpread = emitter->VelocitySpread = {0, 0, 0};
  emitter->LifeTimeSpread = emitter->EmissionSpread = 0;
  emitter->Gravity = {0, 0, 0};
  emitter->StartVelocity = {0, 1, 0};
  emitter->StartLifeTime = 1.5f;
  emitter->EmissionsPerSec = 30;
  emitter->Appearance().Add({1, 0.55f, 0, 1}, {0.25f, 0.25f}, 0, 0);
  emitter->Appearance().Add({1, 0.55f, 0, 1}, {0.25f, 0.25f}, 0, 1);
  particles->Effect->AddEmitter(std::move(emitter));
  particles->Apply(false, true);
  level.Geometry().AdoptChild(std::move(particles));

  TMemoryStream out;
  level.SaveToStream(out, false);
  WriteFile(map / "level.dat", out.Bytes());
}

// ---- the PNG on request

void AppendChunk(std::string& png, const char* type, const std::string& data) {
  const auto be32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) png += static_cast<char>((v >> s) & 0xFF);
  };
  be32(static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  be32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

void WritePng(const fs::path& path, const std::vector<test::TRGBA>& pixels, int size) {
  std::string raw;
  for (int y = size - 1; y >= 0; --y) {  // top row first
    raw += '\0';
    for (int x = 0; x < size; ++x)
      for (int c = 0; c < 3; ++c) raw += static_cast<char>(pixels[static_cast<std::size_t>(y * size + x)][c]);
  }
  uLongf packed = compressBound(static_cast<uLong>(raw.size()));
  std::string z(packed, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &packed, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  z.resize(packed);
  std::string ihdr;
  for (int v : {size, size})
    for (int s = 24; s >= 0; s -= 8) ihdr += static_cast<char>((v >> s) & 0xFF);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  std::string png = "\x89PNG\r\n\x1a\n";
  AppendChunk(png, "IHDR", ihdr);
  AppendChunk(png, "IDAT", z);
  AppendChunk(png, "IEND", "");
  std::ofstream(path, std::ios::binary) << png;
}

// ---- the program

// The program's run of one map folder: context, map, GUI, camera, frames.
class SceneRun {
 public:
  SceneRun(TVERenderContext& context, const fs::path& map) {
    map_ = std::make_unique<TVEMap>(&context);
    context.Resize(kSize, kSize);
    loaded_ = map_->LoadFromURL(UrlOf(map / "*"));
    map_->Initialize();
    TVEEngineData& engine = map_->EngineData();
    pugi::xml_document fonts;
    fonts.load_string("<Fonts><Font Name='mono' Font='Liberation Mono' Size='10'/></Fonts>");
    engine.Font().LoadFromNode(fonts.child("Fonts"));
    gui_ = std::make_unique<TVEGUIManager>();
    guiRenderer_ = std::make_unique<TVEGUIRenderer>(&engine);
    guiRenderer_->GUIRoot = gui_.get();
    guiLoaded_ = TVEGUIItem::LoadFromURL(TVEURLHelper::FromPath(map / "gui" / "panel.xml"), gui_.get(), themes_,
                                         &engine);
    TVECamera& camera = *engine.CurrentCamera();
    camera.Position = {0, 2.5f, 7};
    camera.Rotation = {15, 0, 0};
    camera.FieldOfView = 60;
    // Every tick is one 60th of a second: any time that passed is scaled
    // beyond the cap, and the cap is the frame time.
    engine.PerfTimer().Scale = 1e12;
    engine.PerfTimer().MaxDelta = 1.0 / 60;
    for (int i = 0; i < 4; ++i) engine.PerfTimer().Tick();
  }
  ~SceneRun() {
    guiRenderer_.reset();
    gui_.reset();
    map_->Close();
    map_.reset();
  }

  void Frame() {
    map_->EngineData().PerfTimer().Tick();
    map_->Update();
    map_->Render();
    glFinish();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  std::vector<test::TRGBA> Pixels() const {
    std::vector<test::TRGBA> p(static_cast<std::size_t>(kSize * kSize));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }
  // Window pixel of a world point, from the camera's view and the frame's projection.
  std::array<int, 2> Project(const TGLVectorf3& p) const {
    TGLMatrixf4 projection;
    glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
    const TVECamera& camera = *map_->EngineData().CurrentCamera();
    const TGLVectorf4 clip = TMatrix4::Mul(TMatrix4::Mul(Vec3ToVec4(p, 1), camera.ViewMatrix), projection);
    return {static_cast<int>(std::lround((clip.x / clip.w + 1) / 2 * kSize - 0.5f)),
            static_cast<int>(std::lround((clip.y / clip.w + 1) / 2 * kSize - 0.5f))};
  }

  TVEMap& Map() { return *map_; }
  TVEGUIManager& Gui() { return *gui_; }
  bool Loaded() const { return loaded_ && guiLoaded_; }

 private:
  std::unique_ptr<TVEMap> map_;
  TVEGUIThemes themes_;
  std::unique_ptr<TVEGUIManager> gui_;
  std::unique_ptr<TVEGUIRenderer> guiRenderer_;
  bool loaded_ = false, guiLoaded_ = false;
};

// Moves the named object by `step` every frame: the constructor starts the
// chain, each translate waits a frame through a delay of 0.
TVEFlowGraph& AddMoverGraph(TVELevel& level, TVELObject& object, const TGLVectorf3& step) {
  auto graph = std::make_unique<TVEFlowGraph>();
  graph->SetName("mover");
  const auto add = [&](auto node) { return graph->Nodes.Add(std::move(node)); };
  auto* start = add(NewFlowNode<TVEF_ClassConstructor>());
  auto* target = add(NewFlowNode<TVEF_ObjectConstant>());
  target->Guid = object.GUID();
  auto* by = add(NewFlowNode<TVEF_Vec3Constant>());
  by->Vec3Value = step;
  auto* translate = add(NewFlowNode<TVEF_ObjectTranslate>());
  auto* wait = add(NewFlowNode<TVEF_Delay>());
  const auto link = [](TVEFlowNode* from, int output, TVEFlowNode* to, int input) {
    TVEFlowNodePoint::Link(*from->Outputs.Items(output), *to->Inputs.Items(input));
  };
  link(start, 0, translate, 0);
  link(target, 0, translate, 1);
  link(by, 0, translate, 2);
  link(translate, 0, wait, 0);
  link(wait, 1, translate, 0);  // "Done"
  return *level.FlowPackage()->Graphs.Add(std::move(graph));
}

struct TColour {
  float r, g, b;
};
TColour Colour(const test::TRGBA& p) { return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f}; }

// The pixel shows a lit surface of that material colour: the channels in
// the material's proportions, and brighter than ambient light alone.
bool ShowsColour(const test::TRGBA& pixel, const TGLVectorf4& colour) {
  const TColour c = Colour(pixel);
  const float brightest = std::max({colour.x, colour.y, colour.z});
  const float scale = std::max({c.r, c.g, c.b}) / brightest;
  return scale > 0.15f && std::fabs(c.r - colour.x * scale) < 0.08f && std::fabs(c.g - colour.y * scale) < 0.08f &&
         std::fabs(c.b - colour.z * scale) < 0.08f;
}

class SceneRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    RegisterEngineRenderPasses(DeferredRenderPassKinds());
    RegisterLevelObjectClasses();
    RegisterSceneObjectClasses();
    RegisterLevelLightClasses();
    RegisterWorldServices();
    RegisterFlowNodes();
    RegisterGUIItemClasses();
    saved_ = VEEngineConfig();
    TVEEngineConfig& config = VEEngineConfig();
    config.DeferredRendering = false;
    config.Illumination = false;
    config.PostProcessing = false;
    config.ShadowMapQuality = 1;
    dir_ = fs::temp_directory_path() / ("vesk_scene_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    map_ = dir_ / "maps" / "scene";
    WriteDefaults(dir_);
    VEResourceRoots().Clear();
    VEResourceRoots().Add(TVEURLHelper::Parse("file:///*"));
    TVEFileManager::SetBaseDir(dir_);
    // One context for the test: the level is built on it too.
    context_ = std::make_unique<TVEEGLRenderContext>(0, nullptr);
    context_->CreateContext();
    context_->Resize(kSize, kSize);
    target_ = std::make_unique<test::TGLTestTarget>(kSize);
    const TImportedModel model = ImportModel(dir_);
    modelColour_ = model.Color;
    std::vector<TMaterialRow> materials(std::begin(kMaterials), std::end(kMaterials));
    materials.push_back({model.Material.c_str(), model.Color});
    WriteMapDocuments(map_, materials);
    WriteLevel(map_, model);
    QelRegisterScriptLibrary();
    VeskRegisterScriptApi();
    WriteFile(map_ / "script" / "map.run", SceneScript().b.Build());
  }
  void TearDown() override {
    target_.reset();
    if (context_) context_->FreeContext();
    TVEFileManager::SetBaseDir({});
    VEEngineConfig() = saved_;
    fs::remove_all(dir_);
  }
  TVEEngineConfig saved_;
  fs::path dir_, map_;
  std::unique_ptr<TVEEGLRenderContext> context_;
  std::unique_ptr<test::TGLTestTarget> target_;
  TGLVectorf4 modelColour_{};
};

TVELObject* FindByName(TVELObject& root, const std::string& name) {
  for (int i = 0; i < root.Count(); ++i) {
    if (root.Items(i)->Name() == name) return root.Items(i);
    if (TVELObject* found = FindByName(*root.Items(i), name)) return found;
  }
  return nullptr;
}

TEST_F(SceneRunTest, AMapFolderLoadedRunAndDrawnWithTheEnginesDefaults) {
  auto run = std::make_unique<SceneRun>(*context_, map_);
  ASSERT_TRUE(run->Loaded());
  TVEMap& map = run->Map();
  TVELevel& level = map.Level();
  TVELObject* torus = FindByName(level.Geometry(), "torus");
  ASSERT_NE(torus, nullptr);
  torus->AddGraphInstance(AddMoverGraph(level, *torus, {kTorusStep, 0, 0}));
  run->Frames(kFrames);
  EXPECT_NEAR(torus->RunTimeMatrix.m[12], kTorusStep * kFrames, 1e-4f) << "one step a frame";
  const std::vector<test::TRGBA> frame = run->Pixels();
  if (const char* png = std::getenv("VX_SCENE_PNG")) WritePng(png, frame, kSize);
  const auto at = [&](const std::array<int, 2>& p) { return frame[static_cast<std::size_t>(p[1] * kSize + p[0])]; };
  const auto near = [&](const TGLVectorf3& p) {
    const auto xy = run->Project(p);
    return std::array<int, 2>{std::clamp(xy[0], 0, kSize - 1), std::clamp(xy[1], 0, kSize - 1)};
  };

  // Each object in its colour where it stands (the torus where the graph took it).
  const TGLVectorf3 moved{kTorus.x + kTorusStep * kFrames, kTorus.y, kTorus.z};
  const struct {
    const char* what;
    TGLVectorf3 where;
    TGLVectorf4 colour;
  } objects[] = {{"cube", {kCube.x, kCube.y, kCube.z + 0.5f}, kMaterials[1].Color},
                 {"sphere", {kSphere.x, kSphere.y, kSphere.z + 0.6f}, kMaterials[2].Color},
                 {"torus at frame 60", {moved.x + 0.32f, moved.y, moved.z}, kMaterials[3].Color},
                 {"model", {kModel.x, kModel.y, kModel.z + 0.4f}, modelColour_},
                 {"ground", {0, 0, 2.5f}, kMaterials[0].Color}};
  for (const auto& o : objects) {
    const test::TRGBA p = at(near(o.where));
    EXPECT_TRUE(ShowsColour(p, o.colour)) << o.what << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
  }
  const test::TRGBA start = at(near({kTorus.x - 0.32f, kTorus.y, kTorus.z}));
  EXPECT_FALSE(ShowsColour(start, kMaterials[3].Color)) << "the torus is no longer at its start";

  // The cube's shadow on the ground left of it is darker than the lit ground beside it.
  const test::TRGBA shadow = at(near({kCube.x - 0.2f, 0, 1.1f})), lit = at(near({kCube.x - 1.4f, 0, 1.1f}));
  EXPECT_LT(shadow[0] + 40, lit[0]) << int(shadow[0]) << " against " << int(lit[0]);

  // The label's and the button's text, in its own colour inside each rectangle.
  for (const char* name : {"label", "button"}) {
    TVEGUIItem* item = run->Gui().FindItem(name);
    ASSERT_NE(item, nullptr) << name;
    const TGLVectorf3 corner = item->ClientToScreen({0, 0, 0});
    int ink = 0;
    for (int y = 0; y < int(item->Size().y); ++y)
      for (int x = 0; x < int(item->Size().x); ++x) {
        const test::TRGBA p = frame[static_cast<std::size_t>((kSize - 1 - int(corner.y) - y) * kSize + int(corner.x) + x)];
        if (p[0] > 150 && p[2] > 150 && p[1] < 90) ++ink;
      }
    EXPECT_GT(ink, 10) << name;
  }

  // Particles rise above the emitter.
  const auto emitter = near(kEmitter);
  int sparks = 0;
  for (int y = emitter[1] + 2; y < std::min(kSize, emitter[1] + 30); ++y)
    for (int x = std::max(0, emitter[0] - 3); x <= std::min(kSize - 1, emitter[0] + 3); ++x) {
      const test::TRGBA p = frame[static_cast<std::size_t>(y * kSize + x)];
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
  EXPECT_NEAR(Vec3Length(Vec3Sub(point, kSphere)), 0.6f, 0.03f);
  const auto shown = run->Project(kSphere);
  EXPECT_TRUE(ShowsColour(at(shown), kMaterials[2].Color));

  // The map's program runs in the engine's run time: a negative index from a
  // script reaches the run time's OnError with its message, and the frames go on.
  TVEScript& script = map.EngineData().Script();
  TQelRunTime& runTime = script.RunTime();
  TQelPE* program = runTime.GetProgramImage();
  ASSERT_NE(program, nullptr) << "script/map.run loaded with the map";
  SceneScript image;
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
  const std::vector<test::TRGBA> afterError = run->Pixels();
  const auto cubePixel = near({kCube.x, kCube.y, kCube.z + 0.5f});
  EXPECT_TRUE(ShowsColour(afterError[static_cast<std::size_t>(cubePixel[1] * kSize + cubePixel[0])],
                          kMaterials[1].Color));

  // The program hands the map and the button to the script's Start: the
  // script adds a copy of the cube at kCopyAt and binds the button's OnClick;
  // a click moves the copy by kClickMove. Each place shows the cube's colour
  // in the frame after, and not before. The copy leaves before the level is saved.
  const auto cubeAt = [&](const TGLVectorf3& by) { return near({kCube.x + by.x, kCube.y + by.y, kCube.z + by.z + 0.5f}); };
  const TGLVectorf3 clickedAt = Vec3Add(kCopyAt, kClickMove);
  const auto showsCube = [&](const std::vector<test::TRGBA>& f, const std::array<int, 2>& p) {
    return ShowsColour(f[static_cast<std::size_t>(p[1] * kSize + p[0])], kMaterials[1].Color);
  };
  ASSERT_FALSE(showsCube(afterError, cubeAt(kCopyAt))) << "the spot is free before the copy";
  ASSERT_FALSE(showsCube(afterError, cubeAt(clickedAt)));
  TVELObject& geometry = level.Geometry();
  const int children = geometry.Count();
  TVEGUIItem* button = run->Gui().FindItem("button");
  ASSERT_NE(button, nullptr);
  TQelExecutionData& data = *runTime.Data();
  TQelCallResult none;
  script.Call(program->Metas().GetItem(image.startMeta),
              {TQelCallArg::Tagged(TQelCallArg::Object, QelHostHandle(data, &map, VeskApiClasses::Map)),
               TQelCallArg::Tagged(TQelCallArg::Object, QelHostHandle(data, button, GUIItemHostClass()))},
              none);
  ASSERT_TRUE(errors.size() == 1) << errors.back();
  ASSERT_EQ(geometry.Count(), children + 1);
  TVELObject* copy = geometry.Items(children);
  EXPECT_EQ(copy->Name(), "cube");
  EXPECT_EQ(copy->Vertice.FinalCount(), FindByName(geometry, "cube")->Vertice.FinalCount());
  run->Frame();
  const std::vector<test::TRGBA> started = run->Pixels();
  EXPECT_TRUE(showsCube(started, cubeAt(kCopyAt))) << "the script's copy where Start put it";
  EXPECT_TRUE(showsCube(started, cubePixel)) << "the cube itself stays";

  TMouseEventData mouse;
  const TGLVectorf3 middle = button->ClientToScreen({button->Size().x / 2, button->Size().y / 2, 0});
  mouse.X = static_cast<std::int32_t>(middle.x);
  mouse.Y = static_cast<std::int32_t>(middle.y);
  mouse.Buttons = 1;
  run->Gui().DoMouseDown(mouse);
  mouse.Buttons = 0;
  run->Gui().DoMouseUp(mouse);
  run->Frame();
  const std::vector<test::TRGBA> clicked = run->Pixels();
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
  auto again = std::make_unique<SceneRun>(*context_, map_);
  ASSERT_TRUE(again->Loaded());
  TVELevel& reloaded = again->Map().Level();
  TVELObject* torus2 = FindByName(reloaded.Geometry(), "torus");
  ASSERT_NE(torus2, nullptr);
  torus2->AddGraphInstance(AddMoverGraph(reloaded, *torus2, {kTorusStep, 0, 0}));
  again->Frames(kFrames);
  const std::vector<test::TRGBA> second = again->Pixels();
  int differ = 0;
  for (std::size_t i = 0; i < frame.size(); ++i)
    for (int c = 0; c < 3; ++c)
      if (std::abs(frame[i][c] - second[i][c]) > 12) {
        ++differ;
        break;
      }
  EXPECT_LE(differ, kSize * kSize / 100) << "pixels that differ after the reload";
}

}  // namespace
}  // namespace vesk
