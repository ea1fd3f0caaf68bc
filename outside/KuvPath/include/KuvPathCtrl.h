#pragma once
// The path service: the system's folders by name.
//
//   InstallLocation  $XDG_DATA_HOME/kuvview/            the installation (KuvLab) root
//   DirScada         $XDG_DATA_HOME/kuvview/scada/      the program folder
//   DirScadaHelp     $XDG_DATA_HOME/kuvview/scada/Help/
//   DirConfig        $XDG_CONFIG_HOME/kuvview/Config/
//   DirResult        $XDG_DATA_HOME/kuvview/Result/
//   DirSignal        $XDG_DATA_HOME/kuvview/Signal/
//   DirCorrect       $XDG_DATA_HOME/kuvview/Correct/
//   DirHelp          $XDG_DATA_HOME/kuvview/Help/
//   DirTemp          $XDG_CACHE_HOME/kuvview/Temp/
// A value of that name under the settings key "SOFTWARE\KUV\KUVLAB" (POSIX or
// Windows text) replaces the default; any other name found there is answered
// too. Names compare case-insensitively. Folders are given as Windows text
// (kuv::toWindows, "Z:\home\...\" when under no other drive) ending in a
// separator, so callers append file names directly; a default folder is
// created when it is asked for. A name that is known nowhere gives "".
#include <kuv/control.h>

#include <QStringList>

namespace kuv::path {

constexpr char kSettingsKey[] = "SOFTWARE\\KUV\\KUVLAB";

// The folder of a name, ending in a separator; "" for an unknown name.
KUV_API QString folder(const QString& name);
// The names with a default folder.
KUV_API QStringList folderNames();
// Stores an override in the settings (an empty path removes it).
KUV_API bool setFolder(const QString& name, const QString& path);
// A proposed file name: folder (empty: DirScada + "Projects\") with a separator,
// then name, then the extension (with its point added when missing) unless the
// name ends with it already.
KUV_API QString proposeFileName(const QString& folder, const QString& name, const QString& extension);

// The control ("KuvPath.KuvPathCtrl.1"). Dispatch ids: 5 GetPath(text* folder,
// text* name, text* extension) -> text, 6 GetFolder(text* name) -> text.
class KUV_API KuvPathCtrl : public Control {
    KUV_DECLARE_DISPATCH()
public:
    static const CLSID& classId();
    QString GetPath(QString* folder, QString* name, QString* extension);
    QString GetFolder(QString* name);
};

// Makes the control creatable in this process; also done when the library loads.
KUV_API void registerClasses();

} // namespace kuv::path
