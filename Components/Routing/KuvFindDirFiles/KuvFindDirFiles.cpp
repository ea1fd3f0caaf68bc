// Поиск файлов в директории: the names of the files of one directory that match a
// mask, each followed by ";", as one text on contact 3, sent whenever the directory
// or the mask changes (property or input). The directory is glued to the mask as
// it is, so it must end with a backslash.
#include <FileBlocks.h>

#include <ComponentModule.h>

#include <kuv/paths.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kuv {

namespace {

constexpr int kMaxPattern = MAX_PATH - 1;

bool isSep(QChar c) { return c == u'\\' || c == u'/'; }

// The names of the files (not folders) of the pattern's folder that match its last
// part, in case-insensitive order; none for an invalid pattern.
QStringList FindNames(const QString& pattern) {
    if (pattern.isEmpty() || pattern.size() > kMaxPattern) return {};
    qsizetype cut = pattern.size();
    while (cut > 0 && !isSep(pattern[cut - 1])) --cut;
    QString folder = pattern.left(cut);
    QString mask = pattern.mid(cut);
    if (folder.isEmpty() && mask.size() >= 2 && mask[1] == u':') {   // "C:*.txt"
        folder = mask.left(2);
        mask = mask.mid(2);
    }
    if (mask.isEmpty() || folder.contains(u'*') || folder.contains(u'?')) return {};
    const QString posix = toPosix(folder.isEmpty() ? winCurrentDirectory() : folder);
    if (posix.isEmpty()) return {};
    const QDir dir(posix);
    if (!dir.exists()) return {};
    QStringList names;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& e : entries)
        if (!e.isDir() && files::MatchesWindowsMask(e.fileName(), mask)) names.append(e.fileName());
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

} // namespace

class CKuvFindDirFilesCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    QString GetDirName() const { return m_sDirName; }
    void SetDirName(const QString& s) {
        m_sDirName = s;
        Search();
    }
    QString GetFileExt() const { return m_sFileExt; }
    void SetFileExt(const QString& s) {
        m_sFileExt = s;
        Search();
    }
    bool GetAddFolderToFile() const { return m_bAddFolderToFile; }
    void SetAddFolderToFile(bool v) {
        m_bAddFolderToFile = v;
        SetModifiedFlag();
    }

private:
    void Search();

    QString m_sDirName, m_sFileExt;
    bool m_bAddFolderToFile = false;
    QString m_sResult;
    ValueRecord m_dirRecord, m_maskRecord, m_output;
};

const DispatchTable& CKuvFindDirFilesCtrl::staticDispatchTable() {
    using C = CKuvFindDirFilesCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvFindDirFiles"), {
        property<&C::GetDirName, &C::SetDirName>(1, "dirName")
            .libname(QStringLiteral("DirecrionName"))
            .help("Название директории в которой будет производиться поиск файлов"),
        property<&C::GetFileExt, &C::SetFileExt>(2, "fileExt")
            .libname(QStringLiteral("FileExtension"))
            .help("Расширение файлов, поиск которых будет производиться"),
        property<&C::GetAddFolderToFile, &C::SetAddFolderToFile>(3, "addFolderToFile")
            .libname(QStringLiteral("AddFolderName"))
            .help("Добавлять имя папки к имени файла"),
    });
    return t;
}

int CKuvFindDirFilesCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Поиск файлов в директории");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Путь"), QStringLiteral("Название директории"), 0.0f, 0.3333333f, CONTACT_INPUT,
               IN_STRING, VALUE_TEXT, false, false, true);
    AddContact(2, QStringLiteral("Маска"), QStringLiteral("Маска для поиска"), 0.0f, 0.6666667f, CONTACT_INPUT,
               IN_STRING, VALUE_TEXT, false, false, true);
    AddContact(3, QStringLiteral("Файлы"), QStringLiteral("Найденные файлы (с разделителем ;)"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, true, true);
    AddPropertyManagerContact();
    m_dirRecord.type = m_maskRecord.type = m_output.type = RECORD_TEXT;
    return 0;
}

void CKuvFindDirFilesCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Название директории"), m_sDirName, std::optional<QString>(QStringLiteral("c:\\")));
    px.exchange(QStringLiteral("Расширение файлов для поиска"), m_sFileExt, std::optional<QString>(QStringLiteral("*.txt")));
    px.exchange(QStringLiteral("Добавлять к файлу путь"), m_bAddFolderToFile, std::optional<bool>(true));
}

std::int32_t CKuvFindDirFilesCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                Address record) {
    if (pinNum == 1 || pinNum == 2) {
        if (const ValueRecord* r = record.as<const ValueRecord>()) {
            ValueRecord& kept = pinNum == 1 ? m_dirRecord : m_maskRecord;
            kept = *r;
            kept.payload.pointer = nullptr;   // the sender's text is valid only during the call
            if (const QString* s = r->textPointer()) {
                const QString text = *s;
                if (pinNum == 1) SetDirName(text);
                else SetFileExt(text);
            }
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

void CKuvFindDirFilesCtrl::Search() {
    m_sResult.clear();
    for (const QString& name : FindNames(m_sDirName + m_sFileExt))
        m_sResult += (m_bAddFolderToFile ? m_sDirName + name : name) + QLatin1Char(';');
    files::SendText(*this, 3, m_sResult, m_output);
    SetModifiedFlag();
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvFindDirFilesCtrl, "KuvFindDirFiles", "{39ECEBBA-630F-4EFC-BCB5-9C2DFC56ECFB}",
                     "{60CE5D15-2135-43D0-8B59-F7F012C2E60A}", "Kuv.FindDirFilesCtrl.1", "Поиск файлов в директории",
                     1, 0)
