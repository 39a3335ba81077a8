/*
 * Adapts Qt window events to the TModelRenderer that this window owns. The constructor hands the
 * renderer callbacks for messages, the draw timer and the mouse grab; the timer ticks every 1 ms
 * and calls DrawTimerTick. The renderer is initialized on the first expose, and later exposes
 * paint. Resizes, non-repeating keys and mouse events are forwarded, with Qt buttons translated to
 * mb values.
 */
#include "ui/ModelRendererWindow.h"

#include <QExposeEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

namespace lumvex::ui {

namespace {

// ORs every held button into one value; for example, left and middle give mbLeft | mbMiddle. Any
// other button adds nothing.
int Buttons(Qt::MouseButtons Held) {
  return (Held & Qt::LeftButton ? mbLeft : 0) | (Held & Qt::RightButton ? mbRight : 0) |
         (Held & Qt::MiddleButton ? mbMiddle : 0);
}

// A single button maps to its mb value, and any other button maps to 0.
int Button(Qt::MouseButton Button) {
  switch (Button) {
    case Qt::LeftButton: return mbLeft;
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return 0;
  }
}

}  // namespace

TModelRendererWindow::TModelRendererWindow(const std::filesystem::path& ProgramFolder,
                                           std::function<void(const std::string& Text)> Message) {
  setObjectName(QStringLiteral("FModelRenderer"));
  // The engine's EGL context draws on the window; Qt paints nothing on it.
  setSurfaceType(QSurface::OpenGLSurface);
  TModelRendererHost host;
  host.ShowMessage = std::move(Message);
  // The renderer switches its own redraw loop on and off through this callback.
  host.SetDrawTimer = [this](bool On) { On ? FDrawTimer.start() : FDrawTimer.stop(); };
  host.CaptureMouse = [this] { setMouseGrabEnabled(true); };
  host.ReleaseMouse = [this] { setMouseGrabEnabled(false); };
  FRenderer = std::make_unique<TModelRenderer>(ProgramFolder, std::move(host));
  FDrawTimer.setInterval(1);
  QObject::connect(&FDrawTimer, &QTimer::timeout, this, [this] { FRenderer->DrawTimerTick(); });
}

TModelRendererWindow::~TModelRendererWindow() { FDrawTimer.stop(); }

void TModelRendererWindow::EnsureInitialized() {
  if (FRenderer->Initialized()) return;
  const bool x11 = QGuiApplication::platformName() == QStringLiteral("xcb");
  // create() makes the native window, so winId() is valid before it is handed over.
  if (x11) create();
  // The renderer was made without a window; on X11 it draws on this one.
  const int w = std::max(1, width()), h = std::max(1, height());
  if (x11) FRenderer->SetNativeWindow(static_cast<std::uintptr_t>(winId()));
  FRenderer->Initialize(w, h);
}

void TModelRendererWindow::exposeEvent(QExposeEvent*) {
  if (!isExposed()) return;
  EnsureInitialized();
  FRenderer->Paint();
}

void TModelRendererWindow::resizeEvent(QResizeEvent*) {
  // A resize before initialization is ignored; Initialize later takes the current size.
  if (FRenderer->Initialized()) FRenderer->Resize(width(), height());
}

void TModelRendererWindow::keyPressEvent(QKeyEvent* Event) {
  // Auto-repeats are dropped, so the renderer sees exactly one down and one up per physical press.
  if (!Event->isAutoRepeat()) FRenderer->KeyDown(Event->key(), Event->modifiers() & Qt::ShiftModifier);
}

void TModelRendererWindow::keyReleaseEvent(QKeyEvent* Event) {
  if (!Event->isAutoRepeat()) FRenderer->KeyUp(Event->key(), Event->modifiers() & Qt::ShiftModifier);
}

void TModelRendererWindow::mousePressEvent(QMouseEvent* Event) {
  // Activating the window on a click lets the following key events reach it.
  requestActivate();
  const QPoint at = Event->position().toPoint();
  FRenderer->MouseDown(Button(Event->button()), at.x(), at.y());
}

void TModelRendererWindow::mouseReleaseEvent(QMouseEvent* Event) { FRenderer->MouseUp(Button(Event->button())); }

void TModelRendererWindow::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint at = Event->position().toPoint();
  FRenderer->MouseMove(Buttons(Event->buttons()), at.x(), at.y(), Event->modifiers() & Qt::ShiftModifier);
}

}  // namespace lumvex::ui
