#include "System.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <pwd.h>
#include <time.h>
#include <unistd.h>
#include <vector>

QString GetUserName() {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_name)
        return QString::fromLocal8Bit(result->pw_name);
    return qEnvironmentVariable("USER");
}

QString GetComputerName() {
    return QSysInfo::machineHostName();
}

QStringList GetLocalIPv4Addresses() {
    QStringList outer, loopback;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp)) continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress a = entry.ip();
            if (a.protocol() != QAbstractSocket::IPv4Protocol) continue;
            (a.isLoopback() ? loopback : outer) << a.toString();
        }
    }
    return outer + loopback;
}

QString GetEnvironmentVariable(const QString& name) {
    const QString v = qEnvironmentVariable(name.toLocal8Bit().constData());
    if (v.isEmpty() && name.compare(QLatin1String("USERPROFILE"), Qt::CaseInsensitive) == 0)
        return QDir::homePath();
    return v;
}

QString UserDesktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) return QDir(desktop).absolutePath();
    return QDir::homePath();
}

void Sleep(unsigned milliseconds) {
    QThread::msleep(milliseconds);
}

quint32 GetTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<quint32>(static_cast<quint64>(ts.tv_sec) * 1000u +
                                static_cast<quint64>(ts.tv_nsec) / 1000000u);
}
