/*
 * Answers questions about the running process on Linux through /proc, pthreads and clock_gettime:
 * program path, process and thread ids, whether a tracer is attached, arguments, processor count,
 * clocks and local time. Program path and process id are computed once per process and the thread
 * id once per thread. Failed lookups give an empty path, 0, false or one processor.
 */
#include "Engine/foundation/util/VEProcess.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace vesk::process {

namespace fs = std::filesystem;

namespace {
// The link's target is read and its last component parsed as decimal, so a target ending in "4321"
// gives 4321; an unreadable link gives 0.
std::uint64_t TrailingNumber(const fs::path& link) {
  std::error_code ec;
  const std::string s = fs::read_symlink(link, ec).filename().string();
  return ec ? 0 : std::strtoull(s.c_str(), nullptr, 10);
}
}  // namespace

const fs::path& ProgramFile() {
  static const fs::path file = [] {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
  }();
  return file;
}

std::uint64_t ProcessId() {
  static const std::uint64_t pid = TrailingNumber("/proc/self");
  return pid;
}

std::uint64_t ThreadId() {
  // "/proc/thread-self" links to "<pid>/task/<tid>".
  thread_local const std::uint64_t tid = TrailingNumber("/proc/thread-self");
  return tid;
}

bool DebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("TracerPid:", 0) == 0) return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
  return false;
}

void SetCurrentThreadName(std::string_view name) {
  // Linux thread names hold at most 15 characters plus the terminating NUL.
  pthread_setname_np(pthread_self(), std::string(name.substr(0, 15)).c_str());
}

std::int64_t MonotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // For example, 2 s and 500 ns give 2000000500.
  return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t WallClockMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::uint64_t BootMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return std::uint64_t(ts.tv_sec) * 1000 + std::uint64_t(ts.tv_nsec) / 1000000;
}

std::vector<std::string> CommandLineArguments() {
  // NUL-terminated arguments, one after the other.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

int OnlineProcessorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf answers -1 on failure, so at least 1 is reported.
  return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace vesk::process

#include <chrono>
#include <ctime>

namespace vesk::process {

LocalTime LocalTimeNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // Zone offsets change on whole seconds: lines logged within the same second
  // reuse its conversion (a busy log writes thousands per second).
  thread_local std::time_t convertedSecond = -1;
  thread_local std::tm tm{};
  if (t != convertedSecond) {
    localtime_r(&t, &tm);
    convertedSecond = t;
  }
  // Only the sub-second part is kept: 1234567 ms since the epoch gives 567.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  // tm_year counts from 1900 and tm_mon from 0.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
          static_cast<int>(ms.count())};
}

}  // namespace vesk::process
