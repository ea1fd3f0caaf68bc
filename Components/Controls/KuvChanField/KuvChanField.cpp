// Список каналов: a list of channel names ("A;B;") edited in a small sheet, filtered
// by a part of the name and by the channel's unit, and sent on contact 2. A pulse
// on contact 1 while the project runs opens the sheet and then releases the button.
#include "ChannelSheet.h"

#include <ComponentModule.h>

#include <kuv/window.h>

namespace kuv {

// Turns the channel list and the two filters into the text sent on contact 2. FilterAndSend does
// this from SetChannels while running, from OnRunMode when the project is running, and after the
// sheet was closed with OK. The filter setters only store their value, which counts from the next
// sending on. The sheet opens by two ways, the settings message and a pulse on contact 1, and the
// flags m_bSheetPending and m_bSheetOpen keep it to one at a time.
class CKuvChanFieldCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // Posted to the own window by a pulse: the sheet opens after the sender's call.
    static constexpr UINT WM_KUV_OPEN_SHEET = WM_USER + 1;

    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    // Output from Channels by the name and unit filters.
    static QString FilterChannels(const QString& channels, bool byName, const QString& name, bool byUnit,
                                  const QString& unit, const std::vector<ChannelRequest>& list);

    // ---- properties ---------------------------------------------------------------------------
    QString GetChannels() const { return m_sChannels; }
    void SetChannels(const QString& v);
    bool GetSortName() const { return m_nSortName != 0; }
    void SetSortName(bool v) { StoreLong(m_nSortName, v); }
    QString GetName() const { return m_sName; }
    void SetName(const QString& v) { StoreText(m_sName, v); }
    bool GetSortConversion() const { return m_nSortConversion != 0; }
    void SetSortConversion(bool v) { StoreLong(m_nSortConversion, v); }
    QString GetConversion() const { return m_sConversion; }
    void SetConversion(const QString& v) { StoreText(m_sConversion, v); }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;

private:
    void StoreLong(std::int32_t& member, bool v) {
        // True is held as -1, as in a COM boolean. Readers test for nonzero, so any other nonzero
        // value that was loaded counts as true as well.
        member = v ? -1 : 0;
        SetModifiedFlag();
    }
    void StoreText(QString& member, const QString& v) {
        member = v;
        SetModifiedFlag();
    }
    void FilterAndSend();
    void ShowChannelSheet();
    std::vector<QString> ChannelNames() const;

    QString m_sChannels;
    std::int32_t m_nSortName = 0;
    // This default and that of m_sConversion are repeated in ExchangeOwnProperties; the two places
    // have to agree.
    QString m_sName = QStringLiteral("Сигнал");
    std::int32_t m_nSortConversion = 0;
    QString m_sConversion = QStringLiteral("мВ");
    QString m_sOutput;
    bool m_bSheetPending = false;   // an open request waits in the queue
    // Set while the modal loop runs, during which messages and pulses still reach this component.
    bool m_bSheetOpen = false;
};

int CKuvChanFieldCtrl::OnCreateComponent() {
    SetConnectToServer();
    if (OnCreate(QStringLiteral("Список каналов")) == -1) return -1;
    // The contact numbers are used elsewhere as bare figures: RefreshData tests for 1 and the
    // release of the button is sent on 1, while FilterAndSend sends on 2.
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("Корректировка списка каналов"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Каналы"), QStringLiteral("На выходе отсортированный список каналов"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_POLYSIGNAL, 5, true, true, true);
    AddPropertyManagerContact();
    return 0;
}

void CKuvChanFieldCtrl::ExchangeOwnProperties(PropExchange& px) {
    // The texts are the names under which the values are stored, so they have to stay letter for
    // letter. The list alone belongs to 0x10000; the filters follow from 0x10001 on.
    if (versionsReach(0x10000))
        px.exchange(QStringLiteral("Список каналов для сортировки"), m_sChannels, std::optional<QString>(QString()));
    if (versionsReach(0x10001)) {
        px.exchange(QStringLiteral("Разрешение сортировки по имени"), m_nSortName, std::optional<std::int32_t>(0));
        px.exchange(QStringLiteral("Часть имени канала для сортировки"), m_sName,
                    std::optional<QString>(QStringLiteral("Сигнал")));
        px.exchange(QStringLiteral("Разрешение сортировки по единице измерения"), m_nSortConversion,
                    std::optional<std::int32_t>(0));
        // The stored name is spelt "Елиница".
        px.exchange(QStringLiteral("Елиница измерения канала для сортировки"), m_sConversion,
                    std::optional<QString>(QStringLiteral("мВ")));
    }
}

// ---- filtering and output -------------------------------------------------------------------------------------------

QString CKuvChanFieldCtrl::FilterChannels(const QString& channels, bool byName, const QString& name, bool byUnit,
                                          const QString& unit, const std::vector<ChannelRequest>& list) {
    // With both filters off the text goes through untouched, including a last name that lacks its
    // ";". With a filter on, that last name is dropped by the splitting below.
    if (!byName && !byUnit) return channels;
    // The pieces each closed by ";"; a rest after the last ";" is not taken.
    auto pieces = [](const QString& text) {
        QStringList out;
        // For "A;B;C" the search finds ";" at 1 and at 3, which gives "A" and "B"; from 4 on there
        // is none, so the loop ends without "C". Two separators in a row give an empty piece.
        for (qsizetype from = 0, at; (at = text.indexOf(u';', from)) >= 0; from = at + 1)
            out << text.mid(from, at - from);
        return out;
    };
    QString out;
    if (byName) {
        // The name filter looks for a part anywhere in the piece and minds the case; an empty part
        // is contained in every piece and so lets all of them through.
        for (const QString& piece : pieces(channels))
            if (piece.contains(name, Qt::CaseSensitive)) out += piece + u';';
    }
    if (byUnit) {
        // With both filters on, the unit filter sees only what the name filter left, so a channel
        // must pass both. The copy is taken before out is cleared for the second pass.
        const QString source = byName ? out : channels;
        out.clear();
        for (const QString& piece : pieces(source)) {
            const ChannelRequest* found = nullptr;
            for (const ChannelRequest& c : list)
                if (c.name == piece) found = &c;   // the last of that name counts
            // A name that is not in the pushed list has no known unit and is dropped. The unit has
            // to match exactly: "мВ" does not take a channel in "В".
            if (found && found->unit == unit) out += piece + u';';
        }
    }
    return out;
}

void CKuvChanFieldCtrl::FilterAndSend() {
    // The pushed list is read at the moment of sending, so the units are those of the latest list.
    m_sOutput = FilterChannels(m_sChannels, m_nSortName != 0, m_sName, m_nSortConversion != 0, m_sConversion,
                               channelSetup().requestedChannels);
    SendRefreshData(2, m_sOutput, 0, VT_KUV_TEXT2);
}

void CKuvChanFieldCtrl::SetChannels(const QString& v) {
    m_sChannels = v;
    // While the project stands still the new list is only stored; OnRunMode sends it at the next
    // start.
    if (m_bRunning) FilterAndSend();
    SetModifiedFlag();
}

LRESULT CKuvChanFieldCtrl::OnRunMode(WPARAM w, LPARAM l) {
    // The base class handles the change of mode first, and m_bRunning is read only after that.
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) FilterAndSend();
    return 0;
}

// ---- the pulse and the sheet ----------------------------------------------------------------------------------------

std::int32_t CKuvChanFieldCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    // Only the value 1 on contact 1 counts as a pulse, and only while running. A pulse that comes
    // while a request waits or the sheet is open is dropped, not kept for later. PostMessage below
    // needs a window, hence the test of hwnd().
    if (pinNum == 1 && parametr == 1 && m_bRunning && !m_bSheetPending && !m_bSheetOpen && hwnd()) {
        // Not inside the sender's call: the sender's button is still being pressed.
        m_bSheetPending = PostMessage(hwnd(), WM_KUV_OPEN_SHEET, 0, 0);
    }
    // The base class gets every call, whether or not a sheet was requested.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::vector<QString> CKuvChanFieldCtrl::ChannelNames() const {
    std::vector<QString> out;
    // The order of the pushed list is kept, and names that occur twice stay twice. The sheet calls
    // this through the lambda in ShowChannelSheet each time its menu opens.
    out.reserve(channelSetup().requestedChannels.size());
    for (const ChannelRequest& c : channelSetup().requestedChannels) out.push_back(c.name);
    return out;
}

void CKuvChanFieldCtrl::ShowChannelSheet() {
    // The settings message can arrive while the sheet's own loop is running; it must not open a
    // second one.
    if (m_bSheetOpen) return;
    // The window may be destroyed within that loop. This reference keeps the object alive, so that
    // the lambda and the writes to the members after the loop still have something to work on.
    const ComPtr<CKuvChanFieldCtrl> keep(this);   // the sheet runs a modal loop
    // The handle is taken before the loop, because afterwards it serves to ask whether that same
    // window still exists.
    const HWND own = hwnd();
    m_bSheetOpen = true;
    const std::optional<QString> text = chanfield::RunChannelSheet(own, m_sChannels, [this] { return ChannelNames(); });
    m_bSheetOpen = false;
    // On Cancel, or when the window is gone, the list stays as it was and nothing is sent.
    if (!text || !IsWindow(own)) return;
    // SetChannels is not used here because it sends only while running; a list confirmed with OK
    // is sent in either mode.
    m_sChannels = *text;
    SetModifiedFlag();
    FilterAndSend();
}

LRESULT CKuvChanFieldCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_SHOW_SETTINGS:
        // The host's way to the sheet. It works without a running project and releases no button,
        // as none was pressed.
        ShowChannelSheet();
        return 0;
    case WM_KUV_OPEN_SHEET: {
        // The waiting request is taken up here, so the flag falls before the sheet opens; from
        // then on m_bSheetOpen turns further pulses away.
        m_bSheetPending = false;
        const HWND own = hwnd();
        // ShowChannelSheet holds a reference of its own, but only until it returns, and the object
        // is still used after that.
        const ComPtr<CKuvChanFieldCtrl> keep(this);
        ShowChannelSheet();
        // Whatever the sheet's result, the push button linked to contact 1 is released.
        if (IsWindow(own)) SendRefreshData(1, QStringLiteral("setStatus"), 0, VT_KUV_LONG);
        return 0;
    }
    default:
        return CKuvBasicOle::windowProc(msg, w, l);
    }
}

// ---- dispatch -------------------------------------------------------------------------------------------------------

const DispatchTable& CKuvChanFieldCtrl::staticDispatchTable() {
    using C = CKuvChanFieldCtrl;
    // Built once at the first call. Callers bind to the member numbers, so a new property needs a
    // new number and the old ones stay.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvChanField"), {
        // The dispatch map names member 1 "Channel", the type library "Channels".
        property<&C::GetChannels, &C::SetChannels>(1, "Channel").libname(QStringLiteral("Channels"))
            .help(QStringLiteral("Список каналов для сортировки (перечисляются через разделитель ;)")),
        property<&C::GetSortName, &C::SetSortName>(2, "SortName")
            .help(QStringLiteral("Разрешение сортировки каналов по части имени")),
        property<&C::GetName, &C::SetName>(3, "Name")
            .help(QStringLiteral("Часть имени канала, по которой происходит сортировка каналов при разрешении "
                                 "сортировки по части имени канала")),
        property<&C::GetSortConversion, &C::SetSortConversion>(4, "SortConversion")
            .help(QStringLiteral("Разрешение сортировки каналов по единице измерения по каналу")),
        property<&C::GetConversion, &C::SetConversion>(5, "Conversion")
            .help(QStringLiteral("Единица измерения по каналу, по которой происходит сортировка каналов при "
                                 "разрешении сортировки по единице измерения")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvChanFieldCtrl, "KuvChanField", "{6274A4BB-8FC5-4F4D-96CA-76C87436D5E4}",
                     "{D879FEE6-F682-4360-9796-DC34CC2681EC}", "KUV.ChanField.1", "Список каналов", 1, 0)
