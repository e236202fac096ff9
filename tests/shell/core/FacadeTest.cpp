/*
 * Checks the registry of named managers behind the application facade: start-up, lookup by name
 * and type, taken names, removal, and the accessors of Base that follow it. The fixture installs
 * the shell in a fixed-step engine and creates the "GameManager" object, which carries the
 * managers as components. A name and its component have separate lives: destroying the component
 * leaves the name taken until RemoveManager. The last test also steps the engine by hand to bring
 * a worker's answer back to the main thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "ShellTestEngine.h"
#include "orvel/GameObject.h"
#include "shell/boot/ManagerTypes.h"
#include "shell/boot/ShellInstall.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ManagerName.h"
#include "shell/core/NotiConst.h"

namespace {

using Names = std::vector<std::string>;

struct SpareManager : Manager {
    // Static, so it outlives a single test: a test points it at a local vector to record set-ups
    // and puts it back to null before that vector dies. While it is null, OnCreate records
    // nothing.
    static inline std::vector<std::string>* created = nullptr;
    void OnCreate() override {
        if (created) created->push_back("spare");
    }
};

// Reaches other managers through its Base accessors.
struct Client : Base {};

class Registry : public ::testing::Test {
protected:
    Registry() { InstallShell(engine); }  // the entry registers the start-up command

    // Members are initialised in this order, so the engine exists before the host is created and
    // the facade is fetched; the constructor body with InstallShell runs after all three.
    orvel::Engine engine{shelltest::FixedStep()};
    orvel::GameObject* host = orvel::GameObject::Create("GameManager");
    AppFacade& facade = AppFacade::Instance();
};

TEST_F(Registry, StartUpAddsTheManagersInOrderOnce) {
    auto* generator = orvel::GameObject::Create("GlobalGenerator");
    facade.StartUp();

    const std::vector<const std::type_info*> expected = {
        &typeid(LuaManager), &typeid(PanelManager), &typeid(SoundManager), &typeid(TimerManager),
        &typeid(NetworkManager), &typeid(ResourceManager), &typeid(ThreadManager), &typeid(DownloadManager),
        &typeid(ObjectPoolManager), &typeid(GameManager), &typeid(BugReportInit)};
    const auto& components = host->components();
    // Asserted rather than expected, because both loops below index components up to the last
    // expected entry.
    ASSERT_EQ(components.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& component = *components[i];
        // typeid of a reference to a polymorphic object gives its dynamic type, so the concrete
        // manager class is compared, not the component base.
        EXPECT_EQ(typeid(component), *expected[i]) << i;
    }

    // Same order as the types above, so index i pairs a name with its component. Names can differ
    // from types: TimerManager is registered as "TimeManager" and BugReportInit as "BugReport".
    const Names names = {"LuaManager", "PanelManager", "SoundManager", "TimeManager", "NetworkManager", "ResourceManager",
                         "ThreadManager", "DownloadManager", "ObjectPoolManager", "GameManager", "BugReport"};
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(facade.GetManager<Manager>(names[i]), components[i].get()) << names[i];

    EXPECT_NE(generator->GetComponent<AppView>(), nullptr);
    EXPECT_TRUE(facade.HasCommand(NotiConst::DISPATCH_MESSAGE));
    // The start-up command is gone once it has run; the repeats below must leave eleven components
    // and one AppView.
    EXPECT_FALSE(facade.HasCommand(NotiConst::START_UP));

    facade.SendMessageCommand(NotiConst::START_UP);  // no command and no view: nothing happens
    facade.StartUp();
    EXPECT_EQ(host->components().size(), expected.size());
    EXPECT_EQ(generator->GetComponents<AppView>().size(), 1u);
}

// No "GlobalGenerator" object exists here to carry the AppView, and the managers must be
// registered all the same.
TEST_F(Registry, StartUpWithoutAProgressViewHost) {
    EXPECT_NO_THROW(facade.StartUp());
    EXPECT_NE(facade.GetManager<GameManager>(ManagerName::Game), nullptr);
}

// A plain TEST, since the Registry fixture would create the host. The error has to quote the
// missing object's name, and nothing may be found under "Spare" afterwards.
TEST(RegistryWithoutHost, AddingAManagerNamesTheMissingObject) {
    orvel::Engine engine(shelltest::FixedStep());
    try {
        AppFacade::Instance().AddManager<SpareManager>("Spare");
        FAIL() << "no error";
    } catch (const FrameworkError& e) {
        EXPECT_NE(std::string(e.what()).find("\"GameManager\""), std::string::npos) << e.what();
    }
    EXPECT_EQ(AppFacade::Instance().GetManager<SpareManager>("Spare"), nullptr);
}

TEST_F(Registry, NamesAreNeverReplaced) {
    std::vector<std::string> created;
    SpareManager::created = &created;
    auto* first = facade.AddManager<SpareManager>("Spare");
    EXPECT_EQ(facade.AddManager<SpareManager>("Spare"), first);
    EXPECT_EQ(created, Names{"spare"});  // set-up ran once, while being added

    auto* other = host->AddComponent<PanelManager>();
    // This overload registers a component that already exists. The name is taken, so the call
    // changes nothing in the registry and `other` merely stays on the host.
    facade.AddManager("Spare", other);
    EXPECT_EQ(facade.GetManager<SpareManager>("Spare"), first);
    EXPECT_EQ(facade.GetManager<PanelManager>("Spare"), nullptr);  // another type: none
    EXPECT_EQ(facade.GetManager<SpareManager>("Missing"), nullptr);
    SpareManager::created = nullptr;
}

// A typed add under a taken name hands back the existing entry, which here is a SpareManager and
// cannot be returned as a PanelManager. That throws, naming both types, whereas GetManager with
// the wrong type just gives null.
TEST_F(Registry, AddingUnderANameHeldByAnotherTypeIsAConversionError) {
    facade.AddManager<SpareManager>("Spare");
    try {
        facade.AddManager<PanelManager>("Spare");
        FAIL() << "no error";
    } catch (const FrameworkError& e) {
        std::string text = e.what();
        EXPECT_NE(text.find("SpareManager"), std::string::npos) << text;
        EXPECT_NE(text.find("PanelManager"), std::string::npos) << text;
    }
}

TEST_F(Registry, DestroyedManagerStaysRegisteredUntilRemoved) {
    auto* spare = facade.AddManager<SpareManager>("Spare");
    orvel::DestroyImmediate(spare);
    EXPECT_EQ(facade.GetManager<SpareManager>("Spare"), nullptr);
    EXPECT_EQ(facade.AddManager<SpareManager>("Spare"), nullptr);  // the name is still taken
    // The refused add must not have left a new component on the host either.
    EXPECT_EQ(host->GetComponent<SpareManager>(), nullptr);

    // Removal also works when the component is already dead, and it frees the name for the next
    // add.
    facade.RemoveManager("Spare");
    auto* again = facade.AddManager<SpareManager>("Spare");
    ASSERT_NE(again, nullptr);
    facade.RemoveManager("Spare");  // destroys the component and forgets the name
    // The host is checked after a frame, so the component need not vanish within RemoveManager
    // itself.
    engine.Step();
    EXPECT_EQ(host->GetComponent<SpareManager>(), nullptr);
    EXPECT_EQ(facade.GetManager<SpareManager>("Spare"), nullptr);
    // An unknown name is accepted; an exception here would fail the test.
    facade.RemoveManager("NeverThere");
}

TEST_F(Registry, BaseAccessorsFollowTheRegistry) {
    auto* client = orvel::GameObject::Create("Client")->AddComponent<Client>();
    // This early null must not stick: once the manager is added, the same accessor has to find it.
    EXPECT_EQ(client->ThreadMgr(), nullptr);
    EXPECT_EQ(&client->facade(), &facade);

    auto* first = facade.AddManager<ThreadManager>(ManagerName::Thread);
    EXPECT_EQ(client->ThreadMgr(), first);
    facade.RemoveManager(ManagerName::Thread);
    engine.Step();
    auto* second = facade.AddManager<ThreadManager>(ManagerName::Thread);
    EXPECT_EQ(client->ThreadMgr(), second);  // the dead cache is looked up again
    EXPECT_EQ(client->LuaMgr(), nullptr);
}

TEST_F(Registry, ManagerHostIsFoundAgainAfterItIsDestroyed) {
    EXPECT_EQ(Facade::AppGameManager(), host);
    // `host` is not to be used past this point. The lookup must give null while no such object
    // exists, then find the new one by its name.
    orvel::DestroyImmediate(host);
    EXPECT_EQ(Facade::AppGameManager(), nullptr);
    auto* replacement = orvel::GameObject::Create("GameManager");
    EXPECT_EQ(Facade::AppGameManager(), replacement);
}

TEST_F(Registry, ThreadManagerWorkerRunsWhileActiveAndAnswersOnTheMainThread) {
    auto* threads = facade.AddManager<ThreadManager>(ManagerName::Thread);
    EXPECT_FALSE(threads->IsWorkerRunning());
    // Adding the manager does not start its worker; the first frame does.
    engine.Step();
    EXPECT_TRUE(threads->IsWorkerRunning());

    const auto mainThread = std::this_thread::get_id();
    std::vector<std::string> answered;
    // Queued ahead of the known event and expected to get no answer: an "unknown" entry would
    // break the comparison at the end.
    threads->AddEvent({"Unknown", {}}, [&](const NotiData&) { answered.push_back("unknown"); });
    threads->AddEvent({NotiConst::UPDATE_EXTRACT, {std::string("a.zip")}}, [&](const NotiData& data) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        // The parameters come back as the vector of std::any that was posted; any_cast throws if
        // the type differs. Name and first parameter join to "UpdateExtract:a.zip".
        auto params = std::any_cast<std::vector<std::any>>(data.evParam);
        answered.push_back(data.evName + ":" + std::any_cast<std::string>(params.at(0)));
    });
    // The worker needs real time to pick the event up; frames themselves never wait.
    for (int i = 0; i < 2000 && answered.empty(); ++i) {
        // At most 2000 frames with a 1 ms sleep after each unanswered one, so a silent worker
        // makes the comparison below fail instead of hanging the test.
        engine.Step();
        if (answered.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(answered, Names{"UpdateExtract:a.zip"});

    // Done while `answered` and `mainThread` are still alive, because the callbacks hold
    // references to them.
    orvel::DestroyImmediate(threads);  // joins the worker
}

}  // namespace
