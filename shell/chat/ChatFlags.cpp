/*
 * Turns a channel number into its flag image and tells notice channels apart.
 */
#include "shell/chat/ChatFlags.h"

#include <cmath>

namespace ChatFlags {

std::string GetChannelFlag(double channel) {
    double whole = std::trunc(channel);
    if (whole == 1 || whole == 5) return "ui://Chat/chat_world";  // the horn shows the world flag
    if (whole == 2) return "ui://Chat/chat_map";
    if (whole == 3) return "ui://Chat/chat_guild";
    if (whole == 4) return "ui://Chat/chat_team";
    if (whole == 7) return "ui://Chat/chat_system";
    if (whole == 8) return "ui://Chat/chat_zudui";
    return "";
}

std::string FlagImage(double channel) { return "<img src='" + GetChannelFlag(channel) + "'/>"; }

// Compared exactly, unlike the flag: 7.5 truncates to the system flag but is not a notice.
bool IsInfoChannel(double channel) { return channel == 7 || channel == 8; }

}  // namespace ChatFlags
