#pragma once
// The colouring of a program: comments, strings, numbers and four word lists
// (keywords, constants, objects, parameters), with the written form of each
// listed word for the letter-case correction.
#include <QColor>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <vector>

namespace kuv {

enum class ScriptTokenClass { Plain, Comment, Number, String, Keyword, Constant, Object, Param };

struct ScriptToken {
    int start = 0;
    int length = 0;
    ScriptTokenClass cls = ScriptTokenClass::Plain;
    QString written;               // listed words: the form of the list
};

// A blank-separated list with a blank at both ends, and its lower-case twin.
class ScriptWordList {
public:
    explicit ScriptWordList(const QString& words = {}) { append(words); }
    void append(const QString& words);
    // The written form of a word (matched without regard to case), empty when not listed.
    QString find(QStringView word) const;
    const QString& text() const { return m_text; }

private:
    QString m_text;
    QString m_lower;
};

struct ScriptWordLists {
    ScriptWordLists();
    ScriptWordList keywords, constants, objects, params;
    // The class of a word and its written form (Plain when in no list).
    ScriptTokenClass classify(QStringView word, QString* written = nullptr) const;
};

// The pieces of one line (comments and strings end with it).
std::vector<ScriptToken> scanScriptLine(const QString& line, const ScriptWordLists& lists);

// COLORREF 0x00BBGGRR as a colour.
inline QColor colorFromRef(unsigned ref) { return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF)); }
QTextCharFormat scriptTokenFormat(ScriptTokenClass cls);

class ScriptHighlighter : public QSyntaxHighlighter {
public:
    ScriptHighlighter(QTextDocument* document, const ScriptWordLists& lists);

protected:
    void highlightBlock(const QString& text) override;

private:
    const ScriptWordLists& m_lists;
};

} // namespace kuv
