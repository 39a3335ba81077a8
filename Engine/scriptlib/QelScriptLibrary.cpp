/*
 * Registers the runtime's script library units with the unit manager once per process, and exposes
 * a parallel table of their module names and order numbers. Most modules register through their
 * own RegisterScriptUnit, text-only modules go through SourceUnit with a binder that does nothing,
 * and the threading and fiber units come from their own registrars. kUnits lists the same units in
 * the same sequence as those calls. Nothing in the code ties the two together, so adding, removing
 * or moving a call needs the matching change in kUnits.
 */
#include "Engine/scriptlib/QelScriptLibrary.h"

#include "Engine/scriptlib/QelDiagnostics.h"
#include "Engine/qel/QelFiberNatives.h"
#include "Engine/scriptlib/QelIncCollections.h"
#include "Engine/scriptlib/QelIncConsole.h"
#include "Engine/scriptlib/QelIncConvert.h"
#include "Engine/scriptlib/QelIncDateTime.h"
#include "Engine/scriptlib/QelIncEnvironment.h"
#include "Engine/scriptlib/QelIncMath.h"
#include "Engine/scriptlib/QelIncMultiCast.h"
#include "Engine/scriptlib/QelIncStreams.h"
#include "Engine/scriptlib/QelIncStringBuilder.h"
#include "Engine/scriptlib/QelIncTextReader.h"
#include "Engine/scriptlib/QelIncStrings.h"
#include "Engine/scriptlib/QelIncSystemRecords.h"
#include "Engine/scriptlib/QelIncExceptions.h"
#include "Engine/scriptlib/QelIncInfo.h"
#include "Engine/scriptlib/QelJson.h"
#include "Engine/scriptlib/QelLibSources.h"
#include "Engine/scriptlib/QelRegEx.h"
#include "Engine/scriptlib/QelSystemUnit.h"
#include "Engine/qel/QelThreadingNatives.h"

namespace vesk {

namespace {

// Shorthand for the unit manager's default order number; entries and calls that use it take the
// place that default gives rather than a fixed one.
constexpr std::int32_t kMax = TQelManagedUnit::kDefaultOrder;

// One entry per registered unit, in call order. The four consecutive System.Threading entries are
// the units QelRegisterThreadingUnits adds in one call, and a module may appear many times, e.g.
// System.Collections at orders 0, 1, 2, 10 and 20.
constexpr TQelLibraryUnit kUnits[] = {
    {u"System", kMax},                       // uQelIncTypes
    {u"System", 12},                         // uQelIncDateTime
    {u"System", kMax},                       // uQelIncInfo
    {u"System", 2},                          // uQelIncConsole
    {u"System", 11},                         // uQelIncConvert
    {u"System", 4},                          // uQelIncMath
    {u"System", 3},                          // uQelIncStrings
    {u"System", 20},                         // uQelIncScriptInfo
    {u"System", 1},                          // uQelIncExceptions
    {u"System", 100},                        // uQelIncScriptExceptions
    {u"System", 500},                        // uQelIncHelpers
    {u"System", 1000},                       // uQelIncTimeSpan
    {u"System", 600},                        // uQelIncVersion
    {u"System", kMax},                       // uQelIncGuid
    {u"System.Threading.Tasks", 0},          // tasks (source only)
    {u"System.Threading", 0},                // threads
    {u"System.Threading", kMax},             // locks and events
    {u"System.Threading", 3},                // interlocked
    {u"System.Threading", 4},                // invocations
    {u"System.Threading", 5},                // event helpers (source only)
    {u"System", kMax},                       // uQelIncMultiCast
    {u"System.Interop.Windows", kMax},       // uQelIncSystemInteropWindows
    {u"System", 601},                        // uQelIncEnvironment
    {u"System.Collections.Concurrent", kMax},
    {u"System.IO.Streams.Concurrent", kMax},
    {u"System.IO.Streams", 0},               // uQelIncStreams
    {u"System.Collections", 0},              // uQelIncCollections
    {u"System.Collections", 1},              // uQelIncCollectionsOrdered
    {u"System.Collections", 2},              // locked lists (source only)
    {u"System.Collections", 10},             // uQelIncCollectionUtils
    {u"System.Collections", 20},             // uQelIncDictionary
    {u"System.Json", kMax},                  // uQelIncSystemJson
    {u"System.Threading.Tasks", 100},        // thread pool (source only)
    {u"System", kMax},                       // fibers
    {u"System.Text", 0},                     // uQelIncStringBuilder
    {u"System.IO", 0},                       // uQelIncTextReader
    {u"System.Text", 0},                     // uQelIncRegEx
    {u"System", 0},                          // uQelSystemUnit
    {u"System.Diagnostics", kMax},           // uQelIncDiagnosticsDebug
    {u"System", kMax},                       // uQelIncKeyCodes
};

// Binds nothing: the compiler reads the text, the image holds no externals of it.
void SourceOnly(TQelRunAccess&) {}

// Registers a unit that exists only as script text, passing SourceOnly as the method binder. The
// slot that uQelSystemUnit fills with BindClasses stays null, so no host classes are bound for it
// either.
void SourceUnit(std::u16string_view module, std::int32_t order, std::u16string_view source) {
  QelRegisterUnit({module, order, source, SourceOnly, nullptr, nullptr});
}

}  // namespace

// Returns a view of the static array, so the span stays valid for the whole program and does not
// depend on QelRegisterScriptLibrary having run.
std::span<const TQelLibraryUnit> QelScriptLibraryUnits() { return kUnits; }

void QelRegisterScriptLibrary() {
  // A function-local static runs the lambda only on the first call, and C++ makes concurrent first
  // callers wait for it. If any registration throws, done stays uninitialised and the next call
  // runs the whole lambda again from the first unit.
  static const bool done = [] {
    namespace S = QelLibSources;
    // The modules of the later library issues take their places in this order.
    uQelIncTypes::RegisterScriptUnit();
    uQelIncDateTime::RegisterScriptUnit();
    uQelIncInfo::RegisterScriptUnit();
    uQelIncConsole::RegisterScriptUnit();
    uQelIncConvert::RegisterScriptUnit();
    uQelIncMath::RegisterScriptUnit();
    uQelIncStrings::RegisterScriptUnit();
    uQelIncScriptInfo::RegisterScriptUnit();
    uQelIncExceptions::RegisterScriptUnit();
    uQelIncScriptExceptions::RegisterScriptUnit();
    uQelIncHelpers::RegisterScriptUnit();
    uQelIncTimeSpan::RegisterScriptUnit();
    uQelIncVersion::RegisterScriptUnit();
    uQelIncGuid::RegisterScriptUnit();
    // Text-only unit at order 0 of System.Threading.Tasks; the same module gets a second text unit
    // much later, at order 100.
    SourceUnit(u"System.Threading.Tasks", 0, S::Tasks);
    // Its four units at once: they differ in order number, which alone decides.
    QelRegisterThreadingUnits();
    // Order 5 places the helper text after the four threading units, whose kUnits orders are 0,
    // kMax, 3 and 4.
    SourceUnit(u"System.Threading", 5, S::ThreadingHelpers);
    uQelIncMultiCast::RegisterScriptUnit();
    uQelIncSystemInteropWindows::RegisterScriptUnit();
    uQelIncEnvironment::RegisterScriptUnit();
    SourceUnit(u"System.Collections.Concurrent", kMax, S::ConcurrentCollections);
    SourceUnit(u"System.IO.Streams.Concurrent", kMax, S::ConcurrentStreams);
    uQelIncStreams::RegisterScriptUnit();
    uQelIncCollections::RegisterScriptUnit();
    uQelIncCollectionsOrdered::RegisterScriptUnit();
    // Order 2 sits between the kUnits entries for the ordered collections and the collection
    // utilities, which are 1 and 10.
    SourceUnit(u"System.Collections", 2, S::LockedCollections);
    uQelIncCollectionUtils::RegisterScriptUnit();
    uQelIncDictionary::RegisterScriptUnit();
    uQelIncSystemJson::RegisterScriptUnit();
    SourceUnit(u"System.Threading.Tasks", 100, S::TaskContinuations);
    QelRegisterFiberUnit();
    uQelIncStringBuilder::RegisterScriptUnit();
    uQelIncTextReader::RegisterScriptUnit();
    uQelIncRegEx::RegisterScriptUnit();
    uQelSystemUnit::RegisterScriptUnit();
    uQelIncDiagnosticsDebug::RegisterScriptUnit();
    uQelIncKeyCodes::RegisterScriptUnit();
    // The value itself is unused; it only gives the static something to initialise, and the cast
    // below keeps the compiler from warning about it.
    return true;
  }();
  (void)done;
}

}  // namespace vesk
