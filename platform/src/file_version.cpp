/*
 * Reads the four 16-bit parts of a PE image's fixed file version straight from the file.
 * VersionReader reads the file through Image, whose Read refuses any range that runs past the end
 * of the file. It parses the DOS and PE headers to learn the resource directory's RVA and the
 * section table, then walks the resource tree by type, name and language to one data entry and
 * reads the bytes that entry points to. ReadRva turns RVAs into file offsets through the sections
 * that ReadHeaders collects, so ReadHeaders must run before any resource lookup. Each failure
 * stores a message through the optional error pointer and yields nullopt.
 */
#include "platform/file_version.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace platform {
namespace {

// ParseVersionInfo looks for this signature to find the fixed-info block.
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
// Resource type id that must appear at the top level of the resource tree.
constexpr std::uint32_t kRtVersion = 16;
// Name id preferred at the second level; when no entry has it, the first entry is taken.
constexpr std::uint32_t kVsVersionInfoId = 1;
// Position of the resource entry in the optional header's data-directory array; the header must
// count more directories than this index.
constexpr std::uint32_t kResourceDirectoryIndex = 2;
// A version resource is a few kilobytes; anything far larger is not one.
constexpr std::uint32_t kMaxVersionResource = 1u << 20;

// Random access to the image with every read checked against its size.
class Image {
 public:
  // A failed open or tellg leaves open_ false and size_ 0, so every later Read fails.
  explicit Image(const std::filesystem::path& file) : in_(file, std::ios::binary) {
    if (!in_) return;
    in_.seekg(0, std::ios::end);
    const auto end = in_.tellg();
    if (end < 0) return;
    size_ = static_cast<std::uint64_t>(end);
    open_ = true;
  }
  bool open() const { return open_; }
  std::uint64_t size() const { return size_; }

  bool Read(std::uint64_t offset, std::size_t count, std::vector<std::uint8_t>& out) {
    // Compares count with size_ - offset instead of adding, so huge values cannot wrap; for
    // example, size 100, offset 90, count 16 gives 16 > 10, refused.
    if (offset > size_ || count > size_ - offset) return false;
    out.resize(count);
    // An earlier short read leaves eof or fail set, and seekg would not work until the state is
    // cleared.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count));
    // A short count means the file shrank after size_ was taken.
    return static_cast<std::size_t>(in_.gcount()) == count;
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
  bool open_ = false;
};

// Little-endian; the caller guarantees that at + 1 and at + 3 are inside b.
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// A section's file data starts at rawOffset and holds rawSize bytes, and that data appears at
// virtualAddress in the image.
struct Section {
  std::uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

// Which entry of a resource directory to follow.
enum class Pick { Id, IdElseFirst, First };

// file_ is a reference, so the path passed in must outlive the reader, as it does for the
// temporary in ReadFileVersion.
class VersionReader {
 public:
  VersionReader(const std::filesystem::path& file, std::string* error) : file_(file), image_(file), error_(error) {}

  std::optional<FileVersion> Run() {
    if (!image_.open()) return Fail("Cannot open " + file_.string());
    if (!ReadHeaders()) return std::nullopt;
    const std::string noVersion = file_.string() + " has no version resource";
    const std::string damaged = file_.string() + " has a damaged version resource";
    if (resourceRva_ == 0 || resourceSize_ == 0) return Fail(noVersion);

    // Type RT_VERSION -> name VS_VERSION_INFO (else the first) -> first language.
    const auto names = FindEntry(0, kRtVersion, Pick::Id, true);
    if (!names) return Fail(noVersion);
    const auto languages = FindEntry(*names, kVsVersionInfoId, Pick::IdElseFirst, true);
    if (!languages) return Fail(damaged);
    const auto leaf = FindEntry(*languages, 0, Pick::First, false);
    std::vector<std::uint8_t> entry, data;
    // A data entry is 16 bytes: the data's RVA at 0 and its size at 4. That RVA is image-relative,
    // unlike directory offsets, which are relative to resourceRva_.
    if (!leaf || !ReadRva(resourceRva_ + std::uint64_t(*leaf), 16, entry)) return Fail(damaged);
    const std::uint32_t dataSize = U32(entry, 4);
    // The cap keeps a corrupt size from allocating up to 4 GiB.
    if (dataSize > kMaxVersionResource || !ReadRva(U32(entry, 0), dataSize, data)) return Fail(damaged);
    return ParseVersionInfo(data);
  }

 private:
  std::nullopt_t Fail(std::string why) {
    if (error_) *error_ = std::move(why);
    return std::nullopt;
  }

  bool Refuse(std::string why) {
    Fail(std::move(why));
    return false;
  }

  bool ReadHeaders() {
    std::vector<std::uint8_t> b;
    const std::string notPe = file_.string() + " is not a PE image";
    // e_lfanew at 0x3C gives the offset of the PE signature.
    if (!image_.Read(0, 64, b) || b[0] != 'M' || b[1] != 'Z') return Refuse(notPe);
    const std::uint32_t peOffset = U32(b, 0x3C);
    // The 24 bytes hold the signature and the COFF header; the section count is at 6 and the
    // optional header size at 20.
    if (!image_.Read(peOffset, 24, b) || U32(b, 0) != 0x00004550) return Refuse(notPe);
    const std::uint16_t sectionCount = U16(b, 6);
    const std::uint16_t optionalSize = U16(b, 20);
    const std::uint64_t optionalOffset = std::uint64_t(peOffset) + 24;
    // A read of zero bytes succeeds, so the size check stops U16(b, 0) from reading an empty
    // buffer.
    if (!image_.Read(optionalOffset, optionalSize, b) || optionalSize < 2) return Refuse(notPe);

    std::size_t countAt, directoriesAt;
    switch (U16(b, 0)) {
      case 0x10B: countAt = 92, directoriesAt = 96; break;    // PE32
      case 0x20B: countAt = 108, directoriesAt = 112; break;  // PE32+
      default: return Refuse(notPe);
    }
    // When the directory count or the bytes fall short, both fields stay 0 and Run reports no
    // version resource.
    if (b.size() >= countAt + 4 && U32(b, countAt) > kResourceDirectoryIndex &&
        b.size() >= directoriesAt + 8 * (kResourceDirectoryIndex + 1)) {
      resourceRva_ = U32(b, directoriesAt + 8 * kResourceDirectoryIndex);
      resourceSize_ = U32(b, directoriesAt + 8 * kResourceDirectoryIndex + 4);
    }

    // The section table follows the optional header, 40 bytes per section.
    if (!image_.Read(optionalOffset + optionalSize, std::size_t(sectionCount) * 40, b)) return Refuse(notPe);
    for (std::size_t i = 0; i < sectionCount; ++i)
      sections_.push_back({U32(b, i * 40 + 12), U32(b, i * 40 + 8), U32(b, i * 40 + 16), U32(b, i * 40 + 20)});
    return true;
  }

  // Reads `count` bytes at an RVA; they must lie in the file data of one section.
  bool ReadRva(std::uint64_t rva, std::uint32_t count, std::vector<std::uint8_t>& out) {
    for (const auto& s : sections_) {
      if (rva < s.virtualAddress) continue;
      const std::uint64_t into = rva - s.virtualAddress;
      // A section covers up to the larger of its virtual and raw sizes; the first section that
      // covers rva decides.
      if (into >= std::max(s.virtualSize, s.rawSize)) continue;
      // Bytes past the raw data exist only in memory and are refused; for example, rawSize 0x200,
      // into 0x1F8, count 16 gives 0x208, refused.
      if (into + count > s.rawSize) return false;
      return image_.Read(std::uint64_t(s.rawOffset) + into, count, out);
    }
    return false;
  }

  // Follows one entry of the resource directory at `dir` (offsets are relative
  // to the resource directory's start). Returns where the entry points, which
  // must be a subdirectory when `wantDirectory`, else a data entry.
  std::optional<std::uint32_t> FindEntry(std::uint32_t dir, std::uint32_t id, Pick pick, bool wantDirectory) {
    std::vector<std::uint8_t> header, entries;
    if (!ReadRva(resourceRva_ + std::uint64_t(dir), 16, header)) return std::nullopt;
    // Named entries come first and id entries follow; each entry is 8 bytes.
    const std::uint32_t count = std::uint32_t(U16(header, 12)) + U16(header, 14);
    if (count == 0 || !ReadRva(resourceRva_ + std::uint64_t(dir) + 16, count * 8, entries)) return std::nullopt;
    std::optional<std::uint32_t> chosen;
    for (std::uint32_t i = 0; i < count && pick != Pick::First; ++i) {
      const std::uint32_t name = U32(entries, i * 8);
      // A set high bit marks a name string, so only numeric ids can match.
      if ((name & 0x80000000u) == 0 && name == id) chosen = U32(entries, i * 8 + 4);
      if (chosen) break;
    }
    // The fallback may choose a named entry.
    if (!chosen && pick != Pick::Id) chosen = U32(entries, 4);
    // The high bit of the offset marks a subdirectory; an entry of the wrong kind is refused.
    if (!chosen || ((*chosen & 0x80000000u) != 0) != wantDirectory) return std::nullopt;
    return *chosen & 0x7FFFFFFFu;
  }

  std::optional<FileVersion> ParseVersionInfo(const std::vector<std::uint8_t>& data) {
    // VS_VERSIONINFO: wLength, wValueLength, wType, L"VS_VERSION_INFO", padding
    // to 32 bits, then VS_FIXEDFILEINFO. Look where it should be, then scan the
    // aligned words, which also covers the older layout without wType.
    const std::size_t expected = (6 + 16 * 2 + 3) & ~std::size_t(3);
    // expected is 6 header bytes plus 16 UTF-16 units (38), rounded up to 40.
    std::optional<std::size_t> at;
    if (data.size() >= expected + 16 && U32(data, expected) == kFixedFileInfoSignature) {
      at = expected;
    } else {
      // p + 16 <= size keeps the reads at *at + 8 and *at + 12 inside data.
      for (std::size_t p = 0; p + 16 <= data.size(); p += 4)
        if (U32(data, p) == kFixedFileInfoSignature) {
          at = p;
          break;
        }
    }
    if (!at) return Fail(file_.string() + " has a damaged version resource");
    // ms holds major and minor, ls holds build and revision; for example, ms 0x00020005 gives 2
    // and 5.
    const std::uint32_t ms = U32(data, *at + 8);
    const std::uint32_t ls = U32(data, *at + 12);
    return FileVersion{static_cast<std::uint16_t>(ms >> 16), static_cast<std::uint16_t>(ms & 0xFFFF),
                       static_cast<std::uint16_t>(ls >> 16), static_cast<std::uint16_t>(ls & 0xFFFF)};
  }

  const std::filesystem::path& file_;
  Image image_;
  std::string* error_;
  std::vector<Section> sections_;
  // Offsets from FindEntry are relative to resourceRva_.
  std::uint32_t resourceRva_ = 0, resourceSize_ = 0;
};

}  // namespace

std::optional<FileVersion> ReadFileVersion(const std::filesystem::path& exe, std::string* error) {
  return VersionReader(exe, error).Run();
}

}  // namespace platform
