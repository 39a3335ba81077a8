/*
 * Builds the model's scene hierarchy from three per-node tables (child, peer and transformation
 * index) and gives each part its accumulated transform. Once the tables are checked, each scene
 * node becomes the group of parts that refer to it, or a placeholder if none do. The nodes are
 * linked under a temporary root and walked once to multiply the transforms down the tree. The
 * temporary links are then cleared.
 */
#include "content/model/scene_graph.h"

#include <utility>

namespace content {
namespace {

bool CheckLink(int32_t value, size_t size, int32_t node, const char* what, const char* table, TLogContext& log) {
  // -1 marks an absent link; any other value must index the table.
  if (value == -1 || (value >= 0 && static_cast<size_t>(value) < size)) return true;
  log.Log("Scene node " + std::to_string(node) + ": " + what + " " + std::to_string(value) +
          " is outside the " + table + " (" + std::to_string(size) + " entries)");
  return false;
}

bool CheckTables(const TModelData& model, TLogContext& log) {
  const size_t n = model.ChildMap.size();
  // ChildMap sets the node count; the other two tables may be longer but not shorter, and their
  // extra entries are ignored.
  if (model.PeerMap.size() < n || model.TransMap.size() < n) {
    log.Log("Scene graph has " + std::to_string(n) + " nodes, but only " +
            std::to_string(model.TransMap.size()) + " AMAP entries");
    log.Log("An error occured while processing the current section");
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    const auto node = static_cast<int32_t>(i);
    if (!CheckLink(model.TransMap[i], model.Transformations.size(), node, "transformation index",
                   "matrix list", log) ||
        !CheckLink(model.ChildMap[i], n, node, "child index", "scene graph", log) ||
        !CheckLink(model.PeerMap[i], n, node, "peer index", "scene graph", log))
      return false;
  }
  return true;
}

}  // namespace

bool BuildSceneGraph(TModelData& model, TLogContext& log) {
  const size_t n = model.ChildMap.size();
  if (n == 0) return true;
  if (!CheckTables(model, log)) return false;

  // Parts grouped by their scene node, in part order.
  std::vector<std::vector<TSceneGraphNode*>> partsOfNode(n);
  // Parts beyond either list, and parts whose node index is out of range, join no node.
  for (size_t p = 0; p < model.ModelParts.size() && p < model.PartScenRefList.size(); ++p) {
    const int32_t node = model.PartScenRefList[p];
    if (node >= 0 && static_cast<size_t>(node) < n) partsOfNode[node].push_back(model.ModelParts[p].get());
  }

  TDummySceneGraphNode root;
  std::vector<std::unique_ptr<TSceneGraphNode>> placeholders;
  std::vector<TSceneGraphNode*> parent(n, nullptr);
  // Node 0 hangs under the root; every other node gets its parent from an earlier node's child or
  // peer link.
  parent[0] = &root;

  for (size_t i = 0; i < n; ++i) {
    std::vector<TSceneGraphNode*>& group = partsOfNode[i];
    if (group.empty()) {
      placeholders.push_back(std::make_unique<TSceneGraphNode>());
      group.push_back(placeholders.back().get());
    }
    // Every part of a node receives that node's matrix.
    if (model.TransMap[i] != -1)
      for (TSceneGraphNode* node : group) node->Transforms.push_back(model.Transformations[model.TransMap[i]]);
    if (!parent[i]) {
      // Only a file whose links point backwards gets here.
      log.Log("Scene node " + std::to_string(i) + " has no parent, attached to the root");
      parent[i] = &root;
    }
    for (TSceneGraphNode* node : group) parent[i]->Children.push_back(node);
    // A child link hangs the child under the node's first part, and a peer link gives the peer the
    // same parent; a later link to the same node replaces an earlier one.
    if (model.ChildMap[i] != -1) parent[model.ChildMap[i]] = group.front();
    if (model.PeerMap[i] != -1) parent[model.PeerMap[i]] = parent[i];
  }

  // Every node is appended to exactly one parent that was made before it, so
  // the links form a tree; walk it without recursion, deep chains included.
  std::vector<std::pair<TSceneGraphNode*, TGLMatrixf4>> stack{{&root, IdentityMatrix()}};
  while (!stack.empty()) {
    auto [node, m] = std::move(stack.back());
    stack.pop_back();
    // Each node's own matrices are multiplied onto the inherited one from the left, and the result
    // goes to the children by value.
    for (const TGLMatrixf4& t : node->Transforms) m = MatrixMultiply(t, m);
    if (auto* part = dynamic_cast<TModelPart*>(node)) part->Transform = m;
    for (TSceneGraphNode* child : node->Children) stack.emplace_back(child, m);
  }

  // Placeholders and the root die here; leave no link to them in the parts.
  for (auto& part : model.ModelParts) {
    // Transforms is cleared as well, since Transform now holds the product.
    part->Transforms.clear();
    part->Children.clear();
  }
  return true;
}

}  // namespace content
