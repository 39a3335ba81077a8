/*
 * Turns the built-in digest data file into a list of known releases and, per version class and
 * managed file, the SHA-1 digests that are accepted, and reads and writes the per-backup record of
 * digests. ParseShaderDigests splits each line into words, dispatches on the first word and, once
 * all lines are read, checks that every release's class has at least one digest for each managed
 * file. BuiltInShaderDigests parses only on its first call. Lookups index Tables by the numeric
 * value of the class and then of the file.
 */
#include "Logic.ShaderDigests.h"

#include <algorithm>
#include <sstream>

namespace brelvan {

extern const std::string_view kShaderDigestsData;

namespace {

// The order must follow TP3DVersion, because P3DVersionFromName turns a position into the enum:
// "p3d42_0" at index 1 becomes static_cast<TP3DVersion>(1).
constexpr std::array<std::string_view, kP3DVersionCount> kVersionNames = {"p3dGeneric", "p3d42_0",
                                                                          "p3d43_0"};

// Splits on spaces and tabs only; runs of them collapse, so "digest \t p3d42_0" gives two words
// and never an empty one.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t p = 0;
  while (p < line.size()) {
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    const std::size_t start = p;
    while (p < line.size() && line[p] != ' ' && line[p] != '\t') ++p;
    if (p > start) words.push_back(line.substr(start, p - start));
  }
  return words;
}

// Linear, case-sensitive exact match against each managed file's name.
std::optional<TFileNameType> FileFromName(std::string_view name) {
  for (const auto file : AllShaderFiles())
    if (ShaderFileName(file) == name) return file;
  return std::nullopt;
}

std::size_t Index(TP3DVersion version) { return static_cast<std::size_t>(version); }

}  // namespace

std::string_view P3DVersionName(TP3DVersion Version) { return kVersionNames[Index(Version)]; }

std::optional<TP3DVersion> P3DVersionFromName(std::string_view Name) {
  for (std::size_t i = 0; i < kVersionNames.size(); ++i)
    if (kVersionNames[i] == Name) return static_cast<TP3DVersion>(i);
  return std::nullopt;
}

// Upper-case hex is rejected, so a digest written in capitals fails parsing.
bool IsSha1Hex(std::string_view Text) {
  return Text.size() == 40 && std::all_of(Text.begin(), Text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool TExpectedShaderDigests::IsKnownRelease(std::string_view Version, TP3DVersion Class) const {
  return std::any_of(Releases.begin(), Releases.end(), [&](const TRelease& release) {
    return release.Version == Version && release.Class == Class;
  });
}

bool TExpectedShaderDigests::Accepts(TP3DVersion Class, TFileNameType File,
                                     std::string_view Digest) const {
  const auto& accepted = Tables[Index(Class)][static_cast<std::size_t>(File)];
  return std::find(accepted.begin(), accepted.end(), Digest) != accepted.end();
}

std::optional<TExpectedShaderDigests> ParseShaderDigests(std::string_view Text, std::string* Error) {
  TExpectedShaderDigests digests;
  // A line number of 0 marks the completeness check after the loop, which gets no "line N: "
  // prefix.
  auto fail = [&](std::size_t line, const std::string& reason) {
    if (Error) *Error = (line ? "line " + std::to_string(line) + ": " : std::string()) + reason;
    return std::nullopt;
  };

  std::size_t lineNumber = 0;
  for (const auto& line : SplitLines(Text)) {
    ++lineNumber;
    const auto words = Words(line);
    if (words.empty() || words[0].starts_with('#')) continue;
    const std::string_view kind = words[0];
    if (kind != "release" && kind != "digest") return fail(lineNumber, "unknown entry");
    // A release line takes 3 words (release, class, version) and a digest line takes 4.
    if (words.size() != (kind == "release" ? 3u : 4u)) return fail(lineNumber, "wrong number of fields");
    const auto cls = P3DVersionFromName(words[1]);
    if (!cls) return fail(lineNumber, "unknown version class " + std::string(words[1]));
    if (kind == "release") {
      digests.Releases.push_back({std::string(words[2]), *cls});
      continue;
    }
    const auto file = FileFromName(words[2]);
    if (!file) return fail(lineNumber, "not a managed file: " + std::string(words[2]));
    if (!IsSha1Hex(words[3])) return fail(lineNumber, "not a lower-case SHA-1 digest");
    // Several digests may be listed for one class and file; each is appended, and Accepts takes
    // any of them.
    digests.Tables[Index(*cls)][static_cast<std::size_t>(*file)].emplace_back(words[3]);
  }

  // Only classes that have a release are checked, so a class without one may leave files with no
  // digests.
  for (const auto& release : digests.Releases)
    for (const auto file : AllShaderFiles())
      if (digests.Tables[Index(release.Class)][static_cast<std::size_t>(file)].empty())
        return fail(0, "release " + release.Version + ": no digest of " +
                           std::string(ShaderFileName(file)) + " under " +
                           std::string(P3DVersionName(release.Class)));
  return digests;
}

std::string_view BuiltInShaderDigestsText() { return kShaderDigestsData; }

const TExpectedShaderDigests& BuiltInShaderDigests() {
  static const TExpectedShaderDigests digests =
      ParseShaderDigests(kShaderDigestsData).value_or(TExpectedShaderDigests{});
  return digests;
}

TRecordedDigests ParseRecordedDigests(std::string_view Text) {
  TRecordedDigests digests;
  for (const auto& line : SplitLines(Text)) {
    // Splits at the first space, so the file name is the whole rest of the line; a later line for
    // the same file overwrites an earlier one.
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string_view digest = std::string_view(line).substr(0, space);
    const auto file = FileFromName(std::string_view(line).substr(space + 1));
    if (file && IsSha1Hex(digest)) digests[*file] = std::string(digest);
  }
  return digests;
}

std::string FormatRecordedDigests(const TRecordedDigests& Digests) {
  std::string text;
  for (const auto& [file, digest] : Digests)
    text += digest + " " + std::string(ShaderFileName(file)) + "\r\n";
  return text;
}

}  // namespace brelvan
