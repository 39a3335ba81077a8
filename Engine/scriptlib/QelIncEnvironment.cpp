/*
 * Implements the natives of the script class Environment and registers that unit with the unit
 * registry, along with the source-only unit System.Interop.Windows. The command line is rebuilt
 * from the process's UTF-8 arguments through JoinCommandLine. The tick count is read through a
 * replaceable boot clock kept in an atomic function pointer, so tests can swap the clock in and
 * out while scripts read it.
 */
#include "Engine/scriptlib/QelIncEnvironment.h"

#include <atomic>

#include "Engine/qel/QelRunAccess.h"
#include "Engine/scriptlib/QelSystemSources.h"
#include "Engine/foundation/util/VEProcess.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace QelEnvironment {

namespace {
std::uint64_t SystemBootClock() { return process::BootMilliseconds(); }
// Starts on the system source. TickCount loads it with acquire ordering and SetBootClock exchanges
// it, so a clock installed on one thread is visible to readers on other threads.
std::atomic<TBootClock> gBootClock{&SystemBootClock};
}  // namespace

std::u16string JoinCommandLine(const std::vector<std::u16string>& args) {
  std::u16string line;
  for (const std::u16string& a : args) {
    if (!line.empty()) line += u' ';
    // Quoting an empty argument keeps its place: the arguments a b, an empty one and c join to "a
    // b" "" c.
    if (a.empty() || a.find(u' ') != std::u16string::npos) line += u'"' + a + u'"';
    else line += a;
  }
  return line;
}

std::u16string CommandLine() {
  std::vector<std::u16string> args;
  for (const std::string& a : process::CommandLineArguments()) args.push_back(DecodeUTF8(a));
  return JoinCommandLine(args);
}

std::u16string NewLine() { return u"\r\n"; }

std::int32_t ProcessorCount() { return process::OnlineProcessorCount(); }

std::int64_t TickCount() {
  // Narrowing to 32 bits before widening to 64 means a reading of 2^32 + 5 ms comes back as 5,
  // never as a negative number.
  return static_cast<std::int64_t>(static_cast<std::uint32_t>(gBootClock.load(std::memory_order_acquire)()));
}

TBootClock SetBootClock(TBootClock clock) {
  // Returns the source that was in force, so a caller can put it back afterwards.
  return gBootClock.exchange(clock ? clock : &SystemBootClock, std::memory_order_acq_rel);
}

}  // namespace QelEnvironment

namespace uQelIncEnvironment {

namespace {
constexpr TQelMethodRow kMethods[] = {
    QelClassLevel<&QelEnvironment::CommandLine>(u"Environment.|GetCommandLine[0]"),
    QelClassLevel<&QelEnvironment::NewLine>(u"Environment.|GetNewLine[0]"),
    QelClassLevel<&QelEnvironment::ProcessorCount>(u"Environment.|GetProcessorCount[0]"),
    QelClassLevel<&QelEnvironment::TickCount>(u"Environment.|GetTickCount[0]"),
};
}  // namespace

const TQelModuleTable Table{u"System", kMethods, {}, {}};

std::u16string_view GetScriptSource() { return QelSystemSources::Environment; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
// Registered under module System with order number 601, no exception binder and no final callback.
void RegisterScriptUnit() { QelRegisterUnit({u"System", 601, GetScriptSource(), BindMethods, nullptr, nullptr}); }

}  // namespace uQelIncEnvironment

namespace uQelIncSystemInteropWindows {

constexpr std::u16string_view kModule = u"System.Interop.Windows";

std::u16string_view GetScriptSource() { return QelSystemSources::InteropWindows; }
void BindMethods(TQelRunAccess& access) { (void)access.HasUnit(kModule); }
void RegisterScriptUnit() {
  QelRegisterUnit({kModule, TQelManagedUnit::kDefaultOrder, GetScriptSource(), BindMethods, nullptr, nullptr});
}

}  // namespace uQelIncSystemInteropWindows

}  // namespace vesk
