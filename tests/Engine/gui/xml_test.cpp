// Themes and the GUI XML: reading every key of the basic controls, the
// bounds of links and nesting, and writing a GUI that reads back the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <functional>
#include <pthread.h>
#include <unistd.h>

#include "Engine/engine/VEEngineData.h"
#include "Engine/gui/VEGUIControls.h"
#include "Engine/gui/VEGUIEdit.h"
#include "Engine/gui/VEGUIListControls.h"
#include "Engine/gui/VEGUITheme.h"
#include "Engine/gui/VEGUIXML.h"
#include "Engine/sound/VESoundBase.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

// Compares all four components exactly and prints the actual ones on a mismatch.
void ExpectColor(const TGLVectorf4& got, const TGLVectorf4& want, const std::string& what) {
  EXPECT_TRUE(got.x == want.x && got.y == want.y && got.z == want.z && got.w == want.w)
      << what << ": " << got.x << " " << got.y << " " << got.z << " " << got.w;
}

// The node belongs to doc, so doc must outlive it. A failed load is recorded as a test failure,
// and the returned node is then empty.
pugi::xml_node Parse(pugi::xml_document& doc, const std::string& text) {
  EXPECT_TRUE(doc.load_string(text.c_str())) << text;
  return doc.document_element();
}

// A Font element sets the face and the state colours. States it lacks fall back as the case names
// say. Attributes it lacks read as 0, so x="1" w="1" gives red.
TEST(GUIThemes, FromElements) {
  const TGLVectorf4 white{1, 1, 1, 1}, red{1, 0, 0, 1}, green{0, 1, 0, 1};
  struct Case {
    const char* name;
    const char* xml;
    std::string fontName;
    TGLVectorf4 normal, hover, focus, disabled;
  } cases[] = {
      {"only Normal colours all four", R"(<t><Font Face="Mono"><Normal x="1" y="0" z="0" w="1"/></Font></t>)", "Mono",
       red, red, red, red},
      {"Hover without Focus gives focus the hover colour",
       R"(<t><Font Face="Mono"><Normal x="1" w="1"/><Hover y="1" w="1"/></Font></t>)", "Mono", red, green, green,
       red},
      {"no Font clears the face and whitens", R"(<t/>)", "", white, white, white, white},
  };
  for (const Case& c : cases) {
    TVEGUITheme theme;
    // Values set beforehand show that loading overwrites them, even when the element holds
    // nothing.
    theme.FontName = "Before";
    theme.FontNormalColor = theme.FontHoverColor = {0, 0, 0, 0};
    pugi::xml_document doc;
    theme.LoadFromNode(Parse(doc, c.xml));
    EXPECT_EQ(theme.FontName, c.fontName) << c.name;
    ExpectColor(theme.FontNormalColor, c.normal, std::string(c.name) + " normal");
    ExpectColor(theme.FontHoverColor, c.hover, std::string(c.name) + " hover");
    ExpectColor(theme.FontFocusColor, c.focus, std::string(c.name) + " focus");
    ExpectColor(theme.FontDisabledColor, c.disabled, std::string(c.name) + " disabled");
  }
}

TEST(GUIThemes, OverlaysMaterialsSoundsAndLookup) {
  TVEGUITheme theme;
  pugi::xml_document doc;
  theme.LoadFromNode(Parse(doc, R"(<t Name="dark"><ColorOverlay><Normal x="0.5" Replace="1"/><Hover Enabled="0"/></ColorOverlay>
      <Materials><Hover Value="mh"/></Materials><Sounds Click="c" KeyPress="k"/></t>)"));
  EXPECT_EQ(theme.Name, "dark");
  EXPECT_TRUE(theme.NormalColor.Enabled);
  EXPECT_TRUE(theme.NormalColor.Replace);
  EXPECT_EQ(theme.NormalColor.Color.x, 0.5f);
  // Hover has Enabled="0". Normal, given without Enabled, is on.
  EXPECT_FALSE(theme.HoverColor.Enabled);
  EXPECT_EQ(theme.MaterialHover, "mh");
  // A Materials element without Normal leaves that name empty.
  EXPECT_EQ(theme.MaterialNormal, "");
  EXPECT_EQ(theme.SoundClick, "c");
  EXPECT_EQ(theme.SoundKeyPress, "k");
  // A later element without ColorOverlay disables every overlay again.
  pugi::xml_document plain;
  theme.LoadFromNode(Parse(plain, "<t/>"));
  EXPECT_FALSE(theme.NormalColor.Enabled);
  EXPECT_TRUE(theme.NormalColor.Replace) << "only the flag changes";
  EXPECT_EQ(theme.SoundClick, "c") << "no Sounds leaves the names";

  TVEGUIThemes themes;
  // On an empty collection, any unknown name creates and returns a default theme, and later
  // unknown names give the same one.
  TVEGUITheme* def = themes.GetTheme("unknown");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(themes.Count(), 1) << "the default theme is created on an empty collection";
  EXPECT_EQ(themes.GetTheme("other"), def);
  // doc still holds the dark element, so the collection loads it as a second theme.
  TVEGUITheme* dark = themes.LoadFromNode(doc.document_element());
  EXPECT_EQ(themes.GetTheme("dark"), dark);
  themes.DefaultName = "dark";
  EXPECT_EQ(themes.GetDefault(), dark);
  themes.SetCurrent(dark);
  // Deleting index 1 removes dark. Because it was current, the current theme falls back to def.
  EXPECT_TRUE(themes.Delete(1));
  EXPECT_EQ(themes.GetCurrent(), def) << "a deleted current theme is no longer current";
}

TEST(GUIXMLValues, DefaultsForEmptyAndUnreadable) {
  pugi::xml_document doc;
  const auto e = Parse(doc, R"(<e a="" b="x" c="0" d="-1" t=" TRUE " f="false" n="1.5" v="2,5" i="12x"/>)");
  // An empty attribute, or one that is not a boolean, gives the default. Numbers are true when
  // non-zero, so -1 is true. Words are read with blanks trimmed and case ignored.
  EXPECT_TRUE(GUIAttrBool(e, "a", true));
  EXPECT_TRUE(GUIAttrBool(e, "b", true));
  EXPECT_FALSE(GUIAttrBool(e, "b", false));
  EXPECT_FALSE(GUIAttrBool(e, "c", true));
  EXPECT_TRUE(GUIAttrBool(e, "d", false));
  EXPECT_TRUE(GUIAttrBool(e, "t", false));
  EXPECT_FALSE(GUIAttrBool(e, "f", true));
  EXPECT_TRUE(GUIAttrBool(e, "missing", true));
  // Floats parse or fall back to the default. 12x is refused as a whole rather than read as 12.
  EXPECT_EQ(GUIAttrFloat(e, "n", 0), 1.5f);
  EXPECT_EQ(GUIAttrFloat(e, "b", 7), 7.0f);
  EXPECT_EQ(GUIAttrInt(e, "i", 3), 3);
  pugi::xml_document vdoc;
  // GUIReadVec3 takes no default, so a component it cannot read comes out as 0.
  const TGLVectorf3 v = GUIReadVec3(Parse(vdoc, R"(<v x="abc" y="2"/>)"));
  EXPECT_EQ(v.x, 0.0f) << "a component that is no number reads as 0";
  EXPECT_EQ(v.y, 2.0f);
}

// Numbers read as the C library's correctly rounded conversion reads them,
// whether the short-decimal path or the general one takes them.
TEST(GUIXMLValues, NumbersRoundAsTheLibraryDoes) {
  struct Case {
    const char* text;
    bool number;
  };
  const Case cases[] = {{"0", true},         {"-0", true},      {"12", true},          {" 7 ", true},
                        {"\t-0.125\n", true}, {".5", true},      {"5.", true},          {"-.5", true},
                        {"0.1", true},        {"0.3", true},     {"-2.675", true},      {"007.50", true},
                        {"123456789012345", true},               {"0.000000000000000000001", true},
                        {"1234567890123456789", true},           {"3.14159265358979323846", true},
                        {"0.00000000000000000000000123", true},  {"1e3", true},
                        {"", false},          {"-", false},      {".", false},          {"abc", false},
                        {"1.2.3", false},     {"--1", false},    {"1 2", false},        {"1e999", false}};
  for (const Case& c : cases) {
    pugi::xml_document doc;
    pugi::xml_node e = doc.append_child("e");
    e.append_attribute("v").set_value(c.text);
    // Each number must match strtod rounded to float, and each non-number must give the default
    // 42. 1e999 is beyond the range of a double and counts as no number.
    const float want = c.number ? static_cast<float>(std::strtod(c.text, nullptr)) : 42.0f;
    EXPECT_EQ(GUIAttrFloat(e, "v", 42), want) << '"' << c.text << '"';
    if (c.number) {
      // As a boolean, a number is true exactly when it reads as non-zero, so -0 is false and the
      // 1e-21 text is true. The default passed is false for every text here.
      EXPECT_EQ(GUIAttrBool(e, "v", c.text[0] == 'x'), want != 0) << '"' << c.text << '"';
    }
  }
  // A sweep of short decimals, each place of the point, against strtod.
  for (std::uint64_t k = 1; k < 4000; ++k) {
    // The multiply and modulo spread k over varied digit strings.
    const std::string digits = std::to_string(k * 2654435761u % 1000000007u);
    // The point goes at every place: 123 gives -.123, -1.23, -12.3 and -123. The leading minus is
    // always there.
    for (std::size_t point = 0; point <= digits.size(); ++point) {
      const std::string text = "-" + digits.substr(0, point) + "." + digits.substr(point);
      pugi::xml_document doc;
      pugi::xml_node e = doc.append_child("e");
      e.append_attribute("v").set_value(text.c_str());
      ASSERT_EQ(GUIAttrFloat(e, "v", 42), static_cast<float>(std::strtod(text.c_str(), nullptr))) << text;
      // Parse reloads doc, replacing the element read above, and checks the vector reader on the
      // same text.
      const TGLVectorf3 v = GUIReadVec3(Parse(doc, "<v x=\"" + text + "\"/>"));
      ASSERT_EQ(v.x, static_cast<float>(std::strtod(text.c_str(), nullptr))) << text;
    }
  }
}

// Runs work on a thread whose stack has the given size.
void RunOnStackOf(std::size_t bytes, std::function<void()> work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  // The thread gets a pointer to work, which stays valid because the join below runs before this
  // function returns. The lambda captures nothing, so it converts to the plain function pointer
  // that pthread_create takes.
  const int made = pthread_create(
      &thread, &attr,
      [](void* w) -> void* {
        (*static_cast<std::function<void()>*>(w))();
        return nullptr;
      },
      &work);
  // The attributes are needed only for creation and can be destroyed at once.
  pthread_attr_destroy(&attr);
  // If creation failed, the assert returns here without joining.
  ASSERT_EQ(made, 0);
  pthread_join(thread, nullptr);
}

// A folder of GUI files, removed afterwards.
class GUIFiles : public ::testing::Test {
 protected:
  // Registering the classes lets Type names resolve. The folder name carries the process id, so
  // parallel test processes do not share it.
  void SetUp() override {
    RegisterGUIItemClasses();
    dir = fs::temp_directory_path() / ("vesk_gui_xml_" + std::to_string(::getpid()));
    fs::create_directories(dir / "gui");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on disk when the
    // path is returned.
    std::ofstream(p) << text;
    return p;
  }
  // Reads the document text as the file gui/main.xml.
  bool Load(const std::string& text, TVEGUIItem& item, TVEEngineData* engine = nullptr) {
    // Every Load overwrites the same file and reads it with the fixture's theme collection.
    return TVEGUIItem::LoadFromURL(TVEURLHelper::FromPath(Write("gui/main.xml", text)), &item, themes, engine);
  }
  // Wraps the items in gui, root and Children, the shape every document here is read from.
  static std::string Doc(const std::string& children, const std::string& rootAttrs = "") {
    return "<gui><root Name=\"root\"" + rootAttrs + "><Children>" + children + "</Children></root></gui>";
  }
  fs::path dir;
  TVEGUIThemes themes;
};

TEST_F(GUIFiles, CommonKeys) {
  TVEGUIManager root;
  ASSERT_TRUE(Load(Doc(R"(<item Type="TVEGUIPanel" Name="p" Enabled="0" Visible="" TabStop="1" TabIndex="7"
      MouseTransparent="true" MasterAlpha="0.25" ClipContent="-1">
      <Anchors Left="0" Right="1" Bottom="1" Enabled="0"/><Position x="1" y="2" z="3"/><Size x="40" y="50"/>
      <Events OnClick="Clicked"/></item>
      <item Type="TVEGUIButton" Name="b" Visible="maybe"/><item Type="Nothing"/><item/><other/>)"),
                   root));
  // Of the five children, only the panel and the button are kept. An unknown Type, an item without
  // a Type and a non-item element are dropped.
  ASSERT_EQ(root.Children().GetCount(), 2) << "unknown types and elements are skipped";
  auto* p = dynamic_cast<TVEGUIPanel*>(root.FindItem("p"));
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->Enabled());
  EXPECT_TRUE(p->Visible()) << "an empty Visible gives true";
  EXPECT_TRUE(p->TabStop);
  EXPECT_EQ(p->TabIndex, 7);
  EXPECT_TRUE(p->MouseTransparent());
  EXPECT_EQ(p->MasterAlpha, 0.25f);
  EXPECT_TRUE(p->ClipContent);
  // Left="0" clears left, Right and Bottom set theirs, and top, not named, keeps its default of
  // on. Enabled="0" on Anchors sets AnchorsDisabled.
  EXPECT_EQ(p->Anchors(), akTop | akRight | akBottom);
  EXPECT_TRUE(p->AnchorsDisabled);
  EXPECT_EQ(p->Position.z, 3.0f);
  EXPECT_EQ(p->Size().x, 40.0f);
  // The Events element is kept as its text, not interpreted.
  EXPECT_EQ(p->EventsText, R"(<Events OnClick="Clicked"/>)");
  auto* b = dynamic_cast<TVEGUIButton*>(root.FindItem("b"));
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->Visible()) << "an unreadable Visible gives true";
  EXPECT_TRUE(b->TabStop) << "a button's class default";
}

// The events text is the element as the parser prints it raw, whatever its
// attribute values hold and whether or not it has children.
TEST_F(GUIFiles, EventsTextIsTheElementPrintedRaw) {
  const char* const elements[] = {R"(<Events OnClick="Go"/>)",
                                  R"(<Events/>)",
                                  R"(<Events OnClick="a&amp;b" OnKeyDown="x&lt;y&gt;"/>)",
                                  R"(<Events OnClick='say "hi"' OnKeyUp="it's"/>)",
                                  R"(<Events OnClick="tab&#9;line&#10;end"/>)",
                                  R"(<Events OnClick="Go"><Inner a="1"/>text</Events>)",
                                  R"(<Events OnClick="Go"> </Events>)"};
  for (const char* element : elements) {
    pugi::xml_document doc;
    // The expected text is the same element parsed alone and printed raw by pugixml. Entities,
    // quoting and children therefore come out as the parser writes them.
    const pugi::xml_node events = Parse(doc, element);
    std::ostringstream printed;
    events.print(printed, "", pugi::format_raw);
    TVEGUIManager root;
    ASSERT_TRUE(Load(Doc(std::string(R"(<item Type="TVEGUIButton" Name="b">)") + element + "</item>"), root));
    ASSERT_NE(root.FindItem("b"), nullptr);
    EXPECT_EQ(root.FindItem("b")->EventsText, printed.str()) << element;
  }
}

// Siblings of more classes than the reader keeps at hand, in changing
// order and nested, each get the class its Type names.
TEST_F(GUIFiles, EveryItemGetsTheClassItsTypeNames) {
  const char* const types[] = {"TVEGUIPanel", "TVEGUILabel", "TVEGUIButton", "TVEGUIProgressBar",
                               "TVEGUIEdit",  "TVEGUIItem",  "TVEGUIListBox", "TVEGUIStackPanel"};
  std::string children;
  std::vector<std::string> want;
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 8; ++i) {
      // The multiplier is 3, then 4, then 5. With 4 the index can only be 0 or 4, so the second
      // round repeats panels and edits among the siblings.
      const char* type = types[(i * (round + 3)) % 8];
      const std::string name = "n" + std::to_string(want.size());
      want.push_back(type);
      children += "<item Type=\"" + std::string(type) + "\" Name=\"" + name + "\">";
      // For i of 0, 3 and 6, a nested item of type (i + 5) % 8 goes inside: an item, a panel and a
      // progress bar.
      if (i % 3 == 0) {
        // A nested item of another class between siblings.
        const std::string inner = "n" + std::to_string(want.size());
        want.push_back(types[(i + 5) % 8]);
        children += "<Children><item Type=\"" + want.back() + "\" Name=\"" + inner + "\"/></Children>";
      }
      children += "</item>";
    }
  TVEGUIManager root;
  ASSERT_TRUE(Load(Doc(children), root));
  // There are 24 siblings and 9 nested items, 33 in all.
  for (std::size_t i = 0; i < want.size(); ++i) {
    const TVEGUIItem* item = root.FindItem("n" + std::to_string(i));
    ASSERT_NE(item, nullptr) << i;
    EXPECT_EQ(item->ClassType().Name, want[i]) << i;
  }
}

// A key set finds each of its keys and nothing else: every name one byte off
// a key (at each position, so bytes the word compare overlaps and the middle
// of long keys are covered), each shorter prefix and each longer extension.
TEST(GUIXMLKeys, FindsExactlyItsKeys) {
  static constexpr TGUIKeys kKeys{{"x", "ab", "abc", "Text", "TextOut", "TextColor", "TextBorder", "Position",
                                   "MouseTransparent", "ALongerKeyThanTwoWordsHold", "ALongerKeyThanTwoWordsHeld"}};
  // Find returns the key's index, or the number of keys when the name is none of them.
  constexpr std::size_t kNone = std::size(kKeys.Names);
  EXPECT_EQ(kKeys.Find(""), kNone);
  for (std::size_t k = 0; k < kNone; ++k) {
    const std::string key(kKeys.Names[k]);
    EXPECT_EQ(kKeys.Find(key.c_str()), k) << key;
    for (std::size_t at = 0; at < key.size(); ++at)
      for (const char delta : {1, 32}) {
        std::string near = key;
        near[at] = char(near[at] ^ delta);
        EXPECT_EQ(kKeys.Find(near.c_str()), kNone) << near;
      }
    for (std::size_t length = 1; length < key.size(); ++length) {
      const std::string prefix = key.substr(0, length);
      // A prefix that is itself a key, such as Text for TextOut or ab for abc, must find that key.
      // Any other prefix must find none; std::find then gives the end, whose index is the count of
      // keys.
      const auto known = std::find(std::begin(kKeys.Names), std::end(kKeys.Names), prefix);
      EXPECT_EQ(kKeys.Find(prefix.c_str()), std::size_t(known - std::begin(kKeys.Names))) << prefix;
    }
    EXPECT_EQ(kKeys.Find((key + "s").c_str()), kNone) << key << "s";
  }
}

// An empty name's words read no byte: the bytes around it change nothing.
TEST(GUIXMLKeys, EmptyNameWordsReadNoByteAroundIt) {
  const char around[][3] = {{'\0', '\0', '\0'}, {'a', '\0', 'b'}, {'\xff', '\0', '\xff'}, {'T', '\0', 'V'}};
  // Each array's middle byte is the terminating zero. The name starts there with length 0, so only
  // the bytes beside it differ between cases.
  const auto empty = GUINameWords(around[0] + 1, 0);
  for (const auto& bytes : around)
    EXPECT_EQ(GUINameWords(bytes + 1, 0), empty) << int(static_cast<unsigned char>(bytes[0]));
}

// An item with no Type, or an empty one, names no class: it is skipped, and
// the items after it are read as ever.
TEST_F(GUIFiles, ItemsWithoutATypeAreSkipped) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> items;
  } cases[] = {
      {"no Type", R"(<gui><root Name="r"><Children><item Name="p"/></Children></root></gui>)", {}},
      {"empty Type", Doc(R"(<item Type="" Name="p"/>)"), {}},
      {"empty, then typed", Doc(R"(<item Type="" Name="p"/><item Name="q"/><item Type="TVEGUILabel" Name="l"/>)"),
       {"l"}},
      {"typed, then empty", Doc(R"(<item Type="TVEGUIPanel" Name="a"><Children><item Type="" Name="p"/></Children>
          </item><item Name="q"/>)"),
       {"a"}},
  };
  // Each case starts with a fresh manager. A skipped item takes its children with it, and q,
  // having no Type, is skipped too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVEGUIManager root;
    ASSERT_TRUE(Load(c.text, root));
    std::vector<std::string> items;
    for (int i = 0; i < root.Children().GetCount(); ++i) items.push_back(root.Children().GetItemByIndex(i)->Name());
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(root.FindItem("p"), nullptr);
    EXPECT_EQ(root.FindItem("q"), nullptr);
    // Only the last case has a, and its child of empty Type is skipped.
    if (TVEGUIItem* a = root.FindItem("a")) {
      EXPECT_EQ(a->Children().GetCount(), 0);
    }
  }
}

// Keys are gathered in one pass over an element: the first of a name counts,
// as a look-up by name finds it, and other nodes in between change nothing.
TEST_F(GUIFiles, FirstOfRepeatedKeysCounts) {
  pugi::xml_document doc, doc2;
  // Both themes go into the fixture's collection, so the two Theme attributes name real themes.
  themes.LoadFromNode(Parse(doc, R"(<t Name="red"><Font><Normal x="1" w="1"/></Font></t>)"));
  themes.LoadFromNode(Parse(doc2, R"(<t Name="blue"><Font><Normal z="1" w="1"/></Font></t>)"));
  TVEGUIManager root;
  // pugixml accepts the repeated attributes, and the reader takes the first of each name: label,
  // not button; red, not blue; first, and hidden.
  ASSERT_TRUE(Load(Doc(R"(<item Type="TVEGUILabel" Theme="red" Name="first" Visible="0" Name="second" Visible="1"
      Type="TVEGUIButton" Theme="blue">
      <!-- note --><Position x="1" x="9" y="2"/><Position x="7"/><?pi?><Text>one</Text><Text>two</Text>
      <TextBorder w="3" w="4"/><Size x="5"/>
      <TextColor><Hover y="1"/><Hover x="1"/></TextColor></item>)"),
                   root));
  ASSERT_EQ(root.Children().GetCount(), 1);
  auto* label = dynamic_cast<TVEGUILabel*>(root.Children().GetItemByIndex(0));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(dynamic_cast<TVEGUIButton*>(label), nullptr) << "the first Type";
  // Red comes from the first Theme. The first Hover gives y 1 with w unset, so w is 0.
  ExpectColor(label->Color, {1, 0, 0, 1}, "the first Theme");
  ExpectColor(label->Hover, {0, 1, 0, 0}, "the first Hover");
  EXPECT_EQ(label->Name(), "first");
  EXPECT_FALSE(label->Visible());
  // The first Position, and its first x, give (1,2). The comment and the processing instruction
  // between elements do not stop the Size after them from being read.
  EXPECT_EQ(label->Position.x, 1.0f);
  EXPECT_EQ(label->Position.y, 2.0f);
  EXPECT_EQ(label->Text, "one");
  EXPECT_EQ(label->TextBorder.w, 3.0f);
  EXPECT_EQ(label->Size().x, 5.0f);
}

TEST_F(GUIFiles, ClassKeys) {
  TVEGUIManager root;
  ASSERT_TRUE(Load(Doc(R"(
      <item Type="TVEGUIButton" Name="early"><PopupMenu Horizontal=" middle " Vertical="bogus">menu</PopupMenu></item>
      <item Type="TVEGUIPopupMenu" Name="menu">
        <Template.Item Type="TVEGUIButton"><Size x="60" y="10"/></Template.Item>
        <Template.Item.Separator><Size x="60" y="2"/></Template.Item.Separator>
        <Background Name="bg"/>
        <Entries><Item Value="Open" OnClick="DoOpen"/><Item Value="-"/><Item Value="Hidden" Visible="0"/>
          <Item Value="Off" Enabled="0" Checked="1"/><Other/></Entries></item>
      <item Type="TVEGUILabel" Name="label"><TextOut WordWrap="0"/><Text>Hello</Text>
        <TextColor><Hover x="1" w="1"/></TextColor><TextBorder x="1" y="2" z="3" w="4"/></item>
      <item Type="TVEGUIButton" Name="later"><PopupMenu Horizontal="StopOuter">menu</PopupMenu></item>
      <item Type="TVEGUIButton" Name="tolabel"><PopupMenu>label</PopupMenu></item>
      <item Type="TVEGUIProgressBar" Name="bar"><Progress Tracks="3" Min="10" Max="20" Progress="50"/>
        <Template.Track Name="track"><Size x="1" y="1"/></Template.Track><Border x="1" y="2" z="3" w="4" Distance="5"/></item>)"),
                   root));
  auto* early = dynamic_cast<TVEGUIButton*>(root.FindItem("early"));
  ASSERT_NE(early, nullptr);
  // A menu reference resolves only against items already read, so this button, placed above the
  // menu, gets none.
  EXPECT_EQ(early->PopupMenu(), nullptr) << "a menu further down is not there yet";
  // Location text is trimmed, and an unknown text gives the default, stop-outer.
  EXPECT_EQ(early->PopupHorizont, TVEPopupLocation::plMiddle);
  EXPECT_EQ(early->PopupVertical, TVEPopupLocation::plStopOuter) << "an unknown text gives the default";
  auto* menu = dynamic_cast<TVEGUIPopupMenu*>(root.FindItem("menu"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(dynamic_cast<TVEGUIButton*>(root.FindItem("later"))->PopupMenu(), menu);
  EXPECT_EQ(dynamic_cast<TVEGUIButton*>(root.FindItem("later"))->PopupHorizont, TVEPopupLocation::plStopOuter);
  // A name that belongs to a label rather than a menu resolves to nothing.
  EXPECT_EQ(dynamic_cast<TVEGUIButton*>(root.FindItem("tolabel"))->PopupMenu(), nullptr);
  EXPECT_EQ(menu->ItemTemplate().Size().x, 60.0f);
  EXPECT_EQ(menu->DisabledItemTemplate().Size().y, 2.0f);
  EXPECT_EQ(menu->Background().Name(), "bg");
  // Of the five children in Entries, Other is ignored. A value of - makes a separator from the
  // separator template.
  ASSERT_EQ(menu->Menu().Count(), 4);
  EXPECT_EQ(menu->Menu().Items(0)->OnClickName, "DoOpen");
  EXPECT_FALSE(menu->Menu().Items(2)->Visible());
  // A hidden entry gets no button.
  EXPECT_EQ(menu->Menu().Items(2)->Button(), nullptr);
  EXPECT_FALSE(menu->Menu().Items(3)->Enabled());
  EXPECT_TRUE(menu->Menu().Items(3)->Checked());
  ASSERT_NE(menu->Menu().Items(1)->Button(), nullptr);
  EXPECT_EQ(menu->Menu().Items(1)->Button()->Size().y, 2.0f) << "the separator comes from its template";
  TGLVectorf3 extent{};
  menu->GetContentExtent(extent);
  // The extent adds up the buttons that exist: Open 10, the separator 2 and Off 10. The hidden
  // entry adds nothing.
  EXPECT_EQ(extent.y, 10.0f + 2.0f + 10.0f);
  auto* label = dynamic_cast<TVEGUILabel*>(root.FindItem("label"));
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->WordWrap);
  EXPECT_EQ(label->Text, "Hello");
  ExpectColor(label->Hover, {1, 0, 0, 1}, "hover");
  // With no Normal in TextColor, the colour comes from the theme, white here.
  ExpectColor(label->Color, {1, 1, 1, 1}, "the theme's colour");
  ExpectColor(label->TextBorder, {1, 2, 3, 4}, "border");
  auto* bar = dynamic_cast<TVEGUIProgressBar*>(root.FindItem("bar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->NumItems(), 3);
  EXPECT_EQ(bar->Tracks().size(), 3u);
  EXPECT_EQ(bar->MinPosition(), 10.0f);
  EXPECT_EQ(bar->MaxPosition(), 20.0f);
  // Progress 50 is kept even though Max is 20.
  EXPECT_EQ(bar->Progress(), 50.0f) << "stored without clamping";
  EXPECT_EQ(bar->TrackTemplate().Name(), "track");
  EXPECT_EQ(bar->TrackDist(), 5.0f);
  ExpectColor(bar->Border(), {1, 2, 3, 4}, "bar border");
}

TEST_F(GUIFiles, EditListBoxAndStackPanelKeys) {
  TVEEngineData engine(nullptr, true);
  TVEGUIManager root;
  ASSERT_TRUE(Load(Doc(R"(
      <item Type="TVEGUIPopupMenu" Name="menu"/>
      <item Type="TVEGUIEdit" Name="edit"><Size x="200" y="20"/><TextOut Align="Right"/><TextOut.Hint Align="Left" Vertical="Bottom"/>
        <Text PasswordChar="#x">se cret</Text><Text.Hint>type here</Text.Hint>
        <TextColor><Normal x="1" w="1"/><Hint z="1" w="0.5"/></TextColor><Selection y="1" w="1"/>
        <PopupMenu Horizontal="StopInner">menu</PopupMenu></item>
      <item Type="TVEGUIEdit" Name="plain"/>
      <item Type="TVEGUIListBox" Name="list" ScrollDelta="2.5"><Size x="100" y="50"/>
        <Template.Item Name="t0"><Size x="40" y="20"/></Template.Item>
        <Template.Item Name="t1"><Size x="40" y="30"/><Children><item Type="TVEGUILabel" Name="cell"/></Children></Template.Item>
        <Items><Item TemplateIndex="1"/><Item/><Item TemplateIndex="5"/><Other/><Item TemplateIndex="1"/></Items>
        <Children><item Type="TVEGUIPanel" Name="ordinary"/></Children></item>
      <item Type="TVEGUIListBox" Name="defaults"/>
      <item Type="TVEGUIStackPanel" Name="stack" Alignment=" horizontal "><Size x="200" y="40"/>
        <panels><panel><size Value="0.5" IsPercent="1"/><min Value="10"/><max Value="90" IsPercent="0"/>
          <border Left="1" Top="2" Right="3" Bottom="4"/></panel><panel/><other/></panels>
        <Children><item Type="TVEGUIPanel" Name="s0"/><item Type="TVEGUIPanel" Name="s1"/></Children></item>
      <item Type="TVEGUIStackPanel" Name="odd" Alignment="diagonal"/>)"),
                   root, &engine));
  auto* edit = dynamic_cast<TVEGUIEdit*>(root.FindItem("edit"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->TextOut().Align, TVETextAlign::Right);
  EXPECT_EQ(edit->HintTextOut().VAlign, TVETextVAlign::Bottom);
  EXPECT_TRUE(edit->Text() == u"se cret");
  // Only the first character of PasswordChar counts.
  EXPECT_EQ(edit->PasswordChar(), u'#');
  // Every character is masked, the blank included, seven in all.
  EXPECT_TRUE(edit->VisibleText() == u"#######") << "masked, blanks kept";
  EXPECT_TRUE(edit->HintText == u"type here");
  ExpectColor(edit->Color, {1, 0, 0, 1}, "normal");
  ExpectColor(edit->Hover, {1, 1, 1, 1}, "the theme's hover");
  ExpectColor(edit->HintColor, {0, 0, 1, 0.5f}, "hint");
  ExpectColor(edit->SelectionColor, {0, 1, 0, 1}, "selection");
  EXPECT_EQ(edit->PopupMenu(), root.FindItem("menu"));
  EXPECT_EQ(edit->PopupHorizont, TVEPopupLocation::plStopInner);
  // Vertical is not given, so it comes out as the default.
  EXPECT_EQ(edit->PopupVertical, TVEPopupLocation::plStopOuter);
  EXPECT_TRUE(edit->TabStop) << "an edit can take the focus";
  auto* plain = dynamic_cast<TVEGUIEdit*>(root.FindItem("plain"));
  ASSERT_NE(plain, nullptr);
  // Without those elements, both colours stay all zero and there is no password character.
  ExpectColor(plain->HintColor, {0, 0, 0, 0}, "no hint colour");
  ExpectColor(plain->SelectionColor, {0, 0, 0, 0}, "no selection colour");
  EXPECT_EQ(plain->PasswordChar(), u'\0');

  // Read again into the edit: without a Text element its text stays.
  pugi::xml_document again;
  // A reader used directly applies one element to an existing item. Keys that are not present
  // leave the item's values alone.
  TVEGUIReader reader(themes, nullptr);
  // An empty Text.Hint clears the hint, while the text, with no Text element, stays.
  reader.LoadItem(Parse(again, R"(<item Name="edit"><Text.Hint/></item>)"), edit);
  EXPECT_TRUE(edit->Text() == u"se cret");
  EXPECT_TRUE(edit->HintText.empty());
  reader.LoadItem(Parse(again, R"(<item Name="edit"><Text/></item>)"), edit);
  EXPECT_TRUE(edit->Text().empty()) << "an empty element empties it";

  auto* list = dynamic_cast<TVEGUIListBox*>(root.FindItem("list"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ScrollDelta, 2.5f);
  ASSERT_EQ(list->Templates().Count(), 2);
  EXPECT_EQ(list->Templates().Items(1)->Name(), "t1");
  EXPECT_EQ(list->Templates().Items(0)->Parent(), nullptr) << "templates stay out of the tree";
  // Of the five Items children, the entry with TemplateIndex 5 and Other make no row. That leaves
  // three rows, named after their templates.
  ASSERT_EQ(list->Items().Count(), 3) << "a template that does not exist makes no row";
  EXPECT_EQ(list->Items().Items(0)->Name(), "t1");
  EXPECT_EQ(list->Items().Items(1)->Name(), "t0") << "TemplateIndex defaults to 0";
  EXPECT_NE(list->Items().Items(2)->Children().GetItemByName("cell"), nullptr);
  // Rows from t1, t0 and t1 stack up to 30 + 20 + 30 = 80, with the second starting at 30.
  EXPECT_EQ(list->ContentHeight(), 80.0f);
  EXPECT_EQ(list->Items().Items(1)->Position.y, 30.0f);
  EXPECT_EQ(list->Items().Items(1)->Size().x, 100.0f) << "rows take the box's width";
  EXPECT_EQ(list->Children().GetCount(), 4) << "the ordinary child and three rows";
  EXPECT_EQ(dynamic_cast<TVEGUIListBox*>(root.FindItem("defaults"))->ScrollDelta, 10.0f);

  auto* stack = dynamic_cast<TVEGUIStackPanel*>(root.FindItem("stack"));
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->Alignment, TVEGUIStackAlignment::Horizontal);
  ASSERT_EQ(stack->EntryCount(), 2);
  const TVEGUIStackEntry* e = stack->GetItem(0);
  EXPECT_EQ(e->Size.Value, 0.5f);
  EXPECT_TRUE(e->Size.IsPercent);
  EXPECT_EQ(e->Min.Value, 10.0f);
  EXPECT_FALSE(e->Min.IsPercent);
  EXPECT_EQ(e->Max.Value, 90.0f);
  EXPECT_FALSE(e->Max.IsPercent);
  // Weighting the borders by 1, 10, 100 and 1000 checks Left 1, Top 2, Right 3 and Bottom 4 in one
  // comparison.
  EXPECT_EQ(e->Left + e->Top * 10 + e->Right * 100 + e->Bottom * 1000, 4321.0f);
  const TVEGUIStackEntry* d = stack->GetItem(1);
  // An empty panel element gives size 50, minimum 0, a maximum of 1 as a percentage and no
  // borders.
  EXPECT_EQ(d->Size.Value, 50.0f);
  EXPECT_FALSE(d->Size.IsPercent);
  EXPECT_EQ(d->Min.Value, 0.0f);
  EXPECT_EQ(d->Max.Value, 1.0f);
  EXPECT_TRUE(d->Max.IsPercent);
  EXPECT_EQ(d->Left + d->Top + d->Right + d->Bottom, 0.0f);
  EXPECT_EQ(root.FindItem("s0")->Size().x, 90.0f - 1 - 3) << "laid out once read: 100 capped at 90";
  // The second child starts after the first entry's full 90, borders included.
  EXPECT_EQ(root.FindItem("s1")->Position.x, 90.0f);
  EXPECT_EQ(dynamic_cast<TVEGUIStackPanel*>(root.FindItem("odd"))->Alignment, TVEGUIStackAlignment::Vertical);
}

TEST_F(GUIFiles, EditAndListBoxWriteTheirItemKeys) {
  TVEGUIManager root;
  ASSERT_TRUE(Load(Doc(R"(
      <item Type="TVEGUIEdit" Name="edit" TabIndex="3" MouseTransparent="1"><Position x="1" y="2"/><Size x="40" y="20"/>
        <Text>abc</Text><Events OnChanged="Typed"/></item>
      <item Type="TVEGUIListBox" Name="list"><Size x="50" y="40"/><Template.Item><Size x="10" y="10"/></Template.Item>
        <Items><Item/><Item/></Items><Children><item Type="TVEGUILabel" Name="inside"/></Children></item>
      <item Type="TVEGUIStackPanel" Name="stack" Enabled="0"/>)"),
                   root));
  pugi::xml_document out;
  // The manager writes itself and its children under the given root element.
  root.SaveToXML(out.append_child("gui").append_child("root"));
  const TVEXMLElement children = out.document_element().child("root").child("Children");
  const TVEXMLElement edit = children.find_child_by_attribute("item", "Name", "edit");
  EXPECT_STREQ(edit.attribute("Type").value(), "TVEGUIEdit");
  EXPECT_STREQ(edit.attribute("TabIndex").value(), "3");
  // The edit's Text is not written, only the keys every item has.
  EXPECT_FALSE(edit.child("Text")) << "item keys only";
  const TVEXMLElement list = children.find_child_by_attribute("item", "Name", "list");
  int written = 0;
  // Rows are not written among the list box's children; only ordinary children are.
  for (TVEXMLElement c : list.child("Children").children()) {
    ++written;
    EXPECT_STREQ(c.attribute("Name").value(), "inside") << "rows are not written as children";
  }
  EXPECT_EQ(written, 1);

  std::ostringstream text;
  out.save(text);
  // Reading the written text back restores the item keys. The list box comes back with its child
  // but with no rows, since none were written.
  TVEGUIManager back;
  ASSERT_TRUE(Load(text.str(), back));
  auto* edit2 = dynamic_cast<TVEGUIEdit*>(back.FindItem("edit"));
  ASSERT_NE(edit2, nullptr);
  EXPECT_EQ(edit2->TabIndex, 3);
  EXPECT_TRUE(edit2->MouseTransparent());
  EXPECT_EQ(edit2->Position.y, 2.0f);
  EXPECT_EQ(edit2->Size().x, 40.0f);
  EXPECT_EQ(edit2->EventsText, R"(<Events OnChanged="Typed"/>)");
  auto* list2 = dynamic_cast<TVEGUIListBox*>(back.FindItem("list"));
  ASSERT_NE(list2, nullptr);
  EXPECT_EQ(list2->Size().y, 40.0f);
  EXPECT_TRUE(list2->ClipContent);
  EXPECT_EQ(list2->Children().GetCount(), 1);
  EXPECT_EQ(list2->Items().Count(), 0);
  EXPECT_FALSE(back.FindItem("stack")->Enabled());
}

// Rows narrower than the box, placed when the read ends: each takes the
// box's width without placing the list again from inside (10,000 levels).
TEST_F(GUIFiles, TenThousandRows) {
  std::string rows;
  for (int i = 0; i < 10000; ++i) rows += "<Item/>";
  TVEGUIManager root;
  // On a small stack: placing the rows from inside each row's size
  // notification would need thousands of nested frames.
  RunOnStackOf(512 * 1024, [&] {
    EXPECT_TRUE(Load(Doc(R"(<item Type="TVEGUIListBox" Name="list"><Size x="100" y="50"/>
      <Template.Item><Size x="30" y="2"/></Template.Item><Items>)" + rows + "</Items></item>"),
                     root));
  });
  auto* list = dynamic_cast<TVEGUIListBox*>(root.FindItem("list"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Items().Count(), 10000);
  // 10000 rows of 2 give 20000. Rows take the box width of 100, and the last sits at 9999 * 2 =
  // 19998.
  EXPECT_EQ(list->ContentHeight(), 20000.0f);
  EXPECT_EQ(list->ContentWidth(), 100.0f);
  EXPECT_EQ(list->Items().Items(9999)->Size().x, 100.0f);
  EXPECT_EQ(list->Items().Items(9999)->Position.y, 19998.0f);
  // Row 25 starts at 50, on the bottom edge, and shows; row 26, at 52, does not.
  EXPECT_TRUE(list->Items().Items(25)->Visible());
  EXPECT_FALSE(list->Items().Items(26)->Visible());
  // The offset stops at box height minus content: 50 - 20000 = -19950.
  list->ScrollVertical(-1e9f);
  EXPECT_EQ(list->ScrollOffset().y, 50.0f - 20000.0f);
  EXPECT_TRUE(list->Items().Items(9999)->Visible());

  // A large template times many rows is refused rather than multiplied.
  std::string cells;
  for (int i = 0; i < 200; ++i) cells += R"(<item Type="TVEGUIPanel"/>)";
  TVEGUIManager big;
  EXPECT_THROW(Load(Doc(R"(<item Type="TVEGUIListBox"><Template.Item><Children>)" + cells +
                        "</Children></Template.Item><Items>" + rows + "</Items></item>"),
                    big),
               EVEGUIException);
  // Likewise a template whose list box carries a large template of its own.
  std::string some;
  for (int i = 0; i < 200; ++i) some += "<Item/>";
  TVEGUIManager nested;
  EXPECT_THROW(Load(Doc(R"(<item Type="TVEGUIListBox"><Template.Item><Children><item Type="TVEGUIListBox">
      <Template.Item><Children>)" + cells + "</Children></Template.Item></item></Children></Template.Item><Items>" +
                        rows + "</Items></item>"),
                    nested),
               EVEGUIException);
  TVEGUIManager fine;
  // With 200 rows instead of 10000, the same nesting is read.
  EXPECT_TRUE(Load(Doc(R"(<item Type="TVEGUIListBox" Name="outer"><Template.Item><Children><item Type="TVEGUIListBox">
      <Template.Item><Children>)" + cells + "</Children></Template.Item></item></Children></Template.Item><Items>" +
                       some + "</Items></item>"),
                   fine));
  EXPECT_EQ(dynamic_cast<TVEGUIListBox*>(fine.FindItem("outer"))->Items().Count(), 200);
}

TEST_F(GUIFiles, ThemesWhileReading) {
  pugi::xml_document doc;
  // The labels without a usable Theme get base's green, while the panel's red passes to its inner
  // label.
  TVEGUITheme* base = themes.LoadFromNode(Parse(doc, R"(<t Name="base"><Font><Normal y="1" w="1"/></Font></t>)"));
  pugi::xml_document doc2;
  themes.LoadFromNode(Parse(doc2, R"(<t Name="red"><Font><Normal x="1" w="1"/></Font></t>)"));
  TVEGUIManager root;
  ASSERT_TRUE(Load(Doc(R"(<item Type="TVEGUIPanel" Theme="red"><Children>
      <item Type="TVEGUILabel" Name="inner"/></Children></item>
      <item Type="TVEGUILabel" Name="unknown" Theme="nope"/><item Type="TVEGUILabel" Name="after"/>)"),
                   root));
  ExpectColor(dynamic_cast<TVEGUILabel*>(root.FindItem("inner"))->Color, {1, 0, 0, 1}, "inner takes its parent's");
  ExpectColor(dynamic_cast<TVEGUILabel*>(root.FindItem("unknown"))->Color, {0, 1, 0, 1}, "unknown is the default");
  ExpectColor(dynamic_cast<TVEGUILabel*>(root.FindItem("after"))->Color, {0, 1, 0, 1}, "the root's default");
  // The theme set by the panel applies only inside it; afterwards the current theme is base again.
  EXPECT_EQ(themes.GetCurrent(), base) << "restored after the load";
}

TEST_F(GUIFiles, Sounds) {
  TVEEngineData engine(nullptr, true);
  TVESoundResource* click = engine.SoundResource().AddStatic("click");
  TVESoundResource* focus = engine.SoundResource().AddStatic("focus");
  ASSERT_NE(click, nullptr);
  pugi::xml_document doc;
  // The theme names focus for both Click and Focus and becomes current for the load.
  themes.SetCurrent(themes.LoadFromNode(Parse(doc, R"(<t><Sounds Click="focus" Focus="focus"/></t>)")));
  TVEGUIManager root;
  ASSERT_TRUE(Load(Doc(R"(<item Type="TVEGUIPanel" Name="own"><sounds Click="click"/></item>
      <item Type="TVEGUIPanel" Name="themed"/>)"),
                   root, &engine));
  TVEGUIItem* own = root.FindItem("own");
  EXPECT_EQ(own->ClickSound, click);
  EXPECT_EQ(own->FocusSound, nullptr) << "the element replaces the theme's names";
  // An item without its own sounds takes the theme's names.
  EXPECT_EQ(root.FindItem("themed")->FocusSound, focus);
}

TEST_F(GUIFiles, Links) {
  Write("gui/parts/panel.xml", R"(<gui><root Name="panel"/></gui>)");
  Write("gui/a.xml", R"(<gui><root Name="a"><Children><link ref="relative:///b.xml" Type="TVEGUIPanel"/></Children></root></gui>)");
  Write("gui/b.xml", R"(<gui><root Name="b"><Children><link ref="relative:///a.xml" Type="TVEGUIPanel"/></Children></root></gui>)");
  Write("outside.xml", R"(<gui><root Name="outside"/></gui>)");
  // The symlink lies inside gui but points to a file outside it.
  fs::create_symlink(dir / "outside.xml", dir / "gui" / "sneaky.xml");
  const std::string outside = TVEURLHelper::FromPath(dir / "outside.xml").ToString();
  TVEGUIManager root;
  ASSERT_TRUE(Load(Doc(R"(<link ref="relative:///parts/panel.xml" Type="TVEGUIPanel" Prefix="a_" Postfix="_1"/>
      <link ref="relative:///a.xml" Type="TVEGUIPanel"/>
      <link ref="relative:///../outside.xml" Type="TVEGUIPanel"/>
      <link ref=")" + outside + R"(" Type="TVEGUIPanel"/>
      <link ref="relative:///sneaky.xml" Type="TVEGUIPanel"/>
      <link ref="relative:///missing.xml" Type="TVEGUIPanel" Prefix="m"/>
      <link ref="relative:///parts/panel.xml" Type="Unknown"/><link ref="" Type="TVEGUIPanel"/>)"),
                   root));
  // A link's Prefix and Postfix go round the linked root's name: a_ + panel + _1.
  EXPECT_NE(root.FindItem("a_panel_1"), nullptr);
  TVEGUIItem* a = root.FindItem("a");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->Children().GetCount(), 1);
  TVEGUIItem* b = a->Children().GetItemByIndex(0);
  EXPECT_EQ(b->Name(), "b");
  EXPECT_EQ(b->Children().GetCount(), 0) << "a file on the chain is not read again";
  EXPECT_EQ(root.FindItem("outside"), nullptr) << "links leaving the folder are skipped";
  EXPECT_NE(root.FindItem("m"), nullptr) << "an unreadable file leaves the item as constructed";
  // Three children remain: the prefixed panel, a and m. The unknown Type and the empty ref add
  // nothing.
  EXPECT_EQ(root.Children().GetCount(), 3);
}

TEST_F(GUIFiles, NestingAndSyntaxErrors) {
  std::string deep;
  for (int i = 0; i < 63; ++i) deep += R"(<item Type="TVEGUIPanel"><Children>)";
  for (int i = 0; i < 63; ++i) deep += "</Children></item>";
  TVEGUIManager ok;
  EXPECT_TRUE(Load(Doc(deep), ok)) << "the root and 63 nested items are 64 levels; one more is too deep";
  TVEGUIManager tooDeep;
  EXPECT_THROW(Load(Doc(R"(<item Type="TVEGUIPanel"><Children>)" + deep + "</Children></item>"), tooDeep),
               EVEGUIException);
  TVEGUIManager broken;
  try {
    Load("<gui><root Name=\"x\"></gui>", broken);
    ADD_FAILURE() << "no exception";
  } catch (const EVEGUIException& e) {
    // The message carries the parse error's offset. 22 is where the name in the closing </gui>
    // begins, which does not match the open root.
    EXPECT_NE(std::string(e.what()).find("offset 22"), std::string::npos) << e.what();
  }
  TVEGUIManager none;
  // A file that does not exist makes LoadFromURL return false rather than throw.
  EXPECT_FALSE(TVEGUIItem::LoadFromURL(TVEURLHelper::FromPath(dir / "nope.xml"), &none, themes, nullptr));
}

TEST_F(GUIFiles, WritingAndReadingBack) {
  TVEGUIManager root;
  ASSERT_TRUE(Load(Doc(R"(<item Type="TVEGUIPanel" Name="p" TabStop="1" MasterAlpha="0.5" ClipContent="1">
      <Anchors Right="1" Enabled="0"/><Events OnClick="Go" OnMouseDown="Down"/></item>
      <item Type="TVEGUIButton" Name="b" TabStop="0"/><item Type="TVEGUIButton" Name="c" TabIndex="4"/>
      <item Type="TVEGUILabel" Name="l"><Text>Hi</Text></item>
      <item Type="TVEGUIProgressBar" Name="bar"><Progress Min="0" Max="100" Progress="0"/></item>
      <item Type="TVEGUIProgressBar" Name="bar2"><Progress Tracks="2" Max="50"/><Border Distance="3"/></item>
      <item Type="TVEGUIProgressBar" Name="short"><Size x="50" y="5"/><Progress Min="50" Max="50" Progress="10"/></item>)"),
                   root));
  auto* shortBar = dynamic_cast<TVEGUIProgressBar*>(root.FindItem("short"));
  // With Min equal to Max the range is empty. With progress 10 below it, the bar reads 0 done and
  // its track has no width.
  EXPECT_EQ(shortBar->PercentDone(), 0.0f) << "an empty range short of its end";
  EXPECT_EQ(shortBar->Tracks()[0]->Size().x, 0.0f);
  pugi::xml_document out;
  TVEXMLElement top = out.append_child("gui");
  TVEXMLElement r = top.append_child("root");
  root.SaveToXML(r);
  const TVEXMLElement children = r.child("Children");
  const TVEXMLElement p = children.find_child_by_attribute("item", "Name", "p");
  // A panel's TabStop is not written, though it read 1, and it reads back at the class default. A
  // button's differing TabStop of 0 is written.
  EXPECT_FALSE(p.attribute("TabStop")) << "not written for a panel";
  EXPECT_STREQ(children.find_child_by_attribute("item", "Name", "b").attribute("TabStop").value(), "0");
  EXPECT_STREQ(children.find_child_by_attribute("item", "Name", "c").attribute("TabIndex").value(), "4");
  // True is written as -1, and floats are written with eight decimals.
  EXPECT_STREQ(p.attribute("Enabled").value(), "-1");
  EXPECT_STREQ(p.child("Position").attribute("x").value(), "0.00000000");
  const TVEXMLElement bar = children.find_child_by_attribute("item", "Name", "bar");
  ASSERT_TRUE(bar.child("Progress"));
  // A bar whose values all equal the defaults writes an empty Progress element.
  EXPECT_FALSE(bar.child("Progress").first_attribute()) << "only differing attributes";
  EXPECT_FALSE(bar.child("Children").first_child()) << "tracks are rebuilt, not written";
  const TVEXMLElement bar2 = children.find_child_by_attribute("item", "Name", "bar2");
  // Only values that differ from the defaults are written, so Tracks 2 is there and Min is not.
  EXPECT_STREQ(bar2.child("Progress").attribute("Tracks").value(), "2");
  EXPECT_FALSE(bar2.child("Progress").attribute("Min"));
  EXPECT_STREQ(bar2.child("Border").attribute("Distance").value(), "3.00000000");

  std::ostringstream text;
  out.save(text);
  TVEGUIManager back;
  ASSERT_TRUE(Load(text.str(), back));
  TVEGUIItem* p2 = back.FindItem("p");
  ASSERT_NE(p2, nullptr);
  EXPECT_FALSE(p2->TabStop) << "a panel takes its class default";
  EXPECT_EQ(p2->MasterAlpha, 0.5f);
  EXPECT_TRUE(p2->ClipContent);
  // The unnamed anchors, left and top, keep their defaults, giving left, top and right.
  EXPECT_EQ(p2->Anchors(), akLeft | akTop | akRight);
  EXPECT_TRUE(p2->AnchorsDisabled);
  EXPECT_EQ(p2->EventsText, root.FindItem("p")->EventsText);
  EXPECT_EQ(dynamic_cast<TVEGUILabel*>(back.FindItem("l"))->Text, "Hi");
  auto* bar1 = dynamic_cast<TVEGUIProgressBar*>(back.FindItem("bar"));
  EXPECT_EQ(bar1->Progress(), 0.0f) << "a bar at the written defaults reads back at 0";
  // Tracks are rebuilt on reading: one for the first bar and two for bar2.
  EXPECT_EQ(bar1->Children().GetCount(), 1);
  auto* bar2b = dynamic_cast<TVEGUIProgressBar*>(back.FindItem("bar2"));
  EXPECT_EQ(bar2b->NumItems(), 2);
  EXPECT_EQ(bar2b->Children().GetCount(), 2);
  EXPECT_EQ(bar2b->MaxPosition(), 50.0f);
  EXPECT_EQ(bar2b->TrackDist(), 3.0f);
}

TEST_F(GUIFiles, SoundsRoundTrip) {
  TVEEngineData engine(nullptr, true);
  TVESoundResource* click = engine.SoundResource().AddStatic("click");
  TVEGUIManager root;
  ASSERT_TRUE(Load(Doc(R"(<item Type="TVEGUIPanel" Name="p"><sounds Click="click"/></item>)"), root, &engine));
  pugi::xml_document out;
  root.SaveToXML(out.append_child("gui").append_child("root"));
  std::ostringstream text;
  out.save(text);
  TVEGUIManager back;
  ASSERT_TRUE(Load(text.str(), back, &engine));
  // The sound's name is written out and resolved again through the same engine on reading back.
  EXPECT_EQ(back.FindItem("p")->ClickSound, click);
}

}  // namespace
