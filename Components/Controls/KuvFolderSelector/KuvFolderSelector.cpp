// Выбор каталога: a pulse opens the folder browser on FolderName; the folder chosen
// (with a separator at its end), or the start folder when the browser is cancelled,
// becomes FolderName and goes out on contact 2.
#include <ComponentModule.h>
#include <PathChooser.h>

#include <kuv/commdlg.h>
#include <kuv/paths.h>

namespace kuv {

class CKuvFolderSelectorCtrl final : public CKuvPathChooserBase {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }
    std::uint32_t persistThreshold() const override { return 0x10001; }

    int OnCreateComponent() override {
        return CreateChooser(QStringLiteral("Выбор каталога"),
                             {QStringLiteral("Путь"), QStringLiteral("Имя директории"),
                              QStringLiteral("Отправить имя директории")});
    }


    std::optional<QString> Choose(const QString& start) override {
        FileDialogRequest r;
        r.kind = FileDialogKind::Folder;
        r.title = QStringLiteral("Выбор директории...");
        r.initial = start.isEmpty() ? QString() : toPosix(start);
        const std::optional<QString> chosen = FileDialog(r);
        if (!chosen) return start;
        QString path = *chosen;
        if (!path.endsWith(u'\\') && !path.endsWith(u'/'))
            path += winPathForm(path) == WinPathForm::Posix ? u'/' : u'\\';
        return path;
    }
};

const DispatchTable& CKuvFolderSelectorCtrl::staticDispatchTable() {
    using C = CKuvFolderSelectorCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvFolderSelector"), {
        property<&C::GetPath, &C::SetPath>(1, QStringLiteral("FolderName")).help(QStringLiteral("Имя директории"))
            .persist(QStringLiteral("Путь"), Variant(QStringLiteral("C:\\"))),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvFolderSelectorCtrl, "KuvFolderSelector", "{CEABBB93-0DEB-4EAF-9F74-A6DF56512196}",
                     "{CC218E22-DDBB-4278-8304-F304C726FD4C}", "KUV.FolderSelector.1", "Выбор каталога", 1, 0)
