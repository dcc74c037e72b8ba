// Notes of the screens' records, kept by the server in a table of its own (SV_NOTAS) and shared by every user
// of the database. A note belongs to the session's program, to a screen, to the current company and to one
// record (a key value, or "GENERAL" for the screen as a whole); reading needs the consult permission, writing
// the edit or insert permission, deleting (saving an empty text) the edit or delete permission, all in a
// company of the user's. No program has rights on the table: clients reach it only through these methods.
#include "DbBackend.h"
#include "Schema.h"
#include "SessionState.h"
#include "SqlDialect.h"
#include "SysUtils.h"
#include "TDateTime.h"

namespace {

TTableDef TablaNotas() {
    using T = TColType;
    return {"SV_NOTAS",
            {{"COD_PROG", T::Text, 20, true},
             {"NOM_FORM", T::Text, 40, true},
             {"COD_EMPR", T::SmallInt, 0, true},
             {"COD_REGI", T::Text, 80, true},
             {"TXT_NOTA", T::Memo, 0, true},
             {"COD_USUA", T::Text, 8, true},
             {"FEC_NOTA", T::DateTime, 0, true}},
            {"COD_PROG", "NOM_FORM", "COD_EMPR", "COD_REGI"},
            {},
            {}};
}

// Made on first use, so a database created before notes were kept gets the table too.
void AsegurarTabla(TSessionState& S) {
    try {
        RunSql(*S.Db, QStringLiteral("SELECT COUNT(*) FROM SV_NOTAS WHERE 1 = 0"), {}, nullptr);
        return;
    } catch (const Exception&) {
    }
    for (const QString& sentencia : S.Db->Dialect().CreateTable(TablaNotas()))
        S.Db->Exec(sentencia);
}

QString Texto(TVariantArray& args, size_t i, const char* que, int largo) {
    const QString v = i < args.size() ? VarToStr(args[i]).trimmed() : QString();
    if (v.isEmpty() || v.size() > largo)
        throw EDatabaseError(QStringLiteral("Nota: %1 no válido.").arg(QString::fromLatin1(que)));
    return v;
}

void ExigirEmpresa(const TSessionState& S) {
    if (S.Company == 0 || !S.Companies.contains(S.Company))
        throw EDatabaseError(QStringLiteral("Las notas necesitan una empresa del usuario."));
}

} // namespace

bool EsMetodoNotas(const QString& method) {
    return method == QLatin1String("LeerNota") || method == QLatin1String("GuardarNota");
}

Variant InvocarNotas(TSessionState& S, const QString& method, TVariantArray& args) {
    S.RequireSignOn();
    ExigirEmpresa(S);
    const QString forma = Texto(args, 0, "la forma", 40);
    const QString registro = Texto(args, 1, "el registro", 80);
    AsegurarTabla(S);
    const TVariantArray llave{Variant(S.Program), Variant(forma), Variant(S.Company), Variant(registro)};
    const QString donde =
        QStringLiteral(" WHERE COD_PROG = :P AND NOM_FORM = :F AND COD_EMPR = :E AND COD_REGI = :R");
    if (method == QLatin1String("LeerNota")) {
        if (!S.Perms.Consult)
            throw EDatabaseError(QStringLiteral("El usuario no tiene permiso para consultar notas."));
        const TDbResult r =
            RunSql(*S.Db, QStringLiteral("SELECT TXT_NOTA FROM SV_NOTAS") + donde, llave, nullptr);
        return r.Rows.empty() ? Variant(QString()) : Variant(VarToStr(r.Rows[0][0]));
    }
    const QString texto = args.size() > 2 ? VarToStr(args[2]) : QString();
    if (texto.trimmed().isEmpty()) {
        if (!S.Perms.Edit && !S.Perms.Delete)
            throw EDatabaseError(QStringLiteral("El usuario no tiene permiso para borrar notas."));
        RunSql(*S.Db, QStringLiteral("DELETE FROM SV_NOTAS") + donde, llave, nullptr);
        return Variant(0);
    }
    if (!S.Perms.Edit && !S.Perms.Insert)
        throw EDatabaseError(QStringLiteral("El usuario no tiene permiso para guardar notas."));
    S.Db->Begin();
    try {
        RunSql(*S.Db, QStringLiteral("DELETE FROM SV_NOTAS") + donde, llave, nullptr);
        TVariantArray fila = llave;
        fila.push_back(Variant(texto));
        fila.push_back(Variant(S.User));
        fila.push_back(Variant(Now()));
        RunSql(*S.Db,
               QStringLiteral(
                   "INSERT INTO SV_NOTAS (COD_PROG, NOM_FORM, COD_EMPR, COD_REGI, TXT_NOTA, COD_USUA, "
                   "FEC_NOTA) VALUES (:P, :F, :E, :R, :T, :U, :H)"),
               fila, nullptr);
        S.Db->Commit();
    } catch (...) {
        S.Db->Rollback();
        throw;
    }
    return Variant(0);
}
