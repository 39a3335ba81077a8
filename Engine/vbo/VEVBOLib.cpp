/*
 * Keeps a list of material/buffer pairs, one per material when added through Add or GetVBO, and
 * finds entries by material, buffer or buffer name. Each change to the list sets Changed, and
 * OrderByMaterial clears it after sorting drawn entries to the front, grouped by material. Buffers
 * are deleted with their entry only while OwnsObjects is set, and CopyFrom shares another list's
 * buffers. TVEVertexCache hands out vertex records from one preallocated block through a free list
 * and allocates single records once the block runs out. TVEVertexVBO checks or declares the buffer
 * columns that match a vertex's texture sets and color.
 */
#include "Engine/vbo/VEVBOLib.h"

#include <algorithm>
#include <functional>

#include "Engine/vbo/VEMaterial.h"
#include "Engine/foundation/util/VEHostObjects.h"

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

void TVEVBOLib::Add(TVEMaterial* material) {
  // A material already listed is not added again.
  if (IndexOf(material) >= 0) return;
  // The number is the count before the new entry, so the fourth entry is named "vbo:3".
  const std::string name = "vbo:" + std::to_string(FEntries.size());
  TVEVBOLibEntry& entry = AddNew();
  entry.Material = material;
  entry.VBO = new TVEVBO(name);
}

bool TVEVBOLib::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  // The entry itself is freed by the erase; the material is never deleted here.
  if (OwnsObjects) delete FEntries[static_cast<std::size_t>(index)]->VBO;
  FEntries.erase(FEntries.begin() + index);
  Changed = true;
  return true;
}

bool TVEVBOLib::Delete(TVEMaterial* material) { return Delete(IndexOf(material)); }

void TVEVBOLib::Clear() {
  // Deleting from the back means no later entry shifts during the loop; Changed is set even when
  // the list was already empty.
  for (int i = Count() - 1; i >= 0; --i) Delete(i);
  Changed = true;
}

TVEVBO* TVEVBOLib::GetVBO(TVEMaterial* material) {
  if (IndexOf(material) < 0) Add(material);
  // After Add the new entry is last, and the second lookup finds it there.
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
  // Any out-of-range index, including the -1 from a failed IndexOf, answers nullptr.
  return index >= 0 && index < Count() ? FEntries[static_cast<std::size_t>(index)].get() : nullptr;
}

TVEVBO* TVEVBOLib::GetVBON(const std::string& name) const {
  // The search runs from the back, so when two buffers share a name the later one is found.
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

void TVEVBOLib::OrderByMaterial() {
  // Drawn entries sort first; among entries with the same drawn state, equal materials compare
  // equal, entries with a material go before those without, and the rest is up to
  // CompareMaterials. For example, hidden/mat1, drawn/no material and drawn/mat2 end up as
  // drawn/mat2, drawn/no material, hidden/mat1. std::sort is not stable, so equal entries may
  // swap.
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

void TVEVBOLib::CopyFrom(const TVEVBOLib& source, bool onlyWithRows) {
  // By index up to the count before: copying from itself grows the list read.
  const std::size_t count = source.FEntries.size();
  for (std::size_t i = 0; i < count; ++i) {
    const TVEVBOLibEntry& e = *source.FEntries[i];
    // With onlyWithRows, entries with no buffer or an empty one are skipped.
    if (onlyWithRows && (!e.VBO || e.VBO->Rows() == 0)) continue;
    TVEVBOLibEntry& copy = AddNew();
    copy.Material = e.Material;
    copy.VBO = e.VBO;
  }
}

bool TVEVBOLib::HasVBOWithFixedMaterial() const {
  return std::any_of(FEntries.begin(), FEntries.end(), [](const auto& e) {
    // Hidden buffers count here; only Enabled is checked.
    return e->VBO && e->Material && e->VBO->Enabled && e->Material->IsFixed;
  });
}

void TVEVertexCache::SetCapacity(int capacity) {
  // The same capacity keeps the block and every record handed out.
  if (capacity == FCapacity) return;
  FBlock.reset();
  FFree.clear();
  FIsFree.clear();
  FCapacity = FFresh = 0;
  // With zero or a negative capacity the cache stays empty, and GetVertex allocates every record
  // on the heap.
  if (capacity <= 0) return;
  FBlock = std::make_unique<TVEVertex[]>(static_cast<std::size_t>(capacity));
  FCapacity = FFresh = capacity;
  FIsFree.assign(static_cast<std::size_t>(capacity), true);
}

TVEVertex* TVEVertexCache::GetVertex() {
  TVEVertex* vertex;
  // Released records are reused first, the most recent one first; then fresh ones from the top
  // index down (capacity 3 gives indexes 2, 1, 0); then heap records, which are never tracked.
  if (!FFree.empty()) {
    vertex = FFree.back();
    FFree.pop_back();
  } else if (FFresh > 0) {
    vertex = &FBlock[static_cast<std::size_t>(--FFresh)];
  } else {
    return new TVEVertex();
  }
  FIsFree[static_cast<std::size_t>(vertex - FBlock.get())] = false;
  return vertex;
}

void TVEVertexCache::ReleaseVertex(TVEVertex* vertex) {
  if (!vertex) return;
  // std::less: a total order also for addresses outside the block.
  const std::less<const TVEVertex*> before;
  // The range is half-open: FBlock + FCapacity is already outside.
  const bool inBlock = FBlock && !before(vertex, FBlock.get()) && before(vertex, FBlock.get() + FCapacity);
  if (!inBlock) {
    delete vertex;
    return;
  }
  const auto index = static_cast<std::size_t>(vertex - FBlock.get());
  // A second release of the same block record is ignored, so it cannot be handed out twice.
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
  // Position and normal, plus one column for any texture sets and one for color: two sets with
  // color give 3 + 1 - 0 = 4.
  const std::uint32_t expected = 3u + (sets > 0 ? 1u : 0u) - (color ? 0u : 1u);
  if (count != expected) return false;
  // Only position and normal are expected, and their kinds are not checked.
  if (count == 2) return true;
  // Color, when present, must be the last column, with the texture column right before it.
  if (color && vbo.GetColumnDefinition(count - 1).Kind != TVEVBOElementKind::Color) return false;
  if (sets > 0) {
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
  // Position and normal are three 4-byte floats each: 12 + 12.
  std::uint32_t size = 24;
  vbo.AddElementType(K::Vertex, F::Vertex3f, TVEVBODataType::Float, 3);
  vbo.AddElementType(K::Normal, F::Vertex3f, TVEVBODataType::Float, 3);
  // One texture set with color gives 24 + 8 + 16 = 48 bytes.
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
