#pragma once
// The base of every object placed in a level: a flow component with a tree of
// children, geometry in a vertex list with an editable transform, a run-time
// matrix that animation and physics apply on top, bounding volumes,
// visibility, a collision entry, attributes and a GUID. Records, the class
// registry and the state block are at the end.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/foundation/io/VEURL.h"
#include "Engine/engine/scene/VEFlowComponent.h"
#include "Engine/engine/scene/VEVertexList.h"
#include "Engine/component/VEProperty.h"
#include "Engine/foundation/util/VEAttributes.h"
#include "Engine/foundation/util/VEUniqueId.h"

namespace vesk {

class TVECollisionEntry;
class TVEFrustum;
class TVEMapSector;
class TVELObject;
class TVELevel;
struct TVELinkedListNode;

// Names a concrete kind: its class name in streams and its virtual constructor.
#define VE_LOBJECT_KIND(Class)                                                          \
 public:                                                                                \
  static constexpr const char* StaticClassName = #Class;                                \
  const char* ClassName() const override { return StaticClassName; }                    \
  std::unique_ptr<TVELObject> Create(TVEEngineData* engineData) const override {        \
    return std::make_unique<Class>(engineData);                                          \
  }

// Deeper object trees are refused as malformed.
inline constexpr int kMaxLObjectDepth = 64;

struct TVELoadContext {
  TStream* Stream = nullptr;
  TVEEngineData* EngineData = nullptr;
  TVELevel* Level = nullptr;
  bool Flag = false;  // carried, read by no reader
  int Depth = 0;
};

class TVELObject : public TVEFlowComponent, public IVELevelObjectReference {
 public:
  static constexpr const char* StaticClassName = "TVELObject";
  explicit TVELObject(TVEEngineData* engineData);
  ~TVELObject() override;

  virtual const char* ClassName() const { return StaticClassName; }
  // The virtual constructor: a new object of this class.
  virtual std::unique_ptr<TVELObject> Create(TVEEngineData* engineData) const;

  TGUID GetReferenceGUID() const override { return FGUID; }
  const TGUID& GUID() const { return FGUID; }
  // The level this object registered with re-keys its GUID index.
  void SetGUID(const TGUID& id);
  // The level this object registered with at creation; nil for none.
  TVELevel* RegisteredLevel() const { return FLevel; }

  // ---- tree
  int Add(TVELObject* child);
  void SetParent(TVELObject* parent);
  // Places a child this object made (read from a stream, copied): it frees
  // that child while the child stays under it, whatever OwnsChildren says,
  // since nobody else holds it. OwnsChildren keeps its meaning for others.
  void AdoptChild(std::unique_ptr<TVELObject> child);
  // Whether Delete, Clear and the destructor free this child.
  bool OwnsChild(const TVELObject* child) const {
    return OwnsChildren || (child && child->FParent == this && child->FMadeByParent);
  }
  bool Delete(int index);
  void Clear();
  int IndexOf(const TVELObject* child) const;
  int IndexOf(std::string_view name) const;
  bool IsChildOfObj(const TVELObject* other) const;
  std::string GetAbsoluteName() const;
  TVELObject* FindItem(std::string_view path);
  TVELObject* FindChild(std::string_view name) const;
  TVELObject* FindChildByGUID(const TGUID& id);
  // The first descendant, depth first and each before its own children, of
  // class T or a class derived from it; nil when none.
  template <class T>
  T* InternalFindChild() const {
    for (TVELObject* c : FChildren) {
      if (!c) continue;  // never so; without it GCC follows a failed cast to a null child
      if (auto* found = dynamic_cast<T*>(c)) return found;
      if (T* found = c->InternalFindChild<T>()) return found;
    }
    return nullptr;
  }
  std::string GetUnusedName(std::string_view baseName) const;
  std::unique_ptr<TVELObject> Duplicate() const;
  TVELObject* Items(int index) const;
  int Count() const { return static_cast<int>(FChildren.size()); }
  TVELObject* Parent() const { return FParent; }
  // Child-list entries looked at on this thread by the child lookups and by
  // taking children out of their parents' lists (work tests count).
  static std::uint64_t ListSteps();

  // ---- geometry and transform
  virtual void Move(float x, float y, float z);
  virtual void SetCollisionEntry(TVECollisionEntry* entry);
  virtual void Offset(const TGLVectorf3& v);
  virtual void Rotate(const TGLVectorf3& angles, const TGLVectorf3& centre);
  virtual void Scale(const TGLVectorf3& delta, const TGLVectorf3& centre);
  virtual void TransformChanged() { Apply(false, true); }
  virtual void MaterialChanged();
  virtual void NameChanged();
  virtual bool GetVisible() const { return Vertice.Enabled(); }
  virtual void SetVisible(bool value);
  // Where the object is drawn: the line goes through the inverse of the
  // run-time matrix into IntersectLocal and the hit comes back out; a
  // singular matrix draws nothing and is never hit. Kinds drawn otherwise
  // test the line where they draw themselves.
  virtual bool IntersectLine(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit);
  virtual void ApplyMatrix(const TGLMatrixf4& m);
  virtual void OffsetVertices(const TGLVectorf3& v);
  virtual bool IsInFrustum(const TVEFrustum& frustum) const;
  virtual void CalculateBoundingSphere(TGLVectorf4& sphere, bool useFinal);
  virtual void CalculateBoundingBox(TGLVectorf3& min, TGLVectorf3& max, bool withChildren, bool useFinal) const;
  virtual void Assign(const TVELObject& source);
  virtual void Apply(bool keepVertices, bool updateVertices);
  // Also known as HasGeometry (the collision side's name): the number of
  // leading children that collectors of geometry descend into.
  virtual int GetGeometryChildCount() const { return Count(); }
  virtual void Changed();
  virtual void MatTranslate(float x, float y, float z);
  virtual void MatMultiply(const TGLMatrixf4& m);
  virtual void MatReset();
  virtual void Reset() { MatReset(); }
  // The part's triangles as lines of width 2, both faces, blending off.
  virtual void RenderSelection();
  // The editor description; the flow component's entries follow.
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  virtual void MatRotate(const TGLVectorf3& centre, float x, float y, float z);
  virtual void CheckMaterial() { UpdateMaterial(Vertice.Material()); }
  virtual void UpdateMaterial(TVEMaterial* material);
  virtual void ClearBasicPrimitives();
  virtual void CenterPivot();
  TGLVectorf3 CurrentDirectionX() const { return CurrentDirection({1, 0, 0}); }
  TGLVectorf3 CurrentDirectionY() const { return CurrentDirection({0, 1, 0}); }
  TGLVectorf3 CurrentDirectionZ() const { return CurrentDirection({0, 0, 1}); }
  void InvertVerticeOrder();
  void Mirror(bool x, bool y, bool z);
  TVEMaterial* AppliedMaterial() const { return FAppliedMaterial; }
  // A translation of the run-time matrix, like MatTranslate; into the
  // children only when asked, so that MatReset undoes it. Virtual: a parent
  // moves its children through it, and kinds placing an engine object follow.
  virtual void MoveBy(const TGLVectorf3& v, bool withChildren);
  void TransformApply(const TGLMatrixf4& m);
  // An animation's transform: its matrix as above, after the object has kept
  // the transform itself (spot lights read its scale).
  void TransformApply(const TVETransform& t);
  virtual void SetAnimationTransform(const TVETransform& t) { (void)t; }
  void CalculateBoundingSphere() { CalculateBoundingSphere(BoundingSphere[0], true); }
  TGLVectorf3 CurrentPosition() const;
  TVELObject* GetNearestIntersection(const TGLVectorf3& start, const TGLVectorf3& end);
  void SetHasChanged(bool value);
  void SetMaterial(TVEMaterial* material, bool withChildren = true);
  void SetStaticGeometry(bool value);
  bool StaticGeometry() const { return Vertice.StaticGeometry; }

  // ---- records
  static void WriteClassHeader(const TVELObject& object, TStream& stream);
  void SaveToStream(TStream& stream, bool vertexMode) const;
  virtual void LoadFromStream(TVELoadContext& context);
  virtual void SaveRecord(TStream& stream, bool vertexMode) const;
  virtual void ResolveReferences(TVELObject& root);
  virtual void SaveStateToStream(TStream& stream) const;
  virtual void LoadStateFromStream(TStream& stream);
  // The object factory: nil for a name the registry does not hold.
  static std::unique_ptr<TVELObject> CreateFromStream(TStream& stream, TVEEngineData* engineData,
                                                      std::string* className = nullptr);
  static std::unique_ptr<TVELObject> ReadObject(TVELoadContext& context, bool resolve);
  static std::unique_ptr<TVELObject> FromStream(TStream& stream, TVEEngineData* engineData, TVELevel* level,
                                                bool flag = false);
  // An object file: the record, deflated. Written whole or not at all.
  void ToNode(const TVEURL& url) const;
  void ToNode(std::string_view url) const { ToNode(TVEURL::URL(url)); }
  // Nil when the URL does not open; the objects get fresh GUIDs.
  static std::unique_ptr<TVELObject> FromNode(const TVEURL& url, TVEEngineData* engineData, TVELevel* level);
  static std::unique_ptr<TVELObject> FromNode(std::string_view url, TVEEngineData* engineData, TVELevel* level) {
    return FromNode(TVEURL::URL(url), engineData, level);
  }
  // The same over a file its caller opened (a script's, beneath its roots).
  void ToNode(TStream& file) const;
  static std::unique_ptr<TVELObject> FromNode(std::unique_ptr<TStream> file, TVEEngineData* engineData,
                                              TVELevel* level);

  TVEVertexList Vertice;
  TVEAttributeList Attributes;
  TGLVectorf3 Center{};
  bool OwnsChildren = true;
  std::uint32_t StoredValue = 0;
  bool UseSeperateVBO = false;
  bool HasChanged() const { return FHasChanged; }
  bool RunTimeMatrixSet() const { return FRunTimeMatrixSet; }
  TGLMatrixf4 RunTimeMatrix;
  // Local (from the final vertices), current (placed by the run-time matrix), previous.
  std::array<TGLVectorf4, 3> BoundingSphere{};
  TVECollisionEntry* CollisionEntry() const { return FCollisionEntry; }
  std::vector<TVEMapSector*>* Sectors = nullptr;  // filled by the sector code
  std::function<void(TVELObject&, float, float, float)> OnMove;
  std::function<void(TVELObject&)> OnNameChanged;
  // Set by the level on its root: told first when an object below is destroyed.
  std::function<void(TVELObject& destroyed)> OnDestroyedObject;
  // Raised by code that rebuilt the children at once (a CSG result).
  std::function<void(TVELObject&)> OnChildListChanged;
  void ChildListChanged() {
    if (OnChildListChanged) OnChildListChanged(*this);
  }

 protected:
  void SetVisibleOnly(bool value);
  // The line against the object in its own space, before its run-time matrix.
  virtual bool IntersectLocal(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit);

 private:
  void CalculateCenter();
  TGLVectorf3 CurrentDirection(const TGLVectorf3& axis) const;
  TVEMaterial* FAppliedMaterial = nullptr;
  std::string FEditedName;  // the "Name" entry's value
  TVELObject* FParent = nullptr;
  bool FMadeByParent = false;  // FParent adopted it (AdoptChild) and frees it
  // How many child lists hold this object, and whose while exactly one does
  // (nil when unknown): Add finds a child new to it without a scan.
  std::uint32_t FListings = 0;
  TVELObject* FListedIn = nullptr;
  void Listed(TVELObject* parent) { FListedIn = FListings++ == 0 ? parent : nullptr; }
  void Unlisted(std::size_t lists);
  // Its node in its level's changed list; nil while not listed there.
  TVELinkedListNode* FChangedNode = nullptr;
  // A deque: children freed one by one from either end leave in constant time.
  std::deque<TVELObject*> FChildren;
  TGUID FGUID{};
  bool FRunTimeMatrixSet = false;
  bool FHasChanged = false;
  TVECollisionEntry* FCollisionEntry = nullptr;
  friend class TVELevel;
  TVELevel* FLevel = nullptr;
  TVELinkedListNode* FLevelNode = nullptr;
};

// Null and skip objects group others and carry no geometry of their own: no
// geometry children, no geometry categories in the editor, and a version
// byte after their children.
class TVELGroupObject : public TVELObject {
 public:
  using TVELObject::TVELObject;
  int GetGeometryChildCount() const override { return 0; }
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;
};

class TVELNullObject : public TVELGroupObject {
  VE_LOBJECT_KIND(TVELNullObject)
  using TVELGroupObject::TVELGroupObject;
};

class TVELSkipObject : public TVELGroupObject {
  VE_LOBJECT_KIND(TVELSkipObject)
  using TVELGroupObject::TVELGroupObject;
};

// ---- class registry

struct TVELObjectClassEntity {
  std::string Name;
  std::uint32_t Hash = 0;
  std::unique_ptr<TVELObject> (*Factory)(TVEEngineData*) = nullptr;
};

class TVELObjectClassList {
 public:
  static TVELObjectClassList& Instance();
  // By name; the first registration stays.
  void Add(const char* name, std::unique_ptr<TVELObject> (*factory)(TVEEngineData*));
  // Forgets every class; the registration functions fill it again.
  void Clear();
  // From the end; -1 for none.
  int IndexOf(std::string_view name) const;
  const TVELObjectClassEntity* Items(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }

 private:
  std::vector<TVELObjectClassEntity> FItems;
};

template <class T>
void RegisterLObjectClass() {
  TVELObjectClassList::Instance().Add(
      T::StaticClassName, [](TVEEngineData* e) -> std::unique_ptr<TVELObject> { return std::make_unique<T>(e); });
}

// TVELObject, TVELNullObject, TVELSkipObject in this order; a second call does nothing.
void RegisterLevelObjectClasses();

}  // namespace vesk
