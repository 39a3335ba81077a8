// Build tool: packs the preview's assets into assets.pack, and draws the
// placeholder cube-map faces.
//
//   vevfs_pack pack <out.pack> <pack folder>=<source folder> ...
//   vevfs_pack face <out.jpg> <size> <r> <g> <b>
//
// The pack is written from the format's description with zlib alone, not
// through the engine's reader-side classes, so the two cannot share a mistake.
#include <cstddef>
#include <cstdint>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <zlib.h>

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

// A small JPEG with a soft vertical gradient of one colour.
int Face(int argc, char** argv) {
  if (argc != 7) return 2;
  const int size = std::atoi(argv[3]);
  const int rgb[3] = {std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])};
  if (size <= 0 || size > 1024) return 2;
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
  std::vector<unsigned char> row(static_cast<std::size_t>(size) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < size; ++x)
      for (int c = 0; c < 3; ++c)
        row[static_cast<std::size_t>(x * 3 + c)] = static_cast<unsigned char>(rgb[c] * (size + y) / (2 * size));
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  const std::string bytes(reinterpret_cast<char*>(buffer), length);
  std::free(buffer);
  fs::create_directories(fs::path(argv[2]).parent_path());
  std::string error;
  if (!platform::ReplaceFileContents(argv[2], bytes, &error)) throw std::runtime_error(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    const int rc = command == "pack" ? Pack(argc, argv) : command == "face" ? Face(argc, argv) : 2;
    if (rc == 2)
      std::cerr << "usage: vevfs_pack pack <out.pack> <folder>=<source> ...\n"
                   "       vevfs_pack face <out.jpg> <size> <r> <g> <b>\n";
    return rc;
  } catch (const std::exception& e) {
    std::cerr << "vevfs_pack: " << e.what() << "\n";
    return 1;
  }
}
