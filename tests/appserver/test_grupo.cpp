// Group statements as the master form sends them through EjecutarSQL: the server runs them only within the
// session's companies and only for a user whose group flags allow them, on both engines.
#include "ServerFixture.h"

namespace {

class Grupo : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Companies 1 and 3 only, every flag.
        Core->UserAdd("GRUPO", "Grupo.2025", QLatin1Char('C'), "Usuario de grupo", {1, 3}, 1);
        Core->UserSetPermissions("GRUPO", "MNmTesal", "SSSSSSSSS");
    }
    // Rows per company as "company:rows:sum of POR_SALA", read as ADMIN.
    std::string Estado() {
        auto admin = SignOn("ADMIN", "Admin.2025");
        TDataPacket p =
            Open(*admin, "DtsPTemporal",
                 "SELECT COD_EMPR, COUNT(*) AS N, SUM(POR_SALA) AS S FROM NM_TESAL GROUP BY COD_EMPR "
                 "ORDER BY COD_EMPR");
        std::string out;
        for (const auto& r : p.Rows)
            out += VarToStr(r[0]).toStdString() + ":" + VarToStr(r[1]).toStdString() + ":" +
                   QString::number(r[2].AsDouble()).toStdString() + " ";
        return out;
    }
};

TEST_P(Grupo, StatementsNeverChangeAnotherCompanysRows) {
    auto s = SignOn("GRUPO", "Grupo.2025", 1);
    const TDateTime hora(46000.5);
    const QString set =
        QStringLiteral("Update NM_TESAL set  POR_SALA = 1, ACT_USUA = :PST_COD_USUA, ACT_HORA = "
                       ":PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA WHERE ");
    auto actualizar = [&](const QString& condicion, QString& error) {
        return EjecutarSQL(*s, {Variant(set + condicion), Variant("GRUPO"), Variant(hora), Variant("M")},
                           error);
    };
    QString error;
    // Rows of company 2 are not the session's: they are passed over, whatever the condition says.
    actualizar(QStringLiteral("COD_EMPR = 2"), error);
    actualizar(QStringLiteral("COD_EMPR = 1 OR COD_EMPR = 2"), error);
    EjecutarSQL(*s, {Variant(" DELETE \r\nNM_TESAL WHERE COD_EMPR = 2")}, error);
    EjecutarSQL(*s, {Variant(" DELETE \r\nNM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT > 9 OR COD_EMPR = 2")},
                error);
    // A row may not leave the session's companies.
    EXPECT_EQ(EjecutarSQL(*s,
                          {Variant("Update NM_TESAL set  COD_EMPR = 2 WHERE COD_EMPR = 1 AND COD_GRUT = 1")},
                          error),
              1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(actualizar(QStringLiteral("COD_EMPR = 3"), error), 0) << error.toStdString();
    EXPECT_EQ(Estado(), "1:9:9 2:11:1010 3:11:11 ");
}

TEST_P(Grupo, OnlyWithTheGeneralGroupFlags) {
    // Group updates and deletes by record only: no statement.
    Core->UserSetPermissions("GRUPO", "MNmTesal", "SSSSSSNSN");
    auto r = SignOn("GRUPO", "Grupo.2025", 1);
    QString error;
    EXPECT_EQ(EjecutarSQL(*r, {Variant(" DELETE \r\nNM_TESAL WHERE COD_EMPR = 1")}, error), 1);
    EXPECT_TRUE(error.contains("borrado en grupo")) << error.toStdString();
    EXPECT_EQ(EjecutarSQL(*r, {Variant("Update NM_TESAL set  POR_SALA = 1 WHERE COD_EMPR = 1")}, error), 1);
    EXPECT_TRUE(error.contains("actualización en grupo")) << error.toStdString();
}

INSTANTIATE_ENGINES(Grupo);

} // namespace
