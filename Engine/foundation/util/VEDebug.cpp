/*
 * Routes debug text under one mutex to a replaceable sink, or to standard error when none is set.
 * Also holds process-wide singletons for the debug counters, the error handler and the engine
 * configuration, each created on first use.
 */
#include "Engine/foundation/util/VEDebug.h"

#include <cstdio>
#include <mutex>

#include "Engine/foundation/util/VEProcess.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {
std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}
std::function<void(std::string_view)>& Sink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}
}  // namespace

void NameThreadForDebugger(std::string_view name) {
  if (process::DebuggerAttached()) process::SetCurrentThreadName(name);
}

void DebugOutput(std::string_view text) {
  // The sink runs with this lock held, so a sink that calls DebugOutput or SetDebugOutputSink
  // would block on this non-recursive mutex.
  std::lock_guard guard(SinkLock());
  if (Sink()) {
    Sink()(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

void DebugOutputWide(std::u16string_view text) { DebugOutput(EncodeUTF8(text)); }

void SetDebugOutputSink(std::function<void(std::string_view)> sink) {
  std::lock_guard guard(SinkLock());
  Sink() = std::move(sink);
}

TVEDebugState& TVEDebugState::GetInstance() {
  static TVEDebugState state;
  return state;
}

void TVEErrorHandler::ReportError(const std::string& source, const void* sender,
                                  const std::string& position, const std::string& message) const {
  if (OnError) OnError(source, sender, position, message);
}

TVEErrorHandler& VEErrorHandler() {
  static TVEErrorHandler handler;
  return handler;
}

TVEEngineConfig& VEEngineConfig() {
  static TVEEngineConfig config;
  return config;
}

}  // namespace vesk
