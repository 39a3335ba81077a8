#pragma once
// An ini file that keeps itself as it is: reading never normalises, and a
// change rewrites only the line it concerns. Comments, blank lines, order and
// line ends survive.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

class IniDocument {
 public:
  IniDocument();
  static IniDocument Parse(std::string_view text);
  // nullopt with a reason when the file cannot be read.
  static std::optional<IniDocument> Load(const std::filesystem::path& file,
                                         std::string* error = nullptr);

  // Section and key names compare without case; names and values are trimmed;
  // of duplicate keys the first wins; full-line ';' comments are skipped.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  // The same value as written: trimmed, but with any quotes around it kept,
  // so that it can be written back unchanged.
  std::optional<std::string> RawValue(std::string_view section, std::string_view key) const;
  std::string ValueOr(std::string_view section, std::string_view key,
                      std::string_view fallback) const;
  bool HasSection(std::string_view section) const;
  std::vector<std::string> Sections() const;
  std::vector<std::pair<std::string, std::string>> SectionValues(std::string_view section) const;

  // Changes the first line of the key, or adds it at the end of its section
  // (adding the section at the end when missing), in the file's line-end style.
  void SetValue(std::string_view section, std::string_view key, std::string_view value);
  // Removes every line of the key; false when there was none.
  bool RemoveKey(std::string_view section, std::string_view key);
  // Removes the section header and all its lines; false when there was none.
  bool RemoveSection(std::string_view section);

  std::string Text() const;
  // Through ReplaceFileContents.
  bool Save(const std::filesystem::path& file, std::string* error = nullptr) const;

 private:
  struct Line {
    std::string text;    // without the line end
    std::string ending;  // "\r\n", "\n", "\r" or "" for a last line without one
  };
  // One occurrence of a section: its header line (npos for the keys before
  // any header) and the lines [begin, end) that follow it.
  struct Span {
    std::size_t header, begin, end;
  };
  // The index: every occurrence of a section in file order, the first being
  // the keys before any header, each with the first line of each of its keys.
  // Built once per change, so that lookups do not read the whole text again.
  struct Section {
    std::string folded;
    Span span;
    std::unordered_map<std::string, std::size_t> keys;  // folded name -> line
  };
  std::vector<Span> Spans(std::string_view section) const;
  // The first occurrence of the section, or null.
  const Section* FirstSection(std::string_view section) const;
  void Reindex();
  // Adds line `index` to the index; every line before it is indexed.
  void IndexLine(std::size_t index);
  // Inserts a line before `index`, giving a last line without an end one first.
  void InsertLine(std::size_t index, std::string text);

  std::vector<Line> lines_;
  std::string newline_ = "\r\n";
  std::vector<Section> sections_;
  std::unordered_map<std::string, std::vector<std::size_t>> byName_;  // folded -> into sections_
};

}  // namespace platform
