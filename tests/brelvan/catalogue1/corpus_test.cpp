// The catalogue's post-processing, water, atmosphere, lighting and cloud
// tweaks on the shader corpus: per-tweak golden edits, anchor removal, and
// all of them applied together. VX_UPDATE_GOLDEN=1 writes the goldens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <map>
#include <set>
#include <sstream>

#include "corpus_cases.h"
#include "logic/text_file.h"
#include "logic/worker.h"
#include "platform/ini_document.h"
#include "../logic/test_support.h"

namespace brelvan {
namespace {

namespace fs = std::filesystem;

// Root of the shader fixtures: corpus/<version> holds the input files, golden/<version> the
// expected edits, manifest the anchor tables and presets the combined preset.
const fs::path kShaders = fs::path(VX_FIXTURE_SOURCE_DIR) / "shaders";
// Keys are version folder names. std::map iterates them in sorted string order, so each test walks
// p3d42_0, then p3d43_0, then p3dGeneric.
const std::map<std::string, TP3DVersion> kVersions = {
    {"p3dGeneric", TP3DVersion::p3dGeneric}, {"p3d42_0", TP3DVersion::p3d42_0}, {"p3d43_0", TP3DVersion::p3d43_0}};
// Only the variable's presence counts, so any value, even 0 or empty, switches every golden
// comparison into rewriting the goldens.
const bool kUpdate = std::getenv("VX_UPDATE_GOLDEN") != nullptr;

using test::ReadBytes;
using test::WriteBytes;

using Files = std::map<TFileNameType, TLineList>;

// Reads every shader file of one version folder, decodes its text and splits it into lines, keyed
// by file type so that runs and diffs address files without paths.
Files Corpus(const std::string& version) {
  Files files;
  for (const auto file : AllShaderFiles())
    files[file] = SplitLines(DecodeTextFile(ReadBytes(ShaderFilePath(kShaders / "corpus" / version, file))));
  return files;
}

struct RunResult {
  Files files;
  std::vector<std::string> failed;  // names of tweaks whose edit failed
};

// The two execution passes of an apply, on line lists in memory.
RunResult RunPreset(const std::string& ini, Files files, TP3DVersion p3d) {
  // Ordered tweaks are held back, sorted with TOrderComparer and run after all the others; the
  // rest run in list order, and inactive tweaks are skipped. files is taken by value, so the
  // caller's corpus stays unchanged and can be reused for the next case.
  TModificationList list;
  list.Load(platform::IniDocument::Parse(ini));
  RunResult result;
  TExecutionContext context(p3d, nullptr);
  std::vector<TOrderedModification*> ordered;
  auto runOne = [&](TModification& tweak) {
    if (!tweak.Active()) return;
    // operator[] inserts an empty line list when the tweak's file is absent, so the tweak then
    // works on no lines.
    context.Lines = &files[tweak.FileName()];
    // Execute is reached only when Prepare succeeds. Either one failing records the tweak's name,
    // and the loop carries on with the next tweak.
    if (!tweak.Prepare(context) || !tweak.Execute(context)) result.failed.push_back(tweak.Name());
  };
  for (auto* tweak : list.ItemPointers()) {
    if (auto* o = dynamic_cast<TOrderedModification*>(tweak))
      ordered.push_back(o);
    else
      runOne(*tweak);
  }
  TOrderComparer::Sort(ordered);
  for (auto* tweak : ordered) runOne(*tweak);
  result.files = std::move(files);
  return result;
}

// Line diff (longest common subsequence) as hunks of removed and added lines.
std::string Diff(const TLineList& a, const TLineList& b) {
  // Common leading and trailing lines are trimmed first so that the quadratic table covers only
  // the changed middle. post is bounded by the lines left after pre, so the two ranges never
  // overlap.
  std::size_t pre = 0;
  while (pre < a.size() && pre < b.size() && a[pre] == b[pre]) ++pre;
  std::size_t post = 0;
  while (post < a.size() - pre && post < b.size() - pre && a[a.size() - 1 - post] == b[b.size() - 1 - post]) ++post;
  const std::size_t n = a.size() - pre - post, m = b.size() - pre - post;
  // lcs[i][j] is the length of the longest common subsequence of the two middles from i and j
  // onward, filled from the end.
  std::vector<std::vector<int>> lcs(n + 1, std::vector<int>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      lcs[i][j] = a[pre + i] == b[pre + j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  std::ostringstream out;
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[pre + i] == b[pre + j]) {
      ++i, ++j;
      continue;
    }
    // The hunk header gives the 1-based line in a and in b where the run of differences starts.
    out << "@@ -" << pre + i + 1 << " +" << pre + j + 1 << "\n";
    while ((i < n || j < m) && !(i < n && j < m && a[pre + i] == b[pre + j])) {
      // A line of b is emitted whenever that keeps at least as long a common subsequence, so in a
      // tie additions print before removals. Example: a = {x,y,z} and b = {x,q,z} trim to y
      // against q, both table entries are 0, and the output is "@@ -2 +2", "+q", "-y".
      if (j < m && (i == n || lcs[i][j + 1] >= lcs[i + 1][j]))
        out << "+" << b[pre + j++] << "\n";
      else
        out << "-" << a[pre + i++] << "\n";
    }
  }
  return out.str();
}

void CompareGolden(const fs::path& golden, const std::string& text) {
  // In update mode the golden is rewritten and nothing is compared, so the test passes whatever
  // the output.
  if (kUpdate) {
    WriteBytes(golden, text);
    return;
  }
  ASSERT_TRUE(fs::exists(golden)) << golden;
  EXPECT_TRUE(ReadBytes(golden) == text) << golden << " differs; VX_UPDATE_GOLDEN=1 rewrites it";
}

TEST(Catalogue1Corpus, EveryCaseGivesItsGoldenEdits) {
  const auto cases = test::CorpusCases();
  for (const auto& [version, p3d] : kVersions) {
    SCOPED_TRACE(version);
    const Files corpus = Corpus(version);
    // Cases are diffed against the empty-preset run rather than the raw files, so the golden shows
    // only what each preset adds. The empty-preset run must itself fail nothing.
    const RunResult baseline = RunPreset("", corpus, p3d);
    ASSERT_TRUE(baseline.failed.empty());
    std::ostringstream golden;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const RunResult run = RunPreset(c.ini, corpus, p3d);
      EXPECT_TRUE(run.failed.empty()) << ::testing::PrintToString(run.failed);
      golden << "### " << c.name << "\n";
      bool changed = false;
      for (const auto& [file, lines] : run.files) {
        const std::string diff = Diff(baseline.files.at(file), lines);
        if (diff.empty()) continue;
        changed = true;
        golden << "--- " << ShaderFileName(file) << "\n" << diff;
      }
      EXPECT_TRUE(changed) << "the case changes nothing";
    }
    // One golden file per version gathers every case's hunks; files with no difference are left
    // out of a case's section.
    CompareGolden(kShaders / "golden" / version / "catalogue1-tweaks.diff", golden.str());
  }
}

using test::ManifestAnchor;

// Anchors of catalogue1.tsv by tweak, in file order.
std::map<std::string, std::vector<ManifestAnchor>> ReadManifest() {
  return test::ManifestByTweak(kShaders / "manifest" / "catalogue1.tsv");
}

bool ForVersion(const std::string& versions, const std::string& version) {
  // Wrapping both sides in commas matches whole entries only. For "p3d42_0,p3d43_0" the text
  // ",p3d42_0,p3d43_0," contains ",p3d43_0,", and "*" matches every version.
  return versions == "*" || ("," + versions + ",").find("," + version + ",") != std::string::npos;
}

std::optional<TFileNameType> FileByName(std::string name) {
  // Manifest paths use '/', which is turned into '\' before comparing with ShaderFileName.
  std::replace(name.begin(), name.end(), '/', '\\');
  for (const auto file : AllShaderFiles())
    if (ShaderFileName(file) == name) return file;
  return std::nullopt;
}

// Where each anchor of the chain stands, each found below the one before;
// an empty result when the chain breaks.
std::vector<int> Locate(const TLineList& lines, const std::vector<const ManifestAnchor*>& chain) {
  std::vector<int> at;
  int previous = -1;
  for (const auto* a : chain) {
    const int found = TModification::FindLine(lines, a->anchor, previous + 1);
    // A rule of "-" lets the anchor sit anywhere below the previous one. Any other rule holds a
    // number after its first character that fixes the exact distance; for the first anchor, where
    // previous is -1, a distance of 1 means the top line.
    if (found < 0 || (a->rule != "-" && found != previous + std::stoi(a->rule.substr(1)))) return {};
    at.push_back(previous = found);
  }
  return at;
}

TEST(Catalogue1Corpus, EachRemovedAnchorMakesTheTweakFailCleanly) {
  const auto manifest = ReadManifest();
  std::set<std::string> covered;
  for (const auto& c : test::CorpusCases()) {
    if (c.tweak.empty()) continue;
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(manifest.count(c.tweak)) << c.tweak;
    covered.insert(c.tweak);
    TModificationList list;
    list.Load(platform::IniDocument::Parse(c.ini));
    // The last active tweak with a group in the loaded list is the one whose failure is checked.
    const TModification* tweak = nullptr;
    for (auto* t : list.ItemPointers())
      if (t->Active() && t->GroupName() != TGroupNameType::gnNone) tweak = t;
    ASSERT_TRUE(tweak);

    for (const auto& [version, p3d] : kVersions) {
      std::vector<const ManifestAnchor*> chain;
      for (const auto& a : manifest.at(c.tweak))
        if (ForVersion(a.versions, version)) chain.push_back(&a);
      ASSERT_FALSE(chain.empty());
      const auto file = FileByName(chain.front()->file);
      ASSERT_TRUE(file);
      ASSERT_EQ(*file, tweak->FileName());
      const Files corpus = Corpus(version);
      const auto at = Locate(corpus.at(*file), chain);
      ASSERT_EQ(at.size(), chain.size()) << version;

      int removals = 0;
      for (std::size_t k = 0; k < chain.size(); ++k) {
        SCOPED_TRACE(version + ": without " + chain[k]->anchor);
        Files damaged = corpus;
        auto& lines = damaged[*file];
        // Each pass removes one anchor line from a fresh copy of the corpus, so removals never
        // accumulate.
        lines.erase(lines.begin() + at[k]);
        // Another line of the same text below takes its place: not a removal.
        if (!Locate(lines, chain).empty()) continue;
        ++removals;
        const RunResult run = RunPreset(c.ini, damaged, p3d);
        // The damaged corpus must make this tweak report failure.
        EXPECT_NE(std::find(run.failed.begin(), run.failed.end(), tweak->Name()), run.failed.end());
        // With checksFirst, the tweak's file must also match an empty-preset run on the same
        // damaged corpus.
        if (c.checksFirst) {
          EXPECT_EQ(run.files.at(*file), RunPreset("", damaged, p3d).files.at(*file)) << "edited before failing";
        }
      }
      // At least one anchor per version must be removable without another copy standing in, or the
      // case proves nothing.
      EXPECT_GT(removals, 0);
    }
  }
  // Every tweak listed in the manifest needs a case that names it.
  EXPECT_EQ(covered.size(), manifest.size()) << "a tweak of the manifest has no removal case";
}

TEST(Catalogue1Corpus, AllTweaksTogetherGiveOneGoldenSet) {
  const fs::path temp = fs::temp_directory_path() / "brelvan_catalogue1_all";
  // Output left by a run that stopped at a failed assertion is cleared first, so stale files
  // cannot pass the comparison.
  fs::remove_all(temp);
  for (const auto& [version, p3d] : kVersions) {
    SCOPED_TRACE(version);
    const fs::path corpus = kShaders / "corpus" / version;
    const fs::path target = temp / version;
    TModificationList list;
    const auto ini = platform::IniDocument::Load(kShaders / "presets" / "catalogue1-all.ini");
    ASSERT_TRUE(ini);
    list.Load(*ini);
    std::vector<std::string> log;
    const auto result = ApplyModifications(list.ItemPointers(), p3d, corpus, target,
                                           [&](const void*, TLogEventType, const std::string& msg) {
                                             // Collected messages are printed only when the apply
                                             // reports failure.
                                             log.push_back(msg);
                                           });
    EXPECT_TRUE(result.Successful) << ::testing::PrintToString(log);
    ASSERT_TRUE(result.FilesWritten);
    const fs::path goldenDir = kShaders / "golden" / version / "catalogue1-all";
    for (const auto file : AllShaderFiles()) {
      const std::string bytes = ReadBytes(ShaderFilePath(target, file));
      const fs::path golden = ShaderFilePath(goldenDir, file);
      // A file identical to its corpus input must have no golden. Update mode deletes such a
      // golden; otherwise the test flags it as a file that should have changed.
      const bool copy = bytes == ReadBytes(ShaderFilePath(corpus, file));
      if (kUpdate) {
        if (copy)
          fs::remove(golden);
        else
          WriteBytes(golden, bytes);
      } else if (copy) {
        EXPECT_FALSE(fs::exists(golden)) << ShaderFileName(file) << " should have changed";
      } else {
        EXPECT_TRUE(fs::exists(golden) && ReadBytes(golden) == bytes) << ShaderFileName(file) << " differs";
      }
    }
  }
  fs::remove_all(temp);
}

}  // namespace
}  // namespace brelvan
