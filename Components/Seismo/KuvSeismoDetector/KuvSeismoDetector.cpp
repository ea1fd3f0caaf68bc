// Детектор Тремикс: the event detector of one three-component seismic sensor.
// Reads X, Y, Z and the power channel from its own data-server control, runs
// the signal stage on the reading thread and, for every event window the
// detector closes, the event stage in a worker; sends per-second peaks, events,
// faults and diagnostics as structures on its contacts and to the logger.
#include <CDFlux.h>
#include <ComponentModule.h>
#include <CustomKuvThread.h>
#include <DKuvPath.h>
#include <FalseEventClassifiers.h>
#include <KuvBasicLogger.h>
#include <KuvTime.h>
#include <SensorChannel.h>
#include <SensorEventStage.h>
#include <SensorHelpers.h>
#include <StructureDefinitions.h>
#include <SensorSignalStage.h>
#include <PacketFdwt.h>

#include "SensorDefinitions.h"

#include <kuv/protocol.h>
#include <kuv/window.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>

namespace kuv {

using namespace kuv::seismo;
namespace fe = kuv::algorithm::dsp::seismo;

namespace {

constexpr int kFluxId = 1700, kPathId = 1701;
// The watch timer checks power every 20 ms, the recovery timer tries to clear a fault every 100
// ms, and the calculation timer starts queued events every 50 ms. The modify timer fires once, a
// second after a change at the data server.
constexpr std::uintptr_t kWatchTimer = 1, kCalcTimer = 2, kRecoveryTimer = 3, kModifyTimer = 4;
constexpr std::uint32_t kU32Max = 0xFFFFFFFFu;
// CheckChannels refuses axis rates outside these limits with fault 2, and ApplyConfiguration
// passes a rate to the classifiers only inside them. The freqADC parameter has the same range.
constexpr float kMinRate = 40.0f, kMaxRate = 2500.0f;

using PU = kuv::algorithm::dsp::seismo::CAlgorithmParameter<std::uint32_t>;
using PF = kuv::algorithm::dsp::seismo::CAlgorithmParameter<float>;

// The sensor settings as edited. They take effect when Build copies them into the flat structure
// that the signal and event stages receive, so an edit during a run usually waits for the next
// ApplyConfiguration.
struct SensBlock {
    PU objectID{1, kU32Max, "ID sensor", 1};
    PU bActivate{0, 1, "Work sensor", 1, {0, 1}};
    PU sensorType{0, kU32Max, "Type sensor", 0};
    PF bandFreq_F1{0.1f, 2.0f, "Frequency band, low value, Hz", 1.0f};
    PF bandFreq_F2{1.0f, 30.0f, "Frequency band, high value, Hz", 10.0f};
    PF minValueP{1000.0f, 4000.0f, "The minimum value of channel power, mV", 2000.0f};
    PF maxValueP{3000.0f, 5000.0f, "The maximum value of channel power, mV", 4000.0f};
    PF maxValueXYZ{10.0f, 30.0f, "The maximum value of channels X, Y, Z", 20.0f};
    PU bNeedDiagn{0, 1, "Need diagnostic data", 0, {0, 1}};
    PU bNeedOutputDebug{0, 1, "Need OutputDebug data", 0, {0, 1}};
    PU bNeedDTU{0, 1, "Need DTU-files", 0, {0, 1}};
    PU bNeedCopySecStrToLogger{0, 1, "Need copy second struct to logger", 0, {0, 1}};

    // Copies values only and leaves the structure's header alone. ApplyConfiguration therefore
    // writes type and size into the header before it sends the structure to the logger.
    void Build(Ssm_cfg_Detector_Sens& s) const {
        s.objectID = objectID.GetValue();
        s.bActivate = bActivate.GetValue();
        s.sensorType = sensorType.GetValue();
        s.bandFreq_F1 = bandFreq_F1.GetValue();
        s.bandFreq_F2 = bandFreq_F2.GetValue();
        s.minValueP = minValueP.GetValue();
        s.maxValueP = maxValueP.GetValue();
        s.maxValueXYZ = maxValueXYZ.GetValue();
        s.bNeedDiagn = bNeedDiagn.GetValue();
        s.bNeedOutputDebug = bNeedOutputDebug.GetValue();
        s.bNeedDTU = bNeedDTU.GetValue();
        s.bNeedCopySecStrToLogger = bNeedCopySecStrToLogger.GetValue();
    }
};

// The detector settings as edited. freqADC has no property in the dispatch table:
// ApplyConfiguration overwrites it with the measured channel rate before the detector is set up.
struct StaBlock {
    PU typeDtct{0, 2, "The type of detector", 0};
    PF timePreHistory{10.0f, 500.0f, "The size of pre-history, sec", 20.0f};
    PF freqADC{40.0f, 2500.0f, "The frequency of ADC, Hz", 100.0f};
    PF timeSTA{1.0f, 200.0f, "Duration short time, sec", 10.0f};
    PF timeLTA{20.0f, 4000.0f, "Duration long time, sec", 190.0f};
    PF thresholdForSTA_LTA{2.0f, 60.0f, "The threshold of detector STA/LTA", 3.0f};
    PF minDurationEventSTA_LTA{10.0f, 99.0f, "Minimum the event duration of detector STA/LTA, sec", 20.0f};
    PF factorSTA_LTA{0.2f, 0.99f, "The factor of detector STA/LTA", 0.4f};
    PF timeEventForThreshold{2.0f, 10.0f, "The event size for threshold detector, sec", 5.0f};
    PF thresholdForThreshold{0.0001f, 1.0f, "The threshold of threshold detector", 0.03f};
    PF timeEventForTimer{20.0f, 2000.0f, "The event size for timer detector, sec", 120.0f};

    void Build(Ssm_cfg_Detector_STA& s) const {
        s.typeDtct = typeDtct.GetValue();
        s.timePreHistory = timePreHistory.GetValue();
        s.freqADC = freqADC.GetValue();
        s.timeSTA = timeSTA.GetValue();
        s.timeLTA = timeLTA.GetValue();
        s.thresholdForSTA_LTA = thresholdForSTA_LTA.GetValue();
        s.minDurationEventSTA_LTA = minDurationEventSTA_LTA.GetValue();
        s.factorSTA_LTA = factorSTA_LTA.GetValue();
        s.timeEventForThreshold = timeEventForThreshold.GetValue();
        s.thresholdForThreshold = thresholdForThreshold.GetValue();
        s.timeEventForTimer = timeEventForTimer.GetValue();
    }
};

// Settings of the event stage. The wavelet properties in the dispatch table edit the wavelet
// classifier's own block, not levelFDWT and typeFDWT here, so the two sets of values are
// independent.
struct CalcBlock {
    PF timeAverTxyz{0.1f, 2.0f, "Time averaging for calculation main periods, sec", 0.5f};
    PF timeAverZigZag{0.5f, 5.0f, "Time zig-zag for determination extremum, sec", 1.0f};
    PU levelFDWT{4, 10, "Level FDWT for wavelet-filtration", 4};
    PU typeFDWT{0, 22, "Type FDWT for wavelet-filtration", 2};
    PF bandFreqForMagn_F1{0.1f, 2.0f, "Frequency band for calculation magnitude, low value, Hz", 0.2f};
    PF bandFreqForMagn_F2{10.0f, 30.0f, "Frequency band for calculation magnitude, high value, Hz", 20.0f};
    PF accelThreshold{0.001f, 0.3f, "The value of acceleration threshold", 0.03f};
    PF numZeroMax{5.0f, 50.0f, "The allowable number of zero values signal, percent", 17.0f};

    void Build(Ssm_cfg_Detector_Calc& s) const {
        s.timeAverTxyz = timeAverTxyz.GetValue();
        s.timeAverZigZag = timeAverZigZag.GetValue();
        s.levelFDWT = levelFDWT.GetValue();
        s.typeFDWT = typeFDWT.GetValue();
        s.bandFreqForMagn_F1 = bandFreqForMagn_F1.GetValue();
        s.bandFreqForMagn_F2 = bandFreqForMagn_F2.GetValue();
        s.accelThreshold = accelThreshold.GetValue();
        s.numZeroMax = numZeroMax.GetValue();
    }
};

template <class S>
void openStructure(S& s, std::uint32_t type) {
    // Everything is cleared before the header is written, so a structure must be opened before its
    // name or sensor number is filled in; opening it later would wipe them.
    s = S{};
    ktOpenStructure(&s.header, type, sizeof s);
}

// -floor(log10(x)); the previous digits when x is no positive number. A power
// of ten that a float configuration misses by an ulp counts as that power.
int digitsOf(double x, int previous) {
    if (!(x > 0) || !std::isfinite(x)) return previous;
    // Example: 0.03 stored as a float and divided by 3 lies just below 0.01, with a logarithm just
    // under -2. The small term lifts it over -2, so the result is 2; without it the floor would
    // give 3.
    const double d = -std::floor(std::log10(x) + 1e-6);
    // The range test comes before the conversion to int, so an extreme value keeps the previous
    // digits instead of asking for an absurd number of decimals.
    return d > -20 && d < 20 ? int(d) : previous;
}

// An unknown type gives a null pointer, which must not reach a "%s". TraceEventParam prints the
// number in that case.
const char* eventTypeName(std::int32_t t) {
    switch (t) {
    case 0: return "No";
    case 1: return "MinorEvent";
    case 2: return "StrongEvent";
    case 3: return "SmallTime";
    case 4: return "LargeTime";
    case 5: return "FalseEventPolar";
    case 6: return "FalseEvent";
    case 7: return "StartEvent";
    case 8: return "EndEvent";
    case -1: return "Error";
    default: return nullptr;
    }
}

} // namespace

// The window thread owns this object. The reader thread runs FunctionFirst on m_job and reports by
// window messages; a worker runs FunctionSecond on m_calcBlock and reports its end the same way.
// m_sens, m_sta and m_calc hold the edited settings, while m_cfgSens, m_cfgSta and m_cfgCalc hold
// those in force. Work that replaces what the reader uses must call PauseReader first.
class CKuvSeismoDetectorCtrl final : public CKuvBasicLogger, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    CKuvSeismoDetectorCtrl();
    ~CKuvSeismoDetectorCtrl() override;
    std::uint32_t componentVersion() const override { return 0x10000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    // ---- properties ----
    bool GetActivate() const { return (m_bRunning ? m_cfgSens.bActivate : m_sens.bActivate.GetValue()) != 0; }
    void SetActivate(bool v);
    std::int32_t GetSensId() const {
        return std::int32_t(m_bRunning ? m_cfgSens.objectID : m_sens.objectID.GetValue());
    }
    void SetSensId(std::int32_t v);
    QString GetSensType() const;
    void SetSensType(const QString& v);
    bool GetNeedOutputDebug() const { return m_cfgSens.bNeedOutputDebug != 0; }
    // Unlike the other switches this one also writes the applied configuration and the reader's
    // job, so tracing can be turned on and off during a run without a restart.
    void SetNeedOutputDebug(bool v) {
        m_sens.bNeedOutputDebug.SetValue(v ? 1 : 0);
        m_cfgSens.bNeedOutputDebug = v ? 1 : 0;
        m_job.cfg.bNeedOutputDebug = m_cfgSens.bNeedOutputDebug;
        SetModifiedFlag();
    }
    QString GetTypeDetector() const;
    void SetTypeDetector(const QString& v);
    QString GetWaveletType() const;
    void SetWaveletType(const QString& v);
    std::int32_t GetWaveletLevel() const;
    void SetWaveletLevel(std::int32_t v);

    // One pair of templates serves every plain float setting, bound to a parameter and its field
    // in the applied structure. In run mode the getter returns the applied field, so a value just
    // set reads back only after the next ApplyConfiguration.
    template <PF SensBlock::*P, float Ssm_cfg_Detector_Sens::*F>
    float GetSensF() const { return m_bRunning ? m_cfgSens.*F : (m_sens.*P).GetValue(); }
    template <PF SensBlock::*P, float Ssm_cfg_Detector_Sens::*F>
    void SetSensF(float v) { (m_sens.*P).SetValue(v); SetModifiedFlag(); }
    template <PU SensBlock::*P, std::uint32_t Ssm_cfg_Detector_Sens::*F>
    bool GetSensB() const { return (m_bRunning ? m_cfgSens.*F : (m_sens.*P).GetValue()) != 0; }
    template <PU SensBlock::*P, std::uint32_t Ssm_cfg_Detector_Sens::*F>
    void SetSensB(bool v) { (m_sens.*P).SetValue(v ? 1 : 0); SetModifiedFlag(); }
    template <PF StaBlock::*P, float Ssm_cfg_Detector_STA::*F>
    float GetStaF() const { return m_bRunning ? m_cfgSta.*F : (m_sta.*P).GetValue(); }
    template <PF StaBlock::*P, float Ssm_cfg_Detector_STA::*F>
    void SetStaF(float v) { (m_sta.*P).SetValue(v); SetModifiedFlag(); }
    template <PF CalcBlock::*P, float Ssm_cfg_Detector_Calc::*F>
    float GetCalcF() const { return m_bRunning ? m_cfgCalc.*F : (m_calc.*P).GetValue(); }
    template <PF CalcBlock::*P, float Ssm_cfg_Detector_Calc::*F>
    void SetCalcF(float v) { (m_calc.*P).SetValue(v); SetModifiedFlag(); }
    // A classifier's parameter: in run mode the value of the last
    // application of the blocks, in design mode the parameter.
    template <int K>
    bool GetOn() const { return m_classifiers[K]->m_bEnabled; }
    // The switch lives in the classifier itself and has no applied copy, so it reads back at once
    // in both modes, unlike the thresholds handled by SetAlgr.
    template <int K>
    void SetOn(bool v) { m_classifiers[K]->m_bEnabled = v; SetModifiedFlag(); }
    template <int K, int Slot>
    float GetAlgr() const { return m_bRunning ? m_appliedAlgr[K][Slot] : algrParam(K, Slot)->GetValue(); }
    template <int K, int Slot>
    void SetAlgr(float v) { algrParam(K, Slot)->SetValue(v); SetModifiedFlag(); }

private:
    // These are positions in m_classifiers. algrParam casts each entry to a concrete class by its
    // position, so the order must match MakeFalseEventClassifiers and the name list in
    // OnCreateComponent.
    enum { kWavelet = 0, kPolar, kAmplRatio, kClick, kBbn, kCorr };
    PF* algrParam(int k, int slot) const;

    void Trace(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    bool HasServer() const { return m_flux && m_flux->isWindow(); }
    double LocalDateOfServer(double t) const;
    double NowDate() const;
    void SendStructure(KuvHeader* s, bool toLogger, std::int32_t pin);
    void SetFault(std::int32_t code);
    bool CheckChannels(float* rate = nullptr);
    void Restart();
    bool CreateDetector(const Ssm_cfg_Detector_STA& cfg);
    void StartReading();
    void StopReading();
    void PauseReader();
    bool EnsureReader();
    void UpdateReadTimes();
    void ApplyConfiguration(double rate);
    void WaitForCalculation(bool stop);
    void OnSecondReady();
    void StartEventCalculation();
    void OnCalculationDone();
    void OnFluxEnd();
    void TraceEventParam(const Ssm_str_EventParam& e);
    void PowerCheck();
    void SendClassifierResults(double date);

    SensBlock m_sens;
    StaBlock m_sta;
    CalcBlock m_calc;
    Ssm_cfg_Detector_Sens m_cfgSens{};
    Ssm_cfg_Detector_STA m_cfgSta{};
    Ssm_cfg_Detector_Calc m_cfgCalc{};
    // m_job.detector holds a raw pointer to this object. The reader must be paused or gone and
    // that pointer cleared before the detector is destroyed.
    std::unique_ptr<CCustomDetector> m_detector;
    // Entries 0 to 2 are the X, Y and Z axes and entry 3 is the power channel. Input contact n
    // belongs to entry n - 1.
    SensorChannel m_channels[4];
    SensorChannelRating m_ratings[3];
    std::vector<std::unique_ptr<fe::CCustomFalseEvent>> m_classifiers;
    // The first index is the classifier's position, the second the slot of algrParam. Only kPolar
    // has a second slot. The constructor and ApplyConfiguration fill it.
    float m_appliedAlgr[6][3] = {};
    std::unique_ptr<CDFlux> m_flux;
    std::unique_ptr<CDKuvPath> m_path;
    std::unique_ptr<CThreadFluxmultiSelf> m_reader;
    // The reader's callback keeps the address of this block, so the block must outlive the reader
    // thread.
    SensorJobBlock m_job;
    // Windows closed by the detector that wait for the event stage, oldest first. OnSecondReady
    // adds to the back and StartEventCalculation takes from the front.
    std::deque<EventWindow> m_events;
    // The running event stage: its block, its thread and its stop request.
    std::unique_ptr<EventStageBlock> m_calcBlock;
    std::thread m_calcThread;
    std::atomic<bool> m_stopCalc{false};
    // Stays true after the worker's function has returned, until OnCalculationDone has sent the
    // result. Only one event stage exists at a time, because the classifiers are shared.
    bool m_calcRunning = false;
    // The worker fills the first structure and the window thread sends the second. Start and end
    // events can thus go out while a calculation is still writing its result.
    Ssm_str_EventParam m_eventParamWork{}, m_eventParamOut{};
    Ssm_str_PeakAccel m_peakOut{};
    // Its typeFault doubles as the memory of the last code sent, which SetFault compares with the
    // new one.
    Ssm_str_FaultParam m_fault{};
    Ssm_res_Algr_Custom m_detectorResult{};
    Ssm_res_Detector_STA m_staDiagnostics{};
    ValueRecord m_records[5];
    // Decimals for rounding: the first three go to RoundOutputValues, the last comes from the
    // sampling period. An entry keeps its old value when digitsOf cannot use its input.
    int m_digits[4] = {2, 4, 3, 2};
    bool m_serverConnected = false, m_noFault = true, m_modifyPending = false;
    // Server time of the next one-second power block, moved on by one second per check.
    double m_nextPowerCheck = 0;
    std::vector<float> m_powerBuffer;
    QString m_typeNames[5];
};

// Finds the parameter behind a classifier's threshold property. The casts are unchecked and rely
// on the order of the enum. The slot matters for polarization alone; the other classifiers return
// their single parameter for any slot.
PF* CKuvSeismoDetectorCtrl::algrParam(int k, int slot) const {
    auto* c = m_classifiers[std::size_t(k)].get();
    switch (k) {
    case kWavelet: return &static_cast<fe::CFalseEventWavelet*>(c)->m_block.thresholdPercent;
    case kPolar: {
        auto& b = static_cast<fe::CFalseEventPolarization*>(c)->m_block;
        return slot == 0 ? &b.TimeAverArray : &b.TimeAverSignal;
    }
    case kAmplRatio: return &static_cast<fe::CAmplRatio*>(c)->m_block.thresholdAmpl;
    case kClick: return &static_cast<fe::CUnipolarClick*>(c)->m_block.thresholdRatio;
    case kBbn: return &static_cast<fe::CBroadBandNoise*>(c)->m_block.threshold;
    default: return &static_cast<fe::CFalseEventCorrelation*>(c)->m_block.threshold;
    }
}

const DispatchTable& CKuvSeismoDetectorCtrl::staticDispatchTable() {
    using C = CKuvSeismoDetectorCtrl;
    using S = Ssm_cfg_Detector_Sens;
    using T = Ssm_cfg_Detector_STA;
    using K = Ssm_cfg_Detector_Calc;
    // Built once, on the first call, on top of the table of CKuvBasicOle. The texts after the
    // colon in some help strings list the accepted choices, so they must stay equal to the texts
    // the matching setters compare with.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvSeismoDetector"), {
        property<&C::GetActivate, &C::SetActivate>(1, "Sens_Activate").help("Датчик. Состояние работы"),
        property<&C::GetSensId, &C::SetSensId>(2, "Sens_ID").help("Датчик. Идентификатор"),
        property<&C::GetSensType, &C::SetSensType>(3, "Sens_Type").help("Датчик. Тип:Акселерометр;Велосиметр;Сейсмоприёмник;"),
        property<&C::GetSensF<&SensBlock::bandFreq_F1, &S::bandFreq_F1>, &C::SetSensF<&SensBlock::bandFreq_F1, &S::bandFreq_F1>>(
            4, "Sens_BandFreq_F1").help("Датчик. Рабочая полоса частот. Нижняя частота, Гц"),
        property<&C::GetSensF<&SensBlock::bandFreq_F2, &S::bandFreq_F2>, &C::SetSensF<&SensBlock::bandFreq_F2, &S::bandFreq_F2>>(
            5, "Sens_BandFreq_F2").help("Датчик. Рабочая полоса частот. Верхняя частота, Гц"),
        property<&C::GetNeedOutputDebug, &C::SetNeedOutputDebug>(8, "Sens_bNeedOutputDebug").help("Датчик. Выдача Debug-информации"),
        property<&C::GetSensB<&SensBlock::bNeedDTU, &S::bNeedDTU>, &C::SetSensB<&SensBlock::bNeedDTU, &S::bNeedDTU>>(
            9, "Sens_bNeedDTU").help("Датчик. Выдача промежуточных данных в dtu-файлы"),
        property<&C::GetSensB<&SensBlock::bNeedCopySecStrToLogger, &S::bNeedCopySecStrToLogger>,
                 &C::SetSensB<&SensBlock::bNeedCopySecStrToLogger, &S::bNeedCopySecStrToLogger>>(
            10, "Sens_bNeedCopySecStrToLogger").help("Датчик. Копирование ежесекундных структур в репозиторий"),
        property<&C::GetTypeDetector, &C::SetTypeDetector>(18, "Dtct_TypeDetector").help("Детектор. Тип детектора:STA/LTA;Пороговый;По таймеру;"),
        property<&C::GetStaF<&StaBlock::timePreHistory, &T::timePreHistory>, &C::SetStaF<&StaBlock::timePreHistory, &T::timePreHistory>>(
            20, "Dtct_PreHistory").help("Детектор. Размер пред-истории детектора, сек"),
        property<&C::GetStaF<&StaBlock::timeSTA, &T::timeSTA>, &C::SetStaF<&StaBlock::timeSTA, &T::timeSTA>>(
            21, "Dtct_STA_TimeSTA").help("Детектор. Длительность короткого окна детектора STA/LTA, сек"),
        property<&C::GetStaF<&StaBlock::timeLTA, &T::timeLTA>, &C::SetStaF<&StaBlock::timeLTA, &T::timeLTA>>(
            22, "Dtct_STA_TimeLTA").help("Детектор. Длительность длинного окна детектора STA/LTA, сек"),
        property<&C::GetStaF<&StaBlock::thresholdForSTA_LTA, &T::thresholdForSTA_LTA>,
                 &C::SetStaF<&StaBlock::thresholdForSTA_LTA, &T::thresholdForSTA_LTA>>(
            23, "Dtct_STA_Threshold").help("Детектор. Порог срабатывания детектора STA/LTA"),
        property<&C::GetStaF<&StaBlock::minDurationEventSTA_LTA, &T::minDurationEventSTA_LTA>,
                 &C::SetStaF<&StaBlock::minDurationEventSTA_LTA, &T::minDurationEventSTA_LTA>>(
            24, "Dtct_STA_MinDurationEvent").help("Детектор. Минимальная длительность события детектора STA/LTA, сек"),
        property<&C::GetStaF<&StaBlock::factorSTA_LTA, &T::factorSTA_LTA>, &C::SetStaF<&StaBlock::factorSTA_LTA, &T::factorSTA_LTA>>(
            25, "Dtct_STA_Factor").help("Детектор. Величина фактора детектора STA/LTA"),
        property<&C::GetStaF<&StaBlock::timeEventForThreshold, &T::timeEventForThreshold>,
                 &C::SetStaF<&StaBlock::timeEventForThreshold, &T::timeEventForThreshold>>(
            26, "Dtct_Thr_sizeEvent").help("Детектор. Размер события порогового детектора, сек"),
        property<&C::GetStaF<&StaBlock::thresholdForThreshold, &T::thresholdForThreshold>,
                 &C::SetStaF<&StaBlock::thresholdForThreshold, &T::thresholdForThreshold>>(
            27, "Dtct_Thr_Threshold").help("Детектор. Пороговое значение порогового детектора, м/с^2"),
        property<&C::GetStaF<&StaBlock::timeEventForTimer, &T::timeEventForTimer>,
                 &C::SetStaF<&StaBlock::timeEventForTimer, &T::timeEventForTimer>>(
            28, "Dtct_Tmr_sizeEvent").help("Детектор. Размер события детектора по таймеру, сек"),
        property<&C::GetCalcF<&CalcBlock::accelThreshold, &K::accelThreshold>, &C::SetCalcF<&CalcBlock::accelThreshold, &K::accelThreshold>>(
            42, "Calc_AccelThreshold").help("Расчёты. Пороговое значение пикового ускорения при классификации землетрясений, м/с^2"),
        property<&C::GetCalcF<&CalcBlock::bandFreqForMagn_F1, &K::bandFreqForMagn_F1>,
                 &C::SetCalcF<&CalcBlock::bandFreqForMagn_F1, &K::bandFreqForMagn_F1>>(
            48, "Calc_BandFreq_F1").help("Расчёты. Полоса частот при определении перемещений. Нижняя частота, Гц"),
        property<&C::GetCalcF<&CalcBlock::bandFreqForMagn_F2, &K::bandFreqForMagn_F2>,
                 &C::SetCalcF<&CalcBlock::bandFreqForMagn_F2, &K::bandFreqForMagn_F2>>(
            49, "Calc_BandFreq_F2").help("Расчёты. Полоса частот при определении перемещений. Верхняя частота, Гц"),
        property<&C::GetCalcF<&CalcBlock::timeAverZigZag, &K::timeAverZigZag>, &C::SetCalcF<&CalcBlock::timeAverZigZag, &K::timeAverZigZag>>(
            53, "Calc_TimeAver_ZigZag").help("Расчёты. Время усреднения при определении времён вступления Р- и S-фаз"),
        property<&C::GetCalcF<&CalcBlock::timeAverTxyz, &K::timeAverTxyz>, &C::SetCalcF<&CalcBlock::timeAverTxyz, &K::timeAverTxyz>>(
            54, "Calc_TimeAver_Txyz").help("Расчёты. Время усреднения при определении основных периодов за время землетрясения"),
        property<&C::GetSensF<&SensBlock::minValueP, &S::minValueP>, &C::SetSensF<&SensBlock::minValueP, &S::minValueP>>(
            61, "ChanP_valueMin").help("Канал питания. Минимальное значение, мВ"),
        property<&C::GetSensF<&SensBlock::maxValueP, &S::maxValueP>, &C::SetSensF<&SensBlock::maxValueP, &S::maxValueP>>(
            62, "ChanP_valueMax").help("Канал питания. Максимальное значение, мВ"),
        property<&C::GetSensF<&SensBlock::maxValueXYZ, &S::maxValueXYZ>, &C::SetSensF<&SensBlock::maxValueXYZ, &S::maxValueXYZ>>(
            63, "ChanXYZ_valueMax").help("Каналы XYZ. Максимальная величина сигнала"),
        property<&C::GetOn<kPolar>, &C::SetOn<kPolar>>(68, "Algr_Polar_OnOff").help("Алгоритм поляризация. Включен"),
        property<&C::GetAlgr<kPolar, 0>, &C::SetAlgr<kPolar, 0>>(69, "Algr_Polar_TimeAver_Array")
            .help("Алгоритм поляризация. Время усреднения элементов поляроизационной матрицы"),
        property<&C::GetAlgr<kPolar, 1>, &C::SetAlgr<kPolar, 1>>(70, "Algr_Polar_TimeAver_MaxAxis")
            .help("Алгоритм поляризация. Время усреднения сигнала алгоритма"),
        property<&C::GetOn<kCorr>, &C::SetOn<kCorr>>(73, "Algr_Corr_OnOff").help("Алгоритм корреляция. Включен"),
        property<&C::GetAlgr<kCorr, 0>, &C::SetAlgr<kCorr, 0>>(74, "Algr_Corr_Threshold").help("Алгоритм корреляция. Порог срабатывания алгоритма"),
        property<&C::GetOn<kAmplRatio>, &C::SetOn<kAmplRatio>>(81, "Algr_AmplRation_OnOff").help("Алгоритм соотношения амплитуд. Включен"),
        property<&C::GetAlgr<kAmplRatio, 0>, &C::SetAlgr<kAmplRatio, 0>>(82, "Algr_AmplRatio_ThresholdAmpl")
            .help("Алгоритм соотношения амплитуд. Пороговое значение для амплитуд"),
        property<&C::GetOn<kBbn>, &C::SetOn<kBbn>>(85, "Algr_BBN_OnOff").help("Алгоритм широкополосного шума. Включен"),
        property<&C::GetAlgr<kBbn, 0>, &C::SetAlgr<kBbn, 0>>(86, "Algr_BBN_Threshold")
            .help("Алгоритм широкополосного шума. Пороговое значение отношения сигнал/шум"),
        property<&C::GetOn<kClick>, &C::SetOn<kClick>>(90, "Algr_UnipolarClick_OnOff").help("Алгоритм щелчков. Включен"),
        property<&C::GetAlgr<kClick, 0>, &C::SetAlgr<kClick, 0>>(92, "Algr_UnipolarClick_ThresholdRatio")
            .help("Алгоритм щелчков. Пороговое значение отношения"),
        property<&C::GetOn<kWavelet>, &C::SetOn<kWavelet>>(94, "Algr_Wavelet_OnOff").help("Алгоритм вейвлеты. Включен"),
        property<&C::GetWaveletType, &C::SetWaveletType>(95, "Algr_Wavelet_TypeFDWT")
            .help("Алгоритм вейвлеты. Тип материнского вейвлета при вейвлет-фильтрации сигналов:Haar;db1;db2;db3;db4;db5;db6;db7;db8;db9;db10;sym1;sym2;sym3;sym4;sym5;sym6;sym7;coif1;coif2;coif3;coif4;coif5;"),
        property<&C::GetWaveletLevel, &C::SetWaveletLevel>(96, "Algr_Wavelet_LevelFDWT")
            .help("Алгоритм вейвлеты. Уровень разложения при вейвлет-фильтрации сигналов"),
        property<&C::GetAlgr<kWavelet, 0>, &C::SetAlgr<kWavelet, 0>>(97, "Algr_Wavelet_ThresholdNumZero")
            .help("Алгоритм вейвлеты. Допустимое количество нулевых значений сигнала алгоритма, проценты"),
    });
    return t;
}

CKuvSeismoDetectorCtrl::CKuvSeismoDetectorCtrl() {
    // The module keeps the definitions of the structures it writes (registered
    // with the logger at the first run start).
    static const bool definitions = [] {
        for (int r : SensorDefinitionResources()) {
            const auto& bytes = SensorDefinitionBytes(r);
            // A resource without bytes is skipped, so one absent definition does not keep the
            // others from being registered.
            if (!bytes.empty()) detail::StructureDefinitionAdder(r, bytes.data(), bytes.size());
        }
        return true;
    }();
    (void)definitions;
    // The applied structures are filled at once because some code reads them in design mode too,
    // such as GetNeedOutputDebug and the sensor number in Trace.
    m_sens.Build(m_cfgSens);
    m_sta.Build(m_cfgSta);
    m_calc.Build(m_cfgCalc);
    m_classifiers = fe::MakeFalseEventClassifiers();
    // Polarization has two slots and the others one. Asking for more would copy the same parameter
    // twice, since algrParam ignores the slot there.
    for (int k = 0; k < 6; ++k)
        for (int s = 0; s < (k == kPolar ? 2 : 1); ++s) m_appliedAlgr[k][s] = algrParam(k, s)->GetValue();
    openStructure(m_fault, SSM_STR_FAULT_PARAM);
    // No fault code is -1, so the first SetFault differs from the stored value and is sent even
    // when it reports 0, no fault.
    m_fault.typeFault = std::uint32_t(-1);
}

CKuvSeismoDetectorCtrl::~CKuvSeismoDetectorCtrl() {
    // The host closes first; a component destroyed without closing still joins its threads.
    WaitForCalculation(true);
    // m_job is declared after m_reader and would be destroyed before it. Ending the reader here
    // keeps its callback from running on a destroyed block.
    m_reader.reset();
}

void CKuvSeismoDetectorCtrl::Trace(const char* fmt, ...) const {
    if (!m_cfgSens.bNeedOutputDebug) return;
    // Longer text is cut to 511 characters, because vsnprintf stops at the buffer's size and still
    // ends the string.
    char body[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(body, sizeof body, fmt, args);
    va_end(args);
    std::fprintf(stderr, "Tremix sens %u: %s", m_cfgSens.objectID, body);
}

double CKuvSeismoDetectorCtrl::LocalDateOfServer(double t) const {
    // A missing server gives -101, which the next line treats like any start time not above -101:
    // it counts as 0. With start 0 and t = 43200 s the result is 25569.5, half a day on.
    const double start = m_flux ? m_flux->GetStartTime() : -101.0;
    return 25569.0 + ((start > -101.0 ? start : 0.0) + t) / 86400.0;
}

double CKuvSeismoDetectorCtrl::NowDate() const {
    // While the server is connected its clock dates the structures, so replayed data get the time
    // of the data and not that of the computer.
    if (m_serverConnected && HasServer()) return LocalDateOfServer(m_flux->GetServerTime());
    return CKuvTime::CurrentTime().GetDateLocal();
}

int CKuvSeismoDetectorCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Детектор Тремикс");
    if (OnCreate(title) == -1) return -1;
    const char* names[5] = {"Акселерометр", "Велосиметр", "Сейсмоприёмник", "Пороговый", "По таймеру"};
    // Entries 0 to 2 are sensor types, 3 and 4 detector types. SetTypeDetector relies on this when
    // it looks at index 2 + i; the name STA/LTA is not translated and has no entry.
    for (int i = 0; i < 5; ++i) m_typeNames[i] = Translate(QString::fromUtf8(names[i]));
    SetIndexedCaption(Translate(title));
    const QString chan = Translate(QStringLiteral("Канал"));
    const QString accel = Translate(QStringLiteral("Ускорение"));
    const QString peak = Translate(QStringLiteral("Ежесекундное пиковое ускорение по"));
    const char* axes[3] = {" X", " Y", " Z"};
    // The contact numbers are fixed by their use elsewhere: RefreshData maps inputs 1 to 4 to
    // m_channels, and OnSecondReady sends the three axis peaks on 6 to 8.
    for (int k = 0; k < 3; ++k)
        AddContact(k + 1, chan + QLatin1String(axes[k]), chan + QLatin1String(axes[k]), 0.0f, float(k + 1) / 6,
                   CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG, false, false, false);
    AddContact(4, chan + QStringLiteral(" Р"), Translate(QStringLiteral("Канал питания")), 0.0f, 4.0f / 6, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, false);
    // A value of 1 on this contact calls Restart through RefreshData, in run mode only.
    AddContact(5, QStringLiteral("Перезапуск"), QStringLiteral("Перезапуск датчика"), 0.0f, 5.0f / 6, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    for (int k = 0; k < 3; ++k)
        AddContact(6 + k, accel + QLatin1String(axes[k]), peak + QLatin1String(axes[k]), 1.0f, float(k + 1) / 8,
                   CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, false);
    AddContact(9, QStringLiteral("Результаты"), QStringLiteral("Результаты работы компонента"), 1.0f, 4.0f / 8,
               CONTACT_OUTPUT, 27, 26, true, true, true);
    AddContact(10, QStringLiteral("Неисправн."), QStringLiteral("Параметры неисправностей"), 1.0f, 5.0f / 8,
               CONTACT_OUTPUT, 27, 26, true, true, true);
    AddContact(11, QStringLiteral("Диагностика"), QStringLiteral("Диагностические данные"), 1.0f, 6.0f / 8,
               CONTACT_OUTPUT, 27, 26, true, true, true);
    AddContact(12, QStringLiteral("Тренажёр"), QStringLiteral("Данные для тренажёра"), 1.0f, 7.0f / 8, CONTACT_OUTPUT,
               27, 26, true, true, true);

    m_path = std::make_unique<CDKuvPath>();
    // The component works on without the path object; StartEventCalculation then hands the event
    // stage an empty folder name.
    if (!m_path->Create(hwnd(), kPathId)) m_path.reset();
    for (int k = 0; k < 3; ++k) {
        // Index -1 means not bound to a server channel. The number arrives through RefreshData,
        // and CheckChannels then does the binding.
        m_channels[k].index = -1;
        m_channels[k].id = 0;
    }
    m_flux = std::make_unique<CDFlux>();
    // The id and the "this" pointer route the server's notifications to OnEvent, which ignores any
    // source other than kFluxId.
    m_flux->Create(QStringLiteral("Flux"), WS_CHILD, QRect(), hwnd(), kFluxId, this);

    // Must follow the creation of m_flux: without it EnsureReader returns false and makes no
    // reader.
    EnsureReader();

    static const char* const kNames[6] = {"Wavelet", "Polarization", "AmplRatio", "UnipolarClick", "BroadBandNoise",
                                          "Correlation"};
    // The names follow the order of the enum. Clearing first and copying at most size - 1
    // characters leaves a closing zero even for a name that fills the field.
    for (int k = 0; k < 6; ++k) {
        auto& r = m_classifiers[std::size_t(k)]->Result();
        std::memset(r.name, 0, sizeof r.name);
        std::strncpy(r.name, kNames[k], sizeof r.name - 1);
    }
    m_job.owner = hwnd();
    m_job.flux = m_flux.get();
    m_job.defaultResult = kResultNothing;
    // The job only points to the ratings, which stay in the component, so the recovery timer can
    // see whether each axis is back in range.
    for (int k = 0; k < 3; ++k) m_job.channels[std::size_t(k)].rating = &m_ratings[k];
    // Opening clears the whole structure, so these calls stand before the detector's name and the
    // sensor numbers are written.
    openStructure(m_job.peak, SSM_STR_PEAK_ACCEL);
    openStructure(m_peakOut, SSM_STR_PEAK_ACCEL);
    openStructure(m_eventParamWork, SSM_STR_EVENT_PARAM);
    openStructure(m_eventParamOut, SSM_STR_EVENT_PARAM);
    openStructure(m_detectorResult, SSM_RES_ALGR_CUSTOM);
    openStructure(m_staDiagnostics, SSM_RES_DETECTOR_STA);
    std::strncpy(m_detectorResult.name, "Detector", sizeof m_detectorResult.name - 1);
    // A provisional 100 Hz gives the classifiers and the job a complete configuration before any
    // channel is known. Restart applies the real rate later.
    ApplyConfiguration(100.0);
    return 0;
}

// Sends one structure to the logger, to a contact, or to both; pin 0 means no contact. The header
// gets the sensor's number first, and if that fails nothing is sent.
void CKuvSeismoDetectorCtrl::SendStructure(KuvHeader* s, bool toLogger, std::int32_t pin) {
    const std::uint16_t id = std::uint16_t(m_cfgSens.objectID);
    if (ktSetModuleValuesInHeader(s, 0x10000, id, true) != KT_OK) return;
    if (toLogger) {
        s->id.programId = 0;
        s->id.moduleId = 0;
        s->id.programNumber = id;
        s->id.moduleInstance = id;
        // The identity fields are changed before the structure is closed and written, so the
        // logger gets the finished header. A missing logger client skips only the write, not the
        // contact.
        ktCloseStructure(s);
        if (CKuvLoggerClient* client = loggerClient()) {
            try {
                client->writeStructureToBuff(s);
            } catch (...) {
                // the logger's trouble is not the detector's
            }
        }
    }
    if (pin > 0) {
        ValueRecord& r = m_records[0];
        r = ValueRecord();
        r.type = RECORD_POINTER;
        ktGetStructureTimeLocal(s, &r.stamp);
        // The record carries the address and not a copy. Structures sent to a contact are
        // therefore members or belong to the classifiers, while the local copies made in
        // ApplyConfiguration go to the logger alone.
        r.payload.pointer = s;
        SendRefreshDataU(pin, m_sHelpString, &r);
    }
}

void CKuvSeismoDetectorCtrl::SetFault(std::int32_t code) {
    // A repeated code is dropped, so callers may report the same fault at every check without
    // flooding the logger and contact 10.
    if (std::int32_t(m_fault.typeFault) == code) return;
    m_fault.typeFault = std::uint32_t(code);
    // The recovery timer tries to clear a fault only while this is false.
    m_noFault = code == 0;
    Trace("Fault is %d\n", code);
    ktSetStructureTimeLocal(&m_fault.header, NowDate());
    SendStructure(&m_fault.header, true, 10);
}

// Binds all four channels and returns true when X, Y and Z are usable and share one rate within
// the limits. It has side effects: it can mark the server as connected and, in run mode, raises a
// fault that names the reason.
bool CKuvSeismoDetectorCtrl::CheckChannels(float* rateOut) {
    if (!m_serverConnected && HasServer()) m_serverConnected = m_flux->GetState() == 0;
    if (!m_serverConnected) return false;
    bool ok = true;
    float rate = 0;
    bool sameRate = true;
    float first = -1;
    // The power channel is bound here as well, but neither its absence nor its rate makes the
    // check fail.
    for (int k = 0; k < 4; ++k) {
        SensorChannel& c = m_channels[k];
        c.Bind(m_flux.get());
        if (!c.found || !c.usable) {
            // A missing axis gives fault 13 for X, 16 for Y and 19 for Z.
            if (k < 3) {
                // The first missing axis names the fault: three codes in turn
                // at every check would change the fault ten times a second.
                if (ok && m_bRunning) SetFault(13 + 3 * k);
                ok = false;
            }
            continue;
        }
        rate = m_flux->GetChannelFrequency(c.index);
        if (k < 3) {
            if (first < 0) first = rate;
            else if (rate != first) sameRate = false;
        }
    }
    if (!ok) return false;
    // After the loop "rate" may hold the power channel's frequency, so the value is taken back
    // from the axes.
    rate = first;
    if (rate > 0 && sameRate && rate >= kMinRate && rate <= kMaxRate) {
        if (rateOut) *rateOut = rate;
        return true;
    }
    if (m_bRunning) SetFault(2);
    return false;
}

void CKuvSeismoDetectorCtrl::PauseReader() {
    // Whatever the reader's job reaches stays alone only once it is suspended; a
    // reader waiting for the hand-over of a second is woken to see the request.
    if (!m_reader || !m_reader->IsRunning()) return;
    // The request comes before the event: a reader woken without seeing it would go on to the next
    // second. Only then does the call block until the reader is suspended.
    m_reader->RequestPause();
    if (m_reader->DataEvent()) m_reader->DataEvent()->Set();
    m_reader->PauseAndWait(true);
}

bool CKuvSeismoDetectorCtrl::EnsureReader() {
    // A reader that ended with the data server is replaced once the server is back.
    if (m_reader && m_reader->IsRunning()) return true;
    m_reader.reset();
    if (!m_flux) return false;
    auto r = std::make_unique<CThreadFluxmultiSelf>();
    SensorJobBlock* job = &m_job;
    // The callback captures the address of m_job, not a copy, so Restart can change the settings
    // of an existing reader while it is paused.
    if (!r->Create(std::string(), hwnd(), m_flux.get(), 3, [job](const ReadBlock& b) { return FunctionFirst(b, *job); },
                   0))
        return false;
    r->m_bReadLowRate = false;
    m_reader = std::move(r);
    return true;
}

// Rebuilds the whole signal path: pause, check, configure, set the read position, make a new
// detector, resume. When the sensor is inactive or a check fails, the reader stays paused and the
// old detector stays in place.
void CKuvSeismoDetectorCtrl::Restart() {
    Trace("ReStart, m_cfg_Sens.bActivate = %u, \n", m_cfgSens.bActivate);
    Trace("stop thread\n");
    PauseReader();
    float rate = 0;
    if (m_cfgSens.bActivate && CheckChannels(&rate) && EnsureReader()) {
        if (m_bRunning) {
            // Armed again after the data server went away and came back.
            SetTimer(hwnd(), kWatchTimer, 20);
            SetTimer(hwnd(), kRecoveryTimer, 100);
        }
        // Writes the rate and the sensor settings into m_job, which SetupChannelFilters receives
        // next, so it has to come first.
        ApplyConfiguration(rate);
        QString units[3];
        for (int k = 0; k < 3; ++k) units[k] = m_flux->GetChannelUnit(m_channels[k].index);
        SetupChannelFilters(m_job, units);
        for (int k = 0; k < 3; ++k) {
            // SetChannel takes no slot number; the slot is chosen through m_currentSlot
            // beforehand. After the loop it is set back to 0.
            m_reader->m_currentSlot = k;
            m_reader->SetChannel(m_channels[k].index);
            if (ReadSlot* s = m_reader->Slot(k)) {
                s->SetSchedule(0);
                // Reading starts near the server's present time, not where the reader stopped.
                // UpdateReadTimes later refines this with each channel's own time.
                s->schedule.time = CThreadFluxmultiSelf::StartTime(m_flux->GetServerTime(), 1);
                s->ComputeBlock();
            }
            m_job.channels[std::size_t(k)].ResetFilters();
        }
        m_reader->m_currentSlot = 0;
        UpdateReadTimes();
        m_job.synchroniser.Clear();
        // The job's raw pointer goes first, so it never refers to a deleted detector, even when
        // the creation below fails.
        m_job.detector = nullptr;
        m_detector.reset();
        if (!CreateDetector(m_cfgSta)) {
            Trace("ReStart, error occurred while creating of the detector\n");
            SetFault(25);
            Trace("stop thread\n");
            // After fault 25 the reader stays paused and the job has no detector; StartReading
            // would not resume it either.
            PauseReader();
            return;
        }
        m_job.startModeCounter = 0;
        StartReading();
    }
}

bool CKuvSeismoDetectorCtrl::CreateDetector(const Ssm_cfg_Detector_STA& cfg) {
    // The new detector is set up in a local pointer and replaces the member only on success. An
    // unknown type or a refused configuration returns false and changes nothing.
    std::unique_ptr<CCustomDetector> d(seismo::CreateDetector(cfg.typeDtct));
    if (!d || !d->Setup(cfg)) return false;
    // OnSecondReady copies this number into the diagnostics it sends, so a new detector needs it
    // from the start.
    if (auto* sta = dynamic_cast<CDetector_STA_LTA*>(d.get())) sta->Diagnostics().objectID = m_cfgSens.objectID;
    m_detector = std::move(d);
    m_job.detector = m_detector.get();
    return true;
}

// Clears what was gathered before the gap and resumes the reader. Both callers, Restart and the
// modify timer, have paused the reader first, since the filters and the synchroniser belong to its
// job.
void CKuvSeismoDetectorCtrl::StartReading() {
    m_job.startModeCounter = 0;
    m_job.synchroniser.Clear();
    for (auto& c : m_job.channels) c.ResetFilters();
    for (int k = 0; k < 3; ++k)
        if (!m_channels[k].found || !m_channels[k].usable) return;
    // A power channel that is found but not usable holds back reading; one that was not found does
    // not.
    if (m_channels[3].found && !m_channels[3].usable) return;
    Trace("start Thread\n");
    if (!m_serverConnected) return;
    const double f = m_flux->GetChannelFrequency(m_channels[0].index);
    const double a = m_cfgCalc.accelThreshold, f2 = m_cfgSens.bandFreq_F2;
    constexpr double pi = 3.14159265358979323846;
    m_digits[3] = digitsOf(1.0 / f, m_digits[3]);
    m_digits[0] = digitsOf(a / 3, m_digits[0]);
    // Dividing an acceleration amplitude by 2 * pi * f gives the velocity amplitude of a sine of
    // frequency f. With a = 0.03 and f2 = 10 this is about 0.00016, so four decimals; the line
    // above gives two for 0.01.
    m_digits[1] = digitsOf(a / 3 / (2 * pi * f2), m_digits[1]);
    m_digits[2] = digitsOf(a / 3 / (2 * pi * f2) * 1000, m_digits[2]);
    // Without a detector the reader stays suspended, because the signal stage would have nothing
    // to feed.
    if (m_reader && m_detector) m_reader->Resume();
}

void CKuvSeismoDetectorCtrl::StopReading() {
    Trace("stop thread\n");
    PauseReader();
}

// Moves each slot to its channel's present time. Needed after a jump of the server's clock, since
// the old schedule would point to a time that has no connection with the data now arriving.
void CKuvSeismoDetectorCtrl::UpdateReadTimes() {
    Trace("New Time Flux\n");
    if (!m_serverConnected || !m_reader) return;
    for (int k = 0; k < m_reader->SlotCount(); ++k) {
        ReadSlot* s = m_reader->Slot(k);
        if (!s || s->index < 0) continue;
        // Polling first refreshes the channel, so the time read on the next line is a current one.
        m_flux->Poll(s->index);
        s->schedule.time = CThreadFluxmultiSelf::StartTime(m_flux->GetChannelTime(s->index), s->schedule.mode);
    }
    if (m_channels[3].id != 0 && m_channels[3].index >= 0) {
        m_flux->Poll(m_channels[3].index);
        // Power blocks start on whole seconds of server time: a channel time of 12.3 sets the next
        // check to 13.
        m_nextPowerCheck = std::ceil(m_flux->GetChannelTime(m_channels[3].index));
    }
}

// Joins the event stage. With stop false it runs to its normal end and its result is still sent;
// with stop true it is asked to break off and its result is dropped.
void CKuvSeismoDetectorCtrl::WaitForCalculation(bool stop) {
    if (m_calcThread.joinable()) {
        if (stop) m_stopCalc = true;
        m_calcThread.join();
    }
    // Reset only after the join. Left set, it would stop the next event stage as soon as that one
    // looked at it.
    m_stopCalc = false;
    // A stage that ended by itself has posted its end: its event goes out then.
    if (stop) {
        // A job-done message may still be in the window's queue. OnCalculationDone finds this flag
        // false and ignores it.
        m_calcRunning = false;
        m_calcBlock.reset();
    }
}

// Brings the edited settings into force for the job, the detector configuration and the
// classifiers, and in run mode logs them. It does not rebuild the detector or the filters; Restart
// does that next. It may block for as long as an event stage runs.
void CKuvSeismoDetectorCtrl::ApplyConfiguration(double rate) {
    // The classifiers' configurations belong to a running event stage until it ends.
    WaitForCalculation(false);
    const double time = m_bRunning ? NowDate() : 0.0;
    m_sens.Build(m_cfgSens);
    m_calc.Build(m_cfgCalc);
    m_sta.freqADC.SetValue(float(rate));
    m_sta.Build(m_cfgSta);
    // The structure gets the channel's rate directly, so the detector does not depend on what the
    // parameter object made of the value.
    m_cfgSta.freqADC = float(rate);
    m_job.cfg = m_cfgSens;
    m_job.rate = rate;
    m_job.sensorNumber = int(m_cfgSens.objectID);
    m_job.peak.objectID = m_fault.objectID = m_cfgSens.objectID;
    auto* bbn = static_cast<fe::CBroadBandNoise*>(m_classifiers[kBbn].get());
    // The noise classifier follows the sensor's working band. That is why its two frequencies have
    // no properties of their own, and why they are set before its configuration is written below.
    bbn->m_block.freqStart.SetValue(m_cfgSens.bandFreq_F1);
    bbn->m_block.freqBoundary.SetValue(m_cfgSens.bandFreq_F2);
    const double nd = std::floor(double(m_cfgSta.timePreHistory) * rate);
    // A pre-history of 20 s at 100 Hz is 2000 samples. A product outside the range becomes 0, and
    // SetPreHistory is then skipped below, as it is for 100 samples or fewer.
    const std::int32_t n = nd > 0 && nd < 1e9 ? std::int32_t(nd) : 0;
    for (int k = 0; k < 6; ++k) {
        auto& c = *m_classifiers[std::size_t(k)];
        auto& r = c.Result();
        // Results of the previous configuration are cleared, so a timer detector, which sends
        // classifier results every second, does not repeat them.
        r.result = 0;
        r.value = r.valueSNR = r.valueThreshold = 0;
        if (rate >= kMinRate && rate <= kMaxRate) c.SetSamplingFrequency(rate);
        c.WriteConfig(time);
        if (n > 100) c.SetPreHistory(n);
        // From here on GetAlgr shows these values in run mode, until the settings are applied
        // again.
        for (int s = 0; s < (k == kPolar ? 2 : 1); ++s) m_appliedAlgr[k][s] = algrParam(k, s)->GetValue();
    }
    // In design mode the values are prepared but nothing is logged.
    if (!m_bRunning) return;
    auto logOnly = [&](auto& s, std::uint32_t type) {
        // Build never touches the header, so type and size are written here. Pin 0 keeps the
        // configuration off the contacts.
        s.header.type = type;
        s.header.size = sizeof s;
        ktSetStructureTimeLocal(&s.header, time);
        SendStructure(&s.header, true, 0);
    };
    for (auto& c : m_classifiers)
        if (const KuvHeader* h = c->ConfigStructure()) {
            // Sending writes into the header, and the classifier's structure is const, so a copy
            // is sent. Eight-byte units give the copy suitable alignment; the size is rounded up,
            // so 100 bytes take 13 units or 104 bytes.
            std::vector<std::uint64_t> copy((h->size + 7) / 8);
            std::memcpy(copy.data(), h, h->size);
            auto* ch = reinterpret_cast<KuvHeader*>(copy.data());
            ktSetStructureTimeLocal(ch, time);
            SendStructure(ch, true, 0);
        }
    logOnly(m_cfgSens, SSM_CFG_DETECTOR_SENS);
    logOnly(m_cfgSta, SSM_CFG_DETECTOR_STA);
    logOnly(m_cfgCalc, SSM_CFG_DETECTOR_CALC);
}

LRESULT CKuvSeismoDetectorCtrl::OnRunMode(WPARAM w, LPARAM l) {
    // The base class goes first: m_bRunning is read below as the new mode.
    CKuvBasicLogger::OnRunMode(w, l);
    Trace("OnStartAll(%d)\n", m_bRunning ? 1 : 0);
    if (m_bRunning) {
        // Restart tests bActivate before it applies any settings, so the sensor settings must be
        // brought up to date here.
        m_sens.Build(m_cfgSens);
        m_serverConnected = HasServer() && m_flux->Connect() == 0;
        if (m_serverConnected) {
            SetTimer(hwnd(), kRecoveryTimer, 100);
            SetTimer(hwnd(), kWatchTimer, 20);
            // Set before Restart, so that a fault found while restarting comes later and remains
            // as the last one. Code 1 stands for a sensor switched off.
            SetFault(m_cfgSens.bActivate ? 0 : 1);
            if (m_cfgSens.bActivate) Restart();
        } else {
            SetFault(26);
        }
    } else {
        // The timers go first so that none starts new work. Then reader and event stage end, and
        // only after that is the server they read from disconnected.
        KillTimer(hwnd(), kRecoveryTimer);
        KillTimer(hwnd(), kWatchTimer);
        KillTimer(hwnd(), kModifyTimer);
        KillTimer(hwnd(), kCalcTimer);
        m_modifyPending = false;
        StopReading();
        WaitForCalculation(true);
        // Windows still waiting belong to the ended run; left here they would be calculated in the
        // next one.
        m_events.clear();
        if (HasServer()) m_flux->Disconnect();
        m_serverConnected = false;
    }
    return 0;
}

// Runs on the watch timer with two tasks: it notices the end of the data server, and once per
// second of data it compares the mean of the power channel with its limits.
void CKuvSeismoDetectorCtrl::PowerCheck() {
    std::int32_t idx = m_channels[3].index;
    const std::int32_t count = m_flux->GetChannelCount();
    // Any valid channel will do to ask whether the server still delivers, so the first one stands
    // in when there is no power channel.
    if (idx < 0 || idx >= count) idx = 0;
    if (m_flux->Poll(idx) == -1) {
        Trace("NumFileUsed(nChanP) = -1, Stop\n");
        OnFluxEnd();
        return;
    }
    SensorChannel& p = m_channels[3];
    if (!m_cfgSens.bActivate || !m_serverConnected || p.id == 0 || p.index < 0 || !p.usable) return;
    const float rate = m_flux->GetChannelFrequency(p.index);
    const double nd = std::floor(double(rate));
    // Written as "not at least 1" so that a rate that is not a number is refused as well. The
    // upper limit bounds the buffer.
    if (!(nd >= 1) || nd > 1e6) return;
    const std::int32_t n = std::int32_t(nd);
    if (m_powerBuffer.size() != std::size_t(n)) m_powerBuffer.assign(std::size_t(n), 0.0f);
    // Waits until the channel has passed the second to be checked. Each timer tick handles at most
    // one second, so a backlog is worked off tick by tick.
    if (!(m_flux->GetChannelTime(p.index) > m_nextPowerCheck)) return;
    const bool wasGood = p.good != 0;
    double mean = 0;
    const bool read = m_flux->GetChannelData(p.index, 0, m_nextPowerCheck, n, m_powerBuffer.data()) == 0;
    if (read)
        for (float v : m_powerBuffer) mean += v;
    mean /= n;
    // A single second within the limits makes the supply good again and clears the count.
    if (read && mean >= m_cfgSens.minValueP && mean <= m_cfgSens.maxValueP) {
        p.good = 1;
        p.badCount = 0;
    } else {
        // Ten bad seconds in a row are tolerated and the eleventh marks the supply as bad. A
        // failed read counts as a bad second. The count stops at 255, so it does not wrap back to
        // a small number.
        if (p.badCount < 255) ++p.badCount;
        if (p.badCount > 10) p.good = 0;
    }
    // Moves on even after a failed read, so a gap in the data is not asked for again and again.
    m_nextPowerCheck += 1.0;
    // Acts only when the state changes: a returned supply rebuilds the signal path, a lost one
    // stops reading with fault 24.
    if (!wasGood && p.good) Restart();
    else if (wasGood && !p.good) {
        StopReading();
        SetFault(24);
    }
}

void CKuvSeismoDetectorCtrl::OnTimer(std::uintptr_t id) {
    switch (id) {
    case kWatchTimer:
        if (HasServer()) PowerCheck();
        break;
    case kCalcTimer:
        // The timer ends itself once the queue is empty. Until then a tick does nothing while a
        // stage runs or a server change is pending, and the window simply waits for a later tick.
        if (m_events.empty()) {
            Trace("KillTimer Thread2\n");
            KillTimer(hwnd(), kCalcTimer);
        } else if (!m_calcRunning && !m_modifyPending) {
            StartEventCalculation();
        }
        break;
    case kRecoveryTimer: {
        float rate = 0;
        const SensorChannel& p = m_channels[3];
        // A sensor without a usable power channel counts as powered. With one, a bad supply keeps
        // fault 24 from being cleared.
        const bool powerOk = p.id == 0 || !p.usable || p.good;
        // Axes whose data are still out of range keep their fault (else it
        // would go and come back every second).
        const bool dataOk = m_ratings[0].good && m_ratings[1].good && m_ratings[2].good;
        // CheckChannels stands last because it binds channels again and may raise a fault itself;
        // it runs only when there is a fault that could be cleared.
        if (m_cfgSens.bActivate && powerOk && dataOk && !m_noFault && CheckChannels(&rate)) SetFault(0);
        break;
    }
    case kModifyTimer:
        // Killed first to make this a single shot. The delay lets several server notifications end
        // in one rebuild.
        KillTimer(hwnd(), kModifyTimer);
        Trace("OnModifyFlux\n");
        PauseReader();
        // After a change at the server the channel indexes may differ, so the reader refreshes its
        // own before CheckChannels binds the component's.
        if (m_reader) m_reader->RefreshChannels();
        if (!CheckChannels()) {
            StopReading();
        } else {
            UpdateReadTimes();
            StartReading();
        }
        // Cleared on both paths, since queued events are held back as long as it is set.
        m_modifyPending = false;
        break;
    default: break;
    }
    CKuvBasicLogger::OnTimer(id);
}

// Sends the result of each enabled classifier. A date above 0 is stamped on them; 0 keeps the time
// already in the result, as wanted after an event stage.
void CKuvSeismoDetectorCtrl::SendClassifierResults(double date) {
    for (auto& c : m_classifiers) {
        if (!c->m_bEnabled) continue;
        auto& r = c->Result();
        // Opened on the first send. Opening clears the structure, so the body, including the
        // classifier's name, is saved and put back behind the new header.
        if (r.header.type != SSM_RES_ALGR_CUSTOM) {
            const Ssm_res_Algr_Custom keep = r;
            openStructure(r, SSM_RES_ALGR_CUSTOM);
            std::memcpy(reinterpret_cast<std::uint8_t*>(&r) + KT_HEADER_SIZE,
                        reinterpret_cast<const std::uint8_t*>(&keep) + KT_HEADER_SIZE, sizeof r - KT_MIN_STRUCTURE_SIZE);
        }
        if (date > 0) ktSetStructureTimeLocal(&r.header, date);
        SendStructure(&r.header, true, 12);
    }
}

// Takes over one finished second from the reader, which waits for DataEvent meanwhile. Everything
// from m_job and the detector is copied before the event is set; rounding and sending then use the
// copies, so slow receivers do not hold up reading.
void CKuvSeismoDetectorCtrl::OnSecondReady() {
    if (!m_reader) return;
    // Only the body is copied, so the output keeps the header it was opened with. The time follows
    // separately.
    std::memcpy(reinterpret_cast<std::uint8_t*>(&m_peakOut) + KT_HEADER_SIZE,
                reinterpret_cast<const std::uint8_t*>(&m_job.peak) + KT_HEADER_SIZE,
                sizeof m_peakOut - KT_MIN_STRUCTURE_SIZE);
    m_peakOut.header.time = m_job.peak.header.time;
    m_peakOut.objectID = m_cfgSens.objectID;
    auto* sta = dynamic_cast<CDetector_STA_LTA*>(m_detector.get());
    if (sta) {
        const auto& d = sta->Diagnostics();
        m_staDiagnostics.objectID = d.objectID;
        m_staDiagnostics.peakSignal = d.peakSignal;
        m_staDiagnostics.peakStDev = d.peakStDev;
        m_staDiagnostics.peakEnvelope = d.peakEnvelope;
        m_staDiagnostics.header.time = d.header.time;
    }
    int state = STATE_NONE;
    bool windowReady = false;
    EventWindow window;
    if (m_detector) {
        state = m_detector->State();
        windowReady = m_detector->Initialized() && m_detector->WindowReady();
        window = m_detector->Window();
    }
    // Has to be read before the event is set, because the reader may replace it with the next
    // second's time.
    const double secondTime = m_job.lastSecondTime;
    // The reader goes on from here. Code below this line must not read m_job.peak or the
    // detector's state and window.
    if (m_reader->DataEvent()) m_reader->DataEvent()->Set();

    RoundOutputValues(m_peakOut, m_digits[0], m_digits[1], m_digits[2]);
    SendFloat(6, m_peakOut.peakAccelX);
    SendFloat(7, m_peakOut.peakAccelY);
    SendFloat(8, m_peakOut.peakAccelZ);
    // The per-second structures always go to the contacts, but to the logger only when this
    // setting is on.
    const bool copy = m_cfgSens.bNeedCopySecStrToLogger != 0;
    SendStructure(&m_peakOut.header, copy, 9);
    if (sta) SendStructure(&m_staDiagnostics.header, copy, 12);

    // No event type has this value, so it can mean that the detector has nothing to report for
    // this second.
    std::int32_t type = -100;
    switch (state) {
    case STATE_START: type = SSM_EVENT_START; break;
    case STATE_END: type = SSM_EVENT_END; break;
    case STATE_TOO_SHORT: type = SSM_EVENT_SMALL_TIME; break;
    case STATE_TOO_LONG: type = SSM_EVENT_LARGE_TIME; break;
    default: break;
    }
    if (type != -100) {
        Ssm_str_EventParam& e = m_eventParamOut;
        // Start, end and wrong-length notices carry only sensor, type and time. Clearing the body
        // removes the values of the last calculated event, and -1 in dTps marks that there is no
        // such value yet.
        std::memset(reinterpret_cast<std::uint8_t*>(&e) + KT_HEADER_SIZE, 0, sizeof e - KT_MIN_STRUCTURE_SIZE);
        e.objectID = m_cfgSens.objectID;
        e.typeEvent = type;
        e.dTps = -1;
        e.header.time = m_peakOut.header.time;
        SendStructure(&e.header, true, 9);
        TraceEventParam(e);
    }
    if (windowReady) {
        // A window without its own time is taken to end with the second just received.
        if (window.time == 0) window.time = secondTime;
        // Bounded: a queue that grows without end means the event stage cannot follow.
        if (m_events.size() < 64) m_events.push_back(window);
        Trace("SetTimer Thread2: sizeArrays = %d, timeFlux_lastKadr = %.2f\n", window.totalLength, window.time);
        // The timer starts the calculation instead of a direct call, because an earlier stage may
        // still be running. Setting it again while it runs does no harm.
        SetTimer(hwnd(), kCalcTimer, 50);
    } else if (m_detector && m_detector->Kind() == DETECTOR_TIMER && !m_calcRunning) {
        // Not reached while an event stage runs, because the worker is then writing to the same
        // classifiers.
        SendClassifierResults(LocalDateOfServer(secondTime));
    }
}

// Takes the oldest window and starts the worker for it. Configurations and channels are copied, so
// later edits do not reach the running stage. The classifiers are shared by pointer, which is why
// ApplyConfiguration waits for the stage to end.
void CKuvSeismoDetectorCtrl::StartEventCalculation() {
    if (m_events.empty() || m_calcRunning) return;
    auto b = std::make_unique<EventStageBlock>();
    b->sens = m_cfgSens;
    b->detector = m_cfgSta;
    b->calc = m_cfgCalc;
    b->detectorResult = &m_detectorResult;
    b->owner = hwnd();
    const EventWindow w = m_events.front();
    m_events.pop_front();
    b->blockLength = w.blockLength;
    b->totalLength = w.totalLength;
    b->endTime = w.time;
    for (int k = 0; k < 3; ++k) {
        b->channels[std::size_t(k)] = m_channels[k];
        // Units and rate are read here, on the window thread, and handed over as values.
        b->units[k] = m_flux->GetChannelUnit(m_channels[k].index);
    }
    b->flux = m_flux.get();
    b->rate = m_flux->GetChannelFrequency(m_channels[0].index);
    // The date of server time 0, from which times within the data can be turned into dates; the
    // line below does the same for the window's end.
    b->startDate = LocalDateOfServer(0.0);
    b->endDate = LocalDateOfServer(w.time);
    for (auto& c : m_classifiers) b->classifiers.push_back(c.get());
    b->event = &m_eventParamWork;
    b->folder = m_path ? m_path->GetFolder(QStringLiteral("DirResult")) : QString();
    b->stop = &m_stopCalc;
    m_calcBlock = std::move(b);
    m_calcRunning = true;
    // The thread gets a raw pointer while the member keeps the ownership, so the block must not be
    // released or replaced before the thread is joined.
    EventStageBlock* job = m_calcBlock.get();
    m_calcThread = std::thread([job] { FunctionSecond(*job); });
}

void CKuvSeismoDetectorCtrl::OnCalculationDone() {
    // False here means that the stage was stopped by WaitForCalculation and its late message has
    // to be ignored.
    if (!m_calcRunning) return;
    Trace("OnEndCalc\n");
    // The message is posted by the worker itself, which may not have returned yet. Joining before
    // the block is released keeps it valid until then.
    if (m_calcThread.joinable()) m_calcThread.join();
    m_calcRunning = false;
    m_calcBlock.reset();
    // A timer detector cuts the record at fixed lengths, so its windows are reported as detector
    // and classifier results and not as an earthquake event.
    if (m_detector && m_detector->Kind() == DETECTOR_TIMER) {
        SendStructure(&m_detectorResult.header, true, 9);
        SendClassifierResults(0);
    } else {
        // The assignment replaces the header too. Size and type come back from the opened output
        // structure, while the event's time comes from the worker.
        const KuvHeader h = m_eventParamOut.header;
        m_eventParamOut = m_eventParamWork;
        m_eventParamOut.header.size = h.size;
        m_eventParamOut.header.type = h.type;
        RoundOutputValues(m_eventParamOut, m_digits[0], m_digits[1], m_digits[2]);
        SendStructure(&m_eventParamOut.header, true, 9);
        TraceEventParam(m_eventParamOut);
    }
}

void CKuvSeismoDetectorCtrl::TraceEventParam(const Ssm_str_EventParam& e) {
    // Trace tests the same switch; testing it here as well saves the conversion of the time to
    // text.
    if (!m_cfgSens.bNeedOutputDebug) return;
    const char* name = eventTypeName(e.typeEvent);
    char type[32];
    if (!name) {
        std::snprintf(type, sizeof type, "%d", e.typeEvent);
        name = type;
    }
    const QString when = e.header.time.ConvertToString(0.01);
    Trace("SendEventParam: type = %s, dTps = %.2f, Tp = %s\n", name, e.dTps, when.toUtf8().constData());
}

// Called for the reader's message and from PowerCheck. The calculation timer keeps running, so
// windows already queued still reach the event stage.
void CKuvSeismoDetectorCtrl::OnFluxEnd() {
    Trace("OnEndFlux\n");
    // Closing is the host's business: stop here and say why.
    StopReading();
    KillTimer(hwnd(), kWatchTimer);
    KillTimer(hwnd(), kRecoveryTimer);
    KillTimer(hwnd(), kModifyTimer);
    // Lets CheckChannels ask the server for its state again. With the recovery timer stopped, a
    // later Restart has to do this, and it arms both timers again.
    m_serverConnected = false;
    SetFault(26);
}

// The reader and the worker report here, so their results are handled on the window's thread and
// the members used for sending need no lock.
LRESULT CKuvSeismoDetectorCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_SENSOR_SECOND: OnSecondReady(); return 0;
    case WM_KUV_FLUX_END: OnFluxEnd(); return 0;
    case WM_KUV_JOB_DONE: OnCalculationDone(); return 0;
    case WM_KUV_SENSOR_FAULT:
        // A fault posted just before run mode ended arrives too late and is dropped.
        if (m_bRunning) SetFault(std::int32_t(w));
        return 0;
    default: return CKuvBasicLogger::windowProc(msg, w, l);
    }
}

void CKuvSeismoDetectorCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams&) {
    if (sourceId != kFluxId) return;
    switch (id) {
    case 1:
        if (m_bRunning && m_reader) {
            // Holds back queued event stages until the modify timer has bound the channels again,
            // since a stage reads its window from the server.
            m_modifyPending = true;
            SetTimer(hwnd(), kModifyTimer, 1000);
        }
        break;
    case 2:
        Trace("stop thread\n");
        // Only asks the reader to pause, without waiting. The full pause follows in Restart or in
        // the modify timer.
        if (m_reader) m_reader->RequestPause();
        Trace("OnFileModeFlux\n");
        if (m_bRunning && m_reader) {
            m_modifyPending = true;
            SetTimer(hwnd(), kModifyTimer, 1000);
        }
        if (m_bRunning) Restart();
        break;
    case 3:
        Trace("OnStartFileFlux\n");
        UpdateReadTimes();
        if (m_bRunning) Restart();
        break;
    case 4:
        Trace("OnSetTimeFlux\n");
        // The server's clock was moved, so the read positions and the next power check are taken
        // from the new time.
        UpdateReadTimes();
        break;
    default: break;
    }
}

std::int32_t CKuvSeismoDetectorCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                 std::int32_t parametr, std::int32_t parametrType) {
    // Text of this type on inputs 1 to 4 brings the number of the linked server channel. A number
    // of 0 is ignored, so the earlier link stays.
    if (pinNum >= 1 && pinNum <= 4 && parametrType == VT_KUV_TEXT2 && parametr != 0) {
        SensorChannel& c = m_channels[pinNum - 1];
        c.id = parametr;
        Trace("RefreshData: chan = %d, name = %s, ID = %d\n", pinNum, helpString.toUtf8().constData(), parametr);
        // In design mode the number is only stored; it is bound at the next Restart.
        if (m_bRunning && CheckChannels()) {
            Restart();
            // Restart does not set the times for a sensor that is switched off, so a new power
            // channel gets its first check time here.
            if (pinNum == 4) UpdateReadTimes();
        }
    } else if (pinNum == 5 && parametr == 1 && m_bRunning) {
        Restart();
    }
    return CKuvBasicLogger::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvSeismoDetectorCtrl::SetActivate(bool v) {
    if (!m_bRunning) {
        m_sens.bActivate.SetValue(v ? 1 : 0);
    } else if (v && !m_cfgSens.bActivate) {
        // In run mode the edited and the applied value change together, and before Restart, which
        // tests the applied one. Setting the present state again does not interrupt reading.
        m_sens.bActivate.SetValue(1);
        m_cfgSens.bActivate = 1;
        Restart();
    } else if (!v && m_cfgSens.bActivate) {
        m_sens.bActivate.SetValue(0);
        m_cfgSens.bActivate = 0;
        StopReading();
    }
    SetModifiedFlag();
}

void CKuvSeismoDetectorCtrl::SetSensId(std::int32_t v) {
    // The number's lowest allowed value is 1; anything smaller leaves the old number in place and
    // does not mark the component as modified.
    if (v <= 0) return;
    m_sens.objectID.SetValue(std::uint32_t(v));
    m_cfgSens.objectID = std::uint32_t(v);
    m_job.sensorNumber = v;
    // The number is repeated in each prepared structure, so a change during a run shows in the
    // next ones sent without a restart.
    m_eventParamWork.objectID = m_eventParamOut.objectID = m_fault.objectID = m_peakOut.objectID = std::uint32_t(v);
    m_staDiagnostics.objectID = std::uint32_t(v);
    if (auto* sta = dynamic_cast<CDetector_STA_LTA*>(m_detector.get())) sta->Diagnostics().objectID = std::uint32_t(v);
    SetModifiedFlag();
}

QString CKuvSeismoDetectorCtrl::GetSensType() const {
    // Returns the fixed text, not the translated one, so a stored value can be read back under
    // another interface language.
    const std::uint32_t t = m_bRunning ? m_cfgSens.sensorType : m_sens.sensorType.GetValue();
    static const char* const kTexts[3] = {"Акселерометр", "Велосиметр", "Сейсмоприёмник"};
    return t < 3 ? QString::fromUtf8(kTexts[t]) : QString();
}

void CKuvSeismoDetectorCtrl::SetSensType(const QString& v) {
    static const char* const kTexts[3] = {"Акселерометр", "Велосиметр", "Сейсмоприёмник"};
    // Accepts the fixed and the translated name. Translations are empty until OnCreateComponent,
    // and without that test an empty text would match the first type. An unknown text changes
    // nothing.
    for (std::uint32_t i = 0; i < 3; ++i)
        if (v == QString::fromUtf8(kTexts[i]) || (!m_typeNames[i].isEmpty() && v == m_typeNames[i])) {
            m_sens.sensorType.SetValue(i);
            break;
        }
    SetModifiedFlag();
}

QString CKuvSeismoDetectorCtrl::GetTypeDetector() const {
    const std::uint32_t t = m_bRunning ? m_cfgSta.typeDtct : m_sta.typeDtct.GetValue();
    static const char* const kTexts[3] = {"STA/LTA", "Пороговый", "По таймеру"};
    return t < 3 ? QString::fromUtf8(kTexts[t]) : QString();
}

void CKuvSeismoDetectorCtrl::SetTypeDetector(const QString& v) {
    static const char* const kTexts[3] = {"STA/LTA", "Пороговый", "По таймеру"};
    // The translated names of types 1 and 2 lie at 3 and 4. Index 0 is left out because entry 2 is
    // a sensor type.
    for (std::uint32_t i = 0; i < 3; ++i)
        if (v == QString::fromUtf8(kTexts[i]) || (i > 0 && v == m_typeNames[2 + i])) {
            m_sta.typeDtct.SetValue(i);
            break;
        }
    SetModifiedFlag();
}

QString CKuvSeismoDetectorCtrl::GetWaveletType() const {
    auto* w = static_cast<fe::CFalseEventWavelet*>(m_classifiers[kWavelet].get());
    // Read from the classifier's parameter in both modes, so a change shows at once. The bound
    // matches the highest index the typeFDWT parameter allows.
    const std::uint32_t t = w->m_block.typeFDWT.GetValue();
    const char* name = t <= 22 ? CCustomFDWT::WaveletName(int(t)) : nullptr;
    return name ? QString::fromLatin1(name) : QStringLiteral("no");
}

void CKuvSeismoDetectorCtrl::SetWaveletType(const QString& v) {
    auto* w = static_cast<fe::CFalseEventWavelet*>(m_classifiers[kWavelet].get());
    // An unknown name selects index 2, unlike the sensor and detector types, where it keeps the
    // old choice.
    std::uint32_t t = 2;
    for (int i = 0; i < CCustomFDWT::kWaveletCount; ++i)
        if (const char* name = CCustomFDWT::WaveletName(i); name && v == QLatin1String(name)) {
            t = std::uint32_t(i);
            break;
        }
    w->m_block.typeFDWT.SetValue(t);
    SetModifiedFlag();
}

std::int32_t CKuvSeismoDetectorCtrl::GetWaveletLevel() const {
    auto* w = static_cast<fe::CFalseEventWavelet*>(m_classifiers[kWavelet].get());
    return std::int32_t(w->m_block.levelFDWT.GetValue());
}

void CKuvSeismoDetectorCtrl::SetWaveletLevel(std::int32_t v) {
    auto* w = static_cast<fe::CFalseEventWavelet*>(m_classifiers[kWavelet].get());
    // Negative levels become 0 before the conversion, since -1 would turn into 4294967295 as an
    // unsigned number.
    w->m_block.levelFDWT.SetValue(std::uint32_t(std::max(0, v)));
    SetModifiedFlag();
}

void CKuvSeismoDetectorCtrl::OnClose() {
    KillTimer(hwnd(), kWatchTimer);
    KillTimer(hwnd(), kCalcTimer);
    KillTimer(hwnd(), kRecoveryTimer);
    KillTimer(hwnd(), kModifyTimer);
    // Reader and event stage end before what they use goes.
    WaitForCalculation(true);
    // The reader goes before the detector, because its callback reaches the detector through
    // m_job.
    m_reader.reset();
    m_job.detector = nullptr;
    m_detector.reset();
    // Released after both threads have ended, because both stages hold a raw pointer to the server
    // control.
    releaseFlux(m_flux);
    if (m_path) {
        m_path->DestroyWindow();
        m_path.reset();
    }
    CKuvBasicLogger::OnClose();
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built once, on the first call, and kept for the life of the module, so each caller gets the
    // same definition.
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ClassDefinition cls = ::kuv::componentClass<kuv::CKuvSeismoDetectorCtrl>(
            "{E1C527BE-C035-43AD-BFAB-FFED76BF2BE1}", QStringLiteral("Kuv.SeismoDetector.1"),
            QStringLiteral("Детектор Тремикс"), 1, 0, QStringLiteral("KuvSeismoDetector"));
        cls.miscStatus = 0x30191;
        return ::kuv::componentModule(QStringLiteral("KuvSeismoDetector"), "{EA59FA47-4336-44AF-A5EB-9A0B81F4D0BF}",
                                      std::move(cls), {});
    }();
    return def;
}
