// ByteBuffer as the scripts see it.
#include <optional>

#include "lua/Class.h"
#include "shell/net/ByteBuffer.h"

namespace {

using lua::ByteArray;

// Gives a writer; the overload below gives a reader, which takes writes only after SetData without
// an argument has added the writing side.
std::shared_ptr<ByteBuffer> NewEmpty() { return std::make_shared<ByteBuffer>(); }
// A byte string (or a ByteArray) to read from.
std::shared_ptr<ByteBuffer> NewFrom(const ByteArray& data) { return std::make_shared<ByteBuffer>(std::span<const uint8_t>(data)); }

// An absent argument selects the emptying overload. An empty byte string still counts as data and
// goes to the other one.
bool SetData(ByteBuffer& b, std::optional<ByteArray> data) {
    return data ? b.SetData(std::span<const uint8_t>(*data)) : b.SetData();
}

// Script numbers keep the low bits of their value truncated toward zero.
void WriteByte(ByteBuffer& b, double v) { b.WriteByte(uint8_t(ByteBuffer::TruncateNumber(v))); }
// Keeps 16 bits: 65537 is written as 1, and -1 as 65535.
void WriteShort(ByteBuffer& b, double v) { b.WriteShort(uint16_t(ByteBuffer::TruncateNumber(v))); }
// The step through uint32_t keeps the low 32 bits before they are read as signed, so 4294967295 is
// written as -1.
void WriteInt(ByteBuffer& b, double v) { b.WriteInt(int32_t(uint32_t(ByteBuffer::TruncateNumber(v)))); }
// Takes an integer, not a double, because a double is exact only up to 2^53 and would lose the low
// bits of large values.
void WriteLong(ByteBuffer& b, int64_t v) { b.WriteLong(v); }
// Narrows to single precision, so 0.1 reads back as roughly 0.100000001.
void WriteFloat(ByteBuffer& b, double v) { b.WriteFloat(float(v)); }
void WriteDouble(ByteBuffer& b, double v) { b.WriteDouble(v); }
void WriteString(ByteBuffer& b, std::string_view v) { b.WriteString(v); }
// The count prefix here has 4 bytes against WriteString's 2, so the reading side must use
// ReadBytes or ReadBuffer, not ReadString.
void WriteBytes(ByteBuffer& b, const ByteArray& v) { b.WriteBytes(v); }
void WriteBuffer(ByteBuffer& b, std::string_view v) { b.WriteBuffer(v); }

int ReadByte(ByteBuffer& b) { return b.ReadByte(); }
// The result is unsigned: a short written as -1 comes back as 65535, whereas ReadInt keeps the
// sign.
int ReadShort(ByteBuffer& b) { return b.ReadShort(); }
int ReadInt(ByteBuffer& b) { return b.ReadInt(); }
int64_t ReadLong(ByteBuffer& b) { return b.ReadLong(); }
double ReadFloat(ByteBuffer& b) { return b.ReadFloat(); }
double ReadDouble(ByteBuffer& b) { return b.ReadDouble(); }
// Not for raw binary, since ill-formed UTF-8 is replaced while decoding; ReadBuffer returns the
// bytes unchanged.
std::string ReadString(ByteBuffer& b) { return b.ReadString(); }
ByteArray ReadBytes(ByteBuffer& b) { return b.ReadBytes(); }
std::string ReadBuffer(ByteBuffer& b) { return b.ReadBuffer(); }
ByteArray ToBytes(ByteBuffer& b) { return b.ToBytes(); }
void Flush(ByteBuffer& b) { b.Flush(); }
void Close(ByteBuffer& b) { b.Close(); }

}  // namespace

// Binds the wrappers above under the names scripts call. Both NewWith entries construct the same
// class, with or without initial data.
void LuaExport_ByteBuffer(lua_State* L) {
    lua::Class<ByteBuffer>(L, "ByteBuffer")
        .NewWith<&NewEmpty>()
        .NewWith<&NewFrom>()
        .Method<&SetData>("SetData")
        .Method<&Close>("Close")
        .Method<&WriteByte>("WriteByte")
        .Method<&WriteInt>("WriteInt")
        .Method<&WriteShort>("WriteShort")
        .Method<&WriteLong>("WriteLong")
        .Method<&WriteFloat>("WriteFloat")
        .Method<&WriteDouble>("WriteDouble")
        .Method<&WriteString>("WriteString")
        .Method<&WriteBytes>("WriteBytes")
        .Method<&WriteBuffer>("WriteBuffer")
        .Method<&ReadByte>("ReadByte")
        .Method<&ReadInt>("ReadInt")
        .Method<&ReadShort>("ReadShort")
        .Method<&ReadLong>("ReadLong")
        .Method<&ReadFloat>("ReadFloat")
        .Method<&ReadDouble>("ReadDouble")
        .Method<&ReadString>("ReadString")
        .Method<&ReadBytes>("ReadBytes")
        .Method<&ReadBuffer>("ReadBuffer")
        .Method<&ToBytes>("ToBytes")
        .Method<&Flush>("Flush")
        .Register();
}
