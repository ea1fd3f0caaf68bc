// The frame's docking panes.
#include "Panes.h"

#include <hostcore/HostStrings.h>

#include <QLocale>
#include <QMainWindow>
#include <QVBoxLayout>

namespace kuv {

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
    setAllowedAreas(Qt::AllDockWidgetAreas);
    show();
    raise();
}

void CFramePane::HidePane() { hide(); }

CPropertiesWnd::CPropertiesWnd(QWidget* parent)
    : CFramePane(IDS_PROPERTIES_PANE, 150, QStringLiteral("PropertiesWnd"), parent),
      m_russian(QLocale::system().name() == QLatin1String("ru_RU")) {}

void CPropertiesWnd::ShowPageProperties() {
    m_shown = Shown::Page;
    ++m_updates;
}

void CPropertiesWnd::UpdateSelection() {
    m_shown = Shown::Selection;
    ++m_updates;
}

} // namespace kuv
