// The channel and device lists the host pushes, and channels chosen by name.
#include "KuvBasicOle.h"

namespace kuv {

// Only records the request and does not check for duplicates. Channels and devices take effect
// when the timer started by ApplyChannels reaches OnTimer.
std::int32_t CKuvBasicOle::FillChannels(std::int32_t id, const QString& name, const QString& unit, float frequency,
                                        float reference, std::int32_t sourceKind) {
    editChannelSetup().requestedChannels.push_back(ChannelRequest{name, id, frequency, unit, reference, sourceKind});
    return 0;
}

// Leaves the applied lists alone, so the next OnTimer can still report as removed what the host
// does not push again.
std::int32_t CKuvBasicOle::RemoveAllChannels() {
    if (ChannelSetup* s = m_channelSetup.load(std::memory_order_acquire)) {
        s->requestedChannels.clear();
        s->requestedDevices.clear();
    }
    return 0;
}

// Restarts the wait, so a burst of calls ends in one OnTimer, about a second after the last of
// them.
void CKuvBasicOle::ApplyChannels() {
    KillTimer(hwnd(), IDT_KUV_CHANNELS);
    SetTimer(hwnd(), IDT_KUV_CHANNELS, 1000);
}

std::int32_t CKuvBasicOle::FillDevices(std::int32_t deviceType, std::int32_t deviceNumber, std::int32_t channelGroup) {
    editChannelSetup().requestedDevices.push_back(DeviceRequest{deviceType, deviceNumber, channelGroup});
    return 0;
}

QString CKuvBasicOle::GetChannelName(std::int32_t channelId) {
    for (const ChannelRequest& c : channelSetup().requestedChannels)
        if (c.id == channelId) return c.name;
    return QStringLiteral("-.-");
}

void CKuvBasicOle::OnTimer(std::uintptr_t id) {
    if (id != IDT_KUV_CHANNELS) return;
    KillTimer(hwnd(), IDT_KUV_CHANNELS);
    ChannelSetup* pushed = m_channelSetup.load(std::memory_order_acquire);
    if (!pushed) return;   // nothing pushed, nothing applied
    ChannelSetup& s = *pushed;

    // Entries left in the applied list after matching are the removed ones. With 1 and 2 applied
    // and 2 and 3 requested, 2 cancels out, 3 is added and 1 is removed.
    if (!s.requestedChannels.empty() || !s.appliedChannels.empty()) {
        s.removedChannels.clear();
        s.addedChannels.clear();
        for (const ChannelRequest& r : s.requestedChannels) {
            const std::size_t before = s.appliedChannels.size();
            // A channel is the same when id and sourceKind agree. A changed name, unit or
            // frequency is taken over below but reported as neither added nor removed.
            std::erase_if(s.appliedChannels, [&](const ChannelRequest& a) {
                return a.id == r.id && a.sourceKind == r.sourceKind;
            });
            if (s.appliedChannels.size() == before) {
                s.addedChannels.push_back(r);
                OnChannelAdded(0, 0);
            }
        }
        for (const ChannelRequest& a : s.appliedChannels) {
            s.removedChannels.push_back(a);
            OnChannelRemoved(0, 0);
        }
        s.appliedChannels = s.requestedChannels;
    }

    if (!s.requestedDevices.empty() || !s.appliedDevices.empty()) {
        s.removedDevices.clear();
        s.addedDevices.clear();
        for (const DeviceRequest& r : s.requestedDevices) {
            const std::size_t before = s.appliedDevices.size();
            std::erase(s.appliedDevices, r);
            if (s.appliedDevices.size() == before && r.deviceType >= 0 && r.deviceNumber >= 0) {
                s.addedDevices.push_back(r);
                // Posted, unlike the direct channel calls, so the handler runs after both device
                // lists are complete.
                PostMessage(hwnd(), WM_KUV_DEVICE_ADDED, 0, 0);
            }
        }
        for (const DeviceRequest& a : s.appliedDevices) {
            // The same test as for added devices: an entry that was never announced is not
            // reported as removed either.
            if (a.deviceType < 0 || a.deviceNumber < 0) continue;
            s.removedDevices.push_back(a);
            PostMessage(hwnd(), WM_KUV_DEVICE_REMOVED, 0, 0);
        }
        s.appliedDevices = s.requestedDevices;
    }
}

// Ignores case and takes the first match. A miss gives position 0, as does a match on the first
// entry, so position alone does not show success.
std::int32_t CKuvBasicOle::FindChannelByName(const QString& name, std::int32_t* position) const {
    if (position) *position = 0;
    if (name.isEmpty()) return 0;
    const QString wanted = name.toLower();
    const auto& list = channelSetup().requestedChannels;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name.toLower() == wanted) {
            if (position) *position = std::int32_t(i);
            return list[i].id;
        }
    }
    return 0;
}

void CKuvBasicOle::SelectChannelsByName(const QString& text, int slot) {
    // Comes before the test for empty text, so that an empty text clears the selection.
    if (m_seldom) m_seldom->selectedChannels.clear();
    if (text.isEmpty()) return;
    std::vector<SelectedChannel>& selected = seldom().selectedChannels;
    QString t = text;
    if (!t.endsWith(u';')) t += u';';
    for (const QString& piece : t.split(u';')) {
        if (piece.isEmpty()) continue;
        // An unknown name stays in the selection with id 0 and its text.
        selected.push_back(SelectedChannel{FindChannelByName(piece), piece});
    }
    // For "A;;B" and slot 1 the selection is A and B, and slotChannels[1] gets A.
    if (!selected.empty() && slot >= 0 && slot < 3) m_seldom->slotChannels[slot] = selected.front();
}

} // namespace kuv
