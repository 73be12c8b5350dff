/*
 * Makes password-protected ZIP archives in fixture homes and judges them from outside, with unzip,
 * 7zz, zipinfo and the ZIP library. Tests of whole jobs go through encrypt(), which starts the
 * manager's job and waits for its callback. Tests that need the error of one item, a chosen thread
 * or a stop in mid-write call the archive functions directly. The write hook is process-wide, so a
 * test that sets it clears it right after the call, before a failed check can return. Trees that
 * the fixture could not remove are taken down in the same place, ahead of the checks.
 */
#include "engine/utilities/EncryptedArchives.h"
#include "engine/utilities/QORUtilitiesManager.h"
#include "platform/files/EncryptedZip.h"
#include "platform/files/FileDescriptor.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zip.h>

using qor::EncryptedArchives;

namespace {

QORUtilitiesManager& manager() {
    return QORUtilitiesManager::sharedManager();
}

// The defaults describe a job that has not reported: nothing archived and no error. A test
// therefore checks the count and does not take a missing error for success.
struct ArchiveOutcome {
    bool finished = false;
    quint64 count = 0;
    std::optional<QORError> error;
};

// Turns the asynchronous job into a call that returns its result. The callback shares ownership of
// the outcome, so one that arrives after the wait has given up still writes to live memory. A
// timeout returns the default outcome, whose count of 0 fails the callers' checks.
ArchiveOutcome encrypt(const QStringList& paths, const QString& password) {
    auto outcome = std::make_shared<ArchiveOutcome>();
    manager().encryptPaths(paths, password, [outcome](quint64 count, const std::optional<QORError>& error) {
        outcome->finished = true;
        outcome->count = count;
        outcome->error = error;
    });
    if (!qor::test::waitUntil([outcome] { return outcome->finished; }, "the archive job")) {
        return {};
    }
    return *outcome;
}

// Runs a desktop archive tool directly (not through the tool runner, which sees only fakes here).
int runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
    // Errors and normal output arrive in one stream, so a failure message shows them together.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // False after 60 seconds and also when the program could not be started, so a tool that is not
    // installed gives -1 here.
    if (!process.waitForFinished(60000)) {
        return -1;
    }
    if (output != nullptr) {
        *output = process.readAll();
    }
    // After a crash the exit code means nothing, so it is reported as -1 too, which no check takes
    // for success.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// What each desktop tool extracted from an archive with the password, in a folder of its own
// below `into`; ok only when both extracted every entry.
struct Extracted {
    // The folders the two tools extracted into, kept apart so that one tool's files cannot stand
    // in for the other's.
    QString unzip, sevenZip;
    QByteArray said; // the tools' output, for the failure message
    bool ok = false;
};

// Runs the second tool even if the first failed, so that the message holds what both said.
Extracted extractWithBothTools(const QString& archive, const QString& password, const QString& into) {
    Extracted result;
    result.unzip = qor::test::makeFolder(into + "/unzip");
    result.sevenZip = qor::test::makeFolder(into + "/7z");
    QByteArray unzipSaid, sevenZipSaid;
    // unzip takes the password and the folder as arguments of their own, while 7zz wants them
    // joined to -p and -o. With -y, 7zz answers its own questions instead of waiting for input.
    const int unzipStatus = runTool("unzip", {"-q", "-P", password, archive, "-d", result.unzip}, &unzipSaid);
    const int sevenZipStatus =
        runTool("7zz", {"x", "-y", "-p" + password, "-o" + result.sevenZip, archive}, &sevenZipSaid);
    result.said = "unzip (" + QByteArray::number(unzipStatus) + "): " + unzipSaid + "\n7zz (" +
                  QByteArray::number(sevenZipStatus) + "): " + sevenZipSaid;
    // Strict on purpose: status 1 of unzip, a warning, counts as failure here. A test that has to
    // accept the warning calls runTool itself.
    result.ok = unzipStatus == 0 && sevenZipStatus == 0;
    return result;
}

// A file that is missing or cannot be opened gives the same empty result as an empty file, so the
// callers compare with contents that are not empty or ask for existence as well.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden brings in names with a leading dot, such as partial archives; System brings in pipes and
// links that lead nowhere. The order is by name with case counted, so "Photos.zip" comes before
// "other.txt".
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                                  QDir::Name);
}

// Runs the rest of the scope on this thread without the capabilities that let root read and
// enter any folder, so a folder of mode 000 cannot be listed here (other threads keep them).
class WithoutReadOverride {
public:
    // Version 3 of the capability interface splits each set into two 32-bit words, hence the
    // arrays of two. Both capabilities have numbers below 32 and sit in the first word. They leave
    // the effective set alone and stay permitted, which is what allows the destructor to raise
    // them again. The header's pid is 0, which means the calling thread.
    WithoutReadOverride() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        // Has to come before the copy below, which starts from the sets read here. If the read
        // fails, the second call is skipped and nothing changes.
        ok_ = ::syscall(SYS_capget, &header_, saved_) == 0;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ok_ = ok_ && ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutReadOverride() {
        // When ok_ is false the sets were not changed, so there is nothing to put back.
        if (ok_) {
            ::syscall(SYS_capset, &header_, saved_);
        }
    }
    // To be checked before relying on the effect: with the override still in place, a folder of
    // mode 000 would be listed after all and the test would prove nothing.
    bool ok() const { return ok_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool ok_ = false;
};

// The entry names of an archive, sorted, as raw bytes (the unzip tools cut names longer than
// a path may be).
QList<QByteArray> namesIn(const QString& archive) {
    QList<QByteArray> names;
    int error = 0;
    // An archive that cannot be opened gives an empty list, which fails a comparison with expected
    // names.
    if (zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error)) {
        for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
            // The library owns the returned text; appending it to the list makes a copy that is
            // still valid after zip_close.
            names.append(zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW));
        }
        zip_close(zip);
    }
    // Sorted by byte value, so the tests do not depend on the order in which entries were written.
    // A folder comes before what it holds, since "Albums link/" is a prefix of "Albums
    // link/a.txt".
    std::sort(names.begin(), names.end());
    return names;
}

// One entry read back by the ZIP library itself, its name given as raw bytes.
struct StoredEntry {
    // True when the entry was opened with the password and read to its end without an error.
    bool found = false;
    QByteArray contents;
    quint32 mode = 0;
};

// Finds the entry by its raw name, takes its mode from the attributes, then decrypts it. An entry
// that the password does not open keeps its mode but has found false and no contents.
StoredEntry storedEntry(const QString& archive, const QByteArray& name, const char* password) {
    StoredEntry result;
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    if (zip == nullptr) {
        return result;
    }
    zip_int64_t index = -1; // looked up by hand: the library's lookup decodes raw names
    // Stops at the first match, so of two entries with the same name the earlier one would be
    // read.
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0) && index < 0; ++i) {
        if (name == zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW)) {
            index = i;
        }
    }
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (index >= 0 && zip_file_get_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, &system,
                                                       &attributes) == 0) {
        // For an entry made on Unix the upper 16 bits hold the file mode. A regular file with
        // rights 0644 has 0x81A40000 here; shifted, that is 0x81A4, or 0100644 in octal, type and
        // rights together.
        result.mode = attributes >> 16;
        if (zip_file_t* file =
                zip_fopen_index_encrypted(zip, static_cast<zip_uint64_t>(index), 0, password)) {
            char buffer[4096];
            zip_int64_t got = 0;
            // zip_fread gives 0 at the end and -1 on an error, so the value that ended the loop
            // tells whether the contents are whole.
            while ((got = zip_fread(file, buffer, sizeof buffer)) > 0) {
                result.contents.append(buffer, static_cast<qsizetype>(got));
            }
            zip_fclose(file);
            result.found = got == 0;
        }
    }
    zip_close(zip);
    return result;
}

// A chain of `depth` folders named "d" below folder, made and later removed by descriptors
// (its paths are longer than the system lets a path be).
void makeChain(const QString& folder, int depth, const QByteArray& leafContents, const char* name = "d") {
    // Each step names one folder relative to the descriptor of its parent, so no call sees the
    // full path and the system's limit on path length does not apply. The parent is closed once
    // the child is open, so going down needs two descriptors at most.
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth && fd >= 0; ++level) {
        ::mkdirat(fd, name, 0755);
        const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = child;
    }
    const int leaf = ::openat(fd, "leaf", O_WRONLY | O_CREAT, 0644);
    QVERIFY(leaf >= 0);
    QCOMPARE(::write(leaf, leafContents.constData(), static_cast<size_t>(leafContents.size())),
             ssize_t(leafContents.size()));
    ::close(leaf);
    ::close(fd);
}

// A folder can be removed only once it is empty, so this goes down first and deletes on the way
// back. It keeps the descriptors of all levels for that: depth + 1 of them at once, 3001 for a
// depth of 3000.
void removeChain(const QString& folder, int depth, const char* name = "d") {
    std::vector<int> fds{::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY)};
    for (int level = 0; level < depth && fds.back() >= 0; ++level) {
        fds.push_back(::openat(fds.back(), name, O_RDONLY | O_DIRECTORY));
    }
    ::unlinkat(fds.back(), "leaf", 0);
    // For a depth of 2 the list holds the folder, d and d/d. Step 2 closes d/d and removes it
    // through d, step 1 closes d and removes it through the folder. The folder itself stays for
    // the fixture.
    for (size_t i = fds.size() - 1; i > 0; --i) {
        ::close(fds[i]);
        ::unlinkat(fds[i - 1], name, AT_REMOVEDIR);
    }
    ::close(fds.front());
}

// Puts the access and modification times the given number of seconds into the past. A link gets
// the new time itself, not its target, which the test of old links depends on.
void setModificationAge(const QString& path, qint64 seconds) {
    const struct timespec when[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), when, AT_SYMLINK_NOFOLLOW), 0);
}

// Gives the stored target as it is, without following it, so a link that leads nowhere can be
// compared too. readlink does not end the text with a zero byte; the returned length does the
// cutting.
QByteArray linkTextOf(const QString& path) {
    QByteArray text(4096, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text.data(), size_t(text.size()));
    return length < 0 ? QByteArray() : text.first(length);
}

// Relies on entriesOf listing hidden files, since the partial archives start with a dot.
QStringList partialsIn(const QString& folder) {
    QStringList found;
    for (const QString& name : entriesOf(folder)) {
        if (name.endsWith(QLatin1String(".rir-edivazuze-partial"))) {
            found.append(name);
        }
    }
    return found;
}

} // namespace

// An archive is made beside its item, so listing the fixture's home shows the item, the finished
// archive and whatever a job left behind. Several tests end with that list to prove that nothing
// else was created.
class EncryptedArchivesTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void aFolderOpensWithTheDesktopToolsAndTheRightPasswordOnly() {
        qor::test::FixtureHome layout;
        const QString photos = layout.inHome("Photos");
        qor::test::writeFile(photos + "/a.jpg", QByteArray(300000, 'a'));
        qor::test::writeFile(photos + "/.hidden", "hidden");
        // Awkward for command-line tools: a leading dash looks like an option, and the brackets
        // are a pattern to unzip.
        qor::test::writeFile(photos + "/sub/-b name 'q' [1].txt", "b");
        qor::test::makeFolder(photos + "/empty");
        const QString outside = qor::test::writeFile(layout.beside("outside.txt"), "outside");
        QVERIFY(QFile::link(outside, photos + "/link"));
        // Opening a pipe to read it blocks until someone writes, so an archiver that treated it as
        // a file would hang. It has to be left out without failing the item: the count below is 1
        // and there is no error.
        QCOMPARE(::mkfifo(QFile::encodeName(photos + "/pipe").constData(), 0600), 0);

        // The letter "ä" is two bytes in UTF-8. The archive opens in the tools only if the key was
        // derived from the same bytes they get on their command lines.
        const ArchiveOutcome outcome = encrypt({photos}, QString::fromUtf8("pässword"));
        QCOMPARE(outcome.count, quint64(1));
        QVERIFY(!outcome.error);
        const QString archive = layout.inHome("Photos.zip");
        QVERIFY(QFile::exists(archive));
        QCOMPARE(entriesOf(layout.home), QStringList({"Photos", "Photos.zip"})); // no temporary left
        QCOMPARE(contentsOf(photos + "/a.jpg"), QByteArray(300000, 'a'));        // the item is unchanged

        const QString unzipped = qor::test::makeFolder(layout.beside("unzip"));
        QByteArray unzipOutput;
        const int unzipStatus = runTool(
            "unzip", {"-q", "-P", QString::fromUtf8("pässword"), archive, "-d", unzipped}, &unzipOutput);
        QVERIFY2(unzipStatus == 0, unzipOutput.constData());
        QCOMPARE(contentsOf(unzipped + "/Photos/a.jpg"), QByteArray(300000, 'a'));
        QCOMPARE(contentsOf(unzipped + "/Photos/.hidden"), QByteArray("hidden"));
        QCOMPARE(contentsOf(unzipped + "/Photos/sub/-b name 'q' [1].txt"), QByteArray("b"));
        QVERIFY(QFileInfo(unzipped + "/Photos/empty").isDir());
        QCOMPARE(QFileInfo(unzipped + "/Photos/link").symLinkTarget(), outside); // stored as a link
        QVERIFY(!QFileInfo::exists(unzipped + "/Photos/pipe"));

        const QString sevenZipped = qor::test::makeFolder(layout.beside("7z"));
        QCOMPARE(runTool("7zz", {"x", "-y", QString::fromUtf8("-ppässword"), "-o" + sevenZipped, archive}),
                 0);
        QCOMPARE(contentsOf(sevenZipped + "/Photos/a.jpg"), QByteArray(300000, 'a'));

        QByteArray listing;
        QCOMPARE(runTool("7zz", {"l", "-slt", QString::fromUtf8("-ppässword"), archive}, &listing), 0);
        // 7zz lists these properties per entry. ZipCrypto is the older ZIP encryption, which unzip
        // can open; it has no support for AES entries.
        QVERIFY(listing.contains("Encrypted = +"));
        QVERIFY(listing.contains("ZipCrypto"));

        const QString wrong = qor::test::makeFolder(layout.beside("wrong"));
        QVERIFY(runTool("unzip", {"-q", "-P", "wrong", archive, "-d", wrong}) != 0);
        // unzip may create the file before it gives up on it, so both no file and an empty one are
        // accepted; what may not appear is contents.
        QVERIFY(!QFile::exists(wrong + "/Photos/a.jpg") || contentsOf(wrong + "/Photos/a.jpg").isEmpty());
        // The t command decrypts and checks the entries without writing them, so it needs no
        // folder.
        QVERIFY(runTool("7zz", {"t", "-pwrong", archive}) != 0);
    }

    void namesBeyondAsciiKeepTheirBytes() {
        qor::test::FixtureHome layout;
        // The euro sign lies outside Latin-1 and takes three bytes in UTF-8, while "é" takes two,
        // so a name stored in a single-byte encoding would not come back right.
        const QString folder = layout.inHome(QString::fromUtf8("Fotos €"));
        qor::test::writeFile(folder + QString::fromUtf8("/café.txt"), "c");
        QCOMPARE(encrypt({folder}, "pw").count, quint64(1));
        const QString archive = folder + ".zip";
        const QString sevenZipped = qor::test::makeFolder(layout.beside("7z"));
        QCOMPARE(runTool("7zz", {"x", "-y", "-ppw", "-o" + sevenZipped, archive}), 0);
        QCOMPARE(contentsOf(sevenZipped + QString::fromUtf8("/Fotos €/café.txt")), QByteArray("c"));
        // unzip warns (status 1) that it decodes the local and the central name differently, and
        // extracts under the central one, which is right.
        const QString unzipped = qor::test::makeFolder(layout.beside("unzip"));
        // Called directly, since extractWithBothTools would take the expected status 1 for a
        // failure.
        const int unzipStatus = runTool("unzip", {"-q", "-P", "pw", archive, "-d", unzipped});
        QVERIFY(unzipStatus == 0 || unzipStatus == 1);
        QCOMPARE(contentsOf(unzipped + QString::fromUtf8("/Fotos €/café.txt")), QByteArray("c"));
    }

    // The archive's name keeps the extension of the item, and a number goes in front of ".zip".
    // With Report.pdf.zip and Report.pdf-1.zip taken, the result is Report.pdf-2.zip, and the two
    // existing files keep their contents.
    void aFileGetsTheNextFreeName() {
        qor::test::FixtureHome layout;
        const QString report = qor::test::writeFile(layout.inHome("Report.pdf"), "pdf");
        qor::test::writeFile(layout.inHome("Report.pdf.zip"), "taken");
        qor::test::writeFile(layout.inHome("Report.pdf-1.zip"), "taken too");
        QVERIFY(encrypt({report}, "secret").count == 1);
        QCOMPARE(contentsOf(layout.inHome("Report.pdf.zip")), QByteArray("taken"));
        QCOMPARE(contentsOf(layout.inHome("Report.pdf-1.zip")), QByteArray("taken too"));
        const Extracted extracted =
            extractWithBothTools(layout.inHome("Report.pdf-2.zip"), "secret", layout.beside("out"));
        QVERIFY2(extracted.ok, extracted.said.constData());
        QCOMPARE(contentsOf(extracted.unzip + "/Report.pdf"), QByteArray("pdf"));
        QCOMPARE(contentsOf(extracted.sevenZip + "/Report.pdf"), QByteArray("pdf"));
    }

    // The same search for a free name asked directly: Photos.zip exists, so the answer is
    // Photos-1.zip.
    void uniqueNames() {
        qor::test::FixtureHome layout;
        qor::test::writeFile(layout.inHome("Photos.zip"), "x");
        QCOMPARE(EncryptedArchives::uniquePathForPath(layout.inHome("Photos.zip")),
                 layout.inHome("Photos-1.zip"));
    }

    // The failing path stands in the middle on purpose. The third item is still archived, giving a
    // count of 2, and its success does not wipe out the error of the second.
    void everyPathIsTriedAndTheLastFailureReported() {
        qor::test::FixtureHome layout;
        const QString a = qor::test::writeFile(layout.inHome("a.txt"), "a");
        const QString c = qor::test::writeFile(layout.inHome("c.txt"), "c");
        const ArchiveOutcome outcome = encrypt({a, layout.inHome("missing"), c}, "pw");
        QCOMPARE(outcome.count, quint64(2));
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->domain, QString("QORUtilitiesManager"));
        QCOMPARE(outcome.error->code, qint64(20));
        QCOMPARE(outcome.error->localizedDescription, QString("File or folder not found."));
        QVERIFY(QFile::exists(layout.inHome("a.txt.zip")) && QFile::exists(layout.inHome("c.txt.zip")));
    }

    void anArchiveThatCannotStartChangesNothing() {
        qor::test::FixtureHome layout;
        const QString folder = layout.inHome("Docs");
        qor::test::writeFile(folder + "/a", "a");
        const QString unreadable = qor::test::makeFolder(layout.inHome("Box"));
        qor::test::writeFile(unreadable + "/inside", "x");
        QORError error;
        // The archive's reservation is taken by a folder of that name: the writer cannot start.
        qor::test::makeFolder(layout.inHome("Box.zip"));
        // Calls the writer itself with a fixed target. The manager's way would pick a free name
        // such as Box-1.zip and never meet the folder.
        const qor::files::EncryptedZipResult taken =
            qor::files::writeEncryptedZip(unreadable, layout.inHome("Box.zip"), "pw");
        // Compared as integers, so that a mismatch prints the two values.
        QCOMPARE(int(taken.outcome), int(qor::files::EncryptedZipResult::Outcome::NotStarted));
        QVERIFY(!taken.errorText.isEmpty());
        QVERIFY(QFileInfo(layout.inHome("Box.zip")).isDir()); // untouched

        // The archive's folder is missing: nothing is created anywhere.
        QVERIFY(
            !EncryptedArchives::createPasswordProtectedZipForPath(layout.inHome("Nowhere/x"), "pw", &error));
        QCOMPARE(error.code, qint64(20));
        // Here the item exists and the target's folder does not, the reverse of the call before.
        // The writer must not create the folder to help itself, which the list below confirms.
        const qor::files::EncryptedZipResult missingFolder =
            qor::files::writeEncryptedZip(folder, layout.inHome("Nowhere/Docs.zip"), "pw");
        QCOMPARE(int(missingFolder.outcome), int(qor::files::EncryptedZipResult::Outcome::NotStarted));
        QCOMPARE(entriesOf(layout.home), QStringList({"Box", "Box.zip", "Docs"}));
    }
    void aFolderThatCannotBeListedFailsTheItem() {
        qor::test::FixtureHome layout;
        const QString photos = layout.inHome("Photos");
        qor::test::writeFile(photos + "/a.txt", "a");
        qor::test::writeFile(photos + "/locked/inside.txt", "inside");
        // Mode 000 stops an ordinary user but not root, so the call below also drops the
        // capabilities that let root in.
        QCOMPARE(::chmod(QFile::encodeName(photos + "/locked").constData(), 0), 0);
        QORError error;
        // Declared outside the block so that the capabilities and the folder's mode are both
        // restored before the first check of the result can end the test.
        bool made = false;
        {
            const WithoutReadOverride unprivileged;
            QVERIFY(unprivileged.ok());
            // Called directly, so that it runs on this thread, the one whose capabilities were
            // reduced. A job on another thread would still have them and could list the folder.
            made = EncryptedArchives::createPasswordProtectedZipForPath(photos, "pw", &error);
        }
        ::chmod(QFile::encodeName(photos + "/locked").constData(), 0755);
        QVERIFY(!made);
        QCOMPARE(error.domain, QString("QORUtilitiesManager"));
        QCOMPARE(error.code, qint64(22));
        // The message names the folder that could not be listed, not just the item that was
        // chosen.
        QVERIFY2(error.localizedDescription.contains("Photos/locked"),
                 qPrintable(error.localizedDescription));
        QCOMPARE(entriesOf(layout.home), QStringList({"Photos"})); // neither an archive nor a partial
    }

    // The chosen link is followed, but the archive and its top entry carry the link's name, not
    // the target's. Links found deeper inside are stored as links. A chosen link that leads
    // nowhere counts as a missing item.
    void aChosenLinkIsArchivedAsWhatItLeadsTo() {
        qor::test::FixtureHome layout;
        const QString target = layout.beside("Albums");
        qor::test::writeFile(target + "/a.txt", "album");
        // The target is not created, so this link leads nowhere. Inside a folder that is no
        // obstacle, since its text is stored and nothing has to be opened.
        QVERIFY(QFile::link(layout.beside("elsewhere.txt"), target + "/inner link"));
        const QString report = qor::test::writeFile(layout.beside("report.pdf"), "pdf");
        QVERIFY(QFile::link(target, layout.inHome("Albums link")));
        QVERIFY(QFile::link(report, layout.inHome("Report link")));
        QVERIFY(QFile::link(layout.beside("missing"), layout.inHome("Dangling")));

        const ArchiveOutcome outcome = encrypt(
            {layout.inHome("Albums link"), layout.inHome("Report link"), layout.inHome("Dangling")}, "pw");
        QCOMPARE(outcome.count, quint64(2));
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->code, qint64(20));
        QCOMPARE(outcome.error->localizedDescription, QString("File or folder not found."));
        QVERIFY(!QFileInfo::exists(layout.inHome("Dangling.zip")));

        const QString folderArchive = layout.inHome("Albums link.zip");
        QCOMPARE(namesIn(folderArchive),
                 QList<QByteArray>({"Albums link/", "Albums link/a.txt", "Albums link/inner link"}));
        QCOMPARE(storedEntry(folderArchive, "Albums link/a.txt", "pw").contents, QByteArray("album"));
        const StoredEntry innerLink = storedEntry(folderArchive, "Albums link/inner link", "pw");
        // In a ZIP archive a link is an entry whose mode has the link type and whose contents are
        // the target's path, so both are checked.
        QCOMPARE(innerLink.mode & S_IFMT, quint32(S_IFLNK)); // a link inside stays a link
        QCOMPARE(innerLink.contents, QFile::encodeName(layout.beside("elsewhere.txt")));

        const QString fileArchive = layout.inHome("Report link.zip");
        // A single file gives one entry without a folder around it. Its type, checked below, is a
        // regular file although the chosen path was a link.
        QCOMPARE(namesIn(fileArchive), QList<QByteArray>({"Report link"}));
        const StoredEntry file = storedEntry(fileArchive, "Report link", "pw");
        QCOMPARE(file.contents, QByteArray("pdf"));
        QCOMPARE(file.mode & S_IFMT, quint32(S_IFREG));

        const Extracted folderExtracted = extractWithBothTools(folderArchive, "pw", layout.beside("folder"));
        QVERIFY2(folderExtracted.ok, folderExtracted.said.constData());
        const Extracted fileExtracted = extractWithBothTools(fileArchive, "pw", layout.beside("file"));
        QVERIFY2(fileExtracted.ok, fileExtracted.said.constData());
        for (const QString& out : {folderExtracted.unzip, folderExtracted.sevenZip}) {
            QCOMPARE(contentsOf(out + "/Albums link/a.txt"), QByteArray("album"));
        }
        for (const QString& out : {fileExtracted.unzip, fileExtracted.sevenZip}) {
            QCOMPARE(contentsOf(out + "/Report link"), QByteArray("pdf"));
        }
        QCOMPARE(linkTextOf(folderExtracted.unzip + "/Albums link/inner link"),
                 QFile::encodeName(layout.beside("elsewhere.txt")));
        // 7zz places the target of an absolute link below its output folder.
        QCOMPARE(linkTextOf(folderExtracted.sevenZip + "/Albums link/inner link"),
                 QFile::encodeName(folderExtracted.sevenZip + layout.beside("elsewhere.txt")));
    }

    // Each entry's password check comes from the date its header carries, so links of any age
    // extract with the password in both desktop tools.
    void linksOfAnyAgeExtractWithThePassword_data() {
        // The ages shift the time of day by nothing, by two hours and by five hours, so a check
        // made from the present time instead of the entry's own date fails in the last two rows.
        QTest::addColumn<qint64>("age");
        QTest::newRow("made now") << qint64(0);
        QTest::newRow("two hours before") << qint64(2 * 3600);
        // The check takes the time of day only: three years to the second would not show it.
        QTest::newRow("three years and five hours before") << qint64(3 * 365 * 86400 + 5 * 3600);
    }
    void linksOfAnyAgeExtractWithThePassword() {
        QFETCH(qint64, age);
        qor::test::FixtureHome layout;
        const QString folder = layout.inHome("Links");
        qor::test::writeFile(folder + "/a.txt", "a");
        qor::test::makeFolder(folder + "/sub");
        const QString outside = qor::test::writeFile(layout.beside("outside.txt"), "outside");
        // One relative and one absolute target, at different depths; both texts must be stored as
        // they are.
        QVERIFY(QFile::link("a.txt", folder + "/near"));
        QVERIFY(QFile::link(outside, folder + "/sub/far"));
        // Set once the tree is complete, and on the links themselves, whose dates go into the
        // entries.
        setModificationAge(folder + "/near", age);
        setModificationAge(folder + "/sub/far", age);

        QCOMPARE(encrypt({folder}, "pw").count, quint64(1));
        const Extracted extracted =
            extractWithBothTools(layout.inHome("Links.zip"), "pw", layout.beside("out"));
        // A link whose check byte did not fit its date would be refused as a wrong password, and
        // the tool's status would show it.
        QVERIFY2(extracted.ok, extracted.said.constData());
        for (const QString& out : {extracted.unzip, extracted.sevenZip}) {
            QCOMPARE(linkTextOf(out + "/Links/near"), QByteArray("a.txt"));
            QCOMPARE(contentsOf(out + "/Links/a.txt"), QByteArray("a"));
        }
        QCOMPARE(linkTextOf(extracted.unzip + "/Links/sub/far"), QFile::encodeName(outside));
        // 7zz places the target of an absolute link below its output folder.
        QCOMPARE(linkTextOf(extracted.sevenZip + "/Links/sub/far"),
                 QFile::encodeName(extracted.sevenZip + outside));
    }

    // ZIP64 fields are needed for sizes that are too large or not known in advance. The cases here
    // have known, small sizes: two bytes, an empty file, a link, the folders around them, and a
    // file archived on its own.
    void entriesOfKnownSizeNeedNoZip64() {
        qor::test::FixtureHome layout;
        const QString folder = layout.inHome("Small");
        qor::test::writeFile(folder + "/two", "ab");
        qor::test::writeFile(folder + "/sub/empty", "");
        QVERIFY(QFile::link("two", folder + "/link"));
        QCOMPARE(encrypt({folder}, "pw").count, quint64(1));
        const QString single = qor::test::writeFile(layout.inHome("one.txt"), "1");
        QCOMPARE(encrypt({single}, "pw").count, quint64(1));

        for (const QString& archive : {layout.inHome("Small.zip"), layout.inHome("one.txt.zip")}) {
            QByteArray details;
            QCOMPARE(runTool("zipinfo", {"-v", archive}, &details), 0);
            QVERIFY2(!details.contains("64-bit"), details.constData());
            // ZIP64 would raise the required version to 4.5. Counting the lines that say 2.0 and
            // comparing with the count of all such lines shows that no entry asks for more.
            const qsizetype versions = details.count("minimum software version required to extract:   2.0");
            QCOMPARE(versions, details.count("minimum software version required to extract:"));
            // Without this, two counts of 0 would agree and the check would pass on output it did
            // not understand.
            QVERIFY(versions > 0);
            QByteArray listing;
            QCOMPARE(runTool("7zz", {"l", "-slt", "-ppw", archive}, &listing), 0);
            QVERIFY2(!listing.contains("Zip64"), listing.constData());
            // The output folder is named after the archive, so the second round does not extract
            // into the files of the first.
            const Extracted extracted =
                extractWithBothTools(archive, "pw", layout.beside(QFileInfo(archive).fileName()));
            QVERIFY2(extracted.ok, extracted.said.constData());
        }
    }

    void aJobStoppedPartWayLeavesNothingAtTheFinalName() {
        qor::test::FixtureHome layout;
        const QString photos = layout.inHome("Photos");
        qor::test::writeFile(photos + "/a.jpg", QByteArray(200000, 'a'));
        qor::test::writeFile(layout.inHome("other.txt"), "o");
        // Another program's file that looks like a partial archive, old.
        const QString foreign = qor::test::writeFile(layout.inHome(".Photos.zip.1a2b3c4d.partial"), "theirs");
        setModificationAge(foreign, 3 * 86400);

        // While it writes, the job holds its partial file's lock.
        int heldWhileWritten = -1;
        // Called while the archive is being written. Returning false breaks the job off at that
        // point and leaves its partial file in place, as a killed job would.
        qor::files::detail::setArchiveWriteHookForTesting([&] {
            const QStringList partials = partialsIn(layout.home);
            // Opens the partial file a second time. The attempt to lock through this descriptor is
            // refused although it comes from the same process, so the lock goes with the open
            // file. If there is not exactly one partial, the descriptor is -1 and the result is 0.
            const qor::FileDescriptor second(
                partials.size() == 1 ? ::open(QFile::encodeName(layout.inHome(partials.front())).constData(),
                                              O_RDONLY | O_CLOEXEC)
                                     : -1);
            heldWhileWritten =
                second.isValid() && !qor::tryLockExclusively(second.get()) && errno == EWOULDBLOCK;
            return false;
        });
        QORError error;
        const bool made = EncryptedArchives::createPasswordProtectedZipForPath(photos, "pw", &error);
        // The hook refers to local variables of this test, so it must not outlive them; cleared
        // here, it is gone before a check can return.
        qor::files::detail::setArchiveWriteHookForTesting({});
        QVERIFY(!made);
        QCOMPARE(heldWhileWritten, 1);
        QVERIFY(!QFileInfo::exists(layout.inHome("Photos.zip")));
        const QStringList leftovers = partialsIn(layout.home);
        QCOMPARE(leftovers.size(), 1);
        // The partial file is a hidden one beside the item, named after the archive it was to
        // become.
        QVERIFY(leftovers.front().startsWith(".Photos.zip."));

        // The next job in that folder picks the Part's own name and removes the partial that no
        // job holds any more, young as it is; nothing else.
        QCOMPARE(encrypt({photos}, "pw").count, quint64(1));
        QVERIFY(QFileInfo::exists(layout.inHome("Photos.zip")));
        QVERIFY(!QFileInfo::exists(layout.inHome("Photos-1.zip")));
        QCOMPARE(partialsIn(layout.home), QStringList());
        QCOMPARE(contentsOf(foreign), QByteArray("theirs"));
        // The foreign file is old and its name is similar, but it lacks the suffix of these
        // partials, so the job leaves it alone.
        QCOMPARE(entriesOf(layout.home),
                 QStringList({".Photos.zip.1a2b3c4d.partial", "Photos", "Photos.zip", "other.txt"}));
        const Extracted extracted =
            extractWithBothTools(layout.inHome("Photos.zip"), "pw", layout.beside("out"));
        QVERIFY2(extracted.ok, extracted.said.constData());
        QCOMPARE(contentsOf(extracted.sevenZip + "/Photos/a.jpg"), QByteArray(200000, 'a'));
    }

    // A partial archive is left over once no job holds its lock, whatever its age, and the next
    // job in its folder removes it; one whose lock is held is being written and stays, however old.
    void partialsAreClearedOnceNoJobHoldsThem_data() {
        // The rows cross the two conditions, and "cleared" is the opposite of "held" in all four:
        // the age of 0 or of three days makes no difference.
        QTest::addColumn<bool>("held");
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("left by a killed job") << false << qint64(0) << true;
        QTest::newRow("left days ago") << false << qint64(3 * 86400) << true;
        QTest::newRow("being written") << true << qint64(0) << false;
        QTest::newRow("being written for days") << true << qint64(3 * 86400) << false;
    }
    void partialsAreClearedOnceNoJobHoldsThem() {
        QFETCH(bool, held);
        QFETCH(qint64, age);
        QFETCH(bool, cleared);
        qor::test::FixtureHome layout;
        const QString other = qor::test::writeFile(layout.inHome("other.txt"), "o");
        // Belongs to an archive of another item than the one encrypted below: the clearing goes by
        // folder and suffix, not by the name of the job's own archive.
        const QString partial =
            qor::test::writeFile(layout.inHome(".Photos.zip.0123456789abcdef.rir-edivazuze-partial"), "part");
        setModificationAge(partial, age);
        // Opened in all four rows, so the rows without a lock also show that an open descriptor
        // alone does not keep a partial file.
        const qor::FileDescriptor holder(
            ::open(QFile::encodeName(partial).constData(), O_RDONLY | O_CLOEXEC));
        QVERIFY(holder.isValid());
        if (held) {
            QVERIFY(qor::tryLockExclusively(holder.get()));
        }
        QCOMPARE(encrypt({other}, "pw").count, quint64(1));
        QCOMPARE(QFileInfo::exists(partial), !cleared);
        QVERIFY(QFileInfo::exists(layout.inHome("other.txt.zip")));
    }

    // The files are read after the walk; folders swapped for links to another folder meanwhile
    // are never followed: the item fails instead of archiving what the links lead to.
    void foldersSwappedForLinksMeanwhileAreNeverFollowed() {
        qor::test::FixtureHome layout;
        const QString photos = layout.inHome("Photos");
        qor::test::writeFile(photos + "/a/inner.txt", "inner");
        qor::test::writeFile(photos + "/b/inner.txt", "inner");
        const QString outside = layout.beside("outside");
        // Has the same name as the files inside the item, so a writer that followed the swapped
        // links would find a file and store "secret" without noticing.
        qor::test::writeFile(outside + "/inner.txt", "secret");
        bool firstWrite = true;
        int swapped = 0;
        // Swaps the folders at the first write, when the walk is over, and returns true so that
        // the job goes on. Swapping both makes the test independent of the order in which they are
        // read.
        qor::files::detail::setArchiveWriteHookForTesting([&] {
            for (const QString name : {"a", "b"}) {
                // Adds 1 for a folder that was moved away and replaced by a link, so 2 means that
                // both swaps worked. On later calls firstWrite is false, and the rename and the
                // link are not tried.
                swapped += firstWrite && QFile::rename(photos + "/" + name, layout.beside(name + " moved")) &&
                           QFile::link(outside, photos + "/" + name);
            }
            firstWrite = false;
            return true;
        });
        QORError error;
        const bool made = EncryptedArchives::createPasswordProtectedZipForPath(photos, "pw", &error);
        qor::files::detail::setArchiveWriteHookForTesting({});
        QCOMPARE(swapped, 2);
        QVERIFY(!made);
        QCOMPARE(error.code, qint64(22));
        // Unlike a job broken off by the hook, one that fails by itself removes its partial file.
        QCOMPARE(entriesOf(layout.home), QStringList({"Photos"}));
    }

    void anyDepthIsArchivedWithoutAStackPerLevel() {
        qor::test::FixtureHome layout;
        const QString deep = qor::test::makeFolder(layout.inHome("Deep"));
        // At two bytes per level the path grows to more than 6000 bytes, past the 4096 that Linux
        // allows in one path, so the archiver cannot reach the bottom by full paths.
        constexpr int kDepth = 3000;
        makeChain(deep, kDepth, "bottom");
        bool made = false;
        QORError error;
        // A thread with a small stack: one call per level would overflow it long before the end.
        std::unique_ptr<QThread> job(QThread::create(
            [&] { made = EncryptedArchives::createPasswordProtectedZipForPath(deep, "pw", &error); }));
        // 524288 bytes over 3000 levels leave about 174 bytes per level, less than a recursive
        // call with a few local variables would take.
        job->setStackSize(512 * 1024);
        job->start();
        // The thread writes made and error, which are read only after it has ended.
        QVERIFY(job->wait(240000));
        // Done before the checks, because the chain is deeper than a removal by full paths could
        // reach.
        removeChain(deep, kDepth);
        QVERIFY2(made, qPrintable(error.localizedDescription));
        const QList<QByteArray> names = namesIn(layout.inHome("Deep.zip"));
        // The top folder, 3000 folders below it and the leaf make 3002 entries.
        QCOMPARE(names.size(), kDepth + 2);
        QByteArray bottom = "Deep/";
        for (int level = 0; level < kDepth; ++level) {
            bottom += "d/";
        }
        // Each name in the chain is a prefix of the next, so sorting puts the longest one, the
        // leaf, last.
        QCOMPARE(names.constLast(), bottom + "leaf");
        QCOMPARE(storedEntry(layout.inHome("Deep.zip"), bottom + "leaf", "pw").contents,
                 QByteArray("bottom"));
    }

    // A ZIP header stores the length of a name in 16 bits. With "Long/" in front and 256 bytes per
    // level including the slash, level 255 ends at 65 285 bytes and level 256 at 65 541, the first
    // that does not fit.
    void aNameLongerThanTheFormatHoldsFailsTheItem() {
        qor::test::FixtureHome layout;
        const QString deep = qor::test::makeFolder(layout.inHome("Long"));
        const QByteArray name(255, 'n');
        makeChain(deep, 260, "x", name.constData()); // 260 names of 255 bytes: past 65 535
        QORError error;
        const bool made = EncryptedArchives::createPasswordProtectedZipForPath(deep, "pw", &error);
        removeChain(deep, 260, name.constData());
        QVERIFY(!made);
        QCOMPARE(error.code, qint64(22));
        QCOMPARE(error.localizedDescription,
                 QString("A name inside the item is too long for a ZIP archive."));
        // The name is found too long inside the tree, yet neither an archive nor a partial file
        // may remain.
        QCOMPARE(entriesOf(layout.home), QStringList({"Long"}));
    }

    void rawNamesAreArchivedExactly() {
        qor::test::FixtureHome layout;
        const QString folder = qor::test::makeFolder(layout.inHome("Raw"));
        const QByteArray native = QFile::encodeName(folder);
        // "a" and the byte 0xFF, which is no UTF-8, beside its decoded twin "a" U+FFFD.
        const QByteArray raw = native + "/a\xff";
        // Decoded to a QString, both names become the same text. Code that carried names that way
        // would open this file for both entries, so the test gives the two different contents and
        // rights.
        const QByteArray twin = native + "/a\xef\xbf\xbd";
        for (const auto& [path, contents, mode] :
             {std::tuple{raw, QByteArray("latin"), 0600}, std::tuple{twin, QByteArray("unicode"), 0750}}) {
            // O_EXCL makes the second creation fail if both names led to one file. The umask can
            // take bits away from the mode given here, so it is set once more on the descriptor.
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, mode);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, contents.constData(), size_t(contents.size())), ssize_t(contents.size()));
            ::fchmod(fd, mode);
            ::close(fd);
        }
        const ArchiveOutcome outcome = encrypt({folder}, "pw");
        ::unlink(raw.constData()); // the fixture's own clean-up cannot name it
        QCOMPARE(outcome.count, quint64(1));
        // Looked up by bytes, so each entry has to exist under exactly the name that the file has
        // on disk.
        const StoredEntry rawEntry = storedEntry(layout.inHome("Raw.zip"), "Raw/a\xff", "pw");
        const StoredEntry twinEntry = storedEntry(layout.inHome("Raw.zip"), "Raw/a\xef\xbf\xbd", "pw");
        QCOMPARE(rawEntry.contents, QByteArray("latin"));
        // The mask removes the file type and leaves the rights with the special bits, to compare
        // with what was set.
        QCOMPARE(rawEntry.mode & 07777, 0600u);
        QCOMPARE(twinEntry.contents, QByteArray("unicode"));
        QCOMPARE(twinEntry.mode & 07777, 0750u);
    }
};

QOR_TEST_MAIN(EncryptedArchivesTest)
#include "EncryptedArchives_test.moc"
