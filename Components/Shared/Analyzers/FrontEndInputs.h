#pragma once
// What the measuring-program front-ends do alike with their inputs: the
// on/off value of a contact by its type, a word match, and the result file a
// write pulse records to.
#include <ResultFile.h>
#include <ResultNames.h>

#include <kuv/commdlg.h>
#include <kuv/protocol.h>
#include <kuv/variant.h>

#include <QString>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace kuv::analyzers {

// Any nonzero value by its type is on; a NaN float is off.
inline bool NonzeroValue(std::int32_t value, std::int32_t type) {
    if (type == VT_KUV_FLOAT || type == VT_KUV_FLOAT_BAD || type == VT_KUV_FLOAT_UNCERTAIN) {
        const float f = bitsFloat(value);
        return f != 0.0f && !std::isnan(f);
    }
    return value != 0;
}

// The same, with a text read as the number it begins with; a NaN float is on.
inline bool NonzeroValueOrText(std::int32_t value, std::int32_t type, const QString& text) {
    switch (type) {
    case VT_KUV_FLOAT:
    case VT_KUV_FLOAT_BAD:
    case VT_KUV_FLOAT_UNCERTAIN: return bitsFloat(value) != 0.0f;
    case VT_KUV_TEXT:
    case VT_KUV_TEXT2: return std::strtod(text.trimmed().toLatin1().constData(), nullptr) != 0.0;
    default: return value != 0;
    }
}

// The words are equal but for their outer blanks.
inline bool SameWord(const QString& text, const QString& word) { return text.trimmed() == word.trimmed(); }

// The file a write pulse records to: the FileName completed by the Levels
// rule or, when that is empty, the one the save dialog gives (offering
// `initial`); nullopt when the dialog is cancelled or gives no name.
template <class Owner>
std::optional<QString> ResultFileOrAsk(Owner& owner, const QString& fileName, const QString& initial) {
    QString name = GetFullResultFileName(fileName, ResultNameRule::Levels);
    if (!name.isEmpty()) return name;
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.owner = owner.hwnd();
    request.initial = initial;
    request.defaultExt = QStringLiteral("dtu");
    request.filter = owner.Translate(QString::fromUtf16(kResultFileFilter));
    std::optional<QString> chosen = FileDialog(request);
    if (!chosen || chosen->isEmpty()) return std::nullopt;
    return chosen;
}

} // namespace kuv::analyzers
