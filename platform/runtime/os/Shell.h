#pragma once
// Opening documents and starting programs. Documents open with the desktop's default application; programs
// start from an argument vector, never through a shell, so no text that reaches here can become a command.
// The result codes are those the system's code tests: above 32 is success.
#include "RtExport.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

using HWND = uint32_t;
using HINSTANCE = qintptr;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWDEFAULT = 10;

constexpr HINSTANCE ERROR_FILE_NOT_FOUND = 2;
constexpr HINSTANCE ERROR_PATH_NOT_FOUND = 3;
constexpr HINSTANCE SE_ERR_ACCESSDENIED = 5;
constexpr HINSTANCE SE_ERR_OOM = 8;
constexpr HINSTANCE ERROR_BAD_FORMAT = 11;
constexpr HINSTANCE SE_ERR_NOASSOC = 31;
// What a successful call returns (any value above 32 means success to the callers).
constexpr HINSTANCE SHELL_OK = 42;

// What actually opens documents and starts programs; tests replace it so that nothing real is started.
struct RT_EXPORT TProgramLauncher {
    // Opens a local file, folder or URL with the desktop's default application.
    std::function<bool(const QUrl& url)> OpenUrl;
    // Starts program (a full path) with the arguments, detached; workingDir may be "".
    std::function<bool(const QString& program, const QStringList& args, const QString& workingDir)> Start;
    // Finds a program by name along PATH ("" when absent).
    std::function<QString(const QString& name)> FindProgram;
};
RT_EXPORT TProgramLauncher DefaultProgramLauncher();
// Installs a launcher; a member left empty falls back to the default one. SetProgramLauncher({}) restores it.
RT_EXPORT void SetProgramLauncher(const TProgramLauncher& launcher);

// The Windows programs the system's code starts by name, and the programs of this desktop tried for each, in
// order ("winword.exe" -> a word processor, "calc.exe" -> a calculator). Each candidate is a program and its
// leading arguments. SetProgramAlias replaces the candidates of one name (an empty list removes it).
RT_EXPORT void SetProgramAlias(const QString& windowsName, const QList<QStringList>& candidates);
RT_EXPORT QList<QStringList> ProgramAlias(const QString& windowsName);

// operation "" or "open" opens file (a document, a folder or a URL); with a Windows program name as file the
// program starts with params split as a command line; when none of the program's stand-ins is installed and
// params name one existing document, that document opens with the desktop's application for it.
// "c:\Mirelo\..." paths map into MIRELO_HOME, also inside params. Returns SHELL_OK, ERROR_FILE_NOT_FOUND
// (file or program missing), ERROR_PATH_NOT_FOUND (its folder missing), SE_ERR_ACCESSDENIED (a path that
// would leave MIRELO_HOME), SE_ERR_NOASSOC (no application for it or an operation other than open/explore).
RT_EXPORT HINSTANCE ShellExecute(HWND hwnd, const QString& operation, const QString& file,
                                 const QString& params, const QString& directory, int showCmd);

// Starts the command line (program and arguments, split as Windows splits them); above 31 on success,
// ERROR_FILE_NOT_FOUND when no such program exists here, ERROR_BAD_FORMAT when it could not be started.
RT_EXPORT unsigned WinExec(const QString& commandLine, int showCmd);

// Starts program with an argument vector (a bare name is looked for along PATH, or among the aliases above);
// true when it started.
RT_EXPORT bool StartProgram(const QString& program, const QStringList& args,
                            const QString& workingDir = QString());

// The full path of a program found along PATH by the launcher in use; "" when there is none.
RT_EXPORT QString FindProgram(const QString& name);

// Splits a Windows command line: blanks separate, double quotes group, "" inside quotes is one quote.
RT_EXPORT QStringList SplitCommandLine(const QString& commandLine);
