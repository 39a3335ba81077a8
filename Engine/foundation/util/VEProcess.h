#pragma once
// Facts about the running process that log lines and the debugging helpers
// need. Linux reads them from /proc; a Windows build replaces this one file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::process {

// Full path of the running program's file; empty when it cannot be found.
const std::filesystem::path& ProgramFile();
std::uint64_t ProcessId();
std::uint64_t ThreadId();
bool DebuggerAttached();
// Names the calling thread as debuggers show it (15 bytes at most are kept).
void SetCurrentThreadName(std::string_view name);

// Nanoseconds of a clock that never steps back (not the time of day).
std::int64_t MonotonicNanoseconds();
// Milliseconds since 1970 by the wall clock.
std::int64_t WallClockMilliseconds();
// Milliseconds since the system started, suspended time included.
std::uint64_t BootMilliseconds();
// The program's arguments as the system passed them, the program first.
std::vector<std::string> CommandLineArguments();
// Processors online now; at least 1.
int OnlineProcessorCount();

}  // namespace vesk::process

namespace vesk::process {

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTime LocalTimeNow();

}  // namespace vesk::process
