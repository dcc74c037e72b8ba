// Notes of the screens' records and files attached to a program, kept by the server in tables of its own
// (SV_NOTAS, SV_ADJUN) and shared by every user of the database. Attachments belong to the session's program
// and current company: listing and reading them needs the consult permission, adding one the insert
// permission, replacing one the edit or insert permission, deleting one the delete permission. A note belongs
// to the session's program, to a screen, to the current company and to one record (a key value, or "GENERAL"
// for the screen as a whole); reading needs the consult permission, writing the edit or insert permission,
// deleting (saving an empty text) the edit or delete permission, all in a company of the user's. No program
// has rights on the table: clients reach it only through these methods.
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

TTableDef TablaAdjuntos() {
    using T = TColType;
    return {"SV_ADJUN",
            {{"COD_PROG", T::Text, 20, true},
             {"COD_EMPR", T::SmallInt, 0, true},
             {"NOM_ARCH", T::Text, 100, true},
             {"CON_ARCH", T::Blob, 0, false},
             {"COD_USUA", T::Text, 8, true},
             {"FEC_ADJU", T::DateTime, 0, true}},
            {"COD_PROG", "COD_EMPR", "NOM_ARCH"},
            {},
            {}};
}

// Made on first use, so a database created before they were kept gets the table too.
void AsegurarTabla(TSessionState& S, const TTableDef& tabla) {
    try {
        RunSql(*S.Db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 1 = 0").arg(tabla.Name), {}, nullptr);
        return;
    } catch (const Exception&) {
    }
    for (const QString& sentencia : S.Db->Dialect().CreateTable(tabla))
        S.Db->Exec(sentencia);
}

// A file name the user will see and open: no control characters (a NUL, a line break, ...), no marks that
// turn the direction of the text or hide characters (a right-to-left override makes "txt.exe" show as
// "exe.txt"), no line or paragraph separators, no unpaired surrogates.
bool NombreVisible(const QString& nombre) {
    for (const QChar c : nombre) {
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            break;
        }
    }
    return true;
}

// Notes and attachments of one company, of every program, together with what is about to be added, against
// the company's bound; the row being replaced is counted by its new content only.
void ExigirTotalEmpresa(TSessionState& S, qint64 agregado, const QString& tablaReemplazo,
                        const QString& dondeReemplazo, const TVariantArray& llaveReemplazo) {
    const qint64 limite = S.Core.Options().MaxCompanyStoredBytes;
    if (limite <= 0) return;
    AsegurarTabla(S, TablaNotas());
    AsegurarTabla(S, TablaAdjuntos());
    const TSqlDialect& d = S.Db->Dialect();
    qint64 total = agregado;
    const struct {
        const char* Tabla;
        const char* Columna;
    } partes[] = {{"SV_NOTAS", "TXT_NOTA"}, {"SV_ADJUN", "CON_ARCH"}};
    for (const auto& p : partes) {
        const QString tabla = QString::fromLatin1(p.Tabla);
        QString sql = QStringLiteral("SELECT coalesce(sum(%1), 0) FROM %2 WHERE COD_EMPR = :E")
                          .arg(d.ByteLength(QString::fromLatin1(p.Columna)), tabla);
        TVariantArray valores{Variant(S.Company)};
        if (tabla == tablaReemplazo) {
            sql += QStringLiteral(" AND NOT (") + dondeReemplazo + QLatin1Char(')');
            valores.insert(valores.end(), llaveReemplazo.begin(), llaveReemplazo.end());
        }
        const TDbResult r = RunSql(*S.Db, sql, valores, nullptr);
        total += r.Rows.empty() || r.Rows[0][0].IsNull() ? 0 : r.Rows[0][0].AsInt64();
    }
    if (total > limite)
        throw EDatabaseError(
            QStringLiteral("Las notas y los adjuntos de la empresa %1 excederían el total máximo de %2 por "
                           "empresa.")
                .arg(S.Company)
                .arg(SizeText(limite)));
}

[[noreturn]] void Negar(const char* que) {
    throw EDatabaseError(QStringLiteral("El usuario no tiene permiso para %1.").arg(QString::fromUtf8(que)));
}

Variant InvocarAdjuntos(TSessionState& S, const QString& method, TVariantArray& args) {
    AsegurarTabla(S, TablaAdjuntos());
    const TVariantArray programa{Variant(S.Program), Variant(S.Company)};
    if (method == QLatin1String("ListarAdjuntos")) {
        if (!S.Perms.Consult) Negar("consultar adjuntos");
        QStringList nombres;
        for (const auto& fila : RunSql(*S.Db,
                                       QStringLiteral("SELECT NOM_ARCH FROM SV_ADJUN WHERE COD_PROG = :P AND "
                                                      "COD_EMPR = :E ORDER BY NOM_ARCH"),
                                       programa, nullptr)
                                    .Rows)
            nombres << VarToStr(fila[0]);
        return VarArrayOf([&] {
            TVariantArray v;
            for (const QString& n : nombres)
                v.push_back(Variant(n));
            return v;
        }());
    }
    const QString nombre = args.empty() ? QString() : VarToStr(args[0]).trimmed();
    if (!NombreVisible(nombre))
        throw EDatabaseError(
            QStringLiteral("Nombre de adjunto no válido: no puede tener caracteres de control "
                           "ni marcas que cambien la dirección del texto."));
    if (nombre.isEmpty() || nombre.size() > 100 || nombre.contains(QLatin1Char('/')) ||
        nombre.contains(QLatin1Char('\\')) || nombre.startsWith(QLatin1Char('.')))
        throw EDatabaseError(QStringLiteral("Nombre de adjunto no válido: \"%1\"").arg(nombre));
    TVariantArray llave = programa;
    llave.push_back(Variant(nombre));
    const QString donde = QStringLiteral(" WHERE COD_PROG = :P AND COD_EMPR = :E AND NOM_ARCH = :N");
    const bool existe =
        !RunSql(*S.Db, QStringLiteral("SELECT 1 FROM SV_ADJUN") + donde, llave, nullptr).Rows.empty();
    if (method == QLatin1String("LeerAdjunto")) {
        if (!S.Perms.Consult) Negar("consultar adjuntos");
        if (!existe) throw EDatabaseError(QStringLiteral("No existe el adjunto \"%1\"").arg(nombre));
        return RunSql(*S.Db, QStringLiteral("SELECT CON_ARCH FROM SV_ADJUN") + donde, llave, nullptr)
            .Rows[0][0];
    }
    if (method == QLatin1String("EliminarAdjunto")) {
        if (!S.Perms.Delete) Negar("eliminar adjuntos");
        RunSql(*S.Db, QStringLiteral("DELETE FROM SV_ADJUN") + donde, llave, nullptr);
        return Variant(0);
    }
    // GuardarAdjunto(nombre, contenido)
    if (existe ? !(S.Perms.Edit || S.Perms.Insert) : !S.Perms.Insert)
        Negar(existe ? "cambiar adjuntos" : "agregar adjuntos");
    const Variant contenido = args.size() > 1 ? args[1] : Variant();
    const qint64 bytes = contenido.IsBytes() ? contenido.AsBytes().size() : 0;
    const qint64 maximo = S.Core.Options().MaxAttachmentBytes;
    if (maximo > 0 && bytes > maximo)
        throw EDatabaseError(QStringLiteral("El adjunto \"%1\" excede el tamaño máximo de %2 por adjunto.")
                                 .arg(nombre, SizeText(maximo)));
    ExigirTotalEmpresa(S, bytes, QStringLiteral("SV_ADJUN"),
                       QStringLiteral("COD_PROG = :P AND NOM_ARCH = :N"),
                       {Variant(S.Program), Variant(nombre)});
    {
        TDbTransaction tx(*S.Db);
        RunSql(*S.Db, QStringLiteral("DELETE FROM SV_ADJUN") + donde, llave, nullptr);
        TVariantArray fila = llave;
        fila.push_back(contenido.IsBytes() ? contenido : Variant::FromBytes(QByteArray()));
        fila.push_back(Variant(S.User));
        fila.push_back(Variant(Now()));
        RunSql(*S.Db,
               QStringLiteral(
                   "INSERT INTO SV_ADJUN (COD_PROG, COD_EMPR, NOM_ARCH, CON_ARCH, COD_USUA, FEC_ADJU) "
                   "VALUES (:P, :E, :N, :C, :U, :H)"),
               fila, nullptr);
        tx.Commit();
    }
    return Variant(0);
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
    static const QStringList metodos = {"LeerNota",    "GuardarNota",    "ListarAdjuntos",
                                        "LeerAdjunto", "GuardarAdjunto", "EliminarAdjunto"};
    return metodos.contains(method);
}

Variant InvocarNotas(TSessionState& S, const QString& method, TVariantArray& args) {
    S.RequireSignOn();
    ExigirEmpresa(S);
    if (method.endsWith(QLatin1String("Adjunto")) || method.endsWith(QLatin1String("Adjuntos")))
        return InvocarAdjuntos(S, method, args);
    const QString forma = Texto(args, 0, "la forma", 40);
    const QString registro = Texto(args, 1, "el registro", 80);
    AsegurarTabla(S, TablaNotas());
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
    const qint64 bytes = texto.toUtf8().size();
    const qint64 maximo = S.Core.Options().MaxNoteBytes;
    if (maximo > 0 && bytes > maximo)
        throw EDatabaseError(
            QStringLiteral("La nota excede el tamaño máximo de %1 por nota.").arg(SizeText(maximo)));
    ExigirTotalEmpresa(S, bytes, QStringLiteral("SV_NOTAS"),
                       QStringLiteral("COD_PROG = :P AND NOM_FORM = :F AND COD_REGI = :R"),
                       {Variant(S.Program), Variant(forma), Variant(registro)});
    {
        TDbTransaction tx(*S.Db);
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
        tx.Commit();
    }
    return Variant(0);
}
