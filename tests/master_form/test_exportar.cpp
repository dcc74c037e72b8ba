// The master form's exports of a screen signed on at the demo database: the text file line by line, the XML
// data packet through Python's XML parser, Excel and the desktop database through the field picker (openpyxl
// and the sqlite3 client), the detail datasets, the screen's own select part with its structure and data
// queries, the print permission, and the refusals with their messages.
#include "MasterFormTestSupport.h"

#include "Buttons.h"
#include "DGnArbol.h"
#include "ExternalReaders.h"
#include "MListComponents.h"
#include "Menus.h"
#include "MsCodigo.h"
#include "Shell.h"
#include "UGnExcex.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const char* kMainSql = "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 ORDER BY COD_GRUT";

// The message of the failure, as the exception display would show it.
std::string Mensaje(const std::function<void()>& accion) {
    try {
        accion();
    } catch (const Exception& e) {
        return e.Message.toStdString();
    }
    return "<sin error>";
}

QJsonArray LeerLibro(const QString& path) {
    return RunPythonJson(QStringLiteral("import json,sys,openpyxl\n"
                                        "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                        "print(json.dumps([[c.value for c in r] for r in ws.iter_rows()]))"),
                         {path})
        .array();
}

class ExportarTest : public PantallaTest {
protected:
    void TearDown() override {
        delete gExportarConDetalle;
        gExportarConDetalle = nullptr;
        DtmGnArbol = nullptr;
        PantallaTest::TearDown();
    }
    // Signs on as the user, then puts every column of company 1's rows behind the screen's data source.
    void Entrar(const QString& usuario, const QString& clave,
                const QString& permisos = QStringLiteral("1CSSSSSSSSS"), TServidorDoble* doble = nullptr) {
        PrepararSesion(usuario, clave, permisos);
        Crear(doble);
        ASSERT_EQ(Textos(), "");
        principal = new XClientDataSet(forma);
        principal->SetName(QStringLiteral("QryNmTesal"));
        principal->SetRemoteServer(forma->DCOMCnction);
        principal->ProviderName = QStringLiteral("DtsPNmTesal");
        principal->XMainTable = QStringLiteral("NM_TESAL");
        principal->SetCommandText(QLatin1String(kMainSql));
        principal->Open();
        ASSERT_EQ(principal->RecordCount(), 11);
        principal->FieldByName(QStringLiteral("COD_GRUT"))
            ->SetDisplayLabel(QStringLiteral("Grupo de Trabajo"));
        forma->dtsFrm->SetDataSet(principal);
        dialogos.ClearDialogs();
        dialogos.AutoAcknowledge = false;
    }
    // Runs fn on the picker while it shows.
    // (The screen's own modal-begin handler lets messages through before the picker's loop runs, so the
    // picker is waited for rather than expected at the first turn of the loop.)
    void EnElSelector(const std::function<void(TFrmExcelex*)>& fn) {
        WhenModalOfClass<TFrmExcelex>([fn](TFrmExcelex* p) {
            EXPECT_EQ(FrmExcelex, p);
            fn(p);
        });
    }
    static QStringList Lineas(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QString texto = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(texto.isEmpty() || texto.endsWith(QLatin1String("\r\n")));
        QStringList l = texto.split(QStringLiteral("\r\n"));
        l.removeLast();
        return l;
    }

    TestTempDir tmp;
    XClientDataSet* principal = nullptr;
    TestAperturas escritorio;
};

TEST_F(ExportarTest, TextFileHasOneLinePerRecordWithoutTheAuditColumns) {
    Entrar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"));
    principal->SetRecNo(4);
    const QString path = tmp.file(QStringLiteral("parametros.txt"));
    dialogos.AnswerText(path);
    dialogos.AnswerButton(mrOk);
    forma->Texto1->Click();
    ASSERT_EQ(dialogos.Count(), 2);
    EXPECT_EQ(dialogos.Last().Text,
              QStringLiteral("Exportación terminada: 11 registros en \"%1\".").arg(path));
    const TDialogRequest pedido = dialogos.Dialogs().first();
    EXPECT_EQ(pedido.Kind, TDialogKind::SaveFile);
    EXPECT_EQ(pedido.Title, QStringLiteral("Mirelo - Exportar "));
    EXPECT_EQ(pedido.DefaultExt, QStringLiteral("txt"));
    EXPECT_EQ(pedido.Filter, QStringLiteral("Texto|*.txt"));
    EXPECT_EQ(principal->RecNo(), 4);
    EXPECT_FALSE(principal->ControlsDisabled());

    const QStringList lineas = Lineas(path);
    ASSERT_EQ(lineas.size(), 11);
    QStringList campos;
    for (TField* f : *principal->Fields())
        if (!f->FieldName().startsWith(QLatin1String("ACT_"))) campos << f->FieldName();
    int i = 0;
    for (principal->First(); !principal->Eof(); principal->Next(), ++i) {
        QStringList valores;
        for (const QString& c : campos)
            valores << principal->FieldByName(c)->AsString();
        EXPECT_EQ(lineas[i], valores.join(QLatin1Char('\t')));
    }
}

TEST_F(ExportarTest, TextValuesStayOnTheirLineAndAuditNamesInAnyCaseStayWithTheAuditors) {
    Entrar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"));
    TClientDataSet local;
    AddField(&local, ftString, QStringLiteral("NOMBRE"), 40);
    AddField(&local, ftFixedChar, QStringLiteral("act_usua"), 8);
    AddField(&local, ftInteger, QStringLiteral("CAS_CONT"))->SetVisible(false);
    AddField(&local, ftString, QStringLiteral("DtfCalculado"), 10, fkCalculated);
    local.CreateDataSet();
    local.AppendRecord(
        {Variant(QStringLiteral("Peña\tcon tab\r\ny línea")), Variant(QStringLiteral("ADMIN")), Variant(7)});
    local.AppendRecord({Null(), Variant(QStringLiteral("DIGITA")), Variant(8)});
    forma->dtsFrm->SetDataSet(&local);
    const QString path = tmp.file(QStringLiteral("local.txt"));
    forma->ExportarArchivo(1, path);
    // A hidden CAS_CONT is exported; an empty first field starts the line with a tab; UTF-8.
    EXPECT_EQ(Lineas(path), (QStringList{QStringLiteral("Peña con tab  y línea\t7"), QStringLiteral("\t8")}));
    gBoUsuarioAuditor = true;
    forma->ExportarArchivo(1, path);
    EXPECT_EQ(Lineas(path), (QStringList{QStringLiteral("Peña con tab  y línea\tADMIN\t7"),
                                         QStringLiteral("\tDIGITA\t8")}));
    // Any other kind does nothing; an empty dataset gives an empty file.
    forma->ExportarArchivo(3, tmp.file(QStringLiteral("nada.txt")));
    EXPECT_FALSE(QFile::exists(tmp.file(QStringLiteral("nada.txt"))));
    local.EmptyDataSet();
    forma->ExportarArchivo(1, path);
    EXPECT_EQ(QFile(path).size(), 0);
    forma->dtsFrm->SetDataSet(principal);
}

TEST_F(ExportarTest, AFailedTextExportLeavesTheOldFile) {
    Entrar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"));
    const QString path = tmp.file(QStringLiteral("anterior.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("anterior\r\n");
    }
    principal->Close();
    EXPECT_EQ(Mensaje([&] { forma->ExportarArchivo(1, path); }),
              std::string("No ha seleccionado registros para Exportar."));
    EXPECT_EQ(Mensaje([&] { forma->ExportarArchivo(2, path); }),
              std::string("No ha seleccionado registros para Exportar."));
    principal->Open();
    EXPECT_THROW(forma->ExportarArchivo(1, tmp.file(QStringLiteral("no/existe.txt"))), EFCreateError);
    EXPECT_THROW(forma->ExportarArchivo(2, tmp.file(QStringLiteral("no/existe.xml"))), EFCreateError);
    for (const char* archivo : {"no/existe.txt", "no/existe.xml"})
        EXPECT_EQ(Mensaje([&] {
                      forma->ExportarArchivo(QString::fromLatin1(archivo).endsWith("xml") ? 2 : 1,
                                             tmp.file(QString::fromLatin1(archivo)));
                  }),
                  QStringLiteral("No se pudo crear el archivo \"%1\": la carpeta %2 no existe.")
                      .arg(tmp.file(QString::fromLatin1(archivo)), tmp.file(QStringLiteral("no")))
                      .toStdString());
    EXPECT_EQ(Lineas(path), QStringList{QStringLiteral("anterior")});
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(ExportarTest, XmlPacketHasEveryColumnForEveryUser) {
    Entrar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"));
    const QString path = tmp.file(QStringLiteral("parametros.xml"));
    dialogos.AnswerText(path);
    dialogos.AnswerButton(mrOk);
    forma->MnuIExportXML->Click();
    EXPECT_EQ(dialogos.Dialogs().first().DefaultExt, QStringLiteral("xml"));
    EXPECT_EQ(dialogos.Dialogs().first().Filter, QStringLiteral("Archivos XML|*.xml"));
    EXPECT_EQ(dialogos.Last().Text,
              QStringLiteral("Exportación terminada: 11 registros en \"%1\".").arg(path));
    const QJsonObject doc =
        RunPythonJson(QStringLiteral("import json,sys,xml.etree.ElementTree as ET\n"
                                     "r=ET.parse(sys.argv[1]).getroot()\n"
                                     "f=[x.get('attrname') for x in r.iter('FIELD')]\n"
                                     "t={x.get('attrname'):x.get('fieldtype') for x in r.iter('FIELD')}\n"
                                     "rows=[dict(x.attrib) for x in r.iter('ROW')]\n"
                                     "print(json.dumps({'fields':f,'types':t,'rows':rows}))"),
                      {path})
            .object();
    QJsonArray esperados;
    for (TField* f : *principal->Fields())
        esperados << f->FieldName();
    EXPECT_EQ(doc.value("fields").toArray(), esperados);
    EXPECT_TRUE(esperados.contains(QStringLiteral("ACT_USUA")));
    EXPECT_EQ(doc.value("types").toObject().value("ACT_HORA").toString(), QStringLiteral("dateTime"));
    EXPECT_EQ(doc.value("types").toObject().value("COD_GRUT").toString(), QStringLiteral("i2"));
    const QJsonArray rows = doc.value("rows").toArray();
    ASSERT_EQ(rows.size(), 11);
    principal->First();
    EXPECT_EQ(rows[0].toObject().value("ACT_USUA").toString(),
              principal->FieldByName("ACT_USUA")->AsString());
    EXPECT_EQ(rows[0].toObject().value("COD_GRUT").toString(),
              principal->FieldByName("COD_GRUT")->AsString());
}

TEST_F(ExportarTest, WithoutPrintPermissionNothingLeavesTheScreen) {
    TServidorDoble doble(DemoDatabasePath());
    // The server's answer gives consult but not print.
    doble.ReescribirLogin = [](Variant& r, Variant& arreglo, QString&) {
        TVariantArray v = arreglo.Items();
        v[SignOnResult::Permissions] = Variant(QStringLiteral("1CSSSSNSSSS"));
        arreglo = VarArrayOf(v);
        (void)r;
    };
    Entrar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"), QStringLiteral("1CSSSSSSSSS"), &doble);
    EXPECT_FALSE(forma->SpExportaExcel->Enabled());
    EXPECT_FALSE(forma->spAccessExport->Enabled());
    EXPECT_FALSE(forma->Texto1->Enabled());
    EXPECT_FALSE(forma->MnuIExportXML->Enabled());
    // Reached some other way, the commands still refuse, silently.
    forma->Texto1Click(nullptr);
    forma->MnuIExportXMLClick(nullptr);
    forma->SpBExcelClick(nullptr);
    forma->spAccessExportClick(nullptr);
    EXPECT_EQ(dialogos.Count(), 0);
}

TEST_F(ExportarTest, ExcelAndTheDesktopDatabaseThroughThePicker) {
    Entrar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"));
    const QString libro = tmp.file(QStringLiteral("parametros.xlsx"));
    dialogos.AnswerText(libro);
    dialogos.AnswerButton(mrOk);
    EnElSelector([](TFrmExcelex* p) {
        EXPECT_EQ(p->Caption(), QStringLiteral("Mirelo QTV - Exportar Excel"));
        EXPECT_EQ(p->LstCdgDatos->IndiceDeCodigo(QStringLiteral("ACT_USUA")), -1);
        p->LstCdgDatos->SetSelected(p->LstCdgDatos->IndiceDeCodigo(QStringLiteral("COD_GRUT")), true);
        p->LstCdgDatos->SetSelected(p->LstCdgDatos->IndiceDeCodigo(QStringLiteral("VAL_SEHO")), true);
        p->SpdBttnAsociaUno->click();
        p->BitBtn1->click();
    });
    EXPECT_TRUE(forma->SpExportaExcel->Enabled());
    forma->SpBExcelClick(forma->SpExportaExcel);
    EXPECT_EQ(FrmExcelex, nullptr) << "the picker is freed";
    EXPECT_EQ(dialogos.Last().Text,
              QStringLiteral("Exportación terminada: 11 registros en \"%1\".").arg(libro));
    const QJsonArray rows = LeerLibro(libro);
    ASSERT_EQ(rows.size(), 12);
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{"Grupo de Trabajo", "VAL_SEHO"}));
    principal->First();
    EXPECT_EQ(rows[1].toArray()[0].toInt(), principal->FieldByName("COD_GRUT")->AsInteger());
    EXPECT_DOUBLE_EQ(rows[1].toArray()[1].toDouble(), principal->FieldByName("VAL_SEHO")->AsFloat());
    ASSERT_EQ(escritorio.abiertos.size(), 1);
    EXPECT_EQ(escritorio.abiertos[0].toLocalFile(), libro);

    const QString base = tmp.file(QStringLiteral("parametros.sqlite"));
    dialogos.AnswerText(base);
    dialogos.AnswerButton(mrOk);
    EnElSelector([](TFrmExcelex* p) {
        EXPECT_EQ(p->Caption(), QStringLiteral("Mirelo QTV - Exportar MS Access"));
        p->SpdBttnAsociaTodo->click();
        p->BitBtn1->click();
    });
    EXPECT_TRUE(forma->spAccessExport->Enabled());
    forma->spAccessExportClick(forma->spAccessExport);
    const QByteArray out = RunTool(QStringLiteral("sqlite3"),
                                   {base, QStringLiteral("SELECT count(*), sum(COD_GRUT) FROM NM_TESAL")});
    EXPECT_EQ(out, QByteArray("11|66\n"));
    EXPECT_EQ(dialogos.Last().Text,
              QStringLiteral("Exportación terminada: 11 registros en \"%1\".").arg(base));
}

TEST_F(ExportarTest, RefusalsOfTheExcelAndDesktopDatabaseExports) {
    Entrar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"));
    principal->Close();
    EXPECT_EQ(Mensaje([&] { forma->SpBExcelClick(nullptr); }),
              std::string("No ha seleccionado registros para Exportar."));
    EXPECT_EQ(Mensaje([&] { forma->spAccessExportClick(nullptr); }),
              std::string("No ha seleccionado registros para Exportar."));
    forma->dtsFrm->SetDataSet(nullptr);
    EXPECT_EQ(Mensaje([&] { forma->SpBExcelClick(nullptr); }),
              std::string("Debe establecer un dataset válido para exportar."));
    forma->dtsFrm->SetDataSet(principal);
    principal->Open();

    // Detail datasets: cancelling the choice ends silently; an item without its dataset is refused.
    gExportarConDetalle = new TMDatasetToExportList();
    gExportarConDetalle->Add(QStringLiteral("Sin dataset"), nullptr, QStringLiteral("SELECT 1"));
    dialogos.AnswerOption(-1);
    EXPECT_EQ(Mensaje([&] { forma->SpBExcelClick(nullptr); }), std::string("<sin error>"));
    EXPECT_EQ(dialogos.Last().Title, QStringLiteral("Exportar a Excel"));
    EXPECT_EQ(dialogos.Last().Options, (QStringList{"Exportación estándar", "Sin dataset"}));
    dialogos.AnswerOption(1);
    EXPECT_EQ(Mensaje([&] { forma->SpBExcelClick(nullptr); }),
              std::string("Debe establecer un dataset de detalle válido para exportar."));
    // The level names need the payroll-tree data module, which nothing here supplies.
    EXPECT_EQ(Mensaje([&] { forma->ExpExcelOnCalcFields(principal); }),
              std::string("El DataModule del Árbol de Nómina no ha sido asignado. Valide por favor."));
}

TEST_F(ExportarTest, ADetailDatasetTakesTheMainConditionsAndOrder) {
    Entrar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"));
    XClientDataSet grupos(forma);
    grupos.SetName(QStringLiteral("QryGrupos"));
    grupos.SetRemoteServer(forma->DCOMCnction);
    grupos.ProviderName = QStringLiteral("DtsPTemporal");
    int llamadas = 0;
    gExportarConDetalle = new TMDatasetToExportList();
    gExportarConDetalle->Add(
        QStringLiteral("Grupos de trabajo"), &grupos,
        QStringLiteral("SELECT COD_EMPR, COD_GRUT, NOM_GRUT FROM NM_GRUTR WHERE COD_GRUT > 6"),
        [&](TMDatasetToExportItem* item) {
            ++llamadas;
            EXPECT_EQ(item->Titulo, QStringLiteral("Grupos de trabajo"));
        });
    gStSqlExcel = QStringLiteral("SELECT COD_GRUT FROM NM_TESAL");
    dialogos.AnswerOption(1);
    const QString libro = tmp.file(QStringLiteral("grupos.xlsx"));
    dialogos.AnswerText(libro);
    dialogos.AnswerButton(mrOk);
    EnElSelector([](TFrmExcelex* p) {
        p->SpdBttnAsociaTodo->click();
        p->BitBtn1->click();
    });
    forma->SpBExcelClick(nullptr);
    EXPECT_EQ(llamadas, 1);
    // The detail's own WHERE makes the main one an AND; the main order follows.
    EXPECT_EQ(grupos.CommandText(),
              QStringLiteral("SELECT COD_EMPR, COD_GRUT, NOM_GRUT FROM NM_GRUTR WHERE COD_GRUT > 6"
                             "\r\nAND COD_EMPR = 1 \r\nORDER BY COD_GRUT"));
    // The select part goes back as it was, though the detail export went without it.
    EXPECT_EQ(gStSqlExcel, QStringLiteral("SELECT COD_GRUT FROM NM_TESAL"));
    const QJsonArray rows = LeerLibro(libro);
    ASSERT_EQ(rows.size(), 7); // groups 7 to 12
    EXPECT_EQ(rows[1].toArray()[1].toInt(), 7);
    EXPECT_EQ(rows[6].toArray()[1].toInt(), 12);
    gStSqlExcel.clear();
}

TEST_F(ExportarTest, TheScreensOwnSelectRunsAStructureQueryThenADataQuery) {
    Entrar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"));
    // Only the empty-result marker goes from the data query: the same letters inside a literal are data.
    principal->Close();
    principal->SetCommandText(QStringLiteral(
        "SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 AND ACT_USUA <> 'x and 1=0' ORDER BY COD_GRUT"));
    principal->Open();
    ASSERT_EQ(principal->RecordCount(), 11);
    principal->FieldByName(QStringLiteral("COD_GRUT"))->SetDisplayLabel(QStringLiteral("Grupo de Trabajo"));
    principal->FieldByName(QStringLiteral("POR_SALA"))->SetDisplayLabel(QStringLiteral("% Salarial"));
    static_cast<TFloatField*>(principal->FieldByName(QStringLiteral("POR_SALA")))->DisplayFormat =
        QStringLiteral("0.00");
    gStSqlExcel = QStringLiteral("SELECT COD_GRUT, POR_SALA, ACT_USUA FROM NM_TESAL");
    const QString libro = tmp.file(QStringLiteral("propio.xlsx"));
    dialogos.AnswerText(libro);
    dialogos.AnswerButton(mrOk);
    QStringList ofrecidos;
    EnElSelector([&](TFrmExcelex* p) {
        ofrecidos = p->LstCdgDatos->Items().ToQStringList();
        p->SpdBttnAsociaTodo->click();
        p->BitBtn1->click();
    });
    forma->SpBExcelClick(nullptr);
    // The export dataset takes the main fields' labels; the audit column is not offered to this user.
    EXPECT_EQ(ofrecidos, (QStringList{"Grupo de Trabajo", "% Salarial"}));
    EXPECT_EQ(forma->CdsTmpExpExcel->Name(), QStringLiteral("MNmTesal"));
    EXPECT_FALSE(forma->CdsTmpExpExcel->Active());
    EXPECT_EQ(
        forma->CdsTmpExpExcel->CommandText(),
        QStringLiteral("SELECT COD_GRUT, POR_SALA, ACT_USUA FROM NM_TESAL WHERE COD_EMPR = 1 AND ACT_USUA <> "
                       "'x and 1=0'\r\n  ORDER BY COD_GRUT"));
    EXPECT_EQ(gStSqlExcel, QStringLiteral("SELECT COD_GRUT, POR_SALA, ACT_USUA FROM NM_TESAL"));
    const QJsonArray rows = LeerLibro(libro);
    ASSERT_EQ(rows.size(), 12);
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{"Grupo de Trabajo", "% Salarial"}));

    principal->Close();
    principal->SetCommandText(QLatin1String(kMainSql));
    principal->Open();

    // Its failures come behind the export's own words, and leave the select part as it was.
    struct TCase {
        const char* Sql;
        const char* Message;
    } cases[] = {
        {"SELECT COD_GRUT, POR_SALA + 1 AS OTRO FROM NM_TESAL",
         "Error al Exportar a Excel: La estructura de Dataset de exportación no es igual al Dataset "
         "principal. Valide por favor."},
        {"SELECT BMP_REPO, COD_EMPR, COD_GRUT FROM (SELECT E.BMP_REPO, T.COD_EMPR, T.COD_GRUT FROM GN_EMPRE "
         "E "
         "JOIN NM_TESAL T ON T.COD_EMPR = E.COD_EMPR) X",
         "Error al Exportar a Excel: La consulta tiene campos Binarios los cuales no pueden ser exportados a "
         "MS Excel.\rValide por favor."},
    };
    for (const TCase& c : cases) {
        gStSqlExcel = QLatin1String(c.Sql);
        EXPECT_EQ(Mensaje([&] { forma->SpBExcelClick(nullptr); }), std::string(c.Message));
        EXPECT_EQ(gStSqlExcel, QLatin1String(c.Sql));
        EXPECT_FALSE(forma->CdsTmpExpExcel->Active());
        EXPECT_EQ(FrmExcelex, nullptr);
    }
    // A select part whose rows the main conditions do not reach.
    gStSqlExcel = QStringLiteral(
        "SELECT COD_EMPR, COD_GRUT FROM (SELECT COD_EMPR, COD_GRUT FROM NM_TESAL WHERE COD_GRUT > 100) T");
    EXPECT_EQ(Mensaje([&] { forma->SpBExcelClick(nullptr); }),
              std::string("Error al Exportar a Excel: No se han encontrado registros para exportar."));
    gStSqlExcel.clear();
}

TEST_F(ExportarTest, TheLevelNamesComeFromThePayrollTreeWhenOneIsGiven) {
    Entrar(QStringLiteral("ADMIN"), QStringLiteral("Admin.2025"));
    TDtmGnArbol arbol;
    DtmGnArbol = &arbol;
    TClientDataSet filas;
    for (int n = 1; n <= 7; ++n)
        AddField(&filas, ftSmallint, QStringLiteral("COD_NIV%1").arg(n));
    AddField(&filas, ftInteger, QStringLiteral("RMT_NIVE"));
    for (int n = 1; n <= 7; ++n)
        AddField(&filas, ftString, QStringLiteral("DtfNmbNiv%1").arg(n), 90, fkCalculated);
    AddField(&filas, ftString, QStringLiteral("DtfCodNiveles"), 20, fkCalculated);
    filas.OnCalcFields = [this](TDataSet* d) { forma->ExpExcelOnCalcFields(d); };
    Application->Tag = 1;
    filas.CreateDataSet();
    filas.AppendRecord({Variant(short(1)), Variant(short(12)), Variant(short(3)), Variant(short(0)),
                        Variant(short(0)), Variant(short(0)), Variant(short(0)), Variant(6)});
    filas.First();
    EXPECT_EQ(filas.FieldByName(QStringLiteral("DtfNmbNiv3"))->AsString(), QStringLiteral("Gestión Humana"));
    EXPECT_EQ(filas.FieldByName(QStringLiteral("DtfCodNiveles"))->AsString(),
              QStringLiteral("120030000000000"));
}

} // namespace
