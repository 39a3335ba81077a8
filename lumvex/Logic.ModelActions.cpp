/*
 * Carries out the editor's whole-model actions on top of the content layer. Save maps the model's
 * Windows paths to host files, checks for read-only targets and for containment in the model.cfg
 * folder, and rewrites the untouched model with new material records. Only after that does it
 * redirect model.cfg. The profile actions always re-read the untouched model first, because
 * profiles are differences from it. TSavedMaterials keeps a snapshot of flags, value words and
 * texture names so that unsaved edits can be detected. Texture lookups accept only plain names
 * whose file lies inside one of the aircraft's texture folders.
 */
#include "Logic.ModelActions.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "content/model/material_profile.h"
#include "content/model/model_data.h"
#include "content/model/model_file_handler.h"
#include "content/model/model_stream.h"
#include "content/model_finder.h"
#include "platform/dialogs.h"
#include "platform/safe_file.h"

namespace lumvex {

namespace fs = std::filesystem;

namespace {

float Single(double Value) { return static_cast<float>(Value); }

std::string Lower(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char c) { return std::tolower(c); });
  return Text;
}

// True when Path is Folder or lies below it (both resolved, links
// included), so a name from a model or a cfg file cannot lead elsewhere.
bool IsWithin(const fs::path& Folder, const fs::path& Path) {
  // Both paths are resolved before comparing so that links and ".." parts cannot slip out. A
  // resolve error counts as not within. Path equal to Folder gives ".", which counts as within.
  // Paths that share no root give an empty relative path, which does not.
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(Folder, ec);
  if (ec) return false;
  const fs::path path = fs::weakly_canonical(Path, ec);
  if (ec) return false;
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

// Keeps the trailing separator. Example: "X\\Y\\model.cfg" gives "X\\Y\\"; a name with no
// separator gives an empty string.
std::string FolderOfWindowsPath(const std::string& Path) {
  const auto cut = Path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : Path.substr(0, cut + 1);
}

void ReadMaterialsFrom(std::istream& Stream, content::TTextureList& Textures, content::TMaterialList& Materials,
                       content::TModelData* Model, std::unique_ptr<content::TLogContext> Log) {
  // The whole file is read into memory and parsed from there. bad() afterwards reports a failed
  // read; reaching the end is expected.
  std::string bytes{std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
  if (Stream.bad()) throw std::runtime_error("The model file cannot be read");
  content::TModelFileHandler handler(std::move(Log), std::make_unique<content::TMemoryModelStream>(std::move(bytes)));
  if (!handler.ReadMaterials(Textures, Materials, Model)) throw std::runtime_error("The model file cannot be read");
}

// The untouched values of every material present in both lists. Only the
// words both records hold are copied: records of the two model forms differ
// in length.
void RestoreOriginalValues(const content::TMaterialList& Original, content::TMaterialList& Current) {
  // Materials are paired by index only, and any extra ones in either list are left alone.
  const size_t count = std::min(Original.size(), Current.size());
  for (size_t i = 0; i < count; ++i) {
    const content::TMaterialInfo& from = *Original[i];
    content::TMaterialInfo& to = *Current[i];
    to.Flags1 = from.Flags1;
    to.Flags2 = from.Flags2;
    const int words = std::min(from.BufferSize, to.BufferSize);
    std::copy_n(from.Buffer.begin(), words, to.Buffer.begin());
  }
}

// The first of Windows (paths) that is a read-only file, if any.
std::optional<std::string> ReadOnlyAmong(const content::TContentFileSystem& Files,
                                         const std::vector<std::string>& Windows) {
  for (const std::string& file : Windows) {
    // A path that maps to no host file is passed over rather than refused.
    const auto host = Files.ToHost(file);
    if (host && platform::IsReadOnlyFile(*host)) return file;
  }
  return std::nullopt;
}

bool LoadProfile(const fs::path& FileName, content::TModelProfile& Profile, platform::TDialogService& Dialogs,
                 content::TLogContext& Log) {
  Log.Log("Importing profile from " + FileName.string());
  if (Profile.LoadFromFile(FileName, &Log)) return true;
  Dialogs.ShowMessage(kIncompatibleProfileCaption, kIncompatibleProfileText, platform::TDialogIcon::Error);
  return false;
}

}  // namespace

// The whole Buffer array is copied, not only BufferSize words. Comparisons therefore also see
// words beyond a record's length.
std::vector<TSavedMaterials::TValues> TSavedMaterials::ValuesOf(const content::TCompleteModelData& Model) {
  std::vector<TValues> values;
  values.reserve(Model.Materials.size());
  for (const auto& m : Model.Materials) values.push_back({m->Flags1, m->Flags2, m->Buffer});
  return values;
}

std::vector<std::string> TSavedMaterials::TexturesOf(const content::TCompleteModelData& Model) {
  std::vector<std::string> names;
  names.reserve(Model.Textures.size());
  for (const auto& t : Model.Textures) names.push_back(t->RawName);
  return names;
}

void TSavedMaterials::Remember(const content::TCompleteModelData& Model) {
  FMaterials = ValuesOf(Model);
  FTextures = TexturesOf(Model);
}

// Both comparisons follow list order, so a reordered, added or removed material or texture also
// counts as a difference.
bool TSavedMaterials::Differ(const content::TCompleteModelData& Model) const {
  return ValuesOf(Model) != FMaterials || TexturesOf(Model) != FTextures;
}

std::string ReadOnlyFileText(const std::string& File) {
  return "The file " + File + " is read-only. Remove its read-only attribute and try again.";
}

std::string ModifiedFileName(std::string_view FileName) { return content::ModifiedModelFileName(FileName); }

std::string ProfileModelName(const content::TModelInformation& Model) {
  return Model.OriginalModelName().empty() ? Model.RawModelName() : Model.OriginalModelName();
}

bool SaveModel(content::TModelInformation& Model, const content::TMaterialList& Materials,
               const content::TContentFileSystem& Files, content::TLogContext& Log, std::string& Error) {
  const std::string& original = Model.OriginalFullFileName();
  const std::string target = ModifiedFileName(original);
  Log.Log("Reading file: " + original);
  Log.Log("Writing file: " + target);

  const auto source = Files.ToHost(original);
  const auto output = Files.ToHost(target);
  const auto cfgFolder = Files.ToHost(FolderOfWindowsPath(Model.CfgFile));
  if (!source || !output || !cfgFolder) {
    Error = "The model file " + original + " is not on a drive of the simulator";
    return false;
  }
  // Windows will not replace a read-only file: refused before anything is
  // written, so that no copy is left that model.cfg does not name.
  std::vector<std::string> replaced = {target};
  // model.cfg is replaced only on the first save, when its entry is not yet redirected.
  if (Model.OriginalModelName().empty()) replaced.push_back(Model.CfgFile);
  if (const auto readOnly = ReadOnlyAmong(Files, replaced)) {
    Error = ReadOnlyFileText(*readOnly);
    return false;
  }
  // The copy goes beside the model, inside the folder of its model.cfg. Its
  // folder is what counts: the file itself is replaced, never written through.
  if (!IsWithin(*cfgFolder, output->parent_path())) {
    Error = "The modified model " + target + " would be written outside the model's folder";
    return false;
  }
  // A copy this save brings into being is taken back when model.cfg cannot be
  // pointed at it; one that was there already stays, since another entry or an
  // earlier save may name it.
  std::error_code existsError;
  // symlink_status makes a dangling link count as present. A status error other than "not found"
  // also counts as present, so a copy whose existence is uncertain is never removed.
  const bool copyExisted = fs::exists(fs::symlink_status(*output, existsError)) ||
                           (existsError && existsError != std::errc::no_such_file_or_directory);
  std::string why;
  // RewriteModelFile reads the source and writes the target; the callback swaps in the material
  // records. On failure, why receives the reason.
  const bool written = content::RewriteModelFile(
      *source, *output, Log, [&](content::TModelFileHandler& handler) { return handler.WriteMaterials(Materials); },
      &why);
  if (!written) {
    Error = "The modified model " + target + " could not be written: " + why;
    return false;
  }
  Log.Log("Writing model complete");

  if (!Model.OriginalModelName().empty()) {
    Log.Log("Model.cfg already modified - skipping");
  } else {
    Log.Log("Modifying model.cfg entry");
    try {
      Model.SetNewModel(content::ModifiedModelName(Model.RawModelName()));
    } catch (const std::exception& e) {
      Error = e.what();
      std::error_code removeError;
      // The copy is removed only when this save created it. A failed removal is ignored, and the
      // error already set is returned.
      if (!copyExisted && fs::remove(*output, removeError)) Log.Log("Removed the unused copy " + target);
      return false;
    }
  }
  Log.Log("Save completed");
  return true;
}

bool RestoreModel(content::TModelInformation& Model, const content::TContentFileSystem& Files,
                  platform::TDialogService& Dialogs, content::TLogContext& Log) {
  // No question whose Yes could not be carried out.
  if (ReadOnlyAmong(Files, {Model.CfgFile})) throw std::runtime_error(ReadOnlyFileText(Model.CfgFile));
  // A dismissed question is no consent: only Yes restores.
  if (!Dialogs.AskYesNo(kRestoreCaption, kRestoreText, platform::TDialogIcon::Warning)) return false;
  Log.Log("Restoring original model in model.cfg");
  // A false result is returned as it is, with no exception.
  const bool restored = Model.RestoreOriginalModel();
  Log.Log("Original model in model.cfg restored");
  return restored;
}

void EnableReflectionsOnEnvironmentMaterials(content::TMaterialList& Materials) {
  for (auto& material : Materials) {
    content::TMaterialInfo& m = *material;
    // Prelit materials, materials without an environment texture, and materials that are already
    // dynamic are left unchanged.
    if (m.GetIsPrelitVertices() || !m.GetUsesEnvironmentTexture() || m.UsesP3DEnvironmentTexture()) continue;
    m.SetUsesP3DEnvironmentTexture(true);
    // The reflectivity is limited to 0.5..1 and stored as -80 - a, which decodes to scale index 9
    // with factor a. Example: 0.7 gives about -80.7.
    const float a = std::max(std::min(m.EnvironmentAmount(), 1.0f), 0.5f);
    m.SetEnvironmentAmount(Single(-80.0 - a));
    // Specular power maps to power/255 + 0.4, limited to 0.6..1, and is stored as s + 20, which is
    // mode 2 with factor s. Example: power 51 gives 0.6, stored as 20.6.
    const float s = std::max(std::min(Single(m.SpecularPower() / 255.0 + 0.4), 1.0f), 0.6f);
    m.SetPrecipitationOffset(Single(s + 20.0));
  }
}

void EnableReflectionsOnAllMaterials(content::TMaterialList& Materials) {
  for (auto& material : Materials) {
    content::TMaterialInfo& m = *material;
    // A UsageCounter below 1 marks a material no part of the model uses, so it is skipped.
    if (m.GetIsPrelitVertices() || m.UsageCounter < 1) continue;
    if (!m.GetUsesEnvironmentTexture()) {
      if (!m.DiffuseTexture().empty()) {
        m.SetUsesP3DEnvironmentTexture(true);
        m.SetEnvironmentAmount(0);
      }
    } else if (!m.UsesP3DEnvironmentTexture()) {
      m.SetUsesP3DEnvironmentTexture(true);
    }
  }
}

void ReadOriginalMaterials(const content::TModelInformation& Model, content::TTextureList& Textures,
                           content::TMaterialList& Materials) {
  const auto stream = Model.OpenOriginalModel();
  // No model data is passed; only the texture and material lists are filled.
  ReadMaterialsFrom(*stream, Textures, Materials, nullptr, std::make_unique<content::TNullLogContext>());
}

fs::path ProfileFileName(const fs::path& Chosen) {
  // The comparison ignores case, so "a.PROFILE" stays as it is, while "skin" becomes
  // "skin.profile" and "a.txt" becomes "a.txt.profile".
  if (Lower(Chosen.extension().string()) == kProfileExtension) return Chosen;
  fs::path name = Chosen;
  name += kProfileExtension;
  return name;
}

bool ExportProfile(const fs::path& FileName, const content::TModelInformation& Model,
                   const content::TMaterialList& Current, content::TLogContext& Log, std::string* Error) {
  Log.Log("Saving profile file to " + FileName.string());
  Log.Log("Reading materials from original model");
  content::TTextureList textures;
  content::TMaterialList original;
  ReadOriginalMaterials(Model, textures, original);
  // The profile replaces an existing file whole when it is written.
  Log.Log("Writing profile ...");
  content::TModelProfile profile;
  profile.ModelFileName = ProfileModelName(Model);
  profile.ModelHash = Model.HashOfOriginalModel();
  // The profile stores the difference between the untouched materials and Current, so edits that
  // match the original are left out.
  profile.Generate(original, Current);
  Log.Log("Profile generated - writing to file");
  if (!profile.SaveToFile(FileName, &Log, Error)) return false;
  Log.Log("Profile write completed and flushed to disk");
  return true;
}

bool ImportProfile(const fs::path& FileName, const content::TModelInformation& Model, content::TMaterialList& Current,
                   platform::TDialogService& Dialogs, content::TLogContext& Log) {
  content::TModelProfile profile;
  if (!LoadProfile(FileName, profile, Dialogs, Log)) return false;
  // Names are compared through ProfileModelName, so a profile is recognised whether or not
  // model.cfg has been redirected.
  if (!content::SameTextIgnoringCase(profile.ModelFileName, ProfileModelName(Model))) {
    Dialogs.ShowMessage(kWrongProfileCaption, kWrongProfileText, platform::TDialogIcon::Error);
    return false;
  }
  const bool sameVersion = profile.ModelHash == Model.HashOfOriginalModel();
  if (!sameVersion && !Dialogs.AskYesNo(kOtherVersionCaption, kOtherVersionText, platform::TDialogIcon::Warning))
    return false;

  Log.Log("Reading materials from original model: " +
          (Model.OriginalFullFileName().empty() ? Model.FullFileName() : Model.OriginalFullFileName()));
  content::TTextureList textures;
  content::TMaterialList original;
  ReadOriginalMaterials(Model, textures, original);
  Log.Log("Restoring materials from original model in memory");
  // Current goes back to the untouched values before the profile is applied, so earlier edits in
  // memory do not mix with the profile's values.
  RestoreOriginalValues(original, Current);
  Log.Log("Applying profile to memory material list");
  // Indices only mean the same material in the same file version.
  profile.Apply(Current, sameVersion, &Log);
  Log.Log("Profile applied to memory material list complete");
  return true;
}

bool CopyProfileToTextures(const fs::path& FileName, const content::TModelInformation& Model,
                           content::TMaterialList& Current, const std::vector<std::string>& TextureNames,
                           platform::TDialogService& Dialogs, content::TLogContext& Log) {
  content::TModelProfile profile;
  // Unlike import, this action does not compare model names or hashes.
  if (!LoadProfile(FileName, profile, Dialogs, Log)) return false;
  content::TTextureList textures;
  content::TMaterialList original;
  ReadOriginalMaterials(Model, textures, original);
  profile.CopyFrom(original, Current, TextureNames, &Log);
  return true;
}

namespace {

void FindProfilesIn(const fs::path& Folder, const std::string& ModelName, std::vector<fs::path>& Found) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  // Entries are gathered first and then sorted by path, so the order does not depend on the order
  // the directory lists them in. An iteration error ends the listing without any report.
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  std::vector<fs::path> folders;
  for (const auto& entry : entries) {
    // A link could lead out of the folder, or round in a circle.
    if (entry.is_symlink(ec)) continue;
    if (entry.is_directory(ec)) {
      folders.push_back(entry.path());
      continue;
    }
    if (!entry.is_regular_file(ec) || Lower(entry.path().extension().string()) != kProfileExtension) continue;
    content::TModelProfile profile;
    content::TNullLogContext quiet;
    // A file that fails to load is skipped silently through the quiet log.
    if (profile.LoadFromFile(entry.path(), &quiet) && content::SameTextIgnoringCase(profile.ModelFileName, ModelName))
      Found.push_back(entry.path());
  }
  // Sub-folders are searched only after all files at this level, each in path order.
  for (const auto& folder : folders) FindProfilesIn(folder, ModelName, Found);
}

}  // namespace

std::vector<fs::path> FindProfiles(const fs::path& Folder, const std::string& ModelName) {
  std::vector<fs::path> found;
  FindProfilesIn(Folder, ModelName, found);
  return found;
}

std::string MaterialTextureName(const content::TMaterialInfo& Material, TTextureKind Kind) {
  switch (Kind) {
    case TTextureKind::Diffuse: return Material.DiffuseTexture();
    case TTextureKind::Specular: return Material.SpecularTexture();
    case TTextureKind::Bump: return Material.BumpmapTexture();
  }
  // Reached only for a Kind outside the three enumerators.
  return {};
}

std::optional<fs::path> ResolveTextureFile(const content::TAircraftInformation& Aircraft,
                                           const std::string& TextureName, const content::TContentFileSystem& Files) {
  // A plain file name only: no folder, drive or way up.
  if (TextureName.empty() || TextureName == "." || TextureName == ".." ||
      TextureName.find_first_of("\\/:") != std::string::npos)
    return std::nullopt;
  // TextureFileName may still find the file outside the expected folders. The folder check below
  // therefore applies to the file actually found, not to the name.
  const std::string file = Aircraft.TextureFileName(TextureName);
  if (file.empty()) return std::nullopt;
  const auto host = Files.ToHost(file);
  std::error_code ec;
  if (!host || !fs::is_regular_file(*host, ec)) return std::nullopt;
  std::vector<std::string> folders;
  Aircraft.TextureFolders(folders);
  for (const auto& folder : folders) {
    const auto hostFolder = Files.ToHost(folder);
    // The first texture folder that contains the file's folder decides the result. A folder that
    // does not map to the host is skipped.
    if (hostFolder && IsWithin(*hostFolder, host->parent_path())) return host;
  }
  return std::nullopt;
}

bool IsImageFile(const fs::path& File) {
  static const char* const kImages[] = {".dds", ".bmp", ".png", ".jpg", ".jpeg", ".tga", ".gif"};
  // The extension is lower-cased, so ".DDS" matches, while a file without an extension never does.
  const std::string extension = Lower(File.extension().string());
  return std::any_of(std::begin(kImages), std::end(kImages), [&](const char* e) { return extension == e; });
}

}  // namespace lumvex
