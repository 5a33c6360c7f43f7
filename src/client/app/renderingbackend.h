#pragma once

namespace Vaxon {

// Chooses how Qt Quick draws the pages, before the toolkit's application object exists. Unless
// the environment asks for another renderer (QMLSCENE_DEVICE, or when that is empty
// QT_QUICK_BACKEND: Qt's own order), the program draws in software and stays off OpenGL
// altogether: Qt Quick is told so itself and the window stays a plain raster window, so the
// OpenGL driver stack (tens of megabytes, and most of the start-up time on a machine without a
// graphics card) is never loaded. "opengl" asks for Qt's OpenGL renderer; any other name is
// left to Qt (its plugins). Returns whether software rendering is in use.
bool prepareRendering();

} // namespace Vaxon
