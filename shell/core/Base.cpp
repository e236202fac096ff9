#include "shell/core/Base.h"

#include "shell/core/AppFacade.h"
#include "shell/core/FrameworkController.h"
#include "shell/core/ManagerName.h"
#include "shell/core/ManagerTypes.h"

AppFacade& Base::facade() {
    if (!m_Facade) m_Facade = &AppFacade::Instance();
    return *m_Facade;
}

template <class T>
T* Base::Cached(orvel::Ref<T>& cache, const char* name) {
    if (!cache) cache = facade().GetManager<T>(name);
    return cache.Get();
}

LuaManager* Base::LuaMgr() { return Cached(m_LuaMgr, ManagerName::Lua); }
ResourceManager* Base::ResMgr() { return Cached(m_ResMgr, ManagerName::Resource); }
NetworkManager* Base::NetMgr() { return Cached(m_NetMgr, ManagerName::Network); }
SoundManager* Base::SoundMgr() { return Cached(m_SoundMgr, ManagerName::Sound); }
TimerManager* Base::TimerMgr() { return Cached(m_TimerMgr, ManagerName::Timer); }
ThreadManager* Base::ThreadMgr() { return Cached(m_ThreadMgr, ManagerName::Thread); }
ObjectPoolManager* Base::ObjPoolMgr() { return Cached(m_ObjectPoolMgr, ManagerName::ObjectPool); }
DownloadManager* Base::DownloadMgr() { return Cached(m_DownloadMgr, ManagerName::DownloadMgr); }

void Base::RegisterMessage(View& view, const std::vector<std::string>& messages) {
    if (!messages.empty()) FrameworkController::Instance().RegisterViewCommand(view, messages);
}

void Base::RemoveMessage(View& view, const std::vector<std::string>& messages) {
    if (!messages.empty()) FrameworkController::Instance().RemoveViewCommand(view, messages);
}
