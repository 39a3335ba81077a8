/*
 * Keeps one monitor per name in a map owned by a function-local static list, whose destructor at
 * program end logs every monitor and frees them. Each monitor copies the counter source current at
 * its creation; Start and Stop read that counter and fold each interval into the last, count,
 * total, minimum, maximum and average. FormatTime prints two decimals, then regroups the whole
 * digits with the locale's thousands separator.
 */
#include "Engine/renderer/VETimeMonitor.h"

#include <cstdio>
#include <locale>
#include <map>
#include <memory>

#include "Engine/foundation/util/VEFormatSettings.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEProcess.h"
#include "Engine/foundation/util/VEStrings.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

namespace {

// Folds only ASCII letters, and a shorter prefix sorts first, so "Draw" and "draw" name one
// monitor and "ab" sorts before "ABC". is_transparent lets find take a string_view without
// building a string.
struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
      const int la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
      const int lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
      if (la != lb) return la < lb;
    }
    return a.size() < b.size();
  }
};

struct CounterSource {
  // Nanosecond ticks, so the frequency is 10^9 ticks per second.
  std::function<std::int64_t()> counter = process::MonotonicNanoseconds;
  std::int64_t frequency = 1000000000;
};

CounterSource& Source() {
  static CounterSource source;
  return source;
}

std::string& ThousandStorage() {
  // Computed once, on the first call: empty when the user locale has no digit grouping or cannot
  // be constructed.
  static std::string separator = [] {
    try {
      const std::locale user("");
      const auto& facet = std::use_facet<std::numpunct<char>>(user);
      return facet.grouping().empty() ? std::string() : std::string(1, facet.thousands_sep());
    } catch (const std::exception&) {
      return std::string();
    }
  }();
  return separator;
}

}  // namespace

// The module's list; its end reports every monitor.
struct TVETimeMonitorList {
  // The log and the number format the report uses outlive this list.
  TVETimeMonitorList() {
    // Finishing these statics before the list means C++ destroys them after it, so they are still
    // alive while the destructor reports.
    VEEventLog();
    VEFormatSettings();
    ThousandStorage();
  }
  ~TVETimeMonitorList() { ReportAndClear(); }

  void ReportAndClear() {
    // Map order, so names come in case-insensitive order.
    for (const auto& [name, monitor] : monitors) VEEventLog().Info("Performance", monitor->ToText());
    monitors.clear();
  }
  // The stored name keeps the spelling of the first request; later requests in other letter cases
  // find that same entry.
  TVETimeMonitor& Get(std::string_view name) {
    auto it = monitors.find(name);
    if (it == monitors.end())
      it = monitors.emplace(std::string(name), std::unique_ptr<TVETimeMonitor>(new TVETimeMonitor(name)))
               .first;
    return *it->second;
  }
  std::map<std::string, std::unique_ptr<TVETimeMonitor>, CaseInsensitiveLess> monitors;
};

namespace {
TVETimeMonitorList& List() {
  static TVETimeMonitorList list;
  return list;
}
}  // namespace

// A monitor keeps its own copy, so a later SetCounterSource leaves existing monitors unchanged.
TVETimeMonitor::TVETimeMonitor(std::string_view name)
    : FName(name), FCounter(Source().counter), FFrequency(Source().frequency) {}

TVETimeMonitor& TVETimeMonitor::GetMonitor(std::string_view name) { return List().Get(name); }

void TVETimeMonitor::ReportAndFreeAll() { List().ReportAndClear(); }

void TVETimeMonitor::SetCounterSource(std::function<std::int64_t()> counter, std::int64_t frequency) {
  if (counter) {
    Source().counter = std::move(counter);
    // A frequency of zero or below becomes 1, so Stop never divides by zero.
    Source().frequency = frequency > 0 ? frequency : 1;
  } else {
    Source() = CounterSource{};
  }
}

void TVETimeMonitor::Start() {
  if (FRunning) return;
  FStart = FCounter();
  FRunning = true;
}

void TVETimeMonitor::Stop() {
  if (!FRunning) return;
  const std::int64_t now = FCounter();
  FRunning = false;
  // At 10^9 ticks per second, 1,500,000 ticks give 0.0015 s.
  FLast = static_cast<double>(now - FStart) / static_cast<double>(FFrequency);
  ++FCount;
  FTotal += FLast;
  // The first interval sets the minimum, because FMinimum starts at 0 and would otherwise stay
  // there.
  if (FCount == 1 || FLast < FMinimum) FMinimum = FLast;
  if (FLast > FMaximum) FMaximum = FLast;
  FAverage = FTotal / static_cast<double>(FCount);
}

const std::string& TVETimeMonitor::ThousandSeparator() { return ThousandStorage(); }
void TVETimeMonitor::SetThousandSeparator(std::string separator) {
  ThousandStorage() = std::move(separator);
}

// Example with separator ",": 1234.5 is above 0.3, so "1234.50" splits into "1234" and "50"; a
// separator goes before "2" because three digits follow it, giving "1,234.50s".
std::string TVETimeMonitor::FormatTime(double seconds) {
  // 0.3 itself is still shown as "300.00ms"; zero and negative values are also shown in
  // milliseconds.
  const bool ms = seconds <= 0.3;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", ms ? seconds * 1000 : seconds);
  std::string digits = buf;
  const std::size_t point = digits.find('.');
  std::string whole = digits.substr(0, point), fraction = digits.substr(point + 1);
  // The sign is taken off before grouping and put back in front afterwards, so "-" is not counted
  // as a digit.
  const bool negative = !whole.empty() && whole[0] == '-';
  if (negative) whole.erase(0, 1);
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ThousandSeparator();
    grouped += whole[i];
  }
  return (negative ? "-" : "") + grouped + TVEConverter::DecimalSeparator() + fraction +
         (ms ? "ms" : "s");
}

std::string TVETimeMonitor::ToText() const {
  return FName + ": Last=" + FormatTime(FLast) + " Total=" + FormatTime(FTotal) +
         " (Average=" + FormatTime(FAverage) + ") Min=" + FormatTime(FMinimum) +
         " Max=" + FormatTime(FMaximum);
}

}  // namespace vesk
