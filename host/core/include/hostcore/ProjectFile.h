#pragma once
// ProjectFile: the reader and writer of project files (.kvx, saved
// configurations .kcfg, the autosave copy, the embedded project) and of the
// clipboard file, and the merge of another project. One XML shape:
//
//   <Project ProjectXMLVersion ComponentCount ConnLinkCount CheckConfiguration>
//     <CompileParams .../>  <Page ...><Component .../>...</Page>...
//     <Connections><ConnectionLink .../>...</Connections>  <Configuration>...</Configuration>
//   </Project>
//
// A component whose class cannot be created (module missing, ProgID not
// registered, a CLSID that names another class, bad attributes, the ignore
// list) is kept with all its attributes and written back unchanged; so is a
// link whose ends are not on the pages.
#include <hostcore/Common.h>
#include <hostcore/PropertyList.h>
#include <hostcore/XmlNode.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kuv {

// Coordinates and sizes from a file, bounded so that their sums and differences stay in range.
constexpr std::int32_t kMaxFileCoordinate = 1 << 24;
constexpr std::int32_t boundedCoordinate(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, -kMaxFileCoordinate, kMaxFileCoordinate));
}

enum class ReadResult {
    Read,            // the whole file was read
    Ignored,         // not a project path (".kvx", ".tmp" or ".kcfg")
    OpenFailed,      // missing, unreadable or not well-formed XML
    NewerVersion,    // written by a newer version
    Aborted,         // a present but invalid GUID ended the reading; what was read stays
};

enum class SaveKind {
    Project,         // save and save-as: a successful write clears the modified flag
    Copy,            // autosave, saved configuration, the save before a run
};

class ProjectFile {
public:
    static constexpr const char* kVersion = "1.2";

    explicit ProjectFile(CCommon& common);

    // ---- reading -----------------------------------------------------------------------
    // Reads a path that contains ".kvx", ".tmp" or ".kcfg"; an open project of
    // one empty page is closed first.
    ReadResult OpenProject(const QString& path);
    // Reads one document into the open project (pages, components, links and
    // the configuration are added).
    ReadResult ReadProject(const QString& path);
    // A project document: the root "Project" with its version or an element of a project.
    static bool IsProjectDocument(const CXmlNode& doc);
    // Why a well-formed file is not a project ("<path>: ..."); empty for a project and for a
    // file that is not read at all (the reading itself says why).
    static QString ForeignFile(const QString& path);
    // Why the last read found no document (the parser's message, its line and offset).
    QString readError() const { return m_readError; }
    // The new page's index, or -1.
    std::int32_t ReadPage(CXmlNode& doc, XmlNode element, const QString& name);
    // Creates one component on a page; the new record's index, or -1 when the
    // element was skipped.
    std::int32_t ReadComponent(CXmlNode& doc, XmlNode element, std::int32_t page, const QString& version);
    // Apply to the newest record of the component table.
    void ApplyStandardAttributes(CXmlNode& doc, XmlNode element, HWND view, const QString& version);
    void ApplyTypedAttributes(CXmlNode& doc, XmlNode element, std::int32_t index);
    // The path a project is written to: ".kvi" becomes ".kvx", ".kvx" is added
    // when the name has neither ".kvx" nor ".kcfg".
    static QString ProjectFileName(const QString& path);

    // ---- writing -------------------------------------------------------------------------
    // Writes the open project. The file is replaced only by a complete write:
    // on failure the old file stays, the log says so and false is returned
    // (the modified flag stays set).
    bool SaveProject(const QString& path, SaveKind kind = SaveKind::Project);
    // Fills one "Component" element from a record.
    void WriteComponent(CXmlNode& doc, XmlNode element, const QString& guidText, std::int32_t index);

    // ---- clipboard and merge ---------------------------------------------------------------
    // The clipboard "copy.xml" and the merge file "compare.tmp", in the per-user folder.
    QString clipboardPath() const;
    QString comparePath() const;
    // Writes the selected components and the links among them to the clipboard.
    bool CopyObjects();
    // Pastes the clipboard into the active page with fresh GUIDs; the number of
    // records created, or -1.
    std::int32_t PasteObjects(std::int32_t x, std::int32_t y, bool atPoint);
    // Rewrite a clipboard file or a project file with fresh GUIDs (links,
    // twins and configuration bindings follow the same map).
    bool RenumberCopyGuids(const QString& source, const QString& destination);
    bool RenumberProjectGuids(const QString& source, const QString& destination);
    // Merges another project into the open one.
    ReadResult MergeProject(const QString& path);

    // The version the last read file carried (empty when none).
    const QString& readVersion() const { return m_readVersion; }

private:
    // ReadProject's reading; its document is gone when it returns.
    ReadResult readDocument(const QString& path);
    bool readLink(CXmlNode& doc, XmlNode element, bool first);
    // The record's own attributes of a component element, found in one pass.
    struct RecordAttributes;
    std::int32_t readComponent(CXmlNode& doc, XmlNode element, std::int32_t page, const QString& version,
                               const RecordAttributes& attributes);
    void applyStandardAttributes(HWND view, const QString& version, const RecordAttributes& attributes);
    void preserveComponent(XmlNode element, std::int32_t page, bool operate, const QString& progId, const Guid& guid,
                           bool log);
    void logNotLoaded(const QString& progId, const QString& detail = {});
    void warnNotANumber(const QString& progId, const QString& caption, const char* attribute, const QString& text);
    // A whole number of the file in [lo, hi] by the reader's one rule for numbers (def for a refused
    // one); a number not taken as written gives one line: who (named only then), the attribute, its
    // text, what was taken.
    std::int32_t fileInteger(const std::function<QString()>& who, const char* attribute, const QString& text,
                             std::int32_t def, std::int32_t lo, std::int32_t hi);
    // The same on the attribute's own UTF-8 text.
    std::int32_t fileInteger(const std::function<QString()>& who, const char* attribute, const char* text,
                             std::int32_t def, std::int32_t lo, std::int32_t hi);
    void warnNumber(const QString& who, const char* attribute, const QString& text, const QString& why);
    // The typed rows of a component type and the names its attributes are matched by, made once
    // per type and reading: index of the row, or -1 for a name that sets no row (the record's own
    // attributes, the type's other members).
    struct TypedAttributes {
        std::vector<PropertyRow> rows;
        std::vector<std::uint8_t> kinds;      // what each row reads its attribute as
        QHash<QByteArray, int> exact;
        QHash<QByteArray, int> folded;        // the case-folded names in UTF-8
        bool tipRow = false;                  // a row sets the tooltip
        // The names of the last element at their places and what exact gave for them: elements
        // of one type mostly spell the same names in the same order.
        mutable std::vector<std::pair<QByteArray, int>> recent;
    };
    std::shared_ptr<const TypedAttributes> typedAttributes(std::int32_t index, Control* control, const QString& progId);
    // A new reading: the types are looked at afresh and unknown attributes reported again.
    void beginTypedAttributes();
    void closeRead();
    // Ends the reading at an element; the line of the report names it and what was not read.
    void stopReading(XmlNode element, const QString& text);
    void reportStop(const CXmlNode& doc, std::int32_t componentsRead, std::int32_t linksRead);
    // Now and then during a reading: the windows answer (input and closes wait for the end);
    // true once a stop was requested (the window closed, a termination signal).
    bool stopRequested();
    // One GUID names one component of a page: surplus elements get fresh GUIDs (their
    // attributes then give the new text).
    void renewDuplicateGuids(CXmlNode& doc, std::vector<std::pair<XmlNode, RecordAttributes>>& components);
    bool renumber(const QString& source, const QString& destination, bool project);

    CCommon& m_common;
    PropertyList m_properties;
    QString m_readingPath;
    QString m_readError;
    QString m_readVersion;
    bool m_aborted = false;
    // Captions of the components read with a password this user's key does not open.
    QStringList m_lockedSecrets;
    // By ProgID, apart for a single selection (base members are rows then) and for none.
    std::array<QHash<QString, std::shared_ptr<const TypedAttributes>>, 2> m_typed;
    // The ProgIDs read: the records of one class share one text.
    QSet<QString> m_progIds;
    // The UTF-8 text of the last ProgID read and its shared text.
    QByteArray m_lastProgIdText;
    QString m_lastProgId;
    // Component type and case-folded attribute name of the unknown attributes reported.
    QSet<QString> m_unknownReported;
    XmlNode m_stoppedAt;
    QString m_stopText;
    std::uint64_t m_stopsBefore = 0;
    QElapsedTimer m_answered;
};

} // namespace kuv
