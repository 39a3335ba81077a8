/*
 * The engine script opens a compiled program through the file manager and keeps it only once
 * TQelPE has read all of it. The level script stores a script project's text and URL, then reports
 * through its absent-service log that no unit can be built.
 */
#include "Engine/services/VEScript.h"

#include <exception>

#include "Engine/io/VEProtocols.h"
#include "Engine/io/VEStreams.h"
#include "Engine/script/ScriptEngine/QelPEData.h"
#include "Engine/util/VELogger.h"

namespace vesk {

namespace {
constexpr std::string_view kCategory = "Script";
}

TVEScript::TVEScript() = default;
TVEScript::~TVEScript() = default;

void TVEScript::Clear() {
  TVELoggerPool& log = VEEventLog();
  if (log.GetInfoEnabled()) log.Info(kCategory, "Clearing data");
  FProgram.reset();
}

bool TVEScript::LoadFromURL(const TVEURL& url) {
  // Reset first, so a failed load leaves no program rather than the previous one.
  FProgram.reset();
  std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(url, true, false);
  if (!stream) {
    TVELoggerPool& log = VEEventLog();
    if (log.GetWarningEnabled()) log.Warning(kCategory, "Script program not found: " + url.ToString());
    return false;
  }
  // Loaded into a local first: if LoadFromStream throws, the half-read program is dropped and
  // FProgram stays empty.
  auto program = std::make_unique<TQelPE>();
  try {
    program->LoadFromStream(*stream);
  } catch (const std::exception& e) {
    TVELoggerPool& log = VEEventLog();
    if (log.GetErrorEnabled())
      log.Error(kCategory, "Could not load script program " + url.ToString() + ": " + e.what());
    return false;
  }
  FProgram = std::move(program);
  return true;
}

bool TVELevelScript::LoadFromURL(const TVEURL& url) {
  Clear();
  std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(url, true, false);
  if (!stream) {
    TVELoggerPool& log = VEEventLog();
    if (log.GetWarningEnabled()) log.Warning(kCategory, "Script project not found: " + url.ToString());
    return false;
  }
  // A script project is a short text; anything larger is not one.
  constexpr std::int64_t kMaxProjectSize = 16 << 20;
  const std::int64_t size = stream->GetSize();
  // A negative size or one over 16 MiB answers false without a log entry, with the text already
  // emptied by Clear.
  if (size < 0 || size > kMaxProjectSize) return false;
  FProjectText.resize(static_cast<std::size_t>(size));
  try {
    if (size > 0) stream->ReadBuffer(FProjectText.data(), size);
  } catch (const std::exception&) {
    FProjectText.clear();
    return false;
  }
  FProjectURL = url;
  // Report logs only the first time this object reports this key, and only when Info is enabled;
  // the load answers false either way.
  FAbsent.Report("TVELevelScript", "LoadFromURL", "building the unit of script project " + url.ToString());
  return false;
}

}  // namespace vesk
