// Чтение параметров запуска: the command line the program was started with,
// sent as text at every run start; scripts read the whole line, the number of
// its arguments and each argument (split by the Windows rules).
#include <ComponentModule.h>

#include <kuv/cmdline.h>

namespace kuv {

class CKuvCommandLineReaderCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void AboutBox() override {}

    QString GetCommandLineText() { return processCommandLine(); }
    std::int32_t GetCommandLineArgsNumber() { return std::int32_t(splitCommandLine(processCommandLine()).size()); }
    QString GetCommandLineArg(std::uint32_t index) {
        const QStringList args = splitCommandLine(processCommandLine());
        return index < std::uint32_t(args.size()) ? args[qsizetype(index)] : QString();
    }

private:
    QString m_text;
    ValueRecord m_record = ValueRecord::text(&m_text);
};

const DispatchTable& CKuvCommandLineReaderCtrl::staticDispatchTable() {
    using C = CKuvCommandLineReaderCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvCommandLineReader"), {
        method<&C::GetCommandLineText>(1, "GetCommandLineText").help("Взять текст командной строки"),
        method<&C::GetCommandLineArgsNumber>(2, "GetCommandLineArgsNumber")
            .help("Взять количество аргументов командной строки"),
        method<&C::GetCommandLineArg>(3, "GetCommandLineArg").params({QStringLiteral("index")})
            .help("Взять текст аргумента командной строки"),
    });
    return t;
}

int CKuvCommandLineReaderCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Чтение параметров запуска");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Строка"), QStringLiteral("Командная строка"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_STRING,
               VALUE_TEXT, true, true, true);
    AddPropertyManagerContact();
    return 0;
}

LRESULT CKuvCommandLineReaderCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) {
        m_text = processCommandLine();
        SendRefreshDataU(1, m_sHelpString, &m_record);
    }
    return 0;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvCommandLineReaderCtrl, "KuvCommandLineReader", "{2C1D36F3-7371-486F-9965-416A53A77849}",
                     "{3EEB0112-AC51-491C-90A0-CF0C1B9BB3FD}", "Kuv.CommandLineReader.1", "Чтение параметров запуска",
                     1, 0)
