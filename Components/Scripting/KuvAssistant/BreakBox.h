#pragma once
// The assistant's message dialog "Сообщение": a centred text with OK (mode 0),
// with OK and Cancel (mode 1), or a picture in a black frame above OK (mode 2).
#include <kuv/types.h>

#include <QString>

#include <functional>

namespace kuv {

class CBreakBox {
public:
    using Translator = std::function<QString(const QString&)>;
    CBreakBox(const QString& text, int mode, const QString& pictureName, const QString& pictureFolder,
              Translator translate);
    // IDOK or IDCANCEL.
    int DoModal(HWND owner);
    // The file mode 2 shows: folder + "pictures\" + name, else the current directory's file of that name.
    QString PicturePath() const;

private:
    QString m_text;
    int m_mode;
    QString m_pictureName;
    QString m_pictureFolder;
    Translator m_translate;
};

} // namespace kuv
