#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "logic/custom_adjustments.h"
#include "logic/preset.h"
#include "logic/text_file.h"
#include "platform/ini_document.h"
#include "sample_tweaks.h"
#include "test_support.h"

namespace brelvan {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TSampleTweak;
using test::TSparseTweak;
using test::WriteBytes;

class Presets : public test::TempDirTest {
 protected:
  template <class T>
  static T& Find(const TModificationList& list, std::string_view key) {
    auto* t = dynamic_cast<T*>(list.FindByConfigKey(key));
    EXPECT_NE(t, nullptr) << key;
    return *t;
  }
  fs::path File(std::string name) const { return Dir() / name; }
};

TEST_F(Presets, OpenRejectsWhatIsNoPreset) {
  struct Case {
    const char* text;
    TPresetOpenResult result;
    std::string_view message;
  } cases[] = {
      {"[SAMPLE SECTION]\nIsActive=1\n", TPresetOpenResult::NotAPreset, kMsgNotAPresetFile},
      {"[KSV VERSION]\nPreset format=02\n", TPresetOpenResult::Incompatible, kMsgIncompatiblePreset},
      {"[KSV VERSION]\nPreset format=3\n", TPresetOpenResult::Incompatible, kMsgIncompatiblePreset},
      {"[KSV VERSION]\n", TPresetOpenResult::Incompatible, kMsgIncompatiblePreset},
  };
  for (const auto& c : cases) {
    TModificationList list(test::SampleCatalogue());
    Find<TSampleTweak>(list, "SAMPLE SECTION").SetActive(true);
    WriteBytes(File("p.ini"), c.text);
    std::string message;
    EXPECT_EQ(OpenPresetFile(list, File("p.ini"), &message), c.result) << c.text;
    EXPECT_EQ(message, c.message);
    EXPECT_TRUE(Find<TSampleTweak>(list, "SAMPLE SECTION").Active()) << "catalogue unchanged";
  }
  TModificationList list(test::SampleCatalogue());
  std::string message = "x";
  EXPECT_EQ(OpenPresetFile(list, File("missing.ini"), &message), TPresetOpenResult::Missing);
  EXPECT_EQ(message, "");
}

// A hand-written preset with one refused value: the value is named, and the
// tweak, its other values and the refused text stay as the file holds them,
// in the editor and in a save over the file. Earlier builds' "yes" is a tick.
TEST_F(Presets, ARefusedValueKeepsWhatTheFileHolds) {
  TModificationList list;
  WriteBytes(File("hand.ini"),
             "[KSV VERSION]\r\nPreset format=2\r\n"
             "[HDR & POST-PROCESSING_HDRTONE]\r\nIsActive=1\r\nRed=1,5\r\nGreen=-0.000\r\nBlue=1e-3\r\n"
             "[ATMOSPHERE & FOG_RAYLEIGH_SCATTERING]\r\nIsActive=1\r\nExcludeClouds=yes\r\nPower=3\r\n");
  std::string message;
  ASSERT_EQ(OpenPresetFile(list, File("hand.ini"), &message), TPresetOpenResult::Loaded);
  EXPECT_EQ(message, std::string(kMsgPresetValuesRefused) +
                         "\nScene Tone Adjustments - Red: \"1,5\" is not a number");
  // The box says what happens: the values stay, and Apply leaves the tweak out.
  EXPECT_NE(message.find("as the file holds them"), std::string::npos) << message;
  EXPECT_NE(message.find("leaves"), std::string::npos) << message;
  EXPECT_EQ(message.find("default"), std::string::npos) << message;

  const auto values = [&](std::string_view key) {
    TModification* tweak = list.FindByConfigKey(key);
    EXPECT_NE(tweak, nullptr) << key;
    std::map<std::string, std::string> found{{"active", tweak && tweak->Active() ? "1" : "0"}};
    TParameterList params;
    if (tweak) tweak->CollectParameter(params);
    for (const auto& p : params)
      if (p->HasValue()) found[p->Name()] = p->Value();
    return found;
  };
  const std::map<std::string, std::string> tone = {
      {"active", "1"}, {"Red", "1,5"}, {"Green", "-0.000"}, {"Blue", "1e-3"}};
  EXPECT_EQ(values("HDR & POST-PROCESSING_HDRTONE"), tone);
  EXPECT_EQ(values("ATMOSPHERE & FOG_RAYLEIGH_SCATTERING")["Exclude clouds"], "yes");
  EXPECT_EQ(values("ATMOSPHERE & FOG_RAYLEIGH_SCATTERING")["Power"], "3");
  EXPECT_EQ(values("ATMOSPHERE & FOG_RAYLEIGH_SCATTERING")["active"], "1");

  ASSERT_TRUE(SavePresetFile(list, File("hand.ini"), File("hand.ini"), &message)) << message;
  const auto saved = platform::IniDocument::Parse(DecodeTextFile(ReadBytes(File("hand.ini"))));
  for (const auto& [key, value] : std::map<std::string, std::string>{
           {"IsActive", "1"}, {"Red", "1,5"}, {"Green", "-0.000"}, {"Blue", "1e-3"}})
    EXPECT_EQ(saved.ValueOr("HDR & POST-PROCESSING_HDRTONE", key, "-"), value) << key;
  EXPECT_EQ(saved.ValueOr("ATMOSPHERE & FOG_RAYLEIGH_SCATTERING", "ExcludeClouds", "-"), "yes");
  EXPECT_EQ(saved.ValueOr("ATMOSPHERE & FOG_RAYLEIGH_SCATTERING", "IsActive", "-"), "1");
}

// A refused value is quoted by a short head, cut at a whole character, so a
// value of any length keeps the box small; the file's value is kept whole.
TEST_F(Presets, ARefusedValueIsQuotedByAShortHead) {
  const std::string e = "\xC3\xA9";  // "é" as the program holds it
  std::string eAnsi(100, '\xE9');
  std::string head38;
  for (int i = 0; i < 38; ++i) head38 += e;
  const struct {
    std::string inFile;  // ANSI, as a preset holds it
    std::string quoted;
  } cases[] = {
      {"1,5", "\"1,5\""},
      {std::string(40, 'x') + ",", "\"" + std::string(40, 'x') + "...\""},
      {std::string(39, 'x') + ",", "\"" + std::string(39, 'x') + ",\""},
      {std::string(100000, 'x'), "\"" + std::string(40, 'x') + "...\""},
      {"1," + eAnsi, "\"1," + head38 + "...\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quoted);
    TModificationList list(test::SampleCatalogue());
    WriteBytes(File("long.ini"), "[KSV VERSION]\r\nPreset format=2\r\n[SAMPLE SECTION]\r\nIsActive=1\r\nRed=" +
                                     c.inFile + "\r\n");
    std::string message;
    ASSERT_EQ(OpenPresetFile(list, File("long.ini"), &message), TPresetOpenResult::Loaded);
    EXPECT_EQ(message, std::string(kMsgPresetValuesRefused) + "\nSample - Red: " + c.quoted + " is not a number");
    EXPECT_EQ(Find<TSampleTweak>(list, "SAMPLE SECTION").FRed.size(),
              DecodeTextFile(c.inFile).size()) << "the value itself is kept whole";
  }
}

// A custom effect's parameter block that is no hex text is a refused value
// like any other: named on open and by the run, the effect left out, and the
// block written back as the file holds it, over the file and to another.
TEST_F(Presets, AnEffectBlockThatIsNoHexTextIsRefusedAndKeptWhole) {
  const struct {
    std::string block;
    std::string why;
  } cases[] = {
      {"1,5", "it has an odd number of digits"},
      {"1,55", "\"1,\" at digit 1 is no hex pair"},
      {"4461794E0069", "\"00\" at digit 9 is a NUL byte, which shader text cannot hold"},
  };
  const fs::path corpus = fs::path(VX_FIXTURE_SOURCE_DIR) / "shaders" / "corpus" / "p3d43_0";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    WriteBytes(File("dpx.ini"), "[KSV VERSION]\r\nPreset format=2\r\n"
                                "[POSTPROCESS_SHADER DPX]\r\nIsActive=1\r\nIndex=3\r\nparams=" +
                                    c.block + "\r\n");
    const std::string named = "DPX - Params: \"" + c.block + "\" is not hex text - " + c.why;
    TModificationList list;
    std::string message;
    ASSERT_EQ(OpenPresetFile(list, File("dpx.ini"), &message), TPresetOpenResult::Loaded);
    EXPECT_EQ(message, std::string(kMsgPresetValuesRefused) + "\n" + named);

    test::LogCollector log;
    TModificationExecution run(corpus);
    run.SetOnLogEvent(log.Event());
    run.Execute(list.ItemPointers(), TP3DVersion::p3d43_0);
    EXPECT_TRUE(run.Prepared()) << ::testing::PrintToString(log.Messages());
    EXPECT_FALSE(run.Successful());
    EXPECT_TRUE(log.Has(TLogEventType::eventWarning, named + " - the tweak is not applied"))
        << ::testing::PrintToString(log.Messages());
    EXPECT_FALSE(log.Has(TLogEventType::eventInfo, "  Executing DPX"));

    for (const char* target : {"dpx.ini", "copy.ini"}) {
      ASSERT_TRUE(SavePresetFile(list, File(target), File("dpx.ini"), &message)) << message;
      const auto saved = platform::IniDocument::Parse(DecodeTextFile(ReadBytes(File(target))));
      EXPECT_EQ(saved.ValueOr("POSTPROCESS_SHADER DPX", "Params", "-"), c.block) << target;
      EXPECT_EQ(saved.ValueOr("POSTPROCESS_SHADER DPX", "Index", "-"), "3") << target;
      EXPECT_EQ(saved.ValueOr("POSTPROCESS_SHADER DPX", "IsActive", "-"), "1") << target;
    }

    // An edit of a field replaces the refused block, as it replaces any
    // refused value: the block is written from the fields and holds the edit.
    TParameterList rows;
    for (const auto& item : list.Items())
      if (item->Name() == "DPX") item->CollectParameter(rows);
    ASSERT_FALSE(rows.empty());
    rows.front()->SetValue("7.5");
    for (const auto& item : list.Items())
      if (item->Name() == "DPX") {
        EXPECT_TRUE(item->InvalidValues().empty());
      }
    ASSERT_TRUE(SavePresetFile(list, File("edited.ini"), File("dpx.ini"), &message)) << message;
    TModificationList reread;
    ASSERT_EQ(OpenPresetFile(reread, File("edited.ini"), &message), TPresetOpenResult::Loaded);
    EXPECT_EQ(message, "");
    TParameterList rereadRows;
    for (const auto& item : reread.Items())
      if (item->Name() == "DPX") item->CollectParameter(rereadRows);
    ASSERT_FALSE(rereadRows.empty());
    EXPECT_EQ(rereadRows.front()->Value(), "7.5");
  }
}

// A user's steps on a preset whose custom effect holds a refused value. Each
// letter is a step: E edits a field, U types its loaded value back, S saves
// over the current preset, C saves as copy.ini (which becomes current), F
// tries to save where no folder is (and fails), A applies.
class EffectSteps : public Presets {
 protected:
  struct Refused {
    const char* section;
    const char* name;
    std::string params;    // as the file holds them
    std::string named;     // as open and the run name it
    const char* kept;      // the refused line inside the block; none: the block itself is refused
    const char* key;       // the field the user edits, from..to
    const char* from;
    const char* to;
    const char* passLine;  // the shader line that shows the field's value
  };

  static std::string Decoded(const std::string& hex, const char* key) {
    return platform::IniDocument::Parse("[b]\r\n" + TModification::HexToText(hex)).ValueOr("b", key, "-");
  }

  // What a save wrote: "refused" when the file names the refusal again, else
  // the edited field's value in the saved block. Read back and saved once
  // more, the preset gives the same bytes.
  std::string Saved(const Refused& r, const fs::path& file, const std::string& shown) {
    const auto ini = platform::IniDocument::Parse(DecodeTextFile(ReadBytes(file)));
    const std::string params = ini.ValueOr(r.section, "Params", "-");
    TModificationList reread;
    std::string message;
    EXPECT_EQ(OpenPresetFile(reread, file, &message), TPresetOpenResult::Loaded);
    const fs::path again = Dir() / "again.ini";
    fs::copy_file(file, again, fs::copy_options::overwrite_existing);
    TModificationList second;
    EXPECT_EQ(OpenPresetFile(second, again), TPresetOpenResult::Loaded);
    EXPECT_TRUE(SavePresetFile(second, again, again));
    const auto againIni = platform::IniDocument::Parse(DecodeTextFile(ReadBytes(again)));
    EXPECT_TRUE(ReadBytes(again) == ReadBytes(file))
        << "a second save differs from the first: " << againIni.ValueOr(r.section, "Params", "-") << " against "
        << params;
    if (message == std::string(kMsgPresetValuesRefused) + "\n" + r.named) {
      if (r.kept) {
        EXPECT_NE(("\r\n" + TModification::HexToText(params)).find(std::string("\r\n") + r.kept + "\r\n"),
                  std::string::npos);
        EXPECT_EQ(Decoded(params, r.key), shown);
      } else {
        EXPECT_EQ(params, r.params);
      }
      return "refused";
    }
    EXPECT_EQ(message, "") << params;
    return Decoded(params, r.key);
  }

  // What an apply did: "refused" when the run names the refusal and leaves
  // the effect out, else the field's value in the pass it wrote.
  std::string Applied(const Refused& r, TModificationList& list) {
    test::LogCollector log;
    TModificationExecution run(fs::path(VX_FIXTURE_SOURCE_DIR) / "shaders" / "corpus" / "p3d43_0");
    run.SetOnLogEvent(log.Event());
    run.Execute(list.ItemPointers(), TP3DVersion::p3d43_0);
    EXPECT_TRUE(run.Prepared()) << ::testing::PrintToString(log.Messages());
    const bool executed = log.Has(TLogEventType::eventInfo, std::string("  Executing ") + r.name);
    if (log.Has(TLogEventType::eventWarning, r.named + " - the tweak is not applied")) {
      EXPECT_FALSE(executed);
      return "refused";
    }
    EXPECT_TRUE(executed) << ::testing::PrintToString(log.Messages());
    for (const auto& [file, lines] : run.Content().Content())
      for (const auto& line : *lines)
        if (line.rfind(r.passLine, 0) == 0) {
          const std::string rest = line.substr(std::strlen(r.passLine));
          return rest.substr(0, rest.find_first_of(",;"));
        }
    return "no pass";
  }

  // Runs the steps and returns what each S, C and A gave, in order.
  std::vector<std::string> Run(const Refused& r, std::string_view steps) {
    WriteBytes(File("p.ini"), std::string("[KSV VERSION]\r\nPreset format=2\r\n[") + r.section +
                                  "]\r\nIsActive=1\r\nIndex=3\r\nParams=" + r.params + "\r\n");
    TModificationList list;
    std::string message;
    EXPECT_EQ(OpenPresetFile(list, File("p.ini"), &message), TPresetOpenResult::Loaded);
    EXPECT_EQ(message, std::string(kMsgPresetValuesRefused) + "\n" + r.named);
    TParameterList rows;
    list.FindByConfigKey(r.section)->CollectParameter(rows);
    TModificationParameter* field = nullptr;
    for (auto& row : rows)
      if (row->Name() == r.key) field = row.get();
    EXPECT_NE(field, nullptr);
    if (!field) return {};
    EXPECT_EQ(field->Value(), r.from);
    fs::path current = File("p.ini");
    std::vector<std::string> got;
    for (const char step : steps) {
      switch (step) {
        case 'E': field->SetValue(r.to); break;
        case 'U': field->SetValue(r.from); break;
        case 'C': current = File("copy.ini"); [[fallthrough]];
        case 'S':
          EXPECT_TRUE(SavePresetFile(list, current, File("p.ini"), &message)) << message;
          got.push_back(Saved(r, current, field->Value()));
          break;
        case 'F':
          EXPECT_FALSE(SavePresetFile(list, Dir() / "gone" / "p.ini", File("p.ini")));
          break;
        case 'A': got.push_back(Applied(r, list)); break;
      }
    }
    return got;
  }
};

// Once a save wrote an edit in place of a refused block, that block is gone:
// what the fields show is what a save writes and an apply applies. Undone
// before any save, the edit gives the file's block back.
TEST_F(EffectSteps, AnEditReplacesARefusedBlockOnceSaved) {
  const char* const curve = "\tconst float3 RGB_Curve = float3(";
  const Refused blocks[] = {
      {"POSTPROCESS_SHADER DPX", "DPX", "1,5", "DPX - Params: \"1,5\" is not hex text - it has an odd number of digits",
       nullptr, "Red", "8.0", "7.5", curve},
      {"POSTPROCESS_SHADER DPX", "DPX", "1,55",
       "DPX - Params: \"1,55\" is not hex text - \"1,\" at digit 1 is no hex pair", nullptr, "Red", "8.0", "7.5",
       curve},
      {"POSTPROCESS_SHADER DPX", "DPX", "4461794E0069",
       "DPX - Params: \"4461794E0069\" is not hex text - \"00\" at digit 9 is a NUL byte, which shader text "
       "cannot hold",
       nullptr, "Red", "8.0", "7.5", curve},
  };
  const struct {
    const char* steps;
    std::vector<std::string> got;  // of each S, C and A
  } sequences[] = {
      {"SA", {"refused", "refused"}},
      {"EA", {"7.5"}},
      {"EUA", {"refused"}},
      {"EUSA", {"refused", "refused"}},
      {"EAUA", {"7.5", "refused"}},
      {"ESA", {"7.5", "7.5"}},
      {"ESUA", {"7.5", "8.0"}},
      {"ESUSA", {"7.5", "8.0", "8.0"}},
      {"ESUSSA", {"7.5", "8.0", "8.0", "8.0"}},
      {"ESUSESA", {"7.5", "8.0", "7.5", "7.5"}},
      {"SEUSA", {"refused", "refused", "refused"}},
      {"AESAUSA", {"refused", "7.5", "7.5", "8.0", "8.0"}},
      {"EFUA", {"refused"}},
      {"EFUSA", {"refused", "refused"}},
      {"EFSUSA", {"7.5", "8.0", "8.0"}},
      {"ECUSA", {"7.5", "8.0", "8.0"}},
      {"CEUCA", {"refused", "refused", "refused"}},
  };
  for (const auto& r : blocks)
    for (const auto& s : sequences) {
      SCOPED_TRACE(r.params + " " + s.steps);
      EXPECT_EQ(Run(r, s.steps), s.got);
    }
}

// An empty value inside an effect's block is refused and kept as the file
// holds it, whatever is edited around it and however often it is saved.
TEST_F(EffectSteps, AnEmptyValueInsideTheBlockIsKept) {
  const Refused values[] = {
      {"POSTPROCESS_SHADER Tonemap", "Tonemap", TModification::TextToHex("Gamma="),
       "Tonemap - Gamma: \"\" is not a number", "Gamma=", "Exposure", "0.0", "0.5", "\tconst float Exposure = "},
      {"POSTPROCESS_SHADER Tonemap", "Tonemap", TModification::TextToHex("DayNightUse=\r\nGamma=1.5"),
       "Tonemap - DayNightUse: \"\" is not one of 0, 1, 2, 3, 4, 5", "DayNightUse=", "Gamma", "1.5", "1.0",
       "\tconst float Gamma = "},
  };
  const struct {
    const char* steps;
    std::size_t results;  // every one of them the refusal
  } sequences[] = {{"SA", 2}, {"ESA", 2}, {"ESUSA", 3}, {"EUSSA", 3}, {"ECUSA", 3}, {"EFSA", 2}};
  for (const auto& r : values)
    for (const auto& s : sequences) {
      SCOPED_TRACE(r.named + " " + s.steps);
      EXPECT_EQ(Run(r, s.steps), std::vector<std::string>(s.results, "refused"));
    }
}

// However many values a preset refuses, the box shows the first few and how
// many more, so it fits the screen; the caller gets them all for the log.
TEST_F(Presets, ManyRefusedValuesKeepTheMessageShort) {
  std::size_t all = 0;
  for (const std::size_t count : {std::size_t{1}, kPresetRefusalsShown, kPresetRefusalsShown + 1,
                                  std::size_t{58}, std::size_t{100000}}) {
    SCOPED_TRACE(count);
    TModificationList source;
    std::size_t refused = 0;
    for (const auto& item : source.Items()) {
      TParameterList rows;
      item->CollectParameter(rows);
      for (auto& row : rows)
        if (row->HasValue() && refused < count && !row->Accepts("1,5")) row->SetValue("1,5"), ++refused;
    }
    ASSERT_TRUE(SavePresetFile(source, File("many.ini"), {}));

    TModificationList list;
    std::string message;
    std::vector<std::string> lines;
    ASSERT_EQ(OpenPresetFile(list, File("many.ini"), &message, &lines), TPresetOpenResult::Loaded);
    EXPECT_EQ(lines.size(), refused);
    std::vector<std::string> expected;
    for (const auto& item : list.Items())
      for (const auto& why : item->RefusedValues()) expected.push_back(item->Name() + " - " + why);
    EXPECT_EQ(lines, expected);

    std::string box = std::string(kMsgPresetValuesRefused);
    for (std::size_t i = 0; i < std::min(refused, kPresetRefusalsShown); ++i) box += "\n" + lines[i];
    if (refused > kPresetRefusalsShown)
      box += "\n... and " + std::to_string(refused - kPresetRefusalsShown) + " more, all named in the log";
    EXPECT_EQ(message, box);
    EXPECT_LE(std::count(message.begin(), message.end(), '\n'), static_cast<long>(kPresetRefusalsShown + 1));
    all = refused;
  }
  EXPECT_GT(all, 100u) << "every value of the catalogue refused";
}

TEST_F(Presets, SaveAndLoadGiveTheSameSettings) {
  TModificationList list(test::SampleCatalogue());
  WriteBytes(File("source.ini"),
             "[KSV VERSION]\nPreset format=2\n"
             "[CUSTOM_TWEAK1]\nIsActive=1\nIndex=4\nShader=general.fx\nName=Caf\xE9\n"
             "OldPattern=610D0A62\nNewPattern=E9\n");
  ASSERT_EQ(OpenPresetFile(list, File("source.ini")), TPresetOpenResult::Loaded);
  auto& sample = Find<TSampleTweak>(list, "SAMPLE SECTION");
  sample.SetActive(true);
  sample.FRed = "0.5";
  sample.FUse = "1";
  Find<TSparseTweak>(list, "SPARSE").FLevel = "2.5";
  list.SetComment("First line\r\nsecond line \xC3\xA9");

  std::string message;
  ASSERT_TRUE(SavePresetFile(list, File("copy.ini"), File("source.ini"), &message)) << message;
  const std::string saved = ReadBytes(File("copy.ini"));
  EXPECT_EQ(saved.rfind("[KSV VERSION]\r\nPreset format=2\r\n[PRESET COMMENTS]\r\n"
                        "Comment=First line~^#second line \xE9\r\n[SAMPLE SECTION]\r\n", 0),
            0u)
      << saved;

  TModificationList loaded(test::SampleCatalogue());
  ASSERT_EQ(OpenPresetFile(loaded, File("copy.ini")), TPresetOpenResult::Loaded);
  EXPECT_EQ(loaded.Comment(), list.Comment());
  ASSERT_EQ(loaded.Items().size(), list.Items().size());
  for (std::size_t i = 0; i < list.Items().size(); ++i) {
    const auto& a = *list.Items()[i];
    const auto& b = *loaded.Items()[i];
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_EQ(a.Active(), b.Active()) << a.Name();
    EXPECT_EQ(a.FileName(), b.FileName()) << a.Name();
    TParameterList pa, pb;
    const_cast<TModification&>(a).CollectParameter(pa);
    const_cast<TModification&>(b).CollectParameter(pb);
    ASSERT_EQ(pa.size(), pb.size());
    for (std::size_t k = 0; k < pa.size(); ++k) EXPECT_EQ(pa[k]->Value(), pb[k]->Value());
  }
  auto& custom = Find<TCustomAdjustment>(loaded, "CUSTOM_TWEAK1");
  EXPECT_EQ(custom.Name(), "Caf\xC3\xA9");
  EXPECT_EQ(custom.Order(), 4);
  EXPECT_EQ(custom.OldText(), (TLineList{"a", "b"}));
  EXPECT_EQ(custom.NewText(), (TLineList{"\xC3\xA9"}));
}

TEST_F(Presets, SavingOverTheLoadedFileKeepsWhatItDoesNotWrite) {
  WriteBytes(File("p.ini"),
             "; my notes\r\n[KSV VERSION]\r\nPreset format=2\r\n"
             "[SAMPLE SECTION]\r\nIsActive=1\r\nRed=0.3\r\nOldKey=kept\r\n"
             "[CUSTOM_TWEAK9]\r\nIsActive=1\r\nShader=Missing.fx\r\nName=Orphan\r\n"
             "[SOMETHING ELSE]\r\nA=1\r\n");
  TModificationList list(test::SampleCatalogue());
  ASSERT_EQ(OpenPresetFile(list, File("p.ini")), TPresetOpenResult::Loaded);
  Find<TSampleTweak>(list, "SAMPLE SECTION").FRed = "0.4";
  ASSERT_TRUE(SavePresetFile(list, File("p.ini"), File("p.ini")));
  const std::string text = ReadBytes(File("p.ini"));
  for (const char* kept : {"; my notes\r\n", "OldKey=kept\r\n",
                           "[CUSTOM_TWEAK9]\r\nIsActive=1\r\nShader=Missing.fx\r\nName=Orphan\r\n",
                           "[SOMETHING ELSE]\r\nA=1\r\n", "Red=0.4\r\n"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;

  // Any other file starts empty, even when it exists.
  WriteBytes(File("other.ini"), "[SOMETHING ELSE]\r\nA=1\r\n");
  ASSERT_TRUE(SavePresetFile(list, File("other.ini"), File("p.ini")));
  const std::string other = ReadBytes(File("other.ini"));
  EXPECT_EQ(other.find("SOMETHING ELSE"), std::string::npos) << other;
  EXPECT_EQ(other.find("OldKey"), std::string::npos) << other;
}

// Leading bytes that look like a UTF-16 mark but were read as ANSI text (or
// text that starts with such characters) must not be written back as a mark:
// the saved file would then decode as UTF-16 and no longer open.
TEST_F(Presets, SavedOverItselfAPresetOpensAsSaved) {
  const std::string body = "\r\n[KSV VERSION]\r\nPreset format=2\r\nx";
  std::string utf16 = "\xFF\xFE";  // a true mark, then the text "\u00FF\u00FE" + body
  for (char c : std::string("\xFF\xFE") + body) utf16 += std::string{c, '\0'};
  const struct {
    const char* name;
    std::string bytes;
    std::string firstLine;  // UTF-8
  } cases[] = {
      {"odd length after FF FE", "\xFF\xFE" + body, "\xC3\xBF\xC3\xBE"},
      {"odd length after FE FF", "\xFE\xFF" + body, "\xC3\xBE\xC3\xBF"},
      {"UTF-16 whose text starts with those characters", utf16, "\xC3\xBF\xC3\xBE"},
  };
  ASSERT_EQ(cases[0].bytes.size(), 37u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(File("p.ini"), c.bytes);
    TModificationList list(test::SampleCatalogue());
    ASSERT_EQ(OpenPresetFile(list, File("p.ini")), TPresetOpenResult::Loaded);
    auto& sample = Find<TSampleTweak>(list, "SAMPLE SECTION");
    sample.SetActive(true);
    sample.FRed = "0.25";
    std::string message;
    ASSERT_TRUE(SavePresetFile(list, File("p.ini"), File("p.ini"), &message)) << message;

    const std::string saved = ReadBytes(File("p.ini"));
    EXPECT_NE(DetectTextEncoding(saved), TTextEncoding::Utf16LeBom);
    EXPECT_NE(DetectTextEncoding(saved), TTextEncoding::Utf16BeBom);
    // Nothing the file held is lost: its first line is still there as text.
    EXPECT_EQ(DecodeTextFile(saved).rfind(c.firstLine + "\r\n[KSV VERSION]\r\n", 0), 0u) << saved;

    TModificationList reopened(test::SampleCatalogue());
    ASSERT_EQ(OpenPresetFile(reopened, File("p.ini"), &message), TPresetOpenResult::Loaded) << message;
    EXPECT_TRUE(Find<TSampleTweak>(reopened, "SAMPLE SECTION").Active());
    EXPECT_EQ(Find<TSampleTweak>(reopened, "SAMPLE SECTION").FRed, "0.25");
    // And saving again changes nothing.
    ASSERT_TRUE(SavePresetFile(reopened, File("p.ini"), File("p.ini")));
    EXPECT_EQ(ReadBytes(File("p.ini")), saved);
  }
}

TEST_F(Presets, KeyBackAtItsDefaultIsRemoved) {
  WriteBytes(File("p.ini"), "[KSV VERSION]\nPreset format=2\n[SPARSE]\nIsActive=1\nLevel=3.0\n");
  TModificationList list(test::SampleCatalogue());
  ASSERT_EQ(OpenPresetFile(list, File("p.ini")), TPresetOpenResult::Loaded);
  auto& sparse = Find<TSparseTweak>(list, "SPARSE");
  EXPECT_EQ(sparse.FLevel, "3.0");
  sparse.FLevel = "1.0";
  ASSERT_TRUE(SavePresetFile(list, File("p.ini"), File("p.ini")));
  EXPECT_EQ(ReadBytes(File("p.ini")).find("Level="), std::string::npos);
  ASSERT_EQ(OpenPresetFile(list, File("p.ini")), TPresetOpenResult::Loaded);
  EXPECT_EQ(Find<TSparseTweak>(list, "SPARSE").FLevel, "1.0");
}

TEST_F(Presets, TextBeyondTheCodePageIsRefused) {
  TModificationList list(test::SampleCatalogue());
  WriteBytes(File("p.ini"), "untouched");
  Find<TSampleTweak>(list, "SAMPLE SECTION").FRed = "0.5\xE2\x9C\x93";
  std::string message;
  EXPECT_FALSE(SavePresetFile(list, File("p.ini"), {}, &message));
  EXPECT_NE(message.find("\"Red\" of \"Sample\""), std::string::npos) << message;
  EXPECT_EQ(ReadBytes(File("p.ini")), "untouched");

  Find<TSampleTweak>(list, "SAMPLE SECTION").FRed = "0.5";
  list.SetComment("\xE2\x9C\x93");
  EXPECT_FALSE(SavePresetFile(list, File("p.ini"), {}, &message));
  EXPECT_NE(message.find("comment"), std::string::npos) << message;
}

TEST_F(Presets, Utf8MarkedPresetStaysUtf8) {
  WriteBytes(File("p.ini"), "\xEF\xBB\xBF[KSV VERSION]\r\nPreset format=2\r\n"
                            "[PRESET COMMENTS]\r\nComment=\xC3\xA9t\xC3\xA9\r\n");
  TModificationList list(test::SampleCatalogue());
  ASSERT_EQ(OpenPresetFile(list, File("p.ini")), TPresetOpenResult::Loaded);
  EXPECT_EQ(list.Comment(), "\xC3\xA9t\xC3\xA9");
  ASSERT_TRUE(SavePresetFile(list, File("p.ini"), File("p.ini")));
  const std::string text = ReadBytes(File("p.ini"));
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF[KSV VERSION]", 0), 0u);
  EXPECT_NE(text.find("Comment=\xC3\xA9t\xC3\xA9\r\n"), std::string::npos);
}

}  // namespace
}  // namespace brelvan
