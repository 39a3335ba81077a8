/*
 * Keeps many separately written pieces of geometry (parts) in one shared vertex buffer per owner
 * and layout, and turns them into draw ranges. A part writes its rows at the buffer's end through
 * a writer, or rewrites them in place through an updater. The adapter tracks the rows not yet sent
 * to GL, and rewrites the parts behind removed rows to close gaps, either at once, once the gaps
 * grow, or once when a teardown ends. The rendering object rebuilds its range list from the
 * adapter's parts when dirty. Records for that list come from a fixed cache of preallocated
 * records.
 */
#include "Engine/vbo/VEVBOAdapter.h"

#include <algorithm>
#include <utility>

#include "Engine/renderer/VEEGLContext.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/shading/VEShaderProperty.h"

namespace vesk {

namespace {
// The open teardowns of this thread, and the adapters that lost parts in them.
struct TTeardowns {
  // Open TVEVBOTeardown scopes on this thread; only the outermost one to close ends the teardowns
  // of the adapters.
  int Depth = 0;
  // Each adapter appears at most once, since RemovePart only adds it when its FTornDown flag is
  // first set.
  std::vector<TVEVBOAdapter*> TornDown;
};
thread_local TTeardowns tTeardowns;
}  // namespace

// --- rendering part cache and list ---

TVEVBORenderingPartCache::TVEVBORenderingPartCache(int capacity) : FCapacity(std::max(capacity, 0)) {
  // Records are single allocations so that any of them may be freed when
  // it comes back to a full cache.
  FFree.reserve(static_cast<std::size_t>(FCapacity));
  // A negative capacity was clamped to zero above, so no records are preallocated in that case.
  for (int i = 0; i < FCapacity; ++i) FFree.push_back(new TVEVBORenderingPart());
}

TVEVBORenderingPartCache::~TVEVBORenderingPartCache() {
  for (TVEVBORenderingPart* r : FFree) delete r;
}

TVEVBORenderingPart* TVEVBORenderingPartCache::Take() {
  if (FFree.empty()) {
    // A record made outside the cache is counted until a GiveBack to a full cache deletes one.
    ++FOverflow;
    return new TVEVBORenderingPart();
  }
  TVEVBORenderingPart* r = FFree.back();
  FFree.pop_back();
  return r;
}

void TVEVBORenderingPartCache::GiveBack(TVEVBORenderingPart* record) {
  if (!record) return;
  // With the cache full the record is deleted rather than kept, so FFree never grows past the
  // capacity.
  if (static_cast<int>(FFree.size()) >= FCapacity) {
    delete record;
    --FOverflow;
    return;
  }
  *record = TVEVBORenderingPart();
  FFree.push_back(record);
}

TVEVBORenderingPart* TVEVBORenderingPartList::Add() {
  FItems.push_back(FCache.Take());
  return FItems.back();
}

void TVEVBORenderingPartList::Clear() {
  for (TVEVBORenderingPart* r : FItems) FCache.GiveBack(r);
  FItems.clear();
}

void TVEVBORenderingPartList::Assign(const TVEVBORenderingPartList& other) {
  if (&other == this) return;
  Clear();
  // Each record's fields are copied into a record taken from this list's own cache; the other list
  // keeps its records.
  for (const TVEVBORenderingPart* r : other.FItems) *Add() = *r;
}

void TVEVBORenderingPartList::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const TVEVBORenderingPart* a, const TVEVBORenderingPart* b) { return a->FirstRow < b->FirstRow; });
}

void TVEVBORenderingPartList::Merge() {
  // Walks from the back so an erase never shifts an entry not yet visited; a chain of adjacent
  // records folds into its first one.
  for (std::size_t i = FItems.size(); i-- > 1;) {
    TVEVBORenderingPart* prev = FItems[i - 1];
    TVEVBORenderingPart* cur = FItems[i];
    // Only exactly adjacent ranges merge: [0,10) and [10,5) become [0,15), while [0,10) and [11,5)
    // stay apart.
    if (prev->FirstRow + prev->RowCount != cur->FirstRow) continue;
    prev->RowCount += cur->RowCount;
    FCache.GiveBack(cur);
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

TVEVBORenderingPart* TVEVBORenderingPartList::Items(int index) const {
  // An index out of range yields nullptr rather than throwing.
  return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)] : nullptr;
}

// --- writers ---

TVEVBOWriterBase::TVEVBOWriterBase(TVEVBO& vbo, std::uint32_t rowSize)
    : FVBO(vbo), FRowSize(rowSize), FStartRow(vbo.Rows()) {
  // A writer must start on a row boundary, because the rows it counts and the start row both
  // assume whole rows.
  if (vbo.CurrentColumn() != 0)
    throw EVEVBOException("VBO line is not completed - VBO writer in invalid state");
}

void TVEVBOWriter::Reserve(std::uint32_t rows) {
  if (FRowSize == 0) return;
  // The size is computed in 64 bits so rows times row size cannot wrap before the 4 GiB check.
  const std::uint64_t bytes = static_cast<std::uint64_t>(FRowSize) * (static_cast<std::uint64_t>(FStartRow) + rows);
  if (bytes > UINT32_MAX) throw EVEVBOException("VBO data exceeds 4 GiB");
  // Parts written one after another into one shared buffer: growing it to
  // each part's end exactly would copy it once per part.
  const std::uint64_t capacity = FVBO.Capacity();
  if (bytes <= capacity) return;
  // The buffer grows to at least 1.5 times its capacity: with 32-byte rows, start row 100 and 10
  // rows, 3520 bytes are needed; a capacity of 3200 becomes 4800.
  FVBO.SetEstimatedDataSize(
      static_cast<std::uint32_t>(std::min<std::uint64_t>(UINT32_MAX, std::max(bytes, capacity + capacity / 2))));
}

void TVEVBOWriter::Write(TVEVBOElementFormat format, const void* data, std::uint32_t byteCount) {
  const std::uint32_t rows = FVBO.Rows();
  FVBO.Write(format, data, byteCount);
  // A row counts only when this write completed it, that is, the column wrapped to zero and the
  // row count grew.
  if (FVBO.CurrentColumn() == 0 && FVBO.Rows() != rows) ++FRowsWritten;
}

TVEVBOUpdater::TVEVBOUpdater(TVEVBO& vbo, std::uint32_t rowSize, std::uint32_t startRow)
    : TVEVBOWriterBase(vbo, rowSize), FRow(startRow) {
  if (vbo.Rows() == 0) throw EVEVBOException("VBO Updater not possible for empty VBOs");
  // The base sets the start row to the buffer's end; an updater starts at the part's existing
  // first row instead.
  FStartRow = startRow;
}

void TVEVBOUpdater::Write(TVEVBOElementFormat format, const void* data, std::uint32_t byteCount) {
  FVBO.Update(FRow, FColumn, format, data, byteCount);
  // After the last element of a row the updater moves to the next row, so it counts rows just as
  // the writer does.
  if (++FColumn >= FVBO.GetElementCount()) {
    FColumn = 0;
    ++FRow;
    ++FRowsUpdated;
  }
}

// --- parts ---

TVEVBOPart::~TVEVBOPart() = default;

void TVEVBOPart::Write() {
  if (!FAdapter) return;
  TVEVBOWriter writer(*FAdapter->VBO(), FAdapter->RowSize());
  // A part is always appended at the buffer's current end, and everything from there on is marked
  // as unsent for the next Upload.
  FFirstRow = writer.StartRow();
  FAdapter->MarkUnsent(FFirstRow);
  if (FCallback) FCallback(*this, writer);
  FRowCount = writer.RowsWritten();
}

void TVEVBOPart::Update() {
  if (!FAdapter) return;
  TVEVBOUpdater updater(*FAdapter->VBO(), FAdapter->RowSize(), FFirstRow);
  if (FCallback) FCallback(*this, updater);
  // Only rows the callback fully rewrote are committed; the rendering list is marked dirty in
  // every case.
  if (updater.RowsUpdated() > 0) FAdapter->CommitRows(updater.StartRow(), updater.RowsUpdated());
  FAdapter->Rendering().Dirty = true;
}

void TVEVBOPart::Rebuild() {
  if (!FAdapter) return;
  // Without an upload here: the parts behind are rewritten and the buffer truncated, this part is
  // appended at the new end, and one Upload sends it all.
  FAdapter->RemoveRows(*this, false);
  Write();
  FAdapter->Upload();
}

void TVEVBOPart::Draw(GLenum mode) const {
  if (TVEVBO* vbo = GetVBO())
    vbo->DrawPart(mode, static_cast<GLint>(FFirstRow), static_cast<GLsizei>(FRowCount));
}

void TVEVBOPart::ResetMatrix() {
  FMatrix = TGLMatrixf4{};
  // Sets indices 0, 5, 10 and 15 to one, the diagonal of the 4 by 4 matrix, giving identity; the
  // part then draws without a matrix.
  for (int i = 0; i < 4; ++i) FMatrix[static_cast<std::size_t>(i * 5)] = 1.0f;
  FUseMatrix = false;
}

void TVEVBOPart::SetMatrix(const TGLMatrixf4& m) {
  FMatrix = m;
  FUseMatrix = true;
}

TVEVBO* TVEVBOPart::GetVBO() const { return FAdapter ? FAdapter->VBO() : nullptr; }

// --- adapter ---

TVEVBOAdapter::TVEVBOAdapter(TVEVBOAdapterLib* adapterLib, TVEVBOLib& vboLib, TVEMaterial* owner, int textureSets)
    : FAdapterLib(adapterLib), FVBOLib(vboLib), FOwner(owner), FTextureSets(textureSets) {
  TVEVBOLibEntry& entry = FVBOLib.AddNew();
  entry.Material = owner;
  entry.VBO = new TVEVBO();
  FVBO = entry.VBO;
  // The memory copy is kept after upload because updates, rewrites behind removed rows and partial
  // uploads all work on it.
  FVBO->ReleaseDataAfterUpload = false;
  FVBO->Adapter = this;
  FVBO->Enabled = true;
  if (owner) {
    // Texture coordinate arrays are bound around a draw only for adapters that have an owning
    // material.
    FVBO->SetActivateElementHandler(&BindTexCoordArrays);
    FVBO->SetDeactivateElementHandler(&UnbindTexCoordArrays);
  }
  FRendering = std::make_unique<TVEVBOAdapterRendering>(*this);
}

TVEVBOAdapter::~TVEVBOAdapter() {
  FDestroying = true;
  // The buffer goes too: no part is written again.
  for (auto& p : FParts) p->FAdapter = nullptr;
  FParts.clear();
  if (FAdapterLib && FAdapterLib->FPending) {
    auto& pending = *FAdapterLib->FPending;
    pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end());
  }
  // Dropped from this thread's teardown list, so a teardown ending later does not call a destroyed
  // adapter.
  std::erase(tTeardowns.TornDown, this);
  // The buffer belongs to the VBO library, which may have let it go already.
  if (FVBOLib.IndexOf(FVBO) >= 0 && FVBO->Adapter == this) FVBO->Adapter = nullptr;
  FRendering.reset();
}

void TVEVBOAdapter::ResetRendering() {
  FRendering->Clear();
  FRendering->Dirty = true;
}

TVEVBOPart* TVEVBOAdapter::AddPart(TVEVBOPartWriteCallback callback) {
  FParts.push_back(std::make_unique<TVEVBOPart>(this, std::move(callback)));
  TVEVBOPart* part = FParts.back().get();
  ResetRendering();
  part->Write();
  Upload();
  return part;
}

void TVEVBOAdapter::Upload() {
  ResetRendering();
  if (FAdapterLib && FAdapterLib->FPending) {
    auto& pending = *FAdapterLib->FPending;
    // While a pending queue is installed, the adapter is added to it once and does not upload now.
    if (std::find(pending.begin(), pending.end(), this) == pending.end()) pending.push_back(this);
    return;
  }
  if (!TVEEGLContext::AnyCurrent()) {
    // With no context current, UploadPending sends the rows later.
    FUploadPending = true;
    return;
  }
  FUploadPending = false;
  // The unsent row is turned into a byte offset, for example row 10 with 32-byte rows gives 320,
  // and clamped to the bytes written, so UINT32_MAX, meaning no rows are unsent, yields the end of
  // the written data.
  const std::uint64_t from = static_cast<std::uint64_t>(std::exchange(FUnsentFrom, UINT32_MAX)) * FVBO->RowSize();
  FVBO->UploadFrom(static_cast<std::uint32_t>(std::min<std::uint64_t>(from, FVBO->Written())), FTextureSets,
                   TVEVBOUsage::Static);
}

void TVEVBOAdapter::CommitRows(std::uint32_t firstRow, std::uint32_t rowCount) {
  // A buffer not made yet, queued or waiting for a context gets the rows at its next upload.
  const bool queued = FAdapterLib && FAdapterLib->FPending;
  // An in-place commit needs an existing buffer with no upload waiting, no queue and a current
  // context.
  if (FVBO->ID() != 0 && !FUploadPending && !queued && TVEEGLContext::AnyCurrent()) {
    FVBO->CommitRows(firstRow, rowCount);
  } else {
    MarkUnsent(firstRow);
    Upload();
  }
}

void TVEVBOAdapter::UploadPending() {
  // Does nothing unless an earlier Upload was deferred for want of a context.
  if (FUploadPending && TVEEGLContext::AnyCurrent()) Upload();
}

void TVEVBOAdapter::WriteBehind(std::uint32_t row, const TVEVBOPart* leftOut) {
  // Every other part whose rows lay behind the row, in row order. For parts
  // in list order this is the same as cutting after the previous part; after
  // a rebuild moved a part's rows to the end it also keeps that part's rows,
  // which cutting after the previous list entry would lose.
  std::vector<TVEVBOPart*> behind;
  // Parts without rows are skipped, as are parts detached in a teardown, because their rows are
  // not kept.
  for (const auto& p : FParts)
    if (p.get() != leftOut && p->FAdapter == this && p->FRowCount > 0 && p->FFirstRow >= row)
      behind.push_back(p.get());
  std::stable_sort(behind.begin(), behind.end(),
                   [](const TVEVBOPart* a, const TVEVBOPart* b) { return a->FFirstRow < b->FFirstRow; });
  // Clamped so a row past the buffer's end truncates nothing.
  FVBO->TruncateRows(std::min(row, FVBO->Rows()));
  for (TVEVBOPart* p : behind) p->Write();
  // Counts each rewritten part so tests can compare how much work removals cost.
  FRewrites += behind.size();
}

void TVEVBOAdapter::RemoveRows(TVEVBOPart& part, bool upload) {
  // Rows of parts a teardown or a removal left go first, so every row belongs to a part.
  if (FTornDown) EndTeardown();
  if (FGapRows > 0) {
    // Closing the gaps first puts every remaining row under a live part before this part's own
    // first row is used as the cut.
    WriteBehind(std::exchange(FFreedFrom, UINT32_MAX), nullptr);
    FGapRows = 0;
  }
  WriteBehind(part.FFirstRow, &part);
  // The part is not rewritten: it holds no rows until it is written again.
  part.FRowCount = 0;
  if (upload) Upload();
}

void TVEVBOAdapter::EndTeardown() {
  if (!FTornDown) return;
  FTornDown = false;
  // Parts removed during the teardown have no adapter; erasing them here destroys them.
  std::erase_if(FParts, [this](const auto& p) { return p->FAdapter != this; });
  const std::uint32_t from = std::exchange(FFreedFrom, UINT32_MAX);
  // The gaps need no separate pass, because FFreedFrom already held the lowest row of both the
  // gaps and the removed parts.
  FGapRows = 0;  // closed with the teardown's
  ResetRendering();
  if (from == UINT32_MAX) return;  // none of them had rows
  WriteBehind(from, nullptr);
  Upload();
}

void TVEVBOAdapter::RemovePart(TVEVBOPart* part) {
  if (!part || part->FAdapter != this) return;
  ResetRendering();
  // An adapter being destroyed skips the deferral, so its parts are removed at once.
  if (tTeardowns.Depth > 0 && !FDestroying) {
    // Its rows stay until the teardown ends: the parts behind it may go too.
    if (part->FRowCount > 0) FFreedFrom = std::min(FFreedFrom, part->FFirstRow);
    // The part stays in FParts, detached, until EndTeardown erases it.
    part->FAdapter = nullptr;
    if (!FTornDown) {
      FTornDown = true;
      tTeardowns.TornDown.push_back(this);
    }
    return;
  }
  // An adapter being destroyed keeps its rows as they are, since the buffer is not written again.
  if (part->FRowCount > 0 && !FDestroying) LeaveRows(*part);
  // From both ends at once: parts freed in order are found at once.
  std::size_t at = 0;
  const std::size_t count = FParts.size();
  while (at < count && FParts[at].get() != part && FParts[count - 1 - at].get() != part) ++at;
  if (at == count) return;
  if (FParts[at].get() != part) at = count - 1 - at;
  std::unique_ptr<TVEVBOPart> owned = std::move(FParts[at]);
  FParts.erase(FParts.begin() + static_cast<std::ptrdiff_t>(at));
  // Detached before owned goes out of scope, which destroys the part.
  owned->FAdapter = nullptr;
}

void TVEVBOAdapter::LeaveRows(TVEVBOPart& part) {
  if (FTornDown) EndTeardown();
  ResetRendering();
  const std::uint32_t first = part.FFirstRow;
  // A part at the buffer's end is cut off at once and leaves no gap.
  if (first + part.FRowCount == FVBO->Rows()) {
    FVBO->TruncateRows(first);
  } else {
    FGapRows += part.FRowCount;
    FFreedFrom = std::min(FFreedFrom, first);
  }
  part.FRowCount = 0;
  if (FGapRows == 0) return;
  const std::uint32_t rows = FVBO->Rows();
  // Example: 100 rows with 60 gap rows from row 40 on; only gaps remain behind row 40, so the
  // buffer is truncated there and nothing is rewritten.
  if (rows - FFreedFrom == FGapRows) {
    // Nothing but gaps from the first one on.
    FVBO->TruncateRows(std::exchange(FFreedFrom, UINT32_MAX));
    FGapRows = 0;
  } else if (2 * static_cast<std::uint64_t>(FGapRows) >= rows - FGapRows) {
    // The gaps hold as many rows as half the parts do: written over now,
    // the rows written again are paid for by the rows freed.
    FGapRows = 0;
    WriteBehind(std::exchange(FFreedFrom, UINT32_MAX), nullptr);
    Upload();
  }
}

void TVEVBOAdapter::Clear() {
  for (auto& p : FParts) p->FAdapter = nullptr;
  FParts.clear();
  FGapRows = 0;
  // While a teardown is open, the freed row is left for EndTeardown to use.
  if (!FTornDown) FFreedFrom = UINT32_MAX;
  FVBO->Clear();
  FVBO->FreeVBO();
  ResetRendering();
}

// --- adapter rendering ---

TVEVBOAdapterRendering::~TVEVBOAdapterRendering() {
  // The command buffer is deleted through the share group it was made in, which may differ from
  // the context current now.
  TVEEGLContext::DeleteObject(FCommandShareGroup, TVEGLObjectKind::Buffer, FCommandBuffer);
}

void TVEVBOAdapterRendering::Build() {
  FList.Clear();
  FPartCount = 0;
  FIndividual = false;
  std::vector<TVEVBOPart*> aside;
  TVEVBORenderingPart* last = nullptr;
  for (int i = 0; i < FAdapter.PartCount(); ++i) {
    TVEVBOPart* part = FAdapter.Part(i);
    // Invisible parts and parts without rows are left out of the list and of the part count.
    if (!part->Visible || part->RowCount() == 0) continue;
    ++FPartCount;
    // Parts with a matrix or enabled shader properties need their own draw, so they cannot share a
    // range.
    const bool alone = part->UsesMatrix() || (part->ShaderProperties && part->ShaderProperties->AnyEnabled());
    if (alone) {
      aside.push_back(part);
      continue;
    }
    // Neighbours in list order merge here; the sort and merge below also join parts whose rows sit
    // out of list order, for example ranges [0,10), [20,10) and [10,10) end up as one range
    // [0,30).
    if (last && last->FirstRow + last->RowCount == part->FirstRow()) {
      last->RowCount += part->RowCount();
    } else {
      last = FList.Add();
      last->FirstRow = part->FirstRow();
      last->RowCount = part->RowCount();
    }
  }
  FList.Sort();
  FList.Merge();
  // Ranges for parts drawn alone are added after the sort and merge, so they are never joined with
  // others.
  if (!aside.empty()) {
    FIndividual = true;
    for (TVEVBOPart* part : aside) {
      TVEVBORenderingPart* r = FList.Add();
      r->FirstRow = part->FirstRow();
      r->RowCount = part->RowCount();
      r->ShaderProperties = part->ShaderProperties;
      if (part->UsesMatrix()) r->Matrix = &part->Matrix();
    }
  }
  Dirty = false;
}

namespace {
bool HasMultiDrawIndirect() {
  // Version 43 means GL 4.3, where indirect multi-draw is core; older contexts need the extension.
  return epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_multi_draw_indirect");
}
}  // namespace

// Ranges drawn alone need per-range binds and matrices, which one indirect call cannot give.
bool TVEVBOAdapterRendering::CanMultiDraw() const { return HasMultiDrawIndirect() && !FIndividual; }

std::uint32_t TVEVBOAdapterRendering::DrawAll(GLenum mode, TVEShaderAccess* shader) {
  TVEVBO* vbo = FAdapter.VBO();
  const int count = FList.Count();
  std::uint32_t rows = 0;
  // Rows are summed before the null check, but an empty list or missing buffer returns zero.
  for (int i = 0; i < count; ++i) rows += FList.Items(i)->RowCount;
  if (count == 0 || !vbo) return 0;
  // A single range goes through the direct path, which avoids filling the command buffer.
  if (count == 1 || !CanMultiDraw()) {
    TVERenderState& state = VERenderState();
    for (int i = 0; i < count; ++i) {
      const TVEVBORenderingPart* r = FList.Items(i);
      TVEShaderProperties* properties =
          r->ShaderProperties && r->ShaderProperties->AnyEnabled() ? r->ShaderProperties : nullptr;
      if (properties) properties->Bind(shader);
      if (r->Matrix) {
        state.SetMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glMultMatrixf(r->Matrix->data());
      }
      vbo->DrawPart(mode, static_cast<GLint>(r->FirstRow), static_cast<GLsizei>(r->RowCount));
      if (r->Matrix) glPopMatrix();
      if (properties) properties->Unbind();
    }
    return rows;
  }
  struct TCommand {
    // Laid out as GL's DrawArraysIndirectCommand: vertex count, instance count, first vertex and
    // base instance.
    GLuint Count, InstanceCount, First, BaseInstance;
  };
  std::vector<TCommand> commands(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const TVEVBORenderingPart* r = FList.Items(i);
    commands[static_cast<std::size_t>(i)] = {r->RowCount, 1, r->FirstRow, 0};
  }
  // The command buffer is made on the first multi-draw and its share group is recorded for the
  // destructor.
  if (FCommandBuffer == 0) {
    glGenBuffers(1, &FCommandBuffer);
    FCommandShareGroup = TVEEGLContext::CurrentShareGroup();
  }
  glBindBuffer(GL_DRAW_INDIRECT_BUFFER, FCommandBuffer);
  // All commands are resent each call with stream usage, since the list may change when it is
  // rebuilt.
  glBufferData(GL_DRAW_INDIRECT_BUFFER, static_cast<GLsizeiptr>(commands.size() * sizeof(TCommand)),
               commands.data(), GL_STREAM_DRAW);
  glMultiDrawArraysIndirect(mode, nullptr, count, 0);
  glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
  return rows;
}

// --- adapter library ---

TVEVBOAdapterLib::~TVEVBOAdapterLib() {
  // The queue goes first, so the adapters destroyed by Clear find no queue to erase themselves
  // from.
  FPending.reset();
  Clear();
}

TVEVBOAdapter* TVEVBOAdapterLib::GetAdapter(TVEMaterial* owner, const TVEVertex& vertex) {
  for (const auto& a : FAdapters)
    if (a->Owner() == owner && TVEVertexVBO::IsCompatible(*a->VBO(), vertex)) return a.get();
  FAdapters.push_back(
      std::make_unique<TVEVBOAdapter>(this, FVBOLib, owner, static_cast<int>(vertex.TexCoords.size())));
  TVEVBOAdapter* adapter = FAdapters.back().get();
  // The row size comes from the elements declared for the vertex layout on the new buffer.
  adapter->SetRowSize(TVEVertexVBO::DeclareElements(*adapter->VBO(), vertex));
  return adapter;
}

void TVEVBOAdapterLib::Clear() { FAdapters.clear(); }

TVEVBOTeardown::TVEVBOTeardown() { ++tTeardowns.Depth; }

TVEVBOTeardown::~TVEVBOTeardown() {
  // Only the outermost teardown ends the adapters' teardowns.
  if (--tTeardowns.Depth > 0) return;
  std::vector<TVEVBOAdapter*> torn;
  // Swapped out first, so the thread's list starts empty again while each adapter closes its gaps.
  torn.swap(tTeardowns.TornDown);
  for (TVEVBOAdapter* a : torn) a->EndTeardown();
}

}  // namespace vesk
