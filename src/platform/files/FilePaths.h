#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Path strings: what they say without the disk, and the two resolutions against it. Every
// function is safe from any thread and keeps no state.
namespace qor::files {

// Collapses "//", removes "." components, resolves "x/.." lexically in absolute paths (".." at
// "/" stays at "/"; in relative paths ".." is kept in place), removes a trailing "/" and keeps
// "/" itself. Does not expand "~". "" stays ""; a relative path that reduces to nothing is ".".
QString standardizePath(const QString& path);
// The same for a path's bytes as the file system names them (a name that is not UTF-8
// included): "/" and "." are single bytes in every file-name encoding, so each other byte
// comes back as it was.
QByteArray standardizeNativePath(const QByteArray& path);
// The last component, trailing "/" ignored: "/a/b/" -> "b", "/" -> "/", "" -> "".
QString lastPathComponent(const QString& path);
// The extension of the last component, without the dot; "" when there is none. A leading dot
// does not start an extension (".bashrc" has none, ".a.b" has "b"), nor does a trailing one.
QString pathExtension(const QString& path);
// The path without the extension of its last component (and without a trailing "/").
QString deletingPathExtension(const QString& name);
// base + "/" + component with exactly one "/" between them; "" as base gives the component.
QString appendingPathComponent(const QString& base, const QString& component);
// Whether the path is the folder or lies beneath it, compared as text (standardize both first):
// "/a/b" lies in "/a", "/ab" does not, and every absolute path lies in "/". Never for an empty
// folder.
bool isSameOrInside(const QString& path, const QString& folder);
// Whether the name begins with ".".
bool isHiddenName(const QString& name);
// Whether a folder with this extension is a package (an application, bundle, framework, ...),
// case-insensitively.
bool isPackageExtension(const QString& extension);
// Whether the name can be joined under a folder as exactly one component: not "", ".", "..",
// and no "/" or NUL.
bool isSingleNameComponent(const QString& name);
bool isSingleNameComponent(QByteArrayView nativeName); // the same for a name's bytes

// The absolute path with every symbolic link, "." and ".." resolved against the disk
// (realpath), or nullopt when some component is missing or cannot be resolved. Blocks on the
// lookups.
std::optional<QString> resolvedRealPath(const QString& path);
// The absolute, standardized path with its parent folder's links resolved (resolvedRealPath)
// and its last component kept as written, so a link there stays the link: "/var/run/x" is
// "/run/x" where "/var/run" links to "/run". The path itself for "/", a relative path, or when
// the parent cannot be resolved. Blocks on the lookups.
QString withParentLinksResolved(const QString& path);
// The same for a path's bytes as the file system names them; nothing is decoded.
QByteArray nativePathWithParentLinksResolved(const QByteArray& path);

} // namespace qor::files
