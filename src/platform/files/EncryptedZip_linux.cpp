#include "platform/files/EncryptedZip.h"

#include "platform/files/EncryptedZipWalk.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/SafeMove.h"
#include "platform/files/TemporaryFiles.h"

#include <QFile>

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::files {

namespace {

using Outcome = EncryptedZipResult::Outcome;
using detail::ArchiveFolders;
using detail::ArchiveItem;

// Names are stored as their bytes on disk without the format's UTF-8 flag, as the zip tool
// writes them here: both desktop unzip tools read UTF-8 names from such archives, while the
// flag makes one of them disagree with itself between the local and the central header.
constexpr zip_flags_t kNameEncoding = ZIP_FL_ENC_RAW;
// The format keeps an entry's name length in 16 bits.
constexpr qsizetype kLongestEntryName = 0xFFFF;

std::function<bool()>& writeHook() {
    static std::function<bool()> hook;
    return hook;
}

// Set when every archive write of this process is stopped (RunningWrites below); read by the
// writers between the pieces they read and write.
std::atomic<bool> writesStoppedFlag = false;

bool writesStopped() {
    return writesStoppedFlag.load(std::memory_order_relaxed);
}

EncryptedZipResult failure(Outcome outcome, const QString& text) {
    return {outcome, text};
}

QString posixText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileTime modifiedOf(const struct stat& info) {
    return {info.st_mtim.tv_sec, static_cast<quint32>(info.st_mtim.tv_nsec)};
}

// ----- The partial archive, which the library writes through this source -----

struct PartialArchive {
    int fd;
    zip_error_t error{};
    bool stopped = false; // by the test hook, as if the program were killed
};

zip_int64_t failWith(zip_error_t* error, int zipCode, int systemCode) {
    zip_error_set(error, zipCode, systemCode);
    return -1;
}

zip_int64_t writePartial(PartialArchive* partial, const void* data, zip_uint64_t length) {
    if (writesStopped()) { // first: the program may be ending
        return failWith(&partial->error, ZIP_ER_WRITE, ECANCELED);
    }
    if (writeHook() && !writeHook()()) {
        partial->stopped = true;
        return failWith(&partial->error, ZIP_ER_WRITE, EINTR);
    }
    const char* bytes = static_cast<const char*>(data);
    for (zip_uint64_t done = 0; done < length;) {
        const ssize_t written =
            retryOnInterrupt([&] { return ::write(partial->fd, bytes + done, length - done); });
        if (written < 0) {
            return failWith(&partial->error, ZIP_ER_WRITE, errno);
        }
        done += static_cast<zip_uint64_t>(written);
    }
    return static_cast<zip_int64_t>(length);
}

zip_int64_t seekPartial(PartialArchive* partial, void* data, zip_uint64_t length) {
    const auto* seek = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &partial->error);
    if (seek == nullptr) {
        return -1;
    }
    if (::lseek(partial->fd, static_cast<off_t>(seek->offset), seek->whence) < 0) {
        return failWith(&partial->error, ZIP_ER_SEEK, errno);
    }
    return 0;
}

zip_int64_t partialCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* partial = static_cast<PartialArchive*>(state);
    switch (command) {
    case ZIP_SOURCE_STAT: { // a new, empty archive
        auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &partial->error);
        if (stat == nullptr) {
            return -1;
        }
        zip_stat_init(stat);
        stat->size = 0;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_ROLLBACK_WRITE: // the caller removes the partial file
    case ZIP_SOURCE_REMOVE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
        if (::ftruncate(partial->fd, 0) != 0 || ::lseek(partial->fd, 0, SEEK_SET) < 0) {
            return failWith(&partial->error, ZIP_ER_WRITE, errno);
        }
        return 0;
    case ZIP_SOURCE_WRITE:
        return writePartial(partial, data, length);
    case ZIP_SOURCE_SEEK_WRITE:
        return seekPartial(partial, data, length);
    case ZIP_SOURCE_TELL_WRITE: {
        const off_t at = ::lseek(partial->fd, 0, SEEK_CUR);
        return at < 0 ? failWith(&partial->error, ZIP_ER_TELL, errno) : static_cast<zip_int64_t>(at);
    }
    case ZIP_SOURCE_COMMIT_WRITE:
        return ::fsync(partial->fd) == 0 ? 0 : failWith(&partial->error, ZIP_ER_WRITE, errno);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&partial->error, data, length);
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
        return failWith(&partial->error, ZIP_ER_OPNOTSUPP, 0);
    }
}

// ----- The data of one file entry -----

// Read only when the library writes the entry, so a tree of many files never holds many
// descriptors: opened beneath the folder the walk met it in (through `folders`), without
// following links, and only while it is still the regular file the walk met, of the same size
// and date; a chosen file is opened once, before the walk.
struct EntryData {
    ArchiveFolders* folders = nullptr; // null for a chosen file, whose descriptor is held
    qint64 folder = 0;
    QByteArray name;
    FileDescriptor fd;
    quint64 device = 0, inode = 0, size = 0, delivered = 0;
    FileTime modified;
    zip_error_t error{};
};

bool isUnchanged(const EntryData& data) {
    struct stat info {};
    return ::fstat(data.fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
           static_cast<quint64>(info.st_dev) == data.device &&
           static_cast<quint64>(info.st_ino) == data.inode &&
           static_cast<quint64>(info.st_size) == data.size && modifiedOf(info) == data.modified;
}

zip_int64_t openSource(EntryData* data) {
    if (data->folders != nullptr) {
        const int folderFd = data->folders->open(data->folder);
        if (folderFd < 0) {
            return failWith(&data->error, ZIP_ER_OPEN, errno);
        }
        data->fd.reset(retryOnInterrupt([&] {
            return ::openat(folderFd, data->name.constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        }));
        if (!data->fd.isValid()) {
            return failWith(&data->error, ZIP_ER_OPEN, errno);
        }
    } else if (::lseek(data->fd.get(), 0, SEEK_SET) < 0) {
        return failWith(&data->error, ZIP_ER_SEEK, errno);
    }
    data->delivered = 0;
    return isUnchanged(*data) ? 0 : failWith(&data->error, ZIP_ER_CHANGED, 0);
}

zip_int64_t readSource(EntryData* data, void* buffer, zip_uint64_t length) {
    if (writesStopped()) {
        return failWith(&data->error, ZIP_ER_READ, ECANCELED);
    }
    if (data->delivered == data->size) {
        return isUnchanged(*data) ? 0 : failWith(&data->error, ZIP_ER_CHANGED, 0);
    }
    const zip_uint64_t want = std::min<zip_uint64_t>(length, data->size - data->delivered);
    const ssize_t count = retryOnInterrupt([&] { return ::read(data->fd.get(), buffer, want); });
    if (count < 0) {
        return failWith(&data->error, ZIP_ER_READ, errno);
    }
    if (count == 0) {
        return failWith(&data->error, ZIP_ER_CHANGED, 0); // shorter than when it was met
    }
    data->delivered += static_cast<quint64>(count);
    return count;
}

// What an entry's source tells the library before the entry is written: its size, so the
// library writes no Zip64 field for it, and the date its header carries, from which the library
// takes the byte that checks the password.
zip_int64_t statSource(void* buffer, zip_uint64_t length, zip_error_t* error, quint64 size,
                       const FileTime& modified) {
    auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, buffer, length, error);
    if (stat == nullptr) {
        return -1;
    }
    zip_stat_init(stat);
    stat->size = size;
    stat->mtime = static_cast<time_t>(modified.seconds);
    stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    return sizeof(zip_stat_t);
}

void closeSource(EntryData* data) {
    if (data->folders != nullptr) {
        data->fd.reset();
    }
}

quint64 sizeOf(const EntryData& data) {
    return data.size;
}

// ----- The target of one link entry -----

// The target text, read when the walk met the link, and the link's own date.
struct LinkData {
    QByteArray target;
    FileTime modified;
    quint64 delivered = 0;
    zip_error_t error{};
};

zip_int64_t readSource(LinkData* data, void* buffer, zip_uint64_t length) {
    const zip_uint64_t count =
        std::min<zip_uint64_t>(length, static_cast<quint64>(data->target.size()) - data->delivered);
    std::memcpy(buffer, data->target.constData() + data->delivered, count);
    data->delivered += count;
    return static_cast<zip_int64_t>(count);
}

zip_int64_t openSource(LinkData* data) {
    data->delivered = 0;
    return 0;
}

void closeSource(LinkData*) {}

quint64 sizeOf(const LinkData& data) {
    return static_cast<quint64>(data.target.size());
}

// ----- The source of one entry -----

// The callback of an entry's source over its data (EntryData or LinkData, whose openSource,
// readSource, closeSource and sizeOf it calls), which it owns and frees; the size and the date it
// tells are the ones the entry's header carries.
template <class Data>
zip_int64_t sourceCallback(void* state, void* buffer, zip_uint64_t length, zip_source_cmd_t command) {
    auto* data = static_cast<Data*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        return openSource(data);
    case ZIP_SOURCE_READ:
        return readSource(data, buffer, length);
    case ZIP_SOURCE_CLOSE:
        closeSource(data);
        return 0;
    case ZIP_SOURCE_STAT:
        return statSource(buffer, length, &data->error, sizeOf(*data), data->modified);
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
        return failWith(&data->error, ZIP_ER_OPNOTSUPP, 0);
    }
}

// ----- The archive being written -----

// Entries are added while the item is walked; the library reads the files and writes the
// archive when it is closed. Discarded (nothing more written) unless closed.
class ArchiveWriter {
public:
    ArchiveWriter(zip_t* archive, QByteArray password) : archive_(archive), password_(std::move(password)) {}
    ~ArchiveWriter() {
        if (archive_ != nullptr) {
            zip_discard(archive_);
        }
    }

    bool addFolder(const QByteArray& entryName, quint32 mode, const FileTime& modified) {
        if (!fitsTheFormat(entryName)) {
            return false;
        }
        const zip_int64_t index = zip_dir_add(archive_, entryName.constData(), kNameEncoding);
        return (index >= 0 && describe(index, S_IFDIR | (mode & 07777), modified)) || libraryFailed();
    }

    bool addFile(const QByteArray& entryName, std::unique_ptr<EntryData> data, quint32 mode) {
        return addSource(entryName, std::move(data), S_IFREG | (mode & 07777));
    }

    bool addLink(const QByteArray& entryName, int folderFd, QByteArrayView name, const FileTime& modified) {
        QByteArray target(4096, '\0');
        const ssize_t length = ::readlinkat(folderFd, name.toByteArray().constData(), target.data(),
                                            static_cast<size_t>(target.size()));
        if (length < 0) {
            failureText_ = QStringLiteral("“%1” could not be read: %2.")
                               .arg(QFile::decodeName(entryName), posixText(errno));
            return false;
        }
        target.truncate(length);
        return addSource(entryName, std::make_unique<LinkData>(LinkData{std::move(target), modified}),
                         S_IFLNK | 0777);
    }

    // Writes the archive through its source; false with the reason in failureText().
    bool close() {
        if (zip_close(archive_) != 0) {
            return libraryFailed();
        }
        archive_ = nullptr;
        return true;
    }

    const QString& failureText() const { return failureText_; }

private:
    bool libraryFailed() {
        if (failureText_.isEmpty()) {
            failureText_ = QString::fromUtf8(zip_strerror(archive_));
        }
        return false;
    }

    bool fitsTheFormat(const QByteArray& entryName) {
        if (entryName.size() <= kLongestEntryName) {
            return true;
        }
        failureText_ = QStringLiteral("A name inside the item is too long for a ZIP archive.");
        return false;
    }

    // Adds the entry, encrypted, from a source over its data, which the source then owns.
    template <class Data>
    bool addSource(const QByteArray& entryName, std::unique_ptr<Data> data, quint32 mode) {
        if (!fitsTheFormat(entryName)) {
            return false;
        }
        const FileTime modified = data->modified;
        zip_error_init(&data->error);
        zip_source_t* source = zip_source_function(archive_, sourceCallback<Data>, data.get());
        if (source == nullptr) {
            zip_error_fini(&data->error);
            return libraryFailed();
        }
        data.release(); // the source frees it
        return addEncrypted(entryName, source, mode, modified);
    }

    bool addEncrypted(const QByteArray& entryName, zip_source_t* source, quint32 mode,
                      const FileTime& modified) {
        const zip_int64_t index = zip_file_add(archive_, entryName.constData(), source, kNameEncoding);
        if (index < 0) {
            zip_source_free(source);
            return libraryFailed();
        }
        return (describe(index, mode, modified) &&
                zip_file_set_encryption(archive_, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE,
                                        password_.constData()) == 0) ||
               libraryFailed();
    }

    bool describe(zip_int64_t index, quint32 mode, const FileTime& modified) {
        const auto entry = static_cast<zip_uint64_t>(index);
        return zip_file_set_external_attributes(archive_, entry, 0, ZIP_OPSYS_UNIX, mode << 16) == 0 &&
               zip_file_set_mtime(archive_, entry, static_cast<time_t>(modified.seconds), 0) == 0;
    }

    zip_t* archive_;
    QByteArray password_;
    QString failureText_;
};

// ----- The chosen item -----

// The chosen item, opened beneath its parent folder, a link followed as the zip tool follows
// a named item.
struct ChosenItem {
    QByteArray entryName; // its own name
    FileDescriptor fd;
    struct stat info {};
};

// Adds everything below the chosen folder, walked by descriptor.
bool addFolderContents(ArchiveWriter& writer, ArchiveFolders& folders, const ChosenItem& chosen,
                       QString* errorText) {
    const auto visit = [&](const ArchiveItem& item) {
        const QByteArray entryName = item.entryName.toByteArray();
        switch (item.type) {
        case FileType::Directory:
            return writer.addFolder(entryName, item.mode, item.modified);
        case FileType::Regular: {
            auto data = std::make_unique<EntryData>();
            data->folders = &folders;
            data->folder = item.folder;
            data->name = item.name.toByteArray();
            data->device = item.device;
            data->inode = item.inode;
            data->size = item.size;
            data->modified = item.modified;
            return writer.addFile(entryName, std::move(data), item.mode);
        }
        case FileType::SymbolicLink:
            return writer.addLink(entryName, item.folderFd, item.name, item.modified);
        default:
            return true; // FIFOs, sockets and devices have no contents to store
        }
    };
    if (!detail::walkArchivedFolder(folders, chosen.entryName, visit, errorText)) {
        if (errorText->isEmpty()) {
            *errorText = writer.failureText();
        }
        return false;
    }
    return true;
}

bool addChosenItem(ArchiveWriter& writer, std::unique_ptr<ArchiveFolders>& folders, ChosenItem& chosen,
                   QString* errorText) {
    if (S_ISREG(chosen.info.st_mode)) {
        auto data = std::make_unique<EntryData>();
        data->fd = std::move(chosen.fd);
        data->device = static_cast<quint64>(chosen.info.st_dev);
        data->inode = static_cast<quint64>(chosen.info.st_ino);
        data->size = static_cast<quint64>(chosen.info.st_size);
        data->modified = modifiedOf(chosen.info);
        return writer.addFile(chosen.entryName, std::move(data), chosen.info.st_mode) ||
               (*errorText = writer.failureText(), false);
    }
    if (!writer.addFolder(chosen.entryName + '/', chosen.info.st_mode, modifiedOf(chosen.info))) {
        *errorText = writer.failureText();
        return false;
    }
    folders = std::make_unique<ArchiveFolders>(std::move(chosen.fd), static_cast<quint64>(chosen.info.st_dev),
                                               static_cast<quint64>(chosen.info.st_ino));
    return addFolderContents(writer, *folders, chosen, errorText);
}

// Opens the chosen item beneath its parent: 0, or the errno of the failure (ENOENT for a link
// that leads nowhere, EINVAL for what is neither a file nor a folder).
int openChosenItem(int parentFd, const QByteArray& name, ChosenItem* chosen) {
    chosen->entryName = name;
    if (::fstatat(parentFd, name.constData(), &chosen->info, 0) != 0) {
        return errno;
    }
    if (!S_ISREG(chosen->info.st_mode) && !S_ISDIR(chosen->info.st_mode)) {
        return EINVAL;
    }
    const int flags =
        S_ISDIR(chosen->info.st_mode) ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK | O_NOCTTY;
    chosen->fd.reset(
        retryOnInterrupt([&] { return ::openat(parentFd, name.constData(), flags | O_CLOEXEC); }));
    struct stat opened {};
    if (!chosen->fd.isValid()) {
        return errno;
    }
    return ::fstat(chosen->fd.get(), &opened) == 0 && sameFile(opened, chosen->info) ? 0 : ENOENT;
}

// A path's folder (resolved once, links included) and its last component.
FileDescriptor openParentFolder(const QString& path, QByteArray* name) {
    const QByteArray native = QFile::encodeName(path);
    const qsizetype slash = native.lastIndexOf('/');
    *name = native.sliced(slash + 1);
    const QByteArray folder =
        slash < 0 ? QByteArray(".") : (slash == 0 ? QByteArray("/") : native.first(slash));
    if (!isSingleNameComponent(QByteArrayView(*name))) {
        errno = EINVAL;
        return {};
    }
    return FileDescriptor(
        retryOnInterrupt([&] { return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
}

// The partial archive beside the final name, this call's own.
struct Partial {
    int folderFd;
    QByteArray name;
    FileDescriptor fd;
    struct stat info {};

    // Removes it, provided the name is still this call's file.
    void remove() const {
        struct stat now {};
        if (::fstatat(folderFd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, info)) {
            ::unlinkat(folderFd, name.constData(), 0);
        }
    }
};

// The archives being written in this process, by their partial files, so that a stop removes
// those at once instead of waiting for their writers. A partial is created, placed under its
// name and discarded with the registry's lock held, so a stop finds every partial that is not
// placed, and none is made or placed after it. Never destroyed: a writer may still run at exit.
class RunningWrites {
public:
    static RunningWrites& shared() {
        static auto* writes = new RunningWrites;
        return *writes;
    }

    // Creates the partial file for archiveName beside it and records it: false, errno set
    // (ECANCELED once stopped), when nothing was recorded.
    bool begin(Partial& partial, const QByteArray& archiveName) {
        const std::lock_guard lock(mutex_);
        if (writesStopped()) {
            errno = ECANCELED;
            return false;
        }
        partial.fd =
            createTemporaryFile(partial.folderFd, archiveName, TemporaryKind::Archive, &partial.name);
        if (!partial.fd.isValid() || ::fstat(partial.fd.get(), &partial.info) != 0) {
            return false;
        }
        partials_.insert(&partial);
        return true;
    }

    // Moves the complete partial to archiveName without replacing anything, unless stopped: 0 or
    // the errno of the failure.
    int place(Partial& partial, const QByteArray& archiveName) {
        const std::lock_guard lock(mutex_);
        if (writesStopped()) {
            return ECANCELED;
        }
        partials_.erase(&partial);
        return detail::moveWithoutReplacingAt(partial.folderFd, partial.name.constData(), partial.folderFd,
                                              archiveName.constData());
    }

    // Removes the partial file, which is no longer written.
    void discard(Partial& partial) {
        const std::lock_guard lock(mutex_);
        partials_.erase(&partial);
        partial.remove();
    }

    // Leaves the partial file where it is, as a kill would.
    void forget(Partial& partial) {
        const std::lock_guard lock(mutex_);
        partials_.erase(&partial);
    }

    void stopAll() {
        const std::lock_guard lock(mutex_);
        writesStoppedFlag.store(true, std::memory_order_relaxed);
        for (const Partial* partial : partials_) {
            partial->remove();
        }
        partials_.clear();
    }

    void resume() {
        const std::lock_guard lock(mutex_);
        writesStoppedFlag.store(false, std::memory_order_relaxed);
    }

private:
    RunningWrites() = default;

    std::mutex mutex_;
    std::set<const Partial*> partials_;
};

QString stoppedText() {
    return QStringLiteral("The archive was stopped.");
}

// Writes the archive of the chosen item into the partial file; false with the reason.
bool writeArchive(ChosenItem& chosen, Partial& partial, const QByteArray& password, bool* stopped,
                  QString* errorText) {
    PartialArchive output{partial.fd.get()};
    zip_error_init(&output.error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(partialCallback, &output, &error);
    zip_t* archive =
        source == nullptr ? nullptr : zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        *errorText = QString::fromUtf8(zip_error_strerror(&error));
        zip_source_free(source);
        zip_error_fini(&error);
        zip_error_fini(&output.error);
        return false;
    }
    zip_error_fini(&error);
    std::unique_ptr<ArchiveFolders> folders; // read by the entries until the archive is closed
    bool written = false;
    {
        ArchiveWriter writer(archive, password);
        written = addChosenItem(writer, folders, chosen, errorText) && writer.close();
        if (!written && errorText->isEmpty()) {
            *errorText = writer.failureText();
        }
    }
    *stopped = output.stopped;
    zip_error_fini(&output.error);
    return written;
}

} // namespace

namespace detail {

void setArchiveWriteHookForTesting(std::function<bool()> hook) {
    writeHook() = std::move(hook);
}

void resumeEncryptedZipWritesForTesting() {
    RunningWrites::shared().resume();
}

} // namespace detail

EncryptedZipResult writeEncryptedZip(const QString& sourcePath, const QString& archivePath,
                                     const QByteArray& password) {
    QByteArray sourceName, archiveName;
    const FileDescriptor sourceFolder = openParentFolder(sourcePath, &sourceName);
    if (!sourceFolder.isValid()) {
        return failure(Outcome::NotStarted, posixText(errno));
    }
    ChosenItem chosen;
    if (const int code = openChosenItem(sourceFolder.get(), sourceName, &chosen); code != 0) {
        return code == EINVAL
                   ? failure(Outcome::Failed, QStringLiteral("Only files and folders can be archived."))
                   : failure(Outcome::NotStarted, posixText(code));
    }
    const FileDescriptor archiveFolder = openParentFolder(archivePath, &archiveName);
    if (!archiveFolder.isValid()) {
        return failure(Outcome::NotStarted, posixText(errno));
    }
    removeStaleTemporaryFiles(archiveFolder.get(), TemporaryKind::Archive);
    struct stat taken {};
    if (::fstatat(archiveFolder.get(), archiveName.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
        return failure(Outcome::NotStarted, posixText(EEXIST));
    }
    RunningWrites& writes = RunningWrites::shared();
    Partial partial{archiveFolder.get(), {}, {}, {}};
    if (!writes.begin(partial, archiveName)) {
        return failure(Outcome::NotStarted, errno == ECANCELED ? stoppedText() : posixText(errno));
    }

    QString errorText;
    bool stoppedByHook = false;
    const bool written = writeArchive(chosen, partial, password, &stoppedByHook, &errorText);
    if (stoppedByHook) {
        writes.forget(partial);
        return failure(Outcome::Failed, stoppedText()); // left as a kill leaves it
    }
    if (written) {
        // Placed under its name only now, complete, and never over anything that took the name.
        const int code = writes.place(partial, archiveName);
        if (code == 0) {
            ::fsync(archiveFolder.get());
            return {Outcome::Written, {}};
        }
        errorText = posixText(code);
    }
    writes.discard(partial);
    return failure(Outcome::Failed, writesStopped() ? stoppedText() : errorText);
}

void stopEncryptedZipWrites() {
    RunningWrites::shared().stopAll();
}

} // namespace qor::files
