/*
 * Keeps per-class tables of C++ handlers and answers Java-style calls from them. A call on a
 * `JavaObject` goes to the current engine's `JavaBridge`, which logs it, finds the class and then
 * the method by name, and runs the handler; a missing class, method or field becomes a
 * `JavaException`. Posted messages and UI tasks take another path: they wait in two queues behind
 * `queueMutex_` until the hook set in the constructor empties them before a frame's updates. The
 * class tables, the activity and the call log have no lock, so they belong to the main thread.
 */
#include "orvel/native/JavaBridge.h"

#include <atomic>
#include <sstream>

#include "orvel/Engine.h"
#include "orvel/GameObject.h"
#include "orvel/Log.h"

namespace orvel::native {

namespace {
// Counts from 1 for the whole process, so 0 is no object's handle and numbers go on rising from
// one engine to the next.
std::atomic<uint64_t> g_nextHandle{1};
}

// The base class is built before the member, so `javaClass` is read for the `what()` text before
// it is moved away.
JavaException::JavaException(std::string javaClass, const std::string& message)
    : std::runtime_error(javaClass + ": " + message), javaClass_(std::move(javaClass)) {}

// Null has two forms: the empty variant and an object value whose pointer is null. An empty string
// or an empty array is not null.
bool IsNull(const JavaValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return true;
    if (auto* object = std::get_if<JavaObjectPtr>(&value)) return !*object;
    return false;
}

std::string JavaValueText(const JavaValue& value) {
    std::ostringstream os;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // Types with their own spelling are picked out first; the last branch streams numbers
            // as they are, and a bool reaching it would print as 1 or 0. Strings are quoted but
            // not escaped.
            if constexpr (std::is_same_v<T, std::monostate>) os << "null";
            else if constexpr (std::is_same_v<T, bool>) os << (v ? "true" : "false");
            else if constexpr (std::is_same_v<T, std::string>) os << '"' << v << '"';
            else if constexpr (std::is_same_v<T, JavaObjectPtr>) {
                if (v) os << v->className() << '@' << v->handle();
                else os << "null";
            } else if constexpr (std::is_same_v<T, JavaStringArray>) {
                os << '[';
                for (size_t i = 0; i < v.size(); ++i) os << (i ? ", " : "") << v[i];
                os << ']';
            } else os << v;
        },
        value);
    return os.str();
}

namespace detail {
// Quoting in the text shows type mix-ups: the string 7 read as an int gives `"7" cannot be cast to
// int`.
void ThrowCast(const JavaValue& value, const char* wanted) {
    throw JavaException("java.lang.ClassCastException", JavaValueText(value) + " cannot be cast to " + wanted);
}
}  // namespace detail

// ---- JavaObject -------------------------------------------------------------------------------

JavaObject::JavaObject(std::string className) : className_(std::move(className)), handle_(g_nextHandle++) {}

// The handler is found by class name at call time, so a handler replaced later also serves objects
// that already exist.
JavaValue JavaObject::Call(const std::string& method, JavaArgs args) {
    return JavaBridge::Current().Invoke(*this, method, std::move(args));
}

JavaValue JavaObject::CallStatic(const std::string& method, JavaArgs args) {
    return JavaBridge::Current().CallStatic(className_, method, std::move(args));
}

// Fields live in the object itself, so reading or setting them needs no registered class and
// leaves no call record.
JavaValue JavaObject::Get(const std::string& field) const {
    auto it = fields_.find(field);
    if (it == fields_.end()) throw JavaException("java.lang.NoSuchFieldError", className_ + "." + field);
    return it->second;
}

void JavaObject::Set(const std::string& field, JavaValue value) { fields_[field] = std::move(value); }

void JavaObject::RunOnUiThread(std::function<void()> task) {
    JavaBridge& bridge = JavaBridge::Current();
    // A C++ function is no `JavaValue`, so the record carries no arguments; it shows only that a
    // task was posted.
    bridge.Record(className_, "runOnUiThread", {}, false);
    bridge.RunOnUiThread(std::move(task));
}

// ---- JavaBridge -------------------------------------------------------------------------------

JavaBridge& JavaBridge::Current() { return Engine::Current().Statics<JavaBridge>(); }

JavaBridge::JavaBridge() {
    // The bridge lives as long as the engine, which runs no frames while it is destroyed.
    Engine::Current().AddFrameHook(FramePhase::BeforeUpdate, [this] { RunPending(); });
}

// Creates the entry on first use. Setting one handler is therefore enough to make a class known,
// but `New` still refuses it until `DefineClass` has run.
JavaBridge::ClassInfo& JavaBridge::Class(const std::string& className) { return classes_[className]; }

// Looks up without inserting, so calling an unknown class does not make `HasClass` true for it.
const JavaBridge::ClassInfo& JavaBridge::RequireClass(const std::string& className) const {
    auto it = classes_.find(className);
    if (it == classes_.end()) throw JavaException("java.lang.ClassNotFoundException", className);
    return it->second;
}

void JavaBridge::DefineClass(const std::string& className, Constructor constructor) {
    ClassInfo& info = Class(className);
    // The flag is separate from the function because an empty `constructor` is valid: it means a
    // class that can be created, without arguments. Defining a class again leaves its methods and
    // fields in place.
    info.hasConstructor = true;
    info.constructor = std::move(constructor);
}

void JavaBridge::SetStaticMethod(const std::string& className, const std::string& method, StaticMethod handler) {
    Class(className).staticMethods[method] = std::move(handler);
}

void JavaBridge::SetMethod(const std::string& className, const std::string& method, Method handler) {
    Class(className).methods[method] = std::move(handler);
}

void JavaBridge::SetStaticField(const std::string& className, const std::string& field, JavaValue value) {
    Class(className).staticFields[field] = std::move(value);
}

void JavaBridge::SetCurrentActivity(JavaObjectPtr activity) { activity_ = std::move(activity); }

bool JavaBridge::HasClass(const std::string& className) const { return classes_.count(className) > 0; }

JavaObjectPtr JavaBridge::New(const std::string& className, JavaArgs args) {
    // Recorded before any check, so a call that fails still shows in the log. `CallStatic` and
    // `Invoke` keep the same order.
    Record(className, "<init>", args, false);
    const ClassInfo& info = RequireClass(className);
    if (!info.hasConstructor) throw JavaException("java.lang.NoSuchMethodError", className + ".<init>");
    auto object = std::make_shared<JavaObject>(className);
    if (info.constructor) info.constructor(*object, args);
    else if (!args.empty())
        throw JavaException("java.lang.NoSuchMethodError", className + ".<init> takes no arguments");
    return object;
}

JavaValue JavaBridge::CallStatic(const std::string& className, const std::string& method, JavaArgs args) {
    Record(className, method, args, true);
    const ClassInfo& info = RequireClass(className);
    auto it = info.staticMethods.find(method);
    if (it == info.staticMethods.end()) throw JavaException("java.lang.NoSuchMethodError", className + "." + method);
    StaticMethod handler = it->second;  // a handler may replace itself while it runs
    return handler(args);
}

JavaValue JavaBridge::Invoke(JavaObject& self, const std::string& method, JavaArgs args) {
    Record(self.className(), method, args, false);
    const ClassInfo& info = RequireClass(self.className());
    auto it = info.methods.find(method);
    if (it == info.methods.end())
        throw JavaException("java.lang.NoSuchMethodError", self.className() + "." + method);
    // Copied as in `CallStatic`: `SetMethod` may overwrite the map entry while the handler runs.
    Method handler = it->second;
    return handler(self, args);
}

JavaValue JavaBridge::GetStatic(const std::string& className, const std::string& field) const {
    const ClassInfo& info = RequireClass(className);
    auto it = info.staticFields.find(field);
    if (it == info.staticFields.end()) throw JavaException("java.lang.NoSuchFieldError", className + "." + field);
    return it->second;
}

void JavaBridge::Record(const std::string& className, const std::string& method, const JavaArgs& args, bool isStatic) {
    // At the limit the oldest record goes first: call 4097 pushes out call 1. Object arguments are
    // shared pointers, so a record keeps its objects alive and shows their later state.
    if (calls_.size() >= kCallLogSize) calls_.pop_front();
    calls_.push_back({className, method, args, isStatic});
}

// Returns a copy, which later calls or `ClearCalls` do not change.
std::vector<JavaBridge::CallRecord> JavaBridge::calls() const { return {calls_.begin(), calls_.end()}; }

void JavaBridge::ClearCalls() { calls_.clear(); }

// Only the name is stored. The object is looked up on delivery, so it may be created after the
// message was posted.
void JavaBridge::SendToObject(const std::string& objectName, const std::string& method, const std::string& message) {
    std::lock_guard lock(queueMutex_);
    messages_.push_back({objectName, method, message});
}

void JavaBridge::RunOnUiThread(std::function<void()> task) {
    std::lock_guard lock(queueMutex_);
    uiTasks_.push_back(std::move(task));
}

// Each message and task is guarded on its own, so that one failure loses none of the others.
void JavaBridge::RunPending() {
    std::vector<Note> messages;
    std::vector<std::function<void()>> tasks;
    {
        // The lock covers only the swap. Handlers run without it, so they may post again without
        // deadlocking; what they post waits for the next frame.
        std::lock_guard lock(queueMutex_);
        messages.swap(messages_);
        tasks.swap(uiTasks_);
    }
    auto guarded = [](const std::string& what, const std::function<void()>& fn) {
        try {
            fn();
        } catch (const FatalError& e) {
            // Catch clauses are tried in order, so this one stands before the general one, which
            // only logs and lets the app go on.
            Log::Error(e.what());
            Engine::Current().RequestQuit(1, QuitCause::Fatal);
        } catch (const std::exception& e) {
            Log::Error(what + " failed: " + e.what());
        }
    };
    // Tasks run before messages whatever order they were posted in, so an object made by a task
    // can receive a message of the same batch.
    for (const auto& task : tasks) guarded("UI thread task", task);
    for (const auto& note : messages) {
        guarded("native message " + note.method + " to \"" + note.objectName + "\"", [&] {
            GameObject* target = GameObject::Find(note.objectName);
            if (!target) {
                Log::Warning("native message " + note.method + ": no active scene object named \"" + note.objectName +
                             "\"; the message was dropped");
                return;
            }
            // The text travels as a `std::string` inside the `std::any`, so the receiver must read
            // it as exactly that type.
            target->SendMessage(note.method, std::any(note.message), true);
        });
    }
}

}  // namespace orvel::native
