// The reflection tweaks on the shader corpus: one golden per case and version
// class, and every anchor of manifest/reflections.tsv removed in turn.
// VX_UPDATE_GOLDEN=1 writes the goldens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "../logic/test_support.h"
#include "logic/text_file.h"
#include "logic/worker.h"
#include "platform/ini_document.h"

namespace brelvan {
namespace {

namespace fs = std::filesystem;

const fs::path kShaders = fs::path(VX_FIXTURE_SOURCE_DIR) / "shaders";
const std::pair<const char*, TP3DVersion> kVersions[] = {
    {"p3dGeneric", TP3DVersion::p3dGeneric}, {"p3d42_0", TP3DVersion::p3d42_0}, {"p3d43_0", TP3DVersion::p3d43_0}};

// What the extended reflection rendering needs beside itself.
#define kExtendedBase                                                        \
  "[LIGHTING_AIRCRAFT_LIGHTING]\nIsActive=1\n"                                \
  "[MARVOT_MODE_ALTERNATE SPECULAR LIGHTING]\nIsActive=1\n"                   \
  "[MARVOT-REFLECTIONS_ADJUST REFLECTION TERRAIN RENDERING]\nIsActive=1\n"    \
  "[MARVOT-REFLECTIONS_ADJUST REFLECTION GENERAL RENDERING]\nIsActive=1\n"    \
  "[MARVOT-REFLECTIONS_OPTIMIZE CLOUD REFLECTIONS]\nIsActive=1\n"             \
  "[MARVOT-REFLECTIONS_MARVOT EXTENDED REFLECTION RENDERING]\nIsActive=1\n"

struct Case {
  const char* name;  // folder of its goldens
  const char* ini;
  const char* tweak;  // class whose manifest anchors are removed; empty: none
};

const Case kCases[] = {
    {"stars", "[MARVOT-REFLECTIONS_ADJUST STARS IN REFLECTION MAP]\nIsActive=1\n", "TAdjustStarsInReflectionMap"},
    {"stars-half", "[MARVOT-REFLECTIONS_ADJUST STARS IN REFLECTION MAP]\nIsActive=1\nIntensity=0.5\n", ""},
    {"particles", "[MARVOT-REFLECTIONS_ADJUST REFLECTION PARTICLE EMISSION]\nIsActive=1\nSize=80\n",
     "TAdjustReflectionionEmissionParticles"},
    {"particle-projection", "[MARVOT-REFLECTIONS_FIX PARTICLE PROJECTION]\nIsActive=1\n",
     "TFixReflectionProjectionParticle"},
    {"particles-and-projection",
     "[MARVOT-REFLECTIONS_ADJUST REFLECTION PARTICLE EMISSION]\nIsActive=1\n"
     "[MARVOT-REFLECTIONS_FIX PARTICLE PROJECTION]\nIsActive=1\n",
     ""},
    {"cloud-optimisation", "[MARVOT-REFLECTIONS_OPTIMIZE CLOUD REFLECTIONS]\nIsActive=1\n",
     "TOptimizeCloudRenderingInReflections"},
    {"cloud-projection", "[MARVOT-REFLECTIONS_FIX CLOUD PROJECTION]\nIsActive=1\n", "TFixReflectionProjectionCloud"},
    {"terrain-projection", "[MARVOT-REFLECTIONS_FIX TERRAIN PROJECTION]\nIsActive=1\n",
     "TFixReflectionProjectionTerrain"},
    {"general-projection", "[MARVOT-REFLECTIONS_FIX GENERAL PROJECTION]\nIsActive=1\n",
     "TFixReflectionProjectionGeneral"},
    {"terrain-rendering", "[MARVOT-REFLECTIONS_ADJUST REFLECTION TERRAIN RENDERING]\nIsActive=1\n",
     "TReflectionFixedTerrainRendering"},
    {"terrain-rendering-no-detail",
     "[MARVOT-REFLECTIONS_ADJUST REFLECTION TERRAIN RENDERING]\nIsActive=1\nAddDetailTexture=0\nMaxTextureLOD=12\n", ""},
    {"general-rendering", "[MARVOT-REFLECTIONS_ADJUST REFLECTION GENERAL RENDERING]\nIsActive=1\n",
     "TReflectionFixGeneralRendering"},
    {"general-rendering-and-projection",
     "[MARVOT-REFLECTIONS_ADJUST REFLECTION GENERAL RENDERING]\nIsActive=1\nMaxRenderDistance=4000000.0f\n"
     "[MARVOT-REFLECTIONS_FIX GENERAL PROJECTION]\nIsActive=1\n",
     ""},
    {"extended", kExtendedBase, "TMarvotAircraftPBR"},
    {"extended-vc-only-no-ggx",
     "[LIGHTING_AIRCRAFT_LIGHTING]\nIsActive=1\nVCOnly=1\n"
     "[MARVOT-REFLECTIONS_ADJUST REFLECTION TERRAIN RENDERING]\nIsActive=1\n"
     "[MARVOT-REFLECTIONS_ADJUST REFLECTION GENERAL RENDERING]\nIsActive=1\n"
     "[MARVOT-REFLECTIONS_MARVOT EXTENDED REFLECTION RENDERING]\nIsActive=1\nSpecularExtendedLighting=0\n"
     "AddIndirectSpecularLights=0\nAddSupportForRefractions=0\n",
     ""},
};

// Manifest class names and the names the run reports.
const std::map<std::string, std::string> kShownNames = {
    {"TAdjustStarsInReflectionMap", "Stars Reflection Intensity"},
    {"TAdjustReflectionionEmissionParticles", "Particle Reflection Size"},
    {"TReflectionFixedTerrainRendering", "Adjust Terrain Rendering"},
    {"TReflectionFixGeneralRendering", "Adjust General Rendering"},
    {"TOptimizeCloudRenderingInReflections", "Optimize cloud reflections"},
    {"TMarvotAircraftPBR", "Extended Reflection Rendering"},
    {"TFixReflectionProjectionGeneral", "Fix General Projection"},
    {"TFixReflectionProjectionCloud", "Fix Clouds Projection"},
    {"TFixReflectionProjectionTerrain", "Fix Terrain Projection"},
    {"TFixReflectionProjectionParticle", "Fix Particle Projection"},
};

using Files = std::map<TFileNameType, TLineList>;

Files Corpus(const std::string& version) {
  Files files;
  for (const auto file : AllShaderFiles())
    files[file] = SplitLines(DecodeTextFile(test::ReadBytes(ShaderFilePath(kShaders / "corpus" / version, file))));
  return files;
}

// Preparation and edit of every active tweak (the hidden ones too) in
// catalogue order, as an apply runs them; the names of those that failed.
// skip names a tweak left out although the preset activates it.
std::vector<std::string> Apply(const std::string& ini, Files& files, TP3DVersion p3d, const std::string& skip = {}) {
  TModificationList list;
  list.Load(platform::IniDocument::Parse(ini));
  TExecutionContext context(p3d, nullptr);
  std::vector<std::string> failed;
  for (auto* tweak : list.ItemPointers()) {
    if (!tweak->Active() || tweak->Name() == skip) continue;
    context.Lines = &files[tweak->FileName()];
    if (!tweak->Prepare(context) || !tweak->Execute(context)) failed.push_back(tweak->Name());
  }
  return failed;
}

// Edits as hunks of removed and added lines, from a longest common
// subsequence of the lines between the unchanged head and tail.
std::string Edits(const TLineList& a, const TLineList& b) {
  std::size_t head = 0, tail = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  const std::size_t n = a.size() - head - tail, m = b.size() - head - tail;
  // common[i * (m + 1) + j]: length of the common subsequence of a[head+i..] and b[head+j..].
  std::vector<uint32_t> common((n + 1) * (m + 1), 0);
  const auto at = [&](std::size_t i, std::size_t j) -> uint32_t& { return common[i * (m + 1) + j]; };
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
  std::ostringstream out;
  bool inHunk = false;
  for (std::size_t i = 0, j = 0; i < n || j < m;) {
    const bool same = i < n && j < m && a[head + i] == b[head + j];
    if (same) {
      ++i, ++j;
      inHunk = false;
      continue;
    }
    if (!inHunk) out << "@@ " << head + i + 1 << "\n";
    inHunk = true;
    if (j < m && (i == n || at(i, j + 1) >= at(i + 1, j)))
      out << "+" << b[head + j++] << "\n";
    else
      out << "-" << a[head + i++] << "\n";
  }
  return out.str();
}

TEST(ReflectionCorpus, EachCaseGivesItsGoldenEdits) {
  const bool update = std::getenv("VX_UPDATE_GOLDEN") != nullptr;
  for (const auto& [version, p3d] : kVersions) {
    SCOPED_TRACE(version);
    Files baseline = Corpus(version);
    ASSERT_TRUE(Apply("", baseline, p3d).empty());  // the always-applied tweaks alone
    std::ostringstream golden;
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.name);
      Files files = Corpus(version);
      const auto failed = Apply(c.ini, files, p3d);
      EXPECT_TRUE(failed.empty()) << ::testing::PrintToString(failed);
      golden << "### " << c.name << "\n";
      for (const auto& [file, lines] : files)
        if (lines != baseline.at(file)) golden << "--- " << ShaderFileName(file) << "\n" << Edits(baseline.at(file), lines);
    }
    const fs::path file = kShaders / "golden" / version / "catalogue3-tweaks.diff";
    if (update)
      test::WriteBytes(file, golden.str());
    else
      EXPECT_TRUE(fs::exists(file) && test::ReadBytes(file) == golden.str())
          << file << " differs; VX_UPDATE_GOLDEN=1 rewrites it";
  }
}

using Anchor = test::ManifestAnchor;

// manifest/reflections.tsv by tweak class, in file order.
std::map<std::string, std::vector<Anchor>> Manifest() {
  return test::ManifestByTweak(kShaders / "manifest" / "reflections.tsv");
}

// The anchors of one version class, in manifest order.
std::vector<Anchor> ChainFor(const std::vector<Anchor>& anchors, const std::string& version) {
  std::vector<Anchor> chain;
  std::copy_if(anchors.begin(), anchors.end(), std::back_inserter(chain), [&](const Anchor& a) {
    return a.versions == "*" || ("," + a.versions + ",").find("," + version + ",") != std::string::npos;
  });
  return chain;
}

// Line of each anchor, each searched below the one before and "+N" exactly N
// lines below it; nullopt when the chain breaks.
std::optional<std::vector<int>> Positions(const TLineList& lines, const std::vector<Anchor>& chain) {
  std::vector<int> at;
  for (const auto& a : chain) {
    const int from = at.empty() ? 0 : at.back() + 1;
    const int found = TModification::FindLine(lines, a.anchor, from);
    const bool placed = a.rule == "-" || found == from - 1 + std::stoi(a.rule.substr(1));
    if (found < 0 || !placed) return std::nullopt;
    at.push_back(found);
  }
  return at;
}

TEST(ReflectionCorpus, EachRemovedAnchorMakesTheTweakFailUnchanged) {
  const auto manifest = Manifest();
  std::set<std::string> covered;
  for (const auto& c : kCases) {
    if (!*c.tweak) continue;
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(manifest.count(c.tweak)) << c.tweak;
    covered.insert(c.tweak);
    for (const auto& [version, p3d] : kVersions) {
      const auto chain = ChainFor(manifest.at(c.tweak), version);
      if (chain.empty()) continue;  // the tweak leaves this version alone
      const Files corpus = Corpus(version);
      const std::string tweakName = kShownNames.at(c.tweak);
      const auto files = AllShaderFiles();
      const auto known = std::find_if(files.begin(), files.end(),
                                      [&](TFileNameType f) { return ShaderFileName(f) == chain.front().file; });
      ASSERT_NE(known, files.end()) << chain.front().file;
      const TFileNameType file = *known;
      const auto at = Positions(corpus.at(file), chain);
      ASSERT_TRUE(at) << version;
      int removals = 0;
      for (std::size_t k = 0; k < chain.size(); ++k) {
        SCOPED_TRACE(std::string(version) + ": without " + chain[k].anchor);
        Files damaged = corpus;
        damaged[file].erase(damaged[file].begin() + (*at)[k]);
        if (Positions(damaged[file], chain)) continue;  // another line takes its place
        ++removals;
        Files without = damaged;
        Apply(c.ini, without, p3d, tweakName);
        const auto failed = Apply(c.ini, damaged, p3d);
        EXPECT_NE(std::find(failed.begin(), failed.end(), tweakName), failed.end());
        EXPECT_EQ(damaged[file], without[file]) << "edited before failing";
      }
      EXPECT_GT(removals, 0);
    }
  }
  EXPECT_EQ(covered.size(), manifest.size()) << "a tweak of the manifest has no removal case";
}

// Every catalogue tweak that can be on together, through the apply run from
// backup to shader folder: one golden set of files per version class.
TEST(ReflectionCorpus, WholeCatalogueGivesOneGoldenSet) {
  const bool update = std::getenv("VX_UPDATE_GOLDEN") != nullptr;
  const auto ini = platform::IniDocument::Load(kShaders / "presets" / "catalogue-all.ini");
  ASSERT_TRUE(ini);
  const fs::path work = fs::path(VX_FIXTURE_BUILD_DIR) / "catalogue3" / "all";
  for (const auto& [version, p3d] : kVersions) {
    SCOPED_TRACE(version);
    TModificationList list;
    list.Load(*ini);
    std::size_t active = 0;
    for (auto* tweak : list.ItemPointers()) active += tweak->Active() && tweak->GroupName() != TGroupNameType::gnNone;
    std::vector<std::string> log;
    const fs::path corpus = kShaders / "corpus" / version, target = work / version;
    fs::remove_all(target);
    const auto result = ApplyModifications(list.ItemPointers(), p3d, corpus, target,
                                           [&](const void*, TLogEventType, const std::string& msg) { log.push_back(msg); });
    EXPECT_TRUE(result.Successful) << ::testing::PrintToString(log);
    ASSERT_TRUE(result.FilesWritten);
    EXPECT_GT(active, 60u);
    for (const auto file : AllShaderFiles()) {
      const std::string bytes = test::ReadBytes(ShaderFilePath(target, file));
      const fs::path golden = ShaderFilePath(kShaders / "golden" / version / "catalogue-all", file);
      EXPECT_NE(bytes, test::ReadBytes(ShaderFilePath(corpus, file))) << ShaderFileName(file) << " unchanged";
      // Tweaks that meet on the same lines must leave the conditionals balanced.
      int depth = 0;
      for (const auto& line : SplitLines(DecodeTextFile(bytes))) {
        const std::string t = TModification::NormalizeWhitespace(line);
        depth += t.rfind("#if", 0) == 0 ? 1 : t.rfind("#endif", 0) == 0 ? -1 : 0;
        EXPECT_GE(depth, 0) << ShaderFileName(file) << ": " << line;
      }
      EXPECT_EQ(depth, 0) << ShaderFileName(file);
      if (update)
        test::WriteBytes(golden, bytes);
      else
        EXPECT_TRUE(fs::exists(golden) && test::ReadBytes(golden) == bytes) << golden << " differs";
    }
  }
}


// ---------------------------------------------------------------------------
// A tweak left out for a refused value

// What one apply run writes and says. Lines that name a refused value of the
// left-out tweak are not kept: only the run that leaves it out has them.
struct Outcome {
  bool prepared = false;
  bool reflections = false;
  Files files;  // the files as written; none when the run wrote nothing
  std::vector<std::string> messages;
};

Outcome RunOver(const std::vector<TModification*>& tweaks, const fs::path& backup, TP3DVersion p3d,
                const std::set<std::string>& dropped = {}) {
  Outcome out;
  TModificationExecution run(backup);
  run.SetOnLogEvent([&](const void*, TLogEventType type, const std::string& msg) {
    if (!dropped.count(msg)) out.messages.push_back(std::to_string(static_cast<int>(type)) + " " + msg);
  });
  run.Execute(tweaks, p3d);
  out.prepared = run.Prepared();
  out.reflections = run.ExtendedReflectionsOn();
  if (out.prepared)
    for (const auto& [file, lines] : run.Content().Content()) out.files[file] = *lines;
  return out;
}

// Empty when both runs write and say the same; else what differs.
std::string Difference(const Outcome& a, const Outcome& b, const Files& corpus) {
  std::ostringstream out;
  if (a.prepared != b.prepared) out << "prepared " << a.prepared << " / " << b.prepared << "\n";
  if (a.reflections != b.reflections) out << "extended reflections " << a.reflections << " / " << b.reflections << "\n";
  if (a.messages != b.messages)
    out << "messages\n  " << ::testing::PrintToString(a.messages) << "\n  " << ::testing::PrintToString(b.messages)
        << "\n";
  for (const auto file : AllShaderFiles()) {
    const auto x = a.files.find(file), y = b.files.find(file);
    const TLineList& left = x == a.files.end() ? corpus.at(file) : x->second;
    const TLineList& right = y == b.files.end() ? corpus.at(file) : y->second;
    if (left != right) out << "--- " << ShaderFileName(file) << "\n" << Edits(left, right);
  }
  return out.str();
}

// Sets the tweak's first value to a text its kind refuses; false when it has
// no value that can be refused.
bool GiveRefusedValue(TModification& tweak) {
  TParameterList rows;
  tweak.CollectParameter(rows);
  for (auto& row : rows) {
    if (!row->HasValue()) continue;
    for (const char* text : {"1,5", "x"})
      if (!row->Accepts(text)) {
        row->SetValue(text);
        return true;
      }
  }
  return false;
}

// The lines that name the refused values of a tweak, which only a run that
// leaves it out gives.
std::set<std::string> NamingLines(TModification& leftOut) {
  std::set<std::string> naming;
  for (const auto& why : leftOut.InvalidValues())
    naming.insert(leftOut.Name() + " - " + why + " - the tweak is not applied");
  return naming;
}

// The list holds `leftOut` active with a refused value. The run must write
// and say what it does with that tweak turned off, its values kept, and,
// unless another tweak reads the refused value itself, back at their
// defaults too, apart from the lines naming the refused value. Leaves the
// tweak at its defaults.
std::string LeftOutAgainstTurnedOff(TModificationList& list, TModification& leftOut, const fs::path& backup,
                                    TP3DVersion p3d, const Files& corpus, bool valueRead = false,
                                    Outcome* outcome = nullptr) {
  const auto tweaks = list.ItemPointers();
  const Outcome out = RunOver(tweaks, backup, p3d, NamingLines(leftOut));
  leftOut.SetActive(false);
  std::string differs = Difference(out, RunOver(tweaks, backup, p3d), corpus);
  leftOut.LoadDefaults();
  if (!differs.empty()) differs = "(its value kept)\n" + differs;
  else if (!valueRead) differs = Difference(out, RunOver(tweaks, backup, p3d), corpus);
  if (outcome) *outcome = out;
  return differs;
}

// Every pair (A, B) of catalogue tweaks, both on, A holding a refused value,
// against the preset with B alone (A turned off). Each instance takes every
// fourth tweak as A, so the shards share the work.
constexpr int kPairShares = 4;
class LeftOutPairs : public ::testing::TestWithParam<int> {};

TEST_P(LeftOutPairs, EachPairRunsAsWithTheLeftOutTweakTurnedOff) {
  const auto& [version, p3d] = kVersions[2];
  const fs::path backup = kShaders / "corpus" / version;
  const Files corpus = Corpus(version);
  TModificationList list;
  std::vector<std::string> keys;
  for (auto* tweak : list.ItemPointers())
    if (!tweak->ConfigKey().empty()) keys.push_back(tweak->ConfigKey());
  ASSERT_GT(keys.size(), 60u);
  const auto on = [](const std::string& key) { return "[" + key + "]\nIsActive=1\n"; };
  std::map<std::string, Outcome> alone;
  for (const auto& b : keys) {
    list.Load(platform::IniDocument::Parse(on(b)));
    alone[b] = RunOver(list.ItemPointers(), backup, p3d);
  }
  // The pairs where B reads A's refused value itself (Contrast Tuning reads
  // the tonemap's box whether that tweak is on or off): they run as with A
  // turned off and its value kept.
  const std::set<std::pair<std::string, std::string>> kValueRead = {
      {"HDR & POST-PROCESSING_HDRTONEMAP", "HDR & POST-PROCESSING_HDRCONTRAST"}};
  std::size_t valueReadPairs = 0, valueReadHere = 0;
  for (auto i = static_cast<std::size_t>(GetParam()); i < keys.size(); i += kPairShares)
    for (const auto& [a, b] : kValueRead) valueReadHere += a == keys[i] ? 1 : 0;
  std::vector<std::string> differing;
  std::size_t pairs = 0;
  for (auto i = static_cast<std::size_t>(GetParam()); i < keys.size(); i += kPairShares)
    for (const auto& b : keys) {
      if (keys[i] == b) continue;
      list.Load(platform::IniDocument::Parse(on(keys[i]) + on(b)));
      TModification& left = *list.FindByConfigKey(keys[i]);
      if (!GiveRefusedValue(left)) break;  // nothing of A can be refused
      ++pairs;
      const Outcome out = RunOver(list.ItemPointers(), backup, p3d, NamingLines(left));
      std::string why;
      if (kValueRead.count({keys[i], b}) != 0) {
        ++valueReadPairs;
        left.SetActive(false);
        why = Difference(out, RunOver(list.ItemPointers(), backup, p3d), corpus);
      } else {
        why = Difference(out, alone.at(b), corpus);
      }
      if (!why.empty()) {
        differing.push_back(left.Name() + " / " + list.FindByConfigKey(b)->Name());
        ADD_FAILURE() << differing.back() << "\n" << why;
      }
    }
  EXPECT_GT(pairs, 700u);
  EXPECT_EQ(valueReadPairs, valueReadHere) << "a marked pair was not met";
  EXPECT_TRUE(differing.empty()) << differing.size() << " pairs: " << ::testing::PrintToString(differing);
}

INSTANTIATE_TEST_SUITE_P(Shares, LeftOutPairs, ::testing::Range(0, kPairShares));

// What the extended reflection rendering needs beside itself, one section
// holding a refused value for `key`.
std::string ExtendedWithRefused(const std::string& section, const std::string& key) {
  std::string ini;
  for (const char* s : {"LIGHTING_AIRCRAFT_LIGHTING", "MARVOT_MODE_ALTERNATE SPECULAR LIGHTING",
                        "MARVOT-REFLECTIONS_ADJUST REFLECTION TERRAIN RENDERING",
                        "MARVOT-REFLECTIONS_ADJUST REFLECTION GENERAL RENDERING",
                        "MARVOT-REFLECTIONS_OPTIMIZE CLOUD REFLECTIONS",
                        "MARVOT-REFLECTIONS_MARVOT EXTENDED REFLECTION RENDERING"})
    if (s != section) ini += std::string("[") + s + "]\nIsActive=1\n";
  return ini + "[" + section + "]\nIsActive=1\n" + key + "=1,5\n";
}

// The tweaks that read another's state, with what they need beside them.
TEST(LeftOutTweak, TheTweaksThatReadAnotherRunAsWithItTurnedOff) {
  const struct {
    const char* name;
    std::string ini;
    const char* leftOut;  // preset section of the tweak holding the refused value
    bool prepared;        // whether the run gets past the preparation
    bool valueRead = false;  // the other tweak reads the refused value itself
  } cases[] = {
      {"sky fog, rayleigh",
       "[ATMOSPHERE & FOG_SKY_FOG_TUNING]\nIsActive=1\nFogFactor=1,5\n[ATMOSPHERE & FOG_RAYLEIGH_SCATTERING]\nIsActive=1\n",
       "ATMOSPHERE & FOG_SKY_FOG_TUNING", true},
      {"sky fog, haze",
       "[ATMOSPHERE & FOG_SKY_FOG_TUNING]\nIsActive=1\nFogFactor=1,5\n[ATMOSPHERE & FOG_ATMO_HAZE]\nIsActive=1\n",
       "ATMOSPHERE & FOG_SKY_FOG_TUNING", true},
      {"rayleigh, haze",
       "[ATMOSPHERE & FOG_RAYLEIGH_SCATTERING]\nIsActive=1\nPower=1,5\n[ATMOSPHERE & FOG_SKY_FOG_TUNING]\nIsActive=1\n"
       "[ATMOSPHERE & FOG_ATMO_HAZE]\nIsActive=1\n",
       "ATMOSPHERE & FOG_RAYLEIGH_SCATTERING", true},
      {"objects lighting, aircraft lighting",
       "[LIGHTING_AUTOGEN_LIGHTING]\nIsActive=1\nSunDiffuseCoeff=1,5\n[LIGHTING_AIRCRAFT_LIGHTING]\nIsActive=1\n",
       "LIGHTING_AUTOGEN_LIGHTING", true},
      {"terrain rendering, extended reflections",
       ExtendedWithRefused("MARVOT-REFLECTIONS_ADJUST REFLECTION TERRAIN RENDERING", "MaxTextureLOD"),
       "MARVOT-REFLECTIONS_ADJUST REFLECTION TERRAIN RENDERING", false},
      {"general rendering, extended reflections",
       ExtendedWithRefused("MARVOT-REFLECTIONS_ADJUST REFLECTION GENERAL RENDERING", "MaxRenderDistance"),
       "MARVOT-REFLECTIONS_ADJUST REFLECTION GENERAL RENDERING", false},
      {"image based lighting, extended reflections",
       ExtendedWithRefused("MARVOT-MODE_FAST APPROXIMATION IMAGE BASED AIRCRAFT LIGHTING", "NightIntensity"),
       "MARVOT-MODE_FAST APPROXIMATION IMAGE BASED AIRCRAFT LIGHTING", true},
      {"alternate tonemap, contrast",
       "[HDR & POST-PROCESSING_HDRTONEMAP]\nIsActive=1\nUncharted2Tonemap=1,5\n"
       "[HDR & POST-PROCESSING_HDRCONTRAST]\nIsActive=1\nCoeff=0.8\n",
       "HDR & POST-PROCESSING_HDRTONEMAP", true, true},
  };
  for (const auto& [version, p3d] : kVersions) {
    const fs::path backup = kShaders / "corpus" / version;
    const Files corpus = Corpus(version);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(version) + ": " + c.name);
      TModificationList list;
      list.Load(platform::IniDocument::Parse(c.ini));
      TModification& left = *list.FindByConfigKey(c.leftOut);
      ASSERT_TRUE(left.Active());
      ASSERT_EQ(left.InvalidValues().size(), 1u);
      Outcome out;
      EXPECT_EQ(LeftOutAgainstTurnedOff(list, left, backup, p3d, corpus, c.valueRead, &out), "");
      EXPECT_EQ(out.prepared, c.prepared) << ::testing::PrintToString(out.messages);
      // A name the shaders use is declared: the sky fog's density exists only with that tweak.
      for (const auto& [file, lines] : out.files) {
        const bool declared = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
          return l.find("float fDens ") != std::string::npos;
        });
        const bool used = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
          return l.find("*fDens)") != std::string::npos;
        });
        EXPECT_FALSE(used && !declared) << ShaderFileName(file) << " uses fDens undeclared";
      }
    }
  }
}
}  // namespace
}  // namespace brelvan
