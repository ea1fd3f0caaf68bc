#pragma once
// The channel a component selects by name from the list the host pushed. The
// first name of a ";"-list finds the first channel of that name; the channel
// taken is then the last position of the list that holds the same identifier
// (the list may hold one channel twice). A name the list lacks, or an empty
// text, selects nothing.
#include <KuvBasicOle.h>

#include <QString>

#include <cstdint>
#include <vector>

namespace kuv {

enum class NameMatch { IgnoreCase, Exact };

struct PickedChannel {
    std::int32_t position = -1;     // in the pushed list: the channel number for the data server
    std::int32_t id = 0;
    QString name;
    bool found() const { return position >= 0; }
};

// The non-empty pieces of a ";"-separated list of names, in order.
std::vector<QString> ChannelNames(const QString& text);
// The channel of one name.
PickedChannel PickChannelByName(const std::vector<ChannelRequest>& list, const QString& name,
                                NameMatch match = NameMatch::IgnoreCase);
// The channel of the first name of a ";"-list.
PickedChannel PickChannel(const std::vector<ChannelRequest>& list, const QString& text,
                          NameMatch match = NameMatch::IgnoreCase);
// Every name of a ";"-list, each resolved (not-found entries keep their place).
std::vector<PickedChannel> PickChannels(const std::vector<ChannelRequest>& list, const QString& text,
                                        NameMatch match = NameMatch::IgnoreCase);

} // namespace kuv
