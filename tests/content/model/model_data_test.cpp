/*
 * Tests the model's matrix helpers, BuildSceneGraph, and the summary, texture lookup and Clear of
 * TCompleteModelData. SceneFixture turns small child and peer tables, an AMAP list of matrix
 * indices and the scene node of each part into a model, so each test can state expected part
 * transforms as products of known matrices. Matrices are 16 floats with translation in elements 12
 * to 14, composed for row vectors.
 */
#include <gtest/gtest.h>

#include "content/model/model_data.h"
#include "content/model/scene_graph.h"
#include "test_support.h"

namespace {

using content::IdentityMatrix;
using content::MatrixMultiply;
using content::TCompleteModelData;
using content::TGLMatrixf4;
using content::TModelPart;

TGLMatrixf4 Translate(float x, float y, float z) {
  TGLMatrixf4 m = IdentityMatrix();
  m[12] = x, m[13] = y, m[14] = z;
  return m;
}

TGLMatrixf4 RotateZ90() {  // x -> y, y -> -x
  return {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

TGLMatrixf4 Scale(float s) {
  TGLMatrixf4 m = IdentityMatrix();
  m[0] = m[5] = m[10] = s;
  return m;
}

// A model with the given SCEN (child, peer) and AMAP tables and one part per
// entry of partNodes.
struct SceneFixture {
  TCompleteModelData model;
  modeltest::RecordingLog log;

  SceneFixture(std::vector<std::pair<int, int>> scen, std::vector<int> amap, std::vector<TGLMatrixf4> matrices,
               std::vector<int> partNodes) {
    // Entry n of scen gives node n's first child and next peer; -1 marks none.
    for (auto [child, peer] : scen) {
      model.ChildMap.push_back(child);
      model.PeerMap.push_back(peer);
    }
    model.TransMap.assign(amap.begin(), amap.end());
    model.Transformations = std::move(matrices);
    for (int node : partNodes) {
      model.ModelParts.push_back(std::make_unique<TModelPart>());
      model.ModelParts.back()->PartScenRefIndex = node;
      // Each part's node is recorded both on the part and in PartScenRefList.
      model.PartScenRefList.push_back(node);
    }
  }
  const TGLMatrixf4& Transform(size_t part) const { return model.ModelParts[part]->Transform; }
};

void ExpectMatrixNear(const TGLMatrixf4& got, const TGLMatrixf4& want) {
  for (int e = 0; e < 16; ++e) EXPECT_NEAR(got[e], want[e], 1e-6) << "element " << e;
}

TEST(Matrix, ProductAppliesTheLeftFactorFirst) {
  // Row vector (1,0,0,1): rotate to (0,1,0), then translate by (5,0,0).
  const TGLMatrixf4 m = MatrixMultiply(RotateZ90(), Translate(5, 0, 0));
  EXPECT_EQ(m[12], 5.0f);
  // Element 1 is the y component of the rotated x axis.
  EXPECT_EQ(m[0 * 4 + 1], 1.0f);
  const TGLMatrixf4 n = MatrixMultiply(Translate(5, 0, 0), RotateZ90());
  EXPECT_EQ(n[13], 5.0f);  // the translation itself is rotated
}

TEST(SceneGraph, AChainComposesFromThePartUpToTheRoot) {
  const TGLMatrixf4 A = Translate(1, 2, 3), B = RotateZ90(), C = Scale(2);
  SceneFixture f({{1, -1}, {2, -1}, {-1, -1}}, {0, 1, 2}, {A, B, C}, {2, 1, 0});
  ASSERT_TRUE(content::BuildSceneGraph(f.model, f.log));
  // Part 0 sits at node 2, so its own C applies first, then B and A of its ancestors.
  ExpectMatrixNear(f.Transform(0), MatrixMultiply(C, MatrixMultiply(B, A)));
  ExpectMatrixNear(f.Transform(1), MatrixMultiply(B, A));
  ExpectMatrixNear(f.Transform(2), A);
  EXPECT_TRUE(f.log.lines.empty());
}

TEST(SceneGraph, PartsOfOneNodeShareItsMatrixAndPlaceholdersPassTheirsDown) {
  const TGLMatrixf4 A = Translate(1, 0, 0), B = Translate(0, 10, 0), C = RotateZ90();
  // node 0 (A) -child-> 1 (B, no parts) -child-> 2 (C, two parts); node 3 is a peer of 1.
  SceneFixture f({{1, -1}, {2, 3}, {-1, -1}, {-1, -1}}, {0, 1, 2, -1}, {A, B, C}, {2, 2, 3, 0});
  ASSERT_TRUE(content::BuildSceneGraph(f.model, f.log));
  const TGLMatrixf4 deep = MatrixMultiply(C, MatrixMultiply(B, A));
  ExpectMatrixNear(f.Transform(0), deep);
  ExpectMatrixNear(f.Transform(1), deep);
  ExpectMatrixNear(f.Transform(2), A);  // peer of 1: same parent as 1, no matrix of its own
  ExpectMatrixNear(f.Transform(3), A);
}

TEST(SceneGraph, WithoutSceneEntriesPartsKeepTheIdentity) {
  // A matrix exists but there are no scene nodes to reference it, so nothing is applied.
  SceneFixture f({}, {}, {Translate(1, 1, 1)}, {0, 0});
  ASSERT_TRUE(content::BuildSceneGraph(f.model, f.log));
  ExpectMatrixNear(f.Transform(0), IdentityMatrix());
  ExpectMatrixNear(f.Transform(1), IdentityMatrix());
}

TEST(SceneGraph, TablesPointingOutsideFailWithALogLineAndChangeNothing) {
  struct Case {
    std::vector<std::pair<int, int>> scen;
    std::vector<int> amap;
    std::vector<std::string> lines;
  } cases[] = {
      // A table shorter than the scene closes like every failed section.
      {{{-1, -1}, {-1, -1}},
       {0},
       {"Scene graph has 2 nodes, but only 1 AMAP entries", "An error occured while processing the current section"}},
      {{{-1, -1}}, {1}, {"Scene node 0: transformation index 1 is outside the matrix list (1 entries)"}},
      {{{-1, -1}, {-1, 2}}, {0, 0}, {"Scene node 1: peer index 2 is outside the scene graph (2 entries)"}},
      {{{-5, -1}}, {0}, {"Scene node 0: child index -5 is outside the scene graph (1 entries)"}},
  };
  // Each case has one bad table: an AMAP shorter than the scene, a matrix index past the single
  // matrix, or a peer or child index outside the nodes, a negative one included.
  for (const auto& c : cases) {
    SceneFixture f(c.scen, c.amap, {Translate(1, 0, 0)}, {0});
    EXPECT_FALSE(content::BuildSceneGraph(f.model, f.log)) << c.lines.front();
    EXPECT_EQ(f.log.lines, c.lines);
    // The build stops before touching any transform, so part 0 keeps the identity.
    ExpectMatrixNear(f.Transform(0), IdentityMatrix());
  }
}

TEST(CompleteModel, SummaryCountsTexturesAndMaterials) {
  TCompleteModelData model;
  for (const char* n : {"WING.DDS", "wing.dds", "TAIL.DDS"})
    model.Textures.push_back(std::make_unique<content::TTextureInfo>(n));
  // 0 and 2 equal; 1 dynamic and equal to 3; 3 used.
  for (uint32_t flags2 : {0u, 0x10u, 0u, 0x10u}) {
    model.Materials.push_back(std::make_unique<content::TMaterialInfo>(false));
    model.Materials.back()->Flags1 = 0x2;
    model.Materials.back()->Flags2 = flags2;
    model.Materials.back()->AllTextures = &model.Textures;
  }
  model.Materials[0]->UsageCounter = 2;
  model.Materials[3]->UsageCounter = 1;
  model.ModelParts.push_back(std::make_unique<TModelPart>());
  // WING.DDS and wing.dds count as one unique texture. The unique figures fit counting a material
  // unique when no later one equals it: 1, 2 and 3 count, and only 3 of those is in use, while 0
  // and 3 make two in use overall.
  EXPECT_EQ(model.GenerateSummary(),
            "3 textures defined\r\n2 UNIQUE textures defined\r\n4 materials defined - 2 in use\r\n"
            "3 UNIQUE materials defined - 1 in use\r\n1 model parts defined");
  EXPECT_TRUE(model.HasTexture("tail.dds"));
  // The match ignores case but needs the whole name, extension included.
  EXPECT_FALSE(model.HasTexture("TAIL"));
}

TEST(CompleteModel, SummaryCountsAMaterialWhoseTextureWordPointsPastTheList) {
  TCompleteModelData model;
  model.Textures.push_back(std::make_unique<content::TTextureInfo>("A.DDS"));
  // 0 and 1 hold the same broken diffuse word, 2 another one.
  for (uint32_t diffuse : {5u, 5u, 6u}) {
    model.Materials.push_back(std::make_unique<content::TMaterialInfo>(false));
    model.Materials.back()->Flags1 = 0x2;
    model.Materials.back()->Buffer[0] = diffuse;
    model.Materials.back()->AllTextures = &model.Textures;
  }
  // The two equal broken words count once and the other one separately, so three materials give
  // two unique.
  EXPECT_EQ(model.GenerateSummary(),
            "1 textures defined\r\n1 UNIQUE textures defined\r\n3 materials defined - 0 in use\r\n"
            "2 UNIQUE materials defined - 0 in use\r\n0 model parts defined");
}

// Counts its own destruction, so that Clear's freeing of engine objects can be observed.
struct Probe : content::TEngineObject {
  explicit Probe(int& freed) : freed_(freed) {}
  ~Probe() override { ++freed_; }
  int& freed_;
};

TEST(CompleteModel, ClearEmptiesEveryListAndFreesEngineObjects) {
  int freed = 0;
  TCompleteModelData model;
  model.Textures.push_back(std::make_unique<content::TTextureInfo>("A"));
  model.Materials.push_back(std::make_unique<content::TMaterialInfo>(false));
  model.VertexBuffer.push_back(std::make_unique<content::TVertexBuffer>());
  model.ModelParts.push_back(std::make_unique<TModelPart>());
  // One engine object is owned through the part's VBO and one by the runtime texture, so two frees
  // are expected.
  model.ModelParts[0]->SetVBO(std::make_unique<Probe>(freed));
  auto texture = std::make_unique<content::TModelTextureData>();
  texture->Texture = std::make_unique<Probe>(freed);
  model.RuntimeTextures["A"] = std::move(texture);
  // The chained assignment fills all five index tables with {1}.
  model.PeerMap = model.ChildMap = model.TransMap = model.PartScenRefList = model.AnimMap = {1};
  model.RefpSceneDict[1] = "x";
  model.IndexList = {1};
  model.Transformations = {IdentityMatrix()};

  model.Clear();
  EXPECT_EQ(freed, 2);
  EXPECT_TRUE(model.Textures.empty() && model.Materials.empty() && model.VertexBuffer.empty() &&
              model.ModelParts.empty() && model.RuntimeTextures.empty() && model.PeerMap.empty() &&
              model.ChildMap.empty() && model.TransMap.empty() && model.PartScenRefList.empty() &&
              model.AnimMap.empty() && model.RefpSceneDict.empty() && model.IndexList.empty() &&
              model.Transformations.empty());
}

}  // namespace
