#pragma once
// The base of the frame's docking panes: a QDockWidget with the pane's caption,
// control id and a stable object name (the saved docking state finds a pane by
// it; the library and project panes share control id 134).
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

} // namespace kuv
