#pragma once
// File version of a Windows executable, from its PE version resource.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

struct FileVersion {
  std::uint16_t major = 0, minor = 0, release = 0, build = 0;
  friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// dwFileVersionMS/LS of VS_FIXEDFILEINFO. nullopt with a reason in *error for a
// file that is not a PE image or has no version resource.
std::optional<FileVersion> ReadFileVersion(const std::filesystem::path& exe,
                                           std::string* error = nullptr);

}  // namespace platform
