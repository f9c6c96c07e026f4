// The widget store and the calls of its clients: windows built from plans,
// widgets found by name, the state changes clients ask for and the events
// they cause.
#include "widgets/WidgetModel.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "Basekit/SameText.h"
#include "Panelkit/PanelkitCtrlIntf.h"
#include "shell/HostLog.h"

namespace kx::host {
namespace {

// Keeps each window as a set of tables: a widget holds its rectangle, its kind and small indexes,
// while its texts, lists, picker values, styles and parent cells lie in vectors beside it. Texts,
// event sets, styles and name tables are shared between windows. createWindow fills the tables
// from a plan and only then makes the names findable. A client call looks its widget up by full
// name, warns and stops when there is none, writes the tables and reports through changed. Events
// leave by fire for the subscribers and by sendOwnEvent for the window's owner.
log4cplus::Logger logger() { return hostLogger("Widgets"); }

SystemTimeRec now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    SystemTimeRec rec;
    // tm counts years from 1900 and months from 0: 126 and 2 become 2026 and 3.
    rec.year = local.tm_year + 1900;
    rec.month = local.tm_mon + 1;
    rec.dayOfWeek = local.tm_wday;
    rec.day = local.tm_mday;
    rec.hour = local.tm_hour;
    rec.minute = local.tm_min;
    rec.second = local.tm_sec;
    return rec;
}

// These stand in for widgets of other kinds. The accessors return references, so the empty values
// must outlive the calls.
const std::vector<std::string> kNoItems;
const SystemTimeRec kNoValue{};

} // namespace

std::string_view WidgetModel::Widget::text() const {
    return textSlot == kNoText ? std::string_view() : *home->texts[textSlot];
}

// slot indexes a different table for each kind, so the kind is tested before the slot is used. The
// same holds for the other accessors that read slot.
const std::vector<std::string>& WidgetModel::Widget::items() const {
    return kind == WidgetKind::ComboBox ? home->lists[slot].items : kNoItems;
}

int WidgetModel::Widget::selection() const {
    return kind == WidgetKind::ComboBox ? home->lists[slot].selection : -1;
}

const SystemTimeRec& WidgetModel::Widget::value() const {
    return kind == WidgetKind::DatePicker || kind == WidgetKind::TimePicker
               ? home->pickerValues[slot]
               : kNoValue;
}

WidgetModel::Widget::Grid WidgetModel::Widget::grid() const {
    return kind == WidgetKind::LayoutBlock ? home->grids[slot] : Grid{};
}

// A parent within the plan is kept as its place, one outside it as a text. Either way the full
// name comes back, so it can be compared with a widget's name, as morphLayout does; no parent
// gives an empty view.
std::string_view WidgetModel::Widget::parent() const {
    if (const int place = home->parentAt(index); place >= 0)
        return home->widgets[static_cast<size_t>(place)].name;
    for (const auto& [at, name] : home->outsideParents)
        if (at == index)
            return name;
    return {};
}

std::string_view WidgetModel::Widget::group() const {
    return kind == WidgetKind::CheckButton ? *home->groups[slot] : std::string_view();
}

const OwnEvents* WidgetModel::Widget::ownEvents() const {
    for (const auto& [at, events] : home->ownEvents)
        if (at == index)
            return events;
    return nullptr;
}

void WidgetModel::createWindow(const WindowPlan& plan, WidgetClient* owner) {
    // Checked before the old window is touched, so a refused plan leaves it standing. Places and
    // slots are held in 16 bits, which is why there is a limit.
    if (plan.widgets.size() > Window::kMostWidgets)
        throw std::length_error("window " + plan.name + ": more than " +
                                std::to_string(Window::kMostWidgets) + " widgets");
    // A window of the same name is replaced, and its subscriptions go with it. The shared names,
    // recent_ and index_ all point into the old window, so they are cleared before it is erased. A
    // shared name stays in shared_ with a null widget.
    if (auto old = windows_.find(plan.name); old != windows_.end()) {
        for (const Widget& widget : old->second.widgets)
            if (auto shared = shared_.find(widget.name); shared != shared_.end())
                shared->second = nullptr;
        if (recent_ == &old->second)
            recent_ = nullptr;
        index_.erase(&old->second);
        windows_.erase(old);
        std::erase(windowOrder_, plan.name);
    }
    Window& window = windows_[plan.name];
    window.name = plan.name;
    window.owner = owner;
    std::vector<std::string> names;
    for (const WidgetPlan& part : plan.widgets)
        names.push_back(part.name);
    // Keyed by the list of short names, so windows built from the same list of parts use one table
    // between them.
    auto table = nameTables_.find(names);
    if (table == nameTables_.end()) {
        table = nameTables_.emplace(std::move(names), NameTable{}).first;
        NameTable& made = table->second;
        // Points at the key inside the map, because names has been moved from.
        made.byPlace = &table->first;
        // For a repeated short name the later place overwrites the earlier one.
        for (uint32_t i = 0; i < made.byPlace->size(); ++i)
            made.places[(*made.byPlace)[i]] = i;
        // The names A, B, A give three places but two entries, so unique is false and place will
        // not guess the next name.
        made.unique = made.places.size() == made.byPlace->size();
    }
    const auto& positions = table->second.places;
    // Every full name in one block, made whole before the widgets view it.
    size_t namesSize = 0;
    // One extra byte for the dot and one for the closing zero: "Pad1" and "Main" take 4 + 1 + 4 +
    // 1 = 10.
    for (const WidgetPlan& part : plan.widgets)
        namesSize += plan.name.size() + 1 + part.name.size() + 1;
    window.fullNames.reserve(namesSize);
    // The zero after each name lets widget.name.data() be passed on as a C string, although the
    // view itself leaves the zero out.
    for (const WidgetPlan& part : plan.widgets)
        window.fullNames.append(plan.name).append(1, '.').append(part.name).append(1, '\0');
    window.widgets.reserve(plan.widgets.size());
    // The tables beside the widgets, made to their size.
    size_t texts = 0;
    size_t lists = 0;
    size_t checkButtons = 0;
    size_t withOwnEvents = 0;
    for (const WidgetPlan& part : plan.widgets) {
        texts += part.text.empty() ? 0 : 1;
        lists += part.kind == WidgetKind::ComboBox ? 1 : 0;
        checkButtons += part.kind == WidgetKind::CheckButton ? 1 : 0;
        withOwnEvents += part.ownEvents.empty() ? 0 : 1;
    }
    window.texts.reserve(texts);
    window.lists.reserve(lists);
    window.groups.reserve(checkButtons);
    window.ownEvents.reserve(withOwnEvents);
    // Rounded up, so a last row that is only partly filled is counted too.
    const auto rows =
        static_cast<uint32_t>((plan.widgets.size() + CellRow::kCells - 1) / CellRow::kCells);
    // One array holds two tables: the first rows are the reach cells, the second half, from
    // styleRow on, the styles.
    window.cells = std::make_unique<CellRow[]>(2 * static_cast<size_t>(rows)); // styles all 0: none
    window.styleRow = rows;
    window.styleTexts = &styleTexts_;
    // Read once, so all pickers of the window start from the same moment.
    const SystemTimeRec today = now();
    size_t nameAt = 0;
    for (const WidgetPlan& part : plan.widgets) {
        Widget& widget = window.widgets.emplace_back();
        const size_t nameSize = plan.name.size() + 1 + part.name.size();
        widget.name = std::string_view(window.fullNames).substr(nameAt, nameSize);
        nameAt += nameSize + 1;
        widget.home = &window;
        widget.index = static_cast<uint32_t>(window.widgets.size() - 1);
        widget.kind = part.kind;
        // One cell holds both the parent's place and the shown bit.
        uint16_t reach = Window::kNoParent;
        if (!part.parent.empty()) {
            // The positions cover the whole plan, so a parent may also come after its child.
            if (auto parent = positions.find(part.parent); parent != positions.end())
                reach = static_cast<uint16_t>(parent->second);
            else
                window.outsideParents.emplace_back(widget.index,
                                                   texts_.text(plan.name + "." + part.parent));
        }
        window.reachCell(widget.index) = part.shown ? reach | Window::kShown : reach;
        widget.rect = part.rect;
        if (!part.text.empty()) {
            widget.textSlot = static_cast<uint16_t>(window.texts.size());
            // The entry may be shared with other windows, so it is not written later: setText
            // gives the widget a string of its own instead.
            window.texts.push_back(texts_.entry(part.text));
        }
        if (const OwnEvents* events = texts_.eventSet(part.ownEvents))
            window.ownEvents.emplace_back(widget.index, events);
        switch (part.kind) {
        case WidgetKind::CheckButton:
            widget.slot = static_cast<uint16_t>(window.groups.size());
            window.groups.push_back(texts_.entry(part.group));
            break;
        case WidgetKind::ComboBox:
            widget.slot = static_cast<uint16_t>(window.lists.size());
            window.lists.emplace_back();
            break;
        case WidgetKind::DatePicker:
        case WidgetKind::TimePicker:
            widget.slot = static_cast<uint16_t>(window.pickerValues.size());
            window.pickerValues.push_back(today);
            break;
        case WidgetKind::LayoutBlock:
            widget.slot = static_cast<uint16_t>(window.grids.size());
            window.grids.emplace_back();
            break;
        default:
            break;
        }
    }
    // Of two widgets of the same full name, the later one is found. Until
    // the window has its names, locate sees only the other windows.
    for (const Widget& widget : window.widgets)
        if (shared_.count(widget.name) == 0 && locate(widget.name) != nullptr)
            shared_.emplace(widget.name, nullptr);
    // Set only now, because place passes over a window without names.
    window.names = &table->second;
    index_.insert(&window);
    // Window "A" with the part "B.C" and window "A.B" with the part "C" both make "A.B.C". Such
    // names are answered from shared_, which is pointed at the newest widget here; a search by
    // window could not tell which one came later.
    for (Widget& widget : window.widgets)
        if (auto shared = shared_.find(widget.name); shared != shared_.end())
            shared->second = &widget;
    windowOrder_.push_back(plan.name);
    // Reported last, when the window is complete and its names can be found, since a listener may
    // read any of it.
    for (const Widget& widget : window.widgets)
        changed(widget);
    LOG4CPLUS_DEBUG(logger(),
                    "window " << plan.name << " with " << plan.widgets.size() << " widgets");
}

bool WidgetModel::addDropTarget(std::string_view name) {
    Widget* widget = lookup(name, "drop target");
    if (widget == nullptr)
        return false;
    widget->dropTarget = true;
    return true;
}

// Subscriptions of a window lie in one vector and are chained per widget by index. Taking some out
// shifts the rest, so the vector and the chains are built anew, with the kept ones in their old
// order.
template <class Test> void WidgetModel::dropSubscriptions(Window& window, const Test& test) {
    std::vector<Subscription> kept;
    // Each widget's last kept subscription, to chain the next one to.
    std::vector<int32_t> last(window.widgets.size(), -1);
    // An entry does not know its widget, so the chains are walked for that before their heads are
    // reset.
    std::vector<uint32_t> owners(window.subscriptions.size());
    for (const Widget& widget : window.widgets)
        for (int32_t at = widget.firstSubscription; at >= 0;
             at = window.subscriptions[static_cast<size_t>(at)].next)
            owners[static_cast<size_t>(at)] = widget.index;
    for (Widget& widget : window.widgets)
        widget.firstSubscription = -1;
    for (size_t at = 0; at < window.subscriptions.size(); ++at) {
        const Subscription& s = window.subscriptions[at];
        if (test(s))
            continue;
        const auto place = static_cast<int32_t>(kept.size());
        kept.push_back({s.client, s.event, s.cookie, -1});
        Widget& widget = window.widgets[owners[at]];
        // The first kept entry becomes the widget's head, a later one is linked from the former
        // tail. If a widget holds entries 0 and 2 and entry 1 is dropped, its head stays 0 and
        // that entry's next becomes 1.
        if (int32_t& tail = last[widget.index]; tail < 0)
            widget.firstSubscription = tail = place;
        else
            kept[static_cast<size_t>(std::exchange(tail, place))].next = place;
    }
    window.subscriptions = std::move(kept);
}

// The windows of a client that leaves stay, but without an owner: their own events then go nowhere
// and drops on them are refused.
void WidgetModel::forgetClient(WidgetClient* client) {
    for (auto& [name, window] : windows_) {
        dropSubscriptions(window, [client](const Subscription& s) { return s.client == client; });
        if (window.owner == client)
            window.owner = nullptr;
    }
}

// Looks in the shared names, then in the window that answered last, then in each window whose name
// is a dotted beginning of the name. An empty Place means unknown. Although const, it moves
// recent_ and recentPlace_ on a hit.
WidgetModel::Place WidgetModel::place(std::string_view name) const {
    if (!shared_.empty())
        if (auto shared = shared_.find(name); shared != shared_.end())
            return shared->second == nullptr
                       ? Place{}
                       : Place{const_cast<Window*>(shared->second->home), shared->second->index};
    // Reads the window's name table only, never its widgets: a caller that
    // writes one of the window's tables leaves the widget's line alone.
    auto inWindow = [this, name](const Window& window) -> Place {
        const NameTable* names = window.names;
        if (names == nullptr)
            return {};
        const std::string_view relative = name.substr(window.name.size() + 1);
        auto* self = const_cast<Window*>(&window);
        // Callers often name widgets in plan order, so the next place is compared before the table
        // is searched: after LayoutD1 at place 12 of a pad, place 13 is LayoutD2. With repeated
        // names the guess could hit the earlier widget where the table gives the later, hence the
        // test of unique.
        if (const uint32_t next = recentPlace_ + 1; &window == recent_ && names->unique &&
                                                    next < names->byPlace->size() &&
                                                    sameText((*names->byPlace)[next], relative)) {
            recentPlace_ = next;
            return {self, next};
        }
        auto place = names->places.find(relative);
        if (place == names->places.end())
            return {};
        // Moved only on a hit, so an unknown name does not lose the remembered window.
        recent_ = &window;
        recentPlace_ = place->second;
        return {self, place->second};
    };
    // Tried first: the calls that answer one event name the widgets of one pad.
    if (const Window* window = recent_; window != nullptr && name.size() > window->name.size() &&
                                        name[window->name.size()] == '.' &&
                                        sameText(name.substr(0, window->name.size()), window->name))
        if (const Place found = inWindow(*window))
            return found;
    // No other window makes this name, so the first window that has it is
    // the only one.
    for (size_t stop = name.find('.'); stop != std::string_view::npos;
         stop = name.find('.', stop + 1)) {
        // Both window names and short names may contain dots, so each dot is tried as the border:
        // "A.B.C" asks for window "A", then for "A.B". A window that lacks the widget does not end
        // the search.
        const Window* window = index_.find(name.substr(0, stop));
        if (window == nullptr)
            continue;
        if (const Place found = inWindow(*window))
            return found;
    }
    return {};
}

// The warning is what sets this apart from place: client calls come here, while find stays silent
// about an unknown name.
WidgetModel::Place WidgetModel::lookupPlace(std::string_view name, const char* operation) {
    const Place found = place(name);
    if (!found)
        LOG4CPLUS_WARN(logger(), operation << ": unknown widget " << name);
    return found;
}

const WidgetModel::Widget* WidgetModel::find(std::string_view name) const { return locate(name); }

const WidgetModel::Window* WidgetModel::findWindow(std::string_view name) const {
    return index_.find(name);
}

// The name is put together once for all subscribers and lies in a local buffer, so a client may
// use the pointer only during the call.
void WidgetModel::fire(const Widget& widget, std::string_view event) {
    // Made only when some subscriber hears it.
    MadeText made;
    const char* name = nullptr;
    forEachSubscriber(widget, event, [&](WidgetClient& client, const char* cookie) {
        if (name == nullptr)
            name = fullName(widget, made);
        client.events().OnEvent(name, cookie);
    });
}

const char* WidgetModel::underWindow(const Window& window, std::string_view rest, MadeText& made) {
    // Room is needed for the dot and the closing zero: "Pad1" with "Main" is 9 characters and
    // takes 10 bytes. Null tells the caller that the text does not fit.
    if (window.name.size() + 1 + rest.size() >= made.size())
        return nullptr;
    char* at = std::copy(window.name.begin(), window.name.end(), made.data());
    *at++ = '.';
    *std::copy(rest.begin(), rest.end(), at) = '\0';
    return made.data();
}

// Gives the same text as widget.name, made from the window's name and the shared table. While a
// window has no table yet, or when the buffer is too short, the window's own copy is used.
const char* WidgetModel::fullName(const Widget& widget, MadeText& made) {
    const Window& window = *widget.home;
    if (window.names == nullptr)
        return widget.name.data();
    const char* name = underWindow(window, (*window.names->byPlace)[widget.index], made);
    return name != nullptr ? name : widget.name.data();
}

const char* WidgetModel::cookieText(const Window& window, const Subscription& s,
                                    MadeText& made) const {
    // A cookie is either an offset into the window's block or, with the kUnderWindow bit set, the
    // id of an end that follows the window's name.
    if (!s.hasCookieEnd())
        return window.cookies.c_str() + s.cookie;
    // Fits: cookieEntry made it an end only then.
    return underWindow(window, *cookieEnds_[s.cookie & ~Subscription::kUnderWindow], made);
}

// Needs no subscription: the plan names the event and the window's owner receives it. A click on
// BtnDSP of "Pad1" sends the cookie "Pad1.OpenDSPDlg". Without such an event or without an owner
// nothing happens.
void WidgetModel::sendOwnEvent(const Widget& widget, std::string_view event) {
    const OwnEvents* events = widget.ownEvents();
    if (events == nullptr)
        return;
    auto it = events->find(event);
    if (it == events->end())
        return;
    WidgetClient* owner = widget.home->owner;
    if (owner == nullptr)
        return;
    const std::string cookie = std::string(widget.window()) + "." + it->second;
    owner->events().OnEvent(widget.name.data(), cookie.c_str());
}

void WidgetModel::setShown(Widget& widget, bool shown) {
    // Only the shown bit may change, since the same cell holds the parent's place.
    uint16_t& reach = windowOf(widget).reachCell(widget.index);
    reach = shown ? reach | Window::kShown : reach & ~Window::kShown;
}

// Called after the write, because listeners get the widget itself and read its new state.
void WidgetModel::changed(const Widget& widget) {
    if (listeners_.empty())
        return; // as with thousands of pads and no page open
    listeners_.forEach([&widget](const ChangeListener& listener) { listener(widget); });
}

void WidgetModel::moveFocus(Widget& widget) {
    // The model's own windows: it may change them.
    Window& window = const_cast<Window&>(*widget.home);
    // Compared by place, so the old focus (cold, with thousands of pads) is not read.
    if (window.focus == static_cast<int32_t>(widget.index))
        return; // no change of focus, nothing to report
    // Each window has a focus of its own. Only the widget that gains it is reported, not the one
    // that loses it.
    window.focus = static_cast<int32_t>(widget.index);
    changed(widget);
    fire(widget, "SetFocus");
}

// A client has at most one subscription for an event of a widget; asking again only replaces the
// cookie.
void WidgetModel::setEvent(WidgetClient* client, const char* name, const char* event,
                           const char* cookie) {
    Widget* widget = lookup(name, "Window_SetEvent2");
    if (widget == nullptr)
        return;
    Window& window = windowOf(*widget);
    // Taken before the chain is walked, because it may rebuild the cookie block and rewrite the
    // offsets of the window's subscriptions.
    const uint32_t entry = cookieEntry(window, cookie);
    // Points at the index field to be followed, first the widget's head and then each entry's
    // next, so a new entry is linked the same way in both cases.
    int32_t* link = &widget->firstSubscription;
    while (*link >= 0) {
        Subscription& s = window.subscriptions[static_cast<size_t>(*link)];
        if (s.client == client && *s.event == event) {
            s.cookie = entry;
            return;
        }
        link = &s.next;
    }
    *link = static_cast<int32_t>(window.subscriptions.size());
    // The link is written before this line because it may point into the vector, which push_back
    // can move.
    window.subscriptions.push_back({client, texts_.entry(event), entry, -1});
}

// Returns the number a subscription keeps for its cookie. A text that starts with the window's
// name is stored once for all windows: "Pad1.Focus" and "Pad2.Focus" share the end "Focus". The
// length test makes sure that underWindow can put it together again.
uint32_t WidgetModel::cookieEntry(Window& window, std::string_view cookie) {
    if (cookie.size() > window.name.size() + 1 && cookie[window.name.size()] == '.' &&
        cookie.starts_with(window.name) && cookie.size() < std::tuple_size_v<MadeText>) {
        const std::string_view end = cookie.substr(window.name.size() + 1);
        if (auto known = cookieEndIds_.find(end); known != cookieEndIds_.end())
            return Subscription::kUnderWindow | known->second;
        // Ends are not removed, so their number is capped. Once the cap is reached, a new end goes
        // whole into the window's own block.
        if (cookieEnds_.size() < kMostCookieEnds) {
            const auto id = static_cast<uint32_t>(cookieEnds_.size());
            cookieEnds_.push_back(&cookieEndIds_.emplace(end, id).first->first);
            return Subscription::kUnderWindow | id;
        }
    }
    // A window's cookies are few, and most repeat (sixteen display windows
    // report their focus with one): looked for before one is added.
    const auto add = [](std::string& block, std::string_view text) {
        // The block is a row of texts, each closed by a zero, and at steps from one start to the
        // next. The test for the zero keeps "ab" from matching the start of "abc". In a block of
        // "ab" and "cde", "cde" has the offset 3.
        for (size_t at = 0; at < block.size(); at = block.find('\0', at) + 1)
            if (block.compare(at, text.size(), text) == 0 && block[at + text.size()] == '\0')
                return static_cast<uint32_t>(at);
        // An offset must stay below the flag bit, or it would be read as the id of an end.
        if (block.size() + text.size() >= Subscription::kUnderWindow)
            throw std::length_error("too many cookies in one window");
        const auto at = static_cast<uint32_t>(block.size());
        block.append(text).append(1, '\0');
        return at;
    };
    // Cookies that no subscription holds any more stay until the block is
    // large; then it is made again from the ones held.
    constexpr size_t kRemakeFrom = 4096;
    // The offsets change with the block, so each subscription that uses it gets its new one here.
    // Cookies nobody holds are left behind.
    if (window.cookies.size() + cookie.size() >= kRemakeFrom) {
        std::string held;
        for (Subscription& s : window.subscriptions)
            if (!s.hasCookieEnd())
                s.cookie = add(held, window.cookies.c_str() + s.cookie);
        window.cookies = std::move(held);
    }
    return add(window.cookies, cookie);
}

// Takes the same way as the operator's focus, so subscribers hear SetFocus for a client's call
// too, unless the widget already had it.
void WidgetModel::setFocus(const char* name) {
    if (Widget* widget = lookup(name, "Window_SetFocus"))
        moveFocus(*widget);
}

void WidgetModel::setBackgroundStyle(const char* name, const char* style) {
    // Only the window's style table is written: a layout change restyles
    // sixteen widgets, whose entries there share a line or two.
    if (const Place found = lookupPlace(name, "Window_SetBackgroundStyle")) {
        uint16_t id = 0;
        // When no id is left the widget keeps its old style and no change is reported.
        if (!styleId(style, id)) {
            LOG4CPLUS_WARN(logger(), "Window_SetBackgroundStyle: too many styles for " << name);
            return;
        }
        found.window->styleCell(found.index) = id;
        changed(*found.widget());
    }
}

bool WidgetModel::styleId(std::string_view style, uint16_t& id) {
    // Styles come in runs (a focus change restyles sixteen windows with two).
    for (uint16_t& recent : recentStyles_)
        if (sameText(*styleTexts_[recent], style)) {
            // Copied before the swap, since recent refers to one of the two slots being exchanged.
            id = recent;
            std::swap(recent, recentStyles_[0]);
            return true;
        }
    // Equal texts have one entry, so the id can be looked up by pointer.
    const std::string* entry = texts_.entry(style);
    if (auto known = styleIds_.find(entry); known != styleIds_.end()) {
        id = known->second;
    } else {
        // Ids are 16 bits wide: the last one given is 65535, and after that new styles are
        // refused.
        if (styleTexts_.size() > UINT16_MAX)
            return false;
        id = static_cast<uint16_t>(styleTexts_.size());
        styleTexts_.push_back(entry);
        styleIds_.emplace(entry, id);
    }
    // The new id goes to the front, the former front moves to second place and the older one drops
    // out.
    recentStyles_[1] = std::exchange(recentStyles_[0], id);
    return true;
}

void WidgetModel::setText(const char* name, const char* text) {
    if (Widget* widget = lookup(name, "Window_SetText")) {
        Window& window = windowOf(*widget);
        // A widget planned without a text gets its slot with its first one; later calls use it
        // again.
        if (widget->textSlot == Widget::kNoText) {
            widget->textSlot = static_cast<uint16_t>(window.texts.size());
            window.texts.push_back(nullptr);
        }
        // The planned text may be shared with other windows, so the new one goes into a string of
        // this window, and the slot is turned to it.
        std::string& own = window.ownTexts[widget->textSlot];
        own = text;
        window.texts[widget->textSlot] = &own;
        changed(*widget);
    }
}

void WidgetModel::setWindowPos(const char* name, const char* flags, int x, int y, int width,
                               int height) {
    Widget* widget = lookup(name, "Window_SetWindowPos");
    if (widget == nullptr)
        return;
    const WidgetRect wanted = clampToScreen({x, y, width, height});
    // The flags only switch parts off: without them position and size are both taken, with
    // ":swp_nomove:" just the size. The widget is reported even when both are switched off.
    const std::string_view words(flags);
    if (words.find(":swp_nomove:") == std::string_view::npos) {
        widget->rect.x = wanted.x;
        widget->rect.y = wanted.y;
    }
    if (words.find(":swp_nosize:") == std::string_view::npos) {
        widget->rect.width = wanted.width;
        widget->rect.height = wanted.height;
    }
    changed(*widget);
}

void WidgetModel::alignWindowPos(const char* name, const char* alignment, const char* reference) {
    // Both names are looked up before either is tested, so each unknown one gets its warning.
    Widget* widget = lookup(name, "Window_AlignWindowPos");
    Widget* anchor = lookup(reference, "Window_AlignWindowPos");
    if (widget == nullptr || anchor == nullptr)
        return;
    if (std::string_view(alignment) != "center") {
        LOG4CPLUS_WARN(logger(), "Window_AlignWindowPos: unknown alignment for " << name);
        return;
    }
    // A widget 280 wide on an anchor at 100 that is 400 wide goes to 100 + 60 = 160. The size
    // stays, and both rectangles are taken to be in the same coordinates.
    widget->rect.x = anchor->rect.x + (anchor->rect.width - widget->rect.width) / 2;
    widget->rect.y = anchor->rect.y + (anchor->rect.height - widget->rect.height) / 2;
    changed(*widget);
}

void WidgetModel::show(const char* name, int shown) {
    if (Widget* widget = lookup(name, "Window_Show")) {
        // Changes this widget's own bit only; its children keep theirs.
        setShown(*widget, shown != 0);
        changed(*widget);
    }
}

void WidgetModel::setCheck(const char* name, int checked) {
    if (Widget* widget = lookup(name, "Button_SetCheck")) {
        // Unlike a click, this leaves the other buttons of the group as they are, so a client
        // clears them itself.
        widget->checked = checked != 0;
        changed(*widget);
    }
}

void WidgetModel::appendToList(const char* name, int count, const char* const* items) {
    Widget* widget = lookup(name, "ComboBox_SetList");
    if (widget == nullptr)
        return;
    // Only a list keeps its items.
    if (widget->kind == WidgetKind::ComboBox) {
        List& list = windowOf(*widget).lists[widget->slot];
        // Adds to what the list has and leaves the selection alone. A count of zero or less adds
        // nothing.
        for (int i = 0; i < count; ++i)
            list.items.emplace_back(items[i]);
    }
    changed(*widget);
}

void WidgetModel::setSelection(const char* name, int index) {
    Widget* widget = lookup(name, "ComboBox_SetCurSel");
    if (widget == nullptr)
        return;
    // -1 stands for no selection. A widget that is not a list has no items, so only -1 passes
    // here, and the test of the kind below then keeps it from writing.
    if (index < -1 || index >= static_cast<int>(widget->items().size())) {
        LOG4CPLUS_WARN(logger(),
                       "ComboBox_SetCurSel: index " << index << " out of range for " << name);
        return;
    }
    if (widget->kind == WidgetKind::ComboBox)
        windowOf(*widget).lists[widget->slot].selection = index;
    changed(*widget);
}

void WidgetModel::morphLayout(const char* name, int x, int y) {
    Widget* block = lookup(name, "LayoutBlock_Morphing");
    if (block == nullptr)
        return;
    Window& window = windowOf(*block);
    // Only a block keeps its grid; any widget's children are arranged.
    if (block->kind == WidgetKind::LayoutBlock)
        window.grids[block->slot] = {x, y};
    // Sizes come from commands: a grid of more than sixteen by sixteen cells
    // is cut there, so a cell never ends up narrower than a pixel per window.
    const int columns = std::clamp(x, 0, 16);
    const int rows = std::clamp(y, 0, 16);
    // Zero or negative numbers give no cells. All children are then hidden, and the divisions by
    // columns and rows below are not reached.
    const int cells = columns * rows;
    int placed = 0;
    for (Widget& child : window.widgets) {
        if (child.parent() != block->name)
            continue;
        // Counts the block's children only, in plan order, so the first children get the cells and
        // the rest are hidden.
        const int index = placed++;
        const bool shown = index < cells;
        WidgetRect rect = child.rect;
        if (shown) {
            // Cells share out the block's pixels; the last column and row
            // take what the division leaves.
            const int column = index % columns;
            const int row = index / columns;
            rect.x = column * block->rect.width / columns;
            rect.y = row * block->rect.height / rows;
            // Measured to where the next cell starts, so neighbours neither overlap nor leave a
            // gap. A width of 1022 in four columns starts cells at 0, 255, 511 and 766, with
            // widths 255, 256, 255 and 256.
            rect.width = (column + 1) * block->rect.width / columns - rect.x;
            rect.height = (row + 1) * block->rect.height / rows - rect.y;
        }
        const bool moved = rect.x != child.rect.x || rect.y != child.rect.y ||
                           rect.width != child.rect.width || rect.height != child.rect.height;
        // A hidden child keeps its old rectangle, and a child that stays the same is not reported.
        // Asking for the same grid again therefore reports the block alone.
        if (child.shown() != shown || moved) {
            setShown(child, shown);
            child.rect = rect;
            changed(child);
        }
    }
    changed(*block);
}

// The answer goes only to the client that asked, with its own cookie to match it by; no
// subscription is needed. A widget that is not a picker answers with the empty value.
void WidgetModel::queryPicker(WidgetClient* client, const char* name, const char* cookie) {
    Widget* picker = lookup(name, "DateTimePicker_QueryValue");
    if (picker == nullptr)
        return;
    client->events().DateTimePicker_QueryValueResult(picker->name.data(), cookie, picker->value(),
                                                     "");
}

} // namespace kx::host
