#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "Engine/renderer/VEFrustum.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/vbo/VEFrustumData.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/shading/VEShaderProperty.h"
#include "Engine/vbo/VEVBOAdapter.h"
#include "Engine/vbo/VEVBOLib.h"
#include "VEGLTestFixture.h"
#include "tests/Engine/foundation/util/linear_growth.h"

namespace vesk::test {
namespace {

using F = TVEVBOElementFormat;

TEST(VBOLibTest, EntriesAreNamedAndFoundFromTheEnd) {
  TVEMaterial a, b;
  TVEVBOLib lib;
  lib.Add(&a);
  lib.Add(&a);
  lib.Add(&b);
  ASSERT_EQ(lib.Count(), 2);
  EXPECT_EQ(lib.GetVBOi(0)->Name(), "vbo:0");
  EXPECT_EQ(lib.GetVBOi(1)->Name(), "vbo:1");
  EXPECT_EQ(lib.GetVBON("vbo:1"), lib.GetVBO(&b));
  EXPECT_EQ(lib.GetVBON("VBO:1"), nullptr);
  EXPECT_EQ(lib.GetVBOi(2), nullptr);
  EXPECT_EQ(lib.GetMati(-1), nullptr);
  TVEMaterial c;
  TVEVBO* made = lib.GetVBO(&c);
  EXPECT_EQ(lib.Count(), 3);
  EXPECT_EQ(lib.IndexOf(made), 2);
  EXPECT_TRUE(lib.Delete(&a));
  EXPECT_FALSE(lib.Delete(5));
  EXPECT_EQ(lib.IndexOf(&b), 0);
}

TEST(VBOLibTest, OrderByMaterialPutsDrawnDecalLayersAndUnblendedFirst) {
  TVEMaterial blended, plain, decal, fixed;
  blended.BlendFunc->Enabled = true;
  decal.DecalLayer = 1;
  fixed.IsFixed = true;
  TVEVBOLib lib;
  lib.Add(&decal);
  lib.Add(&blended);
  lib.Add(nullptr);
  lib.Add(&plain);
  lib.Add(&fixed);
  TVEVBO* hidden = lib.GetVBO(&fixed);
  hidden->Hidden = true;
  EXPECT_TRUE(lib.Changed);
  lib.OrderByMaterial();
  EXPECT_FALSE(lib.Changed);
  const std::vector<TVEMaterial*> expected = {&plain, &blended, &decal, nullptr, &fixed};
  for (int i = 0; i < lib.Count(); ++i) EXPECT_EQ(lib.GetMati(i), expected[static_cast<std::size_t>(i)]) << i;
  // A hidden buffer still counts for fixed materials; a disabled one does not.
  EXPECT_TRUE(lib.HasVBOWithFixedMaterial());
  hidden->Enabled = false;
  EXPECT_FALSE(lib.HasVBOWithFixedMaterial());
}

TEST(VBOLibTest, CopyFromSharesBuffersWithRows) {
  TVEMaterial a, b;
  TVEVBOLib source;
  TVEVBO* withRows = source.GetVBO(&a);
  withRows->AddElementType(TVEVBOElementKind::Vertex, F::Vertex3f, TVEVBODataType::Float, 3);
  withRows->WriteVec3f(F::Vertex3f, {1, 2, 3});
  source.GetVBO(&b);
  TVEVBOLib copy;
  copy.OwnsObjects = false;
  copy.CopyFrom(source, true);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.GetVBOi(0), withRows);
  copy.CopyFrom(source, false);
  EXPECT_EQ(copy.Count(), 3);
}

TEST(VertexCacheTest, StackOfRecordsAndOverflow) {
  TVEVertexCache cache;
  cache.SetCapacity(2);
  TVEVertex* a = cache.GetVertex();
  TVEVertex* b = cache.GetVertex();
  TVEVertex* extra = cache.GetVertex();
  EXPECT_EQ(cache.NextFree(), -1);
  a->TexCoords.resize(2);
  b->Position = {1, 2, 3};
  cache.ReleaseVertex(extra);
  cache.ReleaseVertex(b);
  cache.ReleaseVertex(a);
  EXPECT_EQ(cache.NextFree(), 1);
  TVEVertex* again = cache.GetVertex();
  EXPECT_EQ(again, a);
  EXPECT_TRUE(again->TexCoords.empty());
  EXPECT_EQ(cache.GetVertex()->Position[0], 0.0f);
}

// Texture sets live in the record up to two, on the heap beyond: growing
// past two, copying, moving and pushing one of its own sets keep every value.
TEST(VertexTexCoordSetsTest, SpillToTheHeapKeepsEverySet) {
  for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}}) {
    SCOPED_TRACE(count);
    TVETexCoordSets sets;
    for (std::size_t i = 0; i < count; ++i) sets.push_back({float(i), float(i) + 0.5f, 0, 1});
    sets.push_back(sets[0]);  // may move the storage it is read from
    const auto expect = [&](const TVETexCoordSets& s) {
      ASSERT_EQ(s.size(), count + 1);
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(s[i].y, float(i) + 0.5f) << i;
      EXPECT_EQ(s[count].y, 0.5f);
    };
    expect(sets);
    TVETexCoordSets copy = sets;
    copy[0].x = 9;
    EXPECT_EQ(sets[0].x, 0.0f);
    TVETexCoordSets moved = std::move(copy);
    EXPECT_EQ(moved[0].x, 9.0f);
    moved = sets;
    expect(moved);
    sets.resize(count + 3);
    EXPECT_EQ(sets[count + 2].y, 0.0f);
    sets = {{7, 7, 7, 7}};
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].w, 7.0f);
  }
}

TEST(VertexCacheTest, RecordsComeBackInAnyOrder) {
  TVEVertexCache cache;
  cache.SetCapacity(4);
  std::vector<TVEVertex*> taken;
  for (int i = 0; i < 4; ++i) taken.push_back(cache.GetVertex());
  for (int i = 0; i < 4; ++i) taken[static_cast<std::size_t>(i)]->Row = static_cast<std::uint32_t>(i + 1);
  // The first and the third back, the third twice: two free records, no more.
  cache.ReleaseVertex(taken[0]);
  cache.ReleaseVertex(taken[2]);
  cache.ReleaseVertex(taken[2]);
  EXPECT_EQ(cache.NextFree(), 1);
  TVEVertex* x = cache.GetVertex();
  TVEVertex* y = cache.GetVertex();
  EXPECT_EQ((std::set<TVEVertex*>{x, y}), (std::set<TVEVertex*>{taken[0], taken[2]}));
  EXPECT_EQ(x->Row, 0u);
  EXPECT_EQ(y->Row, 0u);
  // The records still in use are untouched; the next one is new.
  EXPECT_EQ(taken[1]->Row, 2u);
  EXPECT_EQ(taken[3]->Row, 4u);
  TVEVertex* extra = cache.GetVertex();
  EXPECT_EQ(std::count(taken.begin(), taken.end(), extra), 0);
  cache.ReleaseVertex(extra);
  EXPECT_EQ(cache.NextFree(), -1);
}

TEST(VertexCacheTest, RecordsGivenBackComeBeforeUnusedOnes) {
  TVEVertexCache cache;
  cache.SetCapacity(3);
  EXPECT_EQ(cache.NextFree(), 2);
  TVEVertex* a = cache.GetVertex();
  a->Row = 7;
  cache.ReleaseVertex(a);
  EXPECT_EQ(cache.NextFree(), 2);
  EXPECT_EQ(cache.GetVertex(), a);
  EXPECT_EQ(a->Row, 0u);
  TVEVertex* b = cache.GetVertex();
  TVEVertex* c = cache.GetVertex();
  EXPECT_EQ(cache.NextFree(), -1);
  EXPECT_EQ((std::set<TVEVertex*>{a, b, c}).size(), 3u);
  // All three are the block's: given back, they are handed out again.
  for (TVEVertex* v : {c, b}) cache.ReleaseVertex(v);
  EXPECT_EQ(cache.NextFree(), 1);
  EXPECT_EQ(cache.GetVertex(), b);
  EXPECT_EQ(cache.GetVertex(), c);
  TVEVertex* extra = cache.GetVertex();
  EXPECT_EQ((std::set<TVEVertex*>{a, b, c}).count(extra), 0u);
  cache.ReleaseVertex(extra);
  // A new capacity starts a new block with every record unused.
  cache.SetCapacity(1);
  EXPECT_EQ(cache.NextFree(), 0);
}

TEST(VertexVBOTest, LayoutsMatchTheirVertexKind) {
  struct Case {
    int sets;
    bool color;
    std::uint32_t rowSize;
    std::uint32_t elements;
  };
  const Case cases[] = {{0, false, 24, 2}, {1, false, 32, 3}, {3, false, 72, 3}, {1, true, 48, 4}, {2, true, 72, 4}};
  for (const Case& c : cases) {
    TVEVertex v;
    v.TexCoords.resize(static_cast<std::size_t>(c.sets));
    v.HasColor = c.color;
    TVEVBO vbo;
    EXPECT_FALSE(TVEVertexVBO::IsCompatible(vbo, v));
    EXPECT_EQ(TVEVertexVBO::DeclareElements(vbo, v), c.rowSize) << c.sets << c.color;
    EXPECT_EQ(vbo.GetElementCount(), c.elements);
    EXPECT_TRUE(TVEVertexVBO::IsCompatible(vbo, v)) << c.sets << c.color;
  }
  // One texture set against a four-component layout, colour against none.
  TVEVertex one, many, colored;
  one.TexCoords.resize(1);
  many.TexCoords.resize(2);
  colored.TexCoords.resize(2);
  colored.HasColor = true;
  TVEVBO manyVBO;
  TVEVertexVBO::DeclareElements(manyVBO, many);
  EXPECT_FALSE(TVEVertexVBO::IsCompatible(manyVBO, one));
  EXPECT_FALSE(TVEVertexVBO::IsCompatible(manyVBO, colored));
}

TEST(RenderingPartListTest, CacheOverflowSortAndMerge) {
  TVEVBORenderingPartList list;
  for (int i = 0; i < TVEVBORenderingPartList::kCacheSize + 1; ++i) list.Add();
  EXPECT_EQ(list.Cache().FreeCount(), 0);
  EXPECT_EQ(list.Cache().Overflow(), 1);
  list.Clear();
  EXPECT_EQ(list.Cache().Overflow(), 0);
  EXPECT_EQ(list.Cache().FreeCount(), TVEVBORenderingPartList::kCacheSize);
  EXPECT_EQ(list.Items(0), nullptr);

  const std::pair<std::uint32_t, std::uint32_t> ranges[] = {{20, 5}, {0, 10}, {10, 10}, {30, 1}};
  for (const auto& [first, count] : ranges) {
    TVEVBORenderingPart* r = list.Add();
    r->FirstRow = first;
    r->RowCount = count;
  }
  list.Sort();
  list.Merge();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0)->FirstRow, 0u);
  EXPECT_EQ(list.Items(0)->RowCount, 25u);
  EXPECT_EQ(list.Items(1)->FirstRow, 30u);
  TVEVBORenderingPartList copy;
  copy.Assign(list);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Items(1)->RowCount, 1u);
}

TEST(VBOWriterTest, WritersRefuseHalfRowsAndEmptyBuffers) {
  TVEVBO vbo;
  TVEVertex v;
  const std::uint32_t rowSize = TVEVertexVBO::DeclareElements(vbo, v);
  EXPECT_THROW(TVEVBOUpdater(vbo, rowSize, 0), EVEVBOException);
  TVEVBOWriter writer(vbo, rowSize);
  writer.Reserve(100);
  EXPECT_EQ(vbo.Capacity(), 2400u);
  writer.WriteVec3f(F::Vertex3f, {1, 2, 3});
  EXPECT_THROW(TVEVBOWriter(vbo, rowSize), EVEVBOException);
  writer.WriteVec3f(F::Vertex3f, {0, 0, 1});
  EXPECT_EQ(writer.RowsWritten(), 1u);
  TVEVBOUpdater updater(vbo, rowSize, 0);
  updater.WriteVec3f(F::Vertex3f, {7, 7, 7});
  updater.WriteVec3f(F::Vertex3f, {0, 1, 0});
  EXPECT_EQ(updater.RowsUpdated(), 1u);
  EXPECT_EQ(updater.GetRow(), 1u);
  float x = 0;
  std::memcpy(&x, vbo.Data(), 4);
  EXPECT_EQ(x, 7.0f);
}

TEST(FrustumDataTest, CachedListsLiveWhileTheBufferIsUnchanged) {
  TVEFrustum frustum, other;
  TVEVBO vbo, second;
  TVEFrustumCollection frustums;
  frustums.ResetFrustum(&frustum);  // no data yet: nothing to do, nothing made
  EXPECT_EQ(frustums.Count(), 0u);
  TVEFrustumData& data = frustums.GetItem(&frustum);
  EXPECT_EQ(&frustums.GetItem(&frustum), &data);
  EXPECT_EQ(data.Frustum, &frustum);
  TVEFrustumVBOPartData& parts = data.VBOParts.GetItem(&vbo);
  EXPECT_EQ(parts.Stamp, 0u);

  TVEVBORenderingPartList visible, target;
  visible.Add()->RowCount = 6;
  vbo.MarkModified();
  parts.Store(visible);
  EXPECT_EQ(parts.Stamp, vbo.ModificationCount());
  ASSERT_TRUE(parts.TryReuse(target));
  EXPECT_EQ(target.Count(), 1);
  EXPECT_EQ(target.Items(0)->RowCount, 6u);
  // A change of the buffer outdates the list.
  vbo.MarkModified();
  target.Clear();
  EXPECT_FALSE(parts.TryReuse(target));
  EXPECT_EQ(target.Count(), 0);

  // Both reset calls mark stale; other buffers and frustums keep theirs.
  struct Case {
    const char* name;
    std::function<void()> reset;
    bool firstStale, secondStale, otherStale;
  };
  TVEFrustumVBOPartData& secondParts = data.VBOParts.GetItem(&second);
  TVEFrustumVBOPartData& otherParts = frustums.GetItem(&other).VBOParts.GetItem(&vbo);
  const Case cases[] = {
      {"buffer in one frustum", [&] { data.ResetVBOPart(&vbo); }, true, false, false},
      {"buffer in every frustum", [&] { frustums.ResetVBOPart(&vbo); }, true, false, true},
      {"frustum", [&] { frustums.ResetFrustum(&frustum); }, true, true, false},
  };
  for (const Case& c : cases) {
    second.MarkModified();
    parts.Store(visible);
    secondParts.Store(visible);
    otherParts.Store(visible);
    c.reset();
    EXPECT_EQ(!parts.TryReuse(target), c.firstStale) << c.name;
    EXPECT_EQ(!secondParts.TryReuse(target), c.secondStale) << c.name;
    EXPECT_EQ(!otherParts.TryReuse(target), c.otherStale) << c.name;
  }
}

// A part that writes `count` rows of one value as a flat strip of quads.
TVEVBOPartWriteCallback Rows(int count, float value) {
  return [count, value](TVEVBOPart&, TVEVBOWriterBase& w) {
    w.Reserve(static_cast<std::uint32_t>(count));
    for (int i = 0; i < count; ++i) {
      w.WriteVec3f(F::Vertex3f, {value, static_cast<float>(i), 0});
      w.WriteVec3f(F::Vertex3f, {0, 0, 1});
    }
  };
}

float FirstX(const TVEVBO& vbo, std::uint32_t row) {
  float x = 0;
  std::memcpy(&x, vbo.Data() + row * vbo.RowSize(), 4);
  return x;
}

// Parts freed in a teardown (a level's objects) leave their rows until it
// ends; then every part left behind the first freed row is written again
// once, however many went and in whatever order.
TEST(VBOAdapterTeardownTest, PartsBehindFreedOnesAreWrittenAgainOnce) {
  TVEVertex vertex;
  // n parts freed front to back, each followed by one that stays.
  const auto rewrites = [&](int n) {
    TVEVBOLib vbos;
    TVEVBOAdapterLib lib(vbos);
    TVEVBOAdapter* adapter = lib.GetAdapter(nullptr, vertex);
    std::vector<TVEVBOPart*> freed, kept;
    for (int i = 0; i < n; ++i) {
      freed.push_back(adapter->AddPart(Rows(2, -1.0f - static_cast<float>(i))));
      kept.push_back(adapter->AddPart(Rows(2, static_cast<float>(i))));
    }
    const std::uint64_t before = adapter->Rewrites();
    {
      const TVEVBOTeardown outer;
      const TVEVBOTeardown inner;
      for (TVEVBOPart* p : freed) adapter->RemovePart(p);
    }
    // The parts left close up in their order, each with its own rows.
    EXPECT_EQ(adapter->PartCount(), n);
    EXPECT_EQ(adapter->VBO()->Rows(), 2u * static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i]->FirstRow(), 2 * i);
      EXPECT_EQ(FirstX(*adapter->VBO(), kept[i]->FirstRow()), static_cast<float>(i));
    }
    return adapter->Rewrites() - before;
  };
  ExpectLinearGrowth(rewrites, 20, 64, "parts written again");
}

// Parts added one by one to a shared buffer (an object copied with its
// children) grow it by a share of its size, not to each part's end: the bytes
// allocated for it grow with the rows, and every part keeps its rows.
TEST(VBOAdapterGrowthTest, PartsAddedOneByOneCopyTheBufferAFewTimes) {
  TVEVertex vertex;
  const auto allocated = [&](int n) {
    TVEVBOLib vbos;
    TVEVBOAdapterLib lib(vbos);
    TVEVBOAdapter* adapter = lib.GetAdapter(nullptr, vertex);
    std::vector<TVEVBOPart*> parts;
    std::uint64_t bytes = 0;
    for (int i = 0; i < n; ++i) {
      const std::uint32_t before = adapter->VBO()->Capacity();
      parts.push_back(adapter->AddPart(Rows(3, static_cast<float>(i))));
      if (adapter->VBO()->Capacity() != before) bytes += adapter->VBO()->Capacity();
    }
    EXPECT_EQ(adapter->VBO()->Rows(), 3u * static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i]->FirstRow(), 3 * i);
      EXPECT_EQ(FirstX(*adapter->VBO(), parts[i]->FirstRow() + 2), static_cast<float>(i));
    }
    return bytes;
  };
  ExpectLinearGrowth(allocated, 200, 16, "bytes allocated for the buffer");
}

// Parts removed one at a time, outside a teardown, from the front or the back
// (a parent's children deleted one by one): the parts written again grow with
// the parts removed, and the parts left keep their rows.
TEST(VBOAdapterGrowthTest, RemovingPartsOneByOneWritesAFewAgain) {
  TVEVertex vertex;
  for (const bool frontFirst : {true, false}) {
    SCOPED_TRACE(frontFirst ? "front first" : "back first");
    const auto rewrites = [&](int n) {
      TVEVBOLib vbos;
      TVEVBOAdapterLib lib(vbos);
      TVEVBOAdapter* adapter = lib.GetAdapter(nullptr, vertex);
      std::vector<std::pair<TVEVBOPart*, float>> parts;
      for (int i = 0; i < n; ++i) parts.emplace_back(adapter->AddPart(Rows(2, static_cast<float>(i))), i);
      const std::uint64_t before = adapter->Rewrites();
      for (int left = n; left > 0; --left) {
        if (frontFirst) {
          adapter->RemovePart(parts.front().first);
          parts.erase(parts.begin());
        } else {
          adapter->RemovePart(parts.back().first);
          parts.pop_back();
        }
        if (left % 97 != 0) continue;
        // Now and then: the parts left hold their own rows.
        EXPECT_EQ(adapter->PartCount(), left - 1);
        for (const auto& [part, x] : parts) {
          EXPECT_LE(part->FirstRow() + part->RowCount(), adapter->VBO()->Rows());
          EXPECT_EQ(FirstX(*adapter->VBO(), part->FirstRow()), x);
          EXPECT_EQ(FirstX(*adapter->VBO(), part->FirstRow() + 1), x);
        }
      }
      EXPECT_EQ(adapter->PartCount(), 0);
      EXPECT_EQ(adapter->VBO()->Rows(), 0u);
      return adapter->Rewrites() - before + static_cast<std::uint64_t>(n);
    };
    ExpectLinearGrowth(rewrites, 100, 16, "parts removed and written again");
  }
}

// A part rebuilt inside a teardown closes the freed parts' gaps first: the
// rows of every part stay its own.
TEST(VBOAdapterTeardownTest, RebuildInsideATeardownKeepsEveryPartsRows) {
  TVEVBOLib vbos;
  TVEVBOAdapterLib lib(vbos);
  TVEVertex vertex;
  TVEVBOAdapter* adapter = lib.GetAdapter(nullptr, vertex);
  TVEVBOPart* a = adapter->AddPart(Rows(3, 1));
  TVEVBOPart* b = adapter->AddPart(Rows(3, 2));
  TVEVBOPart* c = adapter->AddPart(Rows(3, 3));
  TVEVBOPart* d = adapter->AddPart(Rows(3, 4));
  TVEVBOPart* e = nullptr;
  {
    const TVEVBOTeardown teardown;
    adapter->RemovePart(b);
    EXPECT_EQ(adapter->VBO()->Rows(), 12u) << "rows stay until the teardown ends";
    c->Rebuild();
    EXPECT_EQ(a->FirstRow(), 0u);
    EXPECT_EQ(d->FirstRow(), 3u);
    EXPECT_EQ(c->FirstRow(), 6u);
    adapter->RemovePart(a);
    e = adapter->AddPart(Rows(3, 5));
    EXPECT_EQ(e->FirstRow(), 9u);
  }
  ASSERT_EQ(adapter->PartCount(), 3);
  EXPECT_EQ(adapter->VBO()->Rows(), 9u);
  const std::pair<TVEVBOPart*, float> parts[] = {{c, 3}, {d, 4}, {e, 5}};
  for (const auto& [part, x] : parts) {
    EXPECT_EQ(part->RowCount(), 3u);
    EXPECT_EQ(FirstX(*adapter->VBO(), part->FirstRow()), x);
    EXPECT_EQ(FirstX(*adapter->VBO(), part->FirstRow() + 2), x);
  }
}

using VBOAdapterTest = GLTest;

// The adapter's built ranges drawn as quads from their positions alone;
// answers the rows DrawAll reports.
std::uint32_t DrawQuads(TVEVBOAdapter& adapter) {
  TVEVBO& vbo = *adapter.VBO();
  vbo.Bind();
  vbo.ActivateElement(nullptr, TVEVBOElementKind::Vertex, 0);
  const std::uint32_t rows = adapter.Rendering().DrawAll(GL_QUADS);
  vbo.DeactivateElement(nullptr, TVEVBOElementKind::Vertex, 0);
  vbo.Unbind();
  return rows;
}

TEST_F(VBOAdapterTest, PartsShareOneBufferAndCloseGaps) {
  TVEVBOLib vbos;
  TVEVBOAdapterLib adapters(vbos);
  TVEMaterial owner;
  TVEVertex vertex;
  TVEVBOAdapter* adapter = adapters.GetAdapter(&owner, vertex);
  EXPECT_EQ(adapters.GetAdapter(&owner, vertex), adapter);
  EXPECT_EQ(vbos.GetVBO(&owner), adapter->VBO());
  EXPECT_EQ(adapter->VBO()->Adapter, adapter);
  TVEVBOPart* first = adapter->AddPart(Rows(10, 1));
  TVEVBOPart* middle = adapter->AddPart(Rows(10, 2));
  TVEVBOPart* last = adapter->AddPart(Rows(5, 3));
  EXPECT_NE(adapter->VBO()->ID(), 0u);
  EXPECT_EQ(last->FirstRow(), 20u);

  // Parts 0-9 and 10-19 (and 20-24) draw as one range.
  TVEVBOAdapterRendering& rendering = adapter->Rendering();
  rendering.Build();
  ASSERT_EQ(rendering.List().Count(), 1);
  EXPECT_EQ(rendering.List().Items(0)->RowCount, 25u);
  EXPECT_TRUE(rendering.CanMultiDraw());

  // A part with its own matrix or enabled properties draws alone, after the merged ranges.
  TGLMatrixf4 m{};
  middle->SetMatrix(m);
  rendering.Build();
  ASSERT_EQ(rendering.List().Count(), 3);
  EXPECT_EQ(rendering.List().Items(2)->Matrix, &middle->Matrix());
  EXPECT_FALSE(rendering.CanMultiDraw());
  middle->ResetMatrix();

  adapter->RemovePart(middle);
  ASSERT_EQ(adapter->PartCount(), 2);
  EXPECT_EQ(last->FirstRow(), 10u);
  EXPECT_EQ(adapter->VBO()->Rows(), 15u);
  EXPECT_EQ(FirstX(*adapter->VBO(), 9), 1.0f);
  EXPECT_EQ(FirstX(*adapter->VBO(), 10), 3.0f);
  EXPECT_TRUE(rendering.Dirty);

  // Rebuilding the first part moves its rows behind the last; removing the
  // last part afterwards keeps them.
  first->Rebuild();
  EXPECT_EQ(last->FirstRow(), 0u);
  EXPECT_EQ(first->FirstRow(), 5u);
  adapter->RemovePart(last);
  EXPECT_EQ(first->FirstRow(), 0u);
  EXPECT_EQ(adapter->VBO()->Rows(), 10u);
  EXPECT_EQ(FirstX(*adapter->VBO(), 9), 1.0f);
}

TEST_F(VBOAdapterTest, MultiDrawRendersEveryRange) {
  TVEVBOLib vbos;
  TVEVBOAdapterLib adapters(vbos);
  TVEVertex vertex;
  TVEVBOAdapter* adapter = adapters.GetAdapter(nullptr, vertex);
  // Four quads in the four corners of the target; the second stays hidden.
  const TGLVectorf2 corners[] = {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}};
  std::vector<TVEVBOPart*> parts;
  for (const TGLVectorf2& c : corners) {
    parts.push_back(adapter->AddPart([c](TVEVBOPart&, TVEVBOWriterBase& w) {
      const TGLVectorf2 quad[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (const TGLVectorf2& q : quad) {
        w.WriteVec3f(F::Vertex3f, {c[0] + q[0], c[1] + q[1], 0});
        w.WriteVec3f(F::Vertex3f, {0, 0, 1});
      }
    }));
  }
  parts[1]->Visible = false;
  TVEVBOAdapterRendering& rendering = adapter->Rendering();
  rendering.Build();
  ASSERT_EQ(rendering.List().Count(), 2);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(0, 1, 0, 1);
  EXPECT_EQ(DrawQuads(*adapter), 12u);
  const TRGBA green{0, 255, 0, 255}, black{0, 0, 0, 255};
  EXPECT_EQ(ReadPixel(4, 4), green);
  EXPECT_EQ(ReadPixel(12, 4), black);
  EXPECT_EQ(ReadPixel(4, 12), green);
  EXPECT_EQ(ReadPixel(12, 12), green);
  EXPECT_EQ(GetInteger(GL_DRAW_INDIRECT_BUFFER_BINDING), 0);
}

// Parts drawn alone: one under its own matrix (moved from the lower left to
// the upper right quarter), one with its own colour property; the merged
// part keeps the current colour and its place. The matrix does not outlive
// its range.
TEST_F(VBOAdapterTest, PartsDrawnAloneTakeTheirMatrixAndProperties) {
  TVEVBOLib vbos;
  TVEVBOAdapterLib adapters(vbos);
  TVEVertex vertex;
  TVEVBOAdapter* adapter = adapters.GetAdapter(nullptr, vertex);
  const auto quad = [](TGLVectorf2 c) {
    return [c](TVEVBOPart&, TVEVBOWriterBase& w) {
      const TGLVectorf2 corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (const TGLVectorf2& q : corners) {
        w.WriteVec3f(F::Vertex3f, {c[0] + q[0], c[1] + q[1], 0});
        w.WriteVec3f(F::Vertex3f, {0, 0, 1});
      }
    };
  };
  TVEVBOPart* moved = adapter->AddPart(quad({-1, -1}));
  TVEVBOPart* red = adapter->AddPart(quad({0, -1}));
  adapter->AddPart(quad({-1, 0}));
  TGLMatrixf4 right = TMatrix4::Identity();
  TMatrix4::Translate(right, {1, 1, 0});
  moved->SetMatrix(right);
  TVEShaderProperties properties;
  auto colour = std::make_unique<TVEMaterialColor>();
  colour->Target = GL_CURRENT_COLOR;
  colour->Value = {1, 0, 0, 1};
  properties.Add(std::move(colour));
  properties.UpdateEnabled();
  red->ShaderProperties = &properties;

  TVEVBOAdapterRendering& rendering = adapter->Rendering();
  rendering.Build();
  ASSERT_EQ(rendering.List().Count(), 3);
  EXPECT_TRUE(rendering.NeedsIndividualDraws());
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  VERenderState().SetMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  VERenderState().SetColor4f(0, 1, 0, 1);
  EXPECT_EQ(DrawQuads(*adapter), 12u);
  const TRGBA green{0, 255, 0, 255}, redPixel{255, 0, 0, 255}, black{0, 0, 0, 255};
  EXPECT_EQ(ReadPixel(4, 4), black) << "the moved part left its rows' place";
  EXPECT_EQ(ReadPixel(12, 12), green) << "the moved part, where its matrix put it";
  EXPECT_EQ(ReadPixel(12, 4), redPixel);
  EXPECT_EQ(ReadPixel(4, 12), green);
  GLfloat modelview[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  EXPECT_EQ(modelview[12], 0.0f);
  EXPECT_EQ(GetInteger(GL_MODELVIEW_STACK_DEPTH), 1);
  red->ShaderProperties = nullptr;
}

// The GL buffer holds the memory copy's rows, as a draw reads them.
void ExpectBufferHoldsTheRows(const TVEVBO& vbo) {
  const std::uint32_t bytes = vbo.Written();
  ASSERT_NE(vbo.ID(), 0u);
  std::vector<std::uint8_t> held(bytes);
  vbo.Bind();
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, bytes, held.data());
  vbo.Unbind();
  EXPECT_EQ(std::memcmp(held.data(), vbo.Data(), bytes), 0) << "the buffer differs from the rows written";
}

// Parts added one by one with a context current (an object copied with its
// children): the bytes sent to GL grow with the rows, not with the rows
// times the parts, and the buffer holds every part's rows.
TEST_F(VBOAdapterTest, PartsAddedWithAContextCurrentUploadLinearly) {
  TVEVertex vertex;
  const auto uploaded = [&](int n) {
    TVEVBOLib vbos;
    TVEVBOAdapterLib lib(vbos);
    TVEVBOAdapter* adapter = lib.GetAdapter(nullptr, vertex);
    for (int i = 0; i < n; ++i) adapter->AddPart(Rows(3, static_cast<float>(i)));
    const TVEVBO& vbo = *adapter->VBO();
    EXPECT_EQ(vbo.Rows(), 3u * static_cast<std::uint32_t>(n));
    ExpectBufferHoldsTheRows(vbo);
    return vbo.UploadedBytes();
  };
  ExpectLinearGrowth(uploaded, 100, 16, "bytes uploaded");
}

// Every kind of edit with a context current reaches the buffer: parts added
// while it grows, rewritten in place, rebuilt, and removed (gaps left, then
// closed). After each the buffer holds the memory copy; at the end two quads
// draw where their last edit put them.
TEST_F(VBOAdapterTest, EditsWithAContextCurrentReachTheBuffer) {
  TVEVBOLib vbos;
  TVEVBOAdapterLib adapters(vbos);
  TVEVertex vertex;
  TVEVBOAdapter* adapter = adapters.GetAdapter(nullptr, vertex);
  // The quad follows its corner when written again.
  const auto quad = [](const TGLVectorf2* corner) {
    return [corner](TVEVBOPart&, TVEVBOWriterBase& w) {
      const TGLVectorf2 q[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (const TGLVectorf2& p : q) {
        w.WriteVec3f(F::Vertex3f, {(*corner)[0] + p[0], (*corner)[1] + p[1], 0});
        w.WriteVec3f(F::Vertex3f, {0, 0, 1});
      }
    };
  };
  std::vector<TVEVBOPart*> fillers;
  const auto addFillers = [&](int count) {
    for (int i = 0; i < count; ++i) {
      fillers.push_back(adapter->AddPart(Rows(3, static_cast<float>(fillers.size()))));
      fillers.back()->Visible = false;
    }
  };
  TGLVectorf2 movedCorner{-1, -1}, updatedCorner{0, 0};
  TVEVBOPart* moved = nullptr;
  TVEVBOPart* updated = nullptr;
  const struct {
    const char* name;
    std::function<void()> edit;
  } steps[] = {
      {"fillers", [&] { addFillers(40); }},
      {"first quad", [&] { moved = adapter->AddPart(quad(&movedCorner)); }},
      {"fillers while the buffer grows", [&] { addFillers(400); }},
      {"second quad", [&] { updated = adapter->AddPart(quad(&updatedCorner)); }},
      {"fillers removed from the front",
       [&] {
         for (int i = 0; i < 300; ++i) adapter->RemovePart(fillers[static_cast<std::size_t>(i)]);
         fillers.erase(fillers.begin(), fillers.begin() + 300);
       }},
      {"first quad rebuilt to the lower right",
       [&] {
         movedCorner = {0, -1};
         moved->Rebuild();
       }},
      {"second quad rewritten in place to the upper left",
       [&] {
         updatedCorner = {-1, 0};
         updated->Update();
       }},
      {"a filler removed from the middle", [&] { adapter->RemovePart(fillers[70]); }},
      {"fillers added behind", [&] { addFillers(50); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.edit();
    ExpectBufferHoldsTheRows(*adapter->VBO());
  }
  adapter->Rendering().Build();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  VERenderState().SetMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  VERenderState().SetColor4f(0, 1, 0, 1);
  EXPECT_EQ(DrawQuads(*adapter), 8u);
  const TRGBA green{0, 255, 0, 255}, black{0, 0, 0, 255};
  EXPECT_EQ(ReadPixel(12, 4), green);
  EXPECT_EQ(ReadPixel(4, 12), green);
  EXPECT_EQ(ReadPixel(4, 4), black);
  EXPECT_EQ(ReadPixel(12, 12), black);
}

// A level cleared or freed after its context was released: no GL call, and the
// buffer is deleted when the context is current again.
TEST_F(VBOAdapterTest, ClearedWithNoContextCurrentDeletesLater) {
  TVEVertex vertex;
  GLuint id = 0;
  {
    TVEVBOLib vbos;
    TVEVBOAdapterLib adapters(vbos);
    TVEVBOAdapter* adapter = adapters.GetAdapter(nullptr, vertex);
    adapter->AddPart(Rows(4, 1));
    adapter->AddPart(Rows(4, 2));
    TVEVBOAdapterRendering& rendering = adapter->Rendering();
    rendering.Build();
    ASSERT_TRUE(rendering.CanMultiDraw());
    // The multi-draw makes the command buffer too.
    DrawQuads(*adapter);
    TVEVBO& vbo = *adapter->VBO();
    id = vbo.ID();
    ASSERT_TRUE(glIsBuffer(id));
    Context().DoneCurrent();
    adapter->Clear();
    EXPECT_EQ(vbo.ID(), 0u);
  }
  Context().MakeCurrent();
  EXPECT_FALSE(glIsBuffer(id));
}

}  // namespace
}  // namespace vesk::test
