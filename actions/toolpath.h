// Where Sondex takes the console tools it starts (vlnload, vlnident,
// vlnaddr) from:
//
//   1. the directory of the running executable: the tools delivered with
//      Sondex sit beside it, in the build tree (build/bin) and installed,
//      and a demo places its own stand-ins beside its own executable;
//   2. the directories on PATH, in order (empty entries skipped);
//   3. else the bare name, so that starting it fails as for any program
//      that is not there.
//
// A name is found in a directory when an executable file of that name is
// there (on Windows with one of the PATHEXT suffixes, such as ".exe").
// The result is what QProcess is given as its program; the arguments always
// travel as a separate list.
#pragma once

#include <QString>
#include <QStringList>

// The tool `name` looked up in the running executable's directory, then on PATH.
QString find_tool(const QString& name);

// The same lookup over given directories: `ownDir` first (skipped when
// empty), then `searchPath`.
QString find_tool(const QString& name, const QString& ownDir, const QStringList& searchPath);
