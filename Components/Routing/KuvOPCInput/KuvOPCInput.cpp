// Вход (OPC): the tag pin of an OPC DA server. Values on contact 1 (and the
// quality on contact 2) go to the host with the computer, server and tag names
// (event 130, each name a ";"-list); the host's OPC DA client writes them.
// Values the client reads come back through SetComplex and leave on contact 3,
// with contact 4 telling whether their quality is good.
#include <ComponentModule.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kuv {

namespace {

// Links a tag to the block diagram in two directions that share m_value and m_quality. Data
// arriving on contacts 1 and 2 is put into these fields and fireWrite raises the event for the
// host. Values set through SetTagValue, SetTagQuality or SetComplex go into the same fields, and
// DeliverValue sends them to contacts 3 and 4. Neither direction starts the other, so a value read
// from the tag is not written back by this block. The fields hold whatever came last, from either
// side.
constexpr std::int32_t kValueIn = 1, kQualityIn = 2, kValueOut = 3, kQualityOut = 4;
constexpr std::uint8_t kGood = 192, kUncertain = 64;

// Three classes cover the whole byte: 192 to 255 is good, 64 to 191 uncertain and 0 to 63 bad.
// DeliverValue treats as bad whatever fails both tests.
bool good(std::uint8_t q) { return q >= kGood; }
bool uncertain(std::uint8_t q) { return q >= kUncertain && q < kGood; }

// A double as a 32-bit integer toward zero, held at the ends of the range (NaN gives 0).
std::int32_t saturated(double d) {
    // NaN has to go first: it fails both comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(d)) return 0;
    // Values at or past the ends are caught before the cast, which is undefined outside the
    // integer range. 3e9 gives 2147483647, while -2.9 passes both tests and gives -2.
    if (d >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    if (d <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(d);
}

} // namespace

class CKuvOPCInputCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30001; }
    std::uint32_t persistThreshold() const override { return 0; }   // the three names at every version
    int OnCreateComponent() override;

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    std::int32_t RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, double value,
                              std::int32_t type) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    QString GetCurrTag() const { return m_tag; }
    void SetCurrTag(const QString& s) { setName(m_tag, s); }
    QString GetCurrServer() const { return m_server; }
    void SetCurrServer(const QString& s) { setName(m_server, s); }
    QString GetCurrHost() const { return m_host; }
    void SetCurrHost(const QString& s) { setName(m_host, s); }
    Variant GetTagValue() const { return m_value; }
    void SetTagValue(const Variant& v) {
        // A by-reference VARIANT points at the caller's memory, which need not outlive the call,
        // so the value is taken through deref() before it is stored.
        m_value = v.deref();
        DeliverValue();
    }
    std::uint8_t GetTagQuality() const { return m_quality; }
    void SetTagQuality(std::uint8_t q) {
        m_quality = q;
        // Sends the stored value again with the new quality. Setting the value and then the
        // quality therefore sends twice, the first time with the old quality; SetComplex takes
        // both and sends once.
        DeliverValue();
    }
    // The host's OPC DA client hands over a value it read.
    void SetComplex(Variant* value, std::uint8_t quality) {
        // A null pointer stores an empty Variant, which DeliverValue turns into a 0 on contact 3.
        m_value = value ? value->deref() : Variant();
        m_quality = quality;
        DeliverValue();
        SetModifiedFlag();
    }
    bool GetAutoUpdate() const { return m_autoUpdate; }
    void SetAutoUpdate(bool on) {
        m_autoUpdate = on;
        SetModifiedFlag();
    }

    // The reading road: the stored value to contact 3, its quality class to contact 4.
    void DeliverValue();

private:
    void setName(QString& field, const QString& s) {
        field = s;
        // The names are repainted at once, but no event is raised; the new name goes out with the
        // next write.
        InvalidateRect(hwnd());
        SetModifiedFlag();
    }
    // The argument order follows the event's entry in the dispatch table: value, quality, server,
    // tag, host. The value goes by address, so a handler works on m_value itself and not on a
    // copy.
    void fireWrite() { fireEvent(EVENT_KUV_OPC_DA_WRITE, &m_value, m_quality, m_server, m_tag, m_host); }

    QString m_tag, m_server, m_host;
    Variant m_value;
    // Until contact 2 or the host sets a quality, values from contact 1 are written with 64,
    // uncertain.
    std::uint8_t m_quality = kUncertain;
    bool m_autoUpdate = false;
    QString m_text;                // the text the last text record carried
    float* m_staging = nullptr;    // the host's buffer for arrays on contact 3
};

const DispatchTable& CKuvOPCInputCtrl::staticDispatchTable() {
    using C = CKuvOPCInputCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvOPCInput"), {
        property<&C::GetCurrTag, &C::SetCurrTag>(9, "CurrTag")
            .help("Название тега")
            .persist(QStringLiteral("Название тега"), Variant(QString())),
        property<&C::GetCurrServer, &C::SetCurrServer>(10, "CurrServer")
            .help("Название OPC сервера")
            .persist(QStringLiteral("Название сервера"), Variant(QString())),
        property<&C::GetCurrHost, &C::SetCurrHost>(12, "CurrHost")
            .help("IP адрес или название компьютера")
            .persist(QStringLiteral("Имя хоста"), Variant(QString())),
        property<&C::GetTagValue, &C::SetTagValue>(13, "SetTagValue"),
        property<&C::GetTagQuality, &C::SetTagQuality>(14, "SetTagQuality"),
        method<&C::SetComplex>(15, "SetComplex").params({"value", "quality"}),
        property<&C::GetAutoUpdate, &C::SetAutoUpdate>(16, "AutoUpdate").help("Отдавать данные постоянно"),
    }, {
        event(EVENT_KUV_OPC_DA_WRITE, "InputDataChanged", {VARTYPE(VT_BYREF | VT_VARIANT), VT_UI1, VT_BSTR, VT_BSTR, VT_BSTR})
            .params({"value", "quality", "server", "tag", "host"}),
    });
    return t;
}

int CKuvOPCInputCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Вход (OPC)");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    SetSideOffsets(1, 1, 0, 1);
    ApplyStandardSize(180, 50, 0, 0, true);
    // Inputs sit on the left edge and outputs on the right, with value at 1/3 and quality at 2/3
    // on both sides, so each quality contact lines up with its value.
    AddContact(kValueIn, QStringLiteral("Тег"), QStringLiteral("Данные для записи в тег"), 0.0f, 1.0f / 3, CONTACT_INPUT,
               IN_ALL, VALUE_FLOAT, true, false, true);
    AddContact(kQualityIn, QStringLiteral("Качество"), QStringLiteral("Метка качества входных данных"), 0.0f, 2.0f / 3,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(kValueOut, QStringLiteral("Выход"), QStringLiteral("Чтение тега"), 1.0f, 1.0f / 3, CONTACT_OUTPUT, OUT_ALL,
               VALUE_FLOAT, true, true, true);
    AddContact(kQualityOut, QStringLiteral("Качество"), QStringLiteral("Метка качества выходных данных"), 1.0f, 2.0f / 3,
               CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    return 0;
}

std::int32_t CKuvOPCInputCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                           std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == kValueIn) {
        // Whole-number codes store the word as it is, while the float codes reinterpret its 32
        // bits, so 0x3F800000 becomes 1.0. The bad and uncertain float codes store the value too,
        // but do not change m_quality; among the contacts only the second does that.
        if (parametrType == VT_KUV_LONG || (parametrType >= 10 && parametrType <= 12)) m_value = Variant(parametr);
        else if (parametrType == VT_KUV_FLOAT || parametrType == VT_KUV_FLOAT_BAD || parametrType == VT_KUV_FLOAT_UNCERTAIN)
            m_value = Variant(bitsFloat(parametr));
    } else if (pinNum == kQualityIn) {
        // Contact 2 is a yes or no: 0 gives quality 0 and any other word gives 192.
        m_quality = parametr != 0 ? kGood : 0;
    }
    // A new quality alone also raises the event, with the last value held in m_value.
    if (pinNum == kValueIn || pinNum == kQualityIn) fireWrite();
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvOPCInputCtrl::RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            double value, std::int32_t type) {
    // The three double codes are stored alike, so the quality in the code is not taken over into
    // m_quality.
    if (pinNum == kValueIn && (type == VT_KUV_DOUBLE || type == VT_KUV_DOUBLE_BAD || type == VT_KUV_DOUBLE_UNCERTAIN))
        m_value = Variant(value);
    else if (pinNum == kQualityIn)
        m_quality = value == 0 ? 0 : kGood;
    if (pinNum == kValueIn || pinNum == kQualityIn) fireWrite();
    // The base gets the double through its word handler as a 32-bit integer, which is why it is
    // held to the integer range first.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, saturated(value), type);
}

std::int32_t CKuvOPCInputCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            Address data, std::int32_t count, std::int32_t kind) {
    // Only a float array is read as floats; the count is bounded by the array limit.
    if (pinNum == kValueIn && kind == ARRAY_FLOAT) {
        // A null address gives length 0 and so does a negative count. An empty array is then
        // stored and written like any other, and the copy is skipped.
        const std::int32_t n = data ? std::clamp(count, 0, KUV_MAX_ARRAY) : 0;
        SafeArray a(VT_R4, std::uint32_t(n));
        if (n > 0) std::copy_n(data.as<const float>(), n, a.data<float>());
        m_value = Variant(std::move(a));
        fireWrite();
    }
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

std::int32_t CKuvOPCInputCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            Address record) {
    const auto* r = record.as<const ValueRecord>();
    // Both the record and its text pointer are checked before the text is read. A record without
    // text raises no event but still goes to the base.
    if (pinNum == kValueIn && r && r->textPointer()) {
        m_value = Variant(*r->textPointer());
        fireWrite();
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

void CKuvOPCInputCtrl::DeliverValue() {
    // A copy, because the text branch replaces the name; the quality sent at the end then carries
    // the same name as the value.
    QString name = m_sHelpString;
    const Variant& v = m_value;
    // Copied before the sends, so the type code on contact 3 and the flag on contact 4 describe
    // the same quality even if a receiver causes m_quality to change in between.
    const std::uint8_t q = m_quality;
    switch (v.vt()) {
    case VT_R4:
        SendRefreshData(kValueOut, name, floatBits(v.r4()),
                        good(q) ? VT_KUV_FLOAT : uncertain(q) ? VT_KUV_FLOAT_UNCERTAIN : VT_KUV_FLOAT_BAD);
        break;
    case VT_R8:
        // The double goes whatever its quality; the type code tells the quality.
        SendRefreshData5(kValueOut, name,
                         good(q) ? VT_KUV_DOUBLE : uncertain(q) ? VT_KUV_DOUBLE_UNCERTAIN : VT_KUV_DOUBLE_BAD, v.r8());
        break;
    case VT_BSTR: {
        // The record holds a pointer to this string, so the text is kept in a member and not in a
        // temporary.
        m_text = v.bstr();
        name = m_text;
        const ValueRecord record = ValueRecord::text(&m_text);
        SendRefreshDataU(kValueOut, name, &record);
        break;
    }
    case VT_I2: SendRefreshData(kValueOut, name, std::int32_t(v.i2()), VT_KUV_LONG); break;
    case VT_BOOL: SendRefreshData(kValueOut, name, std::int32_t(v.boolVal()), VT_KUV_LONG); break;
    case VT_I1: SendRefreshData(kValueOut, name, std::int32_t(v.i1()), VT_KUV_LONG); break;
    case VT_UI1: SendRefreshData(kValueOut, name, std::int32_t(v.ui1()), VT_KUV_LONG); break;
    case VT_UI2: SendRefreshData(kValueOut, name, std::int32_t(v.ui2()), VT_KUV_LONG); break;
    case VT_I4: SendRefreshData(kValueOut, name, v.i4(), VT_KUV_LONG); break;
    // The 32 bits are kept and read as signed, so 4000000000 leaves as -294967296.
    case VT_UI4: SendRefreshData(kValueOut, name, std::int32_t(v.ui4()), VT_KUV_LONG); break;
    default:
        // The array pointer is tested before its dimensions are read. An array of another element
        // type, like an empty Variant, falls to the else branch and sends 0, so contact 3 gets a
        // value for these too.
        if (v.vt() == (VT_ARRAY | VT_R4) && v.array() && v.array()->dims() >= 1) {
            // The elements of the first dimension, as many as it holds (at most the buffer's).
            const SafeArray& a = *v.array();
            // The smallest of the three bounds keeps the copy inside both the source and the
            // buffer. For an array of 2 by 3 at most 2 values are sent.
            const std::uint32_t n = std::min({a.bounds()[0].count, a.count(), std::uint32_t(KUV_MAX_ARRAY)});
            // Asked for when the first array is delivered and then reused, so every later array
            // overwrites the one before.
            if (!m_staging) m_staging = AllocSharedBuffer();
            std::copy_n(a.data<float>(), n, m_staging);
            SendRefreshData2(kValueOut, name, m_staging, std::int32_t(n));
        } else {
            SendRefreshData(kValueOut, name, 0, VT_KUV_LONG);
        }
        break;
    }
    // Sent after the value, so a receiver has the new value when the flag comes. Uncertain counts
    // as 0 here; the float and double type codes on contact 3 still tell it from bad, while whole
    // numbers, texts and arrays leave with no quality of their own.
    SendRefreshData(kQualityOut, name, good(q) ? 1 : 0, VT_KUV_LONG);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // The lambda runs once, on the first call, so the version fields are filled in before the
    // definition is seen by a caller.
    static const kuv::ModuleDefinition def = [] {
        kuv::ModuleDefinition d = kuv::componentModule(
            QStringLiteral("KuvOPCInput"), "{C82A450E-4D3E-4832-9211-058FB1AE9FC0}",
            kuv::componentClass<kuv::CKuvOPCInputCtrl>("{634E3B4A-632A-4FB6-8D22-9200399B588D}",
                                                       QStringLiteral("Kuv.OPCInput.1"), QStringLiteral("Вход (OPC)"), 1,
                                                       0, QStringLiteral("KuvOPCInput")));
        // Version 3.1, the same pair as 0x30001 in componentVersion; the two are written
        // separately and have to be changed together.
        d.libMajor = 3;
        d.libMinor = 1;
        return d;
    }();
    return def;
}
