// Server messages decoded for the scripts by pb.decode: any bytes give a table or nil and an
// error, whatever the nesting (a message that holds itself), maps, enums and scalars they carry.
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/text_format.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "lua/State.h"
#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "fuzz/FuzzEngine.h"

namespace {

// Text form of a descriptor set. Node holds itself through child, through children and as the
// value of the names map, so how deep a message nests depends on the input alone. The map is
// spelled out as descriptors store it: a repeated entry message with map_entry set.
constexpr const char* kSchema = R"(
  file {
    name: "fuzz.proto" package: "fuzz" syntax: "proto3"
    enum_type { name: "Kind" value { name: "NONE" number: 0 } value { name: "HERO" number: 1 } }
    message_type {
      name: "Node"
      field { name: "i32" number: 1 type: TYPE_INT32 label: LABEL_OPTIONAL }
      field { name: "u32" number: 2 type: TYPE_UINT32 label: LABEL_OPTIONAL }
      field { name: "i64" number: 3 type: TYPE_SINT64 label: LABEL_OPTIONAL }
      field { name: "u64" number: 4 type: TYPE_FIXED64 label: LABEL_OPTIONAL }
      field { name: "f" number: 5 type: TYPE_FLOAT label: LABEL_OPTIONAL }
      field { name: "d" number: 6 type: TYPE_DOUBLE label: LABEL_OPTIONAL }
      field { name: "b" number: 7 type: TYPE_BOOL label: LABEL_OPTIONAL }
      field { name: "s" number: 8 type: TYPE_STRING label: LABEL_OPTIONAL }
      field { name: "raw" number: 9 type: TYPE_BYTES label: LABEL_OPTIONAL }
      field { name: "kind" number: 10 type: TYPE_ENUM type_name: ".fuzz.Kind" label: LABEL_OPTIONAL }
      field { name: "child" number: 11 type: TYPE_MESSAGE type_name: ".fuzz.Node" label: LABEL_OPTIONAL }
      field { name: "children" number: 12 type: TYPE_MESSAGE type_name: ".fuzz.Node" label: LABEL_REPEATED }
      field { name: "packed" number: 13 type: TYPE_INT64 label: LABEL_REPEATED }
      field { name: "names" number: 14 type: TYPE_MESSAGE type_name: ".fuzz.Node.NamesEntry" label: LABEL_REPEATED }
      field { name: "pick" number: 15 type: TYPE_STRING label: LABEL_OPTIONAL oneof_index: 0 }
      oneof_decl { name: "choice" }
      nested_type {
        name: "NamesEntry" options { map_entry: true }
        field { name: "key" number: 1 type: TYPE_STRING label: LABEL_OPTIONAL }
        field { name: "value" number: 2 type: TYPE_MESSAGE type_name: ".fuzz.Node" label: LABEL_OPTIONAL }
      }
    }
  })";

// Builds the engine and the script state on the first call and hands the same state to each later
// input, so the schema is loaded once. A schema that fails to parse or load aborts, because Decode
// would then refuse every input without testing anything.
lua::State& Host() {
    static struct Setup {
        std::unique_ptr<orvel::Engine> engine;
        std::unique_ptr<lua::State> state;
        Setup() {
            // The state is made after the engine; members are destroyed in reverse order, so it
            // also goes first at exit.
            engine = fuzz::QuietEngine();
            state = std::make_unique<lua::State>();
            state->OpenLibs();
            google::protobuf::FileDescriptorSet set;
            if (!google::protobuf::TextFormat::ParseFromString(kSchema, &set)) std::abort();
            // The text form is only for reading here; pb.load gets the binary encoding.
            std::string schema = set.SerializeAsString();
            state->DoString("pb = require 'pb'\n"
                            "function Load(s) return pb.load(s) end\n"
                            "function Decode(b) local t = pb.decode('fuzz.Node', b) return t ~= nil end");
            auto loaded = state->CallFunction("Load", {std::string_view(schema)});
            // Three separate failures: the call itself, a call that returned nothing, and a load
            // that returned false or nil.
            if (!loaded || loaded->empty() || !(*loaded)[0].toBool()) std::abort();
        }
    } setup;
    return *setup.state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua::State& state = Host();
    // The view carries the size, so zero bytes inside the input do not end it. The result is
    // ignored: a refused message is as good an outcome as a decoded one.
    state.CallFunction("Decode", {std::string_view(reinterpret_cast<const char*>(data), size)});
    return 0;
}
