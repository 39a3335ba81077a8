/*
 * Tests how models and aircraft are found in a simulator folder tree that MakeSimulator builds in
 * a temporary directory. The Finder fixture wraps that tree in a content environment whose log
 * callback collects messages in log_, and Host maps Windows paths to host paths. ScanAll runs the
 * directory scanner over every SimObjects folder and then combines the results. The tests cover
 * the scan's models, cockpit models and aircraft, texture lookups, redirecting a model.cfg to a
 * modified copy and restoring it byte for byte, refused model names, and the rules for names,
 * validity, categories and sorting.
 */
#include "content/model_finder.h"

#include <gtest/gtest.h>

#include <sstream>

#include "content/model_locations.h"
#include "platform/ini_document.h"
#include "content/sha1.h"
#include "test_support.h"

namespace {

using content::TAircraftInformation;
using content::TDirectoryScanner;
using content::TModelInformation;
using content::TScannerContext;
using content_test::ReadBytes;
using content_test::TempDir;
using content_test::WriteBytes;
using Strings = std::vector<std::string>;

// Windows-style paths that the fixture's files are mapped from. Every expected path is built from
// these, and kRootLower is the lower-case form that match names use.
const std::string kRoot = "C:\\Program Files\\Lockheed Martin\\Prepar3D v4\\";
const std::string kAir = kRoot + "SimObjects\\Airplanes\\";
const std::string kBaron = kAir + "Baron58\\";
const std::string kRootLower = "c:\\program files\\lockheed martin\\prepar3d v4\\simobjects\\";

// Each test gets its own temporary tree and environment, so files a test rewrites never reach
// another test.
class Finder : public ::testing::Test {
 protected:
  // The tree must be filled before the environment is built over it. Every message the environment
  // reports is appended to log_, which tests clear or count.
  void SetUp() override {
    content_test::MakeSimulator(dir_.path());
    env_ = std::make_unique<content::TContentEnvironment>(dir_.path(), "vxuser",
                                                          [this](const std::string& m) { log_.push_back(m); });
  }

  const content::ContentFiles& Files() const { return env_->Files(); }
  // Dereferences the optional from ToHost, so it only works for paths the mapper can translate.
  std::filesystem::path Host(const std::string& windowsPath) const { return *Files()->ToHost(windowsPath); }

  // The whole discovery, as the programs run it.
  TScannerContext ScanAll() {
    // All folders are scanned into one context, and Combine runs once after the last Run. In
    // ScanOfTheFixture, that combined result has each aircraft holding its model and cockpit
    // items.
    Strings folders;
    content::TSimObjectFolderLocation::GetSimObjectsPathes(content::TLocationServices::Of(*env_), folders);
    TScannerContext context;
    for (const auto& folder : folders) TDirectoryScanner::Run(Files(), folder, context);
    TDirectoryScanner::Combine(context);
    return context;
  }

  // With vc true the model comes from the interior entry. For example, Model(cfg, true) finds
  // Baron58_VC.mdl, while the default finds Baron58.mdl.
  std::unique_ptr<content::TFileModelInformation> Model(const std::string& cfg, bool vc = false) {
    return std::make_unique<content::TFileModelInformation>(Files(), cfg, vc);
  }

  TempDir dir_;
  std::unique_ptr<content::TContentEnvironment> env_;
  Strings log_;
};

// A null model is written as "-", so a missing item shows in the string comparisons.
std::string Describe(const TModelInformation* m) {
  if (!m) return "-";
  return m->FullFileName() + " | " + m->DisplayName + " | " + m->ModelMatchFileName;
}

Strings DescribeModels(const std::vector<std::unique_ptr<TModelInformation>>& models) {
  Strings out;
  for (const auto& m : models) out.push_back(Describe(m.get()));
  return out;
}

// Models are listed with full path, display name and match name, in scan order. The float model's
// display name keeps its folder spelling "model.float".
TEST_F(Finder, ScanOfTheFixture) {
  const TScannerContext context = ScanAll();

  EXPECT_EQ(DescribeModels(context.Models),
            (Strings{
                kBaron + "Model\\Baron58.mdl | Baron58\\Model\\Baron58.mdl | " + kRootLower + "airplanes\\baron58\\model",
                kBaron + "model.float\\Baron58_Float.MDL | Baron58\\model.float\\Baron58_Float.MDL | " + kRootLower +
                    "airplanes\\baron58\\model.float",
                kAir + "LodPlane\\model.lod\\parts\\lodplane.mdl | model.lod\\parts\\lodplane.mdl | " + kRootLower +
                    "airplanes\\lodplane\\model.lod\\parts",
                kRoot + "SimObjects\\Rotorcraft\\VxHeli\\model\\heli.mdl | VxHeli\\model\\heli.mdl | " + kRootLower +
                    "rotorcraft\\vxheli\\model",
                "C:\\AddOns\\VxGlider\\SimObjects\\Airplanes\\Glider\\model\\Glider.mdl | Glider\\model\\Glider.mdl | "
                "c:\\addons\\vxglider\\simobjects\\airplanes\\glider\\model",
            }));
  // The cockpit model shares the exterior's match name.
  EXPECT_EQ(DescribeModels(context.VCModels),
            (Strings{kBaron + "Model\\Baron58_VC.mdl | Baron58\\Model\\Baron58_VC.mdl | " + kRootLower +
                     "airplanes\\baron58\\model"}));

  // The link back up the tree was not followed, and the unsafe model.cfg was refused.
  ASSERT_EQ(log_.size(), 1u);
  // The single log line must name both the link that climbs back up the tree and the refused Evil
  // model.cfg.
  EXPECT_NE(log_[0].find("..\\..\\Baron58\\Model\\Baron58"), std::string::npos);
  EXPECT_NE(log_[0].find(kAir + "Evil\\model\\model.cfg"), std::string::npos);

  // Each aircraft becomes one line with key, name, short name, UI type and the display names of
  // its model and cockpit model.
  Strings aircraft;
  for (const auto& a : context.Aircrafts)
    aircraft.push_back(a->Key + " " + a->Name + " | " + a->ShortName + " | " + a->UiType + " | model " +
                       (a->ModelItem ? a->ModelItem->DisplayName : "-") + " | vc " +
                       (a->VCItem ? a->VCItem->DisplayName : "-"));
  EXPECT_EQ(aircraft, (Strings{
                          "fltsim.0 Vexa Baron 58 Paint1 | Paint 1 | Baron 58 | model Baron58\\Model\\Baron58.mdl | vc "
                          "Baron58\\Model\\Baron58_VC.mdl",
                          "fltsim.1 Vexa Baron 58 Paint2 | Vexa Baron 58 Paint2 | Baron 58 | model "
                          "Baron58\\Model\\Baron58.mdl | vc Baron58\\Model\\Baron58_VC.mdl",
                          "FLTSIM.2 Vexa Baron 58 Float | Vexa Baron 58 Float | Baron 58 Amphibian | model "
                          "Baron58\\model.float\\Baron58_Float.MDL | vc -",
                          "fltsim.0 Evil | Evil |  | model - | vc -",
                          // Found through its model.cfg's folder: the file lies below it.
                          "fltsim.0 Lod Plane | Lod Plane |  | model model.lod\\parts\\lodplane.mdl | vc -",
                          "fltsim.0 VX Heli | VX Heli | Heli | model VxHeli\\model\\heli.mdl | vc -",
                          "fltsim.0 VX Glider | VX Glider |  | model Glider\\model\\Glider.mdl | vc -",
                      }));

  const TAircraftInformation& paint1 = *context.Aircrafts[0];
  EXPECT_EQ(paint1.CfgFile, kBaron + "aircraft.cfg");
  EXPECT_EQ(paint1.Manufacture, "Vexa");
  EXPECT_EQ(paint1.CreatedBy, "Sample Studio");
  EXPECT_EQ(paint1.Sim, "Vexa Baron 58");
  EXPECT_EQ(paint1.TextureFolder, "1");
  // An empty model entry still matches the folder named plain "model", as the next line shows.
  EXPECT_EQ(paint1.Model, "");
  EXPECT_EQ(paint1.ModelMatchFileName, kRootLower + "airplanes\\baron58\\model");
}

// Two scans of the same tree must list models and aircraft in the same order, so the scan's order
// is fixed.
TEST_F(Finder, ScanIsTheSameOnEveryRun) {
  const auto describeAll = [](const TScannerContext& c) {
    Strings out = DescribeModels(c.Models);
    for (const auto& a : c.Aircrafts) out.push_back(a->CfgFile + a->Key + Describe(a->ModelItem) + Describe(a->VCItem));
    return out;
  };
  EXPECT_EQ(describeAll(ScanAll()), describeAll(ScanAll()));
}

TEST_F(Finder, TextureFoldersAndLookups) {
  const TScannerContext context = ScanAll();
  ASSERT_GE(context.Aircrafts.size(), 3u);
  const TAircraftInformation& paint1 = *context.Aircrafts[0];
  const TAircraftInformation& paint2 = *context.Aircrafts[1];
  const TAircraftInformation& floats = *context.Aircrafts[2];

  Strings folders;
  paint1.TextureFolders(folders);
  // fallback.2 is cut at its tab and climbs to the simulator's own textures.
  EXPECT_EQ(folders, (Strings{kBaron + "Texture.1\\", kBaron + "texture\\", kRoot + "Texture\\"}));
  folders.clear();
  paint2.TextureFolders(folders);
  EXPECT_EQ(folders, (Strings{kBaron + "Texture.2\\", kBaron + "texture\\"}));  // no fallback.2: fallback.3 unused
  folders.clear();
  floats.TextureFolders(folders);
  EXPECT_EQ(folders, (Strings{kBaron + "Texture\\"}));

  // Each case is an aircraft and a requested file name; found is the full path expected from
  // TextureFileName, or "" for no match.
  const struct {
    const TAircraftInformation* aircraft;
    const char* file;
    std::string found;
  } cases[] = {
      {&paint1, "wing.psd", kBaron + "texture\\wing.dds"},  // second folder, extension changed
      {&paint1, "tail.bmp", kBaron + "Texture.1\\tail.dds"},
      {&paint1, "body", kBaron + "texture\\body.bmp"},      // ".bmp" appended
      {&paint1, "glass", kRoot + "Texture\\glass.dds"},      // the simulator's folder
      {&paint1, "TAIL.DDS", kBaron + "Texture.1\\TAIL.DDS"},
      {&paint1, "missing.dds", ""},
      {&paint1, "", ""},
      {&paint2, "tail.dds", ""},                              // Texture.1 is not among its folders
      {&floats, "wing.dds", kBaron + "Texture\\wing.dds"},
  };
  // The requested name is streamed into any failure so the failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(c.aircraft->TextureFileName(c.file), c.found) << c.file;
}

TEST_F(Finder, RedirectAndRestoreKeepModelCfgByteIdentical) {
  const std::string cfg = kBaron + "Model\\model.cfg";
  const std::string before = ReadBytes(Host(cfg));
  // The comment contains a non-ASCII byte, so the byte comparisons after restoring show that such
  // text survives a rewrite.
  ASSERT_NE(before.find("caf\xE9"), std::string::npos);  // ANSI text in a comment

  auto model = Model(cfg);
  EXPECT_EQ(model->RawModelName(), "Baron58");
  EXPECT_EQ(model->FullFileName(), kBaron + "Model\\Baron58.mdl");
  EXPECT_EQ(model->OriginalModelName(), "");
  const std::string hash = model->HashOfOriginalModel();
  EXPECT_EQ(hash, *content::SHA1OfFile(Host(kBaron + "Model\\Baron58.mdl")));

  // What Save does: the edited copy beside the untouched file, then model.cfg.
  const std::string copy = content::ModifiedModelFileName(model->OriginalFullFileName());
  EXPECT_EQ(copy, kBaron + "Model\\Baron58_modified.mdl");
  WriteBytes(Host(copy), "edited");
  // SetNewModel rewrites model.cfg. Afterwards RawModelName is the new name, OriginalModelName the
  // old one, and OpenModel reads the copy.
  model->SetNewModel(content::ModifiedModelName(model->RawModelName()));

  EXPECT_EQ(model->RawModelName(), "Baron58_modified");
  EXPECT_EQ(model->OriginalModelName(), "Baron58");
  EXPECT_EQ(model->FullFileName(), copy);
  EXPECT_EQ(model->OriginalFullFileName(), kBaron + "Model\\Baron58.mdl");
  // The hash still describes the untouched original, not the copy.
  EXPECT_EQ(model->HashOfOriginalModel(), hash);
  std::ostringstream current;
  current << model->OpenModel()->rdbuf();
  EXPECT_EQ(current.str(), "edited");

  const std::string redirected = ReadBytes(Host(cfg));
  // The new entry keeps the file's CRLF line ends, and the backup line is written after the
  // interior entry.
  EXPECT_NE(redirected.find("normal=Baron58_modified\r\n"), std::string::npos);
  EXPECT_NE(redirected.find("interior=Baron58_VC\r\nnormal_backup=Baron58\r\n"), std::string::npos);
  // The cockpit entry of the same file is untouched.
  EXPECT_EQ(Model(cfg, true)->FullFileName(), kBaron + "Model\\Baron58_VC.mdl");
  // A model built fresh from the rewritten file reads the original name back from the backup line.
  EXPECT_EQ(Model(cfg)->OriginalModelName(), "Baron58");

  // Saving again while redirected keeps the untouched name.
  model->SetNewModel("Baron58_modified");
  EXPECT_EQ(Model(cfg)->OriginalModelName(), "Baron58");
  // Even when the backup line went missing from the file since it was loaded.
  const std::string withBackup = ReadBytes(Host(cfg));
  std::string withoutBackup = withBackup;
  // 23 is the length of "normal_backup=Baron58\r\n", so exactly that line is cut. The next
  // SetNewModel must restore it from what the model loaded, giving the earlier bytes again.
  withoutBackup.erase(withoutBackup.find("normal_backup=Baron58\r\n"), 23);
  WriteBytes(Host(cfg), withoutBackup);
  model->SetNewModel("Baron58_modified");
  EXPECT_EQ(ReadBytes(Host(cfg)), withBackup);

  // Restoring returns true, gives back the bytes from before the redirect and clears
  // OriginalModelName.
  EXPECT_TRUE(model->RestoreOriginalModel());
  EXPECT_EQ(ReadBytes(Host(cfg)), before);
  EXPECT_EQ(model->RawModelName(), "Baron58");
  EXPECT_EQ(model->OriginalModelName(), "");
  EXPECT_EQ(model->FullFileName(), kBaron + "Model\\Baron58.mdl");

  // Not redirected: nothing to restore, nothing written.
  EXPECT_FALSE(model->RestoreOriginalModel());
  EXPECT_EQ(ReadBytes(Host(cfg)), before);
}

// Each shape is written, redirected, checked through a fresh read, restored and compared byte for
// byte. The shapes vary the line ends (LF, CR alone, CRLF, none at the end), spacing around "=", a
// byte-order mark, the case of sections and keys, and quotes.
TEST_F(Finder, RedirectRoundTripKeepsEveryFileShape) {
  const std::string cfg = kBaron + "Model\\model.cfg";
  const std::string shapes[] = {
      "[models]\nnormal=Baron58\n",
      "[models]\nnormal = Baron58",                                   // no final line end, spaced "="
      "[models]\r\nnormal=Baron58\r\ninterior=Baron58_VC",
      "\xEF\xBB\xBF; caf\xC3\xA9\r\n[models]\r\nnormal=Baron58\r\n",  // UTF-8 with a mark
      "[models]\rnormal=Baron58\r\r[x]\ry=1\r",
      "; only\r\n[Models]\r\nNORMAL=Baron58\r\n\r\n[other]\r\nnormal=1\r\n",
      // Quoted names come back with their quotes.
      "[models]\r\nnormal=\"Baron58\"\r\ninterior=Baron58_VC\r\n",
      "[models]\nnormal = 'Baron58'",
  };
  for (const std::string& shape : shapes) {
    SCOPED_TRACE(shape);
    WriteBytes(Host(cfg), shape);
    auto model = Model(cfg);
    ASSERT_EQ(model->RawModelName(), "Baron58");
    model->SetNewModel("Baron58_modified");
    EXPECT_EQ(Model(cfg)->RawModelName(), "Baron58_modified");
    EXPECT_EQ(Model(cfg)->OriginalModelName(), "Baron58");
    EXPECT_TRUE(model->RestoreOriginalModel());
    EXPECT_EQ(ReadBytes(Host(cfg)), shape);
  }
}

// For each entry, the copy that ModifiedModelFileName derives from the found file must be the file
// the entry from ModifiedModelName then finds. For example, entry "Seaplane.v3" finds file
// "Seaplane.v3", and both become "Seaplane.v3_modified".
TEST_F(Finder, ModifiedNameNamesTheFileSaveWrites) {
  const std::string folder = "C:\\Models\\";
  const struct {
    std::string raw, file;  // the model.cfg entry and the model file it finds
  } cases[] = {
      {"Baron58", "Baron58.mdl"},
      {"Glider.MDL", "Glider.MDL"},
      {"Baron58.v2", "Baron58.v2.mdl"},
      {"parts\\lod", "parts\\lod.mdl"},
      // Model files without ".mdl": the copy must still be the file the entry finds.
      {"Seaplane.v3", "Seaplane.v3"},
      {"Heli", "Heli"},
  };
  for (const auto& [raw, fileName] : cases) {
    SCOPED_TRACE(raw);
    const std::string cfg = folder + "model.cfg";
    WriteBytes(Host("C:\\") / "Models" / "model.cfg", "[models]\r\nnormal=" + raw + "\r\n");
    const std::string file = folder + fileName;
    // value() throws if the mapper cannot translate the path, which turns a bad case into a test
    // error.
    WriteBytes(Files()->Mapper().ToHost(file).value(), "model");
    auto model = Model(cfg);
    ASSERT_EQ(model->FullFileName(), file);
    const std::string copy = content::ModifiedModelFileName(model->OriginalFullFileName());
    WriteBytes(Files()->Mapper().ToHost(copy).value(), "edited");
    model->SetNewModel(content::ModifiedModelName(raw));
    EXPECT_EQ(model->FullFileName(), copy);
    EXPECT_EQ(model->OriginalFullFileName(), file);
  }
}

// The backup's spelling is used as written: "BARON58" gives BARON58.mdl even though Baron58.mdl is
// the file on disk.
TEST_F(Finder, BackupDifferingOnlyInCaseNamesTheUntouchedFile) {
  const std::string cfg = kBaron + "Model\\model.cfg";
  WriteBytes(Host(cfg), "[models]\nnormal=Baron58\nnormal_backup=BARON58\n");
  auto model = Model(cfg);
  EXPECT_EQ(model->FullFileName(), kBaron + "Model\\Baron58.mdl");
  EXPECT_EQ(model->OriginalFullFileName(), kBaron + "Model\\BARON58.mdl");
}

// The fixture tree yields five models and one cockpit model. Each must match a model built from
// its CfgFile in every path and name field.
TEST_F(Finder, ScannedModelsAreTheModelsLoadedByTheirCfgName) {
  // The scan reads each model.cfg once and looks for model files where it found
  // it; loading by name reads it from the drive's root. Both must agree.
  WriteBytes(Host(kBaron + "Model\\model.cfg"),
             "[models]\nnormal=baron58_modified\nnormal_backup=BARON58\ninterior=Baron58_VC\n"
             "interior_backup=sub\\..\\baron58_vc\n");
  WriteBytes(Host(kBaron + "Model") / "baron58_modified.mdl", "edited");
  const TScannerContext context = ScanAll();
  ASSERT_EQ(context.Models.size(), 5u);
  ASSERT_EQ(context.VCModels.size(), 1u);
  for (const auto* list : {&context.Models, &context.VCModels}) {
    for (const auto& scanned : *list) {
      SCOPED_TRACE(scanned->CfgFile);
      const auto loaded = Model(scanned->CfgFile, scanned->VCMode());
      EXPECT_EQ(scanned->FullFileName(), loaded->FullFileName());
      EXPECT_EQ(scanned->OriginalFullFileName(), loaded->OriginalFullFileName());
      EXPECT_EQ(scanned->DisplayName, loaded->DisplayName);
      EXPECT_EQ(scanned->ModelMatchFileName, loaded->ModelMatchFileName);
      EXPECT_EQ(scanned->SecondaryModelMatchFileName, loaded->SecondaryModelMatchFileName);
    }
  }
  // The redirected entry finds the lower-case copy, and the backup names the original in its own
  // case.
  EXPECT_EQ(context.Models[0]->FullFileName(), kBaron + "Model\\baron58_modified.mdl");
  EXPECT_EQ(context.Models[0]->OriginalFullFileName(), kBaron + "Model\\BARON58.mdl");
  // The backup path keeps its "sub\..\" exactly as written, without normalising.
  EXPECT_EQ(context.VCModels[0]->OriginalFullFileName(), kBaron + "Model\\sub\\..\\baron58_vc.mdl");
}

TEST_F(Finder, ModelNamesLeavingTheFolderAreRefused) {
  const std::string cfg = kBaron + "Model\\model.cfg";
  const std::string before = ReadBytes(Host(cfg));
  auto model = Model(cfg);
  for (const char* name : {"..\\Baron58", "..\\..\\Evil\\x", "C:\\Windows\\x", "\\x"})
    EXPECT_THROW(model->SetNewModel(name), std::invalid_argument) << name;
  EXPECT_EQ(ReadBytes(Host(cfg)), before);

  // Names stored in model.cfg: the model's and the backup's.
  for (const std::string text : {"[models]\nnormal=..\\Model\\Baron58\n", "[models]\nnormal=Baron58\nnormal_backup=..\\..\\x\n"}) {
    SCOPED_TRACE(text);
    WriteBytes(Host(cfg), text);
    log_.clear();
    EXPECT_FALSE(TModelInformation::IsValid(*Files(), cfg, false));
    EXPECT_EQ(log_.size(), 1u);
    EXPECT_THROW(Model(cfg), std::runtime_error);
  }
}

TEST_F(Finder, ModelCfgValidity) {
  const std::string cfg = kBaron + "Model\\model.cfg";
  const struct {
    const char* text;
    bool normal, interior;
  } cases[] = {
      {"[models]\nnormal=Baron58\ninterior=Baron58_VC\n", true, true},
      {"[MODELS]\nNormal=baron58.MDL\n", true, false},  // with the extension, any case
      {"[models]\nnormal=Missing\ninterior=Baron58_vc\n", false, true},
      {"[other]\nnormal=Baron58\n", false, false},
      {"normal=Baron58\n", false, false},
      {"[models]\nnormal=\n", false, false},
  };
  // Validity is checked separately for the normal and interior entries. For example, "Missing"
  // fails only the normal entry, while Baron58_vc still finds the cockpit file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteBytes(Host(cfg), c.text);
    EXPECT_EQ(TModelInformation::IsValid(*Files(), cfg, false), c.normal);
    EXPECT_EQ(TModelInformation::IsValid(*Files(), cfg, true), c.interior);
  }
  // Missing or empty entries are no refused names: nothing to log.
  EXPECT_EQ(log_, Strings{});
  // A model.cfg that does not exist is invalid, and building a model from it throws.
  EXPECT_FALSE(TModelInformation::IsValid(*Files(), kBaron + "absent\\model.cfg", false));
  EXPECT_THROW(Model(kBaron + "absent\\model.cfg"), std::runtime_error);
}

TEST_F(Finder, HashOfAMissingModelRaises) {
  auto model = Model(kBaron + "Model\\model.cfg");
  std::filesystem::remove(Host(kBaron + "Model\\Baron58.mdl"));
  EXPECT_THROW(model->HashOfOriginalModel(), std::runtime_error);

  // A backup naming a folder has no model to hash either.
  const std::string cfg = kBaron + "Model\\model.cfg";
  // The normal entry names the cockpit file and the backup names a folder. The original path is
  // then the folder itself, and both hashing and opening it throw.
  WriteBytes(Host(cfg), "[models]\nnormal=Baron58_VC\nnormal_backup=Parts\n");
  std::filesystem::create_directory(Host(kBaron + "Model\\") / "Parts");
  auto redirected = Model(cfg);
  EXPECT_EQ(redirected->OriginalFullFileName(), kBaron + "Model\\Parts");
  EXPECT_THROW(redirected->HashOfOriginalModel(), std::runtime_error);
  EXPECT_THROW(redirected->OpenOriginalModel(), std::runtime_error);
}

// Boat gives no aircraft, while helicopter and airplane match in any case and an empty category
// still counts. Sections count only as "fltsim." plus a suffix, in any case, so "fltsimx" is
// skipped. The folder is written as "Cat" but scanned as "cat".
TEST_F(Finder, AircraftCategories) {
  const auto folder = Host("C:\\") / "Cat";
  const struct {
    const char* text;
    std::size_t aircraft;
  } cases[] = {
      {"[GENERAL]\nCategory=Boat\n[fltsim.0]\ntitle=a\n", 0},
      {"[general]\ncategory=HELICOPTER\n[fltsim.0]\ntitle=a\n", 1},
      {"[General]\nCategory=Airplane\n[fltsim.0]\ntitle=a\n[fltsim.1]\ntitle=b\n", 2},
      {"[General]\nCategory=\n[fltsim.0]\ntitle=a\n", 1},
      {"[fltsim.0]\ntitle=a\n[fltsimx]\ntitle=x\n[FltSim.7]\ntitle=b\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteBytes(folder / "AIRCRAFT.CFG", c.text);
    TScannerContext context;
    TDirectoryScanner::Run(Files(), "C:\\cat", context);
    EXPECT_EQ(context.Aircrafts.size(), c.aircraft);
  }
}

// Each case is the body of a fltsim.0 section. The short name falls back to the title when the
// variation is missing, empty, or equal to atc_id once trimmed. The model value is appended to
// "model." as a lower-case path with "\" separators.
TEST_F(Finder, AircraftFieldRules) {
  const std::string cfg = "C:\\Fleet\\Plane\\aircraft.cfg";
  const struct {
    const char* section;
    const char* shortName;
    const char* match;
  } cases[] = {
      {"title=T\nui_variation=\"V\"\natc_id=X\n", "V", "c:\\fleet\\plane\\model"},
      {"title=T\natc_id=X\n", "T", "c:\\fleet\\plane\\model"},           // no variation: the title
      {"title=T\nui_variation=\" x \"\natc_id=X\n", "T", "c:\\fleet\\plane\\model"},  // equal to atc_id
      {"title=T\nui_variation=\"\"\n", "T", "c:\\fleet\\plane\\model"},
      {"title=T\nmodel=a/b\n", "T", "c:\\fleet\\plane\\model.a\\b"},   // normalised match name
      {"title=T\nmodel=HD\n", "T", "c:\\fleet\\plane\\model.hd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    const auto ini = platform::IniDocument::Parse(std::string("[fltsim.0]\n") + c.section);
    TAircraftInformation a(Files(), cfg, "fltsim.0", ini);
    EXPECT_EQ(a.ShortName, c.shortName);
    EXPECT_EQ(a.ModelMatchFileName, c.match);
  }
}

// Spaces are trimmed outside and inside the quotes, and a lone leading quote is dropped. Quotes
// that do not start the text stay.
TEST(ModelFinderRules, Unquote) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"  \"Paint 1\"  ", "Paint 1"}, {"\"open", "open"}, {"\"", ""}, {"\"\"", ""},
               {"plain", "plain"},           {"\" spaced \"", "spaced"}, {"a\"b\"", "a\"b\""}};
  for (const auto& c : cases) EXPECT_EQ(TAircraftInformation::Unquote(c.in), c.out) << c.in;
}

// Accepted names are relative paths that never rise above their start, such as "a\..\b". Refused
// are empty and dot names, names that climb out, drive-qualified or rooted paths, and any name
// with a colon.
TEST(ModelFinderRules, SafeModelNames) {
  for (const char* name : {"Baron58", "Baron58.mdl", "parts\\lod", "parts/lod", "a\\..\\b", ".\\x", "a\\\\b"})
    EXPECT_TRUE(content::IsSafeModelName(name)) << name;
  for (const char* name : {"", ".", "..", "..\\x", "../x", "a\\..\\..\\x", "a\\..", "C:\\x", "c:x", "\\x", "/x", "x:stream"})
    EXPECT_FALSE(content::IsSafeModelName(name)) << name;
}

// "_modified" goes before a ".mdl" extension in any case and otherwise at the end, so "Baron58.v2"
// becomes "Baron58.v2_modified".
TEST(ModelFinderRules, ModifiedNames) {
  const struct {
    const char* raw;
    const char* modified;
  } names[] = {{"Baron58", "Baron58_modified"}, {"Glider.mdl", "Glider_modified.mdl"},
               {"Glider.MdL", "Glider_modified.MdL"}, {"Baron58.v2", "Baron58.v2_modified"},
               {"parts\\lod", "parts\\lod_modified"}};
  for (const auto& c : names) EXPECT_EQ(content::ModifiedModelName(c.raw), c.modified) << c.raw;

  const struct {
    const char* file;
    const char* modified;
  } files[] = {{"C:\\a\\Baron58.mdl", "C:\\a\\Baron58_modified.mdl"},
               {"C:\\a.b\\model", "C:\\a.b\\model_modified"},
               {"C:\\a\\Seaplane.v3", "C:\\a\\Seaplane.v3_modified"},  // as its model.cfg entry gets it
               {"C:\\a\\Baron58.v2.MDL", "C:\\a\\Baron58.v2_modified.MDL"}};
  // The same rule holds for full paths, and a dot in a folder name such as "a.b" is not read as an
  // extension.
  for (const auto& c : files) EXPECT_EQ(content::ModifiedModelFileName(c.file), c.modified) << c.file;
}

TEST_F(Finder, Sorting) {
  TScannerContext context = ScanAll();
  TAircraftInformation::TShortNameComparer::Sort(context.Aircrafts);
  Strings shortNames;
  for (const auto& a : context.Aircrafts) shortNames.push_back(a->ShortName);
  // Short names sort without regard to case: byte order would put "VX" before "Vexa", since 'X' is
  // below 'e', but here "Vexa" comes first.
  EXPECT_EQ(shortNames, (Strings{"Evil", "Lod Plane", "Paint 1", "Vexa Baron 58 Float", "Vexa Baron 58 Paint2",
                                 "VX Glider", "VX Heli"}));
  TAircraftInformation::TUiTypeComparer::Sort(context.Aircrafts);
  Strings types;
  for (const auto& a : context.Aircrafts) types.push_back(a->UiType);
  // Aircraft with an empty UI type sort first.
  EXPECT_EQ(types, (Strings{"", "", "", "Baron 58", "Baron 58", "Baron 58 Amphibian", "Heli"}));
  TModelInformation::TDisplayNameComparer::Sort(context.Models);
  Strings names;
  for (const auto& m : context.Models) names.push_back(m->DisplayName);
  // "." sorts before "\".
  EXPECT_EQ(names, (Strings{"Baron58\\model.float\\Baron58_Float.MDL", "Baron58\\Model\\Baron58.mdl",
                            "Glider\\model\\Glider.mdl", "model.lod\\parts\\lodplane.mdl", "VxHeli\\model\\heli.mdl"}));
}

}  // namespace
