#pragma once
// The process-wide logger pool. A message has a level and a category; the pool
// filters by level and hands it to its loggers, each of which filters again,
// formats one line and writes it to its sink. Configured from
// config/<program>.logging beside the program; without that file nothing is logged.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "Engine/foundation/util/VEProcess.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

// Levels as numbers: 0 Debug, 1 Info, 2 Warning, 3 Error, 4 Fatal; others are ignored.
enum class TVELogLevel : int { Debug = 0, Info = 1, Warning = 2, Error = 3, Fatal = 4 };

// Everything a line holds besides category, message and level.
struct TVELogContext {
  process::LocalTime time;
  std::uint64_t process = 0;
  std::uint64_t thread = 0;
  std::string program;

  static TVELogContext Current();
};

// Class name without namespaces, as categories show it.
std::string ClassNameOf(const std::type_info& type);

class TVELoggerFormat {
 public:
  virtual ~TVELoggerFormat() = default;
  // The whole line, ending with CR LF.
  virtual std::string FormatLine(const TVELogContext& context, std::string_view category,
                                 std::string_view message, int level) const = 0;
};

class TVEXMLLoggerFormat final : public TVELoggerFormat {
 public:
  static const TVEXMLLoggerFormat& Instance();
  std::string FormatLine(const TVELogContext& context, std::string_view category,
                         std::string_view message, int level) const override;
};

class TVECSVLoggerFormat final : public TVELoggerFormat {
 public:
  static const TVECSVLoggerFormat& Instance();
  std::string FormatLine(const TVELogContext& context, std::string_view category,
                         std::string_view message, int level) const override;
};

class TVEConsoleLoggerFormat final : public TVELoggerFormat {
 public:
  static const TVEConsoleLoggerFormat& Instance();
  std::string FormatLine(const TVELogContext& context, std::string_view category,
                         std::string_view message, int level) const override;
};

class TVEPlainLoggerFormat final : public TVELoggerFormat {
 public:
  static const TVEPlainLoggerFormat& Instance();
  std::string FormatLine(const TVELogContext& context, std::string_view category,
                         std::string_view message, int level) const override;
};

class TVELogger {
 public:
  TVELogger() = default;
  virtual ~TVELogger() = default;
  TVELogger(const TVELogger&) = delete;
  TVELogger& operator=(const TVELogger&) = delete;

  // Levels from "MessageLevel", format from "format"; file names relative to baseFolder.
  virtual void Configure(const TVEXMLElement& element, const std::filesystem::path& baseFolder);
  virtual void Write(int level, const std::string& line) = 0;

  bool LevelEnabled(int level) const;

  bool Debug = true, Info = true, Warning = true, Error = true, Fatal = true;
  const TVELoggerFormat* Format = &TVEXMLLoggerFormat::Instance();
};

// Writes UTF-16LE code units without a byte-order mark.
class TVEFileLogger : public TVELogger {
 public:
  ~TVEFileLogger() override;
  void Configure(const TVEXMLElement& element, const std::filesystem::path& baseFolder) override;
  void Write(int level, const std::string& line) override;

  std::filesystem::path FileName;
  bool ImmediateFlush = true;
  bool HasStream() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
  std::string units_;  // the line as written, kept to spare an allocation per line (the pool serialises writes)
};

// The application's callback; nothing in the programs sets it.
using TVEAppLogCallback = std::function<void(int level, const std::string& line)>;
void SetAppLogCallback(TVEAppLogCallback callback);

class TVEAppLogger : public TVELogger {
 public:
  void Write(int level, const std::string& line) override;
};

class TVEDebugMessageLogger : public TVELogger {
 public:
  void Write(int level, const std::string& line) override;
};

// Standard output, the line followed by a line break; a failed write drops the line.
class TVEConsoleLogger : public TVELogger {
 public:
  void Write(int level, const std::string& line) override;
};

class TVELoggerPool {
 public:
  virtual ~TVELoggerPool() = default;

  virtual bool GetDebugEnabled() const = 0;
  virtual bool GetInfoEnabled() const = 0;
  virtual bool GetWarningEnabled() const = 0;
  virtual bool GetErrorEnabled() const = 0;
  virtual bool GetFatalEnabled() const = 0;
  virtual void Log(std::string_view category, std::string_view message, int level) = 0;
  virtual void AddLogger(std::unique_ptr<TVELogger> logger) = 0;
  // Whether a line of this level would reach a sink: the gate is open and
  // there is one. Callers test it before building a line on a hot path.
  virtual bool WillLog(int level) const;

  void Debug(std::string_view message) { Log({}, message, 0); }
  void Debug(std::string_view category, std::string_view message) { Log(category, message, 0); }
  void Info(std::string_view message) { Log({}, message, 1); }
  void Info(std::string_view category, std::string_view message) { Log(category, message, 1); }
  void Warning(std::string_view message) { Log({}, message, 2); }
  void Warning(std::string_view category, std::string_view message) { Log(category, message, 2); }
  void Error(std::string_view message) { Log({}, message, 3); }
  void Error(std::string_view category, std::string_view message) { Log(category, message, 3); }
  void Fatal(std::string_view message) { Log({}, message, 4); }
  void Fatal(std::string_view category, std::string_view message) { Log(category, message, 4); }

  // Category = the class's name.
  template <class T>
  void DebugClass(std::string_view message) { Log(ClassNameOf(typeid(T)), message, 0); }
  template <class T>
  void ErrorClass(std::string_view message) { Log(ClassNameOf(typeid(T)), message, 3); }

  // Category = the object's (dynamic) class name.
  template <class T>
  void DebugObject(const T& object, std::string_view message) { Log(ClassNameOf(typeid(object)), message, 0); }
  template <class T>
  void InfoObject(const T& object, std::string_view message) { Log(ClassNameOf(typeid(object)), message, 1); }
  template <class T>
  void WarningObject(const T& object, std::string_view message) { Log(ClassNameOf(typeid(object)), message, 2); }
  template <class T>
  void ErrorObject(const T& object, std::string_view message) { Log(ClassNameOf(typeid(object)), message, 3); }
};

class TVELoggerPoolMngr : public TVELoggerPool {
 public:
  bool GetDebugEnabled() const override { return Gate(0); }
  bool GetInfoEnabled() const override { return Gate(1); }
  bool GetWarningEnabled() const override { return Gate(2); }
  bool GetErrorEnabled() const override { return Gate(3); }
  bool GetFatalEnabled() const override { return Gate(4); }
  // A call made from inside one of this pool's sinks on the same thread is dropped.
  void Log(std::string_view category, std::string_view message, int level) override;
  // From inside a sink, the logger joins once the line being written is done.
  void AddLogger(std::unique_ptr<TVELogger> logger) override;
  // Takes the logger out of the pool and hands it back; null when it is not in it.
  std::unique_ptr<TVELogger> RemoveLogger(const TVELogger* logger);
  bool WillLog(int level) const override;

  // Reads the file; its gates and loggers take over in one step (a missing
  // file: every gate on, no loggers; a fault while setting up: what was read
  // before it). A file that does not parse leaves the configuration in force
  // and says so on standard error. Relative log file names resolve against baseFolder.
  void LoadConfiguration(const std::filesystem::path& file, const std::filesystem::path& baseFolder);

  // Where lines take their time, process, thread and program from; empty means
  // the running process and the clock. Kept across LoadConfiguration.
  void SetContextSource(std::function<TVELogContext()> source);

  std::size_t LoggerCount() const { return count_.load(std::memory_order_acquire); }
  // Throws std::out_of_range past the end.
  TVELogger* Logger(std::size_t index) const;

 private:
  bool Gate(int level) const { return gates_[level].load(std::memory_order_relaxed); }
  // The lock, or none on the thread that holds it already while writing a line.
  std::unique_lock<std::mutex> LockList() const;
  void Recount();
  void JoinChangesMadeWhileWriting(std::vector<std::unique_ptr<TVELogger>>& retired);

  std::atomic<bool> gates_[5] = {true, true, true, true, true};  // read by Log without the lock
  std::vector<std::unique_ptr<TVELogger>> loggers_;
  // A sink may change the list while a line is written through it: its
  // slot is emptied in place, additions wait in added_, loggers a reload
  // dropped wait in retired_ (a sink of them may still be running).
  std::vector<std::unique_ptr<TVELogger>> added_;
  std::vector<std::unique_ptr<TVELogger>> retired_;
  bool changedWhileWriting_ = false;
  std::function<TVELogContext()> contextSource_;
  // Keeps lines from several threads whole and in call order; guards the
  // lists, contextSource_ and the gates' writers.
  mutable std::mutex writeLock_;
  std::atomic<std::size_t> count_{0};  // live loggers, for Log's lock-free empty check
};

// config/<program name>.logging in the program's folder.
std::filesystem::path LoggingConfigurationFile(const std::filesystem::path& programFile);

// Start-up: loads the configuration and logs "Logger Created" and "Added N logger"
// under "Vesk Init" when the Info gate is on.
void StartLogging(TVELoggerPoolMngr& pool, const std::filesystem::path& configurationFile,
                  const std::filesystem::path& baseFolder);

// The process-wide pool, created and configured from the program's file on first use.
TVELoggerPool& VEEventLog();

}  // namespace vesk
