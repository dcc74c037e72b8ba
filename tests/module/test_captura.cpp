// The lookup dialog as the screen's lookup buttons run it on the demo server: the statements for the current
// company, the search, acceptance by button, Enter and double click, and what reaches the target dataset.
#include "ModuleTestSupport.h"

#include "Buttons.h"
#include "DB.h"
#include "DLLUFORM.h"
#include "MPField.h"
#include "MSDBQbe.h"
#include "MireloDBgrid.h"
#include "MsCodigo.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

class CapturaTest : public PantallaModuloTest {
protected:
    void SetUp() override {
        PantallaModuloTest::SetUp();
        doble = std::make_unique<TServidorDoble>(DemoDatabasePath());
        Cargar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), doble.get());
        ASSERT_NE(Captura, nullptr);
    }
    // The statements the lookup dataset sent, in order.
    QStringList Sentencias() const {
        QStringList s;
        for (const auto& [metodo, args] : doble->Registro)
            if (metodo == QLatin1String("AS_GetRecords") && args.size() > 1 &&
                args[0].AsString() == QLatin1String("DtsPTemporal"))
                s << args[1].AsString();
        return s;
    }
    TField* F(const char* nombre) const { return Qry()->FieldByName(QString::fromLatin1(nombre)); }
    // Clicks the button with the dialog answered by fn while it is showing.
    void Buscar(TMPField* boton, std::function<void(TCaptura*)> fn) {
        WhenModalShown([fn](TForm* f) {
            auto* c = qobject_cast<TCaptura*>(f);
            ASSERT_NE(c, nullptr);
            fn(c);
        });
        RtDispatch([&] { boton->Click(); });
    }
    std::unique_ptr<TServidorDoble> doble;
};

TEST_F(CapturaTest, StatementsCarryTheCurrentCompanyExactly) {
    struct TCaso {
        int Empresa;
        TMPField* TFrmNmTesal::*Boton;
        const char* Linea1;
        const char* Linea2;
    };
    const TCaso casos[] = {
        {7, &TFrmNmTesal::MPFieldGrupo, "SELECT COD_GRUT, NOM_GRUT  FROM NM_GRUTR ", "WHERE  COD_EMPR = 7"},
        {7, &TFrmNmTesal::MPFieldProtoSala, "SELECT cod_prot, nom_prot FROM nm_tprot ",
         "WHERE  cod_empr = 7"},
        {0, &TFrmNmTesal::MPFieldProtoNoSala, "SELECT cod_prot, nom_prot FROM nm_tprot ",
         "WHERE  cod_empr = 0"},
        {0, &TFrmNmTesal::MPFieldGrupo, "SELECT COD_GRUT, NOM_GRUT  FROM NM_GRUTR ", "WHERE  COD_EMPR = 0"},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Linea2);
        Application->Tag = c.Empresa;
        doble->Registro.clear();
        TMPField* boton = FrmNmTesal.data()->*c.Boton;
        Buscar(boton, [](TCaptura* d) { d->BitBtn2->Click(); });
        ASSERT_EQ(boton->SQL.Count(), 2);
        EXPECT_EQ(boton->SQL[0].toStdString(), c.Linea1);
        EXPECT_EQ(boton->SQL[1].toStdString(), c.Linea2);
        const QString texto =
            QString::fromLatin1(c.Linea1) + QStringLiteral("\r\n") + QString::fromLatin1(c.Linea2);
        const QStringList s = Sentencias();
        ASSERT_EQ(s.size(), 2);
        // First the empty structure (the statement has a WHERE), then every row of the statement as it is.
        EXPECT_TRUE(s[0].startsWith(texto) && s[0].contains(QStringLiteral(" AND 1=0")))
            << s[0].toStdString();
        EXPECT_EQ(s[1].trimmed(), texto.trimmed());
    }
}

TEST_F(CapturaTest, WorkGroupLookupFillsTheNewRowThroughItsValidation) {
    Consultar();
    Qry()->Append();
    bool aceptado = false;
    Buscar(FrmNmTesal->MPFieldGrupo, [&](TCaptura* d) {
        EXPECT_EQ(d->Caption(), QStringLiteral(" Lista de Grupo de Trabajo"));
        EXPECT_EQ(d->CdsTmp->RecordCount(), 12);
        EXPECT_EQ(d->CmbCampos->Items().Count(), 2);
        EXPECT_EQ(d->CmbCampos->Items()[0], QStringLiteral("Código"));
        EXPECT_EQ(d->CdsTmp->FieldByName(QStringLiteral("NOM_GRUT"))->DisplayLabel(),
                  QStringLiteral("Nombre"));
        EXPECT_TRUE(d->BitBtnAceptar->Enabled());
        // A group already used first: its validation refuses it and the row keeps no group.
        d->edtBusqueda->SetText(QStringLiteral("3"));
        EXPECT_EQ(d->CdsTmp->FieldByName(QStringLiteral("COD_GRUT"))->AsInteger(), 3);
        d->BitBtnAceptar->Click();
    });
    EXPECT_TRUE(F("COD_GRUT")->IsNull());
    EXPECT_NE(Textos().find("El Grupo de Trabajo Ya Existe  !!!"), std::string::npos) << Textos();
    dialogos.ClearDialogs();

    Buscar(FrmNmTesal->MPFieldGrupo, [&](TCaptura* d) {
        // Search by name, case ignored, as a prefix.
        d->CmbCampos->SetItemIndex(1);
        d->edtValor->SetText(QStringLiteral("segu"));
        d->SpeedButton1->Click();
        EXPECT_EQ(d->CdsTmp->FieldByName(QStringLiteral("COD_GRUT"))->AsInteger(), 12);
        QTest::keyClick(d->DBGrid1, Qt::Key_Return);
        aceptado = d->ModalResult() == mrOk;
        if (!aceptado) d->BitBtnAceptar->Click();
        EXPECT_TRUE(aceptado) << "Enter presses the default button";
    });
    EXPECT_EQ(F("COD_GRUT")->AsInteger(), 12);
    EXPECT_EQ(F("DtfNmbGrupoTipo")->AsString(), QStringLiteral("Seguridad"));
    EXPECT_EQ(FrmNmTesal->MPFieldGrupo->Resultado.Text().trimmed(), QStringLiteral("12"));
    EXPECT_EQ(Textos(), "");
    Qry()->Cancel();
}

TEST_F(CapturaTest, BrowseStateCancelAndDoubleClick) {
    Consultar();
    Qry()->First();
    TMPField* b = FrmNmTesal->MPFieldProtoSala;
    b->Resultado.SetText(QStringLiteral("antes"));
    // Cancel: nothing taken.
    Buscar(b, [](TCaptura* d) { d->BitBtn2->Click(); });
    EXPECT_EQ(b->Resultado.Text().trimmed(), QStringLiteral("antes"));
    // Browse state: the result list only; the row is not changed and no edit is started.
    const int antes = F("PRO_SALA")->AsInteger();
    bool resultado = false;
    WhenModalShown([](TForm* f) {
        auto* d = qobject_cast<TCaptura*>(f);
        d->CdsTmp->Last();
        d->DBGrid1DblClick(d->DBGrid1);
    });
    RtDispatch([&] { resultado = EjecutarCapturaCampo(b); });
    EXPECT_TRUE(resultado) << "a double click accepts";
    EXPECT_EQ(b->Resultado.Text().trimmed(), QStringLiteral("22"));
    EXPECT_EQ(Qry()->State(), dsBrowse);
    EXPECT_EQ(F("PRO_SALA")->AsInteger(), antes);
    EXPECT_EQ(Textos(), "");
}

TEST_F(CapturaTest, SearchTextThatDoesNotFitTheColumnIsUndone) {
    Buscar(FrmNmTesal->MPFieldGrupo, [](TCaptura* d) {
        d->edtBusqueda->setFocus();
        QTest::keyClicks(d->edtBusqueda, QStringLiteral("1"));
        d->CdsTmp->Last();
        QTest::keyClicks(d->edtBusqueda, QStringLiteral("x"));
        EXPECT_EQ(d->edtBusqueda->Text(), QStringLiteral("1"));
        EXPECT_EQ(d->CdsTmp->RecNo(), d->CdsTmp->RecordCount()) << "the grid did not move";
        d->BitBtn2->Click();
    });
    EXPECT_EQ(Textos(), "");
}

TEST_F(CapturaTest, TitlesEmptyVariablesTagAndDateFormat) {
    TStringList sql, variables, destino, resultado, titulos;
    sql.Add(QStringLiteral("SELECT COD_GRUT, NOM_GRUT, COD_EMPR FROM NM_GRUTR"));
    titulos.Add(QStringLiteral("Código"));
    titulos.Add(QStringLiteral("Nombre"));
    resultado.Add(QStringLiteral("queda"));
    FormatSettings().ShortDateFormat = QStringLiteral("  ");
    bool r = false;
    WhenModalShown([](TForm* f) {
        auto* d = qobject_cast<TCaptura*>(f);
        EXPECT_EQ(d->CmbCampos->Items().Count(), 3);
        EXPECT_EQ(d->CmbCampos->Items()[2], QStringLiteral("COD_EMPR"));
        EXPECT_EQ(d->CdsTmp->FieldByName(QStringLiteral("NOM_GRUT"))->DisplayLabel(),
                  QStringLiteral("NOM_GRUT"));
        d->BitBtnAceptar->Click();
    });
    RtDispatch([&] {
        r = EjecutarCaptura(FrmNmTesal->DCOMCnction, nullptr, sql, variables, destino, resultado, &titulos,
                            QStringLiteral("Prueba"));
    });
    EXPECT_TRUE(r);
    EXPECT_EQ(resultado.Text().trimmed(), QStringLiteral("queda"));
    EXPECT_EQ(FormatSettings().ShortDateFormat, QStringLiteral("dd/MM/yyyy"));
    ASSERT_EQ(dialogos.Count(), 2) << "one titles message per opening: " << Textos();
    EXPECT_EQ(dialogos.Dialogs()[0].Text, QStringLiteral("[Error en TITULOS][Falta definicion de titulos]"));
    dialogos.ClearDialogs();

    // The target field is marked while the dialog writes it.
    Consultar();
    Qry()->Append();
    F("PRO_SALA")->Tag = 5;
    NativeInt visto = 0;
    F("PRO_SALA")->OnChange = [&](TField* f) { visto = f->Tag; };
    Buscar(FrmNmTesal->MPFieldProtoSala, [](TCaptura* d) { d->BitBtnAceptar->Click(); });
    EXPECT_EQ(visto, 1005);
    EXPECT_EQ(F("PRO_SALA")->Tag, 5);
    EXPECT_EQ(F("PRO_SALA")->AsInteger(), 10);
    Qry()->Cancel();
}

} // namespace
