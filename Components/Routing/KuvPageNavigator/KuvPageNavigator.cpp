// Переход на страницу: a pulse brings the page named in PageNameToGo to the front.
#include <ComponentModule.h>

namespace kuv {

class CKuvPageNavigatorCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetPageNameToGo() const { return m_page; }
    void SetPageNameToGo(const QString& name) {
        m_page = name;
        SetModifiedFlag();
    }

private:
    QString m_page;
};

const DispatchTable& CKuvPageNavigatorCtrl::staticDispatchTable() {
    using C = CKuvPageNavigatorCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvPageNavigator"), {
        property<&C::GetPageNameToGo, &C::SetPageNameToGo>(1, "PageNameToGo")
            .help("Имя страницы, на которую осуществляется переход"),
    }, {
        event(EVENT_KUV_GO_TO_PAGE, "GoToPage", {VT_BSTR}).params({"pageName"}),
    });
    return t;
}

int CKuvPageNavigatorCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Переход на страницу");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("Импульс перехода на другую страницу проекта"), 0.0f,
               0.5f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    return 0;
}

std::int32_t CKuvPageNavigatorCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                const QString& helpString, std::int32_t parametr,
                                                std::int32_t parametrType) {
    if (pinNum == 1 && parametrType == VT_KUV_LONG && parametr == 1) fireEvent(EVENT_KUV_GO_TO_PAGE, m_page);
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvPageNavigatorCtrl, "KuvPageNavigator", "{6229D24B-FE86-4611-BB98-2E8EC09E2A8C}",
                     "{C1A4962B-894D-4AFE-8F5A-F19ACFB71679}", "Kuv.PageNavigator.1", "Переход на страницу", 1, 0)
