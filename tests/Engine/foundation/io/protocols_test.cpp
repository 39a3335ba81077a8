/*
 * Checks TVEFileManager and the protocol registry: expansion of ~ aliases, how file URLs are
 * anchored at the base folder, and reading and writing through the file, resource and vfs schemes.
 * It also checks that URLs that miss, or that would leave the resource root, give no stream.
 * FileManagerTest points the process-wide base folder at the test's temporary folder in SetUp and
 * clears it in TearDown, so relative paths resolve inside that folder. base_ holds that folder
 * with a trailing slash, as the expansions return it.
 */
#include "Engine/foundation/io/VEProtocols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/foundation/util/VELogger.h"
#include "io_test_util.h"

namespace fs = std::filesystem;
using namespace vesk;

namespace {

class FileManagerTest : public vesk::test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    TVEFileManager::SetBaseDir(dir_);
    base_ = dir_.string() + "/";
  }
  void TearDown() override {
    // The base is static, so it is reset here; otherwise a later test would still resolve into the
    // removed folder.
    TVEFileManager::SetBaseDir({});
    TempDirTest::TearDown();
  }
  std::string base_;
};

TEST_F(FileManagerTest, AliasesExpandAgainstTheirBases) {
  struct Case { const char* path; std::string expanded; int alias; };
  // The alias number is 1 for ~, 2 for ~root, 3 for ~data and 0 for none. Expansions end in a
  // slash, and a ~ that is not at the start stays as text.
  const Case cases[] = {
      {"~/shaders", base_ + "shaders/", 1},
      {"~", base_, 1},
      {"~data/x", "x/", 3},  // nothing sets the data and root bases
      {"~root/x", "x/", 2},
      {"", "", 0},
      {"shaders/~", "shaders/~", 0},
  };
  for (const Case& c : cases) {
    int alias = -1;
    EXPECT_EQ(TVEFileManager::ExpandAlias(c.path, &alias), c.expanded) << c.path;
    EXPECT_EQ(alias, c.alias) << c.path;
  }
  EXPECT_EQ(TVEFileManager::GetBaseDir(), base_);
}

TEST_F(FileManagerTest, OnlyRelativeHostlessFileURLsAreAnchored) {
  struct Case { const char* url; std::string path; };
  // Only a file URL without a host has its path joined to the base; a host, a drive or an extra
  // leading slash leaves the parsed path as it is.
  const Case cases[] = {
      {"file:///data/x.xml", base_ + "data"},
      {"file:///x.xml", base_},
      {"file://srv:0/data/x.xml", "data"},
      {"file:///C:/dir/x.xml", "dir"},  // the drive is parsed into Host
      {"file:////opt/x.xml", "/opt"},   // already a host path
      {"vfs://assets/assets.pack:/shaders/a.frag", "shaders"},
      {"file:///~/shaders/a.frag", base_ + "shaders/"},
  };
  for (const Case& c : cases) {
    TVEURL u = TVEURLHelper::Parse(c.url);
    TVEFileManager::NormalizeURL(u);
    EXPECT_EQ(u.Path, c.path) << c.url;
  }
}

TEST_F(FileManagerTest, FilesAreReadBufferedAndWrittenThroughTheProtocols) {
  vesk::test::WriteFileBytes(dir_ / "data" / "x.xml", "<x/>");
  std::unique_ptr<TStream> in = TVEFileManager::OpenRead(TVEURLHelper::Parse("file:///data/x.xml"));
  ASSERT_TRUE(in);
  // OpenRead wraps the file in a buffered adapter.
  EXPECT_NE(dynamic_cast<TVEBufferedStreamAdapter*>(in.get()), nullptr);
  EXPECT_EQ(vesk::test::ReadAll(*in), "<x/>");

  in = TVEFileManager::OpenRead(TVEURLHelper::Parse("resource:///data/x.xml"));
  ASSERT_TRUE(in);
  EXPECT_EQ(vesk::test::ReadAll(*in), "<x/>");

  {
    std::unique_ptr<TStream> out = TVEFileManager::OpenWrite(TVEURLHelper::Parse("resource:///made/new.txt"));
    ASSERT_TRUE(out);
    out->WriteBuffer("written", 7);
  }
  // The output stream's scope has ended before the file is read, and the missing folder "made" has
  // been created.
  EXPECT_EQ(vesk::test::FileBytes(dir_ / "made" / "new.txt"), "written");
}

TEST_F(FileManagerTest, MissesAndEscapesGiveNoStream) {
  auto& pool = static_cast<TVELoggerPoolMngr&>(VEEventLog());
  // An app logger with the console format is added so error lines reach the callback; only lines
  // of level 3 are kept.
  pool.AddLogger(std::make_unique<TVEAppLogger>());
  pool.Logger(pool.LoggerCount() - 1)->Format = &TVEConsoleLoggerFormat::Instance();
  std::vector<std::string> errors;
  SetAppLogCallback([&](int level, const std::string& line) {
    if (level == 3) errors.push_back(line);
  });
  vesk::test::WriteFileBytes(dir_ / "secret.txt", "s");
  vesk::test::WriteFileBytes(dir_ / "res" / "ok.txt", "ok");
  // Only res/ is a resource root now, so secret.txt in the base folder lies outside it.
  VEResourceRoots().Clear();
  VEResourceRoots().Add(TVEURLHelper::Parse("file:///res/*"));

  const char* misses[] = {
      "File:///secret.txt",            // schemes match case-sensitively
      "file:///nothing/here.txt",
      "resource:///../secret.txt",     // would leave the resource root
      "resource:///a/../../secret.txt",
      "resource:////etc/passwd",       // absolute
      "resource:///C:/secret.txt",
      "vfs://missing.pack:/x",
  };
  for (const char* url : misses) EXPECT_FALSE(TVEFileManager::OpenRead(TVEURLHelper::Parse(url))) << url;
  EXPECT_FALSE(TVEFileManager::OpenWrite(TVEURLHelper::Parse("resource:///../evil.txt")));
  EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
  // A .. that stays inside the root is accepted.
  std::unique_ptr<TStream> ok = TVEFileManager::OpenRead(TVEURLHelper::Parse("resource:///sub/../ok.txt"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(vesk::test::ReadAll(*ok), "ok");

  // The default root and no loggers are restored before the error lines are checked.
  VEResourceRoots().Clear();
  VEResourceRoots().Add(TVEURLHelper::Parse("file:///*"));
  SetAppLogCallback(nullptr);
  pool.LoadConfiguration(dir_ / "none.logging", dir_);
  ASSERT_FALSE(errors.empty());
  // The capital-F scheme finds no handler, and the log line names the URL as written.
  EXPECT_NE(errors[0].find("[TVEProtocols] no protocol handler found for File:///"), std::string::npos) << errors[0];
}

TEST(ProtocolRegistry, NamesListsRegisterEachSchemeOnce) {
  TVEProtocols registry;
  // A names list is split at | and at spaces. Registering "b" again adds a second class to the
  // existing entry rather than a new protocol, so the count is 3.
  registry.RegisterProtocol(&TVEFileStream::Class(), "a|b c");
  registry.RegisterProtocol(&TVEFileStream::Class(), "b");
  ASSERT_EQ(registry.Count(), 3);
  EXPECT_EQ(registry.Protocol(1).Name(), "b");
  EXPECT_EQ(registry.Protocol(1).StreamClasses.size(), 2u);
  EXPECT_EQ(registry.Protocol(2).StreamClasses.size(), 1u);
  // The global registry holds file, resource and vfs in that order.
  EXPECT_EQ(VEProtocols().Protocol(0).Name(), "file");
  EXPECT_EQ(VEProtocols().Protocol(1).Name(), "resource");
  EXPECT_EQ(VEProtocols().Protocol(2).Name(), "vfs");
}

}  // namespace
