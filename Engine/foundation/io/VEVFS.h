#pragma once
// The asset pack: a header, a zlib-compressed directory tree and a data area of
// entries, each stored through a stream coder. Packs are read-only; the "vfs"
// scheme opens entries as vfs://<pack path>:/<entry path>.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/foundation/io/VEStreamCoders.h"
#include "Engine/foundation/io/VEStreams.h"

namespace vesk {

class EVEVFSException : public EVEException {
 public:
  using EVEException::EVEException;
};

class TVEVFS;
class TVEVFSFolder;
class TVEVFSStream;

class TVEVFSFile {
 public:
  std::string Name;
  std::int64_t Size = 0;        // decoded
  std::int64_t StoredSize = 0;  // in the data area
  std::int64_t Offset = 0;      // from the data base
  TVEVFSFolder* Parent = nullptr;
  const TVEStreamEncoderClass* EncoderClass = nullptr;  // null when the id is not registered
  const TVEStreamDecoderClass* DecoderClass = nullptr;
  std::int32_t Readers = 0;
  std::int32_t Writers = 0;
};

class TVEVFSFolder {
 public:
  TVEVFSFolder(TVEVFS* owner, TVEVFSFolder* parent) : Owner(owner), Parent(parent) {}

  // Without regard to case; the last of equal names wins.
  TVEVFSFile* GetFileByName(std::string_view name) const;
  TVEVFSFolder* GetFolderByName(std::string_view name) const;
  TVEVFSFile* GetFileByIndex(int index) const;
  TVEVFSFolder* GetFolderByIndex(int index) const;
  int GetFileCount() const { return static_cast<int>(Files.size()); }
  int GetFolderCount() const { return static_cast<int>(Folders.size()); }

  // A read stream on the named file; null when missing, being written, or no handle.
  std::unique_ptr<TVEVFSStream> OpenFile(std::string_view name);
  // The whole decoded file at position 0; EVEVFSException when the folder has no such file.
  std::unique_ptr<TMemoryStream> ReadFileToMemory(std::string_view name);

  // Indexes the names of Files and Folders for the lookups (the pack does on
  // open); a list whose length changed since is searched name by name.
  void IndexNames();

  std::string Name;
  TVEVFS* Owner;
  TVEVFSFolder* Parent;
  std::vector<std::unique_ptr<TVEVFSFile>> Files;
  std::vector<std::unique_ptr<TVEVFSFolder>> Folders;

 private:
  // Case-folded names -> the last file (folder) of that name, by open
  // addressing over the names' hashes: a lookup folds the asked name as it
  // hashes it and compares in place, so it builds no key.
  struct NameIndex {
    struct Slot {
      std::uint32_t position;  // + 1; 0 is empty
      std::uint32_t hash;      // of the name there; beside it, so a probe reads one cache line
    };
    std::vector<Slot> slots;  // a power of two long
    std::size_t indexed = 0;  // the length of the list when it was indexed
  };
  template <class T>
  static T* Find(const std::vector<std::unique_ptr<T>>& list, const NameIndex& index, std::string_view name);
  template <class T>
  static void Index(const std::vector<std::unique_ptr<T>>& list, NameIndex& index);
  NameIndex fileIndex_, folderIndex_;
};

// A read handle on the pack file that remembers its position, so position
// questions cost no system call.
class TVEVFSReadStream : public TStream {
 public:
  // An open file, closed with the last stream that shares it.
  struct Handle {
    explicit Handle(int fd) : fd(fd) {}
    ~Handle();
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Reads at a file position. Entries opened one after another in file order
    // are small reads that each start where the last ended: those are served
    // from a block read ahead, one system call for many entries.
    std::int32_t ReadAt(void* buffer, std::int32_t count, std::int64_t position) const;
    // The bytes ReadAt would copy from the block, lent in place (see TStream::Lend).
    std::string_view LendAt(std::int32_t count, std::int64_t position, std::shared_ptr<const void>& keep) const;
    const int fd;

   private:
    static constexpr std::int32_t kReadAhead = 256 * 1024;
    std::int32_t ReadDirect(void* buffer, std::int32_t count, std::int64_t position) const;
    // Under the lock: whether the block answers the read, refilled from
    // position on when the read follows on from the last.
    bool FromBlock(std::int32_t count, std::int64_t position) const;
    mutable std::mutex mutex_;
    // Shared with the streams it is lent to: once lent, a block is never
    // written again (the next refill reads into a new one), so a stream may
    // inflate from it without the lock while others read on.
    mutable std::shared_ptr<char[]> block_;
    mutable bool lent_ = false;  // block_ was lent since it was read
    mutable std::int64_t blockStart_ = 0;
    mutable std::int32_t blockBytes_ = 0;
    mutable std::int64_t lastEnd_ = -1;  // where the last read ended
  };

  explicit TVEVFSReadStream(const std::filesystem::path& file);
  // Reads are positioned, so streams can share one handle, each with its own place.
  explicit TVEVFSReadStream(std::shared_ptr<const Handle> handle);
  bool IsOpen() const { return handle_ >= 0; }
  const std::shared_ptr<const Handle>& SharedHandle() const { return shared_; }
  // Reads stop at this file position: an entry's stream never reads into the
  // next entry, however large the decoder's input buffer.
  void SetReadLimit(std::int64_t end) { limit_ = end; }
  // Up to the read limit, when one is set.
  std::int64_t BytesLeft() override { return limit_ == INT64_MAX ? -1 : std::max<std::int64_t>(limit_ - position_, 0); }

  std::int64_t GetSize() override;
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::string_view Lend(std::int32_t count, std::shared_ptr<const void>& keep) override;
  std::int32_t Write(const void*, std::int32_t) override { return 0; }  // packs are opened read-only
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

 private:
  std::shared_ptr<const Handle> shared_;
  int handle_ = -1;
  std::int64_t position_ = 0;  // reads are positioned: the handle's own offset is never used
  std::int64_t limit_ = INT64_MAX;
};

class TVEVFS : public std::enable_shared_from_this<TVEVFS> {
 public:
  // Limits on what a directory may claim before anything is sized from it.
  static constexpr std::int64_t kMaxDirectoryBytes = 64 << 20;
  static constexpr int kMaxDepth = 64;

  TVEVFS();
  ~TVEVFS();
  TVEVFS(const TVEVFS&) = delete;
  TVEVFS& operator=(const TVEVFS&) = delete;

  // False for a missing file or a wrong marker or magic (the pack stays empty);
  // a malformed directory raises and leaves the pack empty.
  bool Open(const std::filesystem::path& file);
  void Close();

  TVEVFSFolder* FindFolder(std::string_view path) const;
  TVEVFSFile* FindFile(std::string_view path) const;
  std::unique_ptr<TVEVFSReadStream> OpenReadStream();
  void ReleaseReadStream() { --ReadHandles; }
  // Packs are never written here: always null.
  std::unique_ptr<TStream> OpenWriteStream() { return nullptr; }

  const std::filesystem::path& FileName() const { return fileName_; }
  TVEVFSFolder& Root() const { return *root_; }
  // Shared ownership of a record of the tree now open, so a stream on it
  // outlives Close, Open and the pack itself; null for a record of no open tree.
  std::shared_ptr<TVEVFSFile> ShareFile(TVEVFSFile& file) const;
  // Expires with the pack: a stream releases its handle only to a live pack.
  std::weak_ptr<const void> Lifetime() const { return alive_; }
  std::int64_t DataBase() const { return dataBase_; }
  bool ReadOnly = true;
  std::int32_t ReadHandles = 0;
  std::int32_t WriteHandles = 0;

  // What identifies the file on disk as opened: time stamp, size and inode.
  struct Age {
    std::int64_t mtime = 0, size = -1;
    std::uint64_t inode = 0;
    bool operator==(const Age&) const = default;
  };
  static Age AgeOf(const std::filesystem::path& file);
  // AgeOf in the same call that proves the path a regular file (after links).
  static bool RegularFileAge(const std::filesystem::path& file, Age& age);

 private:
  std::filesystem::path fileName_;
  // The file as opened: entry streams read it, not whatever has the name now.
  std::shared_ptr<const TVEVFSReadStream::Handle> handle_;
  std::shared_ptr<TVEVFSFolder> root_;  // shared with the entry streams open on it
  std::int64_t dataBase_ = 0;
  std::shared_ptr<const void> alive_ = std::make_shared<char>(0);
};

// The process-wide cache of packs opened through "vfs" URLs. Streams share the
// ownership of their pack, so one replaced on disk lives until they close.
// The packs "vfs" streams read from. Streams open and close on any thread:
// the cache, a pack's name index (built on first lookup) and its handle and
// reader counts change only under Mutex().
class TVEOpenVFSs {
 public:
  static TVEOpenVFSs& Instance();
  std::shared_ptr<TVEVFS> GetVFS(const std::filesystem::path& file);
  // With the file's age already taken by the caller, and Mutex() held.
  std::shared_ptr<TVEVFS> GetVFSLocked(const std::filesystem::path& file, const TVEVFS::Age& age);
  void Clear() {
    const std::lock_guard lock(mutex_);
    packs_.clear();
  }
  int Count() {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(packs_.size());
  }
  std::mutex& Mutex() { return mutex_; }

 private:
  struct Entry {
    std::filesystem::path file;
    TVEVFS::Age age;
    std::shared_ptr<TVEVFS> pack;
  };
  std::mutex mutex_;
  std::vector<Entry> packs_;
};

class TVEVFSStream : public TVEStream {
 public:
  // The "vfs" scheme: raises EVEVFSException when the entry cannot be opened.
  TVEVFSStream(const TVEURL& url, bool forWrite, bool logErrors);
  // From parts (TVEVFSFolder::OpenFile); takes the raw handle and decoder.
  TVEVFSStream(TVEVFS& vfs, TVEVFSFile& file, std::unique_ptr<TVEVFSReadStream> raw,
               std::unique_ptr<TVEAbstractStreamDecoder> decoder);
  ~TVEVFSStream() override;

  static const TVEStreamClass& Class();
  bool IsSeekable() const override { return false; }
  bool IsBuffered() const override { return false; }

  std::int64_t GetSize() override { return file_->Size; }
  std::int64_t BytesLeft() override { return std::max<std::int64_t>(file_->Size - position_, 0); }
  void SetSize(std::int64_t) override {}
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

 private:
  std::shared_ptr<TVEVFS> keepAlive_;  // empty when the pack is owned elsewhere
  TVEVFS* vfs_ = nullptr;              // valid while keepAlive_ holds it or packAlive_ has not expired
  std::weak_ptr<const void> packAlive_;  // watched only for a pack owned elsewhere
  std::shared_ptr<TVEVFSFile> file_;   // keeps its directory tree alive
  std::int64_t dataBase_ = 0;
  std::unique_ptr<TVEVFSReadStream> raw_;
  std::unique_ptr<TVEAbstractStreamDecoder> decoder_;
  std::unique_ptr<TVEAbstractStreamEncoder> encoder_;
  std::int64_t position_ = 0;
};

}  // namespace vesk
