#pragma once
// Facts about the running program that the platform answers differently.
#include <filesystem>

namespace platform {

// Folder of the running executable; empty when it cannot be found.
std::filesystem::path ExecutableFolder();

}  // namespace platform
