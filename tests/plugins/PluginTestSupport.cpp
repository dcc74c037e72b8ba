#include "PluginTestSupport.h"

#include "DemoConnection.h"
#include "DemoDatabase.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QWidget>

void PluginTest::SetUp() {
    UiTest::SetUp();
    ConnectLocal(conexion, SharedDemo().Path());
    SignOnAndChoose(conexion, QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QLatin1Char('C'), 1);
    datos.SetRemoteServer(&conexion);
    datos.ProviderName = QStringLiteral("DtsPNmTesal");
    datos.SetCommandText(QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 ORDER BY COD_GRUT"));
    datos.Open();
}

void PluginTest::TearDown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    datos.Close();
    UiTest::TearDown();
}

QStringList PluginTest::Filas(const QString& sql) {
    XClientDataSet q;
    q.SetRemoteServer(&conexion);
    q.ProviderName = QStringLiteral("DtsPTemporal");
    q.SetCommandText(sql);
    q.Open();
    QStringList out;
    for (q.First(); !q.Eof(); q.Next()) {
        QStringList campos;
        for (TField* f : *q.Fields())
            campos << f->AsString();
        out << campos.join(QLatin1Char('\t'));
    }
    return out;
}

void PluginTest::GuardarGrafica(int numero, const QString& nombre, const QByteArray& definicion) {
    XClientDataSet q;
    q.SetRemoteServer(&conexion);
    q.ProviderName = QStringLiteral("DtsPTemporal");
    q.SetCommandText(QStringLiteral("SELECT * FROM GN_DGRAF WHERE FOR_DGRA = 'MNmTesal'"));
    q.XAuditFields = true;
    q.AuditUser = QStringLiteral("ADMIN");
    q.Open();
    q.Append();
    q.FieldByName(QStringLiteral("FOR_DGRA"))->SetAsString(QStringLiteral("MNmTesal"));
    q.FieldByName(QStringLiteral("RMT_DGRA"))->SetAsInteger(numero);
    q.FieldByName(QStringLiteral("NOM_DGRA"))->SetAsString(nombre);
    if (!definicion.isNull()) q.FieldByName(QStringLiteral("DEF_DGRA"))->SetAsBytes(definicion);
    q.Post();
}

QList<QWidget*> PluginTest::Ventanas(const QString& nombre) {
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == nombre && w->isVisible()) out << w;
    return out;
}
