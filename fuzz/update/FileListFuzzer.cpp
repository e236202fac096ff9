// The file list from the update server and the shipped one: any text gives a list or errors,
// and no name that could leave the data folder ever reaches the list.
#include <cstdlib>
#include <string_view>

#include "shell/update/FileList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (FileListForm form : {FileListForm::Server, FileListForm::Shipped}) {
        FileList list = ParseFileList(text, form);
        for (const ResFileInfo& file : list.files)
            if (!IsSafeContentName(file.name) || file.size < 0) std::abort();
    }
    return 0;
}
