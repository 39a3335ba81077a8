/*
 * Shared helpers for the model tests: a log that keeps every message in order, paths into the
 * source and build fixture folders, a loader that reads a model file wholly into a memory stream,
 * and converters from parsed JSON lists.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "content/model/log_context.h"
#include "content/model/model_file_handler.h"
#include "content/model/model_stream.h"
#include "json_lite.h"

namespace modeltest {

struct RecordingLog : content::TLogContext {
  std::vector<std::string> lines;
  void Log(const std::string& msg) override { lines.push_back(msg); }
};

inline std::string SmallFixture(const std::string& name) {
  return std::string(VX_FIXTURE_SOURCE_DIR) + "/model/" + name;
}
inline std::string BuiltFixture(const std::string& name) {
  return std::string(VX_FIXTURE_BUILD_DIR) + "/model/" + name;
}

inline std::unique_ptr<content::TMemoryModelStream> Open(const std::string& path) {
  std::string error;
  auto stream = content::TMemoryModelStream::FromFile(path, &error);
  // A load failure throws with the loader's message, so callers never get a null stream.
  if (!stream) throw std::runtime_error(error);
  return stream;
}

// A reader over the stream that logs into log.
inline content::TModelFileHandler Handler(RecordingLog& log, std::unique_ptr<content::TModelStream> in) {
  return content::TModelFileHandler(log.Proxy(), std::move(in));
}

inline std::vector<std::string> Lines(const testjson::Value& list) {
  std::vector<std::string> out;
  for (const auto& v : list.items) out.push_back(v.Str());
  return out;
}

template <class T>
std::vector<T> Ints(const testjson::Value& list) {
  std::vector<T> out;
  // Each number goes through Int() and is then narrowed to T.
  for (const auto& v : list.items) out.push_back(static_cast<T>(v.Int()));
  return out;
}

}  // namespace modeltest
