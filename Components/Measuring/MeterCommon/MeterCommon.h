#pragma once
// The front-ends of the measuring programs the host serves (voltmeters,
// tensometer, vibrometer): they announce themselves and their settings to the
// host by events and get each result through a dispatch method.
#include <ChannelPick.h>
#include <KuvBasicOle.h>

#include <kuv/dispatch_args.h>

#include <cstdint>
#include <optional>

namespace kuv::meter {

// One error record in the event log (source "KUV", id 0xC0020008): the module's
// name, ": " and the text.
void ReportModuleEvent(const QString& text);

// The 16-byte result a measuring program delivers through the host.
struct Measurement {
    double stamp = 0;
    std::uint32_t word = 0;
    float value = 0;
};
// Reads the record at the address; nothing for a null address.
std::optional<Measurement> ReadMeasurement(Address data);

// The value on the contact as a float (type 1), then the time-stamped record
// {18, word, stamp, value}, which `last` keeps.
void SendMeasurement(CKuvBasicOle& c, std::int32_t contact, const Measurement& m, ValueRecord& last);

// A record that has not been sent yet (type word -1).
inline ValueRecord UnsentRecord() {
    ValueRecord r;
    r.type = 0xFFFFFFFFu;
    return r;
}

// A channel text arriving on a channel contact: the base's selection is set
// from it (slot 0); the result is Empty for a text without names, NotFound for
// names the pushed list lacks, else Found with the channel.
struct ChannelChoice {
    enum Kind { Empty, NotFound, Found } kind = Empty;
    PickedChannel channel;
};
ChannelChoice ChooseChannel(CKuvBasicOle& c, const QString& text);

// Averaging 0 = 0.1 s, 1 = 1 s, 2 = 10 s: the text of an index ("0.1 ", "1 " or
// "10 " and the seconds word; another index counts as 0) and the index of a text.
QString AverageText(std::int32_t& index, const QString& seconds);
std::int32_t AverageIndex(const QString& text);

// The position of text among the choices (exact comparison), else fallback.
std::int32_t ChoiceIndex(const QString& text, std::initializer_list<QString> choices, std::int32_t fallback);

// What the AC and DC voltmeters share: the channel on contact 1, on/off on
// contact 2, the results on contact 3, the announcement with the block's
// number and the averaging text.
class CKuvVoltmeterBase : public CKuvBasicOle {
public:
    std::uint32_t componentVersion() const override { return 0x30000; }
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetAverageTime() { return AverageText(m_nAverage, m_sSeconds); }
    bool GetActivate() const { return m_bActive != 0; }
    void SetActivate(bool v) {
        m_bActive = v ? -1 : 0;
        SetModifiedFlag();
    }

protected:
    // channelEvent: fired with the window, the number and the position of a channel found on contact 1.
    explicit CKuvVoltmeterBase(DISPID channelEvent) : m_channelEvent(channelEvent) {}
    // The window, caption and contacts; newEvent announces the block with count,
    // which then goes up and numbers this block. -1 when the window failed.
    int CreateVoltmeter(const QString& title, DISPID newEvent, std::int32_t& count);
    // A result from the host, passed on while on and with a channel.
    std::int32_t TakeMeasurement(Address data);

    std::int16_t m_bActive = -1;
    std::int32_t m_nAverage = 0;
    std::int32_t m_nChannel = 0;
    QString m_sChannelName;
    QString m_sSeconds = QStringLiteral("сек");
    ValueRecord m_last = UnsentRecord();
    std::int32_t m_nIndex = 0;

private:
    DISPID m_channelEvent;
};

} // namespace kuv::meter
