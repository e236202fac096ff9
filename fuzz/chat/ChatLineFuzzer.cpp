// Chat lines are other players' input: any sender and text reach the chat window and the strip
// as the characters typed. Without a bracket tag nothing of a line becomes an image (but the
// Unicode emoji), a link or markup; printable text shows exactly as sent.
//
// Input: one byte of flags (bit 0: a system notice, bit 1: a voice line, bit 2: sent by me),
// then the sender, a NUL byte, the text.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "orvel/Engine.h"
#include "orvel/Log.h"
#include "shell/chat/ChatManager.h"
#include "shell/chat/ChatPanelExtession.h"
#include "shell/chat/ChatPanels.h"
#include "shell/chat/SmallChatPanelExtession.h"
#include "ui/List.h"
#include "ui/Package.h"
#include "ui/Stage.h"
#include "ui/TextField.h"
#include "fuzz/FuzzEngine.h"

namespace {

std::optional<std::string> ReadDemoResource(const std::string& name, const std::string& extension) {
    std::ifstream in(std::string(GAMESHELL_SOURCE_DIR) + "/examples/demo/app/resources/" + name + extension,
                     std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct App {
    std::unique_ptr<orvel::Engine> engine;
    std::shared_ptr<ChatPanelExtession> world, notices;
    std::shared_ptr<SmallChatPanelExtession> strip;
};

App& Setup() {
    static App app = [] {
        App a;
        a.engine = fuzz::QuietEngine();
        ui::Install(*a.engine);
        ChatPanels::Install();
        if (!ui::Packages::Add("UI/Emoji", ReadDemoResource) || !ui::Packages::Add("UI/Chat", ReadDemoResource))
            std::abort();
        a.world = ChatPanels::CreateChatPanel(nullptr);
        a.notices = ChatPanels::CreateChatPanel(nullptr);
        a.strip = ChatPanels::CreateSmallChatPanel(nullptr);
        if (!a.world || !a.notices || !a.strip) std::abort();
        a.world->SetChannel(1);
        a.notices->SetChannel(7);
        return a;
    }();
    return app;
}

bool Printable(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

std::shared_ptr<ui::Component> LastItem(ui::List& list) {
    int child = list.ItemIndexToChildIndex(list.numItems() - 1);
    return child < 0 ? nullptr : std::dynamic_pointer_cast<ui::Component>(list.GetChildAt(size_t(child)));
}

// Images only of the package "Emoji" (and the flags) and no link, unless the text held a tag.
void CheckRuns(const ui::RichTextField& field, bool mayHoldTags) {
    if (mayHoldTags) return;
    for (const auto& run : field.runs()) {
        if (!run.link.empty()) std::abort();
        bool ours = run.text.empty() || run.text.starts_with("ui://Emoji/") || run.text.starts_with("ui://Chat/chat_");
        if (run.kind == ui::RichTextField::Run::Kind::Image && !ours) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App& app = Setup();
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    uint8_t flags = data[0];
    size_t nul = rest.find('\0');
    std::string sender(rest.substr(0, nul));
    std::string text(nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1));
    bool notice = flags & 1, voice = flags & 2, fromMe = flags & 4;
    double channel = notice ? 7 : 1;

    ChatManager::AddMsg(channel, sender, "", 1, text, fromMe, voice, "http://voice/x.wav", float(size % 60) / 2);

    bool tagFree = text.find('[') == std::string::npos;
    auto item = LastItem(*(notice ? app.notices : app.world)->list());
    if (!item) std::abort();
    auto field = item->GetChild<ui::RichTextField>(notice ? "title" : "msg");
    if (!field) std::abort();
    CheckRuns(*field, !tagFree);
    if (tagFree && Printable(text)) {
        std::string shown = field->plainText();
        std::string expected = notice ? ":" + text : (voice && !text.empty() ? "\n" : "") + text;
        if (shown != expected) std::abort();
        if (!notice && item->GetChild("name")->text() != sender) std::abort();
    }

    auto entry = LastItem(*app.strip->list());
    auto title = entry ? entry->GetChild<ui::RichTextField>("title") : nullptr;
    if (!title) std::abort();
    CheckRuns(*title, !tagFree);
    if (!notice && tagFree && Printable(sender) && !title->plainText().starts_with("[" + sender + "]:")) std::abort();
    return 0;
}
