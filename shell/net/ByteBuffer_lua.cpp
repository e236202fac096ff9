// Script glue of ByteBuffer. Script numbers become integers as ByteBuffer::TruncateNumber says
// (toward zero, wrapped), so WriteByte(-1) writes 0xFF; 64-bit values keep every bit.
#include <lua.hpp>

#include "lua/Class.h"
#include "shell/net/ByteBuffer.h"

namespace {

using Bytes = ByteBuffer::Bytes;

std::shared_ptr<ByteBuffer> New() { return std::make_shared<ByteBuffer>(); }
std::shared_ptr<ByteBuffer> NewFrom(const lua::ByteArray& data) { return std::make_shared<ByteBuffer>(Bytes(data)); }

bool SetData(ByteBuffer& b, const lua::ByteArray& data) { return b.SetData(std::span<const uint8_t>(data)); }
bool SetEmpty(ByteBuffer& b) { return b.SetData(); }
void Close(ByteBuffer& b) { b.Close(); }
void WriteByte(ByteBuffer& b, double v) { b.WriteByte(uint8_t(ByteBuffer::TruncateNumber(v))); }
void WriteShort(ByteBuffer& b, double v) { b.WriteShort(uint16_t(ByteBuffer::TruncateNumber(v))); }
void WriteInt(ByteBuffer& b, double v) { b.WriteInt(int32_t(uint32_t(ByteBuffer::TruncateNumber(v)))); }
void WriteLong(ByteBuffer& b, int64_t v) { b.WriteLong(v); }
void WriteFloat(ByteBuffer& b, double v) { b.WriteFloat(float(v)); }
void WriteDouble(ByteBuffer& b, double v) { b.WriteDouble(v); }
void WriteString(ByteBuffer& b, std::string_view v) { b.WriteString(v); }
void WriteBytes(ByteBuffer& b, const lua::ByteArray& v) { b.WriteBytes(std::span<const uint8_t>(v)); }
void WriteBuffer(ByteBuffer& b, std::string_view v) { b.WriteBuffer(v); }
int ReadByte(ByteBuffer& b) { return b.ReadByte(); }
int ReadShort(ByteBuffer& b) { return b.ReadShort(); }
int ReadInt(ByteBuffer& b) { return b.ReadInt(); }
int64_t ReadLong(ByteBuffer& b) { return b.ReadLong(); }
double ReadFloat(ByteBuffer& b) { return b.ReadFloat(); }
double ReadDouble(ByteBuffer& b) { return b.ReadDouble(); }
std::string ReadString(ByteBuffer& b) { return b.ReadString(); }
lua::ByteArray ReadBytes(ByteBuffer& b) { return b.ReadBytes(); }
std::string ReadBuffer(ByteBuffer& b) { return b.ReadBuffer(); }
lua::ByteArray ToBytes(ByteBuffer& b) { return b.ToBytes(); }
void Flush(ByteBuffer& b) { b.Flush(); }

}  // namespace

void LuaExport_ByteBuffer(lua_State* L) {
    lua::Class<ByteBuffer>(L, "ByteBuffer")
        .NewWith<&New>()
        .NewWith<&NewFrom>()
        .Method<&SetData>("SetData")
        .Method<&SetEmpty>("SetData")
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
        .Method<&Flush>("Flush");
}
