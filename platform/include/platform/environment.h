#pragma once
// Expansion of the environment names the programs use in paths.
#include <string>
#include <string_view>

namespace platform {

class Registry;

class EnvironmentExpander {
 public:
  // `userName` is the Wine user whose profile folders are used when the
  // registry does not name them.
  EnvironmentExpander(const Registry& registry, std::string userName);

  // Expands %localappdata%, %appdata% and %programdata% (names ignore case) to
  // Windows path text; any other %name% stays as written.
  std::string Expand(std::string_view text) const;

 private:
  const Registry& registry_;
  std::string userName_;
};

// The user name Wine uses for the profile folders ($USER, else the login name).
std::string DefaultWineUserName();

}  // namespace platform
