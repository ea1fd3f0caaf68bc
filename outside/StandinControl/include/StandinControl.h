#pragma once
// What the stand-in controls share: one class factory and its registration, the
// count of live instances, a journal of every dispatch call (calls from other
// threads run on the window's thread, where the journal lives), and repainting.
#include <ControlJournal.h>

#include <kuv/control.h>
#include <kuv/registry.h>

#include <QString>

#include <algorithm>
#include <atomic>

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
        m_journal.record(id, flags, params);
        return Dispatchable::Invoke(id, flags, params, result, excep);
    }

    const ControlJournal& journal() const { return m_journal; }
    void clearJournal() { m_journal.clear(); }

protected:
    StandinControl() { ++s_live; }
    ~StandinControl() override { --s_live; }

    // Marks the whole window for painting (nothing without a window).
    void repaint() {
        if (hwnd()) InvalidateRect(hwnd(), nullptr, false);
    }

private:
    ControlJournal m_journal;
    static inline std::atomic<int> s_live{0};
};

} // namespace kuv
