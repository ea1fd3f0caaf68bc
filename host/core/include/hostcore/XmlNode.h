#pragma once
// CXmlNode: the host's one XML access, over pugixml. It owns one document;
// nodes are pugixml handles (an empty handle is "no node"); texts are QStrings
// (UTF-8 in the document).
#include <kuv/variant.h>

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <memory>

namespace kuv {

using XmlNode = pugi::xml_node;

// The text a value is stored as in an attribute: decimal integers in full,
// floating point in the C locale (shortest text that reads back the same
// value), booleans "True"/"False", text as it is.
QString xmlValueText(const Variant& value);

class CXmlNode {
public:
    CXmlNode();
    ~CXmlNode();
    CXmlNode(const CXmlNode&) = delete;
    CXmlNode& operator=(const CXmlNode&) = delete;

    // A new document with the declaration (version 1.0, UTF-8) and the root element.
    bool Create(const QString& rootName);
    // Replaces the document by the file's; false (and an empty document) when
    // the file cannot be read or is not well-formed XML. UTF-8 and UTF-16 are
    // read directly, other declared encodings through the code-page converter.
    bool Load(const QString& path);
    bool LoadFromText(const QByteArray& text);
    // Writes the document indented, one element per line, as UTF-8. The file is
    // replaced only when the whole text was written: a failure leaves the old file.
    bool SaveIndented(const QString& path);
    // The text SaveIndented writes; elements without child elements lose any text.
    QByteArray IndentedText();

    bool isEmpty() const { return !m_doc; }
    // Why the last Load or SaveIndented failed.
    QString lastError() const { return m_error; }

    // The root element (empty when there is no document or it has no element).
    XmlNode GetDocumentElement() const;
    XmlNode AddChild(XmlNode parent, const QString& name);
    XmlNode AddChild(XmlNode parent, const char* name);
    XmlNode GetFirstChild(XmlNode node) const { return node.first_child(); }
    XmlNode GetNextSibling(XmlNode node) const { return node.next_sibling(); }
    QString GetName(XmlNode node) const { return QString::fromUtf8(node.name()); }
    static bool NameIs(XmlNode node, const char* name);

    // True when the element has the attribute; *value then holds its text (VT_BSTR).
    bool GetAttribute(XmlNode node, const QString& name, Variant* value) const;
    bool GetAttribute(XmlNode node, const char* name, QString* text) const;
    // The attribute's text, empty when missing.
    static QString AttributeText(XmlNode node, const char* name);
    // Adds or replaces the attribute (an existing one keeps its place); false
    // for a name that is not an XML name, which would make the file unreadable.
    bool SetAttribute(XmlNode node, const QString& name, const Variant& value);
    bool SetAttribute(XmlNode node, const char* name, const Variant& value);
    bool SetAttributeText(XmlNode node, const char* name, const QString& text);

    // The document; null (E_POINTER) when there is none.
    pugi::xml_document* Document(HRESULT* hr = nullptr) const;

private:
    std::unique_ptr<pugi::xml_document> m_doc;
    QString m_error;
};

} // namespace kuv
