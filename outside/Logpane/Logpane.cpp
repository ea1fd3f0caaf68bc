#include <Logpane.h>

#include <kuv/registry.h>

namespace kuv {

namespace {
class LogpaneFactory : public IClassFactory {
public:
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        auto c = makeObject<LogpaneCtrl>();
        c->setClassId(LogpaneCtrl::classId());
        *out = c;
        return S_OK;
    }
};
} // namespace

const CLSID& LogpaneCtrl::classId() {
    static const CLSID id = Guid::parse(QStringLiteral("{7A1D5E3C-92B4-4C1E-8F60-1D2E3F405A01}"));
    return id;
}

void LogpaneCtrl::registerClass() {
    static bool done = [] {
        CoRegisterClassObject(classId(), makeObject<LogpaneFactory>().get(), QStringLiteral("Kuv.Logpane.1"));
        return true;
    }();
    (void)done;
}

const DispatchTable& LogpaneCtrl::staticDispatchTable() {
    using C = LogpaneCtrl;
    static const DispatchTable t(nullptr, QStringLiteral("_DLogpane"), {
        method<&C::AddMessage>(1, "AddMessage").params({"kind", "code", "text"}),
        property<&C::Count, nullptr>(2, "Count"),
        method<&C::Clear>(3, "Clear"),
        method<&C::Text>(4, "Text"),
    });
    return t;
}

void LogpaneCtrl::AddMessage(std::int32_t kind, std::int32_t code, const QString& text) {
    LogMessage m{kind, std::uint32_t(code), text, QDateTime::currentDateTime()};
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(m);
    }
    if (onMessage) onMessage(m);
}

std::int32_t LogpaneCtrl::Count() const {
    std::lock_guard lock(m_mutex);
    return std::int32_t(m_lines.size());
}

void LogpaneCtrl::Clear() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

QString LogpaneCtrl::Text(std::int32_t index) const {
    std::lock_guard lock(m_mutex);
    return index >= 0 && std::size_t(index) < m_lines.size() ? m_lines[std::size_t(index)].text : QString();
}

std::vector<LogMessage> LogpaneCtrl::messages() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool CDLogpane::Create(HWND parent, int id) {
    LogpaneCtrl::registerClass();
    ComPtr<Control> c;
    if (FAILED(CreateControl(LogpaneCtrl::classId(), WS_CHILD, QRect(), parent, id, nullptr, &c))) return false;
    m_control = ComPtr<LogpaneCtrl>(dynamic_cast<LogpaneCtrl*>(c.get()));
    return bool(m_control);
}

void CDLogpane::Destroy() { m_control.reset(); }

void CDLogpane::AddMessage(std::int32_t kind, std::int32_t code, const QString& text) {
    if (!isWindow()) return;
    Variant r;
    callMethod(m_control.get(), 1, &r, kind, code, text);
}

std::vector<LogMessage> CDLogpane::messages() const {
    return m_control ? m_control->messages() : std::vector<LogMessage>{};
}

} // namespace kuv
