// The material editor panel on the "Vexa Panel" aircraft (offscreen Qt): the
// lists, the load into the controls, live writes, Set and Cancel, the
// refusals, the wheel, Ctrl-drag and the double-click rules.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QWheelEvent>

#include "editor_fixture.h"

namespace lumvex::ui::testing {
namespace {

using Strings = std::vector<std::string>;

class MaterialPanelTest : public EditorFixture {
 protected:
  // Every test starts from the same loaded aircraft, so material indices and summary rows refer to
  // its fixed data.
  void SetUp() override {
    EditorFixture::SetUp();
    Load("Vexa Panel");
  }

  Strings TextureItems() const {
    Strings items;
    for (int i = 0; i < Editor->listDiffuseTextures->count(); ++i)
      items.push_back(Editor->listDiffuseTextures->item(i)->text().toStdString());
    return items;
  }
  // The user's choice of textures; the summary follows.
  void ChooseTextures(const Strings& Names) {
    // An ASSERT failing inside this void helper leaves only the helper, so the test keeps running
    // with a partial selection.
    Editor->listDiffuseTextures->clearSelection();
    for (const auto& name : Names) {
      const auto found = Editor->listDiffuseTextures->findItems(QString::fromStdString(name), Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1) << name;
      found.front()->setSelected(true);
    }
    Settle();
  }
  Strings SummaryIds() const {
    Strings ids;
    for (int i = 0; i < Editor->listDiffuseSummary->topLevelItemCount(); ++i)
      ids.push_back(Editor->listDiffuseSummary->topLevelItem(i)->text(0).toStdString());
    return ids;
  }
  // Reads the seven summary columns of one row as text, starting with the material id.
  Strings SummaryRow(int Row) const {
    Strings cells;
    for (int c = 0; c < 7; ++c) cells.push_back(Editor->listDiffuseSummary->topLevelItem(Row)->text(c).toStdString());
    return cells;
  }
  Strings SelectedIds() const {
    Strings ids;
    for (int i = 0; i < Editor->listDiffuseSummary->topLevelItemCount(); ++i)
      if (Editor->listDiffuseSummary->topLevelItem(i)->isSelected())
        ids.push_back(Editor->listDiffuseSummary->topLevelItem(i)->text(0).toStdString());
    return ids;
  }
  void SelectRows(const std::vector<int>& Rows) {
    Editor->listDiffuseSummary->clearSelection();
    for (int row : Rows) Editor->listDiffuseSummary->topLevelItem(row)->setSelected(true);
    Settle();
  }
  // setCurrentIndex does not emit activated, which Qt raises only for user choices, so the signal
  // is emitted by hand to run the panel's handler.
  static void Choose(QComboBox* Combo, int Index) {
    Combo->setCurrentIndex(Index);
    emit Combo->activated(Index);
  }
};

TEST_F(MaterialPanelTest, AfterALoadNoTextureIsSelectedAndTheSummaryIsEmpty) {
  EXPECT_EQ(TextureItems(), (Strings{"panel_a_t.dds", "panel_b_t.bmp", "panel_c_t.bmp", kNoDiffuseTexture}));
  EXPECT_TRUE(Editor->listDiffuseTextures->selectedItems().isEmpty());
  // The current row is 0 while the selection is empty, so a current item alone loads nothing.
  EXPECT_EQ(Editor->listDiffuseTextures->currentRow(), 0);
  EXPECT_EQ(Editor->listDiffuseSummary->topLevelItemCount(), 0);
  EXPECT_FALSE(Editor->comboReflectionScale->isEnabled());
  EXPECT_FALSE(Editor->buttonSaveMaterial->isEnabled());
  EXPECT_EQ(Editor->comboSpecularMap->itemText(0), QString());
  EXPECT_EQ(Editor->comboSpecularMap->count(), 6);
}

TEST_F(MaterialPanelTest, ChosenTexturesListTheirUsedMaterialsWithTheirSummary) {
  ChooseTextures({"panel_a_t.dds"});
  ASSERT_EQ(SummaryIds(), (Strings{"0", "1", "2"}));
  // Row 0 is material 0 with R = 2 and specular power 51; row 1 shows its stored -30,032 as
  // -32.000 tagged with PBR and two smoothing steps.
  EXPECT_EQ(SummaryRow(0), (Strings{"0", "2.000", "panel_env.dds", "No", "panel_a_s.dds", "51.00", "2.000"}));
  EXPECT_EQ(SummaryRow(1), (Strings{"1", "-32.000 PBR+S2", "", "Yes", "", "24.00", "2.000"}));
  EXPECT_EQ(SummaryRow(2), (Strings{"2", "-", "", "No", "", "16.00", "2.000"}));

  // Without a diffuse texture: only the material a part uses.
  ChooseTextures({kNoDiffuseTexture});
  EXPECT_EQ(SummaryIds(), (Strings{"3"}));
  // Texture C's one material is used by no part.
  ChooseTextures({"panel_c_t.bmp"});
  EXPECT_TRUE(SummaryIds().empty());
  ChooseTextures({"panel_b_t.bmp", kNoDiffuseTexture});
  // Texture B's materials are listed before the material used without a diffuse texture, in the
  // order the textures were chosen.
  EXPECT_EQ(SummaryIds(), (Strings{"5", "6", "3"}));
}

TEST_F(MaterialPanelTest, LoadingARowHighlightsAndFillsTheControls) {
  ChooseTextures({"panel_a_t.dds"});
  SelectRows({1});
  // Row 1's -30,032 decodes to {4, 2, PBR, 2}, so the scale and smoothing combos land on indices 4
  // and 2.
  EXPECT_EQ(Editor->comboReflectionScale->currentIndex(), 4);
  EXPECT_EQ(Editor->editReflectionIntensity->text(), QStringLiteral("2.000"));
  EXPECT_TRUE(Editor->checkMetalWorkflow->isChecked());
  EXPECT_EQ(Editor->comboPbrSmoothing->currentIndex(), 2);
  EXPECT_TRUE(Editor->comboPbrSmoothing->isEnabled());
  EXPECT_TRUE(Editor->checkUseP3DReflections->isChecked());
  EXPECT_EQ(Editor->groupReflections->title(), QStringLiteral("Metallic Material"));
  EXPECT_TRUE(Editor->Changed().none()) << "a load writes nothing";
  EXPECT_FALSE(Editor->buttonSaveMaterial->isEnabled());
  // Fuselage (two parts) and wings use texture A; the wings' material is the selected one.
  std::vector<int> modes;
  for (auto* part : Host.FakePreview.Parts) modes.push_back(part->HighlightMode);
  // Of eight parts, the one using the selected material gets mode 2, the others using texture A
  // get 1, and the rest get 0.
  EXPECT_EQ(modes, (std::vector<int>{1, 1, 2, 1, 1, 0, 0, 0}));
}

TEST_F(MaterialPanelTest, AnEditIsWrittenLiveAndSetCommitsIt) {
  ChooseTextures({"panel_a_t.dds"});
  SelectRows({0});
  Choose(Editor->comboReflectionScale, 9);
  Editor->editReflectionIntensity->setText(QStringLiteral("0.75"));
  // Scale 9 with factor 0.75 is written as soon as the text changes: -(10·8 + 0.75).
  EXPECT_EQ(Material(0).EnvironmentAmount(), -80.75f) << "written at once";
  EXPECT_TRUE(Editor->buttonSaveMaterial->isEnabled());
  EXPECT_FALSE(Editor->listDiffuseSummary->isEnabled()) << "the selection is held while edits are pending";
  Editor->buttonSaveMaterial->click();
  EXPECT_EQ(Material(0).EnvironmentAmount(), -80.75f);
  // After Set, the material's backup buffer equals its working buffer.
  EXPECT_EQ(Material(0).BackupBuffer[18], Material(0).Buffer[18]) << "Set makes new backups";
  EXPECT_EQ(SummaryRow(0)[1], "-80.750");
  EXPECT_EQ(Host.SavePending, (std::vector<bool>{true}));
  EXPECT_TRUE(Editor->listDiffuseSummary->isEnabled());
  // Material 1 keeps the -30,032 it was loaded with.
  EXPECT_EQ(Material(1).EnvironmentAmount(), -30032.0f) << "an unselected row is untouched";
}

// Set leaves the controls showing what the first selected material holds,
// also when it refused a value (the live write stored the limited one).
TEST_F(MaterialPanelTest, AfterSetTheFactorsShowWhatIsStored) {
  struct Case {
    const char* Name;
    // A pointer to a QLineEdit member of the editor, applied at the dereference below so one loop
    // drives either factor edit.
    QLineEdit* TFrameMaterialEditor::*Edit;
    const char* Typed;
    const char* Shown;
    const char* Refusal;  // none: accepted
  };
  const Case cases[] = {
      {"reflection, no number", &TFrameMaterialEditor::editReflectionIntensity, "abc", "0.000",
       kInvalidReflectivityText},
      {"glossiness, no number", &TFrameMaterialEditor::editPercipitationOffset, "abc", "0.000",
       kInvalidGlossinessText},
      {"reflection, negative", &TFrameMaterialEditor::editReflectionIntensity, "-2", "0.000",
       kInvalidReflectivityText},
      {"glossiness, accepted", &TFrameMaterialEditor::editPercipitationOffset, "0.5", "0.500", nullptr},
  };
  ChooseTextures({"panel_a_t.dds"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Rows 0 and 2 are selected anew for each case, since Set ends the pending edit.
    SelectRows({0, 2});
    QLineEdit* edit = (*Editor).*c.Edit;
    // "abc" reads as -1 and "-2" is negative; the live write limits either to 0, so after the
    // refusal the edit shows 0.000.
    edit->setText(QString::fromUtf8(c.Typed));
    Host.DialogScript.Calls.clear();
    Editor->buttonSaveMaterial->click();
    if (c.Refusal) {
      ASSERT_EQ(Host.DialogScript.Calls.size(), 1u);
      EXPECT_EQ(Host.DialogScript.Calls[0].Text, c.Refusal);
    } else {
      EXPECT_TRUE(Host.DialogScript.Calls.empty());
    }
    EXPECT_EQ(edit->text().toStdString(), c.Shown);
    // Formats the decoded factors to three decimals, as the edits show them.
    const auto shown = [](double Factor) { return FormatNumber(Factor, 3).toStdString(); };
    EXPECT_EQ(Editor->editReflectionIntensity->text().toStdString(),
              shown(DecodeReflectivity(Material(0).EnvironmentAmount()).Factor));
    EXPECT_EQ(Editor->editPercipitationOffset->text().toStdString(),
              shown(DecodeGlossiness(Material(0).PrecipitationOffset()).Factor));
    EXPECT_TRUE(Editor->Changed().none()) << "showing it changes nothing";
    EXPECT_FALSE(Editor->buttonSaveMaterial->isEnabled());
    // A save is marked pending even when Set refused a value, because the limited value was
    // already stored.
    EXPECT_TRUE(Host.SavePending.back());
  }
}

TEST_F(MaterialPanelTest, CancelRestoresEveryListedRowFromItsBackup) {
  ChooseTextures({"panel_a_t.dds"});
  std::vector<content::TMaterialInfo> before;
  // Copies of the first three materials are taken before any edit, for comparison after Cancel.
  for (size_t i = 0; i < 3; ++i) before.push_back(Material(i));
  SelectRows({0, 2});
  Editor->editReflectionIntensity->setText(QStringLiteral("3.5"));
  Editor->checkUseFresnelForDiffuse->click();
  // With the default scale, factor 3.5 is stored as is in both selected rows.
  EXPECT_EQ(Material(0).EnvironmentAmount(), 3.5f);
  EXPECT_EQ(Material(2).EnvironmentAmount(), 3.5f);
  EXPECT_TRUE(Material(2).HasDiffuseFresnel());
  Editor->buttonCancelEdit->click();
  Settle();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Material(i).Buffer, before[i].Buffer) << i;
    EXPECT_EQ(Material(i).Flags1, before[i].Flags1) << i;
  }
  EXPECT_TRUE(Editor->Changed().none());
  // Cancel leaves no save pending.
  EXPECT_TRUE(Host.SavePending.empty());
}

TEST_F(MaterialPanelTest, CancelAfterPbrOnTwoDifferentMaterialsGivesEachItsOwnBackup) {
  ChooseTextures({"panel_a_t.dds"});
  SelectRows({1, 2});  // PBR with two smoothing steps, then a plain R = 2
  // The click turns PBR off, because row 1 had it on: -(10·3 + 2) = -32 with no steps. Row 2
  // receives the same choices.
  Editor->checkMetalWorkflow->click();
  EXPECT_EQ(Material(1).EnvironmentAmount(), -32.0f);
  EXPECT_EQ(Material(2).EnvironmentAmount(), -32.0f) << "the first row's choices go to every selected row";
  Editor->buttonCancelEdit->click();
  EXPECT_EQ(Material(1).EnvironmentAmount(), -30032.0f);
  EXPECT_EQ(Material(2).EnvironmentAmount(), 2.0f);
  // Reloading row 1 into the controls writes nothing back, so both restored values stay.
  Settle();  // reloads the first row into the controls
  EXPECT_EQ(Material(1).EnvironmentAmount(), -30032.0f);
  EXPECT_EQ(Material(2).EnvironmentAmount(), 2.0f);
  EXPECT_TRUE(Editor->checkMetalWorkflow->isChecked());
}

TEST_F(MaterialPanelTest, PbrIsRefusedWithTheDefaultScaleAndTheDefaultScaleClearsIt) {
  ChooseTextures({"panel_a_t.dds"});
  SelectRows({0});  // scale index 0
  Editor->checkMetalWorkflow->click();
  EXPECT_FALSE(Editor->checkMetalWorkflow->isChecked());
  ASSERT_EQ(Host.DialogScript.Calls.size(), 1u);
  EXPECT_EQ(Host.DialogScript.Calls[0].Caption, kPbrRefusedCaption);
  EXPECT_EQ(Host.DialogScript.Calls[0].Text, kPbrRefusedText);
  EXPECT_EQ(Host.DialogScript.Calls[0].Icon, platform::TDialogIcon::Error);
  // The refused click leaves the material's R = 2 unchanged.
  EXPECT_EQ(Material(0).EnvironmentAmount(), 2.0f);
  EXPECT_EQ(Editor->groupReflections->title(), QStringLiteral("Reflection Intensity Calculation"));
  Editor->buttonCancelEdit->click();
  Settle();

  SelectRows({1});  // PBR on, scale 4
  ASSERT_TRUE(Editor->checkMetalWorkflow->isChecked());
  // Choosing the default scale on a PBR row clears PBR without a dialog; the call count stays at
  // one.
  Choose(Editor->comboReflectionScale, 0);
  EXPECT_FALSE(Editor->checkMetalWorkflow->isChecked());
  EXPECT_EQ(Editor->groupReflections->title(), QStringLiteral("Reflection Intensity Calculation"));
  EXPECT_EQ(DecodeReflectivity(Material(1).EnvironmentAmount()).Pbr, false);
  EXPECT_EQ(Host.DialogScript.Calls.size(), 1u);
}

TEST_F(MaterialPanelTest, TheRefractionRefusalDuringALoadKeepsTheMaterialsFlag) {
  ChooseTextures({"panel_b_t.bmp"});
  SelectRows({0});  // material 5: refractions without dynamic reflections
  ASSERT_EQ(Host.DialogScript.Calls.size(), 1u);
  EXPECT_EQ(Host.DialogScript.Calls[0].Caption, kRefractionRefusedCaption);
  EXPECT_EQ(Host.DialogScript.Calls[0].Text, kRefractionRefusedText);
  // The checkbox shows unchecked after the refusal, but the load keeps the material's flag and
  // records no change.
  EXPECT_FALSE(Editor->checkPercipDependend->isChecked());
  EXPECT_TRUE(Material(5).PrecipitationDepended());
  EXPECT_TRUE(Editor->Changed().none());

  // Turning dynamic reflections on lets the user check it.
  Editor->checkUseP3DReflections->click();
  Editor->checkPercipDependend->click();
  EXPECT_TRUE(Material(5).UsesP3DEnvironmentTexture());
  EXPECT_TRUE(Material(5).PrecipitationDepended());
  // Turning them off again clears refractions with them.
  Editor->checkUseP3DReflections->click();
  EXPECT_FALSE(Editor->checkPercipDependend->isChecked());
  EXPECT_FALSE(Material(5).PrecipitationDepended());
}

TEST_F(MaterialPanelTest, TheWheelStepsTheFocusedFactorAndShowsTheMaximumAsTen) {
  ChooseTextures({"panel_a_t.dds"});
  SelectRows({2});
  Editor->activateWindow();
  Editor->editReflectionIntensity->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(Editor->editReflectionIntensity->hasFocus());
  // Sends the wheel event straight to the reflection edit and returns that edit's text afterwards.
  const auto wheel = [&](int Delta, Qt::KeyboardModifiers Modifiers) {
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, Delta), Qt::NoButton, Modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Editor->editReflectionIntensity, &event);
    return Editor->editReflectionIntensity->text().toStdString();
  };
  Editor->editReflectionIntensity->setText(QStringLiteral("2.000"));
  // One 120 notch moves by 0.010; with Shift a notch moves by 0.050 (2.010 down to 1.960).
  EXPECT_EQ(wheel(120, Qt::NoModifier), "2.010");
  EXPECT_EQ(wheel(-120, Qt::ShiftModifier), "1.960");
  Editor->editReflectionIntensity->setText(QStringLiteral("9.995"));
  // 9.995 + 0.050 is limited to kFactorMaximum, which three decimals show as 10.000.
  EXPECT_EQ(wheel(120, Qt::ShiftModifier), "10.000");
  EXPECT_EQ(Material(2).EnvironmentAmount(), kFactorMaximum) << "the live write stores the limited value";
  Editor->editReflectionIntensity->setText(QStringLiteral("0.002"));
  // 0.002 - 0.010 stops at 0.
  EXPECT_EQ(wheel(-120, Qt::NoModifier), "0.000");

  // Ten is refused by Set, which still commits the value the live write stored.
  Editor->editReflectionIntensity->setText(QStringLiteral("9.995"));
  wheel(120, Qt::ShiftModifier);
  Host.DialogScript.Calls.clear();
  // Set refuses the stored kFactorMaximum, as FactorIsValid does, yet keeps it, marks a save
  // pending and clears the changes.
  Editor->buttonSaveMaterial->click();
  ASSERT_EQ(Host.DialogScript.Calls.size(), 1u);
  EXPECT_EQ(Host.DialogScript.Calls[0].Text, kInvalidReflectivityText);
  EXPECT_EQ(Material(2).EnvironmentAmount(), kFactorMaximum);
  EXPECT_EQ(Host.SavePending, (std::vector<bool>{true}));
  EXPECT_TRUE(Editor->Changed().none());

  // Without the focus the wheel leaves the factor alone.
  Editor->editPercipitationOffset->setFocus();
  QApplication::processEvents();
  const QString glossiness = Editor->editPercipitationOffset->text();
  wheel(120, Qt::NoModifier);
  EXPECT_EQ(Editor->editReflectionIntensity->text(), QStringLiteral("10.000"));
  // The event still goes to the reflection edit, but the glossiness edit, which holds the focus,
  // is the one stepped.
  EXPECT_NE(Editor->editPercipitationOffset->text(), glossiness) << "the focused one moves";
}

TEST_F(MaterialPanelTest, CtrlDragOnAFactorEdit) {
  ChooseTextures({"panel_a_t.dds"});
  SelectRows({2});
  QLineEdit* edit = Editor->editPercipitationOffset;
  edit->setText(QStringLiteral("1.000"));
  // The local position stays at (3, 3) while the global one is At, so the drag follows the global
  // position from the press.
  const auto press = [&](QPoint At) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(At), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(edit, &event);
  };
  const auto move = [&](QPoint At, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers) {
    QMouseEvent event(QEvent::MouseMove, QPointF(3, 3), QPointF(At), Qt::NoButton, Buttons, Modifiers);
    QApplication::sendEvent(edit, &event);
    return edit->text().toStdString();
  };
  press({100, 400});
  const int frames = Host.FakePreview.Frames;
  // Rising 30 px from the press adds 0.1, that is 300 px per whole unit, measured from the press
  // point and not from the last move.
  EXPECT_EQ(move({100, 370}, Qt::LeftButton, Qt::ControlModifier), "1.100") << "upwards raises";
  // 60 px below the press point gives 1.0 - 0.2.
  EXPECT_EQ(move({100, 460}, Qt::LeftButton, Qt::ControlModifier), "0.800");
  // With Shift the same 30 px moves ten times less: 1.010.
  EXPECT_EQ(move({100, 370}, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier), "1.010");
  // 400 px above the press gives 1 + 400/300 = 2.333.
  EXPECT_EQ(move({100, 0}, Qt::LeftButton, Qt::ControlModifier), "2.333");
  // 3,600 px below the press would give -11, which clamps to 0.
  EXPECT_EQ(move({100, 4000}, Qt::LeftButton, Qt::ControlModifier), "0.000");
  // The preview is redrawn while dragging.
  EXPECT_GT(Host.FakePreview.Frames, frames);
  EXPECT_EQ(move({100, 100}, Qt::LeftButton, Qt::NoModifier), "0.000") << "without Ctrl nothing moves";
  EXPECT_EQ(move({100, 100}, Qt::NoButton, Qt::ControlModifier), "0.000");
}

TEST_F(MaterialPanelTest, DoubleClickSelectsRowsOfTheSameValueAndLeftAltPicksGlossiness) {
  ChooseTextures({"panel_a_t.dds"});
  struct Case {
    quint32 Keysym;  // 0: no Alt held
    Strings Expected;
  };
  // Rows 0 and 2 share R = 2; rows 0 and 1 share Q = 0.3.
  const Case cases[] = {{0, {"0", "2"}}, {0xffe9, {"0", "1"}}, {0xffea, {"0", "2"}}};
  // The left-Alt keysym makes the double click select rows sharing the glossiness; the other Alt
  // keysym selects like no Alt, by reflection.
  for (const Case& c : cases) {
    SelectRows({0});
    if (c.Keysym) {
      // The Alt press is sent before the double click and the release after it, so the key is held
      // only during the double click.
      QKeyEvent down(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier, 64, c.Keysym, 0);
      QApplication::sendEvent(Editor->listDiffuseSummary, &down);
    }
    emit Editor->listDiffuseSummary->itemDoubleClicked(Editor->listDiffuseSummary->topLevelItem(0), 0);
    if (c.Keysym) {
      QKeyEvent up(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier, 64, c.Keysym, 0);
      QApplication::sendEvent(Editor->listDiffuseSummary, &up);
    }
    EXPECT_EQ(SelectedIds(), c.Expected) << std::hex << c.Keysym;
  }
  // With two rows selected a double click selects nothing more.
  SelectRows({1, 2});
  // Calls the double-click handler directly; with two rows selected it adds none.
  Editor->listDiffuseSummaryDblClick(false);
  EXPECT_EQ(SelectedIds(), (Strings{"1", "2"}));
}

TEST_F(MaterialPanelTest, SmoothingLeftOverWithPbrTurnedOffStoresPbrOff) {
  ChooseTextures({"panel_a_t.dds"});
  SelectRows({1});
  // Smoothing index 3 is written live: {4, 2, PBR, 3}.
  Choose(Editor->comboPbrSmoothing, 3);
  EXPECT_EQ(DecodeReflectivity(Material(1).EnvironmentAmount()), (TReflectionSetting{4, 2.0f, true, 3}));
  // Unchecking PBR disables the smoothing combo but leaves index 3 in it, which Set must not
  // store.
  Editor->checkMetalWorkflow->click();
  EXPECT_FALSE(Editor->comboPbrSmoothing->isEnabled());
  Editor->buttonSaveMaterial->click();
  const TReflectionSetting stored = DecodeReflectivity(Material(1).EnvironmentAmount());
  EXPECT_FALSE(stored.Pbr);
  EXPECT_EQ(stored.Smoothing, 0);
  // Only scale 4 and factor 2 remain: -(10·3 + 2) = -32.
  EXPECT_EQ(Material(1).EnvironmentAmount(), -32.0f);
  // Without PBR, the summary shows no PBR+S tag.
  EXPECT_EQ(SummaryRow(1)[1], "-32.000");
}

TEST_F(MaterialPanelTest, TheHiddenAddTextureButtonChecksTheName) {
  struct Case {
    const char* Answer;
    const char* Caption;  // nullptr: added
    const char* Added;
  };
  // A blank answer and a name that differs from an existing texture only in case are refused; the
  // third is trimmed and upper-cased.
  const Case cases[] = {{"  ", "Empty texture name", nullptr},
                        {"Panel_A_T.dds", "Texture already exists", nullptr},
                        {" new_spec.dds ", nullptr, "NEW_SPEC.DDS"}};
  for (const Case& c : cases) {
    const size_t textures = Host.ModelData.Textures.size();
    Host.DialogScript.Calls.clear();
    Host.SavePending.clear();
    // The answer is passed in directly instead of coming from a name dialog.
    Editor->buttonAddTextureClick(c.Answer);
    if (c.Caption) {
      EXPECT_EQ(Host.DialogScript.Captions(), (Strings{c.Caption})) << c.Answer;
      EXPECT_EQ(Host.ModelData.Textures.size(), textures);
      EXPECT_TRUE(Host.SavePending.empty());
    } else {
      EXPECT_TRUE(Host.DialogScript.Calls.empty());
      ASSERT_EQ(Host.ModelData.Textures.size(), textures + 1);
      EXPECT_EQ(Host.ModelData.Textures.back()->Name, c.Added);
      // The new texture is also appended as the specular map combo's last item.
      EXPECT_EQ(Editor->comboSpecularMap->itemText(Editor->comboSpecularMap->count() - 1).toStdString(), c.Added);
      EXPECT_EQ(Host.SavePending, (std::vector<bool>{true}));
    }
  }
}

TEST_F(MaterialPanelTest, NumbersUseTheLocalesFormat) {
  struct Case {
    double Value;
    int Decimals;
    const char* Text;
  };
  // Group separators are used and values round to the given decimals: 123,456.789 becomes
  // 123,456.790 and kFactorMaximum shows as 10.000.
  const Case cases[] = {{1234.5, 2, "1,234.50"}, {-30032.0, 3, "-30,032.000"}, {9.9999904632568359, 3, "10.000"},
                        {123456.789, 3, "123,456.790"}, {0, 0, "0"}};
  for (const Case& c : cases) EXPECT_EQ(FormatNumber(c.Value, c.Decimals).toStdString(), c.Text) << c.Value;
  EXPECT_EQ(ReadNumber(QStringLiteral("1,234.5")), 1234.5f);
  // Unreadable and empty text both read as -1, which factor validation rejects.
  EXPECT_EQ(ReadNumber(QStringLiteral("abc")), -1.0f);
  EXPECT_EQ(ReadNumber(QString()), -1.0f);
}

}  // namespace
}  // namespace lumvex::ui::testing
