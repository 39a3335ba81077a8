/*
 * Provides the window tests' helpers: byte-exact file reads and writes, event pumping, a fresh
 * folder per test, and a main window built on a copied demo prefix with scripted dialogs and a
 * recording opener. SetUp makes the folder and the worker, and Start must follow to build and show
 * the form. TearDown shuts the worker down while pumping events, and only then destroys the form
 * and the worker.
 */
#include "window_fixture.h"

#include <QApplication>
#include <QTextEdit>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ui/UIManager.h"

namespace brelvan::test {

// A missing or unreadable file yields an empty string. Binary mode keeps CRLF bytes as they are.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file is truncated, so the given bytes replace any earlier content exactly.
void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Three passes let events queued by earlier events run as well.
void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

std::size_t TScriptedWindowDialogs::Count(const std::string& Kind) const {
  std::size_t n = 0;
  for (const auto& call : Calls) n += call.Kind == Kind;
  return n;
}

// The folder is named suite.test under the build directory and wiped first, so files from an
// earlier run cannot leak in.
void WindowTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  FRoot = fs::path(VX_FIXTURE_BUILD_DIR) / "window" / (std::string(info->test_suite_name()) + "." + info->name());
  fs::remove_all(FRoot);
  fs::create_directories(FRoot / "program");
  Worker = std::make_unique<threading::TInternalInvokation>();
}

// The demo prefix is copied with its symlinks kept. Without MakeDemo the prefix is created empty,
// which makes initialisation fail.
void WindowTest::Start(bool MakeDemo) {
  if (MakeDemo) {
    ASSERT_TRUE(fs::is_directory(VX_DEMO_PREFIX)) << VX_DEMO_PREFIX;
    fs::copy(VX_DEMO_PREFIX, Prefix(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  } else {
    fs::create_directories(Prefix());
  }
  Environment = std::make_unique<content::TContentEnvironment>(Prefix(), "demo");
  Form = std::make_unique<ui::TFormMain>(
      ui::TFormMainServices{*Environment, Dialogs, Opener, *Worker, FRoot / "program", {}});
  Form->show();
  Settle();
}

// The worker is shut down while pending events are processed, before the form it serves is
// destroyed. The worker itself is released last.
void WindowTest::TearDown() {
  if (Worker) Worker->Shutdown([] { QApplication::processEvents(); });
  Form.reset();
  Worker.reset();
}

fs::path WindowTest::SimulatorFolder() const {
  return Prefix() / "drive_c" / "Program Files" / "Lockheed Martin" / "Prepar3D v4";
}

fs::path WindowTest::CacheFolder() const {
  return Prefix() / "drive_c" / "users" / "demo" / "AppData" / "Local" / "Lockheed Martin" / "Prepar3D v4" /
         "Shaders";
}

fs::path WindowTest::CorpusFolder() const {
  return fs::path(VX_FIXTURE_SOURCE_DIR) / "shaders" / "corpus" / "p3d43_0";
}

std::string WindowTest::LogText() const { return Form->LogView()->toPlainText().toStdString(); }

// Captions must match exactly. An unknown caption records a test failure and returns -1 without
// changing the selection.
int WindowTest::SelectGroup(const std::string& Caption) {
  const auto& items = Form->Groups().Items();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == Caption) {
      Form->Groups().SetSelectedIndex(static_cast<int>(i));
      Settle();
      return static_cast<int>(i);
    }
  ADD_FAILURE() << "no group " << Caption;
  return -1;
}

}  // namespace brelvan::test
