#pragma once
// Where frame time goes: per frame, a tree of timed entries, one per render
// pass run (nested passes are deeper levels), with run and immediate-batch
// counts, plus one physics and one collision timing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

class TVEPerfTimer;

// The tick counter the statistics read, and its conversion to microseconds.
struct TVETickSource {
  std::function<std::int64_t()> Counter;
  std::function<std::int64_t(std::int64_t)> ToMicroseconds;
  // The counter of the process's performance timer class.
  static TVETickSource Default();
};

class TVETimingInfo {
 public:
  virtual ~TVETimingInfo() = default;
  std::int64_t StartTick = 0;
  std::int64_t EndTick = 0;
  std::int64_t Elapsed = 0;
  std::int32_t Count = 0;
};

class TVERenderPassInfo : public TVETimingInfo {
 public:
  const void* Object = nullptr;  // the pass timed, not owned
  std::string Name;
  bool Finished = false;
  std::int32_t Level = 0;
  std::int32_t ImmediateBatch = 0;
};

class TVERenderStatistics {
 public:
  explicit TVERenderStatistics(TVETickSource ticks = TVETickSource::Default());

  // Outside a frame (a driver that never brackets frames) at most this many
  // entries are kept: a new top-level entry then starts the list afresh.
  static constexpr int kMaxEntriesOutsideFrame = 256;

  // The frame time is the timer's delta time over its scale (0 counts as 1).
  void BeginFrame(const TVEPerfTimer& timer);
  void BeginFrame(double deltaTime, double scale);
  void EndFrame();
  void BeginRenderPass(std::string_view name, const void* object);
  void EndRenderPass();
  void AddImmediateBatch();
  void BeginPhysicsTiming();
  void EndPhysicsTiming(std::int32_t steps);
  void BeginCollisionTiming();
  void EndCollisionTiming();

  int Count() const { return static_cast<int>(FEntries.size()); }
  std::string RenderPassName(int i) const;
  double RenderPassTime(int i) const;
  double RenderPassSingleTime(int i) const;
  std::int32_t RenderPassLevel(int i) const;
  double RenderPassPercent(int i) const;
  std::int32_t RenderPassRenderCount(int i) const;
  std::int32_t RenderPassImmediateBatch(int i) const;

  double FrameTime() const { return FFrameTime; }
  std::int32_t ImmediateBatch() const { return FImmediateBatch; }
  bool InFrame() const { return FInFrame; }
  const TVETimingInfo& PhysicsTiming() const { return FPhysics; }
  const TVETimingInfo& CollisionTiming() const { return FCollision; }
  double TicksToSeconds(std::int64_t ticks) const;

 private:
  const TVERenderPassInfo* Entry(int i) const;
  void Close(TVERenderPassInfo& entry);

  TVETickSource FTicks;
  std::vector<std::unique_ptr<TVERenderPassInfo>> FEntries;
  std::vector<TVERenderPassInfo*> FStack;
  TVETimingInfo FPhysics;
  TVETimingInfo FCollision;
  double FFrameTime = 0;
  std::int32_t FImmediateBatch = 0;
  std::int64_t FFrameStart = 0;
  std::int64_t FFrameEnd = 0;
  bool FInFrame = false;
};

}  // namespace vesk
