// A simulated OPC DA server: its scripted state, the server object with its
// browsing and item properties, groups with items, synchronous I/O and the
// data-callback connection point.
#include "OpcDaInternal.h"

#include <kuv/oletime.h>

#include <QRegularExpression>

namespace kuv::opcda::detail {

namespace {

// An empty path must give no names at all, because split would return one empty name and the root
// would not be found. "Plant.Line1.Speed" gives three names.
QStringList splitPath(const QString& path) { return path.isEmpty() ? QStringList() : path.split(u'.'); }

// The value in the requested type (VT_EMPTY: as it is); false when it cannot be had.
bool convert(const Variant& in, VARTYPE vt, Variant* out) {
    if (vt == VT_EMPTY || in.vt() == vt) {
        *out = in;
        return true;
    }
    return SUCCEEDED(VariantChangeType(out, in, 0, vt));
}

// Calls reach a server only while its computer is up and DCOM gets through.
bool computerUp(const ServerState& s) {
    // Looked up by name on each call, so a change to the computer takes effect at once. A computer
    // the world does not know counts as down.
    const ComputerState* c = world().computer(s.m_computer);
    return c && c->reachable && SUCCEEDED(c->dcomError);
}

// The cast lets codes with the top bit set match the unsigned labels. Codes not listed here fall
// through to the general ErrorText.
QString serverErrorText(HRESULT hr) {
    switch (std::uint32_t(hr)) {
    case 0xC0040001u: return QStringLiteral("The value of the handle is invalid.");
    case 0xC0040004u: return QStringLiteral("The server cannot convert the data between the requested data type and the canonical data type.");
    case 0xC0040006u: return QStringLiteral("The item's access rights do not allow the operation.");
    case 0xC0040007u: return QStringLiteral("The item ID is not defined in the server address space.");
    case 0xC0040008u: return QStringLiteral("The item ID does not conform to the server's syntax.");
    case 0xC0040009u: return QStringLiteral("The filter string was not valid.");
    case 0xC004000Au: return QStringLiteral("The item's access path is not known to the server.");
    case 0xC004000Bu: return QStringLiteral("The value was out of range.");
    case 0xC0040203u: return QStringLiteral("The requested property ID is not valid for the item.");
    default: return ErrorText(hr);
    }
}

// Walks a private copy of the names with a cursor, so it needs no world lock, and later changes to
// the address space do not show in it.
class EnumStrings final : public IEnumString, Counted {
public:
    explicit EnumStrings(std::vector<QString> items) : m_items(std::move(items)) {}
    HRESULT Next(std::uint32_t count, std::vector<QString>* out) override {
        if (!out) return E_INVALIDARG;
        out->clear();
        while (out->size() < count && m_next < m_items.size()) out->push_back(m_items[m_next++]);
        // S_FALSE tells that the list ran out. With five names and a count of 3, the first call
        // gives three names and S_OK, the second gives two and S_FALSE.
        return out->size() == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(std::uint32_t count) override {
        m_next = std::min(m_items.size(), m_next + count);
        return m_next < m_items.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        m_next = 0;
        return S_OK;
    }

private:
    std::vector<QString> m_items;
    std::size_t m_next = 0;
};

} // namespace

// ---- address space -------------------------------------------------------------------------------

Node* Node::child(const QString& n) const {
    for (const auto& c : children)
        if (c->name == n) return c.get();
    return nullptr;
}

// Climbs through the parents and puts each name in front. The root is the node without a parent
// and its name is left out, so "Line1" under "Plant" gives "Plant.Line1" and the root itself gives
// an empty id.
QString Node::branchId() const {
    QStringList names;
    for (const Node* n = this; n && n->parent; n = n->parent) names.prepend(n->name);
    return names.join(u'.');
}

// ---- groups ----------------------------------------------------------------------------------------

struct GroupItem {
    // The id is kept, not a Node pointer: reads, writes and data changes look the node up again
    // each time. When the id has since gone from the server, Read and write report
    // OPC_E_UNKNOWNITEMID and dataChange leaves the item out.
    QString itemId;
    // The client's own number for the item, sent back with values by Read and dataChange. The
    // server's handle is the key of m_items.
    OPCHANDLE hClient = 0;
    bool active = true;
    // VT_EMPTY means the client takes the value in whatever type the item holds.
    VARTYPE requested = VT_EMPTY;
};

// Cookies are numbered per group, so two groups can hand out the same one. adviseId comes from the
// world's counter and is what ties queued deliveries to this sink.
struct Sink {
    std::uint64_t adviseId = 0;
    ComPtr<IOPCDataCallback> callback;
};

// A group holds its items under server handles and its sinks under cookies, both guarded by the
// world lock. It registers itself with the ServerState, so a changed value reaches it from any
// writer. A client's reference can keep it alive after RemoveGroup; m_removed then stops its data
// changes and takes it out of the groups() count, while the other calls go on working.
class GroupObject final : public IOPCItemMgt, public IOPCSyncIO2, public IConnectionPointContainer, Counted {
public:
    GroupObject(std::shared_ptr<ServerState> state, OPCHANDLE hServerGroup, OPCHANDLE hClientGroup, bool active,
                std::uint32_t rate)
        : m_state(std::move(state)), m_hServerGroup(hServerGroup), m_hClientGroup(hClientGroup), m_active(active),
          m_rate(rate) {
        Lock lock(worldLock());
        // A plain pointer that owns nothing; the destructor must take it out again, because store
        // walks this list.
        m_state->m_liveGroups.push_back(this);
    }
    ~GroupObject() override {
        // The sinks are moved out under the lock but forgotten after it is released. forget waits
        // for a callback that is under way, and that callback may itself need the world lock, so
        // waiting with the lock held could block both threads for good.
        std::map<std::uint32_t, Sink> sinks;
        {
            Lock lock(worldLock());
            std::erase(m_state->m_liveGroups, this);
            sinks.swap(m_sinks);
        }
        for (auto& [cookie, s] : sinks) world().forget(s.adviseId);
    }

    bool answers(const IID& iid) const override {
        Lock lock(worldLock());
        if (iid == IConnectionPointContainer::iid()) return !m_state->withheld(Facet::ConnectionPoints);
        if (iid == IOPCSyncIO::iid()) return !m_state->withheld(Facet::SyncIO);
        // Withholding SyncIO takes SyncIO2 with it, since the second interface extends the first.
        // Withholding SyncIO2 alone leaves plain SyncIO available.
        if (iid == IOPCSyncIO2::iid()) return !m_state->withheld(Facet::SyncIO) && !m_state->withheld(Facet::SyncIO2);
        return true;
    }

    // ---- IOPCItemMgt ----
    HRESULT AddItems(const std::vector<OPCITEMDEF>& items, std::vector<OPCITEMRESULT>* results,
                     std::vector<HRESULT>* errors) override {
        // Once past the checks, results and errors have one entry per item in the order given.
        // S_FALSE means at least one item failed, so the caller has to look at errors.
        if (!results || !errors) return E_INVALIDARG;
        results->clear();
        errors->clear();
        if (items.empty()) return E_INVALIDARG;
        Lock lock(worldLock());
        // Returns before the call is logged, so AddItems on an unreachable computer leaves no
        // entry in calls(). Read and write log first.
        if (!computerUp(*m_state)) return RPC_S_SERVER_UNAVAILABLE;
        QString text = QStringLiteral("AddItems");
        bool all = true;
        std::vector<OPCHANDLE> added;
        for (const OPCITEMDEF& def : items) {
            text += QLatin1Char(' ') + def.szItemID;
            OPCITEMRESULT r;
            HRESULT e = S_OK;
            Node* node = m_state->findItem(def.szItemID);
            Variant probe;
            // The order decides which error wins when several apply, and the null test must come
            // before node is used. An access path is refused whenever one is given. An item
            // without a value skips the trial conversion, because there is nothing to convert yet.
            if (def.szItemID.isEmpty()) e = OPC_E_INVALIDITEMID;
            else if (!node) e = OPC_E_UNKNOWNITEMID;
            else if (FAILED(node->refused)) e = node->refused;
            else if (!def.szAccessPath.isEmpty()) e = OPC_E_UNKNOWNPATH;
            else if (def.vtRequestedDataType != VT_EMPTY && !node->value.isEmpty() &&
                     !convert(node->value, def.vtRequestedDataType, &probe))
                e = OPC_E_BADTYPE;
            if (SUCCEEDED(e)) {
                // Handles count up and are not given out again after RemoveItems, so an old handle
                // cannot reach a newer item.
                r.hServer = m_nextHandle++;
                r.vtCanonicalDataType = node->canonical;
                r.dwAccessRights = node->rights;
                m_items[r.hServer] = GroupItem{def.szItemID, def.hClient, def.bActive != 0, def.vtRequestedDataType};
                added.push_back(r.hServer);
            }
            all = all && SUCCEEDED(e);
            results->push_back(std::move(r));
            errors->push_back(e);
        }
        m_state->call(text);
        // Sends the starting values of just the items added in this call. In dataChange nothing
        // happens if no sink is advised or if each of the items was added inactive.
        if (m_state->m_initialUpdates && m_active) dataChange(added);
        return all ? S_OK : S_FALSE;
    }

    HRESULT RemoveItems(const std::vector<OPCHANDLE>& hServer, std::vector<HRESULT>* errors) override {
        if (!errors) return E_INVALIDARG;
        errors->clear();
        Lock lock(worldLock());
        bool all = true;
        for (OPCHANDLE h : hServer) {
            // A handle listed twice is removed the first time and reported as OPC_E_INVALIDHANDLE
            // the second time, which makes the whole call S_FALSE.
            const bool known = m_items.erase(h) != 0;
            errors->push_back(known ? S_OK : OPC_E_INVALIDHANDLE);
            all = all && known;
        }
        m_state->call(QStringLiteral("RemoveItems %1").arg(hServer.size()));
        return all ? S_OK : S_FALSE;
    }

    HRESULT SetActiveState(const std::vector<OPCHANDLE>& hServer, BOOL active, std::vector<HRESULT>* errors) override {
        if (!errors) return E_INVALIDARG;
        errors->clear();
        Lock lock(worldLock());
        bool all = true;
        for (OPCHANDLE h : hServer) {
            auto it = m_items.find(h);
            // The flag matters only to dataChange, which leaves inactive items out; Read and write
            // accept them as before.
            if (it != m_items.end()) it->second.active = active != 0;
            errors->push_back(it != m_items.end() ? S_OK : OPC_E_INVALIDHANDLE);
            all = all && it != m_items.end();
        }
        return all ? S_OK : S_FALSE;
    }

    // ---- IOPCSyncIO ----
    HRESULT Read(OPCDATASOURCE source, const std::vector<OPCHANDLE>& hServer, std::vector<OPCITEMSTATE>* values,
                 std::vector<HRESULT>* errors) override {
        if (!values || !errors) return E_INVALIDARG;
        values->clear();
        errors->clear();
        Lock lock(worldLock());
        m_state->call(QStringLiteral("Read %1").arg(hServer.size()));
        if (!computerUp(*m_state)) return RPC_S_SERVER_UNAVAILABLE;
        // Cache and device are both accepted and give the same answer, since each value comes
        // straight from the node. Other sources are refused.
        if (hServer.empty() || (source != OPC_DS_CACHE && source != OPC_DS_DEVICE)) return E_INVALIDARG;
        // A scripted error for the whole call leaves values and errors empty. Errors of single
        // items are reported in the loop below and do not stop the others.
        if (FAILED(m_state->m_readError)) return m_state->m_readError;
        bool all = true;
        for (OPCHANDLE h : hServer) {
            OPCITEMSTATE s;
            HRESULT e = S_OK;
            auto it = m_items.find(h);
            // Stays null for an unknown handle, so the tests below must ask about the handle first
            // to tell OPC_E_INVALIDHANDLE from OPC_E_UNKNOWNITEMID.
            Node* node = it != m_items.end() ? m_state->findItem(it->second.itemId) : nullptr;
            if (it == m_items.end()) e = OPC_E_INVALIDHANDLE;
            else if (!node) e = OPC_E_UNKNOWNITEMID;
            else if (!(node->rights & OPC_READABLE)) e = OPC_E_BADRIGHTS;
            else if (FAILED(node->readError)) e = node->readError;
            else if (!convert(node->value, it->second.requested, &s.vDataValue)) e = OPC_E_BADTYPE;
            if (SUCCEEDED(e)) {
                s.hClient = it->second.hClient;
                s.wQuality = node->quality;
                s.ftTimeStamp = node->stamp;
            } else {
                // Drops whatever a failed conversion may have left, so a failed item does not
                // carry a value that looks usable.
                s.vDataValue.clear();
                s.wQuality = 0;
            }
            all = all && SUCCEEDED(e);
            values->push_back(std::move(s));
            errors->push_back(e);
        }
        return all ? S_OK : S_FALSE;
    }

    HRESULT Write(const std::vector<OPCHANDLE>& hServer, const std::vector<Variant>& values,
                  std::vector<HRESULT>* errors) override {
        // Wraps the plain values so that both kinds of write share one path. The false passed on
        // makes write ignore the quality and time fields.
        std::vector<OPCITEMVQT> vqt(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) vqt[i].vDataValue = values[i];
        return write(hServer, vqt, errors, false);
    }

    // ---- IOPCSyncIO2 ----
    HRESULT WriteVQT(const std::vector<OPCHANDLE>& hServer, const std::vector<OPCITEMVQT>& values,
                     std::vector<HRESULT>* errors) override {
        return write(hServer, values, errors, true);
    }

    // ---- IConnectionPointContainer ----
    HRESULT FindConnectionPoint(const IID& iid, ComPtr<IConnectionPoint>* out) override;

    // ---- used by the point and the state ----
    HRESULT advise(Object* sink, std::uint32_t* cookie) {
        if (!cookie) return E_INVALIDARG;
        ComPtr<IOPCDataCallback> callback;
        // Asked before the world lock is taken, because the sink is the client's object. A sink
        // without IOPCDataCallback is turned away, and that attempt is not logged.
        if (FAILED(QueryInterface<IOPCDataCallback>(sink, &callback))) return CONNECT_E_CANNOTCONNECT;
        Lock lock(worldLock());
        m_state->call(QStringLiteral("Advise"));
        if (FAILED(m_state->m_adviseError)) return m_state->m_adviseError;
        *cookie = m_nextCookie++;
        m_sinks[*cookie] = Sink{world().nextAdviseId(), callback};
        return S_OK;
    }

    HRESULT unadvise(std::uint32_t cookie) {
        // Declared outside the locked scope so that the callback is let go without the lock.
        // Erasing the entry under the lock stops new deliveries, and forget then drops the queued
        // ones and waits for one under way; after that the client gets no more calls for this
        // cookie.
        Sink gone;
        {
            Lock lock(worldLock());
            m_state->call(QStringLiteral("Unadvise"));
            auto it = m_sinks.find(cookie);
            if (it == m_sinks.end()) return CONNECT_E_NOCONNECTION;
            gone = std::move(it->second);
            m_sinks.erase(it);
        }
        world().forget(gone.adviseId);
        return S_OK;
    }

    // Queues a data change of the given items (all of them: empty handles none) to every sink.
    void dataChange(const std::vector<OPCHANDLE>& handles) {
        // Takes no lock itself: AddItems, and store by way of itemChanged, are called with the
        // world lock held.
        if (handles.empty() || m_sinks.empty() || m_removed || !computerUp(*m_state)) return;
        Delivery d;
        d.hGroup = m_hClientGroup;
        for (OPCHANDLE h : handles) {
            auto it = m_items.find(h);
            if (it == m_items.end() || !it->second.active) continue;
            Node* node = m_state->findItem(it->second.itemId);
            if (!node) continue;
            Variant v;
            // A value that cannot be had in the requested type is still sent, as an empty value
            // with quality 0 and OPC_E_BADTYPE, so the client learns which item failed.
            const bool ok = convert(node->value, it->second.requested, &v);
            d.handles.push_back(it->second.hClient);
            d.values.push_back(ok ? v : Variant());
            d.qualities.push_back(ok ? node->quality : WORD(0));
            d.stamps.push_back(node->stamp);
            d.errors.push_back(ok ? S_OK : OPC_E_BADTYPE);
        }
        if (d.handles.empty()) return;
        // Each sink gets its own copy marked with its adviseId, so forget can drop the deliveries
        // of one sink and leave the rest queued.
        for (const auto& [cookie, s] : m_sinks) {
            Delivery copy = d;
            copy.adviseId = s.adviseId;
            copy.sink = s.callback;
            world().deliver(std::move(copy));
        }
    }
    // The item changed: a data change for its handles in this group.
    void itemChanged(const QString& itemId) {
        if (!m_active) return;
        // The same item may be in the group more than once. Added twice with client handles 1 and
        // 2, it yields one data change that carries both.
        std::vector<OPCHANDLE> handles;
        for (const auto& [h, item] : m_items)
            if (item.itemId == itemId) handles.push_back(h);
        dataChange(handles);
    }

    int sinks() const { return int(m_sinks.size()); }
    OPCHANDLE serverHandle() const { return m_hServerGroup; }
    void markRemoved() { m_removed = true; }
    bool removed() const { return m_removed; }

private:
    // Does the work for Write and WriteVQT. vqt picks the name in the log and whether quality and
    // time from the client count. Items are handled one by one, so those before a failing one stay
    // written.
    HRESULT write(const std::vector<OPCHANDLE>& hServer, const std::vector<OPCITEMVQT>& values,
                  std::vector<HRESULT>* errors, bool vqt) {
        if (!errors) return E_INVALIDARG;
        errors->clear();
        Lock lock(worldLock());
        QString text = vqt ? QStringLiteral("WriteVQT") : QStringLiteral("Write");
        // Logged before any check, so refused attempts show in calls() too. A known and an unknown
        // handle give, for example, "Write Plant.Speed ?".
        for (OPCHANDLE h : hServer) {
            auto it = m_items.find(h);
            text += QLatin1Char(' ') + (it != m_items.end() ? it->second.itemId : QStringLiteral("?"));
        }
        m_state->call(text);
        if (!computerUp(*m_state)) return RPC_S_SERVER_UNAVAILABLE;
        if (hServer.empty() || hServer.size() != values.size()) return E_INVALIDARG;
        if (FAILED(m_state->m_writeError)) return m_state->m_writeError;
        bool all = true;
        for (std::size_t i = 0; i < hServer.size(); ++i) {
            HRESULT e = S_OK;
            auto it = m_items.find(hServer[i]);
            Node* node = it != m_items.end() ? m_state->findItem(it->second.itemId) : nullptr;
            // Receives the value in the item's canonical type. An item added with an empty value
            // has canonical type VT_EMPTY, so it takes a value of any type as it is.
            Variant v;
            if (it == m_items.end()) e = OPC_E_INVALIDHANDLE;
            else if (!node) e = OPC_E_UNKNOWNITEMID;
            else if (!(node->rights & OPC_WRITEABLE)) e = OPC_E_BADRIGHTS;
            else if (!convert(values[i].vDataValue, node->canonical, &v)) e = OPC_E_BADTYPE;
            if (SUCCEEDED(e)) {
                const OPCITEMVQT& x = values[i];
                // The journal keeps the value as the client sent it, while store gets the
                // converted one. The text "12" written to an integer item is journaled as text and
                // stored as the number 12. An unspecified quality is journaled as 0.
                world().journal(WriteRecord{m_state->m_computer, m_state->m_progId, node->itemId, x.vDataValue, vqt,
                                            vqt && x.bQualitySpecified, vqt && x.bQualitySpecified ? x.wQuality : WORD(0)});
                // Without a quality or time of its own, a write sets quality 192 and the present
                // time. store then informs the live groups of this server, this one included,
                // under the lock already held.
                m_state->store(*node, v, vqt && x.bQualitySpecified ? x.wQuality : WORD(192),
                               vqt && x.bTimeStampSpecified ? x.ftTimeStamp : fileTimeNow());
            }
            all = all && SUCCEEDED(e);
            errors->push_back(e);
        }
        return all ? S_OK : S_FALSE;
    }

    // Shared ownership keeps the state alive as long as a group exists; the destructor still needs
    // its m_liveGroups.
    std::shared_ptr<ServerState> m_state;
    OPCHANDLE m_hServerGroup, m_hClientGroup;
    bool m_active;
    std::uint32_t m_rate;
    bool m_removed = false;
    OPCHANDLE m_nextHandle = 1;
    std::map<OPCHANDLE, GroupItem> m_items;
    std::uint32_t m_nextCookie = 1;
    std::map<std::uint32_t, Sink> m_sinks;
};

namespace {

// Holds a reference to its group, so the group outlives the point, and the group keeps none back,
// so there is no ownership cycle. The sinks live in the group: a cookie from one point can be
// given up through another point of the same group.
class DataCallbackPoint final : public IConnectionPoint, Counted {
public:
    explicit DataCallbackPoint(ComPtr<GroupObject> group) : m_group(std::move(group)) {}
    HRESULT GetConnectionInterface(IID* iid) override {
        if (!iid) return E_INVALIDARG;
        *iid = IOPCDataCallback::iid();
        return S_OK;
    }
    HRESULT Advise(Object* sink, std::uint32_t* cookie) override { return m_group->advise(sink, cookie); }
    HRESULT Unadvise(std::uint32_t cookie) override { return m_group->unadvise(cookie); }

private:
    ComPtr<GroupObject> m_group;
};

} // namespace

// Defined here because it needs the complete DataCallbackPoint, which in turn needs the complete
// GroupObject. Each successful call makes a new point.
HRESULT GroupObject::FindConnectionPoint(const IID& iid, ComPtr<IConnectionPoint>* out) {
    if (!out) return E_INVALIDARG;
    out->reset();
    Lock lock(worldLock());
    // A withheld callback point gives the same answer as an interface the group does not know, so
    // the client cannot tell the two apart.
    if (iid != IOPCDataCallback::iid() || m_state->withheld(Facet::DataCallbackPoint)) return CONNECT_E_NOCONNECTION;
    *out = ComPtr<IConnectionPoint>(new DataCallbackPoint(ComPtr<GroupObject>(this)));
    return S_OK;
}

// ---- the server object --------------------------------------------------------------------------------

namespace {

// One client's connection to the server. Groups, browse position and locale belong to this object,
// while items, scripted errors and the call log sit in the ServerState that all connections to the
// server share.
class ServerObject final : public IOPCServer,
                           public IOPCCommon,
                           public IOPCBrowseServerAddressSpace,
                           public IOPCItemProperties,
                           Counted {
public:
    explicit ServerObject(std::shared_ptr<ServerState> state) : m_state(std::move(state)) {
        Lock lock(worldLock());
        ++m_state->m_instances;
    }
    ~ServerObject() override {
        // The map is emptied into a local one so that the group references go after the lock is
        // released: the last one runs the group destructor, which may wait for a callback. Groups
        // the client still holds live on but are marked removed and send no more data changes.
        std::map<OPCHANDLE, ComPtr<GroupObject>> groups;
        {
            Lock lock(worldLock());
            --m_state->m_instances;
            for (auto& [h, g] : m_groups) g->markRemoved();
            groups.swap(m_groups);
        }
    }

    bool answers(const IID& iid) const override {
        Lock lock(worldLock());
        if (iid == IOPCCommon::iid()) return !m_state->withheld(Facet::Common);
        if (iid == IOPCBrowseServerAddressSpace::iid()) return !m_state->withheld(Facet::Browse);
        if (iid == IOPCItemProperties::iid()) return !m_state->withheld(Facet::Properties);
        return true;
    }

    // ---- IOPCServer ----
    HRESULT AddGroup(const QString& name, BOOL active, std::uint32_t requestedUpdateRate, OPCHANDLE hClientGroup,
                     const std::int32_t*, const float* percentDeadband, LCID, OPCHANDLE* phServerGroup,
                     std::uint32_t* revisedUpdateRate, ComPtr<IOPCItemMgt>* group) override {
        // Scripted failures are tested before the deadband and the name, so they win over bad
        // arguments of that kind. A requested rate of 0 is answered with 100, other rates are
        // confirmed as asked.
        if (!phServerGroup || !revisedUpdateRate || !group) return E_INVALIDARG;
        group->reset();
        Lock lock(worldLock());
        m_state->call(QStringLiteral("AddGroup"));
        if (!reachable()) return RPC_S_SERVER_UNAVAILABLE;
        if (FAILED(m_state->m_addGroupError)) return m_state->m_addGroupError;
        // A null deadband means none was given; 0 and 100 are both still in range.
        if (percentDeadband && (*percentDeadband < 0 || *percentDeadband > 100)) return E_INVALIDARG;
        // Compared only with the groups of this connection. m_names has an entry for each key of
        // m_groups, because both are filled here and erased together in RemoveGroup.
        for (const auto& [h, g] : m_groups)
            if (!name.isEmpty() && m_names[h] == name) return OPC_E_DUPLICATENAME;
        const OPCHANDLE h = m_nextGroup++;
        ComPtr<GroupObject> g(new GroupObject(m_state, h, hClientGroup, active != 0, requestedUpdateRate));
        m_groups[h] = g;
        // A group without a name is named after its handle: handle 3 gives "Group3".
        m_names[h] = name.isEmpty() ? QStringLiteral("Group%1").arg(h) : name;
        *phServerGroup = h;
        *revisedUpdateRate = requestedUpdateRate ? requestedUpdateRate : 100;
        *group = ComPtr<IOPCItemMgt>(static_cast<IOPCItemMgt*>(g.get()));
        return S_OK;
    }

    // The locale plays no part in the text. A code without a text is answered with E_INVALIDARG.
    HRESULT GetErrorString(HRESULT error, LCID, QString* text) override {
        if (!text) return E_INVALIDARG;
        *text = serverErrorText(error);
        return text->isEmpty() ? E_INVALIDARG : S_OK;
    }

    HRESULT GetStatus(std::unique_ptr<OPCSERVERSTATUS>* status) override {
        if (!status) return E_INVALIDARG;
        status->reset();
        Lock lock(worldLock());
        m_state->call(QStringLiteral("GetStatus"));
        if (!reachable()) return RPC_S_SERVER_UNAVAILABLE;
        if (FAILED(m_state->m_statusError)) return m_state->m_statusError;
        // Succeeds with the status still null, so a client has to check the pointer as well as the
        // return code.
        if (m_state->m_statusMissing) return S_OK;
        auto s = std::make_unique<OPCSERVERSTATUS>();
        s->ftStartTime = m_state->m_startTime;
        s->ftCurrentTime = fileTimeNow();
        s->dwServerState = m_state->m_state;
        // Counts the groups of this connection only, while ServerState::groups() counts those of
        // all connections.
        s->dwGroupCount = std::uint32_t(m_groups.size());
        s->wMajorVersion = 3;
        s->szVendorInfo = QStringLiteral("KuvView simulated OPC DA server");
        *status = std::move(s);
        return S_OK;
    }

    HRESULT RemoveGroup(OPCHANDLE hServerGroup, BOOL) override {
        // Declared outside the locked scope so that, if this is the last reference, the group is
        // destroyed without the lock held. After the erase this reference counts as one, so a
        // count above one means that a client or a connection point still holds the group.
        ComPtr<GroupObject> gone;
        {
            Lock lock(worldLock());
            m_state->call(QStringLiteral("RemoveGroup"));
            auto it = m_groups.find(hServerGroup);
            if (it == m_groups.end()) return E_INVALIDARG;
            it->second->markRemoved();
            gone = it->second;
            m_groups.erase(it);
            m_names.erase(hServerGroup);
        }
        // Still referenced by the client: it goes when the client lets it go.
        return gone->refCount() > 1 ? OPC_S_INUSE : S_OK;
    }

    // ---- IOPCCommon ----
    HRESULT SetLocaleID(LCID lcid) override {
        m_lcid = lcid;
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* lcid) override {
        if (!lcid) return E_INVALIDARG;
        *lcid = m_lcid;
        return S_OK;
    }
    HRESULT GetErrorString(HRESULT error, QString* text) override { return GetErrorString(error, m_lcid, text); }
    HRESULT SetClientName(const QString& name) override {
        Lock lock(worldLock());
        // Kept in the shared state, so with several connections the name set last is the one
        // clientName() returns.
        m_state->m_clientName = name;
        m_state->call(QStringLiteral("SetClientName ") + name);
        return S_OK;
    }

    // ---- IOPCBrowseServerAddressSpace ----
    HRESULT QueryOrganization(OPCNAMESPACETYPE* type) override {
        if (!type) return E_INVALIDARG;
        *type = OPC_NS_HIERARCHIAL;
        return S_OK;
    }

    // The position is a list of names from the root and is looked up afresh for each step. A move
    // that fails leaves it as it was.
    HRESULT ChangeBrowsePosition(OPCBROWSEDIRECTION direction, const QString& name) override {
        Lock lock(worldLock());
        switch (direction) {
        case OPC_BROWSE_UP:
            if (m_position.isEmpty()) return E_FAIL;
            m_position.removeLast();
            return S_OK;
        case OPC_BROWSE_DOWN: {
            Node* here = m_state->findPath(m_position);
            Node* next = here ? here->child(name) : nullptr;
            // A plain item cannot be entered; only a node with children, or one made as a branch,
            // can.
            if (!next || !next->branch()) return E_INVALIDARG;
            m_position << name;
            return S_OK;
        }
        case OPC_BROWSE_TO: {
            const QStringList path = splitPath(name);
            Node* node = m_state->findPath(path);
            // The path counts from the root, not from the present position, and an empty one goes
            // to the root. The root is let through apart from the test because without children it
            // is not a branch.
            if (!node || (!path.isEmpty() && !node->branch())) return E_INVALIDARG;
            m_position = path;
            return S_OK;
        }
        }
        return E_INVALIDARG;
    }

    HRESULT BrowseOPCItemIDs(OPCBROWSETYPE type, const QString& filter, VARTYPE dataTypeFilter,
                             std::uint32_t accessRightsFilter, ComPtr<IEnumString>* out) override {
        if (!out) return E_INVALIDARG;
        out->reset();
        Lock lock(worldLock());
        // The wildcard pattern covers the whole name and minds case: "Sp*" finds "Speed" but not
        // "MaxSpeed". An empty filter lets each name through.
        const QRegularExpression pattern(
            filter.isEmpty() ? QStringLiteral(".*") : QRegularExpression::wildcardToRegularExpression(filter));
        if (!pattern.isValid()) return OPC_E_INVALIDFILTER;
        auto itemFits = [&](const Node& n) {
            // One matching access right is enough: an item that can be read and written passes a
            // filter for either. VT_EMPTY and 0 switch the two tests off.
            return n.isItem && (dataTypeFilter == VT_EMPTY || n.canonical == dataTypeFilter) &&
                   (accessRightsFilter == 0 || (n.rights & accessRightsFilter) != 0);
        };
        std::vector<QString> names;
        Node* here = m_state->findPath(m_position);
        if (!here) return E_FAIL;
        if (type == OPC_FLAT) {
            // Flat browsing covers the whole server whatever the position, and gives full item ids
            // in the order of the map. The other types give the short names of direct children.
            for (const auto& [id, node] : m_state->m_items)
                if (itemFits(*node) && pattern.match(id).hasMatch()) names.push_back(id);
        } else {
            for (const auto& c : here->children) {
                // A node that is both item and branch is listed only among the branches. The type
                // and rights filters do not apply to branches.
                const bool fits = type == OPC_BRANCH ? c->branch() : (!c->branch() && itemFits(*c));
                if (fits && pattern.match(c->name).hasMatch()) names.push_back(c->name);
            }
        }
        // Must be asked before the names are moved into the enumerator. An empty result still
        // hands out an enumerator, together with S_FALSE.
        const bool any = !names.empty();
        *out = ComPtr<IEnumString>(new EnumStrings(std::move(names)));
        return any ? S_OK : S_FALSE;
    }

    HRESULT GetItemID(const QString& itemDataId, QString* itemId) override {
        if (!itemId) return E_INVALIDARG;
        Lock lock(worldLock());
        Node* here = m_state->findPath(m_position);
        // A child of the present position wins over a full id of the same spelling. An item
        // answers with the id it was added under, which can differ from its path; a pure branch
        // answers with its path from the root.
        Node* node = here ? here->child(itemDataId) : nullptr;
        if (!node) {
            // A fully qualified id is its own id.
            if (m_state->findItem(itemDataId) || m_state->findPath(splitPath(itemDataId))) {
                *itemId = itemDataId;
                return S_OK;
            }
            return E_INVALIDARG;
        }
        *itemId = node->isItem ? node->itemId : node->branchId();
        return S_OK;
    }

    // ---- IOPCItemProperties ----
    HRESULT QueryAvailableProperties(const QString& itemId, std::vector<std::uint32_t>* ids,
                                     std::vector<QString>* descriptions, std::vector<VARTYPE>* types) override {
        // The three lists run in parallel and are the same for each item. They must stay in step
        // with the switch in GetItemProperties, both in the ids offered and in the types returned.
        if (!ids || !descriptions || !types) return E_INVALIDARG;
        Lock lock(worldLock());
        if (!m_state->findItem(itemId)) return OPC_E_UNKNOWNITEMID;
        *ids = {OPC_PROP_CDT, OPC_PROP_VALUE, OPC_PROP_QUALITY, OPC_PROP_TIME, OPC_PROP_RIGHTS, OPC_PROP_SCANRATE};
        *descriptions = {QStringLiteral("Item Canonical DataType"), QStringLiteral("Item Value"),
                         QStringLiteral("Item Quality"), QStringLiteral("Item Timestamp"),
                         QStringLiteral("Item Access Rights"), QStringLiteral("Server Scan Rate")};
        *types = {VT_I2, VT_VARIANT, VT_I2, VT_DATE, VT_I4, VT_R4};
        return S_OK;
    }

    HRESULT GetItemProperties(const QString& itemId, const std::vector<std::uint32_t>& ids, std::vector<Variant>* data,
                              std::vector<HRESULT>* errors) override {
        if (!data || !errors) return E_INVALIDARG;
        data->clear();
        errors->clear();
        if (ids.empty()) return E_INVALIDARG;
        Lock lock(worldLock());
        const Node* node = m_state->findItem(itemId);
        if (!node) return itemId.isEmpty() ? OPC_E_INVALIDITEMID : OPC_E_UNKNOWNITEMID;
        bool all = true;
        // Each id gets one value and one error. An unknown id yields an empty value with
        // OPC_E_INVALID_PID and turns the result into S_FALSE. Access rights and scripted read
        // errors are not applied here.
        for (std::uint32_t id : ids) {
            Variant v;
            HRESULT e = S_OK;
            switch (id) {
            case OPC_PROP_CDT: v = Variant(std::int16_t(node->canonical)); break;
            case OPC_PROP_VALUE: v = node->value; break;
            case OPC_PROP_QUALITY: v = Variant(std::int16_t(node->quality)); break;
            // Goes through Unix time, as the node keeps a FILETIME and the property is an OLE
            // date.
            case OPC_PROP_TIME: v = Variant::fromDate(oleDateFromUnix(unixFromFileTime(node->stamp))); break;
            case OPC_PROP_RIGHTS: v = Variant(std::int32_t(node->rights)); break;
            // The same fixed rate for each item, whatever update rate the groups asked for.
            case OPC_PROP_SCANRATE: v = Variant(1000.0f); break;
            default: e = OPC_E_INVALID_PID; break;
            }
            all = all && SUCCEEDED(e);
            data->push_back(std::move(v));
            errors->push_back(e);
        }
        return all ? S_OK : S_FALSE;
    }

private:
    bool reachable() const { return computerUp(*m_state); }

    std::shared_ptr<ServerState> m_state;
    // Holds the server's own reference to each group, which keeps it alive until RemoveGroup or
    // the end of this object.
    std::map<OPCHANDLE, ComPtr<GroupObject>> m_groups;
    std::map<OPCHANDLE, QString> m_names;
    OPCHANDLE m_nextGroup = 1;
    LCID m_lcid = 0x800;
    // Names from the root down; empty at the root, where a new connection starts.
    QStringList m_position;
};

} // namespace

ComPtr<Object> makeServerObject(const std::shared_ptr<ServerState>& state) {
    // The object has several interface bases; the cast picks IOPCServer as the one through which
    // the Object pointer is formed.
    return ComPtr<Object>(static_cast<IOPCServer*>(new ServerObject(state)));
}

// ---- the scripted state ----------------------------------------------------------------------------

ServerState::ServerState(QString computer, QString progId, CLSID clsid, bool daCategory)
    : m_computer(std::move(computer)), m_progId(std::move(progId)), m_clsid(clsid), m_daCategory(daCategory),
      m_startTime(fileTimeNow()) {}

QString ServerState::computer() const { return m_computer; }
QString ServerState::progId() const { return m_progId; }
CLSID ServerState::clsid() const { return m_clsid; }

// Takes no lock: the objects and the setters that call it hold the world lock already, and the
// pointer is to be used under that lock.
Node* ServerState::findItem(const QString& itemId) const {
    auto it = m_items.find(itemId);
    return it != m_items.end() ? it->second : nullptr;
}

Node* ServerState::findPath(const QStringList& path) const {
    // An empty path runs through no step and gives the root, so null means only that a name was
    // missing.
    const Node* n = &m_root;
    for (const QString& name : path) {
        n = n->child(name);
        if (!n) return nullptr;
    }
    // The search itself changes nothing, but callers such as store need a node they can write to.
    return const_cast<Node*>(n);
}

// For "Plant.Line1.Speed" with lastIsBranch false, Plant and Line1 are made or marked as branches
// and Speed is left unmarked for addItem to fill. Nodes that exist are reused.
Node* ServerState::ensurePath(const QStringList& path, bool lastIsBranch) {
    Node* n = &m_root;
    for (qsizetype i = 0; i < path.size(); ++i) {
        Node* c = n->child(path[i]);
        if (!c) {
            // Nodes are held by pointer so that their addresses stay the same when the vector
            // grows; m_items and the parent links rely on that.
            n->children.push_back(std::make_unique<Node>());
            c = n->children.back().get();
            c->name = path[i];
            c->parent = n;
        }
        // The mark is only set, not taken back, so an item that gets children becomes a branch
        // too, and a branch made into an item stays one.
        if (i + 1 < path.size() || lastIsBranch) c->isBranch = true;
        n = c;
    }
    return n;
}

void ServerState::addBranch(const QString& path) {
    Lock lock(worldLock());
    ensurePath(splitPath(path), true);
}

void ServerState::addItem(const QString& path, const Variant& value, WORD quality, const QString& itemId,
                          std::uint32_t rights) {
    Lock lock(worldLock());
    Node* n = ensurePath(splitPath(path), false);
    // An empty path leads to the root, which cannot be an item.
    if (!n || n == &m_root) return;
    // When an item is added again, possibly under another id, the old id must go first, or it
    // would go on finding this node.
    if (n->isItem) m_items.erase(n->itemId);
    n->isItem = true;
    n->itemId = itemId.isEmpty() ? path : itemId;
    n->value = value;
    n->quality = quality;
    n->stamp = fileTimeNow();
    // The type of this first value becomes the item's canonical type. Later values do not change
    // it, and client writes are converted to it.
    n->canonical = value.vt();
    n->rights = rights;
    m_items[n->itemId] = n;
}

// Stores the value as given, so a caller that wants the canonical type converts first. A stamp of
// 0 means now. The loop reaches the groups of all connections, and since itemChanged only queues
// deliveries, no client callback runs inside it.
void ServerState::store(Node& item, const Variant& value, WORD quality, FILETIME stamp) {
    item.value = value;
    item.quality = quality;
    item.stamp = stamp ? stamp : fileTimeNow();
    for (GroupObject* g : m_liveGroups) g->itemChanged(item.itemId);
}

void ServerState::setValue(const QString& itemId, const Variant& value, WORD quality, FILETIME stamp) {
    Lock lock(worldLock());
    // Neither access rights nor the canonical type are checked here, as they are for a client's
    // write, and nothing is journaled. An unknown id is ignored.
    if (Node* n = findItem(itemId)) store(*n, value, quality, stamp);
}

Variant ServerState::value(const QString& itemId) const {
    Lock lock(worldLock());
    const Node* n = findItem(itemId);
    return n ? n->value : Variant();
}

WORD ServerState::quality(const QString& itemId) const {
    Lock lock(worldLock());
    const Node* n = findItem(itemId);
    // 0 also stands for an unknown id, so it cannot be told apart from an item whose quality is 0.
    return n ? n->quality : WORD(0);
}

void ServerState::setCreationError(HRESULT hr) {
    Lock lock(worldLock());
    m_creationError = hr;
}
void ServerState::setAddGroupError(HRESULT hr) {
    Lock lock(worldLock());
    // Stays in force until set again. AddGroup tests it with FAILED, so S_OK lifts it; groups made
    // earlier are not affected.
    m_addGroupError = hr;
}
void ServerState::setStatusError(HRESULT hr) {
    Lock lock(worldLock());
    m_statusError = hr;
}
void ServerState::setState(OPCSERVERSTATE state) {
    Lock lock(worldLock());
    // Only reported by GetStatus; reads, writes and data changes go on in whatever state is set.
    m_state = state;
}
void ServerState::setStatusMissing(bool missing) {
    Lock lock(worldLock());
    m_statusMissing = missing;
}
void ServerState::withhold(Facet facet, bool withheld) {
    Lock lock(worldLock());
    // Takes effect when an interface or the callback point is next asked for. A client that
    // already holds the interface can go on using it.
    if (withheld) m_withheld.insert(facet);
    else m_withheld.erase(facet);
}
void ServerState::setAdviseError(HRESULT hr) {
    Lock lock(worldLock());
    // Advise attempts are still logged while this is set, and sinks advised before stay connected.
    m_adviseError = hr;
}
void ServerState::refuseItem(const QString& itemId, HRESULT hr) {
    Lock lock(worldLock());
    // The item must have been added before, otherwise nothing happens. Only AddItems looks at
    // this, so a group that already has the item keeps it.
    if (Node* n = findItem(itemId)) n->refused = hr;
}
void ServerState::setReadError(HRESULT hr) {
    Lock lock(worldLock());
    // Fails the whole Read before any item is looked at. Data changes do not go through Read and
    // still arrive.
    m_readError = hr;
}
void ServerState::setItemReadError(const QString& itemId, HRESULT hr) {
    Lock lock(worldLock());
    // Fails only this item: the others in the same Read keep their values and the call returns
    // S_FALSE.
    if (Node* n = findItem(itemId)) n->readError = hr;
}
void ServerState::setWriteError(HRESULT hr) {
    Lock lock(worldLock());
    // While set, nothing is journaled or stored, though the attempt still appears in calls().
    m_writeError = hr;
}
void ServerState::setInitialUpdates(bool on) {
    Lock lock(worldLock());
    m_initialUpdates = on;
}
QString ServerState::clientName() const {
    Lock lock(worldLock());
    return m_clientName;
}
int ServerState::instances() const {
    Lock lock(worldLock());
    return m_instances;
}
int ServerState::groups() const {
    Lock lock(worldLock());
    int n = 0;
    // A removed group stays in the list while a client holds it, so it has to be left out of the
    // count here.
    for (const GroupObject* g : m_liveGroups) n += g->removed() ? 0 : 1;
    return n;
}
int ServerState::advised() const {
    Lock lock(worldLock());
    int n = 0;
    // Sinks of removed groups count too: they stay until Unadvise or until the group is destroyed.
    for (const GroupObject* g : m_liveGroups) n += g->sinks();
    return n;
}
QStringList ServerState::calls() const {
    Lock lock(worldLock());
    return m_calls;
}
void ServerState::clearCalls() {
    Lock lock(worldLock());
    m_calls.clear();
}

} // namespace kuv::opcda::detail
