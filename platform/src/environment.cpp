#include "platform/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <optional>

#include "platform/registry.h"
#include "text_util.h"

namespace platform {
namespace {

constexpr std::string_view kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr std::string_view kUserShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr std::string_view kVolatile = "Volatile Environment";
constexpr std::string_view kUserEnvironment = "Environment";
constexpr std::string_view kSystemEnvironment = "System\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr std::string_view kProfileList = "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr std::string_view kWindowsNt = "Software\\Microsoft\\Windows NT\\CurrentVersion";

struct Source {
  RegistryRoot root;
  std::string_view key;
  std::string_view value;
};

// Where Windows keeps the folders the programs name. A program sees the
// environment, so its values come first (the volatile ones override the
// user's); the shell folders only stand in where the environment is silent.
struct KnownFolder {
  std::string_view name;  // folded
  std::array<Source, 4> sources;
};

constexpr std::array<KnownFolder, 3> kKnownFolders = {{
    {"localappdata",
     {{{RegistryRoot::CurrentUser, kVolatile, "LOCALAPPDATA"},
       {RegistryRoot::CurrentUser, kUserEnvironment, "LOCALAPPDATA"},
       {RegistryRoot::CurrentUser, kShellFolders, "Local AppData"},
       {RegistryRoot::CurrentUser, kUserShellFolders, "Local AppData"}}}},
    {"appdata",
     {{{RegistryRoot::CurrentUser, kVolatile, "APPDATA"},
       {RegistryRoot::CurrentUser, kUserEnvironment, "APPDATA"},
       {RegistryRoot::CurrentUser, kShellFolders, "AppData"},
       {RegistryRoot::CurrentUser, kUserShellFolders, "AppData"}}}},
    {"programdata",
     {{{RegistryRoot::LocalMachine, kSystemEnvironment, "ProgramData"},
       {RegistryRoot::LocalMachine, kProfileList, "ProgramData"},
       {RegistryRoot::LocalMachine, kSystemEnvironment, "ALLUSERSPROFILE"},
       {}}}},
}};

// Depth of nested names inside registry values; deeper ones stay as written,
// which also ends a value that names itself.
constexpr int kMaxNesting = 4;
// Windows keeps an environment value to 32,767 characters. A registry value
// longer than that, or naming so many names that its expansion would grow
// past it, is not used: names within names could otherwise multiply without
// bound.
constexpr std::size_t kMaxValueLength = 32767;
// Registry reads for one name of the caller's text, nested ones included.
constexpr int kMaxReads = 256;

}  // namespace

EnvironmentExpander::EnvironmentExpander(const Registry& registry, std::string userName)
    : registry_(registry), userName_(std::move(userName)) {}

namespace {

class Lookup {
 public:
  Lookup(const Registry& registry, const std::string& userName) : registry_(registry), user_(userName) {}

  // Value of a variable as Windows would build the environment: known folders,
  // then the volatile, user and system environment keys, then Wine's defaults.
  std::optional<std::string> Variable(std::string_view name, int depth) const {
    const std::string folded = detail::FoldCase(name);
    for (const auto& folder : kKnownFolders) {
      if (folder.name != folded) continue;
      for (const auto& source : folder.sources)
        if (!source.key.empty())
          if (auto v = Read(source.root, source.key, source.value, depth)) return v;
      return Default(folded);
    }
    const std::array<Source, 3> environment = {{{RegistryRoot::CurrentUser, kVolatile, name},
                                                {RegistryRoot::CurrentUser, kUserEnvironment, name},
                                                {RegistryRoot::LocalMachine, kSystemEnvironment, name}}};
    for (const auto& source : environment)
      if (auto v = Read(source.root, source.key, source.value, depth)) return v;
    if (folded == "systemroot" || folded == "windir")
      if (auto v = Read(RegistryRoot::LocalMachine, kWindowsNt, "SystemRoot", depth)) return v;
    return Default(folded);
  }

  // Expands %name% in `text`; with `onlyKnown`, names other than the known
  // folders stay as written.
  std::string Expand(std::string_view text, bool onlyKnown, int depth) const {
    std::string out;
    std::size_t p = 0;
    while (p < text.size()) {
      if (depth > 0 && out.size() > kMaxValueLength) return out;  // Read refuses it
      const auto open = text.find('%', p);
      if (open == std::string_view::npos) break;
      const auto close = text.find('%', open + 1);
      if (close == std::string_view::npos) break;
      out.append(text.substr(p, open - p));
      const std::string_view name = text.substr(open + 1, close - open - 1);
      std::optional<std::string> value;
      if (depth == 0) reads_ = 0;
      if (!name.empty() && (!onlyKnown || IsKnownFolder(name))) value = Variable(name, depth);
      if (value) {
        out += *value;
        p = close + 1;
      } else {
        // Not a name we expand: keep it, and let its closing '%' open the next
        // name, so "50% of %appdata%" still expands.
        out.append(text.substr(open, close - open));
        p = close;
      }
    }
    out.append(text.substr(std::min(p, text.size())));
    return out;
  }

 private:
  static bool IsKnownFolder(std::string_view name) {
    const std::string folded = detail::FoldCase(name);
    for (const auto& folder : kKnownFolders)
      if (folder.name == folded) return true;
    return false;
  }

  std::optional<std::string> Read(RegistryRoot root, std::string_view key, std::string_view value, int depth) const {
    if (++reads_ > kMaxReads) return std::nullopt;
    auto text = registry_.ReadString(root, key, value);
    if (!text || text->empty() || text->size() > kMaxValueLength) return std::nullopt;
    if (depth >= kMaxNesting) return text;
    std::string expanded = Expand(*text, false, depth + 1);
    if (expanded.size() > kMaxValueLength || reads_ > kMaxReads) return std::nullopt;
    return expanded;
  }

  // Wine's folders for a fresh prefix.
  std::optional<std::string> Default(const std::string& folded) const {
    const std::string profile = "C:\\users\\" + user_;
    if (folded == "localappdata") return profile + "\\AppData\\Local";
    if (folded == "appdata") return profile + "\\AppData\\Roaming";
    if (folded == "programdata" || folded == "allusersprofile") return std::string("C:\\ProgramData");
    if (folded == "userprofile") return profile;
    if (folded == "username") return user_;
    if (folded == "systemdrive") return std::string("C:");
    if (folded == "systemroot" || folded == "windir") return std::string("C:\\windows");
    if (folded == "public") return std::string("C:\\users\\Public");
    return std::nullopt;
  }

  const Registry& registry_;
  const std::string& user_;
  mutable int reads_ = 0;
};

}  // namespace

std::string EnvironmentExpander::Expand(std::string_view text) const {
  return Lookup(registry_, userName_).Expand(text, true, 0);
}

std::string DefaultWineUserName() {
  if (const char* user = std::getenv("USER"); user && *user) return user;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  return "user";
}

}  // namespace platform
