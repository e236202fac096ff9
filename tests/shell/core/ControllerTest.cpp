/*
 * Sends messages through AppFacade and checks who receives them. A name with a registered command
 * creates that command and runs it, and any other name goes to the views subscribed to it. The
 * helper commands and views append to one shared log, so a single comparison covers both what ran
 * and in which order. The fixture builds an engine, a host object for views and the facade, and
 * empties the log before each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "ShellTestEngine.h"
#include "orvel/GameObject.h"
#include "shell/boot/ShellInstall.h"
#include "shell/core/AppFacade.h"
#include "shell/core/ControllerCommand.h"
#include "shell/core/FrameworkController.h"
#include "shell/core/Message.h"
#include "shell/core/View.h"

namespace {

// Commands are created by the controller, so a test has no instance to ask and they report here
// instead. There is no lock: messages have to be sent from the test's own thread.
std::vector<std::string> g_log;

// A view that records what it receives and can run a reaction.
struct RecordingView : View {
    // Prefix of each entry, so a view tagged "a" that receives "Ping" logs "a:Ping".
    std::string tag = "v";
    // Runs after the view has logged its own entry, so whatever a nested send logs comes later in
    // g_log.
    std::function<void(IMessage&)> react;
    void OnMessage(IMessage& message) override {
        g_log.push_back(tag + ":" + message.Name());
        if (react) react(message);
    }
    // Adds to the names this view already has and does not replace them.
    void Subscribe(const std::vector<std::string>& names) { RegisterMessage(*this, names); }
    void Unsubscribe(const std::vector<std::string>& names) { RemoveMessage(*this, names); }
};

struct CountingCommand : ControllerCommand {
    // Static because each message gets its own instance; the constructor is the only place that
    // counts.
    static inline int created = 0;
    CountingCommand() { ++created; }
    // Name "Both" with body "a" is logged as "cmd:Both:a".
    void Execute(IMessage& message) override { g_log.push_back("cmd:" + message.Name() + ":" + Message::BodyText(message.Body())); }
};

// Can be registered like a command but does not derive from ControllerCommand, so it offers no
// Execute to override.
struct NotACommand : CommandObject {
    static inline int created = 0;
    NotACommand() { ++created; }
};

// Sends a nested message while it runs.
struct RelayCommand : ControllerCommand {
    // Logs before it sends, so "relay" stands ahead of everything the nested message causes.
    void Execute(IMessage& message) override {
        g_log.push_back("relay");
        AppFacade::Instance().SendMessageCommand("Relayed", message.Body());
    }
};

struct ThrowingCommand : ControllerCommand {
    // Also useful as a registration that must not run: if it did, the sending test would fail with
    // this exception.
    void Execute(IMessage&) override { throw std::runtime_error("command failed"); }
};

class Controller : public ::testing::Test {
protected:
    // The log and the counters outlive a fixture, so without this reset a test would see the
    // entries of the one before it.
    void SetUp() override {
        g_log.clear();
        CountingCommand::created = 0;
        NotACommand::created = 0;
    }
    // Views share one host object, so several components of the same type sit on it and only the
    // tag tells them apart.
    RecordingView* AddView(const std::string& tag) {
        auto* view = host->AddComponent<RecordingView>();
        view->tag = tag;
        return view;
    }
    // Members are initialised in this order, and the host and the facade need a running engine.
    // Keep the engine first; it is then also destroyed last.
    orvel::Engine engine{shelltest::FixedStep()};
    orvel::GameObject* host = orvel::GameObject::Create("Views");
    AppFacade& facade = AppFacade::Instance();
    using Names = std::vector<std::string>;
};

TEST(MessageText, ShowsNameAndBodyButNotType) {
    struct Case {
        Message message;
        std::string text;
    };
    Case cases[] = {
        {Message("UpdateMessage"), "Notification Name: UpdateMessage\nBody:null"},
        {Message("UpdateMessage", std::string("checking")), "Notification Name: UpdateMessage\nBody:checking"},
        {Message("UpdateProgress", 0.5), "Notification Name: UpdateProgress\nBody:0.5"},
        {Message("UpdateProgress", false, "tagged"), "Notification Name: UpdateProgress\nBody:false"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.message.ToString(), c.text);
    // The type is stored although ToString leaves it out, and it is empty when none was given.
    EXPECT_EQ(cases[3].message.Type(), "tagged");
    EXPECT_EQ(cases[0].message.Type(), "");
}

TEST_F(Controller, CommandGetsAFreshInstancePerMessageAndHidesTheViews) {
    auto* view = AddView("v");
    // The view subscribes to "Both" as well, so its silence on that name shows that the command
    // takes precedence.
    view->Subscribe({"Both", "ViewOnly"});
    facade.RegisterCommand<CountingCommand>("Both");
    facade.SendMessageCommand("Both", std::string("a"));
    facade.SendMessageCommand("Both", std::string("b"));
    facade.SendMessageCommand("ViewOnly");
    // One for each "Both" message; "ViewOnly" has no command and creates nothing.
    EXPECT_EQ(CountingCommand::created, 2);
    EXPECT_EQ(g_log, (Names{"cmd:Both:a", "cmd:Both:b", "v:ViewOnly"}));

    facade.RemoveCommand("Both");
    EXPECT_FALSE(facade.HasCommand("Both"));
    // The view's subscription was never removed, so it takes effect again as soon as the command
    // is gone.
    facade.SendMessageCommand("Both");
    EXPECT_EQ(g_log.back(), "v:Both");
}

TEST_F(Controller, SecondRegistrationReplacesTheCommandType) {
    facade.RegisterCommand<ThrowingCommand>("Name");
    // Replaces the type under "Name" and adds "Other". Had the first type stayed, the next send
    // would throw.
    facade.RegisterMultiCommand(CommandType::Of<CountingCommand>(), {"Name", "Other"});
    facade.SendMessageCommand("Name");
    facade.SendMessageCommand("Other");
    EXPECT_EQ(CountingCommand::created, 2);
    facade.RemoveMultiCommand({"Name", "Other"});
    EXPECT_FALSE(facade.HasCommand("Name") || facade.HasCommand("Other"));
}

TEST_F(Controller, TypeThatIsNotACommandIsCreatedAndDropped) {
    auto* view = AddView("v");
    view->Subscribe({"Odd"});
    facade.RegisterCommand<NotACommand>("Odd");
    // The name has a registered type, so the message counts as handled even though there is
    // nothing to execute.
    EXPECT_NO_THROW(facade.SendMessageCommand("Odd"));
    EXPECT_EQ(NotACommand::created, 1);
    EXPECT_TRUE(g_log.empty());  // the views are not reached either
}

TEST_F(Controller, ViewsRunInOrderOfFirstRegistration) {
    auto* a = AddView("a");
    auto* b = AddView("b");
    auto* c = AddView("c");
    // Gives c the first place before it listens to "Ping" at all. The order belongs to the view,
    // not to the name, and creation order plays no part.
    c->Subscribe({"Other"});
    b->Subscribe({"Ping"});
    a->Subscribe({"Ping"});
    c->Subscribe({"Ping"});  // c's entry is older than a's, so it runs before a
    facade.SendMessageCommand("Ping");
    EXPECT_EQ(g_log, (Names{"c:Ping", "b:Ping", "a:Ping"}));
}

TEST_F(Controller, ReRegistrationAddsOnlyMissingNames) {
    // ViewCommands is called on the concrete class, while Instance() is used elsewhere through
    // IController.
    auto& controller = static_cast<FrameworkController&>(FrameworkController::Instance());
    auto* view = AddView("v");
    view->Subscribe({"A", "B", "A"});  // duplicates of the first registration stay
    // B is already listed and is skipped. The first C is added, and the second then finds it
    // there, which gives A, B, A, C.
    view->Subscribe({"B", "C", "C"});
    EXPECT_EQ(controller.ViewCommands(*view), (Names{"A", "B", "A", "C"}));
    facade.SendMessageCommand("A");
    EXPECT_EQ(g_log, (Names{"v:A"}));  // one entry, one call

    view->Unsubscribe({"A", "C", "Z"});  // one occurrence each; unknown names are ignored
    // From A, B, A, C the first A and the C are gone; the second A remains.
    EXPECT_EQ(controller.ViewCommands(*view), (Names{"B", "A"}));
    view->Unsubscribe({"B", "A"});
    EXPECT_TRUE(controller.ViewCommands(*view).empty());
    view->Subscribe({});  // nothing happens for an empty list
    facade.SendMessageCommand("A");
    // Still the single entry from before: a view whose names are all removed is no longer called.
    EXPECT_EQ(g_log.size(), 1u);
}

TEST_F(Controller, RemovingNamesOfAViewThatNeverRegisteredDoesNothing) {
    auto* registered = AddView("r");
    registered->Subscribe({"A"});
    auto* stranger = AddView("s");
    // Removal works per view, so asking for a name that another view holds must leave that view
    // alone.
    stranger->Unsubscribe({"A"});
    facade.SendMessageCommand("A");
    EXPECT_EQ(g_log, (Names{"r:A"}));
}

TEST_F(Controller, DestroyedViewsAreSkipped) {
    auto* first = AddView("first");
    auto* doomed = AddView("doomed");
    auto* last = AddView("last");
    // The doomed view sits in the middle, so the delivery has to go on past it to reach the last
    // one.
    for (auto* v : {first, doomed, last}) v->Subscribe({"Ping"});

    // Destroyed by an earlier view during the same delivery.
    first->react = [&](IMessage&) { orvel::DestroyImmediate(doomed); };
    facade.SendMessageCommand("Ping");
    // The doomed view was alive when the delivery began, so each view has to be checked right
    // before its call.
    EXPECT_EQ(g_log, (Names{"first:Ping", "last:Ping"}));

    // Destroyed without unsubscribing, before the message.
    first->react = nullptr;
    orvel::DestroyImmediate(last);
    g_log.clear();
    facade.SendMessageCommand("Ping");
    EXPECT_EQ(g_log, (Names{"first:Ping"}));
}

TEST_F(Controller, MessagesNestWithoutHoldingTheLock) {
    facade.RegisterCommand<RelayCommand>("Start");
    auto* view = AddView("v");
    view->Subscribe({"Relayed"});
    // A view that subscribes another view and sends again while it is being called.
    view->react = [&](IMessage& message) {
        // Limits the reaction to one round: the "Final" sent below could not start it again.
        if (message.Name() != "Relayed") return;
        auto* late = AddView("late");
        late->Subscribe({"Final"});
        // The new view is reached at once, while the outer delivery is still running. A
        // non-recursive lock held during calls would block here.
        facade.SendMessageCommand("Final");
    };
    facade.SendMessageCommand("Start", 7);
    // Sends are synchronous, so all three entries exist by the time the outer send returns.
    EXPECT_EQ(g_log, (Names{"relay", "v:Relayed", "late:Final"}));
}

TEST_F(Controller, ErrorsReachTheSender) {
    facade.RegisterCommand<ThrowingCommand>("Boom");
    EXPECT_THROW(facade.SendMessageCommand("Boom"), std::runtime_error);
    auto* view = AddView("v");
    view->Subscribe({"ViewBoom"});
    // A different exception type from the command's, so each check can be met only by its own
    // source.
    view->react = [](IMessage&) { throw std::logic_error("view failed"); };
    EXPECT_THROW(facade.SendMessageCommand("ViewBoom"), std::logic_error);
}

TEST(ControllerState, EachEngineStartsFresh) {
    {
        // The inner scope ends this engine before the next one is created.
        orvel::Engine engine(shelltest::FixedStep());
        InstallShell(engine);  // the entry registers the start-up command
        AppFacade::Instance().RegisterCommand<CountingCommand>("Kept");
        EXPECT_TRUE(AppFacade::Instance().HasCommand("Kept"));
        EXPECT_TRUE(AppFacade::Instance().HasCommand("StartUp"));
    }
    orvel::Engine engine(shelltest::FixedStep());
    // Instance() is asked again for the new engine; no reference is carried over from the first.
    EXPECT_FALSE(AppFacade::Instance().HasCommand("Kept"));
}

}  // namespace

namespace {

TEST_F(Controller, RegistrationIsSafeFromOtherThreads) {
    IController& controller = FrameworkController::Instance();
    auto* view = AddView("v");
    view->Subscribe({"Ping"});
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back([&, w] {
            // Each worker has its own name, but all of them change the name list of the same view.
            const std::string name = "Worker" + std::to_string(w);
            for (int i = 0; i < 500; ++i) {
                // Every registration in a round is undone in the same round, so a finished worker
                // leaves nothing behind.
                controller.RegisterCommand(name, CommandType::Of<NotACommand>());
                controller.RegisterViewCommand(*view, {name});
                (void)controller.HasCommand(name);
                controller.RemoveViewCommand(*view, {name});
                controller.RemoveCommand(name);
            }
        });
    int sent = 0;
    // Delivers while the workers edit the list. Only "Ping" is sent, so no worker touches g_log.
    while (sent < 300) {
        facade.SendMessageCommand("Ping");
        ++sent;
    }
    for (auto& t : workers) t.join();
    // Exactly one delivery per send: a concurrent edit neither hid the view nor made it run twice.
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "v:Ping"), sent);
    // Checked after the joins, because until then worker names may still be in the list.
    EXPECT_EQ(static_cast<FrameworkController&>(controller).ViewCommands(*view), Names{"Ping"});
}

}  // namespace
