#include "GrupoTestSupport.h"

#include "DB.h"
#include "MSDBQbe.h"
#include "XClientDataSet.h"

void PantallaDatosTest::Iniciar(const QString& usuario, const QString& clave, const QString& permisos) {
    PrepararSesion(usuario, clave, permisos);
    gStServidor = propia.Path();
    forma = new TFrmPrueba(Application.get());
    XClientDataSet* q = forma->QryPrueba;
    AddField(q, ftFloat, QStringLiteral("POR_SALA"))->SetDisplayLabel(QStringLiteral("Porc. Salarial"));
    AddField(q, ftFloat, QStringLiteral("NUM_HOME"));
    AddField(q, ftFixedChar, QStringLiteral("ACT_USUA"), 8);
    AddField(q, ftDateTime, QStringLiteral("ACT_HORA"));
    AddField(q, ftFixedChar, QStringLiteral("ACT_ESTA"), 1);
    Application->AddOwned(forma);
    RunAfterConstruction(forma);
    ASSERT_EQ(Textos(), "");
}

void PantallaDatosTest::Consultar(const QString& condicion) {
    forma->DBQbe1->Mquery(condicion);
    dialogos.ClearDialogs();
}

QList<QStringList> PantallaDatosTest::Leer(const QString& sql) {
    XClientDataSet* t = forma->CdsTemporal;
    t->Close();
    t->SetCommandText(sql);
    t->Open();
    QList<QStringList> filas;
    for (t->First(); !t->Eof(); t->Next()) {
        QStringList f;
        for (int i = 0; i < t->FieldCount(); ++i)
            f << t->Fields()->Fields(i)->AsString();
        filas << f;
    }
    t->Close();
    return filas;
}

QStringList PantallaDatosTest::Log() {
    QStringList out;
    for (const QStringList& f : Leer(
             QStringLiteral("SELECT LOG_TIPO, LOG_USUA, LOG_TABL, LOG_REGI FROM GN_LOGBO ORDER BY RMT_LOGB")))
        out << f.join(QLatin1Char('|'));
    return out;
}
