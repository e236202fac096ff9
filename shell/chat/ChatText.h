#pragma once
// Putting chat text into an item's fields. Everything of a chat line is other players' input:
// plain values are escaped wherever the field reads markup, and message text reaches rich text
// only through EmojiParser, which escapes all but its tags.
#include <memory>
#include <string>

#include "ui/TextField.h"

namespace ChatText {
// Shows `text` as it is: escaped when the field is a rich text field.
void SetPlain(const std::shared_ptr<ui::Element>& field, const std::string& text);
// Rich text measured from the field's designed width: the field then takes the text's width.
void SetRich(const std::shared_ptr<ui::RichTextField>& field, const std::shared_ptr<const ui::EmojiTable>& emojies,
             const std::string& rich);
// Seconds in the shortest form that reads back the same ("3.5", "10"); 0 for no number.
std::string FormatSeconds(float seconds);
// A voice length fit for layout: a finite, non-negative number of seconds.
float VoiceSeconds(float seconds);
}  // namespace ChatText
