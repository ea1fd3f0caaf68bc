#pragma once
// The device-access library KADC as the acquisition components use it: the
// library loaded by name once per module, the two device probes, the identity
// of a found device and the device menu.
//
// A missing library gives no device: every call answers KADC_ERR_NO_DEVICE
// (KOpen included); a missing symbol makes only that call answer
// KADC_ERR_NOT_SUPPORTED. Outputs are never written then.
//
// Where the library is looked for, first found wins:
//   1. the environment variable KUV_KADC_LIBRARY (a path; tests set it);
//   2. the setting "Kuv\KuvView" value "KadcLibrary" (a path);
//   3. libkadc.so next to the module that holds this code;
//   4. libkadc.so in the build's library folder;
//   5. libkadc.so by the system's search.
#include <Kadc.h>

#include <kuv/commdlg.h>
#include <kuv/types.h>

#include <QPoint>
#include <kuv/eventlog.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace kuv::kadc {

// The library's entry points, each a member of the same name; calls go
// through the loaded symbols.
class KadcLibrary {
public:
    // Loads from the places above.
    KadcLibrary();
    // Loads exactly this path (empty = load nothing: no device).
    explicit KadcLibrary(const QString& path);
    ~KadcLibrary();
    KadcLibrary(const KadcLibrary&) = delete;
    KadcLibrary& operator=(const KadcLibrary&) = delete;

    bool isLoaded() const { return m_handle != nullptr; }
    const QString& path() const { return m_path; }    // the file loaded
    const QString& error() const { return m_error; }  // why nothing was loaded
    // Symbols the library lacks.
    const QStringList& missingSymbols() const { return m_missing; }

    std::int32_t KOpen(std::int32_t t, std::int32_t n);
    std::int32_t KClose(std::int32_t t, std::int32_t n);
    std::int32_t KGetNameDevice(std::int32_t t, std::int32_t n, char* buffer, std::int32_t size);
    std::int32_t KGetSerialNumberDSP(std::int32_t t, std::int32_t n, std::int32_t* v);
    std::int32_t KGetRevisionDSP(std::int32_t t, std::int32_t n, std::int32_t* v);
    std::int32_t KGetEnableADC(std::int32_t t, std::int32_t n, std::int32_t* v);
    std::int32_t KGetEnableDAC(std::int32_t t, std::int32_t n, std::int32_t* v);
    std::int32_t KGetQuantityChannelADC(std::int32_t t, std::int32_t n, std::int32_t* v);
    std::int32_t KGetQuantityChannelDAC(std::int32_t t, std::int32_t n, std::int32_t* v);
    std::int32_t KGetBitsADC(std::int32_t t, std::int32_t n, std::int32_t* v);
    std::int32_t KGetBitsDAC(std::int32_t t, std::int32_t n, std::int32_t* v);
    std::int32_t KGetListFreqADC(std::int32_t t, std::int32_t n, std::int32_t mode, double* v);
    std::int32_t KGetListFreqDAC(std::int32_t t, std::int32_t n, std::int32_t mode, double* v);
    std::int32_t KGetListInputGainAdc(std::int32_t t, std::int32_t n, std::int32_t mode, double* v);
    std::int32_t KGetFreqADC(std::int32_t t, std::int32_t n, double* v);
    std::int32_t KGetFreqDAC(std::int32_t t, std::int32_t n, double* v);
    std::int32_t KSetFreqADC(std::int32_t t, std::int32_t n, double rate, double* taken);
    std::int32_t KSetFreqDAC(std::int32_t t, std::int32_t n, double rate, double* taken);
    std::int32_t KGetInputGainAdc(std::int32_t t, std::int32_t n, std::int32_t ch, double* v);
    std::int32_t KSetInputGainAdc(std::int32_t t, std::int32_t n, std::int32_t ch, double gain, double* taken);
    std::int32_t KGetInputADC(std::int32_t t, std::int32_t n, std::int32_t ch, std::int32_t* v);
    std::int32_t KGetAttenDAC(std::int32_t t, std::int32_t n, std::int32_t ch, double* v);
    std::int32_t KSetAttenDAC(std::int32_t t, std::int32_t n, std::int32_t ch, double atten, double* taken);
    std::int32_t KFindSoftAtten(std::int32_t t, std::int32_t n, std::int32_t* v);
    std::int32_t KFindHCPADC(std::int32_t t, std::int32_t n, std::int32_t* v);
    std::int32_t KGetCalibrDataADC(std::int32_t t, std::int32_t n, std::int32_t ch, double* factor, double* offset);
    std::int32_t KGetCalibrDataDAC(std::int32_t t, std::int32_t n, std::int32_t ch, double* factor, double* offset);
    std::int32_t KSetCalibrDataADC(std::int32_t t, std::int32_t n, std::int32_t ch, double factor, double offset);
    std::int32_t KSetCalibrDataDAC(std::int32_t t, std::int32_t n, std::int32_t ch, double factor, double offset);
    std::int32_t KSaveCalibrData(std::int32_t t, std::int32_t n);
    std::int32_t KSetDefaultCalibrData(std::int32_t t, std::int32_t n);
    std::int32_t KSendCommand(std::int32_t t, std::int32_t n, void* packet, std::int32_t* size);
    std::int32_t KReceiveCommand(std::int32_t t, std::int32_t n, void* packet, std::int32_t* size);
    std::int32_t KExclusive1Open(std::int32_t t, std::int32_t n);
    std::int32_t KExclusive1Close(std::int32_t t, std::int32_t n);
    std::int32_t KWriteUART(std::int32_t t, std::int32_t n, char* buffer, std::int32_t* count);
    std::int32_t KReadFromUART(std::int32_t t, std::int32_t n, char* buffer, std::int32_t* count);
    std::int32_t KSwitchUART(std::int32_t t, std::int32_t n, std::int32_t on, std::int32_t flags);
    std::int32_t KResetAM(std::int32_t t, std::int32_t n);
    std::int32_t KReadUT(std::int32_t t, std::int32_t n, float* u1, float* u2, float* u3, float* u4, float* temp);
    std::int32_t KGetInfo(std::int32_t t, std::int32_t n, void* buffer);
    std::int32_t KSetRegistratorMode(std::int32_t t, std::int32_t n);

    struct Symbols;

private:
    void load(const QString& path);
    void* m_handle = nullptr;
    std::unique_ptr<Symbols> m_sym;
    QString m_path;
    QString m_error;
    QStringList m_missing;
};

// The module's library, loaded on first use and kept for the module's life.
KadcLibrary& library();
// Tests: replaces the module's library by one loaded from path (empty = none).
void reloadLibrary(const QString& path);
// Tests: reloads from the usual places (after KUV_KADC_LIBRARY changed).
void reloadLibrary();

// RAII open of one device: closes in the destructor when the open succeeded.
class KadcOpen {
public:
    KadcOpen(KadcLibrary& lib, std::int32_t type, std::int32_t number);
    ~KadcOpen();
    KadcOpen(const KadcOpen&) = delete;
    KadcOpen& operator=(const KadcOpen&) = delete;
    bool ok() const { return m_result == KADC_OK; }
    std::int32_t result() const { return m_result; }
    // Closes now (once); returns KClose's result (0 when not open).
    std::int32_t close();

private:
    KadcLibrary& m_lib;
    std::int32_t m_type, m_number, m_result;
    bool m_open;
};

// The identity of a device that opened.
struct KadcDeviceId {
    std::int32_t type = 0;
    std::int32_t number = 0;
    QString name;            // the 16 name bytes in the ANSI code page, up to the first 0
    std::int32_t serial = 0; // 0 when the library delivered none
    QString display;         // name + " №" + serial
};

// Name bytes (at most 16, up to the first zero byte) in the ANSI code page.
QString decodeDeviceName(const char* bytes, int size = KADC_NAME_SIZE);
// name + separator + serial in decimal ("Kuv №12"; the modem and D24 use " № ").
QString deviceDisplayText(const QString& name, std::int32_t serial, const QString& separator = QStringLiteral(" №"));

// Called for each device that opened, after its name and serial are read and
// before KClose, so a component can read more while the device is open.
using DeviceReader = std::function<void(KadcLibrary& lib, const KadcDeviceId& id)>;

constexpr std::int32_t kProbeLastNumber = 136;
constexpr std::int32_t kProbeCalibrationFirstType = 14;
constexpr std::int32_t kProbeCalibrationLastNumber = 130;

// Full probe: types firstType..19, numbers 0..lastNumber; an absence below 66
// jumps to 67. Ordered by type, then number.
std::vector<KadcDeviceId> ProbeKadcDevices(std::int32_t firstType = 0, std::int32_t lastNumber = kProbeLastNumber,
                                           const DeviceReader& reader = {}, KadcLibrary& lib = library());
// Single-type probe: numbers 0..9 of one type, stopping at the first absent
// number; every device is closed again. Position = device number.
std::vector<KadcDeviceId> ProbeKadcType(std::int32_t type, const DeviceReader& reader = {},
                                        KadcLibrary& lib = library());
QStringList displayTexts(const std::vector<KadcDeviceId>& ids);

// A probed device as the modem and the D24 list it: its name "name № serial".
struct ListedDevice {
    std::int32_t type = 0;
    std::int32_t number = 0;
    QString name;
};
// The full probe as that list.
std::vector<ListedDevice> ProbeListedDevices();
// The device at a list position, or null when the position names none.
template <class Device>
const Device* deviceAt(const std::vector<Device>& devices, std::int32_t index) {
    if (index < 0 || std::size_t(index) >= devices.size()) return nullptr;
    return &devices[std::size_t(index)];
}

// A selected list position after a probe: at or past the end -> last, then
// negative -> 0.
std::int32_t clampDeviceIndex(std::int32_t index, std::size_t count);

// Why the device at a list position cannot be used, as the user is told it (empty when
// it can): the library missing, no device found, a position that names none.
QString deviceUnusableReason(const KadcLibrary& lib, std::int32_t index, std::size_t count);

// What the user is told about the device a component works with: one line when a call
// cannot use it (the reason: the library, the position, the open, a refused command),
// nothing more for the same reason, and one line when a call works again. Calls come from
// the window thread.
class DeviceUse {
public:
    explicit DeviceUse(const QString& module);
    // The device at the position when it can be used, else null (and the line).
    template <class Device>
    const Device* at(const QString& who, const std::vector<Device>& devices, std::int32_t index) {
        const QString why = deviceUnusableReason(library(), index, devices.size());
        if (why.isEmpty()) return deviceAt(devices, index);
        m_link.down(who, why);
        return nullptr;
    }
    // Whether the open succeeded; a line when it did not.
    bool opened(const QString& who, const KadcOpen& open);
    // A call the device did not carry out, and why.
    void failed(const QString& who, const QString& why);
    // A call carried out: a line when the device had been unusable.
    void worked(const QString& who);

private:
    LinkReport m_link;
};

// The device menu: one checkable item per device, command ids 1000 + index,
// the current one checked, shown at a screen point. Choosing an item sends
// WM_COMMAND with its id to the owner window (synchronously).
class DeviceMenu {
public:
    static constexpr int kFirstId = 1000;
    DeviceMenu();
    ~DeviceMenu();
    // Builds the menu (object name objectName) and pops it up at screen point at.
    void show(HWND owner, const QStringList& items, int current, const QPoint& at,
              const QString& objectName = QStringLiteral("KadcDeviceMenu"));
    // Builds without showing (tests and callers that place it themselves).
    QMenu* build(HWND owner, const QStringList& items, int current,
                 const QString& objectName = QStringLiteral("KadcDeviceMenu"));
    QMenu* menu() const { return m_menu.get(); }
    void close();
    // The list index of a command id, -1 unless 1000 <= id < 1000 + count.
    static int indexOf(int commandId, int count);

private:
    std::unique_ptr<QMenu> m_menu;
};

// The same menu as a platform popup menu (tests answer it with setPopupMenuAnswerer).
Menu deviceMenu(const QStringList& items, int current);
// Shows it at a point of the page window (a component's bottom-left corner);
// the choice comes back to owner as WM_COMMAND.
void trackDeviceMenu(HWND owner, HWND page, const QPoint& onPage, const QStringList& items, int current);
// A WM_COMMAND of that menu: the chosen list index stored in *index, true;
// false for any other command.
bool takeDeviceChoice(WPARAM command, std::size_t count, std::int32_t* index);
// A component's two device-menu messages: WM_KUV_SHOW_SETTINGS calls show
// (answer 1); a WM_COMMAND of the menu stores the chosen index and calls chosen
// (answer 0). Nothing for any other message.
std::optional<LRESULT> deviceMenuMessage(UINT msg, WPARAM w, std::size_t count, std::int32_t* index,
                                         const std::function<void()>& show, const std::function<void()>& chosen);
// The menu items of a device list (its names).
template <class Device>
QStringList deviceNames(const std::vector<Device>& devices) {
    QStringList items;
    for (const Device& d : devices) items << d.name;
    return items;
}
// Shows it at screen point at and waits for the choice: the list index chosen,
// -1 when nothing (or no valid item) was chosen. Nothing is sent to the owner.
int chooseDevice(HWND owner, const QStringList& items, int current, const QPoint& at);

} // namespace kuv::kadc
