// Пути KuvLab: on a pulse, and at every switch between design and run, the eight
// folders of the installation asked of the path-service control by name, each
// sent as a text on its own contact, as the service answers them.
#include <FileBlocks.h>
#include <KuvPathCtrl.h>

#include <ComponentModule.h>

#include <array>

namespace kuv {

namespace {

constexpr int kFolders = 8;

struct Folder {
    const char* contact;
    const char* description;
    float y;
    const char* name;   // asked of the path service exactly so
};

const std::array<Folder, kFolders> kFolderTable = {{
    {"KuvLab", "Корневая директория KuvLab", 0.1111111f, "InstallLocation"},
    {"Config", "Текущий список устройств", 0.2222222f, "DirConfig"},
    {"Signals", "Сигналы", 0.3333333f, "DirSignal"},
    {"Result", "Результаты обработки", 0.4444444f, "DirResult"},
    {"Correct", "Пользовательские поправки", 0.5555556f, "DirCorrect"},
    {"Help", "Файлы справки", 0.6666667f, "DirHelp"},
    {"KuvView", "Директория KuvView", 0.7777778f, "Dirscada"},
    {"KuvView", "Справка KuvView", 0.8888889f, "Dirscadahelp"},
}};

constexpr DISPID kGetFolder = 6;

} // namespace

class CKuvPathSettingsCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

private:
    HWND Inner() const { return m_pInnerWnd && IsWindow(m_pInnerWnd->hwnd()) ? m_pInnerWnd->hwnd() : 0; }
    QString AskFolder(const QString& name);
    void ReadFolders();

    std::array<QString, kFolders> m_folders;
    std::array<ValueRecord, kFolders> m_records;
};

const DispatchTable& CKuvPathSettingsCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvPathSettings"), {});
    return t;
}

int CKuvPathSettingsCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Пути KuvLab");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    m_sHelpString.clear();   // every output carries an empty text
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("Импульс на чтение путей KuvLab"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    for (int i = 0; i < kFolders; ++i) {
        const Folder& f = kFolderTable[std::size_t(i)];
        AddContact(2 + i, QString::fromUtf8(f.contact), QString::fromUtf8(f.description), 1.0f, f.y, CONTACT_OUTPUT,
                   OUT_STRING, VALUE_TEXT, true, true, true);
    }
    AddPropertyManagerContact();
    CreateInnerControl(path::KuvPathCtrl::classId().toString(), false, QString());
    if (HWND inner = Inner()) ShowWindow(inner, SW_HIDE);
    for (ValueRecord& r : m_records) r.type = RECORD_TEXT;
    return 0;
}

void CKuvPathSettingsCtrl::OnClose() {
    if (m_pInnerWnd) {
        if (HWND inner = Inner()) DestroyWindow(inner);
        m_pInnerWnd.reset();
    }
    CKuvBasicOle::OnClose();
}

LRESULT CKuvPathSettingsCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    ReadFolders();
    return 0;
}

std::int32_t CKuvPathSettingsCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                               std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1 && parametr != 0) ReadFolders();
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

QString CKuvPathSettingsCtrl::AskFolder(const QString& name) {
    if (!Inner()) return {};
    QString n = name;
    Variant r;
    if (FAILED(callMethod(m_pInnerWnd.get(), kGetFolder, &r, &n))) return {};
    return r.toString();
}

void CKuvPathSettingsCtrl::ReadFolders() {
    for (int i = 0; i < kFolders; ++i)
        m_folders[std::size_t(i)] = AskFolder(QString::fromLatin1(kFolderTable[std::size_t(i)].name));
    for (int i = 0; i < kFolders; ++i) files::SendText(*this, 2 + i, m_folders[std::size_t(i)], m_records[std::size_t(i)]);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvPathSettingsCtrl, "KuvPathSettings", "{37428855-D269-4E3A-B375-FE8396291015}",
                     "{83DBEDFF-DECA-47DB-87DB-50DE75EF9ADF}", "Kuv.PathSettings.1", "Пути KuvLab", 1, 0)
