#pragma once
// What the material editor panel and the model actions need of the main
// window and of the preview, as two narrow interfaces: the main window
// implements the host and hands over the preview it has (or none), so the
// panel works, and is tested, without a preview.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/model/log_context.h"

namespace content {
class TAircraftInformation;
class TCompleteModelData;
class TContentFileSystem;
class TModelInformation;
class TModelPart;
}  // namespace content
namespace platform {
class TDialogService;
}

namespace lumvex::ui {

// The preview's side: the parts it draws (whose highlight the panel sets),
// drawing one frame, and its render mode (the modes from 9 on draw the
// encoded values).
class TMaterialPreview {
 public:
  virtual ~TMaterialPreview() = default;
  virtual std::vector<content::TModelPart*> RenderObjects() = 0;
  virtual void Invalidate() = 0;
  virtual int RenderMode() const = 0;
};

inline constexpr int kFirstPreviewRenderMode = 9;

class TEditorHost {
 public:
  virtual ~TEditorHost() = default;

  // The one model object; its lists are empty while no model is chosen.
  virtual content::TCompleteModelData& Model() = 0;
  // Null while none is chosen.
  virtual content::TModelInformation* SelectedModel() = 0;
  virtual const content::TAircraftInformation* SelectedAircraft() = 0;
  // Null while there is no preview.
  virtual TMaterialPreview* Preview() = 0;
  virtual const content::TContentFileSystem& Files() = 0;
  virtual platform::TDialogService& Dialogs() = 0;
  // A log that writes into the log window.
  virtual std::unique_ptr<content::TLogContext> CreateLog() = 0;
  // Where the quick-start profiles are: "profiles" in the program's folder.
  virtual std::filesystem::path ProfilesFolder() = 0;

  // The Save button's emphasis.
  virtual void SetSavePending(bool Pending) = 0;
  // File name, Restore button and quick-start texts after a save.
  virtual void RefreshModelInfo() = 0;
  // Reads the model again and rebuilds everything for it (after Restore).
  virtual void SelectModel(content::TModelInformation* Model) = 0;
  // Loads the preview textures again ("Reload Textures").
  virtual void ReloadTextures() = 0;

  // File dialogs of the profile file type; nullopt when cancelled.
  virtual std::optional<std::filesystem::path> ChooseProfileToSave() = 0;
  virtual std::optional<std::filesystem::path> ChooseProfileToOpen() = 0;
  // Hands a file to the desktop: opened with its viewer, or shown in its
  // folder. False, with the reason in Why, when the desktop did not.
  virtual bool OpenFile(const std::filesystem::path& File, bool ShowInFolder, std::string& Why) = 0;
};

}  // namespace lumvex::ui
