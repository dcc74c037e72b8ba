// Group delete and group update of the selection, row by row or by one statement the server runs and logs.
#include "Ugnnorma.h"

#include "DB.h"
#include "Dialogs.h"
#include "Forms.h"
#include "MNotas.h"
#include "Menus.h"
#include "StringList.h"
#include "SysUtils.h"
#include "UGnUpdate.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <QHash>

namespace {

const QString kSinPermisoBorrar = QStringLiteral("Usuario No Tiene Permiso De Borrado");
const QString kSinPermisoActualizar = QStringLiteral("Usuario No Tiene Permiso De Actualización en Grupo");
const QString kTablaUnica = QStringLiteral("La consulta principal debe ser de una única tabla.");

// How many rows an update by statement changed, as the server counted them.
QString RegistrosActualizados(const Variant& pVrSalida) {
    const qint64 n = pVrSalida.IsNumeric() ? pVrSalida.AsInt64() : -1;
    if (n < 0) return QStringLiteral("La actualización en grupo terminó.");
    if (n == 1) return QStringLiteral("Se actualizó 1 registro.");
    return QStringLiteral("Se actualizaron %1 registros.").arg(n);
}

// The server reports success with 0; anything else, also a result it should never give, is a failure.
bool Exito(const Variant& pVrResultado) {
    if (pVrResultado.IsNull() || pVrResultado.IsEmpty() || pVrResultado.IsArray()) return false;
    bool numero = false;
    const int valor = Trim(VarToStr(pVrResultado)).toInt(&numero);
    return numero && valor == 0;
}

// The statement and the values of its parameters in the order the markers stand: the audit values by their
// names, every other marker (a condition of the main query, such as the audit-date filter's) with the main
// query's current value, so the statement selects the rows the grid shows.
Variant ArregloSentencia(const QString& pStSentencia, const QHash<QString, Variant>& pHsFijos,
                         const TClientDataSet* pDsPrincipal) {
    QStringList marcas;
    TParams lector;
    lector.ParseSQL(pStSentencia, false, &marcas);
    TVariantArray elementos{Variant(Trim(pStSentencia))};
    for (const QString& marca : marcas) {
        if (auto it = pHsFijos.constFind(UpperCase(marca)); it != pHsFijos.constEnd()) {
            elementos.push_back(*it);
            continue;
        }
        const TParam* p = pDsPrincipal ? pDsPrincipal->Params().FindParam(marca) : nullptr;
        if (!p)
            throw Exception(
                QStringLiteral("La consulta principal no tiene el parámetro %1 de la sentencia.").arg(marca));
        elementos.push_back(p->Value());
    }
    return VarArrayOf(elementos);
}

// The group commands' questions and messages carry the screen's title, as the sign-on set it.
QString Titulo(const TMNotas* pNotas) {
    return pNotas ? pNotas->TituloForma : Application->Title();
}

// Frees the dialog and gives the default cursor back however the command ends.
struct TFinComando {
    ~TFinComando() {
        Screen->SetCursor(crDefault);
        if (TFrmGnUpdate* d = FrmGnUpdate) {
            FrmGnUpdate = nullptr;
            FreeComponent(d);
        }
    }
};

} // namespace

void TfrmFormaMaestro::PublicarGrupo() {
    Publish(QStringLiteral("LogRegistro1Click"), this, &TfrmFormaMaestro::LogRegistro1Click);
    Publish(QStringLiteral("LogGeneral1Click"), this, &TfrmFormaMaestro::LogGeneral1Click);
    Publish(QStringLiteral("LogRegistro2Click"), this, &TfrmFormaMaestro::LogRegistro2Click);
    Publish(QStringLiteral("LogGeneral2Click"), this, &TfrmFormaMaestro::LogGeneral2Click);
    Bind(QStringLiteral("LogRegistro1"), &TMenuItem::OnClick, QStringLiteral("LogRegistro1Click"));
    Bind(QStringLiteral("LogGeneral1"), &TMenuItem::OnClick, QStringLiteral("LogGeneral1Click"));
    Bind(QStringLiteral("LogRegistro2"), &TMenuItem::OnClick, QStringLiteral("LogRegistro2Click"));
    Bind(QStringLiteral("LogGeneral2"), &TMenuItem::OnClick, QStringLiteral("LogGeneral2Click"));
}

// ---- group delete ----------------------------------------------------------------------------------------

void TfrmFormaMaestro::LogRegistro1Click(TObject*) {
    if (!Permitido(gStPermBorrar)) {
        Application->MessageBox(kSinPermisoBorrar, Titulo(NotasMirelo), MB_OK | MB_ICONWARNING);
        return;
    }
    if (Application->MessageBox(QStringLiteral("Realmente Desea Borrar Toda La Selección ?"),
                                Titulo(NotasMirelo), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    TDataSet* ds = dtsFrm->DataSet();
    if (!ds) return;
    // Each deletion passes the delete hook and its question; deleting the last row leaves the one before it
    // current, so the loop ends when the selection is empty.
    while (!ds->Eof())
        ds->Delete();
}

void TfrmFormaMaestro::LogGeneral1Click(TObject*) {
    if (!Permitido(gStPermBorrar)) {
        Application->MessageBox(kSinPermisoBorrar, Titulo(NotasMirelo), MB_OK | MB_ICONWARNING);
        return;
    }
    TStringList lineas;
    GenerarSqlBorrado(&lineas);
    if (Application->MessageBox(QStringLiteral("Realmente Desea Borrar Toda La Selección?"),
                                Titulo(NotasMirelo), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    auto* ds = qobject_cast<XClientDataSet*>(dtsFrm->DataSet());
    auto* conexion = ds ? qobject_cast<XDCOMConnection*>(ds->RemoteServer()) : nullptr;
    if (!conexion) conexion = DCOMCnction;
    const QString sentencia = lineas.Text();
    Variant datos = ArregloSentencia(sentencia, {}, ds);
    Variant salida;
    QString error;
    const Variant r = conexion->AppServer().Call(QStringLiteral("EjecutarSQL"), {&datos, &salida, &error});
    if (!Exito(r))
        throw Exception(QStringLiteral("Error al borrar los Registros seleccionados: ") + QLatin1Char('\r') +
                        error);
    // The rows are gone: from here on nothing may say otherwise.
    if (ds) ds->Close();
    MostrarConteoRegistros();
    RegistrarLogGrupo(sentencia, QStringLiteral("D"));
}

// ---- group update ----------------------------------------------------------------------------------------

void TfrmFormaMaestro::LogRegistro2Click(TObject*) {
    if (!Permitido(gStPermEditar)) {
        Application->MessageBox(kSinPermisoActualizar, Titulo(NotasMirelo), MB_OK | MB_ICONWARNING);
        return;
    }
    TFinComando fin;
    FrmGnUpdate = CreateComponent<TFrmGnUpdate>(this);
    QString pares;
    if (!FrmGnUpdate->FboGn_EstructurarCambios(Lista, pares)) return;
    if (Application->MessageBox(QStringLiteral("Realmente Desea Actualizar Toda La Selección?"),
                                Titulo(NotasMirelo), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    // The dialog's pairs, each value whole even when it holds a comma or an equals sign.
    const QList<TParCampoValor> cambios = FrmGnUpdate->ParesCambio();
    TDataSet* ds = dtsFrm->DataSet();
    if (cambios.isEmpty() || !ds) return;
    Application->ProcessMessages();
    ds->DisableControls();
    try {
        ds->First();
        while (!ds->Eof()) {
            ds->Edit();
            for (const TParCampoValor& par : cambios)
                ds->FieldByName(par.first)->SetAsString(par.second);
            ds->Post();
            ds->Next();
        }
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
    ds->Close();
    MostrarConteoRegistros();
}

void TfrmFormaMaestro::LogGeneral2Click(TObject*) {
    if (!Permitido(gStPermEditar)) {
        Application->MessageBox(kSinPermisoActualizar, Titulo(NotasMirelo), MB_OK | MB_ICONWARNING);
        return;
    }
    if (!ConsultaTablaUnica()) throw Exception(kTablaUnica);
    auto* ds = qobject_cast<XClientDataSet*>(dtsFrm->DataSet());
    // The statement acts on the selection the user sees, never on the whole table.
    if (!ds || !UpperCase(ds->CommandText()).contains(QLatin1String("WHERE")))
        throw Exception(
            QStringLiteral("La consulta principal no tiene condiciones: la actualización en grupo se "
                           "limita a los registros consultados."));
    TFinComando fin;
    FrmGnUpdate = CreateComponent<TFrmGnUpdate>(this);
    QString sentencia;
    if (!FrmGnUpdate->FboGn_EstructurarUpdate(Lista, ds, sentencia)) return;
    if (Application->MessageBox(QStringLiteral("Realmente Desea Actualizar Toda La Selección?"),
                                Titulo(NotasMirelo), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    QString error;
    Variant salidaUpdate;
    try {
        const Variant hora = DCOMCnction->AppServer().Call(QStringLiteral("BuscarFechaServidor"));
        Variant datos = ArregloSentencia(sentencia,
                                         {{QStringLiteral("PST_COD_USUA"), Variant(gStUsuarioActual)},
                                          {QStringLiteral("PDT_ACT_HORA"), hora},
                                          {QStringLiteral("PST_ACT_ESTA"), Variant(QStringLiteral("M"))}},
                                         ds);
        const Variant r =
            DCOMCnction->AppServer().Call(QStringLiteral("EjecutarSQL"), {&datos, &salidaUpdate, &error});
        if (!Exito(r))
            throw Exception(QStringLiteral("Error al actualizar los Registros seleccionados: ") +
                            QLatin1Char('\r') + error);
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("No fue posible actualizar la selección: ") + QLatin1Char('\r') +
                        error + QLatin1Char('\r') + e.Message);
    }
    // The rows are updated: from here on nothing may say otherwise.
    if (ds) ds->Close();
    MostrarConteoRegistros();
    RegistrarLogGrupo(sentencia, QStringLiteral("E"));
    Application->MessageBox(RegistrosActualizados(salidaUpdate), Titulo(NotasMirelo),
                            MB_OK | MB_ICONINFORMATION);
}

// ---- the log ---------------------------------------------------------------------------------------------

void TfrmFormaMaestro::RegistrarLogGrupo(const QString& pStSentencia, const QString& pStTipo) {
    const bool borrado = pStTipo == QLatin1String("D");
    QString tabla = UpperCase(pStSentencia);
    const qsizetype corte = tabla.indexOf(borrado ? QLatin1String("WHERE") : QLatin1String("SET"));
    tabla = corte >= 0 ? tabla.left(corte) : (borrado ? QString() : tabla);
    tabla.remove(borrado ? QLatin1String("DELETE") : QLatin1String("UPDATE"), Qt::CaseInsensitive);
    tabla.remove(QLatin1String("FROM"), Qt::CaseInsensitive);
    tabla = Trim(tabla);

    // The operation is done when this runs: a log row that cannot be written is said so, as such.
    const QString hecho = borrado ? QStringLiteral("Los registros seleccionados se borraron")
                                  : QStringLiteral("Los registros seleccionados se actualizaron");
    XClientDataSet* log = CdsTemporal;
    const bool autoAplicar = log->AutoApply;
    const TReconcileErrorEvent conciliar = log->OnReconcileError;
    QString motivo;
    log->AutoApply = false;
    log->OnReconcileError = [&motivo](TClientDataSet*, EReconcileError& E, TUpdateKind,
                                      TReconcileAction& Action) {
        motivo = E.Message;
        Action = raCancel;
    };
    struct TRestaurar {
        XClientDataSet* log;
        bool autoAplicar;
        TReconcileErrorEvent conciliar;
        ~TRestaurar() {
            log->CancelUpdates();
            log->Close();
            log->AutoApply = autoAplicar;
            log->OnReconcileError = conciliar;
        }
    } restaurar{log, autoAplicar, conciliar};
    try {
        log->Close();
        log->SQL()->Clear();
        log->SetCommandText(
            QStringLiteral("SELECT LOG_TIPO,LOG_USUA,LOG_FECH,LOG_TABL,LOG_REGI FROM GN_LOGBO WHERE 1 = 0"));
        log->Open();
        log->Append();
        log->FieldByName(QStringLiteral("LOG_TIPO"))->SetAsString(pStTipo);
        log->FieldByName(QStringLiteral("LOG_USUA"))->SetAsString(gStUsuarioActual);
        log->FieldByName(QStringLiteral("LOG_FECH"))
            ->SetAsDateTime(
                DCOMCnction->AppServer().Call(QStringLiteral("BuscarFechaServidor")).AsDateTime());
        log->FieldByName(QStringLiteral("LOG_TABL"))->SetAsString(tabla);
        log->FieldByName(QStringLiteral("LOG_REGI"))->SetAsString(pStSentencia);
        log->Post();
        if (log->ApplyUpdates(0) != 0 && motivo.isEmpty())
            motivo = QStringLiteral("el servidor rechazó el registro");
    } catch (const EAbort&) {
        if (motivo.isEmpty()) motivo = QStringLiteral("el servidor rechazó el registro");
    } catch (const Exception& e) {
        motivo = e.Message;
    }
    if (!motivo.isEmpty())
        throw Exception(hecho +
                        QStringLiteral(", pero no fue posible registrar la operación en el log GN_LOGBO: ") +
                        motivo);
}

// ---- the field list ---------------------------------------------------------------------------------------

void TfrmFormaMaestro::GenerarEstructuraActualizacion() {
    Screen->SetCursor(crDefault);
    TFrmGnUpdate::PLsGn_GenerarEstructura(dtsFrm->DataSet(), Lista);
}
