#pragma once
// The installed aircraft as the editor lists them: the scan with its sorted
// lists, the type filter's names, and the shown entries for a search text and
// a type filter, with their shading groups. Widget-free; the main window
// presents it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/model_finder.h"

namespace content {
class TContentEnvironment;
}

namespace lumvex {

// The search text trimmed, lower-cased and split at single spaces; doubled
// spaces leave empty words (skipped when matching), an empty text none.
std::vector<std::string> SearchWords(std::string_view Text);
// True when Word (already lower-case) occurs in Text lower-cased.
bool ContainsWord(std::string_view Word, std::string_view Text);
// True when one of title, short name and UI type holds every non-empty word;
// the fields are never mixed.
bool MatchesWords(const content::TAircraftInformation& Entry, const std::vector<std::string>& Words);

// Why a scan lists no more than the add-on packages' aircraft, naming what is
// missing and where: the Wine prefix folder, the simulator's registry key (its
// SetupPath), or the simulator's folder or its SimObjects folder. Empty when
// the simulator's folders are found.
std::string SimulatorNotFoundText(const content::TContentEnvironment& Environment);

class TAircraftList {
 public:
  // Clears the lists, scans the simulator's and add-on packages' folders,
  // sorts models by display name and aircraft by short name, then by UI type.
  void Scan(const content::TContentEnvironment& Environment);
  // Takes the records of a scan made elsewhere and sorts them as above.
  void Assign(content::TScannerContext Context);

  // "All" is not among them: the distinct Sim values, sorted, compared
  // without case; the first spelling of each stays.
  std::vector<std::string> TypeFilterNames() const;

  // Rebuilds the shown entries; an empty filter shows every type. Entries
  // without any model are never shown. Sets each shown entry's UIDisplayTag:
  // 0 for the first, toggled whenever the UI type changes (case ignored).
  void UpdateDisplay(std::string_view SearchText, std::string_view TypeFilter);

  const std::vector<std::unique_ptr<content::TModelInformation>>& ModelList() const { return FModelList; }
  const std::vector<std::unique_ptr<content::TModelInformation>>& VCList() const { return FVCList; }
  const std::vector<std::unique_ptr<content::TAircraftInformation>>& AircraftList() const { return FAircraftList; }
  const std::vector<content::TAircraftInformation*>& DisplayAircrafts() const { return FDisplayAircrafts; }

 private:
  std::vector<std::unique_ptr<content::TModelInformation>> FModelList;
  std::vector<std::unique_ptr<content::TModelInformation>> FVCList;
  std::vector<std::unique_ptr<content::TAircraftInformation>> FAircraftList;
  std::vector<content::TAircraftInformation*> FDisplayAircrafts;  // not owned, display order
};

}  // namespace lumvex
