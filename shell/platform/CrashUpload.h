#pragma once
// Posts the reports that earlier runs left in the reports folder, one after another, as a
// multipart form: the field "appId" and the file part "report" (the report's file name,
// text/plain). A report the server took (2xx) is deleted; on the first failure the rest stay
// for the next start.
#include <string>

class CrashUpload {
public:
    // Takes the folder's reports as they are now; later reports of this run wait for the next start.
    static void PostPending(const std::string& folder, const std::string& url, const std::string& appId);
};
