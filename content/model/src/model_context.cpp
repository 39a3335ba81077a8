/*
 * Holds the stream state every section entity works through, and the handler base that walks RIFF
 * sections. TContext owns the input, an optional output and a log. Each read through it is also
 * copied to the output, so a pass that only reads reproduces the file byte for byte, and
 * StopWrite/ResumeWrite park the output so bytes can be consumed without being copied. TBaseEntity
 * wraps those calls with per-entity read and write counters and little-endian helpers, and
 * TBaseModelHandler runs entities, turning a thrown stream error into a logged failure. A section
 * is found by NextSectionId then SectionLength, and a leaf is finished by FinishLeafSection, which
 * copies or seeks to its end.
 */
#include "content/model/model_context.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "content/model/model_readers.h"
#include "platform/codepage.h"

namespace content {

// Converts the raw bytes from the platform ANSI code page to UTF-8; section ids and names pass
// through it before they reach the log.
std::string AnsiText(const std::string& bytes) { return platform::AnsiToUtf8(bytes); }

// ---- TContext

TContext::TContext(std::unique_ptr<TLogContext> log, std::unique_ptr<TModelStream> in,
                   std::unique_ptr<TModelStream> out)
    : Log(log ? std::move(log) : std::make_unique<TNullLogContext>()),
      InStream(std::move(in)),
      OutStream(std::move(out)) {
  // These ids are containers: after their id and length come child sections, which the walk reads
  // as sections of their own, with no prefix to pass over.
  for (const char* id : {"MDLD", "VERB", "LODT", "REFL", "PLAL"}) RiffSections.emplace(id, TRiffSection(true, 0));
  // ANIB children start after an 8-byte prefix, which is copied or skipped before the walk reads
  // the first child id.
  RiffSections.emplace("ANIB", TRiffSection(true, 8));
}

// A stream parked by StopWrite is put back into OutStream before the members are destroyed.
TContext::~TContext() { ResumeWrite(); }

int64_t TContext::Read(void* buffer, int64_t size) {
  const int64_t n = InStream->Read(buffer, size);
  // Only the bytes actually read are copied, so a short read at the end of the file copies only
  // the short count.
  if (OutStream && n > 0) OutStream->Write(buffer, n);
  return n;
}

// Consumes input without copying it; the caller writes whatever replaces those bytes itself.
int64_t TContext::ReadNoWrite(void* buffer, int64_t size) { return InStream->Read(buffer, size); }

int64_t TContext::Write(const void* buffer, int64_t size) {
  // With no output the write counts as complete, so callers that compare the result with size see
  // success in read-only passes.
  if (!OutStream) return size;
  return OutStream->Write(buffer, size);
}

void TContext::StopWrite() {
  // A second call while the output is parked does nothing, so the stream parked first is kept.
  if (FCachedOutStream) return;
  FCachedOutStream = std::move(OutStream);
}

void TContext::ResumeWrite() {
  if (FCachedOutStream) OutStream = std::move(FCachedOutStream);
}

// ---- TBaseEntity

int64_t TBaseEntity::Read(void* buffer, int64_t size) {
  const int64_t n = FContext.Read(buffer, size);
  FBytesRead += n;
  // Copied bytes count as written only when an output is present.
  if (FContext.OutStream) FBytesWrite += n;
  return n;
}

int64_t TBaseEntity::ReadNoWrite(void* buffer, int64_t size) {
  const int64_t n = FContext.ReadNoWrite(buffer, size);
  FBytesRead += n;
  return n;
}

int64_t TBaseEntity::Write(const void* buffer, int64_t size) {
  const int64_t n = FContext.Write(buffer, size);
  if (FContext.OutStream) FBytesWrite += n;
  return n;
}

// The counters are not touched here; TDataSkipReader adds the skipped bytes to them itself.
int64_t TBaseEntity::Skip(int64_t len) {
  // Zero and negative lengths do nothing and are returned unchanged.
  if (len <= 0) return len;
  TModelStream& in = *FContext.InStream;
  // Without an output nothing has to be copied, so a seek is enough; the seek is not checked
  // against the file size.
  if (!FContext.OutStream) {
    in.SetPosition(in.GetPosition() + len);
    return len;
  }
  // When the input can expose the next len bytes in place, they are written straight from it.
  if (const void* bytes = in.View(len)) {
    FContext.OutStream->Write(bytes, len);
    in.SetPosition(in.GetPosition() + len);
    return len;
  }
  // A negative result falls through to the chunked copy below; a non-negative count short of len
  // is a read error.
  if (const int64_t copied = FContext.OutStream->CopyFrom(in, len); copied >= 0) {
    if (copied != len) throw EModelStreamError("Stream read error");
    return len;
  }
  // Buffers hold at most 64 KiB: a len of 150000 is copied as 65536, 65536 and 18928 bytes.
  std::vector<char> chunk(static_cast<size_t>(std::min<int64_t>(len, 1 << 16)));
  for (int64_t left = len; left > 0;) {
    const int64_t want = std::min<int64_t>(left, static_cast<int64_t>(chunk.size()));
    const int64_t got = in.Read(chunk.data(), want);
    if (got > 0) FContext.OutStream->Write(chunk.data(), got);
    if (got != want) throw EModelStreamError("Stream read error");
    left -= got;
  }
  return len;
}

// Seeks past len bytes without copying them, yet counts them as read, so the output lacks those
// bytes.
void TBaseEntity::SkipRead(int64_t len) {
  TModelStream& in = *FContext.InStream;
  in.SetPosition(in.GetPosition() + len);
  FBytesRead += len;
}

void TBaseEntity::Log(const std::string& msg) { FContext.Log->Log(msg); }

uint32_t TBaseEntity::ReadU32() {
  // The zeroed buffer makes a short read yield zero in the missing bytes; the bytes 01 02 03 04
  // give 0x04030201.
  unsigned char b[4] = {};
  Read(b, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint16_t TBaseEntity::ReadU16() {
  unsigned char b[2] = {};
  Read(b, 2);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

// The four little-endian bytes are taken as the float's bit pattern, not converted numerically.
float TBaseEntity::ReadF32() { return std::bit_cast<float>(ReadU32()); }

void TBaseEntity::WriteU32(uint32_t value) {
  unsigned char b[4];
  StoreLE32(b, value);
  Write(b, 4);
}

bool TBaseEntity::RequireBytes(int64_t need) {
  // A negative Remaining counts as none, so any positive need then fails.
  const int64_t left = std::max<int64_t>(FContext.InStream->Remaining(), 0);
  if (need <= left) return true;
  Log("The specified length for the section is not valid. Found " + std::to_string(need) +
      ", but max possible is " + std::to_string(left));
  return false;
}

// ---- TBaseMateralEntity

bool TBaseMateralEntity::Execute() {
  Log("Processing " + std::to_string(FCount) + " materials");
  // Stops at the first material that fails, leaving the ones before it processed.
  for (int32_t i = 0; i < FCount; ++i)
    if (!ProcessMaterial(i)) return false;
  return true;
}

// ---- TBaseModelHandler

TBaseModelHandler::TBaseModelHandler(std::unique_ptr<TContext> context) : FContext(std::move(context)) {}

TBaseModelHandler::~TBaseModelHandler() = default;

bool TBaseModelHandler::RunEntity(std::unique_ptr<TBaseEntity> entity, bool quiet) {
  bool ok = false;
  try {
    ok = entity->Execute();
  } catch (const EModelStreamError& e) {
    // A stream error thrown anywhere in the entity becomes a logged false instead of escaping the
    // walk.
    FContext->Log->Log(e.what());
  }
  if (FContext->OutStream)
    FContext->Log->Log("Section handler executed. Bytes read: " + std::to_string(entity->BytesRead()) +
                       " - bytes write: " + std::to_string(entity->BytesWrite()));
  // quiet suppresses only this generic line; NextSectionId uses it because running out of ids at
  // the end of the file is normal.
  if (!ok && !quiet) FContext->Log->Log("An error occured while processing the current section");
  return ok;
}

bool TBaseModelHandler::IsValid() {
  // The guard parks the output and records the position, so checking the header copies nothing.
  TReadOnlyGuard guard(*FContext);
  return CheckHeader() >= 0;
}

TBaseModelHandler::TSectionStep TBaseModelHandler::NextSection(TSectionInfo& section) {
  if (!NextSectionId(section)) return TSectionStep::NoMoreSections;
  return SectionLength(section);
}

bool TBaseModelHandler::NextSectionId(TSectionInfo& section) {
  // Reset first, so a failed read leaves an empty Id, which the return treats as no section.
  section = TSectionInfo{};
  return RunEntity(std::make_unique<TSectionStartReader>(*FContext, section.Id), true) && !section.Id.empty();
}

TBaseModelHandler::TSectionStep TBaseModelHandler::SectionLength(TSectionInfo& section) {
  section.LengthPosition = FContext->InStream->GetPosition();
  // The four id bytes were just read, so the section starts four bytes before its length field.
  section.Start = section.LengthPosition - 4;
  if (!Run<TSectionLenReader>(section.Length)) {
    FContext->Log->Log("Section length read failed");
    return TSectionStep::LengthFailed;
  }
  // The length was copied along with the read, so its field in the output lies four bytes back;
  // WriteMaterials patches new lengths there.
  if (FContext->OutStream) section.OutLengthPosition = FContext->OutStream->GetPosition() - 4;
  return TSectionStep::Found;
}

const TRiffSection* TBaseModelHandler::Container(const std::string& id) const {
  const auto it = FContext->RiffSections.find(id);
  // Ids registered without children and unknown ids are both treated as leaves.
  return it != FContext->RiffSections.end() && it->second.HasChildren ? &it->second : nullptr;
}

bool TBaseModelHandler::FinishLeafSection(const TSectionInfo& section) {
  TModelStream& in = *FContext->InStream;
  // The end is clamped to the file size, so a length running past the file stops at its last byte.
  const int64_t target = std::min(section.End(), in.GetSize());
  const int64_t position = in.GetPosition();
  if (position == target) return true;
  // When only reading, a seek in either direction is enough, including a seek back from a reader
  // that went past the end.
  if (!FContext->OutStream) {
    in.SetPosition(target);
    return true;
  }
  // Bytes already copied cannot be taken back, so an overrun fails when writing.
  if (position > target) {
    FContext->Log->Log("Section " + AnsiText(section.Id) + " was read past its end");
    return false;
  }
  // The unread tail is copied unchanged to the output.
  return Run<TDataSkipReader>(target - position);
}

// ---- TReadOnlyGuard

TReadOnlyGuard::TReadOnlyGuard(TContext& context)
    : FContext(context), FPosition(context.InStream->GetPosition()) {
  // The position is recorded before the output is parked, so Release can return to it.
  FContext.StopWrite();
}

void TReadOnlyGuard::Release() {
  // Release takes effect once; later calls do nothing.
  if (!FActive) return;
  FActive = false;
  FContext.InStream->SetPosition(FPosition);
  FContext.ResumeWrite();
}

}  // namespace content
