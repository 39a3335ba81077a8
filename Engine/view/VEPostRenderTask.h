#pragma once
// One-shot jobs queued during a frame and run once after it, then freed.
#include <memory>

#include "Engine/foundation/util/VELists.h"

namespace vesk {

class TVETextureData;

class TVEPostRenderTask {
 public:
  virtual ~TVEPostRenderTask() = default;
  virtual void Process() {}
};

// Owns its tasks from Add until they have run or are cleared.
class TVEPostRenderTaskLib {
 public:
  TVEPostRenderTaskLib();
  ~TVEPostRenderTaskLib() { Clear(); }
  TVEPostRenderTaskLib(const TVEPostRenderTaskLib&) = delete;
  TVEPostRenderTaskLib& operator=(const TVEPostRenderTaskLib&) = delete;

  void Add(TVEPostRenderTask* task);
  // Runs the queued tasks in order and frees them. A task queued while they
  // run waits for the next call.
  void Process();
  // Frees the tasks without running them.
  void Clear();
  int Count() const { return FList->Count(); }

 private:
  std::unique_ptr<TVELinkedList> FList;
};

// Regenerates a texture's mipmaps after the frame drew into it.
class TVEGenerateMipmapPostRenderTask : public TVEPostRenderTask {
 public:
  explicit TVEGenerateMipmapPostRenderTask(TVETextureData* textureData)
      : FTextureData(textureData) {}
  void Process() override;

 private:
  TVETextureData* FTextureData;
};

}  // namespace vesk
