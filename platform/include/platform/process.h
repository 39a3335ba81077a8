#pragma once
// Facts about the running program that the platform answers differently.
#include <filesystem>

namespace platform {

// Folder of the running executable; empty when it cannot be found.
std::filesystem::path ExecutableFolder();

// A file-size limit (ulimit -f) ends a process that writes past it with
// SIGXFSZ. Called at a program's start, so that such a write fails with
// EFBIG ("File too large") and is reported like a full disk instead.
void IgnoreFileSizeLimitSignal();

}  // namespace platform
