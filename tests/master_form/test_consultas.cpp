// Saved queries, the audit-date filter and the column sum on a screen signed on at a demo database.
#include "GrupoTestSupport.h"

#include "Buttons.h"
#include "DB.h"
#include "DBCtrls.h"
#include "DBGrids.h"
#include "ExtCtrls.h"
#include "Menus.h"
#include "MireloDBgrid.h"
#include "StdCtrls.h"
#include "XClientDataSet.h"

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

class ConsultasTest : public PantallaDatosTest {
protected:
    void SetUp() override {
        PantallaDatosTest::SetUp();
        Iniciar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QStringLiteral("1CSSSSSSSSS"));
    }
    QString Carpeta() const { return QStringLiteral("Consultas/TFrmPrueba/"); }
    void Guardar(const QString& nombre, const QByteArray& contenido) {
        entorno.writeSuiteFile(Carpeta() + nombre + QStringLiteral(".mqb"), contenido);
    }
    QStringList Items() {
        forma->TBtnFiltroClick(nullptr);
        QStringList out;
        for (int i = 0; i < forma->PpFiltro->Items()->Count(); ++i)
            out << forma->PpFiltro->Items()->Items(i)->Caption();
        return out;
    }
    // Lists the folder and chooses the saved query by its name.
    void Aplicar(const QString& nombre) {
        Items();
        forma->PpFiltroPopup(nullptr);
        TMenuItem* item = forma->PpFiltro->Items()->Find(nombre);
        ASSERT_NE(item, nullptr) << nombre.toStdString();
        item->Click();
    }
    // The main query from its WHERE on.
    QString Condiciones() const {
        const QString t = Qry()->CommandText();
        return t.mid(t.indexOf(QLatin1String("WHERE")));
    }
    void Fechas(const QString& inicio, const QString& fin) {
        forma->SpFiltroFecha->Click();
        forma->EdtFecIfil->SetText(inicio);
        forma->EdtFecFfil->SetText(fin);
        forma->SpFecFiltr->Click();
    }
    QStringList Grupos() {
        QStringList out;
        for (Qry()->First(); !Qry()->Eof(); Qry()->Next())
            out << Qry()->FieldByName(QStringLiteral("COD_GRUT"))->AsString();
        return out;
    }
};

struct CasoGuardado {
    const char* nombre;
    const char* contenido;
    const char* condiciones; // the main query from WHERE on; nullptr: refused with `error`
    int filas = -1;          // rows of company 1 it returns, when checked
    const char* error = nullptr;
};

void PrintTo(const CasoGuardado& c, std::ostream* os) {
    *os << c.nombre;
}

class GuardadaTest : public ConsultasTest, public ::testing::WithParamInterface<CasoGuardado> {};

TEST_P(GuardadaTest, FileGivesTheMainQuery) {
    const CasoGuardado& c = GetParam();
    Guardar(QString::fromLatin1(c.nombre), QByteArray(c.contenido));
    Consultar(QStringLiteral(" AND COD_GRUT = 1"));
    const QString antes = Qry()->CommandText();
    if (c.condiciones) {
        Aplicar(QString::fromLatin1(c.nombre));
        EXPECT_EQ(Condiciones(), QString::fromUtf8(c.condiciones));
        EXPECT_TRUE(Qry()->Active());
        if (c.filas >= 0) {
            EXPECT_EQ(Qry()->RecordCount(), c.filas);
        }
    } else {
        try {
            Aplicar(QString::fromLatin1(c.nombre));
            ADD_FAILURE() << "no refusal: " << Qry()->CommandText().toStdString();
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message.contains(QString::fromUtf8(c.error))) << e.Message.toStdString();
        }
        EXPECT_EQ(Qry()->CommandText(), antes) << "a refused file changes nothing";
        EXPECT_TRUE(Qry()->Active());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, GuardadaTest,
    ::testing::Values(
        CasoGuardado{"mayores", "[SQL]\nPOR_SALA=>90\nACT_USUA=AD%\n[ORDER]\n1=COD_GRUT   DESC\n",
                     "WHERE COD_EMPR = 1 AND (POR_SALA>90 and ACT_USUA like 'AD%') ORDER BY COD_GRUT DESC",
                     4},
        CasoGuardado{"grupo", "[SQL]\nCOD_GRUT=3\n", "WHERE COD_EMPR = 1 AND (COD_GRUT=3) ", 1},
        CasoGuardado{"usuario", "[SQL]\nACT_USUA=DIGITA\n[ORDER]\n1=COD_GRUT   ASC\n2=POR_SALA   DESC\n",
                     "WHERE COD_EMPR = 1 AND (ACT_USUA='DIGITA') ORDER BY COD_GRUT ASC,POR_SALA DESC", 3},
        CasoGuardado{"solo_orden", "[ORDER]\n1=COD_GRUT   DESC\n",
                     "WHERE COD_EMPR = 1 ORDER BY COD_GRUT DESC", 11},
        CasoGuardado{"formato_fecha", "[SQL]\nACT_HORA=yyyy/mm/dd\nCOD_GRUT=>9\n",
                     "WHERE COD_EMPR = 1 AND (COD_GRUT>9) ", 2},
        CasoGuardado{"entre", "[SQL]\nCOD_GRUT=BETWEEN 2 AND 4\n",
                     "WHERE COD_EMPR = 1 AND (COD_GRUT BETWEEN 2 AND 4) ", 3},
        CasoGuardado{"expresion", "[SQL]\nCOD_GRUT=EXPR NUM_HOME < 200\n",
                     "WHERE COD_EMPR = 1 AND ( NUM_HOME < 200) ", 1},
        // Files that try to reach other companies' rows stay within the company or are refused.
        CasoGuardado{"o_todo", "[SQL]\nCOD_GRUT=BETWEEN 1 AND 2 OR 1=1\n",
                     "WHERE COD_EMPR = 1 AND (COD_GRUT BETWEEN 1 AND 2 OR 1=1) ", 11},
        CasoGuardado{"comilla", "[SQL]\nACT_USUA=x' OR '1'='1\n",
                     "WHERE COD_EMPR = 1 AND (ACT_USUA='x'' OR ''1''=''1') ", 0},
        CasoGuardado{"mayor_texto", "[SQL]\nPOR_SALA=>0 OR 1=1\n",
                     "WHERE COD_EMPR = 1 AND (POR_SALA>'0 OR 1=1') "},
        CasoGuardado{"parentesis", "[SQL]\nCOD_GRUT=EXPR 1=1) OR (1=1\n", nullptr, -1, "condición no válida"},
        CasoGuardado{"comentario", "[SQL]\nCOD_GRUT=BETWEEN 1 AND 2 --\n", nullptr, -1,
                     "condición no válida"},
        CasoGuardado{"nombre_raro", "[SQL]\n(SELECT 1)=>0\n", nullptr, -1, "condición no válida"},
        CasoGuardado{"orden_raro", "[ORDER]\n1=COD_GRUT   DESC; DELETE\n", nullptr, -1, "orden no válido"},
        CasoGuardado{"campo_ajeno", "[SQL]\nNOM_GRUT=X\n", nullptr, -1, "NOM_GRUT"}));

TEST_F(ConsultasTest, ListingShowsEveryFileOfTheScreensFolder) {
    EXPECT_TRUE(Items().isEmpty());
    for (int i = 12; i >= 1; --i)
        Guardar(QStringLiteral("consulta %1").arg(i, 2, 10, QLatin1Char('0')), "[SQL]\nCOD_GRUT=1\n");
    entorno.writeSuiteFile(Carpeta() + QStringLiteral("notas.txt"), "x");
    const QStringList items = Items();
    ASSERT_EQ(items.size(), 12);
    EXPECT_EQ(items.first(), QStringLiteral("consulta 01"));
    EXPECT_EQ(items.last(), QStringLiteral("consulta 12"));
}

TEST_F(ConsultasTest, MissingFileIsReportedAndNothingChanges) {
    Guardar(QStringLiteral("se va"), "[SQL]\nCOD_GRUT=1\n");
    Consultar(QStringLiteral(" AND COD_GRUT = 2"));
    Items();
    QFile::remove(entorno.suiteFile(Carpeta() + QStringLiteral("se va.mqb")));
    forma->PpFiltroPopup(nullptr);
    try {
        forma->PpFiltro->Items()->Find(QStringLiteral("se va"))->Click();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, QStringLiteral("No fue posible leer la consulta guardada \"se va\"."));
    }
    EXPECT_TRUE(Qry()->Active());
    EXPECT_EQ(Grupos(), QStringList({"2"}));
}

TEST_F(ConsultasTest, AuditDateFilterTakesWholeDays) {
    Consultar();
    // Company 1's groups 2, 3 and 4 were stamped on the 9th, 13th and 17th of April 2025, in the morning.
    Fechas(QStringLiteral("09/04/2025"), QStringLiteral("13/04/2025"));
    EXPECT_EQ(Condiciones(),
              QStringLiteral("WHERE COD_EMPR = :P_COD_EMPR AND ACT_HORA >= :PDT_ACT_HORA_INIC AND "
                             "ACT_HORA < :PDT_ACT_HORA_FINA ORDER BY ACT_HORA"));
    EXPECT_EQ(Grupos(), QStringList({"2", "3"}));
    EXPECT_FALSE(forma->PnlFecFilt->isVisible());
    EXPECT_EQ(Qry()->ParamByName(QStringLiteral("PDT_ACT_HORA_FINA")).AsDateTime().Val,
              EncodeDate(2025, 4, 14).Val);

    Fechas(QStringLiteral("13/04/2025"), QStringLiteral("13/04/2025"));
    EXPECT_EQ(Grupos(), QStringList({"3"}));
    // A row stamped at midnight after the end day is not in the range; one at the start day's midnight is.
    XClientDataSet* t = forma->CdsTemporal;
    for (const auto& [grupo, hora] :
         {std::pair{4, EncodeDate(2025, 4, 14)}, std::pair{5, EncodeDate(2025, 4, 13)}}) {
        t->Close();
        t->SetCommandText(
            QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = %1").arg(grupo));
        t->Open();
        t->Edit();
        t->FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(hora);
        t->Post();
        t->Close();
    }
    Fechas(QStringLiteral("13/04/2025"), QStringLiteral("13/04/2025"));
    EXPECT_EQ(Grupos(), QStringList({"5", "3"}));

    // A saved query starts again from the company's query: the dates are gone.
    Guardar(QStringLiteral("todo"), "[ORDER]\n1=COD_GRUT   ASC\n");
    Aplicar(QStringLiteral("todo"));
    EXPECT_EQ(Qry()->RecordCount(), 11);
}

TEST_F(ConsultasTest, AuditDateFilterRefusesBadDates) {
    Consultar();
    forma->SpFiltroFecha->Click();
    EXPECT_TRUE(forma->PnlFecFilt->isVisible());
    forma->EdtFecIfil->SetText(QStringLiteral("31/02/2025"));
    try {
        forma->SpFecFiltr->Click();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Formato de Fecha no válido"));
    }
    forma->EdtFecIfil->SetText(QStringLiteral("14/04/2025"));
    forma->EdtFecFfil->SetText(QStringLiteral("13/04/2025"));
    try {
        forma->SpFecFiltr->Click();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message,
                  QStringLiteral("Fechas de Auditoria inconsistentes: La fecha inicial no puede ser "
                                 "mayor a la final"));
    }
    EXPECT_TRUE(forma->PnlFecFilt->isVisible());
    EXPECT_EQ(Qry()->RecordCount(), 11);

    for (const auto& [tecla, pasa] :
         {std::pair{QChar('5'), true}, std::pair{QChar('/'), true}, std::pair{QChar(8), true},
          std::pair{QChar('a'), false}, std::pair{QChar('-'), false}}) {
        QChar k = tecla;
        forma->EdtFecFiltKeyPress(forma->EdtFecIfil, k);
        EXPECT_EQ(!k.isNull(), pasa) << int(tecla.unicode());
    }
}

TEST_F(ConsultasTest, ColumnSumOverTheWholeSelection) {
    Consultar();
    // The column is the grid's selected one while the grid has the focus.
    forma->show();
    forma->activateWindow();
    forma->DBGFrm->SetVisible(true);
    forma->SetActiveControl(forma->DBGFrm);
    forma->DBGFrm->SetSelectedField(Qry()->FieldByName(QStringLiteral("POR_SALA")));
    dialogos.AutoAcknowledge = true;
    forma->SumatoriaColumna(nullptr);
    ASSERT_EQ(dialogos.Count(), 1);
    // Company 1's eleven salary percentages add up to 1010.
    EXPECT_EQ(dialogos.Last().Text, QStringLiteral("Porc. Salarial : 1.010"));

    // Over the audit-date filter's parameters too.
    Fechas(QStringLiteral("09/04/2025"), QStringLiteral("13/04/2025"));
    dialogos.ClearDialogs();
    forma->SetActiveControl(forma->DBGFrm);
    forma->DBGFrm->SetSelectedField(Qry()->FieldByName(QStringLiteral("POR_SALA")));
    forma->SumatoriaColumna(nullptr);
    ASSERT_EQ(dialogos.Count(), 1);
    EXPECT_EQ(dialogos.Last().Text, QStringLiteral("Porc. Salarial : 175"));

    // A data-aware edit gives its own field; a text column has no sum.
    auto* edit = new TDBEdit(forma->Panel2);
    edit->SetDataSource(forma->dtsFrm);
    edit->SetDataField(QStringLiteral("ACT_USUA"));
    edit->show();
    forma->SetActiveControl(edit);
    dialogos.ClearDialogs();
    try {
        forma->SumatoriaColumna(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Funcionalidad No Aplica Para Este Tipo de Dato!!!"));
    }
    EXPECT_EQ(dialogos.Count(), 0);

    // Numbers other than small integers, integers and floats have no sum either.
    TClientDataSet otros;
    for (const auto& [nombre, tipo] :
         {std::pair{"VAL_FIJO", ftBCD}, std::pair{"VAL_FMTB", ftFMTBcd}, std::pair{"VAL_MONE", ftCurrency},
          std::pair{"NUM_GRAN", ftLargeint}, std::pair{"NUM_WORD", ftWord}})
        otros.FieldDefs()->Add(QLatin1String(nombre), tipo, tipo == ftBCD || tipo == ftFMTBcd ? 2 : 0);
    otros.CreateDataSet();
    otros.AppendRecord({Variant(1.5), Variant(2.5), Variant(3.5), Variant(qint64(4)), Variant(5)});
    TDataSource fuente;
    fuente.SetDataSet(&otros);
    edit->SetDataSource(&fuente);
    for (int i = 0; i < otros.FieldCount(); ++i) {
        const QString nombre = otros.Fields()->Fields(i)->FieldName();
        edit->SetDataField(nombre);
        forma->SetActiveControl(edit);
        try {
            forma->SumatoriaColumna(nullptr);
            ADD_FAILURE() << "no error for " << nombre.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, QStringLiteral("Funcionalidad No Aplica Para Este Tipo de Dato!!!"));
        }
    }
    edit->SetDataSource(nullptr);
    EXPECT_EQ(dialogos.Count(), 0);
}

} // namespace
