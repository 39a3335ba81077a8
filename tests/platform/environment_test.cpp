/*
 * Checks how EnvironmentExpander replaces %NAME% tokens with folder values read from a Wine
 * prefix's registry. Each test writes user.reg and system.reg hives into a temporary prefix,
 * builds a WineRegistry over that folder and an expander over the registry and a user name, then
 * compares Expand results. The tests cover which names expand and the order of sources: volatile
 * environment, user environment, shell folders, then Wine's default folders. They also cover names
 * nested inside registry values, including a value naming itself and values that grow too large.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "temp_folder.h"

namespace {

// Every hive written below starts with this header line. In the hive text each backslash is
// written twice, so the C++ literals double it again, and the expected results show single
// backslashes.
constexpr std::string_view kHeader = "WINE REGISTRY Version 2\n";

TEST(EnvironmentExpander, ExpandsTheKnownFoldersFromTheRegistry) {
  platform_test::TempFolder prefix;
  prefix.Write("user.reg", std::string(kHeader) +
                               "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1\n"
                               "\"Local AppData\"=\"C:\\\\users\\\\pilot\\\\AppData\\\\Local\"\n"
                               "\"AppData\"=\"C:\\\\users\\\\pilot\\\\AppData\\\\Roaming\"\n");
  prefix.Write("system.reg", std::string(kHeader) +
                                 "[System\\\\CurrentControlSet\\\\Control\\\\Session Manager\\\\Environment] 1\n"
                                 "\"ProgramData\"=\"D:\\\\Shared\"\n"
                                 "\"windir\"=\"C:\\\\windows\"\n");
  const platform::WineRegistry registry(prefix.path());
  // The user name never shows up in these results, because every folder the cases expand comes
  // from the registry.
  const platform::EnvironmentExpander expander(registry, "ignored");
  struct Case {
    std::string_view text, expanded;
  } cases[] = {
      {"%LOCALAPPDATA%\\Lockheed Martin\\Prepar3D v4", "C:\\users\\pilot\\AppData\\Local\\Lockheed Martin\\Prepar3D v4"},
      {"%AppData%\\x.cfg", "C:\\users\\pilot\\AppData\\Roaming\\x.cfg"},
      {"%programdata%\\Lockheed Martin", "D:\\Shared\\Lockheed Martin"},
      {"%appdata%%localappdata%", "C:\\users\\pilot\\AppData\\RoamingC:\\users\\pilot\\AppData\\Local"},
      // Other names stay as written, even those the registry defines.
      {"%windir%\\system32", "%windir%\\system32"},
      {"%unknown%\\x", "%unknown%\\x"},
      {"50% of %appdata%", "50% of C:\\users\\pilot\\AppData\\Roaming"},
      {"%%appdata%", "%C:\\users\\pilot\\AppData\\Roaming"},
      {"%appdata", "%appdata"},
      {"%", "%"},
      {"", ""},
      {"no names", "no names"},
  };
  // Names match without regard to case, and a % that does not open a known name stays literal. In
  // %%appdata%, the first pair encloses an empty name, so the first % is kept and the second opens
  // %appdata%.
  for (const auto& c : cases) EXPECT_EQ(expander.Expand(c.text), c.expanded) << c.text;
}

TEST(EnvironmentExpander, EnvironmentValuesComeBeforeTheShellFolders) {
  // What a Windows program sees: the volatile environment, then the user's,
  // and the shell folders only where neither names the folder.
  const std::string shellFolders =
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1\n"
      "\"Local AppData\"=\"C:\\\\users\\\\shell\\\\Local\"\n"
      "\"AppData\"=\"C:\\\\users\\\\shell\\\\Roaming\"\n";
  struct Case {
    std::string_view what;
    std::string keys, localAppData, appData;
  } cases[] = {
      {"volatile",
       "[Volatile Environment] 1\n\"LOCALAPPDATA\"=\"D:\\\\volatile\\\\Local\"\n"
       "\"APPDATA\"=\"D:\\\\volatile\\\\Roaming\"\n"
       "[Environment] 1\n\"LOCALAPPDATA\"=\"E:\\\\user\\\\Local\"\n",
       "D:\\volatile\\Local", "D:\\volatile\\Roaming"},
      {"user environment", "[Environment] 1\n\"LOCALAPPDATA\"=\"E:\\\\user\\\\Local\"\n", "E:\\user\\Local",
       "C:\\users\\shell\\Roaming"},
      {"shell folders only", "", "C:\\users\\shell\\Local", "C:\\users\\shell\\Roaming"},
  };
  // Each case gets a fresh prefix, so keys from one case cannot leak into the next. The shell
  // folders are written every time and lose to any environment key naming the same folder.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform_test::TempFolder prefix;
    prefix.Write("user.reg", std::string(kHeader) + shellFolders + c.keys);
    const platform::WineRegistry registry(prefix.path());
    const platform::EnvironmentExpander expander(registry, "pilot");
    EXPECT_EQ(expander.Expand("%LOCALAPPDATA%\\x"), c.localAppData + "\\x");
    EXPECT_EQ(expander.Expand("%appdata%"), c.appData);
  }
}

TEST(EnvironmentExpander, FallsBackToWineDefaultFolders) {
  platform_test::TempFolder prefix;  // no hives at all
  const platform::WineRegistry registry(prefix.path());
  const platform::EnvironmentExpander expander(registry, "pilot");
  EXPECT_EQ(expander.Expand("%LocalAppData%"), "C:\\users\\pilot\\AppData\\Local");
  EXPECT_EQ(expander.Expand("%APPDATA%"), "C:\\users\\pilot\\AppData\\Roaming");
  EXPECT_EQ(expander.Expand("%ProgramData%"), "C:\\ProgramData");
}

TEST(EnvironmentExpander, ExpandsNamesInsideRegistryValues) {
  platform_test::TempFolder prefix;
  // str(2) marks an expandable string value, so the %USERPROFILE% inside the Local AppData shell
  // folder is itself expanded, here from the volatile environment's USERPROFILE.
  prefix.Write("user.reg", std::string(kHeader) +
                               "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\User Shell Folders] 1\n"
                               "\"Local AppData\"=str(2):\"%USERPROFILE%\\\\AppData\\\\Local\"\n"
                               "[Volatile Environment] 1\n"
                               "\"USERPROFILE\"=\"C:\\\\users\\\\fromregistry\"\n"
                               "\"APPDATA\"=str(2):\"%APPDATA%\\\\again\"\n");
  prefix.Write("system.reg", std::string(kHeader) +
                                 "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\ProfileList] 1\n"
                                 "\"ProgramData\"=str(2):\"%SystemDrive%\\\\ProgramData\"\n");
  const platform::WineRegistry registry(prefix.path());
  const platform::EnvironmentExpander expander(registry, "pilot");
  EXPECT_EQ(expander.Expand("%localappdata%"), "C:\\users\\fromregistry\\AppData\\Local");
  EXPECT_EQ(expander.Expand("%programdata%"), "C:\\ProgramData");
  // A value that names itself ends instead of looping.
  const std::string appData = expander.Expand("%appdata%");
  EXPECT_TRUE(appData.ends_with("\\again")) << appData;
  // The length bound fails the test if the self-reference is substituted over and over instead of
  // stopping.
  EXPECT_LT(appData.size(), 200u);
}

TEST(EnvironmentExpander, NamesMultiplyingInsideValuesAreNotUsed) {
  // Each level names the next sixteen times: four levels would expand to
  // megabytes. Such a value is passed over for Wine's default folder.
  std::string fanOut[4];
  // Worked through: APPDATA holds sixteen %L1%, each L1 holds sixteen %L2%, each L2 holds sixteen
  // %L3%, and L3 holds 100 characters. A full expansion would be 16 × 16 × 16 × 100 = 409600
  // characters.
  for (int level = 0; level < 3; ++level)
    for (int i = 0; i < 16; ++i) fanOut[level] += "%L" + std::to_string(level + 1) + "%";
  fanOut[3] = std::string(100, 'x');
  std::string volatileKey = "[Volatile Environment] 1\n\"APPDATA\"=str(2):\"" + fanOut[0] + "\"\n";
  for (int level = 1; level < 4; ++level)
    volatileKey += "\"L" + std::to_string(level) + "\"=str(2):\"" + fanOut[level] + "\"\n";
  // A value longer than an environment value can be is passed over as well.
  volatileKey += "\"LOCALAPPDATA\"=\"" + std::string(40000, 'y') + "\"\n";

  platform_test::TempFolder prefix;
  prefix.Write("user.reg", std::string(kHeader) + volatileKey);
  const platform::WineRegistry registry(prefix.path());
  const platform::EnvironmentExpander expander(registry, "pilot");
  const std::string appData = expander.Expand("%appdata%\\x");
  // ASSERT stops the test on an oversized result before EXPECT_EQ would print the whole string.
  ASSERT_LT(appData.size(), 100u);
  EXPECT_EQ(appData, "C:\\users\\pilot\\AppData\\Roaming\\x");
  const std::string localAppData = expander.Expand("%localappdata%");
  ASSERT_LT(localAppData.size(), 100u);
  EXPECT_EQ(localAppData, "C:\\users\\pilot\\AppData\\Local");
}

}  // namespace
