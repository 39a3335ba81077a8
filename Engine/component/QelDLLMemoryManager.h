#pragma once
// The module that could adopt, at start-up, a memory manager another module
// of the process published under a named shared mapping. Nothing in the
// system publishes one, and taking routine addresses out of shared memory as
// the process's allocator would run whatever code placed them there, so its
// start-up and shutdown do nothing and the process keeps its own allocator.
namespace vesk {

void QelDLLMemoryManagerStartup() noexcept;
void QelDLLMemoryManagerShutdown() noexcept;
// Whether start-up adopted a shared manager: never.
bool QelDLLMemoryManagerAdopted() noexcept;

}  // namespace vesk
