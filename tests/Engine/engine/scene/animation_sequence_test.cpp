// Animation sequences, their entities, the sequence library, the sequence
// level object and storyboards; records from
// tests/fixtures/scene/make_animation_records.py.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "animation_fixtures.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/scene/VEAnimationSequence.h"
#include "Engine/engine/scene/VELevel.h"
#include "log_capture.h"
#include "step_timer.h"
#include "VERecordingPropertyEditor.h"

namespace vesk {
namespace {

using SequenceTimer = testing::StepTimer;

// Every fixture in these tests comes through here, so a missing file fails the test and gives an
// empty string to read from.
std::string SequenceFixture(const std::string& name) { return test::AnimationFixture(name); }

// Maps the origin through the object's run-time matrix, so .x is where the last pose put the
// object along x; Moved(1) followed by a scale of 2 about the origin gives 2.
TGLVectorf3 PlacedAt(const TVELObject& o) { return TMatrix4::Mul(o.RunTimeMatrix, TGLVectorf3{0, 0, 0}); }

// Writes down the events it is sent: "name" or "name:argument".
class EventSink : public TVELObject {
 public:
  using TVELObject::TVELObject;
  bool SendEvent(std::string_view event) override {
    Events.emplace_back(event);
    return false;
  }
  // A property box argument adds its float value cut to four characters, so 0.25 becomes "0.25"
  // and 1 becomes "1.00"; a sequence argument adds ":sequence", and any other argument adds
  // nothing.
  bool SendEvent(std::string_view event, TVEComponentObject* argument) override {
    std::string text(event);
    if (auto* box = dynamic_cast<TVEPropertyBox*>(argument))
      text += ":" + std::to_string(box->Value.AsFloat()).substr(0, 4);
    else if (dynamic_cast<TVEMapAnimationSequence*>(argument))
      text += ":sequence";
    Events.push_back(text);
    return false;
  }
  std::vector<std::string> Events;
};

// Writes the times it is handled at into a shared log.
class ProbeEntity : public TVEMapAnimationSequenceEntity {
  VE_ANIMATION_ENTITY_KIND(ProbeEntity)
 public:
  // The stop time is the start time, so the probe spans no time and a test moves its end by
  // changing StartTime alone.
  float GetStopTime() const override { return StartTime; }
  // Ignored, which keeps the stop time tied to StartTime.
  void SetStopTime(float) override {}
  std::string GetName() const override { return "Probe"; }
  void SetTimeOffset(float time) override {
    if (Log) Log->push_back(Tag + "@" + std::to_string(time).substr(0, 4));
  }
  std::string Tag;
  std::vector<std::string>* Log = nullptr;
};

// Builds an inline object entity that moves target to the pose in key 1 over duration seconds and
// adds it to seq; the tests never delete it themselves and expect its start pose at the origin.
TVEMapInlineObjectAnimationSequenceEntity* AddInline(TVEMapAnimationSequence& seq, TVELObject* target,
                                                     const TVETransform& to, float duration = 1) {
  auto* e = new TVEMapInlineObjectAnimationSequenceEntity;
  e->AObject = target;
  e->Animation().Items(1)->Duration = duration;
  e->Animation().Items(1)->Transform = to;
  seq.Add(e);
  return e;
}

// A transform that only translates by x along the x axis, so PlacedAt(...).x reads back the
// interpolated x.
TVETransform Moved(float x) {
  TVETransform t;
  t.Translate = {x, 0, 0};
  return t;
}

class SequenceTest : public ::testing::Test {
 protected:
  // Registering the level object and animation classes lets streams create entities and objects by
  // class name; taking the captured log drops earlier messages so a later Take sees only this
  // test's.
  void SetUp() override {
    RegisterLevelObjectClasses();
    RegisterAnimationClasses();
    testing::CapturedLog::Get().Take();
  }
};

TEST_F(SequenceTest, EdgeCases) {
  // Each case runs inside its own lambda under a trace naming it, so a failing case is reported by
  // name while the rest still run.
  struct Case {
    const char* Name;
    std::function<void()> Run;
  };
  const Case cases[] = {
      {"no entities: the first frame finishes and stops",
       [] {
         // With no entities TotalTime is 0, so the first processed frame after activation already
         // passes the end; the handlers must fire as play, finished, stop and leave the sequence
         // inactive.
         TVEMapAnimationSequence seq;
         std::vector<std::string> log;
         seq.OnFinished = [&](TVEMapAnimationSequence&) { log.push_back("finished"); };
         seq.OnStop = [&](TVEMapAnimationSequence&) { log.push_back("stop"); };
         seq.OnPlay = [&](TVEMapAnimationSequence&) { log.push_back("play"); };
         EXPECT_EQ(seq.TotalTime(), 0.0f);
         SequenceTimer timer;
         timer.Frame(0.1);
         seq.Process(timer);  // idle
         EXPECT_TRUE(log.empty());
         seq.SetActive(true);
         seq.Process(timer);
         EXPECT_EQ(log, (std::vector<std::string>{"play", "finished", "stop"}));
         EXPECT_FALSE(seq.Active());
       }},
      {"no entities, looping: finishes and resets, still playing",
       [] {
         // Looping turns the end into a reset to time 0 instead of a stop, so the sequence is
         // still active after the frame.
         TVEMapAnimationSequence seq;
         seq.Looping = true;
         std::vector<std::string> log;
         seq.OnFinished = [&](TVEMapAnimationSequence&) { log.push_back("finished"); };
         seq.OnReset = [&](TVEMapAnimationSequence& s) { log.push_back("reset " + std::to_string(s.TimeOffset)); };
         seq.SetActive(true);
         SequenceTimer timer;
         timer.Frame(0.1);
         seq.Process(timer);
         // std::to_string of the float offset 0 gives "0.000000".
         EXPECT_EQ(log, (std::vector<std::string>{"finished", "reset 0.000000"}));
         EXPECT_TRUE(seq.Active());
       }},
      {"a non-linear curve over no time eases to 0",
       [] {
         // The probe starts and stops at -1, so TotalTime stays 0; HandleAlways makes the sequence
         // hand it a time even though its span lies before the offset.
         TVEMapAnimationSequence seq;
         seq.Curve = acEaseIn;
         std::vector<std::string> log;
         auto* probe = new ProbeEntity;
         probe->HandleAlways = true;
         probe->StartTime = -1;
         probe->Log = &log;
         probe->Tag = "p";
         seq.Add(probe);
         EXPECT_EQ(seq.TotalTime(), 0.0f);
         seq.SetTimeOffset(3);
         // With an easing curve and no total time, the eased time passed on is 0, while the
         // sequence keeps the requested offset 3.
         EXPECT_EQ(log, (std::vector<std::string>{"p@0.00"}));
         EXPECT_EQ(seq.TimeOffset, 3.0f);
       }},
      {"an entity starting at 5 waits at 3 unless handled always; an event entity re-arms",
       [] {
         // At offset 3 an entity starting at 5 has not begun: the inline entity leaves its target
         // unposed, while the event entity, handled always by default, has its activated,
         // deactivated and progress flags cleared so it fires again.
         TVELObject target(nullptr);
         TVEMapAnimationSequence seq;
         TVEMapInlineObjectAnimationSequenceEntity* e = AddInline(seq, &target, Moved(2));
         e->StartTime = 5;
         auto* ev = new TVEMapEventAnimationSequenceEntity;
         ev->StartTime = 5;
         ev->Activated = ev->Deactivated = ev->ProgressSent = true;
         seq.Add(ev);
         EXPECT_TRUE(ev->HandleAlways);
         seq.SetTimeOffset(3);
         EXPECT_FALSE(target.RunTimeMatrixSet());
         EXPECT_FALSE(ev->Activated || ev->Deactivated || ev->ProgressSent);
         // Handled always, the waiting inline entity now poses its target at the start of its
         // animation, x = 0.
         e->HandleAlways = true;
         seq.SetTimeOffset(3);
         EXPECT_TRUE(target.RunTimeMatrixSet());  // posed at its start pose
         EXPECT_NEAR(PlacedAt(target).x, 0.0f, 1e-6);
       }},
      {"priority 1 poses before priority 2",
       [] {
         TVELObject target(nullptr);
         TVEMapAnimationSequence seq;
         // Both entities move the same target with a one-second animation, so at offset 1 each
         // applies its full pose in pass order.
         auto* move = AddInline(seq, &target, Moved(1));
         move->Priority = 1;
         TVETransform twice;
         twice.Scale = {2, 2, 2};
         auto* scale = AddInline(seq, &target, twice);
         scale->Priority = 2;
         seq.SetTimeOffset(1);
         // Moved to 1 first, then scaled about the origin: 2. The other way: 1.
         EXPECT_NEAR(PlacedAt(target).x, 2.0f, 1e-5);
         // The order follows priorities and start times changed between frames.
         move->Priority = 3;
         // Priority 3 puts the move after the scale: scaling the origin leaves 0, and moving then
         // gives 1.
         seq.SetTimeOffset(1);
         EXPECT_NEAR(PlacedAt(target).x, 1.0f, 1e-5);
         move->Priority = 2;
         scale->StartTime = -1;  // equal priorities: the earlier start first
         seq.SetTimeOffset(1);
         // Both at priority 2 now, the scale starts earlier and so runs first, and the move last
         // gives 1.
         EXPECT_NEAR(PlacedAt(target).x, 1.0f, 1e-5);
         // Starting at -2, the move is now the earliest and runs first again: 1 scaled by 2 is 2.
         move->StartTime = -2;
         seq.SetTimeOffset(1);
         EXPECT_NEAR(PlacedAt(target).x, 2.0f, 1e-5);
         // An entity put in the place of one removed takes its own place in the order.
         ASSERT_TRUE(seq.Remove(move));
         // Priority 3 puts the new move after the scale, giving 1.
         AddInline(seq, &target, Moved(1))->Priority = 3;
         seq.SetTimeOffset(1);
         EXPECT_NEAR(PlacedAt(target).x, 1.0f, 1e-5);
       }},
      {"reverse plays the animation from its end",
       [] {
         TVELObject target(nullptr);
         TVEMapAnimationSequence seq;
         TVEMapInlineObjectAnimationSequenceEntity* e = AddInline(seq, &target, Moved(2), 2);
         // Reverse changes which end of the animation is played, not the entity's span, so
         // StopTime stays at the duration 2.
         e->Reverse = true;
         EXPECT_EQ(e->StopTime(), 2.0f);
         // At offset 0.5 the reversed animation is at 2 - 0.5 = 1.5 of 2, and the linear move from
         // 0 to 2 puts x at 1.5.
         seq.SetTimeOffset(0.5f);
         EXPECT_NEAR(PlacedAt(target).x, 1.5f, 1e-5);  // animation time 1.5 of 2
       }},
      {"a version 1 record leaves PlayOnStart; records are written as version 2",
       [] {
         // A version 1 record has no PlayOnStart byte, so loading it keeps the value set before.
         const std::string bytes = SequenceFixture("sequence_v1.bin");
         TVEMapAnimationSequence seq;
         seq.PlayOnStart = true;
         TMemoryStream in(bytes);
         seq.LoadFromStream(in, nullptr);
         EXPECT_TRUE(seq.PlayOnStart);
         EXPECT_EQ(seq.Curve, acEaseIn);
         EXPECT_TRUE(seq.Looping);
         EXPECT_TRUE(seq.ResetOnPlay);
         ASSERT_EQ(seq.Count(), 1);
         EXPECT_EQ(seq.Items(0)->StartTime, 3.0f);
         EXPECT_EQ(seq.Items(0)->GetName(), "Dummy");
         // Cleared so the rewritten record shows a 0 PlayOnStart byte.
         seq.PlayOnStart = false;
         TMemoryStream out;
         seq.SaveToStream(out);
         const std::string& saved = out.Bytes();
         // Version 2 adds one byte: the version in byte 0, PlayOnStart at offset 4, and the bytes
         // after it match the version 1 record from its offset 4.
         ASSERT_EQ(saved.size(), bytes.size() + 1);
         EXPECT_EQ(saved[0], 2);
         EXPECT_EQ(saved[4], 0);  // PlayOnStart
         EXPECT_EQ(saved.substr(5), bytes.substr(4));
       }},
      {"a storyboard cleared and given a step works, and frees once",
       [] {
         TVELObject target(nullptr);
         TVEMapObjectAnimation anim;
         // Key 1 of this animation moves to x = 4.
         anim.Items(1)->Transform.Translate = {4, 0, 0};
         auto board = std::make_unique<TVEMapStoryboard>();
         board->Add();
         // Clear after an Add must leave an empty board that can still take new steps.
         board->Clear();
         EXPECT_EQ(board->Count(), 0);
         TVEStoryboardStep* step = board->Add();
         step->StartTime = 1;
         step->AObject = &target;
         step->Animation = &anim;
         // The step starts at 1, so offset 1.5 is half way through the animation and places the
         // target at x = 2.
         board->SetTimeOffset(1.5f);
         EXPECT_NEAR(PlacedAt(target).x, 2.0f, 1e-5);
         TVEMapStoryboard copy;
         // Assign gives the copy steps that point at the same animation object, not at a copy of
         // it.
         copy.Assign(*board);
         EXPECT_EQ(copy.Items(0)->Animation, &anim);
         board->Clear();
         board.reset();  // the sanitizer sees a second free
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Run();
  }
}

// The end of a sequence is asked first of the entity that ran longest the
// frame before; changes since then must still count.
TEST_F(SequenceTest, FinishesWhenTheLatestStopTimeIsPassedAfterChanges) {
  struct Case {
    const char* Name;
    // Between frames 2 and 3: the entity that ran longest at frame 2 (B) and
    // the other (A).
    std::function<void(TVEMapAnimationSequence&, ProbeEntity& a, ProbeEntity& b)> Change;
    // The frame whose Process fires OnFinished; with 0.25 s frames, frame n reaches time 0.25n.
    int FinishingFrame;
  };
  const Case cases[] = {
      {"unchanged: ends with B at 1.0", [](auto&, auto&, auto&) {}, 4},
      {"B shortened, A lengthened: A carries on",
       [](auto&, ProbeEntity& a, ProbeEntity& b) {
         b.StartTime = 0.6f;
         a.StartTime = 1.25f;
       },
       5},
      {"B shortened below the time: ends at once",
       [](auto&, auto&, ProbeEntity& b) { b.StartTime = 0.6f; }, 3},
      {"B removed, A lengthened",
       [](TVEMapAnimationSequence& seq, ProbeEntity& a, ProbeEntity& b) {
         a.StartTime = 1.0f;
         EXPECT_TRUE(seq.Remove(&b));
       },
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TVEMapAnimationSequence seq;
    auto* a = new ProbeEntity;
    // A stops at 0.5 and B at 1.0, so B is the one that ran longest at frame 2, time 0.5.
    a->StartTime = 0.5f;
    auto* b = new ProbeEntity;
    b->StartTime = 1.0f;
    seq.Add(a);
    seq.Add(b);
    // The handler reads frame by reference, so finishedAt records the frame being processed when
    // the sequence ends.
    int finishedAt = 0, frame = 0;
    seq.OnFinished = [&](TVEMapAnimationSequence&) { finishedAt = frame; };
    seq.SetActive(true);
    SequenceTimer timer;
    timer.Frame(0.25);
    // At most six frames, stopping once the sequence is inactive. Unchanged, frame 4 reaches B's
    // stop at 1.0; B at 0.6 with A at 1.25 ends at frame 5 (1.25); B at 0.6 alone is passed at
    // frame 3 (0.75); with B removed, A at 1.0 ends at frame 4.
    for (frame = 1; frame <= 6 && seq.Active(); ++frame) {
      // The change comes before the third Process, right after the frame that last saw B as the
      // longest.
      if (frame == 3) c.Change(seq, *a, *b);
      seq.Process(timer);
    }
    EXPECT_EQ(finishedAt, c.FinishingFrame);
    EXPECT_FALSE(seq.Active());
  }
}

TEST_F(SequenceTest, EventEntityOverItsSpan) {
  EventSink target(nullptr);
  TVEMapAnimationSequence seq;
  auto* ev = new TVEMapEventAnimationSequenceEntity;
  ev->AObject = &target;
  ev->StartTime = 1;
  ev->SetStopTime(3);  // two seconds: local time 0.5 per second
  EXPECT_EQ(ev->TimeScale, 0.5f);
  ev->SetStopTime(1);  // not after the start: no change
  EXPECT_EQ(ev->TimeScale, 0.5f);
  ev->OnActivate = "Go";
  ev->OnProgress = "Tick";
  ev->OnRandomEvent = "Chance";
  ev->OnDeactivate = "Done";
  // draws counts calls to the random source, which always returns 0.4.
  int draws = 0;
  ev->RandomSource = [&] {
    ++draws;
    return 0.4;
  };
  seq.Add(ev);
  // TotalTime is the event entity's stop time, 3.
  EXPECT_EQ(seq.TotalTime(), 3.0f);
  seq.SetActive(true);
  SequenceTimer timer;
  // Eight half-second frames run to time 4, past the stop at 3, so the sequence ends during the
  // loop.
  timer.Frame(0.5);
  for (int i = 0; i < 8; ++i) seq.Process(timer);
  // Progress goes from 0 at the start time 1 to 1 at the stop time 3, a quarter per half-second
  // frame; Go comes before the first tick and Done after the last, with the random event drawn
  // once in between.
  const std::vector<std::string> expected{"Go",       "Tick:0.00", "Tick:0.25", "Tick:0.50", "Chance",
                                          "Tick:0.75", "Tick:1.00", "Done"};
  EXPECT_EQ(target.Events, expected);
  EXPECT_EQ(draws, 1);
  EXPECT_FALSE(seq.Active());

  // Rewound before its start: armed again.
  target.Events.clear();
  // Offset 0.5 lies before the start at 1, which clears Activated.
  seq.SetTimeOffset(0.5f);
  EXPECT_FALSE(ev->Activated);
  seq.SetTimeOffset(4);  // straight past the end: everything once
  EXPECT_EQ(target.Events, (std::vector<std::string>{"Go", "Tick:1.00", "Chance", "Done"}));
  // Jumping over the span draws once more, so two draws in total.
  EXPECT_EQ(draws, 2);

  // Without an object nothing is sent.
  ev->AObject = nullptr;
  target.Events.clear();
  // With no target nothing reaches the sink, even as the span is crossed from 0 to 2.
  seq.SetTimeOffset(0);
  seq.SetTimeOffset(2);
  EXPECT_TRUE(target.Events.empty());
}

TEST_F(SequenceTest, LoadingFailuresKeepWhatWasRead) {
  struct Case {
    const char* File;
    const char* Message;
    int Kept;
  };
  // Each fixture makes LoadFromStream throw an EVEException whose message is compared, and the
  // sequence keeps the entities read before the failure: one for a bad entity, none when the
  // sequence's own version is rejected.
  for (const Case& c : {Case{"sequence_unknown_class.bin", "Unknown animation entity class found", 1},
                        Case{"sequence_entity_v2.bin", "Incompatible stream version", 1},
                        Case{"sequence_v3.bin", "Incompatible stream version", 0}}) {
    SCOPED_TRACE(c.File);
    TMemoryStream in(SequenceFixture(c.File));
    TVEMapAnimationSequence seq;
    // Left as is if nothing is thrown, so a load that succeeds fails the message check.
    std::string message = "no failure";
    try {
      seq.LoadFromStream(in, nullptr);
    } catch (const EVEException& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.Message);
    EXPECT_EQ(seq.Count(), c.Kept);
  }

  // Loaded under a root, a record whose object and animation references cannot be found still
  // yields its entity with both left null, and each miss is written to the captured log.
  TVELObject root(nullptr);
  TMemoryStream in(SequenceFixture("sequence_unresolved.bin"));
  TVEMapAnimationSequence seq;
  seq.LoadFromStream(in, &root);
  ASSERT_EQ(seq.Count(), 1);
  auto* e = dynamic_cast<TVEMapObjectAnimationSequenceEntity*>(seq.Items(0));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->AObject, nullptr);
  EXPECT_EQ(e->Animation, nullptr);
  EXPECT_EQ(testing::CapturedLog::Get().Take(),
            (std::vector<std::string>{"2|Animation Sequence|Unable to locate referenced object",
                                      "2|Animation Sequence|Referenced animation could not be located"}));
}

TEST_F(SequenceTest, EntitiesCopyAndRoundTrip) {
  TVELObject target(nullptr);
  TVEMapAnimationSequence seq;
  seq.Looping = true;
  seq.Curve = acBackOut;
  seq.PlayOnStart = true;
  TVEMapInlineObjectAnimationSequenceEntity* in = AddInline(seq, &target, Moved(3), 2);
  in->Priority = 4;
  in->Reverse = true;
  in->StartTime = 1;
  // Start 1 and stop 5 give a four-second span for a two-second animation, so TimeScale is 2 / 4 =
  // 0.5.
  in->SetStopTime(5);  // two seconds of animation over four
  EXPECT_EQ(in->TimeScale, 0.5f);
  auto* ev = new TVEMapEventAnimationSequenceEntity;
  ev->OnRandomEvent = "Chance";
  seq.Add(ev);
  seq.Add(new TVEMapDummyAnimationSequenceEntity);
  // Adding an entity that is already in the sequence is refused.
  EXPECT_FALSE(seq.Add(ev));
  // The dummy entity reports itself inactive at 0.5.
  EXPECT_FALSE(seq.Items(2)->ActiveAtTime(0.5f));
  // The inline entity is active only inside its span from 1 to 5, and only while it has a target.
  EXPECT_TRUE(in->ActiveAtTime(3));
  EXPECT_FALSE(in->ActiveAtTime(0.5f));
  EXPECT_FALSE(in->ActiveAtTime(6));
  in->AObject = nullptr;
  EXPECT_FALSE(in->ActiveAtTime(3));
  in->AObject = &target;

  TVEMapAnimationSequence copy;
  // Assign copies every entity: the inline entity gets its own animation with the same keys but
  // keeps pointing at the same target.
  copy.Assign(seq);
  ASSERT_EQ(copy.Count(), 3);
  auto* c0 = dynamic_cast<TVEMapInlineObjectAnimationSequenceEntity*>(copy.Items(0));
  ASSERT_NE(c0, nullptr);
  EXPECT_TRUE(c0->Reverse);
  EXPECT_EQ(c0->AObject, &target);
  EXPECT_EQ(c0->Animation().Items(1)->Transform.Translate.x, 3.0f);
  EXPECT_NE(&c0->Animation(), &in->Animation());
  EXPECT_EQ(dynamic_cast<TVEMapEventAnimationSequenceEntity&>(*copy.Items(1)).OnRandomEvent, "Chance");
  EXPECT_TRUE(copy.Looping && copy.PlayOnStart);

  // Written and read under a root that holds the target.
  TVELObject root(nullptr);
  // The target is given a new GUID and put under root, so the saved record refers to it by id and
  // loading under root finds it again.
  auto* placed = new TVELObject(nullptr);
  TGUID id;
  VEUniqueID::CreateNew(id);
  placed->SetGUID(id);
  placed->SetParent(&root);
  in->AObject = placed;
  TMemoryStream s;
  seq.SaveToStream(s);
  // Rewound so the record is read from its start.
  s.SetPosition(0);
  TVEMapAnimationSequence back;
  back.LoadFromStream(s, &root);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Items(0)->AObject, placed);
  EXPECT_EQ(back.Items(0)->Priority, 4);
  EXPECT_EQ(back.Items(0)->TimeScale, 0.5f);
  EXPECT_EQ(back.Curve, acBackOut);
  EXPECT_EQ(back.Items(2)->GetName(), "Dummy");
  TMemoryStream again;
  back.SaveToStream(again);
  // Saving the loaded sequence again gives the same bytes, so every saved field survives the round
  // trip.
  EXPECT_EQ(again.Bytes(), s.Bytes());
}

TEST_F(SequenceTest, LibraryProcessesEverySequence) {
  TVEMapAnimationSequenceLib lib;
  TVELObject a(nullptr), b(nullptr);
  TVEMapAnimationSequence* first = lib.Add();
  first->SetName("Open");
  AddInline(*first, &a, Moved(1));
  TVEMapAnimationSequence* second = lib.Add();
  AddInline(*second, &b, Moved(1));
  // The name "Open" is taken, so the library offers "Open1".
  EXPECT_EQ(lib.GetUnusedName("Open"), "Open1");
  EXPECT_EQ(lib.IndexOf("Open"), 0);
  first->SetActive(true);
  SequenceTimer timer;
  timer.Frame(0.25);
  // Only the active sequence moves: a is a quarter of the way through its one-second move, and b
  // is never posed.
  lib.Process(timer);
  EXPECT_NEAR(PlacedAt(a).x, 0.25f, 1e-5);
  EXPECT_FALSE(b.RunTimeMatrixSet());
  // Removing the sequence also drops its name from the lookup.
  EXPECT_TRUE(lib.Remove(first));
  EXPECT_EQ(lib.Count(), 1);
  EXPECT_EQ(lib.IndexOf("Open"), -1);
}

// A sequence's handler may delete the sequence (a script frees its Sender):
// nothing reads it afterwards, and the library still steps every other
// sequence in that frame.
TEST_F(SequenceTest, AHandlerMayDeleteItsSequence) {
  using Event = std::function<void(TVEMapAnimationSequence&)> TVEMapAnimationSequence::*;
  // Each case installs a library-removing handler in one event slot, picked through a pointer to
  // member, and checks that it runs once and that the other sequence still moves in the same
  // frame.
  const struct {
    const char* Name;
    Event In;
    bool Looping;
    bool ActiveFirst;
    std::function<void(TVEMapAnimationSequence&)> Start;  // before the library's frame
  } cases[] = {
      {"OnPlay", &TVEMapAnimationSequence::OnPlay, false, false,
       [](TVEMapAnimationSequence& s) { s.SetActive(true); }},
      {"OnStop", &TVEMapAnimationSequence::OnStop, false, true,
       [](TVEMapAnimationSequence& s) { s.SetActive(false); }},
      {"OnFinished", &TVEMapAnimationSequence::OnFinished, false, true, [](TVEMapAnimationSequence&) {}},
      {"OnFinished, looping", &TVEMapAnimationSequence::OnFinished, true, true, [](TVEMapAnimationSequence&) {}},
      {"OnReset, looping", &TVEMapAnimationSequence::OnReset, true, true, [](TVEMapAnimationSequence&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TVEMapAnimationSequenceLib lib;
    TVELObject moved(nullptr);
    TVEMapAnimationSequence* doomed = lib.Add();
    TVEMapAnimationSequence* other = lib.Add();
    AddInline(*other, &moved, Moved(1));
    // The doomed sequence has no entities, so if active it finishes on its first frame, and
    // looping turns that finish into a reset.
    doomed->Looping = c.Looping;
    doomed->ResetOnPlay = true;
    // Set before the handler is installed, so events from this call cannot reach it; only Start
    // and the library's frame can.
    doomed->SetActive(c.ActiveFirst);
    other->SetActive(true);
    std::vector<std::string> log;
    // The handler removes s from inside its own event, so the library must not touch s afterwards.
    doomed->*c.In = [&lib, &log](TVEMapAnimationSequence& s) {
      EXPECT_TRUE(lib.Remove(&s));
      log.push_back("deleted");
    };
    SequenceTimer timer;
    timer.Frame(0.25);
    c.Start(*doomed);
    lib.Process(timer);
    // Exactly one deletion: the handler must not fire twice, and nothing may run on the removed
    // sequence.
    EXPECT_EQ(log, std::vector<std::string>{"deleted"});
    EXPECT_EQ(lib.Count(), 1);
    EXPECT_EQ(lib.Items(0), other);
    // The other sequence is still stepped by 0.25 in the frame the doomed one was removed.
    EXPECT_NEAR(PlacedAt(moved).x, 0.25f, 1e-5);
  }
}

// Writes down the events it is sent and runs a handler once, on one event.
class HandlingSink : public TVELObject {
 public:
  using TVELObject::TVELObject;
  bool SendEvent(std::string_view event) override { return Handle(event); }
  // Both forms ignore the argument and go through Handle.
  bool SendEvent(std::string_view event, TVEComponentObject*) override { return Handle(event); }
  std::string On;
  std::function<void()> Run;
  std::vector<std::string> Events;

 private:
  bool Handle(std::string_view event) {
    Events.emplace_back(event);
    // std::exchange empties Run before calling the function it held, so the handler runs at most
    // once even if it causes further events, and the call runs on the moved-out function while Run
    // is empty.
    if (event == On && Run) std::exchange(Run, nullptr)();
    return false;
  }
};

// An event entity's handler may delete entities of its sequence (another
// one, before or after it in the pass, itself, all) or the sequence: the
// pass goes on without them and touches none of them again.
TEST_F(SequenceTest, AnEventHandlerMayDeleteEntities) {
  // The five things a handler may delete: the entity before the event entity in the pass, the one
  // after it, the event entity itself, every entity, or the whole sequence.
  enum Victim { kEarlier, kLater, kItself, kAll, kSequence };
  const struct {
    const char* Name;
    const char* On;
    Victim Gone;
    float EarlierAt, LaterAt;  // where the entities before and after it placed their objects
    std::vector<std::string> Events;
  } cases[] = {
      {"a later entity", "Go", kLater, 1, 0, {"Go", "Tick", "Tick", "Done"}},
      {"an earlier entity", "Go", kEarlier, 0.5f, 1, {"Go", "Tick", "Tick", "Done"}},
      {"itself on activation", "Go", kItself, 1, 1, {"Go"}},
      {"itself on progress", "Tick", kItself, 1, 1, {"Go", "Tick"}},
      {"itself on deactivation", "Done", kItself, 1, 1, {"Go", "Tick", "Tick", "Done"}},
      {"every entity", "Tick", kAll, 0.5f, 0, {"Go", "Tick"}},
      {"the sequence", "Go", kSequence, 0.5f, 0, {"Go"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TVEMapAnimationSequenceLib lib;
    TVEMapAnimationSequence* seq = lib.Add();
    TVELObject earlierObject(nullptr), laterObject(nullptr);
    HandlingSink sink(nullptr);
    TVEMapInlineObjectAnimationSequenceEntity* earlier = AddInline(*seq, &earlierObject, Moved(1));
    TVEMapInlineObjectAnimationSequenceEntity* later = AddInline(*seq, &laterObject, Moved(1));
    auto* ev = new TVEMapEventAnimationSequenceEntity;
    ev->AObject = &sink;
    ev->OnActivate = "Go";
    ev->OnProgress = "Tick";
    ev->OnDeactivate = "Done";
    // A fixed draw keeps every run repeatable.
    ev->RandomSource = [] { return 0.9; };
    seq->Add(ev);
    // Priorities 0, 1 and 2 fix the pass order as earlier, event entity, later, all starting at 0.
    earlier->Priority = 0;
    ev->Priority = 1;
    later->Priority = 2;
    sink.On = c.On;
    // The victim is chosen per case and removed only once, on the first event named in On.
    sink.Run = [&, gone = c.Gone] {
      switch (gone) {
        case kEarlier: EXPECT_TRUE(seq->Remove(earlier)); break;
        case kLater: EXPECT_TRUE(seq->Remove(later)); break;
        case kItself: EXPECT_TRUE(seq->Remove(ev)); break;
        case kAll: seq->Clear(); break;
        case kSequence: EXPECT_TRUE(lib.Remove(seq)); break;
      }
    };
    seq->SetActive(true);
    SequenceTimer timer;
    timer.Frame(0.5);
    // Three half-second frames: each inline move is half done after the first and complete after
    // the second, so a deletion at the first Go leaves a removed earlier entity's object at 0.5
    // and a later one's never posed at 0.
    for (int i = 0; i < 3; ++i) lib.Process(timer);
    EXPECT_EQ(sink.Events, c.Events);
    EXPECT_NEAR(PlacedAt(earlierObject).x, c.EarlierAt, 1e-5);
    EXPECT_NEAR(PlacedAt(laterObject).x, c.LaterAt, 1e-5);
    // Once the sequence itself is removed, seq is no longer read.
    EXPECT_EQ(lib.Count(), c.Gone == kSequence ? 0 : 1);
    if (c.Gone != kSequence) {
      // Entities left: none after Clear, otherwise two of the three.
      EXPECT_EQ(seq->Count(), c.Gone == kAll ? 0 : 2);
    }
  }
}

// Writes down what the sequence object sends itself.
class SequenceObjectSink : public TVELObjectAnimationSequence {
 public:
  using TVELObjectAnimationSequence::TVELObjectAnimationSequence;
  bool SendEvent(std::string_view event, TVEComponentObject* argument) override {
    // The argument is tagged :own when it is this object's own sequence, so the test sees which
    // sequence each event is about.
    Events.push_back(std::string(event) + (argument == &Sequence() ? ":own" : ":other"));
    return false;
  }
  std::vector<std::string> Events;
};

TEST_F(SequenceTest, SequenceObjectLivesInTheLevelLibrary) {
  TVEEngineData engine{nullptr, true};
  TVELevel level;
  TVEMapAnimationSequenceLib& lib = *level.AnimationSequences;
  {
    // No current level: a sequence of its own.
    SequenceObjectSink alone(&engine);
    // Without a current level the object keeps a sequence outside the library, and activating it
    // already sends OnAnimationPlay.
    EXPECT_EQ(lib.Count(), 0);
    alone.Sequence().SetActive(true);
    EXPECT_EQ(alone.Events, (std::vector<std::string>{"OnAnimationPlay:own"}));
  }
  // With a level set, each new sequence object puts its sequence into that level's library.
  engine.Level = &level;
  {
    SequenceObjectSink placed(&engine);
    ASSERT_EQ(lib.Count(), 1);
    EXPECT_EQ(lib.Items(0), &placed.Sequence());
    placed.Sequence().SetActive(true);
    SequenceTimer timer;
    timer.Frame(0.1);
    // One frame of an empty sequence plays, finishes and stops it, and Reset then sends the reset
    // event.
    lib.Process(timer);
    placed.Sequence().Reset();
    EXPECT_EQ(placed.Events, (std::vector<std::string>{"OnAnimationPlay:own", "OnAnimationFinished:own",
                                                       "OnAnimationStop:own", "OnAnimationReset:own"}));

    test::TVERecordingPropertyEditor editor;
    // The published properties show the sequence under Base/Sequence and remove the Rendering,
    // Collision, Transform and Texture categories.
    placed.PublishProperties(nullptr, editor);
    const test::TRecordedEntry* entry = editor.Find("Base/Sequence");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Line, "property Base/Sequence 0 TVEMapAnimationSequence");
    EXPECT_EQ(entry->Value, &placed.Sequence());
    const std::vector<std::string> lines = editor.Lines();
    for (const char* category : {"Rendering", "Collision", "Transform", "Texture"})
      EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("remove ") + category), lines.end()) << category;
  }
  EXPECT_EQ(lib.Count(), 0);  // removed with its object
  // engine was declared before level and outlives it, so its level pointer is cleared here.
  engine.Level = nullptr;
}

TEST_F(SequenceTest, SequenceObjectRecordsResolveInTheirTree) {
  TMemoryStream in(SequenceFixture("level_tree.bin"));
  // FromStream reads the whole tree and resolves the sequence object's record against it, so
  // nothing is left pending.
  std::unique_ptr<TVELObject> root = TVELObject::FromStream(in, nullptr, nullptr);
  // The three children are the target, the animation object the entity refers to, and the sequence
  // object.
  ASSERT_EQ(root->Count(), 3);
  TVELObject* target = root->Items(0);
  auto* anim = dynamic_cast<TVELObjectAnimation*>(root->Items(1));
  auto* object = dynamic_cast<TVELObjectAnimationSequence*>(root->Items(2));
  ASSERT_TRUE(anim && object);
  EXPECT_FALSE(object->HasPendingRecord());
  TVEMapAnimationSequence& seq = object->Sequence();
  EXPECT_TRUE(seq.PlayOnStart);
  ASSERT_EQ(seq.Count(), 2);
  auto* e = dynamic_cast<TVEMapObjectAnimationSequenceEntity*>(seq.Items(0));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->AObject, target);
  EXPECT_EQ(e->Animation, anim);
  EXPECT_EQ(e->GetName(), "Slide");
  EXPECT_EQ(seq.Items(1)->AObject, target);
  EXPECT_EQ(seq.TotalTime(), 2.0f);
  // At offset 1 the sequence places the target at x = 2.
  seq.SetTimeOffset(1);
  EXPECT_NEAR(PlacedAt(*target).x, 2.0f, 1e-5);

  // Saved and read again: the same references.
  TMemoryStream out;
  // Saved and read again from the start, the entity refers to the new tree's first child, not the
  // old one.
  root->SaveToStream(out, false);
  out.SetPosition(0);
  std::unique_ptr<TVELObject> again = TVELObject::FromStream(out, nullptr, nullptr);
  auto& seq2 = dynamic_cast<TVELObjectAnimationSequence&>(*again->Items(2)).Sequence();
  ASSERT_EQ(seq2.Count(), 2);
  EXPECT_EQ(seq2.Items(0)->AObject, again->Items(0));

  // A duplicate keeps its own sequence with the same entities.
  std::unique_ptr<TVELObject> dup = object->Duplicate();
  // The duplicate has its own sequence holding two entities.
  auto& seq3 = dynamic_cast<TVELObjectAnimationSequence&>(*dup).Sequence();
  EXPECT_NE(&seq3, &seq);
  EXPECT_EQ(seq3.Count(), 2);

  // A record read but not resolved yet is written back as read.
  TMemoryStream raw(SequenceFixture("level_tree.bin"));
  TVELoadContext context{&raw, nullptr, nullptr, false, 0};
  // Read through ReadObject with this context, the record stays pending and is not resolved.
  std::unique_ptr<TVELObject> unresolved = TVELObject::ReadObject(context, false);
  EXPECT_TRUE(dynamic_cast<TVELObjectAnimationSequence&>(*unresolved->Items(2)).HasPendingRecord());
  TMemoryStream kept;
  // Saving writes the pending record unchanged, so reading it back through FromStream resolves
  // both entities.
  unresolved->SaveToStream(kept, false);
  kept.SetPosition(0);
  std::unique_ptr<TVELObject> later = TVELObject::FromStream(kept, nullptr, nullptr);
  EXPECT_EQ(dynamic_cast<TVELObjectAnimationSequence&>(*later->Items(2)).Sequence().Count(), 2);
}

TEST_F(SequenceTest, SequenceObjectFromAnObjectFile) {
  // A deflated stream does not tell its bytes left: the record is read in blocks.
  const std::string url = "file:///" + (std::filesystem::path(VX_ANIMATION_FIXTURES) / "level_tree.vobj").string();
  // FromNode loads the same tree from a file URL, and references resolve to the first and second
  // children as with the raw record.
  std::unique_ptr<TVELObject> root = TVELObject::FromNode(url, nullptr, nullptr);
  ASSERT_NE(root, nullptr);
  auto& seq = dynamic_cast<TVELObjectAnimationSequence&>(*root->Items(2)).Sequence();
  ASSERT_EQ(seq.Count(), 2);
  EXPECT_EQ(seq.Items(0)->AObject, root->Items(0));
  EXPECT_EQ(dynamic_cast<TVEMapObjectAnimationSequenceEntity&>(*seq.Items(0)).Animation, root->Items(1));
}

TEST_F(SequenceTest, SequenceObjectRecordLengths) {
  TMemoryStream longer(SequenceFixture("sequence_object_long.bin"));
  // The sequence_object_long record is rejected with EReadError.
  EXPECT_THROW(TVELObject::FromStream(longer, nullptr, nullptr), EReadError);
  TMemoryStream empty(SequenceFixture("sequence_object_empty.bin"));
  // An empty record loads as a sequence object with nothing pending and no entities.
  std::unique_ptr<TVELObject> o = TVELObject::FromStream(empty, nullptr, nullptr);
  auto& object = dynamic_cast<TVELObjectAnimationSequence&>(*o);
  EXPECT_FALSE(object.HasPendingRecord());
  EXPECT_EQ(object.Sequence().Count(), 0);
}

}  // namespace
}  // namespace vesk
