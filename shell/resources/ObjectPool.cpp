/*
 * Reuses idle copies of a template and clones new ones when none is left. Spawn takes from the
 * front of items and TakeBack appends at the end, so the copy that has been idle longest goes out
 * first. The count of existing copies rises here with each clone and falls in PoolItem::OnDestroy.
 * Preload runs as a sequence from OnStart and goes through Spawn and PoolManager::Put like other
 * users of the pool.
 */
#include "shell/resources/ObjectPool.h"

#include <vector>

#include "shell/resources/PoolItem.h"
#include "shell/resources/PoolManager.h"

using orvel::GameObject;

GameObject* ObjectPool::Spawn(bool IsActive) {
    while (!items.empty()) {
        // An idle copy can be destroyed from outside while its entry stays in the list, so the
        // entry is removed first and a dead one is skipped.
        PoolItem* item = items.front().Get();
        items.pop_front();
        if (!item || item->isDestroy || item->IsDestroying() || item->gameObject().IsDestroying()) continue;
        item->inPool = false;
        orvel::Transform& t = item->transform();
        if (GameObject* templ = prefab.Get()) {
            t.SetLocalScale(templ->transform().localScale());
            t.SetLocalRotation(templ->transform().localRotation());
            t.SetLocalPosition(templ->transform().localPosition());
        } else if (prefabAsset) {
            const orvel::NodeDesc& root = prefabAsset->root();
            t.SetLocalScale(root.scale);
            t.SetLocalRotation(orvel::QuaternionFromEuler(root.rotation));
            t.SetLocalPosition(root.position);
        }
        // TakeBack switched the copy off, so only the active case needs work. The pose is set
        // before this, so the copy wakes up in place.
        if (IsActive && !item->gameObject().activeSelf()) item->gameObject().SetActive(true);
        return &item->gameObject();
    }
    GameObject* copy = nullptr;
    if (GameObject* templ = prefab.Get())
        copy = orvel::Instantiate(*templ, &transform());
    else if (prefabAsset)
        copy = orvel::Instantiate(*prefabAsset, &transform());
    if (!copy) return nullptr;  // the template is gone
    auto* item = copy->AddComponent<PoolItem>();
    item->pool = this;
    objectCount++;
    // A copy of an inactive template is inactive too; asked for an active one, it is switched on.
    if (copy->activeSelf() != IsActive) copy->SetActive(IsActive);
    // A clone made for a caller also counts towards the preload: with 3 to go, one early request
    // leaves 2 for Preload.
    if (preloadCount > 0) preloadCount--;
    return copy;
}

void ObjectPool::TakeBack(PoolItem* item) {
    if (!item || item->inPool || item->isDestroy) return;
    // Tested before adding: with a limit of 10 and 10 copies idle, the eleventh is destroyed. Its
    // flag is set at once so that a second return is ignored.
    if (Count() >= limitSize) {
        item->isDestroy = true;
        orvel::Destroy(&item->gameObject());
        return;
    }
    items.emplace_back(item);
    item->inPool = true;
    item->transform().SetParent(&transform(), false);
    item->transform().SetLocalPosition(orvel::Vector3(0, 0, 0));
    if (item->gameObject().activeSelf()) item->gameObject().SetActive(false);
}

void ObjectPool::OnStart() { StartSequence(Preload()); }

orvel::Sequence ObjectPool::Preload() {
    co_await orvel::EndOfFrame{};
    std::vector<orvel::Ref<GameObject>> made;  // newest first
    while (preloadCount > 0) {
        GameObject* copy = Spawn(true);
        if (!copy) break;  // no template left to clone
        // The copies are held back until the loop ends. If each one went idle right away, the next
        // Spawn would hand it out again instead of cloning.
        made.insert(made.begin(), copy);
        copy->SetActive(false);
        co_await orvel::EndOfFrame{};
    }
    for (auto& copy : made)
        if (GameObject* go = copy.Get()) PoolManager::Put(go);
}

void ObjectPool::OnDestroy() {
    items.clear();
    prefab.Reset();
    prefabAsset.reset();
}
