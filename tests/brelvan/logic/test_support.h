#pragma once
// Small helpers shared by the Brelvan logic tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "logic/modification.h"

namespace brelvan::test {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test runs of other build folders out of the way.
    dir_ = fs::temp_directory_path() / (std::string("brelvan_logic_") + info->test_suite_name() + "_" +
                                        info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  const fs::path& Dir() const { return dir_; }

 private:
  fs::path dir_;
};

struct LogEntry {
  TLogEventType type;
  std::string msg;
};

// Collects what a run logs.
struct LogCollector {
  std::vector<LogEntry> entries;
  TLogEvent Event() {
    return [this](const void*, TLogEventType type, const std::string& msg) {
      entries.push_back({type, msg});
    };
  }
  bool Has(TLogEventType type, const std::string& msg) const {
    for (const auto& e : entries)
      if (e.type == type && e.msg == msg) return true;
    return false;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.msg);
    return out;
  }
};

// One row of a corpus manifest (manifest/*.tsv): tweak, file, versions, rule,
// pass and anchor, tab-separated; "\t" in the anchor stands for a tab.
struct ManifestAnchor {
  std::string where;  // manifest file and line, for messages
  std::string tweak, file, versions, rule, pass, anchor;
};

inline std::vector<ManifestAnchor> ReadManifestFile(const fs::path& manifest) {
  std::vector<ManifestAnchor> rows;
  std::istringstream in(ReadBytes(manifest));
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (int i = 0; i < 5; ++i) {
      const auto tab = line.find('\t', start);
      cells.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
      start = tab == std::string::npos ? line.size() : tab + 1;
    }
    std::string anchor = line.substr(std::min(start, line.size()));
    for (std::size_t p = 0; (p = anchor.find("\\t", p)) != std::string::npos; ++p) anchor.replace(p, 2, "\t");
    std::replace(cells[1].begin(), cells[1].end(), '/', '\\');
    rows.push_back({manifest.filename().string() + ":" + std::to_string(number), cells[0], cells[1],
                    cells[2], cells[3], cells[4], anchor});
  }
  return rows;
}

// The rows of one manifest by tweak, in file order.
inline std::map<std::string, std::vector<ManifestAnchor>> ManifestByTweak(const fs::path& manifest) {
  std::map<std::string, std::vector<ManifestAnchor>> byTweak;
  for (auto& row : ReadManifestFile(manifest)) byTweak[row.tweak].push_back(std::move(row));
  return byTweak;
}

}  // namespace brelvan::test
