#pragma once
// The engine's vertex buffer: an interleaved table of rows whose columns
// (elements) are declared first, written row by row into a memory copy,
// uploaded into a GL buffer object and drawn through the fixed-function
// client arrays.
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVEShaderLib;
class TVEShaderProperties;
class TVEVBO;
class TVEVBOAdapter;

// Index into the client-array table.
enum class TVEVBOElementKind : std::uint8_t {
  Normal = 0, Color, Index, TexCoord, EdgeFlag, SecColor, FogCoord, Weight, Vertex
};
inline constexpr int kVBOElementKindCount = 9;

// What a write or update must name; the byte count comes with the write.
enum class TVEVBOElementFormat : std::uint8_t {
  Vertex2f = 0, Vertex3f, Color3ub, Color4ub, Color3f, Color4f, Coord1f, TexCoord2f, TexCoord3f, TexCoord4f
};

enum class TVEVBODataType : std::uint8_t {
  UnsignedByte = 0, Byte, UnsignedShort, Short, UnsignedInt, Int, Float, Double
};

enum class TVEVBOUsage : std::uint8_t { Static = 0, Dynamic = 1 };

const char* VBOElementKindName(TVEVBOElementKind kind);
const char* VBOElementFormatName(TVEVBOElementFormat format);
GLenum VBODataTypeToGL(TVEVBODataType type);

struct TVEVBOElement {
  TVEVBOElementKind Kind;
  TVEVBOElementFormat Format;
  TVEVBODataType DataType;
  std::uint8_t ComponentCount;
  std::uint32_t Offset;
};

class EVEVBOException : public EVEException {
 public:
  using EVEException::EVEException;
};

// Texture-coordinate (de)activation: (VBO, shader library, component count,
// GL type, stride, offset, first unit, texture set count).
using TVEVBOElementHandler = std::function<void(TVEVBO& vbo, TVEShaderLib* shaderLib, GLint size, GLenum type,
                                                GLsizei stride, std::uintptr_t offset, int firstUnit,
                                                int textureSets)>;

class TVEGLShareGroup;

class TVEVBO {
 public:
  explicit TVEVBO(std::string name = {});
  ~TVEVBO();
  TVEVBO(const TVEVBO&) = delete;
  TVEVBO& operator=(const TVEVBO&) = delete;

  void Clear();
  void AddElementType(TVEVBOElementKind kind, TVEVBOElementFormat format, TVEVBODataType dataType,
                      std::uint8_t componentCount);
  void SetEstimatedDataSize(std::uint32_t bytes);

  void Write(TVEVBOElementFormat format, const void* data, std::uint32_t byteCount);
  void WriteVec2f(TVEVBOElementFormat format, const TGLVectorf2& v) { Write(format, &v, 8); }
  void WriteVec3f(TVEVBOElementFormat format, const TGLVectorf3& v) { Write(format, &v, 12); }
  void WriteVec4f(TVEVBOElementFormat format, const TGLVectorf4& v) { Write(format, &v, 16); }

  void InitUpdate();
  void Update(std::uint32_t row, std::uint32_t column, TVEVBOElementFormat format, const void* data,
              std::uint32_t byteCount);
  void UpdateVec2f(std::uint32_t row, std::uint32_t column, TVEVBOElementFormat format, const TGLVectorf2& v) {
    Update(row, column, format, &v, 8);
  }
  void UpdateVec3f(std::uint32_t row, std::uint32_t column, TVEVBOElementFormat format, const TGLVectorf3& v) {
    Update(row, column, format, &v, 12);
  }
  void UpdateVec4f(std::uint32_t row, std::uint32_t column, TVEVBOElementFormat format, const TGLVectorf4& v) {
    Update(row, column, format, &v, 16);
  }
  void CommitRows(std::uint32_t firstRow, std::uint32_t rowCount);
  // Room for count whole rows after the written ones, counted as written; the
  // caller fills all their bytes. Nil unless a row has been written (the row
  // size is known) and the last one is complete.
  std::uint8_t* AppendRows(std::uint32_t count);
  void TruncateRows(std::uint32_t rows);

  void MakeVBO(int textureSets, TVEVBOUsage usage, bool recreate, bool unsynchronized);
  // Sends the bytes from `from` to the end of the rows, with a context
  // current. A buffer made in the current contexts with room for the rows
  // keeps its name and takes only those; else it is made again with room for
  // the memory copy's capacity, which grows by a share of itself, so rows
  // appended part by part make it again a few times, not once per part.
  void UploadFrom(std::uint32_t from, int textureSets, TVEVBOUsage usage);
  // A new buffer from the rows: made now with a context current, else left
  // for UploadPending (the rows stay in the memory copy until then).
  void RequestVBO(int textureSets, TVEVBOUsage usage);
  // Whoever draws calls it before binding, with its context current: makes the
  // buffer RequestVBO or the adapter's Upload left for later. Nothing without
  // a context current.
  void UploadPending();
  bool IsUploadPending() const { return FUploadPending; }
  void FreeVBO();
  void Bind() const;
  void Unbind() const;
  void ActivateElement(TVEShaderLib* shaderLib, TVEVBOElementKind kind, int firstUnit);
  void DeactivateElement(TVEShaderLib* shaderLib, TVEVBOElementKind kind, int firstUnit);
  void Draw(GLenum mode) const;
  void DrawPart(GLenum mode, GLint first, GLsizei count) const;

  // An empty handler installs the default one.
  void SetActivateElementHandler(TVEVBOElementHandler handler);
  void SetDeactivateElementHandler(TVEVBOElementHandler handler);
  const TVEVBOElementHandler& ActivateElementHandler() const { return FActivate; }
  const TVEVBOElementHandler& DeactivateElementHandler() const { return FDeactivate; }
  static void DefaultActivateTexCoords(TVEVBO& vbo, TVEShaderLib* shaderLib, GLint size, GLenum type,
                                       GLsizei stride, std::uintptr_t offset, int firstUnit, int textureSets);
  static void DefaultDeactivateTexCoords(TVEVBO& vbo, TVEShaderLib* shaderLib, GLint size, GLenum type,
                                         GLsizei stride, std::uintptr_t offset, int firstUnit, int textureSets);

  void DoBeforeDraw() { if (OnBeforeDraw) OnBeforeDraw(*this); }
  void DoAfterDraw() { if (OnAfterDraw) OnAfterDraw(*this); }
  std::uint32_t GetElementCount() const { return static_cast<std::uint32_t>(FElements.size()); }
  const TVEVBOElement& GetColumnDefinition(std::uint32_t index) const { return FElements.at(index); }
  void MarkModified() { ++FModCount; }

  GLuint ID() const { return FID; }
  const std::string& Name() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  // A buffer object made elsewhere, in the current context; FreeVBO deletes it.
  void SetID(GLuint id);
  std::uint32_t ModificationCount() const { return FModCount; }
  std::uint32_t Rows() const { return FRows; }
  std::uint32_t RowSize() const { return FRowSize; }
  std::uint32_t Written() const { return FWritten; }
  std::uint32_t Capacity() const { return FCapacity; }
  // Bytes of rows sent to GL over the buffer's life; tests compare it across sizes.
  std::uint64_t UploadedBytes() const { return FUploaded; }
  std::uint32_t CurrentColumn() const { return FColumn; }
  int TextureSets() const { return FTextureSets; }
  // The sets the texture-coordinate handlers bind, for rows whose sets vary by what draws them.
  void SetTextureSets(int count) { FTextureSets = count; }
  bool HasKind(TVEVBOElementKind kind) const { return FKindIndex[static_cast<int>(kind)] >= 0; }
  int KindIndex(TVEVBOElementKind kind) const { return FKindIndex[static_cast<int>(kind)]; }
  // The memory copy, Written() bytes of rows (empty once released).
  const std::uint8_t* Data() const { return FData.get(); }
  std::vector<std::uint8_t>& ReservedData() { return FReserved; }
  TVEShaderProperties* ShaderProperties() const { return FShaderProperties; }

  bool Changed = false;
  bool Enabled = true;
  bool Hidden = false;
  bool DynamicData = false;
  bool ReleaseDataAfterUpload = true;
  std::function<void(TVEVBO&)> OnBeforeDraw;
  std::function<void(TVEVBO&)> OnAfterDraw;
  std::intptr_t Tag = 0;
  void* AObject = nullptr;
  TVEVBOAdapter* Adapter = nullptr;

 private:
  void RebuildKindIndex();
  void Grow(std::uint64_t needed);
  // Keeps the written bytes.
  void Reallocate(std::uint32_t capacity);
  void LogError(const std::string& message) const;
  // With ReleaseDataAfterUpload, a static buffer sent whole drops its memory copy.
  void ReleaseDataAfterStaticUpload(TVEVBOUsage usage);

  GLuint FID = 0;
  std::uint64_t FBufferSize = 0;  // bytes the GL buffer holds room for
  bool FUploadPending = false;
  TVEVBOUsage FPendingUsage = TVEVBOUsage::Static;
  // The contexts the buffer was made in: freed with none current, the name
  // waits for them instead of a GL call.
  std::weak_ptr<TVEGLShareGroup> FShareGroup;
  std::string FName;
  std::uint32_t FModCount = 0;
  std::array<int, kVBOElementKindCount> FKindIndex{};
  std::vector<TVEVBOElement> FElements;
  std::uint32_t FRowSize = 0;
  bool FMeasuring = true;
  std::uint32_t FRows = 0;
  int FTextureSets = 0;
  std::uint32_t FWritten = 0;  // also the data stream's position
  // The memory copy, FCapacity bytes; not zeroed: rows are written before
  // they are read, and zeroing megabytes first costs as much as writing them.
  std::unique_ptr<std::uint8_t[]> FData;
  std::vector<std::uint8_t> FReserved;
  std::uint32_t FCapacity = 0;
  std::uint32_t FColumn = 0;
  std::uint64_t FUploaded = 0;
  TVEVBOElementHandler FActivate;
  TVEVBOElementHandler FDeactivate;
  std::unique_ptr<TVEShaderProperties> FOwnedShaderProperties;
  TVEShaderProperties* FShaderProperties = nullptr;
};

}  // namespace vesk
