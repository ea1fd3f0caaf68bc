/*
 * Lists the signal processors found among a component's channels and lets the user pick one on a
 * modal sheet. The choice travels as a position in that list, not as a device number, so it has
 * meaning only together with the same channel list. The component overload ties the parts
 * together: it builds the texts, shows the sheet and stores the position.
 */
#include "ProcessorChoice.h"

#include <kuv/commdlg.h>
#include <kuv/window.h>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kuv {

QStringList SignalProcessorTexts(const std::vector<ChannelRequest>& channels) {
    QStringList out;
    for (const ChannelRequest& c : channels) {
        // The identifier 0x00030A05 has type 10 and number 3 and gives "KuvD21 №3". The low 8 bits
        // are ignored, so channels that differ only there share one entry. The unsigned cast keeps
        // a number with its top bit set positive.
        const std::uint32_t id = std::uint32_t(c.id);
        const std::uint32_t type = (id >> 8) & 0xFF, number = id >> 16;
        QString text;
        if (type == 10) text = QStringLiteral("KuvD21 №%1").arg(number);
        else if (type == 19) text = QStringLiteral("KuvD24 №%1").arg(number);
        if (!text.isEmpty() && !out.contains(text)) out.push_back(text);
    }
    return out;
}

void ChooseSignalProcessor(HWND owner, const QString& title, const QStringList& texts, std::int32_t current,
                           const std::function<QString(const QString&)>& tr,
                           const std::function<void(std::int32_t)>& apply) {
    Window* window = windowFromHandle(owner);
    // The parent window may destroy the sheet while the modal loop runs. The QPointer then turns
    // null, and the delete at the end does nothing.
    QPointer<QDialog> sheet = new QDialog(window ? window->widget() : nullptr);
    sheet->setObjectName(QStringLiteral("CPropSheet"));
    sheet->setWindowTitle(title);
    auto* layout = new QVBoxLayout(sheet);
    auto* tabs = new QTabWidget(sheet);
    auto* page = new QWidget(tabs);
    page->setObjectName(QStringLiteral("CPage1"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(new QLabel(tr(QStringLiteral("Номер сигнального процессора")), page));
    auto* list = new QComboBox(page);
    list->setObjectName(QStringLiteral("201"));
    list->addItems(texts);
    // A stored position outside the list shows as no choice rather than as a wrong device.
    list->setCurrentIndex(current >= 0 && current < texts.size() ? current : -1);
    pageLayout->addWidget(list);
    pageLayout->addStretch();
    tabs->addTab(page, tr(QStringLiteral("Настройки")));
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, sheet);
    layout->addWidget(buttons);
    auto take = [list, apply] {
        if (list->currentIndex() >= 0) apply(list->currentIndex());
    };
    // OK reaches take through the sheet's accepted signal, Apply calls it directly and leaves the
    // sheet open. Cancel does not take back what Apply has already handed over.
    QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    QObject::connect(sheet, &QDialog::accepted, sheet, take);
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    QObject::connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, sheet, take);
    ExecModalDialog(*sheet, owner);
    delete sheet.data();
}

// The lambdas hold the component by reference and the device by pointer; that is enough because
// the sheet is gone before this call returns.
void ChooseSignalProcessor(CKuvBasicOle& component, const QString& title, std::int32_t* device) {
    ChooseSignalProcessor(
        component.hwnd(), component.Translate(title), SignalProcessorTexts(component.channelSetup().requestedChannels),
        *device, [&component](const QString& s) { return component.Translate(s); },
        [device](std::int32_t position) { *device = position; });
}

} // namespace kuv
