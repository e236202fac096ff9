#pragma once
// The last content that started well, kept beside the data folder without a second copy of the
// files that did not change: every file its files.txt lists is a hard link to the data folder's
// file of that time. The shell never writes a content file in place (a new version is written
// beside its target and renamed over it), so a link keeps the older bytes when an update
// replaces the file, and shares the file's blocks for as long as it does not.
#include <string>

namespace content_generation {

// Replaces `kept` by links to the files `data`/files.txt lists (and files.txt itself). A file
// system without hard links gets copies (twice the space; the result says so in `note`).
bool Keep(const std::string& data, const std::string& kept, std::string& note, std::string& error);

// Puts every file `kept`/files.txt lists back into `data` (as links, each renamed over its
// target), files.txt last. Files only the newer content had stay, unlisted.
bool Restore(const std::string& kept, const std::string& data, std::string& error);

}  // namespace content_generation
