// The template filler on parts made of bytes: the first byte picks a document
// or a workbook and which part the rest replaces; markers are filled, the
// picture replaced and numeric strings converted, and what is saved opens again.
#include "fuzz_support.h"

#include <OfficeDocument.h>

using namespace kuv::ooxml;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    kuv::fuzz::writeFile(kuv::fuzz::file(QStringLiteral("picture.jpg")), QByteArray("\xFF\xD8\xFF\xE0picture"));
    return 0;
}

namespace {

const QByteArray kTypes =
    "<Types><Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Override PartName=\"/word/media/image1.png\" ContentType=\"image/png\"/></Types>";
const QByteArray kDocRels =
    "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/relationships/image\" Target=\"media/image1.png\"/>"
    "</Relationships>";
const QByteArray kDrawingRels =
    "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/relationships/image\" Target=\"../media/image1.png\"/>"
    "</Relationships>";
const QByteArray kDocument =
    "<w:body><w:p><w:r><w:t>&amp;A/&amp; &amp;B/&amp; &amp;C/&amp;</w:t></w:r></w:p>"
    "<w:p><w:r><w:t>&amp;</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>B/&amp;&amp;A</w:t></w:r><w:r><w:t>/&amp;</w:t></w:r></w:p>"
    "</w:body>";
const QByteArray kShared = "<sst count=\"3\" uniqueCount=\"2\"><si><t>&amp;A/&amp;</t></si><si><t>12,5</t></si></sst>";
const QByteArray kSheet =
    "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
    "<c r=\"C1\" t=\"s\"><v>1</v></c><c r=\"D1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row></sheetData></worksheet>";

// The document part without the split-run gathering, for the fill's own check.
struct PlainPart : COfficeBase {
    int LocateMainPart() override { return SelectPart("word/document.xml"); }
};

// The bytes of every w:t element's text in order, and the part with those texts taken out.
std::pair<QByteArray, QByteArray> textsAndMarkup(const QByteArray& d) {
    QByteArray texts, markup;
    qsizetype at = 0, from = 0;
    while ((at = d.indexOf("<w:t", at)) >= 0) {
        const char next = at + 4 < d.size() ? d[at + 4] : '\0';
        if (next != '>' && next != ' ' && next != '/' && next != '\t' && next != '\n' && next != '\r') {
            at += 4;
            continue;
        }
        const qsizetype open = d.indexOf('>', at);
        if (open < 0) break;
        if (d[open - 1] == '/') {
            at = open + 1;
            continue;
        }
        const qsizetype close = d.indexOf("</w:t>", open);
        if (close < 0) break;
        markup += d.mid(from, open + 1 - from);
        texts += d.mid(open + 1, close - open - 1);
        from = close;
        at = close + 6;
    }
    markup += d.mid(from);
    return {texts, markup};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t pick = data[0];
    const QByteArray xml(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const bool workbook = pick & 1;
    const int which = (pick >> 1) % 4;
    std::vector<std::pair<QString, QByteArray>> parts;
    if (workbook) {
        parts = {{"[Content_Types].xml", kTypes}, {"xl/sharedStrings.xml", kShared},
                 {"xl/worksheets/sheet1.xml", kSheet}, {"xl/drawings/_rels/drawing1.xml.rels", kDrawingRels},
                 {"xl/media/image1.png", "png"}};
    } else {
        parts = {{"[Content_Types].xml", kTypes}, {"word/document.xml", kDocument},
                 {"word/_rels/document.xml.rels", kDocRels}, {"word/media/image1.png", "png"}};
    }
    parts[std::size_t(which)].second = xml;
    ZipWriter w;
    for (const auto& [name, bytes] : parts) w.add(name, bytes);
    const QByteArray package = w.finish();

    const std::vector<std::pair<QString, QString>> values = {
        {QStringLiteral("A"), QStringLiteral("1,5")}, {QStringLiteral("B"), QStringLiteral("<&>")},
        {QStringLiteral("C"), QStringLiteral("&A/&")}, {QString::fromUtf8(xml.left(8)), QStringLiteral("x")}};
    // Names and values without "&" fill in one pass; the others one after another.
    const std::vector<std::pair<QString, QString>> plain = {
        {QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("B"), QStringLiteral("")},
        {QStringLiteral("A"), QStringLiteral("2")}, {QString::fromUtf8(xml.mid(1, 3)), QStringLiteral("y")}};
    const QString picture = kuv::fuzz::file((pick & 0x80) ? QStringLiteral("picture.jpg") : QStringLiteral("none.png"));
    // Filling in one pass gives what filling one marker after another gives.
    {
        QByteArray expected = xml;
        const auto& set = (pick & 0x20) ? plain : values;
        for (const auto& [name, value] : set)
            expected.replace("&amp;" + COfficeBase::escapeXml(name) + "/&amp;", COfficeBase::escapeXml(value));
        ZipWriter one;
        one.add(QStringLiteral("word/document.xml"), xml);
        const QByteArray single = one.finish();
        PlainPart d;
        if (d.OpenBytes(single) != 0) kuv::fuzz::fail("a document part does not open");
        d.FillMarkers(set, false);
        if (*d.currentPart() != expected) kuv::fuzz::fail("markers filled otherwise than one after another");
        // Markers split over runs are gathered, not changed: each filled with its own text, the
        // texts and the markup stay as they were, only the runs' shares move.
        std::vector<std::pair<QString, QString>> own;
        for (const auto& [name, value] : set) own.emplace_back(name, QLatin1Char('&') + name + QStringLiteral("/&"));
        CWordDocx g;
        if (g.OpenBytes(single) != 0) kuv::fuzz::fail("a document part does not open");
        g.FillMarkers(own, false);
        if (textsAndMarkup(*g.currentPart()) != textsAndMarkup(xml)) kuv::fuzz::fail("gathering split markers changed the text");
    }
    QByteArray saved;
    if (workbook) {
        CExcelXlsx x;
        if (x.OpenBytes(package) != 0) return 0;
        x.FillMarkers(values, pick & 0x40);
        x.ReplaceImage(picture);
        x.ConvertNumericStrings();
        if (x.SaveBytes(&saved) != 0) kuv::fuzz::fail("a filled workbook is not saved", x.lastError());
    } else {
        CWordDocx d;
        if (d.OpenBytes(package) != 0) return 0;
        d.FillMarkers(values, pick & 0x40);
        d.ReplaceImage(picture);
        if (d.SaveBytes(&saved) != 0) kuv::fuzz::fail("a filled document is not saved", d.lastError());
    }
    CZipFile again;
    if (again.OpenBytes(saved) != 0) kuv::fuzz::fail("what was saved does not open", again.lastError());
    if (again.m_localEntries.size() != parts.size()) kuv::fuzz::fail("members lost");
    return 0;
}
