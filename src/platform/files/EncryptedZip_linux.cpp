#include "platform/files/EncryptedZip.h"

#include "platform/files/FileDescriptor.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Walker.h"
#include "platform/host/RandomBytes.h"

#include <QFile>

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::files {

namespace {

using Outcome = EncryptedZipResult::Outcome;

// Names are stored as their bytes on disk without the format's UTF-8 flag, as the zip tool
// writes them here: both desktop unzip tools read UTF-8 names from such archives, while the
// flag makes one of them disagree with itself between the local and the central header.
constexpr zip_flags_t kNameEncoding = ZIP_FL_ENC_RAW;

EncryptedZipResult failure(Outcome outcome, const QString& text) {
    return {outcome, text};
}

QString posixText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// The file data of one entry, opened only when the library reads it (so a tree of many files
// never holds many descriptors), without following links, and only when it is still the
// regular file the walk met.
struct EntryData {
    QByteArray path;
    quint64 device = 0, inode = 0, size = 0;
    time_t modified = 0;
    FileDescriptor fd;
    zip_error_t error{};
};

void setEntryError(EntryData* data, int zipCode, int systemCode) {
    zip_error_set(&data->error, zipCode, systemCode);
}

zip_int64_t openEntry(EntryData* data) {
    FileDescriptor fd(
        ::open(data->path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!fd.isValid()) {
        setEntryError(data, ZIP_ER_OPEN, errno);
        return -1;
    }
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<quint64>(info.st_dev) != data->device ||
        static_cast<quint64>(info.st_ino) != data->inode) {
        setEntryError(data, ZIP_ER_CHANGED, 0);
        return -1;
    }
    data->fd = std::move(fd);
    return 0;
}

zip_int64_t readEntry(EntryData* data, void* buffer, zip_uint64_t length) {
    const ssize_t count = retryOnInterrupt([&] { return ::read(data->fd.get(), buffer, length); });
    if (count < 0) {
        setEntryError(data, ZIP_ER_READ, errno);
        return -1;
    }
    return count;
}

zip_int64_t statEntry(EntryData* data, void* buffer, zip_uint64_t length) {
    if (length < sizeof(zip_stat_t)) {
        setEntryError(data, ZIP_ER_INVAL, 0);
        return -1;
    }
    auto* stat = static_cast<zip_stat_t*>(buffer);
    zip_stat_init(stat);
    stat->mtime = data->modified;
    stat->valid |= ZIP_STAT_MTIME;
    return sizeof(zip_stat_t);
}

zip_int64_t entryCallback(void* state, void* buffer, zip_uint64_t length, zip_source_cmd_t command) {
    auto* data = static_cast<EntryData*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        return openEntry(data);
    case ZIP_SOURCE_READ:
        return readEntry(data, buffer, length);
    case ZIP_SOURCE_CLOSE:
        data->fd.reset();
        return 0;
    case ZIP_SOURCE_STAT:
        return statEntry(data, buffer, length);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&data->error, buffer, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&data->error);
        delete data;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        setEntryError(data, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// An open archive being written; discarded (nothing written) unless closed.
class ArchiveWriter {
public:
    ArchiveWriter(zip_t* archive, QByteArray password) : archive_(archive), password_(std::move(password)) {}
    ~ArchiveWriter() {
        if (archive_ != nullptr) {
            zip_discard(archive_);
        }
    }

    QString lastError() const { return QString::fromUtf8(zip_strerror(archive_)); }

    bool addFolder(const QByteArray& name, quint32 mode, time_t modified) {
        const zip_int64_t index = zip_dir_add(archive_, name.constData(), kNameEncoding);
        return index >= 0 && describe(index, S_IFDIR | (mode & 07777), modified);
    }

    bool addFile(const QByteArray& entryName, const WalkEntry& entry, quint32 mode) {
        auto* data = new EntryData;
        data->path = entry.nativePath;
        data->device = entry.device;
        data->inode = entry.inode;
        data->size = entry.size;
        data->modified = static_cast<time_t>(entry.modificationTime.seconds);
        zip_error_init(&data->error);
        zip_source_t* source = zip_source_function(archive_, entryCallback, data);
        if (source == nullptr) {
            zip_error_fini(&data->error);
            delete data;
            return false;
        }
        return addEncrypted(entryName, source, S_IFREG | (mode & 07777), data->modified);
    }

    bool addLink(const QByteArray& entryName, const QByteArray& linkPath, time_t modified) {
        QByteArray target(4096, '\0');
        const ssize_t length =
            ::readlink(linkPath.constData(), target.data(), static_cast<size_t>(target.size()));
        if (length < 0) {
            failureText_ = posixText(errno);
            return false;
        }
        target.truncate(length);
        // The library copies the bytes (freep 1 with a copy of our own).
        void* copy = ::malloc(static_cast<size_t>(target.size()) + 1);
        if (copy == nullptr) {
            return false;
        }
        std::memcpy(copy, target.constData(), static_cast<size_t>(target.size()));
        zip_source_t* source = zip_source_buffer(archive_, copy, static_cast<zip_uint64_t>(target.size()), 1);
        if (source == nullptr) {
            ::free(copy);
            return false;
        }
        return addEncrypted(entryName, source, S_IFLNK | 0777, modified);
    }

    // Writes the archive; false with the library's text on failure (the library removes its own
    // temporary file then).
    bool close(QString* errorText) {
        if (zip_close(archive_) != 0) {
            *errorText = lastError();
            return false;
        }
        archive_ = nullptr;
        return true;
    }

    QString failureText() const { return failureText_.isEmpty() ? lastError() : failureText_; }

private:
    bool addEncrypted(const QByteArray& entryName, zip_source_t* source, quint32 mode, time_t modified) {
        const zip_int64_t index = zip_file_add(archive_, entryName.constData(), source, kNameEncoding);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        return describe(index, mode, modified) &&
               zip_file_set_encryption(archive_, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE,
                                       password_.constData()) == 0;
    }

    bool describe(zip_int64_t index, quint32 mode, time_t modified) {
        const auto entry = static_cast<zip_uint64_t>(index);
        return zip_file_set_external_attributes(archive_, entry, 0, ZIP_OPSYS_UNIX, mode << 16) == 0 &&
               zip_file_set_mtime(archive_, entry, modified, 0) == 0;
    }

    zip_t* archive_;
    QByteArray password_;
    QString failureText_;
};

time_t modifiedOf(const FileStatus& status) {
    return static_cast<time_t>(status.modificationDate.toSecsSinceEpoch());
}

// Adds the item under its own name, walking a folder without following any link.
bool addItem(ArchiveWriter& writer, const QString& sourcePath, const FileStatus& source, QString* errorText) {
    const QByteArray nativeSource = QFile::encodeName(sourcePath);
    const QByteArray rootName = nativeSource.mid(nativeSource.lastIndexOf('/') + 1);
    if (source.isSymbolicLink()) {
        return writer.addLink(rootName, nativeSource, modifiedOf(source)) ||
               (*errorText = writer.failureText(), false);
    }
    if (source.isRegularFile()) {
        const WalkEntry entry{nativeSource,         0,
                              FileType::Regular,    source.size,
                              source.allocatedSize, FileTime{source.modificationDate.toSecsSinceEpoch(), 0},
                              source.device,        source.inode};
        return writer.addFile(rootName, entry, source.mode) || (*errorText = writer.failureText(), false);
    }
    if (!source.isDirectory()) {
        *errorText = QStringLiteral("Only files and folders can be archived.");
        return false;
    }
    if (!writer.addFolder(rootName + '/', source.mode, modifiedOf(source))) {
        *errorText = writer.failureText();
        return false;
    }
    bool ok = true;
    WalkOptions everything;
    everything.skipHidden = false;
    const bool walked = walk(sourcePath, everything, [&](const WalkEntry& entry) {
        const QByteArray entryName = rootName + entry.nativePath.mid(nativeSource.size());
        const time_t modified = static_cast<time_t>(entry.modificationTime.seconds);
        const std::optional<FileStatus> status = files::status(QFile::decodeName(entry.nativePath));
        const quint32 mode = status ? status->mode : 0644;
        switch (entry.type) {
        case FileType::Directory:
            ok = writer.addFolder(entryName + '/', mode, modified);
            break;
        case FileType::Regular:
            ok = writer.addFile(entryName, entry, mode);
            break;
        case FileType::SymbolicLink:
            ok = writer.addLink(entryName, entry.nativePath, modified);
            break;
        default:
            break; // FIFOs, sockets and devices have no contents to store
        }
        if (!ok) {
            *errorText = writer.failureText();
            return WalkAction::Stop;
        }
        return WalkAction::Continue;
    });
    if (!walked) {
        *errorText = posixText(EACCES);
        return false;
    }
    return ok;
}

QString temporaryPathBeside(const QString& archivePath) {
    quint32 random = 0;
    host::fillWithRandomBytes(&random, sizeof random);
    const qsizetype slash = archivePath.lastIndexOf(QLatin1Char('/'));
    return archivePath.left(slash + 1) + QLatin1Char('.') + archivePath.mid(slash + 1) +
           QStringLiteral(".%1.partial").arg(random, 8, 16, QLatin1Char('0'));
}

bool isStillReservation(const QString& archivePath, const FileStatus& reservation) {
    const std::optional<FileStatus> now = status(archivePath);
    return now && now->isRegularFile() && now->device == reservation.device &&
           now->inode == reservation.inode;
}

void removeReservation(const QString& archivePath, const FileStatus& reservation) {
    if (isStillReservation(archivePath, reservation)) {
        ::unlink(QFile::encodeName(archivePath).constData());
    }
}

} // namespace

EncryptedZipResult writeEncryptedZip(const QString& sourcePath, const QString& archivePath,
                                     const QByteArray& password) {
    const std::optional<FileStatus> source = status(sourcePath);
    if (!source) {
        return failure(Outcome::NotStarted, posixText(ENOENT));
    }
    FileDescriptor reservationFd(::open(QFile::encodeName(archivePath).constData(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!reservationFd.isValid()) {
        return failure(Outcome::NotStarted, posixText(errno));
    }
    reservationFd.reset();
    const std::optional<FileStatus> reservation = status(archivePath);
    if (!reservation) {
        return failure(Outcome::Failed, posixText(ENOENT));
    }

    const QString temporaryPath = temporaryPathBeside(archivePath);
    int zipError = 0;
    zip_t* archive = zip_open(QFile::encodeName(temporaryPath).constData(), ZIP_CREATE | ZIP_EXCL, &zipError);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, zipError);
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        removeReservation(archivePath, *reservation);
        return failure(Outcome::Failed, text);
    }

    QString errorText;
    bool written = false;
    {
        ArchiveWriter writer(archive, password);
        written = addItem(writer, sourcePath, *source, &errorText) && writer.close(&errorText);
    }
    if (written && !isStillReservation(archivePath, *reservation)) {
        errorText = posixText(EEXIST);
        written = false;
    }
    if (written && ::rename(QFile::encodeName(temporaryPath).constData(),
                            QFile::encodeName(archivePath).constData()) != 0) {
        errorText = posixText(errno);
        written = false;
    }
    if (!written) {
        ::unlink(QFile::encodeName(temporaryPath).constData());
        removeReservation(archivePath, *reservation);
        return failure(Outcome::Failed, errorText);
    }
    return {Outcome::Written, {}};
}

} // namespace qor::files
