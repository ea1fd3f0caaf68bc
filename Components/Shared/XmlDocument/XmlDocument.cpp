/*
 * Keeps a pugixml tree behind a private Impl and hands its nodes out as opaque XmlNode pointers.
 * Load, LoadBytes and Create each start a new tree, so nodes obtained before such a call must not
 * be used after it. Names and values are converted between QString and UTF-8 on the way in and
 * out. Save writes what SaveToBytes produces, so both give the same text.
 */
#include "XmlDocument.h"

#include <kuv/savefile.h>

#include <QByteArray>

#include <pugixml.hpp>

#include <charconv>


namespace kuv {

// Defined only here, which keeps pugixml out of the header.
struct CXmlDocument::Impl {
    pugi::xml_document doc;
};

namespace {

// XmlNode carries pugixml's internal node pointer; nodeOf and wrap convert it without copying the
// node, so edits act on the tree itself. Null stays null in both directions.
pugi::xml_node nodeOf(XmlNode n) {
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(n.raw()));
}
XmlNode wrap(pugi::xml_node n) {
    return XmlNode(n.internal_object());
}

// Appends because pugixml may deliver one document in several pieces.
struct ByteWriter final : pugi::xml_writer {
    QByteArray out;
    void write(const void* data, size_t size) override {
        out.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
};

} // namespace

// Both are defaulted here and not in the header, because the unique_ptr can delete an Impl only
// where that type is complete.
CXmlDocument::CXmlDocument() = default;
CXmlDocument::~CXmlDocument() = default;

bool CXmlDocument::LoadBytes(const char* data, std::size_t size) {
    m_impl = std::make_unique<Impl>();
    // pugixml's default flags drop the declaration and processing instructions; the added ones
    // keep them, so they survive a load and save.
    pugi::xml_parse_result r =
        m_impl->doc.load_buffer(data, size, pugi::parse_default | pugi::parse_declaration | pugi::parse_pi);
    // The old tree is already gone at this point. After a failure IsCreated is still true and the
    // tree may hold the part parsed before the error, so callers must go by the result.
    if (!r) {
        m_error = QStringLiteral("XML: %1 at byte %2").arg(QString::fromUtf8(r.description())).arg(r.offset);
        return false;
    }
    m_error.clear();
    return true;
}

bool CXmlDocument::Load(const QString& fileName) {
    m_impl = std::make_unique<Impl>();
    const QByteArray name = fileName.toLocal8Bit();
    pugi::xml_parse_result r =
        m_impl->doc.load_file(name.constData(), pugi::parse_default | pugi::parse_declaration | pugi::parse_pi);
    if (!r) {
        m_error = QStringLiteral("%1: %2").arg(fileName, QString::fromUtf8(r.description()));
        return false;
    }
    m_error.clear();
    return true;
}

bool CXmlDocument::Create(const QString& rootName) {
    m_impl = std::make_unique<Impl>();
    // The declaration is appended before the root, since it has to be the first child and
    // SaveToBytes looks for it only there.
    pugi::xml_node decl = m_impl->doc.append_child(pugi::node_declaration);
    if (!decl) return false;
    decl.append_attribute("version").set_value("1.0");
    decl.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = m_impl->doc.append_child(rootName.toUtf8().constData());
    return bool(root);
}

QByteArray CXmlDocument::SaveToBytes() {
    if (!m_impl) return {};
    pugi::xml_node first = m_impl->doc.first_child();
    // The bytes are written as UTF-8 whatever the source used, so a document loaded as
    // windows-1251 must have its declaration changed or readers would decode it wrongly. This
    // edits the tree in memory too.
    if (first.type() == pugi::node_declaration) {
        pugi::xml_attribute enc = first.attribute("encoding");
        if (!enc) enc = first.append_attribute("encoding");
        enc.set_value("UTF-8");
    }
    ByteWriter w;
    m_impl->doc.save(w, "\t", pugi::format_indent, pugi::encoding_utf8);
    return w.out;
}

bool CXmlDocument::Save(const QString& fileName) {
    if (!m_impl || fileName.isEmpty()) return false;
    const QByteArray text = SaveToBytes();
    QString why;
    if (!SaveFileBytes(fileName, text, &why)) {
        m_error = QStringLiteral("%1: %2").arg(fileName, why);
        return false;
    }
    return true;
}

XmlNode CXmlDocument::GetLastChild() const {
    if (!m_impl) return {};
    // After Create this is the root, as the declaration precedes it. In a loaded document a
    // processing instruction after the root would come back instead.
    return wrap(m_impl->doc.last_child());
}

XmlNode CXmlDocument::GetFirstChild(XmlNode node) const {
    if (!m_impl || !node) return {};
    return wrap(nodeOf(node).first_child());
}

XmlNode CXmlDocument::GetNextSibling(XmlNode node) const {
    if (!m_impl || !node) return {};
    return wrap(nodeOf(node).next_sibling());
}

QString CXmlDocument::GetNodeName(XmlNode node) const {
    if (!m_impl || !node) return {};
    // Text nodes are walked like elements but have no name, so they give an empty string.
    return QString::fromUtf8(nodeOf(node).name());
}

bool CXmlDocument::GetAttribute(XmlNode element, const QString& name, QString& value) const {
    if (!m_impl || !element) return false;
    pugi::xml_node n = nodeOf(element);
    if (n.type() != pugi::node_element) return false;
    pugi::xml_attribute a = n.attribute(name.toUtf8().constData());
    // A missing attribute leaves value unchanged, which lets callers preset a default and tell a
    // missing attribute from an empty one.
    if (!a) return false;
    value = QString::fromUtf8(a.value());
    return true;
}

bool CXmlDocument::SetAttribute(XmlNode element, const QString& name, const QString& value) {
    if (!m_impl || !element) return false;
    pugi::xml_node n = nodeOf(element);
    if (n.type() != pugi::node_element) return false;
    const QByteArray key = name.toUtf8();
    pugi::xml_attribute a = n.attribute(key.constData());
    // An existing attribute is changed in place, so setting a name twice makes no duplicate.
    if (!a) a = n.append_attribute(key.constData());
    return a && a.set_value(value.toUtf8().constData());
}

bool CXmlDocument::SetAttribute(XmlNode element, const QString& name, float value) {
    return SetAttribute(element, name, XmlFloatText(value));
}

bool CXmlDocument::SetAttribute(XmlNode element, const QString& name, std::uint32_t value) {
    return SetAttribute(element, name, QString::number(value));
}

XmlNode CXmlDocument::AddChild(XmlNode parent, const QString& name) {
    if (!m_impl || !parent) return {};
    pugi::xml_node p = nodeOf(parent);
    if (p.type() != pugi::node_element && p.type() != pugi::node_document) return {};
    return wrap(p.append_child(name.toUtf8().constData()));
}

QString XmlFloatText(float value) {
    char buf[64];
    // std::to_chars ignores the locale, so the decimal separator is a point on every system.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return QStringLiteral("0");
    return QString::fromLatin1(buf, int(end - buf));
}

} // namespace kuv
