/*
 * Builds, loads, edits and saves one XML document on top of pugixml, taking Qt strings and
 * Variants and storing UTF-8. Create and the two load methods replace the held document, and the
 * methods that add nodes or set attributes refuse to work while there is none. Variants become
 * attribute text through xmlValueText, and names are checked before they are added. Saving goes
 * through IndentedText, which alters the document in memory before it is written out.
 */
#include <hostcore/XmlNode.h>

#include <kuv/codepage.h>
#include <kuv/savefile.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sstream>

namespace kuv {

namespace {

// With this conversion off, tabs and line feeds inside attribute values survive loading instead of
// becoming spaces.
constexpr unsigned kParseOptions = pugi::parse_default & ~pugi::parse_wconv_attribute;

template <class T>
QString shortestText(T v) {
    // to_chars writes the shortest digits that read back to the same value, whatever the locale. A
    // float 0.1 gives 0.1, while widening it to double first would give 0.10000000149011612.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

QByteArray utf8(const QString& s) { return s.toUtf8(); }

// An XML name: a letter or '_' first, then letters, digits, '_', '-' and '.'
// (bytes of multi-byte UTF-8 characters count as letters).
bool isXmlName(const char* name) {
    if (!name || !*name) return false;
    // Setting bit 0x20 folds upper case onto lower case, so 'A' (0x41) is tested as 'a' (0x61).
    auto letter = [](unsigned char c) { return c >= 0x80 || c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); };
    if (!letter(static_cast<unsigned char>(*name))) return false;
    for (const char* p = name + 1; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
    }
    return true;
}

// Removes the content of elements that have no child elements (the text an
// identity transform with indentation drops).
void dropLeafText(XmlNode node) {
    bool hasElement = false;
    for (XmlNode c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) {
            hasElement = true;
            dropLeafText(c);
        }
    }
    // CDATA goes as well as plain text, since the loop removes every child. Text that stands
    // beside a child element stays.
    if (!hasElement && node.type() == pugi::node_element) {
        while (XmlNode c = node.first_child()) node.remove_child(c);
    }
}

struct ByteWriter : pugi::xml_writer {
    QByteArray out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), qsizetype(size)); }
};

// The encoding a document declares when it carries no byte-order mark.
QByteArray declaredEncoding(const QByteArray& text) {
    // With a byte-order mark the answer is empty, which leaves the detection to the parser.
    if (text.startsWith("\xEF\xBB\xBF") || text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF")) return {};
    if (!text.startsWith("<?xml")) return {};
    const int end = text.indexOf("?>");
    if (end < 0) return {};
    static const QRegularExpression re(QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    auto m = re.match(QString::fromLatin1(text.left(end)));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

} // namespace

QString xmlValueText(const Variant& v) {
    switch (v.vt()) {
    case VT_EMPTY: case VT_NULL: return QString();
    case VT_BSTR: return v.bstr();
    case VT_BOOL: return v.boolVal() ? QStringLiteral("True") : QStringLiteral("False");
    case VT_I1: return QString::number(v.i1());
    case VT_UI1: return QString::number(v.ui1());
    case VT_I2: return QString::number(v.i2());
    case VT_UI2: return QString::number(v.ui2());
    case VT_I4: case VT_INT: return QString::number(v.i4());
    case VT_UI4: case VT_UINT: return QString::number(v.ui4());
    case VT_I8: return QString::number(qlonglong(v.i8()));
    case VT_UI8: return QString::number(qulonglong(v.ui8()));
    case VT_R4: return shortestText(v.r4());
    case VT_R8: return shortestText(v.r8());
    // A reference is followed to its value. Other types go through the BSTR conversion, and one
    // that fails it gives an empty string.
    default: {
        Variant t;
        if (v.isByRef()) return xmlValueText(v.deref());
        if (SUCCEEDED(VariantChangeType(&t, v, 0, VT_BSTR))) return t.bstr();
        return QString();
    }
    }
}

CXmlNode::CXmlNode() = default;
CXmlNode::~CXmlNode() = default;

bool CXmlNode::Create(const QString& rootName) {
    m_doc = std::make_unique<pugi::xml_document>();
    m_error.clear();
    XmlNode decl = m_doc->append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    return bool(AddChild(*m_doc, rootName));
}

bool CXmlNode::Load(const QString& path) {
    // The old document goes first, so a file that can't be opened leaves none behind.
    m_doc.reset();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    const bool ok = LoadFromText(f.readAll());
    if (!ok) m_error = QStringLiteral("%1: %2").arg(path, m_error);
    return ok;
}

bool CXmlNode::LoadFromText(const QByteArray& text) {
    m_doc = std::make_unique<pugi::xml_document>();
    m_error.clear();
    QByteArray bytes = text;
    pugi::xml_encoding encoding = pugi::encoding_auto;
    const QByteArray declared = declaredEncoding(bytes);
    // The encodings listed here go to the parser as they are. Another one, such as windows-1251,
    // is decoded first and handed over as UTF-8.
    if (!declared.isEmpty() && declared != "utf-8" && declared != "utf8" && declared != "us-ascii" &&
        declared != "ascii" && !declared.startsWith("utf-16") && declared != "iso-8859-1" && declared != "latin1") {
        const QString decoded = decode(declared.constData(), bytes);
        if (decoded.isEmpty() && !bytes.isEmpty()) {
            m_error = QStringLiteral("unknown encoding %1").arg(QString::fromLatin1(declared));
            m_doc.reset();
            return false;
        }
        bytes = decoded.toUtf8();
        // The declaration inside the text still names the old encoding, so the real one is passed
        // explicitly.
        encoding = pugi::encoding_utf8;
    }
    pugi::xml_parse_result r = m_doc->load_buffer(bytes.constData(), size_t(bytes.size()), kParseOptions, encoding);
    if (!r) {
        const qsizetype at = std::clamp<qsizetype>(qsizetype(r.offset), 0, bytes.size());
        const qsizetype line = bytes.left(at).count('\n') + 1;
        m_error = QStringLiteral("%1 (line %2, offset %3)")
                      .arg(QString::fromUtf8(r.description()))
                      .arg(qlonglong(line))
                      .arg(qlonglong(r.offset));
        m_doc.reset();
        return false;
    }
    return true;
}

QByteArray CXmlNode::IndentedText() {
    if (!m_doc) return {};
    // This changes the held document: leaf text is gone from memory as well as from the output.
    dropLeafText(GetDocumentElement());
    XmlNode decl = m_doc->first_child();
    if (decl.type() != pugi::node_declaration) {
        decl = m_doc->prepend_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
    }
    if (!decl.attribute("encoding")) decl.append_attribute("encoding");
    // The output is UTF-8 whatever was loaded, so a label naming another encoding has to be
    // replaced.
    decl.attribute("encoding") = "UTF-8";
    ByteWriter w;
    // The no-declaration flag only stops pugixml from adding a default one; the node prepared
    // above is still written.
    m_doc->save(w, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return w.out;
}

bool CXmlNode::SaveIndented(const QString& path) {
    m_error.clear();
    if (!m_doc) {
        m_error = QStringLiteral("no document");
        return false;
    }
    const QByteArray text = IndentedText();
    const QFileInfo existing(path);
    constexpr auto writable = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // A file that nobody has permission to write is refused before SaveFileBytes is called.
    if (existing.exists() && !(existing.permissions() & writable)) {
        m_error = QStringLiteral("%1: the file is read-only").arg(path);
        return false;
    }
    QString why;
    if (!SaveFileBytes(path, text, &why)) {
        m_error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}

XmlNode CXmlNode::GetDocumentElement() const { return m_doc ? m_doc->document_element() : XmlNode(); }

XmlNode CXmlNode::AddChild(XmlNode parent, const QString& name) {
    const QByteArray n = utf8(name);
    return AddChild(parent, n.constData());
}

XmlNode CXmlNode::AddChild(XmlNode parent, const char* name) {
    // pugixml doesn't check names itself, and a bad one would give a file that can't be parsed
    // again. The caller gets a null node, which tests false.
    if (!m_doc || !parent || !isXmlName(name)) return {};
    return parent.append_child(name);
}

bool CXmlNode::NameIs(XmlNode node, const char* name) { return node && std::strcmp(node.name(), name) == 0; }

// A null value pointer only asks whether the attribute exists. On false the target is left as it
// was.
bool CXmlNode::GetAttribute(XmlNode node, const QString& name, Variant* value) const {
    if (!m_doc || !node || node.type() != pugi::node_element) return false;
    pugi::xml_attribute a = node.attribute(utf8(name).constData());
    if (!a) return false;
    if (value) *value = Variant(QString::fromUtf8(a.value()));
    return true;
}

bool CXmlNode::GetAttribute(XmlNode node, const char* name, QString* text) const {
    if (!m_doc || !node || node.type() != pugi::node_element) return false;
    pugi::xml_attribute a = node.attribute(name);
    if (!a) return false;
    if (text) *text = QString::fromUtf8(a.value());
    return true;
}

// A missing attribute and an empty one both give an empty string here; GetAttribute tells them
// apart.
QString CXmlNode::AttributeText(XmlNode node, const char* name) { return QString::fromUtf8(node.attribute(name).value()); }

bool CXmlNode::SetAttribute(XmlNode node, const QString& name, const Variant& value) {
    const QByteArray n = utf8(name);
    return SetAttribute(node, n.constData(), value);
}

bool CXmlNode::SetAttribute(XmlNode node, const char* name, const Variant& value) {
    return SetAttributeText(node, name, xmlValueText(value));
}

bool CXmlNode::SetAttributeText(XmlNode node, const char* name, const QString& text) {
    if (!m_doc || !node || node.type() != pugi::node_element || !isXmlName(name)) return false;
    pugi::xml_attribute a = node.attribute(name);
    // An attribute that exists is overwritten in place, so setting a name twice makes no
    // duplicate.
    if (!a) a = node.append_attribute(name);
    return a.set_value(utf8(text).constData());
}

// The pointer stays owned by this object and dies with the next Create or load. Without a document
// it is null and hr receives E_POINTER.
pugi::xml_document* CXmlNode::Document(HRESULT* hr) const {
    if (hr) *hr = m_doc ? S_OK : E_POINTER;
    return m_doc.get();
}

} // namespace kuv
