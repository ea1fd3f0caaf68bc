/*
 * Puts an HRESULT interface in front of the script engine. Calls that compile or run code, or
 * register an object, pass through one wrapper that clears the last error, turns exceptions into
 * an error record, logs it and returns its code. The engine does the work and holds the limits,
 * the interrupt flag and the stop cause, while the control keeps the language, the log source and
 * the last error. Reset and the destructor bypass the wrapper, since they must deal with a run in
 * progress and with objects that are still alive.
 */
#include "ScriptControl.h"

#include "ScriptEngine.h"

#include <kuv/eventlog.h>
#include <kuv/settings.h>

#include <new>

namespace kuv::script {

namespace {

// Every error also goes to the message log, once, under the control's log source.
void logError(const QString& logSource, const ScriptError& e, const QString& procedure) {
    // The code is printed as eight hexadecimal digits; the cast to unsigned keeps a failure code
    // with the top bit set from appearing as a negative number. Error 5 gives 800a0005.
    QString text = QStringLiteral("Script: Error (%1)\t%2\t%3\t line %4")
                       .arg(std::uint32_t(e.hresult()), 8, 16, QLatin1Char('0'))
                       .arg(e.source, e.description)
                       .arg(e.line);
    if (!procedure.isEmpty()) text += QStringLiteral("\t in ") + procedure;
    ReportEvent(logSource, EVENTLOG_ERROR_TYPE, 0, KUV_EVENT_ERROR_CODE, {text});
}

// A run that was ended (time-out, stop request, interrupt) is also told to the user, one line.
void reportStop(const QString& who, Engine::StopCause cause, int timeoutMs, const ScriptError& e,
                const QString& procedure) {
    QString text;
    switch (cause) {
    case Engine::StopCause::TimeOut:
        text = QStringLiteral("сценарий выполнялся дольше %1 мс и прерван").arg(timeoutMs);
        break;
    case Engine::StopCause::Request: text = QStringLiteral("сценарий прерван по команде останова"); break;
    case Engine::StopCause::Budget: text = QStringLiteral("сценарий выполнил больше операторов, чем допустимо, и прерван"); break;
    // A cause without a text of its own, such as an interrupt, gets the general wording.
    default: text = QStringLiteral("сценарий прерван"); break;
    }
    text += QStringLiteral(", строка %1").arg(e.line);
    if (!procedure.isEmpty()) text += QStringLiteral(" (%1)").arg(procedure);
    ReportToUser(who, EVENTLOG_ERROR_TYPE, who, text);
}

bool knownLanguage(const QString& language) {
    return language.compare(QLatin1String("VBScript"), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Runs one call into the engine: records the error, logs it, returns its HRESULT.
// procedure: the name a Run calls (in the log line).
template <class F>
HRESULT CScriptControl::guarded(F&& f, const QString& procedure) {
    ScriptError& error = m_error;
    // Cleared before the call, so Error() has number 0 after a success and shows nothing left over
    // from an earlier call.
    error = ScriptError{};
    try {
        f();
        return S_OK;
    } catch (const ScriptException& x) {
        error = x.error();
    } catch (const std::bad_alloc&) {
        error.number = kErrOutOfMemory;
        error.description = standardDescription(kErrOutOfMemory);
        error.source = runtimeSource();
    } catch (const DispatchException& x) {
        error.number = x.scode();
        error.description = x.description();
        error.source = runtimeSource();
    } catch (const std::exception& x) {
        error.number = kErrInvalidCall;
        error.description = QString::fromUtf8(x.what());
        error.source = runtimeSource();
    }
    // Number 0 is how Error() reports success, so a failure that brought no number gets one here,
    // and then a description to match.
    if (error.number == 0) error.number = kErrInvalidCall;
    if (error.description.isEmpty()) error.description = standardDescription(error.number);
    logError(m_logSource, error, procedure);
    // Time-out, stop request, statement limit and interrupt share this one error number; the
    // engine's stop cause selects the text for the user.
    if (error.number == kErrTimeout) reportStop(m_logSource, m_engine->m_stopCause, m_engine->m_timeoutMs, error, procedure);
    return error.hresult();
}

CScriptControl::CScriptControl() : m_engine(std::make_unique<Engine>()) {
    // The mask drops the top bit so that the unsigned setting cannot become a negative time:
    // 0xFFFFFFFF turns into 2147483647 ms. A stored 0 stays 0, which means no limit.
    m_engine->m_timeoutMs = int(Settings::instance().readDword(QStringLiteral("Kuv\\KuvView\\Script"),
                                                               QStringLiteral("TimeoutMs"), kDefaultTimeoutMs) &
                                     0x7FFFFFFF);
    // Errors of Class_Terminate have no caller to return to, since objects can end at any release.
    // They are only logged and leave m_error as it is. The log source is read when the error
    // occurs, so a later SetLogSource counts.
    m_engine->m_lostError = [this](const ScriptError& e) { logError(m_logSource, e, QStringLiteral("Class_Terminate")); };
}

CScriptControl::~CScriptControl() {
    // Members are destroyed in reverse order of declaration, so m_logSource would go before
    // m_engine. Class_Terminate methods run here, while the callback can still use it.
    m_engine->releaseObjects();   // while the log source is still there
}

void CScriptControl::putLanguage(const QString& language) { m_language = language; }
QString CScriptControl::language() const { return m_language; }

HRESULT CScriptControl::Reset() {
    m_error = ScriptError{};
    if (m_engine->running()) {
        // the code in progress cannot go under its own feet: stop it instead
        m_engine->m_interrupt.store(true);
        m_error.number = kErrTimeout;
        m_error.description = QStringLiteral("The script control was reset while a script ran");
        m_error.source = runtimeSource();
        logError(m_logSource, m_error, {});
        return m_error.hresult();
    }
    m_engine->reset();
    return S_OK;
}

HRESULT CScriptControl::AddObject(const QString& name, IDispatch* object, bool addMembers) {
    return guarded([&] { m_engine->addObject(name, object, addMembers); });
}

HRESULT CScriptControl::AddCode(const QString& code) {
    return guarded([&] {
        // The language is checked here and not when it is set; throwing inside the wrapper records
        // and logs this error like one from the engine.
        if (!knownLanguage(m_language)) {
            ScriptError e;
            e.number = kErrInvalidCall;
            e.description = QStringLiteral("Unknown script language: ") + m_language;
            e.source = runtimeSource();
            throw ScriptException(std::move(e));
        }
        m_engine->addCode(code);
    });
}

// Copies the array's elements into a list and hands over to the other Run. An array that does not
// have exactly one dimension gives a call without arguments.
HRESULT CScriptControl::Run(const QString& name, const SafeArray& args, Variant* result) {
    std::vector<Variant> values;
    if (args.dims() == 1) {
        values.reserve(args.count());
        for (std::uint32_t i = 0; i < args.count(); ++i) {
            Variant v = args.elementType() == VT_VARIANT ? args.variants()[i] : args.get(i);
            // By-reference elements are replaced with their values, so the procedure gets plain
            // arguments.
            values.push_back(v.isByRef() ? v.deref() : std::move(v));
        }
    }
    return Run(name, std::span<const Variant>(values), result);
}

HRESULT CScriptControl::Run(const QString& name, std::span<const Variant> args, Variant* result) {
    // Emptied before the run, so a failed call does not leave the caller with an older value.
    if (result) result->clear();
    return guarded([&] {
        Variant r = m_engine->run(name, args);
        if (result) *result = std::move(r);
    }, name);
}

HRESULT CScriptControl::Eval(const QString& expression, Variant* result) {
    if (result) result->clear();
    return guarded([&] {
        Variant r = m_engine->evalText(expression);
        if (result) *result = std::move(r);
    });
}

HRESULT CScriptControl::ExecuteStatement(const QString& statement) { return AddCode(statement); }

const ScriptError& CScriptControl::Error() const { return m_error; }
void CScriptControl::ClearError() { m_error = ScriptError{}; }
void CScriptControl::Interrupt() { m_engine->m_interrupt.store(true); }
bool CScriptControl::StopDue() { return m_engine->stopDue(); }
bool CScriptControl::StoppedOnRequest() const {
    // Both tests are needed: the wrapper clears m_error for each call but does not touch the stop
    // cause, which alone would say nothing about the last call.
    return m_error.number == kErrTimeout && m_engine->m_stopCause == Engine::StopCause::Request;
}

void CScriptControl::SetOwner(HWND owner) {
    // The owner is kept in two places, the engine and the context of the built-in functions, and
    // both have to change together.
    m_engine->m_owner = owner;
    m_engine->builtinContext().owner = owner;
}
HWND CScriptControl::owner() const { return m_engine->m_owner; }
void CScriptControl::SetLogSource(const QString& source) {
    m_logSource = source.isEmpty() ? QStringLiteral("KUV") : source;
}
const QString& CScriptControl::logSource() const { return m_logSource; }
// Negative times become 0, no limit, and not a limit that has already passed.
void CScriptControl::SetTimeoutMs(int ms) { m_engine->m_timeoutMs = ms > 0 ? ms : 0; }
int CScriptControl::timeoutMs() const { return m_engine->m_timeoutMs; }
void CScriptControl::SetStatementBudget(std::int64_t statements) { m_engine->m_budget = statements > 0 ? statements : 0; }
bool CScriptControl::GetGlobal(const QString& name, Variant* value) const { return m_engine->global(name, value); }
bool CScriptControl::HasProcedure(const QString& name) const { return m_engine->hasProcedure(name); }

}  // namespace kuv::script
