/*
 * Tests ApplyModifications and the parts under it. Tweaks read their files from a backup folder
 * and edit them in a shared content cache. The edited set is then written to the target, and
 * untouched files are copied from the backup. The tests check what is written and logged for
 * inactive tweaks, failed preparation, tweaks that fail or throw, refused values, malformed custom
 * patterns and a write that fails partway. They also cover run order, read-once caching, text
 * beyond the code page, and folder matching without case.
 */
#include <gtest/gtest.h>

#include "logic/custom_adjustments.h"
#include "logic/worker.h"
#include "platform/ini_document.h"
#include "sample_tweaks.h"
#include "test_support.h"

namespace brelvan {
namespace {

namespace fs = std::filesystem;
using test::LogCollector;
using test::ReadBytes;
using test::TScriptedTweak;
using test::WriteBytes;
using E = TLogEventType;

// A backup folder with the ten files (LF line ends, so a rewrite shows) and
// a target folder holding older versions of them.
class ApplyRun : public test::TempDirTest {
 protected:
  // Backup lines end in LF so a rewrite to CR LF shows, and each target file holds old so that any
  // write or copy is visible.
  void SetUp() override {
    TempDirTest::SetUp();
    for (const auto file : AllShaderFiles()) {
      WriteBytes(ShaderFilePath(Backup(), file),
                 "// " + std::string(ShaderFileName(file)) + "\nline two\n");
      WriteBytes(ShaderFilePath(Target(), file), "old");
    }
  }
  fs::path Backup() const { return Dir() / "backup"; }
  fs::path Target() const { return Dir() / "ShadersHLSL"; }
  std::string TargetText(TFileNameType file) const {
    return ReadBytes(ShaderFilePath(Target(), file));
  }
  std::string BackupText(TFileNameType file) const {
    return ReadBytes(ShaderFilePath(Backup(), file));
  }

  // By the expected texts below, an executed scripted tweak appends a line naming itself to its
  // one file.
  std::unique_ptr<TScriptedTweak> Tweak(std::string name, TFileNameType file, bool active = true) {
    auto t = MakeModification<TScriptedTweak>(std::move(name), file);
    t->SetActive(active);
    return t;
  }
  TApplyResult Apply(const std::vector<TModification*>& tweaks,
                     TP3DVersion version = TP3DVersion::p3dGeneric) {
    return ApplyModifications(tweaks, version, Backup(), Target(), log.Event());
  }

  LogCollector log;
};

TEST_F(ApplyRun, WritesEditedFilesAndCopiesTheOthers) {
  auto general = Tweak("General edit", TFileNameType::tfGeneral);
  auto hdr = Tweak("HDR edit", TFileNameType::tfHDR);
  auto off = Tweak("Inactive", TFileNameType::tfStars, false);
  // The inactive Stars tweak is neither executed nor logged.
  const auto result = Apply({general.get(), hdr.get(), off.get()});

  EXPECT_TRUE(result.Successful);
  EXPECT_TRUE(result.FilesWritten);
  // The edited file is rewritten with CR LF line ends plus one appended line, while copied files
  // keep the backup's LF bytes.
  EXPECT_EQ(TargetText(TFileNameType::tfGeneral),
            "// General.fx\r\nline two\r\n// edited by General edit\r\n");
  EXPECT_EQ(TargetText(TFileNameType::tfHDR),
            "// PostProcess\\HDR.hlsl\r\nline two\r\n// edited by HDR edit\r\n");
  for (const auto file : AllShaderFiles())
    if (file != TFileNameType::tfGeneral && file != TFileNameType::tfHDR) {
      EXPECT_EQ(TargetText(file), BackupText(file)) << ShaderFileName(file);
    }
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Applying modifications",
                                                      "  Executing General edit",
                                                      "  Executing HDR edit", "Apply complete"}));
  EXPECT_TRUE(log.Has(E::eventSuccess, "Apply complete"));
}

TEST_F(ApplyRun, FailedPreparationWritesNothing) {
  auto good = Tweak("Good", TFileNameType::tfGeneral);
  auto bad = Tweak("Bad", TFileNameType::tfCloud);
  bad->prepares = false;
  auto inactiveBad = Tweak("Inactive bad", TFileNameType::tfStars, false);
  inactiveBad->prepares = false;
  // One active tweak failing its preparation aborts the whole run: no file is written and no tweak
  // is executed.
  const auto result = Apply({good.get(), bad.get(), inactiveBad.get()});

  EXPECT_FALSE(result.Successful);
  EXPECT_FALSE(result.FilesWritten);
  EXPECT_TRUE(log.Has(E::eventError,
                      "Apply aborted because of some modifications could not initialize correctly"));
  for (const auto file : AllShaderFiles()) EXPECT_EQ(TargetText(file), "old");
  for (const auto& m : log.Messages()) EXPECT_EQ(m.find("Executing"), std::string::npos);
}

TEST_F(ApplyRun, MissingBackupOfAnActiveTweakAborts) {
  // Only the active tweak's file is missing from the backup.
  fs::remove(ShaderFilePath(Backup(), TFileNameType::tfCloud));
  auto cloud = Tweak("Cloud edit", TFileNameType::tfCloud);
  const auto result = Apply({cloud.get()});
  EXPECT_FALSE(result.FilesWritten);
  ASSERT_FALSE(log.entries.empty());
  // The second log entry must be an error naming the missing Cloud.fx.
  EXPECT_EQ(log.entries[1].type, E::eventError);
  EXPECT_NE(log.entries[1].msg.find("Cloud.fx"), std::string::npos);
  for (const auto file : AllShaderFiles()) EXPECT_EQ(TargetText(file), "old");
}

TEST_F(ApplyRun, FailingTweakIsLoggedAndTheRunGoesOn) {
  auto failing = Tweak("Failing", TFileNameType::tfGeneral);
  // A tweak returning false and one that throws are both logged as failures, and the third still
  // runs.
  failing->executes = false;
  auto throwing = Tweak("Throwing", TFileNameType::tfGeneral);
  throwing->throws = true;
  auto after = Tweak("After", TFileNameType::tfGeneral);
  const auto result = Apply({failing.get(), throwing.get(), after.get()});

  EXPECT_FALSE(result.Successful);
  // The run still writes its files even though it is not successful.
  EXPECT_TRUE(result.FilesWritten);
  EXPECT_TRUE(log.Has(E::eventError, "Failed to apply Failing"));
  EXPECT_TRUE(log.Has(E::eventError, "Failed to apply Throwing"));
  EXPECT_TRUE(log.Has(E::eventWarning, "Apply complete but errors occured"));
  // Edits that were made stay, nothing is rolled back.
  EXPECT_EQ(TargetText(TFileNameType::tfGeneral),
            "// General.fx\r\nline two\r\n// edited by Failing\r\n// edited by After\r\n");
}

TEST_F(ApplyRun, ExtendedReflectionsFollowTheSwitchTweak) {
  // A reflection-switch tweak sets ExtendedReflectionsOn from its active flag alone.
  auto pbr = Tweak("Extended Reflection Rendering", TFileNameType::tfGeneral, false);
  pbr->reflectionSwitch = true;
  EXPECT_FALSE(Apply({pbr.get()}).ExtendedReflectionsOn);
  pbr->SetActive(true);
  pbr->executes = false;
  const auto result = Apply({pbr.get()});
  EXPECT_TRUE(result.ExtendedReflectionsOn) << "on when active, even if its edit fails";
  EXPECT_FALSE(result.Successful);
}

TEST_F(ApplyRun, OrderedAndCustomTweaksRunLastByOrder) {
  // Two plain sample tweaks and one ordered tweak; the log shows that the plain ones run first, in
  // catalogue order.
  TCatalogueEntries entries = {
      {1, [](TCatalogueBuilder&) { return MakeModification<test::TSampleTweak>("PLAIN", "Plain"); }},
      {2, [](TCatalogueBuilder&) {
         return MakeModification<test::TSampleOrdered>("POSTPROCESS_SHADER Sepia", "Sepia", 0);
       }},
      {3, [](TCatalogueBuilder&) { return MakeModification<test::TSampleTweak>("LATE", "Late"); }},
  };
  TModificationList list(std::move(entries));
  // Custom tweaks edit what the tweaks before them left: "// Plain 1.00".
  list.Load(platform::IniDocument::Parse(
      "[KSV VERSION]\nPreset format=2\n"
      "[PLAIN]\nIsActive=1\n[LATE]\nIsActive=1\n"
      "[POSTPROCESS_SHADER Sepia]\nIsActive=1\nIndex=10002\n"
      "[POSTPROCESS_SHADER Unused]\nIsActive=1\n"
      "[CUSTOM_TWEAK_B]\nIsActive=1\nIndex=5\nShader=PostProcess\\HDR.hlsl\nName=Second\n"
      "OldPattern=2F2F20506C61696E20312E3030\nNewPattern=2F2F207365636F6E64\n"
      "[CUSTOM_TWEAK_A]\nIsActive=1\nIndex=-1\nShader=PostProcess\\HDR.hlsl\nName=First\n"
      "OldPattern=6C696E652074776F\nNewPattern=6C696E652032\n"
      "[CUSTOM_TWEAK_C]\nIsActive=0\nIndex=1\nShader=Stars.fx\nName=Off\nOldPattern=\n"));
  // Unused has no catalogue entry and Off is inactive, so neither runs.
  auto* sepia = dynamic_cast<TOrderedModification*>(list.FindByConfigKey("POSTPROCESS_SHADER Sepia"));
  ASSERT_NE(sepia, nullptr);
  // Order 10002 places Sepia after both custom tweaks, whose indexes are -1 and 5. Ordered and
  // custom tweaks run together after the plain ones, sorted by that value.
  sepia->SetOrder(10002);

  const auto result = Apply(list.ItemPointers());
  EXPECT_TRUE(result.Successful);
  EXPECT_EQ(log.Messages(),
            (std::vector<std::string>{"Applying modifications", "  Executing Plain",
                                      "  Executing Late", "  Executing First",
                                      "  Executing Second", "  Executing Sepia", "Apply complete"}));
  // Plain's line has already been replaced by Second and the backup's second line changed by
  // First, while Late's and Sepia's lines follow in run order.
  EXPECT_EQ(TargetText(TFileNameType::tfHDR),
            "// PostProcess\\HDR.hlsl\r\nline 2\r\n// second\r\n// Late 1.00\r\n// Sepia\r\n");
  EXPECT_EQ(TargetText(TFileNameType::tfStars), BackupText(TFileNameType::tfStars))
      << "an inactive custom tweak does not load its file";
}

// A tweak holding a refused value is named and left out; the others apply.
TEST_F(ApplyRun, ATweakHoldingARefusedValueIsLeftOutAndTheOthersApply) {
  // The sample catalogue supplies the SAMPLE SECTION and Sepia tweaks.
  TModificationList list(test::SampleCatalogue());
  list.Load(platform::IniDocument::Parse("[KSV VERSION]\nPreset format=2\n"
                                         "[SAMPLE SECTION]\nIsActive=1\nRed=1,5\nUseIt=1\n"
                                         "[POSTPROCESS_SHADER Sepia]\nIsActive=1\n"));
  ASSERT_TRUE(list.FindByConfigKey("SAMPLE SECTION")->Active());
  // The comma decimal is refused, so only the sample tweak is left out, with a warning naming the
  // tweak, the parameter and the value.
  const auto result = Apply(list.ItemPointers());
  EXPECT_TRUE(result.FilesWritten);
  EXPECT_FALSE(result.Successful);
  EXPECT_TRUE(log.Has(E::eventWarning, "Sample - Red: \"1,5\" is not a number - the tweak is not applied"))
      << ::testing::PrintToString(log.Messages());
  EXPECT_TRUE(log.Has(E::eventWarning, "Apply complete but errors occured"));
  EXPECT_FALSE(log.Has(E::eventSuccess, "Apply complete"));
  // Only Sepia's line is appended to HDR.
  EXPECT_EQ(TargetText(TFileNameType::tfHDR), "// PostProcess\\HDR.hlsl\r\nline two\r\n// Sepia\r\n");
}

// A pattern that is not hex text, has an odd number of digits or holds a NUL
// byte ("00") is refused by name before anything is written.
TEST_F(ApplyRun, CustomAdjustmentWithAPatternThatIsNoHexTextWritesNothing) {
  // Each case breaks one pattern, and the key named in the error tells which one.
  struct Case {
    const char* oldPattern;
    const char* newPattern;
    const char* key;
  } cases[] = {
      {"6C696E652074776F", "6C696E65203G", "NewPattern"},  // "3G" is no hex pair
      {"6C696E652074776F", "6C696E65203", "NewPattern"},   // odd length
      {"6C696E652074776", "6C696E6532", "OldPattern"},
      {"6C696E65 2074776F", "6C696E6532", "OldPattern"},
      {"6C696E652074776F", "6C696E650074776F", "NewPattern"},  // "00" would write a NUL byte
      {"6C696E6500", "6C696E6532", "OldPattern"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.oldPattern) + " / " + c.newPattern);
    // The log is shared across cases, so it is cleared for each.
    log.entries.clear();
    TModificationList list(test::SampleCatalogue());
    list.Load(platform::IniDocument::Parse(std::string("[KSV VERSION]\nPreset format=2\n"
                                                       "[CUSTOM_TWEAK_X]\nIsActive=1\nIndex=1\n"
                                                       "Shader=PostProcess\\HDR.hlsl\nName=Broken\nOldPattern=") +
                                           c.oldPattern + "\nNewPattern=" + c.newPattern + "\n"));
    const auto result = Apply(list.ItemPointers());
    EXPECT_FALSE(result.FilesWritten);
    EXPECT_FALSE(result.Successful);
    for (const auto file : AllShaderFiles()) EXPECT_EQ(TargetText(file), "old") << ShaderFileName(file);
    bool named = false;
    // Some error must name both the tweak and the faulty key.
    for (const auto& e : log.entries)
      named |= e.type == E::eventError && e.msg.find("Broken") != std::string::npos &&
               e.msg.find(c.key) != std::string::npos;
    EXPECT_TRUE(named) << ::testing::PrintToString(log.Messages());
  }
}

TEST_F(ApplyRun, CacheReadsEachFileOnce) {
  // The cache reads from the backup on the first Get and returns the same list afterwards.
  TModificationContent content(Backup());
  TLineList* first = content.Get(TFileNameType::tfCloud);
  ASSERT_NE(first, nullptr);
  first->push_back("edited");
  // An edit made through the returned pointer is seen by later Gets, so the file is not read
  // again.
  EXPECT_EQ(content.Get(TFileNameType::tfCloud), first);
  EXPECT_EQ(content.Get(TFileNameType::tfCloud)->back(), "edited");
  fs::remove(ShaderFilePath(Backup(), TFileNameType::tfStars));
  std::string error;
  // A missing file gives null and an error text and is not cached, so only Cloud is held.
  EXPECT_EQ(content.Get(TFileNameType::tfStars, &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(content.Content().size(), 1u);
}

TEST_F(ApplyRun, WriteFailurePutsBackWhatWasWritten) {
  // The last file cannot be replaced: its target is a folder with content.
  const auto blocked = ShaderFilePath(Target(), TFileNameType::tfPrecipParticle);
  fs::remove(blocked);
  fs::create_directories(blocked / "inside");
  fs::remove(ShaderFilePath(Target(), TFileNameType::tfCloud));  // did not exist before

  auto general = Tweak("General edit", TFileNameType::tfGeneral);
  const auto result = Apply({general.get()});
  EXPECT_FALSE(result.FilesWritten);
  EXPECT_FALSE(result.Successful);
  // The last entry is the write error naming the blocked file, and no completion message appears.
  EXPECT_EQ(log.entries.back().type, E::eventError);
  EXPECT_NE(log.entries.back().msg.find("PrecipParticle.fx"), std::string::npos) << log.entries.back().msg;
  for (const auto& m : log.Messages()) EXPECT_EQ(m.find("Apply complete"), std::string::npos) << m;
  // Files written before the failure hold old again, and Cloud, absent before, is removed again.
  for (const auto file : AllShaderFiles()) {
    if (file == TFileNameType::tfPrecipParticle) continue;
    if (file == TFileNameType::tfCloud) {
      EXPECT_FALSE(fs::exists(ShaderFilePath(Target(), file)));
    } else {
      EXPECT_EQ(TargetText(file), "old") << ShaderFileName(file);
    }
  }
}

TEST_F(ApplyRun, TextBeyondTheCodePageIsRefusedBeforeWriting) {
  auto general = Tweak("General edit", TFileNameType::tfGeneral);
  TModificationExecution run(Backup());
  run.Execute({general.get()}, TP3DVersion::p3dGeneric);
  // Appends a UTF-8 check mark to the cached General lines as their fourth line, after the three
  // the run left.
  const_cast<TModificationContent&>(run.Content())
      .Get(TFileNameType::tfGeneral)
      ->push_back("// \xE2\x9C\x93 check mark");
  std::string error;
  // Lines are checked before any file is written, so every target file keeps old and the error
  // names the file and line.
  EXPECT_FALSE(WriteShaderSet(run.Content(), Backup(), Target(), &error));
  EXPECT_NE(error.find("General.fx, line 4"), std::string::npos) << error;
  for (const auto file : AllShaderFiles()) EXPECT_EQ(TargetText(file), "old");
}

TEST_F(ApplyRun, ShaderPathsMatchExistingFoldersWithoutCase) {
  fs::rename(Target() / "PostProcess", Target() / "postprocess");
  // An existing folder is matched whatever its case, and the path keeps that folder's spelling;
  // with no such folder, the PostProcess spelling is used.
  EXPECT_EQ(ShaderFilePath(Target(), TFileNameType::tfHDR), Target() / "postprocess" / "HDR.hlsl");
  EXPECT_EQ(ShaderFilePath(Dir() / "none", TFileNameType::tfHDR),
            Dir() / "none" / "PostProcess" / "HDR.hlsl");
}

}  // namespace
}  // namespace brelvan
