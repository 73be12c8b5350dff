#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

#include <optional>

namespace qor::test {

// The figures of the machine's own df for the file system holding a path, in bytes.
struct DiskFree {
    quint64 size = 0, used = 0, available = 0;
};

// Runs /usr/bin/df on the path; nullopt when the tool is missing or prints something else.
inline std::optional<DiskFree> diskFree(const QString& path) {
    const QString tool = QStringLiteral("/usr/bin/df");
    if (!QFile::exists(tool)) {
        return std::nullopt;
    }
    QProcess df;
    df.start(tool, {QStringLiteral("-B1"), QStringLiteral("--output=size,used,avail"), path});
    if (!df.waitForFinished(30000) || df.exitCode() != 0) {
        return std::nullopt;
    }
    const QList<QByteArray> lines = df.readAllStandardOutput().trimmed().split('\n');
    const QList<QByteArray> figures = lines.value(1).simplified().split(' ');
    if (figures.size() != 3) {
        return std::nullopt;
    }
    return DiskFree{figures[0].toULongLong(), figures[1].toULongLong(), figures[2].toULongLong()};
}

// Whether two readings of a busy file system are the same figure: other processes write and
// remove files between them, so they may differ by a little, never by the reserved blocks.
inline bool nearlyEqual(quint64 a, quint64 b, quint64 total) {
    const quint64 difference = a > b ? a - b : b - a;
    return difference <= total / 200; // half a percent
}

} // namespace qor::test
