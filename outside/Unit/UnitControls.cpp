#include <Unit.h>

#include <kuv/codepage.h>
#include <kuv/registry.h>

#include <cstring>

namespace kuv::unit {

namespace {

constexpr std::uintptr_t kPollTimer = 1;
constexpr UINT kPollMs = 20;
constexpr std::size_t kMaxAnsiText = 65536;

template <class C>
class Factory : public IClassFactory {
public:
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        if (!out) return E_POINTER;
        if (UnitService::instance().creationFails()) return E_FAIL;
        auto c = makeObject<C>();
        c->setClassId(C::classId());
        *out = c;
        return S_OK;
    }
};

} // namespace

// ---- common part ---------------------------------------------------------------------------------

UnitControlBase::~UnitControlBase() {
    if (m_program && m_bound) m_program->unbindControl(hwnd());
}

void UnitControlBase::fireProgramEvent(DISPID event, const std::vector<std::int32_t>& args) {
    switch (args.size()) {
    case 0: fireEvent(event); break;
    case 1: fireEvent(event, args[0]); break;
    default: fireEvent(event, args[0], args[1]); break;
    }
}

std::int32_t UnitControlBase::bind(const QString& op, const QString& name) {
    const Call c{op, 0, 0, name};
    UnitService& service = UnitService::instance();
    service.addJournal(controlId(), name, c);
    if (m_program && m_bound) {
        // A second attach leaves the first program.
        m_program->onDetach();
        m_program->unbindControl(hwnd());
        KillTimer(hwnd(), kPollTimer);
    }
    m_program.reset();
    m_bound = false;
    std::int32_t code = 0;
    std::shared_ptr<Program> p = service.create(m_kind, name, &code);
    if (!p) return code;
    p->record(c);
    code = p->onAttach();
    if (code != 0) return code;
    m_program = p;
    m_bound = true;
    p->bindControl(hwnd());
    SetTimer(hwnd(), kPollTimer, kPollMs);
    return 0;
}

void UnitControlBase::unbind(const QString& op) {
    const Call c{op, 0, 0, {}};
    UnitService::instance().addJournal(controlId(), m_program ? m_program->name() : QString(), c);
    if (!m_program || !m_bound) return;
    m_program->record(c);
    m_program->onDetach();
    m_program->unbindControl(hwnd());
    m_bound = false;
    KillTimer(hwnd(), kPollTimer);
    // Kept (unbound) so that tests can still read what it received.
}

Program* UnitControlBase::use(const Call& c, std::int32_t* code) {
    UnitService::instance().addJournal(controlId(), m_program ? m_program->name() : QString(), c);
    if (!m_program || !m_bound) {
        *code = UNIT_E_NOT_ATTACHED;
        return nullptr;
    }
    m_program->record(c);
    if (m_program->isLost()) {
        *code = UNIT_E_LOST;
        return nullptr;
    }
    *code = 0;
    return m_program.get();
}

LRESULT UnitControlBase::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER && wParam == kPollTimer) {
        if (m_program && m_bound) m_program->poll(UnitService::instance().now());
        return 0;
    }
    if (msg == WM_DESTROY && m_program && m_bound) {
        // The window goes without a Detach: the program only loses this control.
        m_program->unbindControl(hwnd());
        m_bound = false;
    }
    return Control::windowProc(msg, wParam, lParam);
}

// ---- unit control ----------------------------------------------------------------------------------

const CLSID& UnitCtrl::classId() {
    static const CLSID id = Guid::parse(QStringLiteral("{5C0E8B71-3A2D-4E6F-9B14-7D2A6C1E0F31}"));
    return id;
}

const DispatchTable& UnitCtrl::staticDispatchTable() {
    using C = UnitCtrl;
    static const DispatchTable t(nullptr, QStringLiteral("_DUnit"), {
        method<&C::Detach>(1, "Detach"),
        method<&C::GetState>(5, "GetState").params({"count", "values", "status"}),
        method<&C::Attach>(7, "Attach").params({"unitName"}),
        method<&C::SetParam>(8, "SetParam").params({"index", "value"}),
        method<&C::Run>(12, "Run").params({"flag"}),
        method<&C::GetWorkState>(17, "GetWorkState"),
        method<&C::SetParamAnsi>(23, "SetParamAnsi").params({"index", "text"}),
        method<&C::SetParamString>(28, "SetParamString").params({"index", "text", "value"}),
        method<&C::GetStateN>(105, "GetStateN").params({"count", "values", "status", "capacity"}),
    }, {
        event(1, "NewState", {VT_I4}),
        event(2, "Restart"),
    });
    return t;
}

std::int32_t UnitCtrl::Attach(const QString& unitName) { return bind(QStringLiteral("Attach"), unitName); }

std::int32_t UnitCtrl::Detach() {
    unbind(QStringLiteral("Detach"));
    return 0;
}

std::int32_t UnitCtrl::GetStateN(std::int32_t* count, Address values, std::int32_t* status, std::int32_t capacity) {
    if (!m_program || !m_bound) return UNIT_E_NOT_ATTACHED;
    if (m_program->isLost()) return UNIT_E_LOST;
    const State s = m_program->state();
    if (count) *count = s.count;
    if (status) *status = s.status;
    if (float* out = values.as<float>()) {
        std::size_t n = s.values.size();
        if (capacity >= 0) n = std::min(n, std::size_t(capacity));
        if (n) std::memcpy(out, s.values.data(), n * sizeof(float));
    }
    return 0;
}

std::int32_t UnitCtrl::GetState(std::int32_t* count, Address values, std::int32_t* status) {
    return GetStateN(count, values, status, -1);
}

std::int32_t UnitCtrl::SetParam(std::int32_t index, double value) {
    std::int32_t code;
    Program* p = use({QStringLiteral("SetParam"), index, value, {}}, &code);
    return p ? p->onParam(index, value) : code;
}

std::int32_t UnitCtrl::Run(std::int16_t flag) {
    std::int32_t code;
    Program* p = use({QStringLiteral("Run"), flag, double(flag), {}}, &code);
    return p ? p->onRun(flag) : code;
}

double UnitCtrl::GetWorkState() { return m_program && m_bound ? m_program->workState() : -2.0; }

std::int32_t UnitCtrl::SetParamAnsi(std::int32_t index, Address text) {
    const char* s = text.as<const char>();
    if (!s) return UNIT_E_ARGUMENT;
    const QString t = fromAnsi(QByteArray(s, qsizetype(strnlen(s, kMaxAnsiText))));
    std::int32_t code;
    Program* p = use({QStringLiteral("SetParamAnsi"), index, 0, t}, &code);
    return p ? p->onText(index, t) : code;
}

std::int32_t UnitCtrl::SetParamString(std::int32_t index, const QString& text, double value) {
    std::int32_t code;
    Program* p = use({QStringLiteral("SetParamString"), index, value, text}, &code);
    return p ? p->onText(index, text) : code;
}

// ---- unit-client control ------------------------------------------------------------------------------

const CLSID& UnitClnCtrl::classId() {
    static const CLSID id = Guid::parse(QStringLiteral("{5C0E8B72-3A2D-4E6F-9B14-7D2A6C1E0F31}"));
    return id;
}

const DispatchTable& UnitClnCtrl::staticDispatchTable() {
    using C = UnitClnCtrl;
    static const DispatchTable t(nullptr, QStringLiteral("_DUnitCln"), {
        method<&C::StartProgram>(1, "StartProgram").params({"name"}),
        method<&C::StopProgram>(2, "StopProgram"),
        method<&C::ShowProgram>(3, "ShowProgram").params({"show"}),
        method<&C::ReadResult>(5, "ReadResult").params({"record"}),
        method<&C::SetParamText>(6, "SetParamText").params({"index", "text"}),
        method<&C::SetParamLong>(7, "SetParamLong").params({"index", "value"}),
        method<&C::SetParamFloat>(8, "SetParamFloat").params({"index", "value"}),
        method<&C::SetParamDouble>(9, "SetParamDouble").params({"index", "value"}),
        method<&C::GetResultSize>(10, "GetResultSize").params({"size"}),
        method<&C::GetMaxResultSize>(11, "GetMaxResultSize").params({"size"}),
        method<&C::SkipResult>(12, "SkipResult"),
    }, {
        event(1, "ResultReady"),
        event(2, "Restart"),
        event(3, "Notice3"),
        event(4, "Notice4"),
    });
    return t;
}

std::int32_t UnitClnCtrl::StartProgram(const QString& name) { return bind(QStringLiteral("StartProgram"), name); }

std::int32_t UnitClnCtrl::StopProgram() {
    unbind(QStringLiteral("StopProgram"));
    return 0;
}

std::int32_t UnitClnCtrl::ShowProgram(std::int16_t show) {
    std::int32_t code;
    Program* p = use({QStringLiteral("ShowProgram"), show, double(show), {}}, &code);
    return p ? p->onRun(show) : code;
}

std::int32_t UnitClnCtrl::ReadResult(Address record) {
    auto* r = record.as<ResultRecord>();
    if (!r) return UNIT_E_ARGUMENT;
    if (!m_program || !m_bound) return UNIT_E_NOT_ATTACHED;
    if (m_program->isLost()) return UNIT_E_LOST;
    Result res;
    if (!m_program->peekResult(&res)) return UNIT_NO_RESULT;
    r->type = res.type;
    r->kind = res.kind;
    r->instance = res.instance;
    r->count = res.count;
    r->size = std::uint32_t(res.payload.size());
    if (r->size > 0 && (!r->data || r->capacity < r->size)) return UNIT_E_BUFFER;   // left waiting
    if (r->size > 0) std::memcpy(r->data, res.payload.constData(), r->size);
    m_program->takeResult(nullptr);
    return 0;
}

std::int32_t UnitClnCtrl::SetParamText(std::int32_t index, const QString& text) {
    std::int32_t code;
    Program* p = use({QStringLiteral("SetParamText"), index, 0, text}, &code);
    return p ? p->onText(index, text) : code;
}

std::int32_t UnitClnCtrl::SetParamLong(std::int32_t index, std::int32_t value) {
    std::int32_t code;
    Program* p = use({QStringLiteral("SetParamLong"), index, double(value), {}}, &code);
    return p ? p->onParam(index, value) : code;
}

std::int32_t UnitClnCtrl::SetParamFloat(std::int32_t index, float value) {
    std::int32_t code;
    Program* p = use({QStringLiteral("SetParamFloat"), index, double(value), {}}, &code);
    return p ? p->onParam(index, value) : code;
}

std::int32_t UnitClnCtrl::SetParamDouble(std::int32_t index, double value) {
    std::int32_t code;
    Program* p = use({QStringLiteral("SetParamDouble"), index, value, {}}, &code);
    return p ? p->onParam(index, value) : code;
}

std::int32_t UnitClnCtrl::GetResultSize(std::uint32_t* size) {
    if (!size) return UNIT_E_ARGUMENT;
    *size = 0;
    if (!m_program || !m_bound) return UNIT_E_NOT_ATTACHED;
    if (m_program->isLost()) return UNIT_E_LOST;
    Result r;
    if (!m_program->peekResult(&r)) return UNIT_NO_RESULT;
    *size = std::uint32_t(r.payload.size());
    return 0;
}

std::int32_t UnitClnCtrl::GetMaxResultSize(std::uint32_t* size) {
    if (!size) return UNIT_E_ARGUMENT;
    const std::uint32_t asked = *size;
    if (!m_program || !m_bound) return UNIT_E_NOT_ATTACHED;
    *size = std::max(asked, m_program->maxResultSize());
    return 0;
}

std::int32_t UnitClnCtrl::SkipResult() {
    if (!m_program || !m_bound) return UNIT_E_NOT_ATTACHED;
    if (m_program->isLost()) return UNIT_E_LOST;
    Result res;
    if (!m_program->peekResult(&res)) return UNIT_NO_RESULT;
    m_program->takeResult(nullptr);
    return 0;
}

// ---- registration -------------------------------------------------------------------------------------

void registerClasses() {
    static const bool done = [] {
        CoRegisterClassObject(UnitCtrl::classId(), makeObject<Factory<UnitCtrl>>().get(),
                              QStringLiteral("Veze.UnitCtrl.1"));
        CoRegisterClassObject(UnitClnCtrl::classId(), makeObject<Factory<UnitClnCtrl>>().get(),
                              QStringLiteral("Veze.UnitClnCtrl.1"));
        return true;
    }();
    (void)done;
}

namespace {
// The classes are there as soon as the library is loaded.
const int g_registered = (registerClasses(), 0);
} // namespace

} // namespace kuv::unit
