/*
 * Keeps a vertex table as interleaved rows in a growable memory copy and mirrors it into a GL
 * array buffer for fixed-function drawing. Columns are declared with AddElementType before any
 * byte is written. Write then takes each row's columns in declared order, and the first complete
 * row fixes every column's offset and the row size. MakeVBO, UploadFrom and CommitRows send the
 * copy, or part of it, to the buffer; RequestVBO and UploadPending defer that until a context is
 * current, and a static upload can drop the copy. ActivateElement points the client arrays at the
 * columns, with the row size as stride, before Draw.
 */
#include "Engine/vbo/VEVBO.h"

#include <algorithm>
#include <cstring>

#include "Engine/renderer/VEEGLContext.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/shading/VEShaderProperty.h"
#include "Engine/vbo/VEVBOAdapter.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEHostObjects.h"

namespace vesk {

namespace {

// Smallest growth in bytes of the memory copy; Grow adds at least this much.
constexpr std::uint32_t kGrowthStep = 10240;

// Indexed by TVEVBOElementKind, so its order must follow that enum, from Normal first to Vertex
// last.
constexpr GLenum kClientArrays[kVBOElementKindCount] = {
    GL_NORMAL_ARRAY,    GL_COLOR_ARRAY,           GL_INDEX_ARRAY,   GL_TEXTURE_COORD_ARRAY, GL_EDGE_FLAG_ARRAY,
    GL_SECONDARY_COLOR_ARRAY, GL_FOG_COORD_ARRAY, GL_WEIGHT_ARRAY_ARB, GL_VERTEX_ARRAY};

// With a buffer bound to GL_ARRAY_BUFFER, the gl*Pointer calls take a byte offset into that buffer
// passed as a pointer.
const void* BufferOffset(std::uintptr_t offset) { return reinterpret_cast<const void*>(offset); }

}  // namespace

// A value outside the table gives an empty name rather than a read past the end.
const char* VBOElementKindName(TVEVBOElementKind kind) {
  static const char* const names[] = {"Normal",   "Color",    "Index",  "TexCoord", "EdgeFlag",
                                      "SecColor", "FogCoord", "Weight", "Vertex"};
  const auto i = static_cast<std::size_t>(kind);
  return i < std::size(names) ? names[i] : "";
}

const char* VBOElementFormatName(TVEVBOElementFormat format) {
  static const char* const names[] = {"Vertex2f", "Vertex3f", "Color3ub",   "Color4ub",   "Color3f",
                                      "Color4f",  "Coord1f",  "TexCoord2f", "TexCoord3f", "TexCoord4f"};
  const auto i = static_cast<std::size_t>(format);
  return i < std::size(names) ? names[i] : "";
}

// Indexed by TVEVBODataType; an out-of-range value falls back to GL_FLOAT.
GLenum VBODataTypeToGL(TVEVBODataType type) {
  static const GLenum types[] = {GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_SHORT, GL_SHORT,
                                 GL_UNSIGNED_INT,  GL_INT,  GL_FLOAT,          GL_DOUBLE};
  const auto i = static_cast<std::size_t>(type);
  return i < std::size(types) ? types[i] : GL_FLOAT;
}

// Clear sets every kind index to -1 and starts measuring. The empty handlers install the default
// texture-coordinate ones, so FActivate and FDeactivate hold a callable from here on. The
// properties object is owned here and reached through FShaderProperties.
TVEVBO::TVEVBO(std::string name) : FName(std::move(name)) {
  Clear();
  SetActivateElementHandler({});
  SetDeactivateElementHandler({});
  FOwnedShaderProperties = std::make_unique<TVEShaderProperties>();
  FShaderProperties = FOwnedShaderProperties.get();
}

// The GL buffer is released before the element table and memory copy are dropped.
TVEVBO::~TVEVBO() {
  VEForgetHostObject(this);
  FreeVBO();
  Clear();
}

// The prefixed message is sent only when error logging is on.
void TVEVBO::LogError(const std::string& message) const {
  TVELoggerPool& log = VEEventLog();
  if (log.GetErrorEnabled()) log.Error("VBO", "[" + std::to_string(FID) + "] " + message);
}

// Drops the columns as well as the data, unlike InitUpdate; the next row is measured again.
void TVEVBO::Clear() {
  FElements.clear();
  FKindIndex.fill(-1);
  FData.reset();
  FReserved.clear();
  FCapacity = 0;
  FWritten = 0;
  FColumn = 0;
  FRowSize = 0;
  FRows = 0;
  FMeasuring = true;
}

// Maps each kind to its element's position; kinds without a column stay -1, which HasKind and
// KindIndex test.
void TVEVBO::RebuildKindIndex() {
  FKindIndex.fill(-1);
  for (std::size_t i = 0; i < FElements.size(); ++i)
    FKindIndex[static_cast<int>(FElements[i].Kind)] = static_cast<int>(i);
}

// The modification count rises even when the column is refused. A column is refused for an
// out-of-range kind, once rows or reserved bytes exist (the row layout is fixed by then), or when
// its kind already has one. Its offset is set when the first row is written.
void TVEVBO::AddElementType(TVEVBOElementKind kind, TVEVBOElementFormat format, TVEVBODataType dataType,
                            std::uint8_t componentCount) {
  ++FModCount;
  if (static_cast<int>(kind) >= kVBOElementKindCount) return;
  if (FWritten > 0 || !FReserved.empty() || HasKind(kind)) return;
  FElements.push_back({kind, format, dataType, componentCount, 0});
  RebuildKindIndex();
}

// Example: a copy released after upload (capacity 0) with 300 bytes written, grown to 10240:
// nothing is copied, bytes 0..299 are zeroed and the rest stay as allocated. A smaller capacity
// keeps only its first capacity bytes.
void TVEVBO::Reallocate(std::uint32_t capacity) {
  std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[capacity]);
  // All of the old bytes: rows past the written ones may be updated in place.
  const std::uint32_t kept = FData ? std::min(FCapacity, capacity) : 0;
  if (kept > 0) std::memcpy(data.get(), FData.get(), kept);
  // Rows whose copy was released after an upload read as zeros, not as
  // whatever the new block held.
  const std::uint32_t lost = std::min(FWritten, capacity);
  if (lost > kept) std::memset(data.get() + kept, 0, lost - kept);
  FData = std::move(data);
  FCapacity = capacity;
}

// Only grows; a smaller estimate keeps the current copy.
void TVEVBO::SetEstimatedDataSize(std::uint32_t bytes) {
  if (FCapacity >= bytes) return;
  Reallocate(bytes);
}

// Example with columns Vertex3f then Color4ub: the first row's 12 vertex bytes set the colour
// offset to 12, and its 4 colour bytes make the row size 16 and complete row 1; later rows leave
// offsets alone. A format other than the current column's is logged, nothing is written and the
// column stays put. The byte count is taken as given, not checked against the format.
void TVEVBO::Write(TVEVBOElementFormat format, const void* data, std::uint32_t byteCount) {
  if (FElements.empty()) return;
  const TVEVBOElement& expected = FElements[FColumn];
  if (expected.Format != format) {
    LogError(std::string("VBO elements out of order; Expected ") + VBOElementFormatName(expected.Format) + " (" +
             VBOElementKindName(expected.Kind) + "), but found " + VBOElementFormatName(format) + " instead");
    return;
  }
  // The sum is formed in 64 bits so a huge write cannot wrap past the capacity check.
  if (static_cast<std::uint64_t>(FWritten) + byteCount > FCapacity) Grow(static_cast<std::uint64_t>(FWritten) + byteCount);
  if (byteCount > 0) std::memcpy(FData.get() + FWritten, data, byteCount);
  FWritten += byteCount;
  if (FMeasuring) {
    FRowSize += byteCount;
    if (FColumn + 1 < FElements.size()) FElements[FColumn + 1].Offset = FRowSize;
  }
  // The row count rises only when the last column of a row arrives.
  if (++FColumn == FElements.size()) {
    FColumn = 0;
    FMeasuring = false;
    ++FRows;
  }
}

// Example: capacity 0 needing 100 grows to 10240; capacity 40000 needing 40016 grows to 60000;
// capacity 0 needing 70000 grows to 70000. A need above UINT32_MAX throws instead.
void TVEVBO::Grow(std::uint64_t needed) {
  // One fixed step would not hold a write larger than the step, and rows
  // written one by one would copy the buffer once per step.
  const std::uint64_t capacity = FCapacity;
  const std::uint64_t grown = std::max(
      std::min<std::uint64_t>(capacity + std::max<std::uint64_t>(kGrowthStep, capacity / 2), UINT32_MAX), needed);
  if (grown > UINT32_MAX) throw EVEVBOException("VBO data exceeds 4 GiB");
  TVELoggerPool& log = VEEventLog();
  if (log.GetDebugEnabled())
    log.Debug("VBO", "[" + std::to_string(FID) + "] Increasing cache from " + std::to_string(FCapacity) +
                         " bytes to " + std::to_string(grown) + " bytes");
  Reallocate(static_cast<std::uint32_t>(grown));
}

// The returned pointer points into the current copy and holds only until the next growth. Example:
// with 16-byte rows, 160 bytes written and count 4, bytes 160..223 are handed out, Written becomes
// 224 and Rows rises by 4.
std::uint8_t* TVEVBO::AppendRows(std::uint32_t count) {
  if (FMeasuring || FColumn != 0 || FRowSize == 0) return nullptr;
  const std::uint64_t end = static_cast<std::uint64_t>(FWritten) + static_cast<std::uint64_t>(count) * FRowSize;
  if (end > FCapacity) Grow(end);
  std::uint8_t* at = FData.get() + FWritten;
  FWritten = static_cast<std::uint32_t>(end);
  FRows += count;
  return at;
}

// Keeps the columns, their offsets and the memory copy; new writes overwrite it from byte 0 and
// the first row is measured again.
void TVEVBO::InitUpdate() {
  ++FModCount;
  FWritten = 0;
  FColumn = 0;
  FRowSize = 0;
  FRows = 0;
  FMeasuring = true;
}

// Example: with 16-byte rows, column 1 at offset 12 and row 3, the bytes start at 60. The bound is
// the capacity, not the written bytes, so rows grown into but not yet written can be set. Only the
// memory copy changes until CommitRows sends it.
void TVEVBO::Update(std::uint32_t row, std::uint32_t column, TVEVBOElementFormat format, const void* data,
                    std::uint32_t byteCount) {
  if (FElements.empty()) return;
  ++FModCount;
  if (column >= FElements.size() || FElements[column].Format != format) {
    LogError("VBO update failed - wrong column");
    return;
  }
  // After a static upload released the memory copy there is nothing to write into.
  if (FCapacity == 0) {
    LogError("VBO update failed - data was released after upload");
    return;
  }
  const std::uint64_t at = static_cast<std::uint64_t>(row) * FRowSize + FElements[column].Offset;
  if (at + byteCount > FCapacity) {
    LogError("VBO update failed - row " + std::to_string(row) + " is outside the data");
    return;
  }
  if (byteCount > 0) std::memcpy(FData.get() + at, data, byteCount);
}

// Example: 16-byte rows, firstRow 2 and rowCount 3 send bytes 32 up to 80. The range is checked
// against the copy's capacity, so once the copy is released any range with bytes in it throws.
void TVEVBO::CommitRows(std::uint32_t firstRow, std::uint32_t rowCount) {
  if (FID == 0) throw EVEVBOException("Buffer is not assigned - update not possible");
  ++FModCount;
  const std::uint64_t end = (static_cast<std::uint64_t>(firstRow) + rowCount) * FRowSize;
  if (FCapacity < end) throw EVEVBOException("Update rows exceed the available data");
  const std::uint64_t start = static_cast<std::uint64_t>(firstRow) * FRowSize;
  glBindBuffer(GL_ARRAY_BUFFER, FID);
  glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(start), static_cast<GLsizeiptr>(end - start),
                  FData.get() + start);
  FUploaded += end - start;
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Only lowers the row count; the bytes past the new end stay in the copy until the next writes
// overwrite them.
void TVEVBO::TruncateRows(std::uint32_t rows) {
  if (rows == FRows) return;
  if (rows > FRows) throw EVEVBOException("Can not set number of rows to a higher value");
  FRows = rows;
  FWritten = rows * FRowSize;
}

// `created` is taken before FreeVBO, and a recreate also frees, so both cases generate a new name.
// With no copy left (capacity 0) it returns early, and after a recreate no buffer remains then.
// The new buffer gets room for the reserved bytes plus the rows.
void TVEVBO::MakeVBO(int textureSets, TVEVBOUsage usage, bool recreate, bool unsynchronized) {
  FUploadPending = false;
  const bool created = FID == 0;
  if (recreate) FreeVBO();
  ++FModCount;
  if (FCapacity == 0) return;
  FTextureSets = textureSets;
  TVELoggerPool& log = VEEventLog();
  const bool debug = log.GetDebugEnabled();
  bool uploaded = false;
  if (recreate || created) {
    glGenBuffers(1, &FID);
    FShareGroup = TVEEGLContext::CurrentShareGroup();
    if (debug) log.Debug("VBO", "Created new VBO: " + std::to_string(FID));
    glBindBuffer(GL_ARRAY_BUFFER, FID);
    // Without reserved room the rows are the whole buffer: one copy, no mapping.
    const bool whole = FReserved.empty() && FWritten > 0;
    FBufferSize = FReserved.size() + FWritten;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(FBufferSize), whole ? FData.get() : nullptr,
                 usage == TVEVBOUsage::Static ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
    if (debug) log.Debug("VBO", "[" + std::to_string(FID) + "] Uploading " + std::to_string(FWritten) + " bytes");
    uploaded = whole;
    if (whole) FUploaded += FWritten;
  } else {
    glBindBuffer(GL_ARRAY_BUFFER, FID);
  }
  // Rows not sent with glBufferData are copied through a write mapping of the first FWritten
  // bytes. An unsynchronized mapping skips waiting for the GPU; otherwise the buffer's old
  // contents are invalidated.
  if (FWritten > 0 && !uploaded) {
    const GLbitfield access =
        GL_MAP_WRITE_BIT | (unsynchronized ? GL_MAP_UNSYNCHRONIZED_BIT : GL_MAP_INVALIDATE_BUFFER_BIT);
    void* target = glMapBufferRange(GL_ARRAY_BUFFER, 0, FWritten, access);
    if (target) {
      std::memcpy(target, FData.get(), FWritten);
      glUnmapBuffer(GL_ARRAY_BUFFER);
    } else {
      // A driver that refuses the mapping still takes the data this way.
      glBufferSubData(GL_ARRAY_BUFFER, 0, FWritten, FData.get());
    }
    FUploaded += FWritten;
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  ReleaseDataAfterStaticUpload(usage);
}

// Example: 16-byte rows, a 15360-byte buffer holding 12000 bytes, 2000 bytes appended and from =
// 12000: the buffer is kept and only bytes 12000..13999 are sent. A new buffer starts empty, so
// from is reset to 0 and every row goes.
void TVEVBO::UploadFrom(std::uint32_t from, int textureSets, TVEVBOUsage usage) {
  FUploadPending = false;
  ++FModCount;
  if (FCapacity == 0) return;
  FTextureSets = textureSets;
  const std::weak_ptr<TVEGLShareGroup> group = TVEEGLContext::CurrentShareGroup();
  // When neither weak pointer orders before the other, both refer to the same share group, or both
  // are empty.
  const bool sameGroup = !FShareGroup.owner_before(group) && !group.owner_before(FShareGroup);
  const bool keep = FID != 0 && sameGroup && FReserved.empty() && FWritten <= FBufferSize;
  if (keep) {
    glBindBuffer(GL_ARRAY_BUFFER, FID);
  } else {
    FreeVBO();
    glGenBuffers(1, &FID);
    FShareGroup = group;
    FBufferSize = std::max<std::uint64_t>(FCapacity, FReserved.size() + FWritten);
    glBindBuffer(GL_ARRAY_BUFFER, FID);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(FBufferSize), nullptr,
                 usage == TVEVBOUsage::Static ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
    from = 0;
  }
  if (from < FWritten) {
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(from), static_cast<GLsizeiptr>(FWritten - from),
                    FData.get() + from);
    FUploaded += FWritten - from;
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  ReleaseDataAfterStaticUpload(usage);
}

// FWritten and FRows are kept, so Draw still covers every row. Afterwards Update logs a failure,
// and a later growth zero-fills the written range (Reallocate).
void TVEVBO::ReleaseDataAfterStaticUpload(TVEVBOUsage usage) {
  if (!ReleaseDataAfterUpload || usage != TVEVBOUsage::Static) return;
  TVELoggerPool& log = VEEventLog();
  if (log.GetDebugEnabled()) log.Debug("VBO", "[" + std::to_string(FID) + "] Clearing cached data");
  FData.reset();
  FReserved.clear();
  FCapacity = 0;
}

// With a context current the buffer is made again at once, with an invalidating rather than
// unsynchronized mapping.
void TVEVBO::RequestVBO(int textureSets, TVEVBOUsage usage) {
  if (TVEEGLContext::AnyCurrent()) {
    MakeVBO(textureSets, usage, true, false);
    return;
  }
  FTextureSets = textureSets;
  FPendingUsage = usage;
  FUploadPending = true;
}

// The adapter's deferred work runs first, whether or not this buffer is waiting.
void TVEVBO::UploadPending() {
  if (Adapter) Adapter->UploadPending();
  if (FUploadPending && TVEEGLContext::AnyCurrent()) MakeVBO(FTextureSets, FPendingUsage, true, false);
}

// Also cancels any pending request. Deleting through the share group lets the name wait when none
// of its contexts is current.
void TVEVBO::FreeVBO() {
  FUploadPending = false;
  if (FID == 0) return;
  TVELoggerPool& log = VEEventLog();
  if (log.GetDebugEnabled()) log.Debug("VBO", "[" + std::to_string(FID) + "] Destroying VBO");
  TVEEGLContext::DeleteObject(FShareGroup, TVEGLObjectKind::Buffer, FID);
  FID = 0;
  FBufferSize = 0;
  FShareGroup.reset();
}

// With the size unknown, UploadFrom keeps this buffer only while no rows are written; MakeVBO
// without recreate uses it as it is.
void TVEVBO::SetID(GLuint id) {
  FID = id;
  FBufferSize = 0;  // unknown: the next upload makes it again
  FShareGroup = id != 0 ? TVEEGLContext::CurrentShareGroup() : std::weak_ptr<TVEGLShareGroup>();
}

void TVEVBO::Bind() const { glBindBuffer(GL_ARRAY_BUFFER, FID); }
void TVEVBO::Unbind() const { glBindBuffer(GL_ARRAY_BUFFER, 0); }

// Kinds beyond the table, or without a column, do nothing. The stride is the row size because the
// columns are interleaved.
void TVEVBO::ActivateElement(TVEShaderLib* shaderLib, TVEVBOElementKind kind, int firstUnit) {
  const int index = static_cast<int>(kind) < kVBOElementKindCount ? KindIndex(kind) : -1;
  if (index < 0) return;
  const TVEVBOElement& e = FElements[static_cast<std::size_t>(index)];
  const GLenum type = VBODataTypeToGL(e.DataType);
  const auto stride = static_cast<GLsizei>(FRowSize);
  const void* at = BufferOffset(e.Offset);
  switch (kind) {
    case TVEVBOElementKind::Normal: glNormalPointer(type, stride, at); break;
    case TVEVBOElementKind::Color: glColorPointer(e.ComponentCount, type, stride, at); break;
    case TVEVBOElementKind::Index: glIndexPointer(type, stride, at); break;
    // The handler enables its own arrays per texture unit, hence the return before the shared
    // enable below.
    case TVEVBOElementKind::TexCoord:
      FActivate(*this, shaderLib, e.ComponentCount, type, stride, e.Offset, firstUnit, FTextureSets);
      return;
    case TVEVBOElementKind::EdgeFlag: glEdgeFlagPointer(stride, at); break;
    case TVEVBOElementKind::SecColor: glSecondaryColorPointer(e.ComponentCount, type, stride, at); break;
    case TVEVBOElementKind::FogCoord: glFogCoordPointer(type, stride, at); break;
    case TVEVBOElementKind::Weight:
      // Core profiles of today's drivers do not carry vertex blending.
      if (!epoxy_has_gl_extension("GL_ARB_vertex_blend")) return;
      glWeightPointerARB(e.ComponentCount, type, stride, at);
      break;
    case TVEVBOElementKind::Vertex: glVertexPointer(e.ComponentCount, type, stride, at); break;
  }
  // kClientArrays is in kind order, so the kind indexes it directly.
  glEnableClientState(kClientArrays[static_cast<int>(kind)]);
}

// Mirrors ActivateElement: texture coordinates go to the handler with the same arguments, and
// weights are skipped without the extension, just as activation skipped them.
void TVEVBO::DeactivateElement(TVEShaderLib* shaderLib, TVEVBOElementKind kind, int firstUnit) {
  const int index = static_cast<int>(kind) < kVBOElementKindCount ? KindIndex(kind) : -1;
  if (index < 0) return;
  if (kind == TVEVBOElementKind::TexCoord) {
    const TVEVBOElement& e = FElements[static_cast<std::size_t>(index)];
    FDeactivate(*this, shaderLib, e.ComponentCount, VBODataTypeToGL(e.DataType), static_cast<GLsizei>(FRowSize),
                e.Offset, firstUnit, FTextureSets);
    return;
  }
  if (kind == TVEVBOElementKind::Weight && !epoxy_has_gl_extension("GL_ARB_vertex_blend")) return;
  // Index and secondary colour are disabled too, so no array stays enabled
  // pointing into a buffer the next draw does not use.
  glDisableClientState(kClientArrays[static_cast<int>(kind)]);
}

// Draws every row from vertex 0; nothing when there are no rows.
void TVEVBO::Draw(GLenum mode) const {
  if (FRows > 0) glDrawArrays(mode, 0, static_cast<GLsizei>(FRows));
}

// A count of zero or less draws nothing; first and count are not checked against Rows.
void TVEVBO::DrawPart(GLenum mode, GLint first, GLsizei count) const {
  if (count > 0) glDrawArrays(mode, first, count);
}

// An empty handler falls back to the default, so ActivateElement can call FActivate unchecked.
void TVEVBO::SetActivateElementHandler(TVEVBOElementHandler handler) {
  FActivate = handler ? std::move(handler) : TVEVBOElementHandler(&TVEVBO::DefaultActivateTexCoords);
}

void TVEVBO::SetDeactivateElementHandler(TVEVBOElementHandler handler) {
  FDeactivate = handler ? std::move(handler) : TVEVBOElementHandler(&TVEVBO::DefaultDeactivateTexCoords);
}

// Each set s uses unit firstUnit + s and starts 16 bytes further into the row; with offset 24 and
// two sets, the pointers are at 24 and 40. When the shader library has an active shader, its
// sampler uniform "texture<unit>" is set to that unit, such as texture1 = 1.
void TVEVBO::DefaultActivateTexCoords(TVEVBO&, TVEShaderLib* shaderLib, GLint size, GLenum type, GLsizei stride,
                                      std::uintptr_t offset, int firstUnit, int textureSets) {
  for (int s = 0; s < textureSets; ++s) {
    glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(firstUnit + s));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(size, type, stride, BufferOffset(offset + 16u * static_cast<unsigned>(s)));
    if (shaderLib && shaderLib->Active())
      shaderLib->Active()->SetUniform1i("texture" + std::to_string(firstUnit + s), firstUnit + s);
  }
}

// Walks the same units as activation, setting the render state's active texture as well as the
// client one before disabling each unit's array.
void TVEVBO::DefaultDeactivateTexCoords(TVEVBO&, TVEShaderLib*, GLint, GLenum, GLsizei, std::uintptr_t,
                                        int firstUnit, int textureSets) {
  for (int s = 0; s < textureSets; ++s) {
    const GLenum unit = GL_TEXTURE0 + static_cast<GLenum>(firstUnit + s);
    VERenderState().SetActiveTexture(unit);
    glClientActiveTexture(unit);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
}

}  // namespace vesk
