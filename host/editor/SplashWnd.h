#pragma once
// The start-up splash (picture, notice, product line, digest and version of
// the program) and the MD5 digest of files.
#include <kuv/window.h>

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

namespace kuv {

// MD5 (RFC 1321) of the contents of files taken one after another.
class FileDigest {
public:
    // The digest text, 32 lower-case hexadecimal digits, of the listed files'
    // contents in order, read in pieces. Files that cannot be opened are
    // skipped; none at all gives the digest of no data. A file that fails
    // while being read gives the empty text (the digest would not be its own).
    QString OfFiles(const QStringList& paths);
    // The 16 bytes and the text of the last OfFiles (empty after a read failure).
    const QByteArray& digest() const { return m_digest; }
    const QString& text() const { return m_text; }

private:
    QByteArray m_digest;
    QString m_text;
};

// A frameless top-level window of 600 by 290 pixels, painted off screen.
// It goes on its timer, on WM_CLOSE, on Close() and on Enter or Escape.
class CSplashWnd : public Window {
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 290;
    static constexpr std::uintptr_t kCloseTimer = 100;

    CSplashWnd();
    ~CSplashWnd() override;

    // The file whose digest is shown; empty (the default): the running program.
    void setDigestPath(const QString& path) {
        m_digestPath = path;
        m_digestDone = false;
    }
    QString digestPath() const;

    // Creates the window (once), centres it on the primary screen on top of
    // everything, shows it and closes it after ms milliseconds.
    bool ShowSplash(int ms);
    bool isShown() const { return isWindow(); }
    // Closes the window now (nothing when it is not shown).
    void Close();

    // The program's digest as kept (upper case), computed when the window is
    // created or on the first call.
    QString digestText();
    // The digest line as drawn: "md5 " and 32 lower-case digits.
    QString digestLine();
    // The installed version, else the build's version.
    QString versionText() const;
    // The product line, the notice (three lines) and the version line as drawn.
    static QString productText();
    static QString noticeText();
    QString versionLine() const;

    // Paints the splash into a new image of the given size (the window's paint).
    QImage render(const QSize& size = QSize(kWidth, kHeight));
    // The fonts after fitting (fitted on the first paint).
    const QFont& noticeFont() const { return m_noticeFont; }
    const QFont& titleFont() const { return m_titleFont; }
    const QFont& smallFont() const { return m_smallFont; }

    // " 20" followed by the installer's version string (setting "Kuv\KuvView",
    // value "InstalledVersion", e.g. "26.12.21"), or empty when none is set.
    static QString GetInstalledVersion();
    // The build's version " %04d.%02d.%02d" (major, minor, patch of the project).
    static QString BuildVersion();
    // "Arial" where the system has it, else its metric twin "Liberation Sans".
    static QString FontFace();

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    QWidget* createWidget(QWidget* parent) override;

private:
    LRESULT OnCreate(WPARAM, LPARAM);
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnEraseBkgnd(WPARAM, LPARAM);
    LRESULT OnTimer(WPARAM, LPARAM);
    LRESULT OnKeyDown(WPARAM, LPARAM);

    void paint(QPainter& p, const QRect& client, const QPaintDevice* device);
    const QImage& picture();
    void makeFonts();

    QString m_digestText;
    bool m_digestDone = false;
    QString m_digestPath;
    QImage m_picture;
    QFont m_noticeFont;
    QFont m_titleFont;
    QFont m_smallFont;
    FileDigest m_digest;
    bool m_fontsMade = false;
    bool m_noticeFitted = false;
    bool m_titleFitted = false;
};

} // namespace kuv
