#pragma once
// uQelIncStreams: the byte streams of "System.IO.Streams". Every script
// stream is a TQelStream host object around a TStream: memory streams keep
// their bytes in the script heap, resource streams read the program's
// embedded table, handle and file streams go through the script file policy.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/scriptlib/QelLibFrame.h"
#include "Engine/scriptlib/QelScriptFiles.h"

namespace vesk {

class TQelScriptHeap;

namespace QelStreamClasses {
extern const TQelNativeClass Stream;
extern const TQelNativeClass CustomMemoryStream;
extern const TQelNativeClass MemoryStream;
extern const TQelNativeClass ResourceStream;
extern const TQelNativeClass HandleStream;
extern const TQelNativeClass FileStream;
}  // namespace QelStreamClasses

// Bytes in the script heap, so scripts may reach them through |GetMemory
// (valid until the next resize).
class TQelHeapMemoryStream : public TStream {
 public:
  explicit TQelHeapMemoryStream(TQelScriptHeap& heap) : heap_(heap) {}
  ~TQelHeapMemoryStream() override;
  std::int64_t GetSize() override { return size_; }
  void SetSize(std::int64_t size) override;
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::uint32_t Memory() const { return block_; }
  void Clear();

 private:
  char* Bytes() const;
  void Reserve(std::int64_t size);

  TQelScriptHeap& heap_;
  std::uint32_t block_ = 0;
  std::uint32_t capacity_ = 0;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
};

class TQelStream : public TQelHostObject {
 public:
  explicit TQelStream(const TQelNativeClass& hostClass) { HostClass = &hostClass; }
  virtual ~TQelStream();
  virtual TStream& Stream() = 0;
  // The script address of the bytes (memory streams in the heap), else 0.
  virtual std::uint32_t Memory() { return 0; }
  // Handle streams: the token of their handle.
  virtual std::uint32_t HandleToken() { return 0; }
};

class TQelMemoryStream : public TQelStream {
 public:
  explicit TQelMemoryStream(TQelScriptHeap& heap) : TQelStream(QelStreamClasses::MemoryStream), bytes(heap) {}
  TStream& Stream() override { return bytes; }
  std::uint32_t Memory() override { return bytes.Memory(); }
  TQelHeapMemoryStream bytes;
};

class TQelResourceStream : public TQelStream {
 public:
  explicit TQelResourceStream(std::string data)
      : TQelStream(QelStreamClasses::ResourceStream), bytes(std::move(data)) {}
  TStream& Stream() override { return bytes; }
  TMemoryStream bytes;
};

class TQelHandleStreamObject : public TQelStream {
 public:
  TQelHandleStreamObject(std::shared_ptr<TQelFileHandle> handle, const TQelNativeClass& hostClass)
      : TQelStream(hostClass), stream(std::move(handle)) {}
  TStream& Stream() override { return stream; }
  std::uint32_t HandleToken() override { return QelFileHandleToken(stream.Handle()); }
  TQelHandleStream stream;
};

template <>
struct TQelHostType<TQelStream> {
  static const TQelNativeClass& Class() { return QelStreamClasses::Stream; }
};

// The file modes of the script's FileMode and FileShare holders. Linux has no
// share modes: the share bits are accepted and change nothing.
namespace QelFileMode {
constexpr std::uint16_t CreateFile = 0xFFFF, Read = 0x0000, Write = 0x0001, ReadWrite = 0x0002;
// The open flags of a mode; EQelStreamError for an unknown access value.
int OpenFlags(std::uint16_t mode);
}  // namespace QelFileMode

// A file stream opened by the file policy (the text readers and writers and
// the string lists use it too).
std::shared_ptr<TQelStream> QelOpenFileStream(std::u16string_view fileName, std::uint16_t mode);

// The program's embedded resources (none unless the program adds them).
void QelAddScriptResource(std::u16string name, std::u16string type, std::string bytes);
void QelAddScriptResource(std::int32_t id, std::u16string type, std::string bytes);
void QelClearScriptResources();

namespace uQelIncStreams {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
void BindClasses(TQelRunAccess& access);
void RegisterExceptions(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace uQelIncStreams

}  // namespace vesk
