#pragma once
// Templates of scene objects (prefabs) and scene descriptions share one source form, a JSON
// node tree (see docs/content-formats.md):
//   { "name": "Hero", "tag": "Player", "layer": 8, "active": true,
//     "position": [0,0,0], "rotation": [0,90,0], "scale": [1,1,1],
//     "components": [ { "type": "MoveCtrl", "fields": { "speed": 4.5 } } ],
//     "children": [ ... ] }
#include <memory>
#include <string>
#include <vector>

#include "orvel/Assets.h"
#include "orvel/ComponentTypes.h"

namespace orvel {

struct ComponentDesc {
    const ComponentType* type = nullptr;
    std::vector<std::pair<const FieldInfo*, FieldValue>> fields;
    bool enabled = true;  // "enabled": false adds the component switched off
};

struct NodeDesc {
    std::string name = "GameObject";
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    Vector3 position{0, 0, 0};
    Vector3 rotation{0, 0, 0};  // Euler degrees
    Vector3 scale{1, 1, 1};
    std::vector<ComponentDesc> components;
    std::vector<NodeDesc> children;
};

// Parses one node tree. Unknown component types, unknown fields and fields of the wrong type
// are errors: returns false and says which node and field in `error`.
bool ParseNode(std::string_view json, NodeDesc& out, std::string& error);
// A scene: { "objects": [ node, ... ] }.
bool ParseScene(std::string_view json, std::vector<NodeDesc>& out, std::string& error);

// Builds the objects of a node tree under `parent` (or at the root of the active scene).
// Components are added and their fields set while the new root is still inactive, so every
// component's OnCreate sees its fields; then the root takes the node's active flag.
GameObject* BuildNode(const NodeDesc& node, Transform* parent = nullptr);

class Prefab : public Asset {
public:
    Prefab(std::string name, NodeDesc root) : root_(std::move(root)) { SetName(std::move(name)); }
    std::string_view kind() const override { return "GameObject"; }
    const NodeDesc& root() const { return root_; }

private:
    NodeDesc root_;
};

// A new copy of the template (named as the template plus "(Clone)", like every copy).
GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr);

}  // namespace orvel
