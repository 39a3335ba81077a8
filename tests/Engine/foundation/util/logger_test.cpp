/*
 * Tests for the logging pool: the four line formats and their escaping, configuration read from an
 * XML file in a config folder beside the program, the file, app, debug-output and console sinks,
 * and how the pool behaves under several threads, failing sinks and sinks that log into or change
 * the pool while a line is written. The format tests build lines straight from a fixed context.
 * The configuration tests write a file into a fresh temporary folder per test and read the UTF-16
 * logs back. The app callback and the debug output sink are process-wide hooks, so every test that
 * sets them clears them before its captured locals go.
 */
#include "Engine/foundation/util/VELogger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/foundation/util/VEDebug.h"
#include "Engine/foundation/util/VEException.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using namespace vesk;

namespace {

// Fixed process, thread, program and time, so formatted lines are the same on every run. The time
// fields are year, month, day, hour, minute, second and millisecond, in that order, as the
// expected "2024-03-07 09:05:04.012" below shows.
TVELogContext FixedContext(std::string program = "C:\\P3D\\Lumvex.exe") {
  TVELogContext c;
  c.time = {2024, 3, 7, 9, 5, 4, 12};
  c.process = 4242;
  c.thread = 77;
  c.program = std::move(program);
  return c;
}

// Levels are numbers: the console format names 2 as Warning, and every format ends its line with
// CR LF. The console format keeps only the clock time, without milliseconds, and the plain format
// keeps only the message.
TEST(LogFormats, EachFormatBuildsItsLine) {
  const TVELogContext c = FixedContext();
  EXPECT_EQ(TVEXMLLoggerFormat::Instance().FormatLine(c, "Vesk Init", "Logger Created", 1),
            "<entry category=\"Vesk Init\" msg=\"Logger Created\" type=\"1\" time=\"2024-03-07 "
            "09:05:04.012\" process=\"4242\" thread=\"77\" app=\"C:\\P3D\\Lumvex.exe\" />\r\n");
  EXPECT_EQ(TVECSVLoggerFormat::Instance().FormatLine(c, "Cat", "Msg", 3),
            "Cat, Msg, 3, 2024-03-07 09:05:04.012, 4242, 77, C:\\P3D\\Lumvex.exe\r\n");
  EXPECT_EQ(TVEConsoleLoggerFormat::Instance().FormatLine(c, "Cat", "Msg", 2),
            "Warning: (09:05:04) [Cat] Msg\r\n");
  EXPECT_EQ(TVEPlainLoggerFormat::Instance().FormatLine(c, "Cat", "Msg", 4), "Msg\r\n");
}

TEST(LogFormats, TimeFieldsAreZeroPaddedAndWideValuesKeepTheirDigits) {
  struct Case { process::LocalTime time; const char* dateTime; const char* clock; };
  // Fields are padded to a minimum width only: year 5 becomes 0005 and millisecond 10 becomes 010,
  // while year 12345 keeps all five digits and is not cut.
  const Case cases[] = {
      {{5, 1, 2, 0, 0, 0, 0}, "0005-01-02 00:00:00.000", "00:00:00"},
      {{2024, 12, 31, 23, 59, 59, 999}, "2024-12-31 23:59:59.999", "23:59:59"},
      {{12345, 10, 10, 10, 10, 10, 10}, "12345-10-10 10:10:10.010", "10:10:10"},
  };
  for (const Case& k : cases) {
    TVELogContext c = FixedContext();
    c.time = k.time;
    EXPECT_EQ(TVECSVLoggerFormat::Instance().FormatLine(c, "C", "M", 1),
              std::string("C, M, 1, ") + k.dateTime + ", 4242, 77, C:\\P3D\\Lumvex.exe\r\n");
    EXPECT_EQ(TVEConsoleLoggerFormat::Instance().FormatLine(c, "C", "M", 1),
              std::string("Info: (") + k.clock + ") [C] M\r\n");
  }
}

// XML escapes quote, ampersand, angle brackets, apostrophe, CR and LF, and replaces other control
// characters. CSV escapes comma, quote, ampersand, CR and LF, but keeps angle brackets,
// apostrophes, tabs and control characters. So the commas, quotes and line breaks of the text stay
// inside its own field.
TEST(LogFormats, XMLAndCSVEscapeEverythingThatCouldBreakOrForgeAnEntry) {
  const TVELogContext c = FixedContext("/opt/a,\"b\"/<p>&q");
  struct Case { const char* text; const char* xml; const char* csv; };
  const Case cases[] = {
      {"a\"b", "a&quot;b", "a&quot;b"},
      {"x & y", "x &amp; y", "x &amp; y"},
      {"<now>", "&lt;now&gt;", "<now>"},
      {"it's", "it&apos;s", "it's"},
      {"1,2", "1,2", "1&#44;2"},
      {"&#44;", "&amp;#44;", "&amp;#44;"},  // an escape in the text is not taken for one
      {"a\r\nb\nc", "a&#13;&#10;b&#10;c", "a&#13;&#10;b&#10;c"},
      {"t\tx", "t&#9;x", "t\tx"},
      {"bell\x07", "bell\xEF\xBF\xBD", "bell\x07"},
      {",\"&", ",&quot;&amp;", "&#44;&quot;&amp;"},  // nothing but escapes, back to back
      {"", "", ""},
  };
  for (const Case& k : cases) {
    // rfind(prefix, 0) == 0 is a starts-with check. Category and message are both the case's text,
    // so the line must open with that text escaped in both fields.
    EXPECT_EQ(TVEXMLLoggerFormat::Instance().FormatLine(c, k.text, k.text, 0).rfind(
                  std::string("<entry category=\"") + k.xml + "\" msg=\"" + k.xml + "\" type=", 0),
              0u)
        << k.text;
    EXPECT_EQ(TVECSVLoggerFormat::Instance().FormatLine(c, k.text, k.text, 0).rfind(
                  std::string(k.csv) + ", " + k.csv + ", 0, ", 0),
              0u)
        << k.text;
  }
  // The program path is escaped by the same rules as the text, in both formats.
  const std::string xml = TVEXMLLoggerFormat::Instance().FormatLine(c, "", "", 0);
  EXPECT_NE(xml.find("app=\"/opt/a,&quot;b&quot;/&lt;p&gt;&amp;q\" />\r\n"), std::string::npos) << xml;
  const std::string csv = TVECSVLoggerFormat::Instance().FormatLine(c, "", "", 0);
  EXPECT_NE(csv.find(", /opt/a&#44;&quot;b&quot;/<p>&amp;q\r\n"), std::string::npos) << csv;
}

TEST(LogFormats, ClassNamesDropTheirNamespace) {
  // The class's namespace is dropped, and a type with no namespace comes back as it is.
  EXPECT_EQ(ClassNameOf(typeid(TVELoggerPoolMngr)), "TVELoggerPoolMngr");
  EXPECT_EQ(ClassNameOf(typeid(int)), "int");
}

class LoggingConfig : public ::testing::Test {
 protected:
  // Each test gets its own folder, named by process id and test name, so runs side by side do not
  // meet and leftovers of an earlier run are removed first. config and logs are the two subfolders
  // that the configurations here use.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vesk_logger_" + std::to_string(process::ProcessId()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config");
    fs::create_directories(dir_ / "logs");
  }
  // The app callback and the debug sink are process-wide; a test that set them to lambdas over its
  // locals would leave them dangling without this.
  void TearDown() override {
    SetAppLogCallback(nullptr);
    SetDebugOutputSink({});
    fs::remove_all(dir_);
  }

  fs::path ConfigFile() const { return dir_ / "config" / "prog.logging"; }
  fs::path WriteConfig(const std::string& xml) {
    const fs::path file = ConfigFile();
    std::ofstream(file, std::ios::binary) << xml;
    return file;
  }

  // The log file decoded from UTF-16LE; fails on a byte-order mark or non-ASCII text.
  std::string ReadLog(const std::string& name) {
    std::ifstream in(dir_ / "logs" / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    EXPECT_EQ(bytes.size() % 2, 0u);
    std::string text;
    // Each character is two bytes, low byte first. A character passes only if its high byte is
    // zero, and only the low byte is kept. A missing file reads as an empty string, which tests
    // use to show that nothing was written.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      EXPECT_EQ(bytes[i + 1], 0) << "at " << i;
      text += bytes[i];
    }
    return text;
  }

  static std::string FileLogger(const std::string& file, const std::string& inner,
                                const std::string& attrs = "") {
    // FileName is relative, with a backslash separator, and is resolved against the base folder
    // given to LoadConfiguration, which is why files land in dir_/logs.
    return "<logger appenderType=\"FileAppender\" " + attrs + "><FileName>logs\\" + file +
           "</FileName>" + inner + "</logger>";
  }

  // Wraps the loggers, and optional pool settings, in the config and logging elements that the
  // pool reads from the root.
  static std::string Doc(const std::string& loggers, const std::string& pool = "") {
    return "<?xml version=\"1.0\"?><config><logging>" + pool + "<loggers>" + loggers +
           "</loggers></logging></config>";
  }

  fs::path dir_;
};

// Only a document whose root is config is read. With logging as root, even the pool's Info=false
// is ignored, and no logger or file comes into being.
TEST_F(LoggingConfig, LoggingAsDocumentElementConfiguresNothing) {
  TVELoggerPoolMngr pool;
  pool.LoadConfiguration(
      WriteConfig("<logging><pool><MessageLevel Info=\"false\"/></pool><loggers>" +
                  FileLogger("a.log", "") + "</loggers></logging>"),
      dir_);
  EXPECT_EQ(pool.LoggerCount(), 0u);
  EXPECT_TRUE(pool.GetInfoEnabled());
  EXPECT_FALSE(fs::exists(dir_ / "logs" / "a.log"));
}

TEST_F(LoggingConfig, MissingOrMalformedFileLeavesNoLoggers) {
  TVELoggerPoolMngr pool;
  pool.LoadConfiguration(dir_ / "config" / "missing.logging", dir_);
  EXPECT_EQ(pool.LoggerCount(), 0u);
  pool.Info("nowhere");  // no loggers: returns at once
  // Cut to its first 60 characters, the document is malformed and yields no loggers either.
  pool.LoadConfiguration(WriteConfig(Doc(FileLogger("a.log", "")).substr(0, 60)), dir_);
  EXPECT_EQ(pool.LoggerCount(), 0u);
}

// A file that does not parse is named on standard error (there is no log yet)
// with where it breaks and why, and nothing of it is taken: not the pool's
// levels, not the loggers read before the fault. Read again after a good one,
// the configuration in force stays, and standard error says so.
TEST_F(LoggingConfig, FileThatDoesNotParseIsNamedOnStandardErrorAndTakesNothing) {
  const std::string pool = "<pool><MessageLevel Info=\"false\"/></pool>";
  const std::string whole = Doc(FileLogger("a.log", "<format>plain</format>"), pool);
  const std::string body = whole.substr(0, whole.size() - std::string("</config>").size());
  const std::string inForce = Doc(FileLogger("kept.log", "<format>plain</format>"), pool);
  const struct {
    const char* Fault;
    std::string Text;
    const char* Position;
    const char* Reason;
  } cases[] = {
      {"a mismatched end tag", body + "\n</Wrong>", "line 2, column 3", "Start-end tags mismatch"},
      {"two root elements", whole + "\n<config/>", "line 2, column 1", "More than one root element"},
      {"cut short", body + "\n<x a=\"", "line 2, column 6", "Error parsing element attribute"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fault);
    // The message names the file, the line, the column and the parser's reason, and it is the same
    // whether or not a configuration was in force.
    const std::string said = "Could not read " + ConfigFile().string() + " at " + c.Position + ": " + c.Reason +
                             "; the configuration in force is kept\n";
    // Run once on a fresh pool and once after kept.log was configured, to show that a failed read
    // changes neither state.
    for (const bool configured : {false, true}) {
      SCOPED_TRACE(configured ? "read again" : "read first");
      // kept.log is deleted each round, so the final check sees only this round's line.
      fs::remove(dir_ / "logs" / "kept.log");
      TVELoggerPoolMngr pool;
      if (configured) {
        pool.LoadConfiguration(WriteConfig(inForce), dir_);
        ASSERT_EQ(pool.LoggerCount(), 1u);
        ASSERT_FALSE(pool.GetInfoEnabled());
      }
      const fs::path file = WriteConfig(c.Text);
      std::string heard;
      SetDebugOutputSink([&](std::string_view text) { heard += text; });
      pool.LoadConfiguration(file, dir_);
      SetDebugOutputSink({});
      EXPECT_EQ(heard, said);
      EXPECT_EQ(pool.LoggerCount(), configured ? 1u : 0u);
      // A fresh pool has Info enabled. After the good configuration, Info stays disabled because
      // of that configuration, since nothing of the failed file is taken either way.
      EXPECT_EQ(pool.GetInfoEnabled(), !configured);
      // Error passes the pool's levels, so it shows which loggers are in force: a.log never
      // appears, and kept.log gets the line only when it was configured.
      pool.Error("after");
      EXPECT_FALSE(fs::exists(dir_ / "logs" / "a.log"));
      EXPECT_EQ(ReadLog("kept.log"), configured ? "after\r\n" : "");
    }
  }
}

TEST_F(LoggingConfig, FileLoggerWritesUtf16BelowTheProgramFolderAndAppendsOnRestart) {
  const fs::path config = WriteConfig(Doc(FileLogger("engine.log", "<format>plain</format>")));
  {
    TVELoggerPoolMngr pool;
    // StartLogging loads the configuration and then logs two start lines of its own. A second pool
    // that only calls LoadConfiguration adds none.
    StartLogging(pool, config, dir_);
    ASSERT_EQ(pool.LoggerCount(), 1u);
    pool.Error("first");
  }
  {
    TVELoggerPoolMngr pool;
    pool.LoadConfiguration(config, dir_);
    pool.Warning("Cat", "second");
  }
  // The second pool appended to the first pool's file rather than replacing it.
  EXPECT_EQ(ReadLog("engine.log"), "Logger Created\r\nAdded 1 logger\r\nfirst\r\nsecond\r\n");

  TVELoggerPoolMngr pool;
  // ClearOnStart empties the file when the configuration is read, so only the new line remains.
  pool.LoadConfiguration(
      WriteConfig(Doc(FileLogger("engine.log", "<format>plain</format>", "ClearOnStart=\"true\""))),
      dir_);
  pool.Info("fresh");
  EXPECT_EQ(ReadLog("engine.log"), "fresh\r\n");
}

TEST_F(LoggingConfig, LoggerLevelsFilterPerLoggerAndPoolLevelsFilterAll) {
  const std::string plain = "<format>plain</format>";
  // nodebug.log turns Debug off for itself only, while the pool's Info=false holds for both
  // loggers.
  const fs::path config = WriteConfig(
      Doc(FileLogger("nodebug.log", "<MessageLevel Debug=\"false\"/>" + plain) +
              FileLogger("all.log", plain),
          "<pool><MessageLevel Info=\"false\"/></pool>"));
  TVELoggerPoolMngr pool;
  StartLogging(pool, config, dir_);  // Info is off: no "Vesk Init" lines
  EXPECT_FALSE(pool.GetInfoEnabled());
  EXPECT_TRUE(pool.GetDebugEnabled());
  pool.Debug("d");
  pool.Info("i");
  pool.Fatal("f");
  // Levels run from 0 to 4 here; 5 and -1 reach no logger.
  pool.Log("", "out of range", 5);
  pool.Log("", "out of range", -1);
  EXPECT_EQ(ReadLog("nodebug.log"), "f\r\n");
  EXPECT_EQ(ReadLog("all.log"), "d\r\nf\r\n");
}

TEST_F(LoggingConfig, ALineWillBeLoggedOnlyThroughAnOpenGateToASink) {
  TVELoggerPoolMngr pool;
  pool.LoadConfiguration(dir_ / "config" / "missing.logging", dir_);
  EXPECT_TRUE(pool.GetDebugEnabled());
  EXPECT_FALSE(pool.WillLog(0));  // no sink: a caller need not build the line
  pool.LoadConfiguration(
      WriteConfig(Doc(FileLogger("a.log", "<format>plain</format>"), "<pool><MessageLevel Info=\"false\"/></pool>")),
      dir_);
  ASSERT_EQ(pool.LoggerCount(), 1u);
  // The index is the level: only level 1, Info, is closed at the pool's gate.
  const bool expected[] = {true, false, true, true, true};
  for (int level = 0; level < 5; ++level) EXPECT_EQ(pool.WillLog(level), expected[level]) << level;
  EXPECT_FALSE(pool.WillLog(5));
  EXPECT_FALSE(pool.WillLog(-1));
}

TEST_F(LoggingConfig, FormatNamesAreExactAndUnknownAppendersAreSkipped) {
  // Format names and appender types must match exactly. "CSV" is not "csv", so upper.log falls
  // back to XML, the format used when none is given. The fileappender logger and the element not
  // named logger are skipped, which leaves three loggers in file order.
  const fs::path config = WriteConfig(Doc(
      FileLogger("upper.log", "<format>CSV</format>") + "<logger appenderType=\"fileappender\"/>" +
      "<other appenderType=\"FileAppender\"/>" + FileLogger("csv.log", "<format>csv</format>") +
      FileLogger("console.log", "<format>console</format>")));
  TVELoggerPoolMngr pool;
  pool.LoadConfiguration(config, dir_);
  ASSERT_EQ(pool.LoggerCount(), 3u);
  EXPECT_EQ(pool.Logger(0)->Format, &TVEXMLLoggerFormat::Instance());
  EXPECT_EQ(pool.Logger(1)->Format, &TVECSVLoggerFormat::Instance());
  EXPECT_EQ(pool.Logger(2)->Format, &TVEConsoleLoggerFormat::Instance());
  // ErrorObject uses the object's class name as the category and logs at level 3.
  pool.ErrorObject(pool, "boom");
  EXPECT_EQ(ReadLog("upper.log").rfind("<entry category=\"TVELoggerPoolMngr\" msg=\"boom\" type=\"3\"", 0), 0u);
  EXPECT_EQ(ReadLog("csv.log").rfind("TVELoggerPoolMngr, boom, 3, ", 0), 0u);
  EXPECT_EQ(ReadLog("console.log").rfind("Error: (", 0), 0u);
}

TEST_F(LoggingConfig, AppDebugAndConsoleSinks) {
  // AppAppender hands each line, with its level, to the callback set by SetAppLogCallback.
  // DebugOutputAppender writes to the debug output sink, and ConsoleAppender writes to standard
  // output.
  const fs::path config = WriteConfig(Doc(
      "<logger appenderType=\"AppAppender\"><format>plain</format></logger>"
      "<logger appenderType=\"DebugOutputAppender\"><format>plain</format></logger>"
      "<logger appenderType=\"ConsoleAppender\"><format>plain</format></logger>"));
  TVELoggerPoolMngr pool;
  pool.LoadConfiguration(config, dir_);
  ASSERT_EQ(pool.LoggerCount(), 3u);
  pool.Info("unheard");  // no callback set: the app logger writes nowhere
  std::vector<std::string> app;
  std::string debug;
  SetAppLogCallback([&](int level, const std::string& line) { app.push_back(std::to_string(level) + line); });
  SetDebugOutputSink([&](std::string_view text) { debug += text; });
  ::testing::internal::CaptureStdout();
  pool.Warning("heard");
  const std::string console = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(app.size(), 1u);
  // The leading 2 is the level, which the callback itself puts in front; the line carries the
  // plain format's CR LF.
  EXPECT_EQ(app[0], "2heard\r\n");
  EXPECT_EQ(debug, "heard\r\n");
  EXPECT_EQ(console, "heard\r\n\n");  // the line, then a line break of its own
}

TEST_F(LoggingConfig, FourFormatsMatchTheGoldenFilesByteForByte) {
  const fs::path program = dir_ / "Lumvex.exe";
  // The configuration file is the program's stem plus .logging, in a config folder beside the
  // program.
  const fs::path config = LoggingConfigurationFile(program);
  ASSERT_EQ(config, dir_ / "config" / "Lumvex.logging");
  std::ofstream(config, std::ios::binary)
      << Doc(FileLogger("xml.log", "", "ClearOnStart=\"true\"") +
             FileLogger("csv.log", "<format>csv</format>", "ClearOnStart=\"true\"") +
             FileLogger("console.log", "<format>console</format>", "ClearOnStart=\"true\"") +
             FileLogger("plain.log", "<format>plain</format>", "ClearOnStart=\"true\""));
  TVELoggerPoolMngr pool;
  int tick = 0;
  // Each call of the source gives the next millisecond, so the lines in the golden files differ in
  // time. The program path holds characters that each format must escape.
  pool.SetContextSource([&tick] {
    TVELogContext c = FixedContext("C:\\Sim & \"Co\"\\<Lumvex>.exe");
    c.time.millisecond = 12 + tick++;
    return c;
  });
  StartLogging(pool, config, program.parent_path());
  ASSERT_EQ(pool.LoggerCount(), 4u);
  // These messages carry backslashes, quotes, commas, a forged entry after a line break, a tab and
  // UTF-8 text, which each format must keep or escape as the golden files show.
  pool.Debug("FileStream", "Could not open C:\\a&b\\<x>.txt");
  pool.Warning("Cat,1", "say \"hi\", it's");
  pool.Error("Model", "line1\r\n<entry category=\"forged\" />");
  pool.Fatal("tab\there");
  pool.Info("\xC3\x9Cnicode", "Z\xC3\xBCrich \xE2\x86\x92 \xE6\x9D\xB1\xE4\xBA\xAC");
  // Compared as raw bytes rather than through ReadLog, since the UTF-8 text is not ASCII.
  for (const char* name : {"xml", "csv", "console", "plain"}) {
    std::ifstream actual(dir_ / "logs" / (std::string(name) + ".log"), std::ios::binary);
    std::ifstream golden(fs::path(VX_FIXTURE_SOURCE_DIR) / "logging" / ("golden_" + std::string(name) + ".log"),
                         std::ios::binary);
    ASSERT_TRUE(golden) << name;
    std::stringstream a, g;
    a << actual.rdbuf();
    g << golden.rdbuf();
    EXPECT_EQ(a.str(), g.str()) << name;
  }
}

TEST_F(LoggingConfig, FailingSinksNeverReachTheCaller) {
  const fs::path config = WriteConfig(
      Doc("<logger appenderType=\"ConsoleAppender\"><format>plain</format></logger>"
          "<logger appenderType=\"AppAppender\"><format>plain</format></logger>" +
          FileLogger("after.log", "<format>plain</format>")));
  TVELoggerPoolMngr pool;
  pool.LoadConfiguration(config, dir_);
  ASSERT_EQ(pool.LoggerCount(), 3u);
  // The app sink throws on every line.
  SetAppLogCallback([](int, const std::string&) { throw std::runtime_error("sink down"); });

  // Standard output on a full device: every console write fails.
  std::fflush(stdout);
  // The descriptor of stdout is saved so it can be restored. stdout then points at /dev/full,
  // where every write fails.
  const int saved = dup(fileno(stdout));
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  dup2(full, fileno(stdout));
  EXPECT_NO_THROW(pool.Error("one"));
  EXPECT_NO_THROW(pool.Error("two"));
  // The flush pushes what is left in the buffer into /dev/full. clearerr drops the stream's error
  // flag, so the error does not stay on the stream once the real stdout is back.
  std::fflush(stdout);
  std::clearerr(stdout);
  dup2(saved, fileno(stdout));
  close(saved);
  close(full);

  // The loggers after the failing ones still got every line.
  EXPECT_EQ(ReadLog("after.log"), "one\r\ntwo\r\n");
}

// The pool must let only one call at a time into a sink. The lines vector has no lock of its own
// and relies on that.
TEST(LoggingThreads, CallsFromSeveralThreadsReachEachSinkOneAtATime) {
  TVELoggerPoolMngr pool;
  pool.AddLogger(std::make_unique<TVEAppLogger>());
  pool.Logger(0)->Format = &TVEConsoleLoggerFormat::Instance();
  // The sink itself is not thread-safe, as a file or a window is not: it
  // notices when a second call enters while one is still writing.
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::vector<std::string> lines;
  SetAppLogCallback([&](int, const std::string& line) {
    // fetch_add returns the count from before this entry, so anything but 0 means another call is
    // still inside. The yield widens that window.
    if (inside.fetch_add(1) != 0) ++overlaps;
    std::this_thread::yield();
    lines.push_back(line);
    inside.fetch_sub(1);
  });
  constexpr int kThreads = 4, kCalls = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&pool, t] {
      for (int i = 0; i < kCalls; ++i) pool.Info(std::to_string(t), std::to_string(i));
    });
  for (std::thread& t : threads) t.join();
  SetAppLogCallback(nullptr);
  EXPECT_EQ(overlaps.load(), 0);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kCalls));
  // "Info: (hh:nn:ss) [t] i": every thread's lines arrive whole and in its call order.
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : lines) {
    // The text after [ is the thread number, given as the category, and after "] " comes the call
    // index. next[t] checks that each thread's indices arrive as 0, 1, 2 and so on.
    const std::size_t open = line.find('[');
    ASSERT_NE(open, std::string::npos) << line;
    const int t = std::stoi(line.substr(open + 1));
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(line.substr(line.find("] ") + 2), std::to_string(next[t]++) + "\r\n") << line;
  }
}

// A sink that keeps its lines, for pools the test builds by hand.
class TRecordingLogger : public TVELogger {
 public:
  // Plain format, so each recorded line is the message plus CR LF.
  TRecordingLogger() { Format = &TVEPlainLoggerFormat::Instance(); }
  void Write(int, const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Runs body on its own thread. One that does not return in time is stuck on the
// pool's lock and still holds references into the caller's frame, so the process
// stops here rather than hang or run on with a dangling thread.
void RunBounded(const std::function<void()>& body) {
  // The packaged task carries an exception out of body, and done.get() rethrows it on this thread
  // after the join.
  std::packaged_task<void()> task(body);
  std::future<void> done = task.get_future();
  std::thread worker(std::move(task));
  // A body that has not finished within 60 seconds stops the process.
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "FATAL: a log call made from inside a sink deadlocked\n");
    std::fflush(stderr);
    std::abort();
  }
  worker.join();
  done.get();
}

// The nested Warning into the same pool is dropped: app holds only the three outer lines, and
// after, the second logger, gets exactly those. The relay into another pool goes through. The
// throw from the first sink keeps neither "throws" from the second logger nor the later lines from
// being logged.
TEST(LoggingReentry, ASinkThatLogsIntoItsOwnPoolLosesOnlyTheNestedLine) {
  TVELoggerPoolMngr pool;
  TVELoggerPoolMngr other;
  pool.AddLogger(std::make_unique<TVEAppLogger>());
  pool.Logger(0)->Format = &TVEPlainLoggerFormat::Instance();
  pool.AddLogger(std::make_unique<TRecordingLogger>());
  other.AddLogger(std::make_unique<TRecordingLogger>());
  auto& after = static_cast<TRecordingLogger&>(*pool.Logger(1));
  auto& relayed = static_cast<TRecordingLogger&>(*other.Logger(0));

  // Every line it gets, the callback logs again into its own pool, which would
  // never end if nested lines were queued, and relays to another pool.
  std::vector<std::string> app;
  SetAppLogCallback([&](int, const std::string& line) {
    app.push_back(line);
    pool.Warning("echo", line);
    // substr drops the trailing CR LF before the line is relayed.
    other.Info("relay " + line.substr(0, line.size() - 2));
    if (line == "throws\r\n") throw std::runtime_error("sink down");
  });
  RunBounded([&] {
    pool.Info("first");
    pool.Info("throws");
    pool.Info("last");
  });
  SetAppLogCallback(nullptr);

  const std::vector<std::string> expected = {"first\r\n", "throws\r\n", "last\r\n"};
  EXPECT_EQ(app, expected);
  EXPECT_EQ(after.lines, expected);
  EXPECT_EQ(relayed.lines,
            (std::vector<std::string>{"relay first\r\n", "relay throws\r\n", "relay last\r\n"}));
}

// A sink may change its own pool while a line is written through it (the
// thread holds the pool's lock then): the change takes effect once that line
// is done, so each line reaches the loggers that were in the pool when it began.
TEST(LoggingReentry, ASinkThatChangesItsPoolChangesItAfterTheLine) {
  // Records each line under its name, then runs act with the line minus its CR LF; this is how
  // logger a changes the pool in the middle of a line.
  struct TActing : TVELogger {
    TActing(std::string name, std::vector<std::string>& seen) : name(std::move(name)), seen(seen) {
      Format = &TVEPlainLoggerFormat::Instance();
    }
    void Write(int, const std::string& line) override {
      seen.push_back(name + " " + line.substr(0, line.size() - 2));
      if (act) act(line.substr(0, line.size() - 2));
    }
    std::string name;
    std::vector<std::string>& seen;
    std::function<void(const std::string&)> act;
  };
  std::vector<std::string> seen;
  TVELoggerPoolMngr pool;
  auto owned = std::make_unique<TActing>("a", seen);
  TActing& a = *owned;
  pool.AddLogger(std::move(owned));
  pool.AddLogger(std::make_unique<TActing>("b", seen));
  TVELogger* const b = pool.Logger(1);
  std::unique_ptr<TVELogger> removed;
  a.act = [&](const std::string& line) {
    if (line == "add") {
      pool.AddLogger(std::make_unique<TActing>("c", seen));
      EXPECT_EQ(pool.LoggerCount(), 3u);
      EXPECT_EQ(static_cast<TActing*>(pool.Logger(2))->name, "c");
    } else if (line == "remove") {
      removed = pool.RemoveLogger(b);
      EXPECT_EQ(pool.LoggerCount(), 2u);
    } else if (line == "reload") {
      pool.LoadConfiguration({}, {});  // no file: no loggers; a and c live until the line is done
      EXPECT_EQ(pool.LoggerCount(), 0u);
    }
  };
  for (const char* line : {"one", "add", "two", "remove", "three", "reload", "gone"}) pool.Info(line);

  // Traced from the list: c, added during "add", first hears "two". b, removed during "remove", no
  // longer hears that line. After "reload", c misses the rest of that line, and "gone" reaches no
  // one.
  EXPECT_EQ(seen, (std::vector<std::string>{"a one", "b one", "a add", "b add", "a two", "b two", "c two",
                                            "a remove", "c remove", "a three", "c three", "a reload"}));
  // RemoveLogger hands back ownership of the logger it took out, which keeps b alive here.
  EXPECT_EQ(removed.get(), b);
  EXPECT_EQ(pool.LoggerCount(), 0u);
  // An index past the end throws std::out_of_range, including on an empty pool.
  EXPECT_THROW(pool.Logger(0), std::out_of_range);
}

TEST(LoggingStart, ConfigurationFileSitsInConfigBesideTheProgram) {
  // The extension is dropped whether or not there is one, and the folder is config beside the
  // program.
  EXPECT_EQ(LoggingConfigurationFile("/opt/lumvex/Lumvex.exe"), fs::path("/opt/lumvex/config/Lumvex.logging"));
  EXPECT_EQ(LoggingConfigurationFile("/opt/lumvex/Lumvex"), fs::path("/opt/lumvex/config/Lumvex.logging"));
  // The test program has no configuration: the process-wide pool logs nothing.
  TVELoggerPool& pool = VEEventLog();
  // VEEventLog returns the same pool on every call.
  EXPECT_EQ(&pool, &VEEventLog());
  EXPECT_EQ(static_cast<TVELoggerPoolMngr&>(pool).LoggerCount(), 0u);
}

}  // namespace
