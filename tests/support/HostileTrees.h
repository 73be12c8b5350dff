#pragma once

#include <QByteArray>
#include <QString>

// Trees no path can build: made by descriptor, one level beneath the other.
namespace qor::test {

// Makes the folder `top` (its parent must exist) and below it a chain of `levels` folders each
// named `name`, made with mkdirat beneath the one above (never by a path, which would pass the
// path length limit), and a file "leaf" holding "leaf" in the deepest. Fails the process loudly
// when that is impossible.
void makeFolderChain(const QString& top, int levels, const QByteArray& name = "d");

} // namespace qor::test
