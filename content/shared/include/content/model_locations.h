#pragma once
// Where the aircraft are: the simulator's own SimObjects folders (from its
// registry keys) and the SimObjects components of installed add-on packages
// (the two add-ons.cfg files and each package's add-on.xml). Nothing here
// writes anything. Paths are Windows path text.
#include <string>
#include <string_view>
#include <vector>

#include "content/content_environment.h"

namespace content {

struct TLocationServices {
  const platform::Registry& registry;
  const platform::EnvironmentExpander& expander;
  const TContentFileSystem& files;

  static TLocationServices Of(const TContentEnvironment& env) {
    return {env.Registry(), env.Expander(), *env.Files()};
  }
};

inline constexpr std::string_view kSimulatorKey = "\\SOFTWARE\\Lockheed Martin\\Prepar3D v4\\";
inline constexpr std::string_view kSimulatorContentKey =
    "\\SOFTWARE\\Lockheed Martin\\Prepar3D v4 Content\\";

class TSimObjectFolderLocation {
 public:
  // Appends, in order: the simulator's Airplanes and Rotorcraft folders, then
  // the SimObjects components of the machine-wide add-ons.cfg packages, then
  // those of the user's. Removes nothing; a folder found twice is added twice.
  static void GetSimObjectsPathes(const TLocationServices& services, std::vector<std::string>& Target);
};

// The steps, for callers that need one of them and for tests.
namespace locations {

// HKLM value "SetupPath" of `key` with a trailing "\"; empty when missing.
std::string ReadSetupPath(const platform::Registry& registry, std::string_view key);
// The HKLM key as the registry editor names it, for messages:
// "HKEY_LOCAL_MACHINE\SOFTWARE\...", no trailing "\".
std::string RegistryKeyName(std::string_view key);
// The simulator's folder with a trailing "\", when it and its SimObjects
// folder exist; else empty. The content key is asked only when the main key
// gives no SetupPath.
std::string GetSimulatorRoot(const TLocationServices& services);
std::string ExpandEnvironment(const platform::EnvironmentExpander& expander, std::string_view text);
// Appends "<PATH>\add-on.xml" of every [Package.*] section whose file exists.
void ReadAddOnsCfg(const TContentFileSystem& files, std::string_view fileName,
                   std::vector<std::string>& List);
void CollectAddOnXmlFiles(const TLocationServices& services, std::vector<std::string>& List);
// Appends the existing folders of the SimObjects components.
void ReadAddOnXml(const TContentFileSystem& files, std::string_view fileName,
                  std::vector<std::string>& Target);

}  // namespace locations
}  // namespace content
