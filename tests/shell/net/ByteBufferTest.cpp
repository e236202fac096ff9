/*
 * Pins down the wire format of ByteBuffer byte for byte and the rules for when a buffer may be
 * read, written, refilled or closed. Tables of lambdas drive the encoding and decoding checks,
 * each row on its own buffer, and a round trip then joins the two directions. The later tests
 * follow one buffer through several states, so the order of their statements matters: each refill
 * or read starts from what the lines before it left.
 */
#include "shell/net/ByteBuffer.h"

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the write on an empty, growable buffer and returns all its bytes. ToBytes sees the written
// data without a Flush before it.
Bytes Written(const std::function<void(ByteBuffer&)>& write) {
    ByteBuffer b;
    write(b);
    return b.ToBytes();
}

struct EncodingCase {
    const char* name;
    std::function<void(ByteBuffer&)> write;
    Bytes bytes;
};

// The wire layout: integers and counts little-endian, floats and doubles big-endian.
TEST(ByteBuffer, EncodesExactBytes) {
    // Stands in for the script path: a double is first truncated to 64 bits, then the cast in the
    // row narrows it. So 257.7 becomes 257 and then the byte 0x01, and -2.5 becomes -2, sent as FE
    // FF FF FF.
    auto num = ByteBuffer::TruncateNumber;
    const EncodingCase cases[] = {
        {"byte", [](ByteBuffer& b) { b.WriteByte(0xAB); }, {0xAB}},
        {"byte keeps low 8 bits", [&](ByteBuffer& b) { b.WriteByte(uint8_t(num(257.7))); }, {0x01}},
        {"short -1", [&](ByteBuffer& b) { b.WriteShort(uint16_t(num(-1))); }, {0xFF, 0xFF}},
        {"short 1.9", [&](ByteBuffer& b) { b.WriteShort(uint16_t(num(1.9))); }, {0x01, 0x00}},
        {"short 1001", [](ByteBuffer& b) { b.WriteShort(1001); }, {0xE9, 0x03}},
        {"int 1", [](ByteBuffer& b) { b.WriteInt(1); }, {0x01, 0x00, 0x00, 0x00}},
        {"int -2.5", [&](ByteBuffer& b) { b.WriteInt(int32_t(num(-2.5))); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"int 0x12345678", [](ByteBuffer& b) { b.WriteInt(0x12345678); }, {0x78, 0x56, 0x34, 0x12}},
        {"long -2", [](ByteBuffer& b) { b.WriteLong(-2); }, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"long 2^40+1", [](ByteBuffer& b) { b.WriteLong((int64_t{1} << 40) + 1); }, {0x01, 0, 0, 0, 0, 0x01, 0, 0}},
        {"float 1.0", [](ByteBuffer& b) { b.WriteFloat(1.0f); }, {0x3F, 0x80, 0x00, 0x00}},
        {"float -2.5", [](ByteBuffer& b) { b.WriteFloat(-2.5f); }, {0xC0, 0x20, 0x00, 0x00}},
        {"double 1.0", [](ByteBuffer& b) { b.WriteDouble(1.0); }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"string abc", [](ByteBuffer& b) { b.WriteString("abc"); }, {0x03, 0x00, 0x61, 0x62, 0x63}},
        {"string empty", [](ByteBuffer& b) { b.WriteString(""); }, {0x00, 0x00}},
        {"string utf-8", [](ByteBuffer& b) { b.WriteString("\xE4\xBD\xA0"); }, {0x03, 0x00, 0xE4, 0xBD, 0xA0}},
        {"bytes empty", [](ByteBuffer& b) { b.WriteBytes({}); }, {0x00, 0x00, 0x00, 0x00}},
        {"bytes 2", [](ByteBuffer& b) { b.WriteBytes(Bytes{9, 8}); }, {0x02, 0x00, 0x00, 0x00, 9, 8}},
        {"buffer", [](ByteBuffer& b) { b.WriteBuffer(std::string("\0z", 2)); }, {0x02, 0x00, 0x00, 0x00, 0x00, 'z'}},
    };
    for (const auto& c : cases) EXPECT_EQ(Written(c.write), c.bytes) << c.name;
}

TEST(ByteBuffer, DecodesExactBytes) {
    struct Case {
        Bytes bytes;
        std::function<void(ByteBuffer&)> check;
    };
    // Shorts and bytes come back unsigned, ints and longs signed, so FF FF is 65535 but FF FF FF
    // FF is -1. In the long row 0x80 is the last and therefore highest byte, which sets only the
    // sign bit. The 'X' after "abc" proves that ReadString stops at its count and leaves the next
    // byte readable.
    const Case cases[] = {
        {{0xFF, 0xFF}, [](ByteBuffer& b) { EXPECT_EQ(b.ReadShort(), 65535); }},
        {{0xFF, 0xFF, 0xFF, 0xFF}, [](ByteBuffer& b) { EXPECT_EQ(b.ReadInt(), -1); }},
        {{0x80}, [](ByteBuffer& b) { EXPECT_EQ(b.ReadByte(), 128); }},
        {{0, 0, 0, 0, 0, 0, 0, 0x80}, [](ByteBuffer& b) { EXPECT_EQ(b.ReadLong(), std::numeric_limits<int64_t>::min()); }},
        {{0x3F, 0x80, 0, 0}, [](ByteBuffer& b) { EXPECT_EQ(b.ReadFloat(), 1.0f); }},
        {{0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}, [](ByteBuffer& b) { EXPECT_EQ(b.ReadDouble(), 3.141592653589793); }},
        {{0x03, 0x00, 'a', 'b', 'c', 'X'}, [](ByteBuffer& b) { EXPECT_EQ(b.ReadString(), "abc"); EXPECT_EQ(b.ReadByte(), 'X'); }},
        // Ill-formed UTF-8 decodes to replacement characters, one per maximal bad subpart.
        {{0x04, 0x00, 'a', 0xE4, 0xBD, 'b'}, [](ByteBuffer& b) { EXPECT_EQ(b.ReadString(), "a\xEF\xBF\xBD" "b"); }},
        {{0x02, 0x00, 0xC0, 0xAF}, [](ByteBuffer& b) { EXPECT_EQ(b.ReadString(), "\xEF\xBF\xBD\xEF\xBF\xBD"); }},
        {{0x02, 0, 0, 0, 7, 8}, [](ByteBuffer& b) { EXPECT_EQ(b.ReadBytes(), (Bytes{7, 8})); }},
        {{0x01, 0, 0, 0, 'q'}, [](ByteBuffer& b) { EXPECT_EQ(b.ReadBuffer(), "q"); }},
    };
    for (const auto& c : cases) {
        ByteBuffer b(c.bytes);
        c.check(b);
    }
}

TEST(ByteBuffer, RoundTripsEveryType) {
    ByteBuffer w;
    w.WriteByte(7);
    w.WriteShort(65000);
    w.WriteInt(-123456);
    // This is -(2^53 + 1), which a double cannot hold, so the value would change if it passed
    // through one on the way.
    w.WriteLong(-9007199254740993LL);
    w.WriteFloat(0.1f);
    w.WriteDouble(-1e300);
    w.WriteString("héllo");
    w.WriteBytes(Bytes{1, 2, 3});
    w.WriteBuffer("xyz");
    // The bytes carry no type marks, so the reads must follow the order of the writes exactly.
    // Ending with nothing remaining shows that each read took as much as its write produced.
    ByteBuffer r(w.ToBytes());
    EXPECT_EQ(r.ReadByte(), 7);
    EXPECT_EQ(r.ReadShort(), 65000);
    EXPECT_EQ(r.ReadInt(), -123456);
    EXPECT_EQ(r.ReadLong(), -9007199254740993LL);
    EXPECT_EQ(r.ReadFloat(), 0.1f);
    EXPECT_EQ(r.ReadDouble(), -1e300);
    EXPECT_EQ(r.ReadString(), "héllo");
    EXPECT_EQ(r.ReadBytes(), (Bytes{1, 2, 3}));
    EXPECT_EQ(r.ReadBuffer(), "xyz");
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteBuffer, ReadsPastTheEnd) {
    // Fixed-width reads fail and leave the position alone; counted reads yield what is there.
    for (auto read : std::vector<std::function<void(ByteBuffer&)>>{
             [](ByteBuffer& b) { b.ReadShort(); }, [](ByteBuffer& b) { b.ReadInt(); },
             [](ByteBuffer& b) { b.ReadLong(); }, [](ByteBuffer& b) { b.ReadFloat(); },
             [](ByteBuffer& b) { b.ReadDouble(); }}) {
        // One byte is too few for each of these reads. Since the failed read must not move the
        // position, ReadByte can still fetch that byte, and only the read after it fails.
        ByteBuffer b(Bytes{0x01});
        EXPECT_THROW(read(b), ByteBufferError);
        EXPECT_EQ(b.position(), 0u);
        EXPECT_EQ(b.ReadByte(), 1);
        EXPECT_THROW(b.ReadByte(), ByteBufferError);
    }
    ByteBuffer s(Bytes{0x05, 0x00, 'a', 'b'});
    EXPECT_EQ(s.ReadString(), "ab");
    ByteBuffer bytes(Bytes{0xFF, 0xFF, 0x00, 0x00, 'a'});  // counts 65535, one byte there
    EXPECT_EQ(bytes.ReadBytes(), Bytes{'a'});
    // The count is signed: FF FF FF FF is -1 and is refused, even though a count that is merely
    // too large yields the bytes present. The next case does the same with the lowest 32-bit value
    // and ReadBuffer.
    ByteBuffer negative(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'a'});
    EXPECT_THROW(negative.ReadBytes(), ByteBufferError);
    ByteBuffer negative2(Bytes{0x00, 0x00, 0x00, 0x80});
    EXPECT_THROW(negative2.ReadBuffer(), ByteBufferError);
}

TEST(ByteBuffer, SidesCapacityAndSetData) {
    ByteBuffer w;  // writing only
    EXPECT_THROW(w.ReadByte(), ByteBufferError);
    ByteBuffer r(Bytes{1, 2, 3});  // reading only, fixed at 3 bytes
    EXPECT_THROW(r.WriteByte(1), ByteBufferError);

    // Fewer bytes than the fixed size are accepted and read from the start; four bytes do not fit
    // in three and throw.
    EXPECT_TRUE(r.SetData(Bytes{9, 8}));
    EXPECT_EQ(r.ReadByte(), 9);
    EXPECT_THROW(r.SetData(Bytes{1, 2, 3, 4}), ByteBufferError);
    EXPECT_TRUE(r.SetData());  // adds the writer, still within the fixed size
    r.WriteShort(0x0102);
    r.WriteByte(3);
    EXPECT_THROW(r.WriteByte(4), ByteBufferError);
    EXPECT_EQ(r.ToBytes(), (Bytes{2, 1, 3}));

    EXPECT_TRUE(w.SetData(Bytes{5, 6}));  // a grown buffer takes any size and gains a reader
    EXPECT_EQ(w.ReadByte(), 5);
    // The refill also rewinds: the 5 already read comes back as the low byte of 0x0605.
    EXPECT_TRUE(w.SetData(w.ToBytes()));  // its own bytes
    EXPECT_EQ(w.ReadShort(), 0x0605);

    // ToBytes returns everything, including what has been read.
    ByteBuffer in(Bytes{4, 0, 0xE9, 3, 42, 0});
    in.ReadShort();
    in.ReadShort();
    EXPECT_EQ(in.ToBytes(), (Bytes{4, 0, 0xE9, 3, 42, 0}));
}

// A buffer emptied or refilled per message keeps its room, and a refill from its own bytes
// (overlapping, shorter) reads what was there.
TEST(ByteBuffer, RefillsReuseTheRoom) {
    ByteBuffer b;
    for (int i = 0; i < 3; ++i) {
        // Emptying at the start of each pass keeps only the last message, 4 bytes for the int and
        // 2 + 2 for the string: 01 02 03 04 02 00 78 79.
        b.SetData();
        b.WriteInt(0x04030201);
        b.WriteString("xy");
    }
    const uint8_t* room = b.data();
    // Source and target overlap here, as bytes 1 to 3 move down to 0. The eight bytes of the later
    // WriteLong again fill the room the loop had used, so the data pointer must not change.
    b.SetData({b.data() + 1, 3});
    EXPECT_EQ(b.data(), room);
    EXPECT_EQ(b.ToBytes(), (Bytes{2, 3, 4}));
    b.SetData();
    b.WriteLong(-1);
    EXPECT_EQ(b.data(), room);
    EXPECT_EQ(b.length(), 8u);

    // A pooled view made anew, after it was written into (copied) and closed.
    auto block = std::make_shared<const Bytes>(Bytes{0xE9, 0x03, 42, 0});
    ByteBuffer view(block, 0, 4);
    view.SetData();
    view.WriteByte(7);
    view.Close();
    // Reset reopens the closed view on the same block, now from offset 2 for 2 bytes. They hold 42
    // as a short, and the next read meets the end of the view, not stale data from the earlier
    // write.
    view.Reset(block, 2, 2);
    EXPECT_FALSE(view.isClosed());
    EXPECT_FALSE(view.hasWriter());
    EXPECT_EQ(view.ReadShort(), 42);
    EXPECT_THROW(view.ReadByte(), ByteBufferError);
    EXPECT_EQ(*block, (Bytes{0xE9, 0x03, 42, 0}));  // the shared bytes were never written
}

TEST(ByteBuffer, CloseMakesItUnusable) {
    ByteBuffer b;
    b.WriteInt(1);
    b.Close();
    // A second Close must do nothing. Afterwards even SetData throws, so refilling does not reopen
    // a closed buffer.
    b.Close();
    EXPECT_TRUE(b.isClosed());
    EXPECT_THROW(b.WriteInt(1), ByteBufferError);
    EXPECT_THROW(b.ReadInt(), ByteBufferError);
    EXPECT_THROW(b.ToBytes(), ByteBufferError);
    EXPECT_THROW(b.SetData(), ByteBufferError);
}

TEST(ByteBuffer, RefusesTextsItCannotCount) {
    ByteBuffer b;
    // 65535 is the largest length the two-byte count can express; 65536 would wrap to 0. The
    // unchanged length after the throw shows that the check comes before the count is written.
    b.WriteString(std::string(65535, 'a'));
    EXPECT_EQ(b.length(), 2u + 65535u);
    EXPECT_THROW(b.WriteString(std::string(65536, 'a')), ByteBufferError);
    EXPECT_EQ(b.length(), 2u + 65535u);  // nothing half-written
}

TEST(ByteBuffer, TruncatesScriptNumbers) {
    struct Case {
        double in;
        int64_t out;
    };
    // NaN and infinity become 0. Doubles just above 2^64 are 4096 apart, so that row's sum is
    // exact and its remainder after wrapping is exactly 4096.
    const Case cases[] = {
        {1.9, 1}, {-1.9, -1}, {-0.5, 0}, {4294967295.0, 4294967295LL}, {NAN, 0}, {INFINITY, 0},
        {18446744073709551616.0 + 4096.0, 4096},  // 2^64 + 4096 wraps
        {-9223372036854775808.0, std::numeric_limits<int64_t>::min()},
    };
    for (const auto& c : cases) EXPECT_EQ(ByteBuffer::TruncateNumber(c.in), c.out) << c.in;
    EXPECT_EQ(uint16_t(ByteBuffer::TruncateNumber(65537)), 1);
}

}  // namespace
