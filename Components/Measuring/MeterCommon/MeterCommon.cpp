/*
 * Carries a result from the host's 16-byte record to an output contact, and a channel text from an
 * input contact to an event for the host. CreateVoltmeter comes first: it makes the window and
 * contacts and gives the block the number that its later events carry. RefreshData then keeps the
 * channel and the on/off state, and TakeMeasurement checks both before it reads and sends a
 * record. The text helpers turn setting texts into indexes and back, with 0 for an averaging they
 * do not know.
 */
#include "MeterCommon.h"

#include <kuv/eventlog.h>

#include <cstring>

namespace kuv::meter {

void ReportModuleEvent(const QString& text) {
    ReportEvent(QStringLiteral("KUV"), EVENTLOG_ERROR_TYPE, 0, 0xC0020008,
                {CKuvBasicOle::moduleName() + QStringLiteral(": ") + text});
}

std::optional<Measurement> ReadMeasurement(Address data) {
    if (!data) return std::nullopt;
    const auto* p = data.as<const unsigned char>();
    // Copied field by field at offsets 0, 8 and 12, so the address needs no alignment and the
    // layout of Measurement does not matter.
    Measurement m;
    std::memcpy(&m.stamp, p, 8);
    std::memcpy(&m.word, p + 8, 4);
    std::memcpy(&m.value, p + 12, 4);
    return m;
}

void SendMeasurement(CKuvBasicOle& c, std::int32_t contact, const Measurement& m, ValueRecord& last) {
    // The parameter is an integer, so the float travels as its bit pattern and the type tells the
    // receiver how to read it.
    c.SendRefreshData(contact, c.m_sHelpString, floatBits(m.value), VT_KUV_FLOAT);
    // Cleared first so that nothing of the previous record remains in the fields not set below.
    last = ValueRecord();
    last.type = RECORD_STAMPED_VALUE;
    last.second = m.word;
    last.stamp = m.stamp;
    last.payload.f32 = m.value;
    c.SendRefreshDataU(contact, c.m_sHelpString, &last);
}

ChannelChoice ChooseChannel(CKuvBasicOle& c, const QString& text) {
    // Must run before selectedChannels is read, because that selection is how a text without names
    // is told from an unknown name.
    c.SelectChannelsByName(text, 0);
    ChannelChoice out;
    if (c.selectedChannels().empty()) return out;
    out.channel = PickChannel(c.channelSetup().requestedChannels, text);
    out.kind = out.channel.found() ? ChannelChoice::Found : ChannelChoice::NotFound;
    return out;
}

QString AverageText(std::int32_t& index, const QString& seconds) {
    // Written back through the reference, so the caller's stored index is corrected too.
    if (index < 0 || index > 2) index = 0;
    static const char* const numbers[3] = {"0.1 ", "1 ", "10 "};
    return QString::fromLatin1(numbers[index]) + seconds;
}

std::int32_t AverageIndex(const QString& text) {
    // Tested first because "0.1 " also contains "1 " and would otherwise be taken for 1. "10 " is
    // no such trap: its 1 is followed by 0, not by a space.
    if (text.contains(QLatin1String("0.1 "))) return 0;
    if (text.contains(QLatin1String("1 "))) return 1;
    if (text.contains(QLatin1String("10 "))) return 2;
    return 0;
}

std::int32_t ChoiceIndex(const QString& text, std::initializer_list<QString> choices, std::int32_t fallback) {
    std::int32_t i = 0;
    for (const QString& c : choices) {
        if (text == c) return i;
        ++i;
    }
    return fallback;
}

int CKuvVoltmeterBase::CreateVoltmeter(const QString& title, DISPID newEvent, std::int32_t& count) {
    SetConnectToServer();
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("ID сигнального канала"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение вольтметра"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(3, QStringLiteral("Число(Yn)"), QStringLiteral("Выходные значения вольтметра"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    // Fired before the increment, so the number announced is the one m_nIndex takes on the next
    // line: with count 2 the host hears 2, and the next block will get 3.
    fireEvent(newEvent, std::int32_t(hwnd()), count);
    m_nIndex = count++;
    m_sSeconds = LoadTranslatedString(3);
    return 0;
}

std::int32_t CKuvVoltmeterBase::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        const ChannelChoice choice = ChooseChannel(*this, helpString);
        if (choice.kind == ChannelChoice::Empty) {
            m_sChannelName.clear();
            SendFloat(3, 0.0f);
        } else if (choice.kind == ChannelChoice::Found) {
            m_nChannel = choice.channel.position;
            m_sChannelName = choice.channel.name;
            fireEvent(m_channelEvent, std::int32_t(hwnd()), m_nIndex, m_nChannel);
        }
    } else if (pinNum == 2) {
        // Reduced to -1 or 0 because the member has 16 bits: a plain conversion of 65536 would
        // leave 0 and switch the block off.
        m_bActive = parametr != 0 ? -1 : 0;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvVoltmeterBase::TakeMeasurement(Address data) {
    if (!m_bActive || m_sChannelName.isEmpty()) return 0;
    if (const auto m = ReadMeasurement(data)) SendMeasurement(*this, 3, *m, m_last);
    return 0;
}

} // namespace kuv::meter
