/*
 * Checks how values change form between Lua and C++. The fixture binds a script table named Echo,
 * most of whose functions take one C++ type and return it unchanged, so a single call from a
 * script converts the value in both directions. The other functions turn 64-bit integers to and
 * from text, add up bytes, or return an empty result, for cases where an echo would not show
 * enough. The last test goes the other way and passes C++ values as arguments to a Lua function.
 */
#include <map>
#include <optional>

#include "LuaFixture.h"
#include "lua/Class.h"

namespace lua::test {
namespace {

// Takes and returns T by value, so each instance bound below needs both conversions for its type:
// Lua to C++ for the argument and C++ to Lua for the result.
template <class T>
T Same(T v) {
    return v;
}

// Together with LongToText this lets a test write and read a 64-bit value as digits, so no Lua
// number, which is a double, can round it on the way.
int64_t LongFromText(const std::string& s) { return std::stoll(s); }
std::string LongToText(int64_t v) { return std::to_string(v); }
// Adds in int, so the total can pass the range of a byte: 255 + 0 + 1 gives 256 and does not wrap
// to 0.
int ByteSum(const ByteArray& a) {
    int s = 0;
    for (auto b : a) s += b;
    return s;
}
std::optional<int> Maybe(bool give) { return give ? std::optional<int>(7) : std::nullopt; }
orvel::GameObject* NoObject() { return nullptr; }

class ConversionTest : public LuaFixture {
protected:
    ConversionTest() {
        // The fixture class serves only as the C++ type that Class<T> needs. Echo gets static
        // functions and no constructor, so scripts never create an object of it.
        Class<ConversionTest>(state->L(), "Echo")
            .Static<&Same<bool>>("Bool")
            .Static<&Same<int>>("Int")
            .Static<&Same<uint8_t>>("Byte")
            .Static<&Same<int64_t>>("Long")
            .Static<&Same<uint64_t>>("ULong")
            .Static<&Same<float>>("Float")
            .Static<&Same<double>>("Double")
            .Static<&Same<std::string>>("String")
            .Static<&Same<ByteArray>>("Bytes")
            .Static<&Same<orvel::Vector2>>("Vector2")
            .Static<&Same<orvel::Vector3>>("Vector3")
            .Static<&Same<orvel::Color>>("Color")
            .Static<&Same<orvel::Quaternion>>("Quaternion")
            .Static<&Same<std::vector<int>>>("Ints")
            .Static<&Same<std::vector<std::string>>>("Strings")
            .Static<&Same<std::map<std::string, double>>>("Map")
            .Static<&Same<FunctionRef>>("Function")
            .Static<&Same<orvel::GameObject*>>("Object")
            .Static<&LongFromText>("LongFromText")
            .Static<&LongToText>("LongToText")
            .Static<&ByteSum>("ByteSum")
            .Static<&Maybe>("Maybe")
            .Static<&NoObject>("NoObject")
            .Register();
    }
};

TEST_F(ConversionTest, ValuesRoundTripThroughCpp) {
    // Numbers that do not fit are clamped to the nearest limit, so Byte(300) gives 255.
    // Color.New(1, 0.5, 0) names no alpha, and the round trip must keep the default of 1. Plain
    // tables with x, y and z are accepted as vectors but come back as real Vector3 values, which
    // the metatable case checks.
    struct Case {
        const char* code;
        const char* result;
    } cases[] = {
        {"return Echo.Bool(true)", "true"},
        {"return Echo.Bool(nil)", "false"},
        {"return Echo.Int(-42)", "-42"},
        {"return Echo.Int(3.9)", "3"},                    // truncated toward zero
        {"return Echo.Int(1e12)", "2147483647"},          // saturated, never undefined
        {"return Echo.Byte(300)", "255"},
        {"return Echo.Float(0.5)", "0.5"},
        {"return Echo.Double(1/3) == 1/3", "true"},
        {"return Echo.String('a\\0b') == 'a\\0b'", "true"},  // byte strings keep zero bytes
        {"return Echo.String(12)", "12"},
        {"local v = Echo.Vector2({x = 1, y = 2}) return v.x + v.y", "3"},
        {"local v = Echo.Vector3(OrvelEngine.Vector3.New(1, 2, 3)) return v.z", "3"},
        {"return Echo.Vector3({x = 1, y = 2}).z", "0"},      // a Vector2 widens
        {"return getmetatable(Echo.Vector3({x = 1, y = 2, z = 3})) == OrvelEngine.Vector3", "true"},
        {"local c = Echo.Color(OrvelEngine.Color.New(1, 0.5, 0)) return c.g .. ',' .. c.a", "0.5,1"},
        {"local q = Echo.Quaternion(OrvelEngine.Quaternion.New(0, 0, 0, 1)) return q.w", "1"},
        {"return table.concat(Echo.Ints({1, 2, 3}), ',')", "1,2,3"},
        {"return table.concat(Echo.Strings({'a', 'b'}), ',')", "a,b"},
        {"local m = Echo.Map({hp = 10, mp = 2.5}) return m.hp + m.mp", "12.5"},
        {"return Echo.Function(function() return 'called' end)()", "called"},
        {"return Echo.Function(nil)", "nil"},
        {"local g = OrvelEngine.GameObject.New('o') return Echo.Object(g) == g", "true"},
        {"return Echo.Object(nil)", "nil"},
        {"return Echo.NoObject()", "nil"},
        {"return Echo.Maybe(true)", "7"},
        {"return Echo.Maybe(false)", "nil"},
    };
    for (auto& c : cases) EXPECT_EQ(Eval(c.code), c.result) << c.code;
}

TEST_F(ConversionTest, ByteArraysAreIndexableObjectsAndAcceptStrings) {
    // The third case joins four results: #a is 2, a.Length is 2, a[1] is 104, the code of 'h', and
    // the text is "hi", which makes "22104hi". Indexes start at 1, and the first case relies on a
    // new array being filled with zeros, since a[2] is never set.
    struct Case {
        const char* code;
        const char* result;
    } cases[] = {
        {"local a = ByteArray.New(3) a[1] = 255 a[3] = 1 return Echo.ByteSum(a)", "256"},
        {"return Echo.ByteSum('\\1\\2\\3')", "6"},
        {"local a = ByteArray.New('hi') return #a .. a.Length .. a[1] .. a:ToString()", "22104hi"},
        {"return ByteArray.New(2)[5]", "nil"},
        {"local a = Echo.Bytes('xyz') return tostring(a):match('^ByteArray') ~= nil", "true"},
    };
    for (auto& c : cases) EXPECT_EQ(Eval(c.code), c.result) << c.code;
    // Reading past the end gives nil, as the cases above show, but writing there raises an error.
    // Index 3 is the first one outside an array of 2, and 256 is the first value too large for a
    // byte.
    EXPECT_NE(ErrorOf("ByteArray.New(2)[3] = 1").find("outside 1..2"), std::string::npos);
    EXPECT_NE(ErrorOf("ByteArray.New(2)[1] = 256").find("0..255"), std::string::npos);
    EXPECT_NE(ErrorOf("ByteArray.New(-1)").find("must not be negative"), std::string::npos);
}

TEST_F(ConversionTest, SixtyFourBitIntegersStayExact) {
    // A double holds whole numbers exactly up to 2^53 = 9007199254740992. That value may stay a
    // Lua number, but 9007199254740993 would round, so it has to travel as a 64-bit integer, which
    // prints with an LL or ULL suffix. Large results are compared as text because Eval prints
    // numbers with 14 significant digits; 1700000000123 has 13 and fits.
    struct Case {
        const char* code;
        const char* result;
    } cases[] = {
        {"return type(Echo.Long(2^53))", "number"},
        {"return Echo.LongToText(Echo.LongFromText('9007199254740993'))", "9007199254740993"},
        {"return tostring(Echo.LongFromText('-9223372036854775808'))", "-9223372036854775808LL"},
        {"return Echo.LongToText(9007199254740993LL)", "9007199254740993"},
        {"return Echo.LongToText('123456789012345678')", "123456789012345678"},
        {"return tostring(Echo.ULong(18446744073709551615ULL))", "18446744073709551615ULL"},
        {"return Echo.Long(1700000000123)", "1700000000123"},
    };
    for (auto& c : cases) EXPECT_EQ(Eval(c.code), c.result) << c.code;
}

TEST_F(ConversionTest, ArgumentsFromCppArriveAsScriptValues) {
    // Counts with select('#', ...) because the argument list has a nil in the middle, where the
    // length of a table could stop early. Vectors arrive as tables and are told apart by whether
    // they have a z.
    state->DoString("function Types(...) local t = {} for i = 1, select('#', ...) do local v = select(i, ...) "
                    "t[i] = type(v) == 'table' and (v.z and 'v3' or 'v2') or tostring(v) end return table.concat(t, ' ') end");
    auto* go = orvel::GameObject::Create("Arg");
    auto bytes = std::make_shared<ByteArray>(ByteArray{1, 2});
    // 1 << 60 lies far above 2^53, so it must arrive as a 64-bit integer and print with the LL
    // suffix, while the small 1 prints as an ordinary number.
    auto r = state->CallFunction("Types", {1, 2.5, true, "txt", std::string("s"), nullptr, int64_t(1) << 60,
                                           orvel::Vector2(1, 2), orvel::Vector3(1, 2, 3), go});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].toString(), "1 2.5 true txt s nil 1152921504606846976LL v2 v3 GameObject: Arg");
    state->DoString("function Len(b) return #b end");
    // The length operator has to work on the shared array just as it does on one created by a
    // script.
    r = state->CallFunction("Len", {bytes});
    EXPECT_EQ((*r)[0].toNumber(), 2) << "a shared object is boxed";
}

}  // namespace
}  // namespace lua::test
