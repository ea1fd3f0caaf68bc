// Поиск файлов в директории: the names of the files of one directory that match a
// mask, each followed by ";", as one text on contact 3, sent whenever the directory
// or the mask changes (property or input). The directory is glued to the mask as
// it is, so it must end with a backslash. The search runs on a worker: a large
// folder does not hold the window, a new search stops the one before, and the
// result goes out on the window's thread.
#include <FileBlocks.h>

#include <ComponentModule.h>

#include <kuv/paths.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>

namespace kuv {

namespace {

constexpr int kMaxPattern = MAX_PATH - 1;
// Posted by the search worker when its result is ready (lParam: the search's number).
constexpr UINT WM_KUV_FIND_DONE = WM_USER + 249;

bool isSep(QChar c) { return c == u'\\' || c == u'/'; }

// The names of the files (not folders) of the pattern's folder that match its last
// part, in case-insensitive order; none for an invalid pattern or when stopped.
// Entries are read and looked at by their bytes, so a name that is not UTF-8 is
// listed too (its bad bytes as U+FFFD).
QStringList FindNames(const QString& pattern, const std::atomic<bool>& stop) {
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
    DIR* dir = opendir(QFile::encodeName(posix).constData());
    if (!dir) return {};
    QStringList names;
    while (!stop.load(std::memory_order_relaxed)) {
        const dirent* e = readdir(dir);
        if (!e) break;
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..") || e->d_type == DT_DIR) continue;
        struct stat st;
        if ((e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) && fstatat(dirfd(dir), e->d_name, &st, 0) == 0 &&
            S_ISDIR(st.st_mode))
            continue;
        const QString name = QString::fromUtf8(e->d_name);
        if (files::MatchesWindowsMask(name, mask)) names.append(name);
    }
    closedir(dir);
    if (stop.load()) return {};
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

} // namespace

// One search: its stop request and the text it found.
struct FolderSearch {
    std::atomic<bool> stop{false};
    QString result;
};

class CKuvFindDirFilesCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    ~CKuvFindDirFilesCtrl() override { StopSearch(); }
    int OnCreateComponent() override;
    void OnClose() override {
        StopSearch();
        CKuvBasicOle::OnClose();
    }
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_KUV_FIND_DONE) {
            OnSearchDone(l);
            return 0;
        }
        return CKuvBasicOle::windowProc(msg, w, l);
    }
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
    void StopSearch();
    void OnSearchDone(LPARAM number);

    QString m_sDirName, m_sFileExt;
    bool m_bAddFolderToFile = false;
    QString m_sResult;
    ValueRecord m_dirRecord, m_maskRecord, m_output;
    std::shared_ptr<FolderSearch> m_search;
    std::thread m_worker;
    LPARAM m_searchNumber = 0;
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

namespace {
// The text of the names found, each after the directory when asked, each followed by ";".
QString ResultText(const QString& dir, const QString& mask, bool addFolder, const std::atomic<bool>& stop) {
    QString text;
    for (const QString& name : FindNames(dir + mask, stop)) text += (addFolder ? dir + name : name) + QLatin1Char(';');
    return text;
}
} // namespace

void CKuvFindDirFilesCtrl::Search() {
    StopSearch();
    SetModifiedFlag();
    const HWND owner = hwnd();
    auto search = std::make_shared<FolderSearch>();
    if (!owner) {   // no window to be told on: searched here
        m_sResult = ResultText(m_sDirName, m_sFileExt, m_bAddFolderToFile, search->stop);
        files::SendText(*this, 3, m_sResult, m_output);
        return;
    }
    m_search = search;
    const LPARAM number = ++m_searchNumber;
    m_worker = std::thread([search, owner, number, dir = m_sDirName, mask = m_sFileExt, add = m_bAddFolderToFile] {
        search->result = ResultText(dir, mask, add, search->stop);
        if (!search->stop.load()) PostMessage(owner, WM_KUV_FIND_DONE, 0, number);
    });
    pthread_setname_np(m_worker.native_handle(), "kuvfinddir");
}

void CKuvFindDirFilesCtrl::StopSearch() {
    if (m_search) m_search->stop = true;
    if (m_worker.joinable()) m_worker.join();
    m_search.reset();
}

void CKuvFindDirFilesCtrl::OnSearchDone(LPARAM number) {
    if (!m_search || number != m_searchNumber) return;   // a search stopped since
    if (m_worker.joinable()) m_worker.join();
    m_sResult = std::move(m_search->result);
    m_search.reset();
    files::SendText(*this, 3, m_sResult, m_output);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvFindDirFilesCtrl, "KuvFindDirFiles", "{39ECEBBA-630F-4EFC-BCB5-9C2DFC56ECFB}",
                     "{60CE5D15-2135-43D0-8B59-F7F012C2E60A}", "Kuv.FindDirFilesCtrl.1", "Поиск файлов в директории",
                     1, 0)
