// Чтение из файла: a pulse of 1 on contact 1 reads a whole text file, as UTF-8 or
// as 8-bit ANSI text, and sends its text on contact 2. A missing or empty file
// sends nothing; a failed read, or an encoding it does not know, sends the text
// read before.
#include <FileBlocks.h>

#include <ComponentModule.h>

namespace kuv {

// Answers a pulse with the contents of the named file. RefreshData spots the pulse and calls Read,
// which resolves the path, turns the encoding name into a coding, lets ReadWholeText fill a local
// text and passes the result to SendText. m_sContent lives between pulses and holds the last text
// read in full, which is what a failed read sends again. The setters just store their value, so a
// new file name or encoding takes effect at the next pulse.
class CKuvFileReadCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetFileName() const { return m_sFileName; }
    void SetFileName(const QString& s) { m_sFileName = s; SetModifiedFlag(); }
    QString GetCodeName() const { return m_sCodeName; }
    void SetCodeName(const QString& s) { m_sCodeName = s; SetModifiedFlag(); }

private:
    void Read();

    QString m_sFileName;
    QString m_sContent;
    ValueRecord m_output;
    QString m_sCodeName = QStringLiteral("UTF-8");
};

const DispatchTable& CKuvFileReadCtrl::staticDispatchTable() {
    using C = CKuvFileReadCtrl;
    // Built on the first call and shared by all instances. The encoding choices in the help text
    // are the spellings Read compares with, so a renamed choice must change in both places.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvFileRead"), {
        property<&C::GetFileName, &C::SetFileName>(1, "fileName").help("Имя файла"),
        property<&C::GetCodeName, &C::SetCodeName>(2, "CodeName").help("Кодировка:ASCII;UTF-8;"),
    });
    return t;
}

int CKuvFileReadCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Чтение из файла");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("Команда на чтение файла"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Данные"), QStringLiteral("Содержимое файла"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_STRING,
               VALUE_TEXT, true, true, true);
    AddPropertyManagerContact();
    m_output.type = RECORD_TEXT;
    return 0;
}

void CKuvFileReadCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (versionsReach(0x10000))
        px.exchange(QStringLiteral("Имя файла"), m_sFileName, std::optional<QString>(QString()));
}

std::int32_t CKuvFileReadCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                           std::int32_t parametr, std::int32_t parametrType) {
    // The word itself: a float 1.0 arrives as its bit pattern and reads nothing.
    if (pinNum == 1 && parametr == 1) Read();
    // The base gets the call for any pin and value, after a pulse has already been served.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvFileReadCtrl::Read() {
    const QString path = files::MakeAbsolutePath(m_sFileName);
    files::TextCoding coding = files::TextCoding::Unknown;
    // The comparison is exact and case-sensitive: "utf-8" matches neither name and leaves the
    // coding Unknown.
    if (m_sCodeName == QStringLiteral("UTF-8")) coding = files::TextCoding::Utf8;
    else if (m_sCodeName == QStringLiteral("ASCII")) coding = files::TextCoding::Ansi;
    QString text;
    const files::ReadOutcome got = files::ReadWholeText(path, coding, &text);
    if (got == files::ReadOutcome::Missing || got == files::ReadOutcome::NoSize || got == files::ReadOutcome::Empty)
        return;
    // The text goes through a local first, so a failed read cannot damage the kept one. Before the
    // first full read m_sContent is empty, and that empty text is what a failure sends.
    if (got == files::ReadOutcome::Read) m_sContent = text;
    files::SendText(*this, 2, m_sContent, m_output);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvFileReadCtrl, "KuvFileRead", "{7398D560-7BBB-44E8-A10F-F7C97CF7D189}",
                     "{D394A390-61DB-43CB-A61B-01A79BF64C8D}", "Kuv.KuvFileRead.1", "Чтение из файла", 1, 0)
