#pragma once
// Files the programs change are written beside the target under a temporary
// name, flushed, and renamed over it, so a failure never leaves a half-written
// target behind.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Returns false with a reason in *error; the target is then untouched.
bool ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes,
                         std::string* error = nullptr);

// Reads a whole file; false with a reason when it cannot be read.
bool ReadFileContents(const std::filesystem::path& file, std::string& bytes,
                      std::string* error = nullptr);

}  // namespace platform
