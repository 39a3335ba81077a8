// The importer registry, the importers' common steps and the vskmodel format,
// against files written by tests/fixtures/scene/make_model_files.py.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/engine/models/VEMesh.h"
#include "Engine/engine/models/VEModelImporter.h"
#include "Engine/engine/models/VEObjImporter.h"
#include "Engine/engine/models/VEVeskModelImporter.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "model_import_rig.h"

namespace vesk {
namespace {

using test::ImportRig;

// Reads the whole fixture file as raw bytes. If the file cannot be opened, the stream yields
// nothing, so the test gets an empty string rather than an exception.
std::string ModelFixture(const std::string& name) {
  std::ifstream in(std::string(VX_MODEL_FIXTURES) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Registration must be idempotent: the second call leaves exactly three classes. The base importer
// sits at index 0, and indices outside 0..2 on either side give nullptr.
TEST(ModelImporterRegistry, OrderAndExtensions) {
  RegisterModelImporters();
  RegisterModelImporters();  // a second call adds nothing
  const TVEModelImporterList& list = TVEModelImporterList::Instance();
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_STREQ(list.GetItemByIndex(0)->ClassName, "TVEModelImporter");
  EXPECT_STREQ(list.GetItemByIndex(1)->ClassName, "TVEObjModelImporter");
  EXPECT_STREQ(list.GetItemByIndex(2)->ClassName, "TVEVeskModelImporter");
  EXPECT_EQ(list.GetItemByIndex(3), nullptr);
  EXPECT_EQ(list.GetItemByIndex(-1), nullptr);

  const struct {
    const char* extension;
    const char* importer;  // nullptr: none
  } cases[] = {{".vskmodel", "TVEVeskModelImporter"}, {".VSKMODEL", "TVEVeskModelImporter"},
               {".obj", "TVEObjModelImporter"},       {".OBJ", "TVEObjModelImporter"},
               {".md3", nullptr},                     {"", nullptr},
               {"obj", nullptr},                      {".vskmodel.bak", nullptr}};
  // Extension lookup ignores case but needs the leading dot and a whole match, so "obj" and
  // ".vskmodel.bak" find nothing. For every miss, IndexOfExtension also reports -1.
  for (const auto& c : cases) {
    const TVEModelImporterClass* found = list.GetItemByExtension(c.extension);
    if (!c.importer) {
      EXPECT_EQ(found, nullptr) << c.extension;
      EXPECT_EQ(list.IndexOfExtension(c.extension), -1) << c.extension;
    } else {
      ASSERT_NE(found, nullptr) << c.extension;
      EXPECT_STREQ(found->ClassName, c.importer) << c.extension;
    }
  }
  // Only the vskmodel class reports export support. Create returns an owned instance whose dynamic
  // type is the registered importer.
  const TVEModelImporterClass* vsk = list.GetItemByExtension(".vskmodel");
  EXPECT_TRUE(vsk->CanExport());
  EXPECT_EQ(vsk->GetExtension(), ".vskmodel");
  EXPECT_NE(dynamic_cast<TVEVeskModelImporter*>(vsk->Create().get()), nullptr);
  const TVEModelImporterClass* obj = list.GetItemByExtension(".obj");
  EXPECT_FALSE(obj->CanExport());
  EXPECT_EQ(obj->GetExtension(), ".obj");
  EXPECT_NE(dynamic_cast<TVEObjModelImporter*>(obj->Create().get()), nullptr);
  // The base entry has an empty extension, so it never claims a file even though it is in the
  // list.
  EXPECT_EQ(list.GetItemByIndex(0)->GetExtension(), "");
  EXPECT_FALSE(list.GetItemByIndex(0)->SupportsExtension(".obj"));
}

TEST(ModelImporterBase, AddTextureNamesAndFindMaterial) {
  ImportRig rig;
  TVEModelImporter importer;
  rig.Wire(importer, "model.obj");
  // CreateMaterial stores the prefix joined to the name. FindMaterial takes the same two parts and
  // returns that same object rather than a new one.
  TVEMaterial* material = importer.CreateMaterial("stone", "pre:");
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->Name(), "pre:stone");
  EXPECT_EQ(importer.FindMaterial("stone", "pre:"), material);

  const TVEURL url = TVEURLHelper::Parse("file:///models/a.png");
  // With the flag set, the texture and its texture data get the "tex:import:" and "texdat:import:"
  // prefixes. Without it, both keep the bare file name. Either way one entry is added to each rig
  // library, and the material slots follow the order of the calls.
  TVETexture* prefixed = importer.AddTexture(*material, "a.png", true, url);
  TVETexture* bare = importer.AddTexture(*material, "b.png", false, url);
  ASSERT_NE(prefixed, nullptr);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(prefixed->Name(), "tex:import:a.png");
  ASSERT_NE(prefixed->TexData, nullptr);
  EXPECT_EQ(prefixed->TexData->Name(), "texdat:import:a.png");
  EXPECT_EQ(prefixed->TexData->URL, url);
  EXPECT_EQ(bare->Name(), "b.png");
  EXPECT_EQ(bare->TexData->Name(), "b.png");
  EXPECT_EQ(rig.Textures.GetCount(), 2);
  EXPECT_EQ(rig.TextureData.GetCount(), 2);
  ASSERT_EQ(material->Count(), 2);
  EXPECT_EQ(material->Texture(0), prefixed);

  // Missing materials are made only when the options import materials.
  importer.Options.ImportMaterials = false;
  EXPECT_EQ(importer.FindMaterial("other", ""), nullptr);
  importer.Options.ImportMaterials = true;
  // With an empty prefix the made material's name is the plain name.
  TVEMaterial* made = importer.FindMaterial("other", "");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Name(), "other");
}

// Positions are scaled, then rotated (angles in degrees), then translated; normals only get the
// rotation. Trace for z 180: (1,1,1) scales to (2,3,4), turns to (-2,-3,4), then moves by (1,2,3)
// to (-1,-1,7). For x 180 the same steps give (3,-1,-1).
TEST(ModelImporterBase, TransformVertexRotatesNormalsOnly) {
  TVEModelImporter importer;
  const struct {
    TGLVectorf3 rotation;
    TGLVectorf3 position, normal;  // expected
  } cases[] = {
      // (1, 1, 1) scaled to (2, 3, 4), then turned, then moved by (1, 2, 3).
      {{0, 0, 0}, {3, 5, 7}, {1, 0, 0}},
      {{0, 0, 180}, {-1, -1, 7}, {-1, 0, 0}},
      {{180, 0, 0}, {3, -1, -1}, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    // Options persist on the importer between passes, so every field is set again before each
    // vertex.
    importer.Options.Scale = {2, 3, 4};
    importer.Options.Rotation = c.rotation;
    importer.Options.Translation = {1, 2, 3};
    TGLVectorf3 position{1, 1, 1}, normal{1, 0, 0};
    importer.TransformVertex(position, normal);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(position[i], c.position[i], 1e-5) << "rotation z " << c.rotation.z << " component " << i;
      EXPECT_NEAR(normal[i], c.normal[i], 1e-5) << "rotation z " << c.rotation.z << " component " << i;
    }
  }
}

// Worked cases: HLS (120, 0.5, 1) is pure green, and HSV (240, 1, 1) is pure blue. CMY takes 1
// minus each channel, so (1, 0, 0.25) becomes (0, 1, 0.75). CMYK (0, 0.5, 0, 0.25) gives 1 minus
// channel minus K, that is 0.75, 0.25 and 0.75, with alpha 0.
TEST(ModelImporterBase, ConvertColorModes) {
  const struct {
    std::uint8_t mode;
    TGLVectorf4 in, out;
  } cases[] = {
      {0, {0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f, 0.4f}},
      {1, {120, 0.5f, 1, 0.7f}, {0, 1, 0, 0.7f}},     // HLS, hue in degrees
      {2, {240, 1, 1, 0.6f}, {0, 0, 1, 0.6f}},        // HSV
      {3, {1, 0, 0.25f, 0.9f}, {0, 1, 0.75f, 0.9f}},  // CMY
      {4, {0, 0.5f, 0, 0.25f}, {0.75f, 0.25f, 0.75f, 0}},  // CMYK: w becomes 0
      {5, {0, 0, 0, 0.3f}, {0, 0, 0, 0.3f}},          // XYZ black
      {6, {0.5f, 0.6f, 0.7f, 0.8f}, {0.5f, 0.6f, 0.7f, 0.8f}},  // undefined: copied
      {255, {0.5f, 0.6f, 0.7f, 0.8f}, {0.5f, 0.6f, 0.7f, 0.8f}},
  };
  for (const auto& c : cases) {
    // Prefilling with 9 shows that every mode writes all four components, including the modes that
    // only copy.
    TGLVectorf4 out{9, 9, 9, 9};
    TVEModelImporter::ConvertColor(c.mode, c.in, out);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-4) << "mode " << int(c.mode) << " component " << i;
  }
  // XYZ of the D65 white point is white.
  TGLVectorf4 white;
  // A tolerance of 0.01 allows for the rounded white point values.
  TVEModelImporter::ConvertColor(5, {0.9505f, 1.0f, 1.089f, 1}, white);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(white[i], 1.0f, 0.01f);
}

// --- vskmodel -----------------------------------------------------------------------------

void ImportVsk(ImportRig& rig, const std::string& bytes, const std::string& file = "model.vskmodel") {
  // The rig owns the libraries, so meshes stay in them after this importer is gone. The file name
  // only sets the source URL; the bytes come from memory.
  TVEVeskModelImporter importer;
  rig.Wire(importer, file);
  TMemoryStream stream(bytes);
  importer.Import(stream, importer.Options);
}

TEST(VeskModel, ReadsGeneratedFiles) {
  ImportRig rig;
  // This fixture stores tangent data per vertex, which the importer spreads over two
  // texture-coordinate sets.
  ImportVsk(rig, ModelFixture("tangents.vskmodel"));
  ASSERT_EQ(rig.Meshes.GetCount(), 1);
  const TVEMesh* mesh = rig.Meshes.GetItemI(0);
  EXPECT_EQ(mesh->Name(), "Caf\u00e9 box");  // Windows-1252 in the file
  ASSERT_EQ(mesh->Primitives().size(), 1u);
  const TVEPrimitive* p = mesh->Primitives()[0];
  ASSERT_NE(p->Material, nullptr);
  EXPECT_EQ(p->Material->Name(), "Stone");
  // Flag1 and Flag2 are read separately: one set, one clear.
  EXPECT_TRUE(p->Flag1);
  EXPECT_FALSE(p->Flag2);
  ASSERT_EQ(p->GetCount(), 3);
  const TVEVertex* v = p->GetItem(1);
  EXPECT_EQ(v->Position.x, 1);
  ASSERT_EQ(v->TexCoords.size(), 2u);
  // Repacked: set 0 (tangent, u), set 1 (bitangent, v).
  const TGLVectorf4 s0 = v->TexCoords[0], s1 = v->TexCoords[1];
  EXPECT_EQ(s0.x, 1);
  EXPECT_EQ(s0.y, 0);
  EXPECT_EQ(s0.w, 0.75f);
  EXPECT_EQ(s1.y, 1);
  EXPECT_EQ(s1.w, 0.5f);

  // Three cases are kept as written: a primitive with no material (nullptr), a primitive with no
  // vertices, and a mesh with no primitives.
  ImportRig plain;
  ImportVsk(plain, ModelFixture("two_meshes.vskmodel"));
  ASSERT_EQ(plain.Meshes.GetCount(), 2);
  const TVEMesh* a = plain.Meshes.GetItemN("a");
  ASSERT_EQ(a->Primitives().size(), 2u);
  EXPECT_EQ(a->Primitives()[0]->Material, nullptr);  // written without a material
  EXPECT_FALSE(a->Primitives()[0]->Flag1);
  const TVEVertex* c = a->Primitives()[0]->GetItem(1);
  EXPECT_TRUE(c->HasColor);
  EXPECT_EQ(c->Color.y, 1);
  ASSERT_EQ(c->TexCoords.size(), 1u);
  EXPECT_EQ(c->TexCoords[0].x, 1);
  EXPECT_EQ(a->Primitives()[1]->GetCount(), 0);
  EXPECT_EQ(plain.Meshes.GetItemN("b")->Primitives().size(), 0u);

  ImportRig empty;
  // An empty model file imports without throwing and creates no mesh.
  ImportVsk(empty, ModelFixture("empty.vskmodel"));
  EXPECT_EQ(empty.Meshes.GetCount(), 0);
}

TEST(VeskModel, ExportThenImportKeepsPackedTangents) {
  ImportRig rig;
  TVEVeskModelImporter importer;
  rig.Wire(importer, "out.vskmodel");
  TVEMaterial* material = importer.CreateMaterial("Stone", "");
  importer.AddTexture(*material, "d.png", true, TVEURLHelper::Parse("file:///d.png"));
  importer.AddTexture(*material, "n.png", true, TVEURLHelper::Parse("file:///n.png"));
  TVEMesh* mesh = importer.CreateMesh("box");
  TVEPrimitive* p = importer.CreatePrimitive(*mesh, material);
  // Flag2 is cleared so the round trip shows it is written rather than defaulted.
  p->Flag2 = false;
  const TGLVectorf4 set0{0.6f, 0.8f, 0, 0.125f}, set1{0, 0.6f, -0.8f, 0.875f}, set2{3, 4, 5, 6};
  // This vertex carries three sets, and the third has no tangent role. Exact equality after
  // reimport means every float comes back bit for bit.
  p->AddVertex({1, 2, 3}, {0, 0, 1}, set0, set1)->TexCoords.push_back(set2);
  // A single-set vertex takes the short path that the final-byte check below relies on.
  TVEVertex* one = p->AddVertex({4, 5, 6}, {0, 1, 0}, TGLVectorf4{0.25f, 0.5f, 0, 1});
  one->HasColor = true;
  one->Color = {0.5f, 0.25f, 1, 1};

  TMemoryStream out;
  TVEMesh* meshes[] = {mesh};
  importer.Export(out, meshes);
  const std::string bytes = out.Bytes();
  ASSERT_GE(bytes.size(), 5u);
  // The file opens with the four magic bytes used in the header test below, followed by the
  // version byte.
  EXPECT_EQ(bytes.substr(0, 5), std::string("\x45\xF2\x00\x4F\x01", 5));
  // The vertex of one set ends with tangent flag 0 and nothing after it.
  EXPECT_EQ(bytes.back(), '\0');

  ImportRig back;
  // The material already exists in the target library. The check below requires the primitive to
  // point at that entry.
  back.Materials.Add("Stone");
  ImportVsk(back, bytes);
  const TVEPrimitive* q = back.Meshes.GetItemN("box")->Primitives().at(0);
  EXPECT_EQ(q->Material, back.Materials.GetItemN("Stone"));
  EXPECT_TRUE(q->Flag1);
  EXPECT_FALSE(q->Flag2);
  ASSERT_EQ(q->GetCount(), 2);
  const TVEVertex& v = *q->GetItem(0);
  EXPECT_EQ(v.Position.z, 3);
  EXPECT_EQ(v.Normal.z, 1);
  ASSERT_EQ(v.TexCoords.size(), 3u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v.TexCoords[0][i], set0[i]) << i;
    EXPECT_EQ(v.TexCoords[1][i], set1[i]) << i;
    EXPECT_EQ(v.TexCoords[2][i], set2[i]) << i;
  }
  const TVEVertex& w = *q->GetItem(1);
  ASSERT_EQ(w.TexCoords.size(), 1u);
  EXPECT_EQ(w.TexCoords[0].y, 0.5f);
  EXPECT_EQ(w.TexCoords[0].w, 1);
  EXPECT_TRUE(w.HasColor);
  EXPECT_EQ(w.Color.y, 0.25f);

  // The same file again: the mesh exists, and the import says which.
  try {
    // Importing the same bytes again throws with the clashing mesh name in quotes, and the library
    // still holds one mesh.
    ImportVsk(back, bytes);
    ADD_FAILURE() << "second import of the same meshes succeeded";
  } catch (const EVEException& e) {
    EXPECT_NE(std::string(e.what()).find("\"box\""), std::string::npos) << e.what();
  }
  EXPECT_EQ(back.Meshes.GetCount(), 1);
}

TEST(VeskModel, ExportRefusesNamesOutsideTheCodePage) {
  ImportRig rig;
  TVEVeskModelImporter importer;
  rig.Wire(importer, "out.vskmodel");
  // A name that cannot be written in the file's code page makes Export throw before any byte
  // reaches the stream.
  TVEMesh* mesh = importer.CreateMesh("\u4e2d");
  TMemoryStream out;
  TVEMesh* meshes[] = {mesh};
  EXPECT_THROW(importer.Export(out, meshes), EVEException);
  EXPECT_EQ(out.Bytes().size(), 0u);
}

TEST(VeskModel, RefusesBadHeadersAndForgedCounts) {
  const std::string magic("\x45\xF2\x00\x4F", 4);
  const std::string good = ModelFixture("two_meshes.vskmodel");
  // Overwrites bytes in place starting at the given offset, so the file length and every later
  // offset stay the same.
  auto patched = [&](std::size_t at, std::string bytes) { return good.substr(0, at) + bytes + good.substr(at + bytes.size()); };
  const struct {
    const char* what;
    std::string bytes;
    const char* message;  // part of the error
    bool header;          // nothing may be made
  } cases[] = {
      {"empty", "", "Could not read stream version", true},
      {"three bytes", magic.substr(0, 3), "Could not read stream version", true},
      {"magic only", magic, "Could not read stream version", true},
      {"other magic", "XXXX\x01", "Incompatible stream version", true},
      {"version 2", magic + "\x02" + std::string(4, '\0'), "Incompatible stream version", true},
      {"mesh count past the end", magic + "\x01" + std::string("\xff\xff\xff\x7f", 4), "mesh count", true},
      // First mesh "a": its primitive count sits at 14, the first vertex count at 24.
      {"primitive count past the end", patched(14, std::string("\x00\x00\x00\x10", 4)), "primitive count", false},
      {"vertex count past the end", patched(24, std::string("\xff\xff\xff\x7f", 4)), "vertex count", false},
      {"set count above 127", patched(28 + 41, "\x80"), "above 127", false},
  };
  // Header faults must leave both meshes and materials untouched. Later faults leave mesh "a",
  // which was created before its counts were checked.
  for (const auto& c : cases) {
    ImportRig rig;
    try {
      ImportVsk(rig, c.bytes);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EVEException& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
    if (c.header) {
      EXPECT_EQ(rig.Meshes.GetCount(), 0) << c.what;
      EXPECT_EQ(rig.Materials.Count(), 0) << c.what;
    } else {
      EXPECT_EQ(rig.Meshes.GetCount(), 1) << c.what;  // mesh "a" was made before the fault
    }
  }
}

// Every proper prefix of a valid file, from empty up to one byte short, must throw. Whatever was
// read before the cut must be usable, so every kept vertex has a finite position.
TEST(VeskModel, EveryCutRaisesAndKeepsWhatWasRead) {
  const std::string whole = ModelFixture("two_meshes.vskmodel");
  ASSERT_GT(whole.size(), 100u);
  for (std::size_t n = 0; n < whole.size(); ++n) {
    ImportRig rig;
    EXPECT_THROW(ImportVsk(rig, whole.substr(0, n)), EVEException) << "cut at " << n;
    // Meshes read so far stay; the cut one holds only whole vertices.
    for (int m = 0; m < rig.Meshes.GetCount(); ++m)
      for (const TVEPrimitive* p : rig.Meshes.GetItemI(m)->Primitives())
        for (const TVEVertex* v : p->Vertices()) EXPECT_TRUE(std::isfinite(v->Position.x)) << n;
  }
}

}  // namespace
}  // namespace vesk
