#include "shell/net/ByteBuffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Byte order helpers that do not depend on the machine's order.
template <class U>
void StoreLE(uint8_t* out, U v) {
    for (size_t i = 0; i < sizeof(U); ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

template <class U>
void StoreBE(uint8_t* out, U v) {
    for (size_t i = 0; i < sizeof(U); ++i) out[sizeof(U) - 1 - i] = static_cast<uint8_t>(v >> (8 * i));
}

template <class U>
U LoadLE(const uint8_t* in) {
    U v = 0;
    for (size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(in[i]) << (8 * i);
    return v;
}

template <class U>
U LoadBE(const uint8_t* in) {
    U v = 0;
    for (size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>(v << 8) | in[i];
    return v;
}

// Length of the well-formed UTF-8 sequence at p (1-4), or 0 when ill-formed; `bad` then gets
// the length of its maximal ill-formed subpart, which is replaced by one U+FFFD.
size_t Utf8Sequence(const uint8_t* p, size_t n, size_t& bad) {
    uint8_t b = p[0];
    if (b < 0x80) return 1;
    size_t need;
    uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) need = 1;
    else if (b == 0xE0) { need = 2; lo = 0xA0; }
    else if (b >= 0xE1 && b <= 0xEC) need = 2;
    else if (b == 0xED) { need = 2; hi = 0x9F; }
    else if (b >= 0xEE && b <= 0xEF) need = 2;
    else if (b == 0xF0) { need = 3; lo = 0x90; }
    else if (b >= 0xF1 && b <= 0xF3) need = 3;
    else if (b == 0xF4) { need = 3; hi = 0x8F; }
    else { bad = 1; return 0; }
    size_t i = 1;
    for (; i <= need; ++i) {
        if (i >= n) break;
        uint8_t c = p[i];
        uint8_t min = i == 1 ? lo : 0x80, max = i == 1 ? hi : 0xBF;
        if (c < min || c > max) break;
    }
    if (i == need + 1) return i;
    bad = i;
    return 0;
}

std::string DecodeUtf8(const uint8_t* p, size_t n) {
    std::string out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        size_t run = i;
        while (run < n && p[run] < 0x80) ++run;  // plain ASCII runs are copied at once
        out.append(reinterpret_cast<const char*>(p + i), run - i);
        i = run;
        if (i >= n) break;
        size_t bad = 0;
        size_t len = Utf8Sequence(p + i, n - i, bad);
        if (len) {
            out.append(reinterpret_cast<const char*>(p + i), len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            i += bad;
        }
    }
    return out;
}

}  // namespace

ByteBuffer::ByteBuffer() : writer_(true) {}

ByteBuffer::ByteBuffer(std::span<const uint8_t> data)
    : data_(data.begin(), data.end()), fixedCapacity_(data.size()), reader_(true) {}

ByteBuffer::ByteBuffer(Bytes&& data) : data_(std::move(data)), fixedCapacity_(data_.size()), reader_(true) {}

ByteBuffer::ByteBuffer(std::shared_ptr<const Bytes> block, size_t offset, size_t length)
    : block_(std::move(block)), fixedCapacity_(length), reader_(true) {
    if (!block_ || offset > block_->size() || length > block_->size() - offset)
        throw ByteBufferError("ByteBuffer: the range lies outside its block");
    view_ = block_->data() + offset;
    viewLength_ = length;
}

ByteBuffer::~ByteBuffer() = default;

void ByteBuffer::DropView() {
    view_ = nullptr;
    viewLength_ = 0;
    block_.reset();
}

bool ByteBuffer::SetData(std::span<const uint8_t> data) {
    CheckOpen();
    if (fixedCapacity_ && data.size() > fixedCapacity_)
        throw ByteBufferError("ByteBuffer.SetData: " + std::to_string(data.size()) +
                              " bytes do not fit a buffer made from " + std::to_string(fixedCapacity_) +
                              " bytes; create a new ByteBuffer for them");
    // Copy first: `data` may be a view of this buffer's own bytes.
    Bytes copy(data.begin(), data.end());
    data_ = std::move(copy);
    DropView();
    reader_ = true;
    position_ = 0;
    return true;
}

bool ByteBuffer::SetData() {
    CheckOpen();
    DropView();
    data_.clear();
    writer_ = true;
    position_ = 0;
    return true;
}

void ByteBuffer::Close() {
    closed_ = true;
    reader_ = writer_ = false;
    Bytes().swap(data_);
    DropView();
    position_ = 0;
}

void ByteBuffer::CheckOpen() const {
    if (closed_) throw ByteBufferError("ByteBuffer: the buffer is closed (a received buffer is closed once its handler returns)");
}

void ByteBuffer::CheckWriter() const {
    CheckOpen();
    if (!writer_) throw ByteBufferError("ByteBuffer: this buffer was made from data and cannot be written; call SetData() first");
}

void ByteBuffer::CheckReader() const {
    CheckOpen();
    if (!reader_) throw ByteBufferError("ByteBuffer: this buffer has no data to read; make it from data or call SetData(data)");
}

void ByteBuffer::Append(const void* bytes, size_t count) {
    CheckWriter();
    if (view_) {  // a written view gets bytes of its own
        data_.assign(view_, view_ + viewLength_);
        DropView();
    }
    size_t end = position_ + count;
    if (fixedCapacity_ && end > fixedCapacity_)
        throw ByteBufferError("ByteBuffer: cannot grow past " + std::to_string(fixedCapacity_) +
                              " bytes (a buffer made from data has a fixed size)");
    if (end > data_.size()) {
        if (end > data_.capacity()) data_.reserve(std::max<size_t>(end, std::max<size_t>(64, data_.capacity() * 2)));
        data_.resize(end);
    }
    if (count) std::memcpy(data_.data() + position_, bytes, count);
    position_ = end;
}

void ByteBuffer::Take(void* out, size_t count, const char* operation) {
    CheckReader();
    if (remaining() < count)
        throw ByteBufferError(std::string("ByteBuffer.") + operation + ": read past the end of the data (needs " +
                              std::to_string(count) + " bytes, " + std::to_string(remaining()) + " left)");
    std::memcpy(out, data() + position_, count);
    position_ += count;
}

size_t ByteBuffer::TakeCount(size_t want) {
    size_t n = want < remaining() ? want : remaining();
    return n;
}

int32_t ByteBuffer::ReadCount(const char* operation) {
    uint8_t raw[4];
    Take(raw, 4, operation);
    auto count = static_cast<int32_t>(LoadLE<uint32_t>(raw));
    if (count < 0)
        throw ByteBufferError(std::string("ByteBuffer.") + operation + ": negative byte count " + std::to_string(count));
    return count;
}

void ByteBuffer::WriteByte(uint8_t v) { Append(&v, 1); }

void ByteBuffer::WriteShort(uint16_t v) {
    uint8_t raw[2];
    StoreLE(raw, v);
    Append(raw, 2);
}

void ByteBuffer::WriteInt(int32_t v) {
    uint8_t raw[4];
    StoreLE(raw, static_cast<uint32_t>(v));
    Append(raw, 4);
}

void ByteBuffer::WriteLong(int64_t v) {
    uint8_t raw[8];
    StoreLE(raw, static_cast<uint64_t>(v));
    Append(raw, 8);
}

void ByteBuffer::WriteFloat(float v) {
    uint8_t raw[4];
    StoreBE(raw, std::bit_cast<uint32_t>(v));
    Append(raw, 4);
}

void ByteBuffer::WriteDouble(double v) {
    uint8_t raw[8];
    StoreBE(raw, std::bit_cast<uint64_t>(v));
    Append(raw, 8);
}

void ByteBuffer::WriteString(std::string_view v) {
    CheckWriter();
    if (v.size() > kMaxStringBytes)
        throw ByteBufferError("ByteBuffer.WriteString: " + std::to_string(v.size()) + " bytes is longer than the " +
                              std::to_string(kMaxStringBytes) + " a string can carry; split it or use WriteBuffer");
    WriteShort(static_cast<uint16_t>(v.size()));
    Append(v.data(), v.size());
}

void ByteBuffer::WriteBytes(std::span<const uint8_t> v) {
    CheckWriter();
    if (v.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw ByteBufferError("ByteBuffer.WriteBytes: too many bytes for a 32-bit count");
    WriteInt(static_cast<int32_t>(v.size()));
    Append(v.data(), v.size());
}

void ByteBuffer::WriteBuffer(std::string_view v) {
    WriteBytes({reinterpret_cast<const uint8_t*>(v.data()), v.size()});
}

uint8_t ByteBuffer::ReadByte() {
    uint8_t v;
    Take(&v, 1, "ReadByte");
    return v;
}

uint16_t ByteBuffer::ReadShort() {
    uint8_t raw[2];
    Take(raw, 2, "ReadShort");
    return LoadLE<uint16_t>(raw);
}

int32_t ByteBuffer::ReadInt() {
    uint8_t raw[4];
    Take(raw, 4, "ReadInt");
    return static_cast<int32_t>(LoadLE<uint32_t>(raw));
}

int64_t ByteBuffer::ReadLong() {
    uint8_t raw[8];
    Take(raw, 8, "ReadLong");
    return static_cast<int64_t>(LoadLE<uint64_t>(raw));
}

float ByteBuffer::ReadFloat() {
    uint8_t raw[4];
    Take(raw, 4, "ReadFloat");
    return std::bit_cast<float>(LoadBE<uint32_t>(raw));
}

double ByteBuffer::ReadDouble() {
    uint8_t raw[8];
    Take(raw, 8, "ReadDouble");
    return std::bit_cast<double>(LoadBE<uint64_t>(raw));
}

std::string ByteBuffer::ReadString() {
    size_t n = TakeCount(ReadShort());
    std::string s = DecodeUtf8(data() + position_, n);
    position_ += n;
    return s;
}

ByteBuffer::Bytes ByteBuffer::ReadBytes() {
    size_t n = TakeCount(static_cast<size_t>(ReadCount("ReadBytes")));
    Bytes out(data() + position_, data() + position_ + n);
    position_ += n;
    return out;
}

std::string ByteBuffer::ReadBuffer() {
    size_t n = TakeCount(static_cast<size_t>(ReadCount("ReadBuffer")));
    std::string out(reinterpret_cast<const char*>(data() + position_), n);
    position_ += n;
    return out;
}

ByteBuffer::Bytes ByteBuffer::ToBytes() const {
    CheckOpen();
    return Bytes(data(), data() + length());
}

void ByteBuffer::Flush() { CheckOpen(); }

int64_t ByteBuffer::TruncateNumber(double v) {
    if (!std::isfinite(v)) return 0;
    double t = std::trunc(v);
    constexpr double kTwo63 = 9223372036854775808.0;
    if (t >= -kTwo63 && t < kTwo63) return static_cast<int64_t>(t);
    // Out of range: reduce modulo 2^64 exactly (doubles this large are whole numbers).
    constexpr double kTwo64 = 18446744073709551616.0;
    double m = std::fmod(t, kTwo64);
    if (m < 0) m += kTwo64;
    uint64_t u = m >= kTwo63 ? static_cast<uint64_t>(m - kTwo63) + (uint64_t{1} << 63) : static_cast<uint64_t>(m);
    return static_cast<int64_t>(u);
}
