/*
 * Lets a script capture one call frame and resume it later. Bind finds a frame by walking return
 * cells down from the stack top. StoreFrame and PopFrame copy the frame's cells into collection
 * storage and take them off the stack, and Restore pushes copies back and moves the ip. A fiber
 * tracks its frame by cell pointer, stack slot and the cell's two words, so calls must run in that
 * order on the context that bound it. The collection owns every fiber and serialises cell storage
 * with one mutex.
 */
#include "Engine/qel/QelFiber.h"

#include <cstring>
#include <string>

#include "Engine/qel/QelExecution.h"

namespace vesk {

const TQelNativeClass QelFiberClass{"Fiber", &QelHostClasses::Object};

namespace {

// A return cell's data holds two words: the position to go back to and the method's 1-based index
// into the image's metas (0 for none).
void ReadWords(TQelScriptHeap& heap, PQelVarData cell, std::int32_t (&words)[2]) {
  std::memcpy(words, heap.Ptr(cell->Data, sizeof words), sizeof words);
}

PQelVarData PushReturnCell(TQelExecutionContext& context, std::int32_t position, std::int32_t method) {
  PQelVarData c = context.Stack().PushNew(qvReturnAddress);
  const std::int32_t words[2] = {position, method};
  std::memcpy(context.Data().Heap().Ptr(c->Data, sizeof words), words, sizeof words);
  return c;
}

}  // namespace

// Fiber ------------------------------------------------------------------------------

TQelFiberData::TQelFiberData(TQelExecutionData& data, TQelFiberCollection& owner) : data_(data), owner_(owner) {
  HostClass = &QelFiberClass;
  // The handle is what scripts hold; FromHandle maps it back through the HostClass check.
  handle_ = data_.Handles().Add(this, hkHostObject);
}

TQelFiberData::~TQelFiberData() {
  // Saved copies go before the handle, while the collection that made them still serves FreeCell.
  FreeSavedCells();
  data_.Handles().Remove(handle_);
}

TQelExecutionContext& TQelFiberData::Current() const {
  TQelExecutionContext* context = data_.CurrentContext();
  if (!context) throw EQelRunTimeError("Fiber: no script runs on this thread");
  // contextId_ is 0 until Bind succeeds, so an unbound fiber accepts any running context.
  if (contextId_ && context->Id() != contextId_)
    throw EQelRunTimeError("Fiber can only be continued on the thread whose stack it captured");
  return *context;
}

// Cells of the frame below its return cell: with 2 parameters and a result, 3, so the frame starts
// 3 slots under the return cell.
std::int32_t TQelFiberData::FrameBase() const { return meta_->ParamCount + (hasResult_ ? 1 : 0); }

std::int32_t TQelFiberData::FrameIndex(TQelExecutionContext& context) const {
  if (!meta_) throw EQelRunTimeError("Fiber is not bound to a stack frame");
  TQelStack& stack = context.Stack();
  PQelVarData c = frame_ ? stack.GetItem(frameIndex_) : nullptr;
  std::int32_t words[2] = {0, 0};
  if (c == frame_ && c && c->VarKind == qvReturnAddress && c->Data) ReadWords(data_.Heap(), c, words);
  // The same pointer at the same slot is not enough, because a popped cell can be reused by a
  // later call; the words must match too, and the slot must leave room for the parameters.
  if (c != frame_ || !c || words[0] != frameWords_[0] || words[1] != frameWords_[1] || frameIndex_ < FrameBase())
    throw EQelRunTimeError("Fiber stack frame is no longer on the stack");
  return frameIndex_;
}

void TQelFiberData::TrackFrame(PQelVarData cell, std::int32_t index) {
  frame_ = cell;
  frameIndex_ = index;
  ReadWords(data_.Heap(), cell, frameWords_);
}

void TQelFiberData::AssertionFailure(const TQelExecutionContext& context) const {
  throw EQelRunTimeError("[" + std::to_string(context.Ip) + "] Assertion failure");
}

void TQelFiberData::Bind(TQelExecutionContext& context, std::int32_t skipCount) {
  TQelStack& stack = context.Stack();
  std::int32_t n = skipCount;
  for (std::int32_t i = stack.Top() - 1; i >= 0; --i) {
    PQelVarData c = stack.GetItem(i);
    if (!c || c->VarKind != qvReturnAddress || !c->Data) continue;
    // With skipCount 1 the first return cell from the top is passed over and the second is taken.
    if (n-- >= 1) continue;
    std::int32_t words[2];
    ReadWords(data_.Heap(), c, words);
    const TQelMetaEntry* meta = data_.PE().Metas().GetItem(words[1] - 1);
    // Method word 0 gives index -1, which the header treats as a host call's frame; such a frame,
    // or one too low to hold its parameters, leaves the fiber unbound.
    if (!meta || i < meta->ParamCount + (meta->HasResult() ? 1 : 0)) return;
    meta_ = meta;
    hasResult_ = meta->HasResult();
    contextId_ = context.Id();
    TrackFrame(c, i);
    return;
  }
}

void TQelFiberData::StoreFrame() {
  TQelExecutionContext& context = Current();
  const std::int32_t first = FrameIndex(context) - FrameBase();
  FreeSavedCells();
  TQelStack& stack = context.Stack();
  stored_ = true;  // from here on the list holds cells to free
  try {
    // Copies from the lowest parameter cell to the stack top, bottom first, so Restore can push
    // them in list order.
    for (std::int32_t i = first; i < stack.Top(); ++i) saved_.Add(owner_.NewCell(stack.GetItem(i)));
  } catch (...) {
    FreeSavedCells();
    throw;
  }
  savedPosition_ = context.Ip;
}

void TQelFiberData::PopFrame(const TQelMetaEntry* continueMethod, std::uint32_t parameter) {
  StoreFrame();
  TQelExecutionContext& context = Current();
  TQelStack& stack = context.Stack();
  // Pops everything above the frame's return cell; meeting the frame cell early means the stack no
  // longer matches the tracked slot.
  for (std::int32_t n = stack.Top() - 1 - frameIndex_; n > 0; --n) {
    if (stack.TopCell() == frame_) AssertionFailure(context);
    stack.Pop();
  }
  if (stack.TopCell() != frame_ || frame_->VarKind != qvReturnAddress) AssertionFailure(context);
  const std::int32_t position = frameWords_[0], method = frameWords_[1];
  stack.Pop();
  // The popped cell may be recycled, so tracking is dropped until Restore pushes a new one.
  frame_ = nullptr;
  frameIndex_ = -1;
  if (continueMethod) {
    PushReturnCell(context, position, method);
    PQelVarData x = stack.PushNew(qvPointer);
    std::memcpy(data_.Heap().Ptr(x->Data, 4), &parameter, 4);
    // Return to position 1 ends the run, so the continue method's return stops execution, with the
    // original return cell left beneath its parameter.
    PushReturnCell(context, 1, 0);
    context.Ip = QelPositionBefore(continueMethod->CodePos);
  } else if (continued_) {
    // A restored frame's return cell names no method to go back to, so its parameter and result
    // cells are dropped as well.
    stack.PopCount(FrameBase());
  } else {
    // A fresh return cell with the original words lets the method's return reach its original
    // caller.
    PushReturnCell(context, position, method);
  }
}

void TQelFiberData::Restore() {
  if (!stored_) return;
  TQelExecutionContext& context = Current();
  const std::int32_t base = FrameBase();
  // The list must reach past the parameters to the return cell's slot.
  if (saved_.Count() <= base) throw EQelRunTimeError("Fiber stack frame is incomplete");
  TQelStack& stack = context.Stack();
  std::int32_t i = 0;
  for (TQelLinkedListNode* n = saved_.First(); n; n = n->Next, ++i) {
    if (i == base) {
      // Instead of the saved return cell, one that resumes just after the restoring operation; for
      // example, with a base of 3 the fourth saved cell is replaced.
      PQelVarData frame = PushReturnCell(context, context.Ip + 1, 0);
      TrackFrame(frame, stack.Top() - 1);
      continue;
    }
    auto* saved = static_cast<PQelVarData>(n->Data);
    context.Helper().CopyVarData(saved, stack.PushNew(saved->VarKind));
  }
  // The saved copies stay, so the same stored frame can be pushed again until they are freed.
  continued_ = true;
  context.Ip = savedPosition_;
}

void TQelFiberData::Stop() {
  if (stopped_) return;
  stopped_ = true;
  // A frame never continued keeps its copies after Stop.
  if (stored_ && continued_) FreeSavedCells();
}

void TQelFiberData::FreeSavedCells() {
  if (!stored_) return;
  // Cleared first, so a second call, as from the destructor after StoreFrame's failure path, frees
  // nothing twice.
  stored_ = false;
  for (TQelLinkedListNode* n = saved_.First(); n; n = n->Next) owner_.FreeCell(static_cast<PQelVarData>(n->Data));
  saved_.Clear();
}

// Collection --------------------------------------------------------------------------

TQelFiberCollection::TQelFiberCollection(TQelExecutionData& data) : data_(data) {}

TQelFiberCollection::~TQelFiberCollection() { Clear(); }

TQelFiberData* TQelFiberCollection::Create() {
  // Held by unique_ptr until listed, so a failing Add frees the fiber.
  auto fiber = std::make_unique<TQelFiberData>(data_, *this);
  Add(fiber.get());
  return fiber.release();
}

void TQelFiberCollection::Add(TQelFiberData* fiber) {
  if (fiber) list_.Add(fiber);
}

void TQelFiberCollection::Clear() {
  TQelLinkedList& list = list_.Lock();
  while (TQelLinkedListNode* last = list.Last()) {
    auto* fiber = static_cast<TQelFiberData*>(last->Data);
    list.Remove(last);
    delete fiber;
  }
  list_.Unlock();
}

void TQelFiberCollection::Delete(std::int32_t index) {
  TQelLinkedList& list = list_.Lock();
  TQelLinkedListNode* node = index >= 0 && index < list.Count() ? list.NodeAt(index) : nullptr;
  auto* fiber = node ? static_cast<TQelFiberData*>(node->Data) : nullptr;
  if (node) list.Remove(node);
  list_.Unlock();
  // Deleted after the unlock, since the destructor goes on to the cell lock and the handle table.
  delete fiber;
}

std::int32_t TQelFiberCollection::Count() {
  const std::int32_t n = list_.Lock().Count();
  list_.Unlock();
  return n;
}

TQelFiberData* TQelFiberCollection::GetItem(std::int32_t index) {
  TQelLinkedList& list = list_.Lock();
  // The pointer stays owned by the collection; a concurrent Remove may free it.
  auto* fiber = index >= 0 && index < list.Count() ? static_cast<TQelFiberData*>(list.GetItemAt(index)) : nullptr;
  list_.Unlock();
  return fiber;
}

bool TQelFiberCollection::Remove(TQelFiberData* fiber) {
  TQelLinkedList& list = list_.Lock();
  const std::int32_t index = fiber ? list.IndexOf(fiber) : -1;
  if (index >= 0) list.DeleteAt(index);
  list_.Unlock();
  if (index < 0) return false;
  delete fiber;
  return true;
}

TQelFiberData* TQelFiberCollection::FromHandle(std::uint32_t handle) {
  if (!handle) return nullptr;
  auto* object = static_cast<TQelHostObject*>(data_.Handles().Get(handle, hkHostObject));
  // Any host object can sit behind an hkHostObject handle; only the class pointer tells fibers
  // apart.
  if (object->HostClass != &QelFiberClass) throw EQelRunTimeError("Host object is no Fiber");
  return static_cast<TQelFiberData*>(object);
}

PQelVarData TQelFiberCollection::NewCell(PQelVarData source) {
  std::lock_guard<std::mutex> l(cellLock_);
  // Made on first use: most run times never hold a fiber.
  if (!cells_) cells_ = std::make_unique<TQelVarHelper>(data_.GlobalMemory());
  PQelVarData cell = cells_->CreateVarData(source->VarKind);
  try {
    TQelVarHelper::CopyVarData(source, cell, data_.GlobalMemory());
  } catch (...) {
    // A failed copy frees its half-made cell before rethrowing, so StoreFrame's list never holds
    // it.
    cells_->FreeVarData(cell);
    throw;
  }
  return cell;
}

void TQelFiberCollection::FreeCell(PQelVarData cell) {
  std::lock_guard<std::mutex> l(cellLock_);
  // Without storage no cell was ever made here, so there is nothing to free.
  if (cells_) cells_->FreeVarData(cell);
}

}  // namespace vesk
