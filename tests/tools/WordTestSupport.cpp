#include "WordTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void WordTest::SetUp() {
    UiTest::SetUp();
    dialogs.AutoAcknowledge = false;
    FHome = qgetenv("HOME");
    qputenv("HOME", escritorio.path().toLocal8Bit());
    QDir().mkpath(escritorio.file(QStringLiteral("Desktop")));
    base = CopyOfSharedDemo(datos.path());
    ASSERT_FALSE(base.isEmpty());
    TServerOptions o;
    o.DbSpec = QStringLiteral("sqlite:") + base;
    core = TServerCore::Create(o);
    sesion = core->NewSession(QStringLiteral("prueba"));
    conexion = new XDCOMConnection(Application);
    conexion->SetName(QStringLiteral("DCOMCnction"));
    conexion->SetAppServerOverride(sesion.get());
    SignOnAndChoose(*conexion, QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QLatin1Char('C'), 1);
    qry = new XClientDataSet(Application);
    qry->SetName(QStringLiteral("QryNmTesal"));
    qry->ProviderName = QStringLiteral("DtsPNmTesal");
    qry->SetRemoteServer(conexion);
    qry->SetCommandText(QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 ORDER BY COD_GRUT"));
    qry->Open();
    qry->FieldByName(QStringLiteral("POR_SALA"))->SetDisplayLabel(QStringLiteral("Porcentaje Salarial"));
    TProgramLauncher l;
    l.FindProgram = [this](const QString& name) {
        return programas.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
    };
    l.Start = [this](const QString& program, const QStringList& args, const QString&) {
        arranques.push_back({program, args});
        return arrancaBien;
    };
    l.OpenUrl = [this](const QUrl& url) {
        abiertos << url.toLocalFile();
        return abreBien;
    };
    SetProgramLauncher(l);
}

void WordTest::TearDown() {
    SetProgramLauncher({});
    qry = nullptr;
    conexion = nullptr;
    UiTest::TearDown();
    sesion.reset();
    core.reset();
    qputenv("HOME", FHome);
}

void WordTest::AbrirDefiniciones(XClientDataSet& cds) {
    cds.ProviderName = QStringLiteral("DtsPCWord");
    cds.SetRemoteServer(conexion);
    cds.SetCommandText(QStringLiteral("SELECT * FROM GN_CWORD WHERE FOR_CWOR = :FORCWOR"));
    cds.Params().ParamByName(QStringLiteral("FORCWOR")).SetAsString(QStringLiteral("MNmTesal"));
    cds.Open();
}

std::map<int, std::map<QString, QString>> WordTest::Filas() {
    XClientDataSet cds;
    AbrirDefiniciones(cds);
    std::map<int, std::map<QString, QString>> out;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        auto& fila = out[cds.FieldByName(QStringLiteral("RMT_CWOR"))->AsInteger()];
        for (int i = 0; i < cds.FieldCount(); ++i)
            fila[cds.Fields()->Fields(i)->FieldName()] = cds.Fields()->Fields(i)->AsString().trimmed();
    }
    return out;
}

QByteArray WordTest::Leer(const QString& archivo) {
    QFile f(archivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WordTest::Escribir(const QString& archivo, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(archivo).absolutePath());
    QFile f(archivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
