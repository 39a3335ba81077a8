#pragma once
// The preview textures of a model for one aircraft: which texture files the
// parts need, where they are, and which of them are already loaded. The cache
// is the model's RuntimeTextures (upper-cased name -> entry); an entry is
// reused while its file keeps its name, size and date (to the second), so
// another livery or "Reload Textures" loads only what is new or changed.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "content/model/model_data.h"

namespace content {
class TAircraftInformation;
class TContentFileSystem;
}  // namespace content

namespace lumvex {

// A loaded preview texture: a texture that owns its data.
class TPreviewTexture final : public content::TEngineObject {
 public:
  TPreviewTexture();
  vesk::TVETexture Texture;
  // The picture reached the GL; an unreadable one leaves an empty texture.
  bool Loaded() const { return Texture.TexData && Texture.TexData->Created; }
};

// The texture of an entry, or null when it has none.
TPreviewTexture* PreviewTexture(const content::TModelTextureData* Data);

// Host path of a texture file for a texture name; empty when none exists.
using TTextureResolver = std::function<std::filesystem::path(const std::string& Name)>;
// Makes the engine texture of an existing texture file.
using TTextureLoader = std::function<std::unique_ptr<content::TEngineObject>(const content::TModelTextureData&)>;
using TProgressCallback = std::function<void(float Progress)>;

// A model's texture name is a file name: nothing that could leave the
// aircraft's texture folders (separators, drive, "..") is looked up.
bool IsPlainTextureName(const std::string& Name);

// Texture names of the aircraft's texture folders, as host paths.
TTextureResolver AircraftTextureResolver(const content::TAircraftInformation& Aircraft,
                                         const content::TContentFileSystem& Files);

// Stores the file name and reads its size and date; Exists only for a file.
void SetFileName(content::TModelTextureData& Data, const std::filesystem::path& FileName);
// Both exist, same size, same file name (case ignored) and same date to the second.
bool IsEqual(const content::TModelTextureData& A, const content::TModelTextureData& B);

// Candidates in the order the parts name them (diffuse, specular, bump per part).
using TTextureCandidates = std::vector<std::pair<std::string, std::unique_ptr<content::TModelTextureData>>>;
void CollectRequiredTextures(const content::TCompleteModelData& Model, const TTextureResolver& Resolve,
                             TTextureCandidates& Target);
// Points every part's render texture of that name (case ignored) at Data.
void AssignRenderTexture(content::TCompleteModelData& Model, const std::string& Name,
                         content::TModelTextureData* Data);
// Brings the cache in line with what the parts need; Progress gets i / n after
// the i-th of n new textures, for those whose file exists.
void LoadRequiredTextures(content::TCompleteModelData& Model, const TTextureResolver& Resolve,
                          const TProgressCallback& Progress, const TTextureLoader& Load);

// The GL loader: reads the file whole and uploads it (anisotropy 8, repeat).
std::unique_ptr<content::TEngineObject> LoadPreviewTextureFile(const content::TModelTextureData& Data);

}  // namespace lumvex
