// The main frame's ribbon: categories, panels and elements with their command
// ids, captions (string-table ids) and image indices.
#include "Ribbon.h"

namespace kuv {

namespace {

using E = RibbonElement;

// Small and large are image indices, and large falls back to -1, so button(57634, 278, 2) gets
// small index 2 and large index -1. The empty braces fill the text slot, which keeps the two
// indices in their positional places.
E button(UINT id, int caption, int small, int large = -1) { return {E::Button, id, caption, {}, small, large}; }
E check(UINT id, int caption, const QString& suffix = {}) { return {E::CheckBox, id, caption, suffix}; }
// The caption id is 0 because the label is given as literal text instead of a string-table id.
// Both image slots must still be written as -1, since width and text come after them in the
// positional initializer.
E edit(UINT id, const QString& label, int width, const QString& text) {
    return {E::Edit, id, 0, label, -1, -1, width, text};
}
E separator() { return {E::Separator}; }

// Each category is filled completely before std::move hands it to the table. A panel pushed after
// that would go into the moved-from local and never show up in the table.
RibbonTable makeTable() {
    RibbonTable t;
    t.applicationCaptionId = 260;
    // The entry holding just 0 has no caption or image, unlike its neighbours. Position matters
    // here, as the list is kept in the order written.
    t.applicationMenu = {
        {57600, 262, {}, 0}, {57601, 263, {}, 1}, {324, 476, {}, 13}, {32811, 264, {}, 2},
        {32854, 265, {}, 3}, {32814, 115, {}, 4}, {0},        {32856, 271, {}, 9},
    };
    t.recentCaptionId = 272;
    t.applicationExit = {57665, 273, {}, 15};

    RibbonCategory home{274, {}};
    home.panels.push_back({275, 27, {button(57637, 276, 0, 0), button(57634, 278, 2), button(57642, 279, -1),
                                     button(57642, 279, -1)}});
    home.panels.push_back({106, 7, {button(32772, 108, -1, 2), separator(), button(32776, 110, 13, 6),
                                    check(32837, 477, QStringLiteral(" *.EXE")), check(32855, 478), separator(),
                                    check(32851, 479), edit(32852, QStringLiteral("CX"), 50, QStringLiteral("498")),
                                    edit(32853, QStringLiteral("CY "), 50, QStringLiteral("200")), check(32890, 480)}});
    home.panels.push_back({481, 16, {button(32857, 482, 15), button(32860, 483, 19), button(32861, 484, 20), separator(),
                                     button(32858, 485, 17), button(32859, 486, 21), button(32862, 487, 22), separator(),
                                     button(32863, 488, 16), button(32864, 489, 18), separator(),
                                     button(32865, 490, 23), button(32866, 491, 24)}});
    home.panels.push_back({284, 3, {button(32847, 120, -1, 3)}});
    t.categories.push_back(std::move(home));

    RibbonCategory workspace{111, {}};
    workspace.panels.push_back({290, 7, {check(59393, 289), check(32778, 156), check(32781, 158), check(32871, 135),
                                         check(32789, 136), check(32782, 119)}});
    workspace.panels.push_back({113, 7, {check(32785, 112), check(32786, 114), check(32870, 134)}});
    workspace.panels.push_back({492, 7, {button(32872, 138, -1, 5)}});
    t.categories.push_back(std::move(workspace));

    RibbonCategory configuration{126, {}};
    configuration.panels.push_back({493, -1, {button(32838, 159, -1, 6), separator(), button(32849, 494, 10),
                                              check(32850, 495), separator(), check(32839, 496)}});
    t.categories.push_back(std::move(configuration));

    // These ids repeat commands from the application menu above, so a renumbered command has to be
    // changed in both places.
    t.quickAccess = {57600, 57601, 32811};
    t.styleCaptionId = 286;
    t.styleTipId = 287;
    t.styleDescriptionId = 288;
    // The order is that of the list, not of the ids: 211 and 212 come before 210. Caption id 0
    // goes with literal text here as well.
    t.styleMenu = {
        {211, 0, QStringLiteral("Win XP-Style 1")},
        {212, 0, QStringLiteral("Win XP-Style 2")},
        {210, 0, QStringLiteral("Windows 7")},
        {215, 0, QStringLiteral("Office 2007 (&Голубые тона)")},
        {216, 0, QStringLiteral("Office 2007 (&Темные тона)")},
        {217, 0, QStringLiteral("Office 2007 (&Серебристый цвет)")},
        {218, 0, QStringLiteral("Office 2007 (&Цвет морской волны)")},
    };
    t.helpId = 57664;
    return t;
}

} // namespace

// The table is built once, on the first call, and later calls return the same constant object. The
// reference stays valid until static objects are destroyed at program exit.
const RibbonTable& FrameRibbonTable() {
    static const RibbonTable t = makeTable();
    return t;
}

} // namespace kuv
