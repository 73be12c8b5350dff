/*
 * Carries out the interface's requests to the desktop: alerts, file panels, the beep and image
 * loading. Callers reach the implementation through one process-wide pointer, which starts as the
 * Qt version and can be replaced. Dialogs run modally and return their answer directly. Image
 * loads instead read and decode on a background queue, then pass the result to the main queue,
 * where the completion runs.
 */
#include "kit/SystemInteraction.h"

#include "kit/OpenPanelDialog.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/QueueChecks.h"
#include "platform/files/FileContents.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace qor {

namespace {

QMessageBox::Icon iconFor(AlertRequest::Style style) {
    switch (style) {
    case AlertRequest::Style::Informational:
        return QMessageBox::Information;
    case AlertRequest::Style::Warning:
        return QMessageBox::Warning;
    case AlertRequest::Style::Critical:
        return QMessageBox::Critical;
    }
    // Reached only by a value outside the enumeration; with no default label, the compiler can
    // still warn about an unhandled new style.
    return QMessageBox::Warning;
}

// An explicit suffix wins, then the first allowed extension; with neither, the result is empty.
// The test also ensures first() is not called on an empty list.
QString defaultSuffix(const SavePanelRequest& request) {
    if (!request.defaultSuffix.isEmpty() || request.allowedExtensions.isEmpty()) {
        return request.defaultSuffix;
    }
    return request.allowedExtensions.first();
}

// The desktop's dialogs through Qt.
class DesktopInteraction final : public SystemInteraction {
public:
    int runAlert(const AlertRequest& request, QWidget* window) override {
        QMessageBox box(window);
        box.setTextFormat(Qt::PlainText);
        box.setIcon(iconFor(request.style));
        box.setText(request.messageText);
        box.setInformativeText(request.informativeText);
        // The informative text would otherwise be shown as rich text when it looks like markup.
        if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            informative->setTextFormat(Qt::PlainText);
        }
        // Comes after setIcon() so that the caller's picture replaces the style's icon. It is
        // fitted inside 64 by 64 with its proportions kept: 128 by 32 becomes 64 by 16.
        if (!request.icon.isNull()) {
            box.setIconPixmap(QPixmap::fromImage(
                request.icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
        const QStringList titles =
            request.buttonTitles.isEmpty() ? QStringList{QStringLiteral("OK")} : request.buttonTitles;
        // Keeps the buttons in the order of their titles, since the answer is an index into that
        // order and not a position on screen.
        QList<QAbstractButton*> buttons;
        for (const QString& title : titles) {
            buttons.append(box.addButton(title, QMessageBox::AcceptRole));
        }
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
        box.exec();
        return int(buttons.indexOf(box.clickedButton()));
    }

    QStringList runOpenPanel(const OpenPanelRequest& request, QWidget* window) override {
        OpenPanelDialog dialog(request, window);
        // The result of exec() is not used; chosenPaths() alone carries the answer.
        dialog.exec();
        return dialog.chosenPaths();
    }

    std::optional<QString> runSavePanel(const SavePanelRequest& request, QWidget* window) override {
        QFileDialog dialog(window, request.message, request.directory,
                           fileDialogNameFilter(request.allowedExtensions));
        // Set before the other properties, as Qt asks for this option, because it decides which
        // kind of dialog they apply to.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Qt adds this suffix only to a name without an extension; a name with a wrong one is
        // handled by savePathWithAllowedExtension() below.
        dialog.setDefaultSuffix(defaultSuffix(request));
        dialog.selectFile(request.suggestedName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return savePathWithAllowedExtension(dialog.selectedFiles().first(), request);
    }

    void beep() override { QApplication::beep(); }

    // The work captures copies and not this object, so it does not depend on the object's
    // lifetime. A failed read or decode still calls completion, with a null image. QImage is used
    // because, unlike QPixmap, it may be handled off the main thread.
    void loadImage(const QString& path, std::function<void(const QImage&)> completion) override {
        globalQueue(QualityOfService::UserInitiated)->async([path, completion = std::move(completion)] {
            QOR_CHECK_ON_QUEUE(globalQueue(QualityOfService::UserInitiated));
            const std::optional<QByteArray> bytes = files::readFile(path);
            QImage image = bytes ? QImage::fromData(*bytes) : QImage();
            mainQueue()->async([completion, image] {
                if (completion) {
                    completion(image);
                }
            });
        });
    }
};

// Returns the pointer by reference so that setSharedForTesting() can assign through it.
std::shared_ptr<SystemInteraction>& installed() {
    static std::shared_ptr<SystemInteraction> current = std::make_shared<DesktopInteraction>();
    return current;
}

} // namespace

QString savePathWithAllowedExtension(const QString& chosenPath, const SavePanelRequest& request) {
    if (request.allowedExtensions.isEmpty() || chosenPath.isEmpty()) {
        return chosenPath;
    }
    // Only the last path component is examined, so the dot in "/a.b/notes" is not taken for an
    // extension.
    const QString name = chosenPath.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in first place marks a hidden file, not an extension: ".txt" in a text panel becomes
    // ".txt.txt".
    if (dot > 0) {
        const QString extension = name.mid(dot + 1);
        for (const QString& allowed : request.allowedExtensions) {
            if (extension.compare(allowed, Qt::CaseInsensitive) == 0) {
                return chosenPath;
            }
        }
    }
    return chosenPath + u'.' + defaultSuffix(request);
}

QImage decodeImageScaledToFill(const QByteArray& bytes, const QSize& fillSize) {
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Asks for the dimensions ahead of decoding; when the format cannot tell them, the image is
    // read at full size.
    const QSize full = reader.size();
    if (full.isValid() && !fillSize.isEmpty() &&
        (full.width() > fillSize.width() || full.height() > fillSize.height())) {
        // Scales until both sides cover the target: 4000 by 3000 for a 200 by 200 area gives 266
        // by 200.
        QSize covering = full.scaled(fillSize, Qt::KeepAspectRatioByExpanding);
        // Prevents enlargement when only one side exceeds the target: 1000 by 100 for 500 by 500
        // would grow to 5000 by 500 and is held at 1000 by 100. The lower bound keeps a very thin
        // image from losing a side to rounding.
        covering = covering.boundedTo(full).expandedTo(QSize(1, 1));
        reader.setScaledSize(covering);
    }
    return reader.read();
}

void SystemInteraction::loadImageScaledToFill(const QString& path, const QSize& fillSize,
                                              std::function<void(const QImage&)> completion) {
    globalQueue(QualityOfService::UserInitiated)->async([path, fillSize, completion = std::move(completion)] {
        QOR_CHECK_ON_QUEUE(globalQueue(QualityOfService::UserInitiated));
        const std::optional<QByteArray> bytes = files::readFile(path);
        QImage image = bytes ? decodeImageScaledToFill(*bytes, fillSize) : QImage();
        mainQueue()->async([completion, image] {
            if (completion) {
                completion(image);
            }
        });
    });
}

// The reference is valid only while this implementation stays installed or is owned elsewhere;
// fetch it again after a replacement.
SystemInteraction& SystemInteraction::shared() {
    return *installed();
}

void SystemInteraction::setSharedForTesting(std::shared_ptr<SystemInteraction> interaction) {
    installed() = interaction ? std::move(interaction) : std::make_shared<DesktopInteraction>();
}

} // namespace qor
