/*
 * Exposes a set of engine utilities to scripts as one module, and implements the XML text coders
 * those scripts use. The XML helpers escape the five markup characters, write non-ASCII units as
 * decimal references, and decode named and numeric entities into UTF-16. Small free functions
 * adapt host calls whose receiver, argument order or argument types differ from what a script key
 * expects. kMethods pairs each key with its routine or routine factory, and kClasses lists the
 * descriptors declared here. RegisterScriptUnit registers one unit per matching entry of
 * VeskScriptApiUnits, and each unit carries callbacks that bind both tables from Table.
 */
#include "Engine/script/VeskScriptApiTypes.h"

#include <cstdint>
#include <string>

#include "Engine/script/ScriptEngine/QelBaseTypes.h"
#include "Engine/script/ScriptEngine/QelIncStreams.h"
#include "Engine/script/VeskApiFrame.h"
#include "Engine/script/VeskApiSources.h"
#include "Engine/script/VeskScriptApi.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/util/VEAttributes.h"
#include "Engine/util/VECubicSpline.h"
#include "Engine/util/VESmoothAnimation.h"
#include "Engine/util/VETimers.h"
#include "Engine/util/VEColorSpace.h"
#include "Engine/util/VELogger.h"
#include "Engine/util/VEStrings.h"
#include "Engine/util/VEVectors.h"

namespace vesk {

namespace VeskXMLText {

namespace {

// These are the only named entities the decoder accepts: the five XML predefined ones, matched
// case-sensitively, so "&AMP;" stays as text.
constexpr struct {
  std::u16string_view Name;
  char16_t Char;
} kNamed[] = {{u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}};

// Appends a code point as UTF-16. Values from U+10000 up become a surrogate pair: for U+1F600,
// subtracting 0x10000 gives 0xF600, its top ten bits 0x3D give 0xD83D and its low ten bits 0x200
// give 0xDE00. Smaller values go in as a single unit, and the only caller passes values that
// EntityValue has already accepted.
void AppendCodePoint(std::u16string& out, std::uint32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

// The character an entity body ("amp", "#38", "#x26") stands for; false
// for an unknown name, a malformed number, a surrogate or a value above U+10FFFF.
bool EntityValue(std::u16string_view body, bool named, bool numeric, std::uint32_t& c) {
  // The named lookup runs first, so a body that matches a name never reaches the numeric parse.
  if (named)
    for (const auto& n : kNamed)
      if (body == n.Name) {
        c = n.Char;
        return true;
      }
  // A numeric body needs '#' plus at least one more unit. "#" alone fails here, and "#x" fails on
  // the empty-digits check below.
  if (!numeric || body.size() < 2 || body[0] != u'#') return false;
  // Only an x or X straight after '#' selects hex, so "&#x41;" and "&#X41;" both give 'A'.
  const bool hex = body[1] == u'x' || body[1] == u'X';
  // The substr skips "#" or "#x": "#x26" leaves "26" and "#38" leaves "38".
  std::u16string_view digits = body.substr(hex ? 2 : 1);
  // The eight-digit cap keeps v inside 32 bits, because eight hex digits reach at most 0xFFFFFFFF
  // and eight decimal digits at most 99999999; the range check then rejects anything too large.
  // Leading zeros count toward the eight, so "&#000000065;" fails.
  if (digits.empty() || digits.size() > 8) return false;
  std::uint32_t v = 0;
  for (char16_t d : digits) {
    std::uint32_t x;
    // Hex letters are accepted only in hex mode, so "&#1a;" fails on the 'a' and is left as text.
    if (d >= u'0' && d <= u'9') x = d - u'0';
    else if (hex && d >= u'a' && d <= u'f') x = d - u'a' + 10;
    else if (hex && d >= u'A' && d <= u'F') x = d - u'A' + 10;
    else return false;
    // For "#x26": v = 0*16 + 2 = 2, then 2*16 + 6 = 38, which is '&'.
    v = v * (hex ? 16 : 10) + x;
  }
  // Zero, values past U+10FFFF and the surrogate range D800 to DFFF are rejected, so
  // AppendCodePoint only ever receives values it can encode.
  if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  c = v;
  return true;
}

// Copies text, replacing each "&...;" run whose body EntityValue accepts; every other unit,
// including a lone '&' or an unknown name, is copied one at a time.
std::u16string DecodeEntities(std::u16string_view text, bool named, bool numeric) {
  std::u16string out;
  // Each decoded entity spans at least four units ("&lt;", "&#9;") and yields one or two, so the
  // output never exceeds the input length and this reservation is enough.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == u'&') {
      // Entity bodies are short; a longer run is no entity.
      const std::size_t end = text.find(u';', i + 1);
      // c only needs a defined start; it is read only after EntityValue returns true.
      std::uint32_t c = 0;
      // end - i counts from '&' to ';', so the body can be up to 11 units; "&#x1F600;" gives end -
      // i = 8. On failure only the '&' is copied and scanning resumes at the next unit, so
      // "&&amp;" still decodes its second entity, giving "&&".
      if (end != std::u16string_view::npos && end - i <= 12 &&
          EntityValue(text.substr(i + 1, end - i - 1), named, numeric, c)) {
        AppendCodePoint(out, c);
        // Scanning resumes after the ';', so decoded output is never rescanned: "&amp;lt;" becomes
        // "&lt;", not "<".
        i = end + 1;
        continue;
      }
    }
    // Any unit that does not start an accepted entity, surrogate halves included, passes through
    // unchanged.
    out += text[i++];
  }
  return out;
}

// Only space, tab, CR and LF count as blanks for trimming; other Unicode spaces are kept.
bool Blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

// Escapes the five XML markup characters with their named entities and copies every other unit,
// non-ASCII included, unchanged; "a<b" becomes "a&lt;b", which Decode turns back into "a<b".
std::u16string Encode(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\'': out += u"&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Decodes in place. With trim set, blanks are cut from both ends of a view before decoding, so a
// blank produced by an entity such as "&#32;" at either end survives.
void Decode(std::u16string& text, bool trim) {
  std::u16string_view v = text;
  if (trim) {
    while (!v.empty() && Blank(v.front())) v.remove_prefix(1);
    while (!v.empty() && Blank(v.back())) v.remove_suffix(1);
  }
  // v points into text, but DecodeEntities builds a separate string before the assignment, so
  // overwriting text does not disturb the units being read.
  text = DecodeEntities(v, true, true);
}

// Writes every code unit above 127 as a decimal numeric reference and leaves ASCII, '&' and '<'
// included, as it is; "é" (0xE9) becomes "&#233;".
std::u16string EntityEncode(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (c <= 127) {
      out += static_cast<char16_t>(c);
      continue;
    }
    // A high surrogate followed by a low one is combined and the index moved past both: D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written "&#128512;". An unpaired surrogate
    // is written as its own number.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    // to_string yields ASCII digits, which widen one-to-one into the UTF-16 output.
    const std::string digits = std::to_string(c);
    out += u"&#";
    out.append(digits.begin(), digits.end());
    out += u';';
  }
  return out;
}

// Uses the same decoder as Decode, but never trims and returns a new string instead of changing
// its argument.
std::u16string EntityDecode(std::u16string_view text) { return DecodeEntities(text, true, true); }

}  // namespace VeskXMLText

namespace VeskApiClasses {
// These are the script descriptors for the host types bound below. The animation classes form two
// levels under SmoothAnimation, with the seven step variants under StepAnimation.
const TQelNativeClass LoggerPool{"TVELoggerPool", &QelHostClasses::Object};
const TQelNativeClass VectorList{"TVEVectorList", &QelHostClasses::Object};
const TQelNativeClass CubicSpline{"TVECubicSpline", &QelHostClasses::Object};
const TQelNativeClass Frustum{"TVEFrustum", &QelHostClasses::Object};
const TQelNativeClass Attribute{"TVEAttribute", &QelHostClasses::Object};
const TQelNativeClass AttributeList{"TVEAttributeList", &QelHostClasses::Object};
const TQelNativeClass SmoothAnimation{"TVESmoothAnimation", &QelHostClasses::Object};
const TQelNativeClass ConstMoveAnimation{"TVEConstMoveAnimation", &SmoothAnimation};
const TQelNativeClass SoftMoveAnimation{"TVESoftMoveAnimation", &SmoothAnimation};
const TQelNativeClass StepAnimation{"TVEStepAnimation", &SmoothAnimation};
const TQelNativeClass LinearStepAnimation{"TVELinearStepAnimation", &StepAnimation};
const TQelNativeClass SinusStepAnimation{"TVESinusStepAnimation", &StepAnimation};
const TQelNativeClass ExponentStepAnimation{"TVEExponentStepAnimation", &StepAnimation};
const TQelNativeClass CurveStepAnimation{"TVECurveStepAnimation", &StepAnimation};
const TQelNativeClass BounceStepAnimation{"TVEBounceStepAnimation", &StepAnimation};
const TQelNativeClass ElasticStepAnimation{"TVEElasticStepAnimation", &StepAnimation};
const TQelNativeClass EaseInOutStepAnimation{"TVEEaseInOutStepAnimation", &StepAnimation};
const TQelNativeClass PerfTimer{"TVEPerfTimer", &QelHostClasses::Object};
}  // namespace VeskApiClasses

// Each specialization ties a host C++ type to its descriptor above through a static Class(), which
// is how bindings find the script class for a host object.
template <>
struct TQelHostType<TVELoggerPool> {
  static const TQelNativeClass& Class() { return VeskApiClasses::LoggerPool; }
};
template <>
struct TQelHostType<TVEVectorList> {
  static const TQelNativeClass& Class() { return VeskApiClasses::VectorList; }
};
template <>
struct TQelHostType<TVECubicSpline> {
  static const TQelNativeClass& Class() { return VeskApiClasses::CubicSpline; }
};
template <>
struct TQelHostType<TVEAttribute> {
  static const TQelNativeClass& Class() { return VeskApiClasses::Attribute; }
};
template <>
struct TQelHostType<TVEAttributeList> {
  static const TQelNativeClass& Class() { return VeskApiClasses::AttributeList; }
};
template <>
struct TQelHostType<TVESmoothAnimation> {
  static const TQelNativeClass& Class() { return VeskApiClasses::SmoothAnimation; }
};
template <>
struct TQelHostType<TVEConstMoveAnimation> {
  static const TQelNativeClass& Class() { return VeskApiClasses::ConstMoveAnimation; }
};
template <>
struct TQelHostType<TVESoftMoveAnimation> {
  static const TQelNativeClass& Class() { return VeskApiClasses::SoftMoveAnimation; }
};
template <>
struct TQelHostType<TVEStepAnimation> {
  static const TQelNativeClass& Class() { return VeskApiClasses::StepAnimation; }
};
template <>
struct TQelHostType<TVELinearStepAnimation> {
  static const TQelNativeClass& Class() { return VeskApiClasses::LinearStepAnimation; }
};
template <>
struct TQelHostType<TVESinusStepAnimation> {
  static const TQelNativeClass& Class() { return VeskApiClasses::SinusStepAnimation; }
};
template <>
struct TQelHostType<TVEExponentStepAnimation> {
  static const TQelNativeClass& Class() { return VeskApiClasses::ExponentStepAnimation; }
};
template <>
struct TQelHostType<TVECurveStepAnimation> {
  static const TQelNativeClass& Class() { return VeskApiClasses::CurveStepAnimation; }
};
template <>
struct TQelHostType<TVEBounceStepAnimation> {
  static const TQelNativeClass& Class() { return VeskApiClasses::BounceStepAnimation; }
};
template <>
struct TQelHostType<TVEElasticStepAnimation> {
  static const TQelNativeClass& Class() { return VeskApiClasses::ElasticStepAnimation; }
};
template <>
struct TQelHostType<TVEEaseInOutStepAnimation> {
  static const TQelNativeClass& Class() { return VeskApiClasses::EaseInOutStepAnimation; }
};
template <>
struct TQelHostType<TVEPerfTimer> {
  static const TQelNativeClass& Class() { return VeskApiClasses::PerfTimer; }
};
template <>
struct TQelHostType<TVEFrustum> {
  static const TQelNativeClass& Class() { return VeskApiClasses::Frustum; }
};

namespace veskScriptApiTypes {

namespace {

using V2 = TGLVectorf2;
using V3 = TGLVectorf3;
using V4 = TGLVectorf4;
using M3 = TGLMatrixf3;
using M4 = TGLMatrixf4;
using K = TQelRowKind;

// Matrix members with a receiver get a copy of it (the slots read one), so
// the script's matrix never changes. Host routines bound directly where the
// key's arguments are theirs; these adapt the rest.
namespace m3 {
M3 Mul0(M3 a, M3 b) { return TMatrix3::Mul(a, b); }
// The script passes the matrix first, while the host overload takes the vector first, so the
// arguments are swapped here.
V3 Mul1(M3 m, V3 v) { return TMatrix3::Mul(v, m); }
// The parameter types alone choose the host overload: key [0] takes a 4-vector then a 3-vector,
// and key [1] takes a 3-vector then a 4-vector.
M4 ToMatrix4_0(M3 m, V4 col4, V3 tr3) { return TMatrix3Helper::ToMatrix4(m, col4, tr3); }
M4 ToMatrix4_1(M3 m, V3 col3, V4 row4) { return TMatrix3Helper::ToMatrix4(m, col3, row4); }
}  // namespace m3

namespace m4 {
// The plane through the script's (a, b, c) with d = 1.
M4 Reflect(V3 n) { return TMatrix4::Reflect(Vec4(n.x, n.y, n.z, 1.0f)); }
M4 Mul0(M4 a, M4 b) { return TMatrix4::Mul(a, b); }
// (v, 1) as a row vector times the matrix; w is dropped, not divided by.
V3 Mul1(M4 m, V3 v) { return Vec4ToVec3(TMatrix4::Mul(Vec3ToVec4(v, 1.0f), m)); }
// A 4-vector times the matrix, again through the host's vector-first order.
V4 Mul2(M4 m, V4 v) { return TMatrix4::Mul(v, m); }
// The host Translate modifies the matrix it is given, so the parameter copy is changed and
// returned as the result.
M4 Translate(M4 m, V3 v) {
  TMatrix4::Translate(m, v);
  return m;
}
// Passes the host's success flag through; out receives whatever the host routine writes into it.
bool Inverse(M4 m, M4& out) { return TMatrix4::Inverse(m, out); }
M3 ToMatrix3(M4 m) { return TMatrix4Helper::ToMatrix3(m); }
}  // namespace m4

// The argument order already matches the host routine, so this only supplies a plain by-value
// signature for the row.
V3 Rotate(V3 p, V3 centre, V3 rotation, bool reverse) { return TVector3::Rotate(p, centre, rotation, reverse); }

// Texts cross as UTF-8 to the engine coders, which work on bytes.
std::string UrlEncode(std::string t) { return URL::Encode(t); }
std::string UrlDecode(std::string t) { return URL::Decode(t); }
std::string Base64Encode(std::string t) { return Base64::Encode(t); }
std::string Base64Decode(std::string t) { return Base64::Decode(t); }
// Hashes the UTF-16 text directly, with no UTF-8 conversion, unlike the coders above.
std::uint32_t StringMakeHash(std::u16string t) { return MakeNameHash(t); }

std::u16string XmlEncode(std::u16string t) { return VeskXMLText::Encode(t); }
// This is the in-place form: it reads the script variable, decodes a copy with the caller's trim
// flag and stores the result back through the same variable.
void XmlDecode0(TQelVar<std::u16string> t, bool trim) {
  std::u16string v = t.Get();
  VeskXMLText::Decode(v, trim);
  t.Set(v);
}
// This is the returning form: it decodes without trimming and returns the result, leaving the
// argument as it was passed.
std::u16string XmlDecode1(std::u16string t) {
  VeskXMLText::Decode(t, false);
  return t;
}
std::u16string XmlEntityEncode(std::u16string t) { return VeskXMLText::EntityEncode(t); }
std::u16string XmlEntityDecode(std::u16string t) { return VeskXMLText::EntityDecode(t); }

// The logger pool: texts pass unchanged; the log formats escape them.
TVELoggerPool* EventLog() { return &VEEventLog(); }
// Level is the severity the table binds: 0 Debug, 1 Info, 2 Warning, 3 Error, 4 Fatal. Category
// and message are converted to UTF-8 before the pool sees them.
template <int Level>
void LogIn(TVELoggerPool& pool, std::u16string category, std::u16string message) {
  pool.Log(EncodeUTF8(category), EncodeUTF8(message), Level);
}
// The one-argument overloads log with an empty category.
template <int Level>
void LogPlain(TVELoggerPool& pool, std::u16string message) {
  pool.Log({}, EncodeUTF8(message), Level);
}

// Stream helpers: the raw bytes of the value through the stream's own Read
// and Write; nothing is checked, a short read leaves the rest of the result.
template <std::uint32_t N>
std::unique_ptr<TQelNativeRoutine> MakeWriteRaw() {
  // Copies N raw bytes out of the script value and hands them to the stream's Write, returning its
  // count. The table binds N as 8 for Vec2 and Point, 12 for Vec3, and 16 for Vec4 and Rect.
  return QelNativeOnData(std::function<std::int32_t(TQelExecutionData&, std::uint32_t, TQelRecordRef)>(
      [](TQelExecutionData& d, std::uint32_t self, TQelRecordRef value) {
        // The receiver slot holds the script stream object, and its underlying TStream does the
        // transfer.
        TStream& s = qel_row::Self<TQelStream>(d, self).Stream();
        char bytes[N];
        value.Read(0, bytes, N);
        return s.Write(bytes, static_cast<std::int32_t>(N));
      }));
}
template <std::uint32_t N>
std::unique_ptr<TQelNativeRoutine> MakeReadRaw() {
  return QelNativeOnData(std::function<void(TQelExecutionData&, std::uint32_t, TQelRecordRef)>(
      [](TQelExecutionData& d, std::uint32_t self, TQelRecordRef result) {
        TStream& s = qel_row::Self<TQelStream>(d, self).Stream();
        char bytes[N];
        result.Read(0, bytes, N);
        const std::int32_t got = s.Read(bytes, static_cast<std::int32_t>(N));
        // Only as many bytes as Read reports are copied into the result, and none when it returns
        // zero or less; reading 4 of 12 bytes changes only the first float of a Vec3.
        if (got > 0) result.Write(0, bytes, static_cast<std::uint32_t>(got));
      }));
}

// The frustum, vector lists and splines.
namespace geo {
bool PointWithin(TVEFrustum& f, V3 p) { return f.IsPointWithin(p); }
bool SphereWithin(TVEFrustum& f, V4 sphere) { return f.IsSphereWithin(sphere); }
bool Box0(TVEFrustum& f, V4 box) { return f.IsAABBWithin(box); }
bool Box1(TVEFrustum& f, V3 centre, V3 half) { return f.IsAABBWithin(centre, half); }
// fullyInside is passed by reference to the host overload, which can set it alongside the returned
// result.
bool Box2(TVEFrustum& f, V4 box, bool& fullyInside) { return f.IsAABBWithin(box, fullyInside); }
// other is a pointer and reaches the host exactly as given.
bool FrustumWithin(TVEFrustum& f, const TVEFrustum* other) { return f.IsFrustumWithin(other); }
void Push(TVEFrustum& f) { f.Push(); }
void Pop(TVEFrustum& f) { f.Pop(); }
void Assign(TVEFrustum& f, const TVEFrustum& other) { f.Assign(other); }
void Calc(TVEFrustum& f) { f.CalcFrustum(); }

// Vector lists load and save through the TStream inside the script stream object.
void ListLoad(TVEVectorList& l, TQelStream& s) { l.LoadFromStream(s.Stream()); }
void ListSave(TVEVectorList& l, TQelStream& s) { l.SaveToStream(s.Stream()); }
std::int32_t ListAdd(TVEVectorList& l, V3 v) { return l.Add(v); }
// i is passed unchanged; any index check belongs to the host list.
V3 ListGet(TVEVectorList& l, std::int32_t i) { return l.GetPoint(i); }
void ListSet(TVEVectorList& l, std::int32_t i, V3 v) { l.SetPoint(i, v); }

void SplineCalculate(TVECubicSpline& s) { s.CalculateSplineData(); }
V3 SplineAt(TVECubicSpline& s, float t) { return s.SplinePointAt(t); }
// Returns the address of the list that Points() refers to, not a copy of it.
TVEVectorList* SplinePoints(TVECubicSpline& s) { return &s.Points(); }
}  // namespace geo

// Attributes: texts UTF-8 in the host, floats stored single and passed as doubles.
namespace attr {
using Str = std::string;
// Name goes through the accessor and setter, while the string value is the public Value field,
// read and written directly.
Str GetName(TVEAttribute& a) { return a.Name(); }
void SetName(TVEAttribute& a, Str n) { a.SetName(n); }
Str GetAsString(TVEAttribute& a) { return a.Value; }
// The by-value parameter is moved into the field, so no second copy is made.
void SetAsString(TVEAttribute& a, Str v) { a.Value = std::move(v); }
std::int64_t GetAsInt(TVEAttribute& a) { return a.GetAsInt(); }
void SetAsInt(TVEAttribute& a, std::int64_t v) { a.SetAsInt(v); }
double GetAsFloat(TVEAttribute& a) { return a.GetAsFloat(); }
// The value is narrowed to float: 0.1 is stored as 0.1f and reads back as 0.100000001490116.
void SetAsFloat(TVEAttribute& a, double v) { a.SetAsFloat(static_cast<float>(v)); }
bool GetAsBool(TVEAttribute& a) { return a.GetAsBool(); }
void SetAsBool(TVEAttribute& a, bool v) { a.SetAsBool(v); }
V2 GetAsVec2(TVEAttribute& a) { return a.GetAsVec2(); }
void SetAsVec2(TVEAttribute& a, V2 v) { a.SetAsVec2(v); }
V3 GetAsVec3(TVEAttribute& a) { return a.GetAsVec3(); }
void SetAsVec3(TVEAttribute& a, V3 v) { a.SetAsVec3(v); }
V4 GetAsVec4(TVEAttribute& a) { return a.GetAsVec4(); }
void SetAsVec4(TVEAttribute& a, V4 v) { a.SetAsVec4(v); }

void Clear(TVEAttributeList& l) { l.Clear(); }
TVEAttribute* Add(TVEAttributeList& l, Str name) { return l.Add(name); }
void Delete0(TVEAttributeList& l, std::int32_t i) { l.Delete(i); }
// Converting to string_view picks the host's by-name Delete instead of the by-index overload that
// Delete0 uses.
void Delete1(TVEAttributeList& l, Str name) { l.Delete(std::string_view(name)); }
std::int32_t IndexOf(TVEAttributeList& l, Str name) { return l.IndexOf(name); }
Str AsString(TVEAttributeList& l, Str name, Str def) { return l.AsString(name, def); }
std::int64_t AsInt(TVEAttributeList& l, Str name, std::int64_t def) { return l.AsInt(name, def); }
// The default is narrowed to float like stored values, and the float result widens back to double.
double AsFloat(TVEAttributeList& l, Str name, double def) { return l.AsFloat(name, static_cast<float>(def)); }
bool AsBool(TVEAttributeList& l, Str name, bool def) { return l.AsBool(name, def); }
V2 AsVec2(TVEAttributeList& l, Str name, V2 def) { return l.AsVec2(name, def); }
V3 AsVec3(TVEAttributeList& l, Str name, V3 def) { return l.AsVec3(name, def); }
V4 AsVec4(TVEAttributeList& l, Str name, V4 def) { return l.AsVec4(name, def); }
// This is bound under the items key, so scripts index the list by name; positional access goes
// through ByIndex.
TVEAttribute* ByName(TVEAttributeList& l, Str name) { return l.GetItemByName(name); }
TVEAttribute* ByIndex(TVEAttributeList& l, std::int32_t i) { return l.GetItemByIndex(i); }
std::int32_t Count(TVEAttributeList& l) { return l.GetCount(); }
}  // namespace attr

// The perf timer.
namespace perf {
using PT = TVEPerfTimer;
// Start, Stop and Tick are plain forwarders. Scale and MaxDelta are public fields accessed
// directly, while the delta and total getters below call the timer's methods.
void Start(PT& t) { t.Start(); }
void Stop(PT& t) { t.Stop(); }
void Tick(PT& t) { t.Tick(); }
double Scale(PT& t) { return t.Scale; }
void SetScale(PT& t, double v) { t.Scale = v; }
double MaxDelta(PT& t) { return t.MaxDelta; }
void SetMaxDelta(PT& t, double v) { t.MaxDelta = v; }
double DeltaTime(PT& t) { return t.GetDeltaTime(); }
double SmoothDeltaTime(PT& t) { return t.SmoothDeltaTime(); }
double ExactDeltaTime(PT& t) { return t.ExactDeltaTime(); }
double TotalTime(PT& t) { return t.TotalTime(); }
}  // namespace perf

// Value animations: setters and Step are the classes' own virtuals.
namespace anim {
using SA = TVESmoothAnimation;
// Each adapter takes the base class by reference, so one function serves every animation subclass
// the table binds it for.
void Assign(SA& a, const SA& other) { a.Assign(other); }
void Step(SA& a, const TVEPerfTimer& timer) { a.Step(timer); }
V4 Current(SA& a) { return a.CurrentPosition(); }
void SetCurrent(SA& a, V4 v) { a.SetCurrentPosition(v); }
V4 Start(SA& a) { return a.StartPosition(); }
void SetStart(SA& a, V4 v) { a.SetStartPosition(v); }
V4 End(SA& a) { return a.EndPosition(); }
void SetEnd(SA& a, V4 v) { a.SetEndPosition(v); }
V4 Move(SA& a) { return a.MoveVector(); }
void SetMove(SA& a, V4 v) { a.SetMoveVector(v); }
// This is templated on the concrete class because the table reads and writes StepDelta separately
// for ConstMove and SoftMove animations.
template <class T>
float StepDelta(T& a) { return a.StepDelta; }
template <class T>
void SetStepDelta(T& a, float v) { a.StepDelta = v; }
// TotalTime is bound only on the step base class key, alongside its start and end positions.
double TotalTime(TVEStepAnimation& a) { return a.TotalTime; }
void SetTotalTime(TVEStepAnimation& a, double v) { a.TotalTime = v; }
// UseCosinus is read and written only on the sinus step variant.
bool UseCosinus(TVESinusStepAnimation& a) { return a.UseCosinus; }
void SetUseCosinus(TVESinusStepAnimation& a, bool v) { a.UseCosinus = v; }
}  // namespace anim

// Builds a class-level row for a colour conversion from its member name: VX_COLOR(HSVtoRGB) binds
// &TVEColor::HSVtoRGB under the key "TVEColor.HSVtoRGB[0]".
#define VX_COLOR(Name) VeskRecordRow<&TVEColor::Name>(u"TVEColor." #Name "[0]", K::ClassLevel)

// The families in the order of the module's method table.
constexpr TQelMethodRow kMethods[] = {
    // vector rotation
    VeskRecordRow<&Rotate>(u"TVector3.Rotate[0]", K::Forward),
    // logger pool
    QelForward<&TVELoggerPool::GetDebugEnabled>(u"TVELoggerPool.|GetDebugEnabled[0]", K::VirtualCall),
    QelForward<&TVELoggerPool::GetInfoEnabled>(u"TVELoggerPool.|GetInfoEnabled[0]", K::VirtualCall),
    QelForward<&TVELoggerPool::GetWarningEnabled>(u"TVELoggerPool.|GetWarningEnabled[0]", K::VirtualCall),
    QelForward<&TVELoggerPool::GetErrorEnabled>(u"TVELoggerPool.|GetErrorEnabled[0]", K::VirtualCall),
    QelForward<&TVELoggerPool::GetFatalEnabled>(u"TVELoggerPool.|GetFatalEnabled[0]", K::VirtualCall),
    QelAdapter<&LogIn<0>>(u"TVELoggerPool.Debug[0]"),
    QelAdapter<&LogIn<1>>(u"TVELoggerPool.Info[0]"),
    QelAdapter<&LogIn<2>>(u"TVELoggerPool.Warning[0]"),
    QelAdapter<&LogIn<3>>(u"TVELoggerPool.Error[0]"),
    QelAdapter<&LogIn<4>>(u"TVELoggerPool.Fatal[0]"),
    QelAdapter<&LogPlain<0>>(u"TVELoggerPool.Debug[1]"),
    QelAdapter<&LogPlain<1>>(u"TVELoggerPool.Info[1]"),
    QelAdapter<&LogPlain<2>>(u"TVELoggerPool.Warning[1]"),
    QelAdapter<&LogPlain<3>>(u"TVELoggerPool.Error[1]"),
    QelAdapter<&LogPlain<4>>(u"TVELoggerPool.Fatal[1]"),
    QelRoutine<&EventLog>(u"VEEventLog[0]"),
    // perf timer
    VeskRecordRow<&perf::Start>(u"TVEPerfTimer.Start[0]", K::VirtualCall),
    VeskRecordRow<&perf::Stop>(u"TVEPerfTimer.Stop[0]", K::VirtualCall),
    VeskRecordRow<&perf::Tick>(u"TVEPerfTimer.Tick[0]", K::VirtualCall),
    VeskRecordRow<&perf::Scale>(u"TVEPerfTimer.|GetScale[0]", K::FieldRead),
    VeskRecordRow<&perf::SetScale>(u"TVEPerfTimer.|SetScale[0]", K::FieldWrite),
    VeskRecordRow<&perf::MaxDelta>(u"TVEPerfTimer.|GetMaxDelta[0]", K::FieldRead),
    VeskRecordRow<&perf::SetMaxDelta>(u"TVEPerfTimer.|SetMaxDelta[0]", K::FieldWrite),
    VeskRecordRow<&perf::DeltaTime>(u"TVEPerfTimer.|GetDeltaTime[0]", K::Forward),
    VeskRecordRow<&perf::SmoothDeltaTime>(u"TVEPerfTimer.|GetSmoothDeltaTime[0]", K::FieldRead),
    VeskRecordRow<&perf::ExactDeltaTime>(u"TVEPerfTimer.|GetExactDeltaTime[0]", K::FieldRead),
    VeskRecordRow<&perf::TotalTime>(u"TVEPerfTimer.|GetTotalTime[0]", K::FieldRead),
    // XML text coders
    VeskRecordRow<&XmlEncode>(u"XML.Encode[0]", K::ClassLevel),
    VeskRecordRow<&XmlDecode0>(u"XML.Decode[0]", K::ClassLevel),
    VeskRecordRow<&XmlDecode1>(u"XML.Decode[1]", K::Adapter),
    VeskRecordRow<&XmlEntityEncode>(u"XML.EntityEncode[0]", K::ClassLevel),
    VeskRecordRow<&XmlEntityDecode>(u"XML.EntityDecode[0]", K::ClassLevel),
    // stream vector helpers
    {u"TStreamHelper.WriteVec2[0]", K::VirtualCall, &MakeWriteRaw<8>},
    {u"TStreamHelper.WriteVec3[0]", K::VirtualCall, &MakeWriteRaw<12>},
    {u"TStreamHelper.WriteVec4[0]", K::VirtualCall, &MakeWriteRaw<16>},
    {u"TStreamHelper.WritePoint[0]", K::VirtualCall, &MakeWriteRaw<8>},
    {u"TStreamHelper.WriteRect[0]", K::VirtualCall, &MakeWriteRaw<16>},
    {u"TStreamHelper.ReadVec2[0]", K::VirtualCall, &MakeReadRaw<8>},
    {u"TStreamHelper.ReadVec3[0]", K::VirtualCall, &MakeReadRaw<12>},
    {u"TStreamHelper.ReadVec4[0]", K::VirtualCall, &MakeReadRaw<16>},
    {u"TStreamHelper.ReadPoint[0]", K::VirtualCall, &MakeReadRaw<8>},
    {u"TStreamHelper.ReadRect[0]", K::VirtualCall, &MakeReadRaw<16>},
    // URL and Base64 coders
    VeskRecordRow<&UrlEncode>(u"URL.Encode[0]", K::ClassLevel),
    VeskRecordRow<&UrlDecode>(u"URL.Decode[0]", K::ClassLevel),
    VeskRecordRow<&Base64Encode>(u"Base64.Encode[0]", K::ClassLevel),
    VeskRecordRow<&Base64Decode>(u"Base64.Decode[0]", K::ClassLevel),
    // value animations
    VeskRecordRow<&anim::Assign>(u"TVESmoothAnimation.Assign[0]", K::VirtualCall),
    VeskRecordRow<&anim::Step>(u"TVESmoothAnimation.Step[0]", K::VirtualCall),
    VeskRecordRow<&anim::Current>(u"TVESmoothAnimation.|GetCurrentPosition[0]", K::RecordValue),
    VeskRecordRow<&anim::SetCurrent>(u"TVESmoothAnimation.|SetCurrentPosition[0]", K::VirtualCall),
    VeskConstructor<TVEConstMoveAnimation>(u"TVEConstMoveAnimation.Create[0]"),
    VeskRecordRow<&anim::Start>(u"TVEConstMoveAnimation.|GetStartPosition[0]", K::RecordValue),
    VeskRecordRow<&anim::End>(u"TVEConstMoveAnimation.|GetEndPosition[0]", K::RecordValue),
    VeskRecordRow<&anim::SetStart>(u"TVEConstMoveAnimation.|SetStartPosition[0]", K::VirtualCall),
    VeskRecordRow<&anim::SetEnd>(u"TVEConstMoveAnimation.|SetEndPosition[0]", K::VirtualCall),
    VeskRecordRow<&anim::StepDelta<TVEConstMoveAnimation>>(u"TVEConstMoveAnimation.|GetStepDelta[0]", K::FieldRead),
    VeskRecordRow<&anim::SetStepDelta<TVEConstMoveAnimation>>(u"TVEConstMoveAnimation.|SetStepDelta[0]", K::FieldWrite),
    VeskConstructor<TVESoftMoveAnimation>(u"TVESoftMoveAnimation.Create[0]"),
    VeskRecordRow<&anim::Move>(u"TVESoftMoveAnimation.|GetMoveVector[0]", K::RecordValue),
    VeskRecordRow<&anim::SetMove>(u"TVESoftMoveAnimation.|SetMoveVector[0]", K::VirtualCall),
    VeskRecordRow<&anim::StepDelta<TVESoftMoveAnimation>>(u"TVESoftMoveAnimation.|GetStepDelta[0]", K::FieldRead),
    VeskRecordRow<&anim::SetStepDelta<TVESoftMoveAnimation>>(u"TVESoftMoveAnimation.|SetStepDelta[0]", K::FieldWrite),
    VeskConstructor<TVEStepAnimation>(u"TVEStepAnimation.Create[0]"),
    VeskRecordRow<&anim::Start>(u"TVEStepAnimation.|GetStartPosition[0]", K::RecordValue),
    VeskRecordRow<&anim::SetStart>(u"TVEStepAnimation.|SetStartPosition[0]", K::VirtualCall),
    VeskRecordRow<&anim::End>(u"TVEStepAnimation.|GetEndPosition[0]", K::RecordValue),
    VeskRecordRow<&anim::SetEnd>(u"TVEStepAnimation.|SetEndPosition[0]", K::VirtualCall),
    VeskRecordRow<&anim::TotalTime>(u"TVEStepAnimation.|GetTotalTime[0]", K::FieldRead),
    VeskRecordRow<&anim::SetTotalTime>(u"TVEStepAnimation.|SetTotalTime[0]", K::FieldWrite),
    VeskConstructor<TVESinusStepAnimation>(u"TVESinusStepAnimation.Create[0]"),
    VeskRecordRow<&anim::UseCosinus>(u"TVESinusStepAnimation.|GetUseCosinus[0]", K::FieldRead),
    VeskRecordRow<&anim::SetUseCosinus>(u"TVESinusStepAnimation.|SetUseCosinus[0]", K::FieldWrite),
    VeskConstructor<TVELinearStepAnimation>(u"TVELinearStepAnimation.Create[0]"),
    VeskConstructor<TVEExponentStepAnimation>(u"TVEExponentStepAnimation.Create[0]"),
    VeskConstructor<TVECurveStepAnimation>(u"TVECurveStepAnimation.Create[0]"),
    VeskConstructor<TVEBounceStepAnimation>(u"TVEBounceStepAnimation.Create[0]"),
    VeskConstructor<TVEElasticStepAnimation>(u"TVEElasticStepAnimation.Create[0]"),
    VeskConstructor<TVEEaseInOutStepAnimation>(u"TVEEaseInOutStepAnimation.Create[0]"),
    // 3x3 matrices
    VeskRecordRow<&TMatrix3::_SetMatrixRow>(u"TMatrix3._SetMatrixRow[0]", K::ClassLevel),
    VeskRecordRow<&TMatrix3::_SetMatrixCol>(u"TMatrix3._SetMatrixCol[0]", K::ClassLevel),
    VeskRecordRow<&TMatrix3::GetMatrixRow>(u"TMatrix3.GetMatrixRow[0]", K::Forward),
    VeskRecordRow<&TMatrix3::GetMatrixCol>(u"TMatrix3.GetMatrixCol[0]", K::Forward),
    VeskRecordRow<&TMatrix3::Matrix3>(u"TMatrix3.Matrix3[0]", K::ClassLevel),
    VeskRecordRow<&TMatrix3::Identity>(u"TMatrix3.Identity[0]", K::Constant),
    VeskRecordRow<&TMatrix3::Null>(u"TMatrix3.Null[0]", K::Constant),
    VeskRecordRow<&TMatrix3::Rotation>(u"TMatrix3.Rotation[0]", K::ClassLevel),
    VeskRecordRow<&TMatrix3::RotateX>(u"TMatrix3.RotateX[0]", K::ClassLevel),
    VeskRecordRow<&TMatrix3::RotateY>(u"TMatrix3.RotateY[0]", K::ClassLevel),
    VeskRecordRow<&TMatrix3::RotateZ>(u"TMatrix3.RotateZ[0]", K::ClassLevel),
    VeskRecordRow<&TMatrix3::Scale>(u"TMatrix3.Scale[0]", K::ClassLevel),
    VeskRecordRow<&TMatrix3::Add>(u"TMatrix3.Add[0]", K::Forward),
    VeskRecordRow<&TMatrix3::Sub>(u"TMatrix3.Sub[0]", K::Forward),
    VeskRecordRow<&m3::Mul0>(u"TMatrix3.Mul[0]", K::Forward),
    VeskRecordRow<&m3::Mul1>(u"TMatrix3.Mul[1]", K::Forward),
    VeskRecordRow<&TMatrix3::Scalar>(u"TMatrix3.Scalar[0]", K::Forward),
    // 4x4 matrices
    VeskRecordRow<&TMatrix4::_SetMatrixRow>(u"TMatrix4._SetMatrixRow[0]", K::ClassLevel),
    VeskRecordRow<&TMatrix4::_SetMatrixCol>(u"TMatrix4._SetMatrixCol[0]", K::ClassLevel),
    VeskRecordRow<&TMatrix4::GetMatrixRow>(u"TMatrix4.GetMatrixRow[0]", K::Forward),
    VeskRecordRow<&TMatrix4::GetMatrixCol>(u"TMatrix4.GetMatrixCol[0]", K::Forward),
    VeskRecordRow<&TMatrix4::Matrix4>(u"TMatrix4.Matrix4[0]", K::ClassLevel),
    VeskRecordRow<&TMatrix4::Identity>(u"TMatrix4.Identity[0]", K::Constant),
    VeskRecordRow<&TMatrix4::Null>(u"TMatrix4.Null[0]", K::Constant),
    VeskRecordRow<&TMatrix4::Rotation>(u"TMatrix4.Rotation[0]", K::ClassLevel),
    VeskRecordRow<&TMatrix4::RotateX>(u"TMatrix4.RotateX[0]", K::ClassLevel),
    VeskRecordRow<&TMatrix4::RotateY>(u"TMatrix4.RotateY[0]", K::ClassLevel),
    VeskRecordRow<&TMatrix4::RotateZ>(u"TMatrix4.RotateZ[0]", K::ClassLevel),
    VeskRecordRow<&TMatrix4::Scale>(u"TMatrix4.Scale[0]", K::ClassLevel),
    VeskRecordRow<&TMatrix4::Trans>(u"TMatrix4.Trans[0]", K::ClassLevel),
    VeskRecordRow<&m4::Reflect>(u"TMatrix4.Reflect[0]", K::Adapter),
    VeskRecordRow<&TMatrix4::Add>(u"TMatrix4.Add[0]", K::Forward),
    VeskRecordRow<&TMatrix4::Sub>(u"TMatrix4.Sub[0]", K::Forward),
    VeskRecordRow<&m4::Mul0>(u"TMatrix4.Mul[0]", K::Forward),
    VeskRecordRow<&m4::Mul1>(u"TMatrix4.Mul[1]", K::Adapter),
    VeskRecordRow<&m4::Mul2>(u"TMatrix4.Mul[2]", K::Forward),
    VeskRecordRow<&TMatrix4::Scalar>(u"TMatrix4.Scalar[0]", K::Forward),
    VeskRecordRow<&m4::Translate>(u"TMatrix4.Translate[0]", K::Adapter),
    VeskRecordRow<&TMatrix4::Transponse>(u"TMatrix4.Transponse[0]", K::Forward),
    VeskRecordRow<&m4::Inverse>(u"TMatrix4.Inverse[0]", K::Adapter),
    VeskRecordRow<&m3::ToMatrix4_0>(u"TMatrix3Helper.ToMatrix4[0]", K::Adapter),
    VeskRecordRow<&m3::ToMatrix4_1>(u"TMatrix3Helper.ToMatrix4[1]", K::Adapter),
    VeskRecordRow<&m4::ToMatrix3>(u"TMatrix4Helper.ToMatrix3[0]", K::Adapter),
    // frustum
    VeskConstructor<TVEFrustum>(u"TVEFrustum.Create[0]"),
    VeskRecordRow<&geo::PointWithin>(u"TVEFrustum.IsPointWithin[0]", K::Forward),
    VeskRecordRow<&geo::SphereWithin>(u"TVEFrustum.IsSphereWithin[0]", K::Forward),
    VeskRecordRow<&geo::Box0>(u"TVEFrustum.IsAABBWithin[0]", K::Forward),
    VeskRecordRow<&geo::Box1>(u"TVEFrustum.IsAABBWithin[1]", K::Forward),
    VeskRecordRow<&geo::Box2>(u"TVEFrustum.IsAABBWithin[2]", K::Forward),
    VeskRecordRow<&geo::FrustumWithin>(u"TVEFrustum.IsFrustumWithin[0]", K::Forward),
    VeskRecordRow<&geo::Push>(u"TVEFrustum.Push[0]", K::Forward),
    VeskRecordRow<&geo::Pop>(u"TVEFrustum.Pop[0]", K::Forward),
    VeskRecordRow<&geo::Assign>(u"TVEFrustum.Assign[0]", K::Forward),
    VeskRecordRow<&geo::Calc>(u"TVEFrustum.CalcFrustum[0]", K::Forward),
    // vector lists
    VeskConstructor<TVEVectorList>(u"TVEVectorList.Create[0]"),
    VeskRecordRow<&geo::ListLoad>(u"TVEVectorList.LoadFromStream[0]", K::Forward),
    VeskRecordRow<&geo::ListSave>(u"TVEVectorList.SaveToStream[0]", K::Forward),
    VeskRecordRow<&geo::ListAdd>(u"TVEVectorList.Add[0]", K::Forward),
    VeskRecordRow<&geo::ListGet>(u"TVEVectorList.|GetItems[0]", K::Forward),
    VeskRecordRow<&geo::ListSet>(u"TVEVectorList.|SetItems[0]", K::Forward),
    // cubic splines
    VeskConstructor<TVECubicSpline>(u"TVECubicSpline.Create[0]"),
    VeskRecordRow<&geo::SplineCalculate>(u"TVECubicSpline.CalculateSplineData[0]", K::Forward),
    VeskRecordRow<&geo::SplineAt>(u"TVECubicSpline.SplinePointAt[0]", K::Forward),
    VeskRecordRow<&geo::SplinePoints>(u"TVECubicSpline.|GetPoints[0]", K::FieldRead),
    // colours
    VX_COLOR(HLStoRGB), VX_COLOR(RGBToHLS), VX_COLOR(HSVtoRGB), VX_COLOR(RGBToHSV), VX_COLOR(CMYtoRGB),
    VX_COLOR(RGBtoCMY), VX_COLOR(CMYKtoRGB), VX_COLOR(RGBToCMYK), VX_COLOR(XYZToRGB),
    // attributes and attribute lists
    VeskRecordRow<&attr::GetName>(u"TVEAttribute.|GetName[0]", K::FieldRead),
    VeskRecordRow<&attr::SetName>(u"TVEAttribute.|SetName[0]", K::Forward),
    VeskRecordRow<&attr::GetAsString>(u"TVEAttribute.|GetAsString[0]", K::FieldRead),
    VeskRecordRow<&attr::SetAsString>(u"TVEAttribute.|SetAsString[0]", K::FieldWrite),
    VeskRecordRow<&attr::GetAsInt>(u"TVEAttribute.|GetAsInt[0]", K::Forward),
    VeskRecordRow<&attr::SetAsInt>(u"TVEAttribute.|SetAsInt[0]", K::Forward),
    VeskRecordRow<&attr::GetAsFloat>(u"TVEAttribute.|GetAsFloat[0]", K::Forward),
    VeskRecordRow<&attr::SetAsFloat>(u"TVEAttribute.|SetAsFloat[0]", K::Forward),
    VeskRecordRow<&attr::GetAsBool>(u"TVEAttribute.|GetAsBool[0]", K::Forward),
    VeskRecordRow<&attr::SetAsBool>(u"TVEAttribute.|SetAsBool[0]", K::Forward),
    VeskRecordRow<&attr::GetAsVec2>(u"TVEAttribute.|GetAsVec2[0]", K::Forward),
    VeskRecordRow<&attr::SetAsVec2>(u"TVEAttribute.|SetAsVec2[0]", K::Forward),
    VeskRecordRow<&attr::GetAsVec3>(u"TVEAttribute.|GetAsVec3[0]", K::Forward),
    VeskRecordRow<&attr::SetAsVec3>(u"TVEAttribute.|SetAsVec3[0]", K::Forward),
    VeskRecordRow<&attr::GetAsVec4>(u"TVEAttribute.|GetAsVec4[0]", K::Forward),
    VeskRecordRow<&attr::SetAsVec4>(u"TVEAttribute.|SetAsVec4[0]", K::Forward),
    VeskConstructor<TVEAttributeList>(u"TVEAttributeList.Create[0]"),
    VeskRecordRow<&attr::Clear>(u"TVEAttributeList.Clear[0]", K::Forward),
    VeskRecordRow<&attr::Add>(u"TVEAttributeList.Add[0]", K::Forward),
    VeskRecordRow<&attr::Delete0>(u"TVEAttributeList.Delete[0]", K::Forward),
    VeskRecordRow<&attr::Delete1>(u"TVEAttributeList.Delete[1]", K::Forward),
    VeskRecordRow<&attr::IndexOf>(u"TVEAttributeList.IndexOf[0]", K::Forward),
    VeskRecordRow<&attr::AsString>(u"TVEAttributeList.AsString[0]", K::Forward),
    VeskRecordRow<&attr::AsInt>(u"TVEAttributeList.AsInt[0]", K::Forward),
    VeskRecordRow<&attr::AsFloat>(u"TVEAttributeList.AsFloat[0]", K::Forward),
    VeskRecordRow<&attr::AsBool>(u"TVEAttributeList.AsBool[0]", K::Forward),
    VeskRecordRow<&attr::AsVec2>(u"TVEAttributeList.AsVec2[0]", K::Forward),
    VeskRecordRow<&attr::AsVec3>(u"TVEAttributeList.AsVec3[0]", K::Forward),
    VeskRecordRow<&attr::AsVec4>(u"TVEAttributeList.AsVec4[0]", K::Forward),
    VeskRecordRow<&attr::ByName>(u"TVEAttributeList.|GetItems[0]", K::Forward),
    VeskRecordRow<&attr::ByIndex>(u"TVEAttributeList.|GetItemByIndex[0]", K::Forward),
    VeskRecordRow<&attr::Count>(u"TVEAttributeList.|GetCount[0]", K::Forward),
    // the name hash
    VeskRecordRow<&StringMakeHash>(u"StringMakeHash[0]", K::Forward),
};

#undef VX_COLOR

// This issue's rows, in the order of the module's class table (the pool has
// none: scripts reach it through VEEventLog only).
constexpr TQelClassRow kClasses[] = {
    {&VeskApiClasses::Attribute, u"TVEAttribute"},
    {&VeskApiClasses::AttributeList, u"TVEAttributeList"},
    {&VeskApiClasses::VectorList, u"TVEVectorList"},
    {&VeskApiClasses::CubicSpline, u"TVECubicSpline"},
    {&VeskApiClasses::Frustum, u"TVEFrustum"},
    {&VeskApiClasses::SmoothAnimation, u"TVESmoothAnimation"},
    {&VeskApiClasses::ConstMoveAnimation, u"TVEConstMoveAnimation"},
    {&VeskApiClasses::SoftMoveAnimation, u"TVESoftMoveAnimation"},
    {&VeskApiClasses::StepAnimation, u"TVEStepAnimation"},
    {&VeskApiClasses::LinearStepAnimation, u"TVELinearStepAnimation"},
    {&VeskApiClasses::SinusStepAnimation, u"TVESinusStepAnimation"},
    {&VeskApiClasses::ExponentStepAnimation, u"TVEExponentStepAnimation"},
    {&VeskApiClasses::CurveStepAnimation, u"TVECurveStepAnimation"},
    {&VeskApiClasses::BounceStepAnimation, u"TVEBounceStepAnimation"},
    {&VeskApiClasses::ElasticStepAnimation, u"TVEElasticStepAnimation"},
    {&VeskApiClasses::EaseInOutStepAnimation, u"TVEEaseInOutStepAnimation"},
    {&VeskApiClasses::PerfTimer, u"TVEPerfTimer"},
};

}  // namespace

// The module table joins kModule with both row arrays and leaves the last list empty. BindMethods
// and BindClasses each hand this same table to its binder.
const TQelModuleTable Table{kModule, kMethods, kClasses, {}};

// Three script texts belong to this module, and RegisterScriptUnit picks one of them for each
// unit.
std::u16string_view GetScriptSource() { return VeskApiSources::Types; }
std::u16string_view GetScriptSource2() { return VeskApiSources::Navigation; }
std::u16string_view GetScriptSource3() { return VeskApiSources::DebugDraw; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void BindClasses(TQelRunAccess& access) { QelBindClassTable(access, Table); }

// Registers one unit for every entry in VeskScriptApiUnits whose Module equals kModule, keeping
// that entry's Order; entries for other modules are skipped.
void RegisterScriptUnit() {
  for (const TVeskApiUnit& u : VeskScriptApiUnits()) {
    if (u.Module != kModule) continue;
    // Text 3 selects DebugDraw, 2 selects Navigation, and any other value selects the Types
    // source, so Text 1 and Text 0 both give Types.
    const std::u16string_view text = u.Text == 3 ? GetScriptSource3() : u.Text == 2 ? GetScriptSource2() : GetScriptSource();
    // The slot between the two callbacks is left null; methods and classes are bound through
    // BindMethods and BindClasses.
    QelRegisterUnit({kModule, u.Order, text, BindMethods, nullptr, BindClasses});
  }
}

}  // namespace veskScriptApiTypes

}  // namespace vesk
