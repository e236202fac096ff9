/*
 * Turns JSON text into node descriptions and those into game objects. Parsing checks the whole
 * input and throws at the first fault, which ParseNode and ParseScene turn into an error text.
 * Building takes two passes over an inactive root: BuildInto creates the objects, components and
 * plain fields, then ResolveObjectFields fills in the references between objects, which can point
 * anywhere in the finished tree. The descriptions are only read, so one of them can be built many
 * times.
 */
#include "orvel/Prefab.h"

#include <cmath>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "orvel/GameObject.h"
#include "orvel/Log.h"
#include "orvel/OutsideJson.h"

namespace orvel {
namespace {

using json = nlohmann::json;

// Carries a message for the content's author up through the nested parse calls. ParseNode and
// ParseScene catch it as a std::exception, so it does not leave them.
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Numbers are range-checked as JSON numbers, before any conversion: converting one that does
// not fit (1e300 to a float or an int64_t) is undefined, and a layer of 2^32 + 8 would wrap to 8.
float Number(const json& j, const std::string& what) {
    if (!j.is_number()) throw ParseError(what + " must be a number");
    double d = j.get<double>();
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too.
    if (!(std::fabs(d) <= std::numeric_limits<float>::max())) throw ParseError(what + " is out of range (" + j.dump() + ")");
    return float(d);
}

// A whole number that fits an int64_t, written as an integer or as a float without fraction.
std::optional<int64_t> WholeNumber(const json& j) {
    // This test must come first, because is_number_integer is true for unsigned values as well.
    // 9223372036854775808 (2^63) is refused here instead of turning negative in the conversion
    // below.
    if (j.is_number_unsigned()) {
        uint64_t u = j.get<uint64_t>();
        if (u > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return int64_t(u);
    }
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_number_float()) {
        double d = j.get<double>();
        // -2^63 is exact as a double; 2^63 is the first value past the range.
        if (!(d >= -0x1p63 && d < 0x1p63) || d != std::trunc(d)) return std::nullopt;
        return int64_t(d);
    }
    return std::nullopt;
}

Vector3 Vec3(const json& j, const std::string& what) {
    if (!j.is_array() || j.size() != 3) throw ParseError(what + " must be an array of 3 numbers");
    return {Number(j[0], what), Number(j[1], what), Number(j[2], what)};
}

// The number `j` holds when it lies within the range of the field's member.
double InRange(const json& j, const FieldInfo& info, const std::string& what) {
    // The caller must have made sure that `j` is a number, or get throws its own, less helpful
    // error.
    double d = j.get<double>();
    if (!(d >= info.lowest && d <= info.highest)) throw ParseError(what + " is out of range (" + j.dump() + ")");
    return d;
}

FieldValue ToField(const json& j, const FieldInfo& info, const std::string& what) {
    FieldKind kind = info.kind;
    // It always throws; the FieldValue return type only lets it stand in the conditional
    // expressions and return statements below.
    auto fail = [&]() -> FieldValue { throw ParseError(what + " must be a " + std::string(FieldKindName(kind))); };
    switch (kind) {
        case FieldKind::Bool: return j.is_boolean() ? FieldValue(j.get<bool>()) : fail();
        case FieldKind::Int:
            // 3 and 3.0 both give 3. The field's own limits apply afterwards: with a highest value
            // of 255, 300 is whole but still out of range.
            if (auto whole = WholeNumber(j)) {
                InRange(j, info, what);
                return *whole;
            }
            // A float without fraction that WholeNumber refused, such as 1e30, is of the right
            // kind but too large, so the message says so. 2.5 falls through to the wrong-kind
            // message.
            if (j.is_number_float() && j.get<double>() == std::trunc(j.get<double>()))
                throw ParseError(what + " is out of range (" + j.dump() + ")");
            return fail();
        case FieldKind::Float: return j.is_number() ? FieldValue(InRange(j, info, what)) : fail();
        case FieldKind::String: return j.is_string() ? FieldValue(j.get<std::string>()) : fail();
        case FieldKind::Vector2:
            if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return fail();
            return Vector2(Number(j[0], what), Number(j[1], what));
        case FieldKind::Vector3:
            if (!j.is_array() || j.size() != 3) return fail();
            return Vec3(j, what);
        case FieldKind::Color: {
            if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return fail();
            // Three components mean an opaque colour, with alpha 1. The values are checked to fit
            // a float but not limited to 0..1.
            Color c{Number(j[0], what), Number(j[1], what), Number(j[2], what), j.size() == 4 ? Number(j[3], what) : 1.0f};
            return c;
        }
        case FieldKind::StringList: {
            if (!j.is_array()) return fail();
            std::vector<std::string> out;
            for (auto& e : j) {
                if (!e.is_string()) return fail();
                out.push_back(e.get<std::string>());
            }
            return out;
        }
        case FieldKind::FloatList: {
            if (!j.is_array()) return fail();
            std::vector<double> out;
            for (auto& e : j) {
                if (!e.is_number()) return fail();
                // The limits in `info` apply to each element of the list.
                out.push_back(InRange(e, info, what));
            }
            return out;
        }
        case FieldKind::Object:
            // Null is a valid "no object". A path is only stored here with an empty target, since
            // the object it names exists only once the tree is built.
            if (j.is_null()) return ObjectPath{};
            return j.is_string() ? FieldValue(ObjectPath{j.get<std::string>(), {}}) : fail();
    }
    return fail();
}

// Fills `node` from `j` and recurses into its children. `where` is the path of the parent, empty
// for a root, so a child's messages begin like "/Fighter/Sword". Text that came through
// ParseOutsideJson meets the JSON limit earlier: each generation opens two levels, an array and an
// object, so a node at depth 32 would open level 65.
void ParseNodeJson(const json& j, NodeDesc& node, const std::string& where, int depth) {
    if (depth > 64) throw ParseError(where + ": nodes nested deeper than 64");
    if (!j.is_object()) throw ParseError((where.empty() ? "/" : where) + ": a node must be an object");
    // The name is read ahead of the other keys because their messages need it and the loop may
    // reach "active" or "layer" first.
    if (auto n = j.find("name"); n != j.end()) {
        if (!n->is_string()) throw ParseError((where.empty() ? "/" : where) + ": \"name\" must be a string");
        node.name = n->get<std::string>();
    }
    // Every message names the node it is about, the root included ("/Fighter: unknown key ...").
    std::string here = where + "/" + node.name;
    for (auto& [key, value] : j.items()) {
        if (key == "name") {
            continue;  // read above
        } else if (key == "tag") {
            if (!value.is_string()) throw ParseError(here + ": \"tag\" must be a string");
            node.tag = value.get<std::string>();
        } else if (key == "layer") {
            // Stricter than an Int field: 8.0 is refused because it is written as a float. The
            // range is tested on the int64_t, before the narrowing to int.
            auto layer = value.is_number_integer() ? WholeNumber(value) : std::nullopt;
            if (!layer || *layer < 0 || *layer > 31) throw ParseError(here + ": \"layer\" must be an integer 0..31");
            node.layer = int(*layer);
        } else if (key == "active") {
            if (!value.is_boolean()) throw ParseError(here + ": \"active\" must be true or false");
            node.active = value.get<bool>();
        } else if (key == "position") node.position = Vec3(value, here + ": \"position\"");
        else if (key == "rotation") node.rotation = Vec3(value, here + ": \"rotation\"");
        else if (key == "scale") node.scale = Vec3(value, here + ": \"scale\"");
        else if (key == "components" || key == "children") {
            // Only the shape is checked here and the contents are read after the loop, so an
            // unknown key of this node is reported before any fault inside its components or
            // children.
            if (!value.is_array()) throw ParseError(here + ": \"" + key + "\" must be an array");
        } else {
            throw ParseError(here + ": unknown key \"" + key + "\"");
        }
    }
    if (auto it = j.find("components"); it != j.end()) {
        for (auto& cj : *it) {
            if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                throw ParseError(here + ": a component needs a \"type\" name");
            std::string typeName = cj["type"].get<std::string>();
            const ComponentType* type = ComponentTypes::Find(typeName);
            // A registered type without an `add` function cannot be put on an object, so it counts
            // as unknown. BuildInto relies on this and calls `add` unchecked.
            if (!type || !type->add) throw ParseError(here + ": unknown component type \"" + typeName + "\"");
            ComponentDesc desc{type, {}};
            if (auto e = cj.find("enabled"); e != cj.end()) {
                if (!e->is_boolean()) throw ParseError(here + ": \"enabled\" of " + typeName + " must be true or false");
                desc.enabled = e->get<bool>();
            }
            if (auto f = cj.find("fields"); f != cj.end()) {
                if (!f->is_object()) throw ParseError(here + ": \"fields\" of " + typeName + " must be an object");
                for (auto& [fieldName, fieldValue] : f->items()) {
                    const FieldInfo* info = type->FindField(fieldName);
                    if (!info) throw ParseError(here + ": " + typeName + " has no field \"" + fieldName + "\"");
                    // The value is converted and range-checked now, so that building can hand it
                    // to the setter as it is. The description keeps a pointer to the FieldInfo,
                    // which must therefore outlive it.
                    desc.fields.emplace_back(info, ToField(fieldValue, *info, here + ": " + typeName + "." + fieldName));
                }
            }
            node.components.push_back(std::move(desc));
        }
    }
    if (auto it = j.find("children"); it != j.end()) {
        for (auto& child : *it) {
            NodeDesc c;
            ParseNodeJson(child, c, here, depth + 1);
            node.children.push_back(std::move(c));
        }
    }
}

// The second pass, run once the whole tree under `root` exists, since a field can name an object
// that is created after its own. Paths start at `root`, not at the object that holds the field.
void ResolveObjectFields(const NodeDesc& node, GameObject& root, GameObject& go) {
    // Descriptions and components are paired by index, as are the children below, so BuildInto
    // must go on adding them in the order of the description. The double bound stops at the
    // shorter list.
    for (size_t i = 0; i < node.components.size() && i < go.components().size(); ++i) {
        Component& c = *go.components()[i];
        for (auto& [info, value] : node.components[i].fields) {
            if (info->kind != FieldKind::Object) continue;
            // Works on a copy, so the description keeps its bare path and the target belongs to
            // this instance alone.
            ObjectPath resolved = std::get<ObjectPath>(value);
            if (!resolved.path.empty()) {
                // "." names the root itself; any other path is looked up from the root's
                // transform.
                Transform* t = resolved.path == "." ? &root.transform() : root.transform().Find(resolved.path);
                if (t) resolved.target = t->gameObject().id();
                else
                    Log::Warning("\"" + go.name() + "\": " + info->name + " refers to \"" + resolved.path +
                                 "\", which is not in \"" + root.name() + "\"");
            }
            // Set in every case: an empty path or one that was not found (after the warning) gives
            // the field a value without a target.
            info->set(c, resolved);
        }
    }
    for (size_t i = 0; i < node.children.size() && i < go.transform().childCount(); ++i)
        ResolveObjectFields(node.children[i], root, go.transform().GetChild(i)->gameObject());
}

// The first pass: fills an object that already exists, then creates its children depth-first. The
// name and active state of `go` are left to the caller, which is why the loop below sets them for
// each child.
void BuildInto(const NodeDesc& node, GameObject& go) {
    go.SetTag(node.tag);
    go.SetLayer(node.layer);
    go.transform().SetLocalPosition(node.position);
    go.transform().SetLocalEulerAngles(node.rotation);
    go.transform().SetLocalScale(node.scale);
    for (auto& cd : node.components) {
        Component* c = cd.type->add(go);
        if (!c) continue;
        // References wait for ResolveObjectFields, as their targets may not have been created yet.
        for (auto& [info, value] : cd.fields)
            if (info->kind != FieldKind::Object) info->set(*c, value);
        // Disabling comes after the plain fields are set; object fields follow later, on a
        // component that is already disabled.
        if (!cd.enabled) c->SetEnabled(false);
    }
    for (auto& child : node.children) {
        GameObject* kid = GameObject::Create(child.name, &go.transform());
        kid->SetActive(child.active);
        BuildInto(child, *kid);
    }
}

}  // namespace

// On success `out` is replaced and `error` is empty. On failure `out` keeps its old value and
// `error` says why.
bool ParseNode(std::string_view text, NodeDesc& out, std::string& error) {
    json j = ParseOutsideJson<json>(text, error);
    // Covers bad syntax, numbers that overflow and nesting beyond the limit; the text after the
    // prefix tells them apart.
    if (j.is_discarded()) {
        error = "not valid JSON: " + error;
        return false;
    }
    try {
        NodeDesc node;
        ParseNodeJson(j, node, "", 0);
        out = std::move(node);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

// All or nothing: one faulty object rejects the scene and leaves `out` as it was. An empty
// "objects" array is a valid scene without nodes.
bool ParseScene(std::string_view text, std::vector<NodeDesc>& out, std::string& error) {
    json j = ParseOutsideJson<json>(text, error);
    if (j.is_discarded()) {
        error = "not valid JSON: " + error;
        return false;
    }
    if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array()) {
        error = "a scene is an object with an \"objects\" array";
        return false;
    }
    try {
        std::vector<NodeDesc> nodes;
        for (auto& n : j["objects"]) {
            NodeDesc node;
            // Each object starts as a root of its own, so the paths in messages begin at its name,
            // without its index in the array.
            ParseNodeJson(n, node, "", 0);
            nodes.push_back(std::move(node));
        }
        out = std::move(nodes);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

// The name is passed separately from the node because Instantiate changes it. Returns the new
// root.
static GameObject* Build(const NodeDesc& node, std::string name, Transform* parent) {
    GameObject* go = GameObject::Create(std::move(name), parent);
    // The root stays inactive until both passes are done, so its described state takes effect only
    // when the fields and references are set.
    go->SetActive(false);
    BuildInto(node, *go);
    // The same object is passed as root and as starting point: references are searched for within
    // the tree just built, not in the parent or the rest of the scene.
    ResolveObjectFields(node, *go, *go);
    go->SetActive(node.active);
    return go;
}

GameObject* BuildNode(const NodeDesc& node, Transform* parent) { return Build(node, node.name, parent); }

// A prefab whose root is "Fighter" yields "Fighter(Clone)". Each copy resolves its paths in its
// own tree, so two copies do not refer to each other's objects.
GameObject* Instantiate(const Prefab& prefab, Transform* parent) {
    return Build(prefab.root(), prefab.root().name + "(Clone)", parent);
}

}  // namespace orvel
