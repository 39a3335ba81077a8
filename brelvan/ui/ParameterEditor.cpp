/*
 * Lays out one tweak's editor with absolute geometry into the content display, driven by a running
 * y cursor. It places an optional description, then for each parameter either a separator line or
 * a description bar, a right-aligned name and a check box or validated line edit. It ends with
 * ExtendTo, so the scroll area knows the editor's height. Edits are reported through a shared copy
 * of TParameterEditorEvents, and each control reads its parameter index from a widget property
 * when the event occurs.
 */
#include "ui/ParameterEditor.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <memory>

#include "ui/UIManager.h"

namespace brelvan::ui {

namespace {

QFont EditorFont() {
  QFont font(QStringLiteral("Segoe UI"));
  // 8 points at 96 dpi: one line of text in the 13 pixels a line is given.
  font.setPixelSize(11);
  return font;
}

// Created without a parent. TGroupContentDisplay::Add reparents the label into the area and keeps
// this geometry.
QLabel* MakeLabel(const QString& text, const QColor& color, QRect geometry, bool wordWrap) {
  auto* label = new QLabel(text);
  label->setFont(EditorFont());
  label->setWordWrap(wordWrap);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetTextColor(label, color);
  label->setGeometry(geometry);
  return label;
}

// Keys that cannot lead to a value of the parameter's kind are refused as
// typed; a text on its way to one ("-", "1e") stays and the controller keeps
// the last good value meanwhile.
class TParameterValidator final : public QValidator {
 public:
  // Builds its own parameter from the name, kind and choices with a null second argument, so the
  // validator keeps no reference to Parameter.
  TParameterValidator(const TModificationParameter& Parameter, QObject* Parent)
      : QValidator(Parent), FKind(Parameter.Name(), nullptr, {}, Parameter.Kind(), Parameter.Choices()) {}
  // The order of tests matters. A complete value is Acceptable, and an empty text is Intermediate
  // so the field can be cleared; only otherwise does the kind decide.
  State validate(QString& Input, int&) const override {
    const std::string text = Input.toStdString();
    if (FKind.Accepts(text)) return Acceptable;
    if (text.empty()) return Intermediate;
    switch (FKind.Kind()) {
      case TParameterKind::pkNumber:
      // A partial number is tested by appending a digit, so "-" is checked as "-0" and "1e" as
      // "1e0". If even that is no number, the key is refused.
      case TParameterKind::pkOptionalNumber: return IsShaderNumber(text + "0") ? Intermediate : Invalid;
      case TParameterKind::pkExpression:
        // Half an expression is normal while typing; no character outside them.
        return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.+-*/(), \t") ==
                       std::string::npos
                   ? Intermediate
                   : Invalid;
      // Any other kind has no partial state: a key that does not give an accepted value is
      // refused.
      default: return Invalid;
    }
  }

 private:
  TModificationParameter FKind;  // the kind and choices only, no field
};

}  // namespace

// About 60 characters per line for the first two lines, then about 120 per line. For example, 100
// characters give 2 lines, 300 give 4, and anything over 360 is capped at 5.
int TweakDescriptionLines(std::size_t Length) {
  if (Length <= 59) return 1;
  if (Length <= 119) return 2;
  if (Length <= 240) return 3;
  if (Length <= 360) return 4;
  return 5;
}

// Same first two steps as the tweak description, capped at 3, so 150 characters give 3 lines.
int ParameterDescriptionLines(std::size_t Length) {
  if (Length <= 59) return 1;
  if (Length <= 119) return 2;
  return 3;
}

void BuildParameterEditor(const TModification& Modification, const TParameterList& Parameters,
                          TGroupContentDisplay& Target, TParameterEditorEvents Events) {
  // The viewport width at build time. Controls anchored right follow later resizes through the
  // area's anchors.
  const int W = Target.ClientWidth();
  // y is the top of the next control. A description starts 20 pixels further down, at y 26.
  int y = 6;
  const QString description = QString::fromStdString(Modification.Description());
  if (!description.isEmpty()) {
    y += 20;
    // Example: a 130-character description gets 3 lines, 39 pixels high. The length counts QString
    // units, not bytes.
    const int height = kLineHeight * TweakDescriptionLines(static_cast<std::size_t>(description.size()));
    auto* label = MakeLabel(description, colors::kDescription, QRect(6, y, W - 12, height), true);
    label->setObjectName(QStringLiteral("labelDescription"));
    Target.Add(label);
    y += height;
  }
  y += 10;

  // A tweak without parameters shows a fixed three-line notice and returns, so no events are kept.
  if (Parameters.empty()) {
    auto* label = MakeLabel(QString::fromUtf8(kNoParameterText), colors::kText, QRect(6, y, W - 12, 39), false);
    label->setObjectName(QStringLiteral("labelNoParameter"));
    Target.Add(label);
    // The notice's bottom plus a 6-pixel margin.
    Target.ExtendTo(y + 39 + 6);
    return;
  }

  // Shared so every control's handler holds the same events object, which lives as long as the
  // last control that captured it.
  auto events = std::make_shared<TParameterEditorEvents>(std::move(Events));
  for (std::size_t i = 0; i < Parameters.size(); ++i) {
    const TModificationParameter& parameter = *Parameters[i];
    const QString text = QString::fromStdString(parameter.Description());
    // Separators are recognised by their dynamic type and get no name and no editor.
    if (dynamic_cast<const TModificationHorizontalLine*>(&parameter)) {
      auto* line = new QFrame;
      line->setObjectName(QStringLiteral("lineSeparator"));
      SetBackgroundColor(line, colors::kAccent);
      line->setGeometry(6, y, W - 12, 1);
      Target.Add(line);
      // A bare separator advances 14 pixels. With text, the label starts 4 pixels below the line
      // (y + 14 - 10), and the separator advances 46 in all.
      y += 14;
      if (!text.isEmpty()) {
        y -= 10;
        auto* label = MakeLabel(text, colors::kAccent, QRect(10, y, W - 16, 39), false);
        label->setObjectName(QStringLiteral("labelSeparator"));
        Target.Add(label);
        y += 42;
      }
      continue;
    }

    // The 2-pixel accent bar has the description's height and is not anchored right, so it keeps
    // its width on resize.
    if (!text.isEmpty()) {
      const int height = kLineHeight * ParameterDescriptionLines(static_cast<std::size_t>(text.size()));
      auto* bar = new QFrame;
      SetBackgroundColor(bar, colors::kAccent);
      bar->setGeometry(6, y, 2, height);
      Target.Add(bar, false);
      auto* label = MakeLabel(text, colors::kParameterDescription, QRect(13, y, W - 19, height), true);
      label->setObjectName(QStringLiteral("labelParameterDescription"));
      Target.Add(label);
      y += height + 3;
    }

    // Names fill a fixed 245-pixel column ending at x 251, so every editor starts at x 256. The
    // name is not anchored, unlike the editor.
    auto* name = MakeLabel(QString::fromStdString(parameter.Name()), colors::kText, QRect(6, y, 245, 17), false);
    name->setObjectName(QStringLiteral("labelParameterName"));
    name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Target.Add(name, false);

    QWidget* editor = nullptr;
    if (parameter.IsCheckBox()) {
      auto* box = new QCheckBox(QStringLiteral(" "));
      box->setChecked(parameter.Checked());
      // A check box takes half the usable width. An edit is W - 268 wide from x 256, so it ends 12
      // pixels short of the right edge.
      box->setGeometry(256, y - 2, (W - 12) / 2, 21);
      // The index is read from the property when the click happens rather than captured here, so
      // it is always the value set below.
      QObject::connect(box, &QCheckBox::clicked, box, [box, events](bool checked) {
        if (events->CheckBoxClicked) events->CheckBoxClicked(box->property(kParameterIndexProperty).toInt(), checked);
      });
      editor = box;
    } else {
      auto* edit = new QLineEdit(QString::fromStdString(parameter.Value()));
      // The edit is the validator's parent, so the validator is destroyed with it.
      edit->setValidator(new TParameterValidator(parameter, edit));
      edit->setGeometry(256, y - 2, W - 268, 21);
      // Every text the validator lets through, Intermediate ones included, is reported, so the
      // receiver sees partial input such as "-".
      QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, events](const QString& value) {
        if (events->EditChanged) events->EditChanged(edit->property(kParameterIndexProperty).toInt(), value.toStdString());
      });
      editor = edit;
    }
    editor->setObjectName(QStringLiteral("parameter%1").arg(i));
    editor->setFont(EditorFont());
    // Set before Add shows the control, so any handler that runs later finds the index.
    editor->setProperty(kParameterIndexProperty, static_cast<int>(i));
    Target.Add(editor);
    // Each parameter row advances 30 pixels, plus 15 when it had a description, on top of that
    // description's height + 3.
    y += 30;
    if (!text.isEmpty()) y += 15;
  }
  // The area's minimum height becomes the last y plus a 6-pixel margin, so the scroll area scrolls
  // when the editor is taller than the viewport.
  Target.ExtendTo(y + 6);
}

}  // namespace brelvan::ui
