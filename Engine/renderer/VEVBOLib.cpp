/*
 * The VBO library keeps entries pairing a material with a buffer and frees the buffers only when
 * OwnsObjects is set. The vertex cache hands out records first from its free list, then from
 * untouched block records, then from growing chunks kept sorted by address. Chunks of 8192 records
 * or more come from a process-wide pool of 2 MiB huge-page mappings that outlives every cache.
 * Freed chunk records are linked into a spare list that lives inside the freed storage.
 */
#include "Engine/renderer/VEVBOLib.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__; Clang reports AddressSanitizer through __has_feature.
#define VX_VBO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_VBO_ASAN 1
#endif
#endif
#ifdef VX_VBO_ASAN
#include <sanitizer/asan_interface.h>
#define VX_VBO_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define VX_VBO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
// Without the sanitizer these marks do nothing, but their arguments still count as used.
#define VX_VBO_POISON(p, n) ((void)(p), (void)(n))
#define VX_VBO_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#include "Engine/renderer/VEMaterial.h"
#include "Engine/util/VEHostObjects.h"

namespace vesk {

TVEVBOLib::~TVEVBOLib() {
  VEForgetHostObject(this);
  Clear();
}

TVEVBOLibEntry& TVEVBOLib::AddNew() {
  FEntries.push_back(std::make_unique<TVEVBOLibEntry>());
  Changed = true;
  return *FEntries.back();
}

// A material already present is not added twice. The name takes the entry count before adding: the
// first entry gets "vbo:0".
void TVEVBOLib::Add(TVEMaterial* material) {
  if (IndexOf(material) >= 0) return;
  const std::string name = "vbo:" + std::to_string(FEntries.size());
  TVEVBOLibEntry& entry = AddNew();
  entry.Material = material;
  entry.VBO = new TVEVBO(name);
}

bool TVEVBOLib::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  // Without ownership only the entry goes; the buffer is left to whoever owns it.
  if (OwnsObjects) delete FEntries[static_cast<std::size_t>(index)]->VBO;
  FEntries.erase(FEntries.begin() + index);
  Changed = true;
  return true;
}

bool TVEVBOLib::Delete(TVEMaterial* material) { return Delete(IndexOf(material)); }

void TVEVBOLib::Clear() {
  // Works from the back so the indexes still to be deleted stay valid.
  for (int i = Count() - 1; i >= 0; --i) Delete(i);
  Changed = true;
}

// GetVBO(nullptr) also creates an entry, since IndexOf matches a nil material.
TVEVBO* TVEVBOLib::GetVBO(TVEMaterial* material) {
  if (IndexOf(material) < 0) Add(material);
  return GetVBOi(IndexOf(material));
}

TVEVBO* TVEVBOLib::GetVBOi(int index) const {
  const TVEVBOLibEntry* e = GetItemI(index);
  return e ? e->VBO : nullptr;
}

TVEMaterial* TVEVBOLib::GetMati(int index) const {
  const TVEVBOLibEntry* e = GetItemI(index);
  return e ? e->Material : nullptr;
}

const TVEVBOLibEntry* TVEVBOLib::GetItemI(int index) const {
  return index >= 0 && index < Count() ? FEntries[static_cast<std::size_t>(index)].get() : nullptr;
}

// Searches from the back, so among equal names the entry added last wins.
TVEVBO* TVEVBOLib::GetVBON(const std::string& name) const {
  for (int i = Count() - 1; i >= 0; --i) {
    TVEVBO* vbo = FEntries[static_cast<std::size_t>(i)]->VBO;
    if (vbo && vbo->Name() == name) return vbo;
  }
  return nullptr;
}

int TVEVBOLib::IndexOf(const TVEMaterial* material) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FEntries[static_cast<std::size_t>(i)]->Material == material) return i;
  return -1;
}

int TVEVBOLib::IndexOf(const TVEVBO* vbo) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FEntries[static_cast<std::size_t>(i)]->VBO == vbo) return i;
  return -1;
}

// Sorts drawn buffers (enabled and not hidden) before the rest, then entries with a material
// before nil ones, then by CompareMaterials. std::sort is not stable, so entries that compare
// equal may change order.
void TVEVBOLib::OrderByMaterial() {
  const auto drawn = [](const TVEVBOLibEntry& e) { return e.VBO && e.VBO->Enabled && !e.VBO->Hidden; };
  const auto compare = [&](const TVEVBOLibEntry& a, const TVEVBOLibEntry& b) {
    const bool da = drawn(a), db = drawn(b);
    if (da != db) return da ? -1 : 1;
    if (a.Material == b.Material) return 0;
    if (!a.Material || !b.Material) return a.Material ? -1 : 1;
    return CompareMaterials(a.Material, b.Material);
  };
  std::sort(FEntries.begin(), FEntries.end(),
            [&](const auto& a, const auto& b) { return compare(*a, *b) < 0; });
  Changed = false;
}

void TVEVBOLib::MarkVBOAsUnchanged() {
  for (const auto& e : FEntries)
    if (e->VBO) e->VBO->Changed = false;
}

// Copies pointers only; with onlyWithRows, entries with no buffer or no rows are skipped.
void TVEVBOLib::CopyFrom(const TVEVBOLib& source, bool onlyWithRows) {
  for (const auto& e : source.FEntries) {
    if (onlyWithRows && (!e->VBO || e->VBO->Rows() == 0)) continue;
    TVEVBOLibEntry& copy = AddNew();
    copy.Material = e->Material;
    copy.VBO = e->VBO;
  }
}

bool TVEVBOLib::HasVBOWithFixedMaterial() const {
  return std::any_of(FEntries.begin(), FEntries.end(), [](const auto& e) {
    return e->VBO && e->Material && e->VBO->Enabled && e->Material->IsFixed;
  });
}

// The same capacity keeps everything as it is. Any other value discards the old block and its free
// list; zero or below leaves no block. Untouched records are handed out from the top: capacity 4
// yields indexes 3, 2, 1, 0.
void TVEVertexCache::SetCapacity(int capacity) {
  if (capacity == FCapacity) return;
  FBlock.reset();
  FFree.clear();
  FIsFree.clear();
  FCapacity = FFresh = 0;
  if (capacity <= 0) return;
  FBlock = std::make_unique<TVEVertex[]>(static_cast<std::size_t>(capacity));
  FCapacity = FFresh = capacity;
  FIsFree.assign(static_cast<std::size_t>(capacity), true);
}

namespace {
// A full-size chunk is one huge page: a large import faults in its records
// 2 MiB at a time instead of 4 KiB.
constexpr std::size_t kVertexChunkBytes = std::size_t{2} << 20;
constexpr std::uint32_t kVertexSmallChunkMax = 1024;  // below the allocator's mapping threshold
// Records a cache holds before its chunks are full-size: small primitives
// keep small chunks.
constexpr std::uint32_t kVertexMapAfter = 8192;
constexpr std::uint32_t kVertexFullChunk = kVertexChunkBytes / sizeof(TVEVertex);
static_assert(alignof(TVEVertex) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "chunk storage is not aligned for records");
static_assert(kVertexChunkPoolBytes % kVertexChunkBytes == 0);

// Example: a mapping at 1 MiB past a 2 MiB boundary gets its first 1 MiB unmapped and its last 1
// MiB unmapped, leaving one aligned 2 MiB span.
void* MapVertexChunk() {
  // Twice the size, trimmed to a 2 MiB boundary: a huge page needs it.
  const std::size_t span = 2 * kVertexChunkBytes;
  void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  const auto base = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = (base + kVertexChunkBytes - 1) & ~std::uintptr_t{kVertexChunkBytes - 1};
  if (aligned > base) ::munmap(p, aligned - base);
  if (base + span > aligned + kVertexChunkBytes)
    ::munmap(reinterpret_cast<void*>(aligned + kVertexChunkBytes), base + span - aligned - kVertexChunkBytes);
#ifdef MADV_HUGEPAGE
  // Refused where there are no transparent huge pages: then 4 KiB pages serve.
  ::madvise(reinterpret_cast<void*>(aligned), kVertexChunkBytes, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

// Full-size chunks of caches gone, kept for the next caches of any thread up
// to kVertexChunkPoolBytes: unmapped, the next import would fault them in
// again. Never destroyed, so caches freed late at exit still find it.
struct TVEVertexChunkPool {
  static constexpr std::size_t kMax = kVertexChunkPoolBytes / kVertexChunkBytes;
  std::mutex Lock;
  void* Kept[kMax];
  std::size_t Count = 0;

  static TVEVertexChunkPool& Get() {
    // Allocated and never deleted, so the pool outlives every static destructor.
    static TVEVertexChunkPool* pool = new TVEVertexChunkPool;
    return *pool;
  }
  // A kept chunk is unpoisoned before reuse; only when none is kept is a new one mapped, outside
  // the lock.
  void* Take() {
    {
      std::lock_guard<std::mutex> hold(Lock);
      if (Count > 0) {
        void* chunk = Kept[--Count];
        VX_VBO_UNPOISON(chunk, kVertexChunkBytes);
        return chunk;
      }
    }
    return MapVertexChunk();
  }
  // Kept chunks are poisoned, so a stale access to a freed cache is reported; a chunk beyond the
  // pool's limit is unmapped.
  void Give(void* chunk) {
    {
      std::lock_guard<std::mutex> hold(Lock);
      if (Count < kMax) {
        VX_VBO_POISON(chunk, kVertexChunkBytes);
        Kept[Count++] = chunk;
        return;
      }
    }
    ::munmap(chunk, kVertexChunkBytes);
  }
  std::size_t Bytes() {
    std::lock_guard<std::mutex> hold(Lock);
    return Count * kVertexChunkBytes;
  }
};
}  // namespace

std::size_t TVEVertexCache::PooledBytes() { return TVEVertexChunkPool::Get().Bytes(); }

std::uint32_t TVEVertexCache::FullChunkRecords() { return kVertexFullChunk; }

TVEVertexCache::TChunk::~TChunk() {
  if (!Records) return;
  if (Mapped)
    TVEVertexChunkPool::Get().Give(Records);
  else
    ::operator delete(static_cast<void*>(Records));
}

// Once this body ends, the chunks are freed by their own destructors, which send mapped chunks to
// the pool.
TVEVertexCache::~TVEVertexCache() {
  // Records still handed out die with their chunk, as block records do.
  for (const auto& chunk : FChunks)
    for (std::uint32_t i = 0; i < chunk->Used; ++i)
      if (!chunk->IsFree[i]) std::destroy_at(chunk->Records + i);
}

// Block records come back cleared from ReleaseVertex, and untouched block records were never used;
// chunk records are built new.
TVEVertex* TVEVertexCache::GetVertex() {
  TVEVertex* vertex;
  if (!FFree.empty()) {
    vertex = FFree.back();
    FFree.pop_back();
  } else if (FFresh > 0) {
    vertex = &FBlock[static_cast<std::size_t>(--FFresh)];
  } else {
    return FromChunk();
  }
  FIsFree[static_cast<std::size_t>(vertex - FBlock.get())] = false;
  return vertex;
}

TVEVertex* TVEVertexCache::FromChunk() {
  TVEVertex* slot;
  TChunk* chunk;
  // Reuses the most recently released chunk record; ChunkOf finds its chunk so its free flag can
  // be cleared.
  if (FSpare) {
    slot = reinterpret_cast<TVEVertex*>(FSpare);
    VX_VBO_UNPOISON(slot, sizeof(TVEVertex));
    FSpare = FSpare->Next;
    chunk = ChunkOf(slot);
  } else {
    if (!FOpen || FOpen->Used == FOpen->Size) {
      // Grows with the records made so far, so a large import takes few
      // chunks, and a small primitive's unused tail stays small. Raw
      // storage: a record is constructed when handed out, not cleared first.
      auto fresh = std::make_unique<TChunk>();
      std::uint32_t size;
      // Sizes follow the count FChunked: 64, 64, 128, 256, 512, then 1024 each until 8192 records
      // exist; after that each chunk is one full 2 MiB chunk.
      if (FChunked >= kVertexMapAfter) {
        size = kVertexFullChunk;
        fresh->Records = static_cast<TVEVertex*>(TVEVertexChunkPool::Get().Take());
        fresh->Mapped = true;
      } else {
        size = std::clamp<std::uint32_t>(FChunked, 64u, kVertexSmallChunkMax);
        fresh->Records = static_cast<TVEVertex*>(::operator new(std::size_t{size} * sizeof(TVEVertex)));
      }
      fresh->Size = size;
      fresh->IsFree.assign(size, false);
      TChunk* open = fresh.get();
      const std::less<const TVEVertex*> before;
      // Inserting at the position ordered by address keeps FChunks sorted, which ChunkOf's binary
      // search relies on.
      const auto at = std::upper_bound(FChunks.begin(), FChunks.end(), open->Records,
                                       [&](const TVEVertex* p, const auto& c) { return before(p, c->Records); });
      FChunks.insert(at, std::move(fresh));
      FOpen = open;
      FChunked += size;
    }
    chunk = FOpen;
    slot = chunk->Records + chunk->Used++;
  }
  chunk->IsFree[static_cast<std::size_t>(slot - chunk->Records)] = false;
  return ::new (static_cast<void*>(slot)) TVEVertex();
}

TVEVertexCache::TChunk* TVEVertexCache::ChunkOf(const TVEVertex* vertex) const {
  // std::less: a total order also for addresses outside the chunks.
  const std::less<const TVEVertex*> before;
  auto at = std::upper_bound(FChunks.begin(), FChunks.end(), vertex,
                             [&](const TVEVertex* p, const auto& c) { return before(p, c->Records); });
  // The candidate is the last chunk starting at or below the address; it matches only below Used,
  // so slots never handed out are not matched.
  if (at == FChunks.begin()) return nullptr;
  TChunk* chunk = (--at)->get();
  return before(vertex, chunk->Records + chunk->Used) ? chunk : nullptr;
}

void TVEVertexCache::ReleaseVertex(TVEVertex* vertex) {
  if (!vertex) return;
  // std::less: a total order also for addresses outside the block.
  const std::less<const TVEVertex*> before;
  // Checked first; a record that lies neither in the block nor in a chunk is deleted with delete.
  const bool inBlock = FBlock && !before(vertex, FBlock.get()) && before(vertex, FBlock.get() + FCapacity);
  if (!inBlock) {
    TChunk* chunk = FChunks.empty() ? nullptr : ChunkOf(vertex);
    if (!chunk) {
      delete vertex;
      return;
    }
    const auto index = static_cast<std::size_t>(vertex - chunk->Records);
    // A second release of a chunk record is ignored. Otherwise the record is destroyed and its
    // storage becomes a spare-list link.
    if (chunk->IsFree[index]) return;
    chunk->IsFree[index] = true;
    std::destroy_at(vertex);
    FSpare = ::new (static_cast<void*>(vertex)) TSpare{FSpare};
    // A stale use of the record is reported, not read as a fresh one.
    VX_VBO_POISON(reinterpret_cast<unsigned char*>(vertex) + sizeof(TSpare), sizeof(TVEVertex) - sizeof(TSpare));
    return;
  }
  const auto index = static_cast<std::size_t>(vertex - FBlock.get());
  if (FIsFree[index]) return;
  *vertex = TVEVertex();
  FIsFree[index] = true;
  FFree.push_back(vertex);
}

bool TVEVertexVBO::IsCompatible(const TVEVBO& vbo, const TVEVertex& vertex) {
  const auto count = vbo.GetElementCount();
  if (count == 0) return false;
  const std::size_t sets = vertex.TexCoords.size();
  const bool color = vertex.HasColor;
  // Two columns for position and normal, one for texture when there are sets, and one more for
  // color: no sets and no color expect 2, both expect 4.
  const std::uint32_t expected = 3u + (sets > 0 ? 1u : 0u) - (color ? 0u : 1u);
  if (count != expected) return false;
  if (count == 2) return true;
  if (color && vbo.GetColumnDefinition(count - 1).Kind != TVEVBOElementKind::Color) return false;
  if (sets > 0) {
    // With color the texture column comes just before the last, color, column.
    const TVEVBOElement& tex = vbo.GetColumnDefinition(color ? count - 2 : count - 1);
    if (tex.Kind != TVEVBOElementKind::TexCoord) return false;
    if (sets == 1) return tex.Format == TVEVBOElementFormat::TexCoord2f && tex.ComponentCount == 2;
    return tex.Format == TVEVBOElementFormat::TexCoord4f && tex.ComponentCount == 4;
  }
  return true;
}

std::uint32_t TVEVertexVBO::DeclareElements(TVEVBO& vbo, const TVEVertex& vertex) {
  using K = TVEVBOElementKind;
  using F = TVEVBOElementFormat;
  const auto sets = static_cast<std::uint32_t>(vertex.TexCoords.size());
  // Position and normal take three floats each, 24 bytes. Two sets with color: 24 + 32 + 16 = 72.
  std::uint32_t size = 24;
  vbo.AddElementType(K::Vertex, F::Vertex3f, TVEVBODataType::Float, 3);
  vbo.AddElementType(K::Normal, F::Vertex3f, TVEVBODataType::Float, 3);
  if (sets == 1) {
    vbo.AddElementType(K::TexCoord, F::TexCoord2f, TVEVBODataType::Float, 2);
    size += 8;
  } else if (sets > 1) {
    vbo.AddElementType(K::TexCoord, F::TexCoord4f, TVEVBODataType::Float, 4);
    size += 16 * sets;
  }
  if (vertex.HasColor) {
    vbo.AddElementType(K::Color, F::Color4f, TVEVBODataType::Float, 4);
    size += 16;
  }
  return size;
}

}  // namespace vesk
