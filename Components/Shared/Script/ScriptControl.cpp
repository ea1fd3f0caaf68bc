#include "ScriptControl.h"

namespace kuv::script {

class Engine {
public:
    QString language = QStringLiteral("VBScript");
    ScriptError error;
    HWND owner = 0;
    int timeoutMs = 0;
};

CScriptControl::CScriptControl() : m_engine(std::make_unique<Engine>()) {}
CScriptControl::~CScriptControl() = default;
void CScriptControl::putLanguage(const QString& language) { m_engine->language = language; }
QString CScriptControl::language() const { return m_engine->language; }
HRESULT CScriptControl::Reset() { m_engine->error = {}; return S_OK; }
HRESULT CScriptControl::AddObject(const QString&, IDispatch*, bool) { return S_OK; }
HRESULT CScriptControl::AddCode(const QString&) { return S_OK; }
HRESULT CScriptControl::Run(const QString&, const SafeArray&, Variant* result) {
    if (result) result->clear();
    return S_OK;
}
HRESULT CScriptControl::Run(const QString&, std::span<const Variant>, Variant* result) {
    if (result) result->clear();
    return S_OK;
}
HRESULT CScriptControl::Eval(const QString&, Variant* result) {
    if (result) result->clear();
    return S_OK;
}
HRESULT CScriptControl::ExecuteStatement(const QString&) { return S_OK; }
const ScriptError& CScriptControl::Error() const { return m_engine->error; }
void CScriptControl::ClearError() { m_engine->error = {}; }
void CScriptControl::Interrupt() {}
void CScriptControl::SetOwner(HWND owner) { m_engine->owner = owner; }
HWND CScriptControl::owner() const { return m_engine->owner; }
void CScriptControl::SetTimeoutMs(int ms) { m_engine->timeoutMs = ms; }
int CScriptControl::timeoutMs() const { return m_engine->timeoutMs; }
void CScriptControl::SetStatementBudget(std::int64_t) {}
bool CScriptControl::GetGlobal(const QString&, Variant*) const { return false; }
bool CScriptControl::HasProcedure(const QString&) const { return false; }

}  // namespace kuv::script
