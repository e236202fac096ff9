/*
 * Checks the native modules that scripts can load: first that they are present, then that JSON,
 * LPeg, bit and socket functions answer as expected, and then the protobuf module in depth. The pb
 * tests build a schema in C++, pass its bytes to pb.load through a small Lua function, and encode
 * or decode messages by type name. Loading has to come first, because a type name means nothing to
 * pb until its schema is known. The last test also listens to the engine log while a decode fails.
 */
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/text_format.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "LuaFixture.h"
#include "tests/support/StderrCapture.h"

namespace lua::test {
namespace {

using ModulesTest = LuaFixture;

TEST_F(ModulesTest, NativeModulesAreInPackageLoaded) {
    // Looks in package.loaded without calling require, so a module counts only if setting up the
    // state has already put it there.
    for (const char* name : {"pb", "lpeg", "bit", "socket.core", "cjson", "cjson.safe"})
        EXPECT_EQ(Eval(std::string("return type(package.loaded['") + name + "'])"), "table") << name;
}

TEST_F(ModulesTest, JsonLpegBitAndSocketWorkFromScripts) {
    // The two JSON modules differ on bad input: cjson raises an error, which pcall turns into
    // false, while cjson.safe returns nil and a message. In the bit case, 0xff and 0x0f share the
    // low four bits, 15, and 1 shifted left by 4 is 16, so the sum is 31.
    struct Case {
        const char* code;
        const char* result;
    } cases[] = {
        {"local cjson = require 'cjson' return cjson.decode('{\"a\":[1,2,{\"b\":\"c\"}]}').a[3].b", "c"},
        {"local cjson = require 'cjson' return cjson.encode({1, 2, 3})", "[1,2,3]"},
        {"local ok = pcall(require('cjson').decode, '{bad') return ok", "false"},
        {"local v, err = require('cjson.safe').decode('{bad') return v == nil and err ~= nil", "true"},
        {"local lpeg = require 'lpeg' local d = lpeg.C(lpeg.R('09')^1) return d:match('123abc')", "123"},
        {"local bit = require 'bit' return bit.band(0xff, 0x0f) + bit.lshift(1, 4)", "31"},
        {"local s = require 'socket.core' return type(s.gettime()) == 'number' and type(s.tcp) == 'function'", "true"},
    };
    for (auto& c : cases) EXPECT_EQ(Eval(c.code), c.result) << c.code;
}

// A schema built the way protoc --descriptor_set_out would write it.
std::string Schema() {
    // Returns the serialized bytes, the form pb.load takes, so the tests need neither protoc nor a
    // schema file on disk.
    google::protobuf::FileDescriptorSet set;
    // The fields cover the kinds that pb treats differently: 64-bit integers, enums, repeated and
    // single nested messages, floats, booleans and raw bytes. Type names start with a dot because
    // they are fully qualified.
    const char* text = R"(
      file {
        name: "game.proto" package: "game" syntax: "proto3"
        enum_type { name: "Kind" value { name: "NONE" number: 0 } value { name: "HERO" number: 1 } }
        message_type {
          name: "Item"
          field { name: "id" number: 1 type: TYPE_INT32 label: LABEL_OPTIONAL }
          field { name: "name" number: 2 type: TYPE_STRING label: LABEL_OPTIONAL }
        }
        message_type {
          name: "Role"
          field { name: "uid" number: 1 type: TYPE_INT64 label: LABEL_OPTIONAL }
          field { name: "name" number: 2 type: TYPE_STRING label: LABEL_OPTIONAL }
          field { name: "kind" number: 3 type: TYPE_ENUM type_name: ".game.Kind" label: LABEL_OPTIONAL }
          field { name: "items" number: 4 type: TYPE_MESSAGE type_name: ".game.Item" label: LABEL_REPEATED }
          field { name: "best" number: 5 type: TYPE_MESSAGE type_name: ".game.Item" label: LABEL_OPTIONAL }
          field { name: "hp" number: 6 type: TYPE_FLOAT label: LABEL_OPTIONAL }
          field { name: "online" number: 7 type: TYPE_BOOL label: LABEL_OPTIONAL }
          field { name: "raw" number: 8 type: TYPE_BYTES label: LABEL_OPTIONAL }
        }
      })";
    // A mistake in the text above is reported here. ASSERT_TRUE would not compile, as it returns
    // without a value and this function has to return a string.
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &set));
    return set.SerializeAsString();
}

TEST_F(ModulesTest, PbEncodesAndDecodesByTypeName) {
    std::string schema = Schema();
    // pb is left global on purpose, because the later chunks in this test use it without calling
    // require again.
    state->DoString("pb = require 'pb' function Load(s) return pb.load(s) end");
    // Passed as a string_view, which carries its length, so a zero byte inside the binary schema
    // cannot cut it short.
    auto r = state->CallFunction("Load", {std::string_view(schema)});
    ASSERT_TRUE(r);
    ASSERT_TRUE((*r)[0].toBool());
    // In the first case the enum goes in as the name 'HERO' and comes out as its number 1, uid
    // keeps a value that a double would round, and raw keeps its zero byte and so has length 2.
    // The second encodes an empty table: the missing name reads as '', the missing message as nil
    // and the repeated field as an empty table. It also shows that a type name may start with a
    // dot.
    struct Case {
        const char* code;
        const char* result;
    } cases[] = {
        {"local b = pb.encode('game.Role', {uid = 9007199254740993LL, name = 'Ann', kind = 'HERO', "
         "items = {{id = 1, name = 'a'}, {id = 2}}, best = {id = 7}, hp = 0.5, online = true, raw = '\\0\\1'}) "
         "local r = pb.decode('game.Role', b) "
         "return table.concat({tostring(r.uid), r.name, r.kind, #r.items, r.items[2].id, r.best.id, r.hp, "
         "tostring(r.online), #r.raw}, ' ')",
         "9007199254740993LL Ann 1 2 2 7 0.5 true 2"},
        {"local r = pb.decode('.game.Role', pb.encode('game.Role', {})) return r.name == '' and r.best == nil and #r.items", "0"},
        {"return pb.has('game.Item') and not pb.has('game.Nope')", "true"},
    };
    for (auto& c : cases) EXPECT_EQ(Eval(c.code), c.result) << c.code;
}

TEST_F(ModulesTest, PbRejectsBadSchemasBytesAndTablesClearly) {
    std::string schema = Schema();
    state->DoString("pb = require 'pb' function Load(s) return pb.load(s) end");
    // The good schema is loaded first, so the later errors about game.Role and game.Item come from
    // the data and not from an unknown type.
    state->CallFunction("Load", {std::string_view(schema)});

    // A schema that imports a file never loaded.
    google::protobuf::FileDescriptorSet bad;
    auto* f = bad.add_file();
    f->set_name("broken.proto");
    // The set names this import but does not contain it, so the file cannot be built.
    f->add_dependency("missing.proto");
    auto r = state->CallFunction("Load", {bad.SerializeAsString()});
    ASSERT_TRUE(r);
    // Load passes on both results of pb.load: nil first, then the message that the next check
    // reads.
    EXPECT_TRUE((*r)[0].isNil());
    EXPECT_NE((*r)[1].toString().find("pb.load: bad schema broken.proto"), std::string::npos) << (*r)[1].toString();
    r = state->CallFunction("Load", {"\xff\xff garbage"});
    EXPECT_NE((*r)[1].toString().find("not a serialized FileDescriptorSet"), std::string::npos);

    // All three bytes have their high bit set, which in protobuf's number format means that more
    // bytes follow, so the first tag never ends.
    EXPECT_EQ(Eval("local v, e = pb.decode('game.Role', '\\255\\255\\255') return e"),
              "pb.decode: the bytes are not a valid game.Role message");
    EXPECT_EQ(Eval("local v, e = pb.decode('game.Nope', '') return e"),
              "pb.decode: unknown message type 'game.Nope' (load its schema with pb.load first)");

    // Unlike decode, which returns nil and a message, encode raises an error for bad input, so
    // these cases go through ErrorOf. 2^40 is a whole number but too large for 32 bits. In the
    // nested case the error names game.Item, the message that holds the bad field, and not the
    // outer game.Role.
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"pb.encode('game.Role', {nope = 1})", "message game.Role has no field 'nope'"},
        {"pb.encode('game.Role', {name = 5})", "field 'game.Role.name' expects a string, got number"},
        {"pb.encode('game.Item', {id = 1.5})", "expects a 32-bit integer"},
        {"pb.encode('game.Item', {id = 2^40})", "expects a 32-bit integer"},
        {"pb.encode('game.Role', {kind = 'VILLAIN'})", "expects a value of enum game.Kind"},
        {"pb.encode('game.Role', {items = 3})", "is repeated and expects a table"},
        {"pb.encode('game.Role', {best = {id = 1, nope = 2}})", "message game.Item has no field 'nope'"},
        {"pb.encode('game.Nope', {})", "unknown message type 'game.Nope'"},
    };
    for (auto& c : cases) {
        std::string err = ErrorOf(c.code);
        EXPECT_NE(err.find(c.message), std::string::npos) << c.code << "\n" << err;
    }
}

// The bytes in this test are one field: 18 is field 2 with a length (2 * 8 + 2), 2 is that length,
// and 192 138 spells character 10 in two bytes where one is enough, which UTF-8 forbids.
TEST_F(ModulesTest, PbLibraryMessagesGoToTheLogNotStderr) {
    std::string schema = Schema();
    state->DoString("pb = require 'pb' function Load(s) return pb.load(s) end");
    state->CallFunction("Load", {std::string_view(schema)});
    std::mutex mutex;
    std::vector<std::string> lines;
    // The listener copies each message into a string, because a string_view does not own its text.
    // It refers to mutex and lines on this stack frame, so it has to be removed before they go out
    // of scope.
    uint64_t id = orvel::Log::AddListener([&](orvel::LogLevel, std::string_view m) {
        std::lock_guard lock(mutex);
        lines.emplace_back(m);
    });
    // A name of overlong UTF-8: libprotobuf refuses the message and says why.
    std::string printed = ::test::StderrOf([&] { EXPECT_EQ(Eval("local v, e = pb.decode('game.Role', '\\18\\2\\192\\138') return v == nil"), "true"); });
    orvel::Log::RemoveListener(id);
    EXPECT_EQ(printed, "");
    bool said = false;
    // Accepts other log lines too: one that starts with "protobuf: " and mentions UTF-8 is enough.
    for (auto& l : lines) said = said || (l.rfind("protobuf: ", 0) == 0 && l.find("UTF-8") != std::string::npos);
    EXPECT_TRUE(said) << (lines.empty() ? "no log line" : lines[0]);
}

}  // namespace
}  // namespace lua::test
