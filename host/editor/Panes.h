#pragma once
// The frame's four docking panes. Each is a QDockWidget with the pane's
// caption, control id and a stable object name (the saved docking state
// finds a pane by it; the library and project panes share control id 134).
// The panes' contents come with the editor's library, project tree, watch and
// property views; here they are the slots the frame lays out.
#include <QDockWidget>

namespace kuv {

class CFramePane : public QDockWidget {
public:
    CFramePane(int captionId, int controlId, const QString& objectName, QWidget* parent);
    int controlId() const { return m_controlId; }
    // Shows the pane where it was docked last; allows docking on any side.
    void ShowPane();
    void HidePane();
    // Shown (also when it waits behind another pane's tab), not closed.
    bool IsPaneVisible() const { return !isHidden(); }

private:
    int m_controlId;
};

// "Перечень компонентов ВП": the component library.
class CClassView : public CFramePane {
public:
    explicit CClassView(QWidget* parent);
};

// "Компоненты в проекте": the components of the open project.
class CProjectView : public CFramePane {
public:
    explicit CProjectView(QWidget* parent);
    // Refills the tree from the library (message 1294).
    virtual void Refill();
    int refills() const { return m_refills; }

private:
    int m_refills = 0;
};

// "Окно отладки": watched values.
class CWatchView : public CFramePane {
public:
    explicit CWatchView(QWidget* parent);
    // Drops every watched item (the project closes).
    virtual void RemoveAll() {}
};

// "Настраиваемые свойства": the properties of the selection or of the active page.
class CPropertiesWnd : public CFramePane {
public:
    explicit CPropertiesWnd(QWidget* parent);
    enum class Shown { Nothing, Page, Selection };
    virtual void ShowPageProperties();
    virtual void UpdateSelection();
    Shown shown() const { return m_shown; }
    int updates() const { return m_updates; }
    // Whether the user's locale is "ru-RU".
    bool russianLocale() const { return m_russian; }

private:
    Shown m_shown = Shown::Nothing;
    int m_updates = 0;
    bool m_russian = false;
};

} // namespace kuv
