/*
 * Keeps the chosen light or dark kind and pushes it to the whole application as a style and a
 * palette. A change is stored first, then applied, then announced, so a slot on changed() already
 * sees the new kind and palette.
 */
#include "kit/Appearance.h"

#include "kit/KitStyle.h"

#include <QApplication>

namespace qor {

Appearance& Appearance::shared() {
    // Created on first use and never deleted, so it stays valid for code that runs during
    // shutdown.
    static Appearance* const instance = new Appearance;
    return *instance;
}

void Appearance::setAppearance(AppearanceKind kind) {
    if (kind == current_) {
        return;
    }
    current_ = kind;
    apply();
    emit changed();
}

void Appearance::apply() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a QApplication nothing is applied, but current_ keeps the choice for a later
    // apply().
    if (app == nullptr) {
        return;
    }
    // QApplication takes ownership of the style and deletes the one set before, so each call needs
    // a new object.
    QApplication::setStyle(new KitStyle);
    QApplication::setPalette(paletteFor(current_));
}

QPalette Appearance::paletteFor(AppearanceKind kind) {
    const bool dark = kind == AppearanceKind::Dark;
    const QColor window = dark ? QColor(0x1c1c1e) : QColor(0xfafafa);
    const QColor base = dark ? QColor(0x27272a) : QColor(0xffffff);
    const QColor text = dark ? QColor(0xf4f4f5) : QColor(0x27272a);
    const QColor button = dark ? QColor(0x303035) : QColor(0xffffff);
    const QColor muted = dark ? QColor(0x71717a) : QColor(0xa1a1aa);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, dark ? QColor(0x303035) : QColor(0xf4f4f5));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, muted);
    palette.setColor(QPalette::Highlight, QColor(0x3b82f6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x3b82f6));
    palette.setColor(QPalette::Mid, dark ? QColor(0x52525b) : QColor(0xe4e4e7));
    // The two-argument setColor writes every colour group, so these disabled colours must come
    // after it or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    palette.setColor(QPalette::Disabled, QPalette::Text, muted);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
    return palette;
}

void Appearance::resetForTesting() {
    current_ = AppearanceKind::Light;
    apply();
}

} // namespace qor
