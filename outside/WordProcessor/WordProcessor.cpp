/*
 * Serves a Word-like automation model in process: an application object owns documents, and
 * window, view, selection and find objects act on them through dispatch tables. Opening a file
 * yields a docx package, by way of a converter for other formats; its document part is parsed and
 * flattened into a story string with one atom per character. Selections are offsets into that
 * string, edits go through the atoms into the XML, and the string is then built anew. Saving turns
 * the XML back into a package and converts it if the format asks for it. The objects of one
 * application share an Instance, and once that has ended their calls are refused.
 */
#include <WordProcessor.h>

#include <AutomationArgs.h>
#include <OfficeConvert.h>
#include <PackageZip.h>

#include <kuv/paths.h>
#include <kuv/registry.h>

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace kuv::word {

namespace {

// 256 shifted left by 20 is 268,435,456 bytes. Open compares the file's size with it before
// reading anything into memory.
constexpr qint64 kMaxFileSize = 256ll << 20;
constexpr const char* kDocumentPart = "word/document.xml";

// Counts the application objects that have not ended. The constructor of AppObject adds one and
// end() takes it off again, once per object.
std::atomic<int> g_live{0};

// Because it does not return, functions such as unitEnd can finish with it and need no value for
// an unknown case.
[[noreturn]] void raise(const QString& what, HRESULT code = E_FAIL) { throw DispatchException(what, code); }

using office::boolArg;
using office::fileNameOf;
using office::intArg;
using office::omitted;
using office::plain;
using office::textArg;
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// ---- the document: an Office Open XML package and its story ------------------------------------

// One character of the story and where it lives in the document part.
struct Atom {
    enum Kind { Text, Element, ParagraphEnd } kind;
    pugi::xml_node node;   // the w:t, the w:tab / w:br, or the w:p
    // Counts UTF-16 units, as QString does, so a character outside the basic plane takes two atoms
    // with consecutive offsets.
    int offset = 0;        // in the w:t's text
    QChar ch;
};

bool named(const pugi::xml_node& n, const char* name) { return std::strcmp(n.name(), name) == 0; }

// Holds the package's parts and the parsed document part. The rule to keep is that atoms and story
// have the same length and atoms[i].ch equals story[i]. Atoms point into xml, so a change to the
// tree has to end in rebuild(), as erase and insert do; positions and atom references from before
// it no longer hold.
class Package {
public:
    std::map<QString, QByteArray> parts;
    // Part names in the order they were first read, so save() writes them back in that order. A
    // name that occurs twice keeps its first place and its last data.
    std::vector<QString> order;
    pugi::xml_document xml;
    std::vector<Atom> atoms;
    QString story;

    // Meant for a fresh Package: parts and order are added to, not cleared. On failure the reason
    // goes to *why, which must not be null.
    bool load(const QByteArray& bytes, QString* why) {
        std::vector<ZipPart> zip;
        if (!readZipParts(bytes, &zip, why)) return false;
        for (ZipPart& e : zip) {
            if (!parts.count(e.name)) order.push_back(e.name);
            parts[e.name] = std::move(e.data);
        }
        const auto it = parts.find(QString::fromLatin1(kDocumentPart));
        if (it == parts.end()) {
            *why = QStringLiteral("the package has no document part");
            return false;
        }
        // parse_ws_pcdata_single keeps white space that is the only content of an element, so a
        // w:t holding a single blank keeps it, while indentation between elements is dropped.
        // load_buffer parses a copy, which leaves the bytes in parts untouched.
        const pugi::xml_parse_result r =
            xml.load_buffer(it->second.constData(), std::size_t(it->second.size()), pugi::parse_default | pugi::parse_ws_pcdata_single);
        if (!r) {
            *why = QStringLiteral("the document part is not sound XML: %1").arg(QString::fromUtf8(r.description()));
            return false;
        }
        if (!body()) {
            *why = QStringLiteral("the document part has no body");
            return false;
        }
        rebuild();
        return true;
    }

    // Only the document part is written from the tree; the other parts go out with the bytes they
    // came in with. The result is empty if writeZipParts refuses the package, which callers have
    // to check.
    QByteArray save() {
        struct Writer : pugi::xml_writer {
            QByteArray out;
            void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), qsizetype(size)); }
        } w;
        // format_raw adds no indentation or line ends, so no white space gets into the document
        // that was not there.
        xml.save(w, "", pugi::format_raw, pugi::encoding_utf8);
        parts[QString::fromLatin1(kDocumentPart)] = w.out;
        std::vector<ZipPart> zip;
        for (const QString& name : order) zip.push_back({name, parts[name]});
        return writeZipParts(zip);
    }

    pugi::xml_node body() const { return xml.child("w:document").child("w:body"); }

    // Walks the whole body after each edit, which costs time in proportion to the document but
    // leaves no offsets to patch by hand.
    void rebuild() {
        atoms.clear();
        story.clear();
        walk(body());
        for (const Atom& a : atoms) story.append(a.ch);
    }

    // Goes depth first, so atoms come in reading order. Elements without a rule here, such as
    // runs, links and tables, are simply entered. A paragraph with the text "ab", a tab and the
    // text "c" gives five atoms: a, b, tab, c and the paragraph mark.
    void walk(const pugi::xml_node& n) {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            // These hold properties, deleted text or field codes, not visible text. Skipping w:pPr
            // also matters for w:tab, which there defines a tab stop and would otherwise count as
            // a tab character.
            if (named(c, "w:pPr") || named(c, "w:rPr") || named(c, "w:sectPr") || named(c, "w:del") ||
                named(c, "w:instrText") || named(c, "w:delText") || named(c, "w:tblPr") || named(c, "w:tcPr") ||
                named(c, "w:trPr") || named(c, "w:tblGrid"))
                continue;
            if (named(c, "w:t")) {
                const QString t = QString::fromUtf8(c.text().get());
                for (int i = 0; i < t.size(); ++i) atoms.push_back({Atom::Text, c, i, t[i]});
            } else if (named(c, "w:tab")) {
                atoms.push_back({Atom::Element, c, 0, QLatin1Char('\t')});
            } else if (named(c, "w:br") || named(c, "w:cr")) {
                atoms.push_back({Atom::Element, c, 0, QChar(0x0B)});
            } else if (named(c, "w:p")) {
                walk(c);
                // The mark follows the paragraph's content, so an empty paragraph still has one
                // atom and can be selected and typed into.
                atoms.push_back({Atom::ParagraphEnd, c, 0, QLatin1Char('\r')});
            } else {
                walk(c);
            }
        }
    }

    // Without xml:space="preserve" blanks at the edges of a w:t may be dropped by a reader.
    // Splitting "a b" after the a leaves " b", which depends on it.
    static void setText(pugi::xml_node t, const QString& text) {
        t.text().set(text.toUtf8().constData());
        if (!t.attribute("xml:space")) t.append_attribute("xml:space") = "preserve";
    }

    // Removes the characters [from, to); paragraph marks inside join their paragraphs.
    void erase(int from, int to) {
        // Positions outside the story are pulled in, and a reversed range becomes empty.
        from = std::clamp(from, 0, int(atoms.size()));
        to = std::clamp(to, from, int(atoms.size()));
        // For the story "abc" plus its mark, erasing 0 to 4 becomes 0 to 3, which leaves an empty
        // paragraph for later insertions.
        if (to == int(atoms.size()) && to > from) --to;   // the last paragraph mark stays
        // The range is sorted into three lists before the tree is touched, since the atoms'
        // offsets are only right for the text as it was at the last rebuild. The characters are
        // grouped by their w:t so that each one is rewritten once.
        std::map<pugi::xml_node_struct*, std::set<int>> cut;
        std::vector<pugi::xml_node> drop;
        std::vector<pugi::xml_node> joins;
        for (int i = from; i < to; ++i) {
            const Atom& a = atoms[std::size_t(i)];
            if (a.kind == Atom::Text) cut[a.node.internal_object()].insert(a.offset);
            else if (a.kind == Atom::Element) drop.push_back(a.node);
            else joins.push_back(a.node);
        }
        // A w:t whose characters are all cut stays in the tree with empty text; it gives no atoms
        // and so does not show in the story.
        for (auto& [raw, offsets] : cut) {
            pugi::xml_node t(raw);
            const QString old = QString::fromUtf8(t.text().get());
            QString kept;
            for (int i = 0; i < old.size(); ++i)
                if (!offsets.count(i)) kept.append(old[i]);
            setText(t, kept);
        }
        for (pugi::xml_node n : drop) n.parent().remove_child(n);
        // Joins run from the last to the first. With the marks of paragraphs 1 and 2 cut, 3 moves
        // into 2 and then 2 into 1; the other way round, paragraph 2 would be removed while its
        // own join was still to come.
        for (auto it = joins.rbegin(); it != joins.rend(); ++it) {
            pugi::xml_node p = *it;
            pugi::xml_node next = p.next_sibling();
            while (next && next.type() != pugi::node_element) next = next.next_sibling();
            if (!next || !named(next, "w:p")) continue;   // a table's or a section's edge stays
            // The next sibling is fetched first, because append_move takes c out of this chain.
            // The properties of the second paragraph are left behind and go with it, so the joined
            // paragraph keeps those of the first.
            for (pugi::xml_node c = next.first_child(); c;) {
                pugi::xml_node following = c.next_sibling();
                if (!named(c, "w:pPr")) p.append_move(c);
                c = following;
            }
            p.parent().remove_child(next);
        }
        rebuild();
    }

    // Puts text (tabs and line ends kept as tabs and line breaks) into run r before node `before`.
    static void insertPieces(pugi::xml_node r, pugi::xml_node before, const QString& text) {
        // A null before means the end of the run; otherwise successive pieces go in front of the
        // same node and so keep their order.
        auto add = [&](const char* name) { return before ? r.insert_child_before(name, before) : r.append_child(name); };
        QString piece;
        // Ends the plain text gathered so far as one w:t. It has to run before each tab or break,
        // or the text would land behind it.
        auto flush = [&] {
            if (piece.isEmpty()) return;
            setText(add("w:t"), piece);
            piece.clear();
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == QLatin1Char('\t')) {
                flush();
                add("w:tab");
            } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0x0B)) {
                // A carriage return and line feed pair makes one break: "a\r\nb" has four
                // characters but adds three to the story. A typed line end becomes a line break
                // within the paragraph, not a new paragraph.
                if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
                flush();
                add("w:br");
            } else {
                piece.append(c);
            }
        }
        flush();
    }

    // Splits a w:t at offset k; the second half follows it as a new w:t (returned).
    static pugi::xml_node splitText(pugi::xml_node t, int k) {
        // k may be 0 or the full length; the half left empty gives no atoms, so a split alone
        // never alters the story.
        const QString old = QString::fromUtf8(t.text().get());
        setText(t, old.left(k));
        pugi::xml_node tail = t.parent().insert_child_after("w:t", t);
        setText(tail, old.mid(k));
        return tail;
    }

    // Inserts text at story position pos; returns the number of story characters added.
    int insert(int pos, const QString& text) {
        // Without atoms there is no paragraph to hold the text, so nothing is added and 0 comes
        // back.
        if (text.isEmpty() || atoms.empty()) return 0;
        // The highest position is that of the last atom, so text goes before the final paragraph
        // mark at the latest: with "abc" plus its mark, position 4 becomes 3.
        pos = std::clamp(pos, 0, int(atoms.size()) - 1);
        const int before = int(story.size());
        const Atom* prev = pos > 0 ? &atoms[std::size_t(pos - 1)] : nullptr;
        const Atom& at = atoms[std::size_t(pos)];
        // The character before the position is asked first, so that new text joins its run and
        // takes on its formatting. In "ab" at position 1 the w:t is split after the a, and the new
        // pieces go between the halves.
        if (prev && prev->kind == Atom::Text) {
            pugi::xml_node tail = splitText(prev->node, prev->offset + 1);
            insertPieces(prev->node.parent(), tail, text);
        } else if (at.kind == Atom::Text) {
            // The character before is no text here, so at is the first of its w:t and its offset
            // is 0. The split leaves an empty w:t in front and the new text goes ahead of the old.
            pugi::xml_node tail = splitText(at.node, at.offset);
            insertPieces(at.node.parent(), tail, text);
        } else if (at.kind == Atom::Element) {
            insertPieces(at.node.parent(), at.node, text);
        } else if (prev && prev->kind == Atom::Element && prev->node.parent().parent() == at.node) {
            // At a paragraph's end behind a tab or break: the text continues that run, provided
            // the run is a direct child of this paragraph. If the element is the run's last node,
            // next_sibling() is null and insertPieces appends.
            insertPieces(prev->node.parent(), prev->node.next_sibling(), text);
        } else {
            pugi::xml_node p = at.node;
            // What is left, such as an empty paragraph, gets a new run of its own at the end.
            pugi::xml_node r = p.append_child("w:r");
            insertPieces(r, pugi::xml_node(), text);
        }
        // This refills atoms, so prev and at must not be used after it.
        rebuild();
        // Measured on the story rather than taken from the text's length, because a pair of line
        // end characters counts once.
        return int(story.size()) - before;
    }
};

// Word's special characters of a find text: ^p paragraph mark, ^t tab, ^l line break, ^^ caret.
QString findPattern(const QString& text) {
    // "a^pb" becomes a, paragraph mark, b. The codes work in either case; a caret before any other
    // character, or at the end, stands for itself. In "^^p" the second caret is used up with the
    // first, so the result is the literal "^p".
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('^') && i + 1 < text.size()) {
            const QChar n = text[i + 1].toLower();
            if (n == QLatin1Char('p')) { out.append(QLatin1Char('\r')); ++i; continue; }
            if (n == QLatin1Char('t')) { out.append(QLatin1Char('\t')); ++i; continue; }
            if (n == QLatin1Char('l')) { out.append(QChar(0x0B)); ++i; continue; }
            if (n == QLatin1Char('^')) { out.append(QLatin1Char('^')); ++i; continue; }
        }
        out.append(text[i]);
    }
    return out;
}

// ---- the objects -------------------------------------------------------------------------------

struct Instance {
    // Set once by AppObject::end() and never taken back; Automation::Invoke looks at it before
    // each call.
    std::atomic<bool> ended{false};
    bool visible = false;
    // Holds a reference to each open document. active is an index into this list, or -1 when it is
    // empty, so whatever changes the list has to set active as well.
    std::vector<ComPtr<class DocumentObject>> documents;
    int active = -1;
};
using InstanceRef = std::shared_ptr<Instance>;

// Optional arguments left off at the end arrive as omitted; an instance that quit answers no more.
template <class Self>
class Automation : public Dispatchable {
public:
    explicit Automation(InstanceRef s) : instance(std::move(s)) {}
    InstanceRef instance;

    // Fills up missing arguments so that the C++ methods get their full count: SaveAs called with
    // a file name alone receives eleven more marked as missing. An unknown id is reported before
    // the check for an ended instance or a closed document.
    HRESULT Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep = nullptr) override {
        const DispEntry* e = dispatchTable().find(id);
        if (!e) return DISP_E_MEMBERNOTFOUND;
        if (instance->ended || !alive()) return RPC_E_DISCONNECTED;
        const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
        const std::size_t want = e->paramTypes.size();
        // In a property put the last argument is the new value and not a parameter, so it is left
        // out of the count.
        const std::size_t have = put ? (params.count ? params.count - 1 : 0) : params.count;
        if (have < want && (!put || params.count > 0)) {
            std::vector<Variant> args(params.args, params.args + params.count);
            // For a put the fillers go in front of the new value, which has to stay last.
            const auto at = put ? args.end() - 1 : args.end();
            args.insert(at, want - have, Variant::missing());
            // p points into args, which therefore has to live until the call returns.
            DispParams p{args.data(), unsigned(args.size())};
            return Dispatchable::Invoke(id, flags, p, result, excep);
        }
        return Dispatchable::Invoke(id, flags, params, result, excep);
    }
    // Objects that depend on a document override this, so that a client's leftover reference is
    // answered with an error after the document closes.
    virtual bool alive() const { return true; }
};

class DocumentObject;

class FindObject : public Automation<FindObject> {
    KUV_DECLARE_DISPATCH()
public:
    FindObject(InstanceRef s, DocumentObject* d) : Automation(std::move(s)), doc(d) {}
    // An uncounted pointer, because the document holds this object in its find member; a counted
    // one back would make a cycle that is never released.
    DocumentObject* doc;   // the selection's document owns this object
    // The search text is remembered: a FindText given to Execute replaces it. The settings below
    // are only defaults, which arguments override for that one call.
    QString text;
    bool matchCase = false, forward = true;
    std::int32_t wrap = 0;

    QString GetText() const { return text; }
    void SetText(const QString& v) { text = v; }
    bool GetMatchCase() const { return matchCase; }
    void SetMatchCase(bool v) { matchCase = v; }
    bool GetForward() const { return forward; }
    void SetForward(bool v) { forward = v; }
    std::int32_t GetWrap() const { return wrap; }
    void SetWrap(std::int32_t v) { wrap = v; }
    void ClearFormatting() {}
    bool Execute(const Variant& findText, const Variant& matchCaseArg, const Variant& wholeWord, const Variant& wildcards,
                 const Variant& soundsLike, const Variant& allForms, const Variant& forwardArg, const Variant& wrapArg,
                 const Variant& format, const Variant& replaceWith, const Variant& replace);
    bool alive() const override;
};

// Keeps no range of its own. Start, end and the last found range live in the document, so all
// selection objects of one document show and move the same selection.
class SelectionObject : public Automation<SelectionObject> {
    KUV_DECLARE_DISPATCH()
public:
    SelectionObject(InstanceRef s, ComPtr<DocumentObject> d) : Automation(std::move(s)), doc(std::move(d)) {}
    ComPtr<DocumentObject> doc;

    std::int32_t GetStart() const;
    void SetStart(std::int32_t v);
    std::int32_t GetEnd() const;
    void SetEnd(std::int32_t v);
    QString GetText() const;
    void WholeStory();
    ComPtr<IDispatch> GetFind();
    std::int32_t Delete(const Variant& unit, const Variant& count);
    std::int32_t EndOf(const Variant& unit, const Variant& extend);
    std::int32_t StartOf(const Variant& unit, const Variant& extend);
    void Collapse(const Variant& direction);
    void Paste();
    void TypeText(const QString& text);
    bool alive() const override;
};

class ViewObject : public Automation<ViewObject> {
    KUV_DECLARE_DISPATCH()
public:
    ViewObject(InstanceRef s, ComPtr<DocumentObject> d) : Automation(std::move(s)), doc(std::move(d)) {}
    ComPtr<DocumentObject> doc;
    std::int32_t GetType() const;
    void SetType(std::int32_t v);
};

// Hands out a new selection or view object on each request, which is enough since their state is
// in the document. Visible belongs to the instance, so it is shared with the application object.
class WindowObject : public Automation<WindowObject> {
    KUV_DECLARE_DISPATCH()
public:
    WindowObject(InstanceRef s, ComPtr<DocumentObject> d) : Automation(std::move(s)), doc(std::move(d)) {}
    ComPtr<DocumentObject> doc;
    ComPtr<IDispatch> GetSelection() { return makeObject<SelectionObject>(instance, doc); }
    ComPtr<IDispatch> GetView() { return makeObject<ViewObject>(instance, doc); }
    bool GetVisible() const { return instance->visible; }
    void SetVisible(bool v) { instance->visible = v; }
    bool alive() const override;
};

// Joins a Package with its file name, save format and selection. Edits made through the selection
// end in changed(), which marks the document unsaved and brings the offsets back into range.
class DocumentObject : public Automation<DocumentObject> {
    KUV_DECLARE_DISPATCH()
public:
    DocumentObject(InstanceRef s, QString fullName, std::int32_t format)
        : Automation(std::move(s)), fullName(std::move(fullName)), format(format) {
        // Uses the member instance, since s has already been moved from.
        find = makeObject<FindObject>(instance, this);
    }
    Package package;
    QString fullName;        // Windows text; empty for a new document
    std::int32_t format;
    bool saved = true;
    bool closed = false;
    // Offsets into package.story with 0 <= selStart <= selEnd <= its length; equal values are a
    // bare insertion point.
    int selStart = 0, selEnd = 0;
    int foundStart = -1, foundEnd = -1;   // the range the last Find selected
    std::int32_t viewType = wdPrintView;
    ComPtr<FindObject> find;

    QString GetName() const { return fullName.isEmpty() ? QStringLiteral("Document1") : fileNameOf(fullName); }
    QString GetFullName() const { return fullName.isEmpty() ? GetName() : fullName; }
    bool GetSaved() const { return saved; }
    void SetSaved(bool v) { saved = v; }
    QString GetContent() const { return package.story; }
    ComPtr<IDispatch> GetActiveWindow() { return makeObject<WindowObject>(instance, ComPtr<DocumentObject>(this)); }
    void Save();
    void SaveAs(const Variant& fileName, const Variant& fileFormat, const Variant& lockComments, const Variant& password,
                const Variant& addToRecent, const Variant& writePassword, const Variant& readOnlyRecommended,
                const Variant& embedFonts, const Variant& nativePictures, const Variant& formsData,
                const Variant& aoceLetter, const Variant& encoding);
    void Close(const Variant& saveChanges, const Variant& originalFormat, const Variant& routeDocument);

    void writeTo(const QString& path, std::int32_t fmt);
    // To be called after the package was edited. The found range is forgotten because its offsets
    // no longer mark the same text.
    void changed() {
        saved = false;
        foundStart = foundEnd = -1;
        clampSelection();
    }
    // The start may stand before the last mark at most, while the end may include it: for "abc"
    // plus its mark the start goes up to 3 and the end up to 4.
    void clampSelection() {
        const int last = std::max(0, int(package.story.size()) - 1);
        selStart = std::clamp(selStart, 0, last);
        selEnd = std::clamp(selEnd, selStart, std::max(selStart, int(package.story.size())));
    }
    bool alive() const override { return !closed; }
};

// These stand here, not in the classes, because they need DocumentObject to be complete.
bool FindObject::alive() const { return doc && !doc->closed; }
bool SelectionObject::alive() const { return !doc->closed; }
bool WindowObject::alive() const { return !doc->closed; }

class DocumentsObject : public Automation<DocumentsObject> {
    KUV_DECLARE_DISPATCH()
public:
    using Automation::Automation;
    std::int32_t GetCount() const { return std::int32_t(instance->documents.size()); }
    ComPtr<IDispatch> GetItem(const Variant& index);
    ComPtr<IDispatch> Open(const Variant& fileName, const Variant& confirmConversions, const Variant& readOnly,
                           const Variant& addToRecent, const Variant& passwordDocument, const Variant& passwordTemplate,
                           const Variant& revert, const Variant& writePasswordDocument,
                           const Variant& writePasswordTemplate, const Variant& format);
    ComPtr<IDispatch> Add(const Variant& templ);
    void Close(const Variant& saveChanges);
};

class AppObject : public Automation<AppObject> {
    KUV_DECLARE_DISPATCH()
public:
    // Each application object creates an Instance of its own, so two of them share no documents.
    AppObject() : Automation(std::make_shared<Instance>()) { ++g_live; }
    // An application that is released without Quit ends here, and its unsaved changes are lost.
    ~AppObject() override { end(); }

    bool GetVisible() const { return instance->visible; }
    void SetVisible(bool v) { instance->visible = v; }
    ComPtr<IDispatch> GetDocuments() { return makeObject<DocumentsObject>(instance); }
    DocumentObject* activeDocument() const {
        if (instance->active < 0 || instance->active >= int(instance->documents.size())) raise(QStringLiteral("no document is open"));
        return instance->documents[std::size_t(instance->active)].get();
    }
    ComPtr<IDispatch> GetActiveDocument() { return ComPtr<IDispatch>(activeDocument()); }
    ComPtr<IDispatch> GetActiveWindow() { return activeDocument()->GetActiveWindow(); }
    ComPtr<IDispatch> GetSelection() {
        return makeObject<SelectionObject>(instance, ComPtr<DocumentObject>(activeDocument()));
    }
    void Quit(const Variant& saveChanges, const Variant& originalFormat, const Variant& routeDocument);
    // The exchange lets just the first call through, so the destructor after a Quit does not lower
    // g_live a second time.
    void end() {
        if (instance->ended.exchange(true)) return;
        // Clients may still hold references to these documents. Clearing the list only drops the
        // instance's own, so each one is marked closed first.
        for (const auto& d : instance->documents) d->closed = true;
        instance->documents.clear();
        instance->active = -1;
        --g_live;
    }
};

// ---- documents -----------------------------------------------------------------------------------

struct FormatInfo {
    std::int32_t format;
    const char* filter;      // LibreOffice's; null: in process
    const char* extension;
};
const FormatInfo kFormats[] = {
    {wdFormatDocument, "doc:MS Word 97", "doc"},
    {wdFormatText, "txt:Text (encoded):UTF8", "txt"},
    {wdFormatRTF, "rtf:Rich Text Format", "rtf"},
    {wdFormatXMLDocument, nullptr, "docx"},
    {wdFormatDocumentDefault, nullptr, "docx"},
    {wdFormatPDF, "pdf:writer_pdf_Export", "pdf"},
    {wdFormatOpenDocumentText, "odt:writer8", "odt"},
};
const FormatInfo* formatInfo(std::int64_t format) {
    for (const FormatInfo& f : kFormats)
        if (f.format == format) return &f;
    return nullptr;
}
// Goes by the extension in any case, so "Report.DOCX" gives the docx format. SaveAs passes the
// current format as the fallback, Open passes text.
std::int32_t formatOfName(const QString& path, std::int32_t def) {
    const QString ext = QFileInfo(fileNameOf(path)).suffix().toLower();
    if (ext == QLatin1String("docx")) return wdFormatXMLDocument;
    if (ext == QLatin1String("doc")) return wdFormatDocument;
    if (ext == QLatin1String("rtf")) return wdFormatRTF;
    if (ext == QLatin1String("txt")) return wdFormatText;
    if (ext == QLatin1String("pdf")) return wdFormatPDF;
    if (ext == QLatin1String("odt")) return wdFormatOpenDocumentText;
    return def;
}

// Writes the package to path in format fmt, raising on each failure. It leaves fullName, format
// and saved alone; callers set those after it returns, so a failed write does not change what the
// document believes about its file.
void DocumentObject::writeTo(const QString& path, std::int32_t fmt) {
    const FormatInfo* info = formatInfo(fmt);
    if (!info) raise(QStringLiteral("file format %1 is not written (0 .doc, 2 text, 6 .rtf, 12 and 16 .docx, 17 PDF, 23 .odt)").arg(fmt));
    const QString posix = toPosix(path);
    if (posix.isEmpty()) raise(QStringLiteral("'%1' is no path of this computer").arg(path));
    if (!QFileInfo(QFileInfo(posix).absolutePath()).isDir()) raise(QStringLiteral("'%1': the folder does not exist").arg(path));
    // The docx form is always made first. It is the file itself for the two docx formats and the
    // converter's input for the others.
    QByteArray bytes = package.save();
    if (bytes.isEmpty()) raise(QStringLiteral("'%1' cannot be written: the document is too large").arg(path));
    if (info->filter) {
        office::ConvertError e;
        QByteArray converted;
        if (!office::convertBytes(bytes, QStringLiteral("docx"), QString::fromLatin1(info->filter),
                                  QString::fromLatin1(info->extension), &converted, &e))
            raise(QStringLiteral("'%1' cannot be written: %2").arg(path, e.text));
        bytes = converted;
    }
    QString why;
    if (!office::writeFileAtomically(posix, bytes, &why)) raise(QStringLiteral("'%1' cannot be written: %2").arg(path, why));
}

void DocumentObject::Save() {
    if (fullName.isEmpty()) raise(QStringLiteral("the document has no file yet: use SaveAs"));
    writeTo(fullName, format);
    saved = true;
}

void DocumentObject::SaveAs(const Variant& fileName, const Variant& fileFormat, const Variant&, const Variant& password,
                            const Variant&, const Variant& writePassword, const Variant&, const Variant&, const Variant&,
                            const Variant&, const Variant&, const Variant&) {
    QString path = textArg(fileName);
    if (path.trimmed().isEmpty()) raise(QStringLiteral("SaveAs needs a file name"));
    path = resolveWinPath(path);
    // Refused before anything is written; going on would leave a file without the protection that
    // was asked for.
    if (!textArg(password).isEmpty() || !textArg(writePassword).isEmpty())
        raise(QStringLiteral("documents with passwords are not written: '%1' is left as it was").arg(path));
    // A format given by the caller wins over the extension; without one the name decides, and an
    // unknown extension keeps the present format.
    const std::int32_t fmt = omitted(fileFormat) ? formatOfName(path, format) : std::int32_t(intArg(fileFormat, format));
    writeTo(path, fmt);
    fullName = path;
    format = fmt;
    saved = true;
}

// The caller must hold a reference to d, as erasing it from the list may release the last other
// one while d is still used below. Afterwards the last document in the list is the active one,
// whichever was closed: of three, one with index 1 remains active.
void closeDocument(DocumentObject* d) {
    auto& docs = d->instance->documents;
    const auto it = std::find(docs.begin(), docs.end(), ComPtr<DocumentObject>(d));
    if (it != docs.end()) docs.erase(it);
    d->closed = true;
    d->instance->active = docs.empty() ? -1 : int(docs.size()) - 1;
}

void DocumentObject::Close(const Variant& saveChanges, const Variant&, const Variant&) {
    // Keeps this object alive until the method returns, since closeDocument drops the instance's
    // reference.
    ComPtr<DocumentObject> keep(this);
    // True (wdSaveChanges -1) saves a changed document that has a file; a new one is not asked for.
    const std::int64_t how = intArg(saveChanges, 0);
    // With the argument left off, how is 0 and changes are dropped. If Save raises, closeDocument
    // is not reached and the document stays open.
    if (how != 0 && !saved && !fullName.isEmpty()) Save();
    closeDocument(this);
}

// Counts from 1. A missing index reads as 0 and is refused like any other out of range.
ComPtr<IDispatch> DocumentsObject::GetItem(const Variant& index) {
    const std::int64_t n = intArg(index, 0);
    if (n < 1 || n > std::int64_t(instance->documents.size())) raise(QStringLiteral("no document %1").arg(n), DISP_E_BADINDEX);
    return instance->documents[std::size_t(n - 1)];
}

ComPtr<IDispatch> DocumentsObject::Open(const Variant& fileName, const Variant&, const Variant&, const Variant&,
                                        const Variant& passwordDocument, const Variant&, const Variant&, const Variant&,
                                        const Variant&, const Variant&) {
    const QString given = textArg(fileName);
    if (given.trimmed().isEmpty()) raise(QStringLiteral("Open needs a file name"));
    const QString path = resolveWinPath(given);
    if (!textArg(passwordDocument).isEmpty()) raise(QStringLiteral("'%1': documents with passwords are not opened").arg(path));
    // A path that is already open, compared without regard to case, gives the existing document
    // with its unsaved edits and makes it active, so one file never gets two documents that
    // overwrite each other.
    for (const auto& d : instance->documents)
        if (d->fullName.compare(path, Qt::CaseInsensitive) == 0) {
            // d is a reference to the list's own element, so the difference of the addresses is
            // its index.
            instance->active = int(&d - instance->documents.data());
            return d;
        }
    const QString posix = toPosix(path);
    QFile f(posix);
    if (posix.isEmpty() || !QFileInfo(posix).isFile()) raise(QStringLiteral("'%1' could not be found").arg(path));
    if (f.size() > kMaxFileSize) raise(QStringLiteral("'%1' is larger than %2 bytes").arg(path).arg(kMaxFileSize));
    if (!f.open(QIODevice::ReadOnly)) raise(QStringLiteral("'%1' cannot be read: %2").arg(path, f.errorString()));
    QByteArray bytes = f.readAll();
    // The format that a later Save writes. A file that had to be converted on opening keeps its
    // own format here and is converted back on saving, so an RTF file stays RTF.
    std::int32_t fmt = wdFormatXMLDocument;
    if (!bytes.startsWith("PK")) {
        // .doc, .rtf, .odt (a zip too, but no Word package) and text through the converter.
        fmt = bytes.startsWith("{\\rtf") ? wdFormatRTF
              : bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") ? wdFormatDocument
                                                                   : formatOfName(path, wdFormatText);
        office::ConvertError e;
        QByteArray converted;
        if (!office::convertFile(posix, QStringLiteral("docx:MS Word 2007 XML"), QStringLiteral("docx"), &converted, &e))
            raise(QStringLiteral("'%1' does not open: %2").arg(path, e.text));
        bytes = converted;
    }
    auto doc = makeObject<DocumentObject>(instance, path, fmt);
    QString why;
    if (!doc->package.load(bytes, &why)) raise(QStringLiteral("'%1' is not a document that opens: %2").arg(path, why));
    // The document joins the list only after its package has loaded; a failed Open leaves the list
    // and the active document as they were.
    instance->documents.push_back(doc);
    instance->active = int(instance->documents.size()) - 1;
    return doc;
}

ComPtr<IDispatch> DocumentsObject::Add(const Variant& templ) {
    if (!omitted(templ)) {
        const Variant m = Variant::missing();
        ComPtr<IDispatch> d = Open(templ, m, m, m, m, m, m, m, m, m);
        auto* doc = static_cast<DocumentObject*>(d.get());
        // Without a name, Save raises and asks for SaveAs, so the template's file is not
        // overwritten.
        doc->fullName.clear();
        doc->format = wdFormatXMLDocument;
        return d;
    }
    // A body with one empty paragraph. Its mark gives the story its single character, the atom
    // that insert() needs to place the first text.
    static const char* kEmpty =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p/></w:body></w:document>";
    // The least a package needs here: the content types, the relationship that leads to the
    // document part, and that part. It goes through writeZipParts and load, so a new document is
    // set up just like one read from a file.
    std::vector<ZipPart> zip;
    zip.push_back({QStringLiteral("[Content_Types].xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
            "</Types>"});
    zip.push_back({QStringLiteral("_rels/.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
            "</Relationships>"});
    zip.push_back({QString::fromLatin1(kDocumentPart), kEmpty});
    auto doc = makeObject<DocumentObject>(instance, QString(), wdFormatXMLDocument);
    QString why;
    if (!doc->package.load(writeZipParts(zip), &why)) raise(why);
    instance->documents.push_back(doc);
    instance->active = int(instance->documents.size()) - 1;
    return doc;
}

void DocumentsObject::Close(const Variant& saveChanges) {
    // Runs over a copy of the list, because each Close removes its document from the original.
    for (const auto& d : std::vector<ComPtr<DocumentObject>>(instance->documents))
        d->Close(saveChanges, Variant::missing(), Variant::missing());
}

void AppObject::Quit(const Variant& saveChanges, const Variant&, const Variant&) {
    const std::int64_t how = intArg(saveChanges, 0);
    // Saves the changed documents that have a file; a new one without a name is dropped. If a Save
    // raises, end() is not reached and the application goes on running.
    if (how != 0)
        for (const auto& d : std::vector<ComPtr<DocumentObject>>(instance->documents))
            if (!d->saved && !d->fullName.isEmpty()) d->Save();
    end();
}

// ---- selection and find --------------------------------------------------------------------------

std::int32_t SelectionObject::GetStart() const { return doc->selStart; }
// A start beyond the end takes the end along: 2 to 5 with a new start of 7 becomes 7 to 7, an
// empty selection.
void SelectionObject::SetStart(std::int32_t v) {
    doc->selStart = std::clamp(v, 0, int(doc->package.story.size()));
    doc->selEnd = std::max(doc->selEnd, doc->selStart);
}
std::int32_t SelectionObject::GetEnd() const { return doc->selEnd; }
// The mirror of SetStart: 2 to 5 with a new end of 1 becomes 1 to 1.
void SelectionObject::SetEnd(std::int32_t v) {
    doc->selEnd = std::clamp(v, 0, int(doc->package.story.size()));
    doc->selStart = std::min(doc->selStart, doc->selEnd);
}
QString SelectionObject::GetText() const { return doc->package.story.mid(doc->selStart, doc->selEnd - doc->selStart); }
// Forgetting the found range makes the next Execute treat this as a selection to search within,
// not as a hit to go on from.
void SelectionObject::WholeStory() {
    doc->foundStart = doc->foundEnd = -1;
    doc->selStart = 0;
    doc->selEnd = int(doc->package.story.size());
}
ComPtr<IDispatch> SelectionObject::GetFind() { return doc->find; }

std::int32_t SelectionObject::Delete(const Variant& unit, const Variant& count) {
    const std::int64_t u = intArg(unit, wdCharacter), n = intArg(count, 1);
    if (u != wdCharacter) raise(QStringLiteral("Delete counts characters only"));
    int from = doc->selStart, to = doc->selEnd;
    // Count matters only for an empty selection and runs forwards; a negative one deletes nothing.
    // The sum is made in 64 bits so that a huge count is cut to the story's length and does not
    // overflow.
    if (from == to) to = int(std::min<std::int64_t>(doc->package.story.size(), std::int64_t(from) + std::max<std::int64_t>(n, 0)));
    const int before = int(doc->package.story.size());
    doc->package.erase(from, to);
    doc->selStart = doc->selEnd = from;
    doc->changed();
    // Reports what really went, which can be less than asked: at the final paragraph mark a count
    // of 1 gives 0, because erase() keeps that mark.
    return before - int(doc->package.story.size());
}

// Where a unit ends from position p: a word with its trailing blanks (nothing moves
// at a word's edge), a paragraph at its mark, a line at the next break, the story.
int unitEnd(const QString& story, int p, std::int64_t unit) {
    const int n = int(story.size());
    switch (unit) {
    case wdCharacter: return std::min(p + 1, n);
    case wdWord:
        // Only a position inside a word moves. In "foo  bar" position 1 goes to 5, past the rest
        // of the word and both blanks, while position 0 stays.
        if (p > 0 && p < n && isWordChar(story[p - 1]) && isWordChar(story[p])) {
            while (p < n && isWordChar(story[p])) ++p;
            while (p < n && story[p] == QLatin1Char(' ')) ++p;
        }
        return p;
    case wdParagraph:
    case wdLine:
        while (p < n && story[p] != QLatin1Char('\r') && (unit == wdParagraph || story[p] != QChar(0x0B))) ++p;
        return p;
    // Stops before the last paragraph mark, so text typed there still falls into the last
    // paragraph.
    case wdStory: return std::max(0, n - 1);
    }
    raise(QStringLiteral("unit %1 is not known").arg(unit));
}
// The counterpart of unitEnd, looking at the character before p. In "foo bar" position 6 goes back
// to 4 for a word; a single character's start is p itself, so nothing moves.
int unitStart(const QString& story, int p, std::int64_t unit) {
    switch (unit) {
    case wdCharacter:
    case wdWord:
        if (unit == wdWord && p > 0 && p < int(story.size()) && isWordChar(story[p - 1]) && isWordChar(story[p]))
            while (p > 0 && isWordChar(story[p - 1])) --p;
        return p;
    case wdParagraph:
    case wdLine:
        while (p > 0 && story[p - 1] != QLatin1Char('\r') && (unit == wdParagraph || story[p - 1] != QChar(0x0B))) --p;
        return p;
    case wdStory: return 0;
    }
    raise(QStringLiteral("unit %1 is not known").arg(unit));
}

std::int32_t SelectionObject::EndOf(const Variant& unit, const Variant& extend) {
    const int old = doc->selEnd;
    // The end never goes backwards. With the whole story selected it stands behind the last mark,
    // where unitEnd for the story would give one less.
    const int end = std::max(unitEnd(doc->package.story, doc->selEnd, intArg(unit, wdWord)), doc->selEnd);
    doc->selEnd = end;
    // A plain move leaves an insertion point at the new end; any other value of extend keeps the
    // start and so widens the selection.
    if (intArg(extend, wdMove) == wdMove) doc->selStart = end;
    return end - old;
}

// Works on the start as EndOf does on the end. The result is zero or negative, being the number of
// characters moved back.
std::int32_t SelectionObject::StartOf(const Variant& unit, const Variant& extend) {
    const int old = doc->selStart;
    const int start = std::min(unitStart(doc->package.story, doc->selStart, intArg(unit, wdWord)), doc->selStart);
    doc->selStart = start;
    if (intArg(extend, wdMove) == wdMove) doc->selEnd = start;
    return start - old;
}

// The found range is left alone. After a hit, collapsing to the start lets a forward search find
// the same text again, while collapsing to the end goes on behind it.
void SelectionObject::Collapse(const Variant& direction) {
    // wdCollapseStart 1 (the default), wdCollapseEnd 0.
    if (intArg(direction, 1) == 0) doc->selStart = doc->selEnd;
    else doc->selEnd = doc->selStart;
}

void SelectionObject::TypeText(const QString& text) {
    if (doc->selEnd > doc->selStart) {
        doc->package.erase(doc->selStart, doc->selEnd);
        doc->selEnd = doc->selStart;
    }
    // Insertion happens where the removed selection began. The count returned is in story
    // characters, so the insertion point lands right behind the new text even if line end pairs
    // shrank to one.
    const int added = doc->package.insert(doc->selStart, text);
    doc->selStart = doc->selEnd = doc->selStart + added;
    doc->changed();
}

void SelectionObject::Paste() {
    // The cast gives null if the program runs without a GUI application, which has no clipboard.
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui) raise(QStringLiteral("there is no clipboard to paste from"));
    // The clipboard lives on the application's thread: a caller elsewhere waits for its text there.
    bool clipboard = false;
    QString text;
    // Fills the two locals by reference; that works across threads because the caller blocks until
    // it has run. The flag tells a missing clipboard from one without text.
    const auto take = [&] {
        if (QClipboard* c = QGuiApplication::clipboard()) {
            clipboard = true;
            text = c->text();
        }
    };
    // On the application's own thread it is called directly, as a blocking queued call to the same
    // thread would wait for itself. From another thread that application's event loop has to be
    // running.
    if (QThread::currentThread() == gui->thread()) take();
    else QMetaObject::invokeMethod(gui, take, Qt::BlockingQueuedConnection);
    if (!clipboard) raise(QStringLiteral("there is no clipboard to paste from"));
    if (text.isEmpty()) raise(QStringLiteral("the clipboard holds no text to paste"));
    TypeText(text);
}

// Looks for the text and, on a hit, makes it the document's selection; without one the selection
// stays and false comes back. Wildcards and replacing raise an error, so a caller does not take an
// ordinary search for the one it wanted.
bool FindObject::Execute(const Variant& findText, const Variant& matchCaseArg, const Variant&, const Variant& wildcards,
                         const Variant&, const Variant&, const Variant& forwardArg, const Variant& wrapArg, const Variant&,
                         const Variant&, const Variant& replace) {
    if (!omitted(findText)) text = textArg(findText);
    const bool cs = boolArg(matchCaseArg, matchCase);
    const bool fwd = boolArg(forwardArg, forward);
    const std::int64_t wr = intArg(wrapArg, wrap);
    if (boolArg(wildcards, false)) raise(QStringLiteral("wildcard searches are not supported"));
    if (intArg(replace, 0) != 0) raise(QStringLiteral("replacing through Find is not supported"));
    const QString pattern = findPattern(text);
    if (pattern.isEmpty()) return false;
    const QString& story = doc->package.story;
    const Qt::CaseSensitivity sens = cs ? Qt::CaseSensitive : Qt::CaseInsensitive;
    qsizetype at = -1;
    // A selection that a Find made is where the next Find goes on from, as in Word.
    const bool fromFound = doc->selStart == doc->foundStart && doc->selEnd == doc->foundEnd;
    if (doc->selEnd > doc->selStart && !fromFound) {
        // Within the selection.
        const QString inside = story.mid(doc->selStart, doc->selEnd - doc->selStart);
        // This search stays within the selection, whatever wrap says.
        const qsizetype i = fwd ? inside.indexOf(pattern, 0, sens) : inside.lastIndexOf(pattern, -1, sens);
        if (i >= 0) at = doc->selStart + i;
    } else if (fwd) {
        at = story.indexOf(pattern, doc->selEnd, sens);
        // Wrapping starts over at the beginning of the story, so a sole hit that is already
        // selected is found again.
        if (at < 0 && wr == 1) at = story.indexOf(pattern, 0, sens);
    } else {
        // At start 0 there is nothing before the selection. Passing -1 would mean the last
        // character to lastIndexOf and search the whole story, hence the test.
        at = doc->selStart > 0 ? story.lastIndexOf(pattern, doc->selStart - 1, sens) : -1;
        // lastIndexOf limits where a match begins, not where it ends. In "abab" with the start at
        // 2, "ba" is found at 1 but ends at 3, so it does not lie before the selection.
        if (at >= 0 && at + pattern.size() > doc->selStart) at = -1;
        if (at < 0 && wr == 1) at = story.lastIndexOf(pattern, -1, sens);
    }
    if (at < 0) return false;
    // Both ranges are set alike, which is how the next call recognises the selection as a hit.
    doc->selStart = doc->foundStart = int(at);
    doc->selEnd = doc->foundEnd = int(at + pattern.size());
    return true;
}

std::int32_t ViewObject::GetType() const { return doc->viewType; }
void ViewObject::SetType(std::int32_t v) {
    if (v < 1 || v > 7) raise(QStringLiteral("%1 is no view type").arg(v));
    doc->viewType = v;
}

// ---- dispatch tables --------------------------------------------------------------------------

enum : DISPID {
    // An id needs to be unique only within one object's table: 0x3 is ActiveDocument, View and
    // Start in three different ones. Id 0 is by COM convention the default member, here Name,
    // Item, Type or Text.
    ID_VISIBLE = 0x17, ID_DOCUMENTS = 0x6, ID_ACTIVEDOCUMENT = 0x3, ID_ACTIVEWINDOW = 0x4, ID_SELECTION = 0x5,
    ID_QUIT = 0x451, ID_COUNT = 0x2, ID_ITEM = 0x0, ID_OPEN = 0x13, ID_ADD = 0xE, ID_CLOSE = 0x451 + 1,
    ID_NAME = 0x0, ID_FULLNAME = 0x1, ID_SAVED = 0x28, ID_CONTENT = 0x29, ID_SAVE = 0x6C, ID_SAVEAS = 0x178,
    ID_DOCCLOSE = 0x451, ID_VIEW = 0x3, ID_TYPE = 0x0, ID_START = 0x3, ID_END = 0x4, ID_TEXT = 0x0,
    ID_WHOLESTORY = 0x1F6, ID_FIND = 0x106, ID_DELETE = 0x1F4, ID_ENDOF = 0x6B, ID_STARTOF = 0x6A,
    ID_COLLAPSE = 0x65, ID_PASTE = 0x7B, ID_TYPETEXT = 0x1F8, ID_MATCHCASE = 0x1A, ID_FORWARD = 0x17, ID_WRAP = 0x18,
    ID_CLEARFORMATTING = 0x1F4, ID_EXECUTE = 0x1BC,
};

} // namespace

const DispatchTable& FindObject::staticDispatchTable() {
    using C = FindObject;
    // Built on the first call and shared by all objects of the class. The parameter names must
    // stand in the order of Execute's C++ parameters, since names and positions are matched
    // through this list.
    static const DispatchTable t(nullptr, QStringLiteral("Find"), {
        property<&C::GetText, &C::SetText>(ID_TEXT, "Text"),
        property<&C::GetMatchCase, &C::SetMatchCase>(ID_MATCHCASE, "MatchCase"),
        property<&C::GetForward, &C::SetForward>(ID_FORWARD, "Forward"),
        property<&C::GetWrap, &C::SetWrap>(ID_WRAP, "Wrap"),
        method<&C::ClearFormatting>(ID_CLEARFORMATTING, "ClearFormatting"),
        method<&C::Execute>(ID_EXECUTE, "Execute").params({"FindText", "MatchCase", "MatchWholeWord", "MatchWildcards",
                                                          "MatchSoundsLike", "MatchAllWordForms", "Forward", "Wrap",
                                                          "Format", "ReplaceWith", "Replace"}),
    });
    return t;
}

const DispatchTable& SelectionObject::staticDispatchTable() {
    using C = SelectionObject;
    // Text has no setter, so a client changes the text through TypeText, Paste or Delete, which
    // also keep the saved flag and the offsets right.
    static const DispatchTable t(nullptr, QStringLiteral("Selection"), {
        property<&C::GetText>(ID_TEXT, "Text"),
        property<&C::GetStart, &C::SetStart>(ID_START, "Start"),
        property<&C::GetEnd, &C::SetEnd>(ID_END, "End"),
        property<&C::GetFind>(ID_FIND, "Find"),
        method<&C::WholeStory>(ID_WHOLESTORY, "WholeStory"),
        method<&C::Delete>(ID_DELETE, "Delete").params({"Unit", "Count"}),
        method<&C::EndOf>(ID_ENDOF, "EndOf").params({"Unit", "Extend"}),
        method<&C::StartOf>(ID_STARTOF, "StartOf").params({"Unit", "Extend"}),
        method<&C::Collapse>(ID_COLLAPSE, "Collapse").params({"Direction"}),
        method<&C::Paste>(ID_PASTE, "Paste"),
        method<&C::TypeText>(ID_TYPETEXT, "TypeText").params({"Text"}),
    });
    return t;
}

const DispatchTable& ViewObject::staticDispatchTable() {
    using C = ViewObject;
    static const DispatchTable t(nullptr, QStringLiteral("View"), {
        property<&C::GetType, &C::SetType>(ID_TYPE, "Type"),
    });
    return t;
}

const DispatchTable& WindowObject::staticDispatchTable() {
    using C = WindowObject;
    static const DispatchTable t(nullptr, QStringLiteral("Window"), {
        property<&C::GetSelection>(ID_SELECTION, "Selection"),
        property<&C::GetView>(ID_VIEW, "View"),
        property<&C::GetVisible, &C::SetVisible>(ID_VISIBLE, "Visible"),
    });
    return t;
}

const DispatchTable& DocumentObject::staticDispatchTable() {
    using C = DocumentObject;
    // Content is read-only too and gives the whole story as a string.
    static const DispatchTable t(nullptr, QStringLiteral("_Document"), {
        property<&C::GetName>(ID_NAME, "Name"),
        property<&C::GetFullName>(ID_FULLNAME, "FullName"),
        property<&C::GetSaved, &C::SetSaved>(ID_SAVED, "Saved"),
        property<&C::GetContent>(ID_CONTENT, "Content"),
        property<&C::GetActiveWindow>(ID_ACTIVEWINDOW, "ActiveWindow"),
        method<&C::Save>(ID_SAVE, "Save"),
        method<&C::SaveAs>(ID_SAVEAS, "SaveAs").params({"FileName", "FileFormat", "LockComments", "Password",
                                                        "AddToRecentFiles", "WritePassword", "ReadOnlyRecommended",
                                                        "EmbedTrueTypeFonts", "SaveNativePictureFormat", "SaveFormsData",
                                                        "SaveAsAOCELetter", "Encoding"}),
        method<&C::Close>(ID_DOCCLOSE, "Close").params({"SaveChanges", "OriginalFormat", "RouteDocument"}),
    });
    return t;
}

const DispatchTable& DocumentsObject::staticDispatchTable() {
    using C = DocumentsObject;
    // Item takes an index and is therefore listed as a method, with the default id 0.
    static const DispatchTable t(nullptr, QStringLiteral("Documents"), {
        property<&C::GetCount>(ID_COUNT, "Count"),
        method<&C::GetItem>(ID_ITEM, "Item").params({"Index"}),
        method<&C::Open>(ID_OPEN, "Open").params({"FileName", "ConfirmConversions", "ReadOnly", "AddToRecentFiles",
                                                  "PasswordDocument", "PasswordTemplate", "Revert",
                                                  "WritePasswordDocument", "WritePasswordTemplate", "Format"}),
        method<&C::Add>(ID_ADD, "Add").params({"Template"}),
        method<&C::Close>(ID_CLOSE, "Close").params({"SaveChanges"}),
    });
    return t;
}

const DispatchTable& AppObject::staticDispatchTable() {
    using C = AppObject;
    static const DispatchTable t(nullptr, QStringLiteral("_Application"), {
        property<&C::GetVisible, &C::SetVisible>(ID_VISIBLE, "Visible"),
        property<&C::GetDocuments>(ID_DOCUMENTS, "Documents"),
        property<&C::GetActiveDocument>(ID_ACTIVEDOCUMENT, "ActiveDocument"),
        property<&C::GetActiveWindow>(ID_ACTIVEWINDOW, "ActiveWindow"),
        property<&C::GetSelection>(ID_SELECTION, "Selection"),
        method<&C::Quit>(ID_QUIT, "Quit").params({"SaveChanges", "OriginalFormat", "RouteDocument"}),
    });
    return t;
}

namespace {
// Makes a new application object with its own Instance for each request, so clients do not see
// each other's documents.
class Factory : public IClassFactory {
public:
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        if (!out) return E_POINTER;
        auto app = makeObject<AppObject>();
        app->setClassId(WordProcessorServer::classId());
        *out = app;
        return S_OK;
    }
};
} // namespace

const CLSID& WordProcessorServer::classId() {
    // Parsed once and then shared, so that registering, revoking and the id set on new objects
    // agree.
    static const CLSID id = Guid::parse(QStringLiteral("{54135F6D-991D-4756-8BB0-33D8D67AA8F3}"));
    return id;
}

void WordProcessorServer::registerClass() {
    CoRegisterClassObject(classId(), makeObject<Factory>().get(), QString::fromLatin1(kWordProgId));
}

void WordProcessorServer::revokeClass() { CoRevokeClassObject(classId()); }

int WordProcessorServer::liveCount() { return g_live.load(); }

// Replaces the first match of find, ignoring case, by insert, without any automation object. Text
// that is not found is no error: the package is still written and read again. story and error may
// be null.
bool WordProcessorServer::editPackage(const QByteArray& docx, const QString& find, const QString& insert, QString* story,
                                      QString* error) {
    Package p;
    QString why;
    if (!p.load(docx, &why)) {
        if (error) *error = why;
        return false;
    }
    // Caret codes count in the search text only; insert is taken literally, with its line ends
    // turned into line breaks.
    const QString pattern = findPattern(find);
    const qsizetype at = pattern.isEmpty() ? -1 : p.story.indexOf(pattern, 0, Qt::CaseInsensitive);
    if (at >= 0) {
        p.erase(int(at), int(at + pattern.size()));
        p.insert(int(at), insert);
    }
    // The edited package is saved and loaded into a second one, so the story handed back is what a
    // reader of the written bytes gets, and a package that does not survive this is reported.
    const QByteArray again = p.save();
    Package q;
    if (again.isEmpty() || !q.load(again, &why)) {
        if (error) *error = QStringLiteral("written again, the package does not read: %1").arg(why);
        return false;
    }
    if (story) *story = q.story;
    return true;
}

namespace {
// The comma expression registers the class while statics are initialised and leaves 0 as the
// value, so no explicit call is needed at startup.
const int g_registered = (WordProcessorServer::registerClass(), 0);
} // namespace

} // namespace kuv::word
