/*
 * Runs the one-shot jobs queued during a frame. The lib owns each task in a cached linked list:
 * Process detaches the tasks and runs them in order, and Clear frees them without running them.
 * The mipmap task rebuilds a 2D texture's mip chain with the bound-texture call.
 */
#include "Engine/view/VEPostRenderTask.h"

#include <epoxy/gl.h>

#include <vector>

#include "Engine/shading/VETextureData.h"

namespace vesk {

TVEPostRenderTaskLib::TVEPostRenderTaskLib()
    : FList(TVELinkedList::CreateCached(new TVELinkedListCache(20), true)) {}

void TVEPostRenderTaskLib::Add(TVEPostRenderTask* task) {
  if (task) FList->Add(task);
}

// Each task moves into a unique_ptr, so all of them are freed together when this call returns,
// after every one has run.
void TVEPostRenderTaskLib::Process() {
  // Detach first: a task may queue another, which belongs to the next frame.
  std::vector<std::unique_ptr<TVEPostRenderTask>> tasks;
  tasks.reserve(static_cast<std::size_t>(FList->Count()));
  for (auto* node = FList->Head(); node; node = TVELinkedList::Next(node))
    tasks.emplace_back(static_cast<TVEPostRenderTask*>(node->Data));
  FList->Clear();
  for (auto& task : tasks) task->Process();
}

void TVEPostRenderTaskLib::Clear() {
  for (auto* node = FList->Head(); node; node = TVELinkedList::Next(node))
    delete static_cast<TVEPostRenderTask*>(node->Data);
  FList->Clear();
}

void TVEGenerateMipmapPostRenderTask::Process() {
  if (!FTextureData) return;
  // The core glGenerateMipmap is used from GL 3.0 on (epoxy reports 30), otherwise the EXT entry
  // point; with neither, the texture keeps its old mipmaps.
  const bool core = epoxy_gl_version() >= 30;
  const bool ext = epoxy_has_gl_extension("GL_EXT_framebuffer_object");
  if (!core && !ext) return;
  FTextureData->Bind(GL_TEXTURE_2D);
  if (core)
    glGenerateMipmap(GL_TEXTURE_2D);
  else
    glGenerateMipmapEXT(GL_TEXTURE_2D);
  FTextureData->Unbind(GL_TEXTURE_2D);
}

}  // namespace vesk
