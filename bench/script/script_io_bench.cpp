// Script I/O classes against their plain baselines: appending 10,000,000 short
// texts to a TStringBuilder against std::u16string appends; ReadLine over a
// 50 MB Windows-1252 file through TStreamReader against one sized read split
// at line breaks and decoded with the same table; TStringList.Sort of 200,000
// strings against std::sort with the same comparison.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../common/bench_ratio.h"
#include "Engine/scriptlib/QelIncCollections.h"
#include "Engine/scriptlib/QelIncStringBuilder.h"
#include "Engine/scriptlib/QelIncTextReader.h"
#include "platform/unicode.h"

using namespace vesk;

namespace {

constexpr std::size_t kAppends = 10'000'000;
const char16_t* const kPieces[] = {u"a", u"key", u"=", u"value", u", ", u"x12", u"\u00e9t\u00e9", u"\r\n"};

void BM_StringBuilderAppend(benchmark::State& state) {
  for (auto _ : state) {
    TQelStringBuilder sb;
    for (std::size_t i = 0; i < kAppends; ++i) sb.Builder.Append(std::u16string_view(kPieces[i & 7]));
    benchmark::DoNotOptimize(sb.Builder.Length());
  }
}
BENCHMARK(BM_StringBuilderAppend)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_U16StringAppend(benchmark::State& state) {
  for (auto _ : state) {
    std::u16string s;
    for (std::size_t i = 0; i < kAppends; ++i) s += std::u16string_view(kPieces[i & 7]);
    benchmark::DoNotOptimize(s.size());
  }
}
BENCHMARK(BM_U16StringAppend)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where the lines file went, removed at the end (empty when no case needed it).
std::filesystem::path g_dir;

// 50 MB of lines from 0 to 120 bytes of every Windows-1252 byte but the
// breaks, ended by CR LF, and now and then by a lone LF or CR.
const std::filesystem::path& LinesFile() {
  static const std::filesystem::path path = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("vx_script_io_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::mt19937 random(68);
    std::string bytes;
    bytes.reserve(51u * 1024 * 1024);
    while (bytes.size() < 50u * 1024 * 1024) {
      const std::size_t n = random() % 121;
      for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(0x20 + random() % 0xE0);
        bytes += static_cast<char>(b);
      }
      const unsigned r = random() % 16;
      bytes += r == 0 ? "\n" : r == 1 ? "\r" : "\r\n";
    }
    std::ofstream(dir / "lines.txt", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    QelSetScriptFileRoots({{dir, false}});
    g_dir = dir;
    return dir / "lines.txt";
  }();
  return path;
}

void BM_StreamReaderReadLine(benchmark::State& state) {
  LinesFile();
  for (auto _ : state) {
    TQelStreamReader reader(QelOpenFileStream(u"lines.txt", QelFileMode::Read), true);
    std::size_t lines = 0, units = 0;
    while (!reader.EndOfStream()) {
      const std::u16string line = reader.ReadLine();
      ++lines;
      units += line.size();
    }
    benchmark::DoNotOptimize(lines + units);
  }
}
BENCHMARK(BM_StreamReaderReadLine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SizedReadSplit(benchmark::State& state) {
  const auto& table = uQelIncTextReader::AnsiTable();
  LinesFile();
  // Kept across runs: faulting 50 MB of fresh pages in on every run would
  // measure the machine's memory load, not the read.
  std::string bytes;
  for (auto _ : state) {
    const int fd = open(LinesFile().c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    fstat(fd, &st);
    bytes.resize(static_cast<std::size_t>(st.st_size));
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t got = read(fd, bytes.data() + at, bytes.size() - at);
      if (got <= 0) break;
      at += static_cast<std::size_t>(got);
    }
    close(fd);
    std::size_t lines = 0, units = 0;
    for (std::size_t at = 0; at < bytes.size();) {
      std::size_t end = at;
      while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
      std::u16string line(end - at, u'\0');
      for (std::size_t k = at; k < end; ++k) line[k - at] = table[static_cast<unsigned char>(bytes[k])];
      ++lines;
      units += line.size();
      at = end + (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n' ? 2 : 1);
    }
    benchmark::DoNotOptimize(lines + units);
  }
}
BENCHMARK(BM_SizedReadSplit)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200,000 words of 3 to 12 letters in mixed case, some with accents.
const std::vector<std::u16string>& Words() {
  static const std::vector<std::u16string> words = [] {
    std::mt19937 random(200);
    const std::u16string letters = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\u00e9\u00c9\u00fc\u00dc";
    std::vector<std::u16string> out(200'000);
    for (auto& w : out)
      for (std::size_t n = 3 + random() % 10; n > 0; --n) w += letters[random() % letters.size()];
    return out;
  }();
  return words;
}

void BM_StringListSort(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TQelScriptStringList list;
    for (const auto& w : Words()) list.Items.push_back({w, 0});
    state.ResumeTiming();
    list.Sort();
    benchmark::DoNotOptimize(list.Items.data());
  }
}
BENCHMARK(BM_StringListSort)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StdSort(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::u16string> words = Words();
    state.ResumeTiming();
    std::sort(words.begin(), words.end(), [](const std::u16string& a, const std::u16string& b) {
      return platform::UnicodeCompare(a, b, true) < 0;
    });
    benchmark::DoNotOptimize(words.data());
  }
}
BENCHMARK(BM_StdSort)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const int status = vxbench::RunWithRatios(
      argc, argv,
      {{"TStringBuilder 10,000,000 appends, vs std::u16string", "BM_StringBuilderAppend/real_time",
        "BM_U16StringAppend/real_time", true, 0.8},
       {"TStreamReader.ReadLine 50 MB, vs sized read and split", "BM_StreamReaderReadLine/real_time",
        "BM_SizedReadSplit/real_time", true, 0.5},
       {"TStringList.Sort 200,000, vs std::sort", "BM_StringListSort/real_time", "BM_StdSort/real_time", true,
        0.8}});
  std::error_code ignored;
  if (!g_dir.empty()) std::filesystem::remove_all(g_dir, ignored);
  return status;
}
