/*
 * Loads the Light style sheet from a resource compiled into this library and applies it, together
 * with a 9-point "Segoe UI" application font. Before the font is set, ApplyLightStyle registers
 * sans-serif substitutes so the font still resolves on systems without it. LightStyleSheet
 * initialises the resource on every call before opening it, so it works from any caller. The
 * colour helpers copy the widget's palette, change one or two roles and set the palette back.
 */
#include "platform/widgets/light_style.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPalette>
#include <QWidget>

// The resource lives in this static library; the linker keeps it only when
// something asks for it.
static void InitWidgetResources() { Q_INIT_RESOURCE(widgets); }

namespace platform::widgets {

QString LightStyleSheet() {
  InitWidgetResources();
  QFile file(QStringLiteral(":/styles/Light.qss"));
  // If the resource cannot be opened, the sheet is empty, and ApplyLightStyle then sets no style
  // at all.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  return QString::fromUtf8(file.readAll());
}

void ApplyLightStyle(QApplication& App) {
  InstallFontFallbacks();
  QFont font(QStringLiteral("Segoe UI"));
  font.setPointSize(9);
  App.setFont(font);
  App.setStyleSheet(LightStyleSheet());
}

void InstallFontFallbacks() {
  const QStringList sans = {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"),
                            QStringLiteral("Liberation Sans"), QStringLiteral("Sans Serif")};
  QFont::insertSubstitutions(QStringLiteral("Segoe UI"), sans);
  QFont::insertSubstitutions(QStringLiteral("Segoe UI Light"),
                             QStringList{QStringLiteral("Noto Sans Light"), QStringLiteral("DejaVu Sans Light")} +
                                 sans);
}

QFont LightFont(int PixelSize) {
  QFont font(QStringLiteral("Segoe UI Light"));
  font.setPixelSize(PixelSize);
  font.setWeight(QFont::Light);
  return font;
}

void SetTextColor(QWidget* Widget, const QColor& Color) {
  QPalette palette = Widget->palette();
  palette.setColor(QPalette::WindowText, Color);
  Widget->setPalette(palette);
}

void SetBackgroundColor(QWidget* Widget, const QColor& Color) {
  QPalette palette = Widget->palette();
  palette.setColor(QPalette::Window, Color);
  palette.setColor(QPalette::Base, Color);
  Widget->setPalette(palette);
  // A plain QWidget does not paint its Window role unless auto-fill is on, so without this the
  // colour would not show.
  Widget->setAutoFillBackground(true);
}

}  // namespace platform::widgets
