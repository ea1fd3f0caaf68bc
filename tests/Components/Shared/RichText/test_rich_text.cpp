// The RTF text layer: plain-text positions across control words, groups and
// escapes, find and replace keeping the formatting, files in and out, and
// LibreOffice reading what we write.
#include <RichText.h>

#include <gtest/gtest.h>
#include <test_peers.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kuv::rtf;

namespace {

// KUV_RTF_FIXTURES must be a string literal, since it is joined to "/" by the preprocessor's
// literal concatenation.
QString fixture(const char* name) { return QStringLiteral(KUV_RTF_FIXTURES "/") + QString::fromLatin1(name); }

// Uses EXPECT because the ASSERT macros return without a value and do not compile in a function
// that returns one. After a parse failure the caller goes on with whatever setRtf left, so later
// mismatches in the same row may just follow from it.
RtfDocument doc(const QByteArray& rtf) {
    RtfDocument d;
    QString why;
    EXPECT_TRUE(d.setRtf(rtf, &why)) << why.toStdString() << "\n" << rtf.toStdString();
    return d;
}

} // namespace

TEST(Rtf, PlainTextAcrossControlWordsGroupsAndEscapes) {
    struct Case {
        const char* rtf;
        const char16_t* text;
    };
    const Case cases[] = {
        {R"({\rtf1 Hello {\b bold} world\par})", u"Hello bold world\r"},
        {R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red1\green2\blue3;}{\*\unknown skipped}{\info{\title T}}A\tab B})", u"A\tB"},
        {R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8 \'b9})", u"При №"},
        {R"({\rtf1\ansi{\fonttbl{\f0\fcharset204 X;}{\f1\fcharset0 Y;}}\f0\'e0\f1\'e0})", u"аà"},
        {R"({\rtf1{\fonttbl{\f2\fcharset128 MS;}}\f2\'82\'a0!})", u"あ!"},
        {R"({\rtf1{\fonttbl{\f2\fcharset128 MS;}}\f2\'83A\'e2&})", u"ア&"},
        {R"({\rtf1\uc1\u1071?\u-3913?{\uc0\u1103 x}\uc2\u1103??y})", u"Я\uF0B7яxяy"},
        {R"({\rtf1 a\u1071\'3fb})", u"aЯb"},
        {R"({\rtf1 \{x\}\\ \~\_\emdash\endash\lquote\rquote\ldblquote\rdblquote\bullet})", u"{x}\\ \u00A0\u2011\u2014\u2013\u2018\u2019\u201C\u201D\u2022"},
        {"{\\rtf1 a\r\nb\\\r\nc}", u"ab\rc"},
        {R"({\rtf1 x{\pict\wmetafile8 0102}{\*\shppict{\pict 00}}{\header H}y{\field{\*\fldinst HYPERLINK}{\fldrslt link}}})", u"xylink"},
        {"{\\rtf1 a\\bin3 \x01}\x02" "b}", u"ab"},
        {R"({\rtf1 \b1\i0 t\b0 u\line v})", u"tu\vv"},
    };
    for (const Case& c : cases) {
        RtfDocument d = doc(QByteArray(c.rtf));
        EXPECT_EQ(d.text(), QString::fromUtf16(c.text)) << c.rtf;
    }
    RtfDocument t;
    QString why;
    ASSERT_TRUE(t.load(fixture("template.rtf"), &why)) << why.toStdString();
    EXPECT_EQ(t.text(), QStringLiteral("Протокол № &num/&\rДата: &date/&\t&who/&\rValue = &value/& € and &clip/& and &left/&\r"));
    // The first line takes 18 positions, its \r included, and "Дата: " six more, so the marker
    // starts at 24. A search from 25 has passed its start and finds nothing.
    EXPECT_EQ(t.find(QStringLiteral("&date/&")), 24);
    EXPECT_EQ(t.find(QStringLiteral("&date/&"), 25), -1);
    EXPECT_EQ(t.find(QStringLiteral("&DATE/&")), -1) << "case-sensitive";
    EXPECT_EQ(t.find(QStringLiteral("&DATE/&"), 0, -1, Qt::CaseInsensitive), 24);
    // The marker covers 24 to 31 with the end exclusive, one position past the range that ends at
    // 30.
    EXPECT_EQ(t.find(QStringLiteral("&date/&"), 0, 30), -1) << "the match must end inside the range";
}

TEST(Rtf, ReplaceKeepsTheFormattingAroundAndInside) {
    // Both the exact bytes and the plain text are checked: a wrong replacement can read correctly
    // and still have lost formatting.
    struct Case {
        const char* rtf;
        const char16_t* find;
        const char16_t* value;
        const char* result;
        const char16_t* text;
    };
    const Case cases[] = {
        {R"({\rtf1 A {\b &x/&} B})", u"&x/&", u"Значение", R"({\rtf1 A {\b \u1047?\u1085?\u1072?\u1095?\u1077?\u1085?\u1080?\u1077?} B})", u"A Значение B"},
        {R"({\rtf1 &na{\i me}/& end})", u"&name/&", u"v", R"({\rtf1 v{\i } end})", u"v end"},
        {R"({\rtf1\b&x/&next})", u"&x/&", u"", R"({\rtf1\b next})", u"next"},
        {R"({\rtf1\b&x/&next})", u"&x/&", u"1", R"({\rtf1\b 1next})", u"1next"},
        {R"({\rtf1\b&x\i/&y})", u"&x/&", u"", R"({\rtf1\b\i y})", u"y"},
        {"{\\rtf1\\b\n&x/&}", u"&x/&", u"v", "{\\rtf1\\b\nv}", u"v"},
        {R"({\rtf1 a\bin &x/&})", u"&x/&", u"v", R"({\rtf1 a\bin v})", u"av"},
        {R"({\rtf1\uc0 a&x/&b})", u"&x/&", u"Я{}\\", R"({\rtf1\uc0 a\u1071 \{\}\\b})", u"aЯ{}\\b"},
        {R"({\rtf1 \u1071?&x/&})", u"\u042F&x", u"z\n", R"({\rtf1 z\par /&})", u"z\r/&"},
        {R"({\rtf1\ansicpg1251 \'e0&x/&\'e1})", u"&x/&", u"-", R"({\rtf1\ansicpg1251 \'e0-\'e1})", u"а-б"},
        {R"({\rtf1{\fonttbl{\f2\fcharset128 M;}}\f2\'83&x/&A})", u"&x/&", u"", R"({\rtf1{\fonttbl{\f2\fcharset128 M;}}\f2\'83{}A})", u"A"},
        {R"({\rtf1{\fonttbl{\f2\fcharset128 M;}}\f2\'83&x/&})", u"&x/&", u"Z", R"({\rtf1{\fonttbl{\f2\fcharset128 M;}}\f2\'83{}Z})", u"Z"},
    };
    for (const Case& c : cases) {
        RtfDocument d = doc(QByteArray(c.rtf));
        const QString what = QString::fromUtf16(c.find);
        const qsizetype at = d.find(what);
        ASSERT_GE(at, 0) << c.rtf;
        ASSERT_TRUE(d.replace(at, at + what.size(), QString::fromUtf16(c.value))) << c.rtf;
        EXPECT_EQ(d.rtf(), QByteArray(c.result)) << c.rtf;
        EXPECT_EQ(d.text(), QString::fromUtf16(c.text)) << c.rtf;
    }
    RtfDocument d = doc("{\\rtf1 abc}");
    // An end past the text and a start after the end are both refused, and the document keeps its
    // bytes. An empty range at the very end is valid and inserts there.
    EXPECT_FALSE(d.replace(2, 9, QStringLiteral("x")));
    EXPECT_FALSE(d.replace(2, 1, QStringLiteral("x")));
    EXPECT_EQ(d.rtf(), QByteArray("{\\rtf1 abc}"));
    ASSERT_TRUE(d.replace(3, 3, QStringLiteral("!")));
    EXPECT_EQ(d.text(), QStringLiteral("abc!"));
}

TEST(Rtf, MarkersFilledLeftoversRemovedAndTheClipboardMarkerKept) {
    RtfDocument t;
    QString why;
    ASSERT_TRUE(t.load(fixture("template.rtf"), &why)) << why.toStdString();
    const QString longValue = QString(15000, QChar(u'ы')) + QStringLiteral("!");
    // The value of num contains its own marker, which must survive the filling; a second pass over
    // inserted text would replace it again. Markers without a value here, such as value and left,
    // stay for the clean-up.
    fillMarkers(t, {{QStringLiteral("num"), QStringLiteral("&num/&7")},
                    {QStringLiteral("date"), QStringLiteral("28.12.2026")},
                    {QStringLiteral("who"), longValue}});
    EXPECT_EQ(t.text(), QStringLiteral("Протокол № &num/&7\rДата: 28.12.2026\t") + longValue +
                            QStringLiteral("\rValue = &value/& € and &clip/& and &left/&\r"))
        << "the inserted text is not searched again";
    // Every marker except clip turns into "-", the one brought in by the value of num included,
    // which is why &num/&7 becomes -7.
    removeLeftoverMarkers(t, QStringLiteral("clip"));
    EXPECT_EQ(t.text(), QStringLiteral("Протокол № -7\rДата: 28.12.2026\t") + longValue + QStringLiteral("\rValue = - € and &clip/& and -\r"));
    EXPECT_TRUE(t.rtf().contains("{\\cf1 28.12.2026}")) << "the colour group stays around the value";
    EXPECT_TRUE(t.rtf().contains("\\i \\u1099?")) << "the italic run holds the long value";

    // Removal runs from an & to the next /&, so "& b &x/&" goes as one piece and leaves a single
    // "-".
    RtfDocument stray = doc("{\\rtf1 a & b &x/& c &y}");
    removeLeftoverMarkers(stray, QString());
    EXPECT_EQ(stray.text(), QStringLiteral("a - c &y")) << "an & with no /& after it ends the removal";
    RtfDocument empty = doc("{\\rtf1 &/& and &k/&}");
    removeLeftoverMarkers(empty, QString());
    EXPECT_EQ(empty.text(), QStringLiteral("- and -")) << "an empty clipboard name keeps nothing";
}

TEST(Rtf, FilesStreamInAndOut) {
    QTemporaryDir dir;
    RtfDocument d;
    QString why;
    ASSERT_TRUE(d.load(fixture("template.rtf"), &why)) << why.toStdString();
    QFile f(fixture("template.rtf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Loading and asking for the RTF gives the file's bytes back unchanged, as nothing was
    // replaced.
    EXPECT_EQ(d.rtf(), f.readAll());
    const QString out = dir.filePath(QStringLiteral("copy.rtf"));
    ASSERT_TRUE(d.save(out, &why)) << why.toStdString();
    RtfDocument again;
    ASSERT_TRUE(again.load(out, &why)) << why.toStdString();
    EXPECT_EQ(again.rtf(), d.rtf());
    EXPECT_EQ(again.text(), d.text());
    // The folder must hold the saved copy and nothing else, so a helper file left by save would
    // fail here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("copy.rtf")});

    // A file that is no RTF leaves an empty document: nothing stale is filled or saved.
    const QString broken = dir.filePath(QStringLiteral("broken.rtf"));
    struct Case {
        QByteArray bytes;
        const char* reason;
    };
    // The second row lacks the version digit after \rtf, the third has no hex digits in its
    // escape, the fourth announces 99 binary bytes with far fewer left, and the last opens 5000
    // groups. Each reason is a piece of the expected message.
    const Case cases[] = {
        {"plain text", "not an RTF"},
        {"{\\rtf", "not an RTF"},
        {"{\\rtf1 \\'zz}", "escape"},
        {"{\\rtf1 \\bin99 ab}", "binary"},
        {QByteArray("{\\rtf1 ") + QByteArray(5000, '{'), "nested"},
    };
    for (const Case& c : cases) {
        QFile b(broken);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write(c.bytes);
        b.close();
        RtfDocument x;
        // A good file is loaded first, so the checks below prove that the failed load cleared the
        // old content and did not merely leave a new document empty.
        ASSERT_TRUE(x.load(fixture("template.rtf"), &why));
        EXPECT_FALSE(x.load(broken, &why)) << c.bytes.left(40).toStdString();
        EXPECT_TRUE(why.contains(QString::fromLatin1(c.reason))) << why.toStdString();
        EXPECT_TRUE(x.isEmpty());
        EXPECT_TRUE(x.text().isEmpty());
        EXPECT_EQ(x.replaceAll(QStringLiteral("&"), QStringLiteral("x")), 0);
        // Saving an empty document fails and must not create the file either.
        EXPECT_FALSE(x.save(dir.filePath(QStringLiteral("never.rtf")), &why));
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("never.rtf"))));
    }
    RtfDocument missing;
    EXPECT_FALSE(missing.load(dir.filePath(QStringLiteral("none.rtf")), &why));
}

TEST(Rtf, LibreOfficeReadsTheFilledDocument) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) KUV_PEER_MISSING("LibreOffice is not installed (scripts/setup installs libreoffice-writer-nogui)");
    QTemporaryDir dir;
    RtfDocument t;
    QString why;
    ASSERT_TRUE(t.load(fixture("template.rtf"), &why)) << why.toStdString();
    // Braces and the backslash in who have a meaning in RTF and reach the reader as text only if
    // fillMarkers escapes them. left gets no value and must come out as "-".
    fillMarkers(t, {{QStringLiteral("num"), QStringLiteral("12")},
                    {QStringLiteral("date"), QStringLiteral("28.12.2026")},
                    {QStringLiteral("who"), QStringLiteral("Иванов {И.} \\ Ü")},
                    {QStringLiteral("value"), QStringLiteral("3,5")}});
    removeLeftoverMarkers(t, QStringLiteral("clip"));
    const QString rtfPath = dir.filePath(QStringLiteral("report.rtf"));
    ASSERT_TRUE(t.save(rtfPath, &why)) << why.toStdString();
    QProcess p;
    p.setWorkingDirectory(dir.path());
    // A profile inside the temporary folder keeps the conversion apart from the user's own
    // settings and from a LibreOffice that is already running.
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("txt:Text (encoded):UTF8"),
                      QStringLiteral("--outdir"), dir.path(), rtfPath});
    ASSERT_TRUE(p.waitForFinished(180000)) << "LibreOffice did not finish";
    QFile txt(dir.filePath(QStringLiteral("report.txt")));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
    QString text = QString::fromUtf8(txt.readAll());
    // A byte order mark at the start would otherwise become part of the first line and break its
    // comparison.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r?\n")));
    ASSERT_GE(lines.size(), 3) << text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Протокол № 12"));
    EXPECT_EQ(lines[1], QStringLiteral("Дата: 28.12.2026\tИванов {И.} \\ Ü"));
    EXPECT_EQ(lines[2], QStringLiteral("Value = 3,5 € and &clip/& and -"));
}
