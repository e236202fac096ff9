// Rich text from outside (chat lines, notices, server texts): the bracket markup as the chat
// converts it, then the rich text itself, and the same bytes read directly as rich text. Any
// text gives runs and a field of finite size, never below zero, with every font size within
// the clamp.
//
// Input: one byte (bit 0: emoji table on, bit 1: a fixed width that wraps), then the text.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "ui/MarkupParser.h"
#include "ui/Stage.h"
#include "ui/TextField.h"
#include "fuzz/FuzzEngine.h"

namespace {

struct App {
    std::unique_ptr<orvel::Engine> engine;
    std::shared_ptr<ui::EmojiTable> emoji = std::make_shared<ui::EmojiTable>();
    ui::MarkupParser markup;
};

App& Setup() {
    static App app = [] {
        App a;
        a.engine = fuzz::QuietEngine();
        ui::Install(*a.engine);
        (*a.emoji)[0x1F600] = ui::Emoji{"ui://Emoji/1f600"};
        (*a.emoji)['\n'] = ui::Emoji{"ui://Emoji/newline", 30, 30};
        (*a.emoji)['a'] = ui::Emoji{"ui://Emoji/a", 1e30f, -1};
        return a;
    }();
    return app;
}

void Check(const ui::RichTextField& field) {
    float w = field.textWidth(), h = field.textHeight();
    if (!std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0) std::abort();
    for (const auto& run : field.runs()) {
        if (!(run.fontSize >= 0 && run.fontSize <= ui::TextField::kMaxFontSize)) std::abort();
        if (!std::isfinite(run.width) || !std::isfinite(run.height)) std::abort();
    }
    field.plainText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App& app = Setup();
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto field = std::make_shared<ui::RichTextField>();
    field->SetFontSize(20);
    if (data[0] & 1) field->SetEmojies(app.emoji);
    if (data[0] & 2) {
        field->SetAutoSize(ui::AutoSize::Height);
        field->SetWidth(120);
    }
    field->SetText(app.markup.Parse(text));
    Check(*field);
    field->SetText(std::string(text));
    Check(*field);
    return 0;
}
