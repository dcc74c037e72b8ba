// The screen as a user works it all day from the keyboard and the mouse, on the offscreen platform: keys and
// clicks go through QTest to the widgets that have the focus, and the stored rows are read back.
#include "ModuleTestSupport.h"

#include "Buttons.h"
#include "CNmTesal.h"
#include "ComCtrls.h"
#include "DB.h"
#include "DBCtrls.h"
#include "ExtCtrls.h"
#include "MNavegador.h"
#include "MSDBQbe.h"
#include "Menus.h"
#include "MireloDBgrid.h"
#include "MsCodigo.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "XClientDataSet.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// With MIRELO_CAPTURAS set to a folder, the screen is saved there as a picture for the documentation, with
// the drop-down menu that is open painted where it shows.
void Capturar(QWidget* forma, const char* nombre, QMenu* menu = nullptr) {
    const QString carpeta = qEnvironmentVariable("MIRELO_CAPTURAS");
    if (carpeta.isEmpty()) return;
    QApplication::processEvents();
    QPixmap imagen = forma->grab();
    if (menu && menu->isVisible()) {
        QPainter p(&imagen);
        p.drawPixmap(forma->mapFromGlobal(menu->pos()), menu->grab());
    }
    imagen.save(carpeta + QLatin1Char('/') + QString::fromLatin1(nombre));
}

class TecladoTest : public PantallaModuloTest {
protected:
    void Abrir(const QString& usuario = QStringLiteral("ADMIN"),
               const QString& clave = QStringLiteral("Admin.2025"), const QString& filtro = QString()) {
        Cargar(usuario, clave, nullptr, filtro);
        FrmNmTesal->resize(1000, 700);
        FrmNmTesal->show();
        FrmNmTesal->activateWindow();
        QApplication::processEvents();
    }
    TField* F(const char* nombre) const { return Qry()->FieldByName(QString::fromLatin1(nombre)); }
    static QWidget* Foco() { return QApplication::focusWidget(); }

public:
    static void Esperar() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    static void Tecla(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* w = Foco();
        ASSERT_NE(w, nullptr) << "nothing has the focus";
        QTest::keyClick(w, k, m);
        Esperar();
    }
    // One key at a time to whatever has the focus then (a grid cell opens its editor on the first).
    static void Escribir(const QString& texto) {
        for (QChar c : texto) {
            QWidget* w = Foco();
            ASSERT_NE(w, nullptr) << "nothing has the focus";
            QTest::keyClick(w, c.toLatin1());
            Esperar();
        }
    }
    // Into the edit, over what it shows, and out of it with Tab.
    static void Llenar(QLineEdit* edit, const QString& texto) {
        edit->setFocus();
        edit->selectAll();
        Esperar();
        Escribir(texto);
        Tecla(Qt::Key_Tab);
    }
    int Filas(int empresa) {
        std::unique_ptr<XClientDataSet> l(
            Leer(QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = %1").arg(empresa)));
        return l->RecordCount();
    }
};

TEST_F(TecladoTest, InvalidAuditDateAndTabShowsOneSpanishMessageAndLeavesTheScreenUsable) {
    Abrir();
    Consultar();
    Esperar();
    FrmNmTesal->SpFiltroFecha->Click();
    Esperar();
    ASSERT_TRUE(FrmNmTesal->EdtFecIfil->isVisible());
    ASSERT_EQ(Foco(), FrmNmTesal->EdtFecIfil);
    FrmNmTesal->EdtFecIfil->selectAll();
    Escribir(QStringLiteral("31/02/2025"));
    Tecla(Qt::Key_Tab);
    Esperar();
    EXPECT_EQ(Textos(), "Formato de Fecha no Válido.");
    EXPECT_TRUE(FrmNmTesal->isEnabled());
    EXPECT_TRUE(FrmNmTesal->EdtFecFfil->isEnabled());
    EXPECT_TRUE(FrmNmTesal->EdtFecIfil->isEnabled());
    EXPECT_TRUE(FrmNmTesal->DBGFrm->isEnabled());
    EXPECT_EQ(Foco(), FrmNmTesal->EdtFecIfil) << "the wrong date is to be mended";
}

// The query-by-example dialog shown for real, accepted with its Aceptar button once it is up.
void ConsultarConDialogo(TFrmNmTesal* frm) {
    TMSDBQbe::DialogRunner() = [](TQbeDialog& d) {
        // Pressed once the dialog really shows, and again until its loop has taken the press.
        auto* reloj = new QTimer(d.Window());
        QObject::connect(reloj, &QTimer::timeout, d.Window(), [&d] {
            auto* ok = d.Window()->findChild<QWidget*>(QStringLiteral("BtnAceptar"));
            if (ok && ok->isVisible() && QApplication::activeModalWidget() == d.Window())
                QTest::mouseClick(ok, Qt::LeftButton);
        });
        reloj->start(20);
        const TModalResult r = d.ShowModal();
        delete reloj;
        return r;
    };
    QTest::mouseClick(frm->DBQbe1, Qt::LeftButton);
    TecladoTest::Esperar();
}

TEST_F(TecladoTest, SavedQueryRunsFromTheDropDownListByClickOrKeys) {
    entorno.writeSuiteFile(QStringLiteral("Consultas/TFrmNmTesal/Grupos altos.mqb"),
                           "[SQL]\r\nCOD_GRUT=>3\r\n[ORDER]\r\nO1=COD_GRUT   DESC\r\n");
    entorno.writeSuiteFile(QStringLiteral("Consultas/TFrmNmTesal/Grupo uno.mqb"), "[SQL]\r\nCOD_GRUT=1\r\n");
    Abrir();
    Consultar();
    Esperar();
    auto* boton = FrmNmTesal->TBtnFiltro;
    QMenu* menu = FrmNmTesal->PpFiltro->Menu();
    // A click drops the list, which stays open after the button is released.
    QTest::mouseClick(boton, Qt::LeftButton);
    Esperar();
    ASSERT_TRUE(menu->isVisible()) << "the list of saved queries stays open";
    Capturar(FrmNmTesal, "parametros-consultas.png", menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Grupo uno"));
    // Down and Enter choose the second entry: the query and its order.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    Esperar();
    EXPECT_EQ(Textos(), "");
    EXPECT_TRUE(Qry()->CommandText().contains(QStringLiteral("COD_GRUT>3")))
        << Qry()->CommandText().toStdString();
    EXPECT_TRUE(Qry()->CommandText().contains(QStringLiteral("ORDER BY COD_GRUT DESC")));
    ASSERT_GT(Qry()->RecordCount(), 1);
    Qry()->First();
    const int primero = F("COD_GRUT")->AsInteger();
    Qry()->Next();
    EXPECT_GT(primero, F("COD_GRUT")->AsInteger()) << "in the saved order";
    EXPECT_EQ(FrmNmTesal->Panel4->Caption(), QString::number(Qry()->RecordCount()));

    // A click on the first entry.
    QTest::mouseClick(boton, Qt::LeftButton);
    Esperar();
    ASSERT_TRUE(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[0]).center());
    Esperar();
    EXPECT_EQ(Qry()->RecordCount(), 1);
    EXPECT_EQ(F("COD_GRUT")->AsInteger(), 1);
}

TEST_F(TecladoTest, PasteWithoutTheInsertRightDoesNothing) {
    Abrir(QStringLiteral("CONSULTA"), QStringLiteral("Consulta.2025"));
    Consultar();
    Esperar();
    ASSERT_GT(Qry()->RecordCount(), 0);
    const int filas = Qry()->RecordCount();
    QTest::mouseClick(FrmNmTesal->SpeedButton2, Qt::LeftButton);
    QTest::mouseClick(FrmNmTesal->SpeedButton4, Qt::LeftButton);
    Esperar();
    EXPECT_EQ(Textos(), "");
    EXPECT_EQ(Qry()->State(), dsBrowse);
    EXPECT_EQ(Qry()->RecordCount(), filas);
}

TEST_F(TecladoTest, AfterAQueryTheGridHasTheFocusAndTabComesBackToIt) {
    Abrir();
    FrmNmTesal->cmbEmpresa->setFocus();
    Esperar();
    ConsultarConDialogo(FrmNmTesal);
    ASSERT_GT(Qry()->RecordCount(), 1);
    EXPECT_EQ(Foco(), FrmNmTesal->DBGFrm) << (Foco() ? Foco()->objectName().toStdString() : "none");
    // Down moves in the grid: the company stays.
    Tecla(Qt::Key_Down);
    EXPECT_EQ(Application->Tag, 1);
    EXPECT_EQ(Qry()->RecNo(), 2);
    // From the company combo Tab reaches the grid again.
    FrmNmTesal->cmbEmpresa->setFocus();
    Esperar();
    bool alcanzada = false;
    for (int i = 0; i < 40 && !alcanzada; ++i) {
        Tecla(Qt::Key_Tab);
        alcanzada = Foco() == FrmNmTesal->DBGFrm;
    }
    EXPECT_TRUE(alcanzada);
    EXPECT_EQ(Application->Tag, 1);
}

TEST_F(TecladoTest, GridKeysInsertPostCancelAndDeleteWithTheQuestion) {
    Abrir();
    ConsultarConDialogo(FrmNmTesal);
    const int filas = Qry()->RecordCount();
    auto* grilla = FrmNmTesal->DBGFrm;
    ASSERT_EQ(Foco(), grilla);
    // Insert starts a row, Esc takes it away again.
    Tecla(Qt::Key_Insert);
    ASSERT_EQ(Qry()->State(), dsInsert);
    Tecla(Qt::Key_Escape);
    EXPECT_EQ(Qry()->State(), dsBrowse);
    EXPECT_EQ(Qry()->RecordCount(), filas);
    // Typing in a cell edits the row; Esc cancels the whole row, not only the cell.
    Qry()->First();
    const double valor = F("VAL_SEHO")->AsFloat();
    grilla->SetSelectedField(F("VAL_SEHO"));
    Escribir(QStringLiteral("4321"));
    Tecla(Qt::Key_Escape);
    EXPECT_EQ(Qry()->State(), dsBrowse);
    EXPECT_EQ(F("VAL_SEHO")->AsFloat(), valor);
    // Enter posts what was typed.
    Escribir(QStringLiteral("4321"));
    Tecla(Qt::Key_Return);
    EXPECT_EQ(Qry()->State(), dsBrowse);
    EXPECT_EQ(Textos(), "");
    const int grupo = F("COD_GRUT")->AsInteger();
    {
        std::unique_ptr<XClientDataSet> l(
            Leer(QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = %1").arg(grupo)));
        EXPECT_EQ(l->FieldByName(QStringLiteral("VAL_SEHO"))->AsFloat(), 4321.0);
    }
    // Ctrl+Delete asks, and Cancel keeps the row; OK deletes it.
    dialogos.AnswerButton(mrCancel);
    Tecla(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Textos(), "Eliminar Registro ?");
    EXPECT_EQ(Qry()->RecordCount(), filas);
    dialogos.ClearDialogs();
    dialogos.AnswerButton(mrOk);
    Tecla(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Textos(), "Eliminar Registro ?");
    EXPECT_EQ(Qry()->RecordCount(), filas - 1);
    EXPECT_EQ(Filas(1), filas - 1);
}

TEST_F(TecladoTest, EscClosesTheLookupDialog) {
    Abrir();
    Consultar();
    Esperar();
    QTest::mouseClick(FrmNmTesal->SpeedButton1, Qt::LeftButton);
    Qry()->Insert();
    bool visto = false;
    WhenModalShown([&](TForm* d) {
        visto = true;
        QWidget* grilla = d->findChild<QWidget*>(QStringLiteral("DBGrid1"));
        ASSERT_NE(grilla, nullptr);
        // The key goes to the window the user sees in front.
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        grilla->setFocus();
        QTest::keyClick(grilla, Qt::Key_Escape);
        QApplication::processEvents();
        if (d->ModalResult() != mrCancel) {
            ADD_FAILURE() << "Esc left the lookup open";
            d->SetModalResult(mrCancel);
        }
    });
    QTest::mouseClick(FrmNmTesal->findChild<QWidget*>(QStringLiteral("MPFieldGrupo")), Qt::LeftButton);
    Esperar();
    EXPECT_TRUE(visto);
    EXPECT_TRUE(F("COD_GRUT")->IsNull());
    Qry()->Cancel();
}

TEST_F(TecladoTest, AuditDatePanelLeavesTheColumnTitlesFreeAndCloses) {
    Abrir();
    ConsultarConDialogo(FrmNmTesal);
    const QString antes = Qry()->CommandText();
    auto* panel = FrmNmTesal->PnlFecFilt;
    QHeaderView* titulos = FrmNmTesal->DBGFrm->horizontalHeader();
    for (int via = 0; via < 2; ++via) {
        QTest::mouseClick(FrmNmTesal->SpFiltroFecha, Qt::LeftButton);
        Esperar();
        ASSERT_TRUE(panel->isVisible());
        if (via == 0) Capturar(FrmNmTesal, "parametros-fecha.png");
        const QRect enPanel(panel->mapTo(FrmNmTesal, QPoint(0, 0)), panel->size());
        const QRect enTitulos(titulos->mapTo(FrmNmTesal, QPoint(0, 0)), titulos->size());
        EXPECT_FALSE(enPanel.intersects(enTitulos));
        if (via == 0) {
            Tecla(Qt::Key_Escape);
        } else {
            auto* cerrar = FrmNmTesal->findChild<QWidget*>(QStringLiteral("SpFecCerrar"));
            ASSERT_NE(cerrar, nullptr);
            QTest::mouseClick(cerrar, Qt::LeftButton);
            Esperar();
        }
        EXPECT_FALSE(panel->isVisible()) << via;
        EXPECT_EQ(Qry()->CommandText(), antes);
    }
    EXPECT_EQ(Textos(), "");
}

TEST_F(TecladoTest, AuditorSeesTheAuditColumnsTitledAndReadable) {
    Abrir(QStringLiteral("AUDITOR"), QStringLiteral("Auditor.2025"), QStringLiteral("AND COD_GRUT > 0"));
    ASSERT_GT(Qry()->RecordCount(), 1) << Textos();
    TDBGridColumns& columnas = FrmNmTesal->DBGFrm->Columns();
    ASSERT_EQ(columnas.Count(), 12);
    FrmNmTesal->DBGFrm->horizontalScrollBar()->setValue(FrmNmTesal->DBGFrm->horizontalScrollBar()->maximum());
    Capturar(FrmNmTesal, "parametros-auditor.png");
    EXPECT_EQ(columnas[9]->Title.Caption(), QStringLiteral("Usuario"));
    EXPECT_EQ(columnas[10]->Title.Caption(), QStringLiteral("Fecha y Hora"));
    EXPECT_EQ(columnas[11]->Title.Caption(), QStringLiteral("Estado"));
    const QString hora =
        FormatDateTime(FormatSettings().ShortDateFormat + QStringLiteral(" hh:mm:ss"), Now());
    EXPECT_GE(FrmNmTesal->DBGFrm->columnWidth(10), FrmNmTesal->DBGFrm->fontMetrics().horizontalAdvance(hora));
}

TEST_F(TecladoTest, UserWithoutCompaniesKeepsTheSavedQueryPicture) {
    PrepararSesion(QStringLiteral("SINEMPR"), QStringLiteral("Sinempr.2025"), QStringLiteral("1CSSSSSSSSS"));
    TFrmNmTesal* frm = CrearFormas();
    ASSERT_NE(frm, nullptr);
    EXPECT_FALSE(frm->TBtnFiltro->icon().isNull());
}

TEST_F(TecladoTest, TypingEditsTheRowAfterAnExternalFilterAndACompanyChangeByKeys) {
    Abrir(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QStringLiteral("AND COD_GRUT = 3"));
    EXPECT_EQ(Textos(), "");
    ASSERT_EQ(Qry()->RecordCount(), 1);
    FrmNmTesal->cmbEmpresa->setFocus();
    Esperar();
    Tecla(Qt::Key_Down);
    EXPECT_EQ(Application->Tag, 2);
    Tecla(Qt::Key_Up);
    EXPECT_EQ(Application->Tag, 1);
    ConsultarConDialogo(FrmNmTesal);
    ASSERT_GT(Qry()->RecordCount(), 1);
    for (bool forma : {true, false}) {
        if (forma) {
            QTest::mouseClick(FrmNmTesal->SpeedButton1, Qt::LeftButton);
            auto* edit = FrmNmTesal->findChild<TDBEdit*>(QStringLiteral("DBEdit9"));
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            edit->selectAll();
            Esperar();
        } else {
            QTest::mouseClick(FrmNmTesal->SpeedButton1, Qt::LeftButton);
            Esperar();
            ASSERT_EQ(Foco(), FrmNmTesal->DBGFrm);
            FrmNmTesal->DBGFrm->SetSelectedField(F("VAL_SEHO"));
        }
        Escribir(QStringLiteral("12"));
        EXPECT_EQ(Qry()->State(), dsEdit) << (forma ? "form view" : "grid");
        Qry()->Cancel();
    }
}

TEST_F(TecladoTest, CountFollowsTheRowsAndRefreshAndPreviewKeepTheRecord) {
    Abrir();
    ConsultarConDialogo(FrmNmTesal);
    auto cuenta = [&] { return FrmNmTesal->Panel4->Caption().toInt(); };
    const int filas = Qry()->RecordCount();
    ASSERT_EQ(cuenta(), filas);
    // A pasted row, posted: one more.
    QTest::mouseClick(FrmNmTesal->SpeedButton2, Qt::LeftButton);
    QTest::mouseClick(FrmNmTesal->SpeedButton4, Qt::LeftButton);
    ASSERT_EQ(Qry()->State(), dsInsert);
    int libre = 0;
    for (int g = 12; g >= 1 && !libre; --g)
        if (!Qry()->Lookup(QStringLiteral("COD_GRUT"), Variant(g), QStringLiteral("COD_GRUT")).IsNull() ||
            Qry()->State() != dsInsert)
            continue;
        else
            libre = g;
    ASSERT_NE(libre, 0) << "a free work group of the company";
    F("COD_GRUT")->SetAsInteger(libre);
    Qry()->Post();
    Esperar();
    EXPECT_EQ(Textos(), "");
    EXPECT_EQ(cuenta(), filas + 1);
    // Another user deletes the first row; a refresh reads the rows anew and stays on the user's record.
    Qry()->First();
    const int primero = F("COD_GRUT")->AsInteger();
    Qry()->Next();
    Qry()->Next();
    const int grupo = F("COD_GRUT")->AsInteger();
    {
        std::unique_ptr<XClientDataSet> ajeno(
            Leer(QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = %1").arg(primero)));
        ASSERT_EQ(ajeno->RecordCount(), 1);
        ajeno->Delete();
        ASSERT_EQ(ajeno->ApplyUpdates(0), 0);
    }
    QWidget* refrescar = FrmNmTesal->MNvgdrFrm->Buttons(nbRefresh);
    ASSERT_NE(refrescar, nullptr);
    QTest::mouseClick(refrescar, Qt::LeftButton);
    Esperar();
    EXPECT_EQ(Textos(), "");
    EXPECT_EQ(F("COD_GRUT")->AsInteger(), grupo) << "the record, not the position";
    EXPECT_EQ(cuenta(), filas);

    // The printed list's preview, closed: the same record again.
    auto* reloj = new QTimer(FrmNmTesal);
    bool vista = false;
    QObject::connect(reloj, &QTimer::timeout, [&] {
        auto* d = QApplication::activeModalWidget();
        if (!d || !d->isVisible() || d == FrmNmTesal) return;
        reloj->stop();
        vista = true;
        d->close();
    });
    reloj->start(10);
    QTest::mouseClick(FrmNmTesal->spbPreview, Qt::LeftButton);
    reloj->stop();
    Esperar();
    EXPECT_TRUE(vista);
    EXPECT_EQ(F("COD_GRUT")->AsInteger(), grupo);
}

TEST_F(TecladoTest, RefusedValuesLeaveTheBoxesShowingTheRow) {
    Abrir();
    Consultar();
    Esperar();
    QTest::mouseClick(FrmNmTesal->SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(FrmNmTesal->MNvgdrFrm->Buttons(nbInsert), Qt::LeftButton);
    ASSERT_EQ(Qry()->State(), dsInsert);
    auto* grupo = FrmNmTesal->findChild<TDBEdit*>(QStringLiteral("DBEdit1"));
    auto* proto = FrmNmTesal->findChild<TDBEdit*>(QStringLiteral("DBEdit5"));
    auto* nombre = FrmNmTesal->findChild<TDBEdit*>(QStringLiteral("DBEdit6"));
    ASSERT_TRUE(grupo && proto && nombre);
    // A work group in use, typed and left: refused, and the box shows the row's (empty) work group.
    Llenar(grupo, QStringLiteral("3"));
    EXPECT_NE(Textos().find("El Grupo de Trabajo Ya Existe"), std::string::npos) << Textos();
    EXPECT_TRUE(F("COD_GRUT")->IsNull());
    EXPECT_EQ(grupo->text(), F("COD_GRUT")->DisplayText());
    dialogos.ClearDialogs();
    // A prototype that exists, then one out of range: the name box follows the field, not the old name.
    Llenar(proto, QStringLiteral("11"));
    ASSERT_EQ(Textos(), "");
    ASSERT_EQ(nombre->text(), QStringLiteral("Salario integral"));
    Llenar(proto, QStringLiteral("99999"));
    EXPECT_NE(Textos(), "");
    // The field kept its prototype: both boxes show it and its name, not the refused number.
    EXPECT_EQ(F("PRO_SALA")->AsInteger(), 11);
    EXPECT_EQ(proto->text(), F("PRO_SALA")->DisplayText());
    EXPECT_EQ(nombre->text(), F("DtfNmbProSalarial")->DisplayText());
    Qry()->Cancel();
}

// Keys to whatever has the focus of the modal window once it shows: the keyboard is all the user has.
void TeclasEnDialogo(std::function<void(QWidget* dialogo)> teclas) {
    auto* reloj = new QTimer();
    QObject::connect(reloj, &QTimer::timeout, [reloj, teclas] {
        QWidget* d = QApplication::activeModalWidget();
        if (!d || !d->isVisible() || !QApplication::focusWidget() ||
            !d->isAncestorOf(QApplication::focusWidget()))
            return;
        reloj->stop();
        reloj->deleteLater();
        teclas(d);
    });
    reloj->start(20);
}

// Tab until the widget has the focus, as a user moves through a form.
bool Tabular(QWidget* destino) {
    for (int i = 0; i < 40; ++i) {
        if (QApplication::focusWidget() == destino) return true;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        TecladoTest::Esperar();
    }
    return QApplication::focusWidget() == destino;
}

TEST_F(TecladoTest, MainRoadByKeyboardAlone) {
    Abrir();
    TMSDBQbe::DialogRunner() = nullptr;
    auto edit = [&](const char* n) { return FrmNmTesal->findChild<TDBEdit*>(QString::fromLatin1(n)); };
    auto guardado = [&](int grupo) {
        return std::unique_ptr<XClientDataSet>(
            Leer(QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND COD_GRUT = %1").arg(grupo)));
    };
    // Query: F3 opens the query by example, Enter accepts it; the grid shows the company's rows.
    QWidget* inicio = Foco() ? Foco() : FrmNmTesal->cmbEmpresa;
    inicio->setFocus();
    TeclasEnDialogo([](QWidget* d) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        (void)d;
    });
    Tecla(Qt::Key_F3);
    Esperar();
    ASSERT_TRUE(Qry()->Active());
    const int filas = Qry()->RecordCount();
    ASSERT_GT(filas, 1);
    ASSERT_EQ(Foco(), FrmNmTesal->DBGFrm);
    if (!qEnvironmentVariableIsEmpty("MIRELO_CAPTURAS")) {
        // The Edit menu with the keys of its commands.
        QMenu* edicion = FrmNmTesal->Edicion1->SubMenu();
        edicion->popup(FrmNmTesal->mapToGlobal(QPoint(60, 20)));
        QTest::qWait(50);
        Capturar(FrmNmTesal, "parametros-edicion.png", edicion);
        edicion->hide();
        Esperar();
        FrmNmTesal->DBGFrm->setFocus();
    }
    int libre = 0;
    for (int g = 12; g >= 1 && !libre; --g)
        if (Qry()->Lookup(QStringLiteral("COD_GRUT"), Variant(g), QStringLiteral("COD_GRUT")).IsNull())
            libre = g;
    ASSERT_NE(libre, 0);

    // Insert in the form view: F6 shows it, Insert starts the row, F4 runs the work-group lookup, whose
    // search box is reached with Tab and whose Enter takes the row found.
    Tecla(Qt::Key_F6);
    ASSERT_TRUE(FrmNmTesal->ScBFrm->isVisible());
    Tecla(Qt::Key_Insert);
    ASSERT_EQ(Qry()->State(), dsInsert);
    ASSERT_TRUE(Tabular(edit("DBEdit1")));
    TeclasEnDialogo([libre](QWidget* d) {
        auto* busqueda = d->findChild<QWidget*>(QStringLiteral("edtBusqueda"));
        ASSERT_NE(busqueda, nullptr);
        ASSERT_TRUE(Tabular(busqueda));
        QTest::keyClicks(busqueda, QString::number(libre));
        QTest::keyClick(busqueda, Qt::Key_Return);
    });
    Tecla(Qt::Key_F4);
    Esperar();
    ASSERT_EQ(F("COD_GRUT")->AsInteger(), libre) << Textos();
    for (auto [nombre, valor] : {std::pair<const char*, const char*>{"DBEdit3", "80"},
                                 {"DBEdit4", "20"},
                                 {"DBEdit5", "11"},
                                 {"DBEdit7", "21"},
                                 {"DBEdit9", "1234"}}) {
        ASSERT_TRUE(Tabular(edit(nombre))) << nombre;
        edit(nombre)->selectAll();
        Escribir(QString::fromLatin1(valor));
    }
    // Post: Ctrl+Enter; the row is stored with its stamps.
    Tecla(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Textos(), "");
    ASSERT_EQ(Qry()->State(), dsBrowse);
    {
        auto g = guardado(libre);
        ASSERT_EQ(g->RecordCount(), 1);
        EXPECT_EQ(g->FieldByName(QStringLiteral("VAL_SEHO"))->AsFloat(), 1234.0);
        EXPECT_EQ(g->FieldByName(QStringLiteral("PRO_SALA"))->AsInteger(), 11);
        EXPECT_EQ(g->FieldByName(QStringLiteral("ACT_ESTA"))->AsString(), QStringLiteral("A"));
        EXPECT_EQ(g->FieldByName(QStringLiteral("ACT_USUA"))->AsString().trimmed(), QStringLiteral("ADMIN"));
    }
    EXPECT_EQ(FrmNmTesal->Panel4->Caption(), QString::number(filas + 1));

    // Edit: typing starts it, Ctrl+Enter posts it.
    ASSERT_TRUE(Tabular(edit("DBEdit9")));
    edit("DBEdit9")->selectAll();
    Escribir(QStringLiteral("7777"));
    EXPECT_EQ(Qry()->State(), dsEdit);
    Tecla(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(guardado(libre)->FieldByName(QStringLiteral("VAL_SEHO"))->AsFloat(), 7777.0);
    EXPECT_EQ(guardado(libre)->FieldByName(QStringLiteral("ACT_ESTA"))->AsString(), QStringLiteral("M"));

    // Cancel: Shift+Esc drops what was typed.
    edit("DBEdit9")->selectAll();
    Escribir(QStringLiteral("1"));
    ASSERT_EQ(Qry()->State(), dsEdit);
    Tecla(Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(Qry()->State(), dsBrowse);
    EXPECT_EQ(F("VAL_SEHO")->AsFloat(), 7777.0);
    EXPECT_EQ(guardado(libre)->FieldByName(QStringLiteral("VAL_SEHO"))->AsFloat(), 7777.0);

    // Delete with its question, back in the grid: F6, then Ctrl+Delete, answered OK.
    Tecla(Qt::Key_F6);
    ASSERT_EQ(Foco(), FrmNmTesal->DBGFrm);
    ASSERT_EQ(F("COD_GRUT")->AsInteger(), libre);
    dialogos.AnswerButton(mrOk);
    Tecla(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Textos(), "Eliminar Registro ?");
    EXPECT_EQ(guardado(libre)->RecordCount(), 0);
    EXPECT_EQ(FrmNmTesal->Panel4->Caption(), QString::number(filas));
}

} // namespace
