#pragma once
// The member list that pops up after an object name and a point (a tree of the
// object's properties and methods from its type information), and the hint
// window that describes a known object name for a while.
#include "LibraryInfo.h"

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace kuv {

class CHelper : public QFrame {
public:
    explicit CHelper(QWidget* parent);

    // Fills the tree from the type information (sorted by name); false when it
    // has no member (the list stays hidden then).
    bool Fill(const TypeInfo* info);
    // Places the list (parent coordinates) and shows it.
    void ShowAt(QPoint topLeft);
    void Hide();
    QTreeWidget* tree() const { return m_tree; }
    const std::vector<MemberInfo>& members() const { return m_members; }
    // The description of a member name ("" when unknown).
    QString Description(const QString& name) const;

    // Called with the chosen name (Enter or Space on an item).
    std::function<void(const QString&)> onChosen;
    // Called when the list closes from the keyboard (Esc) and the text takes the focus again.
    std::function<void()> onDismissed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose();
    QTreeWidget* m_tree;
    std::vector<MemberInfo> m_members;
};

// CLabel: light grey, black text, word-wrapped.
class CLabel : public QLabel {
public:
    explicit CLabel(QWidget* parent);
};

struct HintEntry {
    QString name;
    QString heading;
    QString description;
    int lines = 1;
};

class CHintDialog : public QFrame {
public:
    explicit CHintDialog(QWidget* parent);

    // Shows the text near a screen point (below right, kept on the screen) for
    // its length x 135 ms.
    void ShowHint(const QString& text, int lines, QPoint caretScreen);
    void Hide();
    QString text() const;
    int displayTimeMs() const { return m_displayMs; }
    bool timerActive() const { return m_timer.isActive(); }
    // What the display timer does when it fires (hides the window).
    void OnDisplayTimer() { Hide(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    CLabel* m_label;
    QTimer m_timer;
    int m_displayMs = 0;
    QPoint m_dragFrom;
    bool m_dragging = false;
};

} // namespace kuv
