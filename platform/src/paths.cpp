#include "platform/paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <mutex>

#include "text_util.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// The drive's root folder in the prefix, links resolved; nullopt for a drive
// the prefix does not have. `source` tells where it came from: 0 the
// lower-case link, 1 the upper-case one, 2 drive_c, 3 nowhere.
std::optional<fs::path> DriveRoot(const fs::path& prefix, char letter, int* source = nullptr) {
  const char lower = static_cast<char>(letter | 0x20);
  std::error_code ec;
  int tried = 0;
  for (const char l : {lower, static_cast<char>(lower & ~0x20)}) {
    const fs::path link = prefix / "dosdevices" / std::string{l, ':'};
    if (fs::is_directory(link, ec)) {
      auto root = fs::canonical(link, ec);
      if (!ec) {
        if (source) *source = tried;
        return root;
      }
    }
    ++tried;
  }
  if (lower == 'c') {
    if (source) *source = 2;
    auto root = fs::weakly_canonical(prefix / "drive_c", ec);
    return ec ? prefix / "drive_c" : root;
  }
  if (source) *source = 3;
  return std::nullopt;
}

bool IsDriveLinkName(const std::string& name) {
  return name.size() == 2 && name[1] == ':' && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
}

}  // namespace

struct PathMapper::DriveCache {
  struct Entry {
    std::array<std::uint64_t, 6> source{};  // lstat of both link spellings and drive_c
    // How many of those decide the root: the places tried before the one it
    // came from, and that one. What comes after cannot change it.
    std::size_t deciding = 6;
    std::optional<fs::path> root;
  };
  std::mutex lock;
  std::map<char, Entry> entries;
};

namespace {

// What identifies a link or folder as it is now; zeros when it does not exist.
void Identify(const fs::path& p, std::uint64_t* out) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return;
  out[0] = static_cast<std::uint64_t>(st.st_ino) ^ (static_cast<std::uint64_t>(st.st_dev) << 32);
  out[1] = static_cast<std::uint64_t>(st.st_ctim.tv_sec) * 1000000000u + static_cast<std::uint64_t>(st.st_ctim.tv_nsec);
}

}  // namespace

PathMapper::PathMapper(fs::path prefix) : prefix_(std::move(prefix)), drives_(std::make_shared<DriveCache>()) {}

std::optional<fs::path> PathMapper::Root(char letter) const {
  const char lower = static_cast<char>(letter | 0x20);
  std::lock_guard guard(drives_->lock);
  auto& entry = drives_->entries[lower];
  const auto identify = [&](std::array<std::uint64_t, 6>& source, std::size_t count) {
    Identify(prefix_ / "dosdevices" / std::string{lower, ':'}, &source[0]);
    if (count > 2) Identify(prefix_ / "dosdevices" / std::string{static_cast<char>(lower & ~0x20), ':'}, &source[2]);
    if (count > 4 && lower == 'c') Identify(prefix_ / "drive_c", &source[4]);
  };
  std::array<std::uint64_t, 6> source{};
  identify(source, entry.deciding);
  const auto same = std::equal(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(entry.deciding),
                               entry.source.begin());
  if (!same || source == std::array<std::uint64_t, 6>{}) {
    // Identified before resolving, so a change made meanwhile is seen next time.
    entry.source = {};
    identify(entry.source, 6);
    int from = 3;
    entry.root = DriveRoot(prefix_, letter, &from);
    entry.deciding = 2 * static_cast<std::size_t>(std::min(from, 2) + 1);
  }
  return entry.root;
}

std::optional<fs::path> PathMapper::ToHost(std::string_view windowsPath) const {
  // "X:\..." or "X:/..." only: no drive-relative, UNC or "\\?\" forms.
  if (windowsPath.size() < 3 || windowsPath[1] != ':' || (windowsPath[2] != '\\' && windowsPath[2] != '/'))
    return std::nullopt;
  const char letter = windowsPath[0];
  if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) return std::nullopt;
  const auto root = Root(letter);
  if (!root) return std::nullopt;
  return ResolveCaseInsensitive(*root, windowsPath.substr(3));
}

std::optional<std::string> PathMapper::ToWindows(const fs::path& hostPath) const {
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(fs::absolute(hostPath, ec), ec);
  if (ec) return std::nullopt;

  std::vector<std::pair<char, fs::path>> drives;
  for (const auto& entry : ListDirectorySorted(prefix_ / "dosdevices")) {
    const std::string name = entry.path().filename().string();
    if (!IsDriveLinkName(name)) continue;
    if (const auto root = DriveRoot(prefix_, name[0])) drives.emplace_back(static_cast<char>(name[0] & ~0x20), *root);
  }
  if (std::none_of(drives.begin(), drives.end(), [](const auto& d) { return d.first == 'C'; }))
    drives.emplace_back('C', *DriveRoot(prefix_, 'c'));

  // The deepest drive root that holds the path wins: C: over Z: -> /.
  const std::pair<char, fs::path>* best = nullptr;
  std::size_t bestDepth = 0;
  for (const auto& drive : drives) {
    const auto [rootEnd, pathIt] = std::mismatch(drive.second.begin(), drive.second.end(), target.begin(), target.end());
    if (rootEnd != drive.second.end()) continue;
    const auto depth = static_cast<std::size_t>(std::distance(drive.second.begin(), drive.second.end()));
    if (!best || depth > bestDepth) {
      best = &drive;
      bestDepth = depth;
    }
  }
  if (!best) return std::nullopt;

  std::string out{best->first, ':'};
  auto it = target.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(bestDepth));
  bool any = false;
  for (; it != target.end(); ++it) {
    if (it->empty()) continue;  // trailing separator
    out += '\\';
    out += it->string();
    any = true;
  }
  if (!any) out += '\\';
  return out;
}

fs::path ResolveCaseInsensitive(const fs::path& base, std::string_view relative) {
  // Lexical first, as Windows does: "." is dropped, ".." goes up but never
  // above `base`.
  std::vector<std::string_view> parts;
  for (const auto part : detail::SplitNonEmpty(relative, "\\/")) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }

  // A path written in the case it has on disk, the usual one, is proven by one
  // lstat of the whole path (every folder on the way then exists as written),
  // where the walk below would take one per component.
  fs::path out = base;
  for (const auto part : parts) out /= std::string(part);
  if (!parts.empty() && Exists(out)) return out;

  out = base;
  bool parentExists = true;
  for (const auto part : parts) {
    const fs::path exact = out / std::string(part);
    if (!parentExists || Exists(exact)) {
      out = exact;
      continue;
    }
    // Several names may differ only in case on a Linux file system; the
    // sorted listing makes the choice the same on every run.
    const std::string folded = detail::FoldCase(part);
    std::optional<fs::path> match;
    for (const auto& entry : ListDirectorySorted(out)) {
      if (detail::FoldCase(entry.path().filename().string()) == folded) {
        match = entry.path();
        break;
      }
    }
    out = match ? *match : exact;
    parentExists = match.has_value();
  }
  return out;
}

std::vector<fs::directory_entry> ListDirectorySorted(const fs::path& dir) {
  std::vector<std::pair<std::string, fs::directory_entry>> keyed;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    keyed.emplace_back(detail::FoldCase(it->path().filename().string()), *it);
  if (ec) return {};
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.path().filename().string() < b.second.path().filename().string();
  });
  std::vector<fs::directory_entry> entries;
  entries.reserve(keyed.size());
  for (auto& [key, entry] : keyed) entries.push_back(std::move(entry));
  return entries;
}

}  // namespace platform
