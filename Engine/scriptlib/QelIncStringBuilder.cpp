/*
 * Exposes the engine's TStringBuilder to scripts as the host class TStringBuilder of the module
 * "System.Text". A TQelStringBuilder owns one builder, and its constructors fill in the initial
 * text and capacity. The natives in the anonymous namespace take the host object by reference,
 * turn any value argument into text through QelValueText, change the builder, and mostly hand the
 * same object back. kMethods ties each native to a script key. RegisterScriptUnit passes the
 * module name, the script source and both binders to the runtime.
 */
#include "Engine/scriptlib/QelIncStringBuilder.h"

#include <charconv>
#include <type_traits>

#include "Engine/scriptlib/QelIncMath.h"
#include "Engine/scriptlib/QelLibSourcesIO.h"
#include "Engine/foundation/util/VEFloatFormat.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace QelStringBuilderClasses {
// One descriptor is shared by every builder object, with the host Object class as its parent.
// ObjectText compares addresses against it to recognise builders.
const TQelNativeClass StringBuilder{"TStringBuilder", &QelHostClasses::Object};
}

namespace {

// Clamped like an ordinary substring: a start before the text counts from
// its first character; a start past its end or a negative length gives nothing.
std::u16string Substring(const std::u16string& value, std::int32_t start, std::int32_t length) {
  // A negative start moves to 0 but the length is kept, so Substring(u"abc", -1, 2) gives "ab".
  if (start < 0) start = 0;
  if (length <= 0 || std::size_t(start) >= value.size()) return {};
  // substr itself cuts the length at the end of the text, so Substring(u"abc", 1, 10) gives "bc".
  return value.substr(std::size_t(start), std::size_t(length));
}

}  // namespace

// Starts with a capacity of 16 units; the other constructors delegate here or to the two base
// forms that set HostClass.
TQelStringBuilder::TQelStringBuilder() : TQelStringBuilder(16) {}
// Uses the builder's default maximum capacity. Setting HostClass lets the runtime see this object
// as a TStringBuilder.
TQelStringBuilder::TQelStringBuilder(std::int32_t capacity)
    : Builder(capacity, TStringBuilder::kDefaultMaxCapacity) {
  HostClass = &QelStringBuilderClasses::StringBuilder;
}
// Goes through the 16-unit constructor, then appends value whatever its length.
TQelStringBuilder::TQelStringBuilder(std::u16string value) : TQelStringBuilder() { Builder.Append(value); }
TQelStringBuilder::TQelStringBuilder(std::int32_t capacity, std::int32_t maxCapacity)
    : Builder(capacity, maxCapacity) {
  HostClass = &QelStringBuilderClasses::StringBuilder;
}
TQelStringBuilder::TQelStringBuilder(std::u16string value, std::int32_t capacity) : TQelStringBuilder(capacity) {
  Builder.Append(value);
}
// The range is cut by Substring before the builder sees it, so ("hello", 1, 3, 8) starts the
// builder with "ell" and an out-of-range start gives an empty builder.
TQelStringBuilder::TQelStringBuilder(std::u16string value, std::int32_t startIndex, std::int32_t length,
                                     std::int32_t capacity)
    : TQelStringBuilder(Substring(value, startIndex, length), capacity) {}
// The object is handed to QelForgetHostObject through its host-object base.
TQelStringBuilder::~TQelStringBuilder() { QelForgetHostObject(static_cast<TQelHostObject*>(this)); }

namespace QelValueText {

// Capitalised words are the texts Append(bool) and Insert(bool) write.
std::u16string Of(bool v) { return v ? u"True" : u"False"; }

template <class T>
std::u16string Decimal(T v) {
  // 24 chars hold any 64-bit decimal: at most 20 digits, or 19 digits plus a minus sign.
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  // to_chars writes no terminator, so r.ptr marks the end. Each ASCII digit widens to the same
  // char16_t.
  return std::u16string(digits, r.ptr);
}
std::u16string Of(std::int64_t v) { return Decimal(v); }
std::u16string Of(std::uint64_t v) { return Decimal(v); }
// Uses general format with 15 significant digits under the process's format settings. The UTF-8
// result is decoded to UTF-16.
std::u16string Of(double v) {
  return DecodeUTF8(VEFloatToText(v, TVEFloatFormat::ffGeneral, 15, 0, *VEFormatSettings()));
}
// raw is the currency's stored integer, formatted by VECurrencyToText rather than as a plain
// decimal.
std::u16string OfCurrency(std::int64_t raw) { return DecodeUTF8(VECurrencyToText(raw, *VEFormatSettings())); }

}  // namespace QelValueText

namespace uQelIncStringBuilder {

namespace {

// This one name is used both in Table and in RegisterScriptUnit.
constexpr std::u16string_view kModule = u"System.Text";
using B = TQelStringBuilder;
using D = TQelExecutionData;

// Currency is the one kind with its own formatter. Every other kind goes through
// QelValueText::Any, so an int16 of 5 becomes "5" and a float takes the double path.
template <class V>
std::u16string Text(V v) {
  if constexpr (std::is_same_v<V, TQelCurrency>) return QelValueText::OfCurrency(v.Raw);
  else return QelValueText::Any(v);
}

// The value is formatted first and then appended once. The same object is returned for the script.
template <class V>
B* Append(B& s, V v) {
  s.Builder.Append(Text(v));
  return &s;
}
// index is passed unchanged; no range check is made here.
template <class V>
B* Insert(B& s, std::int32_t index, V v) {
  s.Builder.Insert(index, Text(v));
  return &s;
}
// start and count go to the builder unchanged; no range check is made here.
B* AppendRange(B& s, std::u16string v, std::int32_t start, std::int32_t count) {
  s.Builder.Append(v, start, count);
  return &s;
}
// Always appends CR LF, the same break AppendTextLine adds.
B* AppendLine(B& s) {
  s.Builder.Append(std::u16string_view(u"\r\n"));
  return &s;
}
B* AppendTextLine(B& s, std::u16string v) {
  // One growth for both parts, so a failure appends neither.
  s.Builder.Append(v.append(u"\r\n"));
  return &s;
}
B* InsertCount(B& s, std::int32_t index, std::u16string v, std::int32_t count) {
  // The text and count go unchanged to the builder's three-argument Insert.
  s.Builder.Insert(index, v, count);
  return &s;
}
void Clear(B& s) { s.Builder.Clear(); }
std::int32_t EnsureCapacity(B& s, std::int32_t c) { return s.Builder.EnsureCapacity(c); }
// A nil other gives false without touching either builder; otherwise the builders decide.
bool Equals(B& s, B* other) { return other && s.Builder.Equals(other->Builder); }
B* Remove(B& s, std::int32_t start, std::int32_t length) {
  s.Builder.Remove(start, length);
  return &s;
}
B* Replace(B& s, std::u16string from, std::u16string to) {
  s.Builder.Replace(from, to);
  return &s;
}
B* ReplaceRange(B& s, std::u16string from, std::u16string to, std::int32_t start, std::int32_t count) {
  s.Builder.Replace(from, to, start, count);
  return &s;
}
std::u16string ToString(B& s) { return s.Builder.ToString(); }
// start and length go to the builder unchanged.
std::u16string ToStringRange(B& s, std::int32_t start, std::int32_t length) { return s.Builder.ToString(start, length); }
std::int32_t GetCapacity(B& s) { return s.Builder.Capacity(); }
void SetCapacity(B& s, std::int32_t v) { s.Builder.SetCapacity(v); }
// The unit is returned as a one-character string, the same form SetChars takes.
std::u16string GetChars(B& s, std::int32_t index) { return std::u16string(1, s.Builder.Chars(index)); }
void SetChars(B& s, std::int32_t index, std::u16string v) {
  const char16_t old = s.Builder.Chars(index);  // the index tests, also for an empty text
  // Only the first unit of v is stored. An empty v writes the old unit back, so nothing changes,
  // but the index still passes the test above.
  s.Builder.SetChars(index, v.empty() ? old : v[0]);
}
std::int32_t GetLength(B& s) { return s.Builder.Length(); }
void SetLength(B& s, std::int32_t v) { s.Builder.SetLength(v); }
std::int32_t GetMaxCapacity(B& s) { return s.Builder.MaxCapacity(); }

// An object's own text: a builder's content, else its class name; nil adds nothing.
std::u16string ObjectText(D& d, std::uint32_t handle) {
  // Handle 0 is nil and adds an empty text.
  if (!handle) return {};
  const TQelExecutionData::THostRef ref = d.HostRef(handle);
  // Builders are recognised by exact class identity, so only a TStringBuilder gives its content;
  // any other class gives its name.
  if (ref.HostClass == &QelStringBuilderClasses::StringBuilder)
    return QelHostCast<B>(ref.Object)->Builder.ToString();
  // A host reference without a class falls back to the name "TObject".
  return DecodeUTF8(ref.HostClass ? ref.HostClass->Name : "TObject");
}
std::unique_ptr<TQelNativeRoutine> MakeAppendObject() {
  // This native also takes the execution data, so it receives raw handles for self and the
  // argument and resolves them itself.
  return QelNativeOnData(std::function<std::uint32_t(D&, std::uint32_t, std::uint32_t)>(
      [](D& d, std::uint32_t self, std::uint32_t object) {
        // qel_row::Self turns self's handle into the builder.
        B& s = qel_row::Self<B>(d, self);
        s.Builder.Append(ObjectText(d, object));
        // The handle it was given is returned, so the script gets the same object back.
        return self;
      }));
}
std::unique_ptr<TQelNativeRoutine> MakeInsertObject() {
  // Works like MakeAppendObject but places the object's text at index.
  return QelNativeOnData(std::function<std::uint32_t(D&, std::uint32_t, std::int32_t, std::uint32_t)>(
      [](D& d, std::uint32_t self, std::int32_t index, std::uint32_t object) {
        B& s = qel_row::Self<B>(d, self);
        s.Builder.Insert(index, ObjectText(d, object));
        return self;
      }));
}

using S = std::u16string;
using C = TQelCurrency;

// Each row binds one native to a key "Class.Member[n]", where n is the overload number. Append and
// Insert rows 10 to 12 share the string native. The rows whose member starts with "|" carry the
// Get and Set natives.
constexpr TQelMethodRow kMethods[] = {
    QelConstructor<B>(u"TStringBuilder.Create[0]"),
    QelConstructor<B, std::int32_t>(u"TStringBuilder.Create[1]"),
    QelConstructor<B, S>(u"TStringBuilder.Create[2]"),
    QelConstructor<B, std::int32_t, std::int32_t>(u"TStringBuilder.Create[3]"),
    QelConstructor<B, S, std::int32_t>(u"TStringBuilder.Create[4]"),
    QelConstructor<B, S, std::int32_t, std::int32_t, std::int32_t>(u"TStringBuilder.Create[5]"),
    QelAdapter<&Append<bool>>(u"TStringBuilder.Append[0]"),
    QelAdapter<&Append<std::uint8_t>>(u"TStringBuilder.Append[1]"),
    QelAdapter<&Append<C>>(u"TStringBuilder.Append[2]"),
    QelAdapter<&Append<double>>(u"TStringBuilder.Append[3]"),
    QelAdapter<&Append<std::int16_t>>(u"TStringBuilder.Append[4]"),
    QelAdapter<&Append<std::int32_t>>(u"TStringBuilder.Append[5]"),
    QelAdapter<&Append<std::int64_t>>(u"TStringBuilder.Append[6]"),
    QelLogic(u"TStringBuilder.Append[7]", &MakeAppendObject),
    QelAdapter<&Append<std::int8_t>>(u"TStringBuilder.Append[8]"),
    QelAdapter<&Append<float>>(u"TStringBuilder.Append[9]"),
    QelAdapter<&Append<S>>(u"TStringBuilder.Append[10]"),
    QelAdapter<&Append<S>>(u"TStringBuilder.Append[11]"),
    QelAdapter<&Append<S>>(u"TStringBuilder.Append[12]"),
    QelAdapter<&Append<std::uint64_t>>(u"TStringBuilder.Append[13]"),
    QelAdapter<&Append<std::uint16_t>>(u"TStringBuilder.Append[14]"),
    QelAdapter<&Append<std::uint32_t>>(u"TStringBuilder.Append[15]"),
    QelAdapter<&AppendRange>(u"TStringBuilder.Append[16]"),
    QelAdapter<&AppendLine>(u"TStringBuilder.AppendLine[0]"),
    QelAdapter<&AppendTextLine>(u"TStringBuilder.AppendLine[1]"),
    QelAdapter<&Clear>(u"TStringBuilder.Clear[0]"),
    QelAdapter<&EnsureCapacity>(u"TStringBuilder.EnsureCapacity[0]"),
    QelAdapter<&Equals>(u"TStringBuilder.Equals[0]"),
    QelAdapter<&Insert<bool>>(u"TStringBuilder.Insert[0]"),
    QelAdapter<&Insert<std::uint8_t>>(u"TStringBuilder.Insert[1]"),
    QelAdapter<&Insert<C>>(u"TStringBuilder.Insert[2]"),
    QelAdapter<&Insert<double>>(u"TStringBuilder.Insert[3]"),
    QelAdapter<&Insert<std::int16_t>>(u"TStringBuilder.Insert[4]"),
    QelAdapter<&Insert<std::int32_t>>(u"TStringBuilder.Insert[5]"),
    QelAdapter<&Insert<std::int64_t>>(u"TStringBuilder.Insert[6]"),
    QelLogic(u"TStringBuilder.Insert[7]", &MakeInsertObject),
    QelAdapter<&Insert<std::int8_t>>(u"TStringBuilder.Insert[8]"),
    QelAdapter<&Insert<float>>(u"TStringBuilder.Insert[9]"),
    QelAdapter<&Insert<S>>(u"TStringBuilder.Insert[10]"),
    QelAdapter<&Insert<S>>(u"TStringBuilder.Insert[11]"),
    QelAdapter<&Insert<S>>(u"TStringBuilder.Insert[12]"),
    QelAdapter<&Insert<std::uint16_t>>(u"TStringBuilder.Insert[13]"),
    QelAdapter<&Insert<std::uint32_t>>(u"TStringBuilder.Insert[14]"),
    QelAdapter<&Insert<std::uint64_t>>(u"TStringBuilder.Insert[15]"),
    QelAdapter<&InsertCount>(u"TStringBuilder.Insert[16]"),
    QelAdapter<&Remove>(u"TStringBuilder.Remove[0]"),
    QelAdapter<&Replace>(u"TStringBuilder.Replace[0]"),
    QelAdapter<&ReplaceRange>(u"TStringBuilder.Replace[1]"),
    QelAdapter<&ToString>(u"TStringBuilder.ToString[0]"),
    QelAdapter<&ToStringRange>(u"TStringBuilder.ToString[1]"),
    QelAdapter<&GetCapacity>(u"TStringBuilder.|GetCapacity[0]"),
    QelAdapter<&SetCapacity>(u"TStringBuilder.|SetCapacity[0]"),
    QelAdapter<&GetChars>(u"TStringBuilder.|GetChars[0]"),
    QelAdapter<&SetChars>(u"TStringBuilder.|SetChars[0]"),
    QelAdapter<&GetLength>(u"TStringBuilder.|GetLength[0]"),
    QelAdapter<&SetLength>(u"TStringBuilder.|SetLength[0]"),
    QelAdapter<&GetMaxCapacity>(u"TStringBuilder.|GetMaxCapacity[0]"),
};

// The single class row maps the shared descriptor to its script name.
constexpr TQelClassRow kClasses[] = {
    {&QelStringBuilderClasses::StringBuilder, u"TStringBuilder"},
};

}  // namespace

// One table serves both binders; its last field is left empty.
const TQelModuleTable Table{kModule, kMethods, kClasses, {}};

std::u16string_view GetScriptSource() { return QelLibSources::StringBuilder; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void BindClasses(TQelRunAccess& access) { QelBindClassTable(access, Table); }

// Unlike the System strings unit, this unit also passes a class binder.
void RegisterScriptUnit() { QelRegisterUnit({kModule, 0, GetScriptSource(), BindMethods, nullptr, BindClasses}); }

}  // namespace uQelIncStringBuilder

}  // namespace vesk
