// The main-query text helpers of the master form: whether the main query is on one table, the alias of the
// main table, and the group-delete statement for the current selection.
#include "Ugnnorma.h"

#include "DB.h"
#include "StringList.h"
#include "TextoConsulta.h"
#include "XClientDataSet.h"

namespace {

QString TextoPrincipal(TDataSource* fuente) {
    if (auto* cds = qobject_cast<TClientDataSet*>(fuente ? fuente->DataSet() : nullptr))
        return cds->CommandText();
    return QString();
}

} // namespace

bool TfrmFormaMaestro::ConsultaTablaUnica() {
    return TextoConsulta::TablaUnica(TextoPrincipal(dtsFrm));
}

void TfrmFormaMaestro::HallarAliasTabla(QString& Alias) {
    auto* cds = qobject_cast<XClientDataSet*>(dtsFrm->DataSet());
    Alias = TextoConsulta::AliasTabla(TextoPrincipal(dtsFrm), cds ? cds->XMainTable : QString());
}

void TfrmFormaMaestro::GenerarSqlBorrado(TStringList* pStSql) {
    if (!qobject_cast<XClientDataSet*>(dtsFrm->DataSet())) {
        pStSql->Add(QStringLiteral(" DELETE "));
        return;
    }
    QStringList lineas;
    try {
        lineas = TextoConsulta::SqlBorrado(TextoPrincipal(dtsFrm));
    } catch (...) {
        // The first line is in the caller's list before the refusal, as the caller may show what it has.
        pStSql->Add(QStringLiteral(" DELETE "));
        throw;
    }
    for (const QString& l : lineas)
        pStSql->Add(l);
}
