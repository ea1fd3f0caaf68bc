#pragma once
// The report's dialogs: "Создание файла отчета" (what to do with an existing
// report file) and "Текущие значения" (the value table in a grid).
#include <ReportValues.h>

#include <DialogWindow.h>
#include <FlexGrid.h>

#include <functional>

class QRadioButton;

namespace kuv::report {

using Translator = std::function<QString(const QString&)>;

class CChooseFileDlg final : public CDialogWindow {
public:
    CChooseFileDlg(const QString& path, Translator translate);
    // 0 replace, 1 keep, 2 keep and write a numbered file; closing without OK keeps the file.
    int choice() const { return m_choice; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    QString m_path;
    Translator m_translate;
    QRadioButton* m_buttons[3] = {};
    int m_selected = 0;
    int m_choice = 1;
};

class CCurrentValueDlg final : public CDialogWindow {
public:
    static constexpr int kGridId = 1;
    CCurrentValueDlg(const ValueTable& values, Translator translate);

protected:
    bool OnInitDialog() override;

private:
    const ValueTable& m_values;
    Translator m_translate;
    CMSFlexGrid m_grid;
};

} // namespace kuv::report
