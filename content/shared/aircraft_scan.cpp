/*
 * Fills Target with what is found under every SimObjects folder that the environment's location
 * services report, scanning each folder in turn and combining the results once at the end.
 */
#include "content/aircraft_scan.h"

#include "content/model_locations.h"

namespace content {

void ScanInstalledAircraft(const TContentEnvironment& Environment, TScannerContext& Target) {
  std::vector<std::string> folders;
  TSimObjectFolderLocation::GetSimObjectsPathes(TLocationServices::Of(Environment), folders);
  for (const auto& folder : folders) TDirectoryScanner::Run(Environment.Files(), folder, Target);
  TDirectoryScanner::Combine(Target);
}

}  // namespace content
