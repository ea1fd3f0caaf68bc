/*
 * Builds and runs the assistant's message dialog, laid out by fixed coordinates for its mode.
 * DoModal creates the widgets, asks PicturePath for the file when a picture is wanted, and maps
 * the dialog's result to IDOK or IDCANCEL. The object keeps just the constructor's values, so each
 * DoModal call builds a new dialog.
 */
#include "BreakBox.h"

#include <KuvFile.h>

#include <kuv/commdlg.h>
#include <kuv/msgbox.h>
#include <kuv/paths.h>
#include <kuv/window.h>

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

namespace kuv {

namespace {

// The picture with its black one-pixel frame.
class PictureFace final : public QWidget {
public:
    PictureFace(QWidget* parent, QImage image) : QWidget(parent), m_image(std::move(image)) {
        setObjectName(QStringLiteral("picture"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(Qt::black);
        // With a one-pixel pen drawRect covers one pixel more than the given width and height,
        // which is why DoModal makes this widget one pixel larger than the picture.
        p.drawRect(0, 0, m_image.width(), m_image.height());
        // The picture is scaled to fit inside the frame; at two pixels or less there would be no
        // room left for it.
        if (!m_image.isNull() && m_image.width() > 2 && m_image.height() > 2)
            p.drawImage(QRect(1, 1, m_image.width() - 2, m_image.height() - 2), m_image);
    }

private:
    QImage m_image;
};

} // namespace

// translate must hold a callable: DoModal calls it for the title in every mode, and an empty
// std::function would throw.
CBreakBox::CBreakBox(const QString& text, int mode, const QString& pictureName, const QString& pictureFolder,
                     Translator translate)
    : m_text(text), m_mode(mode), m_pictureName(pictureName), m_pictureFolder(pictureFolder),
      m_translate(std::move(translate)) {}

QString CBreakBox::PicturePath() const {
    // The folder keeps its own kind of separator (a Windows folder, or the program's POSIX one).
    const QString sub = m_pictureFolder.endsWith(QLatin1Char('/')) ? QStringLiteral("pictures/") : QStringLiteral("pictures\\");
    // The folder is joined as it stands, so it must end with its separator. An empty result means
    // the picture was found in neither place.
    const QString inFolder = m_pictureFolder + sub + m_pictureName;
    if (kfFileExistsW(inFolder) == 1) return inFolder;
    const QString here = winCurrentDirectory() + QLatin1Char('\\') + m_pictureName;
    return kfFileExistsW(here) == 1 ? here : QString();
}

int CBreakBox::DoModal(HWND owner) {
    QDialog d(owner && windowFromHandle(owner) ? windowFromHandle(owner)->widget() : nullptr);
    d.setObjectName(QStringLiteral("CBreakBox"));
    d.setWindowTitle(m_translate(QStringLiteral("Сообщение")));
    // The new widgets are children of the stack dialog d, which deletes them when it goes out of
    // scope.
    auto* text = new QLabel(m_text.isEmpty() && m_mode != 2 ? m_translate(QStringLiteral("Сервисное сообщение!")) : m_text, &d);
    text->setObjectName(QStringLiteral("text"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    auto* ok = new QPushButton(QStringLiteral("OK"), &d);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(m_translate(QStringLiteral("Отмена")), &d);
    cancel->setObjectName(QStringLiteral("cancel"));
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    const int bw = 80, bh = 26;
    if (m_mode == 2) {
        text->hide();
        cancel->hide();
        QImage image;
        const QString path = PicturePath();
        if (!path.isEmpty()) image.load(toPosix(path));
        // Without a loaded picture a 120 by 60 area is kept, so the dialog still has a sensible
        // size and a reachable OK.
        const QSize size = image.isNull() ? QSize(120, 60) : image.size();
        auto* face = new PictureFace(&d, image);
        face->setGeometry(0, 0, size.width() + 1, size.height() + 1);
        // The button sets the smallest width: a 40 by 30 picture gives a 90 by 66 dialog with OK
        // at 5, 35.
        d.resize(std::max(size.width(), bw + 10), size.height() + bh + 10);
        ok->setGeometry((d.width() - bw) / 2, size.height() + 5, bw, bh);
    } else {
        d.resize(320, 130);
        text->setGeometry(10, 10, 300, 70);
        if (m_mode == 1) {
            ok->setGeometry(70, 92, bw, bh);
            cancel->setGeometry(170, 92, bw, bh);
        } else {
            cancel->hide();
            ok->setGeometry(120, 92, bw, bh);
        }
    }
    // Any result but Accepted becomes IDCANCEL, so callers can get it even in modes that hide the
    // Cancel button.
    return ExecModalDialog(d, owner) == QDialog::Accepted ? IDOK : IDCANCEL;
}

} // namespace kuv
