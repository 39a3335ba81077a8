#include "content/model/bgl_reader.h"

#include <exception>
#include <string>

#include "content/model/model_file_handler.h"

namespace content {
namespace {

constexpr int64_t kSectionEntrySize = 20;
constexpr int64_t kSubsectionEntrySize = 16;
constexpr int64_t kRecordHeadSize = 24;  // identifier, relative offset, size
constexpr int64_t kHeaderRest = 16 + 4 + 32;  // behind the magic words, before the section table
// Tables and records may be shared, so the totals are not bounded by the
// file; these bounds keep a small file from asking for unbounded work. A file
// that does not share stays below them whatever its size.
constexpr int64_t kSharedSubsectionEntries = 65536;
constexpr int64_t kSharedModelData = int64_t(256) << 20;

std::string Offset(int64_t v) { return std::to_string(v); }

}  // namespace

bool TBGLHeaderHandler::Execute() {
  unsigned char b[4] = {};
  if (Read(b, 4) != 4) return false;
  const unsigned first = b[0] | b[1] << 8;
  const unsigned second = b[2] | b[3] << 8;
  return first == 0x0201 && second == 0x1992;
}

bool TBGLHandler::Execute() {
  TModelStream& in = *FContext.InStream;
  const int64_t fileSize = in.GetSize();
  if (in.Remaining() < kHeaderRest) {
    Log("The BGL header is cut short: " + Offset(in.Remaining() + 4) + " of " + Offset(kHeaderRest + 4) +
        " bytes");
    return false;
  }
  Skip(16);
  const uint32_t sectionCount = ReadU32();
  Skip(32);
  if (sectionCount * kSectionEntrySize > in.Remaining()) {
    Log("The BGL section table of " + std::to_string(sectionCount) + " entries reaches past the end of the file");
    return false;
  }
  std::vector<TBGLEntity> sections;
  sections.reserve(sectionCount);
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const uint32_t type = ReadU32();
    Skip(4);
    const uint32_t subsections = ReadU32();
    const uint32_t offset = ReadU32();
    Skip(4);
    sections.emplace_back(type, subsections, offset);
  }

  // Tables of different sections may point at the same bytes; each must lie in
  // the file.
  std::vector<TBGLEntity> subsections;
  int64_t tableBytes = 0;
  const int64_t maxTableBytes = fileSize + kSharedSubsectionEntries * kSubsectionEntrySize;
  for (const TBGLEntity& section : sections) {
    if (section.ElementType() != kModelDataSection || section.NumElements() == 0) continue;
    const int64_t start = section.StartPosition();
    const int64_t length = section.NumElements() * kSubsectionEntrySize;
    if (start > fileSize || length > fileSize - start) {
      Log("The model data section at offset " + Offset(start) + " with " + std::to_string(section.NumElements()) +
          " subsections reaches past the end of the file");
      return false;
    }
    tableBytes += length;
    if (tableBytes > maxTableBytes) {
      Log("The model data sections list more than " + std::to_string(maxTableBytes / kSubsectionEntrySize) +
          " subsections in all");
      return false;
    }
    in.SetPosition(start);
    for (uint32_t i = 0; i < section.NumElements(); ++i) {
      Skip(4);
      const uint32_t records = ReadU32();
      const uint32_t recordOffset = ReadU32();
      Skip(4);
      subsections.emplace_back(0u, records, recordOffset);
    }
  }

  // Every record is checked before the first model is read, so a damaged file
  // adds nothing to the target.
  std::vector<TBGLIdEntry> entries;
  entries.reserve(subsections.size());
  int64_t dataBytes = 0;
  const int64_t maxDataBytes = fileSize + kSharedModelData;
  for (const TBGLEntity& subsection : subsections) {
    const int64_t recordOffset = subsection.StartPosition();
    if (recordOffset > fileSize - kRecordHeadSize) {
      Log("The model record at offset " + Offset(recordOffset) + " reaches past the end of the file");
      return false;
    }
    in.SetPosition(recordOffset);
    TBglGuid id{};
    Read(id.data(), static_cast<int64_t>(id.size()));
    const uint32_t relative = ReadU32();
    const uint32_t size = ReadU32();
    const int64_t dataStart = recordOffset + relative;
    if (dataStart > fileSize || size > fileSize - dataStart) {
      Log("The model data of " + std::to_string(size) + " bytes at offset " + Offset(dataStart) +
          " reaches past the end of the file (" + Offset(fileSize) + " bytes)");
      return false;
    }
    // Records may overlap or repeat.
    dataBytes += size;
    if (dataBytes > maxDataBytes) {
      Log("The model records claim more than " + Offset(maxDataBytes) + " bytes of model data in all");
      return false;
    }
    entries.emplace_back(id, size, dataStart);
  }

  for (const TBGLIdEntry& entry : entries) ReadModel(entry);
  return true;
}

bool TBGLHandler::ReadModel(const TBGLIdEntry& entry) {
  TModelStream& in = *FContext.InStream;
  in.SetPosition(entry.StartPosition());
  std::string bytes(entry.NumElements(), '\0');
  Read(bytes.data(), static_cast<int64_t>(bytes.size()));

  auto model = std::make_unique<TBglModelData>();
  model->Id = entry.Id();
  bool ok = false;
  {
    TModelFileHandler reader(FContext.Log->Proxy(), std::make_unique<TMemoryModelStream>(std::move(bytes)));
    try {
      ok = reader.ReadMaterials(model->Textures, model->Materials, model.get());
    } catch (const std::exception& e) {
      // A damaged embedded model must not cost the caller the others.
      Log(std::string("Reading an embedded model failed: ") + e.what());
    }
  }
  FTarget.push_back(std::move(model));
  return ok;
}

TBGLFileHandler::TBGLFileHandler(std::unique_ptr<TLogContext> log, std::unique_ptr<TModelStream> in)
    : TBaseModelHandler(std::make_unique<TContext>(std::move(log), std::move(in))) {}

int64_t TBGLFileHandler::CheckHeader() { return Run<TBGLHeaderHandler>() ? 1 : -1; }

bool TBGLFileHandler::ReadModels(TBglModelList& target) {
  if (CheckHeader() < 0) return false;
  return Run<TBGLHandler>(target);
}

}  // namespace content
