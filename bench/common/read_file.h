#pragma once
// The plain-read baselines of the loader benchmarks: one fopen, one fread,
// one fclose.
#include <cstdio>
#include <string>
#include <vector>

namespace vesk::bench {

// Fills the buffer from the start of the file; the bytes read.
inline std::size_t FreadInto(const std::string& path, std::vector<char>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return got;
}

// The whole file, sized by seeking to its end; empty when it cannot be read whole.
inline std::vector<char> FreadWhole(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  std::vector<char> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
  if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
  std::fclose(f);
  return bytes;
}

}  // namespace vesk::bench
