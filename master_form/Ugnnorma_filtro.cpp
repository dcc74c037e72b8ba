// The host's external filter applied at sign-on, the pair reader that takes it apart, and the query button's
// own click: the definition submenus on its first use, and the grid brought to the front.
#include "Ugnnorma.h"

#include "Buttons.h"
#include "DB.h"
#include "ExtCtrls.h"
#include "MNavegador.h"
#include "MSDBQbe.h"
#include "Menus.h"
#include "MireloDBgrid.h"
#include "MsCodigo.h"
#include "SysUtils.h"
#include "UFiltroExterno.h"
#include "XClientDataSet.h"

void TfrmFormaMaestro::PublicarFiltro() {
    Publish(QStringLiteral("DBQbe1Click"), this, &TfrmFormaMaestro::DBQbe1Click);
    Bind(QStringLiteral("DBQbe1"), &TControlMixin::OnClick, QStringLiteral("DBQbe1Click"));
}

void TfrmFormaMaestro::AplicarFiltroInicial() {
    DBQbe1->Inicializar(gBoUsuarioAuditor);
    if (cmbEmpresa->OnChange) cmbEmpresa->OnChange(cmbEmpresa);
    if (!gBoFiltroExterno) {
        AbrirConsultaPrincipal();
        return;
    }
    TDataSet* ds = DBQbe1->DataSet();
    auto* cds = qobject_cast<XClientDataSet*>(ds);
    QStringList campos;
    for (int i = 0; ds && i < ds->FieldCount(); ++i)
        if (ds->Fields()->Fields(i)->FieldKind() == fkData) campos << ds->Fields()->Fields(i)->FieldName();
    std::vector<TCondicionFiltro> condiciones;
    try {
        condiciones = AnalizarFiltroExterno(gStFiltro, campos);
    } catch (const Exception&) {
        // The host's text reaches no statement: the screen opens as without a filter, empty until the user
        // runs a query, and the user is told why.
        gBoFiltroExterno = false;
        gStFiltro.clear();
        DBQbe1->Mquery(DBQbe1->Tag != 0 ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0"));
        AbrirConsultaPrincipal();
        Application->HandleException(this, std::current_exception());
        return;
    }
    QString alias;
    HallarAliasTabla(alias);
    const QString prefijo = Trim(alias).isEmpty() ? QString() : Trim(alias) + QLatin1Char('.');
    const QString filtroOriginal = Trim(gStFiltro);
    if (cds) {
        // The company comes first and is a number the server gave; the filter's conditions can only add to
        // it with AND.
        QString texto = cds->CommandText() +
                        (DBQbe1->Tag != 0 ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + prefijo +
                        QStringLiteral("COD_EMPR = ") + QString::number(StrToInt(gStEmpresaActual));
        gStFiltro = CondicionesFiltroSql(condiciones, prefijo);
        texto += QLatin1Char(' ') + gStFiltro;
        cds->Close();
        cds->SetCommandText(texto);
    }
    // Opened as without a filter, so auditors get the audit columns here too.
    AbrirConsultaPrincipal();
    if (ds->IsEmpty()) {
        ds->Append();
        QString resto = filtroOriginal;
        bool mas = true;
        while (mas) {
            QString nombre, valor;
            HallarVariyValor(resto, mas, nombre, valor);
            TField* campo = ds->FieldByName(nombre);
            if (campo->DataType() == ftString || campo->DataType() == ftFixedChar)
                campo->SetAsString(valor);
            else
                campo->SetAsFloat(StrToFloat(valor));
        }
    } else {
        // The rows the host asked for, in the grid.
        ScBFrm->SetVisible(false);
    }
    gBoFiltroExterno = false;
}

void TfrmFormaMaestro::HallarVariyValor(QString& pCadena, bool& pBoCade, QString& pStVari, QString& pStValo) {
    LeerParFiltro(pCadena, pBoCade, pStVari, pStValo);
}

void TfrmFormaMaestro::DBQbe1Click(TObject* Sender) {
    if (Bandera) {
        CrearMenuReportes();
        CrearMenuGraficas();
        CrearMenuWord();
        CrearMenuReglas();
        Bandera = false;
    }
    // The grid shows: Tab reaches it.
    DBGFrm->SetTabStop(true);
    ScBFrm->SetVisible(false);
    if (DBGFrm->isVisible()) DBGFrm->SetFocus();
    DBGFrm->Refresh();
}

void TfrmFormaMaestro::BloquearSinEmpresa() {
    // Without a company no query can be limited to one: neither the query commands nor the changing ones are
    // offered.
    gStPermEditar = gStPermInsertar = gStPermBorrar = QStringLiteral("N");
    DarImagenBotonFiltro();
    MNvgdrFrm->SetVisibleButtons(MNvgdrFrm->VisibleButtons() &
                                 ~(NavButton(nbInsert) | NavButton(nbDelete) | NavButton(nbEdit) |
                                   NavButton(nbPost) | NavButton(nbCancel)));
    // The dataset stays closed; whatever opens it later (a printed list) finds no rows.
    if (auto* cds = qobject_cast<XClientDataSet*>(DBQbe1->DataSet()); cds && !cds->Active())
        cds->SetCommandText(
            DBQbe1->ComposeSQL(DBQbe1->Tag != 0 ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0")));
    dtsFrm->AutoEdit = false;
    for (TControlMixin* c : std::initializer_list<TControlMixin*>{DBQbe1, SpeedButton4})
        c->SetEnabled(false);
    for (TMenuItem* m : {QBE1, Pegar1})
        m->SetEnabled(false);
}
