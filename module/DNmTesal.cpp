#include "DNmTesal.h"

#include "DB.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

namespace {

XClientDataSet* NuevoDataset(QObject* owner, const char* nombre, const char* proveedor, const QString& sql) {
    auto* ds = new XClientDataSet(owner);
    ds->SetName(QString::fromLatin1(nombre));
    ds->ProviderName = QString::fromLatin1(proveedor);
    if (!sql.isEmpty()) ds->SetCommandText(sql);
    return ds;
}

const QString kFin = QStringLiteral("\r\n");

} // namespace

QPointer<TDtmNmTesal> DtmNmTesal;

TDtmNmTesal::TDtmNmTesal(QObject* owner) : TDataModule(owner) {
    SetName(QStringLiteral("DtmNmTesal"));
    QryNmTesal =
        NuevoDataset(this, "QryNmTesal", "DtsPNmTesal", QStringLiteral("SELECT * FROM NM_TESAL") + kFin);
    QryNmTesal->XMainTable = QStringLiteral("NM_TESAL");
    struct TCampo {
        const char* Nombre;
        TFieldType Tipo;
        int Tamano;
        const char* Etiqueta;
    };
    static const TCampo campos[] = {
        {"ACT_USUA", ftFixedChar, 8, nullptr},
        {"ACT_HORA", ftDateTime, 0, nullptr},
        {"ACT_ESTA", ftFixedChar, 1, nullptr},
        {"COD_EMPR", ftSmallint, 0, "Empresa"},
        {"COD_GRUT", ftSmallint, 0, "Grupo de Trabajo"},
        {"POR_SALA", ftFloat, 0, "Porc. Salarial"},
        {"POR_NSAL", ftFloat, 0, "Porc. No Salarial"},
        {"PRO_SALA", ftSmallint, 0, "Prototipo Base Salarial"},
        {"PRO_NSAL", ftSmallint, 0, "Prototipo No Salarial"},
        {"VAL_SEHO", ftFloat, 0, "Valor Servicio Hora"},
        {"PRO_DOME", ftFloat, 0, "Prom. Dotación Mes"},
        {"POR_INEM", ftFloat, 0, "Porc. Incapacidad"},
        {"NUM_HOME", ftFloat, 0, "Número Horas Mes"},
    };
    for (const TCampo& c : campos) {
        TField* f = AddField(QryNmTesal, c.Tipo, QString::fromLatin1(c.Nombre), c.Tamano);
        if (c.Etiqueta) f->SetDisplayLabel(QString::fromUtf8(c.Etiqueta));
    }
    QryNmTesalChk = NuevoDataset(this, "QryNmTesalChk", "DtsPNmTesalChk",
                                 QStringLiteral("SELECT * FROM NM_TESAL") + kFin +
                                     QStringLiteral("WHERE COD_EMPR =:COD_EMPR") + kFin +
                                     QStringLiteral("    AND  COD_GRUT =:COD_GRUT ") + kFin);
    QryNmGrutr = NuevoDataset(this, "QryNmGrutr", "DtsPNmGrutr",
                              QStringLiteral("SELECT COD_GRUT, NOM_GRUT  FROM NM_GRUTR") + kFin +
                                  QStringLiteral("WHERE COD_EMPR =:COD_EMPR") + kFin +
                                  QStringLiteral("  AND   COD_GRUT  =:COD_GRUT") + kFin);
    QryNmTprot = NuevoDataset(this, "QryNmTprot", "DtsPNmTprot",
                              QStringLiteral("SELECT cod_prot, nom_prot FROM nm_tprot") + kFin +
                                  QStringLiteral("WHERE cod_empr =:COD_EMPR") + kFin +
                                  QStringLiteral("   and    cod_prot   =:COD_PROT") + kFin);
    QryGnEmpre = NuevoDataset(this, "QryGnEmpre", "DtsGnEmpre", QString());
}

TDtmNmTesal::~TDtmNmTesal() = default;

void TDtmNmTesal::AsignarConexion(XDCOMConnection* conexion) {
    for (XClientDataSet* ds : {QryNmTesal, QryNmTesalChk, QryNmGrutr, QryNmTprot, QryGnEmpre})
        ds->SetRemoteServer(conexion);
}
