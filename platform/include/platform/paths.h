#pragma once
// Windows path text <-> host paths inside a Wine prefix. Records keep the
// Windows form; only file-system access goes through the mapping.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class PathMapper {
 public:
  explicit PathMapper(std::filesystem::path prefix);

  const std::filesystem::path& Prefix() const { return prefix_; }

  // "C:\Program Files\X" (either slash) to a host path. The drive goes through
  // dosdevices/<x>: (else drive_c for C:); every existing component is matched
  // case-insensitively, components that do not exist are kept as written.
  // nullopt for text that is not an absolute drive path or an unknown drive.
  std::optional<std::filesystem::path> ToHost(std::string_view windowsPath) const;

  // The reverse: a host path below one of the prefix's drives to "X:\..." text.
  std::optional<std::string> ToWindows(const std::filesystem::path& hostPath) const;

 private:
  // The drive roots found so far, each with the identity of the link (or
  // folder) it came from: a call costs one lstat per drive instead of
  // resolving the link again, and a link changed on disk is resolved anew.
  struct DriveCache;
  std::optional<std::filesystem::path> Root(char letter) const;

  std::filesystem::path prefix_;
  std::shared_ptr<DriveCache> drives_;
};

// Resolves `relative` (a/b/c, either slash) below `base`, matching each existing
// component case-insensitively; missing components are appended as written.
std::filesystem::path ResolveCaseInsensitive(const std::filesystem::path& base,
                                             std::string_view relative);

// Entries of a folder sorted by name (byte order of the lower-cased name, then
// the name itself), so listings are the same on every run. Empty when the
// folder cannot be read.
std::vector<std::filesystem::directory_entry> ListDirectorySorted(const std::filesystem::path& dir);

}  // namespace platform
