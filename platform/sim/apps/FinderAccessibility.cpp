// Finder as Accessibility sees it. Element numbers inside a browser window:
//   1 sidebar (scroll area) > 2 outline > 100+i rows, each with the URL of a favourite folder
//   3 content (scroll area) > 4 the icon view (group) or list (outline) > 1000+i items
//     (in a list, row 1000+i > cell 3000+i carrying the URL), 5 the rename field
//   6 the Go to Folder sheet > 7 its field; 8 the delete question > 9 "Cancel", 10 "Delete"
// The desktop window is a scroll area > 1 group > 1000+i icons (and 5 the rename field).
// The context menu window is a menu > 20000+i items; a submenu of item i is 30000+i > 40000+100i+j.
#include <algorithm>
#include <system_error>

#include "platform/sim/Desktop.h"
#include "platform/sim/apps/Finder.h"

namespace mac::sim {

namespace fs = std::filesystem;

namespace {

// These numbers mean something only together with a window: element 1 is the sidebar in a browser
// window but the icon group on the desktop.
constexpr uint32_t sidebar = 1, outline = 2, content = 3, view = 4, kRenameField = 5, kGoToSheet = 6,
                   kGoToField = 7, kConfirmSheet = 8, kCancelButton = 9, kDeleteButton = 10;
// An element number is an index added to a base, and the methods below tell the kinds apart by
// comparing with the next base, so the bases must stay in ascending order. For example, 1007 is
// the item at index 7 and 3007 is its cell in a list.
constexpr uint32_t rowBase = 100, itemBase = 1000, cellBase = 3000, menuItemBase = 20000, submenuBase = 30000,
                   subItemBase = 40000;

AXValue text(std::string s) {
    return AXValue(std::move(s));
}

// Moves a rectangle from window coordinates to screen coordinates; the size stays. With a window
// at (100, 50), a local origin of (8, 40) becomes (108, 90). Rectangles that are already global
// must not pass through here.
Rect globalRect(const SimWindow* w, Rect local) {
    return {w->frame.minX() + local.minX(), w->frame.minY() + local.minY(), local.width(), local.height()};
}

}  // namespace

// Works from the key window down: an open text field there wins over the view behind it, and Go to
// Folder is asked before rename. The result is 0 when the key window is neither the desktop nor a
// browser.
uint32_t Finder::axFocusedElement() const {
    uint32_t key = keyWindow();
    if (goTo_ && goTo_->window == key)
        return kGoToField;
    // A rename on the desktop is stored with window 0, not with the desktop window's number, so it
    // needs its own comparison.
    if (rename_ && ((rename_->window == 0 && key == desktopWindow_) || rename_->window == key))
        return kRenameField;
    if (key == desktopWindow_)
        return 1;
    if (browsers_.count(key))
        return view;
    return 0;
}

// Tries the kinds of window in a fixed order: context menu, desktop, dialogs with a window of
// their own, then browsers. Each special window returns early, so its numbers are not read as
// browser elements. An unknown window or a leaf element gives an empty list.
std::vector<uint32_t> Finder::axChildren(uint32_t window, uint32_t element) const {
    std::vector<uint32_t> out;
    if (menu_ && window == menu_->window) {
        if (element == 0)
            for (size_t i = 0; i < menu_->items.size(); ++i)
                out.push_back(menuItemBase + static_cast<uint32_t>(i));
        else if (element >= menuItemBase && element < submenuBase) {
            // An item with a submenu has exactly one child, the submenu element with the same
            // index: item 20002 leads to 30002. Plain items have none.
            size_t i = element - menuItemBase;
            if (i < menu_->items.size() && !menu_->items[i].submenu.empty())
                out.push_back(submenuBase + static_cast<uint32_t>(i));
        } else if (element >= submenuBase && element < subItemBase) {
            // Children pack both indices into one number: item 2, entry 3 becomes 40000 + 200 + 3
            // = 40203. The other methods unpack it with / 100 and % 100, which holds only while j
            // stays below 100.
            size_t i = element - submenuBase;
            if (i < menu_->items.size())
                for (size_t j = 0; j < menu_->items[i].submenu.size(); ++j)
                    out.push_back(subItemBase + static_cast<uint32_t>(100 * i + j));
        }
        return out;
    }
    if (window == desktopWindow_ && desktopIcons_) {
        if (element == 0)
            out.push_back(1);
        else if (element == 1) {
            for (size_t i = 0; i < desktopIcons_->icons().size(); ++i)
                out.push_back(itemBase + static_cast<uint32_t>(i));
            if (rename_ && rename_->window == 0)
                out.push_back(kRenameField);
        }
        return out;
    }
    if (confirm_ && confirm_->ownWindow && confirm_->window == window) {
        // With an alert text there is nothing to cancel, so just the second button is listed;
        // axAttribute then titles it "OK" instead of "Delete".
        if (element == 0)
            out = confirm_->alert.empty() ? std::vector<uint32_t>{kCancelButton, kDeleteButton}
                                          : std::vector<uint32_t>{kDeleteButton};
        return out;
    }
    if (goTo_ && goTo_->ownWindow && goTo_->window == window) {
        if (element == 0)
            out = {kGoToField};
        return out;
    }
    const FinderBrowser* b = browser(window);
    if (!b)
        return out;
    switch (element) {
        case 0:
            out = {sidebar, content};
            // The sheets are children of the window itself, after the two scroll areas. Dialogs
            // with their own window have already returned above, so what is left here is attached
            // to the browser.
            if (goTo_ && goTo_->window == window)
                out.push_back(kGoToSheet);
            if (confirm_ && confirm_->window == window)
                out.push_back(kConfirmSheet);
            break;
        case sidebar:
            out = {outline};
            break;
        case outline:
            for (size_t i = 0; i < sidebarPlaces().size(); ++i)
                out.push_back(rowBase + static_cast<uint32_t>(i));
            break;
        case content:
            out = {view};
            break;
        case view: {
            // Items that itemShown turns down are left out, but the others keep their index in
            // items(). If the first five are hidden, the first child is 1005, not 1000, so a
            // number still names the same item after scrolling.
            for (size_t i = 0; i < b->items().size(); ++i)
                if (itemShown(window, i))
                    out.push_back(itemBase + static_cast<uint32_t>(i));
            if (rename_ && rename_->window == window)
                out.push_back(kRenameField);
            break;
        }
        case kGoToSheet:
            out = {kGoToField};
            break;
        case kConfirmSheet:
            out = {kCancelButton, kDeleteButton};
            break;
        default:
            // In a list each row has one cell with the same index, so row 1004 leads to cell 3004.
            // In the other views items have no children.
            if (b->view == FinderViewStyle::list && element >= itemBase && element < cellBase)
                out = {cellBase + (element - itemBase)};
    }
    return out;
}

// Follows the same order of windows as axChildren, and the two must agree on numbers and on when
// an element exists. A window the server doesn't know gives invalidUIElement; a name the element
// doesn't answer gives attributeUnsupported.
AXResult<AXValue> Finder::axAttribute(uint32_t window, uint32_t element, std::string_view name) const {
    auto& ws = const_cast<Finder*>(this)->desktop().windowServer();
    const SimWindow* w = ws.window(window);
    if (!w)
        return AXError::invalidUIElement;
    // The last step for most elements: callers test their own names first and hand over the rest,
    // so a name that is not position, size or frame ends as attributeUnsupported here. The
    // rectangle must already be in screen coordinates.
    auto frameValue = [&](Rect r, std::string_view n) -> AXResult<AXValue> {
        if (n == "AXPosition")
            return AXValue(r.origin);
        if (n == "AXSize")
            return AXValue(r.size);
        if (n == "AXFrame")
            return AXValue(r);
        return AXError::attributeUnsupported;
    };
    // Shared by the rename and Go to Folder fields. It is called only while the field is open,
    // which is why AXFocused can be a plain true.
    auto fieldValue = [&](const FinderTextField& f, Rect frame) -> AXResult<AXValue> {
        if (name == "AXRole")
            return text("AXTextField");
        if (name == "AXValue")
            return text(f.text);
        if (name == "AXFocused")
            return AXValue(true);
        if (name == "AXSelectedTextRange")
            return AXValue(TextRange{static_cast<int64_t>(f.selectionStart()),
                                     static_cast<int64_t>(f.selectionLength())});
        return frameValue(frame, name);
    };

    // The context menu.
    if (menu_ && window == menu_->window) {
        // Serves both top-level and submenu items, which differ only in the rectangle passed in. A
        // separator reports itself disabled whatever its enabled flag says.
        auto menuItem = [&](const FinderMenuItem& item, Rect r) -> AXResult<AXValue> {
            if (name == "AXRole")
                return text("AXMenuItem");
            if (name == "AXTitle")
                return text(item.title);
            if (name == "AXEnabled")
                return AXValue(item.enabled && !item.separator);
            if (name == "AXMenuItemCmdChar")
                return text("");
            return frameValue(r, name);
        };
        if (element == 0 && name == "AXRole")
            return text("AXMenu");
        if (element >= menuItemBase && element < submenuBase) {
            size_t i = element - menuItemBase;
            if (i >= menu_->items.size())
                return AXError::invalidUIElement;
            // Rows are 22 points high below a 4 point margin, so item 3 covers y 70 to 92 in the
            // window. axElementAt reverses this sum, so both must change together.
            return menuItem(menu_->items[i], globalRect(w, {0, 4 + 22.0 * i, w->frame.width(), 22}));
        }
        if (element >= submenuBase && element < subItemBase) {
            if (name == "AXRole")
                return text("AXMenu");
            return frameValue(w->frame, name);
        }
        if (element >= subItemBase) {
            // Unpacks the number built in axChildren: 40203 gives i = 2 and j = 3. Both are
            // checked before use, i first, because j is measured against that item's submenu.
            size_t i = (element - subItemBase) / 100, j = (element - subItemBase) % 100;
            if (i >= menu_->items.size() || j >= menu_->items[i].submenu.size())
                return AXError::invalidUIElement;
            // The submenu lies to the right of the menu with its first entry level with item i.
            // For i = 2 and j = 3 the offset from the top is 4 + 22 * 5 = 114. The window frame is
            // already global, so globalRect is not used.
            return menuItem(menu_->items[i].submenu[j],
                            {w->frame.maxX(), w->frame.minY() + 4 + 22.0 * (i + j), 200, 22});
        }
        return AXError::attributeUnsupported;
    }

    // The desktop.
    if (window == desktopWindow_ && desktopIcons_) {
        const auto& icons = desktopIcons_->icons();
        if (element == 0) {
            if (name == "AXRole")
                return text("AXScrollArea");
            if (name == "AXDescription")
                return text("desktop");
            return AXError::attributeUnsupported;
        }
        if (element == 1) {
            if (name == "AXRole")
                return text("AXGroup");
            // The selection is built anew from the icons' flags at each call, so no list of
            // selected elements has to be kept in step.
            if (name == "AXSelectedChildren") {
                std::vector<AXElement> selected;
                for (size_t i = 0; i < icons.size(); ++i)
                    if (icons[i].selected)
                        selected.push_back(axElement(window, itemBase + static_cast<uint32_t>(i)));
                return AXValue(selected);
            }
            return frameValue(w->frame, name);
        }
        if (element == kRenameField && rename_ && rename_->window == 0) {
            // The field covers the bottom 20 points of the icon being renamed; a frame from y 100
            // to 190 puts it at 170 to 190. The icon is looked up by file name, and if it has gone
            // the position is worked out from an empty rectangle.
            const auto* icon = desktopIcons_->icon(rename_->item.filename().string());
            Rect r = icon ? desktopIcons_->frame(*icon) : Rect{};
            return fieldValue(rename_->field, {r.minX(), r.maxY() - 20, r.width(), 20});
        }
        // The lower bound is tested first because the subtraction is unsigned: a smaller number
        // would wrap round to a huge index.
        if (element >= itemBase && element - itemBase < icons.size()) {
            const auto& icon = icons[element - itemBase];
            fs::path p = desktopIcons_->path(icon);
            if (name == "AXRole")
                return text("AXImage");
            // A volume skips this branch and falls to the next one, which gives its name as
            // stored. AXFilename gives the stored name for icons of both kinds.
            if (name == "AXTitle" && !icon.isVolume())
                return text(FinderNames::shownName(icon.name, icon.isFolder, settings_.showAllExtensions));
            if (name == "AXTitle" || name == "AXFilename")
                return text(icon.name);
            if (name == "AXURL")
                return text(fileURL(p, icon.isFolder || icon.isVolume()));
            if (name == "AXSelected")
                return AXValue(icon.selected);
            // Desktop icon frames are in screen coordinates already, unlike the frames of browser
            // items.
            return frameValue(desktopIcons_->frame(icon), name);
        }
        return AXError::attributeUnsupported;
    }

    // Dialog windows of their own.
    if (goTo_ && goTo_->ownWindow && goTo_->window == window && element == kGoToField)
        return fieldValue(goTo_->field, globalRect(w, {8, 40, w->frame.width() - 16, 24}));
    // Cancel spans x 200 to 300 and the second button 310 to 410, which leaves 10 points between
    // them.
    if (confirm_ && confirm_->ownWindow && confirm_->window == window &&
        (element == kCancelButton || element == kDeleteButton)) {
        if (name == "AXRole")
            return text("AXButton");
        if (name == "AXTitle")
            return text(element == kCancelButton ? "Cancel" : confirm_->alert.empty() ? "Delete" : "OK");
        return frameValue(globalRect(w, {element == kCancelButton ? 200.0 : 310.0, 110, 100, 24}), name);
    }

    // From here on the window has to be a browser. Elements of the menu or desktop have returned
    // above.
    const FinderBrowser* b = browser(window);
    if (!b)
        return AXError::attributeUnsupported;
    if (element == 0) {
        // The window's sections: the sidebar and the content, each with its scroll area.
        if (name == "AXSections") {
            std::vector<AXDictionary> sections;
            sections.push_back({{"SectionUniqueID", std::string("AXSidebar")},
                                {"SectionDescription", std::string("Sidebar")},
                                {"SectionObject", axElement(window, sidebar)}});
            sections.push_back({{"SectionUniqueID", std::string("AXContent")},
                                {"SectionDescription", std::string("Content")},
                                {"SectionObject", axElement(window, content)}});
            return AXValue(sections);
        }
        return AXError::attributeUnsupported;  // the rest of the window: the system answers
    }
    switch (element) {
        case sidebar:
        case content:
            if (name == "AXRole")
                return text("AXScrollArea");
            return frameValue(globalRect(w, element == sidebar ? sidebarArea(window) : contentArea(window)),
                              name);
        case outline:
            if (name == "AXRole")
                return text("AXOutline");
            return frameValue(globalRect(w, sidebarArea(window)), name);
        case view: {
            if (name == "AXRole")
                return text(b->view == FinderViewStyle::list ? "AXOutline" : "AXGroup");
            if (name == "AXSelectedChildren" || name == "AXSelectedRows") {
                // Each name belongs to one kind of view: AXSelectedRows to the list,
                // AXSelectedChildren to the others. Comparing the two conditions rejects a
                // mismatch; in a list, AXSelectedChildren gives false != true and is unsupported.
                if ((name == "AXSelectedRows") != (b->view == FinderViewStyle::list))
                    return AXError::attributeUnsupported;
                std::vector<AXElement> selected;
                // The selection holds names while elements need indices, so the items are walked
                // and looked up. The result comes in item order, not in the order of selection,
                // and includes selected items that are scrolled out of view.
                for (size_t i = 0; i < b->items().size(); ++i)
                    if (std::find(b->selection().begin(), b->selection().end(), b->items()[i].name) !=
                        b->selection().end())
                        selected.push_back(axElement(window, itemBase + static_cast<uint32_t>(i)));
                return AXValue(selected);
            }
            return frameValue(globalRect(w, contentArea(window)), name);
        }
        case kRenameField:
            if (rename_ && rename_->window == window) {
                Rect r;
                // Finds the renamed item by its file name. The field is 20 points high and starts
                // 22 above the item's bottom edge, so 2 points stay free under it.
                for (size_t i = 0; i < b->items().size(); ++i)
                    if (b->items()[i].name == rename_->item.filename().string())
                        r = itemFrame(window, i);
                return fieldValue(rename_->field, globalRect(w, {r.minX(), r.maxY() - 22, r.width(), 20}));
            }
            return AXError::invalidUIElement;
        case kGoToSheet:
        case kConfirmSheet:
            if (name == "AXRole")
                return text("AXSheet");
            // The sheet is centred at the window's top edge: in a window 900 wide it spans x 250
            // to 650.
            return frameValue(globalRect(w, {w->frame.width() / 2 - 200, 0, 400, 110}), name);
        case kGoToField:
            // The field lies in its sheet, as Finder's does.
            if (goTo_ && goTo_->window == window && name == "AXParent")
                return AXValue(axElement(window, kGoToSheet));
            // The field sits 10 points inside the sheet on both sides, x 260 to 640 in a window
            // 900 wide.
            if (goTo_ && goTo_->window == window)
                return fieldValue(goTo_->field, globalRect(w, {w->frame.width() / 2 - 190, 34, 380, 24}));
            return AXError::invalidUIElement;
        case kCancelButton:
        case kDeleteButton:
            if (name == "AXRole")
                return text("AXButton");
            if (name == "AXTitle")
                return text(element == kCancelButton ? "Cancel" : confirm_->alert.empty() ? "Delete" : "OK");
            // The buttons lie either side of the window's middle, 20 points apart. In a window 900
            // wide they span 340 to 440 and 460 to 560, and y 70 to 94 keeps them inside the 110
            // point sheet.
            return frameValue(
                globalRect(w,
                           {w->frame.width() / 2 + (element == kCancelButton ? -110.0 : 10.0), 70, 100, 24}),
                name);
        default:
            break;
    }
    if (element >= rowBase && element < itemBase) {
        // The index refers to the list sidebarPlaces returns now, the same call axChildren numbers
        // its rows from.
        auto places = sidebarPlaces();
        size_t i = element - rowBase;
        if (i >= places.size())
            return AXError::invalidUIElement;
        if (name == "AXRole")
            return text("AXRow");
        if (name == "AXTitle")
            return text(places[i].title);
        if (name == "AXURL")
            return text(fileURL(*places[i].folder, true));
        return frameValue(globalRect(w, places[i].frame), name);
    }
    bool isCell = element >= cellBase;
    // A row and its cell come down to the same index: 1004 and 3004 both give 4. A number below
    // 1000 that gets this far, such as 50, wraps round to a huge unsigned value, so the size check
    // refuses it.
    size_t i = element - (isCell ? cellBase : itemBase);
    if (i >= b->items().size())
        return AXError::invalidUIElement;
    const auto& item = b->items()[i];
    bool selected =
        std::find(b->selection().begin(), b->selection().end(), item.name) != b->selection().end();
    bool list = b->view == FinderViewStyle::list;
    if (name == "AXRole")
        return text(isCell ? "AXCell" : list ? "AXRow" : "AXImage");
    if (name == "AXTitle")
        return text(FinderNames::shownName(item.name, item.isFolder, settings_.showAllExtensions));
    if (name == "AXFilename")
        return text(item.name);
    // In a list the URL is on the cell, so a row asked for it falls through to frameValue and
    // answers attributeUnsupported.
    if (name == "AXURL" && (isCell || !list))
        return text(fileURL(b->folder() / item.name, item.isFolder));
    if (name == "AXSelected")
        return AXValue(selected);
    return frameValue(globalRect(w, itemFrame(window, i)), name);
}

// Judges by element number and name alone; whether the field is open is left to axSetAttribute.
bool Finder::axIsSettable(uint32_t window, uint32_t element, std::string_view name) const {
    if ((element == kGoToField || element == kRenameField) && (name == "AXValue" || name == "AXFocused"))
        return true;
    return false;
}

// First finds the open field the number stands for; without one the answer is
// attributeUnsupported. Setting a value only changes the text being edited. It does not carry out
// the rename or go to the folder.
AXError Finder::axSetAttribute(uint32_t window, uint32_t element, std::string_view name,
                               const AXValue& value) {
    FinderTextField* field = nullptr;
    if (element == kGoToField && goTo_ && goTo_->window == window)
        field = &goTo_->field;
    else if (element == kRenameField && rename_)
        field = &rename_->field;
    if (!field)
        return AXError::attributeUnsupported;
    // An open field already reports itself focused, so there is nothing to change.
    if (name == "AXFocused")
        return AXError::success;
    if (name == "AXValue") {
        // A value that holds no string is refused before the field is touched.
        const auto* s = std::get_if<std::string>(&value);
        if (!s)
            return AXError::illegalArgument;
        field->text = *s;
        // Both ends of the selection move behind the new text, so nothing is selected and no old
        // offset can point past a shorter string. For "abc" both become 3.
        field->anchor = field->caret = s->size();
        desktop().windowServer().contentChanged(window);
        return AXError::success;
    }
    return AXError::attributeUnsupported;
}

// Handles AXPress on menu items and on the two buttons of the delete question. An open context
// menu is looked at first, and presses in its window never reach the buttons.
AXError Finder::axPerformAction(uint32_t window, uint32_t element, std::string_view action) {
    if (action != "AXPress")
        return AXError::actionUnsupported;
    if (menu_ && window == menu_->window) {
        if (element >= menuItemBase && element < submenuBase) {
            size_t i = element - menuItemBase;
            if (i >= menu_->items.size())
                return AXError::invalidUIElement;
            const FinderMenuItem& item = menu_->items[i];
            if (!item.submenu.empty()) {
                openSubmenu(i);
                return AXError::success;
            }
            // Items are chosen by their path of titles: one title for a top-level item, two for a
            // submenu entry. A refusal from chooseMenuItem becomes cannotComplete.
            return chooseMenuItem({item.title}) ? AXError::success : AXError::cannotComplete;
        }
        if (element >= subItemBase) {
            size_t i = (element - subItemBase) / 100, j = (element - subItemBase) % 100;
            if (i >= menu_->items.size() || j >= menu_->items[i].submenu.size())
                return AXError::invalidUIElement;
            return chooseMenuItem({menu_->items[i].title, menu_->items[i].submenu[j].title})
                       ? AXError::success
                       : AXError::cannotComplete;
        }
        return AXError::actionUnsupported;
    }
    if ((element == kCancelButton || element == kDeleteButton) && confirm_) {
        // The second button answers yes, Cancel answers no. Success means the answer was handed
        // over, not that anything was deleted.
        answerDelete(element == kDeleteButton);
        return AXError::success;
    }
    return AXError::actionUnsupported;
}

// Takes a point in window coordinates and returns the element under it, or 0 when there is none.
uint32_t Finder::axElementAt(uint32_t window, Point local) const {
    auto& ws = const_cast<Finder*>(this)->desktop().windowServer();
    const SimWindow* w = ws.window(window);
    if (!w)
        return 0;
    if (menu_ && window == menu_->window) {
        // Reverses the row layout of axAttribute: y 75 gives (75 - 4) / 22 = 3.2, so row 3.
        // Clamping at 0 counts the top margin as the first row and keeps a negative number out of
        // the conversion to size_t.
        size_t row = static_cast<size_t>(std::max(0.0, (local.y - 4) / 22));
        return row < menu_->items.size() ? menuItemBase + static_cast<uint32_t>(row) : 0;
    }
    if (window == desktopWindow_ && desktopIcons_) {
        // The icons' frames are global, so the point is moved to the screen instead of moving each
        // frame. Where icons overlap, the first in the list wins.
        Point global{w->frame.minX() + local.x, w->frame.minY() + local.y};
        const auto& icons = desktopIcons_->icons();
        for (size_t i = 0; i < icons.size(); ++i)
            if (desktopIcons_->frame(icons[i]).contains(global))
                return itemBase + static_cast<uint32_t>(i);
        return 0;
    }
    const FinderBrowser* b = browser(window);
    if (!b)
        return 0;
    // Items lie inside the content area, so they must be tried first; the view itself answers only
    // for the space between them. In a list this gives the row, not its cell.
    if (auto i = itemAt(window, local))
        return itemBase + static_cast<uint32_t>(*i);
    if (contentArea(window).contains(local))
        return view;
    if (sidebarArea(window).contains(local))
        return outline;
    return 0;
}

}  // namespace mac::sim
