#pragma once
// A controller: a named set of pages of a component, one of them selected. Children with a
// display rule for it show only on their pages; changing the page calls `Changed`.
#include <string>
#include <string_view>
#include <vector>

#include "ui/Event.h"

namespace ui {

class Component;

class Controller {
public:
    Controller(Component* owner, std::string name, std::vector<std::string> pages);

    const std::string& name() const { return name_; }
    Component* owner() const { return owner_; }
    size_t pageCount() const { return pages_.size(); }
    const std::vector<std::string>& pages() const { return pages_; }
    std::string GetPageName(int index) const;
    int GetPageIndex(std::string_view name) const;  // -1 when absent

    int selectedIndex() const { return selected_; }
    int previousIndex() const { return previous_; }
    std::string selectedPage() const { return GetPageName(selected_); }
    // An index outside the pages is refused with a warning; the same index changes nothing.
    void SetSelectedIndex(int index);
    void SetSelectedPage(std::string_view name);

    // Data: the new index (int).
    Event& Changed() { return changed_; }

private:
    friend class Component;
    Component* owner_;
    std::string name_;
    std::vector<std::string> pages_;
    int selected_ = 0;
    int previous_ = -1;
    Event changed_{"changed"};
};

}  // namespace ui
