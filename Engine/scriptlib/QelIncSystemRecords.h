#pragma once
// The "System" records and helpers written in the script language: TPoint
// and TRect (uQelIncTypes), TGuid (uQelIncGuid, the only one with natives),
// TVersion (uQelIncVersion), the type helpers (uQelIncHelpers) and TTimeSpan
// (uQelIncTimeSpan). Texts in QelRecordSources.h.
#include <string>
#include <string_view>

#include "Engine/scriptlib/QelLibFrame.h"
#include "Engine/foundation/util/VEUniqueId.h"

namespace vesk {

namespace QelGuid {
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case digits.
std::u16string ToText(const TGUID& id);
// That form with digits in either case; EConvertError "'%s' is not a valid
// GUID value" for any other text.
TGUID FromText(std::u16string_view text);
}  // namespace QelGuid

namespace uQelIncTypes {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
}  // namespace uQelIncTypes

namespace uQelIncGuid {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace uQelIncGuid

namespace uQelIncVersion {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
}  // namespace uQelIncVersion

namespace uQelIncHelpers {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
// Does nothing at all: the helpers are script code.
void BindMethods(TQelRunAccess& access);
}  // namespace uQelIncHelpers

namespace uQelIncTimeSpan {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
}  // namespace uQelIncTimeSpan

}  // namespace vesk
