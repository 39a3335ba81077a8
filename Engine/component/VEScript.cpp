/*
 * Holds one script run time and replaces it each time the program is cleared or reloaded.
 * NewRunTime connects the run time's error callback to HandleError, which logs the error and
 * passes it to the global error handler. Loading runs from a URL, through one whole-stream read
 * into memory, into LoadFromStream, which clears, loads the image, hands it to the run time and
 * initialises it. Class and method lookups go through the run time's run access and warn on a
 * miss. Calls build their argument array from a per-thread pool indexed by call depth: the
 * instance as a pointer first, then one object handle per host object.
 */
#include "Engine/component/VEScript.h"

#include <deque>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/qel/QelBaseTypes.h"
#include "Engine/qel/QelPEData.h"
#include "Engine/foundation/util/VEDebug.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

constexpr std::string_view kCategory = "TVEScript";

// Builds the double-quoted "Unit.Name" text used in log messages, in UTF-8; unit u"Game" and name
// u"TDoor" give "Game.TDoor" in quotes.
std::string Quoted(std::u16string_view unit, std::u16string_view name) {
  return "\"" + EncodeUTF8(unit) + "." + EncodeUTF8(name) + "\"";
}

}  // namespace

// The constructor and Clear both end in NewRunTime, so FRunTime is set whenever RunTime()
// dereferences it.
TVEScript::TVEScript() { NewRunTime(); }

TVEScript::~TVEScript() = default;

void TVEScript::NewRunTime() {
  FRunTime = std::make_unique<TQelRunTime>();
  // The callback captures this; the run time is owned through FRunTime and is destroyed with the
  // script, so the callback cannot be reached after the script is gone.
  FRunTime->OnError = [this](TQelRunTime&, const std::string& cls, const std::string& message,
                             const std::u16string&, std::int32_t position) { HandleError(cls, message, position); };
}

const TQelNativeClass& TVEScript::ComponentObjectClass() {
  // A function-local static is made once on first use, so each host class keeps one address for
  // the life of the program; HostHandle pairs objects with that address.
  static const TQelNativeClass cls{"TVEComponentObject", nullptr};
  return cls;
}

const TQelNativeClass& TVEScript::PropertyListClass() {
  static const TQelNativeClass cls{"TVEPropertyList", nullptr};
  return cls;
}

void TVEScript::Clear() {
  TVELoggerPool& log = VEEventLog();
  if (log.WillLog(0)) log.Debug(kCategory, "Clearing data");
  // Finalize runs while the old run time still exists, so the program's finalization code and its
  // collector can free its objects before the run time is dropped.
  FRunTime->Finalize();
  FRunTime.reset();
  NewRunTime();
}

bool TVEScript::LoadFromStream(TStream& stream) {
  // Clearing first means a failing image load leaves an empty fresh run time, not the previous
  // program.
  Clear();
  auto image = std::make_shared<TQelPE>();
  image->LoadFromStream(stream);  // a failure leaves the fresh run time
  FRunTime->SetProgramImage(std::move(image));
  // The result is always true; a failure reaches the caller as an exception instead.
  FRunTime->Initialize();
  return true;
}

bool TVEScript::LoadFromURL(const TVEURL& url) {
  TVELoggerPool& log = VEEventLog();
  if (log.WillLog(1)) log.Info(kCategory, "Loading script from " + url.ToString());
  std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(url, true, false);
  // Returning before LoadFromStream means Clear has not run, so the current program is kept.
  if (!stream) return false;
  // One sized read; the image loader then works on memory.
  std::string bytes;
  // Only the bytes from the current position onward are read: a size of 1000 at position 16 reads
  // 984. A size of zero or less leaves the memory stream empty.
  const std::int64_t size = stream->GetSize() - stream->GetPosition();
  if (size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    stream->ReadBuffer(bytes.data(), size);
  }
  TMemoryStream memory(std::move(bytes));
  return LoadFromStream(memory);
}

const TQelMetaEntry* TVEScript::FindClass(std::u16string_view className, std::u16string_view unitName) {
  const TQelRunAccess* access = FRunTime->GetRunAccess();
  const TQelMetaEntry* entry = access ? access->FindClass(className, unitName) : nullptr;
  // A missing run access (no image assigned) also yields nil. Probing with two empty names stays
  // quiet.
  if (!entry && !(className.empty() && unitName.empty())) {
    TVELoggerPool& log = VEEventLog();
    if (log.WillLog(2)) log.Warning(kCategory, "Could not find script class: " + Quoted(unitName, className));
  }
  return entry;
}

const TQelMetaEntry* TVEScript::FindMethod(std::u16string_view methodName, std::u16string_view unitName,
                                           std::span<const TQelParamMode> modes,
                                           std::span<const std::uint8_t> types) {
  const TQelRunAccess* access = FRunTime->GetRunAccess();
  const TQelMetaEntry* entry = access ? access->FindMethod(methodName, unitName, modes, types) : nullptr;
  if (!entry) {
    TVELoggerPool& log = VEEventLog();
    if (log.WillLog(2)) log.Warning(kCategory, "Could not find script method: " + Quoted(unitName, methodName));
  }
  return entry;
}

const TQelMetaEntry* TVEScript::GetParentClass(const TQelMetaEntry* classEntry) {
  const TQelRunAccess* access = FRunTime->GetRunAccess();
  // Nil for a nil class or when there is no run access.
  return access && classEntry ? access->GetParentClass(classEntry) : nullptr;
}

TQelAddr TVEScript::CreateClass(const TQelMetaEntry* classEntry) {
  TVELoggerPool& log = VEEventLog();
  if (!classEntry) {
    if (log.WillLog(3)) log.Error(kCategory, "CreateClass call without class pointer");
    return 0;
  }
  if (log.WillLog(0))
    log.Debug(kCategory, "Creating script class: " + Quoted(classEntry->UnitName(), classEntry->Name()));
  // Registered as the script's own objects are, so that finalising frees
  // an instance nobody destroyed.
  const TQelAddr instance = FRunTime->CreateClassInstance(classEntry);
  // Stores the collector node the class collector returned for this instance, which links the
  // address to its collector entry.
  FRunTime->Data()->Classes().SetCollectorNode(instance, FRunTime->GetClassGC()->Add(instance));
  return instance;
}

bool TVEScript::SplitClassName(std::u16string_view qualifiedName, std::u16string& unitName,
                               std::u16string& className) {
  return SplitQualifiedName(qualifiedName, unitName, className);
}

TQelHandleTable::THandle TVEScript::HostHandle(const THostObject& object) {
  TQelExecutionData* data = FRunTime->Data();
  // Data is empty until a program image is set, so no handle can be made before loading.
  if (!data) throw EQelNullReferenceError("No program image assigned");
  return data->HandleOfHostObject(object.Object, object.HostClass);
}

namespace {

// Argument arrays kept per thread and call depth (a script method may call
// the host, which calls script methods again), so that events, sent by the
// thousand per frame, allocate none. A deque keeps the outer ones in place.
struct TArgumentArrays {
  std::deque<std::vector<TQelCallArg>> Arrays;
  std::size_t Depth = 0;
};
thread_local TArgumentArrays tArguments;

}  // namespace

void TVEScript::CallMethod(const TQelMetaEntry* method, TQelAddr instance, std::span<const THostObject> objects,
                           TQelCallResult* result) {
  // Property loads, not events: events take their handles first (CallMethodHandles).
  std::vector<TQelHandleTable::THandle> handles;
  handles.reserve(objects.size());
  for (const THostObject& o : objects) handles.push_back(HostHandle(o));
  CallMethodHandles(method, instance, handles, result);
}

void TVEScript::CallMethodHandles(const TQelMetaEntry* method, TQelAddr instance,
                                  std::span<const TQelHandleTable::THandle> objects, TQelCallResult* result) {
  TArgumentArrays& arrays = tArguments;
  // An array is added only the first time a depth is reached. Later calls reuse it, and clear
  // keeps its capacity.
  if (arrays.Arrays.size() <= arrays.Depth) arrays.Arrays.emplace_back();
  // A deque does not move its existing elements on emplace_back, so this reference stays valid
  // while nested calls add deeper arrays.
  std::vector<TQelCallArg>& args = arrays.Arrays[arrays.Depth];
  args.clear();
  // The instance always goes first; two handles give three arguments.
  args.push_back(TQelCallArg::Tagged(TQelCallArg::Pointer, instance));
  for (const TQelHandleTable::THandle h : objects) args.push_back(TQelCallArg::Tagged(TQelCallArg::Object, h));
  struct TDepth {
    std::size_t& Depth;
    ~TDepth() { --Depth; }
  } depth{++arrays.Depth};
  // Stands in for the result when the caller asked for none.
  TQelCallResult ignored;
  Call(method, args, result ? *result : ignored);
}

void TVEScript::Call(const TQelMetaEntry* method, const std::vector<TQelCallArg>& args, TQelCallResult& result) {
  FRunTime->Call(method, args, result);
}

void TVEScript::HandleError(const std::string& exceptionClass, const std::string& message, std::int32_t position) {
  // The position is reported as decimal text.
  const std::string where = std::to_string(position);
  TVELoggerPool& log = VEEventLog();
  if (log.WillLog(3)) log.Error("Script Error", exceptionClass + " (" + message + ") at " + where);
  // The sender is the exception class, by its name, for the length of the call.
  VEErrorHandler().ReportError("ScriptEngine", &exceptionClass, where, message);
}

}  // namespace vesk
