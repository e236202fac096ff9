// ByteBuffer as the scripts use it.
#include "NetScriptApp.h"

namespace {

using ByteBufferScript = nettest::NetScriptApp;

// Hex of everything a script wrote.
constexpr const char* kHex = R"(
    function hex(b)
        local a, out = b:ToBytes(), {}
        for i = 1, #a do out[#out + 1] = string.format('%02X', a[i]) end
        return table.concat(out, ' ')
    end)";

// Each row names one write on a fresh buffer and the wire bytes it must give. Fractions are cut
// toward zero before the value is narrowed, so 256 + 7.5 becomes 263 and leaves the low byte 07,
// while -1.5 becomes -1, which is FF in all four bytes.
TEST_F(ByteBufferScript, WritesTheWireBytes) {
    Run(kHex);
    struct Case {
        const char* write;
        const char* bytes;
    } cases[] = {
        {"b:WriteShort(-1)", "FF FF"},
        {"b:WriteShort(1.9)", "01 00"},
        {"b:WriteByte(256 + 7.5)", "07"},
        {"b:WriteInt(1)", "01 00 00 00"},
        {"b:WriteInt(-1.5)", "FF FF FF FF"},
        {"b:WriteLong(-2)", "FE FF FF FF FF FF FF FF"},
        {"b:WriteLong(0x123456789LL)", "89 67 45 23 01 00 00 00"},
        {"b:WriteFloat(1.0)", "3F 80 00 00"},
        {"b:WriteDouble(1.0)", "3F F0 00 00 00 00 00 00"},
        {"b:WriteString('abc')", "03 00 61 62 63"},
        {"b:WriteString('')", "00 00"},
        {"b:WriteBytes('')", "00 00 00 00"},
        {"b:WriteBytes(ByteArray.New('\\1\\2'))", "02 00 00 00 01 02"},
        {"b:WriteBuffer('z\\0')", "02 00 00 00 7A 00"},
    };
    // The row's text is pasted between making the buffer and dumping it, giving one chunk such as
    // "local b = ByteBuffer.New() b:WriteInt(1) b:Flush() return hex(b)". It relies on hex, which
    // Run(kHex) left as a global in the same Lua state.
    for (auto& c : cases)
        EXPECT_EQ(Eval(std::string("local b = ByteBuffer.New() ") + c.write + " b:Flush() return hex(b)"), c.bytes) << c.write;
}

TEST_F(ByteBufferScript, ReadsWhatItWasMadeFrom) {
    Run(kHex);
    // Results are compared as the text Eval makes of them. In "userdata2120" the parts are the
    // type name, the length 2 and 120, the code of 'x', so the byte array is indexed from 1.
    struct Case {
        const char* code;
        const char* result;
    } cases[] = {
        {"return ByteBuffer.New('\\255\\255'):ReadShort()", "65535"},
        {"return ByteBuffer.New('\\255\\255\\255\\255'):ReadInt()", "-1"},
        {"return ByteBuffer.New('\\63\\128\\0\\0'):ReadFloat()", "1"},
        {"return ByteBuffer.New('\\2\\0\\0\\0\\0\\0\\0\\0'):ReadLong()", "2"},
        {"return ByteBuffer.New('\\3\\0abc'):ReadString()", "abc"},
        {"return ByteBuffer.New('\\2\\0\\0\\0xy'):ReadBuffer()", "xy"},
        {"local a = ByteBuffer.New('\\2\\0\\0\\0xy'):ReadBytes() return type(a) .. #a .. a[1]", "userdata2120"},
        {"local b = ByteBuffer.New('\\4\\0\\233\\3') b:ReadShort() return hex(b)", "04 00 E9 03"},
        {"local b = ByteBuffer.New() b:WriteInt(9) b:SetData(b:ToBytes()) return b:ReadInt()", "9"},
        {"local b = ByteBuffer.New('\\1') return b:SetData(nil) and hex(b) == ''", "true"},
    };
    for (auto& c : cases) EXPECT_EQ(Eval(c.code), c.result) << c.code;
}

TEST_F(ByteBufferScript, ErrorsReachTheScript) {
    // The count in the ReadBytes row is read as -1, and the last row needs a count of 65536, one
    // more than two bytes can hold. The SetData row fails because a buffer made from two bytes
    // cannot take three.
    const char* failing[] = {
        "ByteBuffer.New('\\1'):ReadInt()",
        "ByteBuffer.New('\\255\\255\\255\\255'):ReadBytes()",
        "ByteBuffer.New('\\1'):WriteByte(1)",
        "ByteBuffer.New():ReadByte()",
        "local b = ByteBuffer.New('ab') b:SetData('abc')",
        "local b = ByteBuffer.New() b:Close() b:WriteInt(1)",
        "ByteBuffer.New():WriteString(string.rep('x', 65536))",
    };
    for (const char* code : failing) {
        // pcall turns a raised error into a first result of false, so the chunk itself still
        // returns normally and the loop can go on to the next row.
        auto v = Run(std::string("return pcall(function() ") + code + " end)");
        EXPECT_FALSE(v.at(0).toBool()) << code;
    }
    EXPECT_NE(Eval("return select(2, pcall(function() ByteBuffer.New('\\1'):ReadInt() end))").find("read past the end"),
              std::string::npos);
}

TEST_F(ByteBufferScript, MembersAreTheExportedOnes) {
    // Names are looked up on the class itself, without an instance. One that yields nil gives the
    // text "nil" and fails its row.
    for (const char* m : {"SetData", "Close", "WriteByte", "WriteInt", "WriteShort", "WriteLong", "WriteFloat", "WriteDouble",
                          "WriteString", "WriteBytes", "WriteBuffer", "ReadByte", "ReadInt", "ReadShort", "ReadLong", "ReadFloat",
                          "ReadDouble", "ReadString", "ReadBytes", "ReadBuffer", "ToBytes", "Flush", "New"})
        EXPECT_EQ(Eval(std::string("return type(ByteBuffer.") + m + ")"), "function") << m;
    for (const char* m : {"OnInit", "Unload", "CallMethod", "AddEvent", "SendConnect", "SendClose", "IsConnected", "SendMessage"})
        EXPECT_EQ(Eval(std::string("return type(NetworkManager.") + m + ")"), "function") << m;
    for (const char* m : {"totalCount", "fiveSceoundPeak", "processedCount", "sendCount", "framePeak"})
        EXPECT_EQ(Eval(std::string("return NetworkManager.") + m), "0") << m;
}

}  // namespace
