/*
 * Maps Windows path text to host paths for existence checks and logging, and bundles that file
 * access with the registry and environment expander of one Wine prefix. TContentEnvironment builds
 * all three from the prefix.
 */
#include "content/content_environment.h"

#include <system_error>

namespace content {

TContentFileSystem::TContentFileSystem(platform::PathMapper mapper, LogSink log)
    : mapper_(std::move(mapper)), log_(std::move(log)) {}

std::optional<std::filesystem::path> TContentFileSystem::ToHost(std::string_view windowsPath) const {
  return mapper_.ToHost(windowsPath);
}

bool TContentFileSystem::FileExists(std::string_view windowsPath) const {
  const auto host = ToHost(windowsPath);
  std::error_code ec;
  // A path the mapper cannot place counts as missing; with an error_code, an unreadable path gives
  // false instead of throwing.
  return host && std::filesystem::is_regular_file(*host, ec);
}

bool TContentFileSystem::DirectoryExists(std::string_view windowsPath) const {
  const auto host = ToHost(windowsPath);
  std::error_code ec;
  return host && std::filesystem::is_directory(*host, ec);
}

void TContentFileSystem::Log(const std::string& message) const {
  if (log_) log_(message);
}

// registry_ is declared before expander_, so it is built first and the registry reference the
// expander receives is valid.
TContentEnvironment::TContentEnvironment(const std::filesystem::path& prefix,
                                         std::string wineUserName, LogSink log)
    : registry_(std::make_unique<platform::WineRegistry>(prefix)),
      expander_(std::make_unique<platform::EnvironmentExpander>(*registry_, std::move(wineUserName))),
      files_(std::make_shared<const TContentFileSystem>(platform::PathMapper(prefix), std::move(log))) {}

std::unique_ptr<TContentEnvironment> TContentEnvironment::ForDefaultPrefix(LogSink log) {
  return std::make_unique<TContentEnvironment>(platform::DefaultWinePrefix(),
                                               platform::DefaultWineUserName(), std::move(log));
}

}  // namespace content
