#pragma once
// The file name a block stores, resolved against the process's current folder
// (winCurrentDirectory()) as the blocks that read and write data files do it:
//   - an empty name stays empty;
//   - "X:\...", "X:/..." and a POSIX path "/..." are taken as they are;
//   - a name without a separator goes under the current folder, after a separator;
//   - a name that begins with "\" follows the current folder;
//   - leading "..\" (or "../") parts each take one level off the current folder,
//     never its root ("C:\", "/"), and the rest follows the shortened folder;
//   - any other name (a relative path with folders) stays as it is.
// A joined result uses the current folder's separator throughout. No current
// folder keeps the name as it is.
#include <QString>

namespace kuv {

struct FileNameRules {
    // Appended when the path does not contain it anywhere (".dtu"); empty: nothing.
    QString extension;
    // A current folder longer than this keeps the name as it is (-1: no limit).
    int maxFolderLength = -1;
    // A relative path with folders (no leading "..\") goes under the current folder
    // too, instead of staying as it is.
    bool joinRelativeFolders = false;
};

// Result files: ".dtu" appended when the path holds none.
FileNameRules resultFileNameRules();
// Files that are read: no extension added, a current folder of at most 259 characters.
FileNameRules readFileNameRules();

QString ResolveFileName(const QString& name, const QString& currentDir, const FileNameRules& rules);
QString ResolveFileName(const QString& name, const FileNameRules& rules);

} // namespace kuv
