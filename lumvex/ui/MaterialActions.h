#pragma once
// The main window's actions on the chosen model as a whole: "Save",
// "Restore", the "Actions" menu (reflections on environment or all materials,
// profile export, import and copy onto the chosen textures), the quick-start
// profile menu and the texture menu of the summary list. The work is
// Logic.ModelActions'; this class asks, shows and refreshes.
#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Logic.ModelActions.h"

class QAction;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;

namespace lumvex::ui {

class TEditorHost;
class TFrameMaterialEditor;

inline constexpr const char* kErrorCaption = "Lumvex";
inline constexpr const char* kCopyNotAvailableCaption = "Copy not available";
inline constexpr const char* kCopyNotAvailableText = "You have to select at least one texture in the texture list";
// The texture menu's messages: a texture that is not in the aircraft's
// texture folders, and a file the desktop did not open (or show in its
// folder), with why.
std::string TextureNotFoundText(const std::string& Name);
std::string NotOpenedText(const std::filesystem::path& File, bool InFolder, const std::string& Why);
inline constexpr const char* kProfileImportedCaption = "Profile imported";
inline constexpr const char* kProfileImportedText =
    "The profile has been imported. You just need to press \"Save\" now and you are good to go";

struct TActionButtons {
  QToolButton* Actions = nullptr;
  QPushButton* Save = nullptr;
  QPushButton* Restore = nullptr;
  QPushButton* QuickOpenProfile = nullptr;  // may be null while the quick-start page has none
};

class TMaterialActions final : public QObject {
 public:
  TMaterialActions(TEditorHost& Host, TFrameMaterialEditor& Editor, TActionButtons Buttons, QWidget* MenuParent);

  // True when the model was saved (or none is chosen); a failure has been shown.
  bool buttonSaveClick();
  void buttonRestoreClick();
  void OnEnvironmentMaterials1Click();
  void OnAllMaterials1Click();
  void ExportProfile1Click();
  void ImportProfile1Click();
  void Copytoselectedtextures1Click();
  // Fills and shows the profile menu, or imports through the file dialog
  // when no profile is found. Show false only fills (tests).
  void buttonQuickOpenProfileClick(bool Show = true);
  void QuickProfileItemClick(int Index);
  void popupMaterialPopup();
  void OpenMaterialTexture(TTextureKind Kind, bool OpenFolder);

  bool ImportProfile(const std::filesystem::path& FileName);
  bool CopyProfileToSelectedTextures(const std::filesystem::path& FileName);
  const std::vector<std::filesystem::path>& PossibleProfiles() const { return FPossibleProfiles; }

  QMenu* popupActions = nullptr;
  QMenu* popupOpenProfileButton = nullptr;
  QAction* OnEnvironmentMaterials1 = nullptr;
  QAction* OnAllMaterials1 = nullptr;
  QAction* ExportProfile1 = nullptr;
  QAction* ImportProfile1 = nullptr;
  QAction* Copytoselectedtextures1 = nullptr;
  // Diffuse texture, folder; specular texture, folder; bump map texture, folder.
  QAction* popupOpenTexture[3][2] = {};

 private:
  void BuildMenus(QWidget* MenuParent);
  // The profile the open dialog chose, when it exists.
  std::optional<std::filesystem::path> ChooseExistingProfile();
  // Runs Change on the chosen model's materials; when it answers true, the
  // lists are refilled and Save becomes pending.
  bool ChangeMaterials(const std::function<bool(content::TModelInformation&, content::TMaterialList&,
                                                content::TLogContext&)>& Change);
  // Runs Work; an error it throws is shown, as the toolkit shows an unhandled one.
  template <class Work>
  bool Guarded(Work&& Run);

  TEditorHost& FHost;
  TFrameMaterialEditor& FEditor;
  TActionButtons FButtons;
  std::vector<std::filesystem::path> FPossibleProfiles;
};

}  // namespace lumvex::ui
