#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qor {

// Decodes the bytes of an image file at the smallest size that covers fillSize with the aspect
// ratio kept (never larger than the image itself; an empty fillSize keeps the full size). A null
// image when the bytes are no image Qt can read or the image is too large to decode. Any thread.
QImage decodeImageScaledToFill(const QByteArray& bytes, const QSize& fillSize);

// What a modal alert shows. Buttons are in order, the acting one first; the answer is the index
// of the button chosen (0 for the first). Texts are shown as plain text.
struct AlertRequest {
    enum class Style { Informational, Warning, Critical };
    Style style = Style::Warning;
    QString messageText;
    QString informativeText;
    QStringList buttonTitles; // empty: one "OK" button
    QImage icon;              // null: the style's own icon
};

// What an open panel asks for. Several folders, or files and folders together, are chosen with
// Qt's own file dialog in extended selection (OpenPanelDialog.h).
struct OpenPanelRequest {
    QString message;
    QString prompt; // the accepting button's title; empty: the dialog's own
    QString directory;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    QStringList allowedExtensions; // empty: any
};

// What a save panel asks for. With allowed extensions, a file is saved only under one of them: a
// name the user types with another extension (or none) gets the default suffix appended.
struct SavePanelRequest {
    QString message; // the panel's title
    QString directory;
    QString suggestedName;
    QStringList allowedExtensions; // empty: any
    QString defaultSuffix;         // empty: the first allowed extension
};

// The path a save panel answers for the name the user chose: the name as it stands when its
// extension is allowed (in any case) or no extension is asked for, else the name with the
// default suffix appended ("x.pdf" in a text panel becomes "x.pdf.txt").
QString savePathWithAllowedExtension(const QString& chosenPath, const SavePanelRequest& request);

// The kit's seams to the desktop's modal dialogs, the beep and background image loading. The
// program uses the desktop's; tests install their own, so that no test blocks on a dialog. Main
// thread.
class SystemInteraction {
public:
    virtual ~SystemInteraction() = default;

    virtual int runAlert(const AlertRequest& request, QWidget* window) = 0;
    // The chosen paths; empty when cancelled.
    virtual QStringList runOpenPanel(const OpenPanelRequest& request, QWidget* window) = 0;
    // The chosen path; nothing when cancelled.
    virtual std::optional<QString> runSavePanel(const SavePanelRequest& request, QWidget* window) = 0;
    virtual void beep() = 0;
    // Reads and decodes the image file off the main thread and hands the image (null when it
    // cannot be read) to completion on the main queue.
    virtual void loadImage(const QString& path, std::function<void(const QImage&)> completion) = 0;
    // The same, with the image decoded at the smallest size that still covers fillSize (the
    // aspect ratio kept, never enlarged), so a huge picture is never held at full size; an
    // empty fillSize decodes at full size. The default reads and decodes on the global
    // user-initiated queue (decodeImageScaledToFill).
    virtual void loadImageScaledToFill(const QString& path, const QSize& fillSize,
                                       std::function<void(const QImage&)> completion);

    static SystemInteraction& shared();
    // Installs a replacement; an empty pointer puts the desktop's back.
    static void setSharedForTesting(std::shared_ptr<SystemInteraction> interaction);
};

} // namespace qor
