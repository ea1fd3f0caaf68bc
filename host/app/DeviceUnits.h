#pragma once
// The bridge to the outside measuring programs. Filter and formula channels
// register with their units when they are created; the front-end components
// of the other programs register records through their events. At run start
// every program gets its records through its unit control, settings are
// forwarded while running, results go back to the component that owns the
// record and a lost connection makes the program start again with everything.
// Everything here runs on the main thread.
#include <UnitCln.h>
#include <Units.h>

#include <kuv/events.h>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace kuv {

class CDeviceUnits {
public:
    enum Program : int { VoltmeterDC, VoltmeterAC, Wattmeter, Vibrometer, Synchronization, Spectrum, Tensometer, kPrograms };

    // Control ids of the hidden unit controls (creation order 33998, 33997,
    // 33990, 33995, 33994, 33993, 33992, 33991, 33988).
    static constexpr int kFilterId = 33998, kFormulaId = 33997, kVoltmeterDCId = 33995, kVoltmeterACId = 33993,
                         kWattmeterId = 33990, kVibrometerId = 33994, kSynchronizationId = 33992,
                         kSpectrumId = 33991, kTensometerId = 33988;
    static int ControlIdOf(Program p);
    // The program a control id belongs to; -1 for the filter and formula units and other ids.
    static int ProgramOf(int controlId);
    static QString ProgramName(Program p);
    static QString Label(Program p);

    struct FilterRecord {
        std::int32_t identifier = 0;
        QString name = QStringLiteral("Filter");     // field 0
        std::int32_t longs[2] = {0, 0};              // fields 1, 2
        float floats[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // fields 4, 6, 8, 10
        float last = 0.1f;                           // field 11
        std::uint8_t flags[4] = {0, 0, 0, 0};        // fields 3, 5, 7, 9
    };
    struct FormulaRecord {
        std::int32_t identifier = 0;
        QString text0, text1;                        // fields 0, 1
        float f2 = 1000.0f, f3 = 0.001f;             // fields 2, 3
        QString text4 = QStringLiteral("0");         // field 4
        float f5 = 0.001f, f6 = 100.0f;              // fields 5, 6
    };
    // A record of a measuring program: its owner and the parameters by number.
    struct Record {
        std::int32_t instance = 0;
        std::int32_t window = 0;
        std::map<std::int32_t, double> numbers;
        std::map<std::int32_t, QString> texts;
        double number(std::int32_t p) const;
        QString text(std::int32_t p) const;
    };
    // The key of the spectrum record's enable flag (sent as parameter 255 or 127).
    static constexpr std::int32_t kSpectrumEnable = 255;

    CDeviceUnits();
    ~CDeviceUnits();

    // Creates the nine hidden controls as children of parent in the fixed
    // order; the first that fails ends it (false, *failedId).
    bool Create(HWND parent, IEventSink* sink, int* failedId);
    void Destroy();
    CDUnit& filterUnit() { return m_filterUnit; }
    CDUnit& formulaUnit() { return m_formulaUnit; }
    CDUnit& vibrometerUnit() { return m_vibrometerUnit; }
    CDUnitCln& client(Program p);

    // Whether a project runs (settings are forwarded only then).
    std::function<bool()> isRunning;
    // A message-log line.
    std::function<void(std::int32_t kind, std::uint32_t code, const QString& text)> log;

    // ---- filter and formula units -------------------------------------------------------------
    // mode 0 add, 1 remove, 2 send one field.
    void UpdateFilterUnit(std::int32_t identifier, int mode, int field);
    void UpdateFormulaUnit(std::int32_t identifier, int mode, int field);
    void SendFilterRecord(int n);
    void SendFormulaRecord(int n);
    // Events 155 and 160: one field of every record with the identifier.
    std::int32_t OnFilterParamChanged(std::int32_t identifier, std::int32_t field, float x, const QString& t);
    void OnFormulaParamChanged(std::int32_t identifier, std::int32_t field, float x, const QString& t);
    const std::vector<FilterRecord>& filters() const { return m_filters; }
    std::vector<FormulaRecord> formulas() const;

    // ---- the measuring programs ----------------------------------------------------------------
    // A registration event (165, 168, 173, 179, 183, 198, 217): appends a record.
    void Register(Program p, std::int32_t window, std::int32_t instance);
    // A setting event of 166-235 with (record index, value); false when the event is none.
    // With the sender's window, a record index that names another window's record
    // is replaced by the position of the sender's own record.
    bool OnSettingEvent(DISPID event, std::int32_t index, const Variant& value, std::int32_t window = 0);
    // The program of a registration event; -1 when the event is none.
    static int RegistrationProgram(DISPID event);
    const std::vector<Record>& records(Program p) const { return m_records[p]; }

    // Run start and stop.
    void ConfigureDeviceUnits();
    void StopDeviceUnits();
    void SendTensometerRecord(const Record& r);
    // After every channel-list push: the DC voltmeters' parameter 0 again.
    void ResendDcMeterRecords();

    // Events of the unit controls (1 a result, 2 the connection lost).
    void OnUnitEvent(int controlId, DISPID id, DispParams& params);
    void OnResult(Program p);
    void OnConnectionLost(int controlId);

    // The project closes: the lists go, the filter and formula units are detached.
    void Clear();

private:
    void sendFilterField(int n, int field);
    void sendFormulaField(int n, int field);
    void configure(Program p, bool restart);
    void sendRecords(Program p, bool restart);
    bool callComponent(std::int32_t window, DISPID id, std::vector<Variant> args);

    CDUnit m_filterUnit, m_formulaUnit, m_vibrometerUnit;
    CDUnitCln m_clients[kPrograms];    // the UnitCln programs by Program (Vibrometer unused)
    CUnitResult m_results[kPrograms];
    std::vector<FilterRecord> m_filters;
    mutable std::mutex m_formulaLock;
    std::vector<FormulaRecord> m_formulas;
    std::vector<Record> m_records[kPrograms];
};

} // namespace kuv
