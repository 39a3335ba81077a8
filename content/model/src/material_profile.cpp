/*
 * Captures how materials were edited and replays those edits on another material list. Generate
 * walks the original and edited lists position by position and, for each changed material, stores
 * a delta: a find option describing the original (index, four texture names, colours, chosen value
 * words, flags) and a change holding only the flags and words that differ. Apply and CopyFrom
 * locate each delta's target, by index or through TMaterialFinder's filters, and ApplyPairs writes
 * the changes. Profiles are written as nested versioned records, and loading fills a separate
 * profile that replaces this one only on success.
 */
#include "content/model/material_profile.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/foundation/util/VEStrings.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"

namespace content {
namespace {

using H = vesk::TVEStreamHelper;
using vesk::TStream;

// count bytes, in chunks, so a forged count allocates only what arrives.
std::string ReadExactly(TStream& s, int64_t count) {
  // The buffer grows at most 64 KiB past what has been read; a count of 200000 takes steps of
  // 65536, 65536, 65536 and 3392 bytes.
  std::string out;
  constexpr int64_t kChunk = 1 << 16;
  while (static_cast<int64_t>(out.size()) < count) {
    const size_t at = out.size();
    const int64_t n = std::min<int64_t>(count - static_cast<int64_t>(at), kChunk);
    out.resize(at + static_cast<size_t>(n));
    s.ReadBuffer(out.data() + at, n);
  }
  return out;
}

// The helper's string readers keep what a short stream gives; profiles must not.
std::string ReadString(TStream& s) {
  // The count is in UTF-16 units of two little-endian bytes each, widened to 64 bits before
  // doubling; zero or negative gives an empty string, and a count of 3 reads 6 bytes.
  const int32_t count = H::ReadInteger(s);
  if (count <= 0) return {};
  const std::string bytes = ReadExactly(s, int64_t{count} * 2);
  std::u16string units(static_cast<size_t>(count), u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return vesk::EncodeUTF8(units);
}

// Texture names are UTF-8 here and ANSI in the file.
void WriteAnsiName(TStream& s, const std::string& name) {
  // Utf8ToAnsi yields no value for a name the ANSI code page cannot hold; nothing is written then
  // and EWriteError is thrown.
  const auto ansi = platform::Utf8ToAnsi(name);
  if (!ansi) throw vesk::EWriteError("The name \"" + name + "\" cannot be stored in the ANSI code page");
  H::WriteAnsiString(s, *ansi);
}

std::string ReadAnsiName(TStream& s) {
  const int32_t count = H::ReadInteger(s);
  if (count <= 0) return {};
  return platform::AnsiToUtf8(ReadExactly(s, count));
}

// A name the record cannot resolve (its index lies outside the texture list).
template <class Getter>
std::optional<std::string> NameOf(Getter getter) {
  // Only std::out_of_range, which the texture getters raise for an index past the list, becomes
  // nullopt; anything else propagates.
  try {
    return getter();
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

bool SameName(const std::optional<std::string>& name, const std::string& wanted) {
  // An unresolvable name matches nothing, not even an empty wanted name.
  return name && SameTextIgnoringCase(*name, wanted);
}

std::string Trim(const std::string& s) {
  size_t first = 0, last = s.size();
  while (first < last && static_cast<unsigned char>(s[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(s[last - 1]) <= 0x20) --last;
  return s.substr(first, last - first);
}

void WriteColor(TStream& s, const TRawColorValue& c) {
  for (uint32_t w : c.Words) H::WriteCardinal(s, w);
}

TRawColorValue ReadColor(TStream& s) {
  TRawColorValue c;
  for (uint32_t& w : c.Words) w = H::ReadCardinal(s);
  return c;
}

void ExpectVersion(TStream& s, uint8_t accepted) {
  if (H::ReadVersion(s) != accepted) H::RaiseVersionError();
}

// Compares bits: the signed value is cast, so -1 matches a word of 0xFFFFFFFF.
bool WordIs(const TMaterialInfo& m, int word, int32_t value) { return m.Buffer[word] == static_cast<uint32_t>(value); }

using TFindFilter = bool (*)(const TMaterialInfo&, const TMaterialFindOption&);

// The finder's filters, in the order they narrow the candidates.
constexpr TFindFilter kFindFilters[] = {
    [](const TMaterialInfo& m, const TMaterialFindOption& o) {
      // A material whose diffuse index is broken fails here, because its name resolves to nullopt.
      return SameName(NameOf([&] { return m.DiffuseTexture(); }), o.DiffuseName);
    },
    [](const TMaterialInfo& m, const TMaterialFindOption& o) {
      return SameName(NameOf([&] { return m.SpecularTexture(); }), o.SpecularName);
    },
    [](const TMaterialInfo& m, const TMaterialFindOption& o) {
      return SameName(NameOf([&] { return m.BumpmapTexture(); }), o.BumpName);
    },
    [](const TMaterialInfo& m, const TMaterialFindOption& o) {
      return SameName(NameOf([&] { return m.GetReflectionTexture(); }), o.EnvironmentName);
    },
    [](const TMaterialInfo& m, const TMaterialFindOption& o) { return WordIs(m, 15, o.SpecularPower); },
    [](const TMaterialInfo& m, const TMaterialFindOption& o) { return WordIs(m, 20, o.SpecularMapPower); },
    [](const TMaterialInfo& m, const TMaterialFindOption& o) { return m.GetDiffuseColorRaw() == o.DiffuseColor; },
    [](const TMaterialInfo& m, const TMaterialFindOption& o) { return m.GetSpecularColorRaw() == o.SpecularColor; },
    [](const TMaterialInfo& m, const TMaterialFindOption& o) { return WordIs(m, 18, o.ReflectionScale); },
    [](const TMaterialInfo& m, const TMaterialFindOption& o) { return WordIs(m, 21, o.SpecularBloomFloor); },
    [](const TMaterialInfo& m, const TMaterialFindOption& o) { return WordIs(m, 22, o.AmbientLightScale); },
    [](const TMaterialInfo& m, const TMaterialFindOption& o) { return WordIs(m, 26, o.AlphaTestThreshold); },
    [](const TMaterialInfo& m, const TMaterialFindOption& o) { return WordIs(m, 27, o.AlphaFinalMultiply); },
    [](const TMaterialInfo& m, const TMaterialFindOption& o) { return WordIs(m, 23, o.SourceBlend); },
    [](const TMaterialInfo& m, const TMaterialFindOption& o) { return WordIs(m, 24, o.DestinationBlend); },
    [](const TMaterialInfo& m, const TMaterialFindOption& o) { return WordIs(m, 25, o.AlphaTestFunc); },
    [](const TMaterialInfo& m, const TMaterialFindOption& o) { return m.Flags1 == o.Flags1; },
    [](const TMaterialInfo& m, const TMaterialFindOption& o) { return m.Flags2 == o.Flags2; },
};

using TPairs = std::vector<std::pair<const TMaterialDelta*, TMaterialInfo*>>;

int ApplyPairs(const TPairs& pairs, TLogContext* log) {
  // Deltas apply in list order, so when two reach the same material the later wins on words both
  // change; the count includes deltas whose every word was refused.
  for (const auto& [delta, target] : pairs) delta->Change().Apply(*target, log);
  return static_cast<int>(pairs.size());
}

}  // namespace

// ---- TMaterialFindOption

void TMaterialFindOption::FromMaterial(const TMaterialInfo& m, int32_t index) {
  // Names that cannot be resolved are stored as empty strings, and each word keeps its bits as a
  // signed integer.
  Index = index;
  DiffuseName = NameOf([&] { return m.DiffuseTexture(); }).value_or("");
  SpecularName = NameOf([&] { return m.SpecularTexture(); }).value_or("");
  EnvironmentName = NameOf([&] { return m.GetReflectionTexture(); }).value_or("");
  BumpName = NameOf([&] { return m.BumpmapTexture(); }).value_or("");
  DiffuseColor = m.GetDiffuseColorRaw();
  SpecularColor = m.GetSpecularColorRaw();
  auto word = [&](int i) { return static_cast<int32_t>(m.Buffer[i]); };
  SpecularPower = word(15);
  SpecularMapPower = word(20);
  ReflectionScale = word(18);
  SpecularBloomFloor = word(21);
  AmbientLightScale = word(22);
  AlphaTestThreshold = word(26);
  AlphaFinalMultiply = word(27);
  SourceBlend = word(23);
  DestinationBlend = word(24);
  AlphaTestFunc = word(25);
  Flags1 = m.Flags1;
  Flags2 = m.Flags2;
}

void TMaterialFindOption::ToStream(TStream& s) const {
  // Field order must match FromStream exactly; names go through the ANSI code page, so this throws
  // for a name it cannot hold.
  H::WriteVersion(s, kVersion);
  H::WriteInteger(s, Index);
  for (const std::string* name : {&DiffuseName, &SpecularName, &EnvironmentName, &BumpName})
    WriteAnsiName(s, *name);
  WriteColor(s, DiffuseColor);
  WriteColor(s, SpecularColor);
  for (int32_t v : {SpecularPower, SpecularMapPower, ReflectionScale, SpecularBloomFloor, AmbientLightScale,
                    AlphaTestThreshold, AlphaFinalMultiply, SourceBlend, DestinationBlend, AlphaTestFunc})
    H::WriteInteger(s, v);
  H::WriteCardinal(s, Flags1);
  H::WriteCardinal(s, Flags2);
}

void TMaterialFindOption::FromStream(TStream& s) {
  ExpectVersion(s, kVersion);
  Index = H::ReadInteger(s);
  for (std::string* name : {&DiffuseName, &SpecularName, &EnvironmentName, &BumpName}) *name = ReadAnsiName(s);
  DiffuseColor = ReadColor(s);
  SpecularColor = ReadColor(s);
  for (int32_t* v : {&SpecularPower, &SpecularMapPower, &ReflectionScale, &SpecularBloomFloor, &AmbientLightScale,
                     &AlphaTestThreshold, &AlphaFinalMultiply, &SourceBlend, &DestinationBlend, &AlphaTestFunc})
    *v = H::ReadInteger(s);
  Flags1 = H::ReadCardinal(s);
  Flags2 = H::ReadCardinal(s);
}

// ---- TMaterialChange

void TMaterialChange::Reset() {
  ChangedFlags1 = ChangedFlags2 = false;
  ChangedBuffer.fill(false);
}

void TMaterialChange::InitDelta(const TMaterialInfo& original, const TMaterialInfo& edited) {
  // Each value starts from the original and takes the edited one where they differ, marking it
  // changed: original word 15 of 10 and edited 20 stores 20 with ChangedBuffer[15] set. All kWords
  // words are compared, whatever BufferSize is.
  Reset();
  Flags1 = original.Flags1;
  if (edited.Flags1 != original.Flags1) Flags1 = edited.Flags1, ChangedFlags1 = true;
  Flags2 = original.Flags2;
  if (edited.Flags2 != original.Flags2) Flags2 = edited.Flags2, ChangedFlags2 = true;
  for (int i = 0; i < kWords; ++i) {
    Buffer[i] = original.Buffer[i];
    if (edited.Buffer[i] != original.Buffer[i]) Buffer[i] = edited.Buffer[i], ChangedBuffer[i] = true;
  }
}

void TMaterialChange::Apply(TMaterialInfo& target, TLogContext* log) const {
  // Flags are written before the words are checked, so a slot bit can end up set while its index
  // word keeps its old value.
  if (ChangedFlags1) target.Flags1 = Flags1;
  if (ChangedFlags2) target.Flags2 = Flags2;
  // A target without a texture list counts zero textures, so every changed texture word is
  // refused.
  const size_t textures = target.AllTextures ? target.AllTextures->size() : 0;
  for (int i = 0; i < kWords; ++i) {
    if (!ChangedBuffer[i]) continue;
    // A profile made on another model may name textures this one lacks; a bad
    // index would break every later texture lookup of the material.
    if (i < kTextureWords && Buffer[i] >= textures) {
      if (log)
        log->Log("Texture index " + std::to_string(Buffer[i]) + " in word " + std::to_string(i) + " of material " +
                 std::to_string(target.MaterialIndex) + " is outside the model's texture list (" +
                 std::to_string(textures) + " textures); word left unchanged");
      continue;
    }
    target.Buffer[i] = Buffer[i];
  }
}

void TMaterialChange::ToStream(TStream& s) const {
  // Layout: version, two flag markers, kWords word markers, both flags, then kWords words, each
  // marker one byte.
  H::WriteVersion(s, kVersion);
  H::WriteByte(s, ChangedFlags1 ? 1 : 0);
  H::WriteByte(s, ChangedFlags2 ? 1 : 0);
  for (bool changed : ChangedBuffer) H::WriteByte(s, changed ? 1 : 0);
  H::WriteCardinal(s, Flags1);
  H::WriteCardinal(s, Flags2);
  for (uint32_t w : Buffer) H::WriteCardinal(s, w);
}

void TMaterialChange::FromStream(TStream& s) {
  ExpectVersion(s, kVersion);
  ChangedFlags1 = H::ReadByte(s) != 0;
  ChangedFlags2 = H::ReadByte(s) != 0;
  for (bool& changed : ChangedBuffer) changed = H::ReadByte(s) != 0;
  Flags1 = H::ReadCardinal(s);
  Flags2 = H::ReadCardinal(s);
  for (uint32_t& w : Buffer) w = H::ReadCardinal(s);
}

// ---- TMaterialDelta

void TMaterialDelta::ToStream(TStream& s) const {
  // A delta is its version, then its find option, then its change; FromStream reads the same
  // order.
  H::WriteVersion(s, kVersion);
  FFind.ToStream(s);
  FChange.ToStream(s);
}

void TMaterialDelta::FromStream(TStream& s) {
  ExpectVersion(s, kVersion);
  FFind.FromStream(s);
  FChange.FromStream(s);
}

// ---- TMaterialFinder

TMaterialInfo* TMaterialFinder::Find(const TMaterialList& list, const TMaterialFindOption& option) {
  std::vector<TMaterialInfo*> candidates;
  candidates.reserve(list.size());
  for (const auto& m : list)
    if (m) candidates.push_back(m.get());
  // Each filter drops what it rejects and the search ends once exactly one candidate is left. Two
  // indistinguishable materials survive every filter, so the result is null: an ambiguous match
  // counts as no match.
  for (TFindFilter filter : kFindFilters) {
    std::erase_if(candidates, [&](const TMaterialInfo* m) { return !filter(*m, option); });
    if (candidates.size() == 1) return candidates.front();
    if (candidates.empty()) return nullptr;
  }
  return nullptr;
}

// ---- TModelProfile

bool TModelProfile::Generate(const TMaterialList& originalMaterials, const TMaterialList& newMaterials) {
  // Earlier items are cleared first; a new list shorter than the original gives false and an empty
  // profile, while extra new materials are ignored. Materials pair by position.
  FItems.clear();
  if (newMaterials.size() < originalMaterials.size()) return false;
  for (size_t i = 0; i < originalMaterials.size(); ++i) {
    const TMaterialInfo& original = *originalMaterials[i];
    const TMaterialInfo& edited = *newMaterials[i];
    // EqualTo compares raw index words, so pointing a slot at another index yields a delta even
    // when the texture name stays the same.
    if (original.EqualTo(edited)) continue;
    auto delta = std::make_unique<TMaterialDelta>();
    delta->Find().FromMaterial(original, static_cast<int32_t>(i));
    delta->Change().InitDelta(original, edited);
    FItems.push_back(std::move(delta));
  }
  return true;
}

int TModelProfile::Apply(TMaterialList& target, bool canUseIndex, TLogContext* log) const {
  TPairs pairs;
  for (const auto& delta : FItems) {
    const int32_t index = delta->Find().Index;
    TMaterialInfo* material = nullptr;
    // The stored index is used only when allowed and in range; otherwise the finder matches by
    // content, and a delta it cannot place is skipped.
    if (canUseIndex && index >= 0 && static_cast<size_t>(index) < target.size())
      material = target[static_cast<size_t>(index)].get();
    else
      material = TMaterialFinder::Find(target, delta->Find());
    if (material) pairs.emplace_back(delta.get(), material);
  }
  // All targets are found before any is changed, so one delta's change cannot alter which material
  // a later delta finds.
  return ApplyPairs(pairs, log);
}

int TModelProfile::CopyFrom(const TMaterialList& originalMaterials, TMaterialList& currentMaterials,
                            const std::vector<std::string>& textureList, TLogContext* log) const {
  TPairs pairs;
  for (const auto& delta : FItems) {
    // The delta is matched against the original materials, then carried over only when that
    // material's trimmed diffuse name is in textureList, ignoring case and surrounding whitespace:
    // " Wall.dds " selects diffuse "wall.dds".
    const TMaterialInfo* found = TMaterialFinder::Find(originalMaterials, delta->Find());
    if (!found) continue;
    const auto diffuse = NameOf([&] { return found->DiffuseTexture(); });
    if (!diffuse) continue;
    const std::string name = Trim(*diffuse);
    const bool chosen = std::any_of(textureList.begin(), textureList.end(),
                                    [&](const std::string& t) { return SameTextIgnoringCase(Trim(t), name); });
    if (!chosen) continue;
    const auto at = std::find_if(originalMaterials.begin(), originalMaterials.end(),
                                 [&](const auto& m) { return m.get() == found; });
    // found was taken from originalMaterials, so at is a real element; the same position in
    // currentMaterials receives the change, if it exists and is non-null.
    const auto position = static_cast<size_t>(at - originalMaterials.begin());
    if (position < currentMaterials.size() && currentMaterials[position])
      pairs.emplace_back(delta.get(), currentMaterials[position].get());
  }
  return ApplyPairs(pairs, log);
}

void TModelProfile::ToStream(TStream& s) const {
  // Layout: version, model file name, model hash, delta count, then each delta.
  H::WriteVersion(s, kVersion);
  H::WriteString(s, ModelFileName);
  H::WriteString(s, ModelHash);
  H::WriteInteger(s, static_cast<int32_t>(FItems.size()));
  for (const auto& delta : FItems) delta->ToStream(s);
}

void TModelProfile::FromStream(TStream& s) {
  // Clearing both before reading and after a failure means a failed read never leaves part of a
  // profile.
  const auto empty = [this] {
    FItems.clear();
    ModelFileName.clear();
    ModelHash.clear();
  };
  empty();
  try {
    const uint8_t version = H::ReadVersion(s);
    if (version < 1 || version > kVersion) H::RaiseVersionError();  // 1 to 3 share one layout
    ModelFileName = ReadString(s);
    ModelHash = ReadString(s);
    const int32_t count = H::ReadInteger(s);
    if (count < 0) throw vesk::EVEException("Invalid delta count " + std::to_string(count));
    // No reservation from the count: a cut-short stream fails at its first missing delta.
    for (int32_t i = 0; i < count; ++i) {
      auto delta = std::make_unique<TMaterialDelta>();
      delta->FromStream(s);
      FItems.push_back(std::move(delta));
    }
  } catch (const vesk::EReadError&) {
    empty();
    // Every read error, however deep, surfaces as the single kProfileCutShort message; other
    // exceptions pass through unchanged.
    throw vesk::EReadError(kProfileCutShort);
  } catch (...) {
    empty();
    throw;
  }
}

bool TModelProfile::SaveToFile(const std::filesystem::path& fileName, TLogContext* log, std::string* error) const {
  std::string why;
  try {
    // Serialising into memory first means a name the code page cannot hold fails before the file
    // is touched.
    vesk::TMemoryStream stream;
    ToStream(stream);
    if (platform::ReplaceFileContents(fileName, stream.Bytes(), &why)) return true;
  } catch (const vesk::EVEException& e) {
    why = e.what();
  }
  if (log) log->Log("Saving the profile " + fileName.string() + " failed: " + why);
  if (error) *error = why;
  return false;
}

bool TModelProfile::LoadFromFile(const std::filesystem::path& fileName, TLogContext* log) {
  std::string error;
  std::string bytes;
  if (platform::ReadFileContents(fileName, bytes, &error)) {
    vesk::TMemoryStream stream(std::move(bytes));
    // Parsing goes into a separate profile, so this one changes only when the whole file loads.
    TModelProfile loaded;
    try {
      loaded.FromStream(stream);
      *this = std::move(loaded);
      return true;
    } catch (const vesk::EVEException& e) {
      error = e.what();
    }
  }
  // Reaching here means either the file read or the parse failed; error holds the reason from
  // whichever step failed.
  if (log) log->Log("Loading the profile " + fileName.string() + " failed: " + error);
  return false;
}

}  // namespace content
