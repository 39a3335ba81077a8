/*
 * Passes over a model's material, texture and part sections that read the input and, where an
 * output stream is set, write a changed copy. TMaterialListWriter drops a section's old material
 * records, writes records from an in-memory list and keeps any trailing bytes. TTextureListWriter
 * writes a fresh texture-name section, and TModelLodeOptimizeWriter replaces each part's material
 * index with the lowest equal material. TMaterialReadSettings only gathers the range of word 18
 * over reflective records, while TMaterialWriteSettings rewrites that word and Flags1 from a
 * TScaleSettings.
 */
#include "content/model/model_writers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/codepage.h"

namespace content {
namespace {

// Each texture name takes a fixed 64-byte slot, padded with NULs.
constexpr int64_t kTextureEntry = 64;
// A part record is the PART id, 12 bytes, the material index and 24 more bytes: 4 + 12 + 4 + 24 =
// 44.
constexpr int64_t kPartRecord = 44;
constexpr int kFlags1Offset = 0;
// A material record starts with Flags1 and Flags2 (8 bytes), followed by 32-bit words, so word 18
// begins at byte 8 + 4 * 18 = 80.
constexpr int kWord18Offset = 8 + 4 * 18;

std::string Str(int64_t v) { return std::to_string(v); }

// The larger of lo and x, then the smaller of that and hi; a tie keeps x (and
// so the sign of a zero), a NaN gives lo.
float Clamp(float x, float lo, float hi) {
  // For example, Clamp(-0.0f, 0.0f, 1.0f) returns -0.0f, because 0 > -0 is false.
  const float a = lo > x ? lo : x;
  if (std::isnan(a)) return lo;
  return a < hi ? a : hi;
}

}  // namespace

int64_t MaterialRecordSize(bool isP3Dv2) {
  // Two flag words, then the words of the record's version, 4 bytes each.
  return 8 + 4 * int64_t(isP3Dv2 ? TMaterialInfo::kMat3Words : TMaterialInfo::kMateWords);
}

// ---- TMaterialListWriter

TMaterialListWriter::TMaterialListWriter(TContext& context, int64_t sectionLen, bool isP3Dv2,
                                         const TMaterialList& materials, size_t first)
    : TBaseMateralEntity(context, static_cast<int32_t>(std::max<int64_t>(sectionLen, 0) / MaterialRecordSize(isP3Dv2)),
                         isP3Dv2),
      FSectionLen(std::max<int64_t>(sectionLen, 0)),
      FMaterials(materials),
      FFirst(first) {}

bool TMaterialListWriter::Execute() {
  // FCount is the number of whole records that fit the section length: a length of 2 records plus
  // 5 bytes gives 2 records and 5 trailing bytes.
  const int64_t records = int64_t(FCount) * MaterialRecordSize(FIsP3Dv2);
  if (!RequireBytes(records)) return false;
  // The count and every material's size are checked before SkipRead, so a mismatch fails before
  // the old records are skipped.
  const size_t left = FFirst < FMaterials.size() ? FMaterials.size() - FFirst : 0;
  if (static_cast<size_t>(FCount) > left) {
    Log("The material section holds " + Str(FCount) + " records, but only " + Str(static_cast<int64_t>(left)) +
        " materials are left to write");
    return false;
  }
  const int32_t words = FIsP3Dv2 ? TMaterialInfo::kMat3Words : TMaterialInfo::kMateWords;
  for (int32_t i = 0; i < FCount; ++i) {
    const TMaterialInfo& m = *FMaterials[FFirst + i];
    // Every record of a section has the length its version fixes, so a material with another word
    // count would shift every later record.
    if (m.BufferSize != words) {
      Log("Material " + Str(static_cast<int64_t>(FFirst) + i) + " has " + Str(m.BufferSize) +
          " words, but the records of its section hold " + Str(words));
      return false;
    }
  }
  SkipRead(records);  // the old records are not copied
  if (!TBaseMateralEntity::Execute()) return false;
  // Bytes behind the last whole record belong to the file, not to a material.
  // A length beyond the input is cut, as the reader cuts it, so that a file
  // it read saves unchanged.
  const int64_t there = std::max<int64_t>(FContext.InStream->Remaining(), 0);
  // With a section length of 2R + 5 and only 3 input bytes left, rest is 3, and the 2 missing
  // bytes are logged and not written.
  const int64_t rest = std::min(FSectionLen - records, there);
  if (FSectionLen - records > there)
    Log("The specified length for the section is not valid. Found " + Str(FSectionLen) + ", but max possible is " +
        Str(records + there));
  if (rest > 0) {
    Skip(rest);
    FBytesRead += rest;
    // These bytes count as written only when an output stream is set.
    if (FContext.OutStream) FBytesWrite += rest;
  }
  return true;
}

bool TMaterialListWriter::ProcessMaterial(int32_t index) {
  // Writes one record from FMaterials[FFirst + index]: Flags1, Flags2, then the words, whose count
  // Execute has already matched to the section.
  const TMaterialInfo& m = *FMaterials[FFirst + index];
  WriteU32(m.Flags1);
  WriteU32(m.Flags2);
  for (int32_t w = 0; w < m.BufferSize; ++w) WriteU32(m.Buffer[w]);
  return true;
}

// ---- TTextureListWriter

bool TTextureListWriter::Execute() {
  FWriteSize = 0;
  // The size header is 32-bit and counts 64 bytes per name, so the count is capped where 4 + 64 *
  // count would pass UINT32_MAX.
  if (static_cast<int64_t>(FCount) > (int64_t(UINT32_MAX) - 4) / kTextureEntry) {
    Log("Too many textures for a texture section: " + Str(static_cast<int64_t>(FCount)));
    return false;
  }
  // All names are converted before anything is written, so a name that cannot be stored fails the
  // section with nothing emitted.
  std::vector<std::string> entries;
  entries.reserve(FCount);
  for (size_t i = FFirst; i < FFirst + FCount; ++i) {
    const auto& texture = FTextures[i];
    auto ansi = platform::Utf8ToAnsi(texture->RawName);
    if (!ansi) {
      Log("The texture name \"" + texture->RawName + "\" cannot be stored in the ANSI code page");
      return false;
    }
    // Cutting to 63 bytes and padding to 64 leaves at least one NUL in every slot; a 70-byte name
    // keeps its first 63 bytes.
    ansi->resize(std::min<size_t>(ansi->size(), kTextureEntry - 1));
    ansi->resize(kTextureEntry, '\0');
    entries.push_back(std::move(*ansi));
  }
  // The header holds the bytes of names that follow, so 3 textures give 192; FWriteSize ends as 4
  // plus the bytes Write reports.
  WriteU32(static_cast<uint32_t>(kTextureEntry * static_cast<int64_t>(entries.size())));
  FWriteSize = 4;
  for (const auto& entry : entries) FWriteSize += Write(entry.data(), kTextureEntry);
  return true;
}

// ---- TModelLodeOptimizeWriter

bool TModelLodeOptimizeWriter::Optimized(int32_t index, int32_t& result) {
  // result keeps the given index when the check fails.
  result = index;
  if (index < 0 || static_cast<size_t>(index) >= FMaterials.size()) {
    Log("Material index " + Str(index) + " of a part is outside the material list (" + Str(FMaterials.size()) +
        " materials)");
    return false;
  }
  // The lowest equal material; a dynamic one stays where it is.
  if (FFirstEqual.empty()) FFirstEqual = FirstEqualMaterials(FMaterials);
  // FFirstEqual is filled only while empty, so FirstEqualMaterials runs once and each later lookup
  // is a plain index.
  result = FFirstEqual[static_cast<size_t>(index)];
  return true;
}

bool TModelLodeOptimizeWriter::Execute() {
  // The LOD word plus FCount part records; a negative count asks for just the 4 bytes.
  if (!RequireBytes(4 + std::max<int64_t>(FCount, 0) * kPartRecord)) return false;
  Skip(4);  // LOD
  for (int64_t r = 0; r < FCount; ++r) {
    char id[4] = {};
    Read(id, 4);
    if (std::memcmp(id, "PART", 4) != 0) continue;  // only its id is consumed, as the reader does
    Skip(12);
    unsigned char b[4] = {};
    // The material index is read without being written, so the optimized index takes its 4 bytes
    // in the output.
    ReadNoWrite(b, 4);
    int32_t index = 0;
    if (!Optimized(static_cast<int32_t>(LoadLE32(b)), index)) return false;
    WriteU32(static_cast<uint32_t>(index));
    Skip(24);
  }
  return true;
}

// ---- TMaterialRecordEntity

bool TMaterialRecordEntity::Execute() {
  // Only checks that FCount records of this version are present before the base pass runs; a
  // negative count requires nothing.
  if (!RequireBytes(std::max(FCount, 0) * MaterialRecordSize(FIsP3Dv2))) return false;
  return TBaseMateralEntity::Execute();
}

// ---- TMaterialReadSettings

bool TMaterialReadSettings::ProcessMaterial(int32_t) {
  // The buffer is sized with kMat3Words words; only MaterialRecordSize bytes of it are filled.
  unsigned char record[8 + 4 * TMaterialInfo::kMat3Words];
  Read(record, MaterialRecordSize(FIsP3Dv2));
  // Only materials with reflection or the environment flag add word 18 to the range.
  if (LoadLE32(record + kFlags1Offset) & (TMaterialInfo::kHasReflection | TMaterialInfo::kUsesP3DEnvironment)) {
    const float v = std::bit_cast<float>(LoadLE32(record + kWord18Offset));
    // A NaN compares false both ways and so never becomes an extreme.
    if (v < FMinScale) FMinScale = v;
    if (v > FMaxScale) FMaxScale = v;
  }
  return true;
}

// ---- TMaterialWriteSettings

bool TMaterialWriteSettings::ProcessMaterial(int32_t) {
  const int64_t size = MaterialRecordSize(FIsP3Dv2);
  unsigned char record[8 + 4 * TMaterialInfo::kMat3Words];
  // Read without writing: the record goes out once below, either changed or exactly as read.
  ReadNoWrite(record, size);
  uint32_t flags1 = LoadLE32(record + kFlags1Offset);
  const float v = std::bit_cast<float>(LoadLE32(record + kWord18Offset));
  const TScaleSettings& s = FSettings;
  const bool reflection = flags1 & TMaterialInfo::kHasReflection;
  const bool environment = flags1 & TMaterialInfo::kUsesP3DEnvironment;
  float scaled = v;
  // Reflection without the environment flag is rescaled from the gathered range into the master
  // scale: with MinScale 2, MaxScale 4, MasterScale 10 and v 3, the result is (3 - 2) / 2 * 10 + 2
  // * 10 = 25 before clamping, and the environment flag is then set. Equal MinScale and MaxScale
  // give MasterScale, so there is no division by zero.
  if (reflection && !environment) {
    // The shaders read exactly this; keep the formula as it stands.
    if (s.MinScale != s.MaxScale)
      scaled = static_cast<float>((double(v) - s.MinScale) / (double(s.MaxScale) - s.MinScale) * s.MasterScale +
                                  double(s.MinScale) * s.MasterScale);
    else
      scaled = s.MasterScale;
    scaled = Clamp(scaled, s.MinValue, s.MaxValue);
    flags1 |= TMaterialInfo::kUsesP3DEnvironment;
  } else if (reflection || environment) {
    // A material with only one of the two flags keeps its value, just clamped.
    scaled = Clamp(v, s.MinValue, s.MaxValue);
  } else if (s.EnableAll && !(flags1 & TMaterialInfo::kPrelitVertices)) {
    // With EnableAll, a material with neither flag and no prelit vertices gets the environment
    // flag and a value of 0.
    flags1 |= TMaterialInfo::kUsesP3DEnvironment;
    scaled = 0;
  } else {
    Write(record, size);  // untouched, bits and all
    return true;
  }
  // Only Flags1 and word 18 change; the rest of the record goes out as read.
  StoreLE32(record + kFlags1Offset, flags1);
  StoreLE32(record + kWord18Offset, std::bit_cast<uint32_t>(scaled));
  Write(record, size);
  return true;
}

}  // namespace content
