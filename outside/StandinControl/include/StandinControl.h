#pragma once
// What the stand-in controls share: one class factory and its registration, the
// count of live instances, a journal of every dispatch call (calls from other
// threads run on the window's thread, where the journal lives), repainting,
// placing the window, drawing a face into it or onto an image, copying
// the samples a host passes by address, and reading float arrays.
#include <ControlJournal.h>

#include <kuv/control.h>
#include <kuv/registry.h>
#include <kuv/variant.h>

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>
#include <atomic>
#include <vector>

namespace kuv {

// Creates instances of C under C::classId().
template <class C>
class StandinFactory : public IClassFactory {
public:
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        auto c = makeObject<C>();
        c->setClassId(C::classId());
        *out = c;
        return S_OK;
    }
};

// Makes C creatable in this process by its class id and progId.
template <class C>
void registerStandinClass(const QString& progId) {
    CoRegisterClassObject(C::classId(), makeObject<StandinFactory<C>>().get(), progId);
}

// The base of a stand-in control class C (C derives from StandinControl<C>).
// Exported, so the live count is one variable across the process's libraries.
template <class C>
class KUV_API StandinControl : public Control {
public:
    // The control whose window h is (null for other windows; window thread only).
    static C* fromWindow(HWND h) { return dynamic_cast<C*>(windowFromHandle(h)); }
    // Controls of this class that exist in the process.
    static int liveCount() { return s_live.load(); }

    HRESULT Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep = nullptr) override {
        if (offWindowThread()) {
            HRESULT hr = RPC_E_DISCONNECTED;
            if (!runOnWindowThread(hwnd(), [&] { hr = Invoke(id, flags, params, result, excep); }))
                return RPC_E_DISCONNECTED;
            return hr;
        }
        if (m_journalLimit && m_journal.entries().size() >= m_journalLimit) m_journal.clear();
        m_journal.record(id, flags, params);
        return Dispatchable::Invoke(id, flags, params, result, excep);
    }

    const ControlJournal& journal() const { return m_journal; }
    void clearJournal() { m_journal.clear(); }

protected:
    StandinControl() { ++s_live; }
    ~StandinControl() override { --s_live; }

    // A control called thousands of times a second keeps at most limit calls:
    // its journal starts again empty when that many have come (0: no limit).
    void setJournalLimit(std::size_t limit) { m_journalLimit = limit; }
    // Marks the whole window for painting (nothing without a window).
    void repaint() {
        if (hwnd()) InvalidateRect(hwnd(), nullptr, false);
    }
    // Moves and sizes the window (negative sizes taken as 0).
    void placeWindow(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
        if (hwnd()) MoveWindow(hwnd(), x, y, std::max(0, w), std::max(0, h), true);
    }
    // On WM_PAINT: paint(QPainter&, const QRect& client) over a non-empty client area.
    template <class Paint>
    void paintClient(Paint&& paint) {
        QPainter* p = paintPainter();
        QRect client;
        if (p && GetClientRect(hwnd(), &client) && !client.isEmpty()) paint(*p, client);
    }
    // The face paint(QPainter&, const QRect&) draws, on an image of that size (at least 1 × 1).
    template <class Paint>
    static QImage faceImage(int width, int height, Paint&& paint) {
        QImage img(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        paint(p, QRect(0, 0, img.width(), img.height()));
        return img;
    }

    // The face draw(QPainter&, QSize) draws on an image filled with fill, at size; when
    // that is empty, at the window's client size, or at fallback without one.
    template <class Draw>
    QImage filledFaceImage(QSize size, QSize fallback, const QColor& fill, Draw&& draw) const {
        if (size.isEmpty()) {
            QRect r;
            if (hwnd()) GetClientRect(hwnd(), &r);
            size = r.size().isEmpty() ? fallback : r.size();
        }
        QImage img(size, QImage::Format_ARGB32);
        img.fill(fill);
        QPainter p(&img);
        draw(p, size);
        return img;
    }
    // Copies count floats from data (bounded by 0 and what room is left below max)
    // onto the end of into, which is emptied first unless append.
    static void takeSamples(std::vector<float>& into, Address data, std::int32_t count, bool append, int max) {
        const int n = std::clamp(count, 0, max);
        const float* src = reinterpret_cast<const float*>(data.value);
        if (!append) into.clear();
        if (src && n > 0) {
            const std::size_t room = std::size_t(max) - std::min(into.size(), std::size_t(max));
            into.insert(into.end(), src, src + std::min<std::size_t>(std::size_t(n), room));
        }
    }

private:
    ControlJournal m_journal;
    std::size_t m_journalLimit = 0;
    static inline std::atomic<int> s_live{0};
};

inline // The first `limit` values of an array argument, by reference or not: R4 as they
// are, R8 narrowed, other element types through their variant (0 when they do not
// convert); false for an argument that is no array.
bool floatsOfArgument(const Variant& in, std::vector<float>* out, std::size_t limit) {
    const Variant v = in.isByRef() ? in.deref() : in;
    if (!v.isArray() || !v.array()) return false;
    const SafeArray& a = *v.array();
    std::vector<float> values(std::min<std::size_t>(a.count(), limit));
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (a.elementType() == VT_R4) values[i] = a.data<float>()[i];
        else if (a.elementType() == VT_R8) values[i] = float(a.data<double>()[i]);
        else values[i] = a.get(std::uint32_t(i)).toFloat();
    }
    *out = std::move(values);
    return true;
}

} // namespace kuv
