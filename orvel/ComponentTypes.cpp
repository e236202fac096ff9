/*
 * Keeps the descriptions of component types in two levels of registry, one per engine and one for
 * the process. Registration writes to the current engine's registry, or to the process's when no
 * engine is current. Look-ups try the engine first, so its types hide process types of the same
 * name.
 */
#include "orvel/ComponentTypes.h"

#include "orvel/Engine.h"
#include "orvel/GameObject.h"

#include <map>
#include <mutex>

namespace orvel {
namespace {

struct TypeRegistry {
    std::mutex mutex;
    // Owns the descriptions. Each sits behind a pointer, so its address stays the same as the map
    // grows, and std::less<> allows look-up by string_view without building a string.
    std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> byName;
    // Points into byName. A class registered under two names is found here as the later one.
    std::map<std::type_index, ComponentType*> byType;
};

// Types registered outside any engine (program set-up, tests).
TypeRegistry& ProcessRegistry() {
    static TypeRegistry registry;
    return registry;
}

// Each engine registers the types it knows (InstallShell) in a registry of its own, so that one
// engine's registration never rewrites a type another engine's thread is reading; look-ups fall
// back to the process's.
TypeRegistry& Registry() {
    Engine* engine = Engine::CurrentOrNull();
    return engine ? engine->Statics<TypeRegistry>() : ProcessRegistry();
}

// Null without an engine, so that look-ups do not search the process registry twice.
TypeRegistry* EngineRegistry() {
    Engine* engine = Engine::CurrentOrNull();
    return engine ? &engine->Statics<TypeRegistry>() : nullptr;
}

}  // namespace

std::string_view FieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::Bool: return "bool";
        case FieldKind::Int: return "int";
        case FieldKind::Float: return "float";
        case FieldKind::String: return "string";
        case FieldKind::Vector2: return "vector2";
        case FieldKind::Vector3: return "vector3";
        case FieldKind::Color: return "color";
        case FieldKind::StringList: return "string list";
        case FieldKind::FloatList: return "number list";
        case FieldKind::Object: return "object";
    }
    return "?";
}

const FieldInfo* ComponentType::FindField(std::string_view field) const {
    // The type's own fields come before those of its base, so a derived field hides a base field
    // of the same name.
    for (const ComponentType* t = this; t; t = t->base)
        for (auto& f : t->fields)
            if (f.name == field) return &f;
    return nullptr;
}

bool ComponentType::IsA(std::string_view typeName) const {
    for (const ComponentType* t = this; t; t = t->base)
        if (t->name == typeName) return true;
    return false;
}

ComponentType& ComponentTypes::Add(ComponentType type) {
    auto& r = Registry();
    std::lock_guard lock(r.mutex);
    auto owned = std::make_unique<ComponentType>(std::move(type));
    ComponentType* raw = owned.get();
    // A replaced type loses its old fields, base and add function; Register and its builder fill
    // them in again through the returned reference. The old byType entry has to go before the
    // overwrite, while the old type index can still be read.
    auto it = r.byName.find(raw->name);
    if (it != r.byName.end()) {
        // Replace in place so that pointers held by content descriptions stay valid.
        r.byType.erase(it->second->type);
        *it->second = std::move(*owned);
        // The new content now lives in the old object, and owned is about to be destroyed.
        raw = it->second.get();
    } else {
        r.byName.emplace(raw->name, std::move(owned));
    }
    r.byType[raw->type] = raw;
    return *raw;
}

// Null both for an unknown id and for an object that is not a GameObject.
GameObject* ComponentTypes::ResolveObject(ObjectId id) { return dynamic_cast<GameObject*>(Object::Find(id)); }

const ComponentType* ComponentTypes::Find(std::string_view name) {
    for (TypeRegistry* r : {EngineRegistry(), &ProcessRegistry()}) {
        if (!r) continue;
        std::lock_guard lock(r->mutex);
        if (auto it = r->byName.find(name); it != r->byName.end()) return it->second.get();
    }
    return nullptr;
}

const ComponentType* ComponentTypes::Find(const std::type_index& type) {
    for (TypeRegistry* r : {EngineRegistry(), &ProcessRegistry()}) {
        if (!r) continue;
        std::lock_guard lock(r->mutex);
        if (auto it = r->byType.find(type); it != r->byType.end()) return it->second;
    }
    return nullptr;
}

std::vector<const ComponentType*> ComponentTypes::All() {
    std::vector<const ComponentType*> out;
    TypeRegistry* engine = EngineRegistry();
    if (engine) {
        std::lock_guard lock(engine->mutex);
        for (auto& [name, t] : engine->byName) out.push_back(t.get());
    }
    // If the engine has Main and the process has Main and Menu, the result is the engine's Main
    // followed by the process's Menu.
    auto& process = ProcessRegistry();
    std::lock_guard lock(process.mutex);
    for (auto& [name, t] : process.byName)
        if (!engine || !engine->byName.count(name)) out.push_back(t.get());
    return out;
}

}  // namespace orvel
