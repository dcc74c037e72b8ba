// The export field picker: which fields each user type is offered for Excel and for the desktop database, the
// moves between the two lists, and what "Aceptar" and "Cerrar" hand to the exporters (read back by openpyxl
// and the sqlite3 client).
#include "Buttons.h"
#include "DB.h"
#include "DBClient.h"
#include "ExternalReaders.h"
#include "MAccessExport.h"
#include "MsCodigo.h"
#include "Shell.h"
#include "TestSupport.h"
#include "UGnExcex.h"
#include "UiTestSupport.h"
#include "scExcelExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

class Picker : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        AddField(&ds, ftSmallint, QStringLiteral("COD_GRUT"))->SetDisplayLabel(QStringLiteral("Grupo"));
        AddField(&ds, ftFixedChar, QStringLiteral("act_usua"), 8);
        AddField(&ds, ftDateTime, QStringLiteral("ACT_HORA"));
        AddField(&ds, ftFixedChar, QStringLiteral("Act_Esta"), 1);
        AddField(&ds, ftInteger, QStringLiteral("CAS_CONT"))->SetVisible(false);
        AddField(&ds, ftMemo, QStringLiteral("NOTAS"))->SetDisplayLabel(QStringLiteral("Notas"));
        AddField(&ds, ftGraphic, QStringLiteral("FOTO"));
        AddField(&ds, ftBlob, QStringLiteral("REP_PLAN"));
        AddField(&ds, ftString, QStringLiteral("DtfNombre"), 40, fkCalculated);
        AddField(&ds, ftFloat, QStringLiteral("OCULTO"))->SetVisible(false);
        ds.OnCalcFields = [](TDataSet* d) {
            d->FieldByName(QStringLiteral("DtfNombre"))
                ->SetAsString(QStringLiteral("Grupo ") +
                              d->FieldByName(QStringLiteral("COD_GRUT"))->AsString());
        };
        ds.CreateDataSet();
        for (int g = 1; g <= 3; ++g)
            ds.AppendRecord({Variant(static_cast<short>(g)), Variant(QStringLiteral("ADMIN")),
                             Variant(EncodeDate(2025, 5, g)), Variant(QStringLiteral("A"))});
        ds.First();
    }
    void TearDown() override {
        SetProgramLauncher({});
        UiTest::TearDown();
    }

    // Opens the picker on the dataset, runs fn while it shows, and returns what its lists held at that
    // moment.
    void Mostrar(bool access, const QString& usuario, const std::function<void(TFrmExcelex*)>& fn) {
        auto* picker = new TFrmExcelex(nullptr);
        struct TLiberar {
            TFrmExcelex* p;
            ~TLiberar() { FreeComponent(p); }
        } liberar{picker};
        WhenModal([&](TForm* f) {
            auto* p = qobject_cast<TFrmExcelex*>(f);
            ASSERT_EQ(p, picker);
            fn(p);
        });
        if (access)
            picker->AccessExport(&ds, usuario);
        else
            picker->PStGn_CamposExp(&ds, usuario);
    }

    static QStringList Codigos(const TMsListCodigo* l) { return l->Codigos.ToQStringList(); }

    TestSuiteEnvironment entorno;
    TestTempDir tmp;
    TClientDataSet ds;
};

TEST_F(Picker, FieldsOfferedByUserTypeAndDestination) {
    struct TCase {
        const char* Usuario;
        bool Access;
        bool CasContVisible;
        QStringList Offered;
    } cases[] = {
        // Audit columns whatever their case, hidden fields and plain blobs are never offered to C and D.
        {"C", false, false, {"COD_GRUT", "NOTAS", "FOTO", "DtfNombre"}},
        {"D", false, false, {"COD_GRUT", "NOTAS", "FOTO", "DtfNombre"}},
        // The desktop database takes data fields only.
        {"C", true, false, {"COD_GRUT", "NOTAS", "FOTO"}},
        {"D", true, false, {"COD_GRUT", "NOTAS", "FOTO"}},
        // An auditor sees the visible audit columns.
        {"A", false, false, {"COD_GRUT", "act_usua", "ACT_HORA", "Act_Esta", "NOTAS", "FOTO", "DtfNombre"}},
        {"A", true, false, {"COD_GRUT", "act_usua", "ACT_HORA", "Act_Esta", "NOTAS", "FOTO"}},
        // Any other letter is not limited either.
        {"X", true, false, {"COD_GRUT", "act_usua", "ACT_HORA", "Act_Esta", "NOTAS", "FOTO"}},
        // A visible CAS_CONT is offered to everybody.
        {"C", false, true, {"COD_GRUT", "CAS_CONT", "NOTAS", "FOTO", "DtfNombre"}},
        {"A", true, true, {"COD_GRUT", "act_usua", "ACT_HORA", "Act_Esta", "CAS_CONT", "NOTAS", "FOTO"}},
    };
    for (const TCase& c : cases) {
        ds.FieldByName(QStringLiteral("CAS_CONT"))->SetVisible(c.CasContVisible);
        QStringList offered, labels;
        QString caption;
        Mostrar(c.Access, QLatin1String(c.Usuario), [&](TFrmExcelex* p) {
            offered = Codigos(p->LstCdgDatos);
            labels = p->LstCdgDatos->Items().ToQStringList();
            caption = p->Caption();
            EXPECT_EQ(p->LstCdgSeleccion->Count(), 0);
            p->BitBtn2->click();
        });
        EXPECT_EQ(offered, c.Offered) << c.Usuario << " " << c.Access;
        EXPECT_EQ(labels.first(), QStringLiteral("Grupo"))
            << "the display label is shown, the name is the code";
        EXPECT_EQ(caption, c.Access ? QStringLiteral("Mirelo QTV - Exportar MS Access")
                                    : QStringLiteral("Mirelo QTV - Exportar Excel"));
    }
    // Closing exported nothing, and no dialog asked for a file.
    EXPECT_EQ(dialogs.Count(), 0);
}

TEST_F(Picker, MovesKeepLabelAndCodeTogetherAndAppendAtTheEnd) {
    Mostrar(false, QStringLiteral("A"), [&](TFrmExcelex* p) {
        TMsListCodigo* datos = p->LstCdgDatos;
        TMsListCodigo* sel = p->LstCdgSeleccion;
        // Two selected items move together, in list order.
        datos->SetSelected(1, true);
        datos->SetSelected(3, true);
        p->SpdBttnAsociaUno->click();
        EXPECT_EQ(Codigos(sel), (QStringList{"act_usua", "Act_Esta"}));
        EXPECT_EQ(Codigos(datos), (QStringList{"COD_GRUT", "ACT_HORA", "NOTAS", "FOTO", "DtfNombre"}));
        // A double click moves the selection as the button does.
        datos->ClearSelection();
        datos->SetSelected(0, true);
        QTest::mouseDClick(datos->viewport(), Qt::LeftButton, {},
                           datos->visualItemRect(datos->item(0)).center());
        EXPECT_EQ(Codigos(sel), (QStringList{"act_usua", "Act_Esta", "COD_GRUT"}));
        EXPECT_EQ(sel->Items().ToQStringList(), (QStringList{"act_usua", "Act_Esta", "Grupo"}));
        // Moving back appends: the first order is not restored.
        sel->ClearSelection();
        sel->SetSelected(2, true);
        p->SpdBttnDisponerUno->click();
        EXPECT_EQ(Codigos(datos), (QStringList{"ACT_HORA", "NOTAS", "FOTO", "DtfNombre", "COD_GRUT"}));
        EXPECT_EQ(datos->Items().Strings(4), QStringLiteral("Grupo"));
        p->SpdBttnAsociaTodo->click();
        EXPECT_EQ(datos->Count(), 0);
        EXPECT_EQ(Codigos(sel), (QStringList{"act_usua", "Act_Esta", "ACT_HORA", "NOTAS", "FOTO", "DtfNombre",
                                             "COD_GRUT"}));
        p->SpdBttnDisponerTodo->click();
        EXPECT_EQ(sel->Count(), 0);
        EXPECT_EQ(datos->Count(), 7);
        p->BitBtn2->click();
    });
}

TEST_F(Picker, AceptarHandsTheChosenFieldsInOrderToTheExcelExporterWhichOpensTheBook) {
    TestAperturas escritorio;
    const QList<QUrl>& abiertos = escritorio.abiertos;
    const QString path = tmp.file(QStringLiteral("picker.xlsx"));
    dialogs.AnswerText(path);
    dialogs.AnswerButton(mrOk);
    ds.SetRecNo(2);
    Mostrar(false, QStringLiteral("C"), [&](TFrmExcelex* p) {
        p->LstCdgDatos->SetSelected(3, true); // DtfNombre
        p->SpdBttnAsociaUno->click();
        p->LstCdgDatos->SetSelected(0, true); // COD_GRUT
        p->SpdBttnAsociaUno->click();
        p->BitBtn1->click();
    });
    EXPECT_EQ(ds.RecNo(), 2) << "the dataset is where it was";
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Exportación terminada: 3 registros en \"%1\".").arg(path));
    ASSERT_EQ(abiertos.size(), 1);
    EXPECT_EQ(abiertos[0].toLocalFile(), path);
    const QJsonArray rows =
        RunPythonJson(QStringLiteral("import json,sys,openpyxl\n"
                                     "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                     "print(json.dumps([[c.value for c in r] for r in ws.iter_rows()]))"),
                      {path})
            .array();
    EXPECT_EQ(rows, (QJsonArray{QJsonArray{"DtfNombre", "Grupo"}, QJsonArray{"Grupo 1", 1},
                                QJsonArray{"Grupo 2", 2}, QJsonArray{"Grupo 3", 3}}));
}

TEST_F(Picker, AceptarHandsTheChosenDataFieldsToTheDatabaseExporter) {
    const QString path = tmp.file(QStringLiteral("picker.sqlite"));
    dialogs.AnswerText(path);
    dialogs.AnswerButton(mrOk);
    ds.SetName(QStringLiteral("QryNmTesal"));
    Mostrar(true, QStringLiteral("A"), [&](TFrmExcelex* p) {
        p->LstCdgDatos->SetSelected(1, true); // act_usua
        p->LstCdgDatos->SetSelected(0, true); // COD_GRUT
        p->SpdBttnAsociaUno->click();
        p->BitBtn1->click();
    });
    const QByteArray out =
        RunTool(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT * FROM QryNmTesal")});
    EXPECT_EQ(out, QByteArray("1|ADMIN\n2|ADMIN\n3|ADMIN\n"));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Exportación terminada: 3 registros en \"%1\".").arg(path));
}

TEST_F(Picker, AFileThatCannotBeMadeIsReportedInSpanishAndNothingIsSaidFinished) {
    QDir(tmp.path()).mkdir(QStringLiteral("cerrada"));
    QFile::setPermissions(tmp.file(QStringLiteral("cerrada")), QFile::ReadOwner | QFile::ExeOwner);
    struct Caso {
        bool access;
        QString archivo;
        QString motivo;
    } casos[] = {
        {false, tmp.file(QStringLiteral("no/existe.xlsx")),
         QStringLiteral("la carpeta %1 no existe").arg(tmp.file(QStringLiteral("no")))},
        {true, tmp.file(QStringLiteral("no/existe.sqlite")),
         QStringLiteral("la carpeta %1 no existe").arg(tmp.file(QStringLiteral("no")))},
        {false, tmp.file(QStringLiteral("cerrada/libro.xlsx")),
         QStringLiteral("no tiene permiso para escribir en la carpeta %1")
             .arg(tmp.file(QStringLiteral("cerrada")))},
    };
    for (const Caso& c : casos) {
        // A user every folder lets write (the administrator) has no closed folder to try.
        if (c.archivo.contains(QLatin1String("cerrada")) &&
            QFileInfo(tmp.file(QStringLiteral("cerrada"))).isWritable())
            continue;
        dialogs.ClearDialogs();
        dialogs.AnswerText(c.archivo);
        try {
            Mostrar(c.access, QStringLiteral("A"), [&](TFrmExcelex* p) {
                p->SpdBttnAsociaTodo->click();
                p->BitBtn1->click();
            });
            ADD_FAILURE() << "exported to " << c.archivo.toStdString();
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message,
                      QStringLiteral("No se pudo crear el archivo \"%1\": %2.").arg(c.archivo, c.motivo));
        }
        EXPECT_EQ(dialogs.Count(), 1) << "only the save dialog: no word of a finished export";
        EXPECT_FALSE(QFileInfo::exists(c.archivo));
    }
    QFile::setPermissions(tmp.file(QStringLiteral("cerrada")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(Picker, AceptarWithNothingChosenIsRefusedWithTheReason) {
    try {
        Mostrar(false, QStringLiteral("C"), [&](TFrmExcelex* p) { p->BitBtn1->click(); });
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("No ha seleccionado campos para exportar."));
    }
    EXPECT_EQ(dialogs.Count(), 0) << "nothing asked for a file";
}

} // namespace
