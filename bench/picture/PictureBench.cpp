// A full-screen picture of the demo's stage at 2340x1080 (the loading view, the chat panel with
// its messages, the small chat strip and the network-error dialog over the modal layer) against
// cairo painting the same rectangles and glyph runs straight into a surface of the same size:
// the cost of walking the stage, transforms, alpha and clipping over the bare painting.
//   bench_picture [--runs N]
#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bench/common/Bench.h"
#include "bench/common/Main.h"
#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "picture/Fonts.h"
#include "picture/Snapshot.h"
#include "ui/Graph.h"
#include "ui/List.h"
#include "ui/Package.h"
#include "ui/Stage.h"
#include "ui/TextField.h"
#include "ui/Window.h"

namespace {

// Builds a stage from the demo's packages and times drawing it in two ways. Before timing starts,
// a Census walks the finished stage once and flattens it into rectangles and text runs in global
// coordinates. One side then renders the live stage, the other replays those flat lists with plain
// cairo calls. The comparison holds only while the stage stays as it was when the census was
// taken.
constexpr int kWidth = 2340, kHeight = 1080;

std::optional<std::string> ReadDemoResource(const std::string& name, const std::string& extension) {
    // Binary mode keeps the bytes as they are on disk; a file that cannot be opened gives nullopt,
    // not an empty string.
    std::ifstream in(std::string(GAMESHELL_SOURCE_DIR) + "/examples/demo/app/resources/" + name + extension, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What the reference paints: one rectangle per shape or image, one glyph run per text.
struct Census {
    struct Rect {
        double x, y, w, h;
    };
    struct Run {
        double x, y, size;
        std::string text;
    };
    std::vector<Rect> rects;
    std::vector<Run> runs;

    void Walk(const ui::Element& e) {
        // Returning here drops the whole subtree, so children of a hidden component are not
        // counted either.
        if (!e.visible() || !e.visibleByController()) return;
        orvel::Vector2 at = e.LocalToGlobal({0, 0});
        orvel::Vector2 end = e.LocalToGlobal({e.width(), e.height()});
        if (auto* t = dynamic_cast<const ui::TextField*>(&e)) {
            // The y value works out to end.y, the bottom edge, used as the baseline. The font size
            // is scaled by global width over local width: size 24 in a field 100 wide that covers
            // 150 pixels becomes 36. The max keeps a zero width from dividing by zero.
            if (!t->text().empty()) runs.push_back({at.x, at.y + (end.y - at.y), t->fontSize() * (end.x - at.x) / std::max(1.0f, e.width()), t->text()});
        } else if (auto* c = dynamic_cast<const ui::Component*>(&e)) {
            // A component adds no rectangle of its own, only what its children add.
            for (auto& child : c->children()) Walk(*child);
        } else {
            rects.push_back({at.x, at.y, end.x - at.x, end.y - at.y});
        }
    }
};

void BuildDemoStage() {
    for (const char* p : {"UI/buildin", "UI/Emoji", "UI/EmitNumbers", "UI/Loading", "UI/Chat"})
        ui::Packages::Add(p, ReadDemoResource);
    auto& root = ui::Root::Instance();
    root.SetContentScaleFactor(1280, 720);
    // An object that cannot be created is left out and the run goes on; the "rects" and "texts"
    // figures in the result then show a smaller stage.
    if (auto loading = ui::Packages::CreateObject("Loading", "LoadingView")) root.AddChild(loading);
    if (auto chat = std::dynamic_pointer_cast<ui::Component>(ui::Packages::CreateObject("Chat", "ChatPanel"))) {
        root.AddChild(chat);
        if (auto list = chat->GetChild<ui::List>("list")) {
            list->SetItemRenderer([](int i, const std::shared_ptr<ui::Element>& item) {
                if (auto c = std::dynamic_pointer_cast<ui::Component>(item))
                    if (auto msg = c->GetChild("msg"))
                        msg->SetText("<font color='#3060c0'>[世界]</font> message " + std::to_string(i) + ": 今天一起去打副本吧 ok?");
            });
            list->SetNumItems(40);
        }
    }
    if (auto strip = ui::Packages::CreateObject("Chat", "SmallChatPanel")) {
        strip->SetPosition(0, 560);
        root.AddChild(strip);
    }
    auto pane = std::dynamic_pointer_cast<ui::Component>(ui::Packages::CreateObject("buildin", "DialogWin"));
    if (pane) {
        pane->GetChild("title")->SetText("网络错误");
        pane->GetChild("desTxt")->SetText("The connection to the game server was lost. Try again?");
        auto window = std::make_shared<ui::Window>();
        window->SetContentPane(pane);
        window->SetModal(true);
        window->Show();
        window->Center();
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench::StayOnOneCore();
    int runs = bench::Args(argc, argv).Int("--runs", bench::Runs(30));
    orvel::Log::SetConsoleEnabled(false);
    orvel::EngineOptions options;
    // The same size as both pictures, so that the census coordinates fit the reference canvas.
    options.app.screenWidth = kWidth;
    options.app.screenHeight = kHeight;
    orvel::Engine engine(options);
    ui::Install(engine);
    BuildDemoStage();
    // Must come before the census; main does not tick the stage again, so the timed runs draw what
    // was counted.
    ui::Stage::Tick(0.1);

    Census census;
    census.Walk(ui::Root::Instance());
    auto ours = [] {
        auto canvas = picture::RenderScreen(kWidth, kHeight);
        bench::DoNotOptimize(canvas);
    };
    auto reference = [&census] {
        // Created inside the timed body, so the cost of a full-size canvas counts in every
        // reference run.
        picture::Canvas canvas(kWidth, kHeight);
        cairo_t* cr = canvas.context();
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        for (const auto& r : census.rects) {
            // An alpha below 1 makes cairo blend with what lies beneath instead of overwriting it:
            // over black, red becomes 0.8 * 0.2 = 0.16.
            cairo_set_source_rgba(cr, 0.2, 0.3, 0.4, 0.8);
            cairo_rectangle(cr, r.x, r.y, r.w, r.h);
            cairo_fill(cr);
        }
        for (const auto& run : census.runs) {
            picture::UseFont(cr, run.size);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_move_to(cr, run.x, run.y);
            cairo_show_text(cr, run.text.c_str());
        }
        // Completes any pending drawing, so that it falls within the measured time.
        cairo_surface_flush(canvas.surface());
    };
    bench::Timing t = bench::Compare(runs, ours, reference);
    // The factor 1e3 turns seconds into milliseconds, so 0.02 s is reported as 20 ms. The target
    // handed over is 2.0; frame_ms_target is recorded as a condition and compared with nothing
    // here.
    bench::Report("picture.stage", t, bench::Cost(1e3, "ms"), bench::AtMost(2.0),
                  bench::Conditions()
                      .Add("size", std::to_string(kWidth) + "x" + std::to_string(kHeight))
                      .Add("rects", census.rects.size())
                      .Add("texts", census.runs.size())
                      .Add("frame_ms_target", 20));
    return 0;
}
