#pragma once
// The templates a chart control is given for its read-outs and labels
// ("X = %.3f Hz", "%d:%02d:%02d"): literal text with numeric conversions, each
// taking the next value. Only %d, %i, %f, %g, %e with the flags "-+ 0", a width
// and a precision (each at most 2 digits), and "%%" are accepted; a template
// with anything else is not a template and is shown as plain text. Nothing of
// a template ever reaches printf.
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace kuv::chart {

class ReadoutFormat {
public:
    // nullopt when the text holds a conversion outside the accepted set.
    static std::optional<ReadoutFormat> parse(const QString& text);
    int conversions() const { return m_conversions; }
    // The text with the values in place of the conversions in order; a missing
    // value counts as 0, NaN and infinities render as "nan" / "inf".
    QString render(std::span<const double> values) const;

    struct Piece {
        QString literal;          // text before the conversion (with "%%" already made "%")
        bool conversion = false;
        bool left = false, plus = false, space = false, zero = false;
        int width = -1, precision = -1;
        char kind = 0;            // 'd', 'f', 'g', 'e'
    };

private:
    std::vector<Piece> m_pieces;
    int m_conversions = 0;
};

// parse + render; text that is not a template is returned as it is.
QString RenderReadout(const QString& text, std::span<const double> values);
inline QString RenderReadout(const QString& text, double value) { return RenderReadout(text, std::span(&value, 1)); }

} // namespace kuv::chart
