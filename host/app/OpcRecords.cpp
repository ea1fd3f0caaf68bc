/*
 * Keeps the lookup and delivery rules for OPC values held in nested records. On the DA side, a
 * write travels from host to group to item under the host's lock, and a delivery decision walks an
 * owner's chain of earlier positions through the same table. On the UA side, a worker's raw bytes
 * become a variant, are stored in the matching records and queued, and a posted message tells the
 * frame to collect the queue with take().
 */
#include "OpcRecords.h"

#include <kuv/protocol.h>

#include <cstring>

namespace kuv {

// The join must come first: members are destroyed after this body, and a running thread could
// still use the groups and the lock.
OpcServerInfo::~OpcServerInfo() {
    if (thread) {
        thread->requestStop();
        thread->join();
        thread.reset();
    }
}

// Runs before the items are destroyed, so a data change cannot arrive for an item that is gone.
OpcGroupInfo::~OpcGroupInfo() { ReleaseOpcDaConnection(connection); }

// The result may point into sharers, so it is valid only until that vector changes.
OpcItemOwner* OpcItemInfo::ownerOf(HWND window) {
    if (componentWindow == window) return this;
    for (OpcItemOwner& o : sharers)
        if (o.componentWindow == window) return &o;
    return nullptr;
}

OpcGroupInfo* OpcServerInfo::findGroup(const QString& serverName) const {
    for (const auto& g : groups)
        if (!g->removed && g->serverName == serverName) return g.get();
    return nullptr;
}

OpcServerInfo* FindOpcServer(const OpcHostTable& table, const QString& host) {
    for (const auto& h : table)
        if (h->host == host) return h.get();
    return nullptr;
}

OpcItemInfo* FindOpcItem(const OpcGroupInfo& group, const QString& tag) {
    for (const auto& i : group.items)
        if (i->tag == tag) return i.get();
    return nullptr;
}

bool WriteOpcDaValue(OpcHostTable& table, const Variant& value, std::uint8_t quality, const QString& serverName,
                     const QString& tag, const QString& host) {
    OpcServerInfo* h = FindOpcServer(table, host);
    if (!h) return false;
    // Taken before the group search, because the host's thread may change groups and items. A
    // second write before the pending one is handled replaces its value.
    std::lock_guard lock(h->lock);
    OpcGroupInfo* g = h->findGroup(serverName);
    if (!g) return false;
    OpcItemInfo* item = FindOpcItem(*g, tag);
    if (!item) return false;
    item->value = value;
    item->quality = quality;
    item->writePending = 1;
    return true;
}

QStringList SplitOpcNames(const QString& text) {
    QStringList pieces = text.split(u';');
    // "a;b;" gives a and b, and "a;;" gives a and an empty piece. An empty text stays one empty
    // piece, so the result is never an empty list.
    if (pieces.size() > 1 && text.endsWith(u';')) pieces.removeLast();
    return pieces;
}

QString OpcNamePiece(const QStringList& pieces, int i, int n) {
    if (pieces.isEmpty()) return {};
    // With pieces a and b, n = 2 and i = 1 give b, while n = 3 gives a for every i. The caller
    // keeps i within 0 to n - 1.
    return pieces.size() == n ? pieces[i] : pieces.front();
}

bool OpcDaEarlierDelivered(const OpcHostTable& table, const OpcItemOwner& owner) {
    // An earlier source position that delivered wins over this one.
    const HWND window = owner.componentWindow;
    std::int32_t h = owner.previousHost, g = owner.previousGroup, i = owner.previousItem;
    // The guard ends the walk if the links form a loop. The lock is released at the end of each
    // pass, so two successive positions on one host do not lock its mutex twice.
    for (std::size_t guard = 0; guard < 100000 && h >= 0; ++guard) {
        if (std::size_t(h) >= table.size()) break;
        const OpcServerInfo& host = *table[std::size_t(h)];
        std::lock_guard lock(host.lock);
        if (g < 0 || std::size_t(g) >= host.groups.size()) break;
        const OpcGroupInfo& group = *host.groups[std::size_t(g)];
        if (i < 0 || std::size_t(i) >= group.items.size()) break;
        const OpcItemOwner* at = group.items[std::size_t(i)]->ownerOf(window);
        if (!at) break;
        if (at->delivered) return true;
        h = at->previousHost;
        g = at->previousGroup;
        i = at->previousItem;
    }
    return false;
}

bool OpcDaShouldDeliver(const OpcItemInfo& item) {
    // Only the low byte counts: 0x1C0 passes as 192. A last source passes with bad quality too, so
    // the component still gets something when no earlier source delivered.
    if ((item.quality & 0xFF) < kOpcQualityGood && !item.lastSource) return false;
    return !item.hostTable || !OpcDaEarlierDelivered(*item.hostTable, item);
}

Variant OpcUaToVariant(const OpcUaValue& v, bool* supported) {
    auto bytes = [&](std::size_t n) { return v.data && v.length >= n; };
    auto read = [&](auto x) {
        // Copied because the data pointer need not be aligned for the type; x only supplies the
        // type and size.
        std::memcpy(&x, v.data, sizeof x);
        return x;
    };
    Variant out;
    bool ok = true;
    switch (v.type) {
    case OpcUaType::Boolean:
        if ((ok = bytes(1))) out = Variant(read(std::uint8_t()) != 0);
        break;
    case OpcUaType::SByte:
        if ((ok = bytes(1))) out = Variant(read(std::int8_t()));
        break;
    case OpcUaType::Byte:
        if ((ok = bytes(1))) out = Variant(read(std::uint8_t()));
        break;
    case OpcUaType::Int16:
        if ((ok = bytes(2))) out = Variant(read(std::int16_t()));
        break;
    case OpcUaType::UInt16:
        if ((ok = bytes(2))) out = Variant(read(std::uint16_t()));
        break;
    case OpcUaType::Int32:
        if ((ok = bytes(4))) out = Variant(read(std::int32_t()));
        break;
    case OpcUaType::UInt32:
        if ((ok = bytes(4))) out = Variant(read(std::uint32_t()));
        break;
    case OpcUaType::Int64:
        if ((ok = bytes(8))) out = Variant(static_cast<long long>(read(std::int64_t())));
        break;
    case OpcUaType::UInt64:
        if ((ok = bytes(8))) out = Variant(static_cast<unsigned long long>(read(std::uint64_t())));
        break;
    case OpcUaType::Float:
        if ((ok = bytes(4))) out = Variant(read(float()));
        break;
    case OpcUaType::Double:
        if ((ok = bytes(8))) out = Variant(read(double()));
        break;
    case OpcUaType::String:
        // Null data counts as a supported empty string, unlike the numeric types, which fail when
        // bytes are missing.
        out = Variant(QString::fromUtf8(static_cast<const char*>(v.data), v.data ? qsizetype(v.length) : 0));
        break;
    default:
        ok = false;
        break;
    }
    if (!ok) out = Variant();
    if (supported) *supported = ok;
    return out;
}

void OpcUaValues::reset(std::vector<OpcUaValueRecord> records) {
    std::lock_guard lock(m_lock);
    m_records = std::move(records);
    // Values queued for the old records must not reach components after the change.
    m_pending.clear();
}

std::vector<OpcUaValueRecord> OpcUaValues::records() const {
    std::lock_guard lock(m_lock);
    return m_records;
}

bool OpcUaValues::OnValue(const IOpcUaWorker* worker, const QString& endpoint, const OpcUaNodeRecord& node,
                          const OpcUaValue& value) {
    bool supported = false;
    const Variant v = OpcUaToVariant(value, &supported);
    const OpcUaNodeRecord key(endpoint, node.nodeId, node.identifierKind, node.namespaceIndex);
    {
        std::lock_guard lock(m_lock);
        if (!worker) return false;
        // The worker is called with m_lock held, so these two methods must not call back into this
        // object. An unconverted type is still stored and queued, as an empty variant with quality
        // 0.
        const bool good = supported && worker->isConnected(endpoint) && worker->monitors(endpoint, key);
        bool found = false;
        // Every component that names the node gets the value.
        for (OpcUaValueRecord& r : m_records) {
            if (!(r.node == key)) continue;
            found = true;
            r.value = v;
            r.quality = good ? kOpcQualityGood : 0;
            m_pending.push_back({r.componentWindow, r.value, std::uint8_t(r.quality)});
        }
        if (!found) return false;
    }
    // Posted after the lock is released, and without waiting for the frame.
    if (m_frame) PostMessage(m_frame, WM_KUV_OPC_UA_VALUE, 0, 0);
    return true;
}

std::vector<OpcUaValues::Delivery> OpcUaValues::take() {
    std::lock_guard lock(m_lock);
    std::vector<Delivery> out;
    // Empties the queue in one step, so one call may serve several posted messages and later ones
    // find nothing.
    out.swap(m_pending);
    return out;
}

} // namespace kuv
