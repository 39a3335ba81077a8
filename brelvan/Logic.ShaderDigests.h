#pragma once
// Expected SHA-1 digests of the ten managed shader files, per simulator
// release, and the digests recorded beside a backup of a release the tables
// do not know.
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logic/modification.h"

namespace brelvan {

inline constexpr std::size_t kP3DVersionCount = 3;

// "p3dGeneric", "p3d42_0", "p3d43_0".
std::string_view P3DVersionName(TP3DVersion Version);
std::optional<TP3DVersion> P3DVersionFromName(std::string_view Name);

struct TExpectedShaderDigests {
  struct TRelease {
    std::string Version;  // file version text of "Prepar3d.exe", e.g. "4.5.14.28014"
    TP3DVersion Class;
  };
  std::vector<TRelease> Releases;
  // Per version class and file, every digest accepted (40 lower-case hex).
  std::array<std::array<std::vector<std::string>, kFileNameTypeCount>, kP3DVersionCount> Tables;

  // True when the tables hold the release's digests under that class.
  bool IsKnownRelease(std::string_view Version, TP3DVersion Class) const;
  bool Accepts(TP3DVersion Class, TFileNameType File, std::string_view Digest) const;
};

// The data file: blank lines and lines starting with '#' are skipped; others
//   release <class> <version>
//   digest <class> <managed file name> <sha1>
// A class with a release must have a digest for each of the ten files.
// nullopt with "line N: reason" (or the missing entry) in *Error.
std::optional<TExpectedShaderDigests> ParseShaderDigests(std::string_view Text,
                                                         std::string* Error = nullptr);

// The tables compiled into the program. An empty set when the data file of
// the build is malformed, so that every release counts as unknown.
const TExpectedShaderDigests& BuiltInShaderDigests();
// The build's data file as it was compiled in.
std::string_view BuiltInShaderDigestsText();

// Digests recorded when the backups of an unknown release were made; a file
// in the backup folder, one "<sha1> <managed file name>" line per file.
inline constexpr std::string_view kRecordedDigestsFileName = "backup-digests.sha1";
using TRecordedDigests = std::map<TFileNameType, std::string>;

// Lines that do not parse are skipped, so their file has no record. An
// unreadable or missing file gives an empty record.
TRecordedDigests ParseRecordedDigests(std::string_view Text);
std::string FormatRecordedDigests(const TRecordedDigests& Digests);

bool IsSha1Hex(std::string_view Text);

}  // namespace brelvan
