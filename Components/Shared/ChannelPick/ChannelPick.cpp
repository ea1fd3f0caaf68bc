#include "ChannelPick.h"

namespace kuv {

std::vector<QString> ChannelNames(const QString& text) {
    std::vector<QString> names;
    for (const QString& piece : text.split(u';'))
        if (!piece.isEmpty()) names.push_back(piece);
    return names;
}

PickedChannel PickChannelByName(const std::vector<ChannelRequest>& list, const QString& name, NameMatch match) {
    PickedChannel picked;
    if (name.isEmpty()) return picked;
    const Qt::CaseSensitivity cs = match == NameMatch::Exact ? Qt::CaseSensitive : Qt::CaseInsensitive;
    std::size_t first = list.size();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (QString::compare(list[i].name, name, cs) == 0) { first = i; break; }
    if (first == list.size()) return picked;
    const std::int32_t id = list[first].id;
    for (std::size_t i = first; i < list.size(); ++i)
        if (list[i].id == id) {
            picked.position = std::int32_t(i);
            picked.id = id;
            picked.name = list[i].name;
        }
    return picked;
}

PickedChannel PickChannel(const std::vector<ChannelRequest>& list, const QString& text, NameMatch match) {
    const std::vector<QString> names = ChannelNames(text);
    return names.empty() ? PickedChannel{} : PickChannelByName(list, names.front(), match);
}

std::vector<PickedChannel> PickChannels(const std::vector<ChannelRequest>& list, const QString& text,
                                        NameMatch match) {
    std::vector<PickedChannel> picked;
    for (const QString& name : ChannelNames(text)) picked.push_back(PickChannelByName(list, name, match));
    return picked;
}

} // namespace kuv
