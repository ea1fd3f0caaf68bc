#pragma once
// The signal parameter pages of the generator settings dialog: one child window
// per signal kind that edits one record of the dialog's generator set in place.
// Every numeric field is a row of a label, a level slider and an edit box;
// moving the slider or leaving the edit box stores the field and shows it in
// the other, and some rows bound the sliders of others (level against shift,
// sweep frequencies against its timing, the radio pulse's timing).
//
// Use (the dialog):
//   CSinus page;  page.Create(parent, rect);           // hidden
//   page.Bind(&set.sinus[k], 10.0f);  page.InitControls();  ShowWindow(page.hwnd(), SW_SHOW);
//   page.CommitFocusedEdit();                            // before OK
//
// Typed values are taken as typed, also outside the slider's range; a text that
// does not start with a number, a value that is not finite, and a non-positive
// value for a field the page divides by (sweep frequencies, duration and speed,
// radio fill and follow frequencies) keep the stored value.
#include "GeneratorSet.h"

#include <ControlWrapper.h>

#include <kuv/events.h>
#include <kuv/window.h>

#include <QRect>
#include <QString>

#include <vector>

namespace kuv::synchro {

// The level slider (properties 12 minimum, 13 maximum, 14 value, 22 step; event 1).
class CHorizontalLevel : public ControlWrapper {
public:
    bool Create(HWND parent, const QRect& rect, int id, IEventSink* sink);
    void SetMin(double v) { put(12, v); }
    void SetMax(double v) { put(13, v); }
    void SetValue(double v) { put(14, v); }
    void SetStep(double v) { put(22, v); }
    double GetMin() const { return get(12); }
    double GetMax() const { return get(13); }
    double GetValue() const { return get(14); }
    double GetStep() const { return get(22); }

private:
    void put(DISPID id, double v);
    double get(DISPID id) const;
};

// Dialog units of the templates ("MS Shell Dlg" 8) in pixels.
QRect DialogUnits(int x, int y, int w, int h);

class CSignalPage : public Window, public IEventSink {
public:
    ~CSignalPage() override;

    // Makes the page hidden as a child of parent with its controls.
    bool Create(HWND parent, const QRect& rect);
    // Writes every edit box from its field, then every slider's minimum, maximum,
    // value and step, then the check boxes. Nothing before Bind.
    void InitControls();
    // The losing-the-focus step of the edit box that has the keyboard focus, if any.
    void CommitFocusedEdit();
    bool bound() const;

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;

    // ---- for the dialog and tests ----
    int rowCount() const { return int(m_rows.size()); }
    int rowOfControl(int id) const;
    HWND editOf(int row) const;
    CHorizontalLevel& sliderOf(int row) { return *m_rows[std::size_t(row)].slider; }
    const CHorizontalLevel& sliderOf(int row) const { return *m_rows[std::size_t(row)].slider; }
    // The user's moves and edits, as the controls report them.
    void OnSliderMoved(int row, double v);
    void OnEditKillFocus(int row);
    void OnCheckClicked(int id);

protected:
    struct RowSpec {
        int label, slider, edit;
        const char* text;      // the label (UTF-8)
        const char* format;    // of the edit box
        double step;
        bool integer = false;      // a 32-bit count: "%d", digits only, slider values truncated
        bool positive = false;     // the page divides by it: a non-positive value keeps the stored one
    };
    struct CheckSpec {
        int id;
        const char* text;
    };
    CSignalPage(std::vector<RowSpec> rows, std::vector<CheckSpec> checks, int rowPitch);

    // The field of a row (null before Bind); integer rows use intField.
    virtual float* floatField(int row) const = 0;
    virtual std::int32_t* intField(int) const { return nullptr; }
    virtual bool* checkField(int) const { return nullptr; }
    virtual double RowMin(int row) const = 0;
    virtual double RowMax(int row) const = 0;
    // Runs before a row stores a new value.
    virtual void BeforeStore(int) {}
    // What a change of the row does besides storing it; editPath when it came from the edit box.
    virtual void Coupling(int, bool) {}
    // Extra controls of a page, made after the rows (file button and name).
    virtual void CreateExtras() {}
    // The first row's top in dialog units.
    virtual int FirstRowTop() const { return 6; }
    // A click of a button that is not a check box.
    virtual void OnButton(int) {}
    virtual void InitExtras() {}

    double fieldValue(int row) const;
    void setField(int row, double v);
    // The edit box shows the stored field with the row's format.
    void ShowEdit(int row);
    // Sets the slider value from the field.
    void ShowSliderValue(int row);
    // A level and a shift sharing the output range: a new level rebounds the shift slider, a new
    // shift gives the level slider levelMax.
    void CoupleLevelShift(int row, int levelRow, int shiftRow, double levelMax, bool editPath);

    struct Row {
        RowSpec spec;
        CHorizontalLevel* slider = nullptr;
        HWND edit = 0;
        QString shown;     // the text last written into the edit box
    };
    std::vector<Row> m_rows;
    std::vector<CheckSpec> m_checks;
    int m_rowPitch;
};

// Sine page (template 201): level, shift, phase; M the maximum output level.
class CSinus final : public CSignalPage {
public:
    CSinus();
    void Bind(SinusParams* p, float maxLevel) { m_p = p; m_m = maxLevel; }

protected:
    float* floatField(int row) const override;
    double RowMin(int row) const override;
    double RowMax(int row) const override;
    void Coupling(int row, bool editPath) override;

private:
    SinusParams* m_p = nullptr;
    float m_m = 10.0f;
};

// Pulse page (template 203): amplitude, shift, porosity, phase.
class CPulse final : public CSignalPage {
public:
    CPulse();
    void Bind(PulseParams* p, float maxLevel) { m_p = p; m_m = maxLevel; }

protected:
    float* floatField(int row) const override;
    double RowMin(int row) const override;
    double RowMax(int row) const override;
    void Coupling(int row, bool editPath) override;

private:
    PulseParams* m_p = nullptr;
    float m_m = 10.0f;
};

// File page (template 205): the file button and name, koeff, delay, compression, cycle.
class CFileRead final : public CSignalPage {
public:
    enum : int { ID_FILE_BUTTON = 10042, ID_FILE_NAME = 10043, ID_CYCLE = 10046, ID_PROGRESS = 10047 };
    CFileRead();
    void Bind(FileReadParams* p) { m_p = p; }
    // The button's open-file dialog: the chosen full path becomes the name.
    void ChooseFile();

protected:
    float* floatField(int row) const override;
    bool* checkField(int id) const override;
    double RowMin(int row) const override;
    double RowMax(int row) const override;
    void CreateExtras() override;
    int FirstRowTop() const override { return 24; }
    void OnButton(int id) override;
    void InitExtras() override;

private:
    FileReadParams* m_p = nullptr;
};

// Logarithmic sweep page (template 204): level, start and end frequency,
// duration, speed, inversion; F the frequency limit.
class CLogFreqMod final : public CSignalPage {
public:
    enum : int { ID_INVERSION = 10041 };
    CLogFreqMod();
    void Bind(LogFreqModParams* p, float maxLevel, float maxFrequency) {
        m_p = p;
        m_m = maxLevel;
        m_f = maxFrequency;
    }
    // log2(end / start), or of start / end when that is below 1 (single precision).
    float Octaves() const;

protected:
    float* floatField(int row) const override;
    bool* checkField(int id) const override;
    double RowMin(int row) const override;
    double RowMax(int row) const override;
    void Coupling(int row, bool editPath) override;

private:
    void FrequencyRule(int row, bool editPath);
    LogFreqModParams* m_p = nullptr;
    float m_m = 10.0f, m_f = 1000000.0f;
    void BeforeStore(int row) override;
    bool m_endWasAbove = true;
};

// Radio-pulse page (template 202): level, fill and follow frequency, shift,
// count, additional level and phase.
class CRadioPulse final : public CSignalPage {
public:
    CRadioPulse();
    void Bind(RadioPulseParams* p, float maxLevel, float maxFrequency) {
        m_p = p;
        m_m = maxLevel;
        m_f = maxFrequency;
    }
    // The count, or 0.5 when it is 0.
    double Periods() const;

protected:
    float* floatField(int row) const override;
    std::int32_t* intField(int row) const override;
    double RowMin(int row) const override;
    double RowMax(int row) const override;
    void Coupling(int row, bool editPath) override;

private:
    void TimingRule();
    RadioPulseParams* m_p = nullptr;
    float m_m = 10.0f, m_f = 1000000.0f;
};

} // namespace kuv::synchro
