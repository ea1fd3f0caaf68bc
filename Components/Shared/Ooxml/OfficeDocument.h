#pragma once
// Office Open XML templates filled without an office program: markers replaced
// by byte-level find and replace in one part, the first picture swapped, and in
// workbooks shared strings that became numbers turned into numeric cells.
// Nothing here parses XML; parts are UTF-8 byte texts.
#include "ZipFile.h"

#include <QString>

#include <utility>
#include <vector>

namespace kuv::ooxml {

class COfficeBase : public CZipFile {
public:
    // CZipFile::Open's result when that fails; else LocateMainPart's (0, or -1
    // when the main part is missing).
    int Open(const QString& path);
    int OpenBytes(const QByteArray& bytes);
    int Save(const QString& path) { return CZipFile::Save(path); }

    virtual int LocateMainPart() { return 0; }
    // Why Open failed when LocateMainPart found nothing.
    virtual QString missingMainPart() const { return {}; }
    // The paragraph and text elements a marker may be split over by an editor
    // (each run of a paragraph its own text element); none by default.
    struct TextRuns {
        QByteArray paragraph;
        QByteArray text;
    };
    virtual const TextRuns* textRuns() const { return nullptr; }
    // 0 and the member (by exact name) becomes current; -1 when there is none.
    int SelectPart(const QByteArray& name);
    // Byte offset of the first occurrence at or after start in the current part; -1 when none.
    qsizetype FindText(const QString& text, qsizetype start) const;
    qsizetype FindBytes(const QByteArray& bytes, qsizetype start) const;
    // -1 when the old text is not in the current part; else its first occurrence is replaced, 0.
    int ReplaceText(const QString& oldText, const QString& newText);
    int ReplaceFirst(const QByteArray& oldBytes, const QByteArray& newBytes, qsizetype start);
    // The position, or -2 when the range starts before the part, -4 (-3 for
    // DeleteRange) when it ends beyond it; the part is then unchanged.
    qsizetype ReplaceRange(qsizetype position, qsizetype oldLength, const QByteArray& newBytes);
    qsizetype DeleteRange(qsizetype position, qsizetype length);

    // The markers "&amp;name/&amp;" of every (name, value) in order: each value,
    // XML-escaped, replaces every occurrence of its marker (text just inserted is
    // not searched again for the same marker). A marker of a given name split
    // over the text elements of one paragraph (textRuns) is first gathered into
    // its first element, so its value takes that run's format. With replaceLeftovers, what is
    // left from an "&amp;" to the next "/&amp;" becomes "-" where it is
    // marker-shaped (no markup, no other marker inside). Works on the current part.
    void FillMarkers(const std::vector<std::pair<QString, QString>>& values, bool replaceLeftovers);
    // "&" "<" ">" as entities, UTF-8.
    static QByteArray escapeXml(const QString& text);

    // The current part's bytes; null when none is current.
    const QByteArray* currentPart() const;
    int currentIndex() const { return m_current; }
    // Member k by exact name; -1 when none.
    int memberIndex(const QByteArray& name) const;

protected:
    void setCurrentData(QByteArray data);
    // The picture swap both document kinds share; codes per kind.
    struct ImageCodes {
        int noRelationship;
        int noTarget;
        int emptyTarget;
    };
    int replaceImage(const QString& picturePath, const QByteArray& relsPart, const ImageCodes& codes, bool workbook);

    int m_current = -1;
};

class CWordDocx : public COfficeBase {
public:
    // Selects "word/document.xml".
    int LocateMainPart() override;
    QString missingMainPart() const override { return QStringLiteral("no document part"); }
    const TextRuns* textRuns() const override;
    // 0; -1 empty path, -2 no picture relationship, -3 no usable target, -4 the
    // picture file cannot be read, -5 the target names no member.
    int ReplaceImage(const QString& picturePath);
};

struct SharedStringInfo {
    QByteArray text;            // first comma as a point
    QByteArray newIndex;        // decimal; set for kept strings
    int length = 0;
    int converted = 0;
    bool numeric = false;
};

class CExcelXlsx : public COfficeBase {
public:
    // Selects "xl/sharedStrings.xml".
    int LocateMainPart() override;
    QString missingMainPart() const override { return QStringLiteral("no shared strings part"); }
    // 0; -1 empty path, no drawing relationship or no target; -3 empty target;
    // -4 the picture file cannot be read; -5 the target names no member.
    int ReplaceImage(const QString& picturePath);
    // Cells whose shared string is one number become numeric cells; the strings
    // no cell uses any more are removed and the others renumbered. 0.
    int ConvertNumericStrings();

    const std::vector<SharedStringInfo>& sharedStrings() const { return m_strings; }

    // The whole-text number rules (decimal only; no hex, inf or nan).
    static bool ParseWholeNumber(const QByteArray& text);
    static bool ParseWholeInteger(const QByteArray& text, long long* value);

private:
    void ReadSharedStrings();
    std::vector<int> sheetMembers() const;
    void ConvertSheetCells();
    void UpdateStringCounts();
    void RemoveConvertedStrings();
    void RenumberSheetCells();
    void RemoveErrorValues();

    std::vector<SharedStringInfo> m_strings;
};

} // namespace kuv::ooxml
