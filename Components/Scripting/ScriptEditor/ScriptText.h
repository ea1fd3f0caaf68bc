#pragma once
// The program text as the editor splits it into procedures and functions, and
// the ".vbs" file: one archived string (0xFF 0xFFFE, a length, UTF-16LE).
#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace kuv {

struct ScriptProcedureText {
    QString name;                  // between "sub "/"function " and "("
    QString text;                  // with the comments before it, leading blanks removed
};

// A program in procedures; what follows the last one is kept in tail, so that
// joining gives all the text back.
struct ScriptProcedureSplit {
    std::vector<ScriptProcedureText> procedures;
    QString tail;
};

// The most procedures the panel lists; text past them stays in the tail.
constexpr int kMaxScriptProcedures = 1000;

// The program a new programmable component starts with.
const QString& defaultScriptProgram();

ScriptProcedureSplit splitProcedures(const QString& text);
// The name of the first procedure or function of a text; nullopt when it has none.
std::optional<QString> procedureName(const QString& text);
// Every procedure followed by separator unless it already ends in a line feed, then the tail.
QString joinProcedures(const ScriptProcedureSplit& split, const QString& separator);

// ---- .vbs files ----------------------------------------------------------------

// The archived wide string of text.
QByteArray archiveString(const QString& text);
// The text of an archived string (wide, or narrow in the program's code page) that
// takes exactly the given bytes; nullopt when the bytes are not one.
std::optional<QString> readArchivedString(const QByteArray& bytes);
// A script file's text: an archived string, else plain text (UTF-8 or UTF-16 with
// a byte-order mark, else the program's code page).
QString decodeScriptFile(const QByteArray& bytes);

// The largest script file read (bytes).
constexpr qint64 kMaxScriptFileSize = qint64(64) << 20;

} // namespace kuv
