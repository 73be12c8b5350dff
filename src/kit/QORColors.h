#pragma once

#include "kit/Appearance.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The palette every view draws with. A light/dark entry is resolved at the moment it is asked
// for, from the application's current appearance, and handed out as a fixed colour; a view that
// must follow a change of appearance asks again. Nothing is cached. An invalid QColor stands for
// an absent colour. Main thread.
class QORColors {
public:
    QORColors() = delete;

    // Bits above 23 are ignored; each byte is divided by 255.
    static QColor colorWithHex(quint32 value, double alpha);
    // The colour in the sRGB space; an absent colour gives the clear colour.
    static QColor concreteColor(const QColor& color);
    // The dark side when the application is dark, else the light side; an absent side takes the
    // other, two absent sides give the clear colour.
    static QColor dynamicColorWithLight(const QColor& light, const QColor& dark);
    static QColor dynamicColorWithLightHex(quint32 lightHex, quint32 darkHex, double alpha);
    // An absent appearance means the application's.
    static bool isDarkAppearance(std::optional<qor::AppearanceKind> appearance);
    // Runs the block under the appearance. Palette pairs still take their side from the
    // application's appearance inside it. An empty block does nothing.
    static void performWithAppearance(std::optional<qor::AppearanceKind> appearance,
                                      const std::function<void()>& block);

    // A track, grid line, tile or fill colour as drawn on a card of the given background: in the
    // dark appearance, an opaque colour equal to that background (zinc100 and zinc900 on
    // cardBackground are both #27272a) becomes #3f3f46, so it stays visible; every other colour,
    // and every colour in the light appearance, stays as it is. An invalid card colour changes
    // nothing.
    static QColor colorAgainstCard(const QColor& color, const QColor& cardBackground);

    // The palette entry of that name ("blue500", "cardBackground", ...), resolved now; an
    // invalid colour for a name the palette does not have.
    static QColor colorNamed(const QString& name);

    static QColor zinc50();
    static QColor zinc100();
    static QColor zinc400();
    static QColor zinc500();
    static QColor zinc600();
    static QColor zinc700();
    static QColor zinc800();
    static QColor zinc900();

    static QColor blue500();
    static QColor blue600();
    static QColor emerald500();
    static QColor emerald700();
    static QColor orange500();
    static QColor fuchsia500();
    static QColor indigo500();
    static QColor indigo600();
    static QColor indigo700();
    static QColor violet600();
    static QColor rose500();
    static QColor rose600();
    static QColor sky500();
    static QColor amber500();
    static QColor purple500();

    static QColor sidebarBackground();
    static QColor mainBackgroundTop();
    static QColor mainBackgroundBottom();
    static QColor cardBackground();
    static QColor elevatedCardBackground();
    static QColor borderColor();
    static QColor searchFieldBackground();
    static QColor selectedNavBackground();
    static QColor secondaryButtonBackground();
    static QColor secondaryButtonBorder();
    static QColor hoverOverlay();
    static QColor toolbarBackground();
    static QColor selectionHighlightBackground();
    static QColor successHighlightBackground();
    static QColor badgeSuccessBackground();
    static QColor iconWellOrangeBackground();
    static QColor iconWellBlueBackground();
    static QColor filterChipBackground();

    // Colour lists in drawing order; the gradient views draw only the first and the last.
    static QList<QColor> indigoFuchsiaGradient();
    static QList<QColor> indigoVioletFuchsiaGradient();
    static QList<QColor> emeraldTealGradient();
    static QList<QColor> orangeRedGradient();
    static QList<QColor> previewPlaceholderGradient();
};
