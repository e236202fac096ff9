/*
 * Receives one download into a temporary file that outlasts a broken transfer. The constructor
 * measures what an earlier attempt left, so that RangeHeader can ask for the rest; OnResponse then
 * fixes the total, OnBlock appends and reports progress, and OnFinished closes the file and
 * renames it. _downedLength has to match the length of the temporary file, because the range
 * request, the total and the 416 check are computed from it. Listeners hear the final result
 * separately, through the Tell methods.
 */
#include "shell/update/MyDownloadHandler.h"

#include <filesystem>

#include "orvel/Log.h"
#include "orvel/Time.h"

namespace fs = std::filesystem;

// The member fs and the namespace alias fs share a name. Before :: the compiler considers only
// namespaces and types, so fs::path still means the library.
MyDownloadHandler::MyDownloadHandler(const std::string& path) : savePath(path) {
    _fileName = fs::path(savePath).filename().string();
    std::error_code ec;
    fs::path dir = fs::path(savePath).parent_path();
    if (!dir.empty()) fs::create_directories(dir, ec);
    // Append mode keeps the bytes of an earlier attempt, and their count is the offset to resume
    // from. If the open fails, the count stays 0.
    if (OpenTemp("ab")) {
        std::fseek(fs, 0, SEEK_END);
        _downedLength = int64_t(std::ftell(fs));
    }
    initLoadedSize = _downedLength;
}

MyDownloadHandler::~MyDownloadHandler() { OnDispose(); }

bool MyDownloadHandler::OpenTemp(const char* mode) {
    // One handle at a time. After a failed open fs is null, which makes OnBlock refuse data.
    if (fs) std::fclose(fs);
    fs = std::fopen(TempPath().c_str(), mode);
    if (!fs) orvel::Log::Error("MyDownloadHandler: cannot open " + TempPath());
    return fs != nullptr;
}

std::string MyDownloadHandler::DirectoryPath() const {
    std::string dir = fs::path(savePath).parent_path().string();
    return dir.empty() ? "." : dir;
}

void MyDownloadHandler::RegisteReceiveTotalLengthBack(std::function<void(int64_t, int64_t)> back) {
    if (back) _eventTotalLength.push_back(std::move(back));
}
void MyDownloadHandler::RegisteProgressBack(std::function<void(float)> back) {
    if (back) _eventProgress.push_back(std::move(back));
}
void MyDownloadHandler::RegisteCompleteBack(std::function<void(const std::string&)> back) {
    if (back) _eventComplete.push_back(std::move(back));
}
void MyDownloadHandler::RegisteHttpErrorBack(std::function<void(int64_t)> back) {
    if (back) _eventHttpError.push_back(std::move(back));
}
void MyDownloadHandler::RegisteNetwrokErrorBack(std::function<void()> back) {
    if (back) _eventNetworkError.push_back(std::move(back));
}

void MyDownloadHandler::OnDispose() {
    if (fs) std::fclose(fs);
    fs = nullptr;
}

float MyDownloadHandler::speed() const {
    // Resumed bytes do not count: 500 found at the start and 2500 now, 4 seconds later, give 500
    // per second. The floor of 0.001 avoids a division by zero right after the start.
    double elapsed = std::max(orvel::Time::time() - startTime, 0.001);
    return float(double(_downedLength - initLoadedSize) / elapsed);
}

void MyDownloadHandler::OnResponse(long status, int64_t announced) {
    if (status == 200 && _downedLength > 0) {
        // The server ignored the range and sends the whole file: start the temporary file over.
        orvel::Log::Warning("MyDownloadHandler: the server sent all of " + _fileName + " instead of bytes " +
                            std::to_string(_downedLength) + "-; starting over");
        // Mode "wb" truncates the file, so both counters must drop to 0 as well, or the total
        // below would include discarded bytes.
        OpenTemp("wb");
        _downedLength = 0;
        initLoadedSize = 0;
    }
    if (announced < 0) return;
    startTime = orvel::Time::time();
    // The announced length covers only what is still to come: 300 bytes on disk and 700 announced
    // make 1000.
    _contentLength = announced + _downedLength;
    for (auto& back : _eventTotalLength) back(_contentLength, announced);
}

bool MyDownloadHandler::OnBlock(const char* data, size_t length) {
    if (!data || length == 0) {
        orvel::Log::Error("没有获取到数据缓存！");
        return false;
    }
    if (!fs || std::fwrite(data, 1, length, fs) != length) {
        orvel::Log::Error("MyDownloadHandler: cannot write " + TempPath());
        return false;
    }
    _downedLength += int64_t(length);
    float fraction = _contentLength > 0 ? float(double(_downedLength) / double(_contentLength)) : 0.0f;
    for (auto& back : _eventProgress) back(fraction);
    return true;
}

void MyDownloadHandler::OnFinished() {
    std::string target = FullFilePath();
    // A full disk may show only when the data is flushed or the file closed.
    bool flushed = fs && std::fflush(fs) == 0;
    // Closed before the rename, because Windows normally refuses to rename a file that is still
    // open.
    if (fs && std::fclose(fs) != 0) flushed = false;
    fs = nullptr;
    std::error_code ec;
    if (!fs::exists(TempPath(), ec)) {
        orvel::Log::Error("生成文件失败=>下载的文件不存在！");
        return;
    }
    // Returning here leaves an older target untouched when the last bytes could not be written.
    if (!flushed) {
        orvel::Log::Error("MyDownloadHandler: cannot write " + TempPath());
        return;
    }
    // Renaming replaces an existing target in one step.
    fs::rename(TempPath(), target, ec);
    if (ec) orvel::Log::Error("MyDownloadHandler: cannot move " + TempPath() + " to " + target + ": " + ec.message());
}

bool MyDownloadHandler::OnRangeNotSatisfiable(const std::string& contentRange) {
    if (_downedLength > 0 && contentRange == "bytes */" + std::to_string(_downedLength)) {
        _contentLength = _downedLength;
        OnFinished();
        std::error_code ec;
        // OnFinished returns nothing, so the outcome is read from the disk. An older target may
        // exist already; the vanished temporary file shows that the move took place.
        return fs::exists(FullFilePath(), ec) && !fs::exists(TempPath(), ec);
    }
    orvel::Log::Warning("MyDownloadHandler: the server has no bytes after " + std::to_string(_downedLength) + " of " +
                        _fileName + " (" + contentRange + "); the next attempt starts over");
    OpenTemp("wb");
    _downedLength = 0;
    initLoadedSize = 0;
    return false;
}

void MyDownloadHandler::TellComplete() {
    for (auto& back : _eventComplete) back(FullFilePath());
}
void MyDownloadHandler::TellHttpError(int64_t status) {
    for (auto& back : _eventHttpError) back(status);
}
void MyDownloadHandler::TellNetworkError() {
    for (auto& back : _eventNetworkError) back();
}
