// The shader corpus (tests/fixtures/shaders): its manifest of anchors, and
// applies of the committed presets compared with the committed golden files.
// VX_UPDATE_GOLDEN=1 makes the golden test write the goldens instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "logic/always.h"
#include "logic/preset.h"
#include "logic/text_file.h"
#include "logic/worker.h"
#include "test_support.h"

namespace brelvan {
namespace {

namespace fs = std::filesystem;
using test::LogCollector;
using test::ReadBytes;
using test::WriteBytes;

// The committed corpus, manifest, presets and goldens are read from the source tree, so an update
// run writes into the checkout.
const fs::path kShaders = fs::path(VX_FIXTURE_SOURCE_DIR) / "shaders";

// The version classes the corpus has folders for, keyed by folder name; the corpus tests loop over
// every entry.
const std::map<std::string, TP3DVersion> kVersions = {
    {"p3dGeneric", TP3DVersion::p3dGeneric},
    {"p3d42_0", TP3DVersion::p3d42_0},
    {"p3d43_0", TP3DVersion::p3d43_0}};

fs::path CorpusFile(const std::string& version, TFileNameType file) {
  return ShaderFilePath(kShaders / "corpus" / version, file);
}

// Decodes a corpus file's bytes and splits them into lines, the form that FindLine searches.
TLineList CorpusLines(const std::string& version, TFileNameType file) {
  return SplitLines(DecodeTextFile(ReadBytes(CorpusFile(version, file))));
}

std::optional<TFileNameType> FileByName(std::string name) {
  // Manifest paths may use forward slashes, while shader file names use backslashes, as in
  // PostProcess\HDR.hlsl.
  std::replace(name.begin(), name.end(), '/', '\\');
  for (const auto file : AllShaderFiles())
    if (ShaderFileName(file) == name) return file;
  return std::nullopt;
}

using ManifestEntry = test::ManifestAnchor;

// Gathers rows from every .tsv file in the manifest folder and skips other files; the order of the
// files follows directory iteration.
std::vector<ManifestEntry> ReadManifest() {
  std::vector<ManifestEntry> entries;
  for (const auto& item : fs::directory_iterator(kShaders / "manifest")) {
    if (item.path().extension() != ".tsv") continue;
    for (auto& row : test::ReadManifestFile(item.path())) entries.push_back(std::move(row));
  }
  return entries;
}

std::string Trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  const auto l = s.find_last_not_of(" \t\r\n");
  // An all-blank string has no first non-blank and gives an empty result. Otherwise l is the last
  // non-blank index, so l - b + 1 is the trimmed length.
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, l - b + 1));
}

bool ForVersion(const ManifestEntry& e, const std::string& version) {
  // An asterisk covers every class. Otherwise the field is a comma list matched exactly, with no
  // spaces trimmed.
  if (e.versions == "*") return true;
  std::istringstream list(e.versions);
  for (std::string v; std::getline(list, v, ',');)
    if (v == version) return true;
  return false;
}

TEST(ShaderCorpus, CarriesEveryAnchorOfTheManifest) {
  const auto entries = ReadManifest();
  ASSERT_FALSE(entries.empty());
  for (const auto& [version, p3d] : kVersions) {
    // The last anchor found per tweak and file: each anchor is searched below it.
    std::map<std::pair<std::string, std::string>, int> previous;
    // Each corpus file is read once per version class and reused across its rows.
    std::map<std::string, TLineList> files;
    for (const auto& e : entries) {
      SCOPED_TRACE(e.where + " " + version);
      const auto file = FileByName(e.file);
      // Checked before the version filter, so a bad file name fails under every class.
      ASSERT_TRUE(file) << "unknown shader file " << e.file;
      if (!ForVersion(e, version)) continue;
      if (!files.count(e.file)) files[e.file] = CorpusLines(version, *file);
      const TLineList& lines = files[e.file];

      const auto key = std::make_pair(e.tweak, e.file);
      const int from = previous.count(key) ? previous[key] + 1 : 0;
      const int found = TModification::FindLine(lines, e.anchor, from);
      ASSERT_GE(found, 0) << "anchor not found: " << e.anchor;
      if (e.rule != "-") {
        ASSERT_EQ(e.rule[0], '+') << "bad rule " << e.rule;
        EXPECT_EQ(found, from - 1 + std::stoi(e.rule.substr(1))) << e.anchor;
      }
      // A match equal after trimming must be recorded as pass 1; any other match must be recorded
      // as pass 2.
      const bool firstPass = Trimmed(lines[found]) == Trimmed(e.anchor);
      EXPECT_EQ(firstPass ? "1" : "2", e.pass) << "line " << found + 1 << ": " << lines[found];
      previous[key] = found;
    }
  }
}

// Copies the corpus of a version class into a backup folder.
fs::path MakeBackup(const fs::path& dir, const std::string& version) {
  // Writes each corpus file's bytes unchanged, so the apply run starts from the exact corpus.
  const fs::path backup = dir / "backup";
  for (const auto file : AllShaderFiles())
    WriteBytes(ShaderFilePath(backup, file), ReadBytes(CorpusFile(version, file)));
  return backup;
}

class GoldenApply : public test::TempDirTest {
 protected:
  // Applies a committed preset with the shipped catalogue; the written set.
  std::map<TFileNameType, std::string> Apply(const std::string& version, const std::string& preset,
                                             const fs::path& target) {
    TModificationList list;
    std::string message;
    EXPECT_EQ(OpenPresetFile(list, kShaders / "presets" / (preset + ".ini"), &message),
              TPresetOpenResult::Loaded)
        << message;
    // Applies from a backup rewritten from the corpus into target; on failure the collected log
    // messages are printed.
    const auto result = ApplyModifications(list.ItemPointers(), kVersions.at(version),
                                           MakeBackup(Dir(), version), target, log.Event());
    EXPECT_TRUE(result.Successful) << ::testing::PrintToString(log.Messages());
    EXPECT_TRUE(result.FilesWritten);
    std::map<TFileNameType, std::string> written;
    // Reads back every managed file, edited or copied, so the caller compares the whole set.
    for (const auto file : AllShaderFiles()) written[file] = ReadBytes(ShaderFilePath(target, file));
    return written;
  }
  LogCollector log;
};

TEST_F(GoldenApply, PresetsGiveTheGoldenFiles) {
  // Only the variable's presence is checked, so any value, even 0 or empty, switches to update
  // mode.
  const bool update = std::getenv("VX_UPDATE_GOLDEN") != nullptr;
  for (const auto& [version, p3d] : kVersions) {
    for (const std::string preset : {"hidden-only", "custom-tweaks"}) {
      SCOPED_TRACE(version + " / " + preset);
      const fs::path target = Dir() / (version + "-" + preset);
      const auto written = Apply(version, preset, target);
      const fs::path goldenDir = kShaders / "golden" / version / preset;
      for (const auto& [file, bytes] : written) {
        const std::string corpus = ReadBytes(CorpusFile(version, file));
        const fs::path golden = ShaderFilePath(goldenDir, file);
        if (update) {
          // In update mode a golden is kept only for files the preset changed, and an unchanged
          // file loses its golden, so the goldens name exactly the changed files.
          if (bytes != corpus)
            WriteBytes(golden, bytes);
          else
            fs::remove(golden);
          continue;
        }
        // No golden means the preset must leave this file byte for byte as in the corpus.
        if (!fs::exists(golden)) {
          EXPECT_TRUE(bytes == corpus) << ShaderFileName(file) << " should be a byte copy";
          continue;
        }
        EXPECT_TRUE(bytes == ReadBytes(golden)) << ShaderFileName(file) << " differs from "
                                                << golden;
        // Changed files are ANSI text with CR LF after every line.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
          // Every LF must follow a CR; the i > 0 check covers a file that starts with LF.
          if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << ShaderFileName(file);
          }
        }
        // The last line must end in CR LF as well.
        EXPECT_TRUE(bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n");
      }
    }
  }
}

TEST_F(GoldenApply, PreparationsLeaveTheNamesLaterTweaksNeed) {
  for (const auto& [version, p3d] : kVersions) {
    SCOPED_TRACE(version);
    // Applies the hidden-only preset; the counts below check the names the written files then
    // declare.
    const auto written = Apply(version, "hidden-only", Dir() / version);
    const auto funcLibrary = SplitLines(DecodeTextFile(written.at(TFileNameType::tfFuncLibrary)));
    const auto general = SplitLines(DecodeTextFile(written.at(TFileNameType::tfGeneral)));
    const auto cloud = SplitLines(DecodeTextFile(written.at(TFileNameType::tfCloud)));
    // Counts lines that contain the text anywhere, not whole-line matches.
    auto count = [](const TLineList& lines, std::string_view text) {
      return std::count_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    for (const char* name :
         {"float3 FogPS2(", "float4 VolumetricFogPS2(", "float T_GGX(", "float hash(",
          "float noise(", "float ACosOpt(", "float PlanetShadow("})
      EXPECT_EQ(count(funcLibrary, name), 1) << name;
    EXPECT_EQ(count(general, "float outputBlendAlpha"), 1);
    EXPECT_EQ(count(general, "#define SHD_MARVOT_HAS_PRECALC_DOT_VALUE"), 1);
    EXPECT_EQ(count(cloud, "float cloudDistance = length(positionVector);"), 2);
    // 4.3 declares the specular output inside the GGX parameter blocks.
    EXPECT_EQ(count(funcLibrary, "    out float3 vSpecular,"),
              p3d == TP3DVersion::p3d43_0 ? 2 + 2 : 0);
    EXPECT_EQ(count(funcLibrary, "#if defined(SHD_DYNAMIC_LIGHTING_SPECULAR_GGX)"), 7);
  }
}

TEST_F(GoldenApply, ApplyingTwiceGivesTheSameFiles) {
  const fs::path target = Dir() / "target";
  // The second apply writes over the first result, with a backup rewritten from the corpus, so
  // both runs must give identical sets.
  const auto first = Apply("p3d43_0", "custom-tweaks", target);
  const auto second = Apply("p3d43_0", "custom-tweaks", target);
  EXPECT_TRUE(first == second);
}

// The files one run over the corpus edits; empty when it aborted.
std::map<TFileNameType, TLineList> RunOverCorpus(TModificationList& list, const std::string& version,
                                                 LogCollector* log = nullptr) {
  // Runs the tweaks over the corpus folder itself and writes nothing; the edited lines are taken
  // from the execution's content.
  TModificationExecution run(kShaders / "corpus" / version);
  if (log) run.SetOnLogEvent(log->Event());
  run.Execute(list.ItemPointers(), kVersions.at(version));
  std::map<TFileNameType, TLineList> edited;
  // An unprepared run returns an empty map, which is how callers tell an aborted run.
  if (run.Prepared())
    for (const auto& [file, lines] : run.Content().Content()) edited[file] = *lines;
  return edited;
}

// Every check box of the catalogue: the apply run writes for a value what it
// writes for "1" when the editor shows the value ticked, else what it writes for "0".
TEST(CheckBoxes, TheApplyRunReadsEachValueAsTheEditorShowsIt) {
  const std::string version = "p3d43_0";
  std::size_t boxes = 0;
  const std::size_t count = TModificationList().Items().size();
  // Each tweak position gets a fresh list, so activations made for an earlier box do not carry
  // over.
  for (std::size_t place = 0; place < count; ++place) {
    TModificationList list;
    TModification& tweak = *list.Items()[place];
    TParameterList params;
    tweak.CollectParameter(params);
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (!params[i]->IsCheckBox()) continue;
      SCOPED_TRACE(tweak.Name() + " / " + params[i]->Name());
      ++boxes;
      tweak.SetActive(true);
      // Tweaks this one needs active, as its preparation names them.
      params[i]->SetValue("1");
      LogCollector log;
      // On an aborted run, each message that starts with You must have and a quote, and does not
      // mention disabled, names a tweak, and the list's tweak of that name is activated.
      if (RunOverCorpus(list, version, &log).empty())
        for (const auto& m : log.Messages()) {
          const std::string head = "You must have \"";
          if (m.rfind(head, 0) != 0 || m.find("disabled") != std::string::npos) continue;
          // The name runs from after the opening quote up to the next quote.
          const std::string needed = m.substr(head.size(), m.find('"', head.size()) - head.size());
          for (const auto& item : list.Items())
            if (item->Name() == needed) item->SetActive(true);
        }
      // Reference outputs for 1 and 0, taken once the needed tweaks are active.
      const auto ticked = RunOverCorpus(list, version);
      params[i]->SetValue("0");
      const auto unticked = RunOverCorpus(list, version);
      // Odd spellings of numbers and words. Each must give exactly the output of the state that
      // Checked reports for it.
      for (const char* value : {"1.0", "-0", "00", "0.0", "2", "-1", "yes", "no", "1e-3"}) {
        SCOPED_TRACE(value);
        params[i]->SetValue(value);
        EXPECT_TRUE(RunOverCorpus(list, version) == (params[i]->Checked() ? ticked : unticked));
      }
    }
  }
  // Fails if the loop finds fewer check boxes than the catalogue is expected to hold.
  EXPECT_GE(boxes, 12u);
}

TEST(AlwaysApplied, AnchorAtTheTopFailsCleanly) {
  struct Case {
    std::unique_ptr<TModification> tweak;
    TLineList lines;
    bool unchanged;  // fails before its first edit
  };
  std::vector<Case> cases;
  // Each case gives a tweak only lines where its anchor sits at the top with nothing before it;
  // Execute must return false rather than throw.
  cases.push_back({MakeModification<TAddRaySphereNoiseFunc>(), {"#endif // _FUNCLIBRARY_FXH_"}, true});
  cases.push_back({MakeModification<TAddGGXSpecularLighting>(),
                   {"float3 \tCalculateSpecular(", "    const float3 vNormalWS)"}, true});
  cases.push_back({MakeModification<TAddCloudDistanceValue>(),
                   {"#elif defined(SHD_VIEW_CUBEMAP) || defined(SHD_CLOUD_ALWAYS_CAMERA_FACE)"}, true});
  // This tweak may edit before it fails, so its lines are not compared.
  cases.push_back({MakeModification<TAddGammaCorrectionToFog>(),
                   {"float3 FogPS(const float3 cColor,", "float4 VolumetricFogPS(const float fPositionY,"},
                   false});
  for (auto& c : cases) {
    const TLineList before = c.lines;
    // The context reads and edits the case's own lines through Lines.
    TExecutionContext context(TP3DVersion::p3dGeneric, nullptr);
    context.Lines = &c.lines;
    EXPECT_FALSE(c.tweak->Execute(context)) << c.tweak->Name();
    if (c.unchanged) {
      EXPECT_EQ(c.lines, before) << c.tweak->Name();
    }
  }
}

}  // namespace
}  // namespace brelvan
