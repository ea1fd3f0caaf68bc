// Максимальное/минимальное значение: the largest or smallest of the inputs,
// over the latest values (asynchronous) or over the oldest queued value of
// every input (synchronous).
#include <ComponentModule.h>

#include <KuvIpp.h>

#include <QPainter>

#include <algorithm>
#include <deque>

namespace kuv {

// Finds the largest or smallest of 2 to 99 float inputs and sends it on pin 1. In synchronous mode
// values wait in one queue per input until each queue has one, and then one set is taken and
// computed. In asynchronous mode a value replaces the last one of its input and a result goes out
// at once. Changing the input count rebuilds contacts and queues together, so their indexes agree.
class CKuvMinMaxCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // Inputs are contacts 2 to n + 1, and the host keeps contacts 1 to 100.
    static constexpr std::int32_t kMaxInputs = 99;

    // Lets IPP choose the code for this processor before its functions are called.
    CKuvMinMaxCtrl() { ippInit(); }

    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void ExchangeOwnProperties(PropExchange& px) override;

    std::int32_t GetNumberInput() const { return m_numberInput; }
    void SetNumberInput(std::int32_t v);
    QString GetMinMax() const { return m_maximum ? m_textMax : m_textMin; }
    void SetMinMax(const QString& v) {
        // Text other than the maximum text selects the minimum. During a run the choice stays as
        // it is.
        if (!m_bRunning) m_maximum = v == m_textMax;
        SetModifiedFlag();
    }
    std::int32_t GetBuffersSizeMax() const { return m_bufferMax; }
    void SetBuffersSizeMax(std::int32_t v) {
        // Values outside 10 to 100 move to the nearer end, so 5 becomes 10. This one may change
        // during a run.
        m_bufferMax = std::clamp(v, 10, 100);
        SetModifiedFlag();
    }
    QString GetOperatingMode() const { return m_synchronous ? m_textSync : m_textAsync; }
    void SetOperatingMode(const QString& v) {
        if (!m_bRunning) m_synchronous = v == m_textSync;
        SetModifiedFlag();
    }

private:
    void CreateContacts();
    // Rebuilds the contacts for a new count and announces them to the host.
    void ChangeInputCount(std::int32_t n);
    bool QueueValue(std::size_t input, float v);
    bool TakeOldest();
    void ComputeAndSend();

    std::int32_t m_numberInput = 3;
    bool m_maximum = true;
    bool m_synchronous = true;
    // One queue per input: index 0 belongs to pin 2.
    std::vector<std::deque<float>> m_queues;
    std::int32_t m_bufferMax = 10;
    // The latest value of each input (asynchronous) or the set last taken from the queues
    // (synchronous).
    std::vector<float> m_values;
    QString m_textMax, m_textMin, m_textSync, m_textAsync;
};

const DispatchTable& CKuvMinMaxCtrl::staticDispatchTable() {
    using C = CKuvMinMaxCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvMinMax"), {
        property<&C::GetNumberInput, &C::SetNumberInput>(1, "NumberInput").help("Количество входов"),
        property<&C::GetMinMax, &C::SetMinMax>(2, "MinMax").help("Выбор значения:Максимальное;Минимальное;"),
        property<&C::GetBuffersSizeMax, &C::SetBuffersSizeMax>(3, "BuffersSizeMax")
            .help("Максимальный размер буферов входных данных"),
        property<&C::GetOperatingMode, &C::SetOperatingMode>(4, "OperatingMode")
            .help("Режим работы:Синхронный;Асинхронный;"),
    });
    return t;
}

int CKuvMinMaxCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Максимальное/минимальное значение");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    CreateContacts();
    return 0;
}

void CKuvMinMaxCtrl::CreateContacts() {
    AddContact(1, QStringLiteral("Выход"), QStringLiteral("Результат"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_SIGNAL,
               VALUE_FLOAT, true, true, true);
    // Spaces the inputs evenly down the left side: with 3 inputs, pins 2, 3 and 4 lie at 0.25, 0.5
    // and 0.75.
    for (std::int32_t k = 2; k <= m_numberInput + 1; ++k)
        AddContact(k, QStringLiteral("Вход"), QStringLiteral("Входное значение"), 0.0f,
                   float(k - 1) / float(m_numberInput + 1), CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    // Replaces all queues, so values still waiting are dropped with the old contacts.
    m_queues.assign(std::size_t(m_numberInput), {});
    // The ids 3 to 6 must match the string list in the module definition at the end.
    m_textMax = LoadTranslatedString(3);
    m_textMin = LoadTranslatedString(4);
    m_textSync = LoadTranslatedString(5);
    m_textAsync = LoadTranslatedString(6);
}

void CKuvMinMaxCtrl::SetNumberInput(std::int32_t v) {
    if (!m_bRunning) {
        // A count of 1 becomes 2, and 150 becomes 99.
        const std::int32_t n = std::clamp(v, 2, kMaxInputs);
        if (n != m_numberInput) ChangeInputCount(n);
    }
    SetModifiedFlag();
}

void CKuvMinMaxCtrl::ChangeInputCount(std::int32_t n) {
    const std::int32_t old = m_numberInput;
    // Set before CreateContacts, which takes the number of contacts and queues from it.
    m_numberInput = n;
    if (!hwnd()) return;   // the contacts are made when the window is
    // CreateContacts only adds, so the old contacts must go first.
    m_contacts.clear();
    CreateContacts();
    if (n < old) {
        for (std::int32_t k = n - 1; k <= old + 1; ++k)
            WithdrawContact(k);
    }
    OnGetContacts(0, 0);
    QRect r;
    GetClientRect(hwnd(), &r);
    FireGeometryChanged(m_nUniqueIdent, m_nLeft, m_nTop, r.width(), r.height());
}

void CKuvMinMaxCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    // Loaded into a local, so that a stored count is clamped and goes through ChangeInputCount
    // like one set by hand. A missing entry gives 3.
    std::int32_t n = m_numberInput;
    px.exchange(QStringLiteral("Количество входов"), n, std::optional<std::int32_t>(3));
    if (px.isSaving()) return;
    n = std::clamp(n, 2, kMaxInputs);
    if (n != m_numberInput) ChangeInputCount(n);
}

void CKuvMinMaxCtrl::OnClose() {
    for (std::deque<float>& q : m_queues) q.clear();
    CKuvBasicOle::OnClose();
}

LRESULT CKuvMinMaxCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_PAINT) {
        // The block face is drawn outside the operate view only, and the message counts as handled
        // either way.
        if (QPainter* p = paintPainter(); p && !m_bOperateView) DrawBlockFace(*p, QRect(0, 0, m_nWidth, m_nHeight));
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

LRESULT CKuvMinMaxCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // Asynchronous inputs need a slot before their first value, or RefreshData ignores them. New
    // slots hold 0, so with a fresh list a first value of -5 gives a maximum of 0.
    if (m_bRunning && !m_synchronous) m_values.resize(std::size_t(m_numberInput), 0.0f);
    return 0;
}

std::int32_t CKuvMinMaxCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                         std::int32_t parametr, std::int32_t parametrType) {
    // Values count during a run only, as floats, and pin 1 is the output.
    if (m_bRunning && pinNum > 1 && parametrType == VT_KUV_FLOAT) {
        const float v = bitsFloat(parametr);
        const std::size_t input = std::size_t(pinNum - 2);
        if (m_synchronous) {
            // One set per value is enough: a set becomes complete when the last empty queue gets
            // its first value, and taking the set empties that queue again.
            if (QueueValue(input, v) && TakeOldest()) ComputeAndSend();
        } else if (input < m_values.size()) {
            m_values[input] = v;
            ComputeAndSend();
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

bool CKuvMinMaxCtrl::QueueValue(std::size_t input, float v) {
    if (input >= m_queues.size()) return false;
    std::deque<float>& q = m_queues[input];
    q.push_back(v);
    // A full queue loses its oldest value: at a limit of 10, the 11th value pushes out the first.
    if (q.size() > std::size_t(m_bufferMax)) q.pop_front();
    return true;
}

bool CKuvMinMaxCtrl::TakeOldest() {
    if (m_queues.empty()) return false;
    // All queues are checked before one is popped, so an incomplete set stays whole.
    for (const std::deque<float>& q : m_queues)
        if (q.empty()) return false;
    m_values.resize(m_queues.size());
    for (std::size_t i = 0; i < m_queues.size(); ++i) {
        // With 1, 2 waiting on one input, 5 on the next and 3 on the last, the set is 1, 5, 3 and
        // the 2 stays.
        m_values[i] = m_queues[i].front();
        m_queues[i].pop_front();
    }
    return true;
}

void CKuvMinMaxCtrl::ComputeAndSend() {
    // The smaller of the two sizes keeps IPP from reading past the end of the list.
    const int len = int(std::min(m_values.size(), std::size_t(m_numberInput)));
    Ipp32f result = 0;
    const IppStatus st = m_maximum ? ippsMax_32f(m_values.data(), len, &result)
                                   : ippsMin_32f(m_values.data(), len, &result);
    // An empty list makes IPP return an error, and then nothing is sent.
    if (st != ippStsNoErr) return;
    SendRefreshData(1, m_sHelpString, floatBits(result), VT_KUV_FLOAT);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const kuv::ModuleDefinition def = kuv::componentModule(
        QStringLiteral("KuvMinMax"), "{9176AF5D-2D43-4788-9F92-A7D34DC3D201}",
        kuv::componentClass<kuv::CKuvMinMaxCtrl>("{7E3A89B2-A2CF-4B3E-8F3E-147E935D26A0}",
                                                 QStringLiteral("Kuv.KuvMinMax.1"),
                                                 QStringLiteral("Максимальное/минимальное значение"), 1, 0,
                                                 QStringLiteral("KuvMinMax")),
        {{3, QStringLiteral("Максимальное")},
         {4, QStringLiteral("Минимальное")},
         {5, QStringLiteral("Синхронный")},
         {6, QStringLiteral("Асинхронный")}});
    return def;
}
