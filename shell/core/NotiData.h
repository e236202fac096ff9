/*
 * Pairs an event name with a type-erased payload, the form in which ThreadManager passes results
 * to callbacks.
 */
#pragma once
#include <any>
#include <string>

struct NotiData {
    NotiData(std::string name, std::any param) : evName(std::move(name)), evParam(std::move(param)) {}
    std::string evName;
    std::any evParam;
};
