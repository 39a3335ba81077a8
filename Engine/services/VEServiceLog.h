#pragma once
// Some services of the engine data cannot do all they are asked: the physics
// world has no solver, a post effect has no occlusion test without its hook,
// an indirect light layer computes nothing without a grid. Asked for such work,
// a service says so, once per object and operation, so that a log reader
// never takes silence for a finished job.
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace vesk {

inline constexpr std::string_view kServiceLogCategory = "Vesk Services";

class TVEAbsentService {
 public:
  // Logs "<service>: <what> is not available" at Info the first time this
  // object reports that operation; answers whether it logged.
  bool Report(std::string_view service, std::string_view operation, std::string_view what);
  void Reset();

 private:
  std::mutex FLock;
  std::set<std::string> FReported;
};

}  // namespace vesk
