#pragma once
// Сценарий: runs a table of steps, each a method call or a property put on a
// neighbour component (or on the assistant itself), with delays, calls of other
// assistants whose end is awaited, repeat cycles and a stop position.
//
// Everything runs on the window thread. A delay is a one-shot window timer whose
// tick carries the delay's generation, so a restart or an abort leaves no tick
// that advances a later run. Runs that start each other without a delay between
// them nest on the stack; nesting beyond kMaxRunNesting aborts the innermost run.
#include <StepTable.h>

#include <KuvBasicOle.h>

#include <array>

namespace kuv {

struct naibInfoS {
    HWND hWnd = 0;
    QString sCaption;
    QString sScriptName;
    IDispatch* pDispatch = nullptr;   // no reference held
};

class CKuvAssistantCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr UINT WM_KUV_ASSISTANT_TICK = WM_USER + 1000;
    static constexpr UINT WM_KUV_ASSISTANT_DONE = WM_USER + 1001;
    static constexpr int kMaxRunNesting = 32;
    static constexpr std::size_t kMaxNeighbours = 10000;

    CKuvAssistantCtrl();
    ~CKuvAssistantCtrl() override;

    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    // ---- dispatch members ----
    std::int32_t FillNeighbourList(std::int32_t naibHWND, const QString& name, IDispatch* naibDisp);
    void Execute();
    QString GetScriptText();
    void SetScriptText(const QString& text);
    void Break();
    void BreakInfoBox(const QString& info);
    void AlternativeInfoBox(const QString& info);
    void BreakPictureBox(const QString& fileName);
    void Sound();
    std::int32_t GetCycleQuantity() const { return m_nCycleQuantity; }
    void SetCycleQuantity(std::int32_t v) { m_nCycleQuantity = v; SetModifiedFlag(); }
    float GetCycleWaitTime() const { return m_fCycleWaitTime; }
    void SetCycleWaitTime(float v) { m_fCycleWaitTime = v; SetModifiedFlag(); }
    QString GetHappyEnd() const { return m_sHappyEnd; }
    void SetHappyEnd(const QString& v) { m_sHappyEnd = v; SetModifiedFlag(); }
    QString GetBadEnd() const { return m_sBadEnd; }
    void SetBadEnd(const QString& v) { m_sBadEnd = v; SetModifiedFlag(); }
    QString GetProcess() const { return m_sProcess; }
    void SetProcess(const QString& v) { m_sProcess = v; SetModifiedFlag(); }
    std::int32_t GetStopPosition() const { return m_nStopPosition; }
    void SetStopPosition(std::int32_t v) { m_nStopPosition = v; SetModifiedFlag(); }

    // ---- the run ----
    void BindSteps();
    void RunNextStep();
    void ExecuteStep(std::size_t index);
    void NotifyFinished();
    void EditSteps();

    // The component folder: the installation folder and "scada\" (see GetScadaFolder).
    static QString GetScadaFolder();
    void ReadExcludedProgIds();

    // ---- state, read by the step editor and the tests ----
    const std::vector<naibInfoS>& neighbours() const { return m_aNeighbours; }
    const std::vector<assistant::ChosenObjectS>& steps() const { return m_aSteps; }
    void setSteps(std::vector<assistant::ChosenObjectS> steps) { m_aSteps = std::move(steps); }
    const std::vector<assistant::varInfoS>& variables() const { return m_aVariables; }
    const CLSID& assistantClass() const { return m_clsidAssistant; }
    const QString& folder() const { return m_sFolder; }
    IDispatch* ownDispatch() { return static_cast<IDispatch*>(this); }
    std::array<std::int32_t, 6> m_nColWidth{};

private:
    LRESULT OnStepTimer(WPARAM w, LPARAM l);
    LRESULT OnPartnerFinished(WPARAM w, LPARAM l);
    void FinishRun();
    void StartDelay(std::int32_t ms);
    void CancelDelay();
    void SendInfo(const QString& text);

    std::vector<naibInfoS> m_aNeighbours;
    std::vector<assistant::ChosenObjectS> m_aSteps;
    std::vector<assistant::varInfoS> m_aVariables;
    std::vector<QString> m_aExcludedProgIds;
    CLSID m_clsidAssistant;
    QString m_sFolder;
    QString m_sScriptText;
    std::int32_t m_nStep = 0;
    std::int32_t m_nStopPosition = 500;
    std::int32_t m_nCycle = 1;
    std::int32_t m_nCycleQuantity = 1;
    float m_fCycleWaitTime = 0;
    std::int32_t m_nWaitMs = 1000;
    bool m_bRunUnderWay = false;
    bool m_bWaitPartner = false;
    HWND m_hPartner = 0;
    bool m_bInPartnerCall = false;     // the Execute step of a partner is being called
    bool m_bPartnerDoneEarly = false;  // ... and the partner finished inside that call
    std::uint64_t m_runGeneration = 0;     // changes at every start and abort of a run
    std::uint64_t m_delayGeneration = 0;   // changes at every delay started or cancelled
    bool m_bDelayPending = false;
    QString m_sHappyEnd = QStringLiteral("Сценарий успешно выполнен!");
    QString m_sBadEnd = QStringLiteral("Выполнение сценария прервано!");
    QString m_sProcess = QStringLiteral("Сценарий выполняется...");
    ValueRecord m_recIn;
    QString m_sInfoText;               // the text m_recOut points to while it is sent
    ValueRecord m_recOut;
};

} // namespace kuv
