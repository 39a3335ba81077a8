/*
 * Drives TUIController through start, apply, restore, cache clearing, presets and parameter
 * editing, against the simulator install and shader corpus that the InstallTest fixture lays out
 * on disk. Initialize finds the simulator folder from the registry, takes the version class from
 * the executable and finds the shader cache folder. It then makes one backup per shader file and
 * checks each against expected or recorded digests. DoApplyPreset, DoRestoreShaders and
 * VerifyShaderIntegrity change nothing until Initialize has succeeded. Tests read the controller's
 * log through Log and its message boxes through Dialogs, clearing Log.Lines when only a later
 * step's messages count.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "content/sha1.h"
#include "fixture.h"
#include "logic/preset.h"
#include "logic/text_file.h"
#include "platform/ini_document.h"
#include "platform/process.h"

namespace brelvan::test {
namespace {

using T = TLogEventType;

// The shader file name as the log messages spell it, e.g. "General.fx" or "PostProcess\\HDR.hlsl".
std::string Name(TFileNameType file) { return std::string(ShaderFileName(file)); }

// The files the hidden tweaks edit in every apply.
bool EditedByEveryApply(TFileNameType file) {
  // The three files that an apply of the starting catalogue changes. Every other installed file
  // must still equal the corpus after such an apply.
  return file == TFileNameType::tfFuncLibrary || file == TFileNameType::tfGeneral ||
         file == TFileNameType::tfCloud;
}

class Controller : public InstallTest {
 protected:
  // Initialised, then one apply of the catalogue as it starts (hidden tweaks only).
  std::unique_ptr<TUIController> Applied(bool& Reflections) {
    // Reflections is reset to true before the apply because DoApplyPreset writes back into it; the
    // first apply test expects it to come back false.
    auto c = MakeController();
    EXPECT_TRUE(c->Initialize()) << Log.Text();
    bool success = false;
    Reflections = true;
    c->DoApplyPreset(success, Reflections);
    EXPECT_TRUE(success) << Log.Text();
    return c;
  }
  bool InstalledEqualsCorpus(TFileNameType file) {
    // Compares with the 4.5 corpus, so it fits only the default install.
    return ReadBytes(Installed(file)) == ReadBytes(ShaderFilePath(CorpusFolder("p3d43_0"), file));
  }
  void ExpectBackupsEqualCorpus(const std::string& version, const std::string& versionClass) {
    // version names the backup subfolder and versionClass the corpus it must equal; a 5.0 install,
    // for example, is checked against p3d43_0.
    for (const auto file : AllShaderFiles())
      EXPECT_EQ(ReadBytes(ShaderFilePath(BackupFolder(version), file)),
                ReadBytes(ShaderFilePath(CorpusFolder(versionClass), file)))
          << Name(file);
  }
};

// A first start on the default 4.5 install. Every folder ends with a backslash, the release is
// known, ten backups equal to the corpus are made, and no digest record appears, unlike the
// unknown-release starts below.
TEST_F(Controller, FirstStartFindsTheSimulatorAndMakesTheTenBackups) {
  auto c = MakeController();
  ASSERT_TRUE(c->Initialize()) << Log.Text();
  EXPECT_TRUE(c->IsReady());
  EXPECT_EQ(c->P3DFolder(), "C:\\Program Files\\Lockheed Martin\\Prepar3D v4\\");
  EXPECT_EQ(c->P3DShaderFolder(), "C:\\Program Files\\Lockheed Martin\\Prepar3D v4\\ShadersHLSL\\");
  EXPECT_EQ(c->ShaderCacheFolder(), "C:\\users\\vxuser\\AppData\\Local\\Lockheed Martin\\Prepar3D v4\\Shaders\\");
  EXPECT_EQ(c->P3DVersion(), "4.5.14.28014");
  EXPECT_EQ(c->P3D(), TP3DVersion::p3d43_0);
  EXPECT_TRUE(c->IsKnownRelease());
  EXPECT_EQ(c->ShaderBackupFolder(), (BackupFolder() / "").string());
  EXPECT_TRUE(fs::equivalent(c->TargetPath(), ShaderFolder()));

  ExpectBackupsEqualCorpus("4.5.14.28014", "p3d43_0");
  EXPECT_FALSE(fs::exists(BackupFolder() / std::string(kRecordedDigestsFileName)));

  for (const auto file : AllShaderFiles()) {
    EXPECT_TRUE(Log.Has(T::eventInfo, "  Creating backup for " + Name(file))) << Name(file);
    EXPECT_TRUE(Log.Has(T::eventInfo, "  Shader integrity valid for " + Name(file))) << Name(file);
  }
  // Order of the steps.
  const std::vector<std::string> steps = {"P3D folder found", "P3D shader cache folder found",
                                          "Shader backups created", "Shader integrity tested"};
  // Only the four step messages are kept, so other lines between them do not disturb the order
  // check.
  std::vector<std::string> seen;
  for (const auto& line : Log.Lines)
    if (std::find(steps.begin(), steps.end(), line.Msg) != steps.end()) seen.push_back(line.Msg);
  EXPECT_EQ(seen, steps);
  // A clean start logs no error at all.
  for (const auto& line : Log.Lines) EXPECT_NE(line.Type, T::eventError) << line.Msg;
}

// A second start finds all ten backups and copies nothing, even after an installed file changed,
// so the backups keep the corpus bytes.
TEST_F(Controller, SecondStartFindsTheBackupsAndCopiesNothing) {
  ASSERT_TRUE(MakeController()->Initialize()) << Log.Text();
  // An apply by another tool in between must not reach the backups.
  WriteBytes(Installed(TFileNameType::tfStars), "changed by someone else");
  // Cleared so that the counts below see only the second start.
  Log.Lines.clear();

  auto second = MakeController();
  EXPECT_TRUE(second->Initialize()) << Log.Text();
  // One "found" line for each of the ten shader files.
  EXPECT_EQ(Log.CountStartingWith("  Backup found for "), 10u);
  for (const auto file : AllShaderFiles())
    EXPECT_EQ(Log.Count("  Backup found for " + Name(file) + " - skipping copy"), 1u) << Name(file);
  EXPECT_EQ(Log.CountStartingWith("  Creating backup"), 0u);
  ExpectBackupsEqualCorpus("4.5.14.28014", "p3d43_0");
}

// A damaged backup beside an intact installed file is repaired by copying the installed file. A
// warning comes first, then the valid line, and the backup afterwards equals the corpus.
TEST_F(Controller, DamagedBackupIsRepairedFromAnIntactInstalledFile) {
  auto c = MakeController();
  ASSERT_TRUE(c->Initialize()) << Log.Text();
  const auto backup = ShaderFilePath(BackupFolder(), TFileNameType::tfGeneral);
  WriteBytes(backup, "damaged");
  Log.Lines.clear();

  EXPECT_TRUE(c->VerifyShaderIntegrity()) << Log.Text();
  EXPECT_TRUE(Log.Has(T::eventWarning, "  Backup for General.fx is invalid but original shader found in P3D folder"));
  EXPECT_TRUE(Log.Has(T::eventInfo, "    Creating backup found for General.fx"));
  EXPECT_TRUE(Log.Has(T::eventInfo, "  Shader integrity valid for General.fx"));
  EXPECT_EQ(ReadBytes(backup), ReadBytes(ShaderFilePath(CorpusFolder("p3d43_0"), TFileNameType::tfGeneral)));
}

// Cloud.fx has both copies changed, so neither can serve: Initialize fails and neither copy is
// touched. HDR.hlsl has only its backup damaged and is still repaired, so one failure does not end
// the check.
TEST_F(Controller, DamagedBackupWithAModifiedInstalledFileFailsEveryCheck) {
  ASSERT_TRUE(MakeController()->Initialize()) << Log.Text();
  WriteBytes(ShaderFilePath(BackupFolder(), TFileNameType::tfCloud), "damaged");
  WriteBytes(Installed(TFileNameType::tfCloud), "edited by another tool");
  WriteBytes(ShaderFilePath(BackupFolder(), TFileNameType::tfHDR), "damaged too");
  Log.Lines.clear();

  auto c = MakeController();
  EXPECT_FALSE(c->Initialize());
  EXPECT_FALSE(c->IsReady());
  EXPECT_TRUE(Log.Has(T::eventError, "  Shader integrity invalid for Cloud.fx"));
  // Every file is checked: the one after the failure is still repaired.
  EXPECT_TRUE(Log.Has(T::eventInfo, "    Creating backup found for PostProcess\\HDR.hlsl"));
  EXPECT_TRUE(Log.Has(T::eventInfo, "  Shader integrity valid for PrecipParticle.fx"));
  EXPECT_EQ(ReadBytes(ShaderFilePath(BackupFolder(), TFileNameType::tfCloud)), "damaged");
  EXPECT_EQ(ReadBytes(Installed(TFileNameType::tfCloud)), "edited by another tool");
}

// A removed backup gives two errors for the same file: the missing backup and the failed
// integrity.
TEST_F(Controller, MissingBackupFailsTheCheck) {
  auto c = MakeController();
  ASSERT_TRUE(c->Initialize()) << Log.Text();
  fs::remove(ShaderFilePath(BackupFolder(), TFileNameType::tfShadowHeader));
  Log.Lines.clear();
  EXPECT_FALSE(c->VerifyShaderIntegrity());
  EXPECT_TRUE(Log.Has(T::eventError, "  Missing backup for Shadow.fxh"));
  EXPECT_TRUE(Log.Has(T::eventError, "  Shader integrity invalid for Shadow.fxh"));
}

// A missing installed file fails Initialize, yet the backup step still reports done. The file
// without a source then appears as a missing backup in the integrity check.
TEST_F(Controller, MissingInstalledFileIsReportedAndFailsInitialization) {
  fs::remove(Installed(TFileNameType::tfStars));
  auto c = MakeController();
  EXPECT_FALSE(c->Initialize());
  EXPECT_TRUE(Log.Has(T::eventError, "  Required file Stars.fx could not be found"));
  EXPECT_TRUE(Log.Has(T::eventInfo, "Shader backups created"));
  EXPECT_TRUE(Log.Has(T::eventError, "  Missing backup for Stars.fx"));
}

// The version class comes from the executable's version. 4.1 maps to p3dGeneric and 4.2 to
// p3d42_0. 4.5 and 5.0 map to p3d43_0, with 5.0 not a known release. An executable without a
// version is taken as 4.0 with a warning, and 3.4 is refused and gets no backup folder.
TEST_F(Controller, VersionClassesFromTheExecutable) {
  struct Case {
    std::string exe, corpus, version;
    TP3DVersion cls;
    bool ready, known;
  };
  const std::vector<Case> cases = {
      {"v4_1.exe", "p3dGeneric", "4.1.7.22841", TP3DVersion::p3dGeneric, true, true},
      {"v4_2.exe", "p3d42_0", "4.2.21.24048", TP3DVersion::p3d42_0, true, true},
      {"v4_5.exe", "p3d43_0", "4.5.14.28014", TP3DVersion::p3d43_0, true, true},
      {"v5_0.exe", "p3d43_0", "5.0.24.34874", TP3DVersion::p3d43_0, true, false},
      {"no_version.exe", "p3dGeneric", "4.0", TP3DVersion::p3dGeneric, true, false},
      {"v3_4.exe", "p3dGeneric", "3.4.22.19868", TP3DVersion::p3dGeneric, false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.exe);
    // The executable and the corpus are swapped in before the controller is made, and the log is
    // cleared, so each case checks only its own messages.
    UseExe(k.exe);
    InstallCorpus(k.corpus);
    Log.Lines.clear();
    auto c = MakeController();
    EXPECT_EQ(c->Initialize(), k.ready) << Log.Text();
    EXPECT_EQ(c->P3DVersion(), k.version);
    EXPECT_EQ(c->P3D(), k.cls);
    EXPECT_EQ(Log.Has(T::eventWarning, "P3D version could not be detected - assuming 4.0"),
              k.exe == "no_version.exe");
    if (!k.ready) {
      EXPECT_TRUE(Log.Has(T::eventError, "P3D version is smaller than 4.0 - older version will not work"));
      EXPECT_TRUE(Log.Has(T::eventError, "P3D folder could not be found: the version " + k.version +
                                             " of C:\\Program Files\\Lockheed Martin\\Prepar3D v4\\Prepar3d.exe is older than 4.0"))
          << Log.Text();
      EXPECT_FALSE(fs::exists(BackupFolder(k.version)));
      continue;
    }
    // For a ready version, the backups go to a folder named after the full version and equal the
    // corpus of its class.
    EXPECT_EQ(c->IsKnownRelease(), k.known);
    EXPECT_EQ(c->ShaderBackupFolder(), (BackupFolder(k.version) / "").string());
    ExpectBackupsEqualCorpus(k.version, k.corpus);
  }
}

// Each failing case appends its own reason to the common "could not be found" message;
// content_key.reg is found.
TEST_F(Controller, SimulatorFolderFromTheRegistry) {
  struct Case {
    std::string reg;
    bool found;
    std::string why;  // what the message adds to "P3D folder could not be found"
  };
  // The failing ones first: a found folder leaves backups behind.
  for (const Case& k :
       {Case{"missing_folder.reg", false, ": C:\\Program Files\\Nowhere\\ does not exist"},
        Case{"no_key.reg", false,
             ": the registry holds no SetupPath under HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v4 "
             "or HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v4 Content"},
        Case{"content_key.reg", true, ""}}) {
    SCOPED_TRACE(k.reg);
    UseRegistry(k.reg);
    Log.Lines.clear();
    auto c = MakeController();
    EXPECT_EQ(c->Initialize(), k.found) << Log.Text();
    EXPECT_EQ(Log.Has(T::eventInfo, "P3D folder found"), k.found);
    EXPECT_EQ(Log.Has(T::eventError, "P3D folder could not be found" + k.why), !k.found) << Log.Text();
    if (k.found) {
      EXPECT_EQ(c->P3DFolder(), "C:\\Program Files\\Lockheed Martin\\Prepar3D v4\\");
    } else {
      // A failed search creates no backup folder beside the program.
      EXPECT_FALSE(fs::exists(ProgramFolder() / "_shaderbackup"));
    }
  }
}

TEST_F(Controller, MissingShaderCacheFolderFailsInitialization) {
  // Removing the cache folder together with its parent makes Initialize fail, again without a
  // backup folder.
  fs::remove_all(CacheFolder().parent_path());
  auto c = MakeController();
  EXPECT_FALSE(c->Initialize());
  EXPECT_TRUE(Log.Has(T::eventError, "P3D shader cache folder could not be found"));
  EXPECT_FALSE(fs::exists(ProgramFolder() / "_shaderbackup"));
}

TEST_F(Controller, BackupFolderThatCannotBeCreated) {
  // A regular file named like the backup folder blocks the folder's creation.
  WriteBytes(ProgramFolder() / "_shaderbackup", "a file in the way");
  auto c = MakeController();
  EXPECT_FALSE(c->Initialize());
  EXPECT_TRUE(Log.Has(T::eventError, "Could not create the shader backup folder in application directory"));
}

// A file-size limit (ulimit -f 8) below GPUTerrain.fx fails its backup like
// a full disk: named with the reason, nothing half-written left; once the
// limit is gone the next start makes it.
TEST_F(Controller, AFileSizeLimitFailsTheBackupLikeAFullDisk) {
  // As the program does at its start.
  platform::IgnoreFileSizeLimitSignal();
  // With SIGXFSZ ignored above, a write past RLIMIT_FSIZE fails with EFBIG instead of ending the
  // process. EFBIG's strerror text is "File too large".
  const fs::path terrain = ShaderFilePath(BackupFolder(), TFileNameType::tfGPUTerrain);
  // The installed GPUTerrain.fx must exceed the 8192-byte limit set below; otherwise its backup
  // would fit and nothing would fail.
  ASSERT_GT(fs::file_size(Installed(TFileNameType::tfGPUTerrain)), 8192u);
  auto c = MakeController();
  {
    // The old limit is put back right after Initialize, before any assertion that could return
    // early, so later steps and tests write normally.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool ready = c->Initialize();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(ready);
  }
  // Exactly one error names GPUTerrain.fx together with the reason.
  std::size_t named = 0;
  for (const auto& line : Log.Lines)
    if (line.Type == T::eventError && line.Msg.find("GPUTerrain.fx") != std::string::npos &&
        line.Msg.find(": File too large") != std::string::npos)
      ++named;
  EXPECT_EQ(named, 1u) << Log.Text();
  // No partial backup is left, and no temporary file remains anywhere below the program folder.
  EXPECT_FALSE(fs::exists(terrain));
  for (const auto& entry : fs::recursive_directory_iterator(ProgramFolder()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

  Log.Lines.clear();
  // A fresh controller without the limit makes the missing backup, equal to the installed file.
  c = MakeController();
  EXPECT_TRUE(c->Initialize()) << Log.Text();
  EXPECT_EQ(ReadBytes(terrain), ReadBytes(Installed(TFileNameType::tfGPUTerrain)));
}

TEST_F(Controller, UnknownReleaseIsCheckedAgainstTheDigestsRecordedAtBackup) {
  const auto known = FixtureDigests();
  // An empty TExpectedShaderDigests leaves the 4.5 release unknown. The backups are then checked
  // against digests recorded when they were made, and the recorded ones must be those the fixture
  // lists for the installed files.
  auto c = MakeController(TExpectedShaderDigests{});
  ASSERT_TRUE(c->Initialize()) << Log.Text();
  EXPECT_FALSE(c->IsKnownRelease());
  EXPECT_EQ(Log.CountStartingWith("P3D release 4.5.14.28014 is unknown"), 1u);

  // The record holds the digests of the installed files (hashlib's, from the fixture).
  const auto record = ParseRecordedDigests(ReadBytes(BackupFolder() / std::string(kRecordedDigestsFileName)));
  ASSERT_EQ(record.size(), 10u);
  for (const auto& [file, digest] : record)
    EXPECT_TRUE(known.Accepts(TP3DVersion::p3d43_0, file, digest)) << Name(file);

  // Repair from the installed file, then a failure once both differ.
  WriteBytes(ShaderFilePath(BackupFolder(), TFileNameType::tfStars), "damaged");
  // The damaged backup matches no recorded digest but the installed file does, so the backup is
  // repaired.
  EXPECT_TRUE(c->VerifyShaderIntegrity()) << Log.Text();
  WriteBytes(ShaderFilePath(BackupFolder(), TFileNameType::tfStars), "damaged");
  WriteBytes(Installed(TFileNameType::tfStars), "edited");
  Log.Lines.clear();
  // With both copies of Stars.fx changed, a new controller cannot repair it and fails.
  auto second = MakeController(TExpectedShaderDigests{});
  EXPECT_FALSE(second->Initialize());
  EXPECT_TRUE(Log.Has(T::eventError, "  Shader integrity invalid for Stars.fx"));
}

TEST_F(Controller, UnknownReleaseWarnsOnlyWhenItsDigestsAreRecorded) {
  // Collects warnings and errors alike, so an unexpected error also fails the comparisons.
  const auto warnings = [&] {
    std::vector<std::string> found;
    for (const auto& line : Log.Lines)
      if (line.Type == T::eventWarning || line.Type == T::eventError) found.push_back(line.Msg);
    return found;
  };
  const std::string warning = "P3D release 4.5.14.28014 is unknown - the shader backups are checked against the "
                              "digests recorded when they were made";
  // The unknown-release warning shows only on a start that writes a digest record: the first
  // start, and a later start that has to make a backup again.
  ASSERT_TRUE(MakeController(TExpectedShaderDigests{})->Initialize()) << Log.Text();
  EXPECT_EQ(warnings(), std::vector<std::string>{warning});

  // Later starts find the record: an ordinary line, nothing that opens the log.
  for (int start = 0; start < 2; ++start) {
    Log.Lines.clear();
    ASSERT_TRUE(MakeController(TExpectedShaderDigests{})->Initialize()) << Log.Text();
    EXPECT_EQ(warnings(), std::vector<std::string>{}) << Log.Text();
    EXPECT_TRUE(Log.Has(T::eventInfo,
                        "P3D release 4.5.14.28014: the shader backups are checked against the digests recorded when "
                        "they were made"))
        << Log.Text();
  }

  // A backup made again later records its digest, and says so.
  fs::remove(ShaderFilePath(BackupFolder(), TFileNameType::tfStars));
  Log.Lines.clear();
  ASSERT_TRUE(MakeController(TExpectedShaderDigests{})->Initialize()) << Log.Text();
  EXPECT_EQ(warnings(), std::vector<std::string>{warning});
}

// After one apply, exactly the three EditedByEveryApply files differ from the corpus. The NE of
// two booleans reads "equal to the corpus exactly when not edited". Restore then brings all ten
// back.
TEST_F(Controller, ApplyWritesTheShaderFolderAndRestoreBringsBackTheOriginals) {
  bool reflections = true;
  auto c = Applied(reflections);
  EXPECT_FALSE(reflections);
  // An empty info line is among the apply's log lines.
  EXPECT_TRUE(Log.Has(T::eventInfo, ""));
  for (const auto file : AllShaderFiles())
    EXPECT_NE(InstalledEqualsCorpus(file), EditedByEveryApply(file)) << Name(file);
  // The folder's own names are kept: nothing is written beside them.
  EXPECT_FALSE(fs::exists(SimulatorFolder() / "shadershlsl" / "PostProcess"));

  ASSERT_TRUE(c->DoRestoreShaders()) << Log.Text();
  EXPECT_TRUE(Log.Has(T::eventInfo, "Original shaders restored"));
  for (const auto file : AllShaderFiles()) EXPECT_TRUE(InstalledEqualsCorpus(file)) << Name(file);
}

// After a first apply, switching on every extended reflection switch makes the next apply fail in
// preparation. The installed files keep the bytes of the first apply.
TEST_F(Controller, AnApplyAbortedInPreparationWritesNothing) {
  bool reflections = false;
  auto c = Applied(reflections);
  std::vector<std::string> before;
  for (const auto file : AllShaderFiles()) before.push_back(ReadBytes(Installed(file)));
  // Extended reflections without the tweaks they need fail their preparation.
  for (const auto& item : c->ModificationList().Items())
    if (item->IsExtendedReflectionSwitch()) item->SetActive(true);
  Log.Lines.clear();
  bool success = true;
  c->DoApplyPreset(success, reflections);
  EXPECT_FALSE(success);
  EXPECT_TRUE(Log.Has(T::eventError, "Apply aborted because of some modifications could not initialize correctly"));
  std::size_t i = 0;
  // before was filled in the order AllShaderFiles gives, so i walks it in step.
  for (const auto file : AllShaderFiles()) EXPECT_EQ(ReadBytes(Installed(file)), before[i++]) << Name(file);
}

// A non-empty folder where PrecipParticle.fx belongs makes the write fail. The last log line is
// the error naming that path, and no "Apply complete" line appears.
TEST_F(Controller, AnApplyWhoseFilesCannotBeWrittenIsNotComplete) {
  auto c = MakeController();
  ASSERT_TRUE(c->Initialize()) << Log.Text();
  // A folder with content where a shader file belongs cannot be replaced.
  const auto blocked = Installed(TFileNameType::tfPrecipParticle);
  fs::remove(blocked);
  fs::create_directories(blocked / "inside");
  Log.Lines.clear();
  bool success = true, reflections = true;
  c->DoApplyPreset(success, reflections);
  EXPECT_FALSE(success);
  ASSERT_FALSE(Log.Lines.empty());
  EXPECT_EQ(Log.Lines.back().Type, T::eventError);
  EXPECT_EQ(Log.Lines.back().Msg.rfind("The shader files could not be written: ", 0), 0u) << Log.Text();
  EXPECT_NE(Log.Lines.back().Msg.find(blocked.string()), std::string::npos) << Log.Text();
  EXPECT_EQ(Log.CountStartingWith("Apply complete"), 0u) << Log.Text();
}

// One bad backup stops the restore before any copy. General.fx keeps its applied text, and
// FuncLibrary still differs from the corpus.
TEST_F(Controller, RestoreRefusesBackupsThatFailTheirDigests) {
  bool reflections = false;
  auto c = Applied(reflections);
  WriteBytes(ShaderFilePath(BackupFolder(), TFileNameType::tfGeneral), "damaged");
  const auto applied = ReadBytes(Installed(TFileNameType::tfGeneral));
  Log.Lines.clear();

  EXPECT_FALSE(c->DoRestoreShaders());
  EXPECT_TRUE(Log.Has(T::eventError, "  Shader integrity invalid for General.fx"));
  EXPECT_FALSE(Log.Has(T::eventInfo, "Original shaders restored"));
  EXPECT_EQ(ReadBytes(Installed(TFileNameType::tfGeneral)), applied);
  // Nothing else was copied either.
  EXPECT_FALSE(InstalledEqualsCorpus(TFileNameType::tfFuncLibrary));
}

// After a failed Initialize, apply, restore and integrity check each report failure, and the
// installed file stays as it was.
TEST_F(Controller, NothingIsWrittenBeforeInitializationSucceeded) {
  UseRegistry("no_key.reg");
  auto c = MakeController();
  ASSERT_FALSE(c->Initialize());
  const auto before = ReadBytes(Installed(TFileNameType::tfGeneral));
  bool success = true, reflections = true;
  c->DoApplyPreset(success, reflections);
  EXPECT_FALSE(success);
  EXPECT_FALSE(c->DoRestoreShaders());
  EXPECT_FALSE(c->VerifyShaderIntegrity());
  EXPECT_EQ(ReadBytes(Installed(TFileNameType::tfGeneral)), before);
}

// Clearing removes the cache's top-level regular files. It leaves the subfolder's content, the
// file and folder links, and the files beside the cache that the links reach.
TEST_F(Controller, ClearingTheCacheDeletesOnlyItsOwnRegularFiles) {
  auto c = MakeController();
  ASSERT_TRUE(c->Initialize()) << Log.Text();
  c->DoClearShaderCache();
  EXPECT_TRUE(Log.Has(T::eventInfo, "Shader cache cleared"));
  EXPECT_FALSE(fs::exists(CacheFolder() / "ShadersHLSL.0001.cso"));
  EXPECT_FALSE(fs::exists(CacheFolder() / "General.fx.cso"));
  EXPECT_EQ(ReadBytes(CacheFolder() / "Sub" / "keep.cso"), "kept");
  EXPECT_TRUE(fs::is_symlink(CacheFolder() / "link.cso"));
  EXPECT_TRUE(fs::is_symlink(CacheFolder() / "linkdir"));
  EXPECT_EQ(ReadBytes(CacheFolder().parent_path() / "victim.txt"), "not part of the cache");
  EXPECT_TRUE(fs::exists(CacheFolder().parent_path() / "victimdir" / "inside.txt"));
}

// A cache file that cannot be removed: named with the reason, and the cache
// is not reported cleared.
TEST_F(Controller, ACacheFileThatCannotBeRemovedIsNamed) {
  auto c = MakeController();
  ASSERT_TRUE(c->Initialize()) << Log.Text();
  const auto stuck = CacheFolder() / "General.fx.cso";
  // A read-only folder stops an ordinary user; root needs the immutable flag.
  fs::permissions(CacheFolder(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const auto setImmutable = [&](bool on) {
    // Reads the inode flags, sets or clears FS_IMMUTABLE_FL, and writes them back. The comma
    // expression changes flags only after the read succeeded, and done is false if any step fails.
    const int fd = ::open(stuck.c_str(), O_RDONLY);
    int flags = 0;
    const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL,
                       ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0) ::close(fd);
    return done;
  };
  // The expected reason depends on the means used: EACCES from the read-only folder for an
  // ordinary user, EPERM from the immutable flag for root.
  const bool immutable = ::geteuid() == 0 && setImmutable(true);
  // Root on a filesystem that refuses the flag has no way to keep the file, so the test is
  // skipped.
  if (::geteuid() == 0 && !immutable) GTEST_SKIP() << "no file here can be made impossible to remove";
  c->DoClearShaderCache();
  // The flag and the write permission are put back before the assertions, so a failed check does
  // not leave the folder undeletable.
  if (immutable) setImmutable(false);
  fs::permissions(CacheFolder(), fs::perms::owner_write, fs::perm_options::add);
  ASSERT_TRUE(fs::exists(stuck));
  EXPECT_FALSE(Log.Has(T::eventInfo, "Shader cache cleared")) << Log.Text();
  EXPECT_TRUE(Log.Has(T::eventError, "  Could not delete " + stuck.string() + ": " +
                                         std::error_code(immutable ? EPERM : EACCES, std::generic_category()).message()))
      << Log.Text();
  EXPECT_TRUE(Log.Has(T::eventError, "Shader cache not cleared - some of its files could not be deleted"));
}

// The cache folder is replaced by a relative link to victimdir beside it. Clearing warns, deletes
// nothing through the link and does not report the cache cleared.
TEST_F(Controller, CacheFolderThatIsALinkIsNotFollowed) {
  auto c = MakeController();
  ASSERT_TRUE(c->Initialize()) << Log.Text();
  const auto elsewhere = CacheFolder().parent_path() / "victimdir";
  fs::remove_all(CacheFolder());
  fs::create_directory_symlink("victimdir", CacheFolder());
  c->DoClearShaderCache();
  EXPECT_TRUE(fs::exists(elsewhere / "inside.txt"));
  EXPECT_TRUE(Log.Has(T::eventWarning, "The shader cache folder is a symbolic link - it is not cleared"));
  EXPECT_FALSE(Log.Has(T::eventInfo, "Shader cache cleared")) << Log.Text();
}

// An absent cache folder still counts as cleared.
TEST_F(Controller, ClearingAMissingCacheStillReports) {
  auto c = MakeController();
  ASSERT_TRUE(c->Initialize()) << Log.Text();
  fs::remove_all(CacheFolder());
  c->DoClearShaderCache();
  EXPECT_TRUE(Log.Has(T::eventInfo, "Shader cache cleared"));
}

// Even before Initialize, exactly five items of the catalogue start active.
TEST_F(Controller, CatalogueStartsInactiveApartFromTheHiddenTweaks) {
  auto c = MakeController();
  std::size_t active = 0;
  for (const auto& item : c->ModificationList().Items()) active += item->Active();
  EXPECT_EQ(active, 5u);
}

// Saving sets the current file and clears the changed flag. By the end of the open,
// OnPresetChanged has fired three times in all, each time with the controller as sender, and no
// message box has shown.
TEST_F(Controller, PresetsKeepTheCurrentFileAndTheChangedFlag) {
  auto c = MakeController();
  int notified = 0;
  c->OnPresetChanged = [&](const void* sender) {
    EXPECT_EQ(sender, c.get());
    ++notified;
  };
  const auto preset = ProgramFolder() / "mine.ini";
  c->SetPresetChanged(true);
  ASSERT_TRUE(c->DoSavePreset(preset));
  EXPECT_EQ(c->CurrentPresetFile(), preset);
  EXPECT_FALSE(c->PresetChanged());
  EXPECT_TRUE(Log.Has(T::eventInfo, "Saved preset to " + preset.string()));

  ASSERT_TRUE(c->DoOpenPreset(preset));
  EXPECT_TRUE(Log.Has(T::eventInfo, "Loaded preset from " + preset.string()));
  EXPECT_EQ(notified, 3);
  EXPECT_TRUE(Dialogs.Calls.empty());

  // A file that is no preset: message, catalogue kept, current file cleared.
  WriteBytes(ProgramFolder() / "other.ini", "[Something]\r\nkey=1\r\n");
  // A file without preset sections is refused with the not-a-preset message under the Brelvan
  // caption, and the current file is cleared.
  EXPECT_FALSE(c->DoOpenPreset(ProgramFolder() / "other.ini"));
  ASSERT_EQ(Dialogs.Calls.size(), 1u);
  EXPECT_EQ(Dialogs.Calls[0].Caption, "Brelvan");
  EXPECT_EQ(Dialogs.Calls[0].Text, std::string(kMsgNotAPresetFile));
  EXPECT_TRUE(c->CurrentPresetFile().empty());

  // A missing file: no message.
  EXPECT_FALSE(c->DoOpenPreset(ProgramFolder() / "missing.ini"));
  EXPECT_EQ(Dialogs.Calls.size(), 1u);
}

// A save into a folder that does not exist shows one error box and keeps both the current file and
// the changed flag.
TEST_F(Controller, SaveFailureShowsAMessageAndKeepsThePresetState) {
  auto c = MakeController();
  c->SetCurrentPresetFile(ProgramFolder() / "current.ini");
  c->SetPresetChanged(true);
  EXPECT_FALSE(c->DoSavePreset(ProgramFolder() / "no such folder" / "x.ini"));
  ASSERT_EQ(Dialogs.Calls.size(), 1u);
  EXPECT_EQ(Dialogs.Calls[0].Icon, TDialogIcon::Error);
  EXPECT_EQ(c->CurrentPresetFile(), ProgramFolder() / "current.ini");
  EXPECT_TRUE(c->PresetChanged());
}

// Finds the first tweak with both a valued edit field and a valued check box; edit and box are the
// first such indices in its displayed list. DisplayParameters then yields that same list, which
// ParameterEditChanged and ParameterCheckBoxClicked index.
TEST_F(Controller, ParameterEditorWritesThroughToTheTweak) {
  auto c = MakeController();
  TModification* tweak = nullptr;
  std::size_t edit = 0, box = 0;
  bool haveEdit = false, haveBox = false;
  for (const auto& item : c->ModificationList().Items()) {
    const auto& params = c->DisplayParameter(*item);
    // Reset per item, so a field from one tweak never pairs with a box from another.
    haveEdit = haveBox = false;
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (!params[i]->HasValue()) continue;
      if (params[i]->IsCheckBox() && !haveBox) box = i, haveBox = true;
      if (!params[i]->IsCheckBox() && !haveEdit) edit = i, haveEdit = true;
    }
    if (haveEdit && haveBox) {
      tweak = item.get();
      break;
    }
  }
  ASSERT_NE(tweak, nullptr) << "no tweak with an edit field and a check box";
  const auto& params = c->DisplayParameters();

  // An accepted edit changes the row and sets the changed flag.
  c->ParameterEditChanged(static_cast<int>(edit), "0.25");
  EXPECT_EQ(params[edit]->Value(), "0.25");
  EXPECT_TRUE(c->PresetChanged());
  c->ParameterCheckBoxClicked(static_cast<int>(box), false);
  EXPECT_EQ(params[box]->Value(), "0");
  c->ParameterCheckBoxClicked(static_cast<int>(box), true);
  EXPECT_EQ(params[box]->Value(), "1");

  // The value lives in the tweak: a fresh list shows it.
  const auto& again = c->DisplayParameter(*tweak);
  EXPECT_EQ(again[edit]->Value(), "0.25");

  // -1 and size lie just outside the list. Edits there change nothing, so the flag stays false.
  c->SetPresetChanged(false);
  c->ParameterEditChanged(-1, "x");
  c->ParameterEditChanged(static_cast<int>(again.size()), "x");
  c->ParameterCheckBoxClicked(static_cast<int>(again.size()), true);
  EXPECT_FALSE(c->PresetChanged());
}

// Texts that are no number in HLSL terms: words, shader text, separators,
// out of range, and the halves of a number.
const char* const kNotNumbers[] = {"abc",   "1;}", "",     "1e999", "-1e39", "1,5",  "0.85 * 2", "1\n",
                                   "--1",   "+-1", "1e",   "nan",   "inf",   "0x10", ".",        "-",
                                   "1.2.3", "1f2", "1e5e", "(1)",   "1 2",   "ab1",  "1//",      "\t"};
// Numbers as HLSL writes them, each with the text the shader line gets.
const char* const kNumbers[] = {"0.5", "1", "-2.5", ".5", "1.", "6371e3", "9000000.0f", "2E-3", "+1", " 0.25 "};

// Helpers around the cloud-lighting tweak and its Light Factor row.
class ParameterValues : public Controller {
 protected:
  TModification& CloudLighting(TUIController& c) {
    TModification* tweak = c.ModificationList().FindByConfigKey("CLOUDS_CLOUDS_LIGHTING_TUNING");
    EXPECT_NE(tweak, nullptr);
    return *tweak;
  }
  // Index of Light Factor in the displayed list, or -1 together with a test failure.
  int LightFactor(TUIController& c) {
    const auto& params = c.DisplayParameter(CloudLighting(c));
    for (std::size_t i = 0; i < params.size(); ++i)
      if (params[i]->Name() == "Light Factor") return static_cast<int>(i);
    ADD_FAILURE() << "no Light Factor";
    return -1;
  }
  std::string Cloud() { return ReadBytes(Installed(TFileNameType::tfCloud)); }
  // The Cloud.fx text the factor produces, with the value spliced in as typed: " 0.25 " gives
  // "float4( 0.25  * colorIntensity.rgb".
  std::string CloudLine(const std::string& factor) {
    return "float4(" + factor + " * colorIntensity.rgb";
  }
};

// Each refused text leaves the field at its good value 0.85. The apply that follows fails with
// exactly one box and leaves Cloud.fx as it was. Each accepted number reaches Cloud.fx exactly as
// typed, with no box.
TEST_F(ParameterValues, TheEditorRefusesWhatIsNoNumberAndApplyWritesNothingWhileItShows) {
  bool reflections = false;
  auto c = Applied(reflections);
  CloudLighting(*c).SetActive(true);
  const int factor = LightFactor(*c);
  ASSERT_GE(factor, 0);
  const auto& params = c->DisplayParameters();
  const std::string before = Cloud();
  for (const char* bad : kNotNumbers) {
    SCOPED_TRACE(::testing::Message() << "\"" << bad << "\"");
    Dialogs.Calls.clear();
    EXPECT_FALSE(c->ParameterEditChanged(factor, bad));
    EXPECT_EQ(params[static_cast<std::size_t>(factor)]->Value(), "0.85") << "the field keeps its good value";
    bool success = true;
    c->DoApplyPreset(success, reflections);
    EXPECT_FALSE(success);
    ASSERT_EQ(Dialogs.Calls.size(), 1u);
    EXPECT_EQ(Dialogs.Calls[0].Text,
              std::string(kMsgEditRefused) + "Light Factor: \"" + bad + "\" is not a number");
    EXPECT_EQ(Cloud(), before);
  }
  for (const char* good : kNumbers) {
    SCOPED_TRACE(good);
    Dialogs.Calls.clear();
    EXPECT_TRUE(c->ParameterEditChanged(factor, good));
    EXPECT_EQ(params[static_cast<std::size_t>(factor)]->Value(), good);
    bool success = false;
    c->DoApplyPreset(success, reflections);
    EXPECT_TRUE(success) << Log.Text();
    EXPECT_TRUE(Dialogs.Calls.empty());
    EXPECT_NE(Cloud().find(CloudLine(good)), std::string::npos);
  }
}

// A preset with a refused Light Factor still opens, with one warning box naming the tweak, the
// parameter and the value. The tweak stays active with the file's values, but the apply leaves it
// out and warns. A good value afterwards opens without any box.
TEST_F(ParameterValues, APresetValueThatIsNoNumberIsNamedAndItsTweakNotApplied) {
  bool reflections = false;
  auto c = Applied(reflections);
  const auto preset = ProgramFolder() / "bad.ini";
  for (const char* bad : kNotNumbers) {
    // Texts holding a line break are skipped, as an ini line cannot carry them.
    if (std::string_view(bad).find_first_of("\r\n") != std::string_view::npos) continue;  // no ini line holds it
    SCOPED_TRACE(::testing::Message() << "\"" << bad << "\"");
    WriteBytes(preset, std::string("[KSV VERSION]\r\nPreset format=2\r\n[CLOUDS_CLOUDS_LIGHTING_TUNING]\r\n"
                                   "IsActive=1\r\nCloudLightFactor=") +
                           bad + "\r\nCloudSaturateFactor=0.5\r\n");
    Dialogs.Calls.clear();
    ASSERT_TRUE(c->DoOpenPreset(preset));
    TModification& tweak = CloudLighting(*c);
    // The ini reader trims the value, so a blank-only one reads as empty.
    const std::string read(platform::IniDocument::Parse("[s]\r\nk=" + std::string(bad) + "\r\n").ValueOr("s", "k", ""));
    ASSERT_EQ(Dialogs.Calls.size(), 1u);
    EXPECT_EQ(Dialogs.Calls[0].Text, std::string(kMsgPresetValuesRefused) + "\nClouds lighting tuning - Light Factor: \"" +
                                         read + "\" is not a number");
    EXPECT_EQ(Dialogs.Calls[0].Icon, TDialogIcon::Warning);
    // The tweak and its values stay as the file holds them; the run leaves it out.
    EXPECT_TRUE(tweak.Active());
    EXPECT_EQ(c->DisplayParameter(tweak)[static_cast<std::size_t>(LightFactor(*c))]->Value(), read);
    // The row after Light Factor keeps the file's other value, 0.5.
    EXPECT_EQ(c->DisplayParameter(tweak)[static_cast<std::size_t>(LightFactor(*c)) + 1]->Value(), "0.5");
    Log.Lines.clear();
    bool success = false;
    c->DoApplyPreset(success, reflections);
    EXPECT_FALSE(success) << Log.Text();
    EXPECT_TRUE(Log.Has(T::eventWarning, "Apply complete but errors occured")) << Log.Text();
    EXPECT_TRUE(Log.Has(T::eventWarning, "Clouds lighting tuning - Light Factor: \"" + read +
                                             "\" is not a number - the tweak is not applied"))
        << Log.Text();
    // Cloud.fx never receives the refused text.
    EXPECT_EQ(Cloud().find(CloudLine(read)), std::string::npos);
  }
  WriteBytes(preset, "[KSV VERSION]\r\nPreset format=2\r\n[CLOUDS_CLOUDS_LIGHTING_TUNING]\r\n"
                     "IsActive=1\r\nCloudLightFactor=0.5\r\n");
  Dialogs.Calls.clear();
  ASSERT_TRUE(c->DoOpenPreset(preset));
  EXPECT_TRUE(Dialogs.Calls.empty());
  EXPECT_TRUE(CloudLighting(*c).Active());
}

// The editor's path through a refused effect block: an edit saved replaces
// the block for good, so setting the field back and saving writes the field;
// an edit set back before any save gives the file's block back.
TEST_F(ParameterValues, AnEffectBlockReplacedByASavedEditStaysReplaced) {
  bool reflections = false;
  auto c = Applied(reflections);
  const auto preset = ProgramFolder() / "dpx.ini";
  // "1,5" is refused as hex text, so DPX starts refused. In the first case a save after 7.5 and
  // after 8.0 leaves a block decoding to Red=8.0, and the apply writes it. In the second case only
  // 8.0 is saved, the file's "1,5" comes back, and the apply leaves DPX out.
  const std::string refused = "DPX - Params: \"1,5\" is not hex text - it has an odd number of digits";
  const struct {
    std::vector<std::string> edits;  // each then saved, unless empty
    bool savedBetween;
    const char* params;  // the block the last save wrote, decoded; null: the file's
    bool applied;
  } cases[] = {
      {{"7.5", "8.0"}, true, "Red=8.0", true},
      {{"7.5", "8.0"}, false, nullptr, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.savedBetween);
    WriteBytes(preset, "[KSV VERSION]\r\nPreset format=2\r\n[POSTPROCESS_SHADER DPX]\r\nIsActive=1\r\nIndex=3\r\n"
                       "Params=1,5\r\n");
    ASSERT_TRUE(c->DoOpenPreset(preset));
    TModification& dpx = *c->ModificationList().FindByConfigKey("POSTPROCESS_SHADER DPX");
    const auto& rows = c->DisplayParameter(dpx);
    ASSERT_EQ(rows.front()->Name(), "Red");
    for (const auto& value : k.edits) {
      ASSERT_TRUE(c->ParameterEditChanged(0, value));
      // Comparing the element's address with edits.back() finds the last edit, so that edit is
      // saved in both cases.
      if (k.savedBetween || &value == &k.edits.back()) ASSERT_TRUE(c->DoSavePreset(preset));
    }
    // Read back the saved Params. When the block was replaced, HexToText decodes it, and Red=8.0
    // must stand on a line of its own.
    const std::string params = platform::IniDocument::Parse(DecodeTextFile(ReadBytes(preset)))
                                   .ValueOr("POSTPROCESS_SHADER DPX", "Params", "-");
    if (k.params) {
      EXPECT_NE(TModification::HexToText(params).find(std::string("\r\n") + k.params + "\r\n"), std::string::npos);
    } else {
      EXPECT_EQ(params, "1,5");
    }
    Log.Lines.clear();
    bool success = false;
    c->DoApplyPreset(success, reflections);
    EXPECT_EQ(success, k.applied) << Log.Text();
    EXPECT_EQ(Log.Has(T::eventWarning, refused + " - the tweak is not applied"), !k.applied) << Log.Text();
    // The applied DPX shows up in HDR.hlsl as float3(8.0, 8.0, 8.0).
    EXPECT_EQ(ReadBytes(Installed(TFileNameType::tfHDR)).find("float3(8.0, 8.0, 8.0)") != std::string::npos,
              k.applied);
  }
}

// A preset refusing every value: the box names the first few and how many
// more, the log names every one.
TEST_F(ParameterValues, EveryRefusedValueOfAPresetIsNamedInTheLog) {
  auto c = MakeController();
  const auto preset = ProgramFolder() / "all refused.ini";
  // A default catalogue in which every valued row that refuses "1,5" is given it through SetValue,
  // then saved as a preset. Opening that preset logs one warning per refusal. The single box names
  // kPresetRefusalsShown of them and adds "and N more", N being the count named minus
  // kPresetRefusalsShown.
  TModificationList source;
  for (const auto& item : source.Items()) {
    TParameterList rows;
    item->CollectParameter(rows);
    for (auto& row : rows)
      if (row->HasValue() && !row->Accepts("1,5")) row->SetValue("1,5");
  }
  ASSERT_TRUE(SavePresetFile(source, preset, {}));
  Log.Lines.clear();
  ASSERT_TRUE(c->DoOpenPreset(preset));
  std::size_t named = 0;
  for (const auto& item : c->ModificationList().Items())
    for (const auto& why : item->RefusedValues()) {
      ++named;
      EXPECT_TRUE(Log.Has(T::eventWarning, item->Name() + " - " + why)) << why;
    }
  // ASSERT_GT, so the box really holds more refusals than it shows.
  ASSERT_GT(named, kPresetRefusalsShown);
  ASSERT_EQ(Dialogs.Calls.size(), 1u);
  EXPECT_NE(Dialogs.Calls[0].Text.find("and " + std::to_string(named - kPresetRefusalsShown) + " more"),
            std::string::npos)
      << Dialogs.Calls[0].Text;
}

// Every parameter of the catalogue has a kind that takes its default and
// refuses shader text; a choice takes only its listed values.
TEST_F(ParameterValues, EveryCatalogueParameterRefusesShaderText) {
  // For every valued parameter, five shader-like texts are refused by TrySetValue and the value
  // stays. A choice also refuses "6", accepts each listed choice and refuses the empty text. An
  // expression takes arithmetic and known calls, but refuses statements, comments, unbalanced
  // brackets, lists, swizzles on calls, other functions and out-of-range numbers.
  auto c = MakeController();
  std::size_t numbers = 0, boxes = 0, choices = 0, expressions = 0;
  for (const auto& item : c->ModificationList().Items()) {
    // No parameter of the fresh catalogue starts out invalid.
    EXPECT_TRUE(item->InvalidValues().empty()) << item->Name();
    TParameterList params;
    item->CollectParameter(params);
    for (const auto& p : params) {
      if (!p->HasValue()) continue;
      SCOPED_TRACE(item->Name() + " / " + p->Name());
      const std::string value = p->Value();
      for (const char* bad : {"1;}", "abc", "1)", "0 // x", "1e999"}) EXPECT_FALSE(p->TrySetValue(bad)) << bad;
      if (p->Kind() == TParameterKind::pkChoice) {
        EXPECT_FALSE(p->TrySetValue("6"));
      }
      EXPECT_EQ(p->Value(), value);
      switch (p->Kind()) {
        case TParameterKind::pkNumber:
        case TParameterKind::pkOptionalNumber: ++numbers; break;
        case TParameterKind::pkCheckBox: ++boxes; break;
        case TParameterKind::pkChoice:
          ++choices;
          for (const auto& choice : p->Choices()) EXPECT_TRUE(p->Accepts(choice));
          EXPECT_FALSE(p->Accepts(""));
          break;
        case TParameterKind::pkExpression:
          // Over the names of its default; nothing that reaches beyond its place.
          ++expressions;
          for (const char* good : {"1.2", "(0.5)", "saturate(colorDiffuseSun.g) * 0.5 + 0.5", "-1.5 * (2 + 3)",
                                   "pow(abs(-0.25), 2.0f)"})
            EXPECT_TRUE(p->Accepts(good)) << good;
          for (const char* bad : {"", "1; }", "x", "pow(1, 2", "1) + (2", "1, 2", "--1", "1 2", "saturate(1).q",
                                  "1 /* c */", "1 // c", "(1.0)(2)", "1 +", "#define x", "1\n", "colorDiffuseSun.g;",
                                  "tex2D(s, 0)", "pow(1e999, 2)"})
            EXPECT_FALSE(p->Accepts(bad)) << bad;
          break;
      }
    }
  }
  // Lower bounds for numbers, boxes and choices; exactly two expressions in the whole catalogue.
  EXPECT_GT(numbers, 100u);
  EXPECT_GT(boxes, 5u);
  EXPECT_GT(choices, 0u);
  EXPECT_EQ(expressions, 2u);
}

}  // namespace
}  // namespace brelvan::test
