#pragma once

namespace Vaxon {

// Registers the compiled pages and the assets (fonts, flags, pictures, translations) of the
// static library vaxo-qml with the resource system. A static library's resources are linked
// only when something refers to them, so a program calls this once, before it loads
// qrc:/qml/main.qml or a translation; further calls do nothing.
void initQmlResources();

} // namespace Vaxon
