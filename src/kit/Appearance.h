#pragma once

#include <QObject>
#include <QPalette>

namespace qor {

// The two appearances the program draws in.
enum class AppearanceKind { Light, Dark };

// The application's appearance: light or dark, chosen by the program (the toolkit cannot read the
// desktop's choice). Applying an appearance sets our style (KitStyle: Fusion with our own scroll
// bars) and our own light or dark palette on the QApplication, when there is one, and then emits
// changed(), which stands for the platform's appearance-change hook of every view. Main thread.
class Appearance : public QObject {
    Q_OBJECT
public:
    static Appearance& shared();

    AppearanceKind current() const { return current_; }
    bool isDark() const { return current_ == AppearanceKind::Dark; }
    // Applies the appearance; emits changed() only when it differs from the current one.
    void setAppearance(AppearanceKind kind);
    // Applies the style and palette of the current appearance to the application again (once at
    // start-up, after the QApplication exists).
    void apply();

    static QPalette paletteFor(AppearanceKind kind);

    // Back to light, without the change signal.
    void resetForTesting();

signals:
    void changed();

private:
    Appearance() = default;
    AppearanceKind current_ = AppearanceKind::Light;
};

} // namespace qor
