// mirelo-appserver: the network application server, and the maintenance of its users.
//
//   mirelo-appserver --db SPEC [--demo] [--listen HOST:PORT] [--cert FILE --key FILE] [--max-connections N]
//                    [--max-per-peer N] [--max-unsigned N] [--idle-timeout S] [--signon-timeout S]
//                    [--read-timeout S] [--max-frame BYTES] [--statement-timeout S] [--allow-superuser]
//   mirelo-appserver --help
//   mirelo-appserver user add CODE --db SPEC --type C|D|A [--name TEXT] [--companies 1,2,...] [--own-company
//   N]
//                    [--password TEXT | --password-stdin]
//   mirelo-appserver user passwd CODE --db SPEC [--password TEXT | --password-stdin]
//   mirelo-appserver user block CODE --db SPEC [--message TEXT]
//   mirelo-appserver user unblock CODE --db SPEC
//   mirelo-appserver user perms CODE --db SPEC --program CODE --flags SSSSSSSSS
//   mirelo-appserver user list --db SPEC
#include "AppServerService.h"
#include "DemoData.h"
#include "NetAppServerClient.h"
#include "ServerCore.h"
#include "ServerIdentities.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostInfo>
#include <QMap>
#include <QRegularExpression>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

std::mutex gLogLock;

void logLine(const QString& text) {
    std::lock_guard<std::mutex> g(gLogLock);
    QByteArray line =
        QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + ' ' + text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

const char kUsage[] =
    "uso: mirelo-appserver --db sqlite:RUTA|postgresql://... [--demo] [--listen HOST:PUERTO]\n"
    "                        [--cert FICHERO --key FICHERO] [--max-connections N] [--max-per-peer N]\n"
    "                        [--max-unsigned N] [--idle-timeout S] [--signon-timeout S] [--read-timeout S]\n"
    "                        [--max-frame BYTES] [--statement-timeout S] [--allow-superuser]\n"
    "     mirelo-appserver user add CODIGO --db ... --type C|D|A [--name TEXTO] [--companies 1,2]\n"
    "                        [--own-company N] [--password TEXTO | --password-stdin]\n"
    "     mirelo-appserver user passwd CODIGO --db ... [--password TEXTO | --password-stdin]\n"
    "     mirelo-appserver user block CODIGO --db ... [--message TEXTO]\n"
    "     mirelo-appserver user unblock CODIGO --db ...\n"
    "     mirelo-appserver user list --db ...\n"
    "     mirelo-appserver user perms CODIGO --db ... --program CODIGO --flags SSSSSSSSS\n"
    "     (véase docs/protocol.md)\n";

[[noreturn]] void usage(const QString& why) {
    std::cerr << "mirelo-appserver: " << why.toStdString() << "\n" << kUsage;
    std::exit(kExitUsage);
}

// --help: the usage on standard output, and nothing else is done.
[[noreturn]] void help() {
    std::cout << kUsage << std::flush;
    std::exit(0);
}

// Options after the positional words: "--name value" pairs and bare flags.
struct Args {
    QStringList positional;
    QMap<QString, QString> values;
    QStringList flags;

    QString value(const QString& key, const QString& def = QString()) const { return values.value(key, def); }
    bool has(const QString& key) const { return values.contains(key) || flags.contains(key); }
};

Args parse(const QStringList& argv, const QStringList& flagNames) {
    Args a;
    for (int i = 0; i < argv.size(); ++i) {
        const QString& w = argv[i];
        if (!w.startsWith(QLatin1String("--"))) {
            a.positional << w;
            continue;
        }
        QString key = w.mid(2);
        if (key == QLatin1String("help")) help();
        if (flagNames.contains(key)) {
            a.flags << key;
            continue;
        }
        if (i + 1 >= argv.size()) usage(QStringLiteral("falta el valor de %1").arg(w));
        if (a.values.contains(key)) usage(QStringLiteral("%1 aparece dos veces").arg(w));
        a.values.insert(key, argv[++i]);
    }
    return a;
}

int intOption(const Args& a, const QString& key, int def, int min, int max) {
    if (!a.values.contains(key)) return def;
    bool ok = false;
    int v = a.value(key).toInt(&ok);
    if (!ok || v < min || v > max)
        usage(QStringLiteral("--%1 debe ser un número entre %2 y %3").arg(key).arg(min).arg(max));
    return v;
}

void checkKnown(const Args& a, const QStringList& known) {
    for (auto it = a.values.keyBegin(); it != a.values.keyEnd(); ++it)
        if (!known.contains(*it)) usage(QStringLiteral("opción desconocida --%1").arg(*it));
    for (const QString& f : a.flags)
        if (!known.contains(f)) usage(QStringLiteral("opción desconocida --%1").arg(f));
}

std::unique_ptr<TServerCore> openCore(const Args& a, TServerOptions o = {}) {
    QString db = a.value(QStringLiteral("db"));
    if (db.isEmpty()) usage(QStringLiteral("falta --db"));
    o.DbSpec = db;
    o.AllowSuperuser = a.has(QStringLiteral("allow-superuser"));
    return TServerCore::Create(o);
}

// One line from standard input, without echo when it is a terminal.
QString readSecretLine(const char* prompt) {
    bool tty = isatty(STDIN_FILENO);
    termios old{};
    if (tty) {
        std::cerr << prompt << std::flush;
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        std::cerr << "\n";
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return QString::fromStdString(line);
}

QString passwordFrom(const Args& a) {
    if (a.values.contains(QStringLiteral("password"))) return a.value(QStringLiteral("password"));
    QString p = readSecretLine("Contraseña: ");
    if (p.isEmpty()) throw Exception(QStringLiteral("La contraseña no puede estar vacía"));
    return p;
}

QList<int> companiesFrom(const QString& text) {
    QList<int> out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        int c = part.trimmed().toInt(&ok);
        if (!ok || c <= 0) usage(QStringLiteral("código de empresa no válido: %1").arg(part));
        out << c;
    }
    return out;
}

int userCommand(const QStringList& argv) {
    Args a = parse(argv, {QStringLiteral("password-stdin"), QStringLiteral("allow-superuser")});
    if (a.positional.isEmpty()) usage(QStringLiteral("falta la orden de usuario"));
    const QString cmd = a.positional.value(0);
    const QString code = a.positional.value(1);
    const QStringList common{QStringLiteral("db"), QStringLiteral("allow-superuser")};
    auto needCode = [&] {
        if (code.isEmpty()) usage(QStringLiteral("falta el código de usuario"));
        if (a.positional.size() > 2) usage(QStringLiteral("sobra \"%1\"").arg(a.positional.value(2)));
    };
    if (cmd == QLatin1String("add")) {
        checkKnown(a, common + QStringList{"type", "name", "companies", "own-company", "password",
                                           "password-stdin"});
        needCode();
        QString type = a.value(QStringLiteral("type")).toUpper();
        if (type.size() != 1 || !QStringLiteral("CDA").contains(type))
            usage(QStringLiteral("--type debe ser C, D o A"));
        QList<int> companies = companiesFrom(a.value(QStringLiteral("companies")));
        int own = intOption(a, QStringLiteral("own-company"), companies.value(0, 0), 0, 1 << 30);
        auto core = openCore(a);
        core->UserAdd(code, passwordFrom(a), type.at(0), a.value(QStringLiteral("name"), code), companies,
                      own);
        std::cout << "usuario " << code.toUpper().toStdString() << " creado\n";
    } else if (cmd == QLatin1String("passwd")) {
        checkKnown(a, common + QStringList{"password", "password-stdin"});
        needCode();
        auto core = openCore(a);
        core->UserPasswd(code, passwordFrom(a));
        std::cout << "contraseña de " << code.toUpper().toStdString() << " cambiada\n";
    } else if (cmd == QLatin1String("block") || cmd == QLatin1String("unblock")) {
        checkKnown(a, common + QStringList{"message"});
        needCode();
        bool block = cmd == QLatin1String("block");
        auto core = openCore(a);
        core->UserBlock(code, block, a.value(QStringLiteral("message")));
        std::cout << "usuario " << code.toUpper().toStdString()
                  << (block ? " bloqueado\n" : " desbloqueado\n");
    } else if (cmd == QLatin1String("perms")) {
        checkKnown(a, common + QStringList{"program", "flags"});
        needCode();
        QString program = a.value(QStringLiteral("program"));
        QString flags = a.value(QStringLiteral("flags")).toUpper();
        if (program.isEmpty()) usage(QStringLiteral("falta --program"));
        static const QRegularExpression nine(QStringLiteral("^[SN]{9}$"));
        if (!nine.match(flags).hasMatch()) usage(QStringLiteral("--flags debe tener nueve letras S o N"));
        auto core = openCore(a);
        core->UserSetPermissions(code, program, flags);
        std::cout << "permisos de " << code.toUpper().toStdString() << " en " << program.toStdString()
                  << " cambiados\n";
    } else if (cmd == QLatin1String("list")) {
        checkKnown(a, common);
        auto core = openCore(a);
        for (const QString& u : core->UserList()) {
            TUserInfo i = core->UserGet(u);
            QStringList cs;
            for (int c : i.Companies)
                cs << QString::number(c);
            std::cout << i.Code.toStdString() << '\t' << QString(i.Type).toStdString() << '\t'
                      << (i.Blocked ? "bloqueado" : "activo") << '\t' << cs.join(',').toStdString() << '\t'
                      << i.Name.toStdString() << '\n';
        }
    } else {
        usage(QStringLiteral("orden de usuario desconocida: %1").arg(cmd));
    }
    return 0;
}

QHostAddress resolveListen(const QString& host) {
    QHostAddress a;
    if (a.setAddress(host)) return a;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return QHostAddress::LocalHost;
    QHostInfo info = QHostInfo::fromName(host);
    if (info.addresses().isEmpty())
        throw Exception(QStringLiteral("No se puede resolver la dirección de escucha %1").arg(host));
    return info.addresses().first();
}

int serve(const QStringList& argv) {
    Args a = parse(argv, {QStringLiteral("demo"), QStringLiteral("allow-superuser")});
    checkKnown(a, {"db", "demo", "listen", "cert", "key", "max-connections", "max-per-peer", "max-unsigned",
                   "idle-timeout", "signon-timeout", "read-timeout", "max-frame", "statement-timeout",
                   "allow-superuser"});
    if (!a.positional.isEmpty()) usage(QStringLiteral("sobra \"%1\"").arg(a.positional.first()));

    TServiceOptions o;
    TServerAddress listen = ParseServerAddress(a.value(QStringLiteral("listen"), QStringLiteral("127.0.0.1")),
                                               ServerIdentities::DefaultPort, true);
    o.Address = resolveListen(listen.Host);
    o.Port = listen.Port;
    o.CertFile = a.value(QStringLiteral("cert"));
    o.KeyFile = a.value(QStringLiteral("key"));
    o.MaxConnections = intOption(a, QStringLiteral("max-connections"), o.MaxConnections, 1, 10000);
    o.MaxPerPeer = intOption(a, QStringLiteral("max-per-peer"), o.MaxPerPeer, 1, 10000);
    o.MaxUnsigned = intOption(a, QStringLiteral("max-unsigned"), o.MaxUnsigned, 1, 10000);
    o.SignOnTimeoutMs =
        intOption(a, QStringLiteral("signon-timeout"), o.SignOnTimeoutMs / 1000, 1, 3600) * 1000;
    o.IdleTimeoutMs =
        intOption(a, QStringLiteral("idle-timeout"), o.IdleTimeoutMs / 1000, 1, 86400 * 7) * 1000;
    o.ReadTimeoutMs = intOption(a, QStringLiteral("read-timeout"), o.ReadTimeoutMs / 1000, 1, 3600) * 1000;
    o.MaxFrame = intOption(a, QStringLiteral("max-frame"), int(o.MaxFrame), 1024, 1 << 30);
    o.ClassGuid = QString::fromUtf16(ServerIdentities::RemoteClassGuid);
    o.ServerName = QString::fromUtf16(ServerIdentities::RemoteServerName);
    o.Log = logLine;

    // Signals are taken by sigwait below; blocking them before any thread exists makes every thread inherit
    // the mask, so none of them is interrupted by a shutdown request.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    TServerOptions so;
    so.StatementTimeoutMs =
        intOption(a, QStringLiteral("statement-timeout"), so.StatementTimeoutMs / 1000, 1, 86400) * 1000;
    auto core = openCore(a, so);
    // The demo users have well-known passwords: only this explicit option creates them.
    if (a.has(QStringLiteral("demo"))) FillDemo(*core);
    TAppServerService service(o, [&core](const QString& peer) { return core->NewSession(peer); });
    service.Start();
    QString shown = service.Address().protocol() == QAbstractSocket::IPv6Protocol
                        ? QStringLiteral("[%1]").arg(service.Address().toString())
                        : service.Address().toString();
    std::printf("listening on %s:%u\n", shown.toUtf8().constData(), unsigned(service.Port()));
    std::fflush(stdout);
    logLine(QStringLiteral("serving %1 on %2 (%3)")
                .arg(core->EngineName(), shown, o.CertFile.isEmpty() ? QStringLiteral("plain") : "TLS"));

    int sig = 0;
    sigwait(&stopSignals, &sig);
    logLine(QStringLiteral("signal %1: stopping").arg(sig));
    // Calls in progress get the grace time, then their statements are interrupted.
    service.Stop();
    core.reset();
    logLine(QStringLiteral("stopped"));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    try {
        if (!args.isEmpty() && args.first() == QLatin1String("user")) return userCommand(args.mid(1));
        return serve(args);
    } catch (const Exception& e) {
        std::cerr << "mirelo-appserver: " << e.Message.toStdString() << "\n";
        return kExitFailure;
    }
}
