#include "shell/update/ContentGeneration.h"

#include <fcntl.h>
#include <stdio.h>

#include <filesystem>
#include <system_error>

#include "shell/config/Util.h"
#include "shell/update/FileList.h"

namespace fs = std::filesystem;

namespace content_generation {

namespace {

std::string Bare(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Every file of a content folder's list, files.txt last; false when the list cannot be read.
bool ListedFiles(const std::string& folder, std::vector<std::string>& names, std::string& error) {
    FileList list = ParseFileList(Util::GetFileText(folder + "files.txt"), FileListForm::Server);
    if (!list.ok()) {
        error = folder + "files.txt cannot be read as a file list";
        return false;
    }
    for (auto& f : list.files) names.push_back(f.name);
    names.push_back("files.txt");
    return true;
}

// `to` becomes the file `from` (a hard link, else a copy), through a name beside it.
bool Place(const fs::path& from, const fs::path& to, bool& copied, std::string& error) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    fs::path part = to;
    part += ".generation";
    fs::remove(part, ec);
    fs::create_hard_link(from, part, ec);
    if (ec) {
        copied = true;
        ec.clear();
        fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
    }
    if (!ec) fs::rename(part, to, ec);
    if (ec) {
        error = "cannot place " + from.string() + " at " + to.string() + ": " + ec.message();
        fs::remove(part, ec);
        return false;
    }
    return true;
}

}  // namespace

bool Keep(const std::string& dataFolder, const std::string& keptFolder, std::string& note, std::string& error) {
    std::string data = Bare(dataFolder) + "/", kept = Bare(keptFolder);
    std::vector<std::string> names;
    if (!ListedFiles(data, names, error)) return false;
    std::string fresh = kept + ".new/";
    std::error_code ec;
    fs::remove_all(fresh, ec);
    bool copied = false;
    for (auto& name : names)
        if (!Place(data + name, fresh + name, copied, error)) return false;
    // The earlier generation goes only once the new one is whole, and the two swap in one step:
    // a kill at any point leaves one whole generation under the kept name.
    std::string built = Bare(fresh);
    if (fs::exists(kept, ec) && ::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, kept.c_str(), RENAME_EXCHANGE) == 0) {
        fs::remove_all(built, ec);  // now the earlier generation
    } else {
        std::string old = kept + ".old";
        fs::remove_all(old, ec);
        if (fs::exists(kept, ec)) fs::rename(kept, old, ec);
        ec.clear();
        fs::rename(built, kept, ec);
        if (ec) {
            error = "cannot move " + built + " into place: " + ec.message();
            return false;
        }
        fs::remove_all(old, ec);
    }
    note = copied ? "the file system has no hard links: the kept content is a copy" : "";
    return true;
}

bool Restore(const std::string& keptFolder, const std::string& dataFolder, std::string& error) {
    std::string kept = Bare(keptFolder) + "/", data = Bare(dataFolder) + "/";
    std::vector<std::string> names;
    if (!ListedFiles(kept, names, error)) return false;
    bool copied = false;
    for (auto& name : names) {
        std::error_code ec;
        if (fs::equivalent(kept + name, data + name, ec)) continue;  // unchanged since it was kept
        if (!Place(kept + name, data + name, copied, error)) return false;
    }
    return true;
}

}  // namespace content_generation
