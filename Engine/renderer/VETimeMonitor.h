#pragma once
// Process-wide named stopwatches that accumulate over the whole run; all of
// them are written to the log under "Performance" when the program ends.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vesk {

class TVETimeMonitor {
 public:
  // The monitor of that name (letter case ignored), made on first request.
  static TVETimeMonitor& GetMonitor(std::string_view name);

  void Start();  // ignored while running
  void Stop();   // ignored while not running
  // "<name>: Last=<t> Total=<t> (Average=<t>) Min=<t> Max=<t>"
  std::string ToText() const;

  const std::string& Name() const { return FName; }
  bool Running() const { return FRunning; }
  std::int64_t Count() const { return FCount; }
  double Last() const { return FLast; }
  double Minimum() const { return FMinimum; }
  double Maximum() const { return FMaximum; }
  double Average() const { return FAverage; }
  double Total() const { return FTotal; }

  // The counter the monitors read and its ticks per second; monitors made
  // afterwards use it. An empty counter restores the monotonic clock.
  static void SetCounterSource(std::function<std::int64_t()> counter, std::int64_t frequency);
  // Up to 0.3 s as milliseconds ("12.50ms"), above as seconds ("1.25s"), two
  // decimals in the user's number format with thousands separators.
  static std::string FormatTime(double seconds);
  // The user's thousands separator, read once from the locale; tests fix it.
  static const std::string& ThousandSeparator();
  static void SetThousandSeparator(std::string separator);
  // Logs every monitor in name order at Info under "Performance" and frees them.
  static void ReportAndFreeAll();

 private:
  explicit TVETimeMonitor(std::string_view name);
  friend struct TVETimeMonitorList;

  std::string FName;
  std::function<std::int64_t()> FCounter;
  std::int64_t FFrequency;
  std::int64_t FStart = 0;
  bool FRunning = false;
  std::int64_t FCount = 0;
  double FLast = 0, FMinimum = 0, FMaximum = 0, FAverage = 0, FTotal = 0;
};

}  // namespace vesk
