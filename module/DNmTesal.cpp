#include "DNmTesal.h"

#include "DB.h"
#include "SysUtils.h"
#include "UAbrirParametros.h"
#include "UNmTesal.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"
#include "frxClass.h"
#include "frxDBSet.h"
#include "frxDesgn.h"
#include "frxExportPDF.h"

namespace {

XClientDataSet* NuevoDataset(QObject* owner, const char* nombre, const char* proveedor, const QString& sql) {
    auto* ds = new XClientDataSet(owner);
    ds->SetName(QString::fromLatin1(nombre));
    ds->ProviderName = QString::fromLatin1(proveedor);
    if (!sql.isEmpty()) ds->SetCommandText(sql);
    return ds;
}

// The lookups' parameters: 16-bit integers of no declared kind, so an unassigned one is never reported.
void DeclararParametros(XClientDataSet* ds) {
    TParams& params = ds->Params();
    for (int i = 0; i < params.Count(); ++i) {
        params[i].DataType = ftSmallint;
        params[i].ParamType = ptUnknown;
        params[i].SetValue(Variant(short(0)));
    }
}

const QString kFin = QStringLiteral("\r\n");

Variant EmpresaActual() {
    return Variant(static_cast<int>(Application->Tag));
}

// The looked-up name for a code, or empty when the code is null or names nothing.
QString NombreBuscado(XClientDataSet* ds, TField* codigo, const char* campoNombre) {
    if (codigo->IsNull()) return QString();
    AbrirConParametros(ds, {EmpresaActual(), codigo->AsVariant()});
    if (ds->IsEmpty()) return QString();
    return ds->FieldByName(QString::fromLatin1(campoNombre))->AsString();
}

} // namespace

QPointer<TDtmNmTesal> DtmNmTesal;

TDtmNmTesal::TDtmNmTesal(QObject* owner) : TDataModule(owner) {
    SetName(QStringLiteral("DtmNmTesal"));
    QryNmTesal =
        NuevoDataset(this, "QryNmTesal", "DtsPNmTesal", QStringLiteral("SELECT * FROM NM_TESAL") + kFin);
    QryNmTesal->XMainTable = QStringLiteral("NM_TESAL");
    CrearCampos();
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
    for (XClientDataSet* ds : {QryNmTesalChk, QryNmGrutr, QryNmTprot})
        DeclararParametros(ds);
    AddField(QryNmGrutr, ftSmallint, QStringLiteral("COD_GRUT"));
    AddField(QryNmGrutr, ftFixedChar, QStringLiteral("NOM_GRUT"), 40);
    AddField(QryNmTprot, ftSmallint, QStringLiteral("cod_prot"));
    AddField(QryNmTprot, ftFixedChar, QStringLiteral("nom_prot"), 40);

    QryGnEmpre = NuevoDataset(this, "QryGnEmpre", "DtsGnEmpre", QString());
    QryGnEmpre->Params().CreateParam(ftSmallint, QStringLiteral("PSM_COD_EMPR"), ptInput);
    struct TCampoEmpresa {
        const char* Nombre;
        TFieldType Tipo;
        int Tamano;
        bool Requerido;
    };
    static const TCampoEmpresa empresa[] = {
        {"COD_EMPR", ftSmallint, 0, true},   {"INI_EMPR", ftFixedChar, 10, true},
        {"NOM_EMPR", ftFixedChar, 80, true}, {"BMP_REPO", ftBlob, 0, false},
        {"NIT_EMPR", ftFloat, 0, true},      {"PAI_EMPR", ftSmallint, 0, false},
    };
    for (const TCampoEmpresa& c : empresa)
        AddField(QryGnEmpre, c.Tipo, QString::fromLatin1(c.Nombre), c.Tamano)->SetRequired(c.Requerido);

    CrearReporte();

    // A code typed or looked up shows its name at once in the controls bound to the name.
    const std::pair<const char*, const char*> nombres[] = {
        {"COD_GRUT", "DtfNmbGrupoTipo"}, {"PRO_SALA", "DtfNmbProSalarial"}, {"PRO_NSAL", "DtfProNoSalarial"}};
    for (const auto& [codigo, nombre] : nombres) {
        TField* calculado = QryNmTesal->FieldByName(QString::fromLatin1(nombre));
        QryNmTesal->FieldByName(QString::fromLatin1(codigo))->OnChange = [this, calculado](TField*) {
            QryNmTesal->DataEvent(deFieldChange, calculado);
        };
    }

    Publish(QStringLiteral("QryNmTesalAfterEdit"), this, &TDtmNmTesal::QryNmTesalAfterEdit);
    Publish(QStringLiteral("QryNmTesalNewRecord"), this, &TDtmNmTesal::QryNmTesalNewRecord);
    Publish(QStringLiteral("QryNmTesalCOD_GRUTValidate"), this, &TDtmNmTesal::QryNmTesalCOD_GRUTValidate);
    Publish(QStringLiteral("QryNmTesalBeforePost"), this, &TDtmNmTesal::QryNmTesalBeforePost);
    Publish(QStringLiteral("QryNmTesalCalcFields"), this, &TDtmNmTesal::QryNmTesalCalcFields);
    Publish(QStringLiteral("QryNmTesalReconcileError"), this, &TDtmNmTesal::QryNmTesalReconcileError);
    Publish(QStringLiteral("frxRNmTesalGetValue"), this, &TDtmNmTesal::frxRNmTesalGetValue);
    Bind(QStringLiteral("QryNmTesal"), &TDataSet::AfterEdit, QStringLiteral("QryNmTesalAfterEdit"));
    Bind(QStringLiteral("QryNmTesal"), &TDataSet::OnNewRecord, QStringLiteral("QryNmTesalNewRecord"));
    Bind(QStringLiteral("QryNmTesalCOD_GRUT"), &TField::OnValidate,
         QStringLiteral("QryNmTesalCOD_GRUTValidate"));
    Bind(QStringLiteral("QryNmTesal"), &TDataSet::BeforePost, QStringLiteral("QryNmTesalBeforePost"));
    Bind(QStringLiteral("QryNmTesal"), &TDataSet::OnCalcFields, QStringLiteral("QryNmTesalCalcFields"));
    Bind(QStringLiteral("QryNmTesal"), &TClientDataSet::OnReconcileError,
         QStringLiteral("QryNmTesalReconcileError"));
    Bind(QStringLiteral("frxRNmTesal"), &TfrxReport::OnGetValue, QStringLiteral("frxRNmTesalGetValue"));
}

TDtmNmTesal::~TDtmNmTesal() = default;

void TDtmNmTesal::CrearCampos() {
    struct TCampo {
        const char* Nombre;
        TFieldType Tipo;
        int Tamano;
        const char* Etiqueta;
        TFieldKind Tipo2;
    };
    static const TCampo campos[] = {
        {"ACT_USUA", ftFixedChar, 8, nullptr, fkData},
        {"ACT_HORA", ftDateTime, 0, nullptr, fkData},
        {"ACT_ESTA", ftFixedChar, 1, nullptr, fkData},
        {"COD_EMPR", ftSmallint, 0, "Empresa", fkData},
        {"COD_GRUT", ftSmallint, 0, "Grupo de Trabajo", fkData},
        {"POR_SALA", ftFloat, 0, "Porc. Salarial", fkData},
        {"POR_NSAL", ftFloat, 0, "Porc. No Salarial", fkData},
        {"PRO_SALA", ftSmallint, 0, "Prototipo Base Salarial", fkData},
        {"PRO_NSAL", ftSmallint, 0, "Prototipo No Salarial", fkData},
        {"VAL_SEHO", ftFloat, 0, "Valor Servicio Hora", fkData},
        {"PRO_DOME", ftFloat, 0, "Prom. Dotación Mes", fkData},
        {"POR_INEM", ftFloat, 0, "Porc. Incapacidad", fkData},
        {"NUM_HOME", ftFloat, 0, "Número Horas Mes", fkData},
        {"DtfNmbEmpresa", ftString, 80, "Nombre Empresa", fkCalculated},
        {"DtfNmbGrupoTipo", ftString, 50, "Nombre Grupo de Trabajo", fkCalculated},
        {"DtfNmbProSalarial", ftString, 40, "Nombre Prototipo Salarial", fkCalculated},
        {"DtfProNoSalarial", ftString, 40, "Nombre Prototipo No Salarial", fkCalculated},
    };
    for (const TCampo& c : campos) {
        TField* f = AddField(QryNmTesal, c.Tipo, QString::fromLatin1(c.Nombre), c.Tamano, c.Tipo2, this);
        f->SetName(QStringLiteral("QryNmTesal") + QString::fromLatin1(c.Nombre));
        if (c.Etiqueta) f->SetDisplayLabel(QString::fromUtf8(c.Etiqueta));
    }
}

void TDtmNmTesal::AsignarConexion(XDCOMConnection* conexion) {
    FConexion = conexion;
    for (XClientDataSet* ds : {QryNmTesal, QryNmTesalChk, QryNmGrutr, QryNmTprot, QryGnEmpre})
        ds->SetRemoteServer(conexion);
}

QString TDtmNmTesal::Usuario() const {
    return FrmNmTesal ? FrmNmTesal->CodiUsua() : QString();
}

void TDtmNmTesal::Estampar(TDataSet* DataSet, const char* estado) {
    if (!FConexion) DatabaseError(QStringLiteral("No hay conexión con el servidor de aplicaciones"), DataSet);
    DataSet->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(Usuario().left(8));
    DataSet->FieldByName(QStringLiteral("ACT_HORA"))
        ->SetAsDateTime(FConexion->AppServer().Call(QStringLiteral("BuscarFechaServidor")).AsDateTime());
    DataSet->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QString::fromLatin1(estado));
}

void TDtmNmTesal::QryNmTesalAfterEdit(TDataSet* DataSet) {
    Estampar(DataSet, "M");
}

void TDtmNmTesal::QryNmTesalNewRecord(TDataSet* DataSet) {
    DataSet->FieldByName(QStringLiteral("COD_EMPR"))->SetAsInteger(static_cast<int>(Application->Tag));
    Estampar(DataSet, "A");
}

void TDtmNmTesal::QryNmTesalCOD_GRUTValidate(TField* Sender) {
    // The check reads the stored rows as they are now: kept open from an earlier check for the same group,
    // it would miss a row added since (by this screen or another user).
    QryNmTesalChk->Close();
    AbrirConParametros(QryNmTesalChk, {EmpresaActual(), Variant(Sender->AsInteger())});
    if (QryNmTesalChk->RecordCount() == 1)
        throw Exception(QStringLiteral("El Grupo de Trabajo Ya Existe  !!!"));
}

void TDtmNmTesal::QryNmTesalBeforePost(TDataSet* DataSet) {
    AbrirConParametros(QryNmGrutr, {EmpresaActual(),
                                    Variant(DataSet->FieldByName(QStringLiteral("COD_GRUT"))->AsInteger())});
    if (QryNmGrutr->FieldByName(QStringLiteral("COD_GRUT"))->IsNull())
        throw Exception(QStringLiteral("El Grupo de Trabajo NO Existe  !!!"));
    AbrirConParametros(QryNmTprot, {EmpresaActual(),
                                    Variant(DataSet->FieldByName(QStringLiteral("PRO_SALA"))->AsInteger())});
    if (QryNmTprot->FieldByName(QStringLiteral("cod_prot"))->IsNull())
        throw Exception(QStringLiteral("El Prototipo Base Salarial NO Existe !!!"));
    AbrirConParametros(QryNmTprot, {EmpresaActual(),
                                    Variant(DataSet->FieldByName(QStringLiteral("PRO_NSAL"))->AsInteger())});
    if (QryNmTprot->FieldByName(QStringLiteral("cod_prot"))->IsNull())
        throw Exception(QStringLiteral("El Prototipo NO Salarial NO Existe !!!"));
}

void TDtmNmTesal::QryNmTesalCalcFields(TDataSet* DataSet) {
    TField* empresa = QryGnEmpre->Active() ? QryGnEmpre->FindField(QStringLiteral("NOM_EMPR")) : nullptr;
    DataSet->FieldByName(QStringLiteral("DtfNmbEmpresa"))
        ->SetAsString(empresa ? empresa->AsString() : QString());
    DataSet->FieldByName(QStringLiteral("DtfNmbGrupoTipo"))
        ->SetAsString(
            NombreBuscado(QryNmGrutr, DataSet->FieldByName(QStringLiteral("COD_GRUT")), "NOM_GRUT"));
    DataSet->FieldByName(QStringLiteral("DtfNmbProSalarial"))
        ->SetAsString(
            NombreBuscado(QryNmTprot, DataSet->FieldByName(QStringLiteral("PRO_SALA")), "nom_prot"));
    DataSet->FieldByName(QStringLiteral("DtfProNoSalarial"))
        ->SetAsString(
            NombreBuscado(QryNmTprot, DataSet->FieldByName(QStringLiteral("PRO_NSAL")), "nom_prot"));
}

void TDtmNmTesal::QryNmTesalReconcileError(TClientDataSet* DataSet, EReconcileError& E,
                                           TUpdateKind UpdateKind, TReconcileAction& Action) {
    QryNmTesal->XantoReconcileError(DataSet, E, UpdateKind, Action);
}

void TDtmNmTesal::frxRNmTesalGetValue(const QString& VarName, Variant& Value) {
    if (VarName == QLatin1String("gStDateFormat"))
        Value = Variant(FormatSettings().ShortDateFormat);
    else if (VarName == QLatin1String("gSmCodEmpr"))
        Value = EmpresaActual();
    else if (VarName == QLatin1String("gStCodUsua"))
        Value = Variant(Usuario());
    else if (VarName == QLatin1String("gStNomProg"))
        Value = Variant(QStringLiteral("MNmTesal"));
}
