/*
 * Registers the "System" units whose code is written in the script language (types, GUID, version,
 * helpers, time span), each under the unit name System with its source text from QelRecordSources
 * and a method binder. Only the GUID unit binds natives: three class-level rows that copy a TGUID
 * into and out of the script record and convert it to and from text through VEUniqueID. The other
 * binders only query HasUnit for System, or, for the helpers, do nothing.
 */
#include "Engine/scriptlib/QelIncSystemRecords.h"

#include "Engine/scriptlib/QelIncExceptions.h"
#include "Engine/scriptlib/QelRecordSources.h"
#include "Engine/qel/QelRunAccess.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {
constexpr std::u16string_view kSystem = u"System";
// Source-only units: the module test is all their binders do.
void TestModule(TQelRunAccess& access) { (void)access.HasUnit(kSystem); }
}  // namespace

namespace QelGuid {

// VEUniqueID::ToString yields UTF-8, which is decoded here to the script's UTF-16.
std::u16string ToText(const TGUID& id) { return DecodeUTF8(VEUniqueID::ToString(id)); }

TGUID FromText(std::u16string_view text) {
  TGUID id;
  // A character beyond ASCII turns into several bytes: the length check refuses it.
  const std::string bytes = EncodeUTF8(text);
  // The message quotes the UTF-8 bytes of the rejected text.
  if (!VEUniqueID::TryFromString(bytes, id)) throw EConvertError("'" + bytes + "' is not a valid GUID value");
  return id;
}

}  // namespace QelGuid

namespace uQelIncTypes {
std::u16string_view GetScriptSource() { return QelRecordSources::Types; }
void BindMethods(TQelRunAccess& access) { TestModule(access); }
void RegisterScriptUnit() {
  QelRegisterUnit({kSystem, TQelManagedUnit::kDefaultOrder, GetScriptSource(), BindMethods, nullptr, nullptr});
}
}  // namespace uQelIncTypes

namespace uQelIncGuid {

namespace {

// The script record: Fa (32 bits), Fb, Fc (16 bits), Fd1..Fd8, packed as the GUID layout.
TGUID ReadGuid(const TQelRecordRef& r) {
  TGUID id;
  id.D1 = r.Get<std::uint32_t>(0);
  id.D2 = r.Get<std::uint16_t>(4);
  id.D3 = r.Get<std::uint16_t>(6);
  // The offsets follow the field sizes: Fa at 0..3, Fb at 4..5, Fc at 6..7 and the eight Fd bytes
  // at 8..15, sixteen bytes in all.
  r.Read(8, id.D4.data(), 8);
  return id;
}
void WriteGuid(const TQelRecordRef& r, const TGUID& id) {
  r.Set<std::uint32_t>(0, id.D1);
  r.Set<std::uint16_t>(4, id.D2);
  r.Set<std::uint16_t>(6, id.D3);
  r.Write(8, id.D4.data(), 8);
}

// The new id is written straight into the caller's record; nothing is returned.
void CreateNewGuid(TQelRecordRef out) {
  TGUID id;
  VEUniqueID::CreateNew(id);
  WriteGuid(out, id);
}
std::u16string GuidToString(TQelRecordRef guid) { return QelGuid::ToText(ReadGuid(guid)); }
// FromText throws before WriteGuid runs, so a rejected text leaves out unchanged.
void StringToGuid(std::u16string value, TQelRecordRef out) { WriteGuid(out, QelGuid::FromText(value)); }

constexpr TQelMethodRow kMethods[] = {
    QelClassLevel<&CreateNewGuid>(u"TGuid.CreateNewGuid[0]"),
    QelClassLevel<&GuidToString>(u"TGuid.GuidToString[0]"),
    QelClassLevel<&StringToGuid>(u"TGuid.StringToGuid[0]"),
};

}  // namespace

const TQelModuleTable Table{kSystem, kMethods, {}, {}};

std::u16string_view GetScriptSource() { return QelRecordSources::Guid; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void RegisterScriptUnit() {
  QelRegisterUnit({kSystem, TQelManagedUnit::kDefaultOrder, GetScriptSource(), BindMethods, nullptr, nullptr});
}

}  // namespace uQelIncGuid

namespace uQelIncVersion {
std::u16string_view GetScriptSource() { return QelRecordSources::Version; }
void BindMethods(TQelRunAccess& access) { TestModule(access); }
// Version (600), helpers (500) and time span (1000) pass explicit orders, while types and GUID use
// kDefaultOrder.
void RegisterScriptUnit() { QelRegisterUnit({kSystem, 600, GetScriptSource(), BindMethods, nullptr, nullptr}); }
}  // namespace uQelIncVersion

namespace uQelIncHelpers {
std::u16string_view GetScriptSource() { return QelRecordSources::Helpers; }
void BindMethods(TQelRunAccess&) {}
void RegisterScriptUnit() { QelRegisterUnit({kSystem, 500, GetScriptSource(), BindMethods, nullptr, nullptr}); }
}  // namespace uQelIncHelpers

namespace uQelIncTimeSpan {
std::u16string_view GetScriptSource() { return QelRecordSources::TimeSpan; }
void BindMethods(TQelRunAccess& access) { TestModule(access); }
void RegisterScriptUnit() { QelRegisterUnit({kSystem, 1000, GetScriptSource(), BindMethods, nullptr, nullptr}); }
}  // namespace uQelIncTimeSpan

}  // namespace vesk
