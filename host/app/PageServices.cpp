// The page views' keys (moves by keyboard in the operator view, the hidden
// sequences), the service mode, snapshots, the heap statistics, the component
// lists of the script, assistant and inter-page link components, and the
// operator page's selection frames.
#include "PageViews.h"

#include "MainFrame.h"

#include <KuvFile.h>
#include <KuvTools.h>

#include <hostcore/HostStrings.h>

#include <kuv/commctrl.h>
#include <kuv/msgbox.h>
#include <kuv/oletime.h>
#include <kuv/protocol.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>
#include <map>

namespace kuv {

// Supplies the host's own heap figures, first the block count and then the size in bytes, for the
// closing line of WriteHeapStatistics. While it is unset, that line reports zero for both.
std::function<std::pair<std::int32_t, std::int32_t>()> CBasic::hostHeapCounters;

namespace {

QColor argb(std::uint32_t v) { return QColor::fromRgba(QRgb(v)); }

// Relies on the four arrow codes being consecutive: left, up, right, down.
bool isArrow(UINT key) { return key >= VK_LEFT && key <= VK_DOWN; }

// One line formatted as the statistics want it, cut at 300 characters.
QString cut(const QString& s) { return s.left(299); }

} // namespace

// ---- keys of the operator view ------------------------------------------------------------------------------

void CBasic::OnKeyDown(UINT key) {
    CCommon& c = common();
    // F8 and the two modifier flags are handled before the running check below, so the heap report
    // can also be had while the project runs.
    if (key == VK_F8) WriteHeapStatistics();
    if (key == VK_SHIFT) m_bShift = true;
    if (key == VK_CONTROL) m_bCtrl = true;
    if (c.m_bRunning || !isArrow(key)) return;
    // With Ctrl held an arrow moves by 1 pixel, otherwise by 5.
    const int step = m_bCtrl ? 1 : 5;
    for (std::uint32_t i : c.m_selection) {
        if (!IsComponentValid(std::int32_t(i))) continue;
        // Tells OnKeyUp that rectangles have changed. Holding the key changes only the records
        // here; the component windows follow once, on release.
        c.m_bKeyMove = true;
        HostRect& m = c.m_components[i].main;
        const int sign = (key == VK_LEFT || key == VK_UP) ? -1 : 1;
        if (key == VK_LEFT || key == VK_RIGHT) {
            // Without Shift both edges move; with Shift only the far edge does, so the component
            // is resized. From left 100 and right 200 the right arrow gives 105 and 205, or 100
            // and 205 with Shift.
            if (!m_bShift) m.left += sign * step;
            m.right += sign * step;
        } else {
            if (!m_bShift) m.top += sign * step;
            m.bottom += sign * step;
        }
        m_bMovedByKey = true;
        c.SetModified(true);
    }
    InvalidateRect(hwnd(), nullptr, false);
}

// Ends a keyboard move by bringing the windows in line with the rectangles that OnKeyDown changed.
// Editing keys count only while the project is stopped, but each released key goes on to
// OnTypedKey in either state.
void CBasic::OnKeyUp(UINT key) {
    CCommon& c = common();
    if (!c.m_bRunning) {
        if (key == VK_SHIFT) m_bShift = false;
        if (isArrow(key) && c.m_bKeyMove) {
            c.m_bKeyMove = false;
            const PageInfo* page = m_page.page();
            // Walks a copy of the selection, so the loop stays valid even if a call in its body
            // changes m_selection.
            for (std::uint32_t i : std::vector<std::uint32_t>(c.m_selection)) {
                if (!IsComponentValid(std::int32_t(i))) continue;
                ScrollToComponent(std::int32_t(i), m_scroll.x(), m_scroll.y());
                // A page without a record has no background colour to hand over; -1 is passed in
                // its place.
                c.UpdateComponent(std::int32_t(i), hwnd(), page ? std::int32_t(page->backColor) : -1);
            }
            InvalidateRect(hwnd(), nullptr, false);
        }
        if (key == VK_DELETE) {
            DeleteSelection();
            c.SetModified(true);
        }
        if (key == VK_CONTROL) m_bCtrl = false;
    }
    OnTypedKey(key);
}

// ---- the hidden sequences ---------------------------------------------------------------------------------

void CBasic::OnTypedKey(UINT key) {
    // Keeps a sliding window over the last keys released. At three characters it is compared and
    // its first one dropped, so at most two remain between calls. After a, w, z, 1 the windows
    // tested are "awz" and then "wz1", and the second matches.
    m_typedKeys += QChar(char16_t(key & 0xFFFF));
    if (m_typedKeys.size() >= 3) {
        // The codes of letter keys are capitals, so the text is lowered before it is compared.
        const QString typed = m_typedKeys.toLower();
        if (typed == QLatin1String("wz1")) SetServiceMode(true);
        else if (typed == QLatin1String("wz0")) SetServiceMode(false);
        else if (typed == QLatin1String("bxt")) TakeSnapshot();
        m_typedKeys.remove(0, 1);
    }
}

// Spreads the service mode to the live components of all pages, by posted message, and then to the
// unit controls by direct calls. The components therefore react only when their messages are
// handled, after this method has moved on.
void CBasic::SetServiceMode(bool on) {
    CCommon& c = common();
    const WPARAM flag = on ? 1 : 0;
    for (std::size_t i = 0; i < c.m_components.size(); ++i)
        if (Control* w = c.GetLiveComponentWnd(std::int32_t(i))) PostMessage(w->hwnd(), WM_KUV_SERVICE_MODE, flag, LPARAM(flag));
    // The hidden unit and unit-client controls, in their fixed order.
    const std::int16_t f = on ? 1 : 0;
    CDeviceUnits& u = m_frame.units();
    u.client(CDeviceUnits::VoltmeterAC).ShowProgram(f);
    u.client(CDeviceUnits::VoltmeterDC).ShowProgram(f);
    u.vibrometerUnit().Run(f);
    u.filterUnit().Run(f);
    u.formulaUnit().Run(f);
    u.client(CDeviceUnits::Synchronization).ShowProgram(f);
    u.client(CDeviceUnits::Spectrum).ShowProgram(f);
    u.client(CDeviceUnits::Tensometer).ShowProgram(f);
}

// ---- snapshots --------------------------------------------------------------------------------------------

QString CBasic::snapshotFolder() { return QDir::currentPath(); }

// Only picks the file name and asks for a repaint. The picture itself is made in
// writePendingSnapshot, which the operator view's paint calls.
void CBasic::TakeSnapshot() {
    // The next number after the highest present; names of another form do not count.
    static const QRegularExpression name(QStringLiteral("^kuvview_snapshot_(\\d{4})\\.png$"));
    const QDir folder(snapshotFolder());
    int next = 0;
    // The wildcard also lets through names without exactly four digits; the expression sorts those
    // out. With 0003 and 0007 present, next becomes 8. The loop after it steps over names taken by
    // something that is not a plain file, such as a folder.
    for (const QString& f : folder.entryList({QStringLiteral("kuvview_snapshot_*.png")}, QDir::Files)) {
        const QRegularExpressionMatch m = name.match(f);
        if (m.hasMatch()) next = std::max(next, m.captured(1).toInt() + 1);
    }
    while (next <= 9999 && folder.exists(QString::asprintf("kuvview_snapshot_%04d.png", next))) ++next;
    // Four digits are the limit: once 9999 is taken, no snapshot is requested.
    if (next > 9999) return;
    m_snapshotName = folder.filePath(QString::asprintf("kuvview_snapshot_%04d.png", next));
    m_bSnapshotPending = true;
    InvalidateRect(hwnd(), nullptr, false);
}

// Draws the components into an image of the view's size and saves it under the name that
// TakeSnapshot chose. With an empty size the request stays pending and a later paint serves it.
void CBasic::writePendingSnapshot(QSize size) {
    if (!m_bSnapshotPending || size.isEmpty()) return;
    // Cleared before the drawing starts, so one request gives one attempt, whether or not the save
    // succeeds.
    m_bSnapshotPending = false;
    CCommon& c = common();
    QImage image(size, QImage::Format_ARGB32);
    // The colour holds red in its lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
    image.fill(QColor(int(m_backColor & 0xFF), int((m_backColor >> 8) & 0xFF), int((m_backColor >> 16) & 0xFF)));
    for (std::size_t i = 0; i < c.m_components.size(); ++i) {
        const ComponentInfo& r = c.m_components[i];
        Control* w = c.GetLiveComponentWnd(std::int32_t(i));
        if (!w || !r.isOperatorView) continue;
        // The face as shown, then whatever the component draws itself.
        if (QWidget* face = w->widget(); face && r.view == hwnd()) {
            QPainter p(&image);
            // The face is drawn at its position within the view. Passing only DrawChildren leaves
            // out the widget's own window background, so the page colour stays visible behind it.
            face->render(&p, face->mapTo(widget(), QPoint(0, 0)), QRegion(), QWidget::DrawChildren);
        }
        // The component receives the address of the image and draws straight into it. One that
        // throws is passed over and the remaining ones are still drawn.
        try {
            callMethod(w, DISPID_KUV_DRAWINBUFFER, nullptr, Address(&image));
        } catch (...) {
        }
    }
    // Looks once more before saving, because a file of that name may have appeared since it was
    // chosen; an existing file is not overwritten.
    if (QFileInfo::exists(m_snapshotName)) return;
    image.save(m_snapshotName, "PNG");
}

// ---- heap statistics ---------------------------------------------------------------------------------------

QString CBasic::heapStatisticsPath(const QString& projectPath) {
    const QFileInfo f(projectPath);
    // Only the last suffix is replaced: "plant.v2.kuv" becomes "plant.v2.txt", and "plant" without
    // a suffix becomes "plant.txt". The result lies in the project's folder.
    const QString base = f.completeSuffix().isEmpty() ? f.fileName() : f.completeBaseName();
    return f.dir().filePath(base + QStringLiteral(".txt"));
}

// Appends one block to the text file beside the project: a time heading, a line for each kind of
// component in use, and a last line for the host. A project without a path has no place for the
// file, so nothing is written.
void CBasic::WriteHeapStatistics() {
    CCommon& c = common();
    if (c.m_projectPath.isEmpty()) return;
    const QString path = heapStatisticsPath(c.m_projectPath);
    std::map<QString, std::int32_t> first;   // ProgID -> first record, in text order
    for (std::size_t i = 0; i < c.m_components.size(); ++i) {
        const ComponentInfo& r = c.m_components[i];
        // One component answers for its whole kind, so later records with the same ProgID are
        // skipped. A record without a control cannot be asked and leaves the place to the next
        // one.
        if (r.progId.isEmpty() || !r.control || first.count(r.progId)) continue;
        first.emplace(r.progId, std::int32_t(i));
    }
    double now = 0;
    ktGetCurrentTimeLocal(&now);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    oleDateToFields(now, &y, &mo, &d, &h, &mi, &s);
    kfAddTextToFileW(path, QString::asprintf("\n\n --- \nTime: %04i-%02i-%02i_%02i:%02i:%02i\n", y, mo, d, h, mi, int(s)));
    auto line = [](const QString& name, std::int32_t blocks, std::int32_t bytes) {
        // The name is right-aligned in 70 columns and the numbers in 12, so the columns line up.
        // The format takes the name as UTF-8.
        return cut(QString::asprintf("%70s: Blocks: %12d, Size: %12d bytes\n", name.toUtf8().constData(), blocks, bytes));
    };
    for (const auto& [progId, index] : first) {
        Control* w = c.m_components[std::size_t(index)].control.get();
        Variant blocks, bytes;
        // A component that throws still gets its line, made from what the two variants hold by
        // then. If the first call throws, the second is not made.
        try {
            callMethod(w, DISPID_KUV_GETALLOCHEAPBL, &blocks);
            callMethod(w, DISPID_KUV_GETALLOCHEAPSZ, &bytes);
        } catch (...) {
        }
        kfAddTextToFileW(path, line(progId, blocks.toInt(), bytes.toInt()));
    }
    const auto own = hostHeapCounters ? hostHeapCounters() : std::pair<std::int32_t, std::int32_t>{0, 0};
    kfAddTextToFileW(path, line(QStringLiteral("KuvView.exe"), own.first, own.second));
    messageBox(widget(), LoadTranslatedString(IDS_HEAP_DUMP_DONE) + QLatin1Char('\n') + path,
               LoadTranslatedString(IDS_HEAP_DUMP_CAPTION), MB_OK);
}

// ---- component lists -----------------------------------------------------------------------------------------

namespace {

// Offers every live component but `self` to a script or assistant component (dispatch id 1:
// window, caption, dispatch), after clearing its list; a design record whose operator
// twin lives is offered through the twin. An assistant (skipBlocks) is offered the
// components of its page without group boxes, each with its meDispatch.
void offerNeighbours(CCommon& c, Control* target, std::int32_t self, bool skipBlocks, HWND pageDesign = 0,
                     HWND pageOperate = 0) {
    // Window 0 with an empty caption and no dispatch tells the target to empty its list, so wiring
    // it again does not add to the old entries.
    try {
        callMethod(target, 1, nullptr, std::int32_t(0), QString(), static_cast<IDispatch*>(nullptr));
    } catch (...) {
    }
    for (std::size_t i = 0; i < c.m_components.size(); ++i) {
        // With self at -1 no index matches, and the target may be offered itself.
        if (std::int32_t(i) == self) continue;
        // Holds a reference for the whole turn, since the calls below run component code that
        // could release the control.
        ComPtr<Control> w(c.GetLiveComponentWnd(std::int32_t(i)));
        const ComponentInfo& r = c.m_components[i];
        if (!w || r.progId == QLatin1String("Kuv.KuvConnLink.1")) continue;
        if (skipBlocks && (r.progId == QLatin1String("Kuv.BlockCtrl.1") || r.isGroupBox())) continue;
        // The page filter applies to assistants only, and only when a design window was given.
        // Both views of the page are accepted.
        if (skipBlocks && pageDesign && r.view != pageDesign && r.view != pageOperate) continue;
        // Keeps a component with two views from being offered twice: the design record steps back
        // while its operator twin has a live window.
        if (!r.isOperatorView && IsLiveWindow(r.twin.get())) continue;
        Variant caption;
        getProperty(w.get(), DISPID_KUV_CAPTION, &caption);
        const QString text = caption.toString();
        // An empty caption or "-.-" leaves the component out of the list.
        if (text == QLatin1String("-.-") || text.isEmpty()) continue;
        // A script gets the control's own dispatch. An assistant gets the one the component hands
        // out as a property, and a component that gives none is left out. The variant keeps that
        // pointer alive during the call.
        IDispatch* d = static_cast<IDispatch*>(w.get());
        Variant me;
        if (skipBlocks) {
            getProperty(w.get(), DISPID_KUV_MEDISPATCH, &me);
            d = me.vt() == VT_DISPATCH ? me.dispatch() : nullptr;
            if (!d) continue;
        }
        try {
            callMethod(target, 1, nullptr, std::int32_t(w->hwnd()), text, d);
        } catch (...) {
        }
    }
}

} // namespace

void CBasic::WireScriptComponent(std::int32_t index) {
    ComPtr<Control> script(GetComponentWnd(index));
    if (script) offerNeighbours(common(), script.get(), -1, false);   // itself included, as at run start
}

void CBasic::WireAssistantComponent(std::int32_t index) {
    ComPtr<Control> assistant(GetComponentWnd(index));
    if (!assistant) return;
    // If no page record matches, only this view's window is used for the filter. Otherwise both
    // windows of the page are taken, whichever of the two views makes the call.
    HWND design = hwnd(), operate = 0;
    for (const PageInfo& p : common().m_pages)
        if (p.design == hwnd() || p.operate == hwnd()) {
            design = p.design;
            operate = p.operate;
        }
    offerNeighbours(common(), assistant.get(), index, true, design, operate);
}

// Rebuilds the partner list of one inter-page link. Partners are looked for on all pages, and only
// links of the opposite direction are offered.
void CBasic::WireExternalConnect(std::int32_t index) {
    CCommon& c = common();
    ComPtr<Control> self(GetComponentWnd(index));
    if (!self) return;
    // Reads the direction flag from property 2. A failed read is swallowed and leaves an empty
    // variant to be converted.
    auto receiver = [](Control* w) {
        Variant v;
        try {
            getProperty(w, 2, &v);
        } catch (...) {
        }
        return v.toBool();
    };
    try {
        callMethod(self.get(), 1, nullptr, std::int32_t(0), QString());
    } catch (...) {
    }
    const bool own = receiver(self.get());
    for (std::size_t i = 0; i < c.m_components.size(); ++i) {
        ComPtr<Control> w(c.GetLiveComponentWnd(std::int32_t(i)));
        const ComponentInfo& r = c.m_components[i];
        if (!w || std::int32_t(i) == index || r.progId != QLatin1String("Kuv.ExternalConnect.1")) continue;
        // Two receivers or two senders cannot be partners: a receiver is offered only those whose
        // flag is false, and the reverse.
        if (receiver(w.get()) == own) continue;
        Variant caption;
        getProperty(w.get(), DISPID_KUV_CAPTION, &caption);
        try {
            callMethod(self.get(), 1, nullptr, std::int32_t(w->hwnd()), caption.toString());
        } catch (...) {
        }
    }
}

// ---- the operator page's frames ---------------------------------------------------------------------------

void CBasic::DrawSelectionFrames(QPainter& p) {
    const CCommon& c = common();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    // Marks the first selected component found on this view, not simply the first in the
    // selection, since entries of other views are skipped without using it up.
    bool first = true;
    for (std::uint32_t i : c.m_selection) {
        // The selection holds plain indexes, so one past the end of the records is passed over.
        if (i >= c.m_components.size()) continue;
        const ComponentInfo& r = c.m_components[i];
        if (r.view != hwnd()) continue;
        // The record is in page coordinates; this subtracts the scroll position, so the frame
        // stays on its component when the page is scrolled.
        const HostRect h = PageToClientRect(r.main, true, 0).inflated(1);
        const QRectF R(h.left, h.top, h.width(), h.height());
        // The leading component gets a blue frame and the others a grey one. The top byte of each
        // colour is its opacity, here 0x96, or 150 of 255.
        p.setPen(QPen(argb(first ? 0x96BFDBFFu : 0x96ACACACu), 6));
        p.drawRoundedRect(R.adjusted(-5, -5, 5, 5), 3, 3);
        p.setPen(QPen(argb(first ? 0x4600A2E8u : 0x32141414u), 1));
        p.drawRoundedRect(R.adjusted(-9, -9, 9, 9), 3, 3);
        if (first) p.drawRect(R.adjusted(-9, -9, 9, 9));
        // The small grip marks appear only when a single component is selected.
        if (first && c.m_selection.size() == 1) {
            p.setPen(QPen(argb(0xFF7F7F7Fu), 1));
            std::vector<QPointF> marks = {R.topLeft(), R.topRight(), R.bottomLeft(), R.bottomRight()};
            // The corners are marked in any case; the middles of the edges are added only on a
            // side longer than 25 pixels, where there is room between the corners.
            if (R.width() > 25) marks.insert(marks.end(), {QPointF(R.center().x(), R.top()), QPointF(R.center().x(), R.bottom())});
            if (R.height() > 25) marks.insert(marks.end(), {QPointF(R.left(), R.center().y()), QPointF(R.right(), R.center().y())});
            for (const QPointF& m : marks) p.drawRect(QRectF(m - QPointF(1, 1), QSizeF(2, 2)));
        }
        first = false;
    }
    p.restore();
}

} // namespace kuv
