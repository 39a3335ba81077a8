#pragma once
// What the discovery code needs of the machine: the simulator's registry, the
// mapping of Windows path text to host files, the environment expansion of
// profile folders, and somewhere to log. Injected, so that tests run on a
// temporary Wine prefix.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace content {

using LogSink = std::function<void(const std::string& message)>;

// File access by Windows path text. Records keep the Windows form; every
// existence check and read goes through here.
class TContentFileSystem {
 public:
  explicit TContentFileSystem(platform::PathMapper mapper, LogSink log = {});

  const platform::PathMapper& Mapper() const { return mapper_; }
  std::optional<std::filesystem::path> ToHost(std::string_view windowsPath) const;
  bool FileExists(std::string_view windowsPath) const;
  bool DirectoryExists(std::string_view windowsPath) const;
  void Log(const std::string& message) const;

 private:
  platform::PathMapper mapper_;
  LogSink log_;
};

using ContentFiles = std::shared_ptr<const TContentFileSystem>;

// The whole set for one Wine prefix.
class TContentEnvironment {
 public:
  TContentEnvironment(const std::filesystem::path& prefix, std::string wineUserName, LogSink log = {});
  TContentEnvironment(const TContentEnvironment&) = delete;
  TContentEnvironment& operator=(const TContentEnvironment&) = delete;

  // $WINEPREFIX (else ~/.wine) and Wine's user name.
  static std::unique_ptr<TContentEnvironment> ForDefaultPrefix(LogSink log = {});

  const platform::Registry& Registry() const { return *registry_; }
  const platform::EnvironmentExpander& Expander() const { return *expander_; }
  const ContentFiles& Files() const { return files_; }

 private:
  std::unique_ptr<platform::Registry> registry_;
  std::unique_ptr<platform::EnvironmentExpander> expander_;
  ContentFiles files_;
};

}  // namespace content
