/*
 * Works on paths purely as text, without asking the disk. Functions about the last component first
 * drop trailing slashes, then find where that component starts and, for extensions, its dot; these
 * offsets are taken on views, and a QString is made for the result. standardizePath splits at
 * slashes into a stack of components and joins what is left. The remaining functions join two
 * paths or test a name, an extension or a pair of paths.
 */
#include "platform/files/FilePaths.h"

#include <QFile>
#include <QVarLengthArray>

namespace qor::files {

namespace {

// The extensions of folders that the platform shows as one item. The only copy of this table.
constexpr QLatin1String kPackageExtensions[] = {
    QLatin1String("app"),        QLatin1String("bundle"),        QLatin1String("framework"),
    QLatin1String("plugin"),     QLatin1String("kext"),          QLatin1String("appex"),
    QLatin1String("xpc"),        QLatin1String("prefPane"),      QLatin1String("qlgenerator"),
    QLatin1String("mdimporter"), QLatin1String("saver"),         QLatin1String("wdgt"),
    QLatin1String("component"),  QLatin1String("vst"),           QLatin1String("vst3"),
    QLatin1String("au"),         QLatin1String("photoslibrary"), QLatin1String("musiclibrary"),
    QLatin1String("rtfd"),       QLatin1String("pkg"),           QLatin1String("mpkg"),
    QLatin1String("xcodeproj"),  QLatin1String("xcworkspace"),   QLatin1String("playground"),
    QLatin1String("docset"),     QLatin1String("lpdf"),
};

// The path without trailing slashes; "/" (or only slashes) stays "/".
QStringView withoutTrailingSlashes(QStringView path) {
    qsizetype end = path.size();
    // Stops at one character, so "/" survives and "" is never indexed.
    while (end > 1 && path[end - 1] == QLatin1Char('/')) {
        --end;
    }
    return path.first(end);
}

// Offset of the last component's first character in a path without trailing slashes.
qsizetype lastComponentStart(QStringView trimmed) {
    // Without a slash lastIndexOf gives -1, so the start is 0 and the whole text is the component.
    return trimmed.lastIndexOf(QLatin1Char('/')) + 1;
}

// Position of the extension's dot in a last component, or -1.
qsizetype extensionDot(QStringView component) {
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    // A dot at 0 marks a hidden name and a dot at the end has nothing after it; "a.tar.gz" gives
    // 5, so the extension is "gz".
    if (dot <= 0 || dot == component.size() - 1) {
        return -1;
    }
    return dot;
}

} // namespace

QString standardizePath(const QString& path) {
    if (path.isEmpty()) {
        return path;
    }
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QVarLengthArray<QStringView, 32> components;
    const QStringView view(path);
    qsizetype start = 0;
    // The bound includes size(), where a trailing slash leaves one last empty component; start
    // then becomes size() + 1 and ends the loop.
    while (start <= view.size()) {
        qsizetype slash = view.indexOf(QLatin1Char('/'), start);
        if (slash < 0) {
            slash = view.size();
        }
        const QStringView component = view.sliced(start, slash - start);
        start = slash + 1;
        if (component.isEmpty() || component == QLatin1String(".")) {
            continue;
        }
        if (component == QLatin1String("..")) {
            // "/a/./b/../c/" pushes a and b, drops b at the "..", pushes c and gives "/a/c". A
            // ".." already on the stack cancels nothing, so "../.." stays whole.
            if (!components.isEmpty() && components.last() != QLatin1String("..")) {
                components.removeLast();
                continue;
            }
            if (absolute) {
                continue; // above "/" is "/"
            }
        }
        components.append(component);
    }
    QString result;
    result.reserve(path.size());
    for (const QStringView component : components) {
        if (absolute || !result.isEmpty()) {
            result += QLatin1Char('/');
        }
        result += component;
    }
    if (result.isEmpty()) {
        return absolute ? QStringLiteral("/") : QStringLiteral(".");
    }
    return result;
}

QByteArray standardizeNativePath(const QByteArray& path) {
    // One Latin-1 character per byte: the rules look at "/" and "." only, so the text holds
    // every byte and gives it back unchanged.
    return standardizePath(QString::fromLatin1(path)).toLatin1();
}

QString lastPathComponent(const QString& path) {
    const QStringView trimmed = withoutTrailingSlashes(path);
    // For the root the component would start past the slash and come out empty.
    if (trimmed == QLatin1String("/")) {
        return QStringLiteral("/");
    }
    return trimmed.sliced(lastComponentStart(trimmed)).toString();
}

QString pathExtension(const QString& path) {
    const QStringView trimmed = withoutTrailingSlashes(path);
    const QStringView component = trimmed.sliced(lastComponentStart(trimmed));
    const qsizetype dot = extensionDot(component);
    return dot < 0 ? QString() : component.sliced(dot + 1).toString();
}

QString deletingPathExtension(const QString& name) {
    const QStringView trimmed = withoutTrailingSlashes(name);
    const qsizetype start = lastComponentStart(trimmed);
    // The dot counts from the component's start, so start is added back: in "/a/b.txt" start is 3
    // and dot is 1, and the first 4 characters are "/a/b".
    const qsizetype dot = extensionDot(trimmed.sliced(start));
    return dot < 0 ? trimmed.toString() : trimmed.first(start + dot).toString();
}

QString appendingPathComponent(const QString& base, const QString& component) {
    QStringView tail(component);
    while (tail.startsWith(QLatin1Char('/'))) {
        tail = tail.sliced(1);
    }
    if (base.isEmpty()) {
        return tail.toString();
    }
    const QStringView head = withoutTrailingSlashes(base);
    QString joined;
    joined.reserve(head.size() + 1 + tail.size());
    // The root is itself the separator; adding it too would give "//b".
    if (head != QLatin1String("/")) {
        joined.append(head);
    }
    joined.append(QLatin1Char('/'));
    joined.append(tail);
    return joined;
}

bool isHiddenName(const QString& name) {
    return name.startsWith(QLatin1Char('.'));
}

bool isPackageExtension(const QString& extension) {
    if (extension.isEmpty()) {
        return false;
    }
    // The table holds no dots, so "APP" matches and ".app" doesn't.
    for (const QLatin1String known : kPackageExtensions) {
        if (extension.compare(known, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool isSingleNameComponent(QByteArrayView name) {
    // A NUL would end the name early in C calls: "a\0b" would reach the system as "a".
    return !name.isEmpty() && name != ".." && name != "." && !name.contains('/') && !name.contains('\0');
}

bool isSameOrInside(const QString& path, const QString& folder) {
    if (folder.isEmpty() || !path.startsWith(folder)) {
        return false;
    }
    // startsWith alone would put "/ab" in "/a"; the character after the folder's text must be a
    // slash, and here it is "b". at() stays in range, since a path of equal length has already
    // matched.
    return path.size() == folder.size() || folder.endsWith(QLatin1Char('/')) ||
           path.at(folder.size()) == QLatin1Char('/');
}

bool isSingleNameComponent(const QString& name) {
    // "/" and NUL keep their byte in every encoding of a file name, so the bytes decide.
    return isSingleNameComponent(QByteArrayView(QFile::encodeName(name)));
}

} // namespace qor::files
