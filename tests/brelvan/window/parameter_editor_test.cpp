// The parameter editor's layout rules and what its controls report.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QValidator>

#include "ui/ParameterEditor.h"
#include "ui/UIManager.h"
#include "window_fixture.h"

namespace brelvan::test {
namespace {

// A minimal tweak with a fixed file, group and name. Its description is supplied per test, and
// Execute does nothing but report success. The editor reads the description through
// GetDescription.
class TTestTweak final : public TModification {
 public:
  explicit TTestTweak(std::string description)
      : TModification(TFileNameType::tfHDR, TGroupNameType::gnHDRPostProcess, "TEST", "Test tweak"),
        FDescription(std::move(description)) {}
  bool Execute(TExecutionContext&) override { return true; }

 protected:
  std::string GetDescription() const override { return FDescription; }

 private:
  std::string FDescription;
};

// Each test builds into a shown 640x400 scroll area, so the geometry read back is laid out for
// real. The callbacks record every report with its parameter index.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box.resize(640, 400);
    display = std::make_unique<ui::TGroupContentDisplay>(&box, &title, &subtitle);
    box.show();
    // Settling first lets the viewport width be final before the tests compute expected widths
    // from it.
    Settle();
  }

  // Clear runs first so each case sees only its own controls. The tweak lives only during the
  // build, while the parameter list stays in the fixture.
  void Build(const std::string& description) {
    display->Clear();
    TTestTweak tweak(description);
    ui::BuildParameterEditor(tweak, parameters, *display,
                             {[this](int i, bool checked) { clicks.emplace_back(i, checked); },
                              [this](int i, const std::string& text) { edits.emplace_back(i, text); }});
  }

  // All collects the display's controls of type T, optionally only those with the given object
  // name, in the display's order.
  template <class T>
  std::vector<T*> All(const char* name = nullptr) const {
    std::vector<T*> out;
    for (const auto& control : display->Controls())
      if (auto* c = qobject_cast<T*>(control.data()); c && (!name || c->objectName() == QLatin1String(name)))
        out.push_back(c);
    return out;
  }

  QScrollArea box;
  QLabel title, subtitle;
  std::unique_ptr<ui::TGroupContentDisplay> display;
  TParameterList parameters;
  std::vector<std::pair<int, bool>> clicks;
  std::vector<std::pair<int, std::string>> edits;
  // The backing strings the parameters point at; check "0" shows as unticked.
  std::string check = "0", value = "1.5", other = "x";
};

// Each description line adds 13 pixels. Per the table, 1 to 59 characters give one line, 60 to 119
// two, 120 to 240 three, 241 to 360 four, and 361 or more stay at five (65 pixels). For example,
// length 60 puts the first row at 26 + 26 + 10 = 62.
TEST_F(EditorTest, DescriptionLinesFollowTheLengthOfTheText) {
  parameters.push_back(std::make_unique<TModificationParameter>("Value", &value));
  const std::pair<std::size_t, int> cases[] = {{1, 13},   {59, 13},  {60, 26},  {119, 26}, {120, 39},
                                               {240, 39}, {241, 52}, {360, 52}, {361, 65}, {2000, 65}};
  for (const auto& [length, height] : cases) {
    Build(std::string(length, 'd'));
    const auto labels = All<QLabel>("labelDescription");
    ASSERT_EQ(labels.size(), 1u) << length;
    EXPECT_EQ(labels[0]->height(), height) << length;
    EXPECT_EQ(labels[0]->y(), 26) << length;
    // The first row starts 10 pixels under the description.
    EXPECT_EQ(All<QLabel>("labelParameterName")[0]->y(), 26 + height + 10) << length;
  }
}

// A parameter description grows 13 pixels per line up to three lines, so 900 characters still give
// 39. The label sits at (13, 16) and is 19 pixels narrower than the viewport. Its name follows 3
// pixels below, and the next parameter comes 45 pixels later.
TEST_F(EditorTest, ParameterDescriptionsTakeAtMostThreeLines) {
  const std::pair<std::size_t, int> cases[] = {{59, 13}, {60, 26}, {119, 26}, {120, 39}, {900, 39}};
  for (const auto& [length, height] : cases) {
    parameters.clear();
    parameters.push_back(std::make_unique<TModificationParameter>("Value", &value, std::string(length, 'p')));
    parameters.push_back(std::make_unique<TModificationParameter>("Next", &other));
    Build("");
    const auto label = All<QLabel>("labelParameterDescription");
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0]->geometry(), QRect(13, 16, box.viewport()->width() - 19, height)) << length;
    const auto names = All<QLabel>("labelParameterName");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0]->y(), 16 + height + 3) << length;
    EXPECT_EQ(names[1]->y(), names[0]->y() + 45) << length;
  }
}

// With no parameters the display holds one notice label: 39 pixels high at y 16, and 12 pixels
// narrower than the viewport.
TEST_F(EditorTest, WithoutParametersOnlyTheNoticeIsShown) {
  Build("");
  ASSERT_EQ(display->Controls().size(), 1u);
  auto* label = qobject_cast<QLabel*>(display->Controls()[0].data());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("This entry does not have any editable parameter"));
  EXPECT_EQ(label->geometry(), QRect(6, 16, box.viewport()->width() - 12, 39));
}

// A horizontal line yields a separator frame plus a label, boolean parameters yield checkboxes,
// and the rest yield line edits. Report indices count the separator too, so Enabled is 1 and
// Factor is 3.
TEST_F(EditorTest, ControlsShowTheValuesAndReportEditsByIndex) {
  std::string ticked = "yes";
  parameters.push_back(std::make_unique<TModificationHorizontalLine>("Section"));
  parameters.push_back(std::make_unique<TModificationParameter>("Enabled", &check, "", true));
  parameters.push_back(std::make_unique<TModificationParameter>("Ticked", &ticked, "", true));
  parameters.push_back(std::make_unique<TModificationParameter>("Factor", &value));
  Build("");

  const int w = box.viewport()->width();
  const auto separators = All<QFrame>("lineSeparator");
  ASSERT_EQ(separators.size(), 1u);
  EXPECT_EQ(separators[0]->geometry(), QRect(6, 16, w - 12, 1));
  ASSERT_EQ(All<QLabel>("labelSeparator").size(), 1u);
  EXPECT_EQ(All<QLabel>("labelSeparator")[0]->geometry(), QRect(10, 20, w - 16, 39));

  const auto boxes = All<QCheckBox>();
  const auto fields = All<QLineEdit>();
  ASSERT_EQ(boxes.size(), 2u);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_FALSE(boxes[0]->isChecked());
  EXPECT_TRUE(boxes[1]->isChecked()) << "every value but \"0\" shows ticked";
  // Controls start at x 256, 2 pixels above their row. The field ends 12 pixels from the right
  // edge, since w - 268 = w - 256 - 12.
  EXPECT_EQ(boxes[0]->geometry(), QRect(256, 62 - 2, (w - 12) / 2, 21));
  EXPECT_EQ(fields[0]->text(), QStringLiteral("1.5"));
  EXPECT_EQ(fields[0]->geometry(), QRect(256, 122 - 2, w - 268, 21));

  boxes[0]->click();
  boxes[1]->click();
  // setText alone produces the report, so changes made in code are reported as well as typed ones.
  fields[0]->setText(QStringLiteral("2.25"));
  const std::vector<std::pair<int, bool>> expectedClicks = {{1, true}, {2, false}};
  EXPECT_EQ(clicks, expectedClicks);
  const std::vector<std::pair<int, std::string>> expectedEdits = {{3, "2.25"}};
  EXPECT_EQ(edits, expectedEdits);
  EXPECT_EQ(value, "1.5") << "the editor itself writes nothing; its owner stores the value";
}

// A field refuses keys that cannot lead to a value of its kind; a text on
// the way to one stays in the field.
TEST_F(EditorTest, FieldsRefuseTextsOfAnotherKind) {
  // The plain number field accepts forms such as "-2e-3f" and keeps partial texts like "-", "1e",
  // "." and "". It rejects letters, commas, expressions and the overflowing "1e999". The optional
  // number field accepts an empty text. The choice field accepts only its listed values, with an
  // empty text left as intermediate.
  std::string optional, choice = "0";
  parameters.push_back(std::make_unique<TModificationParameter>("Factor", &value));
  parameters.push_back(
      std::make_unique<TModificationParameter>("Height", &optional, "", TParameterKind::pkOptionalNumber));
  parameters.push_back(std::make_unique<TModificationParameter>("When", &choice, "", TParameterKind::pkChoice,
                                                                std::vector<std::string>{"0", "1", "2"}));
  Build("");
  const auto fields = All<QLineEdit>();
  ASSERT_EQ(fields.size(), 3u);
  using S = QValidator::State;
  struct Case {
    std::size_t Field;
    const char* Text;
    S Expected;
  } const cases[] = {
      {0, "0.5", S::Acceptable},    {0, "-2e-3f", S::Acceptable}, {0, "-", S::Intermediate},
      {0, "1e", S::Intermediate},   {0, ".", S::Intermediate},    {0, "", S::Intermediate},
      {0, "abc", S::Invalid},       {0, "1;}", S::Invalid},       {0, "1,5", S::Invalid},
      {0, "1e999", S::Invalid},     {0, "0.5*2", S::Invalid},     {1, "", S::Acceptable},
      {1, "15000", S::Acceptable},  {1, "x", S::Invalid},         {2, "2", S::Acceptable},
      {2, "3", S::Invalid},         {2, "", S::Intermediate},     {2, "1;", S::Invalid},
  };
  for (const Case& c : cases) {
    QString text = QString::fromUtf8(c.Text);
    // The cursor is placed at the end, as after typing the whole text.
    int at = static_cast<int>(text.size());
    ASSERT_NE(fields[c.Field]->validator(), nullptr);
    EXPECT_EQ(fields[c.Field]->validator()->validate(text, at), c.Expected) << c.Field << " " << c.Text;
  }
}

}  // namespace
}  // namespace brelvan::test
