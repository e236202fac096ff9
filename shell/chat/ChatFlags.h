#pragma once
// What both chat panels show of a channel: its flag image and whether its lines are notices.
#include <string>

namespace ChatFlags {
// The flag resource of a channel (truncated toward zero); "" for friends and private channels.
std::string GetChannelFlag(double channel);
// The flag as rich text: "<img src='FLAG'/>".
std::string FlagImage(double channel);
// System and team-finder lines (channel exactly 7 or 8) show as one-line notices.
bool IsInfoChannel(double channel);
}  // namespace ChatFlags
