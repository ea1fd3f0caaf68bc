#pragma once
// The signal processors that the switching unit and the relay bank hang on:
// the D21 and D24 devices among the channels the host pushed, and the settings
// sheet on which the user picks one of them.
#include <KuvBasicOle.h>

#include <QStringList>

#include <functional>
#include <vector>

namespace kuv {

// "KuvD21 №n" (device type 10) and "KuvD24 №n" (type 19) for the devices of the
// channels' identifiers (type bits 8-15, number bits 16-31), in list order, each once.
QStringList SignalProcessorTexts(const std::vector<ChannelRequest>& channels);

// Shows the sheet titled title with one page "Настройки": the label
// "Номер сигнального процессора" and the drop-down list (object name "201")
// of texts set to current. OK and Apply hand the chosen position to apply; with
// nothing chosen the number stays as it was (apply is not called).
// tr translates the page's texts.
void ChooseSignalProcessor(HWND owner, const QString& title, const QStringList& texts, std::int32_t current,
                           const std::function<QString(const QString&)>& tr,
                           const std::function<void(std::int32_t)>& apply);
// The same sheet for a component: owned by its window, the processors of its
// channels, its translation; the chosen position goes to *device.
void ChooseSignalProcessor(CKuvBasicOle& component, const QString& title, std::int32_t* device);

} // namespace kuv
