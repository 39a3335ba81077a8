#pragma once
// Pass machinery shared by the model reader and the rewriting passes: a context
// pairs the input with an optional output, and whatever a section handler
// ("entity") reads through it is copied to the output unless it asks otherwise.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "content/model/log_context.h"
#include "content/model/model_stream.h"

namespace content {

// A container section: entered, not skipped; PrefixSize bytes precede its first child.
struct TRiffSection {
  TRiffSection(bool hasChildren, int32_t prefixSize) : PrefixSize(prefixSize), HasChildren(hasChildren) {}
  int32_t PrefixSize;
  bool HasChildren;
};

class TContext {
 public:
  // out may be null for a read-only pass.
  TContext(std::unique_ptr<TLogContext> log, std::unique_ptr<TModelStream> in,
           std::unique_ptr<TModelStream> out = nullptr);
  virtual ~TContext();
  TContext(const TContext&) = delete;
  TContext& operator=(const TContext&) = delete;

  // Reads up to size bytes and copies what was read to the output, if any.
  int64_t Read(void* buffer, int64_t size);
  virtual int64_t ReadNoWrite(void* buffer, int64_t size);
  // Without an output answers size and writes nothing.
  virtual int64_t Write(const void* buffer, int64_t size);
  // Park the output (and put it back); in pairs, not nested.
  void StopWrite();
  void ResumeWrite();

  std::unique_ptr<TLogContext> Log;
  std::unique_ptr<TModelStream> InStream;
  std::unique_ptr<TModelStream> OutStream;
  std::map<std::string, TRiffSection> RiffSections;

 private:
  std::unique_ptr<TModelStream> FCachedOutStream;
};

class TBaseEntity {
 public:
  explicit TBaseEntity(TContext& context) : FContext(context) {}
  virtual ~TBaseEntity() = default;
  virtual bool Execute() = 0;

  int64_t BytesRead() const { return FBytesRead; }
  int64_t BytesWrite() const { return FBytesWrite; }

 protected:
  int64_t Read(void* buffer, int64_t size);
  int64_t ReadNoWrite(void* buffer, int64_t size);
  int64_t Write(const void* buffer, int64_t size);
  // With an output copies len bytes (EModelStreamError when the input is
  // short), else moves the input forward. Counters stay as they are.
  int64_t Skip(int64_t len);
  // Moves the input forward without copying.
  void SkipRead(int64_t len);
  void Log(const std::string& msg);

  // Little-endian fields through Read; a short read leaves the missing bytes 0.
  uint32_t ReadU32();
  int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
  uint16_t ReadU16();
  int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
  float ReadF32();
  void WriteU32(uint32_t value);

  // A count from the file must fit in what the input still holds before it
  // sizes anything; false with a log line when it does not.
  bool RequireBytes(int64_t need);

  TContext& FContext;
  int64_t FBytesRead = 0;
  int64_t FBytesWrite = 0;
};

// Base of the entities that walk a list of material records.
class TBaseMateralEntity : public TBaseEntity {
 public:
  TBaseMateralEntity(TContext& context, int32_t count, bool isP3Dv2)
      : TBaseEntity(context), FIsP3Dv2(isP3Dv2), FCount(count) {}
  bool Execute() override;

 protected:
  virtual bool ProcessMaterial(int32_t index) = 0;
  bool FIsP3Dv2;
  int32_t FCount;
};

// Where a section lies, so a pass can come back to it (patch a length, copy or
// replace the body).
struct TSectionInfo {
  std::string Id;                  // four raw bytes
  int64_t Start = 0;               // input position of the id
  int64_t LengthPosition = 0;      // input position of the length field
  int64_t OutLengthPosition = -1;  // output position of the length field; -1 without output
  int64_t Length = 0;              // unsigned 32-bit length as stored
  int64_t BodyPosition() const { return LengthPosition + 4; }
  int64_t End() const { return BodyPosition() + Length; }
};

class TBaseModelHandler {
 public:
  explicit TBaseModelHandler(std::unique_ptr<TContext> context);
  virtual ~TBaseModelHandler();

  // Answers the size that the header states, below 0 when it is not a valid header.
  virtual int64_t CheckHeader() = 0;

  // Executes and frees one entity; logs per the pass rules.
  bool RunEntity(std::unique_ptr<TBaseEntity> entity, bool quiet = false);
  template <class TEntity, class... Args>
  bool Run(Args&&... args) {
    return RunEntity(std::make_unique<TEntity>(*FContext, std::forward<Args>(args)...));
  }
  bool IsValid();

  TContext& Context() { return *FContext; }

 protected:
  enum class TSectionStep { Found, NoMoreSections, LengthFailed };
  // Reads the next section's id (skipping zero filler) and length. Logs
  // "Section length read failed" when the length is missing.
  TSectionStep NextSection(TSectionInfo& section);
  // The two halves of NextSection, for a pass that must not copy a length.
  bool NextSectionId(TSectionInfo& section);
  TSectionStep SectionLength(TSectionInfo& section);
  // nullptr for a leaf section.
  const TRiffSection* Container(const std::string& id) const;
  // Moves on to the end of a leaf section, whatever its handler consumed, so a
  // handler that stops short cannot misalign the walk. Copies the rest when writing.
  bool FinishLeafSection(const TSectionInfo& section);

  std::unique_ptr<TContext> FContext;
};

// Stops writing and remembers the input position; puts both back on every way out.
class TReadOnlyGuard {
 public:
  explicit TReadOnlyGuard(TContext& context);
  ~TReadOnlyGuard() { Release(); }
  TReadOnlyGuard(const TReadOnlyGuard&) = delete;
  TReadOnlyGuard& operator=(const TReadOnlyGuard&) = delete;
  void Release();

 private:
  TContext& FContext;
  int64_t FPosition;
  bool FActive = true;
};

// Section ids and texts from the file are ANSI; logs are UTF-8.
std::string AnsiText(const std::string& bytes);

// Little-endian 32-bit fields in a byte buffer.
inline uint32_t LoadLE32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void StoreLE32(unsigned char* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}

}  // namespace content
