#pragma once
// The binary reader/writer of server message bodies, shared by the scripts, the socket client
// and the network manager.
//
// Byte order is mixed and part of the wire format: integers and length prefixes are
// little-endian, floats and doubles big-endian, whatever the machine's own order.
//
//   ByteBuffer out;                       // a writing buffer, grows as needed
//   out.WriteShort(1001);
//   out.WriteString("hero");
//   ByteBuffer in(out.ToBytes());         // a reading buffer over exactly those bytes
//   uint16_t id = in.ReadShort();
//
// Errors (reading past the end, a negative count, writing to a closed or reading-only buffer)
// are thrown as ByteBufferError; the script glue turns them into script errors.
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class ByteBufferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ByteBuffer {
public:
    using Bytes = std::vector<uint8_t>;

    // The largest text WriteString can frame: its length prefix has 16 bits.
    static constexpr size_t kMaxStringBytes = 0xFFFF;

    // A writing buffer without data.
    ByteBuffer();
    // A reading buffer over a copy of `data`, positioned at its start. Its size is fixed.
    explicit ByteBuffer(std::span<const uint8_t> data);
    // The same, taking the bytes over without a copy.
    explicit ByteBuffer(Bytes&& data);
    // A reading buffer over `length` bytes at `offset` of a shared block, which it keeps alive
    // (the frames of one receive share one block). The bytes are copied only if it is written.
    ByteBuffer(std::shared_ptr<const Bytes> block, size_t offset, size_t length);
    ~ByteBuffer();

    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // Replaces the content with `data` and adds the reading side if missing; position at the start.
    // A buffer made from data cannot take more bytes than it was made with. Always true.
    // Reuses the buffer's room: a buffer refilled again and again allocates only to grow.
    bool SetData(std::span<const uint8_t> data);
    // Empties the content and adds the writing side if missing; position at the start. The room
    // stays, so a writer emptied per message allocates only to grow.
    bool SetData();
    // For the owner of a pooled buffer that nothing else refers to: makes it exactly what the
    // view constructor makes, whatever it was before (closed included).
    void Reset(std::shared_ptr<const Bytes> block, size_t offset, size_t length);
    // The same over `length` bytes it does not keep alive: whoever owns the buffer keeps them
    // (a receive block holds its bytes and the buffers of its frames together).
    void Reset(const uint8_t* bytes, size_t length);

    // Drops the content; every later operation fails. Safe to call twice. A closed buffer owns
    // no memory and never takes any again (every operation but Close checks first).
    void Close();
    bool isClosed() const { return closed_; }

    // The fixed-size writes and reads take their fast path inline (bounds checked against the
    // room, or the content); anything else (growth, a view, a closed buffer, an error) goes out
    // of line.
    void WriteByte(uint8_t v) { Put<uint8_t, false>(v); }
    void WriteShort(uint16_t v) { Put<uint16_t, false>(v); }
    void WriteInt(int32_t v) { Put<uint32_t, false>(static_cast<uint32_t>(v)); }
    void WriteLong(int64_t v) { Put<uint64_t, false>(static_cast<uint64_t>(v)); }
    void WriteFloat(float v) { Put<uint32_t, true>(std::bit_cast<uint32_t>(v)); }
    void WriteDouble(double v) { Put<uint64_t, true>(std::bit_cast<uint64_t>(v)); }
    // 2-byte little-endian byte count, then the UTF-8 bytes. Longer than kMaxStringBytes: an error
    // (the count would be cut to 16 bits and the reader would lose its place).
    void WriteString(std::string_view v) {
        size_t end = position_ + 2 + v.size();
        if (v.size() <= kMaxStringBytes && end <= writeLimit_) [[likely]] {
            uint8_t* out = data_.data() + position_;
            Store<uint16_t, false>(out, static_cast<uint16_t>(v.size()));
            if (!v.empty()) std::memcpy(out + 2, v.data(), v.size());
            Advance(end);
            return;
        }
        WriteStringSlow(v);
    }
    // 4-byte little-endian signed count, then the raw bytes. WriteBuffer has the same layout.
    void WriteBytes(std::span<const uint8_t> v);
    void WriteBuffer(std::string_view v);

    uint8_t ReadByte() { return Get<uint8_t, false>("ReadByte"); }
    uint16_t ReadShort() { return Get<uint16_t, false>("ReadShort"); }
    int32_t ReadInt() { return static_cast<int32_t>(Get<uint32_t, false>("ReadInt")); }
    int64_t ReadLong() { return static_cast<int64_t>(Get<uint64_t, false>("ReadLong")); }
    float ReadFloat() { return std::bit_cast<float>(Get<uint32_t, true>("ReadFloat")); }
    double ReadDouble() { return std::bit_cast<double>(Get<uint64_t, true>("ReadDouble")); }
    // Counted reads past the end yield the bytes that are there. ReadString decodes UTF-8
    // (ill-formed sequences become U+FFFD).
    std::string ReadString();
    Bytes ReadBytes();
    std::string ReadBuffer();

    // The whole content from its first byte, whatever the position.
    Bytes ToBytes() const;
    // Writes go straight into the content; kept for the scripts' sake.
    void Flush();

    bool hasReader() const { return reader_; }
    bool hasWriter() const { return writer_; }
    size_t position() const { return position_; }
    size_t length() const { return size_; }
    size_t remaining() const { return size_ - position_; }
    const uint8_t* data() const { return bytes_; }

    // A script number as an integer: truncated toward zero, then wrapped modulo 2^64, so that
    // keeping the low 8, 16 or 32 bits gives the two's complement result. NaN and infinities give 0.
    static int64_t TruncateNumber(double v);

private:
    // Owned bytes: the first size_ are the content, the rest is room to write into. Unused
    // while viewing a block.
    Bytes data_;
    std::shared_ptr<const Bytes> block_;  // keeps a viewed block alive, if the view owns it
    const uint8_t* bytes_ = nullptr;      // the content: data_'s bytes or the view's
    size_t size_ = 0;
    size_t position_ = 0;
    // Writes that end at or before this go straight into data_; 0 unless the buffer is an open
    // writer with bytes of its own.
    size_t writeLimit_ = 0;
    size_t fixedCapacity_ = 0;  // 0: grows as needed
    bool reader_ = false;
    bool writer_ = false;
    bool closed_ = false;
    bool view_ = false;  // bytes_ points at bytes of somebody else's

    template <class U, bool BigEndian>
    static void Store(uint8_t* out, U v) {
        if constexpr ((std::endian::native == std::endian::big) != BigEndian) v = Swap(v);
        std::memcpy(out, &v, sizeof(U));
    }
    template <class U, bool BigEndian>
    static U Load(const uint8_t* in) {
        U v;
        std::memcpy(&v, in, sizeof(U));
        if constexpr ((std::endian::native == std::endian::big) != BigEndian) v = Swap(v);
        return v;
    }
    template <class U>
    static U Swap(U v) {
        if constexpr (sizeof(U) == 1) return v;
        else if constexpr (sizeof(U) == 2) return static_cast<U>(__builtin_bswap16(v));
        else if constexpr (sizeof(U) == 4) return static_cast<U>(__builtin_bswap32(v));
        else return static_cast<U>(__builtin_bswap64(v));
    }

    template <class U, bool BigEndian>
    void Put(U v) {
        size_t end = position_ + sizeof(U);
        if (end <= writeLimit_) [[likely]] {
            Store<U, BigEndian>(data_.data() + position_, v);
            Advance(end);
            return;
        }
        uint8_t raw[sizeof(U)];
        Store<U, BigEndian>(raw, v);
        Append(raw, sizeof(U));
    }
    template <class U, bool BigEndian>
    U Get(const char* operation) {
        if (reader_ && sizeof(U) <= size_ - position_) [[likely]] {
            U v = Load<U, BigEndian>(bytes_ + position_);
            position_ += sizeof(U);
            return v;
        }
        uint8_t raw[sizeof(U)];
        Take(raw, sizeof(U), operation);
        return Load<U, BigEndian>(raw);
    }
    void Advance(size_t end) {
        position_ = end;
        if (end > size_) size_ = end;
    }

    void OwnBytes(size_t room);  // the content in data_ with at least `room` bytes of it
    void DropView();
    void Refresh();              // bytes_ and writeLimit_ after a change of state or room
    void CheckOpen() const;
    void CheckWriter() const;
    void CheckReader() const;
    void Append(const void* bytes, size_t count);
    void WriteStringSlow(std::string_view v);
    void Take(void* out, size_t count, const char* operation);
    size_t TakeCount(size_t want);
    int32_t ReadCount(const char* operation);
};
