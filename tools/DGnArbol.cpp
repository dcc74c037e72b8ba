#include "DGnArbol.h"

#include "DB.h"
#include "SysUtils.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

TDtmGnArbol* DtmGnArbol = nullptr;

TNiveles::TNiveles() : RMT_ANIV(0), NUM_NIVE(0) {
    RMT_ANTE.fill(0);
    COD_NIVE.fill(0);
}

TDtmGnArbol::TDtmGnArbol(QObject* owner) : TDataModule(owner) {
    setObjectName(QStringLiteral("DtmGnArbol"));
    QryNiveles = new XClientDataSet(this);
    QryNiveles->SetName(QStringLiteral("QryNiveles"));
    QryNiveles->ProviderName = QStringLiteral("DtsPTemporal");
    QryNiveles->SetCommandText(QStringList{
        QStringLiteral("SELECT DISTINCT AN.RMT_ANIV, AN.RMT_ANTE, AN.NUM_NIVE, AN.COD_NIVE, "),
        QStringLiteral("AN.IDE_NIVE, NV.NOM_NIVE "), QStringLiteral("FROM GN_ANIVE AN, GN_NIVEL NV "),
        QStringLiteral("WHERE (AN.COD_EMPR = NV.COD_EMPR)"),
        QStringLiteral("     AND (AN.COD_ARBO = NV.COD_ARBO)"),
        QStringLiteral("     AND (AN.IDE_ARBO = NV.IDE_ARBO)"),
        QStringLiteral("     AND (AN.NUM_NIVE = NV.NUM_NIVE)"),
        QStringLiteral("     AND (AN.COD_NIVE = NV.COD_NIVE)"),
        QStringLiteral("     AND (AN.IDE_NIVE = NV.IDE_NIVE)"),
        QStringLiteral("     AND (AN.COD_EMPR = :PSM_COD_EMPR)"),
        QStringLiteral("     AND (AN.RMT_ANIV = :PIN_RMT_ANIV)"),
        QStringLiteral("ORDER BY AN.NUM_NIVE, AN.COD_NIVE")}
                                   .join(QStringLiteral("\r\n")));
    QryNiveles->ParamByName(QStringLiteral("PSM_COD_EMPR")).DataType = ftSmallint;
    QryNiveles->ParamByName(QStringLiteral("PIN_RMT_ANIV")).DataType = ftInteger;
    AddField(QryNiveles, ftInteger, QStringLiteral("RMT_ANIV"), 0, fkData, this);
    AddField(QryNiveles, ftInteger, QStringLiteral("RMT_ANTE"), 0, fkData, this);
    AddField(QryNiveles, ftSmallint, QStringLiteral("NUM_NIVE"), 0, fkData, this);
    AddField(QryNiveles, ftSmallint, QStringLiteral("COD_NIVE"), 0, fkData, this);
    AddField(QryNiveles, ftInteger, QStringLiteral("IDE_NIVE"), 0, fkData, this);
    AddField(QryNiveles, ftFixedChar, QStringLiteral("NOM_NIVE"), 90, fkData, this);
}

TDtmGnArbol::~TDtmGnArbol() {
    if (DtmGnArbol == this) DtmGnArbol = nullptr;
}

namespace {

// Reads the node of a key into the query (empty when the server has none).
void AbrirNivel(TDtmGnArbol* m, XDCOMConnection* conexion, qint16 empresa, qint32 nivel) {
    XClientDataSet* q = m->QryNiveles;
    q->Close();
    q->SetRemoteServer(conexion);
    q->ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(empresa);
    q->ParamByName(QStringLiteral("PIN_RMT_ANIV")).SetAsInteger(nivel);
    q->Open();
    ++m->LecturasNiveles;
}

} // namespace

void CargarNiveles(TDtmGnArbol* m, XDCOMConnection* conexion, qint16 empresa, qint32 nivel) {
    if (m->Cadenas.count(nivel)) return;
    XClientDataSet* q = m->QryNiveles;
    AbrirNivel(m, conexion, empresa, nivel);
    if (q->IsEmpty()) {
        q->Close();
        return; // not cached: the next row with this key asks again
    }
    auto cadena = std::make_unique<TNiveles>();
    cadena->RMT_ANIV = q->FieldByName(QStringLiteral("RMT_ANIV"))->AsInteger();
    cadena->NUM_NIVE = static_cast<qint16>(q->FieldByName(QStringLiteral("NUM_NIVE"))->AsInteger());
    // A level number outside 1..7 has no place in the chain; a deeper tree is cut at its seventh level.
    const int desde = qBound(0, static_cast<int>(cadena->NUM_NIVE), 7);
    for (int k = desde; k >= 1; --k) {
        // A missing parent reads as an empty row: zeros and empty names for the levels above it.
        cadena->RMT_ANTE[k] = q->FieldByName(QStringLiteral("RMT_ANTE"))->AsInteger();
        cadena->COD_NIVE[k] = q->FieldByName(QStringLiteral("COD_NIVE"))->AsInteger();
        cadena->NOM_NIVE[k] = Trim(q->FieldByName(QStringLiteral("NOM_NIVE"))->AsString());
        if (k > 1) AbrirNivel(m, conexion, empresa, cadena->RMT_ANTE[k]);
    }
    q->Close();
    m->Cadenas[nivel] = std::move(cadena);
}

void AsignarNombresNiveles(TDtmGnArbol* m, XDCOMConnection* conexion, TDataSet* ds, qint16 empresa,
                           qint32 nivel) {
    if (!ds->FieldByName(QStringLiteral("DtfNmbNiv1"))->AsString().isEmpty()) return;
    for (int n = 1; n <= 7; ++n)
        if (TField* f = ds->FindField(QStringLiteral("DtfNmbNiv%1").arg(n))) f->SetAsString(QString());
    auto it = m->Cadenas.find(nivel);
    if (it == m->Cadenas.end()) {
        CargarNiveles(m, conexion, empresa, nivel);
        it = m->Cadenas.find(nivel);
        if (it == m->Cadenas.end()) return;
    }
    const TNiveles& cadena = *it->second;
    for (int n = 1; n <= 7; ++n) {
        const bool igual =
            ds->FieldByName(QStringLiteral("COD_NIV%1").arg(n))->AsInteger() == cadena.COD_NIVE[n];
        ds->FieldByName(QStringLiteral("DtfNmbNiv%1").arg(n))
            ->SetAsString(igual ? Trim(cadena.NOM_NIVE[n]) : QString());
    }
    static const int anchos[8] = {0, 0, 2, 3, 2, 2, 3, 3};
    QString codigo;
    for (int n = 2; n <= 7; ++n)
        codigo += AjustarCadena(m, anchos[n], QString::number(cadena.COD_NIVE[n]), QLatin1Char('D'),
                                QLatin1Char('0'), QLatin1Char('D'));
    if (TField* f = ds->FindField(QStringLiteral("DtfCodNiveles"))) f->SetAsString(codigo);
}

QString AjustarCadena(TDtmGnArbol*, qint16 ancho, const QString& texto, QChar corte, QChar relleno,
                      QChar lado) {
    const int w = qMax<int>(ancho, 0);
    if (texto.size() == w) return texto;
    if (texto.size() > w) {
        if (corte == QLatin1Char('D')) return texto.left(w);
        if (corte == QLatin1Char('I')) return texto.right(w);
        return QString();
    }
    const QString fill(w - texto.size(), relleno);
    if (lado == QLatin1Char('D')) return fill + texto;
    if (lado == QLatin1Char('I')) return texto + fill;
    return QString();
}
