/*
 * Tests the aircraft scan. The plain scan counts modified exterior and cockpit models, and
 * QuestionFor picks which question follows a scan. TAircraftScanner runs the scan through the
 * worker, asks its question, and may start Lumvex beside the program. It must also handle a scan
 * that throws and its own destruction before the result arrives. Results come back to the main
 * thread through the Qt event loop, so each test pumps events until the fake scan window reports
 * its end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <stdexcept>

#include "Logic.AircraftScanner.h"
#include "Logic.Threading.h"
#include "../services/pump.h"
#include "fixture.h"
#include "platform/opener.h"

namespace brelvan::test {
namespace {

using brelvan_test::PumpUntil;
using threading::TInternalInvokation;

// Stands in for the scanning window and records the two calls the scanner makes to close it.
class TFakeScanWindow final : public TScanWindow {
 public:
  void HideScanWindow() override { Hidden = true; }
  void EndScanWindow(bool Ok) override {
    Ended = true;
    EndedOk = Ok;
  }
  bool Hidden = false, Ended = false, EndedOk = false;
};

class Scanner : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    // Gives the worker its main-thread object; this must be set before any scanner runs.
    Worker.SetMainThreadWindow(&Window);
  }
  void TearDown() override {
    // Shuts the worker down before the prefix is deleted, pumping Qt events through the callback
    // while it waits.
    Worker.Shutdown([] { QCoreApplication::processEvents(); });
    InstallTest::TearDown();
  }

  TScanServices Services() {
    // Fresh services over the current environment on each call; the default Scan is kept, and only
    // the invocation points at this fixture's worker.
    TScanServices services{Environment(), Dialogs, Opener, ProgramFolder()};
    services.Invokation = &Worker;
    return services;
  }

  // One scan as the window runs it: Execute, then the modal loop.
  void RunScan(TAircraftScanner& scanner) {
    // Execute returns before the scan ends; the end comes through the event loop, which PumpUntil
    // runs until the window has ended.
    scanner.Execute();
    ASSERT_TRUE(PumpUntil([&] { return ScanWindow.Ended; })) << "scanning window never ended";
    EXPECT_TRUE(ScanWindow.Hidden);
  }

  QObject Window;
  TInternalInvokation Worker;
  platform::RecordingOpener Opener;
  TFakeScanWindow ScanWindow;
};

TEST_F(Scanner, CountsModifiedExteriorAndCockpitModels) {
  // ScanAircraft is called directly, with no scanner and no worker.
  const auto plain = ScanAircraft(Environment());
  EXPECT_EQ(plain.NumModified, 0);
  EXPECT_GT(plain.NumUnmodified, 0);
  EXPECT_FALSE(plain.AircraftList.empty());
  const auto total = plain.NumModified + plain.NumUnmodified;
  // Each counted model appears in exactly one of the exterior or cockpit lists.
  EXPECT_EQ(static_cast<std::size_t>(total), plain.ModelList.size() + plain.VCList.size());

  struct Case {
    std::string overlay;
    bool cockpit;
  };
  // Each overlay changes one model, and the prefix is reset after each case, so the next case
  // starts from the plain installation.
  for (const Case& k : {Case{"modified_exterior", false}, Case{"modified_vc", true}}) {
    SCOPED_TRACE(k.overlay);
    ApplyOverlay(k.overlay);
    const auto result = ScanAircraft(Environment());
    EXPECT_EQ(result.NumModified, 1);
    EXPECT_EQ(result.NumModified + result.NumUnmodified, total);
    const auto& list = k.cockpit ? result.VCList : result.ModelList;
    std::size_t changed = 0;
    // A model whose original model name is not empty counts as changed, and exactly one must be in
    // the expected list.
    for (const auto& model : list) changed += !model->OriginalModelName().empty();
    EXPECT_EQ(changed, 1u);
    ResetPrefix();
  }
}

TEST(ScanQuestions, DependOnTheShadersAndTheModifiedModels) {
  // True with no modified models asks NoAdjustedModel, and false with some asks
  // AdjustedModelsFound. The other two combinations ask nothing, as the counts 2 and 0 show.
  EXPECT_EQ(QuestionFor(true, 0), TScanQuestion::NoAdjustedModel);
  EXPECT_EQ(QuestionFor(true, 2), TScanQuestion::None);
  EXPECT_EQ(QuestionFor(false, 1), TScanQuestion::AdjustedModelsFound);
  EXPECT_EQ(QuestionFor(false, 0), TScanQuestion::None);
}

TEST_F(Scanner, AsksItsQuestionsAndStartsLumvexBesideTheProgram) {
  struct Case {
    std::string overlay;  // empty: no model changed
    bool enabled;
    bool answer;
    std::string caption;  // empty: nothing asked
    std::string question;
  };
  // Covers both questions with both answers, plus the two silent combinations: enabled with a
  // modified model and disabled with none, matching QuestionFor.
  const std::vector<Case> cases = {
      {"modified_exterior", true, true, "", ""},
      {"", true, true, std::string(kNoAdjustedModelCaption), std::string(kNoAdjustedModelQuestion)},
      {"", true, false, std::string(kNoAdjustedModelCaption), std::string(kNoAdjustedModelQuestion)},
      {"modified_vc", false, true, std::string(kAdjustedModelsCaption), std::string(kAdjustedModelsQuestion)},
      {"modified_exterior", false, false, std::string(kAdjustedModelsCaption), std::string(kAdjustedModelsQuestion)},
      {"", false, true, "", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.overlay + (k.enabled ? " enabled" : " disabled") + (k.answer ? " yes" : " no"));
    // Resets everything a case touches: the prefix, recorded dialogs and opener calls, and the
    // fake window.
    ResetPrefix();
    if (!k.overlay.empty()) ApplyOverlay(k.overlay);
    Dialogs.Calls.clear();
    Dialogs.Answer = k.answer;
    Opener.calls.clear();
    ScanWindow = TFakeScanWindow();

    TAircraftScanner scanner(ScanWindow, k.enabled, Services());
    RunScan(scanner);
    EXPECT_TRUE(ScanWindow.EndedOk);
    ASSERT_TRUE(scanner.Finished());
    // Each overlay changes exactly one model.
    EXPECT_EQ(scanner.Result().NumModified, k.overlay.empty() ? 0 : 1);

    if (k.caption.empty()) {
      EXPECT_TRUE(Dialogs.Calls.empty());
    } else {
      ASSERT_EQ(Dialogs.Calls.size(), 1u);
      EXPECT_EQ(Dialogs.Calls[0].Kind, "ask");
      EXPECT_EQ(Dialogs.Calls[0].Caption, k.caption);
      EXPECT_EQ(Dialogs.Calls[0].Text, k.question);
      EXPECT_EQ(Dialogs.Calls[0].Icon, TDialogIcon::Warning);
    }
    // Lumvex starts only when a question was asked and answered yes, whichever question it was.
    const bool starts = !k.caption.empty() && k.answer;
    ASSERT_EQ(Opener.calls.size(), starts ? 1u : 0u);
    EXPECT_EQ(scanner.LumvexStarted(), starts);
    if (starts) {
      EXPECT_EQ(Opener.calls[0].kind, "start");
      // The program is started by its absolute path in the program folder, with that folder as
      // working folder and no arguments.
      EXPECT_EQ(Opener.calls[0].path, ProgramFolder() / std::string(kLumvexProgramName));
      EXPECT_TRUE(Opener.calls[0].path.is_absolute());
      EXPECT_TRUE(Opener.calls[0].arguments.empty());
      EXPECT_EQ(Opener.calls[0].workingFolder, ProgramFolder());
    }
  }
}

TEST_F(Scanner, AScanThatThrowsEndsTheWindowWithAnErrorMessage) {
  auto services = Services();
  // A scan that throws, to reach the scanner's failure path.
  services.Scan = [](const content::TContentEnvironment&) -> TScanResult {
    throw std::runtime_error("folder vanished");
  };
  // A yes answer means any question asked would start Lumvex, so the empty opener shows that no
  // question was asked after the failure.
  Dialogs.Answer = true;
  TAircraftScanner scanner(ScanWindow, true, services);
  RunScan(scanner);
  EXPECT_FALSE(ScanWindow.EndedOk);
  ASSERT_EQ(Dialogs.Calls.size(), 1u);
  EXPECT_EQ(Dialogs.Calls[0].Kind, "message");
  // The error dialog appends the exception text to the fixed failure message.
  EXPECT_EQ(Dialogs.Calls[0].Text, std::string(kScanFailedMessage) + "folder vanished");
  EXPECT_EQ(Dialogs.Calls[0].Icon, TDialogIcon::Error);
  EXPECT_TRUE(Opener.calls.empty());
}

TEST_F(Scanner, AScannerFreedBeforeItsResultDropsTheResult) {
  std::atomic<bool> release{false};
  auto services = Services();
  // Holds the worker until release is set, so the scanner can be destroyed while its scan is still
  // running.
  services.Scan = [&](const content::TContentEnvironment& env) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ScanAircraft(env);
  };
  {
    TAircraftScanner scanner(ScanWindow, true, services);
    // The scanner goes out of scope right after Execute, before the scan returns.
    scanner.Execute();
  }
  release = true;
  // Once released, the scan finishes and the pumped result finds no scanner. The window must stay
  // untouched and no dialog may appear.
  PumpUntil([&] { return Worker.RunningThreadCount() == 0; });
  EXPECT_EQ(Worker.RunningThreadCount(), 0u);
  EXPECT_FALSE(ScanWindow.Hidden);
  EXPECT_TRUE(Dialogs.Calls.empty());
}

}  // namespace
}  // namespace brelvan::test
