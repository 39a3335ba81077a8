// Every module registered: the start-up of the editor (library, then engine
// modules) gives the unit manager all method units in order, and one image
// that names every key of every table binds them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <span>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/foundation/util/VEStrings.h"
#include "Engine/qel/QelUnitManager.h"
#include "ScriptApiImage.h"
#include "ScriptApiTables.h"
#include "tests/Engine/scriptlib/interface_text_check.h"

using namespace vesk;
using namespace vesk::test::script_api;
using vesk::test::kEngineTables;
using vesk::test::kLibraryTables;

namespace {

struct TCounts {
  int Keys = 0, Classes = 0, Exceptions = 0;
};

template <std::size_t N>
std::map<S, TCounts> PerModule(const TQelModuleTable* const (&tables)[N]) {
  std::map<S, TCounts> counts;
  for (const TQelModuleTable* t : tables) {
    TCounts& c = counts[S(t->Module)];
    c.Keys += static_cast<int>(t->Methods.size());
    c.Classes += static_cast<int>(t->Classes.size());
    c.Exceptions += static_cast<int>(t->Exceptions.size());
  }
  return counts;
}

void StartUp() {
  // As the editor's engine start-up: the library first, the engine after it.
  QelRegisterScriptLibrary();
  VeskRegisterScriptApi();
}

}  // namespace

TEST(ScriptApiAll, StartUpRegistersEveryUnitInOrder) {
  StartUp();
  std::multiset<std::pair<S, std::int32_t>> expected;
  for (const TQelLibraryUnit& u : QelScriptLibraryUnits()) expected.emplace(S(u.Module), u.Order);
  for (const TVeskApiUnit& u : VeskScriptApiUnits()) expected.emplace(S(u.Module), u.Order);
  EXPECT_EQ(expected.size(), 123u);

  // Other tests of this program may add units of their own modules; only
  // those of the library and the engine count here.
  std::set<S> modules;
  for (const auto& [m, o] : expected) modules.insert(m);
  TQelUnitManager& manager = TQelUnitManager::Instance();
  std::multiset<std::pair<S, std::int32_t>> registered;
  std::int32_t last = std::numeric_limits<std::int32_t>::min();
  for (std::int32_t i = 0; i < manager.Count(); ++i) {
    const TQelManagedUnit* u = manager.GetUnit(i);
    EXPECT_LE(last, u->OrderNumber) << "unit " << i << " out of order";
    last = u->OrderNumber;
    if (modules.count(u->GetModuleName(0))) registered.emplace(u->GetModuleName(0), u->OrderNumber);
  }
  EXPECT_EQ(registered, expected);

  // The threading modules' source-only units: their text names their module.
  const std::pair<S, std::int32_t> sourceOnly[] = {
      {u"System.Threading.Tasks", 0},
      {u"System.Threading.Tasks", 100},
      {u"System.Threading", 5},
      {u"System.Collections.Concurrent", TQelManagedUnit::kDefaultOrder},
      {u"System.IO.Streams.Concurrent", TQelManagedUnit::kDefaultOrder},
      {u"System.Collections", 2},
  };
  for (const auto& [module, order] : sourceOnly) {
    int found = 0;
    for (std::int32_t i = 0; i < manager.Count(); ++i) {
      TQelManagedUnit* u = manager.GetUnit(i);
      if (u->GetModuleName(0) != module || u->OrderNumber != order) continue;
      const S text = u->GetUnitSource(0);
      if (text.rfind(u"unit " + module + u";", 0) == 0) ++found;
    }
    EXPECT_EQ(found, 1) << EncodeUTF8(module) << " " << order;
  }
}

namespace {

// The threading modules bind by hand, not by table: their classes and
// exceptions as the run time registers them.
const std::pair<S, S> kThreadingClasses[] = {
    {u"TSynchronizeObject", u"System.Threading"}, {u"TEvent", u"System.Threading"},
    {u"TCriticalSection", u"System.Threading"},   {u"TMutex", u"System.Threading"},
    {u"TThread", u"System.Threading"},
};
const std::pair<S, S> kThreadingExceptions[] = {
    {u"EThreadException", u"System.Threading"},
    {u"EThreadTerminate", u"System.Threading"},
    {u"EInvokationException", u"System.Threading"},
};

// Routines the image holds after the start-up's units bound it.
std::size_t RoutinesAfterBinding(const std::vector<S>& units) {
  Image image(u"Other.Unit");
  for (const S& unit : units) image.b.AddClass(u"TUnitMark", unit, 4);
  image.External(u"Mark", {});
  Machine m(image);
  return m.pe->RoutineCount();
}

}  // namespace

TEST(ScriptApiAll, KeysClassesAndExceptionsPerModule) {
  StartUp();
  struct Row {
    const char16_t* Module;
    int Keys, Classes, Exceptions;
  };
  // Engine modules as their tables hold them; Render maps the 82 classes it
  // lists, Map.Objects repeats two of its rows.
  const Row engineRows[] = {
      {u"Vesk.System.Types", 792, 62, 0},        {u"Vesk.System.Render", 1216, 82, 0},
      {u"Vesk.System.Sound", 120, 10, 0},        {u"Vesk.System.Map", 81, 3, 0},
      {u"Vesk.System.Map.Animation", 168, 14, 0}, {u"Vesk.System.Map.Objects", 253, 39, 0},
      {u"Vesk.System.Collision", 64, 9, 0},      {u"Vesk.System.Context", 85, 3, 0},
      {u"Vesk.System.Game", 26, 2, 0},           {u"Vesk.System.Physics", 73, 9, 0},
      {u"Vesk.System.Gui", 317, 30, 0},
  };
  const Row libraryRows[] = {
      {u"System", 580, 2, 21},          {u"System.Collections", 134, 7, 2},
      {u"System.Diagnostics", 2, 0, 0}, {u"System.IO", 44, 6, 0},
      {u"System.IO.Streams", 46, 6, 1}, {u"System.Json", 8, 1, 0},
      {u"System.Text", 121, 3, 0},
  };
  auto check = [](const std::map<S, TCounts>& counts, std::span<const Row> rows) -> TCounts {
    TCounts total;
    EXPECT_EQ(counts.size(), rows.size());
    for (const Row& r : rows) {
      SCOPED_TRACE(EncodeUTF8(r.Module));
      if (!counts.count(r.Module)) {
        ADD_FAILURE() << "no table";
        continue;
      }
      const TCounts& c = counts.at(r.Module);
      EXPECT_EQ(c.Keys, r.Keys);
      EXPECT_EQ(c.Classes, r.Classes);
      EXPECT_EQ(c.Exceptions, r.Exceptions);
      total.Keys += c.Keys;
      total.Classes += c.Classes;
      total.Exceptions += c.Exceptions;
    }
    return total;
  };
  const TCounts engine = check(PerModule(kEngineTables), engineRows);
  const TCounts library = check(PerModule(kLibraryTables), libraryRows);
  EXPECT_EQ(engine.Keys, 3195);
  // Only Map.Objects names classes twice (its world objects' table repeats two).
  std::map<S, int> repeated;
  std::set<std::pair<S, S>> seen;
  for (const TQelModuleTable* t : kEngineTables)
    for (const TQelClassRow& row : t->Classes)
      if (!seen.emplace(S(t->Module), Upper(row.ScriptClass)).second) ++repeated[S(t->Module)];
  EXPECT_EQ(repeated, (std::map<S, int>{{u"Vesk.System.Map.Objects", 2}}));
  EXPECT_EQ(library.Keys, 935);

  // The threading modules add one routine per key to every image that has
  // their units, declared or not.
  const std::size_t plain = RoutinesAfterBinding({});
  const std::size_t threading = RoutinesAfterBinding({u"System", u"System.Threading"});
  EXPECT_EQ(threading - plain, 67u);
  EXPECT_EQ(engine.Keys + library.Keys + static_cast<int>(threading - plain), 4197);

  // Class and exception registrations, and the distinct mappings the run
  // time keeps of them.
  Image image(u"Other.Unit");
  for (const TQelModuleTable* t : kEngineTables) DeclareAll(image, *t, Upper(t->Module));
  for (const TQelModuleTable* t : kLibraryTables) DeclareAll(image, *t, Upper(t->Module));
  for (const TQelModuleTable* t : kLibraryTables)
    for (const TQelClassRow& row : t->Exceptions) image.b.AddClass(Upper(row.ScriptClass), Upper(t->Module), 4);
  for (const auto& [c, unit] : kThreadingClasses) image.b.AddClass(Upper(c), Upper(unit), 4);
  for (const auto& [c, unit] : kThreadingExceptions) image.b.AddClass(Upper(c), Upper(unit), 4);
  image.b.AddClass(u"TUnitMark", u"SYSTEM", 4);
  Machine m(image);
  TQelRunAccess& access = *m.rt.GetRunAccess();
  const int classRegistrations = engine.Classes + library.Classes + static_cast<int>(std::size(kThreadingClasses));
  const int exceptionRegistrations =
      engine.Exceptions + library.Exceptions + static_cast<int>(std::size(kThreadingExceptions));
  EXPECT_EQ(classRegistrations, 293);
  EXPECT_EQ(exceptionRegistrations, 27);
  // "EExternalException" is registered twice (the catch-all row, then its own
  // host class, which wins): 26 distinct exception mappings.
  EXPECT_EQ(access.ExceptionClassLib().Count(), 26);
  // An exception maps in both libraries; the class library holds the
  // classes' 291 distinct mappings besides.
  EXPECT_EQ(access.ClassLib().Count(), 291 + 26);
}

TEST(ScriptApiAll, UpperCaseImageOfEveryModuleBindsEveryKey) {
  Image image;
  for (const TQelModuleTable* t : kEngineTables) DeclareAll(image, *t, Upper(t->Module));
  for (const TQelModuleTable* t : kLibraryTables) DeclareAll(image, *t, Upper(t->Module));
  Machine m(image);
  int externals = 0;
  for (const TQelModuleTable* t : kEngineTables)
    for (const TQelMethodRow& row : t->Methods) {
      ++externals;
      EXPECT_NE(m.rt.GetRunAccess()->GetMethod(Upper(row.Key), Upper(t->Module)), 0u)
          << EncodeUTF8(t->Module) << " " << EncodeUTF8(row.Key);
    }
  for (const TQelModuleTable* t : kLibraryTables)
    for (const TQelMethodRow& row : t->Methods) {
      ++externals;
      EXPECT_NE(m.rt.GetRunAccess()->GetMethod(Upper(row.Key), Upper(t->Module)), 0u)
          << EncodeUTF8(t->Module) << " " << EncodeUTF8(row.Key);
    }
  EXPECT_EQ(externals, 3195 + 935);
  // No external the image declares is left without its native.
  const TQelMetaList& metas = m.pe->Metas();
  int unbound = 0, declared = 0;
  for (std::int32_t i = 0; i < metas.Count(); ++i) {
    const TQelMetaEntry* e = metas.GetItem(i);
    if (!e->IsExternal) continue;
    ++declared;
    if (m.rt.GetRunAccess()->GetMethod(e->Name(), e->UnitName()) == 0) ++unbound;
  }
  EXPECT_EQ(declared, externals);
  EXPECT_EQ(unbound, 0);
}

// The engine's texts, read with the library's they use, checked without a
// compiler as the library's own are: every declared method has a body, every
// base class is declared where the text can see it, every Class.Method( call
// names a declared method taking that many arguments.
TEST(ScriptApiAll, EveryRegisteredTextIsWhole) {
  StartUp();
  TQelUnitManager& units = TQelUnitManager::Instance();
  std::vector<vesk::test::TScriptText> texts;
  for (std::int32_t i = 0; i < units.Count(); ++i) {
    TQelManagedUnit* unit = units.GetUnit(i);
    for (std::int32_t part = 0; part < unit->PartCount(); ++part)
      texts.push_back({EncodeUTF8(unit->GetModuleName(part)) + " (unit " + std::to_string(i) + ")",
                       EncodeUTF8(unit->GetUnitSource(part))});
  }
  ASSERT_GT(texts.size(), 100u) << "too few texts registered to check";
  const std::vector<std::string> faults = vesk::test::CheckScriptTexts(texts);
  std::string all;
  for (const std::string& f : faults) all += f + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << all;
}
