// The ADC/DAC settings sheet.
#include "KadcSettingsSheet.h"

#include <kuv/commdlg.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kuv::kadc {

namespace {

// The parent widget owns the list and deletes it, so the sheet keeps plain pointers and its
// destructor has nothing to free.
QComboBox* makeList(QWidget* parent, int id) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QStringLiteral("list%1").arg(id));
    c->setMinimumWidth(160);
    return c;
}

} // namespace

KadcSettingsSheet::KadcSettingsSheet(const QString& caption, const QString& deviceGroup, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("KadcSettingsSheet"));
    setWindowTitle(caption);
    auto* outer = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    outer->addWidget(m_tabs);
    auto* page = new QWidget(m_tabs);
    page->setObjectName(QStringLiteral("page103"));
    m_tabs->addTab(page, QStringLiteral("Настройки"));
    auto* pageLayout = new QVBoxLayout(page);

    auto* devBox = new QGroupBox(deviceGroup, page);
    auto* devLayout = new QVBoxLayout(devBox);
    // A list's slot is its id minus kAdcRates: 202 is slot 0 and 206 is slot 4, the last of the
    // five. The ids must stay consecutive, with kAdcRates the lowest and kDevices the highest.
    m_lists[kDevices - kAdcRates] = makeList(devBox, kDevices);
    devLayout->addWidget(m_lists[kDevices - kAdcRates]);
    pageLayout->addWidget(devBox);

    auto* adcBox = new QGroupBox(QStringLiteral("АЦП устройства"), page);
    auto* adc = new QGridLayout(adcBox);
    m_lists[kAdcRates - kAdcRates] = makeList(adcBox, kAdcRates);
    m_lists[kChannels - kAdcRates] = makeList(adcBox, kChannels);
    m_lists[kGains - kAdcRates] = makeList(adcBox, kGains);
    adc->addWidget(new QLabel(QStringLiteral("Частота\n дискретизации, Гц"), adcBox), 0, 0);
    adc->addWidget(m_lists[kAdcRates - kAdcRates], 0, 1);
    adc->addWidget(new QLabel(QStringLiteral("Номер канала"), adcBox), 1, 0);
    adc->addWidget(m_lists[kChannels - kAdcRates], 1, 1);
    adc->addWidget(new QLabel(QStringLiteral("Коэффициент\n усиления"), adcBox), 2, 0);
    adc->addWidget(m_lists[kGains - kAdcRates], 2, 1);
    pageLayout->addWidget(adcBox);

    auto* dacBox = new QGroupBox(QStringLiteral("ЦАП устройства"), page);
    auto* dac = new QGridLayout(dacBox);
    m_lists[kDacRates - kAdcRates] = makeList(dacBox, kDacRates);
    dac->addWidget(new QLabel(QStringLiteral("Частота\nдискретизации, Гц"), dacBox), 0, 0);
    dac->addWidget(m_lists[kDacRates - kAdcRates], 0, 1);
    pageLayout->addWidget(dacBox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Connected only after all five slots are filled, since a null list cannot be connected.
    // activated comes from a user's choice or from choose, not from setCurrentIndex, so filling a
    // list never calls the owner back.
    for (int id = kAdcRates; id <= kDevices; ++id) {
        QComboBox* c = m_lists[id - kAdcRates];
        connect(c, &QComboBox::activated, this, [this, id](int index) {
            if (index < 0) return;
            if (id == kDevices) {
                if (onDeviceChosen) onDeviceChosen(index);
            } else if (id == kChannels) {
                if (onChannelChosen) onChannelChosen(index);
            } else {
                // Rates and gains mark the page modified, while a device or channel choice leaves
                // the flag alone. It is set before the callback, so the owner already sees it
                // there and may clear it.
                m_modified = true;
                if (onListChanged) onListChanged(id, index);
            }
        });
    }
}

KadcSettingsSheet::~KadcSettingsSheet() = default;

// Null for an id outside 202 to 206; setItems, selected and choose rely on that to ignore a wrong
// id.
QComboBox* KadcSettingsSheet::list(int id) const {
    if (id < kAdcRates || id > kDevices) return nullptr;
    return m_lists[id - kAdcRates];
}

void KadcSettingsSheet::setItems(int id, const QStringList& items, int selected) {
    QComboBox* c = list(id);
    if (!c) return;
    // Silences the list's index signals while it is emptied and refilled.
    const QSignalBlocker block(c);
    c->clear();
    c->addItems(items);
    // addItems on an emptied list selects the first item by itself, so -1 has to be set explicitly
    // to show no selection. With three items, selected 3 gives -1.
    c->setCurrentIndex(selected >= 0 && selected < items.size() ? selected : -1);
}

int KadcSettingsSheet::selected(int id) const {
    QComboBox* c = list(id);
    return c ? c->currentIndex() : -1;
}

// setCurrentIndex alone does not emit activated, so the signal is sent by hand to reach the
// handler connected in the constructor. An index outside the list changes nothing and calls
// nobody.
void KadcSettingsSheet::choose(int id, int index) {
    QComboBox* c = list(id);
    if (!c || index < 0 || index >= c->count()) return;
    c->setCurrentIndex(index);
    emit c->activated(index);
}

int KadcSettingsSheet::run(HWND owner) {
    // Cleared before onInit, so a flag the owner sets while filling the lists survives. Both steps
    // repeat on each run, which lets one sheet be run again.
    m_modified = false;
    if (onInit) onInit();
    return ExecModalDialog(*this, owner);
}

// Six decimals: 48000 becomes "48000.000000".
QString formatListValue(double v) { return QString::asprintf("%f", v); }

} // namespace kuv::kadc
