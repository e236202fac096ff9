/*
 * Central keys for manager lookups, as in Cached(m_ThreadMgr, ManagerName::Thread), so that
 * callers share one spelling instead of repeating string literals.
 */
#pragma once
// Registry names of the managers. The timer manager's name is "TimeManager".
struct ManagerName {
    static constexpr const char* Lua = "LuaManager";
    static constexpr const char* Game = "GameManager";
    static constexpr const char* Timer = "TimeManager";
    static constexpr const char* Sound = "SoundManager";
    static constexpr const char* Panel = "PanelManager";
    static constexpr const char* Network = "NetworkManager";
    static constexpr const char* Resource = "ResourceManager";
    static constexpr const char* Thread = "ThreadManager";
    static constexpr const char* ObjectPool = "ObjectPoolManager";
    static constexpr const char* DownloadMgr = "DownloadManager";
    // Unlike the names above, this one has no "Manager" suffix, so a key can't be built by
    // appending it.
    static constexpr const char* BugReport = "BugReport";
};
