/*
 * Implements the controller test fixture: byte file helpers, queries over recorded log lines,
 * paths into the generated installation, and InstallTest, which gives each test its own temporary
 * copy of the fixture prefix. SetUp makes a per-test root and calls ResetPrefix to copy the prefix
 * into it. The content environment over that prefix is built on first use and dropped whenever the
 * prefix or registry file is replaced, so the next Environment call reads the new files. TearDown
 * drops the environment before it deletes the root.
 */
#include "fixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "logic/worker.h"

namespace brelvan::test {

// Reads the whole file in binary, so CR LF pairs are kept; a file that cannot be opened gives an
// empty string.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates missing parent folders first and truncates, so the file holds exactly the given bytes.
void WriteBytes(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Matches only a line with both the same event type and the whole message.
bool TLogRecorder::Has(TLogEventType Type, const std::string& Msg) const {
  for (const auto& line : Lines)
    if (line.Type == Type && line.Msg == Msg) return true;
  return false;
}

std::size_t TLogRecorder::Count(const std::string& Msg) const {
  std::size_t n = 0;
  // Each exact message match adds one, as the comparison converts to 0 or 1.
  for (const auto& line : Lines) n += line.Msg == Msg;
  return n;
}

std::size_t TLogRecorder::CountStartingWith(const std::string& Prefix) const {
  std::size_t n = 0;
  for (const auto& line : Lines) n += line.Msg.starts_with(Prefix);
  return n;
}

std::string TLogRecorder::Text() const {
  // The event type's integer value indexes this table, so only values 0 to 3 are valid.
  static const char* kinds[] = {"info", "success", "warning", "error"};
  std::string text;
  for (const auto& line : Lines) text += std::string(kinds[static_cast<int>(line.Type)]) + ": " + line.Msg + "\n";
  return text;
}

// The generated fixture lives under the build folder, while the corpus below is read from the
// source folder.
fs::path InstallFixture() { return fs::path(VX_FIXTURE_BUILD_DIR) / "brelvan_install"; }

fs::path CorpusFolder(const std::string& VersionClass) {
  return fs::path(VX_FIXTURE_SOURCE_DIR) / "shaders" / "corpus" / VersionClass;
}

// A parse failure marks the test failed but still returns an empty table, so the caller keeps
// running.
TExpectedShaderDigests FixtureDigests() {
  std::string error;
  auto digests = ParseShaderDigests(ReadBytes(InstallFixture() / "digests.txt"), &error);
  if (!digests) ADD_FAILURE() << "fixture digests: " << error;
  return digests.value_or(TExpectedShaderDigests{});
}

void InstallTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process id keeps test runs of other build folders out of the way.
  FRoot = fs::temp_directory_path() / (std::string("brelvan_controller_") + info->test_suite_name() + "_" +
                                       info->name() + "_" + std::to_string(::getpid()));
  // Clears leftovers of an earlier run with the same test name and process id before making fresh
  // folders.
  fs::remove_all(FRoot);
  fs::create_directories(ProgramFolder());
  // A fatal assertion here returns from SetUp before the prefix is copied.
  ASSERT_TRUE(fs::exists(InstallFixture() / "prefix")) << "fixture not generated";
  ResetPrefix();
}

void InstallTest::ResetPrefix() {
  // The environment was built over the old prefix files, so it is dropped before they are replaced
  // and rebuilt on next use.
  FEnvironment.reset();
  fs::remove_all(Prefix());
  // Symlinks are copied as links rather than followed.
  fs::copy(InstallFixture() / "prefix", Prefix(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

void InstallTest::TearDown() {
  // The environment goes before its prefix does; the error_code form keeps a failed removal from
  // throwing during teardown.
  FEnvironment.reset();
  std::error_code ec;
  fs::remove_all(FRoot, ec);
}

fs::path InstallTest::SimulatorFolder() const {
  return Prefix() / "drive_c" / "program files" / "Lockheed Martin" / "PREPAR3D v4";
}

fs::path InstallTest::ShaderFolder() const { return SimulatorFolder() / "shadershlsl"; }

fs::path InstallTest::Installed(TFileNameType File) const { return ShaderFilePath(ShaderFolder(), File); }

fs::path InstallTest::CacheFolder() const {
  return Prefix() / "drive_c" / "users" / "vxuser" / "AppData" / "Local" / "Lockheed Martin" / "Prepar3D v4" /
         "Shaders";
}

fs::path InstallTest::BackupFolder(const std::string& Version) const {
  return ProgramFolder() / "_shaderbackup" / Version;
}

void InstallTest::UseExe(const std::string& Name) {
  fs::copy_file(InstallFixture() / "exe" / Name, SimulatorFolder() / "Prepar3D.exe",
                fs::copy_options::overwrite_existing);
}

void InstallTest::UseRegistry(const std::string& Name) {
  fs::copy_file(InstallFixture() / "registry" / Name, Prefix() / "system.reg", fs::copy_options::overwrite_existing);
  // The environment is dropped because it was built from the previous registry file.
  FEnvironment.reset();
}

void InstallTest::ApplyOverlay(const std::string& Name) {
  // Overlay files are merged over the prefix, replacing files of the same name; ResetPrefix undoes
  // an overlay.
  fs::copy(InstallFixture() / "overlays" / Name, Prefix(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void InstallTest::InstallCorpus(const std::string& VersionClass) {
  // Replaces every managed shader file with the corpus copy of the given version class.
  for (const auto file : AllShaderFiles())
    fs::copy_file(ShaderFilePath(CorpusFolder(VersionClass), file), Installed(file),
                  fs::copy_options::overwrite_existing);
}

const content::TContentEnvironment& InstallTest::Environment() {
  // Built on first call, with the same user name that CacheFolder uses.
  if (!FEnvironment) FEnvironment = std::make_unique<content::TContentEnvironment>(Prefix(), "vxuser");
  return *FEnvironment;
}

std::unique_ptr<TUIController> InstallTest::MakeController(TExpectedShaderDigests Digests) {
  auto controller = std::make_unique<TUIController>(Environment(), Dialogs, ProgramFolder(), std::move(Digests));
  // Routes the controller's log events into Log so tests can query them.
  controller->OnLog = Log.Event();
  return controller;
}

}  // namespace brelvan::test
