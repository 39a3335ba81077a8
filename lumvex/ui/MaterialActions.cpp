/*
 * Connects the main window's model-wide actions to their menus and buttons and runs each one
 * against the host's chosen model. The constructor builds the "Actions" menu, the quick-profile
 * menu and the summary list's texture menu, then connects whichever buttons were given. Most
 * handlers return early when no model is chosen. Work that changes materials goes through
 * ChangeMaterials, which runs it inside Guarded, then refills the editor's lists and marks Save
 * pending. The quick-profile menu is rebuilt on each click from FPossibleProfiles, and
 * QuickProfileItemClick later indexes that same vector.
 */
#include "ui/MaterialActions.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <exception>

#include "content/model/model_data.h"
#include "content/model_finder.h"
#include "platform/dialogs.h"
#include "ui/EditorHost.h"
#include "ui/FrameMaterialEditor.h"

namespace lumvex::ui {

namespace fs = std::filesystem;

TMaterialActions::TMaterialActions(TEditorHost& Host, TFrameMaterialEditor& Editor, TActionButtons Buttons,
                                   QWidget* MenuParent)
    : QObject(MenuParent), FHost(Host), FEditor(Editor), FButtons(Buttons) {
  BuildMenus(MenuParent);
  // Each button in TActionButtons may be null; a null one is simply left unconnected.
  if (FButtons.Save) connect(FButtons.Save, &QPushButton::clicked, this, [this] { buttonSaveClick(); });
  if (FButtons.Restore) connect(FButtons.Restore, &QPushButton::clicked, this, [this] { buttonRestoreClick(); });
  if (FButtons.QuickOpenProfile)
    connect(FButtons.QuickOpenProfile, &QPushButton::clicked, this, [this] { buttonQuickOpenProfileClick(); });
}

void TMaterialActions::BuildMenus(QWidget* MenuParent) {
  // A menu already attached to the Actions tool button is reused; otherwise a new one is parented
  // to MenuParent. clear() drops any earlier entries, so building again does not duplicate them.
  popupActions = FButtons.Actions && FButtons.Actions->menu() ? FButtons.Actions->menu() : new QMenu(MenuParent);
  popupActions->setObjectName(QStringLiteral("popupActions"));
  popupActions->clear();
  QMenu* reflections = popupActions->addMenu(QStringLiteral("Enable Reflections"));
  OnEnvironmentMaterials1 = reflections->addAction(QStringLiteral("On Environment Materials"));
  OnAllMaterials1 = reflections->addAction(QStringLiteral("On All Materials"));
  popupActions->addSeparator();
  ExportProfile1 = popupActions->addAction(QStringLiteral("Export Profile..."));
  ImportProfile1 = popupActions->addAction(QStringLiteral("Import Profile..."));
  popupActions->addSeparator();
  Copytoselectedtextures1 = popupActions->addAction(QStringLiteral("Copy to selected textures..."));
  connect(OnEnvironmentMaterials1, &QAction::triggered, this, [this] { OnEnvironmentMaterials1Click(); });
  connect(OnAllMaterials1, &QAction::triggered, this, [this] { OnAllMaterials1Click(); });
  connect(ExportProfile1, &QAction::triggered, this, [this] { ExportProfile1Click(); });
  connect(ImportProfile1, &QAction::triggered, this, [this] { ImportProfile1Click(); });
  connect(Copytoselectedtextures1, &QAction::triggered, this, [this] { Copytoselectedtextures1Click(); });
  if (FButtons.Actions) {
    FButtons.Actions->setMenu(popupActions);
    // A click on the button itself shows the menu too.
    connect(FButtons.Actions, &QToolButton::clicked, FButtons.Actions, &QToolButton::showMenu);
  }

  // Starts empty; buttonQuickOpenProfileClick fills it on every click.
  popupOpenProfileButton = new QMenu(MenuParent);
  popupOpenProfileButton->setObjectName(QStringLiteral("popupOpenProfileButton"));

  // The texture menu belongs to the editor and is rebuilt here as three kinds with two entries
  // each. The row index is cast straight to TTextureKind, so the rows must stay in that enum's
  // order. Column 1 is the "Folder" entry, which passes OpenFolder true.
  QMenu* texture = FEditor.popupMaterial;
  texture->clear();
  const char* captions[3][2] = {{"Open Diffuse Texture", "Open Diffuse Folder"},
                                {"Open Specular Texture", "Open Specular Folder"},
                                {"Open Bump Map Texture", "Open Bump Map Folder"}};
  for (int kind = 0; kind < 3; ++kind) {
    if (kind > 0) texture->addSeparator();
    for (int folder = 0; folder < 2; ++folder) {
      QAction* action = texture->addAction(QString::fromUtf8(captions[kind][folder]));
      popupOpenTexture[kind][folder] = action;
      connect(action, &QAction::triggered, this,
              [this, kind, folder] { OpenMaterialTexture(static_cast<TTextureKind>(kind), folder == 1); });
    }
  }
  // Entries are enabled or disabled just before the menu opens, so they always reflect the
  // material that is current at that moment.
  connect(texture, &QMenu::aboutToShow, this, [this] { popupMaterialPopup(); });
}

// Only std::exception is caught; any other thrown type passes through. The result is Run's own
// answer, or false after the error has been shown.
template <class Work>
bool TMaterialActions::Guarded(Work&& Run) {
  try {
    return Run();
  } catch (const std::exception& e) {
    FHost.Dialogs().ShowMessage(kErrorCaption, e.what(), platform::TDialogIcon::Error);
    return false;
  }
}

// When no model is chosen, the model counts as saved and the method returns true. A failing
// SaveModel reports its reason through error, which is shown. On success, the model info is
// refreshed and the pending flag is cleared.
bool TMaterialActions::buttonSaveClick() {
  content::TModelInformation* model = FHost.SelectedModel();
  if (!model) return true;
  const auto log = FHost.CreateLog();
  std::string error;
  if (!SaveModel(*model, FHost.Model().Materials, FHost.Files(), *log, error)) {
    FHost.Dialogs().ShowMessage(kErrorCaption, error, platform::TDialogIcon::Error);
    return false;
  }
  FHost.RefreshModelInfo();
  FHost.SetSavePending(false);
  return true;
}

void TMaterialActions::buttonRestoreClick() {
  content::TModelInformation* model = FHost.SelectedModel();
  if (!model) return;
  const auto log = FHost.CreateLog();
  // A failure, whether thrown or answered false, leaves the selection as it is. The model is
  // selected again only after a successful restore.
  if (Guarded([&] { return RestoreModel(*model, FHost.Files(), FHost.Dialogs(), *log); })) FHost.SelectModel(model);
}

void TMaterialActions::OnEnvironmentMaterials1Click() {
  if (!FHost.SelectedModel()) return;
  // The materials are edited in place and the lists refilled, without ChangeMaterials, so Save's
  // pending flag is left as it was.
  EnableReflectionsOnEnvironmentMaterials(FHost.Model().Materials);
  FEditor.FillMaterialLists();
}

void TMaterialActions::OnAllMaterials1Click() {
  if (!FHost.SelectedModel()) return;
  EnableReflectionsOnAllMaterials(FHost.Model().Materials);
  FEditor.FillMaterialLists();
}

void TMaterialActions::ExportProfile1Click() {
  content::TModelInformation* model = FHost.SelectedModel();
  if (!model) return;
  const auto chosen = FHost.ChooseProfileToSave();
  if (!chosen) return;
  const auto log = FHost.CreateLog();
  // A false answer from ExportProfile is turned into a throw, so that Guarded shows a single
  // message naming the file and the reason. Exporting changes no material, so nothing is refilled.
  Guarded([&] {
    const fs::path file = ProfileFileName(*chosen);
    std::string why;
    if (!ExportProfile(file, *model, FHost.Model().Materials, *log, &why))
      throw std::runtime_error("The profile " + file.string() + " could not be written: " + why);
    return true;
  });
}

std::optional<fs::path> TMaterialActions::ChooseExistingProfile() {
  const auto chosen = FHost.ChooseProfileToOpen();
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path yield nullopt instead of throwing.
  if (chosen && fs::is_regular_file(*chosen, ec)) return chosen;
  return std::nullopt;
}

bool TMaterialActions::ChangeMaterials(
    const std::function<bool(content::TModelInformation&, content::TMaterialList&, content::TLogContext&)>& Change) {
  content::TModelInformation* model = FHost.SelectedModel();
  if (!model) return false;
  const auto log = FHost.CreateLog();
  // A thrown error is shown by Guarded and counts as false. In that case the lists and the pending
  // flag stay untouched.
  if (!Guarded([&] { return Change(*model, FHost.Model().Materials, *log); })) return false;
  FEditor.FillMaterialLists();
  FHost.SetSavePending(true);
  return true;
}

void TMaterialActions::ImportProfile1Click() {
  if (!FHost.SelectedModel()) return;
  if (const auto chosen = ChooseExistingProfile()) ImportProfile(*chosen);
}

bool TMaterialActions::ImportProfile(const fs::path& FileName) {
  return ChangeMaterials([&](content::TModelInformation& Model, content::TMaterialList& Materials,
                             content::TLogContext& Log) {
    // The lumvex:: qualification is needed because the member ImportProfile hides the free
    // function of the same name.
    return lumvex::ImportProfile(FileName, Model, Materials, FHost.Dialogs(), Log);
  });
}

void TMaterialActions::Copytoselectedtextures1Click() {
  if (!FHost.SelectedModel()) return;
  // The selection is checked before the file dialog opens, so no profile is asked for when there
  // is no texture to apply it to.
  if (FEditor.listDiffuseTextures->selectedItems().isEmpty()) {
    FHost.Dialogs().ShowMessage(kCopyNotAvailableCaption, kCopyNotAvailableText, platform::TDialogIcon::Error);
    return;
  }
  if (const auto chosen = ChooseExistingProfile()) CopyProfileToSelectedTextures(*chosen);
}

bool TMaterialActions::CopyProfileToSelectedTextures(const fs::path& FileName) {
  // The names are read once, before Change runs, and the lambda uses this copy.
  const std::vector<std::string> names = FEditor.SelectedTextureNames();
  return ChangeMaterials([&](content::TModelInformation& Model, content::TMaterialList& Materials,
                             content::TLogContext& Log) {
    return CopyProfileToTextures(FileName, Model, Materials, names, FHost.Dialogs(), Log);
  });
}

void TMaterialActions::buttonQuickOpenProfileClick(bool Show) {
  content::TModelInformation* model = FHost.SelectedModel();
  if (!model) return;
  const fs::path folder = FHost.ProfilesFolder();
  // An empty result falls back to the ordinary import dialog.
  FPossibleProfiles = FindProfiles(folder, ProfileModelName(*model));
  if (FPossibleProfiles.empty()) {
    ImportProfile1Click();
    return;
  }
  // clear() deletes the menu's earlier actions, and their connections go with them, so repeated
  // clicks do not stack handlers.
  popupOpenProfileButton->clear();
  for (size_t i = 0; i < FPossibleProfiles.size(); ++i) {
    // Captions are relative to the profiles folder, with forward slashes. For example, folder /p
    // and profile /p/a/b.prof give "a/b.prof".
    const QString caption = QString::fromStdString(FPossibleProfiles[i].lexically_relative(folder).generic_string());
    QAction* item = popupOpenProfileButton->addAction(caption);
    item->setData(static_cast<int>(i));
    connect(item, &QAction::triggered, this, [this, i] { QuickProfileItemClick(static_cast<int>(i)); });
  }
  popupOpenProfileButton->addSeparator();
  connect(popupOpenProfileButton->addAction(QStringLiteral("Browse...")), &QAction::triggered, this,
          [this] { ImportProfile1Click(); });
  if (Show && FButtons.QuickOpenProfile)
    popupOpenProfileButton->popup(FButtons.QuickOpenProfile->mapToGlobal(FButtons.QuickOpenProfile->rect().bottomLeft()));
}

void TMaterialActions::QuickProfileItemClick(int Index) {
  // An index outside FPossibleProfiles is ignored. The message appears only when the import
  // answered true.
  if (Index < 0 || static_cast<size_t>(Index) >= FPossibleProfiles.size()) return;
  if (ImportProfile(FPossibleProfiles[static_cast<size_t>(Index)]))
    FHost.Dialogs().ShowMessage(kProfileImportedCaption, kProfileImportedText, platform::TDialogIcon::Information);
}

void TMaterialActions::popupMaterialPopup() {
  const content::TMaterialInfo* material = FEditor.CurrentMaterial();
  // Both entries of a kind are enabled only when a model, a current material and an aircraft exist
  // and the material names a texture of that kind.
  const bool ready = FHost.SelectedModel() && material && FHost.SelectedAircraft();
  for (int kind = 0; kind < 3; ++kind) {
    const bool named = ready && !MaterialTextureName(*material, static_cast<TTextureKind>(kind)).empty();
    popupOpenTexture[kind][0]->setEnabled(named);
    popupOpenTexture[kind][1]->setEnabled(named);
  }
}

void TMaterialActions::OpenMaterialTexture(TTextureKind Kind, bool OpenFolder) {
  const content::TMaterialInfo* material = FEditor.CurrentMaterial();
  const content::TAircraftInformation* aircraft = FHost.SelectedAircraft();
  if (!FHost.SelectedModel() || !material || !aircraft) return;
  const std::string name = MaterialTextureName(*material, Kind);
  const auto file = ResolveTextureFile(*aircraft, name, FHost.Files());
  // An empty result means the name was not found, and TextureNotFoundText reports it.
  if (!file) {
    FHost.Dialogs().ShowMessage(kErrorCaption, TextureNotFoundText(name), platform::TDialogIcon::Error);
    return;
  }
  // Only an image is handed to its viewer; anything else is shown in its
  // folder, never started.
  const bool inFolder = OpenFolder || !IsImageFile(*file);
  std::string why;
  // OpenFile reports its failure reason through why, and that reason is shown with the file name.
  if (!FHost.OpenFile(*file, inFolder, why))
    FHost.Dialogs().ShowMessage(kErrorCaption, NotOpenedText(*file, inFolder, why), platform::TDialogIcon::Error);
}

std::string TextureNotFoundText(const std::string& Name) {
  return "The texture " + Name + " is not in the aircraft's texture folders.";
}

std::string NotOpenedText(const fs::path& File, bool InFolder, const std::string& Why) {
  // For example, InFolder true, File a.dds and Why x give "The folder of a.dds could not be shown:
  // x".
  return (InFolder ? "The folder of " + File.string() + " could not be shown: "
                   : File.string() + " could not be opened: ") +
         Why;
}

}  // namespace lumvex::ui
