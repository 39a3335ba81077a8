// Runs the image fuzz target over its seed corpus and over deterministic
// mutations of it, and the text target over its seeds, so both build and
// stay clean in every test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/qel/QelPEData.h"

// Declared with C linkage so the tests can call both fuzz entry points directly with a byte
// pointer and a length; each test that checks a result expects 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int VxScriptTextFuzzTarget(const std::uint8_t* data, std::size_t size);

namespace {

// Reads each file in folder whose extension matches exactly, whole and in binary, into one string
// per file. The folder paths come in as macros from the build. With an empty extension only files
// that have no extension match, since path::extension() is empty for them. The directory order is
// unspecified, so the order of the seeds can differ between systems.
std::vector<std::string> Seeds(const char* folder = VX_SCRIPT_IMAGE_SEEDS, const char* extension = ".bin") {
  std::vector<std::string> out;
  for (const auto& f : std::filesystem::directory_iterator(folder)) {
    if (f.path().extension() != extension) continue;
    std::ifstream in(f.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out.push_back(bytes.str());
  }
  return out;
}

// Passes the string's own bytes to the image target without copying them.
int Feed(const std::string& bytes) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(QelImageFuzzTarget, SeedsAndMutations) {
  const auto seeds = Seeds();
  ASSERT_GE(seeds.size(), 5u);
  // The fixed seed makes the sequence of mutations repeatable for a given order of seed files.
  std::mt19937 random(1234);
  for (const std::string& seed : seeds) {
    EXPECT_EQ(Feed(seed), 0);
    for (int i = 0; i < 1000; ++i) {
      std::string m = seed;
      // Each mutant gets one to four edits. An edit flips one bit, sets a byte to 0xFF, cuts the
      // string at a position, or inserts one to five copies of a random byte. The loop stops once
      // a cut empties the string, because random() % m.size() would then divide by zero.
      const int edits = 1 + static_cast<int>(random() % 4);
      for (int e = 0; e < edits && !m.empty(); ++e) {
        const std::size_t at = random() % m.size();
        switch (random() % 4) {
          case 0: m[at] = static_cast<char>(m[at] ^ (1 << (random() % 8))); break;
          case 1: m[at] = static_cast<char>(0xFF); break;
          case 2: m.resize(at); break;
          default: m.insert(at, std::string(1 + random() % 5, static_cast<char>(random()))); break;
        }
      }
      // The result of a mutant is not checked: the test only needs the call to come back.
      Feed(m);
    }
  }
}

// Every text seed, among them one zero byte: the target returns (a seed the
// readers stick on never would).
TEST(QelTextFuzzTarget, Seeds) {
  // At least twelve seeds must exist, and one of them must be exactly one zero byte.
  const auto seeds = Seeds(VX_SCRIPT_TEXT_SEEDS, "");
  ASSERT_GE(seeds.size(), 12u);
  ASSERT_NE(std::find(seeds.begin(), seeds.end(), std::string(1, '\0')), seeds.end());
  for (const std::string& seed : seeds)
    EXPECT_EQ(VxScriptTextFuzzTarget(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()), 0);
}

// The independent generator's image, read back field by field.
TEST(QelImageFuzzTarget, GeneratedSeedLoads) {
  std::ifstream in(std::string(VX_SCRIPT_IMAGE_SEEDS) + "/full.bin", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  vesk::TMemoryStream s(bytes.str());
  vesk::TQelPE pe;
  pe.LoadFromStream(s);
  EXPECT_EQ(pe.FinalizationEntry, 3);
  ASSERT_EQ(pe.OpCodes().Count(), 4);
  // The unary plus makes a temporary copy, so EXPECT_EQ, which takes its arguments by reference,
  // never binds to the field itself.
  EXPECT_EQ(+pe.OpCodes().GetItem(1)->Operand2, -1);
  ASSERT_EQ(pe.Strings().Count(), 3);
  EXPECT_EQ(pe.Strings().GetItem(1), u"W\u00F6rld");
  ASSERT_EQ(pe.Metas().Count(), 6);
  const auto* cls = pe.Metas().GetItem(0);
  EXPECT_EQ(cls->Name(), u"TStream");
  EXPECT_EQ(cls->ParamTypes, "System.TObject");
  // FindValue takes a type code and a key and returns the stored value. Here, key 4 with type code
  // 42 gives 2.
  EXPECT_EQ(cls->TypeList->FindValue(42, 4), 2);
  EXPECT_EQ(cls->DynMethods->Count(), 2);
  EXPECT_EQ(cls->Description, u"A stream");
  const auto* ext = pe.Metas().GetItem(1);
  EXPECT_EQ(ext->ExternalName(), u"Read");
  EXPECT_EQ(ext->LibraryName(), u"lib.so");
  EXPECT_EQ(ext->CodePos, 3);
  EXPECT_TRUE(ext->IsExternal);
  EXPECT_EQ(pe.Metas().GetItem(2)->Description, u"Punkt");
  EXPECT_EQ(pe.Metas().GetItem(4)->TypeList->FindValue(43, 0), 5);
  EXPECT_EQ(pe.Metas().GetItem(5)->Kind, vesk::mkVariable);
  EXPECT_EQ(pe.Metas().GetItem(5)->CodePos, 2);
}

}  // namespace
