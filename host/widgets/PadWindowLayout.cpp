// Geometry and contents of a pad window.
#include "widgets/PadWindowLayout.h"

#include <algorithm>

namespace kx::host {
namespace {

// Lays out a pad window as a flat list of widget plans, each naming its parent by short name,
// without the pad's prefix. The requested rectangle is clamped first, and all further coordinates
// follow from the clamped size: top bar, tool row, display block, then two playback rows. Widgets
// the options leave out are still planned, with shown false, so that calls naming them find
// something to show later. The settings dialog is a second tree beside the main one, joined to it
// only by the events its buttons send. No live widget is touched here: WidgetModel::createWindow
// turns a plan into one.
constexpr int kTopBarHeight = 36; // also the height of a folded pad
constexpr int kRowHeight = 28;
constexpr int kGap = 4;

// A plain substring search, so callers pass the word with both its colons. In
// ":layout1x1:layout2x2:" both words are found although they share the colon between them.
bool hasOption(const std::string& options, const char* word) {
    return options.find(word) != std::string::npos;
}

class PlanWriter {
public:
    explicit PlanWriter(WindowPlan& plan) : plan_(plan) {}

    // The reference points into the plan's vector and holds only until the next add, which may
    // move the elements. Callers therefore finish shown, group and ownEvents before adding another
    // widget.
    WidgetPlan& add(std::string name, WidgetKind kind, std::string parent, WidgetRect rect,
                    std::string text = {}) {
        WidgetPlan widget;
        widget.name = std::move(name);
        widget.kind = kind;
        widget.parent = std::move(parent);
        widget.rect = rect;
        widget.text = std::move(text);
        plan_.widgets.push_back(std::move(widget));
        return plan_.widgets.back();
    }

private:
    WindowPlan& plan_;
};

} // namespace

WindowPlan buildPadWindow(const PadWindowRequest& request) {
    WindowPlan plan;
    plan.name = request.pad;
    PlanWriter w(plan);
    const WidgetRect r = clampToScreen(request.rect);
    const int width = r.width;
    const int height = r.height;
    const bool playPanel = hasOption(request.options, ":use_play_panel:");

    w.add("Main", WidgetKind::Window, "", r);
    w.add("TopBar", WidgetKind::InfoBar, "Main", {0, 0, width, kTopBarHeight});

    // The tool row: lists, tour, layout buttons, display settings.
    int x = kGap;
    const int rowY = kTopBarHeight + kGap;
    // Hands out cells from left to right and moves x on as a side effect, so the order of the add
    // calls is the order on screen. The first cell starts at 4, the next at 4 + 140 + 4 = 148,
    // then 272 and 396.
    auto next = [&](int itemWidth) {
        WidgetRect cell{x, rowY, itemWidth, kRowHeight};
        x += itemWidth + kGap;
        return cell;
    };
    w.add("MonitorList", WidgetKind::ComboBox, "Main", next(140));
    w.add("PatternList", WidgetKind::ComboBox, "Main", next(120));
    w.add("TourList", WidgetKind::ComboBox, "Main", next(120));
    w.add("BtnTour", WidgetKind::Button, "Main", next(48), "Tour");
    static const char* const kLayouts[] = {"1x1", "2x2", "3x3", "4x4"};
    for (int i = 0; i < 4; ++i) {
        WidgetPlan& button = w.add("BtnPt" + std::to_string(i + 1), WidgetKind::Button, "Main",
                                   next(36), kLayouts[i]);
        button.shown =
            hasOption(request.options, (":layout" + std::string(kLayouts[i]) + ":").c_str());
    }
    // The event goes to the window's owner without any subscription, through
    // WidgetModel::sendOwnEvent.
    w.add("BtnDSP", WidgetKind::Button, "Main", next(48), "DSP").ownEvents["LButtonUp"] =
        "OpenDSPDlg";

    // The sixteen display windows, four by four until the station says otherwise.
    const int playHeight = playPanel ? 2 * (kRowHeight + kGap) : 0;
    // 36 + 4 for the row's top, then 28 + 4 for the row itself: the block starts at 72.
    const int blockY = rowY + kRowHeight + kGap;
    // A window 720 high with the playback panel leaves 720 - 72 - 64 = 584 pixels. A window too
    // low for its rows gets an empty block, not a negative height.
    const int blockHeight = std::max(height - blockY - playHeight, 0);
    w.add("MonitorPattern", WidgetKind::LayoutBlock, "Main", {0, blockY, width, blockHeight});
    for (int i = 0; i < 16; ++i) {
        // Whole pixels only: a width of 1022 gives cells of 255 and leaves 2 pixels at the right
        // edge.
        const int cellWidth = width / 4;
        const int cellHeight = blockHeight / 4;
        const std::string position = 'D' + std::to_string(i + 1);
        // Positions count from the block's own corner, row by row: i = 5 is LayoutD6 in the second
        // column of the second row.
        w.add("Layout" + position, WidgetKind::DisplayWindow, "MonitorPattern",
              {(i % 4) * cellWidth, (i / 4) * cellHeight, cellWidth, cellHeight}, position);
    }

    // The playback panel, shown only when the pad uses it.
    struct PanelButton {
        const char* name;
        const char* caption;
    };
    static const PanelButton kPlayRow[] = {
        {"BtnFB", "<<"}, {"BtnBkwd", "<"}, {"BtnStep", "|>"},   {"BtnStop", "[]"},
        {"BtnFwd", ">"}, {"BtnFF", ">>"},  {"BtnLive", "Live"},
    };
    static const PanelButton kSeekRow[] = {
        {"BtnBkwd10min", "-10m"}, {"BtnBkwd5min", "-5m"}, {"BtnBkwd1min", "-1m"},
        {"BtnFwd1min", "+1m"},    {"BtnFwd5min", "+5m"},  {"BtnFwd10min", "+10m"},
    };
    // With the 720 pixel example the rows start at 660 and 692, and the second ends at 720, the
    // window's bottom.
    const int playY = blockY + blockHeight + kGap;
    x = kGap;
    for (const auto& b : kPlayRow) {
        WidgetRect cell{x, playY, 44, kRowHeight};
        x += 44 + kGap;
        w.add(b.name, WidgetKind::Button, "Main", cell, b.caption).shown = playPanel;
    }
    x = kGap;
    const int seekY = playY + kRowHeight + kGap;
    for (const auto& b : kSeekRow) {
        WidgetRect cell{x, seekY, 44, kRowHeight};
        x += 44 + kGap;
        w.add(b.name, WidgetKind::Button, "Main", cell, b.caption).shown = playPanel;
    }
    // After six seek buttons x is 4 + 6 * 48 = 292, so the date starts there, the time at 396 and
    // the button at 480.
    w.add("SeekDate", WidgetKind::DatePicker, "Main", {x, seekY, 100, kRowHeight}).shown =
        playPanel;
    w.add("SeekTime", WidgetKind::TimePicker, "Main", {x + 104, seekY, 80, kRowHeight}).shown =
        playPanel;
    w.add("BtnSeek", WidgetKind::Button, "Main", {x + 188, seekY, 48, kRowHeight}, "Seek").shown =
        playPanel;

    // The display-settings dialog: one row of three choices per layout type.
    constexpr int kDialogWidth = 280;
    constexpr int kDialogHeight = 5 * (kRowHeight + kGap) + kGap;
    // The empty parent makes the dialog a top-level widget, not a child of Main, and it stays
    // hidden until somebody shows it.
    w.add("DSPDlg", WidgetKind::Dialog, "", {0, 0, kDialogWidth, kDialogHeight}).shown = false;
    for (int row = 0; row < 4; ++row) {
        const std::string type = kLayouts[row];
        for (int choice = 0; choice < 3; ++choice) {
            // For row 1 and choice 2 this is "2x2.2". The widget's short name then has dots of its
            // own, which the model's name lookup must allow for.
            const std::string suffix = type + "." + std::to_string(choice);
            WidgetPlan& check =
                w.add("DSPDlg." + suffix, WidgetKind::CheckButton, "DSPDlg",
                      {kGap + 60 + choice * 64, kGap + row * (kRowHeight + kGap), 60, kRowHeight},
                      std::to_string(choice));
            // One group per layout type: a click on one choice clears the other two of its row and
            // leaves the other rows alone.
            check.group = "DSPDlg." + type;
            check.ownEvents["LButtonUp"] = "DSP." + suffix;
        }
    }
    // Below the four choice rows, at 4 + 4 * 32 = 132. The buttons end at 160, one gap above the
    // dialog's height of 164.
    const int buttonsY = kGap + 4 * (kRowHeight + kGap);
    w.add("DSPDlg.BtnApply", WidgetKind::Button, "DSPDlg", {kGap, buttonsY, 64, kRowHeight},
          "Apply")
        .ownEvents["LButtonUp"] = "ApplyDSPDlg";
    w.add("DSPDlg.BtnClose", WidgetKind::Button, "DSPDlg", {72, buttonsY, 64, kRowHeight}, "Close")
        .ownEvents["LButtonUp"] = "CloseDSPDlg";
    return plan;
}

} // namespace kx::host
