// The "pb" module: protobuf messages for scripts, over libprotobuf's dynamic messages.
//
//   pb.load(bytes)            -> true | nil, message   (a serialized FileDescriptorSet)
//   pb.encode(type, table)    -> bytes                 (raises on a table that does not fit)
//   pb.decode(type, bytes)    -> table | nil, message
//   pb.has(type)              -> boolean
//   pb.clear()                   forgets every loaded schema
// docs/lua-binding.md describes the value mapping.
#include <lua.hpp>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "lua/Stack.h"
#include "orvel/Log.h"

namespace lua {

namespace {

namespace gp = google::protobuf;

// The limit counts levels below the outermost table, which Encode starts at depth 0: depth 64 is
// still accepted and depth 65 is refused. A table that contains itself (`t.child = t`) therefore
// ends in an error string instead of exhausting the C stack.
constexpr int kMaxDepth = 64;  // nesting of messages in a table (guards against cycles)

// One set of loaded schemas, shared by the closures of one module table. Member order matters: the
// factory is built from the pool and holds prototypes for the pool's descriptors, so it must be
// constructed after the pool and, as the later member, is destroyed before it.
struct Schemas {
    std::unique_ptr<gp::DescriptorPool> pool = std::make_unique<gp::DescriptorPool>();
    std::unique_ptr<gp::DynamicMessageFactory> factory = std::make_unique<gp::DynamicMessageFactory>(pool.get());
};

// Works only inside closures made by luaopen_pb, whose first upvalue is the userdata holding the
// unique_ptr; hence the double dereference, from userdata to pointer to Schemas. The reference
// stays valid across pb.clear, which swaps the members and not the Schemas object.
Schemas& Get(lua_State* L) { return **static_cast<std::unique_ptr<Schemas>*>(lua_touserdata(L, lua_upvalueindex(1))); }

// Runs as the userdata's __gc. Lua owns the memory block, so the unique_ptr is destroyed in place,
// which frees the Schemas, and the block itself is left to the collector.
int SchemasGc(lua_State* L) {
    static_cast<std::unique_ptr<Schemas>*>(lua_touserdata(L, 1))->~unique_ptr();
    return 0;
}

// Gathers the errors BuildFileCollectingErrors reports for one file into a single line, so Load
// can return them as one message.
class Collector : public gp::DescriptorPool::ErrorCollector {
public:
    void AddError(const std::string& filename, const std::string& element, const gp::Message*, ErrorLocation,
                  const std::string& message) override {
        // Two errors come out as "a.proto: pkg.M: first; a.proto: pkg.N: second"; an empty element
        // name drops its part together with the colon.
        if (!text.empty()) text += "; ";
        text += filename + ": " + (element.empty() ? "" : element + ": ") + message;
    }
    std::string text;
};

// --- table -> message ---------------------------------------------------------------------

std::string Where(const gp::FieldDescriptor* f) { return "field '" + f->full_name() + "'"; }

// Accepts real Lua numbers only, so the string "5" is refused. The floor test rejects 3.5 (floor
// gives 3) and NaN, which is unequal to itself; infinities pass that test and fail the range
// check. The bounds are doubles because a double holds every 32-bit integer exactly, which also
// makes the callers' casts lossless. `out` may be written even when the result is false.
bool ToInteger(lua_State* L, int idx, double lo, double hi, double& out) {
    if (lua_type(L, idx) == LUA_TNUMBER) {
        out = lua_tonumber(L, idx);
        return out == std::floor(out) && out >= lo && out <= hi;
    }
    return false;
}

std::string FillMessage(lua_State* L, int idx, gp::Message& msg, int depth);

// Sets (or adds, for repeated fields) one value at `idx`.
std::string SetValue(lua_State* L, int idx, gp::Message& msg, const gp::FieldDescriptor* f, bool add, int depth) {
    // Returns an empty string on success and the error text otherwise, as FillMessage does, so a
    // failure deep in a nested table travels up to Encode unchanged. The value is left on the
    // stack for the caller to pop.
    const gp::Reflection* r = msg.GetReflection();
    auto typeError = [&](const char* expected) {
        return Where(f) + " expects " + expected + ", got " + TypeName(L, idx);
    };
    double d = 0;
    switch (f->cpp_type()) {
        case gp::FieldDescriptor::CPPTYPE_INT32:
            if (!ToInteger(L, idx, -2147483648.0, 2147483647.0, d)) return typeError("a 32-bit integer");
            add ? r->AddInt32(&msg, f, int32_t(d)) : r->SetInt32(&msg, f, int32_t(d));
            break;
        case gp::FieldDescriptor::CPPTYPE_UINT32:
            if (!ToInteger(L, idx, 0, 4294967295.0, d)) return typeError("an unsigned 32-bit integer");
            add ? r->AddUInt32(&msg, f, uint32_t(d)) : r->SetUInt32(&msg, f, uint32_t(d));
            break;
        case gp::FieldDescriptor::CPPTYPE_INT64: {
            if (!Stack<int64_t>::Is(L, idx, true)) return typeError("a 64-bit integer");
            int64_t v = ToInt64(L, idx);
            add ? r->AddInt64(&msg, f, v) : r->SetInt64(&msg, f, v);
            break;
        }
        case gp::FieldDescriptor::CPPTYPE_UINT64: {
            if (!Stack<uint64_t>::Is(L, idx, true)) return typeError("an unsigned 64-bit integer");
            // The sign needs its own test for plain numbers: a negative one has no unsigned
            // counterpart and is refused before ToUInt64 sees it.
            if (lua_type(L, idx) == LUA_TNUMBER && lua_tonumber(L, idx) < 0) return typeError("an unsigned 64-bit integer");
            uint64_t v = ToUInt64(L, idx);
            add ? r->AddUInt64(&msg, f, v) : r->SetUInt64(&msg, f, v);
            break;
        }
        case gp::FieldDescriptor::CPPTYPE_DOUBLE:
            if (lua_type(L, idx) != LUA_TNUMBER) return typeError("a number");
            add ? r->AddDouble(&msg, f, lua_tonumber(L, idx)) : r->SetDouble(&msg, f, lua_tonumber(L, idx));
            break;
        case gp::FieldDescriptor::CPPTYPE_FLOAT:
            if (lua_type(L, idx) != LUA_TNUMBER) return typeError("a number");
            add ? r->AddFloat(&msg, f, float(lua_tonumber(L, idx))) : r->SetFloat(&msg, f, float(lua_tonumber(L, idx)));
            break;
        case gp::FieldDescriptor::CPPTYPE_BOOL:
            if (lua_type(L, idx) != LUA_TBOOLEAN) return typeError("a boolean");
            add ? r->AddBool(&msg, f, lua_toboolean(L, idx)) : r->SetBool(&msg, f, lua_toboolean(L, idx));
            break;
        case gp::FieldDescriptor::CPPTYPE_STRING: {
            // Testing the type first keeps lua_tolstring from converting a number in place. That
            // matters for map keys, which sit on the stack while lua_next walks the table: a
            // converted key would break the walk.
            if (lua_type(L, idx) != LUA_TSTRING) return typeError("a string");
            size_t n = 0;
            const char* s = lua_tolstring(L, idx, &n);
            // The explicit length keeps embedded zero bytes, so bytes fields pass through whole.
            add ? r->AddString(&msg, f, std::string(s, n)) : r->SetString(&msg, f, std::string(s, n));
            break;
        }
        case gp::FieldDescriptor::CPPTYPE_ENUM: {
            const gp::EnumValueDescriptor* ev = nullptr;
            // A string is looked up as a value name, so "1" does not stand for the number 1. A
            // number must be one the enum declares; otherwise `ev` stays null and the error below
            // is returned.
            if (lua_type(L, idx) == LUA_TSTRING) ev = f->enum_type()->FindValueByName(lua_tostring(L, idx));
            else if (ToInteger(L, idx, -2147483648.0, 2147483647.0, d)) ev = f->enum_type()->FindValueByNumber(int(d));
            if (!ev) return typeError(("a value of enum " + f->enum_type()->full_name()).c_str());
            add ? r->AddEnum(&msg, f, ev) : r->SetEnum(&msg, f, ev);
            break;
        }
        case gp::FieldDescriptor::CPPTYPE_MESSAGE: {
            if (lua_type(L, idx) != LUA_TTABLE) return typeError(("a table (message " + f->message_type()->full_name() + ")").c_str());
            // The submessage belongs to `msg`, so nothing is freed here. Asking for it already
            // marks a singular field as present, so an empty table encodes as a set but empty
            // message.
            gp::Message* sub = add ? r->AddMessage(&msg, f) : r->MutableMessage(&msg, f);
            return FillMessage(L, idx, *sub, depth + 1);
        }
    }
    return {};
}

// Walks the script table rather than the descriptor: each key must name a field, so a misspelt
// name is an error, while a field missing from the table simply stays unset. If a table names two
// members of one oneof, the one visited last wins, and lua_next promises no order.
std::string FillMessage(lua_State* L, int idx, gp::Message& msg, int depth) {
    if (depth > kMaxDepth) return "message nesting deeper than " + std::to_string(kMaxDepth) + " (a table cycle?)";
    // Makes a relative index absolute, since the pushes below would shift it: with 5 values on the
    // stack, -1 becomes 5.
    idx = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
    const gp::Descriptor* desc = msg.GetDescriptor();
    lua_pushnil(L);
    while (lua_next(L, idx)) {
        if (lua_type(L, -2) != LUA_TSTRING) {
            lua_pop(L, 2);
            return "message " + desc->full_name() + " has only named fields, got a " + luaL_typename(L, -2) + " key";
        }
        // The key is known to be a string here, so lua_tostring does not alter it under lua_next.
        const char* key = lua_tostring(L, -2);
        const gp::FieldDescriptor* f = desc->FindFieldByName(key);
        if (!f) {
            // The message is built before the pop because `key` points into the Lua string that
            // the stack keeps alive.
            std::string err = "message " + desc->full_name() + " has no field '" + key + "'";
            lua_pop(L, 2);
            return err;
        }
        int value = lua_gettop(L);
        std::string err;
        // Maps must be tested before repeated fields: protobuf represents a map as a repeated
        // field of entry messages, so is_repeated is true for it as well.
        if (f->is_map()) {
            if (lua_type(L, value) != LUA_TTABLE) err = Where(f) + " expects a table (map)";
            const gp::Descriptor* entry = f->message_type();
            lua_pushnil(L);
            while (err.empty() && lua_next(L, value)) {
                gp::Message* e = msg.GetReflection()->AddMessage(&msg, f);
                // The table key and value fill the two fields of the entry just added. Both get
                // the unchanged `depth`, so the entry itself does not count as a nesting level; a
                // message used as map value adds one in SetValue.
                err = SetValue(L, lua_gettop(L) - 1, *e, entry->map_key(), false, depth);
                if (err.empty()) err = SetValue(L, lua_gettop(L), *e, entry->map_value(), false, depth);
                // On success only the value goes and the key stays for the next lua_next; on an
                // error the loop ends, so the key goes too.
                lua_pop(L, err.empty() ? 1 : 2);
            }
        } else if (f->is_repeated()) {
            if (lua_type(L, value) != LUA_TTABLE) {
                err = Where(f) + " is repeated and expects a table, got " + TypeName(L, value);
            } else {
                // Only positions 1 to n are read; other keys in the table are ignored. A nil
                // inside that range is not skipped: it reaches SetValue and fails the type check.
                int n = int(lua_objlen(L, value));
                for (int i = 1; i <= n && err.empty(); ++i) {
                    lua_rawgeti(L, value, i);
                    err = SetValue(L, lua_gettop(L), msg, f, true, depth);
                    lua_pop(L, 1);
                }
            }
        } else {
            err = SetValue(L, value, msg, f, false, depth);
        }
        if (!err.empty()) {
            lua_pop(L, 2);
            return err;
        }
        // Drops the value and keeps the key, from which lua_next continues.
        lua_pop(L, 1);
    }
    return {};
}

// --- message -> table ---------------------------------------------------------------------

void PushMessage(lua_State* L, const gp::Message& msg);

// Pushes exactly one value. An index of 0 or more picks an element of a repeated field; -1 reads a
// singular field, including the key and value of a map entry.
void PushValue(lua_State* L, const gp::Message& msg, const gp::FieldDescriptor* f, int index) {
    const gp::Reflection* r = msg.GetReflection();
    bool rep = index >= 0;
    switch (f->cpp_type()) {
        case gp::FieldDescriptor::CPPTYPE_INT32:
            lua_pushnumber(L, rep ? r->GetRepeatedInt32(msg, f, index) : r->GetInt32(msg, f));
            break;
        case gp::FieldDescriptor::CPPTYPE_UINT32:
            lua_pushnumber(L, rep ? r->GetRepeatedUInt32(msg, f, index) : r->GetUInt32(msg, f));
            break;
        case gp::FieldDescriptor::CPPTYPE_INT64:
            // A Lua number held as a double is exact only up to 2^53, so 64-bit values go through
            // their own push functions instead of lua_pushnumber.
            PushInt64(L, rep ? r->GetRepeatedInt64(msg, f, index) : r->GetInt64(msg, f));
            break;
        case gp::FieldDescriptor::CPPTYPE_UINT64:
            PushUInt64(L, rep ? r->GetRepeatedUInt64(msg, f, index) : r->GetUInt64(msg, f));
            break;
        case gp::FieldDescriptor::CPPTYPE_DOUBLE:
            lua_pushnumber(L, rep ? r->GetRepeatedDouble(msg, f, index) : r->GetDouble(msg, f));
            break;
        case gp::FieldDescriptor::CPPTYPE_FLOAT:
            lua_pushnumber(L, rep ? r->GetRepeatedFloat(msg, f, index) : r->GetFloat(msg, f));
            break;
        case gp::FieldDescriptor::CPPTYPE_BOOL:
            lua_pushboolean(L, rep ? r->GetRepeatedBool(msg, f, index) : r->GetBool(msg, f));
            break;
        case gp::FieldDescriptor::CPPTYPE_STRING: {
            // The reflection call may return a reference to this scratch string instead of the
            // message's own storage, so it has to live until the bytes are pushed.
            std::string scratch;
            const std::string& s = rep ? r->GetRepeatedStringReference(msg, f, index, &scratch)
                                       : r->GetStringReference(msg, f, &scratch);
            lua_pushlstring(L, s.data(), s.size());
            break;
        }
        case gp::FieldDescriptor::CPPTYPE_ENUM:
            // Enums come out as numbers even though encode also takes names.
            lua_pushnumber(L, rep ? r->GetRepeatedEnumValue(msg, f, index) : r->GetEnumValue(msg, f));
            break;
        case gp::FieldDescriptor::CPPTYPE_MESSAGE:
            PushMessage(L, rep ? r->GetRepeatedMessage(msg, f, index) : r->GetMessage(msg, f));
            break;
    }
}

// Every field: scalars with their defaults when unset, repeated fields as arrays (maps as
// tables), nested messages only when set.
void PushMessage(lua_State* L, const gp::Message& msg) {
    // Leaves one new table on the stack. It follows the descriptor, not the data, so a script can
    // read a plain scalar field without testing for nil.
    const gp::Descriptor* desc = msg.GetDescriptor();
    const gp::Reflection* r = msg.GetReflection();
    lua_createtable(L, 0, desc->field_count());
    for (int i = 0; i < desc->field_count(); ++i) {
        const gp::FieldDescriptor* f = desc->field(i);
        if (f->is_map()) {
            lua_newtable(L);
            int n = r->FieldSize(msg, f);
            for (int j = 0; j < n; ++j) {
                const gp::Message& e = r->GetRepeatedMessage(msg, f, j);
                // Key and value are pushed in the order lua_rawset expects, with the map's table
                // below them at -3.
                PushValue(L, e, f->message_type()->map_key(), -1);
                PushValue(L, e, f->message_type()->map_value(), -1);
                lua_rawset(L, -3);
            }
        } else if (f->is_repeated()) {
            int n = r->FieldSize(msg, f);
            lua_createtable(L, n, 0);
            for (int j = 0; j < n; ++j) {
                PushValue(L, msg, f, j);
                // Protobuf counts from 0 and Lua from 1: element 0 lands at index 1.
                lua_rawseti(L, -2, j + 1);
            }
        } else if (f->cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE || f->real_containing_oneof()) {
            // Skipping is possible here because nothing has been pushed for the field yet. Members
            // of a real oneof are left out when unset, so a script can tell which one was chosen.
            // A proto3 `optional` scalar sits in a synthetic oneof, which real_containing_oneof
            // ignores, so it still appears with its default.
            if (!r->HasField(msg, f)) continue;
            PushValue(L, msg, f, -1);
        } else {
            PushValue(L, msg, f, -1);
        }
        lua_setfield(L, -2, f->name().c_str());
    }
}

// --- module functions ---------------------------------------------------------------------

int Load(lua_State* L) {
    size_t n = 0;
    const char* bytes = luaL_checklstring(L, 1, &n);
    Schemas& s = Get(L);
    std::string error;
    {
        gp::FileDescriptorSet set;
        if (!set.ParseFromArray(bytes, int(n))) {
            error = "pb.load: the bytes are not a serialized FileDescriptorSet";
        } else {
            for (const auto& file : set.file()) {
                // The file name alone decides: a changed schema under a known name is ignored
                // until pb.clear.
                if (s.pool->FindFileByName(file.name())) continue;  // loaded before
                Collector collector;
                // A file's imports must already be in the pool, so the set has to list
                // dependencies before the files that use them. The first failure stops the loop,
                // and files built before it stay loaded.
                if (!s.pool->BuildFileCollectingErrors(file, &collector)) {
                    error = "pb.load: bad schema " + file.name() + ": " + collector.text;
                    break;
                }
            }
        }
    }
    if (!error.empty()) {
        lua_pushnil(L);
        lua_pushlstring(L, error.data(), error.size());
        return 2;
    }
    lua_pushboolean(L, 1);
    return 1;
}

const gp::Descriptor* FindType(Schemas& s, const char* name) {
    // Turns ".pkg.Msg" into "pkg.Msg", the form the pool looks up. A null result means the type is
    // not loaded.
    if (name && name[0] == '.') ++name;  // ".pkg.Msg" as in descriptors
    return s.pool->FindMessageTypeByName(name ? name : "");
}

int Encode(lua_State* L) {
    const char* type = luaL_checkstring(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    Schemas& s = Get(L);
    const gp::Descriptor* desc = FindType(s, type);
    if (!desc) return luaL_error(L, "pb.encode: unknown message type '%s' (load its schema with pb.load first)", type);
    std::string error, out;
    {
        // The factory keeps ownership of the prototype; New() returns a separate message that the
        // caller must free, hence the unique_ptr.
        std::unique_ptr<gp::Message> msg(s.factory->GetPrototype(desc)->New());
        error = FillMessage(L, 2, *msg, 0);
        // Catches unset proto2 required fields before serializing, so the error can name them.
        if (error.empty() && !msg->IsInitialized())
            error = "required fields missing: " + msg->InitializationErrorString();
        if (error.empty() && !msg->SerializeToString(&out)) error = "cannot serialize the message";
    }
    if (!error.empty()) return luaL_error(L, "pb.encode %s: %s", type, error.c_str());
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// Bad input is reported as nil plus a message, whereas Encode raises: the bytes are data, while a
// table that does not fit is an error in the script.
int Decode(lua_State* L) {
    const char* type = luaL_checkstring(L, 1);
    size_t n = 0;
    const char* bytes = luaL_checklstring(L, 2, &n);
    Schemas& s = Get(L);
    const gp::Descriptor* desc = FindType(s, type);
    if (!desc) {
        lua_pushnil(L);
        lua_pushfstring(L, "pb.decode: unknown message type '%s' (load its schema with pb.load first)", type);
        return 2;
    }
    std::unique_ptr<gp::Message> msg(s.factory->GetPrototype(desc)->New());
    // The partial parse accepts a message whose required fields are missing; PushMessage then
    // shows missing scalars with their defaults.
    if (!msg->ParsePartialFromArray(bytes, int(n))) {
        msg.reset();
        lua_pushnil(L);
        lua_pushfstring(L, "pb.decode: the bytes are not a valid %s message", type);
        return 2;
    }
    PushMessage(L, *msg);
    return 1;
}

int Has(lua_State* L) {
    lua_pushboolean(L, FindType(Get(L), luaL_checkstring(L, 1)) != nullptr);
    return 1;
}

// The factory has to go first, since it refers to descriptors owned by the pool. Replacing the
// pool while the old factory still existed would leave that factory with dangling descriptors.
int Clear(lua_State* L) {
    Schemas& s = Get(L);
    s.factory.reset();
    s.pool = std::make_unique<gp::DescriptorPool>();
    s.factory = std::make_unique<gp::DynamicMessageFactory>(s.pool.get());
    return 0;
}

// libprotobuf reports on stderr (a string field of invalid UTF-8, once per message decoded):
// its lines go into the log instead, so --log and --log-format json hold them.
void ToLog(gp::LogLevel level, const char* file, int line, const std::string& message) {
    // The source file and line inside libprotobuf are dropped; only its message is logged. Levels
    // above WARNING all go to Log::Error.
    std::string text = "protobuf: " + message;
    if (level == gp::LOGLEVEL_INFO) orvel::Log::Info(text);
    else if (level == gp::LOGLEVEL_WARNING) orvel::Log::Warning(text);
    else orvel::Log::Error(text);
}

}  // namespace

// Returns the module table. Each call creates its own Schemas, so separately opened modules do not
// see one another's types, while the log handler is shared by the process.
int luaopen_pb(lua_State* L) {
    // libprotobuf's handler is one per process, as its stderr is.
    static std::once_flag routed;
    std::call_once(routed, [] { gp::SetLogHandler(&ToLog); });
    lua_newtable(L);
    void* mem = lua_newuserdata(L, sizeof(std::unique_ptr<Schemas>));
    // The unique_ptr is constructed inside memory that Lua allocated, which is why SchemasGc must
    // call its destructor explicitly.
    new (mem) std::unique_ptr<Schemas>(std::make_unique<Schemas>());
    lua_newtable(L);
    lua_pushcfunction(L, SchemasGc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    const luaL_Reg fns[] = {{"load", Load}, {"encode", Encode}, {"decode", Decode}, {"has", Has}, {"clear", Clear}};
    for (auto& f : fns) {
        // Each closure takes a copy of the userdata as its upvalue. At the setfield the stack
        // holds module, userdata, closure, so the module is at -3.
        lua_pushvalue(L, -1);
        lua_pushcclosure(L, f.func, 1);
        lua_setfield(L, -3, f.name);
    }
    // Removes the userdata from the stack and leaves the module on top. The closures' upvalues now
    // keep the schemas alive, even for a function a script has stored apart from the module.
    lua_pop(L, 1);
    return 1;
}

}  // namespace lua
