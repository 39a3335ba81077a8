/*
 * Implements three coder pairs (pass-through, byte-wise XOR and zlib) and the registry singleton
 * that lists them. Each coder exposes a static class record holding its name and factory, and
 * decoder records also hold a seek flag. A pack looks a coder up by id through IndexOfEncoder or
 * IndexOfDecoder, fetches the record with GetEncoder or GetDecoder, and calls its Create to wrap a
 * target or source stream. The built-ins are registered first and lookups scan from the end, so a
 * later RegisterStreamCoder call with an equal id shadows a built-in.
 */
#include "Engine/foundation/io/VEStreamCoders.h"

#include <bit>
#include <charconv>

#include "Engine/foundation/io/VEZLibStreams.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

// Id() passes the default false, so every class id is hashed with that setting.
std::uint32_t CoderNameHash(std::string_view text, bool lowerCaseFirst) {
  // Same rule as the engine's string hash.
  return StringHash(text, lowerCaseFirst);
}

namespace {

// Changes param only when the whole text is a valid decimal int32: "12" and "-5" are taken, while
// "", "12x", " 12", "+12" or an out-of-range value keep the previous value (0 at first).
void ParseParam(const std::string& text, std::int32_t& param) {
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) param = v;
}

}  // namespace

// --- pass-through -------------------------------------------------------------------------------

const TVEStreamEncoderClass& TVEBasicStreamEncoder::Class() {
  // A function-local static is built once on first call and keeps a fixed address, which matters
  // because the registry stores pointers to these records.
  static const TVEStreamEncoderClass cls{
      "", [](TStream& t) -> std::unique_ptr<TVEAbstractStreamEncoder> { return std::make_unique<TVEBasicStreamEncoder>(t); }};
  return cls;
}

// Only positive results are added, so a failed write leaves Position unchanged and a short write
// counts just the bytes the target accepted.
std::int32_t TVEBasicStreamEncoder::Write(const void* buffer, std::int32_t count) {
  const std::int32_t n = target_.Write(buffer, count);
  if (n > 0) written_ += n;
  return n;
}

const TVEStreamDecoderClass& TVEBasicStreamDecoder::Class() {
  static const TVEStreamDecoderClass cls{
      "", false,
      [](TStream& s) -> std::unique_ptr<TVEAbstractStreamDecoder> { return std::make_unique<TVEBasicStreamDecoder>(s); }};
  return cls;
}

// --- XOR ---------------------------------------------------------------------------------------------

const TVEStreamEncoderClass& TVEXORStreamEncoder::Class() {
  // The encoder and decoder share the name "XOREncoder", so both hash to the same id and one
  // lookup finds both sides of the pair.
  static const TVEStreamEncoderClass cls{
      "XOREncoder", [](TStream& t) -> std::unique_ptr<TVEAbstractStreamEncoder> { return std::make_unique<TVEXORStreamEncoder>(t); }};
  return cls;
}

void TVEXORStreamEncoder::SetParams(const std::string& text) { ParseParam(text, param_); }

// Writes one byte at a time, so the returned count is exactly the number of input bytes that
// reached the target; it stops at the first byte the target refuses.
std::int32_t TVEXORStreamEncoder::Write(const void* buffer, std::int32_t count) {
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  // Only the low byte is used: param 0x1234 gives key 0x34, and param -1 gives key 0xFF.
  const auto key = static_cast<std::uint8_t>(param_ & 0xFF);
  std::int32_t done = 0;
  for (; done < count; ++done) {
    const std::uint8_t b = in[done] ^ key;
    if (target_.Write(&b, 1) != 1) break;
  }
  written_ += done;
  return done;
}

const TVEStreamDecoderClass& TVEXORStreamDecoder::Class() {
  static const TVEStreamDecoderClass cls{
      "XOREncoder", false,
      [](TStream& s) -> std::unique_ptr<TVEAbstractStreamDecoder> { return std::make_unique<TVEXORStreamDecoder>(s); }};
  return cls;
}

void TVEXORStreamDecoder::SetParams(const std::string& text) { ParseParam(text, param_); }

// A zero or negative n skips the loop. XOR with the same key undoes the encoder, so the two must
// be given equal params.
std::int32_t TVEXORStreamDecoder::Read(void* buffer, std::int32_t count) {
  const std::int32_t n = source_.Read(buffer, count);
  auto* out = static_cast<std::uint8_t*>(buffer);
  const auto key = static_cast<std::uint8_t>(param_ & 0xFF);
  // Only the bytes that arrived: the rest of the caller's buffer is not ours to touch.
  for (std::int32_t i = 0; i < n; ++i) out[i] ^= key;
  return n;
}

// --- zlib ---------------------------------------------------------------------------------------------

TVEZLibExStreamEncoder::TVEZLibExStreamEncoder(TStream& target)
    : TVEAbstractStreamEncoder(target), z_(std::make_unique<TZCompressionStream>(target, 9, 8)) {}

TVEZLibExStreamEncoder::~TVEZLibExStreamEncoder() = default;

const TVEStreamEncoderClass& TVEZLibExStreamEncoder::Class() {
  static const TVEStreamEncoderClass cls{
      "ZipEncoder", [](TStream& t) -> std::unique_ptr<TVEAbstractStreamEncoder> { return std::make_unique<TVEZLibExStreamEncoder>(t); }};
  return cls;
}

// Position, Write and Seek all go to the compression stream rather than target_, so Position is
// that stream's position, not a count kept here.
std::int64_t TVEZLibExStreamEncoder::Position() { return z_->GetPosition(); }
std::int32_t TVEZLibExStreamEncoder::Write(const void* buffer, std::int32_t count) { return z_->Write(buffer, count); }
// Among the three encoders only this one does anything in Finish, so code that drives encoders
// through the abstract interface should call Finish after the last Write.
void TVEZLibExStreamEncoder::Finish() { z_->Finish(); }
std::int64_t TVEZLibExStreamEncoder::Seek(std::int64_t offset, TSeekOrigin origin) { return z_->Seek(offset, origin); }

// z_ is a member built over the same source, so every Read here returns decompressed bytes.
TVEZLibExStreamDecoder::TVEZLibExStreamDecoder(TStream& source)
    : TVEAbstractStreamDecoder(source), z_(source) {}

TVEZLibExStreamDecoder::~TVEZLibExStreamDecoder() = default;

const TVEStreamDecoderClass& TVEZLibExStreamDecoder::Class() {
  // Only this decoder's record sets CanSeek to true; the other two report false even though their
  // Seek forwards to the source.
  static const TVEStreamDecoderClass cls{
      "ZipDecoder", true,
      [](TStream& s) -> std::unique_ptr<TVEAbstractStreamDecoder> { return std::make_unique<TVEZLibExStreamDecoder>(s); }};
  return cls;
}

std::int64_t TVEZLibExStreamDecoder::Position() { return z_.GetPosition(); }
std::int32_t TVEZLibExStreamDecoder::Read(void* buffer, std::int32_t count) { return z_.Read(buffer, count); }
std::int64_t TVEZLibExStreamDecoder::Seek(std::int64_t offset, TSeekOrigin origin) { return z_.Seek(offset, origin); }

// --- registry -------------------------------------------------------------------------------------------

TVEStreamEncoderLib::TVEStreamEncoderLib() {
  // The built-ins take indices 0, 1 and 2 in this order.
  Register(&TVEBasicStreamEncoder::Class(), &TVEBasicStreamDecoder::Class());
  Register(&TVEXORStreamEncoder::Class(), &TVEXORStreamDecoder::Class());
  Register(&TVEZLibExStreamEncoder::Class(), &TVEZLibExStreamDecoder::Class());
}

// Created on first use; the constructor's registrations therefore run before any lookup or any
// RegisterStreamCoder call.
TVEStreamEncoderLib& TVEStreamEncoderLib::Instance() {
  static TVEStreamEncoderLib lib;
  return lib;
}

// Nothing stops duplicates or null pointers. Lookups skip a null side, and an equal id later in
// the list wins.
void TVEStreamEncoderLib::Register(const TVEStreamEncoderClass* encoder, const TVEStreamDecoderClass* decoder) {
  pairs_.emplace_back(encoder, decoder);
}

// Scans backwards so the most recent registration for an id is found first.
int TVEStreamEncoderLib::IndexOfEncoder(std::uint32_t id) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (pairs_[i].first && pairs_[i].first->Id() == id) return i;
  return -1;
}

int TVEStreamEncoderLib::IndexOfDecoder(std::uint32_t id) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (pairs_[i].second && pairs_[i].second->Id() == id) return i;
  return -1;
}

// Returns nullptr for an index out of range and also for a pair that was registered with a null
// encoder.
const TVEStreamEncoderClass* TVEStreamEncoderLib::GetEncoder(int index) const {
  return index >= 0 && index < Count() ? pairs_[index].first : nullptr;
}

const TVEStreamDecoderClass* TVEStreamEncoderLib::GetDecoder(int index) const {
  return index >= 0 && index < Count() ? pairs_[index].second : nullptr;
}

// Goes through Instance(), so the first call also registers the three built-ins.
void RegisterStreamCoder(const TVEStreamEncoderClass* encoder, const TVEStreamDecoderClass* decoder) {
  TVEStreamEncoderLib::Instance().Register(encoder, decoder);
}

}  // namespace vesk
