/*
 * Proxy wraps this context in a TProxyLogContext, whose Log forwards each message to FTarget when
 * set.
 */
#include "content/model/log_context.h"

namespace content {

std::unique_ptr<TLogContext> TLogContext::Proxy() { return std::make_unique<TProxyLogContext>(this); }

void TProxyLogContext::Log(const std::string& msg) {
  if (FTarget) FTarget->Log(msg);
}

}  // namespace content
