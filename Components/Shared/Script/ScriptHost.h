#pragma once
// CScriptHost: one script control with the language VBScript that runs one
// function of a text by name with one text parameter. Every call resets the
// engine and loads the whole text again; a script error is shown in a message
// box and the caller gets the empty string.
#include "ScriptControl.h"

#include <kuv/types.h>
#include <kuv/variant.h>

#include <QString>

#include <functional>
#include <memory>

namespace kuv {

class CScriptHost {
public:
    // owner: the parent of the message boxes (and of the script's input boxes).
    explicit CScriptHost(HWND owner = 0);
    ~CScriptHost();
    CScriptHost(const CScriptHost&) = delete;
    CScriptHost& operator=(const CScriptHost&) = delete;

    // Prepares the engine for a fresh load; throws DispatchException (E_POINTER
    // without an engine, the engine's error when its reset fails).
    void Reset();
    // Loads m_sCode and runs the named function with the parameter; its result,
    // or an empty string when nothing ran or the script failed.
    Variant RunFunction(const QString& name, const QString& param);

    bool busy() const { return m_bBusy; }

    // The text every call loads; replaced by the user of the class before a call.
    QString m_sCode;
    // When set, a script error's text goes here instead of a message box (a host off the window thread).
    std::function<void(const QString& message)> m_errorReceiver;

private:
    void ShowError(HRESULT hr, const QString& name);

    HWND m_pOwner = 0;
    QString m_bstrLanguage;
    std::unique_ptr<script::CScriptControl> m_pScript;
    bool m_bBusy = false;
};

} // namespace kuv
