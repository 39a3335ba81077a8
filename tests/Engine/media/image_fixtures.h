/*
 * Loads picture fixtures from the build's fixture directory and parses each fixture's .expect file
 * of expected decoded levels.
 */
#pragma once
// Reads the picture fixtures and their expected pixels (make_images.py).
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vesk::test {

inline std::vector<std::uint8_t> ImageFixture(const std::string& name) {
  // A missing file makes the stream fail, so the iterators meet at once and the result is empty.
  std::ifstream in(std::filesystem::path(VX_FIXTURE_BUILD_DIR) / "images" / name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// data holds width * height * channels bytes, top row first.
struct ExpectedLevel {
  std::uint32_t width = 0, height = 0, channels = 0;
  std::vector<std::uint8_t> data;
};

// Levels of <name without extension>.expect; empty when the file is missing.
inline std::vector<ExpectedLevel> ExpectedLevels(const std::string& name) {
  // rfind strips the last extension; a name with no dot gives npos, and substr then keeps the
  // whole name.
  const std::vector<std::uint8_t> b = ImageFixture(name.substr(0, name.rfind('.')) + ".expect");
  std::vector<ExpectedLevel> out;
  std::size_t at = 0;
  // Reads 4 bytes in the machine's byte order, and returns false when fewer than 4 remain.
  auto u32 = [&](std::uint32_t& v) {
    if (at + 4 > b.size()) return false;
    std::memcpy(&v, b.data() + at, 4);
    at += 4;
    return true;
  };
  std::uint32_t count = 0;
  if (!u32(count)) return out;
  for (std::uint32_t i = 0; i < count; ++i) {
    ExpectedLevel l;
    // A level cut short drops every level read so far, so callers see either all levels or none. A
    // 5x3 level with 3 channels takes 12 header bytes and then 45 data bytes.
    if (!u32(l.width) || !u32(l.height) || !u32(l.channels)) return {};
    const std::size_t n = static_cast<std::size_t>(l.width) * l.height * l.channels;
    if (at + n > b.size()) return {};
    l.data.assign(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    out.push_back(std::move(l));
  }
  return out;
}

}  // namespace vesk::test
