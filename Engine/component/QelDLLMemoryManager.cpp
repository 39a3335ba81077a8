/*
 * Start-up and shutdown do nothing, and adoption always reports false.
 */
#include "Engine/component/QelDLLMemoryManager.h"

namespace vesk {

void QelDLLMemoryManagerStartup() noexcept {}

void QelDLLMemoryManagerShutdown() noexcept {}

bool QelDLLMemoryManagerAdopted() noexcept { return false; }

}  // namespace vesk
