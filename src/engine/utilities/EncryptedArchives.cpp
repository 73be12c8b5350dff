/*
 * Makes a password ZIP archive beside each chosen file or folder. encryptPaths starts on the main
 * queue and hands the whole list to the background queue, where createPasswordProtectedZipForPath
 * takes one path at a time: it checks the source, picks a free output name and maps the writer's
 * outcome to an error. The count of archives made and the last failure then go back to the main
 * queue.
 */
#include "engine/utilities/EncryptedArchives.h"

#include "engine/utilities/QORUtilitiesManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/QueueChecks.h"
#include "platform/files/EncryptedZip.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/host/RandomBytes.h"

#include <openssl/crypto.h>

namespace qor {

namespace {

// Looks at the name itself without following a link, so an output name held by a dangling link
// counts as taken.
bool exists(const QString& path) {
    return files::status(path).has_value();
}

// A chosen link counts by what it leads to: one that leads nowhere is not found.
bool leadsSomewhere(const QString& path) {
    return files::status(path, true).has_value();
}

bool fail(QORError* error, QORUtilitiesErrorCode code, const QString& text) {
    if (error != nullptr) {
        *error = QORUtilitiesManager::makeError(code, text);
    }
    return false;
}

} // namespace

// With "/a/notes.txt.zip" taken, the base is "/a/notes.txt" and the extension "zip", so the first
// name tried is "/a/notes.txt-1.zip". The given path itself is not tested again.
QString EncryptedArchives::uniquePathForPath(const QString& path) {
    const QString base = files::deletingPathExtension(path);
    const QString extension = files::pathExtension(path);
    for (int n = 1; n <= 999; ++n) {
        const QString candidate = QStringLiteral("%1-%2.%3").arg(base).arg(n).arg(extension);
        if (!exists(candidate)) {
            return candidate;
        }
    }
    quint32 random = 0;
    host::fillWithRandomBytes(&random, sizeof random);
    return QStringLiteral("%1-%2.%3").arg(base).arg(random).arg(extension);
}

bool EncryptedArchives::createPasswordProtectedZipForPath(const QString& path, const QByteArray& password,
                                                          QORError* error) {
    const QString source = files::standardizePath(path);
    if (source.isEmpty() || !leadsSomewhere(source)) {
        return fail(error, QORUtilitiesErrorArchiveSourceNotFound,
                    QStringLiteral("File or folder not found."));
    }
    QString output = source + QStringLiteral(".zip");
    if (exists(output)) {
        output = uniquePathForPath(output);
    }
    const files::EncryptedZipResult result = files::writeEncryptedZip(source, output, password);
    switch (result.outcome) {
    case files::EncryptedZipResult::Outcome::NotStarted:
        return fail(error, QORUtilitiesErrorArchiverNotStarted,
                    result.errorText.isEmpty() ? QStringLiteral("Could not create encrypted ZIP.")
                                               : result.errorText);
    case files::EncryptedZipResult::Outcome::Failed:
        return fail(error, QORUtilitiesErrorArchiverFailed,
                    result.errorText.isEmpty() ? QStringLiteral("ZIP encryption failed.") : result.errorText);
    case files::EncryptedZipResult::Outcome::Written:
        break;
    }
    // Success needs the archive to be on disk as well as the writer's word for it.
    if (!exists(output)) {
        return fail(error, QORUtilitiesErrorArchiveNotCreated,
                    QStringLiteral("Encrypted ZIP was not created."));
    }
    return true;
}

} // namespace qor

void QORUtilitiesManager::encryptPaths(
    const QStringList& paths, const QString& password,
    std::function<void(quint64, const std::optional<QORError>&)> completion) {
    QOR_CHECK_ON_MAIN_QUEUE();
    if (!completion) {
        return; // an asynchronous start without a completion does nothing
    }
    // The job keeps the password's bytes only, and wipes them when it ends.
    auto secret = std::make_shared<QByteArray>(password.toUtf8());
    // The pointer is shared so that copies of this closure refer to one password buffer, the one
    // wiped at the end.
    backgroundQueue_->async([paths, secret, completion = std::move(completion)] {
        quint64 made = 0;
        std::optional<QORError> lastFailure;
        for (const QString& path : paths) {
            QORError error;
            if (qor::EncryptedArchives::createPasswordProtectedZipForPath(path, *secret, &error)) {
                ++made;
            } else {
                // A failure does not stop the loop, and a later one replaces it: if only the
                // second of three paths fails, the completion gets 2 and that path's error.
                lastFailure = error;
            }
        }
        // Wiped before clear(), which lets go of the buffer. Unlike a plain memset,
        // OPENSSL_cleanse is not optimized away.
        OPENSSL_cleanse(secret->data(), static_cast<size_t>(secret->size()));
        secret->clear();
        if (completion) {
            qor::mainQueue()->async([completion, made, lastFailure] { completion(made, lastFailure); });
        }
    });
}
