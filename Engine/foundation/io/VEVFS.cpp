/*
 * Reads a pack file: an 8-byte header, an int64 length of a compressed directory, and then a data
 * area whose entries the directory locates by offset and stored size. TVEVFS::Open inflates the
 * directory, and DirectoryReader with ReadFolder builds the folder tree depth first, checking
 * every count and range before using it; each folder then gets a hashed name index for
 * case-insensitive lookup. Entry streams share the pack's one file descriptor through
 * TVEVFSReadStream, which reads with pread at its own position up to a read limit, and they decode
 * through the entry's registered decoder. TVEOpenVFSs caches open packs by name and on-disk age,
 * under one mutex that also guards entry Readers counts.
 */
#include "Engine/foundation/io/VEVFS.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEZLibStreams.h"
#include "Engine/foundation/util/VEStrings.h"
#include "platform/codepage.h"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// Compared byte for byte with the first eight bytes of the file; a file with any other header is
// not opened as a pack.
constexpr std::uint8_t kMagic[8] = {0x00, 0xAF, 5, 'V', 'E', 'V', 'F', 'S'};
// Smallest possible records, to check counts against the bytes left.
constexpr std::int64_t kMinFileRecord = 1 + 4 + 8 + 8 + 8 + 4 + 4;
// A file record is a version byte, a name length, three int64 fields and two coder ids (37 bytes);
// a folder record is a version byte and three int32 fields. An empty name adds no bytes.
constexpr std::int64_t kMinFolderRecord = 1 + 4 + 4 + 4;

// Every structural error becomes an EVEVFSException with this prefix. Open catches it only to
// close the pack and then rethrows it.
[[noreturn]] void Corrupt(const std::string& what) { throw EVEVFSException("Corrupt VFS directory: " + what); }

// Reads the decompressed directory; every count is checked before it sizes anything.
class DirectoryReader {
 public:
  explicit DirectoryReader(std::string bytes) : data_(std::move(bytes)) {}

  std::int64_t Left() const { return static_cast<std::int64_t>(data_.size() - pos_); }

  // Copies a raw T in host byte order from the current position; memcpy avoids any alignment need.
  // Too few bytes left throws instead of reading past the buffer.
  template <class T>
  T Value() {
    if (Left() < static_cast<std::int64_t>(sizeof(T))) Corrupt("record ends early");
    T v;
    std::memcpy(&v, data_.data() + pos_, sizeof v);
    pos_ += sizeof v;
    return v;
  }

  // A name is an int32 count and then that many bytes (version 1, converted from the ANSI code
  // page) or that many little-endian UTF-16 units (version 2). Both forms return UTF-8. A count of
  // zero or less gives an empty name and uses up only the count.
  std::string Name(std::uint8_t version) {
    const auto n = Value<std::int32_t>();
    if (n <= 0) return {};
    // Computed in 64 bits, so doubling a count near INT32_MAX cannot overflow.
    const std::int64_t bytes = version == 1 ? std::int64_t(n) : std::int64_t(n) * 2;
    if (bytes > Left()) Corrupt("name longer than the directory");
    const std::string_view raw(data_.data() + pos_, static_cast<std::size_t>(bytes));
    pos_ += static_cast<std::size_t>(bytes);
    if (version == 1) return platform::AnsiToUtf8(raw);
    std::u16string units(static_cast<std::size_t>(n), u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                       (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
    return EncodeUTF8(units);
  }

  // Rejects a count whose smallest possible records would not fit in the bytes left, so a bad
  // count cannot drive long loops or large allocations: 1000 files need at least 37000 bytes.
  std::int32_t Count(std::int64_t minRecord) {
    const auto n = Value<std::int32_t>();
    if (n < 0) return 0;  // a negative count means none
    if (std::int64_t(n) * minRecord > Left()) Corrupt("count larger than the directory");
    return n;
  }

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

// Fields are read in a fixed order: version, name, decoded size, stored size, offset into the data
// area, encoder id and decoder id.
void ReadFile(DirectoryReader& r, TVEVFSFile& f, std::int64_t dataBytes) {
  const auto version = r.Value<std::uint8_t>();
  if (version != 1 && version != 2) throw EVEException("Incompatible stream version");
  f.Name = r.Name(version);
  f.Size = r.Value<std::int64_t>();
  f.StoredSize = r.Value<std::int64_t>();
  f.Offset = r.Value<std::int64_t>();
  const auto encoderId = r.Value<std::uint32_t>();
  const auto decoderId = r.Value<std::uint32_t>();
  // Written as StoredSize > dataBytes - Offset, so Offset + StoredSize is never computed and
  // cannot overflow.
  if (f.Size < 0 || f.StoredSize < 0 || f.Offset < 0 || f.Offset > dataBytes || f.StoredSize > dataBytes - f.Offset)
    Corrupt("entry " + f.Name + " lies outside the data area");
  const TVEStreamEncoderLib& lib = TVEStreamEncoderLib::Instance();
  // Coder classes are looked up by id in the process-wide library; OpenFile and TVEVFSStream
  // refuse an entry whose DecoderClass is null.
  f.EncoderClass = lib.GetEncoder(lib.IndexOfEncoder(encoderId));
  f.DecoderClass = lib.GetDecoder(lib.IndexOfDecoder(decoderId));
  // A coder that cannot seek reads its bytes in place: it may not reach past them.
  if (f.DecoderClass && !f.DecoderClass->CanSeek && f.Size > f.StoredSize)
    Corrupt("entry " + f.Name + " is larger than its stored bytes");
}

// A folder record is a version, a name, a counted list of file records and a counted list of
// sub-folder records, read depth first. Each child gets this folder as Parent and the same Owner.
// Capping depth at kMaxDepth bounds the recursion.
void ReadFolder(DirectoryReader& r, TVEVFSFolder& folder, std::int64_t dataBytes, int depth) {
  if (depth > TVEVFS::kMaxDepth) Corrupt("folders nested too deep");
  if (r.Left() == 0) return;  // no record at all: the folder stays empty
  const auto version = r.Value<std::uint8_t>();
  if (version != 1 && version != 2) throw EVEVFSException("Incompatible stream");
  folder.Name = r.Name(version);
  const std::int32_t files = r.Count(kMinFileRecord);
  for (std::int32_t i = 0; i < files; ++i) {
    auto f = std::make_unique<TVEVFSFile>();
    f->Parent = &folder;
    ReadFile(r, *f, dataBytes);
    folder.Files.push_back(std::move(f));
  }
  const std::int32_t folders = r.Count(kMinFolderRecord);
  for (std::int32_t i = 0; i < folders; ++i) {
    auto sub = std::make_unique<TVEVFSFolder>(folder.Owner, &folder);
    ReadFolder(r, *sub, dataBytes, depth + 1);
    folder.Folders.push_back(std::move(sub));
  }
  // Indexing runs only after both lists are complete, since Find trusts the index only while the
  // list size matches the indexed size.
  folder.IndexNames();
}

// Case-insensitive name comparison over ASCII and Latin-1 letters.
char32_t FoldCase(char32_t c) {
  // Adds 32 to A–Z and to U+00C0..U+00DE except U+00D7, giving the lower-case letter; every other
  // unit, including letters beyond Latin-1, compares exactly.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  return c;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiFold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The folded UTF-16 units of a name: two names are the same when these are.
std::u16string NameKey(std::string_view name) {
  std::u16string key = DecodeUTF8(name);
  for (char16_t& c : key) c = static_cast<char16_t>(FoldCase(c));
  return key;
}

// FNV-1a over the folded units; an ASCII name (the usual one) is folded as it
// is hashed, without a key.
std::uint32_t NameHash(std::string_view name) {
  std::uint32_t h = 2166136261u;
  const auto mix = [&h](char16_t unit) { h = (h ^ unit) * 16777619u; };
  // Both branches mix the same values for an ASCII name, since each ASCII byte decodes to one
  // UTF-16 unit of the same value. Index and Find therefore agree whichever branch a name takes.
  if (IsAscii(name)) {
    for (char c : name) mix(static_cast<unsigned char>(AsciiFold(c)));
  } else {
    for (char16_t unit : NameKey(name)) mix(unit);
  }
  return h;
}

// Two pure-ASCII names are compared byte by byte with A–Z folded, without building keys; any other
// pair compares folded UTF-16 keys.
bool SameName(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b))
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiFold(x) == AsciiFold(y); });
  return NameKey(a) == NameKey(b);
}

// Non-overlapping and left to right: each match is replaced once, and the scan goes on after it
// without looking at the inserted text.
std::string ReplaceAllText(std::string s, std::string_view from, std::string_view to) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (s.compare(i, from.size(), from) == 0) {
      out += to;
      i += from.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

// Always returns at least one segment; leading, trailing or doubled "/" give empty segments, so
// "a/b/" gives "a", "b" and "".
std::vector<std::string> Segments(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    out.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

// Returns the input unchanged when it has no "\" and no "//". Otherwise it collapses pairs of "/"
// and pairs of "\", then turns every "\" into "/".
std::string NormalizeEntryPath(std::string_view path) {
  if (path.find('\\') == std::string_view::npos && path.find("//") == std::string_view::npos) return std::string(path);
  std::string p = ReplaceAllText(std::string(path), "//", "/");
  p = ReplaceAllText(p, "\\\\", "\\");
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// Walks to the folder holding the last segment and leaves only that one in
// segs; null when the path leaves the tree (".." at the root never climbs out
// of the pack) or names a missing folder.
const TVEVFSFolder* WalkToLast(const TVEVFSFolder* folder, std::vector<std::string>& segs) {
  // Every segment but the last moves the walk: "." stays, ".." goes to Parent, and any other name
  // goes to that sub-folder. Segments always returns at least one element, so segs.size() - i
  // cannot underflow.
  std::size_t i = 0;
  while (segs.size() - i > 1) {
    if (segs[i] == ".") {
      ++i;
    } else if (segs[i] == "..") {
      folder = folder->Parent;
      if (!folder) return nullptr;
      ++i;
    } else {
      folder = folder->GetFolderByName(segs[i]);
      if (!folder) return nullptr;
      ++i;
    }
  }
  segs.erase(segs.begin(), segs.begin() + static_cast<std::ptrdiff_t>(i));
  return folder;
}

// Compares native path strings with only A–Z folded, so the cache finds a pack asked for in
// another ASCII case; other bytes must match exactly.
bool AsciiSameName(const fs::path& a, const fs::path& b) {
  const std::string &x = a.native(), &y = b.native();
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    char c = x[i], d = y[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (d >= 'A' && d <= 'Z') d = static_cast<char>(d + 32);
    if (c != d) return false;
  }
  return true;
}

}  // namespace

// --- folders ----------------------------------------------------------------------------------

template <class T>
void TVEVFSFolder::Index(const std::vector<std::unique_ptr<T>>& list, NameIndex& index) {
  // Builds an open-addressing table with a power-of-two size of at least 8 and at least 1.5 times
  // the item count, so linear probing always reaches an empty slot: 10 items give 16 slots. A slot
  // holds the 1-based list position (0 means empty) and the full hash, so most probes skip
  // SameName.
  index.slots.clear();
  // Records the list size the table was built for; Find uses the table only while the list still
  // has this size.
  index.indexed = list.size();
  if (list.empty()) return;
  std::size_t size = 8;
  while (size < list.size() + list.size() / 2) size *= 2;
  index.slots.assign(size, {0, 0});
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::uint32_t h = NameHash(list[i]->Name);
    std::size_t s = h & mask;
    // The last of equal names takes the slot of the first.
    while (index.slots[s].position != 0 &&
           !(index.slots[s].hash == h && SameName(list[index.slots[s].position - 1]->Name, list[i]->Name)))
      s = (s + 1) & mask;
    // Overwriting the slot of an equal name makes the later duplicate win, the same one that
    // Find's reverse scan returns.
    index.slots[s] = {static_cast<std::uint32_t>(i + 1), h};
  }
}

void TVEVFSFolder::IndexNames() {
  Index(Files, fileIndex_);
  Index(Folders, folderIndex_);
}

// When the index matches the list size, a probe run that meets no slot with the name's hash
// returns null without scanning. If it meets slots with that hash whose names differ, the list is
// scanned from the end. Any size mismatch goes straight to that reverse scan, which also returns
// the last of equal names.
template <class T>
T* TVEVFSFolder::Find(const std::vector<std::unique_ptr<T>>& list, const NameIndex& index, std::string_view name) {
  if (list.size() == index.indexed) {
    if (index.slots.empty()) return nullptr;
    const std::uint32_t h = NameHash(name);
    const std::size_t mask = index.slots.size() - 1;
    bool changed = false;
    for (std::size_t s = h & mask; index.slots[s].position != 0; s = (s + 1) & mask) {
      if (index.slots[s].hash != h) continue;
      T* item = list[index.slots[s].position - 1].get();
      if (SameName(item->Name, name)) return item;
      changed = true;  // another name of the same hash, or a name changed since indexing
    }
    if (!changed) return nullptr;
  }
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (SameName((*it)->Name, name)) return it->get();
  return nullptr;
}

TVEVFSFile* TVEVFSFolder::GetFileByName(std::string_view name) const { return Find(Files, fileIndex_, name); }

TVEVFSFolder* TVEVFSFolder::GetFolderByName(std::string_view name) const { return Find(Folders, folderIndex_, name); }

// Any index out of range gives null.
TVEVFSFile* TVEVFSFolder::GetFileByIndex(int index) const {
  return index >= 0 && index < GetFileCount() ? Files[static_cast<std::size_t>(index)].get() : nullptr;
}

TVEVFSFolder* TVEVFSFolder::GetFolderByIndex(int index) const {
  return index >= 0 && index < GetFolderCount() ? Folders[static_cast<std::size_t>(index)].get() : nullptr;
}

// Refuses an entry with open writers or without a decoder. The raw stream is placed at the entry's
// stored bytes and limited to them, so the decoder cannot read into the next entry. If the decoder
// throws, the read handle counted by OpenReadStream is released before rethrowing; otherwise the
// returned stream releases it when destroyed.
std::unique_ptr<TVEVFSStream> TVEVFSFolder::OpenFile(std::string_view name) {
  TVEVFSFile* file = GetFileByName(name);
  if (!file || file->Writers > 0 || !file->DecoderClass) return nullptr;
  if (!Owner->ShareFile(*file)) return nullptr;  // a folder of a tree closed since
  std::unique_ptr<TVEVFSReadStream> raw = Owner->OpenReadStream();
  if (!raw) return nullptr;
  raw->Seek(Owner->DataBase() + file->Offset, TSeekOrigin::soBeginning);
  raw->SetReadLimit(Owner->DataBase() + file->Offset + file->StoredSize);
  std::unique_ptr<TVEAbstractStreamDecoder> decoder;
  try {
    decoder = file->DecoderClass->Create(*raw);
  } catch (...) {
    Owner->ReleaseReadStream();
    throw;
  }
  return std::make_unique<TVEVFSStream>(*Owner, *file, std::move(raw), std::move(decoder));
}

// Throws instead of returning null. It copies entry->GetSize() bytes of the decoded stream and
// rewinds the memory stream so the caller reads from its start.
std::unique_ptr<TMemoryStream> TVEVFSFolder::ReadFileToMemory(std::string_view name) {
  std::unique_ptr<TVEVFSStream> entry = OpenFile(name);
  if (!entry) throw EVEVFSException(std::string(name) + " does not exist in the VFS");
  auto memory = std::make_unique<TMemoryStream>();
  memory->CopyFrom(*entry, entry->GetSize());
  memory->SetPosition(0);
  return memory;
}

// --- raw read handle -----------------------------------------------------------------------------

TVEVFSReadStream::Handle::~Handle() {
  // Closed once, when the last stream or pack sharing this Handle lets go of it; a failed open
  // leaves -1, which is not closed.
  if (fd >= 0) ::close(fd);
}

// A failed open stores -1 in the Handle, and Read and Lend then return nothing.
TVEVFSReadStream::TVEVFSReadStream(const fs::path& file)
    : TVEVFSReadStream(std::make_shared<const Handle>(::open(file.c_str(), O_RDONLY | O_CLOEXEC))) {}

// handle_ keeps the descriptor at hand for the checks in Read and Lend; a null handle gives -1.
TVEVFSReadStream::TVEVFSReadStream(std::shared_ptr<const Handle> handle)
    : shared_(std::move(handle)), handle_(shared_ ? shared_->fd : -1) {}

// The size of the whole pack file, or 0 when fstat fails; the read limit plays no part.
std::int64_t TVEVFSReadStream::GetSize() {
  struct stat st {};
  return ::fstat(handle_, &st) == 0 ? st.st_size : 0;
}

// Repeats pread until count bytes are read, the file ends or an error occurs, retrying on EINTR.
// pread never moves the descriptor's offset, which is what lets streams share one descriptor.
std::int32_t TVEVFSReadStream::Handle::ReadDirect(void* buffer, std::int32_t count, std::int64_t position) const {
  std::int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, static_cast<std::size_t>(count - done),
                              position + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::int32_t>(n);
  }
  return done;
}

// Called with mutex_ held. True when the request lies wholly inside the current block, or starts
// exactly where the last read ended; in that case a new kReadAhead block is read at position. A
// block that was lent gets a fresh buffer instead of being overwritten, so views already lent stay
// valid.
bool TVEVFSReadStream::Handle::FromBlock(std::int32_t count, std::int64_t position) const {
  if (position >= blockStart_ && position + count <= blockStart_ + blockBytes_) return true;
  if (position != lastEnd_) return false;
  if (!block_ || lent_) block_ = std::make_shared_for_overwrite<char[]>(kReadAhead);
  lent_ = false;
  blockStart_ = position;
  blockBytes_ = ReadDirect(block_.get(), kReadAhead, position);
  return true;
}

// A request over a quarter of kReadAhead goes straight to pread without the lock. A smaller read
// that is not sequential also bypasses the block, but it records its end, so the next sequential
// read starts a block.
std::int32_t TVEVFSReadStream::Handle::ReadAt(void* buffer, std::int32_t count, std::int64_t position) const {
  if (count > kReadAhead / 4) return ReadDirect(buffer, count, position);  // large: no gain in a copy
  const std::lock_guard lock(mutex_);
  if (!FromBlock(count, position)) {
    const std::int32_t done = ReadDirect(buffer, count, position);
    lastEnd_ = position + done;
    return done;
  }
  // Clamped to 0..count, since a block read near the end of file can hold fewer bytes than asked
  // for, or none.
  const auto done = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(blockStart_ + blockBytes_ - position, 0, count));
  std::memcpy(buffer, block_.get() + (position - blockStart_), static_cast<std::size_t>(done));
  lastEnd_ = position + done;
  return done;
}

// Works like ReadAt but returns a view into the block instead of copying. keep shares ownership of
// the buffer so the view outlives later refills. It is empty for large requests or data that no
// block serves, and in that case the position does not move.
std::string_view TVEVFSReadStream::Handle::LendAt(std::int32_t count, std::int64_t position,
                                                  std::shared_ptr<const void>& keep) const {
  if (count > kReadAhead / 4) return {};
  const std::lock_guard lock(mutex_);
  if (!FromBlock(count, position)) return {};
  const auto done = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(blockStart_ + blockBytes_ - position, 0, count));
  if (done == 0) return {};
  keep = block_;
  lent_ = true;
  lastEnd_ = position + done;
  return {block_.get() + (position - blockStart_), static_cast<std::size_t>(done)};
}

std::int32_t TVEVFSReadStream::Read(void* buffer, std::int32_t count) {
  // Clamped to the read limit first, so an entry's stream cannot read past its stored bytes; a
  // position past the limit gives 0.
  count = static_cast<std::int32_t>(std::min<std::int64_t>(count, limit_ - position_));
  if (handle_ < 0 || count <= 0) return 0;
  const std::int32_t done = shared_->ReadAt(buffer, count, position_);
  position_ += done;
  return done;
}

std::string_view TVEVFSReadStream::Lend(std::int32_t count, std::shared_ptr<const void>& keep) {
  count = static_cast<std::int32_t>(std::min<std::int64_t>(count, limit_ - position_));
  if (handle_ < 0 || count <= 0) return {};
  const std::string_view lent = shared_->LendAt(count, position_, keep);
  position_ += static_cast<std::int64_t>(lent.size());
  return lent;
}

// Moves only this stream's own position and never touches the descriptor. soEnd counts from the
// end of the pack file, not from the read limit. An overflowing or negative target returns -1 and
// leaves the position as it was.
std::int64_t TVEVFSReadStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::soBeginning: break;
    case TSeekOrigin::soCurrent: base = position_; break;
    case TSeekOrigin::soEnd: base = GetSize(); break;
    default: return -1;
  }
  std::int64_t target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;  // as lseek refuses it
  position_ = target;
  return position_;
}

// --- pack ----------------------------------------------------------------------------------------

TVEVFS::TVEVFS() : root_(std::make_shared<TVEVFSFolder>(this, nullptr)) {}

TVEVFS::~TVEVFS() { Close(); }

// A missing file gives a zeroed Age, which compares equal to the Age of any other missing file.
TVEVFS::Age TVEVFS::AgeOf(const fs::path& file) {
  Age age;
  RegularFileAge(file, age);
  return age;
}

// An Age is the modification time in nanoseconds, the size and the inode, so rewriting or
// replacing the pack changes it even within one second. The function returns false when stat fails
// and also when the file exists but is not regular; in that second case age is still filled.
bool TVEVFS::RegularFileAge(const fs::path& file, Age& age) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    age = {};
    return false;
  }
  age = {static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
         static_cast<std::int64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino)};
  return S_ISREG(st.st_mode);
}

// Existing TVEVFSStreams hold their own Handle and their own share of the tree, so Close does not
// invalidate them.
void TVEVFS::Close() {
  fileName_.clear();
  handle_.reset();
  // Streams still open on the old tree keep it; this pack starts a new one.
  root_ = std::make_shared<TVEVFSFolder>(this, nullptr);
  dataBase_ = 0;
  ReadOnly = true;
}

// Returns false for a file that cannot be opened or has a wrong header, and throws for a corrupt
// directory; either way the pack is left closed.
bool TVEVFS::Open(const fs::path& file) {
  Close();
  TVEVFSReadStream in(file);
  if (!in.IsOpen()) return false;
  const std::int64_t fileSize = in.GetSize();
  std::uint8_t header[8];
  if (in.Read(header, 8) != 8 || std::memcmp(header, kMagic, 8) != 0) return false;
  fileName_ = file;
  handle_ = in.SharedHandle();
  if (fileSize == 8) {
    dataBase_ = 8;
    return true;  // marker and magic alone: an empty pack
  }
  try {
    std::int64_t n = 0;
    if (in.Read(&n, 8) != 8) Corrupt("directory length missing");
    // The directory must fit between the 16 header bytes and the end of the file; the data area
    // begins right after it.
    if (n < 0 || n > fileSize - 16) Corrupt("directory longer than the file");
    // Checked before allocating and again while inflating, so neither the compressed nor the
    // inflated directory can grow past kMaxDirectoryBytes.
    if (n > kMaxDirectoryBytes) Corrupt("directory too large");
    std::string compressed(static_cast<std::size_t>(n), '\0');
    if (in.Read(compressed.data(), static_cast<std::int32_t>(n)) != n) Corrupt("directory ends early");
    TMemoryStream source(std::move(compressed));
    TZDecompressionStream inflater(source);
    std::string directory;
    char chunk[16384];
    for (std::int32_t got; (got = inflater.Read(chunk, sizeof chunk)) > 0;) {
      directory.append(chunk, static_cast<std::size_t>(got));
      if (static_cast<std::int64_t>(directory.size()) > kMaxDirectoryBytes) Corrupt("directory too large");
    }
    dataBase_ = 16 + n;
    DirectoryReader reader(std::move(directory));
    // Entry offsets are relative to dataBase_, so the data area passed down is everything after
    // the directory.
    ReadFolder(reader, *root_, fileSize - dataBase_, 0);
  } catch (...) {
    Close();
    throw;
  }
  return true;
}

// Leading and trailing "/" are ignored, and an empty path means the root; "a/b" walks into "a" and
// then looks up folder "b".
TVEVFSFolder* TVEVFS::FindFolder(std::string_view path) const {
  std::string p = NormalizeEntryPath(path);
  if (!p.empty() && p.back() == '/') p.pop_back();
  if (!p.empty() && p.front() == '/') p.erase(0, 1);
  if (p.empty()) return root_.get();
  std::vector<std::string> segs = Segments(p);
  const TVEVFSFolder* folder = WalkToLast(root_.get(), segs);
  return folder && segs.size() == 1 ? folder->GetFolderByName(segs[0]) : nullptr;
}

// Paths with "\" or "//" are normalised into a vector first, while the usual form walks
// string_view segments without allocating. In both forms, ".." above the root gives null and the
// last segment is looked up as a file.
TVEVFSFile* TVEVFS::FindFile(std::string_view path) const {
  if (path.empty()) return nullptr;
  if (path.find('\\') != std::string_view::npos || path.find("//") != std::string_view::npos) {
    std::vector<std::string> segs = Segments(NormalizeEntryPath(path));
    const TVEVFSFolder* folder = WalkToLast(root_.get(), segs);
    return folder && segs.size() == 1 ? folder->GetFileByName(segs[0]) : nullptr;
  }
  // The usual form needs no normalising: its segments are walked in place.
  const TVEVFSFolder* folder = root_.get();
  for (std::size_t slash; (slash = path.find('/')) != std::string_view::npos; path.remove_prefix(slash + 1)) {
    const std::string_view segment = path.substr(0, slash);
    if (segment == ".") continue;
    folder = segment == ".." ? folder->Parent : folder->GetFolderByName(segment);
    if (!folder) return nullptr;
  }
  return folder->GetFileByName(path);
}

// Accepts the file only when its topmost folder is this pack's current root, so a record from a
// tree that Close replaced gives null. The result aliases root_: it points at the file and keeps
// the whole tree alive while a stream holds it.
std::shared_ptr<TVEVFSFile> TVEVFS::ShareFile(TVEVFSFile& file) const {
  const TVEVFSFolder* top = file.Parent;
  while (top && top->Parent) top = top->Parent;
  if (!top || top != root_.get()) return nullptr;
  return std::shared_ptr<TVEVFSFile>(root_, &file);
}

// Every stream gets the pack's one Handle. ReadHandles counts them and must be balanced by
// ReleaseReadStream. A stream is refused while the pack has no file or has any writer.
std::unique_ptr<TVEVFSReadStream> TVEVFS::OpenReadStream() {
  if (fileName_.empty() || WriteHandles > 0) return nullptr;
  auto s = std::make_unique<TVEVFSReadStream>(handle_);
  if (!s->IsOpen()) return nullptr;
  ++ReadHandles;
  return s;
}

// --- cache ---------------------------------------------------------------------------------------

TVEOpenVFSs& TVEOpenVFSs::Instance() {
  // A function-local static, built on first use with thread-safe initialisation.
  static TVEOpenVFSs cache;
  return cache;
}

// stat runs before the lock is taken, which keeps file system calls out of the locked section.
std::shared_ptr<TVEVFS> TVEOpenVFSs::GetVFS(const fs::path& file) {
  const TVEVFS::Age age = TVEVFS::AgeOf(file);
  const std::lock_guard lock(mutex_);
  return GetVFSLocked(file, age);
}

// The caller holds mutex_. A cached entry for the same name, exact or differing only in ASCII
// case, is reused only while its age still matches; otherwise it is dropped and the pack is opened
// again.
std::shared_ptr<TVEVFS> TVEOpenVFSs::GetVFSLocked(const fs::path& file, const TVEVFS::Age& age) {
  for (auto it = packs_.begin(); it != packs_.end(); ++it) {
    if (it->file.native() != file.native() && !AsciiSameName(it->file, file)) continue;
    if (it->age == age) return it->pack;
    packs_.erase(it);  // replaced on disk; open streams keep the old one alive
    break;
  }
  auto pack = std::make_shared<TVEVFS>();
  try {
    pack->Open(file);
  } catch (const std::exception&) {
    // Open left it empty: cached like a pack with a wrong header, so every
    // lookup in it fails until the file changes.
  }
  // Cached packs are marked read-only whether Open succeeded or not.
  pack->ReadOnly = true;
  packs_.push_back({file, age, pack});
  return pack;
}

// --- entry stream ----------------------------------------------------------------------------------

const TVEStreamClass& TVEVFSStream::Class() {
  // Matches only URLs whose Scheme is exactly "vfs"; the URL's text is its key, and the factory
  // builds a TVEVFSStream from the URL.
  static const TVEStreamClass cls = {
      "TVEVFSStream", [](const TVEURL& url) { return url.Scheme == "vfs"; }, false, false,
      [](const TVEURL& url) { return url.ToString(); },
      [](const TVEURL& url, bool forWrite, bool logErrors) -> std::unique_ptr<TVEStream> {
        return std::make_unique<TVEVFSStream>(url, forWrite, logErrors);
      }};
  return cls;
}

namespace {

// The pack file a "vfs" host names (relative to the program's folder unless
// absolute or a drive), remembered for the last host and folder asked.
const fs::path& PackFileOf(const std::string& host) {
  // thread_local keeps one remembered result per thread, so no lock is needed. It is refreshed
  // when the host or the base folder changes, and the returned reference stays valid until the
  // next call on the same thread.
  struct Last {
    std::string host, base;
    fs::path file;
  };
  thread_local Last last;
  const std::string& base = TVEFileManager::GetBaseDir();
  if (last.file.empty() || last.host != host || last.base != base) {
    std::string h = host;
    std::replace(h.begin(), h.end(), '\\', '/');
    // A host that starts with "/" or holds ":" is used as it is; any other host is joined to the
    // base folder, so "packs/a.vfs" becomes base/packs/a.vfs.
    last.file = (!h.empty() && h.front() == '/') || h.find(':') != std::string::npos ? fs::path(h) : fs::path(base) / h;
    last.host = host;
    last.base = base;
  }
  return last.file;
}

}  // namespace

// Checks the pack on disk, then takes it from the cache while holding the cache's mutex for the
// rest of construction, so Readers counts and the cache do not change meanwhile. Path and FileName
// are joined into an entry path looked up from the root; Host only selects the pack, and Params
// play no part.
TVEVFSStream::TVEVFSStream(const TVEURL& url, bool forWrite, bool) : TVEStream(url) {
  if (url.Host.empty()) throw EVEVFSException("VFS File does not exist");
  const fs::path& pack = PackFileOf(url.Host);
  // The path, not only the kept handle: a folder above the pack renamed or
  // swapped leaves the old file untouched, yet another pack has the name now.
  TVEVFS::Age age;
  if (!TVEVFS::RegularFileAge(pack, age)) throw EVEVFSException("VFS File does not exist");
  TVEOpenVFSs& packs = TVEOpenVFSs::Instance();
  const std::lock_guard lock(packs.Mutex());
  // keepAlive_ owns the pack, so it stays valid even if the cache later drops or replaces its
  // entry.
  keepAlive_ = packs.GetVFSLocked(pack, age);
  vfs_ = keepAlive_.get();  // held: no need to watch its lifetime
  // Joined in a buffer that keeps its room from open to open.
  thread_local std::string entry;
  entry.assign(url.Path);
  if (!url.Path.empty()) entry += '/';
  entry += url.FileName;
  TVEVFSFile* found = vfs_->FindFile(entry);
  if (!found) throw EVEVFSException(entry + " does not exist in the VFS");
  // found comes from this pack's current tree, so ShareFile accepts it.
  file_ = vfs_->ShareFile(*found);
  dataBase_ = vfs_->DataBase();
  if (forWrite) {
    if (!vfs_->OpenWriteStream()) throw EVEVFSException("Could not get the writer stream");
    throw EVEVFSException("Invalid stream");  // packs are read-only: no encoder to write through
  }
  if (!file_->DecoderClass) throw EVEVFSException(entry + " has no registered decoder");
  raw_ = vfs_->OpenReadStream();
  if (!raw_) throw EVEVFSException("Could not get the reader stream");
  // Placed and limited exactly as in TVEVFSFolder::OpenFile, so the decoder sees only this entry's
  // stored bytes.
  raw_->Seek(dataBase_ + file_->Offset, TSeekOrigin::soBeginning);
  raw_->SetReadLimit(dataBase_ + file_->Offset + file_->StoredSize);
  try {
    decoder_ = file_->DecoderClass->Create(*raw_);
  } catch (...) {
    vfs_->ReleaseReadStream();
    throw;
  }
  // Counted only after every step that can throw has passed, so a failed open leaves Readers
  // unchanged.
  ++file_->Readers;
}

// Used by TVEVFSFolder::OpenFile and takes over an already placed raw stream and decoder.
// keepAlive_ owns the pack only when the pack is held by a shared_ptr; otherwise packAlive_ tracks
// its lifetime, so the destructor releases the read handle only while the pack still exists.
TVEVFSStream::TVEVFSStream(TVEVFS& vfs, TVEVFSFile& file, std::unique_ptr<TVEVFSReadStream> raw,
                           std::unique_ptr<TVEAbstractStreamDecoder> decoder)
    : TVEStream(TVEURL()),
      keepAlive_(vfs.weak_from_this().lock()),
      vfs_(&vfs),
      packAlive_(vfs.Lifetime()),
      file_(vfs.ShareFile(file)),
      dataBase_(vfs.DataBase()),
      raw_(std::move(raw)),
      decoder_(std::move(decoder)) {
  // A record of no open tree: the caller keeps it alive.
  if (!file_) file_ = std::shared_ptr<TVEVFSFile>(std::shared_ptr<TVEVFSFile>(), &file);
  const std::lock_guard lock(TVEOpenVFSs::Instance().Mutex());
  ++file_->Readers;
}

// The decoder goes first because it reads from raw_. Readers is decremented under the cache mutex,
// matching both constructors. The read handle goes back to the pack only while the pack is owned
// or still alive.
TVEVFSStream::~TVEVFSStream() {
  decoder_.reset();
  if (raw_) {
    const std::lock_guard lock(TVEOpenVFSs::Instance().Mutex());
    --file_->Readers;
    if (keepAlive_ || !packAlive_.expired()) vfs_->ReleaseReadStream();
  }
}

// Reads never pass the entry's decoded Size. raw_ is moved to the entry's stored offset plus
// position_ before each decode, so a position set by Seek without a seekable decoder takes effect
// here.
std::int32_t TVEVFSStream::Read(void* buffer, std::int32_t count) {
  if (!decoder_) throw EVEVFSException("Stream not setup for reading");
  // Compared as what is left, since a far seek can put position + count beyond int64.
  const std::int64_t left = file_->Size - position_;
  if (count > left) count = static_cast<std::int32_t>(std::max<std::int64_t>(left, 0));
  if (count <= 0) return 0;
  raw_->Seek(dataBase_ + file_->Offset + position_, TSeekOrigin::soBeginning);
  const std::int32_t n = decoder_->Read(buffer, count);
  // A negative decoder result is reported as 0 and leaves position_ unchanged.
  if (n > 0) position_ += n;
  return std::max(n, 0);
}

// Throws when no encoder is attached to this stream.
std::int32_t TVEVFSStream::Write(const void* buffer, std::int32_t count) {
  if (!encoder_) throw EVEVFSException("Stream is not ready for writing");
  return encoder_->Write(buffer, count);
}

// Without a decoder this returns -1, and a seekable decoder's result is clamped to 0..Size.
// Otherwise only position_ changes, clamped at 0 but not at Size: with Size 100, soEnd plus 10
// gives 110, and Read then returns 0.
std::int64_t TVEVFSStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (!decoder_) return -1;
  if (file_->DecoderClass->CanSeek) {
    // The decoder's position is the decoded one, so later reads clamp correctly.
    const std::int64_t p = decoder_->Seek(offset, origin);
    position_ = std::clamp<std::int64_t>(p, 0, file_->Size);
    return position_;
  }
  std::int64_t base;
  switch (origin) {
    case TSeekOrigin::soBeginning: base = 0; break;
    case TSeekOrigin::soCurrent: base = position_; break;
    case TSeekOrigin::soEnd: base = file_->Size; break;
    default: throw EVEVFSException("Seek Origin out of range");
  }
  // Offsets come from callers' files: saturate instead of overflowing.
  std::int64_t p;
  // On overflow the result saturates: a positive offset goes to INT64_MAX and a negative one to 0.
  if (__builtin_add_overflow(base, offset, &p)) p = offset > 0 ? INT64_MAX : 0;
  position_ = std::max<std::int64_t>(p, 0);
  return position_;
}

}  // namespace vesk
