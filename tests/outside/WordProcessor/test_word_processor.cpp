// The word-processor server driven by the report's scripts through the script
// control: templates made by python-docx, results read back by python-docx and
// by LibreOffice's text conversion.
#include <WordProcessor.h>

#include <OfficeConvert.h>
#include <OfficeScripts.h>
#include <ScriptControl.h>
#include <Zip.h>

#include <kuv/paths.h>
#include <kuv/process.h>
#include <kuv/systemclock.h>
#include <kuv/registry.h>
#include <kuv/settings.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace kuv;

namespace {

// Runs python3 with a program; its standard output.
QString python(const QString& program, const QStringList& args = {}) {
    // Uses EXPECT because gtest's ASSERT macros work only in functions returning void. After a
    // failure the caller still gets whatever was printed, possibly nothing.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), program} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A template: markers in plain runs, one split over two runs of other formatting, one in a table.
void makeTemplate(const QString& path) {
    // The clip marker spans two runs, "&cl" in bold and "ip/& end", so it is found only by a
    // search over the joined text. The marker &x/& occurs three times, twice in one paragraph and
    // once in a cell, and later checks count on that. The path travels as an argument, so it needs
    // no quoting inside the program.
    python(QStringLiteral(R"(
import sys, docx
d = docx.Document()
d.add_paragraph("Title &title/& here")
p = d.add_paragraph("Clip: ")
p.add_run("&cl").bold = True
p.add_run("ip/& end")
d.add_paragraph("Other &x/& and &x/&")
t = d.add_table(rows=1, cols=2)
t.cell(0, 0).text = "cell &x/&"
t.cell(0, 1).text = "plain"
d.save(sys.argv[1])
)"),
           {path});
}

// Prints all paragraphs first and then the tables, one line for each row with its cells joined by
// "|". The order is therefore not always that of the document.
QString docxText(const QString& path) {
    return python(QStringLiteral(R"(
import sys, docx
d = docx.Document(sys.argv[1])
for p in d.paragraphs: print(p.text)
for t in d.tables:
    for r in t.rows: print("|".join(c.text for c in r.cells))
)"),
                  {path});
}

// Reads a .doc through LibreOffice's conversion to UTF-8 text. If the conversion fails, the test
// is marked failed and the text is whatever reached out.
QString officeText(const QString& path) {
    QByteArray out;
    office::ConvertError e;
    EXPECT_TRUE(office::convertFile(path, QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("txt"), &out, &e))
        << e.text.toStdString();
    return QString::fromUtf8(out);
}

// A path as a script's string literal: Windows text between quotes, every quote doubled.
QString literal(const QString& posix) {
    // A folder named q"d becomes q""d inside the literal, which the script engine reads back as
    // one quote.
    return QLatin1Char('"') + toWindows(posix).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The code is that of the step that decided the outcome: AddCode if the text was not accepted,
// otherwise Run.
struct ScriptRun {
    HRESULT hr;
    script::ScriptError error;
};
// Each call has a script control of its own, so no variables pass from one script to the next. The
// function runs only if its text was accepted, and it gets one empty string because the scripts
// declare one parameter.
ScriptRun runFunction(const QString& code, const QString& name) {
    script::CScriptControl sc;
    ScriptRun r{sc.AddCode(code), {}};
    if (r.hr == S_OK) {
        Variant result;
        const Variant param{QString()};
        r.hr = sc.Run(name, std::span<const Variant>(&param, 1), &result);
    }
    // Copied out before the script control goes away at the end of this function.
    r.error = sc.Error();
    return r;
}

// The report's own script texts.
QString makeRtfScript(const QString& templ, const QString& rtf) {
    return officescripts::makeRtfFile(toWindows(templ), toWindows(rtf));
}
// These helpers take POSIX paths as the tests have them and convert each to Windows text, the form
// the scripts are built from.
QString closeRtfScript(const QString& rtf, const QString& bufferVar, const QString& out, int format) {
    return officescripts::closeRtfFile(toWindows(rtf), bufferVar, toWindows(out), format);
}
QString pasteScript(const QString& report, const QString& name, bool show) {
    return officescripts::pasteFromBufferWord(toWindows(report), name, show);
}

} // namespace

// The doc report's round: template to RTF, the clipboard marker filled, saved as
// .doc and as .docx; then the paste script on a report in a folder whose name
// holds a quote. LibreOffice runs in this one process only.
TEST(WordProcessor, ReportScriptsFillAndSaveThroughTheConverter) {
    // LibreOffice is required here: without it the test fails and is not skipped.
    ASSERT_TRUE(office::officeInstalled()) << "LibreOffice belongs to the set-up";
    QTemporaryDir dir;
    // The quote in the folder name goes into each script's path literals, so a script that did not
    // double it would fail to run.
    const QString folder = dir.path() + QStringLiteral("/q\"d");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString templ = folder + QStringLiteral("/template.docx");
    makeTemplate(templ);
    // Set before the scripts run, as the closing script takes the text from the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("PASTED"));

    const QString rtf = folder + QStringLiteral("/template.rtf");
    ScriptRun r = runFunction(makeRtfScript(templ, rtf), QStringLiteral("MakeRTFFile"));
    ASSERT_EQ(r.hr, S_OK) << r.error.description.toStdString();
    QFile rtfFile(rtf);
    ASSERT_TRUE(rtfFile.open(QIODevice::ReadOnly));
    // The content is checked and not just the name: a .docx copied under the name .rtf would begin
    // with "PK".
    EXPECT_TRUE(rtfFile.readAll().startsWith("{\\rtf"));

    const QString doc = folder + QStringLiteral("/report.doc");
    // Opens the RTF from the step before, replaces &clip/& with the clipboard's text and saves a
    // .doc. The RTF itself stays as it was, so the next step can start from it again.
    r = runFunction(closeRtfScript(rtf, QStringLiteral("clip"), doc, word::wdFormatDocument), QStringLiteral("CloseRTFFile"));
    ASSERT_EQ(r.hr, S_OK) << r.error.description.toStdString();
    QFile docFile(doc);
    ASSERT_TRUE(docFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(docFile.read(8).startsWith("\xD0\xCF\x11\xE0")) << "a Word 97 compound file";
    const QString text = officeText(doc);
    // The marker was split over a bold and a plain run, and it is replaced as a whole with the
    // text around it kept.
    EXPECT_TRUE(text.contains(QStringLiteral("Clip: PASTED end"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Title &title/& here"))) << "other markers stay for the report";
    EXPECT_FALSE(text.contains(QStringLiteral("&clip/&")));

    // Saved as .docx (format 12): python-docx reads it; a marker the document lacks pastes nothing.
    const QString docx = folder + QStringLiteral("/report.docx");
    // Starts from the same RTF with an empty marker name. The clipboard still holds PASTED, so its
    // absence below shows that nothing was pasted, and not that there was nothing to paste.
    r = runFunction(closeRtfScript(rtf, QString(), docx, word::wdFormatXMLDocument), QStringLiteral("CloseRTFFile"));
    ASSERT_EQ(r.hr, S_OK) << r.error.description.toStdString();
    QString read = docxText(docx);
    EXPECT_TRUE(read.contains(QStringLiteral("Clip: &clip/& end"))) << read.toStdString();
    EXPECT_FALSE(read.contains(QStringLiteral("PASTED")));

    // The paste script: the first &x/& takes the clipboard's text with its tab, saved under the same name.
    QGuiApplication::clipboard()->setText(QStringLiteral("V1\tV2"));
    // Opens the .docx and saves it in place. One run fills one marker: "Other &x/& and &x/&"
    // becomes "Other V1 tab V2 and &x/&", and the cell keeps its marker for a later run.
    r = runFunction(pasteScript(docx, QStringLiteral("x"), false), QStringLiteral("PasteFromBufferWord"));
    ASSERT_EQ(r.hr, S_OK) << r.error.description.toStdString();
    read = docxText(docx);
    EXPECT_TRUE(read.contains(QStringLiteral("Other V1\tV2 and &x/&"))) << read.toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral("cell &x/&|plain"))) << read.toStdString();
    // Checked before the next script, which leaves its instance running on purpose.
    EXPECT_EQ(word::WordProcessorServer::liveCount(), 0) << "every script quit its instance";

    // With the report shown the instance stays, visible.
    r = runFunction(pasteScript(docx, QStringLiteral("x"), true), QStringLiteral("PasteFromBufferWord"));
    ASSERT_EQ(r.hr, S_OK) << r.error.description.toStdString();
    // The second run took the next marker, since the first was already gone from the saved file.
    EXPECT_TRUE(docxText(docx).contains(QStringLiteral("Other V1\tV2 and V1\tV2")));
}

// Without LibreOffice: .doc and .rtf neither open nor save, with a clear error and
// nothing written; .docx works in process. Find, Delete, EndOf and Paste as Word has them.
TEST(WordProcessor, WithoutTheConverterDocxStillWorks) {
    QTemporaryDir dir;
    // Points the converter's path at a program that does not exist, so it counts as not installed
    // even on a machine that has LibreOffice.
    ASSERT_TRUE(Settings::instance().writeString(QStringLiteral("Kuv\\Office"), QStringLiteral("Soffice"),
                                                 dir.path() + QStringLiteral("/no/soffice")));
    const QString templ = dir.path() + QStringLiteral("/t.docx");
    makeTemplate(templ);
    QFile fake(dir.path() + QStringLiteral("/old.doc"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // Only the opening signature is that of a compound file. That is enough here, since the
    // converter is missed before the rest could matter.
    fake.write("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 not really");
    fake.close();

    // The script handles no errors itself, so the failure of Open ends the function and comes back
    // through Run as a failed result with its description.
    ScriptRun r = runFunction(QStringLiteral("Function F(p)\nSet Word = CreateObject(\"Word.Application\")\nWord.Documents.Open %1\nend Function\n")
                            .arg(literal(fake.fileName())),
                        QStringLiteral("F"));
    EXPECT_NE(r.hr, S_OK);
    EXPECT_TRUE(r.error.description.contains(QStringLiteral("not installed"))) << r.error.description.toStdString();

    const QString out = dir.path() + QStringLiteral("/out.doc");
    QGuiApplication::clipboard()->setText(QStringLiteral("x"));
    // The input is a .docx this time, which opens without the converter. The failure therefore
    // comes from saving as .doc, after the document was already open.
    r = runFunction(closeRtfScript(templ, QStringLiteral("clip"), out, word::wdFormatDocument), QStringLiteral("CloseRTFFile"));
    EXPECT_NE(r.hr, S_OK);
    EXPECT_TRUE(r.error.description.contains(QStringLiteral("not installed"))) << r.error.description.toStdString();
    EXPECT_FALSE(QFile::exists(out)) << "nothing half-written";

    // In process: the split marker is found case-insensitively (as Word's default), deleted, the
    // clipboard pasted at its place; Find within a selection, and past the story's end.
    const QString outDocx = dir.path() + QStringLiteral("/out.docx");
    // Two lines on purpose: the check at the end shows how a line feed arrives in the document.
    QGuiApplication::clipboard()->setText(QStringLiteral("line1\nline2"));
    // Each check raises its own number, so a failure names its step: 1001 marker not found, 1002
    // wrong text selected, 1003 found in spite of MatchCase, 1004 found beyond the end, 1005 wrong
    // count. Argument 6 is Word's wdStory, the whole text. Each Execute moves the selection to its
    // match, so repeating it walks through the markers: two in the paragraph and one in the cell
    // make 3. The limit of 10 keeps the loop finite if a search never moves on.
    r = runFunction(QStringLiteral("Function F(p)\n"
                                   "Set Word = CreateObject(\"Word.Application\")\n"
                                   "Word.Documents.Open %1\n"
                                   "Set s = Word.ActiveWindow.Selection\n"
                                   "s.WholeStory\n"
                                   "s.Find.Text = \"&CLIP/&\"\n"
                                   "If Not s.Find.Execute Then Err.Raise 1001\n"
                                   "If s.Text <> \"&clip/&\" Then Err.Raise 1002\n"
                                   "s.Delete\n"
                                   "s.EndOf\n"
                                   "s.Paste\n"
                                   "s.Find.MatchCase = True\n"
                                   "s.WholeStory\n"
                                   "If s.Find.Execute(\"&X/&\") Then Err.Raise 1003\n"
                                   "s.EndOf 6\n"
                                   "If s.Find.Execute(\"&x/&\") Then Err.Raise 1004\n"
                                   "s.StartOf 6\n"
                                   "n = 0\n"
                                   "found = s.Find.Execute(\"&x/&\")\n"
                                   "Do While found And n < 10\n"
                                   "n = n + 1\n"
                                   "pos = pos & s.Start & \"-\" & s.End & \",\"\n"
                                   "found = s.Find.Execute(\"&x/&\")\n"
                                   "Loop\n"
                                   "If n <> 3 Then Err.Raise 1005, , \"count \" & n & \" \" & pos\n"
                                   "Word.ActiveDocument.SaveAs %2, 12\n"
                                   "Word.Quit\n"
                                   "end Function\n")
                        .arg(literal(templ), literal(outDocx)),
                    QStringLiteral("F"));
    // The number printed here leads back to the Err.Raise that fired.
    ASSERT_EQ(r.hr, S_OK) << r.error.number << " " << r.error.description.toStdString() << " line " << r.error.line
                          << ": " << r.error.text.toStdString();
    const QString read = docxText(outDocx);
    // Both lines stand within the one paragraph, between "Clip: " and " end", so the line feed
    // became a line break and not a new paragraph.
    EXPECT_TRUE(read.contains(QStringLiteral("Clip: line1\nline2 end"))) << read.toStdString();

    // A failed open is an automation error with a description.
    ComPtr<IDispatch> app;
    // Calls the server directly, without a script, to see the raw automation answers.
    ASSERT_EQ(CoCreateInstance(QString::fromLatin1(word::kWordProgId), &app), S_OK);
    DISPID id;
    // The usual late-bound path: name to id, property get for the Documents object, then the id of
    // Open asked of that object. An id is valid only for the object that gave it, although the
    // variable is reused.
    ASSERT_EQ(app->GetIDsOfNames(QStringLiteral("Documents"), &id), S_OK);
    Variant docs;
    DispParams none;
    ASSERT_EQ(app->Invoke(id, DISPATCH_PROPERTYGET, none, &docs, nullptr), S_OK);
    ASSERT_EQ(docs.dispatch()->GetIDsOfNames(QStringLiteral("Open"), &id), S_OK);
    Variant arg(toWindows(dir.path() + QStringLiteral("/missing.docx")));
    // Points at arg without copying it, so arg has to live until Invoke returns.
    DispParams p{&arg, 1};
    ExcepInfo ex;
    Variant result;
    // The return code only says that an exception occurred. The reason is in ex, which is why it
    // is passed here and not in the property call above.
    EXPECT_EQ(docs.dispatch()->Invoke(id, DISPATCH_METHOD, p, &result, &ex), DISP_E_EXCEPTION);
    EXPECT_TRUE(ex.description.contains(QStringLiteral("could not be found"))) << ex.description.toStdString();
}

// The story's edits on document parts: markers over runs, in tables and over a
// paragraph mark; packages that do not open say why.
TEST(WordProcessor, StoryEditsOnDocumentParts) {
    // Builds the smallest package the server opens: a content types part and the document part.
    // The body goes in unchecked, which lets the last case below hand over broken XML.
    auto package = [](const QByteArray& body) {
        ooxml::ZipWriter zip;
        zip.add(QStringLiteral("[Content_Types].xml"), "<Types/>");
        zip.add(QStringLiteral("word/document.xml"),
                "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" + body +
                    "</w:body></w:document>");
        return zip.finish();
    };
    // One edit: find is looked up in the body, the match is replaced by the pasted text, and story
    // is the whole text expected afterwards.
    struct Case {
        const char* what;
        QByteArray body;
        // Uses Word's search codes, where ^p is a paragraph mark and ^t a tab.
        const char* find;
        // In this text \r ends a paragraph and \v is a line break, so the pasted "P\tQ\nR" shows
        // up as "P\tQ\vR". In the case over a paragraph mark, "one\rtwo\r" loses "e\rtw"; "on",
        // the pasted text and "o\r" remain, and two paragraphs have become one.
        const char* story;
    };
    const Case cases[] = {
        {"over two runs", "<w:p><w:r><w:t>a &amp;x</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>/&amp; b</w:t></w:r></w:p>", "&x/&",
         "a P\tQ\vR b\r"},
        {"in a table", "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>&amp;x/&amp;</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/>", "&X/&",
         "P\tQ\vR\r\r"},
        {"over a paragraph mark", "<w:p><w:r><w:t>one</w:t></w:r></w:p><w:p><w:r><w:t>two</w:t></w:r></w:p>", "e^ptw",
         "onP\tQ\vRo\r"},
        {"at a tab", "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>", "^t", "aP\tQ\vRb\r"},
        {"not there", "<w:p><w:r><w:t>plain</w:t></w:r></w:p>", "&x/&", "plain\r"},
        {"an empty paragraph", "<w:p/>", "^p", "P\tQ\vR\r"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a text left by the case before cannot pass for this one's
        // result.
        QString story, error;
        // A search text that does not occur is no error: the call succeeds and the story comes
        // back unchanged, as in the "plain" case.
        ASSERT_TRUE(word::WordProcessorServer::editPackage(package(c.body), QString::fromUtf8(c.find),
                                                           QStringLiteral("P\tQ\nR"), &story, &error))
            << c.what << ": " << error.toStdString();
        EXPECT_EQ(story, QString::fromUtf8(c.story)) << c.what;
    }
    QString story, error;
    // The three refusals below fail one level deeper each time: no zip archive, an archive without
    // the document part, and a document part that does not parse.
    EXPECT_FALSE(word::WordProcessorServer::editPackage("not a zip", QStringLiteral("x"), QString(), &story, &error));
    EXPECT_FALSE(error.isEmpty());
    ooxml::ZipWriter noDocument;
    noDocument.add(QStringLiteral("a.xml"), "<a/>");
    EXPECT_FALSE(word::WordProcessorServer::editPackage(noDocument.finish(), QStringLiteral("x"), QString(), &story, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no document part"))) << error.toStdString();
    // The text element is closed by the run's end tag, so the tags do not nest.
    EXPECT_FALSE(word::WordProcessorServer::editPackage(package("<w:p><w:r><w:t>a</w:r>"), QStringLiteral("x"), QString(), &story,
                                                        &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not sound XML"))) << error.toStdString();
}

// The converter's own ends: a program that never finishes is ended at the time
// limit of steady time (a stepped clock here) or by the caller's cancel; one that
// writes nothing is a failure with its reason.
TEST(OfficeConverter, TimeLimitCancelAndFailure) {
    QTemporaryDir dir;
    // Writes a small shell script and makes it the converter by setting its path. Each call
    // replaces the setting, so the program made last is the one that runs.
    auto fakeProgram = [&](const QString& name, const QByteArray& body) {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body + "\n");
        // Closing writes out the buffered text, so the script is complete before anything starts
        // it.
        f.close();
        // A new file is not executable by default, and without this bit the program could not be
        // started.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Settings::instance().writeString(QStringLiteral("Kuv\\Office"), QStringLiteral("Soffice"), path);
    };
    const QString input = dir.path() + QStringLiteral("/in.docx");
    QFile in(input);
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    // Two bytes are enough, since neither of the programs below looks at its input.
    in.write("PK");
    in.close();
    QByteArray out;
    office::ConvertError e;

    // Ends at once without writing an output file, which must give Failed with a text and not an
    // empty success.
    fakeProgram(QStringLiteral("silent"), "exit 3");
    EXPECT_FALSE(office::convertFile(input, QStringLiteral("doc"), QStringLiteral("doc"), &out, &e));
    EXPECT_EQ(e.result, office::ConvertResult::Failed);
    EXPECT_TRUE(e.text.contains(QStringLiteral("could not convert"))) << e.text.toStdString();

    // With exec the shell turns into sleep, so ending the started process ends the sleep itself
    // and no child is left behind.
    fakeProgram(QStringLiteral("endless"), "exec sleep 600");
    Settings::instance().writeDword(QStringLiteral("Kuv\\Office"), QStringLiteral("TimeoutMs"), 5000);
    // Switched on before the worker starts, so the converter measures its limit on the stepped
    // clock from the beginning.
    setSteppedSteadyTime(true);
    // The atomic flag is shared while the worker runs. The error e is a plain object and is read
    // only after join.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        office::convertFile(input, QStringLiteral("doc"), QStringLiteral("doc"), &out, &e);
        done = true;
    });
    // Each turn adds 1000 ms of steady time for 20 ms of waiting, so the limit of 5000 is reached
    // in about five steps. Stepping goes on until the worker is done, because it may begin
    // measuring after some of the steps have passed.
    while (!done) {
        advanceSteadyTime(1000);
        QThread::msleep(20);
    }
    worker.join();
    // Back to the real clock. The endless program and its limit stay in force, so the next result
    // has to come from the cancel and not from the time limit.
    setSteppedSteadyTime(false);
    EXPECT_EQ(e.result, office::ConvertResult::TimedOut) << e.text.toStdString();

    std::atomic<bool> cancel{false};
    done = false;
    std::thread second([&] {
        office::convertFile(input, QStringLiteral("doc"), QStringLiteral("doc"), &out, &e, &cancel);
        done = true;
    });
    // This may happen before the converter has even started the program, and the answer must be
    // Cancelled in either case.
    cancel = true;
    second.join();
    EXPECT_EQ(e.result, office::ConvertResult::Cancelled) << e.text.toStdString();
    // The processes ended by the time limit and by the cancel must be collected too, not only
    // signalled.
    EXPECT_TRUE(waitForReaperChildren(0)) << "no program is left running";
}

// The report's script texts line by line, and a quote in a pasted name staying text.
TEST(OfficeScripts, TextsAsTheReportRunsThem) {
    // Compared as a whole, so any change to the script's wording or arguments shows up here.
    // VBScript has no backslash escapes, so the paths go in as they are; 6 is Word's number for
    // RTF.
    EXPECT_EQ(officescripts::makeRtfFile(QStringLiteral("C:\\t\\a.doc"), QStringLiteral("C:\\t\\a.rtf")),
              QStringLiteral("Function MakeRTFFile(param)\n"
                             "Set Word = CreateObject(\"Word.Application\")\n"
                             "Word.Documents.Open \"C:\\t\\a.doc\"\n"
                             "Word.ActiveDocument.SaveAs \"C:\\t\\a.rtf\", 6, False, \"\", True, \"\", False, False, False, False, False\n"
                             "Word.ActiveDocument.Close True\n"
                             "Word.Quit True\n"
                             "Set Word = Nothing\n"
                             "end Function\n"));
    // The name c"l gets its markers and a doubled quote, so the search text in the script reads
    // "&c""l/&".
    const QString close = officescripts::closeRtfFile(QStringLiteral("C:\\a.rtf"), QStringLiteral("c\"l"), QStringLiteral("C:\\o.docx"), 12);
    EXPECT_TRUE(close.contains(QStringLiteral("\nWord.ActiveWindow.Selection.Find.Text = \"&c\"\"l/&\"\n")));
    EXPECT_TRUE(close.contains(QStringLiteral("\nWord.ActiveDocument.SaveAs \"C:\\o.docx\", 12, False,")));
    // With show set, the text ends by making Word visible and has no Quit after it, which is what
    // keeps the instance open.
    EXPECT_TRUE(officescripts::pasteFromBufferWord(QStringLiteral("C:\\r.doc"), QStringLiteral("x"), true)
                    .endsWith(QStringLiteral("Word.ActiveDocument.SaveAs \"C:\\r.doc\"\nWord.Visible = True\nend Function\n")));
    EXPECT_TRUE(officescripts::pasteFromBufferExcel(QStringLiteral("C:\\r.xls"), QStringLiteral("x"), false)
                    .contains(QStringLiteral("\nIf Excel.Cells.Find (\"&x/&\").Activate = True Then\n")));

    // If its quotes were not doubled, the literal would end after x and Err.Raise 5 would run as a
    // statement of its own.
    const QString hostile = QStringLiteral("x\" : Err.Raise 5 : y = \"");
    script::CScriptControl sc;
    ASSERT_EQ(sc.AddCode(QStringLiteral("Function F(p)\nF = ") + officescripts::vbsString(hostile) + QStringLiteral("\nend Function\n")),
              S_OK);
    Variant result;
    const Variant param{QString()};
    // Runs the text for real instead of comparing strings: the function must succeed and return
    // the name unchanged, quotes included.
    ASSERT_EQ(sc.Run(QStringLiteral("F"), std::span<const Variant>(&param, 1), &result), S_OK);
    EXPECT_EQ(result.toString(), hostile);
}
