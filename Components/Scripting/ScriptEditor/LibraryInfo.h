#pragma once
// The library info file "_LibInfo.inf" (blocks "<begin><number><name><key>...<end>"
// sorting components into library groups), the member information the member
// list shows from an object's type information, and the type names it uses.
#include <kuv/dispatch.h>

#include <QString>

#include <vector>

namespace kuv {

struct LibraryEntry {
    long number = 0;
    QString name;
    QString key;                   // "ROOT" for a group, else a component's ProgID
};

struct LibraryGroup {
    QString name;
    long number = 0;
};

struct LibraryGroupMember {
    QString textName;              // the neighbour's name in the program
    long group = 0;
};

constexpr int kMaxLibraryBlocks = 1000;
constexpr qint64 kMaxLibraryInfoSize = qint64(16) << 20;

// The blocks of the file's text (at most kMaxLibraryBlocks; missing fields empty).
std::vector<LibraryEntry> parseLibraryInfo(const QString& text);
// The bytes of the file as UTF-8 text, zero characters dropped.
QString libraryInfoText(const QByteArray& bytes);
// The file's path in the installation folder.
QString libraryInfoPath(const QString& dirScada);
// The entries of the folder's file; none when the folder is empty or the file is missing.
std::vector<LibraryEntry> readLibraryInfo(const QString& dirScada);

struct LibraryNeighbour {
    QString textName;
    QString progId;                // empty when unknown
};

// The groups that hold at least one of the neighbours, and those neighbours.
void buildLibraryGroups(const std::vector<LibraryEntry>& entries, const std::vector<LibraryNeighbour>& neighbours,
                        std::vector<LibraryGroup>* groups, std::vector<LibraryGroupMember>* members);

// ---- member information ----------------------------------------------------------

// The type name the member list shows for a variant type ("" for unknown numbers).
QString memberTypeName(VARTYPE vt);

enum MemberImage { MemberPropertyGet = 0, MemberPropertyPut = 1, MemberMethod = 2, MemberOther = 3 };

struct MemberInfo {
    QString name;
    QString description;
    int image = MemberOther;
};

// One item per method and property accessor, two per variable (read and write), in
// type-information order; items without a name are left out.
std::vector<MemberInfo> memberInfo(const TypeInfo& info);

} // namespace kuv
