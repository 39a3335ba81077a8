/*
 * Builds the aircraft list the UI shows and filters it. Scan clears every list, runs the
 * installed-aircraft scan and hands its context to Assign, which moves in the models, VC models
 * and aircraft and sorts them. UpdateDisplay then picks from FAircraftList the entries that have a
 * model or VC item and match the search words and the type filter, and stores raw pointers to them
 * in FDisplayAircrafts. Because those pointers point into FAircraftList's entries,
 * FDisplayAircrafts is cleared wherever FAircraftList is replaced. SimulatorNotFoundText explains
 * a missing simulator root, and TypeFilterNames lists the distinct simulator types.
 */
#include "Logic.AircraftList.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "content/aircraft_scan.h"
#include "content/content_environment.h"
#include "content/model_locations.h"

namespace lumvex {

namespace {

// Titles are UTF-8 and may hold letters beyond ASCII.
QString Lower(std::string_view Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())).toLower();
}

// Compares through QString, so letters beyond ASCII are also compared without case.
bool EqualNoCase(const std::string& A, const std::string& B) {
  return QString::fromStdString(A).compare(QString::fromStdString(B), Qt::CaseInsensitive) == 0;
}

// Characters up to the blank, as the toolkit's trim removes them.
std::string_view Trim(std::string_view Text) {
  while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= ' ') Text.remove_prefix(1);
  while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ') Text.remove_suffix(1);
  return Text;
}

// Blank words are skipped: "a  b" splits into "a", "" and "b", and the empty word must not decide
// the match.
bool FieldHoldsAll(const std::vector<std::string>& Words, std::string_view Field) {
  for (const auto& word : Words) {
    if (Trim(word).empty()) continue;
    if (!ContainsWord(word, Field)) return false;
  }
  return true;
}

}  // namespace

// Example: "  Cessna  172 " is trimmed and lowered to "cessna  172", which splits into "cessna",
// "" and "172"; blank text gives no words.
std::vector<std::string> SearchWords(std::string_view Text) {
  const QString text = Lower(Trim(Text));
  std::vector<std::string> words;
  if (text.isEmpty()) return words;
  for (const QString& word : text.split(QLatin1Char(' '))) words.push_back(word.toStdString());
  return words;
}

// Only Text is lowered, so Word must already be lower case, as SearchWords makes it.
bool ContainsWord(std::string_view Word, std::string_view Text) {
  return Lower(Text).contains(QString::fromUtf8(Word.data(), static_cast<qsizetype>(Word.size())));
}

// All the words must occur in one field; words spread over Name and UiType do not match. With no
// words, every entry matches.
bool MatchesWords(const content::TAircraftInformation& Entry, const std::vector<std::string>& Words) {
  if (Words.empty()) return true;
  return FieldHoldsAll(Words, Entry.Name) || FieldHoldsAll(Words, Entry.ShortName) ||
         FieldHoldsAll(Words, Entry.UiType);
}

std::string SimulatorNotFoundText(const content::TContentEnvironment& Environment) {
  const std::filesystem::path& prefix = Environment.Files()->Mapper().Prefix();
  std::error_code error;
  // The error_code overload reports failure as false instead of throwing.
  if (!std::filesystem::is_directory(prefix, error))
    return "The Wine prefix " + prefix.string() +
           " does not exist, so no aircraft can be listed. Set WINEPREFIX to the prefix the simulator is "
           "installed in.";
  const auto services = content::TLocationServices::Of(Environment);
  // An empty text means the simulator root was found and there is nothing to explain.
  if (!content::locations::GetSimulatorRoot(services).empty()) return {};
  const std::string shortList = ": only the aircraft of add-on packages are listed.";
  std::string root = content::locations::ReadSetupPath(services.registry, content::kSimulatorKey);
  if (root.empty()) root = content::locations::ReadSetupPath(services.registry, content::kSimulatorContentKey);
  if (root.empty())
    return "The registry of the Wine prefix " + prefix.string() + " has no key " +
           content::locations::RegistryKeyName(content::kSimulatorKey) + " naming the simulator's folder (SetupPath)" +
           shortList;
  // Drops the last character, so "C:\P3D\" becomes "C:\P3D", matching how "SimObjects" is appended
  // to root directly.
  const std::string folder = root.substr(0, root.size() - 1);
  // The message names the deepest missing folder: SimObjects if the folder exists, otherwise the
  // folder itself.
  const std::string missing = services.files.DirectoryExists(folder) ? root + "SimObjects" : folder;
  const auto host = services.files.ToHost(missing);
  return "The simulator's folder " + missing + (host ? " (" + host->string() + ")" : std::string()) +
         " does not exist" + shortList;
}

void TAircraftList::Scan(const content::TContentEnvironment& Environment) {
  // Cleared first because it holds pointers into the FAircraftList entries that are about to be
  // released.
  FDisplayAircrafts.clear();
  FModelList.clear();
  FAircraftList.clear();
  FVCList.clear();
  content::TScannerContext context;
  content::ScanInstalledAircraft(Environment, context);
  Assign(std::move(context));
}

void TAircraftList::Assign(content::TScannerContext Context) {
  FDisplayAircrafts.clear();
  FModelList = std::move(Context.Models);
  FVCList = std::move(Context.VCModels);
  FAircraftList = std::move(Context.Aircrafts);
  content::TModelInformation::TDisplayNameComparer::Sort(FModelList);
  content::TModelInformation::TDisplayNameComparer::Sort(FVCList);
  // Both sorts are stable: the UI type groups keep their short-name order.
  content::TAircraftInformation::TShortNameComparer::Sort(FAircraftList);
  content::TAircraftInformation::TUiTypeComparer::Sort(FAircraftList);
}

std::vector<std::string> TAircraftList::TypeFilterNames() const {
  std::vector<std::string> names;
  // Deduplicated without case; the first spelling met is the one kept.
  for (const auto& entry : FAircraftList)
    if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return EqualNoCase(n, entry->Sim); }))
      names.push_back(entry->Sim);
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
  });
  return names;
}

void TAircraftList::UpdateDisplay(std::string_view SearchText, std::string_view TypeFilter) {
  const std::vector<std::string> words = SearchWords(SearchText);
  const std::string filter(TypeFilter);
  FDisplayAircrafts.clear();
  for (const auto& entry : FAircraftList) {
    // Entries with neither a model nor a VC item are never shown.
    if (!entry->ModelItem && !entry->VCItem) continue;
    if (!MatchesWords(*entry, words)) continue;
    // An empty filter admits every simulator type.
    if (!filter.empty() && !EqualNoCase(entry->Sim, filter)) continue;
    FDisplayAircrafts.push_back(entry.get());
  }
  // The tag flips between 0 and 1 whenever the UI type changes from the previous shown entry: UI
  // types A, A, B, A get 0, 0, 1, 0.
  int tag = 0;
  const std::string* groupType = nullptr;
  for (content::TAircraftInformation* entry : FDisplayAircrafts) {
    if (groupType && !EqualNoCase(*groupType, entry->UiType)) tag = 1 - tag;
    groupType = &entry->UiType;
    entry->UIDisplayTag = tag;
  }
}

}  // namespace lumvex
