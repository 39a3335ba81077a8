/*
 * Prepares shader text before it reaches the driver. Define lists keep their lines and cache the
 * joined CR LF text until the next change. "#begindef" blocks become multi-line #defines, the
 * highest "#version" line is moved to the top, and a combined source is split into its vertex and
 * fragment sections. TVEShaderPreprocessor expands "#include" recursively through a reader
 * callback, keeping the chain of sources being read in open_ and the folder that names may not
 * leave in root_. ReadSource and PreprocessText reset both fields at the start, so one
 * preprocessor serves one run at a time.
 */
#include "Engine/media/VEShaderText.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/media/VEResourceFile.h"
#include "Engine/foundation/util/VEDebug.h"
#include "Engine/foundation/util/VELogger.h"

namespace vesk {

namespace {

constexpr std::string_view kCategory = "Shader";

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  // Two bytes per line for the CR LF, so the reserve is exact: lines "a" and "bc" give 3 + 4 = 7.
  for (const std::string& l : lines) size += l.size() + 2;
  std::string out;
  out.reserve(size);
  for (const std::string& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

// substr clamps to the string's end, so a string shorter than the prefix compares unequal instead
// of throwing.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Empty segments from leading, doubled or trailing slashes are skipped: "a//b/" gives {"a", "b"}.
std::vector<std::string_view> PathSegments(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view seg = path.substr(0, slash);
    if (!seg.empty()) out.push_back(seg);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

}  // namespace

// --- defines ---------------------------------------------------------------

void TVEShaderDefines::Clear() {
  // An empty text_ marks the cache stale; each change clears it so ToShaderSource rebuilds.
  lines_.clear();
  text_.clear();
}

void TVEShaderDefines::Add(std::string line) {
  lines_.push_back(std::move(line));
  text_.clear();
}

bool TVEShaderDefines::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  lines_.erase(lines_.begin() + index);
  text_.clear();
  return true;
}

std::string TVEShaderDefines::Items(int index) const {
  if (index < 0 || index >= Count()) return {};
  return lines_[static_cast<std::size_t>(index)];
}

const std::string& TVEShaderDefines::ToShaderSource() const {
  // An empty list joins to an empty text, so it is "rebuilt" on every call, which costs nothing.
  if (text_.empty()) text_ = JoinLines(lines_);
  return text_;
}

TVEShaderDefines& VEDefaultShaderDefines() {
  // Built on the first call, through C++ static initialization; the heap object is never deleted.
  static TVEShaderDefines* defines = [] {
    auto* d = new TVEShaderDefines;
    BuildQualityDefines(3, *d);
    return d;
  }();
  return *defines;
}

const std::string& ShaderDefinesText(const TVEShaderDefines* defines) {
  return (defines ? *defines : VEDefaultShaderDefines()).ToShaderSource();
}

void BuildQualityDefines(int quality, TVEShaderDefines& defines) {
  // A quality outside 1..5 falls back to 1: quality 7 gives only VE_QUALITY_1, quality 3 gives _1,
  // _2 and _3.
  const int top = quality >= 1 && quality <= 5 ? quality : 1;
  for (int k = 1; k <= top; ++k) defines.Add("#define VE_QUALITY_" + std::to_string(k));
  // The configuration is read when this runs, so the default defines keep the switches as they
  // were at their first use.
  const TVEEngineConfig& config = VEEngineConfig();
  if (config.SSAO) defines.Add("#define VE_SSAO");
  if (config.Illumination) defines.Add("#define VE_ILLUMINATION");
  if (config.GammaCorrection) defines.Add("#define VE_GAMMA_CORRECTION 2.2");
}

// --- line helpers ----------------------------------------------------------

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // CR LF counts as one break, but two CRs make an empty line between them: "a\r\nb\n" gives
    // {"a", "b"}, "a\n\nb" gives {"a", "", "b"}.
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Text after the last break becomes the final line; a trailing break adds none.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string_view TrimText(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

static std::string_view TrimRightText(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// --- #begindef -------------------------------------------------------------

std::string ExpandBeginDefBlocks(std::string_view input) {
  // Repeats because a "#begindef" that sits inside another block is handled there only as a body
  // line; the next split still finds it at a line start.
  static constexpr std::string_view kBegin = "#begindef";
  std::string text(input);
  for (;;) {
    std::vector<std::string> lines = SplitTextLines(text);
    const bool any = std::any_of(lines.begin(), lines.end(),
                                 [](const std::string& l) { return StartsWith(TrimText(l), kBegin); });
    if (!any) return text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!StartsWith(TrimText(lines[i]), kBegin)) continue;
      // The first occurrence is the one after the leading blanks, since the trimmed line starts
      // with it.
      lines[i].replace(lines[i].find(kBegin), kBegin.size(), "#define");
      // Every line of the block but the last gets a line continuation; the
      // closing line's predecessor loses it again.
      std::size_t j = i;
      for (; j < lines.size(); ++j) {
        std::string& line = lines[j];
        if (TrimText(line) == "#enddef") {
          // Example: "#begindef F(x) // doc", "x*2", "#enddef" become "#define F(x) \", "x*2 " and
          // an empty line. Clearing the "#enddef" keeps the line count unchanged. Without an
          // "#enddef", every line to the end gets a continuation.
          if (j > 0 && !lines[j - 1].empty() && lines[j - 1].back() == '\\') lines[j - 1].pop_back();
          line.clear();
          break;
        }
        const std::size_t comment = line.find("//");
        // A "//" comment is cut first, because the appended backslash would otherwise sit inside
        // the comment.
        if (comment != std::string::npos) line = std::string(TrimRightText(std::string_view(line).substr(0, comment)));
        line += " \\";
      }
      // Resumes after the block; the loop's ++i then steps past the "#enddef" line.
      i = j;
    }
    text = JoinLines(lines);
  }
}

// --- #version --------------------------------------------------------------

std::string HoistVersion(std::string_view text) {
  std::vector<std::string> lines = SplitTextLines(text);
  std::vector<std::string> versions;
  for (std::string& line : lines) {
    // Every line comes out trimmed, and each "#version " line is left in place as an empty line.
    line = std::string(TrimText(line));
    if (StartsWith(line, "#version ")) {
      versions.push_back(std::move(line));
      line.clear();
    }
  }
  if (!versions.empty()) {
    // The order is by the whole line text, case-insensitive, not by number. With "#version 150"
    // and "#version 330 core", the latter rises. Among lines that compare equal, the stable sort
    // makes the later one win.
    std::stable_sort(versions.begin(), versions.end(),
                     [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
    // The hoisted line is added, so the output has one line more than the input.
    lines.insert(lines.begin(), versions.back());
  }
  return JoinLines(lines);
}

// --- #include --------------------------------------------------------------

TVEShaderSourceReader FileManagerShaderReader() {
  return [](const TVEURL& url) -> std::optional<std::string> {
    std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(url, false, true);
    if (!stream) return std::nullopt;
    // Each file is read up to the expansion size limit.
    return ReadWholeStream(*stream, TVEShaderPreprocessor::kMaxTextSize);
  };
}

TVEShaderPreprocessor::TVEShaderPreprocessor(TVEShaderSourceReader reader) : reader_(std::move(reader)) {}

static TVEURL FolderOf(TVEURL url) {
  // Clearing FileName and Params leaves the folder; a trailing "*" file name given to
  // PreprocessText is dropped this way.
  url.FileName.clear();
  url.Params.clear();
  return url;
}

std::string TVEShaderPreprocessor::ReadSource(const TVEURL& url) {
  root_ = FolderOf(url);
  open_.clear();
  return ReadNested(url);
}

std::string TVEShaderPreprocessor::PreprocessText(std::string_view text, const TVEURL& root) {
  root_ = FolderOf(root);
  open_.clear();
  // The text itself has no URL, so it never enters open_; includes resolve against the root.
  return ExpandIncludes(ExpandBeginDefBlocks(text), root_);
}

std::string TVEShaderPreprocessor::Chain(const TVEURL& last) const {
  std::string out;
  // With open_ {a, b} and last a, the result is "a" -> "b" -> "a", each in quotes.
  for (const TVEURL& u : open_) out += "\"" + TVEURLHelper::ToString(u) + "\" -> ";
  return out + "\"" + TVEURLHelper::ToString(last) + "\"";
}

std::string TVEShaderPreprocessor::ReadNested(const TVEURL& url) {
  if (std::find(open_.begin(), open_.end(), url) != open_.end()) {
    VEEventLog().Error(kCategory, "Include cycle stopped: " + Chain(url));
    return {};
  }
  // A read happens while open_ holds 0..16 entries, so the outermost source plus 16 levels of
  // includes are allowed.
  if (open_.size() > static_cast<std::size_t>(kMaxIncludeDepth)) {
    VEEventLog().Error(kCategory, "Include depth limit of " + std::to_string(kMaxIncludeDepth) +
                                      " reached: " + Chain(url));
    return {};
  }
  std::optional<std::string> text = reader_(url);
  // A source that cannot be read expands to nothing, and no Error is logged here.
  if (!text) return {};
  // Pushed before expanding, so nested includes see it for the cycle check; popped after, so
  // sibling includes may read the same file again.
  open_.push_back(url);
  std::string out = ExpandIncludes(ExpandBeginDefBlocks(*text), url);
  open_.pop_back();
  return out;
}

std::optional<TVEURL> TVEShaderPreprocessor::ResolveInclude(const TVEURL& base, std::string name) const {
  std::replace(name.begin(), name.end(), '\\', '/');
  // name is never empty here, because ExpandIncludes skips empty names. A drive letter such as
  // "C:" counts as absolute.
  const bool absolute = TVEURLHelper::HasScheme(name) || name.front() == '/' ||
                        (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':');
  const auto refuse = [&](std::string_view why) {
    VEEventLog().Error(kCategory, "Include of \"" + name + "\" refused in \"" + TVEURLHelper::ToString(base) +
                                      "\": " + std::string(why));
    return std::nullopt;
  };
  if (absolute) return refuse("absolute names are not allowed");
  // How deep below the root the including source sits; ".." may climb back to
  // the root and no further.
  std::ptrdiff_t level = static_cast<std::ptrdiff_t>(PathSegments(base.Path).size()) -
                         static_cast<std::ptrdiff_t>(PathSegments(root_.Path).size());
  const std::vector<std::string_view> segments = PathSegments(name);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (segments[i] == ".") continue;
    if (segments[i] == "..") {
      // Example: root "shaders/", base "shaders/lib/" gives a level of 1. Then "../../x.glsl"
      // reaches 0 and then -1, which is refused. Each segment but the last (the file name) goes
      // one level down, and "." is ignored.
      if (--level < 0) return refuse("it leaves the folder \"" + TVEURLHelper::ToString(root_) + "\"");
    } else if (i + 1 < segments.size()) {
      ++level;
    }
  }
  return TVEURLHelper::ResolveRelative(base, name);
}

std::string TVEShaderPreprocessor::ExpandIncludes(std::string text, const TVEURL& base) {
  static constexpr std::string_view kInclude = "#include";
  std::size_t from = 0;
  for (;;) {
    // The keyword is found anywhere in the text, not only at a line start.
    const std::size_t at = text.find(kInclude, from);
    if (at == std::string::npos) return text;
    // The name follows one separating character and runs to the line end. A
    // keyword at the end of a line or of the text has no name and is dropped.
    std::size_t start = at + kInclude.size();
    std::size_t end = start;
    if (start < text.size() && text[start] != '\0' && text[start] != '\r' && text[start] != '\n') {
      ++start;
      end = text.find_first_of(std::string_view("\0\r\n", 3), start);
      if (end == std::string::npos) end = text.size();
    }
    std::string name = text.substr(start, end - start);
    // Every quote is removed, so "#include "common.glsl"" gives the name common.glsl.
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    name = std::string(TrimText(name));
    std::string included;
    if (!name.empty()) {
      if (std::optional<TVEURL> url = ResolveInclude(base, name)) included = ReadNested(*url);
    }
    // This is the length after the replace. Past 16 MiB the include is dropped, but the directive
    // is still removed.
    if (text.size() - (end - at) + included.size() > kMaxTextSize) {
      VEEventLog().Error(kCategory, "Shader text of \"" + TVEURLHelper::ToString(base) +
                                        "\" grows too large; include of \"" + name + "\" dropped");
      included.clear();
    }
    text.replace(at, end - at, included);
    // The included text is expanded already; only a keyword that its first
    // characters complete with the ones before it can still appear here.
    from = at >= kInclude.size() - 1 ? at - (kInclude.size() - 1) : 0;
  }
}

// --- sections --------------------------------------------------------------

bool SplitShaderSections(const TVEShaderSource* source, std::string& vertex, std::string& fragment) {
  // On a null or empty source, the outputs are left as they were.
  if (!source || source->empty()) return false;
  vertex.clear();
  fragment.clear();
  // Lines before the first header belong to no stage and are dropped; a repeated header appends to
  // the same stage again.
  std::string* target = nullptr;
  for (const std::string& line : *source) {
    const std::string head = Lower(TrimText(line));
    if (head == "[vertex]") {
      target = &vertex;
    } else if (head == "[fragment]") {
      target = &fragment;
    } else if (target) {
      *target += line;
      *target += "\r\n";
    }
  }
  return !TrimText(vertex).empty() && !TrimText(fragment).empty();
}

}  // namespace vesk
