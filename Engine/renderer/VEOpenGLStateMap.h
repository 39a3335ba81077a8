#pragma once
// Keyed caches of OpenGL values: enable flags, and four-component parameters
// (fixed-function material and light values, shader uniforms). Each entry
// remembers the last value passed on, so a caller can skip equal requests.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVEStateEntity {
 public:
  explicit TVEStateEntity(std::int32_t key) : Key(key) {}
  virtual ~TVEStateEntity() = default;
  std::int32_t Key;
};

class TVEBoolStateEntity : public TVEStateEntity {
 public:
  using TVEStateEntity::TVEStateEntity;
  bool Value = false;
};

class TVEParamStateEntity : public TVEStateEntity {
 public:
  using TVEStateEntity::TVEStateEntity;
  TGLVectorf4 ValueF{};
  TGLVectori4 ValueI{};
};

class TVEBaseStateMap {
 public:
  TVEBaseStateMap() = default;
  virtual ~TVEBaseStateMap() = default;
  TVEBaseStateMap(const TVEBaseStateMap&) = delete;
  TVEBaseStateMap& operator=(const TVEBaseStateMap&) = delete;

  // Whether the key has an entry, and that entry (null when absent).
  bool Find(std::int32_t key, TVEStateEntity*& entity) const;
  // Frees every entry: every key reads as never set again.
  void Clear() { FItems.clear(); }
  std::size_t Count() const { return FItems.size(); }

 protected:
  virtual std::unique_ptr<TVEStateEntity> CreateEntity(std::int32_t key);
  // The entry of the key, created through the factory when absent.
  TVEStateEntity& Obtain(std::int32_t key);

 private:
  std::unordered_map<std::int32_t, std::unique_ptr<TVEStateEntity>> FItems;
};

class TVEBoolStateMap : public TVEBaseStateMap {
 public:
  bool GetEnabled(std::int32_t key) const;
  void SetEnabled(std::int32_t key, bool value);
  // True when the key is absent or holds another value.
  bool Differs(std::int32_t key, bool value) const;

 protected:
  std::unique_ptr<TVEStateEntity> CreateEntity(std::int32_t key) override;

 private:
  const TVEBoolStateEntity* Get(std::int32_t key) const;
};

// The 1-, 2- and 3-component float forms use the first components of the one
// float vector and leave the rest as stored; the integer scalar form uses the
// first integer component. Floats compare exactly, component by component.
class TVEParamStateMap : public TVEBaseStateMap {
 public:
  TGLVectorf4 GetParamF(std::int32_t key) const;
  void SetParamF(std::int32_t key, const TGLVectorf4& value);
  bool DiffersF(std::int32_t key, const TGLVectorf4& value) const;

  TGLVectori4 GetParamI(std::int32_t key) const;
  void SetParamI(std::int32_t key, const TGLVectori4& value);
  bool DiffersI(std::int32_t key, const TGLVectori4& value) const;

  TGLVectorf3 GetParamF3(std::int32_t key) const;
  void SetParamF3(std::int32_t key, const TGLVectorf3& value);
  bool DiffersF3(std::int32_t key, const TGLVectorf3& value) const;

  TGLVectorf2 GetParamF2(std::int32_t key) const;
  void SetParamF2(std::int32_t key, const TGLVectorf2& value);
  bool DiffersF2(std::int32_t key, const TGLVectorf2& value) const;

  float GetParamF1(std::int32_t key) const;
  void SetParamF1(std::int32_t key, float value);
  bool DiffersF1(std::int32_t key, float value) const;

  std::int32_t GetParamI1(std::int32_t key) const;
  void SetParamI1(std::int32_t key, std::int32_t value);
  bool DiffersI1(std::int32_t key, std::int32_t value) const;

 protected:
  std::unique_ptr<TVEStateEntity> CreateEntity(std::int32_t key) override;

 private:
  const TVEParamStateEntity* Get(std::int32_t key) const;
  TVEParamStateEntity& Param(std::int32_t key);
};

}  // namespace vesk
