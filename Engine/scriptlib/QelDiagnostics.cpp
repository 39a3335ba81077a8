/*
 * Serves the two stopwatch natives of System.Diagnostics from one process-wide counter, and
 * registers the key-code unit, which has only source, under System. The counter's sources start as
 * lazily built defaults over the monotonic clock, and SetCounterSources can replace them.
 * GetFrequency asks Available once and caches the tick rate together with the choice of source.
 * GetCurrentTicks reads whichever source that choice names. Both natives are bound as class-level
 * methods of TStopwatch through the module table.
 */
#include "Engine/scriptlib/QelDiagnostics.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "Engine/scriptlib/QelLibSourcesJsonRegEx.h"
#include "Engine/qel/QelRunAccess.h"
#include "Engine/foundation/util/VEProcess.h"

namespace vesk {

namespace uQelIncDiagnosticsDebug {

namespace {

// Reached only through Counter(), so every caller shares one instance; FetchLock serialises
// replacing the sources with the first frequency fetch.
struct TCounter {
  std::shared_ptr<const TCounterSources> Sources;
  // 0 until fetched; published with release so script threads see the flag with it.
  std::atomic<std::int64_t> Frequency{0};
  std::atomic<bool> HighResolution{false};
  std::mutex FetchLock;
};

TCounter& Counter() {
  static TCounter counter;
  return counter;
}

std::shared_ptr<const TCounterSources> Sources() {
  TCounter& c = Counter();
  std::shared_ptr<const TCounterSources> s = std::atomic_load(&c.Sources);
  if (s) return s;
  auto made = std::make_shared<const TCounterSources>(TCounterSources{
      [] { return process::MonotonicNanoseconds(); }, [] { return true; },
      [] { return static_cast<std::uint32_t>(process::MonotonicNanoseconds() / 1'000'000); }});
  std::shared_ptr<const TCounterSources> expected;
  // Installs the defaults only while nothing is stored, so it never overwrites sources that
  // SetCounterSources stored meanwhile; the reload returns whichever pointer won.
  std::atomic_compare_exchange_strong(&c.Sources, &expected, made);
  return std::atomic_load(&c.Sources);
}

}  // namespace

void SetCounterSources(TCounterSources sources) {
  TCounter& c = Counter();
  std::lock_guard<std::mutex> l(c.FetchLock);
  if (!sources.HighResolution) sources.HighResolution = [] { return process::MonotonicNanoseconds(); };
  if (!sources.Available) sources.Available = [] { return true; };
  if (!sources.TickCount)
    sources.TickCount = [] { return static_cast<std::uint32_t>(process::MonotonicNanoseconds() / 1'000'000); };
  std::atomic_store(&c.Sources, std::make_shared<const TCounterSources>(std::move(sources)));
  // Zeroing under the lock makes the next GetFrequency ask the new Available again and pick the
  // source anew.
  c.Frequency.store(0, std::memory_order_release);
}

std::int64_t GetFrequency() {
  TCounter& c = Counter();
  std::int64_t f = c.Frequency.load(std::memory_order_acquire);
  if (f) return f;
  std::lock_guard<std::mutex> l(c.FetchLock);
  // Rechecked under the lock so only one thread runs Available; relaxed suffices here because the
  // mutex orders it against the writer.
  f = c.Frequency.load(std::memory_order_relaxed);
  if (f) return f;
  const bool high = Sources()->Available();
  // Stored before the releasing frequency store, so a reader whose acquire load sees a nonzero
  // frequency also sees this flag.
  c.HighResolution.store(high, std::memory_order_relaxed);
  f = high ? kHighResolutionFrequency : kMillisecondFrequency;
  c.Frequency.store(f, std::memory_order_release);
  return f;
}

std::int64_t GetCurrentTicks() {
  // Called for its side effect: the first call settles HighResolution before the flag is read
  // below.
  GetFrequency();
  const std::shared_ptr<const TCounterSources> s = Sources();
  if (Counter().HighResolution.load(std::memory_order_relaxed)) return s->HighResolution();
  return static_cast<std::int64_t>(s->TickCount());
}

namespace {

constexpr std::u16string_view kModule = u"System.Diagnostics";

constexpr TQelMethodRow kMethods[] = {
    QelClassLevel<&GetCurrentTicks>(u"TStopwatch.GetCurrentTicks[0]"),
    QelClassLevel<&GetFrequency>(u"TStopwatch.GetFrequency[0]"),
};

}  // namespace

const TQelModuleTable Table{kModule, kMethods, {}, {}};

std::u16string_view GetScriptSource() { return QelLibSources::Diagnostics; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }

void RegisterScriptUnit() {
  // Bound with methods only; the null entries mean the unit registers no exception or class
  // binders.
  QelRegisterUnit({kModule, TQelManagedUnit::kDefaultOrder, GetScriptSource(), BindMethods, nullptr, nullptr});
}

}  // namespace uQelIncDiagnosticsDebug

namespace uQelIncKeyCodes {

std::u16string_view GetScriptSource() { return QelLibSources::KeyCodes; }

// The unit declares constants only: the module test is all its binder has to do.
void BindMethods(TQelRunAccess& access) { (void)access.HasUnit(u"System"); }

void RegisterScriptUnit() {
  QelRegisterUnit({u"System", TQelManagedUnit::kDefaultOrder, GetScriptSource(), BindMethods, nullptr, nullptr});
}

}  // namespace uQelIncKeyCodes

}  // namespace vesk
