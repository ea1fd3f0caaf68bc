// Геометрическая фигура: a filled circle, rectangle or triangle in one colour on the page colour.
#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <DrawnControl.h>

#include <QPainter>
#include <QPolygonF>

#include <optional>

namespace kuv {

// Paints one flat shape over the page colour and recolours it from input contact 1 or from the
// Color property. Both routes store the value in m_color and rebuild m_figureBrush at once, so
// painting finds a ready brush, while the background brush is refreshed lazily inside DrawControl.
// The shape is chosen by name: SetFigureType looks the text up in m_names, which OnCreateComponent
// first passes through Translate, and DrawControl switches on the resulting index.
class CKuvGeometricFigureCtrl final : public CKuvDrawnControl {
    KUV_DECLARE_DISPATCH()
public:
    enum Figure : std::int32_t { Circle = 0, Rectangle = 1, Triangle = 2 };

    int OnCreateComponent() override {
        const QString stem = QStringLiteral("Геометрическая фигура");
        if (OnCreate(stem) == -1) return -1;
        SetIndexedCaption(stem);
        ApplyStandardSize(115, 45, 100, 100, true);
        AddContact(1, QStringLiteral("Цвет"), QStringLiteral("Цвет геометрической фигуры"), 0.0f, 0.5f, CONTACT_INPUT,
                   IN_SIGNAL, VALUE_FLOAT, true, false, true);
        AddPropertyManagerContact();
        // From here on FigureType returns and compares the strings that Translate gave back, so
        // callers must use those same strings.
        for (int i = 0; i < 3; ++i) m_names[i] = Translate(m_names[i]);
        InvalidateRect(hwnd(), nullptr, true);
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        if (pinNum == 1) {
            // The 32 bits hold a float and are reinterpreted, not converted: 255.0 arrives as
            // 0x437F0000 and becomes colour 0x0000FF.
            m_color = ColorFromFloat(bitsFloat(parametr));
            m_figureBrush = ColorFromRef(m_color);
            repaintErase();
        }
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    // The colour of a float: truncated toward zero, limited to 0..0xFFFFFF (NaN gives 0).
    static std::uint32_t ColorFromFloat(float v) {
        // The negated test also catches NaN, which fails every ordered comparison; casting NaN, or
        // a value of -1 or less, to an unsigned integer is undefined.
        if (!(v > 0)) return 0;
        if (v >= float(0xFFFFFF)) return 0xFFFFFF;
        return std::uint32_t(v);
    }

    void DrawControl(QPainter& p, const QRect& r) override {
        // The empty optional forces a build on the first paint; afterwards a changed m_crBack is
        // noticed here, without a setter in this class.
        if (!m_backFrom || *m_backFrom != m_crBack) {
            m_backFrom = m_crBack;
            m_backBrush = ColorFromRef(m_crBack);
        }
        const int right = r.left() + r.width(), bottom = r.top() + r.height();
        p.setRenderHint(QPainter::Antialiasing, true);
        const QRect whole(-1, -1, right + 2, bottom + 2);
        p.fillRect(whole, m_backBrush);
        p.setPen(Qt::NoPen);
        p.setBrush(m_figureBrush);
        switch (m_figure) {
        case Rectangle:
            p.fillRect(whole, m_figureBrush);
            break;
        case Triangle:
            // The apex uses integer division, so a width of 101 puts it at 50.
            p.drawPolygon(QPolygonF({QPointF(0, bottom), QPointF(right / 2, 0), QPointF(right, bottom)}),
                          Qt::OddEvenFill);
            break;
        default: {
            // The circle takes the shorter side and sits at the top left, not centred: 100 by 60
            // gives a diameter of 59. A side of 1 or less draws nothing.
            const int d = std::min(right, bottom) - 1;
            if (d > 0) p.drawEllipse(QRectF(0, 0, d, d));
            break;
        }
        }
    }

    std::int32_t GetColor() const { return std::int32_t(m_color); }
    // Keeps all 32 bits, without the limit ColorFromFloat applies, so GetColor returns exactly
    // what was set.
    void SetColor(std::int32_t v) {
        m_color = std::uint32_t(v);
        m_figureBrush = ColorFromRef(m_color);
        repaintErase();
        SetModifiedFlag();
    }
    QString GetFigureType() const { return m_names[m_figure >= 0 && m_figure < 3 ? m_figure : 0]; }
    void SetFigureType(const QString& name) {
        // An unknown name gives index 3, one past the end, and the next line turns that into
        // Circle. The match is exact, including case.
        const int i = int(std::find(std::begin(m_names), std::end(m_names), name) - std::begin(m_names));
        m_figure = i < 3 ? i : Circle;
        repaintErase();
        SetModifiedFlag();
    }

private:
    void repaintErase() {
        // Outside the operate view, or without a window, the new value is only stored and shows at
        // a later paint.
        if (m_bOperateView == 1 && hwnd()) InvalidateRect(hwnd(), nullptr, true);
    }

    std::uint32_t m_color = 0;
    std::int32_t m_figure = Circle;
    QString m_names[3] = {QStringLiteral("Круг"), QStringLiteral("Прямоугольник"), QStringLiteral("Треугольник")};
    // Until Color is first set or a colour arrives: 255 taken as ARGB, a transparent blue.
    QColor m_figureBrush = Argb(255);
    QColor m_backBrush;
    std::optional<std::uint32_t> m_backFrom;
};

const DispatchTable& CKuvGeometricFigureCtrl::staticDispatchTable() {
    using C = CKuvGeometricFigureCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvGeometricFigure"), {
        property<&C::GetColor, &C::SetColor>(1, "Color").help(QStringLiteral("Цвет геометрической фигуры")),
        property<&C::GetFigureType, &C::SetFigureType>(2, "FigureType")
            .help(QStringLiteral("Геометрическая фигура:Круг;Прямоугольник;Треугольник;")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvGeometricFigureCtrl, "KuvGeometricFigure", "{E1118020-1FAB-4B12-968F-DAEA97F79C11}",
                     "{B2292BFB-E895-4E9F-810F-08FAA5C8C0FB}", "Kuv.GeometricFigure.1", "Геометрическая фигура", 1, 1)
