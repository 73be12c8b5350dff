#pragma once

#include "kit/QORSection.h"

class QWidget;

namespace qor::screens {

// The view a screen shows until it is built: the section's symbol and content title, centred.
// A new widget without a parent. Main thread.
QWidget* makeSectionPlaceholderView(QORSection section);

} // namespace qor::screens
