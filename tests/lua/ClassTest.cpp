/*
 * Binds small C++ types to a Lua state through the Class<T> builder and checks what scripts then
 * see. The fixture constructor makes the bindings on top of the state LuaFixture has opened, so
 * each test starts with a new engine, a new state and its own set of classes. Most checks run Lua
 * text: Eval turns the first result into text to compare, and ErrorOf gives the message of a
 * raised error. Some tests call a Lua function from C++ instead, to hand it engine objects they
 * also hold. g_created lives outside the state, so the constructor sets it back.
 */
#include <stdexcept>

#include "LuaFixture.h"
#include "lua/Class.h"
#include "orvel/ComponentTypes.h"

namespace lua::test {
namespace {

// A plain C++ class as a shell class would be exported.
struct Counter {
    Counter() = default;
    explicit Counter(int start) : value(start) {}
    int value = 0;
    std::string label = "counter";
    // Stores the sum as well as returning it, so a script can add 2 to a counter of 5 and then
    // read 7 through the value property.
    int Add(int n) { return value += n; }
    // Leaves value alone. The factor makes the chosen overload visible: on a counter of 1,
    // Add(0.5) gives 1 + 500 = 501, where the integer overload would give 1 with 0.5 cut to 0.
    double Add(double x) { return value + x * 1000; }  // picked for non-integral numbers
    std::string Add(const std::string& s) { return label + s; }
    int Twice() const { return value * 2; }
    void Fail() { throw std::runtime_error("counter broke"); }
    static int Version() { return 3; }
};

int CounterValue(const Counter& c) { return c.value; }
// Bound with Method though it is no member: the object before the colon fills the first parameter,
// so label counts as argument 2 in error messages.
void Rename(Counter& c, const std::string& label) { c.label = label; }
// A class-wide property (kept per test: ClassTest resets it).
int g_created = 0;
int Created() { return g_created; }
void SetCreated(int n) { g_created = n; }
// Adds nothing, so whatever a script finds on it beyond its constructor has to come from Counter
// through Base.
struct LimitedCounter : Counter {};
int Sum(int a, int b) { return a + b; }
// Registered under the same script name as Sum, which leaves the number of arguments as the only
// difference between the two.
int Sum3(int a, int b, int c) { return a + b + c; }
std::string Describe(const std::string& s, bool flag) { return s + (flag ? "!" : "?"); }

// A component with registered fields, exported generically.
struct Mover : orvel::Component {
    double speed = 1.5;
    int steps = 0;
    std::string label = "m";
    orvel::Vector3 target{0, 0, 0};
    // Returns the new count, and the changed steps field lets a test see from C++ that the call
    // reached the real component.
    int Step() { return ++steps; }
};

class ClassTest : public LuaFixture {
protected:
    ClassTest() {
        // The casts are needed because &Counter::Add names three functions and cannot be a
        // template argument until one signature is picked. The builder is a temporary that dies at
        // the end of this statement, so Register() has to be the last call of the chain.
        Class<Counter>(state->L(), "Counter")
            .New<>()
            .New<int>()
            .Method<static_cast<int (Counter::*)(int)>(&Counter::Add)>("Add")
            .Method<static_cast<double (Counter::*)(double)>(&Counter::Add)>("Add")
            .Method<static_cast<std::string (Counter::*)(const std::string&)>(&Counter::Add)>("Add")
            .Method<&Counter::Twice>("Twice")
            .Method<&Counter::Fail>("Fail")
            .Method<&Rename>("Rename")
            .Static<&Counter::Version>("Version")
            .Static<&Sum>("Sum")
            .Static<&Sum3>("Sum")
            .Static<&Describe>("Describe")
            .Field<&Counter::label>("label")
            .Property<&CounterValue>("value")
            .StaticProperty<&Created, &SetCreated>("created")
            .StaticProperty<&Counter::Version>("version")
            .Constant("Max", 99)
            .Register();
        Class<LimitedCounter>(state->L(), "LimitedCounter").Base<Counter>().New<>().Register();
        // Scripts write this global through Counter.created, and one test leaves it at 9. Without
        // the reset, a later test in the same process would not start from the 5 it expects.
        g_created = 5;
        // Makes speed, steps, label and target known by name. The class chain for Mover below
        // binds only Step, so scripts reach these fields through this registration.
        orvel::ComponentTypes::Register<Mover>("Mover")
            .Field("speed", &Mover::speed)
            .Field("steps", &Mover::steps)
            .Field("label", &Mover::label)
            .Field("target", &Mover::target);
        Class<Mover>(state->L(), "Mover").Base<orvel::Component>().Method<&Mover::Step>("Step").Register();
    }
};

TEST_F(ClassTest, ConstructorsMethodsAndStatics) {
    // The colon passes c as the object, the integer overload stores 5 + 2, and c.value reads the 7
    // back through CounterValue.
    EXPECT_EQ(Eval("local c = Counter.New(5) c:Add(2) return c.value"), "7");
    EXPECT_EQ(Eval("return Counter.New().value"), "0");
    EXPECT_EQ(Eval("return Counter.New(4):Twice()"), "8");
    EXPECT_EQ(Eval("return Counter.Version() + Counter.New().Version()"), "6") << "statics on instances too";
    EXPECT_EQ(Eval("return Counter.Max + Counter.New().Max"), "198");
}

TEST_F(ClassTest, StaticPropertiesAreReachableFromInstancesAndDerivedClasses) {
    // The cases share one state and one g_created, so their order matters: the reads that expect 5
    // come before the writes of 8 and 9. Both writes go through an instance and are read back
    // elsewhere, which shows that the value belongs to the class and not to the object.
    struct Case {
        const char* code;
        const char* result;
    } cases[] = {
        {"return Counter.created", "5"},
        {"return Counter.New().created", "5"},
        {"return LimitedCounter.New().created", "5"},
        {"return LimitedCounter.created", "5"},
        {"local c = Counter.New() c.created = 8 return Counter.created", "8"},
        {"LimitedCounter.New().created = 9 return Counter.New().created", "9"},
        {"return Counter.New().version", "3"},
    };
    for (auto& c : cases) EXPECT_EQ(Eval(c.code), c.result) << c.code;
    // version was bound with a getter and no setter, so assigning to it must raise an error even
    // through an instance.
    EXPECT_NE(ErrorOf("Counter.New().version = 4").find("'version' of Counter is read-only"), std::string::npos);
}

TEST_F(ClassTest, OverloadsAreChosenByArgumentTypesAndCount) {
    struct Case {
        const char* code;
        const char* result;
    } cases[] = {
        {"return Counter.New(1):Add(2)", "3"},            // integer
        {"return Counter.New(1):Add(0.5)", "501"},        // number
        {"return Counter.New(1):Add('x')", "counterx"},   // string
        {"return Counter.Sum(1, 2)", "3"},                // by count
        {"return Counter.Sum(1, 2, 3)", "6"},
        {"return Counter.Describe('a', true)", "a!"},
        {"return Counter.Describe(12, false)", "12?"},    // a lone function converts numbers to text
        {"return Counter.Describe('a')", "a?"},           // a missing boolean reads as false
    };
    for (auto& c : cases) EXPECT_EQ(Eval(c.code), c.result) << c.code;

    // A table fits none of the three Add overloads. The message has to show the types that were
    // passed, the object included, and also the signatures on offer: "(integer)" cannot come from
    // this call's arguments.
    std::string err = ErrorOf("Counter.New(1):Add({})");
    EXPECT_NE(err.find("no overload of 'Counter.Add' takes (Counter, table)"), std::string::npos) << err;
    EXPECT_NE(err.find("(integer)"), std::string::npos) << err;
    // With overloads, a missing number is not filled in: one argument fits neither the two nor the
    // three that Sum takes.
    err = ErrorOf("Counter.Sum(1)");
    EXPECT_NE(err.find("no overload of 'Counter.Sum'"), std::string::npos) << err;
}

TEST_F(ClassTest, ArgumentErrorsNameTheArgument) {
    // Describe has a single signature, so the error can point at the exact argument instead of
    // listing overloads.
    std::string err = ErrorOf("local d = Counter.Describe({}, true) return d");
    EXPECT_NE(err.find("bad argument #1 to 'Describe' (string expected, got table)"), std::string::npos) << err;
    // Calling with a dot passes no object at all, hence "got no value" and the hint about the
    // colon.
    err = ErrorOf("local c = Counter.New(1) return c.Twice()");
    EXPECT_NE(err.find("bad self (Counter expected, got no value); call methods with ':'"), std::string::npos) << err;
    // New has two signatures, () and (int), so a text that is no number is reported as an overload
    // failure.
    err = ErrorOf("return Counter.New('x')");
    EXPECT_NE(err.find("no overload of 'Counter.New'"), std::string::npos) << err;
}

// A free function with its object first works as a method; anything but a box of the class
// (a full userdata of another library, a light userdata) is refused as its object.
TEST_F(ClassTest, FreeFunctionsAsMethodsCheckTheirObject) {
    // Rename takes a Counter&, so this also shows that an object of a derived class is accepted
    // where its base is expected.
    EXPECT_EQ(Eval("local c = LimitedCounter.New() c:Rename('n') return c.label"), "n");
    // The pointer is a real address but leads to the State, not to a Counter, so the binding must
    // refuse it by its Lua type and not follow it.
    lua_pushlightuserdata(state->L(), state.get());
    lua_setglobal(state->L(), "light");
    // The dot keeps the new Counter out of the argument list, which puts each of these values in
    // the object's place as argument 1.
    for (const char* self : {"io.stdout", "light", "{}", "nil"}) {
        std::string err = ErrorOf(std::string("Counter.New().Rename(") + self + ", 'x')");
        EXPECT_NE(err.find("bad argument #1 to 'Rename' (Counter expected"), std::string::npos) << self << ": " << err;
    }
    // Here the colon supplies a valid object as argument 1, so the table is reported as argument
    // 2.
    std::string err = ErrorOf("Counter.New():Rename({})");
    EXPECT_NE(err.find("bad argument #2 to 'Rename' (string expected, got table)"), std::string::npos) << err;
}

TEST_F(ClassTest, FieldsPropertiesAndConstantsFollowTheirRules) {
    EXPECT_EQ(Eval("local c = Counter.New() c.label = 'renamed' return c.label"), "renamed");
    // Reading and writing follow different rules: value has a getter only, Max is a constant, and
    // an unknown name raises an error when written to an instance but reads as nil.
    EXPECT_NE(ErrorOf("Counter.New().value = 3").find("'value' of Counter is read-only"), std::string::npos);
    EXPECT_NE(ErrorOf("Counter.Max = 3").find("'Max' of Counter is read-only"), std::string::npos);
    EXPECT_NE(ErrorOf("Counter.New().nope = 3").find("Counter has no writable member 'nope'"), std::string::npos);
    EXPECT_NE(ErrorOf("Counter.New().label = {}").find("bad argument"), std::string::npos);
    EXPECT_EQ(Eval("return Counter.New().missing"), "nil") << "unknown members read as nil";
    EXPECT_EQ(Eval("function Counter.Helper() return 'mine' end return Counter.Helper()"), "mine")
        << "scripts may extend class tables";
}

TEST_F(ClassTest, CppExceptionsBecomeScriptErrors) {
    // The line break puts the failing call on the second line, so "chunk:2:" proves that the
    // script position is put before the text of the C++ exception.
    std::string err = ErrorOf("local c = Counter.New()\nc:Fail()");
    EXPECT_NE(err.find("chunk:2: counter broke"), std::string::npos) << err;
    // pcall must catch the translated error like one raised in Lua, and the call after it shows
    // that the state was left usable.
    EXPECT_EQ(Eval("local ok, e = pcall(function() Counter.New():Fail() end) return ok"), "false");
    EXPECT_EQ(Eval("return Counter.New(3):Twice()"), "6") << "the state keeps working";
}

TEST_F(ClassTest, EqualityAndTextForEveryClass) {
    auto* go = orvel::GameObject::Create("Hero");
    state->DoString("function Same(a, b) return a == b, tostring(a) end");
    // The same pointer is passed twice, and the two script values must compare equal.
    auto r = state->CallFunction("Same", {go, go});
    ASSERT_TRUE(r);
    EXPECT_TRUE((*r)[0].toBool());
    EXPECT_EQ((*r)[1].toString(), "GameObject: Hero");
    EXPECT_EQ(Eval("local c = Counter.New() return tostring(c):match('^Counter: ') ~= nil"), "true");
    // Equality means the same object, not the same contents: these two counters hold identical
    // values and still differ.
    EXPECT_EQ(Eval("local a, b = Counter.New(), Counter.New() return a == b"), "false");
    EXPECT_EQ(Eval("local a = Counter.New() return a == a"), "true");
    EXPECT_EQ(Eval("local g = OrvelEngine.GameObject.New('x') return g == g.transform.gameObject"), "true");
}

TEST_F(ClassTest, DestroyedObjectsRaiseClearErrorsNotCrashes) {
    auto* go = orvel::GameObject::Create("Doomed");
    auto* mover = go->AddComponent<Mover>();
    // Global variables keep the references beyond this call. The transform has to be fetched now,
    // because reading it from a destroyed GameObject raises an error.
    state->DoString("function Keep(g, m) kept, keptMover, keptTransform = g, m, g.transform end");
    state->Call("Keep", {go, mover});
    // The scripts below run with no engine step in between, so the object has to be gone at once.
    // From here on the test uses only the script's references.
    orvel::DestroyImmediate(go);

    // Covers methods, property reads and registered fields on dead objects, then SetParent twice:
    // once with the dead transform as the object and once as the argument, since the two are
    // checked separately.
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"kept:SetActive(true)", "cannot call 'SetActive': the GameObject has been destroyed"},
        {"return kept.activeSelf", "the GameObject has been destroyed"},
        {"return keptTransform.position", "the Transform has been destroyed"},
        {"keptMover:Step()", "the Mover has been destroyed"},
        {"return keptMover.speed", "cannot read 'speed': the Mover has been destroyed"},
        {"keptTransform:SetParent(OrvelEngine.GameObject.New('p').transform)", "has been destroyed"},
        {"OrvelEngine.GameObject.New('c').transform:SetParent(keptTransform)",
         "bad argument #1 to 'SetParent' (the Transform has been destroyed"},
    };
    for (auto& c : cases) {
        std::string err = ErrorOf(c.code);
        EXPECT_NE(err.find(c.message), std::string::npos) << c.code << "\n" << err;
    }
    // A few operations still have to work on a dead reference: asking whether it is alive, turning
    // it into text, and destroying it again, which does nothing and raises no error.
    EXPECT_EQ(Eval("return OrvelEngine.Object.IsAlive(kept)"), "false");
    EXPECT_EQ(Eval("return tostring(kept)"), "GameObject (destroyed)");
    EXPECT_EQ(Eval("OrvelEngine.Object.Destroy(kept) return 'ignored'"), "ignored");
}

TEST_F(ClassTest, ComponentsExposeRegisteredFieldsAndTheirOwnClass) {
    auto* go = orvel::GameObject::Create("Walker");
    auto* mover = go->AddComponent<Mover>();
    state->DoString("function Use(g) local m = g:GetComponent('Mover') m.speed = 4 m.label = 'fast' "
                    "m.target = OrvelEngine.Vector3.New(1, 2, 3) m:Step() return m.speed, m.target.y, m.gameObject.name end");
    auto r = state->CallFunction("Use", {go});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].toNumber(), 4);
    EXPECT_EQ((*r)[1].toNumber(), 2);
    EXPECT_EQ((*r)[2].toString(), "Walker");
    // Reads the C++ object directly to prove that the script changed this component and not a copy
    // of it.
    EXPECT_EQ(mover->speed, 4);
    EXPECT_EQ(mover->label, "fast");
    EXPECT_EQ(mover->steps, 1);
    // Registered fields have their own type check, whose message names the field and the component
    // type instead of an argument number.
    std::string err = ErrorOf("OrvelEngine.GameObject.Find('Walker'):GetComponent('Mover').speed = 'quick'");
    EXPECT_NE(err.find("field 'speed' of Mover expects a number, got string"), std::string::npos) << err;
    EXPECT_EQ(Eval("return OrvelEngine.GameObject.Find('Walker'):GetComponent('Nope')"), "nil");
}

// Registration is the chain's explicit last call: a chain without it would leave a class silently
// missing, so it stops the program naming the class; registering twice is refused.
TEST_F(ClassTest, AClassIsThereOnlyOnceItsChainRegisters) {
    // EXPECT_DEATH runs the statement in a child process, so this test carries on after the stop.
    // The message is matched as a regular expression, which is why the parentheses and the dot are
    // escaped.
    EXPECT_DEATH({ Class<Counter>(state->L(), "Forgotten").New<>(); }, "\"Forgotten\" was never registered: end its chain with .Register\\(\\)");
    EXPECT_EQ(Eval("return Forgotten == nil"), "true") << "nothing of an unregistered class reaches the scripts";
    // A named builder is needed here so that Register() can be called twice on the same chain. The
    // second call throws in C++, not as a script error.
    Class<Counter> twice(state->L(), "Twice");
    twice.Register();
    EXPECT_THROW(twice.Register(), std::logic_error);
}

}  // namespace
}  // namespace lua::test
