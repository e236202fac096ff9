#pragma once
// The analytics event codes. The shell sends the start-up and update events itself; the scripts
// send the rest through the exported MTAProxy.
struct MTAType {
    static constexpr int MTA_TYPE_START_GAME = 1;
    static constexpr int MTA_TYPE_RESOURCE_DOWNLOAD_START = 2;
    static constexpr int MTA_TYPE_RESOURCE_DOWNLOAD_END = 3;
    static constexpr int MTA_TYPE_REGISERT = 4;
    static constexpr int MTA_TYPE_SDK_LOGIN = 5;
    static constexpr int MTA_TYPE_CREATE_ROLE = 6;
    static constexpr int MTA_TYPE_FIRST_CHARGED = 7;
    static constexpr int MTA_TYPE_JOIN_GUILD = 8;
    static constexpr int MTA_TYPE_FINISHI_TASK = 9;
    static constexpr int MTA_TYPE_LEVELUP = 10;
    static constexpr int MTA_TYPE_REALM_LEVELUP = 11;
    static constexpr int MTA_TYPE_CHOOSE_JOB = 12;
    static constexpr int MTA_TYPE_COSTUM_EVENT = 13;
    static constexpr int MTA_TYPE_SPLASH_START_REQUESTED = 14;
    static constexpr int MTA_TYPE_VERSION_CHECKED = 15;
    static constexpr int MTA_TYPE_RESOURCE_SERVER_VISIT_REQUESTED = 16;
    static constexpr int MTA_TYPE_RESOURCE_LOADING = 17;
    static constexpr int MTA_TYPE_RESOURCE_UPDATE_START = 18;
    static constexpr int MTA_TYPE_RESOURCE_UPDATE_FINISH = 19;
    static constexpr int MTA_TYPE_SERVER_LIST = 20;
    static constexpr int MTA_TYPE_SERVER_LOGIN = 21;
    static constexpr int MTA_TYPE_ROLE_LOGIN_START = 22;
    static constexpr int MTA_TYPE_ROLE_LOGIN_FINISH = 23;
    static constexpr int MTA_TYPE_ROLE_LOGOUT = 24;
    static constexpr int MTA_TYPE_APP_BACKGROUND = 25;
    static constexpr int MTA_TYPE_APP_FOREGROUND = 26;
    static constexpr int MTA_TYPE_PREMIUM_GIFT = 27;
    static constexpr int MTA_TYPE_SDK_ACTIVATED_AFTER_EVENT = 28;
    static constexpr int MTA_TYPE_VIP_LEVELUP = 29;
    // New content failed its starts and the shell went back to the last content that started well.
    static constexpr int MTA_TYPE_CONTENT_ROLLED_BACK = 30;
};
