/*
 * Builds and runs a modal dialog with one tab for editing a label's text, and hands the resulting
 * text back to the caller. SettingsPage keeps two texts: the one in the edit box and the one last
 * accepted, which apply() copies from the box. RunSettingsSheet wires the buttons to apply() and
 * to closing, waits in exec(), then reads the accepted text. If no dialog can or should be shown,
 * the caller's text comes straight back.
 */
#include "LabelSettingsSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>

namespace kuv::label {

namespace {

// 212 x 169 dialog units of the page in pixels (8-point dialog font: 1.5 and 1.625 pixels a unit).
constexpr int kPageWidth = 318;
// 212 * 1.5 = 318, and 169 * 1.625 = 274.6, rounded up to 275.
constexpr int kPageHeight = 275;

// The page: the edit box at (5, 5) over the width less 10 and the height less 40, the
// three disabled controls in the strip below it.
class SettingsPage : public QWidget {
public:
    explicit SettingsPage(const QString& text, bool transparentChecked) {
        setObjectName(QStringLiteral("Настройка"));
        setFixedSize(kPageWidth, kPageHeight);
        m_edit = new QTextEdit(this);
        m_edit->setObjectName(QStringLiteral("LabelText"));
        // Pasted text loses its formatting, in keeping with the plain text that apply() reads.
        m_edit->setAcceptRichText(false);
        m_edit->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        QFont font(QStringLiteral("Curier New"));
        font.setStyleHint(QFont::SansSerif);   // Swiss family
        font.setPixelSize(16);
        font.setWeight(QFont::Normal);
        m_edit->setFont(font);
        m_edit->setPlainText(text);
        m_font = new QPushButton(QStringLiteral("Шрифт..."), this);
        m_colour = new QPushButton(QStringLiteral("Цвет..."), this);
        m_transparent = new QCheckBox(QStringLiteral("Прозрачность"), this);
        m_transparent->setChecked(transparentChecked);
        // The casts give the braced list a single element type; three different pointer types
        // would not compile here.
        for (QWidget* w : {static_cast<QWidget*>(m_font), static_cast<QWidget*>(m_colour),
                           static_cast<QWidget*>(m_transparent)})
            w->setEnabled(false);
        // The accepted text starts as the given one, so closing without OK or Apply changes
        // nothing.
        m_text = text;
    }

    void apply() { m_text = m_edit->toPlainText(); }
    const QString& text() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int w = width(), h = height();
        // At 318 x 275 the box is 308 x 235 and ends at y = 240; the controls stand at y = 245,
        // and the check box gets the remaining 133 pixels.
        m_edit->setGeometry(5, 5, w - 10, h - 40);
        const int y = h - 30;
        m_font->setGeometry(5, y, 80, 24);
        m_colour->setGeometry(90, y, 80, 24);
        m_transparent->setGeometry(180, y, w - 185, 24);
    }

private:
    QTextEdit* m_edit = nullptr;
    QPushButton* m_font = nullptr;
    QPushButton* m_colour = nullptr;
    QCheckBox* m_transparent = nullptr;
    QString m_text;   // the page's text: what OK or Apply took from the box
};

bool onGuiThread() {
    // The cast also gives null for a plain QCoreApplication, with which no widget may be created.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

} // namespace

QString RunSettingsSheet(QWidget* parent, const QString& text, bool transparentChecked) {
    // Tested before the thread, so an unattended run gets its answer without any QApplication and
    // never waits in a modal loop.
    if (qEnvironmentVariableIsSet("KUV_AUTO_ANSWER")) {
        std::fprintf(stderr, "kuv settings sheet [Текст - настройка параметров] -> cancelled\n");
        return text;
    }
    if (!onGuiThread()) {
        qWarning("kuv settings sheet outside the GUI thread: not shown");
        return text;
    }
    QPointer<QDialog> sheet = new QDialog(parent);
    sheet->setObjectName(QStringLiteral("LabelSettingsSheet"));
    sheet->setWindowTitle(QStringLiteral("Текст - настройка параметров"));
    auto* tabs = new QTabWidget(sheet);
    // Has no parent at first; addTab takes it over, so it is deleted along with the dialog.
    auto* page = new SettingsPage(text, transparentChecked);
    tabs->addTab(page, QStringLiteral("Настройка"));
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, sheet);
    // The captured locals outlive the connection's use, since exec() returns before this function
    // does.
    QObject::connect(buttons, &QDialogButtonBox::clicked, sheet, [&, page](QAbstractButton* b) {
        switch (buttons->standardButton(b)) {
        case QDialogButtonBox::Ok: page->apply(); sheet->accept(); break;
        case QDialogButtonBox::Apply: page->apply(); break;
        default: sheet->reject(); break;
        }
    });
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    // The result code is not needed, as the page holds the outcome. Starting from "A", typing "B",
    // Apply, then "C" and Cancel returns "B".
    sheet->exec();
    // The sheet goes with its parent should the component's window be destroyed meanwhile.
    if (!sheet) return text;
    // text() refers to a member of the page, so the copy must be made before the delete.
    const QString result = page->text();
    delete sheet;
    return result;
}

} // namespace kuv::label
