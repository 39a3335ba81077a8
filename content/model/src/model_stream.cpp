/*
 * Model streams give one seekable byte interface over three sources: a whole file held in a
 * string, an open file read through one cached window, and a std::istream. There is also an output
 * file that gathers contiguous writes into one buffered run. Every reader clamps its position to
 * [0, size], so a read past the end returns fewer bytes, or zero, rather than failing. The output
 * stream keeps its first write error in FError; from then on every Write returns 0 and Flush
 * reports that error. CopyFrom flushes before handing bytes to the kernel, so buffered data
 * reaches the file before the copied range.
 */
#include "content/model/model_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/safe_file.h"

namespace content {

std::unique_ptr<TMemoryModelStream> TMemoryModelStream::FromFile(const std::filesystem::path& file,
                                                                 std::string* error) {
  std::string bytes;
  if (!platform::ReadFileContents(file, bytes, error)) return nullptr;
  return std::make_unique<TMemoryModelStream>(std::move(bytes));
}

int64_t TMemoryModelStream::Read(void* buffer, int64_t size) {
  // The count is the remaining length capped by the request, and neither may be negative: with 10
  // bytes, position 7 and a request of 5, n is 3; a negative request or a position at the end
  // gives 0.
  const int64_t n = std::clamp<int64_t>(GetSize() - FPosition, 0, std::max<int64_t>(size, 0));
  if (n > 0) std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryModelStream::Write(const void* buffer, int64_t size) {
  if (size <= 0) return 0;
  const auto position = static_cast<size_t>(FPosition);
  const auto bytes = static_cast<size_t>(size);
  const auto* p = static_cast<const char*>(buffer);
  // Appending grows the buffer without filling it first; only a write back
  // into the middle (a length patch) overwrites.
  const size_t overlap = std::min(bytes, FData.size() - position);
  // Read, Write and SetPosition keep the position within the data, so the overlap is never
  // negative: with 10 bytes, position 8 and 4 bytes to write, 2 are overwritten and 2 appended,
  // leaving 12.
  std::memcpy(FData.data() + position, p, overlap);
  FData.append(p + overlap, bytes - overlap);
  FPosition += size;
  return size;
}

const void* TMemoryModelStream::View(int64_t size) const {
  // Gives a pointer straight into the data without moving the position; it is nullptr when fewer
  // than size bytes remain or size is negative.
  return size >= 0 && size <= GetSize() - FPosition ? FData.data() + FPosition : nullptr;
}

void TMemoryModelStream::SetPosition(int64_t position) { FPosition = std::clamp<int64_t>(position, 0, GetSize()); }

std::unique_ptr<TFileModelStream> TFileModelStream::Open(const std::filesystem::path& file, std::string* error) {
  const int handle = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // Only a regular file is accepted; a failed open reports its own errno, and any other rejection
  // is reported as EISDIR.
  if (handle < 0 || ::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int saved = handle < 0 ? errno : EISDIR;
    if (handle >= 0) ::close(handle);
    if (error) *error = "Cannot read " + file.string() + ": " + std::strerror(saved);
    return nullptr;
  }
  // The size is fixed here from fstat, so Read never goes past this length even if the file grows
  // later.
  return std::unique_ptr<TFileModelStream>(new TFileModelStream(handle, st.st_size));
}

TFileModelStream::TFileModelStream(int handle, int64_t size)
    : FHandle(handle), FSize(size), FWindow(new char[kWindow]) {}

TFileModelStream::~TFileModelStream() { ::close(FHandle); }

int64_t TFileModelStream::ReadAt(int64_t position, char* buffer, int64_t size) const {
  int64_t done = 0;
  while (done < size) {
    // pread takes the position explicitly and leaves the descriptor's offset alone, so window
    // fills and direct reads never disturb each other; an interrupted call is retried.
    const ssize_t n = ::pread(FHandle, buffer + done, static_cast<size_t>(size - done), position + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end, or a read error: the caller sees a short read
    done += n;
  }
  return done;
}

int64_t TFileModelStream::Read(void* buffer, int64_t size) {
  // The request is cut to the bytes before FSize first, so each branch below only reads inside the
  // file.
  size = std::clamp<int64_t>(FSize - FPosition, 0, std::max<int64_t>(size, 0));
  auto* out = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < size) {
    const int64_t at = FPosition + done;
    // Bytes already in the window are copied from it: a window filled at 1000 with 300 bytes
    // serves positions 1000 to 1299.
    if (at >= FWindowStart && at < FWindowStart + FWindowLength) {
      const int64_t n = std::min(size - done, FWindowStart + FWindowLength - at);
      std::memcpy(out + done, FWindow.get() + (at - FWindowStart), static_cast<size_t>(n));
      done += n;
    } else if (size - done >= kWindow) {
      const int64_t n = ReadAt(at, out + done, size - done);
      done += n;
      break;
    } else {
      // Otherwise the window is refilled from the current position; zero bytes means the file
      // ended or failed there, and the loop stops with a short count.
      FWindowStart = at;
      FWindowLength = ReadAt(at, FWindow.get(), kWindow);
      if (FWindowLength == 0) break;
    }
  }
  FPosition += done;
  return done;
}

void TFileModelStream::SetPosition(int64_t position) { FPosition = std::clamp<int64_t>(position, 0, FSize); }

TFileModelOutStream::TFileModelOutStream(int handle) : FHandle(handle), FBuffer(new char[kBuffer]) {}

bool TFileModelOutStream::WriteAt(int64_t position, const char* bytes, int64_t size) {
  for (int64_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(FHandle, bytes + done, static_cast<size_t>(size - done), position + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      FError = n < 0 ? errno : EIO;
      return false;
    }
    done += n;
  }
  return true;
}

bool TFileModelOutStream::Flush(std::string* error) {
  // After an error the buffered bytes are dropped rather than written, since the length is cleared
  // either way.
  if (FBufferLength > 0 && !FError) WriteAt(FBufferStart, FBuffer.get(), FBufferLength);
  FBufferLength = 0;
  if (FError && error) *error = std::strerror(FError);
  return !FError;
}

int64_t TFileModelOutStream::Write(const void* buffer, int64_t size) {
  if (size <= 0 || FError) return 0;
  // Only a write that continues the buffered run joins it.
  if (FPosition != FBufferStart + FBufferLength || FBufferLength + size > kBuffer) {
    // A write that starts elsewhere, or would overflow the buffer, first flushes the current run
    // and begins a new one at the current position.
    if (!Flush()) return 0;
    FBufferStart = FPosition;
  }
  // A write of kBuffer bytes or more bypasses the buffer. It gets here only with an empty buffer,
  // because any nonempty run plus such a write exceeds kBuffer and was flushed above. Moving
  // FBufferStart past it lets the next contiguous write start a run there.
  if (size >= kBuffer) {
    if (!WriteAt(FPosition, static_cast<const char*>(buffer), size)) return 0;
    FBufferStart = FPosition + size;
  } else {
    std::memcpy(FBuffer.get() + FBufferLength, buffer, static_cast<size_t>(size));
    FBufferLength += size;
  }
  FPosition += size;
  FSize = std::max(FSize, FPosition);
  return size;
}

int64_t TFileModelOutStream::CopyFrom(TModelStream& source, int64_t size) {
  const int in = source.FileHandle();
  // -1 means no kernel copy is possible, because the source has no descriptor or the size is
  // negative; 0 with FError set means the flush failed.
  if (in < 0 || size < 0) return -1;
  if (!Flush()) return 0;
  // Explicit offsets make copy_file_range leave both descriptors' own offsets alone; the stream
  // positions are advanced by hand after the loop.
  loff_t from = source.GetPosition(), to = FPosition;
  int64_t done = 0;
  while (done < size) {
    const ssize_t n = ::copy_file_range(in, &from, FHandle, &to, static_cast<size_t>(size - done), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;  // the source ended
    if (n < 0) {
      // Only a first call that fails because the kernel cannot copy between these files falls back
      // to memory. Any other failure, or one after some bytes were copied, is kept in FError and
      // ends the copy with the count so far.
      if (done > 0 || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)) {
        FError = errno;
        break;
      }
      // No copy between these two files in the kernel: through memory.
      std::unique_ptr<char[]> chunk(new char[kBuffer]);
      while (done < size) {
        // Read and Write move both positions themselves, so this path returns directly and skips
        // the bookkeeping below; it stops at the source's end or at a short write.
        const int64_t got = source.Read(chunk.get(), std::min(kBuffer, size - done));
        if (got <= 0 || Write(chunk.get(), got) != got) break;
        done += got;
      }
      return done;
    }
    done += n;
  }
  source.SetPosition(source.GetPosition() + done);
  FPosition += done;
  FSize = std::max(FSize, FPosition);
  // The buffer is empty after the flush above, so the next run starts at the end of the copied
  // range.
  FBufferStart = FPosition;
  return done;
}

TIStreamModelStream::TIStreamModelStream(std::unique_ptr<std::istream> in) : FIn(std::move(in)) {
  if (!FIn) return;
  // The size is measured once by seeking to the end, and a failed tellg counts as empty. clear()
  // drops any failure flag that seek set, so the seek back to the start takes effect.
  FIn->seekg(0, std::ios::end);
  const auto end = FIn->tellg();
  FSize = end < 0 ? 0 : static_cast<int64_t>(end);
  FIn->clear();
  FIn->seekg(0, std::ios::beg);
}

int64_t TIStreamModelStream::Read(void* buffer, int64_t size) {
  if (!FIn || size <= 0) return 0;
  // A previous short read leaves eof and fail set, which would make the seek and read below do
  // nothing; clearing them lets every read start from FPosition.
  FIn->clear();
  FIn->seekg(FPosition, std::ios::beg);
  FIn->read(static_cast<char*>(buffer), std::min(size, FSize - FPosition));
  // gcount gives the bytes actually read, which can be fewer than asked when the stream holds less
  // than FSize.
  const int64_t n = FIn->gcount();
  FPosition += n;
  return n;
}

void TIStreamModelStream::SetPosition(int64_t position) { FPosition = std::clamp<int64_t>(position, 0, FSize); }

}  // namespace content
