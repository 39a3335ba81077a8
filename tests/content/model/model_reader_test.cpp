/*
 * Reads model fixtures through the model file handler and checks the result against JSON sidecars
 * that describe textures, materials, vertex buffers, scene tables, parts, summary and log lines.
 * Read drives one ReadMaterials call and records the log and the stream position afterwards;
 * ExpectModelAsSidecar does the field-by-field comparison. Valid fixtures are read with and
 * without a model and from a std::istream source; malformed ones are listed in malformed.txt, each
 * with its expected result and log. Further tests cover the restored position, Clear between
 * reads, a large generated model, and agreement of committed fixtures with freshly generated ones.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content/model/model_file_handler.h"
#include "platform/safe_file.h"
#include "test_support.h"

namespace {

using content::TCompleteModelData;
using modeltest::Handler;
using modeltest::Ints;
using modeltest::Lines;
using modeltest::Open;
using modeltest::RecordingLog;
using testing::ElementsAreArray;

// A fixture's sidecar is its base path with .json appended.
testjson::Value Sidecar(const std::string& path) { return testjson::ParseFile(path + ".json"); }

// One read of a model file, with what it logged and where it left the input.
struct Read {
  Read(const std::string& file, bool withModel = true) {
    auto handler = Handler(log, Open(file));
    // With a null model only textures and materials are filled; parts, buffers and scene tables
    // are left alone.
    ok = handler.ReadMaterials(model.Textures, model.Materials, withModel ? &model : nullptr);
    // Taken after the read, so tests can check where the reader left the stream.
    position = handler.Context().InStream->GetPosition();
  }
  RecordingLog log;
  TCompleteModelData model;
  bool ok = false;
  int64_t position = -1;
};

// Compares everything the sidecar states with what the reader made.
void ExpectModelAsSidecar(const TCompleteModelData& model, const testjson::Value& want) {
  ASSERT_EQ(model.Textures.size(), want["textures"].size());
  for (size_t i = 0; i < model.Textures.size(); ++i) {
    EXPECT_EQ(model.Textures[i]->RawName, want["textures"][i]["raw"].Str()) << i;
    EXPECT_EQ(model.Textures[i]->Name, want["textures"][i]["name"].Str()) << i;
  }

  ASSERT_EQ(model.Materials.size(), want["materials"].size());
  for (size_t i = 0; i < model.Materials.size(); ++i) {
    const auto& m = *model.Materials[i];
    const auto& w = want["materials"][i];
    SCOPED_TRACE("material " + std::to_string(i));
    EXPECT_EQ(m.MaterialIndex, static_cast<int32_t>(i));
    EXPECT_EQ(m.AllTextures, &model.Textures);
    EXPECT_EQ(m.Flags1, w["flags1"].Int());
    EXPECT_EQ(m.Flags2, w["flags2"].Int());
    const auto words = Ints<uint32_t>(w["words"]);
    ASSERT_EQ(m.BufferSize, static_cast<int32_t>(words.size()));
    // Words at or past BufferSize must stay zero, so a read that wrote beyond the record shows up
    // here.
    for (int k = 0; k < content::TMaterialInfo::kBufferWords; ++k)
      EXPECT_EQ(m.Buffer[k], k < m.BufferSize ? words[k] : 0u) << "word " << k;
    EXPECT_EQ(m.UsageCounter, w["usage"].Int());
    EXPECT_EQ(m.Script, w["script"].Str());
    EXPECT_EQ(m.StreamPosition, w["stream_position"].Int());
    // The EMT floats, colour and UV channels are compared only when the sidecar lists them.
    if (w.Has("emt_floats")) {
      const float floats[] = {m.TemperatureScale, m.DetailOffsetU, m.DetailOffsetV,
                              m.DetailRotation, m.DetailScaleV, m.DetailBlendWeight};
      for (int k = 0; k < 6; ++k) EXPECT_EQ(floats[k], static_cast<float>(w["emt_floats"][k].Num()));
      EXPECT_THAT(m.DetailColor.Words, ElementsAreArray(Ints<uint32_t>(w["emt_color"])));
      const int32_t uv[] = {m.DiffuseUVChannel, m.DetailUVChannel, m.SpecularUVChannel, m.BumpUVChannel,
                            m.EmissiveUVChannel};
      EXPECT_THAT(uv, ElementsAreArray(Ints<int32_t>(w["emt_uv"])));
    }
    const auto& names = w["names"];
    // Names go through the getters, so flag bits, word indices and the texture list are checked
    // together.
    EXPECT_EQ(m.DiffuseTexture(), names["diffuse"].Str());
    EXPECT_EQ(m.BumpmapTexture(), names["bump"].Str());
    EXPECT_EQ(m.GetDetailTexture(), names["detail"].Str());
    EXPECT_EQ(m.GetEmissiveTexture(), names["emissive"].Str());
    EXPECT_EQ(m.GetFresnelTexture(), names["fresnel"].Str());
    EXPECT_EQ(m.GetReflectionTexture(), names["reflection"].Str());
    EXPECT_EQ(m.SpecularTexture(), names["specular"].Str());
  }

  ASSERT_EQ(model.VertexBuffer.size(), want["vertex_buffers"].size());
  for (size_t b = 0; b < model.VertexBuffer.size(); ++b) {
    const auto& list = model.VertexBuffer[b]->VertexList;
    ASSERT_EQ(list.size(), static_cast<size_t>(want["vertex_buffers"][b].Int()));
    const auto& v = want["first_vertex"][b];
    // Only the first vertex of each buffer is compared: position, normal and texture coordinates.
    const float got[] = {list[0].Position[0], list[0].Position[1], list[0].Position[2], list[0].Normal[0],
                         list[0].Normal[1],   list[0].Normal[2],   list[0].TexCoord[0], list[0].TexCoord[1]};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(got[k], static_cast<float>(v[k].Num())) << "buffer " << b;
  }
  EXPECT_EQ(model.IndexList, Ints<int32_t>(want["index_list"]));
  EXPECT_EQ(model.Transformations.size(), static_cast<size_t>(want["transformations"].Int()));
  EXPECT_EQ(model.ChildMap, Ints<int32_t>(want["child_map"]));
  EXPECT_EQ(model.PeerMap, Ints<int32_t>(want["peer_map"]));
  EXPECT_EQ(model.TransMap, Ints<int32_t>(want["trans_map"]));
  EXPECT_EQ(model.AnimMap, Ints<int32_t>(want["anim_map"]));
  EXPECT_EQ(model.PartScenRefList, Ints<int32_t>(want["part_scen_ref_list"]));
  std::map<int32_t, std::string> refp;
  // JSON keys are strings, so refp keys are turned back into integer scene indices.
  for (const auto& [key, name] : want["refp"].members) refp[std::stoi(key)] = name.Str();
  EXPECT_EQ(model.RefpSceneDict, refp);

  ASSERT_EQ(model.ModelParts.size(), want["parts"].size());
  for (size_t p = 0; p < model.ModelParts.size(); ++p) {
    const auto& part = *model.ModelParts[p];
    const auto& w = want["parts"][p];
    SCOPED_TRACE("part " + std::to_string(p));
    EXPECT_EQ(part.LOD, w["lod"].Int());
    EXPECT_EQ(part.TriangleType, w["triangle_type"].Int());
    EXPECT_EQ(part.MaterialIndex, w["material"].Int());
    // A part's Material must be the very object stored at its MaterialIndex, checked by address.
    EXPECT_EQ(part.Material, model.Materials.at(part.MaterialIndex).get());
    EXPECT_EQ(part.PartScenRefIndex, w["scene_node"].Int());
    const auto& vertices = model.VertexBuffer.at(w["vertex_buffer"].Int())->VertexList;
    ASSERT_EQ(part.Triangles().size(), w["triangles"].size());
    for (size_t t = 0; t < part.Triangles().size(); ++t)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(part.Triangles()[t].Vertex[k], &vertices.at(w["triangles"][t][k].Int())) << t << "/" << k;
    for (int e = 0; e < 16; ++e)
      EXPECT_NEAR(part.Transform[e], w["transform"][e].Num(), 1e-5) << "element " << e;
    // After a read no part has children or extra transforms; only Transform is filled.
    EXPECT_TRUE(part.Children.empty());
    EXPECT_TRUE(part.Transforms.empty());
  }
  EXPECT_EQ(model.GenerateSummary(), want["summary"].Str());
}

class ValidModel : public testing::TestWithParam<const char*> {};

TEST_P(ValidModel, ReadsAsItsSidecarSays) {
  const std::string path = modeltest::SmallFixture(GetParam());
  const auto want = Sidecar(path);
  const Read read(path + ".mdl");
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.log.lines, Lines(want["log"]));
  // The reader returns the stream to where the model began, here the start of the file.
  EXPECT_EQ(read.position, 0);
  ExpectModelAsSidecar(read.model, want);
}

TEST_P(ValidModel, WithoutAModelStillListsTexturesMaterialsAndUsage) {
  const std::string path = modeltest::SmallFixture(GetParam());
  const auto want = Sidecar(path);
  const Read read(path + ".mdl", false);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.log.lines, Lines(want["log_without_model"]));
  // Even without a model, usage counters and scripts are filled in.
  EXPECT_TRUE(read.model.ModelParts.empty() && read.model.VertexBuffer.empty());
  const auto& materials = read.model.Materials;
  ASSERT_EQ(read.model.Textures.size(), want["textures"].size());
  ASSERT_EQ(materials.size(), want["materials"].size());
  for (size_t i = 0; i < materials.size(); ++i) {
    EXPECT_EQ(materials[i]->UsageCounter, want["materials"][i]["usage"].Int()) << i;
    EXPECT_EQ(materials[i]->Script, want["materials"][i]["script"].Str()) << i;
  }
}

// The same bytes read through TIStreamModelStream over an ifstream must give the model the sidecar
// describes.
TEST_P(ValidModel, AStdStreamSourceReadsTheSame) {
  const std::string path = modeltest::SmallFixture(GetParam());
  RecordingLog log;
  auto handler = Handler(log, std::make_unique<content::TIStreamModelStream>(
                                  std::make_unique<std::ifstream>(path + ".mdl", std::ios::binary)));
  TCompleteModelData model;
  ASSERT_TRUE(handler.ReadMaterials(model.Textures, model.Materials, &model));
  ExpectModelAsSidecar(model, Sidecar(path));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ValidModel, testing::Values("full_mdlx", "pv20_mat3"));

std::vector<std::string> MalformedNames() {
  std::ifstream in(modeltest::SmallFixture("malformed.txt"));
  std::vector<std::string> names;
  // Blank lines are skipped, so a trailing newline adds no name.
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.push_back(line);
  return names;
}

TEST(MalformedModel, EachEndsWithItsLogLinesAndResultAndPutsThePositionBack) {
  const auto names = MalformedNames();
  // A minimum count keeps an empty or cut-short list from letting the loop pass without checking
  // anything.
  ASSERT_GE(names.size(), 15u);
  for (const auto& name : names) {
    const std::string path = modeltest::SmallFixture(name);
    const auto want = Sidecar(path);
    for (const bool withModel : {true, false}) {
      SCOPED_TRACE(name + (withModel ? " with model" : " without model"));
      const Read read(path + ".mdl", withModel);
      // The sidecar holds separate results and logs for the two modes, as they need not agree.
      EXPECT_EQ(read.ok, want[withModel ? "read_ok" : "read_ok_without_model"].boolean);
      EXPECT_EQ(read.log.lines, Lines(want[withModel ? "log" : "log_without_model"]));
      EXPECT_EQ(read.position, 0);
    }
  }
}

TEST(MalformedModel, ANonPartRecordDoesNotMisalignTheSectionsBehindIt) {
  // The unknown record must not shift the sections after it, so the second texture still reads as
  // AFTER.DDS.
  const Read read(modeltest::SmallFixture("non_part_lode.mdl"));
  ASSERT_TRUE(read.ok);
  const auto& model = read.model;
  ASSERT_EQ(model.Textures.size(), 2u);
  EXPECT_EQ(model.Textures[1]->Name, "AFTER.DDS");
  EXPECT_EQ(model.ModelParts.size(), 1u);  // the record after the unknown one is lost, as the format reads
}

TEST(MalformedModel, APartWithoutIndicesNeedsNoVertexBuffer) {
  // A part with no indices refers to no vertices, yet it still binds its material and counts one
  // use.
  const Read read(modeltest::SmallFixture("empty_part_no_buffer.mdl"));
  ASSERT_TRUE(read.ok);
  ASSERT_EQ(read.model.ModelParts.size(), 1u);
  EXPECT_TRUE(read.model.ModelParts[0]->Triangles().empty());
  EXPECT_EQ(read.model.ModelParts[0]->Material, read.model.Materials.at(0).get());
  EXPECT_EQ(read.model.Materials[0]->UsageCounter, 1);
}

TEST(MalformedModel, ANodeWithoutParentHangsFromTheRoot) {
  const Read read(modeltest::SmallFixture("scene_no_parent.mdl"));
  ASSERT_TRUE(read.ok);
  const auto& model = read.model;
  ASSERT_EQ(model.ModelParts.size(), 1u);
  const auto& m = model.ModelParts[0]->Transform;  // node 1's own matrix only
  EXPECT_EQ(m[12], 0.0f);
  EXPECT_EQ(m[13], 1.0f);
}

TEST(ModelReader, PositionIsPutBackWhereverTheModelStarts) {
  for (const char* name : {"full_mdlx", "bad_form", "truncated_length", "bad_vertex_index"}) {
    SCOPED_TRACE(name);
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileContents(modeltest::SmallFixture(name) + ".mdl", bytes));
    // The 7-character prefix puts the model at offset 7, so a reader that rewound to 0 would fail
    // here.
    auto stream = std::make_unique<content::TMemoryModelStream>("7 bytes" + bytes);
    stream->SetPosition(7);
    RecordingLog log;
    auto handler = Handler(log, std::move(stream));
    TCompleteModelData model;
    const bool ok = handler.ReadMaterials(model.Textures, model.Materials, &model);
    // The expected result is the one stated for reading from offset 0.
    EXPECT_EQ(ok, Sidecar(modeltest::SmallFixture(name))["read_ok"].boolean);
    EXPECT_EQ(handler.Context().InStream->GetPosition(), 7);
    // IsValid fails only for bad_form, and it too must leave the position at 7.
    EXPECT_EQ(handler.IsValid(), std::string(name) != "bad_form");
    EXPECT_EQ(handler.Context().InStream->GetPosition(), 7);
  }
}

TEST(ModelReader, ASecondModelReadAfterClearKeepsNothingOfTheFirst) {
  TCompleteModelData model;
  for (const char* name : {"full_mdlx", "pv20_mat3"}) {
    // Clear runs before each read, so the final state must match the second fixture alone.
    model.Clear();
    RecordingLog log;
    auto handler = Handler(log, Open(modeltest::SmallFixture(name) + ".mdl"));
    ASSERT_TRUE(handler.ReadMaterials(model.Textures, model.Materials, &model));
  }
  ExpectModelAsSidecar(model, Sidecar(modeltest::SmallFixture("pv20_mat3")));
  EXPECT_TRUE(model.RefpSceneDict.empty());
}

TEST(ModelReader, ALargeModelReadsWhole) {
  const std::string path = modeltest::BuiltFixture("large");
  // The large fixture's sidecar gives counts rather than full contents.
  const auto want = Sidecar(path);
  const Read read(path + ".mdl");
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.log.lines, Lines(want["log"]));
  const auto& model = read.model;
  ASSERT_EQ(model.VertexBuffer.size(), 1u);
  EXPECT_EQ(model.VertexBuffer[0]->VertexList.size(), static_cast<size_t>(want["vertices"].Int()));
  EXPECT_EQ(model.IndexList.size(), static_cast<size_t>(want["index_list"].Int()));
  ASSERT_EQ(model.ModelParts.size(), static_cast<size_t>(want["parts"].Int()));
  size_t triangles = 0;
  for (const auto& part : model.ModelParts) triangles += part->Triangles().size();
  EXPECT_EQ(triangles, static_cast<size_t>(want["triangles"].Int()));
  // A chain of eight translations by 0..7 along x: node n sits at 0+1+..+n.
  for (const auto& part : model.ModelParts) {
    const int node = part->PartScenRefIndex;
    // For node 3 the expected x translation is 3 * 4 / 2 = 6.
    EXPECT_EQ(part->Transform[12], static_cast<float>(node * (node + 1) / 2)) << node;
  }
}

TEST(ModelReader, AnIndexListOfManyReadsKeepsEveryIndexInOrder) {
  // The generator's strip: triangle t is (t, t+1, t+2), over many read chunks.
  const Read read(modeltest::BuiltFixture("large") + ".mdl");
  ASSERT_TRUE(read.ok);
  const auto& model = read.model;
  ASSERT_GT(model.IndexList.size(), 2u * 65536u);  // more than two chunks
  for (size_t i = 0; i < model.IndexList.size(); ++i)
    ASSERT_EQ(model.IndexList[i], static_cast<int32_t>(i / 3 + i % 3)) << i;
  const content::TVertex* first = model.VertexBuffer[0]->VertexList.data();
  const auto& last = *model.ModelParts.back();
  // By the strip pattern the last triangle t has corners at vertices t, t+1 and t+2, checked by
  // address from the start of the buffer.
  const size_t t = model.IndexList.size() / 3 - 1;  // the last triangle of the last part
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(last.Triangles().back().Vertex[k], first + t + k) << k;
}

TEST(Fixtures, CommittedFixturesAreWhatTheGeneratorMakes) {
  namespace fs = std::filesystem;
  const fs::path fresh = modeltest::BuiltFixture("fresh");
  int compared = 0;
  // Every file generated into fresh must exist among the committed fixtures with identical bytes.
  for (const auto& entry : fs::directory_iterator(fresh)) {
    std::string made, committed;
    ASSERT_TRUE(platform::ReadFileContents(entry.path(), made));
    ASSERT_TRUE(platform::ReadFileContents(modeltest::SmallFixture(entry.path().filename().string()), committed))
        << entry.path().filename() << " is not committed";
    EXPECT_EQ(made, committed) << entry.path().filename() << " differs: run make_models.py again";
    ++compared;
  }
  // A minimum count keeps an empty or missing generated directory from passing without
  // comparisons.
  EXPECT_GT(compared, 30);
}

}  // namespace
