#include "vaxoqml.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the generated functions, which live in the global namespace.
static void initVaxoQmlResources()
{
    // The name of the QML resource file itself: the quick compiler's loader answers to it, which
    // registers the compiled pages with the engine and then the resources left to serve as files
    // (qmldir, and the sources the engine checks for). Initialising the filtered resource alone
    // would leave the loader out of the link and the engine compiling the sources at run time.
    Q_INIT_RESOURCE(vaxo_qml);
    Q_INIT_RESOURCE(vaxo_assets);
}

namespace Vaxon {

void initQmlResources()
{
    static const bool done = (initVaxoQmlResources(), true);
    Q_UNUSED(done);
}

} // namespace Vaxon
