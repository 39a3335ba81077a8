/*
 * Reads the level's script project and the script units it lists. A project load reads at most
 * kMaxProjectSize bytes, converts a declared Windows code page to UTF-8 and appends the info,
 * program, unit and reference entries to the project file's lists. TVELevelScript clears itself,
 * loads the project and makes the program unit at once. Other units are made only when GetUnitF,
 * GetUnitN or GetUnitI asks for them, through FindOrMake, and are kept in FUnits for later
 * lookups. Each file name is resolved against the project's URL, and a name that does not resolve
 * gets the generated empty unit.
 */
#include "Engine/component/VELevelScript.h"

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEStrings.h"
#include "platform/codepage.h"

namespace vesk {

namespace {

// Category text passed to the event log with the warning CreateUnit writes.
constexpr std::string_view kCategory = "TVELevelScript";
// A project file is a short text; a larger one is not read.
constexpr std::int64_t kMaxProjectSize = std::int64_t{64} << 20;

// The rest of the stream in one sized read; nullopt beyond limit.
std::optional<std::string> ReadRest(TStream& stream, std::int64_t limit) {
  // Counts from the current position. A position at or past the end gives zero or less, so nothing
  // is read and an empty string comes back.
  const std::int64_t size = stream.GetSize() - stream.GetPosition();
  if (size > limit) return std::nullopt;
  std::string bytes;
  if (size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    stream.ReadBuffer(bytes.data(), size);
  }
  return bytes;
}

// pugixml detects the UTF encodings and Latin-1 itself; a declared Windows
// code page is converted first.
bool ParseProject(const std::string& bytes, pugi::xml_document& doc) {
  // The conversion check applies only when '<?xml' starts at byte 0 and the declaration lies in
  // the first 256 bytes. A byte-order mark in front leaves detection to pugixml.
  const std::string_view head(bytes.data(), std::min<std::size_t>(bytes.size(), 256));
  if (head.starts_with("<?xml")) {
    // Lower-cased so 'Windows-1252' and 'ANSI' match. With no '?>' in the head, find gives npos
    // and substr keeps the whole head. Example: encoding="Windows-1252" finds '1252' after
    // 'encoding', so the bytes are converted.
    std::string decl(head.substr(0, head.find("?>")));
    std::transform(decl.begin(), decl.end(), decl.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t enc = decl.find("encoding");
    if (enc != std::string::npos &&
        (decl.find("1252", enc) != std::string::npos || decl.find("ansi", enc) != std::string::npos)) {
      const std::string utf8 = platform::AnsiToUtf8(bytes);
      // UTF-8 is forced because the converted text still declares the code page.
      return doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
    }
  }
  return doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
}

// Gives the index of the first case-insensitive match, or -1 when nothing matches. FindOrMake runs
// it against the unit name list or the unit file list.
std::int32_t IndexOfText(const std::vector<std::string>& list, std::string_view text) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (StringEquals(list[i], text, false)) return static_cast<std::int32_t>(i);
  return -1;
}

}  // namespace

// TVEScriptUnit -----------------------------------------------------------------

void TVEScriptUnit::LoadFromURL(const TVEURL& url) {
  // When the file does not open, the unit's own file name is preferred over the URL's file name
  // for naming the generated unit.
  std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(url, false, false);
  if (stream)
    LoadFromStream(*stream);
  else
    MakeEmpty(FFileName.empty() ? url.FileName : FFileName);
}

void TVEScriptUnit::LoadFromStream(TStream& stream) {
  // With INT64_MAX as the limit, the size never causes a refusal here.
  const std::optional<std::string> bytes = ReadRest(stream, INT64_MAX);
  // An empty file leaves FSource as it was.
  if (!bytes || bytes->empty()) return;
  // Only the three-byte UTF-8 mark selects UTF-8. Every other text, including UTF-8 without the
  // mark, goes through the Windows-1252 conversion.
  if (bytes->size() >= 3 && bytes->compare(0, 3, "\xEF\xBB\xBF") == 0)
    FSource = EncodeUTF8(DecodeUTF8(std::string_view(*bytes).substr(3)));  // ill-formed bytes become U+FFFD
  else
    FSource = platform::AnsiToUtf8(*bytes);
}

void TVEScriptUnit::MakeEmpty(std::string_view fileName) {
  std::string name(fileName);
  std::replace(name.begin(), name.end(), '/', '\\');
  const std::size_t slash = name.rfind('\\');
  // Slashes are unified first. 'AI/Enemy.pas' gives 'AI', 'Sub\AI\Enemy.pas' gives 'Sub.AI', and
  // 'Enemy.v2.pas' gives 'Enemy.v2'. A folder part that trims to empty counts as no folder.
  const std::string folder = slash == std::string::npos ? std::string() : Trimmed(name.substr(0, slash));
  if (!folder.empty()) {
    FUnitName = folder;
    std::replace(FUnitName.begin(), FUnitName.end(), '\\', '.');
  } else {
    FUnitName = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::size_t dot = FUnitName.rfind('.');
    if (dot != std::string::npos) FUnitName.resize(dot);
  }
  FSource = "unit " + FUnitName + ";\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.";
}

// TVELevelScriptProjectFile ------------------------------------------------------

void TVELevelScriptProjectFile::Clear() {
  FUnitNames.clear();
  FUnitFiles.clear();
  FReferences.clear();
  FProgramFile.clear();
  FProjectName.clear();
  FOutput.clear();
  // The base URL falls back to the file root until a project loads.
  FBaseURL = TVEURLHelper::Parse("file:///");
}

bool TVELevelScriptProjectFile::LoadFromURL(const TVEURL& url) {
  std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(url, true, false);
  if (!stream) return false;
  // A file larger than kMaxProjectSize is refused without being read, and false is returned.
  const std::optional<std::string> bytes = ReadRest(*stream, kMaxProjectSize);
  return bytes && LoadFromBytes(*bytes, url);
}

bool TVELevelScriptProjectFile::LoadFromBytes(const std::string& bytes, const TVEURL& url) {
  pugi::xml_document doc;
  if (!ParseProject(bytes, doc)) return false;
  // Missing elements read as empty strings, so a project without info, program or units still
  // loads and returns true.
  const pugi::xml_node root = doc.document_element();
  const pugi::xml_node info = root.child("info");
  FProjectName = info.child("name").text().as_string();
  FOutput = info.child("output").text().as_string();
  FProgramFile = root.child("program").child("file").text().as_string();
  // Names and files are appended in pairs, so FUnitNames and FUnitFiles keep equal lengths and one
  // index addresses both. Nothing is cleared first.
  for (const pugi::xml_node unit : root.child("units").children("unit")) {
    FUnitNames.emplace_back(unit.child("name").text().as_string());
    FUnitFiles.emplace_back(unit.child("file").text().as_string());
  }
  for (const pugi::xml_node ref : root.child("references").children("ref"))
    FReferences.emplace_back(ref.attribute("value").as_string());
  // The base URL changes only on success, after the lists are filled.
  FBaseURL = url;
  return true;
}

// TVELevelScript ------------------------------------------------------------------

void TVELevelScript::Clear() {
  FProjectFile.Clear();
  FProgramUnit.reset();
  FUnits.clear();
}

bool TVELevelScript::LoadFromURL(const TVEURL& url) {
  // Clearing first keeps the appending project loader from mixing in the previous project's
  // entries.
  Clear();
  // This is set before the project loads, so CreateUnit resolves against this URL.
  FBaseURL = url;
  if (!FProjectFile.LoadFromURL(url)) return false;
  // The program unit gets an empty unit name. CreateUnit always returns a unit, so the result
  // depends only on the project load.
  FProgramUnit = CreateUnit(FProjectFile.ProgramFile(), {});
  return FProgramUnit != nullptr;
}

std::unique_ptr<TVEScriptUnit> TVELevelScript::CreateUnit(std::string_view fileName, std::string_view unitName) const {
  auto unit = std::make_unique<TVEScriptUnit>(std::string(fileName), std::string(unitName));
  // The name is resolved against this object's base URL. When no URL comes back, the file is not
  // opened.
  const std::optional<TVEURL> url = ContainedFileURL(FBaseURL, fileName);
  if (url) {
    unit->LoadFromURL(*url);
    return unit;
  }
  // An empty name gets the empty unit without a warning. The message is built only when level 2
  // would be logged.
  if (!fileName.empty()) {
    TVELoggerPool& log = VEEventLog();
    if (log.WillLog(2))
      log.Warning(kCategory, "Script file outside the project folder not opened: " + std::string(fileName));
  }
  unit->MakeEmpty(fileName);
  return unit;
}

TVEScriptUnit* TVELevelScript::FindOrMake(std::string_view name, bool byFile) {
  // Searches newest first, so of two loaded units with the same name the later one wins. The
  // program unit is not in FUnits and is not found here.
  for (auto it = FUnits.rbegin(); it != FUnits.rend(); ++it)
    if (StringEquals(byFile ? (*it)->FileName() : (*it)->UnitName(), name, false)) return it->get();
  const auto& files = FProjectFile.UnitFiles();
  // The list searched depends on the lookup kind, but the file always comes from UnitFiles at the
  // same index, which the paired load keeps in range.
  const std::int32_t i = IndexOfText(byFile ? files : FProjectFile.UnitNames(), name);
  if (i < 0) return nullptr;
  const std::string& file = files[static_cast<std::size_t>(i)];
  // A unit whose file is missing is renamed after its file: look for it by file too.
  if (!byFile)
    for (auto it = FUnits.rbegin(); it != FUnits.rend(); ++it)
      if (StringEquals((*it)->FileName(), file, false)) return it->get();
  // The unit is made with the project's unit name for that index and then kept. The pointer stays
  // valid as FUnits grows, because only the owning pointers move.
  FUnits.push_back(CreateUnit(file, FProjectFile.UnitNames()[static_cast<std::size_t>(i)]));
  return FUnits.back().get();
}

TVEScriptUnit* TVELevelScript::GetUnitF(std::string_view fileName) { return FindOrMake(fileName, true); }

TVEScriptUnit* TVELevelScript::GetUnitN(std::string_view unitName) { return FindOrMake(unitName, false); }

// Example: with three unit files, index 3 gives nil. If a file is listed twice, both indexes
// resolve to the unit of its first listing.
TVEScriptUnit* TVELevelScript::GetUnitI(std::int32_t index) {
  if (index < 0 || index >= static_cast<std::int32_t>(FProjectFile.UnitFiles().size())) return nullptr;
  return GetUnitF(FProjectFile.UnitFiles()[static_cast<std::size_t>(index)]);
}

}  // namespace vesk
