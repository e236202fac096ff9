/*
 * Plays the Android device behind the Java bridge: it registers C++ handlers under Java class and
 * method names, so shell code that calls Java gets plausible answers without a Java runtime.
 * InstallSimulatedDevice builds the device and an installer, and the installer registers its
 * handlers with the engine's bridge. From then on a bridge call runs a lambda that answers from
 * the device's options or records its effect in the device's state, where the runner and tests can
 * look. Answers a real SDK would give later are queued with SendToObject and arrive at the start
 * of the next frame. The lambdas hold a pointer to the installer, so it and the device are kept
 * together in a per-engine slot.
 */
#include "orvel/native/SimulatedDevice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "orvel/Application.h"
#include "orvel/Engine.h"
#include "orvel/Log.h"

namespace orvel::native {
namespace fs = std::filesystem;

namespace {

// Java null, the result of void methods; readLine also returns it at the end of the text.
const JavaValue kVoid{};

// The maker's helpers take the activity first.
void RequireActivity(const JavaArgs& args, const char* method) {
    // A missing, null or non-object first argument gives the same exception. The class of the
    // object is not compared with the activity's.
    if (args.empty() || IsNull(args[0]) || !std::holds_alternative<JavaObjectPtr>(args[0]))
        throw JavaException("java.lang.NullPointerException", std::string(method) + ": no activity");
}

// A java.io reader over a text: the lines not read yet.
struct TextReader {
    // Copied when the reader is opened, so two FileReaders on one path advance independently.
    std::string text;
    // Offset of the next unread character. After a last line without a newline it is one past the
    // size, so compare with >=, not ==.
    size_t position = 0;
    // Shared by a FileReader and the BufferedReader around it: closing either closes both.
    bool closed = false;
};

// An asset path stays inside the app package's assets.
bool IsSafeAssetPath(const std::string& path) {
    // Judged on the path's text alone. Whole parts are compared, so "a..b/c" passes while "a/../b"
    // is refused even though it would end up inside.
    fs::path p(path);
    if (path.empty() || p.is_absolute()) return false;
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}

// Registers the handlers and is also the object they run on: most capture `this`, so it must stay
// alive, at the same address, as long as the bridge can call them.
class Installer {
public:
    Installer(SimulatedDevice& device, JavaBridge& bridge) : d_(device), s_(device.state()), b_(bridge) {}

    void Install() {
        Activity();
        Window();
        Analytics();
        AppUtils();
        Helpers();
        Readers();
    }

private:
    // Answers of the channel SDK come back later, as they do from the real one.
    void SdkAnswer(nlohmann::ordered_json answer) {
        // ordered_json keeps the keys as written, so the text starts with "type". Being queued,
        // the message reaches the object after the Java call that caused it has returned, and
        // callers must not expect the answer in the same frame.
        b_.SendToObject(d_.options().sdkObjectName, "OnSdkMessage", answer.dump());
    }

    // Accepts the methods and does nothing. They still need a handler, since calling a name the
    // class lacks throws NoSuchMethodError.
    void Void(const std::string& cls, std::initializer_list<const char*> methods) {
        for (const char* m : methods) b_.SetMethod(cls, m, [](JavaObject&, const JavaArgs&) { return kVoid; });
    }

    void Activity() {
        const std::string cls = d_.options().activityClass;
        auto login = [this](JavaObject&, const JavaArgs&) -> JavaValue {
            SdkAnswer({{"type", "login"}, {"code", 0}, {"uid", "sim-10001"}, {"token", "sim-token-10001"}});
            return kVoid;
        };
        // All three succeed with the same uid and token, so switching account does not change the
        // user.
        for (const char* m : {"login", "reLogin", "switchAccount"}) b_.SetMethod(cls, m, login);
        b_.SetMethod(cls, "logout", [this](JavaObject&, const JavaArgs&) -> JavaValue {
            SdkAnswer({{"type", "logout"}, {"code", 0}});
            return kVoid;
        });
        // Pay(productName, productId, ...) names the product second; pay/productPay first.
        auto pay = [this](size_t productArg) {
            // Captures by value because the handler outlives this function. With Pay("Gems", "g1")
            // index 1 yields "g1"; with pay("g1") index 0 does. A missing product throws
            // IllegalArgumentException before an answer is queued.
            return [this, productArg](JavaObject&, const JavaArgs& args) -> JavaValue {
                SdkAnswer({{"type", "pay"}, {"code", 0}, {"productId", Arg<std::string>(args, productArg)}});
                return kVoid;
            };
        };
        b_.SetMethod(cls, "Pay", pay(1));
        b_.SetMethod(cls, "pay", pay(0));
        b_.SetMethod(cls, "productPay", pay(0));
        b_.SetMethod(cls, "payTest", pay(0));
        auto realName = [this](JavaObject&, const JavaArgs&) -> JavaValue {
            SdkAnswer({{"type", "realname"}, {"code", 0}, {"adult", true}});
            return kVoid;
        };
        b_.SetMethod(cls, "ShiMing", realName);
        b_.SetMethod(cls, "getRealnameInfo", realName);
        Void(cls, {"step", "OnLoaded", "PaySuc", "PayPage", "CreateRole", "SelectRole", "StartGame", "GameMission",
                   "SubmitExtraData", "Saved", "Purchase", "Use", "Reward", "upgradeApk", "openPersonalCenter", "share",
                   "submitExtraData", "startOppoGameCenter", "OPPO_doGetForumUrl", "OPPO_doReportUserGameInfoData",
                   "checkRecordPermission"});
        // The package is argument 0 here; the static checkApp of AppUtils has the activity there
        // and the package at 1.
        b_.SetMethod(cls, "checkApp", [this](JavaObject&, const JavaArgs& args) -> JavaValue {
            return Installed(Arg<std::string>(args, 0));
        });
        // Reads the option at call time, unlike the answers `fixed` copies during installation.
        b_.SetMethod(cls, "CheckSIM", [this](JavaObject&, const JavaArgs&) -> JavaValue { return d_.options().simOperator; });
        b_.SetMethod(cls, "GetAppInfo", [this](JavaObject&, const JavaArgs&) -> JavaValue { return d_.options().appInfo; });
        b_.SetMethod(cls, "IsFromOPPOGameCenter", [](JavaObject&, const JavaArgs&) -> JavaValue { return false; });

        // The window: one per activity; its attributes are a fresh copy on every read.
        b_.SetMethod(cls, "getWindow", [](JavaObject& self, const JavaArgs&) -> JavaValue {
            // Created on the first call and kept in the activity's state, so later calls return
            // the same object.
            if (!self.state.has_value()) {
                auto window = std::make_shared<JavaObject>(java::Window);
                self.state = window;
            }
            // any_cast needs the exact stored type, so the activity's state must hold nothing but
            // a JavaObjectPtr.
            return std::any_cast<JavaObjectPtr>(self.state);
        });
        // The activity is made directly and its class gets no DefineClass, so it has no
        // constructor for New to use.
        b_.SetCurrentActivity(std::make_shared<JavaObject>(cls));
    }

    void Window() {
        b_.SetMethod(java::Window, "getAttributes", [this](JavaObject&, const JavaArgs&) -> JavaValue {
            auto params = std::make_shared<JavaObject>(java::LayoutParams);
            // Changing this object alone has no effect; the brightness moves when it is passed to
            // setAttributes.
            params->Set("screenBrightness", s_.windowBrightness);
            return params;
        });
        b_.SetMethod(java::Window, "setAttributes", [this](JavaObject&, const JavaArgs& args) -> JavaValue {
            auto params = Arg<JavaObjectPtr>(args, 0);
            if (!params) throw JavaException("java.lang.NullPointerException", "setAttributes: no attributes");
            // An int or long field widens to float, but a double throws ClassCastException and
            // leaves the brightness as it was.
            s_.windowBrightness = params->Get<float>("screenBrightness");
            return kVoid;
        });
        // Gives a newly constructed LayoutParams the field, as reading one that was never set
        // throws NoSuchFieldError.
        b_.DefineClass(java::LayoutParams, [](JavaObject& self, const JavaArgs&) { self.Set("screenBrightness", -1.0f); });
    }

    void Analytics() {
        const char* cls = java::MTAProxy;
        b_.SetStaticMethod(cls, "SubmitMTAEvent", [this](const JavaArgs& args) -> JavaValue {
            // Both arguments are converted before the entry is added, so a bad call records
            // nothing.
            s_.analyticsEvents.emplace_back(Arg<int32_t>(args, 0), Arg<std::string>(args, 1));
            return kVoid;
        });
        b_.SetStaticMethod(cls, "SetUserExtraData", [this](const JavaArgs& args) -> JavaValue {
            s_.analyticsUserData = Arg<std::string>(args, 0);
            return kVoid;
        });
        b_.SetStaticMethod(cls, "getUmid", [this](const JavaArgs&) -> JavaValue { return d_.options().umid; });
    }

    // Static helpers with the activity first; identifiers and memory figures come from the options.
    void AppUtils() {
        const char* cls = java::AppUtils;
        b_.DefineClass(cls);
        // Registers a getter whose answer is copied now: later changes of the options do not reach
        // it. The method name is kept as a pointer, so pass string literals.
        auto fixed = [this, cls](const char* method, JavaValue answer) {
            b_.SetStaticMethod(cls, method, [method, answer](const JavaArgs& args) {
                RequireActivity(args, method);
                return answer;
            });
        };
        const SimulatedDeviceOptions& o = d_.options();
        fixed("getStepDeviceId", o.stepDeviceId);
        fixed("getAndroidId", o.androidId);
        fixed("getMac", o.mac);
        fixed("getIMEI", o.imei);
        fixed("getIMSI", o.imsi);
        fixed("getSerialNumber", o.serialNumber);
        // A negative option means "not given" and takes SystemInfo's figure; 0 counts as given.
        // Available memory then defaults to 45% of the total, cut to a whole number: 8001 gives
        // 3600. Both answers are Java doubles, which do not narrow to int or float.
        const double totalMb = o.totalMemoryMB >= 0 ? o.totalMemoryMB : double(SystemInfo::systemMemorySize());
        fixed("getTotalMemory", totalMb);
        fixed("getAvailMemory", o.availMemoryMB >= 0 ? o.availMemoryMB : double(int(totalMb * 0.45)));
        b_.SetStaticMethod(cls, "getStringById", [this](const JavaArgs& args) -> JavaValue {
            RequireActivity(args, "getStringById");
            std::string id = Arg<std::string>(args, 1);
            const auto& strings = d_.options().strings;
            // The configured strings come first, so an "app_name" entry there overrides the
            // product name.
            if (auto it = strings.find(id); it != strings.end()) return it->second;
            if (id == "app_name") return Application::productName();
            throw JavaException("android.content.res.Resources$NotFoundException", "String resource name " + id);
        });
        b_.SetStaticMethod(cls, "setBrightness", [this](const JavaArgs& args) -> JavaValue {
            RequireActivity(args, "setBrightness");
            // Kept apart from windowBrightness, which the window's attributes change.
            s_.brightness = Arg<float>(args, 1);
            return kVoid;
        });
        b_.SetStaticMethod(cls, "getBrightness", [this](const JavaArgs& args) -> JavaValue {
            RequireActivity(args, "getBrightness");
            return s_.brightness;
        });
        b_.SetStaticMethod(cls, "restartApp", [this](const JavaArgs& args) -> JavaValue {
            RequireActivity(args, "restartApp");
            // The restart is counted and the app keeps running.
            ++s_.restarts;
            return kVoid;
        });
        b_.SetStaticMethod(cls, "checkApp", [this](const JavaArgs& args) -> JavaValue {
            RequireActivity(args, "checkApp");
            return Installed(Arg<std::string>(args, 1));
        });
        b_.SetStaticMethod(cls, "upgradeApk", [](const JavaArgs& args) -> JavaValue {
            RequireActivity(args, "upgradeApk");
            Log::Info("simulated device: upgrade of " + Arg<std::string>(args, 1) + " requested");
            return kVoid;
        });
        b_.SetStaticMethod(cls, "CallThirdApp", [this](const JavaArgs& args) -> JavaValue {
            RequireActivity(args, "CallThirdApp");
            std::string package = Arg<std::string>(args, 1);
            // Checked before recording, so launchedApps holds just the launches that succeeded.
            if (!Installed(package))
                throw JavaException("android.content.ActivityNotFoundException", "No activity found for " + package);
            s_.launchedApps.push_back(package);
            return kVoid;
        });
        b_.SetStaticMethod(cls, "CheckSIM", [this](const JavaArgs& args) -> JavaValue {
            RequireActivity(args, "CheckSIM");
            return d_.options().simOperator;
        });
        b_.SetStaticMethod(cls, "CopyAssetsFile", [this](const JavaArgs& args) -> JavaValue {
            RequireActivity(args, "CopyAssetsFile");
            return CopyAsset(Arg<std::string>(args, 1), Arg<std::string>(args, 2), Arg<bool>(args, 3));
        });
    }

    // Copies one file of the app package's assets to a device path. False when the target
    // exists and may not be overwritten.
    bool CopyAsset(const std::string& source, const std::string& target, bool overwrite) const {
        // The source is checked before the target: a bad or missing source throws even where an
        // existing target would have given false.
        if (!IsSafeAssetPath(source)) throw JavaException("java.io.FileNotFoundException", source);
        std::string folder = d_.options().assetsFolder;
        // Without a configured folder the assets are those of the running app package.
        if (folder.empty()) folder = Engine::Current().options().appPackagePath + "/content";
        fs::path from = fs::path(folder) / source;
        std::error_code ec;
        if (!fs::is_regular_file(from, ec)) throw JavaException("java.io.FileNotFoundException", source);
        fs::path to(target);
        if (fs::exists(to, ec) && !overwrite) return false;
        // The error is not looked at here; if the folder could not be made, opening the target
        // below fails and reports it.
        if (to.has_parent_path()) fs::create_directories(to.parent_path(), ec);
        // As a Java stream copy does: straight to the target, and a failure leaves what was written.
        std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(from.c_str(), "rb"), &std::fclose);
        if (!in) ThrowErrno("open failed", errno);
        // Empties an existing target at once, before the first byte is copied.
        int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0) ThrowErrno("open failed", errno, "java.io.FileNotFoundException");
        char buffer[1 << 16];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) {
            // write may take less than asked: if 40000 of 65536 bytes go out, the next turn sends
            // the other 25536 from offset 40000. EINTR means nothing was written, so the same
            // piece is tried again.
            for (size_t done = 0; done < n;) {
                ssize_t w = ::write(out, buffer + done, n - done);
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) {
                    // Saved first because close may change errno.
                    int e = errno;
                    ::close(out);
                    ThrowErrno("write failed", e);
                }
                done += size_t(w);
            }
        }
        // Some file systems report a failed write only at close, so its result counts too.
        if (::close(out) != 0) ThrowErrno("close failed", errno);
        return true;
    }

    // The text Android's java.io gives a failed system call: "write failed: ENOSPC (No space left on device)".
    [[noreturn]] static void ThrowErrno(const char* what, int e, const char* javaClass = "java.io.IOException") {
        // Null for a number without a symbolic name; the number itself is then shown.
        const char* name = strerrorname_np(e);
        throw JavaException(javaClass,
                            std::string(what) + ": " + (name ? name : std::to_string(e)) + " (" + std::strerror(e) + ")");
    }

    bool Installed(const std::string& package) const {
        for (const auto& app : d_.options().installedApps)
            if (app == package) return true;
        return false;
    }

    void Helpers() {
        b_.DefineClass(java::Clipboard);
        b_.SetStaticMethod(java::Clipboard, "copyTextToClipboard", [this](const JavaArgs& args) -> JavaValue {
            RequireActivity(args, "copyTextToClipboard");
            s_.clipboard = Arg<std::string>(args, 1);
            return kVoid;
        });
        b_.DefineClass(java::NotchfitUtils);
        b_.SetStaticMethod(java::NotchfitUtils, "obtainNotch", [this](const JavaArgs& args) -> JavaValue {
            RequireActivity(args, "obtainNotch");
            // The method itself returns null; the notch data follows as a message at the start of
            // the next frame.
            b_.SendToObject(d_.options().notchObjectName, "OnScreenAdapation", d_.options().notchData);
            return kVoid;
        });
        b_.SetStaticMethod(java::NotchfitUtils, "applyNotch", [this](const JavaArgs& args) -> JavaValue {
            RequireActivity(args, "applyNotch");
            s_.notchApplied = Arg<bool>(args, 1);
            return kVoid;
        });
    }

    // java.io.FileReader(path) over the device's files; BufferedReader(reader[, size]).
    void Readers() {
        b_.DefineClass(java::FileReader, [this](JavaObject& self, const JavaArgs& args) {
            std::string path = Arg<std::string>(args, 0);
            const auto& files = d_.options().files;
            auto it = files.find(path);
            // Configured files win, so an entry for "/proc/meminfo" replaces the generated text.
            if (it != files.end()) self.state = std::make_shared<TextReader>(TextReader{it->second});
            else if (path == "/proc/meminfo") self.state = std::make_shared<TextReader>(TextReader{MemInfo()});
            else throw JavaException("java.io.FileNotFoundException", path + " (No such file or directory)");
        });
        b_.DefineClass(java::BufferedReader, [](JavaObject& self, const JavaArgs& args) {
            auto inner = Arg<JavaObjectPtr>(args, 0);
            // The pointer form of any_cast yields null on another type instead of throwing, so a
            // non-reader object ends in the same exception as null. Another BufferedReader is
            // accepted, since its state has the same type.
            auto* reader = inner ? std::any_cast<std::shared_ptr<TextReader>>(&inner->state) : nullptr;
            if (!reader) throw JavaException("java.lang.NullPointerException", "BufferedReader: no reader");
            // The size is validated but otherwise unused, as the whole text is already in memory.
            if (args.size() > 1 && Arg<int32_t>(args, 1) <= 0)
                throw JavaException("java.lang.IllegalArgumentException", "Buffer size <= 0");
            self.state = *reader;  // shares the position, as the wrapped reader does
        });
        auto textOf = [](JavaObject& self) -> TextReader& {
            auto* reader = std::any_cast<std::shared_ptr<TextReader>>(&self.state);
            if (!reader || !*reader) throw JavaException("java.lang.NullPointerException", "reader");
            return **reader;
        };
        b_.SetMethod(java::BufferedReader, "readLine", [textOf](JavaObject& self, const JavaArgs&) -> JavaValue {
            TextReader& r = textOf(self);
            if (r.closed) throw JavaException("java.io.IOException", "Stream closed");
            // For "a\r\nb" the first call finds the newline at 2, returns "a" and moves to 3; the
            // second returns "b" and moves to 5; the third sees 5 >= 4 and returns null. A final
            // newline adds no empty line.
            if (r.position >= r.text.size()) return kVoid;
            size_t end = r.text.find('\n', r.position);
            if (end == std::string::npos) end = r.text.size();
            std::string line = r.text.substr(r.position, end - r.position);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            r.position = end + 1;
            return line;
        });
        for (const char* cls : {java::BufferedReader, java::FileReader})
            b_.SetMethod(cls, "close", [textOf](JavaObject& self, const JavaArgs&) -> JavaValue {
                textOf(self).closed = true;
                return kVoid;
            });
    }

    static std::string MemInfo() {
        // Megabytes to kilobytes, widened first so the products are 64-bit. 4096 MB gives 4194304
        // total, 1048576 free and 1887436 available. The totalMemoryMB option plays no part; a
        // device that needs matching figures supplies the file in its options.
        int64_t totalKb = int64_t(SystemInfo::systemMemorySize()) * 1024;
        std::ostringstream os;
        os << "MemTotal:       " << totalKb << " kB\n"
           << "MemFree:        " << totalKb / 4 << " kB\n"
           << "MemAvailable:   " << totalKb * 45 / 100 << " kB\n";
        return os.str();
    }

    SimulatedDevice& d_;
    SimulatedDeviceState& s_;
    JavaBridge& b_;
};

// The device and the installer whose handlers refer to it live as long as the app.
struct DeviceSlot {
    // Declared before the installer so that it is destroyed after it, as the installer holds
    // references into the device.
    std::unique_ptr<SimulatedDevice> device;
    std::unique_ptr<Installer> installer;
};

}  // namespace

// Null when no engine is running or no device has been installed in it.
SimulatedDevice* SimulatedDevice::Current() {
    if (!Engine::HasCurrent()) return nullptr;
    return Engine::Current().Statics<DeviceSlot>().device.get();
}

// The returned reference is good until another device is installed in this engine or the engine's
// statics go away.
SimulatedDevice& InstallSimulatedDevice(Engine& engine, SimulatedDeviceOptions options) {
    auto device = std::make_unique<SimulatedDevice>(std::move(options));
    // Lets getBrightness answer the configured value before the first setBrightness.
    device->state().brightness = device->options().brightness;
    auto installer = std::make_unique<Installer>(*device, engine.Statics<JavaBridge>());
    installer->Install();  // replaces every handler of an earlier device
    auto& slot = engine.Statics<DeviceSlot>();
    // The old installer goes before the old device it refers to. Moving the pointers leaves the
    // objects where they are, so what the handlers captured stays valid.
    slot.installer = std::move(installer);
    slot.device = std::move(device);
    return *slot.device;
}

}  // namespace orvel::native
