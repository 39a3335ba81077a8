#pragma once
// The preview control: a native window (embedded in the main window with
// QWidget::createWindowContainer) on which the engine's EGL context draws.
// It owns the TModelRenderer, forwards paint, size, keys and mouse to it and
// runs its 1 ms draw timer while a camera key is held. Off Qt's xcb platform
// (tests) the renderer draws offscreen.
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <string>
#include <memory>

#include "ModelRenderer.h"

namespace lumvex::ui {

class TModelRendererWindow final : public QWindow {
 public:
  // Message shows a plain message box (a shader that does not compile).
  TModelRendererWindow(const std::filesystem::path& ProgramFolder,
                       std::function<void(const std::string& Text)> Message);
  ~TModelRendererWindow() override;

  TModelRenderer& Renderer() { return *FRenderer; }
  // Initializes the renderer on first use, at the window's size (at least 1 x 1).
  void EnsureInitialized();

 protected:
  void exposeEvent(QExposeEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;

 private:
  std::unique_ptr<TModelRenderer> FRenderer;
  QTimer FDrawTimer;
};

}  // namespace lumvex::ui
