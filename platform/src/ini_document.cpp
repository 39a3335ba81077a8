#include "platform/ini_document.h"

#include <algorithm>

#include "platform/safe_file.h"
#include "text_util.h"

namespace platform {

using detail::FoldCase;
using detail::TrimBlanks;

namespace {

struct Parsed {
  enum class Kind { Blank, Comment, Section, Key, Other } kind = Kind::Other;
  std::string_view name;    // section or key, trimmed
  std::string_view value;   // trimmed
  std::size_t valueAt = 0;  // after '=' and blanks; counted without a leading BOM
};

Parsed Classify(std::string_view text, bool firstLine) {
  if (firstLine && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Parsed p;
  const std::string_view trimmed = TrimBlanks(text);
  if (trimmed.empty()) {
    p.kind = Parsed::Kind::Blank;
    return p;
  }
  if (trimmed.front() == ';') {
    p.kind = Parsed::Kind::Comment;
    return p;
  }
  if (trimmed.front() == '[') {
    // As Windows does: the name runs to the last ']'; a header without one is
    // read as an ordinary line.
    if (const auto close = trimmed.rfind(']'); close != std::string_view::npos) {
      p.kind = Parsed::Kind::Section;
      p.name = TrimBlanks(trimmed.substr(1, close - 1));
      return p;
    }
  }
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) return p;
  p.name = TrimBlanks(text.substr(0, eq));
  if (p.name.empty()) return p;
  p.kind = Parsed::Kind::Key;
  p.valueAt = eq + 1;
  while (p.valueAt < text.size() && (text[p.valueAt] == ' ' || text[p.valueAt] == '\t')) ++p.valueAt;
  p.value = TrimBlanks(text.substr(eq + 1));
  return p;
}

// GetPrivateProfileString drops one pair of matching quotes around a value.
std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// A name or value must stay on its line.
std::string OneLine(std::string_view text) {
  std::string out(text);
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return out;
}

}  // namespace

IniDocument::IniDocument() { Reindex(); }

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  bool sawCrLf = false, sawLf = false, sawCr = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    std::string ending;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ending = "\r\n";
      sawCrLf = true;
    } else {
      ending = std::string(1, text[i]);
      (text[i] == '\n' ? sawLf : sawCr) = true;
    }
    doc.lines_.push_back({std::string(text.substr(start, i - start)), ending});
    i += ending.size() - 1;
    start = i + 1;
  }
  if (start < text.size()) doc.lines_.push_back({std::string(text.substr(start)), ""});
  doc.newline_ = sawCrLf ? "\r\n" : sawLf ? "\n" : sawCr ? "\r" : "\r\n";
  doc.Reindex();
  return doc;
}

std::optional<IniDocument> IniDocument::Load(const std::filesystem::path& file, std::string* error) {
  std::string bytes;
  if (!ReadFileContents(file, bytes, error)) return std::nullopt;
  return Parse(bytes);
}

void IniDocument::Reindex() {
  sections_.clear();
  byName_.clear();
  // The keys before any header always form section "", even when there are none.
  sections_.push_back({std::string(), {std::string::npos, 0, 0}, {}});
  byName_[std::string()].push_back(0);
  for (std::size_t i = 0; i < lines_.size(); ++i) IndexLine(i);
}

void IniDocument::IndexLine(std::size_t index) {
  const Parsed p = Classify(lines_[index].text, index == 0);
  if (p.kind == Parsed::Kind::Section) {
    std::string folded = FoldCase(p.name);
    byName_[folded].push_back(sections_.size());
    sections_.push_back({std::move(folded), {index, index + 1, index + 1}, {}});
    return;
  }
  Section& current = sections_.back();
  current.span.end = index + 1;
  if (p.kind == Parsed::Kind::Key) current.keys.try_emplace(FoldCase(p.name), index);  // the first wins
}

std::vector<IniDocument::Span> IniDocument::Spans(std::string_view section) const {
  std::vector<Span> spans;
  const auto it = byName_.find(FoldCase(TrimBlanks(section)));
  if (it != byName_.end())
    for (const std::size_t s : it->second) spans.push_back(sections_[s].span);
  return spans;
}

const IniDocument::Section* IniDocument::FirstSection(std::string_view section) const {
  const auto it = byName_.find(FoldCase(TrimBlanks(section)));
  return it == byName_.end() ? nullptr : &sections_[it->second.front()];
}

std::optional<std::string> IniDocument::RawValue(std::string_view section, std::string_view key) const {
  // Like Windows, only the first section of a name is searched.
  const Section* first = FirstSection(section);
  if (!first) return std::nullopt;
  const auto line = first->keys.find(FoldCase(TrimBlanks(key)));
  if (line == first->keys.end()) return std::nullopt;
  return std::string(Classify(lines_[line->second].text, line->second == 0).value);
}

std::optional<std::string> IniDocument::Value(std::string_view section, std::string_view key) const {
  auto raw = RawValue(section, key);
  if (!raw) return std::nullopt;
  return Unquote(*raw);
}

std::string IniDocument::ValueOr(std::string_view section, std::string_view key, std::string_view fallback) const {
  auto value = Value(section, key);
  return value ? std::move(*value) : std::string(fallback);
}

bool IniDocument::HasSection(std::string_view section) const {
  const Section* first = FirstSection(section);
  if (!first) return false;
  return first->span.header != std::string::npos || !first->keys.empty();
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  const bool unnamedListed = HasSection("");
  if (unnamedListed) names.emplace_back();
  for (std::size_t s = 1; s < sections_.size(); ++s) {
    const Section& section = sections_[s];
    // A name counts at its first header; for "" the keys before any header
    // come first in the index but are no header.
    const auto& occurrences = byName_.at(section.folded);
    if (occurrences[section.folded.empty() ? 1 : 0] != s) continue;
    if (section.folded.empty() && unnamedListed) continue;
    const std::size_t h = section.span.header;
    names.emplace_back(Classify(lines_[h].text, h == 0).name);
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> IniDocument::SectionValues(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> values;
  const Section* first = FirstSection(section);
  if (!first) return values;
  for (std::size_t i = first->span.begin; i < first->span.end; ++i) {
    const Parsed p = Classify(lines_[i].text, i == 0);
    if (p.kind != Parsed::Kind::Key) continue;
    if (first->keys.at(FoldCase(p.name)) != i) continue;  // the first wins
    values.emplace_back(std::string(p.name), Unquote(p.value));
  }
  return values;
}

void IniDocument::InsertLine(std::size_t index, std::string text) {
  // After a last line that has no line end, the new line becomes the last one
  // without an end, so the file keeps its shape.
  std::string ending = newline_;
  if (index > 0 && lines_[index - 1].ending.empty()) {
    lines_[index - 1].ending = newline_;
    ending.clear();
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), Line{std::move(text), std::move(ending)});
  // A line added at the end (the way a new file is written) extends the index;
  // one inside moves every line after it.
  if (index + 1 == lines_.size())
    IndexLine(index);
  else
    Reindex();
}

void IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  const std::string keyText = OneLine(TrimBlanks(key));
  const std::string valueText = OneLine(value);
  const Section* first = FirstSection(section);
  if (!first) {
    InsertLine(lines_.size(), "[" + OneLine(TrimBlanks(section)) + "]");
    InsertLine(lines_.size(), keyText + "=" + valueText);
    return;
  }
  if (const auto line = first->keys.find(FoldCase(keyText)); line != first->keys.end()) {
    // Keep the key's spelling and the spacing around '='.
    const std::size_t i = line->second;
    std::string& text = lines_[i].text;
    const std::size_t valueAt = Classify(text, i == 0).valueAt;
    const std::size_t bom = (i == 0 && text.starts_with("\xEF\xBB\xBF")) ? 3 : 0;
    text = text.substr(0, bom + valueAt) + valueText;
    // The name before '=' stays, but a value with ']' can make "[a=b]" a header.
    if (Classify(text, i == 0).kind != Parsed::Kind::Key) Reindex();
    return;
  }
  std::size_t insertAt = first->span.begin;
  for (std::size_t i = first->span.begin; i < first->span.end; ++i)
    if (Classify(lines_[i].text, i == 0).kind != Parsed::Kind::Blank) insertAt = i + 1;
  InsertLine(insertAt, keyText + "=" + valueText);
}

bool IniDocument::RemoveKey(std::string_view section, std::string_view key) {
  const std::string wanted = FoldCase(TrimBlanks(key));
  std::vector<std::size_t> doomed;
  for (const Span& span : Spans(section))
    for (std::size_t i = span.begin; i < span.end; ++i) {
      const Parsed p = Classify(lines_[i].text, i == 0);
      if (p.kind == Parsed::Kind::Key && FoldCase(p.name) == wanted) doomed.push_back(i);
    }
  if (doomed.empty()) return false;
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*it));
  Reindex();
  return true;
}

bool IniDocument::RemoveSection(std::string_view section) {
  const auto spans = Spans(section);
  bool removed = false;
  // Every section of the name goes, so a later duplicate does not come to light.
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    if (it->header == std::string::npos) {
      // The keys before the first header: remove the keys, keep the comments.
      for (std::size_t i = it->end; i-- > it->begin;) {
        if (Classify(lines_[i].text, i == 0).kind != Parsed::Kind::Key) continue;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
      }
      continue;
    }
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(it->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(it->end));
    removed = true;
  }
  if (removed) Reindex();
  return removed;
}

std::string IniDocument::Text() const {
  std::string out;
  for (const auto& line : lines_) {
    out += line.text;
    out += line.ending;
  }
  return out;
}

bool IniDocument::Save(const std::filesystem::path& file, std::string* error) const {
  return ReplaceFileContents(file, Text(), error);
}

}  // namespace platform
