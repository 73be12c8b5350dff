#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qor::test {

// Fake tools in the session's tool folder, which mirrors absolute tool paths.

// Writes an executable "#!/bin/sh" script at session().tools + absoluteToolPath. The script
// first appends its arguments as one line, joined by a tab, to "<script>.calls", then runs the
// body. Replaces an earlier fake at the same path (its calls are kept). Returns the script's path.
QString installFakeTool(const QString& absoluteToolPath, const QByteArray& shellBody);

// The argument lines of every call so far, oldest first ("" for a call without arguments).
// Arguments that contain a newline or a tab cannot be told apart here.
QStringList fakeToolCalls(const QString& absoluteToolPath);

// Empties the tool folder (fakes and their calls); the folder itself stays.
void removeFakeTools();

} // namespace qor::test
