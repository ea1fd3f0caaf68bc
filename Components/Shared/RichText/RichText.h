#pragma once
// RTF documents as a rich-edit control holds them: the plain text (paragraph
// ends as "\r") with every character's place in the RTF bytes, so that text can
// be found and a range of it replaced while the formatting around it stays.
// Control words, groups, skipped destinations, \uN with its fallback and \'hh
// in the document's code page (or the font's charset) are understood.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace kuv::rtf {

struct RtfLimits {
    std::size_t maxSize = 256u << 20;   // bytes of RTF
    int maxDepth = 4096;                // group nesting
};

class RtfDocument {
public:
    // Takes RTF bytes. False with the reason when they are no RTF (or beyond
    // the limits); the document is then empty.
    bool setRtf(const QByteArray& rtf, QString* error, const RtfLimits& limits = {});
    // Stream in: the file's RTF replaces the document (emptied on failure).
    bool load(const QString& path, QString* error, const RtfLimits& limits = {});
    // Stream out: through a temporary file in the same folder, renamed.
    bool save(const QString& path, QString* error) const;

    const QByteArray& rtf() const { return m_rtf; }
    const QString& text() const { return m_text; }
    bool isEmpty() const { return m_rtf.isEmpty(); }
    void clear();

    // The first position of what in the text within [from, to) (to -1: the
    // end), or -1.
    qsizetype find(const QString& what, qsizetype from = 0, qsizetype to = -1,
                   Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    // Replaces the text [start, end) by replacement: the value takes the
    // formatting of the range's first character; control words and groups
    // inside the range stay. False when the range is outside the text.
    bool replace(qsizetype start, qsizetype end, const QString& replacement);
    // Several replacements at once (ranges must not overlap).
    struct Edit {
        qsizetype start = 0, end = 0;
        QString text;
    };
    bool replace(std::vector<Edit> edits);
    // Every occurrence of what, left to right, by replacement (the inserted
    // text is not searched again); the number replaced.
    int replaceAll(const QString& what, const QString& replacement);

private:
    struct Piece {
        std::uint32_t begin = 0, end = 0;   // the RTF bytes that make this character
        bool afterWord = false;             // a control word ends right before begin
        int uc = 1;                         // \uc in effect
    };
    bool parse(QString* error);
    // The edits built into the bytes; with breakAll every inserted text starts
    // behind an empty group (for double-byte documents where a guess failed).
    bool applyEdits(std::vector<Edit> edits, bool breakAll);

    QByteArray m_rtf;
    QString m_text;
    std::vector<Piece> m_pieces;
    RtfLimits m_limits;
    std::uint32_t m_bodyEnd = 0;            // where text appended at the end goes
    bool m_multiByte = false;               // a double-byte code page is in use
};

// Each "&name/&" by its value, the values in order (inserted text is not
// searched again for that name).
void fillMarkers(RtfDocument& doc, const std::vector<std::pair<QString, QString>>& values);
// Leftover markers become "-": from p = 0, an "&" and the first "/&" after it
// are one marker, replaced (the marker of keepName, when not empty, stays);
// an "&" with no "/&" after it ends the removal.
void removeLeftoverMarkers(RtfDocument& doc, const QString& keepName);

// The RTF for plain text: escapes, \uN for what is beyond ASCII, \par for line ends.
QByteArray encodeText(const QString& text, int uc = 1);

} // namespace kuv::rtf
