#pragma once
// Wrappers of the unit control: CDUnit (one dispatch call a method), CUnit (its
// control made on demand and attached by name) and CsetParamS (a CUnit with the
// owner's numbered parameters, sent in one go).
//
// A wrapper without a control window answers -101 (-101.0 for doubles) and
// leaves its out-arguments untouched. Calls may come from any thread; they run
// on the control's thread.
#include <ControlWrapper.h>

#include <QByteArray>
#include <QString>

#include <vector>

namespace kuv {

class CDUnit : public ControlWrapper {
public:
    static const CLSID& classId();

    // Creates the unit control as a child of parent; its events go to sink under id.
    virtual bool Create(const QString& windowName, DWORD style, const QRect& rect, HWND parent, int id,
                        IEventSink* sink = nullptr);
    // A hidden child (WS_CHILD, empty rectangle, no name).
    bool Create(HWND parent, int id, IEventSink* sink = nullptr) {
        return Create(QString(), WS_CHILD, QRect(), parent, id, sink);
    }
    std::int32_t Detach();                                                     // 1
    // 5: the unit's output block; the unit decides how many floats it writes.
    std::int32_t GetState(std::int32_t* count, float* values, std::int32_t* status);
    // The same, writing at most capacity floats.
    std::int32_t GetState(std::int32_t* count, float* values, std::int32_t* status, std::int32_t capacity);
    std::int32_t Attach(const QString& unitName);                              // 7: 0 = attached
    std::int32_t SetParam(std::int32_t index, double value);                   // 8
    std::int32_t SetParamDouble(std::int32_t index, double value) { return SetParam(index, value); }
    std::int32_t Run(std::int16_t flag);                                       // 12
    std::int32_t SetServiceMode(std::int16_t on) { return Run(on); }
    double GetWorkState();                                                     // 17: -2 = not working
    double GetRunState() { return GetWorkState(); }
    std::int32_t SetParamAnsi(std::int32_t index, const char* text);           // 23
    std::int32_t SetParamAnsi(std::int32_t index, const QString& text);        // in the ANSI code page
    std::int32_t SetParamString(std::int32_t index, const QString& text, double value = 0.0);   // 28
};

// A CDUnit that creates its control on the first Attach(1) as a hidden child
// of the parent with id 1001 + the module's unit count.
class CUnit : public CDUnit {
public:
    using CDUnit::Attach;
    // 1: create (once) and attach to the unit name, TRUE when the unit answered 0;
    // 0: detach; other modes: nothing. Every mode-1 call raises the module's
    // unit count, every mode-0 call lowers it (not below 0).
    BOOL Attach(int mode);
    void SetParent(HWND parent, IEventSink* sink = nullptr) {
        m_hParent = parent;
        m_pSink = sink;
    }
    void SetUnitName(const QString& name) { m_sUnitName = name; }
    bool IsAttached() const { return m_pAttached != nullptr && isWindow(); }
    // The id its control was made with (0 before the first Attach(1)); the
    // owner's sink gets the control's events under it.
    std::int32_t ControlId() const { return m_nControlId; }

    // The module's count of attach attempts less detaches.
    static std::int32_t UnitCount();

    bool m_bCreated = false;
    CUnit* m_pAttached = nullptr;    // set by an attach that reached the control
    HWND m_hParent = 0;
    std::int32_t m_nControlId = 0;
    IEventSink* m_pSink = nullptr;   // receives the control's events (the owner)
    QString m_sUnitName;
};

// A CUnit with the owner's parameters. The owner either keeps them here
// (SetField, sent in the order first set) or overrides SendParamList.
class CsetParamS : public CUnit {
public:
    struct Field {
        std::int32_t number;
        double value;
    };
    // Sends every parameter when attached and the control exists; false otherwise.
    bool SendAllParams();
    bool SendParams() { return SendAllParams(); }
    // Stores a field; while attached it is also sent at once.
    void SetField(std::int32_t number, double value, bool sendNow = true);
    double FieldValue(std::int32_t number, double def = 0) const;
    const std::vector<Field>& Fields() const { return m_fields; }

protected:
    virtual void SendParamList();
    std::vector<Field> m_fields;
};

} // namespace kuv
