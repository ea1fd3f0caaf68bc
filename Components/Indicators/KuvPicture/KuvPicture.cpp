// Рисунок: one of ten image files, chosen by the number on contact 1 or by
// CurrentPicture. Pure white pixels of the image let the page colour through.
#include <ComponentModule.h>
#include <DrawnControl.h>

#include <kuv/eventlog.h>
#include <kuv/paths.h>

#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace kuv {

namespace {

constexpr int kPictureCount = 10;
constexpr DWORD kEventImageNotRead = 1;

int ClampPicture(std::int64_t n) { return int(std::clamp<std::int64_t>(n, 0, kPictureCount - 1)); }

// A picture entry that is only persisted: the image data (empty when none) and its size.
struct StoredPicture {
    QString picture;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

} // namespace

class CKuvPictureCtrl final : public CKuvDrawnControl {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30001; }

    void ExchangeOwnProperties(PropExchange& px) override {
        if (!versionsReach(0x10000)) return;
        // One triple per entry, all under the same three names: the n-th exchange
        // of a name is the n-th entry of that name.
        for (StoredPicture& s : m_stored) {
            px.exchange(QStringLiteral("Картинка"), s.picture, std::optional<QString>(QString()));
            px.exchange(QStringLiteral("Ширина картики"), s.width, std::optional<std::int32_t>(0));
            px.exchange(QStringLiteral("Высота картинки"), s.height, std::optional<std::int32_t>(0));
        }
        px.exchange(QStringLiteral("Текущая картинка"), m_nCurrent, std::optional<std::int32_t>(0));
        if (!px.isSaving()) m_nCurrent = ClampPicture(m_nCurrent);
    }

    int OnCreateComponent() override {
        if (OnCreate(QStringLiteral("Рисунок")) == -1) return -1;
        SetIndexedCaption(QStringLiteral("Рисунок"));
        ApplyStandardSize(115, 40, 128, 128, true);
        AddContact(1, QStringLiteral("Номер"), QStringLiteral("Порядковый номер отображаемой картинки"), 0.0f, 0.5f,
                   CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false, true);
        for (QString& f : m_files) f.clear();
        AddPropertyManagerContact();
        return 0;
    }

    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_KUV_SHOW_SETTINGS) return 1;    // no settings window
        return CKuvDrawnControl::windowProc(msg, w, l);
    }

    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        const LRESULT r = CKuvDrawnControl::OnRunMode(w, l);
        if (m_bOperateView) Repaint();
        return r;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        if (pinNum == 1 && (parametrType == VT_KUV_LONG || parametrType == VT_KUV_FLOAT)) {
            // An integer as it is; a float truncated toward zero, limited before it
            // becomes an integer (NaN selects the first picture).
            std::int64_t n = parametr;
            if (parametrType == VT_KUV_FLOAT) {
                const float f = bitsFloat(parametr);
                n = std::isnan(f) ? 0 : std::int64_t(std::clamp(std::trunc(f), -1.0f, float(kPictureCount)));
            }
            m_nCurrent = ClampPicture(n);    // a value is no change of the project
            Repaint();
        }
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    void DrawControl(QPainter& p, const QRect& r) override;

private:
    // The image of a file with pure white made transparent; null with the reason when it cannot be read.
    static QImage LoadKeyedImage(const QString& fileName, QString* error);
    void ReportUnreadable(int index, const QString& fileName, const QString& error);

    std::int32_t GetCurrentPicture() const { return m_nCurrent; }
    void SetCurrentPicture(std::int32_t v) { SetStore(m_nCurrent, std::int32_t(ClampPicture(v))); }
    template <int I>
    QString GetFileName() const { return m_files[I]; }
    template <int I>
    void SetFileName(const QString& v) {
        m_nCurrent = ClampPicture(m_nCurrent);
        if (m_files[I] != v) m_reported[I].clear();
        SetStore(m_files[I], v);
    }

    std::array<QString, kPictureCount> m_files;
    std::array<StoredPicture, kPictureCount> m_stored;
    std::int32_t m_nCurrent = 0;
    // The file name whose failure was last reported, per entry (one log line per name, not per paint).
    std::array<QString, kPictureCount> m_reported;
};

QImage CKuvPictureCtrl::LoadKeyedImage(const QString& fileName, QString* error) {
    const QString path = toPosix(fileName);
    if (path.isEmpty()) {
        *error = QStringLiteral("no local path for this file name");
        return {};
    }
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        *error = reader.errorString();
        return {};
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & 0x00FFFFFFu) == 0x00FFFFFFu) row[x] = 0;
    }
    return image;
}

void CKuvPictureCtrl::ReportUnreadable(int index, const QString& fileName, const QString& error) {
    QString& reported = m_reported[std::size_t(index)];
    if (reported == fileName) return;
    reported = fileName;
    ReportEvent(QStringLiteral("KuvPicture"), EVENTLOG_WARNING_TYPE, 0, kEventImageNotRead,
                {QStringLiteral("Рисунок: the image file cannot be read"), fileName, error});
}

void CKuvPictureCtrl::DrawControl(QPainter& p, const QRect& r) {
    const QRect area(r.left() - 1, r.top() - 1, r.width() + 2, r.height() + 2);
    p.fillRect(area, backColor());
    const int index = ClampPicture(m_nCurrent);
    const QString& fileName = m_files[std::size_t(index)];
    if (fileName.isEmpty()) return;
    // Read at every paint: a file changed on disk shows at the next paint.
    QString error;
    const QImage image = LoadKeyedImage(fileName, &error);
    if (image.isNull()) {
        ReportUnreadable(index, fileName, error);
        return;
    }
    m_reported[std::size_t(index)].clear();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRectF(area), image, QRectF(image.rect()));
}

const DispatchTable& CKuvPictureCtrl::staticDispatchTable() {
    using C = CKuvPictureCtrl;
    const QString fileHelp = QStringLiteral("Первая картинка");
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvPicture"), {
        property<&C::GetCurrentPicture, &C::SetCurrentPicture>(1, "CurrentPicture")
            .help(QStringLiteral("Текущий номер изображения")),
        property<&C::GetFileName<0>, &C::SetFileName<0>>(2, "pic1_FileName").libname("Pic1_FileName").help(fileHelp),
        property<&C::GetFileName<1>, &C::SetFileName<1>>(3, "pic2_FileName").libname("Pic2_FileName").help(fileHelp),
        property<&C::GetFileName<2>, &C::SetFileName<2>>(4, "pic3_FileName").libname("Pic3_FileName").help(fileHelp),
        property<&C::GetFileName<3>, &C::SetFileName<3>>(5, "pic4_FileName").libname("Pic4_FileName").help(fileHelp),
        property<&C::GetFileName<4>, &C::SetFileName<4>>(6, "pic5_FileName").libname("Pic5_FileName").help(fileHelp),
        property<&C::GetFileName<5>, &C::SetFileName<5>>(7, "pic6_FileName").libname("Pic6_FileName").help(fileHelp),
        property<&C::GetFileName<6>, &C::SetFileName<6>>(8, "pic7_FileName").libname("Pic7_FileName").help(fileHelp),
        property<&C::GetFileName<7>, &C::SetFileName<7>>(9, "pic8_FileName").libname("Pic8_FileName").help(fileHelp),
        property<&C::GetFileName<8>, &C::SetFileName<8>>(10, "pic9_FileName").libname("Pic9_FileName").help(fileHelp),
        property<&C::GetFileName<9>, &C::SetFileName<9>>(11, "pic10_FileName").libname("Pic10_FileName").help(fileHelp),
        method<&C::RefreshData>(DISPID_KUV_REFRESHDATA, "RefreshData")
            .params({"sourceWHND", "pinNum", "helpString", "parametr", "parametrType"})
            .help(QStringLiteral("Обновляет данные (описание  находится в Примере компонента Рисунок)")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvPictureCtrl, "KuvPicture", "{9B05705D-6781-4D6E-97A8-3282A43B83CB}",
                     "{881F8901-2836-4E07-A9E1-7BB9A6029BEA}", "Kuv.Picture.1", "Рисунок", 1, 1)
