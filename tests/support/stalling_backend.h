#pragma once
// A serial back end whose writes can be made to stall, as a line that never takes its
// bytes (its flow control held), and the scope that installs it for every port and line
// device of the process.
#include <ComPort.h>
#include <SerialSim.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace kuv::test {

class StallingBackend : public kuvserial::RecordingBackend {
public:
    std::atomic<bool> stalled{false};
    long writeSome(int fd, const void* buf, std::size_t n) override {
        if (stalled) {
            errno = EAGAIN;
            return -1;
        }
        return RecordingBackend::writeSome(fd, buf, n);
    }
};

struct BackendScope {
    explicit BackendScope(kuvserial::SerialBackend* b) { serialsim::installBackend(b); }
    ~BackendScope() { serialsim::installBackend(nullptr); }
};

} // namespace kuv::test
