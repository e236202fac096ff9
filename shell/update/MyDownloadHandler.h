#pragma once
// The receiving end of one resumable download: appends the response to "<target>.temp" and moves
// it to the target once complete. The scripts register their callbacks on it.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "orvel/web/WebRequest.h"

class MyDownloadHandler : public orvel::web::StreamReceiver {
public:
    static constexpr size_t kBufferSize = 204800;

    explicit MyDownloadHandler(const std::string& savePath);
    ~MyDownloadHandler() override;

    void RegisteReceiveTotalLengthBack(std::function<void(int64_t total, int64_t announced)> back);
    void RegisteProgressBack(std::function<void(float fraction)> back);
    void RegisteCompleteBack(std::function<void(const std::string& fullPath)> back);
    void RegisteHttpErrorBack(std::function<void(int64_t status)> back);
    void RegisteNetwrokErrorBack(std::function<void()> back);

    // Closes the temporary file.
    void OnDispose();
    // Bytes received by this handler per second since the length was announced.
    float speed() const;

    int64_t ContentLength() const { return _contentLength; }
    int64_t DownedLength() const { return _downedLength; }
    const std::string& FileName() const { return _fileName; }
    std::string FileNameTemp() const { return _fileName + ".temp"; }
    std::string DirectoryPath() const;
    std::string FullFilePath() const { return DirectoryPath() + "/" + _fileName; }
    const std::string& SavePath() const { return savePath; }
    // The Range header value this handler's request carries.
    std::string RangeHeader() const { return "bytes=" + std::to_string(_downedLength) + "-"; }

    // The server's 416 for this handler's range, with its Content-Range ("bytes */N"). True when
    // the temporary file already holds all N bytes: it is moved into place like a finished one.
    // Otherwise its bytes are not this file's, and it starts over for the next attempt.
    bool OnRangeNotSatisfiable(const std::string& contentRange);

    // Told by the request sequence of DownloadFile.
    void TellComplete();
    void TellHttpError(int64_t status);
    void TellNetworkError();

    // The receiving side of the web request.
    void OnResponse(long status, int64_t announcedLength) override;
    bool OnBlock(const char* data, size_t length) override;
    void OnFinished() override;
    size_t blockSize() const override { return kBufferSize; }

private:
    bool OpenTemp(const char* mode);
    std::string TempPath() const { return savePath + ".temp"; }

    FILE* fs = nullptr;
    int64_t _contentLength = 0;
    int64_t _downedLength = 0;
    std::string _fileName;
    std::string savePath;
    int64_t initLoadedSize = 0;
    double startTime = 0;
    std::vector<std::function<void(int64_t, int64_t)>> _eventTotalLength;
    std::vector<std::function<void(float)>> _eventProgress;
    std::vector<std::function<void(const std::string&)>> _eventComplete;
    std::vector<std::function<void(int64_t)>> _eventHttpError;
    std::vector<std::function<void()>> _eventNetworkError;
};
