#pragma once
// One loaded level: the root of its object tree, the registries its objects
// are found through, its settings and libraries, the two collision trees and
// the level's flow package. It is its engine data's current level while it
// lives; level objects and flow components made meanwhile register with it.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Engine/engine/scene/VELObject.h"
#include "Engine/services/VESectorVisibility.h"
#include "Engine/foundation/util/VEAttributes.h"
#include "Engine/foundation/util/VEDictionary.h"
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VELists.h"
#include "Engine/foundation/util/VELiveness.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

class TVECollisionAABB;
class TVECollisionEntry;
class TVECollisionEntryListener;
class TVECollisionManager;
class TVECollisionNode;
class TVECollisionSphere;
class TVECollisionTree;
class TVEDynamicDecalLib;
class TVEMapAnimationSequenceLib;
class TVEMapObjectAnimationLib;
class TVELevelFlowPackage;
class TVELightLib;
class TVEPrimitive;
class TVEProperty;

class TVELevelSettings {
 public:
  // Scripts may hold the settings (and a level's sector and portal lists).
  ~TVELevelSettings() { VEForgetHostObject(this); }
  // Nothing for a null element; a missing "WorldScale" gives 1, a missing
  // "CameraRange" (0.1, 256); missing colour and gravity keep theirs.
  void LoadFromNode(const TVEXMLElement& element);
  void SaveToNode(TVEXMLElement element) const;

  TGLVectorf3 AmbientColor{0.05f, 0.05f, 0.05f};
  TGLVectorf3 BaseGravity{0.0f, -9.81f, 0.0f};
  TGLVectorf3 ClearColor{};  // not stored
  TGLVectorf2 CameraRange{0.1f, 256.0f};
  float WorldScale = 1.0f;
  TVEAttributeList Attributes;
};

class TVELevel : public TVEComponentObject {
 public:
  // Becomes the engine data's current level (none without engine data).
  explicit TVELevel(TVEEngineData* engineData = nullptr);
  // Objects and flow components still registered keep no link to it.
  ~TVELevel() override;
  TVELevel(const TVELevel&) = delete;
  TVELevel& operator=(const TVELevel&) = delete;

  // Frees the root's children and empties the per-level libraries and trees.
  void Clear();
  // Versions 1 to 5 (5 is what SaveToStream writes). Nothing of the level is
  // replaced unless the whole stream was read.
  void LoadFromStream(TStream& stream, TVEEngineData* engineData, bool flag, bool sectorMode);
  void SaveToStream(TStream& stream, bool vertexMode) const;

  // The per-frame update; nothing without engine data.
  void Process();
  // Marks the lights whose shadow maps the changed objects touch.
  void MarkShadowLights(TVELightLib& lights) const;
  void StartPlaying();
  void StopPlaying();
  // Reset on every dynamic physics object (TVELPhysicObject).
  void ResetPhysics();
  // New lists (the caller's) of the zones of AreaObjects, in list order, whose
  // test of the same name answers true.
  std::unique_ptr<TVELinkedList> ZonesFromPoint(const TGLVectorf3& point) const;
  std::unique_ptr<TVELinkedList> ZonesFromRay(const TGLVectorf3& start, const TGLVectorf3& direction) const;
  std::unique_ptr<TVELinkedList> ZonesFromLine(const TGLVectorf3& start, const TGLVectorf3& end) const;
  std::unique_ptr<TVELinkedList> ZonesFromSphere(const TVECollisionSphere& entry) const;
  std::unique_ptr<TVELinkedList> ZonesFromSphere(const TGLVectorf4& sphere) const;
  std::unique_ptr<TVELinkedList> ZonesFromAABB(const TVECollisionAABB& entry) const;
  std::unique_ptr<TVELinkedList> ZonesFromAABB(const TGLVectorf3& minimum, const TGLVectorf3& maximum) const;
  // A point, sphere or box entry by its shape; any other entry: an empty list.
  std::unique_ptr<TVELinkedList> ZonesFromCollisionEntity(const TVECollisionEntry& entry) const;
  void SetSoundEnabled(bool value);
  bool SoundEnabled() const { return FSoundEnabled; }
  // Collected for the end of the frame; a shared VBO is listed once.
  void AddChanged(TVELObject& object);
  std::int32_t ChangedCount() const { return FChanged.Count(); }
  bool IsChanged(const TVELObject& object) const { return FChanged.ContainsItem(&object); }
  std::int32_t ChangedVBOCount() const { return FChangedVBOs.Count(); }

  // Called by level objects.
  TVELinkedListNode* RegisterObject(TVELObject& object);
  void UnregisterObject(TVELObject& object, TVELinkedListNode* node);
  void ReKeyObject(TVELObject& object, const TGUID& previous);
  // The root's destroyed-object hook.
  void ObjectDestroyed(TVELObject& object);
  // Objects, tree entries and changed-list entries looked at on this thread
  // to forget freed objects (work tests count).
  static std::uint64_t ForgetSteps();
  // Through the GUID index; nil when absent.
  TVELObject* FindObject(const TGUID& id) const;

  TVEEngineData* EngineData() const { return FEngineData; }
  // Returns once no indirect light job reads this level's tree or sectors.
  void WaitForIndirectLight() const;
  TVELObject& Geometry() const { return *FGeometry; }
  TVELevelFlowPackage* FlowPackage() const { return FFlowPackage; }

  TVELevelSettings Settings;
  std::unique_ptr<TVECollisionTree> SimpleColl, DetailColl;
  // Moves the level's collision entries through DetailColl every frame.
  std::unique_ptr<TVECollisionManager> CollisionMngr;
  // Runs the trigger zones against the entries it watches every frame.
  std::unique_ptr<TVECollisionEntryListener> CollisionListener;
  std::unique_ptr<TVEDynamicDecalLib> DynamicDecals;
  std::unique_ptr<TVEMapObjectAnimationLib> Animations;
  std::unique_ptr<TVEMapAnimationSequenceLib> AnimationSequences;
  // Level objects, not owned; each object removes its own node.
  TVELinkedList AllObjects, PhysicObjects, Lights;
  TVEMapSectorList Sectors;
  TVEMapPortalList Portals;
  // TVELSound pointers, not owned; each sound removes its own node.
  TVELinkedList Sounds{new TVELinkedListCache(100), true};
  // The trigger zones (TVELZone pointers), not owned; each zone removes its
  // own node.
  TVELinkedList AreaObjects{new TVELinkedListCache(100), true};
  // TVEFlowComponent pointers, not owned; each component removes its own node.
  TVELinkedList FlowComponents{new TVELinkedListCache(100), true};
  // Handed to every object as its name-changed event after a load.
  std::function<void(TVELObject&)> OnObjectNameChanged;
  // Raised while a level stream is read, with the fraction read.
  std::function<void(TVELevel& sender, double fraction)> OnProgress;

 private:
  void AttachRoot(std::unique_ptr<TVELObject> root);
  std::unique_ptr<TVELObject> DetachRoot();
  void ForgetTree(TVELObject& object);
  // Takes the objects out of the collision trees and the changed list and,
  // with references, clears the component properties that name one of them:
  // through the indexes below, remade by one walk when stale.
  void Forget(const std::vector<TVELObject*>& objects, bool references);
  // Per collision tree: the nodes holding a vertex list of each primitive,
  // for the tree (by serial) at the change count it was made or kept for.
  struct TNodeIndex {
    std::uint64_t Serial = 0, Changes = 0;
    bool Made = false;
    std::unordered_map<const TVEPrimitive*, std::vector<TVECollisionNode*>> Nodes;
  };
  void DropVertexLists(TVECollisionTree& tree, TNodeIndex& index,
                       const std::unordered_set<const TVEPrimitive*>& primitives);
  // The registered objects' component properties by the object they name,
  // for the property reference count and registrations it was made or kept for.
  void ClearReferences(const std::vector<TVELObject*>& objects);
  void ForgetChanged(TVELObject& object);
  void IndexTree(TVELObject& object);
  void KeepSequencesOfObjectsLeft();

  TVEEngineData* FEngineData;
  TNodeIndex FSimpleNodes, FDetailNodes;
  std::unordered_map<const IVELevelObjectReference*, std::vector<TVEProperty*>> FReferences;
  std::uint64_t FReferencesFor = 0, FReferencesRegistrations = 0, FRegistrations = 0;
  bool FReferencesMade = false;
  std::unique_ptr<TVELObject> FGeometry;
  TGuidDictionary FGuidIndex;
  TVELinkedList FChanged{new TVELinkedListCache(1000), true};
  TDataDictionary FChangedVBOs;
  // While a freed object's destructor frees its children: that object and
  // the children forgotten together with it, up front.
  const TVELObject* FForgetting = nullptr;
  std::unordered_set<const TVELObject*> FForgotten;
  TVELevelFlowPackage* FFlowPackage = nullptr;  // owned by the flow repository
  bool FSoundEnabled = false;
  TVELiveness FLiveness;  // a handler run by Process may free the level
};

}  // namespace vesk
