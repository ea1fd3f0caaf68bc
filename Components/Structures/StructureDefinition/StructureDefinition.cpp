/*
 * Turns the bytes of a schema file into the Definition that the structure components use. The
 * caller picks the form from the path with extensionOf and formOf and passes it to readDefinition,
 * which runs the text or the binary schema reader. Both ways end in fromSchema, which copies
 * layout and texts out of the reader's own types. No state is kept between calls.
 */
#include "StructureDefinition.h"

#include <KuvStructure.h>
#include <StructureSchema.h>

#include <kuv/codepage.h>

#include <QStringDecoder>

#include <algorithm>

namespace kuv::structdef {

// Both kinds of slash count as separators. In "a.b/file" the last dot (1) lies before the slash
// (3), so the result is empty; "dir/x.bin" gives ".bin".
QString extensionOf(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash) return {};
    return path.mid(dot);
}

Form formOf(const QString& extension) {
    if (extension == QLatin1String(".schema") || extension == QLatin1String(".kschema1")) return Form::Text;
    if (extension == QLatin1String(".bin") || extension == QLatin1String(".kbinary1")) return Form::Binary;
    return Form::None;
}

namespace {

// A text of a definition: UTF-8 when its bytes are (the text form reads only
// UTF-8), else the ANSI code page (bytes of a binary definition).
QString definitionText(const schema::Bytes& bytes) {
    // The bytes CF F0 are not UTF-8, since F0 cannot follow CF, so they are read through the ANSI
    // code page. Plain ASCII passes as UTF-8.
    const QByteArray b(bytes.data(), qsizetype(bytes.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(b);
    return utf8.hasError() ? fromAnsi(b) : text;
}

Definition fromSchema(const schema::SchemaStruct& s) {
    Definition d;
    d.headerType = s.HeaderType();
    d.totalSize = s.totalSize;
    d.fields.reserve(s.fields.size());
    for (const schema::SchemaField& f : s.fields) {
        // A fixed field behind the variable part is not laid out (offset 0): it has no bytes of its own.
        if (f.IsField() && f.offset < KT_HEADER_SIZE) continue;
        Field out;
        out.type = f.type;
        out.exponent = f.countExponent;
        out.size = f.size;
        out.offset = f.offset;
        out.displayName = definitionText(f.DisplayName());
        if (const schema::SchemaProperty* p = f.Property(schema::PropDescription)) {
            out.description = definitionText(p->values.ToText(0));
            out.hasDescription = true;
        }
        // A control property without values leaves the field's default of -1, the same as no
        // property.
        if (const schema::SchemaProperty* p = f.Property(schema::PropControl); p && p->values.Count() > 0)
            out.control = p->values.FirstAsNumber();
        d.fields.push_back(std::move(out));
    }
    return d;
}

} // namespace

bool readDefinition(const QByteArray& bytes, Form form, Definition* out, QString* why) {
    // Gives each failure one way out: the reason is stored only if the caller asked for it, and
    // the result is false.
    auto fail = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    if (form == Form::Text) {
        std::vector<schema::SchemaStruct> list;
        schema::SchemaTextParser parser;
        if (!parser.Parse(std::string_view(bytes.constData(), std::size_t(bytes.size())), list)) {
            const schema::SchemaTextPosition at = parser.ErrorPosition();
            return fail(QStringLiteral("%1 (строка %2, столбец %3)")
                            .arg(QString::fromUtf8(parser.ErrorText()))
                            .arg(at.line + 1)
                            .arg(at.column + 1));
        }
        if (list.empty()) return fail(QStringLiteral("в файле нет ни одной структуры"));
        *out = fromSchema(list.front());
        return true;
    }
    if (form == Form::Binary) {
        // Read into a local structure, so a failed read leaves *out alone.
        schema::SchemaStruct s;
        schema::SchemaBinaryReader reader;
        if (!reader.Read(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), s))
            return fail(QString::fromUtf8(reader.ErrorText()));
        *out = fromSchema(s);
        return true;
    }
    return fail(QStringLiteral("не файл описания структуры"));
}

} // namespace kuv::structdef
