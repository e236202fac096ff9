/*
 * Turns XML package descriptions into checked item trees, registers them in the toolkit state, and
 * builds UI elements from them. On the way in, pugixml parses the text, Checker copies it into
 * XmlNode trees while validating, and Qualify turns relative references into full URLs; the first
 * error discards the whole package. On the way out, builds start in Outermost, which resets the
 * counters in state() that nested builds then share to stop circles, deep nesting and runaway
 * element counts. References to other packages are looked up only at build time, so those packages
 * must be registered before the build.
 */
#include "ui/Package.h"

#include <algorithm>
#include <pugixml.hpp>
#include <set>

#include "orvel/Log.h"
#include "ui/Button.h"
#include "ui/Component.h"
#include "ui/Graph.h"
#include "ui/ImageLoader.h"
#include "ui/List.h"
#include "ui/ProgressBar.h"
#include "ui/TextField.h"
#include "ui/ToolkitState.h"

namespace ui {

using detail::state;

namespace {

// The item's root is depth 0, so elements at depth 64 still pass and depth 65 fails. The limit
// also bounds the recursion of Qualify, which walks the same tree afterwards.
constexpr int kMaxXmlDepth = 64;
// Compared with state().buildDepth, which is raised by items and by containers written inline in a
// description, so both kinds of nesting use up the 32 levels.
constexpr int kMaxBuildDepth = 32;
// Depth alone does not bound a build: an item holding itself twice makes 2^32 elements.
constexpr int kMaxBuildElements = 100000;
constexpr std::string_view kUrlPrefix = "ui://";

// Tags allowed directly under <package>. KindOf must know each of them, because it maps a tag it
// does not recognise to Component.
const std::set<std::string, std::less<>> kItemTags = {"component", "button", "progressbar", "image", "font"};
const std::set<std::string, std::less<>> kChildTags = {"controller", "component", "button", "progressbar", "list",
                                                       "text", "richtext", "loader", "graph", "image"};
// Tags that may hold children. Together with image they are also the only child tags that may
// carry 'src'.
const std::set<std::string, std::less<>> kContainerTags = {"component", "button", "progressbar"};
// These sets go by attribute name alone, whatever the tag. An attribute whose meaning depends on
// the tag, such as 'selected', must stay out of them and be checked by tag in CheckAttributes.
const std::set<std::string, std::less<>> kNumberAttrs = {
    "x",   "y",     "width", "height",   "rotation", "alpha",        "fontSize", "lineSpacing", "lineGap",
    "min", "max",   "value", "advance",  "wideAdvance"};
const std::set<std::string, std::less<>> kIntAttrs = {"sortingOrder"};
const std::set<std::string, std::less<>> kPairAttrs = {"pivot", "scale"};
const std::set<std::string, std::less<>> kBoolAttrs = {"visible", "touchable", "anchor",    "opaque",
                                                       "batching", "virtual",  "errorSign", "modal", "followSize"};

// Validates one description and reports the first problem with the path of element names leading
// to it. It holds references, so the path and error strings must outlive it. The bool methods
// return false only after filling `error`.
struct Checker {
    const std::string& path;
    std::string& error;

    // Always returns false, so a caller can fail and return in one statement. With path "UI/main"
    // and where {"Dialog", "ok"} the message starts "UI package 'UI/main': 'Dialog' > 'ok': ".
    bool Fail(const std::vector<std::string>& where, const std::string& what) {
        error = "UI package '" + path + "': ";
        for (size_t i = 0; i < where.size(); ++i) error += (i ? " > '" : "'") + where[i] + "'";
        if (!where.empty()) error += ": ";
        error += what;
        return false;
    }

    // An absent attribute passes, since the allowed values restrict it only when it is written.
    // The comparison is exact, so case and spaces count.
    bool OneOf(const std::vector<std::string>& where, const XmlNode& node, std::string_view attr,
               std::initializer_list<std::string_view> values) {
        auto* v = node.Find(attr);
        if (!v) return true;
        for (auto allowed : values)
            if (*v == allowed) return true;
        std::string list;
        for (auto allowed : values) list += (list.empty() ? "" : ", ") + std::string(allowed);
        return Fail(where, "attribute '" + std::string(attr) + "' must be one of " + list + ", not '" + *v + "'");
    }

    // Checks by attribute name first, then by tag. Attribute names that no rule mentions pass
    // without an error. The parsed values are thrown away: the node keeps its strings, and this
    // pass only establishes that they can be parsed.
    bool CheckAttributes(const std::vector<std::string>& where, const XmlNode& node) {
        for (auto& [key, value] : node.attributes) {
            float f;
            int i;
            bool b;
            orvel::Vector2 v2;
            orvel::Color c;
            if (kNumberAttrs.count(key) && !ParseFloat(value, f))
                return Fail(where, "attribute '" + key + "' is not a number: '" + value + "'");
            if (kIntAttrs.count(key) && !ParseInt(value, i))
                return Fail(where, "attribute '" + key + "' is not a whole number: '" + value + "'");
            if (kPairAttrs.count(key) && !ParsePair(value, v2))
                return Fail(where, "attribute '" + key + "' is not a pair \"x,y\": '" + value + "'");
            if (kBoolAttrs.count(key) && !ParseBool(value, b))
                return Fail(where, "attribute '" + key + "' is not true or false: '" + value + "'");
            if (key == "color" && !ParseColor(value, c))
                return Fail(where, "attribute 'color' is not a colour #rrggbb or #rrggbbaa: '" + value + "'");
            // For "tab:0,2" the colon is at 3, so the loop reads "0" from 4 to 5, then "2" from 6
            // to 7, and ends with start at 8. Without a colon `ok` is false from the outset and
            // the loop does not run.
            if (key == "showOn") {
                auto colon = value.find(':');
                bool ok = colon != std::string::npos && colon > 0 && colon + 1 < value.size();
                // The `<=` matters: after a trailing comma, start equals the size and the empty
                // last piece still goes to ParseInt instead of being skipped.
                for (size_t start = colon + 1; ok && start <= value.size();) {
                    auto comma = value.find(',', start);
                    auto end = comma == std::string::npos ? value.size() : comma;
                    ok = ParseInt(std::string_view(value).substr(start, end - start), i) && i >= 0;
                    start = end + 1;
                }
                if (!ok) return Fail(where, "attribute 'showOn' must read \"controller:page,page\": '" + value + "'");
            }
            // Same scan as for showOn, but the pieces are separated by semicolons because each one
            // is a pair with its own comma: "c:1,2;3,4" gives "1,2" and then "3,4".
            if (key == "positions") {
                auto colon = value.find(':');
                bool ok = colon != std::string::npos && colon > 0 && colon + 1 < value.size();
                for (size_t start = colon + 1; ok && start <= value.size();) {
                    auto semi = value.find(';', start);
                    auto end = semi == std::string::npos ? value.size() : semi;
                    ok = ParsePair(std::string_view(value).substr(start, end - start), v2);
                    start = end + 1;
                }
                if (!ok) return Fail(where, "attribute 'positions' must read \"controller:x,y;x,y\": '" + value + "'");
            }
        }
        const std::string& tag = node.tag;
        if (tag == "text" || tag == "richtext")
            if (!OneOf(where, node, "autoSize", {"none", "both", "height", "shrink"})) return false;
        if (tag == "loader")
            if (!OneOf(where, node, "autoSize", {"true", "false"})) return false;
        if (tag == "button")
            if (!OneOf(where, node, "mode", {"common", "check", "radio"})) return false;
        if (tag == "progressbar")
            if (!OneOf(where, node, "titleType", {"percent", "valueAndMax", "value", "max"})) return false;
        if (tag == "graph")
            if (!OneOf(where, node, "shape", {"empty", "rect", "ellipse"})) return false;
        // The name is required because showOn and positions refer to a controller by the text
        // before their colon.
        if (tag == "controller" && !node.Has("name")) return Fail(where, "a controller needs a name");
        int index;
        bool flag;
        // 'selected' means a page index on a controller but a true/false state on a button, so it
        // is parsed by tag. On other tags it is not checked.
        if (auto* v = node.Find("selected"); v && tag == "controller" && !ParseInt(*v, index))
            return Fail(where, "attribute 'selected' is not a page index: '" + *v + "'");
        if (auto* v = node.Find("selected"); v && tag == "button" && !ParseBool(*v, flag))
            return Fail(where, "attribute 'selected' is not true or false: '" + *v + "'");
        return true;
    }

    // Converts and checks one element of an item's description.
    bool Convert(const pugi::xml_node& in, XmlNode& out, std::vector<std::string>& where, int depth) {
        if (depth > kMaxXmlDepth) return Fail(where, "nested deeper than " + std::to_string(kMaxXmlDepth) + " levels");
        out.tag = in.name();
        // Names and values are copied into the node, so the result does not depend on the pugixml
        // document, which is gone once the caller returns.
        for (auto a : in.attributes()) out.attributes.emplace_back(a.name(), a.value());
        if (!CheckAttributes(where, out)) return false;
        bool container = depth == 0 ? (out.tag == "component" || out.tag == "button" || out.tag == "progressbar")
                                    : kContainerTags.count(out.tag) != 0;
        for (auto child : in.children()) {
            // Skips text nodes, which pugixml's default parsing keeps beside the elements.
            if (child.type() != pugi::node_element) continue;
            std::string tag = child.name();
            std::string childName = child.attribute("name").value();
            where.push_back(childName.empty() ? "<" + tag + ">" : childName);
            // The child is already on `where` at this point, so the message points at the child
            // that was refused. Failures return without popping it, which is fine because the
            // first error ends the whole check.
            if (!container) return Fail(where, "a <" + out.tag + "> cannot have children");
            if (!kChildTags.count(tag)) return Fail(where, "unknown element <" + tag + ">");
            if (tag == "controller" && depth > 0 && !kContainerTags.count(out.tag))
                return Fail(where, "controllers belong to components");
            XmlNode node;
            // The child's whole subtree is converted before the 'src' rules below, which need its
            // copied attributes and its list of children.
            if (!Convert(child, node, where, depth + 1)) return false;
            if (node.Has("src") && !kContainerTags.count(tag) && tag != "image")
                return Fail(where, "only components, buttons, progress bars and images take 'src'");
            if (node.Has("src") && !node.children.empty())
                return Fail(where, "an element with 'src' takes its children from that item");
            out.children.push_back(std::move(node));
            where.pop_back();
        }
        return true;
    }
};

// Relative references ("DialogBg") become URLs of this package.
void Qualify(XmlNode& node, const std::string& packageName, std::vector<std::string>& refs) {
    for (auto& [key, value] : node.attributes)
        if ((key == "src" || key == "defaultItem") && !value.empty() && value.rfind(kUrlPrefix, 0) != 0) {
            value = std::string(kUrlPrefix) + packageName + "/" + value;
            refs.push_back(value);
        }
    for (auto& child : node.children) Qualify(child, packageName, refs);
}

// Cuts at the first dot after the last slash: "UI/main.v2" gives "main".
std::string BaseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

ItemKind KindOf(std::string_view tag) {
    if (tag == "button") return ItemKind::Button;
    if (tag == "progressbar") return ItemKind::ProgressBar;
    if (tag == "image") return ItemKind::Image;
    if (tag == "font") return ItemKind::Font;
    return ItemKind::Component;
}

bool SplitURL(std::string_view url, std::string_view& package, std::string_view& item) {
    if (url.substr(0, kUrlPrefix.size()) != kUrlPrefix) return false;
    url.remove_prefix(kUrlPrefix.size());
    auto slash = url.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == url.size()) return false;
    package = url.substr(0, slash);
    item = url.substr(slash + 1);
    return true;
}

}  // namespace

bool Packages::ParseDescription(std::string_view xml, XmlNode& out, std::string& error) {
    pugi::xml_document doc;
    auto result = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    // Stands in for a package path in messages. It needs to be a named variable because Checker
    // keeps a reference to it.
    const std::string where = "description";
    if (!result) {
        error = "malformed XML at byte " + std::to_string(result.offset) + ": " + result.description();
        return false;
    }
    auto root = doc.document_element();
    std::string tag = root.name();
    if (tag != "component" && tag != "button" && tag != "progressbar") {
        error = "the description must be a <component>, <button> or <progressbar>, not <" + tag + ">";
        return false;
    }
    Checker checker{where, error};
    std::vector<std::string> path{"<" + tag + ">"};
    out = {};
    return checker.Convert(root, out, path, 0);
}

// ---- Package ----

const PackageItem* Package::GetItem(std::string_view itemName) const { return GetItemShared(itemName).get(); }

// Linear search with an exact match. Parse refuses a second item of the same name, so there is at
// most one hit.
std::shared_ptr<const PackageItem> Package::GetItemShared(std::string_view itemName) const {
    for (auto& item : items_)
        if (item->name == itemName) return item;
    return nullptr;
}

std::string Package::GetItemURL(std::string_view itemName) const {
    auto* item = GetItem(itemName);
    return item ? item->url : std::string();
}

// Works on a package that nobody else can see until it is returned, so a failure halfway leaves
// nothing registered.
std::shared_ptr<Package> Package::Parse(std::string_view xml, const std::string& path, std::string& error) {
    pugi::xml_document doc;
    auto result = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        error = "UI package '" + path + "': malformed XML at byte " + std::to_string(result.offset) + ": " +
                result.description();
        return nullptr;
    }
    auto root = doc.document_element();
    if (std::string_view(root.name()) != "package") {
        error = "UI package '" + path + "': the root element must be <package>, not <" + root.name() + ">";
        return nullptr;
    }
    auto package = std::make_shared<Package>();
    package->path_ = path;
    package->name_ = root.attribute("name").value();
    if (package->name_.empty()) package->name_ = BaseName(path);
    // SplitURL ends the package name at the first slash, so a package called "a/b" could never be
    // found by URL.
    if (package->name_.find('/') != std::string::npos) {
        error = "UI package '" + path + "': the name '" + package->name_ + "' must not contain '/'";
        return nullptr;
    }
    Checker checker{path, error};
    std::vector<std::string> refs;
    for (auto node : root.children()) {
        if (node.type() != pugi::node_element) continue;
        std::string tag = node.name();
        std::string name = node.attribute("name").value();
        std::vector<std::string> where{name.empty() ? "<" + tag + ">" : name};
        // Fail fills `error`; the comma operator then drops its bool and makes the returned value
        // null.
        if (!kItemTags.count(tag)) return checker.Fail(where, "unknown item kind <" + tag + ">"), nullptr;
        if (name.empty()) return checker.Fail(where, "an item needs a name"), nullptr;
        if (package->GetItem(name)) return checker.Fail(where, "a second item of this name"), nullptr;
        auto item = std::make_shared<PackageItem>();
        item->packageName = package->name_;
        item->name = name;
        item->url = std::string(kUrlPrefix) + package->name_ + "/" + name;
        item->kind = KindOf(tag);
        where.clear();
        where.push_back(name);
        // Convert must come before Qualify and the GetFloat calls: it fills item->node and has
        // refused numbers that do not parse.
        if (!checker.Convert(node, item->node, where, 0)) return nullptr;
        if (item->node.Has("src")) return checker.Fail(where, "an item cannot take 'src'"), nullptr;
        Qualify(item->node, package->name_, refs);
        item->width = item->node.GetFloat("width", 0);
        item->height = item->node.GetFloat("height", 0);
        item->narrowAdvance = item->node.GetFloat("advance", 0.5f);
        item->wideAdvance = item->node.GetFloat("wideAdvance", 1.0f);
        package->items_.push_back(std::move(item));
    }
    std::string prefix = std::string(kUrlPrefix) + package->name_ + "/";
    for (auto& ref : refs) {
        if (ref.rfind(prefix, 0) != 0) continue;  // another package's item: resolved when built
        if (!package->GetItem(std::string_view(ref).substr(prefix.size()))) {
            error = "UI package '" + path + "': '" + ref + "' names no item of the package";
            return nullptr;
        }
    }
    return package;
}

// ---- Packages ----

std::shared_ptr<Package> Packages::Add(const std::string& path, const PackageLoader& loader, std::string* error) {
    // A path that was registered before returns its package without calling the loader.
    for (auto& p : state().packages)
        if (p->path() == path) return p;
    std::string message;
    std::shared_ptr<Package> package;
    if (!loader) {
        message = "UI package '" + path + "': no loader given";
    } else if (auto bytes = loader(path, ".xml"); !bytes) {
        message = "UI package '" + path + "' not found: the loader has no '" + path + ".xml'";
    } else {
        // AddFromXml logs and reports its own failures, so the code below handles only a missing
        // loader or a missing file.
        return AddFromXml(*bytes, path, error);
    }
    orvel::Log::Error(message);
    if (error) *error = message;
    return nullptr;
}

std::shared_ptr<Package> Packages::AddFromXml(std::string_view xml, const std::string& path, std::string* error) {
    std::string message;
    auto package = Package::Parse(xml, path, message);
    if (!package) {
        orvel::Log::Error(message);
        if (error) *error = message;
        return nullptr;
    }
    // The name is known only after parsing, hence the late check. If "UI/a" and "UI/b" both name
    // themselves "main", the second call returns the first package and drops the new one. "UI/b"
    // is then not remembered as a path, so adding it again loads and parses again.
    if (auto existing = Get(package->name())) return existing;
    state().packages.push_back(package);
    return package;
}

std::shared_ptr<Package> Packages::Get(std::string_view name) {
    for (auto& p : state().packages)
        if (p->name() == name) return p;
    return nullptr;
}

// Drops only the registry's reference: items still held through shared pointers stay alive. An
// unknown name removes nothing, and factories bound to the package's URLs stay bound.
void Packages::Remove(std::string_view name) {
    auto& list = state().packages;
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& p) { return p->name() == name; }), list.end());
}

void Packages::RemoveAll() { state().packages.clear(); }

// The returned pointer owns nothing. It may dangle once the package is removed, so code that keeps
// an item should use GetItemByURLShared.
const PackageItem* Packages::GetItemByURL(std::string_view url) { return GetItemByURLShared(url).get(); }

std::shared_ptr<const PackageItem> Packages::GetItemByURLShared(std::string_view url) {
    std::string_view pkg, item;
    if (!SplitURL(url, pkg, item)) return nullptr;
    auto package = Get(pkg);
    return package ? package->GetItemShared(item) : nullptr;
}

std::string Packages::GetItemURL(std::string_view packageName, std::string_view itemName) {
    auto package = Get(packageName);
    return package ? package->GetItemURL(itemName) : std::string();
}

// The local shared pointer keeps the item alive for the whole build, even if the package is
// removed meanwhile. An unknown package or item gives null without a log entry.
std::shared_ptr<Element> Packages::CreateObject(std::string_view packageName, std::string_view itemName) {
    auto package = Get(packageName);
    auto item = package ? package->GetItemShared(itemName) : nullptr;
    return item ? CreateFromItem(item, nullptr) : nullptr;
}

std::shared_ptr<Element> Packages::CreateObjectFromURL(std::string_view url) {
    auto item = GetItemByURLShared(url);
    return item ? CreateFromItem(item, nullptr) : nullptr;
}

// The URL is not checked against the loaded packages, so a binding may be made before its package
// is added. It is read at build time and affects only elements built afterwards.
void Packages::SetPackageItemExtension(const std::string& url, ComponentFactory factory) {
    auto& map = state().extensions;
    if (factory)
        map[url] = std::move(factory);
    else
        map.erase(url);
}

ComponentFactory Packages::GetPackageItemExtension(const std::string& url) {
    auto& map = state().extensions;
    auto it = map.find(url);
    return it != map.end() ? it->second : ComponentFactory();
}

void Packages::SetLoaderExtension(LoaderFactory factory) { state().loaderFactory = std::move(factory); }

// Falls back to a plain ImageLoader when no factory is set or the factory returns null, so callers
// always get a loader.
std::shared_ptr<ImageLoader> Packages::NewLoader() {
    auto& factory = state().loaderFactory;
    if (factory)
        if (auto loader = factory()) return loader;
    return std::make_shared<ImageLoader>();
}

namespace {

// Null for a font, which has no element of its own; CreateFromItemCounted reports that case.
std::shared_ptr<Element> NewOfKind(ItemKind kind) {
    switch (kind) {
        case ItemKind::Button: return std::make_shared<Button>();
        case ItemKind::ProgressBar: return std::make_shared<ProgressBar>();
        case ItemKind::Image: return std::make_shared<Image>();
        case ItemKind::Font: return nullptr;
        case ItemKind::Component: break;
    }
    return std::make_shared<Component>();
}

// Restores the depth on every way out of the scope. A level that was never given back would make
// later outermost builds look nested, and they would skip the reset in Outermost.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

// Counts one more element of the outermost build; false (logged once) past the budget.
bool TakeElement(detail::State& s, std::string_view what) {
    if (s.buildElements >= kMaxBuildElements) {
        if (!s.buildOverflowed)
            orvel::Log::Error("UI: building '" + std::string(what) + "' makes more than " + std::to_string(kMaxBuildElements) +
                              " elements; does an item hold itself more than once? The object was not created");
        s.buildOverflowed = true;
        return false;
    }
    ++s.buildElements;
    return true;
}

// The outermost build starts the element budget and fails whole when it runs out; nested
// builds share it.
template <class Build>
std::shared_ptr<Element> Outermost(detail::State& s, Build build) {
    // A depth above zero means a container further up is still being built, so its counters must
    // carry on rather than start again.
    if (s.buildDepth > 0) return build();
    s.buildElements = 0;
    s.buildOverflowed = false;
    s.buildCircleLogged = false;
    s.buildItems.clear();
    auto element = build();
    // Once the budget has run out, nested builds return null and the tree has gaps, so the whole
    // result is dropped instead of handing out a partial one.
    return s.buildOverflowed ? nullptr : element;
}

}  // namespace

std::shared_ptr<Element> Packages::CreateFromItem(const std::shared_ptr<const PackageItem>& item, const XmlNode* instance) {
    return Outermost(state(), [&] { return CreateFromItemCounted(item, instance); });
}

std::shared_ptr<Element> Packages::CreateFromItemCounted(const std::shared_ptr<const PackageItem>& item,
                                                         const XmlNode* instance) {
    auto& s = state();
    // Counted before the circle and depth checks, so copies that get left out use up budget too.
    if (!TakeElement(s, item->url)) return nullptr;
    // An item inside itself, directly or through others: the circle is left out, said once.
    if (auto at = std::find(s.buildItems.begin(), s.buildItems.end(), item.get()); at != s.buildItems.end()) {
        // If A holds B and B holds A, the list is A, B when A comes up again, and the message
        // reads A > B > A, with URLs. The flag is reset by the next outermost build.
        if (!s.buildCircleLogged) {
            std::string circle;
            for (auto it = at; it != s.buildItems.end(); ++it) circle += "'" + (*it)->url + "' > ";
            orvel::Log::Error("UI item '" + item->url + "' would contain itself (" + circle + "'" + item->url +
                              "'); the inner copy was left out");
        }
        s.buildCircleLogged = true;
        return nullptr;
    }
    if (s.buildDepth >= kMaxBuildDepth) {
        orvel::Log::Error("UI item '" + item->url + "' nests items deeper than " + std::to_string(kMaxBuildDepth) +
                          " levels; does it contain itself? It was left out");
        return nullptr;
    }
    // The guard and `pop` undo their changes on every return below, including the one for fonts.
    // Both must be in place before Setup and ConstructFromXML, so that builds started from there
    // see this item as open.
    DepthGuard guard(s.buildDepth);
    s.buildItems.push_back(item.get());
    struct Pop {
        std::vector<const PackageItem*>& items;
        ~Pop() { items.pop_back(); }
    } pop{s.buildItems};
    std::shared_ptr<Element> element;
    // Images skip custom factories because the cast to Image further down relies on NewOfKind
    // having made the element. A factory that returns null falls through to the built-in type.
    if (auto it = s.extensions.find(item->url); it != s.extensions.end() && item->kind != ItemKind::Image)
        element = it->second();
    if (!element) element = NewOfKind(item->kind);
    if (!element) {
        orvel::Log::Error("UI item '" + item->url + "' is a font and cannot be placed");
        return nullptr;
    }
    element->packageItem_ = item;
    // Order matters: the item's size and attributes come first, then its children, then the
    // attributes of the placing element, so the instance has the last word. The initial size is
    // recorded at the end to include what the instance changed.
    element->SetSize(item->width, item->height);
    element->Setup(item->node);
    if (item->kind == ItemKind::Image) static_cast<Image*>(element.get())->SetUrl(item->url);
    if (auto* component = dynamic_cast<Component*>(element.get())) component->ConstructFromXML(item->node);
    if (instance) element->Setup(*instance);
    element->SetInitSize(element->width(), element->height());
    return element;
}

std::shared_ptr<Element> Packages::BuildElement(const XmlNode& node) {
    return Outermost(state(), [&] { return BuildElementCounted(node); });
}

std::shared_ptr<Element> Packages::BuildElementCounted(const XmlNode& node) {
    if (auto* src = node.Find("src")) {
        auto item = GetItemByURLShared(*src);
        if (!item) {
            orvel::Log::Error("UI: '" + *src + "' (child '" + node.GetString("name") +
                              "') is not an item of a loaded package; the child was left out");
            return nullptr;
        }
        // An image child takes only its size and URL from the item, and its attributes from the
        // placing node. It creates no nested elements, so it needs no depth guard, but it has to
        // count itself.
        if (node.tag == "image") {
            if (!TakeElement(state(), item->url)) return nullptr;
            auto image = std::make_shared<Image>();
            image->SetSize(item->width, item->height);
            image->Setup(node);
            image->SetUrl(item->url);
            image->SetInitSize(image->width(), image->height());
            return image;
        }
        // Not counted here, because CreateFromItemCounted does it. At depth 0 this passes through
        // Outermost a second time, which is harmless since nothing has been counted yet.
        return CreateFromItem(item, &node);
    }
    if (!TakeElement(state(), node.tag)) return nullptr;
    std::shared_ptr<Element> element;
    const std::string& tag = node.tag;
    if (tag == "component") element = std::make_shared<Component>();
    else if (tag == "button") element = std::make_shared<Button>();
    else if (tag == "progressbar") element = std::make_shared<ProgressBar>();
    else if (tag == "list") element = std::make_shared<List>();
    else if (tag == "text") element = std::make_shared<TextField>();
    else if (tag == "richtext") element = std::make_shared<RichTextField>();
    else if (tag == "loader") element = NewLoader();
    else if (tag == "graph") element = std::make_shared<Graph>();
    else if (tag == "image") element = std::make_shared<Image>();
    else return nullptr;
    element->Setup(node);
    // Only components have children to construct. The guard makes builds started from
    // ConstructFromXML count as nested; without it, under an outermost BuildElement, each child
    // would reset the element budget.
    if (auto* component = dynamic_cast<Component*>(element.get())) {
        DepthGuard guard(state().buildDepth);
        component->ConstructFromXML(node);
    }
    element->SetInitSize(element->width(), element->height());
    return element;
}

}  // namespace ui
