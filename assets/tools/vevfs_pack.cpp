// Build tool: packs the preview's assets into assets.pack, and draws the
// cube-map faces of the preview's environments.
//
//   vevfs_pack pack <out.pack> <pack folder>=<source folder> ...
//   vevfs_pack face <out.jpg> <size> <r> <g> <b>
//   vevfs_pack sky <folder> <size> day|night
//
// The pack is written from the format's description with zlib alone, not
// through the engine's reader-side classes, so the two cannot share a mistake.
#include <cstddef>
#include <cstdint>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/safe_file.h"

namespace fs = std::filesystem;

namespace {

std::uint32_t CoderId(const std::string& asciiName) {
  std::uint32_t h = 0;
  for (unsigned char c : asciiName) h = ((h << 7) | (h >> 25)) + c;
  return h;
}

template <class T>
void Put(std::string& out, T v) {
  for (std::size_t i = 0; i < sizeof v; ++i) out += static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF);
}

// Names as version-2 records: UTF-16LE code units. The asset names are ASCII.
void PutName(std::string& out, const std::string& name) {
  Put<std::int32_t>(out, static_cast<std::int32_t>(name.size()));
  for (unsigned char c : name) {
    if (c >= 0x80) throw std::runtime_error("asset names must be ASCII: " + name);
    out += static_cast<char>(c);
    out += '\0';
  }
}

std::string Deflate(const std::string& bytes) {
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                bytes.size(), 9) != Z_OK)
    throw std::runtime_error("compression failed");
  out.resize(size);
  return out;
}

struct Folder {
  std::map<std::string, std::string> files;  // name -> bytes
  std::map<std::string, Folder> folders;
};

void Collect(const fs::path& dir, Folder& into) {
  for (const fs::directory_entry& e : platform::ListDirectorySorted(dir)) {
    const std::string name = e.path().filename().string();
    if (e.is_directory()) {
      Collect(e.path(), into.folders[name]);
    } else if (e.is_regular_file()) {
      std::string bytes;
      std::string error;
      if (!platform::ReadFileContents(e.path(), bytes, &error)) throw std::runtime_error(error);
      into.files[name] = std::move(bytes);
    }
  }
}

void WriteFolder(const std::string& name, const Folder& folder, std::string& dir, std::string& data) {
  Put<std::uint8_t>(dir, 2);
  PutName(dir, name);
  Put<std::int32_t>(dir, static_cast<std::int32_t>(folder.files.size()));
  for (const auto& [fileName, bytes] : folder.files) {
    // Pictures are compressed already; text goes through zlib.
    const std::string ext = fs::path(fileName).extension().string();
    const bool store = ext == ".jpg" || ext == ".jpeg" || ext == ".png";
    const std::string stored = store ? bytes : Deflate(bytes);
    Put<std::uint8_t>(dir, 2);
    PutName(dir, fileName);
    Put<std::int64_t>(dir, static_cast<std::int64_t>(bytes.size()));
    Put<std::int64_t>(dir, static_cast<std::int64_t>(stored.size()));
    Put<std::int64_t>(dir, static_cast<std::int64_t>(data.size()));
    Put<std::uint32_t>(dir, store ? 0 : CoderId("ZipEncoder"));
    Put<std::uint32_t>(dir, store ? 0 : CoderId("ZipDecoder"));
    data += stored;
  }
  Put<std::int32_t>(dir, static_cast<std::int32_t>(folder.folders.size()));
  for (const auto& [sub, content] : folder.folders) WriteFolder(sub, content, dir, data);
}

int Pack(int argc, char** argv) {
  if (argc < 4) return 2;
  Folder root;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) return 2;
    Collect(arg.substr(eq + 1), root.folders[arg.substr(0, eq)]);
  }
  std::string dir, data;
  WriteFolder("", root, dir, data);
  const std::string compressed = Deflate(dir);
  std::string pack("\x00\xAF\x05VEVFS", 8);
  Put<std::int64_t>(pack, static_cast<std::int64_t>(compressed.size()));
  pack += compressed + data;
  fs::create_directories(fs::path(argv[2]).parent_path());
  std::string error;
  if (!platform::ReplaceFileContents(argv[2], pack, &error)) throw std::runtime_error(error);
  return 0;
}

// Writes a square RGB picture (rows top to bottom) as a JPEG file.
void WriteJpeg(const fs::path& file, int size, const std::vector<unsigned char>& pixels) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  jpeg_mem_dest(&cinfo, &buffer, &length);
  cinfo.image_width = static_cast<JDIMENSION>(size);
  cinfo.image_height = static_cast<JDIMENSION>(size);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::size_t y = cinfo.next_scanline;
    JSAMPROW rows[1] = {const_cast<unsigned char*>(pixels.data() + y * static_cast<std::size_t>(size) * 3)};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  const std::string bytes(reinterpret_cast<char*>(buffer), length);
  std::free(buffer);
  fs::create_directories(file.parent_path());
  std::string error;
  if (!platform::ReplaceFileContents(file, bytes, &error)) throw std::runtime_error(error);
}

// A small JPEG with a soft vertical gradient of one colour.
int Face(int argc, char** argv) {
  if (argc != 7) return 2;
  const int size = std::atoi(argv[3]);
  const int rgb[3] = {std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])};
  if (size <= 0 || size > 1024) return 2;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * size * 3);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      for (int c = 0; c < 3; ++c)
        pixels[static_cast<std::size_t>((y * size + x) * 3 + c)] =
            static_cast<unsigned char>(rgb[c] * (size + y) / (2 * size));
  WriteJpeg(argv[2], size, pixels);
  return 0;
}

double Mix(double a, double b, double t) { return a + (b - a) * t; }
double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The colour of an environment seen along the unit direction (x, y, z), y up:
// sky from haze at the horizon to a deep zenith, a sun (day) or stars and a
// moon (night), and a ground of fields below the horizon.
void SkyColour(bool day, double x, double y, double z, double rgb[3]) {
  if (y >= 0) {
    const double t = std::pow(Clamp01(y), 0.5);
    const double horizon[3] = {day ? 0.82 : 0.10, day ? 0.88 : 0.12, day ? 0.95 : 0.20};
    const double zenith[3] = {day ? 0.22 : 0.01, day ? 0.45 : 0.02, day ? 0.85 : 0.07};
    for (int c = 0; c < 3; ++c) rgb[c] = Mix(horizon[c], zenith[c], t);
    const double light[3] = {0.45, 0.55, -0.70};  // sun by day, moon by night
    const double length = std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]);
    const double cosine = (x * light[0] + y * light[1] + z * light[2]) / length;
    const double disk = cosine > (day ? 0.9990 : 0.9995) ? 1.0 : 0.0;
    const double glow = std::pow(Clamp01(cosine), day ? 64.0 : 256.0) * (day ? 0.6 : 0.2);
    for (int c = 0; c < 3; ++c) rgb[c] = Clamp01(rgb[c] + glow + disk);
    if (!day) {
      // Stars: sparse bright cells of a hash over the direction.
      const auto cell = static_cast<unsigned>(std::floor((x + 2) * 180) * 73856093.0 +
                                              std::floor((y + 2) * 180) * 19349663.0 +
                                              std::floor((z + 2) * 180) * 83492791.0);
      if (cell % 997 == 0 && y > 0.05) rgb[0] = rgb[1] = rgb[2] = 0.9;
    }
    return;
  }
  const double t = Clamp01(-y * 4);
  const double haze[3] = {day ? 0.55 : 0.06, day ? 0.58 : 0.07, day ? 0.55 : 0.09};
  // Fields: a checker of two greens and a brown, larger towards the nadir.
  const double u = x / std::max(-y, 0.05), v = z / std::max(-y, 0.05);
  const int field = (static_cast<int>(std::floor(u * 2)) + static_cast<int>(std::floor(v * 2))) & 3;
  const double fields[3][3] = {{0.30, 0.42, 0.20}, {0.40, 0.50, 0.25}, {0.45, 0.38, 0.26}};
  const double* ground = fields[field % 3];
  const double dim = day ? 1.0 : 0.08;
  for (int c = 0; c < 3; ++c) rgb[c] = Mix(haze[c], ground[c] * dim, t);
}

// The six faces posx .. negz of an environment, in the cube-map orientation
// GL samples them with.
int Sky(int argc, char** argv) {
  if (argc != 5) return 2;
  const fs::path folder = argv[2];
  const int size = std::atoi(argv[3]);
  const std::string kind = argv[4];
  if (size <= 0 || size > 1024 || (kind != "day" && kind != "night")) return 2;
  const char* names[6] = {"posx", "negx", "posy", "negy", "posz", "negz"};
  for (int face = 0; face < 6; ++face) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * size * 3);
    for (int row = 0; row < size; ++row)
      for (int column = 0; column < size; ++column) {
        const double s = 2 * (column + 0.5) / size - 1, t = 2 * (row + 0.5) / size - 1;
        double d[3];
        switch (face) {
          case 0: d[0] = 1, d[1] = -t, d[2] = -s; break;
          case 1: d[0] = -1, d[1] = -t, d[2] = s; break;
          case 2: d[0] = s, d[1] = 1, d[2] = t; break;
          case 3: d[0] = s, d[1] = -1, d[2] = -t; break;
          case 4: d[0] = s, d[1] = -t, d[2] = 1; break;
          default: d[0] = -s, d[1] = -t, d[2] = -1; break;
        }
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        double rgb[3];
        SkyColour(kind == "day", d[0] / length, d[1] / length, d[2] / length, rgb);
        for (int c = 0; c < 3; ++c)
          pixels[static_cast<std::size_t>((row * size + column) * 3 + c)] =
              static_cast<unsigned char>(std::lround(rgb[c] * 255));
      }
    WriteJpeg(folder / (std::string(names[face]) + ".jpg"), size, pixels);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    const int rc = command == "pack"   ? Pack(argc, argv)
                   : command == "face" ? Face(argc, argv)
                   : command == "sky"  ? Sky(argc, argv)
                                       : 2;
    if (rc == 2)
      std::cerr << "usage: vevfs_pack pack <out.pack> <folder>=<source> ...\n"
                   "       vevfs_pack face <out.jpg> <size> <r> <g> <b>\n"
                   "       vevfs_pack sky <folder> <size> day|night\n";
    return rc;
  } catch (const std::exception& e) {
    std::cerr << "vevfs_pack: " << e.what() << "\n";
    return 1;
  }
}
