#include "app/renderingbackend.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace Vaxon {

bool prepareRendering()
{
    const QByteArray sceneDevice = qgetenv("QMLSCENE_DEVICE");
    const QByteArray requested = sceneDevice.isEmpty() ? qgetenv("QT_QUICK_BACKEND") : sceneDevice;
    if (requested == "opengl") {
        // Qt 5 knows its OpenGL renderer by no name: it is the one it takes when none is asked
        // for, and an unknown name costs a warning about missing plugins before it falls back.
        qunsetenv("QMLSCENE_DEVICE");
        qunsetenv("QT_QUICK_BACKEND");
        return false;
    }
    if (!requested.isEmpty() && requested != "software")
        return false;
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    // A top-level widget that may hold a GL-drawn child gets a window able to do both, and
    // choosing its visual loads the OpenGL driver even when nothing is ever drawn with it.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    return true;
}

} // namespace Vaxon
