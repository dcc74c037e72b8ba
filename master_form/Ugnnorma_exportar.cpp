// Exports of the selection: Excel and the desktop database through the field picker, text and XML files.
//
// All four follow the print permission: the same rows must not leave through one door when another is shut.
// A file is replaced only once the new one is complete, so a failure or a cancel leaves the old one as it
// was.
#include "Ugnnorma.h"

#include "AvisosExportacion.h"
#include "Buttons.h"
#include "CamposAuditoria.h"
#include "DB.h"
#include "DBClient.h"
#include "DGnArbol.h"
#include "Dialogs.h"
#include "MExportacion.h"
#include "MListComponents.h"
#include "Menus.h"
#include "StringList.h"
#include "SysUtils.h"
#include "UGnExcex.h"
#include "XClientDataSet.h"

namespace {

const QString kSinRegistros = QStringLiteral("No ha seleccionado registros para Exportar.");

// The condition part (from the first WHERE) and the order part (from the first ORDER BY) of a statement,
// found in its upper-cased copy and cut from the text as written.
void PartesCondicionOrden(const QString& texto, QString& condicion, QString& orden) {
    const QString mayus = UpperCase(texto);
    const qsizetype where = mayus.indexOf(QLatin1String("WHERE"));
    const qsizetype orderBy = mayus.indexOf(QLatin1String("ORDER BY"));
    const qsizetype desde = where < 0 ? texto.size() : where;
    if (orderBy >= 0) {
        orden = texto.mid(orderBy);
        condicion = desde < orderBy ? texto.mid(desde, orderBy - desde) : QString();
    } else {
        orden.clear();
        condicion = texto.mid(desde);
    }
}

// The condition without the empty-result marker "AND 1=0" (any letter case) that the company change and the
// structure query add. Only the marker goes: the same letters inside a quoted literal are data.
QString QuitarMarcaVacia(const QString& condicion) {
    static const QString marca = QStringLiteral("AND 1=0");
    QString out;
    QChar comilla;
    for (qsizetype i = 0; i < condicion.size();) {
        const QChar c = condicion[i];
        if (!comilla.isNull()) {
            out += c;
            if (c == comilla) comilla = QChar();
            ++i;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            comilla = c;
            out += c;
            ++i;
            continue;
        }
        if (condicion.mid(i, marca.size()).compare(marca, Qt::CaseInsensitive) == 0) {
            i += marca.size();
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// The first "WHERE" of the text, in any letter case, made "AND".
QString WhereComoAnd(const QString& condicion) {
    const qsizetype i = UpperCase(condicion).indexOf(QLatin1String("WHERE"));
    if (i < 0) return condicion;
    QString out = condicion;
    return out.replace(i, 5, QStringLiteral("AND"));
}

void CursorEspera(TCursor cursor) {
    Screen->SetCursor(cursor);
    Application->ProcessMessages();
}

// The picker of one export: created owned by the form, stored in the unit's variable, freed on every way out.
class TSelectorExportacion {
public:
    explicit TSelectorExportacion(QObject* owner) {
        FrmExcelex = new TFrmExcelex(owner);
        m_selector = FrmExcelex;
    }
    ~TSelectorExportacion() {
        if (FrmExcelex == m_selector) FrmExcelex = nullptr;
        if (m_selector) FreeComponent(m_selector.data());
    }
    TFrmExcelex* operator->() const { return m_selector; }

private:
    QPointer<TFrmExcelex> m_selector;
};

} // namespace

void TfrmFormaMaestro::PublicarExportar() {
    Publish(QStringLiteral("SpBExcelClick"), this, &TfrmFormaMaestro::SpBExcelClick);
    Publish(QStringLiteral("spAccessExportClick"), this, &TfrmFormaMaestro::spAccessExportClick);
    Publish(QStringLiteral("Texto1Click"), this, &TfrmFormaMaestro::Texto1Click);
    Publish(QStringLiteral("MnuIExportXMLClick"), this, &TfrmFormaMaestro::MnuIExportXMLClick);
    Publish(QStringLiteral("ExpExcelOnCalcFields"), this, &TfrmFormaMaestro::ExpExcelOnCalcFields);
    Bind(QStringLiteral("SpExportaExcel"), &TControlMixin::OnClick, QStringLiteral("SpBExcelClick"));
    Bind(QStringLiteral("spAccessExport"), &TControlMixin::OnClick, QStringLiteral("spAccessExportClick"));
    Bind(QStringLiteral("Texto1"), &TMenuItem::OnClick, QStringLiteral("Texto1Click"));
    Bind(QStringLiteral("MnuIExportXML"), &TMenuItem::OnClick, QStringLiteral("MnuIExportXMLClick"));
}

bool TfrmFormaMaestro::ExportacionPermitida() const {
    // Only an explicit grant: a permission string the form could not apply leaves it empty.
    return gStPermImprimir == QLatin1String("S");
}

void TfrmFormaMaestro::SpBExcelClick(TObject*) {
    if (!ExportacionPermitida()) return;
    const QString sqlExcel = gStSqlExcel;
    struct TRestaurar {
        QString valor;
        ~TRestaurar() { gStSqlExcel = valor; }
    } restaurar{sqlExcel};

    TDataSet* principal = dtsFrm->DataSet();
    TDataSet* exportar = principal;
    if (gExportarConDetalle && gExportarConDetalle->Count() > 0) {
        const int k =
            InputOptionSelect(QStringLiteral("Exportar a Excel"),
                              gExportarConDetalle->Titulos({QStringLiteral("Exportación estándar")}), 0, 0);
        if (k < 0) return;
        if (k > 0) exportar = PrepararDetalleExcel(gExportarConDetalle->Items(k - 1));
    }
    if (!exportar) throw Exception(QStringLiteral("Debe establecer un dataset válido para exportar."));
    if (!exportar->Active() || exportar->IsEmpty()) throw Exception(kSinRegistros);

    if (Trim(gStSqlExcel).isEmpty()) {
        TSelectorExportacion selector(this);
        selector->PStGn_CamposExp(exportar, gStTipoUsuario);
        return;
    }
    ExportarSelectExcel();
}

TDataSet* TfrmFormaMaestro::PrepararDetalleExcel(TMDatasetToExportItem& pItem) {
    auto* detalle = qobject_cast<TClientDataSet*>(pItem.DataSet.data());
    if (!detalle)
        throw Exception(QStringLiteral("Debe establecer un dataset de detalle válido para exportar."));
    // Closed first: a detail left open from an earlier export would otherwise keep its old rows.
    detalle->Close();
    detalle->SetCommandText(pItem.SQL);
    if (pItem.Callback) pItem.Callback(&pItem);
    gStSqlExcel.clear();

    auto* principal = qobject_cast<TClientDataSet*>(dtsFrm->DataSet());
    QString condicion, orden;
    PartesCondicionOrden(principal ? principal->CommandText() : QString(), condicion, orden);
    QString texto = detalle->CommandText();
    if (texto.contains(QLatin1String("WHERE"))) condicion = WhereComoAnd(condicion);
    for (const QString& linea : {condicion, orden})
        texto += QStringLiteral("\r\n") + linea;
    detalle->SetCommandText(texto);
    if (principal)
        for (int i = 0; i < detalle->Params().Count(); ++i) {
            TParam& p = detalle->Params()[i];
            if (const TParam* m = principal->Params().FindParam(p.Name)) {
                p.DataType = m->DataType;
                p.SetValue(m->Value());
            }
        }
    detalle->Open();
    return detalle;
}

void TfrmFormaMaestro::ExportarSelectExcel() {
    auto* principal = qobject_cast<TClientDataSet*>(dtsFrm->DataSet());
    XClientDataSet* cds = CdsTmpExpExcel;
    CursorEspera(crSQLWait);
    try {
        try {
            cds->Close();
            cds->SetName(gStCodigoPrograma);
            cds->OnCalcFields = nullptr;
            cds->Fields()->Clear();
            cds->FieldDefs()->Clear();

            QString condicion, orden;
            PartesCondicionOrden(principal ? principal->CommandText() : QString(), condicion, orden);
            condicion = Trim(condicion) + QStringLiteral("\r\n AND 1=0 ");
            orden = Trim(orden);

            // Structure query: the columns without rows.
            cds->SetCommandText(gStSqlExcel + QLatin1Char(' ') + condicion + orden);
            if (principal)
                for (int i = 0; i < cds->Params().Count() && i < principal->Params().Count(); ++i) {
                    const Variant v = principal->Params()[i].Value();
                    if (v.VarType() == varDate)
                        cds->Params()[i].SetAsDateTime(v.AsDateTime());
                    else
                        cds->Params()[i].SetValue(v);
                }
            cds->Open();
            for (TField* f : *cds->Fields())
                if (QString::fromLatin1(f->ClassName())
                        .compare(QLatin1String("TBlobField"), Qt::CaseInsensitive) == 0)
                    throw Exception(
                        QStringLiteral("La consulta tiene campos Binarios los cuales no pueden ser "
                                       "exportados a MS Excel.\rValide por favor."));
            cds->Close();

            // Persistent fields, each level column followed by its name.
            bool todosNiveles = true;
            for (int i = 0; i < cds->FieldDefs()->Count(); ++i) {
                TField* f = cds->FieldDefs()->Items(i).CreateField(cds);
                const QString nombre = f->FieldName().toUpper();
                if (nombre.size() == 8 && nombre.startsWith(QLatin1String("COD_NIV")) &&
                    nombre[7] >= QLatin1Char('1') && nombre[7] <= QLatin1Char('7')) {
                    AgregarCampoNivel(QStringLiteral("DtfNmbNiv") + nombre[7], 90,
                                      QStringLiteral("Nombre Nivel ") + nombre[7]);
                    if (nombre[7] == QLatin1Char('7'))
                        AgregarCampoNivel(QStringLiteral("DtfCodNiveles"), 20,
                                          QStringLiteral("Códigos de Nivel"));
                }
            }
            for (int n = 1; n <= 7; ++n)
                if (!cds->FindField(QStringLiteral("COD_NIV%1").arg(n))) todosNiveles = false;
            if (todosNiveles)
                cds->OnCalcFields = Handler<void(TDataSet*)>(QStringLiteral("ExpExcelOnCalcFields"));

            for (TField* f : *cds->Fields()) {
                if (f->FieldKind() != fkData) continue;
                TField* m = principal ? principal->FindField(f->FieldName()) : nullptr;
                if (!m)
                    throw Exception(
                        QStringLiteral("La estructura de Dataset de exportación no es igual al Dataset "
                                       "principal. Valide por favor."));
                f->SetDisplayLabel(m->DisplayLabel());
                f->SetVisible(m->Visible());
                auto* real = qobject_cast<TFloatField*>(f);
                auto* realPrincipal = qobject_cast<TFloatField*>(m);
                if (real && realPrincipal) {
                    if (!Trim(realPrincipal->DisplayFormat).isEmpty())
                        real->DisplayFormat = realPrincipal->DisplayFormat;
                    real->Currency = realPrincipal->Currency;
                }
            }

            CursorEspera(crDefault);
            TSelectorExportacion selector(this);
            CursorEspera(crSQLWait);

            // Data query: the same conditions without the empty-result marker.
            cds->SetCommandText(gStSqlExcel + QLatin1Char(' ') + QuitarMarcaVacia(condicion) + orden);
            cds->Open();
            if (cds->IsEmpty())
                throw Exception(QStringLiteral("No se han encontrado registros para exportar."));
            selector->PStGn_CamposExp(cds, gStTipoUsuario);
        } catch (const EAbort&) {
            throw; // the user cancelled the running export: nothing to report
        } catch (const Exception& e) {
            throw Exception(QStringLiteral("Error al Exportar a Excel: ") + e.Message);
        }
    } catch (...) {
        cds->Close();
        CursorEspera(crDefault);
        throw;
    }
    cds->Close();
    CursorEspera(crDefault);
}

void TfrmFormaMaestro::AgregarCampoNivel(const QString& pStNombre, int pInTamano,
                                         const QString& pStEtiqueta) {
    XClientDataSet* cds = CdsTmpExpExcel;
    if (cds->FindField(pStNombre)) return;
    TField* f = AddField(cds, ftString, pStNombre, pInTamano, fkCalculated, cds);
    f->SetDisplayWidth(pInTamano);
    f->SetDisplayLabel(pStEtiqueta);
    f->SetName(cds->Name() + pStNombre);
}

void TfrmFormaMaestro::spAccessExportClick(TObject*) {
    if (!ExportacionPermitida()) return;
    TDataSet* principal = dtsFrm->DataSet();
    if (!principal || !principal->Active() || principal->IsEmpty()) throw Exception(kSinRegistros);
    TSelectorExportacion selector(this);
    selector->AccessExport(principal, gStTipoUsuario);
}

void TfrmFormaMaestro::Texto1Click(TObject*) {
    if (!ExportacionPermitida()) return;
    Exportar->DefaultExt = QStringLiteral("txt");
    Exportar->Filter = QStringLiteral("Texto|*.txt");
    if (!Exportar->Execute()) return;
    ExportarConAviso(dtsFrm->DataSet() ? dtsFrm->DataSet()->RecordCount() : 0, [this] {
        ExportarArchivo(1, Exportar->FileName);
        return Exportar->FileName;
    });
}

void TfrmFormaMaestro::MnuIExportXMLClick(TObject*) {
    if (!ExportacionPermitida()) return;
    Exportar->DefaultExt = QStringLiteral("xml");
    Exportar->Filter = QStringLiteral("Archivos XML|*.xml");
    if (!Exportar->Execute()) return;
    ExportarConAviso(dtsFrm->DataSet() ? dtsFrm->DataSet()->RecordCount() : 0, [this] {
        ExportarArchivo(2, Exportar->FileName);
        return Exportar->FileName;
    });
}

void TfrmFormaMaestro::ExportarArchivo(short pSmTipo, const QString& pStArchivo) {
    if (pSmTipo != 1 && pSmTipo != 2) return;
    TDataSet* ds = dtsFrm->DataSet();
    if (!ds || !ds->Active()) throw Exception(kSinRegistros);
    struct TCursorNormal {
        ~TCursorNormal() { Screen->SetCursor(crDefault); }
    } cursorNormal;
    Screen->SetCursor(crHourGlass);
    if (pSmTipo == 2) {
        auto* cds = qobject_cast<TClientDataSet*>(ds);
        if (!cds) throw Exception(QStringLiteral("Debe establecer un dataset válido para exportar."));
        TMAvanceExportacion avance(QStringLiteral("Exportando a XML"));
        TraducirFallaArchivo([&] {
            cds->SaveToFile(pStArchivo, dfXML,
                            [&](int hechas, int total) { return !avance.Informar(hechas, total); });
        });
        return;
    }

    QList<TField*> campos;
    for (TField* f : *ds->Fields())
        if (CampoExportable(f)) campos << f;
    TMAvanceExportacion avance(QStringLiteral("Exportando a texto"));
    TraducirFallaArchivo([&] { EscribirTextoTabulado(ds, campos, pStArchivo, &avance); });
}

void TfrmFormaMaestro::ExpExcelOnCalcFields(TDataSet* DataSet) {
    if (!DtmGnArbol)
        throw Exception(
            QStringLiteral("El DataModule del Árbol de Nómina no ha sido asignado. Valide por favor."));
    AsignarNombresNiveles(DtmGnArbol, DCOMCnction, DataSet, static_cast<qint16>(Application->Tag & 0xFFFF),
                          DataSet->FieldByName(QStringLiteral("RMT_NIVE"))->AsInteger());
}

bool TfrmFormaMaestro::CampoExportable(TField* pField) {
    if (pField->FieldKind() == fkCalculated || pField->FieldKind() == fkLookup) return false;
    // Whatever the letter case of the statement's names, the audit columns stay with the auditors.
    return !CampoAuditoriaOculto(pField->FieldName(), gBoUsuarioAuditor);
}
