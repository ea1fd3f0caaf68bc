#pragma once
// CXmlDocument: one XML document (pugixml underneath) in the shape the
// components use: load, create with the UTF-8 declaration and a root, walk the
// children, read and write attributes, save indented. Every operation fails
// softly (false, an empty text or a null node) while no document was created.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kuv {

// A node of a CXmlDocument; null when false. Valid while its document holds it.
class XmlNode {
public:
    XmlNode() = default;
    explicit XmlNode(void* node) : m_node(node) {}
    explicit operator bool() const { return m_node != nullptr; }
    void* raw() const { return m_node; }
    bool operator==(const XmlNode&) const = default;

private:
    void* m_node = nullptr;
};

class CXmlDocument {
public:
    CXmlDocument();
    ~CXmlDocument();
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // Creates the document and loads the file (a POSIX path); true only when it parsed.
    bool Load(const QString& fileName);
    // The same from bytes in memory (what Load reads).
    bool LoadBytes(const char* data, std::size_t size);
    // A new document: the declaration version 1.0, encoding UTF-8, then the root.
    bool Create(const QString& rootName);
    // Writes the document indented, encoding UTF-8, over the file (a POSIX path):
    // a temporary file beside it replaces it only once written whole.
    bool Save(const QString& fileName);
    // The indented UTF-8 text Save writes.
    QByteArray SaveToBytes();

    XmlNode GetLastChild() const;
    XmlNode GetFirstChild(XmlNode node) const;
    XmlNode GetNextSibling(XmlNode node) const;
    QString GetNodeName(XmlNode node) const;
    bool GetAttribute(XmlNode element, const QString& name, QString& value) const;
    bool SetAttribute(XmlNode element, const QString& name, const QString& value);
    bool SetAttribute(XmlNode element, const QString& name, float value);
    bool SetAttribute(XmlNode element, const QString& name, std::uint32_t value);
    XmlNode AddChild(XmlNode parent, const QString& name);

    bool IsCreated() const { return m_impl != nullptr; }
    // Text of the last failure ("" when none).
    QString LastError() const { return m_error; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QString m_error;
};

// The shortest text that reads back as the same float ("1.5", "-2", "0.1").
QString XmlFloatText(float value);

} // namespace kuv
