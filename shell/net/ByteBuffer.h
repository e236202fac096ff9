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
#include <cstdint>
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
    bool SetData(std::span<const uint8_t> data);
    // Empties the content and adds the writing side if missing; position at the start.
    bool SetData();

    // Drops the content; every later operation fails. Safe to call twice.
    void Close();
    bool isClosed() const { return closed_; }

    void WriteByte(uint8_t v);
    void WriteShort(uint16_t v);
    void WriteInt(int32_t v);
    void WriteLong(int64_t v);
    void WriteFloat(float v);
    void WriteDouble(double v);
    // 2-byte little-endian byte count, then the UTF-8 bytes. Longer than kMaxStringBytes: an error
    // (the count would be cut to 16 bits and the reader would lose its place).
    void WriteString(std::string_view v);
    // 4-byte little-endian signed count, then the raw bytes. WriteBuffer has the same layout.
    void WriteBytes(std::span<const uint8_t> v);
    void WriteBuffer(std::string_view v);

    uint8_t ReadByte();
    uint16_t ReadShort();
    int32_t ReadInt();
    int64_t ReadLong();
    float ReadFloat();
    double ReadDouble();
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
    size_t length() const { return view_ ? viewLength_ : data_.size(); }
    size_t remaining() const { return length() - position_; }
    const uint8_t* data() const { return view_ ? view_ : data_.data(); }

    // A script number as an integer: truncated toward zero, then wrapped modulo 2^64, so that
    // keeping the low 8, 16 or 32 bits gives the two's complement result. NaN and infinities give 0.
    static int64_t TruncateNumber(double v);

private:
    Bytes data_;
    std::shared_ptr<const Bytes> block_;  // set while viewing a shared block
    const uint8_t* view_ = nullptr;
    size_t viewLength_ = 0;
    size_t position_ = 0;
    size_t fixedCapacity_ = 0;  // 0: grows as needed
    bool reader_ = false;
    bool writer_ = false;
    bool closed_ = false;

    void DropView();
    void CheckOpen() const;
    void CheckWriter() const;
    void CheckReader() const;
    void Append(const void* bytes, size_t count);
    void Take(void* out, size_t count, const char* operation);
    size_t TakeCount(size_t want);
    int32_t ReadCount(const char* operation);
};
