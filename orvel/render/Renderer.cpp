/*
 * Keeps a renderer's materials in one list, shared_, with instanced_ telling whether its entries
 * count as shared assets or as this renderer's own. The shared setters clear the flag; the first
 * materials() call after that copies the non-null entries in place and sets it. Content fills the
 * list through a field of shader names registered here.
 */
#include "orvel/render/Renderer.h"

#include "orvel/ComponentTypes.h"
#include "orvel/assets/Shader.h"

namespace orvel {

void Renderer::SetSharedMaterials(std::vector<MaterialPtr> materials) {
    shared_ = std::move(materials);
    instanced_ = false;
}

void Renderer::SetSharedMaterial(MaterialPtr material) {
    if (shared_.empty()) shared_.push_back(std::move(material));
    else shared_[0] = std::move(material);
    instanced_ = false;
}

const std::vector<MaterialPtr>& Renderer::materials() {
    if (!instanced_) {
        // Each copy takes the place of its pointer in the list, so other renderers holding the
        // original are unaffected. A material in two slots becomes two separate copies.
        for (auto& m : shared_)
            if (m) m = std::make_shared<Material>(*m);
        instanced_ = true;
    }
    return shared_;
}

void Renderer::SetMaterials(std::vector<MaterialPtr> materials) {
    shared_ = std::move(materials);
    // These count as the renderer's own already, so materials() returns them uncopied.
    instanced_ = true;
}

MaterialPtr Renderer::material() {
    auto& all = materials();
    return all.empty() ? nullptr : all[0];
}

void Renderer::SetMaterial(MaterialPtr material) {
    // Called for its effect: it sets the flag, so that the material stored next is kept as given
    // and not copied by a later call.
    materials();
    if (shared_.empty()) shared_.push_back(std::move(material));
    else shared_[0] = std::move(material);
}

void Renderer::RegisterTypes() {
    // Content names a renderer's materials by their shaders; each gets a fresh material.
    ComponentTypes::Register<Renderer>("Renderer")
        .Field("sortingOrder", &Renderer::sortingOrder)
        .Field("castShadows", &Renderer::castShadows)
        .Field("receiveShadows", &Renderer::receiveShadows)
        .Field("lightmapIndex", &Renderer::lightmapIndex)
        .Field(FieldInfo{"materials", FieldKind::StringList,
                         [](const Component& c) {
                             std::vector<std::string> names;
                             // A null slot gives an empty name, so the names keep the slots'
                             // indices.
                             for (auto& m : static_cast<const Renderer&>(c).sharedMaterials()) names.push_back(m ? m->shaderName() : "");
                             return FieldValue(names);
                         },
                         [](Component& c, const FieldValue& v) {
                             std::vector<MaterialPtr> materials;
                             for (auto& shader : std::get<std::vector<std::string>>(v)) {
                                 auto found = Shader::Find(shader);
                                 // An unknown shader still gives a material that remembers the name.
                                 if (!found) found = std::make_shared<Shader>(shader, shader, false);
                                 materials.push_back(std::make_shared<Material>(found));
                             }
                             static_cast<Renderer&>(c).SetSharedMaterials(std::move(materials));
                         }});
    ComponentTypes::Register<MeshRenderer>("MeshRenderer").Base<Renderer>();
    ComponentTypes::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer").Base<Renderer>();
}

}  // namespace orvel
