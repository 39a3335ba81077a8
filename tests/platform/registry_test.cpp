/*
 * Tests WineRegistry, which reads the text hives system.reg and user.reg from a prefix folder and
 * answers lookups by root, key path and value name. The fixture writes both hives; each test
 * builds a registry from that folder and queries it. Covered are string escapes, typed and hex
 * values, case-insensitive keys, link keys, the skipped 32-bit view, missing hives and malformed
 * lines that must not spoil the lines after them.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "temp_folder.h"

namespace {

using platform::RegistryRoot;
using platform::RegistryValue;
using Type = platform::RegistryValue::Type;

// hex(6) data of an ASCII text, as Wine writes link targets.
std::string Utf16Hex(std::string_view ascii) {
  // Each ASCII byte becomes "xx,00," (low byte, then a zero high byte); pop_back drops the final
  // comma, so "AB" gives "41,00,42,00".
  std::string out;
  for (char c : ascii) {
    char pair[8];
    std::snprintf(pair, sizeof pair, "%02x,00,", static_cast<unsigned char>(c));
    out += pair;
  }
  out.pop_back();
  return out;
}

// The hive escapes backslashes twice in C++: "\\\\" in this source is the file's "\\", which
// stands for one backslash in a key or value.
const std::string kSystemReg =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\Lockheed Martin\\\\Prepar3D v4] 1700000000\n"
    "#time=1d9a0b1c2d3e4f5\n"
    "\"SetupPath\"=\"C:\\\\Program Files\\\\Lockheed Martin\\\\Prepar3D v4\\\\\"\n"
    "@=\"default text\"\n"
    "\"Quote\"=\"say \\\"hi\\\"\\ttab\\\\end\\n\"\n"
    "\"Escaped\"=\"caf\\x00e9 \\x4e2d \\101\\0z\"\n"
    "\"Raw\"=\"na\xC3\xAFve\"\n"
    "\"Count\"=dword:0000001f\n"
    "\"Expand\"=str(2):\"%SystemRoot%\\\\system32\"\n"
    "\"Multi\"=str(7):\"first\\0second\\0\"\n"
    "\"Blob\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\n"
    "  17,18\n"
    "\"HexExpand\"=hex(2):25,00,41,00,25,00,00,00\n"
    "\"HexMulti\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
    "\"QWord\"=hex(b):01,00,00,00,00,00,00,80\n"
    "\"Empty\"=\"\"\n"
    "\"Broken\"=dword:xyz\n"
    "\"Unterminated=\"nope\"\n"
    "garbage line\n"
    "\"AfterGarbage\"=\"still read\"\n"
    "\n"
    "[Software\\\\Wow6432Node\\\\Lockheed Martin\\\\Prepar3D v4] 1700000000\n"
    "\"SetupPath\"=\"C:\\\\Program Files (x86)\\\\Old\\\\\"\n"
    "\n"
    "[System\\\\ControlSet001\\\\Control\\\\Session Manager\\\\Environment] 1700000000\r\n"
    "\"ProgramData\"=\"C:\\\\ProgramData\"\r\n"
    "\n"
    "[System\\\\CurrentControlSet] 1700000000\n"
    "#link\n"
    "\"SymbolicLinkValue\"=hex(6):" +
    Utf16Hex("\\Registry\\Machine\\System\\ControlSet001") +
    "\n"
    "\n"
    "[Software\\\\Loop\\\\A] 1700000000\n"
    "#link\n"
    "\"SymbolicLinkValue\"=hex(6):" +
    Utf16Hex("\\Registry\\Machine\\Software\\Loop\\A") + "\n";

const std::string kUserReg =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "[Software\\\\Lumvex] 1700000000\n"
    "\"Only\"=\"in the user hive\"\n";

class WineRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("system.reg", kSystemReg);
    folder_.Write("user.reg", kUserReg);
  }
  platform_test::TempFolder folder_;
};

constexpr std::string_view kSim = "Software\\Lockheed Martin\\Prepar3D v4";

// Each value of the main key must come back with its type, decoded text, dword and, where listed,
// raw bytes.
TEST_F(WineRegistryTest, EscapedAndTypedValuesReadBackExactly) {
  const platform::WineRegistry registry(folder_.path());
  struct Case {
    std::string_view name;
    Type type;
    std::string text;
    std::uint32_t dword;
    std::vector<std::uint8_t> bytes;  // checked when not empty
  } cases[] = {
      {"SetupPath", Type::String, "C:\\Program Files\\Lockheed Martin\\Prepar3D v4\\", 0, {}},
      {"", Type::String, "default text", 0, {}},
      {"Quote", Type::String, "say \"hi\"\ttab\\end\n", 0, {}},
      {"Escaped", Type::String, "caf\xC3\xA9 \xE4\xB8\xAD A", 0, {}},  // a \0 ends the text
      {"Raw", Type::String, "na\xC3\xAFve", 0, {}},
      {"Count", Type::DWord, "", 31, {}},
      {"Expand", Type::ExpandString, "%SystemRoot%\\system32", 0, {}},
      {"Multi", Type::MultiString, std::string("first\0second", 12), 0, {}},
      {"Blob", Type::Binary, "", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
      {"HexExpand", Type::ExpandString, "%A%", 0, {0x25, 0, 0x41, 0, 0x25, 0, 0, 0}},
      {"HexMulti", Type::MultiString, std::string("a\0b", 3), 0, {}},
      {"QWord", Type::Binary, "", 0, {1, 0, 0, 0, 0, 0, 0, 0x80}},
      {"Empty", Type::String, "", 0, {}},
      {"AfterGarbage", Type::String, "still read", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const auto value = registry.ReadValue(RegistryRoot::LocalMachine, kSim, c.name);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, c.type);
    EXPECT_EQ(value->text, c.text);
    EXPECT_EQ(value->dword, c.dword);
    // An empty bytes list means the case does not check bytes, not that bytes must be empty.
    if (!c.bytes.empty()) {
      EXPECT_EQ(value->bytes, c.bytes);
    }
  }
}

TEST_F(WineRegistryTest, MissingKeysAndValuesAreNotFound) {
  const platform::WineRegistry registry(folder_.path());
  EXPECT_FALSE(registry.ReadValue(RegistryRoot::LocalMachine, "Software\\Nobody", "SetupPath"));
  EXPECT_FALSE(registry.ReadValue(RegistryRoot::LocalMachine, kSim, "NoSuchValue"));
  // ReadString refuses a value that is not text, even though the value exists.
  EXPECT_FALSE(registry.ReadString(RegistryRoot::LocalMachine, kSim, "Count"));  // not text
  EXPECT_FALSE(registry.KeyExists(RegistryRoot::LocalMachine, "Software\\Nobody"));
  // Malformed lines leave no value behind.
  EXPECT_FALSE(registry.ReadValue(RegistryRoot::LocalMachine, kSim, "Broken"));
  EXPECT_FALSE(registry.ReadValue(RegistryRoot::LocalMachine, kSim, "Unterminated"));
  // Each hive answers for its own root only.
  EXPECT_FALSE(registry.ReadValue(RegistryRoot::CurrentUser, kSim, "SetupPath"));
  EXPECT_EQ(registry.ReadString(RegistryRoot::CurrentUser, "Software\\Lumvex", "Only"), "in the user hive");
  EXPECT_FALSE(registry.ReadValue(RegistryRoot::LocalMachine, "Software\\Lumvex", "Only"));
}

TEST_F(WineRegistryTest, LookupsIgnoreCaseAndLeadingBackslash) {
  const platform::WineRegistry registry(folder_.path());
  EXPECT_EQ(registry.ReadString(RegistryRoot::LocalMachine, "\\SOFTWARE\\lockheed martin\\PREPAR3D V4", "setuppath"),
            "C:\\Program Files\\Lockheed Martin\\Prepar3D v4\\");
  // No section in the file names this parent key; it exists because a key below it does.
  EXPECT_TRUE(registry.KeyExists(RegistryRoot::LocalMachine, "software\\LOCKHEED MARTIN"));  // parent only
  EXPECT_TRUE(registry.KeyExists(RegistryRoot::LocalMachine, kSim));
}

TEST_F(WineRegistryTest, ThirtyTwoBitViewIsNotRead) {
  const platform::WineRegistry registry(folder_.path());
  // Keys under Wow6432Node are not loaded at all, not even as parents.
  EXPECT_FALSE(registry.ReadValue(RegistryRoot::LocalMachine, "Software\\Wow6432Node\\Lockheed Martin\\Prepar3D v4",
                                  "SetupPath"));
  EXPECT_FALSE(registry.KeyExists(RegistryRoot::LocalMachine, "Software\\WOW6432NODE"));
  // And it does not leak into the 64-bit key of the same name.
  EXPECT_EQ(registry.ReadString(RegistryRoot::LocalMachine, kSim, "SetupPath"),
            "C:\\Program Files\\Lockheed Martin\\Prepar3D v4\\");
}

TEST_F(WineRegistryTest, LinkKeysLeadToTheirTarget) {
  const platform::WineRegistry registry(folder_.path());
  // CurrentControlSet is a link to ControlSet001, and the rest of the path is looked up under the
  // target.
  EXPECT_EQ(registry.ReadString(RegistryRoot::LocalMachine,
                                "System\\CurrentControlSet\\Control\\Session Manager\\Environment", "ProgramData"),
            "C:\\ProgramData");
  // A link to itself ends as not found.
  EXPECT_FALSE(registry.KeyExists(RegistryRoot::LocalMachine, "Software\\Loop\\A"));
}

TEST(WineRegistry, MissingHivesAnswerNotFound) {
  platform_test::TempFolder folder;
  // A prefix folder that does not exist gives a registry that finds nothing, for either root.
  const platform::WineRegistry registry(folder.path() / "no-prefix");
  EXPECT_FALSE(registry.ReadValue(RegistryRoot::LocalMachine, "Software", ""));
  EXPECT_FALSE(registry.KeyExists(RegistryRoot::CurrentUser, "Software"));
}

// Each fragment sits between [Bad] and [Good] in its own file: value A must not appear and the
// good value must still read back.
TEST(WineRegistry, MalformedLinesNeverCostTheRest) {
  // Each fragment is followed by a good key that must still be read.
  const std::string fragments[] = {
      "\"A\"=hex:01,\\\n\"B\"=\"x\"\n",  // a continuation the next line does not continue
      "\"A\"=hex:0\n",
      "\"A\"=hex(zz):00\n",
      "\"A\"=str(2):\"unterminated\n",
      "\"A\"=\"ends in escape \\",
      "\"A\"=dword:123456789\n",
      "[Unclosed\\\\Key\n\"A\"=\"x\"\n",
      "\"\\x\"=\"\"\n\"A\"\n",
      "[]\n\"A\"=\n",
      "\xFF\xFE\x00garbage\n",
  };
  for (const auto& fragment : fragments) {
    SCOPED_TRACE(fragment);
    platform_test::TempFolder folder;
    // The fragment that ends in a backslash lands right before the newline ahead of [Good], so a
    // continuation must not join the good key to the bad value.
    folder.Write("system.reg", "WINE REGISTRY Version 2\n[Bad] 1\n" + fragment + "\n[Good] 1\n\"V\"=\"ok\"\n");
    const platform::WineRegistry registry(folder.path());
    EXPECT_FALSE(registry.ReadValue(RegistryRoot::LocalMachine, "Bad", "A"));
    EXPECT_EQ(registry.ReadString(RegistryRoot::LocalMachine, "Good", "V"), "ok");
  }
}

TEST(WineRegistry, DefaultPrefixFollowsWinePrefix) {
  const char* saved = std::getenv("WINEPREFIX");
  // The value is copied before setenv and unsetenv run, because the pointer from getenv may not
  // stay valid.
  const std::string keep = saved ? saved : "";
  ::setenv("WINEPREFIX", "/srv/prefix", 1);
  EXPECT_EQ(platform::DefaultWinePrefix(), std::filesystem::path("/srv/prefix"));
  ::unsetenv("WINEPREFIX");
  // With WINEPREFIX unset, the default prefix is a folder named ".wine".
  EXPECT_EQ(platform::DefaultWinePrefix().filename(), ".wine");
  // The variable is restored only if it was set before; otherwise it stays unset.
  if (saved) ::setenv("WINEPREFIX", keep.c_str(), 1);
}

}  // namespace
