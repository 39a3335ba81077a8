#pragma once
// Fibers: coroutines of the machine, not of the operating system. A fiber
// captures one script call frame (result cell, parameters, return cell and
// everything above) as copies, takes it off the stack, and later pushes the
// copies back and goes on at the saved position. Every execution data keeps
// its fibers in one collection, which owns them.
#include <cstdint>
#include <memory>
#include <mutex>

#include "Engine/qel/QelClassRegistry.h"
#include "Engine/qel/QelLinkedList.h"
#include "Engine/qel/QelNativeCalls.h"
#include "Engine/qel/QelPEData.h"
#include "Engine/qel/QelRunType.h"

namespace vesk {

class TQelExecutionData;
class TQelExecutionContext;
class TQelFiberCollection;

// Host class of the fibers scripts hold (handles of kind hkHostObject).
extern const TQelNativeClass QelFiberClass;

class TQelFiberData : public TQelHostObject {
 public:
  // Registers a handle for scripts; the collection owns the fiber.
  TQelFiberData(TQelExecutionData& data, TQelFiberCollection& owner);
  ~TQelFiberData();
  TQelFiberData(const TQelFiberData&) = delete;
  TQelFiberData& operator=(const TQelFiberData&) = delete;

  // The frame of the return cell met after skipping skipCount return cells
  // from the top of the context's stack. No such cell, or one that names no
  // method (a host call's), leaves the fiber unbound.
  void Bind(TQelExecutionContext& context, std::int32_t skipCount);
  // Copies the frame as it stands now, with the calling context's ip.
  void StoreFrame();
  // Stores the frame and takes it off the stack. With a continue method, that
  // method runs next with the parameter and ends the run when it returns;
  // without, the script goes on after the call that made the frame (or, once
  // continued, after the call that continued it).
  void PopFrame(const TQelMetaEntry* continueMethod, std::uint32_t parameter);
  // Pushes the stored frame back and continues at the stored position.
  void Restore();
  void Stop();
  void FreeSavedCells();

  std::uint32_t Handle() const { return handle_; }
  bool Bound() const { return meta_ != nullptr; }
  bool Stored() const { return stored_; }
  bool Continued() const { return continued_; }
  bool Stopped() const { return stopped_; }
  const TQelMetaEntry* Meta() const { return meta_; }
  std::int32_t SavedPosition() const { return savedPosition_; }
  std::int32_t SavedCount() const { return saved_.Count(); }

  // The script object that holds the fiber.
  std::uint32_t UserData = 0;

 private:
  // The calling thread's context; a fiber stays with the context whose stack
  // it captured.
  TQelExecutionContext& Current() const;
  // Where the frame cell stands in the context's stack; raises when the frame
  // has left it.
  std::int32_t FrameIndex(TQelExecutionContext& context) const;
  std::int32_t FrameBase() const;
  void TrackFrame(PQelVarData cell, std::int32_t index);
  [[noreturn]] void AssertionFailure(const TQelExecutionContext& context) const;

  TQelExecutionData& data_;
  TQelFiberCollection& owner_;
  std::uint32_t handle_ = 0;
  std::uint64_t contextId_ = 0;
  // The frame cell is remembered with its slot and words: a popped cell may be
  // recycled for another call.
  PQelVarData frame_ = nullptr;
  std::int32_t frameIndex_ = -1;
  std::int32_t frameWords_[2] = {0, 0};
  const TQelMetaEntry* meta_ = nullptr;
  bool hasResult_ = false;
  TQelLinkedList saved_;  // PQelVarData copies, bottom first
  std::int32_t savedPosition_ = 0;
  bool stored_ = false;
  bool continued_ = false;
  bool stopped_ = false;
};

// The fibers of one execution data, owned; a locked list.
class TQelFiberCollection {
 public:
  explicit TQelFiberCollection(TQelExecutionData& data);
  ~TQelFiberCollection();
  TQelFiberCollection(const TQelFiberCollection&) = delete;
  TQelFiberCollection& operator=(const TQelFiberCollection&) = delete;

  // A new fiber, already in the collection.
  TQelFiberData* Create();
  void Add(TQelFiberData* fiber);
  // Frees every fiber, the last first.
  void Clear();
  void Delete(std::int32_t index);
  std::int32_t Count();
  // Nil out of range.
  TQelFiberData* GetItem(std::int32_t index);
  // Finds the fiber and frees it; false when it is not listed.
  bool Remove(TQelFiberData* fiber);
  // The fiber behind a script handle; nil for 0, raises for anything else
  // that is not a live fiber.
  TQelFiberData* FromHandle(std::uint32_t handle);

  // Saved cells live in storage of the shared memory manager, made and freed
  // under one lock (fibers of several threads).
  PQelVarData NewCell(PQelVarData source);
  void FreeCell(PQelVarData cell);

 private:
  TQelExecutionData& data_;
  TQelThreadLinkedList list_;
  std::mutex cellLock_;
  std::unique_ptr<TQelVarHelper> cells_;
};

}  // namespace vesk
