// The simulated KADC library: a table of devices behind the C entry points,
// with the call log, the open balance, fault injection and unplugging that the
// tests control through KadcSim.h.
#include "Kadc.h"
#include "KadcSim.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

namespace kadcsim {

namespace {

constexpr std::size_t kLogCap = 200000;
constexpr std::size_t kReplyCap = 100000;
constexpr std::int32_t kUartCap = 4096;

struct Device {
    DeviceSpec spec;
    std::unique_ptr<Responder> responder;
    bool plugged = true;
    std::int32_t unplugAfter = -1; // calls left before unplugging, -1 = never
    std::int32_t opens = 0;        // opens not yet closed
    std::int32_t cursorAdc = -1, cursorDac = -1, cursorGain = -1;
    std::deque<Packet> replies;
    bool exclusive = false;
};

using Key = std::pair<std::int32_t, std::int32_t>;

struct State {
    std::recursive_mutex mutex;
    std::map<Key, Device> devices;
    std::map<Key, std::int32_t> balance;
    std::vector<CallRecord> log;
    std::vector<Fault> faults;
    std::int32_t unmatchedCloses = 0;
    std::int32_t exclusiveBalance = 0;
};

void loadDemoTable(State& s);

State& state() {
    static State s;
    static const bool demo = (loadDemoTable(s), true);
    (void)demo;
    return s;
}

std::map<std::string, ResponderFactory>& kinds() {
    static std::map<std::string, ResponderFactory> k;
    return k;
}

std::recursive_mutex& kindsMutex() {
    static std::recursive_mutex m;
    return m;
}

std::unique_ptr<Responder> makeResponder(const std::string& kind) {
    if (kind.empty()) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(kindsMutex());
    auto it = kinds().find(kind);
    if (it == kinds().end() || !it->second) return nullptr;
    return it->second();
}

void appendLog(State& s, CallRecord rec) {
    if (s.log.size() >= kLogCap) s.log.erase(s.log.begin(), s.log.begin() + std::ptrdiff_t(kLogCap / 2));
    s.log.push_back(std::move(rec));
}

// The result of an injected fault for this call, or -1 when none applies.
std::int32_t takeFault(State& s, const char* fn, std::int32_t t, std::int32_t n) {
    for (auto it = s.faults.begin(); it != s.faults.end(); ++it) {
        Fault& f = *it;
        if (f.function != fn || (f.type >= 0 && f.type != t) || (f.number >= 0 && f.number != n)) continue;
        if (f.skip > 0) {
            --f.skip;
            continue;
        }
        const std::int32_t r = f.result;
        if (f.times > 0 && --f.times == 0) s.faults.erase(it);
        return r == -1 ? KADC_ERR_FAULT : r;
    }
    return -1;
}

std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* format, ...) {
    char buf[160];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

// Counts one call on a device for a pending unplug.
void tickUnplug(Device& d) {
    if (!d.plugged || d.unplugAfter < 0) return;
    if (d.unplugAfter == 0) {
        d.plugged = false;
        d.unplugAfter = -1;
        d.replies.clear();
        // An unplugged device holds no exclusive channel any more.
        if (d.exclusive) {
            d.exclusive = false;
            --state().exclusiveBalance;
        }
        if (d.responder) d.responder->unplugged();
    } else {
        --d.unplugAfter;
    }
}

// One entry point: lock, fault, device lookup, unplug, open check, body, log.
template <class Body>
std::int32_t run(const char* fn, std::int32_t t, std::int32_t n, const std::string& args, Body body) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    std::int32_t r = takeFault(s, fn, t, n);
    if (r < 0) {
        auto it = s.devices.find({t, n});
        if (it == s.devices.end()) {
            r = KADC_ERR_NO_DEVICE;
        } else {
            Device& d = it->second;
            tickUnplug(d);
            if (!d.plugged) r = KADC_ERR_UNPLUGGED;
            else if (d.opens <= 0) r = KADC_ERR_NOT_OPEN;
            else r = body(d);
        }
    }
    appendLog(s, {fn, t, n, r, args});
    return r;
}

// With KUV_KADC_DEMO set, a few devices stand ready (for trying the components by hand).
void fillDemoTable(State& s) {
    // The D24 answers KReadUT with fixed voltages and temperature, and reports GPS synchronisation.
    DeviceSpec d24 = makeDevice(KADC_TYPE_M60, 0, "Kuv-D24", 2401);
    d24.ut = {1.25f, 2.5f, -3.75f, 5.0f, 23.5f};
    d24.info[KADC_INFO_GPS_BYTE] = 0x80;
    const DeviceSpec table[] = {
        makeDevice(KADC_TYPE_MXX_U2, 0, "Kuv-Mx2", 1201), makeDevice(KADC_TYPE_D21, 0, "Kuv-D21", 2101),
        makeDevice(KADC_TYPE_D22, 0, "Kuv-D22", 2201),    makeDevice(KADC_TYPE_D22, 1, "Kuv-D22", 2202),
        makeDevice(KADC_TYPE_D10, 0, "Kuv-D10", 1001),    makeDevice(KADC_TYPE_M50, 0, "Kuv-M50", 5001),
        d24,
    };
    for (const DeviceSpec& spec : table) {
        Device d;
        d.spec = spec;
        d.responder = makeResponder(spec.responder);
        s.devices[{spec.type, spec.number}] = std::move(d);
    }
}

void loadDemoTable(State& s) {
    const char* demo = std::getenv("KUV_KADC_DEMO");
    if (demo && *demo) fillDemoTable(s);
}

double takeValue(SetMode mode, const std::vector<double>& list, double v) {
    switch (mode) {
    case SetMode::Exact: return v;
    case SetMode::Never: return v * 0.5;
    case SetMode::Nearest:
        if (list.empty()) return v;
        {
            double best = list.front();
            for (double e : list)
                if (std::fabs(e - v) < std::fabs(best - v)) best = e;
            return best;
        }
    }
    return v;
}

std::int32_t listStep(std::int32_t& cursor, const std::vector<double>& list, std::int32_t mode, double* v) {
    if (!v) return KADC_ERR_ARGUMENT;
    if (mode == KADC_LIST_FIRST) cursor = 0;
    else if (mode == KADC_LIST_NEXT) cursor = cursor < 0 ? 0 : std::min<std::int32_t>(cursor + 1, std::int32_t(list.size()));
    else return KADC_ERR_ARGUMENT;
    if (std::size_t(cursor) >= list.size()) return KADC_END_OF_LIST;
    *v = list[std::size_t(cursor)];
    return KADC_OK;
}

template <class T>
T at(const std::vector<T>& v, std::int32_t i, T fallback) {
    return i >= 0 && std::size_t(i) < v.size() ? v[std::size_t(i)] : fallback;
}

template <class T>
void put(std::vector<T>& v, std::int32_t i, T value, T fill) {
    if (i < 0) return;
    if (v.size() <= std::size_t(i)) v.resize(std::size_t(i) + 1, fill);
    v[std::size_t(i)] = value;
}

bool goodRate(double v) { return std::isfinite(v) && v > 0.0; }

} // namespace

// ---- Packet ---------------------------------------------------------------------------------
std::uint16_t Packet::u16(std::size_t at) const {
    if (at + 2 > bytes.size()) return 0;
    return std::uint16_t(bytes[at] | (bytes[at + 1] << 8));
}
std::uint32_t Packet::u32(std::size_t at) const {
    if (at + 4 > bytes.size()) return 0;
    return std::uint32_t(bytes[at]) | (std::uint32_t(bytes[at + 1]) << 8) | (std::uint32_t(bytes[at + 2]) << 16) |
           (std::uint32_t(bytes[at + 3]) << 24);
}
void Packet::setU16(std::size_t at, std::uint16_t v) {
    if (at + 2 > bytes.size()) return;
    bytes[at] = std::uint8_t(v);
    bytes[at + 1] = std::uint8_t(v >> 8);
}
void Packet::setU32(std::size_t at, std::uint32_t v) {
    if (at + 4 > bytes.size()) return;
    for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// ---- Responder defaults ---------------------------------------------------------------------
Responder::~Responder() = default;
std::int32_t Responder::command(const Packet&, std::deque<Packet>&) { return KADC_ERR_NOT_SUPPORTED; }
std::int32_t Responder::uartWrite(const std::uint8_t*, std::int32_t) { return 0; }
std::int32_t Responder::uartRead(std::uint8_t*, std::int32_t) { return 0; }
std::int32_t Responder::switchUart(bool) { return KADC_OK; }
std::int32_t Responder::resetModem() { return KADC_OK; }
bool Responder::readUT(float*, std::int32_t&) { return false; }
bool Responder::getInfo(std::uint8_t*, std::int32_t&) { return false; }
std::int32_t Responder::registratorMode() { return KADC_OK; }

void registerResponder(const std::string& kind, ResponderFactory factory) {
    std::lock_guard<std::recursive_mutex> lock(kindsMutex());
    kinds()[kind] = std::move(factory);
}

bool hasResponderKind(const std::string& kind) {
    std::lock_guard<std::recursive_mutex> lock(kindsMutex());
    return kinds().count(kind) != 0;
}

ResponderRegistration::ResponderRegistration(const std::string& kind, ResponderFactory factory) {
    registerResponder(kind, std::move(factory));
}

// ---- DeviceSpec -------------------------------------------------------------------------------
void DeviceSpec::setName(const std::string& text) {
    name.fill(0);
    std::memcpy(name.data(), text.data(), std::min(text.size(), name.size()));
}

std::string DeviceSpec::nameText() const {
    std::size_t len = 0;
    while (len < name.size() && name[len] != 0) ++len;
    return std::string(name.data(), len);
}

DeviceSpec makeDevice(std::int32_t type, std::int32_t number, const std::string& name, std::int32_t serial) {
    DeviceSpec d;
    d.type = type;
    d.number = number;
    d.setName(name);
    d.serial = serial;
    d.adcChannels = type == KADC_TYPE_M50 ? 8 : 4;
    d.dacChannels = 2;
    d.adcRates = {1000.0, 2000.0, 5000.0, 10000.0, 25000.0, 50000.0};
    d.dacRates = {1000.0, 10000.0, 100000.0};
    d.gains = {1.0, 10.0, 100.0, 1000.0};
    d.adcRate = 10000.0;
    d.dacRate = 10000.0;
    d.channelGain.assign(std::size_t(d.adcChannels), 1.0);
    d.inputOn.assign(std::size_t(d.adcChannels), 1);
    d.atten.assign(std::size_t(d.dacChannels), 1.0);
    d.adcCalibration.assign(std::size_t(d.adcChannels), Calibration{});
    d.dacCalibration.assign(std::size_t(d.dacChannels), Calibration{});
    d.adcCalibrationDefault = d.adcCalibration;
    d.dacCalibrationDefault = d.dacCalibration;
    if (type == KADC_TYPE_D10) d.responder = "d10";
    return d;
}

// ---- table control ------------------------------------------------------------------------------
void loadDemoDevices() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    fillDemoTable(s);
}

void reset() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.devices.clear();
    s.balance.clear();
    s.log.clear();
    s.faults.clear();
    s.unmatchedCloses = 0;
    s.exclusiveBalance = 0;
}

void addDevice(const DeviceSpec& spec) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    Device d;
    d.spec = spec;
    d.responder = makeResponder(spec.responder);
    s.devices[{spec.type, spec.number}] = std::move(d);
}

bool removeDevice(std::int32_t type, std::int32_t number) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.devices.erase({type, number}) != 0;
}

std::optional<DeviceSpec> device(std::int32_t type, std::int32_t number) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto it = s.devices.find({type, number});
    if (it == s.devices.end()) return std::nullopt;
    return it->second.spec;
}

std::vector<DeviceSpec> devices() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    std::vector<DeviceSpec> out;
    for (const auto& [key, d] : s.devices) out.push_back(d.spec);
    return out;
}

bool updateDevice(std::int32_t type, std::int32_t number, const std::function<void(DeviceSpec&)>& change) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto it = s.devices.find({type, number});
    if (it == s.devices.end()) return false;
    if (change) {
        change(it->second.spec);
        it->second.spec.type = type; // the key stays the device's identity
        it->second.spec.number = number;
    }
    return true;
}

Responder* responder(std::int32_t type, std::int32_t number) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto it = s.devices.find({type, number});
    return it == s.devices.end() ? nullptr : it->second.responder.get();
}

void unplug(std::int32_t type, std::int32_t number, std::int32_t afterCalls) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto it = s.devices.find({type, number});
    if (it == s.devices.end()) return;
    Device& d = it->second;
    if (afterCalls <= 0) {
        d.unplugAfter = 0;
        tickUnplug(d);
    } else {
        d.unplugAfter = afterCalls;
    }
}

void replug(std::int32_t type, std::int32_t number) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto it = s.devices.find({type, number});
    if (it == s.devices.end()) return;
    it->second.plugged = true;
    it->second.unplugAfter = -1;
}

bool isPlugged(std::int32_t type, std::int32_t number) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto it = s.devices.find({type, number});
    return it != s.devices.end() && it->second.plugged;
}

void injectFault(const Fault& fault) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (fault.times == 0) return;
    s.faults.push_back(fault);
}

void clearFaults() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.faults.clear();
}

std::vector<CallRecord> callLog() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.log;
}

void clearLog() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.log.clear();
}

std::int32_t callCount(const std::string& function, std::int32_t type, std::int32_t number) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    std::int32_t c = 0;
    for (const CallRecord& r : s.log)
        if (r.function == function && (type < 0 || r.type == type) && (number < 0 || r.number == number)) ++c;
    return c;
}

std::int32_t openBalance(std::int32_t type, std::int32_t number) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto it = s.balance.find({type, number});
    return it == s.balance.end() ? 0 : it->second;
}

std::int32_t totalOpenBalance() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    std::int32_t sum = 0;
    for (const auto& [key, b] : s.balance) sum += b;
    return sum;
}

std::int32_t unmatchedCloses() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.unmatchedCloses;
}

std::int32_t exclusiveBalance() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.exclusiveBalance;
}

bool isOpen(std::int32_t type, std::int32_t number) { return openBalance(type, number) > 0; }

std::size_t pendingReplies(std::int32_t type, std::int32_t number) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto it = s.devices.find({type, number});
    return it == s.devices.end() ? 0 : it->second.replies.size();
}

std::string libraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&KOpen), &info) && info.dli_fname) return info.dli_fname;
    return {};
}

} // namespace kadcsim

using namespace kadcsim;

// ---- the C entry points -------------------------------------------------------------------------

extern "C" {

KADC_EXPORT int32_t KOpen(int32_t type, int32_t number) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    std::int32_t r = takeFault(s, "KOpen", type, number);
    if (r < 0) {
        auto it = s.devices.find({type, number});
        if (it == s.devices.end()) {
            r = KADC_ERR_NO_DEVICE;
        } else {
            Device& d = it->second;
            tickUnplug(d);
            if (!d.plugged) {
                r = KADC_ERR_UNPLUGGED;
            } else {
                ++d.opens;
                ++s.balance[{type, number}];
                if (d.responder) d.responder->opened();
                r = KADC_OK;
            }
        }
    }
    appendLog(s, {"KOpen", type, number, r, {}});
    return r;
}

KADC_EXPORT int32_t KClose(int32_t type, int32_t number) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // A close always balances an open, whatever else goes wrong.
    auto bit = s.balance.find({type, number});
    const bool wasOpen = bit != s.balance.end() && bit->second > 0;
    if (wasOpen) --bit->second;
    else ++s.unmatchedCloses;
    std::int32_t r = takeFault(s, "KClose", type, number);
    auto it = s.devices.find({type, number});
    if (it != s.devices.end()) {
        Device& d = it->second;
        if (wasOpen && d.opens > 0) --d.opens;
        if (r < 0) {
            tickUnplug(d);
            r = !d.plugged ? KADC_ERR_UNPLUGGED : wasOpen ? KADC_OK : KADC_ERR_NOT_OPEN;
        }
        if (wasOpen && d.responder) d.responder->closed();
    } else if (r < 0) {
        r = KADC_ERR_NO_DEVICE;
    }
    appendLog(s, {"KClose", type, number, r, {}});
    return r;
}

KADC_EXPORT int32_t KGetNameDevice(int32_t type, int32_t number, char* buffer, int32_t size) {
    return run("KGetNameDevice", type, number, fmt("size=%d", size), [&](Device& d) {
        if (!buffer || size <= 0) return KADC_ERR_ARGUMENT;
        std::memcpy(buffer, d.spec.name.data(), std::size_t(std::min<int32_t>(size, KADC_NAME_SIZE)));
        return KADC_OK;
    });
}

#define KADC_GET_LONG(fn, field)                                                                                     \
    KADC_EXPORT int32_t fn(int32_t type, int32_t number, int32_t* v) {                                               \
        return run(#fn, type, number, {}, [&](Device& d) {                                                           \
            if (!v) return KADC_ERR_ARGUMENT;                                                                        \
            *v = d.spec.field;                                                                                       \
            return KADC_OK;                                                                                          \
        });                                                                                                          \
    }

KADC_GET_LONG(KGetSerialNumberDSP, serial)
KADC_GET_LONG(KGetRevisionDSP, revision)
KADC_GET_LONG(KGetEnableADC, enableAdc)
KADC_GET_LONG(KGetEnableDAC, enableDac)
KADC_GET_LONG(KGetQuantityChannelADC, adcChannels)
KADC_GET_LONG(KGetQuantityChannelDAC, dacChannels)
KADC_GET_LONG(KGetBitsADC, bitsAdc)
KADC_GET_LONG(KGetBitsDAC, bitsDac)
KADC_GET_LONG(KFindSoftAtten, softAtten)
KADC_GET_LONG(KFindHCPADC, icp)

KADC_EXPORT int32_t KGetListFreqADC(int32_t type, int32_t number, int32_t mode, double* value) {
    return run("KGetListFreqADC", type, number, fmt("mode=%d", mode),
               [&](Device& d) { return listStep(d.cursorAdc, d.spec.adcRates, mode, value); });
}

KADC_EXPORT int32_t KGetListFreqDAC(int32_t type, int32_t number, int32_t mode, double* value) {
    return run("KGetListFreqDAC", type, number, fmt("mode=%d", mode),
               [&](Device& d) { return listStep(d.cursorDac, d.spec.dacRates, mode, value); });
}

KADC_EXPORT int32_t KGetListInputGainAdc(int32_t type, int32_t number, int32_t mode, double* value) {
    return run("KGetListInputGainAdc", type, number, fmt("mode=%d", mode),
               [&](Device& d) { return listStep(d.cursorGain, d.spec.gains, mode, value); });
}

KADC_EXPORT int32_t KGetFreqADC(int32_t type, int32_t number, double* rate) {
    return run("KGetFreqADC", type, number, {}, [&](Device& d) {
        if (!rate) return KADC_ERR_ARGUMENT;
        *rate = d.spec.adcRate;
        return KADC_OK;
    });
}

KADC_EXPORT int32_t KGetFreqDAC(int32_t type, int32_t number, double* rate) {
    return run("KGetFreqDAC", type, number, {}, [&](Device& d) {
        if (!rate) return KADC_ERR_ARGUMENT;
        *rate = d.spec.dacRate;
        return KADC_OK;
    });
}

KADC_EXPORT int32_t KSetFreqADC(int32_t type, int32_t number, double rate, double* taken) {
    return run("KSetFreqADC", type, number, fmt("v=%g", rate), [&](Device& d) {
        if (!taken || !goodRate(rate)) return KADC_ERR_ARGUMENT;
        d.spec.adcRate = takeValue(d.spec.rateMode, d.spec.adcRates, rate);
        *taken = d.spec.adcRate;
        return KADC_OK;
    });
}

KADC_EXPORT int32_t KSetFreqDAC(int32_t type, int32_t number, double rate, double* taken) {
    return run("KSetFreqDAC", type, number, fmt("v=%g", rate), [&](Device& d) {
        if (!taken || !goodRate(rate)) return KADC_ERR_ARGUMENT;
        d.spec.dacRate = takeValue(d.spec.rateMode, d.spec.dacRates, rate);
        *taken = d.spec.dacRate;
        return KADC_OK;
    });
}

KADC_EXPORT int32_t KGetInputGainAdc(int32_t type, int32_t number, int32_t channel, double* gain) {
    return run("KGetInputGainAdc", type, number, fmt("ch=%d", channel), [&](Device& d) {
        if (!gain || channel < 0 || channel >= d.spec.adcChannels) return KADC_ERR_ARGUMENT;
        *gain = at(d.spec.channelGain, channel, 1.0);
        return KADC_OK;
    });
}

KADC_EXPORT int32_t KSetInputGainAdc(int32_t type, int32_t number, int32_t channel, double gain, double* taken) {
    return run("KSetInputGainAdc", type, number, fmt("ch=%d v=%g", channel, gain), [&](Device& d) {
        if (!taken || channel < 0 || channel >= d.spec.adcChannels || !goodRate(gain)) return KADC_ERR_ARGUMENT;
        const double g = takeValue(d.spec.gainMode, d.spec.gains, gain);
        put(d.spec.channelGain, channel, g, 1.0);
        *taken = g;
        return KADC_OK;
    });
}

KADC_EXPORT int32_t KGetInputADC(int32_t type, int32_t number, int32_t channel, int32_t* enabled) {
    return run("KGetInputADC", type, number, fmt("ch=%d", channel), [&](Device& d) {
        if (!enabled || channel < 0 || channel >= d.spec.adcChannels) return KADC_ERR_ARGUMENT;
        *enabled = at<std::int32_t>(d.spec.inputOn, channel, 1);
        return KADC_OK;
    });
}

KADC_EXPORT int32_t KGetAttenDAC(int32_t type, int32_t number, int32_t channel, double* atten) {
    return run("KGetAttenDAC", type, number, fmt("ch=%d", channel), [&](Device& d) {
        if (!atten || channel < 0 || channel >= d.spec.dacChannels) return KADC_ERR_ARGUMENT;
        if (!d.spec.softAtten) return KADC_ERR_NOT_SUPPORTED;
        *atten = at(d.spec.atten, channel, 1.0);
        return KADC_OK;
    });
}

KADC_EXPORT int32_t KSetAttenDAC(int32_t type, int32_t number, int32_t channel, double atten, double* taken) {
    return run("KSetAttenDAC", type, number, fmt("ch=%d v=%g", channel, atten), [&](Device& d) {
        if (!taken || channel < 0 || channel >= d.spec.dacChannels || !std::isfinite(atten)) return KADC_ERR_ARGUMENT;
        if (!d.spec.softAtten) return KADC_ERR_NOT_SUPPORTED;
        const double a = takeValue(d.spec.attenMode, {}, atten);
        put(d.spec.atten, channel, a, 1.0);
        *taken = a;
        return KADC_OK;
    });
}

static int32_t getCalibration(const char* fn, int32_t type, int32_t number, int32_t channel, double* factor,
                              double* offset, bool adc) {
    return run(fn, type, number, fmt("ch=%d", channel), [&](Device& d) {
        const std::int32_t count = adc ? d.spec.adcChannels : d.spec.dacChannels;
        if (!factor || !offset || channel < 0 || channel >= count) return KADC_ERR_ARGUMENT;
        const Calibration c = at(adc ? d.spec.adcCalibration : d.spec.dacCalibration, channel, Calibration{});
        *factor = c.factor;
        *offset = c.offset;
        return KADC_OK;
    });
}

static int32_t setCalibration(const char* fn, int32_t type, int32_t number, int32_t channel, double factor,
                              double offset, bool adc) {
    return run(fn, type, number, fmt("ch=%d f=%.9g o=%.9g", channel, factor, offset), [&](Device& d) {
        const std::int32_t count = adc ? d.spec.adcChannels : d.spec.dacChannels;
        if (channel < 0 || channel >= count || !std::isfinite(factor) || !std::isfinite(offset))
            return KADC_ERR_ARGUMENT;
        put(adc ? d.spec.adcCalibration : d.spec.dacCalibration, channel, Calibration{factor, offset}, Calibration{});
        return KADC_OK;
    });
}

KADC_EXPORT int32_t KGetCalibrDataADC(int32_t type, int32_t number, int32_t channel, double* factor, double* offset) {
    return getCalibration("KGetCalibrDataADC", type, number, channel, factor, offset, true);
}
KADC_EXPORT int32_t KGetCalibrDataDAC(int32_t type, int32_t number, int32_t channel, double* factor, double* offset) {
    return getCalibration("KGetCalibrDataDAC", type, number, channel, factor, offset, false);
}
KADC_EXPORT int32_t KSetCalibrDataADC(int32_t type, int32_t number, int32_t channel, double factor, double offset) {
    return setCalibration("KSetCalibrDataADC", type, number, channel, factor, offset, true);
}
KADC_EXPORT int32_t KSetCalibrDataDAC(int32_t type, int32_t number, int32_t channel, double factor, double offset) {
    return setCalibration("KSetCalibrDataDAC", type, number, channel, factor, offset, false);
}

KADC_EXPORT int32_t KSaveCalibrData(int32_t type, int32_t number) {
    return run("KSaveCalibrData", type, number, {}, [&](Device& d) {
        ++d.spec.calibrationSaves;
        return KADC_OK;
    });
}

KADC_EXPORT int32_t KSetDefaultCalibrData(int32_t type, int32_t number) {
    return run("KSetDefaultCalibrData", type, number, {}, [&](Device& d) {
        d.spec.adcCalibration = d.spec.adcCalibrationDefault;
        d.spec.dacCalibration = d.spec.dacCalibrationDefault;
        return KADC_OK;
    });
}

KADC_EXPORT int32_t KSendCommand(int32_t type, int32_t number, void* packet, int32_t* size) {
    std::uint16_t code = 0;
    if (packet) std::memcpy(&code, packet, 2);
    return run("KSendCommand", type, number, fmt("code=%u", unsigned(code)), [&](Device& d) {
        if (!packet || !size || *size != KADC_PACKET_SIZE) return KADC_ERR_ARGUMENT;
        if (!d.responder) return KADC_ERR_NOT_SUPPORTED;
        Packet request;
        std::memcpy(request.bytes.data(), packet, KADC_PACKET_SIZE);
        std::deque<Packet> replies;
        const std::int32_t r = d.responder->command(request, replies);
        for (Packet& p : replies) {
            if (d.replies.size() >= kReplyCap) break;
            d.replies.push_back(p);
        }
        return r;
    });
}

KADC_EXPORT int32_t KReceiveCommand(int32_t type, int32_t number, void* packet, int32_t* size) {
    return run("KReceiveCommand", type, number, {}, [&](Device& d) {
        if (!packet || !size || *size != KADC_PACKET_SIZE) return KADC_ERR_ARGUMENT;
        if (d.replies.empty()) return KADC_ERR_NO_REPLY;
        std::memcpy(packet, d.replies.front().bytes.data(), KADC_PACKET_SIZE);
        d.replies.pop_front();
        *size = KADC_PACKET_SIZE;
        return KADC_OK;
    });
}

KADC_EXPORT int32_t KExclusive1Open(int32_t type, int32_t number) {
    return run("KExclusive1Open", type, number, {}, [&](Device& d) {
        if (d.exclusive) return KADC_ERR_BUSY;
        d.exclusive = true;
        ++state().exclusiveBalance;
        return KADC_OK;
    });
}

KADC_EXPORT int32_t KExclusive1Close(int32_t type, int32_t number) {
    return run("KExclusive1Close", type, number, {}, [&](Device& d) {
        if (!d.exclusive) return KADC_ERR_NOT_OPEN;
        d.exclusive = false;
        --state().exclusiveBalance;
        return KADC_OK;
    });
}

KADC_EXPORT int32_t KWriteUART(int32_t type, int32_t number, char* buffer, int32_t* count) {
    const int32_t asked = count ? *count : 0;
    const unsigned first = buffer && asked > 0 ? unsigned(std::uint8_t(buffer[0])) : 0u;
    const int32_t r = run("KWriteUART", type, number, fmt("n=%d b0=%u", asked, first), [&](Device& d) {
        if (!buffer || !count || *count < 0 || *count > kUartCap) return KADC_ERR_ARGUMENT;
        std::int32_t moved = 0;
        if (d.responder && *count > 0)
            moved = std::clamp(d.responder->uartWrite(reinterpret_cast<const std::uint8_t*>(buffer), *count), 0, *count);
        *count = moved;
        return KADC_OK;
    });
    if (r != KADC_OK && count) *count = 0;
    return r;
}

KADC_EXPORT int32_t KReadFromUART(int32_t type, int32_t number, char* buffer, int32_t* count) {
    const int32_t room = count ? *count : 0;
    const int32_t r = run("KReadFromUART", type, number, fmt("n=%d", room), [&](Device& d) {
        if (!buffer || !count || *count < 0) return KADC_ERR_ARGUMENT;
        const std::int32_t cap = std::min(*count, kUartCap);
        std::int32_t moved = 0;
        if (d.responder && cap > 0)
            moved = std::clamp(d.responder->uartRead(reinterpret_cast<std::uint8_t*>(buffer), cap), 0, cap);
        *count = moved;
        return KADC_OK;
    });
    if (r != KADC_OK && count) *count = 0;
    return r;
}

KADC_EXPORT int32_t KSwitchUART(int32_t type, int32_t number, int32_t on, int32_t flags) {
    return run("KSwitchUART", type, number, fmt("on=%d flags=%d", on, flags), [&](Device& d) {
        d.spec.uartOn = on != 0;
        return d.responder ? d.responder->switchUart(on != 0) : KADC_OK;
    });
}

KADC_EXPORT int32_t KResetAM(int32_t type, int32_t number) {
    return run("KResetAM", type, number, {},
               [&](Device& d) { return d.responder ? d.responder->resetModem() : KADC_OK; });
}

KADC_EXPORT int32_t KReadUT(int32_t type, int32_t number, float* u1, float* u2, float* u3, float* u4, float* temp) {
    return run("KReadUT", type, number, {}, [&](Device& d) {
        if (!u1 || !u2 || !u3 || !u4 || !temp) return KADC_ERR_ARGUMENT;
        float v[5];
        std::copy(d.spec.ut.begin(), d.spec.ut.end(), v);
        std::int32_t r = KADC_OK;
        if (d.responder && !d.responder->readUT(v, r)) {
            std::copy(d.spec.ut.begin(), d.spec.ut.end(), v);
            r = KADC_OK;
        }
        if (r != KADC_OK) return r;
        *u1 = v[0];
        *u2 = v[1];
        *u3 = v[2];
        *u4 = v[3];
        *temp = v[4];
        return KADC_OK;
    });
}

KADC_EXPORT int32_t KGetInfo(int32_t type, int32_t number, void* buffer) {
    return run("KGetInfo", type, number, {}, [&](Device& d) {
        if (!buffer) return KADC_ERR_ARGUMENT;
        std::array<std::uint8_t, KADC_INFO_SIZE> record = d.spec.info;
        std::int32_t r = KADC_OK;
        if (d.responder && !d.responder->getInfo(record.data(), r)) {
            record = d.spec.info;
            r = KADC_OK;
        }
        if (r != KADC_OK) return r;
        std::memcpy(buffer, record.data(), record.size());
        return KADC_OK;
    });
}

KADC_EXPORT int32_t KSetRegistratorMode(int32_t type, int32_t number) {
    return run("KSetRegistratorMode", type, number, {}, [&](Device& d) {
        ++d.spec.registratorModeCount;
        return d.responder ? d.responder->registratorMode() : KADC_OK;
    });
}

} // extern "C"
