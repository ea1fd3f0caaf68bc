/*
 * Turns service calls into message bodies and back, without touching a socket. An encode function
 * gives the bytes the client sends over its secure channel, and a decodeResponse overload fills a
 * struct from the body that came back. The two sides are tied by values that return: the session's
 * authentication token goes into later request headers, a monitored item's client handle comes
 * back with its values, and a sequence number comes back as an acknowledgement. A good service
 * result covers the call only; calls on several items also bring a status for each one.
 */
#pragma once
// The services the client uses: each request's body (its encoding's node id
// and fields) and each response's decoding. A body that is not the expected
// response, or a ServiceFault, is reported by decodeResponse.
#include <opcua/UaBinary.h>

namespace kuv::ua {

// The numeric node ids of the binary encodings.
namespace encoding {
// A server may answer a request with this id in place of the matching response, which is why
// Decoded tells Fault from Wrong.
constexpr std::uint32_t ServiceFault = 397;
constexpr std::uint32_t GetEndpointsRequest = 428, GetEndpointsResponse = 431;
constexpr std::uint32_t OpenSecureChannelRequest = 446, OpenSecureChannelResponse = 449;
constexpr std::uint32_t CloseSecureChannelRequest = 452;
constexpr std::uint32_t CreateSessionRequest = 461, CreateSessionResponse = 464;
constexpr std::uint32_t ActivateSessionRequest = 467, ActivateSessionResponse = 470;
constexpr std::uint32_t CloseSessionRequest = 473, CloseSessionResponse = 476;
// Not a message of its own: it is the identity token carried inside ActivateSession.
constexpr std::uint32_t AnonymousIdentityToken = 321;
constexpr std::uint32_t ReadRequest = 631, ReadResponse = 634;
constexpr std::uint32_t WriteRequest = 673, WriteResponse = 676;
constexpr std::uint32_t CreateMonitoredItemsRequest = 751, CreateMonitoredItemsResponse = 754;
constexpr std::uint32_t CreateSubscriptionRequest = 787, CreateSubscriptionResponse = 790;
// These mark the notification data nested in a publish response, not whole bodies.
constexpr std::uint32_t DataChangeNotification = 811, StatusChangeNotification = 820, EventNotificationList = 916;
constexpr std::uint32_t PublishRequest = 826, PublishResponse = 829;
constexpr std::uint32_t DeleteSubscriptionsRequest = 847, DeleteSubscriptionsResponse = 850;
} // namespace encoding

constexpr std::uint32_t kAttributeValue = 13;
// 0 is the invalid mode, so an EndpointDescription left at its default does not pass for one
// without security.
constexpr std::int32_t kSecurityModeNone = 1;
constexpr std::int32_t kTokenTypeAnonymous = 0;
constexpr std::int32_t kTimestampsBoth = 2;
// The item is sampled and its changes are also reported; the lower modes, disabled and sampling,
// would report nothing.
constexpr std::int32_t kMonitoringReporting = 2;

// The token stays null until a session exists, so opening the channel and creating the session go
// out without one. The time-out hint is in milliseconds.
struct RequestHeader {
    NodeId authenticationToken;
    std::int64_t timestamp = 0;
    std::uint32_t requestHandle = 0;
    std::uint32_t timeoutHint = 0;
};

struct ResponseHeader {
    std::int64_t timestamp = 0;
    std::uint32_t requestHandle = 0;
    std::uint32_t serviceResult = status::Good;
};

void encodeRequestHeader(Encoder& e, const RequestHeader& h);
bool decodeResponseHeader(Decoder& d, ResponseHeader& h);

// ---- requests (each gives the whole body: encoding id, then the fields) ----

std::string encodeOpenSecureChannel(const RequestHeader& h, bool renew, std::uint32_t lifetimeMs);
// There is no response id to match this one: the server answers by closing the connection.
std::string encodeCloseSecureChannel(const RequestHeader& h);
std::string encodeGetEndpoints(const RequestHeader& h, const std::string& endpointUrl);

struct SessionRequest {
    std::string applicationUri, productUri, applicationName;
    std::string endpointUrl;
    std::string sessionName;
    double sessionTimeoutMs = 600000;
    std::uint32_t maxResponseMessageSize = 0;
};
std::string encodeCreateSession(const RequestHeader& h, const SessionRequest& r);
// The policy id has to be one the server offered in its user token policies, since the server uses
// it to recognise the kind of token.
std::string encodeActivateSession(const RequestHeader& h, const std::string& anonymousPolicyId);
std::string encodeCloseSession(const RequestHeader& h, bool deleteSubscriptions);

struct ReadValueId {
    NodeId node;
    std::uint32_t attribute = kAttributeValue;
};
std::string encodeRead(const RequestHeader& h, const std::vector<ReadValueId>& nodes);

// The variant has to carry the node's own type already, as servers do not convert and answer
// BadTypeMismatch.
struct WriteValue {
    NodeId node;
    std::uint32_t attribute = kAttributeValue;
    DataValue value;
};
std::string encodeWrite(const RequestHeader& h, const std::vector<WriteValue>& nodes);

// The counts are in publishing intervals. With these defaults a quiet subscription sends a
// keep-alive after 1 x 500 ms and expires after 10000 x 500 ms, about 83 minutes, without a
// publish request. The lifetime count must be at least three times the keep-alive count.
struct SubscriptionParameters {
    double publishingIntervalMs = 500.0;
    std::uint32_t lifetimeCount = 10000;
    std::uint32_t maxKeepAliveCount = 1;
    std::uint32_t maxNotificationsPerPublish = 10;
    bool publishingEnabled = true;
    std::uint8_t priority = 0;
};
std::string encodeCreateSubscription(const RequestHeader& h, const SubscriptionParameters& p);

// Sampling at 250 ms under a 500 ms publishing interval gives two samples per publish; a queue of
// one that discards the oldest passes on just the newer.
struct MonitoredItemRequest {
    ReadValueId item;
    std::uint32_t clientHandle = 0;
    double samplingIntervalMs = 250.0;
    std::uint32_t queueSize = 1;
    bool discardOldest = true;
};
std::string encodeCreateMonitoredItems(const RequestHeader& h, std::uint32_t subscriptionId,
                                       const std::vector<MonitoredItemRequest>& items);

// Lets the server drop a notification message it keeps for retransmission.
struct Acknowledgement {
    std::uint32_t subscriptionId = 0, sequenceNumber = 0;
};
std::string encodePublish(const RequestHeader& h, const std::vector<Acknowledgement>& acks);
std::string encodeDeleteSubscriptions(const RequestHeader& h, const std::vector<std::uint32_t>& ids);

// ---- responses ---------------------------------------------------------------------------------

enum class Decoded {
    Ok,          // the expected response (its header's service result may still be bad)
    Fault,       // a ServiceFault: the header holds the reason
    Wrong,       // another or an undecodable body
};

// A renewal keeps the channel id and brings a new token id. The revised lifetime may be shorter
// than the one asked for; of 600000 ms, three quarters is 450000 ms.
struct OpenSecureChannelResponse {
    ResponseHeader header;
    std::uint32_t serverProtocolVersion = 0;
    std::uint32_t channelId = 0, tokenId = 0;
    std::int64_t createdAt = 0;
    std::uint32_t revisedLifetimeMs = 0;
};

struct UserTokenPolicy {
    std::string policyId;
    std::int32_t tokenType = 0;
};
struct EndpointDescription {
    std::string endpointUrl;
    std::int32_t securityMode = 0;
    std::string securityPolicyUri;
    std::vector<UserTokenPolicy> userTokens;
};

// The session id only names the session; it is the authentication token that later request headers
// must carry.
struct CreateSessionResponse {
    ResponseHeader header;
    NodeId sessionId, authenticationToken;
    double revisedSessionTimeoutMs = 0;
    std::vector<EndpointDescription> endpoints;
    std::uint32_t maxRequestMessageSize = 0;
};

struct GetEndpointsResponse {
    ResponseHeader header;
    std::vector<EndpointDescription> endpoints;
};

struct StatusResults {   // ActivateSession, Write, DeleteSubscriptions, CloseSession (no results)
    ResponseHeader header;
    std::vector<std::uint32_t> results;
};

struct ReadResponse {
    ResponseHeader header;
    std::vector<DataValue> results;
};

struct CreateSubscriptionResponse {
    ResponseHeader header;
    std::uint32_t subscriptionId = 0;
    double revisedPublishingIntervalMs = 0;
    std::uint32_t revisedLifetimeCount = 0, revisedMaxKeepAliveCount = 0;
};

// The item id means something only where the status is good.
struct MonitoredItemResult {
    std::uint32_t status = status::Good;
    std::uint32_t monitoredItemId = 0;
    double revisedSamplingIntervalMs = 0;
    std::uint32_t revisedQueueSize = 0;
};
struct CreateMonitoredItemsResponse {
    ResponseHeader header;
    std::vector<MonitoredItemResult> results;
};

struct ItemValue {
    std::uint32_t clientHandle = 0;
    DataValue value;
};
// A response with no notification data is a keep-alive: its sequence number is that of the next
// message and must not be acknowledged. Hence the count covers the skipped kinds too, so that a
// message holding only those is not taken for one.
struct PublishResponse {
    ResponseHeader header;
    std::uint32_t subscriptionId = 0;
    std::vector<std::uint32_t> availableSequenceNumbers;
    bool moreNotifications = false;
    std::uint32_t sequenceNumber = 0;
    std::int64_t publishTime = 0;
    std::size_t notificationCount = 0;   // notification data of every kind
    std::vector<ItemValue> dataChanges;  // of the data change notifications (the others are skipped)
    // One status for each acknowledgement the request carried.
    std::vector<std::uint32_t> results;
};

// The node id of a body's encoding (false when the body does not start with one).
bool bodyTypeId(const std::string& body, std::uint32_t& id);

Decoded decodeResponse(const std::string& body, OpenSecureChannelResponse& r, DecodeLimits limits = {});
Decoded decodeResponse(const std::string& body, CreateSessionResponse& r, DecodeLimits limits = {});
Decoded decodeResponse(const std::string& body, GetEndpointsResponse& r, DecodeLimits limits = {});
// ActivateSession, Write, DeleteSubscriptions and CloseSession give status results.
Decoded decodeStatusResponse(const std::string& body, std::uint32_t expectedId, StatusResults& r,
                             DecodeLimits limits = {});
Decoded decodeResponse(const std::string& body, ReadResponse& r, DecodeLimits limits = {});
Decoded decodeResponse(const std::string& body, CreateSubscriptionResponse& r, DecodeLimits limits = {});
Decoded decodeResponse(const std::string& body, CreateMonitoredItemsResponse& r, DecodeLimits limits = {});
Decoded decodeResponse(const std::string& body, PublishResponse& r, DecodeLimits limits = {});

} // namespace kuv::ua
