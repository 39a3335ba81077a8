/*
 * Checks how the SimObjects folder list is built for a copied simulator prefix: the simulator's
 * own folders, taken from the registry SetupPath, come first, then add-on folders read from
 * add-ons.cfg files and add-on.xml documents, in a fixed order. Each test of the Locations fixture
 * starts from a fresh TempDir that SetUp fills with the generated prefix, so a test may rewrite
 * system.reg or delete folders without affecting the others. Folders() builds a new
 * TContentEnvironment for user "vxuser" on each call, so every change on disk is seen at the next
 * call. The lower-level readers ReadAddOnsCfg, ReadAddOnXml and ExpandEnvironment are also tested
 * directly, against files written below drive_c.
 */
#include "content/model_locations.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using content_test::TempDir;
using content_test::WriteBytes;
using Strings = std::vector<std::string>;

// Ends with a backslash, so appending "SimObjects\\Airplanes" gives a full folder path with no
// further delimiter.
const std::string kLocationsRoot = "C:\\Program Files\\Lockheed Martin\\Prepar3D v4\\";

// A generated prefix per test, so a test may change it.
class Locations : public ::testing::Test {
 protected:
  void SetUp() override { content_test::MakeSimulator(dir_.path()); }

  // Builds a new environment on every call rather than keeping one, so registry and folder changes
  // made since the last call are read again; the target starts empty, so the result is only what
  // GetSimObjectsPathes appends.
  Strings Folders() const {
    content::TContentEnvironment env(dir_.path(), "vxuser");
    Strings target;
    content::TSimObjectFolderLocation::GetSimObjectsPathes(content::TLocationServices::Of(env), target);
    return target;
  }

  // Replaces system.reg with a file that holds only the given keys, each with a SetupPath value;
  // an empty vector writes just the header, so no key is found at all. Key names are passed
  // already escaped, as the callers' "\\\\" shows.
  void WriteSystemReg(const std::vector<std::pair<std::string, std::string>>& setupPaths) {
    std::string text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
    for (const auto& [key, path] : setupPaths) {
      std::string escaped;
      for (char c : path) escaped += (c == '\\') ? std::string("\\\\") : std::string(1, c);
      text += "[" + key + "] 1700000000\n\"SetupPath\"=\"" + escaped + "\"\n\n";
    }
    WriteBytes(dir_.path() / "system.reg", text);
  }

  TempDir dir_;
};

// The expected add-on part of the list, in order; the last entry repeats the first, so a folder
// listed both machine-wide and by the user appears twice in the result, and each path keeps the
// case it was written with.
const Strings kAddOnFolders = {
    "C:\\AddOns\\VxBoat\\SimObjects\\Boats",         // machine-wide add-ons.cfg
    "C:\\AddOns\\VxGlider\\SimObjects\\Airplanes",   // user's: relative path
    "C:\\addons\\shared\\SimObjects",                // user's: absolute path
    "C:\\AddOns\\VxBoat\\SimObjects\\Boats",         // listed again by the user
};

// The simulator's Airplanes and Rotorcraft folders under root, followed by every add-on folder.
Strings WithSimulator(const std::string& root) {
  Strings all = {root + "SimObjects\\Airplanes", root + "SimObjects\\Rotorcraft"};
  all.insert(all.end(), kAddOnFolders.begin(), kAddOnFolders.end());
  return all;
}

TEST_F(Locations, OrderedFolderListOfTheFixture) {
  const Strings folders = Folders();
  EXPECT_EQ(folders, WithSimulator(kLocationsRoot));
  // A second read gives an equal list, so the order does not depend on directory enumeration.
  EXPECT_EQ(Folders(), folders);  // same on every run
}

// GetSimObjectsPathes appends and never clears its target: "kept" stays first and the full list
// follows it.
TEST_F(Locations, TargetIsAppendedTo) {
  content::TContentEnvironment env(dir_.path(), "vxuser");
  Strings target = {"kept"};
  content::TSimObjectFolderLocation::GetSimObjectsPathes(content::TLocationServices::Of(env), target);
  ASSERT_FALSE(target.empty());
  EXPECT_EQ(target.front(), "kept");
  EXPECT_EQ(target.size(), 1 + WithSimulator(kLocationsRoot).size());
}

TEST_F(Locations, RegistryKeys) {
  const std::string main = "Software\\\\Lockheed Martin\\\\Prepar3D v4";
  const std::string contentKey = "Software\\\\Lockheed Martin\\\\Prepar3D v4 Content";
  const std::string missing = "C:\\Program Files\\Gone\\";
  // Makes C:\NoSimObjects exist without a SimObjects folder inside, so the "root without
  // SimObjects" case yields only add-ons.
  std::filesystem::create_directories(dir_.path() / "drive_c" / "NoSimObjects");
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;
    Strings expected;
  } cases[] = {
      // The content key is only asked when the main key has no SetupPath.
      {"main folder missing", {{main, missing}, {contentKey, kLocationsRoot}}, kAddOnFolders},
      {"content key only", {{contentKey, kLocationsRoot}}, WithSimulator(kLocationsRoot)},
      {"no delimiter in SetupPath", {{main, kLocationsRoot.substr(0, kLocationsRoot.size() - 1)}}, WithSimulator(kLocationsRoot)},
      {"root without SimObjects", {{main, "C:\\NoSimObjects\\"}}, kAddOnFolders},
      {"no key", {}, kAddOnFolders},
  };
  // Every case rewrites system.reg before reading, so no case sees the keys of the one before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSystemReg(c.keys);
    EXPECT_EQ(Folders(), c.expected);
  }
}

TEST_F(Locations, OnlyExistingSimulatorFoldersAreListed) {
  // The host path uses a different letter case from kLocationsRoot, while the expected list keeps
  // the registry's spelling, so listed paths are built from the SetupPath text rather than from
  // on-disk names.
  std::filesystem::remove_all(dir_.path() / "drive_c/program files/Lockheed Martin/PREPAR3D v4/simobjects/Airplanes");
  Strings expected = {kLocationsRoot + "SimObjects\\Rotorcraft"};
  expected.insert(expected.end(), kAddOnFolders.begin(), kAddOnFolders.end());
  EXPECT_EQ(Folders(), expected);
}

// Only sections whose name begins with "Package." in any case are read ("[PACKAGE.2]" counts,
// "[packages.x]" does not), PATH is matched in any case, lines end with CRLF, and "\\add-on.xml"
// is appended to the path as written, forward slashes kept. A PATH with no installed add-on behind
// it and a section without PATH add nothing; entries follow file order.
TEST_F(Locations, AddOnsCfgSections) {
  content::TContentEnvironment env(dir_.path(), "vxuser");
  const auto& files = *env.Files();
  const auto cfg = dir_.path() / "drive_c" / "test.cfg";
  WriteBytes(cfg,
             "[Package.MyPlane]\r\nPATH=C:\\AddOns\\VxGlider\r\n"
             "[packages.x]\r\nPATH=C:\\AddOns\\VxBoat\r\n"
             "[PACKAGE.2]\r\nPath=c:/addons/vxboat\r\n"
             "[Package.3]\r\nPATH=C:\\AddOns\\NotInstalled\r\n"
             "[Package.4]\r\nACTIVE=true\r\n");
  Strings list;
  content::locations::ReadAddOnsCfg(files, "C:\\test.cfg", list);
  EXPECT_EQ(list, (Strings{"C:\\AddOns\\VxGlider\\add-on.xml", "c:/addons/vxboat\\add-on.xml"}));

  list.clear();
  // A missing cfg file leaves the list empty instead of failing.
  content::locations::ReadAddOnsCfg(files, "C:\\absent.cfg", list);
  EXPECT_TRUE(list.empty());
}

// A component counts only when it is a direct child of the root named AddOn.Component and its
// Category is SimObjects in any case, in either child order. A relative Path is resolved against
// the document's folder with "/" turned into "\\", while an absolute Path is kept as written.
TEST_F(Locations, AddOnXmlDocuments) {
  content::TContentEnvironment env(dir_.path(), "vxuser");
  const auto& files = *env.Files();
  const auto xml = dir_.path() / "drive_c" / "AddOns" / "VxGlider" / "test.xml";
  const struct {
    const char* name;
    std::string document;
    Strings expected;
  } cases[] = {
      {"components in document order",
       "<Doc><AddOn.Component><Category>SimObjects</Category><Path>C:\\AddOns\\VXBOAT\\SimObjects\\Boats</Path></AddOn.Component>"
       "<Other><Category>SimObjects</Category><Path>SimObjects/Airplanes</Path></Other>"
       "<AddOn.Component><Path>SimObjects/Airplanes</Path><Category>SIMOBJECTS</Category></AddOn.Component></Doc>",
       {"C:\\AddOns\\VXBOAT\\SimObjects\\Boats", "C:\\AddOns\\VxGlider\\SimObjects\\Airplanes"}},
      {"malformed document adds nothing",
       "<Doc><AddOn.Component><Category>SimObjects</Category><Path>SimObjects</Path></AddOn.Component><AddOn.Component>",
       {}},
      {"external entity is not read",
       "<!DOCTYPE Doc [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><Doc><AddOn.Component>"
       "<Category>SimObjects</Category><Path>&e;</Path></AddOn.Component></Doc>",
       {}},
      {"only direct children of the root",
       "<Doc><Wrap><AddOn.Component><Category>SimObjects</Category><Path>SimObjects</Path></AddOn.Component></Wrap></Doc>",
       {}},
      {"utf-16 document",
       std::string("\xFF\xFE", 2) + [] {
         std::string s;
         for (char c : std::string("<Doc><AddOn.Component><Category>SimObjects</Category><Path>SimObjects</Path></AddOn.Component></Doc>")) {
           s += c;
           s += '\0';
         }
         return s;
       }(),
       {"C:\\AddOns\\VxGlider\\SimObjects"}},
  };
  // Every case overwrites the same file and reads into a fresh target, so the expected lists hold
  // only that document's folders.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(xml, c.document);
    Strings target;
    content::locations::ReadAddOnXml(files, "C:\\AddOns\\VxGlider\\test.xml", target);
    EXPECT_EQ(target, c.expected);
  }
}

// Blanks after the expanded text are dropped, variable names match in any case, and APPDATA
// resolves to the roaming folder of the environment's user "vxuser".
TEST_F(Locations, ExpandEnvironmentTrimsTrailingBlanks) {
  content::TContentEnvironment env(dir_.path(), "vxuser");
  EXPECT_EQ(content::locations::ExpandEnvironment(env.Expander(), "%APPDATA%\\x  "),
            "C:\\users\\vxuser\\AppData\\Roaming\\x");
  EXPECT_EQ(content::locations::ExpandEnvironment(env.Expander(), "%programdata%"), "C:\\ProgramData");
}

}  // namespace
