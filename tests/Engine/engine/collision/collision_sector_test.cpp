// Sector octrees, map sectors, portals and the sector visibility set on a
// small level of box rooms joined by square portals. Octree records come
// from tests/fixtures/collision/make_collision_trees.py.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Engine/engine/collision/VESectorOctree.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/view/VEPointView.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/vbo/VEVBOLib.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "Engine/foundation/util/VEException.h"

using namespace vesk;

namespace {

// Reads the whole fixture into a string. If the file cannot be opened, the iterator hits end at
// once and the string comes back empty.
std::string OctreeFile(const char* name) {
  std::ifstream in(std::filesystem::path(VX_COLLISION_FIXTURES) / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void AddTri(TVELObject& o, const TGLVectorf3& a, const TGLVectorf3& b, const TGLVectorf3& c) {
  // The normal follows the winding: (b - a) x (c - a), normalized. All three vertices get the same
  // flat normal.
  const TGLVectorf3 n = Vec3Normalize(Vec3Cross(Vec3Sub(b, a), Vec3Sub(c, a)));
  for (const TGLVectorf3& p : {a, b, c}) o.Vertice.Add(p, n);
}

// A small triangle near the point, facing +z.
void AddTriangleAt(TVELObject& o, const TGLVectorf3& p, float size = 0.1f) {
  // The edges (size, 0, 0) and (0, size, 0) cross to (0, 0, size squared), so the triangle faces
  // +z. With the default 0.1, a triangle at -0.8 covers -0.8..-0.7 and stays on one side of each
  // axis.
  AddTri(o, p, {p.x + size, p.y, p.z}, {p.x, p.y + size, p.z});
}

// The inward hull of the box lo..hi: twelve triangles, normals into the box.
void AddInwardBox(TVELObject& o, const TGLVectorf3& lo, const TGLVectorf3& hi) {
  // Splits the quad into the triangles (p0, p1, p2) and (p0, p2, p3). The normal is passed in
  // rather than computed, so the winding does not decide which way it faces.
  const auto face = [&o](TGLVectorf3 p0, TGLVectorf3 p1, TGLVectorf3 p2, TGLVectorf3 p3, TGLVectorf3 n) {
    for (const TGLVectorf3& p : {p0, p1, p2, p0, p2, p3}) o.Vertice.Add(p, n);
  };
  // The face at lo.x gets +x and the face at hi.x gets -x, and likewise for y and z, so every
  // normal points into the box.
  face({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}, {1, 0, 0});
  face({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, {-1, 0, 0});
  face({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, {0, 1, 0});
  face({lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {0, -1, 0});
  face({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}, {0, 0, 1});
  face({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {0, 0, -1});
}

// A square opening in the plane x = at over y, z in 0.5..1.5, its normal
// towards -x: the sector at lower x is its front.
void AddPortalSquare(TVELObject& o, float at) {
  // The six vertices form two triangles, (0.5, 0.5), (1.5, 0.5), (1.5, 1.5) and (0.5, 0.5), (1.5,
  // 1.5), (0.5, 1.5) in (y, z), all given the -x normal.
  const TGLVectorf3 n{-1, 0, 0};
  for (const TGLVectorf3& p : {TGLVectorf3{at, 0.5f, 0.5f}, TGLVectorf3{at, 1.5f, 0.5f}, TGLVectorf3{at, 1.5f, 1.5f},
                               TGLVectorf3{at, 0.5f, 0.5f}, TGLVectorf3{at, 1.5f, 1.5f}, TGLVectorf3{at, 0.5f, 1.5f}})
    o.Vertice.Add(p, n);
}

template <class Kind>
Kind* NewChild(TVELObject& parent, const std::string& name) {
  // The child is named before it is attached, and the raw pointer is returned for the test to
  // keep.
  auto* child = new Kind(nullptr);
  child->SetName(name);
  child->SetParent(&parent);
  return child;
}

// An octree over the cube -1..1 whose sector holds everything.
struct TOctreeRig {
  TOctreeRig() {
    // The sector test is inclusive, so a point exactly on a face of the cube counts as inside.
    // BuildOctree throws without it, as the first build test shows.
    octree.OnInSector = [](const TGLVectorf3& p) {
      return std::abs(p.x) <= 1 && std::abs(p.y) <= 1 && std::abs(p.z) <= 1;
    };
  }
  // One small triangle in each octant of the cube, all of object "o".
  void FillOctants() {
    // Coordinates -0.8 and 0.7 with triangles 0.1 wide keep each of the eight triangles inside a
    // single octant, so a one-level split puts one triangle in every child.
    auto* o = NewChild<TVELObject>(root, "o");
    for (float x : {-0.8f, 0.7f})
      for (float y : {-0.8f, 0.7f})
        for (float z : {-0.8f, 0.7f}) AddTriangleAt(*o, {x, y, z});
    root.Apply(false, true);
  }
  // Must come before octree, whose initializer takes lib's address, because members are built in
  // declaration order.
  TVEVBOLib lib;
  TVESectorOctree octree{&lib};
  TVELObject root{nullptr};
};

// A leaf has depth 0. Each non-null child adds one level to the deepest branch below it.
int Depth(const TVESectorOctreeNode& node) {
  int d = 0;
  for (const auto& c : node.Children)
    if (c) d = std::max(d, 1 + Depth(*c));
  return d;
}

// Flattens the tree in pre-order. Each node's element indices come first, then per child slot a -1
// followed by that child's list, or -2 for an empty slot. Two results are equal only when the
// trees have the same shape and indices, but element boundaries are not marked.
std::vector<std::int32_t> AllIndices(const TVESectorOctreeNode& node) {
  std::vector<std::int32_t> out;
  for (const auto& e : node.Content.Elements) out.insert(out.end(), e->Indices.begin(), e->Indices.end());
  for (const auto& c : node.Children) {
    out.push_back(c ? -1 : -2);
    if (c) {
      const auto sub = AllIndices(*c);
      out.insert(out.end(), sub.begin(), sub.end());
    }
  }
  return out;
}

}  // namespace

// ---- octree build

TEST(SectorOctree, BuildNeedsTheInSectorEvent) {
  // No OnInSector handler is assigned, so the build must refuse.
  TVESectorOctree octree;
  TVELObject root(nullptr);
  try {
    octree.BuildOctree(&root, 0, 4, 5000);
    FAIL() << "built";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Can not build sector octree without event assignment");
  }
}

// The outside triangle fails OnInSector, so the root keeps one element. Its bounds come from the
// inside triangle alone: x -0.5..0.5 gives centre 0 and half 0.5, and y 0..0.5 gives half 0.25.
TEST(SectorOctree, ObjectOutsideTheSectorGivesNoTriangleAndNoBounds) {
  TOctreeRig rig;
  auto* inside = NewChild<TVELObject>(rig.root, "inside");
  AddTri(*inside, {-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0});
  auto* outside = NewChild<TVELObject>(rig.root, "outside");
  AddTri(*outside, {5, 5, 5}, {6, 5, 5}, {5, 6, 5});
  rig.root.Apply(false, true);
  rig.octree.BuildOctree(&rig.root, 0, 4, 5000);
  const TVESectorOctreeNode& node = *rig.octree.RootNode();
  ASSERT_EQ(node.Content.Elements.size(), 1u);
  EXPECT_EQ(node.Content.Elements[0]->Object, inside);
  EXPECT_FLOAT_EQ(node.Position.x, 0);
  EXPECT_FLOAT_EQ(node.HalfSize.x, 0.5f);
  EXPECT_FLOAT_EQ(node.HalfSize.y, 0.25f);
}

TEST(SectorOctree, LevelLimitsSplitOnceWhateverMaxVertice) {
  // Minimum and maximum level are both 1, so each vertex limit, even 0, must give exactly one
  // split with all eight octants filled.
  for (int maxVertice : {0, 3, 5000}) {
    SCOPED_TRACE(maxVertice);
    TOctreeRig rig;
    rig.FillOctants();
    rig.octree.BuildOctree(&rig.root, 1, 1, maxVertice);
    EXPECT_EQ(Depth(*rig.octree.RootNode()), 1);
    int children = 0;
    for (const auto& c : rig.octree.RootNode()->Children) children += c ? 1 : 0;
    EXPECT_EQ(children, 8);
  }
}

TEST(SectorOctree, MergedBuffersWhenEveryChildIsInView) {
  TOctreeRig rig;
  rig.FillOctants();
  rig.octree.BuildOctree(&rig.root, 1, 1, 5000);
  // Eight leaves each get a buffer, and the root gets one merged buffer of 8 triangles x 3 = 24
  // rows, which makes 9. All start hidden.
  rig.octree.BuildVBOs(false);
  TVESectorOctreeNode& root = *rig.octree.RootNode();
  ASSERT_EQ(root.Content.VBOs.size(), 1u);
  EXPECT_EQ(root.Content.VBOs[0]->Rows(), 24u);  // every child's triangle, merged
  EXPECT_EQ(rig.octree.VBOs().size(), 9u);
  for (TVEVBO* vbo : rig.octree.VBOs()) EXPECT_TRUE(vbo->Hidden);

  // Looking down -z from z = 5: the whole tree, then only x < -0.05.
  TGLMatrixf4 view = TMatrix4::Identity();
  // The camera sits at z = 5 looking down -z. The orthographic box spans x from -2 to the case's
  // right edge.
  TMatrix4::Translate(view, {0, 0, -5});
  struct Case {
    float right;
    std::size_t listed;
    bool rootListed;
  } cases[] = {{2, 1, true}, {-0.05f, 4, false}};
  for (const Case& c : cases) {
    TVEFrustum frustum;
    frustum.CalcFrustumFromMatrices(OrthoMatrix(-2, c.right, -2, 2, 0.1, 100), view);
    std::vector<IVESectorNode*> list;
    rig.octree.CheckVisibilty(frustum, list);
    EXPECT_EQ(list.size(), c.listed);
    EXPECT_EQ(std::find(list.begin(), list.end(), &root) != list.end(), c.rootListed);
    // Everything is hidden again before enabling this case's list, so the checks see only what the
    // list turned on.
    for (TVEVBO* vbo : rig.octree.VBOs()) vbo->Hidden = true;
    for (IVESectorNode* n : list) n->SetVBOsEnabled(true);
    for (const auto& child : root.Children) {
      const bool drawn = !child->Content.VBOs[0]->Hidden;
      EXPECT_EQ(drawn, !c.rootListed && child->Position.x < 0);
    }
    EXPECT_EQ(!root.Content.VBOs[0]->Hidden, c.rootListed);
  }
}

// The walk skips the box tests below a node wholly in view; its list must be
// the one that testing every node gives, from cameras inside, beside and far
// off the tree, and a list handed in with entries keeps the same rule.
TEST(SectorOctree, VisibleNodesAsIfEveryNodeWereTested) {
  // Visits every child without stopping early, so all visible leaves get listed. When every
  // present child is visible and the node has buffers, any of its children already in the list,
  // including ones handed in, are replaced by the node itself. A node out of view returns false
  // and adds nothing.
  const std::function<bool(TVESectorOctreeNode&, const TVEFrustum&, std::vector<IVESectorNode*>&)> reference =
      [&reference](TVESectorOctreeNode& node, const TVEFrustum& frustum, std::vector<IVESectorNode*>& list) {
        if (!node.IsVisibleFromFrustum(frustum)) return false;
        bool all = true;
        for (auto& c : node.Children)
          if (c && !reference(*c, frustum, list)) all = false;
        if (all && !node.Content.VBOs.empty()) {
          std::erase_if(list, [&node](const IVESectorNode* n) {
            return std::any_of(node.Children.begin(), node.Children.end(),
                               [n](const auto& c) { return c.get() == n; });
          });
          list.push_back(&node);
        }
        return true;
      };
  TOctreeRig rig;
  rig.FillOctants();
  // With levels 2..2 each filled octant splits once more, giving the depth of 2 checked next.
  rig.octree.BuildOctree(&rig.root, 2, 2, 5000);
  rig.octree.BuildVBOs(false);
  TVESectorOctreeNode& root = *rig.octree.RootNode();
  ASSERT_EQ(Depth(root), 2);
  IVESectorNode* grandchild = nullptr;
  for (const auto& c : root.Children[3]->Children)
    if (c && !grandchild) grandchild = c.get();
  ASSERT_NE(grandchild, nullptr);
  int cases = 0, wholeTree = 0, partly = 0;
  for (const TGLVectorf3 eye : {TGLVectorf3{0, 0, 0}, TGLVectorf3{0.3f, -0.2f, 0.9f}, TGLVectorf3{0, 0, 4},
                                TGLVectorf3{3, 1, 2}, TGLVectorf3{-6, -5, 0.5f}, TGLVectorf3{0.9f, 0.9f, -3}})
    for (const TGLVectorf3 target : {TGLVectorf3{0, 0, 0}, TGLVectorf3{1, 0.5f, -1}, TGLVectorf3{-4, 2, 1}})
      for (double fov : {30.0, 90.0}) {
        // An eye on its target has no view direction, so the pair is skipped.
        if (Vec3Distance(eye, target) < 1e-3f) continue;
        TGLMatrixf4 view = TVEPointView::LookAtMatrix(eye, target, {0, 1, 0});
        TMatrix4::Translate(view, {-eye.x, -eye.y, -eye.z});
        TVEFrustum frustum;
        frustum.CalcFrustumFromMatrices(PerspectiveMatrix(fov, 1, 0.05, 100), view);
        SCOPED_TRACE(testing::Message() << "eye " << eye.x << "," << eye.y << "," << eye.z << " target " << target.x
                                        << "," << target.y << "," << target.z << " fov " << fov);
        for (bool handedIn : {false, true}) {
          // Handed in: a child of the root and a leaf further down.
          std::vector<IVESectorNode*> start;
          // One entry is a child of the root, which a whole-tree result must replace. The other is
          // a grandchild elsewhere in the tree.
          if (handedIn) start = {root.Children[0].get(), grandchild};
          std::vector<IVESectorNode*> expected = start, got = start;
          const bool seen = reference(root, frustum, expected);
          // Both the return value and the final list, in order, must match the reference walk.
          EXPECT_EQ(rig.octree.RootNode()->CheckVisibility(frustum, got), seen);
          EXPECT_EQ(got, expected);
          ++cases;
          // The root last in the list means the walk merged the whole tree. A visible result with
          // some other entry last means only part of the tree was in view.
          wholeTree += !expected.empty() && expected.back() == &root ? 1 : 0;
          partly += seen && !expected.empty() && expected.back() != &root ? 1 : 0;
        }
      }
  // The cameras cover both paths: the whole tree in view and part of it.
  EXPECT_GT(wholeTree, 0);
  EXPECT_GT(partly, 0);
  // 6 eyes x 3 targets x 2 angles x 2 starts is 72. Eye and target both at the origin drop 4,
  // leaving 68.
  EXPECT_GT(cases, 60);
}

TEST(SectorOctree, SetMaterialReachesTheManagedObjectsBuffers) {
  TOctreeRig rig;
  auto* o = NewChild<TVELObject>(rig.root, "o");
  AddTriangleAt(*o, {0, 0, 0});
  rig.root.Apply(false, true);
  rig.octree.BuildOctree(&rig.root, 0, 4, 5000);
  rig.octree.BuildVBOs(false);
  TVEMapSector sector(nullptr);
  TVEMapSectorList sectors{&sector, nullptr};
  sector.Octree.SetVBOLib(&rig.lib);
  // Marking sets the object's Sectors field to this list.
  rig.octree.MarkObjectsAsManaged(&sectors);
  EXPECT_EQ(o->Sectors, &sectors);
  o->Sectors = nullptr;
  TVEMaterial material;
  // The material reaches the one buffer the build put in the library.
  rig.octree.SetMaterial(o, &material);
  ASSERT_EQ(rig.lib.Count(), 1);
  EXPECT_EQ(rig.lib.GetMati(0), &material);
  // The library falls from one entry to none.
  rig.octree.Clear();
  EXPECT_EQ(rig.lib.Count(), 0);  // cleared nodes release their buffers
}

// Buffers of an object with a material hand their texture sets to the
// material's handlers; without one they keep the buffer's own.
TEST(SectorOctree, BuffersOfAMaterialActivateThroughItsHandlers) {
  using Handler = void (*)(TVEVBO&, TVEShaderLib*, GLint, GLenum, GLsizei, std::uintptr_t, int, int);
  TOctreeRig rig;
  TVEMaterial material;
  auto* lit = NewChild<TVELObject>(rig.root, "lit");
  AddTriangleAt(*lit, {-0.5f, 0, 0});
  lit->Vertice.SetMaterial(&material);
  auto* plain = NewChild<TVELObject>(rig.root, "plain");
  AddTriangleAt(*plain, {0.5f, 0, 0});
  rig.root.Apply(false, true);
  rig.octree.BuildOctree(&rig.root, 1, 1, 5000);  // leaves and the root's merged buffers
  rig.octree.BuildVBOs(false);
  int lits = 0;
  for (TVEVBO* vbo : rig.octree.VBOs()) lits += vbo->AObject == lit ? 1 : 0;
  ASSERT_GE(lits, 2);
  // lits counts a subset of VBOs(), so the unsigned subtraction cannot wrap.
  ASSERT_GE(rig.octree.VBOs().size() - lits, 2u);
  const auto target = [](const TVEVBOElementHandler& h) {
    const Handler* f = h.target<Handler>();
    return f ? *f : nullptr;
  };
  for (TVEVBO* vbo : rig.octree.VBOs()) {
    const bool withMaterial = vbo->AObject == lit;
    SCOPED_TRACE(withMaterial ? "lit" : "plain");
    EXPECT_EQ(target(vbo->ActivateElementHandler()),
              withMaterial ? &BindTexCoordArrays : &TVEVBO::DefaultActivateTexCoords);
    EXPECT_EQ(target(vbo->DeactivateElementHandler()),
              withMaterial ? &UnbindTexCoordArrays : &TVEVBO::DefaultDeactivateTexCoords);
  }
}

// ---- octree records

namespace {

// The object the names records refer to: "tri", two triangles.
TVELObject* AddRecordObject(TOctreeRig& rig) {
  auto* tri = NewChild<TVELObject>(rig.root, "tri");
  AddTriangleAt(*tri, {0, 0, 0});
  AddTriangleAt(*tri, {0.6f, 0.6f, 0.6f});
  rig.root.Apply(false, true);
  return tri;
}

}  // namespace

TEST(SectorOctree, RecordsRoundTripAndResolve) {
  TOctreeRig rig;
  TVELObject* tri = AddRecordObject(rig);

  // The fixture must be read to its very end, with no trailing bytes left.
  TMemoryStream in(OctreeFile("octree_names.dat"));
  rig.octree.LoadFromStream(in, &rig.root);
  EXPECT_EQ(in.GetPosition(), in.GetSize());
  const TVESectorOctreeNode& root = *rig.octree.RootNode();
  EXPECT_EQ(root.Children[0], nullptr);
  ASSERT_NE(root.Children[1], nullptr);
  ASSERT_NE(root.Children[5], nullptr);
  EXPECT_EQ(root.Children[1]->Parent, &root);
  EXPECT_EQ(root.Children[1]->Content.Elements[0]->Object, tri);
  EXPECT_FLOAT_EQ(root.Children[5]->Corners[7].x, 1);  // bounds recomputed
  // Kept to compare against the tree after a save and reload.
  const std::vector<std::int32_t> read = AllIndices(root);

  // Saved as content version 2 (GUIDs) and read back: the same tree.
  TMemoryStream saved;
  // Saved, rewound, and read into an octree with no buffer library.
  rig.octree.SaveToStream(saved);
  saved.SetPosition(0);
  TVESectorOctree back(nullptr);
  back.LoadFromStream(saved, &rig.root);
  EXPECT_EQ(AllIndices(*back.RootNode()), read);
  EXPECT_EQ(back.RootNode()->Children[5]->Content.Elements[0]->Object, tri);
}

// A list longer than one block of a stream that does not know its length,
// read from a file: whole in one piece, and refused when the file is cut
// inside it.
TEST(SectorOctree, LongIndexListFromAFile) {
  TOctreeRig rig;
  TVELObject* tri = AddRecordObject(rig);
  TMemoryStream in(OctreeFile("octree_names.dat"));
  rig.octree.LoadFromStream(in, &rig.root);
  auto& indices = rig.octree.RootNode()->Children[1]->Content.Elements[0]->Indices;
  indices.clear();
  // Values 0..2 stay within the six vertices of "tri", so only the length of the list is unusual.
  for (int i = 0; i < 100000; ++i) indices.push_back(i % 3);
  TMemoryStream saved;
  rig.octree.SaveToStream(saved);
  const std::string& bytes = saved.Bytes();
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vx_octree_long_" + std::to_string(::getpid()) + ".dat");
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "whole");
    // The cut case writes only the first half of the saved bytes.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(cut ? bytes.size() / 2 : bytes.size()));
    TVEFileStream stream(TVEURL::URL("file:///" + file.string()), false, true);
    TVESectorOctree back(nullptr);
    if (cut) {
      // A truncated file must end in EReadError rather than a partial tree.
      EXPECT_THROW(back.LoadFromStream(stream, &rig.root), EReadError);
    } else {
      back.LoadFromStream(stream, &rig.root);
      EXPECT_EQ(AllIndices(*back.RootNode()), AllIndices(*rig.octree.RootNode()));
      EXPECT_EQ(back.RootNode()->Children[1]->Content.Elements[0]->Object, tri);
    }
  }
  // EXPECT failures do not leave the test, so the file is removed after either case.
  std::filesystem::remove(file);
}

TEST(SectorOctree, UnresolvedNameKeepsAnEntityWithoutObjectThatDrawsNothing) {
  TOctreeRig rig;
  auto* tri = NewChild<TVELObject>(rig.root, "tri");
  AddTriangleAt(*tri, {0, 0, 0});
  rig.root.Apply(false, true);
  TMemoryStream in(OctreeFile("octree_unresolved.dat"));
  rig.octree.LoadFromStream(in, &rig.root);
  const auto& elements = rig.octree.RootNode()->Content.Elements;
  ASSERT_EQ(elements.size(), 2u);
  // The element whose name found no object stays in place with a null Object.
  EXPECT_EQ(elements[0]->Object, nullptr);
  EXPECT_EQ(elements[1]->Object, tri);
  rig.octree.BuildVBOs(false);
  ASSERT_EQ(rig.octree.VBOs().size(), 1u);
  // Only the resolved element gets a buffer.
  EXPECT_EQ(rig.octree.VBOs()[0]->AObject, tri);
}

TEST(SectorOctree, MalformedRecordsAreRefused) {
  struct Case {
    const char* file;
    // Cases with a nil message accept an EReadError of any text. Any other exception must come
    // from a case with a message and carry exactly that message.
    const char* message;  // nil: the stream's read error of any text
  } cases[] = {
      {"octree_version2.dat", "Incompatible stream version"},
      {"octree_content_v3.dat", "Incompatible stream version"},
      {"octree_child_flag2.dat", "Invalid octree node"},
      {"octree_nested_257.dat", "Sector octree nested too deep"},
      {"octree_bad_index.dat", "Invalid vertex index"},
      {"octree_huge_entities.dat", nullptr},
      {"octree_huge_indices.dat", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TOctreeRig rig;
    auto* tri = NewChild<TVELObject>(rig.root, "tri");
    AddTriangleAt(*tri, {0, 0, 0});
    rig.root.Apply(false, true);
    TMemoryStream in(OctreeFile(c.file));
    // EReadError is caught first, so its own handler decides how it is checked. Returning normally
    // is itself a failure.
    try {
      rig.octree.LoadFromStream(in, &rig.root);
      ADD_FAILURE() << "read";
    } catch (const EReadError& e) {
      if (c.message) {
        EXPECT_STREQ(e.what(), c.message);
      }
    } catch (const std::exception& e) {
      ASSERT_NE(c.message, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  TOctreeRig rig;
  TMemoryStream deep(OctreeFile("octree_nested_256.dat"));
  // 256 nested levels load, where 257 are refused. Counting the root as depth 0, they give a depth
  // of 255.
  rig.octree.LoadFromStream(deep, &rig.root);
  EXPECT_EQ(Depth(*rig.octree.RootNode()), 255);
}

// ---- sectors and portals

namespace {

// Rooms A, B, C of 2 x 2 x 2 along x; portals A|B at x = 2 and B|C at x = 4,
// each a square over y, z in 0.5..1.5 with the room at lower x in front.
// Every room holds a small triangle of static geometry at its centre.
struct TRooms {
  // Rooms and portals are linked first, then the root is applied, and only then is each room's
  // octree built from the shared geometry and given buffers.
  TRooms() {
    geometry = NewChild<TVELObject>(root, "geometry");
    for (int i = 0; i < 3; ++i) {
      // Room i spans x from 2i to 2i + 2, with y and z from 0 to 2.
      const float x = 2.0f * i;
      rooms[i] = NewChild<TVEMapSector>(root, std::string(1, char('A' + i)));
      AddInwardBox(*rooms[i], {x, 0, 0}, {x + 2, 2, 2});
      // All three rooms put their buffers in the one shared library.
      rooms[i]->Octree.SetVBOLib(&lib);
      auto* stuff = NewChild<TVELObject>(*geometry, "stuff" + std::to_string(i));
      // Each triangle lies near its room's centre (2i + 1, 1, 1), inside that room's box only.
      AddTri(*stuff, {x + 1, 0.9f, 0.9f}, {x + 1.2f, 0.9f, 0.9f}, {x + 1, 1.1f, 0.9f});
    }
    for (int i = 0; i < 2; ++i) {
      portals[i] = NewChild<TVEMapPortal>(root, "P" + std::to_string(i));
      // Portal i sits at x = 2(i + 1) with room i in front and room i + 1 behind. Both rooms list
      // it.
      AddPortalSquare(*portals[i], 2.0f * (i + 1));
      portals[i]->FrontSector = rooms[i];
      portals[i]->BackSector = rooms[i + 1];
      rooms[i]->Portals.push_back(portals[i]);
      rooms[i + 1]->Portals.push_back(portals[i]);
    }
    root.Apply(false, true);
    for (TVEMapSector* room : rooms) {
      room->BuildOctree(geometry);
      room->Octree.BuildVBOs(false);
    }
    // The order in which the walk is given the rooms.
    list = {rooms[0], rooms[1], rooms[2]};
  }
  // Looking from eye to target, 90 degrees.
  void Look(const TGLVectorf3& eye, const TGLVectorf3& target) {
    // The view matrix gets the translation by minus the eye after the look-at. The combined matrix
    // and the frustum both go to the static walk, which fills visibility.
    TGLMatrixf4 view = TVEPointView::LookAtMatrix(eye, target, {0, 1, 0});
    TMatrix4::Translate(view, Vec3Scale(eye, -1));
    const TGLMatrixf4 projection = PerspectiveMatrix(90, 1, 0.05, 100);
    matrix = TMatrix4::Mul(view, projection);
    frustum.CalcFrustumFromMatrices(projection, view);
    TVEMapSector::CheckVisibility(eye, matrix, frustum, visibility, list);
  }
  // Names in the order the walk added their sectors.
  std::vector<std::string> Seen() const {
    std::vector<std::string> out;
    for (int i = 0; i < visibility.Count(); ++i) out.push_back(visibility.Sectors(i)->Name());
    return out;
  }

  TVEVBOLib lib;
  TVELObject root{nullptr};
  TVELObject* geometry;
  std::array<TVEMapSector*, 3> rooms{};
  std::array<TVEMapPortal*, 2> portals{};
  TVEMapSectorList list;
  TGLMatrixf4 matrix{};
  TVEFrustum frustum;
  TVEMapSectorVisibility visibility;
};

using Names = std::vector<std::string>;

}  // namespace

TEST(MapSector, PointsInsideTheInwardHull) {
  TRooms r;
  TGLVectorf3 hit{};
  // Both ends lie in rooms A and B. At y 0.8 the line crosses the square, while at y 0.2 it passes
  // below it.
  EXPECT_TRUE(r.portals[0]->IntersectLine({1, 0.8f, 1.1f}, {3, 0.8f, 1.1f}, hit));
  EXPECT_FALSE(r.portals[0]->IntersectLine({1, 0.2f, 1}, {3, 0.2f, 1}, hit));
  EXPECT_TRUE(r.rooms[0]->PointInSector({1, 1, 1}));
  EXPECT_FALSE(r.rooms[0]->PointInSector({3, 1, 1}));
  // A point on the wall plane x = 2 is not inside A.
  EXPECT_FALSE(r.rooms[0]->PointInSector({2, 1, 1}));  // on the wall
  EXPECT_TRUE(r.portals[0]->PointInFront({1, 1, 1}));
  EXPECT_FALSE(r.portals[0]->PointInFront({3, 1, 1}));
}

TEST(MapSector, PortalWalk) {
  TRooms r;
  // From A looking +x the walk goes through both portals in turn.
  r.Look({0.5f, 1, 1}, {5, 1, 1});
  EXPECT_EQ(r.Seen(), (Names{"A", "B", "C"}));
  ASSERT_NE(r.visibility.Nodes(r.rooms[1]), nullptr);
  // All of B is in view, so B lists just its octree root.
  EXPECT_EQ(*r.visibility.Nodes(r.rooms[1]), std::vector<IVESectorNode*>{r.rooms[1]->Octree.RootNode()});
  // Unhides B's buffers.
  r.visibility.AssignVisibility(true);
  EXPECT_FALSE(r.rooms[1]->Octree.VBOs()[0]->Hidden);

  // Looking away: the portals are behind the viewer.
  r.Look({1.5f, 1, 1}, {0, 1, 1});
  EXPECT_EQ(r.Seen(), (Names{"A"}));
  // Inside no sector: nothing.
  r.Look({-5, 1, 1}, {5, 1, 1});
  EXPECT_EQ(r.Seen(), Names{});

  // With the portal disabled the walk stays in A, and B has no node list at all.
  r.portals[0]->Enabled = false;
  r.Look({0.5f, 1, 1}, {5, 1, 1});
  EXPECT_EQ(r.Seen(), (Names{"A"}));
  EXPECT_EQ(r.visibility.Nodes(r.rooms[1]), nullptr);
  r.portals[0]->Enabled = true;

  // Closed from its back side: passes only from the back into the front.
  r.portals[0]->BackEnabled = false;
  r.Look({0.5f, 1, 1}, {5, 1, 1});
  EXPECT_EQ(r.Seen(), (Names{"A"}));
  r.Look({3.5f, 1, 1}, {0, 1, 1});
  EXPECT_EQ(r.Seen(), (Names{"B", "A"}));
}

// Sets keep plain pointers to sectors and their octree nodes: a freed sector
// leaves every set listing it (twice too), the others keeping their order
// and nodes, so no read reaches its memory.
TEST(MapSector, AFreedSectorLeavesTheSetsListingIt) {
  TRooms r;
  r.Look({0.5f, 1, 1}, {5, 1, 1});
  ASSERT_EQ(r.Seen(), (Names{"A", "B", "C"}));
  TVEMapSectorVisibility twice, without;
  // AddSector returns the sector's node list for filling. B is added twice and C once between
  // them.
  for (TVEMapSector* s : {r.rooms[1], r.rooms[2], r.rooms[1]}) twice.AddSector(s) = {s->Octree.RootNode()};
  without.AddSector(r.rooms[0]) = {r.rooms[0]->Octree.RootNode()};
  const std::vector<IVESectorNode*> lastNodes = *r.visibility.Nodes(r.rooms[2]);

  delete r.rooms[1];
  // A and C keep their order and C keeps its nodes. With only two sectors left, index 2 gives
  // nullptr.
  EXPECT_EQ(r.Seen(), (Names{"A", "C"}));
  EXPECT_EQ(*r.visibility.Nodes(r.rooms[2]), lastNodes);
  EXPECT_EQ(r.visibility.Sectors(2), nullptr);
  // Both of B's entries go, leaving only C.
  ASSERT_EQ(twice.Count(), 1);
  EXPECT_EQ(twice.Sectors(0), r.rooms[2]);
  EXPECT_EQ(without.Count(), 1);
  // What reads the nodes reads only the live sectors'.
  r.visibility.AssignVisibility(true);
  EXPECT_FALSE(r.rooms[2]->Octree.VBOs()[0]->Hidden);
  // Both sets hold C's root, so they overlap. A's set shares no sector with the C-only set.
  EXPECT_TRUE(twice.VisibleNodesOverlappingWithState(r.visibility));
  EXPECT_FALSE(without.VisibleNodesOverlappingWithState(twice));
  // The entity's storage is used again by the next fill.
  r.rooms[1] = nullptr;
  r.list = {r.rooms[0], r.rooms[2]};
  r.Look({0.5f, 1, 1}, {5, 1, 1});
  EXPECT_EQ(r.Seen(), (Names{"A"}));
}

// An octree cleared, rebuilt or freed frees its nodes: they leave every set
// listing them (the sector stays, with the nodes of other trees), so what
// reads the nodes next reads no freed memory.
TEST(MapSector, FreedOctreeNodesLeaveTheSets) {
  // Each step frees rig's old nodes a different way: emptying the tree, building over it, or
  // destroying the whole rig.
  enum class Step { Clear, Rebuild, Free };
  for (const Step step : {Step::Clear, Step::Rebuild, Step::Free}) {
    SCOPED_TRACE(static_cast<int>(step));
    auto rig = std::make_unique<TOctreeRig>();
    rig->FillOctants();
    rig->octree.BuildOctree(&rig->root, 1, 1, 5000);
    TOctreeRig kept;
    kept.FillOctants();
    kept.octree.BuildOctree(&kept.root, 1, 1, 5000);
    TVESectorOctreeNode* root = rig->octree.RootNode();
    TVESectorOctreeNode* leaf = nullptr;
    for (auto& c : root->Children)
      if (c && !leaf) leaf = c.get();
    ASSERT_NE(leaf, nullptr);
    TVEMapSector s(nullptr);
    TVEMapSectorVisibility set;
    // The set mixes two nodes of rig's tree with the root of an unrelated tree, and only the
    // latter must survive.
    set.AddSector(&s) = {leaf, kept.octree.RootNode(), root};

    if (step == Step::Clear) rig->octree.Clear();
    if (step == Step::Rebuild) rig->octree.BuildOctree(&rig->root, 1, 1, 5000);
    if (step == Step::Free) rig.reset();
    ASSERT_EQ(set.Count(), 1);
    EXPECT_EQ(*set.Nodes(&s), (std::vector<IVESectorNode*>{kept.octree.RootNode()}));
    // Must touch only the surviving node.
    set.AssignVisibility(true);
  }
}

TEST(MapSector, PortalLeftOfTheClipRectangleStopsTheWalk) {
  TRooms r;
  // From inside B looking +x, C is reached through the second portal.
  r.Look({2.5f, 1, 1}, {5, 1, 1});
  EXPECT_EQ(r.Seen(), (Names{"B", "C"}));  // C lies in the frustum
  TVEMapSectorVisibility visibility;
  visibility.AddSector(r.rooms[1]);
  TVESectorQuery query;
  query.Viewpoint = {2.5f, 1, 1};
  query.Matrix = r.matrix;
  // Run on B alone with this narrowed rectangle, the walk adds no sector beyond B.
  query.Left = 0.9f;  // the portal projects round the centre, left of this
  r.rooms[1]->ExecuteQuery(query, visibility);
  EXPECT_EQ(visibility.Count(), 1);
}

TEST(MapSector, PointMightSeePoint) {
  TRooms r;
  struct Case {
    const char* name;
    TGLVectorf3 a, b;
    bool want;
  } cases[] = {
      {"one room", {0.5f, 1, 1}, {1.5f, 0.2f, 0.2f}, true},
      {"both outside", {-5, 1, 1}, {-6, 3, 1}, true},
      {"one outside", {1, 1, 1}, {-5, 1, 1}, true},
      {"through the portal", {1, 0.8f, 1.1f}, {3, 0.8f, 1.1f}, true},
      {"beside the portal", {0.2f, 0.2f, 0.2f}, {3.8f, 0.2f, 0.2f}, false},
      {"through two portals", {1, 0.8f, 1.1f}, {5, 0.8f, 1.1f}, true},
      {"back the same way", {5, 0.8f, 1.1f}, {1, 0.8f, 1.1f}, true},
  };
  // Pairs with an end outside every room give true. A straight line from A's corner into B misses
  // the portal square, so it gives false.
  for (const Case& c : cases) EXPECT_EQ(TVEMapSector::PointMightSeePoint(c.a, c.b, r.list), c.want) << c.name;
  r.portals[0]->BackEnabled = false;
  const TGLVectorf3 inA{1, 0.8f, 1.1f}, inB{3, 0.8f, 1.1f};
  // With the back side closed, A cannot see into B, while B still sees into A.
  EXPECT_FALSE(TVEMapSector::PointMightSeePoint(inA, inB, r.list));
  EXPECT_TRUE(TVEMapSector::PointMightSeePoint(inB, inA, r.list));
  // Code below the engine library asks through the hook.
  RegisterWorldServices();
  EXPECT_TRUE(SectorPointMightSeePoint(inB, inA, &r.list));
  EXPECT_FALSE(SectorPointMightSeePoint(inA, inB, &r.list));
}

TEST(MapSector, RingPathsEnterNoSectorTwice) {
  // A and B joined by two portals, B-C and C-A by one each.
  TVEMapSector a(nullptr), b(nullptr), c(nullptr);
  TVEMapPortal p1(nullptr), p2(nullptr), p3(nullptr), p4(nullptr);
  const auto join = [](TVEMapPortal& p, TVEMapSector& front, TVEMapSector& back) {
    p.FrontSector = &front;
    p.BackSector = &back;
    front.Portals.push_back(&p);
    back.Portals.push_back(&p);
  };
  // From A there are 7 paths: A; B by p1 then C; B by p2 then C; C by p4 then B. Each path stops
  // where the only way on leads back into its own chain.
  join(p1, a, b);
  join(p2, a, b);
  join(p3, b, c);
  join(p4, c, a);
  TVESectorPathTree tree(&a);
  // Fills the path tree from A, its root.
  a.PathToSector(nullptr, tree.RootNode);
  std::vector<TVESectorPathNode*> nodes;
  for (TVEMapSector* s : {&a, &b, &c}) tree.RootNode.CollectNodesWithSector(s, nodes);
  EXPECT_EQ(nodes.size(), 7u);
  // No node's sector may already appear among its own ancestors.
  for (TVESectorPathNode* n : nodes)
    EXPECT_FALSE(n->Parent() && n->Parent()->SectorInTree(n->Sector)) << n->Sector;
  EXPECT_TRUE(tree.RootNode.ReachesSector(&c));
}

TEST(MapSector, VisibleNodesOverlap) {
  TOctreeRig rig;
  auto* o = NewChild<TVELObject>(rig.root, "o");
  // Triangles in three octants, two at low y and z and one in the far corner, so only some child
  // slots are filled.
  for (float x : {-0.8f, 0.7f}) AddTriangleAt(*o, {x, -0.8f, -0.8f}, 0.1f);
  AddTriangleAt(*o, {0.7f, 0.7f, 0.7f}, 0.1f);
  rig.root.Apply(false, true);
  rig.octree.BuildOctree(&rig.root, 2, 2, 5000);
  TVESectorOctreeNode* root = rig.octree.RootNode();
  std::vector<TVESectorOctreeNode*> children;
  for (auto& c : root->Children)
    if (c) children.push_back(c.get());
  ASSERT_GE(children.size(), 2u);
  TVESectorOctreeNode *child = children[0], *other = children[1];
  TVESectorOctreeNode* grandchild = nullptr;
  // Takes the last filled child slot under child.
  for (auto& g : child->Children)
    if (g) grandchild = g.get();
  ASSERT_NE(grandchild, nullptr);
  TVEMapSector s(nullptr), t(nullptr);
  // Builds a set holding one sector with the given nodes.
  const auto set = [](TVEMapSector* sector, std::vector<IVESectorNode*> nodes) {
    auto v = std::make_unique<TVEMapSectorVisibility>();
    v->AddSector(sector) = std::move(nodes);
    return v;
  };
  // Within one sector, a node overlaps its own descendants in either order and overlaps itself.
  // Sibling children do not overlap, and sets of different sectors never do, even with the same
  // node.
  EXPECT_TRUE(set(&s, {root})->VisibleNodesOverlappingWithState(*set(&s, {grandchild})));
  EXPECT_TRUE(set(&s, {grandchild})->VisibleNodesOverlappingWithState(*set(&s, {root})));
  EXPECT_TRUE(set(&s, {child})->VisibleNodesOverlappingWithState(*set(&s, {child})));
  EXPECT_FALSE(set(&s, {child})->VisibleNodesOverlappingWithState(*set(&s, {other})));
  EXPECT_FALSE(set(&s, {root})->VisibleNodesOverlappingWithState(*set(&t, {root})));
}
