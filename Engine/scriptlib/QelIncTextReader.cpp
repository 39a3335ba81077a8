/*
 * Implements System.IO's text readers and writers as host objects bound to script. TStringReader
 * walks a UTF-16 string by a 1-based Position, while TStreamReader reads 1024-byte chunks from a
 * TQelStream, maps each byte through AnsiTable and serves characters from a buffer consumed at
 * head_. TStringWriter appends to a string builder, possibly one the script also holds, and
 * TStreamWriter packs UTF-16LE bytes into a fixed buffer that it flushes to its stream.
 * Constructor routines make an object, keep it in the execution data and return its handle; Held
 * turns a handle back into the object after a class test.
 */
#include "Engine/scriptlib/QelIncTextReader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <fcntl.h>

#include "Engine/scriptlib/QelLibSourcesIO.h"
#include "Engine/foundation/util/VEStrings.h"
#include "platform/codepage.h"

namespace vesk {

namespace QelTextClasses {
// Each class names its parent, so the script sees TStringReader and TStreamReader under
// TTextReader, the two writers under TTextWriter, and both bases under Object.
const TQelNativeClass TextReader{"TTextReader", &QelHostClasses::Object};
const TQelNativeClass TextWriter{"TTextWriter", &QelHostClasses::Object};
const TQelNativeClass StringReader{"TStringReader", &TextReader};
const TQelNativeClass StringWriter{"TStringWriter", &TextWriter};
const TQelNativeClass StreamReader{"TStreamReader", &TextReader};
const TQelNativeClass StreamWriter{"TStreamWriter", &TextWriter};
}  // namespace QelTextClasses

namespace {

[[noreturn]] void BufferTooShort() {
  throw EQelHostError(QelHostClasses::Exception, "Buffer to short to read requested data.");
}

// The end is summed in 64 bits, so an index and count near the int32 limit cannot wrap; for a
// buffer of 10, index 3 with count 7 passes and index 4 with count 7 fails.
void CheckBuffer(std::span<char16_t> buffer, std::int32_t index, std::int32_t count) {
  if (index < 0) throw ERangeError("Parameter Index cannot be a negative value");
  if (count < 0) throw ERangeError("Parameter Count cannot be a negative value");
  if (std::int64_t(index) + count > std::int64_t(buffer.size())) BufferTooShort();
}

}  // namespace

// Built once, on the first call, by decoding each byte alone through the platform code page; a
// byte that does not come out as exactly one UTF-16 unit maps to U+FFFD, which keeps one unit per
// byte.
const std::array<char16_t, 256>& uQelIncTextReader::AnsiTable() {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      const std::u16string u = DecodeUTF8(platform::AnsiToUtf8(std::string_view(&c, 1)));
      t[static_cast<std::size_t>(b)] = u.size() == 1 ? u[0] : u'\uFFFD';
    }
    return t;
  }();
  return table;
}


TQelTextReader::~TQelTextReader() { QelForgetHostObject(static_cast<TQelHostObject*>(this)); }
TQelTextWriter::~TQelTextWriter() { QelForgetHostObject(static_cast<TQelHostObject*>(this)); }

// --- TQelStringReader ---------------------------------------------------------------------

TQelStringReader::TQelStringReader(std::u16string text) : Text(std::move(text)) {
  HostClass = &QelTextClasses::StringReader;
}

// With Position at -1, every later read answers -1 or an empty text.
void TQelStringReader::Close() {
  Text.clear();
  Position = -1;
}

// Any position past the last unit ends the reader: for "ab", reading 'b' advances to 3, which is
// beyond size 2, so Position becomes -1 rather than 3.
void TQelStringReader::Advance(std::int64_t to) {
  Position = to > std::int64_t(Text.size()) ? -1 : static_cast<std::int32_t>(to);
}

// Position is 1-based, hence the -1 when indexing; the test also covers a Position of -1 and an
// empty Text, where Position 1 exceeds size 0.
std::int32_t TQelStringReader::Peek() {
  if (Position <= 0 || std::size_t(Position) > Text.size()) return -1;
  return Text[std::size_t(Position) - 1];
}

std::int32_t TQelStringReader::Read() {
  const std::int32_t c = Peek();
  if (c >= 0) Advance(std::int64_t(Position) + 1);
  return c;
}

// The end test comes before the buffer check, so a finished reader answers -1 even for bad
// arguments. For a Text of 5 units and Position 4, left is 2, so a count of 10 copies units 4 and
// 5 and ends the reader. An empty Text gives 0 on the first call and -1 after it.
std::int32_t TQelStringReader::Read(std::span<char16_t> buffer, std::int32_t index, std::int32_t count) {
  if (Position == -1) return -1;
  CheckBuffer(buffer, index, count);
  const std::int64_t left = std::max<std::int64_t>(std::int64_t(Text.size()) - Position + 1, 0);
  const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(count, left));
  std::copy_n(Text.begin() + (Position - 1), n, buffer.begin() + index);
  Advance(std::int64_t(Position) + n);
  return n;
}

// Scans from the current unit to the first CR or LF, and a CR directly followed by LF counts as
// one break. For "ab\r\ncd" the first call returns "ab" and moves Position to 5; the second finds
// no break, returns "cd" and ends the reader. A text ending in a break yields no empty last line,
// while an empty Text yields one empty line.
std::u16string TQelStringReader::ReadLine() {
  if (Position == -1) return {};
  const std::size_t from = std::size_t(Position) - 1;
  std::size_t at = from;
  while (at < Text.size() && Text[at] != u'\n' && Text[at] != u'\r') ++at;
  std::u16string line = Text.substr(std::min(from, Text.size()), at - std::min(from, Text.size()));
  std::size_t next = at;
  if (at < Text.size()) next += (Text[at] == u'\r' && at + 1 < Text.size() && Text[at + 1] == u'\n') ? 2 : 1;
  // next is a 0-based index, so one is added to make the 1-based Position.
  Advance(std::int64_t(next) + 1);
  if (at >= Text.size()) Position = -1;
  return line;
}

// Takes everything from the current unit onward and ends the reader; on an empty Text the first
// call also returns an empty text.
std::u16string TQelStringReader::ReadToEnd() {
  if (Position == -1) return {};
  std::u16string rest = Text.substr(std::min(std::size_t(Position) - 1, Text.size()));
  Position = -1;
  return rest;
}

// --- TQelStreamReader ---------------------------------------------------------------------

TQelStreamReader::TQelStreamReader(std::shared_ptr<TQelStream> stream, bool ownsStream)
    : stream_(std::move(stream)), ownsStream_(ownsStream) {
  HostClass = &QelTextClasses::StreamReader;
  // An exception, never a process abort.
  if (!stream_) throw EQelHostError(QelHostClasses::Exception, "Assertion failure");
}

TQelStreamReader::~TQelStreamReader() { Close(); }

// After Close, ReadChunk does nothing, and Peek, Read, ReadLine and ReadToEnd answer -1 or an
// empty text at once.
void TQelStreamReader::Close() {
  // An owned stream goes with the reader; the script's own reference to a
  // stream it passed stays usable.
  stream_.reset();
  closed_ = true;
  buffer_.clear();
  head_ = 0;
}

// A closed reader reads nothing and leaves StreamExhausted as it was. An EStreamError from the
// stream is raised again as EQelStreamError, and a short read, including one of 0 bytes, marks the
// stream exhausted.
void TQelStreamReader::ReadChunk() {
  if (closed_) return;
  unsigned char bytes[kChunkSize];
  std::int32_t got = 0;
  try {
    got = stream_->Stream().Read(bytes, kChunkSize);
  } catch (const EStreamError& e) {
    throw EQelStreamError(e.what());
  }
  StreamExhausted = got < kChunkSize;
  // One byte, one character: the decoded text never needs more bytes.
  if (head_ > 0 && head_ * 2 >= buffer_.size()) {
    buffer_.erase(0, head_);
    head_ = 0;
  }
  const auto& table = uQelIncTextReader::AnsiTable();
  const std::size_t at = buffer_.size();
  // The max stops a negative count from the stream from resizing the buffer.
  buffer_.resize(at + static_cast<std::size_t>(std::max(got, 0)));
  for (std::int32_t k = 0; k < got; ++k) buffer_[at + std::size_t(k)] = table[bytes[k]];
}

// Returns n units but consumes the number given in consumed, so a line's break can be skipped
// without being returned: for "ab\r\nc" with head_ at 0, Take(2, 4) gives "ab" and leaves head_ at
// 'c'. Emptying the buffer resets it to offset 0.
std::u16string TQelStreamReader::Take(std::size_t n, std::size_t consumed) {
  std::u16string out = buffer_.substr(head_, n);
  head_ += consumed;
  if (head_ == buffer_.size()) {
    buffer_.clear();
    head_ = 0;
  }
  return out;
}

// Reads a chunk only when nothing is buffered and the stream is not known to be exhausted. The
// answer is true only after a short read, and then only when the buffer is empty or the reader is
// closed; an empty stream gives true on the first call.
bool TQelStreamReader::EndOfStream() {
  if (!StreamExhausted && !closed_ && Buffered() == 0) ReadChunk();
  if (!StreamExhausted) return false;
  return closed_ || Buffered() == 0;
}

std::int32_t TQelStreamReader::Peek() {
  if (closed_ || EndOfStream()) return -1;
  if (Buffered() == 0) ReadChunk();
  return buffer_[head_];
}

// Peek has already made sure a unit is buffered, and Take(0, 1) consumes it.
std::int32_t TQelStreamReader::Read() {
  const std::int32_t c = Peek();
  if (c >= 0) Take(0, 1);
  return c;
}

// Chunks are read until count units are buffered or the stream runs out, so fewer than count come
// back only at the end; a count of 0 returns 0 and consumes nothing.
std::int32_t TQelStreamReader::Read(std::span<char16_t> buffer, std::int32_t index, std::int32_t count) {
  if (closed_ || EndOfStream()) return -1;
  CheckBuffer(buffer, index, count);
  while (Buffered() < std::size_t(count) && !EndOfStream() && !StreamExhausted) ReadChunk();
  const std::size_t n = std::min(std::size_t(count), Buffered());
  std::copy_n(buffer_.begin() + std::ptrdiff_t(head_), n, buffer.begin() + index);
  Take(0, n);
  return static_cast<std::int32_t>(n);
}

std::u16string TQelStreamReader::ReadLine() {
  if (closed_) return {};
  // Units before `from` hold no break; a chunk read meanwhile only appends.
  for (std::size_t from = 0;;) {
    // text is taken again on each pass because ReadChunk may reallocate or compact buffer_; from
    // and k count from head_, which compaction moves along with the data, so they stay valid.
    const char16_t* text = buffer_.data() + head_;
    const std::size_t n = Buffered();
    std::size_t k = from;
    // Eight units at a time while none can be a break (the test vectorizes).
    for (; k + 8 <= n; k += 8) {
      bool low = false;
      // CR (13) and LF (10) are the only breaks and both are at most 13, so a block of eight units
      // with none that low can be skipped whole.
      for (std::size_t j = 0; j < 8; ++j) low |= text[k + j] <= u'\r';
      if (low) break;
    }
    while (k < n && (text[k] > u'\r' || (text[k] != u'\n' && text[k] != u'\r'))) ++k;
    if (k < n && text[k] == u'\n') return Take(k, k + 1);
    // Here text[k] is a CR with at least one unit after it, so the call consumes either the CR
    // alone or the CR plus an LF.
    if (k + 1 < n) return Take(k, k + (text[k + 1] == u'\n' ? 2 : 1));
    // The end of the buffered text, or a CR whose LF may come with the next chunk.
    if (StreamExhausted) return Take(k, std::min(k + 1, n));
    ReadChunk();
    // Scanning resumes at k, not k+1, so a CR found last is tested again together with the unit
    // that follows it.
    from = k;
  }
}

// Drains every remaining chunk into the buffer before returning it whole; at the end it returns an
// empty text.
std::u16string TQelStreamReader::ReadToEnd() {
  if (closed_ || EndOfStream()) return {};
  while (!StreamExhausted) ReadChunk();
  return Take(Buffered(), Buffered());
}

// StreamExhausted is cleared too, so the next EndOfStream, Peek or read fetches a chunk from
// wherever the stream now stands.
void TQelStreamReader::DiscardBufferedData() {
  buffer_.clear();
  head_ = 0;
  StreamExhausted = false;
}

// --- Writers ---------------------------------------------------------------------------

TQelStringWriter::TQelStringWriter() : builder_(std::make_shared<TQelStringBuilder>()) {
  HostClass = &QelTextClasses::StringWriter;
}

// The builder object is shared, not copied, so text written here shows in the builder the script
// passed.
TQelStringWriter::TQelStringWriter(std::shared_ptr<TQelStringBuilder> builder) : builder_(std::move(builder)) {
  HostClass = &QelTextClasses::StringWriter;
  if (!builder_) throw EQelHostError(QelHostClasses::Exception, "Parameter Builder cannot be nil");
}

// A nil stream is accepted here, and Write then raises on its first call.
TQelStreamWriter::TQelStreamWriter(std::shared_ptr<TQelStream> stream, bool ownsStream)
    : stream_(std::move(stream)), ownsStream_(ownsStream) {
  HostClass = &QelTextClasses::StreamWriter;
}

TQelStreamWriter::~TQelStreamWriter() {
  try {
    Close();
  } catch (...) {
    // A stream that refuses the last bytes cannot report it from here.
  }
}

// The index is reset only after WriteBuffer returns, so bytes that a failing stream refused stay
// buffered for the next Flush.
void TQelStreamWriter::Flush() {
  if (bufferIndex_ == 0 || !stream_) return;
  try {
    stream_->Stream().WriteBuffer(buffer_, bufferIndex_);
  } catch (const EStreamError& e) {
    throw EQelStreamError(e.what());
  }
  bufferIndex_ = 0;
}

// Only an owning writer lets go of its stream; any other writer keeps it and can still write after
// Close.
void TQelStreamWriter::Close() {
  Flush();
  if (ownsStream_) stream_.reset();
}

// Each unit goes low byte first, so 'A' (0x0041) becomes 41 00. The test before each unit flushes
// a buffer that cannot take two more bytes, so a unit's two bytes are never split between flushes.
void TQelStreamWriter::Write(std::u16string_view text) {
  if (!stream_) throw EQelStreamError("The stream writer has no stream");
  // UTF-16LE, two bytes per character.
  for (char16_t c : text) {
    if (bufferIndex_ + 2 > kBufferSize) Flush();
    buffer_[bufferIndex_++] = static_cast<unsigned char>(c & 0xFF);
    buffer_[bufferIndex_++] = static_cast<unsigned char>(c >> 8);
  }
  // After each Write the bytes go out when AutoFlush is on, which is the default, or when the
  // buffer is exactly full.
  if (bufferIndex_ == kBufferSize || AutoFlush) Flush();
}

// --- Module --------------------------------------------------------------------------------

namespace uQelIncTextReader {

std::int32_t ReadIntoText(TQelTextReader& reader, TQelVar<std::u16string> buffer, std::int32_t index,
                          std::int32_t count) {
  // A negative count makes an empty scratch array; the reader then raises its range error, unless
  // it is already at its end, in which case -1 comes back first.
  std::u16string scratch(std::size_t(std::max(count, 0)), u'\0');
  const std::int32_t n = reader.Read(std::span<char16_t>(scratch), index, count);
  // A -1 answer resizes the array to 0, so Buffer becomes empty at the end.
  scratch.resize(std::size_t(std::max(n, 0)));
  buffer.Set(scratch);
  return n;
}

namespace {

constexpr std::u16string_view kModule = u"System.IO";
using D = TQelExecutionData;
using R = TQelTextReader;
using W = TQelTextWriter;
using S = std::u16string;

void Close(R& r) { r.Close(); }
std::int32_t Peek(R& r) { return r.Peek(); }
std::int32_t ReadChar(R& r) { return r.Read(); }
S ReadLine(R& r) { return r.ReadLine(); }
S ReadToEnd(R& r) { return r.ReadToEnd(); }

void CloseWriter(W& w) { w.Close(); }
void FlushWriter(W& w) { w.Flush(); }
// QelValueText::Any renders each typed value as text, and the rows below pick one instantiation
// per script overload.
template <class V>
void Write(W& w, V v) {
  w.Write(QelValueText::Any(v));
}
// The line break is the writer's own: CR LF for a string writer and NewLineText for a stream
// writer.
void WriteNewLine(W& w) { w.Write(w.NewLine()); }
template <class V>
void WriteLine(W& w, V v) {
  w.WriteLine(QelValueText::Any(v));
}

S WriterText(TQelStringWriter& w) { return w.ToString(); }
void Discard(TQelStreamReader& r) { r.DiscardBufferedData(); }
bool EndOfStream(TQelStreamReader& r) { return r.EndOfStream(); }
bool GetAutoFlush(TQelStreamWriter& w) { return w.AutoFlush; }
void SetAutoFlush(TQelStreamWriter& w, bool v) { w.AutoFlush = v; }
S GetNewLine(TQelStreamWriter& w) { return w.NewLineText; }
void SetNewLine(TQelStreamWriter& w, S v) { w.NewLineText = std::move(v); }

// A zero handle gives nullptr, which the constructors meet differently: the string writer raises
// "Parameter Builder cannot be nil", the stream reader raises "Assertion failure", and the stream
// writer waits for its first Write. The class test runs before the object lookup.
template <class T>
std::shared_ptr<T> Held(D& d, std::uint32_t handle, const TQelNativeClass& hostClass) {
  if (!handle) return nullptr;
  QelReceiver(d, handle, hostClass);  // class test
  auto held = d.HostObject(handle);
  if (!held) throw EQelStreamError("The object is not one the script made");
  return std::static_pointer_cast<T>(held);
}
// The execution data keeps the new object and returns the handle that the script holds.
std::uint32_t Keep(D& d, std::shared_ptr<TQelHostObject> o) { return d.KeepHostObject(std::move(o)); }
// A reader after Close, or an owning writer after Close, has no stream and gives handle 0.
std::uint32_t HandleOf(D& d, TQelStream* s) {
  return s ? d.HandleOfHostObject(QelHostPointer(static_cast<TQelHostObject*>(s)), s->HostClass) : 0;
}

std::unique_ptr<TQelNativeRoutine> MakeStringReader() {
  return QelNativeOnData(std::function<std::uint32_t(D&, S)>(
      [](D& d, S text) { return Keep(d, std::make_shared<TQelStringReader>(std::move(text))); }));
}
std::unique_ptr<TQelNativeRoutine> MakeStringWriter() {
  return QelNativeOnData(
      std::function<std::uint32_t(D&)>([](D& d) { return Keep(d, std::make_shared<TQelStringWriter>()); }));
}
std::unique_ptr<TQelNativeRoutine> MakeStringWriterOn() {
  return QelNativeOnData(std::function<std::uint32_t(D&, std::uint32_t)>([](D& d, std::uint32_t builder) {
    return Keep(d, std::make_shared<TQelStringWriter>(
                       Held<TQelStringBuilder>(d, builder, QelStringBuilderClasses::StringBuilder)));
  }));
}
std::unique_ptr<TQelNativeRoutine> MakeStreamReader() {
  return QelNativeOnData(std::function<std::uint32_t(D&, std::uint32_t)>([](D& d, std::uint32_t stream) {
    // A stream the script passes is not owned here; Create[1] lets the script choose.
    return Keep(d, std::make_shared<TQelStreamReader>(Held<TQelStream>(d, stream, QelStreamClasses::Stream), false));
  }));
}
std::unique_ptr<TQelNativeRoutine> MakeStreamReaderOwning() {
  return QelNativeOnData(std::function<std::uint32_t(D&, std::uint32_t, bool)>([](D& d, std::uint32_t stream, bool owns) {
    return Keep(d, std::make_shared<TQelStreamReader>(Held<TQelStream>(d, stream, QelStreamClasses::Stream), owns));
  }));
}
std::unique_ptr<TQelNativeRoutine> MakeStreamReaderOnFile() {
  return QelNativeOnData(std::function<std::uint32_t(D&, S)>([](D& d, S name) {
    // The reader opens the named file itself and owns the stream.
    return Keep(d, std::make_shared<TQelStreamReader>(QelOpenFileStream(name, QelFileMode::Read), true));
  }));
}
std::unique_ptr<TQelNativeRoutine> MakeStreamWriter() {
  return QelNativeOnData(std::function<std::uint32_t(D&, std::uint32_t)>([](D& d, std::uint32_t stream) {
    return Keep(d, std::make_shared<TQelStreamWriter>(Held<TQelStream>(d, stream, QelStreamClasses::Stream), false));
  }));
}
std::shared_ptr<TQelStream> OpenForWriting(const S& name, bool append) {
  // Without append the file is created through QelOpenFileStream. With append it is opened with
  // O_WRONLY | O_CREAT and no O_TRUNC, so existing bytes remain, and the seek to the end puts new
  // text after them.
  if (!append) return QelOpenFileStream(name, QelFileMode::CreateFile);
  // Appending to a file that exists, else making it.
  auto stream = std::make_shared<TQelHandleStreamObject>(QelOpenScriptFile(name, O_WRONLY | O_CREAT),
                                                         QelStreamClasses::FileStream);
  stream->Stream().Seek(0, TSeekOrigin::soEnd);
  return stream;
}
std::unique_ptr<TQelNativeRoutine> MakeStreamWriterOnFile() {
  return QelNativeOnData(std::function<std::uint32_t(D&, S)>([](D& d, S name) {
    // Create[1] never appends, and the writer owns the file stream.
    return Keep(d, std::make_shared<TQelStreamWriter>(OpenForWriting(name, false), true));
  }));
}
std::unique_ptr<TQelNativeRoutine> MakeStreamWriterAppending() {
  return QelNativeOnData(std::function<std::uint32_t(D&, S, bool)>([](D& d, S name, bool append) {
    return Keep(d, std::make_shared<TQelStreamWriter>(OpenForWriting(name, append), true));
  }));
}
template <class T>
std::unique_ptr<TQelNativeRoutine> MakeBaseStream() {
  // Self resolves the receiver handle to the reader or writer whose stream handle is returned.
  return QelNativeOnData(std::function<std::uint32_t(D&, std::uint32_t)>([](D& d, std::uint32_t self) {
    return HandleOf(d, qel_row::Self<T>(d, self).BaseStream());
  }));
}

using I32 = std::int32_t;
using I64 = std::int64_t;
using U32 = std::uint32_t;
using U64 = std::uint64_t;

// Read[1] and ReadBlock[0] share ReadIntoText, so both behave alike; each Write and WriteLine
// overload maps to one value type.
constexpr TQelMethodRow kMethods[] = {
    QelAdapter<&Close>(u"TTextReader.Close[0]"),
    QelAdapter<&Peek>(u"TTextReader.Peek[0]"),
    QelAdapter<&ReadChar>(u"TTextReader.Read[0]"),
    QelAdapter<&ReadIntoText>(u"TTextReader.Read[1]"),
    QelAdapter<&ReadIntoText>(u"TTextReader.ReadBlock[0]"),
    QelAdapter<&ReadLine>(u"TTextReader.ReadLine[0]"),
    QelAdapter<&ReadToEnd>(u"TTextReader.ReadToEnd[0]"),
    QelAdapter<&CloseWriter>(u"TTextWriter.Close[0]"),
    QelAdapter<&FlushWriter>(u"TTextWriter.Flush[0]"),
    QelAdapter<&Write<bool>>(u"TTextWriter.Write[0]"),
    QelAdapter<&Write<double>>(u"TTextWriter.Write[1]"),
    QelAdapter<&Write<I32>>(u"TTextWriter.Write[2]"),
    QelAdapter<&Write<I64>>(u"TTextWriter.Write[3]"),
    QelAdapter<&Write<float>>(u"TTextWriter.Write[5]"),
    QelAdapter<&Write<S>>(u"TTextWriter.Write[6]"),
    QelAdapter<&Write<U32>>(u"TTextWriter.Write[7]"),
    QelAdapter<&Write<U64>>(u"TTextWriter.Write[8]"),
    QelAdapter<&WriteNewLine>(u"TTextWriter.WriteLine[0]"),
    QelAdapter<&WriteLine<bool>>(u"TTextWriter.WriteLine[1]"),
    QelAdapter<&WriteLine<double>>(u"TTextWriter.WriteLine[2]"),
    QelAdapter<&WriteLine<I32>>(u"TTextWriter.WriteLine[3]"),
    QelAdapter<&WriteLine<I64>>(u"TTextWriter.WriteLine[4]"),
    QelAdapter<&WriteLine<float>>(u"TTextWriter.WriteLine[6]"),
    QelAdapter<&WriteLine<S>>(u"TTextWriter.WriteLine[7]"),
    QelAdapter<&WriteLine<U32>>(u"TTextWriter.WriteLine[8]"),
    QelAdapter<&WriteLine<U64>>(u"TTextWriter.WriteLine[9]"),
    QelLogic(u"TStringReader.Create[0]", &MakeStringReader),
    QelLogic(u"TStringWriter.Create[0]", &MakeStringWriter),
    QelLogic(u"TStringWriter.Create[1]", &MakeStringWriterOn),
    QelAdapter<&WriterText>(u"TStringWriter.ToString[0]"),
    QelLogic(u"TStreamReader.Create[0]", &MakeStreamReader),
    QelLogic(u"TStreamReader.Create[1]", &MakeStreamReaderOwning),
    QelLogic(u"TStreamReader.Create[2]", &MakeStreamReaderOnFile),
    QelAdapter<&Discard>(u"TStreamReader.DiscardBufferedData[0]"),
    QelLogic(u"TStreamReader.|GetBaseStream[0]", &MakeBaseStream<TQelStreamReader>),
    QelAdapter<&EndOfStream>(u"TStreamReader.|GetEndOfStream[0]"),
    QelLogic(u"TStreamWriter.Create[0]", &MakeStreamWriter),
    QelLogic(u"TStreamWriter.Create[1]", &MakeStreamWriterOnFile),
    QelLogic(u"TStreamWriter.Create[2]", &MakeStreamWriterAppending),
    QelAdapter<&GetAutoFlush>(u"TStreamWriter.|GetAutoFlush[0]"),
    QelAdapter<&SetAutoFlush>(u"TStreamWriter.|SetAutoFlush[0]"),
    QelAdapter<&GetNewLine>(u"TStreamWriter.|GetNewLine[0]"),
    QelAdapter<&SetNewLine>(u"TStreamWriter.|SetNewLine[0]"),
    QelLogic(u"TStreamWriter.|GetBaseStream[0]", &MakeBaseStream<TQelStreamWriter>),
};

// Each row ties a native class to the script class of that name for BindClasses.
constexpr TQelClassRow kClasses[] = {
    {&QelTextClasses::TextReader, u"TTextReader"},     {&QelTextClasses::TextWriter, u"TTextWriter"},
    {&QelTextClasses::StringReader, u"TStringReader"}, {&QelTextClasses::StringWriter, u"TStringWriter"},
    {&QelTextClasses::StreamReader, u"TStreamReader"}, {&QelTextClasses::StreamWriter, u"TStreamWriter"},
};

}  // namespace

const TQelModuleTable Table{kModule, kMethods, kClasses, {}};

std::u16string_view GetScriptSource() { return QelLibSources::TextReader; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void BindClasses(TQelRunAccess& access) { QelBindClassTable(access, Table); }

// The unit is registered with order 0 and, unlike the System record units, with a class binder as
// well.
void RegisterScriptUnit() { QelRegisterUnit({kModule, 0, GetScriptSource(), BindMethods, nullptr, BindClasses}); }

}  // namespace uQelIncTextReader

}  // namespace vesk
