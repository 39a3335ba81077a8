#pragma once
// The left half of the "Material Editor" page: the model's diffuse textures,
// the summary rows of the materials that use the chosen ones, and the
// controls that edit the selected materials' reflection, glossiness,
// refraction and emissive settings. Every edit is written into the selected
// materials at once; "Set" commits (new backups), "Cancel" puts the backups of
// every listed row back.
//
// The toolkit events the panel relies on, and the Qt signal used for each:
//
//   event                                 Qt                                fires on code changes
//   check box click                       QAbstractButton::toggled          both (the click event fires
//                                                                           when code changes the state;
//                                                                           the refraction refusal during
//                                                                           a load depends on it)
//   edit change                           QLineEdit::textChanged            both
//   combo box change                      QComboBox::activated              neither
//   listDiffuseTextures click             QListWidget::itemSelectionChanged user's changes (code fills it
//                                                                           with its signals blocked and
//                                                                           runs the handler itself)
//   listDiffuseSummary click and change   QTreeWidget::itemSelectionChanged both
//   listDiffuseSummary double click       QTreeWidget::itemDoubleClicked    -
//   window mouse wheel                    wheel events of the two edits     -
//   edit mouse down and move              mouse events of the two edits     -
//   SelectedMaterialChanged timer         single-shot QTimer, 1 ms          -
#include <QPoint>
#include <QWidget>
#include <string>
#include <vector>

#include "Logic.MaterialEncoding.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollArea;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWheelEvent;

namespace content {
class TMaterialInfo;
class TTextureInfo;
}  // namespace content

namespace lumvex::ui {

class TEditorHost;

inline constexpr const char* kNoDiffuseTexture = "- no diffuse texture -";
inline constexpr const char* kPbrRefusedCaption = "PBR Material not available";
inline constexpr const char* kPbrRefusedText =
    "You can not use the PBR Material with the default operator for the reflection amount. \r\n\r\n"
    "Please choose a matching one in the combo box for the reflection intensity";
inline constexpr const char* kRefractionRefusedCaption = "Refractions not available";
inline constexpr const char* kRefractionRefusedText =
    "You have to enable \"Use Dynamic Reflections\" to use the refraction feature";

// Numbers as the panel shows them: the locale's number format with group
// separators, at most 8 significant digits, a fixed number of decimals.
QString FormatNumber(double Value, int Decimals);
// The locale's number, or -1 when the text is no number.
float ReadNumber(const QString& Text);

// The "Intensity" cell of a summary row.
std::string IntensityText(const content::TMaterialInfo& Material);

class TFrameMaterialEditor final : public QWidget {
 public:
  explicit TFrameMaterialEditor(TEditorHost& Host, QWidget* Parent = nullptr);
  ~TFrameMaterialEditor() override;

  // Refills both lists and the specular map combo from the host's model and
  // backs every material up.
  void FillMaterialLists();
  // Empties the lists (no model).
  void ClearMaterialLists();

  // The materials of the selected summary rows, in list order.
  std::vector<content::TMaterialInfo*> SelectedMaterials() const;
  // The stored names of the selected texture entries ("- no diffuse texture -"
  // has none).
  std::vector<std::string> SelectedTextureNames() const;
  // The material of the first selected summary row, or null.
  content::TMaterialInfo* CurrentMaterial() const;
  // Arms the one-shot timer that loads the selection into the controls.
  void ArmSelectionTimer();
  const TEditorChanges& Changed() const { return FChanged; }
  bool LoadingMaterial() const { return FLoadingMaterial; }

  // Handlers, public so that the window's actions and tests reach them.
  void listDiffuseTexturesClick();
  void listDiffuseSummaryDblClick(bool LeftAlt);
  void SelectedMaterialChangedTimer();
  void ApplyEditorChanges();
  void buttonSaveMaterialClick();
  void buttonCancelEditClick();
  void buttonAddTextureClick(const std::string& Answer);
  // The wheel over a factor edit with the focus: Delta is the sign of the
  // movement. True when it was handled.
  bool FactorWheel(QLineEdit* Edit, int Delta, bool Shift);
  void FactorMouseDown(QLineEdit* Edit, const QPoint& ScreenPos);
  void FactorMouseMove(QLineEdit* Edit, const QPoint& ScreenPos, bool LeftButton, bool Ctrl, bool Shift);

  QWidget* Panel4 = nullptr;
  QListWidget* listDiffuseTextures = nullptr;
  QCheckBox* checkOnlyRenderSelected = nullptr;
  QTreeWidget* listDiffuseSummary = nullptr;
  QMenu* popupMaterial = nullptr;
  // The check boxes and groups, in a scroll area that scrolls only when the
  // window is too low to show them whole.
  QScrollArea* scrollProperties = nullptr;
  QWidget* panelProperties = nullptr;
  QCheckBox* checkUseP3DReflections = nullptr;
  QCheckBox* checkUseFresnelForDiffuse = nullptr;
  QCheckBox* checkHasEmissiveTexture = nullptr;
  QGroupBox* groupReflections = nullptr;
  QComboBox* comboReflectionScale = nullptr;
  QLineEdit* editReflectionIntensity = nullptr;
  QCheckBox* checkMetalWorkflow = nullptr;
  QLabel* labelMarginTitle = nullptr;
  QComboBox* comboPbrSmoothing = nullptr;
  QGroupBox* groupGlossinessCalculation = nullptr;
  QComboBox* comboRoughnessMode = nullptr;
  QLineEdit* editPercipitationOffset = nullptr;
  QCheckBox* checkNegateOffset = nullptr;
  QLabel* labelGammaTitle = nullptr;
  QComboBox* comboGlossinessGamma = nullptr;
  QGroupBox* groupRefraction = nullptr;
  QCheckBox* checkPercipDependend = nullptr;
  QLineEdit* editMaterialScript = nullptr;
  QPushButton* buttonReloadTextures = nullptr;
  QPushButton* buttonCancelEdit = nullptr;
  QPushButton* buttonSaveMaterial = nullptr;
  QLineEdit* editSpecularIntensity = nullptr;
  QComboBox* comboSpecularMap = nullptr;
  QPushButton* buttonAddTexture = nullptr;
  QCheckBox* checkApplyPercipitationOffset = nullptr;
  QTimer* SelectedMaterialChanged = nullptr;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

 private:
  // The wheel changes the factor edit that has the focus.
  bool FormMouseWheel(QWheelEvent& Event);
  void BuildPanel();
  QWidget* BuildProperties();
  void Connect();
  void FillSummaryRow(QTreeWidgetItem* Row, int MaterialIndex);
  // The materials of the chosen textures with a usage, in the list's order.
  std::vector<int> RelatedMaterials() const;
  content::TMaterialInfo* MaterialOfRow(const QTreeWidgetItem* Row) const;
  // The controls show the material's stored values; the flags they raise
  // while loading are the caller's to clear.
  void ShowMaterial(const content::TMaterialInfo& Material);
  void BackupAll();
  void SetFlag(TEditorChange Change);
  void SetEditorEnabled(bool Enabled);
  void UpdateReflectionGroupCaption();
  void Invalidate();
  bool WriteEditorValues(bool Validate);
  TEditorChoices ReadChoices() const;

  void checkMetalWorkflowClick();
  void comboReflectionScaleChange();
  void checkUseP3DReflectionsClick();
  void checkPercipDependendClick(QCheckBox* Box);

  TEditorHost& FHost;
  TEditorChanges FChanged;
  bool FLoadingMaterial = false;
  bool FLeftAltDown = false;
  QPoint FReflectivityMouseDownPos, FGlossinessMouseDownPos;
  float FReflectivityMouseOriginalValue = 0, FGlossinessMouseOriginalValue = 0;
};

}  // namespace lumvex::ui
