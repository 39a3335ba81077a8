// Bytes allocated by each parser of outside input, on inputs of two sizes
// built from the same seed shape: four times the input may cost at most six
// times the allocations (linear with some slack for growth steps), so a cost
// that grows with the square of the input cannot come back. Time is left to
// the benchmarks; here only allocations are counted, through the replaced
// global operator new of the allocation counter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "Engine/gui/VEGUIControls.h"
#include "Engine/gui/VEGUIXML.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/foundation/io/VEStreamReader.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/foundation/io/VEVFS.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/passes/VERenderPass.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/engine/scene/VEFlowGraph.h"
#include "Engine/scriptlib/QelIncCollections.h"
#include "Engine/scriptlib/QelIncConvert.h"
#include "Engine/scriptlib/QelIncTextReader.h"
#include "Engine/scriptlib/QelIncDateTime.h"
#include "Engine/foundation/util/VEFormatSettings.h"
#include "Engine/scriptlib/QelJson.h"
#include "Engine/scriptlib/QelRegEx.h"
#include "Engine/component/VEComponentPrefab.h"
#include "Engine/component/VELevelScript.h"
#include "Engine/component/VEProperty.h"
#include "Engine/foundation/util/VEStrings.h"
#include "VEFlowTestNodes.h"
#include "Engine/foundation/util/VEXML.h"
#include "content/model/bgl_reader.h"
#include "content/model/material_profile.h"
#include "content/model/model_file_handler.h"
#include "content/model/model_data.h"
#include "content/model/model_stream.h"
#include "logic/modification.h"
#include "logic/preset.h"
#include "logic/worker.h"
#include "platform/file_version.h"
#include "platform/ini_document.h"
#include "allocation_counter.h"
#include "platform/registry.h"
#include "scaled_inputs.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/engine/models/VEModelImportConfig.h"
#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/collision/VESectorOctree.h"
#include "VECollisionTestLevel.h"
#include "Engine/engine/scene/VEAnimationSequence.h"

namespace {

namespace fs = std::filesystem;
namespace scaled = vxfuzz::scaled;

// kLarge is four times kSmall, 200 against 50. Every case is measured at exactly these two sizes,
// and the generator is asked for inputs of these same sizes.
constexpr int kSmall = 50, kLarge = 4 * kSmall;
// Worked bound: if the small parse allocates 10,000 bytes, the large one may allocate up to
// 60,000. A parse whose allocations grow with the square of the input would need about 16 × 10,000
// = 160,000 bytes, so it fails.
constexpr double kAllowedRatio = 6.0;  // for four times the input

// Copies the whole file through its stream buffer in binary mode, so the bytes come back exactly
// as stored, with no newline translation.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the parent folders first, so callers can write into subfolders such as script/ or md3/
// that do not exist yet. The ofstream is a temporary, so the file is closed and flushed before the
// parser opens it.
void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// The binary inputs, made once by the independent generator, in a folder of
// this process that also takes the files the parsers read; removed at exit.
const fs::path& Generated() {
  // A function-local static is initialised once per process, on the first call. The generator
  // therefore runs once and makes both sizes for every case. The process id in the folder name
  // keeps test processes that run at the same time apart.
  static const fs::path dir = [] {
    const fs::path out = fs::temp_directory_path() / ("vx_scaling_inputs_" + std::to_string(::getpid()));
    const std::string command = std::string(VX_PYTHON) + " " + VX_SCALING_GENERATOR + " " + out.string() + " " +
                                std::to_string(kSmall) + " " + std::to_string(kLarge);
    // If the initialiser throws, the static counts as not initialised, so the next call to
    // Generated() runs the generator again instead of returning a missing folder.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("generator failed: " + command);
    // The remover is built only after the generator has succeeded. As a static it is destroyed at
    // program exit and deletes the folder then. The error_code overload keeps a failed removal
    // from throwing inside a destructor.
    static const struct Remover {
      fs::path dir;
      ~Remover() {
        std::error_code ec;
        fs::remove_all(dir, ec);
      }
    } remover{out};
    return out;
  }();
  return dir;
}

// For example, ("model", 50, "mdl") gives <folder>/model_50.mdl. Calling Generated() here means
// the first file lookup is what triggers generation.
fs::path GeneratedFile(const std::string& stem, int n, const std::string& ext) {
  return Generated() / (stem + "_" + std::to_string(n) + "." + ext);
}

// One measured parser. The name labels the trace and the failure message, build makes the input
// for size n, and parse consumes it.
struct Case {
  const char* name;
  // The input of size n (outside the count), and the parse that is counted.
  std::function<std::string(int n)> build;
  // Only this call falls inside the allocation window. The assertions it holds check that the
  // parse really read the input, so a parse that quietly stops early cannot pass as cheap.
  std::function<void(const std::string& input)> parse;
};

// The input is built and held before the count starts, so its own allocation is left out. Only the
// bytes allocated between Now() and Since() are returned, which are those made during parse.
std::size_t AllocatedBy(const Case& c, int n) {
  const std::string input = c.build(n);
  const auto start = platform_test::AllocationCount::Now();
  // A failed ASSERT inside the parse lambda returns only from the lambda, so the byte count is
  // still taken and compared afterwards.
  c.parse(input);
  return platform_test::AllocationCount::Since(start).bytes;
}

// SCOPED_TRACE attaches the case name to every failure inside this scope, including the ASSERTs
// inside parse.
void ExpectLinear(const Case& c) {
  SCOPED_TRACE(c.name);
  const std::size_t small = AllocatedBy(c, kSmall);
  const std::size_t large = AllocatedBy(c, kLarge);
  // With small equal to zero, the bound of six times zero says nothing about growth, so such a
  // case is stopped here.
  ASSERT_GT(small, 0u) << "the parse allocated nothing: the case measures nothing";
  // Compares in double, so six times a large byte count cannot overflow the integer type.
  EXPECT_LE(static_cast<double>(large), kAllowedRatio * static_cast<double>(small))
      << c.name << ": " << small << " bytes for size " << kSmall << ", " << large << " for size " << kLarge;
}

// Stem and extension are captured by value because the returned function is called later, after
// this call's arguments are gone.
std::function<std::string(int)> FromGenerator(const std::string& stem, const std::string& ext) {
  return [stem, ext](int n) { return ReadBytes(GeneratedFile(stem, n, ext)); };
}

// A pass kind of this test, registered once.
class TScaledPass : public vesk::TVERenderPass {
 public:
  // This type name has to match the Type="Scaled" attribute written by PassDocument, or the
  // library has no way to create the passes.
  std::string GetTypeName() const override { return "Scaled"; }
  // Drawing does nothing because only loading is measured.
  void Render(vesk::TVERenderInfo&) override {}
};

// The static bool makes the registration run once, however many documents are built across the
// tests.
void RegisterScaledPass() {
  static const bool registered = [] {
    vesk::TVERenderPassList::RegisterRenderPass("Scaled", [] { return std::make_unique<TScaledPass>(); });
    return true;
  }();
  (void)registered;
}

// count passes; from three quarters on, the names of the first passes come
// again, disabled.
std::string PassDocument(int count) {
  // Registration happens before the document is used, so the pass library already knows the
  // "Scaled" type when it parses.
  RegisterScaledPass();
  // Worked example: count = 1000 gives distinct = 750. Passes 750 to 999 reuse the names p0 to
  // p249 and are written with Enabled="false".
  const int distinct = count * 3 / 4;
  std::string text = "<RenderPasses><Items>";
  for (int i = 0; i < count; ++i)
    text += "<Pass Type=\"Scaled\" Name=\"p" + std::to_string(i % distinct) + "\" Enabled=\"" +
            (i < distinct ? "true" : "false") + "\"/>";
  return text + "</Items></RenderPasses>";
}

// count groups of a panel holding a label, a button and a bar, under themes.
std::string GUIDocument(int count) {
  // The GUI reader creates items by their Type attribute, so the item classes must be registered
  // first.
  vesk::RegisterGUIItemClasses();
  std::string text = "<gui><root><Children>";
  // Each group is one named panel, p<i>, whose three children have no names. Every panel carries
  // Theme="t".
  for (int i = 0; i < count; ++i)
    text += "<item Type=\"TVEGUIPanel\" Name=\"p" + std::to_string(i) +
            "\" Theme=\"t\"><Size x=\"10\" y=\"10\"/><Children><item Type=\"TVEGUILabel\"><Text>a</Text></item>"
            "<item Type=\"TVEGUIButton\"><Events OnClick=\"Go\"/></item><item Type=\"TVEGUIProgressBar\">"
            "<Progress Tracks=\"2\"/></item></Children></item>";
  return text + "</Children></root></gui>";
}

// count value nodes, each linked to a counter of its own; the points of
// every link are looked up among all the graph's points.
std::string FlowGraphDocument(int count) {
  // Registers the node types TVEF_TestValue and TVEF_TestCounter that the document names.
  vesk::test::RegisterFlowTestNodes();
  // Formats n as eight uppercase hexadecimal digits inside a braced identifier followed by zero
  // groups, so each n gives a distinct id. The 40-byte buffer holds the 38 characters plus the
  // terminator.
  const auto id = [](int n) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-0000-0000-0000-000000000000}", n);
    return std::string(text);
  };
  std::string nodes, links;
  for (int i = 0; i < count; ++i) {
    // Four ids per pair keep every id in the graph unique: 4i+1 is the out pin, 4i+2 the in pin,
    // 4i+3 the value node and 4i+4 the counter. For i = 0 these are 1 to 4; for i = 1 they are 5
    // to 8.
    const std::string out = id(4 * i + 1), in = id(4 * i + 2);
    nodes += "<node type=\"TVEF_TestValue\" id=\"" + id(4 * i + 3) + "\" designer=\"1;2;3\" value=\"4\"><out id=\"" +
             out + "\" dataType=\"2\" name=\"Value\"/></node><node type=\"TVEF_TestCounter\" id=\"" + id(4 * i + 4) +
             "\"><in id=\"" + in + "\" dataType=\"2\" single=\"true\" name=\"Amount\"/></node>";
    // One connection per pair, from the value's out pin to the counter's in pin. The number of
    // links therefore grows with count.
    links += "<connection from=\"" + out + "\" to=\"" + in + "\"/>";
  }
  return "<graph name=\"g\"><nodes>" + nodes + "</nodes><connections>" + links + "</connections></graph>";
}

// A list box of 100 * count rows from a template narrower than the box,
// an edit and a stack panel: the rows are placed once the read ends.
std::string ListBoxDocument(int count) {
  // Registers the classes for the edit, stack panel and list box items used below.
  vesk::RegisterGUIItemClasses();
  // Exactly three top-level children come before the list box's items: an edit, a stack panel and
  // the list box. This is the 3 that the list box case expects.
  std::string text = "<gui><root><Children><item Type=\"TVEGUIEdit\"><Text PasswordChar=\"*\">secret</Text></item>"
                     "<item Type=\"TVEGUIStackPanel\"><panels><panel/></panels><Children><item Type=\"TVEGUIPanel\"/>"
                     "</Children></item><item Type=\"TVEGUIListBox\"><Size x=\"100\" y=\"50\"/>"
                     "<Template.Item><Size x=\"30\" y=\"2\"/></Template.Item><Items>";
  // Writes 100 × count empty rows: 5,000 at kSmall and 20,000 at kLarge.
  for (int i = 0; i < 100 * count; ++i) text += "<Item/>";
  return text + "</Items></item></Children></root></gui>";
}

// Reads a GUI document into a manager: its number of children, -1 when it does not load.
int LoadedGUIChildren(const std::string& text) {
  // A fresh theme set and manager are made per call, so nothing loaded by an earlier run is shared
  // with this one.
  vesk::TVEGUIThemes themes;
  vesk::TVEGUIReader reader(themes, nullptr);
  // Every URL the reader opens is answered with a memory stream over the text, so the path below
  // is only a name. The lambda holds text by reference, which stays valid for the whole call.
  reader.Open = [&text](const vesk::TVEURL&) { return std::make_unique<vesk::TMemoryStream>(text); };
  vesk::TVEGUIManager root;
  // A failed load returns -1, which makes the callers' ASSERT_GT or ASSERT_EQ fail.
  if (!reader.LoadFile(vesk::TVEURLHelper::FromPath("/gui/main.xml"), &root)) return -1;
  return root.Children().GetCount();
}

// ---- model files

TEST(Scaling, ModelFiles) {
  using namespace content;
  // Every model case reads its input from memory streams, so no file input or output is counted.
  const Case cases[] = {
      {"model reader and summary", FromGenerator("model", "mdl"),
       [](const std::string& bytes) {
         TNullLogContext log;
         TModelFileHandler handler(log.Proxy(), std::make_unique<TMemoryModelStream>(bytes));
         TCompleteModelData model;
         ASSERT_TRUE(handler.ReadMaterials(model.Textures, model.Materials, &model));
         // Tells the two inputs apart by size. An input over 100,000 bytes is taken as the kLarge
         // file, which must hold 200 materials; anything smaller must hold 50.
         ASSERT_EQ(model.Materials.size(), bytes.size() > 100000 ? kLarge : kSmall);
         ASSERT_FALSE(model.GenerateSummary().empty());
       }},
      {"rewriting passes", FromGenerator("model", "mdl"),
       [](const std::string& bytes) {
         TNullLogContext log;
         TTextureList textures;
         TMaterialList materials;
         // First reads textures and materials once. Passing nullptr as the model target keeps only
         // the two lists.
         ASSERT_TRUE(TModelFileHandler(log.Proxy(), std::make_unique<TMemoryModelStream>(bytes))
                         .ReadMaterials(textures, materials, nullptr));
         // Pass 0 writes the materials back and pass 1 optimises their use. Each pass gets a fresh
         // handler over the same bytes, also given an empty memory stream.
         for (int pass = 0; pass < 2; ++pass) {
           TModelFileHandler handler(log.Proxy(), std::make_unique<TMemoryModelStream>(bytes),
                                     std::make_unique<TMemoryModelStream>());
           ASSERT_TRUE(pass == 0 ? handler.WriteMaterials(materials, textures)
                                 : handler.OptimizeMaterialUsage(materials));
         }
       }},
      {"BGL reader", FromGenerator("bgl", "bgl"),
       [](const std::string& bytes) {
         TNullLogContext log;
         TBGLFileHandler handler(log.Proxy(), std::make_unique<TMemoryModelStream>(bytes));
         TBglModelList models;
         ASSERT_TRUE(handler.ReadModels(models));
         ASSERT_FALSE(models.empty());
       }},
      {"material profile", FromGenerator("profile", "profile"),
       [](const std::string& bytes) {
         // Loads the profile from an in-memory stream; a non-empty item list shows that it
         // actually parsed.
         vesk::TMemoryStream in{bytes};
         TModelProfile profile;
         profile.FromStream(in);
         ASSERT_FALSE(profile.Items().empty());
       }},
  };
  for (const auto& c : cases) ExpectLinear(c);
}

// ---- platform

TEST(Scaling, PlatformFiles) {
  // The registry is built on this folder, and each registry case writes its input as system.reg
  // inside it.
  const fs::path prefix = Generated() / "prefix";
  const Case cases[] = {
      // A deep key: every ancestor path must not be stored as text of its own.
      {"registry, deep key",
       scaled::DeepRegistryKey,
       [&](const std::string& text) {
         // Each run overwrites system.reg, so the small input and the large input never mix. The
         // file write falls inside the count for both sizes.
         WriteBytes(prefix / "system.reg", text);
         const platform::WineRegistry registry(prefix);
         // The deep-key input must leave the key Part\Part present under LocalMachine.
         ASSERT_TRUE(registry.KeyExists(platform::RegistryRoot::LocalMachine, "Part\\Part"));
       }},
      {"registry, many keys",
       scaled::ManyRegistryKeys,
       [&](const std::string& text) {
         WriteBytes(prefix / "system.reg", text);
         const platform::WineRegistry registry(prefix);
         // One named key among the many generated ones must be found.
         ASSERT_TRUE(registry.KeyExists(platform::RegistryRoot::LocalMachine, "Software\\Vendor\\Key7"));
       }},
      // Every section looked up once, as a preset load does.
      {"ini document",
       scaled::IniSections,
       [](const std::string& text) {
         const auto ini = platform::IniDocument::Parse(text);
         // Asks each section for its Index value once, the access pattern that would expose a
         // lookup that scans every section.
         for (const auto& section : ini.Sections()) ASSERT_TRUE(ini.Value(section, "Index").has_value());
       }},
      {"PE version", FromGenerator("pe", "exe"),
       [](const std::string& bytes) {
         // The version reader takes a path, so the bytes are first written to a file in the
         // generated folder.
         const fs::path file = Generated() / "written.exe";
         WriteBytes(file, bytes);
         ASSERT_TRUE(platform::ReadFileVersion(file).has_value());
       }},
  };
  for (const auto& c : cases) ExpectLinear(c);
}

// ---- engine

TEST(Scaling, EngineInput) {
  using namespace vesk;
  const Case cases[] = {
      {"asset pack", FromGenerator("pack", "pack"),
       [](const std::string& bytes) {
         // The pack is opened from a file, so the bytes are written to disk first. Finding a known
         // entry shows that the directory was read.
         const fs::path file = Generated() / "written.pack";
         WriteBytes(file, bytes);
         auto pack = std::make_shared<TVEVFS>();
         ASSERT_TRUE(pack->Open(file));
         ASSERT_NE(pack->FindFile("folder000/file00000.txt"), nullptr);
       }},
      {"URL",
       scaled::LongUrl,
       [](const std::string& text) {
         // Parses the URL and prints it back. It then resolves the text from its ninth character
         // onward as a relative reference and looks up parameter z. The last two results are
         // discarded; only their allocations matter.
         const TVEURL url = TVEURLHelper::Parse(text);
         ASSERT_FALSE(TVEURLHelper::ToString(url).empty());
         TVEURLHelper::ResolveRelative(url, text.substr(8));
         TVEURLHelper::GetParam(url, "z", "");
       }},
      {"XML number text", scaled::LongNumber,
       [](const std::string& text) { ASSERT_NEAR(TVEConverter::TextToFloat(text, 0), 0.0015555, 1e-6); }},
      {"script Convert parsers", scaled::LongNumber,
       [](const std::string& text) {
         // The script parsers take UTF-16, so the text is decoded first. The same digits must
         // parse as a float, a currency and a boolean, but must be rejected as a 64-bit integer.
         const std::u16string wide = DecodeUTF8(text);
         const TVEFormatSettings fs;
         double value = 0;
         ASSERT_TRUE(QelConvert::ParseFloat(wide, fs, value));
         ASSERT_NEAR(value, 0.0015555, 1e-6);
         std::int64_t raw = 0;
         ASSERT_TRUE(QelConvert::ParseCurrency(wide, fs, raw));
         bool b = false;
         ASSERT_TRUE(QelConvert::ParseBoolean(wide, fs, b));
         std::uint64_t bits = 0;
         ASSERT_FALSE(QelConvert::ParseInteger(wide, QelConvert::TIntWidth::I64, bits));
       }},
      {"script date and time texts",
       [](int n) {
         // 1,000 × n spaces around each part: 50,000 spaces per run at kSmall, three runs in all.
         const std::string spaces(1000 * static_cast<std::size_t>(n), ' ');
         return spaces + "3/7/2019" + spaces + "2:05 PM" + spaces;
       },
       [](const std::string& text) {
         const std::u16string wide = DecodeUTF8(text);
         const TVEFormatSettings fs;
         // Installs default format settings for the parse and restores the previous ones at the
         // end, so other cases keep their settings.
         const auto old = VESetFormatSettings(fs);
         QelDateTime::TDateTime v = 0;
         ASSERT_TRUE(QelDateTime::TryStrToDateTime(wide, v));
         // The text's 2:05 PM must come back as 14:05 on 7 March 2019.
         ASSERT_TRUE(QelDateTime::SameDateTime(v, QelDateTime::EncodeDateTime(2019, 3, 7, 14, 5, 0, 0)));
         // Parsing as a date alone must fail, because the text also holds a time.
         ASSERT_FALSE(QelDateTime::TryStrToDate(wide, v));
         ASSERT_FALSE(QelDateTime::FormatDateTime(wide, v).empty());
         VESetFormatSettings(*old);
       }},
      {"stream string", FromGenerator("string", "bin"),
       [](const std::string& bytes) {
         TMemoryStream in{bytes};
         std::string text;
         // Reads one length-prefixed string from the stream; a non-empty result shows the bytes
         // were consumed.
         TVEStreamHelper::ReadString(in, text);
         ASSERT_FALSE(text.empty());
       }},
      {"text reader, many lines", scaled::ShaderLines,
       [](const std::string& bytes) {
         // Reads line by line until the stream ends; only the allocations matter here.
         TVEStreamReader reader(std::make_unique<TMemoryStream>(bytes));
         while (!reader.EndOfStream()) reader.ReadLine();
       }},
      {"material documents",
       [](int n) {
         std::string text = "<Lib><Materials>";
         // 20 × n materials, each with one face record and two textures: 1,000 at kSmall and 4,000
         // at kLarge.
         for (int i = 0; i < 20 * n; ++i)
           text += "<Material Name=\"m" + std::to_string(i) +
                   "\" Shader=\"rock\"><Face UseLighting=\"true\" Shininess=\"30\"/>"
                   "<Textures><T>a.tex</T><T>b.tex</T></Textures></Material>";
         return text + "</Materials></Lib>";
       },
       [](const std::string& text) {
         pugi::xml_document doc;
         ASSERT_TRUE(doc.load_string(text.c_str()));
         TVEXMLShaderLib shaders;
         // The libraries are built in dependency order: material sets over shaders, then materials
         // over sets. With false, repeated names are kept rather than skipped, as the many-names
         // test below shows.
         TVEXMLMaterialShaderLib sets(&shaders);
         TVEXMLMaterialLib materials(nullptr, &sets);
         materials.LoadFromNode(doc.document_element(), false);
         ASSERT_GT(materials.Count(), 0);
       }},
      {"pass documents", [](int n) { return PassDocument(20 * n); },
       [](const std::string& text) {
         pugi::xml_document doc;
         ASSERT_TRUE(doc.load_string(text.c_str()));
         TVERenderPassLib passes;
         passes.LoadFromNode(doc.document_element(), nullptr);
         ASSERT_GT(passes.Count(), 0);
       }},
      {"property list", FromGenerator("props", "bin"),
       [](const std::string& bytes) {
         TMemoryStream in{bytes};
         TVEPropertyList list;
         list.LoadFromStream(in);
         // Input from the generator must yield a multiple of 14 properties. Writing the list as
         // text and reading it back must give the same count.
         ASSERT_EQ(list.Count() % 14, 0);
         TVEPropertyList text;
         text.FromString(list.ToString());
         ASSERT_EQ(text.Count(), list.Count());
       }},
      {"component prefab list", FromGenerator("prefabs", "bin"),
       [](const std::string& bytes) {
         TMemoryStream in{bytes};
         TVEComponentPrefabList list;
         list.LoadFromStream(in);
         // Same round trip for prefabs, whose count must be a multiple of 20.
         ASSERT_EQ(list.Count() % 20, 0);
         TVEComponentPrefabList text;
         text.FromString(list.ToString());
         ASSERT_EQ(text.Count(), list.Count());
       }},
      {"level script project",
       [](int n) {
         // 20 × n units, each with a name and a file path in a sub folder.
         std::string text = "<project><program><file>main.pas</file></program><units>";
         for (int i = 0; i < 20 * n; ++i)
           text += "<unit><name>U" + std::to_string(i) + "</name><file>sub\\u" + std::to_string(i) + ".pas</file></unit>";
         return text + "</units><references><ref value=\"System\"/></references></project>";
       },
       [](const std::string& text) {
         // The project is loaded from a URL, so it is written under script/, a folder WriteBytes
         // creates.
         const fs::path file = Generated() / "script" / "map.sproject";
         WriteBytes(file, text);
         TVELevelScript level;
         ASSERT_TRUE(level.LoadFromURL(TVEURLHelper::FromPath(file)));
         const auto count = static_cast<std::int32_t>(level.ProjectFile().UnitFiles().size());
         // Asks for every unit by index, so each unit listed in the project must load.
         for (std::int32_t i = 0; i < count; ++i) ASSERT_NE(level.GetUnitI(i), nullptr);
       }},
      {"GUI documents", [](int n) { return GUIDocument(10 * n); },
       [](const std::string& text) { ASSERT_GT(LoadedGUIChildren(text), 0); }},
      {"GUI list box rows", [](int n) { return ListBoxDocument(n); },
       [](const std::string& text) { ASSERT_EQ(LoadedGUIChildren(text), 3); }},
      {"flow graph", [](int n) { return FlowGraphDocument(100 * n); },
       [](const std::string& text) {
         pugi::xml_document doc;
         ASSERT_TRUE(doc.load_string(text.c_str()));
         TVEFlowGraph graph;
         graph.LoadFromXml(doc.document_element());
         ASSERT_GT(graph.Nodes.Count(), 0);
         // The first node's first output holding one connection shows that the link's pin ids were
         // resolved.
         ASSERT_EQ(graph.Nodes.Items(0)->Outputs.Items(0)->Connections.Count(), 1);
       }},
      {"level objects", FromGenerator("lobjects", "bin"),
       [](const std::string& bytes) {
         // Level objects are created by class while reading, so their classes are registered
         // before the stream is read.
         RegisterLevelObjectClasses();
         TMemoryStream in{bytes};
         std::unique_ptr<TVELObject> root = TVELObject::FromStream(in, nullptr, nullptr);
         // The generated inputs hold a multiple of 10 children under the root.
         ASSERT_EQ(root->Count() % 10, 0);
       }},
      {"level stream", FromGenerator("level", "bin"),
       [](const std::string& bytes) {
         RegisterLevelObjectClasses();
         TMemoryStream in{bytes};
         TVELevel level;
         // Loads a whole level from memory; its geometry count must be a multiple of 10.
         level.LoadFromStream(in, nullptr, false, false);
         ASSERT_EQ(level.Geometry().Count() % 10, 0);
       }},
      {"level settings",
       [](int n) {
         std::string text = "<map><properties><Attributes>";
         // 200 × n attributes: 10,000 and 40,000.
         for (int i = 0; i < 200 * n; ++i) text += "<attr name=\"a" + std::to_string(i) + "\" value=\"1\"/>";
         return text + "</Attributes><WorldScale value=\"2\"/></properties></map>";
       },
       [](const std::string& text) {
         pugi::xml_document doc;
         ASSERT_TRUE(doc.load_string(text.c_str()));
         TVELevelSettings settings;
         // Settings are read from the properties child, not from the map element itself.
         settings.LoadFromNode(doc.document_element().child("properties"));
         ASSERT_GT(settings.Attributes.GetCount(), 0);
       }},
      {"level object file", FromGenerator("lobjectfile", "vobj"),
       [](const std::string& bytes) {
         RegisterLevelObjectClasses();
         // Reads through a buffered adapter wrapped in a compress adapter. Ownership of the memory
         // stream and then of the buffer passes inward by unique_ptr.
         auto buffered = std::make_unique<TVEBufferedStreamAdapter>(std::make_unique<TMemoryStream>(bytes), true, false);
         TVECompressStreamAdapter in(std::move(buffered), 0);
         std::unique_ptr<TVELObject> root = TVELObject::FromStream(in, nullptr, nullptr);
         ASSERT_EQ(root->Count() % 10, 0);
       }},
      {"model import config",
       [](int n) {
         std::string text = "<config><type value=\"testmodel\"/><import><vertice>";
         // 2,000 × n pairs of scale and skip elements: 100,000 and 400,000.
         for (int i = 0; i < 2000 * n; ++i) text += "<scale x=\"1\" y=\"1\" z=\"1\"/><skip/>";
         return text + "</vertice></import></config>";
       },
       [](const std::string& bytes) {
         TVEModelImportConfig config;
         ASSERT_TRUE(config.LoadFromBytes(bytes));
         // The loaded transforms must come to a multiple of 2,000. The import matrix is then built
         // from them.
         ASSERT_EQ(config.GetTransforms().Count() % 2000, 0);
         TGLMatrixf4 m;
         BuildImportMatrix(config, m);
       }},
      {"text reader, one line", [](int n) { return std::string(4000 * n, 'x'); },
       [](const std::string& bytes) {
         TVEStreamReader reader(std::make_unique<TMemoryStream>(bytes));
         ASSERT_EQ(reader.ReadLine().size(), bytes.size());
       }},
  };
  for (const auto& c : cases) ExpectLinear(c);
}

// ---- script texts

// count elements of a document: objects, lists, numbers and strings with
// escapes and non-ASCII text.
std::string JsonDocument(int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i)
    text += "{\"n\u00e9\":" + std::to_string(i) + ".5e-3,\"t\":\"caf\xc3\xa9 \\\"q\\\" \\ud83d\\ude00\",\"l\":[true,null,-1]},";
  // Every element ends with a comma, so a final {} closes the array without a trailing comma.
  return text + "{}]";
}

TEST(Scaling, ScriptTexts) {
  using namespace vesk;
  const Case cases[] = {
      {"JSON tokenizer", [](int n) { return JsonDocument(40 * n); },
       [](const std::string& text) {
         // Counts tokens until ReadNextToken returns false; the type it leaves behind must be
         // jtUnknown.
         TQelJsonParser parser(DecodeUTF8(text));
         int tokens = 0;
         while (parser.ReadNextToken()) ++tokens;
         ASSERT_GT(tokens, 0);
         ASSERT_EQ(parser.TokenType, jtUnknown);
       }},
      {"regular expression replacement text",
       [](int n) {
         std::string r;
         // Each repeat is 26 bytes and holds group references by number, by braces and by name, a
         // \0, a $$ and a $9 for a group that does not exist.
         for (int i = 0; i < 200 * n; ++i) r += "<$1|${2}|${name}|\\0|$$|$9>";
         return r;
       },
       [](const std::string& replacement) {
         TQelRegEx rx(u"(a)(?<name>b)");
         rx.SetSubject(u"xab");
         rx.SetReplacement(DecodeUTF8(replacement));
         ASSERT_TRUE(rx.Match());
         const std::u16string result = rx.ComputeReplacement();
         // $1 and ${2} give a and b, ${name} gives b, \0 gives the whole match ab, $$ gives $, and
         // $9 stays literal. That turns 26 bytes into 15 characters.
         ASSERT_EQ(result.substr(0, 15), u"<a|b|b|ab|$|$9>");
         // Worked example at kSmall: 10,000 repeats make 260,000 bytes, and 260,000 / 26 × 15 =
         // 150,000 characters.
         ASSERT_EQ(result.size(), replacement.size() / 26 * 15);
       }},
      {"script stream reader, lines", [](int n) {
         std::string t;
         // Each line is 8 bytes: four letters, a space, a byte that is not valid UTF-8 on its own,
         // then CR LF. The line count is therefore size / 8.
         for (int i = 0; i < 400 * n; ++i) t += "line \x80\r\n";
         return t;
       },
       [](const std::string& bytes) {
         TQelStreamReader reader(std::make_shared<TQelResourceStream>(bytes), false);
         int lines = 0;
         while (!reader.EndOfStream()) {
           reader.ReadLine();
           ++lines;
         }
         ASSERT_EQ(static_cast<std::size_t>(lines), bytes.size() / 8);
       }},
      {"script string reader, one line", [](int n) { return std::string(4000 * n, 'x'); },
       [](const std::string& text) {
         // One line of 4,000 × n characters decoded to UTF-16 must come back whole from ReadLine.
         TQelStringReader reader(DecodeUTF8(text));
         ASSERT_EQ(reader.ReadLine().size(), text.size());
       }},
      {"string list CommaText", [](int n) {
         std::string t;
         // Each 16-byte repeat holds a plain item and a quoted item with a comma and a doubled
         // quote inside.
         for (int i = 0; i < 200 * n; ++i) t += "plain, \"a,\"\"b\" ,";
         return t;
       },
       [](const std::string& text) {
         TQelScriptStringList list;
         list.SetDelimitedText(DecodeUTF8(text), u',', u'"');
         // Two items per repeat, plus one more after the final comma. At kSmall: 10,000 repeats
         // make 160,000 bytes, and 160,000 / 16 × 2 + 1 = 20,001 items.
         ASSERT_EQ(static_cast<std::size_t>(list.Count()), text.size() / 16 * 2 + 1);
         TQelScriptStringList again;
         // Writing the list as delimited text and reading it back must give the same item count.
         again.SetDelimitedText(list.GetDelimitedText(u',', u'"'), u',', u'"');
         ASSERT_EQ(again.Count(), list.Count());
       }},
      {"string list Text", [](int n) {
         std::string t;
         // Each line is 5 bytes with CR LF, so the item count is size / 5.
         for (int i = 0; i < 400 * n; ++i) t += "a=b\r\n";
         return t;
       },
       [](const std::string& text) {
         TQelScriptStringList list;
         list.SetText(DecodeUTF8(text));
         ASSERT_EQ(static_cast<std::size_t>(list.Count()), text.size() / 5);
       }},
  };
  for (const auto& c : cases) ExpectLinear(c);
}

// ---- Brelvan

TEST(Scaling, PresetsAndShaderText) {
  using namespace brelvan;
  // The preset loader takes a path, so each run writes its input here first.
  const fs::path presetFile = Generated() / "preset.ini";
  const Case cases[] = {
      // Presets are shared between users; custom tweak sections have no limit.
      {"preset",
       [](int n) { return scaled::PresetWithCustomTweaks(n, TModification::TextToHex("float a = 1;")); },
       [&](const std::string& text) {
         WriteBytes(presetFile, text);
         TModificationList list;
         // Loading must end in the Loaded result for both sizes.
         ASSERT_EQ(OpenPresetFile(list, presetFile), TPresetOpenResult::Loaded);
       }},
      {"block replacement",
       scaled::RepeatingShader,
       [](const std::string& text) {
         // The shader text is split into lines that the execution context edits through its Lines
         // pointer. lines must therefore outlive the Execute call.
         TLineList lines = SplitLines(text);
         TCustomAdjustmentExecute tweak;
         TExecutionContext context(TP3DVersion::p3d43_0, nullptr);
         context.Lines = &lines;
         // Execute is given the repeating block to look for and its replacement body; it must
         // succeed at both sizes.
         ASSERT_TRUE(tweak.Execute(context, scaled::kRepeatingBlock, "  return 2 * color;"));
       }},
  };
  for (const auto& c : cases) ExpectLinear(c);
}

// ---- answers on large inputs

// Tens of thousands of names: checked by scanning, each of these took minutes
// under the sanitizers; through an index or a hash set, a moment. The rows pin
// the answers: the order kept, the first of a name kept where repeats are
// skipped, the last of a name found where they are kept.
constexpr int kManyNames = 48000;

TEST(Scaling, RenderDocumentsWithManyNamesKeepTheirAnswers) {
  using namespace vesk;
  // 48,000 passes with distinct = 36,000: passes 36,000 to 47,999 reuse the names p0 to p11,999.
  const int distinct = kManyNames * 3 / 4;
  const auto repeated = [&](int i) { return i % distinct; };
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(PassDocument(kManyNames).c_str()));
  TVERenderPassLib passes;
  passes.LoadFromNode(doc.document_element(), nullptr);
  // All 48,000 passes are kept, repeated names included, and in document order.
  ASSERT_EQ(passes.Count(), kManyNames);
  for (int i = 0; i < kManyNames; ++i) {
    const int k = repeated(i);
    ASSERT_EQ(passes.ItemByIndex(i)->Name(), "p" + std::to_string(k)) << i;
    // A repeated name finds its later pass, the disabled one.
    const int last = k < kManyNames - distinct ? k + distinct : k;
    ASSERT_EQ(passes.IndexOf("p" + std::to_string(k)), last) << i;
    // The pass a name finds is enabled only when it lies before distinct. Every repeated name
    // therefore finds a disabled pass.
    ASSERT_EQ(passes.ItemByIndex(last)->Enabled, last < distinct) << i;
  }
  // p36000 is never written, so looking it up must give -1.
  EXPECT_EQ(passes.IndexOf("p" + std::to_string(distinct)), -1);

  std::string sets = "<Lib><Items>", materials = "<Lib><Materials>";
  for (int i = 0; i < kManyNames; ++i) {
    const std::string name = std::to_string(repeated(i));
    sets += "<Set Name=\"s" + name + "\"/>";
    // Materials follow the same repeat pattern. The first 36,000 get PolyOffset Enable and the
    // repeats get Disable, so the answers show which copy was kept.
    materials += "<Material Name=\"m" + name + "\" PolyOffset=\"" + (i < distinct ? "Enable" : "Disable") + "\"/>";
  }
  pugi::xml_document setDoc, materialDoc;
  ASSERT_TRUE(setDoc.load_string((sets + "</Items></Lib>").c_str()));
  ASSERT_TRUE(materialDoc.load_string((materials + "</Materials></Lib>").c_str()));
  TVEXMLShaderLib shaders;
  TVEXMLMaterialShaderLib setLib(&shaders);
  setLib.LoadFromNode(setDoc.document_element());
  ASSERT_EQ(setLib.Count(), kManyNames);
  // s5 is repeated and must find its later copy at 36,005. s35999 is written once and must find
  // its own index.
  EXPECT_EQ(setLib.IndexOf("s5"), distinct + 5);
  EXPECT_EQ(setLib.IndexOf("s" + std::to_string(distinct - 1)), distinct - 1);

  // Repeats skipped: the first material of each name stays, in document order.
  TVEXMLMaterialLib firstWins(nullptr, &setLib);
  // With true, repeats are skipped, so 36,000 materials remain. Each is the first, enabled copy,
  // in document order.
  firstWins.LoadFromNode(materialDoc.document_element(), true);
  ASSERT_EQ(firstWins.Count(), distinct);
  for (int i = 0; i < distinct; ++i) {
    const TVEMaterial* m = firstWins.GetItemI(i);
    ASSERT_EQ(m->Name(), "m" + std::to_string(i)) << i;
    ASSERT_EQ(m->PolyOffset, TVEPolyOffset::Enable) << i;
    ASSERT_EQ(firstWins.IndexOf(m->Name()), i);
  }
  // Repeats kept: a name finds its last material.
  TVEXMLMaterialLib allKept(nullptr, &setLib);
  // With false, all 48,000 materials stay, and m5 finds its last, disabled copy at 36,005.
  allKept.LoadFromNode(materialDoc.document_element(), false);
  ASSERT_EQ(allKept.Count(), kManyNames);
  EXPECT_EQ(allKept.GetItemN("m5")->PolyOffset, TVEPolyOffset::Disable);
  EXPECT_EQ(allKept.IndexOf("m5"), distinct + 5);
}

// 16,000 materials in pairs that differ only in the case of their texture
// name, over 64,000 textures; the independent generator states the summary
// and where the optimisation must point every part.
TEST(Scaling, ModelWithManyMaterialsAndTexturesKeepsItsAnswers) {
  using namespace content;
  const fs::path dir = Generated() / "shared";
  const std::string command = std::string(VX_PYTHON) + " " + VX_SCALING_GENERATOR + " " + dir.string() +
                              " --shared 16000 64000";
  // Asks the generator for a model with 16,000 materials and 64,000 textures; a nonzero exit fails
  // the test.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  TNullLogContext log;
  TCompleteModelData model;
  ASSERT_TRUE(TModelFileHandler(log.Proxy(), TMemoryModelStream::FromFile(dir / "shared.mdl"))
                  .ReadMaterials(model.Textures, model.Materials, &model));
  // The summary must match, byte for byte, the text the generator wrote next to the model.
  EXPECT_EQ(model.GenerateSummary(), ReadBytes(dir / "shared.summary"));

  const fs::path optimized = dir / "optimized.mdl";
  // Rewrites the model with its material use optimised, then reads the result back to check every
  // part.
  ASSERT_TRUE(RewriteModelFile(dir / "shared.mdl", optimized, log,
                               [&](TModelFileHandler& h) { return h.OptimizeMaterialUsage(model.Materials); }));
  TCompleteModelData back;
  ASSERT_TRUE(TModelFileHandler(log.Proxy(), TMemoryModelStream::FromFile(optimized))
                  .ReadMaterials(back.Textures, back.Materials, &back));
  std::istringstream want(ReadBytes(dir / "shared.parts"));
  std::size_t part = 0;
  // shared.parts lists one expected material index per part, separated by whitespace. The loop
  // reads and checks them in order.
  for (int index; want >> index; ++part) {
    ASSERT_LT(part, back.ModelParts.size());
    ASSERT_EQ(back.ModelParts[part]->MaterialIndex, index) << "part " << part;
  }
  // Every part must be listed and no index left over, and there must be exactly 16,000 parts.
  EXPECT_EQ(part, back.ModelParts.size());
  EXPECT_EQ(part, 16000u);
}

// ---- animation records

TEST(Scaling, AnimationRecords) {
  using namespace vesk;
  const Case cases[] = {
      {"object animation", FromGenerator("animation", "bin"),
       [](const std::string& bytes) {
         TMemoryStream in{bytes};
         TVEMapObjectAnimation animation;
         animation.LoadFromStream(in);
         ASSERT_EQ(animation.Count() % 10, 0);
       }},
      {"animation sequence", FromGenerator("sequence", "bin"),
       [](const std::string& bytes) {
         RegisterAnimationClasses();
         TMemoryStream in{bytes};
         TVEMapAnimationSequence sequence;
         sequence.LoadFromStream(in, nullptr);
         ASSERT_EQ(sequence.Count() % 10, 0);
         // Setting the offset to the total time walks the loaded records once more after the load.
         sequence.SetTimeOffset(sequence.TotalTime());
       }},
  };
  for (const auto& c : cases) ExpectLinear(c);
}

}  // namespace

// ---- collision tree files

TEST(Scaling, CollisionTree) {
  using namespace vesk;
  // A static local is built once and can be used inside the captureless lambda below without being
  // captured.
  static const std::unique_ptr<TVELObject> level = test::MakeCollisionTestLevel();
  const Case c{"collision tree", FromGenerator("ctree", "dat"), [](const std::string& bytes) {
                 TMemoryStream in{bytes};
                 TVECollisionTree tree;
                 // The tree is loaded against the test level; the root's children must come to a
                 // multiple of 10.
                 tree.LoadFromStream(in, *level);
                 ASSERT_EQ(tree.Root().Children.size() % 10, 0u);
               }};
  ExpectLinear(c);
}

// ---- sector octree records

TEST(Scaling, SectorOctree) {
  using namespace vesk;
  static const std::unique_ptr<TVELObject> level = test::MakeCollisionTestLevel();
  const Case c{"sector octree", FromGenerator("octree", "dat"), [](const std::string& bytes) {
                 TMemoryStream in{bytes};
                 TVESectorOctree octree;
                 // The octree reader takes the level by pointer; a root node must exist after
                 // loading.
                 octree.LoadFromStream(in, level.get());
                 ASSERT_NE(octree.RootNode(), nullptr);
               }};
  ExpectLinear(c);
}
// ---- model importers

#include "Engine/engine/models/VEVeskModelImporter.h"
#include "model_import_targets.h"

namespace {

using vxfuzz::ImportTargets;

// Generates each size once with the separate model generator. A later call with the same n reuses
// the file already on disk.
std::string ScaledVskModel(int n) {
  const fs::path file = Generated() / "models" / ("scaled_" + std::to_string(n) + ".vskmodel");
  if (!fs::exists(file)) {
    const std::string command = std::string(VX_PYTHON) + " " + VX_MODEL_GENERATOR + " " +
                                file.parent_path().string() + " --scaled " + std::to_string(n);
    if (std::system(command.c_str()) != 0) throw std::runtime_error("generator failed: " + command);
  }
  return ReadBytes(file);
}

// n * 100 vertices and quads over them, in groups of 100 faces with 5 materials.
std::string ScaledObj(int n) {
  // 100 × n vertices, each with a position, a texture coordinate and a normal: 5,000 at kSmall.
  std::string text = "mtllib scaled.mtl\n";
  for (int i = 0; i < 100 * n; ++i) text += "v " + std::to_string(i) + " 1.5 -2\nvt 0.5 0.25\nvn 0 0 1\n";
  // Faces start at i and stop three before the end, so every index stays in range. At kSmall that
  // gives 4,997 faces, with a new group every 100 faces and materials m0 to m4 in turn.
  for (int i = 0; i + 3 < 100 * n; ++i) {
    if (i % 100 == 0) text += "g part" + std::to_string(i) + "\nusemtl m" + std::to_string(i / 100 % 5) + "\n";
    const std::string a = std::to_string(i + 1), b = std::to_string(i + 2), c = std::to_string(i + 3);
    // Each face uses three 1-based absolute indices and the relative index -1, which in OBJ means
    // the last vertex read so far.
    text += "f " + a + "/" + a + "/" + a + " " + b + "/" + b + "/" + b + " " + c + "/" + c + "/" + c + " -1/-1/-1\n";
  }
  return text;
}

// n * 100 materials, each with a texture of its own.
std::string ScaledMtl(int n) {
  std::string text;
  // 100 × n materials, each naming a texture of its own.
  for (int i = 0; i < 100 * n; ++i)
    text += "newmtl m" + std::to_string(i) + "\nKd 0.5 0.5 0.5\nNs 10\nmap_Kd t" + std::to_string(i) + ".png\n";
  return text;
}

TEST(Scaling, ModelImporters) {
  using namespace vesk;
  const Case cases[] = {
      {"vskmodel", ScaledVskModel,
       [](const std::string& bytes) {
         ImportTargets t;
         TVEVeskModelImporter importer;
         // Connects the importer's outputs to the target collections under the given file name.
         t.Wire(importer, "m.vskmodel");
         TMemoryStream in{bytes};
         importer.Import(in, importer.Options);
         ASSERT_EQ(t.Meshes.GetCount() % 50, 0);
         // The mesh count grows with n in steps of 50, while the materials stay at five.
         ASSERT_EQ(t.Materials.Count(), 5);
       }},
      {"OBJ faces", ScaledObj,
       [](const std::string& text) {
         ImportTargets t;
         vxfuzz::OneTextObjImporter importer;
         t.Wire(importer, "m.obj");
         TMemoryStream in{text};
         importer.Import(in, importer.Options);
         // The first mesh must hold primitives, which shows the faces were read.
         ASSERT_GT(t.Meshes.GetItemI(0)->Primitives().size(), 0u);
       }},
      {"MTL materials", ScaledMtl,
       [](const std::string& text) {
         TVEOBJMaterialLib lib;
         lib.LoadFromText(text, "scaled.mtl");
         // Every generated material is read, in blocks of 100, with no aliases recorded.
         ASSERT_EQ(lib.GetCount() % 100, 0);
         ASSERT_TRUE(lib.Aliases().empty());
       }},
  };
  for (const auto& c : cases) ExpectLinear(c);
}

}  // namespace

// ---- volumetric grids

#include "Engine/services/VEVolumetricData.h"
#include "Engine/services/VELight.h"

namespace {

// A colour and normal pair of n × 4 × 4 cells each, written byte by byte.
std::string ScaledLightData(int n) {
  // The stream begins with a 1 byte, and each grid begins with one more. A grid then holds its
  // cell count, count cells of four floats each, its width, height and depth, a 1 byte, an offset
  // and a scale.
  std::string grid(1, '\1');
  auto put = [&](const void* p, std::size_t size) { grid.append(static_cast<const char*>(p), size); };
  // count = n × 16, so at kSmall the grid has 800 cells of 16 bytes each, 12,800 bytes, plus 26
  // bytes of header and tail.
  const std::int32_t w = n, h = 4, d = 4, count = w * h * d;
  // put copies the raw object bytes, so the integers and floats are written in the host's byte
  // order.
  put(&count, 4);
  const float cell[4] = {0.5f, -0.5f, 0.25f, 2};
  for (std::int32_t i = 0; i < count; ++i) put(cell, sizeof cell);
  put(&w, 4);
  put(&h, 4);
  put(&d, 4);
  grid.push_back(1);
  const float offset = 1, scale = 0.5f;
  put(&offset, 4);
  put(&scale, 4);
  // The same grid is written twice, once for colours and once for normals.
  return std::string(1, '\1') + grid + grid;
}

TEST(Scaling, VolumetricLightData) {
  using namespace vesk;
  const Case c{"volumetric light data", ScaledLightData, [](const std::string& bytes) {
                 TMemoryStream in{bytes};
                 TVEVolumetricLightData light;
                 light.LoadFromStream(in);
                 // The loaded length must be a multiple of 16, as the grid has 4 × 4 cells in
                 // every layer.
                 ASSERT_EQ(light.Length() % 16, 0);
               }};
  ExpectLinear(c);
}

// A light element whose "LightData" holds the pair above, in hexadecimal.
std::string ScaledLightXML(int n) {
  // Writes each byte as two uppercase hexadecimal digits, high half first, so the text is twice
  // the size of the data.
  std::string hex;
  for (unsigned char b : ScaledLightData(n)) {
    static const char digits[] = "0123456789ABCDEF";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return "<Light Name=\"l\"><LightSettings><IndirectLight Probes=\"4\"><LightData>" + hex +
         "</LightData></IndirectLight></LightSettings><Glow/><DepthMapMode/></Light>";
}

TEST(Scaling, LightXML) {
  using namespace vesk;
  const Case c{"light XML", ScaledLightXML, [](const std::string& text) {
                 pugi::xml_document doc;
                 ASSERT_TRUE(doc.load_string(text.c_str()));
                 TVELight light;
                 // The light reads its indirect data from the hexadecimal text; a non-null result
                 // shows that the data was decoded.
                 light.LoadFromXML(doc.child("Light"), {});
                 ASSERT_NE(light.LightProp().IndirectLightData, nullptr);
               }};
  ExpectLinear(c);
}

}  // namespace

// ---- light glow and lens flare records

#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/engine/scene/VELPostEffects.h"

TEST(Scaling, PostEffectRecords) {
  using namespace vesk;
  const Case c{"post effect records", FromGenerator("posteffects", "bin"), [](const std::string& bytes) {
                 // Registers level classes and world services before reading, so the stream's
                 // records can be created by class.
                 RegisterLevelObjectClasses();
                 RegisterWorldServices();
                 TMemoryStream in{bytes};
                 std::unique_ptr<TVELObject> root = TVELObject::FromStream(in, nullptr, nullptr);
                 ASSERT_EQ(root->Count() % 10, 0);
                 // The second child must come back as a lens flare, the record kind this case
                 // exists to read.
                 ASSERT_NE(dynamic_cast<TVELPostEffectLensflare*>(root->Items(1)), nullptr);
               }};
  ExpectLinear(c);
}
// ---- MD3 files, skins and animation tables

#include "Engine/engine/models/VEMD3Character.h"
#include "Engine/engine/models/VEMD3Model.h"

namespace {

// n surfaces of two triangles over four frames, from the MD3 generator.
std::string ScaledMD3(int n) {
  // Cached per n on disk like the model files above, so the generator runs only when the file is
  // missing.
  const fs::path file = Generated() / "md3" / ("scaled_" + std::to_string(n) + ".md3");
  if (!fs::exists(file)) {
    const std::string command = std::string(VX_PYTHON) + " " + VX_MD3_GENERATOR + " " +
                                file.parent_path().string() + " --scaled " + std::to_string(n);
    if (std::system(command.c_str()) != 0) throw std::runtime_error("generator failed: " + command);
  }
  return ReadBytes(file);
}

// 100 n skin lines over the surfaces of a part of 4 surfaces.
std::string ScaledSkin(int n) {
  std::string text;
  for (int i = 0; i < 100 * n; ++i)
    text += (i % 3 ? "S_" : "tag_") + std::to_string(i % 4) + ",material_named_at_length_" + std::to_string(i) + "\r\n";
  return text;
}

// 100 n lines, most of them skipped, the table full after the first 26 entries.
std::string ScaledAnimationConfig(int n) {
  std::string text;
  for (int i = 0; i < 100 * n; ++i)
    text += i % 2 ? "sex m\n" : std::to_string(i) + "\t4\t2\t15\t\t// entry " + std::to_string(i) + "\n";
  return text;
}

// The part the skin rows name, loaded before anything is counted.
vesk::TVEMD3Model& SkinPart() {
  // Loaded once, from the 4-surface file, on first use. Later skin loads change this same part.
  static vesk::TVEMD3Model part = [] {
    vesk::TVEMD3Model p;
    p.LoadFromBytes(ScaledMD3(4));
    return p;
  }();
  return part;
}

TEST(Scaling, MD3Files) {
  using namespace vesk;
  // Builds the normal table before any case runs, so its allocations stay outside every count.
  BuildMD3NormalTable();
  const Case cases[] = {
      {"MD3 surfaces", ScaledMD3,
       [](const std::string& bytes) {
         TVEMD3Model part;
         part.LoadFromBytes(bytes);
         ASSERT_FALSE(part.IsEmpty());
         // Surfaces must come in blocks of 50 at either size.
         ASSERT_EQ(part.Surfaces.size() % 50, 0u);
       }},
      {"MD3 skin",
       [](int n) {
         // Touching the part inside build makes its first load happen outside the counted parse.
         SkinPart();
         return ScaledSkin(n);
       },
       [](const std::string& text) {
         SkinPart().LoadSkinFromText(text);
         // Skin lines only assign materials, so the part must still have its 4 surfaces however
         // many lines are read.
         ASSERT_EQ(SkinPart().Surfaces.size(), 4u);
       }},
      {"MD3 animation config", ScaledAnimationConfig,
       [](const std::string& text) {
         // Animation configs are read from a URL, so each run writes to md3/animation.cfg.
         const fs::path file = Generated() / "md3" / "animation.cfg";
         WriteBytes(file, text);
         TVEMD3Character character;
         character.LoadAnimationConfig(TVEURLHelper::FromPath(file));
         // Entry 25 is the last of the 26-entry table; it must hold the frame count the test
         // expects once the table is full.
         ASSERT_EQ(character.Animations[25].FrameCount, 3);
       }},
  };
  for (const auto& c : cases) ExpectLinear(c);
}

}  // namespace

// ---- script XML documents

#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/bindings/VeskScriptXML.h"

namespace {

// n elements with attributes and references, then a chain nested n deep.
// Each item carries a long text, so pugixml's 32 KB pages do not dominate.
std::string ScaledScriptXML(int n) {
  // Each item carries three entity forms: a named entity, a numeric character reference and a
  // less-than entity.
  std::string text = "<?xml version=\"1.0\"?><!-- scaled --><root>";
  const std::string filler(1000, 'x');
  for (int i = 0; i < n; ++i)
    text += "<item id=\"" + std::to_string(i) + "\" name=\"n&amp;" + std::to_string(i) + "\">t&#233;&lt;" +
            std::to_string(i) + filler + "</item>";
  // n nested a elements, 50 and 200 levels deep, so the depth of nesting grows with n as well.
  for (int i = 0; i < n; ++i) text += "<a>";
  for (int i = 0; i < n; ++i) text += "</a>";
  return text + "</root>";
}

TEST(Scaling, ScriptXML) {
  using namespace vesk;
  const Case c{"script XML", ScaledScriptXML, [](const std::string& text) {
                 TVEXML doc;
                 doc.LoadFromBytes(text);
                 // The root must list more than one item. The document is then saved to text and
                 // its last item deleted.
                 TVEXMLElems& items = doc.Root()->Items();
                 ASSERT_GT(items.Count(), 1);
                 ASSERT_NE(items.Item(0), nullptr);
                 ASSERT_FALSE(doc.SaveToString().empty());
                 items.Delete(items.Count() - 1);
                 std::u16string decoded = DecodeUTF8(text);
                 // Also runs the text decoder and the entity decoder over the whole raw text.
                 VeskXMLText::Decode(decoded, false);
                 ASSERT_FALSE(VeskXMLText::EntityDecode(decoded).empty());
               }};
  ExpectLinear(c);
}

}  // namespace

// ---- particle effect streams

#include "Engine/passes/VEParticleEffects.h"

namespace {

// n emitters, each the sub-emitter of the one before.
std::string ScaledParticleEffect(int n) {
  // Cached per n on disk through the particle generator.
  const fs::path file = Generated() / "particles" / ("scaled_" + std::to_string(n) + ".bin");
  if (!fs::exists(file)) {
    const std::string command = std::string(VX_PYTHON) + " " + VX_PARTICLE_GENERATOR + " " +
                                file.parent_path().string() + " --scaled " + std::to_string(n);
    if (std::system(command.c_str()) != 0) throw std::runtime_error("generator failed: " + command);
  }
  return ReadBytes(file);
}

TEST(Scaling, ParticleEffect) {
  using namespace vesk;
  const Case c{"particle effect", ScaledParticleEffect, [](const std::string& bytes) {
                 TMemoryStream in{bytes};
                 TVEParticleEffect effect;
                 effect.LoadFromStream(in, nullptr);
                 ASSERT_GE(effect.Count(), 2);
                 // The first emitter's sub-emitter must be the second item, which shows the links
                 // between records were resolved.
                 ASSERT_EQ(effect.Items(0)->SubEmitter, effect.Items(1));
               }};
  ExpectLinear(c);
}

}  // namespace

// ---- indirect light layer lists

#include "Engine/services/VEIndirectLight.h"

namespace {

std::string ScaledLayerList(int n) {
  std::string xml = "<layers>";
  // n entities, each with a position, a scale and a volume size of 8 on every axis.
  for (int i = 0; i < n; ++i)
    xml += "<entity name=\"l" + std::to_string(i) +
           "\" colorscale=\"0.5\"><position x=\"1\" y=\"2\" z=\"3\"/><scale x=\"4\" y=\"4\" z=\"4\"/>"
           "<volumesize x=\"8\" y=\"8\" z=\"8\"/></entity>";
  return xml + "</layers>";
}

TEST(Scaling, IndirectLayers) {
  using namespace vesk;
  const Case c{"indirect layers", ScaledLayerList, [](const std::string& text) {
                 RegisterWorldServices();
                 pugi::xml_document doc;
                 ASSERT_TRUE(doc.load_string(text.c_str()));
                 TVEIndirectLightLayerLib library;
                 library.LoadFromXML(doc.document_element());
                 ASSERT_GE(library.GetCount(), 1);
                 // The first layer's volume size must read back as 8.
                 ASSERT_EQ(library.GetItemI(0)->VolumeSize.x, 8);
               }};
  ExpectLinear(c);
}

}  // namespace

// ---- copying an object with many children

#include "Engine/engine/VEEngineData.h"
#include "tests/Engine/foundation/util/linear_growth.h"

// The copies' geometry goes into the buffer the children's shares, one part
// after another: the bytes allocated grow with the children, not with their
// square.
TEST(Scaling, DuplicateOfAParentWithManyChildren) {
  using namespace vesk;
  RegisterLevelObjectClasses();
  TVEEngineData engine(nullptr, true);
  // Everything in the setup lambda happens at each size n. Only the bytes allocated by Duplicate
  // are returned for the growth check.
  test::ExpectLinearGrowth(
      [&](int n) {
        TVELObject parent(&engine);
        for (int i = 0; i < n; ++i) {
          auto child = std::make_unique<TVELObject>(&engine);
          const float x = static_cast<float>(i);
          // Each child gets a single triangle at x = i, with normal 0, 0, 1, so the copies can be
          // told apart by position.
          for (const TGLVectorf3& p : {TGLVectorf3{x, 0, 0}, TGLVectorf3{x + 1, 0, 0}, TGLVectorf3{x, 1, 0}})
            child->Vertice.Add(p, {0, 0, 1});
          // Each child is applied before it is adopted, so the parent holds children with final
          // geometry.
          child->Apply(false, true);
          parent.AdoptChild(std::move(child));
        }
        const auto start = platform_test::AllocationCount::Now();
        const std::unique_ptr<TVELObject> copy = parent.Duplicate();
        const std::uint64_t bytes = platform_test::AllocationCount::Since(start).bytes;
        EXPECT_EQ(copy->Count(), n);
        // The last copy's first final vertex must sit at x = n − 1, which shows each copy kept its
        // own geometry in order.
        EXPECT_EQ(copy->Items(n - 1)->Vertice.Final().GetItem(0)->Position.x, static_cast<float>(n - 1));
        return bytes;
      },
      250, 16, "bytes allocated");
}
