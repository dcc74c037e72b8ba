#include "ExternalReaders.h"

#include <QProcess>
#include <gtest/gtest.h>

QByteArray RunTool(const QString& program, const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(30000)) {
        ADD_FAILURE() << program.toStdString() << " did not start: " << p.errorString().toStdString();
        return QByteArray();
    }
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return QByteArray();
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return QByteArray();
    }
    return p.readAllStandardOutput();
}

QJsonDocument RunPythonJson(const QString& script, const QStringList& args) {
    const QByteArray out =
        RunTool(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(out, &error);
    if (!out.isEmpty() && error.error != QJsonParseError::NoError)
        ADD_FAILURE() << "not JSON: " << error.errorString().toStdString() << "\n" << out.toStdString();
    return doc;
}
