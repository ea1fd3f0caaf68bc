/*
 * Exercises a script editor end to end with GoogleTest: splitting a program into procedures, the
 * archived file format, library info blocks, member descriptions, line colouring and the modal
 * editor dialog. The dialog cases go through runEditor, which installs an answerer that DoModal
 * calls with the live dialog; the lambda then clicks, types and reads widgets, and its return
 * value ends the showing. Message boxes, file dialogs, input boxes and popup menus are replaced by
 * answerers in the same way. These answerers, the message box log, the class registry and the
 * settings are shared by the whole process, so a test that installs an answerer removes it again
 * and clears the log before counting entries. Timer handlers are called directly, which keeps the
 * results independent of real waiting.
 */
#include <LibraryInfo.h>
#include <ProgDialog.h>
#include <ProgDialogWindow.h>
#include <ScriptEdit.h>
#include <ScriptHighlighter.h>
#include <ScriptText.h>

#include <kuv/commdlg.h>
#include <kuv/msgbox.h>
#include <kuv/registry.h>
#include <kuv/settings.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace kuv {
namespace {

// An assertion inside a dialog answerer: fails the test and ends the showing.
#define BAIL_UNLESS(cond)                       \
    if (!(cond)) {                              \
        ADD_FAILURE() << "failed: " #cond;      \
        return int(QDialog::Rejected);          \
    }

// Drops white space and lower-cases the rest, so two texts compare equal when they differ just in
// blanks, line feeds or letter case. A comparison through this helper therefore cannot notice a
// changed case.
QString withoutBlanks(QString s) {
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s.toLower();
}

// Answers the editor's modal showing with the given actions.
int runEditor(CProgDialog& dlg, const std::function<int(ProgDialogWindow&, QDialog&)>& act) {
    // The lambda runs while DoModal is on the stack, so capturing act by reference is enough.
    // Whatever it returns becomes the result of the modal showing.
    setModalDialogAnswerer([&](QDialog& d, const ModalDialogRequest&) {
        // The dialog carries its window handle as an unsigned number in a dynamic property.
        // Turning it back into an HWND leads to the window object, and the dynamic_cast gives null
        // if the handle belongs to another kind of window.
        auto* w = dynamic_cast<ProgDialogWindow*>(windowFromHandle(HWND(d.property("kuvHwnd").toUInt())));
        EXPECT_NE(w, nullptr);
        // A null window has already failed the test above; rejecting here still ends the showing,
        // so DoModal returns instead of act dereferencing null.
        return w ? act(*w, d) : int(QDialog::Rejected);
    });
    const int result = dlg.DoModal(0);
    // The installed lambda refers to act, which belongs to the caller. It has to be removed before
    // this function returns, or a later dialog would call through a dangling reference.
    setModalDialogAnswerer(nullptr);
    return result;
}

// Finds a button by its object name. ASSERT_NE returns from this helper alone: with a wrong name
// the test is marked failed, but the calling lambda goes on with its next step.
void click(QDialog& d, const char* name) {
    auto* b = d.findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

// Sends a press and a release for every character straight to the widget, so neither a visible
// window nor real focus is needed. Text goes through the editor's key handling, unlike
// SetProgramText, which matters for case correction, history and the helper timer.
void typeText(QWidget* w, const QString& text) {
    for (QChar c : text) {
        // Qt's key codes for Latin letters and digits equal the upper-case character codes, for
        // example 'x' becomes 0x58, which is Qt::Key_X. Return has a code of its own and is mapped
        // below.
        int key = c.toUpper().unicode();
        if (c == u'\n') key = Qt::Key_Return;
        else if (c == u' ') key = Qt::Key_Space;
        else if (c == u'.') key = Qt::Key_Period;
        // A real Return key delivers a carriage return as its text, not a line feed, so the line
        // feed of the test string is translated for the press.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, c == u'\n' ? QStringLiteral("\r") : QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
    // Events are processed once after the whole text and not between keys, so work that was posted
    // during typing is done before the caller looks at the result.
    QCoreApplication::processEvents();
}

// Sends a press without text and without a release, which suits shortcuts and navigation keys.
// Characters that should appear in the program go through typeText instead.
void pressKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QCoreApplication::processEvents();
}

// ---- procedures ----------------------------------------------------------------------

TEST(ScriptProcedures, SplitAndJoinKeepAllText) {
    // The default program doubles as a fixture: its four procedures, their order and their leading
    // comments are relied on here and in the dialog tests below, so changing it means changing
    // these expectations too.
    const ScriptProcedureSplit d = splitProcedures(defaultScriptProgram());
    // ASSERT rather than EXPECT, because the indexing below would run past the vector if there
    // were fewer procedures.
    ASSERT_EQ(d.procedures.size(), 4u);
    const char* names[] = {"Initialization", "NeighborCall", "NeighborCallArr", "onClose"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.procedures[std::size_t(i)].name, QLatin1String(names[i]));
    EXPECT_TRUE(d.procedures[0].text.startsWith(QStringLiteral("'*****")));     // comments belong to the procedure after them
    EXPECT_TRUE(d.procedures[3].text.startsWith(QStringLiteral("'действия")));  // leading line feeds removed
    EXPECT_TRUE(d.procedures[3].text.endsWith(QStringLiteral("end function")));
    EXPECT_TRUE(d.tail.isEmpty());

    // One input program with the procedure names expected in order and the text expected to remain
    // after the last procedure.
    struct Case { const char* text; std::vector<const char*> names; const char* tail; };
    const Case cases[] = {
        {"Sub A()\nEnd Sub\n' trailing note\nDim x\n", {"A"}, "' trailing note\nDim x\n"},
        {"Function F(x)\nF = x\nEnd Function\nSUB  b (y)\nend sub", {"F", "b"}, ""},
        {"' only a comment\n", {}, "' only a comment\n"},
        {"sub NoParen\nend sub\n", {"NoParen"}, ""},
        {"sub Open()\nx = 1\n", {"Open"}, ""},                             // no end: the rest is the procedure
        {"Dim mysub \nsub Real()\nend sub\n", {"Real"}, ""},               // "sub " inside a word is no procedure
        {"sub A()\nExit Sub\nend sub\nfunction B()\nend function\n' end\n", {"A", "B"}, "' end\n"},
    };
    // Names are compared exactly, so they keep the spelling of the source: "SUB  b (y)" gives "b",
    // without the extra blanks before it or the one before the parenthesis. The keywords
    // themselves match in any case, and "Exit Sub" does not close a procedure.
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const ScriptProcedureSplit s = splitProcedures(text);
        ASSERT_EQ(s.procedures.size(), c.names.size()) << c.text;
        for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(s.procedures[i].name, QString::fromUtf8(c.names[i])) << c.text;
        EXPECT_EQ(s.tail, QString::fromUtf8(c.tail)) << c.text;
        // Joining loses nothing but blanks.
        EXPECT_EQ(withoutBlanks(joinProcedures(s, QStringLiteral("\n"))), withoutBlanks(text)) << c.text;
    }
}

// With five procedures more than the limit, numbered from zero, the first one left over is the one
// whose number equals kMaxScriptProcedures. It opens the tail, so a program over the limit still
// survives a split and join.
TEST(ScriptProcedures, CountIsBoundedAndTheRestKept) {
    QString text;
    for (int i = 0; i < kMaxScriptProcedures + 5; ++i) text += QStringLiteral("Sub P%1()\nEnd Sub\n").arg(i);
    const ScriptProcedureSplit s = splitProcedures(text);
    EXPECT_EQ(int(s.procedures.size()), kMaxScriptProcedures);
    EXPECT_TRUE(s.tail.startsWith(QStringLiteral("Sub P%1()").arg(kMaxScriptProcedures)));
    // Compared without withoutBlanks: here a single line feed as separator restores the input
    // exactly, including the seam between the last procedure and the tail.
    EXPECT_EQ(joinProcedures(s, QStringLiteral("\n")), text);
}

// ---- .vbs files -----------------------------------------------------------------------------

TEST(ScriptFile, ArchivedStringLayout) {
    // The bytes are the marker FF FE FF, a count of 3 and three UTF-16 units with the low byte
    // first, 4 + 6 = 10. The literal is split after \x03 because the following 'a' would otherwise
    // be read as another hex digit, and the length is given because the data holds zero bytes.
    EXPECT_EQ(archiveString(QStringLiteral("abc")), QByteArray("\xFF\xFE\xFF\x03" "a\0b\0c\0", 10));
    // A text length in UTF-16 units and the header bytes expected in front of that many units.
    struct Case { int length; QByteArray head; };
    // The count widens at two borders. Up to 254 it takes one byte; from 255 a byte FF announces a
    // two-byte count; from 0xFFFE the bytes FF FF FF announce a four-byte count. For example 70000
    // is 0x00011170 and is stored as 70 11 01 00. The lengths sit on both sides of each border,
    // where an off-by-one would show.
    const Case cases[] = {
        {0, QByteArray("\xFF\xFE\xFF\x00", 4)},
        {254, QByteArray("\xFF\xFE\xFF\xFE", 4)},
        {255, QByteArray("\xFF\xFE\xFF\xFF\xFF\x00", 6)},
        {0xFFFD, QByteArray("\xFF\xFE\xFF\xFF\xFD\xFF", 6)},
        {0xFFFE, QByteArray("\xFF\xFE\xFF\xFF\xFF\xFF\xFE\xFF\x00\x00", 10)},
        {70000, QByteArray("\xFF\xFE\xFF\xFF\xFF\xFF\x70\x11\x01\x00", 10)},
    };
    for (const Case& c : cases) {
        QString text(c.length, QChar(u'ж'));
        // A different last character shows that the end of the text comes back in its place, which
        // a row of equal letters could not prove.
        if (c.length) text[c.length - 1] = u'\n';
        const QByteArray bytes = archiveString(text);
        EXPECT_TRUE(bytes.startsWith(c.head)) << c.length;
        // Header plus two bytes for each unit and nothing more: length 254 gives 4 + 508 = 512
        // bytes, length 255 gives 6 + 510 = 516.
        EXPECT_EQ(bytes.size(), c.head.size() + 2 * c.length) << c.length;
        EXPECT_EQ(readArchivedString(bytes), text) << c.length;
        EXPECT_EQ(decodeScriptFile(bytes), text) << c.length;
        // One byte short means the count promises more than the data holds, and the reader must
        // return no value rather than a shortened text. Length 0 is left out because it has no
        // character data to cut.
        if (c.length) EXPECT_FALSE(readArchivedString(bytes.chopped(1)).has_value()) << c.length;
    }
}

TEST(ScriptFile, NarrowAndPlainTexts) {
    // A narrow archived string in the program's code page.
    EXPECT_EQ(readArchivedString(QByteArray("\x03xyz", 4)), QStringLiteral("xyz"));
    // Without the FF FE FF marker the characters are one byte wide. The count 300 is 0x012C, so
    // after the FF it is stored as 2C 01.
    const QByteArray longNarrow = QByteArray("\xFF\x2C\x01", 3) + QByteArray(300, 'q');
    EXPECT_EQ(readArchivedString(longNarrow), QString(300, u'q'));
    // Plain files: UTF-8, UTF-8 with a mark, UTF-16 with a mark.
    EXPECT_EQ(decodeScriptFile(QStringLiteral("Sub A()\nEnd Sub\n' привет").toUtf8()), QStringLiteral("Sub A()\nEnd Sub\n' привет"));
    // The byte order mark is consumed and does not turn up as a first character of the program.
    EXPECT_EQ(decodeScriptFile(QByteArray("\xEF\xBB\xBFSub X()")), QStringLiteral("Sub X()"));
    // FF FE also begins the archive marker, so the third byte decides: here it is the letter O and
    // not FF, which makes this a plain UTF-16 file.
    EXPECT_EQ(decodeScriptFile(QByteArray("\xFF\xFEO\0k\0", 6)), QStringLiteral("Ok"));
    // Broken archives read as plain text instead of failing or overrunning.
    for (const QByteArray& b : {QByteArray("\xFF", 1), QByteArray("\xFF\xFE\xFF", 3), QByteArray("\xFF\xFE\xFF\xFF\xFF\xFF", 6),
                                QByteArray("\xFF\xFE\xFF\x05\x41\x00", 6), QByteArray()})
        EXPECT_FALSE(readArchivedString(b).has_value()) << b.toHex().constData();
    // An empty file is not an archived string, yet it decodes to an empty program instead of an
    // error.
    EXPECT_TRUE(decodeScriptFile(QByteArray()).isEmpty());
}

// ---- library info file, member information ----------------------------------------------

TEST(LibraryInfoFile, FixtureGivesTheGroupsOfPresentNeighbours) {
    // The folder comes from a macro defined by the build. The expected numbers, names and keys
    // below belong to the info file in that folder and have to change together with it.
    const std::vector<LibraryEntry> entries = readLibraryInfo(QStringLiteral(SCRIPT_EDITOR_FIXTURES));
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].number, 1);
    EXPECT_EQ(entries[0].name, QStringLiteral("Генераторы"));
    EXPECT_EQ(entries[0].key, QStringLiteral("ROOT"));
    EXPECT_EQ(entries[3].key, QStringLiteral("Kuv.TestGenerator.1"));
    EXPECT_EQ(entries[5].number, 7);                    // fewer fields: the key stays empty
    EXPECT_EQ(entries[5].name, QStringLiteral("Только номер"));
    EXPECT_TRUE(entries[5].key.isEmpty());

    std::vector<LibraryGroup> groups;
    std::vector<LibraryGroupMember> members;
    // Each pair is a neighbour's name in the script and its ProgID. The ProgID matches the entry's
    // key although the case differs. The second neighbour has an empty ProgID and the sixth entry
    // an empty key; the two must not be taken for a match, which is why one member is expected and
    // not two.
    buildLibraryGroups(entries, {{QStringLiteral("генератор_1"), QStringLiteral("kuv.testgenerator.1")},
                                 {QStringLiteral("лампа"), QString()}},
                       &groups, &members);
    ASSERT_EQ(groups.size(), 1u);                       // groups without a present neighbour are not shown
    EXPECT_EQ(groups[0].name, QStringLiteral("Генераторы"));
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].textName, QStringLiteral("генератор_1"));
    // The member points to its group by the group's number, here the 1 of the first entry, whose
    // key ROOT marks it as a group and not as a component.
    EXPECT_EQ(members[0].group, 1);

    // An empty folder name and a folder that does not exist both give an empty list, so a caller
    // needs no check of its own before reading.
    EXPECT_TRUE(readLibraryInfo(QString()).empty());
    EXPECT_TRUE(readLibraryInfo(QStringLiteral("/nonexistent/folder")).empty());
}

// Pins down how the block parser treats damaged text. It does not reject input: whatever can be
// read becomes an entry, and fields that cannot be read keep zero or an empty string.
TEST(LibraryInfoFile, ParserEdges) {
    struct Case { const char* text; std::vector<std::tuple<long, const char*, const char*>> entries; };
    // Fields count by position: number, name, key, with further ones ignored. " -3 " is read as -3
    // and "x9" as 0, while 99999999999 is held at 2147483647, the largest 32-bit value. A stray
    // end mark still closes a block and yields an empty entry; a block left open at the end of the
    // text counts as well, but a field without its closing bracket is dropped.
    const Case cases[] = {
        {"", {}},
        {"no blocks at all", {}},
        {"<begin><12><Name><Kuv.X.1><extra><more><end>", {{12, "Name", "Kuv.X.1"}}},
        {"<begin>< -3 ><A><ROOT><end>\n\n<begin><x9><B><end>", {{-3, "A", "ROOT"}, {0, "B", ""}}},
        {"stray <end> <begin><1><A><ROOT><end>", {{0, "", ""}, {1, "A", "ROOT"}}},
        {"<begin><99999999999><Big><K><end>", {{2147483647, "Big", "K"}}},
        {"<begin><5><Open block", {{5, "", ""}}},
        {"<begin><5><Unclosed><end>", {{5, "Unclosed", ""}}},
    };
    for (const Case& c : cases) {
        const auto got = parseLibraryInfo(QString::fromUtf8(c.text));
        // The sizes must agree before the loop indexes both lists with the same i.
        ASSERT_EQ(got.size(), c.entries.size()) << c.text;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].number, std::get<0>(c.entries[i])) << c.text;
            EXPECT_EQ(got[i].name, QString::fromUtf8(std::get<1>(c.entries[i]))) << c.text;
            EXPECT_EQ(got[i].key, QString::fromUtf8(std::get<2>(c.entries[i]))) << c.text;
        }
    }
    // 1500 blocks are more than the parser accepts. Those beyond kMaxLibraryBlocks are dropped
    // silently, so the result has exactly the limit's size.
    QString many;
    for (int i = 0; i < 1500; ++i) many += QStringLiteral("<begin><%1><G><ROOT><end>").arg(i);
    EXPECT_EQ(int(parseLibraryInfo(many).size()), kMaxLibraryBlocks);
    // Zero characters are dropped, the text is UTF-8.
    EXPECT_EQ(libraryInfoText(QByteArray("<b\0egin>\xD0\xAF", 10)), QStringLiteral("<begin>Я"));
}

// Builds type information with one example of each case that the member list has to handle: a
// documented method with parameters, a property without a description, a function without a name
// and a variable. The EditorObjects components use the same data, so a change here also alters the
// list expected in the dialog test.
TypeInfo generatorTypeInfo() {
    TypeInfo t;
    t.name = QStringLiteral("_DTestGenerator");
    FuncDesc start;
    start.memid = 5;
    start.name = QStringLiteral("Start");
    start.retType = VT_I4;
    start.params = {{QStringLiteral("period"), VT_R8}, {QStringLiteral("name"), VT_BSTR}};
    start.doc = QStringLiteral("Запускает генератор");
    FuncDesc getLevel;
    getLevel.name = QStringLiteral("Level");
    getLevel.invkind = INVOKE_PROPERTYGET;
    getLevel.retType = VT_R4;
    // Left at its defaults on purpose: a function without a name must not produce a row.
    FuncDesc unnamed;
    t.funcs = {start, getLevel, unnamed};
    VarDesc amplitude;
    amplitude.name = QStringLiteral("Amplitude");
    amplitude.vt = VT_R8;
    amplitude.doc = QStringLiteral("Амплитуда");
    t.vars = {amplitude};
    return t;
}

TEST(MemberInformation, DescriptionsImagesAndTypeNames) {
    const std::vector<MemberInfo> m = memberInfo(generatorTypeInfo());
    // Three functions and one variable give four rows: Start, Level and Amplitude twice. The
    // unnamed function is skipped, and the variable appears once for reading and once for writing.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].name, QStringLiteral("Start"));
    // The first line is built as return type, name and parameter types without the parameter
    // names; the documentation follows after a line feed.
    EXPECT_EQ(m[0].description, QStringLiteral("long Start(double, LPCOLESTR)\nЗапускает генератор"));
    EXPECT_EQ(m[0].image, MemberMethod);
    EXPECT_EQ(m[1].image, MemberPropertyGet);
    // The line feed stays even when there is no documentation, so the text ends with it.
    EXPECT_EQ(m[1].description, QStringLiteral("float Level()\n"));
    EXPECT_EQ(m[2].description, QStringLiteral("double Amplitude\nАмплитуда"));
    EXPECT_EQ(m[2].image, MemberPropertyGet);
    EXPECT_EQ(m[3].image, MemberPropertyPut);

    // Bit 0x4000 marks a reference and appends a star: 0x4003 is 0x4000 + 3, hence "long*", and
    // the bit alone gives just "*". Bit 0x2000 marks an array and hides the element type, so
    // 0x2005 reads the same as 0x2000. The value 0xFFFF has both bits set and still gets its own
    // name, and a number without a known type, such as 500, gives an empty text.
    const std::pair<int, const char*> names[] = {
        {0, ""}, {1, ""}, {2, "short"}, {8, "LPCOLESTR"}, {12, "VARIANT(& or *)"}, {26, "VARIANT(& or *)"},
        {15, ""}, {24, "void"}, {36, "VT_RECORD"}, {72, "VT_BLOB_OBJECT"}, {4095, "VT_BSTR_BLOB"},
        {8192, "SAFEARRAY*"}, {0x4000, "*"}, {0x8000, "VT_RESERVED"}, {0xFFFF, "VT_ILLEGAL"}, {0x4003, "long*"},
        {0x2005, "SAFEARRAY*"}, {500, ""},
    };
    for (const auto& [vt, text] : names) EXPECT_EQ(memberTypeName(VARTYPE(vt)), QLatin1String(text)) << vt;
}

// ---- colouring ------------------------------------------------------------------------------

TEST(ScriptColouring, LineTokens) {
    // The lists start with the built-in keywords and constants. Objects and parameters are added
    // as words separated by blanks, with a blank at both ends as well.
    ScriptWordLists lists;
    lists.objects.append(QStringLiteral(" This генератор_1 "));
    lists.params.append(QStringLiteral(" param "));
    using C = ScriptTokenClass;
    // A source line with its tokens as start, length and class. Positions count UTF-16 units, not
    // bytes, so the Cyrillic object name in the cases is 11 long.
    struct Case { const char* line; std::vector<std::tuple<int, int, C>> tokens; };
    // Tokens cover the line without gaps, and neighbouring plain parts merge into one. A doubled
    // quote ends one string token and begins the next: in the fifth case 4 to 6 and 7 to 9. A
    // number takes one exponent with its sign, so in "1.5e-3e" six characters are the number and
    // the last e is plain. Digits inside a name and "rem" at the start of a longer word have no
    // effect.
    const Case cases[] = {
        {"x = 1 ' note", {{0, 4, C::Plain}, {4, 1, C::Number}, {5, 1, C::Plain}, {6, 6, C::Comment}}},
        {"REM all of it", {{0, 13, C::Comment}}},
        {"a = 2 : rem tail", {{0, 4, C::Plain}, {4, 1, C::Number}, {5, 3, C::Plain}, {8, 8, C::Comment}}},
        {"s = \"open", {{0, 4, C::Plain}, {4, 5, C::String}}},
        {"s = \"a\"\"b\" & x", {{0, 4, C::Plain}, {4, 3, C::String}, {7, 3, C::String}, {10, 4, C::Plain}}},
        {"dim v: v = 1.5e-3e", {{0, 3, C::Keyword}, {3, 8, C::Plain}, {11, 6, C::Number}, {17, 1, C::Plain}}},
        {"This.Send param, vbCrLf", {{0, 4, C::Object}, {4, 6, C::Plain}, {10, 5, C::Param}, {15, 2, C::Plain},
                                     {17, 6, C::Constant}}},
        {"генератор_1.Level", {{0, 11, C::Object}, {11, 6, C::Plain}}},
        {"x1 = remark", {{0, 11, C::Plain}}},
    };
    for (const Case& c : cases) {
        const auto got = scanScriptLine(QString::fromUtf8(c.line), lists);
        ASSERT_EQ(got.size(), c.tokens.size()) << c.line;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start, std::get<0>(c.tokens[i])) << c.line << " #" << i;
            EXPECT_EQ(got[i].length, std::get<1>(c.tokens[i])) << c.line << " #" << i;
            EXPECT_EQ(got[i].cls, std::get<2>(c.tokens[i])) << c.line << " #" << i;
        }
    }
    // The lookup ignores case but returns the spelling stored in the list. Case correction while
    // typing depends on that.
    EXPECT_EQ(lists.keywords.find(u"elseif"), QStringLiteral("ElseIf"));
    EXPECT_EQ(lists.constants.find(u"VBCRLF"), QStringLiteral("vbCrLf"));
    // A part of a word is not a match, so an unfinished keyword is left alone.
    EXPECT_TRUE(lists.keywords.find(u"els").isEmpty());
}

// The format the highlighter gave the character at a position of a line.
QTextCharFormat formatAt(const QPlainTextEdit& edit, int line, int column) {
    // The highlighter keeps its formats in the block's layout and not in the document's own
    // character formats, so a text cursor's charFormat would not show them. Both line and column
    // count from zero.
    const QTextBlock block = edit.document()->findBlockByNumber(line);
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (column >= r.start && column < r.start + r.length) return r.format;
    // No range covers the position, so the caller gets a default format, which is neither coloured
    // nor bold.
    return {};
}

TEST(ScriptColouring, TextAreaColoursAndCorrectsCase) {
    CProgDialog owner;
    QWidget parent;
    // The edit is a child of parent and both live on the stack. Declared later, it is destroyed
    // first and leaves its parent in time; in the other order parent would delete an object on the
    // stack.
    CMyRich edit(&owner, &parent, 0);
    edit.SetProgramText(QStringLiteral("x = 1 ' note\nrem old\ns = \"open\ny = 2"));
    // Column 4 of the first line is the digit 1. The columns used here are picked so that each
    // falls inside the token whose colour is expected.
    EXPECT_EQ(formatAt(edit, 0, 4).foreground().color(), colorFromRef(0x000080));
    EXPECT_EQ(formatAt(edit, 0, 8).foreground().color(), colorFromRef(0x008000));
    EXPECT_EQ(formatAt(edit, 1, 5).foreground().color(), colorFromRef(0x008000));
    EXPECT_EQ(formatAt(edit, 2, 6).foreground().color(), colorFromRef(0x00009D));
    EXPECT_EQ(formatAt(edit, 3, 4).foreground().color(), colorFromRef(0x000080));   // the string ended with its line

    edit.SetProgramText(QString());
    edit.setFocus();
    // Typed rather than set, because the correction of letter case happens on key input. The last
    // word is corrected as well, although no blank or line feed follows it.
    typeText(&edit, QStringLiteral("dim a\nb = vbcrlf"));
    EXPECT_EQ(edit.ProgramText(), QStringLiteral("Dim a\nb = vbCrLf"));
    EXPECT_EQ(formatAt(edit, 0, 1).foreground().color(), colorFromRef(0xFF0000));
    EXPECT_EQ(formatAt(edit, 1, 5).foreground().color(), QColor(Qt::black));
    EXPECT_EQ(formatAt(edit, 1, 5).fontWeight(), QFont::Bold);
    EXPECT_NE(formatAt(edit, 0, 4).fontWeight(), QFont::Bold);
    // Comments and strings keep their letters.
    typeText(&edit, QStringLiteral("\n' dim \"end\"\nq = \"dim\""));
    EXPECT_TRUE(edit.ProgramText().endsWith(QStringLiteral("' dim \"end\"\nq = \"dim\"")));
}

// The history steps back to the state before the last key but one. After "xyz" that key is y, and
// the text before it was "x".
TEST(ScriptColouring, UndoHistoryRestoresBeforeTheSecondKey) {
    CProgDialog owner;
    QWidget parent;
    CMyRich edit(&owner, &parent, 0);
    edit.SetProgramText(QString());
    typeText(&edit, QStringLiteral("xyz"));
    ASSERT_EQ(edit.ProgramText(), QStringLiteral("xyz"));
    pressKey(&edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit.ProgramText(), QStringLiteral("x"));
    pressKey(&edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit.ProgramText(), QStringLiteral("x"));          // nothing older; no redo either
    // Ctrl+Y and Ctrl+Shift+Z, common shortcuts for redo, must leave the text as it is.
    pressKey(&edit, Qt::Key_Y, Qt::ControlModifier);
    pressKey(&edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(edit.ProgramText(), QStringLiteral("x"));
    // A long session keeps a bounded history, and undo still works at its end.
    typeText(&edit, QString(300, u'k'));
    // 300 keys exceed the limit of 200 entries, so old states have to be dropped while the
    // position stays in step with the shorter list.
    EXPECT_LE(edit.history().size(), 200u);
    EXPECT_EQ(edit.historyPosition(), int(edit.history().size()));
    pressKey(&edit, Qt::Key_Z, Qt::ControlModifier);
    // With 300 letters typed, the last key but one is the 299th, and 298 letters stood before it.
    EXPECT_EQ(edit.ProgramText(), QStringLiteral("x") + QString(298, u'k'));   // before the last key but one, as above
}

// ---- the dialog ---------------------------------------------------------------------------

TEST(ProgramEditor, PanelShowAllAndApplyKeepEveryEdit) {
    CProgDialog dlg;
    // The note behind the last procedure belongs to no procedure and so ends up in the tail. It is
    // the part most easily lost when the text is put together again from the panel.
    dlg.m_sText = defaultScriptProgram() + QStringLiteral("\n' notes after the last procedure\n");
    dlg.m_sCaption = QStringLiteral("Скрипт 1");
    const int result = runEditor(dlg, [&](ProgDialogWindow& w, QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Скрипт 1"));
        EXPECT_EQ(w.procedureCount(), 4);
        EXPECT_EQ(w.procedureButton(2)->text(), QStringLiteral("NeighborCallArr"));
        // The state line starts with the notice that the text was generated automatically; the
        // first edit below replaces it.
        EXPECT_EQ(w.stateLine()->text(), QStringLiteral("Текст приведенной ниже программы сгенерирован автоматически"));
        // Open onClose, edit it, then "show all": the edit stays.
        w.procedureButton(3)->click();
        EXPECT_EQ(w.selected(), 3);
        EXPECT_TRUE(w.procedureButton(3)->isChecked());
        EXPECT_FALSE(w.procedureButton(0)->isChecked());
        EXPECT_TRUE(w.edit()->ProgramText().startsWith(QStringLiteral("'действия")));
        // Typing goes in at the caret, so the caret is moved to the end first. textCursor returns
        // a copy, which takes effect only after setTextCursor.
        QTextCursor c = w.edit()->textCursor();
        c.movePosition(QTextCursor::End);
        w.edit()->setTextCursor(c);
        typeText(w.edit(), QStringLiteral("\n' edited in onClose"));
        EXPECT_EQ(w.stateLine()->text(), QStringLiteral("-.-"));
        click(d, "ShowAll");
        // -1 means that the whole program is shown and no single procedure. To get there the
        // editor has to store the edited procedure first, which the next two checks prove.
        EXPECT_EQ(w.selected(), -1);
        EXPECT_TRUE(w.edit()->ProgramText().contains(QStringLiteral("' edited in onClose")));
        EXPECT_TRUE(w.edit()->ProgramText().contains(QStringLiteral("' notes after the last procedure")));
        // An edit of the whole text, then a procedure opened: the edit stays too.
        c = w.edit()->textCursor();
        c.movePosition(QTextCursor::Start);
        w.edit()->setTextCursor(c);
        // A comment typed in front of the first procedure belongs to that procedure, so after the
        // split it is found at the start of procedure 0 and not in a part of its own.
        typeText(w.edit(), QStringLiteral("' header\n"));
        w.procedureButton(1)->click();
        // Opening a procedure while the whole text is shown splits that text anew. The shown part
        // begins with the comment block in front of the procedure.
        EXPECT_EQ(w.edit()->ProgramText().left(9), QStringLiteral("'********"));
        EXPECT_EQ(w.procedureName(w.selected()), QStringLiteral("NeighborCall"));
        EXPECT_TRUE(w.procedureText(0).startsWith(QStringLiteral("' header\n")));
        // Rename the shown procedure: the button follows the name written in it.
        QString renamed = w.edit()->ProgramText();
        // The opening parenthesis in the pattern keeps NeighborCallArr from being renamed too.
        renamed.replace(QStringLiteral("NeighborCall("), QStringLiteral("NeighborCall2("));
        w.edit()->SetProgramText(renamed);
        // Switching to another procedure stores the one shown so far and reads its name again,
        // which is when the button text changes.
        w.procedureButton(0)->click();
        EXPECT_EQ(w.procedureButton(1)->text(), QStringLiteral("NeighborCall2"));
        // Apply while a procedure is shown: nothing after the last procedure is lost.
        click(d, "Apply");
        return int(QDialog::Accepted);
    });
    // QDialog::Accepted from the lambda reaches the caller of DoModal as IDOK.
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(dlg.m_sText.startsWith(QStringLiteral("' header\n")));
    EXPECT_TRUE(dlg.m_sText.contains(QStringLiteral("' edited in onClose")));
    EXPECT_TRUE(dlg.m_sText.contains(QStringLiteral("Sub NeighborCall2(")));
    EXPECT_TRUE(dlg.m_sText.endsWith(QStringLiteral("' notes after the last procedure\n")));
    // Still four after all the switching: storing a procedure replaces its old text and does not
    // add a second copy.
    EXPECT_EQ(splitProcedures(dlg.m_sText).procedures.size(), 4u);
    EXPECT_FALSE(dlg.IsOpen());
}

TEST(ProgramEditor, CancelKeepsTheProgramAndCloseAsks) {
    CProgDialog dlg;
    dlg.m_sText = QStringLiteral("Sub A()\nEnd Sub\n");
    // A copy taken before the dialog runs, used both for comparing and for resetting the program
    // between the rounds below.
    const QString before = dlg.m_sText;
    EXPECT_EQ(runEditor(dlg, [&](ProgDialogWindow& w, QDialog& d) {
                  typeText(w.edit(), QStringLiteral("' changed\n"));
                  click(d, "Cancel");
                  return int(QDialog::Rejected);
              }),
              IDCANCEL);
    EXPECT_EQ(dlg.m_sText, before);

    // Esc asks "Сохранить изменения в тексте программы ?"; OK applies.
    for (const int answer : {IDOK, IDCANCEL}) {
        // The round answered with IDOK changes the program, so each round starts again from the
        // same text.
        dlg.m_sText = before;
        clearMessageBoxLog();
        setMessageBoxAnswerer([&](const MessageBoxRequest&) { return answer; });
        const int result = runEditor(dlg, [&](ProgDialogWindow& w, QDialog& d) {
            typeText(w.edit(), QStringLiteral("' changed\n"));
            // The key goes to the dialog and not to the text area, where Esc can be used up by
            // hiding an open member list.
            pressKey(&d, Qt::Key_Escape);
            return d.result();
        });
        setMessageBoxAnswerer(nullptr);
        const auto log = messageBoxLog();
        // One box exactly: closing must ask, and must not ask a second time on the way out.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].text, QStringLiteral("Сохранить изменения в тексте программы ?"));
        EXPECT_EQ(log[0].caption, QStringLiteral("Внимание"));
        EXPECT_EQ(result, answer == IDOK ? IDOK : IDCANCEL);
        // IDOK stores the edit in m_sText, while IDCANCEL leaves the old program in place.
        EXPECT_EQ(dlg.m_sText.startsWith(QStringLiteral("' changed")), answer == IDOK);
    }
}

TEST(ProgramEditor, TabFromAButtonGoesIntoTheText) {
    CProgDialog dlg;
    dlg.m_sText = QStringLiteral("x");
    runEditor(dlg, [&](ProgDialogWindow& w, QDialog& d) {
        QTextCursor c = w.edit()->textCursor();
        c.movePosition(QTextCursor::End);
        w.edit()->setTextCursor(c);
        // The key is sent to a button, which in an ordinary Qt dialog would move the focus on.
        // Here the tab must end up in the text at the caret, which was put behind the x
        // beforehand.
        pressKey(d.findChild<QPushButton*>(QStringLiteral("ShowAll")), Qt::Key_Tab);
        EXPECT_EQ(w.edit()->ProgramText(), QStringLiteral("x\t"));
        return int(QDialog::Rejected);
    });
}

TEST(ProgramEditor, NewProceduresNumberFromOneEachOpening) {
    CProgDialog dlg;
    dlg.m_sText = QStringLiteral("Sub A()\nEnd Sub\n");
    // Both showings end with Rejected, so the program stays at one procedure. The second round
    // would see Sub_3 if the counters were kept from one opening to the next.
    for (int opening = 0; opening < 2; ++opening) {
        runEditor(dlg, [&](ProgDialogWindow& w, QDialog& d) {
            click(d, "NewSub");
            click(d, "NewSub");
            click(d, "NewFunction");
            EXPECT_EQ(w.procedureCount(), 4);
            EXPECT_EQ(w.procedureName(1), QStringLiteral("Sub_1"));
            EXPECT_EQ(w.procedureName(2), QStringLiteral("Sub_2"));
            // Functions have a counter of their own and start at 1 even after two new subs.
            EXPECT_EQ(w.procedureName(3), QStringLiteral("Function_1"));
            // Adding a procedure leaves the whole program on display, with the new ones at its
            // end.
            EXPECT_EQ(w.selected(), -1);
            EXPECT_TRUE(w.edit()->ProgramText().contains(QStringLiteral("Sub Sub_2()\nEnd Sub\n\n")));
            EXPECT_TRUE(w.edit()->ProgramText().contains(QStringLiteral("Function Function_1()\nEnd Function\n")));
            return int(QDialog::Rejected);
        });
    }
    // A name the program already has is skipped.
    dlg.m_sText = QStringLiteral("Sub Sub_1()\nEnd Sub\n");
    runEditor(dlg, [&](ProgDialogWindow& w, QDialog& d) {
        click(d, "NewSub");
        // Sub_1 is taken, so the number moves on to the next free one instead of producing two
        // procedures with the same name.
        EXPECT_EQ(w.procedureName(1), QStringLiteral("Sub_2"));
        return int(QDialog::Rejected);
    });
}

TEST(ProgramEditor, ManyProceduresHaveDisjointCommands) {
    // Checked at compile time: a command id is its range's first id plus a row, so raising a limit
    // without moving the next range would let two commands share an id. Each range has to end at
    // or before the start of the following one.
    static_assert(kCmdProcedureFirst + kMaxScriptProcedures <= kCmdDeleteFirst);
    static_assert(kCmdObjectFirst + kMaxMenuObjects <= kCmdIfThen && kCmdChannelFirst + kMaxMenuChannels <= kCmdObjectFirst);
    static_assert(kIdPanel < kCmdChannelFirst && kCmdAddFunction < kCmdProcedureFirst);
    CProgDialog dlg;
    // 150 rows, numbered so that at first the row index equals the number in the name. That makes
    // the shifts after a deletion easy to read.
    for (int i = 0; i < 150; ++i) dlg.m_sText += QStringLiteral("Sub P%1()\nEnd Sub\n").arg(i);
    setMessageBoxAnswerer([](const MessageBoxRequest&) { return IDOK; });
    clearMessageBoxLog();
    runEditor(dlg, [&](ProgDialogWindow& w, QDialog&) {
        EXPECT_EQ(w.procedureCount(), 150);
        // Row 1's name and row 0's delete, row 120's name: each does its own thing.
        w.procedureButton(1)->click();
        // An unchanged count shows that the click on a name was not taken for a delete command of
        // some other row.
        EXPECT_EQ(w.procedureCount(), 150);
        EXPECT_EQ(w.selected(), 1);
        w.procedureButton(120)->click();
        EXPECT_EQ(w.selected(), 120);
        EXPECT_TRUE(w.edit()->ProgramText().startsWith(QStringLiteral("Sub P120()")));
        w.deleteButton(130)->click();
        EXPECT_EQ(w.procedureCount(), 149);
        // Row 130 is gone, so P131 has moved up into its place.
        EXPECT_EQ(w.procedureName(130), QStringLiteral("P131"));
        EXPECT_EQ(w.selected(), 120);                      // a later row went: the selection stays
        w.deleteButton(0)->click();
        EXPECT_EQ(w.selected(), 119);                      // an earlier row went: it follows its procedure
        EXPECT_EQ(w.procedureName(119), QStringLiteral("P120"));
        // Row 119 holds P120 by now, because the deletion of row 0 moved everything up by one.
        w.deleteButton(119)->click();                      // the shown one went: the whole text is shown
        EXPECT_EQ(w.selected(), -1);
        EXPECT_FALSE(w.edit()->ProgramText().contains(QStringLiteral("P120(")));
        EXPECT_TRUE(w.edit()->ProgramText().contains(QStringLiteral("P121(")));
        return int(QDialog::Accepted);
    });
    setMessageBoxAnswerer(nullptr);
    const auto log = messageBoxLog();
    // One question for each of the three deletions; the clicks on names ask nothing.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].text, QStringLiteral("Удалить P130?"));
    EXPECT_FALSE(dlg.m_sText.contains(QStringLiteral("P0(")));
    EXPECT_FALSE(dlg.m_sText.contains(QStringLiteral("P130(")));
    EXPECT_TRUE(dlg.m_sText.contains(QStringLiteral("P149(")));

    // Cancel keeps the row.
    setMessageBoxAnswerer([](const MessageBoxRequest&) { return IDCANCEL; });
    runEditor(dlg, [&](ProgDialogWindow& w, QDialog&) {
        const int n = w.procedureCount();
        // The answer is IDCANCEL now, so the same click that deleted a row before must leave the
        // count alone.
        w.deleteButton(0)->click();
        EXPECT_EQ(w.procedureCount(), n);
        return int(QDialog::Rejected);
    });
    setMessageBoxAnswerer(nullptr);
}

TEST(ProgramEditor, ErrorRowAndCaretOnTheFailingLine) {
    CProgDialog dlg;
    dlg.m_sText = defaultScriptProgram();
    // The text is split at the tabs into the grid's columns. It starts with a tab, so column 0
    // stays empty and number, description and line land in columns 1 to 3. The line number for the
    // caret is passed separately and is not read from the text.
    dlg.SetError(5, QStringLiteral("\tError (800a000d)\tType mismatch\t Строка 5"));
    runEditor(dlg, [&](ProgDialogWindow& w, QDialog&) {
        QTableWidget* grid = w.errorGrid();
        EXPECT_EQ(grid->columnCount(), 4);
        EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Номер ошибки"));
        EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), QStringLiteral("Тип ошибки и возможная причина"));
        EXPECT_EQ(grid->horizontalHeaderItem(3)->text(), QStringLiteral("Номер строки"));
        EXPECT_EQ(grid->rowCount(), 1);
        EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("Error (800a000d)"));
        EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("Type mismatch"));
        EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral(" Строка 5"));
        EXPECT_EQ(w.edit()->textCursor().blockNumber(), 4);
        EXPECT_EQ(w.edit()->textCursor().positionInBlock(), 0);

        // A later error while open, with a procedure shown: the whole text and the new line.
        w.procedureButton(2)->click();
        // SetError stores the new error, and the message posted after it tells the open window to
        // show it. A posted message waits in the queue, so the events have to be processed before
        // the checks.
        dlg.SetError(21, QStringLiteral("\tError (800a0009)\tSubscript out of range\t Строка 21"));
        PostMessage(dlg.GetSafeHwnd(), WM_KUV_SCRIPT_ERROR, 1, 1);
        QCoreApplication::processEvents();
        // The line number refers to the whole program. With a single procedure on display it would
        // point to the wrong place, so the editor returns to the full text first.
        EXPECT_EQ(w.selected(), -1);
        // The new error replaces the old row and is not added below it.
        EXPECT_EQ(grid->rowCount(), 1);
        EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("Subscript out of range"));
        EXPECT_EQ(w.edit()->textCursor().blockNumber(), 20);
        // A double click in the grid goes back to the row's line.
        w.edit()->GotoLine(1);
        emit grid->cellDoubleClicked(0, 2);
        QCoreApplication::processEvents();
        EXPECT_EQ(w.edit()->textCursor().blockNumber(), 20);
        // Lines outside the text stay inside it.
        SendMessage(dlg.GetSafeHwnd(), WM_KUV_GOTO_LINE, 0, 100000);
        EXPECT_EQ(w.edit()->textCursor().blockNumber(), w.edit()->document()->blockCount() - 1);
        SendMessage(dlg.GetSafeHwnd(), WM_KUV_GOTO_LINE, 0, -4);
        EXPECT_EQ(w.edit()->textCursor().blockNumber(), 0);
        return int(QDialog::Rejected);
    });
    // Without the flag no row is shown.
    dlg.m_bError = false;
    runEditor(dlg, [&](ProgDialogWindow& w, QDialog&) {
        EXPECT_EQ(w.errorGrid()->rowCount(), 0);
        return int(QDialog::Rejected);
    });
}

TEST(ProgramEditor, VbsFileRoundTrip) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Chosen without an extension, so saving has to append ".vbs" itself; the answer for loading
    // below names the finished file.
    const QString chosen = dir.filePath(QStringLiteral("program"));
    CProgDialog dlg;
    dlg.m_sText = defaultScriptProgram();
    std::vector<FileDialogRequest> requests;
    setFileDialogAnswerer([&](const FileDialogRequest& r) -> std::optional<QString> {
        // Requests are collected and checked after the dialog has closed, when their order shows
        // that saving asked first and loading second.
        requests.push_back(r);
        return r.kind == FileDialogKind::Save ? chosen : chosen + QStringLiteral(".vbs");
    });
    runEditor(dlg, [&](ProgDialogWindow& w, QDialog& d) {
        const QString saved = w.edit()->ProgramText();
        click(d, "Save");
        EXPECT_EQ(w.stateLine()->text(), chosen + QStringLiteral(".vbs"));
        QFile f(chosen + QStringLiteral(".vbs"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The file holds the archived form with its header and not the bare text, so another
        // program reading it as plain text sees extra bytes at the start.
        EXPECT_EQ(bytes, archiveString(saved));
        // Change the text, then load the file back: the text and the panel are the saved ones.
        w.edit()->SetProgramText(QStringLiteral("Sub Other()\nEnd Sub\n"));
        // SetProgramText changes the text area alone; showing everything makes the panel read the
        // procedures again and drop to one button.
        click(d, "ShowAll");
        EXPECT_EQ(w.procedureCount(), 1);
        click(d, "Load");
        EXPECT_EQ(w.edit()->ProgramText(), saved);
        // Loading must rebuild the panel as well, or its buttons would still belong to the
        // replaced program.
        EXPECT_EQ(w.procedureCount(), 4);
        EXPECT_EQ(w.selected(), -1);
        return int(QDialog::Rejected);
    });
    setFileDialogAnswerer(nullptr);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].title, QStringLiteral("Сохранение файла VBScript"));
    EXPECT_EQ(requests[1].title, QStringLiteral("Открытие файла VBScript"));
    EXPECT_EQ(qtFileFilter(requests[0].filter), QStringLiteral("VBScript KuvLab file (*.vbs)"));

    // A name holding ".vbs" anywhere is used as it is; a missing file is reported and changes nothing.
    const QString odd = dir.filePath(QStringLiteral("x.vbs.bak"));
    // The same name answers both the save and the load request.
    setFileDialogAnswerer([&](const FileDialogRequest&) -> std::optional<QString> { return odd; });
    clearMessageBoxLog();
    runEditor(dlg, [&](ProgDialogWindow& w, QDialog& d) {
        click(d, "Save");
        // The name contains ".vbs" in the middle, and no second extension may be appended to it.
        EXPECT_TRUE(QFile::exists(odd));
        // Deleted so that the load which follows has nothing to open.
        QFile::remove(odd);
        const QString before = w.edit()->ProgramText();
        click(d, "Load");
        EXPECT_EQ(w.edit()->ProgramText(), before);
        return int(QDialog::Rejected);
    });
    setFileDialogAnswerer(nullptr);
    const auto log = messageBoxLog();
    // Saving succeeded without a message, so the single entry comes from the failed load.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].text.contains(odd));
}

// ---- member list, hints, context menu ---------------------------------------------------------

class FakeComponent : public IDispatch {
public:
    FakeComponent(TypeInfo info, CLSID clsid) : m_info(std::move(info)), m_clsid(clsid) {}
    HRESULT Invoke(DISPID, WORD, DispParams&, Variant*, ExcepInfo*) override { return DISP_E_MEMBERNOTFOUND; }
    // Returns null if there are neither functions nor variables, so that an object without type
    // information can be played too. The pointer leads into this object and is valid as long as
    // the component lives.
    const TypeInfo* GetTypeInfo() const override { return m_info.funcs.empty() && m_info.vars.empty() ? nullptr : &m_info; }
    HRESULT GetClassID(CLSID* out) const override {
        *out = m_clsid;
        return S_OK;
    }

private:
    TypeInfo m_info;
    CLSID m_clsid;
};

// Four script objects for the editor tests, of which two describe their members and one has a
// registered ProgID. It has to outlive the dialog that receives list(), so tests declare it before
// the dialog.
struct EditorObjects {
    EditorObjects() {
        generatorClass = Guid::parse(QStringLiteral("{6f1d2a40-3b7e-4c55-9a31-1d2c3b4a5e61}"));
        ClassRecord rec;
        rec.clsid = generatorClass;
        rec.progId = QStringLiteral("Kuv.TestGenerator.1");
        // The ProgID recorded under the class id links the component to the library groups: the
        // component reports the id, and the registry yields the name that is compared with the
        // info file's keys. The registry is shared by the process, and the record is not removed
        // afterwards.
        ClassRegistry::instance().registerClass(rec);
        // Same members as the generator but an empty class id, so it has a member list and no
        // ProgID.
        self = new FakeComponent(generatorTypeInfo(), Guid());
        generator = new FakeComponent(generatorTypeInfo(), generatorClass);
        unit = new FakeComponent(TypeInfo(), Guid());
        lamp = new FakeComponent(TypeInfo(), Guid());
    }
    // Hands out plain pointers; the ComPtr members keep the components alive. Where the two names
    // differ, the third field is the one that appears in script text, as in "генератор_1".
    std::vector<ScriptEditorObject> list() const {
        return {{1, QStringLiteral("This"), QStringLiteral("This"), self.get()},
                {2, QStringLiteral("generator_1"), QStringLiteral("генератор_1"), generator.get()},
                {3, QStringLiteral("unit"), QStringLiteral("unit"), unit.get()},
                {4, QStringLiteral("lampa"), QStringLiteral("лампа"), lamp.get()}};
    }
    CLSID generatorClass;
    ComPtr<FakeComponent> self, generator, unit, lamp;
};

TEST(ProgramEditor, MemberListAndHintsOverObjectNames) {
    EditorObjects objects;
    CProgDialog dlg;
    dlg.SetObjects(objects.list());
    dlg.m_sText = QStringLiteral("\n");
    clearMessageBoxLog();
    runEditor(dlg, [&](ProgDialogWindow& w, QDialog&) {
        CMyRich* edit = w.edit();
        // Written with a capital letter to show that object names match in any case. NeighborCall
        // and arrVector were not passed to SetObjects, so the editor knows them by itself.
        EXPECT_EQ(edit->wordLists().classify(u"Генератор_1"), ScriptTokenClass::Object);
        EXPECT_EQ(edit->wordLists().classify(u"NeighborCall"), ScriptTokenClass::Object);
        EXPECT_EQ(edit->wordLists().classify(u"arrVector"), ScriptTokenClass::Param);
        typeText(edit, QStringLiteral("x = генератор_1."));
        EXPECT_TRUE(edit->helperTimerActive());
        // Runs the handler at once instead of waiting for the timer. It examines the text before
        // the caret at that moment and decides between a member list, a hint and nothing.
        edit->OnHelperTimer();
        CHelper* list = edit->memberList();
        // ASSERT macros return void and cannot be used in a lambda that returns int, so this macro
        // records the failure and ends the showing before the pointer is used.
        BAIL_UNLESS(list != nullptr);
        EXPECT_TRUE(list->isVisibleTo(w.dialog()));
        QTreeWidget* tree = list->tree();
        BAIL_UNLESS((tree->topLevelItemCount()) == (4));
        // The rows are sorted by name and no longer in type information order. Amplitude comes
        // twice, for reading and for writing.
        const char* sorted[] = {"Amplitude", "Amplitude", "Level", "Start"};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(tree->topLevelItem(i)->text(0), QLatin1String(sorted[i]));
        tree->setCurrentItem(tree->topLevelItem(3));
        EXPECT_EQ(tree->toolTip(), QStringLiteral("long Start(double, LPCOLESTR)\nЗапускает генератор"));
        // Down moves into the list, Enter inserts the name after the point.
        pressKey(edit, Qt::Key_Down);
        // The key goes to the tree, since the Down key before it moved control from the text into
        // the list.
        pressKey(tree, Qt::Key_Return);
        EXPECT_FALSE(list->isVisibleTo(w.dialog()));
        EXPECT_TRUE(edit->ProgramText().startsWith(QStringLiteral("x = генератор_1.Start")));

        // An object without type information gives no list; Esc hides a list.
        typeText(edit, QStringLiteral(" y = лампа."));
        // The typed point follows an object whose GetTypeInfo returns null, so the list that was
        // hidden by the insertion stays hidden.
        edit->OnHelperTimer();
        EXPECT_FALSE(list->isVisibleTo(w.dialog()));
        typeText(edit, QStringLiteral(" This."));
        edit->OnHelperTimer();
        EXPECT_TRUE(list->isVisibleTo(w.dialog()));
        pressKey(edit, Qt::Key_Down);
        pressKey(tree, Qt::Key_Escape);
        EXPECT_FALSE(list->isVisibleTo(w.dialog()));
        // Esc in the text hides the list too, without closing the editor.
        typeText(edit, QStringLiteral(" This."));
        edit->OnHelperTimer();
        EXPECT_TRUE(list->isVisibleTo(w.dialog()));
        pressKey(edit, Qt::Key_Escape);
        EXPECT_FALSE(list->isVisibleTo(w.dialog()));
        // Result 0 and an empty log show that Esc was used up by the list and did not go on to the
        // question about saving.
        EXPECT_TRUE(w.dialog()->result() == 0 && messageBoxLog().empty());
        // The caret moved away before the timer fired: nothing opens.
        typeText(edit, QStringLiteral(" This."));
        typeText(edit, QStringLiteral("q"));
        // With q typed, the text before the caret no longer ends in a point. The handler must
        // judge the current text and not the one that started the timer.
        edit->OnHelperTimer();
        EXPECT_FALSE(list->isVisibleTo(w.dialog()));

        // The caret resting after "unit": the hint, for its length x 135 ms.
        typeText(edit, QStringLiteral("\nunit"));
        EXPECT_TRUE(edit->helperTimerActive());
        edit->OnHelperTimer();
        CHintDialog* hint = edit->hint();
        BAIL_UNLESS(hint != nullptr);
        EXPECT_TRUE(hint->isVisible());
        const HintEntry& e = edit->hintEntries().at(0);
        EXPECT_EQ(hint->text(), e.heading + e.description);
        // The time grows with the text: 135 ms for each character of heading and description
        // together.
        EXPECT_EQ(hint->displayTimeMs(), int((e.heading + e.description).size()) * 135);
        EXPECT_GE(hint->height(), 66);                     // three lines at least, and room for the wrapped text
        // The label wraps at a width of 380, so the window must be at least as high as the label
        // needs at that width, or the last lines would be cut off.
        EXPECT_GE(hint->height(), hint->findChild<QLabel*>()->heightForWidth(380));
        EXPECT_TRUE(hint->timerActive());
        hint->OnDisplayTimer();
        EXPECT_FALSE(hint->isVisible());
        return int(QDialog::Rejected);
    });
    CHintDialog hint(nullptr);
    hint.ShowHint(QString(100, u'x'), 1, QPoint(10, 10));
    // 100 characters at 135 ms each give 13500 ms.
    EXPECT_EQ(hint.displayTimeMs(), 13500);
    hint.Hide();
}

TEST(ProgramEditor, ContextMenuInsertsChannelsObjectsAndTemplates) {
    EditorObjects objects;
    CProgDialog dlg;
    dlg.SetObjects(objects.list());
    dlg.SetChannels({QStringLiteral("Канал 1"), QStringLiteral("Канал 2")});
    // The folder supplies the group names for the menu. Without it the generator could not be
    // placed under a group.
    dlg.SetDirScada(QStringLiteral(SCRIPT_EDITOR_FIXTURES));
    dlg.m_sText = QString();
    runEditor(dlg, [&](ProgDialogWindow& w, QDialog&) {
        CMyRich* edit = w.edit();
        // One group, because the generator is the one object whose class has a registered ProgID
        // found in the info file.
        BAIL_UNLESS((edit->groups().size()) == (1u));
        EXPECT_EQ(edit->groups()[0].name, QStringLiteral("Генераторы"));
        const Menu menu = edit->BuildContextMenu();
        BAIL_UNLESS((menu.items.size()) == (4u));
        EXPECT_EQ(menu.items[0].text, QStringLiteral("Каналы"));
        BAIL_UNLESS((menu.items[0].submenu.size()) == (2u));
        // A channel's command id is the first channel id plus its place in the list, counted from
        // zero.
        EXPECT_EQ(menu.items[0].submenu[1].id, kCmdChannelFirst + 1);
        const MenuItem& objectsMenu = menu.items[1];
        BAIL_UNLESS(objectsMenu.submenu.size() == 2u);   // "Компоненты" and "лампа"; never This or unit
        EXPECT_EQ(objectsMenu.submenu[0].text, QStringLiteral("Компоненты"));
        BAIL_UNLESS((objectsMenu.submenu[0].submenu.size()) == (1u));
        EXPECT_EQ(objectsMenu.submenu[0].submenu[0].text, QStringLiteral("Генераторы"));
        EXPECT_EQ(objectsMenu.submenu[0].submenu[0].submenu.at(0).text, QStringLiteral("генератор_1"));
        // The offset is 1, the generator's place behind This in list(), although This itself gets
        // no menu item. Ids therefore follow the object list and not the visible items.
        EXPECT_EQ(objectsMenu.submenu[0].submenu[0].submenu.at(0).id, kCmdObjectFirst + 1);
        EXPECT_EQ(objectsMenu.submenu[1].text, QStringLiteral("лампа"));
        EXPECT_NE(menu.find(kCmdForFor), nullptr);
        EXPECT_NE(menu.find(kCmdAddFunction), nullptr);

        std::vector<UINT> answers = {kCmdChannelFirst + 1, kCmdObjectFirst + 1, kCmdIfThen};
        // Plays the user's choices in order, one for each opening of the menu. Calling front()
        // needs a non-empty vector, so the menu may be opened three times at most while this
        // answerer is installed.
        setPopupMenuAnswerer([&](const PopupMenuRequest&) {
            const UINT id = answers.front();
            answers.erase(answers.begin());
            return id;
        });
        edit->ShowContextMenu();
        // A channel is inserted as a comment with a leading quote, unlike an object, whose bare
        // name becomes code.
        EXPECT_EQ(edit->ProgramText(), QStringLiteral("'Канал 2"));
        typeText(edit, QStringLiteral("\n"));
        edit->ShowContextMenu();
        edit->ShowContextMenu();
        setPopupMenuAnswerer(nullptr);
        // The template starts on a line of its own and is indented by a tab, with the comment
        // inside the branch one tab deeper. The last tab leaves the caret ready on the line after
        // End If.
        EXPECT_EQ(edit->ProgramText(),
                  QStringLiteral("'Канал 2\nгенератор_1\n\tIf .. Then\n\t\t'Выражение\n\tEnd If\n\t"));
        return int(QDialog::Rejected);
    });
}

TEST(ProgramEditor, AddFunctionAsksForItsName) {
    CProgDialog dlg;
    dlg.m_sText = QStringLiteral("Sub A()\n\nEnd Sub\n");
    std::vector<MessageBoxRequest> asked;
    // The first round gives a name, the second cancels. Both start from the same program because
    // the first one ends with Rejected.
    for (const bool cancel : {false, true}) {
        setInputBoxAnswerer([&](const MessageBoxRequest& r) -> std::optional<QString> {
            asked.push_back(r);
            // No value stands for a cancelled input box, which differs from an empty name.
            if (cancel) return std::nullopt;
            return QStringLiteral("Calc");
        });
        runEditor(dlg, [&](ProgDialogWindow& w, QDialog&) {
            CMyRich* edit = w.edit();
            // Lines count from 1 here, so this is the empty line inside the body of A, where the
            // call is to be inserted.
            edit->GotoLine(2);
            edit->OnMenuCommand(kCmdAddFunction);
            if (cancel) {
                // After a cancelled question neither the function nor the call may appear.
                EXPECT_EQ(edit->ProgramText(), dlg.m_sText);
            } else {
                // One command makes two insertions: the function goes in front of the procedure
                // that holds the caret, and a call to it goes where the caret stood. The entered
                // name fills three places, the header, the assignment of the return value and the
                // call.
                EXPECT_EQ(edit->ProgramText(),
                          QStringLiteral("\nFunction Calc(param1, ..)\n\t\tCalc= param1 'Возвращаемое значение\nEnd Function\n"
                                         "Sub A()\n\n\tres = Calc(\"Параметр\", ..)\n\t\nEnd Sub\n"));
            }
            return int(QDialog::Rejected);
        });
        setInputBoxAnswerer(nullptr);
    }
    // One question in each round, including the cancelled one.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].caption, QStringLiteral("Название добавляемой вкладки:"));
    EXPECT_EQ(asked[0].defaultText, QStringLiteral("MyFunc"));
}

TEST(ProgramEditor, FolderSettings) {
    Settings::instance().writeString(QStringLiteral("SOFTWARE\\KUV\\KUVLAB"), QStringLiteral("DirScada"), QStringLiteral("/opt/kuvlab/"));
    Settings::instance().writeString(QStringLiteral("SOFTWARE\\KUV\\KUVLAB"), QStringLiteral("InstallLocation"), QStringLiteral("/opt/kuv"));
    EXPECT_EQ(readScadaFolder(), QStringLiteral("/opt/kuvlab/"));
    EXPECT_EQ(readInstallLocation(), QStringLiteral("/opt/kuv"));
    // The separator is added only where the folder lacks one, so both spellings lead to the same
    // path without a doubled slash.
    EXPECT_EQ(libraryInfoPath(QStringLiteral("/opt/kuvlab/")), QStringLiteral("/opt/kuvlab/_LibInfo.inf"));
    EXPECT_EQ(libraryInfoPath(QStringLiteral("/opt/kuvlab")), QStringLiteral("/opt/kuvlab/_LibInfo.inf"));
    // The settings are shared by the process, so the key is removed again; reading afterwards also
    // shows that an absent value gives an empty folder.
    Settings::instance().removeKey(QStringLiteral("SOFTWARE\\KUV\\KUVLAB"));
    EXPECT_TRUE(readScadaFolder().isEmpty());
}

} // namespace
} // namespace kuv
