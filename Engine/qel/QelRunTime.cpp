#include "Engine/qel/QelRunTime.h"

#include "Engine/qel/QelFiber.h"
#include "Engine/qel/QelUnitManager.h"

namespace vesk {

TQelRunTime::TQelRunTime() = default;

TQelRunTime::~TQelRunTime() {
  DropImageState();
  SetDebuggerHook(nullptr);
}

void TQelRunTime::SetDebuggerHook(std::unique_ptr<TQelDebuggerHook> hook) {
  if (hook && hook.get() == hook_.get()) {
    (void)hook.release();  // ours already
    return;
  }
  if (data_) data_->SetDebuggerHook(hook.get());
  if (hook) hook->runTime_ = this;
  hook_ = std::move(hook);
}

void TQelRunTime::DropImageState() {
  // Threads first: they run on contexts of the execution data.
  if (threads_) threads_->ClearThreads();
  threads_.reset();
  if (main_) main_->FreeRemainingObjects();
  main_.reset();
  data_.reset();
}

void TQelRunTime::SetProgramImage(std::shared_ptr<TQelPE> image) {
  if (initialized_) return;
  DropImageState();
  image_ = std::move(image);
  if (!image_) return;
  image_->Metas().Prepare();
  data_ = std::make_unique<TQelExecutionData>(*image_, heap_);
  data_->RunTimeHandle = data_->Handles().Add(this, hkRunTime);
  data_->SetDebuggerHook(hook_.get());
  data_->EnsureInitialized = [this] { Initialize(); };
  // A freed object's monitor goes with it: the table stays bounded and a
  // reused address starts unlocked.
  data_->OnObjectFreed = [this](TQelAddr object) { monitor_.Drop(object); };
  // Methods once per image; exception and class maps for every run access.
  TQelUnitManager::Instance().BindAll(data_->RunAccess());
  main_ = std::make_unique<TQelExecutionContext>(*data_);
  auto report = [this](TQelExecutionContext&, const std::string& cls, const std::string& message,
                       const std::u16string& stack, std::int32_t position) { HandleError(cls, message, stack, position); };
  main_->OnError = report;
  threads_ = std::make_unique<TQelThreadList>(*data_);
  threads_->OnError = report;
}

void TQelRunTime::HandleError(const std::string& cls, const std::string& message, const std::u16string& stack,
                              std::int32_t position) {
  if (cls == "EAbort" || !OnError) return;
  OnError(*this, cls, message, stack, position);
}

void TQelRunTime::Initialize() {
  if (!image_ || initialized_) return;
  initialized_ = true;
  main_->FreeRemainingObjects();
  monitor_.ClearTable();
  main_->ClearTryBlocks();
  main_->RunAt(image_->InitializationEntry);
}

void TQelRunTime::Finalize() {
  if (!image_ || !initialized_) {
    // Fibers go always, also when nothing was initialized.
    if (data_) data_->Fibers().Clear();
    return;
  }
  initialized_ = false;
  main_->RunAt(image_->FinalizationEntry);
  threads_->ClearThreads();
  monitor_.ClearTable();
  // After the finalization code and the threads, which may still use them;
  // before the remaining objects, which their saved cells may hold.
  data_->Fibers().Clear();
  main_->FreeRemainingObjects();
}

void TQelRunTime::Call(const TQelMetaEntry* meta, const std::vector<TQelCallArg>& args, TQelCallResult& result) {
  if (!main_) throw EQelNullReferenceError("No program image assigned");
  main_->Call(meta, args, result);
}

TQelAddr TQelRunTime::CreateClassInstance(const TQelMetaEntry* classEntry) {
  if (!data_) throw EQelNullReferenceError("No program image assigned");
  return data_->Classes().CreateInstance(classEntry, *image_);
}

const TQelNativeCallRecord* TQelRunTime::GetMethodPointer(const TQelMetaEntry* meta, TQelAddr instance) {
  if (!main_) return nullptr;
  if (!meta) throw EQelNullReferenceError("Method pointer can not be nil");
  return data_->NativeCalls().FindOrAdd(main_.get(), meta, instance);
}

}  // namespace vesk
