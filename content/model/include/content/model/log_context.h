#pragma once
// Progress and problems of a model-file pass are reported as text lines.
#include <memory>
#include <string>

namespace content {

class TLogContext {
 public:
  virtual ~TLogContext() = default;
  virtual void Log(const std::string& msg) = 0;

  // A log that forwards to this one, so an owner may free it without freeing
  // the real log.
  std::unique_ptr<TLogContext> Proxy();
};

class TNullLogContext final : public TLogContext {
 public:
  void Log(const std::string&) override {}
};

class TProxyLogContext final : public TLogContext {
 public:
  explicit TProxyLogContext(TLogContext* target) : FTarget(target) {}
  void Log(const std::string& msg) override;

 private:
  TLogContext* FTarget;  // not owned
};

}  // namespace content
