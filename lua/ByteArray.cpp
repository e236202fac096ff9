// ByteArray: the script-side array of bytes (C++ std::vector<uint8_t>).
//   local a = ByteArray.New(4)        -- four zero bytes;  ByteArray.New("abc") copies a string
//   a[1] = 255; print(a[1], #a, a.Length, a:ToString())
// Indices start at 1; values are 0..255. Reading outside the array gives nil; writing there,
// or a value outside 0..255, is an error.
#include <stdexcept>
#include <string>

#include "lua/Class.h"
#include "orvel/GameObject.h"

namespace lua {

namespace {

std::shared_ptr<ByteArray> NewSized(int n) {
    if (n < 0) throw std::invalid_argument("ByteArray.New: the size must not be negative");
    return std::make_shared<ByteArray>(size_t(n), uint8_t(0));
}
std::shared_ptr<ByteArray> NewFrom(std::string_view s) { return std::make_shared<ByteArray>(s.begin(), s.end()); }
int Length(ByteArray& a) { return int(a.size()); }
std::optional<int> At(ByteArray& a, double i) {
    if (i != std::floor(i) || i < 1 || i > double(a.size())) return std::nullopt;
    return a[size_t(i) - 1];
}
void SetAt(ByteArray& a, double i, double v) {
    if (i != std::floor(i) || i < 1 || i > double(a.size()))
        throw std::out_of_range("ByteArray index " + std::to_string(i) + " is outside 1.." + std::to_string(a.size()));
    if (v != std::floor(v) || v < 0 || v > 255) throw std::out_of_range("a byte is an integer in 0..255");
    a[size_t(i) - 1] = uint8_t(v);
}
std::string ToString(ByteArray& a) { return std::string(a.begin(), a.end()); }

}  // namespace

void ExportByteArray(lua_State* L) {
    Class<ByteArray>(L, "ByteArray")
        .NewWith<&NewSized>()
        .NewWith<&NewFrom>()
        .Property<&Length>("Length")
        .Method<&ToString>("ToString")
        .Meta<&Length>("__len")
        .Indexer<&At, &SetAt>()
        .Register();
}

const orvel::Object* detail::AnchorOfTransform(const orvel::Transform* t) { return t ? &t->gameObject() : nullptr; }

orvel::Object* Arg::TransformAnchor(const orvel::Transform* t) { return t ? &t->gameObject() : nullptr; }

}  // namespace lua
