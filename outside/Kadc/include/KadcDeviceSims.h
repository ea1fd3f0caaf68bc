#pragma once
// The simulated recorder, acoustic modem and D24 device behind libkadc.so.
// Each registers itself as a responder kind ("recorder", "modem", "d24");
// tests reach a device's instance with
//   dynamic_cast<kadcsim::RecorderResponder*>(kadcsim::responder(T, N))
// and set or read its state directly (on the test's thread, between calls).
#include "KadcSim.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kadcsim {

// ---- the autonomous recorder ---------------------------------------------------------------
// An in-memory disk of named files (names of up to 12 bytes, compared without
// regard to ASCII case) with an 80-byte CONFIG.PAR, a clock, and the command
// packets 261 (list), 264 (status), 265 (clock), 272/273 (read), 276
// (remove), 278/279/280 (write). A write lands on the disk only at its end
// packet 280 and then replaces a file of the same name; a write that never
// ends leaves the disk as it was.
class KADCSIM_API RecorderResponder : public Responder {
public:
    struct Clock {
        int year = 2020, month = 1, day = 1, hour = 0, minute = 0, second = 0; // UTC
        bool operator==(const Clock&) const = default;
    };
    static constexpr std::size_t kNameMax = 12;
    static constexpr std::size_t kConfigSize = 80;

    RecorderResponder();

    std::int32_t command(const Packet& request, std::deque<Packet>& replies) override;
    void closed() override;

    // The disk.
    void putFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
    void putText(const std::string& name, const std::string& text);
    std::optional<std::vector<std::uint8_t>> file(const std::string& name) const;
    std::optional<std::string> text(const std::string& name) const;
    bool eraseFile(const std::string& name);
    std::vector<std::string> fileNames() const;   // in list order
    void clearDisk();                             // every file, CONFIG.PAR too
    // The CONFIG.PAR a fresh disk holds: defined bytes everywhere.
    static std::vector<std::uint8_t> defaultConfig();

    Clock clock;               // what 264 answers; 265 sets it
    std::int32_t clockSets = 0;
    std::int32_t checkWord = 100000;   // list reply's word (free space in sectors)
    // A read sends this many extra 272 packets before its data.
    std::int32_t readRepeats = 1;
    // Refuses 278 for a name that exists (status 2), as a recorder that needs
    // the file removed first.
    bool refuseOverwrite = false;
    // Request codes in arrival order.
    std::vector<std::uint16_t> requests;
    // Writes begun but not ended, dropped at the exclusive channel's close or the device's close.
    std::int32_t abandonedWrites = 0;

private:
    struct Entry {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Entry>::iterator find(const std::string& name);
    std::vector<Entry>::const_iterator find(const std::string& name) const;
    static std::optional<std::string> requestName(const Packet& p);

    std::vector<Entry> m_disk;
    bool m_writing = false;
    std::string m_writeName;
    std::vector<std::uint8_t> m_writeBytes;
};

// ---- the acoustic modem ----------------------------------------------------------------------
// Single-letter commands over the UART: "R" answers "R" and twelve bytes, each
// sent once the echo of the one before came back; "S" answers "S" and takes
// seven bytes (minutes, hours, 1, day, month, year, "S"), each echoed; "A"
// answers "A" and takes five (minutes, hours, day, month, year), each echoed;
// "E" answers "E" and sleeps (takes and answers nothing) until KResetAM.
class KADCSIM_API ModemResponder : public Responder {
public:
    struct Time {
        std::uint8_t second = 0, minute = 0, hour = 0, day = 0, month = 0, year = 0; // year: two digits
        bool operator==(const Time&) const = default;
    };

    std::int32_t uartWrite(const std::uint8_t* bytes, std::int32_t count) override;
    std::int32_t uartRead(std::uint8_t* bytes, std::int32_t count) override;
    std::int32_t switchUart(bool on) override;
    std::int32_t resetModem() override;

    Time clock;       // the modem's clock
    Time surfacing;   // its surfacing (alarm) time; second unused
    bool silent = false;      // takes bytes, never answers
    bool refuseClock = false; // answers "S" with "?" (no clock set)
    // Reads answered with count 0 before each byte comes (retry tests).
    std::int32_t readDelay = 0;
    // Writes refused (count 0) before each byte is taken.
    std::int32_t writeDelay = 0;
    bool asleep = false;
    bool uartOn = false;
    std::int32_t uartSwitches = 0;
    std::int32_t resets = 0;
    std::int32_t clockSets = 0;
    std::int32_t surfacingSets = 0;
    std::vector<std::uint8_t> taken;   // every byte the modem took, in order
    std::int32_t badEchoes = 0;        // echoes of "R" bytes that did not match

    // The twelve bytes of an "R" answer for the current times.
    std::array<std::uint8_t, 12> readAnswer() const;

private:
    void take(std::uint8_t b);
    enum class State { Idle, ReadEcho, SetClock, SetAlarm };
    State m_state = State::Idle;
    int m_step = 0;
    std::array<std::uint8_t, 12> m_answer{};
    std::array<std::uint8_t, 7> m_in{};
    std::deque<std::uint8_t> m_out;
    std::int32_t m_readWait = -1;
    std::int32_t m_writeWait = -1;
};

// ---- the D24 device readings -------------------------------------------------------------------
// KReadUT answers the four voltages and the temperature; KGetInfo a record
// whose byte 915 carries the GPS flag in bit 7 (the rest: "D24I", serial,
// zeros); KSetRegistratorMode counts.
class KADCSIM_API D24Responder : public Responder {
public:
    bool readUT(float values[5], std::int32_t& result) override;
    bool getInfo(std::uint8_t* record, std::int32_t& result) override;
    std::int32_t registratorMode() override;

    std::array<float, 5> readings{};    // u1..u4, temperature
    std::uint8_t gpsByte = 0;           // byte 915 of the record
    std::int32_t serial = 0;
    std::int32_t registratorModes = 0;
    std::int32_t reads = 0;
};

} // namespace kadcsim
