/*
 * Registers the two units of engine information in module "System". uQelIncInfo binds static
 * members of the two engine-info records as class-level natives over fixed text. uQelIncScriptInfo
 * instead registers a method unit whose source callback rebuilds the text on each request. It
 * fills placeholders with the current time, the build date and the version, writing numbers with a
 * "." decimal point whatever the locale.
 */
#include "Engine/scriptlib/QelIncInfo.h"

#include "Engine/qel/QelBaseTypes.h"
#include "Engine/scriptlib/QelIncDateTime.h"
#include "Engine/qel/QelRunAccess.h"
#include "Engine/scriptlib/QelSystemSources.h"
#include "Engine/qel/QelUnitManager.h"
#include "Engine/foundation/util/VEFloatFormat.h"
#include "Engine/foundation/util/VEFormatSettings.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace uQelIncInfo {

namespace {
using I = TQelScriptEngineInfo;
using AI = TQelScriptEngineAdditionalInfo;
// Both records expose a BuildDate, bound here from their own types under their own script names.
constexpr TQelMethodRow kMethods[] = {
    QelClassLevel<&I::Name>(u"ScriptEngineInfo.Name[0]"),
    QelClassLevel<&I::Author>(u"ScriptEngineInfo.Author[0]"),
    QelClassLevel<&I::Version>(u"ScriptEngineInfo.Version[0]"),
    QelClassLevel<&I::BuildDate>(u"ScriptEngineInfo.BuildDate[0]"),
    QelClassLevel<&I::Copyright>(u"ScriptEngineInfo.Copyright[0]"),
    QelClassLevel<&AI::Authors>(u"ScriptEngineAdditionalInfo.Authors[0]"),
    QelClassLevel<&AI::Revision>(u"ScriptEngineAdditionalInfo.Revision[0]"),
    QelClassLevel<&AI::BuildDate>(u"ScriptEngineAdditionalInfo.BuildDate[0]"),
    QelClassLevel<&AI::Copyright>(u"ScriptEngineAdditionalInfo.Copyright[0]"),
    QelClassLevel<&AI::ChangeLog>(u"ScriptEngineAdditionalInfo.ChangeLog[0]"),
};
}  // namespace

const TQelModuleTable Table{u"System", kMethods, {}, {}};

std::u16string_view GetScriptSource() { return QelSystemSources::Info; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void RegisterScriptUnit() {
  QelRegisterUnit({u"System", TQelManagedUnit::kDefaultOrder, GetScriptSource(), BindMethods, nullptr, nullptr});
}

}  // namespace uQelIncInfo

namespace uQelIncScriptInfo {

namespace {
void ReplaceAll(std::u16string& text, std::u16string_view what, std::u16string_view with) {
  // The search resumes after the inserted text, so a replacement that itself contains `what` is
  // not replaced again. Replacing "a" by "aa" in "a" yields "aa" and stops.
  for (std::size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}
}  // namespace

std::u16string NumberText(double value) {
  const auto fs = VEFormatSettings();
  std::string text = VEFloatToText(value, TVEFloatFormat::ffGeneral, 14, 7, *fs);
  // Only the first occurrence of the separator is replaced. An empty separator skips the step,
  // since finding an empty string would match at position 0.
  if (const std::size_t at = text.find(fs->DecimalSeparator);
      !fs->DecimalSeparator.empty() && at != std::string::npos)
    text.replace(at, fs->DecimalSeparator.size(), ".");
  return DecodeUTF8(text);
}

std::u16string GetScriptSource() {
  std::u16string text(QelSystemSources::ScriptInfo);
  // Now comes from the script date-time clock, so a test that installs its own clock controls this
  // value.
  ReplaceAll(text, u"{%SCRIPT_DATE%}", NumberText(QelDateTime::Now()));
  ReplaceAll(text, u"{%COMP_DATE%}", NumberText(TQelScriptEngineInfo::BuildDate()));
  ReplaceAll(text, u"{%COMP_VERSION%}", TQelScriptEngineInfo::Version());
  ReplaceAll(text, u"{%COMP_UNICODE%}", u"true");
  return text;
}

void BindMethods(TQelRunAccess& access) { (void)access.HasUnit(u"System"); }

void RegisterScriptUnit() {
  auto* u = new TQelMethodUnit;
  // The callback calls GetScriptSource each time, so {%SCRIPT_DATE%} holds the moment the source
  // was requested, not the moment of registration.
  u->OnSource = [](std::u16string& s) { s = GetScriptSource(); };
  u->MethodBinder = BindMethods;
  u->SetName(u"System");
  // Order number 20, set on the unit object before it is handed to the unit manager.
  u->OrderNumber = 20;
  TQelUnitManager::RegisterUnit(u);
}

}  // namespace uQelIncScriptInfo

}  // namespace vesk
