/*
 * Writes chat text into UI fields, fitting rich text to its width, and turns voice lengths into
 * usable numbers and text.
 */
#include "shell/chat/ChatText.h"

#include <charconv>
#include <cmath>

#include "ui/MarkupParser.h"

namespace ChatText {

void SetPlain(const std::shared_ptr<ui::Element>& field, const std::string& text) {
    if (!field) return;
    field->SetText(dynamic_cast<ui::RichTextField*>(field.get()) ? ui::MarkupParser::Escape(text) : text);
}

void SetRich(const std::shared_ptr<ui::RichTextField>& field, const std::shared_ptr<const ui::EmojiTable>& emojies,
             const std::string& rich) {
    if (!field) return;
    if (emojies) field->SetEmojies(emojies);
    // List items are reused, so the field may still have the narrow width of its last message;
    // without this reset the new text would be wrapped and measured at that width.
    field->SetWidth(field->initWidth());
    field->SetText(rich);
    field->SetWidth(field->textWidth());
}

float VoiceSeconds(float seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0; }

std::string FormatSeconds(float seconds) {
    char out[32];
    // Bad lengths become 0 first, so NaN or -2 prints "0" and 3.5 prints "3.5".
    auto [end, ec] = std::to_chars(out, out + sizeof out, VoiceSeconds(seconds));
    return ec == std::errc() ? std::string(out, end) : "0";
}

}  // namespace ChatText
