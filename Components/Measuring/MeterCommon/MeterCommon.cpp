#include "MeterCommon.h"

#include <cstring>

namespace kuv::meter {

std::optional<Measurement> ReadMeasurement(Address data) {
    if (!data) return std::nullopt;
    const auto* p = data.as<const unsigned char>();
    Measurement m;
    std::memcpy(&m.stamp, p, 8);
    std::memcpy(&m.word, p + 8, 4);
    std::memcpy(&m.value, p + 12, 4);
    return m;
}

void SendMeasurement(CKuvBasicOle& c, std::int32_t contact, const Measurement& m, ValueRecord& last) {
    c.SendRefreshData(contact, c.m_sHelpString, floatBits(m.value), VT_KUV_FLOAT);
    last = ValueRecord();
    last.type = RECORD_STAMPED_VALUE;
    last.second = m.word;
    last.stamp = m.stamp;
    last.payload.f32 = m.value;
    c.SendRefreshDataU(contact, c.m_sHelpString, &last);
}

ChannelChoice ChooseChannel(CKuvBasicOle& c, const QString& text) {
    c.SelectChannelsByName(text, 0);
    ChannelChoice out;
    if (c.selectedChannels().empty()) return out;
    out.channel = PickChannel(c.m_channelSetup.requestedChannels, text);
    out.kind = out.channel.found() ? ChannelChoice::Found : ChannelChoice::NotFound;
    return out;
}

QString AverageText(std::int32_t& index, const QString& seconds) {
    if (index < 0 || index > 2) index = 0;
    static const char* const numbers[3] = {"0.1 ", "1 ", "10 "};
    return QString::fromLatin1(numbers[index]) + seconds;
}

std::int32_t AverageIndex(const QString& text) {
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

} // namespace kuv::meter
