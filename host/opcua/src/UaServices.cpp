#include <opcua/UaServices.h>

namespace kuv::ua {

namespace {

void writeTypeId(Encoder& e, std::uint32_t id) { e.writeNodeId(NodeId::Numeric(0, id)); }

void writeNullExtensionObject(Encoder& e) {
    e.writeNodeId(NodeId());
    e.writeU8(0);
}

void writeSignatureData(Encoder& e) {
    e.writeNull();   // algorithm
    e.writeNull();   // signature
}

std::string textOf(const Text& t) { return t.null ? std::string() : t.bytes; }

bool readString(Decoder& d, std::string& s) {
    Text t;
    if (!d.readText(t)) return false;
    s = textOf(t);
    return true;
}

bool skipText(Decoder& d) {
    Text t;
    return d.readText(t);
}

bool skipDiagnostics(Decoder& d) {
    return d.skipArray(1, [](Decoder& x) { return x.skipDiagnosticInfo(); });
}

bool skipApplicationDescription(Decoder& d) {
    LocalizedText name;
    std::int32_t type = 0;
    return skipText(d) && skipText(d) && d.readLocalizedText(name) && d.readI32(type) && skipText(d) && skipText(d) &&
           d.skipArray(4, skipText);
}

bool readEndpoint(Decoder& d, EndpointDescription& e) {
    std::uint8_t level = 0;
    return readString(d, e.endpointUrl) && skipApplicationDescription(d) && skipText(d) && d.readI32(e.securityMode) &&
           readString(d, e.securityPolicyUri) &&
           d.readArray(e.userTokens,
                       [](Decoder& x, UserTokenPolicy& p) {
                           return readString(x, p.policyId) && x.readI32(p.tokenType) && skipText(x) &&
                                  skipText(x) && skipText(x);
                       },
                       16) &&
           skipText(d) && d.readU8(level);
}

bool readEndpoints(Decoder& d, std::vector<EndpointDescription>& out) { return d.readArray(out, readEndpoint, 20); }

bool readStatusArray(Decoder& d, std::vector<std::uint32_t>& out) {
    return d.readArray(out, [](Decoder& x, std::uint32_t& s) { return x.readU32(s); }, 4);
}

// The start of a response: its encoding id (a ServiceFault is decoded here) and header.
Decoded begin(Decoder& d, std::uint32_t expected, ResponseHeader& h) {
    NodeId type;
    if (!d.readNodeId(type) || type.ns != 0 || type.kind != NodeId::Kind::Numeric) return Decoded::Wrong;
    if (type.numeric == encoding::ServiceFault) {
        if (!decodeResponseHeader(d, h)) return Decoded::Wrong;
        if (status::isGood(h.serviceResult)) h.serviceResult = status::BadUnexpectedError;
        return Decoded::Fault;
    }
    if (type.numeric != expected) return Decoded::Wrong;
    return decodeResponseHeader(d, h) ? Decoded::Ok : Decoded::Wrong;
}

// A response whose header reports a failure may stop after the header.
bool headerOnly(const ResponseHeader& h) { return status::isBad(h.serviceResult); }

} // namespace

void encodeRequestHeader(Encoder& e, const RequestHeader& h) {
    e.writeNodeId(h.authenticationToken);
    e.writeI64(h.timestamp);
    e.writeU32(h.requestHandle);
    e.writeU32(0);            // return diagnostics
    e.writeText(Text(std::string()));   // audit entry id
    e.writeU32(h.timeoutHint);
    writeNullExtensionObject(e);
}

bool decodeResponseHeader(Decoder& d, ResponseHeader& h) {
    ExtensionObject additional;
    return d.readI64(h.timestamp) && d.readU32(h.requestHandle) && d.readU32(h.serviceResult) &&
           d.skipDiagnosticInfo() && d.skipArray(4, skipText) && d.readExtensionObject(additional);
}

std::string encodeOpenSecureChannel(const RequestHeader& h, bool renew, std::uint32_t lifetimeMs) {
    Encoder e;
    writeTypeId(e, encoding::OpenSecureChannelRequest);
    encodeRequestHeader(e, h);
    e.writeU32(0);                    // client protocol version
    e.writeI32(renew ? 1 : 0);        // issue or renew
    e.writeI32(kSecurityModeNone);
    e.writeText(Text(std::string())); // client nonce
    e.writeU32(lifetimeMs);
    return e.take();
}

std::string encodeCloseSecureChannel(const RequestHeader& h) {
    Encoder e;
    writeTypeId(e, encoding::CloseSecureChannelRequest);
    encodeRequestHeader(e, h);
    return e.take();
}

std::string encodeGetEndpoints(const RequestHeader& h, const std::string& endpointUrl) {
    Encoder e;
    writeTypeId(e, encoding::GetEndpointsRequest);
    encodeRequestHeader(e, h);
    e.writeString(endpointUrl);
    e.writeArrayLength(0);   // locale ids
    e.writeArrayLength(0);   // profile uris
    return e.take();
}

std::string encodeCreateSession(const RequestHeader& h, const SessionRequest& r) {
    Encoder e;
    writeTypeId(e, encoding::CreateSessionRequest);
    encodeRequestHeader(e, h);
    // client description
    e.writeString(r.applicationUri);
    e.writeString(r.productUri);
    LocalizedText name;
    name.text = Text(r.applicationName);
    e.writeLocalizedText(name);
    e.writeI32(1);                  // client application
    e.writeNull();                  // gateway server uri
    e.writeNull();                  // discovery profile uri
    e.writeArrayLength(0);          // discovery urls
    e.writeNull();                  // server uri
    e.writeString(r.endpointUrl);
    e.writeString(r.sessionName);
    e.writeNull();                  // client nonce
    e.writeNull();                  // client certificate
    e.writeDouble(r.sessionTimeoutMs);
    e.writeU32(r.maxResponseMessageSize);
    return e.take();
}

std::string encodeActivateSession(const RequestHeader& h, const std::string& anonymousPolicyId) {
    Encoder e;
    writeTypeId(e, encoding::ActivateSessionRequest);
    encodeRequestHeader(e, h);
    writeSignatureData(e);          // client signature
    e.writeArrayLength(0);          // client software certificates
    e.writeArrayLength(0);          // locale ids
    Encoder token;
    token.writeString(anonymousPolicyId);
    ExtensionObject identity;
    identity.typeId = NodeId::Numeric(0, encoding::AnonymousIdentityToken);
    identity.body = ExtensionObject::Body::Binary;
    identity.bytes = token.take();
    e.writeExtensionObject(identity);
    writeSignatureData(e);          // user token signature
    return e.take();
}

std::string encodeCloseSession(const RequestHeader& h, bool deleteSubscriptions) {
    Encoder e;
    writeTypeId(e, encoding::CloseSessionRequest);
    encodeRequestHeader(e, h);
    e.writeBool(deleteSubscriptions);
    return e.take();
}

namespace {
void writeReadValueId(Encoder& e, const ReadValueId& r) {
    e.writeNodeId(r.node);
    e.writeU32(r.attribute);
    e.writeNull();                  // index range
    e.writeQualifiedName({});       // data encoding
}
} // namespace

std::string encodeRead(const RequestHeader& h, const std::vector<ReadValueId>& nodes) {
    Encoder e;
    writeTypeId(e, encoding::ReadRequest);
    encodeRequestHeader(e, h);
    e.writeDouble(0);               // max age: a fresh value
    e.writeI32(kTimestampsBoth);
    e.writeArrayLength(std::int32_t(nodes.size()));
    for (const ReadValueId& r : nodes) writeReadValueId(e, r);
    return e.take();
}

std::string encodeWrite(const RequestHeader& h, const std::vector<WriteValue>& nodes) {
    Encoder e;
    writeTypeId(e, encoding::WriteRequest);
    encodeRequestHeader(e, h);
    e.writeArrayLength(std::int32_t(nodes.size()));
    for (const WriteValue& w : nodes) {
        e.writeNodeId(w.node);
        e.writeU32(w.attribute);
        e.writeNull();
        e.writeDataValue(w.value);
    }
    return e.take();
}

std::string encodeCreateSubscription(const RequestHeader& h, const SubscriptionParameters& p) {
    Encoder e;
    writeTypeId(e, encoding::CreateSubscriptionRequest);
    encodeRequestHeader(e, h);
    e.writeDouble(p.publishingIntervalMs);
    e.writeU32(p.lifetimeCount);
    e.writeU32(p.maxKeepAliveCount);
    e.writeU32(p.maxNotificationsPerPublish);
    e.writeBool(p.publishingEnabled);
    e.writeU8(p.priority);
    return e.take();
}

std::string encodeCreateMonitoredItems(const RequestHeader& h, std::uint32_t subscriptionId,
                                       const std::vector<MonitoredItemRequest>& items) {
    Encoder e;
    writeTypeId(e, encoding::CreateMonitoredItemsRequest);
    encodeRequestHeader(e, h);
    e.writeU32(subscriptionId);
    e.writeI32(kTimestampsBoth);
    e.writeArrayLength(std::int32_t(items.size()));
    for (const MonitoredItemRequest& m : items) {
        writeReadValueId(e, m.item);
        e.writeI32(kMonitoringReporting);
        e.writeU32(m.clientHandle);
        e.writeDouble(m.samplingIntervalMs);
        writeNullExtensionObject(e);   // no filter
        e.writeU32(m.queueSize);
        e.writeBool(m.discardOldest);
    }
    return e.take();
}

std::string encodePublish(const RequestHeader& h, const std::vector<Acknowledgement>& acks) {
    Encoder e;
    writeTypeId(e, encoding::PublishRequest);
    encodeRequestHeader(e, h);
    e.writeArrayLength(std::int32_t(acks.size()));
    for (const Acknowledgement& a : acks) {
        e.writeU32(a.subscriptionId);
        e.writeU32(a.sequenceNumber);
    }
    return e.take();
}

std::string encodeDeleteSubscriptions(const RequestHeader& h, const std::vector<std::uint32_t>& ids) {
    Encoder e;
    writeTypeId(e, encoding::DeleteSubscriptionsRequest);
    encodeRequestHeader(e, h);
    e.writeArrayLength(std::int32_t(ids.size()));
    for (std::uint32_t id : ids) e.writeU32(id);
    return e.take();
}

// ---- responses ---------------------------------------------------------------------------------

bool bodyTypeId(const std::string& body, std::uint32_t& id) {
    Decoder d(body);
    NodeId type;
    if (!d.readNodeId(type) || type.ns != 0 || type.kind != NodeId::Kind::Numeric) return false;
    id = type.numeric;
    return true;
}

Decoded decodeResponse(const std::string& body, OpenSecureChannelResponse& r, DecodeLimits limits) {
    Decoder d(body, limits);
    const Decoded k = begin(d, encoding::OpenSecureChannelResponse, r.header);
    if (k != Decoded::Ok || headerOnly(r.header)) return k;
    Text nonce;
    const bool ok = d.readU32(r.serverProtocolVersion) && d.readU32(r.channelId) && d.readU32(r.tokenId) &&
                    d.readI64(r.createdAt) && d.readU32(r.revisedLifetimeMs) && d.readText(nonce);
    return ok ? Decoded::Ok : Decoded::Wrong;
}

Decoded decodeResponse(const std::string& body, CreateSessionResponse& r, DecodeLimits limits) {
    Decoder d(body, limits);
    const Decoded k = begin(d, encoding::CreateSessionResponse, r.header);
    if (k != Decoded::Ok || headerOnly(r.header)) return k;
    const bool ok =
        d.readNodeId(r.sessionId) && d.readNodeId(r.authenticationToken) && d.readDouble(r.revisedSessionTimeoutMs) &&
        skipText(d) && skipText(d) && readEndpoints(d, r.endpoints) &&
        d.skipArray(8, [](Decoder& x) { return skipText(x) && skipText(x); }) && skipText(d) && skipText(d) &&
        d.readU32(r.maxRequestMessageSize);
    return ok ? Decoded::Ok : Decoded::Wrong;
}

Decoded decodeResponse(const std::string& body, GetEndpointsResponse& r, DecodeLimits limits) {
    Decoder d(body, limits);
    const Decoded k = begin(d, encoding::GetEndpointsResponse, r.header);
    if (k != Decoded::Ok || headerOnly(r.header)) return k;
    return readEndpoints(d, r.endpoints) ? Decoded::Ok : Decoded::Wrong;
}

Decoded decodeStatusResponse(const std::string& body, std::uint32_t expectedId, StatusResults& r, DecodeLimits limits) {
    Decoder d(body, limits);
    const Decoded k = begin(d, expectedId, r.header);
    if (k != Decoded::Ok || headerOnly(r.header)) return k;
    bool ok = true;
    if (expectedId == encoding::ActivateSessionResponse) ok = skipText(d);   // server nonce
    if (expectedId != encoding::CloseSessionResponse) ok = ok && readStatusArray(d, r.results) && skipDiagnostics(d);
    return ok ? Decoded::Ok : Decoded::Wrong;
}

Decoded decodeResponse(const std::string& body, ReadResponse& r, DecodeLimits limits) {
    Decoder d(body, limits);
    const Decoded k = begin(d, encoding::ReadResponse, r.header);
    if (k != Decoded::Ok || headerOnly(r.header)) return k;
    const bool ok =
        d.readArray(r.results, [](Decoder& x, DataValue& v) { return x.readDataValue(v); }) && skipDiagnostics(d);
    return ok ? Decoded::Ok : Decoded::Wrong;
}

Decoded decodeResponse(const std::string& body, CreateSubscriptionResponse& r, DecodeLimits limits) {
    Decoder d(body, limits);
    const Decoded k = begin(d, encoding::CreateSubscriptionResponse, r.header);
    if (k != Decoded::Ok || headerOnly(r.header)) return k;
    const bool ok = d.readU32(r.subscriptionId) && d.readDouble(r.revisedPublishingIntervalMs) &&
                    d.readU32(r.revisedLifetimeCount) && d.readU32(r.revisedMaxKeepAliveCount);
    return ok ? Decoded::Ok : Decoded::Wrong;
}

Decoded decodeResponse(const std::string& body, CreateMonitoredItemsResponse& r, DecodeLimits limits) {
    Decoder d(body, limits);
    const Decoded k = begin(d, encoding::CreateMonitoredItemsResponse, r.header);
    if (k != Decoded::Ok || headerOnly(r.header)) return k;
    const bool ok = d.readArray(r.results,
                                [](Decoder& x, MonitoredItemResult& m) {
                                    ExtensionObject filter;
                                    return x.readU32(m.status) && x.readU32(m.monitoredItemId) &&
                                           x.readDouble(m.revisedSamplingIntervalMs) &&
                                           x.readU32(m.revisedQueueSize) && x.readExtensionObject(filter);
                                },
                                23) &&
                    skipDiagnostics(d);
    return ok ? Decoded::Ok : Decoded::Wrong;
}

Decoded decodeResponse(const std::string& body, PublishResponse& r, DecodeLimits limits) {
    Decoder d(body, limits);
    const Decoded k = begin(d, encoding::PublishResponse, r.header);
    if (k != Decoded::Ok || headerOnly(r.header)) return k;
    std::vector<ExtensionObject> data;
    bool ok = d.readU32(r.subscriptionId) && readStatusArray(d, r.availableSequenceNumbers) &&
              d.readBool(r.moreNotifications) && d.readU32(r.sequenceNumber) && d.readI64(r.publishTime) &&
              d.readArray(data, [](Decoder& x, ExtensionObject& o) { return x.readExtensionObject(o); }, 3) &&
              readStatusArray(d, r.results) && skipDiagnostics(d);
    if (!ok) return Decoded::Wrong;
    r.notificationCount = data.size();
    r.dataChanges.clear();
    for (const ExtensionObject& o : data) {
        if (o.typeId.ns != 0 || o.typeId.kind != NodeId::Kind::Numeric ||
            o.typeId.numeric != encoding::DataChangeNotification)
            continue;   // status changes and events are not ours
        if (o.body != ExtensionObject::Body::Binary) return Decoded::Wrong;
        Decoder n(o.bytes, limits);
        std::vector<ItemValue> items;
        if (!n.readArray(items,
                         [](Decoder& x, ItemValue& v) { return x.readU32(v.clientHandle) && x.readDataValue(v.value); },
                         5) ||
            !skipDiagnostics(n))
            return Decoded::Wrong;
        for (ItemValue& v : items) r.dataChanges.push_back(std::move(v));
    }
    return Decoded::Ok;
}

} // namespace kuv::ua
