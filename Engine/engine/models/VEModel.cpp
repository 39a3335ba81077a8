/*
 * Implements the animation library, the model's update and loading, and a process-wide registry of
 * model kinds. Adding an animation points its finished event at the library, which then starts the
 * animation named in NextAnim or clears the active one. The model forwards the library's start
 * event to AnimationStarted. Load resolves the URL, picks the first registered kind whose instance
 * supports the folder's import type name, and loads a new instance with that configuration.
 */
#include "Engine/engine/models/VEModel.h"

#include <algorithm>

#include "Engine/engine/models/VEModelImportConfig.h"

namespace vesk {

// ---- animations

TVEModelAnimation* TVEModelAnimationLib::Add(std::unique_ptr<TVEModelAnimation> animation) {
  if (!animation) return nullptr;
  // Any hook the animation already had is replaced by one that calls back into this library.
  animation->OnFinished = [this](TVEModelAnimation& a) { AnimationFinished(a); };
  FItems.push_back(std::move(animation));
  return FItems.back().get();
}

void TVEModelAnimationLib::AnimationFinished(TVEModelAnimation& animation) {
  if (!animation.NextAnim.empty()) {
    const std::string next = animation.NextAnim;  // the start may free nothing, but keep our own copy
    StartAnimation(next);
  } else {
    ActiveAnimation = nullptr;
  }
}

bool TVEModelAnimationLib::StartAnimation(std::string_view name) {
  // Assigned even when the name is unknown, so a failed start leaves no active animation.
  ActiveAnimation = GetItemByName(name);
  if (!ActiveAnimation) return false;
  if (auto handler = OnStart) handler(*this, *ActiveAnimation);
  return true;
}

TVEModelAnimation* TVEModelAnimationLib::GetItemByName(std::string_view name) const {
  return GetItemByIndex(IndexOfComponentByName(name, FItems));
}

TVEModelAnimation* TVEModelAnimationLib::GetItemByIndex(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return FItems[static_cast<std::size_t>(index)].get();
}

void TVEModelAnimationLib::Delete(int index) {
  if (index < 0 || index >= GetCount()) return;
  // Cleared before the animation is freed, so ActiveAnimation never points at a deleted item.
  if (ActiveAnimation == FItems[static_cast<std::size_t>(index)].get()) ActiveAnimation = nullptr;
  std::unique_ptr<TVEModelAnimation> gone = std::move(FItems[static_cast<std::size_t>(index)]);
  FItems.erase(FItems.begin() + index);
}

void TVEModelAnimationLib::Clear() {
  // Deleting from the back means no remaining item shifts while the loop runs.
  for (int i = GetCount() - 1; i >= 0; --i) Delete(i);
}

// ---- model

TVEModel::TVEModel() : FAnimations(std::make_unique<TVEModelAnimationLib>()) {
  FAnimations->OnStart = [this](TVEModelAnimationLib& library, TVEModelAnimation& animation) {
    AnimationStarted(library, animation);
  };
}

TVEModel::~TVEModel() = default;

void TVEModel::Update(const TVEPerfTimer& timer) {
  if (TVEModelAnimation* active = FAnimations->ActiveAnimation) active->Update(timer);
}

std::unique_ptr<TVEModel> TVEModel::Load(std::string_view urlText, TVEEngineData* engineData) {
  const TVEURL url = TVEURL::URL(urlText);
  const TVEModelClass* modelClass = FindModelClass(url);
  // No kind matched; no model is created and the folder's configuration is not read again.
  if (!modelClass) return nullptr;
  std::unique_ptr<TVEModel> model = modelClass->Create();
  const std::unique_ptr<TVEModelImportConfig> config = LoadImportConfig(url);
  model->LoadFromURL(url, TVEModelLoadArgs{engineData, config.get()});
  return model;
}

// ---- registry

namespace {
std::vector<TVEModelClass>& Classes() {
  static std::vector<TVEModelClass> classes;
  return classes;
}
}  // namespace

void RegisterModelClass(const TVEModelClass& modelClass) {
  if (!modelClass.Name || !modelClass.Create) return;
  std::vector<TVEModelClass>& classes = Classes();
  const bool present = std::any_of(classes.begin(), classes.end(), [&](const TVEModelClass& c) {
    // Names are compared by their text, not by pointer.
    return std::string_view(c.Name) == modelClass.Name;
  });
  if (!present) classes.push_back(modelClass);
}

const std::vector<TVEModelClass>& ModelClasses() { return Classes(); }

void ClearModelClasses() { Classes().clear(); }

const TVEModelClass* FindModelClass(const TVEURL& url) {
  const std::vector<TVEModelClass>& classes = Classes();
  if (classes.empty()) return nullptr;
  const std::string typeName = LoadImportConfig(url)->GetTypeName();
  for (const TVEModelClass& c : classes)
    if (c.Create()->SupportsType(typeName)) return &c;
  return nullptr;
}

}  // namespace vesk
