#include "logic/always.h"
#include "logic/worker.h"

namespace brelvan {

// Every catalogue module adds its tweaks at their places; the places, not
// the order of these calls, give the catalogue order.
TCatalogueEntries CatalogueEntries() {
  TCatalogueEntries entries;
  AddAlwaysAppliedTweaks(entries);
  return entries;
}

}  // namespace brelvan
