#pragma once
// Many independent pieces of geometry ("parts") sharing one vertex buffer per
// owner and layout: each part writes its rows through a writer, rewrites them
// in place through an updater, and can be removed: its rows go at the end of
// the buffer, else they stay as a gap until the gaps hold half as many rows
// as the parts, when the parts behind the first gap are written again. Parts
// removed during a teardown (a level or
// an object list freeing its geometry) leave their rows until it ends; then
// the parts behind the first freed row are written again once, so freeing
// many parts costs what freeing one does. The adapter's rendering list turns
// the visible parts into as few draw ranges as possible.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "Engine/vbo/VEVBO.h"
#include "Engine/vbo/VEVBOLib.h"

namespace vesk {

class TVEMaterial;
class TVEShaderAccess;
class TVEShaderProperties;
class TVEVBOAdapterLib;
class TVEVBOPart;

struct TVEVBORenderingPart {
  std::uint32_t FirstRow = 0;
  std::uint32_t RowCount = 0;
  TVEShaderProperties* ShaderProperties = nullptr;  // the part drawn alone; nil for a merged range
  const TGLMatrixf4* Matrix = nullptr;
};

class TVEVBORenderingPartCache {
 public:
  explicit TVEVBORenderingPartCache(int capacity);
  ~TVEVBORenderingPartCache();
  TVEVBORenderingPartCache(const TVEVBORenderingPartCache&) = delete;
  TVEVBORenderingPartCache& operator=(const TVEVBORenderingPartCache&) = delete;

  TVEVBORenderingPart* Take();
  void GiveBack(TVEVBORenderingPart* record);
  int Capacity() const { return FCapacity; }
  int FreeCount() const { return static_cast<int>(FFree.size()); }
  // Records allocated because the cache was empty and not yet freed.
  int Overflow() const { return FOverflow; }

 private:
  std::vector<TVEVBORenderingPart*> FFree;
  int FCapacity;
  int FOverflow = 0;
};

class TVEVBORenderingPartList {
 public:
  static constexpr int kCacheSize = 8192;
  TVEVBORenderingPartList() : FCache(kCacheSize) {}
  ~TVEVBORenderingPartList() { Clear(); }
  TVEVBORenderingPartList(const TVEVBORenderingPartList&) = delete;
  TVEVBORenderingPartList& operator=(const TVEVBORenderingPartList&) = delete;

  TVEVBORenderingPart* Add();
  void Clear();
  void Assign(const TVEVBORenderingPartList& other);
  void Sort();
  void Merge();
  int Count() const { return static_cast<int>(FItems.size()); }
  TVEVBORenderingPart* Items(int index) const;
  const TVEVBORenderingPartCache& Cache() const { return FCache; }

 private:
  TVEVBORenderingPartCache FCache;
  std::vector<TVEVBORenderingPart*> FItems;
};

class TVEVBOWriterBase {
 public:
  TVEVBOWriterBase(TVEVBO& vbo, std::uint32_t rowSize);
  virtual ~TVEVBOWriterBase() = default;
  virtual std::uint32_t GetRow() const = 0;
  virtual void Reserve(std::uint32_t rows) = 0;
  virtual void Write(TVEVBOElementFormat format, const void* data, std::uint32_t byteCount) = 0;

  void WriteVec2f(TVEVBOElementFormat f, const TGLVectorf2& v) { Write(f, &v, 8); }
  void WriteVec3f(TVEVBOElementFormat f, const TGLVectorf3& v) { Write(f, &v, 12); }
  void WriteVec4f(TVEVBOElementFormat f, const TGLVectorf4& v) { Write(f, &v, 16); }
  std::uint32_t StartRow() const { return FStartRow; }
  TVEVBO& VBO() const { return FVBO; }

 protected:
  TVEVBO& FVBO;
  std::uint32_t FRowSize;
  std::uint32_t FStartRow;
};

class TVEVBOWriter : public TVEVBOWriterBase {
 public:
  TVEVBOWriter(TVEVBO& vbo, std::uint32_t rowSize) : TVEVBOWriterBase(vbo, rowSize) {}
  std::uint32_t GetRow() const override { return FVBO.Rows(); }
  void Reserve(std::uint32_t rows) override;
  void Write(TVEVBOElementFormat format, const void* data, std::uint32_t byteCount) override;
  std::uint32_t RowsWritten() const { return FRowsWritten; }

 private:
  std::uint32_t FRowsWritten = 0;
};

class TVEVBOUpdater : public TVEVBOWriterBase {
 public:
  TVEVBOUpdater(TVEVBO& vbo, std::uint32_t rowSize, std::uint32_t startRow);
  std::uint32_t GetRow() const override { return FRow; }
  void Reserve(std::uint32_t) override {}
  void Write(TVEVBOElementFormat format, const void* data, std::uint32_t byteCount) override;
  std::uint32_t RowsUpdated() const { return FRowsUpdated; }

 private:
  std::uint32_t FRow;
  std::uint32_t FColumn = 0;
  std::uint32_t FRowsUpdated = 0;
};

class TVEVBOAdapter;

using TVEVBOPartWriteCallback = std::function<void(TVEVBOPart& part, TVEVBOWriterBase& writer)>;

class TVEVBOPart {
 public:
  TVEVBOPart(TVEVBOAdapter* adapter, TVEVBOPartWriteCallback callback)
      : FAdapter(adapter), FCallback(std::move(callback)) {}
  ~TVEVBOPart();
  TVEVBOPart(const TVEVBOPart&) = delete;
  TVEVBOPart& operator=(const TVEVBOPart&) = delete;

  void Write();
  void Update();
  void Rebuild();
  void Draw(GLenum mode) const;
  void ResetMatrix();
  void SetMatrix(const TGLMatrixf4& m);
  TVEVBO* GetVBO() const;

  TVEVBOAdapter* Adapter() const { return FAdapter; }
  std::uint32_t FirstRow() const { return FFirstRow; }
  std::uint32_t RowCount() const { return FRowCount; }
  bool UsesMatrix() const { return FUseMatrix; }
  const TGLMatrixf4& Matrix() const { return FMatrix; }

  bool Visible = true;
  TGLVectorf3 BoundsMin{};
  TGLVectorf3 BoundsMax{};
  TVEShaderProperties* ShaderProperties = nullptr;  // not owned

 private:
  friend class TVEVBOAdapter;
  TVEVBOAdapter* FAdapter;
  TVEVBOPartWriteCallback FCallback;
  std::uint32_t FFirstRow = 0;
  std::uint32_t FRowCount = 0;
  TGLMatrixf4 FMatrix{};
  bool FUseMatrix = false;
};

class TVEVBOAdapterRendering {
 public:
  explicit TVEVBOAdapterRendering(TVEVBOAdapter& adapter) : FAdapter(adapter) {}
  ~TVEVBOAdapterRendering();
  TVEVBOAdapterRendering(const TVEVBOAdapterRendering&) = delete;
  TVEVBOAdapterRendering& operator=(const TVEVBOAdapterRendering&) = delete;

  void Build();
  bool CanMultiDraw() const;
  // Answers the number of rows drawn. Merged ranges go in one indirect
  // multi-draw where the driver has it; a range of one part drawn alone
  // binds its shader properties to the shader and draws under its matrix.
  std::uint32_t DrawAll(GLenum mode, TVEShaderAccess* shader = nullptr);
  void Clear() { FList.Clear(); }

  TVEVBORenderingPartList& List() { return FList; }
  bool Dirty = true;
  int PartCount() const { return FPartCount; }
  bool NeedsIndividualDraws() const { return FIndividual; }

 private:
  TVEVBOAdapter& FAdapter;
  TVEVBORenderingPartList FList;
  int FPartCount = 0;
  bool FIndividual = false;
  GLuint FCommandBuffer = 0;
  std::weak_ptr<TVEGLShareGroup> FCommandShareGroup;
};

class TVEVBOAdapter {
 public:
  TVEVBOAdapter(TVEVBOAdapterLib* adapterLib, TVEVBOLib& vboLib, TVEMaterial* owner, int textureSets);
  ~TVEVBOAdapter();
  TVEVBOAdapter(const TVEVBOAdapter&) = delete;
  TVEVBOAdapter& operator=(const TVEVBOAdapter&) = delete;

  TVEVBOPart* AddPart(TVEVBOPartWriteCallback callback);
  // Sends the rows written since the last upload (a part added sends its
  // own); the buffer is made again only when it runs out of room. With
  // uploads queued in the library the adapter is queued there; with no GL
  // context current (a level loaded by a tool or a script outside a frame)
  // it is marked and sent by UploadPending at its next draw.
  void Upload();
  // Rows rewritten in the memory copy reach the buffer: in place when it is
  // made and a context is current, else through Upload.
  void CommitRows(std::uint32_t firstRow, std::uint32_t rowCount);
  // Makes a buffer that Upload left for later; a drawer calls it with its
  // context current, before binding the buffer.
  void UploadPending();
  bool IsUploadPending() const { return FUploadPending; }
  void RemoveRows(TVEVBOPart& part, bool upload);
  void RemovePart(TVEVBOPart* part);
  void Clear();
  // Parts written again because parts before them were removed; tests
  // compare it across sizes.
  std::uint64_t Rewrites() const { return FRewrites; }

  TVEVBO* VBO() const { return FVBO; }
  TVEMaterial* Owner() const { return FOwner; }
  std::uint32_t RowSize() const { return FRowSize; }
  void SetRowSize(std::uint32_t rowSize) { FRowSize = rowSize; }
  int TextureSets() const { return FTextureSets; }
  int PartCount() const { return static_cast<int>(FParts.size()); }
  TVEVBOPart* Part(int index) const { return FParts.at(static_cast<std::size_t>(index)).get(); }
  TVEVBOAdapterRendering& Rendering() { return *FRendering; }

 private:
  friend class TVEVBOTeardown;
  friend class TVEVBOPart;
  void ResetRendering();
  // Truncates at row and writes again, in row order, the parts not left
  // out whose rows lay at or behind it.
  void WriteBehind(std::uint32_t row, const TVEVBOPart* leftOut);
  // Rows from row on changed in the memory copy and wait for Upload.
  void MarkUnsent(std::uint32_t row) { FUnsentFrom = std::min(FUnsentFrom, row); }
  // The end of a teardown: parts removed in it go, the rest close the gaps.
  void EndTeardown();
  // A part removed outside a teardown: its rows go at the end of the buffer,
  // else they stay as a gap until the gaps hold half as many rows as the parts.
  void LeaveRows(TVEVBOPart& part);

  TVEVBOAdapterLib* FAdapterLib;
  TVEVBOLib& FVBOLib;
  TVEMaterial* FOwner;
  TVEVBO* FVBO = nullptr;
  std::uint32_t FRowSize = 0;
  int FTextureSets;
  std::deque<std::unique_ptr<TVEVBOPart>> FParts;
  std::unique_ptr<TVEVBOAdapterRendering> FRendering;
  bool FDestroying = false;
  bool FUploadPending = false;
  // Parts removed in a teardown stay in FParts, without an adapter, until it
  // ends.
  bool FTornDown = false;
  // The first row any of them or a gap held.
  std::uint32_t FFreedFrom = UINT32_MAX;
  // Rows of parts removed outside a teardown, left in place (gaps).
  std::uint32_t FGapRows = 0;
  std::uint64_t FRewrites = 0;
  // The first row written since the last upload.
  std::uint32_t FUnsentFrom = UINT32_MAX;
};

class TVEVBOAdapterLib {
 public:
  explicit TVEVBOAdapterLib(TVEVBOLib& vboLib) : FVBOLib(vboLib) {}
  ~TVEVBOAdapterLib();
  TVEVBOAdapterLib(const TVEVBOAdapterLib&) = delete;
  TVEVBOAdapterLib& operator=(const TVEVBOAdapterLib&) = delete;

  TVEVBOAdapter* GetAdapter(TVEMaterial* owner, const TVEVertex& vertex);
  void Clear();
  int Count() const { return static_cast<int>(FAdapters.size()); }

  // Installed by a user who uploads in batches; then adapters queue here
  // instead of uploading at once.
  void InstallPendingUploads() { FPending = std::make_unique<std::vector<TVEVBOAdapter*>>(); }
  std::vector<TVEVBOAdapter*>* PendingUploads() const { return FPending.get(); }

 private:
  friend class TVEVBOAdapter;
  TVEVBOLib& FVBOLib;
  std::vector<std::unique_ptr<TVEVBOAdapter>> FAdapters;
  std::unique_ptr<std::vector<TVEVBOAdapter*>> FPending;
};

// A teardown on this thread for the scope: parts removed while one is open
// are written behind once, when the outermost ends. Teardowns nest; they
// name no library, so an object freed after its engine data opens one safely.
class TVEVBOTeardown {
 public:
  TVEVBOTeardown();
  ~TVEVBOTeardown();
  TVEVBOTeardown(const TVEVBOTeardown&) = delete;
  TVEVBOTeardown& operator=(const TVEVBOTeardown&) = delete;
};

}  // namespace vesk
