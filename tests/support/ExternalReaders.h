#pragma once
// Reading what the system writes with programs that share none of its code: Debian's Python with its XML
// parser and openpyxl, the sqlite3 client. A test that checks a file format through one of them knows the
// file is what other programs see, not only what our own reader accepts.
#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

// Runs a program with arguments and standard input; its standard output. A program that cannot start or
// ends with an error fails the calling test (with its standard error) and gives an empty result.
QByteArray RunTool(const QString& program, const QStringList& args, const QByteArray& input = QByteArray());

// Runs a Python script with Debian's interpreter (/usr/bin/python3, where python3-openpyxl installs) and
// reads what it prints as JSON. The arguments reach the script as sys.argv[1:].
QJsonDocument RunPythonJson(const QString& script, const QStringList& args);
