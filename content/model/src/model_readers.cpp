/*
 * Parses the bodies of single model sections into texture, material and geometry lists. Each
 * entity's Execute reads one section whose record count the caller derived from its length. Before
 * allocating or reading, it checks with RequireBytes that the records fit in the remaining input,
 * and it logs and returns false to stop the walk. Material readers fill or amend the shared
 * material list. LODE reads parts that point into the index list and into vertex buffers read
 * before it. All multi-byte values are little-endian.
 */
#include "content/model/model_readers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace content {
namespace {

// Byte sizes of one TEXT name, one EMT1 record, one SCRP record and one LODE part including its
// 4-byte id.
constexpr int64_t kTextureRecord = 64;
constexpr int64_t kEmt1Record = 124;
constexpr int64_t kScriptRecord = 80;
constexpr int64_t kPartRecord = 44;

// Little-endian, whatever the host byte order.
uint32_t LoadU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float LoadF32(const unsigned char* p) { return std::bit_cast<float>(LoadU32(p)); }

// Text up to the first NUL, without leading and trailing blanks and control
// characters, converted from the ANSI code page.
std::string FixedText(const unsigned char* p, size_t size) {
  size_t end = 0;
  while (end < size && p[end] != 0) ++end;
  // Bytes up to 0x20 count as blanks, so a 10-byte field holding two spaces, abc, a space, a NUL
  // and more text gives abc; bytes from 0x80 up are kept for the code page conversion.
  size_t first = 0;
  while (first < end && p[first] <= 0x20) ++first;
  while (end > first && p[end - 1] <= 0x20) --end;
  return AnsiText(std::string(reinterpret_cast<const char*>(p) + first, end - first));
}

std::string Str(int64_t v) { return std::to_string(v); }

}  // namespace

bool THeaderEntity::Execute() {
  char id[4];
  // Fails on a short read as well as on another tag.
  return Read(id, 4) == 4 && std::memcmp(id, "RIFF", 4) == 0;
}

bool THeaderExEntity::Execute() {
  FFileSize = -1;
  unsigned char size[4];
  if (Read(size, 4) != 4) return false;
  // Read as signed 32-bit, so a field of 0x80000000 or more is negative.
  FFileSize = static_cast<int32_t>(LoadU32(size));
  // A negative size cannot describe a file; refuse it here rather than accept
  // a header whose size the caller then reads as "not a model file".
  if (FFileSize < 0 || FFileSize >= FContext.InStream->GetSize()) return false;
  char form[4];
  if (Read(form, 4) != 4) return false;
  // Either of two form tags is accepted.
  return std::memcmp(form, "MDLX", 4) == 0 || std::memcmp(form, "PV20", 4) == 0;
}

bool TSectionStartReader::Execute() {
  FSectionName.clear();
  char c = 0;
  // NUL bytes before an id are padding and are skipped, so 00 00 T E X T gives TEXT; running out
  // of input here is the normal end of the walk.
  do {
    if (Read(&c, 1) != 1) return false;
  } while (c == 0);
  char rest[3];
  if (Read(rest, 3) != 3) return false;
  FSectionName = std::string(1, c) + std::string(rest, 3);
  return true;
}

bool TSectionLenReader::Execute() {
  unsigned char b[4];
  if (Read(b, 4) != 4) return false;
  FLength = LoadU32(b);  // unsigned: a length never walks backwards
  return true;
}

bool TDataSkipReader::Execute() {
  if (FLength <= 0) return true;
  // The length is clamped to what the input still holds; a short section is logged but still
  // succeeds, so the walk can reach the end of the file.
  const int64_t n = std::min(FLength, std::max<int64_t>(FContext.InStream->Remaining(), 0));
  if (n != FLength)
    Log("The specified length for the section is not valid. Found " + Str(FLength) + ", but max possible is " +
        Str(n));
  if (!FContext.OutStream) {
    // SkipRead counts the bytes itself; Skip does not, so the copying path adds them to both
    // counters.
    SkipRead(n);
  } else {
    Skip(n);
    FBytesRead += n;
    FBytesWrite += n;
  }
  return true;
}

bool TTexturesReadEntity::Execute() {
  if (FCount <= 0) return true;
  // Checked before allocating, so a huge count from the file cannot size the buffer.
  if (!RequireBytes(FCount * kTextureRecord)) return false;
  std::vector<unsigned char> block(static_cast<size_t>(FCount * kTextureRecord));
  Read(block.data(), static_cast<int64_t>(block.size()));
  for (int64_t i = 0; i < FCount; ++i)
    FTarget.push_back(std::make_unique<TTextureInfo>(FixedText(block.data() + i * kTextureRecord, kTextureRecord)));
  return true;
}

bool TMateralListReader::Execute() {
  // A record is two flag words followed by the material's word buffer, whose length depends on the
  // MAT3 form.
  const int64_t record = 8 + 4 * int64_t(FIsP3Dv2 ? TMaterialInfo::kMat3Words : TMaterialInfo::kMateWords);
  if (!RequireBytes(std::max(FCount, 0) * record)) return false;
  return TBaseMateralEntity::Execute();
}

bool TMateralListReader::ProcessMaterial(int32_t) {
  auto material = std::make_unique<TMaterialInfo>(FIsP3Dv2);
  // The record's input offset is kept with the material.
  material->StreamPosition = FContext.InStream->GetPosition();
  material->Flags1 = ReadU32();
  material->Flags2 = ReadU32();
  for (int32_t w = 0; w < material->BufferSize; ++w) material->Buffer[w] = ReadU32();
  FTarget.push_back(std::move(material));
  return true;
}

bool TMaterialEmtReader::Execute() {
  if (FCount <= 0) return true;
  // EMT1 records amend materials already read, in order, so the section fails when it holds more
  // records than there are materials.
  if (FCount > static_cast<int64_t>(FMaterials.size())) {
    Log("EMT1 section holds " + Str(FCount) + " records, but only " + Str(FMaterials.size()) +
        " materials are defined");
    return false;
  }
  if (!RequireBytes(FCount * kEmt1Record)) return false;
  // Record i fills material i: six floats, the detail colour words, five UV channel ints, then 64
  // bytes passed over.
  for (int64_t i = 0; i < FCount; ++i) {
    TMaterialInfo& m = *FMaterials[i];
    m.TemperatureScale = ReadF32();
    m.DetailOffsetU = ReadF32();
    m.DetailOffsetV = ReadF32();
    m.DetailRotation = ReadF32();
    m.DetailScaleV = ReadF32();
    m.DetailBlendWeight = ReadF32();
    for (uint32_t& w : m.DetailColor.Words) w = ReadU32();
    m.DiffuseUVChannel = ReadI32();
    m.DetailUVChannel = ReadI32();
    m.SpecularUVChannel = ReadI32();
    m.BumpUVChannel = ReadI32();
    m.EmissiveUVChannel = ReadI32();
    Skip(64);
  }
  return true;
}

bool TMaterialScriptReader::Execute() {
  // FCount is the section length in bytes; a partial record at the end is left to
  // FinishLeafSection, so a length of 170 gives 2 records.
  const int64_t count = std::max<int64_t>(FCount, 0) / kScriptRecord;
  if (!RequireBytes(count * kScriptRecord)) return false;
  unsigned char record[kScriptRecord];
  for (int64_t i = 0; i < count; ++i) {
    Read(record, kScriptRecord);
    // Bytes 4 to 7 hold the material index and bytes 16 to 79 the script name; an index outside
    // the list is ignored.
    const auto index = static_cast<int32_t>(LoadU32(record + 4));
    if (index >= 0 && static_cast<size_t>(index) < FMaterials.size())
      FMaterials[index]->Script = FixedText(record + 16, 64);
  }
  return true;
}

bool TModelLodeReader::CountMaterial(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= FMaterials.size()) {
    Log("Material index " + Str(index) + " of a part is outside the material list (" + Str(FMaterials.size()) +
        " materials)");
    return false;
  }
  // The usage counter feeds the in-use counts of the model summary.
  ++FMaterials[index]->UsageCounter;
  return true;
}

namespace {

bool BuildTrianglesUnchecked(TModelPart& part, const std::vector<int32_t>& indices, int64_t offset, int64_t count,
                             int32_t vertexOffset, const std::vector<TVertex>& vertices) {
  // The range test is written as offset > size - count so that offset + count cannot overflow; a
  // count that is not a positive multiple of three returns false and sends the part down the
  // checked walk.
  if (count <= 0 || count % 3 != 0 || offset < 0 || offset > static_cast<int64_t>(indices.size()) - count)
    return false;
  const int32_t* first = indices.data() + offset;
  // One pass: the triangles are built while the lowest and highest index are
  // tracked, and dropped again when one lies outside the buffer. Addresses are
  // computed as integers, so an index out of range makes no pointer arithmetic.
  const auto base = reinterpret_cast<std::uintptr_t>(vertices.data());
  // Addresses are formed as integers from the buffer base, and the triangles are kept only if the
  // bounds check after the loop passes.
  const auto at = [&](int32_t index) {
    return reinterpret_cast<const TVertex*>(
        base + static_cast<std::uintptr_t>(int64_t(index) + vertexOffset) * sizeof(TVertex));
  };
  std::vector<TTriangle>& triangles = part.Triangles();
  const std::size_t before = triangles.size();
  int32_t low = first[0], high = first[0];
  for (int64_t i = 0; i < count; i += 3) {
    const int32_t a = first[i], b = first[i + 1], c = first[i + 2];
    low = std::min({low, a, b, c});
    high = std::max({high, a, b, c});
    triangles.emplace_back().Vertex = {at(a), at(b), at(c)};
  }
  // One check covers the whole part: indices 5 to 90 with a vertexOffset of 10 need a buffer of at
  // least 101 vertices.
  if (int64_t(low) + vertexOffset < 0 || int64_t(high) + vertexOffset >= static_cast<int64_t>(vertices.size())) {
    // The triangles added by this call are removed, so the checked walk starts from the list as it
    // was.
    triangles.resize(before);
    return false;
  }
  return true;
}

}  // namespace

bool TModelLodeReader::ReadPart(int32_t lod) {
  TModelData& model = *FModelData;
  // After the PART id the record holds 4 skipped bytes, then type, scene node, material, buffer,
  // vertex offset, 4 skipped bytes, index offset, index count and a last unused int: 40 bytes in
  // all.
  Skip(4);
  const int32_t triangleType = ReadI32();
  const int32_t sceneNode = ReadI32();
  const int32_t materialIndex = ReadI32();
  // A material index outside the list fails the whole LODE section.
  if (!CountMaterial(materialIndex)) return false;
  const int32_t bufferIndex = ReadI32();
  const int32_t vertexOffset = ReadI32();
  Skip(4);
  const int64_t indexOffset = ReadI32();
  const int64_t indexCount = ReadI32();
  ReadI32();

  // The buffer is looked at only for a triangle: a part without indices needs none.
  static const std::vector<TVertex> kNoVertices;
  const bool hasTriangles = indexCount > 0;
  if (hasTriangles && (bufferIndex < 0 || static_cast<size_t>(bufferIndex) >= model.VertexBuffer.size())) {
    Log("Vertex buffer index " + Str(bufferIndex) + " of a part is outside the vertex buffer list (" +
        Str(model.VertexBuffer.size()) + " buffers)");
    return false;
  }
  // A part without indices uses the empty list, so its bufferIndex is never looked up.
  const std::vector<TVertex>& vertices = hasTriangles ? model.VertexBuffer[bufferIndex]->VertexList : kNoVertices;
  // indexSize caps the reservation below: a count of 2147483647 against 300 indices reserves 101
  // triangles.
  const auto indexSize = static_cast<int64_t>(model.IndexList.size());

  auto part = std::make_unique<TModelPart>();
  part->LOD = lod;
  part->TriangleType = triangleType;
  part->MaterialIndex = materialIndex;
  part->PartScenRefIndex = sceneNode;
  // The count comes from the file: room only for what the index list can hold.
  part->Triangles().reserve(static_cast<size_t>(std::clamp<int64_t>(indexCount, 0, indexSize) / 3 + 1));
  // A part whose indices all lie in the list and point into its buffer (the
  // usual case) is built without a check per index; any other is walked
  // index by index, so the first bad one is the one logged.
  if (BuildTrianglesUnchecked(*part, model.IndexList, indexOffset, indexCount, vertexOffset, vertices)) {
    // PartScenRefList grows together with ModelParts, so entry i of each belongs to the same part.
    model.PartScenRefList.push_back(sceneNode);
    model.ModelParts.push_back(std::move(part));
    return true;
  }
  // A part with no indices also reaches this loop; it runs zero times, and the part is kept
  // without triangles.
  for (int64_t i = indexOffset; i < indexOffset + indexCount; i += 3) {
    TTriangle triangle;
    for (int64_t k = 0; k < 3; ++k) {
      if (i + k < 0 || i + k >= indexSize) {
        Log("Index " + Str(i + k) + " of a part is outside the index list (" + Str(indexSize) + " indices)");
        return false;
      }
      // The index is widened to 64 bits before the offset is added, so the sum cannot overflow.
      const int64_t v = int64_t(model.IndexList[i + k]) + vertexOffset;
      if (v < 0 || v >= static_cast<int64_t>(vertices.size())) {
        Log("Vertex index " + Str(v) + " of a part is outside its vertex buffer (" + Str(vertices.size()) +
            " vertices)");
        return false;
      }
      triangle.Vertex[k] = &vertices[v];
    }
    part->Triangles().push_back(triangle);
  }
  model.PartScenRefList.push_back(sceneNode);
  model.ModelParts.push_back(std::move(part));
  return true;
}

bool TModelLodeReader::Execute() {
  if (!RequireBytes(4 + std::max<int64_t>(FCount, 0) * kPartRecord)) return false;
  // The LOD number comes before the parts and applies to all of them.
  const auto lod = static_cast<int32_t>(ReadU32());
  for (int64_t r = 0; r < FCount; ++r) {
    char id[4] = {};
    Read(id, 4);
    if (std::memcmp(id, "PART", 4) != 0) {
      Log("Unknown LOD type: " + AnsiText(std::string(id, 4)));
      continue;
    }
    if (FModelData) {
      if (!ReadPart(lod)) return false;
    } else {
      // Without model data only the material index, 12 bytes after the id, is read, to count
      // usage.
      Skip(12);
      if (!CountMaterial(ReadI32())) return false;
      Skip(24);
    }
  }
  return true;
}

bool TModelIndexListU16Reader::Execute() {
  if (!RequireBytes(std::max<int64_t>(FCount, 0) * 2)) return false;
  std::vector<unsigned char> block(static_cast<size_t>(std::max<int64_t>(FCount, 0) * 2));
  Read(block.data(), static_cast<int64_t>(block.size()));
  // The list is replaced: each entry takes the zero-extended 16-bit value, so the bytes 34 12 give
  // 4660.
  FModelData.IndexList.resize(block.size() / 2);
  for (size_t i = 0; i < FModelData.IndexList.size(); ++i)
    FModelData.IndexList[i] = block[2 * i] | block[2 * i + 1] << 8;
  return true;
}

bool TModelIndexListInt32Reader::Execute() {
  const int64_t count = std::max<int64_t>(FCount, 0);
  if (!RequireBytes(count * 4)) return false;
  // On a little-endian host the file's bytes already are the int32 values.
  if constexpr (std::endian::native == std::endian::little) {
    // Appended from a small buffer the reads refill: resizing first would
    // write the whole list with zeros before the read writes it again.
    std::vector<int32_t>& list = FModelData.IndexList;
    list.clear();
    list.reserve(static_cast<size_t>(count));
    // 64 Ki values, or 256 KiB, per read.
    constexpr int64_t kChunk = 64 * 1024;
    const auto chunk = std::make_unique_for_overwrite<int32_t[]>(static_cast<size_t>(std::min(count, kChunk)));
    for (int64_t done = 0; done < count;) {
      const int64_t n = std::min(count - done, kChunk);
      const int64_t got = std::max<int64_t>(Read(chunk.get(), n * 4), 0);
      // A file cut short under the reader leaves zeros, as a resized list would.
      if (got < n * 4) std::memset(reinterpret_cast<char*>(chunk.get()) + got, 0, static_cast<size_t>(n * 4 - got));
      list.insert(list.end(), chunk.get(), chunk.get() + n);
      done += n;
    }
    return true;
  }
  // Other hosts decode each value from its bytes.
  std::vector<unsigned char> block(static_cast<size_t>(count * 4));
  Read(block.data(), static_cast<int64_t>(block.size()));
  FModelData.IndexList.resize(block.size() / 4);
  for (size_t i = 0; i < FModelData.IndexList.size(); ++i)
    FModelData.IndexList[i] = static_cast<int32_t>(LoadU32(block.data() + 4 * i));
  return true;
}

bool TModelVertexReader::Execute() {
  const int64_t count = std::max<int64_t>(FCount, 0);
  if (!RequireBytes(count * 32)) return false;
  std::vector<TVertex> vertices(static_cast<size_t>(count));
  if constexpr (std::endian::native == std::endian::little) {
    // The record is the vertex as it lies in memory.
    Read(vertices.data(), count * 32);
    // Each VERT section adds one buffer, and a part's buffer index counts these buffers in file
    // order.
    FModelData.VertexBuffer.push_back(std::make_unique<TVertexBuffer>(std::move(vertices)));
    return true;
  }
  std::vector<unsigned char> block(static_cast<size_t>(count * 32));
  Read(block.data(), static_cast<int64_t>(block.size()));
  for (size_t i = 0; i < vertices.size(); ++i) {
    const unsigned char* p = block.data() + 32 * i;
    TVertex& v = vertices[i];
    // The record holds the position at byte 0, the normal at 12 and the texture coordinates at 24.
    for (int k = 0; k < 3; ++k) v.Position[k] = LoadF32(p + 4 * k);
    for (int k = 0; k < 3; ++k) v.Normal[k] = LoadF32(p + 12 + 4 * k);
    for (int k = 0; k < 2; ++k) v.TexCoord[k] = LoadF32(p + 24 + 4 * k);
  }
  FModelData.VertexBuffer.push_back(std::make_unique<TVertexBuffer>(std::move(vertices)));
  return true;
}

bool TModelTransReader::Execute() {
  const int64_t count = std::max<int64_t>(FCount, 0);
  if (!RequireBytes(count * 64)) return false;
  std::vector<unsigned char> block(static_cast<size_t>(count * 64));
  Read(block.data(), static_cast<int64_t>(block.size()));
  // The transformation list is replaced, one 16-float matrix per 64-byte record, with the elements
  // in file order.
  FModelData.Transformations.assign(static_cast<size_t>(count), TGLMatrixf4{});
  for (size_t i = 0; i < FModelData.Transformations.size(); ++i)
    for (int e = 0; e < 16; ++e) FModelData.Transformations[i][e] = LoadF32(block.data() + 64 * i + 4 * e);
  return true;
}

bool TModelScenReader::Execute() {
  const int64_t count = std::max<int64_t>(FCount, 0);
  if (!RequireBytes(count * 8)) return false;
  FModelData.ChildMap.reserve(FModelData.ChildMap.size() + static_cast<size_t>(count));
  FModelData.PeerMap.reserve(FModelData.PeerMap.size() + static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    // Each 8-byte record holds a child and a peer index, then 4 bytes passed over; entries are
    // appended, so several SCEN sections extend the same maps.
    FModelData.ChildMap.push_back(ReadI16());
    FModelData.PeerMap.push_back(ReadI16());
    Skip(4);
  }
  return true;
}

bool TModelAnimationListReader::Execute() {
  const int64_t count = std::max<int64_t>(FCount, 0);
  if (!RequireBytes(count * 2)) return false;
  FModelData.AnimMap.reserve(FModelData.AnimMap.size() + static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) FModelData.AnimMap.push_back(ReadI16());
  return true;
}

bool TModelAttachPlattformDictReader::Execute() {
  // FCount is the section length; an entry that does not fit in it is passed
  // over with a line, and the walk goes on behind the section.
  if (FCount < 8) {
    // A section that is too short is logged but is not a failure; FinishLeafSection then passes
    // over its bytes.
    Log("The REFP section is too short for its entry (" + Str(FCount) + " bytes)");
    return true;
  }
  if (!RequireBytes(FCount)) return false;
  const int32_t key = ReadI32();
  const int32_t n = ReadI32();
  std::string name;
  if (n > 0) {
    // A FCount of 20 leaves 12 bytes after the key and the length, so an n of up to 12 fits.
    if (n > FCount - 8) {
      Log("The REFP name length " + Str(n) + " exceeds its section (" + Str(FCount - 8) + " bytes left)");
      return true;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(n));
    Read(bytes.data(), n);
    // Trimming only; a NUL inside the name is kept as the file has it.
    size_t first = 0, last = bytes.size();
    while (first < last && bytes[first] <= 0x20) ++first;
    while (last > first && bytes[last - 1] <= 0x20) --last;
    name = AnsiText(std::string(reinterpret_cast<const char*>(bytes.data()) + first, last - first));
  }
  // A name length of zero or less stores an empty name under the key.
  FModelData.RefpSceneDict.emplace(key, std::move(name));
  return true;
}

bool TModelAmapReader::Execute() {
  const int64_t count = std::max<int64_t>(FCount, 0);
  if (!RequireBytes(count * 8)) return false;
  FModelData.TransMap.reserve(FModelData.TransMap.size() + static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    // The first 4 bytes of each record are passed over, and the second word is appended to
    // TransMap.
    Skip(4);
    FModelData.TransMap.push_back(ReadI32());
  }
  return true;
}

}  // namespace content
