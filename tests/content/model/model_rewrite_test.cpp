// The rewriting passes: every file they write goes through the independent RIFF
// checker, and every expectation about materials, parts and scales comes from
// the fixture sidecars, which the Python generator computes on its own.
#include <sys/resource.h>

#include <bit>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cfloat>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content/model/model_file_handler.h"
#include "platform/safe_file.h"
#include "riff_check.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using content::TCompleteModelData;
using content::TMaterialInfo;
using content::TMaterialList;
using content::TModelFileHandler;
using content::TTextureInfo;
using content::TTextureList;
using modeltest::CheckedSection;
using modeltest::RecordingLog;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

using Pass = std::function<bool(TModelFileHandler&)>;

// Reads a whole file as raw bytes and throws instead of returning a partial string, so a missing
// target fails the test loudly rather than comparing as empty.
std::string Bytes(const fs::path& file) {
  std::string bytes;
  if (!platform::ReadFileContents(file, bytes)) throw std::runtime_error("cannot read " + file.string());
  return bytes;
}

// Both helpers add an extension to the same base path, so a model and its sidecar always belong to
// the same fixture.
std::string Fixture(const std::string& name) { return modeltest::SmallFixture(name) + ".mdl"; }
testjson::Value RewriteSidecar(const std::string& name) { return testjson::ParseFile(modeltest::SmallFixture(name) + ".json"); }

// Each non-empty line of the list file is one fixture name; blank lines, such as a trailing
// newline, are skipped so they never become a fixture with an empty name.
std::vector<std::string> Listed(const std::string& list) {
  std::ifstream in(modeltest::SmallFixture(list));
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.push_back(line);
  return names;
}

// The well-formed fixtures.
std::vector<std::string> ValidFixtures() {
  // The two named fixtures go in front of the listed ones, so full_mdlx is always the first
  // parameter and the first file checked.
  auto names = Listed("rewrite.txt");
  names.insert(names.begin(), {"full_mdlx", "pv20_mat3"});
  return names;
}

// A model read from a file, without geometry unless asked.
struct Loaded {
  // The RecordingLog lives only here, so the reading log is dropped and only the result and the
  // model survive. Passing &model asks ReadMaterials to fill the geometry too, which is what
  // ModelParts needs later.
  explicit Loaded(const std::string& file, bool withModel = false) {
    RecordingLog log;
    auto handler = modeltest::Handler(log, modeltest::Open(file));
    ok = handler.ReadMaterials(model.Textures, model.Materials, withModel ? &model : nullptr);
  }
  TCompleteModelData model;
  // Stays false unless ReadMaterials succeeds; callers test it before using the lists, except
  // where a partial read is the point.
  bool ok = false;
};

// One pass from a source file into a target under the build folder. Tests
// hand what they wrote to Check, the independent checker.
struct Rewritten {
  Rewritten(const std::string& source, const std::string& name, const Pass& pass) {
    // All targets share one folder and differ only by name, so two passes given the same name
    // overwrite each other's file.
    target = fs::path(VX_FIXTURE_BUILD_DIR) / "model" / "rewritten" / (name + ".mdl");
    fs::create_directories(target.parent_path());
    // A target that a failed pass must leave alone.
    platform::ReplaceFileContents(target, "previous contents");
    // RewriteModelFile runs the pass with the handler it builds; its bool and the log lines are
    // what the tests inspect afterwards.
    ok = content::RewriteModelFile(source, target, log, pass);
    // The target is read back even on failure, so a test can compare it with the marker text
    // written just above.
    bytes = Bytes(target);
  }
  fs::path target;
  RecordingLog log;
  bool ok = false;
  std::string bytes;
};

// All paths go to the checker in one call; callers index the results by the position of each path,
// so the order of the results is relied on throughout.
std::vector<modeltest::RiffCheck> Check(const std::vector<fs::path>& files) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.string());
  return modeltest::CheckRiff(names);
}

// True when the checker accepts every file.
bool AllValid(const std::vector<fs::path>& files) {
  // An empty list counts as valid, since all_of is true on no elements.
  const auto checks = Check(files);
  return std::all_of(checks.begin(), checks.end(), [](const auto& c) { return c.valid; });
}

// Reads four bytes as a little-endian word: the byte at at+3 is shifted in first and ends up
// highest, so bytes 10 00 00 00 give 16. bytes.at throws if fewer than four bytes remain.
uint32_t U32At(const std::string& bytes, int64_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(bytes.at(at + k));
  return v;
}

// Byte positions at which two files of equal size differ.
std::vector<int64_t> Differences(const std::string& a, const std::string& b) {
  // A size mismatch is reported but not fatal; the loop then compares only the common prefix, so
  // extra trailing bytes never show up as positions.
  EXPECT_EQ(a.size(), b.size());
  std::vector<int64_t> at;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) at.push_back(static_cast<int64_t>(i));
  return at;
}

// Compares both flag words and the whole word buffer, the parts a rewrite must carry through from
// what it was given.
void ExpectSameRecords(const TMaterialInfo& got, const TMaterialInfo& want) {
  EXPECT_EQ(got.Flags1, want.Flags1);
  EXPECT_EQ(got.Flags2, want.Flags2);
  EXPECT_EQ(got.Buffer, want.Buffer);
}

// ---- saving without edits

TEST(SaveWithoutEdits, EveryReadableFixtureIsCopiedByteForByte) {
  std::vector<std::string> files;
  // Malformed fixtures are included too; those the reader rejects are skipped below, those it
  // reads must still be copied exactly.
  for (const auto& name : ValidFixtures()) files.push_back(Fixture(name));
  for (const auto& name : Listed("malformed.txt")) files.push_back(Fixture(name));
  files.push_back(modeltest::BuiltFixture("large") + ".mdl");
  std::vector<fs::path> written, originals;
  for (const auto& file : files) {
    SCOPED_TRACE(file);
    const Loaded read(file);
    if (!read.ok) continue;  // the editor saves only what it could read
    const Rewritten out(file, "unedited_" + fs::path(file).stem().string(),
                        [&](TModelFileHandler& h) { return h.WriteMaterials(read.model.Materials); });
    ASSERT_TRUE(out.ok);
    // A plain comparison keeps a mismatch from printing both binary files in the failure message.
    EXPECT_TRUE(out.bytes == Bytes(file));
    written.push_back(out.target);
    originals.push_back(file);
  }
  // Without this floor, a run in which every file was skipped as unreadable would still pass.
  EXPECT_GE(written.size(), 14u);
  // The copy is as sound, or as broken, as what it copied.
  const auto checks = Check(written), before = Check(originals);
  // originals and written grow together, so index i of both check lists names the same fixture.
  for (size_t i = 0; i < checks.size(); ++i) EXPECT_EQ(checks[i].valid, before[i].valid) << originals[i];
  // At least one copy is broken, which shows the comparison above carries invalid files through
  // too, not only valid ones.
  EXPECT_TRUE(std::any_of(checks.begin(), checks.end(), [](const auto& c) { return !c.valid; }));
}

TEST(SaveWithoutEdits, TheTextureFormKeepsEveryFileWhoseNamesFitAsItWas) {
  std::vector<fs::path> written;
  for (const auto& name : ValidFixtures()) {
    if (name == "full_mdlx") continue;  // holds names that are trimmed and cut; see below
    SCOPED_TRACE(name);
    const Loaded read(Fixture(name));
    ASSERT_TRUE(read.ok);
    const Rewritten out(Fixture(name), "unedited_textures_" + name, [&](TModelFileHandler& h) {
      // With the texture list given, the writer rebuilds TEXT from it; unchanged names must still
      // give the same bytes.
      return h.WriteMaterials(read.model.Materials, read.model.Textures);
    });
    ASSERT_TRUE(out.ok);
    EXPECT_TRUE(out.bytes == Bytes(Fixture(name)));
    written.push_back(out.target);
  }
  EXPECT_TRUE(AllValid(written));
}

TEST(SaveWithoutEdits, LogsTheWalkAndNoFoundLineForTheTextureSection) {
  // One read model feeds four different passes over the same file, so the logs differ only by what
  // each pass does.
  const Loaded read(Fixture("pv20_mat3"));
  const Rewritten plain(Fixture("pv20_mat3"), "log_plain",
                        [&](TModelFileHandler& h) { return h.WriteMaterials(read.model.Materials); });
  const Rewritten textures(Fixture("pv20_mat3"), "log_textures", [&](TModelFileHandler& h) {
    return h.WriteMaterials(read.model.Materials, read.model.Textures);
  });
  const Rewritten optimized(Fixture("pv20_mat3"), "log_optimized",
                            [&](TModelFileHandler& h) { return h.OptimizeMaterialUsage(read.model.Materials); });
  const Rewritten scaled(Fixture("pv20_mat3"), "log_scaled",
                         [&](TModelFileHandler& h) { return h.WriteScale(0, 1, 1, 0, 1, false); });
  // All four passes must log the same header lines first and the same closing line last.
  for (const auto* out : {&plain, &textures, &optimized, &scaled}) {
    ASSERT_TRUE(out->ok);
    const auto& lines = out->log.lines;
    // The header check comes first: its two lines, then the pass begins.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Section handler executed. Bytes read: 4 - bytes write: 4");
    EXPECT_EQ(lines[1], "Section handler executed. Bytes read: 8 - bytes write: 8");
    EXPECT_EQ(lines[2], "Start writing model file");
    EXPECT_EQ(lines.back(), "No more section found, write completed");
    // For the optimize and scale passes only the start and end lines are asserted; the MAT3 lines
    // below are required of the two WriteMaterials forms.
    if (out == &optimized || out == &scaled) continue;
    EXPECT_THAT(lines, Contains("Found section MAT3 - processing"));
    // pv20_mat3 holds two materials, the count later tests also assert on read-back.
    EXPECT_THAT(lines, Contains("Processing 2 materials"));
    EXPECT_THAT(lines, Contains(HasSubstr("Section handler executed. Bytes read: ")));
  }
  EXPECT_TRUE(AllValid({plain.target, textures.target}));
  // In the materials-only form TEXT is reported like any other found section; the texture form
  // writes TEXT without that line.
  EXPECT_THAT(plain.log.lines, Contains("Found section TEXT - processing"));
  EXPECT_THAT(textures.log.lines, Not(Contains("Found section TEXT - processing")));
}

// ---- editing materials

struct EditCase {
  // The fixture to edit and the index of the material in the flat list read from all its material
  // sections.
  const char* fixture;
  size_t material;
};

class EditOneMaterial : public testing::TestWithParam<EditCase> {};

TEST_P(EditOneMaterial, ChangesOnlyThatRecordsBytes) {
  const auto [fixture, index] = GetParam();
  const std::string source = Fixture(fixture);
  const std::string original = Bytes(source);
  std::vector<fs::path> written;
  for (const bool withTextures : {false, true}) {
    SCOPED_TRACE(withTextures ? "with the texture list" : "materials only");
    // Read again on each loop turn, so the edits made for the first form do not carry into the
    // second.
    Loaded read(source);
    ASSERT_TRUE(read.ok);
    TMaterialInfo& m = *read.model.Materials.at(index);
    // Four setters change the record, one of them toggling a flag so that the record always
    // differs from the file.
    m.SetEnvironmentAmount(0.875f);
    m.SetPrecipitationOffset(-3.5f);
    m.SetUsesP3DEnvironmentTexture(!m.UsesP3DEnvironmentTexture());
    m.SetHasDiffuseFresnel(true);
    // The record spans 8 bytes from StreamPosition plus BufferSize four-byte words; a 28-word
    // buffer, for example, gives first to first + 120.
    const int64_t first = m.StreamPosition;
    const int64_t end = first + 8 + 4 * m.BufferSize;

    const Rewritten out(source, std::string("edit_") + fixture + (withTextures ? "_textures" : ""),
                        [&](TModelFileHandler& h) {
                          return withTextures ? h.WriteMaterials(read.model.Materials, read.model.Textures)
                                              : h.WriteMaterials(read.model.Materials);
                        });
    ASSERT_TRUE(out.ok);
    written.push_back(out.target);
    // original is the unedited source, so every differing byte comes from the edits.
    const auto changed = Differences(original, out.bytes);
    ASSERT_FALSE(changed.empty());
    // A changed byte outside the edited record fails here, which catches a shifted section or a
    // rewritten length.
    for (const int64_t at : changed) EXPECT_TRUE(at >= first && at < end) << "byte " << at << " changed";

    const Loaded back(out.target.string());
    ASSERT_TRUE(back.ok);
    ASSERT_EQ(back.model.Materials.size(), read.model.Materials.size());
    // read.model holds the edited values, so the reloaded records must match those, not the
    // source's.
    for (size_t i = 0; i < back.model.Materials.size(); ++i)
      ExpectSameRecords(*back.model.Materials[i], *read.model.Materials[i]);
    // 0.875 is exactly representable as a float, so an exact comparison is expected to hold.
    EXPECT_EQ(back.model.Materials[index]->EnvironmentAmount(), 0.875f);
  }
  EXPECT_TRUE(AllValid(written));
}

// The last case edits a record of the second material section.
INSTANTIATE_TEST_SUITE_P(Fixtures, EditOneMaterial,
                         testing::Values(EditCase{"pv20_mat3", 1}, EditCase{"container_before_mdld", 0},
                                         EditCase{"optimize_parts", 5}, EditCase{"two_material_sections", 4}));

TEST(EditOneMaterial, FullModelChangesOnlyThatRecord) {
  // full_mdlx only in the materials-only form: its texture names are not kept whole.
  const std::string source = Fixture("full_mdlx");
  Loaded read(source);
  ASSERT_TRUE(read.ok);
  // Only the 120 bytes starting at this material's stream position may change in the output.
  TMaterialInfo& m = *read.model.Materials.at(3);
  m.SetEnvironmentAmount(0.5f);
  m.SetCastShadows(false);
  const Rewritten out(source, "edit_full_mdlx",
                      [&](TModelFileHandler& h) { return h.WriteMaterials(read.model.Materials); });
  ASSERT_TRUE(out.ok);
  const auto changed = Differences(Bytes(source), out.bytes);
  ASSERT_FALSE(changed.empty());
  for (const int64_t at : changed) EXPECT_TRUE(at >= m.StreamPosition && at < m.StreamPosition + 120) << at;
  EXPECT_TRUE(AllValid({out.target}));
}

// A list that does not fit the file's records is refused, and nothing is written.
TEST(WriteMaterials, RefusesAListThatDoesNotFitTheFilesRecords) {
  // This file holds 5 material records spread over two material sections, as the messages below
  // state.
  const std::string source = Fixture("two_material_sections");
  struct Case {
    const char* name;
    std::function<void(TMaterialList&)> change;
    const char* line;
  };
  // Each change breaks a different rule: the first runs out of materials while a section still has
  // records, the second leaves a material with no record, the third gives material 3 one word more
  // than its section's records hold.
  const Case cases[] = {
      {"one_short", [](TMaterialList& l) { l.pop_back(); },
       "The material section holds 2 records, but only 1 materials are left to write"},
      {"one_more", [](TMaterialList& l) { l.push_back(std::make_unique<TMaterialInfo>(false)); },
       "The model file holds 5 material records, but 6 materials were given"},
      {"mat3_record", [](TMaterialList& l) { l[3] = std::make_unique<TMaterialInfo>(true); },
       "Material 3 has 29 words, but the records of its section hold 28"},
  };
  for (const auto& c : cases) {
    for (const bool withTextures : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (withTextures ? " with textures" : ""));
      Loaded read(source);
      ASSERT_TRUE(read.ok);
      // The change is applied to a fresh read each time, since each case alters the list.
      c.change(read.model.Materials);
      // Both forms write to the same target name; the marker is written again before each pass, so
      // each check sees only its own result.
      const Rewritten out(source, std::string("refused_") + c.name, [&](TModelFileHandler& h) {
        return withTextures ? h.WriteMaterials(read.model.Materials, read.model.Textures)
                            : h.WriteMaterials(read.model.Materials);
      });
      EXPECT_FALSE(out.ok);
      // The marker still being there shows that no partial file replaced the target.
      EXPECT_EQ(out.bytes, "previous contents");
      EXPECT_THAT(out.log.lines, Contains(c.line));
    }
  }
}

// ---- the texture list

struct TextureEdit {
  const char* name;
  std::function<void(TTextureList&)> change;
};

// Rebuilt on each call; the test calls it again only to get the name of case k, which relies on
// the same order each time.
std::vector<TextureEdit> TextureEdits() {
  return {
      {"add", [](TTextureList& t) { t.push_back(std::make_unique<TTextureInfo>("NEW_TEXTURE.DDS")); }},
      {"add_two", [](TTextureList& t) {
         t.push_back(std::make_unique<TTextureInfo>("X1.DDS"));
         t.push_back(std::make_unique<TTextureInfo>("X2.DDS"));
       }},
      {"remove_last", [](TTextureList& t) { t.pop_back(); }},
      {"rename_longer", [](TTextureList& t) {
         // This name is longer than 63 bytes, so it comes back cut, which the read-back check
         // allows for.
         t[0] = std::make_unique<TTextureInfo>("a_much_longer_name_for_the_first_texture.dds");
       }},
  };
}

// Inner starts strictly inside outer's body, which runs from after the 8-byte id and length header
// to offset + 8 + length. No section encloses itself, since offset < offset is false.
bool Encloses(const CheckedSection& outer, const CheckedSection& inner) {
  return outer.offset < inner.offset && inner.offset < outer.offset + 8 + outer.length;
}

class TextureList : public testing::TestWithParam<std::string> {};

TEST_P(TextureList, EveryEnclosingLengthAndTheRiffSizeFollowTheNewList) {
  const std::string& fixture = GetParam();
  const std::string source = Fixture(fixture);
  const Loaded read(source);
  ASSERT_TRUE(read.ok);
  struct Edited {
    TTextureList textures;
    std::unique_ptr<Rewritten> out;
  };
  std::vector<Edited> edited;
  // The source is checked first, at index 0, so checks[k + 1] belongs to edited[k].
  std::vector<fs::path> files = {source};
  for (const auto& edit : TextureEdits()) {
    // Each edit starts from its own copy of the list, built from the raw names, so the read list
    // stays untouched.
    Edited& e = edited.emplace_back();
    for (const auto& t : read.model.Textures) e.textures.push_back(std::make_unique<TTextureInfo>(t->RawName));
    edit.change(e.textures);
    e.out = std::make_unique<Rewritten>(source, fixture + "_" + edit.name, [&](TModelFileHandler& h) {
      return h.WriteMaterials(read.model.Materials, e.textures);
    });
    ASSERT_TRUE(e.out->ok) << edit.name;
    files.push_back(e.out->target);
  }
  const auto checks = Check(files);
  const auto& before = checks[0];
  ASSERT_TRUE(before.valid);
  // The unedited TEXT section is the reference point; only it and the sections around it may
  // change length.
  const auto text = std::find_if(before.sections.begin(), before.sections.end(),
                                 [](const CheckedSection& s) { return s.id == "TEXT"; });
  ASSERT_NE(text, before.sections.end());

  for (size_t k = 0; k < edited.size(); ++k) {
    const auto& [textures, out] = edited[k];
    const auto& check = checks[k + 1];
    SCOPED_TRACE(TextureEdits()[k].name);
    // Each texture entry takes 64 bytes, so add_two grows the file by 128 and remove_last shrinks
    // it by 64.
    const int64_t delta = 64 * (static_cast<int64_t>(textures.size()) - static_cast<int64_t>(read.model.Textures.size()));
    ASSERT_TRUE(check.valid) << "the checker rejects " << out->target;
    EXPECT_EQ(static_cast<int64_t>(out->bytes.size()), static_cast<int64_t>(Bytes(source).size()) + delta);
    // The RIFF size field at byte 4 must move by the same delta as the file.
    EXPECT_EQ(U32At(out->bytes, 4), U32At(Bytes(source), 4) + delta);
    ASSERT_EQ(check.sections.size(), before.sections.size());
    for (size_t i = 0; i < before.sections.size(); ++i) {
      const auto& was = before.sections[i];
      const auto& now = check.sections[i];
      EXPECT_EQ(now.id, was.id);
      EXPECT_EQ(now.depth, was.depth);
      // Section order and depth stay the same, so index i names the same section before and after.
      // Only TEXT itself and the sections that enclose it grow; sections before or after it keep
      // their lengths.
      const bool grows = Encloses(was, *text) || &was == &*text;
      EXPECT_EQ(now.length, was.length + (grows ? delta : 0)) << was.id << " at " << was.offset;
    }

    // Read with geometry, so the whole reading path runs over the rewritten file.
    const Loaded back(out->target.string(), true);
    ASSERT_TRUE(back.ok);
    ASSERT_EQ(back.model.Textures.size(), textures.size());
    for (size_t i = 0; i < textures.size(); ++i)
      EXPECT_EQ(back.model.Textures[i]->Name, textures[i]->Name.substr(0, 63)) << i;
    ASSERT_EQ(back.model.Materials.size(), read.model.Materials.size());
    for (size_t i = 0; i < back.model.Materials.size(); ++i)
      ExpectSameRecords(*back.model.Materials[i], *read.model.Materials[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TextureList, testing::ValuesIn(ValidFixtures()));

TEST(TextureList, EachTextSectionKeepsItsOwnEntriesAndNewOnesGoToTheLast) {
  // The file has two TEXT sections holding three names between them, as the unchanged case spells
  // out.
  const std::string source = Fixture("two_texture_sections");
  const auto want = RewriteSidecar("two_texture_sections");
  const Loaded read(source);
  ASSERT_TRUE(read.ok);
  ASSERT_EQ(read.model.Textures.size(), 3u);
  struct Case {
    const char* name;
    std::function<void(TTextureList&)> change;
    std::vector<std::string> first, last;  // the entries each TEXT section holds afterwards
  } cases[] = {
      {"unchanged", [](TTextureList&) {}, {"A.DDS", "B.DDS"}, {"C.DDS"}},
      {"add", [](TTextureList& t) { t.push_back(std::make_unique<TTextureInfo>("NEW.DDS")); },
       {"A.DDS", "B.DDS"}, {"C.DDS", "NEW.DDS"}},
      {"remove_two", [](TTextureList& t) { t.resize(1); }, {"A.DDS"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTextureList textures;
    for (const auto& t : read.model.Textures) textures.push_back(std::make_unique<TTextureInfo>(t->RawName));
    c.change(textures);
    const Rewritten out(source, std::string("two_texture_sections_") + c.name, [&](TModelFileHandler& h) {
      return h.WriteMaterials(read.model.Materials, textures);
    });
    ASSERT_TRUE(out.ok);
    // 64 bytes per entry, measured against the three entries read; only the unchanged case has a
    // delta of 0.
    const int64_t delta = 64 * (static_cast<int64_t>(textures.size()) - 3);
    EXPECT_EQ(static_cast<int64_t>(out.bytes.size()), static_cast<int64_t>(Bytes(source).size()) + delta);
    // With the list unchanged, the texture form must reproduce the file exactly.
    if (delta == 0) {
      EXPECT_TRUE(out.bytes == Bytes(source));
    }

    const auto check = modeltest::CheckRiff(out.target.string());
    ASSERT_TRUE(check.valid);
    std::vector<int64_t> textLengths;
    // The TEXT lengths in file order: additions land in the last section, and removals can empty
    // it; for remove_two the lengths are 64 and 0.
    for (const auto& section : check.sections)
      if (section.id == "TEXT") textLengths.push_back(section.length);
    EXPECT_EQ(textLengths, (std::vector<int64_t>{64 * static_cast<int64_t>(c.first.size()),
                                                 64 * static_cast<int64_t>(c.last.size())}));

    // Read back, the list is the one saved, not one copy of it per section.
    const Loaded back(out.target.string());
    ASSERT_TRUE(back.ok);
    std::vector<std::string> names;
    for (const auto& t : back.model.Textures) names.push_back(t->Name);
    std::vector<std::string> expected = c.first;
    expected.insert(expected.end(), c.last.begin(), c.last.end());
    EXPECT_EQ(names, expected);
    // The material count is checked against the sidecar, which the generator computes without this
    // reader.
    ASSERT_EQ(back.model.Materials.size(), want["materials"].size());
  }
}

TEST(TextureList, EntriesAreAnsiNulPaddedAndCutTo63Bytes) {
  const std::string source = Fixture("container_before_mdld");
  Loaded read(source);
  ASSERT_TRUE(read.ok);
  // The 30-byte name fits with room to spare; the 70-byte name is longer than a 64-byte entry can
  // hold.
  const std::string n30(30, 'b'), n70(70, 'c');
  TTextureList textures;
  // The third name uses multi-byte characters: 13 bytes as given and 10 once stored one byte per
  // character, hence the 54 NULs that fill its entry to 64.
  for (const std::string& name : {n30, n70, std::string("Caf\xC3\xA9_\xE2\x82\xAC.dds")})
    textures.push_back(std::make_unique<TTextureInfo>(name));
  const Rewritten out(source, "texture_entries",
                      [&](TModelFileHandler& h) { return h.WriteMaterials(read.model.Materials, textures); });
  ASSERT_TRUE(out.ok);
  const auto check = Check({out.target}).at(0);
  ASSERT_TRUE(check.valid);
  const auto text = std::find_if(check.sections.begin(), check.sections.end(),
                                 [](const CheckedSection& s) { return s.id == "TEXT"; });
  ASSERT_NE(text, check.sections.end());
  ASSERT_EQ(text->length, 3 * 64);
  const std::string body = out.bytes.substr(text->offset + 8, 3 * 64);
  // 30 name bytes and 34 NULs make the 64-byte entry.
  EXPECT_EQ(body.substr(0, 64), n30 + std::string(34, '\0'));
  // 63 name bytes and one NUL: here the cut name still ends in a NUL inside its entry.
  EXPECT_EQ(body.substr(64, 64), n70.substr(0, 63) + std::string(1, '\0'));
  EXPECT_EQ(body.substr(128, 64), "Caf\xE9_\x80.dds" + std::string(54, '\0'));
}

TEST(TextureList, ANameOutsideTheAnsiCodePageIsRefused) {
  const std::string source = Fixture("pv20_mat3");
  Loaded read(source);
  ASSERT_TRUE(read.ok);
  TTextureList textures;
  // The name holds characters that the expected message says the code page cannot store, so the
  // pass must refuse before writing anything.
  textures.push_back(std::make_unique<TTextureInfo>("\xE6\xA9\x9F\xE4\xBD\x93.dds"));
  const Rewritten out(source, "texture_not_ansi",
                      [&](TModelFileHandler& h) { return h.WriteMaterials(read.model.Materials, textures); });
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.bytes, "previous contents");
  EXPECT_THAT(out.log.lines,
              Contains("The texture name \"\xE6\xA9\x9F\xE4\xBD\x93.dds\" cannot be stored in the ANSI code page"));
}

TEST(TextureList, FullModelKeepsItsLengthsWhenNoNameChanges) {
  // Trimmed names and the 64-byte name (cut to 63) change bytes, never lengths.
  const std::string source = Fixture("full_mdlx");
  Loaded read(source);
  ASSERT_TRUE(read.ok);
  const Rewritten out(source, "full_mdlx_same_textures", [&](TModelFileHandler& h) {
    return h.WriteMaterials(read.model.Materials, read.model.Textures);
  });
  ASSERT_TRUE(out.ok);
  const auto checks = Check({source, out.target});
  const auto &before = checks[0], &after = checks[1];
  ASSERT_TRUE(after.valid);
  ASSERT_EQ(after.sections.size(), before.sections.size());
  for (size_t i = 0; i < before.sections.size(); ++i)
    EXPECT_EQ(after.sections[i].length, before.sections[i].length) << before.sections[i].id;
  const Loaded back(out.target.string());
  ASSERT_TRUE(back.ok);
  // The last entry held 64 name bytes in the source and reads back as its first 63.
  EXPECT_EQ(back.model.Textures.back()->Name, std::string(63, 'N'));
  // Entry 4 reads back as the trimmed name, with no change of length in any section.
  EXPECT_EQ(back.model.Textures[4]->Name, "LEADING.DDS");
}

TEST(TextureList, ATextSectionLongerThanTheFileIsRefused) {
  const std::string source = Fixture("length_beyond_end");
  // With an empty material list, the refusal can only come from the TEXT length check, whose
  // message gives the stated length and the most the file allows.
  TMaterialList materials;
  TTextureList textures;
  textures.push_back(std::make_unique<TTextureInfo>("A.DDS"));
  const Rewritten out(source, "text_beyond_end",
                      [&](TModelFileHandler& h) { return h.WriteMaterials(materials, textures); });
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.bytes, "previous contents");
  EXPECT_THAT(out.log.lines, Contains("The specified length for the section is not valid. Found 6400, but max possible is 128"));
}

// ---- the checker itself must see a wrong length

TEST(RiffChecker, RejectsLengthsThatDisagreeWithTheBytes) {
  // The checker's own result for the unedited file supplies MDLD's offset.
  std::string bytes = Bytes(Fixture("container_before_mdld"));
  const auto sections = modeltest::CheckRiff(Fixture("container_before_mdld")).sections;
  const auto mdld = std::find_if(sections.begin(), sections.end(), [](const CheckedSection& s) { return s.id == "MDLD"; });
  ASSERT_NE(mdld, sections.end());
  const fs::path dir = fs::path(VX_FIXTURE_BUILD_DIR) / "model" / "rewritten";
  fs::create_directories(dir);
  std::vector<fs::path> broken;
  // Two separate copies are damaged: one in the RIFF size at byte 4, one in MDLD's length right
  // after its 4-byte id.
  for (const int64_t at : {int64_t(4), mdld->offset + 4}) {
    std::string wrong = bytes;
    // Adding 64 to the low byte of a little-endian length changes it by 64, or by -192 if the byte
    // wraps; either way the length no longer matches the bytes.
    wrong[at] = static_cast<char>(wrong[at] + 64);
    broken.push_back(dir / ("checker_broken_" + std::to_string(at) + ".mdl"));
    ASSERT_TRUE(platform::ReplaceFileContents(broken.back(), wrong));
  }
  // If the checker accepted either file, the length checks in the other tests would prove nothing.
  for (const auto& check : Check(broken)) EXPECT_FALSE(check.valid);
}

// ---- OptimizeMaterialUsage

// Positions of the material index of every PART record, in file order.
std::vector<int64_t> PartMaterialFields(const std::string& bytes, const std::vector<CheckedSection>& sections) {
  std::vector<int64_t> at;
  for (const auto& s : sections) {
    if (s.id != "LODE") continue;
    // LODE records start 12 bytes after the section offset and are 44 bytes each; the bound stops
    // before a partial record at the end. A record whose first four bytes are PART has its
    // material index 16 bytes in.
    for (int64_t r = s.offset + 12; r + 44 <= s.offset + 8 + s.length; r += 44)
      if (bytes.compare(r, 4, "PART") == 0) at.push_back(r + 16);
  }
  return at;
}

TEST(OptimizeMaterialUsage, PointsPartsAtTheLowestEqualEarlierMaterialAndChangesNothingElse) {
  const std::string source = Fixture("optimize_parts");
  const auto want = RewriteSidecar("optimize_parts");
  Loaded read(source);
  ASSERT_TRUE(read.ok);
  const Rewritten out(source, "optimized",
                      [&](TModelFileHandler& h) { return h.OptimizeMaterialUsage(read.model.Materials); });
  ASSERT_TRUE(out.ok);
  const auto check = Check({out.target}).at(0);
  ASSERT_TRUE(check.valid);

  const auto fields = PartMaterialFields(out.bytes, check.sections);
  // The expected indices come from the sidecar, one per PART record in file order.
  const auto expected = modeltest::Ints<int32_t>(want["optimized_parts"]);
  ASSERT_EQ(fields.size(), expected.size());
  for (size_t p = 0; p < fields.size(); ++p) EXPECT_EQ(static_cast<int32_t>(U32At(out.bytes, fields[p])), expected[p]) << p;
  // Every changed byte must fall inside one of the four-byte material fields.
  for (const int64_t at : Differences(Bytes(source), out.bytes))
    EXPECT_TRUE(std::any_of(fields.begin(), fields.end(), [&](int64_t f) { return at >= f && at < f + 4; })) << at;

  // Read with geometry so ModelParts is filled; its order must match the file order of the PART
  // records.
  const Loaded back(out.target.string(), true);
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.model.ModelParts.size(), expected.size());
  for (size_t p = 0; p < expected.size(); ++p) EXPECT_EQ(back.model.ModelParts[p]->MaterialIndex, expected[p]);
}

TEST(OptimizeMaterialUsage, AMaterialIndexOutsideTheListFailsThePass) {
  const std::string source = Fixture("bad_material_index");
  Loaded read(source);  // fails at the same record; the two materials are read
  // The count is asserted instead of ok, since the read itself fails.
  ASSERT_EQ(read.model.Materials.size(), 2u);
  const Rewritten out(source, "optimize_bad_index",
                      [&](TModelFileHandler& h) { return h.OptimizeMaterialUsage(read.model.Materials); });
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.bytes, "previous contents");
  // 9 is the index found in the file and 2 the size of the list read.
  EXPECT_THAT(out.log.lines, Contains("Material index 9 of a part is outside the material list (2 materials)"));
}

// ---- ReadScale and WriteScale

uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

TEST(ReadScale, MeasuresEveryMaterialSectionAndPutsThePositionBack) {
  struct Case {
    std::string fixture;
    uint32_t min, max;
  };
  const auto want = RewriteSidecar("scale_materials");
  // The expected extremes are kept as bit patterns, so each result must match exactly.
  const Case cases[] = {
      {"scale_materials", static_cast<uint32_t>(want["min_bits"].Int()), static_cast<uint32_t>(want["max_bits"].Int())},
      // no material with 0x20 or 0x40: the initial extremes
      {"pv20_mat3", 0x7F7FFFFFu, 0xFF7FFFFFu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    RecordingLog log;
    auto out = std::make_unique<content::TMemoryModelStream>();
    const auto* output = out.get();
    TModelFileHandler handler(log.Proxy(), modeltest::Open(Fixture(c.fixture)), std::move(out));
    // Start values differ from every expectation, so the test sees them overwritten.
    float minScale = 1, maxScale = 2;
    ASSERT_TRUE(handler.ReadScale(minScale, maxScale));
    EXPECT_EQ(Bits(minScale), c.min);
    EXPECT_EQ(Bits(maxScale), c.max);
    // ReadScale leaves the input at position 0, so a pass run afterwards on the same handler
    // starts from the beginning.
    EXPECT_EQ(handler.Context().InStream->GetPosition(), 0);
    // output points into the stream the handler now owns, which lives as long as the handler.
    EXPECT_TRUE(output->Bytes().empty());  // measuring writes nothing
    // The output stream is still attached after measuring.
    ASSERT_TRUE(handler.Context().OutStream);
  }
}

TEST(ReadScale, IsNoPassToSaveWith) {
  // Used as a pass, ReadScale writes nothing to the output, so the rewrite reports failure and the
  // marker stays.
  const Rewritten out(Fixture("scale_materials"), "read_scale", [](TModelFileHandler& h) {
    float a, b;
    return h.ReadScale(a, b);
  });
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.bytes, "previous contents");
}

// A write that fails part-way (a full disk; here the file-size limit stands
// in for it) is reported with the system's reason, not as a failed pass, and
// leaves the target as it was.
TEST(RewriteModelFile, AFailedWriteSaysWhy) {
  const std::string source = modeltest::BuiltFixture("large") + ".mdl";
  const Loaded read(source);
  ASSERT_TRUE(read.ok);
  // Over 64 KiB against a 16 KiB limit, so writing the copy must hit the limit.
  ASSERT_GT(fs::file_size(source), 64u * 1024u);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limited = before;
  // Only the soft limit is lowered, so it can be raised back to the old value afterwards.
  limited.rlim_cur = 16 * 1024;
  // Past the limit a write fails with EFBIG instead of the signal ending us.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const Rewritten out(source, "write_fails",
                      [&](TModelFileHandler& h) { return h.WriteMaterials(read.model.Materials); });
  // Restored before any assertion, because a failing ASSERT returns early and would leave the
  // limit and the signal setting in place for later tests.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.bytes, "previous contents");
  ASSERT_FALSE(out.log.lines.empty());
  // The last line must carry the C library's message for EFBIG, whatever its wording.
  EXPECT_THAT(out.log.lines.back(), HasSubstr(std::strerror(EFBIG)));
  EXPECT_THAT(out.log.lines.back(), Not(HasSubstr("the pass failed")));
}

TEST(WriteScale, RescalesWordEighteenAndFlagsAsTheGeneratorComputes) {
  const std::string source = Fixture("scale_materials");
  const auto want = RewriteSidecar("scale_materials");
  const Loaded read(source);
  ASSERT_TRUE(read.ok);
  // Three cases, each with five parameters, the enable_all switch and, per material, the expected
  // Flags1 and word 18.
  const auto& cases = want["write_scale"];
  ASSERT_EQ(cases.size(), 3u);
  std::vector<fs::path> written;
  for (size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE("case " + std::to_string(c));
    const auto& p = cases[c]["params"];
    // The parameters are stored as JSON numbers and narrowed to float here.
    const auto f = [&](size_t i) { return static_cast<float>(p[i].Num()); };
    const Rewritten out(source, "scaled_" + std::to_string(c), [&](TModelFileHandler& h) {
      return h.WriteScale(f(0), f(1), f(2), f(3), f(4), cases[c]["enable_all"].boolean);
    });
    ASSERT_TRUE(out.ok);
    written.push_back(out.target);
    const Loaded back(out.target.string());
    ASSERT_TRUE(back.ok);
    const auto flags = modeltest::Ints<uint32_t>(cases[c]["flags1"]);
    const auto words = modeltest::Ints<uint32_t>(cases[c]["word18"]);
    ASSERT_EQ(back.model.Materials.size(), flags.size());
    for (size_t i = 0; i < flags.size(); ++i) {
      const TMaterialInfo& got = *back.model.Materials[i];
      const TMaterialInfo& was = *read.model.Materials[i];
      EXPECT_EQ(got.Flags1, flags[i]) << i;
      EXPECT_EQ(got.Buffer[18], words[i]) << i;
      EXPECT_EQ(got.Flags2, was.Flags2);
      // Every word other than 18 must come back as it was read from the source.
      for (int w = 0; w < TMaterialInfo::kBufferWords; ++w)
        if (w != 18) {
          EXPECT_EQ(got.Buffer[w], was.Buffer[w]) << i << "/" << w;
        }
    }
    // The size is unchanged: the pass rewrites words in place and no section grows or shrinks.
    EXPECT_EQ(out.bytes.size(), Bytes(source).size());
  }
  EXPECT_TRUE(AllValid(written));
}

TEST(WriteScale, EqualScalesGiveMasterScaleClampedAndEnableAllReachesMat3Records) {
  // MinScale = MaxScale: a material with only 0x20 gets MasterScale within [MinValue, MaxValue].
  const auto want = RewriteSidecar("scale_materials");
  const Rewritten equal(Fixture("scale_materials"), "scaled_equal",
                        [](TModelFileHandler& h) { return h.WriteScale(2.0f, 2.0f, 7.0f, 0.0f, 6.0f, false); });
  ASSERT_TRUE(equal.ok);
  const Loaded back(equal.target.string());
  ASSERT_TRUE(back.ok);
  for (size_t i = 0; i < back.model.Materials.size(); ++i) {
    const uint32_t flags = static_cast<uint32_t>(want["materials"][i]["flags1"].Int());
    // Selects materials with 0x20 set and 0x40 clear; those are expected to gain 0x40.
    if ((flags & 0x60) == 0x20) {
      // With arguments 2, 2, 7, 0 and 6 the value 7 is held to the range [0, 6], so 6 is expected.
      EXPECT_EQ(back.model.Materials[i]->EnvironmentAmount(), 6.0f) << i;
      EXPECT_EQ(back.model.Materials[i]->Flags1, flags | 0x40) << i;
    }
  }

  const Rewritten all(Fixture("pv20_mat3"), "scaled_mat3",
                      [](TModelFileHandler& h) { return h.WriteScale(0.0f, 1.0f, 1.0f, 0.0f, 1.0f, true); });
  ASSERT_TRUE(all.ok);
  EXPECT_TRUE(AllValid({equal.target, all.target}));
  const Loaded mat3(all.target.string());
  const Loaded was(Fixture("pv20_mat3"));
  ASSERT_TRUE(mat3.ok);
  ASSERT_EQ(mat3.model.Materials.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(mat3.model.Materials[i]->Flags1, was.model.Materials[i]->Flags1 | 0x40);
    // In each record word 18 becomes 0 and word 28 keeps its value.
    EXPECT_EQ(mat3.model.Materials[i]->Buffer[18], 0u);
    EXPECT_EQ(mat3.model.Materials[i]->Buffer[28], was.model.Materials[i]->Buffer[28]);
  }
}

// ---- a file that is no model

TEST(RewritingPasses, FailWithoutWritingWhenTheHeaderIsWrong) {
  // The lists are empty: the passes must fail on the header before the lists are used.
  const TMaterialList materials;
  const TTextureList textures;
  const Pass passes[] = {
      [&](TModelFileHandler& h) { return h.WriteMaterials(materials); },
      [&](TModelFileHandler& h) { return h.WriteMaterials(materials, textures); },
      [&](TModelFileHandler& h) { return h.OptimizeMaterialUsage(materials); },
      [&](TModelFileHandler& h) { return h.WriteScale(0, 1, 1, 0, 1, true); },
      [&](TModelFileHandler& h) {
        float a, b;
        return h.ReadScale(a, b);
      },
  };
  // Three ways a file can fail the header check, each tried with all five passes.
  for (const char* fixture : {"bad_form", "short_header", "riff_size_beyond"}) {
    for (size_t p = 0; p < std::size(passes); ++p) {
      SCOPED_TRACE(std::string(fixture) + " pass " + std::to_string(p));
      const Rewritten out(Fixture(fixture), "no_model", passes[p]);
      EXPECT_FALSE(out.ok);
      EXPECT_EQ(out.bytes, "previous contents");
      EXPECT_THAT(out.log.lines, Contains("An error occured while processing the current section"));
      // The pass never began.
      EXPECT_THAT(out.log.lines, Not(Contains("Start writing model file")));
    }
  }
}

}  // namespace
