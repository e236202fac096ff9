#pragma once
// Writes ".orvel3d" bundles (the content builder and tests). Output is reproducible: entries are
// sorted, timestamps and attributes fixed, so the same content gives the same bytes.
//
//   orvel::BundleWriter w("actor/hero.orvel3d");
//   w.AddAsset("Hero.prefab", prefabJson);
//   w.AddScene("main", sceneJson);
//   w.AddNavMesh("main", navMeshBytes);   // optional
//   if (!w.Write(path, error)) ...
#include <map>
#include <string>

namespace orvel {

class BundleWriter {
public:
    explicit BundleWriter(std::string bundleName) : bundleName_(std::move(bundleName)) {}

    // `fileName` ("Hero.prefab") becomes the entry "assets/Hero.prefab"; its kind comes from the
    // extension. False when the name is unsafe or already added.
    bool AddAsset(const std::string& fileName, std::string bytes);
    // A scene description (JSON {"objects": [...]}) under its scene name.
    bool AddScene(const std::string& sceneName, std::string json);
    // The navigation mesh of an added scene (NavMeshData bytes), loaded with the scene.
    bool AddNavMesh(const std::string& sceneName, std::string bytes);

    // Entries stored as they are rather than deflated: a small change of the sources then makes a
    // small change of the bundle's bytes, so a binary patch of it stays small.
    void SetStored(bool stored) { stored_ = stored; }

    // Writes the archive through a temporary file beside `path`, then renames it into place.
    bool Write(const std::string& path, std::string& error) const;

    const std::string& bundleName() const { return bundleName_; }

private:
    std::string bundleName_;
    bool stored_ = false;
    std::map<std::string, std::string> assets_;  // file name -> bytes
    std::map<std::string, std::string> scenes_;  // scene name -> JSON
    std::map<std::string, std::string> navMeshes_;  // scene name -> navigation mesh
};

}  // namespace orvel
