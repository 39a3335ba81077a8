// The rewriting passes: how Lumvex saves. Each is a byte copy of the input with
// only the bodies it replaces changed, so filler bytes and sections this code
// does not know survive a save.
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "content/model/model_file_handler.h"
#include "content/model/model_readers.h"
#include "content/model/model_writers.h"
#include "platform/safe_file.h"

namespace content {
namespace {

std::string Str(int64_t v) { return std::to_string(v); }

bool IsMaterialSection(const std::string& id) { return id == "MATE" || id == "MAT3"; }

int32_t MaterialCount(const TSectionInfo& s) {
  return static_cast<int32_t>(s.Length / MaterialRecordSize(s.Id == "MAT3"));
}

void StoreLength(TModelStream& out, int64_t position, int64_t value) {
  unsigned char b[4];
  StoreLE32(b, static_cast<uint32_t>(value));
  out.SetPosition(position);
  out.Write(b, 4);
}

}  // namespace

bool TModelFileHandler::HandleSection(const TSectionInfo& section, const TSectionHandler& handle) {
  if (const auto handled = handle(section)) return *handled && FinishLeafSection(section);
  if (const TRiffSection* container = Container(section.Id)) return Run<TDataSkipReader>(container->PrefixSize);
  return Run<TDataSkipReader>(section.Length);
}

bool TModelFileHandler::WalkSections(const TSectionHandler& handle, bool writing) {
  TLogContext& log = *FContext->Log;
  for (;;) {
    TSectionInfo section;
    const TSectionStep step = NextSection(section);
    if (step == TSectionStep::NoMoreSections) {
      if (writing) log.Log("No more section found, write completed");
      return true;
    }
    if (step == TSectionStep::LengthFailed) return false;
    if (writing) log.Log("Found section " + AnsiText(section.Id) + " - processing");
    if (!HandleSection(section, handle)) return false;
  }
}

TModelFileHandler::TSectionHandler TModelFileHandler::MaterialSections(const TMaterialList& materials,
                                                                       size_t& next) {
  return [this, &materials, &next](const TSectionInfo& s) -> std::optional<bool> {
    if (!IsMaterialSection(s.Id)) return std::nullopt;
    const size_t first = next;
    next += static_cast<size_t>(MaterialCount(s));
    return Run<TMaterialListWriter>(s.Length, s.Id == "MAT3", materials, first);
  };
}

// A list longer than the file's records would lose the edits of the rest.
bool TModelFileHandler::AllMaterialsWritten(const TMaterialList& materials, size_t written) {
  if (written == materials.size()) return true;
  FContext->Log->Log("The model file holds " + Str(static_cast<int64_t>(written)) + " material records, but " +
                     Str(static_cast<int64_t>(materials.size())) + " materials were given");
  return false;
}

bool TModelFileHandler::WriteMaterials(const TMaterialList& materials) {
  if (CheckHeader() < 0) return false;
  FContext->Log->Log("Start writing model file");
  size_t next = 0;
  return WalkSections(MaterialSections(materials, next), true) && AllMaterialsWritten(materials, next);
}

std::vector<int64_t> TModelFileHandler::TextSectionLengths() {
  TReadOnlyGuard guard(*FContext);
  // A fault ahead is the main walk's to report, once.
  struct Silence {
    explicit Silence(TContext& c) : context(c), log(std::exchange(c.Log, std::make_unique<TNullLogContext>())) {}
    ~Silence() { context.Log = std::move(log); }
    TContext& context;
    std::unique_ptr<TLogContext> log;
  } silence(*FContext);
  std::vector<int64_t> lengths;
  WalkSections(
      [&lengths](const TSectionInfo& s) -> std::optional<bool> {
        if (s.Id == "TEXT") lengths.push_back(s.Length);
        return std::nullopt;
      },
      false);
  return lengths;
}

bool TModelFileHandler::ReplaceTextureList(TSectionInfo& section, const TTextureList& textures, size_t first,
                                           size_t count, int64_t& delta) {
  // The id is copied; the new length and entries follow it, the old ones are dropped.
  int64_t writeSize = 0;
  if (!Run<TTextureListWriter>(textures, first, count, writeSize)) return false;
  FContext->StopWrite();
  const bool haveLength = SectionLength(section) == TSectionStep::Found;
  FContext->ResumeWrite();
  if (!haveLength) return false;
  TModelStream& in = *FContext->InStream;
  if (section.Length > in.Remaining()) {
    // Dropping a body that is not there would leave every enclosing length wrong.
    FContext->Log->Log("The specified length for the section is not valid. Found " + Str(section.Length) +
                       ", but max possible is " + Str(in.Remaining()));
    return false;
  }
  in.SetPosition(in.GetPosition() + section.Length);
  delta = writeSize - section.Length - 4;
  return true;
}

bool TModelFileHandler::WriteMaterials(const TMaterialList& materials, const TTextureList& textures) {
  const int64_t oldRiffSize = CheckHeader();
  if (oldRiffSize < 0) return false;
  TLogContext& log = *FContext->Log;
  log.Log("Start writing model file");
  int64_t newRiffSize = oldRiffSize;
  // The list is the one read from this file, which joined the TEXT sections in
  // order: each gets its own entries back, so that a save does not multiply them.
  const std::vector<int64_t> textLengths = TextSectionLengths();
  size_t textSection = 0, nextTexture = 0;
  std::vector<TSectionHierarchyItem> open;  // innermost last
  std::vector<TSectionHierarchyItem> patches;
  size_t next = 0;
  const TSectionHandler materialSections = MaterialSections(materials, next);
  const auto close = [&](std::vector<TSectionHierarchyItem>::iterator it) {
    if (it->NewSectionLen >= 0) patches.push_back(*it);
    return open.erase(it);
  };

  for (;;) {
    // Every section that has ended is closed, not only the innermost: a
    // container ends together with its last child, and one left open would
    // grow with a TEXT that follows it.
    const int64_t position = FContext->InStream->GetPosition();
    for (auto it = open.end(); it != open.begin();) {
      --it;
      if (it->End() <= position) it = close(it);
    }

    TSectionInfo section;
    if (!NextSectionId(section)) {
      log.Log("No more section found, write completed");
      break;
    }
    if (section.Id == "TEXT") {
      const size_t left = textures.size() - nextTexture;
      const bool last = textSection + 1 >= textLengths.size();
      const size_t count =
          last ? left : std::min(left, static_cast<size_t>(std::max<int64_t>(textLengths[textSection], 0) / 64));
      ++textSection;
      int64_t delta = 0;
      if (!ReplaceTextureList(section, textures, nextTexture, count, delta)) return false;
      nextTexture += count;
      if (delta != 0) {
        for (auto& item : open)
          item.NewSectionLen = (item.NewSectionLen >= 0 ? item.NewSectionLen : item.OriginalSectionLen) + delta;
        newRiffSize += delta;
      }
      continue;
    }
    if (SectionLength(section) != TSectionStep::Found) return false;
    open.emplace_back(section.Id, section.LengthPosition, section.Length, section.OutLengthPosition);
    log.Log("Found section " + AnsiText(section.Id) + " - processing");
    if (!HandleSection(section, materialSections)) return false;
  }
  while (!open.empty()) close(std::prev(open.end()));
  if (!AllMaterialsWritten(materials, next)) return false;

  TModelStream* out = FContext->OutStream.get();
  if (!out) return true;
  for (const auto& item : patches)
    if (item.NewSectionLen > int64_t(UINT32_MAX) || item.NewSectionLen < 0) {
      log.Log("The new length " + Str(item.NewSectionLen) + " of section " + AnsiText(item.Name) +
              " does not fit its length field");
      return false;
    }
  // The header check reads the RIFF size as a signed number.
  if (newRiffSize > INT32_MAX || newRiffSize < 0) {
    log.Log("The new RIFF size " + Str(newRiffSize) + " does not fit the header");
    return false;
  }
  const int64_t end = out->GetPosition();
  for (const auto& item : patches) StoreLength(*out, item.OutStreamLenPosition, item.NewSectionLen);
  if (newRiffSize != oldRiffSize) StoreLength(*out, 4, newRiffSize);
  out->SetPosition(end);
  return true;
}

bool TModelFileHandler::OptimizeMaterialUsage(const TMaterialList& materials) {
  if (CheckHeader() < 0) return false;
  FContext->Log->Log("Start writing model file");
  return WalkSections(
      [this, &materials](const TSectionInfo& s) -> std::optional<bool> {
        if (s.Id != "LODE" || s.Length < 4) return std::nullopt;
        return Run<TModelLodeOptimizeWriter>((s.Length - 4) / 44, materials);
      },
      true);
}

bool TModelFileHandler::ReadScale(float& minScale, float& maxScale) {
  TReadOnlyGuard guard(*FContext);
  // Set once for the whole file: the extremes must cover every material
  // section, since WriteScale applies them to all of them.
  minScale = FLT_MAX;
  maxScale = -FLT_MAX;
  if (CheckHeader() < 0) return false;
  return WalkSections(
      [this, &minScale, &maxScale](const TSectionInfo& s) -> std::optional<bool> {
        if (!IsMaterialSection(s.Id)) return std::nullopt;
        return Run<TMaterialReadSettings>(MaterialCount(s), s.Id == "MAT3", minScale, maxScale);
      },
      false);
}

bool TModelFileHandler::WriteScale(float minScale, float maxScale, float masterScale, float minValue,
                                   float maxValue, bool enableAll) {
  if (CheckHeader() < 0) return false;
  FContext->Log->Log("Start writing model file");
  const TScaleSettings settings{minScale, maxScale, masterScale, minValue, maxValue, enableAll};
  return WalkSections(
      [this, &settings](const TSectionInfo& s) -> std::optional<bool> {
        if (!IsMaterialSection(s.Id)) return std::nullopt;
        return Run<TMaterialWriteSettings>(MaterialCount(s), s.Id == "MAT3", settings);
      },
      true);
}

bool RewriteModelFile(const std::filesystem::path& source, const std::filesystem::path& target, TLogContext& log,
                      const std::function<bool(TModelFileHandler&)>& pass, std::string* error) {
  const auto fail = [&](const std::string& reason) {
    log.Log(reason);
    if (error) *error = reason;
    return false;
  };
  // The source is read in place and the copy goes straight into the file that
  // replaces the target: neither is held in memory, and the sections the pass
  // does not touch are copied by the kernel.
  std::string why;
  auto in = TFileModelStream::Open(source, &why);
  if (!in) return fail("Cannot read model file " + source.string() + ": " + why);
  platform::FileReplacement file(target);
  if (!file.IsOpen()) return fail("Cannot write model file " + target.string() + ": " + file.Error());
  auto out = std::make_unique<TFileModelOutStream>(file.Handle());
  TFileModelOutStream* output = out.get();
  TModelFileHandler handler(log.Proxy(), std::move(in), std::move(out));
  const bool passed = pass(handler);
  // A write that failed (a full disk) also fails the pass; its reason is the
  // one to report, so the flush is asked first.
  if (!output->Flush(&why)) return fail("Cannot write model file " + target.string() + ": " + why);
  // An empty output means the pass wrote nothing (a measuring pass): never
  // replace a model with that.
  if (!passed || output->GetSize() == 0)
    return fail("Model file " + target.string() + " not written: the pass failed");
  if (!file.Commit()) return fail("Cannot write model file " + target.string() + ": " + file.Error());
  return true;
}

}  // namespace content
