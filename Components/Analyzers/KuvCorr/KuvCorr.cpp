// Взаимный корреляционный анализ: the front-end of the correlation program
// "corr.exe". All instances of the module share one started program, one
// unit-client control and one instance table; the control's parent is a hidden
// window of the module, so the program outlives the instance that started it.
// The shared reader hands every result to its instance with WM_KUV_UNIT_RESULT.
// The component itself computes only the delay axis of the functions.
#include "CorrBlock.h"

#include <ComponentModule.h>
#include <FrontEndInputs.h>
#include <KuvFile.h>
#include <ResultNames.h>
#include <UnitCln.h>

#include <kuv/commdlg.h>
#include <kuv/window.h>

#include <QStringList>

#include <cmath>
#include <memory>
#include <optional>
#include <type_traits>

namespace kuv {

namespace {

constexpr int kClientId = 1705;
// Floats in each output buffer. It equals the longest function, length code 11 giving 1 << 18
// values, and SendDelayAxis fills that many without a further check, so the two must grow
// together.
constexpr std::int32_t kLentFloats = 262144;
// A result read at most (larger ones are left to the program); a valid block is far smaller.
constexpr std::uint32_t kMaxReadBytes = 64u << 20;
const QString kProgram = QStringLiteral("corr.exe");

// Program parameters.
enum : std::int32_t {
    // These numbers are the agreement with the program and must not be renumbered. They apply to
    // one instance's record, the one chosen with CMD_SELECT; 14 is not used here.
    P_CHANNEL1 = 0, P_CHANNEL2 = 1, P_AVERAGE = 2, P_LENGTH = 3, P_FILTER = 4, P_HPF = 5, P_LPF = 6,
    P_FILTER_DISCRET = 7, P_INVERSION = 8, P_MODE_DC = 9, P_ACTIVATE = 10, P_FILE = 11, P_DECIMATION = 12,
    P_SHIFT_DISTANCE = 13, P_CALC_DISTANCE = 15, P_VIEW = 16, P_VELOCITY = 17, P_SHIFT_FUNC = 18,
};
// Negative numbers address the record list and not a setting: CMD_RECORDS gives the number of
// records, CMD_SELECT the index that the following parameters belong to, and CMD_ADD appends a
// record for an instance that joins a running program.
enum : std::int32_t { CMD_RECORDS = -1, CMD_SELECT = -2, CMD_ADD = -5 };

// Exists twice during a run with a program: as m_s in the component and as a copy in the shared
// table. The copy is what Restart sends to a new program, so a setter has to update both.
struct CorrSettings {
    std::int32_t workOn = 1;
    std::int32_t channel1 = -1;
    std::int32_t channel2 = -1;
    bool calcDistance = false;
    bool inversion = false;
    bool filter = false;
    bool filterDiscret = false;
    // A power of ten, not a factor: 0 leaves the signal as it is and 1 divides its rate by 10.
    std::uint8_t decimation = 0;
    std::uint8_t modeDC = 2;
    std::uint8_t view = 0;
    // The default 5 stands for 4096 points, as length() computes it.
    std::uint8_t lengthCode = 5;
    float averageTime = 1.0f;
    float freqLPF = 0.0f;
    float freqHPF = 0.0f;
    float waveVelocity = 330.0f;
    float shiftDistance = 0.0f;
    float shiftFunc = 0.0f;
    QString fileName;

    // Code 0 gives 1 << 7 = 128 points, 5 gives 4096 and 11 gives 262144. The cap at 11 keeps the
    // result within an output buffer whatever code is stored.
    std::int32_t length() const { return 1 << (std::min<int>(lengthCode, 11) + 7); }
};

// A record's position in the table is the index the program uses for the instance. Records are
// therefore never erased during a run; a closed instance only loses its window handle, otherwise
// the later ones would shift.
struct CorrInstance {
    HWND wnd = 0;                     // 0 once the instance closed
    CorrSettings settings;
    // Results wait here between Route, which stores them, and OnUnitResult of the owning instance,
    // which takes them after its message.
    UnitResultQueue<CUnitResultBuffer> blocks;
    UnitResultQueue<QString> texts;
};

using analyzers::SameWord;

class HiddenOwner final : public Window {};

// What the module's instances share while any of them runs.
class CorrShared final : public IEventSink {
public:
    // Counts instances in a run even when the program failed to start. The one that finds it at
    // zero starts the program, and the one that brings it back to zero frees the whole object.
    std::int32_t running = 0;                 // running instances
    std::unique_ptr<HiddenOwner> owner;
    std::unique_ptr<CDUnitCln> client;
    std::vector<CorrInstance> table;

    ~CorrShared() override { StopProgram(); }

    bool ProgramRuns() const { return client && client->isWindow(); }

    // A new program under the module's hidden window; false (and no program) when it did not start.
    bool StartProgram() {
        // Any earlier program goes first, so at most one is alive. On failure the client is
        // removed again, which leaves ProgramRuns false and lets the instances run without
        // results.
        StopProgram();
        // The hidden window is kept between restarts; only the client control under it is
        // replaced.
        if (!owner) {
            owner = std::make_unique<HiddenOwner>();
            if (!owner->create(0, QRect(), 0, 0, QString(), true)) {
                owner.reset();
                return false;
            }
        }
        client = std::make_unique<CDUnitCln>();
        const bool created = client->Create(owner->hwnd(), kClientId, this);
        if (created && client->StartProgram(kProgram) == 0) return true;
        if (client->isWindow()) client->StopProgram();
        client->DestroyWindow();
        client.reset();
        return false;
    }
    void StopProgram() {
        if (client) {
            if (client->isWindow()) client->StopProgram();
            client->DestroyWindow();
            client.reset();
        }
    }
    void Release() {
        // The client goes before the hidden window, which is its parent.
        StopProgram();
        table.clear();
        if (owner) {
            owner->destroy();
            owner.reset();
        }
    }

    // The caller must have a live client and the right record current in the program, as nothing
    // here checks either. Flags travel as 0 or 1 because the parameters know only long, float and
    // text.
    void SendSettings(const CorrSettings& s) {
        CDUnitCln& c = *client;
        c.SetParamLong(P_CHANNEL1, s.channel1);
        c.SetParamLong(P_CHANNEL2, s.channel2);
        c.SetParamFloat(P_AVERAGE, s.averageTime);
        c.SetParamLong(P_LENGTH, s.lengthCode);
        c.SetParamLong(P_FILTER, s.filter ? 1 : 0);
        c.SetParamFloat(P_HPF, s.freqHPF);
        c.SetParamFloat(P_LPF, s.freqLPF);
        c.SetParamLong(P_FILTER_DISCRET, s.filterDiscret ? 1 : 0);
        c.SetParamLong(P_INVERSION, s.inversion ? 1 : 0);
        c.SetParamLong(P_MODE_DC, s.modeDC);
        c.SetParamLong(P_ACTIVATE, s.workOn);
        c.SetParamText(P_FILE, s.fileName);
        c.SetParamLong(P_DECIMATION, s.decimation);
        c.SetParamFloat(P_SHIFT_DISTANCE, s.shiftDistance);
        c.SetParamLong(P_CALC_DISTANCE, s.calcDistance ? 1 : 0);
        c.SetParamLong(P_VIEW, s.view);
        c.SetParamFloat(P_VELOCITY, s.waveVelocity);
        c.SetParamFloat(P_SHIFT_FUNC, s.shiftFunc);
    }

    void OnEvent(std::int32_t sourceId, DISPID id, DispParams&) override {
        if (sourceId != kClientId) return;
        // Event 1 announces waiting results; event 2 leads to a fresh program that is given the
        // known settings again.
        if (id == 1) ReadResults();
        else if (id == 2) Restart();
    }

    // Every waiting result, each to the instance it names.
    void ReadResults() {
        // At most the results waiting now; what arrives meanwhile comes with its own event.
        for (int guard = 0; guard < 64 && ProgramRuns(); ++guard) {
            std::uint32_t size = 0;
            // A nonzero code ends the pass. The same holds for a failed reservation or read, so
            // the loop does not spin on a result it cannot take.
            if (client->GetResultSize(&size) != 0) return;
            if (size > kMaxReadBytes) {
                client->SkipResult();   // too large to take: dropped, the next still comes
                continue;
            }
            if (m_result.Reserve(size) != 0) return;
            if (client->ReadResult(&m_result) != 0) return;
            Route();
        }
    }

    // A new program knows no instances, so the table is replayed: with two records it gets the
    // count 2, then select 0 and its settings, then select 1 and its settings. Records of closed
    // instances are sent as well, switched off, to keep the indexes equal on both sides.
    void Restart() {
        StopProgram();
        if (!StartProgram()) return;
        if (table.empty()) return;
        client->SetParamLong(CMD_RECORDS, std::int32_t(table.size()));
        for (std::size_t i = 0; i < table.size(); ++i) {
            client->SetParamLong(CMD_SELECT, std::int32_t(i));
            SendSettings(table[i].settings);
        }
    }

private:
    void Route() {
        const std::size_t index = m_result.instance;
        // The index comes from the program, so it is checked against the table before use.
        if (index >= table.size()) return;
        CorrInstance& target = table[index];
        // The record of an instance that closed keeps nothing.
        if (!target.wnd) return;
        // Kind 1 with type 2 is text, and kind 0 with type 15 is a result block. Other
        // combinations are dropped.
        if (m_result.kind == 1 && m_result.type == 2) {
            QString text;
            if (m_result.GetString(text) != 0) return;
            target.texts.Store(text);
            // The message carries no data, only which queue to look in: lParam 1 for text, 0 for a
            // block.
            SendNotifyMessage(target.wnd, WM_KUV_UNIT_RESULT, 1, 1);
        } else if (m_result.kind == 0 && m_result.type == 15) {
            if (!m_block.SetSize(m_result.size)) return;
            // An empty result has nothing to copy. It is still stored, and ProcessBlock later
            // rejects it as shorter than a header.
            if (m_result.size > 0 && m_result.GetBinary(m_block.data()) != 0) return;
            target.blocks.Store(m_block);
            SendNotifyMessage(target.wnd, WM_KUV_UNIT_RESULT, 1, 0);
        }
    }

    CUnitResult m_result;
    CUnitResultBuffer m_block;
};

// Created by the first StartRun and deleted by the last StopRun. Outside a run it is null, so code
// that can be reached then must test it first.
CorrShared* g_shared = nullptr;
std::int32_t g_running = 0;   // running instances of the module (with or without a program)

CorrShared& Shared() {
    if (!g_shared) g_shared = new CorrShared;
    return *g_shared;
}

} // namespace

// One analyzer on the scheme. Its settings live in m_s at all times; StartRun copies them to a
// record in the shared table and to the program, and from then on Forward keeps record and program
// in step with each change. Results come back through WM_KUV_UNIT_RESULT and leave on the output
// contacts. The index m_nInstanceIndex ties the component, its record and the program's record
// together.
class CKuvCorrCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30001; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    // ---- properties ----
    float GetAverageTime() const { return m_s.averageTime; }
    void SetAverageTime(float v) {
        // Values outside 0.1 to 86400 s are ignored and the old one stays; NaN fails the
        // comparisons and is ignored too. The modified flag is set in either case.
        if (v >= 0.1f && v <= 86400.0f && v != m_s.averageTime) {
            m_s.averageTime = v;
            Forward(P_AVERAGE, [&](CorrSettings& r) { r.averageTime = v; }, v);
        }
        SetModifiedFlag();
    }
    QString GetLength() { return QStringLiteral("%1 ").arg(m_s.length()) + m_wPoints; }
    void SetLength(const QString& text);
    bool GetFilter() const { return m_s.filter; }
    void SetFilter(bool v) { SetFlag(m_s.filter, v, P_FILTER, &CorrSettings::filter); }
    float GetFreqLPF() const { return m_s.freqLPF; }
    void SetFreqLPF(float v) { SetFloat(m_s.freqLPF, v, P_LPF, &CorrSettings::freqLPF); }
    float GetFreqHPF() const { return m_s.freqHPF; }
    void SetFreqHPF(float v) { SetFloat(m_s.freqHPF, v, P_HPF, &CorrSettings::freqHPF); }
    bool GetFilterDiscret() const { return m_s.filterDiscret; }
    void SetFilterDiscret(bool v) { SetFlag(m_s.filterDiscret, v, P_FILTER_DISCRET, &CorrSettings::filterDiscret); }
    bool GetInversion() const { return m_s.inversion; }
    void SetInversion(bool v) { SetFlag(m_s.inversion, v, P_INVERSION, &CorrSettings::inversion); }
    QString GetModeDC() const;
    void SetModeDC(const QString& text);
    bool GetActivate() const { return m_s.workOn != 0; }
    void SetActivate(bool v) { SetWorkOn(v ? 1 : 0); }
    QString GetFileName() const { return m_sFileName; }
    void SetFileName(const QString& text);
    // Reports the factor while the field holds the exponent: 0 reads "1" and any other value reads
    // "10".
    QString GetDecimation() const { return m_s.decimation ? QStringLiteral("10") : QStringLiteral("1"); }
    void SetDecimation(const QString& text);
    float GetShiftDistance() const { return m_s.shiftDistance; }
    void SetShiftDistance(float v) {
        if (v >= 0.0f && v <= 3000000.0f) SetFloat(m_s.shiftDistance, v, P_SHIFT_DISTANCE, &CorrSettings::shiftDistance);
        else SetModifiedFlag();
    }
    bool GetCalcDistance() const { return m_s.calcDistance; }
    void SetCalcDistance(bool v) { SetFlag(m_s.calcDistance, v, P_CALC_DISTANCE, &CorrSettings::calcDistance); }
    // An index beyond the list yields an empty string from value(), not an error.
    QString GetTypeView() const { return m_views.value(m_s.view); }
    void SetTypeView(const QString& text);
    float GetWaveVelosity() const { return m_s.waveVelocity; }
    void SetWaveVelosity(float v) {
        if (v >= 1.0f && v <= 30000.0f) SetFloat(m_s.waveVelocity, v, P_VELOCITY, &CorrSettings::waveVelocity);
        else SetModifiedFlag();
    }
    float GetShiftFunc() const { return m_s.shiftFunc; }
    void SetShiftFunc(float v);

    std::int32_t InstanceIndex() const { return m_nInstanceIndex; }

private:
    // Both run flags are needed. m_bRunning changes in the base class, while m_bInRun says that
    // StartRun has passed and StopRun has not; only between these does the instance own a live
    // record.
    bool ProgramLive() const { return m_bRunning && m_bInRun && g_shared && g_shared->ProgramRuns(); }
    // The pointer is good only until the table grows or is freed, so fetch it anew for each use
    // and do not store it.
    CorrInstance* Record() {
        if (!g_shared || m_nInstanceIndex < 0 || std::size_t(m_nInstanceIndex) >= g_shared->table.size()) return nullptr;
        return &g_shared->table[std::size_t(m_nInstanceIndex)];
    }
    // While running with a program: select this instance's record, update it and send the parameter.
    template <class Update, class Value>
    void Forward(std::int32_t param, Update&& update, Value v) {
        // Without a live program only m_s has changed, and that is enough: StartRun sends the
        // whole of m_s later.
        if (!ProgramLive()) return;
        if (CorrInstance* r = Record()) update(r->settings);
        CDUnitCln& c = *g_shared->client;
        // The program is shared, and another instance may have selected its own record since. The
        // selection is therefore repeated before each parameter.
        c.SetParamLong(CMD_SELECT, m_nInstanceIndex);
        // The type of the value picks the call. Anything that is neither float nor QString is cast
        // to a long, so a double passed here would lose its fraction.
        if constexpr (std::is_same_v<Value, float>) c.SetParamFloat(param, v);
        else if constexpr (std::is_same_v<Value, QString>) c.SetParamText(param, v);
        else c.SetParamLong(param, std::int32_t(v));
    }
    // The field in m_s and the member pointer must name the same setting, since one updates the
    // component and the other its record. An unchanged value is not sent but still sets the
    // modified flag.
    void SetFlag(bool& field, bool v, std::int32_t param, bool CorrSettings::*member) {
        if (v != field) {
            field = v;
            Forward(param, [&](CorrSettings& r) { r.*member = v; }, std::int32_t(v ? 1 : 0));
        }
        SetModifiedFlag();
    }
    void SetFloat(float& field, float v, std::int32_t param, float CorrSettings::*member) {
        if (v != field) {
            field = v;
            Forward(param, [&](CorrSettings& r) { r.*member = v; }, v);
        }
        SetModifiedFlag();
    }
    template <class T>
    void SetByte(std::uint8_t& field, T v, std::int32_t param, std::uint8_t CorrSettings::*member) {
        if (std::uint8_t(v) != field) {
            field = std::uint8_t(v);
            Forward(param, [&](CorrSettings& r) { r.*member = std::uint8_t(v); }, std::int32_t(v));
        }
        SetModifiedFlag();
    }
    // Shared by the Activate property and contact 5, so both take the same path to the program.
    void SetWorkOn(std::int32_t v) {
        if (v != m_s.workOn) {
            m_s.workOn = v;
            Forward(P_ACTIVATE, [&](CorrSettings& r) { r.workOn = v; }, v);
        }
        SetModifiedFlag();
    }

    // Returns an array of kLentFloats floats, either lent by the container through an event or
    // allocated here. The caller does not free it in either case.
    float* LendBuffer();
    void SplitNames();
    void StartRun();
    // closing: the instance goes while others may run on.
    void StopRun(bool closing = false);
    // A negative count sends as many values as the function is long. A given count limits only
    // what is sent; the axis is still computed over the full length.
    void SendDelayAxis(std::int32_t count = -1);
    void OnChannelInput(int which, std::int32_t id, const QString& names);
    void OnWriteInput();
    void ProcessBlock(const CUnitResultBuffer& block);
    void ProcessText(const QString& text);
    LRESULT OnUnitResult(WPARAM w, LPARAM l);

    CorrSettings m_s;
    // The name given through the property. It is kept apart from m_s.fileName, which the setters
    // leave empty, so that the name does not go out with the settings at a start.
    QString m_sFileName;
    std::int32_t m_nInstanceIndex = -1;
    bool m_bInRun = false;
    // Names sent along with the outputs: 0 with peaks and text, 1 with the main function, 2 with
    // the delay axis. The rest follow the order of the defaults in SplitNames.
    QString m_names[9];
    // Slots 0 to 3 take the arrays of a result block and slot 4 holds the delay axis. The pointers
    // do not own their memory; m_privateBuffers does so for those allocated here.
    float* m_pBuffers[5] = {};
    std::vector<std::unique_ptr<float[]>> m_privateBuffers;
    // Number of axis values last computed. ProcessBlock sends this many when a block brings no
    // usable arrays to give a count.
    std::int32_t m_nAxisCount = 0;
    CUnitResultBuffer m_block;
    // Must be a member: m_textRecord passes its address on, and a local string would be gone while
    // the record still pointed to it.
    QString m_sLastText;
    ValueRecord m_textRecord;
    // Translated words.
    QString m_wPoints, m_wResults, m_wAllFiles;
    // The position in the list is the view code stored in the settings, so the order must match
    // the routes in ProcessBlock.
    QStringList m_views;
};

const DispatchTable& CKuvCorrCtrl::staticDispatchTable() {
    using C = CKuvCorrCtrl;
    // The number of each property is its dispatch id, by which callers may bind, so existing ones
    // must keep theirs. 10 and 17 are free in this table.
    static const DispatchTable t(
        &CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvCorr"),
        {
            property<&C::GetAverageTime, &C::SetAverageTime>(1, "AverageTime").help("Усреднение, с"),
            property<&C::GetLength, &C::SetLength>(2, "Length")
                .help("Размер корреляционной функции:128 точек;256 точек;512 точек;1024 точек; 2048 точек;4096 "
                      "точек;8192 точек;16384 точек;32768 точек;65536 точек;131072 точек;262144 точек;"),
            property<&C::GetFilter, &C::SetFilter>(3, "Filter").help("Включение фильтра"),
            property<&C::GetFreqLPF, &C::SetFreqLPF>(4, "FreqLPF").help("Частота среза фильтра нижних частот, Гц"),
            property<&C::GetFreqHPF, &C::SetFreqHPF>(5, "FreqHPF").help("Частота среза фильтра верхних частот, Гц"),
            property<&C::GetFilterDiscret, &C::SetFilterDiscret>(6, "FilterDiscret").help("Включение фильтра дискрет"),
            property<&C::GetInversion, &C::SetInversion>(7, "Inversion").help("Включение инверсии"),
            property<&C::GetModeDC, &C::SetModeDC>(8, "ModeDC")
                .help("Режим работы с постоянной составляющей сигналов:Remove DC;Filtering DC;With DC;"),
            property<&C::GetActivate, &C::SetActivate>(9, "Activate").help("Состояние работы корреляционного анализа"),
            property<&C::GetFileName, &C::SetFileName>(11, "FileName").help("Имя файла для записи результатов"),
            property<&C::GetDecimation, &C::SetDecimation>(12, "Decimation").help("Децимация исходного сигнала:1;10;"),
            property<&C::GetShiftDistance, &C::SetShiftDistance>(13, "ShiftDistance").help("Смещение дистанции"),
            property<&C::GetCalcDistance, &C::SetCalcDistance>(14, "CalcDistance").help("Расчет дистанций"),
            property<&C::GetTypeView, &C::SetTypeView>(15, "TypeView")
                .help("Отображать:Корреляция;Огибающая;Правдоподобие;Нормированная функция;Разностная "
                      "функция;Разностная функция - auto;"),
            property<&C::GetWaveVelosity, &C::SetWaveVelosity>(16, "WaveVelosity").help("Скорость волны"),
            property<&C::GetShiftFunc, &C::SetShiftFunc>(18, "ShiftFunc")
                .help("Смешение при расчетах нормированной и разностной функций"),
        });
    return t;
}

// ---- creation and closing ------------------------------------------------------------------------

float* CKuvCorrCtrl::LendBuffer() {
    std::int32_t index = -1;
    Address address;
    fireEvent(EVENT_KUV_ALLOC_SHARED_BUFFER, std::int32_t(hwnd()), true, kLentFloats, &index, &address);
    if (address) return address.as<float>();
    // The operator view lends nothing: a buffer of our own.
    m_privateBuffers.emplace_back(new float[kLentFloats]());
    return m_privateBuffers.back().get();
}

int CKuvCorrCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Взаимный корреляционный анализ");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);

    const QString channel = Translate(QStringLiteral("Канал"));
    const QString peak = Translate(QStringLiteral("Время пика"));
    const QString peakText = Translate(QStringLiteral("Уточнённое значение времени корреляционного пика"));
    const QString acText = Translate(QStringLiteral("Массив значений автокорреляционной функции сигнала"));
    m_wPoints = Translate(QStringLiteral("точек"));
    m_wResults = Translate(QStringLiteral("Файл результатов"));
    m_wAllFiles = Translate(QStringLiteral("Все файлы"));
    m_views = {Translate(QStringLiteral("Корреляция")),
               Translate(QStringLiteral("Огибающая")),
               Translate(QStringLiteral("Правдоподобие")),
               Translate(QStringLiteral("Нормированная функция")),
               Translate(QStringLiteral("Разностная функция")),
               Translate(QStringLiteral("Разностная функция")) + QStringLiteral(" - auto")};

    // The translate flag is off for contacts whose names are put together from words translated
    // above. Contacts 5 and 6 go directly to AddContact with it on, as they pass the untranslated
    // text.
    auto in = [&](std::int32_t n, const QString& name, float y, std::int32_t type, bool flag, bool translate) {
        AddContact(n, name, name, 0.0f, y, CONTACT_INPUT, type, VALUE_LONG, flag, false, translate);
    };
    auto out = [&](std::int32_t n, const QString& name, const QString& text, int k, std::int32_t type,
                   std::int32_t value) {
        // The outputs sit at heights k / 14 with k from 1 to 13, so 13 contacts are evenly spaced
        // between the edges. A further output would need a new divisor.
        AddContact(n, name, text, 1.0f, float(k) / 14.0f, CONTACT_OUTPUT, type, value, true, true, false);
    };
    in(1, channel + QStringLiteral(" 1"), 0.2f, IN_POLYSIGNAL, false, false);
    in(2, channel + QStringLiteral(" 2"), 0.4f, IN_POLYSIGNAL, false, false);
    out(3, QStringLiteral("Corr {Y}"), Translate(QStringLiteral("Массив значений корреляционной функции")), 1,
        OUT_PARRAY, 101);
    out(4, QStringLiteral("{T}"), Translate(QStringLiteral("Массив значений задержек корреляционной функции")), 8,
        OUT_PARRAY, 101);
    AddContact(5, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение корреляционного анализа"), 0.0f, 0.6f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(6, QStringLiteral("Запись"), QStringLiteral("Запись в файл"), 0.0f, 0.8f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, true, false, true);
    out(7, Translate(QStringLiteral("Огибающая")), Translate(QStringLiteral("Огибающая взаимной корреляции")), 2,
        OUT_PARRAY, 101);
    AddPropertyManagerContact();
    out(9, peak, peakText, 9, OUT_SIGNAL, VALUE_FLOAT);
    out(16, peak + QStringLiteral(" 2"), peakText + QStringLiteral(" 2"), 10, OUT_SIGNAL, VALUE_FLOAT);
    out(10, QStringLiteral("MaxTrue {Y}"),
        Translate(QStringLiteral("Массив значений функции максимального правдоподобия")), 3, OUT_PARRAY, 101);
    out(11, QStringLiteral("NormFunc {Y}"), Translate(QStringLiteral("Массив значений нормированной функции")), 4,
        OUT_PARRAY, 101);
    out(12, QStringLiteral("SubFunc {Y}"), Translate(QStringLiteral("Массив значений разностной функции")), 5,
        OUT_PARRAY, 101);
    out(13, QStringLiteral("AC11 {Y}"), acText + QStringLiteral(" 1"), 6, OUT_PARRAY, 101);
    out(14, QStringLiteral("AC22 {Y}"), acText + QStringLiteral(" 2"), 7, OUT_PARRAY, 101);
    out(15, QStringLiteral("BackTimer"), Translate(QStringLiteral("Оставшееся время")), 13, OUT_STRING, VALUE_TEXT);
    out(17, peak + QStringLiteral(" 3"), peakText + QStringLiteral(" 3"), 11, OUT_SIGNAL, VALUE_FLOAT);
    out(18, peak + QStringLiteral(" 4"), peakText + QStringLiteral(" 4"), 12, OUT_SIGNAL, VALUE_FLOAT);

    // Buffers are obtained once, at creation, and kept through later runs. SendDelayAxis and
    // ProcessBlock write to them without a null test.
    for (float*& b : m_pBuffers) b = LendBuffer();
    m_textRecord.type = RECORD_TEXT;
    return 0;
}

void CKuvCorrCtrl::OnClose() {
    // A closing instance leaves the run; the program goes with the last one.
    if (m_bInRun) StopRun(true);
    CKuvBasicOle::OnClose();
}

// ---- run start and stop -------------------------------------------------------------------------------

void CKuvCorrCtrl::SplitNames() {
    QString help = m_sHelpString;
    // The closing separator makes the last part of the split empty, and the loop leaves that part
    // out. "A;;C" becomes four parts: name 0 is "A", name 1 is empty and falls back to
    // "Func_corr", name 2 is "C", and from 3 on the defaults apply.
    if (!help.endsWith(QLatin1Char(';'))) help += QLatin1Char(';');
    const QStringList parts = help.split(QLatin1Char(';'));
    static const char* const defaults[9] = {"",         "Func_corr", "Time_delay", "Envelope", "MaxTrue",
                                            "Func_Norm", "Func_Sub",  "AC11",       "AC22"};
    for (int i = 0; i < 9; ++i) {
        m_names[i] = i < parts.size() - 1 ? parts[i] : QString();
        if (m_names[i].isEmpty()) m_names[i] = QString::fromLatin1(defaults[i]);
    }
}

LRESULT CKuvCorrCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // m_bInRun turns the mode message into transitions: a repeated message for the same mode
    // neither adds a second record nor lowers the counters twice.
    if (m_bRunning && !m_bInRun) StartRun();
    else if (!m_bRunning && m_bInRun) StopRun();
    return 0;
}

void CKuvCorrCtrl::StartRun() {
    m_bInRun = true;
    // The instance index counts the running instances; with a program it is the record's place.
    m_nInstanceIndex = g_running++;
    SplitNames();
    CorrShared& shared = Shared();
    const bool first = shared.running++ == 0;
    bool program = false;
    if (first) {
        program = shared.StartProgram();
        // The first instance gives a new program its number of records, and a later one appends
        // its own. Either way the program has a place for this instance before the settings are
        // sent.
        if (program) shared.client->SetParamLong(CMD_RECORDS, 1);
    } else if (shared.ProgramRuns()) {
        program = true;
        shared.client->SetParamLong(CMD_ADD, 0);
    }
    if (program) {
        // Taken before the push, so it is the position of the new record. The running count can be
        // smaller: with three records of which one has closed, g_running gives 2 while the new
        // record belongs at 3.
        m_nInstanceIndex = std::int32_t(shared.table.size());
        CorrInstance record;
        record.wnd = hwnd();
        record.settings = m_s;
        // Only the record keeps the file name given while running.
        record.settings.fileName.clear();
        shared.table.push_back(std::move(record));
        shared.SendSettings(shared.table.back().settings);
    }
    // The axis needs only the settings and the channel list, so it is sent even when no program
    // could be started.
    SendDelayAxis();
}

void CKuvCorrCtrl::StopRun(bool closing) {
    m_bInRun = false;
    if (CorrInstance* r = Record()) {
        // The record stays in its place and only loses the window, which makes Route drop results
        // still on their way to it.
        r->wnd = 0;
        r->blocks.clear();
        // The settings in the record matter even now, because Restart sends them again; a closed
        // instance left on would start working in the new program.
        r->texts.clear();
        // A closed instance's record stops working while the others go on.
        if (closing) r->settings.workOn = 0;
        // The count still includes this instance, so more than 1 means that others go on. For the
        // last one the program is stopped below and needs no message.
        if (closing && g_shared->running > 1 && g_shared->ProgramRuns()) {
            g_shared->client->SetParamLong(CMD_SELECT, m_nInstanceIndex);
            g_shared->client->SetParamLong(P_ACTIVATE, 0);
        }
    }
    g_running = std::max(0, g_running - 1);
    if (g_shared) {
        g_shared->running = std::max(0, g_shared->running - 1);
        if (g_shared->running == 0) {
            CorrShared* gone = g_shared;
            // Cleared before the release, so code reached while the program and its window go down
            // finds no shared state and does not use the half-released object.
            g_shared = nullptr;
            gone->Release();
            delete gone;
        }
    }
}

// ---- the delay axis ---------------------------------------------------------------------------------------

void CKuvCorrCtrl::SendDelayAxis(std::int32_t count) {
    const std::int32_t n = m_s.length();
    float* axis = m_pBuffers[4];
    const std::vector<ChannelRequest>& list = channelSetup().requestedChannels;
    const auto valid = [&](std::int32_t i) { return i >= 0 && std::size_t(i) < list.size(); };
    bool computed = false;
    // An axis needs two known channels of equal, positive frequency. If the condition fails, zeros
    // are sent at the same length, so receivers do not keep an axis that no longer fits.
    if (list.size() > 1 && valid(m_s.channel1) && valid(m_s.channel2)) {
        const float f1 = list[std::size_t(m_s.channel1)].frequency;
        if (f1 == list[std::size_t(m_s.channel2)].frequency && f1 > 0) {
            // Step between two points in seconds, at the decimated rate: 1000 Hz gives 0.001 s, or
            // 0.01 s with decimation 1.
            double s = 1.0 / (std::pow(10.0, -double(m_s.decimation)) * double(f1));
            double o;
            if (m_s.calcDistance) {
                // Distance per step is half the wave velocity times the time step: at 330 and
                // 0.001 s it is 0.165. The shift moves the whole axis, so its middle point lies at
                // shiftDistance.
                s = double(m_s.waveVelocity) * 0.5 * s;
                o = double(m_s.shiftDistance) - n * 0.5 * s;
            } else {
                // The time axis is in milliseconds with zero in the middle. For 4096 points at
                // 1000 Hz it runs from -2048 at index 0 through 0 at index 2048 to 2047 at the
                // last index.
                s *= 1000.0;
                o = -n * 0.5 * s;
            }
            for (std::int32_t i = 0; i < n; ++i) axis[i] = float(i * s + o);
            computed = true;
        }
    }
    if (!computed) std::fill(axis, axis + n, 0.0f);
    m_nAxisCount = n;
    SendRefreshData2(4, m_names[2], axis, count < 0 ? n : std::min(count, kLentFloats));
}

// ---- properties -------------------------------------------------------------------------------------------

void CKuvCorrCtrl::SetLength(const QString& text) {
    // Only the leading digits count, so the text made by GetLength can be passed back. "1024
    // точек" gives log2 = 10 and code 3; 1000 rounds to the same code. Text without leading
    // digits, or a code outside 0 to 11, changes nothing.
    const QString t = text.trimmed();
    qsizetype digits = 0;
    while (digits < t.size() && t[digits].isDigit()) ++digits;
    bool ok = false;
    const double x = t.left(digits).toDouble(&ok);
    if (ok && x > 0) {
        const long code = std::lround(std::log2(x)) - 7;
        if (code >= 0 && code <= 11 && std::uint8_t(code) != m_s.lengthCode) {
            m_s.lengthCode = std::uint8_t(code);
            Forward(P_LENGTH, [&](CorrSettings& r) { r.lengthCode = std::uint8_t(code); }, std::int32_t(code));
            // The axis depends on the length and must follow it. Without a live program it is left
            // to StartRun.
            if (ProgramLive()) SendDelayAxis();
        }
    }
    SetModifiedFlag();
}

QString CKuvCorrCtrl::GetModeDC() const {
    switch (m_s.modeDC) {
    case 0: return QStringLiteral("Remove DC");
    case 1: return QStringLiteral("Filtering DC");
    case 2: return QStringLiteral("With DC");
    default: return {};
    }
}

void CKuvCorrCtrl::SetModeDC(const QString& text) {
    // Text that matches neither of the other two modes selects 0, the "Remove DC" mode.
    std::uint8_t v = 0;
    if (SameWord(text, QStringLiteral("With DC"))) v = 2;
    else if (SameWord(text, QStringLiteral("Filtering DC"))) v = 1;
    SetByte(m_s.modeDC, v, P_MODE_DC, &CorrSettings::modeDC);
}

void CKuvCorrCtrl::SetDecimation(const QString& text) {
    // Only "1" means no decimation; any other text selects the factor 10.
    const std::uint8_t v = SameWord(text, QStringLiteral("1")) ? 0 : 1;
    // Compared beforehand, because SetByte overwrites the field and the change could no longer be
    // seen.
    const bool changed = v != m_s.decimation;
    SetByte(m_s.decimation, v, P_DECIMATION, &CorrSettings::decimation);
    if (changed && ProgramLive()) SendDelayAxis();
}

void CKuvCorrCtrl::SetTypeView(const QString& text) {
    std::uint8_t v = 0;
    // The longer "- auto" text first: both begin with the same words.
    for (int i = 5; i >= 0; --i)
        if (SameWord(text, m_views.value(i))) {
            v = std::uint8_t(i);
            break;
        }
    SetByte(m_s.view, v, P_VIEW, &CorrSettings::view);
}

void CKuvCorrCtrl::SetFileName(const QString& text) {
    SetModifiedFlag();
    // An empty text does not clear the name already set.
    if (text.isEmpty()) return;
    m_sFileName = text;
    if (!ProgramLive()) return;
    // Stored in the record too, so that Restart passes the name on to a new program.
    if (CorrInstance* r = Record()) r->settings.fileName = text;
    g_shared->client->SetParamLong(CMD_SELECT, m_nInstanceIndex);
    g_shared->client->SetParamText(P_FILE, text);
}

void CKuvCorrCtrl::SetShiftFunc(float v) {
    const std::vector<ChannelRequest>& list = channelSetup().requestedChannels;
    // The permitted range depends on the length, the decimation and the rate of the first channel.
    // Without that channel, or with a rate that is not positive, the range is unknown and the
    // value is refused; the old one stays.
    if (m_s.channel1 >= 0 && std::size_t(m_s.channel1) < list.size() && std::isfinite(v)) {
        const double n = m_s.length();
        const double f = list[std::size_t(m_s.channel1)].frequency;
        if (f > 0) {
            const double t = n / (f * std::pow(10.0, -double(m_s.decimation)));
            const double limit = m_s.calcDistance ? 0.25 * (n / 2) * (m_s.waveVelocity / 2.0) * t
                                                  : 0.25 * (n / 2) * t * 1000.0;
            if (std::fabs(double(v)) <= limit) {
                SetFloat(m_s.shiftFunc, v, P_SHIFT_FUNC, &CorrSettings::shiftFunc);
                return;
            }
        }
    }
    SetModifiedFlag();
}

// ---- inputs -------------------------------------------------------------------------------------------------

namespace {
// Any nonzero value by its type: a long, or a float (1.0 and -1.0 alike).
bool IsOn(std::int32_t value, std::int32_t type) {
    // The value arrives as raw 32 bits and must be read by its type. The float -0.0 has the bits
    // 0x80000000, which is nonzero as a long but means off as a float.
    if (type == VT_KUV_FLOAT || type == 7 || type == 8) return bitsFloat(value) != 0.0f;
    return value != 0;
}
} // namespace

std::int32_t CKuvCorrCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                       std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1:
    case 2:
        if (parametrType == VT_KUV_TEXT2) OnChannelInput(pinNum, parametr, helpString);
        break;
    case 5:
        if (parametrType == VT_KUV_LONG || parametrType == VT_KUV_FLOAT || parametrType == 7 || parametrType == 8)
            SetWorkOn(IsOn(parametr, parametrType) ? 1 : 0);
        break;
    case 6:
        // Only an on value during a run leads to the file dialog; an off value does nothing at
        // this contact.
        if (m_bRunning && IsOn(parametr, parametrType)) OnWriteInput();
        break;
    default: break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvCorrCtrl::OnChannelInput(int which, std::int32_t id, const QString& names) {
    // The channel by its identifier; a channel field sends 0 and the names ("A;B;"): then the first name.
    std::int32_t position = -1;
    // The settings and the program hold the position in the requested list, not the identifier.
    // When nothing matches, the position becomes -1, which makes the delay axis zero. A nonzero
    // identifier that is not found does not fall back to the names.
    const std::vector<ChannelRequest>& list = channelSetup().requestedChannels;
    for (std::size_t i = 0; id != 0 && i < list.size(); ++i)
        if (list[i].id == id) {
            position = std::int32_t(i);
            break;
        }
    if (position < 0 && id == 0) {
        const QString first = names.section(QLatin1Char(';'), 0, 0).trimmed();
        for (std::size_t i = 0; !first.isEmpty() && i < list.size(); ++i)
            if (list[i].name.compare(first, Qt::CaseInsensitive) == 0) {
                position = std::int32_t(i);
                break;
            }
    }
    std::int32_t& field = which == 1 ? m_s.channel1 : m_s.channel2;
    if (position == field) return;
    field = position;
    if (!ProgramLive()) return;
    if (CorrInstance* r = Record()) (which == 1 ? r->settings.channel1 : r->settings.channel2) = position;
    g_shared->client->SetParamLong(CMD_SELECT, m_nInstanceIndex);
    g_shared->client->SetParamLong(which == 1 ? P_CHANNEL1 : P_CHANNEL2, position);
    // The step of the axis comes from the channel's frequency, so another channel calls for a new
    // axis.
    SendDelayAxis();
}

void CKuvCorrCtrl::OnWriteInput() {
    QString name = analyzers::GetFullResultFileName(m_sFileName, analyzers::ResultNameRule::NameOnly);
    // An empty name records nothing.
    if (name.isEmpty()) return;
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.owner = hwnd();
    request.initial = QStringLiteral("corr.dtu");
    request.filter = m_wResults + QStringLiteral(" (*.dtu)|*.dtu|") + m_wAllFiles + QStringLiteral(" (*.*)|*.*|");
    request.defaultExt = QStringLiteral("dtu");
    // A cancelled dialog keeps the resolved name.
    if (const std::optional<QString> chosen = FileDialog(request); chosen && !chosen->isEmpty()) name = *chosen;
    if (kfCreatePath(name) != 0) return;
    // Tested after the dialog and not before it, since the run may have ended while the dialog was
    // open and g_shared would then be null.
    if (!ProgramLive()) return;
    g_shared->client->SetParamLong(CMD_SELECT, m_nInstanceIndex);
    g_shared->client->SetParamText(P_FILE, name);
}

// ---- results --------------------------------------------------------------------------------------------------

LRESULT CKuvCorrCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_UNIT_RESULT) return OnUnitResult(w, l);
    if (msg == WM_KUV_SERVICE_MODE) {
        // The program belongs to the module, so each instance shows or hides the same one. No run
        // of this particular instance is required.
        if (g_shared && g_shared->ProgramRuns()) g_shared->client->ShowProgram(std::int16_t(w));
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

LRESULT CKuvCorrCtrl::OnUnitResult(WPARAM w, LPARAM l) {
    if (w != 1) {
        // Any wParam other than 1 sends the block already held once more, for instance after a
        // change of view. Before the first result the block is empty and is rejected by its size.
        ProcessBlock(m_block);
        return 0;
    }
    CorrInstance* r = Record();
    // A message can arrive after the run it belongs to. The record then has no window, or another
    // one's, and the message is dropped.
    if (!r || r->wnd != hwnd()) return 0;
    if (l == 0) {
        // Take reports an empty queue, so a message whose block is already gone does nothing.
        if (r->blocks.Take(&m_block)) ProcessBlock(m_block);
    } else if (l == 1) {
        QString text;
        if (r->texts.Take(&text)) ProcessText(text);
    }
    return 0;
}

void CKuvCorrCtrl::ProcessBlock(const CUnitResultBuffer& buffer) {
    corrblock::Block b;
    if (!corrblock::Parse(buffer.data(), buffer.size(), &b)) return;
    const std::int32_t n = std::int32_t(b.n);
    // Arrays by view: (output, array) pairs.
    struct Route {
        std::int32_t contact;
        std::uint32_t array;
        int name;
    };
    // Indexed by view; each entry gives the contact, the array in the block and the index of the
    // name. In view 1 the first two arrays change places, so contact 3 shows array 1. In view 4,
    // contact 3 gets array 3 while 12, 13 and 14 get arrays 0, 1 and 2.
    static const std::vector<Route> routes[6] = {
        {{3, 0, 1}, {7, 1, 3}},
        {{3, 1, 1}, {7, 0, 3}},
        {{10, 0, 1}},
        {{11, 0, 1}},
        {{3, 3, 1}, {12, 0, 1}, {13, 1, 1}, {14, 2, 1}},
        {{3, 3, 1}, {12, 0, 1}, {13, 1, 1}, {14, 2, 1}},
    };
    const int view = std::min<int>(m_s.view, 5);
    if (b.arraysValid) {
        int slot = 0;
        for (const Route& route : routes[view]) {
            // Each route takes its own slot even if its array is missing, so no two outputs share
            // memory. The longest list has four routes, which leaves slot 4 to the axis. A block
            // with m = 2 in view 4 sends arrays 0 and 1 and skips 2 and 3.
            float* dest = m_pBuffers[slot++];
            if (corrblock::CopyArray(b, route.array, dest)) SendRefreshData2(route.contact, m_names[route.name], dest, n);
        }
    }
    // The axis goes out after the functions, with the same number of points as they have. A block
    // whose arrays are invalid still sends the axis and the peaks.
    SendRefreshData2(4, m_names[2], m_pBuffers[4], b.arraysValid ? std::min(n, kLentFloats) : m_nAxisCount);
    // The value parameter is a 32-bit integer, so the float travels as its bits and the type tells
    // the receiver how to read them.
    SendRefreshData(9, m_names[0], floatBits(b.peaks[0]), VT_KUV_FLOAT);
    // The second peak is sent only in the two difference views, and the third and fourth only in
    // view 0. In other views those contacts keep what they last received.
    if (view >= 4) SendRefreshData(16, m_names[0], floatBits(b.peaks[1]), VT_KUV_FLOAT);
    if (view == 0) {
        SendRefreshData(17, m_names[0], floatBits(b.peaks[2]), VT_KUV_FLOAT);
        SendRefreshData(18, m_names[0], floatBits(b.peaks[3]), VT_KUV_FLOAT);
    }
}

void CKuvCorrCtrl::ProcessText(const QString& text) {
    // Copied first, because the record sent below points to the member and not to the argument.
    m_sLastText = text;
    m_textRecord.type = RECORD_TEXT;
    m_textRecord.payload.pointer = &m_sLastText;
    SendRefreshDataU(15, m_names[0], &m_textRecord);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvCorrCtrl, "KuvCorr", "{0E1C75CC-C891-4197-A8AB-B48E0DE85EEA}",
                     "{25592EFB-E249-4AB7-93F6-0894B5FE1EB6}", "Kuv.Corr.1", "Взаимнаый корреляционный анализ", 1, 0)
