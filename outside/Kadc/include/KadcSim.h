#pragma once
// The simulated devices behind libkadc.so and the control the tests have over
// them: the device table, set modes, the call log, the open balance, fault
// injection and unplugging, and the responder interface through which a device
// answers command packets, UART bytes and the D24 readings.
//
// All of it lives in libkadc.so; a test links the library (or loads it) and
// drives the same state that the components reach through dlopen. Every
// function locks the library's one (recursive) mutex, so responders may call
// back into this API from their hooks.
#include "Kadc.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#define KADCSIM_API __attribute__((visibility("default")))

namespace kadcsim {

// How a device answers a set of a rate, gain or attenuation.
enum class SetMode {
    Exact,   // takes the value as given
    Nearest, // takes the nearest value of its list (the value itself without a list)
    Never,   // takes half the value: never what was asked (repeat bounds)
};

struct Calibration {
    double factor = 1.0;
    double offset = 0.0;
};

// One packet of the command channel, little-endian fields.
struct KADCSIM_API Packet {
    std::array<std::uint8_t, KADC_PACKET_SIZE> bytes{};

    std::uint16_t u16(std::size_t at) const;
    std::int16_t i16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
    std::uint32_t u32(std::size_t at) const;
    std::int32_t i32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
    void setU16(std::size_t at, std::uint16_t v);
    void setI16(std::size_t at, std::int16_t v) { setU16(at, static_cast<std::uint16_t>(v)); }
    void setU32(std::size_t at, std::uint32_t v);
    void setI32(std::size_t at, std::int32_t v) { setU32(at, static_cast<std::uint32_t>(v)); }
    // Header fields: code at 0, status at 2, length at 4, data from 8.
    std::uint16_t code() const { return u16(0); }
    std::uint16_t status() const { return u16(2); }
    std::int32_t length() const { return i32(4); }
    void setCode(std::uint16_t v) { setU16(0, v); }
    void setStatus(std::uint16_t v) { setU16(2, v); }
    void setLength(std::int32_t v) { setI32(4, v); }
    std::uint8_t* data() { return bytes.data() + 8; }
    const std::uint8_t* data() const { return bytes.data() + 8; }
    static constexpr std::size_t kDataSize = KADC_PACKET_SIZE - 8;
};

// A device's answers beyond the table: command packets, UART bytes, readings.
// One instance per device, made when the device is added (by the kind named in
// its DeviceSpec). Hooks run with the library's mutex held.
class KADCSIM_API Responder {
public:
    virtual ~Responder();
    // A packet arrived by KSendCommand. Push the replies (zero or more) that
    // KReceiveCommand will deliver in order. The result is KSendCommand's.
    virtual std::int32_t command(const Packet& request, std::deque<Packet>& replies);
    // KWriteUART: bytes offered; returns how many were taken (0 = none).
    virtual std::int32_t uartWrite(const std::uint8_t* bytes, std::int32_t count);
    // KReadFromUART: room for count bytes; returns how many were written.
    virtual std::int32_t uartRead(std::uint8_t* bytes, std::int32_t count);
    virtual std::int32_t switchUart(bool on);
    virtual std::int32_t resetModem();
    // KReadUT: fills the five values; the default copies DeviceSpec::ut.
    // Return false to let the table answer.
    virtual bool readUT(float values[5], std::int32_t& result);
    // KGetInfo: fills KADC_INFO_SIZE bytes; false lets the table answer (DeviceSpec::info).
    virtual bool getInfo(std::uint8_t* record, std::int32_t& result);
    virtual std::int32_t registratorMode();
    // The device was opened / closed / unplugged (bookkeeping hooks).
    virtual void opened() {}
    virtual void closed() {}
    virtual void unplugged() {}
};

using ResponderFactory = std::function<std::unique_ptr<Responder>()>;

// Registers a responder kind by name ("d10", "recorder", "modem", "d24" ...).
// A later registration of the same name replaces the earlier one.
KADCSIM_API void registerResponder(const std::string& kind, ResponderFactory factory);
KADCSIM_API bool hasResponderKind(const std::string& kind);

// Static self-registration from a responder's source file:
//   static kadcsim::ResponderRegistration reg("d10", [] { return std::make_unique<D10Responder>(); });
struct KADCSIM_API ResponderRegistration {
    ResponderRegistration(const std::string& kind, ResponderFactory factory);
};

// One simulated device.
struct KADCSIM_API DeviceSpec {
    std::int32_t type = KADC_TYPE_MXX_U2;
    std::int32_t number = 0;
    // Raw 16 name bytes as KGetNameDevice hands them out (need not end with 0).
    std::array<char, KADC_NAME_SIZE> name{};
    std::int32_t serial = 0;
    std::int32_t revision = 1;

    std::int32_t enableAdc = 1;
    std::int32_t enableDac = 1;
    std::int32_t adcChannels = 0;
    std::int32_t dacChannels = 0;
    std::int32_t bitsAdc = 16;
    std::int32_t bitsDac = 16;

    std::vector<double> adcRates;
    std::vector<double> dacRates;
    std::vector<double> gains;
    double adcRate = 0.0;
    double dacRate = 0.0;
    std::vector<double> channelGain;    // per ADC channel (missing entries read 1.0)
    std::vector<std::int32_t> inputOn;  // per ADC channel, nonzero = enabled (missing read 1)
    std::vector<double> atten;          // per DAC channel (missing read 1.0)
    std::int32_t softAtten = 0;
    std::int32_t icp = 0;
    SetMode rateMode = SetMode::Nearest;
    SetMode gainMode = SetMode::Nearest;
    SetMode attenMode = SetMode::Exact;

    std::vector<Calibration> adcCalibration; // per channel (missing read {1, 0})
    std::vector<Calibration> dacCalibration;
    std::vector<Calibration> adcCalibrationDefault;
    std::vector<Calibration> dacCalibrationDefault;
    std::int32_t calibrationSaves = 0; // KSaveCalibrData calls that stored

    std::array<float, 5> ut{};                      // KReadUT without a responder
    std::array<std::uint8_t, KADC_INFO_SIZE> info{}; // KGetInfo without a responder
    bool uartOn = false;
    std::int32_t registratorModeCount = 0;

    // Responder kind (empty = none: commands answer KADC_ERR_NOT_SUPPORTED,
    // UART moves nothing).
    std::string responder;

    // Sets the name bytes from text (cut at 16 bytes, zero-padded).
    void setName(const std::string& text);
    std::string nameText() const; // up to the first zero byte, at most 16
};

// A convenient device of a type with typical lists (rates, gains, channels).
KADCSIM_API DeviceSpec makeDevice(std::int32_t type, std::int32_t number, const std::string& name,
                                  std::int32_t serial);

// ---- the device table --------------------------------------------------------------------
// Forgets every device, the log, the faults and the balance counters.
KADCSIM_API void reset();
// Adds the demo devices (the table KUV_KADC_DEMO starts with): an Mx2, a D21, two D22, a D10,
// an M50 and a D24 (type 19) with fixed readings and GPS synchronised.
KADCSIM_API void loadDemoDevices();
// Adds (or replaces) the device of (spec.type, spec.number) with a fresh responder.
KADCSIM_API void addDevice(const DeviceSpec& spec);
KADCSIM_API bool removeDevice(std::int32_t type, std::int32_t number);
KADCSIM_API std::optional<DeviceSpec> device(std::int32_t type, std::int32_t number);
KADCSIM_API std::vector<DeviceSpec> devices();
// Changes a device in place (false when absent); the responder is kept.
KADCSIM_API bool updateDevice(std::int32_t type, std::int32_t number, const std::function<void(DeviceSpec&)>& change);
// The device's responder (nullptr when none); valid until the device is
// removed or replaced. Use with dynamic_cast to the responder's class.
KADCSIM_API Responder* responder(std::int32_t type, std::int32_t number);

// ---- unplugging ---------------------------------------------------------------------------
// Unplugs the device now (afterCalls 0) or after that many further calls on
// it. An unplugged device answers KADC_ERR_UNPLUGGED to everything (KOpen
// included); KClose of an open still balances the open.
KADCSIM_API void unplug(std::int32_t type, std::int32_t number, std::int32_t afterCalls = 0);
KADCSIM_API void replug(std::int32_t type, std::int32_t number);
KADCSIM_API bool isPlugged(std::int32_t type, std::int32_t number);

// ---- fault injection -----------------------------------------------------------------------
struct Fault {
    std::string function;     // entry point name, e.g. "KGetSerialNumberDSP"
    std::int32_t type = -1;   // -1 = any
    std::int32_t number = -1; // -1 = any
    std::int32_t result = KADC_ERR_FAULT;
    std::int32_t skip = 0;    // matching calls let through first
    std::int32_t times = 1;   // calls that fail then (-1 = for ever)
};
// A faulted call returns the result without effect (outputs untouched).
KADCSIM_API void injectFault(const Fault& fault);
KADCSIM_API void clearFaults();

// ---- the call log and the open balance ------------------------------------------------------
struct CallRecord {
    std::string function;
    std::int32_t type = 0;
    std::int32_t number = 0;
    std::int32_t result = 0;
    std::string args; // short text of the other arguments, e.g. "ch=1 v=10"
};
KADCSIM_API std::vector<CallRecord> callLog();
KADCSIM_API void clearLog();
// Calls in the log of one function (any device when type is -1).
KADCSIM_API std::int32_t callCount(const std::string& function, std::int32_t type = -1, std::int32_t number = -1);
// Successful KOpen minus balancing KClose of one device (0 = balanced).
KADCSIM_API std::int32_t openBalance(std::int32_t type, std::int32_t number);
// Sum over every device; KClose without an open counts in unmatchedCloses().
KADCSIM_API std::int32_t totalOpenBalance();
KADCSIM_API std::int32_t unmatchedCloses();
// Exclusive-channel opens minus closes over every device.
KADCSIM_API std::int32_t exclusiveBalance();
// Devices of one type currently open.
KADCSIM_API bool isOpen(std::int32_t type, std::int32_t number);

// Replies waiting for KReceiveCommand on a device (tests of a broken exchange).
KADCSIM_API std::size_t pendingReplies(std::int32_t type, std::int32_t number);

// Path of the loaded library (for KUV_KADC_LIBRARY in tests).
KADCSIM_API std::string libraryPath();

} // namespace kadcsim
