/*
 * Covers the screens with a dark window while a message box is open, and keeps the users' salted
 * password hashes in the settings. Ask makes the window, waits for the answer and destroys the
 * window again, and DoModal wraps it with one fixed question. The password methods hold nothing in
 * the object: a check reads the entry, parses it, derives a key from the typed text with the
 * entry's own salt and count, and compares the two keys. A change passes that same check before a
 * new entry is written.
 */
#include "ShadowDialog.h"

#include "IdentDlg.h"

#include <hostcore/HostStrings.h>
#include <kuv/msgbox.h>
#include <kuv/settings.h>

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QPainter>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QScreen>
#include <QWidget>

namespace kuv {

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kIterations = 120000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// Bounds of what a stored entry may ask for (a check never takes more than
// a few times the work of the entries this program writes).
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 1000000;
constexpr int kMinSaltBytes = 8;
constexpr int kMaxSaltBytes = 64;

struct Entry {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// QByteArray::fromHex skips characters that are not hex digits, so damaged text would still decode
// to something. This test refuses it first, along with empty text, odd lengths and capitals, which
// toHex does not write.
bool isLowerHex(const QString& s) {
    if (s.isEmpty() || s.size() % 2) return false;
    for (QChar c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    return true;
}

// Fills *e only after the last test has passed, so a refused entry leaves it untouched. The
// scheme, count, salt and hash are the four parts between the dollar signs.
bool parseEntry(const QString& text, Entry* e) {
    const QStringList parts = text.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < kMinIterations || iterations > kMaxIterations) return false;
    if (!isLowerHex(parts[2]) || !isLowerHex(parts[3])) return false;
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray hash = QByteArray::fromHex(parts[3].toLatin1());
    if (salt.size() < kMinSaltBytes || salt.size() > kMaxSaltBytes || hash.size() != kHashBytes) return false;
    e->iterations = iterations;
    e->salt = salt;
    e->hash = hash;
    return true;
}

QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
    QByteArray bytes = password.toUtf8();
    QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, bytes, salt, iterations, kHashBytes);
    bytes.fill('\0');
    return key;
}

// Gathers the differences of all bytes instead of stopping at the first, so the time taken does
// not tell how many leading bytes matched.
bool constantTimeEqual(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QString makeEntry(const QString& password) {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // The generator writes whole 32-bit words: 16 bytes are 4 of them. A salt length that is not a
    // multiple of 4 would leave its last bytes uninitialised.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / 4);
    const QByteArray hash = derive(password, salt, kIterations);
    if (hash.size() != kHashBytes) return {};
    return kScheme + QLatin1Char('$') + QString::number(kIterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toHex()) + QLatin1Char('$') + QString::fromLatin1(hash.toHex());
}

} // namespace

const QString CShadowDialog::kUsersKey = QStringLiteral("Kuv\\KuvView\\Users");

CShadowDialog::CShadowDialog(QWidget* owner) : m_owner(owner) {}

CShadowDialog::~CShadowDialog() {
    // The pointer is null if the owner has already deleted its child, and deleting null does
    // nothing.
    delete m_ident.data();
    if (hwnd()) destroy();
}

CIdentDlg& CShadowDialog::identDialog() {
    if (!m_ident) {
        m_ident = new CIdentDlg(m_owner);
        m_ident->setHolder(this);
    }
    return *m_ident;
}

QWidget* CShadowDialog::createWidget(QWidget* parent) {
    QWidget* w = Window::createWidget(parent);
    w->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    w->setAttribute(Qt::WA_OpaquePaintEvent);
    // 205 of 255 is an opacity of about 0.8, so the screen stays faintly visible.
    w->setWindowOpacity(kAlpha / 255.0);
    return w;
}

LRESULT CShadowDialog::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        if (QPainter* p = paintPainter()) p->fillRect(paintRect(), Qt::black);
        return 0;
    case WM_COMMAND:
        if (LOWORD(w) == IDOK) return 0;     // Enter does not end the veil
        break;
    default:
        break;
    }
    return Window::windowProc(msg, w, l);
}

int CShadowDialog::DoModal() {
    const int answer = Ask(LoadTranslatedString(IDS_DELETE_PAGE_QUESTION), MB_OKCANCEL | MB_ICONWARNING);
    // -1 is sorted out first; otherwise a veil that could not be made would count as "not OK" and
    // come back as IDOK.
    return answer == -1 ? -1 : answer == IDOK ? IDCANCEL : IDOK;
}

int CShadowDialog::Ask(const QString& question, std::uint32_t type) {
    // The fixed rectangle serves only when there is no screen to ask. Otherwise the veil spans the
    // whole virtual desktop, not just the primary screen.
    QRect screen(0, 0, 1024, 768);
    if (QGuiApplication::instance())
        if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->virtualGeometry();
    // A veil that is still up refuses a second question with -1.
    if (hwnd() || !create(0, screen, WS_POPUP)) return -1;
    SetWindowPos(hwnd(), HWND_TOPMOST, screen.x(), screen.y(), screen.width(), screen.height(), SWP_SHOWWINDOW);
    const int answer = messageBox(widget(), question, LoadTranslatedString(IDS_ATTENTION), type);
    destroy();
    return answer;
}

// ---- the password store ------------------------------------------------------------

QStringList CShadowDialog::Users() { return {QStringLiteral("Администратор"), QStringLiteral("Оператор")}; }

bool CShadowDialog::IsKnownUser(const QString& user) { return Users().contains(user); }

QString CShadowDialog::GetPassword(const QString& user) const {
    if (!IsKnownUser(user)) return {};
    return Settings::instance().readString(kUsersKey, user);
}

bool CShadowDialog::CheckPassword(const QString& user, const QString& text) const {
    if (!IsKnownUser(user)) return false;
    const QString stored = GetPassword(user);
    if (stored.isEmpty()) return text.isEmpty();
    Entry e;
    // A damaged entry fails here and is not treated like an absent one, which would let the empty
    // password in.
    if (!parseEntry(stored, &e)) return false;
    return constantTimeEqual(derive(text, e.salt, e.iterations), e.hash);
}

QWidget* CShadowDialog::boxParent() const {
    if (m_ident && m_ident->isVisible()) return m_ident;
    return m_owner;
}

bool CShadowDialog::ChangePassword(const QString& user, const QString& current, const QString& newPassword,
                                   const QString& confirmation) {
    if (!CheckPassword(user, current)) {
        messageBox(boxParent(), LoadTranslatedString(IDS_PASSWORD_CURRENT_MISMATCH), QString(), MB_OK);
        return false;
    }
    if (newPassword != confirmation) {
        messageBox(boxParent(), LoadTranslatedString(IDS_PASSWORD_CONFIRM_MISMATCH), QString(), MB_OK);
        return false;
    }
    const QString entry = makeEntry(newPassword);
    // A failed derivation ends here, before the settings are touched, so the old entry stays
    // valid.
    if (entry.isEmpty()) return false;
    return Settings::instance().writeString(kUsersKey, user, entry);
}

} // namespace kuv
