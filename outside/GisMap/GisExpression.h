#pragma once
// Attribute expressions of the map's layers: [FIELD] = "text" terms with
// comparisons, "and", "or", "not" and brackets; label texts with [FIELD]s.
#include <QString>
#include <QStringList>

#include <memory>

namespace kuv::gis {

class GisExpression {
public:
    // A compiled expression; null with error when the text does not parse.
    static std::shared_ptr<const GisExpression> compile(const QString& text, QString* error);
    virtual ~GisExpression() = default;
    // fields: the layer's field names; values: one shape's values in the same order.
    virtual bool holds(const QStringList& fields, const QStringList& values) const = 0;
};

// "[NAME]" and other texts with fields in brackets, each replaced by the value.
QString expandFields(const QString& pattern, const QStringList& fields, const QStringList& values);

} // namespace kuv::gis
