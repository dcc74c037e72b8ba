// The module's screen narrowed by a saved query and a range of audit days, then updated by one statement
// that the server runs and logs: the query and group commands on the real screen and data module.
#include "ModuleTestSupport.h"

#include "Buttons.h"
#include "DB.h"
#include "ExtCtrls.h"
#include "Grids.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "UGnUpdate.h"
#include "XClientDataSet.h"

#include <gtest/gtest.h>

namespace {

class GrupoPantallaTest : public PantallaModuloTest {
protected:
    QStringList Filas(const QString& sql) {
        XClientDataSet* l = Leer(sql);
        QStringList out;
        for (l->First(); !l->Eof(); l->Next()) {
            QStringList f;
            for (int i = 0; i < l->FieldCount(); ++i)
                f << l->Fields()->Fields(i)->AsString();
            out << f.join(QLatin1Char('|'));
        }
        delete l;
        return out;
    }
};

TEST_F(GrupoPantallaTest, SavedQueryDateRangeAndGroupUpdateByStatement) {
    Cargar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"));
    entorno.writeSuiteFile(QStringLiteral("Consultas/T%1/de dos a cinco.mqb").arg(FrmNmTesal->objectName()),
                           "[SQL]\nCOD_GRUT=BETWEEN 2 AND 5\n[ORDER]\n1=COD_GRUT   DESC\n");

    FrmNmTesal->TBtnFiltroClick(nullptr);
    FrmNmTesal->PpFiltroPopup(nullptr);
    TMenuItem* item = FrmNmTesal->PpFiltro->Items()->Find(QStringLiteral("de dos a cinco"));
    ASSERT_NE(item, nullptr);
    item->Click();
    ASSERT_EQ(Qry()->RecordCount(), 4) << Qry()->CommandText().toStdString();
    EXPECT_EQ(Qry()->FieldByName(QStringLiteral("COD_GRUT"))->AsInteger(), 5);

    // Company 1's groups 2 and 3 were stamped on the 9th and the 13th of April 2025.
    FrmNmTesal->SpFiltroFecha->Click();
    FrmNmTesal->EdtFecIfil->SetText(QStringLiteral("09/04/2025"));
    FrmNmTesal->EdtFecFfil->SetText(QStringLiteral("13/04/2025"));
    FrmNmTesal->SpFecFiltr->Click();
    ASSERT_EQ(Qry()->RecordCount(), 2) << Qry()->CommandText().toStdString();

    WhenModalShown([](TForm* m) {
        auto* d = qobject_cast<TFrmGnUpdate*>(m);
        ASSERT_NE(d, nullptr);
        for (int r = 1; r < d->StrngGrdUpdate->RowCount(); ++r)
            if (d->StrngGrdUpdate->Cells(1, r) == QLatin1String("NUM_HOME"))
                d->StrngGrdUpdate->SetCells(3, r, QStringLiteral("230"));
        d->SpeedButton1->click();
    });
    dialogos.AnswerButton(mrOk);
    FrmNmTesal->LogGeneral2->Click();
    EXPECT_EQ(Textos(), "Realmente Desea Actualizar Toda La Selección? | Se actualizaron 2 registros.");
    EXPECT_FALSE(Qry()->Active());
    EXPECT_EQ(FrmNmTesal->Panel4->Caption(), QStringLiteral("0")) << "the count follows the closed selection";

    EXPECT_EQ(Filas(QStringLiteral(
                  "SELECT COD_EMPR, COD_GRUT, ACT_USUA, ACT_ESTA FROM NM_TESAL WHERE NUM_HOME = 230 "
                  "ORDER BY COD_EMPR, COD_GRUT")),
              QStringList({"1|2|ADMIN|M", "1|3|ADMIN|M"}));
    FrmNmTesal->CdsTemporal->Close();
    FrmNmTesal->CdsTemporal->SetCommandText(
        QStringLiteral("SELECT LOG_TIPO, LOG_USUA, LOG_TABL, LOG_REGI FROM GN_LOGBO"));
    FrmNmTesal->CdsTemporal->Open();
    ASSERT_EQ(FrmNmTesal->CdsTemporal->RecordCount(), 1);
    EXPECT_EQ(FrmNmTesal->CdsTemporal->FieldByName(QStringLiteral("LOG_TIPO"))->AsString(),
              QStringLiteral("E"));
    EXPECT_EQ(FrmNmTesal->CdsTemporal->FieldByName(QStringLiteral("LOG_USUA"))->AsString(),
              QStringLiteral("ADMIN"));
    EXPECT_EQ(FrmNmTesal->CdsTemporal->FieldByName(QStringLiteral("LOG_TABL"))->AsString(),
              QStringLiteral("NM_TESAL"));
    const QString registro = FrmNmTesal->CdsTemporal->FieldByName(QStringLiteral("LOG_REGI"))->AsString();
    EXPECT_TRUE(
        registro.startsWith(QStringLiteral("Update NM_TESAL set  NUM_HOME = 230, ACT_USUA = :PST_COD_USUA")))
        << registro.toStdString();
    EXPECT_TRUE(registro.contains(QStringLiteral("ACT_HORA >= :PDT_ACT_HORA_INIC")))
        << registro.toStdString();
    FrmNmTesal->CdsTemporal->Close();
}

} // namespace
