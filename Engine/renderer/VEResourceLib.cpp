/*
 * Implements the routing table's backward searches, so that the last entry added under a name or
 * path wins, and the check that a name or routed path stays below a root.
 */
#include "Engine/renderer/VEResourceLib.h"

namespace vesk {

void TVERoutingTable::Add(std::string_view name, std::string_view path) {
  FItems.push_back({std::string(name), std::string(path)});
}

int TVERoutingTable::IndexOf(std::string_view name) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)].Name == name) return i;
  return -1;
}

int TVERoutingTable::IndexOfPath(std::string_view path) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)].Path == path) return i;
  return -1;
}

std::string TVERoutingTable::Resolve(std::string_view name) const {
  const int i = IndexOf(name);
  // An unrouted name passes through unchanged as its own path.
  return i < 0 ? std::string(name) : FItems[static_cast<std::size_t>(i)].Path;
}

bool IsContainedResourcePath(std::string_view path) {
  if (path.empty()) return false;
  if (path.front() == '/' || path.front() == '\\' || path.front() == '~') return false;
  // A colon is a drive ("C:") or a scheme ("file:", "vfs:"): both leave the root.
  if (path.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  // Runs up to and including the end, so a final segment is checked too. Example: "a/b/.." yields
  // "a", "b" and "..", and is refused.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace vesk
