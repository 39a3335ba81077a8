// One frame of a GUI of 1,000 visible items, each a round rectangle of radius
// 8 with a gradient, drawn through the renderer hook (geometry rebuilt every
// frame, as the GUI does), next to the same batches recorded once and sent by
// a bare immediate-mode loop on the same context. And loading a GUI file of
// 5,000 items into a manager next to pugixml parsing the same document alone,
// with four times the items to show the load stays linear; on both sides the
// result is freed outside the time (teardown is not load). And a list box of
// 10,000 rows read and placed, next to appending as many panels by hand.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../common/bench_ratio.h"
#include "../common/offscreen_gl.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/gui/VEGUIBase.h"
#include "Engine/gui/VEGUIControls.h"
#include "Engine/gui/VEGUIListControls.h"
#include "Engine/gui/VEGUIXML.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"

namespace {

constexpr int kItems = 1000;
constexpr int kColumns = 40;
constexpr int kTarget = 256;

class TFaceItem : public vesk::TVEGUIItem {
 public:
  TFaceItem() {
    Face.SetRenderer(std::make_unique<vesk::TVEGUIRenderRoundRectangle>(8));
    Face.Normal().SetColor(std::make_unique<vesk::TVEGUIVerticalGradientColor>(vesk::TGLVectorf4{1, 0.5f, 0, 1},
                                                                               vesk::TGLVectorf4{0, 0.5f, 1, 1}));
  }
  void RenderContent(vesk::TVEPerfTimer*, vesk::TVERenderInfo* info, float alpha) override {
    const vesk::TGLVectorf3 s = ClientToScreen({0, 0, 0});
    Face.Render(info, {s.x, s.y}, Size(), alpha, Enabled(), Focused(), MouseIn(), false);
  }
  vesk::TVEGUIFace Face;
};

class TScene {
 public:
  TScene() {
    vesk::VERenderState().SetViewport(0, 0, kTarget, kTarget);
    Engine = std::make_unique<vesk::TVEEngineData>(nullptr, true);
    Engine->RenderInfo().ViewPortX = kTarget;
    Engine->RenderInfo().ViewPortY = kTarget;
    Manager = std::make_unique<vesk::TVEGUIManager>();
    for (int i = 0; i < kItems; ++i) {
      auto* item = vesk::NewGUIItem<TFaceItem>(Manager.get());
      item->Position = {float(i % kColumns) * 6, float(i / kColumns) * 10, 0};
      item->SetSize({24, 18, 0});
    }
    Renderer = std::make_unique<vesk::TVEGUIRenderer>(Engine.get());
    Renderer->GUIRoot = Manager.get();
    // The batches the items draw, recorded once for the baseline.
    for (int i = 0; i < kItems; ++i) {
      auto* item = static_cast<TFaceItem*>(Manager->Children().GetItemByIndex(i));
      item->Face.BuildBatches(Recorded, {item->Position.x, item->Position.y}, item->Size(), 1, true, false, false,
                              false);
      Recorded.Close();
    }
  }

  vesk::bench::TOffscreenGL GL{kTarget};
  std::unique_ptr<vesk::TVEEngineData> Engine;
  std::unique_ptr<vesk::TVEGUIManager> Manager;
  std::unique_ptr<vesk::TVEGUIRenderer> Renderer;
  vesk::TVEGUIGeometry Recorded;
};

TScene& Scene() {
  static TScene scene;
  return scene;
}

void BM_GUIFrame(benchmark::State& state) {
  TScene& s = Scene();
  const auto frame = [&] {
    glClear(GL_COLOR_BUFFER_BIT);
    s.Engine->GUIRenderer().Render(&s.Engine->PerfTimer(), &s.Engine->RenderInfo());
    glFinish();
  };
  const std::int32_t before = s.Engine->RenderInfo().Statistics().ImmediateBatch();
  frame();
  // Both sides send the same batches.
  state.counters["batches"] = s.Engine->RenderInfo().Statistics().ImmediateBatch() - before;
  for (auto _ : state) frame();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GUIFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_BareImmediateFrame(benchmark::State& state) {
  TScene& s = Scene();
  const auto frame = [&] {
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kTarget, kTarget, 0, 1, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    for (const vesk::TVEGUIBatch& b : s.Recorded.Batches) {
      glBegin(b.Mode);
      for (std::uint32_t i = b.First; i < b.First + b.Count; ++i) {
        const vesk::TVEGUIVertex& v = s.Recorded.Vertices[i];
        glColor4fv(&v.Color.x);
        glTexCoord2fv(&v.TexCoord.x);
        glVertex3fv(&v.Position.x);
      }
      glEnd();
    }
    glFinish();
    // The GUI path leaves the cache's idea of the state as it finds it; this
    // loop went around the cache, so it must forget.
    vesk::VERenderState().Reset();
  };
  state.counters["batches"] = static_cast<double>(s.Recorded.Batches.size());
  frame();
  for (auto _ : state) frame();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareImmediateFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// items items in groups of five: a panel holding a panel with a label and two
// buttons, each group under one of two themes.
std::string GUIDocument(int items) {
  std::string text =
      "<gui><themes><theme Name=\"a\"><Font Face=\"Mono\"><Normal x=\"1\" w=\"1\"/></Font>"
      "<Sounds Click=\"c\"/></theme><theme Name=\"b\"/></themes><root Name=\"root\"><Children>";
  for (int i = 0; i < items / 5; ++i) {
    const std::string n = std::to_string(i);
    text += "<item Type=\"TVEGUIPanel\" Name=\"g" + n + "\" Theme=\"" + (i % 2 ? "a" : "b") +
            "\"><Position x=\"" + n + "\" y=\"2.5\" z=\"0\"/><Size x=\"100\" y=\"20\" z=\"0\"/>"
            "<Anchors Right=\"1\"/><Children><item Type=\"TVEGUIPanel\" Name=\"i" + n +
            "\"><Children><item Type=\"TVEGUILabel\" Name=\"l" + n +
            "\"><TextColor><Hover x=\"1\" w=\"1\"/></TextColor><Text>Label</Text></item>"
            "<item Type=\"TVEGUIButton\" Name=\"b" + n + "\" TabIndex=\"" + n +
            "\"><Text>OK</Text><Events OnClick=\"Go\"/></item><item Type=\"TVEGUIButton\" Name=\"c" + n +
            "\"><Text>Cancel</Text></item></Children></item></Children></item>";
  }
  return text + "</Children></root></gui>";
}

void BM_GUILoad(benchmark::State& state) {
  vesk::RegisterGUIItemClasses();
  const std::string text = GUIDocument(static_cast<int>(state.range(0)));
  pugi::xml_document themeDoc;
  themeDoc.load_string(text.c_str());
  for (auto _ : state) {
    auto themes = std::make_unique<vesk::TVEGUIThemes>();
    auto root = std::make_unique<vesk::TVEGUIManager>();
    {
      for (pugi::xml_node t : themeDoc.document_element().child("themes").children("theme")) themes->LoadFromNode(t);
      vesk::TVEGUIReader reader(*themes, nullptr);
      reader.Open = [&text](const vesk::TVEURL&) { return std::make_unique<vesk::TMemoryStream>(text); };
      if (!reader.LoadFile(vesk::TVEURLHelper::FromPath("/gui/main.xml"), root.get())) state.SkipWithError("no load");
      benchmark::DoNotOptimize(root->Children().GetCount());
    }
    state.PauseTiming();
    root.reset();
    themes.reset();
    state.ResumeTiming();
  }
  state.counters["items"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_GUILoad)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_PugiParse(benchmark::State& state) {
  const std::string text = GUIDocument(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto doc = std::make_unique<pugi::xml_document>();
    doc->load_buffer(text.data(), text.size());
    benchmark::DoNotOptimize(doc->document_element());
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PugiParse)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// A list box of rows rows from a template 30 wide in a box 100 wide, read
// from XML: the rows are made, then placed once (each takes the box's width).
std::string ListBoxDocument(int rows) {
  std::string text =
      "<gui><root Name=\"root\"><Children><item Type=\"TVEGUIListBox\" Name=\"list\"><Size x=\"100\" y=\"50\"/>"
      "<Template.Item><Size x=\"30\" y=\"20\"/></Template.Item><Items>";
  for (int i = 0; i < rows; ++i) text += "<Item/>";
  return text + "</Items></item></Children></root></gui>";
}

void BM_ListBoxLoad(benchmark::State& state) {
  vesk::RegisterGUIItemClasses();
  const std::string text = ListBoxDocument(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    vesk::TVEGUIThemes themes;
    vesk::TVEGUIReader reader(themes, nullptr);
    reader.Open = [&text](const vesk::TVEURL&) { return std::make_unique<vesk::TMemoryStream>(text); };
    vesk::TVEGUIManager root;
    if (!reader.LoadFile(vesk::TVEURLHelper::FromPath("/gui/main.xml"), &root)) state.SkipWithError("no load");
    benchmark::DoNotOptimize(root.Children().GetCount());
  }
  state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ListBoxLoad)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The same rows as plain panels appended to an item and placed by hand.
void BM_PanelsAppend(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    vesk::TVEGUIItem box;
    for (int i = 0; i < rows; ++i) {
      auto* panel = vesk::NewGUIItem<vesk::TVEGUIPanel>(&box);
      panel->Position = {0, float(i) * 20, 0};
      panel->SetSize({100, 20, 0});
      panel->SetVisible(i < 3);
    }
    benchmark::DoNotOptimize(box.Children().GetCount());
  }
}
BENCHMARK(BM_PanelsAppend)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  return vxbench::RunWithRatios(argc, argv,
                                {{"GUI frame vs bare immediate mode (1,000 round gradient items)", "BM_GUIFrame/min_time:2.000/real_time",
                                  "BM_BareImmediateFrame/min_time:2.000/real_time", true, 0.8},
                                 {"GUI load vs pugixml parse alone (5,000 items)", "BM_GUILoad/5000/min_time:2.000/real_time",
                                  "BM_PugiParse/5000/min_time:2.000/real_time", true, 0.25},
                                 {"GUI load, four times the items", "BM_GUILoad/20000/min_time:2.000/real_time",
                                  "BM_GUILoad/5000/min_time:2.000/real_time", false, 5.0},
                                 {"List box of 10,000 rows from XML vs appending 10,000 panels",
                                  "BM_ListBoxLoad/10000/min_time:2.000/real_time",
                                  "BM_PanelsAppend/10000/min_time:2.000/real_time", true, 0.5},
                                 {"List box, four times the rows", "BM_ListBoxLoad/40000/min_time:2.000/real_time",
                                  "BM_ListBoxLoad/10000/min_time:2.000/real_time", false, 5.0}});
}
