#include "Engine/foundation/util/VELogger.h"

#include <cxxabi.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "Engine/foundation/util/VEDebug.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLevelNames[5] = {"Debug", "Info", "Warning", "Error", "Fatal"};

// Zero-padded to width; a wider number keeps all its digits.
void AppendPadded(std::string& out, int value, int width) {
  char digits[16];
  const std::size_t n = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  if (n < static_cast<std::size_t>(width)) out.append(static_cast<std::size_t>(width) - n, '0');
  out.append(digits, n);
}

// hh:nn:ss
void AppendTime(std::string& out, const process::LocalTime& t) {
  AppendPadded(out, t.hour, 2);
  out += ':';
  AppendPadded(out, t.minute, 2);
  out += ':';
  AppendPadded(out, t.second, 2);
}

std::string TimeText(const process::LocalTime& t) {
  std::string s;
  AppendTime(s, t);
  return s;
}

// yyyy-mm-dd hh:nn:ss.zzz
void AppendDateTime(std::string& out, const process::LocalTime& t) {
  AppendPadded(out, t.year, 4);
  out += '-';
  AppendPadded(out, t.month, 2);
  out += '-';
  AppendPadded(out, t.day, 2);
  out += ' ';
  AppendTime(out, t);
  out += '.';
  AppendPadded(out, t.millisecond, 3);
}

std::string DateTimeText(const process::LocalTime& t) {
  std::string s;
  AppendDateTime(s, t);
  return s;
}

// Attribute text: markup characters and line breaks become references, so no
// value can close its attribute or start a new entry. Other control characters
// cannot appear in XML 1.0 at all and become U+FFFD.
std::string EscapeXML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20)
          out += "\xEF\xBF\xBD";
        else
          out += c;
    }
  }
  return out;
}

// CSV fields use the same references: "&" first, so a written "&#44;" cannot be
// mistaken for an escaped comma; line breaks so one message stays one line.
void AppendEscapedCSV(std::string& out, std::string_view text) {
  for (;;) {
    // Runs of plain characters go in at once.
    const std::size_t special = text.find_first_of("&,\"\n\r");
    out.append(text.substr(0, special));
    if (special == std::string_view::npos) return;
    switch (text[special]) {
      case '&': out += "&amp;"; break;
      case ',': out += "&#44;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "&#10;"; break;
      default: out += "&#13;"; break;
    }
    text.remove_prefix(special + 1);
  }
}

std::string EscapeCSV(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscapedCSV(out, text);
  return out;
}

// This program's path as text. Made once and never destroyed: modules log
// their reports at exit, after statics made later than theirs are gone.
const std::string& ProgramText() {
  static const std::string* const text = new std::string(process::ProgramFile().string());
  return *text;
}

TVEAppLogCallback& AppCallback() {
  static TVEAppLogCallback callback;
  return callback;
}

const std::map<std::string, std::unique_ptr<TVELogger> (*)(), std::less<>>& AppenderKinds() {
  static const std::map<std::string, std::unique_ptr<TVELogger> (*)(), std::less<>> kinds = {
      {"FileAppender", [] { return std::unique_ptr<TVELogger>(new TVEFileLogger); }},
      {"AppAppender", [] { return std::unique_ptr<TVELogger>(new TVEAppLogger); }},
      {"DebugOutputAppender", [] { return std::unique_ptr<TVELogger>(new TVEDebugMessageLogger); }},
      {"ConsoleAppender", [] { return std::unique_ptr<TVELogger>(new TVEConsoleLogger); }},
  };
  return kinds;
}

void ReadLevels(const TVEXMLElement& messageLevel, bool (&gates)[5]) {
  static const char* const names[5] = {"Debug", "Info", "Warn", "Error", "Fatal"};
  for (int i = 0; i < 5; ++i) gates[i] = XMLAttrBool(messageLevel, names[i], true);
}

}  // namespace

TVELogContext TVELogContext::Current() {
  return {process::LocalTimeNow(), process::ProcessId(), process::ThreadId(), ProgramText()};
}

std::string ClassNameOf(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  if (name.find('<') == std::string::npos) {
    const std::size_t p = name.rfind("::");
    if (p != std::string::npos) name.erase(0, p + 2);
  }
  return name;
}

// --- formats -------------------------------------------------------------------------------

const TVEXMLLoggerFormat& TVEXMLLoggerFormat::Instance() {
  static const TVEXMLLoggerFormat instance;
  return instance;
}

std::string TVEXMLLoggerFormat::FormatLine(const TVELogContext& c, std::string_view category,
                                           std::string_view message, int level) const {
  return "<entry category=\"" + EscapeXML(category) + "\" msg=\"" + EscapeXML(message) +
         "\" type=\"" + std::to_string(level) +
         "\" time=\"" + DateTimeText(c.time) + "\" process=\"" + std::to_string(c.process) +
         "\" thread=\"" + std::to_string(c.thread) + "\" app=\"" +
         EscapeXML(c.program) + "\" />\r\n";
}

const TVECSVLoggerFormat& TVECSVLoggerFormat::Instance() {
  static const TVECSVLoggerFormat instance;
  return instance;
}

std::string TVECSVLoggerFormat::FormatLine(const TVELogContext& c, std::string_view category,
                                           std::string_view message, int level) const {
  // This program's path, on nearly every line, is escaped once.
  static const std::string* const escapedProgram = new std::string(EscapeCSV(ProgramText()));
  std::string line;
  line.reserve(category.size() + message.size() + c.program.size() + 96);
  AppendEscapedCSV(line, category);
  line += ", ";
  AppendEscapedCSV(line, message);
  ((line += ", ") += std::to_string(level)) += ", ";
  AppendDateTime(line, c.time);
  (line += ", ") += std::to_string(c.process);
  (line += ", ") += std::to_string(c.thread);
  line += ", ";
  if (c.program == ProgramText())
    line += *escapedProgram;
  else
    AppendEscapedCSV(line, c.program);
  line += "\r\n";
  return line;
}

const TVEConsoleLoggerFormat& TVEConsoleLoggerFormat::Instance() {
  static const TVEConsoleLoggerFormat instance;
  return instance;
}

std::string TVEConsoleLoggerFormat::FormatLine(const TVELogContext& c, std::string_view category,
                                               std::string_view message, int level) const {
  const char* name = level >= 0 && level <= 4 ? kLevelNames[level] : "";
  return std::string(name) + ": (" + TimeText(c.time) + ") [" + std::string(category) + "] " +
         std::string(message) + "\r\n";
}

const TVEPlainLoggerFormat& TVEPlainLoggerFormat::Instance() {
  static const TVEPlainLoggerFormat instance;
  return instance;
}

std::string TVEPlainLoggerFormat::FormatLine(const TVELogContext&, std::string_view,
                                             std::string_view message, int) const {
  return std::string(message) + "\r\n";
}

// --- loggers --------------------------------------------------------------------------------

bool TVELogger::LevelEnabled(int level) const {
  switch (level) {
    case 0: return Debug;
    case 1: return Info;
    case 2: return Warning;
    case 3: return Error;
    case 4: return Fatal;
    default: return false;
  }
}

void TVELogger::Configure(const TVEXMLElement& element, const fs::path&) {
  bool levels[5] = {true, true, true, true, true};
  if (const TVEXMLElement ml = element.child("MessageLevel")) ReadLevels(ml, levels);
  Debug = levels[0];
  Info = levels[1];
  Warning = levels[2];
  Error = levels[3];
  Fatal = levels[4];
  const std::string format = XMLChildText(element, "format");
  if (format == "csv")
    Format = &TVECSVLoggerFormat::Instance();
  else if (format == "console")
    Format = &TVEConsoleLoggerFormat::Instance();
  else if (format == "plain")
    Format = &TVEPlainLoggerFormat::Instance();
  else
    Format = &TVEXMLLoggerFormat::Instance();
}

TVEFileLogger::~TVEFileLogger() {
  if (file_) std::fclose(file_);
}

void TVEFileLogger::Configure(const TVEXMLElement& element, const fs::path& baseFolder) {
  TVELogger::Configure(element, baseFolder);
  // Names are written Windows-style (logs\engine.log); one with a drive or a
  // leading "/" is taken as it stands, any other below the program's folder.
  std::string name = XMLChildText(element, "FileName");
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.empty()) return;
  FileName = (name.find(':') != std::string::npos || name.front() == '/') ? fs::path(name)
                                                                           : baseFolder / name;
  ImmediateFlush = XMLAttrBool(element, "ImmediateFlush", true);
  const bool clear = XMLAttrBool(element, "ClearOnStart", false);
  if (file_) std::fclose(file_);
  file_ = std::fopen(FileName.c_str(), clear ? "wb" : "ab");
}

void TVEFileLogger::Write(int, const std::string& line) {
  if (!file_) return;
  // The file is UTF-16LE. An ASCII line, nearly every one, widens byte by
  // byte in one pass that also tells whether it was ASCII (no early exit, so
  // it vectorises); any other goes through the decoder.
  units_.resize(line.size() * 2);
  const auto* in = reinterpret_cast<const unsigned char*>(line.data());
  auto* out = reinterpret_cast<unsigned char*>(units_.data());
  unsigned char seen = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    seen |= in[i];
    out[2 * i] = in[i];
    out[2 * i + 1] = 0;
  }
  if (seen >= 0x80) {
    const std::u16string units = DecodeUTF8(line);
    units_.resize(units.size() * 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
      units_[2 * i] = static_cast<char>(units[i] & 0xFF);
      units_[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
  }
  std::fwrite(units_.data(), 1, units_.size(), file_);
  if (ImmediateFlush) std::fflush(file_);
}

void SetAppLogCallback(TVEAppLogCallback callback) { AppCallback() = std::move(callback); }

void TVEAppLogger::Write(int level, const std::string& line) {
  if (AppCallback()) AppCallback()(level, line);
}

void TVEDebugMessageLogger::Write(int, const std::string& line) { DebugOutput(line); }

void TVEConsoleLogger::Write(int, const std::string& line) {
  // A closed or full standard output must not take the caller down: the line is dropped.
  const std::string out = line + "\n";
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    std::clearerr(stdout);
}

// --- pool -------------------------------------------------------------------------------------

namespace {

// Pools this thread is writing through right now. A sink that logs to the pool
// that called it would wait on a lock its own thread holds; that nested line is
// dropped instead. Other pools stay open to it. A plain array, not a vector:
// modules log their reports at exit, after thread-local destructors have run.
constexpr int kMaxWritingPools = 16;
thread_local const TVELoggerPoolMngr* tWritingPools[kMaxWritingPools];
thread_local int tWritingCount = 0;

bool IsWriting(const TVELoggerPoolMngr* pool) {
  return std::find(tWritingPools, tWritingPools + tWritingCount, pool) != tWritingPools + tWritingCount;
}

class TWritingGuard {
 public:
  explicit TWritingGuard(const TVELoggerPoolMngr* pool) { tWritingPools[tWritingCount++] = pool; }
  ~TWritingGuard() { --tWritingCount; }
  TWritingGuard(const TWritingGuard&) = delete;
  TWritingGuard& operator=(const TWritingGuard&) = delete;
};

}  // namespace

std::unique_lock<std::mutex> TVELoggerPoolMngr::LockList() const {
  if (IsWriting(this)) return {};
  return std::unique_lock(writeLock_);
}

void TVELoggerPoolMngr::Recount() {
  const auto live = static_cast<std::size_t>(
      std::count_if(loggers_.begin(), loggers_.end(), [](const auto& slot) { return slot != nullptr; }));
  count_.store(live + added_.size(), std::memory_order_release);
}

void TVELoggerPoolMngr::JoinChangesMadeWhileWriting(std::vector<std::unique_ptr<TVELogger>>& retired) {
  std::erase(loggers_, nullptr);
  for (auto& logger : added_) loggers_.push_back(std::move(logger));
  added_.clear();
  retired.swap(retired_);
  changedWhileWriting_ = false;
  Recount();
}

void TVELoggerPoolMngr::Log(std::string_view category, std::string_view message, int level) {
  if (count_.load(std::memory_order_acquire) == 0) return;
  if (level < 0 || level > 4 || !Gate(level)) return;
  // Sinks nested deeper than the guard can track lose the line, like a loop would.
  if (IsWriting(this) || tWritingCount == kMaxWritingPools) return;
  std::vector<std::unique_ptr<TVELogger>> retired;  // freed once the lock is let go
  const std::lock_guard guard(writeLock_);
  {
    const TWritingGuard writing(this);
    const TVELogContext context = contextSource_ ? contextSource_() : TVELogContext::Current();
    // By index: a sink may empty a slot meanwhile, but the list keeps its length.
    for (std::size_t i = 0; i < loggers_.size(); ++i) {
      TVELogger* logger = loggers_[i].get();
      if (!logger || !logger->LevelEnabled(level)) continue;
      // Logging is never the caller's failure: a sink that throws loses this line only.
      try {
        logger->Write(level, logger->Format->FormatLine(context, category, message, level));
      } catch (...) {
      }
    }
  }
  if (changedWhileWriting_) JoinChangesMadeWhileWriting(retired);
}

bool TVELoggerPool::WillLog(int level) const {
  switch (level) {
    case 0: return GetDebugEnabled();
    case 1: return GetInfoEnabled();
    case 2: return GetWarningEnabled();
    case 3: return GetErrorEnabled();
    case 4: return GetFatalEnabled();
    default: return false;
  }
}

bool TVELoggerPoolMngr::WillLog(int level) const {
  return level >= 0 && level <= 4 && Gate(level) && count_.load(std::memory_order_acquire) != 0;
}

void TVELoggerPoolMngr::AddLogger(std::unique_ptr<TVELogger> logger) {
  if (!logger) return;
  // Not while another thread writes a line through the list.
  const auto lock = LockList();
  if (IsWriting(this)) {
    added_.push_back(std::move(logger));
    changedWhileWriting_ = true;
  } else {
    loggers_.push_back(std::move(logger));
  }
  Recount();
}

std::unique_ptr<TVELogger> TVELoggerPoolMngr::RemoveLogger(const TVELogger* logger) {
  if (!logger) return nullptr;
  // Not while a line is being written to it, unless by this very thread.
  const auto lock = LockList();
  const bool writing = IsWriting(this);
  const auto slotOf = [logger](const std::unique_ptr<TVELogger>& slot) { return slot.get() == logger; };
  std::unique_ptr<TVELogger> removed;
  if (const auto it = std::find_if(loggers_.begin(), loggers_.end(), slotOf); it != loggers_.end()) {
    removed = std::move(*it);
    // The line being written walks the list by index: the empty slot goes once it is done.
    if (writing)
      changedWhileWriting_ = true;
    else
      loggers_.erase(it);
  } else if (const auto added = std::find_if(added_.begin(), added_.end(), slotOf); added != added_.end()) {
    removed = std::move(*added);
    added_.erase(added);
  }
  if (removed) Recount();
  return removed;
}

TVELogger* TVELoggerPoolMngr::Logger(std::size_t index) const {
  const auto lock = LockList();
  for (const auto* list : {&loggers_, &added_})
    for (const auto& slot : *list)
      if (slot && index-- == 0) return slot.get();
  throw std::out_of_range("TVELoggerPoolMngr::Logger: no logger at this index");
}

void TVELoggerPoolMngr::SetContextSource(std::function<TVELogContext()> source) {
  const auto lock = LockList();
  contextSource_ = std::move(source);
}

namespace {

// What the file sets up, read apart from the pool. A file that does not parse
// answers false and is named on standard error, as the log may be none; a
// fault while setting up keeps what was read before it.
bool ReadConfiguration(const fs::path& file, const fs::path& baseFolder, bool (&gates)[5],
                       std::vector<std::unique_ptr<TVELogger>>& loggers) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return true;
  try {
    std::ifstream in(file, std::ios::binary);
    if (!in) return true;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    pugi::xml_document doc;
    if (const std::string fault = ParseXMLFile(bytes, doc); !fault.empty()) {
      DebugOutput("Could not read " + file.string() + " at " + fault + "; the configuration in force is kept\n");
      return false;
    }
    const TVEXMLElement logging = doc.document_element().child("logging");
    if (!logging) return true;
    if (const TVEXMLElement ml = logging.child("pool").child("MessageLevel")) ReadLevels(ml, gates);
    for (const TVEXMLElement element : logging.child("loggers").children("logger")) {
      const std::string kind = XMLAttrText(element, "appenderType");
      const auto found = AppenderKinds().find(kind);
      if (found == AppenderKinds().end()) continue;
      std::unique_ptr<TVELogger> logger = found->second();
      logger->Configure(element, baseFolder);
      loggers.push_back(std::move(logger));
    }
  } catch (const std::exception&) {
  }
  return true;
}

}  // namespace

void TVELoggerPoolMngr::LoadConfiguration(const fs::path& file, const fs::path& baseFolder) {
  bool gates[5] = {true, true, true, true, true};
  std::vector<std::unique_ptr<TVELogger>> loggers;
  // A file broken while the program runs (edited in place) must not silence its log.
  if (!ReadConfiguration(file, baseFolder, gates, loggers)) return;
  std::vector<std::unique_ptr<TVELogger>> old;  // freed once the lock is let go
  const auto lock = LockList();
  for (int i = 0; i < 5; ++i) gates_[i].store(gates[i], std::memory_order_relaxed);
  old = std::exchange(added_, {});
  if (IsWriting(this)) {
    // From a sink: the line being written keeps the old sinks alive until it is done.
    for (auto& slot : loggers_)
      if (slot) retired_.push_back(std::move(slot));
    added_ = std::move(loggers);
    changedWhileWriting_ = true;
  } else {
    for (auto& slot : loggers_) old.push_back(std::move(slot));
    loggers_ = std::move(loggers);
  }
  Recount();
}

fs::path LoggingConfigurationFile(const fs::path& programFile) {
  fs::path name = programFile.filename();
  name.replace_extension(".logging");
  return programFile.parent_path() / "config" / name;
}

void StartLogging(TVELoggerPoolMngr& pool, const fs::path& configurationFile,
                  const fs::path& baseFolder) {
  pool.LoadConfiguration(configurationFile, baseFolder);
  if (pool.GetInfoEnabled()) {
    pool.Info("Vesk Init", "Logger Created");
    pool.Info("Vesk Init", "Added " + std::to_string(pool.LoggerCount()) + " logger");
  }
}

TVELoggerPool& VEEventLog() {
  static TVELoggerPoolMngr* pool = [] {
    static TVELoggerPoolMngr instance;
    const fs::path& program = process::ProgramFile();
    StartLogging(instance, LoggingConfigurationFile(program), program.parent_path());
    return &instance;
  }();
  return *pool;
}

}  // namespace vesk
