#pragma once
// The object a host creates to run compiled scripts: it takes a program
// image, binds the registered native units to it, runs its initialization
// and finalization code, calls script methods, makes method pointers to them,
// and reports uncaught script errors through one event.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/qel/QelExecution.h"
#include "Engine/qel/QelMethodPointer.h"
#include "Engine/qel/QelMonitor.h"
#include "Engine/qel/QelRunAccess.h"
#include "Engine/qel/QelRunTimeClasses.h"
#include "Engine/qel/QelScriptThread.h"

namespace vesk {

class TQelRunTime : public TQelObject {
 public:
  using TErrorEvent = std::function<void(TQelRunTime& sender, const std::string& exceptionClass,
                                         const std::string& message, const std::u16string& callStack,
                                         std::int32_t position)>;

  TQelRunTime();
  ~TQelRunTime() override;

  // Ignored while initialized. The image is shared: run times that are given
  // the same image keep it alive together, and its natives are bound once.
  void SetProgramImage(std::shared_ptr<TQelPE> image);
  TQelPE* GetProgramImage() const { return image_.get(); }
  TQelRunAccess* GetRunAccess() const { return data_ ? &data_->RunAccess() : nullptr; }
  TQelClassGC* GetClassGC() const { return data_ ? &data_->ClassGC() : nullptr; }
  TQelExecutionData* Data() const { return data_.get(); }
  TQelExecutionContext* MainContext() const { return main_.get(); }
  TQelThreadList* Threads() const { return threads_.get(); }
  TQelThreadMonitor& ThreadMonitor() { return monitor_; }
  bool Initialized() const { return initialized_; }

  void Initialize();
  void Finalize();
  void Call(const TQelMetaEntry* meta, const std::vector<TQelCallArg>& args, TQelCallResult& result);
  // A new script object, not registered with the class collector.
  TQelAddr CreateClassInstance(const TQelMetaEntry* classEntry);
  // The record behind a method pointer to the method on instance; the same
  // pair gives the same record. A nil method raises.
  const TQelNativeCallRecord* GetMethodPointer(const TQelMetaEntry* meta, TQelAddr instance);

  // The run time owns the hook and is stored into it; the hook it held
  // before is freed. Nil clears it. Giving back the current hook changes
  // nothing. Set it while no script of the run time runs.
  void SetDebuggerHook(std::unique_ptr<TQelDebuggerHook> hook);
  TQelDebuggerHook* DebuggerHook() const { return hook_.get(); }

  TErrorEvent OnError;

 private:
  void DropImageState();
  void HandleError(const std::string& cls, const std::string& message, const std::u16string& stack,
                   std::int32_t position);

  TQelScriptHeap heap_;
  std::shared_ptr<TQelPE> image_;
  std::unique_ptr<TQelExecutionData> data_;
  std::unique_ptr<TQelExecutionContext> main_;
  std::unique_ptr<TQelThreadList> threads_;
  TQelThreadMonitor monitor_;
  std::unique_ptr<TQelDebuggerHook> hook_;
  bool initialized_ = false;
};

}  // namespace vesk
