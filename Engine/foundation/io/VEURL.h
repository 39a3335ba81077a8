#pragma once
// Every engine resource is addressed by a URL record rather than a file name.
// Grammar: scheme "://" [host ":" port] "/" path "/" file ["?" params].
// On Linux a file URL whose Path begins with "/" is an absolute host path
// (file:////home/x/a.txt); any other file Path is relative, as on Windows.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct TVEURL {
  std::string Scheme;
  std::string Host;  // for "vfs", the pack file's path (may hold "/")
  std::string Port;
  std::string Path;  // directories joined by "/", no leading or trailing "/"
  std::string FileName;
  std::string Params;  // after the first "?" of the last segment

  static TVEURL URL(std::string_view text);
  static TVEURL URL(std::string scheme, std::string host, std::string port, std::string path,
                    std::string fileName, std::string params);
  std::string ToString() const;
  static TVEURL Combine(const TVEURL& first, const TVEURL& second);

  bool operator==(const TVEURL&) const = default;
};

class TVEURLHelper {
 public:
  TVEURLHelper() = delete;

  static TVEURL Parse(std::string_view text);
  static std::string ToString(const TVEURL& url);
  // A second URL of scheme "relative" (any case) extends the first; any other replaces it.
  static TVEURL Combine(const TVEURL& first, const TVEURL& second);
  // Walks the "/"-separated segments of `relative` from base: "." stays, ".." goes up.
  static TVEURL ResolveRelative(const TVEURL& base, std::string_view relative);
  // Value of name=value in Params (name without regard to ASCII case), else def.
  static std::string GetParam(const TVEURL& url, std::string_view name, std::string_view def);
  static bool HasScheme(std::string_view text);
  static TVEURL DefaultURL();  // resource:///data/*
  static TVEURL Copy(const TVEURL& url) { return url; }

  // Windows file names, as pure text mappings.
  static std::string ToFileName(const TVEURL& url);  // empty unless Scheme is exactly "file"
  static TVEURL FromFileName(std::string_view fileName);

  // Host paths: an absolute path keeps its leading "/" in Path.
  static std::filesystem::path ToPath(const TVEURL& url);  // empty unless a host-less "file" URL
  static TVEURL FromPath(const std::filesystem::path& path);
};

// Owns copies of the URLs added to it.
class TVEURLList {
 public:
  void Add(const TVEURL& url);
  bool Delete(int index);
  void Clear();
  int GetCount() const { return static_cast<int>(items_.size()); }
  // False and `out` untouched when index is out of range.
  bool GetItem(int index, TVEURL& out) const;
  void SetItem(int index, const TVEURL& url);  // ignored out of range

 private:
  std::vector<std::unique_ptr<TVEURL>> items_;
};

// The URL of a file that a file names beside itself: a relative name inside
// base's folder ("\" read as "/"). Nullopt for an absolute, drive,
// other-scheme or escaping name, or one whose resolved file (symbolic links
// followed) lies outside the folder.
std::optional<TVEURL> ContainedFileURL(const TVEURL& base, std::string_view name);

}  // namespace vesk
