#pragma once
// A vertical list of items made from package items, with a scroll pane. In virtual mode only
// the items inside the view (and one beyond) exist; they are rendered as they scroll in and
// reused from a pool as they scroll out. Item heights are taken from each item after it is
// rendered, so items of different heights scroll correctly.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/Component.h"

namespace ui {

class List;

class ScrollPane {
public:
    explicit ScrollPane(List& owner) : owner_(owner) {}

    float posY() const { return posY_; }
    void SetPosY(float y, bool animated = false);
    float viewHeight() const;
    float contentHeight() const { return contentHeight_; }
    float maxPosY() const;
    // True when the view shows the end of the content (or the content fits the view).
    bool isBottomMost() const;
    void ScrollBottom(bool animated = false);
    void ScrollTop(bool animated = false);

    // Called whenever the position changes.
    Event& Scrolled() { return scrolled_; }

private:
    friend class List;
    List& owner_;
    float posY_ = 0;
    float contentHeight_ = 0;
    Event scrolled_{"scroll"};
};

class List : public Component {
public:
    using ItemRenderer = std::function<void(int index, const std::shared_ptr<Element>& item)>;
    using ItemProvider = std::function<std::string(int index)>;

    List();

    // The item URL used when there is no provider (or it returns "").
    const std::string& defaultItem() const { return defaultItem_; }
    void SetDefaultItem(std::string url) { defaultItem_ = std::move(url); }
    float lineGap() const { return lineGap_; }
    void SetLineGap(float gap);
    void SetItemRenderer(ItemRenderer renderer) { renderer_ = std::move(renderer); }
    void SetItemProvider(ItemProvider provider) { provider_ = std::move(provider); }

    bool isVirtual() const { return virtual_; }
    void SetVirtual();

    int numItems() const { return numItems_; }
    // Creates (or, virtual, sizes for) this many items and renders them (the visible ones).
    void SetNumItems(int count);
    // Renders the visible items again (virtual) or every item.
    void RefreshVirtualList();

    ScrollPane& scrollPane() { return scrollPane_; }
    // Scrolls so that the item shows; with setFirst, to the item's top.
    void ScrollToView(int index, bool animated = false, bool setFirst = false);
    // The item index of a child (-1 when not an item child) and back.
    int ChildIndexToItemIndex(int childIndex) const;
    int ItemIndexToChildIndex(int itemIndex) const;

    // Items from the pool of their URL (or new).
    std::shared_ptr<Element> GetFromPool(const std::string& url);
    void ReturnToPool(const std::shared_ptr<Element>& item);
    std::shared_ptr<Element> AddItemFromPool(const std::string& url = {});
    void RemoveChildrenToPool();

    // Data: the clicked item (std::shared_ptr<Element>).
    Event& ClickItem() { return GetEvent(events::ClickItem); }

    void Setup(const XmlNode& node) override;
    void ConstructFromXML(const XmlNode& xml) override;
    void Dispose() override;

protected:
    void OnSizeChanged() override;

private:
    friend class ScrollPane;
    std::string UrlFor(int index) const;
    void LayoutPlain();
    void LayoutVirtual(bool renderAll);
    float ItemTop(int index) const;
    void OnScrolled();
    void ApplyPendingCount();
    void HandleClick(EventContext& context);

    std::string defaultItem_;
    float lineGap_ = 0;
    ItemRenderer renderer_;
    ItemProvider provider_;
    bool virtual_ = false;
    int numItems_ = 0;
    bool layingOut_ = false;
    bool rendering_ = false;
    int pendingCount_ = -1;  // a count set by a renderer, applied after the current pass
    ScrollPane scrollPane_;
    // Virtual mode: item heights by index (defaults until rendered), and the live items.
    std::vector<float> heights_;
    std::map<int, std::shared_ptr<Element>> live_;
    std::map<std::string, std::vector<std::shared_ptr<Element>>> pool_;
    float defaultHeight_ = -1;
    int dragTouch_ = -1;
    float dragLastY_ = 0;
};

}  // namespace ui
