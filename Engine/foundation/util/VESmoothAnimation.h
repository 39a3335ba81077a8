#pragma once
// Animates one 4-component value (a position, a colour, a size) from a start
// to an end over frame time. Two classes follow the frame time freely; the
// step animations map the elapsed part of a fixed duration through an easing
// curve. Each can be saved to and restored from an XML element.
#include <memory>
#include <string>

#include "Engine/foundation/util/VETimers.h"
#include "Engine/foundation/util/VEVectors.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

class TVESmoothAnimation {
 public:
  virtual ~TVESmoothAnimation();

  virtual void SetStartPosition(const TGLVectorf4& v) { start_ = v; }
  virtual void SetEndPosition(const TGLVectorf4& v) { end_ = v; }
  virtual void SetMoveVector(const TGLVectorf4& v) { move_ = v; }
  virtual void SetCurrentPosition(const TGLVectorf4& v) { current_ = v; }
  // The XML type name; empty for the abstract kinds.
  virtual std::string GetTypeName() const { return {}; }
  // The children "Start", "Stop", "Current", "Move"; the type is not read here.
  virtual void LoadFromNode(const TVEXMLElement& element);
  // "Type", then each vector that is not zero.
  virtual void SaveToNode(TVEXMLElement element) const;
  // The four vectors only.
  virtual void Assign(const TVESmoothAnimation& source);
  // One frame; reads the timer's DeltaTime and TotalTime.
  virtual void Step(const TVEPerfTimer& timer) {}

  const TGLVectorf4& StartPosition() const { return start_; }
  const TGLVectorf4& EndPosition() const { return end_; }
  const TGLVectorf4& CurrentPosition() const { return current_; }
  const TGLVectorf4& MoveVector() const { return move_; }

 protected:
  TGLVectorf4 start_{}, end_{}, current_{}, move_{};
};

// Towards the end at StepDelta units per second per component.
class TVEConstMoveAnimation : public TVESmoothAnimation {
 public:
  std::string GetTypeName() const override { return "ConstMoveAnim"; }
  void Step(const TVEPerfTimer& timer) override;
  float StepDelta = 1.0f;
};

// Moves by MoveVector per second while the motion decays; it never reverses.
class TVESoftMoveAnimation : public TVESmoothAnimation {
 public:
  std::string GetTypeName() const override { return "SoftMoveAnim"; }
  void LoadFromNode(const TVEXMLElement& element) override;
  void SaveToNode(TVEXMLElement element) const override;
  void Step(const TVEPerfTimer& timer) override;
  float StepDelta = 1.3f;
};

// Setting the start position restarts it: the next Step takes its time origin
// from the timer.
class TVEStepAnimation : public TVESmoothAnimation {
 public:
  explicit TVEStepAnimation(double totalTime = 1.0) : TotalTime(totalTime) {}
  void SetStartPosition(const TGLVectorf4& v) override;
  void LoadFromNode(const TVEXMLElement& element) override;
  void SaveToNode(TVEXMLElement element) const override;
  void Step(const TVEPerfTimer& timer) override;

  double TotalTime;
  double StartTime() const { return startTime_; }

 protected:
  // The eased share of the way for the elapsed fraction t.
  virtual double Ease(double t) const { return t; }
  // Most curves show one frame of progress on their first step.
  virtual bool StartsOneFrameIn() const { return true; }

 private:
  bool restart_ = false;
  double startTime_ = 0;
};

class TVELinearStepAnimation : public TVEStepAnimation {
 public:
  std::string GetTypeName() const override { return "LinearStepAnim"; }
};

class TVEBounceStepAnimation : public TVEStepAnimation {
 public:
  std::string GetTypeName() const override { return "BounceStepAnim"; }
  double Ease(double t) const override;
};

class TVEElasticStepAnimation : public TVEStepAnimation {
 public:
  std::string GetTypeName() const override { return "ElasticStepAnim"; }
  double Ease(double t) const override;
};

class TVESinusStepAnimation : public TVEStepAnimation {
 public:
  TVESinusStepAnimation() : TVEStepAnimation(0.3) {}
  std::string GetTypeName() const override { return "SinusStepAnim"; }
  double Ease(double t) const override;
  bool UseCosinus = false;
};

class TVEExponentStepAnimation : public TVEStepAnimation {
 public:
  TVEExponentStepAnimation() : TVEStepAnimation(0.5) {}
  std::string GetTypeName() const override { return "ExpStepAnim"; }
  double Ease(double t) const override;
};

class TVECurveStepAnimation : public TVEStepAnimation {
 public:
  std::string GetTypeName() const override { return "CurveStepAnim"; }
  double Ease(double t) const override;
  bool StartsOneFrameIn() const override { return false; }
};

class TVEEaseInOutStepAnimation : public TVEStepAnimation {
 public:
  std::string GetTypeName() const override { return "EaseInOutAnim"; }
  double Ease(double t) const override;
};

}  // namespace vesk
