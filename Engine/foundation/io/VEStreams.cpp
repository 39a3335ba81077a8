/*
 * Implements the engine's byte streams: an in-memory stream, a POSIX descriptor stream, a file
 * stream, and adapters that wrap another stream. TStream's helpers (size, all-or-nothing
 * transfers, copy) are built only on the virtual Read, Write and Seek, so every subclass gets
 * them. TVEFileStream reads through its descriptor, but in write mode it opens none: bytes collect
 * in a TMemoryStream that replaces the target at Commit or at destruction. Each adapter's own Read
 * and Write go through TVEStreamAdapter::Read/Write, which forward to inner_ and keep
 * BytesRead/BytesWritten. The buffered adapter drains its write FIFO before a size query or a
 * seek, so the inner stream sees the queued bytes first.
 */
#include "Engine/foundation/io/VEStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "Engine/foundation/io/VEZLibStreams.h"
#include "Engine/foundation/util/VELogger.h"
#include "platform/safe_file.h"

namespace vesk {

namespace fs = std::filesystem;

// --- TStream -------------------------------------------------------------------------------

std::int64_t TStream::GetSize() {
  // Learns the size by seeking to the end and then restoring the position, which relies on Seek
  // returning the new position: at 10 in a 50-byte stream, pos is 10, size is 50, and the stream
  // ends back at 10.
  const std::int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

// Streams that cannot resize silently ignore a new size.
void TStream::SetSize(std::int64_t) {}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    // Read takes an int32 count, so a larger request is split: 3 GiB goes as INT32_MAX bytes and
    // then the remainder.
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX));
    const std::int32_t got = Read(out, n);
    // Any short piece throws, including a normal end of stream; bytes copied by earlier pieces
    // stay in the buffer.
    if (got != n) throw EReadError("Stream read error");
    out += n;
    count -= n;
  }
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  const auto* in = static_cast<const char*>(buffer);
  while (count > 0) {
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX));
    const std::int32_t put = Write(in, n);
    if (put != n) throw EWriteError("Stream write error");
    in += n;
    count -= n;
  }
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  // A non-positive count rewinds the source and copies all of it; GetSize restores that position 0
  // before copying starts.
  if (count <= 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  // The chunk is at most 64 KiB and smaller for small copies: 1,000 bytes uses a 1,000-byte chunk
  // and one pass.
  std::vector<char> chunk(static_cast<std::size_t>(std::min<std::int64_t>(count, 65536)));
  std::int64_t done = 0;
  while (done < count) {
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(count - done, 65536));
    // ReadBuffer throws EReadError when the source ends early; chunks already written stay in this
    // stream.
    source.ReadBuffer(chunk.data(), n);
    WriteBuffer(chunk.data(), n);
    done += n;
  }
  return done;
}

// --- TMemoryStream ----------------------------------------------------------------------------

void TMemoryStream::SetSize(std::int64_t size) {
  // A negative size empties the data, and the position is pulled back to the new end if it was
  // past it.
  data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  position_ = std::min<std::int64_t>(position_, GetSize());
}

std::int32_t TMemoryStream::Read(void* buffer, std::int32_t count) {
  // Bytes from the position to the end, clamped to 0..count: size 10, position 7, count 5 gives 3;
  // a position past the end or a negative count gives 0.
  const std::int64_t n = std::clamp<std::int64_t>(GetSize() - position_, 0, std::max(count, 0));
  if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return static_cast<std::int32_t>(n);
}

std::int32_t TMemoryStream::Write(const void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  // Grows the data to position + count: size 4, position 6, writing 3 bytes gives size 9.
  if (position_ + count > GetSize()) data_.resize(static_cast<std::size_t>(position_ + count));
  std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t p = origin == TSeekOrigin::soBeginning ? offset
                   : origin == TSeekOrigin::soCurrent ? position_ + offset
                                                      : GetSize() + offset;
  // Any target before the start, such as soCurrent -5 at position 2, clamps to 0.
  position_ = std::max<std::int64_t>(p, 0);  // beyond the end is allowed; writes fill with zeros
  return position_;
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

// --- TVEHandleStream ----------------------------------------------------------------------------

TVEHandleStream::~TVEHandleStream() {
  // -1 means no descriptor was opened, so only a real one is closed.
  if (handle_ >= 0) ::close(handle_);
}

std::int64_t TVEHandleStream::GetSize() {
  struct stat st {};
  // 0 when there is no descriptor or fstat fails.
  return handle_ >= 0 && ::fstat(handle_, &st) == 0 ? st.st_size : 0;
}

void TVEHandleStream::SetSize(std::int64_t size) {
  // The position is set to the new size first, so it ends at the new end whether the file shrinks
  // or grows.
  Seek(size, TSeekOrigin::soBeginning);
  if (::ftruncate(handle_, size) != 0) throw EStreamError(std::strerror(errno));
}

std::int32_t TVEHandleStream::ReadHandle(int handle, void* buffer, std::int32_t count) {
  if (handle < 0 || count <= 0) return 0;
  std::int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(handle, static_cast<char*>(buffer) + done, static_cast<std::size_t>(count - done));
    // An interrupted call is retried; end of file (0) or any other error stops the loop and
    // returns what was gathered, so errors show only as a short count.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::int32_t>(n);
  }
  return done;
}

std::int32_t TVEHandleStream::Read(void* buffer, std::int32_t count) { return ReadHandle(handle_, buffer, count); }

std::int32_t TVEHandleStream::Write(const void* buffer, std::int32_t count) {
  if (handle_ < 0 || count <= 0) return 0;
  std::int32_t done = 0;
  while (done < count) {
    // Same loop as ReadHandle: retries on EINTR and returns a short count on a refused or failed
    // write.
    const ssize_t n =
        ::write(handle_, static_cast<const char*>(buffer) + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::int32_t>(n);
  }
  return done;
}

std::int64_t TVEHandleStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  // lseek's own -1 on failure is passed through, and -1 is also returned when there is no
  // descriptor.
  return handle_ >= 0 ? ::lseek(handle_, offset, whence) : -1;
}

// --- TVEFileStream ------------------------------------------------------------------------------

const TVEStreamClass& TVEFileStream::Class() {
  // Built once on first use; the fields follow TVEStreamClass: name, CanHandle, seekable, not
  // buffered, GetName, and a factory that calls the constructor.
  static const TVEStreamClass cls = {
      "TVEFileStream", &TVEFileStream::CanHandle, true, false, &TVEFileStream::GetName,
      [](const TVEURL& url, bool forWrite, bool logErrors) -> std::unique_ptr<TVEStream> {
        return std::make_unique<TVEFileStream>(url, forWrite, logErrors);
      }};
  return cls;
}

std::string TVEFileStream::GetName(const TVEURL& url) {
  // Host paths on this platform; a URL with a host (a network share) keeps its
  // Windows name, which no local file matches.
  const fs::path p = TVEURLHelper::ToPath(url);
  return p.empty() ? TVEURLHelper::ToFileName(url) : p.string();
}

TVEFileStream::TVEFileStream(const TVEURL& url, bool forWrite, bool logErrors)
    : TVEHandleStream(url, -1) {
  const std::string name = GetName(url);
  target_ = name;
  std::error_code ec;
  // Only a regular file counts as existing; a directory, a missing path or a failed check (error
  // kept in ec) reads as false.
  const bool exists = !name.empty() && fs::is_regular_file(target_, ec);
  if (!forWrite) {
    if (exists) {
      // O_CLOEXEC keeps the descriptor out of programs started with exec.
      handle_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
      if (handle_ < 0)
        throw EFOpenError("Cannot open file \"" + name + "\". " + std::strerror(errno));
      return;
    }
    TVELoggerPool& log = VEEventLog();
    if (logErrors && log.GetErrorEnabled()) log.Error("FileStream", "Could not open " + name);
    // A missing file throws EFCreateError rather than EFOpenError, logged first only when
    // logErrors is set and error logging is on.
    throw EFCreateError("Cannot open file " + name);
  }
  // Writing: the folders are made now, the file is replaced whole at Commit.
  const fs::path folder = target_.parent_path();
  // Refuses an empty name; folders that could not be made (create_directories returns false for
  // existing ones too, so only ec decides); a folder without write access (an empty folder means
  // the current one); or a target that exists but is not a regular file. The message falls back to
  // EACCES when errno is 0.
  if (name.empty() || (!folder.empty() && !fs::create_directories(folder, ec) && ec) ||
      ::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0 || (fs::exists(target_, ec) && !exists))
    throw EFCreateError("Cannot create file \"" + fs::absolute(target_, ec).string() + "\". " +
                        std::strerror(errno ? errno : EACCES));
  // In write mode handle_ stays -1, and every size, read, write and seek below goes to pending_.
  pending_ = std::make_unique<TMemoryStream>();
  // The destructor compares against this count to tell whether it runs during unwinding that began
  // after the open.
  uncaughtAtOpen_ = std::uncaught_exceptions();
}

TVEFileStream::~TVEFileStream() {
  // Read mode, or a commit with no write after it, leaves nothing to do.
  if (!pending_ || committed_) return;
  TVELoggerPool& log = VEEventLog();
  // Closed while an exception unwinds: the writer did not finish, and its
  // partial bytes must not replace the file.
  if (std::uncaught_exceptions() > uncaughtAtOpen_) {
    if (log.GetErrorEnabled()) log.Error("FileStream", "Not written (writer failed) " + target_.string());
    return;
  }
  // A normal close commits; a failure can only be logged because a destructor must not throw.
  if (!Commit() && log.GetErrorEnabled()) log.Error("FileStream", "Could not write " + target_.string());
}

bool TVEFileStream::Commit() {
  if (!pending_) return false;
  // Set before the replace is tried, so a failed explicit Commit is not repeated by the
  // destructor.
  committed_ = true;
  // Each call replaces the target with all bytes collected so far, not only those since the last
  // commit.
  return platform::ReplaceFileContents(target_, pending_->Bytes());
}

std::int64_t TVEFileStream::GetSize() { return pending_ ? pending_->GetSize() : TVEHandleStream::GetSize(); }

void TVEFileStream::SetSize(std::int64_t size) {
  if (pending_)
    pending_->SetSize(size);
  else
    TVEHandleStream::SetSize(size);
}

std::int32_t TVEFileStream::Read(void* buffer, std::int32_t count) {
  return pending_ ? pending_->Read(buffer, count) : TVEHandleStream::Read(buffer, count);
}

std::int32_t TVEFileStream::Write(const void* buffer, std::int32_t count) {
  if (!pending_) return TVEHandleStream::Write(buffer, count);
  // Any write after a commit clears the flag, so the destructor commits again.
  committed_ = false;
  return pending_->Write(buffer, count);
}

std::int64_t TVEFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  return pending_ ? pending_->Seek(offset, origin) : TVEHandleStream::Seek(offset, origin);
}

// --- TVEStreamAdapter ---------------------------------------------------------------------------

TVEStreamAdapter::TVEStreamAdapter(std::unique_ptr<TStream> inner)
    : TVEStreamAdapter(inner.get(), true) {
  // The delegated constructor stored the raw pointer with ownership, so releasing here hands
  // deletion to the destructor.
  inner.release();
}

TVEStreamAdapter::TVEStreamAdapter(TStream* inner, bool ownsStream) : OwnsStream(ownsStream), inner_(inner) {
  if (!inner) throw EVEException("\"Adapter\" Parameter of TVEStreamAdapter can not be nil");
}

TVEStreamAdapter::~TVEStreamAdapter() {
  if (OwnsStream) delete inner_;
}

std::int32_t TVEStreamAdapter::Read(void* buffer, std::int32_t count) {
  const std::int32_t n = inner_->Read(buffer, count);
  // Counts only positive results, so a -1 from the inner stream leaves the counters as they are.
  if (n > 0) BytesRead += n;
  return n;
}

std::int32_t TVEStreamAdapter::Write(const void* buffer, std::int32_t count) {
  const std::int32_t n = inner_->Write(buffer, count);
  if (n > 0) BytesWritten += n;
  return n;
}

std::int64_t TVEStreamAdapter::Flush() {
  // Only engine streams have Flush; any other inner stream has nothing held back and gives 0.
  auto* engine = dynamic_cast<TVEBaseStream*>(inner_);
  return engine ? engine->Flush() : 0;
}

// --- TVEBufferedStreamAdapter ---------------------------------------------------------------------

TVEBufferedStreamAdapter::TVEBufferedStreamAdapter(std::unique_ptr<TStream> inner, bool forRead, bool forWrite)
    : TVEBufferedStreamAdapter(std::move(inner), forRead ? 8192 : 0, forWrite) {}

// A ReadAhead of 0 turns read buffering off; the write FIFO exists only when writeBuffered is set.
TVEBufferedStreamAdapter::TVEBufferedStreamAdapter(std::unique_ptr<TStream> inner, std::int32_t readAhead,
                                                   bool writeBuffered)
    : TVEStreamAdapter(std::move(inner)), ReadAhead(readAhead) {
  // The read FIFO is made at the first read that needs it: a stream read whole
  // in one go never does.
  if (writeBuffered) writeFifo_ = std::make_unique<TVEFiFoBuffer>(kWriteFifoSize);
}

TVEBufferedStreamAdapter::~TVEBufferedStreamAdapter() {
  // Queued writes go out at destruction; an EWriteError or other std::exception is logged instead
  // of leaving the destructor.
  if (writeFifo_ && writeFifo_->GetUsed() > 0) {
    try {
      WriteOut();
    } catch (const std::exception& e) {
      TVELoggerPool& log = VEEventLog();
      if (log.GetErrorEnabled()) log.Error("TVEBufferedStreamAdapter", e.what());
    }
  }
}

void TVEBufferedStreamAdapter::Fill(std::int64_t n) {
  if (!readFifo_) readFifo_ = std::make_unique<TVEFiFoBuffer>(kReadFifoSize);
  // One inner read of at most the FIFO's free room: asked for 8,192 with 5,000 free, it reads
  // 5,000; a short read just queues fewer bytes.
  const std::int64_t room = readFifo_->GetFree();
  if (room <= 0) return;
  n = std::min(n, room);
  // Left uninitialised because the inner read overwrites it.
  const auto chunk = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(n));
  ++InnerReads;
  const std::int32_t got = TVEStreamAdapter::Read(chunk.get(), static_cast<std::int32_t>(n));
  if (got > 0) readFifo_->Write(chunk.get(), got);
}

std::int32_t TVEBufferedStreamAdapter::Read(void* buffer, std::int32_t count) {
  // Without read-ahead, position_ is not kept; Seek asks the inner stream for the position
  // instead.
  if (ReadAhead <= 0) {
    ++InnerReads;
    return TVEStreamAdapter::Read(buffer, count);
  }
  if (count <= 0) return 0;
  std::int32_t delivered;
  const std::int64_t held = readFifo_ ? readFifo_->GetUsed() : 0;
  std::int64_t left = -1;
  // left is asked for only when count < ReadAhead and stays -1 otherwise. With ReadAhead 8,192:
  // count 10,000 goes direct, and so does count 100 when BytesLeft is 60.
  if (held == 0 && (count >= ReadAhead || ((left = inner_->BytesLeft()) >= 0 && left <= count))) {
    // Nothing held and no read-ahead to gain (the read is large, or takes the
    // rest of the stream): the inner stream reads straight into the caller's
    // buffer, in the same reads a fill and its rest would take.
    // An empty FIFO has room for its size less the byte a ring keeps free.
    const std::int64_t room = readFifo_ ? readFifo_->GetFree() : kReadFifoSize - 1;
    ++InnerReads;
    const std::int32_t first =
        TVEStreamAdapter::Read(buffer, static_cast<std::int32_t>(std::min<std::int64_t>(count, room)));
    delivered = std::max(first, 0);
    // The second read is skipped when the first got everything or exactly the known remainder;
    // with left unknown (-1), any short first read is retried once.
    if (delivered < count && delivered != left) {
      ++InnerReads;
      const std::int32_t rest = TVEStreamAdapter::Read(static_cast<char*>(buffer) + delivered, count - delivered);
      delivered += std::max(rest, 0);
    }
    position_ += delivered;
    return delivered;
  }
  // Fills at least ReadAhead: holding 100 with count 500 and ReadAhead 8,192 asks for 8,192, then
  // capped to the free room.
  if (held < count) Fill(std::max<std::int64_t>(count, ReadAhead));
  const auto now = static_cast<std::int32_t>(readFifo_->GetUsed());
  // When the fill still falls short (inner stream short or FIFO nearly full), the FIFO is drained
  // and the rest is read directly after those bytes.
  if (now < count) {
    if (now > 0) readFifo_->Read(buffer, now);
    ++InnerReads;
    const std::int32_t rest = TVEStreamAdapter::Read(static_cast<char*>(buffer) + now, count - now);
    delivered = now + std::max(rest, 0);
  } else {
    delivered = readFifo_->Read(buffer, count);
  }
  position_ += delivered;
  return delivered;
}

std::int64_t TVEBufferedStreamAdapter::WriteOut() {
  // Everything queued goes out, in as many inner writes as it takes; a stalled
  // inner stream is an error rather than silently lost bytes.
  std::int64_t total = 0;
  // The FIFO is emptied into a copy before any write, so bytes not taken when EWriteError is
  // thrown are no longer queued.
  std::vector<char> chunk(static_cast<std::size_t>(writeFifo_->GetUsed()));
  const auto n = static_cast<std::int32_t>(chunk.size());
  if (n == 0) return 0;
  writeFifo_->Read(chunk.data(), n);
  while (total < n) {
    const std::int32_t put = TVEStreamAdapter::Write(chunk.data() + total, n - static_cast<std::int32_t>(total));
    if (put <= 0) throw EWriteError("Stream write error: " + std::to_string(n - total) + " bytes not written");
    total += put;
  }
  return total;
}

std::int32_t TVEBufferedStreamAdapter::Write(const void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  if (writeFifo_) {
    // Strict less-than: with 32,767 free, a 32,767-byte write is not queued; the queue is written
    // out first so earlier bytes keep their order, and a write still too large for the empty FIFO
    // goes direct.
    if (count < writeFifo_->GetFree()) return writeFifo_->Write(buffer, count);
    WriteOut();
    if (count < writeFifo_->GetFree()) return writeFifo_->Write(buffer, count);
  }
  std::int32_t done = 0;
  while (done < count) {
    const std::int32_t put = TVEStreamAdapter::Write(static_cast<const char*>(buffer) + done, count - done);
    // Unlike WriteOut, a refused direct write ends with a short count rather than an exception.
    if (put <= 0) break;
    done += put;
  }
  return done;
}

std::int64_t TVEBufferedStreamAdapter::Flush() {
  // The sum of the bytes written from the FIFO and those the inner stream's own Flush reports.
  std::int64_t n = writeFifo_ ? WriteOut() : 0;
  return n + TVEStreamAdapter::Flush();
}

std::int64_t TVEBufferedStreamAdapter::GetSize() {
  // Queued bytes must reach the inner stream before it can report a size that includes them.
  if (writeFifo_ && writeFifo_->GetUsed() > 0) WriteOut();
  return TVEStreamAdapter::GetSize();
}

std::int64_t TVEBufferedStreamAdapter::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == TSeekOrigin::soCurrent) {
    // With read-ahead the inner stream is ahead by the bytes held, so the kept logical position is
    // returned; without it, the queued writes are added to the inner position.
    if (ReadAhead > 0) return position_;
    return inner_->Seek(0, TSeekOrigin::soCurrent) + (writeFifo_ ? writeFifo_->GetUsed() : 0);
  }
  if (writeFifo_ && writeFifo_->GetUsed() > 0) WriteOut();
  if (readFifo_) {
    // A relative offset counts from the logical position, but the inner stream is past the held
    // bytes: logical 100 with 200 held puts the inner stream at 300, so Seek(+10) becomes inner
    // Seek(-190), giving 110.
    if (origin == TSeekOrigin::soCurrent) offset -= readFifo_->GetUsed();
    readFifo_->Clear();
  }
  position_ = inner_->Seek(offset, origin);
  return position_;
}

// --- TVEProgressStreamAdapter -----------------------------------------------------------------------

TVEProgressStreamAdapter::TVEProgressStreamAdapter(std::unique_ptr<TStream> inner)
    : TVEStreamAdapter(std::move(inner)), total_(inner_->GetSize()) {}

void TVEProgressStreamAdapter::SetSize(std::int64_t size) {
  TVEStreamAdapter::SetSize(size);
  total_ = size;
  // A new size restarts the step count against the new total.
  lastStep_ = 0;
}

void TVEProgressStreamAdapter::Report() {
  if (total_ <= 0) return;  // an empty stream has no progress to report
  const std::int64_t pos = inner_->Seek(0, TSeekOrigin::soCurrent);
  // Rounds the fraction to a step: total 2,000, position 1,001, Steps 1,000 gives 500.5, rounded
  // to 501. The handler runs only when the step changes.
  const auto step = static_cast<std::int32_t>(std::llround(static_cast<double>(pos) / total_ * Steps));
  if (step == lastStep_) return;
  lastStep_ = step;
  if (OnProgress) OnProgress(*this, total_, pos);
}

std::int32_t TVEProgressStreamAdapter::Read(void* buffer, std::int32_t count) {
  const std::int32_t n = TVEStreamAdapter::Read(buffer, count);
  Report();
  return n;
}

std::int32_t TVEProgressStreamAdapter::Write(const void* buffer, std::int32_t count) {
  const std::int32_t n = TVEStreamAdapter::Write(buffer, count);
  Report();
  return n;
}

// --- TVECompressStreamAdapter ---------------------------------------------------------------------------

TVECompressStreamAdapter::TVECompressStreamAdapter(std::unique_ptr<TStream> inner, std::int32_t mode)
    : TVEStreamAdapter(std::move(inner)), Mode(mode) {
  // Mode 0 inflates what is read from inner_, mode 1 deflates at level 9 into it; any other mode
  // throws.
  if (mode == 0)
    decompress_ = std::make_unique<TZDecompressionStream>(*inner_);
  else if (mode == 1)
    compress_ = std::make_unique<TZCompressionStream>(*inner_, 9);
  else
    throw EVEException("Invalid argument in CompressStreamAdapter: Mode");
}

TVECompressStreamAdapter::~TVECompressStreamAdapter() {
  try {
    // Errors from the final Flush are swallowed so destruction continues.
    Flush();
  } catch (...) {
  }
  compress_.reset();  // completes the compressed data before the inner stream goes
  decompress_.reset();
}

void TVECompressStreamAdapter::Finish() {
  if (compress_) compress_->Finish();
}

std::int32_t TVECompressStreamAdapter::Read(void* buffer, std::int32_t count) {
  // A read on a compressing adapter returns -1, as a write on an inflating one does below.
  if (Mode != 0) return -1;
  const std::int32_t n = decompress_->Read(buffer, count);
  BytesRead += n;
  return n;
}

std::int32_t TVECompressStreamAdapter::Write(const void* buffer, std::int32_t count) {
  if (Mode != 1) return -1;
  const std::int32_t n = compress_->Write(buffer, count);
  BytesWritten += n;
  return n;
}

std::int64_t TVECompressStreamAdapter::Seek(std::int64_t offset, TSeekOrigin origin) {
  // The seek is handed to whichever zlib stream the mode created.
  return compress_ ? compress_->Seek(offset, origin) : decompress_->Seek(offset, origin);
}

// --- temporary files ---------------------------------------------------------------------------------------

fs::path TVETemporaryFileStream::GetTempFileName() {
  std::error_code ec;
  fs::path folder = fs::temp_directory_path(ec);
  // Falls back to /tmp when the system temporary folder cannot be found.
  if (ec) folder = "/tmp";
  std::string pattern = (folder / "DAXXXXXX").string();
  // mkstemp replaces the trailing XXXXXX in place and creates the file, so pattern holds the final
  // name; closing the descriptor leaves an empty file for the caller to open by name.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw EFCreateError("Cannot create temporary file in " + folder.string());
  ::close(fd);
  return pattern;
}

}  // namespace vesk
