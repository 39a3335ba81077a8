#pragma once
// What the editor does to the chosen model as a whole: Save (the modified copy
// and the model.cfg redirection), Restore, the two "Enable Reflections"
// actions, material profiles (export, import, copy onto textures, the search
// of the quick-start folder) and the lookup of a material's texture file for
// the texture menu. Widget-free: the windows ask the questions through a
// dialog service and log through a log context.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/model/log_context.h"
#include "content/model/material_info.h"

namespace content {
class TAircraftInformation;
class TCompleteModelData;
class TContentFileSystem;
class TModelInformation;
}  // namespace content
namespace platform {
class TDialogService;
}

namespace lumvex {

// The modified copy of a model file: "_modified" before ".mdl", else after the
// whole name, so that the name model.cfg gets finds exactly this file.
std::string ModifiedFileName(std::string_view FileName);

// The name a profile is made for: the untouched model's name when model.cfg
// is redirected, else the name model.cfg holds.
std::string ProfileModelName(const content::TModelInformation& Model);

// The refusal of a file Windows will not replace: it is read-only.
std::string ReadOnlyFileText(const std::string& File);

// Writes the modified copy from the untouched model file with Materials in
// place of its material records, then (the first time only) points model.cfg
// at it. The copy replaces an earlier one whole, and model.cfg changes only
// after the copy is complete, so the file model.cfg names always exists and
// reads. False with Error set, saying why, when nothing or only the copy was
// written; nothing is written when a file Save would replace is read-only.
bool SaveModel(content::TModelInformation& Model, const content::TMaterialList& Materials,
               const content::TContentFileSystem& Files, content::TLogContext& Log, std::string& Error);

// The material values and texture names of a model as its file holds them
// (read or last saved), so that a window can tell whether anything would be
// lost, whichever way the values were changed.
class TSavedMaterials {
 public:
  void Remember(const content::TCompleteModelData& Model);
  bool Differ(const content::TCompleteModelData& Model) const;

 private:
  struct TValues {
    uint32_t Flags1, Flags2;
    std::array<uint32_t, content::TMaterialInfo::kBufferWords> Buffer;
    bool operator==(const TValues&) const = default;
  };
  static std::vector<TValues> ValuesOf(const content::TCompleteModelData& Model);
  static std::vector<std::string> TexturesOf(const content::TCompleteModelData& Model);
  std::vector<TValues> FMaterials;
  std::vector<std::string> FTextures;
};

inline constexpr const char* kUnsavedChangesCaption = "Model changed";
inline constexpr const char* kUnsavedChangesText =
    "The materials of this model have been changed. Do you want to save the changes first?\r\n\r\n"
    "Note: if you don't, all changes will get erased.";

inline constexpr const char* kRestoreCaption = "Restore model";
inline constexpr const char* kRestoreText =
    "Do you really want to restore the model? All changes will get erased.\r\n\r\n"
    "Note: this action executes immediatly, you don't have to press \"Save\" afterwards.";
// Asks first; only Yes restores model.cfg's name. True when it was restored.
// The modified copy stays on disk. Throws, before asking, when model.cfg is
// read-only, and on write errors.
bool RestoreModel(content::TModelInformation& Model, const content::TContentFileSystem& Files,
                  platform::TDialogService& Dialogs, content::TLogContext& Log);

// Materials with an environment texture, not prelit and not yet dynamic:
// dynamic reflections with "Factor * Specular Map Red" at R limited to
// 0.5..1 and glossiness "Factor * Specular Map Alpha" from the specular power.
void EnableReflectionsOnEnvironmentMaterials(content::TMaterialList& Materials);
// Every used material that is not prelit: dynamic reflections; one without
// an environment texture but with a diffuse texture also gets R = 0.
void EnableReflectionsOnAllMaterials(content::TMaterialList& Materials);

// The untouched model's textures and materials, read without a log. Throws
// when the file cannot be opened or read.
void ReadOriginalMaterials(const content::TModelInformation& Model, content::TTextureList& Textures,
                           content::TMaterialList& Materials);

inline constexpr const char* kProfileExtension = ".profile";
inline constexpr const char* kIncompatibleProfileCaption = "Incompatible profile";
inline constexpr const char* kIncompatibleProfileText =
    "Failed to read the selected profile file. It might be not available or is incompatible with this version";
inline constexpr const char* kWrongProfileCaption = "Profile cannot be used";
inline constexpr const char* kWrongProfileText =
    "The selected profile was not saved for the currently selected aircraft model.";
inline constexpr const char* kOtherVersionCaption = "Model not identical";
inline constexpr const char* kOtherVersionText =
    "The profile was saved for a different version of this model and might not be compatile with the local "
    "one.\r\n\r\nDo you want to continue importing the profile? It might result in a faulty rendered model.";

// The file name a profile is saved under: ".profile" appended unless it ends
// so (case ignored).
std::filesystem::path ProfileFileName(const std::filesystem::path& Chosen);

// Saves the differences between the untouched model's materials and Current.
// False with a log line (and the reason in *Error) when the profile cannot be
// written.
bool ExportProfile(const std::filesystem::path& FileName, const content::TModelInformation& Model,
                   const content::TMaterialList& Current, content::TLogContext& Log, std::string* Error = nullptr);

// Loads a profile made for this model and applies it to Current, after
// putting back the untouched values of every material. A profile of another
// model is refused; one of another file version is applied only when the user
// agrees, and then by material search only. True when it was applied.
bool ImportProfile(const std::filesystem::path& FileName, const content::TModelInformation& Model,
                   content::TMaterialList& Current, platform::TDialogService& Dialogs, content::TLogContext& Log);

// Applies a profile (of any model) to the materials of Current whose diffuse
// texture is one of TextureNames. False when the profile cannot be read.
bool CopyProfileToTextures(const std::filesystem::path& FileName, const content::TModelInformation& Model,
                           content::TMaterialList& Current, const std::vector<std::string>& TextureNames,
                           platform::TDialogService& Dialogs, content::TLogContext& Log);

// The ".profile" files below Folder (sub-folders included, symbolic links
// not followed) made for ModelName (case ignored), in name order, a folder's
// files before its sub-folders. Files that do not load are passed over.
std::vector<std::filesystem::path> FindProfiles(const std::filesystem::path& Folder, const std::string& ModelName);

enum class TTextureKind { Diffuse = 0, Specular = 1, Bump = 2 };
std::string MaterialTextureName(const content::TMaterialInfo& Material, TTextureKind Kind);

// The host file of a texture in the aircraft's texture folders; nullopt when
// there is none, or when the name or the file found would lead elsewhere.
std::optional<std::filesystem::path> ResolveTextureFile(const content::TAircraftInformation& Aircraft,
                                                        const std::string& TextureName,
                                                        const content::TContentFileSystem& Files);
// Texture files that may be handed to the desktop to open: images only.
bool IsImageFile(const std::filesystem::path& File);

}  // namespace lumvex
