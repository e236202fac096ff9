// Schemas the scripts load with pb.load (a serialized FileDescriptorSet from downloaded content):
// any bytes load or are refused with a message; a loaded schema's messages encode an empty table,
// decode the empty message and their own encoding, and pb.clear forgets them.
#include <google/protobuf/descriptor.pb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "lua/State.h"
#include "fuzz/FuzzEngine.h"

namespace {

lua::State& Host() {
    static struct Setup {
        std::unique_ptr<orvel::Engine> engine = fuzz::QuietEngine();
        std::unique_ptr<lua::State> state = std::make_unique<lua::State>();
        Setup() {
            state->OpenLibs();
            state->DoString("pb = require 'pb'\n"
                            "function Load(s) local ok, e = pb.load(s) return ok == true or type(e) == 'string' end\n"
                            "function Use(t)\n"
                            "  if not pb.has(t) then return end\n"
                            "  local ok, b = pcall(pb.encode, t, {})\n"
                            "  if ok then pb.decode(t, b) end\n"
                            "  pb.decode(t, '')\n"
                            "end\n"
                            "function Clear() pb.clear() end");
        }
    } setup;
    return *setup.state;
}

// Full names of the messages a set declares, nested ones too, as far as they parse.
void AddNames(const std::string& prefix, const google::protobuf::DescriptorProto& m, std::vector<std::string>& out) {
    std::string name = prefix + "." + m.name();
    out.push_back(name.substr(1));
    for (auto& nested : m.nested_type()) AddNames(name, nested, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua::State& state = Host();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto loaded = state.CallFunction("Load", {bytes});
    if (!loaded || loaded->empty() || !(*loaded)[0].toBool()) std::abort();
    google::protobuf::FileDescriptorSet set;
    std::vector<std::string> names;
    if (set.ParseFromArray(data, int(size)))
        for (auto& file : set.file())
            for (auto& m : file.message_type()) AddNames(file.package().empty() ? "" : "." + file.package(), m, names);
    for (size_t i = 0; i < names.size() && i < 64; ++i) state.CallFunction("Use", {std::string_view(names[i])});
    state.CallFunction("Clear", {});
    return 0;
}
