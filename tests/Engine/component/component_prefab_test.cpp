// Prefabs, prefab lists, prefab objects and the prefab object library: the
// records and text forms, the lookups and the library's file rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Engine/foundation/io/VEURL.h"
#include "Engine/component/VEComponentPrefab.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEStrings.h"
#include "tests/Engine/foundation/util/log_capture.h"

using namespace vesk;
using vesk::testing::CapturedLog;

namespace {

// Builds a prefab with the given script class and an integer property "v". Cases tell prefabs
// apart by reading "v" back: v=3 and v=1 show which "U.A" match AllItemsOfScriptClass gave first.
std::unique_ptr<TVEComponentPrefab> MakePrefab(std::string_view cls, std::int64_t value = 0) {
  auto p = std::make_unique<TVEComponentPrefab>();
  p->SetScriptClass(cls);
  p->Properties().Value("v").SetInt(value);
  return p;
}

// A prefab object file as the editor writes it: the text form inside the root.
std::string PrefabFile(std::string_view name, std::string_view cls, std::string_view root = "ComponentPrefab") {
  // The object gets one prefab with v=7, which the backslash case reads back to prove the file's
  // content was loaded. root lets a case write an otherwise valid file under another root element,
  // which the library must refuse.
  TVEComponentPrefabObject o;
  o.Name = name;
  o.Prefab().AddNoCheck(MakePrefab(cls, 7));
  return "<?xml version=\"1.0\"?>\n<" + std::string(root) + ">" + o.ToString() + "</" + std::string(root) + ">\n";
}

class ComponentPrefab : public ::testing::Test {
 public:
  void SetUp() override {
    // The directory is named after the running test so tests do not share files. remove_all first
    // drops anything left from an earlier run before create_directories makes root/sub.
    dir = std::filesystem::temp_directory_path() / ("prefab_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "root" / "sub");
    lib().Clear();
    savedBase = lib().BaseURL();
    lib().SetBaseURL(TVEURLHelper::FromPath(dir / "root" / "*"));
    // Drains what was logged before the test starts, so the first Logged call sees only the case's
    // own lines.
    CapturedLog::Get().Take();
  }
  void TearDown() override {
    lib().Clear();
    lib().SetBaseURL(savedBase);
    std::filesystem::remove_all(dir);
  }
  static TVEComponentPrefabObjectLib& lib() { return TVEComponentPrefabObjectLib::Instance(); }
  void Write(const std::filesystem::path& rel, const std::string& text) {
    // Binary mode writes the text byte for byte. The parent directory must already exist: SetUp
    // makes root and root/sub, while "outside" lands directly in dir.
    std::ofstream(dir / rel, std::ios::binary) << text;
  }
  // Builds the expected "open <url>" line with the same FromPath and ToString conversion used for
  // the base URL, so it compares equal to what Logged extracts.
  std::string Open(const std::string& rel) const { return "open " + TVEURLHelper::ToString(TVEURLHelper::FromPath(dir / rel)); }
  std::filesystem::path dir;
  TVEURL savedBase;
};

// Warnings and errors logged since the last call; opened files come as "open <url>".
std::vector<std::string> Logged() {
  std::vector<std::string> out;
  for (const std::string& line : CapturedLog::Get().Take()) {
    // A file-manager line saying a file is opened for reading is kept as "open " plus its last
    // space-separated word, the URL. Every other line whose first character is 0 or 1 is dropped,
    // so only warnings and errors such as "2|TVEComponentPrefabObjectLib|..." remain.
    if (line.rfind("0|TVEFileManager|Trying to open for read: ", 0) == 0)
      out.push_back("open " + line.substr(line.rfind(' ') + 1));
    else if (line[0] != '0' && line[0] != '1')
      out.push_back(line);
  }
  return out;
}

// A named case whose body gets the fixture, so it can write files and build expected open lines.
struct TCase {
  const char* name;
  std::function<void(ComponentPrefab&)> run;
};

// All cases share one fixture and so one directory: files written by one case stay for later ones,
// and "root/a" is rewritten where a case needs other content. Only the library and the log are
// reset between cases.
TEST_F(ComponentPrefab, EdgeCases) {
  const std::vector<TCase> cases = {
      {"a class differing only in letter case is refused",
       [](ComponentPrefab&) {
         TVEComponentPrefabList list;
         // Add compares script classes regardless of letter case. AddNoCheck skips that
         // comparison, which is how the next case gets "U.A" and "u.a" into one list.
         EXPECT_TRUE(list.Add(MakePrefab("Unit.TMover")));
         auto second = MakePrefab("unit.tmover");
         EXPECT_FALSE(list.Add(std::move(second)));
         ASSERT_NE(second, nullptr);  // a refused prefab stays the caller's
         EXPECT_EQ(list.Count(), 1);
         EXPECT_EQ(list.Items(0)->OwnerList(), &list);
         // IndexOf matches the class regardless of case too, and Items past the end gives nullptr
         // instead of raising.
         EXPECT_EQ(list.IndexOf("UNIT.TMOVER"), 0);
         EXPECT_EQ(list.Items(1), nullptr);
       }},
      {"AllItemsOfScriptClass runs last to first",
       [](ComponentPrefab&) {
         TVEComponentPrefabList list;
         list.AddNoCheck(MakePrefab("U.A", 1));
         list.AddNoCheck(MakePrefab("U.B", 2));
         list.AddNoCheck(MakePrefab("u.a", 3));
         // Matches "U.A" and "u.a" regardless of case and returns the newest first: v=3 from
         // "u.a", then v=1. Prefab returns that same newest match, and ScriptClassName of "u.a" is
         // "a", the part after the dot in its stored case.
         const auto all = list.AllItemsOfScriptClass("U.A");
         ASSERT_EQ(all.size(), 2u);
         EXPECT_EQ(all[0]->Properties().Value("v").AsInt(), 3);
         EXPECT_EQ(all[1]->Properties().Value("v").AsInt(), 1);
         EXPECT_EQ(list.Prefab("U.A"), all[0]);
         EXPECT_EQ(list.Prefab("U.C"), nullptr);
         EXPECT_EQ(all[0]->ScriptClassName(), "a");
       }},
      {"an assigned list owns copies whose owner list is the new list",
       [](ComponentPrefab&) {
         TVEComponentPrefabList source, copy;
         source.AddNoCheck(MakePrefab("U.A", 1));
         source.AddNoCheck(MakePrefab("U.B", 2));
         copy.AddNoCheck(MakePrefab("U.Old"));
         // Assign drops the copy's own "U.Old" entry (count 2, not 3) and copies the source's
         // prefabs deeply. Setting the source's v to 99 afterwards leaves the copy's value at 1.
         copy.Assign(source);
         ASSERT_EQ(copy.Count(), 2);
         for (int i = 0; i < 2; ++i) {
           EXPECT_NE(copy.Items(i), source.Items(i));
           EXPECT_EQ(copy.Items(i)->OwnerList(), &copy);
           EXPECT_EQ(copy.Items(i)->ScriptClass(), source.Items(i)->ScriptClass());
         }
         source.Items(0)->Properties().Value("v").SetInt(99);
         EXPECT_EQ(copy.Items(0)->Properties().Value("v").AsInt(), 1);
       }},
      {"text forms round trip",
       [](ComponentPrefab&) {
         auto p = MakePrefab("Game.TDoor\xC3\xA9", 5);  // é is in Windows-1252
         p->Properties().Value("name").SetString("left");
         TVEComponentPrefab back;
         // A single prefab's text form carries its class, an integer property and a string
         // property.
         back.FromString(p->ToString());
         EXPECT_EQ(back.ScriptClass(), p->ScriptClass());
         EXPECT_EQ(back.Properties().Value("v").AsInt(), 5);
         EXPECT_EQ(back.Properties().Value("name").AsString(), "left");

         TVEComponentPrefabObject o;
         o.Name = "doors/left";
         o.Prefab().AddNoCheck(std::move(p));
         o.Prefab().AddNoCheck(MakePrefab("Game.TLock", 6));
         TVEComponentPrefabObject ob;
         // The object's text form holds its name and its whole list. FromString sets the owner
         // list of each prefab it reads to the object's own list.
         ob.FromString(o.ToString());
         EXPECT_EQ(ob.Name, "doors/left");
         ASSERT_EQ(ob.Prefab().Count(), 2);
         EXPECT_EQ(ob.Prefab().Items(1)->ScriptClass(), "Game.TLock");
         EXPECT_EQ(ob.Prefab().Items(1)->OwnerList(), &ob.Prefab());

         TVEComponentPrefabList lb;
         // The list's own text form loads into a standalone list with order and values kept: item
         // 0 is the prefab added first, with v=5.
         lb.FromString(o.Prefab().ToString());
         ASSERT_EQ(lb.Count(), 2);
         EXPECT_EQ(lb.Items(0)->Properties().Value("v").AsInt(), 5);
       }},
      {"an empty text raises for a prefab and leaves a list unchanged",
       [](ComponentPrefab&) {
         TVEComponentPrefab p;
         try {
           // For a prefab and for an object, an empty text raises EVEException, with this message
           // for the prefab. A list given an empty text keeps its existing entry instead of being
           // emptied.
           p.FromString("");
           ADD_FAILURE() << "no exception";
         } catch (const EVEException& e) {
           EXPECT_STREQ(e.what(), "Could not read stream version");
         }
         TVEComponentPrefabObject o;
         EXPECT_THROW(o.FromString(""), EVEException);
         TVEComponentPrefabList list;
         list.AddNoCheck(MakePrefab("U.A"));
         list.FromString("");
         EXPECT_EQ(list.Count(), 1);
       }},
      {"a record that lies about its count raises",
       [](ComponentPrefab&) {
         TVEComponentPrefabList list;
         list.AddNoCheck(MakePrefab("U.A"));
         TMemoryStream s;
         // Saves a one-record list, then edits the saved bytes so the load runs out of records.
         list.SaveToStream(s);
         std::string bytes = s.Bytes();
         bytes[1] = 3;  // count 3, one record
         TVEComponentPrefabList back;
         TMemoryStream in(bytes);
         // Any std::exception passes here. The second stream, with its first byte changed as well,
         // must raise EVEException in particular.
         EXPECT_THROW(back.LoadFromStream(in), std::exception);
         EXPECT_EQ(back.Count(), 1);  // what was read stays
         bytes[0] = 2;
         TMemoryStream wrong(bytes);
         EXPECT_THROW(back.LoadFromStream(wrong), EVEException);
       }},
      {"a||b| asks the library for a and b only",
       [](ComponentPrefab& t) {
         t.Write("root/a", PrefabFile("a", "U.A"));
         t.Write("root/b", PrefabFile("b", "U.B"));
         TVEComponentPrefabObjectList list(false);
         // Empty names between the separators and after the last one are skipped. Only a and b are
         // opened, in that order, and the library holds just those two.
         list.FromString("a||b|");
         ASSERT_EQ(list.Count(), 2);
         EXPECT_EQ(list.Items(0)->Name, "a");
         EXPECT_EQ(list.Items(1)->Name, "b");
         EXPECT_EQ(lib().Count(), 2);
         EXPECT_EQ(Logged(), (std::vector<std::string>{t.Open("root/a"), t.Open("root/b")}));
       }},
      {"a missing name in a | list is reported and skipped",
       [](ComponentPrefab& t) {
         t.Write("root/a", PrefabFile("a", "U.A"));
         TVEComponentPrefabObjectList list(false);
         // The missing "x" is tried as a file and reported first by the library, then by the
         // object. The list goes on with "a", so one item remains.
         list.FromString("x|a");
         ASSERT_EQ(list.Count(), 1);
         EXPECT_EQ(list.Items(0)->Name, "a");
         EXPECT_EQ(Logged(),
                   (std::vector<std::string>{t.Open("root/x"), "2|TVEComponentPrefabObjectLib|Component Prefab not found: \"x\"",
                                             "3|ComponentPrefab|Failed to add prefab \"x\" to object",
                                             t.Open("root/a")}));
       }},
      {"a name with a backslash finds the entry stored with a slash",
       [](ComponentPrefab& t) {
         // The first lookup loads root/sub/p. The backslash spelling resolves to the same stored
         // entry without a second load, which is why Count stays 1 and v is the 7 that PrefabFile
         // wrote.
         t.Write("root/sub/p", PrefabFile("sub/p", "U.P"));
         TVEComponentPrefabObject* first = lib().GetItemByName("sub/p");
         ASSERT_NE(first, nullptr);
         EXPECT_EQ(lib().GetItemByName("sub\\p"), first);
         EXPECT_EQ(lib().Count(), 1);
         EXPECT_EQ(first->Prefab().Items(0)->Properties().Value("v").AsInt(), 7);
       }},
      {"ReloadItem of an unknown name loads nothing",
       [](ComponentPrefab& t) {
         t.Write("root/a", PrefabFile("a", "U.A"));
         // ReloadItem only rereads names the library already holds: before any lookup it returns
         // false and adds nothing. Once GetItemByName has loaded "a", rewriting the file and
         // reloading replaces the content at index 0 with "U.Changed".
         EXPECT_FALSE(lib().ReloadItem("a"));
         EXPECT_EQ(lib().Count(), 0);
         ASSERT_NE(lib().GetItemByName("a"), nullptr);
         t.Write("root/a", PrefabFile("a", "U.Changed"));
         EXPECT_TRUE(lib().ReloadItem("a"));
         EXPECT_EQ(lib().ItemByIndex(0)->Prefab().Items(0)->ScriptClass(), "U.Changed");
       }},
      {"a missing file, a file that does not parse and another root give nil",
       [](ComponentPrefab& t) {
         // Three unusable files beside a missing name: an unclosed root, a valid prefab under the
         // root "Prefab", and the right root holding text that is no prefab. Each gives nullptr
         // after exactly one open and one not-found warning, and nothing is kept.
         t.Write("root/bad", "<ComponentPrefab>");
         t.Write("root/other", PrefabFile("other", "U.A", "Prefab"));
         t.Write("root/junk", "<ComponentPrefab>!!!!</ComponentPrefab>");
         for (const char* name : {"x", "bad", "other", "junk"}) {
           EXPECT_EQ(lib().GetItemByName(name), nullptr) << name;
           EXPECT_EQ(Logged(),
                     (std::vector<std::string>{t.Open("root/" + std::string(name)), "2|TVEComponentPrefabObjectLib|Component Prefab not found: \"" +
                                               std::string(name) + "\""}));
         }
         EXPECT_EQ(lib().Count(), 0);
         EXPECT_FALSE(lib().HasAny({"x", "bad"}));
         EXPECT_FALSE(lib().HasAny({}));
       }},
      {"names that leave the root are refused and open nothing",
       [](ComponentPrefab& t) {
         t.Write("outside", PrefabFile("outside", "U.A"));
         // Every spelling below points at dir/outside. Each is refused before any file is opened,
         // so the only log line is the "not opened" warning, and only its start up to "is " is
         // fixed.
         const std::string absolute = (t.dir / "outside").generic_string();
         for (const std::string& name :
              {std::string("../outside"), std::string("sub/../../outside"), std::string("..\\outside"), absolute,
               "file://" + absolute, std::string("C:\\outside")}) {
           EXPECT_EQ(lib().GetItemByName(name), nullptr) << name;
           const auto lines = Logged();
           ASSERT_EQ(lines.size(), 1u) << name;
           EXPECT_EQ(lines[0].rfind("2|TVEComponentPrefabObjectLib|Component Prefab not opened: \"" + name + "\" is ", 0),
                     0u)
               << lines[0];
         }
         EXPECT_EQ(lib().Count(), 0);
       }},
      {"a prefab object file round trips",
       [](ComponentPrefab& t) {
         TVEComponentPrefabObject o;
         o.Name = "saved";
         o.Prefab().AddNoCheck(MakePrefab("U.S", 3));
         // The object writes itself to root/saved, and the library then loads that file by name,
         // so the saved form is one GetItemByName reads.
         ASSERT_TRUE(o.SaveToXMLFile(TVEURLHelper::FromPath(t.dir / "root" / "saved")));
         TVEComponentPrefabObject* back = lib().GetItemByName("saved");
         ASSERT_NE(back, nullptr);
         EXPECT_EQ(back->Prefab().Items(0)->ScriptClass(), "U.S");
       }},
  };
  // Each case runs under its name in failure messages, with the library emptied and the log
  // drained first, so counts and expected log lines start from nothing.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    lib().Clear();
    CapturedLog::Get().Take();
    c.run(*this);
  }
}

}  // namespace
