/*
 * Works out which texture files a model's parts need and keeps the model's RuntimeTextures cache
 * in step with them. CollectRequiredTextures turns the parts' diffuse, specular and normal entries
 * into one candidate per upper-cased name, and resolves and inspects each file.
 * LoadRequiredTextures then drops cache entries whose file changed or is no longer named, loads
 * the new candidates through the given loader, and points the parts' render-texture slots at the
 * cached entries. LoadPreviewTextureFile is the loader that reads a file into a TPreviewTexture.
 */
#include "ModelRenderer.Textures.h"

#include <chrono>
#include <fstream>
#include <map>
#include <system_error>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/io/VEURL.h"
#include "content/content_environment.h"
#include "content/model_finder.h"

namespace lumvex {

namespace fs = std::filesystem;
using content::TModelTextureData;

namespace {

std::string Upper(std::string text) {
  // Only ASCII a-z are changed, so the case-blind comparison does not depend on the locale.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool SameText(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

template <class TVisit>
void ForEachTextureEntry(const content::TCompleteModelData& Model, TVisit&& Visit) {
  // Null slots are skipped; a name used by several parts or slots is visited once for each use.
  for (const auto& part : Model.ModelParts)
    for (const content::TTextureInfo* entry : {part->DiffuseTexture, part->SpecularTexture, part->NormalTexture})
      if (entry) Visit(*entry);
}

}  // namespace

TPreviewTexture::TPreviewTexture() {
  Texture.TexData = new vesk::TVETextureData;
  Texture.OwnsTexData = true;
  Texture.TexData->Anisotropic = 8;
  Texture.WrapModeS = GL_REPEAT;
  Texture.WrapModeT = GL_REPEAT;
}

TPreviewTexture* PreviewTexture(const TModelTextureData* Data) {
  return Data ? dynamic_cast<TPreviewTexture*>(Data->Texture.get()) : nullptr;
}

bool IsPlainTextureName(const std::string& Name) {
  if (Name.empty() || Name == "." || Name == "..") return false;
  if (Name.find_first_of("/\\:") != std::string::npos) return false;
  // An embedded NUL would cut the name short once it reaches a C path API.
  return Name.find('\0') == std::string::npos;
}

TTextureResolver AircraftTextureResolver(const content::TAircraftInformation& Aircraft,
                                         const content::TContentFileSystem& Files) {
  // The lambda holds references, so Aircraft and Files must outlive the resolver.
  return [&Aircraft, &Files](const std::string& Name) -> fs::path {
    if (!IsPlainTextureName(Name)) return {};
    const std::string windowsPath = Aircraft.TextureFileName(Name);
    if (windowsPath.empty()) return {};
    // A Windows path that has no host mapping gives an empty path, which SetFileName records as
    // not existing.
    return Files.ToHost(windowsPath).value_or(fs::path());
  };
}

void SetFileName(TModelTextureData& Data, const fs::path& FileName) {
  Data.FileName = FileName;
  // The entry is reset first, so every early return below leaves it not existing, with size -1.
  Data.Exists = false;
  Data.FileSize = -1;
  Data.FileDate = {};
  if (FileName.empty()) return;
  std::error_code error;
  const fs::file_status status = fs::status(FileName, error);
  if (error || !fs::exists(status)) return;
  // A directory never counts as existing, so it is never loaded.
  if (fs::is_directory(status)) return;
  // Both reads share one error code, and Exists is set only after both have run.
  const auto size = fs::file_size(FileName, error);
  const auto date = fs::last_write_time(FileName, error);
  if (error) return;
  Data.Exists = true;
  Data.FileSize = static_cast<int64_t>(size);
  Data.FileDate = date;
}

bool IsEqual(const TModelTextureData& A, const TModelTextureData& B) {
  using std::chrono::floor;
  using std::chrono::seconds;
  // Entries whose files do not exist never compare equal, so a missing file is looked up again on
  // every load. Dates are floored to whole seconds, so 12.3 s and 12.9 s match.
  return A.Exists && B.Exists && A.FileSize == B.FileSize && SameText(A.FileName.string(), B.FileName.string()) &&
         floor<seconds>(A.FileDate) == floor<seconds>(B.FileDate);
}

void CollectRequiredTextures(const content::TCompleteModelData& Model, const TTextureResolver& Resolve,
                             TTextureCandidates& Target) {
  ForEachTextureEntry(Model, [&](const content::TTextureInfo& entry) {
    const std::string key = Upper(entry.Name);
    // Keys are upper-cased, so "Wing.dds" and "WING.DDS" make a single candidate, and the first
    // spelling seen is the one kept.
    for (const auto& candidate : Target)
      if (candidate.first == key) return;
    auto data = std::make_unique<TModelTextureData>();
    data->Name = entry.Name;
    // Without a resolver every candidate gets an empty path and is marked as not existing.
    SetFileName(*data, Resolve ? Resolve(entry.Name) : fs::path());
    Target.emplace_back(key, std::move(data));
  });
}

void AssignRenderTexture(content::TCompleteModelData& Model, const std::string& Name, TModelTextureData* Data) {
  for (const auto& part : Model.ModelParts) {
    const std::pair<content::TTextureInfo*, TModelTextureData**> slots[] = {
        {part->DiffuseTexture, &part->DiffuseRenderTexture},
        {part->SpecularTexture, &part->SpecularRenderTexture},
        {part->NormalTexture, &part->NormalRenderTexture}};
    // Every matching slot in every part is set, not only those of the part that first named the
    // texture.
    for (const auto& [entry, slot] : slots)
      if (entry && SameText(entry->Name, Name)) *slot = Data;
  }
}

void LoadRequiredTextures(content::TCompleteModelData& Model, const TTextureResolver& Resolve,
                          const TProgressCallback& Progress, const TTextureLoader& Load) {
  TTextureCandidates candidates;
  CollectRequiredTextures(Model, Resolve, candidates);
  const auto candidateOf = [&](const std::string& key) -> TModelTextureData* {
    for (const auto& candidate : candidates)
      if (candidate.first == key) return candidate.second.get();
    return nullptr;
  };

  auto& cache = Model.RuntimeTextures;
  // A cache entry survives only when a candidate with the same key is equal to it. Otherwise the
  // parts' slots are cleared before the erase, because they hold raw pointers into the entry.
  for (auto it = cache.begin(); it != cache.end();) {
    const TModelTextureData* candidate = candidateOf(it->first);
    if (candidate && IsEqual(*it->second, *candidate)) {
      ++it;
      continue;
    }
    // The parts let go of the entry before it goes.
    AssignRenderTexture(Model, it->first, nullptr);
    it = cache.erase(it);
  }

  std::vector<std::pair<std::string, std::unique_ptr<TModelTextureData>>*> toLoad;
  // Only keys absent from the cache are loaded; the fresh candidates for kept entries are
  // discarded together with candidates at the end.
  for (auto& candidate : candidates)
    if (!cache.count(candidate.first)) toLoad.push_back(&candidate);
  // n counts every new candidate, including missing files that are skipped. With four new names
  // and the last one missing, progress stops at 0.75.
  const auto n = static_cast<float>(toLoad.size());
  for (std::size_t i = 0; i < toLoad.size(); ++i) {
    auto& [key, data] = *toLoad[i];
    // A missing file is not cached, so this call leaves its slots unassigned.
    if (!data->Exists) continue;
    // Without a loader the entry is cached with a null texture, which LoadedTexture in the
    // renderer treats as not loaded.
    data->Texture = Load ? Load(*data) : nullptr;
    TModelTextureData* entry = data.get();
    // The entry moves into the cache, and the raw pointer kept in entry is what the slots receive.
    cache[key] = std::move(data);
    AssignRenderTexture(Model, key, entry);
    if (Progress) Progress(static_cast<float>(i + 1) / n);
  }
}

std::unique_ptr<content::TEngineObject> LoadPreviewTextureFile(const TModelTextureData& Data) {
  auto texture = std::make_unique<TPreviewTexture>();
  vesk::TVETextureData& data = *texture->Texture.TexData;
  data.URL = vesk::TVEURLHelper::FromFileName(Data.FileName.string());
  // One sized read of the whole file; the decoders then work from memory.
  std::ifstream in(Data.FileName, std::ios::binary);
  // A file that cannot be opened still yields a TPreviewTexture with its URL set but no picture
  // loaded.
  if (!in) return texture;
  // A FileSize of -1 gives an empty buffer; gcount trims the buffer if the file has shrunk since
  // SetFileName.
  std::string bytes(static_cast<std::size_t>(std::max<int64_t>(Data.FileSize, 0)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  vesk::TMemoryStream stream(std::move(bytes));
  data.LoadFromStream(stream, true, Data.FileName.filename().string());
  return texture;
}

}  // namespace lumvex
