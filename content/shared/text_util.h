#pragma once
// ASCII text helpers of the cfg and path code. The simulator compares names
// without regard to ASCII letter case only, so nothing here is locale-bound.
#include <string>
#include <string_view>

namespace content::text {

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

inline bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// <0, 0, >0 like strcmp, after ASCII lower-casing.
inline int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
    const auto cb = static_cast<unsigned char>(LowerAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}


// Trims spaces and control characters, as the simulator's cfg readers do.
inline std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

inline std::string TrimRight(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(0, e));
}

inline bool IsPathDelimiter(char c) { return c == '\\' || c == '/'; }

inline std::string WithTrailingDelimiter(std::string_view path) {
  std::string out(path);
  if (out.empty() || out.back() != '\\') out.push_back('\\');
  return out;
}

// Folder part of Windows path text, without the trailing delimiter.
inline std::string ExtractFileDir(std::string_view path) {
  const std::size_t p = path.find_last_of("\\:");
  if (p == std::string_view::npos) return {};
  if (path[p] == ':') return std::string(path.substr(0, p + 1));
  return std::string(path.substr(0, p));
}

inline std::string ExtractFileName(std::string_view path) {
  const std::size_t p = path.find_last_of("\\:");
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

// Replaces the extension (from the last "." of the name) or appends one.
inline std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  const std::size_t p = path.find_last_of(".\\:");
  if (p == std::string_view::npos || path[p] != '.') return std::string(path) + std::string(ext);
  return std::string(path.substr(0, p)) + std::string(ext);
}

}  // namespace content::text
