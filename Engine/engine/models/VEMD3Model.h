#pragma once
// One MD3 file ("IDP3", version 15) as a model part: every vertex frame is
// decoded into floats once, so a frame only interpolates, writes rows and
// draws. Three parts joined through their tags make a character
// (VEMD3Character.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/foundation/io/VEURL.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TStream;
class TVEEngineData;
class TVEMaterial;
class TVEPerfTimer;
class TVERenderInfo;
class TVEVBO;

#pragma pack(push, 1)
struct TVEMD3Header {
  char Ident[4];
  std::int32_t Version;
  char Name[64];
  std::int32_t Flags;
  std::int32_t FrameCount, TagCount, SurfaceCount, SkinCount;
  std::int32_t OfsFrames, OfsTags, OfsSurfaces, OfsEnd;
};

struct TVEMD3BoneFrame {
  TGLVectorf3 Min, Max, Origin;
  float Radius;
  char Name[16];
};

struct TVEMD3Tag {
  char Name[64];
  TGLVectorf3 Origin;
  TGLMatrixf3 Axis;  // row by row
};

struct TVEMD3SurfaceHeader {
  char Ident[4];
  char Name[64];
  std::int32_t Flags;
  std::int32_t FrameCount, ShaderCount, VertexCount, TriangleCount;
  std::int32_t OfsTriangles, OfsShaders, OfsTexCoords, OfsVertices, OfsEnd;  // from the surface's start
};

struct TVEMD3Shader {
  std::uint8_t Data[68];
};

struct TVEMD3Triangle {
  std::int32_t Index[3];
};

struct TVEMD3Vertex {
  std::int16_t X, Y, Z;  // 1/64 units
  std::uint8_t Normal[2];  // latitude, longitude
};
#pragma pack(pop)
static_assert(sizeof(TVEMD3Header) == 108 && sizeof(TVEMD3BoneFrame) == 56 && sizeof(TVEMD3Tag) == 112);
static_assert(sizeof(TVEMD3SurfaceHeader) == 108 && sizeof(TVEMD3Shader) == 68 && sizeof(TVEMD3Vertex) == 8);

struct TVEMD3TexCoord {
  float S, T, R, Q;  // (s, t, 0, 1)
};

// A decoded vertex of one frame. The tangent frame lives apart (Tangents of
// the surface), made only by CalculateTangents: loading writes half the bytes.
struct TVEMD3VeskVertex {
  TGLVectorf3 Position, Normal;
};

struct TVEMD3TangentFrame {
  TGLVectorf3 Tangent, Bitangent;
};

// Decoded frames take megabytes a character, and a character is often loaded
// again (a reload in the editor, a level switch). Their blocks go back to a
// bounded process-wide cache instead of the system, whose fresh pages cost a
// fault each on first touch; small blocks go straight to the heap.
void* AcquireMD3FrameBlock(std::size_t bytes);
void ReleaseMD3FrameBlock(void* block, std::size_t bytes) noexcept;
// Bytes the cache holds now, and the most it keeps.
std::size_t MD3FrameCacheBytes();
inline constexpr std::size_t kMD3FrameCacheLimit = std::size_t{64} << 20;

template <class T>
struct TVEMD3FrameAllocator {
  using value_type = T;
  TVEMD3FrameAllocator() = default;
  template <class U>
  TVEMD3FrameAllocator(const TVEMD3FrameAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AcquireMD3FrameBlock(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { ReleaseMD3FrameBlock(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const TVEMD3FrameAllocator<U>&) const noexcept {
    return true;
  }
};
template <class T>
using TVEMD3FrameVector = std::vector<T, TVEMD3FrameAllocator<T>>;

struct TVEMD3Mesh {
  TVEMD3SurfaceHeader Header{};
  std::vector<TVEMD3Shader> Shaders;
  std::vector<TVEMD3Triangle> Triangles;  // every index below the vertex count
  std::vector<TVEMD3TexCoord> TexCoords;  // one per vertex
  TVEMD3FrameVector<TVEMD3VeskVertex> Vertices;  // frame count x vertex count, frame by frame
  TVEMD3FrameVector<TVEMD3TangentFrame> Tangents;  // as Vertices once computed, else empty
  TVEMaterial* Material = nullptr;
  bool HasMaterial = false;
  // Where WriteFrameRows put this surface's rows (count 0: none).
  std::uint32_t FirstRow = 0;
  std::uint32_t RowCount = 0;
  std::string SurfaceName() const;  // up to its NUL
};

// A crossing found by IntersectSegment.
struct TVEMD3Hit {
  TGLVectorf3 Point{};
  TGLVectorf3 Normal{};
  TGLVectorf3 Extra{};  // zeros
};

// What the parts of one character share: the engine data, the row buffer(s)
// and the materials their skins named.
class TVEMD3ModelSettings {
 public:
  explicit TVEMD3ModelSettings(TVEEngineData* engineData = nullptr);
  ~TVEMD3ModelSettings();
  TVEMD3ModelSettings(const TVEMD3ModelSettings&) = delete;
  TVEMD3ModelSettings& operator=(const TVEMD3ModelSettings&) = delete;

  void SwapBuffers();
  // The material library's material of that name (looked up, never loaded
  // from a file), with its data loaded and listed as in use; nil when absent.
  TVEMaterial* GetMaterial(const std::string& name);

  TVEEngineData* EngineData = nullptr;
  TVEVBO* FrontBuffer = nullptr;
  TVEVBO* BackBuffer = nullptr;
  std::vector<TVEMaterial*> Materials;
};

class TVEMD3Model {
 public:
  TVEMD3Model() = default;
  explicit TVEMD3Model(TVEMD3ModelSettings* settings) : Settings(settings) {}

  // Takes the stream. Anything that is not a whole, consistent MD3 file
  // (wrong identifier or version, no frames, a count, offset or index that
  // does not fit) leaves the part empty without a report.
  void LoadFromStream(std::unique_ptr<TStream> stream);
  void LoadFromBytes(std::string_view bytes);
  void Clear();
  void LoadSkin(const TVEURL& url);
  void LoadSkinFromText(std::string_view text);
  void LinkTag(std::string_view tagName, TVEMD3Model* part);
  bool Update(const TVEPerfTimer& timer);
  bool Update(double deltaTime);
  void WriteFrameRows();
  int Draw(TVERenderInfo& info, TVEMaterial* material);
  int DrawTags(TVERenderInfo& info, TVEMaterial* material);
  int DrawWithTags(TVERenderInfo& info, TVEMaterial* material) { return Draw(info, material) + DrawTags(info, material); }
  void Transform(const TGLMatrixf4& matrix);
  void FlipWinding();
  void CalculateTangents(int frameCount);
  void GetExtent(const TGLMatrixf4& matrix, TGLVectorf3& v) const;
  bool IntersectSegment(const TGLVectorf3& s0, const TGLVectorf3& s1, TVEMD3Hit& hit) const;

  // Frames decoded (the header's count before it was lowered).
  int DecodedFrames() const { return static_cast<int>(Frames.size()); }
  bool IsEmpty() const { return Frames.empty(); }

  float Time = 0;
  std::int32_t StartFrame = 0, EndFrame = 0;
  bool Loop = false;
  std::int32_t FramesPerSecond = 0;
  std::int32_t CurrentFrame = 0, NextFrame = 0;
  float FrameFactor = 0;
  std::int32_t TagCurrentFrame = 0, TagNextFrame = 0;
  float TagFactor = 0;
  float Speed = 1.0f;
  TVEMD3ModelSettings* Settings = nullptr;
  TVEMD3Header Header{};
  TGLVectorf3 ExtraRotation{};  // degrees about X, Y, Z
  std::int32_t FirstRow = 0, RowCount = 0;
  std::vector<TVEMD3BoneFrame> Frames;
  std::vector<TVEMD3Tag> Tags;  // frame count x tag count, frame by frame
  std::vector<TVEMD3Mesh> Surfaces;
  std::vector<TVEMD3Model*> TagLinks;  // one per tag

 private:
  // A frame index from the frame state, kept inside the decoded frames: the
  // state comes from animation tables of outside files.
  int FrameIndex(std::int32_t frame) const;
  void DrawImmediate(TVERenderInfo& info, const TVEMD3Mesh& mesh) const;
};

// The whole file at the URL, read once; false when it cannot be opened or read.
bool ReadMD3File(const TVEURL& url, std::string& bytes);

// 256 x 256 directions, 2 pi / 255 per step; built once at start-up.
void BuildMD3NormalTable();
const TGLVectorf3& MD3Normal(std::uint8_t latitude, std::uint8_t longitude);

}  // namespace vesk
