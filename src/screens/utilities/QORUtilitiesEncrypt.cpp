/*
 * Builds the encrypt panel and runs its job: dropped paths and a password go to the utilities
 * manager, which reports back how many archives it created. The drop zone feeds the path list, and
 * a click checks list, password and confirmation before it asks the user and starts the job. A
 * running flag admits one job at a time and outlives a rebuild of the panel. A counter that grows
 * with each list change tells the end of the job whether the list it was started with is still the
 * current one.
 */
#include "screens/utilities/QORUtilitiesViewController.h"

#include "engine/utilities/QORUtilitiesManager.h"
#include "kit/KitViews.h"
#include "kit/QORColors.h"
#include "kit/QORDashedDropZoneView.h"
#include "kit/QORViewFactories.h"
#include "kit/SystemInteraction.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using qor::FontWeight;

QWidget* QORUtilitiesViewController::encryptDetailView() {
    // A new panel starts with an empty drop zone, so the stored list is emptied too. This also
    // raises the generation, so a job still running from the previous panel will not clear what is
    // dropped into this one.
    setEncryptPaths({});
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    encryptDropZone_ = new QORDashedDropZoneView(QStringLiteral("lock.fill"),
                                                 QStringLiteral("Drag files or folders here to encrypt"));
    encryptDropZone_->setFixedHeight(160);
    QPointer<QORUtilitiesViewController> weak(this);
    // The callback holds the screen through a guarded pointer, so a call after the screen's
    // destruction does nothing.
    encryptDropZone_->setOnPathsChanged([weak](const QStringList& paths) {
        if (weak) {
            weak->setEncryptPaths(paths);
        }
    });
    column->addWidget(encryptDropZone_);
    column->addSpacing(14);

    auto* fields = new QWidget;
    fields->setFixedHeight(56);
    auto* fieldsRow = new QHBoxLayout(fields);
    fieldsRow->setContentsMargins(0, 0, 0, 0);
    fieldsRow->setSpacing(12);
    passwordFieldWrap_ = labeledSecureField(QStringLiteral("Password"), QStringLiteral("Enter password"));
    confirmFieldWrap_ =
        labeledSecureField(QStringLiteral("Confirm Password"), QStringLiteral("Confirm password"));
    fieldsRow->addWidget(passwordFieldWrap_, 1);
    fieldsRow->addWidget(confirmFieldWrap_, 1);
    column->addWidget(fields);
    column->addSpacing(14);

    auto* actions = new QWidget;
    actions->setFixedHeight(36);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(0);
    actionRow->addWidget(QORMakeSymbolImageView(QStringLiteral("shield.fill"), QORColors::blue600(), 14), 0,
                         Qt::AlignVCenter);
    actionRow->addSpacing(6);
    actionRow->addWidget(QORMakeLabel(QStringLiteral("Password-protected ZIP"), QORColors::blue600(), 11.5,
                                      FontWeight::Medium),
                         0, Qt::AlignVCenter);
    actionRow->addStretch(1);
    encryptButton_ = QORMakeFilledButton(QStringLiteral("Encrypt"), QORColors::emerald500(), Qt::white, 12);
    encryptButton_->setSymbolName(QStringLiteral("lock.fill"));
    encryptButton_->setMinimumWidth(120);
    encryptButton_->setFixedHeight(32);
    // The panel can be rebuilt while a job runs; the new button then starts disabled, and
    // encryptFinished enables it.
    encryptButton_->setEnabled(!encryptJobRunning_);
    connect(encryptButton_, &QPushButton::clicked, this, [this] { encryptClicked(); });
    actionRow->addWidget(encryptButton_, 0, Qt::AlignVCenter);
    column->addWidget(actions);
    column->addStretch(1);
    return panel;
}

QWidget* QORUtilitiesViewController::labeledSecureField(const QString& caption, const QString& placeholder) {
    auto* wrap = new QWidget;
    auto* column = new QVBoxLayout(wrap);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(QORMakeLabel(caption, QORColors::zinc500(), 10.5, FontWeight::Medium));
    QLineEdit* field = QORMakeSecureTextField(placeholder, 12);
    field->setFixedHeight(28);
    column->addWidget(field);
    return wrap;
}

// Finds the password field that labeledSecureField put into the wrap. Adding it to the wrap's
// layout made it a direct child of the wrap, next to the caption and the layout itself, which the
// cast skips. A field whose echo mode is no longer Password is not found, and the caller then
// reads an empty text.
QLineEdit* QORUtilitiesViewController::secureFieldInWrap(QWidget* wrap) {
    if (wrap == nullptr) {
        return nullptr;
    }
    for (QObject* child : wrap->children()) {
        if (auto* field = qobject_cast<QLineEdit*>(child);
            field && field->echoMode() == QLineEdit::Password) {
            return field;
        }
    }
    return nullptr;
}

// Changes to the list must go through here: a direct write to encryptPaths_ would leave the
// generation as it was, and a finishing job would then clear the new list.
void QORUtilitiesViewController::setEncryptPaths(const QStringList& paths) {
    encryptPaths_ = paths;
    ++encryptListGeneration_;
}

void QORUtilitiesViewController::encryptClicked() {
    if (encryptJobRunning_) {
        return;
    }
    if (encryptPaths_.isEmpty()) {
        showErrorAlert(QStringLiteral("Drag files or folders into the encrypt area first."));
        return;
    }
    QLineEdit* passwordField = secureFieldInWrap(passwordFieldWrap_);
    QLineEdit* confirmField = secureFieldInWrap(confirmFieldWrap_);
    const QString password = passwordField ? passwordField->text() : QString();
    // Checked before the comparison, because two empty fields would match each other.
    if (password.isEmpty()) {
        showErrorAlert(QStringLiteral("Enter a password."));
        return;
    }
    if (password != (confirmField ? confirmField->text() : QString())) {
        showErrorAlert(QStringLiteral("Passwords do not match."));
        return;
    }
    qor::AlertRequest confirm;
    confirm.style = qor::AlertRequest::Style::Warning;
    confirm.messageText = QStringLiteral("Encrypt selected items?");
    confirm.informativeText =
        QStringLiteral("Each item becomes a password-protected .zip file next to the original. "
                       "Open it with Archive Utility, 7-Zip, or Windows Explorer.");
    confirm.buttonTitles = {QStringLiteral("Encrypt"), QStringLiteral("Cancel")};
    // The result 0 stands for the first title, Encrypt; every other result cancels. Reordering
    // buttonTitles would turn the meaning around.
    if (qor::SystemInteraction::shared().runAlert(confirm, view() ? view()->window() : nullptr) != 0) {
        return;
    }
    // Set before the job is handed over, so that even a callback arriving at once finds the flag
    // set and clears it for good.
    encryptJobRunning_ = true;
    if (encryptButton_) {
        encryptButton_->setEnabled(false);
    }
    // Example: a job starts at generation 5, and a drop during the job makes it 6. encryptFinished
    // then compares 5 with 6 and keeps the new list.
    const quint64 listGeneration = encryptListGeneration_;
    QPointer<QORUtilitiesViewController> weak(this);
    QORUtilitiesManager::sharedManager().encryptPaths(
        QStringList(encryptPaths_), password,
        [weak, listGeneration](quint64 created, const std::optional<QORError>& error) {
            if (weak) {
                weak->encryptFinished(listGeneration, created, error);
            }
        });
}

void QORUtilitiesViewController::encryptFinished(quint64 listGeneration, quint64 created,
                                                 const std::optional<QORError>& error) {
    // Cleared before any alert and on both outcomes, so that a failed job does not block the next
    // one.
    encryptJobRunning_ = false;
    if (encryptButton_) {
        encryptButton_->setEnabled(true);
    }
    // An error counts as failure even when some archives were created, and so does a count of 0
    // without an error. The list is kept in both cases, so the user can start again without
    // dropping the items anew.
    if (created == 0 || error) {
        showErrorAlert(error && !error->localizedDescription.isEmpty()
                           ? error->localizedDescription
                           : QStringLiteral("Encryption failed."));
        return;
    }
    qor::AlertRequest done;
    done.style = qor::AlertRequest::Style::Warning;
    done.messageText = QStringLiteral("Encrypted %1 item(s).").arg(created);
    done.informativeText =
        QStringLiteral("Password-protected .zip files were created next to the originals.");
    qor::SystemInteraction::shared().runAlert(done, view() ? view()->window() : nullptr);
    // A list chosen after the job started stays as it is.
    if (listGeneration == encryptListGeneration_) {
        setEncryptPaths({});
        if (encryptDropZone_) {
            encryptDropZone_->setDroppedPaths({});
            encryptDropZone_->updateStatusLabel();
        }
    }
}
