/*
 * Reads MD3 part files into per-frame vertex arrays, plays a frame range over time, and writes the
 * interpolated frame into a shared vertex buffer or draws it directly. LoadFromBytes checks every
 * block against the file size before copying, and LoadSkin assigns materials through the shared
 * TVEMD3ModelSettings, which owns a front and a back buffer. Update steps the current and next
 * frame; WriteFrameRows turns that state into one row per triangle corner, and Draw and DrawTags
 * render it, nesting linked parts by tag. Large frame blocks pass through a capped cache of freed
 * blocks guarded by a lock.
 */
#include "Engine/engine/models/VEMD3Model.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

#if defined(__SANITIZE_ADDRESS__)
// Set when AddressSanitizer is active, detected through either the GCC macro or the Clang feature
// test; cached blocks are then poisoned.
#define VX_MD3_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_MD3_ASAN 1
#endif
#endif
#ifdef VX_MD3_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/engine/models/VEModelImporter.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace {

// A function-local static, so the 65536-entry table exists on first use; BuildMD3NormalTable fills
// it, indexed latitude × 256 + longitude.
std::array<TGLVectorf3, 256 * 256>& NormalTable() {
  static std::array<TGLVectorf3, 256 * 256> table;
  return table;
}

// Only the letters a to z change; every other byte, including non-ASCII, is copied as it is.
std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string_view Trim(std::string_view s) {
  // NUL counts as blank, so lines padded with NUL trim the same way as lines padded with spaces.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A block of count records of T at offset, or false when it does not lie
// within [0, limit) of the bytes.
// count records of size bytes at offset lie within [0, limit).
bool BlockFits(std::int64_t offset, std::int64_t count, std::size_t size, std::int64_t limit) {
  // Uses a division instead of a product, so huge counts cannot overflow. For example, offset 100,
  // size 8 and limit 180 allow (180 − 100) / 8 = 10 records, so a count of 10 fits and 11 does
  // not.
  return offset >= 0 && count >= 0 && offset <= limit && count <= (limit - offset) / static_cast<std::int64_t>(size);
}

// Copies count records of T byte for byte into out, which is resized to count. When the block does
// not fit, out is left untouched. T must be trivially copyable for the memcpy.
template <class T>
bool ReadBlock(std::string_view bytes, std::int64_t offset, std::int64_t count, std::int64_t limit, std::vector<T>& out) {
  if (!BlockFits(offset, count, sizeof(T), limit)) return false;
  out.resize(static_cast<std::size_t>(count));
  if (count > 0) std::memcpy(out.data(), bytes.data() + offset, static_cast<std::size_t>(count) * sizeof(T));
  return true;
}

// Blocks from this size up are cached; the heap reuses smaller ones itself.
constexpr std::size_t kMD3PooledBlock = std::size_t{64} << 10;
// Room before a cached block for its capacity, keeping new's alignment.
constexpr std::size_t kMD3BlockHeader = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
// The cache holds at most this many blocks; a release into a full cache first frees the oldest.
constexpr std::size_t kMD3CachedBlocks = 64;

struct TMD3FrameCache {
  std::mutex Lock;
  // Block starts (at their header) with their capacities, oldest first.
  std::array<std::pair<void*, std::size_t>, kMD3CachedBlocks> Blocks{};
  std::size_t Count = 0;
  std::size_t Bytes = 0;

  // Shifts the later blocks left, so the order stays oldest first; callers hold Lock.
  void Erase(std::size_t i) {
    Bytes -= Blocks[i].second;
    std::move(Blocks.begin() + static_cast<std::ptrdiff_t>(i) + 1,
              Blocks.begin() + static_cast<std::ptrdiff_t>(Count), Blocks.begin() + static_cast<std::ptrdiff_t>(i));
    --Count;
  }
};

TMD3FrameCache& FrameCache() {
  // Never destroyed: parts may be freed during static destruction.
  static TMD3FrameCache* cache = new TMD3FrameCache;
  return *cache;
}

// Cached blocks are out of bounds for ASan, as freed memory would be.
void PoisonBlock([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes, [[maybe_unused]] bool poison) {
#ifdef VX_MD3_ASAN
  if (poison)
    ASAN_POISON_MEMORY_REGION(block, bytes);
  else
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#endif
}

// How many whole frames one Update may step: a frame rate from an outside
// file must not stall the frame (the rest of the time is dropped).
constexpr int kMaxStepsPerUpdate = 1024;

}  // namespace

void BuildMD3NormalTable() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::array<TGLVectorf3, 256 * 256>& table = NormalTable();
    // The step is 2π/255, so index 255 is a full turn and lands on the same angle as index 0.
    // Latitude 0 gives (0, 0, 1) for any longitude.
    const double step = 2.0 * std::numbers::pi / 255.0;
    for (int i = 0; i < 256; ++i)
      for (int j = 0; j < 256; ++j) {
        const double a = i * step, b = j * step;
        table[static_cast<std::size_t>(i * 256 + j)] = {static_cast<float>(std::sin(a) * std::cos(b)),
                                                         static_cast<float>(std::sin(a) * std::sin(b)),
                                                         static_cast<float>(std::cos(a))};
      }
  });
}

const TGLVectorf3& MD3Normal(std::uint8_t latitude, std::uint8_t longitude) {
  return NormalTable()[static_cast<std::size_t>(latitude) * 256 + longitude];
}

void* AcquireMD3FrameBlock(std::size_t bytes) {
  // Small blocks use plain new, so release must be given the same size to take the matching
  // branch.
  if (bytes < kMD3PooledBlock) return ::operator new(bytes);
  TMD3FrameCache& cache = FrameCache();
  {
    std::lock_guard lock(cache.Lock);
    // The tightest cached block that fits with at most a quarter to spare.
    std::size_t best = cache.Count;
    for (std::size_t i = 0; i < cache.Count; ++i) {
      const std::size_t capacity = cache.Blocks[i].second;
      if (capacity >= bytes && capacity - bytes <= bytes / 4 &&
          (best == cache.Count || capacity < cache.Blocks[best].second))
        best = i;
    }
    if (best != cache.Count) {
      auto* block = static_cast<char*>(cache.Blocks[best].first);
      const std::size_t capacity = cache.Blocks[best].second;
      cache.Erase(best);
      // The reused header still holds the block's first capacity, which release reads back; the
      // whole capacity is unpoisoned, not just the bytes requested.
      PoisonBlock(block + kMD3BlockHeader, capacity, false);
      return block + kMD3BlockHeader;
    }
  }
  // Guards the addition for the header against wrapping around size_t.
  if (bytes > static_cast<std::size_t>(-1) - kMD3BlockHeader) throw std::bad_alloc();
  auto* block = static_cast<char*>(::operator new(bytes + kMD3BlockHeader));
  // The header records the capacity, so release can find it without a lookup.
  std::memcpy(block, &bytes, sizeof bytes);
  return block + kMD3BlockHeader;
}

void ReleaseMD3FrameBlock(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (bytes < kMD3PooledBlock) {
    ::operator delete(p);
    return;
  }
  char* block = static_cast<char*>(p) - kMD3BlockHeader;
  std::size_t capacity = 0;
  std::memcpy(&capacity, block, sizeof capacity);
  // Blocks larger than the whole cache limit are freed at once.
  if (capacity > kMD3FrameCacheLimit) {
    ::operator delete(block);
    return;
  }
  TMD3FrameCache& cache = FrameCache();
  std::lock_guard lock(cache.Lock);
  // The oldest blocks make room.
  while (cache.Count > 0 && (cache.Count == kMD3CachedBlocks || cache.Bytes + capacity > kMD3FrameCacheLimit)) {
    ::operator delete(cache.Blocks[0].first);
    cache.Erase(0);
  }
  // Only the part after the header is poisoned, so the header stays readable.
  PoisonBlock(p, capacity, true);
  cache.Blocks[cache.Count++] = {block, capacity};
  cache.Bytes += capacity;
}

std::size_t MD3FrameCacheBytes() {
  TMD3FrameCache& cache = FrameCache();
  std::lock_guard lock(cache.Lock);
  return cache.Bytes;
}

std::string TVEMD3Mesh::SurfaceName() const {
  // The name field need not end in NUL; strnlen stops at the field's size.
  return std::string(Header.Name, strnlen(Header.Name, sizeof Header.Name));
}

// ---- settings

TVEMD3ModelSettings::TVEMD3ModelSettings(TVEEngineData* engineData) : EngineData(engineData) {
  FrontBuffer = new TVEVBO("md3");
  // One buffer serves as both front and back until BackBuffer is set apart; the destructor deletes
  // the back buffer only when it is distinct, so nothing is deleted twice.
  BackBuffer = FrontBuffer;
}

TVEMD3ModelSettings::~TVEMD3ModelSettings() {
  if (BackBuffer != FrontBuffer) delete BackBuffer;
  delete FrontBuffer;
}

void TVEMD3ModelSettings::SwapBuffers() { std::swap(FrontBuffer, BackBuffer); }

TVEMaterial* TVEMD3ModelSettings::GetMaterial(const std::string& name) {
  if (!EngineData) return nullptr;
  TVEMaterialLib& library = EngineData->Material();
  // The material is looked up by name in the engine's material library; when the library gives no
  // material, null is returned and Materials is unchanged.
  TVEMaterial* material = library.GetItemI(library.IndexOf(name));
  if (!material) return nullptr;
  material->LoadDataIfNeeded(&EngineData->Shader().ShaderDefines());
  // Each material is listed once, however many surfaces use it.
  if (std::find(Materials.begin(), Materials.end(), material) == Materials.end()) Materials.push_back(material);
  return material;
}

// ---- loading

void TVEMD3Model::Clear() {
  Header = {};
  Frames.clear();
  Tags.clear();
  Surfaces.clear();
  TagLinks.clear();
  StartFrame = EndFrame = 0;
  CurrentFrame = NextFrame = TagCurrentFrame = TagNextFrame = 0;
  FrameFactor = TagFactor = Time = 0;
  FirstRow = RowCount = 0;
}

void TVEMD3Model::LoadFromStream(std::unique_ptr<TStream> stream) {
  // A missing stream leaves an empty part.
  if (!stream) {
    Clear();
    return;
  }
  std::string bytes;
  try {
    bytes = ReadStreamRest(*stream);
  } catch (const EVEException&) {
    // A read failure becomes an empty byte string, which LoadFromBytes rejects at the size check,
    // leaving the model cleared.
    bytes.clear();
  }
  // The stream is closed before the bytes are parsed.
  stream.reset();
  LoadFromBytes(bytes);
}

void TVEMD3Model::LoadFromBytes(std::string_view bytes) {
  // Clearing first means that every early return below leaves an empty model.
  Clear();
  // Vertex decoding reads normals from the table, so the table must be filled first.
  BuildMD3NormalTable();
  const auto size = static_cast<std::int64_t>(bytes.size());
  TVEMD3Header header;
  if (size < static_cast<std::int64_t>(sizeof header)) return;
  std::memcpy(&header, bytes.data(), sizeof header);
  // The ident is compared without regard to case, and only version 15 is accepted.
  if (UpperAscii(std::string_view(header.Ident, 4)) != "IDP3" || header.Version != 15) return;
  // Without frames there is no end frame and no vertex to draw.
  if (header.FrameCount <= 0 || header.TagCount < 0 || header.SurfaceCount < 0) return;

  std::vector<TVEMD3BoneFrame> frames;
  std::vector<TVEMD3Tag> tags;
  if (!ReadBlock(bytes, header.OfsFrames, header.FrameCount, size, frames)) return;
  // Tags are stored per frame, with TagCount entries for each frame; the product is taken in 64
  // bits.
  if (!ReadBlock(bytes, header.OfsTags, std::int64_t{header.FrameCount} * header.TagCount, size, tags)) return;

  const std::int64_t frameCount = header.FrameCount;
  std::vector<TVEMD3Mesh> surfaces;
  // Every surface needs a header of its own, so the count is bounded by the bytes.
  if (header.SurfaceCount > size / static_cast<std::int64_t>(sizeof(TVEMD3SurfaceHeader))) return;
  surfaces.resize(static_cast<std::size_t>(header.SurfaceCount));
  std::int64_t at = header.OfsSurfaces;
  for (TVEMD3Mesh& mesh : surfaces) {
    // Each surface header must lie wholly inside the bytes.
    if (at < 0 || at > size - static_cast<std::int64_t>(sizeof(TVEMD3SurfaceHeader))) return;
    TVEMD3SurfaceHeader& h = mesh.Header;
    std::memcpy(&h, bytes.data() + at, sizeof h);
    // The blocks of a surface lie between its start and its end; the next
    // surface starts at the end, so no byte is read for two surfaces.
    if (h.OfsEnd < static_cast<std::int32_t>(sizeof h) || h.OfsEnd > size - at) return;
    const std::int64_t end = at + h.OfsEnd;
    if (h.VertexCount < 0 || h.TriangleCount < 0 || h.ShaderCount < 0) return;
    // Vertices are stored frame-major: vertex i of frame f is at f × VertexCount + i.
    const std::int64_t vertexCount = frameCount * h.VertexCount;
    const std::int64_t ofsVertices = at + std::int64_t{h.OfsVertices}, ofsTexCoords = at + std::int64_t{h.OfsTexCoords};
    if (!ReadBlock(bytes, at + std::int64_t{h.OfsShaders}, h.ShaderCount, end, mesh.Shaders) ||
        !ReadBlock(bytes, at + std::int64_t{h.OfsTriangles}, h.TriangleCount, end, mesh.Triangles) ||
        !BlockFits(ofsVertices, vertexCount, sizeof(TVEMD3Vertex), end) ||
        !BlockFits(ofsTexCoords, h.VertexCount, 8, end))
      return;
    // Every triangle index must lie within one frame's vertices, so the lookups below stay in
    // range.
    for (const TVEMD3Triangle& t : mesh.Triangles)
      for (const std::int32_t index : t.Index)
        if (index < 0 || index >= h.VertexCount) return;
    // Decoded straight from the file's bytes, each record written once.
    mesh.TexCoords.reserve(static_cast<std::size_t>(h.VertexCount));
    const char* p = bytes.data() + ofsTexCoords;
    for (std::int32_t i = 0; i < h.VertexCount; ++i, p += 8) {
      float st[2];
      std::memcpy(st, p, sizeof st);
      mesh.TexCoords.push_back({st[0], st[1], 0.0f, 1.0f});
    }
    mesh.Vertices.reserve(static_cast<std::size_t>(vertexCount));
    p = bytes.data() + ofsVertices;
    for (std::int64_t i = 0; i < vertexCount; ++i, p += 8) {
      TVEMD3Vertex r;
      std::memcpy(&r, p, sizeof r);
      // Positions are stored as 64ths, so a raw 96 becomes 1.5; the two normal bytes index the
      // normal table.
      mesh.Vertices.push_back({{r.X / 64.0f, r.Y / 64.0f, r.Z / 64.0f}, MD3Normal(r.Normal[0], r.Normal[1])});
    }
    at = end;
  }

  // Results are kept only after every surface has been parsed.
  Header = header;
  Frames = std::move(frames);
  Tags = std::move(tags);
  Surfaces = std::move(surfaces);
  TagLinks.assign(static_cast<std::size_t>(header.TagCount), nullptr);
  // FrameCount now holds the index of the last frame: 10 frames give 9, and EndFrame 9. Frames
  // still holds all 10.
  Header.FrameCount -= 1;
  StartFrame = 0;
  EndFrame = Header.FrameCount;
}

bool ReadMD3File(const TVEURL& url, std::string& bytes) {
  std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(url, false, false);
  if (!stream) return false;
  try {
    bytes = ReadStreamRest(*stream);
  } catch (const EVEException&) {
    // On failure the caller's string may be left as it was and should not be used.
    return false;
  }
  return true;
}

void TVEMD3Model::LoadSkin(const TVEURL& url) {
  std::string text;
  if (ReadMD3File(url, text)) LoadSkinFromText(text);
}

void TVEMD3Model::LoadSkinFromText(std::string_view text) {
  while (!text.empty()) {
    const std::size_t eol = text.find_first_of("\r\n");
    std::string_view line = Trim(text.substr(0, eol));
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    const std::size_t comma = line.find(',');
    // Lines without a comma or a material name, and lines for tags, are skipped; the "tag_" test
    // is case-sensitive.
    if (comma == std::string_view::npos || comma + 1 == line.size() || line.starts_with("tag_")) continue;
    const std::string surface = UpperAscii(line.substr(0, comma));
    const std::string materialName(line.substr(comma + 1));
    for (TVEMD3Mesh& mesh : Surfaces) {
      // Surface names are compared without regard to case, and every surface with that name gets
      // the material.
      if (UpperAscii(mesh.SurfaceName()) != surface) continue;
      mesh.Material = Settings ? Settings->GetMaterial(materialName) : nullptr;
      mesh.HasMaterial = mesh.Material != nullptr;
    }
  }
}

void TVEMD3Model::LinkTag(std::string_view tagName, TVEMD3Model* part) {
  // Only the first TagCount entries, which are frame 0's tags, are searched, and the first match
  // is linked; an unknown name links nothing.
  for (std::size_t t = 0; t < TagLinks.size() && t < Tags.size(); ++t) {
    const TVEMD3Tag& tag = Tags[t];
    if (std::string_view(tag.Name, strnlen(tag.Name, sizeof tag.Name)) == tagName) {
      TagLinks[t] = part;
      return;
    }
  }
}

// ---- frames

int TVEMD3Model::FrameIndex(std::int32_t frame) const {
  if (Frames.empty()) return 0;
  // Clamps into the decoded frames; for example, with 10 frames, frame 14 gives 9 and frame −3
  // gives 0.
  return std::clamp(frame, 0, static_cast<std::int32_t>(Frames.size()) - 1);
}

bool TVEMD3Model::Update(const TVEPerfTimer& timer) { return Update(timer.GetDeltaTime()); }

bool TVEMD3Model::Update(double deltaTime) {
  // With two buffers, the tag state keeps the values from before this step, one Update behind the
  // vertex frame state. With one buffer, it matches the state after the step.
  const bool doubleBuffered = Settings && Settings->FrontBuffer != Settings->BackBuffer;
  if (doubleBuffered) {
    TagCurrentFrame = CurrentFrame;
    TagNextFrame = NextFrame;
    TagFactor = FrameFactor;
  }
  // A negative rate would run the time away from the frame length for ever.
  if (FramesPerSecond <= 0) return false;
  Time += static_cast<float>(deltaTime * Speed);
  // A time that has become infinite or NaN starts over at 0.
  if (!std::isfinite(Time)) Time = 0;
  const float d = 1.0f / static_cast<float>(FramesPerSecond);
  for (int steps = 0;; ++steps) {
    // For example, at 10 frames per second (d = 0.1) a Time of 0.25 steps twice, leaving Time 0.05
    // and FrameFactor 0.5.
    FrameFactor = Time / d;
    if (Time < d) break;
    // After 1024 steps, the remaining whole frames are dropped and only the fraction is kept.
    if (steps == kMaxStepsPerUpdate) {
      Time = std::fmod(Time, d);
      FrameFactor = Time / d;
      break;
    }
    CurrentFrame = NextFrame;
    // next + 1 > end, without overflowing at the top of the range.
    if (NextFrame >= EndFrame)
      NextFrame = Loop ? StartFrame : EndFrame;
    else
      ++NextFrame;
    Time -= d;
  }
  if (!doubleBuffered) {
    TagCurrentFrame = CurrentFrame;
    TagNextFrame = NextFrame;
    TagFactor = FrameFactor;
  }
  // Reports true on every call with a positive rate, even when no frame boundary was crossed.
  return true;
}

// ---- rows

namespace {

// The row of every vertex of a surface for one frame state: a vertex serves
// several triangles, so it is interpolated once and its corners copy it.
template <std::size_t TexFloats>
void WriteMD3VertexRows(float* out, const TVEMD3Mesh& mesh, std::size_t current, std::size_t next, float f,
                        bool tangents) {
  // Each vertex row holds the texture floats, then the normal, then the position.
  constexpr std::size_t kStride = TexFloats + 6;
  const std::size_t count = static_cast<std::size_t>(mesh.Header.VertexCount);
  // These point to the vertices of the current and next frames, since each frame's vertices are
  // stored in one run.
  const TVEMD3VeskVertex* a = mesh.Vertices.data() + current * count;
  const TVEMD3VeskVertex* b = mesh.Vertices.data() + next * count;
  const bool haveTangents = tangents && !mesh.Tangents.empty();
  const TVEMD3TangentFrame* ta = haveTangents ? mesh.Tangents.data() + current * count : nullptr;
  const TVEMD3TangentFrame* tb = haveTangents ? mesh.Tangents.data() + next * count : nullptr;
  const auto lerp = [f](float x, float y) { return x + (y - x) * f; };
  for (std::size_t i = 0; i < count; ++i, out += kStride) {
    const TVEMD3TexCoord& uv = mesh.TexCoords[i];
    float tex[8] = {uv.S, uv.T, uv.R, uv.Q, 0, 0, 0, 0};
    if (tangents) {
      // Packed tangent space: (tangent, u) then (bitangent, v); zeros until computed.
      tex[0] = tex[1] = tex[2] = 0;
      tex[3] = uv.S;
      tex[7] = uv.T;
      if (haveTangents)
        for (int k = 0; k < 3; ++k) {
          tex[k] = lerp(ta[i].Tangent[k], tb[i].Tangent[k]);
          tex[4 + k] = lerp(ta[i].Bitangent[k], tb[i].Bitangent[k]);
        }
    }
    // Only the first TexFloats floats are copied, so a 4-float row holds the tangent and u but not
    // the bitangent and v.
    std::memcpy(out, tex, TexFloats * sizeof(float));
    for (int k = 0; k < 3; ++k) {
      out[TexFloats + k] = lerp(a[i].Normal[k], b[i].Normal[k]);
      out[TexFloats + 3 + k] = lerp(a[i].Position[k], b[i].Position[k]);
    }
  }
}

// Corner rows first to last from corner `done` on: triangles last to first,
// each triangle's corners in order.
template <std::size_t RowBytes>
void CopyMD3CornerRows(std::uint8_t* out, const float* vertexRows, const TVEMD3Mesh& mesh, std::size_t done) {
  constexpr std::size_t kStride = RowBytes / sizeof(float);
  const std::size_t triangles = mesh.Triangles.size();
  // Resumes at triangle triangles − 1 − done/3, corner done % 3. For example, with 4 triangles and
  // done 5, this is triangle 2, corner 2, which matches the Write path.
  std::size_t corner = done % 3;
  for (std::size_t t = triangles - done / 3; t-- > 0; corner = 0)
    for (; corner < 3; ++corner, out += RowBytes)
      std::memcpy(out, vertexRows + static_cast<std::size_t>(mesh.Triangles[t].Index[corner]) * kStride, RowBytes);
}

}  // namespace

void TVEMD3Model::WriteFrameRows() {
  if (!Settings || !Settings->BackBuffer) return;
  TVEVBO& vbo = *Settings->BackBuffer;
  // This part's rows start after the rows already in the buffer, so the legs, torso and head end
  // up one after another.
  FirstRow = static_cast<std::int32_t>(vbo.Rows());
  // One buffer holds one row size: once rows are written their texture width
  // holds for every later row, whatever the material of the next surface.
  std::uint32_t bufferTexBytes = 0;
  // Only 40-byte or 56-byte rows already in the buffer fix the texture width, at 16 or 32 bytes.
  if (vbo.Rows() > 0 && (vbo.RowSize() == 16 + 24 || vbo.RowSize() == 32 + 24)) bufferTexBytes = vbo.RowSize() - 24;
  // Rows can be copied in place only when the buffer holds exactly texture, normal and vertex
  // elements, in that order.
  const bool ownLayout = vbo.GetElementCount() == 3 && vbo.KindIndex(TVEVBOElementKind::TexCoord) == 0 &&
                         vbo.KindIndex(TVEVBOElementKind::Normal) == 1 && vbo.KindIndex(TVEVBOElementKind::Vertex) == 2;
  const auto c = static_cast<std::size_t>(FrameIndex(CurrentFrame)), n = static_cast<std::size_t>(FrameIndex(NextFrame));
  // Scratch space reused between calls on the same thread.
  thread_local std::vector<float> vertexRows;
  for (TVEMD3Mesh& mesh : Surfaces) {
    mesh.FirstRow = vbo.Rows();
    mesh.RowCount = 0;
    if (mesh.Triangles.empty()) continue;
    const int textures = mesh.Material ? mesh.Material->Count() : 0;
    // A surface whose material has fewer than two textures uses 16 bytes; otherwise it uses 32,
    // unless the buffer has already fixed the width.
    const std::uint32_t texBytes = bufferTexBytes ? bufferTexBytes : (textures < 2 ? 16 : 32);
    const std::uint32_t rowBytes = texBytes + 24;
    vertexRows.resize(static_cast<std::size_t>(mesh.Header.VertexCount) * (rowBytes / sizeof(float)));
    if (texBytes == 16)
      WriteMD3VertexRows<4>(vertexRows.data(), mesh, c, n, FrameFactor, textures >= 2);
    else
      WriteMD3VertexRows<8>(vertexRows.data(), mesh, c, n, FrameFactor, textures >= 2);
    const std::size_t triangles = mesh.Triangles.size();
    const auto count = static_cast<std::uint32_t>(triangles * 3);
    for (std::uint32_t done = 0; done < count;) {
      // The first row of an empty buffer goes through Write, which measures
      // the row size; the rest are filled in place.
      if (ownLayout && vbo.Rows() > 0 && vbo.RowSize() == rowBytes && vbo.CurrentColumn() == 0) {
        if (std::uint8_t* rows = vbo.AppendRows(count - done)) {
          if (texBytes == 16)
            CopyMD3CornerRows<40>(rows, vertexRows.data(), mesh, done);
          else
            CopyMD3CornerRows<56>(rows, vertexRows.data(), mesh, done);
          break;
        }
      }
      // Uses the same order as CopyMD3CornerRows: triangles from last to first, and each
      // triangle's corners in order.
      const std::int32_t index = mesh.Triangles[triangles - 1 - done / 3].Index[done % 3];
      const auto* row = reinterpret_cast<const std::uint8_t*>(vertexRows.data() +
                                                              static_cast<std::size_t>(index) * (rowBytes / sizeof(float)));
      vbo.Write(TVEVBOElementFormat::TexCoord4f, row, texBytes);
      vbo.Write(TVEVBOElementFormat::Vertex3f, row + texBytes, 12);
      vbo.Write(TVEVBOElementFormat::Vertex3f, row + texBytes + 12, 12);
      ++done;
    }
    mesh.RowCount = vbo.Rows() - mesh.FirstRow;
    // The first surface written into an empty buffer fixes the row size for the surfaces after it.
    if (bufferTexBytes == 0 && vbo.Rows() > 0) bufferTexBytes = vbo.RowSize() >= 24 ? vbo.RowSize() - 24 : 0;
  }
  // Counts every row appended by this part, across all its surfaces.
  RowCount = static_cast<std::int32_t>(vbo.Rows()) - FirstRow;
}

// ---- drawing

int TVEMD3Model::Draw(TVERenderInfo& info, TVEMaterial* material) {
  int drawn = 0;
  if (RowCount > 0 && Settings && Settings->FrontBuffer) {
    // Rows of the surfaces of this material only: the character draws once
    // per material in use.
    for (const TVEMD3Mesh& mesh : Surfaces) {
      // Only surfaces with this material are drawn; the count is in corners.
      if (mesh.Material != material || mesh.RowCount == 0) continue;
      Settings->FrontBuffer->DrawPart(GL_TRIANGLES, static_cast<GLint>(mesh.FirstRow),
                                      static_cast<GLsizei>(mesh.RowCount));
      drawn += static_cast<int>(mesh.RowCount);
    }
    return drawn;
  }
  // Without rows in a buffer, the frame is drawn in immediate mode, also counted in corners.
  for (const TVEMD3Mesh& mesh : Surfaces) {
    if (mesh.Material != material || mesh.Triangles.empty()) continue;
    DrawImmediate(info, mesh);
    drawn += 3 * static_cast<int>(mesh.Triangles.size());
  }
  return drawn;
}

void TVEMD3Model::DrawImmediate(TVERenderInfo& info, const TVEMD3Mesh& mesh) const {
  const std::size_t vertexCount = static_cast<std::size_t>(mesh.Header.VertexCount);
  const TVEMD3VeskVertex* frameC = mesh.Vertices.data() + static_cast<std::size_t>(FrameIndex(CurrentFrame)) * vertexCount;
  const TVEMD3VeskVertex* frameN = mesh.Vertices.data() + static_cast<std::size_t>(FrameIndex(NextFrame)) * vertexCount;
  const float f = FrameFactor;
  // The texture coordinate goes to the unit after those already in use, and never below unit 0.
  const GLenum unit = GL_TEXTURE0 + static_cast<GLenum>(std::max(0, info.UsedTexUnits));
  glBegin(GL_TRIANGLES);
  for (const TVEMD3Triangle& t : mesh.Triangles)
    for (const std::int32_t index : t.Index) {
      const TVEMD3VeskVertex& a = frameC[index];
      const TVEMD3VeskVertex& b = frameN[index];
      const TVEMD3TexCoord& uv = mesh.TexCoords[static_cast<std::size_t>(index)];
      glMultiTexCoord2f(unit, uv.S, uv.T);
      const TGLVectorf3 normal = Vec3Lerp(a.Normal, b.Normal, f), position = Vec3Lerp(a.Position, b.Position, f);
      glNormal3f(normal.x, normal.y, normal.z);
      glVertex3f(position.x, position.y, position.z);
    }
  glEnd();
}

int TVEMD3Model::DrawTags(TVERenderInfo& info, TVEMaterial* material) {
  const std::size_t tagCount = TagLinks.size();
  // Without tags or frames, nothing is linked to draw.
  if (tagCount == 0 || Frames.empty()) return 0;
  int drawn = 0;
  const std::size_t tc = static_cast<std::size_t>(FrameIndex(TagCurrentFrame));
  const std::size_t tn = static_cast<std::size_t>(FrameIndex(TagNextFrame));
  for (std::size_t t = 0; t < tagCount; ++t) {
    TVEMD3Model* link = TagLinks[t];
    if (!link) continue;
    // Tags are stored frame-major, like the vertices: tag t of frame f is at f × tagCount + t.
    const TVEMD3Tag& a = Tags[tc * tagCount + t];
    const TVEMD3Tag& b = Tags[tn * tagCount + t];
    const TGLVectorf3 origin = Vec3Lerp(a.Origin, b.Origin, TagFactor);
    TGLMatrixf3 axis = a.Axis;
    // The axes are blended only when the two frames differ.
    if (tc != tn)
      for (int i = 0; i < 9; ++i) axis[i] = a.Axis[i] + (b.Axis[i] - a.Axis[i]) * TagFactor;
    // The part's extra rotation turns the tag axes about Z, then Y, then X, which moves every
    // linked part.
    if (ExtraRotation.z != 0) axis = TMatrix3::Mul(axis, TMatrix3::RotateZ(ExtraRotation.z));
    if (ExtraRotation.y != 0) axis = TMatrix3::Mul(axis, TMatrix3::RotateY(ExtraRotation.y));
    if (ExtraRotation.x != 0) axis = TMatrix3::Mul(axis, TMatrix3::RotateX(ExtraRotation.x));
    const TGLMatrixf4 m = TMatrix3Helper::ToMatrix4(axis, TGLVectorf4{0, 0, 0, 1}, origin);
    glPushMatrix();
    glMultMatrixf(m.data());
    // The linked part draws itself and its own tags inside this tag's matrix, so nested tags
    // multiply.
    drawn += link->DrawWithTags(info, material);
    glPopMatrix();
  }
  return drawn;
}

// ---- geometry

void TVEMD3Model::Transform(const TGLMatrixf4& matrix) {
  TGLMatrixf4 turn = matrix;
  // Normals use the matrix without translation, and are then normalised again, which also undoes
  // any scale in the matrix.
  turn[12] = turn[13] = turn[14] = 0;
  for (TVEMD3Mesh& mesh : Surfaces)
    for (TVEMD3VeskVertex& v : mesh.Vertices) {
      v.Position = Matrix4TransformPoint(matrix, v.Position);
      v.Normal = Vec3Normalize(Matrix4TransformPoint(turn, v.Normal));
    }
  // Tag origins move with the matrix, while tag axes keep their stored values.
  for (TVEMD3Tag& tag : Tags) tag.Origin = Matrix4TransformPoint(matrix, tag.Origin);
}

void TVEMD3Model::FlipWinding() {
  for (TVEMD3Mesh& mesh : Surfaces)
    for (TVEMD3Triangle& t : mesh.Triangles) std::swap(t.Index[1], t.Index[2]);
}

void TVEMD3Model::CalculateTangents(int frameCount) {
  for (TVEMD3Mesh& mesh : Surfaces) {
    const std::size_t vertexCount = static_cast<std::size_t>(mesh.Header.VertexCount);
    // Frames past the decoded ones have no vertices: every triangle would be skipped.
    const int frames = std::min(frameCount, static_cast<int>(Frames.size()) - 1);
    if (frames < 0) continue;
    if (mesh.Tangents.size() != mesh.Vertices.size()) mesh.Tangents.assign(mesh.Vertices.size(), {});
    for (int frame = 0; frame <= frames; ++frame) {
      const std::size_t first = static_cast<std::size_t>(frame) * vertexCount;
      const TVEMD3VeskVertex* v = mesh.Vertices.data() + first;
      TVEMD3TangentFrame* tf = mesh.Tangents.data() + first;
      for (const TVEMD3Triangle& t : mesh.Triangles) {
        const TVEMD3VeskVertex& a = v[t.Index[0]];
        const TVEMD3VeskVertex& b = v[t.Index[1]];
        const TVEMD3VeskVertex& c = v[t.Index[2]];
        const TVEMD3TexCoord& ua = mesh.TexCoords[static_cast<std::size_t>(t.Index[0])];
        const TVEMD3TexCoord& ub = mesh.TexCoords[static_cast<std::size_t>(t.Index[1])];
        const TVEMD3TexCoord& uc = mesh.TexCoords[static_cast<std::size_t>(t.Index[2])];
        TGLVectorf3 tangent, bitangent;
        CalcTangentBasis(a.Position, b.Position, c.Position, a.Normal, {ua.S, ua.T}, {ub.S, ub.T}, {uc.S, uc.T},
                         tangent, bitangent);
        // A vertex shared by several triangles keeps the basis of the last triangle listed.
        for (const std::int32_t index : t.Index) tf[index] = {tangent, bitangent};
      }
    }
  }
}

void TVEMD3Model::GetExtent(const TGLMatrixf4& matrix, TGLVectorf3& v) const {
  // The extent starts at zero, so no component is ever negative; it covers every frame's vertices.
  v = {0, 0, 0};
  for (const TVEMD3Mesh& mesh : Surfaces)
    for (const TVEMD3VeskVertex& vertex : mesh.Vertices) v = Vec3Max(v, Matrix4TransformPoint(matrix, vertex.Position));
  const std::size_t tagCount = TagLinks.size();
  if (Frames.empty()) return;
  for (std::size_t t = 0; t < tagCount; ++t) {
    const TVEMD3Model* link = TagLinks[t];
    if (!link) continue;
    // The played range, within the decoded frames.
    const std::int32_t first = std::max(StartFrame, 0);
    const std::int32_t last = std::min(EndFrame, static_cast<std::int32_t>(Frames.size()) - 1);
    for (std::int32_t frame = first; frame <= last; ++frame) {
      const TVEMD3Tag& tag = Tags[static_cast<std::size_t>(frame) * tagCount + t];
      // As drawing nests it: the tag moves the linked part first, then this part's matrix.
      const TGLMatrixf4 tagMatrix = TMatrix3Helper::ToMatrix4(tag.Axis, TGLVectorf4{0, 0, 0, 1}, tag.Origin);
      const TGLMatrixf4 m = TMatrix4::Mul(tagMatrix, matrix);
      TGLVectorf3 linked;
      link->GetExtent(m, linked);
      v = Vec3Max(v, linked);
    }
  }
}

bool TVEMD3Model::IntersectSegment(const TGLVectorf3& s0, const TGLVectorf3& s1, TVEMD3Hit& hit) const {
  if (Frames.empty()) return false;
  // Tests the current frame's vertices without blending toward the next frame.
  const std::size_t frame = static_cast<std::size_t>(FrameIndex(CurrentFrame));
  for (const TVEMD3Mesh& mesh : Surfaces) {
    const TVEMD3VeskVertex* v = mesh.Vertices.data() + frame * static_cast<std::size_t>(mesh.Header.VertexCount);
    // Triangles are tested from last to first, and the first hit ends the search.
    for (std::size_t t = mesh.Triangles.size(); t-- > 0;) {
      const TVEMD3Triangle& tri = mesh.Triangles[t];
      const std::array<TGLVectorf3, 3> polygon = {v[tri.Index[0]].Position, v[tri.Index[1]].Position,
                                                  v[tri.Index[2]].Position};
      TGLVectorf3 point;
      if (SegmentPolygonIntersect(polygon, s0, s1, &point)) {
        hit.Point = point;
        hit.Normal = TriangleNormal(polygon[0], polygon[1], polygon[2]);
        hit.Extra = {};
        return true;
      }
    }
  }
  return false;
}

}  // namespace vesk
