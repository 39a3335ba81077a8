// Modules "System.Json", the regular expressions of "System.Text",
// "System.Diagnostics" and the key codes of "System", reached the way
// scripts reach them: units the library registers and images that bind
// their keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Engine/scriptlib/QelDiagnostics.h"
#include "Engine/scriptlib/QelIncExceptions.h"
#include "Engine/scriptlib/QelIncMultiCast.h"
#include "Engine/scriptlib/QelJson.h"
#include "Engine/scriptlib/QelLibSourcesJsonRegEx.h"
#include "Engine/scriptlib/QelRegEx.h"
#include "Engine/qel/QelRunTime.h"
#include "Engine/scriptlib/QelScriptLibrary.h"
#include "Engine/foundation/util/VEFormatSettings.h"
#include "Engine/foundation/util/VEStrings.h"
#include "QelImageBuilder.h"
#include "QelLibMachine.h"

using namespace vesk;
using vesk::test::Kinds;
using vesk::test::TQelImageBuilder;

namespace {

using D = TQelExecutionData;
// Module name of the test unit that holds the event natives. It is both registered in TextMachine
// and used as the unit of the image's Note[0] and Bracket[0] externals, so the two must agree for
// the externals to bind.
constexpr char16_t kEvents[] = u"Test.RegExEvents";

using vesk::test::Upper;

// What the script's event methods saw.
struct TEventLog {
  // Sender handles in the order the handlers ran. The log is process-wide, so a test clears it
  // before the run it checks.
  std::vector<std::uint32_t> Senders;
};
// A function-local static, so that the plain functions Note and Bracket, which QelRoutine takes as
// template arguments and which cannot capture anything, can still reach the log.
TEventLog& Log() {
  static TEventLog log;
  return log;
}

// Bound as an OnMatch handler: it only records which expression raised the event.
void Note(std::uint32_t sender) { Log().Senders.push_back(sender); }
// Bound as an OnReplace handler: it records the sender and wraps the var string in brackets. In
// the replace run below, "<1>" comes back as "[<1>]".
void Bracket(std::uint32_t sender, TQelVar<std::u16string> with) {
  Log().Senders.push_back(sender);
  with.Set(u"[" + with.Get() + u"]");
}
// Each row ties a key to a native; the keys must match the external names the image declares under
// kEvents.
constexpr TQelMethodRow kEventRows[] = {
    QelRoutine<&Note>(u"Note[0]"),
    QelRoutine<&Bracket>(u"Bracket[0]"),
};
// Only the method rows are filled; the two empty lists give the unit nothing else.
const TQelModuleTable kEventTable{kEvents, kEventRows, {}, {}};
// Passed to RegisterTestUnit, so the rows are bound whenever a machine for kEvents is set up.
void BindEvents(TQelRunAccess& a) { QelBindMethodTable(a, kEventTable); }

using TextImage = vesk::test::TQelLibImage;

// The library's machine with the event methods' test unit.
struct TextMachine : vesk::test::TQelLibMachine {
  // Registers the event unit through the callback that the base machine is given, so its natives
  // are bound together with the library's own.
  explicit TextMachine(TextImage& image)
      : TQelLibMachine(image, [] { vesk::test::RegisterTestUnit(kEvents, BindEvents); }) {}
};

// One-letter kind bytes for building parameter lists with Kinds; each is the value kind named on
// its right.
constexpr std::uint8_t o = qvObject, s = qvString, u8 = qvUTF8String, b = qvByte, i = qvInteger;

}  // namespace

// Registers the library, then checks that each of the four units appears exactly once with the
// expected module, order number and declaration text.
TEST(ScriptLibText, UnitsAndTheirTables) {
  QelRegisterScriptLibrary();
  // A unit is identified by its module name, its order number and a declaration its source must
  // contain.
  struct Expected {
    std::u16string module;
    std::int32_t order;
    std::u16string declares;
  };
  // Only "System.Text" expects order 0; the other three expect the default order.
  const Expected expected[] = {
      {u"System.Json", TQelManagedUnit::kDefaultOrder, u"TJsonParser = class(TExternalObject)"},
      {u"System.Text", 0, u"TRegExList = class(TExternalObject)"},
      {u"System.Diagnostics", TQelManagedUnit::kDefaultOrder, u"TStopwatch = record"},
      {u"System", TQelManagedUnit::kDefaultOrder, u"KeyCodes = class sealed partial"},
  };
  // found counts every unit that matches all three conditions. A second copy of the same unit
  // would make it 2 and fail the check just as a missing one would.
  TQelUnitManager& units = TQelUnitManager::Instance();
  for (const Expected& e : expected) {
    // Labels any failure with the expected declaration, converted to UTF-8 for the message.
    SCOPED_TRACE(EncodeUTF8(e.declares));
    int found = 0;
    for (std::int32_t k = 0; k < units.Count(); ++k) {
      const TQelManagedUnit* u = units.GetUnit(k);
      if (u->GetModuleName(0) == e.module && u->OrderNumber == e.order &&
          u->GetUnitSource(0).find(e.declares) != std::u16string::npos)
        ++found;
    }
    EXPECT_EQ(found, 1);
  }
  // Row and class counts of the tables are pinned. Adding or removing a key in a table means
  // updating the number here.
  EXPECT_EQ(uQelIncSystemJson::Table.Methods.size(), 8u);
  EXPECT_EQ(uQelIncSystemJson::Table.Classes.size(), 1u);
  EXPECT_EQ(uQelIncRegEx::Table.Methods.size(), 64u);
  EXPECT_EQ(uQelIncRegEx::Table.Classes.size(), 2u);
  EXPECT_EQ(uQelIncDiagnosticsDebug::Table.Methods.size(), 2u);
  EXPECT_TRUE(uQelIncDiagnosticsDebug::Table.Classes.empty());
}

// Each table key and module is declared in upper case. Every row must still be found under its
// upper-cased names once the machine is bound, and binding must report no error.
TEST(ScriptLibText, AnImageInUpperCaseBindsEveryKey) {
  TextImage image;
  const TQelModuleTable* tables[] = {&uQelIncSystemJson::Table, &uQelIncRegEx::Table, &uQelIncDiagnosticsDebug::Table};
  for (const TQelModuleTable* t : tables)
    for (const TQelMethodRow& row : t->Methods) image.External(Upper(row.Key), Upper(t->Module), "", 0);
  // Building the machine binds the image's externals; errors collects anything that failed to
  // bind.
  TextMachine m(image);
  TQelRunAccess& access = *m.rt.GetRunAccess();
  for (const TQelModuleTable* t : tables)
    for (const TQelMethodRow& row : t->Methods)
      EXPECT_NE(access.GetMethod(Upper(row.Key), Upper(t->Module)), 0u) << EncodeUTF8(row.Key);
  EXPECT_TRUE(m.errors.empty());
}

// The Json natives exchange UTF-8 texts. Encode, TextToNumber and NumberToText are checked first,
// then a small document is read through a parser object.
TEST(ScriptLibText, JsonKeysCarryUtf8Texts) {
  TextImage image;
  // A "|" after the dot marks a property accessor, here the getters of the token type and the
  // value.
  image.External(u"TJsonParser.Create[0]", u"System.Json", Kinds({s}), o);
  image.External(u"TJsonParser.ReadNextToken[0]", u"System.Json", Kinds({o}), b);
  image.External(u"TJsonParser.|GetTokenType[0]", u"System.Json", Kinds({o}), b);
  image.External(u"TJsonParser.|GetValue[0]", u"System.Json", Kinds({o}), u8);
  image.External(u"TJsonParser.TextToNumber[0]", u"System.Json", Kinds({u8}), qvDouble);
  image.External(u"TJsonParser.NumberToText[0]", u"System.Json", Kinds({qvDouble}), u8);
  image.External(u"TJsonParser.NumberToText[1]", u"System.Json", Kinds({qvInt64}), u8);
  image.External(u"TJsonParser.Encode[0]", u"System.Json", Kinds({u8}), u8);
  TextMachine m(image);

  EXPECT_EQ(m.Call(u"TJsonParser.Encode[0]", {TQelCallArg::Text(u"\u00e9\u20ac/")}).Text, u"\\u00e9\\u20ac\\/");
  {
    // The settings are saved and restored by hand around the euro separator. EXPECT does not
    // return, so the restore runs even when the check fails.
    const TVEFormatSettings saved = *VEFormatSettings();
    TVEFormatSettings euro = saved;
    // A decimal separator longer than one byte shows that TextToNumber matches the whole
    // separator: "1€5" reads as 1.5.
    euro.DecimalSeparator = "\xe2\x82\xac";
    VESetFormatSettings(euro);
    EXPECT_EQ(m.Call(u"TJsonParser.TextToNumber[0]", {TQelCallArg::Text(u"1\u20ac5")}).Float, 1.5);
    VESetFormatSettings(saved);
  }
  EXPECT_TRUE(std::isnan(m.Call(u"TJsonParser.TextToNumber[0]", {TQelCallArg::Text(u"\u00e9")}).Float));
  // Doubles are written with enough digits to read back the same value, so 0.1 + 0.2 shows its
  // binary error instead of "0.3".
  EXPECT_EQ(m.Call(u"TJsonParser.NumberToText[0]", {TQelCallArg::Real(0.1 + 0.2)}).Text, u"0.30000000000000004");
  EXPECT_EQ(m.Call(u"TJsonParser.NumberToText[1]", {TQelCallArg::I64(-7)}).Text, u"-7");

  // The parser reads a one-element list. Create returns the script's object handle, and 0 would
  // mean no object was made.
  const auto parser = m.Call(u"TJsonParser.Create[0]", {TQelCallArg::Text(u"[\"caf\u00e9\"]")}).Int;
  ASSERT_NE(parser, 0);
  // ReadNextToken returns 1 while it reads a token. The first token is the list start; after the
  // second, GetValue gives the string as UTF-8 with its "é" intact.
  EXPECT_EQ(m.Call(u"TJsonParser.ReadNextToken[0]", {TextMachine::Obj(parser)}).Int, 1);
  EXPECT_EQ(m.Call(u"TJsonParser.|GetTokenType[0]", {TextMachine::Obj(parser)}).Int, jtListStart);
  EXPECT_EQ(m.Call(u"TJsonParser.ReadNextToken[0]", {TextMachine::Obj(parser)}).Int, 1);
  EXPECT_EQ(m.Call(u"TJsonParser.|GetValue[0]", {TextMachine::Obj(parser)}).Text, u"caf\u00e9");
  EXPECT_TRUE(m.errors.empty()) << m.errors.front();
}

// Drives the regular-expression natives through their keys, then assigns script handlers to the
// events of the host object behind a handle, and finally stores and returns the handle through a
// list.
TEST(ScriptLibText, RegExKeysEventsAndErrors) {
  TextImage image;
  image.External(u"TRegEx.Create[1]", u"System.Text", Kinds({s}), o);
  image.External(u"TRegEx.Create[2]", u"System.Text", Kinds({s, b}), o);
  image.External(u"TRegEx.|SetSubject[0]", u"System.Text", Kinds({o, s}), 0);
  image.External(u"TRegEx.Match[0]", u"System.Text", Kinds({o}), b);
  image.External(u"TRegEx.|GetMatchedText[0]", u"System.Text", Kinds({o}), s);
  image.External(u"TRegEx.|GetMatchedOffset[0]", u"System.Text", Kinds({o}), i);
  image.External(u"TRegEx.Escape[0]", u"System.Text", Kinds({s}), s);
  image.External(u"TRegExList.Create[0]", u"System.Text", "", o);
  image.External(u"TRegExList.Add[0]", u"System.Text", Kinds({o, o}), i);
  image.External(u"TRegExList.|GetRegEx[0]", u"System.Text", Kinds({o, i}), o);
  image.External(u"Note[0]", kEvents, Kinds({o}), 0);
  // Setting the top bit 0x80 on the string kind declares Bracket's second parameter as a var
  // parameter, matching its TQelVar argument.
  image.External(u"Bracket[0]", kEvents, Kinds({o, static_cast<std::uint8_t>(s | 0x80)}), 0);
  TextMachine m(image);

  // Escape puts a backslash before the dot so that the text matches only literally.
  EXPECT_EQ(m.Call(u"TRegEx.Escape[0]", {TQelCallArg::Text(u"a.b")}).Text, u"a\\.b");
  // reCaseLess lets "É" in the pattern match "é" in the subject.
  const auto rx = m.Call(u"TRegEx.Create[2]", {TQelCallArg::Text(u"\u00c9(\\d)"), TQelCallArg::Int32(reCaseLess)}).Int;
  m.Call(u"TRegEx.|SetSubject[0]", {TextMachine::Obj(rx), TQelCallArg::Text(u"\U0001F600 \u00e97")});
  // A property read without a match raises in the script.
  m.Call(u"TRegEx.|GetMatchedText[0]", {TextMachine::Obj(rx)});
  ASSERT_EQ(m.errors.size(), 1u);
  EXPECT_NE(m.errors[0].find("No match found"), std::string::npos) << m.errors[0];
  // Match returns 1 on success; the whole match is "é7", because \d takes the 7.
  EXPECT_EQ(m.Call(u"TRegEx.Match[0]", {TextMachine::Obj(rx)}).Int, 1);
  EXPECT_EQ(m.Call(u"TRegEx.|GetMatchedText[0]", {TextMachine::Obj(rx)}).Text, u"\u00e97");
  EXPECT_EQ(m.Call(u"TRegEx.|GetMatchedOffset[0]", {TextMachine::Obj(rx)}).Int, 4);
  // The unbalanced pattern leads to exactly one new error by the time Match has run. Its message
  // names the offset of the missing parenthesis.
  const auto bad = m.Call(u"TRegEx.Create[1]", {TQelCallArg::Text(u"a(")}).Int;
  m.Call(u"TRegEx.Match[0]", {TextMachine::Obj(bad)});
  ASSERT_EQ(m.errors.size(), 2u);
  EXPECT_NE(m.errors[1].find("missing closing parenthesis at offset 2"), std::string::npos) << m.errors[1];

  // Script methods as OnMatch and OnReplace, called with the expression as Sender.
  auto events = std::static_pointer_cast<TQelRegEx>(m.Data().HostObject(static_cast<std::uint32_t>(rx)));
  // The handlers are given as script method pointers to the natives declared in the image.
  uQelIncRegEx::SetOnMatch(m.Data(), static_cast<std::uint32_t>(rx), m.Pointer(u"Note[0]"));
  uQelIncRegEx::SetOnReplace(m.Data(), static_cast<std::uint32_t>(rx), m.Pointer(u"Bracket[0]"));
  // The stored code is the meta index of Note[0] plus one.
  EXPECT_EQ(events->OnMatchPointer.Code, static_cast<std::uint32_t>(m.metas.at(u"Note[0]") + 1));
  // The log is shared with earlier runs, so it is cleared before the sequence below is counted.
  Log().Senders.clear();
  events->SetRegEx(u"\\d");
  events->SetSubject(u"a1b2");
  // "$0" stands for the whole match. With the pattern \d and the subject "a1b2", each digit gives
  // "<1>" or "<2>", and Bracket then turns that into "[<1>]" or "[<2>]". OnReplace therefore
  // receives the expanded replacement and may change it.
  events->SetReplacement(u"<$0>");
  EXPECT_TRUE(events->ReplaceAll());
  EXPECT_EQ(events->GetSubject(), u"a[<1>]b[<2>]");
  // Each of the four entries carries rx as sender: a match event and then a replace event for each
  // digit.
  EXPECT_EQ(Log().Senders, std::vector<std::uint32_t>(4, static_cast<std::uint32_t>(rx))) << "match, replace, match, replace";
  // Passing an empty pointer unassigns the handler, as the check on OnMatch below shows.
  uQelIncRegEx::SetOnMatch(m.Data(), static_cast<std::uint32_t>(rx), {});
  uQelIncRegEx::SetOnReplace(m.Data(), static_cast<std::uint32_t>(rx), {});
  EXPECT_FALSE(events->OnMatch);

  // The list hands back its expressions as the script's own references.
  const auto list = m.Call(u"TRegExList.Create[0]").Int;
  EXPECT_EQ(m.Call(u"TRegExList.Add[0]", {TextMachine::Obj(list), TextMachine::Obj(rx)}).Int, 0);
  EXPECT_EQ(m.Call(u"TRegExList.|GetRegEx[0]", {TextMachine::Obj(list), TQelCallArg::Int32(0)}).Int, rx);
  // The two errors from earlier in the test are still the only ones.
  EXPECT_EQ(m.errors.size(), 2u) << m.errors.back();
}

// Reads every "Name = Number;" line from the KeyCodes source, in order, and compares the lines
// with the expected table. The table's order must therefore follow the declaration order in the
// source, not the numbers.
TEST(ScriptLibText, KeyCodesAreTheVirtualKeyValues) {
  const std::pair<const char*, int> expected[] = {
      {"LeftMouse", 1}, {"RightMouse", 2}, {"Cancel", 3}, {"MiddleMouse", 4}, {"Back", 8}, {"Tab", 9},
      {"Clear", 12}, {"Return", 13}, {"Shift", 16}, {"Control", 17}, {"Menu", 18}, {"Pause", 19},
      {"Captial", 20}, {"Accept", 30}, {"Escape", 27}, {"Space", 32}, {"Prior", 33}, {"Next", 34},
      {"EndKey", 35}, {"Home", 36}, {"Left", 37}, {"Up", 38}, {"Right", 39}, {"Down", 40}, {"Print", 42},
      {"Execute", 43}, {"Snapshot", 44}, {"Insert", 45}, {"Delete", 46}, {"Help", 47}, {"Numpad0", 96},
      {"Numpad1", 97}, {"Numpad2", 98}, {"Numpad3", 99}, {"Numpad4", 100}, {"Numpad5", 101}, {"Numpad6", 102},
      {"Numpad7", 103}, {"Numpad8", 104}, {"Numpad9", 105}, {"Multiply", 106}, {"Add", 107}, {"Separator", 108},
      {"Substract", 109}, {"Decimal", 110}, {"Divide", 111}, {"F1", 112}, {"F2", 113}, {"F3", 114}, {"F4", 115},
      {"F5", 116}, {"F6", 117}, {"F7", 118}, {"F8", 119}, {"F9", 120}, {"F10", 121}, {"F11", 122}, {"F12", 123},
      {"F13", 124}, {"F14", 125}, {"F15", 126}, {"F16", 127}, {"F17", 128}, {"F18", 129}, {"F19", 130},
      {"F20", 131}, {"F21", 132}, {"F22", 133}, {"F23", 134}, {"F24", 135}, {"Numlock", 144}, {"Scroll", 145},
      {"LeftShift", 160}, {"RightShift", 161}, {"LeftControl", 162}, {"RightControl", 163}, {"LeftMenu", 164},
      {"RightMenu", 165},
  };
  std::vector<std::pair<std::string, int>> read;
  const std::string text = EncodeUTF8(QelLibSources::KeyCodes);
  // The pattern needs leading blanks, single spaces around "=" and a final ";". A constant written
  // any other way is skipped silently and shows up only in the count of 78.
  const std::regex constant(R"(^\s+([A-Za-z0-9]+) = (\d+);$)");
  std::size_t at = 0;
  while (at < text.size()) {
    // For the last line find returns npos, and min turns it into the end of the text.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::smatch mt;
    const std::string line = text.substr(at, end - at);
    if (std::regex_match(line, mt, constant)) read.emplace_back(mt[1], std::stoi(mt[2]));
    // Skips the newline. After the last line this passes the size and ends the loop.
    at = end + 1;
  }
  ASSERT_EQ(read.size(), 78u);
  for (std::size_t k = 0; k < read.size(); ++k) {
    EXPECT_EQ(read[k].first, expected[k].first);
    EXPECT_EQ(read[k].second, expected[k].second) << expected[k].first;
  }
  // The unit's script source is exactly the text that was parsed above.
  EXPECT_EQ(uQelIncKeyCodes::GetScriptSource(), QelLibSources::KeyCodes);
}

// Multicast events --------------------------------------------------------------------------------

namespace {

// Module of the multicast handler natives, registered by MultiCastMachine.
constexpr char16_t kHandlers[] = u"Test.MultiCastHandlers";

// What the handlers saw, and what they do to the event while it notifies.
struct TMultiCastLog {
  // One "who:sender" entry per handler call, in order.
  std::vector<std::string> Calls;
  // The event under test. MultiCastMachine sets it, so that handlers can change its listeners
  // while it notifies.
  TMulticastEvent* Event = nullptr;
  // Self is the pointer that Leaving removes; Added is the one that Adding subscribes.
  TQelNativeMethodPointer Self, Added;
};
TMultiCastLog& Multi() {
  static TMultiCastLog log;
  return log;
}
// For example, "first" with sender 0x44 gives "first:68".
std::string Seen(const char* who, std::uint32_t sender) { return std::string(who) + ":" + std::to_string(sender); }

void First(std::uint32_t sender, std::uint32_t) { Multi().Calls.push_back(Seen("first", sender)); }
void Second(std::uint32_t sender, std::uint32_t) { Multi().Calls.push_back(Seen("second", sender)); }
// Removes itself from the event it is being called from.
void Leaving(std::uint32_t sender, std::uint32_t) {
  Multi().Calls.push_back(Seen("leaving", sender));
  Multi().Event->RemoveListener(Multi().Self);
}
// Subscribes another handler during the notification.
void Adding(std::uint32_t sender, std::uint32_t) {
  Multi().Calls.push_back(Seen("adding", sender));
  Multi().Event->AddListener(Multi().Added);
}
// Throws after recording the call. The notification must report the error and go on with the next
// listener.
void Raising(std::uint32_t sender, std::uint32_t) {
  Multi().Calls.push_back(Seen("raising", sender));
  throw EConvertError("handler failed");
}
// Keys match the externals that MultiCastMachine declares, one per handler, each with two object
// parameters.
constexpr TQelMethodRow kHandlerRows[] = {
    QelRoutine<&First>(u"First[0]"),   QelRoutine<&Second>(u"Second[0]"),   QelRoutine<&Leaving>(u"Leaving[0]"),
    QelRoutine<&Adding>(u"Adding[0]"), QelRoutine<&Raising>(u"Raising[0]"),
};
const TQelModuleTable kHandlerTable{kHandlers, kHandlerRows, {}, {}};
void BindHandlers(TQelRunAccess& a) { QelBindMethodTable(a, kHandlerTable); }

// A machine holding one multicast event object, plus helpers that call its count and notify keys.
// The image is filled and the handler unit is registered before the machine is built, because
// binding happens at construction.
struct MultiCastMachine {
  TextImage image;
  std::unique_ptr<TextMachine> m;
  // A raw pointer taken from the host object's shared pointer; it stays valid only while m keeps
  // the object.
  TMulticastEvent* event = nullptr;
  std::uint32_t handle = 0;

  MultiCastMachine() {
    image.External(u"TMulticastEvent.Create[0]", u"System", "", o);
    image.External(u"TMulticastEvent.GetCount[0]", u"System", Kinds({o}), i);
    image.External(u"TMulticastEvent.Clear[0]", u"System", Kinds({o}), 0);
    image.External(u"TMulticastEvent.Notify[0]", u"System", Kinds({o, o, o}), 0);
    image.External(u"TMulticastEvent.Notify[1]", u"System", Kinds({o, o, o, i}), 0);
    // Every handler is declared with two object parameters: the sender and the unused second
    // argument.
    for (const TQelMethodRow& row : kHandlerRows) image.External(std::u16string(row.Key), kHandlers, Kinds({o, o}), 0);
    vesk::test::RegisterTestUnit(kHandlers, BindHandlers);
    m = std::make_unique<TextMachine>(image);
    // Create returns the script handle; the host object is then looked up through the machine's
    // data.
    handle = static_cast<std::uint32_t>(m->Call(u"TMulticastEvent.Create[0]").Int);
    event = static_cast<TMulticastEvent*>(m->Data().HostObject(handle).get());
    // Resets the process-wide log left by an earlier test before pointing it at this event.
    Multi() = {};
    Multi().Event = event;
  }
  std::int64_t Count() { return m->Call(u"TMulticastEvent.GetCount[0]", {TextMachine::Obj(handle)}).Int; }
  void Notify(std::uint32_t sender) {
    // The third argument is the object handle 0.
    m->Call(u"TMulticastEvent.Notify[0]", {TextMachine::Obj(handle), TextMachine::Obj(sender), TextMachine::Obj(0)});
  }
  // Notify[1] calls only the listener at the given index.
  void NotifyOne(std::uint32_t sender, std::int32_t index) {
    m->Call(u"TMulticastEvent.Notify[1]",
            {TextMachine::Obj(handle), TextMachine::Obj(sender), TextMachine::Obj(0), TQelCallArg::Int32(index)});
  }
};

}  // namespace

// Checks that a listener is subscribed once per code and data pair, that a pointer with code 0 is
// not added, that removing an unknown pointer does nothing, and that notifying one listener by
// index accepts only 0 to Count - 1.
TEST(ScriptMultiCast, HandlersAreSubscribedOnceAndRemovedFromTheEnd) {
  MultiCastMachine mc;
  ASSERT_NE(mc.event, nullptr);
  EXPECT_EQ(uQelIncMultiCast::Table.Methods.size(), 7u);
  const TQelNativeMethodPointer first = mc.m->Pointer(u"First[0]"), second = mc.m->Pointer(u"Second[0]");
  mc.event->AddListener(first);
  // The second Add of the same pointer is ignored, so the count stays 1.
  mc.event->AddListener(first);
  EXPECT_EQ(mc.Count(), 1);
  mc.event->RemoveListener(first);
  EXPECT_EQ(mc.Count(), 0);
  // Unassigned handlers are ignored; another context word is another handler.
  mc.event->AddListener({0, first.Data});
  EXPECT_EQ(mc.Count(), 0);
  mc.event->AddListener(first);
  mc.event->AddListener(second);
  // Same code but another data word counts as a third listener.
  mc.event->AddListener({first.Code, first.Data + 1});
  EXPECT_EQ(mc.Count(), 3);
  mc.event->RemoveListener({first.Code, first.Data + 1});
  mc.event->RemoveListener(mc.m->Pointer(u"Raising[0]"));  // never added
  EXPECT_EQ(mc.Count(), 2);
  // Listeners run in the order they were added, each with the sender 0x44, which is printed as 68.
  mc.Notify(0x44);
  EXPECT_EQ(Multi().Calls, (std::vector<std::string>{"first:68", "second:68"}));
  Multi().Calls.clear();
  // One by index; the index Count and a negative one do nothing.
  mc.NotifyOne(7, 1);
  mc.NotifyOne(7, 2);
  mc.NotifyOne(7, -1);
  EXPECT_EQ(Multi().Calls, (std::vector<std::string>{"second:7"}));
  // Clear removes all listeners through the script key.
  mc.m->Call(u"TMulticastEvent.Clear[0]", {TextMachine::Obj(mc.handle)});
  EXPECT_EQ(mc.Count(), 0);
  EXPECT_TRUE(mc.m->errors.empty()) << mc.m->errors.front();
}

TEST(ScriptMultiCast, ChangesDuringNotifyAndFailingHandlers) {
  {
    // A handler that leaves is called once; the one after it moves to its
    // index and misses this notification.
    MultiCastMachine mc;
    // Leaving sits between First and Second, so removing itself shifts Second into the index that
    // the running loop has already passed.
    Multi().Self = mc.m->Pointer(u"Leaving[0]");
    mc.event->AddListener(mc.m->Pointer(u"First[0]"));
    mc.event->AddListener(Multi().Self);
    mc.event->AddListener(mc.m->Pointer(u"Second[0]"));
    mc.Notify(1);
    EXPECT_EQ(Multi().Calls, (std::vector<std::string>{"first:1", "leaving:1"}));
    Multi().Calls.clear();
    // On the next notification only First and Second remain.
    mc.Notify(2);
    EXPECT_EQ(Multi().Calls, (std::vector<std::string>{"first:2", "second:2"}));
    EXPECT_TRUE(mc.m->errors.empty()) << mc.m->errors.front();
  }
  {
    // A handler added during the notification waits for the next one.
    MultiCastMachine mc;
    // Adding subscribes Second during the first notification.
    Multi().Added = mc.m->Pointer(u"Second[0]");
    mc.event->AddListener(mc.m->Pointer(u"Adding[0]"));
    mc.Notify(3);
    EXPECT_EQ(Multi().Calls, (std::vector<std::string>{"adding:3"}));
    // The new listener counts at once, although it was not called in the notification that added
    // it.
    EXPECT_EQ(mc.Count(), 2);
    Multi().Calls.clear();
    mc.Notify(4);
    EXPECT_EQ(Multi().Calls, (std::vector<std::string>{"adding:4", "second:4"}));
  }
  {
    // A failing handler is reported and the next one still runs.
    MultiCastMachine mc;
    // Raising throws EConvertError from inside the notification.
    mc.event->AddListener(mc.m->Pointer(u"Raising[0]"));
    mc.event->AddListener(mc.m->Pointer(u"Second[0]"));
    mc.Notify(5);
    // The exception does not stop the loop: Second still runs for the same sender.
    EXPECT_EQ(Multi().Calls, (std::vector<std::string>{"raising:5", "second:5"}));
    ASSERT_EQ(mc.m->errors.size(), 1u);
    EXPECT_NE(mc.m->errors[0].find("handler failed"), std::string::npos) << mc.m->errors[0];
  }
}
