#pragma once
// The word-processor server "Word.Application" of this system. Every instance
// created by CoCreateInstance is a private one; its documents are kept as
// Office Open XML packages (a .docx opens in process, .doc, .rtf, .odt and text
// files through LibreOffice's converter) and saved in the format asked: 12 and
// 16 .docx in process, 0 .doc, 6 .rtf, 2 text, 17 PDF and 23 .odt through
// LibreOffice ("not installed" when it is missing). Files are written through a
// temporary file and a rename.
//
// Application  Visible, Documents, ActiveDocument, ActiveWindow, Selection, Quit(SaveChanges)
// Documents    Count, Item(index), Open(FileName, ConfirmConversions, ReadOnly, ...), Add(), Close(SaveChanges)
// Document     Name, FullName, Saved, Content text, Save(), SaveAs(FileName, FileFormat, LockComments,
//              Password, AddToRecentFiles, WritePassword, ...), Close(SaveChanges), ActiveWindow
// Window       Selection, View (Type), Visible
// Selection    Start, End, Text, WholeStory(), Find, Delete(Unit, Count), EndOf(Unit, Extend),
//              StartOf(Unit, Extend), Collapse(Direction), Paste(), TypeText(Text)
// Find         Text, MatchCase, Forward, Wrap, ClearFormatting(), Execute(FindText, MatchCase, ...)
//
// The story is the body's text with "\r" at each paragraph's end, "\t" for
// tabs and "\v" for line breaks; positions count its characters. Failures are
// DISP_E_EXCEPTION with a description; calls on an instance that quit answer
// RPC_E_DISCONNECTED.
#include <kuv/dispatch_table.h>
#include <kuv/guid.h>

namespace kuv::word {

constexpr const char* kWordProgId = "Word.Application";

enum : std::int32_t {
    wdFormatDocument = 0,
    wdFormatText = 2,
    wdFormatRTF = 6,
    wdFormatXMLDocument = 12,
    wdFormatDocumentDefault = 16,
    wdFormatPDF = 17,
    wdFormatOpenDocumentText = 23,
    wdCharacter = 1,
    wdWord = 2,
    wdParagraph = 4,
    wdLine = 5,
    wdStory = 6,
    wdMove = 0,
    wdExtend = 1,
    wdPrintView = 3,
};

class KUV_API WordProcessorServer {
public:
    static const CLSID& classId();
    // Serves "Word.Application" in this process (done when the library loads).
    static void registerClass();
    static void revokeClass();
    // Instances that have not quit.
    static int liveCount();

    // A document package read as Documents.Open reads a .docx; then, as the
    // scripts do, the text found (case-insensitively) deleted, insert put in
    // its place, and the package written and read again. False (with the
    // reason) when it does not open; *story is the story at the end.
    static bool editPackage(const QByteArray& docx, const QString& find, const QString& insert, QString* story,
                            QString* error);
};

} // namespace kuv::word
