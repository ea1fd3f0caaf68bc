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

} // namespace kuv::meter
