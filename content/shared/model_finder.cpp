/*
 * Reads model.cfg, aircraft.cfg and sim.cfg files into model and aircraft records, redirects a
 * model.cfg entry to an edited copy and back, and walks SimObjects folders to collect and link
 * them. Execute maps the folder to the host and ScanFolder recurses in name order; AddModel makes
 * up to one exterior and one cockpit record per model.cfg, and AddAircraft makes one record per
 * fltsim section. Combine then links aircraft to models through the lowercased folder names both
 * compute in Load. Every model name passes IsSafeModelName before it is resolved or written, and
 * each edit rereads, saves and reloads the file.
 */
#include "content/model_finder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "cfg_file.h"
#include "content/sha1.h"
#include "content/ui_helpers.h"
#include "platform/ini_document.h"
#include "text_util.h"

namespace content {

namespace {

constexpr std::string_view kModelsSection = "models";

// Folder part of a Windows file name with a trailing delimiter, so a file name can be appended
// directly.
std::string FolderOf(const std::string& windowsFile) {
  return text::WithTrailingDelimiter(text::ExtractFileDir(windowsFile));
}

// Throws instead of returning empty, so callers stop before touching any field when the file
// cannot be mapped or read.
CfgDocument LoadCfgOrThrow(const TContentFileSystem& files, const std::string& file) {
  const auto host = files.ToHost(file);
  if (!host) throw std::runtime_error("not a path of the simulator's drives: " + file);
  std::string error;
  auto cfg = LoadCfgFile(*host, &error);
  if (!cfg) throw std::runtime_error("cannot read " + file + ": " + error);
  return std::move(*cfg);
}

// When the mapping fails, the message carries an empty error text.
void SaveCfgOrThrow(const TContentFileSystem& files, const CfgDocument& cfg, const std::string& file) {
  const auto host = files.ToHost(file);
  std::string error;
  if (!host || !SaveCfgFile(cfg, *host, &error))
    throw std::runtime_error("cannot write " + file + ": " + error);
}

// True when the text's last line has no line end and sets `key`.
bool LastLineIsKey(std::string_view text, std::string_view key) {
  // A last line that ends in a line break is complete. Example: "a=1\r\nnormal_backup=x" finds
  // '\n' at index 4, takes "normal_backup=x", and matches the key "normal_backup".
  if (text.empty() || text.back() == '\n' || text.back() == '\r') return false;
  const std::size_t start = text.find_last_of("\r\n");
  const std::string_view line = text.substr(start == std::string_view::npos ? 0 : start + 1);
  const std::size_t eq = line.find('=');
  return eq != std::string_view::npos && text::EqualsNoCase(text::Trim(line.substr(0, eq)), key);
}

// Stable, so records with equal names keep their scan order.
template <class T, class Less>
void SortRecords(std::vector<std::unique_ptr<T>>& list, Less less) {
  // The comparator receives the records, not the owning pointers.
  std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) { return less(*a, *b); });
}

std::string RefusedNameMessage(std::string_view name, std::string_view cfgFile) {
  return "Refused model name \"" + std::string(name) + "\" in " + std::string(cfgFile) +
         ": it leads outside the model folder";
}

}  // namespace

bool IsSafeModelName(std::string_view name) {
  // A colon refuses drive-qualified names such as "C:x"; a leading delimiter refuses rooted ones.
  if (name.empty() || name.find(':') != std::string_view::npos) return false;
  if (text::IsPathDelimiter(name.front())) return false;
  std::size_t depth = 0;
  std::size_t start = 0;
  // The "<=" also reads the part after the last delimiter; a trailing delimiter gives an empty
  // part, which is skipped.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !text::IsPathDelimiter(name[end])) ++end;
    const std::string_view part = name.substr(start, end - start);
    // Example: "a\..\b" goes to depth 1, 0, 1 and is accepted; "..\b" reaches ".." at depth 0 and
    // is refused.
    if (part == "..") {
      if (depth == 0) return false;
      --depth;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  // The name must end below the folder: "." and "a\.." name the folder itself and are refused.
  return depth > 0;
}

namespace {

constexpr std::string_view kModelExtension = ".mdl";

bool HasModelExtension(std::string_view name) {
  // The comparison ignores letter case, so "x.MDL" counts.
  return name.size() >= kModelExtension.size() &&
         text::EqualsNoCase(name.substr(name.size() - kModelExtension.size()), kModelExtension);
}

}  // namespace

// Example: "plane.MDL" gives "plane_modified.MDL", keeping the extension's case; "plane" gives
// "plane_modified".
std::string ModifiedModelName(std::string_view rawModelName) {
  if (HasModelExtension(rawModelName)) {
    const std::size_t cut = rawModelName.size() - kModelExtension.size();
    return std::string(rawModelName.substr(0, cut)) + "_modified" + std::string(rawModelName.substr(cut));
  }
  return std::string(rawModelName) + "_modified";
}

std::string ModifiedModelFileName(std::string_view originalFullFileName) {
  // The same rule as for the name: model.cfg finds its model as entry or
  // entry + ".mdl", so "_modified" may go before ".mdl" only; in front of any
  // other extension the entry would no longer name the copy.
  return ModifiedModelName(originalFullFileName);
}

// ---------------------------------------------------------------------------
// TModelInformation

TModelInformation::TModelInformation(ContentFiles files, std::string ModelCfgFile, bool VCMode)
    : CfgFile(std::move(ModelCfgFile)), files_(std::move(files)), FVCMode(VCMode) {}

namespace {

// IsValid on a model.cfg read already (at HostFile).
bool IsValidModelCfg(const TContentFileSystem& files, const std::string& FileName,
                     const std::filesystem::path& HostFile, const CfgDocument& cfg, bool VCMode) {
  // Without [models] the file is simply not a model, with no log line.
  if (!cfg.ini.HasSection(kModelsSection)) return false;
  const std::string key = VCMode ? "interior" : "normal";
  const auto name = cfg.ini.Value(kModelsSection, key);
  // An empty entry names no model; it is no attempt to leave the folder.
  if (!name || name->empty()) return false;
  // The backup names the untouched model, whose "_modified" sibling Save
  // writes, so it must stay inside the folder as well.
  const std::string backup = cfg.ini.ValueOr(kModelsSection, key + "_backup", "");
  // The entry is always checked and the backup only when it is non-empty; the first unsafe name is
  // logged and ends the check.
  for (const std::string* candidate : {&*name, &backup}) {
    if (candidate == &backup && backup.empty()) continue;
    if (!IsSafeModelName(*candidate)) {
      files.Log(RefusedNameMessage(*candidate, FileName));
      return false;
    }
  }
  // The name stays inside the folder (checked above), so it resolves from the
  // folder already found on disk rather than again from the drive's root.
  const std::filesystem::path folder = HostFile.parent_path();
  std::error_code ec;
  // The ".mdl" form is tried first, then the bare entry, because an entry may leave out the
  // extension.
  return std::filesystem::is_regular_file(platform::ResolveCaseInsensitive(folder, *name + ".mdl"), ec) ||
         std::filesystem::is_regular_file(platform::ResolveCaseInsensitive(folder, *name), ec);
}

}  // namespace

// Mapping or read failures count as invalid rather than throwing.
bool TModelInformation::IsValid(const TContentFileSystem& files, const std::string& FileName,
                                bool VCMode) {
  const auto host = files.ToHost(FileName);
  if (!host) return false;
  const auto cfg = LoadCfgFile(*host);
  return cfg && IsValidModelCfg(files, FileName, *host, *cfg, VCMode);
}

// ".mdl" is added only when that file exists; otherwise the bare name comes back whether or not it
// exists. Example: entry "cub" in "C:\S\Cub\model\model.cfg" with cub.mdl present gives
// "C:\S\Cub\model\cub.mdl".
std::string TModelInformation::ModelFileOf(const std::string& name, const std::filesystem::path* hostFolder) const {
  const std::string file = FolderOf(CfgFile) + name;
  bool withExtension;
  // With hostFolder the check uses the disk folder the scan already found; without it, the check
  // goes through the mapper from the Windows text.
  if (hostFolder) {
    // Names that would leave the folder are refused before this.
    std::error_code ec;
    withExtension = std::filesystem::is_regular_file(platform::ResolveCaseInsensitive(*hostFolder, name + ".mdl"), ec);
  } else {
    withExtension = Files().FileExists(file + ".mdl");
  }
  return withExtension ? file + ".mdl" : file;
}

// A fresh read has no host folder, so model files resolve through the mapper.
void TModelInformation::Load() { LoadFrom(LoadCfgOrThrow(Files(), CfgFile), nullptr); }

void TModelInformation::LoadFrom(const CfgDocument& cfg, const std::filesystem::path* hostFolder) {
  // A present but empty entry fails IsSafeModelName below and is refused like one that leaves the
  // folder.
  const auto raw = cfg.ini.Value(kModelsSection, Key());
  if (!raw) throw std::runtime_error(CfgFile + " has no [models] " + Key());
  const std::string backup = cfg.ini.ValueOr(kModelsSection, Key() + "_backup", "");
  // All checks run before any field is assigned, so a refused file leaves the record's earlier
  // values in place.
  for (const std::string* name : {&*raw, &backup}) {
    if (name == &backup && backup.empty()) continue;
    if (!IsSafeModelName(*name)) {
      Files().Log(RefusedNameMessage(*name, CfgFile));
      throw std::runtime_error(RefusedNameMessage(*name, CfgFile));
    }
  }
  // With no backup, or a backup equal to the entry, the original file name is the current one.
  FRawModelName = *raw;
  FOriginalModelName = backup;
  FFullFileName = ModelFileOf(FRawModelName, hostFolder);
  // Letter case counts: a backup differing only in case names another file
  // on a case-sensitive disk, and the untouched name is what was stored.
  FOriginalFullFileName = (!FOriginalModelName.empty() && FOriginalModelName != FRawModelName)
                              ? ModelFileOf(FOriginalModelName, hostFolder)
                              : FFullFileName;

  // Example: "C:\S\Cub\model\cub.mdl" gives folder "...\Cub\model", parent "...\Cub" and
  // DisplayName "Cub\model\cub.mdl".
  const std::string model = NormalizePath(FFullFileName);
  const std::string folder = text::ExtractFileDir(model);
  const std::string parent = text::ExtractFileDir(folder);
  DisplayName = text::ExtractFileName(parent) + "\\" + text::ExtractFileName(folder) + "\\" +
                text::ExtractFileName(model);
  // The model file's lowercased folder, e.g. "c:\s\cub\model", is what Combine compares with an
  // aircraft's "model" or "model.<name>" folder.
  ModelMatchFileName = NormalizePath(text::LowerAscii(folder));
  // The model.cfg's own folder is not normalised; it differs from the primary name when the entry
  // points into a subfolder.
  SecondaryModelMatchFileName = text::LowerAscii(text::ExtractFileDir(CfgFile));
}

void TModelInformation::SetNewModel(const std::string& newFileName) {
  // The name is checked before the file is read, so a refused name writes nothing.
  if (!IsSafeModelName(newFileName))
    throw std::invalid_argument(RefusedNameMessage(newFileName, CfgFile));
  CfgDocument cfg = LoadCfgOrThrow(Files(), CfgFile);
  const std::string backupKey = Key() + "_backup";
  // The backup is written only when the file has none, so a second redirect keeps the first
  // untouched name.
  if (cfg.ini.ValueOr(kModelsSection, backupKey, "").empty()) {
    if (!FOriginalModelName.empty()) {
      // Redirected when loaded, but the backup has gone from the file since:
      // the untouched name we know must not be lost.
      cfg.ini.SetValue(kModelsSection, backupKey, FOriginalModelName);
    } else {
      // The name as the file spells it, quotes included, so that Restore can
      // put the line back byte for byte.
      const auto raw = cfg.ini.RawValue(kModelsSection, Key());
      // The raw text is used only while its parsed value still equals the loaded name; otherwise
      // the loaded name is written.
      const bool same = raw && cfg.ini.Value(kModelsSection, Key()) == FRawModelName;
      cfg.ini.SetValue(kModelsSection, backupKey, same ? *raw : FRawModelName);
    }
  }
  cfg.ini.SetValue(kModelsSection, Key(), newFileName);
  // Load after saving refreshes every field, including FOriginalModelName from the backup just
  // written.
  SaveCfgOrThrow(Files(), cfg, CfgFile);
  Load();
}

bool TModelInformation::RestoreOriginalModel() {
  // With no backup loaded, the file is not read at all.
  if (FOriginalModelName.empty()) return false;
  CfgDocument cfg = LoadCfgOrThrow(Files(), CfgFile);
  const std::string backupKey = Key() + "_backup";
  // When SetNewModel appended the backup as a last line without a line end,
  // it gave the line before it one; take that back, so the file returns to
  // its bytes.
  const bool backupEndsFile = LastLineIsKey(cfg.ini.Text(), backupKey);
  // The backup as written (quotes kept), when it is still the one loaded.
  const auto rawBackup = cfg.ini.RawValue(kModelsSection, backupKey);
  // The raw backup text is reused only if it still parses to the loaded original name.
  const bool same = rawBackup && cfg.ini.Value(kModelsSection, backupKey) == FOriginalModelName;
  cfg.ini.SetValue(kModelsSection, Key(), same ? *rawBackup : FOriginalModelName);
  cfg.ini.RemoveKey(kModelsSection, backupKey);
  // Example: "normal=a\r\nnormal_backup=b" had "\r\n" added by the redirect; after the key is
  // removed the trailing "\r\n" is cut and the text is reparsed.
  if (backupEndsFile) {
    std::string restored = cfg.ini.Text();
    if (restored.ends_with("\r\n"))
      restored.resize(restored.size() - 2);
    else if (restored.ends_with('\n') || restored.ends_with('\r'))
      restored.pop_back();
    cfg.ini = platform::IniDocument::Parse(restored);
  }
  SaveCfgOrThrow(Files(), cfg, CfgFile);
  // This is cleared before Load, so even if Load throws the record no longer claims a backup that
  // the saved file lacks.
  FOriginalModelName.clear();
  Load();
  return true;
}

std::string TModelInformation::HashOfOriginalModel() const {
  // OpenOriginalModel throws rather than returning an unopened stream, and SHA1OfStream throws on
  // read errors.
  const auto stream = OpenOriginalModel();
  return SHA1OfStream(*stream);
}

bool TModelInformation::TDisplayNameComparer::operator()(const TModelInformation& a,
                                                         const TModelInformation& b) const {
  // CompareNoCase gives a strict weak order, which stable_sort requires.
  return text::CompareNoCase(a.DisplayName, b.DisplayName) < 0;
}

void TModelInformation::TDisplayNameComparer::Sort(std::vector<std::unique_ptr<TModelInformation>>& List) {
  SortRecords(List, TDisplayNameComparer{});
}

std::unique_ptr<std::istream> TFileModelInformation::OpenFile(const std::string& windowsPath) const {
  const auto host = Files().ToHost(windowsPath);
  if (!host) throw std::runtime_error("not a path of the simulator's drives: " + windowsPath);
  // A folder opens as a stream that reads as empty: its "hash" would pass
  // for the digest of an empty model.
  std::error_code ec;
  // A missing file and a folder are both rejected here before any stream is made.
  if (!std::filesystem::is_regular_file(*host, ec)) throw std::runtime_error("no model file " + windowsPath);
  // Binary mode passes the bytes to the hash unchanged by line-end translation.
  auto stream = std::make_unique<std::ifstream>(*host, std::ios::binary);
  if (!*stream) throw std::runtime_error("cannot open " + windowsPath);
  return stream;
}

std::unique_ptr<std::istream> TFileModelInformation::OpenOriginalModel() const {
  // Falls back to the current model when no original file name is set.
  return OpenFile(OriginalFullFileName().empty() ? FullFileName() : OriginalFullFileName());
}

std::unique_ptr<std::istream> TFileModelInformation::OpenModel() const {
  return OpenFile(FullFileName());
}

// ---------------------------------------------------------------------------
// TAircraftInformation

TAircraftInformation::TAircraftInformation(ContentFiles files, std::string CfgFile, std::string Key,
                                           const platform::IniDocument& Ini)
    : CfgFile(std::move(CfgFile)), Key(std::move(Key)), files_(std::move(files)) {
  Load(Ini);
}

std::string TAircraftInformation::Unquote(std::string_view Text) {
  // Example: '  "Cessna 172"  ' gives 'Cessna 172'. Only a leading quote starts unquoting; a lone
  // trailing quote stays.
  std::string s = text::Trim(Text);
  if (s.empty() || s.front() != '"') return s;
  s.erase(0, 1);
  if (!s.empty() && s.back() == '"') s.pop_back();
  return text::Trim(s);
}

void TAircraftInformation::Load(const platform::IniDocument& Ini) {
  // Missing keys read as empty.
  const auto value = [&](std::string_view name) { return Ini.ValueOr(Key, name, ""); };
  Name = value("title");
  Model = value("model");
  CreatedBy = Unquote(value("ui_createdby"));
  Manufacture = Unquote(value("ui_manufacturer"));
  UiType = Unquote(value("ui_type"));
  // A missing ui_variation falls back to title; a short name that is empty or equals atc_id is
  // also replaced by the title.
  ShortName = Unquote(Ini.ValueOr(Key, "ui_variation", Name));
  Sim = Unquote(value("sim"));
  // Underscores in sim become spaces.
  std::replace(Sim.begin(), Sim.end(), '_', ' ');
  TextureFolder = value("texture");
  if (ShortName.empty() || text::EqualsNoCase(ShortName, Unquote(value("atc_id")))) ShortName = Name;
  // Example: "C:\S\Cub\aircraft.cfg" with model=float gives "c:\s\cub\model.float", the form
  // TModelInformation's match name takes.
  std::string match = FolderOf(CfgFile) + "model";
  if (!Model.empty()) match += "." + Model;
  ModelMatchFileName = NormalizePath(text::LowerAscii(match));
}

void TAircraftInformation::TextureFolders(std::vector<std::string>& Target) const {
  std::string folder = FolderOf(CfgFile) + "Texture";
  if (!TextureFolder.empty()) folder += "." + TextureFolder;
  folder += "\\";
  Target.push_back(folder);
  const auto host = files_->ToHost(folder + "texture.cfg");
  // Without a readable texture.cfg with [fltsim], only the aircraft's own folder is listed.
  if (!host || !files_->FileExists(folder + "texture.cfg")) return;
  const auto cfg = LoadCfgFile(*host);
  if (!cfg || !cfg->ini.HasSection("fltsim")) return;
  // Fallbacks 1 to 9 are read in order and stop at the first empty one. Text after a tab is
  // dropped. Each path is taken relative to the texture folder, so "..\texture" from
  // "...\Cub\Texture.red\" becomes "...\Cub\texture\".
  for (int i = 1; i <= 9; ++i) {
    std::string v = text::Trim(cfg->ini.ValueOr("fltsim", "fallback." + std::to_string(i), ""));
    if (v.empty()) break;
    if (const std::size_t tab = v.find('\t'); tab != std::string::npos) v = text::Trim(v.substr(0, tab));
    if (!v.empty()) Target.push_back(text::WithTrailingDelimiter(NormalizePath(folder + v)));
  }
}

std::string TAircraftInformation::MissingModelFileName(bool VCMode) const {
  std::string folder = FolderOf(CfgFile) + "model";
  if (!Model.empty()) folder += "." + Model;
  folder += "\\";
  const auto host = files_->ToHost(folder + "model.cfg");
  const auto cfg = host ? LoadCfgFile(*host) : std::nullopt;
  if (!cfg) return {};
  const auto name = cfg->ini.Value(kModelsSection, VCMode ? "interior" : "normal");
  // An empty or unsafe entry gives an empty result without a log line.
  if (!name || name->empty() || !IsSafeModelName(*name)) return {};
  const std::string file = folder + *name;
  if (files_->FileExists(file) || files_->FileExists(file + ".mdl")) return {};
  // Example: entry "cub" with neither "cub" nor "cub.mdl" present gives "...\model\cub.mdl".
  return HasModelExtension(file) ? file : file + std::string(kModelExtension);
}

std::string TAircraftInformation::TextureFileName(const std::string& FileName) const {
  if (FileName.empty()) return {};
  std::vector<std::string> folders;
  TextureFolders(folders);
  return TextureFileName(FileName, folders);
}

std::string TAircraftInformation::TextureFileName(const std::string& FileName,
                                                  const std::vector<std::string>& PathList) const {
  // Folders are tried in list order, and within each the candidates in this order. Example:
  // "cub.bmp" tries "cub.bmp", "cub.dds", "cub.bmp.dds", "cub.bmp.bmp", then "cub.bmp" again.
  for (const auto& folder : PathList) {
    const std::string file = folder + FileName;
    for (const std::string& candidate :
         {file, text::ChangeFileExt(file, ".dds"), file + ".dds", file + ".bmp", text::ChangeFileExt(file, ".bmp")})
      if (files_->FileExists(candidate)) return candidate;
  }
  return {};
}

bool TAircraftInformation::TShortNameComparer::operator()(const TAircraftInformation& a,
                                                          const TAircraftInformation& b) const {
  return text::CompareNoCase(a.ShortName, b.ShortName) < 0;
}

void TAircraftInformation::TShortNameComparer::Sort(
    std::vector<std::unique_ptr<TAircraftInformation>>& List) {
  SortRecords(List, TShortNameComparer{});
}

bool TAircraftInformation::TUiTypeComparer::operator()(const TAircraftInformation& a,
                                                       const TAircraftInformation& b) const {
  return text::CompareNoCase(a.UiType, b.UiType) < 0;
}

void TAircraftInformation::TUiTypeComparer::Sort(std::vector<std::unique_ptr<TAircraftInformation>>& List) {
  SortRecords(List, TUiTypeComparer{});
}

// ---------------------------------------------------------------------------
// TDirectoryScanner

void TDirectoryScanner::Run(const ContentFiles& files, const std::string& Path, TScannerContext& Target) {
  // A fresh scanner for one walk; the records go to Target.
  TDirectoryScanner scanner(files);
  scanner.Execute(Path, Target);
}

void TDirectoryScanner::Execute(const std::string& Path, TScannerContext& Target) {
  const auto host = files_->ToHost(Path);
  // An unmapped path is logged and skipped rather than thrown.
  if (!host) {
    files_->Log("Cannot scan " + Path + ": not a path of the simulator's drives");
    return;
  }
  // The trailing delimiter lets entry names append directly during recursion.
  ScanFolder(text::WithTrailingDelimiter(Path), *host, Target);
}

void TDirectoryScanner::ScanFolder(const std::string& Folder, const std::filesystem::path& HostFolder,
                                   TScannerContext& Target) {
  for (const auto& entry : platform::ListDirectorySorted(HostFolder)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name == "." || name == "..") continue;
    std::error_code ec;
    // A linked folder could lead back up the tree; it is never followed.
    if (entry.is_symlink(ec)) {
      // A link to a folder is skipped; a link to a file falls through to the name check below.
      if (std::filesystem::is_directory(entry.path(), ec)) continue;
    } else if (entry.is_directory(ec)) {
      // Recursion depth follows folder depth; the Windows text and the host path grow in step.
      ScanFolder(Folder + name + "\\", entry.path(), Target);
      continue;
    }
    // Only these three file names, compared without regard to letter case, create records.
    if (text::EqualsNoCase(name, "model.cfg"))
      AddModel(Folder + name, entry.path(), Target);
    else if (text::EqualsNoCase(name, "aircraft.cfg") || text::EqualsNoCase(name, "sim.cfg"))
      AddAircraft(Folder + name, entry.path(), Target);
  }
}

// Any exception from parsing, checks or record building is logged and skips only this file.
void TDirectoryScanner::AddModel(const std::string& FileName, const std::filesystem::path& HostFile,
                                 TScannerContext& Target) {
  // One unreadable model.cfg must not end the scan of all the others.
  try {
    // Read once for both views, from where the walk found it.
    const auto cfg = LoadCfgFile(HostFile);
    // An unreadable model.cfg is dropped without a log line, unlike an unreadable aircraft.cfg.
    if (!cfg) return;
    std::unique_ptr<TModelInformation> normal, vc;
    if (IsValidModelCfg(*files_, FileName, HostFile, *cfg, false))
      normal = std::make_unique<TFileModelInformation>(files_, FileName, false, *cfg, HostFile);
    if (IsValidModelCfg(*files_, FileName, HostFile, *cfg, true))
      vc = std::make_unique<TFileModelInformation>(files_, FileName, true, *cfg, HostFile);
    // The cockpit record takes the exterior's match name, so an interior in a subfolder such as
    // "vc\cub_vc" still links to the aircraft of the exterior's folder.
    if (normal && vc) vc->ModelMatchFileName = normal->ModelMatchFileName;
    if (normal) Target.Models.push_back(std::move(normal));
    if (vc) Target.VCModels.push_back(std::move(vc));
  } catch (const std::exception& e) {
    files_->Log(std::string("Skipped ") + FileName + ": " + e.what());
  }
}

void TDirectoryScanner::AddAircraft(const std::string& FileName, const std::filesystem::path& HostFile,
                                    TScannerContext& Target) {
  std::string error;
  const auto cfg = LoadCfgFile(HostFile, &error);
  if (!cfg) {
    files_->Log("Skipped " + FileName + ": " + error);
    return;
  }
  if (cfg->ini.HasSection("GENERAL")) {
    const std::string category = cfg->ini.ValueOr("GENERAL", "Category", "");
    // Only a non-empty Category other than airplane or Helicopter drops the file; a missing
    // [GENERAL] or Category keeps it.
    if (!category.empty() && !text::EqualsNoCase(category, "airplane") &&
        !text::EqualsNoCase(category, "Helicopter"))
      return;
  }
  // Each section starting with "fltsim." in any case becomes one record, in the order Sections
  // lists them.
  for (const auto& section : cfg->ini.Sections())
    if (text::StartsWithNoCase(section, "fltsim."))
      Target.Aircrafts.push_back(std::make_unique<TAircraftInformation>(files_, FileName, section, cfg->ini));
}

void TDirectoryScanner::Combine(TScannerContext& Context) {
  using Map = std::unordered_map<std::string, const TModelInformation*>;
  // When two models share a match name, the later one in scan order wins.
  const auto mapBy = [](const std::vector<std::unique_ptr<TModelInformation>>& list, auto field) {
    Map map;
    for (const auto& model : list) map[(*model).*field] = model.get();
    return map;
  };
  // With no match, the slot is left as it was.
  const auto link = [](const Map& map, const std::string& name, const TModelInformation*& slot) {
    if (const auto it = map.find(name); it != map.end()) slot = it->second;
  };

  // Exterior and cockpit models are linked independently, so an aircraft can gain one without the
  // other.
  const Map models = mapBy(Context.Models, &TModelInformation::ModelMatchFileName);
  for (auto& aircraft : Context.Aircrafts) link(models, aircraft->ModelMatchFileName, aircraft->ModelItem);
  const Map vcModels = mapBy(Context.VCModels, &TModelInformation::ModelMatchFileName);
  for (auto& aircraft : Context.Aircrafts) link(vcModels, aircraft->ModelMatchFileName, aircraft->VCItem);

  // Second chance by the model.cfg's own folder, for aircraft left without an
  // exterior model.
  const Map byCfg = mapBy(Context.Models, &TModelInformation::SecondaryModelMatchFileName);
  // In this pass a found cockpit model replaces one from the first pass; aircraft that already
  // have an exterior model are skipped.
  const Map vcByCfg = mapBy(Context.VCModels, &TModelInformation::SecondaryModelMatchFileName);
  for (auto& aircraft : Context.Aircrafts) {
    if (aircraft->ModelItem) continue;
    link(byCfg, aircraft->ModelMatchFileName, aircraft->ModelItem);
    link(vcByCfg, aircraft->ModelMatchFileName, aircraft->VCItem);
  }
}

}  // namespace content
