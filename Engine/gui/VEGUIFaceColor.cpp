/*
 * Copies between colour functions. Duplicate makes a blank function of the same class through
 * Create and fills it through Assign. Each class's Assign first takes the two base flags, then its
 * own parameters, but only when the source is of a matching class. A modifier gives its copy a
 * duplicate of the source's inner function instead of sharing it. A fade computes its alpha ramp
 * from that inner function's colour.
 */
#include "Engine/gui/VEGUIFaceColor.h"

#include <typeinfo>

namespace vesk {

void TVEGUIColorFunction::Assign(const TVEGUIColorFunction& source) {
  ReplaceColor = source.ReplaceColor;
  ColorMask = source.ColorMask;
}

// The copy equals the original only while every class's Create returns its own class, so that the
// Assign chain it runs matches the source's class at each level.
std::unique_ptr<TVEGUIColorFunction> TVEGUIColorFunction::Duplicate() const {
  std::unique_ptr<TVEGUIColorFunction> copy = Create();
  copy->Assign(*this);
  return copy;
}

std::unique_ptr<TVEGUIColorFunction> TVEGUIStaticColorFunction::Create() const {
  return std::make_unique<TVEGUIStaticColorFunction>();
}

void TVEGUIStaticColorFunction::Assign(const TVEGUIColorFunction& source) {
  TVEGUIColorFunction::Assign(source);
  if (auto* s = dynamic_cast<const TVEGUIStaticColorFunction*>(&source)) Color = s->Color;
}

void TVEGUIGradientColor::Assign(const TVEGUIColorFunction& source) {
  TVEGUIColorFunction::Assign(source);
  // Only between gradients of one direction: the other one means other colours.
  if (typeid(source) != typeid(*this)) return;
  // The typeid test above makes this cast exact, so a vertical gradient never takes a horizontal
  // one's colours.
  const auto& s = static_cast<const TVEGUIGradientColor&>(source);
  FromValue = s.FromValue;
  ToValue = s.ToValue;
}

std::unique_ptr<TVEGUIColorFunction> TVEGUIVerticalGradientColor::Create() const {
  return std::make_unique<TVEGUIVerticalGradientColor>();
}

std::unique_ptr<TVEGUIColorFunction> TVEGUIHorizontalGradientColor::Create() const {
  return std::make_unique<TVEGUIHorizontalGradientColor>();
}

void TVEGUIColorModifier::Assign(const TVEGUIColorFunction& source) {
  TVEGUIColorFunction::Assign(source);
  // The s != this test keeps a self-assignment from replacing the source it is reading from. A
  // source without an inner function leaves the copy with none.
  if (auto* s = dynamic_cast<const TVEGUIColorModifier*>(&source); s && s != this)
    SetSource(s->Source() ? s->Source()->Duplicate() : nullptr);
}

void TVEGUIColorModifier::SetSource(std::unique_ptr<TVEGUIColorFunction> source) {
  if (source.get() != FSource.get()) FSource = std::move(source);
}

void TVEGUIColorFade::Assign(const TVEGUIColorFunction& source) {
  TVEGUIColorModifier::Assign(source);
  if (auto* s = dynamic_cast<const TVEGUIColorFade*>(&source)) FadeLength = s->FadeLength;
}

TGLVectorf4 TVEGUIColorFade::Faded(const TGLVectorf3& p, float along) const {
  if (!Source()) return {};
  TGLVectorf4 c = Source()->GetColor(p);
  // With FadeLength 0.25 and along 0.1, alpha is multiplied by 1 - 0.15 / 0.25 = 0.4. At along 0
  // the factor is 0, and from 0.25 on alpha is left unchanged.
  if (FadeLength > 0 && along < FadeLength) c.w *= 1.0f - (FadeLength - along) / FadeLength;
  return c;
}

std::unique_ptr<TVEGUIColorFunction> TVEGUIHorizontalColorFade::Create() const {
  return std::make_unique<TVEGUIHorizontalColorFade>();
}

std::unique_ptr<TVEGUIColorFunction> TVEGUIVerticalColorFade::Create() const {
  return std::make_unique<TVEGUIVerticalColorFade>();
}

}  // namespace vesk
