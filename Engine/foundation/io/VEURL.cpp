/*
 * Converts engine resource URLs between text, record fields, Windows file names and host
 * filesystem paths, and builds one URL from another. Parse splits text at "://", an optional
 * "host:port", the last "/" and the first "?" of the last segment, and ToString joins the fields
 * back. Combine and ResolveRelative start from a copy of a base record and change its fields.
 * TVEURLList holds heap copies of records. ContainedFileURL turns a name written beside a file
 * into a URL only while it stays inside that file's folder.
 */
#include "Engine/foundation/io/VEURL.h"

#include <algorithm>

namespace vesk {

namespace {

// Folds only A–Z and leaves every other byte, UTF-8 bytes included, unchanged, so the result is
// exactly as long as the input; GetParam depends on that.
std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

std::string Replaced(std::string_view s, char from, char to) {
  std::string r(s);
  std::replace(r.begin(), r.end(), from, to);
  return r;
}

// Sets both FileName and Params from the last segment, splitting at its first "?": "a.png?x=1?y"
// gives FileName "a.png" and Params "x=1?y". Params is cleared when there is no "?", so a value
// copied from a base record never survives.
void SplitParams(TVEURL& url, std::string_view last) {
  const std::size_t q = last.find('?');
  if (q == std::string_view::npos) {
    url.FileName = std::string(last);
    url.Params.clear();
  } else {
    url.FileName = std::string(last.substr(0, q));
    url.Params = std::string(last.substr(q + 1));
  }
}

// Stripped from both ends of a relative path before it is walked, so a leading "/" does not make
// the walk start from a root.
bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/'; }

}  // namespace

TVEURL TVEURL::URL(std::string_view text) { return TVEURLHelper::Parse(text); }

TVEURL TVEURL::URL(std::string scheme, std::string host, std::string port, std::string path,
                   std::string fileName, std::string params) {
  return {std::move(scheme), std::move(host), std::move(port), std::move(path),
          std::move(fileName), std::move(params)};
}

std::string TVEURL::ToString() const { return TVEURLHelper::ToString(*this); }

TVEURL TVEURL::Combine(const TVEURL& first, const TVEURL& second) {
  return TVEURLHelper::Combine(first, second);
}

TVEURL TVEURLHelper::Parse(std::string_view s) {
  TVEURL url;
  const std::size_t sep = s.find("://");
  if (sep == std::string_view::npos) return url;
  url.Scheme = std::string(s.substr(0, sep));
  s.remove_prefix(sep + 3);

  // Removes one leading "/" from Host, which the "///" form of a host-less URL leaves there;
  // ToString writes it back.
  auto finish = [&url] {
    if (!url.Host.empty() && url.Host.front() == '/') url.Host.erase(0, 1);
    return url;
  };

  const std::size_t colon = s.find(':');
  if (colon != std::string_view::npos) {
    url.Host = std::string(s.substr(0, colon));
    s.remove_prefix(colon + 1);
    const std::size_t slash = s.find('/');
    // A host and ":" with no "/" after them: Port, Path and FileName all stay empty.
    if (slash == std::string_view::npos) return finish();
    url.Port = std::string(s.substr(0, slash));
    s.remove_prefix(slash + 1);
  } else {
    // A host written without a port is not recorded.
    const std::size_t slash = s.find('/');
    if (slash == std::string_view::npos) return url;
    s.remove_prefix(slash + 1);
  }
  // Everything before the last "/" is the path, without that "/".
  const std::size_t last = s.rfind('/');
  // With no "/" left, Path stays empty and the whole rest is the file name.
  if (last != std::string_view::npos) {
    url.Path = s.substr(0, last);
    s.remove_prefix(last + 1);
  }
  SplitParams(url, s);
  return finish();
}

std::string TVEURLHelper::ToString(const TVEURL& url) {
  std::string s = url.Scheme + "://";
  // Parsing drops one "/" before the host, so a host that begins with one (an
  // absolute pack path) needs another to come back.
  if (!url.Host.empty()) s += (url.Host.front() == '/' ? "/" : "") + url.Host + ":" + url.Port;
  // Backslashes in Path are written as "/", so a Windows-style Path comes back as separate
  // segments when parsed again.
  s += url.Path.empty() ? std::string("/") : "/" + Replaced(url.Path, '\\', '/') + "/";
  s += url.FileName;
  if (!url.Params.empty()) s += "?" + url.Params;
  return s;
}

// Only a "relative" second URL is merged. Its Path is appended to first's with one "/" (first
// "data" and second "img" give "data/img"), and its FileName and Params replace first's even when
// empty. First's scheme, host and port are kept.
TVEURL TVEURLHelper::Combine(const TVEURL& first, const TVEURL& second) {
  if (Lower(second.Scheme) != "relative") return second;
  TVEURL r = first;
  if (!second.Path.empty()) r.Path = r.Path.empty() ? second.Path : r.Path + "/" + second.Path;
  r.FileName = second.FileName;
  r.Params = second.Params;
  return r;
}

namespace {

// The part of a Path that ".." must never remove: the "/" of an absolute host
// path or a drive ("C:"). Returns its length in `path`.
std::size_t PathRootLength(std::string_view path) {
  // "//" is the host root written as a Path (see FromPath), so both of its characters count as
  // root; any other leading "/" keeps one.
  if (!path.empty() && path.front() == '/') return path == "//" ? 2 : 1;
  // A drive is a letter and ":" that are either the whole path or followed by "/": "C:/a" keeps
  // "C:", while "C:a" has no root.
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
      (path.size() == 2 || path[2] == '/'))
    return 2;
  return 0;
}

// Joins with a single "/". A root of "//" first becomes "/", so "//" plus "etc" gives "/etc" and
// not "///etc".
void AppendSegment(std::string& path, std::string_view segment) {
  if (path == "//")
    path = "/";  // the host root written as a Path
  else if (!path.empty() && path.back() != '/')
    path += '/';
  path += segment;
}

// Cuts Path back to its last "/", or back to its root when no "/" lies past the root. "a/b" gives
// "a", "a" gives "", "/etc" gives "//" (the root form that AppendSegment and ToPath understand),
// and "C:/a" gives "C:".
void RemoveLastSegment(std::string& path) {
  const std::size_t root = PathRootLength(path);
  if (path.size() <= root) return;  // already at the root: ".." stays there
  const std::size_t p = path.rfind('/');
  if (p == std::string::npos || p < root) {
    path.erase(root);
    if (path == "/") path = "//";
  } else if (p == 0) {
    path = "//";
  } else {
    path.erase(p);
  }
}

}  // namespace

// The walk starts from a copy of base, so base's FileName and Params stay unless a final file
// segment replaces them. Example: Path "a/b" with "../c/d.txt?x" gives Path "a/c", FileName
// "d.txt" and Params "x".
TVEURL TVEURLHelper::ResolveRelative(const TVEURL& base, std::string_view relative) {
  TVEURL r = base;
  // Tested before trimming, because trimming removes the "/" that marks the final segment as a
  // folder rather than a file.
  const bool endsWithSlash = !relative.empty() && relative.back() == '/';
  std::string_view rest = relative;
  while (!rest.empty() && IsTrimmed(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && IsTrimmed(rest.back())) rest.remove_suffix(1);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const bool last = slash == std::string_view::npos;
    const std::string_view segment = last ? rest : rest.substr(0, slash);
    rest = last ? std::string_view() : rest.substr(slash + 1);
    // Empty segments from "a//b" and "." segments leave Path unchanged.
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // Up one directory, but never above the root of the path: a relative
      // path stops at empty, an absolute one at "/", a drive path at "C:".
      RemoveLastSegment(r.Path);
      continue;
    }
    // Without a trailing "/", the final segment names the file and ends the walk; with one, it is
    // appended to Path like the others.
    if (last && !endsWithSlash) {
      SplitParams(r, segment);
      break;
    }
    AppendSegment(r.Path, segment);
  }
  return r;
}

// A name matches only at the start of Params or right after "&": looking up "id" in "xid=1&id=2"
// finds the needle at 6, so start is 9 and the value is "2". The value keeps its case because it
// is cut from Params, not from the lowered copy. "id=" with nothing after it gives "", not def.
std::string TVEURLHelper::GetParam(const TVEURL& url, std::string_view name, std::string_view def) {
  const std::string hay = Lower("&" + url.Params);
  const std::string needle = "&" + Lower(name) + "=";
  const std::size_t p = hay.find(needle);
  if (p == std::string::npos) return std::string(def);
  // hay is "&" + Params with the same length per character, so offsets carry over.
  const std::size_t start = p + needle.size() - 1;
  const std::size_t end = url.Params.find('&', start);
  return url.Params.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Only looks for "://" anywhere in the text; it does not check what comes before it.
bool TVEURLHelper::HasScheme(std::string_view text) { return text.find("://") != std::string_view::npos; }

TVEURL TVEURLHelper::DefaultURL() { return Parse("resource:///data/*"); }

// A drive host gives "C:\dir\a.txt", any other host gives "\\server\dir\a.txt", and an empty Host
// gives a relative "dir\a.txt". Params are not written.
std::string TVEURLHelper::ToFileName(const TVEURL& url) {
  if (url.Scheme != "file") return {};
  std::string s;
  // file:///C:/dir parses the drive letter into Host; without a port that is
  // still a drive, not a one-letter server.
  const bool drive = url.Host.size() == 1 && url.Port.empty() &&
                     ((url.Host[0] >= 'A' && url.Host[0] <= 'Z') || (url.Host[0] >= 'a' && url.Host[0] <= 'z'));
  if (drive)
    s = url.Host + ":\\";
  else if (!url.Host.empty())
    s = "\\\\" + url.Host + "\\";
  if (!url.Path.empty()) s += Replaced(url.Path, '/', '\\') + "\\";
  std::string name = Replaced(url.FileName, '/', '\\');
  // Without this, a FileName that begins with "/" would put a second separator after the folder.
  if (!name.empty() && name.front() == '\\') name.erase(0, 1);
  return s + name;
}

// Port is always "0". A UNC name "\\srv\share\a.txt" gives Host "srv", Path "share" and FileName
// "a.txt". A drive name "C:\d\a.txt" keeps "C:/d" in Path and has no Host. A "?" in the last part
// goes to Params.
TVEURL TVEURLHelper::FromFileName(std::string_view fileName) {
  TVEURL url;
  url.Scheme = "file";
  url.Port = "0";
  const std::string f = Replaced(fileName, '/', '\\');
  const std::size_t lastSep = f.rfind('\\');
  std::string dir = lastSep == std::string::npos ? std::string() : f.substr(0, lastSep);
  const std::string name = lastSep == std::string::npos ? f : f.substr(lastSep + 1);
  // A name that starts with two separators is a UNC name; its server is the text between them and
  // the next separator.
  if (f.rfind("\\\\", 0) == 0) {
    const std::size_t end = f.find('\\', 2);
    url.Host = f.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    // The server name leaves the directory part; what follows it is the path.
    const std::size_t prefix = 2 + url.Host.size() + 1;
    // Example: "\\srv\a.txt" gives a dir of "\\srv", which is no longer than prefix 6, so Path is
    // "".
    dir = dir.size() > prefix ? dir.substr(prefix) : std::string();
  }
  url.Path = Replaced(dir, '\\', '/');
  while (!url.Path.empty() && url.Path.back() == '/') url.Path.pop_back();
  SplitParams(url, name);
  return url;
}

// Gives an empty path for any other scheme or for any Host, so callers can test for empty. A Path
// of "//" maps to "/", so a root file becomes "/a.txt". An empty FileName gives the folder itself.
std::filesystem::path TVEURLHelper::ToPath(const TVEURL& url) {
  if (url.Scheme != "file" || !url.Host.empty()) return {};
  std::filesystem::path p(url.Path == "//" ? std::string("/") : url.Path);
  return url.FileName.empty() ? p : p / url.FileName;
}

// Stores the parent folder in generic "/" form and the last component as FileName: "/home/x/a.txt"
// gives Path "/home/x", and "/a.txt" gives "//". Params are never split off, so a "?" stays in
// FileName.
TVEURL TVEURLHelper::FromPath(const std::filesystem::path& path) {
  TVEURL url;
  url.Scheme = "file";
  url.Port = "0";
  url.Path = path.parent_path().generic_string();
  // "/" alone would be dropped as a trailing separator; a root file keeps "//" instead.
  if (url.Path == "/") url.Path = "//";
  while (url.Path.size() > 1 && url.Path.back() == '/' && url.Path != "//") url.Path.pop_back();
  url.FileName = path.filename().string();
  return url;
}

// Stores a heap copy, so later changes to the caller's record do not reach the list.
void TVEURLList::Add(const TVEURL& url) { items_.push_back(std::make_unique<TVEURL>(url)); }

// An out-of-range index returns false and changes nothing; later items move down by one.
bool TVEURLList::Delete(int index) {
  if (index < 0 || index >= GetCount()) return false;
  items_.erase(items_.begin() + index);
  return true;
}

void TVEURLList::Clear() {
  while (!items_.empty()) items_.pop_back();
}

bool TVEURLList::GetItem(int index, TVEURL& out) const {
  if (index < 0 || index >= GetCount()) return false;
  out = *items_[index];
  return true;
}

void TVEURLList::SetItem(int index, const TVEURL& url) {
  if (index >= 0 && index < GetCount()) *items_[index] = url;
}

namespace {

// Resolves both paths, following symbolic links in the parts that exist, and compares them
// component by component. The file is inside when all of folder's components begin file's path.
// Any resolution error counts as outside.
bool IsInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::error_code ec;
  const std::filesystem::path f = std::filesystem::weakly_canonical(file, ec);
  if (ec) return false;
  const std::filesystem::path d = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  const auto mismatch = std::mismatch(d.begin(), d.end(), f.begin(), f.end());
  return mismatch.first == d.end();
}

}  // namespace

// ".." is allowed only while it stays inside: "a/../b.txt" is accepted, while "../b.txt" and
// "a/../../b" are refused. Directory segments are appended to base's Path, the last segment
// becomes FileName, and Params are cleared.
std::optional<TVEURL> ContainedFileURL(const TVEURL& base, std::string_view name) {
  std::string text(name);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.empty() || text.front() == '/' || text.front() == '~' || text.find(':') != std::string::npos)
    return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    const std::string part = text.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  // A name made only of "." or empty segments has no file to name.
  if (parts.empty()) return std::nullopt;
  TVEURL url = base;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) url.Path += (url.Path.empty() ? "" : "/") + parts[i];
  url.FileName = parts.back();
  url.Params.clear();
  // Only a host-less file URL is checked on disk; for other URLs the text checks above decide.
  if (url.Scheme == "file" && url.Host.empty()) {
    TVEURL folder = base;
    folder.FileName.clear();
    folder.Params.clear();
    const std::filesystem::path file = TVEURLHelper::ToPath(url), dir = TVEURLHelper::ToPath(folder);
    if (!file.empty() && !dir.empty() && !IsInside(file, dir)) return std::nullopt;
  }
  return url;
}

}  // namespace vesk
