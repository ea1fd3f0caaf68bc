// The device-access library loaded by name, the device probes and the device menu.
#include "KadcClient.h"

#include <kuv/codepage.h>
#include <kuv/protocol.h>
#include <kuv/settings.h>
#include <kuv/window.h>

#include <QAction>
#include <QByteArray>
#include <QFileInfo>
#include <QMenu>

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace kuv::kadc {

// Every symbol the library is asked for, in one list.
#define KADC_SYMBOLS(X)                                                                                              \
    X(KOpen)                                                                                                         \
    X(KClose)                                                                                                        \
    X(KGetNameDevice)                                                                                                \
    X(KGetSerialNumberDSP)                                                                                           \
    X(KGetRevisionDSP)                                                                                               \
    X(KGetEnableADC)                                                                                                 \
    X(KGetEnableDAC)                                                                                                 \
    X(KGetQuantityChannelADC)                                                                                        \
    X(KGetQuantityChannelDAC)                                                                                        \
    X(KGetBitsADC)                                                                                                   \
    X(KGetBitsDAC)                                                                                                   \
    X(KGetListFreqADC)                                                                                               \
    X(KGetListFreqDAC)                                                                                               \
    X(KGetListInputGainAdc)                                                                                          \
    X(KGetFreqADC)                                                                                                   \
    X(KGetFreqDAC)                                                                                                   \
    X(KSetFreqADC)                                                                                                   \
    X(KSetFreqDAC)                                                                                                   \
    X(KGetInputGainAdc)                                                                                              \
    X(KSetInputGainAdc)                                                                                              \
    X(KGetInputADC)                                                                                                  \
    X(KGetAttenDAC)                                                                                                  \
    X(KSetAttenDAC)                                                                                                  \
    X(KFindSoftAtten)                                                                                                \
    X(KFindHCPADC)                                                                                                   \
    X(KGetCalibrDataADC)                                                                                             \
    X(KGetCalibrDataDAC)                                                                                             \
    X(KSetCalibrDataADC)                                                                                             \
    X(KSetCalibrDataDAC)                                                                                             \
    X(KSaveCalibrData)                                                                                               \
    X(KSetDefaultCalibrData)                                                                                         \
    X(KSendCommand)                                                                                                  \
    X(KReceiveCommand)                                                                                               \
    X(KExclusive1Open)                                                                                               \
    X(KExclusive1Close)                                                                                              \
    X(KWriteUART)                                                                                                    \
    X(KReadFromUART)                                                                                                 \
    X(KSwitchUART)                                                                                                   \
    X(KResetAM)                                                                                                      \
    X(KReadUT)                                                                                                       \
    X(KGetInfo)                                                                                                      \
    X(KSetRegistratorMode)

// One function pointer for each name in KADC_SYMBOLS, null until load() fills it. decltype takes
// the pointer type from the function's declaration, so a changed signature there carries over to
// the pointer and to the forwarding call.
struct KadcLibrary::Symbols {
#define KADC_SYM(name) decltype(&::name) name = nullptr;
    KADC_SYMBOLS(KADC_SYM)
#undef KADC_SYM
};

namespace {

// The folder of the module that holds this code.
QString moduleFolder() {
    // dladdr looks up the module that contains this function's own address, so the result is the
    // folder of the shared object when this code is built into one, not that of the program that
    // loaded it.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&moduleFolder), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return {};
}

// The places to look, in order of preference: the user's setting, the folder of this module, the
// build folder where one was compiled in, and last the bare name for the system's search. The
// constructor stops at the first one that loads, so the order decides which library wins.
QStringList candidates() {
    QStringList out;
    const QByteArray env = qgetenv("KUV_KADC_LIBRARY");
    // The environment variable replaces the whole list. A wrong path there ends in an error
    // instead of a quiet fall back to another copy of the library.
    if (!env.isEmpty()) return {QString::fromLocal8Bit(env)};
    const QString setting = Settings::instance().readString(QStringLiteral("Kuv\\KuvView"), QStringLiteral("KadcLibrary"));
    if (!setting.isEmpty()) out << setting;
    const QString own = moduleFolder();
    if (!own.isEmpty()) out << own + QStringLiteral("/libkadc.so");
#ifdef KUV_KADC_BUILD_DIR
    out << QStringLiteral(KUV_KADC_BUILD_DIR "/libkadc.so");
#endif
    out << QStringLiteral("libkadc.so");
    return out;
}

} // namespace

// Goes through the candidates until one loads. A library that loads with some symbols absent still
// ends the search; those names are kept in m_missing. The list of absent files becomes the message
// when no candidate reached the loader, for example when the environment variable names a path
// that does not exist.
KadcLibrary::KadcLibrary() : m_sym(std::make_unique<Symbols>()) {
    QStringList absent;
    for (const QString& path : candidates()) {
        // A path without a folder goes to the system's search; others must exist.
        if (path.contains(QLatin1Char('/')) && !QFileInfo::exists(path)) {
            absent << path;
            continue;
        }
        load(path);
        if (m_handle) return;
    }
    // The user is told where it was looked for (the loader's own reason wins when a file was there).
    if (m_error.isEmpty())
        m_error = (absent.size() == 1 ? QStringLiteral("нет файла ") : QStringLiteral("нет файлов "))
                  + absent.join(QStringLiteral(", "));
}

// Loads exactly the given path, with no candidates and no check that the file exists, so a failure
// carries the loader's own message. An empty path makes an object without a library, on which
// device calls answer KADC_ERR_NO_DEVICE.
KadcLibrary::KadcLibrary(const QString& path) : m_sym(std::make_unique<Symbols>()) {
    if (path.isEmpty()) {
        m_error = QStringLiteral("no library");
        return;
    }
    load(path);
}

// Defined in this file because Symbols is complete here, which the unique_ptr needs in order to
// delete it.
KadcLibrary::~KadcLibrary() {
    // The library stays loaded: other modules of the process may hold it too.
}

void KadcLibrary::load(const QString& path) {
    // RTLD_NOW resolves the library's function references at once, so an unmet dependency fails
    // here and not in the middle of a device call. RTLD_LOCAL keeps its symbols out of the lookup
    // of libraries loaded later.
    void* h = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        // dlerror clears its message when it is read, so it is called once and the pointer is
        // kept. The handle and path are left as they were on this way out.
        const char* e = dlerror();
        m_error = e ? QString::fromLocal8Bit(e) : QStringLiteral("cannot load %1").arg(path);
        return;
    }
    m_handle = h;
    m_path = path;
    // An earlier candidate may have failed and left its message; it must not remain beside a
    // library that did load.
    m_error.clear();
    m_missing.clear();
// Each name is looked up under its own spelling. A symbol that is not found does not fail the
// load: its pointer stays null, its name goes into m_missing, and the call that needs it reports
// that it is not supported.
#define KADC_SYM(name)                                                                                               \
    m_sym->name = reinterpret_cast<decltype(&::name)>(dlsym(h, #name));                                              \
    if (!m_sym->name) m_missing << QStringLiteral(#name);
    KADC_SYMBOLS(KADC_SYM)
#undef KADC_SYM
}

// Without the library no device answers; without the symbol the call is not supported.
#define KADC_CALL(name, ...)                                                                                         \
    do {                                                                                                             \
        if (!m_handle) return KADC_ERR_NO_DEVICE;                                                                    \
        if (!m_sym->name) return KADC_ERR_NOT_SUPPORTED;                                                             \
        return m_sym->name(__VA_ARGS__);                                                                             \
    } while (0)

// A missing KOpen or KClose is reported as no device, unlike the calls below, which answer
// KADC_ERR_NOT_SUPPORTED for a missing symbol. KadcOpen and the probes then see an ordinary failed
// open and do not hold a device they could not release.
std::int32_t KadcLibrary::KOpen(std::int32_t t, std::int32_t n) {
    if (!m_handle || !m_sym->KOpen || !m_sym->KClose) return KADC_ERR_NO_DEVICE; // an open needs its close
    return m_sym->KOpen(t, n);
}
std::int32_t KadcLibrary::KClose(std::int32_t t, std::int32_t n) { KADC_CALL(KClose, t, n); }
// In this call and the others built on KADC_CALL, output arguments are not touched when the
// library or the symbol is absent. Callers have to set them beforehand or check the result, as
// readIdentity does.
std::int32_t KadcLibrary::KGetNameDevice(std::int32_t t, std::int32_t n, char* b, std::int32_t s) { KADC_CALL(KGetNameDevice, t, n, b, s); }
std::int32_t KadcLibrary::KGetSerialNumberDSP(std::int32_t t, std::int32_t n, std::int32_t* v) { KADC_CALL(KGetSerialNumberDSP, t, n, v); }
std::int32_t KadcLibrary::KGetRevisionDSP(std::int32_t t, std::int32_t n, std::int32_t* v) { KADC_CALL(KGetRevisionDSP, t, n, v); }
std::int32_t KadcLibrary::KGetEnableADC(std::int32_t t, std::int32_t n, std::int32_t* v) { KADC_CALL(KGetEnableADC, t, n, v); }
std::int32_t KadcLibrary::KGetEnableDAC(std::int32_t t, std::int32_t n, std::int32_t* v) { KADC_CALL(KGetEnableDAC, t, n, v); }
std::int32_t KadcLibrary::KGetQuantityChannelADC(std::int32_t t, std::int32_t n, std::int32_t* v) { KADC_CALL(KGetQuantityChannelADC, t, n, v); }
std::int32_t KadcLibrary::KGetQuantityChannelDAC(std::int32_t t, std::int32_t n, std::int32_t* v) { KADC_CALL(KGetQuantityChannelDAC, t, n, v); }
std::int32_t KadcLibrary::KGetBitsADC(std::int32_t t, std::int32_t n, std::int32_t* v) { KADC_CALL(KGetBitsADC, t, n, v); }
std::int32_t KadcLibrary::KGetBitsDAC(std::int32_t t, std::int32_t n, std::int32_t* v) { KADC_CALL(KGetBitsDAC, t, n, v); }
std::int32_t KadcLibrary::KGetListFreqADC(std::int32_t t, std::int32_t n, std::int32_t m, double* v) { KADC_CALL(KGetListFreqADC, t, n, m, v); }
std::int32_t KadcLibrary::KGetListFreqDAC(std::int32_t t, std::int32_t n, std::int32_t m, double* v) { KADC_CALL(KGetListFreqDAC, t, n, m, v); }
std::int32_t KadcLibrary::KGetListInputGainAdc(std::int32_t t, std::int32_t n, std::int32_t m, double* v) { KADC_CALL(KGetListInputGainAdc, t, n, m, v); }
std::int32_t KadcLibrary::KGetFreqADC(std::int32_t t, std::int32_t n, double* v) { KADC_CALL(KGetFreqADC, t, n, v); }
std::int32_t KadcLibrary::KGetFreqDAC(std::int32_t t, std::int32_t n, double* v) { KADC_CALL(KGetFreqDAC, t, n, v); }
std::int32_t KadcLibrary::KSetFreqADC(std::int32_t t, std::int32_t n, double r, double* k) { KADC_CALL(KSetFreqADC, t, n, r, k); }
std::int32_t KadcLibrary::KSetFreqDAC(std::int32_t t, std::int32_t n, double r, double* k) { KADC_CALL(KSetFreqDAC, t, n, r, k); }
std::int32_t KadcLibrary::KGetInputGainAdc(std::int32_t t, std::int32_t n, std::int32_t c, double* v) { KADC_CALL(KGetInputGainAdc, t, n, c, v); }
std::int32_t KadcLibrary::KSetInputGainAdc(std::int32_t t, std::int32_t n, std::int32_t c, double g, double* k) { KADC_CALL(KSetInputGainAdc, t, n, c, g, k); }
std::int32_t KadcLibrary::KGetInputADC(std::int32_t t, std::int32_t n, std::int32_t c, std::int32_t* v) { KADC_CALL(KGetInputADC, t, n, c, v); }
std::int32_t KadcLibrary::KGetAttenDAC(std::int32_t t, std::int32_t n, std::int32_t c, double* v) { KADC_CALL(KGetAttenDAC, t, n, c, v); }
std::int32_t KadcLibrary::KSetAttenDAC(std::int32_t t, std::int32_t n, std::int32_t c, double a, double* k) { KADC_CALL(KSetAttenDAC, t, n, c, a, k); }
std::int32_t KadcLibrary::KFindSoftAtten(std::int32_t t, std::int32_t n, std::int32_t* v) { KADC_CALL(KFindSoftAtten, t, n, v); }
std::int32_t KadcLibrary::KFindHCPADC(std::int32_t t, std::int32_t n, std::int32_t* v) { KADC_CALL(KFindHCPADC, t, n, v); }
std::int32_t KadcLibrary::KGetCalibrDataADC(std::int32_t t, std::int32_t n, std::int32_t c, double* f, double* o) { KADC_CALL(KGetCalibrDataADC, t, n, c, f, o); }
std::int32_t KadcLibrary::KGetCalibrDataDAC(std::int32_t t, std::int32_t n, std::int32_t c, double* f, double* o) { KADC_CALL(KGetCalibrDataDAC, t, n, c, f, o); }
std::int32_t KadcLibrary::KSetCalibrDataADC(std::int32_t t, std::int32_t n, std::int32_t c, double f, double o) { KADC_CALL(KSetCalibrDataADC, t, n, c, f, o); }
std::int32_t KadcLibrary::KSetCalibrDataDAC(std::int32_t t, std::int32_t n, std::int32_t c, double f, double o) { KADC_CALL(KSetCalibrDataDAC, t, n, c, f, o); }
std::int32_t KadcLibrary::KSaveCalibrData(std::int32_t t, std::int32_t n) { KADC_CALL(KSaveCalibrData, t, n); }
std::int32_t KadcLibrary::KSetDefaultCalibrData(std::int32_t t, std::int32_t n) { KADC_CALL(KSetDefaultCalibrData, t, n); }
std::int32_t KadcLibrary::KSendCommand(std::int32_t t, std::int32_t n, void* p, std::int32_t* s) { KADC_CALL(KSendCommand, t, n, p, s); }
std::int32_t KadcLibrary::KReceiveCommand(std::int32_t t, std::int32_t n, void* p, std::int32_t* s) { KADC_CALL(KReceiveCommand, t, n, p, s); }
std::int32_t KadcLibrary::KExclusive1Open(std::int32_t t, std::int32_t n) { KADC_CALL(KExclusive1Open, t, n); }
std::int32_t KadcLibrary::KExclusive1Close(std::int32_t t, std::int32_t n) { KADC_CALL(KExclusive1Close, t, n); }
// Written out in full because the count must be set to 0 when nothing can be sent. A caller that
// looks at the count instead of the result then sees no bytes written, not the number it asked
// for.
std::int32_t KadcLibrary::KWriteUART(std::int32_t t, std::int32_t n, char* b, std::int32_t* c) {
    if (!m_handle || !m_sym->KWriteUART) {
        if (c) *c = 0;
        return m_handle ? KADC_ERR_NOT_SUPPORTED : KADC_ERR_NO_DEVICE;
    }
    return m_sym->KWriteUART(t, n, b, c);
}
// As for writing, the count becomes 0 when the call cannot be made, so the caller does not take
// the buffer's old contents for received bytes.
std::int32_t KadcLibrary::KReadFromUART(std::int32_t t, std::int32_t n, char* b, std::int32_t* c) {
    if (!m_handle || !m_sym->KReadFromUART) {
        if (c) *c = 0;
        return m_handle ? KADC_ERR_NOT_SUPPORTED : KADC_ERR_NO_DEVICE;
    }
    return m_sym->KReadFromUART(t, n, b, c);
}
std::int32_t KadcLibrary::KSwitchUART(std::int32_t t, std::int32_t n, std::int32_t on, std::int32_t f) { KADC_CALL(KSwitchUART, t, n, on, f); }
std::int32_t KadcLibrary::KResetAM(std::int32_t t, std::int32_t n) { KADC_CALL(KResetAM, t, n); }
std::int32_t KadcLibrary::KReadUT(std::int32_t t, std::int32_t n, float* a, float* b, float* c, float* d, float* e) { KADC_CALL(KReadUT, t, n, a, b, c, d, e); }
std::int32_t KadcLibrary::KGetInfo(std::int32_t t, std::int32_t n, void* b) { KADC_CALL(KGetInfo, t, n, b); }
std::int32_t KadcLibrary::KSetRegistratorMode(std::int32_t t, std::int32_t n) { KADC_CALL(KSetRegistratorMode, t, n); }

#undef KADC_CALL

// ---- the module's library ---------------------------------------------------------------------

namespace {
// Guards the two pointers' creation and replacement. Calls made on a library already handed out
// are not covered by it.
std::mutex g_libraryMutex;
std::unique_ptr<KadcLibrary> g_library;
// Libraries replaced by a reload stay alive: a caller may still hold a reference.
std::vector<std::unique_ptr<KadcLibrary>> g_retired;
} // namespace

// The library is made on the first call, so the search and the loading run then, under the lock.
// Later calls return the same object until a reload, even if nothing could be loaded. A reference
// obtained here outlives a reload, because the old object is moved to g_retired.
KadcLibrary& library() {
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    if (!g_library) g_library = std::make_unique<KadcLibrary>();
    return *g_library;
}

// The replaced object keeps its handle and pointers, so a KadcOpen made on it still closes its
// device through the library that opened it. The new object is installed even when the path does
// not load, and library() then returns it without searching elsewhere.
void reloadLibrary(const QString& path) {
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    if (g_library) g_retired.push_back(std::move(g_library));
    g_library = std::make_unique<KadcLibrary>(path);
}

// Runs the full search again, so a changed setting or environment variable takes effect here.
void reloadLibrary() {
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    if (g_library) g_retired.push_back(std::move(g_library));
    g_library = std::make_unique<KadcLibrary>();
}

// ---- KadcOpen -------------------------------------------------------------------------------------

KadcOpen::KadcOpen(KadcLibrary& lib, std::int32_t type, std::int32_t number)
    : m_lib(lib), m_type(type), m_number(number), m_result(lib.KOpen(type, number)), m_open(m_result == KADC_OK) {}

KadcOpen::~KadcOpen() { close(); }

// Closes a successful open once. The flag is cleared before the call, so the destructor after an
// explicit close does nothing more, whatever KClose answered. A failed open, or a second close,
// gives 0 without reaching the library.
std::int32_t KadcOpen::close() {
    if (!m_open) return 0;
    m_open = false;
    return m_lib.KClose(m_type, m_number);
}

// ---- probes ----------------------------------------------------------------------------------------

QString decodeDeviceName(const char* bytes, int size) {
    if (!bytes || size <= 0) return {};
    // The name may fill the buffer without a terminating zero, so the length is bounded by both
    // the given size and KADC_NAME_SIZE. The bytes A, B, 0, x with size 4 give a length of 2, and
    // what follows the zero is ignored.
    size = std::min(size, int(KADC_NAME_SIZE));
    int len = 0;
    while (len < size && bytes[len] != 0) ++len;
    return fromAnsi(QByteArray(bytes, len));
}

QString deviceDisplayText(const QString& name, std::int32_t serial, const QString& separator) {
    return name + separator + QString::number(serial);
}

namespace {

// Expects the device to be open already; both probes call it between KOpen and KClose. A failed
// query does not drop the device: it stays in the list with an empty name or serial number 0.
KadcDeviceId readIdentity(KadcLibrary& lib, std::int32_t t, std::int32_t n) {
    KadcDeviceId id;
    id.type = t;
    id.number = n;
    char name[KADC_NAME_SIZE] = {};
    if (lib.KGetNameDevice(t, n, name, KADC_NAME_SIZE) == KADC_OK) id.name = decodeDeviceName(name, KADC_NAME_SIZE);
    std::int32_t serial = 0;
    // The failed call may have written something to the variable, so it is put back to 0.
    if (lib.KGetSerialNumberDSP(t, n, &serial) != KADC_OK) serial = 0;
    id.serial = serial;
    id.display = deviceDisplayText(id.name, id.serial);
    return id;
}

} // namespace

// Tries the device types from firstType up to KADC_MAX_TYPES and, in each, the numbers up to and
// including lastNumber. Each device found is open just long enough to be identified and shown to
// the reader, then closed before the next one is tried.
std::vector<KadcDeviceId> ProbeKadcDevices(std::int32_t firstType, std::int32_t lastNumber, const DeviceReader& reader,
                                           KadcLibrary& lib) {
    std::vector<KadcDeviceId> out;
    firstType = std::max<std::int32_t>(firstType, 0);
    for (std::int32_t t = firstType; t < KADC_MAX_TYPES; ++t) {
        std::int32_t n = 0;
        while (n <= lastNumber) {
            if (lib.KOpen(t, n) != KADC_OK) {
                // Below 66 the first number that does not open ends the run, and the scan goes on
                // at 67; from 66 on a failure moves one step. If 0 and 1 open and 2 does not, the
                // next tries are 67, 68 and so on. With lastNumber under 67 the first failure
                // therefore ends the type.
                n = n < 66 ? 67 : n + 1;
                continue;
            }
            KadcDeviceId id = readIdentity(lib, t, n);
            // The reader runs while the device is still open, so it can query it through the same
            // library. It gets the identity before that is moved into the result, and it must
            // leave the closing to this loop.
            if (reader) reader(lib, id);
            out.push_back(std::move(id));
            lib.KClose(t, n);
            ++n;
        }
    }
    return out;
}

// Looks at one type and the numbers 0 to 9, and stops at the first that does not open: with 0, 1
// and 3 present the result holds 0 and 1. Unlike ProbeKadcDevices, it does not go on past a gap.
std::vector<KadcDeviceId> ProbeKadcType(std::int32_t type, const DeviceReader& reader, KadcLibrary& lib) {
    std::vector<KadcDeviceId> out;
    for (std::int32_t n = 0; n < 10; ++n) {
        if (lib.KOpen(type, n) != KADC_OK) break;
        KadcDeviceId id = readIdentity(lib, type, n);
        if (reader) reader(lib, id);
        out.push_back(std::move(id));
        lib.KClose(type, n);
    }
    return out;
}

// The order is kept, so an index chosen in a menu built from these texts is also the index into
// ids.
QStringList displayTexts(const std::vector<KadcDeviceId>& ids) {
    QStringList out;
    for (const KadcDeviceId& id : ids) out << id.display;
    return out;
}

// Brings a stored index into the present list: with 3 devices, 5 becomes 2 and -2 becomes 0. An
// empty list gives 0 as well, so the caller still has to check the count before using the index.
std::int32_t clampDeviceIndex(std::int32_t index, std::size_t count) {
    // The index is raised to 0 before the cast, because a negative one would turn into a huge
    // unsigned number and select the last device instead of the first.
    if (count > 0 && std::size_t(std::max(index, 0)) >= count) index = std::int32_t(count - 1);
    if (count == 0 && index > 0) index = -1; // the last index of an empty list
    return index < 0 ? 0 : index;
}

// An empty text means the device can be used. The order of the checks matters: without a library
// the list is empty too, and the user should read the cause, not just that no devices were found.
QString deviceUnusableReason(const KadcLibrary& lib, std::int32_t index, std::size_t count) {
    if (!lib.isLoaded())
        return QStringLiteral("библиотека устройств не загружена: %1").arg(lib.error());
    if (count == 0) return QStringLiteral("устройства не найдены");
    if (index < 0 || std::size_t(index) >= count)
        return QStringLiteral("выбрано устройство %1, найдено устройств: %2").arg(index).arg(count);
    return {};
}

DeviceUse::DeviceUse(const QString& module)
    : m_link(module, QStringLiteral("устройство недоступно"), QStringLiteral("устройство доступно")) {}

// Reports a failed open with its code and passes the outcome back. A successful open is not
// reported as the link being up; the caller does that through worked().
bool DeviceUse::opened(const QString& who, const KadcOpen& open) {
    if (open.ok()) return true;
    failed(who, QStringLiteral("устройство не открывается (код %1)").arg(open.result()));
    return false;
}

void DeviceUse::failed(const QString& who, const QString& why) { m_link.down(who, why); }

void DeviceUse::worked(const QString& who) { m_link.up(who); }

// ---- the device menu --------------------------------------------------------------------------------

DeviceMenu::DeviceMenu() = default;
DeviceMenu::~DeviceMenu() = default;

// The returned menu belongs to this object and lives until the next build() or close(), so callers
// must not delete it or keep the pointer beyond that. An index outside the list, such as -1,
// leaves every item unchecked.
QMenu* DeviceMenu::build(HWND owner, const QStringList& items, int current, const QString& objectName) {
    m_menu.reset();
    m_menu = std::make_unique<QMenu>();
    m_menu->setObjectName(objectName);
    for (int i = 0; i < items.size(); ++i) {
        QAction* a = m_menu->addAction(items[i]);
        a->setCheckable(true);
        a->setChecked(i == current);
        // The command id carries the item's position; indexOf() undoes this, so the two must
        // change together.
        const int id = kFirstId + i;
        a->setData(id);
        // The menu is the connection's context, so the connection ends with it. The lambda holds
        // copies of the owner and id because the loop's variables are gone by the time an item is
        // triggered. SendMessage returns after the owner has handled the choice.
        QObject::connect(a, &QAction::triggered, m_menu.get(),
                         [owner, id] { SendMessage(owner, WM_COMMAND, WPARAM(id), 0); });
    }
    return m_menu.get();
}

void DeviceMenu::show(HWND owner, const QStringList& items, int current, const QPoint& at, const QString& objectName) {
    build(owner, items, current, objectName);
    // popup() returns at once and the choice comes later as WM_COMMAND, which is why the menu is
    // kept in a member and not in a local variable.
    m_menu->popup(at);
}

void DeviceMenu::close() {
    if (m_menu) m_menu->hide();
    m_menu.reset();
}

// Turns a command id back into a list index, or -1 for an id that is not one of this menu's. With
// 3 items, kFirstId + 2 gives 2 and kFirstId + 3 gives -1. The lower bound is tested before the
// subtraction, so the difference is never negative.
int DeviceMenu::indexOf(int commandId, int count) {
    if (count <= 0 || commandId < kFirstId || commandId - kFirstId >= count) return -1;
    return commandId - kFirstId;
}

// The native counterpart of DeviceMenu::build. It numbers its items the same way, so choices from
// either menu are decoded by indexOf().
Menu deviceMenu(const QStringList& items, int current) {
    Menu m;
    for (int i = 0; i < items.size(); ++i)
        m.append(MF_STRING | (i == current ? MF_CHECKED : MF_UNCHECKED), UINT(DeviceMenu::kFirstId + i), items[i]);
    return m;
}

std::vector<ListedDevice> ProbeListedDevices() {
    std::vector<ListedDevice> out;
    // The list is collected in the reader and the probe's own result is dropped, because these
    // entries need their text with another separator. Capturing out by reference works since the
    // probe calls the reader before it returns.
    ProbeKadcDevices(0, kProbeLastNumber, [&out](KadcLibrary&, const KadcDeviceId& id) {
        out.push_back(ListedDevice{id.type, id.number, deviceDisplayText(id.name, id.serial, QStringLiteral(" № "))});
    });
    return out;
}

// The point is given relative to the top left corner of the page's window and is moved to screen
// coordinates: (10, 20) on a page at (100, 50) opens the menu at (110, 70). The choice goes to the
// owner as WM_COMMAND, where takeDeviceChoice can pick it up.
void trackDeviceMenu(HWND owner, HWND page, const QPoint& onPage, const QStringList& items, int current) {
    QRect rect;
    GetWindowRect(page, &rect);
    TrackPopupMenu(deviceMenu(items, current), TPM_LEFTALIGN | TPM_RIGHTBUTTON, onPage.x() + rect.left(),
                   onPage.y() + rect.top(), owner);
}

bool takeDeviceChoice(WPARAM command, std::size_t count, std::int32_t* index) {
    // The low word of WM_COMMAND's parameter is the command id; the high word has another use and
    // would spoil the comparison. When the id is not a device item, the index is left alone and
    // false lets the caller treat it as some other command.
    const int chosen = DeviceMenu::indexOf(LOWORD(command), int(count));
    if (chosen < 0) return false;
    *index = chosen;
    return true;
}

// An empty result means the message is not for the device menu and the caller should go on with
// its own handling. A WM_COMMAND with a foreign id ends there too.
std::optional<LRESULT> deviceMenuMessage(UINT msg, WPARAM w, std::size_t count, std::int32_t* index,
                                         const std::function<void()>& show, const std::function<void()>& chosen) {
    if (msg == WM_KUV_SHOW_SETTINGS) {
        show();
        return 1;
    }
    // The new index is stored before chosen() runs, so the callback already sees the device that
    // was picked.
    if (msg == WM_COMMAND && takeDeviceChoice(w, count, index)) {
        chosen();
        return 0;
    }
    return std::nullopt;
}

// Shows the menu and waits for the answer, returning the chosen index or -1. Here the point is
// already in screen coordinates, unlike in trackDeviceMenu.
int chooseDevice(HWND owner, const QStringList& items, int current, const QPoint& at) {
    if (items.isEmpty()) return -1;
    // TPM_RETURNCMD makes the call return the chosen id. It returns 0 when the menu is dismissed,
    // so kFirstId has to stay above 0 for indexOf() to turn that into -1.
    const LRESULT id = TrackPopupMenu(deviceMenu(items, current), TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON,
                                      at.x(), at.y(), owner);
    return DeviceMenu::indexOf(int(id), int(items.size()));
}

} // namespace kuv::kadc
