// The demo company set and the large-data generator.
#include "DemoData.h"

#include "DbBackend.h"
#include "SqlDialect.h"

#include <QDateTime>

// The demo report's stored design (DemoReporte.cpp).
QByteArray DemoDisenoReporte();

namespace {

// An 8 by 8 blue square: every demo company has a logo for the printed list's header.
const char* kLogoHex =
    "89504e470d0a1a0a0000000d49484452000000080000000808020000004b6d29dc0000001149444154789c6390b3e9c1"
    "8a18869604005c923981783ddbd30000000049454e44ae426082";

struct TCompany {
    int Code;
    const char* Initials;
    const char* Name;
    double Nit;
    bool Default;
};

const TCompany kCompanies[] = {
    {1, "INDMIR", "Industrias Mirelo S.A.", 890900123.0, true},
    {2, "COMAND", "Comercializadora Andina Ltda.", 800456789.0, false},
    {3, "SERBRE", "Servicios Brenholt S.A.S.", 900321654.0, false},
};

const char* kGroups[] = {"Administración", "Operarios de planta", "Ventas",       "Mantenimiento",
                         "Conductores",    "Aprendices",          "Directivos",   "Temporales",
                         "Bodega",         "Servicio al cliente", "Contabilidad", "Seguridad"};

struct TPrototype {
    int Code;
    const char* Name;
};
const TPrototype kPrototypes[] = {{10, "Salario básico"},           {11, "Salario integral"},
                                  {12, "Salario por horas"},        {20, "Auxilio de transporte"},
                                  {21, "Bonificación no salarial"}, {22, "Auxilio de alimentación"}};

TDateTime stamp(int daysAgo, int minute) {
    QDateTime t(QDate(2025, 5, 30).addDays(-daysAgo), QTime(8, 0).addSecs(minute * 60));
    return TDateTime::FromQDateTime(t);
}

// Chart definitions of the demo: a small data-only document each, over the columns of NM_TESAL.
const char* kChartAltas =
    R"({"MireloGrafica":1,"Titulo":"Valor del servicio por hora, por grupo de trabajo",)"
    R"("Tipo":"BARRAS","Categoria":"COD_GRUT","Valor":"VAL_SEHO","Agregado":"SUMA",)";
const char* kChartBajas = R"({"MireloGrafica":1,"Titulo":"Grupos de trabajo por prototipo de salario",)"
                          R"("Tipo":"TORTA","Categoria":"PRO_SALA","Valor":"","Agregado":"CANTIDAD",)";
const char* kChartColumns = R"("Columnas":[{"Campo":"COD_GRUT","Titulo":"Grupo de trabajo","Numerico":true},)"
                            R"({"Campo":"POR_SALA","Titulo":"% salarial","Numerico":true},)"
                            R"({"Campo":"POR_NSAL","Titulo":"% no salarial","Numerico":true},)"
                            R"({"Campo":"PRO_SALA","Titulo":"Prototipo salarial","Numerico":true},)"
                            R"({"Campo":"PRO_NSAL","Titulo":"Prototipo no salarial","Numerico":true},)"
                            R"({"Campo":"VAL_SEHO","Titulo":"Valor servicio hora","Numerico":true},)"
                            R"({"Campo":"PRO_DOME","Titulo":"Promedio mensual","Numerico":true},)"
                            R"({"Campo":"POR_INEM","Titulo":"% incapacidad","Numerico":true},)"
                            R"({"Campo":"NUM_HOME","Titulo":"Horas mes","Numerico":true}]})";

QByteArray demoChart(const char* head) {
    return QByteArray(head) + kChartColumns;
}

void exec(IDbBackend& db, const QString& sql, const TVariantArray& params) {
    RunSql(db, sql, params, nullptr);
}

// The demo's companies, tables and definitions; false when they are there already.
bool fillDemoTables(IDbBackend& db) {
    if (!RunSql(db, "SELECT 1 FROM GN_EMPRE WHERE COD_EMPR = 1", {}, nullptr).Rows.empty()) return false;
    const Variant logo = Variant::FromBytes(QByteArray::fromHex(kLogoHex));
    const QString user = QStringLiteral("ADMIN");
    {
        TDbTransaction tx(db);
        for (const auto& c : kCompanies) {
            exec(db,
                 "INSERT INTO GN_EMPRE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INI_EMPR, NOM_EMPR, "
                 "BMP_REPO, NIT_EMPR, "
                 "PAI_EMPR, EMP_DEFA, UNI_DADE, UNI_DADS, CEN_TAVO, TER_MINA, FOR_CTVO) VALUES (:U, :H, 'A', "
                 ":C, :I, "
                 ":N, :B, :T, 57, :D, 'PESO', 'PESOS', 'CENTAVOS', 'MCTE', '*****')",
                 {user, Variant(stamp(120, c.Code)), c.Code, c.Initials, c.Name, logo, c.Nit,
                  QString(c.Default ? "S" : "N")});
            for (int g = 1; g <= 12; ++g)
                exec(db,
                     "INSERT INTO NM_GRUTR (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_GRUT, NOM_GRUT) "
                     "VALUES (:U, :H, 'A', :C, :G, :N)",
                     {user, Variant(stamp(100, g)), c.Code, g, kGroups[g - 1]});
            for (const auto& p : kPrototypes)
                exec(db,
                     "INSERT INTO nm_tprot (ACT_USUA, ACT_HORA, ACT_ESTA, cod_empr, cod_prot, nom_prot) "
                     "VALUES (:U, :H, 'A', :C, :P, :N)",
                     {user, Variant(stamp(100, p.Code)), c.Code, p.Code, p.Name});
            // Eleven of the twelve groups have parameters; the last is left for adding one.
            for (int g = 1; g <= 11; ++g) {
                double base = 100.0 - (g % 4) * 5.0;
                exec(db,
                     "INSERT INTO NM_TESAL (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_GRUT, POR_SALA, "
                     "POR_NSAL, "
                     "PRO_SALA, PRO_NSAL, VAL_SEHO, PRO_DOME, POR_INEM, NUM_HOME) VALUES (:U, :H, :E, :C, "
                     ":G, :PS, "
                     ":PN, :RS, :RN, :VS, :PD, :PI, :NH)",
                     {QString(g % 3 ? "ADMIN" : "DIGITA"), Variant(stamp(60 - g * 4 - c.Code, g * 7)),
                      QString(g % 2 ? "A" : "M"), c.Code, g, base, 100.0 - base, 10 + (g % 3), 20 + (g % 3),
                      5200.0 + g * 350.5, 180000.0 + g * 12500.0, g % 5 ? 66.67 : 100.0,
                      g == 6 ? 120.0 : 240.0});
            }
        }
        const QString prog = QStringLiteral("MNmTesal");
        exec(db,
             "INSERT INTO GN_DBREN (COD_PROG, COD_VARI, VAL_VARI, DES_VARI) VALUES (:P, 'REDONDEO_NOMINA', "
             "'S', "
             "'Redondear los valores de nómina al peso')",
             {prog});
        exec(db,
             "INSERT INTO GN_DBREN (COD_PROG, COD_VARI, VAL_VARI, DES_VARI) VALUES (:P, 'VALIDA_PROTOTIPOS', "
             "'S', "
             "'Validar los prototipos al guardar')",
             {prog});
        exec(db,
             "INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, RUT_DREP, "
             "REP_PLAN) "
             "VALUES (:U, :H, 'A', :P, 1, 'Listado de parámetros', 'PLANTILLA DINAMICA FASTREPORTS', :R)",
             {user, Variant(stamp(30, 1)), prog, Variant::FromBytes(DemoDisenoReporte())});
        // The two charts, as the charts library stores its definitions.
        exec(db,
             "INSERT INTO GN_DGRAF (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DGRA, RMT_DGRA, NOM_DGRA, DEF_DGRA) "
             "VALUES (:U, :H, 'A', :P, 3, 'Altas', :D)",
             {user, Variant(stamp(30, 2)), prog, Variant::FromBytes(demoChart(kChartAltas))});
        exec(db,
             "INSERT INTO GN_DGRAF (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DGRA, RMT_DGRA, NOM_DGRA, DEF_DGRA) "
             "VALUES (:U, :H, 'A', :P, 10, 'Bajas', :D)",
             {user, Variant(stamp(30, 3)), prog, Variant::FromBytes(demoChart(kChartBajas))});
        exec(db,
             "INSERT INTO GN_CWORD (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_CWOR, RMT_CWOR, NOM_CWOR, RUT_PLAN, "
             "RUT_DATA, "
             "CAM_GENE) VALUES (:U, :H, 'A', :P, 1, 'Carta de parámetros', "
             "'c:\\Mirelo\\Word\\MNmTesal01.docx', "
             "'c:\\Mirelo\\Word\\MNmTesal01.txt', 'COD_GRUT,POR_SALA,POR_NSAL,VAL_SEHO')",
             {user, Variant(stamp(30, 4)), prog});
        exec(db,
             "INSERT INTO GN_REGLA (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_REGL, RMT_REGL, NOM_REGL, DES_REGL) "
             "VALUES (:U, "
             ":H, 'A', :P, 1, 'Porcentajes suman cien', 'POR_SALA + POR_NSAL = 100')",
             {user, Variant(stamp(30, 5)), prog});
        exec(db,
             "INSERT INTO GN_REGLA (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_REGL, RMT_REGL, NOM_REGL, DES_REGL) "
             "VALUES (:U, "
             ":H, 'A', :P, 2, 'Horas mes máximas', 'NUM_HOME <= 240')",
             {user, Variant(stamp(30, 6)), prog});
        // A small organisation tree of company 1: company, area, section.
        struct TNode {
            int Key, Parent, Level, Code;
            const char* Name;
        };
        const TNode nodes[] = {{1, 0, 1, 1, "Industrias Mirelo"}, {2, 1, 2, 5, "Producción"},
                               {3, 1, 2, 12, "Administración"},   {4, 2, 3, 7, "Planta Medellín"},
                               {5, 2, 3, 8, "Planta Bogotá"},     {6, 3, 3, 3, "Gestión Humana"}};
        for (const auto& n : nodes) {
            exec(db,
                 "INSERT INTO GN_ANIVE (COD_EMPR, COD_ARBO, IDE_ARBO, RMT_ANIV, RMT_ANTE, NUM_NIVE, "
                 "COD_NIVE, IDE_NIVE) "
                 "VALUES (1, 1, 1, :K, :P, :L, :C, :K)",
                 {n.Key, n.Parent, n.Level, n.Code, n.Key});
            exec(
                db,
                "INSERT INTO GN_NIVEL (COD_EMPR, COD_ARBO, IDE_ARBO, NUM_NIVE, COD_NIVE, IDE_NIVE, NOM_NIVE) "
                "VALUES (1, 1, 1, :L, :C, :K, :N)",
                {n.Level, n.Code, n.Key, n.Name});
        }
        tx.Commit();
    }
    return true;
}

} // namespace

void FillDemo(TServerCore& core) {
    // The core's handle is let go before the users are made, which take it themselves.
    if (!fillDemoTables(*core.AdminDb())) return;

    struct TDemoUser {
        const char* Code;
        const char* Password;
        char Type;
        const char* Name;
        QList<int> Companies;
        const char* Flags;
    };
    const TDemoUser users[] = {
        {"ADMIN", "Admin.2025", 'C', "Administrador de nómina", {1, 2, 3}, "SSSSSSSSS"},
        {"CONSULTA", "Consulta.2025", 'C', "Usuario de consulta", {1, 2}, "NNNSSNNNN"},
        {"DIGITA", "Digita.2025", 'D', "Digitador de nómina", {1, 3}, "NNNNNSNSN"},
        {"AUDITOR", "Auditor.2025", 'A', "Auditor interno", {1, 2, 3}, "NNNSSNNNN"},
        {"BLOQUEO", "Bloqueo.2025", 'C', "Usuario bloqueado", {1}, "SSSSSSSSS"},
        {"SINEMPR", "Sinempr.2025", 'C', "Usuario sin empresas", {}, "SSSSSSSSS"},
    };
    for (const auto& u : users) {
        core.UserAdd(u.Code, u.Password, QLatin1Char(u.Type), u.Name, u.Companies,
                     u.Companies.isEmpty() ? 0 : u.Companies.first());
        for (const char* prog : {"MNmTesal", "MNmGrutr", "MNmTprot"})
            core.UserSetPermissions(u.Code, prog, u.Flags);
    }
    core.UserBlock("BLOQUEO", true,
                   "Usuario bloqueado por el administrador. Comuníquese con Gestión Humana.");
}

qint64 GenerateLargeData(TServerCore& core, qint64 rows, int companies, QList<int>* used) {
    if (used) used->clear();
    if (rows <= 0) return 0;
    companies = qMax(companies, 1);
    // Work-group codes are small integers: spread over enough companies to stay within them.
    while (rows / companies >= 32000)
        ++companies;
    const auto admin = core.AdminDb();
    IDbBackend& db = *admin;
    const qint64 perCompany = (rows + companies - 1) / companies;
    const Variant now = Variant(TDateTime::FromQDateTime(QDateTime(QDate(2025, 5, 1), QTime(9, 0))));
    qint64 written = 0;
    // The first group of a company and its row are inserted with their values; the engine copies the rest
    // from them in one statement per table (a million rows sent one statement at a time would spend nearly
    // all of its time parsing). The copies' numbers are counted from the first row's, so both engines write
    // the same figures and no value has to be typed by hand in the statement.
    const QString numbers =
        QStringLiteral("WITH RECURSIVE N(K) AS (SELECT 1 UNION ALL SELECT K + 1 FROM N WHERE K < :LAST) ");
    TDbTransaction tx(db);
    for (int ci = 0; ci < companies && written < rows; ++ci) {
        const int company = 101 + ci;
        qint64 here = qMin(perCompany, rows - written);
        if (RunSql(db, "SELECT 1 FROM GN_EMPRE WHERE COD_EMPR = :C", {company}, nullptr).Rows.empty()) {
            RunSql(db,
                   "INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR, EMP_DEFA) "
                   "VALUES (:C, :I, :N, :T, 57, 'N')",
                   {company, QStringLiteral("BENCH%1").arg(company),
                    QStringLiteral("Empresa de prueba %1").arg(company), 900000000.0 + company},
                   nullptr);
            for (int p : {10, 20})
                RunSql(db, "INSERT INTO nm_tprot (cod_empr, cod_prot, nom_prot) VALUES (:C, :P, :N)",
                       {company, p, QStringLiteral("Prototipo %1").arg(p)}, nullptr);
            // Reads stay within the user's companies: the demo administrator gets the new ones.
            RunSql(db,
                   "INSERT INTO SV_USEMP (COD_USUA, COD_EMPR) SELECT COD_USUA, :C FROM SV_USUAR "
                   "WHERE COD_USUA = 'ADMIN'",
                   {company}, nullptr);
        }
        const qint64 firstGroup =
            RunSql(db, "SELECT COALESCE(MAX(COD_GRUT), 0) FROM NM_GRUTR WHERE COD_EMPR = :C", {company},
                   nullptr)
                .Rows[0][0]
                .AsInt64() +
            1;
        here = qMin<qint64>(here, 32767 - firstGroup + 1);
        if (here <= 0) continue;
        const Variant c = Variant(short(company)), g = Variant(short(firstGroup));
        RunSql(db, "INSERT INTO NM_GRUTR (COD_EMPR, COD_GRUT, NOM_GRUT) VALUES (:C, :G, :N)",
               {c, g, QStringLiteral("Grupo %1").arg(firstGroup)}, nullptr);
        RunSql(db,
               "INSERT INTO NM_TESAL (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_GRUT, POR_SALA, POR_NSAL, "
               "PRO_SALA, PRO_NSAL, VAL_SEHO, PRO_DOME, POR_INEM, NUM_HOME) "
               "VALUES (:U, :H, 'A', :C, :G, 60, 40, 10, 20, 4000, 150000, 66.67, 240)",
               {QStringLiteral("BENCH"), now, c, g}, nullptr);
        if (here > 1) {
            const Variant last = Variant(here - 1);
            RunSql(db,
                   "INSERT INTO NM_GRUTR (COD_EMPR, COD_GRUT, NOM_GRUT) " + numbers +
                       "SELECT G.COD_EMPR, G.COD_GRUT + N.K, 'Grupo ' || (G.COD_GRUT + N.K) "
                       "FROM N, NM_GRUTR G WHERE G.COD_EMPR = :C AND G.COD_GRUT = :G",
                   {last, c, g}, nullptr);
            RunSql(db,
                   "INSERT INTO NM_TESAL (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_GRUT, POR_SALA, "
                   "POR_NSAL, PRO_SALA, PRO_NSAL, VAL_SEHO, PRO_DOME, POR_INEM, NUM_HOME) " +
                       numbers +
                       "SELECT T.ACT_USUA, T.ACT_HORA, T.ACT_ESTA, T.COD_EMPR, T.COD_GRUT + N.K, "
                       "T.POR_SALA + N.K % 40, T.POR_NSAL - N.K % 40, T.PRO_SALA, T.PRO_NSAL, "
                       "T.VAL_SEHO + N.K % 1000, T.PRO_DOME + N.K % 777, T.POR_INEM, T.NUM_HOME "
                       "FROM N, NM_TESAL T WHERE T.COD_EMPR = :C AND T.COD_GRUT = :G",
                   {last, c, g}, nullptr);
        }
        if (used) used->append(company);
        written += here;
    }
    tx.Commit();
    return written;
}
