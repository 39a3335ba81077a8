// The Wavefront OBJ and MTL importer: tables of small documents, material
// filling, refused names, and the generated files of modelling-tool forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/engine/models/VEMesh.h"
#include "Engine/engine/models/VEObjImporter.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "linear_growth.h"
#include "log_capture.h"
#include "model_import_rig.h"

namespace vesk {
namespace {

using test::ImportRig;
using test::MemoryObjImporter;

struct ObjRun {
  ImportRig Rig;
  MemoryObjImporter Importer;
  std::vector<std::string> Log;

  explicit ObjRun(const std::string& obj, std::map<std::string, std::string> files = {},
                  const std::function<void(TVEModelImportOptions&)>& options = {}) {
    // Wire has to run before Import. The name given here is what Mesh() looks up with the "obj:"
    // prefix, and it is why "model.mtl" is tried even when no mtllib line names it.
    Rig.Wire(Importer, "model.obj");
    Importer.Files = std::move(files);
    if (options) options(Importer.Options);
    // Take drains lines left by earlier work, so that Log below holds only what this one import
    // wrote.
    testing::CapturedLog::Get().Take();
    TMemoryStream stream(obj);
    // Import receives the importer's own Options after the callback has changed them, so the
    // callback's settings take effect.
    Importer.Import(stream, Importer.Options);
    Log = testing::CapturedLog::Get().Take();
  }
  // The mesh is registered as "obj:" plus the wired name. A test that calls this needs the import
  // to have created that mesh.
  const TVEMesh& Mesh() const { return *Rig.Meshes.GetItemN("obj:model.obj"); }
  // at() throws std::out_of_range for a primitive index past the end, so a wrong primitive count
  // fails the test instead of reading beyond the vector.
  const TVEPrimitive& Primitive(std::size_t i = 0) const { return *Mesh().Primitives().at(i); }
  // Matches a whole captured line exactly, including its "level|source|" start, as in "3|Obj
  // Importer|...".
  bool Logged(const std::string& line) const { return std::find(Log.begin(), Log.end(), line) != Log.end(); }
};

// Corners (0,0,0), (1,0,0), (0,1,0), so the x values read 0, 1, 0. The triangle lies in the plane
// z = 0.
const char kTriangle[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// The x of each vertex's position, in order.
std::vector<float> Xs(const TVEPrimitive& p) {
  // Only x is compared because each fixture gives its vertices distinct or telling x values, so
  // this list shows which corners were emitted and in what order.
  std::vector<float> xs;
  for (const TVEVertex* v : p.Vertices()) xs.push_back(v->Position.x);
  return xs;
}

// Seven vertices at x = 0 .. 6.
std::string Line7() {
  // Vertex i is written at (i, i*i, 0), so its x is its 1-based index minus one, and an expected x
  // list reads directly as corner numbers.
  std::string s;
  for (int i = 0; i < 7; ++i) s += "v " + std::to_string(i) + " " + std::to_string(i * i) + " 0\n";
  return s;
}

TEST(ObjImporter, Documents) {
  using X = std::vector<float>;
  // One row per document. The options callback may be empty, in which case ObjRun leaves the
  // defaults alone.
  const struct {
    const char* what;
    std::string obj;
    std::function<void(TVEModelImportOptions&)> options;
    std::function<void(const ObjRun&)> check;
  } cases[] = {
      {"three plain indices", std::string(kTriangle) + "f 1 2 3\n", {},
       [](const ObjRun& r) {
         ASSERT_EQ(r.Mesh().Primitives().size(), 1u);
         const TVEPrimitive& p = r.Primitive();
         ASSERT_EQ(p.GetCount(), 3);
         for (const TVEVertex* v : p.Vertices()) {
           EXPECT_TRUE(v->TexCoords.empty());
           EXPECT_FALSE(v->HasColor);
           // Without vertex colours HasColor is false, yet Color.x still reads 1.
           EXPECT_EQ(v->Color.x, 1);
           // kTriangle lies in z = 0, so the normal computed from its corners is ±z. The sign
           // follows the winding, which is why the check uses fabs.
           EXPECT_NEAR(std::fabs(v->Normal.z), 1, 1e-6);  // the triangle's normal
           EXPECT_EQ(v->Normal.x, 0);
         }
         EXPECT_EQ(Xs(p), (X{0, 1, 0}));
       }},
      {"four corners p/t/n",
       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 2\n"
       "f 1/1/1 2/2/1 3/3/1 4/4/1\n",
       {},
       [](const ObjRun& r) {
         const TVEPrimitive& p = r.Primitive();
         // A face of four corners is split into two triangles, giving six vertices.
         ASSERT_EQ(p.GetCount(), 6);
         // Corners 0, 1, 2, 3 have x = 0, 1, 1, 0. The triangles (c0, c1, c2) and (c2, c3, c0)
         // therefore read 0, 1, 1 and then 1, 0, 0.
         EXPECT_EQ(Xs(p), (X{0, 1, 1, 1, 0, 0}));  // (c0, c1, c2), (c2, c3, c0)
         // Item 2 is corner c2, which was given "vt 1 1".
         const TVEVertex& v = *p.GetItem(2);
         // Each vertex carries two texture-coordinate sets, and only the components checked here
         // are pinned down. Set 0 holds the vt values.
         ASSERT_EQ(v.TexCoords.size(), 2u);
         EXPECT_EQ(v.TexCoords[0].x, 1);
         EXPECT_EQ(v.TexCoords[0].y, 1);
         EXPECT_EQ(v.TexCoords[1].x, 1);
         EXPECT_EQ(v.TexCoords[1].w, 0);
         // The file gives "vn 0 0 2", but the vertex holds a normal of length 1.
         EXPECT_EQ(v.Normal.z, 1);  // normalised
       }},
      {"negative indices", "v 9 9 9\n" + std::string(kTriangle) + "f -3 -2 -1\n", {},
       [](const ObjRun& r) { EXPECT_EQ(Xs(r.Primitive()), (X{0, 1, 0})); }},
      {"seven corners", Line7() + "f 1 2 3 4 5 6 7\n", {},
       [](const ObjRun& r) {
         // Seven corners become a fan around corner 0: (0,1,2), (0,2,3) and so on, five triangles
         // in all. The five-corner case below instead expects (0,1,2), (2,3,4), (4,0,2).
         EXPECT_EQ(Xs(r.Primitive()), (X{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6}));
       }},
      {"five corners", Line7() + "f 1 2 3 4 5\n", {},
       [](const ObjRun& r) { EXPECT_EQ(Xs(r.Primitive()), (X{0, 1, 2, 2, 3, 4, 4, 0, 2})); }},
      {"fewer than three corners", std::string(kTriangle) + "f 1 2\nf 1\n", {},
       [](const ObjRun& r) { EXPECT_EQ(r.Primitive().GetCount(), 0); }},
      {"flipped faces", Line7() + "f 1 2 3\nf 1 2 3 4\n", [](TVEModelImportOptions& o) { o.FlipFaces = true; },
       [](const ObjRun& r) { EXPECT_EQ(Xs(r.Primitive()), (X{2, 1, 0, 2, 1, 0, 0, 3, 2})); }},
      {"indented vertex ignored", std::string(kTriangle) + "  v 7 7 7\n\tv 8 8 8\nf -3 -2 -1\n", {},
       [](const ObjRun& r) { EXPECT_EQ(Xs(r.Primitive()), (X{0, 1, 0})); }},
      {"keywords are case-sensitive", std::string(kTriangle) + "V 5 5 5\nF 1 2 3\nf -1 -2 -3\n", {},
       [](const ObjRun& r) { EXPECT_EQ(Xs(r.Primitive()), (X{0, 1, 0})); }},
      {"CR LF and comments", "# made by hand\r\nv 0 0 0\r\nv 1 0 0\r\n\r\nv 0 1 0\rf 1 2 3\r\n", {},
       [](const ObjRun& r) { EXPECT_EQ(Xs(r.Primitive()), (X{0, 1, 0})); }},
      {"inverted normals", std::string(kTriangle) + "vn 0 0 1\nf 1//1 2//1 3//1\n",
       [](TVEModelImportOptions& o) { o.InvertNormals = true; },
       [](const ObjRun& r) { EXPECT_EQ(r.Primitive().GetItem(0)->Normal.z, -1); }},
      {"material names in another case share a primitive",
       std::string(kTriangle) + "usemtl Red\nf 1 2 3\nusemtl RED\nf 1 2 3\nusemtl blue\nf 1 2 3\n", {},
       [](const ObjRun& r) {
         // "Red" and "RED" land in one primitive of six vertices, while "blue" gets its own.
         ASSERT_EQ(r.Mesh().Primitives().size(), 2u);
         EXPECT_EQ(r.Primitive(0).GetCount(), 6);
         // The shared primitive keeps the spelling of the first usemtl that named it.
         EXPECT_EQ(r.Primitive(0).Material->Name(), "Red");
         EXPECT_EQ(r.Primitive(1).Material->Name(), "blue");
       }},
      {"index 0 and indices past the read ones are skipped",
       std::string(kTriangle) + "f 0 1 2\nf 1 2 4\nf 1 2 3\nf 1/2 2/2 3/2\nf -4 1 2\nv 1 1 1\nf 1 2 4\n", {},
       [](const ObjRun& r) {
         // Of the seven faces only two are kept, six vertices. "f 0 1 2" uses index 0, "f 1 2 4"
         // names a fourth vertex not yet read, "f 1/2 2/2 3/2" names a texture coordinate never
         // read, and "f -4 1 2" reaches before the first vertex. The last "f 1 2 4" is kept
         // because the fourth vertex was read just before it.
         EXPECT_EQ(r.Primitive().GetCount(), 6);
         // A single summary line counts all four skipped faces.
         EXPECT_TRUE(r.Logged("3|Obj Importer|Skipped 4 faces with an index of 0 or beyond the entries read "
                              "before them"));
       }},
      {"a corner without position", std::string(kTriangle) + "vt 0 0\nf 1 /1 3\n", {},
       [](const ObjRun& r) {
         // The corner "/1" has a texture index but no position. The face still yields three
         // vertices, and one line is logged.
         EXPECT_EQ(r.Primitive().GetCount(), 3);
         EXPECT_TRUE(r.Logged("3|Obj Importer|Vertex does not have a position"));
       }},
      {"no geometry", std::string(kTriangle) + "usemtl a\nf 1 2 3\n",
       [](TVEModelImportOptions& o) { o.ImportGeometry = false; },
       [](const ObjRun& r) {
         // With ImportGeometry off no primitive is built. The material named by usemtl is still
         // registered in the rig.
         EXPECT_TRUE(r.Mesh().Primitives().empty());
         EXPECT_GE(r.Rig.Materials.IndexOf("a"), 0);
       }},
  };
  // Every row gets its own ObjRun with no extra files, so rows cannot affect each other.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ObjRun run(c.obj, {}, c.options);
    c.check(run);
  }
}

// A thousand faces with no usemtl and materials turned off all go into one primitive, 3000
// vertices with a null material.
TEST(ObjImporter, ThousandFacesWithoutMaterialMakeOnePrimitive) {
  std::string obj = kTriangle;
  for (int i = 0; i < 1000; ++i) obj += "f 1 2 3\n";
  ObjRun run(obj, {}, [](TVEModelImportOptions& o) { o.ImportMaterials = false; });
  ASSERT_EQ(run.Mesh().Primitives().size(), 1u);
  EXPECT_EQ(run.Primitive().Material, nullptr);
  EXPECT_EQ(run.Primitive().GetCount(), 3000);
}

// Each document must make Import throw EVEConvertError: a letter as an index, an index beyond the
// int range, a letter as a texture index, a doubled sign, and, read through mtllib, a word where
// illum expects a number.
TEST(ObjImporter, BadIntegersRaise) {
  for (const auto& [obj, mtl] : std::vector<std::pair<std::string, std::string>>{
           {std::string(kTriangle) + "f 1 2 x\n", ""},
           {std::string(kTriangle) + "f 1 2 99999999999\n", ""},
           {std::string(kTriangle) + "f 1/a 2 3\n", ""},
           {std::string(kTriangle) + "f 1 2 +-3\n", ""},
           {"mtllib m.mtl\n", "newmtl a\nillum two\n"},
       }) {
    SCOPED_TRACE(obj + mtl);
    ImportRig rig;
    MemoryObjImporter importer;
    rig.Wire(importer, "model.obj");
    // The library text is supplied for every document, but only the last one names m.mtl.
    importer.Files["m.mtl"] = mtl;
    TMemoryStream stream(obj);
    EXPECT_THROW(importer.Import(stream, importer.Options), EVEConvertError);
  }
}

// The MTL text below exercises four rules: lines before any newmtl, upper-case keywords, an
// upper-case NEWMTL, and comment lines.
TEST(ObjImporter, MaterialLibraries) {
  // The library named like the file is read unasked; its keywords other than
  // "#" and "newmtl" ignore case; equal materials alias the earlier name.
  const std::string mtl =
      "Kd 0 0 1\n"  // before any material: ignored
      "newmtl First\nKD 0.5 0.25 1\nNS 10\n"
      "NEWMTL Ignored\n"
      "newmtl Twin\nKd 0.2 0.2 0.2\nillum 2\n"
      "newmtl Twin2\nKd 0.2 0.2 0.2000001\nillum 2\n"
      "#\n# newmtl Comment\n";
  // Only model.mtl is supplied and the OBJ has no mtllib line, so the library is found by the
  // file's own name.
  ObjRun run(std::string(kTriangle) + "usemtl First\nf 1 2 3\nusemtl Twin\nf 1 2 3\n",
             {{"model.mtl", mtl}});
  // Opened records every name the importer tried to open, in order.
  EXPECT_EQ(run.Importer.Opened, (std::vector<std::string>{"model.mtl"}));
  ASSERT_EQ(run.Mesh().Primitives().size(), 2u);
  const TVEMaterial* first = run.Primitive(0).Material;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Name(), "First");
  // "KD 0.5 0.25 1" is still read as Kd, so its second value becomes Color.y.
  EXPECT_FLOAT_EQ(first->FaceProperties->Color.y, 0.25f);
  EXPECT_EQ(first->FaceProperties->Shininess, 10);
  // Twin and Twin2 differ only within the tolerance. "usemtl Twin" therefore resolves to Twin2,
  // and the name Twin is never registered in the rig.
  EXPECT_EQ(run.Primitive(1).Material->Name(), "Twin2");
  EXPECT_EQ(run.Rig.Materials.IndexOf("Twin"), -1);

  TVEOBJMaterialLib lib;
  lib.LoadFromText(mtl, "x.mtl");
  // Only three materials come out. "NEWMTL Ignored" does not start a material, "# newmtl Comment"
  // is a comment, and the leading Kd belongs to no material.
  ASSERT_EQ(lib.GetCount(), 3);  // First, Twin, Twin2
  EXPECT_EQ(lib.Aliases(), (std::vector<std::string>{"Twin=Twin2"}));
  // Resolution ignores case: "TWIN" finds the alias stored as "Twin".
  EXPECT_EQ(lib.ResolveMaterialName("TWIN"), "Twin2");
  EXPECT_EQ(lib.ResolveMaterialName("First"), "First");
}

// A library of untextured materials that differ only in colour, each with a
// twin of another name: the aliases are found in work that grows with the
// library, not with its square.
TEST(ObjImporter, AliasSearchGrowsLinearly) {
  // Pair i gets one Kd line, built from i % 100, i / 100 % 100 and i / 10000. Pairs therefore
  // differ from each other, and only m_i and t_i are twins.
  auto library = [](int pairs) {
    std::string mtl;
    for (int i = 0; i < pairs; ++i) {
      const std::string kd = "Kd " + std::to_string(i % 100) + ".01 " + std::to_string(i / 100 % 100) + ".5 " +
                             std::to_string(i / 10000) + ".25\n";
      mtl += "newmtl m" + std::to_string(i) + "\nillum 2\n" + kd;
      mtl += "newmtl t" + std::to_string(i) + "\nillum 2\n" + kd;
    }
    return mtl;
  };
  TVEOBJMaterialLib lib;
  lib.LoadFromText(library(300), "x.mtl");
  ASSERT_EQ(lib.Aliases().size(), 300u);
  // The expected list starts with the last pair read, m299=t299.
  EXPECT_EQ(lib.Aliases().front(), "m299=t299");
  EXPECT_EQ(lib.ResolveMaterialName("M7"), "t7");
  // The library is reloaded at several sizes, and the count of material comparisons it reports
  // must grow linearly with the number of pairs.
  test::ExpectLinearGrowth(
      [&](int n) {
        lib.LoadFromText(library(n), "x.mtl");
        return lib.AliasComparisons();
      },
      300, 16, "material comparisons");
}

// A number on a bucket cell's edge also looks in the cell beside; many such
// numbers in one material do not multiply the cells looked in, and a twin
// just across every edge still aliases. n numbers on edges in all, filling
// Ns, Ni, Ka, Kd and Ks of one material after another.
TEST(ObjImporter, NumbersOnCellEdgesDoNotMultiplyTheSearch) {
  // Each material has 14 numbers: Ns, Ni, then three lines of four. The first n of them take the
  // edge value and the rest 0.5. n drops by 14 per material, so n = 30 gives three pairs, the last
  // with two edge numbers.
  const auto library = [](int n) {
    std::string mtl;
    for (int m = 0; n > 0; ++m, n -= 14) {
      // On the edge, and just across it.
      for (const auto& [name, side] : {std::pair{"m", "0.00004537"}, std::pair{"t", "0.0000452"}}) {
        // m and t get the two values given just above, one on either side of an edge, so every
        // edge number has a twin across it.
        std::string values[14];
        for (int i = 0; i < 14; ++i) values[i] = i < n ? side : "0.5";
        mtl += std::string("newmtl ") + name + std::to_string(m) + "\nNs " + values[0] +
               "\nNi " + values[1];
        for (int c = 0; c < 3; ++c) {
          mtl += std::string("\n") + "K" + "adk"[c] + " ";
          for (int i = 0; i < 4; ++i) mtl += values[2 + 4 * c + i] + " ";
        }
        mtl += "\n";
      }
    }
    return mtl;
  };
  TVEOBJMaterialLib lib;
  test::ExpectLinearGrowth(
      [&](int n) {
        lib.LoadFromText(library(n), "x.mtl");
        std::vector<std::string> twins;
        // One alias m_k=t_k is expected for each of the (n + 13) / 14 pairs. Both lists are sorted
        // because only the set matters here.
        for (int m = 0; m < (n + 13) / 14; ++m) twins.push_back("m" + std::to_string(m) + "=t" + std::to_string(m));
        std::sort(twins.begin(), twins.end());
        std::vector<std::string> found = lib.Aliases();
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, twins);
        // Probes and comparisons are summed, so neither may grow faster than linearly.
        return lib.AliasProbes() + lib.AliasComparisons();
      },
      1, 16, "cells looked in and materials compared");
}

// Numbers within the tolerance alias wherever they lie on the bucket grid
// (either side of a cell edge, large and saturated values, negative zero);
// beyond it they do not.
TEST(ObjImporter, AliasToleranceAcrossBuckets) {
  // Each row holds two numbers and whether they must count as the same value.
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } const cases[] = {
      {"0.2", "0.2000001", true},          {"0.0000053", "0.0000062", true}, {"0.0000053", "0.0000075", false},
      {"0.4553650", "0.4553657", true},  {"-0", "0", true},                {"100", "100", true},
      {"100", "100.00001", false},         {"15.9999990", "16", true},       {"31.999998", "32", false},
      {"0.5", "0.500002", false},          {"1e39", "3.5e38", true},        {"-1e39", "1e39", false},
  };
  for (const Case& c : cases) {
    // Every pair is tried as the second Kd number, the third Ks number and as Ns, so its place
    // within the material does not change the result.
    for (const char* field : {"Kd 0 ", "Ks 1 1 ", "Ns "}) {
      TVEOBJMaterialLib lib;
      lib.LoadFromText(std::string("newmtl A\n") + field + c.a + "\nnewmtl B\n" + field + c.b + "\n", "x.mtl");
      // Two materials that match give exactly one alias, otherwise none.
      EXPECT_EQ(lib.Aliases().size(), c.same ? 1u : 0u) << field << c.a << " / " << c.b;
    }
  }
}

TEST(ObjImporter, FillsMaterialsOnce) {
  const std::string mtl =
      "newmtl Plain\nKa 0.1 0.2 0.3\nKd 0.4 0.5 0.6 0.7\nKs 1 1 1\nNs 200.6\n"
      "newmtl Diffuse\nNs 3.5\nmap_Kd tex\\wood.png\n"
      "newmtl Bump\nNs -4\nmap_Kd  stone.png\nmap_bump stone_n.png\n";
  const std::string obj = std::string(kTriangle) +
                          "mtllib lib.mtl\nusemtl Plain\nf 1 2 3\nusemtl Diffuse\nf 1 2 3\nusemtl Bump\nf 1 2 3\n";
  // MaterialPrefix is put in front of every registered material name, so the lookups below use
  // "m:".
  ObjRun run(obj, {{"lib.mtl", mtl}}, [](TVEModelImportOptions& o) { o.MaterialPrefix = "m:"; });
  ImportRig& rig = run.Rig;

  const TVEMaterial* plain = rig.Materials.GetItemN("m:Plain");
  ASSERT_NE(plain, nullptr);
  const TVEFaceProperties& f = *plain->FaceProperties;
  // Kd fills both Color and Diffuse, and its fourth value, 0.7, becomes Color.w.
  EXPECT_FLOAT_EQ(f.Color.x, 0.4f);
  EXPECT_FLOAT_EQ(f.Color.w, 0.7f);
  EXPECT_FLOAT_EQ(f.Diffuse.y, 0.5f);
  EXPECT_FLOAT_EQ(f.Ambient.z, 0.3f);
  // Ka gives three values, and w reads 1.
  EXPECT_FLOAT_EQ(f.Ambient.w, 1);
  EXPECT_FLOAT_EQ(f.Specular.x, 1);
  // Ns is rounded and held to 0..127 here: 200.6 gives 127, 3.5 gives 4 and -4 gives 0.
  EXPECT_EQ(f.Shininess, 127);
  EXPECT_TRUE(f.DoColor);
  EXPECT_FALSE(f.UseColorMat);
  EXPECT_FLOAT_EQ(f.Illumination.x, 0.4f);
  EXPECT_FLOAT_EQ(f.Illumination.w, 0.5f);
  // Plain names no map, so it has no textures.
  EXPECT_EQ(plain->Count(), 0);
  EXPECT_EQ(plain->Tag, 1);

  const TVEMaterial* diffuse = rig.Materials.GetItemN("m:Diffuse");
  EXPECT_EQ(diffuse->FaceProperties->Shininess, 4);
  ASSERT_EQ(diffuse->Count(), 1);
  const TVETexture* wood = diffuse->Texture(0);
  // The texture is named after the map text as written, backslash kept. Its URL splits that text
  // into the folder "models/tex" and the file "wood.png".
  EXPECT_EQ(wood->Name(), "tex:import:tex\\wood.png");
  ASSERT_NE(wood->TexData, nullptr);
  EXPECT_EQ(wood->TexData->Name(), "texdat:import:tex\\wood.png");
  EXPECT_EQ(wood->TexData->URL.Path, "models/tex");
  EXPECT_EQ(wood->TexData->URL.FileName, "wood.png");
  // The texture data's average colour is (0, 0, 0) as defined.
  EXPECT_EQ(diffuse->FaceProperties->Illumination.x, 0);
  EXPECT_EQ(diffuse->FaceProperties->Illumination.w, 0.5f);

  const TVEMaterial* bump = rig.Materials.GetItemN("m:Bump");
  EXPECT_EQ(bump->FaceProperties->Shininess, 0);
  ASSERT_EQ(bump->Count(), 2);
  // The two spaces after map_Kd do not become part of the name.
  EXPECT_EQ(bump->Texture(0)->Name(), "tex:import:stone.png");
  EXPECT_EQ(bump->Texture(1)->Name(), "tex:import:stone_n.png");

  // The shader set follows the maps: none gives notexture, map_Kd gives diffuse, and map_Kd with
  // map_bump gives bump. false picks the forward shader and true the deferred one.
  const struct {
    const TVEMaterial* material;
    const char* set;
  } sets[] = {{plain, "notexture"}, {diffuse, "diffuse"}, {bump, "bump"}};
  for (const auto& s : sets) {
    ASSERT_NE(s.material->MaterialShader(false), nullptr) << s.set;
    EXPECT_EQ(s.material->MaterialShader(false)->Name(), std::string("materialshader/forward/") + s.set + ".matshader");
    EXPECT_EQ(s.material->MaterialShader(true)->Name(), std::string("materialshader/deferred/") + s.set + ".matshader");
  }

  // A second model naming the same materials leaves them as they are.
  rig.Materials.GetItemN("m:Plain")->FaceProperties->Color.x = 0.9f;
  // A second import into the same rig, under another model name and with the same library.
  MemoryObjImporter second;
  rig.Wire(second, "other.obj");
  second.Options.MaterialPrefix = "m:";
  second.Files = {{"lib.mtl", mtl}};
  TMemoryStream stream(obj);
  second.Import(stream, second.Options);
  // The colour changed by hand survives, and Diffuse keeps one texture, so materials already
  // registered are not filled again.
  EXPECT_FLOAT_EQ(rig.Materials.GetItemN("m:Plain")->FaceProperties->Color.x, 0.9f);
  EXPECT_EQ(rig.Materials.GetItemN("m:Diffuse")->Count(), 1);
  EXPECT_EQ(rig.Meshes.GetCount(), 2);
}

TEST(ObjImporter, NamesOutsideTheFolderAreNotOpened) {
  const std::string obj = std::string(kTriangle) +
                          "mtllib ../x.mtl\nmtllib C:\\x.mtl\nmtllib sub\\ok.mtl\nusemtl a\nf 1 2 3\n";
  // The library named "sub\\ok.mtl" is supplied under "sub/ok.mtl", so a backslash in the name is
  // read as a folder separator.
  ObjRun run(obj, {{"sub/ok.mtl", "newmtl a\nmap_Kd /x.png\nmap_bump ..\\..\\y.png\n"}});
  // model.mtl is tried first even though it is not supplied. The two names leading out of the
  // folder are never opened.
  EXPECT_EQ(run.Importer.Opened, (std::vector<std::string>{"model.mtl", "sub/ok.mtl"}));
  EXPECT_TRUE(run.Logged("2|Obj Importer|Material library outside the model's folder not opened: ../x.mtl"));
  EXPECT_TRUE(run.Logged("2|Obj Importer|Material library outside the model's folder not opened: C:\\x.mtl"));
  EXPECT_TRUE(run.Logged("2|Obj Importer|Texture outside the model's folder not opened: /x.png"));
  EXPECT_TRUE(run.Logged("2|Obj Importer|Texture outside the model's folder not opened: ..\\..\\y.png"));
  const TVEMaterial* a = run.Primitive().Material;
  ASSERT_NE(a, nullptr);
  // Both map names point outside the folder, so material a gets no texture and the rig registers
  // none.
  EXPECT_EQ(a->Count(), 0);
  EXPECT_EQ(run.Rig.Textures.GetCount(), 0);
}

TEST(ObjImporter, TangentsAndTheirErrors) {
  ImportRig rig;
  MemoryObjImporter importer;
  rig.Wire(importer, "model.obj");
  importer.Options.GenerateTangents = true;
  // The material is given two textures before the import, and the faces below use it through
  // usemtl.
  TVEMaterial* twoTextures = rig.Materials.Add("bumped");
  importer.AddTexture(*twoTextures, "a.png", true, importer.SourceURL);
  importer.AddTexture(*twoTextures, "b.png", true, importer.SourceURL);
  // The first face has texture coordinates and the second has none.
  const std::string obj = std::string(kTriangle) + "vt 0 0\nvt 1 0\nvt 0 1\nusemtl bumped\nf 1/1 2/2 3/3\nf 1 2 3\n";
  testing::CapturedLog::Get().Take();
  TMemoryStream stream(obj);
  importer.Import(stream, importer.Options);
  const std::vector<std::string> log = testing::CapturedLog::Get().Take();
  // The text must match character for character, spelling included. The source is the importer's
  // class name.
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "3|MemoryObjImporter|Could not assign tangent/bitangent - not enought texture coordinates"),
            log.end());
  const TVEPrimitive& p = *rig.Meshes.GetItemN("obj:model.obj")->Primitives().at(0);
  ASSERT_EQ(p.GetCount(), 6);
  for (int i = 0; i < 3; ++i) {
    const TVEVertex& v = *p.GetItem(i);
    ASSERT_EQ(v.TexCoords.size(), 2u);
    // u along x, v along y: tangent (1, 0, 0), bitangent (0, 1, 0), u and v in w.
    EXPECT_NEAR(v.TexCoords[0].x, 1, 1e-5);
    EXPECT_NEAR(v.TexCoords[1].y, 1, 1e-5);
    // The vt values (0,0), (1,0), (0,1) equal the corners' x and y, so u must equal x and v must
    // equal y.
    EXPECT_EQ(v.TexCoords[0].w, v.Position.x);
    EXPECT_EQ(v.TexCoords[1].w, v.Position.y);
  }
  // Item 3 is the first vertex of the face without texture coordinates, and it gets no tangent
  // data.
  EXPECT_TRUE(p.GetItem(3)->TexCoords.empty());
}

// A second import under an already used mesh name must throw an EVEException that quotes
// "obj:model.obj". The mesh from the first import stays with its one primitive.
TEST(ObjImporter, SameFileTwiceStopsNamingTheMesh) {
  ImportRig rig;
  for (int round = 0; round < 2; ++round) {
    // Each round uses a fresh importer, but both share one rig and so one mesh list.
    MemoryObjImporter importer;
    rig.Wire(importer, "model.obj");
    TMemoryStream stream(std::string(kTriangle) + "f 1 2 3\n");
    if (round == 0) {
      importer.Import(stream, importer.Options);
      continue;
    }
    try {
      importer.Import(stream, importer.Options);
      ADD_FAILURE() << "second import succeeded";
    } catch (const EVEException& e) {
      EXPECT_NE(std::string(e.what()).find("\"obj:model.obj\""), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(rig.Meshes.GetItemN("obj:model.obj")->Primitives().size(), 1u);
}

// Files of modelling-tool forms, read from disk beside their libraries.
TEST(ObjImporter, GeneratedToolFiles) {
  // Called before any URL is opened from disk.
  VEProtocols();
  // Each manifest entry gives a file name followed by its vertex, face and triangle counts.
  std::ifstream manifest(std::string(VX_MODEL_FIXTURES) + "/manifest.txt");
  std::string name;
  int vertices = 0, faces = 0, triangles = 0, files = 0;
  while (manifest >> name >> vertices >> faces >> triangles) {
    SCOPED_TRACE(name);
    ++files;
    ImportRig rig;
    TVEObjModelImporter importer;
    rig.Wire(importer, name);
    // The source URL points at the real file, so libraries and textures are looked up beside it.
    importer.SourceURL = TVEURLHelper::FromPath(std::filesystem::path(VX_MODEL_FIXTURES) / name);
    std::unique_ptr<TStream> stream = TVEModelImporter::OpenStream(importer.SourceURL);
    ASSERT_NE(stream, nullptr);
    importer.Import(*stream, importer.Options);
    const TVEMesh* mesh = rig.Meshes.GetItemN("obj:" + name);
    ASSERT_NE(mesh, nullptr);
    int rows = 0;
    // Every triangle yields three vertex rows, all with finite positions and normals.
    for (const TVEPrimitive* p : mesh->Primitives())
      for (const TVEVertex* v : p->Vertices()) {
        ++rows;
        EXPECT_TRUE(std::isfinite(v->Position.x) && std::isfinite(v->Position.y) && std::isfinite(v->Position.z));
        EXPECT_TRUE(std::isfinite(v->Normal.x) && std::isfinite(v->Normal.y) && std::isfinite(v->Normal.z));
      }
    EXPECT_EQ(rows, 3 * triangles);

    // The raw text is parsed again without the importer to check the counts before triangulation
    // and that no face was skipped.
    TVEOBJModel model;
    std::ifstream in(std::string(VX_MODEL_FIXTURES) + "/" + name, std::ios::binary);
    model.LoadFromText(std::string(std::istreambuf_iterator<char>(in), {}), name);
    EXPECT_EQ(model.VertexCount(), vertices);
    int read = 0;
    for (int g = 0; g < model.GroupCount(); ++g) read += static_cast<int>(model.GetGroup(g).Faces.size());
    EXPECT_EQ(read, faces);
    EXPECT_EQ(model.SkippedFaces(), 0);
  }
  // Five manifest entries are expected, so an unreadable manifest also fails here.
  EXPECT_EQ(files, 5);
}

TEST(ObjImporter, GeneratedCubeGetsItsMaterialAndTexture) {
  VEProtocols();
  ImportRig rig;
  TVEObjModelImporter importer;
  rig.Wire(importer, "blender_cube.obj");
  importer.SourceURL = TVEURLHelper::FromPath(std::filesystem::path(VX_MODEL_FIXTURES) / "blender_cube.obj");
  std::unique_ptr<TStream> stream = TVEModelImporter::OpenStream(importer.SourceURL);
  ASSERT_NE(stream, nullptr);
  importer.Import(*stream, importer.Options);
  // The material keeps the name from its library unchanged. Its colour, shininess and single
  // texture "cube.png" come from that library.
  const TVEMaterial* material = rig.Materials.GetItemN("Material");
  ASSERT_NE(material, nullptr);
  EXPECT_FLOAT_EQ(material->FaceProperties->Color.x, 0.8f);
  EXPECT_EQ(material->FaceProperties->Shininess, 127);
  ASSERT_EQ(material->Count(), 1);
  EXPECT_EQ(material->Texture(0)->TexData->URL.FileName, "cube.png");
}

}  // namespace
}  // namespace vesk
