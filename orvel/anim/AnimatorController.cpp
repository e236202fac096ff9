/*
 * Turns the JSON form of an animator controller into an AnimatorController and looks controllers
 * up by name. Parse hands the document to ParseInto, which fills the lists in dependency order:
 * clips before the states that play them, states and parameters before the transitions that store
 * their indices. Reader checks members on the way and keeps the first error. Find looks among the
 * controllers given to Remember, then among those it read itself, and last in the app's package on
 * disk. Both maps hang on the current engine; without one, Find gives null.
 */
#include "orvel/anim/AnimatorController.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/OutsideJson.h"

namespace orvel {
namespace {

using Json = nlohmann::json;

struct ControllerRegistry {
    // Weak, so being remembered doesn't keep a controller alive; an entry whose controller is gone
    // fails to lock and Find moves on.
    std::unordered_map<std::string, std::weak_ptr<AnimatorController>> byName;
    std::unordered_map<std::string, std::shared_ptr<AnimatorController>> builtin;
};

ControllerRegistry& Registry() { return Engine::Current().Statics<ControllerRegistry>(); }

// Reads one JSON member of an expected form, or says why not.
struct Reader {
    std::string& error;
    // The first message wins, so a caller can add a general one after a failed check without
    // hiding the precise one. The result is false in either case, which lets checks end in `return
    // Fail(...)`.
    bool Fail(const std::string& what) {
        if (error.empty()) error = what;
        return false;
    }
    // An absent optional key succeeds and leaves `out` as it was, so the caller's initial value is
    // the default. contains comes first because operator[] on a const object must not be given a
    // missing key.
    bool Text(const Json& o, const char* key, std::string& out, const std::string& where, bool required = true) {
        if (!o.contains(key)) return !required || Fail(where + ": \"" + key + "\" is missing");
        if (!o[key].is_string()) return Fail(where + ": \"" + key + "\" must be a text");
        out = o[key].get<std::string>();
        return true;
    }
    template <class N>
    bool Number(const Json& o, const char* key, N& out, const std::string& where) {
        if (!o.contains(key)) return true;
        if (!o[key].is_number()) return Fail(where + ": \"" + key + "\" must be a number");
        out = o[key].get<N>();
        return true;
    }
    bool List(const Json& o, const char* key, const std::string& where) {
        return !o.contains(key) || o[key].is_array() || Fail(where + ": \"" + key + "\" must be a list");
    }
};

std::optional<AnimatorParameterType> TypeNamed(const std::string& s) {
    if (s == "float") return AnimatorParameterType::Float;
    if (s == "int") return AnimatorParameterType::Int;
    if (s == "bool") return AnimatorParameterType::Bool;
    if (s == "trigger") return AnimatorParameterType::Trigger;
    return std::nullopt;
}

std::optional<ConditionMode> ModeNamed(const std::string& s) {
    if (s == "if") return ConditionMode::If;
    if (s == "ifNot") return ConditionMode::IfNot;
    if (s == "greater") return ConditionMode::Greater;
    if (s == "less") return ConditionMode::Less;
    if (s == "equals") return ConditionMode::Equals;
    if (s == "notEqual") return ConditionMode::NotEqual;
    return std::nullopt;
}

bool ParseInto(AnimatorController& c, const Json& doc, Reader& r) {
    if (!doc.is_object()) return r.Fail("a controller is a JSON object");
    // Only the top level refuses unknown keys; a misspelt optional key inside a clip or state is
    // ignored and its default applies.
    for (auto& [key, value] : doc.items())
        if (key != "clips" && key != "parameters" && key != "states" && key != "default" && key != "transitions")
            return r.Fail("unknown key \"" + key + "\"");
    if (!r.List(doc, "clips", "controller") || !r.List(doc, "parameters", "controller") ||
        !r.List(doc, "states", "controller") || !r.List(doc, "transitions", "controller"))
        return false;
    for (auto& j : doc.value("clips", Json::array())) {
        std::string name, where = "clip";
        float length = 1;
        bool loop = true;
        if (!j.is_object() || !r.Text(j, "name", name, where)) return r.Fail("every clip needs a \"name\"");
        where = "clip " + name;
        if (!r.Number(j, "length", length, where)) return false;
        // Written as a negation so that NaN fails as well. The test sees the float: 1e-50 in the
        // file has become 0 by now and is refused.
        if (!(length > 0)) return r.Fail(where + ": \"length\" must be above 0");
        if (j.contains("loop") && !j["loop"].is_boolean()) return r.Fail(where + ": \"loop\" must be true or false");
        loop = j.value("loop", true);
        auto clip = std::make_shared<AnimationClip>(name, length, loop);
        if (!r.List(j, "events", where)) return false;
        for (auto& e : j.value("events", Json::array())) {
            AnimationEvent event;
            if (!e.is_object() || !r.Number(e, "time", event.time, where) || !r.Text(e, "function", event.functionName, where) ||
                !r.Text(e, "text", event.stringParameter, where, false))
                return r.Fail(where + ": an event is {\"time\": number, \"function\": text, \"text\": text}");
            clip->AddEvent(std::move(event));
        }
        c.animationClips.push_back(std::move(clip));
    }
    for (auto& j : doc.value("parameters", Json::array())) {
        AnimatorControllerParameter p;
        std::string type = "float";
        if (!j.is_object() || !r.Text(j, "name", p.name, "parameter") || !r.Text(j, "type", type, "parameter " + p.name, false))
            return r.Fail("a parameter is {\"name\": text, \"type\": text, \"default\": value}");
        auto t = TypeNamed(type);
        if (!t) return r.Fail("parameter " + p.name + ": type must be float, int, bool or trigger");
        p.type = *t;
        if (j.contains("default")) {
            auto& d = j["default"];
            if (d.is_boolean()) p.defaultValue = d.get<bool>() ? 1 : 0;
            else if (d.is_number()) p.defaultValue = d.get<double>();
            else return r.Fail("parameter " + p.name + ": \"default\" must be a number or a bool");
        }
        // Looked up before the push, or the parameter would find itself. FindParameter gives the
        // first match, so a second one of the same name could not be reached by name.
        if (c.FindParameter(p.name) >= 0) return r.Fail("parameter " + p.name + " is named twice");
        c.parameters.push_back(std::move(p));
    }
    for (auto& j : doc.value("states", Json::array())) {
        AnimatorState s;
        std::string clip;
        if (!j.is_object() || !r.Text(j, "name", s.name, "state") || !r.Text(j, "clip", clip, "state " + s.name, false) ||
            !r.Number(j, "speed", s.speed, "state " + s.name))
            return r.Fail("a state is {\"name\": text, \"clip\": text, \"speed\": number}");
        if (!clip.empty()) {
            // The loop runs on past a match, so of two clips with the same name the later one is
            // used.
            for (auto& candidate : c.animationClips)
                if (candidate->name() == clip) s.clip = candidate;
            if (!s.clip) return r.Fail("state " + s.name + ": no clip named " + clip);
        }
        if (c.FindState(s.name) >= 0) return r.Fail("state " + s.name + " is named twice");
        c.states.push_back(std::move(s));
    }
    // Without the key defaultState stays 0, the first state listed. That index names nothing when
    // there are no states.
    if (doc.contains("default")) {
        std::string name;
        if (!r.Text(doc, "default", name, "controller")) return false;
        c.defaultState = c.FindState(name);
        if (c.defaultState < 0) return r.Fail("no default state named " + name);
    }
    // With states Idle and Run and one parameter run, {"from": "Idle", "to": "Run", "conditions":
    // [{"parameter": "run"}]} becomes from 0, to 1, duration 0.25 and one condition on parameter 0
    // with mode If and threshold 0.
    for (auto& j : doc.value("transitions", Json::array())) {
        AnimatorTransition t;
        std::string from, to;
        if (!j.is_object() || !r.Text(j, "from", from, "transition") || !r.Text(j, "to", to, "transition") ||
            !r.Number(j, "duration", t.duration, "transition " + from + " -> " + to))
            return r.Fail("a transition is {\"from\": state or \"*\", \"to\": state, \"duration\": number}");
        std::string where = "transition " + from + " -> " + to;
        // -1 stands for any state but is also what FindState gives for an unknown name, so the
        // check below compares the text too.
        t.from = from == "*" ? -1 : c.FindState(from);
        t.to = c.FindState(to);
        if ((t.from < 0 && from != "*") || t.to < 0) return r.Fail(where + ": unknown state");
        if (t.duration < 0) return r.Fail(where + ": \"duration\" must not be negative");
        // Absence must stay different from 0: an exit time of 0 is still an exit time, and a
        // transition that has one may go without conditions.
        if (j.contains("exitTime")) {
            if (!j["exitTime"].is_number()) return r.Fail(where + ": \"exitTime\" must be a number");
            t.exitTime = j["exitTime"].get<float>();
        }
        if (!r.List(j, "conditions", where)) return false;
        for (auto& k : j.value("conditions", Json::array())) {
            AnimatorCondition cond;
            std::string parameter, mode = "if";
            if (!k.is_object() || !r.Text(k, "parameter", parameter, where) || !r.Text(k, "mode", mode, where, false) ||
                !r.Number(k, "threshold", cond.threshold, where))
                return r.Fail(where + ": a condition is {\"parameter\": text, \"mode\": text, \"threshold\": number}");
            // Conditions and transitions hold indices, so reordering or removing states or
            // parameters after parsing would make them point elsewhere.
            cond.parameter = c.FindParameter(parameter);
            auto m = ModeNamed(mode);
            if (cond.parameter < 0) return r.Fail(where + ": no parameter named " + parameter);
            if (!m) return r.Fail(where + ": mode must be if, ifNot, greater, less, equals or notEqual");
            cond.mode = *m;
            t.conditions.push_back(cond);
        }
        if (!t.exitTime && t.conditions.empty()) return r.Fail(where + ": needs conditions or an exit time");
        c.transitions.push_back(std::move(t));
    }
    if (c.states.empty() && !c.transitions.empty()) return r.Fail("transitions without states");
    return true;
}

}  // namespace

int AnimatorController::FindState(std::string_view name) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return int(i);
    return -1;
}

int AnimatorController::FindParameter(std::string_view name) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return int(i);
    return -1;
}

std::shared_ptr<AnimatorController> AnimatorController::Parse(const std::string& name, std::string_view json,
                                                              std::string& error) {
    auto doc = ParseOutsideJson<Json>(json, error);
    if (doc.is_discarded()) return nullptr;
    auto controller = std::make_shared<AnimatorController>();
    controller->SetName(name);
    Reader reader{error};
    try {
        if (!ParseInto(*controller, doc, reader)) return nullptr;
    } catch (const Json::exception& e) {  // a number beyond its member's type
        error = std::string("controller ") + name + ": " + e.what();
        return nullptr;
    }
    return controller;
}

// A later controller of the same name replaces the entry. Null is ignored, so a loader can pass on
// the result of a failed Parse.
void AnimatorController::Remember(const std::shared_ptr<AnimatorController>& controller) {
    if (Engine::HasCurrent() && controller) Registry().byName[controller->name()] = controller;
}

std::shared_ptr<AnimatorController> AnimatorController::Find(const std::string& name) {
    // The name becomes a file name below, so one with a path separator is refused before anything
    // is looked up.
    if (!Engine::HasCurrent() || name.empty() || name.find_first_of("/\\") != std::string::npos || name == "..")
        return nullptr;
    auto& registry = Registry();
    // A remembered controller hides a built-in one of the same name for as long as someone holds
    // it; after that the lookup falls through.
    if (auto it = registry.byName.find(name); it != registry.byName.end())
        if (auto found = it->second.lock()) return found;
    // A null found here is an earlier parse failure, returned without reading the file or warning
    // again.
    if (auto it = registry.builtin.find(name); it != registry.builtin.end()) return it->second;
    const std::string& app = Engine::Current().options().appPackagePath;
    if (app.empty()) return nullptr;
    auto path = std::filesystem::path(app) / "resources" / "animators" / (name + ".controller");
    std::ifstream in(path, std::ios::binary);
    // A missing file isn't recorded, so the next call tries the disk again.
    if (!in) return nullptr;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), error;
    auto controller = Parse(name, bytes, error);
    if (!controller) Log::Warning("animator controller " + path.string() + ": " + error);
    registry.builtin[name] = controller;  // a broken file is read once
    return controller;
}

}  // namespace orvel
