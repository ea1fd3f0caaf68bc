#pragma once
// The frame's four docking panes: the component library (ClassView.h), the
// project tree (ProjectView.h), the watch pane and the property pane.
#include "ClassView.h"
#include "FramePane.h"
#include "ProjectView.h"
#include "WatchView.h"

namespace kuv {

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
