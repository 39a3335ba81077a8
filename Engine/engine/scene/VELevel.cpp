#include "Engine/engine/scene/VELevel.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Engine/engine/collision/VECollisionManager.h"
#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/collision/VELevelZone.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/engine/models/VEAnimModelLib.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/vbo/VEFrustumData.h"
#include "Engine/view/VECamera.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/context/VERenderContext.h"
#include "Engine/view/VERenderEventHandler.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/engine/VEDecals.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/services/VELight.h"
#include "Engine/services/VENewtonWorld.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/engine/scene/VEAnimation.h"
#include "Engine/engine/scene/VEAnimationSequence.h"
#include "Engine/engine/scene/VEFlowGraph.h"
#include "Engine/engine/scene/VELLights.h"
#include "Engine/engine/collision/VEPhysicObjects.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "Engine/engine/scene/VEVertexList.h"
#include "Engine/sound/VESoundBase.h"

namespace vesk {

using H = TVEStreamHelper;

namespace {

// The sound context's switch, passed to the level's sounds. A type of its own,
// so that a level freed can tell the handler it installed from another's.
struct TSoundSwitchHandler {
  TVELevel* Level;
  void operator()(TVESoundContext& context) const {
    for (TVELinkedListNode* n = Level->Sounds.Head(); n; n = n->Next)
      static_cast<TVELSound*>(n->Data)->SetEnabled(context.Enabled());
  }
};

}  // namespace

// ---- settings

void TVELevelSettings::LoadFromNode(const TVEXMLElement& element) {
  if (!element) return;
  if (TVEXMLElement e = element.child("AmbientColor")) AmbientColor = XMLReadVec3(e);
  if (TVEXMLElement e = element.child("BaseGravity")) BaseGravity = XMLReadVec3(e);
  WorldScale = 1.0f;
  if (TVEXMLElement e = element.child("WorldScale"))
    WorldScale = NumberToFloat(TVEConverter::TextToFloat(XMLAttrText(e, "value"), 1.0));
  CameraRange = {0.1f, 256.0f};
  if (TVEXMLElement e = element.child("CameraRange")) CameraRange = XMLReadVec2(e, "x", "y");
  if (TVEXMLElement e = element.child("Attributes")) Attributes.LoadFromXML(e);
}

void TVELevelSettings::SaveToNode(TVEXMLElement element) const {
  if (!element) return;
  XMLWriteVec3(AmbientColor, element.append_child("AmbientColor"));
  XMLWriteVec3(BaseGravity, element.append_child("BaseGravity"));
  TVEXMLElement scale = element.append_child("WorldScale");
  XMLSetAttr(scale, "value", TVEConverter::FloatToText(WorldScale, 8));
  XMLWriteVec2(CameraRange, element.append_child("CameraRange"), "x", "y");
  Attributes.SaveToXML(element.append_child("Attributes"));
}

// ---- level

TVELevel::TVELevel(TVEEngineData* engineData) : FEngineData(engineData) {
  if (FEngineData) {
    FEngineData->Level = this;
    FEngineData->SoundResource().SoundContext().OnEnabledChanged = TSoundSwitchHandler{this};
  }
  // Made while this level is current (or registered by hand below).
  AttachRoot(std::make_unique<TVELObject>(FEngineData));
  if (!FGeometry->FLevel) {
    FGeometry->FLevel = this;
    FGeometry->FLevelNode = RegisterObject(*FGeometry);
  }
  Animations = std::make_unique<TVEMapObjectAnimationLib>();
  AnimationSequences = std::make_unique<TVEMapAnimationSequenceLib>();
  SimpleColl = std::make_unique<TVECollisionTree>();
  DetailColl = std::make_unique<TVECollisionTree>();
  CollisionMngr = std::make_unique<TVECollisionManager>(DetailColl.get());
  DynamicDecals = std::make_unique<TVEDynamicDecalLib>(FEngineData);
  CollisionListener = std::make_unique<TVECollisionEntryListener>();
  FFlowPackage = static_cast<TVELevelFlowPackage*>(
      FlowRepository().AddPackage(std::make_unique<TVELevelFlowPackage>()));
}

TVELevel::~TVELevel() {
  // Its objects' hooks run below: a frame in progress already sees it gone.
  FLiveness.End();
  WaitForIndirectLight();
  VEForgetHostObject(&Sectors);
  VEForgetHostObject(&Portals);
  // The root and its objects go first: they unregister from this level's
  // lists and their sequences leave the sequence library.
  std::unique_ptr<TVELObject> root = DetachRoot();
  root.reset();
  // What is still registered must not reach back into a freed level.
  for (TVELinkedListNode* n = AllObjects.Head(); n; n = n->Next) {
    auto* o = static_cast<TVELObject*>(n->Data);
    o->FLevel = nullptr;
    o->FLevelNode = nullptr;
  }
  for (TVELinkedListNode* n = Sounds.Head(); n; n = n->Next) {
    auto* s = static_cast<TVELSound*>(n->Data);
    s->FLevel = nullptr;
    s->FLevelNode = nullptr;
  }
  for (TVELinkedListNode* n = PhysicObjects.Head(); n; n = n->Next) {
    auto* p = static_cast<TVELPhysicBodyBase*>(n->Data);
    p->FPhysicsLevel = nullptr;
    p->FPhysicsNode = nullptr;
  }
  for (TVELinkedListNode* n = Lights.Head(); n; n = n->Next) {
    auto* l = static_cast<TVELLight*>(n->Data);
    l->FLightLevel = nullptr;
    l->FLightListNode = nullptr;
  }
  for (TVELinkedListNode* n = AreaObjects.Head(); n; n = n->Next) {
    auto* z = static_cast<TVELZone*>(n->Data);
    z->FLevel = nullptr;
    z->FLevelNode = nullptr;
  }
  for (TVELinkedListNode* n = FlowComponents.Head(); n; n = n->Next) {
    auto* c = static_cast<TVEFlowComponent*>(n->Data);
    c->FLevel = nullptr;
    c->FLevelEntry = nullptr;
  }
  // Sectors and portals outside the tree (made by code or a script, or taken
  // out of it) would leave these lists on their way out.
  for (TVEMapSector* s : Sectors) s->FLevel = nullptr;
  for (TVEMapPortal* p : Portals) p->FLevel = nullptr;
  KeepSequencesOfObjectsLeft();
  AnimationSequences.reset();
  Animations.reset();
  DynamicDecals.reset();
  CollisionListener.reset();
  CollisionMngr.reset();
  // Ours only: the engine data may point at another level by now, and the
  // handler may be a later level's.
  if (FEngineData) {
    auto& handler = FEngineData->SoundResource().SoundContext().OnEnabledChanged;
    if (const auto* own = handler.target<TSoundSwitchHandler>(); own && own->Level == this) handler = nullptr;
  }
  TVEEngineData::ForgetLevel(this);
  FlowRepository().RemovePackage(FFlowPackage);
}

// Sequence objects outside the tree outlive the library that holds their sequences.
void TVELevel::KeepSequencesOfObjectsLeft() {
  for (TVELinkedListNode* n = AllObjects.Head(); n; n = n->Next)
    if (auto* o = dynamic_cast<TVELObjectAnimationSequence*>(static_cast<TVELObject*>(n->Data))) o->KeepOwnSequence();
}

void TVELevel::AttachRoot(std::unique_ptr<TVELObject> root) {
  FGeometry = std::move(root);
  FGeometry->OnDestroyedObject = [this](TVELObject& o) { ObjectDestroyed(o); };
}

std::unique_ptr<TVELObject> TVELevel::DetachRoot() {
  if (FGeometry) FGeometry->OnDestroyedObject = nullptr;
  return std::move(FGeometry);
}

namespace {
thread_local std::uint64_t gForgetSteps = 0;

// The object and its descendants (only those freed with it when ownedOnly).
void CollectTree(TVELObject& object, std::vector<TVELObject*>& out, bool ownedOnly) {
  const std::size_t first = out.size();
  out.push_back(&object);
  for (std::size_t i = first; i < out.size(); ++i)
    for (int k = 0; k < out[i]->Count(); ++k)
      if (!ownedOnly || out[i]->OwnsChild(out[i]->Items(k))) out.push_back(out[i]->Items(k));
}

}  // namespace

std::uint64_t TVELevel::ForgetSteps() { return gForgetSteps; }

// A tree changed by anything else since the index was kept (a build, load or
// clear, another removal, another tree in its place) is walked once again.
void TVELevel::DropVertexLists(TVECollisionTree& tree, TNodeIndex& index,
                               const std::unordered_set<const TVEPrimitive*>& primitives) {
  if (!index.Made || index.Serial != tree.Serial() || index.Changes != tree.ChangeCount()) {
    index.Nodes.clear();
    index.Serial = tree.Serial();
    index.Changes = tree.ChangeCount();
    std::vector<TVECollisionNode*> pending{&tree.Root()};
    while (!pending.empty()) {
      TVECollisionNode& node = *pending.back();
      pending.pop_back();
      gForgetSteps += 1 + node.VertexLists.size();
      for (const auto& l : node.VertexLists) index.Nodes[l->Primitive].push_back(&node);
      for (auto& c : node.Children) pending.push_back(c.get());
    }
    index.Made = true;
  }
  // Each node once, however many of the primitives it holds.
  std::unordered_set<TVECollisionNode*> nodes;
  for (const TVEPrimitive* primitive : primitives) {
    const auto found = index.Nodes.find(primitive);
    if (found == index.Nodes.end()) continue;
    gForgetSteps += found->second.size();
    nodes.insert(found->second.begin(), found->second.end());
    index.Nodes.erase(found);
  }
  for (TVECollisionNode* node : nodes) {
    gForgetSteps += 1 + node->VertexLists.size();
    std::erase_if(node->VertexLists, [&](const auto& l) { return primitives.contains(l->Primitive); });
  }
  // The per-thread leaf caches and the walk are made again.
  tree.MarkChanged();
  index.Changes = tree.ChangeCount();
}

// A property made, set, moved or freed since the index was kept (or an
// object registered) has the index walked once again.
void TVELevel::ClearReferences(const std::vector<TVELObject*>& objects) {
  if (!FReferencesMade || FReferencesFor != TVEProperty::ReferenceCount() ||
      FReferencesRegistrations != FRegistrations) {
    FReferences.clear();
    FReferencesFor = TVEProperty::ReferenceCount();
    FReferencesRegistrations = FRegistrations;
    for (TVELinkedListNode* n = AllObjects.Head(); n; n = n->Next) {
      ++gForgetSteps;
      auto* o = static_cast<TVELObject*>(n->Data);
      if (!std::as_const(*o).Components()) continue;
      TVEScriptComponentList& list = *o->Components();
      for (std::int32_t i = 0; i < list.Count(); ++i) {
        TVEPropertyList& props = list.Items(i)->Properties();
        for (std::int32_t j = 0; j < props.Count(); ++j) {
          TVEProperty* p = props.Items(j);
          if (p && p->ValueType() == ptLevelObject)
            if (const IVELevelObjectReference* target = p->AsLevelObject()) FReferences[target].push_back(p);
        }
      }
    }
    FReferencesMade = true;
  }
  std::uint64_t cleared = 0;
  for (TVELObject* o : objects) {
    const auto found = FReferences.find(static_cast<const IVELevelObjectReference*>(o));
    if (found == FReferences.end()) continue;
    for (TVEProperty* p : found->second) {
      ++gForgetSteps;
      p->SetLevelObject(nullptr);
      ++cleared;
    }
    FReferences.erase(found);
  }
  // Each clearing advanced the count once; anything else makes it stale.
  if (FReferencesFor + cleared == TVEProperty::ReferenceCount()) FReferencesFor += cleared;
  else FReferencesMade = false;
}

// Objects freed with the hook detached: taken out here, so none stays in the
// changed list or a collision tree.
void TVELevel::ForgetTree(TVELObject& object) {
  std::vector<TVELObject*> tree;
  CollectTree(object, tree, false);
  Forget(tree, false);
}

void TVELevel::IndexTree(TVELObject& object) {
  if (object.FLevel == this && !FGuidIndex.ContainsKey(object.GUID())) FGuidIndex.Add(object.GUID(), &object);
  for (int i = 0; i < object.Count(); ++i) IndexTree(*object.Items(i));
}

void TVELevel::WaitForIndirectLight() const {
  // An indirect-light job reads the detail tree and the sectors.
  if (FEngineData) FEngineData->IndirectLayer().WaitForJobs();
}

void TVELevel::Clear() {
  WaitForIndirectLight();
  FGeometry->OnDestroyedObject = nullptr;
  std::vector<TVELObject*> tree;
  for (int i = 0; i < FGeometry->Count(); ++i) CollectTree(*FGeometry->Items(i), tree, false);
  Forget(tree, false);
  FGeometry->Clear();
  FGeometry->OnDestroyedObject = [this](TVELObject& o) { ObjectDestroyed(o); };
  DynamicDecals->Clear();
  FChangedVBOs.Clear();
  KeepSequencesOfObjectsLeft();
  AnimationSequences->Clear();
  Animations->Clear();
  SimpleColl->Clear();
  DetailColl->Clear();
  CollisionMngr->Entries().Clear();
  FFlowPackage->Graphs.Clear();
  FlowRepository().Graphs.Clear();
}

namespace {
constexpr const char* kGroups[] = {"[lights]", "[objects]", "[areas]", "[occluder]", "[sectors]", "[portals]"};
// Groups per version 1 to 4; version 5 has none.
constexpr int kGroupCount[] = {0, 1, 2, 4, 6, 0};
// The settings text is required: a stream cut short in it fails. Memory
// grows only with the bytes that came.
std::string ReadSettingsText(TStream& s) {
  const std::int32_t count = H::ReadInteger(s);
  if (count < 0) throw EReadError("Invalid level settings length");
  std::string text;
  while (text.size() < static_cast<std::size_t>(count)) {
    const std::size_t at = text.size();
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count) - at, 1 << 16);
    text.resize(at + n);
    if (s.Read(text.data() + at, static_cast<std::int32_t>(n)) != static_cast<std::int32_t>(n))
      throw EReadError("Level settings beyond the end of the stream");
  }
  return text;
}
}  // namespace

void TVELevel::LoadFromStream(TStream& stream, TVEEngineData* engineData, bool flag, bool sectorMode) {
  WaitForIndirectLight();
  FSoundEnabled = false;
  TVEProgressStreamAdapter progress(std::make_unique<TVEStreamAdapter>(&stream, false));
  progress.OnProgress = [this](TVEProgressStreamAdapter&, std::int64_t total, std::int64_t position) {
    if (OnProgress) OnProgress(*this, total > 0 ? static_cast<double>(position) / total : 0.0);
  };
  TVELoadContext context{&progress, engineData, this, flag, 0};
  const int version = H::ReadVersion(progress);
  if (version < 1 || version > 5) H::RaiseVersionError();

  // Everything is read before the level changes: a failure frees what was
  // read and leaves the level as it was.
  std::unique_ptr<TVELObject> root = TVELObject::ReadObject(context, true);
  std::vector<std::unique_ptr<TVELObject>> groups;
  for (int i = 0; i < kGroupCount[version]; ++i) {
    std::unique_ptr<TVELObject> group = TVELObject::ReadObject(context, true);
    group->SetName(kGroups[i]);
    groups.push_back(group->Count() > 0 ? std::move(group) : nullptr);
  }
  const std::string text = ReadSettingsText(progress);
  pugi::xml_document doc;
  // A document that does not parse reads as one without settings.
  const bool parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_latin1);

  // The old tree leaves with the hook detached: take it out of the lists first.
  ForgetTree(*FGeometry);
  if (FGeometry->FLevel == this && FGuidIndex.ContainsKey(FGeometry->GUID()) &&
      FGuidIndex.GetItem(FGeometry->GUID()) == FGeometry.get())
    FGuidIndex.Remove(FGeometry->GUID());
  std::unique_ptr<TVELObject> old = DetachRoot();
  old.reset();
  AttachRoot(std::move(root));
  for (auto& group : groups)
    if (group) FGeometry->AdoptChild(std::move(group));
  // Objects of the new tree whose GUID the old tree still held are indexed now.
  IndexTree(*FGeometry);
  if (parsed) Settings.LoadFromNode(doc.document_element().child("properties"));
  else Settings.LoadFromNode(doc.document_element());
  // The "map" element carries nothing this code reads.

  if (sectorMode) {
    for (TVEMapSector* sector : Sectors) sector->Octree.MarkObjectsAsManaged(&Sectors);
    for (TVEMapPortal* portal : Portals)
      for (TVEMapSector* sector : {portal->FrontSector, portal->BackSector})
        if (sector) sector->Portals.push_back(portal);
  }
  FGeometry->Apply(sectorMode, true);
  if (sectorMode) {
    // Loaded with no context current, the buffers are made at their first draw.
    for (TVEMapSector* sector : Sectors) sector->Octree.BuildVBOs(true);
  } else {
    std::vector<TVELObject*> stack{FGeometry.get()};
    while (!stack.empty()) {
      TVELObject* o = stack.back();
      stack.pop_back();
      o->OnNameChanged = OnObjectNameChanged;
      o->CheckMaterial();
      for (int i = 0; i < o->Count(); ++i) stack.push_back(o->Items(i));
    }
  }
}

void TVELevel::SaveToStream(TStream& stream, bool vertexMode) const {
  H::WriteVersion(stream, 5);
  FGeometry->SaveToStream(stream, vertexMode);
  pugi::xml_document doc;
  TVEXMLElement map = doc.append_child("map");
  Settings.SaveToNode(map.append_child("properties"));
  map.append_child("map");
  H::WriteAnsiString(stream, RecordDocumentText(doc, pugi::encoding_latin1));
}

void TVELevel::Process() {
  if (!FEngineData) return;
  TVEEngineData& engine = *FEngineData;
  engine.Activate();
  // Steps that run handlers (graphs, GUI and render events, physics, effects,
  // sequences, collision and zone events, animated models) may free this
  // level: the frame ends there, before anything of the level is touched.
  const TVELiveness::TWatch alive = FLiveness.Watch();
  TVERenderStatistics* statistics = &engine.RenderInfo().Statistics();
  SimpleColl->SetStatistics(statistics);
  DetailColl->SetStatistics(statistics);
  const TVEPerfTimer& timer = engine.PerfTimer();
  // A graph may stop or free its own component or any other (a script
  // destroys an object): the walk follows the list as it changes.
  FlowComponents.Enumerate([&](TVELinkedList&, void* component, bool& go) {
    static_cast<TVEFlowComponent*>(component)->Instances.ProcessAll(timer);
    go = alive.Alive();
  });
  if (!alive.Alive()) return;
  engine.GUIRenderer().Process();
  if (!alive.Alive()) return;
  if (TVENewtonWorld* physics = engine.Physics()) physics->Process(timer, statistics);
  if (!alive.Alive()) return;
  engine.Particle().Process(engine.RenderInfo(), timer, engine.CurrentCamera());
  if (!alive.Alive()) return;
  AnimationSequences->Process(timer);
  if (!alive.Alive()) return;
  DynamicDecals->Process(timer);
  if (!alive.Alive()) return;
  CollisionMngr->Entries().Process(Settings.BaseGravity, *DetailColl, timer);
  if (!alive.Alive()) return;
  engine.AnimModel().Update(timer, engine.Light());
  if (!alive.Alive()) return;
  TVEIndirectLightLayerLib& layers = engine.IndirectLayer();
  for (std::int32_t i = 0; i < layers.GetCount(); ++i) {
    TVEIndirectLightLayer* layer = layers.GetItemI(i);
    if (layer->Changed || layer->NeedsRefresh) layer->Update(&engine.Material(), DetailColl.get(), &Sectors);
  }
  MarkShadowLights(engine.Light());
  if (FChangedVBOs.Count() > 0) {
    FChangedVBOs.Reset();
    while (FChangedVBOs.Next())
      engine.FrustumCollection().ResetVBOPart(static_cast<TVEVBO*>(const_cast<void*>(FChangedVBOs.CurrentKey())));
  }
  CollisionListener->Process(AreaObjects);
  if (!alive.Alive()) return;
  for (TVELinkedListNode* n = FChanged.Head(); n; n = n->Next) {
    auto* o = static_cast<TVELObject*>(n->Data);
    o->SetHasChanged(false);
    if (o->FLevel == this) o->FChangedNode = nullptr;
  }
  FChanged.Clear();
  FChangedVBOs.Clear();
}

void TVELevel::MarkShadowLights(TVELightLib& lights) const {
  // A light has at most six shadow frustums (a point light's cube faces);
  // the first nil one ends its list.
  constexpr int kMaxShadowFrustums = 6;
  for (std::int32_t l = lights.GetCount() - 1; l >= 0; --l) {
    TVELight& light = *lights.GetItemI(l);
    if (!light.Enabled() || !light.NeedLightPass || light.NeedUpdate) continue;
    if (light.OnlyOneLightPass() && light.DepthMapDone()) continue;
    if (light.MatrixDirty) {
      light.NeedUpdate = true;
      continue;
    }
    for (int k = 0; k < kMaxShadowFrustums && !light.NeedUpdate; ++k) {
      const TVEFrustum* frustum = light.GetFrustum(k);
      if (!frustum) break;
      for (TVELinkedListNode* n = FChanged.Head(); n; n = n->Next) {
        const auto& o = *static_cast<const TVELObject*>(n->Data);
        // A level file keeps final vertices only: they are what casts the shadow.
        if (!o.HasChanged() || (o.Vertice.Count() == 0 && o.Vertice.FinalCount() == 0) ||
            !o.IsInFrustum(*frustum))
          continue;
        bool reached = light.OrthoShadow;
        if (!reached) {
          const TGLVectorf4& now = o.BoundingSphere[1];
          const TGLVectorf4& before = o.BoundingSphere[2];
          const auto distance = [&](const TGLVectorf4& s) {
            const TGLVectorf3 d{s.x - light.Position.x, s.y - light.Position.y, s.z - light.Position.z};
            return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
          };
          reached = std::min(distance(now), distance(before)) - std::max(now.w, before.w) <
                    light.LightProp().LinearAttenuation;
        }
        if (reached) {
          light.NeedUpdate = true;
          break;
        }
      }
    }
  }
}

void TVELevel::StartPlaying() {
  for (int i = 0; i < AnimationSequences->Count(); ++i) {
    TVEMapAnimationSequence* s = AnimationSequences->Items(i);
    if (!s->PlayOnStart) continue;
    s->Reset();
    s->SetActive(true);
  }
  for (TVELinkedListNode* n = FlowComponents.Head(); n; n = n->Next)
    static_cast<TVEFlowComponent*>(n->Data)->Instances.LevelStartAll();
}

void TVELevel::StopPlaying() {
  for (int i = 0; i < AnimationSequences->Count(); ++i) AnimationSequences->Items(i)->SetActive(false);
  for (TVELinkedListNode* n = FlowComponents.Head(); n; n = n->Next)
    static_cast<TVEFlowComponent*>(n->Data)->Instances.StopAll();
}

void TVELevel::SetSoundEnabled(bool value) {
  FSoundEnabled = value;
  for (TVELinkedListNode* n = Sounds.Head(); n; n = n->Next) static_cast<TVELSound*>(n->Data)->SetEnabled(value);
}

void TVELevel::AddChanged(TVELObject& object) {
  // Objects of this level keep their node, so leaving the list costs no scan.
  if (object.FLevel != this)
    FChanged.Add(&object);
  else if (!object.FChangedNode)
    object.FChangedNode = FChanged.Add(&object);
  if (TVEVBO* vbo = object.Vertice.VBO())
    if (!FChangedVBOs.ContainsKey(vbo)) FChangedVBOs.Add(vbo, nullptr);
}

TVELinkedListNode* TVELevel::RegisterObject(TVELObject& object) {
  FForgotten.erase(&object);  // a new object where a forgotten one was
  ++FRegistrations;
  if (!FGuidIndex.ContainsKey(object.GUID())) FGuidIndex.Add(object.GUID(), &object);
  return AllObjects.Add(&object);
}

void TVELevel::UnregisterObject(TVELObject& object, TVELinkedListNode* node) {
  if (node) AllObjects.RemoveEntity(node);
  else AllObjects.Remove(&object);
  ForgetChanged(object);
  if (&object == FForgetting) {
    FForgetting = nullptr;
    FForgotten.clear();
  }
  // Only the object's own entry: another object may hold the same GUID.
  void* held = nullptr;
  if (FGuidIndex.TryGetValue(object.GUID(), held) && held == &object) FGuidIndex.Remove(object.GUID());
}

void TVELevel::ReKeyObject(TVELObject& object, const TGUID& previous) {
  void* held = nullptr;
  if (FGuidIndex.TryGetValue(previous, held) && held == &object) FGuidIndex.Remove(previous);
  if (!FGuidIndex.ContainsKey(object.GUID())) FGuidIndex.Add(object.GUID(), &object);
}

TVELObject* TVELevel::FindObject(const TGUID& id) const {
  void* held = nullptr;
  return FGuidIndex.TryGetValue(id, held) ? static_cast<TVELObject*>(held) : nullptr;
}

void TVELevel::ObjectDestroyed(TVELObject& object) {
  // Forgotten with the object that frees it, whose destructor runs now.
  if (FForgetting && FForgotten.erase(&object)) return;
  std::vector<TVELObject*> going;
  CollectTree(object, going, true);
  // A group goes in one walk; its head's unregistering ends the group (so
  // only a head registered here starts one).
  if (!FForgetting && going.size() > 1 && object.FLevel == this) {
    FForgetting = &object;
    FForgotten.insert(going.begin() + 1, going.end());
  } else {
    going.resize(1);
  }
  Forget(going, true);
}

void TVELevel::Forget(const std::vector<TVELObject*>& objects, bool references) {
  std::unordered_set<const TVEPrimitive*> primitives;
  for (TVELObject* o : objects) {
    ++gForgetSteps;
    primitives.insert(&o->Vertice.Final());
    ForgetChanged(*o);
  }
  if (objects.empty()) return;
  DropVertexLists(*SimpleColl, FSimpleNodes, primitives);
  DropVertexLists(*DetailColl, FDetailNodes, primitives);
  if (references) ClearReferences(objects);
}

void TVELevel::ForgetChanged(TVELObject& object) {
  if (object.FChangedNode) {
    FChanged.RemoveEntity(object.FChangedNode);
    object.FChangedNode = nullptr;
  } else if (object.FLevel != this) {
    FChanged.Remove(&object);  // listed through AddChanged by another
  }
}

// ---- zone queries and physics reset

namespace {
template <class Test>
std::unique_ptr<TVELinkedList> CollectZones(const TVELinkedList& zones, Test test) {
  auto list = std::make_unique<TVELinkedList>();
  for (TVELinkedListNode* n = zones.Head(); n; n = n->Next) {
    auto* zone = static_cast<TVELZone*>(n->Data);
    if (test(*zone)) list->Add(zone);
  }
  return list;
}
}  // namespace

void TVELevel::ResetPhysics() {
  for (TVELinkedListNode* n = PhysicObjects.Head(); n; n = n->Next)
    if (auto* body = dynamic_cast<TVELPhysicObject*>(static_cast<TVELObject*>(n->Data))) body->Reset();
}

std::unique_ptr<TVELinkedList> TVELevel::ZonesFromPoint(const TGLVectorf3& point) const {
  return CollectZones(AreaObjects, [&](const TVELZone& z) { return z.PointIsIn(point); });
}

std::unique_ptr<TVELinkedList> TVELevel::ZonesFromRay(const TGLVectorf3& start, const TGLVectorf3& direction) const {
  return CollectZones(AreaObjects, [&](const TVELZone& z) { return z.RayCutsArea(start, direction); });
}

std::unique_ptr<TVELinkedList> TVELevel::ZonesFromLine(const TGLVectorf3& start, const TGLVectorf3& end) const {
  return CollectZones(AreaObjects, [&](const TVELZone& z) { return z.LineCutsArea(start, end); });
}

std::unique_ptr<TVELinkedList> TVELevel::ZonesFromSphere(const TVECollisionSphere& entry) const {
  return CollectZones(AreaObjects, [&](const TVELZone& z) { return z.SphereEntryInArea(entry); });
}

std::unique_ptr<TVELinkedList> TVELevel::ZonesFromSphere(const TGLVectorf4& sphere) const {
  return CollectZones(AreaObjects, [&](const TVELZone& z) { return z.SphereInArea(sphere); });
}

std::unique_ptr<TVELinkedList> TVELevel::ZonesFromAABB(const TVECollisionAABB& entry) const {
  return CollectZones(AreaObjects, [&](const TVELZone& z) { return z.AABBEntryInArea(entry); });
}

std::unique_ptr<TVELinkedList> TVELevel::ZonesFromAABB(const TGLVectorf3& minimum, const TGLVectorf3& maximum) const {
  const TGLVectorf3 centre = Vec3Scale(Vec3Add(minimum, maximum), 0.5);
  const TGLVectorf3 half = Vec3Scale(Vec3Sub(maximum, minimum), 0.5);
  return CollectZones(AreaObjects, [&](const TVELZone& z) { return z.AABBInArea(centre, half); });
}

std::unique_ptr<TVELinkedList> TVELevel::ZonesFromCollisionEntity(const TVECollisionEntry& entry) const {
  if (dynamic_cast<const TVECollisionPoint*>(&entry)) return ZonesFromPoint(entry.Position);
  if (const auto* sphere = dynamic_cast<const TVECollisionSphere*>(&entry)) return ZonesFromSphere(*sphere);
  if (const auto* box = dynamic_cast<const TVECollisionAABB*>(&entry)) return ZonesFromAABB(*box);
  return std::make_unique<TVELinkedList>();
}

}  // namespace vesk
