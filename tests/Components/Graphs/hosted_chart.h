#pragma once
// What the tests of the graph components share: a hosted chart control's
// journal as readable call texts, and the first drawing of a component.
#include <ControlJournal.h>

#include <kuv/window.h>

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdlib>

#include <vector>

namespace kuv::test {

// One argument: numbers by their value ("%g"), texts quoted, addresses as "@".
inline QString argText(const Variant& v) {
    switch (v.vt()) {
    case VT_INT_PTR: return QStringLiteral("@");
    case VT_BSTR: return u'"' + v.toString() + u'"';
    case VT_BOOL: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: return QString::number(v.toDouble(), 'g', 10);
    }
}

// "id(a,b)" for a method, "id=v" for a put, "id?" for a get.
inline QString callText(const JournalEntry& e) {
    if (e.kind == DISPATCH_PROPERTYPUT) return QString::number(e.id) + u'=' + argText(e.value());
    if (e.kind == DISPATCH_PROPERTYGET) return QString::number(e.id) + u'?';
    QStringList args;
    for (const Variant& a : e.args) args << argText(a);
    return QString::number(e.id) + u'(' + args.join(u',') + u')';
}

inline QStringList callTexts(const ControlJournal& j, bool withGets = false) {
    QStringList out;
    for (const JournalEntry& e : j.entries())
        if (withGets || e.kind != DISPATCH_PROPERTYGET) out << callText(e);
    return out;
}

// The type of each put in order, for checks of what the host sends.
inline std::vector<VARTYPE> putTypes(const ControlJournal& j) {
    std::vector<VARTYPE> out;
    for (const JournalEntry& e : j.puts()) out.push_back(e.value().vt());
    return out;
}

// Paints a component window now (its first drawing makes a lazily created chart).
inline void paintNow(HWND wnd) {
    if (Window* w = windowFromHandle(wnd); w && w->widget()) w->widget()->repaint();
    processPending();
}

// The component's window as drawn, its hosted chart included. With
// KUV_SCREENSHOT_DIR set the picture is also saved there as <name>.png.
inline QImage grabComponent(HWND wnd, const QString& name) {
    Window* w = windowFromHandle(wnd);
    if (!w || !w->widget()) return {};
    const QImage image = w->widget()->grab().toImage();
    if (const char* dir = std::getenv("KUV_SCREENSHOT_DIR"); dir && *dir)
        image.save(QString::fromLocal8Bit(dir) + u'/' + name + QStringLiteral(".png"));
    return image;
}

// Pixels of the picture within tolerance of a colour (each channel).
inline int pixelsNear(const QImage& image, QColor c, int tolerance = 40) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) <= tolerance && std::abs(p.green() - c.green()) <= tolerance &&
                std::abs(p.blue() - c.blue()) <= tolerance)
                ++n;
        }
    return n;
}

} // namespace kuv::test
