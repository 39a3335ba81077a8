/*
 * Tests the sound layer against the null driver: driver selection, emitters that finish as soon as
 * they play, handlers that free the playing emitter, a timed trash, release and notifications from
 * other threads, finalisation, resource lists, batched change events, listener orientation, and
 * the name, XML and descriptor-file libraries. Emitters and resources are made through the context
 * and held by its lists. The tests therefore mostly free them by removing a resource, finalising,
 * or letting Process empty the trash. No GL is involved, so plain TEST is used.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Engine/foundation/io/VEURL.h"
#include "Engine/sound/VESoundDriverNull.h"
#include "tests/Engine/foundation/util/log_capture.h"

namespace vesk::test {
namespace {

// Checks Initialize without stopping the test, and returns the context through its base type.
std::unique_ptr<TVESoundContext> NullContext() {
  auto c = std::make_unique<TVENullSoundContext>();
  EXPECT_TRUE(c->Initialize());
  return c;
}

TEST(SoundContext, RegistryPicksAnAvailableDriver) {
  // CreateContext with no argument picks from the registered drivers; an empty registry gives
  // null.
  RegisterNullSoundDriver();
  std::unique_ptr<TVESoundContext> c = TVESoundContext::CreateContext();
  EXPECT_NE(dynamic_cast<TVENullSoundContext*>(c.get()), nullptr);
  EXPECT_EQ(TVESoundContext::CreateContext({}), nullptr);

  // Preferred beats registration order; unavailable classes are passed over.
  int made = 0;
  // Builds a driver class from a name, an availability check, a preferred flag, and a factory that
  // records its id in made.
  auto driver = [&](bool available, bool preferred, int id) {
    return TVESoundContext::TDriverClass{"d" + std::to_string(id), [available] { return available; }, preferred,
                                          [&made, id] {
                                            made = id;
                                            return std::unique_ptr<TVESoundContext>(
                                                std::make_unique<TVENullSoundContext>());
                                          }};
  };
  const struct {
    std::vector<TVESoundContext::TDriverClass> Registry;
    int Made;
  } cases[] = {
      {{driver(true, false, 1), driver(true, true, 2)}, 2},
      {{driver(false, true, 1), driver(true, false, 2)}, 2},
      {{driver(true, false, 1), driver(true, false, 2)}, 1},
      {{driver(false, false, 1)}, 0},
  };
  for (const auto& c : cases) {
    made = 0;
    std::unique_ptr<TVESoundContext> ctx = TVESoundContext::CreateContext(c.Registry);
    EXPECT_EQ(made, c.Made);
    EXPECT_EQ(ctx != nullptr, c.Made != 0);
  }
}

TEST(SoundContext, NullEmittersFinishAtOnce) {
  auto ctx = NullContext();
  ASSERT_NE(ctx->Environment(), nullptr);
  ASSERT_NE(ctx->Listener(), nullptr);

  // Stream: two state changes, then the resource's done.
  TVESoundResource* stream = ctx->NewStreamResource();
  EXPECT_TRUE(stream->LoadFromURL(TVEURLHelper::Parse("file:///any.ogg")));
  std::vector<std::string> events;
  stream->OnDone = [&](TVESoundResource&) { events.push_back("done"); };
  TVESoundEmitter* e = stream->NewSoundEmitter();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(ctx->NumStreams(), 1);
  e->OnStateChanged = [&](TVESoundEmitter&, TVESoundState from, TVESoundState to) {
    events.push_back(std::to_string(int(from)) + ">" + std::to_string(int(to)));
  };
  e->Play();
  // Play runs to the end at once: Stopped to Playing (0>1), then back (1>0), then the resource's
  // OnDone.
  EXPECT_EQ(events, (std::vector<std::string>{"0>1", "1>0", "done"}));
  EXPECT_EQ(e->State(), TVESoundState::Stopped);

  // Static with auto-destroy: out of the list at once, unless the resource loops.
  const struct {
    bool Looping;
    int StaticAfter;
  } cases[] = {{false, 0}, {true, 1}};
  for (const auto& c : cases) {
    TVESoundResource* r = ctx->NewStaticResource();
    r->SetLooping(c.Looping);
    // A static resource with one emitter on it.
    TVESoundEmitter* s = ctx->NewSoundEmitter(r);
    ASSERT_EQ(ctx->NumStatic(), 1);
    int done = 0;
    s->OnDone = [&](TVESoundEmitter& self) {
      ++done;
      EXPECT_EQ(&self, s);
    };
    // With AutoDestroy, a finished emitter leaves the static list at once unless the resource
    // loops. OnDone fires once in both cases.
    s->AutoDestroy = true;
    s->Play();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(ctx->NumStatic(), c.StaticAfter) << "looping " << c.Looping;
    ctx->Process(0.0);  // frees the ended emitter's memory
    ctx->StaticResource().Remove(r);  // frees what plays it
    // Removing the resource also frees its looping emitter.
    EXPECT_EQ(ctx->NumStatic(), 0);
  }
}

// A handler may free the emitter that plays (its resource deleted, the context
// finalised): Play ends without touching it, and the handler's own function
// may still read what it holds after the free.
TEST(SoundContext, AHandlerMayFreeThePlayingEmitter) {
  enum class Event { Playing, Stopped, EmitterDone, ResourceDone };
  const struct {
    const char* Name;
    bool Stream;
    Event FreeIn;
    bool Finalize;  // else the resource is deleted
  } cases[] = {
      {"stream, on playing, resource deleted", true, Event::Playing, false},
      {"stream, on stopped, resource deleted", true, Event::Stopped, false},
      {"stream, resource done, context finalised", true, Event::ResourceDone, true},
      {"static, on playing, context finalised", false, Event::Playing, true},
      {"static, on stopped, resource deleted", false, Event::Stopped, false},
      {"static, emitter done, resource deleted", false, Event::EmitterDone, false},
      {"static, emitter done, context finalised", false, Event::EmitterDone, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto ctx = NullContext();
    TVESoundResource* r = c.Stream ? ctx->NewStreamResource() : ctx->NewStaticResource();
    TVESoundEmitter* e = ctx->NewSoundEmitter(r);
    ASSERT_NE(e, nullptr);
    e->AutoDestroy = true;
    std::vector<std::string> log;
    // Either finalises the whole context or removes the resource, which takes its emitter with it.
    // ctx is captured by reference and r by value.
    const auto free = [&ctx, r, &c] {
      if (c.Finalize) {
        ctx->Finalize();
      } else {
        TVESoundResources& list = c.Stream ? ctx->StreamResource() : ctx->StaticResource();
        list.Remove(r);
      }
    };
    e->OnStateChanged = [free, &log, &c](TVESoundEmitter&, TVESoundState, TVESoundState to) {
      // Any state other than Playing is counted as Stopped.
      const Event now = to == TVESoundState::Playing ? Event::Playing : Event::Stopped;
      // The free happens before the push, so the handler keeps running and reading its captures
      // after its emitter is gone.
      if (now == c.FreeIn) free();
      log.push_back(now == Event::Playing ? "playing" : "stopped");
    };
    e->OnDone = [free, &log, &c](TVESoundEmitter&) {
      if (c.FreeIn == Event::EmitterDone) free();
      log.push_back("done");
    };
    r->OnDone = [free, &log, &c](TVESoundResource&) {
      if (c.FreeIn == Event::ResourceDone) free();
      log.push_back("resource done");
    };
    e->Play();
    // Whichever way it was freed, nothing stays in either list.
    EXPECT_EQ(ctx->NumStreams() + ctx->NumStatic(), 0);
    ASSERT_FALSE(log.empty());
    // The last entry is the event in which the free happened, so nothing fires after it.
    EXPECT_EQ(log.back(), c.FreeIn == Event::Playing        ? "playing"
                          : c.FreeIn == Event::Stopped      ? "stopped"
                          : c.FreeIn == Event::EmitterDone  ? "done"
                                                            : "resource done");
    // One frame collects anything left pending.
    ctx->Process(0.0);
  }
}

TEST(SoundContext, TrashDestroysAfterTenSecondsOfFrames) {
  auto ctx = NullContext();
  TVESoundResource* r = ctx->NewStaticResource();
  TVESoundEmitter* e = ctx->NewSoundEmitter(r);
  bool destroyed = false;
  // A second emitter on the same resource, so the static count goes from 2 to 1 and not to 0.
  TVESoundEmitter* other = ctx->NewSoundEmitter(r);
  (void)other;
  // Wraps OnDestroy and still calls the previous handler, so the emitter's own teardown still
  // runs.
  auto previous = e->OnDestroy;
  e->OnDestroy = [&, previous](TVEComponentObject& o) {
    destroyed = true;
    previous(o);
  };
  TVESoundEmitter::Release(e);
  // Releasing twice makes one trash entry, and a null release is ignored.
  TVESoundEmitter::Release(e);  // one entry
  TVESoundEmitter::Release(nullptr);
  EXPECT_EQ(ctx->TrashCount(), 1);
  // 9 x 1.0 + 0.5 = 9.5 s is not yet enough. The next 0.5 s reaches ten and destroys the emitter.
  for (int i = 0; i < 9; ++i) ctx->Process(1.0);
  ctx->Process(0.5);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(ctx->NumStatic(), 2);
  ctx->Process(0.5);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(ctx->NumStatic(), 1);
  EXPECT_EQ(ctx->TrashCount(), 0);
  // A trashed emitter freed with its resource leaves the trash too.
  TVESoundEmitter::Release(ctx->GetStaticSound(0));
  ctx->StaticResource().Remove(r);
  EXPECT_EQ(ctx->TrashCount(), 0);
  // A long frame with an empty trash must do nothing.
  ctx->Process(20.0);
}

TEST(SoundContext, ReleasesAndCountsFromOtherThreads) {
  auto ctx = NullContext();
  TVESoundResource* r = ctx->NewStaticResource();
  std::vector<TVESoundEmitter*> emitters;
  for (int i = 0; i < 64; ++i) emitters.push_back(ctx->NewSoundEmitter(r));
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  // Each of four threads releases every fourth emitter (t, t+4, ...), which covers all 64 once,
  // while also calling NumStatic.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = t; i < 64; i += 4) {
        TVESoundEmitter::Release(emitters[std::size_t(i)]);
        (void)ctx->NumStatic();
      }
    });
  go = true;
  // Zero-length frames run alongside the threads and must destroy nothing.
  for (int i = 0; i < 50; ++i) ctx->Process(0.0);
  for (auto& t : threads) t.join();
  EXPECT_EQ(ctx->TrashCount(), 64);
  // Ten seconds empties the trash of all 64.
  ctx->Process(10.0);
  EXPECT_EQ(ctx->NumStatic(), 0);
}

TEST(SoundContext, NotificationsFromOtherThreadsRunInTheFrame) {
  auto ctx = NullContext();
  std::atomic<int> posted{0};
  int ran = 0, late = 0;  // touched only on this thread, inside Process
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        // Four threads post 25 notifications each, 100 in total.
        ctx->Notifications().Post([&](void*) { ++ran; }, nullptr);
        ++posted;
      }
    });
  while (posted < 100) ctx->Process(0.0);  // frames run while the threads post
  for (auto& t : threads) t.join();
  ctx->Process(0.0);
  EXPECT_EQ(ran, 100);
  // Work posted by a notification waits for the next frame.
  ctx->Notifications().Post([&](void*) { ctx->Notifications().Post([&](void*) { ++late; }, nullptr); }, nullptr);
  ctx->Process(0.0);
  EXPECT_EQ(late, 0);
  ctx->Process(0.0);
  EXPECT_EQ(late, 1);
  EXPECT_EQ(ctx->Notifications().PendingCount(), 0);
}

TEST(SoundContext, FinalizeFreesEverything) {
  auto ctx = NullContext();
  TVESoundResource* r = ctx->NewStreamResource();
  ctx->NewSoundEmitter(r);
  // One stream emitter and one static emitter. The static one is then released, so the trash is
  // not empty when Finalize runs.
  ctx->NewSoundEmitter(ctx->NewStaticResource());
  TVESoundEmitter::Release(ctx->GetStaticSound(0));
  ctx->Finalize();
  EXPECT_FALSE(ctx->Initialized());
  // Emitters, trash, resources and the listener are all cleared, and the context can be
  // initialised again.
  EXPECT_EQ(ctx->NumStreams() + ctx->NumStatic() + ctx->TrashCount(), 0);
  EXPECT_EQ(ctx->StreamResource().Count() + ctx->StaticResource().Count(), 0);
  EXPECT_EQ(ctx->Listener(), nullptr);
  EXPECT_TRUE(ctx->Initialize());
}

TEST(SoundResources, ListsOwnAndReportRemovals) {
  auto ctx = NullContext();
  TVESoundResources& list = ctx->StaticResource();
  TVESoundResource* a = ctx->NewStaticResource();
  a->SetName("a");
  TVESoundResource* b = ctx->NewStaticResource();
  // A list accepts duplicate names, and IndexOf finds the later one.
  b->SetName("a");
  EXPECT_EQ(list.IndexOf("a"), 1);  // the later one
  // An index of 5 is out of range, so GetItem gives null and Delete gives false.
  EXPECT_EQ(list.GetItem(5), nullptr);
  EXPECT_FALSE(list.Delete(5));
  auto stray = std::make_unique<TVENullSoundResource>(*ctx);
  TVESoundResource* strayPtr = stray.get();
  ctx->StreamResource().Add(std::move(stray));
  // A second owner of the stray object, which the stream list already holds.
  auto again = std::unique_ptr<TVESoundResource>(strayPtr);
  try {
    // Adding a resource that belongs to another list throws.
    list.Add(std::move(again));
    ADD_FAILURE();
  } catch (const EVESoundResourcesException& e) {
    EXPECT_STREQ(e.what(), "Resource is already assigned to another resource list");
  }
  (void)again.release();  // still owned by the stream list
  // A resource freed directly leaves its list.
  delete a;
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItem(0), b);
}

TEST(SoundSettings, ChangesFireOncePerBatch) {
  TVESoundSettings s;
  int fired = 0;
  s.OnChanged = [&](TVESoundSettings&) { ++fired; };
  // Values equal to the current ones fire nothing.
  s.SetGain(1);  // unchanged
  s.SetPosition({0, 0, 0});
  EXPECT_EQ(fired, 0);
  s.SetVolume(50);
  EXPECT_EQ(fired, 1);
  // Inside a batch, three changes fire once, at EndUpdate.
  s.BeginUpdate();
  s.SetPitch(2);
  s.SetMaxDistance(10);
  s.SetPosition({1, 0, 0});
  EXPECT_EQ(fired, 1);
  s.EndUpdate();
  EXPECT_EQ(fired, 2);
  s.EndUpdate();  // unbalanced: no change pending, nothing fires
  EXPECT_EQ(fired, 2);
}

TEST(SoundListener, OrientationAlwaysHasAValidBasis) {
  auto ctx = NullContext();
  TVESoundListener& l = *ctx->Listener();
  auto length = [](const TGLVectorf3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
  auto dot = [](const TGLVectorf3& a, const TGLVectorf3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  const struct {
    TGLVectorf3 Direction, Up;
  } cases[] = {{{0, 0, -1}, {0, 0, -1}}, {{0, 1, 0}, {0, 2, 0}}, {{1, 1, 0}, {0, 0, 0}}, {{0, 0, -1}, {0, 1, 0}}};
  for (const auto& c : cases) {
    l.Move({1, 2, 3}, c.Direction, c.Up);
    // A non-zero perpendicular up keeps its length; otherwise a unit one is built. For {0,1,0}
    // against {0,2,0}, the dot product is 2, so 1 is expected.
    EXPECT_NEAR(length(l.UpVector), dot(c.Up, c.Direction) == 0 && length(c.Up) > 0 ? length(c.Up) : 1.0f, 1e-5);
    // In every case, up ends perpendicular to direction.
    EXPECT_NEAR(dot(l.UpVector, c.Direction), 0.0f, 1e-5);
  }
  TGLMatrixf4 m = TMatrix4::Identity();
  // In this column-major layout, index 12 is the x translation.
  m[12] = 5;  // translation
  // The identity part gives direction -z and up +y.
  l.Move(m);
  EXPECT_EQ(l.Position.x, 5);
  EXPECT_EQ(l.Direction.z, -1);
  EXPECT_EQ(l.UpVector.y, 1);
}

TEST(SoundResourceLib, NamesAreUnique) {
  auto ctx = NullContext();
  TVESoundResourceLib lib(*ctx);
  // Routing maps click to ui/click, and the resource takes the routed name.
  lib.Routing().Add("click", "ui/click");
  TVESoundResource* a = lib.AddStatic("click");
  EXPECT_EQ(a->Name(), "ui/click");
  EXPECT_TRUE(lib.GetIsStaticSound(0));
  try {
    // Adding click again gives the same routed name, so it throws.
    lib.AddStatic("click");
    ADD_FAILURE();
  } catch (const EVESoundResourcesException& e) {
    EXPECT_STREQ(e.what(), "There is already a sound resource named \"ui/click\" inside the list");
  }
  TVESoundResource* b = lib.AddStream("wind");
  EXPECT_FALSE(lib.GetIsStaticSound(1));
  EXPECT_EQ(lib.GetItemByName("click"), a);
  EXPECT_EQ(lib.GetItemByName("missing"), nullptr);
  EXPECT_EQ(lib.IndexOf(b), 1);
  // Deleting from the library also removes the resource from the context's static list, and Clear
  // does the same for streams.
  lib.Delete(0);
  EXPECT_EQ(ctx->StaticResource().Count(), 0);
  lib.Clear();
  EXPECT_EQ(ctx->StreamResource().Count(), 0);
  EXPECT_EQ(lib.Count(), 0);
}

TEST(SoundResourceLib, ReadsXMLListsAndDescriptorFiles) {
  auto ctx = NullContext();
  TVEXMLSoundResourceLib xmlLib(*ctx);
  pugi::xml_document doc;
  // URLs are joined to UrlRoot unless NoPrefix is set. The unknown <music> element is skipped,
  // which leaves two items.
  ASSERT_TRUE(doc.load_string("<Sounds UrlRoot='file:///snd/'><static name='a' url='a.wav'/><music name='x'/>"
                              "<stream name='b' url='file:///other/b.ogg' NoPrefix='true' looping='true'/></Sounds>"));
  xmlLib.LoadFromXML(doc.first_child());
  ASSERT_EQ(xmlLib.Count(), 2);
  EXPECT_TRUE(xmlLib.GetIsStaticSound(0));
  EXPECT_EQ(xmlLib.GetItem(0)->URL, TVEURLHelper::Parse("file:///snd/a.wav"));
  EXPECT_FALSE(xmlLib.GetItem(0)->Looping);
  EXPECT_EQ(xmlLib.GetItem(1)->URL, TVEURLHelper::Parse("file:///other/b.ogg"));
  EXPECT_TRUE(xmlLib.GetItem(1)->Looping);
  EXPECT_FALSE(xmlLib.GetIsStaticSound(1));

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vesk_sound_lib";
  std::filesystem::create_directories(dir);
  auto write = [&](const char* name, const char* text) { std::ofstream(dir / name) << text; };
  // A stream descriptor whose source is relative to the descriptor's own folder.
  write("click.xml", "<Sound type='stream' looping='true' source='click.wav'/>");
  write("bad.xml", "<Other source='x.wav'/>");
  const TVEURL base = TVEURLHelper::Parse(TVEURLHelper::ToString(TVEURLHelper::FromPath(dir)) + "/*");
  TVEPathSoundResourceLib pathLib(*ctx, base);
  // The resource is named by the descriptor file.
  TVESoundResource* click = pathLib.GetItemByName("click.xml");
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(click->Name(), "click.xml");
  EXPECT_TRUE(click->Looping);
  EXPECT_FALSE(pathLib.GetIsStaticSound(0));
  EXPECT_EQ(TVEURLHelper::ToPath(click->URL), dir / "click.wav");
  EXPECT_EQ(pathLib.GetItemByName("click.xml"), click);
  // A wrong root element, a missing file and a path that leaves the root all give null.
  for (const char* name : {"bad.xml", "missing.xml", "../vesk_sound_lib/click.xml"})
    EXPECT_EQ(pathLib.GetItemByName(name), nullptr) << name;
  // Reloading reads the descriptor from the library's own root.
  write("click.xml", "<Sound type='stream' looping='false' source='click.wav'/>");
  // Reload updates the existing object in place.
  pathLib.Reload("click.xml");
  EXPECT_FALSE(click->Looping);
  std::filesystem::remove_all(dir);
}

// A descriptor that does not parse is refused with one Error (category
// "Loading") naming the file, where it breaks and why; nothing of it is taken,
// by a first load or by a reload.
TEST(SoundResourceLib, DescriptorsThatDoNotParseAreRefusedWithAnError) {
  auto ctx = NullContext();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vesk_sound_refused";
  std::filesystem::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; };
  const std::string dirURL = TVEURLHelper::ToString(TVEURLHelper::FromPath(dir)) + "/";
  TVEPathSoundResourceLib lib(*ctx, TVEURLHelper::Parse(dirURL + "*"));
  // A valid first load; later cases must not change this resource.
  write("click.xml", "<Sound type='stream' looping='true' source='click.wav'/>");
  TVESoundResource* click = lib.GetItemByName("click.xml");
  ASSERT_NE(click, nullptr);
  const std::string cut = "<Sound type='static' looping='false'\nsource='cli";
  const struct {
    const char* Name;
    std::string Text;
    const char* Position;
    const char* Reason;
  } cases[] = {
      {"cut.xml", cut, "line 2, column 9", "Error parsing element attribute"},
      {"ended.xml", "<Sound source='a.wav'>\n</Wrong>", "line 2, column 3", "Start-end tags mismatch"},
      {"click.xml", cut, "line 2, column 9", "Error parsing element attribute"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    write(c.Name, c.Text);
    // Take empties the captured log, so each case sees only its own lines.
    testing::CapturedLog::Get().Take();
    // A known name is reloaded; a new one must be refused on first load.
    if (lib.IndexOf(c.Name) >= 0)
      lib.Reload(c.Name);
    else
      EXPECT_EQ(lib.GetItemByName(c.Name), nullptr);
    std::vector<std::string> errors;
    for (const std::string& line : testing::CapturedLog::Get().Take())
      if (line.rfind("3|", 0) == 0) errors.push_back(line);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors[0], "3|Loading|Could not read " + dirURL + c.Name + " at " + c.Position + ": " + c.Reason);
  }
  // The failed loads added nothing, and the failed reload left click's looping and URL as they
  // were.
  ASSERT_EQ(lib.Count(), 1);
  EXPECT_TRUE(click->Looping);
  EXPECT_EQ(TVEURLHelper::ToPath(click->URL), dir / "click.wav");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vesk::test
