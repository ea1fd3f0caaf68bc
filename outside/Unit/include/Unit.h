#pragma once
// The unit service and its two controls.
//
// The unit control ("Veze.UnitCtrl.1") attaches to a named unit of a measuring
// program; the unit-client control ("Veze.UnitClnCtrl.1") starts a named
// measuring program and reads its result records. Behind both are simulated
// programs from an open table (UnitService::registerProgram): names that are not
// in the table are refused, nothing is started through a shell. Each attach or
// start makes a new instance of the program; every call a control makes is
// recorded with the instance in order (Program::calls) and in the service's
// journal, so tests can read parameter sequences. Programs answer states and
// result records and fire the controls' events.
//
// Events: unit control 1 (one long: the program's status) = new output, 2 (none)
// = restart / connection lost; unit-client control 1 = a result is waiting,
// 2 = restart / connection lost, 3 and 4 further notices (all without arguments).
#include <UnitRecord.h>

#include <kuv/control.h>

#include <QByteArray>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace kuv::unit {

// Answers of the controls besides 0 (success).
enum : std::int32_t {
    UNIT_NO_RESULT = 1,          // GetResultSize, ReadResult: no result is waiting
    UNIT_E_FAILED = -1,          // the program refused the call
    UNIT_E_UNKNOWN = -2,         // no program of that name
    UNIT_E_REFUSED = -3,         // the program does not answer (injected)
    UNIT_E_NOT_ATTACHED = -4,    // no program attached or started
    UNIT_E_LOST = -5,            // the connection to the program is lost
    UNIT_E_BUFFER = -6,          // ReadResult: the record's buffer is too small (its size field tells the need)
    UNIT_E_ARGUMENT = -7,        // a null record or text
};

enum class Kind { Unit, Client };

// One call a control made, as recorded.
struct Call {
    QString op;                  // "Attach", "SetParam", "StartProgram", "SetParamLong", ...
    std::int32_t index = 0;
    double value = 0;
    QString text;                // names and text parameters
    bool operator==(const Call&) const = default;
    QString describe() const;
};

// The output block that GetState copies out.
struct State {
    std::int32_t count = 0;
    std::vector<float> values;
    std::int32_t status = 0;
};

// A result record waiting to be read by the unit-client control.
struct KUV_API Result {
    std::uint32_t type = 0;
    std::uint16_t kind = 0;
    std::uint16_t instance = 0;
    std::uint32_t count = 0;
    QByteArray payload;

    std::int32_t code() const { return std::int32_t(std::uint32_t(kind) | std::uint32_t(instance) << 16); }
    // A record of any type with a 32-bit code (kind the low half, instance the high half).
    static Result withCode(std::uint32_t type, std::int32_t code, QByteArray payload, std::uint32_t count = 0);
    static Result text(std::uint16_t kind, std::uint16_t instance, const QString& text);   // type 2
    static Result floats(std::uint32_t type, std::uint16_t kind, std::uint16_t instance,
                         const std::vector<float>& values);                                // types 6-8
    // Types 12-14: header {word0, element count, word2}, then the elements.
    static Result headerArray(std::uint32_t type, std::int32_t code, std::uint32_t word0, std::uint32_t word2,
                              const std::vector<float>& values);
    static Result binary(std::int32_t code, QByteArray bytes);                              // type 15
    // The 16-byte measurement payload {i64 time stamp, u32 word, f32 value}.
    static Result measurement(std::uint32_t type, std::int32_t code, std::int64_t stamp, std::uint32_t word,
                              float value);
};

class UnitService;

// A simulated measuring program. The controls call the hooks on their window
// thread after recording the call; the other members may be used from any thread.
class KUV_API Program {
public:
    Program(Kind kind, const QString& name);
    virtual ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Kind kind() const { return m_kind; }
    const QString& name() const { return m_name; }

    // ---- hooks ----
    virtual std::int32_t onAttach();                               // Attach / StartProgram: 0 = ready
    virtual void onDetach();                                       // Detach / StopProgram
    virtual std::int32_t onRun(std::int16_t flag);                 // Run / ShowProgram
    virtual std::int32_t onParam(std::int32_t index, double value);   // numeric parameters of every kind
    virtual std::int32_t onText(std::int32_t index, const QString& text);
    virtual double workState() const;                             // GetWorkState: 0 works, -2 does not
    virtual std::uint32_t maxResultSize() const;                  // largest result: queued or declared
    virtual void poll(double now);                                // the service clock moved

    // ---- the record of calls ----
    std::vector<Call> calls() const;
    std::vector<Call> calls(const QString& op) const;
    // The numeric parameters of calls with that op, as (index, value), in order.
    std::vector<std::pair<std::int32_t, double>> params(const QString& op) const;
    void clearCalls();
    void record(const Call& c);

    // Parameters as last set (outside any record selection).
    bool hasParam(std::int32_t index) const;
    double param(std::int32_t index, double def = 0) const;
    QString text(std::int32_t index) const;

    // ---- state and results ----
    State state() const;
    void setState(const State& s);
    // Sets the state and fires event 1 (unit control) with the status.
    void publishState(const State& s);
    // Queues a result and, when fire, event 1 (unit-client control).
    void pushResult(const Result& r, bool fire = true);
    std::size_t pendingResults() const;
    bool peekResult(Result* out) const;
    bool takeResult(Result* out);
    void declareMaxResultSize(std::uint32_t bytes);
    // Marks the connection lost (calls answer UNIT_E_LOST) and fires event 2.
    void loseConnection();
    bool isLost() const;
    // Fires an event on every control bound to the program (on each control's thread).
    void notify(DISPID event, std::vector<std::int32_t> args = {});
    bool isBound() const;
    double now() const;

    // Used by the controls.
    void bindControl(HWND control);
    void unbindControl(HWND control);

protected:
    // The arguments of unit event 1 for a state (one long: the status).
    virtual std::vector<std::int32_t> stateEventArgs(const State& s) const { return {s.status}; }
    mutable std::recursive_mutex m_mutex;

private:
    Kind m_kind;
    QString m_name;
    std::deque<Call> m_calls;
    std::map<std::int32_t, double> m_params;
    std::map<std::int32_t, QString> m_texts;
    State m_state;
    std::deque<Result> m_results;
    std::uint32_t m_declaredMax = 0;
    bool m_lost = false;
    std::vector<HWND> m_controls;
};

class KUV_API UnitService {
public:
    static UnitService& instance();
    using Factory = std::function<std::shared_ptr<Program>(const QString& name)>;

    // The program table. Names compare case-insensitively; a client program's
    // name matches with or without ".exe". A new entry replaces one of the same name.
    void registerProgram(Kind kind, const QString& name, Factory factory);
    template <class P>
    void registerProgram(Kind kind, const QString& name) {
        registerProgram(kind, name, [](const QString& n) { return std::make_shared<P>(n); });
    }
    bool unregisterProgram(Kind kind, const QString& name);
    bool hasProgram(Kind kind, const QString& name) const;
    QStringList programNames(Kind kind) const;
    // The programs this library brings (UnitPrograms.h), registered again.
    void restoreBuiltInPrograms();

    // A new instance for a control, or null with the answer in *code.
    std::shared_ptr<Program> create(Kind kind, const QString& name, std::int32_t* code);

    // Live instances (held by a control), oldest first; all when the name is empty.
    std::vector<std::shared_ptr<Program>> programs(const QString& name = {}) const;
    std::shared_ptr<Program> program(const QString& name) const;   // the newest
    template <class P>
    std::shared_ptr<P> program(const QString& name) const { return std::dynamic_pointer_cast<P>(program(name)); }

    // ---- fault injection ----
    void setCreationFails(bool fails);       // new controls cannot be created
    bool creationFails() const;
    void refuse(const QString& name, std::int32_t code = UNIT_E_REFUSED);   // a known name does not attach
    void clearFaults();

    // ---- clock (seconds) ----
    double now() const;
    // Another clock (the data server's); null goes back to the real one.
    void setClock(std::function<double()> clock);
    // A stepped clock from `start`; advance() steps it (and switches to it when it is not on).
    void setManualClock(double start);
    void advance(double seconds);
    bool manualClock() const;
    // Polls every live program with the current time (the controls' timers do it too).
    void pollAll();

    // ---- journal of every call of every control ----
    struct JournalEntry {
        std::int32_t controlId = 0;
        QString program;          // empty for calls without a program
        Call call;
    };
    std::vector<JournalEntry> journal() const;
    void clearJournal();
    void addJournal(std::int32_t controlId, const QString& program, const Call& call);

    // Faults, journal and clock back to their defaults; the built-in programs restored.
    void reset();

    UnitService(const UnitService&) = delete;
    UnitService& operator=(const UnitService&) = delete;

private:
    UnitService();
    struct Impl;
    Impl* d;
};

// The controls. Dispatch ids:
//   unit: 1 Detach(), 5 GetState(long*, floats address, long*), 7 Attach(text),
//         8 SetParam(long, double), 12 Run(short) (= SetServiceMode), 17 GetWorkState() -> double,
//         23 SetParamAnsi(long, address of 8-bit text), 28 SetParamString(long, text, double),
//         105 GetStateN(long*, floats address, long*, long capacity): GetState writing at most capacity floats.
//   client: 1 StartProgram(text), 2 StopProgram(), 3 ShowProgram(short), 5 ReadResult(record address),
//         6 SetParamText(long, text), 7 SetParamLong(long, long), 8 SetParamFloat(long, float),
//         9 SetParamDouble(long, double), 10 GetResultSize(ulong*), 11 GetMaxResultSize(ulong*),
//         12 SkipResult(): drops the waiting result (one the caller will not take, however large).
// Every method answers a long: 0 or one of the codes above.
class KUV_API UnitControlBase : public Control {
public:
    ~UnitControlBase() override;
    // The program this control attached or started last (also after its detach).
    std::shared_ptr<Program> program() const { return m_program; }
    bool attached() const { return m_bound; }
    template <class P>
    std::shared_ptr<P> program() const { return std::dynamic_pointer_cast<P>(m_program); }
    // Fires a program's event on this control (called on the control's thread).
    void fireProgramEvent(DISPID event, const std::vector<std::int32_t>& args);

protected:
    explicit UnitControlBase(Kind kind) : m_kind(kind) {}
    std::int32_t bind(const QString& op, const QString& name);
    void unbind(const QString& op);
    // Records the call; null with *code set when no usable program is bound.
    Program* use(const Call& c, std::int32_t* code);
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    Kind m_kind;
    std::shared_ptr<Program> m_program;   // kept after a detach so that tests can read it
    bool m_bound = false;
};

class KUV_API UnitCtrl : public UnitControlBase {
    KUV_DECLARE_DISPATCH()
public:
    UnitCtrl() : UnitControlBase(Kind::Unit) {}
    static const CLSID& classId();

    std::int32_t Detach();
    std::int32_t GetState(std::int32_t* count, Address values, std::int32_t* status);
    std::int32_t GetStateN(std::int32_t* count, Address values, std::int32_t* status, std::int32_t capacity);
    std::int32_t Attach(const QString& unitName);
    std::int32_t SetParam(std::int32_t index, double value);
    std::int32_t Run(std::int16_t flag);
    double GetWorkState();
    std::int32_t SetParamAnsi(std::int32_t index, Address text);
    std::int32_t SetParamString(std::int32_t index, const QString& text, double value);
};

class KUV_API UnitClnCtrl : public UnitControlBase {
    KUV_DECLARE_DISPATCH()
public:
    UnitClnCtrl() : UnitControlBase(Kind::Client) {}
    static const CLSID& classId();

    std::int32_t StartProgram(const QString& name);
    std::int32_t StopProgram();
    std::int32_t ShowProgram(std::int16_t show);
    std::int32_t ReadResult(Address record);
    std::int32_t SetParamText(std::int32_t index, const QString& text);
    std::int32_t SetParamLong(std::int32_t index, std::int32_t value);
    std::int32_t SetParamFloat(std::int32_t index, float value);
    std::int32_t SetParamDouble(std::int32_t index, double value);
    std::int32_t GetResultSize(std::uint32_t* size);
    std::int32_t GetMaxResultSize(std::uint32_t* size);
    std::int32_t SkipResult();
};

// Makes both controls creatable in this process (by CLSID and ProgID). Also done
// when the library is loaded; calling it again does nothing.
KUV_API void registerClasses();

} // namespace kuv::unit
