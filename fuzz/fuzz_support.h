#pragma once
// Helpers shared by the fuzz targets. A target that finds a broken promise
// (a round trip that changes bytes, a result that contradicts itself) calls
// Fail, which aborts, so libFuzzer and the corpus replay both report it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vxfuzz {

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz target: %s\n", what);
  std::abort();
}

inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process for targets whose parser reads files; it is
// removed when the process ends normally.
inline const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path folder = [] {
    auto dir = std::filesystem::temp_directory_path() / ("vx_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    static struct Remover {
      std::filesystem::path dir;
      ~Remover() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
      }
    } remover{dir};
    return dir;
  }();
  return folder;
}

inline std::filesystem::path WriteScratch(const std::string& name, std::string_view bytes) {
  const auto file = ScratchFolder() / name;
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) Fail("cannot write a scratch file");
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) Fail("short scratch write");
  std::fclose(f);
  return file;
}

inline std::string ReadScratch(const std::filesystem::path& file) {
  std::string bytes;
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return bytes;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

// Splits the input at NUL bytes into at most `parts` pieces, the last taking
// the rest; missing pieces are empty.
inline std::vector<std::string_view> SplitInput(std::string_view text, std::size_t parts) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < parts) {
    const auto nul = text.find('\0');
    if (nul == std::string_view::npos) break;
    out.push_back(text.substr(0, nul));
    text.remove_prefix(nul + 1);
  }
  out.push_back(text);
  out.resize(parts);
  return out;
}

}  // namespace vxfuzz
