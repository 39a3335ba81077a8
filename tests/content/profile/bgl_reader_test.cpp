/*
 * Reads each BGL fixture through TBGLFileHandler and checks the models, textures, materials and
 * log lines it yields against the expectations stored per fixture in the bgl.json sidecar. Further
 * tests pin that IsValid leaves the stream at position 0 and that ReadModels appends to a list
 * that already holds models.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content/model/bgl_reader.h"
#include "profile_test_support.h"

namespace {

using content::TBglModelList;
using content::TBGLFileHandler;
using modeltest::Open;
using modeltest::RecordingLog;

using profiletest::Fixture;

// A namespace-scope array, so its address can serve as the template argument of Sidecar.
constexpr char kSidecar[] = "bgl.json";
const testjson::Value& Files() { return profiletest::Sidecar<kSidecar>(); }

// Two lowercase hex digits per byte, in byte order: bytes 0x0a and 0xff give "0aff". buf holds the
// two digits and the terminator.
std::string Hex(const content::TBglGuid& id) {
  std::string out;
  char buf[3];
  for (uint8_t b : id) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

TEST(BglReader, EveryFileGivesTheStatedModelsAndLog) {
  ASSERT_GE(Files().size(), 10u);
  for (const auto& [name, want] : Files().members) {
    SCOPED_TRACE(name);
    RecordingLog log;
    TBglModelList models;
    bool ok = false;
    {
      // The handler lives only in this block, so the models are checked after the reader is
      // destroyed.
      TBGLFileHandler handler(log.Proxy(), Open(Fixture(name + ".bgl")));
      ok = handler.ReadModels(models);
    }
    EXPECT_EQ(ok, want["ok"].boolean);
    ASSERT_EQ(models.size(), want["models"].size());
    for (size_t i = 0; i < models.size(); ++i) {
      SCOPED_TRACE("model " + std::to_string(i));
      const auto& model = *models[i];
      const auto& w = want["models"][i];
      EXPECT_EQ(Hex(model.Id), w["id"].Str());
      ASSERT_EQ(model.Textures.size(), w["textures"].size());
      for (size_t t = 0; t < model.Textures.size(); ++t) EXPECT_EQ(model.Textures[t]->Name, w["textures"][t].Str());
      // The sidecar stores only a material count for each model, not names.
      ASSERT_EQ(model.Materials.size(), static_cast<size_t>(w["materials"].Int()));
      for (const auto& m : model.Materials) {
        // each model's materials resolve names in that model's own texture list
        EXPECT_EQ(m->AllTextures, &model.Textures);
        EXPECT_FALSE(m->DiffuseTexture().empty());
      }
    }
    for (const auto& line : want["log_contains"].items) EXPECT_THAT(log.lines, testing::Contains(line.Str()));
    // the caller's log gets the model reader's lines of every embedded model
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "Start reading model file"),
              want["start_lines"].Int());
  }
}

TEST(BglReader, IsValidChecksTheMagicWordsAndKeepsThePosition) {
  struct Case {
    const char* file;
    bool valid;
  } cases[] = {{"two_sections", true}, {"zero_sections", true}, {"bad_magic", false}, {"empty", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RecordingLog log;
    TBGLFileHandler handler(log.Proxy(), Open(Fixture(std::string(c.file) + ".bgl")));
    EXPECT_EQ(handler.IsValid(), c.valid);
    EXPECT_EQ(handler.Context().InStream->GetPosition(), 0);
  }
}

TEST(BglReader, AppendsToWhatTheTargetAlreadyHolds) {
  RecordingLog log;
  TBglModelList models;
  models.push_back(std::make_unique<content::TBglModelData>());
  TBGLFileHandler handler(log.Proxy(), Open(Fixture("two_sections.bgl")));
  ASSERT_TRUE(handler.ReadModels(models));
  // The placeholder stays first and the four models of two_sections follow it, so the first model
  // read sits at index 1.
  ASSERT_EQ(models.size(), 5u);
  EXPECT_EQ(Hex(models[1]->Id), Files()["two_sections"]["models"][0]["id"].Str());
}

}  // namespace
