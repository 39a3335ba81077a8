#pragma once
// The tweak model of Brelvan: every tweak is a TModification that edits the
// line list of one managed shader file, found by anchor lines, never by line
// numbers, so tweaks can run one after another on the same text.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class IniDocument;
}

namespace brelvan {

// Ordinals index the tables below and name the "Shader" of custom tweaks.
enum class TFileNameType {
  tfHDR,
  tfGPUTerrain,
  tfGPUTerrainHeader,
  tfGeneral,
  tfFuncLibrary,
  tfCloud,
  tfParticleDraw,
  tfShadowHeader,
  tfStars,
  tfPrecipParticle,
};
inline constexpr std::size_t kFileNameTypeCount = 10;

enum class TGroupNameType {
  gnNone,
  gnHDRPostProcess,
  gnWater,
  gnAtmosphere,
  gnLighting,
  gnClouds,
  gnCustomPostProcess,
  gnCustomAdjustments,
  gnMarvotAdjust,
  gnMarvotOptimize,
  gnReflections,
};
inline constexpr std::size_t kGroupNameTypeCount = 11;

enum class TP3DVersion { p3dGeneric, p3d42_0, p3d43_0 };

enum class TLogEventType { eventInfo, eventSuccess, eventWarning, eventError };

// Sender is the object that reports (a tweak, the run, the controller).
using TLogEvent = std::function<void(const void* sender, TLogEventType type, const std::string& msg)>;

// Relative to "ShadersHLSL" and to a backup folder; '\' as the simulator writes them.
extern const std::array<std::string_view, kFileNameTypeCount> ShaderFileNames;
extern const std::array<std::string_view, kGroupNameTypeCount> GroupCaptions;

// Every managed file in TFileNameType order.
std::array<TFileNameType, kFileNameTypeCount> AllShaderFiles();
std::string_view ShaderFileName(TFileNameType file);
std::string_view GroupCaption(TGroupNameType group);

// A shader file as lines, without line ends; UTF-8.
using TLineList = std::vector<std::string>;

class TModification;

class TExecutionContext {
 public:
  TExecutionContext(TP3DVersion p3d, TLogEvent onLog) : P3D(p3d), OnLog(std::move(onLog)) {}

  TLineList* Lines = nullptr;  // the file the current tweak edits; not owned
  TP3DVersion P3D;
  TLogEvent OnLog;
  // Active tweaks the run leaves out for a refused value; not owned, may be null.
  const std::set<const TModification*>* LeftOut = nullptr;

  // Whether this run applies the tweak: active and not left out. A tweak that
  // depends on another asks this, never the other's Active flag, so a tweak
  // left out counts as off for its readers too.
  bool Applies(const TModification* tweak) const;

  void Log(const void* sender, TLogEventType type, const std::string& msg) const {
    if (OnLog) OnLog(sender, type, msg);
  }
};

// What a parameter's text may hold. Values are written into shader text, so
// each kind takes only what cannot change the text around it.
enum class TParameterKind {
  pkNumber,          // a number as HLSL writes one (IsShaderNumber)
  pkOptionalNumber,  // a number, or empty for "not used"
  pkCheckBox,        // ReadCheckBox: a number (zero unticked) or yes/no, true/false, on/off
  pkChoice,          // one of the listed values
  pkExpression,      // an HLSL expression over the listed names (IsShaderExpression)
};

// An HLSL floating-point literal, blanks around allowed: an optional sign,
// digits with at most one point, an optional exponent and an optional "f"
// suffix; finite as a 32-bit float. No names, operators or separators.
bool IsShaderNumber(std::string_view text);
// The one reading of a check box value, shared by the editor and the apply
// run: a number as IsShaderNumber takes it is ticked unless it is zero
// ("-0", "00" and "0.0" are not); yes/no, true/false and on/off in any case
// are the words older presets use. nullopt for any other text.
std::optional<bool> ReadCheckBox(std::string_view text);
// A value ReadCheckBox refuses reads as ticked, as every value but "0" did.
bool CheckBoxTicked(std::string_view text);
// A refused value as messages quote it: its first 40 characters (whole
// UTF-8 sequences) in quotes, then "..." when there is more.
std::string QuotedHead(std::string_view value);
// One HLSL expression that cannot reach beyond its place: numbers as above,
// names from `names` or HLSL's arithmetic functions, + - * /, and
// parentheses that balance, with commas only inside them; no comments,
// semicolons, braces or line breaks.
bool IsShaderExpression(std::string_view text, const std::vector<std::string>& names);
// The names an expression uses, in order, each once.
std::vector<std::string> ShaderExpressionNames(std::string_view text);

// One editable value of a tweak. Value points at a text field of the tweak,
// which the editor reads and writes directly.
class TModificationParameter {
 public:
  TModificationParameter(std::string name, std::string* value, std::string description = {},
                         bool isCheckBox = false)
      : TModificationParameter(std::move(name), value, std::move(description),
                               isCheckBox ? TParameterKind::pkCheckBox : TParameterKind::pkNumber) {}
  TModificationParameter(std::string name, std::string* value, std::string description,
                         TParameterKind kind, std::vector<std::string> choices = {})
      : FName(std::move(name)), FDescription(std::move(description)), FValue(value), FKind(kind),
        FChoices(std::move(choices)) {}
  virtual ~TModificationParameter() = default;

  const std::string& Name() const { return FName; }
  const std::string& Description() const { return FDescription; }
  bool IsCheckBox() const { return FKind == TParameterKind::pkCheckBox; }
  TParameterKind Kind() const { return FKind; }
  const std::vector<std::string>& Choices() const { return FChoices; }
  bool HasValue() const { return FValue != nullptr; }
  // Empty for a parameter without a field (a separator line).
  std::string Value() const { return FValue ? *FValue : std::string(); }
  // Sets the value as it is; the editor and presets go through TrySetValue.
  void SetValue(std::string value) {
    if (FValue) *FValue = std::move(value);
  }
  // Whether the kind takes the text.
  bool Accepts(std::string_view value) const;
  // Sets an accepted value; false, with the field unchanged, for any other.
  bool TrySetValue(std::string value);
  // Why the text is refused, naming the parameter; empty when it is accepted.
  std::string RefusalText(std::string_view value) const;
  // As the apply run reads it (CheckBoxTicked).
  bool Checked() const;

 private:
  std::string FName;
  std::string FDescription;
  std::string* FValue;
  TParameterKind FKind;
  std::vector<std::string> FChoices;
};

// A separator row of the editor, with an optional caption under the line.
class TModificationHorizontalLine : public TModificationParameter {
 public:
  explicit TModificationHorizontalLine(std::string description = {})
      : TModificationParameter({}, nullptr, std::move(description)) {}
};

using TParameterList = std::vector<std::unique_ptr<TModificationParameter>>;

class TModification {
 public:
  TModification(TFileNameType fileName, TGroupNameType groupName, std::string configKey,
                std::string name);
  virtual ~TModification() = default;
  TModification(const TModification&) = delete;
  TModification& operator=(const TModification&) = delete;

  // The second construction step: LoadDefaults and AfterCreate of the final
  // class. MakeModification runs it; nobody sees a tweak before it ran.
  void Initialize();

  const std::string& Name() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  bool Active() const { return FActive; }
  TGroupNameType GroupName() const { return FGroupName; }
  TFileNameType FileName() const { return FFileName; }
  const std::string& ConfigKey() const { return FConfigKey; }
  std::string Description() const { return GetDescription(); }
  std::string SubTitle() const { return GetSubTitle(); }

  // Values are kept as the preset holds them; RefusedValues says why each
  // one its parameter's kind refuses is refused (the apply run leaves such a
  // tweak out).
  void Load(const platform::IniDocument& ini);
  const std::vector<std::string>& RefusedValues() const { return FRefusedValues; }
  // Why each listed parameter's current value is refused (none: all good).
  virtual std::vector<std::string> InvalidValues();
  void Save(platform::IniDocument& ini) const;
  // The preset Save wrote into is on disk.
  virtual void Saved() {}
  void CollectParameter(TParameterList& target);

  virtual void SetActive(bool value);
  virtual bool Execute(TExecutionContext& context) = 0;
  virtual bool Prepare(TExecutionContext& context);
  virtual void LoadDefaults();
  // True only for the tweak whose activity the run reports as
  // "extended reflections on" (the post-apply scan depends on it).
  virtual bool IsExtendedReflectionSwitch() const { return false; }

  // Shader-text helpers shared by every tweak.
  static std::string ConvertShaderText(std::string_view text);
  static std::string RenameLightConstants(std::string_view text);
  static int FindLine(const TLineList& lines, std::string_view anchor, int start);
  static std::string NormalizeWhitespace(std::string_view text);
  static std::string HexToText(std::string_view hex);
  // Why HexToText cannot read the text into shader text; empty when every
  // pair is hex and none is "00" (a NUL byte).
  static std::string HexTextFault(std::string_view hex);
  static std::string TextToHex(std::string_view text);

 protected:
  virtual void DoLoadConfig(const platform::IniDocument& ini);
  virtual void DoSaveConfig(platform::IniDocument& ini) const;
  virtual void DoCollectParameter(TParameterList& target);
  virtual std::string GetDescription() const { return {}; }
  virtual std::string GetSubTitle() const { return {}; }
  virtual void AfterCreate() {}

  // A simple parameter: editor row, preset key and default in one place. The
  // base operations read, write, list and reset declared parameters in
  // declaration order; a tweak with other needs overrides them instead.
  void DeclareParameter(std::string label, std::string& field, std::string key,
                        std::string defaultValue, std::string description = {},
                        bool isCheckBox = false);
  void DeclareHorizontalLine(std::string description = {});

  // Keys of this tweak's preset section.
  std::string ReadConfig(const platform::IniDocument& ini, std::string_view key,
                         std::string_view fallback) const;
  void WriteConfig(platform::IniDocument& ini, std::string_view key, std::string_view value) const;
  // For keys that are stored only when they differ from their default: a
  // value back at its default removes the key, so an older value kept in the
  // file cannot come back on the next load.
  void WriteConfigUnlessDefault(platform::IniDocument& ini, std::string_view key,
                                std::string_view value, std::string_view defaultValue) const;

  // Line edits that refuse an index outside the list instead of corrupting it.
  // Put replaces line index; Insert makes the lines start at index (0..size).
  static bool PutLine(TLineList& lines, int index, std::string text);
  static bool InsertLines(TLineList& lines, int index, const std::vector<std::string>& newLines);
  static bool DeleteLine(TLineList& lines, int index);

  bool FActive = false;
  std::string FName;

 private:
  struct DeclaredParameter {
    std::string label;
    std::string* field;  // nullptr for a separator line
    std::string key;
    std::string defaultValue;
    std::string description;
    bool isCheckBox;
  };

  TGroupNameType FGroupName;
  TFileNameType FFileName;
  std::string FConfigKey;
  std::vector<DeclaredParameter> FDeclared;
  std::vector<std::string> FRefusedValues;
};

// Runs in the second execution pass, sorted by Order ("Index" in presets).
class TOrderedModification : public TModification {
 public:
  using TModification::TModification;
  int32_t Order() const { return FOrder; }
  void SetOrder(int32_t order) { FOrder = order; }
  void LoadDefaults() override;

 protected:
  void DoLoadConfig(const platform::IniDocument& ini) override;
  void DoSaveConfig(platform::IniDocument& ini) const override;

 private:
  int32_t FOrder = 0;
};

// Always active, never stored, never listed.
class THiddenModification : public TModification {
 public:
  THiddenModification(TFileNameType fileName, std::string name)
      : TModification(fileName, TGroupNameType::gnNone, {}, std::move(name)) {}
  void SetActive(bool value) override;
  void LoadDefaults() override;
};

struct TOrderComparer {
  static int Compare(const TOrderedModification& left, const TOrderedModification& right);
  // Ascending by Order; equal orders keep their list order.
  static void Sort(std::vector<TOrderedModification*>& list);
};

// Block finder and replacer; created for one edit. Not a catalogue tweak.
class TCustomAdjustmentExecute : public TModification {
 public:
  TCustomAdjustmentExecute();
  bool Execute(TExecutionContext& context) override;  // never used: always false
  bool Execute(TExecutionContext& context, const TLineList& oldText, const TLineList& newText);
  bool Execute(TExecutionContext& context, std::string_view oldText, std::string_view newText);
  // False when line is outside 0..size; the list is then unchanged.
  bool ExecuteInsert(TExecutionContext& context, int line, const TLineList& newText);
  bool ExecuteInsert(TExecutionContext& context, int line, std::string_view newText);
  static int FindBlock(const TLineList& lines, const TLineList& pattern);
};

// Builds a tweak and runs its second construction step.
template <class T, class... Args>
std::unique_ptr<T> MakeModification(Args&&... args) {
  auto tweak = std::make_unique<T>(std::forward<Args>(args)...);
  tweak->Initialize();
  return tweak;
}

// Fixed-point text with "." whatever the locale; 16 significant digits, then
// halves rounded away from zero at the requested decimals.
std::string FloatToShaderStr(double value, int digits);
// "." as decimal separator whatever the locale; blanks around are allowed.
bool TryParseShaderFloat(std::string_view text, double& value);
// Decimal 32-bit integer with an optional sign; blanks around are allowed.
bool TryParseInt32(std::string_view text, int32_t& value);

// Case folding of names, keys and extensions: ASCII letters only, whatever
// locale the program runs under (Qt sets the user's at start).
char AsciiLower(char c);
std::string AsciiLower(std::string_view text);
bool SameTextIgnoringAsciiCase(std::string_view a, std::string_view b);

// Replaces every occurrence of a non-empty `from`; the replacement is not
// searched again.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

// Splits at CR LF, CR or LF; a final line end adds no empty line.
TLineList SplitLines(std::string_view text);

}  // namespace brelvan
