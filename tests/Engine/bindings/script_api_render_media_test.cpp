// "Vesk.System.Render", textures and geometry: the two key tables and their
// natives as scripts call them, most without a render context (the GL cases
// are in the engine's GL test program); drawing buffers made late, on one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Engine/font/VEFont.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/view/VECamera.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/vbo/VEVBOAdapter.h"
#include "Engine/vbo/VEVBOLib.h"
#include "Engine/engine/scene/VEVertexList.h"
#include "Engine/qel/QelHostReceiver.h"
#include "Engine/scriptlib/QelScriptFiles.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "RenderMediaMachine.h"
#include "VEGLTestFixture.h"

using namespace render_media_test;

namespace {

const TQelNativeClass* const kClasses[] = {
    &VeskRenderClasses::TextureData, &VeskRenderClasses::TextureDataLib, &VeskRenderClasses::TexGenMode,
    &VeskRenderClasses::TexGenModes, &VeskRenderClasses::Texture,        &VeskRenderClasses::TextureLib,
    &VeskRenderClasses::Font,        &VeskRenderClasses::FontContext,    &VeskRenderClasses::FontLib,
    &VeskRenderClasses::TextOut,     &VeskRenderClasses::VBO,            &VeskRenderClasses::VBOLib,
    &VeskRenderClasses::VertexList,  &VeskRenderClasses::PointView,      &VeskRenderClasses::Camera,
    &VeskRenderClasses::CameraLib,   &VeskRenderClasses::ModelAnimation, &VeskRenderClasses::ModelAnimationLib,
    &VeskRenderClasses::Model,       &VeskRenderClasses::HumanModel,     &VeskRenderClasses::AnimModelLib,
};

// A script file root with one file in it, and a file outside every root.
struct TScriptRoot {
  std::filesystem::path Root, Outside;
  std::vector<TQelFileRoot> Saved = QelScriptFileRoots();
  TScriptRoot() {
    const auto base = std::filesystem::temp_directory_path() / ("vx_render_media_" + std::to_string(getpid()));
    Root = base / "root";
    Outside = base / "outside";
    std::filesystem::create_directories(Root);
    std::filesystem::create_directories(Outside);
    for (const auto& dir : {Root, Outside}) {
      std::ofstream(dir / "model.mdl") << "m";
      std::ofstream(dir / "picture.png") << "p";
    }
    QelSetScriptFileRoots({{Root, false}});
  }
  ~TScriptRoot() {
    QelSetScriptFileRoots(Saved);
    std::filesystem::remove_all(Root.parent_path());
  }
  static S Url(const std::filesystem::path& p) { return DecodeUTF8(TVEURLHelper::FromPath(p).ToString()); }
};

}  // namespace

TEST(ScriptApiRenderMedia, KeysPerClassAndBindingInUpperCase) {
  using vesk::veskScriptApiRenderer::GeometryTable;
  using vesk::veskScriptApiRenderer::TextureTable;
  std::set<S> classNames;
  for (const TQelNativeClass* c : kClasses) classNames.insert(DecodeUTF8(c->Name));
  const std::map<S, int> expected[] = {
      {{u"TVETextureData", 28}, {u"TVETextureDataLib", 11}, {u"TVETexGenMode", 13}, {u"TVETexGenModes", 15},
       {u"TVETexture", 21}, {u"TVETextureLib", 9}, {u"TVEFont", 34}, {u"TVEFontContext", 5}, {u"TVEFontLib", 17},
       {u"TVETextOut", 32}},
      {{u"TVEVBO", 42}, {u"TVEVBOLib", 20}, {u"TVETransform", 2}, {u"TVEVertexList", 39}, {u"TVEPointView", 35},
       {u"TVECamera", 38}, {u"TVECameraLib", 9}, {u"TVEModelAnimation", 4}, {u"TVEModelAnimationLib", 5},
       {u"TVEModel", 7}, {u"TVEHumanModel", 4}, {u"TVEAnimModelLib", 8}},
  };
  const TQelModuleTable* tables[] = {&TextureTable, &GeometryTable};
  const std::size_t sizes[] = {185, 213};
  std::set<S> seen;
  Image image(kModule);
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(tables[t]->Module, kModule);
    EXPECT_EQ(tables[t]->Methods.size(), sizes[t]);
    EXPECT_TRUE(tables[t]->Classes.empty());
    std::map<S, int> perClass;
    for (const TQelMethodRow& row : tables[t]->Methods) {
      EXPECT_TRUE(seen.insert(Upper(row.Key)).second) << EncodeUTF8(row.Key);
      const S prefix(row.Key.substr(0, row.Key.find(u'.')));
      ++perClass[prefix];
      if (prefix != u"TVETransform") {
        EXPECT_TRUE(classNames.count(prefix)) << EncodeUTF8(row.Key);
      }
      // Overload index in brackets; accessors with the bar take index 0.
      EXPECT_TRUE(row.Key.ends_with(u"]")) << EncodeUTF8(row.Key);
      if (row.Key.find(u'|') != S::npos) {
        EXPECT_TRUE(row.Key.ends_with(u"[0]")) << EncodeUTF8(row.Key);
      }
      image.External(Upper(row.Key), {}, 0, Upper(kModule));
    }
    EXPECT_EQ(perClass, expected[t]);
  }
  // Class-level members: the buffer's Unbind, LookAtMatrix, Load and Identity.
  std::set<S> classLevel;
  for (const TQelModuleTable* table : tables)
    for (const TQelMethodRow& row : table->Methods)
      if (row.Kind == TQelRowKind::ClassLevel) classLevel.insert(S(row.Key));
  EXPECT_EQ(classLevel, (std::set<S>{u"TVEVBO.Unbind[0]", u"TVEPointView.LookAtMatrix[0]", u"TVEModel.Load[0]",
                                     u"TVETransform.Identity[0]"}));

  Machine m(image);
  for (const TQelModuleTable* table : tables)
    for (const TQelMethodRow& row : table->Methods)
      EXPECT_NE(m.rt.GetRunAccess()->GetMethod(Upper(row.Key), Upper(kModule)), 0u) << EncodeUTF8(row.Key);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  // An image that does not use the module gets none of them.
  Image other(u"Some.Other.Module");
  other.External(u"TVECamera.Create[0]", {}, qvObject);
  Machine n(other);
  EXPECT_EQ(n.rt.GetRunAccess()->GetMethod(u"TVECamera.Create[0]", u"Some.Other.Module"), 0u);
}

TEST(ScriptApiRenderMedia, FontEffectUsageRangesTakeTheFirstCharacters) {
  Image image(kModule);
  image.External(u"TVEFont.Create[0]", {}, qvObject)
      .External(u"TVEFont.AddBorderEffect[1]", {O, V4, F, F})
      .External(u"TVEFont.AddEffectUsageRange[0]", {O, T, T, B}, qvObject)
      .External(u"TVEFont.AddEffectUsageRange[1]", {O, T, T, B, I}, qvObject);
  Machine m(image);
  const std::int64_t font = m.Call(u"TVEFont.Create[0]").Int;
  ASSERT_NE(font, 0) << m.LastError();
  TQelAddr colour = m.Record(Vec4(1, 0, 0, 1));
  m.Call(u"TVEFont.AddBorderEffect[1]", {Obj(font), A::Ref(&colour), A::Real(2), A::Real(1)});
  const TVEFont& f = *Host<TVEFont>(m, font, VeskRenderClasses::Font);
  ASSERT_EQ(f.Effects().size(), 1u) << m.LastError();
  const std::size_t before = f.Effects()[0].Usages.size();

  // An empty first or last text: the font back, nothing added.
  struct Case {
    S first, last;
  } empties[] = {{u"", u"z"}, {u"a", u""}, {u"", u""}};
  for (const Case& c : empties) {
    EXPECT_EQ(m.Call(u"TVEFont.AddEffectUsageRange[0]", {Obj(font), A::Text(c.first), A::Text(c.last), A::Int32(1)}).Int,
              font);
    EXPECT_EQ(m.Call(u"TVEFont.AddEffectUsageRange[1]",
                     {Obj(font), A::Text(c.first), A::Text(c.last), A::Int32(1), A::Int32(0)})
                  .Int,
              font);
  }
  EXPECT_EQ(f.Effects()[0].Usages.size(), before);

  // "ab" to "yz" uses a to y.
  EXPECT_EQ(m.Call(u"TVEFont.AddEffectUsageRange[1]", {Obj(font), A::Text(u"ab"), A::Text(u"yz"), A::Int32(1), A::Int32(0)}).Int,
            font);
  ASSERT_EQ(f.Effects()[0].Usages.size(), before + 1);
  EXPECT_EQ(f.Effects()[0].Usages.back().First, U'a');
  EXPECT_EQ(f.Effects()[0].Usages.back().Last, U'y');
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

TEST(ScriptApiRenderMedia, TextureDataStoresAndItsFileNameFollowsThePolicy) {
  TScriptRoot roots;
  Image image(kModule);
  image.External(u"TVETextureData.Create[0]", {}, qvObject)
      .External(u"TVETextureData.|SetTexID[0]", {O, I})
      .External(u"TVETextureData.|GetTexID[0]", {O}, qvInteger)
      .External(u"TVETextureData.|SetOwnsTexID[0]", {O, B})
      .External(u"TVETextureData.|GetFileName[0]", {O, Url})
      .External(u"TVETextureData.|SetFileName[0]", {O, Url})
      .External(u"TVEURL.URL[1]", {T, Url}, 0, S(veskScriptApiTypes::kModule))
      .External(u"TVEURL.ToString[0]", {Url}, qvString, S(veskScriptApiTypes::kModule))
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  Machine m(image);
  const std::int64_t data = m.Call(u"TVETextureData.Create[0]").Int;
  ASSERT_NE(data, 0) << m.LastError();
  const TVETextureData& td = *Host<TVETextureData>(m, data, VeskRenderClasses::TextureData);

  // Stored as given: no GL call (there is no context here to take one).
  m.Call(u"TVETextureData.|SetOwnsTexID[0]", {Obj(data), A::Int32(0)});
  m.Call(u"TVETextureData.|SetTexID[0]", {Obj(data), A::Int32(77)});
  EXPECT_EQ(m.Call(u"TVETextureData.|GetTexID[0]", {Obj(data)}).Int, 77);
  EXPECT_FALSE(td.OwnsTexID);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  const auto url = [&](const std::filesystem::path& p) {
    TQelAddr r = m.Heap().AllocZeroed(24);
    m.Call(u"TVEURL.URL[1]", {A::Text(TScriptRoot::Url(p)), A::Ref(&r)});
    return r;
  };
  const auto text = [&](TQelAddr r) { return EncodeUTF8(m.Call(u"TVEURL.ToString[0]", {A::Ref(&r)}).Text); };
  // A file beneath the roots is taken; one outside raises and leaves the name.
  TQelAddr inside = url(roots.Root / "picture.png"), outside = url(roots.Outside / "picture.png");
  m.Call(u"TVETextureData.|SetFileName[0]", {Obj(data), A::Ref(&inside)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  const std::string kept = td.URL.ToString();
  EXPECT_NE(kept.find("root/picture.png"), std::string::npos) << kept;
  m.Call(u"TVETextureData.|SetFileName[0]", {Obj(data), A::Ref(&outside)});
  EXPECT_EQ(m.LastError().rfind("EStreamError: Access denied", 0), 0u) << m.LastError();
  EXPECT_EQ(td.URL.ToString(), kept);
  m.errors.clear();

  // The read is a copy: the script's record keeps it when the texture's name changes.
  TQelAddr read = m.Heap().AllocZeroed(24);
  m.Call(u"TVETextureData.|GetFileName[0]", {Obj(data), A::Ref(&read)});
  EXPECT_EQ(text(read), kept);
  std::filesystem::create_directories(roots.Root / "sub");
  std::ofstream(roots.Root / "sub" / "other.png") << "o";
  TQelAddr other = url(roots.Root / "sub" / "other.png");
  m.Call(u"TVETextureData.|SetFileName[0]", {Obj(data), A::Ref(&other)});
  EXPECT_EQ(text(read), kept);
  EXPECT_NE(td.URL.ToString().find("sub/other.png"), std::string::npos);
  m.Call(u"TExternalObject.Free[0]", {Obj(data)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

TEST(ScriptApiRenderMedia, PointViewWritesStoreOnly) {
  Image image(kModule);
  image.External(u"TVECamera.Create[0]", {}, qvObject)
      .External(u"TVEPointView.|SetMatrixDirty[0]", {O, B})
      .External(u"TVEPointView.|GetMatrixDirty[0]", {O}, qvByte)
      .External(u"TVEPointView.|GetViewMatrix[0]", {O, M4})
      .External(u"TVEPointView.|SetPosition[0]", {O, V3})
      .External(u"TVEPointView.|GetPosition[0]", {O, V3})
      .External(u"TVEPointView.|SetRotation[0]", {O, V3})
      .External(u"TVEPointView.|SetUpVector[0]", {O, V3})
      .External(u"TVECamera.|SetDepthRange[0]", {O, Pair})
      .External(u"TVECamera.|GetViewPort[0]", {O, Pair});
  Machine m(image);
  const std::int64_t cam = m.Call(u"TVECamera.Create[0]").Int;
  ASSERT_NE(cam, 0) << m.LastError();
  TVECamera& c = *Host<TVECamera>(m, cam, VeskRenderClasses::Camera);
  TGLMatrixf4 marked{};
  for (int i = 0; i < 16; ++i) marked[i] = static_cast<float>(i);
  c.ViewMatrix = marked;
  TQelAddr v = m.Record(Vec3(1, 2, 3)), matrix = m.Record(TGLMatrixf4{});
  for (const bool dirty : {false, true}) {
    m.Call(u"TVEPointView.|SetMatrixDirty[0]", {Obj(cam), A::Int32(dirty)});
    for (const S key : {u"TVEPointView.|SetPosition[0]", u"TVEPointView.|SetRotation[0]", u"TVEPointView.|SetUpVector[0]"})
      m.Call(key, {Obj(cam), A::Ref(&v)});
    EXPECT_EQ(m.Call(u"TVEPointView.|GetMatrixDirty[0]", {Obj(cam)}).Int != 0, dirty);
    m.Call(u"TVEPointView.|GetViewMatrix[0]", {Obj(cam), A::Ref(&matrix)});
    EXPECT_EQ(std::memcmp(m.Heap().Ptr(matrix, 64), &marked, 64), 0);
  }
  EXPECT_TRUE(Near(c.Position, Vec3(1, 2, 3)));
  EXPECT_TRUE(Near(c.Rotation, Vec3(1, 2, 3)));
  EXPECT_TRUE(Near(c.UpVector, Vec3(1, 2, 3)));
  // Pairs copied whole.
  TQelAddr range = m.Record(TGLVectorf2{0.5f, 99});
  m.Call(u"TVECamera.|SetDepthRange[0]", {Obj(cam), A::Ref(&range)});
  EXPECT_EQ(c.DepthNear, 0.5f);
  EXPECT_EQ(c.DepthFar, 99.0f);
  c.ViewPortWidth = 640;
  c.ViewPortHeight = 480;
  TQelAddr port = m.Record(TGLVector2<std::int32_t>{});
  m.Call(u"TVECamera.|GetViewPort[0]", {Obj(cam), A::Ref(&port)});
  const auto p = m.Read<TGLVector2<std::int32_t>>(port);
  EXPECT_EQ(p.x, 640);
  EXPECT_EQ(p.y, 480);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

TEST(ScriptApiRenderMedia, TransformIdentityAndMatrix) {
  Image image(kModule);
  image.External(u"TVETransform.Identity[0]", {Transform}).External(u"TVETransform.ToMatrix[0]", {Transform, M4});
  Machine m(image);
  TVETransform garbage;
  for (TGLVectorf3* v : {&garbage.Translate, &garbage.Scale, &garbage.ScaleCenter, &garbage.Rotate, &garbage.RotateCenter})
    *v = Vec3(7, 7, 7);
  TQelAddr t = m.Record(garbage), matrix = m.Record(TGLMatrixf4{});
  m.Call(u"TVETransform.Identity[0]", {A::Ref(&t)});
  const auto id = m.Read<TVETransform>(t);
  for (const TGLVectorf3& zero : {id.Translate, id.Rotate, id.ScaleCenter, id.RotateCenter})
    EXPECT_TRUE(Near(zero, Vec3(0, 0, 0)));
  EXPECT_TRUE(Near(id.Scale, Vec3(1, 1, 1)));
  m.Call(u"TVETransform.ToMatrix[0]", {A::Ref(&t), A::Ref(&matrix)});
  EXPECT_TRUE(Matrix4Equal(m.Read<TGLMatrixf4>(matrix), TMatrix4::Identity()));
  // Scaling about the centre is on: scale 2 about (1, 0, 0) keeps that point.
  TVETransform s = TVETransform::Identity();
  s.Scale = Vec3(2, 2, 2);
  s.ScaleCenter = Vec3(1, 0, 0);
  TQelAddr scaled = m.Record(s);
  m.Call(u"TVETransform.ToMatrix[0]", {A::Ref(&scaled), A::Ref(&matrix)});
  EXPECT_TRUE(Matrix4Equal(m.Read<TGLMatrixf4>(matrix), TVETransform::ToMatrix(s, true)));
  EXPECT_FALSE(Matrix4Equal(m.Read<TGLMatrixf4>(matrix), TVETransform::ToMatrix(s, false)));
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

TEST(ScriptApiRenderMedia, BufferWritesTakeOneToFourBytesOfTheValue) {
  Image image(kModule);
  image.External(u"TVEVBO.Create[0]", {T}, qvObject)
      .External(u"TVEVBO.AddElementType[0]", {O, I, I, I, B})
      .External(u"TVEVBO.Write[0]", {O, I, I, I})
      .External(u"TVEVBO.|GetName[0]", {O}, qvString)
      .External(u"TVEVBO.|SetRows[0]", {O, I})
      .External(u"TVEVBO.Draw[0]", {O, I});
  Machine m(image);
  const std::int64_t vbo = m.Call(u"TVEVBO.Create[0]", {A::Text(u"b\u00e9")}).Int;
  ASSERT_NE(vbo, 0) << m.LastError();
  EXPECT_EQ(m.Call(u"TVEVBO.|GetName[0]", {Obj(vbo)}).Text, u"b\u00e9");
  const TVEVBO& b = *Host<TVEVBO>(m, vbo, VeskRenderClasses::VBO);
  // One float coordinate per row (kind Vertex, format Coord1f, type Float).
  m.Call(u"TVEVBO.AddElementType[0]", {Obj(vbo), A::Int32(8), A::Int32(6), A::Int32(6), A::Int32(0)});
  ASSERT_EQ(b.GetElementCount(), 1u);
  const std::int32_t value = 0x04030201;
  m.Call(u"TVEVBO.Write[0]", {Obj(vbo), A::Int32(6), A::Int32(value), A::Int32(4)});
  m.Call(u"TVEVBO.Write[0]", {Obj(vbo), A::Int32(6), A::Int32(value), A::Int32(2)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  ASSERT_EQ(b.Written(), 6u);
  EXPECT_EQ(std::vector<std::uint8_t>(b.Data(), b.Data() + 6), (std::vector<std::uint8_t>{1, 2, 3, 4, 1, 2}));
  // Outside 1 to 4 the native has no bytes to give.
  for (const int count : {0, 5, -1}) {
    m.Call(u"TVEVBO.Write[0]", {Obj(vbo), A::Int32(6), A::Int32(value), A::Int32(count)});
    EXPECT_EQ(m.LastError().rfind("ERangeError", 0), 0u) << count << " " << m.LastError();
    m.errors.clear();
  }
  EXPECT_EQ(b.Written(), 6u);
  // More rows than written are refused.
  m.Call(u"TVEVBO.|SetRows[0]", {Obj(vbo), A::Int32(9)});
  EXPECT_FALSE(m.errors.empty());
  EXPECT_EQ(b.Rows(), 2u);
  m.errors.clear();
  // Without a render context a draw raises before any GL call.
  m.Call(u"TVEVBO.Draw[0]", {Obj(vbo), A::Int32(GL_POINTS)});
  EXPECT_EQ(m.LastError(), "EVENoRenderContext: No render context on this thread");
}

TEST(ScriptApiRenderMedia, ModelsLoadOnlyWhatScriptsMayRead) {
  TScriptRoot roots;
  ClearModelClasses();
  TRecordingHuman::Loaded.clear();
  Image image(kModule);
  image.External(u"TVEModel.Load[0]", {T, I}, qvObject)
      .External(u"TVEHumanModel.|SetHeadRotation[0]", {O, V3})
      .External(u"TVEHumanModel.|GetHeadRotation[0]", {O, V3})
      .External(u"TVEModel.Initialize[0]", {O})
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  Machine m(image);
  const S inside = TScriptRoot::Url(roots.Root / "model.mdl");
  // No importer takes it: nil.
  EXPECT_EQ(m.Call(u"TVEModel.Load[0]", {A::Text(inside), A::Int32(0)}).Int, 0);
  RegisterModelClass<TRecordingHuman>("TRecordingHuman");
  // Outside the roots: nil, and nothing was loaded.
  EXPECT_EQ(m.Call(u"TVEModel.Load[0]", {A::Text(TScriptRoot::Url(roots.Outside / "model.mdl")), A::Int32(0)}).Int, 0);
  EXPECT_TRUE(TRecordingHuman::Loaded.empty());
  const std::int64_t model = m.Call(u"TVEModel.Load[0]", {A::Text(inside), A::Int32(0)}).Int;
  ASSERT_NE(model, 0) << m.LastError();
  ASSERT_EQ(TRecordingHuman::Loaded.size(), 1u);
  EXPECT_NE(TRecordingHuman::Loaded[0].find("root/model.mdl"), std::string::npos);
  // A human model, reached through the human model's keys; the write goes
  // through the model's own setter.
  auto& human = *static_cast<TRecordingHuman*>(Host<TVEModel>(m, model, VeskRenderClasses::HumanModel));
  TQelAddr v = m.Record(Vec3(10, 20, 30)), out = m.Record(TGLVectorf3{});
  m.Call(u"TVEHumanModel.|SetHeadRotation[0]", {Obj(model), A::Ref(&v)});
  m.Call(u"TVEModel.Initialize[0]", {Obj(model)});
  EXPECT_EQ(human.Calls, (std::vector<std::string>{"head", "initialize"}));
  m.Call(u"TVEHumanModel.|GetHeadRotation[0]", {Obj(model), A::Ref(&out)});
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), Vec3(10, 20, 30)));
  m.Call(u"TExternalObject.Free[0]", {Obj(model)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  ClearModelClasses();
}

TEST(ScriptApiRenderMedia, LibrariesTakeOverScriptObjects) {
  Image image(kModule);
  image.External(u"TVECameraLib.Create[0]", {}, qvObject)
      .External(u"TVECamera.Create[0]", {}, qvObject)
      .External(u"TVECameraLib.Add[0]", {O, O}, qvInteger)
      .External(u"TVECameraLib.|GetItemByIndex[0]", {O, I}, qvObject)
      .External(u"TVECameraLib.IndexOf[0]", {O, O}, qvInteger)
      .External(u"TVEFontLib.Create[0]", {O}, qvObject)
      .External(u"TVEFont.Create[0]", {}, qvObject)
      .External(u"TVEFontLib.Add[0]", {O, O})
      .External(u"TVEFontLib.|GetCount[0]", {O}, qvInteger)
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  Machine m(image);
  const std::int64_t lib = m.Call(u"TVECameraLib.Create[0]").Int, cam = m.Call(u"TVECamera.Create[0]").Int;
  ASSERT_TRUE(lib && cam) << m.LastError();
  EXPECT_EQ(m.Call(u"TVECameraLib.Add[0]", {Obj(lib), Obj(cam)}).Int, 0);
  // Adding again finds it; the library hands out the same handle.
  EXPECT_EQ(m.Call(u"TVECameraLib.Add[0]", {Obj(lib), Obj(cam)}).Int, 0);
  EXPECT_EQ(m.Call(u"TVECameraLib.|GetItemByIndex[0]", {Obj(lib), A::Int32(0)}).Int, cam);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // The library's now: the script cannot free it.
  m.Call(u"TExternalObject.Free[0]", {Obj(cam)});
  EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
  m.errors.clear();
  // A second library cannot take it from the first.
  const std::int64_t second = m.Call(u"TVECameraLib.Create[0]").Int;
  m.Call(u"TVECameraLib.Add[0]", {Obj(second), Obj(cam)});
  EXPECT_NE(m.LastError().find("another owner"), std::string::npos) << m.LastError();
  m.errors.clear();
  // Freeing the library frees the camera: its handle goes stale.
  m.Call(u"TExternalObject.Free[0]", {Obj(lib)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  m.Call(u"TVECameraLib.IndexOf[0]", {Obj(second), Obj(cam)});
  EXPECT_FALSE(m.errors.empty());
  m.errors.clear();
  m.Call(u"TExternalObject.Free[0]", {Obj(second)});

  // Fonts, whose class is no component: the same hand-over.
  const std::int64_t fonts = m.Call(u"TVEFontLib.Create[0]", {Obj(0)}).Int, font = m.Call(u"TVEFont.Create[0]").Int;
  m.Call(u"TVEFontLib.Add[0]", {Obj(fonts), Obj(font)});
  EXPECT_EQ(m.Call(u"TVEFontLib.|GetCount[0]", {Obj(fonts)}).Int, 1);
  m.Call(u"TExternalObject.Free[0]", {Obj(fonts)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  m.Call(u"TExternalObject.Free[0]", {Obj(font)});
  EXPECT_FALSE(m.errors.empty());
}

// An owner frees what it holds while its flag is set, so a script may let go
// but never make it take over what the script or another owner holds: each
// would free it once more (texture data the script keeps, buffers another VBO
// library made, a texture name another data holds).
TEST(ScriptApiRenderMedia, OwnersTakeOverNothingTheyWereHanded) {
  Image image(kModule);
  image.External(u"TVETexture.Create[0]", {}, qvObject)
      .External(u"TVETexture.|SetTexData[0]", {O, O})
      .External(u"TVETexture.|SetOwnsTexData[0]", {O, B})
      .External(u"TVETextureData.Create[0]", {}, qvObject)
      .External(u"TVETextureData.|SetTexID[0]", {O, I})
      .External(u"TVETextureData.|SetOwnsTexID[0]", {O, B})
      .External(u"TVEVBOLib.Create[0]", {}, qvObject)
      .External(u"TVEVBOLib.Add[0]", {O, O}, qvObject)
      .External(u"TVEVBOLib.CopyFrom[0]", {O, O, B})
      .External(u"TVEVBOLib.|SetOwnsObjects[0]", {O, B})
      .External(u"TVEVBOLib.|GetCount[0]", {O}, qvInteger)
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  Machine m(image);
  const auto raised = [&](const std::string& text) {
    const bool found = m.LastError().find(text) != std::string::npos;
    m.errors.clear();
    return found;
  };
  const auto make = [&](const S& key) {
    const std::int64_t h = m.Call(key).Int;
    EXPECT_NE(h, 0) << m.LastError();
    return h;
  };

  // The script's texture holding the script's data.
  const std::int64_t texture = make(u"TVETexture.Create[0]"), data = make(u"TVETextureData.Create[0]");
  m.Call(u"TVETexture.|SetTexData[0]", {Obj(texture), Obj(data)});
  ASSERT_TRUE(m.errors.empty()) << m.LastError();
  m.Call(u"TVETexture.|SetOwnsTexData[0]", {Obj(texture), A::Int32(1)});
  EXPECT_TRUE(raised("The texture cannot take over its texture data"));
  // Nor with no data yet: a texture may take a library's frame later.
  const std::int64_t bare = make(u"TVETexture.Create[0]");
  m.Call(u"TVETexture.|SetOwnsTexData[0]", {Obj(bare), A::Int32(1)});
  EXPECT_TRUE(raised("cannot take over"));
  EXPECT_FALSE(Host<TVETexture>(m, bare, VeskRenderClasses::Texture)->OwnsTexData);

  // A texture that owns its data (a pass's target) keeps it.
  TVETexture owning;
  TVETextureData* own = new TVETextureData;
  owning.TexData = own;
  owning.OwnsTexData = true;
  const std::int64_t target = QelHostHandle(*m.rt.Data(), &owning, VeskRenderClasses::Texture);
  for (const std::int64_t offered : {data, std::int64_t{0}}) {
    m.Call(u"TVETexture.|SetTexData[0]", {Obj(target), Obj(offered)});
    EXPECT_TRUE(raised("The texture owns its texture data")) << offered;
    EXPECT_EQ(owning.TexData, own);
  }
  // Letting go is allowed, and then the data is the script's to place.
  m.Call(u"TVETexture.|SetOwnsTexData[0]", {Obj(target), A::Int32(0)});
  m.Call(u"TVETexture.|SetTexData[0]", {Obj(target), Obj(data)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  EXPECT_EQ(owning.TexData, Host<TVETextureData>(m, data, VeskRenderClasses::TextureData));
  delete own;

  // A texture name handed to a data that does not own it stays its owner's;
  // a data holding no name may own what it makes next.
  const std::int64_t named = make(u"TVETextureData.Create[0]");
  m.Call(u"TVETextureData.|SetOwnsTexID[0]", {Obj(named), A::Int32(0)});
  m.Call(u"TVETextureData.|SetTexID[0]", {Obj(named), A::Int32(77)});
  m.Call(u"TVETextureData.|SetOwnsTexID[0]", {Obj(named), A::Int32(1)});
  EXPECT_TRUE(raised("The texture data cannot take over its texture name"));
  EXPECT_FALSE(Host<TVETextureData>(m, named, VeskRenderClasses::TextureData)->OwnsTexID);
  m.Call(u"TVETextureData.|SetTexID[0]", {Obj(named), A::Int32(0)});
  m.Call(u"TVETextureData.|SetOwnsTexID[0]", {Obj(named), A::Int32(1)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  // A copy shares the source's buffers: only a library that frees none takes
  // it, and such a library cannot start freeing them (a copy of itself too).
  const std::int64_t source = make(u"TVEVBOLib.Create[0]"), copy = make(u"TVEVBOLib.Create[0]");
  ASSERT_NE(m.Call(u"TVEVBOLib.Add[0]", {Obj(source), Obj(0)}).Int, 0) << m.LastError();
  m.Call(u"TVEVBOLib.CopyFrom[0]", {Obj(copy), Obj(source), A::Int32(0)});
  EXPECT_TRUE(raised("The VBO library owns its buffers"));
  m.Call(u"TVEVBOLib.CopyFrom[0]", {Obj(source), Obj(source), A::Int32(0)});
  EXPECT_TRUE(raised("The VBO library owns its buffers"));
  EXPECT_EQ(m.Call(u"TVEVBOLib.|GetCount[0]", {Obj(copy)}).Int, 0);
  m.Call(u"TVEVBOLib.|SetOwnsObjects[0]", {Obj(copy), A::Int32(0)});
  m.Call(u"TVEVBOLib.CopyFrom[0]", {Obj(copy), Obj(source), A::Int32(0)});
  m.Call(u"TVEVBOLib.CopyFrom[0]", {Obj(copy), Obj(copy), A::Int32(0)});
  EXPECT_EQ(m.Call(u"TVEVBOLib.|GetCount[0]", {Obj(copy)}).Int, 2);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  m.Call(u"TVEVBOLib.|SetOwnsObjects[0]", {Obj(copy), A::Int32(1)});
  EXPECT_TRUE(raised("The VBO library cannot take over its buffers"));

  // Every object freed once.
  for (const std::int64_t o : {texture, data, bare, named, source, copy}) m.Call(u"TExternalObject.Free[0]", {Obj(o)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

TEST(ScriptApiRenderMedia, GenerationModesAreObjectsOfTheirTexture) {
  Image image(kModule);
  image.External(u"TVETexture.Create[0]", {}, qvObject)
      .External(u"TVETexture.|GetTexGenMode[0]", {O}, qvObject)
      .External(u"TVETexGenModes.|GetMode_S[0]", {O}, qvObject)
      .External(u"TVETexGenModes.|GetMode_R[0]", {O}, qvObject)
      .External(u"TVETexGenModes.|SetAllMode[0]", {O, I})
      .External(u"TVETexGenMode.|GetMode[0]", {O}, qvInteger)
      .External(u"TVETexGenMode.|GetTarget[0]", {O}, qvInteger)
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  Machine m(image);
  const std::int64_t texture = m.Call(u"TVETexture.Create[0]").Int;
  const std::int64_t modes = m.Call(u"TVETexture.|GetTexGenMode[0]", {Obj(texture)}).Int;
  const std::int64_t s = m.Call(u"TVETexGenModes.|GetMode_S[0]", {Obj(modes)}).Int;
  const std::int64_t r = m.Call(u"TVETexGenModes.|GetMode_R[0]", {Obj(modes)}).Int;
  ASSERT_TRUE(modes && s && r) << m.LastError();
  // The set and its first mode are two objects, each of its own class.
  EXPECT_NE(modes, s);
  m.Call(u"TVETexGenModes.|SetAllMode[0]", {Obj(modes), A::Int32(2)});
  EXPECT_EQ(m.Call(u"TVETexGenMode.|GetMode[0]", {Obj(s)}).Int, 2);
  EXPECT_EQ(m.Call(u"TVETexGenMode.|GetTarget[0]", {Obj(r)}).Int, 2);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // They go with their texture.
  m.Call(u"TExternalObject.Free[0]", {Obj(texture)});
  m.Call(u"TVETexGenMode.|GetMode[0]", {Obj(s)});
  EXPECT_FALSE(m.errors.empty());
  m.errors.clear();
  m.Call(u"TVETexGenModes.|SetAllMode[0]", {Obj(modes), A::Int32(1)});
  EXPECT_FALSE(m.errors.empty());
}

// Level geometry read while no context was current waits in its buffers'
// memory copies until its first draw. A script drawing such a buffer (an
// adapter's, or one requested alone as a sector's) gets it made at Bind, as
// the engine's own draw does, before its arrays point into it.
class ScriptApiRenderMediaGL : public vesk::test::GLTest {};

TEST_F(ScriptApiRenderMediaGL, BindMakesABufferLeftForTheFirstDraw) {
  Image image(kModule);
  image.External(u"TVEVBO.Bind[0]", {O})
      .External(u"TVEVBO.ActivateElement[0]", {O, O, I, I})
      .External(u"TVEVBO.DeactivateElement[0]", {O, O, I, I})
      .External(u"TVEVBO.Draw[0]", {O, I});
  Machine m(image);
  using F = TVEVBOElementFormat;
  // A quad over the left or the right half of the target.
  const auto quad = [](float x0, const auto& write) {
    const TGLVectorf2 corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const TGLVectorf2& c : corners) write(TGLVectorf3{x0 + c[0], c[1] * 2 - 1, 0});
  };
  TVEVBOLib vbos;
  TVEVBOAdapterLib adapters(vbos);
  TVEVertex vertex;
  TVEVBO alone;
  Context().DoneCurrent();
  TVEVBOAdapter* adapter = adapters.GetAdapter(nullptr, vertex);
  adapter->AddPart([&](TVEVBOPart&, TVEVBOWriterBase& w) {
    quad(-1, [&](const TGLVectorf3& p) {
      w.WriteVec3f(F::Vertex3f, p);
      w.WriteVec3f(F::Vertex3f, {0, 0, 1});
    });
  });
  alone.AddElementType(TVEVBOElementKind::Vertex, F::Vertex3f, TVEVBODataType::Float, 3);
  quad(0, [&](const TGLVectorf3& p) { alone.WriteVec3f(F::Vertex3f, p); });
  alone.RequestVBO(0, TVEVBOUsage::Static);
  Context().MakeCurrent();
  ASSERT_EQ(adapter->VBO()->ID(), 0u);
  ASSERT_EQ(alone.ID(), 0u);

  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  VERenderState().SetColor4f(0, 1, 0, 1);
  const A vertexKind = A::Int32(static_cast<std::int32_t>(TVEVBOElementKind::Vertex));
  for (TVEVBO* vbo : {adapter->VBO(), &alone}) {
    const A b = Obj(m.rt.Data()->HandleOfHostObject(vbo, &VeskRenderClasses::VBO));
    m.Call(u"TVEVBO.Bind[0]", {b});
    ASSERT_NE(vbo->ID(), 0u) << "bound before it was made";
    m.Call(u"TVEVBO.ActivateElement[0]", {b, Obj(0), vertexKind, A::Int32(0)});
    m.Call(u"TVEVBO.Draw[0]", {b, A::Int32(GL_QUADS)});
    m.Call(u"TVEVBO.DeactivateElement[0]", {b, Obj(0), vertexKind, A::Int32(0)});
    vbo->Unbind();
  }
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  const vesk::test::TRGBA green{0, 255, 0, 255};
  EXPECT_EQ(ReadPixel(kSize / 4, kSize / 2), green);
  EXPECT_EQ(ReadPixel(kSize * 3 / 4, kSize / 2), green);
}

// A name a script hands to a texture it made belongs to the share group
// current then: the texture, owning it as before, deletes it there, and
// leaves the object of that name in another group alone.
TEST_F(ScriptApiRenderMediaGL, TexIDSetByAScriptIsDeletedInItsOwnGroup) {
  Image image(kModule);
  image.External(u"TVETextureData.Create[0]", {}, qvObject)
      .External(u"TVETextureData.|SetTexID[0]", {O, I})
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  Machine m(image);
  // A bare texture of the current context, the next name it hands out.
  const auto bareTexture = [] {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
  };
  const GLuint given = bareTexture();
  const std::int64_t data = m.Call(u"TVETextureData.Create[0]").Int;
  m.Call(u"TVETextureData.|SetTexID[0]", {Obj(data), A::Int32(static_cast<std::int32_t>(given))});
  ASSERT_TRUE(Host<TVETextureData>(m, data, VeskRenderClasses::TextureData)->OwnsTexID);

  // Another group's texture of the same name is current when the script frees its own.
  std::unique_ptr<TVEEGLContext> other = TVEEGLContext::CreateOffscreen();
  for (int i = 0; i < 64 && !glIsTexture(given); ++i) ASSERT_LE(bareTexture(), given);
  ASSERT_TRUE(glIsTexture(given));
  m.Call(u"TExternalObject.Free[0]", {Obj(data)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  EXPECT_TRUE(glIsTexture(given)) << "the other group's texture went";
  Context().MakeCurrent();
  EXPECT_FALSE(glIsTexture(given)) << "still there in its own group";
}
