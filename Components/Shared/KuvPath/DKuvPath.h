#pragma once
// The path-service wrapper: folders by name from the KuvPath control. Without a
// control window every answer is an empty text.
#include <ControlWrapper.h>

namespace kuv {

class CDKuvPath : public ControlWrapper {
public:
    static const CLSID& classId();

    virtual bool Create(const QString& windowName, DWORD style, const QRect& rect, HWND parent, int id);
    // A hidden child (WS_CHILD, empty rectangle).
    bool Create(HWND parent, int id) { return Create(QString(), WS_CHILD, QRect(), parent, id); }

    // Dispatch id 6: the folder of a name ("DirConfig", ...), ending in a separator.
    QString GetFolder(const QString& name);
    // Dispatch id 5: a proposed file name from a folder, a name and an extension.
    QString GetPath(const QString& folder, const QString& name, const QString& extension);
};

} // namespace kuv
