#include "vaxoqml.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the generated functions, which live in the global namespace.
static void initVaxoQmlResources()
{
    Q_INIT_RESOURCE(vaxo_qml_qmlcache);
}

namespace Vaxon {

void initQmlResources()
{
    static const bool done = (initVaxoQmlResources(), true);
    Q_UNUSED(done);
}

} // namespace Vaxon
