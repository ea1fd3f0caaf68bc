// 100,000 items in 3 columns in the tree-list against QTreeWidget holding the
// same data: insert at the end, sorted insert, sort, a full repaint of a page,
// incremental search and deleting everything. Prints both times and the ratio
// (ours / Qt's) for each operation.
#include "CTreeListCtrl.h"

#include <kuv/commctrl.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace kuv;

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

struct Row {
    QString name, value, unit;
};

// A ratio below 1 means the tree-list was faster. A Qt time of zero gives 0.00 instead of a
// division by zero.
void report(const char* what, double ours, double qt) {
    std::printf("%-28s tree-list %9.2f ms   QTreeWidget %9.2f ms   ratio %5.2f\n", what, ours, qt, qt > 0 ? ours / qt : 0.0);
}

// Time in milliseconds that the tree-list is given as its clock. It sits at namespace scope
// because the lambda handed to setTreeListClock captures nothing.
std::uint64_t g_now = 0;

} // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform plugin while it is constructed. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Text that is not a number makes atoi return 0, so it ends up as the minimum of 100 items.
    const int kItems = argc > 1 ? std::max(100, std::atoi(argv[1])) : 100000;
    constexpr int kRepaints = 50;
    constexpr int kSearches = 200;
    // The fixed seed repeats the same item order and the same search prefixes from run to run, so
    // times can be compared.
    std::mt19937 rng(12345);
    std::vector<int> order(kItems);
    for (int i = 0; i < kItems; ++i) order[std::size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<Row> rows;
    rows.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        // For n = 7 the row is "Channel 000007" with the value "1.75". The zero padding makes text
        // order equal number order up to 999,999.
        int n = order[std::size_t(i)];
        rows.push_back({QStringLiteral("Channel %1").arg(n, 6, 10, QLatin1Char('0')), QString::number(n * 0.25, 'f', 2),
                        QStringLiteral("mV")});
    }
    std::vector<QString> prefixes;
    // Cutting to 12 characters leaves "channel " and four digits: 12345 becomes "channel 0123".
    // The number is below kItems, so a match exists, and the small c makes the search depend on
    // ignoring case.
    for (int i = 0; i < kSearches; ++i)
        prefixes.push_back(QStringLiteral("channel %1").arg(int(rng() % kItems), 6, 10, QLatin1Char('0')).left(12));

    Window parent;
    parent.create(0, QRect(0, 0, 500, 700), 0);
    CTreeListCtrl tree;
    tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, QRect(0, 0, 480, 600),
                parent.hwnd(), 1);
    tree.InsertColumn(0, QStringLiteral("Name"), -1, 200);
    tree.InsertColumn(1, QStringLiteral("Value"), -1, 140);
    tree.InsertColumn(2, QStringLiteral("Unit"), -1, 120);
    std::printf("%d items in 3 columns\n", kItems);
    QWidget* face = windowFromHandle(tree.GetSafeHwnd())->widget();
    // With this clock the search loop can let seconds pass between prefixes without waiting for
    // them.
    setTreeListClock([] { return g_now; });

    QTreeWidget qt;
    qt.setColumnCount(3);
    qt.setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value"), QStringLiteral("Unit")});
    qt.resize(480, 600);
    // Spares QTreeWidget from measuring each row, which would otherwise weigh on its times.
    qt.setUniformRowHeights(true);

    // The argument decides what is measured: TVI_LAST appends, TVI_SORT looks for the sorted place
    // of each row.
    auto fillOurs = [&](HTREEITEM after) {
        for (const Row& r : rows) {
            HTREEITEM h = tree.InsertItem(r.name, TVI_ROOT, after);
            tree.SetItemText(h, r.value, 1);
            tree.SetItemText(h, r.unit, 2);
        }
    };
    auto fillQt = [&] {
        // The widget takes ownership of the items, so qt.clear() also frees them.
        for (const Row& r : rows) qt.addTopLevelItem(new QTreeWidgetItem(QStringList{r.name, r.value, r.unit}));
    };

    // Insert at the end.
    auto t0 = Clock::now();
    fillOurs(TVI_LAST);
    double ours = msSince(t0);
    t0 = Clock::now();
    fillQt();
    double theirs = msSince(t0);
    report("insert at the end", ours, theirs);

    // Sort.
    t0 = Clock::now();
    tree.SortChildren(TVI_ROOT);
    ours = msSince(t0);
    t0 = Clock::now();
    qt.sortItems(0, Qt::AscendingOrder);
    theirs = msSince(t0);
    report("sort", ours, theirs);

    // Repaint of a page.
    QImage image(480, 600, QImage::Format_ARGB32_Premultiplied);
    // Both views are moved to the middle item, so that the page drawn is full of rows. One untimed
    // render of each then keeps first-paint work out of the averages.
    tree.SelectItem(tree.GetRowItem(kItems / 2));
    tree.EnsureVisible(tree.GetSelectedItem());
    qt.setCurrentItem(qt.topLevelItem(kItems / 2));
    face->render(&image);
    qt.render(&image);
    t0 = Clock::now();
    for (int i = 0; i < kRepaints; ++i) face->render(&image);
    ours = msSince(t0) / kRepaints;
    t0 = Clock::now();
    for (int i = 0; i < kRepaints; ++i) qt.render(&image);
    theirs = msSince(t0) / kRepaints;
    report("repaint one page (each)", ours, theirs);

    // Incremental search: a fresh typed prefix each time.
    HWND h = tree.GetSafeHwnd();
    t0 = Clock::now();
    int found = 0;
    for (const QString& p : prefixes) {
        // The five-second jump ends the previous prefix, while the 10 ms steps keep the letters of
        // one prefix together. The first prefix is typed from 5010 to 5120, the second starts at
        // 10130.
        g_now += 5000;
        for (QChar c : p) {
            g_now += 10;
            SendMessage(h, WM_CHAR, c.unicode(), 1);
        }
        // Counted inside the timed loop, as on the Qt side, so both times include one text lookup
        // and comparison for each prefix.
        found += tree.GetItemText(tree.GetSelectedItem()).startsWith(p, Qt::CaseInsensitive);
    }
    ours = msSince(t0) / kSearches;
    t0 = Clock::now();
    int foundQt = 0;
    for (const QString& p : prefixes) {
        // An empty string resets Qt's search. Without it the next prefix could be appended to the
        // last one, since hardly any real time passes between them.
        qt.keyboardSearch(QString());
        qt.keyboardSearch(p);
        foundQt += qt.currentItem() && qt.currentItem()->text(0).startsWith(p, Qt::CaseInsensitive);
    }
    theirs = msSince(t0) / kSearches;
    report("incremental search (each)", ours, theirs);
    std::printf("  found %d / %d (tree-list), %d / %d (QTreeWidget)\n", found, kSearches, foundQt, kSearches);

    // Delete everything.
    t0 = Clock::now();
    // Also empties both lists for the sorted insert below, which has to start from nothing.
    tree.DeleteAllItems();
    ours = msSince(t0);
    t0 = Clock::now();
    qt.clear();
    theirs = msSince(t0);
    report("delete all", ours, theirs);

    // Sorted insert.
    t0 = Clock::now();
    // The rows are in shuffled order, so the places found are spread over the whole list and not
    // just its end.
    fillOurs(TVI_SORT);
    ours = msSince(t0);
    // Sorting is switched on while the widget is empty and before its clock starts, so only the
    // inserts and the sort they cause are timed.
    qt.setSortingEnabled(true);
    qt.sortByColumn(0, Qt::AscendingOrder);
    t0 = Clock::now();
    fillQt();
    // QTreeWidget sorts on a zero-time timer after the inserts: let it run.
    QApplication::processEvents();
    theirs = msSince(t0);
    report("sorted insert", ours, theirs);
    bool qtSorted = true;
    // Samples neighbouring pairs 97 apart: items 0 and 1, then 97 and 98, and so on. The tree-list
    // check below walks every item.
    for (int i = 1; i < qt.topLevelItemCount() && qtSorted; i += 97)
        qtSorted = qt.topLevelItem(i - 1)->text(0) <= qt.topLevelItem(i)->text(0);
    std::printf("  QTreeWidget order after sorted insert: %s\n", qtSorted ? "sorted" : "NOT SORTED");
    bool sorted = true;
    QString prev;
    for (HTREEITEM c = tree.GetRootItem(); c; c = tree.GetNextSiblingItem(c)) {
        QString t = tree.GetItemText(c);
        // Equal names pass. The first item is compared with a null string, which sorts before it.
        if (QString::compare(prev, t, Qt::CaseInsensitive) > 0) sorted = false;
        prev = t;
    }
    std::printf("  tree-list order after sorted insert: %s\n", sorted ? "sorted" : "NOT SORTED");
    tree.DeleteAllItems();
    qt.clear();
    tree.DestroyWindow();
    return 0;
}
