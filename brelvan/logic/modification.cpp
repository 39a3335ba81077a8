/*
 * Provides the base machinery of every shader tweak: loading and saving its preset section,
 * declaring editable parameters with defaults and kinds, and checking values against those kinds.
 * Load resets to defaults, reads IsActive and the tweak's keys through DoLoadConfig, then records
 * refused values. TOrderedModification adds an Index that sorts the run, and THiddenModification
 * keeps itself active. Shader text is edited as a list of lines: FindLine and FindBlock locate
 * anchors by trimmed, then whitespace-folded, comparison, and the block editor replaces or inserts
 * lines after renaming light constants. Free helpers format and parse shader numbers, check
 * expressions and check boxes, and convert hex text.
 */
#include "logic/modification.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "platform/codepage.h"
#include "platform/ini_document.h"

namespace brelvan {

// ShaderFileName indexes this by the enumerator's value, so the entries follow the enum's order.
const std::array<std::string_view, kFileNameTypeCount> ShaderFileNames = {
    "PostProcess\\HDR.hlsl", "GPUTerrain.fx", "GPUTerrain.fxh", "General.fx",
    "FuncLibrary.fxh",       "Cloud.fx",      "ParticleDraw.fx", "Shadow.fxh",
    "Stars.fx",              "PrecipParticle.fx"};

// GroupCaption indexes this by the group's value; the first entry is empty.
const std::array<std::string_view, kGroupNameTypeCount> GroupCaptions = {
    "",
    "HDR & Post-processing",
    "Water",
    "Atmosphere & Fog",
    "Lighting",
    "Clouds",
    "Custom Post-Processing",
    "Custom Adjustments",
    "Marvot-Mode",
    "Marvot-Optimization",
    "Advanced Reflections"};

// Every file enumerator from 0 up to kFileNameTypeCount - 1, in enum order.
std::array<TFileNameType, kFileNameTypeCount> AllShaderFiles() {
  std::array<TFileNameType, kFileNameTypeCount> all{};
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<TFileNameType>(i);
  return all;
}

std::string_view ShaderFileName(TFileNameType file) {
  return ShaderFileNames[static_cast<std::size_t>(file)];
}

std::string_view GroupCaption(TGroupNameType group) {
  return GroupCaptions[static_cast<std::size_t>(group)];
}

// Folds only A to Z, so UTF-8 and code-page letter bytes pass through unchanged.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = AsciiLower(c);
  return out;
}

// Sizes are compared first, so the per-character comparison never reads past the end of b.
bool SameTextIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// The search resumes after the inserted text, so a replacement that contains from is not replaced
// again and the loop ends. For example, "aaa" with "a" to "aa" gives six a's. An empty from would
// match everywhere, hence the early return.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

namespace {

// Every byte up to 32, read unsigned, counts as blank, so code-page bytes from 0x80 up are never
// trimmed.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
  return text;
}


// from_chars takes no "+"; "+-1" stays invalid.
bool StripPlus(std::string_view& text) {
  // Also returns false on empty text, including a lone "+", so callers can give up before parsing.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  return !text.empty();
}

// Returns -1 for any non-hex character; callers treat that as a bad pair.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// TModification

TModification::TModification(TFileNameType fileName, TGroupNameType groupName,
                             std::string configKey, std::string name)
    : FName(std::move(name)), FGroupName(groupName), FFileName(fileName),
      FConfigKey(std::move(configKey)) {}

// LoadDefaults runs first, so AfterCreate sees every field at its default.
void TModification::Initialize() {
  LoadDefaults();
  AfterCreate();
}

// A tweak runs only if it is non-null, active and not in the LeftOut set; a null LeftOut leaves
// nothing out.
bool TExecutionContext::Applies(const TModification* tweak) const {
  return tweak && tweak->Active() && !(LeftOut && LeftOut->count(tweak));
}

void TModification::SetActive(bool value) { FActive = value; }

bool TModification::Prepare(TExecutionContext&) { return true; }

// Horizontal-line rows have no field and are skipped; THiddenModification::LoadDefaults sets the
// flag back to true afterwards.
void TModification::LoadDefaults() {
  SetActive(false);
  for (auto& p : FDeclared)
    if (p.field) *p.field = p.defaultValue;
}

// Every load starts from defaults, so keys missing from the section keep their defaults rather
// than the previously loaded values.
void TModification::Load(const platform::IniDocument& ini) {
  LoadDefaults();
  FRefusedValues.clear();
  // A tweak without a config key has no section in the preset and keeps its defaults.
  if (FConfigKey.empty()) return;
  // FActive is written directly, so a missing section switches off even a tweak whose SetActive
  // ignores its argument.
  if (!ini.HasSection(FConfigKey)) {
    FActive = false;
    return;
  }
  int32_t active = 0;
  // An IsActive that is not an integer counts as 0; any other integer, for example "2" or "-1",
  // turns the tweak on.
  if (!TryParseInt32(ReadConfig(ini, "IsActive", "0"), active)) active = 0;
  FActive = active != 0;
  DoLoadConfig(ini);
  // Kept as the file holds it, so a save gives it back; the apply run leaves
  // the tweak out while a value is refused.
  FRefusedValues = InvalidValues();
}

// Builds the parameter rows afresh and collects the refusal text of each row whose value its kind
// does not accept; rows without a value add nothing.
std::vector<std::string> TModification::InvalidValues() {
  TParameterList parameters;
  CollectParameter(parameters);
  std::vector<std::string> refused;
  for (const auto& p : parameters)
    if (p->HasValue())
      if (std::string why = p->RefusalText(p->Value()); !why.empty()) refused.push_back(std::move(why));
  return refused;
}

// IsActive is written before the subclass keys, so the section reads IsActive, then Index for
// ordered tweaks, then the declared keys.
void TModification::Save(platform::IniDocument& ini) const {
  if (FConfigKey.empty()) return;
  WriteConfig(ini, "IsActive", FActive ? "1" : "0");
  DoSaveConfig(ini);
}

void TModification::CollectParameter(TParameterList& target) { DoCollectParameter(target); }

// Each field falls back to its current value, which Load has just reset to the declared default.
void TModification::DoLoadConfig(const platform::IniDocument& ini) {
  for (auto& p : FDeclared)
    if (p.field) *p.field = ReadConfig(ini, p.key, *p.field);
}

void TModification::DoSaveConfig(platform::IniDocument& ini) const {
  for (const auto& p : FDeclared)
    if (p.field) WriteConfig(ini, p.key, *p.field);
}

namespace {

// The kind follows the catalogue's default: a check box, an empty default
// ("not used", which the user may choose again), a number, or else an
// expression over the names the default uses.
std::unique_ptr<TModificationParameter> DeclaredRow(const std::string& label, std::string* field,
                                                   const std::string& description, bool isCheckBox,
                                                   const std::string& defaultValue) {
  TParameterKind kind = TParameterKind::pkExpression;
  std::vector<std::string> names;
  // A default of "0.5" makes a number row; "Base * 2" makes an expression whose allowed names are
  // only Base, because the literal adds no name.
  if (isCheckBox)
    kind = TParameterKind::pkCheckBox;
  else if (defaultValue.empty())
    kind = TParameterKind::pkOptionalNumber;
  else if (IsShaderNumber(defaultValue))
    kind = TParameterKind::pkNumber;
  else
    names = ShaderExpressionNames(defaultValue);
  return std::make_unique<TModificationParameter>(label, field, description, kind, std::move(names));
}

}  // namespace

// Rows are built in declaration order and are given the address of their field; separators become
// horizontal lines.
void TModification::DoCollectParameter(TParameterList& target) {
  for (auto& p : FDeclared) {
    if (p.field)
      target.push_back(DeclaredRow(p.label, p.field, p.description, p.isCheckBox, p.defaultValue));
    else
      target.push_back(std::make_unique<TModificationHorizontalLine>(p.description));
  }
}

// The field's address is kept in FDeclared, so field must be a member that lives as long as the
// tweak and is never moved. The default is written into it at once, so the tweak holds it before
// any load.
void TModification::DeclareParameter(std::string label, std::string& field, std::string key,
                                     std::string defaultValue, std::string description,
                                     bool isCheckBox) {
  // The catalogue's own defaults are of their kind; anything else is a slip
  // in the catalogue, caught when it is built.
  if (!DeclaredRow(label, &field, {}, isCheckBox, defaultValue)->Accepts(defaultValue))
    throw std::logic_error("The default of " + label + " in " + FName + " is not of its kind");
  // Reached only for a valid default. For example, a check box declared with "maybe" throws above,
  // because ReadCheckBox gives no value for it.
  field = defaultValue;
  FDeclared.push_back({std::move(label), &field, std::move(key), std::move(defaultValue),
                       std::move(description), isCheckBox});
}

// A row with no field and no key: defaults, load and save skip it, and it becomes a separator in
// the parameter list.
void TModification::DeclareHorizontalLine(std::string description) {
  FDeclared.push_back({{}, nullptr, {}, {}, std::move(description), false});
}

// All reads and writes go to the tweak's own section, named by its config key.
std::string TModification::ReadConfig(const platform::IniDocument& ini, std::string_view key,
                                       std::string_view fallback) const {
  return ini.ValueOr(FConfigKey, key, fallback);
}

void TModification::WriteConfig(platform::IniDocument& ini, std::string_view key,
                                std::string_view value) const {
  ini.SetValue(FConfigKey, key, value);
}

// A value equal to its default is removed instead of written, which keeps the section short.
void TModification::WriteConfigUnlessDefault(platform::IniDocument& ini, std::string_view key,
                                             std::string_view value,
                                             std::string_view defaultValue) const {
  if (value == defaultValue)
    ini.RemoveKey(FConfigKey, key);
  else
    ini.SetValue(FConfigKey, key, value);
}

// These return false and leave the list untouched when the index is out of range. InsertLines also
// accepts an index equal to the size, which appends.
bool TModification::PutLine(TLineList& lines, int index, std::string text) {
  if (index < 0 || static_cast<std::size_t>(index) >= lines.size()) return false;
  lines[static_cast<std::size_t>(index)] = std::move(text);
  return true;
}

bool TModification::InsertLines(TLineList& lines, int index,
                                const std::vector<std::string>& newLines) {
  if (index < 0 || static_cast<std::size_t>(index) > lines.size()) return false;
  lines.insert(lines.begin() + index, newLines.begin(), newLines.end());
  return true;
}

bool TModification::DeleteLine(TLineList& lines, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= lines.size()) return false;
  lines.erase(lines.begin() + index);
  return true;
}

// ---------------------------------------------------------------------------
// Shader-text helpers

std::string TModification::ConvertShaderText(std::string_view text) {
  return RenameLightConstants(text);
}

// This is a plain text replacement, so it also applies inside comments and longer identifiers.
std::string TModification::RenameLightConstants(std::string_view text) {
  std::string result(text);
  ReplaceAll(result, "cb_mLights[SUN_LIGHT]", "cb_mSun");
  ReplaceAll(result, "cb_mLights[MOON_LIGHT]", "cb_mMoon");
  return result;
}

// Tabs become spaces and each run of spaces collapses to one; for example, " a\t\tb " becomes "a
// b".
std::string TModification::NormalizeWhitespace(std::string_view text) {
  std::string result(Trim(text));
  std::replace(result.begin(), result.end(), '\t', ' ');
  // Same result as halving pairs of blanks until nothing changes.
  result.erase(std::unique(result.begin(), result.end(),
                           [](char a, char b) { return a == ' ' && b == ' '; }),
               result.end());
  return result;
}

// A trimmed match anywhere from start wins over an earlier line that only matches after whitespace
// folding. With lines "a  b", "a b" and the anchor "a b", the result is 1, not 0. A negative start
// counts as 0, and a start past the end gives -1.
int TModification::FindLine(const TLineList& lines, std::string_view anchor, int start) {
  if (start < 0) start = 0;
  const auto count = static_cast<int>(lines.size());
  if (start >= count) return -1;

  const std::string_view trimmed = Trim(anchor);
  for (int i = start; i < count; ++i)
    if (Trim(lines[static_cast<std::size_t>(i)]) == trimmed) return i;

  const std::string normalized = NormalizeWhitespace(anchor);
  for (int i = start; i < count; ++i)
    if (NormalizeWhitespace(lines[static_cast<std::size_t>(i)]) == normalized) return i;
  return -1;
}

// Returns an empty string for valid hex, including empty text. Otherwise it returns a reason
// naming the 1-based digit of the bad pair; for example, "4G" fails "at digit 1".
std::string TModification::HexTextFault(std::string_view hex) {
  if (hex.size() % 2 != 0) return "it has an odd number of digits";
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    if (HexDigit(hex[i]) < 0 || HexDigit(hex[i + 1]) < 0)
      return "\"" + std::string(hex.substr(i, 2)) + "\" at digit " + std::to_string(i + 1) + " is no hex pair";
    // A NUL would end the shader text where the compiler reads it.
    if (hex[i] == '0' && hex[i + 1] == '0')
      return "\"00\" at digit " + std::to_string(i + 1) + " is a NUL byte, which shader text cannot hold";
  }
  return {};
}

// Hex text holds one pair per ANSI byte, so every character of the code page
// survives a save and load; below 0x80 and from 0xA0 this is the UTF-16 form
// older presets use.
std::string TModification::HexToText(std::string_view hex) {
  // An odd length gives no text at all, and a bad pair becomes a NUL byte. Each pair is one
  // code-page byte, and the result is converted to UTF-8; for example, "41" gives "A".
  if (hex.size() % 2 != 0) return {};
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]);
    const int lo = HexDigit(hex[i + 1]);
    bytes.push_back(hi < 0 || lo < 0 ? '\0' : static_cast<char>(hi * 16 + lo));
  }
  return platform::AnsiToUtf8(bytes);
}

// The inverse of HexToText: the text is converted to code-page bytes, and each byte is written as
// two uppercase digits, high nibble first.
std::string TModification::TextToHex(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Presets refuse such texts before they save; "?" keeps this total.
  const std::string bytes = platform::Utf8ToAnsi(text).value_or(std::string(text.size(), '?'));
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

// ---------------------------------------------------------------------------
// Ordered and hidden tweaks

void TOrderedModification::LoadDefaults() {
  TModification::LoadDefaults();
  FOrder = 0;
}

// Index is read before the declared keys; an Index that is not an integer counts as 0.
void TOrderedModification::DoLoadConfig(const platform::IniDocument& ini) {
  int32_t order = 0;
  if (!TryParseInt32(ReadConfig(ini, "Index", "0"), order)) order = 0;
  FOrder = order;
  TModification::DoLoadConfig(ini);
}

// "Index" comes right after "IsActive", before the tweak's own keys.
void TOrderedModification::DoSaveConfig(platform::IniDocument& ini) const {
  WriteConfig(ini, "Index", std::to_string(FOrder));
  TModification::DoSaveConfig(ini);
}

// Ignores its argument, so no SetActive call can switch a hidden tweak off.
void THiddenModification::SetActive(bool) { FActive = true; }

void THiddenModification::LoadDefaults() {
  TModification::LoadDefaults();
  SetActive(true);
}

// A three-way comparison on Order alone.
int TOrderComparer::Compare(const TOrderedModification& left, const TOrderedModification& right) {
  if (left.Order() < right.Order()) return -1;
  return left.Order() > right.Order() ? 1 : 0;
}

// The stable sort keeps tweaks with equal Order in the list's existing order; two tweaks both at
// Index 3 run in the order they were given.
void TOrderComparer::Sort(std::vector<TOrderedModification*>& list) {
  std::stable_sort(list.begin(), list.end(), [](const auto* a, const auto* b) {
    return Compare(*a, *b) < 0;
  });
}

// ---------------------------------------------------------------------------
// Block editor

TCustomAdjustmentExecute::TCustomAdjustmentExecute()
    : TModification(TFileNameType::tfFuncLibrary, TGroupNameType::gnNone, {}, {}) {}

// The block editor works through its overloads that take old and new text; this one does nothing
// and reports failure.
bool TCustomAdjustmentExecute::Execute(TExecutionContext&) { return false; }

// Same answer as searching each block line with FindLine from the line after
// the previous one and restarting after the first-line candidate on a break,
// but each line is compared once per candidate instead of searched to the end.
// Block line i stands at q exactly when FindLine(line i, q) == q: the line at q
// is trimmed-equal, or it is whitespace-equal and no trimmed-equal line
// follows q anywhere. The candidates of that restarting search are the
// positions where the first line stands, in order, and a block line missing
// from everything below ends it, which no later candidate could pass either.
int TCustomAdjustmentExecute::FindBlock(const TLineList& lines, const TLineList& pattern) {
  // An empty pattern, or one longer than the shader, never matches.
  if (pattern.empty() || pattern.size() > lines.size()) return -1;
  struct PatternLine {
    std::string trimmed, normalized;
    int lastExact = -1;  // last trimmed-equal line of the shader
  };
  std::vector<PatternLine> block;
  block.reserve(pattern.size());
  // The keys are views into block's strings; these stay in place because block is not changed
  // after it is filled.
  std::unordered_map<std::string_view, int> trimmedIds, normalizedIds;
  for (const auto& line : pattern) {
    // Pattern lines get the same light-constant renaming as inserted text, so they match shader
    // lines already renamed that way.
    const std::string renamed = RenameLightConstants(line);
    block.push_back({std::string(Trim(renamed)), NormalizeWhitespace(renamed)});
  }
  // Equal pattern lines share one id, because emplace keeps the first one. The ids count distinct
  // strings, so they index lastExactOf without gaps.
  for (const auto& line : block) {
    trimmedIds.emplace(line.trimmed, static_cast<int>(trimmedIds.size()));
    normalizedIds.emplace(line.normalized, static_cast<int>(normalizedIds.size()));
  }

  // Per shader line: which distinct block line it equals trimmed and folded.
  const auto count = static_cast<int>(lines.size());
  // One pass over the shader trims and folds each line once. lastExactOf ends holding, for each
  // distinct pattern line, the last shader line equal to it when trimmed.
  std::vector<int> trimmedId(lines.size(), -1), normalizedId(lines.size(), -1);
  std::vector<int> lastExactOf(trimmedIds.size(), -1);
  for (int q = 0; q < count; ++q) {
    const auto& text = lines[static_cast<std::size_t>(q)];
    if (const auto it = trimmedIds.find(Trim(text)); it != trimmedIds.end()) {
      trimmedId[static_cast<std::size_t>(q)] = it->second;
      lastExactOf[static_cast<std::size_t>(it->second)] = q;
    }
    if (const auto it = normalizedIds.find(NormalizeWhitespace(text)); it != normalizedIds.end())
      normalizedId[static_cast<std::size_t>(q)] = it->second;
  }
  struct LineIds {
    int trimmed, normalized, lastExact;
  };
  std::vector<LineIds> ids;
  ids.reserve(block.size());
  for (const auto& line : block) {
    const int t = trimmedIds.at(line.trimmed);
    ids.push_back({t, normalizedIds.at(line.normalized), lastExactOf[static_cast<std::size_t>(t)]});
  }
  // Suppose pattern line "a b" meets "a  b" at q = 5 while "a b" itself appears at 9. FindLine
  // would return 9, so the line does not stand at 5.
  const auto standsAt = [&](const LineIds& line, int q) {
    const auto at = static_cast<std::size_t>(q);
    if (trimmedId[at] == line.trimmed) return true;
    return normalizedId[at] == line.normalized && q > line.lastExact;
  };

  const auto size = static_cast<int>(ids.size());
  // Every start where the whole block fits is tried in turn, and the first start at which each
  // line stands is returned.
  for (int first = 0; first + size <= count; ++first) {
    int i = 0;
    while (i < size && standsAt(ids[static_cast<std::size_t>(i)], first + i)) ++i;
    if (i == size) return first;
  }
  return -1;
}

bool TCustomAdjustmentExecute::Execute(TExecutionContext& context, const TLineList& oldText,
                                       const TLineList& newText) {
  // With no line list in the context there is nothing to edit, which counts as failure.
  if (!context.Lines) return false;
  TLineList& lines = *context.Lines;
  const int first = FindBlock(lines, oldText);
  if (first < 0) return false;
  // FindBlock proved the block lies inside the list.
  lines.erase(lines.begin() + first, lines.begin() + first + static_cast<int>(oldText.size()));
  // The old block is erased first, so first stays the insertion point; the new lines are renamed
  // like any other inserted shader text.
  TLineList converted;
  converted.reserve(newText.size());
  for (const auto& line : newText) converted.push_back(ConvertShaderText(line));
  lines.insert(lines.begin() + first, converted.begin(), converted.end());
  return true;
}

// Both texts are split on CR, LF or CRLF before the line-list overload runs.
bool TCustomAdjustmentExecute::Execute(TExecutionContext& context, std::string_view oldText,
                                       std::string_view newText) {
  return Execute(context, SplitLines(oldText), SplitLines(newText));
}

// No search is done: the lines go in before the given index, an index equal to the line count
// appends, and any other index fails with nothing changed.
bool TCustomAdjustmentExecute::ExecuteInsert(TExecutionContext& context, int line,
                                             const TLineList& newText) {
  if (!context.Lines) return false;
  TLineList converted;
  converted.reserve(newText.size());
  for (const auto& text : newText) converted.push_back(ConvertShaderText(text));
  return InsertLines(*context.Lines, line, converted);
}

bool TCustomAdjustmentExecute::ExecuteInsert(TExecutionContext& context, int line,
                                             std::string_view newText) {
  return ExecuteInsert(context, line, SplitLines(newText));
}

// ---------------------------------------------------------------------------
// Numbers and lines

std::string FloatToShaderStr(double value, int digits) {
  // The digits after the point are clamped to 0..18; NaN and infinities print as words.
  digits = std::clamp(digits, 0, 18);
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";

  // 16 significant decimal digits first, as the value would be printed.
  char buf[64];
  // Scientific notation with 15 digits after the point gives 16 significant digits; for example,
  // 1234.5 gives "1.234500000000000e+03".
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                 std::chars_format::scientific, 15);
  const std::string sci(buf, res.ptr);
  const auto ePos = sci.find('e');
  std::string mantissa;  // the 16 digits without the point
  for (std::size_t i = 0; i < ePos; ++i)
    if (sci[i] != '.') mantissa.push_back(sci[i]);
  const int exponent = std::stoi(sci.substr(ePos + 1));

  // Digits of the integer part and of the fraction, as one decimal string
  // with intDigits digits before the point.
  std::string all;
  int intDigits;
  // For 1234.5, exponent 3 gives intDigits 4. For 0.0125, exponent -2 puts two zeros before the
  // mantissa and intDigits stays 1, so the string reads 0.0125 followed by zeros.
  if (exponent >= 0) {
    all = mantissa;
    intDigits = exponent + 1;
    if (static_cast<int>(all.size()) < intDigits) all.append(intDigits - all.size(), '0');
  } else {
    all = std::string(static_cast<std::size_t>(-exponent), '0') + mantissa;
    intDigits = 1;
  }
  // keep counts the digits wanted. For 1234.5 with two digits after the point, keep is 6 and the
  // string is cut to "123450".
  const int keep = intDigits + digits;
  if (static_cast<int>(all.size()) < keep) all.append(keep - all.size(), '0');

  // Rounds half up on the first dropped decimal digit; for example, 1234.5 with zero digits sees
  // "5" and becomes 1235.
  bool roundUp = static_cast<int>(all.size()) > keep && all[static_cast<std::size_t>(keep)] >= '5';
  all.resize(static_cast<std::size_t>(keep));
  if (roundUp) {
    int i = keep - 1;
    for (; i >= 0; --i) {
      if (all[static_cast<std::size_t>(i)] == '9') {
        all[static_cast<std::size_t>(i)] = '0';
      } else {
        ++all[static_cast<std::size_t>(i)];
        break;
      }
    }
    // A carry through every digit adds a leading 1. For 9.96 with one digit, "99" becomes "100"
    // and intDigits grows to 2, which gives "10.0".
    if (i < 0) {
      all.insert(all.begin(), '1');
      ++intDigits;
    }
  }

  std::string intPart = all.substr(0, static_cast<std::size_t>(intDigits));
  const std::string frac = all.substr(static_cast<std::size_t>(intDigits));
  // Leading zeros from padding are dropped, with a single 0 kept for values below one.
  const auto nonZero = intPart.find_first_not_of('0');
  intPart = nonZero == std::string::npos ? "0" : intPart.substr(nonZero);

  // A negative value that rounds to zero prints without a minus; for example, -0.004 with two
  // digits gives "0.00".
  const bool isZero = intPart == "0" && frac.find_first_not_of('0') == std::string::npos;
  std::string out = (value < 0 && !isZero) ? "-" : "";
  out += intPart;
  if (digits > 0) out += "." + frac;
  return out;
}

// Unlike IsShaderNumber, this refuses an "f" suffix and accepts values beyond float range that
// still fit a double. Out-of-range doubles such as 1e999 fail because from_chars reports an error.
bool TryParseShaderFloat(std::string_view text, double& value) {
  text = Trim(text);
  if (!StripPlus(text)) return false;
  // Only digits, one point, a sign and an exponent; no "inf" or "nan" words.
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  double parsed = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), parsed,
                                   std::chars_format::general);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

// Only spaces and tabs are trimmed here, then one "f" or "F" suffix. For example, " -1.5f ", "1."
// and ".5" pass, while "1e", "." and "-" fail.
bool IsShaderNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && (text.back() == 'f' || text.back() == 'F')) text.remove_suffix(1);
  // from_chars takes a minus but no plus; one sign at most.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = !text.empty() && text.front() == '-' ? 1 : 0;
  std::size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') ++i;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size()) return false;
    while (i < text.size() && isDigit(text[i])) ++i;
  }
  // Anything left after the number, as in "1.5x", fails here before parsing.
  if (i != text.size()) return false;
  // Out of range (1e999) is refused: HLSL would make it infinite.
  double value = 0;
  // The value must be finite and within float magnitude: 3e38 passes, while 3.5e38 fails.
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  return res.ec == std::errc() && res.ptr == text.data() + text.size() && std::isfinite(value) &&
         std::fabs(value) <= std::numeric_limits<float>::max();
}

// The words are matched case-insensitively first. Otherwise the text must be a shader number,
// ticked when the part before its exponent has a nonzero digit. For example, "0.0e5" is unticked,
// "0.01" is ticked, and "maybe" gives no value.
std::optional<bool> ReadCheckBox(std::string_view text) {
  text = Trim(text);
  for (const auto& [word, ticked] : {std::pair<std::string_view, bool>{"yes", true}, {"no", false},
                                     {"true", true}, {"false", false}, {"on", true}, {"off", false}})
    if (SameTextIgnoringAsciiCase(text, word)) return ticked;
  if (!IsShaderNumber(text)) return std::nullopt;
  // A zero has no digit but 0 before its exponent.
  const std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
  return mantissa.find_first_of("123456789") != std::string_view::npos;
}

// Text that cannot be read counts as ticked.
bool CheckBoxTicked(std::string_view text) { return ReadCheckBox(text).value_or(true); }

bool TModificationParameter::Checked() const { return CheckBoxTicked(Value()); }

namespace {

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// The length of the number at the start of text (digits, point, exponent,
// "f" suffix); 0 when none starts there.
std::size_t NumberLength(std::string_view text) {
  std::size_t i = 0, digits = 0;
  while (i < text.size() && IsDigitChar(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') ++i;
  while (i < text.size() && IsDigitChar(text[i])) ++i, ++digits;
  if (digits == 0) return 0;
  // An exponent without digits is not taken. In "2e" only "2" counts, and "e" is left to be read
  // as a name.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e < text.size() && IsDigitChar(text[e])) {
      while (e < text.size() && IsDigitChar(text[e])) ++e;
      i = e;
    }
  }
  if (i < text.size() && (text[i] == 'f' || text[i] == 'F')) ++i;
  return i;
}

// HLSL's arithmetic functions and vector constructors: what an expression
// may call besides the names of its default.
constexpr std::string_view kShaderFunctions[] = {
    "abs",  "saturate", "clamp", "pow",   "dot",  "lerp", "min",        "max",    "sqrt",   "exp",
    "exp2", "log",      "log2",  "sin",   "cos",  "step", "smoothstep", "length", "float",  "float2",
    "float3", "float4", "floor", "ceil", "frac", "sign", "rcp",        "rsqrt",  "normalize"};

}  // namespace

// Collects each distinct name in the order first seen. For "Base * 2.0f + Offset.x" that is Base,
// then Offset, because the number and the swizzle are skipped.
std::vector<std::string> ShaderExpressionNames(std::string_view text) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < text.size();) {
    // A number is skipped whole, so its exponent and "f" suffix are never read as names. A point
    // that starts no number begins a swizzle.
    if (const std::size_t n = IsDigitChar(text[i]) || text[i] == '.' ? NumberLength(text.substr(i)) : 0) {
      i += n;
    } else if (text[i] == '.') {
      // A swizzle's letters are no name.
      ++i;
      while (i < text.size() && IsNameChar(text[i])) ++i;
    } else if (IsNameStart(text[i])) {
      std::size_t e = i;
      while (e < text.size() && IsNameChar(text[e])) ++e;
      std::string name(text.substr(i, e - i));
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
      i = e;
    } else {
      ++i;
    }
  }
  return names;
}

// A single left-to-right pass. It allows numbers, listed names and kShaderFunctions, swizzles
// after a value, + - * /, commas inside parentheses, and calls only after a bare name. With names
// {Base}, "saturate(Base * 0.5).x" passes, while "Base Base" and "2(Base)" fail.
bool IsShaderExpression(std::string_view text, const std::vector<std::string>& names) {
  const auto known = [&](std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end() ||
           std::find(std::begin(kShaderFunctions), std::end(kShaderFunctions), name) != std::end(kShaderFunctions);
  };
  const auto isSwizzle = [](std::string_view name) {
    return name.size() <= 4 && name.find_first_not_of("xyzwrgba") == std::string_view::npos;
  };
  int depth = 0;
  bool operand = false;  // a value was just read: an operator, ")" or "," may follow
  bool callable = false;  // the value was a bare name: "(" may follow
  const auto nameAt = [&](std::size_t i) {
    std::size_t e = i;
    while (e < text.size() && IsNameChar(text[e])) ++e;
    return text.substr(i, e - i);
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    // Tested before numbers, so ".x" after a value is a swizzle, while a point followed by a digit
    // goes to the number branch.
    if (c == '.' && operand && i + 1 < text.size() && IsNameStart(text[i + 1])) {
      // A swizzle: colour.g, normal.xyz.
      const std::string_view member = nameAt(i + 1);
      if (!isSwizzle(member)) return false;
      i += 1 + member.size();
      callable = false;
    } else if (IsDigitChar(c) || c == '.') {
      const std::size_t n = NumberLength(text.substr(i));
      // A number may not follow another value or run into a name, so "2x" fails.
      if (n == 0 || operand || (i + n < text.size() && IsNameChar(text[i + n])) ||
          !IsShaderNumber(text.substr(i, n)))
        return false;
      i += n;
      operand = true, callable = false;
    } else if (IsNameStart(c)) {
      const std::string_view name = nameAt(i);
      if (operand || !known(name)) return false;
      i += name.size();
      operand = true, callable = true;
    } else if (c == '(') {
      // "(" may start a group where a value is expected, or a call right after a bare name. After
      // a number, ")" or a swizzle it fails.
      if (operand && !callable) return false;
      ++depth, ++i;
      operand = false, callable = false;
    } else if (c == ')') {
      // Closing needs an open group and a value before it, so "()" and calls with no argument
      // fail. A closed group counts as a value but cannot be called.
      if (--depth < 0 || !operand) return false;
      ++i;
      callable = false;
    } else if (c == ',') {
      // Commas only separate values inside parentheses, as in max(Base, 0).
      if (depth == 0 || !operand) return false;
      ++i;
      operand = false, callable = false;
    } else if (c == '+' || c == '-' || c == '*' || c == '/') {
      // No comments, no "++" or "--", and only a sign before a value.
      if (i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*' || text[i + 1] == c)) return false;
      // "+" and "-" may act as a sign where a value is expected, while "*" and "/" need a value
      // before them. So "-Base" passes and "*Base" fails.
      if (!operand && c != '+' && c != '-') return false;
      ++i;
      operand = false, callable = false;
    } else {
      return false;
    }
  }
  // Text that ends unbalanced or after an operator, such as "Base +", fails.
  return depth == 0 && operand;
}

// A refused value may be of any length, so messages quote only its head.
std::string QuotedHead(std::string_view value) {
  constexpr std::size_t kHeadCharacters = 40;
  std::size_t end = 0;
  // Counts characters, not bytes: UTF-8 continuation bytes join their lead byte, so the cut never
  // splits a character, and "..." marks a cut.
  for (std::size_t count = 0; end < value.size() && count < kHeadCharacters; ++count) {
    ++end;
    while (end < value.size() && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) ++end;
  }
  return "\"" + std::string(value.substr(0, end)) + (end < value.size() ? "...\"" : "\"");
}

// pkChoice and pkExpression both use FChoices; for an expression row it holds the names taken from
// the default.
bool TModificationParameter::Accepts(std::string_view value) const {
  switch (FKind) {
    case TParameterKind::pkNumber: return IsShaderNumber(value);
    case TParameterKind::pkOptionalNumber: return value.empty() || IsShaderNumber(value);
    case TParameterKind::pkCheckBox: return ReadCheckBox(value).has_value();
    case TParameterKind::pkChoice: return std::find(FChoices.begin(), FChoices.end(), value) != FChoices.end();
    case TParameterKind::pkExpression: return IsShaderExpression(value, FChoices);
  }
  return false;
}

// The value is stored only if it is accepted; otherwise the parameter keeps its old value.
bool TModificationParameter::TrySetValue(std::string value) {
  if (!Accepts(value)) return false;
  SetValue(std::move(value));
  return true;
}

// Empty when accepted. Otherwise it gives the row's name, the head of the value and what was
// expected, such as Gain: "abc" is not a number.
std::string TModificationParameter::RefusalText(std::string_view value) const {
  if (Accepts(value)) return {};
  std::string what;
  switch (FKind) {
    case TParameterKind::pkNumber: what = "a number"; break;
    case TParameterKind::pkOptionalNumber: what = "a number or empty"; break;
    case TParameterKind::pkCheckBox: what = "a number (0 or 1) or yes/no"; break;
    case TParameterKind::pkChoice:
      for (const auto& c : FChoices) what += (what.empty() ? "one of " : ", ") + c;
      break;
    case TParameterKind::pkExpression: what = "a number or an expression of the default's names"; break;
  }
  return FName + ": " + QuotedHead(value) + " is not " + what;
}

// Trims, allows one leading "+", reads base 10 only and must consume everything. "12 " passes,
// while "12x", "0x1F" and values beyond int32 fail.
bool TryParseInt32(std::string_view text, int32_t& value) {
  text = Trim(text);
  if (!StripPlus(text)) return false;
  int32_t parsed = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), parsed, 10);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

// Each CR, LF or CRLF ends a line. A trailing break adds no empty last line, and two breaks in a
// row give an empty line: "a\r\nb\n\nc" gives a, b, an empty line, c. Empty text gives no lines.
TLineList SplitLines(std::string_view text) {
  TLineList lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace brelvan
