// The whole job of a user on the real screen, as the host loads it: CNmTesal.pvml through dlopen and its
// exports, on the offscreen platform, against the demo database. Everything is reached the way a user reaches
// it: the company combo, the query button, the navigator, the lookup buttons and their dialog, the edits of
// the form view, the clipboard buttons, the view switch and the preview.
#include "Buttons.h"
#include "DB.h"
#include "DBCtrls.h"
#include "DbBackend.h"
#include "DemoDatabase.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "MNavegador.h"
#include "MPField.h"
#include "MSDBQbe.h"
#include "MireloDBgrid.h"
#include "ModuleLibraryTest.h"
#include "MsCodigo.h"
#include "ServerCore.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "WideStrings.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// With MIRELO_CAPTURAS set to a folder, the dialogs are saved there as pictures for the documentation.
void Capturar(QWidget* w, const char* nombre) {
    const QString carpeta = qEnvironmentVariable("MIRELO_CAPTURAS");
    if (!carpeta.isEmpty()) w->grab().save(carpeta + QLatin1Char('/') + QString::fromLatin1(nombre));
}

class ExtremoTest : public ModuleLibraryTest {
protected:
    void TearDown() override {
        TMSDBQbe::DialogRunner() = nullptr;
        ModuleLibraryTest::TearDown();
    }
    void Descargar() { Sym<TVoid>("MOpUnLoadDll")(); }
    TForm* Cargar() {
        const uint32_t h = CargarW(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"));
        return dynamic_cast<TForm*>(FindControl(h));
    }
    template <class T> T* C(const char* nombre) const {
        auto* c = dynamic_cast<T*>(forma->FindComponent(QString::fromLatin1(nombre)));
        EXPECT_NE(c, nullptr) << nombre;
        return c;
    }
    TField* F(const char* nombre) const { return qry->FieldByName(QString::fromLatin1(nombre)); }
    void Boton(TNavigateBtn b) {
        RtDispatch([&] { C<TMNavegador>("MNvgdrFrm")->BtnClick(b); });
    }
    void Clic(const char* nombre) {
        RtDispatch([&] { C<TControlMixin>(nombre)->Click(); });
    }
    // A lookup button, with the dialog answered by choosing the row whose first column starts with texto.
    void Buscar(const char* boton, const QString& texto) {
        WhenModalShown([texto](TForm* d) {
            auto* busqueda = dynamic_cast<TEdit*>(d->FindComponent(QStringLiteral("edtBusqueda")));
            ASSERT_NE(busqueda, nullptr);
            busqueda->setFocus();
            QTest::keyClicks(busqueda, texto);
            Capturar(d, "parametros-busqueda.png");
            auto* grilla = dynamic_cast<QWidget*>(d->FindComponent(QStringLiteral("DBGrid1")));
            ASSERT_NE(grilla, nullptr);
            grilla->setFocus();
            QTest::keyClick(grilla, Qt::Key_Return);
        });
        Clic(boton);
    }
    void Escribir(const char* edit, const QString& texto) {
        auto* e = C<TDBEdit>(edit);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, texto);
    }
    QString Textos() const {
        QStringList t;
        for (const TDialogRequest& r : dialogos.Dialogs())
            t << r.Text;
        return t.join(QStringLiteral(" | "));
    }
    // The stored row of a work group of company 2, read on the screen's connection.
    std::unique_ptr<XClientDataSet> Guardado(int grupo) {
        auto ds = std::make_unique<XClientDataSet>();
        ds->ProviderName = QStringLiteral("DtsPNmTesal");
        ds->SetRemoteServer(C<XDCOMConnection>("DCOMCnction"));
        ds->SetCommandText(
            QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 2 AND COD_GRUT = %1").arg(grupo));
        ds->Open();
        return ds;
    }
    int SesionesAbiertas() {
        TServerOptions o;
        o.DbSpec = QStringLiteral("sqlite:") + SharedDemo().Path();
        auto core = TServerCore::Create(o);
        return RunSql(core->AdminDb(), QStringLiteral("SELECT COUNT(*) FROM SV_SESIO WHERE FEC_SALI IS NULL"),
                      {}, nullptr)
            .Rows[0][0]
            .AsInteger();
    }

    TForm* forma = nullptr;
    XClientDataSet* qry = nullptr;
};

TEST_F(ExtremoTest, UserDoesTheWholeJobOnTheScreen) {
    const int abiertas = SesionesAbiertas();
    forma = Cargar();
    ASSERT_NE(forma, nullptr);
    ASSERT_EQ(Textos(), QString());
    forma->resize(1000, 700);
    forma->show();
    auto* dtm = Application->FindComponent(QStringLiteral("DtmNmTesal"));
    ASSERT_NE(dtm, nullptr);
    qry = dynamic_cast<XClientDataSet*>(dtm->findChild<QObject*>(QStringLiteral("QryNmTesal")));
    ASSERT_NE(qry, nullptr);
    auto* grilla = C<TMireloDBgrid>("DBGFrm");
    auto* vista = C<TScrollBox>("ScBFrm");
    EXPECT_TRUE(vista->isVisible()) << "the screen opens on its form view";
    EXPECT_FALSE(grilla->isVisible()) << "one view at a time";

    // The second company of the user.
    auto* empresas = C<TMsCmbCodigo>("cmbEmpresa");
    ASSERT_TRUE(empresas->SeleccionarCodigo(QStringLiteral("2")));
    RtDispatch([&] { empresas->OnChange(empresas); });
    EXPECT_EQ(Application->Tag, 2);
    EXPECT_EQ(C<TPanel>("pnlEmpresa")->Caption(), QStringLiteral("COMAND"));

    // Query: every row of the company, in the grid.
    TMSDBQbe::DialogRunner() = [](TQbeDialog&) { return mrOk; };
    Clic("DBQbe1");
    ASSERT_EQ(qry->RecordCount(), 11);
    EXPECT_TRUE(grilla->isVisible());
    EXPECT_FALSE(vista->isVisible());
    EXPECT_EQ(F("DtfNmbEmpresa")->AsString(), QStringLiteral("Comercializadora Andina Ltda."));

    // A new row in the form view, its work group from the lookup: first one in use, then the free one.
    Clic("SpeedButton1");
    EXPECT_TRUE(vista->isVisible());
    Boton(nbInsert);
    ASSERT_EQ(qry->State(), dsInsert);
    Buscar("MPFieldGrupo", QStringLiteral("3"));
    EXPECT_TRUE(Textos().contains(QStringLiteral("El Grupo de Trabajo Ya Existe  !!!")))
        << Textos().toStdString();
    EXPECT_TRUE(F("COD_GRUT")->IsNull());
    dialogos.ClearDialogs();
    Buscar("MPFieldGrupo", QStringLiteral("12"));
    EXPECT_EQ(F("COD_GRUT")->AsInteger(), 12);
    EXPECT_EQ(C<TDBEdit>("DBEdit2")->Text(), QStringLiteral("Seguridad"));
    Buscar("MPFieldProtoSala", QStringLiteral("11"));
    EXPECT_EQ(F("PRO_SALA")->AsInteger(), 11);
    Escribir("DBEdit7", QStringLiteral("99"));
    Escribir("DBEdit3", QStringLiteral("80"));
    Escribir("DBEdit4", QStringLiteral("20"));
    Boton(nbPost);
    EXPECT_EQ(Textos(), QStringLiteral("El Prototipo NO Salarial NO Existe !!!"));
    EXPECT_EQ(qry->State(), dsInsert);
    dialogos.ClearDialogs();
    Escribir("DBEdit7", QStringLiteral("21"));
    Boton(nbPost);
    EXPECT_EQ(Textos(), QString());
    EXPECT_EQ(qry->State(), dsBrowse);
    {
        auto g = Guardado(12);
        ASSERT_EQ(g->RecordCount(), 1);
        EXPECT_EQ(g->FieldByName(QStringLiteral("ACT_USUA"))->AsString(), QStringLiteral("ADMIN"));
        EXPECT_EQ(g->FieldByName(QStringLiteral("ACT_ESTA"))->AsString(), QStringLiteral("A"));
        EXPECT_LT(std::abs(g->FieldByName(QStringLiteral("ACT_HORA"))->AsDateTime().Val - Now().Val),
                  60.0 / 86400);
        EXPECT_EQ(g->FieldByName(QStringLiteral("POR_SALA"))->AsFloat(), 80.0);
        EXPECT_EQ(g->FieldByName(QStringLiteral("PRO_NSAL"))->AsInteger(), 21);
    }

    // An edit of the same row.
    Escribir("DBEdit9", QStringLiteral("7777"));
    ASSERT_EQ(qry->State(), dsEdit) << "typing starts the edit";
    EXPECT_EQ(F("ACT_ESTA")->AsString(), QStringLiteral("M"));
    Boton(nbPost);
    EXPECT_EQ(Textos(), QString());
    EXPECT_EQ(Guardado(12)->FieldByName(QStringLiteral("VAL_SEHO"))->AsFloat(), 7777.0);
    EXPECT_EQ(Guardado(12)->FieldByName(QStringLiteral("ACT_ESTA"))->AsString(), QStringLiteral("M"));

    // Copy and paste: a new row with the copied values and fresh stamps; the work group in use is refused
    // silently, so the pasted row starts without one.
    Clic("SpeedButton2");
    Clic("SpeedButton4");
    ASSERT_EQ(qry->State(), dsInsert);
    EXPECT_TRUE(F("COD_GRUT")->IsNull());
    EXPECT_EQ(F("VAL_SEHO")->AsFloat(), 7777.0);
    EXPECT_EQ(F("ACT_ESTA")->AsString(), QStringLiteral("A"));
    EXPECT_EQ(Textos(), QString());
    Boton(nbCancel);
    EXPECT_EQ(qry->State(), dsBrowse);

    // Delete, after the question.
    qry->Locate(QStringLiteral("COD_GRUT"), Variant(12));
    dialogos.AnswerButton(mrOk);
    Boton(nbDelete);
    EXPECT_EQ(Guardado(12)->RecordCount(), 0);
    EXPECT_EQ(qry->RecordCount(), 11);
    dialogos.ClearDialogs();

    // Back to the grid, keeping the current row.
    qry->Locate(QStringLiteral("COD_GRUT"), Variant(5));
    Clic("SpeedButton1");
    EXPECT_TRUE(grilla->isVisible());
    EXPECT_FALSE(vista->isVisible());
    EXPECT_EQ(F("COD_GRUT")->AsInteger(), 5);

    // The printed list's preview, titled with the application's title.
    QString titulo;
    int paginas = -1;
    QTimer::singleShot(0, [] {});
    auto* reloj = new QTimer(forma);
    QObject::connect(reloj, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        reloj->stop();
        titulo = d->windowTitle();
        paginas = 1;
        d->resize(1000, 760);
        QApplication::processEvents();
        Capturar(d, "parametros-vista-previa.png");
        d->reject();
    });
    reloj->start(10);
    Clic("spbPreview");
    reloj->stop();
    EXPECT_EQ(paginas, 1) << "the preview showed";
    EXPECT_EQ(titulo, Application->Title());
    EXPECT_EQ(Textos(), QString());

    // Closing reports the exit: no session of the screen stays open.
    Descargar();
    EXPECT_EQ(SesionesAbiertas(), abiertas);
}

} // namespace
