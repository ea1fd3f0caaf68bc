// Выбор файла: a pulse opens the open-file dialog on FileName; the file chosen becomes
// FileName and goes out on contact 2. Cancel changes and sends nothing.
#include <ComponentModule.h>
#include <PathChooser.h>

#include <kuv/commdlg.h>
#include <kuv/paths.h>

namespace kuv {

// Supplies only the dialog and the contact texts; the path behind FileName is read and written
// through the inherited GetPath and SetPath.
class CKuvFileSelectorCtrl final : public CKuvPathChooserBase {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x10000; }
    std::uint32_t persistThreshold() const override { return 0x10000; }

    int OnCreateComponent() override {
        return CreateChooser(QStringLiteral("Выбор файла"),
                             {QStringLiteral("Файл"), QStringLiteral("Имя файла"), QStringLiteral("Отправить имя файла")});
    }

    // An empty result means the dialog was cancelled, which is distinct from a chosen path.
    std::optional<QString> Choose(const QString& start) override {
        FileDialogRequest r;
        r.kind = FileDialogKind::Open;
        // The stored path may be in Windows form while the dialog is given a POSIX one. An empty
        // path skips the conversion and stays empty.
        r.initial = start.isEmpty() ? QString() : toPosix(start);
        r.filter = Translate(QStringLiteral("Файл (*.*)|*.*"));
        return FileDialog(r);
    }
};

const DispatchTable& CKuvFileSelectorCtrl::staticDispatchTable() {
    using C = CKuvFileSelectorCtrl;
    // The path is saved under its own key, "Путь", not under the property's name; without a saved
    // value it is empty.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvFileSelector"), {
        property<&C::GetPath, &C::SetPath>(1, QStringLiteral("FileName")).help(QStringLiteral("Имя файла"))
            .persist(QStringLiteral("Путь"), Variant(QString())),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvFileSelectorCtrl, "KuvFileSelector", "{EDD9F5BF-B2ED-4CEA-A74F-5C0BE29E2B78}",
                     "{E181E1D8-0609-48AD-BD10-396037CA2F59}", "KUV.FileSelector.1", "Выбор файла", 1, 0)
