#pragma once
// The command-record device components (S66 generator, Sx3 digital port, Sx8
// indicator, S88 relays): while the project runs, a 100 ms timer looks for the
// device by serial number and type in the sensor table of "MyDataS00" and puts
// one command record with the whole parameter block into the queue of its
// network device when the device is first found and after every change. Only
// the operate-view instance writes to the device. A record that could not be
// put (full queue, network index outside the queues) stays due and is tried
// again on the next tick.
#include <KuvBasicOle.h>
#include <SensorCommands.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace kuv {

struct CommandFamily {
    const char* blockTitle;
    const char* captionBase;
    // Accepted device types and the parameter address each gets (-1: none known,
    // nothing is written to such a device).
    std::vector<std::pair<std::int32_t, std::int32_t>> types;
};

class CKuvCommandRecordCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    explicit CKuvCommandRecordCtrl(const CommandFamily& family);
    ~CKuvCommandRecordCtrl() override;

    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void OnClose() override;

    QString GetSerialNumber() const;
    void SetSerialNumber(const QString& text);

    static constexpr std::uintptr_t kTimer = 1;
    static constexpr UINT kPeriodMs = 100;

    // |s - v| > 5e-5·|s + v| in single precision.
    static bool floatChanged(float stored, float value);

    // The last write's outcome (tests and diagnostics).
    sensornet::CommandWrite lastWrite() const { return m_lastWrite; }

protected:
    virtual void AddDeviceContacts() = 0;
    // The parameter words in the order of the record.
    virtual std::vector<std::int32_t> CommandWords() const = 0;
    // After a record a change made was put into the queue.
    virtual void AfterChangeWritten() {}
    // A stored float property: the change test, the changed flag while running, modified.
    void SetFloatProperty(float& member, float value);
    // A stored long: when it differs; the changed flag while running; modified.
    void SetLongProperty(std::int32_t& member, std::int32_t value);
    // From a contact: stores under the test and sets the changed flag whether running or not.
    void ReceiveFloat(float& member, float value);
    void ReceiveLong(std::int32_t& member, std::int32_t value);

    const CommandFamily& m_family;
    std::uint64_t m_serial = 0;
    bool m_found = false;
    std::int32_t m_paramAddress = -1;
    bool m_changed = false;

private:
    void OpenMapping();
    bool Write(int sensor);

    sensornet::SensorNetMemory m_mem;
    sensornet::CommandWrite m_lastWrite = sensornet::CommandWrite::NoSegment;
    bool m_timerOn = false;
    std::vector<std::int32_t> m_types;
};

} // namespace kuv
