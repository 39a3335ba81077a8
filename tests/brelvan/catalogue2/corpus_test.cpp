// Catalogue II's tweaks on the shader corpus, through the apply run: golden
// edits per case and version class, each manifest anchor removed in turn,
// and every tweak of the catalogue part on together.
// VX_UPDATE_GOLDEN=1 writes the goldens instead of comparing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "corpus_cases.h"
#include "logic/text_file.h"
#include "logic/worker.h"
#include "platform/ini_document.h"
#include "test_support.h"

namespace brelvan {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

// Root of the shader fixtures; the corpus, golden, manifest and presets folders sit below it.
const fs::path kShaders = fs::path(VX_FIXTURE_SOURCE_DIR) / "shaders";
// Each folder name selects both the corpus folder and the golden folder of its version class.
const std::pair<std::string, TP3DVersion> kVersions[] = {{"p3dGeneric", TP3DVersion::p3dGeneric},
                                                         {"p3d42_0", TP3DVersion::p3d42_0},
                                                         {"p3d43_0", TP3DVersion::p3d43_0}};
// Read once at start-up; only the variable's presence is tested, so even an empty value or "0"
// switches to update mode.
const bool kUpdate = std::getenv("VX_UPDATE_GOLDEN") != nullptr;
// A failed tweak's error text starts with this prefix and ends with the tweak's name, which Apply
// keeps after cutting the prefix off.
constexpr std::string_view kFailed = "Failed to apply ";

TLineList Decoded(const fs::path& file) { return SplitLines(DecodeTextFile(ReadBytes(file))); }

// What one apply run over a shader folder left in memory.
struct RunResult {
  fs::path folder;
  // Holds the files the run loaded into memory, by file type; Lines reads any file not loaded here
  // from the folder on demand.
  std::map<TFileNameType, TLineList> loaded;
  std::vector<std::string> failed;  // tweaks whose edit failed
  // Copied from the execution once it has run.
  bool prepared = false;

  // Falls back to decoding the file as it stands in the folder, so a file the run never loaded
  // compares as unchanged.
  TLineList Lines(TFileNameType file) const {
    const auto it = loaded.find(file);
    return it != loaded.end() ? it->second : Decoded(ShaderFilePath(folder, file));
  }
};

// The preset's tweaks, but the one named `without` switched off.
RunResult Apply(const std::string& ini, const fs::path& folder, TP3DVersion p3d, const std::string& without = {}) {
  // Builds a fresh list on every call; an empty ini gives the baseline that the golden diffs are
  // taken against.
  TModificationList list;
  list.Load(platform::IniDocument::Parse(ini));
  // Matches by display name, so `without` must be the name the tweak reports, as the removal test
  // derives it.
  for (auto* t : list.ItemPointers())
    if (t->Name() == without) t->SetActive(false);
  RunResult run{folder, {}, {}, false};
  TModificationExecution execution(folder);
  // Keeps only error entries that start with kFailed, with the prefix cut off; all other log
  // traffic is dropped.
  execution.SetOnLogEvent([&](const void*, TLogEventType type, const std::string& msg) {
    if (type == TLogEventType::eventError && msg.rfind(kFailed, 0) == 0)
      run.failed.push_back(msg.substr(kFailed.size()));
  });
  execution.Execute(list.ItemPointers(), p3d);
  run.prepared = execution.Prepared();
  // Copies each loaded file's lines so the result outlives the execution object.
  for (const auto& [file, lines] : execution.Content().Content()) run.loaded[file] = *lines;
  return run;
}

// Hunks of removed ("-") and added ("+") lines that turn a into b, each
// headed by the 1-based line numbers where it starts in a and in b.
std::string LineDiff(const TLineList& a, const TLineList& b) {
  // The table has (n+1)*(m+1) entries; row n and column m stay 0 as the base of the recurrence.
  const std::size_t n = a.size(), m = b.size();
  // common[i][j]: length of the longest common subsequence of a[i..] and b[j..].
  std::vector<std::vector<unsigned>> common(n + 1, std::vector<unsigned>(m + 1, 0));
  // Fills the table from the ends backwards; the condition i-- > 0 visits n-1 down to 0 without
  // testing a wrapped unsigned value.
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  std::string out;
  bool open = false;
  // Walks both lists once: a match closes the current hunk, and the next mismatch opens a hunk
  // headed with the current 1-based positions.
  for (std::size_t i = 0, j = 0; i < n || j < m;) {
    const bool same = i < n && j < m && a[i] == b[j];
    if (same) {
      open = false;
      ++i, ++j;
      continue;
    }
    if (!open) out += "@@ -" + std::to_string(i + 1) + " +" + std::to_string(j + 1) + "\n";
    open = true;
    // On a tie the added line is written first. For example, a = {x, y} and b = {x, z} give "@@ -2
    // +2", then "+z", then "-y".
    if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j]))
      out += "+" + b[j++] + "\n";
    else
      out += "-" + a[i++] + "\n";
  }
  // Empty when the lists are equal, which the golden test uses to skip unchanged files.
  return out;
}

// In update mode the file is rewritten and nothing is checked; otherwise the file must exist and
// match byte for byte.
void Golden(const fs::path& golden, const std::string& text) {
  if (kUpdate) return WriteBytes(golden, text);
  ASSERT_TRUE(fs::exists(golden)) << golden;
  EXPECT_TRUE(ReadBytes(golden) == text) << golden << " differs; VX_UPDATE_GOLDEN=1 rewrites it";
}

// For each version class the baseline is an apply with an empty preset. Each case is diffed
// against it file by file, and all cases of one class are gathered into a single golden text that
// is compared at the end.
TEST(Catalogue2Corpus, EveryCaseGivesItsGoldenEdits) {
  for (const auto& [version, p3d] : kVersions) {
    SCOPED_TRACE(version);
    const fs::path corpus = kShaders / "corpus" / version;
    const RunResult baseline = Apply("", corpus, p3d);
    ASSERT_TRUE(baseline.failed.empty());
    std::string golden;
    for (const auto& c : test::Catalogue2Cases()) {
      SCOPED_TRACE(c.name);
      const RunResult run = Apply(c.ini, corpus, p3d);
      EXPECT_TRUE(run.prepared);
      EXPECT_TRUE(run.failed.empty()) << ::testing::PrintToString(run.failed);
      golden += "### " + c.name + "\n";
      std::size_t changed = 0;
      for (const auto file : AllShaderFiles()) {
        const std::string diff = LineDiff(baseline.Lines(file), run.Lines(file));
        if (diff.empty()) continue;
        ++changed;
        golden += "--- " + std::string(ShaderFileName(file)) + "\n" + diff;
      }
      // A case whose diff is empty for every file fails, so each case must visibly reach the
      // shaders.
      EXPECT_GT(changed, 0u) << "the case changes nothing";
    }
    Golden(kShaders / "golden" / version / "catalogue2-tweaks.diff", golden);
  }
}

using Anchor = test::ManifestAnchor;

// marvot.tsv by tweak, in file order.
std::map<std::string, std::vector<Anchor>> Manifest() {
  // Keyed by tweak class name, the same form as Catalogue2Case::tweak.
  return test::ManifestByTweak(kShaders / "manifest" / "marvot.tsv");
}

// versions is "*" or a comma list. Wrapping both sides in commas means only whole entries match,
// so "p3d42_0,p3d43_0" covers "p3d43_0" but not "p3dGeneric".
bool Covers(const std::string& versions, const std::string& version) {
  return versions == "*" || ("," + versions + ",").find("," + version + ",") != std::string::npos;
}

// The line of each anchor, each found below the one before; empty when the chain breaks.
std::vector<int> Chain(const TLineList& lines, const std::vector<const Anchor*>& anchors) {
  std::vector<int> at;
  for (const auto* a : anchors) {
    // Each anchor is searched from the line after the previous hit, so the manifest's order must
    // follow the file's order.
    const int from = at.empty() ? 0 : at.back() + 1;
    const int found = TModification::FindLine(lines, a->anchor, from);
    if (found < 0 || (a->rule != "-" && found != from - 1 + std::stoi(a->rule.substr(1)))) return {};
    at.push_back(found);
  }
  return at;
}

// The file's bytes without line `index` (0-based) and its line end.
std::string WithoutLine(const std::string& bytes, int index) {
  // Handles "\r\n", a lone "\r" and "\n" endings, and a last line with no ending, so the other
  // lines keep their own line ends.
  const auto after = [&](std::size_t from) {  // where the line starting at from ends, line end included
    const std::size_t e = bytes.find_first_of("\r\n", from);
    if (e == std::string::npos) return bytes.size();
    return e + (bytes.compare(e, 2, "\r\n") == 0 ? 2 : 1);
  };
  std::size_t start = 0;
  // An index past the last line leaves start at the end, and nothing is removed.
  for (int line = 0; line < index; ++line) start = after(start);
  return bytes.substr(0, start) + bytes.substr(after(start));
}

// Works on a temporary copy of one version class at a time. Each anchor line is removed alone, the
// file is restored afterwards, and every tweak in the manifest must be covered by some case.
TEST(Catalogue2Corpus, EachRemovedAnchorMakesTheTweakFailCleanly) {
  const auto manifest = Manifest();
  const fs::path temp = fs::temp_directory_path() / "brelvan_catalogue2_removal";
  std::set<std::string> covered;
  for (const auto& [version, p3d] : kVersions) {
    fs::remove_all(temp);
    fs::copy(kShaders / "corpus" / version, temp, fs::copy_options::recursive);
    for (const auto& c : test::Catalogue2Cases()) {
      if (c.tweak.empty()) continue;
      SCOPED_TRACE(version + ": " + c.name);
      ASSERT_TRUE(manifest.count(c.tweak)) << c.tweak;
      covered.insert(c.tweak);
      std::vector<const Anchor*> chain;
      // Only the anchors that cover this version class are kept, and all of them are looked up in
      // the file named by the first anchor.
      for (const auto& a : manifest.at(c.tweak))
        if (Covers(a.versions, version)) chain.push_back(&a);
      ASSERT_FALSE(chain.empty());
      const auto all = AllShaderFiles();
      const auto it = std::find_if(all.begin(), all.end(), [&](auto f) { return ShaderFileName(f) == chain[0]->file; });
      ASSERT_NE(it, all.end()) << chain[0]->file;
      const TFileNameType file = *it;
      const fs::path path = ShaderFilePath(temp, file);
      const std::string original = ReadBytes(path);
      // The intact file must hold the whole chain; otherwise the manifest and the corpus disagree
      // and the removals below would mean nothing.
      const auto at = Chain(Decoded(path), chain);
      ASSERT_EQ(at.size(), chain.size());
      // The failure message is expected to carry the display name of the last active tweak with a
      // group, in the list's order.
      const std::string name = [&] {
        TModificationList list;
        list.Load(platform::IniDocument::Parse(c.ini));
        std::string last;
        for (auto* t : list.ItemPointers())
          if (t->Active() && t->GroupName() != TGroupNameType::gnNone) last = t->Name();
        return last;
      }();

      int removals = 0;
      for (std::size_t k = 0; k < chain.size(); ++k) {
        SCOPED_TRACE("without \"" + chain[k]->anchor + "\"");
        // Each removal starts from the pristine bytes, so only one anchor is missing at a time.
        WriteBytes(path, WithoutLine(original, at[k]));
        // A line of the same text further down takes its place: no removal.
        if (!Chain(Decoded(path), chain).empty()) continue;
        ++removals;
        const RunResult run = Apply(c.ini, temp, p3d);
        EXPECT_NE(std::find(run.failed.begin(), run.failed.end(), name), run.failed.end());
        // The same preset without the named tweak gives the reference; a checksFirst tweak that
        // fails must leave the file exactly as that run does.
        if (c.checksFirst) {
          EXPECT_TRUE(run.Lines(file) == Apply(c.ini, temp, p3d, name).Lines(file)) << "edited before failing";
        }
      }
      // Restored before the next case, since every case shares the temporary copy.
      WriteBytes(path, original);
      // At least one anchor of the case must have been removable.
      EXPECT_GT(removals, 0);
    }
  }
  fs::remove_all(temp);
  // Every tweak in the manifest needs a case that names it.
  EXPECT_EQ(covered.size(), manifest.size()) << "a tweak of the manifest has no removal case";
}

// The preset with every tweak of this catalogue part, applied and written.
std::map<TFileNameType, std::string> ApplyAll(const std::string& version, TP3DVersion p3d, const fs::path& target,
                                              const platform::IniDocument& preset, std::vector<std::string>* log) {
  // The target is cleared first so files from an earlier call cannot pass for written ones. Every
  // message goes into log, which must not be null.
  TModificationList list;
  list.Load(preset);
  fs::remove_all(target);
  const auto result = ApplyModifications(list.ItemPointers(), p3d, kShaders / "corpus" / version, target,
                                         [&](const void*, TLogEventType, const std::string& msg) {
                                           log->push_back(msg);
                                         });
  EXPECT_TRUE(result.Successful) << ::testing::PrintToString(*log);
  EXPECT_TRUE(result.FilesWritten);
  std::map<TFileNameType, std::string> files;
  // Reads every shader file back from the target.
  for (const auto file : AllShaderFiles()) files[file] = ReadBytes(ShaderFilePath(target, file));
  return files;
}

// Goldens exist only for changed files: a written file equal to its corpus source must have no
// golden, and update mode deletes such a golden.
TEST(Catalogue2Corpus, AllTweaksTogetherGiveOneGoldenSet) {
  const fs::path temp = fs::temp_directory_path() / "brelvan_catalogue2_all";
  const auto preset = platform::IniDocument::Load(kShaders / "presets" / "catalogue2-all.ini");
  ASSERT_TRUE(preset);
  for (const auto& [version, p3d] : kVersions) {
    SCOPED_TRACE(version);
    std::vector<std::string> log;
    const auto files = ApplyAll(version, p3d, temp, *preset, &log);
    const fs::path goldenDir = kShaders / "golden" / version / "catalogue2-all";
    for (const auto& [file, bytes] : files) {
      const fs::path golden = ShaderFilePath(goldenDir, file);
      // Compared with the corpus source file, not with a baseline apply run.
      const bool copy = bytes == ReadBytes(ShaderFilePath(kShaders / "corpus" / version, file));
      if (kUpdate && copy) fs::remove(golden);
      if (kUpdate && !copy) WriteBytes(golden, bytes);
      if (kUpdate) continue;
      if (copy)
        EXPECT_FALSE(fs::exists(golden)) << ShaderFileName(file) << " should have changed";
      else
        EXPECT_TRUE(fs::exists(golden) && ReadBytes(golden) == bytes) << ShaderFileName(file) << " differs";
    }
  }
  fs::remove_all(temp);
}

// The effects' order and parameter blocks survive a save and a load of the
// preset: the same apply gives the same shaders, and the probes hold.
TEST(Catalogue2Corpus, OrderedEffectsRoundTripThroughThePreset) {
  // A Save followed by a Parse of the saved text stands in for writing the preset and loading it
  // again.
  const auto preset = platform::IniDocument::Load(kShaders / "presets" / "catalogue2-all.ini");
  ASSERT_TRUE(preset);
  TModificationList list;
  list.Load(*preset);
  platform::IniDocument saved;
  list.Save(saved);
  const platform::IniDocument reloaded = platform::IniDocument::Parse(saved.Text());
  EXPECT_EQ(reloaded.ValueOr("POSTPROCESS_SHADER Sepia", "Index", ""), "2");
  // The custom tweak's Index of 5 must also survive the round trip.
  EXPECT_EQ(reloaded.ValueOr("CUSTOM_TWEAK1", "Index", ""), "5");

  const fs::path temp = fs::temp_directory_path() / "brelvan_catalogue2_round_trip";
  std::vector<std::string> log;
  const auto first = ApplyAll("p3d43_0", TP3DVersion::p3d43_0, temp / "first", *preset, &log);
  const auto second = ApplyAll("p3d43_0", TP3DVersion::p3d43_0, temp / "second", reloaded, &log);
  // Both runs add their messages to the same log vector.
  EXPECT_TRUE(first == second);

  const TLineList hdr = SplitLines(first.at(TFileNameType::tfHDR));
  // Returns hdr.size() when the text is missing, so the check below catches an absent return line
  // before the other probes are compared.
  const auto line = [&](std::string_view text) {
    return static_cast<int>(std::find(hdr.begin(), hdr.end(), text) - hdr.begin());
  };
  const int ret = line("    return float4(finalColor, alpha);");
  ASSERT_LT(ret, static_cast<int>(hdr.size()));
  // The custom tweak (Index 5) runs before Sepia (Index 2, so 10002), which
  // runs before Tonemap (Index 3): calls and functions in that order.
  const int custom = line("    finalColor = saturate(finalColor);");
  const int sepia = line("\tif ((cb_mDayNightInterpolant > 0.01) && (cb_mDayNightInterpolant < 0.89)) { "
                         "finalColor = SepiaPass(finalColor); }");
  const int tonemap = line("\tfinalColor = TonemapPass(finalColor);");
  EXPECT_LT(custom, sepia);
  EXPECT_LT(sepia, tonemap);
  EXPECT_LT(tonemap, ret);
  // The function definitions must appear in the same order as their calls.
  EXPECT_LT(line("float3 SepiaPass(in float3 inputColor)"), line("float3 TonemapPass(in float3 inputColor)"));
  fs::remove_all(temp);
}

}  // namespace
}  // namespace brelvan
