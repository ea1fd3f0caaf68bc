#pragma once
// The synchronous generator's settings dialog: the list of the slots in use, a
// combo that chooses the selected slot's DAC output, and five tabs, one per
// signal kind, under which the page of the slot's kind edits that slot's
// record. It works on its own copy of the generator set; nothing reaches the
// component before OK, and it talks to no unit.
//
// Use (the component):
//   if (EditGeneratorSet(hwnd(), m_set, dacOutputs)) ...   // true on OK: the set was replaced
// or, by hand:
//   CGeneratorSettings dlg;  dlg.Set() = set;  dlg.SetDacCount(n);
//   if (dlg.DoModal(owner) == IDOK) set = dlg.Set();
//
// A slot whose kind lies outside 0..4 shows no page (its list row shows the number).
#include "GeneratorSet.h"
#include "SignalPages.h"

#include <DialogWindow.h>

#include <QObject>

class QTabBar;

namespace kuv::synchro {

class CGeneratorSettings final : public CDialogWindow {
public:
    enum : int { ID_LIST = 10000, ID_CHANNEL_LABEL = 10001, ID_TABS = 10003, ID_CHANNEL = 201 };
    // The limits the pages get: maximum output level (V) and frequency limit (Hz).
    static constexpr float kMaxLevel = 10.0f;
    static constexpr float kMaxFrequency = 1000000.0f;

    CGeneratorSettings();
    ~CGeneratorSettings() override;

    SynchroGeneratorSet& Set() { return m_set; }
    const SynchroGeneratorSet& Set() const { return m_set; }
    std::int32_t* DacCount() { return &m_dacCount; }
    void SetDacCount(std::int32_t n) { m_dacCount = n; }

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // ---- what the user does, as the controls report it (also for tests) ----
    void OnListClick(int row);
    void OnTabChange(int tab);
    void OnChannelSelected();
    // Every page's edit box that has the keyboard focus takes its text.
    void CommitFocusedEdits();

    // ---- what it shows ----
    int currentRow() const { return m_current; }
    // The page shown now (null when none: an unknown kind).
    CSignalPage* shownPage() const { return m_shown; }
    CSinus& sinusPage() { return m_sinus; }
    CPulse& pulsePage() { return m_pulse; }
    CLogFreqMod& sweepPage() { return m_sweep; }
    CFileRead& filePage() { return m_file; }
    CRadioPulse& radioPage() { return m_radio; }
    HWND listWindow() const;
    HWND tabWindow() const;
    HWND comboWindow() const;
    QTabBar* tabBar() const { return m_tabBar; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void FillList();
    void ShowPage();
    void PlacePage(CSignalPage* page);
    int RowCount() const;

    SynchroGeneratorSet m_set;
    std::int32_t m_dacCount = 0;
    int m_current = 0;
    CSinus m_sinus;
    CPulse m_pulse;
    CLogFreqMod m_sweep;
    CFileRead m_file;
    CRadioPulse m_radio;
    CSignalPage* m_shown = nullptr;
    QTabBar* m_tabBar = nullptr;
    bool m_settingTab = false;
    QObject* m_clickFilter = nullptr;
};

// Runs the dialog modally for owner on a copy of set with the DAC-output count;
// on OK the copy replaces set and the answer is true, on Cancel set is kept.
bool EditGeneratorSet(HWND owner, SynchroGeneratorSet& set, std::int32_t dacOutputs);

} // namespace kuv::synchro
