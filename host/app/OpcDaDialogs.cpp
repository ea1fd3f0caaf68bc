// The OPC browser, the connect dialog and the DCOM ping dialog.
#include "OpcDaDialogs.h"

#include "MainFrame.h"
#include "PageViews.h"

#include <hostcore/Common.h>

#include <kuv/commdlg.h>
#include <kuv/msgbox.h>
#include <kuv/numbers.h>
#include <kuv/oletime.h>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace kuv {

using namespace opcda;

namespace {

// OnAddTag looks this id up among the library entries, and OnChangeTag compares it with the
// selected component, so no other kind of component is rebound to a tag.
constexpr char kTagPinProgId[] = "Kuv.OPCInput.1";
// The child id given to the tree when it is created. bodyProc compares idFrom with it, so notices
// from other senders get the default handling.
constexpr int kTreeId = 1090;
// A server's enumerator is read to its end, but not without bound.
constexpr int kMaxBrowseNames = 100000;

QIcon standardIcon(QStyle::StandardPixmap which) { return QApplication::style()->standardIcon(which); }

// The type name and the text of a value for the browser's columns 2 and 1.
std::pair<QString, QString> typeAndText(const Variant& v) {
    // A type without a case shows its number as the name and no text: a VT_DATE value gives "7"
    // and an empty string.
    switch (v.vt()) {
    case VT_EMPTY: return {QStringLiteral("VT_EMPTY"), QStringLiteral("-")};
    case VT_I2: return {QStringLiteral("VT_I2"), csprintf("%d", int(v.i2()))};
    case VT_I4: return {QStringLiteral("VT_I4"), csprintf("%d", int(v.i4()))};
    case VT_R4: return {QStringLiteral("VT_R4"), csprintf("%f", double(v.r4()))};
    case VT_R8: return {QStringLiteral("VT_R8"), csprintf("%f", v.r8())};
    case VT_BSTR: return {QStringLiteral("VT_BSTR"), v.bstr()};
    case VT_BOOL:
        return {QStringLiteral("VT_BOOL"), v.boolVal() == VARIANT_TRUE ? QStringLiteral("true") : QStringLiteral("false")};
    case VT_UI2: return {QStringLiteral("VT_UI2"), csprintf("%d", int(v.ui2()))};
    case VT_UI4: return {QStringLiteral("VT_UI4"), csprintf("%u", unsigned(v.ui4()))};
    default: return {csprintf("%d", int(v.vt())), QString()};
    }
}

// Gives the quality class with its number: 0..63, 64..191 and 192..254 are the three bands, so 216
// gives "GOOD (216)". A number outside them gives an empty string, among them the -1 that
// fillColumns passes as its fallback.
QString qualityText(int q) {
    if (q >= 0 && q <= 63) return csprintf("BAD (%d)", q);
    if (q >= 64 && q <= 191) return csprintf("UNCERTAN (%d)", q);
    if (q >= 192 && q <= 254) return csprintf("GOOD (%d)", q);
    return {};
}

// The seconds arrive as a fraction and are cut, not rounded: 59.9 prints as 59, so the text can't
// show a 60th second. A date that can't be split into fields gives a fixed text instead of
// numbers.
QString timeText(DATE d) {
    int y = 0, mo = 0, day = 0, h = 0, mi = 0;
    double s = 0;
    if (!oleDateToFields(d, &y, &mo, &day, &h, &mi, &s)) return QStringLiteral("Invalid DateTime");
    return csprintf("%04d.%02d.%02d %02d:%02d:%02d", y, mo, day, h, mi, int(s));
}

} // namespace

// ---- the connect dialog ----------------------------------------------------------------------------------

COPCConnectDlg::COPCConnectDlg(COpcDaClient& client, QWidget* parent) : QDialog(parent), m_client(client) {
    setObjectName(QStringLiteral("COPCConnectDlg"));
    setWindowTitle(QStringLiteral("Connect to OPC server"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("<HOST NAME>"), this));
    m_computerBox = new QComboBox(this);
    m_computerBox->setObjectName(QStringLiteral("computer"));
    m_computerBox->setEditable(true);
    layout->addWidget(m_computerBox);
    layout->addWidget(new QLabel(QStringLiteral("<OPC SERVER NAME>"), this));
    m_serverBox = new QComboBox(this);
    m_serverBox->setObjectName(QStringLiteral("server"));
    m_serverBox->setEditable(true);
    layout->addWidget(m_serverBox);
    auto* buttons = new QHBoxLayout;
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Both boxes can be typed into as well as picked from, so both signals lead to textsChanged
    // and the copied texts and the OK button follow either way of entry.
    for (QComboBox* box : {m_computerBox, m_serverBox}) {
        connect(box, &QComboBox::currentTextChanged, this, [this] { textsChanged(); });
        connect(box, &QComboBox::activated, this, [this] { textsChanged(); });
    }
    // Called once by hand because no signal has fired yet: both boxes start empty, so OK starts
    // disabled.
    textsChanged();
}

// Copies the box texts into the members. OnOK reads these members and not the boxes, so each
// change of a text has to pass through here.
void COPCConnectDlg::textsChanged() {
    m_computer = m_computerBox->currentText();
    m_server = m_serverBox->currentText();
    m_ok->setEnabled(!m_computer.isEmpty() && !m_server.isEmpty());
}

// accept() and reject() both end in this virtual call. Returning without the base call leaves the
// dialog open for another try, while Cancel skips OnOK and closes at once.
void COPCConnectDlg::done(int result) {
    // OK closes only a successful connection.
    if (result == QDialog::Accepted && !OnOK()) return;
    QDialog::done(result);
}

// Probes the computer, refuses a server that is already known there, connects, and then records
// the result. The table is changed after the last step that can fail, so a failed attempt leaves
// no half-made computer or group record behind.
bool COPCConnectDlg::OnOK() {
    // Shows the general message and returns false, so each failing step can leave with "return
    // fail()".
    auto fail = [&] {
        messageBox(this, QStringLiteral("Can't connect to server."), windowTitle(), MB_OK);
        return false;
    };
    // The same rule that disables the OK button, kept here as well for an accept that doesn't come
    // from that button.
    if (m_computer.isEmpty() || m_server.isEmpty()) return fail();
    if (FAILED(m_client.ProbeOpcEnum(m_computer))) return fail();
    OpcHostTable& table = m_client.table();
    // Linear search by the exact computer name. When nothing matches, h ends equal to the table
    // size, which is also the index a new record will get: with two computers in the table and a
    // third name typed, h is 2.
    std::int32_t h = 0;
    while (std::size_t(h) < table.size() && table[std::size_t(h)]->host != m_computer) ++h;
    if (std::size_t(h) < table.size()) {
        OpcServerInfo& host = *table[std::size_t(h)];
        bool known;
        {
            // The group list is shared with the computer's worker, so the lookup takes the
            // record's lock. The inner block ends before the message box opens; a lock held there
            // would block the worker until the user answers.
            std::lock_guard lock(host.lock);
            known = host.findGroup(m_server) != nullptr;
        }
        if (known) {
            messageBox(this,
                       OpcString(558) + QLatin1Char(' ') + m_server + QLatin1Char(' ') + OpcString(559) +
                           QLatin1Char(' ') + m_computer + QLatin1Char(' ') + OpcString(560),
                       windowTitle(), MB_OK);
            // The user sees two messages here: the specific one above, then the general one from
            // fail().
            return fail();
        }
    }
    // Called with no lock held, since connecting goes into the server. Null means that everything
    // taken on the way was already released, so there is nothing to undo here.
    std::shared_ptr<OpcDaConnection> c = m_client.ConnectOpcServer(m_computer, m_server);
    if (!c) {
        // Drops indexes that a former attempt may have left, so the caller can't read them as this
        // one's result.
        m_computerIndex = m_serverIndex = -1;
        return fail();
    }
    // h equal to the size means the search found no record, so the new one lands exactly at index
    // h. The table holds pointers to the records, so growing it doesn't move the ones that
    // callbacks and workers refer to.
    if (std::size_t(h) == table.size()) table.push_back(std::make_unique<OpcServerInfo>(m_computer));
    m_computerIndex = h;
    // The connection is handed over to the new group record; the returned index, together with h,
    // is what the browser uses to find it again.
    m_serverIndex = m_client.AddConnectedServer(*table[std::size_t(h)], h, m_server, std::move(c));
    return true;
}

// ---- the DCOM ping dialog --------------------------------------------------------------------------------

CRpcPingDlg::CRpcPingDlg(COpcDaClient& client, QWidget* parent) : QDialog(parent), m_client(client) {
    setObjectName(QStringLiteral("CRpcPingDlg"));
    setWindowTitle(QStringLiteral("RPC пинг"));
    setWindowIcon(standardIcon(QStyle::SP_ComputerIcon));
    auto* grid = new QGridLayout(this);
    auto* about = new QLabel(QStringLiteral("RPC пинг определят доступность DCOM на удалённом компьютере"), this);
    about->setWordWrap(true);
    grid->addWidget(about, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Имя компьютера"), this), 1, 0);
    m_computer = new QLineEdit(this);
    m_computer->setObjectName(QStringLiteral("computer"));
    grid->addWidget(m_computer, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Время ожидания, мс"), this), 2, 0);
    m_timeout = new QLineEdit(QStringLiteral("500"), this);
    m_timeout->setObjectName(QStringLiteral("timeout"));
    grid->addWidget(m_timeout, 2, 1, 1, 2);
    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("icon"));
    grid->addWidget(m_iconLabel, 3, 0);
    m_status = new QLabel(OpcString(408), this);
    m_status->setObjectName(QStringLiteral("status"));
    grid->addWidget(m_status, 3, 1);
    auto* check = new QPushButton(QStringLiteral("Проверить"), this);
    check->setObjectName(QStringLiteral("check"));
    grid->addWidget(check, 3, 2);
    m_result = new QPlainTextEdit(this);
    m_result->setObjectName(QStringLiteral("result"));
    m_result->setReadOnly(true);
    grid->addWidget(m_result, 4, 0, 1, 3);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    grid->addWidget(ok, 5, 2);
    connect(check, &QPushButton::clicked, this, [this] { OnCheck(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Has to come after the icon label is made, because setIcon draws into it.
    setIcon(kIconUnknown);
}

QString CRpcPingDlg::statusText() const { return m_status->text(); }
QString CRpcPingDlg::resultText() const { return m_result->toPlainText(); }

// Keeps the code in m_icon next to the picture drawn for it. A code that is neither reachable nor
// unreachable gets the question mark.
void CRpcPingDlg::setIcon(int icon) {
    m_icon = icon;
    const QStyle::StandardPixmap which = icon == kIconReachable     ? QStyle::SP_DialogApplyButton
                                         : icon == kIconUnreachable ? QStyle::SP_MessageBoxCritical
                                                                    : QStyle::SP_MessageBoxQuestion;
    m_iconLabel->setPixmap(standardIcon(which).pixmap(16, 16));
}

// Runs the probe on the calling thread, so the dialog waits until it returns. m_busy turns away a
// second check that would start while one is under way.
void CRpcPingDlg::OnCheck() {
    if (m_busy) return;
    bool ok = false;
    const int timeout = m_timeout->text().trimmed().toInt(&ok);
    // toInt clears ok for an empty text, for letters and for a number too large for int. Zero is
    // accepted. A negative number is refused because ProbeOpcEnum has -1 as its default argument,
    // which a typed -1 would be mistaken for.
    if (!ok || timeout < 0) {
        messageBox(this, QStringLiteral("Введите целое число."), windowTitle(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_busy = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const HRESULT hr = m_client.ProbeOpcEnum(m_computer->text(), timeout);
    m_status->setText(OpcString(SUCCEEDED(hr) ? 409 : 410));
    setIcon(SUCCEEDED(hr) ? kIconReachable : kIconUnreachable);
    // The code goes through an unsigned type so that a failure, which is a negative number, prints
    // as eight hex digits: 0x80070005 shows as "0x80070005" and S_OK as "0x00000000". Both
    // arguments are given in one arg() call, so a percent sign with a digit inside the error text
    // isn't taken for a placeholder.
    m_result->setPlainText(QStringLiteral("0x%1: %2")
                               .arg(QString::number(std::uint32_t(hr), 16).toUpper().rightJustified(8, u'0'),
                                    COpcDaClient::GetHResultText(hr).left(256)));
    QApplication::restoreOverrideCursor();
    m_busy = false;
}

// ---- the browser -------------------------------------------------------------------------------------------

// The window that holds the tree-list and receives its notices.
struct COPCTagsTreeListDlg::Body : Window {
    explicit Body(COPCTagsTreeListDlg* d) : dialog(d) {}
    // Passes each message to the dialog while the link is set. Once the dialog's destructor has
    // cleared it, messages sent during the teardown get the plain window handling.
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (dialog) return dialog->bodyProc(msg, w, l);
        return Window::windowProc(msg, w, l);
    }
    COPCTagsTreeListDlg* dialog;
};

COPCTagsTreeListDlg::COPCTagsTreeListDlg(CMainFrame& frame, COpcDaClient& client, QWidget* parent)
    : QDialog(parent), m_frame(frame), m_client(client), m_body(std::make_unique<Body>(this)) {
    setObjectName(QStringLiteral("COPCTagsTreeListDlg"));
    setWindowTitle(OpcString(588));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* buttons = new QHBoxLayout;
    m_connect = new QPushButton(standardIcon(QStyle::SP_DriveNetIcon), QStringLiteral("Подключиться"), this);
    m_connect->setObjectName(QStringLiteral("connect"));
    m_disconnect = new QPushButton(standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Отключиться"), this);
    m_disconnect->setObjectName(QStringLiteral("disconnect"));
    m_ping = new QPushButton(standardIcon(QStyle::SP_ComputerIcon), QStringLiteral("RPC PING"), this);
    m_ping->setObjectName(QStringLiteral("ping"));
    for (QPushButton* b : {m_connect, m_disconnect, m_ping}) {
        b->setIconSize(QSize(16, 16));
        // Push buttons in a QDialog are auto-default otherwise, and Enter would then press one of
        // them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(m_connect, &QPushButton::clicked, this, [this] { OnConnect(); });
    connect(m_disconnect, &QPushButton::clicked, this, [this] { OnDisconnect(); });
    connect(m_ping, &QPushButton::clicked, this, [this] { OnPing(); });

    // The tree is a child of the body window, not a Qt widget; the body's widget puts it into the
    // layout. If the body or the tree can't be created, the dialog still has its buttons, and the
    // methods that may run then test the tree handle first.
    if (m_body->create(0, QRect(0, 0, 1052, 640), WS_VISIBLE | WS_CLIPCHILDREN, 0, QStringLiteral("OpcTagsBody"))) {
        if (QWidget* face = m_body->widget()) layout->addWidget(face, 1);
        QRect client;
        GetClientRect(m_body->hwnd(), &client);
        if (m_tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | 0x1007, client, m_body->hwnd(), kTreeId)) {
            // The column numbers are a contract with fillColumns, which writes the value to 1, the
            // type to 2, the quality to 3 and the time to 4. Column 0 is the item's own text, from
            // which TagPath builds the path.
            m_tree.InsertColumn(0, OpcString(585), -1, 500);
            m_tree.InsertColumn(1, OpcString(412), -1, 80);
            m_tree.InsertColumn(2, OpcString(415), -1, 100);
            m_tree.InsertColumn(3, OpcString(413), -1, 140);
            m_tree.InsertColumn(4, OpcString(414), -1, 140);
            m_tree.SetExtendedStyle(0, TLS_EX_GRIDLINES | TLS_EX_CELLSELECT);
            const QScreen* screen = QApplication::primaryScreen();
            // Sizes are given for 96 dpi and scaled, with 0.5 added to round to the nearest pixel.
            // At 120 dpi the 20 pixel row becomes 25 and the 16 pixel icon 20. Without a screen
            // the factor is 1.
            const double dpiY = screen ? screen->logicalDotsPerInchY() : 96.0;
            const double dpiX = screen ? screen->logicalDotsPerInchX() : 96.0;
            m_tree.SetItemHeight(int(20 * dpiY / 96.0 + 0.5));
            const int size = int(16 * dpiX / 96.0 + 0.5);
            m_images = ImageList_Create(size, size, ILC_COLOR32, 3, 0);
            // The order of adding sets the image indexes: computer 0, folder 1, file 2. The image
            // of an item also tells its kind, since ImageOf is compared with kServerImage and
            // kTagImage, so a change of order changes more than the looks.
            for (QStyle::StandardPixmap p : {QStyle::SP_ComputerIcon, QStyle::SP_DirIcon, QStyle::SP_FileIcon})
                ImageList_Add(m_images, standardIcon(p).pixmap(size, size));
            m_tree.SetImageList(m_images, 0);
        }
    }
    resize(1060, 680);
    hide();
}

COPCTagsTreeListDlg::~COPCTagsTreeListDlg() {
    // First, while the tree still exists: the items go, then the roots their data points to.
    Clear();
    if (m_body) {
        // Cut before the windows are destroyed, so messages sent by the destruction don't come
        // back into bodyProc of a dialog that is going away.
        m_body->dialog = nullptr;
        m_tree.DestroyWindow();
        m_body->destroy();
    }
    // After the tree, which uses the list while it lives.
    if (m_images) ImageList_Destroy(m_images);
}

HWND COPCTagsTreeListDlg::bodyWindow() const { return m_body ? m_body->hwnd() : 0; }

LRESULT COPCTagsTreeListDlg::bodyProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_SIZE:
        // Keeps the tree filling the body. A size message can arrive while the body is being
        // created, before there is a tree, hence the test of the handle.
        if (m_tree.GetSafeHwnd()) MoveWindow(m_tree.GetSafeHwnd(), 0, 0, LOWORD(l), HIWORD(l));
        return 0;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(l);
        // The id is checked before the pointer is read as a tree notice; a notice from another
        // control needn't have that layout.
        if (!hdr || hdr->idFrom != UINT_PTR(kTreeId)) break;
        const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(l);
        if (hdr->code == TVN_ITEMEXPANDINGW) {
            OnItemExpanding(nm->itemNew.hItem, nm->action);
            return 0;   // the expansion is always allowed
        }
        if (hdr->code == NM_RCLICK) {
            OnRightClick(nm->itemNew.hItem);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    // The qualified name is needed: a plain virtual call would reach Body::windowProc, which
    // forwards here again without end.
    return m_body->Window::windowProc(msg, w, l);
}

// Finds the server record behind an item at whatever depth, since insertChild stores the same root
// pointer in the whole branch. The stored pointer is compared with the live roots and not
// followed, so null comes back for one that no longer belongs to m_roots.
COPCTagsTreeListDlg::Root* COPCTagsTreeListDlg::RootOf(HTREEITEM item) const {
    if (!item) return nullptr;
    auto* root = reinterpret_cast<Root*>(m_tree.GetItemData(item));
    for (const auto& r : m_roots)
        if (r.get() == root) return root;
    return nullptr;
}

// Returns -1 for no item or a failed query. That is below kTagImage, so the callers that look for
// tags turn it away without a test of its own.
int COPCTagsTreeListDlg::ImageOf(HTREEITEM item) const {
    if (!item) return -1;
    TVITEMW tv;
    tv.mask = TVIF_IMAGE;
    tv.hItem = item;
    return m_tree.Send(TVM_GETITEMW, 0, LPARAM(&tv)) ? tv.iImage : -1;
}

// Walks up from the item and stops before the top one, whose text is the server's title and no
// part of the path. Speed under Pump under Plant gives "Plant.Pump.Speed"; a server item gives an
// empty path, which browses from the root of the address space.
QString COPCTagsTreeListDlg::TagPath(HTREEITEM item) const {
    QStringList names;
    for (HTREEITEM at = item; at && m_tree.GetParentItem(at); at = m_tree.GetParentItem(at))
        names.prepend(m_tree.GetItemText(at));
    return names.join(u'.');
}

HTREEITEM COPCTagsTreeListDlg::insertChild(HTREEITEM parent, const QString& text, int image, bool children, Root* root) {
    TVINSERTSTRUCTW ins;
    // pszText takes a pointer to a string that isn't const. The copy provides one and outlives the
    // Send call.
    QString copy = text;
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
    ins.item.pszText = &copy;
    ins.item.iImage = image;
    ins.item.iSelectedImage = image;
    // Says whether the item shows an expand mark, though it has no children yet. OnItemExpanding
    // reads them from the server when the user opens it.
    ins.item.cChildren = children ? 1 : 0;
    ins.item.lParam = LPARAM(root);
    return HTREEITEM(m_tree.Send(TVM_INSERTITEMW, 0, LPARAM(&ins)));
}

HTREEITEM COPCTagsTreeListDlg::AddRoot(const Root& root) {
    // The root is copied to its own allocation because tree items keep its address; growing
    // m_roots then moves the pointer and not the record.
    m_roots.push_back(std::make_unique<Root>(root));
    Root* r = m_roots.back().get();
    return insertChild(TVI_ROOT, r->progId + QStringLiteral(" (") + r->computer + QLatin1Char(')'), kServerImage, true, r);
}

// Items go before the roots, so no item is left pointing at a freed record.
void COPCTagsTreeListDlg::Clear() {
    if (m_tree.GetSafeHwnd()) m_tree.DeleteAllItems();
    m_roots.clear();
}

void COPCTagsTreeListDlg::OnConnect() {
    COPCConnectDlg dialog(m_client, this);
    if (ExecModalDialog(dialog, bodyWindow()) != QDialog::Accepted) return;
    const std::int32_t h = dialog.computerIndex(), g = dialog.serverIndex();
    if (h < 0 && g < 0) return;
    OpcHostTable& table = m_client.table();
    if (h < 0 || std::size_t(h) >= table.size()) return;
    Root root;
    root.computerIndex = h;
    root.serverIndex = g;
    // Remembered with the indexes: after the table is emptied and filled again, the same numbers
    // can name another server, and OnDisconnect compares the generations before it uses them.
    root.generation = m_client.tableGeneration();
    root.computer = table[std::size_t(h)]->host;
    {
        std::lock_guard lock(table[std::size_t(h)]->lock);
        if (g >= 0 && std::size_t(g) < table[std::size_t(h)]->groups.size())
            root.progId = table[std::size_t(h)]->groups[std::size_t(g)]->serverName;
    }
    // The root shares ownership of the connection, so browsing doesn't depend on the group record
    // keeping it.
    root.connection = m_client.connectionOf(*table[std::size_t(h)], g);
    AddRoot(root);
}

// Works on a server item at the top of the tree and ignores tags and branches. The group record is
// disconnected first if it is still the same one, then the tree item goes, and the root's own
// reference last.
void COPCTagsTreeListDlg::OnDisconnect() {
    const HTREEITEM item = m_tree.GetSelectedItem();
    if (!item || ImageOf(item) != kServerImage) return;
    Root* root = RootOf(item);
    if (root && !m_tree.GetParentItem(item)) {
        OpcHostTable& table = m_client.table();
        // Indexes from before the last emptying of the table name other records now.
        if (root->generation == m_client.tableGeneration() && root->computerIndex >= 0 &&
            std::size_t(root->computerIndex) < table.size()) {
            OpcServerInfo& host = *table[std::size_t(root->computerIndex)];
            bool inside;
            {
                // The index is checked under the lock, which is let go before DisconnectOpcServer
                // because that call goes into the server. The index stays valid in between, since
                // group records are marked as removed and not erased.
                std::lock_guard lock(host.lock);
                inside = root->serverIndex >= 0 && std::size_t(root->serverIndex) < host.groups.size();
            }
            if (inside) {
                m_client.DisconnectOpcServer(host, root->serverIndex);
                // The record stays as given up: the indexes of the others keep their records.
                std::lock_guard lock(host.lock);
                host.groups[std::size_t(root->serverIndex)]->removed = true;
            }
        }
    }
    m_tree.DeleteItem(item);
    if (root) {
        // The connection is moved out before the root is erased, so it outlives the record and is
        // let go in the next call. After the erase, root must not be used.
        std::shared_ptr<OpcDaConnection> gone = std::move(root->connection);
        std::erase_if(m_roots, [&](const std::unique_ptr<Root>& r) { return r.get() == root; });
        ReleaseOpcDaConnection(gone);
    }
}

void COPCTagsTreeListDlg::OnPing() {
    CRpcPingDlg dialog(m_client, this);
    ExecModalDialog(dialog, bodyWindow());
}

void COPCTagsTreeListDlg::fillColumns(HTREEITEM item, IOPCItemProperties* properties, const QString& itemId) {
    if (!properties) return;
    std::vector<Variant> data;
    std::vector<HRESULT> errors;
    // The answers come back in the order asked, so index 1 is the value, 2 the quality and 3 the
    // time. Both lists must have four entries before they are indexed.
    if (properties->GetItemProperties(itemId, {OPC_PROP_CDT, OPC_PROP_VALUE, OPC_PROP_QUALITY, OPC_PROP_TIME}, &data,
                                      &errors) != S_OK ||
        data.size() != 4 || errors.size() != 4)
        return;
    // The type column comes from the variant that holds the value. An error on one property leaves
    // its own columns empty and doesn't stop the others.
    if (SUCCEEDED(errors[1])) {
        const auto [type, text] = typeAndText(data[1]);
        m_tree.SetItemText(item, type, 2);
        m_tree.SetItemText(item, text, 1);
    }
    if (SUCCEEDED(errors[2])) m_tree.SetItemText(item, qualityText(data[2].toInt(-1)), 3);
    if (SUCCEEDED(errors[3])) {
        Variant date;
        // The server may deliver the time in another variant type, so it is converted to a date
        // first; a failure shows the same text as an impossible date.
        const bool ok = SUCCEEDED(VariantChangeType(&date, data[3], 0, VT_DATE));
        m_tree.SetItemText(item, ok ? timeText(date.date()) : QStringLiteral("Invalid DateTime"), 4);
    }
}

void COPCTagsTreeListDlg::OnItemExpanding(HTREEITEM item, UINT action) {
    // Children are read once, at the first expansion: an item that already has some is left as it
    // is, so opening it again adds no duplicates. Collapsing does nothing here.
    if ((action & TVE_ACTIONMASK) != TVE_EXPAND || !item || m_tree.GetChildItem(item)) return;
    Root* root = RootOf(item);
    if (!root || !root->connection || !root->connection->server) return;
    m_expanding = item;
    // The root's own reference keeps the server while the browse lasts.
    const ComPtr<IOPCServer> server = root->connection->server;
    ComPtr<IOPCBrowseServerAddressSpace> browse;
    ComPtr<IOPCItemProperties> properties;
    QueryInterface(server, &browse);
    // Optional, unlike the browse interface: without it fillColumns returns at once, so names
    // appear with empty columns and no branch is taken for a tag.
    QueryInterface(server, &properties);
    if (!browse) return;
    const QString path = TagPath(item);
    // Collects the names of one kind at the current browse position, one per call. It ends at the
    // first answer other than S_OK with one name, or at the kMaxBrowseNames limit, which bounds an
    // enumerator that never ends. A failed browse gives an empty list.
    auto names = [&](OPCBROWSETYPE type) {
        std::vector<QString> out;
        ComPtr<IEnumString> e;
        if (FAILED(browse->BrowseOPCItemIDs(type, QString(), VT_EMPTY, 0, &e)) || !e) return out;
        std::vector<QString> one;
        while (out.size() < std::size_t(kMaxBrowseNames) && e->Next(1, &one) == S_OK && one.size() == 1)
            out.push_back(one[0]);
        return out;
    };
    // The position is state inside the server's browser, and both the enumeration and GetItemID
    // work relative to it. It therefore has to be set before either; browsing from a wrong
    // position would list another branch's names under this item.
    if (FAILED(browse->ChangeBrowsePosition(OPC_BROWSE_TO, path))) return;
    for (const QString& name : names(OPC_BRANCH)) {
        QString id;
        if (FAILED(browse->GetItemID(name, &id))) continue;
        std::vector<Variant> data;
        std::vector<HRESULT> errors;
        // A branch that is an item too (its data type can be read) shows as a tag.
        const bool isItem = properties && properties->GetItemProperties(id, {OPC_PROP_CDT}, &data, &errors) == S_OK &&
                            errors.size() == 1 && SUCCEEDED(errors[0]);
        // The mark is set even if the branch is also a tag, because it may have items below it.
        // The leaves further down get none.
        const HTREEITEM child = insertChild(item, name, isItem ? kTagImage : kBranchImage, true, root);
        if (isItem) fillColumns(child, properties.get(), id);
    }
    // Set again so that the leaves are read from this item's position, whatever the calls for the
    // branches did to it.
    if (FAILED(browse->ChangeBrowsePosition(OPC_BROWSE_TO, path))) return;
    for (const QString& name : names(OPC_LEAF)) {
        QString id;
        if (FAILED(browse->GetItemID(name, &id))) continue;
        const HTREEITEM child = insertChild(item, name, kTagImage, false, root);
        fillColumns(child, properties.get(), id);
    }
    m_expanding = 0;
}

void COPCTagsTreeListDlg::OnRightClick(HTREEITEM item) {
    // The menu is for tags: servers, branches and a failed image query (-1) all lie below
    // kTagImage.
    if (!item || ImageOf(item) < kTagImage) return;
    // The commands take their item from the tree's selection and not from the click, so the
    // clicked item is selected before the menu opens.
    m_tree.SelectItem(item);
    Menu menu;
    menu.append(MF_STRING, ID_ADD_TAG, OpcString(586));
    menu.append(MF_STRING, ID_CHANGE_TAG, OpcString(587));
    const QPoint at = GetCursorPos();
    // With TPM_RETURNCMD the choice is the return value and no command message is sent. A menu
    // closed without a choice gives 0, which matches neither command.
    const UINT command = UINT(TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x(), at.y(), bodyWindow()));
    if (command == ID_ADD_TAG) OnAddTag();
    else if (command == ID_CHANGE_TAG) OnChangeTag();
}

// Writes the selected tag's path, server and computer into the component at this index. OnAddTag
// and OnChangeTag both end here, so a new pin and a rebound one get the same properties.
void COPCTagsTreeListDlg::bindPin(std::int32_t index) {
    CCommon& c = m_frame.common();
    const HTREEITEM item = m_tree.GetSelectedItem();
    Root* root = RootOf(item);
    if (!root || index < 0 || std::size_t(index) >= c.m_components.size()) return;
    m_computerText = root->computer;
    m_serverText = root->progId;
    const QString path = TagPath(item);
    ComponentInfo& r = c.m_components[std::size_t(index)];
    // The properties are put into the live control, so without one nothing in the component or the
    // project changes.
    Control* w = c.GetLiveComponentWnd(index);
    if (!w) return;
    // The caption is kept in the record and in the control; both are set to the path so they
    // agree.
    r.caption = path;
    putProperty(w, DISPID_KUV_CAPTION, path);
    putProperty(w, 9, path);
    putProperty(w, 10, m_serverText);
    putProperty(w, 12, m_computerText);
    c.SetModified(true);
}

// Places a new pin through the same pending insertion the views use, then binds it. Without a
// library entry for the pin or an active page it does nothing.
void COPCTagsTreeListDlg::OnAddTag() {
    CCommon& c = m_frame.common();
    const HTREEITEM item = m_tree.GetSelectedItem();
    if (!RootOf(item) || ImageOf(item) < kTagImage) return;
    const LibraryComponentInfo* entry = nullptr;
    for (const LibraryComponentInfo& e : c.m_libraryItems)
        if (e.progId == QLatin1String(kTagPinProgId)) entry = &e;
    if (!entry) return;
    CChildFrame* page = m_frame.pageFrame(m_frame.activePage());
    if (!page) return;
    const PageInfo* info = page->page();
    // The pin goes into the view the page is showing; without page information the design view is
    // taken.
    CBasic* view = info && info->showsOperate() ? static_cast<CBasic*>(page->operate()) : static_cast<CBasic*>(page->design());
    if (!view) return;
    c.m_pendingInsert = *entry;
    c.m_bInsertPending = true;
    // The count tells whether the placement worked: from 5 components to 6 means the new one is at
    // index 5, the last. An unchanged count means nothing was placed, and binding would hit some
    // other component.
    const std::size_t before = c.m_components.size();
    view->PlacePendingComponent(0, 0);
    if (c.m_components.size() == before) return;
    bindPin(std::int32_t(c.m_components.size()) - 1);
}

void COPCTagsTreeListDlg::OnChangeTag() {
    CCommon& c = m_frame.common();
    const HTREEITEM item = m_tree.GetSelectedItem();
    // Needs a tag selected in the tree and a component selected in the project. With several
    // components selected, the first one is rebound.
    if (!RootOf(item) || ImageOf(item) < kTagImage || c.m_selection.empty()) return;
    const std::int32_t index = std::int32_t(c.m_selection.front());
    if (index < 0 || std::size_t(index) >= c.m_components.size() ||
        c.m_components[std::size_t(index)].progId != QLatin1String(kTagPinProgId))
        return;
    bindPin(index);
}

} // namespace kuv
