/*
 * The application's palette, as static functions that return plain QColor values. A colour with a
 * light and a dark variant goes through pair() to dynamicColorWithLight(), which reads the current
 * appearance and returns one of the two. The choice is made at the moment of the call and the
 * result does not change afterwards, so code that keeps a colour has to ask again after a change
 * of appearance. Accent colours skip that step and are the same in both appearances.
 */
#include "kit/QORColors.h"

#include <QHash>

namespace {

QColor hex(quint32 value, double alpha = 1.0) {
    return QORColors::colorWithHex(value, alpha);
}

// A grey of the given level, so level 0 is black: white(0.0, 0.08) is black at 8 percent.
QColor white(double level, double alpha) {
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

// For opaque pairs. Variants that need an alpha of their own go through the QColor overload, with
// hex() or white() for each side.
QColor pair(quint32 lightHex, quint32 darkHex) {
    return QORColors::dynamicColorWithLightHex(lightHex, darkHex, 1.0);
}

QColor pair(const QColor& light, const QColor& dark) {
    return QORColors::dynamicColorWithLight(light, dark);
}

} // namespace

QColor QORColors::colorWithHex(quint32 value, double alpha) {
    // Takes one byte and maps it to 0...1: for 0x3b82f6 the shift by 16 yields 0x3b, 59 / 255 or
    // about 0.23. Bits above the lowest 24 are ignored, so opacity comes from the alpha argument
    // alone.
    const auto channel = [value](int shift) { return float(((value >> shift) & 0xFF) / 255.0); };
    return QColor::fromRgbF(channel(16), channel(8), channel(0), float(alpha));
}

QColor QORColors::concreteColor(const QColor& color) {
    // An invalid colour becomes fully transparent, so painting with it leaves no mark where Qt
    // would otherwise use opaque black.
    if (!color.isValid()) {
        return QColor(Qt::transparent);
    }
    return color.toRgb();
}

QColor QORColors::dynamicColorWithLight(const QColor& light, const QColor& dark) {
    const QColor clear(Qt::transparent);
    // A missing variant is replaced by the other one, and by transparent when both are invalid, so
    // the result is a valid colour in either appearance.
    const QColor lightCandidate = light.isValid() ? light : (dark.isValid() ? dark : clear);
    const QColor darkCandidate = dark.isValid() ? dark : (light.isValid() ? light : clear);
    return concreteColor(isDarkAppearance(std::nullopt) ? darkCandidate : lightCandidate);
}

QColor QORColors::dynamicColorWithLightHex(quint32 lightHex, quint32 darkHex, double alpha) {
    return dynamicColorWithLight(colorWithHex(lightHex, alpha), colorWithHex(darkHex, alpha));
}

bool QORColors::isDarkAppearance(std::optional<qor::AppearanceKind> appearance) {
    // Without an argument the application's current appearance decides, which is how the palette
    // functions call it.
    const qor::AppearanceKind kind = appearance.value_or(qor::Appearance::shared().current());
    return kind == qor::AppearanceKind::Dark;
}

void QORColors::performWithAppearance(std::optional<qor::AppearanceKind>,
                                      const std::function<void()>& block) {
    // Our palette pairs resolve from the application's appearance, so running under another one
    // changes nothing they return; the block simply runs.
    if (block) {
        // Runs before the function returns, so a block may set members that the caller reads
        // straight afterwards. The check is needed because calling an empty std::function throws.
        block();
    }
}

// Keeps a track or tile visible on a card of the same colour. In the dark appearance zinc100() and
// cardBackground() are both 0x27272a, so zinc100 on a plain card would vanish and comes back as
// 0x3f3f46. The colour is returned untouched in the light appearance, when it is translucent or
// invalid, or when it differs from the card.
QColor QORColors::colorAgainstCard(const QColor& color, const QColor& cardBackground) {
    if (!isDarkAppearance(std::nullopt) || !color.isValid() || color.alpha() < 255 ||
        !cardBackground.isValid() || concreteColor(color).rgba() != concreteColor(cardBackground).rgba()) {
        return color;
    }
    return hex(0x3f3f46);
}

// In the zinc scale the number describes the light variant, where higher is darker. From zinc500
// to zinc800 the dark variant is the lighter one, so text in these shades stays readable on dark
// backgrounds.
QColor QORColors::zinc50() {
    return pair(0xfafafa, 0x18181b);
}
QColor QORColors::zinc100() {
    return pair(0xf4f4f5, 0x27272a);
}
QColor QORColors::zinc400() {
    return pair(0xa1a1aa, 0x71717a);
}
QColor QORColors::zinc500() {
    return pair(0x71717a, 0xa1a1aa);
}
// Shares its dark variant with zinc500, so the two differ in the light appearance only.
QColor QORColors::zinc600() {
    return pair(0x52525b, 0xa1a1aa);
}
QColor QORColors::zinc700() {
    return pair(0x3f3f46, 0xd4d4d8);
}
QColor QORColors::zinc800() {
    return pair(0x27272a, 0xf4f4f5);
}
// Unlike zinc800 this stays dark in both appearances, and its dark variant equals the dark card
// background, so it does not suit text there.
QColor QORColors::zinc900() {
    return pair(0x18181b, 0x27272a);
}

// From here to purple500() each accent is one fixed opaque value, independent of the appearance.
QColor QORColors::blue500() {
    return hex(0x3b82f6);
}
QColor QORColors::blue600() {
    return hex(0x2563eb);
}
QColor QORColors::emerald500() {
    return hex(0x10b981);
}
QColor QORColors::emerald700() {
    return hex(0x047857);
}
QColor QORColors::orange500() {
    return hex(0xf97316);
}
QColor QORColors::fuchsia500() {
    return hex(0xd946ef);
}
QColor QORColors::indigo500() {
    return hex(0x6366f1);
}
QColor QORColors::indigo600() {
    return hex(0x4f46e5);
}
QColor QORColors::indigo700() {
    return hex(0x4338ca);
}
QColor QORColors::violet600() {
    return hex(0x7c3aed);
}
QColor QORColors::rose500() {
    return hex(0xf43f5e);
}
QColor QORColors::rose600() {
    return hex(0xe11d48);
}
QColor QORColors::sky500() {
    return hex(0x0ea5e9);
}
QColor QORColors::amber500() {
    return hex(0xf59e0b);
}
QColor QORColors::purple500() {
    return hex(0xa855f7);
}

// Translucent in both appearances, so whatever is painted beneath shows through.
QColor QORColors::sidebarBackground() {
    return pair(hex(0xececec, 0.70), hex(0x1c1c1e, 0.72));
}
QColor QORColors::mainBackgroundTop() {
    return pair(QColor(Qt::white), hex(0x1c1c1e));
}
QColor QORColors::mainBackgroundBottom() {
    return pair(hex(0xfafafa), hex(0x111113));
}
// Opaque in both appearances. The dark value is the one colorAgainstCard() guards against; if it
// changes, check which zinc shades now coincide with it.
QColor QORColors::cardBackground() {
    return pair(QColor(Qt::white), hex(0x27272a));
}
QColor QORColors::elevatedCardBackground() {
    return pair(white(1.0, 0.82), hex(0x303035, 0.88));
}
// A thin layer of black or white instead of a fixed grey, so the border stands out from whatever
// background it is drawn over.
QColor QORColors::borderColor() {
    return pair(white(0.0, 0.08), white(1.0, 0.10));
}
QColor QORColors::searchFieldBackground() {
    return pair(white(0.0, 0.05), white(1.0, 0.08));
}
QColor QORColors::selectedNavBackground() {
    return blue500();
}
QColor QORColors::secondaryButtonBackground() {
    return pair(QColor(Qt::white), hex(0x303035));
}
QColor QORColors::secondaryButtonBorder() {
    return pair(hex(0xe4e4e7), hex(0x52525b));
}
QColor QORColors::hoverOverlay() {
    return pair(white(0.0, 0.05), white(1.0, 0.08));
}
QColor QORColors::toolbarBackground() {
    return pair(white(1.0, 0.72), hex(0x1c1c1e, 0.88));
}
QColor QORColors::selectionHighlightBackground() {
    return pair(hex(0xeff6ff, 0.60), hex(0x1e3a8a, 0.35));
}
// The light variant is opaque and the dark one translucent, so in the dark appearance the result
// depends on the background. The badge, icon well and filter chip backgrounds below follow the
// same pattern.
QColor QORColors::successHighlightBackground() {
    return pair(hex(0xecfdf5), hex(0x064e3b, 0.45));
}
QColor QORColors::badgeSuccessBackground() {
    return pair(hex(0xd1fae5), hex(0x065f46, 0.55));
}
QColor QORColors::iconWellOrangeBackground() {
    return pair(hex(0xffedd5), hex(0x7c2d12, 0.45));
}
QColor QORColors::iconWellBlueBackground() {
    return pair(hex(0xdbeafe), hex(0x1e3a8a, 0.45));
}
QColor QORColors::filterChipBackground() {
    return pair(hex(0xeff6ff), hex(0x1e3a8a, 0.35));
}

QList<QColor> QORColors::indigoFuchsiaGradient() {
    return {indigo500(), fuchsia500()};
}
// QORGradientView blends only the first and last entries, so there the violet in the middle does
// not appear.
QList<QColor> QORColors::indigoVioletFuchsiaGradient() {
    return {indigo600(), violet600(), fuchsia500()};
}
QList<QColor> QORColors::emeraldTealGradient() {
    return {emerald500(), hex(0x0d9488)};
}
QList<QColor> QORColors::orangeRedGradient() {
    return {hex(0xfb923c), hex(0xef4444)};
}
// Built from zinc shades, so unlike the gradients above it depends on the appearance and has to be
// fetched again after a change.
QList<QColor> QORColors::previewPlaceholderGradient() {
    return {zinc100(), zinc400()};
}

QColor QORColors::colorNamed(const QString& name) {
    using Entry = QColor (*)();
    // Built once, on the first call. It holds functions and not colours, because stored colours
    // would stay in the appearance of that first call. A new palette colour can be found by name
    // only after it is entered here.
    static const QHash<QString, Entry> entries = {
        {QStringLiteral("zinc50"), &zinc50},
        {QStringLiteral("zinc100"), &zinc100},
        {QStringLiteral("zinc400"), &zinc400},
        {QStringLiteral("zinc500"), &zinc500},
        {QStringLiteral("zinc600"), &zinc600},
        {QStringLiteral("zinc700"), &zinc700},
        {QStringLiteral("zinc800"), &zinc800},
        {QStringLiteral("zinc900"), &zinc900},
        {QStringLiteral("blue500"), &blue500},
        {QStringLiteral("blue600"), &blue600},
        {QStringLiteral("emerald500"), &emerald500},
        {QStringLiteral("emerald700"), &emerald700},
        {QStringLiteral("orange500"), &orange500},
        {QStringLiteral("fuchsia500"), &fuchsia500},
        {QStringLiteral("indigo500"), &indigo500},
        {QStringLiteral("indigo600"), &indigo600},
        {QStringLiteral("indigo700"), &indigo700},
        {QStringLiteral("violet600"), &violet600},
        {QStringLiteral("rose500"), &rose500},
        {QStringLiteral("rose600"), &rose600},
        {QStringLiteral("sky500"), &sky500},
        {QStringLiteral("amber500"), &amber500},
        {QStringLiteral("purple500"), &purple500},
        {QStringLiteral("sidebarBackground"), &sidebarBackground},
        {QStringLiteral("mainBackgroundTop"), &mainBackgroundTop},
        {QStringLiteral("mainBackgroundBottom"), &mainBackgroundBottom},
        {QStringLiteral("cardBackground"), &cardBackground},
        {QStringLiteral("elevatedCardBackground"), &elevatedCardBackground},
        {QStringLiteral("borderColor"), &borderColor},
        {QStringLiteral("searchFieldBackground"), &searchFieldBackground},
        {QStringLiteral("selectedNavBackground"), &selectedNavBackground},
        {QStringLiteral("secondaryButtonBackground"), &secondaryButtonBackground},
        {QStringLiteral("secondaryButtonBorder"), &secondaryButtonBorder},
        {QStringLiteral("hoverOverlay"), &hoverOverlay},
        {QStringLiteral("toolbarBackground"), &toolbarBackground},
        {QStringLiteral("selectionHighlightBackground"), &selectionHighlightBackground},
        {QStringLiteral("successHighlightBackground"), &successHighlightBackground},
        {QStringLiteral("badgeSuccessBackground"), &badgeSuccessBackground},
        {QStringLiteral("iconWellOrangeBackground"), &iconWellOrangeBackground},
        {QStringLiteral("iconWellBlueBackground"), &iconWellBlueBackground},
        {QStringLiteral("filterChipBackground"), &filterChipBackground},
    };
    // The match is exact, including case. An unknown name gives an invalid QColor, which callers
    // can test with isValid() and which concreteColor() would turn into transparent.
    const auto found = entries.constFind(name);
    return found == entries.constEnd() ? QColor() : (*found)();
}
