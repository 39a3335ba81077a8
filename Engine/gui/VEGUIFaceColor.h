#pragma once
// Colour functions of GUI faces: the colour at a point of a face, given as
// fractions of its width and height (0 at the left or top edge, 1 at the
// right or bottom edge). A constant colour, two-colour gradients, and fades
// that lower the alpha of another function towards one edge.
#include <array>
#include <memory>

#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVEGUIColorFunction {
 public:
  TVEGUIColorFunction() = default;
  virtual ~TVEGUIColorFunction() { VEForgetHostObject(this); }
  TVEGUIColorFunction(const TVEGUIColorFunction&) = delete;
  TVEGUIColorFunction& operator=(const TVEGUIColorFunction&) = delete;

  // A new function of the same class, made with its parameterless constructor.
  virtual std::unique_ptr<TVEGUIColorFunction> Create() const = 0;
  // The two flags; classes add their own parameters when the source is of
  // their class, so that Duplicate gives an equal function.
  virtual void Assign(const TVEGUIColorFunction& source);
  // p.x and p.y are fractions of the face; values outside 0..1 extrapolate.
  virtual TGLVectorf4 GetColor(const TGLVectorf3& p) const = 0;
  std::unique_ptr<TVEGUIColorFunction> Duplicate() const;

  // Replace the face's base colour; otherwise multiply the masked components.
  bool ReplaceColor = true;
  std::array<bool, 4> ColorMask{true, true, true, true};
};

class TVEGUIStaticColorFunction : public TVEGUIColorFunction {
 public:
  TVEGUIStaticColorFunction() = default;
  explicit TVEGUIStaticColorFunction(const TGLVectorf4& value) : Color(value) {}
  std::unique_ptr<TVEGUIColorFunction> Create() const override;
  void Assign(const TVEGUIColorFunction& source) override;
  TGLVectorf4 GetColor(const TGLVectorf3&) const override { return Color; }
  TGLVectorf4 Color{};
};

// Two colours, from FromValue at one edge to ToValue at the opposite one.
class TVEGUIGradientColor : public TVEGUIColorFunction {
 public:
  TVEGUIGradientColor() = default;
  TVEGUIGradientColor(const TGLVectorf4& from, const TGLVectorf4& to) : FromValue(from), ToValue(to) {}
  void Assign(const TVEGUIColorFunction& source) override;
  TGLVectorf4 FromValue{}, ToValue{};
};

// FromValue at the top edge, ToValue at the bottom one.
class TVEGUIVerticalGradientColor : public TVEGUIGradientColor {
 public:
  using TVEGUIGradientColor::TVEGUIGradientColor;
  std::unique_ptr<TVEGUIColorFunction> Create() const override;
  TGLVectorf4 GetColor(const TGLVectorf3& p) const override { return Vec4Lerp(FromValue, ToValue, p.y); }
};

// FromValue at the left edge, ToValue at the right one.
class TVEGUIHorizontalGradientColor : public TVEGUIGradientColor {
 public:
  using TVEGUIGradientColor::TVEGUIGradientColor;
  std::unique_ptr<TVEGUIColorFunction> Create() const override;
  TGLVectorf4 GetColor(const TGLVectorf3& p) const override { return Vec4Lerp(FromValue, ToValue, p.x); }
};

// A function that changes the colours of the source it owns.
class TVEGUIColorModifier : public TVEGUIColorFunction {
 public:
  TVEGUIColorModifier() = default;
  explicit TVEGUIColorModifier(std::unique_ptr<TVEGUIColorFunction> source) : FSource(std::move(source)) {}
  // Copies a duplicate of the source's own source.
  void Assign(const TVEGUIColorFunction& source) override;
  // Frees the previous source when another one is given.
  void SetSource(std::unique_ptr<TVEGUIColorFunction> source);
  TVEGUIColorFunction* Source() const { return FSource.get(); }

 private:
  std::unique_ptr<TVEGUIColorFunction> FSource;
};

// Alpha rises linearly from 0 at the start edge to the source's alpha at
// FadeLength (in face fractions). A length of 0 or less (or not a number)
// fades nothing. Without a source the colour is (0, 0, 0, 0).
class TVEGUIColorFade : public TVEGUIColorModifier {
 public:
  TVEGUIColorFade() = default;
  explicit TVEGUIColorFade(std::unique_ptr<TVEGUIColorFunction> source, float fadeLength = 0)
      : TVEGUIColorModifier(std::move(source)), FadeLength(fadeLength) {}
  void Assign(const TVEGUIColorFunction& source) override;
  float FadeLength = 0;

 protected:
  TGLVectorf4 Faded(const TGLVectorf3& p, float along) const;
};

class TVEGUIHorizontalColorFade : public TVEGUIColorFade {
 public:
  using TVEGUIColorFade::TVEGUIColorFade;
  std::unique_ptr<TVEGUIColorFunction> Create() const override;
  TGLVectorf4 GetColor(const TGLVectorf3& p) const override { return Faded(p, p.x); }
};

class TVEGUIVerticalColorFade : public TVEGUIColorFade {
 public:
  using TVEGUIColorFade::TVEGUIColorFade;
  std::unique_ptr<TVEGUIColorFunction> Create() const override;
  TGLVectorf4 GetColor(const TGLVectorf3& p) const override { return Faded(p, p.y); }
};

}  // namespace vesk
