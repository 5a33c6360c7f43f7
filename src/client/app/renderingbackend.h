#pragma once

namespace Vaxon {

// With Qt Quick asked to draw in software (QMLSCENE_DEVICE, or when that is empty
// QT_QUICK_BACKEND, is "software": Qt's own order), keeps the program off OpenGL altogether:
// Qt Quick is told so itself and the window stays a plain raster window, so the OpenGL driver
// stack (tens of megabytes) is never loaded. Runs before the toolkit's application object
// exists. Returns whether software rendering is in use.
bool prepareRendering();

} // namespace Vaxon
