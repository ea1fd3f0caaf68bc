// The program editor's readers of outside bytes: the library info file
// ("_LibInfo.inf", UTF-8 blocks of fields), a ".vbs" file (an archived string or
// plain text), and the program text it gives, split into procedures and coloured
// line by line.
#include "fuzz_support.h"

#include <LibraryInfo.h>
#include <ScriptHighlighter.h>
#include <ScriptText.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

namespace {

// Drops only the space, tab, line feed and carriage return. Other blank characters, such as a
// no-break space, still count as text when checkProgram compares.
QString withoutBlanks(const QString& s) {
    QString out;
    for (QChar c : s)
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') out += c;
    return out;
}

void checkLibraryInfo(const QByteArray& bytes) {
    const QString text = kuv::libraryInfoText(bytes);
    if (text.contains(QChar(0))) kuv::fuzz::fail("a zero character kept");
    const std::vector<kuv::LibraryEntry> entries = kuv::parseLibraryInfo(text);
    if (int(entries.size()) > kuv::kMaxLibraryBlocks) kuv::fuzz::fail("more blocks than the bound");
    for (const kuv::LibraryEntry& e : entries)
        if (e.name.contains(u'>') || e.key.contains(u'>')) kuv::fuzz::fail("a field holds its closing bracket", e.name);
    std::vector<kuv::LibraryNeighbour> neighbours;
    // The neighbours take their keys from the parsed entries, so the group builder meets keys that
    // really occur; at most eight are made, however many entries there are.
    for (std::size_t i = 0; i < entries.size() && i < 8; ++i)
        neighbours.push_back({QStringLiteral("n%1").arg(i), entries[i].key});
    std::vector<kuv::LibraryGroup> groups;
    std::vector<kuv::LibraryGroupMember> members;
    kuv::buildLibraryGroups(entries, neighbours, &groups, &members);
    // Members point to their group by its number, not by position, so each group is looked up
    // through the whole member list.
    for (const kuv::LibraryGroup& g : groups) {
        bool held = false;
        for (const kuv::LibraryGroupMember& m : members) held = held || m.group == g.number;
        if (!held) kuv::fuzz::fail("a group without a member shown", g.name);
    }
}

void checkProgram(const QString& text) {
    const kuv::ScriptProcedureSplit split = kuv::splitProcedures(text);
    if (int(split.procedures.size()) > kuv::kMaxScriptProcedures) kuv::fuzz::fail("more procedures than the bound");
    // Splitting and joining may move line ends and indentation, so both sides are compared without
    // blanks. The price is that "a b" and "ab" count as equal here.
    if (withoutBlanks(kuv::joinProcedures(split, QStringLiteral("\n"))) != withoutBlanks(text))
        kuv::fuzz::fail("splitting and joining lost text");
    // Built on the first call and kept for later inputs.
    static const kuv::ScriptWordLists lists;
    // Only the line feed splits, so a carriage return before it stays in the line and must be
    // covered by a piece too.
    for (const QString& line : text.split(u'\n')) {
        // The end of the previous piece. Pieces must follow each other without gap or overlap: for
        // "ab c", pieces of length 2, 1 and 1 move it to 2, 3 and 4, the line's size. An empty
        // line must give no piece, since a length of 0 is refused.
        int at = 0;
        for (const kuv::ScriptToken& t : kuv::scanScriptLine(line, lists)) {
            if (t.start != at || t.length <= 0) kuv::fuzz::fail("pieces of a line not in order", line);
            // An empty written form is accepted; any other may differ from the line only in letter
            // case, as "Dim" for "dim".
            if (!t.written.isEmpty() && t.written.compare(line.mid(t.start, t.length), Qt::CaseInsensitive) != 0)
                kuv::fuzz::fail("a listed word's written form differs from it", line);
            at = t.start + t.length;
        }
        if (at != line.size()) kuv::fuzz::fail("pieces do not cover the line", line);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkLibraryInfo(bytes);
    if (const std::optional<QString> s = kuv::readArchivedString(bytes)) {
        // An empty optional never equals a string, so a failed second reading is caught here as
        // well as a changed text.
        if (kuv::readArchivedString(kuv::archiveString(*s)) != *s) kuv::fuzz::fail("an archived string does not read back");
    }
    // Runs for every input, also when the bytes were not an archived string.
    checkProgram(kuv::decodeScriptFile(bytes));
    return 0;
}
