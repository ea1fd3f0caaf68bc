// Запись в файл: the last text of contact 1 goes into a file on a synchro command
// (contact 2), and in the mode "По изменению" every text that differs from the one
// before; the file is overwritten or appended to, and contact 3 tells 0 for a
// write done, 1 for a failed one. Only while the project runs.
#include <FileBlocks.h>
#include <KuvFile.h>

#include <ComponentModule.h>

#include <kuv/commdlg.h>

namespace kuv {

// Keeps the last text received and writes it to a file by one of two routes. RefreshDataU takes a
// text from contact 1, offers it to ChangeWrite and then stores it in m_sStored; RefreshData takes
// the command on contact 2 and has PulseWrite write m_sStored. Both routes prepare the path with
// kfCreatePath, write through WriteText, which picks overwriting or appending, and pass the
// outcome to Report. ChangeWrite compares against m_sStored, so the store must stay behind it.
class CKuvFileWriteCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30003; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    QString GetFileName() const { return m_sFileName; }
    void SetFileName(const QString& s) { m_sFileName = s; SetModifiedFlag(); }
    QString GetTypeMode() const { return m_sTypeMode; }
    void SetTypeMode(const QString& s) { m_sTypeMode = s; SetModifiedFlag(); }
    QString GetWriteMode() const { return m_sWriteMode; }
    void SetWriteMode(const QString& s) { m_sWriteMode = s; SetModifiedFlag(); }

private:
    void PulseWrite();
    void ChangeWrite(const QString& text);
    bool WriteText(const QString& path, const QString& text);
    void Report(bool written) { SendRefreshData(3, QString(), written ? 0 : 1, VT_KUV_LONG); }
    bool OnChangeMode() const;
    bool AppendMode() const;

    // The last text of contact 1, stored in either mode and whether or not a write took place. It
    // starts empty, so an empty first text counts as unchanged.
    QString m_sStored;
    // Translated mode names, empty until OnCreateComponent fills them; the mode checks allow for
    // that.
    QString m_sOverwrite, m_sAppend, m_sOnChange, m_sOnPulse;
    ValueRecord m_last;
    QString m_sFileName, m_sTypeMode, m_sWriteMode;
};

const DispatchTable& CKuvFileWriteCtrl::staticDispatchTable() {
    using C = CKuvFileWriteCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvFileWrite"), {
        property<&C::GetFileName, &C::SetFileName>(1, "fileName").help("Имя файла"),
        property<&C::GetTypeMode, &C::SetTypeMode>(2, "typeMode").help("Режим работы:По изменению;По импульсу;"),
        property<&C::GetWriteMode, &C::SetWriteMode>(3, "writeMode")
            .help("Режим записи:Перезаписывать;Добавлять в конец;"),
    });
    return t;
}

int CKuvFileWriteCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Запись в файл");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Данные"), QStringLiteral("Данные для записи в файл"), 0.0f, 0.3333333f,
               CONTACT_INPUT, IN_STRING, VALUE_TEXT, true, false, true);
    AddContact(2, QStringLiteral("Синхро"), QStringLiteral("Команда на запись в файл"), 0.0f, 0.6666667f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(3, QStringLiteral("Импульс"), QStringLiteral("Информирует об окончании записи в файл"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    m_sOverwrite = Translate(QStringLiteral("Перезаписывать"));
    m_sAppend = Translate(QStringLiteral("Добавлять в конец"));
    m_sOnChange = Translate(QStringLiteral("По изменению"));
    m_sOnPulse = Translate(QStringLiteral("По импульсу"));
    // The defaults are copies of the translated names, so the Translate calls have to come first.
    // Where the version check fails the mode keeps its value, and an empty mode means neither
    // writing on change nor appending.
    if (versionsReach(0x30002)) m_sTypeMode = m_sOnChange;
    if (versionsReach(0x30003)) m_sWriteMode = m_sOverwrite;
    m_last.type = RECORD_TEXT;
    return 0;
}

void CKuvFileWriteCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (versionsReach(0x30002))
        px.exchange(QStringLiteral("Имя файла"), m_sFileName, std::optional<QString>(QString()));
}

// The mode texts as the property grid offers them (translated) or as older
// projects and scripts carry them (the Russian originals).
bool CKuvFileWriteCtrl::OnChangeMode() const {
    // Without the isEmpty test an empty mode would equal a translated name not yet loaded and
    // switch writing on change on.
    return m_sTypeMode == QStringLiteral("По изменению") || (!m_sOnChange.isEmpty() && m_sTypeMode == m_sOnChange);
}

// Any text other than the two append names, the empty one included, means overwriting.
bool CKuvFileWriteCtrl::AppendMode() const {
    return m_sWriteMode == QStringLiteral("Добавлять в конец") || (!m_sAppend.isEmpty() && m_sWriteMode == m_sAppend);
}

std::int32_t CKuvFileWriteCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    // While stopped the base is not called either. RefreshDataU does the same, so texts that
    // arrive then are not stored, and a pulse after the start writes the text kept from before
    // until a new one comes.
    if (!m_bRunning) return 0;
    // Any nonzero word is a command, not just 1: a float 1.0 arrives as 0x3F800000 and triggers a
    // write too.
    if (pinNum == 2 && parametr != 0) PulseWrite();
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvFileWriteCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             Address record) {
    if (!m_bRunning) return 0;
    if (pinNum == 1) {
        if (const ValueRecord* r = record.as<const ValueRecord>()) {
            m_last = *r;
            m_last.payload.pointer = nullptr;   // the sender's text is valid only during the call
            if (const QString* s = r->textPointer()) {
                // The write and its report run before the text is stored, so both steps work on
                // one copy of their own rather than on the sender's string.
                const QString text = *s;
                // Must run before the store. With "12" stored and "13" arriving the texts differ
                // and "13" is written; stored first, they would be equal and nothing would ever be
                // written on change.
                ChangeWrite(text);
                m_sStored = text;
            }
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

// Does not look at the mode, so a command writes in the on-change mode as well, even if the same
// text has just been written.
void CKuvFileWriteCtrl::PulseWrite() {
    QString path = files::MakeFullPath(m_sFileName);
    if (path.isEmpty()) {
        // This write only: the property keeps its empty name.
        FileDialogRequest r;
        r.kind = FileDialogKind::Save;
        r.owner = hwnd();
        r.initial = QStringLiteral("file.dtu");
        r.defaultExt = QStringLiteral("dtu");
        r.filter = Translate(QStringLiteral("Файл результатов (*.dtu)|*.dtu|Все файлы (*.*)|*.*|"));
        path = FileDialog(r).value_or(QString());
        // A cancelled dialog ends the command with no write and nothing sent on contact 3.
        if (path.isEmpty()) return;
    }
    if (kfCreatePath(path) != 0) return;
    Report(WriteText(path, m_sStored));
}

void CKuvFileWriteCtrl::ChangeWrite(const QString& text) {
    // Leaves before any file work when the mode is off or the text is the stored one. Unlike
    // PulseWrite, this route opens no dialog for an empty path.
    if (!OnChangeMode() || text == m_sStored) return;
    const QString path = files::MakeFullPath(m_sFileName);
    if (kfCreatePath(path) != 0) return;
    Report(WriteText(path, text));
}

// Both file functions are taken to have succeeded when they return 0, which becomes true here and
// 0 again on contact 3.
bool CKuvFileWriteCtrl::WriteText(const QString& path, const QString& text) {
    return (AppendMode() ? kfAddTextToFileW(path, text) : kfWriteFileTextW(path, text)) == 0;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvFileWriteCtrl, "KuvFileWrite", "{7371711B-1BB0-4317-80B6-051C7CB6C4F2}",
                     "{89A9E7A5-73D0-4EDF-9B92-602A78BB8192}", "Kuv.FileWrite.1", "Запись в файл", 1, 0)
