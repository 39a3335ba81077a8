// Vertex caches on two threads at once take full-size chunks from the
// process's one pool and give them back (this program also runs under
// ThreadSanitizer).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <thread>

#include "Engine/renderer/VEVBOLib.h"

using namespace vesk;

namespace {

// Each round holds enough records for two full-size chunks past the small
// ones; a record handed out must be cleared whichever thread used the chunk.
std::size_t RunRounds(std::uint32_t mark) {
  std::size_t dirty = 0;
  const std::size_t records = 3 * std::size_t{TVEVertexCache::FullChunkRecords()};
  for (int round = 0; round < 4; ++round) {
    TVEVertexCache cache;
    for (std::size_t i = 0; i < records; ++i) {
      TVEVertex* v = cache.GetVertex();
      if (v->Row != 0 || v->HasColor) ++dirty;
      v->Row = mark;
      v->HasColor = true;
      if (i % 3 == 0) cache.ReleaseVertex(v);
    }
  }
  return dirty;
}

TEST(VertexChunkPoolThreads, TwoThreadsShareThePoolAndGetClearedRecords) {
  std::size_t dirtyA = 0, dirtyB = 0;
  std::thread other([&] { dirtyB = RunRounds(2); });
  dirtyA = RunRounds(1);
  other.join();
  EXPECT_EQ(dirtyA, 0u);
  EXPECT_EQ(dirtyB, 0u);
  EXPECT_GT(TVEVertexCache::PooledBytes(), 0u);
  EXPECT_LE(TVEVertexCache::PooledBytes(), kVertexChunkPoolBytes);
}

}  // namespace
