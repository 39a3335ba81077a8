// Asset packs: every entry read whole through vfs:// URLs against the same
// entries decoded straight from the pack file, one zlib call each. Two packs
// are made at start: 4000 entries of about 40 KB in 40 folders, and one
// folder of 5000 small entries, where a lookup by name must not scan.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../common/bench_ratio.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEURL.h"
#include "platform/safe_file.h"

namespace {

namespace fs = std::filesystem;

// Appends v as sizeof v bytes, low byte first. For example, Put<std::int32_t>(out, 5) appends 05
// 00 00 00. Negative values are sign-extended to 64 bits first, so their low bytes come out in
// two's complement.
template <class T>
void Put(std::string& out, T v) {
  for (std::size_t i = 0; i < sizeof v; ++i) out += static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF);
}

// Rotates the hash left by 7 bits and adds each byte. For "ab": 0 becomes 97, then (97 << 7) + 98
// = 12514.
std::uint32_t CoderId(const std::string& name) {
  std::uint32_t h = 0;
  for (unsigned char c : name) h = ((h << 7) | (h >> 25)) + c;
  return h;
}

// Writes an int32 character count, then each character followed by a zero byte. So "ab" becomes 02
// 00 00 00 'a' 00 'b' 00, and an empty name is just the count 0.
void PutName(std::string& out, const std::string& name) {
  Put<std::int32_t>(out, static_cast<std::int32_t>(name.size()));
  for (char c : name) out += std::string{c, '\0'};
}

// The buffer is sized to compressBound, the worst case, then shrunk to the length compress2
// reports.
std::string Deflate(const std::string& bytes, int level) {
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(),
            level);
  out.resize(size);
  return out;
}

// One entry as the baseline sees it: where its stored bytes lie and its size.
struct Entry {
  // Once MakePack has adjusted it, offset is the absolute position in the pack file. stored is the
  // compressed length and size is the decoded length.
  std::string url;
  std::int64_t offset = 0, stored = 0, size = 0;
};

struct Pack {
  fs::path file;
  std::vector<Entry> entries;
  // The total decoded bytes of all entries, which is what both benchmarks report as bytes
  // processed.
  std::int64_t bytes = 0;
};

// Text-like entries: words from a small vocabulary, so zlib works as on shaders and configs.
Pack MakePack(const fs::path& file, int folders, int perFolder, int entryBytes) {
  static const char* words[] = {"float4", "return", "texture", "sampler", "uniform", "0.5", "normal", "light",
                                "diffuse", "(", ")", ";", "\n", "specular", "1.0", "vec3", "+", "*", "=", "if"};
  // The fixed seed makes both packs identical on every run.
  std::mt19937 random(42);
  Pack pack;
  pack.file = file;
  std::string dir, data;
  // Every directory record starts with the byte 2 and a PutName name. The root has an empty name,
  // then two int32 values, the second of which is the folder count.
  Put<std::uint8_t>(dir, 2);
  PutName(dir, "");
  Put<std::int32_t>(dir, 0);
  Put<std::int32_t>(dir, folders);
  for (int f = 0; f < folders; ++f) {
    const std::string folder = "Folder" + std::to_string(f);
    Put<std::uint8_t>(dir, 2);
    PutName(dir, folder);
    Put<std::int32_t>(dir, perFolder);
    for (int e = 0; e < perFolder; ++e) {
      std::string bytes;
      while (static_cast<int>(bytes.size()) < entryBytes) (bytes += words[random() % 20]) += ' ';
      const std::string stored = Deflate(bytes, 6);
      const std::string name = "Entry" + std::to_string(e) + ".txt";
      Put<std::uint8_t>(dir, 2);
      PutName(dir, name);
      Put<std::int64_t>(dir, static_cast<std::int64_t>(bytes.size()));
      Put<std::int64_t>(dir, static_cast<std::int64_t>(stored.size()));
      // The offset is relative to the data section. It is taken before this entry is appended to
      // data, so it points at this entry's start.
      Put<std::int64_t>(dir, static_cast<std::int64_t>(data.size()));
      Put<std::uint32_t>(dir, CoderId("ZipEncoder"));
      Put<std::uint32_t>(dir, CoderId("ZipDecoder"));
      // Looked up in another case than stored, as a program asks for a file.
      pack.entries.push_back({"vfs://" + file.filename().string() + ":/folder" + std::to_string(f) + "/ENTRY" +
                                  std::to_string(e) + ".TXT",
                              static_cast<std::int64_t>(data.size()), static_cast<std::int64_t>(stored.size()),
                              static_cast<std::int64_t>(bytes.size())});
      pack.bytes += static_cast<std::int64_t>(bytes.size());
      data += stored;
    }
    // An int32 zero closes each folder's record.
    Put<std::int32_t>(dir, 0);
  }
  // The whole directory is compressed once at level 9, while entries use level 6.
  const std::string compressed = Deflate(dir, 9);
  // The layout is an 8-byte header, the int64 length of the compressed directory, that directory,
  // then the data section. For example, with a 1000-byte directory, base = 8 + 8 + 1000 = 1016,
  // and an entry at relative offset 0 sits at byte 1016.
  std::string out("\x00\xAF\x05VEVFS", 8);
  Put<std::int64_t>(out, static_cast<std::int64_t>(compressed.size()));
  const std::int64_t base = static_cast<std::int64_t>(out.size() + compressed.size());
  for (Entry& e : pack.entries) e.offset += base;
  out += compressed + data;
  platform::ReplaceFileContents(file, out);
  return pack;
}

struct Scratch {
  Scratch() {
    dir = fs::temp_directory_path() / ("vx_vfs_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The file manager's base directory is set before the packs exist; the URLs name each pack by
    // its file name only.
    vesk::TVEFileManager::SetBaseDir(dir);
  }
  ~Scratch() { fs::remove_all(dir); }
  fs::path dir;
};

// Both packs are built once, on the first call, after the scratch directory. 0 selects 40 folders
// × 100 entries of about 40 KiB; any other value selects one folder of 5000 entries of about 2
// KiB.
const Pack& GetPack(int which) {
  static Scratch scratch;
  static const Pack large = MakePack(scratch.dir / "large.pack", 40, 100, 40 * 1024);
  static const Pack wide = MakePack(scratch.dir / "wide.pack", 1, 5000, 2 * 1024);
  return which == 0 ? large : wide;
}

void BM_ZlibDirect(benchmark::State& state) {
  const Pack& pack = GetPack(static_cast<int>(state.range(0)));
  std::string in, out;
  for (auto _ : state) {
    // The file is opened once per iteration, and each entry is read with pread at its absolute
    // offset, so no seeking is needed. The in and out buffers are reused, so resize allocates only
    // when an entry is larger than any before.
    const int fd = ::open(pack.file.c_str(), O_RDONLY | O_CLOEXEC);
    for (const Entry& e : pack.entries) {
      in.resize(static_cast<std::size_t>(e.stored));
      out.resize(static_cast<std::size_t>(e.size));
      if (::pread(fd, in.data(), in.size(), e.offset) != e.stored) state.SkipWithError("short read");
      // Passes the buffer's capacity in; uncompress writes the decoded length back into it.
      uLongf size = out.size();
      if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
                     in.size()) != Z_OK)
        state.SkipWithError("entry not decoded");
      benchmark::DoNotOptimize(out.data());
    }
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * pack.bytes);
}
BENCHMARK(BM_ZlibDirect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VfsUrls(benchmark::State& state) {
  const Pack& pack = GetPack(static_cast<int>(state.range(0)));
  std::string out;
  for (auto _ : state) {
    for (const Entry& e : pack.entries) {
      // The URL is parsed and the entry opened on every read, so finding the pack and the entry,
      // opening it and decoding it are all timed.
      std::unique_ptr<vesk::TStream> s = vesk::TVEFileManager::OpenRead(vesk::TVEURLHelper::Parse(e.url));
      if (!s) {
        state.SkipWithError("entry not opened");
        return;
      }
      // The buffer is sized from the stream's own GetSize rather than from Entry::size.
      out.resize(static_cast<std::size_t>(s->GetSize()));
      s->ReadBuffer(out.data(), s->GetSize());
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * pack.bytes);
}
BENCHMARK(BM_VfsUrls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return vxbench::RunWithRatios(
      argc, argv,
      {{"pack: read 4000 entries (155 MiB) via vfs://, vs zlib", "BM_VfsUrls/0/real_time",
        "BM_ZlibDirect/0/real_time", true, 0.95},
       {"pack: open every entry of a 5000-entry folder, vs zlib", "BM_VfsUrls/1/real_time",
        "BM_ZlibDirect/1/real_time", true, 0.9}});
}
