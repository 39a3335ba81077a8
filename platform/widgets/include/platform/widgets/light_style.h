#pragma once
// The visual style "Light" (a style sheet shipped inside the programs) and
// the font and colour helpers both programs' windows are built with.
#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QWidget;

namespace platform::widgets {

// The sheet's text; empty when the resource is missing.
QString LightStyleSheet();
// Fonts and the style sheet for the whole application.
void ApplyLightStyle(QApplication& App);
// "Segoe UI" where installed, else a sans-serif face of the same size.
void InstallFontFallbacks();

// The large light headings ("Segoe UI Light").
QFont LightFont(int PixelSize);
void SetTextColor(QWidget* Widget, const QColor& Color);
void SetBackgroundColor(QWidget* Widget, const QColor& Color);

}  // namespace platform::widgets
