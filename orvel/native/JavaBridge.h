#pragma once
// The Java bridge of the Android build: Java classes with static methods and fields, Java
// objects with instance methods and fields, the current activity, tasks for the UI thread, and
// text messages from the native side to a named scene object.
//
// No Java runs here. The native side is a registry of C++ handlers per class and method (see
// SimulatedDevice.h for the one the runner installs); tests replace single handlers. Calls are
// made on the main thread; messages and UI tasks may be posted from any thread and are run on
// the main thread at the start of the next frame.
//
//   auto& java = orvel::native::JavaBridge::Current();
//   auto activity = java.CurrentActivity();
//   std::string sim = activity->Call<std::string>("CheckSIM");
//   java.CallStatic("com.tidewell.MTAProxy", "SubmitMTAEvent", {int32_t(1), std::string("{}")});
#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orvel::native {

class JavaObject;
using JavaObjectPtr = std::shared_ptr<JavaObject>;
using JavaStringArray = std::vector<std::string>;
// A Java value: null, boolean, int, long, float, double, String, an object, String[].
using JavaValue = std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string, JavaObjectPtr,
                               JavaStringArray>;
using JavaArgs = std::vector<JavaValue>;

// A Java exception as it reaches C++: the Java class of the exception and its message.
class JavaException : public std::runtime_error {
public:
    JavaException(std::string javaClass, const std::string& message);
    const std::string& javaClass() const { return javaClass_; }

private:
    std::string javaClass_;
};

bool IsNull(const JavaValue& value);
// The value's text for logs: "null", "true", "12", "\"text\"", "com.x.Y@3", "[a, b]".
std::string JavaValueText(const JavaValue& value);

// The value as T, with Java's widening of numbers (int to long to float to double). A null
// String reads as "". Anything else throws java.lang.ClassCastException.
template <class T>
T JavaCast(const JavaValue& value);

// Argument `index` of a handler's arguments as T; java.lang.IllegalArgumentException if absent.
template <class T>
T Arg(const JavaArgs& args, size_t index);

class JavaObject : public std::enable_shared_from_this<JavaObject> {
public:
    explicit JavaObject(std::string className);

    const std::string& className() const { return className_; }
    uint64_t handle() const { return handle_; }

    // An instance method; java.lang.NoSuchMethodError when the class has none by this name.
    JavaValue Call(const std::string& method, JavaArgs args = {});
    template <class R>
    R Call(const std::string& method, JavaArgs args = {}) {
        return JavaCast<R>(Call(method, std::move(args)));
    }
    // A static method of this object's class.
    JavaValue CallStatic(const std::string& method, JavaArgs args = {});
    template <class R>
    R CallStatic(const std::string& method, JavaArgs args = {}) {
        return JavaCast<R>(CallStatic(method, std::move(args)));
    }

    // Instance fields; java.lang.NoSuchFieldError for a field never set.
    JavaValue Get(const std::string& field) const;
    template <class R>
    R Get(const std::string& field) const {
        return JavaCast<R>(Get(field));
    }
    void Set(const std::string& field, JavaValue value);

    // Activities: runs `task` on the UI thread, here the main thread at the next frame.
    void RunOnUiThread(std::function<void()> task);

    // Whatever the native side keeps for this object (a reader's position, a window).
    std::any state;

private:
    std::string className_;
    uint64_t handle_;
    std::map<std::string, JavaValue> fields_;
};

class JavaBridge {
public:
    using StaticMethod = std::function<JavaValue(const JavaArgs& args)>;
    using Method = std::function<JavaValue(JavaObject& self, const JavaArgs& args)>;
    using Constructor = std::function<void(JavaObject& self, const JavaArgs& args)>;

    // One record per call that reached the bridge, in order.
    struct CallRecord {
        std::string className;
        std::string method;  // "<init>" for a constructor
        JavaArgs args;
        bool isStatic = false;
    };

    // The app's bridge. Create it on the main thread (InstallSimulatedDevice does).
    static JavaBridge& Current();
    JavaBridge();
    JavaBridge(const JavaBridge&) = delete;
    JavaBridge& operator=(const JavaBridge&) = delete;

    // ---- the native side -------------------------------------------------------------------
    // A class with a public constructor; without `constructor` it takes no arguments.
    void DefineClass(const std::string& className, Constructor constructor = nullptr);
    // Handlers; a later one for the same class and name replaces the earlier one.
    void SetStaticMethod(const std::string& className, const std::string& method, StaticMethod handler);
    void SetMethod(const std::string& className, const std::string& method, Method handler);
    void SetStaticField(const std::string& className, const std::string& field, JavaValue value);
    void SetCurrentActivity(JavaObjectPtr activity);

    // Sends `message` to the scene object `objectName`: on the main thread at the start of the
    // next frame, as the object's message `method` with one string argument. Any thread.
    void SendToObject(const std::string& objectName, const std::string& method, const std::string& message);

    // ---- the shell side --------------------------------------------------------------------
    bool HasClass(const std::string& className) const;
    // java.lang.ClassNotFoundException for an unknown class, java.lang.NoSuchMethodError when
    // the class has no public constructor.
    JavaObjectPtr New(const std::string& className, JavaArgs args = {});
    JavaValue CallStatic(const std::string& className, const std::string& method, JavaArgs args = {});
    template <class R>
    R CallStatic(const std::string& className, const std::string& method, JavaArgs args = {}) {
        return JavaCast<R>(CallStatic(className, method, std::move(args)));
    }
    JavaValue GetStatic(const std::string& className, const std::string& field) const;
    // The current Android activity; null when there is none.
    JavaObjectPtr CurrentActivity() const { return activity_; }

    // A task for the UI thread, run on the main thread at the start of the next frame. Any thread.
    void RunOnUiThread(std::function<void()> task);

    // The most recent calls (up to kCallLogSize), oldest first.
    static constexpr size_t kCallLogSize = 4096;
    std::vector<CallRecord> calls() const;
    void ClearCalls();

private:
    friend class JavaObject;
    struct ClassInfo {
        bool hasConstructor = false;
        Constructor constructor;
        std::map<std::string, StaticMethod> staticMethods;
        std::map<std::string, Method> methods;
        std::map<std::string, JavaValue> staticFields;
    };
    ClassInfo& Class(const std::string& className);
    const ClassInfo& RequireClass(const std::string& className) const;
    JavaValue Invoke(JavaObject& self, const std::string& method, JavaArgs args);
    void Record(const std::string& className, const std::string& method, const JavaArgs& args, bool isStatic);
    void RunPending();

    std::map<std::string, ClassInfo> classes_;
    JavaObjectPtr activity_;
    std::deque<CallRecord> calls_;

    struct Note {
        std::string objectName, method, message;
    };
    mutable std::mutex queueMutex_;  // guards the two queues below
    std::vector<Note> messages_;
    std::vector<std::function<void()>> uiTasks_;
};

// ---- templates ----------------------------------------------------------------------------

namespace detail {
[[noreturn]] void ThrowCast(const JavaValue& value, const char* wanted);
}

template <class T>
T JavaCast(const JavaValue& value) {
    if constexpr (std::is_same_v<T, JavaValue>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (auto* v = std::get_if<bool>(&value)) return *v;
        detail::ThrowCast(value, "boolean");
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (auto* v = std::get_if<std::string>(&value)) return *v;
        if (IsNull(value)) return std::string();
        detail::ThrowCast(value, "java.lang.String");
    } else if constexpr (std::is_same_v<T, JavaObjectPtr>) {
        if (auto* v = std::get_if<JavaObjectPtr>(&value)) return *v;
        if (IsNull(value)) return nullptr;
        detail::ThrowCast(value, "java.lang.Object");
    } else if constexpr (std::is_same_v<T, JavaStringArray>) {
        if (auto* v = std::get_if<JavaStringArray>(&value)) return *v;
        if (IsNull(value)) return {};
        detail::ThrowCast(value, "java.lang.String[]");
    } else if constexpr (std::is_arithmetic_v<T>) {
        // Rank of the Java numeric types; a value converts to its own rank or a wider one.
        constexpr int wanted = std::is_same_v<T, int32_t> ? 0
                               : std::is_same_v<T, int64_t> ? 1
                               : std::is_same_v<T, float> ? 2
                               : std::is_same_v<T, double> ? 3 : -1;
        static_assert(wanted >= 0, "Java numbers are int32_t, int64_t, float or double");
        if (auto* v = std::get_if<int32_t>(&value)) return T(*v);
        if (auto* v = std::get_if<int64_t>(&value); v && wanted >= 1) return T(*v);
        if (auto* v = std::get_if<float>(&value); v && wanted >= 2) return T(*v);
        if (auto* v = std::get_if<double>(&value); v && wanted == 3) return T(*v);
        detail::ThrowCast(value, wanted == 0 ? "int" : wanted == 1 ? "long" : wanted == 2 ? "float" : "double");
    } else {
        static_assert(sizeof(T) == 0, "not a Java value type");
    }
}

template <class T>
T Arg(const JavaArgs& args, size_t index) {
    if (index >= args.size())
        throw JavaException("java.lang.IllegalArgumentException",
                            "wrong number of arguments: " + std::to_string(args.size()));
    return JavaCast<T>(args[index]);
}

}  // namespace orvel::native
