// The entry list, manager and zone listener over frames, and trigger zones:
// their frame events, shape tests and records.
#include <gtest/gtest.h>

#include <utility>

#include <functional>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/engine/collision/VECollisionManager.h"
#include "Engine/qel/QelClassRegistry.h"
#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/collision/VELevelZone.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VETimers.h"

using namespace vesk;

namespace {

// A timer whose smoothed delta is exactly the value given, negative too.
class TSetTimer : public TVEPerfTimer {
 public:
  explicit TSetTimer(double seconds) {
    MaxDelta = 0;
    for (int i = 0; i < 4; ++i) Update(seconds);
  }
  void Tick() override {}
  std::int64_t Counter() const override { return 0; }
  std::int64_t ToMicroseconds(std::int64_t count) const override { return count; }
};

// Counts its frames and keeps the gravity step it was given.
class TCountingEntry : public TVECollisionPoint {
 public:
  bool Process(const TVECollisionTree&, const TVEPerfTimer&) override {
    ++Frames;
    Step = GravityStep;
    return false;
  }
  int Frames = 0;
  TGLVectorf3 Step{};
};

bool Near(const TGLVectorf3& a, const TGLVectorf3& b) {
  return std::abs(a.x - b.x) < 1e-6f && std::abs(a.y - b.y) < 1e-6f && std::abs(a.z - b.z) < 1e-6f;
}

}  // namespace

// Each delta maps to the factor gravity is scaled by. The factor follows the delta up to 0.035,
// and a zero or negative delta gives zero. For example, 0.2 is held to 0.035, so gravity {0,-10,2}
// gives a step of {0,-0.35,0.07}.
TEST(CollisionEntryList, GravityStepIsTheFrameDeltaClamped) {
  struct Case {
    double delta;
    float factor;
  } cases[] = {{0.2, 0.035f}, {0.01, 0.01f}, {-0.1, 0.0f}, {0.0, 0.0f}};
  TVECollisionTree tree;
  const TGLVectorf3 gravity{0, -10, 2};
  for (const Case& c : cases) {
    // A fresh manager and entry for each case, so Frames counts only this case's single Process
    // call.
    TVECollisionManager manager(&tree);
    TCountingEntry entry;
    manager.Entries().Add(&entry);
    TSetTimer timer(c.delta);
    // One Process call is one frame. The entry list hands each entry the tree the manager was
    // built with.
    manager.Entries().Process(gravity, *manager.Tree(), timer);
    EXPECT_EQ(entry.Frames, 1);
    EXPECT_TRUE(Near(entry.Step, Vec3Scale(gravity, c.factor))) << c.delta;
  }
}

// Adding the same entry twice gives the entry list two slots, but the listener ignores the second
// Add. Processing the list steps the one object once per slot, and Remove takes out only one of
// the slots.
TEST(CollisionEntryList, HoldsDuplicatesWhereTheListenerHoldsOne) {
  TVECollisionTree tree;
  TSetTimer timer(0.1);
  TVECollisionEntries list;
  TVECollisionEntryListener listener;
  TCountingEntry entry;
  list.Add(&entry);
  list.Add(&entry);
  listener.Add(&entry);
  listener.Add(&entry);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(listener.Count(), 1);
  list.Process({0, -1, 0}, tree, timer);
  EXPECT_EQ(entry.Frames, 2);
  list.Remove(&entry);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0), &entry);
}

// A step's handler may free its own entry, or take another out of the list:
// every entry still listed gets its step, none that left is touched.
TEST(CollisionEntryList, HandlersChangingTheListDuringAStepSkipNoEntry) {
  // std::exchange moves Act into a local before calling it. The action therefore runs only once,
  // and it still lives while it frees the very entry whose member held it.
  struct TActingEntry : TCountingEntry {
    std::function<void()> Act;
    bool Process(const TVECollisionTree& tree, const TVEPerfTimer& timer) override {
      TCountingEntry::Process(tree, timer);
      if (auto act = std::exchange(Act, nullptr)) act();
      return false;
    }
  };
  // Expected frames follow the walk order. In "last removes the first", the first had already
  // stepped, so it keeps 1. In "first removes the last", the last was gone before its turn, so it
  // stays at 0.
  const struct {
    const char* name;
    int actor;          // the entry whose step acts
    bool freeSelf;      // else it removes the entry at target
    int target;
    std::vector<int> frames;  // of entries 0..2 after one walk, -1 for freed
  } cases[] = {
      {"first frees itself", 0, true, 0, {-1, 1, 1}},
      {"middle frees itself", 1, true, 1, {1, -1, 1}},
      {"last removes the first", 2, false, 0, {1, 1, 1}},
      {"first removes the last", 0, false, 2, {1, 1, 0}},
      {"middle removes the first", 1, false, 0, {1, 1, 1}},
  };
  TVECollisionTree tree;
  TSetTimer timer(0.01);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVECollisionEntries list;
    std::vector<std::unique_ptr<TActingEntry>> entries;
    for (int i = 0; i < 3; ++i) {
      entries.push_back(std::make_unique<TActingEntry>());
      list.Add(entries.back().get());
    }
    // Both lambdas capture entries and the case by reference; both outlive the Process call below.
    // Resetting the unique_ptr destroys the entry during its own step.
    if (c.freeSelf)
      entries[c.actor]->Act = [&entries, &c] { entries[c.actor].reset(); };
    else
      entries[c.actor]->Act = [&list, &entries, &c] { list.Remove(entries[c.target].get()); };
    list.Process({0, -1, 0}, tree, timer);
    // A freed slot reads as -1, so it can be compared with the -1 markers in the case table.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(entries[i] ? entries[i]->Frames : -1, c.frames[i]) << i;
  }
}

// The entry list throws ERangeError for any index outside 0..Count-1, for Items and Delete alike.
// The listener answers nullptr for the same indexes instead.
TEST(CollisionEntryList, IndexErrorsAndNilOutsideTheListener) {
  TVECollisionEntries list;
  TVECollisionEntryListener listener;
  TCountingEntry entry;
  list.Add(&entry);
  listener.Add(&entry);
  EXPECT_THROW(list.Items(1), ERangeError);
  EXPECT_THROW(list.Items(-1), ERangeError);
  EXPECT_THROW(list.Delete(1), ERangeError);
  EXPECT_EQ(listener.Items(-1), nullptr);
  EXPECT_EQ(listener.Items(1), nullptr);
  EXPECT_EQ(listener.Items(0), &entry);
  EXPECT_EQ(listener.IndexOf(&entry), 0);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 0);
}

// Add sets the entry's OnDestroy hook. After Remove the entry list leaves it set, while the
// listener clears it on both Remove and Clear.
TEST(CollisionEntryList, OnDestroyHooksAsScriptsSeeThem) {
  TVECollisionEntries list;
  TVECollisionEntryListener listener;
  TCountingEntry a, b, c;
  list.Add(&a);
  EXPECT_TRUE(a.OnDestroy);
  list.Remove(&a);
  EXPECT_TRUE(a.OnDestroy);  // the entry list leaves its hook
  listener.Add(&b);
  listener.Add(&c);
  EXPECT_TRUE(b.OnDestroy);
  listener.Remove(&b);
  EXPECT_FALSE(b.OnDestroy);
  listener.Clear();
  EXPECT_FALSE(c.OnDestroy);
  EXPECT_EQ(listener.Count(), 0);
}

// Freeing an entry must take it out of every holder: the entry list, the listener, and the zone's
// inside and frame lists.
TEST(CollisionEntryList, DestroyedEntryLeavesEveryContainer) {
  TVECollisionTree tree;
  TSetTimer timer(0.1);
  TVECollisionEntries list;
  TVECollisionEntryListener listener;
  TVELinkedList zones;
  TVELSphereZone zone(nullptr);
  zone.Radius = 1;
  zones.Add(&zone);
  TCountingEntry kept;
  list.Add(&kept);
  {
    auto doomed = std::make_unique<TCountingEntry>();
    list.Add(doomed.get());
    listener.Add(doomed.get());  // the listener's hook is the last one
    listener.Add(&kept);
    // After one listener pass, both entries are counted inside the radius-1 zone.
    listener.Process(zones);
    EXPECT_EQ(zone.InsideList().Count(), 2);
  }
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(listener.Count(), 1);
  EXPECT_EQ(zone.InsideList().Count(), 1);
  // The zone's frame list also keeps only the surviving entry.
  EXPECT_EQ(zone.FrameList().Count(), 1);
  // Over the next frames nothing reads the freed entry (AddressSanitizer).
  for (int i = 0; i < 2; ++i) {
    list.Process({0, -1, 0}, tree, timer);
    listener.Process(zones);
  }
  // The kept entry steps once per loop pass, so two passes give 2 frames.
  EXPECT_EQ(kept.Frames, 2);
}

// The hook ends up set by the last container that added the entry. Here that is the inner entry
// list, whose Clear leaves its hook in place after the list itself is gone.
TEST(CollisionEntryList, HookOutlivingItsContainerDoesNothing) {
  auto entry = std::make_unique<TCountingEntry>();
  {
    TVECollisionEntries list;
    list.Add(entry.get());
  }
  {
    TVECollisionEntryListener listener;
    TVECollisionEntries list;
    list.Add(entry.get());
    list.Remove(entry.get());
    listener.Add(entry.get());
    listener.Remove(entry.get());
    list.Add(entry.get());
    list.Clear();
  }
  // The hook must still be set here, or the reset below would not exercise a hook from a destroyed
  // list.
  ASSERT_TRUE(entry->OnDestroy);
  entry.reset();  // the dead list's hook runs against nothing (AddressSanitizer)
}

// ---- zones over frames

namespace {

// The log replaces the zone's event handler. It drops the 11-character "OnCollision" prefix, so
// "OnCollisionEnter" is logged as "Enter". Names.at throws for an entry missing from the map, so
// an event naming a freed or unknown entry fails the test.
struct TEventLog {
  explicit TEventLog(TVELZone& zone) {
    zone.OnCollisionEvent = [this](TVELZone&, std::string_view event, TVECollisionEntry* entry) {
      Lines.push_back(std::string(event.substr(11)) + ":" + Names.at(entry));
    };
  }
  std::map<TVECollisionEntry*, std::string> Names;
  std::vector<std::string> Lines;
};

// One sphere zone of radius 1 at the origin, the zone list and a listener.
struct TOneZone {
  TOneZone() {
    Zone.Radius = 1;
    Zones.Add(&Zone);
  }
  // Zone is declared before Zones, so it is built before, and destroyed after, the list that
  // points at it.
  TVELSphereZone Zone{nullptr};
  TVELinkedList Zones;
  TVECollisionEntryListener Listener;
};

// Entries p and q in a listener, and the events of several zones logged as
// "<zone> <event>:<entry>".
struct TTwoEntries {
  // P is added before Q, which fixes the listener order that the expected event lines rely on.
  explicit TTwoEntries(TVECollisionEntryListener& listener) {
    listener.Add(&P);
    listener.Add(&Q);
  }
  // After logging, `then` runs with the event name.
  void Log(TVELZone& zone, const std::string& name, std::function<void(std::string_view)> then = {}) {
    // name and then are captured by value, so the handler keeps them after Log returns. Any entry
    // other than P is logged as "q".
    zone.OnCollisionEvent = [this, name, then](TVELZone&, std::string_view event, TVECollisionEntry* entry) {
      Lines.push_back(name + " " + std::string(event.substr(11)) + ":" + (entry == &P ? "p" : "q"));
      if (then) then(event);
    };
  }
  TVECollisionPoint P, Q;
  std::vector<std::string> Lines;
};

}  // namespace

TEST(TriggerZone, EventsOverFrames) {
  const TGLVectorf3 in{0.5f, 0, 0}, out{5, 0, 0};
  // The expected lines show the frame order: Enter events in listener order, then Stay events in
  // reverse order, with a newly entered entry also getting Stay in the same frame. In "one of two
  // leaves", frame 0 is Enter:a, Enter:b, Stay:b, Stay:a.
  struct Case {
    const char* name;
    // Per frame the places of entries a and b.
    std::vector<std::pair<TGLVectorf3, TGLVectorf3>> frames;
    std::vector<std::vector<std::string>> events;
  } cases[] = {
      {"three frames inside, then out",
       {{in, out}, {in, out}, {in, out}, {out, out}, {out, out}},
       {{"Enter:a", "Stay:a"}, {"Stay:a"}, {"Stay:a"}, {"Exit:a"}, {}}},
      {"one of two leaves",
       {{in, in}, {out, in}},
       {{"Enter:a", "Enter:b", "Stay:b", "Stay:a"}, {"Exit:a", "Stay:b"}}},
      {"back in after leaving", {{in, out}, {out, out}, {in, out}}, {{"Enter:a", "Stay:a"}, {"Exit:a"}, {"Enter:a", "Stay:a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOneZone one;
    TVELSphereZone& zone = one.Zone;
    TVECollisionEntryListener& listener = one.Listener;
    TVECollisionPoint a, b;
    listener.Add(&a);
    listener.Add(&b);
    TEventLog log(zone);
    log.Names = {{&a, "a"}, {&b, "b"}};
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
      a.Position = c.frames[f].first;
      b.Position = c.frames[f].second;
      // The log is cleared before each frame, so each frame is compared only with its own events.
      log.Lines.clear();
      listener.Process(one.Zones);
      EXPECT_EQ(log.Lines, c.events[f]) << "frame " << f;
    }
  }
}

// A zone's component events name the entry under its kind's class, the
// object argument a script handler gets; an entry the host's handler
// destroyed is named by none.
TEST(TriggerZone, ComponentEventsNameTheEntryUnderItsClass) {
  // The zone records every component event instead of dispatching it. The using-declaration keeps
  // the base class's other SendEvent overloads visible beside this override.
  struct TNamingZone : TVELSphereZone {
    using TVELSphereZone::TVELSphereZone;
    using TVELSphereZone::SendEvent;
    bool SendEvent(std::string_view event, const TVEEventObject& argument) override {
      Heard.push_back({std::string(event), argument.Object, argument.HostClass});
      return true;
    }
    struct THeard {
      std::string Event;
      void* Object;
      const TQelNativeClass* HostClass;
      bool operator==(const THeard&) const = default;
    };
    std::vector<THeard> Heard;
  };
  TNamingZone zone(nullptr);
  zone.Radius = 1;
  TVELinkedList zones;
  zones.Add(&zone);
  TVECollisionEntryListener listener;
  TVECollisionPoint point;
  TVECollisionSphere sphere;
  auto box = std::make_unique<TVECollisionAABB>();
  box->Size = {0.1f, 0.1f, 0.1f};
  // The three entries are of three kinds, so each event can be checked against its own class:
  // Point, Sphere or AABB.
  for (TVECollisionEntry* e : std::initializer_list<TVECollisionEntry*>{&point, &sphere, box.get()}) listener.Add(e);
  using H = TNamingZone::THeard;
  const auto* P = &VECollisionClasses::Point;
  const auto* S = &VECollisionClasses::Sphere;
  const auto* B = &VECollisionClasses::AABB;
  listener.Process(zones);
  EXPECT_EQ(zone.Heard, (std::vector<H>{{"OnCollisionEnter", &point, P},
                                        {"OnCollisionEnter", &sphere, S},
                                        {"OnCollisionEnter", box.get(), B},
                                        {"OnCollisionStay", box.get(), B},
                                        {"OnCollisionStay", &sphere, S},
                                        {"OnCollisionStay", &point, P}}));
  zone.Heard.clear();
  // Moving the sphere to x 5 puts it outside the radius-1 zone. It gets Exit, and the other two
  // keep Stay in reverse listener order.
  sphere.Position = {5, 0, 0};
  listener.Process(zones);
  EXPECT_EQ(zone.Heard, (std::vector<H>{{"OnCollisionExit", &sphere, S},
                                        {"OnCollisionStay", box.get(), B},
                                        {"OnCollisionStay", &point, P}}));
  // The host hears first; freeing the box there leaves no event naming it.
  zone.OnCollisionEvent = [&](TVELZone&, std::string_view, TVECollisionEntry* entry) {
    // Freeing the box inside the host handler happens before any component event for it. The test
    // expects only the point's Stay to reach SendEvent.
    if (entry == box.get()) box.reset();
  };
  zone.Heard.clear();
  listener.Process(zones);
  EXPECT_EQ(box, nullptr);
  EXPECT_EQ(zone.Heard, (std::vector<H>{{"OnCollisionStay", &point, P}}));
  // The class a point entry is reported under has the plain Entry class as its parent.
  EXPECT_EQ(VECollisionClasses::Of(point).Parent, &VECollisionClasses::Entry);
}

// A point in a cube zone is destroyed twice over: once between frames, with no Exit raised for it,
// and once from its own Exit handler.
TEST(TriggerZone, DestroyedEntryRaisesNothing) {
  TVELCubeZone zone(nullptr);
  zone.Size = {1, 1, 1};
  TVELinkedList zones;
  zones.Add(&zone);
  TVECollisionEntryListener listener;
  TEventLog log(zone);
  auto doomed = std::make_unique<TVECollisionPoint>();
  TVECollisionPoint kept;
  log.Names = {{doomed.get(), "doomed"}, {&kept, "kept"}};
  listener.Add(doomed.get());
  listener.Add(&kept);
  listener.Process(zones);
  // Destroyed between frames, then from its own Exit handler.
  doomed.reset();
  log.Lines.clear();
  listener.Process(zones);
  // The entry freed between frames leaves silently; only the kept entry's Stay is logged.
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"Stay:kept"}));
  log.Lines.clear();
  auto second = std::make_unique<TVECollisionPoint>();
  log.Names[second.get()] = "second";
  listener.Add(second.get());
  listener.Process(zones);
  zone.OnCollisionEvent = [&](TVELZone&, std::string_view event, TVECollisionEntry* entry) {
    log.Lines.push_back(std::string(event.substr(11)) + ":" + log.Names.at(entry));
    // The handler logs each event first, then frees the second entry on its own Exit, so the Exit
    // line is still recorded.
    if (event == "OnCollisionExit" && entry == second.get()) second.reset();
  };
  // Moving the entry to {9,9,9} takes it well outside the cube, so the next pass raises its Exit.
  second->Position = {9, 9, 9};
  log.Lines.clear();
  listener.Process(zones);
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"Exit:second", "Stay:kept"}));
  EXPECT_EQ(zone.InsideList().Count(), 1);
  EXPECT_EQ(listener.Count(), 1);
}

// A zone's handler that frees an entry or takes one out of the listener: the
// entries still listed each get their step in that frame, none that left is
// touched (an index walk skipped the one after it).
TEST(TriggerZone, HandlerChangingTheEntriesSkipsNoEntry) {
  // "first frees the last" frees c during a's Enter, before c's own turn, so c never appears. The
  // two "frees itself" cases lose the actor's Stay but keep everyone else's.
  const struct {
    const char* name;
    const char* actor;  // the entry whose Enter acts
    const char* target;
    bool free;  // else the listener's Remove
    std::vector<std::string> events;
  } cases[] = {
      {"first frees itself", "a", "a", true, {"Enter:a", "Enter:b", "Enter:c", "Stay:c", "Stay:b"}},
      {"middle frees itself", "b", "b", true, {"Enter:a", "Enter:b", "Enter:c", "Stay:c", "Stay:a"}},
      {"first frees the last", "a", "c", true, {"Enter:a", "Enter:b", "Stay:b", "Stay:a"}},
      // Out of the listener, still in the zone.
      {"first removes itself", "a", "a", false, {"Enter:a", "Enter:b", "Enter:c", "Stay:c", "Stay:b", "Stay:a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOneZone one;
    TVECollisionEntryListener& listener = one.Listener;
    std::map<std::string, std::unique_ptr<TVECollisionPoint>> entries;
    std::map<TVECollisionEntry*, std::string> names;
    for (const char* name : {"a", "b", "c"}) {
      auto& e = entries[name] = std::make_unique<TVECollisionPoint>();
      names[e.get()] = name;
      listener.Add(e.get());
    }
    std::vector<std::string> lines;
    // Everything is captured by reference. The handler frees or removes through the entries map
    // and the listener, both of which outlive the Process call.
    one.Zone.OnCollisionEvent = [&](TVELZone&, std::string_view event, TVECollisionEntry* entry) {
      const std::string name = names.at(entry);
      lines.push_back(std::string(event.substr(11)) + ":" + name);
      // The handler acts only on the actor's Enter. Every other event is just logged.
      if (event != "OnCollisionEnter" || name != c.actor) return;
      if (c.free)
        entries[c.target].reset();
      else
        listener.Remove(entries[c.target].get());
    };
    listener.Process(one.Zones);
    EXPECT_EQ(lines, c.events);
    // In each case exactly one of the three entries is gone from the listener, whether it was
    // freed or removed.
    EXPECT_EQ(listener.Count(), 2);
  }
}

// A handler that frees its own zone (a script freeing its Sender): the zone
// hears nothing more, and the zones after it in the level still run.
TEST(TriggerZone, ZoneFreedByItsHandlerStopsThereAndTheNextZoneRuns) {
  const TGLVectorf3 in{0.5f, 0, 0}, out{5, 0, 0};
  const std::vector<std::string> keptFrames[] = {
      {"kept Enter:p", "kept Enter:q", "kept Stay:q", "kept Stay:p"},
      {"kept Exit:p", "kept Stay:q"},
  };
  struct Case {
    const char* freeOn;
    std::vector<std::string> doomedFrames[2];
  } cases[] = {
      {"OnCollisionEnter", {{"doomed Enter:p"}, {}}},
      {"OnCollisionStay", {{"doomed Enter:p", "doomed Enter:q", "doomed Stay:q"}, {}}},
      {"OnCollisionExit",
       {{"doomed Enter:p", "doomed Enter:q", "doomed Stay:q", "doomed Stay:p"}, {"doomed Exit:p"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeOn);
    // Zones built while engine.Level points at the level join its AreaObjects, as the count check
    // below confirms.
    TVEEngineData engine(nullptr, true);
    TVELevel level;
    engine.Level = &level;
    auto doomed = std::make_unique<TVELSphereZone>(&engine);
    TVELSphereZone kept(&engine);
    engine.Level = nullptr;
    doomed->Radius = 1;
    kept.Radius = 1;
    ASSERT_EQ(level.AreaObjects.Count(), 2);
    TVECollisionEntryListener listener;
    TTwoEntries two(listener);
    // The doomed zone frees itself at the chosen event. In the Stay case, q's Stay comes before
    // p's, so p's Stay is never heard.
    two.Log(*doomed, "doomed", [&](std::string_view event) {
      if (event == c.freeOn) doomed.reset();
    });
    two.Log(kept, "kept");
    for (int frame = 0; frame < 2; ++frame) {
      // In frame 0 both entries are inside. In frame 1 p leaves, so the kept zone logs Exit:p,
      // then Stay:q.
      two.P.Position = frame == 0 ? in : out;
      two.Q.Position = in;
      two.Lines.clear();
      listener.Process(level.AreaObjects);
      // Expected lines are the doomed zone's, then the kept zone's. The kept zone still runs in
      // the frame where the doomed one was freed.
      std::vector<std::string> want = c.doomedFrames[frame];
      want.insert(want.end(), keptFrames[frame].begin(), keptFrames[frame].end());
      EXPECT_EQ(two.Lines, want) << "frame " << frame;
    }
    EXPECT_EQ(doomed, nullptr);
    // The freed zone has left the level's zone list.
    EXPECT_EQ(level.AreaObjects.Count(), 1);
  }
}

// A handler that frees the listener running it, alone or with the whole level
// (its zones, its zone list and its listener): the walk stops there, and no
// zone or entry after it hears anything (AddressSanitizer for the rest).
TEST(TriggerZone, HandlerFreeingTheListenerStopsTheWalk) {
  // The first zone's Enter handler frees the running listener, either alone or together with the
  // whole level that owns the zones, zone list and listener.
  const struct {
    const char* name;
    bool freeLevel;  // else only a listener of the test's own
  } cases[] = {{"the level with its listener", true}, {"the listener alone", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVEEngineData engine(nullptr, true);
    auto level = std::make_unique<TVELevel>();
    engine.Level = level.get();
    auto* first = new TVELSphereZone(&engine);
    auto* second = new TVELSphereZone(&engine);
    engine.Level = nullptr;
    for (TVELSphereZone* zone : {first, second}) {
      zone->Radius = 1;
      zone->SetParent(&level->Geometry());  // the level's tree owns them
    }
    ASSERT_EQ(level->AreaObjects.Count(), 2);
    auto own = std::make_unique<TVECollisionEntryListener>();
    // With freeLevel, the walk runs on the level's own collision listener, so resetting the level
    // frees the listener that is running.
    TVECollisionEntryListener& listener = c.freeLevel ? *level->CollisionListener : *own;
    TTwoEntries two(listener);
    // The handler frees on the first event it hears, so only "first Enter:p" may ever be logged.
    two.Log(*first, "first", [&](std::string_view) { (c.freeLevel ? level.reset() : own.reset()); });
    two.Log(*second, "second");
    listener.Process(level->AreaObjects);
    EXPECT_EQ(two.Lines, std::vector<std::string>{"first Enter:p"});
    EXPECT_EQ(level == nullptr, c.freeLevel);
    EXPECT_EQ(own == nullptr, !c.freeLevel);
  }
}

// Cube Size is a half-extent: {1,1,1} spans -1..1. A 45-degree turn about y puts (0.85,0,0.85)
// about 1.2 along a local axis, which is outside. (1.2,0,0) lands near 0.85 on two local axes,
// which is inside. Box entry size 0.5 at x 1.8 spans 1.3..2.3. That is apart from the plain cube
// but reached by the turned cube's corner at about 1.41.
TEST(TriggerZone, ContainmentOfPointsSpheresAndBoxes) {
  TVELSphereZone ball(nullptr);
  ball.Position = {1, 2, 3};
  ball.Radius = 0;
  TVELCubeZone cube(nullptr);
  cube.Size = {1, 1, 1};
  TVELCubeZone turned(nullptr);
  turned.Size = {1, 1, 1};
  turned.Rotation = {0, 45, 0};
  TVECollisionSphere small;
  small.Position = {1.01f, 0, 0};
  small.Radius = 0.02f;
  TVECollisionPoint point;
  point.Position = {1.01f, 0, 0};
  TVECollisionAABB box;
  box.Position = {1.8f, 0, 0};
  box.Size = {0.5f, 0.5f, 0.5f};
  struct Case {
    const char* name;
    bool got, want;
  } cases[] = {
      {"radius 0 holds its centre", ball.PointIsIn({1, 2, 3}), true},
      {"radius 0 holds nothing else", ball.PointIsIn({1, 2, 3.001f}), false},
      {"cube holds its centre", cube.PointIsIn({0, 0, 0}), true},
      {"cube: 0.01 beyond a face", cube.PointIsIn({1.01f, 0, 0}), false},
      {"cube: point entry there", cube.EntryInArea(point), false},
      {"cube: sphere entry of 0.02 there", cube.EntryInArea(small), true},
      {"unrotated holds the diagonal point", cube.PointIsIn({0.85f, 0, 0.85f}), true},
      {"unrotated: 1.2 along x", cube.PointIsIn({1.2f, 0, 0}), false},
      {"rotated: the diagonal point", turned.PointIsIn({0.85f, 0, 0.85f}), false},
      {"rotated: 1.2 along x", turned.PointIsIn({1.2f, 0, 0}), true},
      {"cube: box entry apart", cube.EntryInArea(box), false},
      {"rotated: box entry reached by a corner", turned.EntryInArea(box), true},
      {"ball of radius 0: sphere reaching it", ball.SphereInArea({1, 2, 4, 1}), true},
      {"ball of radius 0: box around it", ball.AABBInArea({1, 2, 3}, {1, 1, 1}), true},
      {"ball of radius 0: box beside it", ball.AABBInArea({3, 2, 3}, {1, 1, 1}), false},
      // A box entry that never swept has no planes of its own yet.
      {"never swept box entry beside a ball", [&] {
         // The ball at 2.35 with radius 0.1 reaches down to 2.25, inside the box's far face at
         // 2.3.
         TVELSphereZone near(nullptr);
         near.Position = {2.35f, 0, 0};
         near.Radius = 0.1f;
         return near.EntryInArea(box);
       }(), true},
      {"never swept box entry far from a ball", [&] {
         // At x 20 the ball is far from the box's 1.3..2.3 span.
         TVELSphereZone far(nullptr);
         far.Position = {20, 0, 0};
         far.Radius = 0.1f;
         return far.EntryInArea(box);
       }(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(TriggerZone, EntriesAskTheZoneWhetherTheyAreIn) {
  TVELCubeZone cube(nullptr);
  cube.Size = {1, 1, 1};
  TVECollisionPoint point;
  TVECollisionSphere sphere;
  sphere.Radius = 0.02f;
  TVECollisionAABB box;
  box.Size = {0.5f, 0.5f, 0.5f};
  struct Case {
    const char* name;
    TVECollisionEntry& entry;
    TGLVectorf3 position;
    bool in;
  } cases[] = {
      {"point at the centre", point, {0, 0, 0}, true},
      {"point 0.01 beyond a face", point, {1.01f, 0, 0}, false},
      {"sphere reaching over the face", sphere, {1.01f, 0, 0}, true},
      {"sphere apart", sphere, {1.1f, 0, 0}, false},
      {"box overlapping a face", box, {1.4f, 0, 0}, true},
      {"box apart", box, {1.8f, 0, 0}, false},
  };
  for (const Case& c : cases) {
    c.entry.Position = c.position;
    EXPECT_EQ(c.entry.IsInZone(cube), c.in) << c.name;
  }

  // A zone kind of its own answers through its override.
  struct TEverywhere : TVELSphereZone {
    using TVELSphereZone::TVELSphereZone;
    // The override answers true for any entry and records which entry asked. The check below then
    // shows that IsInZone goes through EntryInArea even for a point far outside.
    bool EntryInArea(const TVECollisionEntry& entry) const override {
      Asked = &entry;
      return true;
    }
    mutable const TVECollisionEntry* Asked = nullptr;
  } everywhere(nullptr);
  point.Position = {100, 0, 0};
  EXPECT_TRUE(point.IsInZone(everywhere));
  EXPECT_EQ(everywhere.Asked, &point);
}

TEST(TriggerZone, RaysAndSegments) {
  TVELSphereZone ball(nullptr);
  ball.Position = {0, 0, 0};
  ball.Radius = 1;
  TVELCubeZone cube(nullptr);
  cube.Size = {1, 1, 1};
  const TVELZone* zones[] = {&ball, &cube};
  struct Case {
    const char* name;
    bool ray;  // else a segment from a to b
    TGLVectorf3 a, b;
    bool want[2];  // ball, cube
  } cases[] = {
      {"ray towards", true, {-5, 0, 0}, {1, 0, 0}, {true, true}},
      {"ray away", true, {-5, 0, 0}, {-1, 0, 0}, {false, false}},
      {"ray passing beside", true, {-5, 3, 0}, {1, 0, 0}, {false, false}},
      {"ray from inside", true, {0.5f, 0, 0}, {0, 1, 0}, {true, true}},
      {"segment through", false, {-5, 0, 0}, {5, 0, 0}, {true, true}},
      {"segment stopping short", false, {-5, 0, 0}, {-2, 0, 0}, {false, false}},
      {"segment inside", false, {-0.2f, 0, 0}, {0.2f, 0, 0}, {true, true}},
      {"segment starting inside", false, {0.5f, 0, 0}, {5, 0, 0}, {true, true}},
      // Behind the start within the segment's length: not cut.
      {"segment pointing away", false, {2, 0, 0}, {5, 0, 0}, {false, false}},
      {"segment ending inside", false, {-5, 0, 0}, {0, 0, 0}, {true, true}},
      {"segment beside", false, {-5, 2, 0}, {5, 2, 0}, {false, false}},
  };
  for (const Case& c : cases)
    for (int z = 0; z < 2; ++z) {
      // For a ray, the second vector is a direction; for a segment, it is the end point. "ray from
      // inside" shows a ray starting in the zone counts as cutting it, whatever its direction.
      const bool got = c.ray ? zones[z]->RayCutsArea(c.a, c.b) : zones[z]->LineCutsArea(c.a, c.b);
      EXPECT_EQ(got, c.want[z]) << c.name << (z ? " (cube)" : " (ball)");
    }
}

// ---- records and registration

class ZoneRecordTest : public ::testing::Test {
 protected:
  // Registering the level object classes lets FromStream rebuild zones from their records by
  // class.
  void SetUp() override {
    RegisterLevelObjectClasses();
    RegisterWorldServices();
  }
};

// Shape comes from the transform. The sphere's radius is the x scale, so {3,4,5} gives 3. The
// cube's size is half the scale, so {2,4,6} gives {1,2,3}; position and rotation are copied.
TEST_F(ZoneRecordTest, ShapeComesFromTheTransformAfterReading) {
  TVELSphereZone ball(nullptr);
  ball.Vertice.Transform.Translate = {1, 2, 3};
  ball.Vertice.Transform.Scale = {3, 4, 5};
  TVELCubeZone cube(nullptr);
  cube.Vertice.Transform.Translate = {4, 5, 6};
  cube.Vertice.Transform.Scale = {2, 4, 6};
  cube.Vertice.Transform.Rotate = {0, 30, 0};
  for (TVELZone* zone : {static_cast<TVELZone*>(&ball), static_cast<TVELZone*>(&cube)}) {
    TMemoryStream stream;
    zone->SaveToStream(stream, false);
    // The record ends with a byte of 1; the next test changes that byte and expects the read to be
    // refused.
    EXPECT_EQ(static_cast<std::uint8_t>(stream.Bytes().back()), 1);
    stream.SetPosition(0);
    std::unique_ptr<TVELObject> back = TVELObject::FromStream(stream, nullptr, nullptr);
    // Reading consumes the whole record, leaving nothing behind in the stream.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    if (auto* b = dynamic_cast<TVELSphereZone*>(back.get())) {
      EXPECT_TRUE(Near(b->Position, {1, 2, 3}));
      EXPECT_FLOAT_EQ(b->Radius, 3);
    } else {
      auto* c = dynamic_cast<TVELCubeZone*>(back.get());
      ASSERT_NE(c, nullptr);
      EXPECT_TRUE(Near(c->Position, {4, 5, 6}));
      EXPECT_TRUE(Near(c->Size, {1, 2, 3}));
      EXPECT_TRUE(Near(c->Rotation, {0, 30, 0}));
    }
  }
}

TEST_F(ZoneRecordTest, OtherVersionsAreRefused) {
  TVELSphereZone ball(nullptr);
  TMemoryStream stream;
  ball.SaveToStream(stream, false);
  std::string bytes = stream.Bytes();
  // 0 and 2 are written over the final byte; both must throw "Incompatible stream version".
  for (char version : {0, 2}) {
    bytes.back() = version;
    TMemoryStream in(bytes);
    try {
      TVELObject::FromStream(in, nullptr, nullptr);
      ADD_FAILURE() << "version " << int(version) << " read";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "Incompatible stream version");
    }
  }
}

TEST_F(ZoneRecordTest, RegisteredSphereBeforeCubeAndJoinTheLevel) {
  TVELObjectClassList& list = TVELObjectClassList::Instance();
  // Clearing the class list and registering again checks the order registration produces: the
  // sphere zone comes after the skip object, with the cube zone right after the sphere.
  list.Clear();
  RegisterLevelObjectClasses();
  RegisterWorldServices();
  const int sphere = list.IndexOf("TVELSphereZone");
  EXPECT_GT(sphere, list.IndexOf("TVELSkipObject"));
  EXPECT_EQ(list.IndexOf("TVELCubeZone"), sphere + 1);

  TVEEngineData engine(nullptr, true);
  TVELevel level;
  engine.Level = &level;
  {
    TVELCubeZone zone(&engine);
    engine.Level = nullptr;  // leaves the level it joined
    EXPECT_EQ(level.AreaObjects.Count(), 1);
    EXPECT_EQ(level.AreaObjects.GetItemAt(0), static_cast<TVELZone*>(&zone));
  }
  // Destroying the zone takes it out of the level's zone list.
  EXPECT_EQ(level.AreaObjects.Count(), 0);
}

// An entry kind the zone queries do not know.
class TOtherEntry : public TVECollisionEntry {
 public:
  // A kind with no-op collision methods, for checking that the level's typed queries find no zone
  // for it.
  void CollectNodes(const TVECollisionTree&, const TGLVectorf3&) override {}
  bool Sweep(TGLVectorf3&, TVEMaterial*&, TVELObject*&) override { return false; }
};

TEST_F(ZoneRecordTest, LevelAnswersZoneQueriesInListOrder) {
  TVEEngineData engine(nullptr, true);
  TVELevel level;
  engine.Level = &level;
  TVELCubeZone near(&engine);  // the origin, half-extent 1
  near.Size = {1, 1, 1};
  TVELSphereZone ball(&engine);
  ball.Position = {1.5f, 0, 0};
  ball.Radius = 1;
  TVELCubeZone far(&engine);
  far.Position = {10, 0, 0};
  far.Size = {1, 1, 1};
  engine.Level = nullptr;
  using Zones = std::vector<const TVELZone*>;
  // Takes ownership of each returned list and copies its zones in node order, so the cases compare
  // order as well as membership.
  const auto zones = [](std::unique_ptr<TVELinkedList> list) {
    Zones out;
    for (TVELinkedListNode* n = list->Head(); n; n = n->Next) out.push_back(static_cast<const TVELZone*>(n->Data));
    return out;
  };
  TVECollisionPoint point;
  point.Position = {0.8f, 0, 0};
  TVECollisionSphere sphere;
  sphere.Position = {10, 0, 1.5f};
  sphere.Radius = 0.6f;
  TVECollisionAABB box;
  box.Position = {2.8f, 0, 0};
  box.Size = {0.5f, 0.5f, 0.5f};
  TOtherEntry other;
  other.Position = {0, 0, 0};  // inside two zones, but of no known kind
  struct Case {
    const char* name;
    Zones got, want;
  } cases[] = {
      {"point in two", zones(level.ZonesFromPoint({0.8f, 0, 0})), {&near, &ball}},
      {"point in none", zones(level.ZonesFromPoint({5, 0, 0})), {}},
      {"ray along x", zones(level.ZonesFromRay({-5, 0, 0}, {1, 0, 0})), {&near, &ball, &far}},
      {"ray away", zones(level.ZonesFromRay({-5, 0, 0}, {-1, 0, 0})), {}},
      {"segment short of the far cube", zones(level.ZonesFromLine({-5, 0, 0}, {5, 0, 0})), {&near, &ball}},
      {"sphere", zones(level.ZonesFromSphere(TGLVectorf4{10, 0, 1.5f, 0.6f})), {&far}},
      {"sphere entry", zones(level.ZonesFromSphere(sphere)), {&far}},
      {"box by corners", zones(level.ZonesFromAABB(TGLVectorf3{2.3f, -0.5f, -0.5f}, TGLVectorf3{3.3f, 0.5f, 0.5f})),
       {&ball}},
      {"box entry", zones(level.ZonesFromAABB(box)), {&ball}},
      {"point entry", zones(level.ZonesFromCollisionEntity(point)), {&near, &ball}},
      {"sphere entry by kind", zones(level.ZonesFromCollisionEntity(sphere)), {&far}},
      {"box entry by kind", zones(level.ZonesFromCollisionEntity(box)), {&ball}},
      {"other entry kind", zones(level.ZonesFromCollisionEntity(other)), {}},
  };
  // Each query's zones must match in both content and level list order.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}
