// The frame's docking panes.
#include "Panes.h"

#include <hostcore/HostStrings.h>

#include <QLocale>
#include <QMainWindow>
#include <QVBoxLayout>

namespace kuv {

// Builds a dock pane whose body is an empty widget with a vertical layout, filled with the
// palette's Base colour. A derived pane puts its own widgets into that layout, as the property
// pane does through widget()->layout().
CFramePane::CFramePane(int captionId, int controlId, const QString& objectName, QWidget* parent)
    : QDockWidget(LoadTranslatedString(captionId), parent), m_controlId(controlId) {
    setObjectName(objectName);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    auto* body = new QWidget(this);
    body->setObjectName(objectName + QStringLiteral("Body"));
    body->setMinimumSize(120, 80);
    body->setAutoFillBackground(true);
    QPalette pal = body->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    body->setPalette(pal);
    new QVBoxLayout(body);
    setWidget(body);
}

void CFramePane::ShowPane() {
    // Lifts any limit put on the dock areas since construction before the pane is shown.
    setAllowedAreas(Qt::AllDockWidgetAreas);
    show();
    raise();
}

void CFramePane::HidePane() { hide(); }

} // namespace kuv
