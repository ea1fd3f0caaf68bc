#pragma once
// What the application object found at its start and the frame reads: the
// running executable, whether it carries a project, and that project's
// compile options.
#include <QString>

namespace kuv {

struct StartInfo {
    bool compiled = false;             // the executable carries a project
    QString exePath;                   // the running executable (a compile copies it)
    QString exeFileName;               // its file name as stored on disk
    QString baseName;                  // the file name without ".exe", in lower case
    QString extractedPath;             // the extracted embedded project; empty when that failed
    bool startedByAutomation = false;  // the embedding or automation switch
    // "CompileParams" of the embedded project.
    bool asDialog = false;
    bool asFullWindowMax = false;
    bool saveConfigOnClose = false;
    bool allowMoreProjects = false;
    int cx = 0;
    int cy = 0;
    QString projectGuid;
};

} // namespace kuv
