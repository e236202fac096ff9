#pragma once
// The registry of component types by name, each with one description of its fields. Content
// loading (prefabs, scenes) and the script export both read fields through this description.
//
//   orvel::ComponentTypes::Register<Main>("Main")
//       .Field("designWidth", &Main::designWidth)
//       .Field("designHeight", &Main::designHeight);
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "orvel/Component.h"
#include "orvel/Math.h"

namespace orvel {

// A reference from one field to another object of the same prefab or scene, by path from the
// template's root ("" is the root itself, "Body/Head" a descendant). When the copy is built,
// `target` is the object found there (none when the path is empty or absent).
struct ObjectPath {
    std::string path;
    ObjectId target;
    bool operator==(const ObjectPath&) const = default;
};

enum class FieldKind { Bool, Int, Float, String, Vector2, Vector3, Color, StringList, FloatList, Object };

using FieldValue = std::variant<bool, int64_t, double, std::string, Vector2, Vector3, Color,
                                std::vector<std::string>, std::vector<double>, ObjectPath>;

std::string_view FieldKindName(FieldKind kind);

struct FieldInfo {
    std::string name;
    FieldKind kind;
    std::function<FieldValue(const Component&)> get;
    std::function<void(Component&, const FieldValue&)> set;  // value already of `kind`
    // What a number (or each number of a list) must lie in to fit the member; content beyond it
    // fails to load instead of wrapping or overflowing.
    double lowest = -std::numeric_limits<double>::max();
    double highest = std::numeric_limits<double>::max();
};

struct ComponentType {
    std::string name;
    std::type_index type;
    const ComponentType* base = nullptr;  // the registered base type, if any
    std::function<Component*(GameObject&)> add;
    std::vector<FieldInfo> fields;

    const FieldInfo* FindField(std::string_view field) const;  // base fields included
    bool IsA(std::string_view typeName) const;                 // this type or a base
};

namespace detail {
template <class M> struct FieldKindOf;
template <> struct FieldKindOf<bool> { static constexpr FieldKind kind = FieldKind::Bool; };
template <> struct FieldKindOf<int> { static constexpr FieldKind kind = FieldKind::Int; };
template <> struct FieldKindOf<int64_t> { static constexpr FieldKind kind = FieldKind::Int; };
template <> struct FieldKindOf<float> { static constexpr FieldKind kind = FieldKind::Float; };
template <> struct FieldKindOf<double> { static constexpr FieldKind kind = FieldKind::Float; };
template <> struct FieldKindOf<std::string> { static constexpr FieldKind kind = FieldKind::String; };
template <> struct FieldKindOf<Vector2> { static constexpr FieldKind kind = FieldKind::Vector2; };
template <> struct FieldKindOf<Vector3> { static constexpr FieldKind kind = FieldKind::Vector3; };
template <> struct FieldKindOf<Color> { static constexpr FieldKind kind = FieldKind::Color; };
template <> struct FieldKindOf<std::vector<std::string>> { static constexpr FieldKind kind = FieldKind::StringList; };
template <> struct FieldKindOf<std::vector<float>> { static constexpr FieldKind kind = FieldKind::FloatList; };
template <> struct FieldKindOf<std::vector<double>> { static constexpr FieldKind kind = FieldKind::FloatList; };

// The range of the numbers a member of type M holds (for a list, of its elements).
template <class M> struct NumberOf { using type = M; };
template <class E> struct NumberOf<std::vector<E>> { using type = E; };
template <class M>
std::pair<double, double> RangeOf() {
    using N = typename NumberOf<M>::type;
    if constexpr (std::is_arithmetic_v<N> && !std::is_same_v<N, bool>)
        return {double(std::numeric_limits<N>::lowest()), double(std::numeric_limits<N>::max())};
    else
        return {-std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
}

template <class M>
FieldValue ToFieldValue(const M& v) {
    if constexpr (std::is_same_v<M, int> || std::is_same_v<M, int64_t>) return int64_t(v);
    else if constexpr (std::is_same_v<M, float> || std::is_same_v<M, double>) return double(v);
    else if constexpr (std::is_same_v<M, std::vector<float>>) return std::vector<double>(v.begin(), v.end());
    else return v;
}
template <class M>
M FromFieldValue(const FieldValue& v) {
    if constexpr (std::is_same_v<M, int> || std::is_same_v<M, int64_t>) return M(std::get<int64_t>(v));
    else if constexpr (std::is_same_v<M, float> || std::is_same_v<M, double>) return M(std::get<double>(v));
    else if constexpr (std::is_same_v<M, std::vector<float>>) {
        auto& d = std::get<std::vector<double>>(v);
        return std::vector<float>(d.begin(), d.end());
    } else return std::get<M>(v);
}
}  // namespace detail

class ComponentTypes {
public:
    template <class T>
    class Builder {
    public:
        explicit Builder(ComponentType& type) : type_(type) {}
        template <class M>
        Builder& Field(std::string name, M T::*member) {
            auto [lowest, highest] = detail::RangeOf<M>();
            type_.fields.push_back(FieldInfo{
                std::move(name), detail::FieldKindOf<M>::kind,
                [member](const Component& c) { return detail::ToFieldValue(static_cast<const T&>(c).*member); },
                [member](Component& c, const FieldValue& v) { static_cast<T&>(c).*member = detail::FromFieldValue<M>(v); },
                lowest, highest});
            return *this;
        }
        // A field reached through accessors (properties, object references).
        Builder& Field(FieldInfo info) {
            type_.fields.push_back(std::move(info));
            return *this;
        }
        // A reference to another object of the same template or scene (an ObjectPath in content).
        Builder& ObjectField(std::string name, Ref<GameObject> T::*member) {
            type_.fields.push_back(FieldInfo{
                std::move(name), FieldKind::Object,
                [member](const Component& c) { return FieldValue(ObjectPath{"", (static_cast<const T&>(c).*member).id()}); },
                [member](Component& c, const FieldValue& v) {
                    static_cast<T&>(c).*member = ResolveObject(std::get<ObjectPath>(v).target);
                }});
            return *this;
        }
        template <class B>
        Builder& Base() {
            type_.base = ComponentTypes::Find(typeid(B));
            return *this;
        }

    private:
        ComponentType& type_;
    };

    // Registering a name twice replaces the earlier type (tests re-register freely). A type
    // registered while an engine is current is that engine's (each engine of a process has its own).
    template <class T>
    static Builder<T> Register(std::string name) {
        static_assert(std::is_base_of_v<Component, T>);
        ComponentType& type = Add(ComponentType{std::move(name), typeid(T), nullptr, nullptr, {}});
        if constexpr (std::is_default_constructible_v<T>)
            type.add = [](GameObject& go) -> Component* { return AddTo<T>(go); };
        return Builder<T>(type);
    }

    static const ComponentType* Find(std::string_view name);
    static const ComponentType* Find(const std::type_index& type);
    // The live scene object with this id, or null.
    static GameObject* ResolveObject(ObjectId id);
    static std::vector<const ComponentType*> All();

private:
    static ComponentType& Add(ComponentType type);
    template <class T>
    static Component* AddTo(GameObject& go);
};

}  // namespace orvel

#include "orvel/GameObject.h"

template <class T>
orvel::Component* orvel::ComponentTypes::AddTo(GameObject& go) {
    return go.AddComponent<T>();
}
