#pragma once
// The script control: one engine of the script language (a VBScript subset)
// with the calls the components make on it. Code is added as text (its
// top-level statements run at once), objects are registered by name, and a
// procedure of the code is run by name with an array of arguments. Globals keep
// their values between runs until Reset. An error leaves the control usable;
// Error() describes the last one (number, description, source, line).
//
// All calls come from one thread (the owner's window thread) except
// Interrupt(), which any thread may call.
#include "ScriptValues.h"

#include <kuv/dispatch.h>
#include <kuv/types.h>
#include <kuv/variant.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <span>

namespace kuv::script {

class Engine;

class CScriptControl {
public:
    CScriptControl();
    ~CScriptControl();
    CScriptControl(const CScriptControl&) = delete;
    CScriptControl& operator=(const CScriptControl&) = delete;

    // Only "VBScript" (any case) is known; another name is kept but AddCode then fails.
    void putLanguage(const QString& language);
    QString language() const;

    // Drops the code, the globals and the registered objects; clears the error
    // and a pending interrupt. The language and the settings stay. Called while
    // a run is in progress (from inside an object's method) it drops nothing:
    // it interrupts that run and fails.
    HRESULT Reset();

    // Registers an object under a name the code uses as a global (read-only).
    // addMembers: the object's members are also reachable without the name.
    HRESULT AddObject(const QString& name, IDispatch* object, bool addMembers = false);

    // Compiles the text and runs its top-level statements. A compile error gives
    // its line and keeps nothing of the text; a run-time error of a top-level
    // statement keeps the procedures and globals defined so far.
    HRESULT AddCode(const QString& code);

    // Runs a procedure of the code by name (case-insensitive) with the elements
    // of a one-dimensional array as its arguments; result receives a function's
    // value (Empty for a Sub). A name the code does not define fails with an
    // error whose source is empty.
    HRESULT Run(const QString& name, const SafeArray& args, Variant* result);
    HRESULT Run(const QString& name, std::span<const Variant> args, Variant* result);

    // Evaluates one expression / runs one statement line in the global scope.
    HRESULT Eval(const QString& expression, Variant* result);
    HRESULT ExecuteStatement(const QString& statement);

    // The last error (number 0 when the last call succeeded). The methods return
    // 0x800A0000 | number, or an object's own failure code (a negative number,
    // as Err.Number gives it) as it is.
    const ScriptError& Error() const;
    void ClearError();

    // Stops the run in progress at its next statement with a run-time error;
    // while set, later runs stop at once. Reset clears it. Thread-safe.
    void Interrupt();

    // For a method of an object that waits inside a run (a sleep): true when the run is to
    // end (a stop request, the time-out, an interrupt); it then ends at its next statement.
    // A run on the GUI thread lets the windows answer meanwhile (keepAnswering).
    bool StopDue();
    // The last error ended a run on a stop request (stopRequests: a stop key, a window
    // close, a termination signal) rather than by the time-out or a fault of the script.
    bool StoppedOnRequest() const;

    void SetOwner(HWND owner);        // parent of MsgBox and InputBox
    HWND owner() const;

    // Every error goes to the message log as one line under this source name
    // (the user's own, e.g. its component's); default (and for an empty name) "KUV".
    // The line has the error's code, source, description, line and the procedure
    // a Run called.
    void SetLogSource(const QString& source);
    const QString& logSource() const;

    // A run (AddCode, Run, Eval) longer than this ends with a run-time error, as does
    // one that sees a stop request (kuv/window.h); the time in MsgBox and InputBox does
    // not count. 0: no limit. Default: setting "Kuv\KuvView\Script" "TimeoutMs"
    // (kDefaultTimeoutMs). An ended run is one line in the message pane (ReportToUser,
    // who: the log source) with its line.
    static constexpr int kDefaultTimeoutMs = 10000;
    void SetTimeoutMs(int ms);
    int timeoutMs() const;

    // At most this many statements per run, then a run-time error (0: no limit).
    void SetStatementBudget(std::int64_t statements);

    // A global variable's or constant's value (false when the name is not a global).
    bool GetGlobal(const QString& name, Variant* value) const;
    // True when the code defines a Sub or Function of this name.
    bool HasProcedure(const QString& name) const;

private:
    template <class F>
    HRESULT guarded(F&& f, const QString& procedure = {});

    std::unique_ptr<Engine> m_engine;
    QString m_language = QStringLiteral("VBScript");
    QString m_logSource = QStringLiteral("KUV");
    ScriptError m_error;
};

}  // namespace kuv::script
