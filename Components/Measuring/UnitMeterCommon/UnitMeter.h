#pragma once
// CKuvUnitMeterBase: the base of the channel meters that attach a unit of
// their own to a measuring program while the project runs. It owns the unit
// wrapper (made as a hidden child on the first attach), sends the owner's
// parameter list through it, routes the unit's result event (controls 1001 to
// 1101) to OnUnitResult and reads one value of the unit's output block.
#include <ChannelPick.h>
#include <ComponentModule.h>
#include <Units.h>

#include <QStringList>

#include <functional>

namespace kuv {

// The unit wrapper: SendParams runs the owner's list, and only while the unit
// was attached and its control exists.
class MeterUnit : public CsetParamS {
public:
    std::function<void(MeterUnit&)> sendList;

protected:
    void SendParamList() override {
        if (sendList) sendList(*this);
    }
};

// One value of the unit's output block.
struct UnitReading {
    std::int32_t count = 0;
    float value = 0;
    std::int32_t kind = 0;   // the last long: a state or a kind
};

class CKuvUnitMeterBase : public CKuvBasicOle, public IEventSink {
public:
    static constexpr int kFirstUnitId = 1001;
    static constexpr int kLastUnitId = 1101;

    CKuvUnitMeterBase();
    void OnClose() override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

    // Called on the unit's event 1.
    virtual void OnUnitResult() {}

    // The "Activate" property: on/off of the results, -1 or 0 as set, any number from an input.
    bool GetActivate() const { return m_nActive != 0; }
    void SetActivate(bool v) {
        m_nActive = v ? -1 : 0;
        SetModifiedFlag();
    }

    MeterUnit m_unit;
    std::int32_t m_nActive = 1;

protected:
    // The window with the numbered caption, connected to the data server; -1 when it failed.
    int CreateMeter(const QString& title);
    // The unit name and parent, set at creation.
    void SetUpUnit(const QString& unitName);
    // Attaches at run, detaches at design; true when attached.
    bool AttachUnit(bool run) { return m_unit.Attach(run ? 1 : 0) != 0; }
    bool UnitCreated() const { return m_unit.isWindow(); }
    // GetState with room for one value; false when the call did not answer 0.
    bool ReadUnit(UnitReading* out);
    // ReadUnit, and false too while muted or, when a channel name is given, while it is empty.
    bool ReadWhileActive(UnitReading* out, const QString* channelName = nullptr);
    // SetParam only while the unit was attached and its control exists.
    void SendParam(std::int32_t index, double value);

    // The service mode message runs the unit with its word when set.
    bool m_serviceModeRunsUnit = false;

    // A channel text on a channel input: Empty when nothing is selected, NotFound
    // for a name the pushed list lacks, else Found with the position and the
    // name (when asked for) taken.
    enum class ChannelText { Empty, NotFound, Found };
    ChannelText TakeChannel(const QString& text, std::int32_t& position, QString* name, int slot = 0);
    // A stored position the pushed list does not reach becomes 0, with the
    // list's first name when asked for and the list is not empty.
    void KeepInList(std::int32_t& position, QString* name = nullptr) const;
    // "<prefix> <source>", source filled from the first pushed channel when empty.
    QString PrefixedName(const QString& prefix, QString& source) const;
    // The name and ";" on the contact with the identifier of the pushed channel
    // of that name, else id as it was; id keeps what went out.
    void AnnounceChannel(std::int32_t contact, const QString& name, std::int32_t& id, std::int32_t type = VT_KUV_LONG);

    // The channel of the text's first name (SelectChannelsByName for the
    // slot as the base keeps it, then the pick): nothing for an unknown name.
    PickedChannel PickByName(const QString& text, int slot = 0);
    // The identifier of the last pushed channel named exactly so; fallback when none.
    std::int32_t IdOfExactName(const QString& name, std::int32_t fallback) const;
    // The name of the first pushed channel when name is empty and the list is not.
    void FillFromFirstChannel(QString& name) const;
    // A float on an output: value event and RefreshData to the partners (type 1, the help string).
    void SendValue(std::int32_t contact, float value) { SendFloat(contact, value); }
};

// "0.1 ", "1 ", "10 " followed by the word for seconds; another index is reset to 1.
QString AverageText(std::int32_t& index, const QString& seconds);
// "0.1 " gives 0, else "1 " gives 1, else "10 " gives 2, else 1.
std::int32_t AverageIndex(const QString& text);
// The index of the exact text in the list; fallback when absent.
std::int32_t IndexOfExact(const QStringList& list, const QString& text, std::int32_t fallback = 0);

} // namespace kuv

// A meter's module with its type-library version (its version word's high half) and string table:
//   KUV_METER_MODULE(Class, "KuvName", "{clsid}", "{libid}", "Kuv.Name.1", "Имя", 3, {{3, "сек"}})
#define KUV_METER_MODULE(Class, Name, Clsid, Libid, ProgId, DisplayName, LibMajor, ...)                        \
    KUV_MODULE_DEFINITION() {                                                                              \
        static const ::kuv::ModuleDefinition def = [] {                                                    \
            ::kuv::ModuleDefinition d = ::kuv::componentModule(                                            \
                QStringLiteral(Name), Libid,                                                               \
                ::kuv::componentClass<Class>(Clsid, QStringLiteral(ProgId), QStringLiteral(DisplayName), 1, 0, \
                                             QStringLiteral(Name)),                                        \
                __VA_ARGS__);                                                                              \
            d.libMajor = LibMajor;                                                                         \
            d.libMinor = 0;                                                                                \
            return d;                                                                                      \
        }();                                                                                               \
        return def;                                                                                        \
    }
