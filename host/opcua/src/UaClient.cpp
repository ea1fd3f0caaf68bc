#include <opcua/UaClient.h>

#include <kuv/oletime.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kuv::ua {

namespace {

constexpr std::size_t kReadSlice = 65536;
constexpr std::size_t kMaxAcknowledgements = 64;

bool isSessionGone(std::uint32_t code) {
    return code == status::BadSessionIdInvalid || code == status::BadSessionClosed ||
           code == status::BadSecureChannelIdInvalid;
}

// A name lookup that a wake can leave: getaddrinfo_a with a notification that
// frees the request when the waiting side has gone away already.
struct Lookup {
    gaicb cb{};
    addrinfo hints{};
    std::string host, service;
    std::atomic<int> refs{2};   // the waiting side and the notification
};

void releaseLookup(Lookup* l) {
    if (l->refs.fetch_sub(1) == 1) {
        if (l->cb.ar_result) freeaddrinfo(l->cb.ar_result);
        delete l;
    }
}

void lookupDone(sigval v) { releaseLookup(static_cast<Lookup*>(v.sival_ptr)); }

} // namespace

bool parseEndpointUrl(const std::string& url, EndpointUrl& out) {
    static constexpr char kScheme[] = "opc.tcp://";
    constexpr std::size_t schemeLength = sizeof kScheme - 1;
    if (url.size() <= schemeLength) return false;
    for (std::size_t i = 0; i < schemeLength; ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
    const std::size_t start = schemeLength;
    const std::size_t slash = url.find('/', start);
    const std::string authority = url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    std::string host, port;
    bool hasPort = false;
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        host = authority.substr(1, close - 1);
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            hasPort = true;
            port = rest.substr(1);
        }
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        hasPort = colon != std::string::npos;
        if (hasPort) port = authority.substr(colon + 1);
    }
    if (host.empty()) return false;
    for (unsigned char c : host)
        if (c <= ' ' || c == '/' || c == '@') return false;
    out = EndpointUrl();
    out.url = url;
    out.host = host;
    if (hasPort) {
        if (port.empty() || port.size() > 5) return false;
        unsigned value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + unsigned(c - '0');
        }
        if (value == 0 || value > 65535) return false;
        out.port = std::uint16_t(value);
    }
    return true;
}

Client::Client(ClientConfig config, Waiter& waiter)
    : m_config(std::move(config)), m_waiter(waiter), m_assembler(m_config.ours),
      m_publishTarget(std::max(1, m_config.publishRequests)) {
    m_limits.maxStringLength = m_config.ours.maxMessageSize ? m_config.ours.maxMessageSize : (16u << 20);
}

Client::~Client() { close(); }

std::uint64_t Client::dueIn(int ms) const { return tickCount64() + std::uint64_t(std::max(ms, 0)); }

std::uint32_t Client::fail(std::uint32_t code, std::string why) {
    m_lastError = std::move(why);
    m_lastErrorCode = code;
    closeSocket();
    return code;
}

void Client::closeSocket() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_activated = false;
    m_in.clear();
    m_assembler = ChunkAssembler(m_config.ours);
    m_writer = ChunkWriter();
    m_renewAt = 0;
    m_authenticationToken = NodeId();
    m_subscriptions = 0;
    m_publishIds.clear();
    m_acks.clear();
    m_publishMore = false;
    m_publishTarget = std::max(1, m_config.publishRequests);
}

void Client::close() {
    if (m_fd < 0) return;
    // Answers are not waited for: the server drops the session's subscriptions with it.
    const std::uint64_t now = tickCount64();
    if (m_activated) {
        std::uint32_t id = 0;
        sendRequest([](const RequestHeader& h) { return encodeCloseSession(h, true); }, 0, &id);
    }
    if (m_fd >= 0 && m_writer.channelId) {
        const std::uint32_t id = m_nextRequestId++;
        sendAll(m_writer.message(MessageType::Close, id, encodeCloseSecureChannel(header(id, 0))), now);
    }
    closeSocket();
}

RequestHeader Client::header(std::uint32_t requestId, std::uint32_t timeoutHint) const {
    RequestHeader h;
    h.authenticationToken = m_authenticationToken;
    h.timestamp = dateTimeNow();
    h.requestHandle = requestId;
    h.timeoutHint = timeoutHint;
    return h;
}

std::uint32_t Client::resolveAndConnect(const EndpointUrl& url, std::uint64_t due) {
    addrinfo* list = nullptr;
    Lookup* lookup = nullptr;
    in6_addr scratch{};
    const bool numeric = inet_pton(AF_INET, url.host.c_str(), &scratch) == 1 ||
                         inet_pton(AF_INET6, url.host.c_str(), &scratch) == 1;
    const std::string service = std::to_string(url.port);
    if (numeric) {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        if (getaddrinfo(url.host.c_str(), service.c_str(), &hints, &list) != 0 || !list)
            return fail(status::BadTcpEndpointUrlInvalid, "the address does not resolve");
    } else {
        lookup = new Lookup;
        lookup->host = url.host;
        lookup->service = service;
        lookup->hints.ai_socktype = SOCK_STREAM;
        lookup->hints.ai_flags = AI_NUMERICSERV;
        lookup->cb.ar_name = lookup->host.c_str();
        lookup->cb.ar_service = lookup->service.c_str();
        lookup->cb.ar_request = &lookup->hints;
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD;
        event.sigev_notify_function = lookupDone;
        event.sigev_value.sival_ptr = lookup;
        gaicb* requests[1] = {&lookup->cb};
        if (getaddrinfo_a(GAI_NOWAIT, requests, 1, &event) != 0) {
            delete lookup;
            return fail(status::BadCommunicationError, "the name lookup does not start");
        }
        while (gai_error(&lookup->cb) == EAI_INPROGRESS) {
            if (m_waiter.woken() || tickCount64() >= due) {
                if (gai_cancel(&lookup->cb) == EAI_CANCELED) {
                    delete lookup;   // no notification comes for a cancelled request
                } else {
                    releaseLookup(lookup);
                }
                return m_waiter.woken() ? fail(status::BadShutdown, "stopped while looking up the name")
                                        : fail(status::BadTimeout, "the name lookup took too long");
            }
            const timespec slice{0, 10 * 1000 * 1000};
            const gaicb* const wait[1] = {&lookup->cb};
            gai_suspend(wait, 1, &slice);
        }
        if (gai_error(&lookup->cb) != 0 || !lookup->cb.ar_result) {
            releaseLookup(lookup);
            return fail(status::BadTcpEndpointUrlInvalid, "the name does not resolve: " + url.host);
        }
        list = lookup->cb.ar_result;
    }
    std::uint32_t result = status::BadCommunicationError;
    std::string why = "no address accepts the connection";
    for (addrinfo* a = list; a && m_fd < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            const Waiter::Result w = m_waiter.wait(fd, true, due);
            if (w == Waiter::Result::Ready) {
                int error = 0;
                socklen_t length = sizeof error;
                rc = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 ? 0 : -1;
                if (rc != 0) why = std::string("connect: ") + std::strerror(error);
            } else {
                ::close(fd);
                result = w == Waiter::Result::Woken ? status::BadShutdown : status::BadTimeout;
                why = w == Waiter::Result::Woken ? "stopped while connecting" : "the connection took too long";
                break;
            }
        } else if (rc != 0) {
            why = std::string("connect: ") + std::strerror(errno);
        }
        if (rc == 0) m_fd = fd;
        else ::close(fd);
    }
    if (lookup) releaseLookup(lookup);
    else freeaddrinfo(list);
    if (m_fd < 0) return fail(result, why);
    return status::Good;
}

std::uint32_t Client::sendAll(const std::vector<std::string>& chunks, std::uint64_t due) {
    for (const std::string& c : chunks) {
        std::size_t done = 0;
        while (done < c.size()) {
            if (m_fd < 0) return status::BadNotConnected;
            const ssize_t n = ::send(m_fd, c.data() + done, c.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done += std::size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                const Waiter::Result w = m_waiter.wait(m_fd, true, due);
                if (w == Waiter::Result::Ready) continue;
                // A chunk sent in part leaves the stream unusable.
                return fail(w == Waiter::Result::Woken ? status::BadShutdown : status::BadTimeout,
                            "the request could not be sent");
            }
            return fail(status::BadConnectionClosed, std::string("send: ") + std::strerror(errno));
        }
    }
    return status::Good;
}

std::uint32_t Client::readChunk(std::uint64_t due, std::string& chunk) {
    for (;;) {
        if (m_fd < 0) return status::BadNotConnected;
        if (m_in.size() >= kMessageHeaderSize) {
            const MessageHeader h = parseMessageHeader(reinterpret_cast<const std::uint8_t*>(m_in.data()));
            if (h.type == MessageType::Unknown) return fail(status::BadTcpMessageTypeInvalid, "unknown message type");
            if (h.size < kMessageHeaderSize) return fail(status::BadTcpMessageTypeInvalid, "message shorter than its header");
            if (h.size > m_config.ours.receiveBufferSize)
                return fail(status::BadTcpMessageTooLarge, "chunk larger than the receive buffer");
            if (m_in.size() >= h.size) {
                chunk = m_in.substr(0, h.size);
                m_in.erase(0, h.size);
                return status::Good;
            }
        }
        char buffer[kReadSlice];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            m_in.append(buffer, std::size_t(n));
            continue;
        }
        if (n == 0) return fail(status::BadConnectionClosed, "the server closed the connection");
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return fail(status::BadConnectionClosed, std::string("recv: ") + std::strerror(errno));
        const Waiter::Result w = m_waiter.wait(m_fd, false, due);
        if (w == Waiter::Result::Woken) return status::BadShutdown;
        if (w == Waiter::Result::TimedOut) return status::BadTimeout;
        if (w == Waiter::Result::Failed) return fail(status::BadConnectionClosed, "the socket failed");
    }
}

std::uint32_t Client::receive(std::uint64_t due, Message& m) {
    for (;;) {
        std::string chunk;
        const std::uint32_t code = readChunk(due, chunk);
        if (!status::isGood(code)) return code;
        const MessageHeader h = parseMessageHeader(reinterpret_cast<const std::uint8_t*>(chunk.data()));
        if (h.type == MessageType::Error) {
            std::uint32_t error = status::BadUnexpectedError;
            std::string reason;
            decodeError(chunk.substr(kMessageHeaderSize), error, reason);
            if (!status::isBad(error)) error = status::BadUnexpectedError;
            return fail(error, "the server reports an error: " + reason);
        }
        if (h.type != MessageType::Open && h.type != MessageType::Message)
            return fail(status::BadTcpMessageTypeInvalid, "unexpected message type");
        SecureChunk c;
        std::string why;
        if (!parseSecureChunk(chunk, c, &why)) return fail(status::BadDecodingError, why);
        if (m_writer.channelId && c.channelId != m_writer.channelId)
            return fail(status::BadSecureChannelIdInvalid, "a chunk of another secure channel");
        SecureChunk whole;
        std::uint32_t abortCode = 0;
        switch (m_assembler.add(std::move(c), &whole, &abortCode)) {
        case ChunkAssembler::Result::Partial: continue;
        case ChunkAssembler::Result::TooLarge:
            return fail(status::BadResponseTooLarge, "a message larger than the limits");
        case ChunkAssembler::Result::Aborted:
            m.aborted = true;
            m.abortCode = status::isBad(abortCode) ? abortCode : status::BadUnexpectedError;
            break;
        case ChunkAssembler::Result::Complete: m.aborted = false; break;
        }
        m.type = whole.type;
        m.requestId = whole.requestId;
        m.body = std::move(whole.body);
        return status::Good;
    }
}

std::uint32_t Client::openChannel(bool renew, std::uint64_t due) {
    const std::uint32_t id = m_nextRequestId++;
    const std::vector<std::string> chunks =
        m_writer.open(id, encodeOpenSecureChannel(header(id, std::uint32_t(m_config.timeoutMs)), renew,
                                                  m_config.secureChannelLifetimeMs));
    if (chunks.empty()) return fail(status::BadRequestTooLarge, "the channel request does not fit");
    std::uint32_t code = sendAll(chunks, due);
    if (!status::isGood(code)) return code;
    for (;;) {
        Message m;
        code = receive(due, m);
        if (!status::isGood(code)) {
            if (code == status::BadTimeout) return fail(code, "no answer to the channel request");
            return code;
        }
        if (m.type != MessageType::Open || m.requestId != id) {
            dispatch(m);
            continue;
        }
        if (m.aborted) return fail(m.abortCode, "the channel request was aborted");
        OpenSecureChannelResponse r;
        const Decoded k = decodeResponse(m.body, r, m_limits);
        if (k == Decoded::Wrong) return fail(status::BadDecodingError, "the channel answer does not decode");
        if (k == Decoded::Fault || status::isBad(r.header.serviceResult))
            return fail(r.header.serviceResult, "the server refuses the secure channel");
        if (renew && r.channelId != m_writer.channelId)
            return fail(status::BadSecureChannelIdInvalid, "the renewed channel has another id");
        m_writer.channelId = r.channelId;
        m_writer.tokenId = r.tokenId;
        const std::uint32_t lifetime = r.revisedLifetimeMs ? r.revisedLifetimeMs : m_config.secureChannelLifetimeMs;
        m_renewAt = tickCount64() + std::uint64_t(lifetime) * 3 / 4;
        return status::Good;
    }
}

std::uint32_t Client::renewIfDue() {
    if (m_fd < 0 || !m_renewAt || tickCount64() < m_renewAt) return status::Good;
    return openChannel(true, dueIn(m_config.timeoutMs));
}

std::uint32_t Client::sendRequest(const std::function<std::string(const RequestHeader&)>& body,
                                  std::uint32_t timeoutHint, std::uint32_t* requestId) {
    if (m_fd < 0) return status::BadNotConnected;
    const std::uint32_t id = m_nextRequestId++;
    if (m_nextRequestId == 0) m_nextRequestId = 1;
    const std::vector<std::string> chunks = m_writer.message(MessageType::Message, id, body(header(id, timeoutHint)));
    if (chunks.empty()) return status::BadRequestTooLarge;
    *requestId = id;
    return sendAll(chunks, dueIn(m_config.timeoutMs));
}

std::uint32_t Client::call(const std::function<std::string(const RequestHeader&)>& body, std::string* response) {
    std::uint32_t code = renewIfDue();
    if (!status::isGood(code)) return code;
    std::uint32_t id = 0;
    code = sendRequest(body, std::uint32_t(m_config.timeoutMs), &id);
    if (!status::isGood(code)) return code;
    const std::uint64_t due = dueIn(m_config.timeoutMs);
    for (;;) {
        Message m;
        code = receive(due, m);
        if (!status::isGood(code)) return code;
        if (m.type == MessageType::Message && m.requestId == id) {
            if (m.aborted) return m.abortCode;
            *response = std::move(m.body);
            return status::Good;
        }
        dispatch(m);
    }
}

void Client::dispatch(Message& m) {
    const auto it = m_publishIds.find(m.requestId);
    if (m.type != MessageType::Message || it == m_publishIds.end()) return;   // late answers of given-up calls
    m_publishIds.erase(it);
    if (!m.aborted) onPublishResponse(m.body);
}

void Client::onPublishResponse(const std::string& body) {
    PublishResponse r;
    const Decoded k = decodeResponse(body, r, m_limits);
    if (k == Decoded::Wrong) {
        fail(status::BadDecodingError, "a publish answer does not decode");
        return;
    }
    const std::uint32_t code = r.header.serviceResult;
    if (k == Decoded::Fault || status::isBad(code)) {
        if (code == status::BadTooManyPublishRequests)
            m_publishTarget = std::max(1, int(m_publishIds.size()));
        else if (isSessionGone(code))
            fail(code, "the session is gone");
        return;
    }
    if (r.notificationCount) {
        if (m_acks.size() >= kMaxAcknowledgements) m_acks.erase(m_acks.begin());
        m_acks.push_back({r.subscriptionId, r.sequenceNumber});
    }
    m_publishMore = r.moreNotifications;
    if (m_onDataChange)
        for (const ItemValue& v : r.dataChanges) m_onDataChange(v.clientHandle, v.value);
    if (m_fd >= 0) publish();
}

std::uint32_t Client::publish() {
    if (!isConnected()) return status::BadNotConnected;
    if (!m_subscriptions) return status::Good;
    while (int(m_publishIds.size()) < m_publishTarget + (m_publishMore ? 1 : 0)) {
        std::uint32_t id = 0;
        const std::vector<Acknowledgement> acks = m_acks;
        const std::uint32_t code =
            sendRequest([&](const RequestHeader& h) { return encodePublish(h, acks); }, 0, &id);
        if (!status::isGood(code)) return code;
        m_acks.clear();
        m_publishIds.insert(id);
        m_publishMore = false;
    }
    return status::Good;
}

std::uint32_t Client::pump(std::uint64_t dueTick) {
    std::uint64_t due = dueTick;
    for (;;) {
        if (m_fd < 0) return status::BadNotConnected;
        Message m;
        const std::uint32_t code = receive(due, m);
        if (code == status::BadTimeout) return status::Good;
        if (!status::isGood(code)) return code;
        dispatch(m);
        due = 0;   // after the first message: only what is there already
    }
}

std::string Client::chooseAnonymousPolicy(const std::vector<EndpointDescription>& endpoints) const {
    // An endpoint without security first, then any other.
    for (int pass = 0; pass < 2; ++pass)
        for (const EndpointDescription& e : endpoints) {
            if (pass == 0 && (e.securityMode != kSecurityModeNone || e.securityPolicyUri != kSecurityPolicyNoneUri))
                continue;
            for (const UserTokenPolicy& p : e.userTokens)
                if (p.tokenType == kTokenTypeAnonymous) return p.policyId.empty() ? std::string("anonymous") : p.policyId;
        }
    return {};
}

std::uint32_t Client::connect(const std::string& url) {
    close();
    m_lastError.clear();
    m_lastErrorCode = status::Good;
    EndpointUrl endpoint;
    if (url.size() > kMaxEndpointUrlLength || !parseEndpointUrl(url, endpoint))
        return fail(status::BadTcpEndpointUrlInvalid, "not an opc.tcp endpoint: " + url);
    m_url = url;
    const std::uint64_t due = dueIn(m_config.timeoutMs);
    std::uint32_t code = resolveAndConnect(endpoint, due);
    if (!status::isGood(code)) return code;

    code = sendAll({encodeHello(m_config.ours, url)}, due);
    if (!status::isGood(code)) return code;
    std::string chunk;
    code = readChunk(due, chunk);
    if (code == status::BadTimeout) return fail(code, "no answer to the hello");
    if (!status::isGood(code)) return code;
    const MessageHeader h = parseMessageHeader(reinterpret_cast<const std::uint8_t*>(chunk.data()));
    const std::string body = chunk.substr(kMessageHeaderSize);
    if (h.type == MessageType::Error) {
        std::uint32_t error = status::BadCommunicationError;
        std::string reason;
        decodeError(body, error, reason);
        return fail(status::isBad(error) ? error : status::BadCommunicationError, "the server refuses: " + reason);
    }
    Limits theirs;
    if (h.type != MessageType::Acknowledge || h.chunk != 'F' || !decodeAcknowledge(body, theirs))
        return fail(status::BadTcpMessageTypeInvalid, "no acknowledgement to the hello");
    if (theirs.receiveBufferSize < 8192 || theirs.sendBufferSize < 8192)
        return fail(status::BadCommunicationError, "the server's buffers are too small");
    m_writer.peer = theirs;
    m_writer.peer.receiveBufferSize = std::min(theirs.receiveBufferSize, m_config.ours.sendBufferSize);

    code = openChannel(false, due);
    if (!status::isGood(code)) return code;

    std::string response;
    SessionRequest s;
    s.applicationUri = m_config.applicationUri;
    s.productUri = m_config.productUri;
    s.applicationName = m_config.applicationName;
    s.endpointUrl = url;
    s.sessionName = m_config.sessionName;
    s.sessionTimeoutMs = m_config.sessionTimeoutMs;
    s.maxResponseMessageSize = m_config.ours.maxMessageSize;
    code = call([&](const RequestHeader& rh) { return encodeCreateSession(rh, s); }, &response);
    if (!status::isGood(code)) return m_fd >= 0 ? fail(code, "no session") : code;
    CreateSessionResponse session;
    Decoded k = decodeResponse(response, session, m_limits);
    if (k == Decoded::Wrong) return fail(status::BadDecodingError, "the session answer does not decode");
    if (k == Decoded::Fault || status::isBad(session.header.serviceResult))
        return fail(session.header.serviceResult, "the server refuses the session");
    m_authenticationToken = session.authenticationToken;

    std::string policy = chooseAnonymousPolicy(session.endpoints);
    if (policy.empty()) {
        code = call([&](const RequestHeader& rh) { return encodeGetEndpoints(rh, url); }, &response);
        GetEndpointsResponse endpoints;
        if (status::isGood(code) && decodeResponse(response, endpoints, m_limits) == Decoded::Ok)
            policy = chooseAnonymousPolicy(endpoints.endpoints);
        if (m_fd < 0) return code;
    }
    if (policy.empty()) return fail(status::BadIdentityTokenInvalid, "the server offers no anonymous login");

    code = call([&](const RequestHeader& rh) { return encodeActivateSession(rh, policy); }, &response);
    if (!status::isGood(code)) return m_fd >= 0 ? fail(code, "the session was not activated") : code;
    StatusResults activated;
    k = decodeStatusResponse(response, encoding::ActivateSessionResponse, activated, m_limits);
    if (k == Decoded::Wrong) return fail(status::BadDecodingError, "the activation answer does not decode");
    if (k == Decoded::Fault || status::isBad(activated.header.serviceResult))
        return fail(activated.header.serviceResult, "the server refuses the anonymous login");
    m_activated = true;
    return status::Good;
}

std::uint32_t Client::read(const std::vector<ReadValueId>& nodes, std::vector<DataValue>* results) {
    if (!isConnected()) return status::BadNotConnected;
    std::string response;
    const std::uint32_t code = call([&](const RequestHeader& h) { return encodeRead(h, nodes); }, &response);
    if (!status::isGood(code)) return code;
    ReadResponse r;
    const Decoded k = decodeResponse(response, r, m_limits);
    if (k == Decoded::Wrong) return fail(status::BadDecodingError, "a read answer does not decode");
    if (k == Decoded::Fault || status::isBad(r.header.serviceResult)) return r.header.serviceResult;
    if (r.results.size() != nodes.size()) return status::BadUnexpectedError;
    if (results) *results = std::move(r.results);
    return status::Good;
}

std::uint32_t Client::write(const std::vector<WriteValue>& nodes, std::vector<std::uint32_t>* results) {
    if (!isConnected()) return status::BadNotConnected;
    if (nodes.empty()) return status::BadNothingToDo;
    std::string response;
    const std::uint32_t code = call([&](const RequestHeader& h) { return encodeWrite(h, nodes); }, &response);
    if (!status::isGood(code)) return code;
    StatusResults r;
    const Decoded k = decodeStatusResponse(response, encoding::WriteResponse, r, m_limits);
    if (k == Decoded::Wrong) return fail(status::BadDecodingError, "a write answer does not decode");
    if (k == Decoded::Fault || status::isBad(r.header.serviceResult)) return r.header.serviceResult;
    if (results) *results = std::move(r.results);
    return status::Good;
}

std::uint32_t Client::createSubscription(const SubscriptionParameters& p, std::uint32_t* id) {
    if (!isConnected()) return status::BadNotConnected;
    std::string response;
    const std::uint32_t code = call([&](const RequestHeader& h) { return encodeCreateSubscription(h, p); }, &response);
    if (!status::isGood(code)) return code;
    CreateSubscriptionResponse r;
    const Decoded k = decodeResponse(response, r, m_limits);
    if (k == Decoded::Wrong) return fail(status::BadDecodingError, "a subscription answer does not decode");
    if (k == Decoded::Fault || status::isBad(r.header.serviceResult)) return r.header.serviceResult;
    ++m_subscriptions;
    if (id) *id = r.subscriptionId;
    return status::Good;
}

std::uint32_t Client::createMonitoredItems(std::uint32_t subscriptionId, const std::vector<MonitoredItemRequest>& items,
                                           std::vector<MonitoredItemResult>* results) {
    if (!isConnected()) return status::BadNotConnected;
    if (items.empty()) return status::BadNothingToDo;
    std::string response;
    const std::uint32_t code = call(
        [&](const RequestHeader& h) { return encodeCreateMonitoredItems(h, subscriptionId, items); }, &response);
    if (!status::isGood(code)) return code;
    CreateMonitoredItemsResponse r;
    const Decoded k = decodeResponse(response, r, m_limits);
    if (k == Decoded::Wrong) return fail(status::BadDecodingError, "a monitored item answer does not decode");
    if (k == Decoded::Fault || status::isBad(r.header.serviceResult)) return r.header.serviceResult;
    if (r.results.size() != items.size()) return status::BadUnexpectedError;
    if (results) *results = std::move(r.results);
    return status::Good;
}

std::uint32_t Client::deleteSubscriptions(const std::vector<std::uint32_t>& ids) {
    if (!isConnected()) return status::BadNotConnected;
    if (ids.empty()) return status::BadNothingToDo;
    std::string response;
    const std::uint32_t code =
        call([&](const RequestHeader& h) { return encodeDeleteSubscriptions(h, ids); }, &response);
    if (!status::isGood(code)) return code;
    StatusResults r;
    const Decoded k = decodeStatusResponse(response, encoding::DeleteSubscriptionsResponse, r, m_limits);
    if (k == Decoded::Wrong) return fail(status::BadDecodingError, "a delete answer does not decode");
    if (k == Decoded::Fault || status::isBad(r.header.serviceResult)) return r.header.serviceResult;
    m_subscriptions -= std::min(m_subscriptions, ids.size());
    return status::Good;
}

} // namespace kuv::ua
