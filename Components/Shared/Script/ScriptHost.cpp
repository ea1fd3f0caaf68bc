/*
 * Runs one named function of a script text with one text argument and reports a failure to the
 * user. RunFunction drives the rest: it resets the control, adds m_sCode, runs the function, and
 * on a failed step hands the HRESULT to ShowError and returns an empty string. The m_bBusy flag
 * spans the whole call, the error message included, so a nested call returns an empty string at
 * once.
 */
#include "ScriptHost.h"

#include <kuv/dispatch.h>
#include <kuv/msgbox.h>
#include <kuv/window.h>

#include <QWidget>

namespace kuv {

namespace {

const QString& languageName() {
    static const QString name = QStringLiteral("VBScript");
    return name;
}

QWidget* ownerWidget(HWND owner) {
    Window* w = owner ? windowFromHandle(owner) : nullptr;
    return w ? w->widget() : nullptr;
}

} // namespace

CScriptHost::CScriptHost(HWND owner)
    : m_sCode(QStringLiteral("Function Initialization(param)\n"
                             "Dim Input\n"
                             "Input = InputBox(\"\", param, \"Текст комментария\")\n"
                             "Initialization = Input\n"
                             "end Function\n")),
      m_pOwner(owner),
      m_bstrLanguage(languageName()),
      m_pScript(std::make_unique<script::CScriptControl>()) {
    m_pScript->putLanguage(m_bstrLanguage);
    m_pScript->SetOwner(owner);
}

CScriptHost::~CScriptHost() = default;

void CScriptHost::Reset() {
    if (!m_pScript) throw DispatchException(QStringLiteral("no script control"), E_POINTER);
    m_pScript->putLanguage(m_bstrLanguage);
    const HRESULT hr = m_pScript->Reset();
    if (FAILED(hr)) throw DispatchException(m_pScript->Error().description, hr);
    m_pScript->putLanguage(m_bstrLanguage);
}

Variant CScriptHost::RunFunction(const QString& name, const QString& param) {
    if (m_bBusy || !m_pScript) return Variant(QString());
    m_bBusy = true;
    Variant result;
    HRESULT hr = S_OK;
    try {
        Reset();
    } catch (const DispatchException& e) {
        hr = e.scode();
    }
    if (SUCCEEDED(hr)) {
        // The arguments travel as a one-dimensional array with lower bound 0 that holds the single
        // parameter.
        SafeArray args(VT_VARIANT, 1, 0);
        args.put(0, Variant(param));
        hr = m_pScript->AddCode(m_sCode);
        if (SUCCEEDED(hr)) hr = m_pScript->Run(name, args, &result);
    }
    if (FAILED(hr)) {
        ShowError(hr, name);
        // Cleared after ShowError, so a call made while the message box is open is turned away
        // too.
        m_bBusy = false;
        return Variant(QString());
    }
    m_bBusy = false;
    return result;
}

void CScriptHost::ShowError(HRESULT hr, const QString& name) {
    const script::ScriptError& e = m_pScript->Error();
    // The result code is shown as eight hex digits, E_FAIL as 80004005. The three values go in
    // through one arg call, so a %1 inside the description is left as it is.
    const QString text = QStringLiteral("Error (%1)\t%2\t Строка %3")
                             .arg(QStringLiteral("%1").arg(std::uint32_t(hr), 8, 16, QLatin1Char('0')), e.description,
                                  QString::number(e.line));
    // An empty source selects the text about a wrong function name: Engine::run leaves the source
    // empty when it does not find the procedure.
    const QString message =
        e.source.isEmpty()
            ? QStringLiteral("Ошибка выполнения сценария:\nВозможно, что при вызове неправильно указано название "
                             "функции.\nВы пытаетесь вызвать функцию- ") +
                  name
            : text;
    if (m_errorReceiver) m_errorReceiver(message);
    else messageBox(ownerWidget(m_pOwner), message, QStringLiteral("Kuv.Assistant"), MB_OK);
}

} // namespace kuv
