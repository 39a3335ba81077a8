/*
 * Exposes a large part of the engine to Qel scripts: XML text coders, URL records and lists, file
 * streams, loggers, timers, input handlers, linked lists, attributes, animations, matrices,
 * frustums, splines and XML documents. Each TQelNativeClass descriptor and TQelHostType
 * specialisation ties an engine type to its script class. Small adapter functions, grouped by
 * family in namespaces, reshape engine calls into the argument forms the rows expect, and the
 * kMethods and kClasses rows are gathered into Table. Event bridges store the script's method
 * pointer together with the run time's TQelExecutionData, so host code can call back into the
 * script; the input-handler bridge also moves ownership between the script and the global handler
 * list. RegisterScriptUnit hands the module name, a source picker and the two bind functions to
 * VeskRegisterModuleUnits.
 */
#include "Engine/bindings/VeskScriptApiTypes.h"

#include <fcntl.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "Engine/qel/QelBaseTypes.h"
#include "Engine/scriptlib/QelIncStreams.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskScriptApiContext.h"
#include "Engine/bindings/VeskApiSources.h"
#include "Engine/bindings/VeskScriptApi.h"
#include "Engine/bindings/VeskScriptXML.h"
#include "Engine/component/VEScript.h"
#include "Engine/scriptlib/QelScriptFiles.h"
#include "Engine/qel/QelTexts.h"
#include "Engine/qel/QelRunTimeClasses.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/foundation/events/VEEventHandler.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/foundation/util/VEAttributes.h"
#include "Engine/foundation/util/VECubicSpline.h"
#include "Engine/foundation/util/VESmoothAnimation.h"
#include "Engine/foundation/util/VETimers.h"
#include "Engine/foundation/util/VEColorSpace.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEStrings.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

namespace VeskXMLText {

namespace {

// The five named entities that DecodeEntities accepts. Names are compared exactly, so "&AMP;" or
// "&Lt;" are not recognised and stay in the text as typed.
constexpr struct {
  std::u16string_view Name;
  char16_t Char;
} kNamed[] = {{u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}};

// Appends one code point as UTF-16: a value from 0x10000 up becomes a surrogate pair, and anything
// lower becomes one unit. Example U+1F600: c - 0x10000 = 0xF600, high = 0xD800 + (0xF600 >> 10) =
// 0xD83D, low = 0xDC00 + (0xF600 & 0x3FF) = 0xDE00. EntityValue never passes a surrogate or a
// value above U+10FFFF, so every pair written here is well formed.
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
  // Names are tried first. A numeric body such as "#38" matches no name and falls through to the
  // numeric branch, and a named body never starts with '#', so the two branches cannot both match.
  if (named)
    for (const auto& n : kNamed)
      if (body == n.Name) {
        c = n.Char;
        return true;
      }
  // A numeric entity needs the '#' and at least one more unit. A body of "#x" passes this test,
  // but its digit run is empty and is rejected just below.
  if (!numeric || body.size() < 2 || body[0] != u'#') return false;
  // Either "x" or "X" after the '#' selects base 16, and the digits then start one unit later.
  // Otherwise the body is read as decimal from the unit after '#'.
  const bool hex = body[1] == u'x' || body[1] == u'X';
  std::u16string_view digits = body.substr(hex ? 2 : 1);
  // At most eight digits keeps v within 32 bits before the range test: eight hex digits reach
  // 0xFFFFFFFF at most, and eight decimal digits reach 99,999,999. Leading zeros count toward the
  // eight.
  if (digits.empty() || digits.size() > 8) return false;
  std::uint32_t v = 0;
  for (char16_t d : digits) {
    std::uint32_t x;
    // Only 0-9 are digits in decimal, and a-f or A-F are added for hex. Any other unit, including
    // a sign, a space or a letter after a decimal '#', rejects the whole entity.
    if (d >= u'0' && d <= u'9') x = d - u'0';
    else if (hex && d >= u'a' && d <= u'f') x = d - u'a' + 10;
    else if (hex && d >= u'A' && d <= u'F') x = d - u'A' + 10;
    else return false;
    // Accumulates the digits in the chosen base. Example "#x26": v = 2*16 + 6 = 38, which is '&'.
    // Example "#233": v = 233, which is 'é'.
    v = v * (hex ? 16 : 10) + x;
  }
  // Zero, values past U+10FFFF and the surrogate range D800-DFFF are refused. So "&#0;",
  // "&#x110000;" and "&#xD800;" are left in the output as literal text.
  if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  c = v;
  return true;
}

// Makes one pass from left to right. Text produced by an entity is never scanned again, so
// "&amp;lt;" decodes to "&lt;" and not to "<". The named and numeric flags select which entity
// forms count.
std::u16string DecodeEntities(std::u16string_view text, bool named, bool numeric) {
  std::u16string out;
  // The output is never longer than the input. Plain units copy one for one, and the shortest
  // accepted entity ("&lt;", 4 units) yields 1 unit. The largest yield, a surrogate pair, needs at
  // least "&#65536;" (8 units). So this reserve covers the whole result.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == u'&') {
      // Entity bodies are short; a longer run is no entity.
      const std::size_t end = text.find(u';', i + 1);
      std::uint32_t c = 0;
      // With end - i at most 12, the body between '&' and ';' is at most 11 units. Example
      // "&#x10FFFF;": the ';' is 9 units after the '&', so the entity is accepted. A body of 12 or
      // more units is copied as plain text.
      if (end != std::u16string_view::npos && end - i <= 12 &&
          EntityValue(text.substr(i + 1, end - i - 1), named, numeric, c)) {
        // On success the decoded character replaces the whole entity. Scanning resumes after the
        // ';'.
        AppendCodePoint(out, c);
        i = end + 1;
        continue;
      }
    }
    // This covers any unit that does not start a valid entity, including a lone or unrecognised
    // '&'. The unit is copied unchanged, and the next unit is examined on its own, so "a & b"
    // stays as it is.
    out += text[i++];
  }
  return out;
}

// Only space, tab, CR and LF count as blank for trimming. Other Unicode spaces, such as U+00A0,
// are kept.
bool Blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

// Replaces each of the five markup characters with its named entity and copies every other unit
// unchanged, including non-ASCII. Every '&' in the output then starts a valid entity, so
// Decode(Encode(t), false) gives back t.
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

// Trims on a view, so no copy is made until the decode. Trimming happens before decoding, so an
// encoded space such as "&#32;" at either end survives as a real space in the result.
void Decode(std::u16string& text, bool trim) {
  std::u16string_view v = text;
  if (trim) {
    while (!v.empty() && Blank(v.front())) v.remove_prefix(1);
    while (!v.empty() && Blank(v.back())) v.remove_suffix(1);
  }
  // DecodeEntities builds a new string from the view before it is assigned back. The view into the
  // old contents of text is therefore fully read before text is replaced.
  text = DecodeEntities(v, true, true);
}

// Copies ASCII units 0-127 as they are, which means '&' and '<' are not escaped here. Every other
// unit becomes a decimal numeric entity. Example: 'é' (0xE9) becomes "&#233;".
std::u16string EntityEncode(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (c <= 127) {
      out += static_cast<char16_t>(c);
      continue;
    }
    // A high surrogate (D800-DBFF) that is directly followed by a low surrogate (DC00-DFFF) is
    // joined into one code point. An unpaired surrogate is written as a numeric entity of its own
    // value.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    // std::to_string gives ASCII digits. They are widened to char16_t one by one when appended.
    const std::string digits = std::to_string(c);
    out += u"&#";
    out.append(digits.begin(), digits.end());
    out += u';';
  }
  return out;
}

// The same decoder as Decode without trimming. It accepts both the named and numeric forms, so
// "&amp;" and "&#38;" both turn into '&'.
std::u16string EntityDecode(std::u16string_view text) { return DecodeEntities(text, true, true); }

}  // namespace VeskXMLText

namespace VeskApiClasses {
// Each descriptor pairs a script class name with its parent descriptor. These parents lead back to
// QelHostClasses::Object, either directly or through SmoothAnimation, StepAnimation or
// EventHandler. The descriptors are referenced by the TQelHostType specialisations below, by
// HostClass fields and by the kClasses rows.
const TQelNativeClass LoggerPool{"TVELoggerPool", &QelHostClasses::Object};
const TQelNativeClass VectorList{"TVEVectorList", &QelHostClasses::Object};
const TQelNativeClass CubicSpline{"TVECubicSpline", &QelHostClasses::Object};
const TQelNativeClass Frustum{"TVEFrustum", &QelHostClasses::Object};
const TQelNativeClass Attribute{"TVEAttribute", &QelHostClasses::Object};
const TQelNativeClass AttributeList{"TVEAttributeList", &QelHostClasses::Object};
const TQelNativeClass SmoothAnimation{"TVESmoothAnimation", &QelHostClasses::Object};
// The two move animations have SmoothAnimation as their parent. StepAnimation is also its child,
// and the seven step kinds that follow each name StepAnimation as their parent.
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
const TQelNativeClass EventHandler{"TVEEventHandler", &QelHostClasses::Object};
// The class of handlers made through handler::Create. That function sets this descriptor as the
// holder's HostClass.
const TQelNativeClass NotifyEventHandler{"TVENotifyEventHandler", &EventHandler};
const TQelNativeClass PerfTimer{"TVEPerfTimer", &QelHostClasses::Object};
const TQelNativeClass Timer{"TVETimer", &QelHostClasses::Object};
const TQelNativeClass URLList{"TVEURLList", &QelHostClasses::Object};
const TQelNativeClass LinkedList{"TVELinkedList", &QelHostClasses::Object};
// The class that TVeskListEnumerator sets as its HostClass. lists::Enumerator checks receivers
// against it.
const TQelNativeClass LinkedListEnumerator{"TVELinkedListEnumerator", &QelHostClasses::Object};
// Nodes have no script class: scripts hold them as handles only.
const TQelNativeClass LinkedListNode{"TVELinkedListNode", &QelHostClasses::Object};
}  // namespace VeskApiClasses

// Links TVELoggerPool to its descriptor through Class(). Each specialisation below does the same
// for one engine type, and each must return the descriptor whose class name matches that type.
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
// The base animation type maps to SmoothAnimation. Each derived animation type has its own
// specialisation, so each resolves to its own descriptor and not to its base's.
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
struct TQelHostType<TVEEventHandler> {
  static const TQelNativeClass& Class() { return VeskApiClasses::EventHandler; }
};
template <>
struct TQelHostType<TVENotifyEventHandler> {
  static const TQelNativeClass& Class() { return VeskApiClasses::NotifyEventHandler; }
};
template <>
struct TQelHostType<TVETimer> {
  static const TQelNativeClass& Class() { return VeskApiClasses::Timer; }
};
template <>
struct TQelHostType<TVEURLList> {
  static const TQelNativeClass& Class() { return VeskApiClasses::URLList; }
};
// Nodes get a descriptor only so that node pointers can cross to scripts as handles. kClasses
// lists no script class for them.
template <>
struct TQelHostType<TVELinkedListNode> {
  static const TQelNativeClass& Class() { return VeskApiClasses::LinkedListNode; }
};
template <>
struct TQelHostType<TVEFrustum> {
  static const TQelNativeClass& Class() { return VeskApiClasses::Frustum; }
};

// Reads a script URL record into a TVEURL. The record holds six text-holder addresses at byte
// offsets 0, 4, ..., 20, in the order of the fields array. A zero address, meaning the string was
// never assigned, leaves that field empty. Each text is converted from UTF-16 to UTF-8.
TVEURL VeskReadURL(TQelExecutionData& d, TQelRecordRef record) {
  TVEURL u;
  // The order of this array must match the record's field layout. Both this reader and
  // VeskWriteURL index it with i*4.
  std::string* fields[] = {&u.Scheme, &u.Host, &u.Port, &u.Path, &u.FileName, &u.Params};
  for (std::uint32_t i = 0; i < 6; ++i) {
    const TQelAddr holder = record.Get<TQelAddr>(i * 4);
    if (holder) *fields[i] = EncodeUTF8(TQelTextHolder::Read(d.Heap(), qvString, holder));
  }
  return u;
}

// Writes a TVEURL back into a script URL record, using the same six-slot layout as VeskReadURL.
void VeskWriteURL(TQelExecutionData& d, TQelRecordRef record, const TVEURL& u) {
  const std::string* fields[] = {&u.Scheme, &u.Host, &u.Port, &u.Path, &u.FileName, &u.Params};
  record.Get<TQelAddr>(5 * 4);  // the whole record is there before anything changes
  for (std::uint32_t i = 0; i < 6; ++i) {
    TQelAddr holder = record.Get<TQelAddr>(i * 4);
    // A slot that still holds zero first gets a new holder from the run time's memory manager. Its
    // address is stored before the text, so the record never points at a holder that has no text.
    if (!holder) {
      holder = TQelTextHolder::New(d.Classes().MemoryManager(), qvString);
      record.Set<TQelAddr>(i * 4, holder);
    }
    // Every field is stored, including empty ones. So an empty Host in u clears whatever host text
    // the record held before.
    TQelTextHolder::Store(d.Heap(), qvString, holder, DecodeUTF8(*fields[i]));
  }
}

namespace VeskApiEvents {
// A timer made by a script. OnTimerPointer keeps the method pair last set through SetOnTimer, so
// GetOnTimer can return it. timer::Create is where such timers are made.
struct TVeskScriptTimer : TVETimer {
  using TVETimer::TVETimer;
  TQelNativeMethodPointer OnTimerPointer;
};
// The pair a script stored, while the timer's event is still the script's.
// Timers the host made keep no pair: reading their event gives nil.
TQelNativeMethodPointer GetOnTimer(TQelExecutionData& d, std::uint32_t self) {
  // Timers made by the host are plain TVETimer objects. For them the cast gives null and the read
  // is nil.
  auto* t = dynamic_cast<TVeskScriptTimer*>(VeskObject<TVETimer>(d, self));
  // The pair is returned only while OnTimer is set. If the handler was cleared elsewhere, an old
  // pair left in OnTimerPointer reads as nil.
  return t && t->OnTimer ? t->OnTimerPointer : TQelNativeMethodPointer{};
}
void SetOnTimer(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer) {
  // Works on host timers too: they get the script handler but keep no pair, so reading their event
  // still gives nil.
  TVETimer* t = VeskObject<TVETimer>(d, self);
  if (auto* own = dynamic_cast<TVeskScriptTimer*>(t)) own->OnTimerPointer = pointer;
  // Clears the handler before anything else. A nil pointer (Code null) then leaves the timer with
  // no handler at all.
  t->OnTimer = nullptr;
  // The timer lives in d's keeping, so d outlives the handler.
  if (pointer.Code)
    t->OnTimer = [data = &d, pointer, self](TVETimer&) {
      // The script method receives the timer's script handle as Sender. The TVETimer& argument is
      // ignored.
      QelCallScriptMethod(*data, pointer, {TQelCallArg::Tagged(TQelCallArg::Object, self)});
    };
}
// The script's callback(List, Data, var Continue) for each data until it
// clears Continue; the count of calls.
std::int32_t EnumerateList(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer callback, bool reverse) {
  // The proc below captures d and callback by reference. It is used only during the Enumerate
  // call, so those references stay valid while it runs.
  TVELinkedList& l = *VeskObject<TVELinkedList>(d, self);
  // A nil callback is refused before any item is visited, so the list is never walked without a
  // target.
  if (!callback.Code) throw EQelNullReferenceError("Method pointer can not be nil");
  const TVELinkedListEnumProc proc = [&](TVELinkedList&, void* data, bool& continueFlag) {
    // Continue crosses to the script as a byte passed by reference and is copied back after each
    // call. Example: the script sets Continue to False, flag becomes 0, continueFlag becomes false
    // and the list stops the walk. The engine's count of calls is returned.
    std::uint8_t flag = continueFlag ? 1 : 0;
    QelCallScriptMethod(d, callback,
                        {TQelCallArg::Tagged(TQelCallArg::Object, self),
                         TQelCallArg::Tagged(TQelCallArg::Pointer, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data))),
                         TQelCallArg::Ref(&flag)});
    continueFlag = flag != 0;
  };
  // The reverse flag picks the walk direction. The proc is the same either way.
  return reverse ? l.EnumerateReverse(proc) : l.Enumerate(proc);
}
// The spline's change event (a handler the host set reads as nil). A host's
// spline outlives the run time: the pair calls nothing once it ends.
TQelNativeMethodPointer GetOnChanged(TQelExecutionData& d, std::uint32_t self) {
  // The generic notify helpers handle the pair for TVECubicSpline::OnChanged. This Get/Set pair
  // only fixes the class and member for them.
  return VeskGetNotify<TVECubicSpline, &TVECubicSpline::OnChanged>(d, self);
}
void SetOnChanged(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer) {
  VeskSetNotify<TVECubicSpline, &TVECubicSpline::OnChanged>(d, self, pointer);
}

// Input handlers. A script's handler is kept in a holder that can give its
// object to the global list (RegisterHandler) and take it back
// (UnregisterHandler); the script's handle turns host-owned and back under
// the same number, so exactly one of the two frees the handler.
struct TVeskHandlerHolder;
// The handler type that handler::Create makes. Holder points back to its holder, and its
// destructor clears Holder->Object, so the holder knows when the handler is gone, whoever freed
// it.
struct TVeskScriptNotifyHandler : TVENotifyEventHandler {
  // Stays null for handlers not made by handler::Create. It is also null after the holder's
  // destructor has detached it.
  TVeskHandlerHolder* Holder = nullptr;
  ~TVeskScriptNotifyHandler() override;
};
// Data is the run time that made or adopted the handler. Owned holds the handler while the script
// owns it and is empty while the global list does. Object stays pointed at the handler in both
// cases until the handler is destroyed.
struct TVeskHandlerHolder final : TVeskKeptBase {
  TQelExecutionData* Data = nullptr;
  std::unique_ptr<TVEEventHandler> Owned;
  TVEEventHandler* Object = nullptr;  // nil once the list freed it
  // The hidden handle keeping the holder in the run time while the list owns
  // the handler: the run time's end reaches the destructor below.
  TQelHandleTable::THandle Hidden = 0;
  // Returns the handler, or null once the handler has been freed.
  void* Value() override { return Object; }
  ~TVeskHandlerHolder() override;
};
TVeskScriptNotifyHandler::~TVeskScriptNotifyHandler() {
  // Only a handler still attached to a holder reports its own destruction. This makes Value() and
  // the holder's destructor see null afterward.
  if (Holder) Holder->Object = nullptr;
}
// A script method behind one of the handler's events; one type for all seven
// signatures, so a read finds the pair again through std::function::target.
struct TVeskHandlerEvent {
  TQelExecutionData* Data;
  TQelNativeMethodPointer Pointer;
  std::uint32_t Self;
  // Text arguments cross to the script as UTF-16. Every other argument type, whether integer or
  // enum, goes through the template below and is narrowed to a 32-bit integer.
  static TQelCallArg Arg(const std::string& text) { return TQelCallArg::Text(DecodeUTF8(text)); }
  template <class N>
  static TQelCallArg Arg(N n) {
    return TQelCallArg::Int32(static_cast<std::int32_t>(n));
  }
  template <class... A>
  void operator()(TVEEventHandler&, const A&... a) const {
    QelCallScriptMethod(*Data, Pointer, {TQelCallArg::Tagged(TQelCallArg::Object, Self), Arg(a)...});
  }
};
template <class F>
void DropEvent(F& f, const TQelExecutionData* d) {
  // Yields null for an empty function or one set by host code. Only handlers that this run time's
  // SetHandlerEvent installed are cleared; those of host code or another run time stay in place.
  const auto* e = f.template target<TVeskHandlerEvent>();
  if (e && e->Data == d) f = nullptr;
}
// Events of a run time that ends call nothing more.
void DropEvents(TVENotifyEventHandler& h, const TQelExecutionData* d) {
  // Each of the seven events that SetHandlerEvent can fill is checked. An event added to
  // TVENotifyEventHandler without a line here would survive its run time.
  DropEvent(h.OnKeyDown, d);
  DropEvent(h.OnKeyUp, d);
  DropEvent(h.OnKeyPress, d);
  DropEvent(h.OnMouseDown, d);
  DropEvent(h.OnMouseUp, d);
  DropEvent(h.OnMouseMove, d);
  DropEvent(h.OnMouseWheel, d);
}
TVeskHandlerHolder::~TVeskHandlerHolder() {
  // Object is still set only if the handler was not freed first; after that it is null, and so is
  // the cast.
  auto* own = dynamic_cast<TVeskScriptNotifyHandler*>(Object);
  // Detaches before the members are destroyed. When Owned frees the handler right after this body,
  // the handler's destructor must not write into this holder.
  if (own && own->Holder == this) own->Holder = nullptr;
  // With Owned empty, the global list still owns the handler and will outlive this run time.
  // Dropping this run time's events keeps the list from calling into it.
  if (own && !Owned) DropEvents(*own, Data);
}
template <auto Member>
TQelNativeMethodPointer GetHandlerEvent(TQelExecutionData& d, std::uint32_t self) {
  // Reads the pair back from the std::function. An empty event, or one set by host code, reads as
  // nil.
  const auto* e = (VeskObject<TVENotifyEventHandler>(d, self)->*Member).template target<TVeskHandlerEvent>();
  return e ? e->Pointer : TQelNativeMethodPointer{};
}
template <auto Member>
void SetHandlerEvent(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer) {
  auto& event = VeskObject<TVENotifyEventHandler>(d, self)->*Member;
  // Clears first, so a nil pointer (Code null) leaves the event empty. It also works on host
  // handlers, and the event then becomes the script's.
  event = nullptr;
  if (pointer.Code) event = TVeskHandlerEvent{&d, pointer, self};
}
// Explicit instantiations for the seven events, one Get and one Set each. The event rows in
// kMethods take their addresses.
template TQelNativeMethodPointer GetHandlerEvent<&TVENotifyEventHandler::OnKeyDown>(TQelExecutionData&, std::uint32_t);
template void SetHandlerEvent<&TVENotifyEventHandler::OnKeyDown>(TQelExecutionData&, std::uint32_t, TQelNativeMethodPointer);
template TQelNativeMethodPointer GetHandlerEvent<&TVENotifyEventHandler::OnKeyUp>(TQelExecutionData&, std::uint32_t);
template void SetHandlerEvent<&TVENotifyEventHandler::OnKeyUp>(TQelExecutionData&, std::uint32_t, TQelNativeMethodPointer);
template TQelNativeMethodPointer GetHandlerEvent<&TVENotifyEventHandler::OnKeyPress>(TQelExecutionData&, std::uint32_t);
template void SetHandlerEvent<&TVENotifyEventHandler::OnKeyPress>(TQelExecutionData&, std::uint32_t, TQelNativeMethodPointer);
template TQelNativeMethodPointer GetHandlerEvent<&TVENotifyEventHandler::OnMouseDown>(TQelExecutionData&, std::uint32_t);
template void SetHandlerEvent<&TVENotifyEventHandler::OnMouseDown>(TQelExecutionData&, std::uint32_t, TQelNativeMethodPointer);
template TQelNativeMethodPointer GetHandlerEvent<&TVENotifyEventHandler::OnMouseUp>(TQelExecutionData&, std::uint32_t);
template void SetHandlerEvent<&TVENotifyEventHandler::OnMouseUp>(TQelExecutionData&, std::uint32_t, TQelNativeMethodPointer);
template TQelNativeMethodPointer GetHandlerEvent<&TVENotifyEventHandler::OnMouseMove>(TQelExecutionData&, std::uint32_t);
template void SetHandlerEvent<&TVENotifyEventHandler::OnMouseMove>(TQelExecutionData&, std::uint32_t, TQelNativeMethodPointer);
template TQelNativeMethodPointer GetHandlerEvent<&TVENotifyEventHandler::OnMouseWheel>(TQelExecutionData&, std::uint32_t);
template void SetHandlerEvent<&TVENotifyEventHandler::OnMouseWheel>(TQelExecutionData&, std::uint32_t, TQelNativeMethodPointer);
// Hands a script-owned handler to the global list and turns its handle host-owned under the same
// number. UnregisterHandler reverses this.
void RegisterHandler(TQelExecutionData& d, std::uint32_t self) {
  TVEEventHandler* handler = VeskObject<TVEEventHandler>(d, self);
  // Host-owned already (registered, or the host's own): nothing to hand over.
  const std::shared_ptr<TQelHostObject> kept = d.HostObject(self);
  // A null kept object means the handle is already host-owned, either registered before or made by
  // the host. There is then nothing to hand over.
  if (!kept) return;
  // Handler classes are kept only through TVeskHandlerHolder.
  auto holder = std::static_pointer_cast<TVeskHandlerHolder>(kept);
  // DisownHostObject must succeed first. If it refuses, the script keeps the handler and nothing
  // is moved.
  if (!d.DisownHostObject(self, handler, holder->HostClass)) return;
  auto* own = dynamic_cast<TVeskScriptNotifyHandler*>(handler);
  // Only a handler made by handler::Create and still tied to this holder gets the hidden handle.
  // An adopted host handler gets none, and its holder lapses once its last reference goes.
  if (own && own->Holder == holder.get()) holder->Hidden = d.KeepHostObject(holder);
  // After the move, Owned is empty. From here on, the list frees the handler, and the holder's
  // destructor drops events instead of freeing.
  TVEEventHandler::RegisterHandler(std::move(holder->Owned));
}
void UnregisterHandler(TQelExecutionData& d, std::uint32_t self) {
  TVEEventHandler* handler = VeskObject<TVEEventHandler>(d, self);
  // A kept object means the script already owns the handler, so there is nothing to take back.
  if (d.HostObject(self)) return;  // the script's already
  std::unique_ptr<TVEEventHandler> owned = TVEEventHandler::UnregisterHandler(handler);
  // A null result means the list did not hold the handler. The handle's ownership is then left as
  // it was.
  if (!owned) return;
  std::shared_ptr<TVeskHandlerHolder> holder;
  auto* own = dynamic_cast<TVeskScriptNotifyHandler*>(handler);
  // A handler made by this run time is still tied to its first holder. Data is compared so that
  // another run time's holder is never reused here.
  if (own && own->Holder && own->Holder->Data == &d) {
    holder = std::static_pointer_cast<TVeskHandlerHolder>(d.HostObject(own->Holder->Hidden));
    d.ReleaseHostObject(holder->Hidden);
    // Zeroed so that a later RegisterHandler starts from no hidden handle.
    holder->Hidden = 0;
  } else {
    // The host's handler (or another run time's) becomes this script's.
    holder = std::make_shared<TVeskHandlerHolder>();
    holder->Data = &d;
    holder->Object = handler;
    // Keeps the script class the handle already had, so the handler reads as the same class after
    // adoption.
    holder->HostClass = d.HostRef(self).HostClass;
  }
  holder->Owned = std::move(owned);
  // Re-adopts under the same handle number. The script's existing references therefore stay valid
  // across register and unregister.
  d.AdoptHostObject(self, holder);
}
}  // namespace VeskApiEvents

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
// Swaps the operands so the row's (matrix, vector) order reaches the host's vector-times-matrix
// routine.
V3 Mul1(M3 m, V3 v) { return TMatrix3::Mul(v, m); }
// Two ToMatrix4 overloads share a name. These adapters fix which one each row calls, by their
// argument types: (column 4, translation 3) or (column 3, row 4).
M4 ToMatrix4_0(M3 m, V4 col4, V3 tr3) { return TMatrix3Helper::ToMatrix4(m, col4, tr3); }
M4 ToMatrix4_1(M3 m, V3 col3, V4 row4) { return TMatrix3Helper::ToMatrix4(m, col3, row4); }
}  // namespace m3

namespace m4 {
// The plane through the script's (a, b, c) with d = 1.
M4 Reflect(V3 n) { return TMatrix4::Reflect(Vec4(n.x, n.y, n.z, 1.0f)); }
M4 Mul0(M4 a, M4 b) { return TMatrix4::Mul(a, b); }
// (v, 1) as a row vector times the matrix; w is dropped, not divided by.
V3 Mul1(M4 m, V3 v) { return Vec4ToVec3(TMatrix4::Mul(Vec3ToVec4(v, 1.0f), m)); }
// Vector times matrix, with the script's operands swapped.
V4 Mul2(M4 m, V4 v) { return TMatrix4::Mul(v, m); }
// Translates the copy that was passed in and returns it. The script's own matrix is left
// unchanged.
M4 Translate(M4 m, V3 v) {
  TMatrix4::Translate(m, v);
  return m;
}
// Returns the host's flag. out receives the inverse through the script's var parameter, and its
// contents when the flag is false are whatever TMatrix4::Inverse left.
bool Inverse(M4 m, M4& out) { return TMatrix4::Inverse(m, out); }
M3 ToMatrix3(M4 m) { return TMatrix4Helper::ToMatrix3(m); }
}  // namespace m4

// Passes p, centre, rotation and reverse straight to TVector3::Rotate in the same order.
V3 Rotate(V3 p, V3 centre, V3 rotation, bool reverse) { return TVector3::Rotate(p, centre, rotation, reverse); }

// Texts cross as UTF-8 to the engine coders, which work on bytes.
std::string UrlEncode(std::string t) { return URL::Encode(t); }
std::string UrlDecode(std::string t) { return URL::Decode(t); }
std::string Base64Encode(std::string t) { return Base64::Encode(t); }
std::string Base64Decode(std::string t) { return Base64::Decode(t); }
// Hashes the UTF-16 text directly, without the UTF-8 step used by the coders above.
std::uint32_t StringMakeHash(std::u16string t) { return MakeNameHash(t); }

std::u16string XmlEncode(std::u16string t) { return VeskXMLText::Encode(t); }
// The var-parameter form reads the script's string, decodes it with the chosen trim and writes the
// result back into the same variable.
void XmlDecode0(TQelVar<std::u16string> t, bool trim) {
  std::u16string v = t.Get();
  VeskXMLText::Decode(v, trim);
  t.Set(v);
}
// The function form never trims: "  a&amp;b " returns "  a&b ".
std::u16string XmlDecode1(std::u16string t) {
  VeskXMLText::Decode(t, false);
  return t;
}
std::u16string XmlEntityEncode(std::u16string t) { return VeskXMLText::EntityEncode(t); }
std::u16string XmlEntityDecode(std::u16string t) { return VeskXMLText::EntityDecode(t); }

// The logger pool: texts pass unchanged; the log formats escape them.
TVELoggerPool* EventLog() { return &VEEventLog(); }
// Level is 0 to 4, and the rows bind them to Debug, Info, Warning, Error and Fatal. Category and
// message are converted to UTF-8 before logging.
template <int Level>
void LogIn(TVELoggerPool& pool, std::u16string category, std::u16string message) {
  pool.Log(EncodeUTF8(category), EncodeUTF8(message), Level);
}
template <int Level>
void LogPlain(TVELoggerPool& pool, std::u16string message) {
  // The one-argument forms log under an empty category.
  pool.Log({}, EncodeUTF8(message), Level);
}

// Stream helpers: the raw bytes of the value through the stream's own Read
// and Write; nothing is checked, a short read leaves the rest of the result.
template <std::uint32_t N>
std::unique_ptr<TQelNativeRoutine> MakeWriteRaw() {
  // Copies N bytes out of the script's record and writes them to the stream, returning the
  // stream's Write result. The rows use 8 bytes for Vec2 and Point, 12 for Vec3, and 16 for Vec4
  // and Rect.
  return QelNativeOnData(std::function<std::int32_t(TQelExecutionData&, std::uint32_t, TQelRecordRef)>(
      [](TQelExecutionData& d, std::uint32_t self, TQelRecordRef value) {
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
        // Seeds the buffer with the result's current bytes. Only the first got bytes are written
        // back. Example: a ReadVec3 that gets 8 of 12 bytes replaces x and y and keeps z.
        result.Read(0, bytes, N);
        const std::int32_t got = s.Read(bytes, static_cast<std::int32_t>(N));
        if (got > 0) result.Write(0, bytes, static_cast<std::uint32_t>(got));
      }));
}

// The frustum, vector lists and splines.
namespace geo {
bool PointWithin(TVEFrustum& f, V3 p) { return f.IsPointWithin(p); }
bool SphereWithin(TVEFrustum& f, V4 sphere) { return f.IsSphereWithin(sphere); }
bool Box0(TVEFrustum& f, V4 box) { return f.IsAABBWithin(box); }
bool Box1(TVEFrustum& f, V3 centre, V3 half) { return f.IsAABBWithin(centre, half); }
// The third overload reports through fullyInside whether the box lies wholly inside, as well as
// returning whether it is within at all.
bool Box2(TVEFrustum& f, V4 box, bool& fullyInside) { return f.IsAABBWithin(box, fullyInside); }
bool FrustumWithin(TVEFrustum& f, const TVEFrustum* other) { return f.IsFrustumWithin(other); }
// Push and Pop call the frustum's own Push and Pop with no arguments.
void Push(TVEFrustum& f) { f.Push(); }
void Pop(TVEFrustum& f) { f.Pop(); }
void Assign(TVEFrustum& f, const TVEFrustum& other) { f.Assign(other); }
void Calc(TVEFrustum& f) { f.CalcFrustum(); }

// Both stream directions go through the script stream's underlying TStream.
void ListLoad(TVEVectorList& l, TQelStream& s) { l.LoadFromStream(s.Stream()); }
void ListSave(TVEVectorList& l, TQelStream& s) { l.SaveToStream(s.Stream()); }
std::int32_t ListAdd(TVEVectorList& l, V3 v) { return l.Add(v); }
V3 ListGet(TVEVectorList& l, std::int32_t i) { return l.GetPoint(i); }
void ListSet(TVEVectorList& l, std::int32_t i, V3 v) { l.SetPoint(i, v); }

void SplineCalculate(TVECubicSpline& s) { s.CalculateSplineData(); }
V3 SplineAt(TVECubicSpline& s, float t) { return s.SplinePointAt(t); }
// Returns the spline's own point list, not a copy. Edits made through it change the spline's
// points.
TVEVectorList* SplinePoints(TVECubicSpline& s) { return &s.Points(); }
}  // namespace geo

// Attributes: texts UTF-8 in the host, floats stored single and passed as doubles.
namespace attr {
using Str = std::string;
// Names and values pass as UTF-8 host strings on the engine side.
Str GetName(TVEAttribute& a) { return a.Name(); }
void SetName(TVEAttribute& a, Str n) { a.SetName(n); }
Str GetAsString(TVEAttribute& a) { return a.Value; }
void SetAsString(TVEAttribute& a, Str v) { a.Value = std::move(v); }
std::int64_t GetAsInt(TVEAttribute& a) { return a.GetAsInt(); }
void SetAsInt(TVEAttribute& a, std::int64_t v) { a.SetAsInt(v); }
double GetAsFloat(TVEAttribute& a) { return a.GetAsFloat(); }
// Narrows to float before storing. Example: 0.1 reads back as about 0.100000001490116.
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
void Delete1(TVEAttributeList& l, Str name) { l.Delete(std::string_view(name)); }
std::int32_t IndexOf(TVEAttributeList& l, Str name) { return l.IndexOf(name); }
Str AsString(TVEAttributeList& l, Str name, Str def) { return l.AsString(name, def); }
std::int64_t AsInt(TVEAttributeList& l, Str name, std::int64_t def) { return l.AsInt(name, def); }
// The default is narrowed to float too, so a missing name returns the float value of def.
double AsFloat(TVEAttributeList& l, Str name, double def) { return l.AsFloat(name, static_cast<float>(def)); }
bool AsBool(TVEAttributeList& l, Str name, bool def) { return l.AsBool(name, def); }
V2 AsVec2(TVEAttributeList& l, Str name, V2 def) { return l.AsVec2(name, def); }
V3 AsVec3(TVEAttributeList& l, Str name, V3 def) { return l.AsVec3(name, def); }
V4 AsVec4(TVEAttributeList& l, Str name, V4 def) { return l.AsVec4(name, def); }
// Bound to the GetItems row, so indexing a list by name resolves here.
TVEAttribute* ByName(TVEAttributeList& l, Str name) { return l.GetItemByName(name); }
TVEAttribute* ByIndex(TVEAttributeList& l, std::int32_t i) { return l.GetItemByIndex(i); }
std::int32_t Count(TVEAttributeList& l) { return l.GetCount(); }
}  // namespace attr

// The perf timer.
namespace perf {
using PT = TVEPerfTimer;
void Start(PT& t) { t.Start(); }
void Stop(PT& t) { t.Stop(); }
void Tick(PT& t) { t.Tick(); }
// Scale and MaxDelta are plain fields, read and written directly without calls.
double Scale(PT& t) { return t.Scale; }
void SetScale(PT& t, double v) { t.Scale = v; }
double MaxDelta(PT& t) { return t.MaxDelta; }
void SetMaxDelta(PT& t, double v) { t.MaxDelta = v; }
// The three delta readings and TotalTime come from the perf timer's own methods.
double DeltaTime(PT& t) { return t.GetDeltaTime(); }
double SmoothDeltaTime(PT& t) { return t.SmoothDeltaTime(); }
double ExactDeltaTime(PT& t) { return t.ExactDeltaTime(); }
double TotalTime(PT& t) { return t.TotalTime(); }
}  // namespace perf

// Value animations: setters and Step are the classes' own virtuals.
namespace anim {
using SA = TVESmoothAnimation;
// Each wrapper calls the animation's own method, so the derived class's behaviour applies.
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
template <class T>
float StepDelta(T& a) { return a.StepDelta; }
template <class T>
void SetStepDelta(T& a, float v) { a.StepDelta = v; }
// TotalTime is a field of the step animation base, so one pair serves every step kind.
double TotalTime(TVEStepAnimation& a) { return a.TotalTime; }
void SetTotalTime(TVEStepAnimation& a, double v) { a.TotalTime = v; }
bool UseCosinus(TVESinusStepAnimation& a) { return a.UseCosinus; }
void SetUseCosinus(TVESinusStepAnimation& a, bool v) { a.UseCosinus = v; }
}  // namespace anim


// URL records and lists, the resource roots and the file manager.
namespace url {
using Str = std::string;
using UL = TVEURLList;
// Builds a record from six parts in the order scheme, host, port, path, file name, params.
TVEURL Make(Str scheme, Str host, Str port, Str path, Str file, Str params) {
  return TVEURL::URL(std::move(scheme), std::move(host), std::move(port), std::move(path), std::move(file),
                     std::move(params));
}
TVEURL Parse(Str text) { return TVEURL::URL(text); }
Str ToString(TVEURL u) { return u.ToString(); }
// Combines b with a through the host's TVEURL::Combine.
TVEURL Combine(TVEURL a, TVEURL b) { return TVEURL::Combine(a, b); }

// Scripts read the resource roots but never change them: a root they added
// would open any file through "resource" URLs.
UL& Changeable(UL& l) {
  // Compares addresses against both global root lists. Every changing call fails with "Access
  // denied" before touching either; reads such as Get and Count skip this check.
  if (&l == &VEProtocols().GetResourceLocations() || &l == &VEResourceRoots()) throw EQelStreamError("Access denied");
  return l;
}
void Clear(UL& l) { Changeable(l).Clear(); }
void Add(UL& l, TVEURL u) { Changeable(l).Add(u); }
bool Delete(UL& l, std::int32_t i) { return Changeable(l).Delete(i); }
TVEURL Get(UL& l, std::int32_t i) {
  TVEURL u;
  // GetItem reports failure. The error names the index, for example "List index out of bounds
  // (5)".
  if (!l.GetItem(i, u)) throw ERangeError("List index out of bounds (" + std::to_string(i) + ")");
  return u;
}
void Set(UL& l, std::int32_t i, TVEURL u) {
  // The access check comes before the range check, so a protected list reports "Access denied"
  // even for a bad index.
  Changeable(l);
  if (i < 0 || i >= l.GetCount()) throw ERangeError("List index out of bounds (" + std::to_string(i) + ")");
  l.SetItem(i, u);
}
std::int32_t Count(UL& l) { return l.GetCount(); }
// Gives scripts the live resource-location list. Every changing call on it passes through
// Changeable and throws.
UL* ResourceLocations() { return &VEProtocols().GetResourceLocations(); }

// A host stream handed to a script.
class TVeskOwnedStream final : public TQelStream {
 public:
  // Owns the engine stream. The stream is freed when the script's stream object is freed.
  explicit TVeskOwnedStream(std::unique_ptr<TStream> s) : TQelStream(QelStreamClasses::Stream), s_(std::move(s)) {}
  TStream& Stream() override { return *s_; }

 private:
  std::unique_ptr<TStream> s_;
};

using SP = std::shared_ptr<TQelStream>;

// "file" URLs go through the script file policy once their aliases are
// expanded: a refused open gives nil, as one the file manager cannot serve.
SP OpenFile(TVEURL u, int flags) {
  // Expands aliases in place before the URL becomes a path. A URL that yields an empty path gives
  // nil.
  TVEFileManager::NormalizeURL(u);
  const std::filesystem::path path = TVEURLHelper::ToPath(u);
  if (path.empty()) return nullptr;
  try {
    // The script file policy decides whether to open the path. A refusal raised as EQelStreamError
    // becomes nil, and any other exception propagates.
    return std::make_shared<TQelHandleStreamObject>(QelOpenScriptHostPath(path, flags), QelStreamClasses::HandleStream);
  } catch (const EQelStreamError&) {
    return nullptr;
  }
}
SP Read0(TVEURL u, bool randomAccess, bool report) {
  // "file" URLs are opened read-only through the policy. Every other scheme goes to the file
  // manager, and a null result from it becomes nil.
  if (u.Scheme == "file") return OpenFile(std::move(u), O_RDONLY);
  std::unique_ptr<TStream> s = TVEFileManager::OpenRead(u, randomAccess, report);
  return s ? std::make_shared<TVeskOwnedStream>(std::move(s)) : nullptr;
}
// The shorter forms pass false for report. The text forms parse the URL first.
SP Read1(TVEURL u, bool randomAccess) { return Read0(std::move(u), randomAccess, false); }
SP Read2(Str text, bool randomAccess, bool report) { return Read0(TVEURLHelper::Parse(text), randomAccess, report); }
SP Read3(Str text, bool randomAccess) { return Read0(TVEURLHelper::Parse(text), randomAccess, false); }
// Only "file" URLs inside a writable root.
SP Write0(TVEURL u) { return u.Scheme == "file" ? OpenFile(std::move(u), O_WRONLY | O_CREAT | O_TRUNC) : nullptr; }
// A parsed URL that is not a "file" URL gives nil. O_TRUNC empties an existing file as soon as it
// is opened.
SP Write1(Str text) { return Write0(TVEURLHelper::Parse(text)); }
}  // namespace url

namespace handler {
// Builds a holder and its handler pointing at each other, with the holder owning the handler. The
// handle that KeepHostObject returns is the script's new object.
std::uint32_t Create(TQelExecutionData& d) {
  auto o = std::make_shared<VeskApiEvents::TVeskHandlerHolder>();
  auto h = std::make_unique<VeskApiEvents::TVeskScriptNotifyHandler>();
  h->Holder = o.get();
  o->Data = &d;
  o->Object = h.get();
  o->Owned = std::move(h);
  o->HostClass = &VeskApiClasses::NotifyEventHandler;
  return d.KeepHostObject(std::move(o));
}
// Enabled is read and written as a plain field of the handler.
bool Enabled(TVEEventHandler& h) { return h.Enabled; }
void SetEnabled(TVEEventHandler& h, bool v) { h.Enabled = v; }
}  // namespace handler

// Interval timers: made by scripts, their event calls the script's method.
namespace timer {
std::shared_ptr<TQelHostObject> Create(TVEPerfTimer& t) {
  // Passes the perf timer's address to the script timer's constructor. The result is returned as a
  // host object of the Timer class.
  auto o = std::make_shared<TVeskKept<VeskApiEvents::TVeskScriptTimer>>(&t);
  o->HostClass = &VeskApiClasses::Timer;
  return o;
}
double Interval(TVETimer& t) { return t.Interval; }
void SetInterval(TVETimer& t, double v) { t.Interval = v; }
// Enabled goes through the timer's own methods, unlike Interval, which is a field.
bool Enabled(TVETimer& t) { return t.Enabled(); }
void SetEnabled(TVETimer& t, bool v) { t.SetEnabled(v); }
}  // namespace timer


// Linked lists: data are the script's pointer words; nodes cross as handles
// that go stale when their node leaves the list.
namespace lists {
using D = TQelExecutionData;
using U32 = std::uint32_t;
using LL = TVELinkedList;
using Node = TVELinkedListNode;
// A script word becomes a data pointer and back through uintptr_t. The shown rows store items only
// through AsData, so FromData returns the word that was stored.
void* AsData(U32 v) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(v)); }
U32 FromData(const void* p) { return static_cast<U32>(reinterpret_cast<std::uintptr_t>(p)); }

// A script's enumerator finds its list through the list's handle at every
// step, so a freed list is a run-time error, never freed memory.
struct TVeskListEnumerator : TQelHostObject {
  // Keeps the list's handle rather than only its pointer. Enumerator uses that handle to look the
  // list up again before every step.
  TVeskListEnumerator(U32 handle, LL* list) : List(handle), Enumerator(list) { HostClass = &VeskApiClasses::LinkedListEnumerator; }
  U32 List;
  TVELinkedListEnumerator Enumerator;
};

using Own = TVeskOwn<TVELinkedList>;
void Clear(Own l) { l.List.Clear(); }
Node* Add(Own l, U32 data) { return l.List.Add(AsData(data)); }
Node* AddFirst(Own l, U32 data) { return l.List.AddFirst(AsData(data)); }
bool Delete(Own l, std::int32_t i) { return l.List.Delete(i); }
bool Remove(Own l, U32 data) { return l.List.Remove(AsData(data)); }
// Only a node of this list.
bool RemoveEntity(Own l, Node& node) {
  // Walks from the head. A node of another list returns false without touching either list, at a
  // cost that grows with this list's length.
  for (Node* n = l.List.Head(); n; n = n->Next)
    if (n == &node) return l.List.RemoveEntity(n);
  return false;
}
bool Contains(LL& l, U32 data) { return l.ContainsItem(AsData(data)); }
Node* EntityOf(LL& l, U32 data) { return l.EntityOfItem(AsData(data)); }
Node* First(LL& l) { return l.Head(); }
// The list argument is ignored. The result is nil after the last node.
Node* Next(LL&, Node& node) { return node.Next; }
// nil outside the list.
U32 Item(LL& l, std::int32_t i) { return FromData(l.GetItemAt(i)); }
std::int32_t Count(LL& l) { return l.Count(); }

// VeskObject is called with true, so a nil list returns null here instead of failing, and the
// error below is raised.
U32 MakeEnumerator(D& d, U32 list) {
  LL* l = VeskObject<LL>(d, list, true);
  if (!l) throw EVEException("List must not be nil");
  return d.KeepHostObject(std::make_shared<TVeskListEnumerator>(list, l));
}
U32 GetEnumerator(D& d, U32 list) {
  // Looks up the list once here, so the receiver itself is checked before an enumerator is made
  // for it.
  VeskObject<LL>(d, list);
  return MakeEnumerator(d, list);
}
TVeskListEnumerator& Enumerator(D& d, U32 self) {
  // Checks that the receiver is a LinkedListEnumerator, then checks the list's handle again before
  // the step goes ahead.
  auto& e = *QelHostCast<TVeskListEnumerator>(VeskReceiver(d, self, VeskApiClasses::LinkedListEnumerator).Object);
  VeskObject<LL>(d, e.List);
  return e;
}
bool MoveNext(D& d, U32 self) { return Enumerator(d, self).Enumerator.MoveNext(); }
void Reset(D& d, U32 self) { Enumerator(d, self).Enumerator.Reset(); }
U32 Current(D& d, U32 self) { return FromData(Enumerator(d, self).Enumerator.Current()); }

template <bool Reverse>
std::int32_t Enumerate(D& d, U32 self, TQelNativeMethodPointer callback) {
  // The template fixes the direction per row, so one bridge serves Enumerate and EnumerateReverse.
  return VeskApiEvents::EnumerateList(d, self, callback, Reverse);
}
}  // namespace lists

// XML documents: wrappers owned by their document; texts UTF-8 in the host.
namespace xml {
using Str = std::string;
using X = TVEXML;
using E = TVEXMLElem;
using L = TVEXMLElems;
using N = TVEXMLNamedElems;
using P = TVEXMLProp;
using Ps = TVEXMLProps;
using Pl = TVEXMLElemsProlog;
using H = TVEXMLElemHeader;
using St = TQelStream;
using D = TQelExecutionData;
using U32 = std::uint32_t;

// Attributes
X* PropXML(P& p) { return &p.Doc; }
// Bound to the SaveToString row. It returns the fixed class name, not XML text.
Str PropClassName(P&) { return "TVEXMLProp"; }
Str PropFullName(P& p) { return p.FullName(); }
E* PropParent(P& p) { return p.Parent; }
// The parent cannot be set from a script. The row accepts the value and does nothing.
void PropNoParent(P&, E*) {}
Str PropName(P& p) { return p.Name(); }
void PropSetName(P& p, Str v) { p.SetName(v); }
Str PropValue(P& p) { return p.Value(); }
void PropSetValue(P& p, Str v) { p.SetValue(v); }
// The numeric and boolean forms convert the attribute's text through TVEXMLValue in both
// directions.
std::int64_t PropInt(P& p) { return TVEXMLValue::Int(p.Value()); }
void PropSetInt(P& p, std::int64_t v) { p.SetValue(TVEXMLValue::FromInt(v)); }
bool PropBool(P& p) { return TVEXMLValue::Bool(p.Value()); }
void PropSetBool(P& p, bool v) { p.SetValue(TVEXMLValue::FromBool(v)); }
double PropFloat(P& p) { return TVEXMLValue::Float(p.Value()); }
void PropSetFloat(P& p, double v) { p.SetValue(TVEXMLValue::FromFloat(v)); }
Str PropNameSpace(P& p) { return p.NameSpace(); }
void PropSetNameSpace(P& p, Str v) { p.SetNameSpace(v); }
// Data is a free 32-bit word for the script's own use.
U32 PropData(P& p) { return p.Data; }
void PropSetData(P& p, U32 v) { p.Data = v; }

// Attribute lists
P* PsAdd0(Ps& l, Str n, Str v) { return l.Add(n, v); }
// Integer and boolean values are turned into text with FromInt and FromBool before they are added.
P* PsAdd1(Ps& l, Str n, std::int64_t v) { return l.Add(n, TVEXMLValue::FromInt(v)); }
P* PsAdd2(Ps& l, Str n, bool v) { return l.Add(n, TVEXMLValue::FromBool(v)); }
P* PsInsert0(Ps& l, std::int32_t i, Str n, Str v) { return l.Insert(i, n, v); }
P* PsInsert1(Ps& l, std::int32_t i, Str n, std::int64_t v) { return l.Insert(i, n, TVEXMLValue::FromInt(v)); }
P* PsInsert2(Ps& l, std::int32_t i, Str n, bool v) { return l.Insert(i, n, TVEXMLValue::FromBool(v)); }
void PsClear(Ps& l) { l.Clear(); }
void PsDelete0(Ps& l, std::int32_t i) { l.Delete(i); }
void PsDelete1(Ps& l, Str n) { l.Delete(std::string_view(n)); }
Str PsValue0(Ps& l, Str n, Str def) {
  // Returns the default when no attribute has that name.
  const P* p = l.ItemNamed(n);
  return p ? p->Value() : def;
}
Str PsValue1(Ps& l, Str n) { return PsValue0(l, n, {}); }
std::int64_t PsInt0(Ps& l, Str n, std::int64_t def) {
  const P* p = l.ItemNamed(n);
  return p ? TVEXMLValue::Int(p->Value()) : def;
}
// The short forms fix their defaults: an empty string for Value, -1 for IntValue and true for
// BoolValue.
std::int64_t PsInt1(Ps& l, Str n) { return PsInt0(l, n, -1); }
bool PsBool0(Ps& l, Str n, bool def) {
  const P* p = l.ItemNamed(n);
  // def is also passed to Bool, which receives the default together with the value text.
  return p ? TVEXMLValue::Bool(p->Value(), def) : def;
}
bool PsBool1(Ps& l, Str n) { return PsBool0(l, n, true); }
// Both the LoadFromStream and SaveToStream rows use this function, and it does nothing.
void PsNoStream(Ps&, St&) {}
P* PsItem(Ps& l, std::int32_t i) { return l.Item(i); }
P* PsItemNamed(Ps& l, Str n) { return l.ItemNamed(n); }
std::int32_t PsCount(Ps& l) { return l.Count(); }

// Prolog
E* PlComment(Pl& p, Str t) { return p.AddComment(t); }
E* PlDocType(Pl& p, Str t) { return p.AddDocType(t); }
void PlClear(Pl& p) { p.Clear(); }
E* PlSheet(Pl& p, Str type, Str href) { return p.AddStyleSheet(type, href); }
Str PlNoLoad0(Pl&, St&) { return {}; }
Str PlNoLoad1(Pl&, St&, X*) { return {}; }
void PlNoSave0(Pl&, St&) {}
void PlNoSave1(Pl&, St&, X*) {}
E* PlItem(Pl& p, std::int32_t i) { return p.Item(i); }
std::int32_t PlCount(Pl& p) { return p.Count(); }
// Encoding, version and standalone are read and written on the prolog through its own Get, Set and
// StandAlone calls.
Str PlEncoding(Pl& p) { return p.Get("encoding"); }
void PlSetEncoding(Pl& p, Str v) { p.Set("encoding", v); }
bool PlStandAlone(Pl& p) { return p.StandAlone(); }
void PlSetStandAlone(Pl& p, bool v) { p.SetStandAlone(v); }
Str PlVersion(Pl& p) { return p.Get("version"); }
void PlSetVersion(Pl& p, Str v) { p.Set("version", v); }

// Named element lists
N* NCreate(L& elems, Str name) { return &elems.NamedElems(name); }
// Adds an element to the underlying list under the view's name.
E* NAdd0(N& n) { return n.Elems.Add(n.Name); }
E* NAdd1(N& n, Str v) { return n.Elems.Add(n.Name, v); }
E* NAdd2(N& n, std::int64_t v) { return n.Elems.Add(n.Name, TVEXMLValue::FromInt(v)); }
E* NAdd3(N& n, bool v) { return n.Elems.Add(n.Name, TVEXMLValue::FromBool(v)); }
// Adds an element named after the view and fills its value from the stream through SetBinaryValue.
E* NAdd4(N& n, St& s) {
  E* e = n.Elems.Add(n.Name);
  e->SetBinaryValue(s.Stream());
  return e;
}
E* NAddFirst(N& n) { return n.AddFirst(); }
// Comment, CDATA and text nodes are added by kind alone.
E* NComment(N& n, Str v) { return n.Elems.AddKind(pugi::node_comment, v); }
E* NCData(N& n, Str v) { return n.Elems.AddKind(pugi::node_cdata, v); }
E* NText(N& n, Str v) { return n.Elems.AddKind(pugi::node_pcdata, v); }
void NClear(N& n) { n.Clear(); }
void NDelete(N& n, std::int32_t i) { n.Delete(i); }
void NMove(N& n, std::int32_t a, std::int32_t b) { n.Move(a, b); }
std::int32_t NIndexOf0(N& n, E& e) { return n.IndexOf(e); }
std::int32_t NIndexOf1(N& n, Str v) { return n.IndexOfValue(v); }
L* NElems(N& n) { return &n.Elems; }
E* NItem(N& n, std::int32_t i) { return n.Item(i); }
std::int32_t NCount(N& n) { return n.Count(); }
Str NName(N& n) { return n.Name; }

// Element lists
L* LCreate(E& parent) { return &parent.Items(); }
E* LAdd0(L& l, Str n) { return l.Add(n); }
E* LAdd1(L& l, Str n, Str v) { return l.Add(n, v); }
E* LAdd2(L& l, Str n, std::int64_t v) { return l.Add(n, TVEXMLValue::FromInt(v)); }
E* LAdd3(L& l, Str n, bool v) { return l.Add(n, TVEXMLValue::FromBool(v)); }
// The stream overload with 0 for its buffer size: the whole rest of the stream.
E* LAdd4(L& l, Str n, St& s) {
  E* e = l.Add(n);
  e->SetBinaryValue(s.Stream());
  return e;
}
// Adds an element that already exists to this list.
E* LAdd5(L& l, E& e) { return l.Add(e); }
E* LAddFirst0(L& l, Str n) { return l.AddFirst(n); }
E* LAddFirst1(L& l, E& e) { return l.AddFirst(e); }
// The kinds without names keep none: the name is not stored.
E* LComment(L& l, Str, Str v) { return l.AddKind(pugi::node_comment, v); }
E* LCData(L& l, Str, Str v) { return l.AddKind(pugi::node_cdata, v); }
E* LText(L& l, Str, Str v) { return l.AddKind(pugi::node_pcdata, v); }
E* LInsert0(L& l, E& e, std::int32_t i) { return l.Insert(e, i); }
E* LInsert1(L& l, Str n, std::int32_t i) { return l.Insert(n, i); }
void LClear(L& l) { l.Clear(); }
void LDelete0(L& l, std::int32_t i) { l.Delete(i); }
void LDelete1(L& l, Str n) { l.Delete(std::string_view(n)); }
std::int32_t LRemove(L& l, E& e) { return l.Remove(e); }
void LMove(L& l, std::int32_t a, std::int32_t b) { l.Move(a, b); }
std::int32_t LIndexOf0(L& l, E& e) { return l.IndexOf(e); }
std::int32_t LIndexOf1(L& l, Str n) { return l.IndexOf(std::string_view(n)); }
Str LValue0(L& l, Str n, Str def) {
  const E* e = l.ItemNamed(n);
  return e ? e->Value() : def;
}
Str LValue1(L& l, Str n) { return LValue0(l, n, {}); }
std::int64_t LInt0(L& l, Str n, std::int64_t def) {
  const E* e = l.ItemNamed(n);
  return e ? TVEXMLValue::Int(e->Value()) : def;
}
std::int64_t LInt1(L& l, Str n) { return LInt0(l, n, -1); }
bool LBool0(L& l, Str n, bool def) {
  const E* e = l.ItemNamed(n);
  return e ? TVEXMLValue::Bool(e->Value(), def) : def;
}
bool LBool1(L& l, Str n) { return LBool0(l, n, true); }
// Writes the named element's binary value into the stream. A missing name writes nothing and
// raises no error.
void LBinary(L& l, Str n, St& s) {
  if (const E* e = l.ItemNamed(n)) e->GetBinaryValue(s.Stream());
}
Str LNoLoad0(L&, St&) { return {}; }
Str LNoLoad1(L&, St&, X*) { return {}; }
void LNoSave0(L&, St&) {}
void LNoSave1(L&, St&, Str) {}
void LNoSave2(L&, St&, Str, X*) {}
void LSort(L& l) { l.Sort(); }
E* LParent(L& l) { return &l.Parent; }
void LNoParent(L&, E*) {}
E* LItem(L& l, std::int32_t i) { return l.Item(i); }
E* LItemNamed(L& l, Str n) { return l.ItemNamed(n); }
std::int32_t LCount(L& l) { return l.Count(); }
N* LNamed(L& l, Str n) { return &l.NamedElems(n); }

// Elements
void EAssign(E& e, const E& other) { e.Assign(other); }
void EClear(E& e) { e.Clear(); }
// The first SaveToString overload returns an empty string. The second returns the element's XML.
Str ENoText(E&) { return {}; }
Str EXMLText(E& e) { return e.SaveToString(); }
void ENoLoad(E&, Str) {}
// The one-argument string form parses into the element. The other load and save forms below do
// nothing.
void ELoad(E& e, Str t) { e.LoadFromString(t); }
void ENoLoadStream0(E&, St&) {}
void ENoLoadStream1(E&, St&, X*) {}
void ENoSave0(E&, St&) {}
void ENoSave1(E&, St&, Str) {}
void ENoSave2(E&, St&, Str, X*) {}
void EBinary(E& e, St& s) { e.GetBinaryValue(s.Stream()); }
// The element's own GetChildIndex and GetNamedIndex give the positions.
std::int32_t EChildIndex(E& e, const E& c) { return e.GetChildIndex(c); }
std::int32_t ENamedIndex(E& e, const E& c) { return e.GetNamedIndex(c); }
U32 EData(E& e) { return e.Data; }
void ESetData(E& e, U32 v) { e.Data = v; }
X* EXML(E& e) { return &e.Doc; }
// The parent's child list; nil at the top of the document.
L* EContainer(E& e) {
  E* parent = e.Parent();
  return parent ? &parent->Items() : nullptr;
}
void ENoContainer(E&, L*) {}
Str EFullName(E& e) { return e.FullName(); }
Str EName(E& e) { return e.Name(); }
void ESetName(E& e, Str n) { e.SetName(n); }
E* EParent(E& e) { return e.Parent(); }
void ENoParent(E&, E*) {}
Str ENameSpace(E& e) { return e.NameSpace(); }
void ESetNameSpace(E& e, Str v) { e.SetNameSpace(v); }
// The number of children is the count of the element's Items() list.
std::int32_t EChildsCount(E& e) { return e.Items().Count(); }
L* EItems(E& e) { return &e.Items(); }
Ps* EProps(E& e) { return &e.Properties(); }
std::int64_t EInt(E& e) { return TVEXMLValue::Int(e.Value()); }
void ESetInt(E& e, std::int64_t v) { e.SetValue(TVEXMLValue::FromInt(v)); }
bool EBool(E& e) { return TVEXMLValue::Bool(e.Value()); }
void ESetBool(E& e, bool v) { e.SetValue(TVEXMLValue::FromBool(v)); }
double EFloat(E& e) { return TVEXMLValue::Float(e.Value()); }
void ESetFloat(E& e, double v) { e.SetValue(TVEXMLValue::FromFloat(v)); }
Str EValue(E& e) { return e.Value(); }
void ESetValue(E& e, Str v) { e.SetValue(v); }

// Element kinds: made by the document, placed with Add or Insert.
template <pugi::xml_node_type Kind>
E* Make(X& doc) { return doc.MakeElement(Kind); }
Str HVersion(H& h) { return TVEXMLDeclaration::Get(h.Node, "version"); }
// Each header setter changes the declaration node and then reports it with AttributesChanged. The
// getters read the node directly.
void HSetVersion(H& h, Str v) {
  TVEXMLDeclaration::Set(h.Node, "version", v);
  h.Doc.AttributesChanged(h.Node);
}
bool HStandAlone(H& h) { return TVEXMLDeclaration::StandAlone(h.Node); }
void HSetStandAlone(H& h, bool v) {
  TVEXMLDeclaration::SetStandAlone(h.Node, v);
  h.Doc.AttributesChanged(h.Node);
}
Str HEncoding(H& h) { return TVEXMLDeclaration::Get(h.Node, "encoding"); }
void HSetEncoding(H& h, Str v) {
  TVEXMLDeclaration::Set(h.Node, "encoding", v);
  h.Doc.AttributesChanged(h.Node);
}

// Documents
Pl* XProlog(X& x) { return &x.Prolog(); }
// The prolog and root setters forward the script's pointer unchanged.
void XSetProlog(X& x, Pl* p) { x.SetProlog(p); }
E* XRoot(X& x) { return x.Root(); }
void XSetRoot(X& x, E* e) { x.SetRoot(e); }
Str XIndent(X& x) { return x.IndentString; }
void XSetIndent(X& x, Str v) { x.IndentString = std::move(v); }
U32 XOptions(X& x) { return x.Options; }
// Keeps only the low 16 bits. Example: 0x10001 is stored as 1.
void XSetOptions(X& x, U32 v) { x.Options = static_cast<std::uint16_t>(v); }

// Finds the script handle of host object o, under its class, so events can pass it as Sender.
TQelCallArg Sender(D& d, TQelHostObject& o) {
  return TQelCallArg::Tagged(TQelCallArg::Object, d.HandleOfHostObject(QelHostPointer(&o), o.HostClass));
}
// Does nothing without a handler. Sizes are clamped to INT32_MAX, so a 3,000,000,000-byte text
// reports 2147483647 for both at and total.
void Progress(D& d, X& x, const TQelNativeMethodPointer& event, std::size_t at, std::size_t total) {
  if (!event.Code) return;
  QelCallScriptMethod(d, event, {Sender(d, x), TQelCallArg::Int32(static_cast<std::int32_t>(std::min<std::size_t>(at, INT32_MAX))),
                                 TQelCallArg::Int32(static_cast<std::int32_t>(std::min<std::size_t>(total, INT32_MAX)))});
}

// Reports progress (0, size), parses the text, replays the parsed items to OnTagParsed and
// OnValueParsed in order, then reports progress (size, size). bytes selects LoadFromBytes, which
// the stream path uses.
void Load(D& d, U32 self, const std::string& text, bool bytes) {
  X& x = *VeskObject<X>(d, self);
  Progress(d, x, x.OnLoadProgress, 0, text.size());
  bytes ? x.LoadFromBytes(text) : x.LoadFromString(text);
  if (x.OnTagParsed.Code || x.OnValueParsed.Code) {
    // Gathered first: a handler may change the tree.
    for (const X::TParsed& p : x.ParsedItems()) {
      // Tag items pass their name. Value items pass both name and value, converted to UTF-16.
      if (p.Tag && x.OnTagParsed.Code)
        QelCallScriptMethod(d, x.OnTagParsed, {Sender(d, x), TQelCallArg::Text(DecodeUTF8(p.Name))});
      else if (!p.Tag && x.OnValueParsed.Code)
        QelCallScriptMethod(d, x.OnValueParsed,
                            {Sender(d, x), TQelCallArg::Text(DecodeUTF8(p.Name)), TQelCallArg::Text(DecodeUTF8(p.Value))});
    }
  }
  Progress(d, x, x.OnLoadProgress, text.size(), text.size());
}

std::string Save(D& d, U32 self) {
  X& x = *VeskObject<X>(d, self);
  // The start report is (0, 0) because the size is not known until the text has been built.
  Progress(d, x, x.OnSaveProgress, 0, 0);
  std::string text = x.SaveToString();
  Progress(d, x, x.OnSaveProgress, text.size(), text.size());
  return text;
}

// Serves both LoadFromString and the SetXMLData row. The script's UTF-16 text is converted to
// UTF-8 before parsing.
std::unique_ptr<TQelNativeRoutine> MakeLoadFromString() {
  return QelNativeOnData(std::function<void(D&, U32, std::u16string)>(
      [](D& d, U32 self, std::u16string text) {
        // A script-made document stays alive while its events run (a handler may free it).
        TVeskCallPins pins;
        Load(d, self, EncodeUTF8(text), false);
      }));
}
std::unique_ptr<TQelNativeRoutine> MakeLoadFromStream() {
  return QelNativeOnData(std::function<void(D&, U32, U32)>([](D& d, U32 self, U32 stream) {
    TVeskCallPins pins;
    // Checks the document handle before the stream is read, so a bad document fails without using
    // up the stream.
    VeskObject<X>(d, self);
    TQelStream& s = *VeskObject<TQelStream>(d, stream);
    Load(d, self, VeskReadRest(s.Stream()), true);
  }));
}
// Serves both SaveToString and the GetXMLData row, converting the UTF-8 result to UTF-16.
std::unique_ptr<TQelNativeRoutine> MakeSaveToString() {
  return QelNativeOnData(
      std::function<std::u16string(D&, U32)>([](D& d, U32 self) {
        TVeskCallPins pins;
        return DecodeUTF8(Save(d, self));
      }));
}
std::unique_ptr<TQelNativeRoutine> MakeSaveToStream() {
  return QelNativeOnData(std::function<void(D&, U32, U32)>([](D& d, U32 self, U32 stream) {
    TVeskCallPins pins;
    VeskObject<X>(d, self);
    TQelStream& s = *VeskObject<TQelStream>(d, stream);
    const std::string text = Save(d, self);
    // An empty result writes nothing to the stream.
    if (!text.empty()) s.Stream().WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  }));
}
std::unique_ptr<TQelNativeRoutine> MakeCustomSort() {
  return QelNativeOnData(std::function<void(D&, U32, TQelNativeMethodPointer)>(
      [](D& d, U32 self, TQelNativeMethodPointer compare) {
        TVeskCallPins pins;
        // VeskXMLCustomSort receives the script's compare method to order the element list.
        VeskXMLCustomSort(d, *VeskObject<L>(d, self), compare);
      }));
}
}  // namespace xml

// Builds a ClassLevel row for a TVEColor routine. Example: VX_COLOR(RGBToHSV) gives the key
// "TVEColor.RGBToHSV[0]" bound to &TVEColor::RGBToHSV.
#define VX_COLOR(Name) VeskRecordRow<&TVEColor::Name>(u"TVEColor." #Name "[0]", K::ClassLevel)

// The families in the order of the module's method table.
constexpr TQelMethodRow kMethods[] = {
    // vector rotation
    VeskRecordRow<&Rotate>(u"TVector3.Rotate[0]", K::Forward),
    // URL records and lists
    VeskRecordRow<&url::Make>(u"TVEURL.URL[0]", K::ClassLevel),
    VeskRecordRow<&url::Parse>(u"TVEURL.URL[1]", K::ClassLevel),
    VeskRecordRow<&url::ToString>(u"TVEURL.ToString[0]", K::Forward),
    VeskRecordRow<&url::Combine>(u"TVEURL.Combine[0]", K::Forward),
    VeskConstructor<TVEURLList>(u"TVEURLList.Create[0]"),
    VeskRecordRow<&url::Clear>(u"TVEURLList.Clear[0]", K::Forward),
    VeskRecordRow<&url::Add>(u"TVEURLList.Add[0]", K::Forward),
    VeskRecordRow<&url::Delete>(u"TVEURLList.Delete[0]", K::Forward),
    VeskRecordRow<&url::Get>(u"TVEURLList.|GetItems[0]", K::Forward),
    VeskRecordRow<&url::Set>(u"TVEURLList.|SetItems[0]", K::Forward),
    VeskRecordRow<&url::Count>(u"TVEURLList.|GetCount[0]", K::Forward),
    // protocols
    VeskRecordRow<&url::ResourceLocations>(u"TVEProtocols.|GetResourceLocations[0]", K::ClassLevel),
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
    // timers
    // input handlers: registering hands the handler to the global list
    {u"TVEEventHandler.RegisterHandler[0]", K::Forward, &VeskNative<&VeskApiEvents::RegisterHandler>},
    {u"TVEEventHandler.UnregisterHandler[0]", K::Forward, &VeskNative<&VeskApiEvents::UnregisterHandler>},
    VeskRecordRow<&handler::Enabled>(u"TVEEventHandler.|GetEnabled[0]", K::FieldRead),
    VeskRecordRow<&handler::SetEnabled>(u"TVEEventHandler.|SetEnabled[0]", K::FieldWrite),
    {u"TVENotifyEventHandler.Create[0]", K::Constructor, &VeskNative<&handler::Create>},
    {u"TVENotifyEventHandler.|GetOnKeyDown[0]", K::EventRead,
     &VeskNative<&VeskApiEvents::GetHandlerEvent<&TVENotifyEventHandler::OnKeyDown>>},
    {u"TVENotifyEventHandler.|SetOnKeyDown[0]", K::EventWrite,
     &VeskNative<&VeskApiEvents::SetHandlerEvent<&TVENotifyEventHandler::OnKeyDown>>},
    {u"TVENotifyEventHandler.|GetOnKeyUp[0]", K::EventRead,
     &VeskNative<&VeskApiEvents::GetHandlerEvent<&TVENotifyEventHandler::OnKeyUp>>},
    {u"TVENotifyEventHandler.|SetOnKeyUp[0]", K::EventWrite,
     &VeskNative<&VeskApiEvents::SetHandlerEvent<&TVENotifyEventHandler::OnKeyUp>>},
    {u"TVENotifyEventHandler.|GetOnKeyPress[0]", K::EventRead,
     &VeskNative<&VeskApiEvents::GetHandlerEvent<&TVENotifyEventHandler::OnKeyPress>>},
    {u"TVENotifyEventHandler.|SetOnKeyPress[0]", K::EventWrite,
     &VeskNative<&VeskApiEvents::SetHandlerEvent<&TVENotifyEventHandler::OnKeyPress>>},
    {u"TVENotifyEventHandler.|GetOnMouseDown[0]", K::EventRead,
     &VeskNative<&VeskApiEvents::GetHandlerEvent<&TVENotifyEventHandler::OnMouseDown>>},
    {u"TVENotifyEventHandler.|SetOnMouseDown[0]", K::EventWrite,
     &VeskNative<&VeskApiEvents::SetHandlerEvent<&TVENotifyEventHandler::OnMouseDown>>},
    {u"TVENotifyEventHandler.|GetOnMouseUp[0]", K::EventRead,
     &VeskNative<&VeskApiEvents::GetHandlerEvent<&TVENotifyEventHandler::OnMouseUp>>},
    {u"TVENotifyEventHandler.|SetOnMouseUp[0]", K::EventWrite,
     &VeskNative<&VeskApiEvents::SetHandlerEvent<&TVENotifyEventHandler::OnMouseUp>>},
    {u"TVENotifyEventHandler.|GetOnMouseMove[0]", K::EventRead,
     &VeskNative<&VeskApiEvents::GetHandlerEvent<&TVENotifyEventHandler::OnMouseMove>>},
    {u"TVENotifyEventHandler.|SetOnMouseMove[0]", K::EventWrite,
     &VeskNative<&VeskApiEvents::SetHandlerEvent<&TVENotifyEventHandler::OnMouseMove>>},
    {u"TVENotifyEventHandler.|GetOnMouseWheel[0]", K::EventRead,
     &VeskNative<&VeskApiEvents::GetHandlerEvent<&TVENotifyEventHandler::OnMouseWheel>>},
    {u"TVENotifyEventHandler.|SetOnMouseWheel[0]", K::EventWrite,
     &VeskNative<&VeskApiEvents::SetHandlerEvent<&TVENotifyEventHandler::OnMouseWheel>>},
    VeskRecordRow<&timer::Create>(u"TVETimer.Create[0]", K::Constructor),
    VeskRecordRow<&timer::Interval>(u"TVETimer.|GetInterval[0]", K::FieldRead),
    VeskRecordRow<&timer::SetInterval>(u"TVETimer.|SetInterval[0]", K::FieldWrite),
    VeskRecordRow<&timer::Enabled>(u"TVETimer.|GetEnabled[0]", K::FieldRead),
    VeskRecordRow<&timer::SetEnabled>(u"TVETimer.|SetEnabled[0]", K::Forward),
    {u"TVETimer.|GetOnTimer[0]", K::EventRead, &VeskNative<&VeskApiEvents::GetOnTimer>},
    {u"TVETimer.|SetOnTimer[0]", K::EventWrite, &VeskNative<&VeskApiEvents::SetOnTimer>},
    // XML attributes
    VeskRecordRow<&xml::PropXML>(u"TVEXMLProp.GetXML[0]", K::Forward),
    VeskRecordRow<&xml::PropClassName>(u"TVEXMLProp.SaveToString[0]", K::VirtualCall),
    VeskRecordRow<&xml::PropFullName>(u"TVEXMLProp.FullName[0]", K::Forward),
    VeskRecordRow<&xml::PropParent>(u"TVEXMLProp.|GetParent[0]", K::FieldRead),
    VeskRecordRow<&xml::PropNoParent>(u"TVEXMLProp.|SetParent[0]", K::Empty),
    VeskRecordRow<&xml::PropName>(u"TVEXMLProp.|GetName[0]", K::FieldRead),
    VeskRecordRow<&xml::PropSetName>(u"TVEXMLProp.|SetName[0]", K::VirtualCall),
    VeskRecordRow<&xml::PropValue>(u"TVEXMLProp.|GetValue[0]", K::FieldRead),
    VeskRecordRow<&xml::PropSetValue>(u"TVEXMLProp.|SetValue[0]", K::FieldWrite),
    VeskRecordRow<&xml::PropInt>(u"TVEXMLProp.|GetIntValue[0]", K::Forward),
    VeskRecordRow<&xml::PropSetInt>(u"TVEXMLProp.|SetIntValue[0]", K::Forward),
    VeskRecordRow<&xml::PropBool>(u"TVEXMLProp.|GetBoolValue[0]", K::Forward),
    VeskRecordRow<&xml::PropSetBool>(u"TVEXMLProp.|SetBoolValue[0]", K::Forward),
    VeskRecordRow<&xml::PropFloat>(u"TVEXMLProp.|GetFloatValue[0]", K::Forward),
    VeskRecordRow<&xml::PropSetFloat>(u"TVEXMLProp.|SetFloatValue[0]", K::Forward),
    VeskRecordRow<&xml::PropNameSpace>(u"TVEXMLProp.|GetNameSpace[0]", K::FieldRead),
    VeskRecordRow<&xml::PropSetNameSpace>(u"TVEXMLProp.|SetNameSpace[0]", K::FieldWrite),
    VeskRecordRow<&xml::PropData>(u"TVEXMLProp.|GetData[0]", K::FieldRead),
    VeskRecordRow<&xml::PropSetData>(u"TVEXMLProp.|SetData[0]", K::FieldWrite),
    // XML attribute lists
    VeskRecordRow<&xml::PsAdd0>(u"TVEXMLProps.Add[0]", K::Forward),
    VeskRecordRow<&xml::PsAdd1>(u"TVEXMLProps.Add[1]", K::Forward),
    VeskRecordRow<&xml::PsAdd2>(u"TVEXMLProps.Add[2]", K::Forward),
    VeskRecordRow<&xml::PsInsert0>(u"TVEXMLProps.Insert[0]", K::Forward),
    VeskRecordRow<&xml::PsInsert1>(u"TVEXMLProps.Insert[1]", K::Forward),
    VeskRecordRow<&xml::PsInsert2>(u"TVEXMLProps.Insert[2]", K::Forward),
    VeskRecordRow<&xml::PsClear>(u"TVEXMLProps.Clear[0]", K::VirtualCall),
    VeskRecordRow<&xml::PsDelete0>(u"TVEXMLProps.Delete[0]", K::Forward),
    VeskRecordRow<&xml::PsDelete1>(u"TVEXMLProps.Delete[1]", K::Forward),
    VeskRecordRow<&xml::PsValue0>(u"TVEXMLProps.Value[0]", K::Forward),
    VeskRecordRow<&xml::PsValue1>(u"TVEXMLProps.Value[1]", K::Adapter),
    VeskRecordRow<&xml::PsInt0>(u"TVEXMLProps.IntValue[0]", K::Forward),
    VeskRecordRow<&xml::PsInt1>(u"TVEXMLProps.IntValue[1]", K::Adapter),
    VeskRecordRow<&xml::PsBool0>(u"TVEXMLProps.BoolValue[0]", K::Forward),
    VeskRecordRow<&xml::PsBool1>(u"TVEXMLProps.BoolValue[1]", K::Adapter),
    VeskRecordRow<&xml::PsNoStream>(u"TVEXMLProps.LoadFromStream[0]", K::Empty),
    VeskRecordRow<&xml::PsNoStream>(u"TVEXMLProps.SaveToStream[0]", K::Empty),
    VeskRecordRow<&xml::PsItem>(u"TVEXMLProps.|GetItem[0]", K::Forward),
    VeskRecordRow<&xml::PsItemNamed>(u"TVEXMLProps.|GetItemNamed[0]", K::Forward),
    VeskRecordRow<&xml::PsCount>(u"TVEXMLProps.|GetCount[0]", K::Forward),
    // XML prologs
    VeskRecordRow<&xml::PlComment>(u"TVEXMLElemsProlog.AddComment[0]", K::Forward),
    VeskRecordRow<&xml::PlDocType>(u"TVEXMLElemsProlog.AddDocType[0]", K::Forward),
    VeskRecordRow<&xml::PlClear>(u"TVEXMLElemsProlog.Clear[0]", K::Forward),
    VeskRecordRow<&xml::PlSheet>(u"TVEXMLElemsProlog.AddStyleSheet[0]", K::Forward),
    VeskRecordRow<&xml::PlNoLoad0>(u"TVEXMLElemsProlog.LoadFromStream[0]", K::Empty),
    VeskRecordRow<&xml::PlNoLoad1>(u"TVEXMLElemsProlog.LoadFromStream[1]", K::Empty),
    VeskRecordRow<&xml::PlNoSave0>(u"TVEXMLElemsProlog.SaveToStream[0]", K::Empty),
    VeskRecordRow<&xml::PlNoSave1>(u"TVEXMLElemsProlog.SaveToStream[1]", K::Empty),
    VeskRecordRow<&xml::PlItem>(u"TVEXMLElemsProlog.|GetItem[0]", K::Forward),
    VeskRecordRow<&xml::PlCount>(u"TVEXMLElemsProlog.|GetCount[0]", K::Forward),
    VeskRecordRow<&xml::PlEncoding>(u"TVEXMLElemsProlog.|GetEncoding[0]", K::Forward),
    VeskRecordRow<&xml::PlSetEncoding>(u"TVEXMLElemsProlog.|SetEncoding[0]", K::Forward),
    VeskRecordRow<&xml::PlStandAlone>(u"TVEXMLElemsProlog.|GetStandAlone[0]", K::Forward),
    VeskRecordRow<&xml::PlSetStandAlone>(u"TVEXMLElemsProlog.|SetStandAlone[0]", K::Forward),
    VeskRecordRow<&xml::PlVersion>(u"TVEXMLElemsProlog.|GetVersion[0]", K::Forward),
    VeskRecordRow<&xml::PlSetVersion>(u"TVEXMLElemsProlog.|SetVersion[0]", K::Forward),
    // XML named element lists
    VeskRecordRow<&xml::NCreate>(u"TVEXMLNamedElems.Create[0]", K::Constructor),
    VeskRecordRow<&xml::NAdd0>(u"TVEXMLNamedElems.Add[0]", K::Forward),
    VeskRecordRow<&xml::NAdd1>(u"TVEXMLNamedElems.Add[1]", K::Forward),
    VeskRecordRow<&xml::NAdd2>(u"TVEXMLNamedElems.Add[2]", K::Forward),
    VeskRecordRow<&xml::NAdd3>(u"TVEXMLNamedElems.Add[3]", K::Forward),
    VeskRecordRow<&xml::NAdd4>(u"TVEXMLNamedElems.Add[4]", K::Forward),
    VeskRecordRow<&xml::NAddFirst>(u"TVEXMLNamedElems.AddFirst[0]", K::Forward),
    VeskRecordRow<&xml::NComment>(u"TVEXMLNamedElems.AddComment[0]", K::Forward),
    VeskRecordRow<&xml::NCData>(u"TVEXMLNamedElems.AddCData[0]", K::Forward),
    VeskRecordRow<&xml::NText>(u"TVEXMLNamedElems.AddText[0]", K::Forward),
    VeskRecordRow<&xml::NClear>(u"TVEXMLNamedElems.Clear[0]", K::VirtualCall),
    VeskRecordRow<&xml::NDelete>(u"TVEXMLNamedElems.Delete[0]", K::Forward),
    VeskRecordRow<&xml::NMove>(u"TVEXMLNamedElems.Move[0]", K::Forward),
    VeskRecordRow<&xml::NIndexOf0>(u"TVEXMLNamedElems.IndexOf[0]", K::Forward),
    VeskRecordRow<&xml::NIndexOf1>(u"TVEXMLNamedElems.IndexOf[1]", K::Forward),
    VeskRecordRow<&xml::NElems>(u"TVEXMLNamedElems.|GetElems[0]", K::FieldRead),
    VeskRecordRow<&xml::NItem>(u"TVEXMLNamedElems.|GetItem[0]", K::Forward),
    VeskRecordRow<&xml::NCount>(u"TVEXMLNamedElems.|GetCount[0]", K::Forward),
    VeskRecordRow<&xml::NName>(u"TVEXMLNamedElems.|GetName[0]", K::FieldRead),
    // XML element lists
    VeskRecordRow<&xml::LCreate>(u"TVEXMLElems.Create[0]", K::Constructor),
    VeskRecordRow<&xml::LAdd0>(u"TVEXMLElems.Add[0]", K::Forward),
    VeskRecordRow<&xml::LAdd1>(u"TVEXMLElems.Add[1]", K::Forward),
    VeskRecordRow<&xml::LAdd2>(u"TVEXMLElems.Add[2]", K::Forward),
    VeskRecordRow<&xml::LAdd3>(u"TVEXMLElems.Add[3]", K::Forward),
    VeskRecordRow<&xml::LAdd4>(u"TVEXMLElems.Add[4]", K::Adapter),
    VeskRecordRow<&xml::LAdd5>(u"TVEXMLElems.Add[5]", K::Forward),
    VeskRecordRow<&xml::LAddFirst0>(u"TVEXMLElems.AddFirst[0]", K::Forward),
    VeskRecordRow<&xml::LAddFirst1>(u"TVEXMLElems.AddFirst[1]", K::Forward),
    VeskRecordRow<&xml::LComment>(u"TVEXMLElems.AddComment[0]", K::Forward),
    VeskRecordRow<&xml::LCData>(u"TVEXMLElems.AddCData[0]", K::Forward),
    VeskRecordRow<&xml::LText>(u"TVEXMLElems.AddText[0]", K::Forward),
    VeskRecordRow<&xml::LInsert0>(u"TVEXMLElems.Insert[0]", K::Forward),
    VeskRecordRow<&xml::LInsert1>(u"TVEXMLElems.Insert[1]", K::Forward),
    VeskRecordRow<&xml::LClear>(u"TVEXMLElems.Clear[0]", K::VirtualCall),
    VeskRecordRow<&xml::LDelete0>(u"TVEXMLElems.Delete[0]", K::Forward),
    VeskRecordRow<&xml::LDelete1>(u"TVEXMLElems.Delete[1]", K::Forward),
    VeskRecordRow<&xml::LRemove>(u"TVEXMLElems.Remove[0]", K::Forward),
    VeskRecordRow<&xml::LMove>(u"TVEXMLElems.Move[0]", K::Forward),
    VeskRecordRow<&xml::LIndexOf0>(u"TVEXMLElems.IndexOf[0]", K::Forward),
    VeskRecordRow<&xml::LIndexOf1>(u"TVEXMLElems.IndexOf[1]", K::Forward),
    VeskRecordRow<&xml::LValue0>(u"TVEXMLElems.Value[0]", K::Forward),
    VeskRecordRow<&xml::LValue1>(u"TVEXMLElems.Value[1]", K::Adapter),
    VeskRecordRow<&xml::LInt0>(u"TVEXMLElems.IntValue[0]", K::Forward),
    VeskRecordRow<&xml::LInt1>(u"TVEXMLElems.IntValue[1]", K::Adapter),
    VeskRecordRow<&xml::LBool0>(u"TVEXMLElems.BoolValue[0]", K::Forward),
    VeskRecordRow<&xml::LBool1>(u"TVEXMLElems.BoolValue[1]", K::Adapter),
    VeskRecordRow<&xml::LBinary>(u"TVEXMLElems.BinaryValue[0]", K::Forward),
    VeskRecordRow<&xml::LNoLoad0>(u"TVEXMLElems.LoadFromStream[0]", K::Empty),
    VeskRecordRow<&xml::LNoLoad1>(u"TVEXMLElems.LoadFromStream[1]", K::Empty),
    VeskRecordRow<&xml::LNoSave0>(u"TVEXMLElems.SaveToStream[0]", K::Empty),
    VeskRecordRow<&xml::LNoSave1>(u"TVEXMLElems.SaveToStream[1]", K::Empty),
    VeskRecordRow<&xml::LNoSave2>(u"TVEXMLElems.SaveToStream[2]", K::Empty),
    VeskRecordRow<&xml::LSort>(u"TVEXMLElems.Sort[0]", K::Forward),
    QelLogic(u"TVEXMLElems.CustomSort[0]", &xml::MakeCustomSort),
    VeskRecordRow<&xml::LParent>(u"TVEXMLElems.|GetParent[0]", K::FieldRead),
    VeskRecordRow<&xml::LNoParent>(u"TVEXMLElems.|SetParent[0]", K::Empty),
    VeskRecordRow<&xml::LItem>(u"TVEXMLElems.|GetItem[0]", K::Forward),
    VeskRecordRow<&xml::LItemNamed>(u"TVEXMLElems.|GetItemNamed[0]", K::Forward),
    VeskRecordRow<&xml::LCount>(u"TVEXMLElems.|GetCount[0]", K::Forward),
    VeskRecordRow<&xml::LNamed>(u"TVEXMLElems.|GetNamedElems[0]", K::Forward),
    // XML elements
    VeskRecordRow<&xml::EAssign>(u"TVEXMLElem.Assign[0]", K::VirtualCall),
    VeskRecordRow<&xml::EClear>(u"TVEXMLElem.Clear[0]", K::VirtualCall),
    VeskRecordRow<&xml::ENoText>(u"TVEXMLElem.SaveToString[0]", K::Empty),
    VeskRecordRow<&xml::EXMLText>(u"TVEXMLElem.SaveToString[1]", K::Forward),
    VeskRecordRow<&xml::ENoLoad>(u"TVEXMLElem.LoadFromString[0]", K::Empty),
    VeskRecordRow<&xml::ELoad>(u"TVEXMLElem.LoadFromString[1]", K::Forward),
    VeskRecordRow<&xml::ENoLoadStream0>(u"TVEXMLElem.LoadFromStream[0]", K::Empty),
    VeskRecordRow<&xml::ENoLoadStream1>(u"TVEXMLElem.LoadFromStream[1]", K::Empty),
    VeskRecordRow<&xml::ENoSave0>(u"TVEXMLElem.SaveToStream[0]", K::Empty),
    VeskRecordRow<&xml::ENoSave1>(u"TVEXMLElem.SaveToStream[1]", K::Empty),
    VeskRecordRow<&xml::ENoSave2>(u"TVEXMLElem.SaveToStream[2]", K::Empty),
    VeskRecordRow<&xml::EBinary>(u"TVEXMLElem.GetBinaryValue[0]", K::Forward),
    VeskRecordRow<&xml::EChildIndex>(u"TVEXMLElem.GetChildIndex[0]", K::Forward),
    VeskRecordRow<&xml::ENamedIndex>(u"TVEXMLElem.GetNamedIndex[0]", K::Forward),
    VeskRecordRow<&xml::EData>(u"TVEXMLElem.|GetData[0]", K::FieldRead),
    VeskRecordRow<&xml::ESetData>(u"TVEXMLElem.|SetData[0]", K::FieldWrite),
    VeskRecordRow<&xml::EXML>(u"TVEXMLElem.|GetXML[0]", K::FieldRead),
    VeskRecordRow<&xml::EContainer>(u"TVEXMLElem.|GetContainer[0]", K::Adapter),
    VeskRecordRow<&xml::ENoContainer>(u"TVEXMLElem.|SetContainer[0]", K::Empty),
    VeskRecordRow<&xml::EFullName>(u"TVEXMLElem.FullName[0]", K::Forward),
    VeskRecordRow<&xml::EName>(u"TVEXMLElem.|GetName[0]", K::FieldRead),
    VeskRecordRow<&xml::ESetName>(u"TVEXMLElem.|SetName[0]", K::VirtualCall),
    VeskRecordRow<&xml::EParent>(u"TVEXMLElem.|GetParent[0]", K::FieldRead),
    VeskRecordRow<&xml::ENoParent>(u"TVEXMLElem.|SetParent[0]", K::Empty),
    VeskRecordRow<&xml::ENameSpace>(u"TVEXMLElem.|GetNameSpace[0]", K::FieldRead),
    VeskRecordRow<&xml::ESetNameSpace>(u"TVEXMLElem.|SetNameSpace[0]", K::FieldWrite),
    VeskRecordRow<&xml::EChildsCount>(u"TVEXMLElem.|GetChildsCount[0]", K::Forward),
    VeskRecordRow<&xml::EItems>(u"TVEXMLElem.|GetItems[0]", K::Forward),
    VeskRecordRow<&xml::EProps>(u"TVEXMLElem.|GetProperties[0]", K::Forward),
    VeskRecordRow<&xml::EInt>(u"TVEXMLElem.|GetIntValue[0]", K::Forward),
    VeskRecordRow<&xml::ESetInt>(u"TVEXMLElem.|SetIntValue[0]", K::Forward),
    VeskRecordRow<&xml::EBool>(u"TVEXMLElem.|GetBoolValue[0]", K::Forward),
    VeskRecordRow<&xml::ESetBool>(u"TVEXMLElem.|SetBoolValue[0]", K::Forward),
    VeskRecordRow<&xml::EFloat>(u"TVEXMLElem.|GetFloatValue[0]", K::Forward),
    VeskRecordRow<&xml::ESetFloat>(u"TVEXMLElem.|SetFloatValue[0]", K::Forward),
    VeskRecordRow<&xml::EValue>(u"TVEXMLElem.|GetValue[0]", K::FieldRead),
    VeskRecordRow<&xml::ESetValue>(u"TVEXMLElem.|SetValue[0]", K::FieldWrite),
    // XML element kinds
    VeskRecordRow<&xml::Make<pugi::node_comment>>(u"TVEXMLElemComment.Create[0]", K::Constructor),
    VeskRecordRow<&xml::Make<pugi::node_element>>(u"TVEXMLElemClassic.Create[0]", K::Constructor),
    VeskRecordRow<&xml::Make<pugi::node_cdata>>(u"TVEXMLElemCData.Create[0]", K::Constructor),
    VeskRecordRow<&xml::Make<pugi::node_pcdata>>(u"TVEXMLElemText.Create[0]", K::Constructor),
    VeskRecordRow<&xml::Make<pugi::node_declaration>>(u"TVEXMLElemHeader.Create[0]", K::Constructor),
    VeskRecordRow<&xml::Make<pugi::node_doctype>>(u"TVEXMLElemDocType.Create[0]", K::Constructor),
    VeskRecordRow<&xml::Make<pugi::node_pi>>(u"TVEXMLElemSheet.Create[0]", K::Constructor),
    VeskRecordRow<&xml::HVersion>(u"TVEXMLElemHeader.|GetVersion[0]", K::Forward),
    VeskRecordRow<&xml::HSetVersion>(u"TVEXMLElemHeader.|SetVersion[0]", K::Forward),
    VeskRecordRow<&xml::HStandAlone>(u"TVEXMLElemHeader.|GetStandAlone[0]", K::Forward),
    VeskRecordRow<&xml::HSetStandAlone>(u"TVEXMLElemHeader.|SetStandAlone[0]", K::Forward),
    VeskRecordRow<&xml::HEncoding>(u"TVEXMLElemHeader.|GetEncoding[0]", K::Forward),
    VeskRecordRow<&xml::HSetEncoding>(u"TVEXMLElemHeader.|SetEncoding[0]", K::Forward),
    // XML documents
    QelConstructor<TVEXML>(u"TVEXML.Create[0]"),
    QelLogic(u"TVEXML.LoadFromString[0]", &xml::MakeLoadFromString),
    {u"TVEXML.LoadFromStream[0]", K::Adapter, &xml::MakeLoadFromStream},
    {u"TVEXML.SaveToStream[0]", K::Adapter, &xml::MakeSaveToStream},
    QelLogic(u"TVEXML.SaveToString[0]", &xml::MakeSaveToString),
    VeskRecordRow<&xml::XProlog>(u"TVEXML.|GetProlog[0]", K::FieldRead),
    VeskRecordRow<&xml::XSetProlog>(u"TVEXML.|SetProlog[0]", K::FieldWrite),
    VeskRecordRow<&xml::XRoot>(u"TVEXML.|GetRoot[0]", K::FieldRead),
    VeskRecordRow<&xml::XSetRoot>(u"TVEXML.|SetRoot[0]", K::Forward),
    QelLogic(u"TVEXML.|GetXMLData[0]", &xml::MakeSaveToString),
    QelLogic(u"TVEXML.|SetXMLData[0]", &xml::MakeLoadFromString),
    VeskRecordRow<&xml::XIndent>(u"TVEXML.|GetIndentString[0]", K::FieldRead),
    VeskRecordRow<&xml::XSetIndent>(u"TVEXML.|SetIndentString[0]", K::Forward),
    VeskRecordRow<&xml::XOptions>(u"TVEXML.|GetOptions[0]", K::FieldRead),
    VeskRecordRow<&xml::XSetOptions>(u"TVEXML.|SetOptions[0]", K::FieldWrite),
    QelFieldRead<&TVEXML::OnSaveProgress>(u"TVEXML.|GetOnSaveProgress[0]"),
    QelFieldWrite<&TVEXML::OnSaveProgress>(u"TVEXML.|SetOnSaveProgress[0]"),
    QelFieldRead<&TVEXML::OnLoadProgress>(u"TVEXML.|GetOnLoadProgress[0]"),
    QelFieldWrite<&TVEXML::OnLoadProgress>(u"TVEXML.|SetOnLoadProgress[0]"),
    QelFieldRead<&TVEXML::OnTagParsed>(u"TVEXML.|GetOnTagParsed[0]"),
    QelFieldWrite<&TVEXML::OnTagParsed>(u"TVEXML.|SetOnTagParsed[0]"),
    QelFieldRead<&TVEXML::OnValueParsed>(u"TVEXML.|GetOnValueParsed[0]"),
    QelFieldWrite<&TVEXML::OnValueParsed>(u"TVEXML.|SetOnValueParsed[0]"),
    QelFieldRead<&TVEXML::OnEncodeValue>(u"TVEXML.|GetOnEncodeValue[0]"),
    QelFieldWrite<&TVEXML::OnEncodeValue>(u"TVEXML.|SetOnEncodeValue[0]"),
    QelFieldRead<&TVEXML::OnDecodeValue>(u"TVEXML.|GetOnDecodeValue[0]"),
    QelFieldWrite<&TVEXML::OnDecodeValue>(u"TVEXML.|SetOnDecodeValue[0]"),
    QelFieldRead<&TVEXML::OnEncodeStream>(u"TVEXML.|GetOnEncodeStream[0]"),
    QelFieldWrite<&TVEXML::OnEncodeStream>(u"TVEXML.|SetOnEncodeStream[0]"),
    QelFieldRead<&TVEXML::OnDecodeStream>(u"TVEXML.|GetOnDecodeStream[0]"),
    QelFieldWrite<&TVEXML::OnDecodeStream>(u"TVEXML.|SetOnDecodeStream[0]"),
    // XML text coders
    VeskRecordRow<&XmlEncode>(u"XML.Encode[0]", K::ClassLevel),
    VeskRecordRow<&XmlDecode0>(u"XML.Decode[0]", K::ClassLevel),
    VeskRecordRow<&XmlDecode1>(u"XML.Decode[1]", K::Adapter),
    VeskRecordRow<&XmlEntityEncode>(u"XML.EntityEncode[0]", K::ClassLevel),
    VeskRecordRow<&XmlEntityDecode>(u"XML.EntityDecode[0]", K::ClassLevel),
    // file manager
    VeskRecordRow<&url::Read0>(u"TVEFileManager.OpenRead[0]", K::ClassLevel),
    VeskRecordRow<&url::Read1>(u"TVEFileManager.OpenRead[1]", K::Adapter),
    VeskRecordRow<&url::Read2>(u"TVEFileManager.OpenRead[2]", K::Adapter),
    VeskRecordRow<&url::Read3>(u"TVEFileManager.OpenRead[3]", K::Adapter),
    VeskRecordRow<&url::Write0>(u"TVEFileManager.OpenWrite[0]", K::ClassLevel),
    VeskRecordRow<&url::Write1>(u"TVEFileManager.OpenWrite[1]", K::Adapter),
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
    {u"TVECubicSpline.|GetOnChanged[0]", K::EventRead, &VeskNative<&VeskApiEvents::GetOnChanged>},
    {u"TVECubicSpline.|SetOnChanged[0]", K::EventWrite, &VeskNative<&VeskApiEvents::SetOnChanged>},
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
    // linked lists and their enumerators
    {u"TVELinkedListEnumerator.Create[0]", K::Constructor, &VeskNative<&lists::MakeEnumerator>},
    {u"TVELinkedListEnumerator.Reset[0]", K::Forward, &VeskNative<&lists::Reset>},
    {u"TVELinkedListEnumerator.MoveNext[0]", K::Forward, &VeskNative<&lists::MoveNext>},
    {u"TVELinkedListEnumerator.|GetCurrent[0]", K::FieldRead, &VeskNative<&lists::Current>},
    VeskConstructor<TVELinkedList>(u"TVELinkedList.Create[0]"),
    VeskRecordRow<&lists::Clear>(u"TVELinkedList.Clear[0]", K::Forward),
    VeskRecordRow<&lists::Add>(u"TVELinkedList.Add[0]", K::Forward),
    VeskRecordRow<&lists::AddFirst>(u"TVELinkedList.AddFirst[0]", K::Forward),
    VeskRecordRow<&lists::Delete>(u"TVELinkedList.Delete[0]", K::Forward),
    VeskRecordRow<&lists::Remove>(u"TVELinkedList.Remove[0]", K::Forward),
    VeskRecordRow<&lists::RemoveEntity>(u"TVELinkedList.RemoveEntity[0]", K::Forward),
    VeskRecordRow<&lists::Contains>(u"TVELinkedList.ContainsItem[0]", K::Forward),
    VeskRecordRow<&lists::EntityOf>(u"TVELinkedList.EntityOfItem[0]", K::Forward),
    {u"TVELinkedList.GetEnumerator[0]", K::Forward, &VeskNative<&lists::GetEnumerator>},
    VeskRecordRow<&lists::First>(u"TVELinkedList.First[0]", K::FieldRead),
    VeskRecordRow<&lists::Next>(u"TVELinkedList.Next[0]", K::Forward),
    {u"TVELinkedList.Enumerate[0]", K::Forward, &VeskNative<&lists::Enumerate<false>>},
    {u"TVELinkedList.EnumerateReverse[0]", K::Forward, &VeskNative<&lists::Enumerate<true>>},
    VeskRecordRow<&lists::Item>(u"TVELinkedList.|GetItems[0]", K::Forward),
    VeskRecordRow<&lists::Count>(u"TVELinkedList.|GetCount[0]", K::FieldRead),
    // the name hash
    VeskRecordRow<&StringMakeHash>(u"StringMakeHash[0]", K::Forward),
};

#undef VX_COLOR

// The module's 62 classes, in the order of its class table (the pool has
// none: scripts reach it through VEEventLog only). Component objects and
// property lists keep the script holder's host classes.
const TQelClassRow kClasses[] = {
    {&VeskApiClasses::Attribute, u"TVEAttribute"},
    {&VeskApiClasses::AttributeList, u"TVEAttributeList"},
    {&VeskApiClasses::ComponentPrefab, u"TVEComponentPrefab"},
    {&VeskApiClasses::ComponentPrefabList, u"TVEComponentPrefabList"},
    {&VeskApiClasses::ComponentPrefabObject, u"TVEComponentPrefabObject"},
    {&VeskApiClasses::ComponentPrefabObjectList, u"TVEComponentPrefabObjectList"},
    {&VeskApiClasses::ComponentPrefabObjectLib, u"TVEComponentPrefabObjectLib"},
    {&VeskApiClasses::ScriptComponent, u"TVEScriptComponent"},
    {&VeskApiClasses::ScriptComponentList, u"TVEScriptComponentList"},
    {&TVEScript::ComponentObjectClass(), u"TVEComponentObject"},
    {&VeskApiClasses::ComponentLibrary, u"ComponentLibrary"},
    {&VeskApiClasses::VectorList, u"TVEVectorList"},
    {&VeskApiClasses::CubicSpline, u"TVECubicSpline"},
    {&VeskApiClasses::EventHandler, u"TVEEventHandler"},
    {&VeskApiClasses::NotifyEventHandler, u"TVENotifyEventHandler"},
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
    {&VeskApiClasses::LinkedList, u"TVELinkedList"},
    {&VeskApiClasses::LinkedListEnumerator, u"TVELinkedListEnumerator"},
    {&VeskApiClasses::Property, u"TVEProperty"},
    {&TVEScript::PropertyListClass(), u"TVEPropertyList"},
    {&VeskApiClasses::PerfTimer, u"TVEPerfTimer"},
    {&VeskApiClasses::Timer, u"TVETimer"},
    {&VeskApiClasses::URLList, u"TVEURLList"},
    {&VeskApiClasses::XML, u"TVEXML"},
    {&VeskApiClasses::XMLElem, u"TVEXMLElem"},
    {&VeskApiClasses::XMLElems, u"TVEXMLElems"},
    {&VeskApiClasses::XMLProp, u"TVEXMLProp"},
    {&VeskApiClasses::XMLProps, u"TVEXMLProps"},
    {&VeskApiClasses::XMLNamedElems, u"TVEXMLNamedElems"},
    {&VeskApiClasses::XMLElemsProlog, u"TVEXMLElemsProlog"},
    {&VeskApiClasses::XMLElemComment, u"TVEXMLElemComment"},
    {&VeskApiClasses::XMLElemClassic, u"TVEXMLElemClassic"},
    {&VeskApiClasses::XMLElemCData, u"TVEXMLElemCData"},
    {&VeskApiClasses::XMLElemDocType, u"TVEXMLElemDocType"},
    {&VeskApiClasses::XMLElemText, u"TVEXMLElemText"},
    {&VeskApiClasses::XMLElemHeader, u"TVEXMLElemHeader"},
    {&VeskApiClasses::XMLElemSheet, u"TVEXMLElemSheet"},
    {&VeskApiClasses::ComponentQueryResult, u"TVEComponentQueryResult"},
    {&VeskApiClasses::ComponentQuery, u"TVEComponentQuery"},
    {&VeskApiClasses::Resource, u"TVEResource"},
    {&VeskApiClasses::NavMeshCell, u"TVENavMeshCell"},
    {&VeskApiClasses::NavMeshWaypoint, u"TVENavMeshWaypoint"},
    {&VeskApiClasses::NavMesh, u"TVENavMesh"},
    {&VeskApiClasses::NavMeshDebugInfo, u"TVENavMeshDebugInfo"},
    {&VeskApiClasses::NavMeshLine2D, u"TVENavMeshLine2D"},
    {&VeskApiClasses::NavMeshHeap, u"TVENavMeshHeap"},
    {&VeskApiClasses::NavMeshPath, u"TVENavMeshPath"},
    {&VeskApiClasses::NavMeshNode, u"TVENavMeshNode"},
    {&VeskApiClasses::NavMeshPathFinder, u"TVENavMeshPathFinder"},
    {&VeskApiClasses::NavMeshAgent, u"TVENavMeshAgent"},
    {&VeskApiClasses::DebugDrawManager, u"TVEDebugDrawManager"},
};

}  // namespace

// Joins the module name, the method rows and the class rows, with an empty fourth part.
const TQelModuleTable Table{kModule, kMethods, kClasses, {}};

// Three script sources: Types, Navigation and DebugDraw. RegisterScriptUnit chooses among them by
// text number.
std::u16string_view GetScriptSource() { return VeskApiSources::Types; }
std::u16string_view GetScriptSource2() { return VeskApiSources::Navigation; }
std::u16string_view GetScriptSource3() { return VeskApiSources::DebugDraw; }
// Binds this module's method rows and also ComponentTable and NavigationTable, all through the
// same access.
void BindMethods(TQelRunAccess& access) {
  QelBindMethodTable(access, Table);
  QelBindMethodTable(access, ComponentTable);
  QelBindMethodTable(access, NavigationTable);
}
// Binds the classes from Table's class rows only.
void BindClasses(TQelRunAccess& access) { QelBindClassTable(access, Table); }

// Registers the module with a source picker. Text 3 gives the DebugDraw source, text 2 gives
// Navigation, and any other number, for example 1, gives Types.
void RegisterScriptUnit() {
  VeskRegisterModuleUnits(
      kModule,
      [](int text) { return text == 3 ? GetScriptSource3() : text == 2 ? GetScriptSource2() : GetScriptSource(); },
      BindMethods, BindClasses);
}

}  // namespace veskScriptApiTypes

}  // namespace vesk
