#pragma once
// Reading JSON that comes from outside (content, configuration, downloads): every fault is an
// error text, never an exception, and nesting is bounded, since copies and dump() of a value
// recurse once per level and 20,000 nested arrays would overflow the stack.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvel {

constexpr int kMaxJsonDepth = 64;

// Empty when the arrays and objects of `text` nest at most kMaxJsonDepth deep, else the error.
std::string CheckJsonDepth(std::string_view text);

// The parsed value; on a syntax error, a number beyond a double or too deep nesting, a discarded
// value with `error` set ("[json.exception.out_of_range.406] number overflow parsing '3E311'").
template <class Json>
Json ParseOutsideJson(std::string_view text, std::string& error) {
    error = CheckJsonDepth(text);
    if (error.empty()) {
        try {
            return Json::parse(text);
        } catch (const typename Json::exception& e) {
            error = e.what();
        }
    }
    return Json(Json::value_t::discarded);
}

}  // namespace orvel
