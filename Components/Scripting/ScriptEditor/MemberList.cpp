/*
 * Implements two popups: a list of an object's members to choose from, and a timed hint window.
 * The list is filled from type information, then placed and shown in a separate step; it reports
 * the outcome through onChosen or onDismissed and hides itself before calling either. The hint
 * window sizes itself to its text and closes when its single-shot timer runs out. Pressing the
 * mouse on it starts the time again, and dragging moves it.
 */
#include "MemberList.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kuv {
namespace {

// The four item pictures: property read, property write, method, other.
QIcon memberIcon(int image) {
    static const QColor colours[] = {QColor(0, 120, 200), QColor(200, 120, 0), QColor(140, 0, 160), QColor(110, 110, 110)};
    static const char letters[] = {'R', 'W', 'M', '?'};
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The MemberImage value is the index into both arrays; a value outside 0 to 3 is clamped to
    // the nearest end.
    const int i = std::clamp(image, 0, 3);
    p.setBrush(colours[i]);
    p.setPen(Qt::NoPen);
    if (i == MemberMethod) {
        const QPoint diamond[] = {{8, 1}, {15, 8}, {8, 15}, {1, 8}};
        p.drawPolygon(diamond, 4);
    } else {
        p.drawRoundedRect(QRectF(1, 2, 14, 12), 2, 2);
    }
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(QLatin1Char(letters[i])));
    return QIcon(pm);
}

} // namespace

CHelper::CHelper(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("MemberList"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("MemberTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setToolTip(QStringLiteral("Справочная информация по вызову функций, доступных через интерфейс Dispatch"));
    layout->addWidget(m_tree);
    m_tree->installEventFilter(this);
    QObject::connect(m_tree, &QTreeWidget::currentItemChanged, m_tree, [this](QTreeWidgetItem* item) {
        // The item is null when the tree loses its current item, as when it is cleared.
        if (item) m_tree->setToolTip(Description(item->text(0)));
    });
    QObject::connect(m_tree, &QTreeWidget::itemDoubleClicked, m_tree, [this] { choose(); });
    hide();
}

bool CHelper::Fill(const TypeInfo* info) {
    m_tree->clear();
    m_members.clear();
    if (!info) return false;
    // m_members has to be filled before setCurrentItem below, whose signal looks the description
    // up in it. It keeps type-information order, while the tree is sorted by name.
    m_members = memberInfo(*info);
    for (const MemberInfo& m : m_members) {
        auto* item = new QTreeWidgetItem(m_tree, QStringList(m.name));
        item->setIcon(0, memberIcon(m.image));
        item->setData(0, Qt::UserRole, m.image);
    }
    m_tree->sortItems(0, Qt::AscendingOrder);
    if (m_tree->topLevelItemCount() > 0) m_tree->setCurrentItem(m_tree->topLevelItem(0));
    return m_tree->topLevelItemCount() > 0;
}

void CHelper::ShowAt(QPoint topLeft) {
    setGeometry(QRect(topLeft, QSize(280, 160)));
    raise();
    show();
}

void CHelper::Hide() { hide(); }

QString CHelper::Description(const QString& name) const {
    // The first match wins: a read and a write accessor with the same name both show the text of
    // whichever comes first in m_members.
    for (const MemberInfo& m : m_members)
        if (m.name == name) return m.description;
    return {};
}

void CHelper::choose() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return;
    // The name is copied before the callback runs, because the callback may refill the tree and so
    // delete the item.
    const QString name = item->text(0);
    hide();
    if (onChosen) onChosen(name);
}

bool CHelper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Space) {
            choose();
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            hide();
            if (onDismissed) onDismissed();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

CLabel::CLabel(QWidget* parent) : QLabel(QStringLiteral("Метка"), parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xEB, 0xEB, 0xEB));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setContentsMargins(4, 2, 4, 2);
}

CHintDialog::CHintDialog(QWidget* parent) : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("HintWindow"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x00, 0x91, 0x00));
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    m_label = new CLabel(this);
    QFont f(QStringLiteral("Curier"));
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    m_label->setFont(f);
    layout->addWidget(m_label);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { OnDisplayTimer(); });
    setMouseTracking(true);
    m_label->setMouseTracking(true);
    // Lets presses and moves over the text reach the window itself, where dragging is handled.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void CHintDialog::ShowHint(const QString& text, int lines, QPoint caretScreen) {
    m_label->setText(text);
    // 22 pixels a line, more when the text wraps to more lines than the entry says.
    const int needed = m_label->heightForWidth(390 - 10) + 10;
    // The height is the larger of two figures: 22 pixels a line, with the count held to 1 to 40,
    // and the measured text height, held to 600. For 3 lines that measure 90 pixels, max(66, 90)
    // gives 90.
    const QSize size(390, std::max(22 * std::clamp(lines, 1, 40), std::min(needed, 600)));
    QPoint at = caretScreen + QPoint(10, 10);
    if (const QScreen* screen = QGuiApplication::screenAt(caretScreen) ? QGuiApplication::screenAt(caretScreen)
                                                                        : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // At the right edge the hint flips to the left of the caret; at the bottom it is only
        // moved up until it fits.
        if (at.x() + size.width() > area.right()) at.setX(caretScreen.x() - 10 - size.width());
        if (at.y() + size.height() > area.bottom()) at.setY(area.bottom() - size.height());
    }
    setGeometry(QRect(at, size));
    setWindowOpacity(200.0 / 255.0);
    // A text of 40 characters stays for 5400 ms. The cap of 100000 characters keeps the product at
    // 13500000 or less, well within int.
    m_displayMs = int(std::min<qsizetype>(text.size(), 100000) * 135);
    m_timer.start(m_displayMs);
    show();
    raise();
}

void CHintDialog::Hide() {
    m_timer.stop();
    hide();
}

QString CHintDialog::text() const { return m_label->text(); }

void CHintDialog::mousePressEvent(QMouseEvent* event) {
    m_timer.start(m_displayMs);
    // The grab point relative to the window's corner; mouseMoveEvent subtracts it from the pointer
    // position to place the window.
    m_dragFrom = event->globalPosition().toPoint() - frameGeometry().topLeft();
    m_dragging = true;
}

void CHintDialog::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking delivers moves without a button too, so mere hovering makes the window more
    // solid, in steps up to 240/255. A move without the left button also ends a drag, since the
    // release itself is not handled.
    if (windowOpacity() < 240.0 / 255.0) setWindowOpacity(std::min(240.0 / 255.0, windowOpacity() + 10.0 / 255.0));
    if (m_dragging && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - m_dragFrom);
    else m_dragging = false;
}

} // namespace kuv
