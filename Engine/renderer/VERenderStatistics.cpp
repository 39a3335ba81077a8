/*
 * Records where each frame's time goes as a flat list of timed entries in start order, where an
 * entry's Level is how many passes were open when it began, so a pass's nested entries follow it
 * with higher levels until the next entry at its level or shallower. BeginRenderPass pushes an
 * entry on an open-pass stack and EndRenderPass closes the innermost one. BeginFrame clears the
 * list and the stack, and EndFrame closes whatever is still open. The query methods walk the list
 * in that order to find children and siblings. Physics timing keeps only the last measurement,
 * while collision timing adds up over calls.
 */
#include "Engine/renderer/VERenderStatistics.h"

#include "Engine/foundation/util/VETimers.h"

namespace vesk {

TVETickSource TVETickSource::Default() {
  // One timer of the chosen class serves as the process's tick counter.
  static const std::shared_ptr<TVEPerfTimer> counter(VEPerfTimerClass().Create());
  return {[] { return counter->Counter(); },
          [](std::int64_t ticks) { return VEPerfTimerClass().ToMicroseconds(ticks); }};
}

TVERenderStatistics::TVERenderStatistics(TVETickSource ticks) : FTicks(std::move(ticks)) {}

double TVERenderStatistics::TicksToSeconds(std::int64_t ticks) const {
  return static_cast<double>(FTicks.ToMicroseconds(ticks)) / 1000000.0;
}

void TVERenderStatistics::BeginFrame(const TVEPerfTimer& timer) {
  BeginFrame(timer.GetDeltaTime(), timer.Scale);
}

void TVERenderStatistics::BeginFrame(double deltaTime, double scale) {
  // A second BeginFrame inside an open frame is ignored, so the entries of that frame are kept.
  if (FInFrame) return;
  FEntries.clear();
  FStack.clear();
  // Example: a delta of 0.032 with scale 2 gives 0.016; with scale 0 the delta is kept as is.
  FFrameTime = deltaTime / (scale == 0 ? 1.0 : scale);
  FFrameStart = FTicks.Counter();
  FImmediateBatch = 0;
  FInFrame = true;
}

void TVERenderStatistics::EndFrame() {
  if (!FInFrame) return;
  while (!FStack.empty()) EndRenderPass();
  FFrameEnd = FTicks.Counter();
  FInFrame = false;
}

void TVERenderStatistics::BeginRenderPass(std::string_view name, const void* object) {
  const auto depth = static_cast<std::int32_t>(FStack.size());
  // Nothing frees entries between frames when nobody brackets them.
  if (!FInFrame && depth == 0 && Count() >= kMaxEntriesOutsideFrame) FEntries.clear();
  TVERenderPassInfo* entry = nullptr;
  // Back-to-back runs of the same object at the same depth share one entry. Example: pass A run
  // three times in a row gives Count 3 and the summed time. If A had nested passes, the last entry
  // is a child, so the next run gets a new entry.
  if (!FEntries.empty() && FEntries.back()->Object == object && FEntries.back()->Level == depth) {
    entry = FEntries.back().get();
    ++entry->Count;
  } else {
    auto fresh = std::make_unique<TVERenderPassInfo>();
    fresh->Name = name;
    fresh->Object = object;
    fresh->Level = depth;
    fresh->Count = 1;
    entry = fresh.get();
    FEntries.push_back(std::move(fresh));
  }
  entry->Finished = false;
  entry->StartTick = FTicks.Counter();
  FStack.push_back(entry);
}

void TVERenderStatistics::Close(TVERenderPassInfo& entry) {
  entry.EndTick = FTicks.Counter();
  // The time is added, not assigned, so a merged entry sums all its runs.
  entry.Elapsed += entry.EndTick - entry.StartTick;
  entry.Finished = true;
}

void TVERenderStatistics::EndRenderPass() {
  if (FStack.empty()) return;
  Close(*FStack.back());
  FStack.pop_back();
}

void TVERenderStatistics::AddImmediateBatch() {
  ++FImmediateBatch;
  if (!FStack.empty()) ++FStack.back()->ImmediateBatch;
}

void TVERenderStatistics::BeginPhysicsTiming() { FPhysics.StartTick = FTicks.Counter(); }

void TVERenderStatistics::EndPhysicsTiming(std::int32_t steps) {
  FPhysics.EndTick = FTicks.Counter();
  FPhysics.Elapsed = FPhysics.EndTick - FPhysics.StartTick;
  FPhysics.Count = steps;
}

void TVERenderStatistics::BeginCollisionTiming() { FCollision.StartTick = FTicks.Counter(); }

void TVERenderStatistics::EndCollisionTiming() {
  FCollision.EndTick = FTicks.Counter();
  FCollision.Elapsed += FCollision.EndTick - FCollision.StartTick;
  ++FCollision.Count;
}

const TVERenderPassInfo* TVERenderStatistics::Entry(int i) const {
  return i >= 0 && i < Count() ? FEntries[static_cast<std::size_t>(i)].get() : nullptr;
}

std::string TVERenderStatistics::RenderPassName(int i) const {
  const auto* e = Entry(i);
  return e ? e->Name : std::string();
}

double TVERenderStatistics::RenderPassTime(int i) const {
  const auto* e = Entry(i);
  return e ? TicksToSeconds(e->Elapsed) : 0.0;
}

// Own time is the entry's time minus that of its direct children. Example: A (level 0) 10, B (1)
// 4, C (2) 1, D (1) 3 gives 10 - (4 + 3) = 3. C is not subtracted, because B's time already
// includes it.
double TVERenderStatistics::RenderPassSingleTime(int i) const {
  const auto* e = Entry(i);
  if (!e) return 0.0;
  std::int64_t children = 0;
  for (int j = i + 1; j < Count(); ++j) {
    const auto& next = *FEntries[static_cast<std::size_t>(j)];
    if (next.Level <= e->Level) break;
    if (next.Level == e->Level + 1) children += next.Elapsed;
  }
  const std::int64_t own = e->Elapsed - children;
  return own < 0 ? 0.0 : TicksToSeconds(own);
}

std::int32_t TVERenderStatistics::RenderPassLevel(int i) const {
  const auto* e = Entry(i);
  return e ? e->Level : 0;
}

std::int32_t TVERenderStatistics::RenderPassRenderCount(int i) const {
  const auto* e = Entry(i);
  return e ? e->Count : 0;
}

std::int32_t TVERenderStatistics::RenderPassImmediateBatch(int i) const {
  const auto* e = Entry(i);
  return e ? e->ImmediateBatch : 0;
}

// Share of the time among siblings. The scans stop at the first shallower entry, which is the
// parent, in each direction. Example: three level-1 entries of 2, 3 and 5 under one parent give
// 0.2, 0.3 and 0.5. A zero sum answers 1.
double TVERenderStatistics::RenderPassPercent(int i) const {
  const auto* e = Entry(i);
  if (!e) return 0.0;
  std::int64_t sum = e->Elapsed;
  for (int j = i + 1; j < Count(); ++j) {
    const auto& other = *FEntries[static_cast<std::size_t>(j)];
    if (other.Level < e->Level) break;
    if (other.Level == e->Level) sum += other.Elapsed;
  }
  for (int j = i - 1; j >= 0; --j) {
    const auto& other = *FEntries[static_cast<std::size_t>(j)];
    if (other.Level < e->Level) break;
    if (other.Level == e->Level) sum += other.Elapsed;
  }
  return sum == 0 ? 1.0 : static_cast<double>(e->Elapsed) / static_cast<double>(sum);
}

}  // namespace vesk
