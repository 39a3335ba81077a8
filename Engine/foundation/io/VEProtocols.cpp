/*
 * Maps URL schemes to protocol objects that open streams. Each protocol tries its registered
 * stream classes in order and adapts the first that opens: it copies the stream into memory when
 * random access is needed but the class cannot seek, or wraps it in a buffered adapter. The
 * resource protocol instead joins a checked relative path to each resource root and reopens
 * through the file manager, which expands aliases and relative file paths against the base
 * directory before asking the registry again. The registry and the root list are made on first
 * use, with file, resource and vfs registered once.
 */
#include "Engine/foundation/io/VEProtocols.h"

#include "Engine/foundation/io/VEVFS.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEProcess.h"

namespace vesk {

namespace {

std::vector<std::string> SplitNames(std::string_view names) {
  std::vector<std::string> out;
  std::string current;
  for (char c : names) {
    // Either '|' or a blank separates names, and runs of separators yield no empty names: "file|
    // vfs" gives file and vfs.
    if (c == '|' || c == ' ') {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

std::unique_ptr<TVEProtocol> MakeProtocol(std::string name) { return std::make_unique<TVEProtocol>(std::move(name)); }
std::unique_ptr<TVEProtocol> MakeResourceProtocol(std::string name) {
  return std::make_unique<TVEResourceProtocol>(std::move(name));
}

// A resource request comes from content (a material, a shader include), so its
// path must stay below the root it is joined to: no absolute path, no drive,
// no ".." that climbs out. Answers the path with "." and ".." resolved, or
// false when it would leave the root.
bool PathBelowRoot(const TVEURL& url, std::string& resolved) {
  const std::string& path = url.Path;
  // A leading slash or backslash would make the joined path absolute.
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) return false;
  // A colon in the path or file name could name a drive or scheme, so it is refused.
  if (path.find(':') != std::string::npos || url.FileName.find(':') != std::string::npos) return false;
  if (url.FileName == ".." || url.FileName.find_first_of("/\\") != std::string::npos) return false;
  std::vector<std::string> segments;
  std::string segment;
  // Running to one past the end flushes the last segment. Example: "a/./b/../c" keeps a, skips
  // ".", adds b, pops it for "..", adds c, and gives "a/c"; "../x" pops from nothing and returns
  // false.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') {
      segment += path[i];
      continue;
    }
    if (segment == "..") {
      if (segments.empty()) return false;
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    segment.clear();
  }
  resolved.clear();
  for (const std::string& s : segments) resolved += (resolved.empty() ? "" : "/") + s;
  return true;
}

// What NormalizeURL may change: a path that may begin with an alias, or a
// relative "file" path (one beginning with "/" is already a host path here).
bool MayBeAlias(const TVEURL& url) { return !url.Path.empty() && url.Path.front() == '~'; }
bool IsRelativeFile(const TVEURL& url) {
  // A host, or a colon in the path, marks a remote or drive path, and these are left as they are.
  return url.Scheme == "file" && url.Host.empty() && url.Path.find(':') == std::string::npos &&
         (url.Path.empty() || url.Path.front() != '/');
}

std::string& BaseDirText() {
  static std::string base;
  return base;
}

}  // namespace

std::unique_ptr<TStream> TVEProtocol::Open(const TVEURL& url, bool forWrite, bool needRandomAccess, bool logErrors) {
  std::unique_ptr<TVEStream> stream;
  const TVEStreamClass* cls = nullptr;
  for (const TVEStreamClass* candidate : StreamClasses) {
    // A null class, as registered for the resource protocol, is skipped.
    if (!candidate) continue;
    try {
      stream = candidate->Create(url, forWrite, logErrors);
    } catch (const std::exception&) {
      stream.reset();  // the class logged its own failure; try the next one
    }
    if (stream) {
      cls = candidate;
      break;
    }
  }
  if (!stream) return nullptr;
  // Only reads need this; the entry is read whole into memory so that callers can seek freely.
  if (!forWrite && needRandomAccess && !cls->Seekable) {
    auto copy = std::make_unique<TMemoryStream>();
    try {
      copy->CopyFrom(*stream, stream->GetSize());
    } catch (const std::exception&) {
      return nullptr;  // an entry that cannot be read whole is no stream at all
    }
    copy->SetPosition(0);
    return copy;
  }
  // A class that buffers by itself is returned as it is; other classes get the adapter.
  if (!cls->Buffered) return std::make_unique<TVEBufferedStreamAdapter>(std::move(stream), !forWrite, forWrite);
  return stream;
}

std::unique_ptr<TStream> TVEResourceProtocol::Open(const TVEURL& url, bool forWrite, bool needRandomAccess,
                                                   bool logErrors) {
  std::string path;
  // The path is checked once, before any root is tried, so a refused path logs a single error.
  if (!PathBelowRoot(url, path)) {
    TVELoggerPool& log = VEEventLog();
    if (logErrors && log.GetErrorEnabled())
      log.Error("TVEResourceProtocol", "Refused path outside the resource roots: " + url.ToString());
    return nullptr;
  }
  TVEURLList& roots = VEResourceRoots();
  for (int i = 0; i < roots.GetCount(); ++i) {
    TVEURL root;
    roots.GetItem(i, root);
    std::string rootPath = root.Path;
    // A root whose path is empty or only whitespace takes the bare resource path, with no leading
    // slash.
    const bool blank = rootPath.find_first_not_of(" \t\r\n") == std::string::npos;
    const TVEURL target = TVEURL::URL(root.Scheme, root.Host, root.Port, blank ? path : rootPath + "/" + path,
                                      url.FileName, url.Params);
    std::unique_ptr<TStream> s = forWrite ? TVEFileManager::OpenWrite(target)
                                          : TVEFileManager::OpenRead(target, needRandomAccess,
                                                                     logErrors && i == roots.GetCount() - 1);
    if (s) return s;
  }
  return nullptr;
}

void TVEProtocols::RegisterProtocol(const TVEStreamClass* streamClass, std::string_view names) {
  RegisterProtocolClass(&MakeProtocol, streamClass, names);
}

void TVEProtocols::RegisterProtocolClass(TVEProtocolFactory protocolClass, const TVEStreamClass* streamClass,
                                         std::string_view names) {
  for (std::string& name : SplitNames(names)) {
    TVEProtocol* found = nullptr;
    // Names compare exactly, so "File" and "file" would be two protocols.
    for (const auto& p : protocols_)
      if (p->Name() == name) found = p.get();
    // A name seen before keeps its first protocol object; the factory is used only for new names,
    // and the stream class is appended as a further candidate.
    if (!found) {
      protocols_.push_back(protocolClass(name));
      found = protocols_.back().get();
    }
    found->StreamClasses.push_back(streamClass);
  }
}

std::unique_ptr<TStream> TVEProtocols::OpenStream(const TVEURL& url, bool forWrite, bool needRandomAccess,
                                                  bool logErrors) {
  TVELoggerPool& log = VEEventLog();
  // A match is final: the first protocol found answers even when its Open returns null, and no
  // other protocol is tried.
  for (auto it = protocols_.rbegin(); it != protocols_.rend(); ++it) {
    if ((*it)->Name() != url.Scheme) continue;
    if (log.WillLog(0)) log.Debug("TVEProtocols", "protocol handler found for " + url.ToString());
    return (*it)->Open(url, forWrite, needRandomAccess, logErrors);
  }
  if (logErrors && log.GetErrorEnabled()) log.Error("TVEProtocols", "no protocol handler found for " + url.ToString());
  return nullptr;
}

TVEURLList& TVEProtocols::GetResourceLocations() { return VEResourceRoots(); }

TVEURLList& VEResourceRoots() {
  // The list starts with a single file root, made once on first use.
  static TVEURLList roots = [] {
    TVEURLList list;
    list.Add(TVEURLHelper::Parse("file:///*"));
    return list;
  }();
  return roots;
}

TVEProtocols& VEProtocols() {
  static TVEProtocols registry;
  // The static local runs the registrations once, on the first call, after the registry exists.
  static const bool registered = [] {
    registry.RegisterProtocol(&TVEFileStream::Class(), "file");
    registry.RegisterProtocolClass(&MakeResourceProtocol, nullptr, "resource");
    registry.RegisterProtocol(&TVEVFSStream::Class(), "vfs");
    return true;
  }();
  (void)registered;
  return registry;
}

// --- file manager -----------------------------------------------------------------------------

const std::string& TVEFileManager::GetBaseDir() {
  // Until SetBaseDir supplies one, the base is the program file's folder, computed on first use
  // and ended with '/'.
  if (BaseDirText().empty()) {
    std::string dir = process::ProgramFile().parent_path().string();
    if (dir.empty() || dir.back() != '/') dir += '/';
    BaseDirText() = dir;
  }
  return BaseDirText();
}

void TVEFileManager::SetBaseDir(const std::filesystem::path& folder) {
  std::string dir = folder.string();
  // An empty folder stays empty, so the next GetBaseDir computes the program folder again.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  BaseDirText() = dir;
}

std::string TVEFileManager::ExpandAlias(std::string_view path, int* alias) {
  if (alias) *alias = 0;
  if (path.empty()) return {};
  std::string padded(path);
  // Padding with '/' lets a bare "~" match the "~/" alias, so "~" expands to the base directory
  // alone.
  if (padded.back() != '/') padded += '/';
  // Nothing sets the root and data bases: they expand to empty.
  static const std::string rootBase, dataBase;
  auto starts = [&padded](std::string_view p) { return padded.rfind(p, 0) == 0; };
  if (starts("~/")) {
    if (alias) *alias = 1;
    return GetBaseDir() + padded.substr(2);
  }
  if (starts("~root/")) {
    if (alias) *alias = 2;
    return rootBase + padded.substr(6);
  }
  if (starts("~data/")) {
    if (alias) *alias = 3;
    return dataBase + padded.substr(6);
  }
  // A path with no known alias comes back unchanged, and alias stays 0.
  return std::string(path);
}

void TVEFileManager::NormalizeURL(TVEURL& url) {
  if (MayBeAlias(url)) {
    int alias = 0;
    std::string expanded = ExpandAlias(url.Path, &alias);
    // A "~name" that is no alias falls through to the relative-file check below.
    if (alias != 0) {
      url.Path = std::move(expanded);
      return;
    }
  }
  // Example: "textures/a.png" with scheme file and no host becomes GetBaseDir() +
  // "textures/a.png", while "/tmp/a.png" is left alone.
  if (IsRelativeFile(url)) url.Path = GetBaseDir() + url.Path;
}

std::unique_ptr<TStream> TVEFileManager::OpenRead(const TVEURL& url, bool needRandomAccess, bool logErrors) {
  const auto open = [&](const TVEURL& u) {
    TVELoggerPool& log = VEEventLog();
    if (log.WillLog(0)) log.Debug("TVEFileManager", "Trying to open for read: " + u.ToString());
    return VEProtocols().OpenStream(u, false, needRandomAccess, logErrors);
  };
  // Most URLs (pack entries, host paths) normalise to themselves: no copy.
  if (!MayBeAlias(url) && !IsRelativeFile(url)) return open(url);
  TVEURL u = url;
  NormalizeURL(u);
  return open(u);
}

std::unique_ptr<TStream> TVEFileManager::OpenWrite(const TVEURL& url) {
  TVEURL u = url;
  NormalizeURL(u);
  TVELoggerPool& log = VEEventLog();
  if (log.WillLog(0)) log.Debug("TVEFileManager", "Trying to open for write: " + u.ToString());
  // Writes always log their errors and never ask for random access.
  return VEProtocols().OpenStream(u, true, false, true);
}

}  // namespace vesk
