/*
 * Implements the script byte streams of "System.IO.Streams": a growable buffer kept in the script
 * heap, file open-mode translation, a process-wide table of embedded resources, and the native
 * routines scripts call on stream objects. Natives reach the underlying TStream through
 * TQelStream::Stream() and mostly run it inside Guard, so foundation stream faults surface as the
 * script's stream error. Constructors build a host object with make_shared and hand it to the
 * execution data through Keep, whose returned number is what scripts hold. The tables at the end
 * map script method names to these routines and are bound at registration.
 */
#include "Engine/scriptlib/QelIncStreams.h"

#include <fcntl.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "Engine/scriptlib/QelIncMath.h"
#include "Engine/scriptlib/QelIncStrings.h"
#include "Engine/scriptlib/QelLibSourcesIO.h"
#include "Engine/qel/QelScriptHeap.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace QelStreamClasses {
const TQelNativeClass Stream{"TStream", &QelHostClasses::Object};
const TQelNativeClass CustomMemoryStream{"TCustomMemoryStream", &Stream};
const TQelNativeClass MemoryStream{"TMemoryStream", &CustomMemoryStream};
const TQelNativeClass ResourceStream{"TResourceStream", &CustomMemoryStream};
const TQelNativeClass HandleStream{"THandleStream", &Stream};
const TQelNativeClass FileStream{"TFileStream", &HandleStream};
}  // namespace QelStreamClasses

// --- TQelHeapMemoryStream -------------------------------------------------------------------

TQelHeapMemoryStream::~TQelHeapMemoryStream() { Clear(); }

// Block 0 stands for no allocation and gives a null pointer. Callers copy through it only when a
// positive byte count implies a block exists.
char* TQelHeapMemoryStream::Bytes() const {
  return block_ ? static_cast<char*>(heap_.Unchecked(block_)) : nullptr;
}

// Returns the block to the heap and resets every counter, so the next write starts a fresh
// allocation at position 0.
void TQelHeapMemoryStream::Clear() {
  if (block_) heap_.Free(block_);
  block_ = capacity_ = 0;
  size_ = position_ = 0;
}

void TQelHeapMemoryStream::Reserve(std::int64_t size) {
  // Capacity only grows; smaller requests return at once.
  if (size <= capacity_) return;
  // Capacity is a 32-bit count held to at most 0x7FFFFFFF bytes. Larger requests fail as
  // std::bad_alloc before the heap is touched.
  if (size > 0x7FFFFFFF) throw std::bad_alloc();
  // Growth at least doubles. Capacity 256 asked for 300 gives max(300, 512) = 512. Capacity 0
  // asked for 10 gives 10, which the next line raises to the 256-byte minimum. Both are capped at
  // 0x7FFFFFFF.
  const std::int64_t grown = std::min<std::int64_t>(std::max<std::int64_t>(size, std::int64_t(capacity_) * 2), 0x7FFFFFFF);
  const auto want = static_cast<std::uint32_t>(std::max<std::int64_t>(grown, 256));
  // In-place growth keeps block_ and its bytes. A new block is allocated only when there is no
  // block or TryGrow fails.
  if (block_ && heap_.TryGrow(block_, want)) {
    capacity_ = want;
    return;
  }
  const TQelAddr fresh = heap_.Alloc(want);
  if (block_) {
    // Copies just the live size_ bytes, not the old capacity, before freeing the old block. A move
    // like this changes the address that Memory reports.
    std::memcpy(heap_.Unchecked(fresh), Bytes(), static_cast<std::size_t>(size_));
    heap_.Free(block_);
  }
  block_ = fresh;
  capacity_ = want;
}

void TQelHeapMemoryStream::SetSize(std::int64_t size) {
  // Negative sizes become 0. Bytes exposed by growing are zeroed, so SetSize(10) on an empty
  // stream reads back ten zero bytes. Shrinking below the position moves the position to the new
  // end.
  size = std::max<std::int64_t>(size, 0);
  Reserve(size);
  if (size > size_) std::memset(Bytes() + size_, 0, static_cast<std::size_t>(size - size_));
  size_ = size;
  position_ = std::min(position_, size_);
}

std::int32_t TQelHeapMemoryStream::Read(void* buffer, std::int32_t count) {
  // The count is clamped between 0 and the bytes left: size 10, position 7 and count 5 read 3
  // bytes. A negative count, or a position at or past the end, reads 0. The position advances by
  // what was read.
  const std::int64_t n = std::clamp<std::int64_t>(size_ - position_, 0, std::max(count, 0));
  if (n > 0) std::memcpy(buffer, Bytes() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return static_cast<std::int32_t>(n);
}

std::int32_t TQelHeapMemoryStream::Write(const void* buffer, std::int32_t count) {
  // A non-positive count or a negative position writes nothing and reports 0.
  if (count <= 0 || position_ < 0) return 0;
  const std::int64_t end = position_ + count;
  Reserve(end);
  // A position past the end, left by Seek, creates a gap that is zero-filled. With size 4,
  // position 8 and count 2, bytes 4..7 are zeroed and the size ends at 10.
  if (position_ > size_) std::memset(Bytes() + size_, 0, static_cast<std::size_t>(position_ - size_));
  // memmove because the source may overlap the destination, as when a script writes from an
  // address inside this stream's own block.
  std::memmove(Bytes() + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  size_ = std::max(size_, end);
  return count;
}

std::int64_t TQelHeapMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  // Beginning counts from 0, current from the position, and any other origin from the size. The
  // result is not clamped, so positions past the end are kept as given.
  const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? position_ : size_;
  position_ = base + offset;
  return position_;
}

TQelStream::~TQelStream() { QelForgetHostObject(static_cast<TQelHostObject*>(this)); }

// --- Files and resources ---------------------------------------------------------------------

int QelFileMode::OpenFlags(std::uint16_t mode) {
  // Any mode whose high byte is all ones, such as CreateFile 0xFFFF, creates or truncates the file
  // for reading and writing, whatever the low bits are.
  if ((mode & 0xFF00) == 0xFF00) return O_RDWR | O_CREAT | O_TRUNC;
  // Only the low four bits select access and the bits above them are dropped, so 0x0022 opens
  // read-write. Low values 3..15 fail.
  switch (mode & 0x000F) {
    case Read:
      return O_RDONLY;
    case Write:
      return O_WRONLY;
    case ReadWrite:
      return O_RDWR;
    default:
      throw EQelStreamError("Invalid file mode " + std::to_string(mode));
  }
}

std::shared_ptr<TQelStream> QelOpenFileStream(std::u16string_view fileName, std::uint16_t mode) {
  // The handle comes from the script file policy with the translated flags, wrapped as a script
  // TFileStream.
  return std::make_shared<TQelHandleStreamObject>(QelOpenScriptFile(fileName, QelFileMode::OpenFlags(mode)),
                                                  QelStreamClasses::FileStream);
}

namespace {

// Shared by every run in the process. Keys are stored uppercased, so lookups ignore the ASCII case
// of both name and type.
struct TResources {
  std::mutex lock;
  std::map<std::pair<std::u16string, std::u16string>, std::string> byName;
  std::map<std::pair<std::int32_t, std::u16string>, std::string> byId;
};
TResources& Resources() {
  static TResources r;
  return r;
}
// Only a..z are changed; every other character keeps its case, so non-ASCII letters match only
// exactly.
std::u16string UpperAscii(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

}  // namespace

void QelAddScriptResource(std::u16string name, std::u16string type, std::string bytes) {
  std::lock_guard<std::mutex> lock(Resources().lock);
  // Adding under an existing key replaces its bytes.
  Resources().byName[{UpperAscii(std::move(name)), UpperAscii(std::move(type))}] = std::move(bytes);
}
void QelAddScriptResource(std::int32_t id, std::u16string type, std::string bytes) {
  std::lock_guard<std::mutex> lock(Resources().lock);
  Resources().byId[{id, UpperAscii(std::move(type))}] = std::move(bytes);
}
void QelClearScriptResources() {
  std::lock_guard<std::mutex> lock(Resources().lock);
  Resources().byName.clear();
  Resources().byId.clear();
}

namespace uQelIncStreams {

namespace {

constexpr std::u16string_view kModule = u"System.IO.Streams";
using St = TQelStream;
using D = TQelExecutionData;

// The foundation's stream faults reach scripts as EStreamError.
template <class F>
auto Guard(F&& f) -> decltype(f()) {
  // Only EStreamError is converted. std::bad_alloc and errors already meant for scripts pass
  // through unchanged.
  try {
    return f();
  } catch (const EStreamError& e) {
    throw EQelStreamError(e.what());
  }
}

std::int64_t GetPosition(St& s) { return Guard([&] { return s.Stream().GetPosition(); }); }
std::int64_t GetSize(St& s) { return Guard([&] { return s.Stream().GetSize(); }); }
void SetPosition(St& s, std::int64_t v) { Guard([&] { s.Stream().SetPosition(v); }); }
void SetSize(St& s, std::int64_t v) { Guard([&] { s.Stream().SetSize(v); }); }
std::int64_t Seek(St& s, std::int64_t offset, std::uint8_t origin) {
  // Origins 0, 1 and 2 are beginning, current and end. Anything higher fails here, before the cast
  // to TSeekOrigin.
  if (origin > 2) throw EQelStreamError("Invalid seek origin " + std::to_string(origin));
  return Guard([&] { return s.Stream().Seek(offset, static_cast<TSeekOrigin>(origin)); });
}
St& Source(St* source) {
  // A nil script stream becomes the script's null-reference error instead of a null dereference.
  if (!source) throw EQelNullReferenceError("Source stream is nil");
  return *source;
}
std::int64_t CopyFrom(St& s, St* source, std::int64_t count) {
  St& from = Source(source);
  return Guard([&] { return s.Stream().CopyFrom(from.Stream(), count); });
}
std::int32_t WriteText(St& s, std::u16string text) {
  // Each UTF-16 unit is two bytes, and the limit keeps size times two within int32. The return is
  // the byte count written, not characters.
  if (text.size() > 0x3FFFFFFF) throw std::bad_alloc();
  return Guard([&] { return s.Stream().Write(text.data(), static_cast<std::int32_t>(text.size() * 2)); });
}
std::int32_t ReadText(St& s, std::int32_t length, TQelVar<std::u16string> out) {
  // The length counts characters and the read asks for twice as many bytes. A negative length
  // reads nothing and yields an empty string. The return is bytes read, so a 3-byte short read
  // returns 3 while the string keeps its full length.
  if (length > kQelMaxTextUnits) throw std::bad_alloc();
  // Characters the stream cannot fill stay zero.
  std::u16string text(static_cast<std::size_t>(std::max(length, 0)), u'\0');
  const std::int32_t n = Guard([&] { return s.Stream().Read(text.data(), static_cast<std::int32_t>(text.size() * 2)); });
  out.Set(text);
  return n;
}

// The whole content, the position kept.
std::string Content(St& s) {
  return Guard([&] {
    TStream& st = s.Stream();
    // The position is saved before reading from 0 and restored afterward, so callers see no move.
    const std::int64_t at = st.GetPosition();
    const std::int64_t size = st.GetSize();
    // The read takes an int32 count, so larger streams fail as std::bad_alloc.
    if (size > 0x7FFFFFFF) throw std::bad_alloc();
    std::string bytes(static_cast<std::size_t>(size), '\0');
    st.SetPosition(0);
    const std::int32_t n = st.Read(bytes.data(), static_cast<std::int32_t>(size));
    // A short read trims the buffer to the bytes obtained, and a negative result gives an empty
    // string.
    bytes.resize(static_cast<std::size_t>(std::max(n, 0)));
    st.SetPosition(at);
    return bytes;
  });
}
void SaveToStream(St& s, St* target) {
  // The content is taken before the target is checked, so a nil target still has its source read
  // before the null-reference error.
  const std::string bytes = Content(s);
  St& to = Source(target);
  Guard([&] { to.Stream().WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size())); });
}
void SaveToFile(St& s, std::u16string fileName) {
  const std::string bytes = Content(s);
  // CreateFile mode truncates an existing file before the bytes are written.
  auto file = QelOpenFileStream(fileName, QelFileMode::CreateFile);
  Guard([&] { file->Stream().WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size())); });
}
// Returns 0 for streams that do not keep their bytes in the heap.
std::uint32_t GetMemory(St& s) { return s.Memory(); }
void Clear(St& s) {
  // Only memory streams can be cleared; resource, handle and file streams raise a stream error.
  if (auto* m = dynamic_cast<TQelMemoryStream*>(&s)) m->bytes.Clear();
  else throw EQelStreamError("Clear of a stream that is no memory stream");
}
void LoadBytes(St& s, const std::string& bytes) {
  Guard([&] {
    TStream& st = s.Stream();
    // Truncate, rewind, write, rewind: the stream ends holding exactly the given bytes, with its
    // position at 0.
    st.SetSize(0);
    st.SetPosition(0);
    st.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    st.SetPosition(0);
  });
}
// The source's bytes are copied out first, so loading a stream from itself keeps its content.
void LoadFromStream(St& s, St* source) { LoadBytes(s, Content(Source(source))); }
void LoadFromFile(St& s, std::u16string fileName) {
  // Opened read-only; this call's reference to the file stream is dropped when it returns.
  auto file = QelOpenFileStream(fileName, QelFileMode::Read);
  LoadBytes(s, Content(*file));
}
// Returns 0 for streams without a handle.
std::uint32_t GetHandle(St& s) { return s.HandleToken(); }

// Typed values, little-endian, one Write or Read each; bytes a short read
// leaves are zero.
template <class T>
void WriteValue(St& s, T v) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &v, sizeof(T));
  // Bytes are reversed only on big-endian hosts, so the stream is little-endian everywhere: the
  // U16 value 0x1234 is written as 0x34, then 0x12.
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(T));
  // The count Write returns is not checked.
  Guard([&] { return s.Stream().Write(bytes, sizeof(T)); });
}
template <class T>
T ReadValue(St& s) {
  unsigned char bytes[sizeof(T)] = {};
  Guard([&] { return s.Stream().Read(bytes, sizeof(T)); });
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(T));
  T v;
  std::memcpy(&v, bytes, sizeof(T));
  return v;
}
// A currency value travels as its raw 64-bit count.
void WriteCurrency(St& s, TQelCurrency v) { WriteValue<std::int64_t>(s, v.Raw); }
TQelCurrency ReadCurrency(St& s) { return TQelCurrency{ReadValue<std::int64_t>(s)}; }

// Natives that need the run time: script addresses and the heap.
std::unique_ptr<TQelNativeRoutine> MakeRead() {
  return QelNativeOnData(std::function<std::int32_t(D&, std::uint32_t, std::uint32_t, std::int32_t)>(
      [](D& d, std::uint32_t self, std::uint32_t target, std::int32_t count) -> std::int32_t {
        St& s = qel_row::Self<St>(d, self);
        // A non-positive count returns before the script address is resolved, so address 0 with
        // count 0 is accepted.
        if (count <= 0) return 0;
        // The heap maps the script address and length to a host pointer, so the stream reads
        // directly into script memory.
        void* p = d.Heap().Ptr(target, static_cast<std::uint32_t>(count));
        return Guard([&] { return s.Stream().Read(p, count); });
      }));
}
std::unique_ptr<TQelNativeRoutine> MakeWrite() {
  return QelNativeOnData(std::function<std::int32_t(D&, std::uint32_t, std::uint32_t, std::int32_t)>(
      [](D& d, std::uint32_t self, std::uint32_t source, std::int32_t count) -> std::int32_t {
        St& s = qel_row::Self<St>(d, self);
        if (count <= 0) return 0;
        const void* p = d.Heap().Ptr(source, static_cast<std::uint32_t>(count));
        return Guard([&] { return s.Stream().Write(p, count); });
      }));
}
// Hands ownership of the new stream to the run and returns the number scripts use for it.
std::uint32_t Keep(D& d, std::shared_ptr<St> stream) { return d.KeepHostObject(std::move(stream)); }
std::unique_ptr<TQelNativeRoutine> MakeMemoryStream() {
  return QelNativeOnData(
      std::function<std::uint32_t(D&)>([](D& d) { return Keep(d, std::make_shared<TQelMemoryStream>(d.Heap())); }));
}
// Name lookups ignore the id and id lookups ignore the name. The bytes are returned by value, so
// later changes to the table do not reach a stream already created.
std::string FindResource(const std::u16string& name, std::int32_t id, bool byName, const std::u16string& type) {
  TResources& r = Resources();
  std::lock_guard<std::mutex> lock(r.lock);
  if (byName) {
    const auto it = r.byName.find({UpperAscii(name), UpperAscii(type)});
    if (it != r.byName.end()) return it->second;
    // The message carries the name converted to UTF-8.
    throw EQelStreamError("Resource " + EncodeUTF8(name) + " not found");
  }
  const auto it = r.byId.find({id, UpperAscii(type)});
  if (it != r.byId.end()) return it->second;
  throw EQelStreamError("Resource " + std::to_string(id) + " not found");
}
std::unique_ptr<TQelNativeRoutine> MakeResourceByName() {
  return QelNativeOnData(std::function<std::uint32_t(D&, std::uint32_t, std::u16string, std::u16string)>(
      [](D& d, std::uint32_t, std::u16string name, std::u16string type) {
        return Keep(d, std::make_shared<TQelResourceStream>(FindResource(name, 0, true, type)));
      }));
}
std::unique_ptr<TQelNativeRoutine> MakeResourceById() {
  return QelNativeOnData(std::function<std::uint32_t(D&, std::uint32_t, std::int32_t, std::u16string)>(
      [](D& d, std::uint32_t, std::int32_t id, std::u16string type) {
        return Keep(d, std::make_shared<TQelResourceStream>(FindResource({}, id, false, type)));
      }));
}
std::unique_ptr<TQelNativeRoutine> MakeHandleStream(const TQelNativeClass& hostClass) {
  // hostClass is captured by reference. Both callers pass namespace-scope class objects that
  // outlive every routine.
  return QelNativeOnData(std::function<std::uint32_t(D&, std::uint32_t)>([&hostClass](D& d, std::uint32_t token) {
    return Keep(d, std::make_shared<TQelHandleStreamObject>(QelFileHandleOfToken(token), hostClass));
  }));
}
std::unique_ptr<TQelNativeRoutine> MakeFileStream() {
  return QelNativeOnData(std::function<std::uint32_t(D&, std::u16string, std::uint16_t)>(
      [](D& d, std::u16string name, std::uint16_t mode) { return Keep(d, QelOpenFileStream(name, mode)); }));
}
std::unique_ptr<TQelNativeRoutine> MakeFileStreamWithRights() {
  // Rights are the creation permissions of another platform; the policy's
  // default (0666 under the umask) stands.
  return QelNativeOnData(std::function<std::uint32_t(D&, std::u16string, std::uint16_t, std::uint32_t)>(
      [](D& d, std::u16string name, std::uint16_t mode, std::uint32_t) {
        return Keep(d, QelOpenFileStream(name, mode));
      }));
}

using U8 = std::uint8_t;
using S8 = std::int8_t;
using U16 = std::uint16_t;
using S16 = std::int16_t;
using U32 = std::uint32_t;
using S32 = std::int32_t;
using S64 = std::int64_t;

// Each row pairs a script method name with a routine, and the bracketed number tells overloads
// apart. WriteString and WriteWideString share one routine, as do the two Read variants, so both
// handle UTF-16 units.
constexpr TQelMethodRow kMethods[] = {
    QelAdapter<&GetPosition>(u"TStream.GetPosition[0]"),
    QelAdapter<&GetSize>(u"TStream.GetSize[0]"),
    QelAdapter<&SetPosition>(u"TStream.SetPosition[0]"),
    QelAdapter<&SetSize>(u"TStream.SetSize[0]"),
    QelLogic(u"TStream.Read[0]", &MakeRead),
    QelLogic(u"TStream.Write[0]", &MakeWrite),
    QelAdapter<&Seek>(u"TStream.Seek[0]"),
    QelAdapter<&CopyFrom>(u"TStream.CopyFrom[0]"),
    QelAdapter<&WriteText>(u"TStream.WriteString[0]"),
    QelAdapter<&WriteText>(u"TStream.WriteWideString[0]"),
    QelAdapter<&ReadText>(u"TStream.ReadString[0]"),
    QelAdapter<&ReadText>(u"TStream.ReadWideString[0]"),
    QelAdapter<&SaveToStream>(u"TCustomMemoryStream.SaveToStream[0]"),
    QelAdapter<&SaveToFile>(u"TCustomMemoryStream.SaveToFile[0]"),
    QelAdapter<&GetMemory>(u"TCustomMemoryStream.|GetMemory[0]"),
    QelLogic(u"TMemoryStream.Create[0]", &MakeMemoryStream),
    QelAdapter<&Clear>(u"TMemoryStream.Clear[0]"),
    QelAdapter<&LoadFromStream>(u"TMemoryStream.LoadFromStream[0]"),
    QelAdapter<&LoadFromFile>(u"TMemoryStream.LoadFromFile[0]"),
    QelLogic(u"TResourceStream.Create[0]", &MakeResourceByName),
    QelLogic(u"TResourceStream.CreateFromID[0]", &MakeResourceById),
    QelAdapter<&WriteValue<U8>>(u"TStreamHelper.WriteU8[0]"),
    QelAdapter<&WriteValue<S8>>(u"TStreamHelper.WriteS8[0]"),
    QelAdapter<&WriteValue<U16>>(u"TStreamHelper.WriteU16[0]"),
    QelAdapter<&WriteValue<S16>>(u"TStreamHelper.WriteS16[0]"),
    QelAdapter<&WriteValue<U32>>(u"TStreamHelper.WriteU32[0]"),
    QelAdapter<&WriteValue<S32>>(u"TStreamHelper.WriteS32[0]"),
    QelAdapter<&WriteValue<S64>>(u"TStreamHelper.WriteS64[0]"),
    QelAdapter<&WriteValue<float>>(u"TStreamHelper.WriteSingle[0]"),
    QelAdapter<&WriteValue<double>>(u"TStreamHelper.WriteDouble[0]"),
    QelAdapter<&WriteCurrency>(u"TStreamHelper.WriteCurrency[0]"),
    QelAdapter<&ReadValue<U8>>(u"TStreamHelper.ReadU8[0]"),
    QelAdapter<&ReadValue<S8>>(u"TStreamHelper.ReadS8[0]"),
    QelAdapter<&ReadValue<U16>>(u"TStreamHelper.ReadU16[0]"),
    QelAdapter<&ReadValue<S16>>(u"TStreamHelper.ReadS16[0]"),
    QelAdapter<&ReadValue<U32>>(u"TStreamHelper.ReadU32[0]"),
    QelAdapter<&ReadValue<S32>>(u"TStreamHelper.ReadS32[0]"),
    QelAdapter<&ReadValue<S64>>(u"TStreamHelper.ReadS64[0]"),
    QelAdapter<&ReadValue<float>>(u"TStreamHelper.ReadSingle[0]"),
    QelAdapter<&ReadValue<double>>(u"TStreamHelper.ReadDouble[0]"),
    QelAdapter<&ReadCurrency>(u"TStreamHelper.ReadCurrency[0]"),
    QelLogic(u"THandleStream.Create[0]", [] { return MakeHandleStream(QelStreamClasses::HandleStream); }),
    QelAdapter<&GetHandle>(u"THandleStream.|GetHandle[0]"),
    QelLogic(u"TFileStream.Create[0]", &MakeFileStream),
    QelLogic(u"TFileStream.Create[1]", &MakeFileStreamWithRights),
    QelLogic(u"TFileStream.Create[2]", [] { return MakeHandleStream(QelStreamClasses::FileStream); }),
};

// Script class names matched to the host classes defined above.
constexpr TQelClassRow kClasses[] = {
    {&QelStreamClasses::Stream, u"TStream"},
    {&QelStreamClasses::CustomMemoryStream, u"TCustomMemoryStream"},
    {&QelStreamClasses::MemoryStream, u"TMemoryStream"},
    {&QelStreamClasses::ResourceStream, u"TResourceStream"},
    {&QelStreamClasses::HandleStream, u"THandleStream"},
    {&QelStreamClasses::FileStream, u"TFileStream"},
};

constexpr TQelClassRow kExceptions[] = {
    {&QelStreamClasses::StreamError, u"EStreamError"},
};

}  // namespace

const TQelModuleTable Table{kModule, kMethods, kClasses, kExceptions};

std::u16string_view GetScriptSource() { return QelLibSources::Streams; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void BindClasses(TQelRunAccess& access) { QelBindClassTable(access, Table); }
void RegisterExceptions(TQelRunAccess& access) { QelBindExceptionTable(access, Table); }

void RegisterScriptUnit() {
  // Unlike a unit that binds methods only, this one also binds its classes and the EStreamError
  // exception, with order 0.
  QelRegisterUnit({kModule, 0, GetScriptSource(), BindMethods, RegisterExceptions, BindClasses});
}

}  // namespace uQelIncStreams

}  // namespace vesk
