#pragma once
// Script objects, records and arrays in the script heap, and their managed
// fields (texts, nested records, nested arrays). The native objects a header
// names (meta entries, method tables, field lists, collector nodes, the memory
// manager) are held as handles.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Engine/qel/QelLinkedList.h"
#include "Engine/qel/QelPEData.h"
#include "Engine/qel/QelRunType.h"

namespace vesk {

// Handle kinds of the run-time classes.
enum TQelHandleKind : std::uint8_t {
  hkMetaEntry = 1,
  hkDynMethods = 2,
  hkFieldList = 3,
  hkCollectorNode = 4,
  hkMemoryManager = 5,
};

class TQelRunTimeClasses;

// An object's managed fields: (offset, value, type code) in type-list order.
class TQelClassPointerList {
 public:
  TQelClassPointerList(TQelRunTimeClasses& owner, const TQelRTTIList& types);
  const std::vector<TQelRTTIEntry>& Entries() const { return entries_; }

 private:
  TQelRunTimeClasses& owner_;
  std::vector<TQelRTTIEntry> entries_;
};

// (offset, saved word) pairs: the destination's own managed pointers across a
// raw copy.
class TQelPointerList {
 public:
  void Clear() { items_.clear(); }
  void Add(std::int32_t offset, std::uint32_t word) { items_.emplace_back(offset, word); }
  const std::vector<std::pair<std::int32_t, std::uint32_t>>& Items() const { return items_; }

 private:
  std::vector<std::pair<std::int32_t, std::uint32_t>> items_;
};

class TQelRunTimeClasses {
 public:
  // What every instance of a type shares, made with its first instance (or
  // record, or array) and kept while the run-time classes live: the meta
  // entry's handle and, for classes, a copy of the method table and the
  // field list with their handles, which every instance's header names.
  struct TTypeInfo {
    const TQelMetaEntry* Meta = nullptr;
    std::uint32_t MetaHandle = 0;
    std::unique_ptr<TQelDynMethodList> DynMethods;
    std::unique_ptr<TQelClassPointerList> Fields;
    std::uint32_t DynHandle = 0;
    std::uint32_t FieldsHandle = 0;
  };

  static constexpr std::uint32_t kObjectHeader = 20;  // five words
  static constexpr std::uint32_t kRecordHeader = 4;
  static constexpr std::uint32_t kArrayHeader = 12;
  // Record and array types nested deeper than this are refused.
  static constexpr int kMaxNesting = 64;

  TQelRunTimeClasses(TQelMemoryManager& memoryManager, TQelHandleTable& handles);
  ~TQelRunTimeClasses();
  TQelRunTimeClasses(const TQelRunTimeClasses&) = delete;
  TQelRunTimeClasses& operator=(const TQelRunTimeClasses&) = delete;

  // References are script addresses of the data (behind the header); 0 is nil.
  TQelAddr CreateInstance(const TQelMetaEntry* classEntry, const TQelPE& image);
  void FreeInstance(TQelAddr object);
  // Whether the object's block is live (freed objects are not); reads none
  // of its bytes, so a freed object's poisoned memory stays untouched.
  bool IsLiveInstance(TQelAddr object) const { return object > kObjectHeader && mm_.IsLive(object - kObjectHeader); }
  TQelMetaEntry* GetInstanceMeta(TQelAddr object) const;
  TQelDynMethodList* GetDynMethods(TQelAddr object) const;
  TQelLinkedListNode* GetCollectorNode(TQelAddr object) const;
  void SetCollectorNode(TQelAddr object, TQelLinkedListNode* node);

  TQelAddr CreateRecord(const TQelMetaEntry* recordEntry, const TQelPE& image);
  void FreeRecord(TQelAddr record);
  TQelMetaEntry* GetRecordMeta(TQelAddr record) const;

  TQelAddr CreateDynArray(const TQelMetaEntry* arrayEntry, const TQelPE& image);
  TQelAddr CreateStaticArray(std::int32_t count, const TQelMetaEntry* arrayEntry, const TQelPE& image);
  void FreeArray(TQelAddr array);
  bool IsStaticArray(TQelAddr array) const;
  std::int32_t ArrayLength(TQelAddr array) const;
  TQelMetaEntry* GetArrayMeta(TQelAddr array) const;

  void CopyRecord(TQelAddr source, TQelAddr destination, const TQelMetaEntry* recordEntry);
  void CopyArray(TQelAddr source, TQelAddr destination, const TQelMetaEntry* arrayEntry, std::int32_t count);
  bool CompareRecords(TQelAddr first, TQelAddr second, const TQelMetaEntry* recordEntry) const;

  TQelMemoryManager& MemoryManager() const { return mm_; }
  TQelHandleTable& Handles() const { return handles_; }

 private:
  std::uint32_t MetaHandle(const TQelMetaEntry* entry, const TQelPE& image) { return InfoOf(entry, image).MetaHandle; }
  // Read without a lock once made: found by the entry's index in its image.
  const TTypeInfo& InfoOf(const TQelMetaEntry* entry, const TQelPE& image) {
    const TTypeIndex* index = typeIndex_.load(std::memory_order_acquire);
    if (index && entry->Index >= 0 && entry->Index < index->Size) {
      const TTypeInfo* info = index->Slots[static_cast<std::size_t>(entry->Index)].load(std::memory_order_acquire);
      if (info && info->Meta == entry) return *info;
    }
    return MakeInfo(entry, image);
  }
  const TTypeInfo& MakeInfo(const TQelMetaEntry* entry, const TQelPE& image);
  TQelMetaEntry* MetaOf(std::uint32_t handle) const;
  void InitFields(TQelAddr base, std::int32_t size, const TQelRTTIList& types, const TQelPE& image, int depth);
  void ReleaseFields(TQelAddr base, std::int32_t size, const std::vector<TQelRTTIEntry>& types);
  TQelAddr NewRecord(const TQelMetaEntry* entry, const TQelPE& image, int depth);
  TQelAddr NewArray(std::int32_t count, const TQelMetaEntry* entry, const TQelPE& image, int depth);
  void CopyBlock(TQelAddr source, TQelAddr destination, std::int32_t size, const TQelRTTIList& types);

  struct TTypeIndex {
    std::int32_t Size;
    std::unique_ptr<std::atomic<const TTypeInfo*>[]> Slots;
  };

  TQelMemoryManager& mm_;
  TQelHandleTable& handles_;
  std::uint32_t mmHandle_;
  // Contexts of several threads make objects through the run time's classes.
  std::mutex typeLock_;
  std::unordered_map<const TQelMetaEntry*, std::unique_ptr<TTypeInfo>> types_;
  // Made once, sized by the first image seen; entries of other images, or
  // past its end, are found in types_ under the lock.
  std::atomic<TTypeIndex*> typeIndex_{nullptr};
  std::unique_ptr<TTypeIndex> typeIndexOwner_;
  TQelPointerList scratch_;
};

// Fast paths for native routines of one or two 32-bit parameters.
class TQelStaticCall {
 public:
  virtual ~TQelStaticCall() = default;
  virtual bool CanCall(const TQelMetaEntry& entry) const = 0;
  // Arguments from the stack cells below its top cell; the result, when there
  // is one, into the cell below the arguments.
  virtual void Call(TQelStack& stack, void* routine, const TQelMetaEntry& entry) const = 0;
};

class TQelCall_Ptr_RetNull : public TQelStaticCall {
 public:
  bool CanCall(const TQelMetaEntry& entry) const override;
  void Call(TQelStack& stack, void* routine, const TQelMetaEntry& entry) const override;
};
class TQelCall_Ptr_Ptr_RetNull : public TQelStaticCall {
 public:
  bool CanCall(const TQelMetaEntry& entry) const override;
  void Call(TQelStack& stack, void* routine, const TQelMetaEntry& entry) const override;
};
class TQelCall_Ptr_RetPtr : public TQelStaticCall {
 public:
  bool CanCall(const TQelMetaEntry& entry) const override;
  void Call(TQelStack& stack, void* routine, const TQelMetaEntry& entry) const override;
};
class TQelCall_Ptr_Ptr_RetPtr : public TQelStaticCall {
 public:
  bool CanCall(const TQelMetaEntry& entry) const override;
  void Call(TQelStack& stack, void* routine, const TQelMetaEntry& entry) const override;
};

// The process-wide list of static calls, filled on first use in the order
// Ptr_RetNull, Ptr_Ptr_RetNull, Ptr_RetPtr, Ptr_Ptr_RetPtr.
class TQelStaticCallCollection {
 public:
  static TQelStaticCallCollection& Instance();
  // Appends a call of a class not yet listed; false when one is.
  bool Register(std::unique_ptr<TQelStaticCall> call);
  const std::vector<std::unique_ptr<TQelStaticCall>>& Items() const { return items_; }

 private:
  std::vector<std::unique_ptr<TQelStaticCall>> items_;
};

}  // namespace vesk
