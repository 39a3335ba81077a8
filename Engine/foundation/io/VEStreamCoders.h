/*
 * Declares the coder interfaces, the class records and the registry. Each encoder or decoder holds
 * a reference to a stream it does not own, so that stream must outlive it. A record's Create
 * builds a coder over a given stream, and its Id is derived from Name by CoderNameHash. Decoders
 * default Position and Seek to the source stream. Encoders default only Seek: each concrete
 * encoder supplies its own Position.
 */
#pragma once
// Stream coders: how each asset-pack entry is stored. A coder class is known in
// a pack by a 32-bit id hashed from its name; the registry maps ids to classes.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/io/VEZLibStreams.h"

namespace vesk {

// h = rotate-left(h, 7) + unit over the UTF-16 code units, from 0.
std::uint32_t CoderNameHash(std::string_view text, bool lowerCaseFirst = false);

// target_ is borrowed. The default Seek moves the target itself, so for encoders that count their
// own bytes it does not change Position.
class TVEAbstractStreamEncoder {
 public:
  explicit TVEAbstractStreamEncoder(TStream& target) : target_(target) {}
  virtual ~TVEAbstractStreamEncoder() = default;
  // By default params are ignored and GetParams reports an empty string; only the XOR pair
  // overrides both.
  virtual void SetParams(const std::string&) {}
  virtual std::string GetParams() const { return {}; }
  // Pure virtual: the pass-through and XOR encoders report bytes written through them, and zlib
  // reports the compression stream's position.
  virtual std::int64_t Position() = 0;
  virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
  virtual void Finish() {}
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) { return target_.Seek(offset, origin); }

 protected:
  TStream& target_;
};

class TVEAbstractStreamDecoder {
 public:
  explicit TVEAbstractStreamDecoder(TStream& source) : source_(source) {}
  virtual ~TVEAbstractStreamDecoder() = default;
  virtual void SetParams(const std::string&) {}
  virtual std::string GetParams() const { return {}; }
  // Reports the source's position, which for the pass-through and XOR decoders is the byte offset
  // in the stored data.
  virtual std::int64_t Position() { return source_.GetPosition(); }
  virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) { return source_.Seek(offset, origin); }

 protected:
  TStream& source_;
};

// Class references: name (the id derives from it), capabilities and the constructor.
struct TVEStreamEncoderClass {
  // The pointer is stored as given, so the text must stay valid as long as the record is used.
  const char* Name;
  std::unique_ptr<TVEAbstractStreamEncoder> (*Create)(TStream& target);
  // Rehashed on every call rather than cached, so each registry lookup hashes the name of every
  // entry it passes.
  std::uint32_t Id() const { return CoderNameHash(Name); }
};

struct TVEStreamDecoderClass {
  const char* Name;
  // A flag read by users of the record; it does not limit what Seek does.
  bool CanSeek;
  std::unique_ptr<TVEAbstractStreamDecoder> (*Create)(TStream& source);
  std::uint32_t Id() const { return CoderNameHash(Name); }
};

// Pass-through ("", id 0).
class TVEBasicStreamEncoder : public TVEAbstractStreamEncoder {
 public:
  using TVEAbstractStreamEncoder::TVEAbstractStreamEncoder;
  static const TVEStreamEncoderClass& Class();
  // Counts bytes written through this encoder from 0, whatever the target already held.
  std::int64_t Position() override { return written_; }
  std::int32_t Write(const void* buffer, std::int32_t count) override;

 private:
  std::int64_t written_ = 0;
};

class TVEBasicStreamDecoder : public TVEAbstractStreamDecoder {
 public:
  using TVEAbstractStreamDecoder::TVEAbstractStreamDecoder;
  static const TVEStreamDecoderClass& Class();
  // Bytes pass unchanged, with the source's result returned as is.
  std::int32_t Read(void* buffer, std::int32_t count) override { return source_.Read(buffer, count); }
};

// Every byte XORed with the low byte of an integer parameter (0 unless set).
class TVEXORStreamEncoder : public TVEAbstractStreamEncoder {
 public:
  using TVEAbstractStreamEncoder::TVEAbstractStreamEncoder;
  static const TVEStreamEncoderClass& Class();
  void SetParams(const std::string& text) override;
  // Decimal text, so it round-trips through SetParams: param -5 gives "-5", which parses back to
  // -5.
  std::string GetParams() const override { return std::to_string(param_); }
  std::int64_t Position() override { return written_; }
  std::int32_t Write(const void* buffer, std::int32_t count) override;

 private:
  // The full int32 is kept and reported by GetParams, although only its low byte keys the XOR.
  std::int32_t param_ = 0;
  std::int64_t written_ = 0;
};

class TVEXORStreamDecoder : public TVEAbstractStreamDecoder {
 public:
  using TVEAbstractStreamDecoder::TVEAbstractStreamDecoder;
  static const TVEStreamDecoderClass& Class();
  void SetParams(const std::string& text) override;
  std::string GetParams() const override { return std::to_string(param_); }
  std::int32_t Read(void* buffer, std::int32_t count) override;

 private:
  std::int32_t param_ = 0;
};

// zlib format, level 9. The two directions have different names and ids.
class TVEZLibExStreamEncoder : public TVEAbstractStreamEncoder {
 public:
  explicit TVEZLibExStreamEncoder(TStream& target);
  ~TVEZLibExStreamEncoder() override;
  static const TVEStreamEncoderClass& Class();
  std::int64_t Position() override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  void Finish() override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

 private:
  // Built in the constructor with the target stream; Write, Seek, Position and Finish all pass
  // through it.
  std::unique_ptr<TZCompressionStream> z_;
};

class TVEZLibExStreamDecoder : public TVEAbstractStreamDecoder {
 public:
  explicit TVEZLibExStreamDecoder(TStream& source);
  ~TVEZLibExStreamDecoder() override;
  static const TVEStreamDecoderClass& Class();
  std::int64_t Position() override;
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

 private:
  // Built over the source in the constructor.
  TZDecompressionStream z_;
};

// Ordered (encoder, decoder) pairs; created with the three built-in pairs.
class TVEStreamEncoderLib {
 public:
  static TVEStreamEncoderLib& Instance();

  // Appends; nothing is replaced or checked.
  void Register(const TVEStreamEncoderClass* encoder, const TVEStreamDecoderClass* decoder);
  // Last registered first; -1 when none.
  int IndexOfEncoder(std::uint32_t id) const;
  int IndexOfDecoder(std::uint32_t id) const;
  const TVEStreamEncoderClass* GetEncoder(int index) const;
  const TVEStreamDecoderClass* GetDecoder(int index) const;
  // Counts every registered pair, including any with a null side.
  int Count() const { return static_cast<int>(pairs_.size()); }

 private:
  // Private, so Instance() is the only way to get a registry.
  TVEStreamEncoderLib();
  // first is the encoder and second the decoder; either may be null.
  std::vector<std::pair<const TVEStreamEncoderClass*, const TVEStreamDecoderClass*>> pairs_;
};

// Adds a pair to the shared registry; later pairs win on equal ids.
void RegisterStreamCoder(const TVEStreamEncoderClass* encoder, const TVEStreamDecoderClass* decoder);

}  // namespace vesk
