// Runs arbitrary sequences of reads (and a few writes) over arbitrary bytes: no crash, no read
// outside the data, errors only as ByteBufferError, texts always well-formed UTF-8, and values
// written read back unchanged.
#include <cstdlib>
#include <cstring>

#include <fuzzer/FuzzedDataProvider.h>

#include "shell/net/ByteBuffer.h"

namespace {

// Strict check kept apart from the buffer's own decoding. It refuses stray continuation bytes, cut
// sequences, overlong forms, surrogates and code points above U+10FFFF.
bool WellFormedUtf8(const std::string& s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        auto b = static_cast<uint8_t>(s[i]);
        size_t need;
        uint32_t cp;
        if (b < 0x80) { ++i; continue; }
        // C0 and C1 are left out because they could only encode values below 0x80. For C3 A9, cp
        // starts as 3 and becomes 3 << 6 | 0x29 = 0xE9.
        if (b >= 0xC2 && b <= 0xDF) { need = 1; cp = b & 0x1F; }
        else if (b >= 0xE0 && b <= 0xEF) { need = 2; cp = b & 0x0F; }
        else if (b >= 0xF0 && b <= 0xF4) { need = 3; cp = b & 0x07; }
        else return false;
        // n - i still counts the lead byte, so need + 1 bytes must be left.
        if (n - i <= need) return false;
        for (size_t k = 1; k <= need; ++k) {
            auto c = static_cast<uint8_t>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        // E0 80 80 gives 0, an overlong form; ED A0 80 gives 0xD800, a surrogate.
        if (need == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
        // The lead byte F4 alone would allow values up to 0x13FFFF, hence the upper bound.
        if (need == 3 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
        i += need + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // At most 64 operations, so one input stays short; whatever the operations leave over becomes
    // the buffer's content.
    size_t opsLength = in.ConsumeIntegralInRange<size_t>(0, 64);
    std::vector<uint8_t> ops = in.ConsumeBytes<uint8_t>(opsLength);
    std::vector<uint8_t> content = in.ConsumeRemainingBytes<uint8_t>();

    ByteBuffer b(content);
    for (uint8_t op : ops) {
        size_t before = b.position();
        try {
            switch (op % 14) {
                case 0: b.ReadByte(); break;
                case 1: b.ReadShort(); break;
                case 2: b.ReadInt(); break;
                case 3: b.ReadLong(); break;
                case 4: b.ReadFloat(); break;
                case 5: b.ReadDouble(); break;
                case 6: if (!WellFormedUtf8(b.ReadString())) std::abort(); break;
                case 7: b.ReadBytes(); break;
                case 8: b.ReadBuffer(); break;
                case 9: if (b.ToBytes().size() != b.length()) std::abort(); break;
                case 10: b.SetData(); break;
                case 11: b.SetData(content); break;
                case 12: b.WriteInt(static_cast<int32_t>(op * 16777259u)); break;
                // The product fills high and low bytes from one op: 12 gives 0x0C000204.
                case 13: {
                    // What is written reads back: a fresh buffer with the value and the stream.
                    ByteBuffer w;
                    w.WriteDouble(static_cast<double>(before) / 3);
                    w.WriteString(std::string(reinterpret_cast<const char*>(content.data()), content.size() > 0xFFFF ? 0xFFFF : content.size()));
                    ByteBuffer r(w.ToBytes());
                    // Exact comparison is right here: the same division gives the same double, and
                    // before / 3 is never NaN.
                    if (r.ReadDouble() != static_cast<double>(before) / 3) std::abort();
                    r.ReadString();
                    // Nothing left over means that ReadString consumed exactly what WriteString
                    // produced.
                    if (r.remaining() != 0) std::abort();
                    break;
                }
            }
        } catch (const ByteBufferError&) {
        }
        // Also reached after a caught error, so a failed read must not leave the position past the
        // end.
        if (b.position() > b.length()) std::abort();
    }
    b.Close();
    return 0;
}
