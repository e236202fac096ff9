/*
 * Turns text entries such as "0:150,570@100" into a map from moments to finger sets, then plays
 * that map into the UI stage while the engine runs. ParseTouchEntry checks and stores one entry,
 * and ReadTouchFile feeds it the lines of a file; both add to the caller's map, so entries from
 * several sources merge. InstallScriptedTouches moves the finished map into a Player, which a
 * BeforeUpdate hook steps. The player compares each due set with the fingers it holds down and
 * sends the differences as begin, move and end.
 */
#include "tools/gameshell/ScriptedTouches.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "orvel/Text.h"
#include "orvel/Time.h"
#include "orvel/gui/GUIPass.h"
#include "ui/Stage.h"

namespace {

// Accepts the text only when strtod uses all of it: "12px" stops at 'p' and fails, as do blank
// text, overflow, "inf" and "nan". `value` may already be overwritten when this returns false.
bool ParseNumber(const std::string& text, double& value) {
    std::string t = orvel::text::Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(t.c_str(), &end);
    return end && *end == '\0' && errno == 0 && std::isfinite(value);
}

bool ParsePoint(const std::string& text, TouchPoint& point) {
    // The first colon and the first comma split the text, so a surplus separator ends up inside a
    // number and fails there: "0:1,2,3" leaves "2,3" for y.
    size_t colon = text.find(':'), comma = text.find(',');
    if (colon == std::string::npos || comma == std::string::npos || comma < colon) return false;
    double id = 0, x = 0, y = 0;
    // The range is checked here because the cast to int below is undefined for a double that int
    // cannot hold.
    if (!ParseNumber(text.substr(0, colon), id) || id < 0 || id > 1e6 || id != std::floor(id)) return false;
    if (!ParseNumber(text.substr(colon + 1, comma - colon - 1), x) || !ParseNumber(text.substr(comma + 1), y)) return false;
    point = {int(id), float(x), float(y)};
    return true;
}

// The first finger is also the immediate-mode GUI's pointer (the debug console's buttons).
void ToGui(orvel::PointerEventKind kind, const TouchPoint& p) {
    if (p.id == 0) orvel::GUIPass::Inject({kind, {p.x, p.y}});
}

struct Player {
    TouchScript script;
    std::map<int, TouchPoint> down;

    void Step() {
        // Frame entries are found by equality. That works on doubles because the parser admits
        // only whole numbers up to 1e15, which a double holds exactly.
        if (auto it = script.find(TouchMoment{false, double(orvel::Time::frameCount())}); it != script.end()) {
            Play(it->second);
            script.erase(it);
        }
        // Timed entries sort after every frame entry, earliest first.
        double now = orvel::Time::realtimeSinceStartup();
        // After a long frame several entries may be due: with 2.5 and 2.6 both passed, both sets
        // play in this step, in that order. Erasing each one keeps it from playing again.
        for (auto it = script.lower_bound(TouchMoment{true, 0}); it != script.end() && it->first.at <= now;) {
            Play(it->second);
            it = script.erase(it);
        }
    }

    void Play(const std::vector<TouchPoint>& fingers) {
        std::set<int> listed;
        for (const TouchPoint& p : fingers) {
            listed.insert(p.id);
            auto was = down.find(p.id);
            if (was == down.end()) {
                ui::Stage::TouchBegin(p.id, p.x, p.y);
                ToGui(orvel::PointerEventKind::Down, p);
            } else if (was->second.x != p.x || was->second.y != p.y) {
                ui::Stage::TouchMove(p.id, p.x, p.y);
                ToGui(orvel::PointerEventKind::Move, p);
            }
            // Kept for unmoved fingers too; the end event below takes its position from here.
            down[p.id] = p;
        }
        // An empty set lists nobody, so this lifts every finger that is down.
        for (auto d = down.begin(); d != down.end();) {
            if (listed.count(d->first)) {
                ++d;
                continue;
            }
            ui::Stage::TouchEnd(d->first, d->second.x, d->second.y);
            ToGui(orvel::PointerEventKind::Up, d->second);
            d = down.erase(d);
        }
    }
};

}  // namespace

bool ParseTouchEntry(const std::string& entry, TouchScript& script, std::string& error) {
    size_t at = entry.rfind('@');
    TouchMoment moment;
    std::string when = at == std::string::npos ? std::string() : orvel::text::Trim(entry.substr(at + 1));
    if (!when.empty() && when.back() == 's') {
        moment.seconds = true;
        when.pop_back();
    }
    // The missing '@' is tested first, and only frame numbers must be whole: "@2.5s" passes,
    // "@2.5" does not.
    if (at == std::string::npos || !ParseNumber(when, moment.at) || moment.at < 0 || moment.at > 1e15 ||
        (!moment.seconds && moment.at != std::floor(moment.at))) {
        error = "touch entry \"" + entry + "\" needs \"@FRAME\" or \"@SECONDSs\" at its end (a frame number such as @120, "
                "or app time such as @2.5s)";
        return false;
    }
    std::vector<TouchPoint> points;
    std::set<int> ids;
    std::string list = entry.substr(0, at);
    // A blank list skips the loop and stores an empty set, the entry that lifts all fingers.
    // Otherwise each part must hold a point: the ';' ending "0:1,2;" leaves an empty last part,
    // which is refused.
    for (size_t start = 0; !orvel::text::Trim(list).empty() && start <= list.size();) {
        size_t semi = list.find(';', start);
        std::string part = list.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        TouchPoint p;
        if (!ParsePoint(part, p)) {
            error = "touch entry \"" + entry + "\": \"" + orvel::text::Trim(part) + "\" is not ID:X,Y (such as 0:150,570)";
            return false;
        }
        if (!ids.insert(p.id).second) {
            error = "touch entry \"" + entry + "\" lists finger " + std::to_string(p.id) + " twice";
            return false;
        }
        points.push_back(p);
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    // Checked before the store, because operator[] would silently replace the earlier set. "@120"
    // and "@120s" differ in `seconds` and can stand side by side.
    if (script.count(moment)) {
        error = "touch entry \"" + entry + "\": " + (moment.seconds ? "the time " : "frame ") + orvel::text::Trim(entry.substr(at + 1)) +
                " is given twice";
        return false;
    }
    script[moment] = std::move(points);
    return true;
}

bool ReadTouchFile(const std::string& path, TouchScript& script, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the touch file " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        if (orvel::text::Trim(line).empty()) continue;
        // The first bad line ends the reading; entries from the lines before it stay in `script`.
        if (!ParseTouchEntry(orvel::text::Trim(line), script, error)) {
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

void InstallScriptedTouches(orvel::Engine& engine, TouchScript script) {
    if (script.empty()) return;
    // Shared, so that copies of the hook step one player and the script lives as long as the hook
    // does.
    auto player = std::make_shared<Player>();
    player->script = std::move(script);
    engine.AddFrameHook(orvel::FramePhase::BeforeUpdate, [player] { player->Step(); });
}
