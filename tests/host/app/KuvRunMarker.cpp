// "Kuv.RunMarker.1", a component module built for the tests: every run-mode
// message appends "run" or "design" to the file named by its Path property,
// so a test can see a project run in another process.
#include <ComponentModule.h>

#include <QFile>

namespace kuv {

class CKuvRunMarkerCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override {
        if (OnCreate(QStringLiteral("Отметка")) == -1) return -1;
        SetIndexedCaption(QStringLiteral("Отметка"));
        return 0;
    }
    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        QFile f(m_path);
        if (!m_path.isEmpty() && f.open(QIODevice::Append)) f.write(w ? "run\n" : "design\n");
        return CKuvBasicOle::OnRunMode(w, l);
    }
    QString m_path;
};

const DispatchTable& CKuvRunMarkerCtrl::staticDispatchTable() {
    using C = CKuvRunMarkerCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvRunMarker"), {
        property<&C::m_path>(1, "Path"),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvRunMarkerCtrl, "KuvRunMarker", "{3E5A9C71-6B2D-4F08-A1C4-9D7E2B5F0A11}",
                     "{3E5A9C71-6B2D-4F08-A1C4-9D7E2B5F0A12}", "Kuv.RunMarker.1", "Отметка запуска", 1, 0)
