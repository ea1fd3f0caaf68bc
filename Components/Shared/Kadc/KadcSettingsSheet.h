#pragma once
// The settings sheet of the ADC/DAC device components: one page "Настройки"
// with the device list (206), the ADC rates (202), the channel numbers (203),
// the gains (204) and the DAC rates (205). The sheet only shows; the owner
// acts on the choices through the callbacks. Built without being shown, a
// test drives it through its lists (object names "list202" ... "list206") and
// ExecModalDialog's answerer.
#include <kuv/types.h>

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QTabWidget;

namespace kuv::kadc {

class KadcSettingsSheet : public QDialog {
public:
    enum List : int { kAdcRates = 202, kChannels = 203, kGains = 204, kDacRates = 205, kDevices = 206 };

    // caption: the sheet's title; deviceGroup: the title of the box around list 206.
    KadcSettingsSheet(const QString& caption, const QString& deviceGroup, QWidget* parent = nullptr);
    ~KadcSettingsSheet() override;

    QComboBox* list(int id) const;
    // Replaces a list's items and selects one (none when out of range).
    void setItems(int id, const QStringList& items, int selected);
    int selected(int id) const;
    // Selects an item as the user would, with the choice's handling (activated).
    void choose(int id, int index);

    // The page was shown: the owner refreshes and fills the lists.
    std::function<void()> onInit;
    // A choice in list 206 (position), in list 203 (position), in 202/204/205.
    std::function<void(int)> onDeviceChosen;
    std::function<void(int)> onChannelChosen;
    std::function<void(int list, int index)> onListChanged;

    bool pageModified() const { return m_modified; }
    void setPageModified(bool m) { m_modified = m; }

    // Runs the sheet modally for owner (through ExecModalDialog); its result.
    int run(HWND owner);

private:
    QTabWidget* m_tabs = nullptr;
    QComboBox* m_lists[5] = {};
    bool m_modified = false;
};

// "%f" of a value, as the lists show rates and gains.
QString formatListValue(double v);

} // namespace kuv::kadc
