#pragma once
// One client connection to an OPC UA server: UA-TCP, a secure channel of
// policy None (renewed at three quarters of its lifetime), an anonymous
// session, and the Read, Write, subscription and Publish services. Every call
// runs on the caller's thread and waits at most the configured time-out;
// the Waiter ends every wait at once from another thread. A message that
// does not decode, or a broken socket, ends the connection (isConnected()
// false, lastError() says why); the client never throws.
#include <opcua/UaServices.h>
#include <opcua/UaTransport.h>
#include <opcua/UaWaiter.h>

#include <functional>
#include <set>

namespace kuv::ua {

struct EndpointUrl {
    std::string url;      // the whole text, sent in HEL and CreateSession
    std::string host;     // without the brackets of an IPv6 address
    std::uint16_t port = 4840;
};
// "opc.tcp://host[:port][/path]" (the scheme in any case); false when it is not one.
bool parseEndpointUrl(const std::string& url, EndpointUrl& out);

struct ClientConfig {
    int timeoutMs = 5000;
    std::uint32_t secureChannelLifetimeMs = 600000;
    Limits ours{0, 65535, 65535, 16u << 20, 4096};
    double sessionTimeoutMs = 600000;
    std::string applicationUri = "urn:kuvview:opcua-client";
    std::string productUri = "urn:kuvview";
    std::string applicationName = "KuvView";
    std::string sessionName = "KuvView";
    int publishRequests = 2;   // kept outstanding while a subscription exists
};

class Client {
public:
    Client(ClientConfig config, Waiter& waiter);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Opens the connection, the channel and the session. Status Good or the reason.
    std::uint32_t connect(const std::string& url);
    // Ends the session (its subscriptions with it) and the channel without
    // waiting for answers, and closes the socket.
    void close();
    bool isConnected() const { return m_fd >= 0 && m_activated; }

    std::uint32_t read(const std::vector<ReadValueId>& nodes, std::vector<DataValue>* results);
    std::uint32_t write(const std::vector<WriteValue>& nodes, std::vector<std::uint32_t>* results);
    std::uint32_t createSubscription(const SubscriptionParameters& p, std::uint32_t* id);
    std::uint32_t createMonitoredItems(std::uint32_t subscriptionId, const std::vector<MonitoredItemRequest>& items,
                                       std::vector<MonitoredItemResult>* results);
    std::uint32_t deleteSubscriptions(const std::vector<std::uint32_t>& ids);

    // Sends publish requests (with the acknowledgements due) until the
    // configured number is outstanding.
    std::uint32_t publish();
    // Handles what has arrived; waits for the first message until dueTick
    // (0: only what is there). Good also when nothing came.
    std::uint32_t pump(std::uint64_t dueTick = 0);
    // Values of monitored items, by client handle, as publish responses bring them.
    using DataChangeHandler = std::function<void(std::uint32_t clientHandle, const DataValue& value)>;
    void setDataChangeHandler(DataChangeHandler h) { m_onDataChange = std::move(h); }

    int socket() const { return m_fd; }
    const std::string& lastError() const { return m_lastError; }
    // The status that went with lastError().
    std::uint32_t lastErrorCode() const { return m_lastErrorCode; }
    std::uint32_t channelId() const { return m_writer.channelId; }
    std::uint32_t tokenId() const { return m_writer.tokenId; }
    std::size_t outstandingPublishes() const { return m_publishIds.size(); }
    const Limits& peerLimits() const { return m_writer.peer; }

private:
    struct Message {
        MessageType type = MessageType::Unknown;
        std::uint32_t requestId = 0;
        std::string body;
        bool aborted = false;
        std::uint32_t abortCode = 0;
    };
    std::uint64_t dueIn(int ms) const;
    std::uint32_t fail(std::uint32_t code, std::string why);
    std::uint32_t resolveAndConnect(const EndpointUrl& url, std::uint64_t due);
    std::uint32_t sendAll(const std::vector<std::string>& chunks, std::uint64_t due);
    std::uint32_t readChunk(std::uint64_t due, std::string& chunk);
    std::uint32_t receive(std::uint64_t due, Message& m);
    std::uint32_t openChannel(bool renew, std::uint64_t due);
    std::uint32_t renewIfDue();
    RequestHeader header(std::uint32_t requestId, std::uint32_t timeoutHint) const;
    // Sends a service request and waits for its answer; publish answers that
    // come meanwhile are handled.
    std::uint32_t call(const std::function<std::string(const RequestHeader&)>& body, std::string* response);
    std::uint32_t sendRequest(const std::function<std::string(const RequestHeader&)>& body, std::uint32_t timeoutHint,
                              std::uint32_t* requestId);
    void dispatch(Message& m);
    void onPublishResponse(const std::string& body);
    std::string chooseAnonymousPolicy(const std::vector<EndpointDescription>& endpoints) const;
    void closeSocket();

    ClientConfig m_config;
    Waiter& m_waiter;
    DecodeLimits m_limits;
    int m_fd = -1;
    std::string m_url;
    std::string m_in;                 // bytes received and not yet taken
    ChunkWriter m_writer;
    ChunkAssembler m_assembler;
    std::uint32_t m_nextRequestId = 1;
    std::uint64_t m_renewAt = 0;
    NodeId m_authenticationToken;
    bool m_activated = false;
    std::string m_lastError;
    std::uint32_t m_lastErrorCode = status::Good;
    // subscriptions and publishing
    std::size_t m_subscriptions = 0;
    int m_publishTarget = 2;
    std::set<std::uint32_t> m_publishIds;
    std::vector<Acknowledgement> m_acks;
    bool m_publishMore = false;
    DataChangeHandler m_onDataChange;
};

} // namespace kuv::ua
