#pragma once

#include <QImage>
#include <QString>

namespace qor::kit {

// Registers the kit's compiled-in resources (the symbol font and the application icon) once per
// process. Safe from any thread; every resource user calls it first.
void ensureResources();

// The family of the symbol font, registered with the font database on first use; empty when the
// font could not be registered. Needs a QGuiApplication. Main thread.
QString symbolFontFamily();

// The application icon artwork (resource "riredivazuze"); a null image when it is missing.
QImage applicationIconArtwork();

} // namespace qor::kit
