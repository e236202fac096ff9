#pragma once
// What the process writes on stderr (file descriptor 2, so libraries' writes too) while `fn` runs.
#include <cstdio>
#include <string>

#include <unistd.h>

namespace test {

template <class Fn>
std::string StderrOf(Fn&& fn) {
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    int saved = ::dup(2);
    ::dup2(::fileno(capture), 2);
    fn();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string out(size_t(std::ftell(capture)), '\0');
    std::rewind(capture);
    out.resize(std::fread(out.data(), 1, out.size(), capture));
    std::fclose(capture);
    return out;
}

}  // namespace test
