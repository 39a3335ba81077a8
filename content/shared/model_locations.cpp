/*
 * Finds the folders that hold aircraft and rotorcraft objects and appends them to Target. The
 * simulator root comes from the SetupPath value under one of two machine-wide registry keys, and
 * its SimObjects\Airplanes and SimObjects\Rotorcraft folders go first. Then add-ons.cfg files in
 * two environment-expanded folders name package folders, and each package's add-on.xml adds its
 * components of category SimObjects. Entries are only appended, never de-duplicated or cleared.
 */
#include "content/model_locations.h"

#include <pugixml.hpp>

#include "cfg_file.h"
#include "platform/safe_file.h"
#include "text_util.h"

namespace content {
namespace locations {

namespace {

// Drops every trailing backslash, so "Software\A\\" becomes "Software\A"; an empty key stays
// empty.
std::string KeyPathOf(std::string_view key) {
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  return std::string(key);
}

// Trimmed text of the first element child whose name matches without regard to case; empty when
// there is none.
std::string ChildText(const pugi::xml_node& node, const char* name) {
  for (const auto& child : node.children())
    if (child.type() == pugi::node_element && text::EqualsNoCase(child.name(), name))
      return text::Trim(child.child_value());
  return {};
}

bool HasChild(const pugi::xml_node& node, const char* name) {
  for (const auto& child : node.children())
    if (child.type() == pugi::node_element && text::EqualsNoCase(child.name(), name)) return true;
  return false;
}

}  // namespace

// Empty only when the value is missing; otherwise the value always ends in one backslash, so
// callers can append names directly.
std::string ReadSetupPath(const platform::Registry& registry, std::string_view key) {
  const auto value = registry.ReadString(platform::RegistryRoot::LocalMachine, KeyPathOf(key), "SetupPath");
  if (!value) return {};
  return text::WithTrailingDelimiter(*value);
}

// Strips leading and trailing backslashes before prefixing the hive, so "\Software\A\" gives
// "HKEY_LOCAL_MACHINE\Software\A".
std::string RegistryKeyName(std::string_view key) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  return "HKEY_LOCAL_MACHINE\\" + KeyPathOf(key);
}

std::string GetSimulatorRoot(const TLocationServices& services) {
  std::string root = ReadSetupPath(services.registry, kSimulatorKey);
  // The second key is read only when the first gives no path.
  if (root.empty()) root = ReadSetupPath(services.registry, kSimulatorContentKey);
  if (root.empty()) return {};
  // The root ends in a backslash, so this drops just that character: "C:\Sim\" is checked as
  // "C:\Sim".
  const std::string folder = root.substr(0, root.size() - 1);
  if (!services.files.DirectoryExists(folder) || !services.files.DirectoryExists(root + "SimObjects"))
    return {};
  return root;
}

std::string ExpandEnvironment(const platform::EnvironmentExpander& expander, std::string_view text) {
  std::string expanded = expander.Expand(text);
  // The Windows call hands back its terminator; drop it with trailing blanks.
  while (!expanded.empty() && expanded.back() == '\0') expanded.pop_back();
  return text::TrimRight(expanded);
}

// Adds the add-on.xml of each section whose name starts with "package." in any case and that has a
// PATH, in the order Sections() yields them; a missing or unloadable cfg adds nothing, and a
// listed add-on.xml that does not exist is skipped.
void ReadAddOnsCfg(const TContentFileSystem& files, std::string_view fileName,
                   std::vector<std::string>& List) {
  const auto host = files.ToHost(fileName);
  if (!host || !files.FileExists(fileName)) return;
  const auto cfg = LoadCfgFile(*host);
  if (!cfg) return;
  for (const auto& section : cfg->ini.Sections()) {
    if (!text::StartsWithNoCase(section, "package.")) continue;
    const auto path = cfg->ini.Value(section, "PATH");
    if (!path) continue;
    const std::string xml = text::WithTrailingDelimiter(*path) + "add-on.xml";
    if (files.FileExists(xml)) List.push_back(xml);
  }
}

void CollectAddOnXmlFiles(const TLocationServices& services, std::vector<std::string>& List) {
  // The machine-wide folder is read first, so its packages come before the per-user ones.
  for (const char* folder : {"%programdata%\\Lockheed Martin\\Prepar3D v4",
                             "%appdata%\\Lockheed Martin\\Prepar3D v4"}) {
    const std::string cfg =
        text::WithTrailingDelimiter(ExpandEnvironment(services.expander, folder)) + "add-ons.cfg";
    ReadAddOnsCfg(services.files, cfg, List);
  }
}

void ReadAddOnXml(const TContentFileSystem& files, std::string_view fileName,
                  std::vector<std::string>& Target) {
  const auto host = files.ToHost(fileName);
  if (!host || !files.FileExists(fileName)) return;
  std::string bytes;
  if (!platform::ReadFileContents(*host, bytes)) return;
  pugi::xml_document doc;
  // Default options: no DOCTYPE processing and never an external entity.
  // A document that does not parse whole adds nothing.
  if (!doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default)) return;
  const pugi::xml_node root = doc.document_element();
  // Paths in the XML are taken as relative to the folder of add-on.xml first.
  const std::string folder = text::WithTrailingDelimiter(text::ExtractFileDir(fileName));
  for (const auto& component : root.children()) {
    if (component.type() != pugi::node_element ||
        !text::EqualsNoCase(component.name(), "AddOn.Component"))
      continue;
    if (!HasChild(component, "Category") || !HasChild(component, "Path")) continue;
    if (!text::EqualsNoCase(ChildText(component, "Category"), "SimObjects")) continue;
    std::string path = ChildText(component, "Path");
    if (path.empty()) continue;
    // Forward slashes become backslashes before the path is joined or checked.
    for (char& c : path)
      if (c == '/') c = '\\';
    // The folder of add-on.xml plus the path is tried first; failing that the path as written,
    // which covers absolute paths; if neither exists the component adds nothing.
    if (files.DirectoryExists(folder + path))
      Target.push_back(folder + path);
    else if (files.DirectoryExists(path))
      Target.push_back(path);
  }
}

}  // namespace locations

// Root subfolders come before every add-on folder.
void TSimObjectFolderLocation::GetSimObjectsPathes(const TLocationServices& services,
                                                   std::vector<std::string>& Target) {
  const std::string root = locations::GetSimulatorRoot(services);
  if (!root.empty()) {
    for (const char* sub : {"SimObjects\\Airplanes", "SimObjects\\Rotorcraft"})
      if (services.files.DirectoryExists(root + sub)) Target.push_back(root + sub);
  }
  std::vector<std::string> xmlFiles;
  locations::CollectAddOnXmlFiles(services, xmlFiles);
  for (const auto& xml : xmlFiles) locations::ReadAddOnXml(services.files, xml, Target);
}

}  // namespace content
