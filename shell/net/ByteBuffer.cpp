/*
 * Reads and writes message bodies through one position over either owned bytes or a viewed block.
 * The header's inline paths handle the common case and rely on bytes_ and writeLimit_, which
 * Refresh recomputes after a change of state or room. What they cannot serve lands in Append or
 * Take, which check the state first and then grow, copy or throw. Reading and writing share
 * position_, and it stays at or below size_.
 */
#include "shell/net/ByteBuffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Length of the well-formed UTF-8 sequence at p (1-4), or 0 when ill-formed; `bad` then gets
// the length of its maximal ill-formed subpart, which is replaced by one U+FFFD.
size_t Utf8Sequence(const uint8_t* p, size_t n, size_t& bad) {
    // The first byte is read without a check, so n must be at least 1.
    uint8_t b = p[0];
    if (b < 0x80) return 1;
    size_t need;
    // Four lead bytes narrow this range: E0 and F0 to refuse overlong forms, ED to refuse
    // surrogates, F4 to refuse code points above U+10FFFF.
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
    // For E2 82 41 two more bytes are needed: 82 passes, 41 does not, so the loop stops at i = 2.
    // One replacement then covers E2 82, and 41 is decoded on its own.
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
            // The bad length is at least 1 whenever the result is 0, so the loop always advances.
            i += bad;
        }
    }
    return out;
}

}  // namespace

ByteBuffer::ByteBuffer() : writer_(true) {}

ByteBuffer::ByteBuffer(std::span<const uint8_t> data)
    : data_(data.begin(), data.end()), size_(data.size()), fixedCapacity_(data.size()), reader_(true) {
    Refresh();
}

// data_ is declared before size_, and size_ before fixedCapacity_, so each initializer reads a
// member that is already set. Reordering the fields would break this.
ByteBuffer::ByteBuffer(Bytes&& data)
    : data_(std::move(data)), size_(data_.size()), fixedCapacity_(size_), reader_(true) {
    Refresh();
}

ByteBuffer::ByteBuffer(std::shared_ptr<const Bytes> block, size_t offset, size_t length) {
    Reset(std::move(block), offset, length);
}

ByteBuffer::~ByteBuffer() = default;

void ByteBuffer::Reset(std::shared_ptr<const Bytes> block, size_t offset, size_t length) {
    // Subtracting avoids an overflow of offset + length, and the offset test before it keeps the
    // difference from wrapping. For a block of 10, offset 8 and length 3 fail because 3 > 2.
    if (!block || offset > block->size() || length > block->size() - offset)
        throw ByteBufferError("ByteBuffer: the range lies outside its block");
    const uint8_t* bytes = block->data() + offset;
    Reset(bytes, length);
    // Assigned last because the inner Reset clears block_. Until then the parameter keeps the
    // bytes alive, even if this buffer was already viewing the same block.
    block_ = std::move(block);
}

void ByteBuffer::Reset(const uint8_t* bytes, size_t length) {
    // Swapping with an empty vector gives the storage back; clear() would keep its capacity.
    if (!data_.empty()) Bytes().swap(data_);
    block_.reset();
    view_ = true;
    bytes_ = bytes;
    size_ = length;
    position_ = 0;
    fixedCapacity_ = length;
    reader_ = true;
    writer_ = false;
    closed_ = false;
    writeLimit_ = 0;
}

void ByteBuffer::Refresh() {
    if (view_) {
        writeLimit_ = 0;
        return;
    }
    bytes_ = data_.data();
    // data_ can be larger than the fixed size: a 10-byte view emptied for writing gets 64 bytes at
    // its first write. The limit stays at 10, so the inline writes cannot pass it.
    size_t room = fixedCapacity_ ? std::min(fixedCapacity_, data_.size()) : data_.size();
    writeLimit_ = writer_ ? room : 0;
}

void ByteBuffer::DropView() {
    view_ = false;
    block_.reset();
    Refresh();
}

void ByteBuffer::OwnBytes(size_t room) {
    if (view_) {  // a written view gets bytes of its own
        Bytes own(std::max(room, size_));
        // Copied before DropView, which may release the block that bytes_ points into.
        if (size_) std::memcpy(own.data(), bytes_, size_);
        data_.swap(own);
        DropView();
        return;
    }
    if (room > data_.size()) {
        // Doubling keeps repeated small writes cheap. From empty, 3 bytes give 64 and 65 then give
        // 128; a request for 300 gets exactly 300. Resizing may move the storage, hence the
        // Refresh.
        data_.resize(std::max<size_t>(room, std::max<size_t>(64, data_.size() * 2)));
        Refresh();
    }
}

bool ByteBuffer::SetData(std::span<const uint8_t> data) {
    CheckOpen();
    if (fixedCapacity_ && data.size() > fixedCapacity_)
        throw ByteBufferError("ByteBuffer.SetData: " + std::to_string(data.size()) +
                              " bytes do not fit a buffer made from " + std::to_string(fixedCapacity_) +
                              " bytes; create a new ByteBuffer for them");
    // `data` may be a view of this buffer's own bytes or of its block: copy before letting go.
    if (view_ || data.size() > data_.size()) {
        Bytes copy(std::max(data.size(), view_ ? size_t(0) : data_.size()));
        if (!data.empty()) std::memcpy(copy.data(), data.data(), data.size());
        data_.swap(copy);
        view_ = false;
        block_.reset();
    } else if (!data.empty()) {
        // The source may overlap the destination when it is a part of this buffer, which memcpy
        // does not allow.
        std::memmove(data_.data(), data.data(), data.size());
    }
    size_ = data.size();
    // The writing side is left as it was, so a writer filled this way can do both; its next write
    // overwrites from the start.
    reader_ = true;
    position_ = 0;
    Refresh();
    return true;
}

bool ByteBuffer::SetData() {
    CheckOpen();
    view_ = false;
    block_.reset();
    size_ = 0;
    writer_ = true;
    position_ = 0;
    Refresh();
    return true;
}

void ByteBuffer::Close() {
    closed_ = true;
    // With both flags off and the write limit at 0, the inline paths fall through to the checks,
    // which report the closed buffer.
    reader_ = writer_ = false;
    Bytes().swap(data_);
    view_ = false;
    block_.reset();
    size_ = 0;
    position_ = 0;
    Refresh();
}

void ByteBuffer::CheckOpen() const {
    if (closed_) throw ByteBufferError("ByteBuffer: the buffer is closed (a received buffer is closed once its handler returns)");
}

void ByteBuffer::CheckWriter() const {
    // Checks for closed before read-only, so a closed buffer gets the message that fits it.
    CheckOpen();
    if (!writer_) throw ByteBufferError("ByteBuffer: this buffer was made from data and cannot be written; call SetData() first");
}

void ByteBuffer::CheckReader() const {
    CheckOpen();
    if (!reader_) throw ByteBufferError("ByteBuffer: this buffer has no data to read; make it from data or call SetData(data)");
}

void ByteBuffer::Append(const void* bytes, size_t count) {
    CheckWriter();
    size_t end = position_ + count;
    if (fixedCapacity_ && end > fixedCapacity_)
        throw ByteBufferError("ByteBuffer: cannot grow past " + std::to_string(fixedCapacity_) +
                              " bytes (a buffer made from data has a fixed size)");
    // Must come before the copy, since growing can move data_. Writing 4 bytes at position 62 of
    // 64 ends at 66, so the room becomes 128 first.
    OwnBytes(end);
    if (count) std::memcpy(data_.data() + position_, bytes, count);
    Advance(end);
}

void ByteBuffer::Take(void* out, size_t count, const char* operation) {
    CheckReader();
    // Tested before anything moves, so a failed read leaves the position where it was.
    if (remaining() < count)
        throw ByteBufferError(std::string("ByteBuffer.") + operation + ": read past the end of the data (needs " +
                              std::to_string(count) + " bytes, " + std::to_string(remaining()) + " left)");
    std::memcpy(out, bytes_ + position_, count);
    position_ += count;
}

// A count of 100 with 10 bytes left becomes 10; counted reads are shortened rather than refused.
size_t ByteBuffer::TakeCount(size_t want) { return want < remaining() ? want : remaining(); }

int32_t ByteBuffer::ReadCount(const char* operation) {
    uint8_t raw[4];
    Take(raw, 4, operation);
    auto count = static_cast<int32_t>(Load<uint32_t, false>(raw));
    // The bytes FF FF FF FF load as -1 and are refused here, before a cast to size_t could turn
    // them into a huge count.
    if (count < 0)
        throw ByteBufferError(std::string("ByteBuffer.") + operation + ": negative byte count " + std::to_string(count));
    return count;
}

void ByteBuffer::WriteStringSlow(std::string_view v) {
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
    // Three bytes take seven on the wire: 03 00 00 00, then the data.
    WriteInt(static_cast<int32_t>(v.size()));
    Append(v.data(), v.size());
}

void ByteBuffer::WriteBuffer(std::string_view v) {
    WriteBytes({reinterpret_cast<const uint8_t*>(v.data()), v.size()});
}

std::string ByteBuffer::ReadString() {
    size_t n = TakeCount(ReadShort());
    std::string s = DecodeUtf8(bytes_ + position_, n);
    // Advances by the raw byte count, not by the size of the decoded text, which grows when a bad
    // byte becomes a three-byte replacement.
    position_ += n;
    return s;
}

ByteBuffer::Bytes ByteBuffer::ReadBytes() {
    size_t n = TakeCount(static_cast<size_t>(ReadCount("ReadBytes")));
    Bytes out(bytes_ + position_, bytes_ + position_ + n);
    position_ += n;
    return out;
}

std::string ByteBuffer::ReadBuffer() {
    size_t n = TakeCount(static_cast<size_t>(ReadCount("ReadBuffer")));
    // Unlike ReadString, this passes the bytes through undecoded, so binary content survives.
    std::string out(reinterpret_cast<const char*>(bytes_ + position_), n);
    position_ += n;
    return out;
}

ByteBuffer::Bytes ByteBuffer::ToBytes() const {
    CheckOpen();
    return Bytes(bytes_, bytes_ + size_);
}

void ByteBuffer::Flush() { CheckOpen(); }

int64_t ByteBuffer::TruncateNumber(double v) {
    if (!std::isfinite(v)) return 0;
    double t = std::trunc(v);
    constexpr double kTwo63 = 9223372036854775808.0;
    // The lower bound is included because -2^63 fits an int64_t; 2^63 does not.
    if (t >= -kTwo63 && t < kTwo63) return static_cast<int64_t>(t);
    // Out of range: reduce modulo 2^64 exactly (doubles this large are whole numbers).
    constexpr double kTwo64 = 18446744073709551616.0;
    double m = std::fmod(t, kTwo64);
    // fmod keeps the sign of its first argument, so a negative remainder is lifted into 0 to 2^64.
    // For example, -2^63 - 2048 becomes 2^63 - 2048.
    if (m < 0) m += kTwo64;
    uint64_t u = m >= kTwo63 ? static_cast<uint64_t>(m - kTwo63) + (uint64_t{1} << 63) : static_cast<uint64_t>(m);
    return static_cast<int64_t>(u);
}
