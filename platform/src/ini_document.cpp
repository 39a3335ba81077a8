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
  return doc;
}

std::optional<IniDocument> IniDocument::Load(const std::filesystem::path& file, std::string* error) {
  std::string bytes;
  if (!ReadFileContents(file, bytes, error)) return std::nullopt;
  return Parse(bytes);
}

std::vector<IniDocument::Span> IniDocument::Spans(std::string_view section) const {
  const std::string wanted = FoldCase(TrimBlanks(section));
  std::vector<Span> spans;
  Span current{std::string::npos, 0, 0};
  std::string currentName;
  for (std::size_t i = 0; i <= lines_.size(); ++i) {
    const bool atEnd = i == lines_.size();
    Parsed p;
    if (!atEnd) p = Classify(lines_[i].text, i == 0);
    if (!atEnd && p.kind != Parsed::Kind::Section) continue;
    current.end = i;
    // The keys before any header always form section "", even when there are none.
    if (currentName == wanted) spans.push_back(current);
    if (atEnd) break;
    current = {i, i + 1, i + 1};
    currentName = FoldCase(p.name);
  }
  return spans;
}

std::optional<std::string> IniDocument::RawValue(std::string_view section, std::string_view key) const {
  // Like Windows, only the first section of a name is searched.
  const auto spans = Spans(section);
  if (spans.empty()) return std::nullopt;
  const std::string wanted = FoldCase(TrimBlanks(key));
  for (std::size_t i = spans.front().begin; i < spans.front().end; ++i) {
    const Parsed p = Classify(lines_[i].text, i == 0);
    if (p.kind == Parsed::Kind::Key && FoldCase(p.name) == wanted) return std::string(p.value);
  }
  return std::nullopt;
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
  const auto spans = Spans(section);
  if (spans.empty()) return false;
  if (spans.front().header != std::string::npos) return true;
  return !SectionValues(section).empty();
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names, folded;
  if (HasSection("")) {
    names.emplace_back();
    folded.emplace_back();
  }
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Parsed p = Classify(lines_[i].text, i == 0);
    if (p.kind != Parsed::Kind::Section) continue;
    std::string f = FoldCase(p.name);
    if (std::find(folded.begin(), folded.end(), f) != folded.end()) continue;
    folded.push_back(std::move(f));
    names.emplace_back(p.name);
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> IniDocument::SectionValues(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> values;
  const auto spans = Spans(section);
  if (spans.empty()) return values;
  std::vector<std::string> seen;
  for (std::size_t i = spans.front().begin; i < spans.front().end; ++i) {
    const Parsed p = Classify(lines_[i].text, i == 0);
    if (p.kind != Parsed::Kind::Key) continue;
    std::string f = FoldCase(p.name);
    if (std::find(seen.begin(), seen.end(), f) != seen.end()) continue;  // the first wins
    seen.push_back(std::move(f));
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
}

void IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  const std::string keyText = OneLine(TrimBlanks(key));
  const std::string valueText = OneLine(value);
  const auto spans = Spans(section);
  if (spans.empty()) {
    InsertLine(lines_.size(), "[" + OneLine(TrimBlanks(section)) + "]");
    InsertLine(lines_.size(), keyText + "=" + valueText);
    return;
  }
  const Span& span = spans.front();
  const std::string wanted = FoldCase(keyText);
  std::size_t insertAt = span.begin;
  for (std::size_t i = span.begin; i < span.end; ++i) {
    const Parsed p = Classify(lines_[i].text, i == 0);
    if (p.kind == Parsed::Kind::Key && FoldCase(p.name) == wanted) {
      // Keep the key's spelling and the spacing around '='.
      std::string& text = lines_[i].text;
      const std::size_t bom = (i == 0 && text.starts_with("\xEF\xBB\xBF")) ? 3 : 0;
      text = text.substr(0, bom + p.valueAt) + valueText;
      return;
    }
    if (p.kind != Parsed::Kind::Blank) insertAt = i + 1;
  }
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
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*it));
  return !doomed.empty();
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
