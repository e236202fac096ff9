#pragma once
// What every benchmark program's main does: read "--name value" options, run, and end with a
// message and status 1 on an exception instead of an abort.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>

namespace bench {

// The "--name value" pairs of a command line; a name not given keeps its default.
class Args {
public:
    Args(int argc, char** argv) : argc_(argc), argv_(argv) {}
    int Int(const char* name, int fallback) const {
        const char* value = Find(name);
        return value ? std::atoi(value) : fallback;
    }
    double Number(const char* name, double fallback) const {
        const char* value = Find(name);
        return value ? std::atof(value) : fallback;
    }

private:
    const char* Find(const char* name) const {
        for (int i = 1; i + 1 < argc_; i += 2)
            if (!std::strcmp(argv_[i], name)) return argv_[i + 1];
        return nullptr;
    }
    int argc_;
    char** argv_;
};

inline int Main(const char* program, int argc, char** argv, const std::function<int(const Args&)>& body) {
    try {
        return body(Args(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
}

}  // namespace bench
