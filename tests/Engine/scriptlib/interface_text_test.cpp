// The interface texts the library registers, checked without a compiler: a
// method declared without a body, a base class nobody declares or a call of a
// method that does not exist would only show when a script's compile fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/foundation/util/VEStrings.h"
#include "Engine/qel/QelUnitManager.h"
#include "Engine/scriptlib/QelScriptLibrary.h"
#include "interface_text_check.h"

using namespace vesk;
using vesk::test::CheckScriptTexts;
using vesk::test::TScriptText;

namespace {

// Each fault gets its own line so the failure message lists one fault per line; no faults gives an
// empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// Each case edits the base text once and expects exactly one fault line, lower-cased because the
// tokenizer lower-cases names. The base text itself must pass: Make is external and Run abstract,
// so neither needs a body. TObject counts as declared without any text. The `.Run(1)` call follows
// a ')' rather than a class name, so it is not checked. TWorker.Create takes exactly one argument,
// so two arguments fail.
TEST(InterfaceTexts, CheckFindsEachKindOfFault) {
  const std::string base = R"(unit A;
interface
type
  EBase = class(TObject);
  TWorker = class
  private
    class function Make(ARunTime: Pointer; AFlag: Boolean): TWorker; external;
  public
    class function Create(AFlag: Boolean): TWorker; overload;
    procedure Run(AValue: Integer; AMore: Integer = 0); virtual; abstract;
    procedure Stop; // ends it
  end;
implementation
class function TWorker.Create(AFlag: Boolean): TWorker;
begin
  Result := TWorker.Make(ScriptRunTime.Instance, AFlag);
end;
procedure TWorker.Stop;
begin
  TWorker.Create(True).Run(1);
end;
end.
)";
  const struct {
    const char* name;
    std::string from, to;  // replaced in the text above
    std::string fault;     // empty: none
  } cases[] = {
      {"sound text", "", "", ""},
      {"method without body", "procedure TWorker.Stop;", "procedure TWorker.Halt;", "a: tworker.stop has no body"},
      {"undeclared base", "class(TObject)", "class(Exception)", "a: ebase names base exception, declared nowhere it sees"},
      {"call with too many arguments", "TWorker.Create(True)", "TWorker.Create(True, False)",
       "a: call tworker.create with 2 arguments names no declared method"},
      {"call of a method nobody declares", "TWorker.Create(True)", "TWorker.Build(True)",
       "a: call tworker.build with 1 arguments names no declared method"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = base;
    // Only the first occurrence of `from` is replaced, so each `from` must occur in the base text.
    // The sound case skips the edit by leaving `from` empty.
    if (!c.from.empty()) text.replace(text.find(c.from), c.from.size(), c.to);
    // With the label "a", every fault line starts with "a: ".
    const std::vector<std::string> faults = CheckScriptTexts({{"a", text}});
    // The whole list is compared, so an extra fault fails the case as surely as a missing one.
    EXPECT_EQ(faults, c.fault.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.fault});
  }
}

// All parts of all registered units go into one check. That lets parts of the same module share
// their types and uses, as the compiler treats them.
TEST(InterfaceTexts, EveryRegisteredTextIsWhole) {
  QelRegisterScriptLibrary();
  TQelUnitManager& units = TQelUnitManager::Instance();
  std::vector<TScriptText> texts;
  for (std::int32_t i = 0; i < units.Count(); ++i) {
    TQelManagedUnit* unit = units.GetUnit(i);
    for (std::int32_t part = 0; part < unit->PartCount(); ++part) {
      // The label names the module, the unit's index and its order number, so a fault line leads
      // back to the registered text.
      const std::string label = EncodeUTF8(unit->GetModuleName(part)) + " (unit " + std::to_string(i) + ", order " +
                                std::to_string(unit->OrderNumber) + ")";
      texts.push_back({label, EncodeUTF8(unit->GetUnitSource(part))});
    }
  }
  // Without this lower bound, a registration that yields no texts would pass with no faults.
  ASSERT_GT(texts.size(), 30u) << "the library registered too few texts to check";
  const std::vector<std::string> faults = CheckScriptTexts(texts);
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << Joined(faults);
}

}  // namespace
