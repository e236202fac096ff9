/*
 * Stacks items vertically and scrolls them by shifting their positions by posY_. Plain mode keeps
 * a child for each item; virtual mode keeps items for the view in live_ and estimates the rest
 * through heights_. Setting the count, scrolling and resizing lead into a layout pass, which takes
 * items from the pool, renders them and measures them. Measured heights feed back into the content
 * height and so into the scroll range. A count set during a pass waits in pendingCount_ until that
 * pass ends.
 */
#include "ui/List.h"

#include <algorithm>
#include <cmath>

#include "orvel/Log.h"
#include "ui/Package.h"
#include "ui/XmlNode.h"

namespace ui {

// ---- ScrollPane ----

float ScrollPane::viewHeight() const { return owner_.height(); }
// Content of 300 in a view of 200 scrolls up to 100; content of 150 gives 0, so it cannot scroll.
float ScrollPane::maxPosY() const { return std::max(0.0f, contentHeight_ - viewHeight()); }
// Half a unit of tolerance absorbs rounding: with a maximum of 100, position 99.6 still counts as
// the bottom.
bool ScrollPane::isBottomMost() const { return posY_ >= maxPosY() - 0.5f; }

void ScrollPane::SetPosY(float y, bool animated) {
    // Scrolling is immediate headless; `animated` is accepted for callers that ask for it.
    y = std::clamp(y, 0.0f, maxPosY());
    if (y == posY_) return;
    // The position is stored before OnScrolled because the layout reads it, and the event comes
    // last so listeners find the items already placed.
    posY_ = y;
    owner_.OnScrolled();
    scrolled_.Call({}, &owner_);
}

void ScrollPane::ScrollBottom(bool animated) {
    // Items rendered on the way down may change the content height: settle on the real bottom.
    for (int i = 0; i < 4 && posY_ < maxPosY(); ++i) SetPosY(maxPosY(), animated);
}

void ScrollPane::ScrollTop(bool animated) { SetPosY(0, animated); }

// ---- List ----

List::List() : scrollPane_(*this) {
    Clicked().Add([this](EventContext& e) { HandleClick(e); });
    TouchBegan().Add([this](EventContext& e) {
        // The first touch owns the drag until it ends; further fingers are ignored.
        if (dragTouch_ != -1) return;
        dragTouch_ = e.touch.touchId;
        dragLastY_ = e.touch.y;
    });
    TouchMoved().Add([this](EventContext& e) {
        if (e.touch.touchId != dragTouch_) return;
        // Both points are converted to local space, so the drag follows the finger when the list
        // is scaled. A finger moving down by 10 local units lowers posY by 10.
        float dy = GlobalToLocal({e.touch.x, e.touch.y}).y - GlobalToLocal({e.touch.x, dragLastY_}).y;
        dragLastY_ = e.touch.y;
        scrollPane_.SetPosY(scrollPane_.posY() - dy);
    });
    TouchEnded().Add([this](EventContext& e) {
        if (e.touch.touchId == dragTouch_) dragTouch_ = -1;
    });
}

void List::SetLineGap(float gap) {
    lineGap_ = gap;
    RefreshVirtualList();
}

void List::SetVirtual() {
    if (virtual_) return;
    // Plain-mode children are not in live_, so they go to the pool before the switch, where the
    // virtual pass can pick them up again.
    RemoveChildrenToPool();
    virtual_ = true;
    heights_.clear();
    SetNumItems(numItems_);
}

std::string List::UrlFor(int index) const {
    if (provider_) {
        std::string url = provider_(index);
        if (!url.empty()) return url;
    }
    return defaultItem_;
}

std::shared_ptr<Element> List::GetFromPool(const std::string& url) {
    auto& free = pool_[url];
    if (!free.empty()) {
        auto item = std::move(free.back());
        free.pop_back();
        return item;
    }
    if (auto item = Packages::CreateObjectFromURL(url)) return item;
    orvel::Log::Error("UI list '" + name() + "': item '" + url +
                      "' is not in a loaded package; an empty item stands in for it");
    auto placeholder = std::make_shared<Component>();
    placeholder->SetSize(width(), std::max(1.0f, defaultHeight_));
    return placeholder;
}

void List::ReturnToPool(const std::shared_ptr<Element>& item) {
    if (!item) return;
    // Detaching comes before pooling, so a pooled item is no longer a child of this list. A
    // disposed item is not kept for reuse.
    if (item->parent() == this) RemoveChild(item.get());
    if (!item->isDisposed()) pool_[item->resourceURL()].push_back(item);
}

std::shared_ptr<Element> List::AddItemFromPool(const std::string& url) {
    auto item = GetFromPool(url.empty() ? defaultItem_ : url);
    AddChild(item);
    if (!virtual_) LayoutPlain();
    return item;
}

void List::RemoveChildrenToPool() {
    // live_ is emptied first so that no index keeps referring to an item that is now in the pool.
    live_.clear();
    while (numChildren() > 0) ReturnToPool(GetChildAt(numChildren() - 1));
}

void List::SetNumItems(int count) {
    count = std::max(0, count);
    // Changing the count here would alter children or heights_ under the running loop. Only the
    // latest request is kept, and it is already clamped to 0 or more, which leaves -1 free to mean
    // none.
    if (rendering_ || layingOut_) {
        pendingCount_ = count;  // a renderer changed the count: finish this pass first
        return;
    }
    numItems_ = count;
    if (defaultHeight_ < 0)
        if (auto* item = Packages::GetItemByURL(defaultItem_)) defaultHeight_ = item->height;
    if (virtual_) {
        // Items not rendered yet count with their item's designed height.
        size_t old = heights_.size();
        // Growing keeps the heights already learnt and seeds just the new entries; shrinking drops
        // the tail.
        heights_.resize(size_t(count));
        // Caches the designed height by URL, so a long list of one item type needs a single
        // package lookup.
        std::map<std::string, float> designed;
        for (size_t i = old; i < heights_.size(); ++i) {
            std::string url = UrlFor(int(i));
            auto it = designed.find(url);
            if (it == designed.end()) {
                auto* item = Packages::GetItemByURL(url);
                it = designed.emplace(url, item ? item->height : defaultHeight_).first;
            }
            // At least 1, which also covers a default height that is still -1.
            heights_[i] = std::max(1.0f, it->second);
        }
        LayoutVirtual(true);
        return;
    }
    while (int(numChildren()) > count) ReturnToPool(GetChildAt(numChildren() - 1));
    for (int i = 0; i < count; ++i) {
        std::string url = UrlFor(i);
        auto child = GetChildAt(size_t(i));
        // A child whose URL still matches is reused in place. Otherwise it is removed and its
        // replacement inserted at the same index, so the children after it return to their old
        // positions.
        if (child && child->resourceURL() != url) {
            ReturnToPool(child);
            child = nullptr;
        }
        if (!child) {
            child = GetFromPool(url);
            AddChildAt(child, size_t(i));
        }
        if (renderer_) {
            rendering_ = true;
            renderer_(i, child);
            rendering_ = false;
        }
    }
    LayoutPlain();
    ApplyPendingCount();
}

void List::ApplyPendingCount() {
    if (pendingCount_ < 0) return;
    int count = pendingCount_;
    // Cleared before the call, because the renderers run by SetNumItems may store a new pending
    // count.
    pendingCount_ = -1;
    SetNumItems(count);
}

void List::RefreshVirtualList() {
    if (virtual_)
        LayoutVirtual(true);
    else
        SetNumItems(numItems_);
}

void List::LayoutPlain() {
    if (layingOut_) return;
    float y = 0;
    bool first = true;
    for (auto& child : children()) {
        if (!first) y += lineGap_;
        first = false;
        // An item anchored at its pivot is positioned by that point, so the offset puts its top
        // edge at y. With pivot y 0.5, height 40 and y 100, unscrolled, it is placed at 120.
        child->SetPosition(child->pivotAsAnchor() ? child->pivot().x * child->width() : 0,
                           y - scrollPane_.posY_ + (child->pivotAsAnchor() ? child->pivot().y * child->height() : 0));
        y += child->height();
    }
    scrollPane_.contentHeight_ = y;
    // Shorter content can leave the position past the end. SetPosY then runs this layout again,
    // and the nested run finds the position in range and stops.
    float clamped = std::clamp(scrollPane_.posY_, 0.0f, scrollPane_.maxPosY());
    if (clamped != scrollPane_.posY_) scrollPane_.SetPosY(clamped);
}

float List::ItemTop(int index) const {
    if (virtual_) {
        float y = 0;
        for (int i = 0; i < index && i < int(heights_.size()); ++i) y += heights_[size_t(i)] + lineGap_;
        return y;
    }
    float y = 0;
    for (int i = 0; i < index && i < int(numChildren()); ++i) y += GetChildAt(size_t(i))->height() + lineGap_;
    return y;
}

void List::LayoutVirtual(bool renderAll) {
    if (layingOut_) return;
    // Rendering and resizing can call back into the list; the flag makes nested layouts return at
    // once and defers count changes.
    layingOut_ = true;
    // Rendering may reveal heights that differ from the estimates and so shift the visible range.
    // Each pass works from the latest heights, with three passes as the limit.
    for (int pass = 0; pass < 3; ++pass) {
        int n = int(heights_.size());
        std::vector<float> tops(size_t(n) + 1, 0);
        // tops[i] is where item i starts and tops[n] is the content height, without a gap after
        // the last item. Heights 30 and 50 with a gap of 10 give 0, 40, 90.
        for (int i = 0; i < n; ++i) tops[size_t(i) + 1] = tops[size_t(i)] + heights_[size_t(i)] + (i + 1 < n ? lineGap_ : 0);
        scrollPane_.contentHeight_ = tops[size_t(n)];
        // Clamped directly rather than through SetPosY, so no scroll event is sent from inside the
        // layout.
        scrollPane_.posY_ = std::clamp(scrollPane_.posY_, 0.0f, scrollPane_.maxPosY());
        float top = scrollPane_.posY_, bottom = top + height();
        // Skips items that end at or above the view. With tops 0, 40, 90, position 35 and a view
        // of 20, item 0 ends at 30 and is skipped, and item 1 starts at 40, before 55, so it is
        // shown.
        int first = 0;
        while (first < n && tops[size_t(first)] + std::max(1.0f, heights_[size_t(first)]) <= top) ++first;
        int last = first;  // exclusive
        while (last < n && tops[size_t(last)] < bottom) ++last;
        if (last < n && last == first) ++last;  // a zero-height view still shows one item

        // Items that left the view are pooled before new ones are fetched, so one scrolling out
        // can serve one scrolling in.
        for (auto it = live_.begin(); it != live_.end();) {
            if (it->first < first || it->first >= last) {
                ReturnToPool(it->second);
                it = live_.erase(it);
            } else {
                ++it;
            }
        }
        bool changed = false;
        for (int i = first; i < last; ++i) {
            std::string url = UrlFor(i);
            auto& slot = live_[i];
            bool render = renderAll;
            if (slot && slot->resourceURL() != url) {
                ReturnToPool(slot);
                slot.reset();
            }
            if (!slot) {
                slot = GetFromPool(url);
                AddChild(slot);
                // A pooled item still carries what it showed for another index, so it is rendered
                // even when renderAll is false.
                render = true;
            }
            if (render && renderer_) {
                rendering_ = true;
                renderer_(i, slot);
                rendering_ = false;
            }
            // The renderer may have disposed the item; its height is then not measured.
            if (slot->isDisposed() || size_t(i) >= heights_.size()) continue;
            float h = slot->height();
            if (std::fabs(h - heights_[size_t(i)]) > 0.01f) {
                heights_[size_t(i)] = h;
                changed = true;
            }
        }
        // With no height changed, tops still matches the items and can be used to place them.
        if (!changed) {
            for (auto& [index, item] : live_) item->SetPosition(0, tops[size_t(index)] - scrollPane_.posY_);
            break;
        }
        // Items kept from this pass are already rendered, so a further pass renders only those
        // newly brought in.
        renderAll = false;
    }
    // positions of the last pass when heights kept changing
    float y = 0;
    // live_ is ordered by index, so one running sum over heights_ reaches each live item in turn,
    // counting the unseen items above it.
    int index = 0;
    for (auto& [i, item] : live_) {
        while (index < i) y += heights_[size_t(index++)] + lineGap_;
        item->SetPosition(0, y - scrollPane_.posY_);
    }
    // Must be cleared before the pending count is applied, or SetNumItems would only defer it
    // again.
    layingOut_ = false;
    ApplyPendingCount();
}

void List::OnScrolled() {
    if (virtual_)
        LayoutVirtual(false);
    else
        LayoutPlain();
}

void List::OnSizeChanged() {
    if (virtual_ && numItems_ > 0) LayoutVirtual(false);
}

void List::ScrollToView(int index, bool animated, bool setFirst) {
    if (index < 0 || index >= numItems_) return;
    float top = ItemTop(index);
    float h = virtual_ ? heights_[size_t(index)] : GetChildAt(size_t(index))->height();
    float pos = scrollPane_.posY();
    // Scrolls no further than needed unless setFirst is given. In a view of 100 at position 0, an
    // item at 180 with height 40 moves the position to 120, where its bottom meets the view's.
    if (setFirst || top < pos)
        pos = top;
    else if (top + h > pos + height())
        pos = top + h - height();
    scrollPane_.SetPosY(pos, animated);
    if (virtual_ && !setFirst) {
        // heights learnt while rendering may have moved the item: correct once
        float t = ItemTop(index), hh = heights_[size_t(index)];
        if (t + hh > scrollPane_.posY() + height()) scrollPane_.SetPosY(t + hh - height());
    }
}

int List::ChildIndexToItemIndex(int childIndex) const {
    auto child = GetChildAt(size_t(std::max(0, childIndex)));
    if (!child || childIndex < 0) return -1;
    if (!virtual_) return childIndex;
    // Virtual children stand in the order they were added, not in item order, so the index is
    // looked up by identity.
    for (auto& [index, item] : live_)
        if (item == child) return index;
    return -1;
}

int List::ItemIndexToChildIndex(int itemIndex) const {
    if (!virtual_) return itemIndex >= 0 && itemIndex < int(numChildren()) ? itemIndex : -1;
    auto it = live_.find(itemIndex);
    return it == live_.end() ? -1 : GetChildIndex(it->second.get());
}

void List::HandleClick(EventContext& e) {
    // Climbs from the element that was hit to the direct child containing it. A click on the
    // list's own background climbs past the root to null and reports no item.
    Element* item = e.initiator;
    while (item && item->parent() != this) item = item->parent();
    if (!item) return;
    if (auto shared = item->weak_from_this().lock()) DispatchEvent(events::ClickItem, shared);
}

void List::Setup(const XmlNode& node) {
    Component::Setup(node);
    if (auto* v = node.Find("defaultItem")) defaultItem_ = *v;
    if (node.Has("lineGap")) lineGap_ = node.GetFloat("lineGap");
    // Comes after defaultItem_ is set, because SetVirtual looks up the default item's height.
    if (node.GetBool("virtual")) SetVirtual();
}

void List::ConstructFromXML(const XmlNode& xml) { Component::ConstructFromXML(xml); }

void List::Dispose() {
    if (isDisposed()) return;
    live_.clear();
    auto pool = std::move(pool_);
    pool_.clear();
    // Pooled items are detached from the list, so they are disposed here explicitly.
    for (auto& [url, items] : pool)
        for (auto& item : items) item->Dispose();
    Component::Dispose();
}

}  // namespace ui
