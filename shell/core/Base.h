#pragma once
// Base of the shell's scene components: lazy access to the facade and to the managers by their
// registry names. Each cached manager is looked up again once it has been destroyed.
// The framework knows the managers by name only: each typed accessor is defined beside its
// manager's class (LuaMgr in shell/script/LuaManager.cpp, ...), where the type is complete.
#include <string>
#include <vector>

#include "orvel/Component.h"
#include "orvel/Object.h"

class AppFacade;
class View;
class LuaManager;
class ResourceManager;
class NetworkManager;
class SoundManager;
class TimerManager;
class ThreadManager;
class ObjectPoolManager;
class DownloadManager;

class Base : public orvel::Component {
public:
    // The accessors are named after their caches: a member named like its manager class would
    // hide that class in every derived manager.
    AppFacade& facade();
    LuaManager* LuaMgr();
    ResourceManager* ResMgr();
    NetworkManager* NetMgr();
    SoundManager* SoundMgr();
    TimerManager* TimerMgr();
    ThreadManager* ThreadMgr();
    ObjectPoolManager* ObjPoolMgr();
    DownloadManager* DownloadMgr();

protected:
    // Subscribe or unsubscribe `view` for the names; an empty list does nothing.
    void RegisterMessage(View& view, const std::vector<std::string>& messages);
    void RemoveMessage(View& view, const std::vector<std::string>& messages);

private:
    orvel::Object* FindManager(const char* name);
    template <class T>
    T* Cached(orvel::Ref<T>& cache, const char* name) {
        if (!cache) cache = dynamic_cast<T*>(FindManager(name));
        return cache.Get();
    }

    AppFacade* m_Facade = nullptr;
    orvel::Ref<LuaManager> m_LuaMgr;
    orvel::Ref<ResourceManager> m_ResMgr;
    orvel::Ref<NetworkManager> m_NetMgr;
    orvel::Ref<SoundManager> m_SoundMgr;
    orvel::Ref<TimerManager> m_TimerMgr;
    orvel::Ref<ThreadManager> m_ThreadMgr;
    orvel::Ref<ObjectPoolManager> m_ObjectPoolMgr;
    orvel::Ref<DownloadManager> m_DownloadMgr;
};
