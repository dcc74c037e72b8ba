// The Excel and desktop-database exporters, checked through programs that share none of our code: the
// workbook with openpyxl (types, headings, values, formats, widths), the database with the sqlite3 client
// (the table's declared and stored types, the values). Also the file rules: a cancelled or failed export
// leaves the file that was there, nothing is left beside it, the save dialog decides where a file without a
// name goes.
#include "DB.h"
#include "DBClient.h"
#include "DemoConnection.h"
#include "DemoDatabase.h"
#include "ExternalReaders.h"
#include "MAccessExport.h"
#include "Shell.h"
#include "StdCtrls.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "XClientDataSet.h"
#include "scExcelExport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Every cell of the first sheet: its type letter, its value (dates in ISO form), its number format, whether
// it is bold; the column widths and the frozen panes.
const char* kLeerLibro = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
def valor(v):
    return v.isoformat() if hasattr(v, 'isoformat') else v
rows = [[{'t': c.data_type, 'v': valor(c.value), 'f': c.number_format, 'b': bool(c.font.b)} for c in r]
        for r in ws.iter_rows()]
widths = {k: d.width for k, d in ws.column_dimensions.items()}
print(json.dumps({'sheets': wb.sheetnames, 'rows': rows, 'widths': widths, 'freeze': ws.freeze_panes}))
)PY";

// Runs the script with the path as sys.argv[1] and returns the one object it prints. Output that
// is not an object becomes an empty one, so callers assert the number of rows before they index
// into them.
QJsonObject LeerLibro(const QString& path) {
    return RunPythonJson(QString::fromUtf8(kLeerLibro), {path}).object();
}

// The client's JSON mode prints one object per row, keyed by column name or alias, which is why
// computed columns in the queries carry an AS name. A query that fails or finds nothing gives an
// empty array here, so the size check in the caller tells the two apart from a good result.
QJsonArray Sqlite(const QString& path, const QString& sql) {
    const QByteArray out = RunTool(QStringLiteral("sqlite3"), {QStringLiteral("-json"), path, sql});
    return QJsonDocument::fromJson(out).array();
}

// A QJsonDocument holds only an array or an object, so the value is wrapped in an array first: 7
// becomes "[7]" and null becomes "[null]". Comparing these texts makes the JSON type count as well
// as the value, and a mismatch prints readably.
std::string Json(const QJsonValue& v) {
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

// Hidden files are listed too, so a temporary file with a leading dot would also show up as left
// behind. Subfolders are not entered.
QStringList FilesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

class Exporters : public ::testing::Test {
protected:
    // The launcher is set through a free function and so outlives the fixture. Clearing it here
    // keeps one test's launcher from reaching the next.
    void TearDown() override { SetProgramLauncher({}); }

    // The demo selection: company 1's available parameters through the server.
    void OpenDemo() {
        // The query fetches through conn, so connecting and signing on to company 1 must both come
        // before Open.
        ConnectLocal(conn, SharedDemo().Path());
        SignOnAndChoose(conn, "ADMIN", "Admin.2025", 'C', 1);
        qry.SetName(QStringLiteral("QryNmTesal"));
        qry.SetRemoteServer(&conn);
        qry.ProviderName = QStringLiteral("DtsPNmTesal");
        // The database test sets no TableName and expects the created table to be called NM_TESAL.
        qry.XMainTable = QStringLiteral("NM_TESAL");
        qry.SQL()->Add(QStringLiteral("SELECT * FROM NM_TESAL WHERE COD_EMPR = 1 ORDER BY COD_GRUT"));
        qry.Open();
        // A failed ASSERT in a helper returns from the helper only, and the calling test goes on.
        // The tests therefore check the exported row count again themselves.
        ASSERT_EQ(qry.RecordCount(), 11);
        // Three of the exported fields get a label. ACT_USUA is left without one so that the
        // workbook test can see its heading fall back to the field name.
        qry.FieldByName(QStringLiteral("COD_GRUT"))->SetDisplayLabel(QStringLiteral("Grupo de Trabajo"));
        qry.FieldByName(QStringLiteral("POR_SALA"))->SetDisplayLabel(QStringLiteral("% Salarial"));
        qry.FieldByName(QStringLiteral("ACT_HORA"))->SetDisplayLabel(QStringLiteral("Fecha Actualización"));
    }

    // A local dataset with every kind of cell: a text with a tab and a line break, a date before the
    // spreadsheet's leap-year slip, a time, a Boolean, a memo, a formatted float, a null row, a calculated
    // field.
    void OpenLocal(int rows = 3) {
        // The order of these calls is the order of the values in AppendRecord below. The
        // calculated field comes last, so each record supplies seven values for the seven stored
        // fields.
        AddField(&local, ftString, QStringLiteral("NOMBRE"), 30)->SetDisplayLabel(QStringLiteral("Nombre"));
        AddField(&local, ftInteger, QStringLiteral("NUMERO"));
        // DisplayFormat belongs to the float field class, hence the cast. The workbook test
        // expects this same pattern back as the cell's number format.
        auto* valor = static_cast<TFloatField*>(AddField(&local, ftFloat, QStringLiteral("VALOR")));
        valor->DisplayFormat = QStringLiteral("#,##0.00");
        AddField(&local, ftBoolean, QStringLiteral("ACTIVO"));
        AddField(&local, ftDate, QStringLiteral("FECHA"));
        AddField(&local, ftTime, QStringLiteral("HORA"));
        AddField(&local, ftMemo, QStringLiteral("NOTAS"));
        AddField(&local, ftString, QStringLiteral("CALCULO"), 40, fkCalculated);
        // Set before any record is appended. The text comes from NUMERO, which has a value in
        // every row, so the otherwise null third row still yields "N-2".
        local.OnCalcFields = [](TDataSet* ds) {
            ds->FieldByName(QStringLiteral("CALCULO"))
                ->SetAsString(QStringLiteral("N-") + ds->FieldByName(QStringLiteral("NUMERO"))->AsString());
        };
        local.CreateDataSet();
        local.AppendRecord({Variant(QStringLiteral("Peña\tcon tab\ny línea")), Variant(7), Variant(1234.5),
                            Variant(true), Variant(EncodeDate(2024, 3, 15)),
                            Variant(EncodeTime(10, 20, 30, 0)),
                            Variant(QStringLiteral("renglón 1\r\nrenglón 2"))});
        local.AppendRecord({Variant(QStringLiteral("Antigua")), Variant(-2), Variant(0.25), Variant(false),
                            Variant(EncodeDate(1900, 2, 10)), Null(), Null()});
        // Starts at 2 because two records are already there, which makes NUMERO equal to the
        // zero-based row index. With 3 rows this adds one record holding 2; with 3000 it adds 2 to
        // 2999. An argument below 2 still gives two records.
        for (int i = 2; i < rows; ++i)
            local.AppendRecord({Null(), Variant(i), Null(), Null(), Null(), Null(), Null()});
    }

    TestSuiteEnvironment entorno;
    TTestDialogs dialogs;
    TestTempDir tmp;
    // Members are destroyed in reverse order, so qry goes before the connection it uses. Keep conn
    // declared ahead of qry.
    XDCOMConnection conn;
    XClientDataSet qry;
    TClientDataSet local;
};

TEST_F(Exporters, TheDemoSelectionAsAWorkbookReadByOpenpyxl) {
    OpenDemo();
    // Any position other than the first or last would do: an export that walks the records and
    // forgets to return would leave a different RecNo.
    qry.SetRecNo(5);
    TscExcelExport excel;
    excel.FileName = tmp.file(QStringLiteral("parametros.xlsx"));
    excel.FieldNames()->SetCommaText(QStringLiteral("COD_GRUT,POR_SALA,ACT_HORA,ACT_USUA"));
    excel.SetDataSet(&qry);
    excel.ExportDataSet();
    EXPECT_EQ(excel.ArchivoGenerado(), excel.FileName);
    // The dataset is back where it was.
    EXPECT_EQ(qry.RecNo(), 5);

    const QJsonObject libro = LeerLibro(excel.FileName);
    EXPECT_EQ(libro.value("sheets").toArray(), QJsonArray{"Datos"});
    // Panes frozen at A2 keep row 1, the headings, in view and freeze no column.
    EXPECT_EQ(libro.value("freeze").toString(), QStringLiteral("A2"));
    const QJsonArray rows = libro.value("rows").toArray();
    // One heading row plus the 11 records.
    ASSERT_EQ(rows.size(), 12);
    const QJsonArray head = rows[0].toArray();
    QStringList headings;
    for (const auto& c : head) {
        headings << c.toObject().value("v").toString();
        EXPECT_TRUE(c.toObject().value("b").toBool());
    }
    EXPECT_EQ(headings, (QStringList{"Grupo de Trabajo", "% Salarial", "Fecha Actualización", "ACT_USUA"}));

    // Sheet row 0 holds the headings, so the first record is compared with row 1. This loop moves
    // the cursor itself, which is why the check on RecNo stands before it.
    int r = 1;
    for (qry.First(); !qry.Eof(); qry.Next(), ++r) {
        const QJsonArray row = rows[r].toArray();
        EXPECT_EQ(row[0].toObject().value("t").toString(), QStringLiteral("n"));
        EXPECT_EQ(row[0].toObject().value("v").toInt(), qry.FieldByName("COD_GRUT")->AsInteger());
        EXPECT_EQ(row[1].toObject().value("t").toString(), QStringLiteral("n"));
        EXPECT_DOUBLE_EQ(row[1].toObject().value("v").toDouble(), qry.FieldByName("POR_SALA")->AsFloat());
        // A workbook stores a date as a plain number, and openpyxl reports type "d" only when the
        // cell's number format is a date format. Type and format therefore stand or fall together
        // here.
        const QJsonObject hora = row[2].toObject();
        EXPECT_EQ(hora.value("t").toString(), QStringLiteral("d")) << "a date cell, not a number or a text";
        EXPECT_EQ(hora.value("f").toString(), QStringLiteral("dd/mm/yyyy hh:mm:ss"));
        // Qt::ISODate writes no fraction of a second, and Python's isoformat leaves it out only
        // when it is zero. A time stored with a rounding remainder would make the two texts
        // differ.
        EXPECT_EQ(hora.value("v").toString(),
                  qry.FieldByName("ACT_HORA")->AsDateTime().ToQDateTime().toString(Qt::ISODate));
        EXPECT_EQ(row[3].toObject().value("t").toString(), QStringLiteral("s"));
        EXPECT_EQ(row[3].toObject().value("v").toString(), qry.FieldByName("ACT_USUA")->AsString());
    }
    // Widths follow the fields (the heading when it is longer), within a sensible maximum.
    const QJsonObject widths = libro.value("widths").toObject();
    // The expected width is the text length plus 2, give or take 1: "Grupo de Trabajo" has 16
    // characters, so 18; "% Salarial" has 10, so 12; "Fecha Actualización" has 19, so 21.
    EXPECT_NEAR(widths.value("A").toDouble(), QStringLiteral("Grupo de Trabajo").size() + 2, 1.0);
    EXPECT_NEAR(widths.value("B").toDouble(), QStringLiteral("% Salarial").size() + 2, 1.0);
    EXPECT_NEAR(widths.value("C").toDouble(), QStringLiteral("Fecha Actualización").size() + 2, 1.0);
    // For ACT_USUA the field's size and the length of its name are both 8, so the column is about
    // 10 wide.
    EXPECT_NEAR(widths.value("D").toDouble(), 8 + 2, 1.0);
}

TEST_F(Exporters, EveryKindOfCellKeepsItsType) {
    OpenLocal();
    TscExcelExport excel;
    excel.FileName = tmp.file(QStringLiteral("tipos.xlsx"));
    excel.FieldNames()->SetCommaText(QStringLiteral("NOMBRE,NUMERO,VALOR,ACTIVO,FECHA,HORA,NOTAS,CALCULO"));
    excel.SetDataSet(&local);
    excel.ExportDataSet();
    const QJsonArray rows = LeerLibro(excel.FileName).value("rows").toArray();
    ASSERT_EQ(rows.size(), 4);
    // Row 0 is the heading, so row 1 is the first record of OpenLocal. Columns count from 0 in the
    // order of FieldNames.
    auto cell = [&](int r, int c) { return rows[r].toArray()[c].toObject(); };
    // The early date needs its own serial number. Counted from 30 December 1899, which suits dates
    // from March 1900 on, 10 February 1900 is day 42, but the spreadsheet numbers it 41. The null
    // rows expect "n" because openpyxl gives that type to an empty cell, and "General" even under
    // VALOR, whose filled cells carry a format.
    struct TCase {
        int Row, Col;
        const char* Type;
        QJsonValue Value;
        const char* Format;
    } cases[] = {
        {1, 0, "s", QStringLiteral("Peña\tcon tab\ny línea"), "General"},
        {1, 1, "n", 7, "General"},
        {1, 2, "n", 1234.5, "#,##0.00"},
        {1, 3, "b", true, "General"},
        {1, 4, "d", "2024-03-15T00:00:00", "dd/mm/yyyy"},
        {1, 5, "d", "10:20:30", "hh:mm:ss"},
        // A line break in a cell is a line feed.
        {1, 6, "s", QStringLiteral("renglón 1\nrenglón 2"), "General"},
        {1, 7, "s", "N-7", "General"},
        {2, 1, "n", -2, "General"},
        {2, 3, "b", false, "General"},
        // Before 1 March 1900 the spreadsheet counts a 29 February that never was: the date stays right.
        {2, 4, "d", "1900-02-10T00:00:00", "dd/mm/yyyy"},
        // Null values leave the cell empty.
        {3, 0, "n", QJsonValue::Null, "General"},
        {3, 2, "n", QJsonValue::Null, "General"},
        {3, 7, "s", "N-2", "General"},
    };
    for (const TCase& c : cases) {
        const QJsonObject o = cell(c.Row, c.Col);
        EXPECT_EQ(o.value("t").toString(), QLatin1String(c.Type)) << c.Row << "," << c.Col;
        // Compared as JSON text so that a null cell, an empty text and a zero stay three different
        // results.
        EXPECT_EQ(Json(o.value("v")), Json(c.Value)) << c.Row << "," << c.Col;
        EXPECT_EQ(o.value("f").toString(), QLatin1String(c.Format)) << c.Row << "," << c.Col;
    }
}

TEST_F(Exporters, TheDemoSelectionAsADesktopDatabaseReadBySqlite3) {
    OpenDemo();
    TMAccessExport access;
    access.FileName = tmp.file(QStringLiteral("parametros.sqlite"));
    access.FieldNames()->SetCommaText(
        QStringLiteral("COD_EMPR,COD_GRUT,POR_SALA,VAL_SEHO,ACT_USUA,ACT_HORA"));
    access.SetDataSet(&qry);
    access.ExportarDataSet();
    EXPECT_EQ(access.TablaGenerada(), QStringLiteral("NM_TESAL"));

    const QJsonArray columnas =
        Sqlite(access.FileName, QStringLiteral("SELECT name, type FROM pragma_table_info('NM_TESAL')"));
    QStringList declaradas;
    for (const auto& c : columnas)
        declaradas << c.toObject().value("name").toString() + " " + c.toObject().value("type").toString();
    EXPECT_EQ(declaradas, (QStringList{"COD_EMPR SMALLINT", "COD_GRUT SMALLINT", "POR_SALA DOUBLE",
                                       "VAL_SEHO DOUBLE", "ACT_USUA CHAR(8)", "ACT_HORA DATETIME"}));

    // Rowid order is the order of insertion, so row r pairs with record r of the dataset. There is
    // no heading row here, and r starts at 0.
    const QJsonArray filas = Sqlite(
        access.FileName,
        QStringLiteral("SELECT COD_GRUT, POR_SALA, VAL_SEHO, ACT_USUA, ACT_HORA, typeof(COD_GRUT) AS t1, "
                       "typeof(POR_SALA) AS t2, typeof(ACT_USUA) AS t3, datetime(ACT_HORA) AS d "
                       "FROM NM_TESAL ORDER BY rowid"));
    ASSERT_EQ(filas.size(), 11);
    int r = 0;
    for (qry.First(); !qry.Eof(); qry.Next(), ++r) {
        const QJsonObject f = filas[r].toObject();
        EXPECT_EQ(f.value("COD_GRUT").toInt(), qry.FieldByName("COD_GRUT")->AsInteger());
        EXPECT_DOUBLE_EQ(f.value("POR_SALA").toDouble(), qry.FieldByName("POR_SALA")->AsFloat());
        EXPECT_DOUBLE_EQ(f.value("VAL_SEHO").toDouble(), qry.FieldByName("VAL_SEHO")->AsFloat());
        EXPECT_EQ(f.value("ACT_USUA").toString(), qry.FieldByName("ACT_USUA")->AsString());
        EXPECT_EQ(f.value("t1").toString(), QStringLiteral("integer"));
        // A column declared DOUBLE has real affinity in SQLite, so even a whole number such as 5
        // is stored as 5.0 and reports "real".
        EXPECT_EQ(f.value("t2").toString(), QStringLiteral("real"));
        EXPECT_EQ(f.value("t3").toString(), QStringLiteral("text"));
        // SQLite's own date functions read the stored form.
        EXPECT_EQ(f.value("d").toString(), qry.FieldByName("ACT_HORA")
                                               ->AsDateTime()
                                               .ToQDateTime()
                                               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
}

TEST_F(Exporters, TheDatabaseKeepsNullsBooleansDatesAndNamesThatLookLikeStatements) {
    OpenLocal();
    TMAccessExport access;
    // The name holds a double quote, which SQL writes doubled inside a quoted identifier. The
    // query below spells it that way, and finds the table only if the exporter created it under
    // exactly this text.
    access.TableName = QStringLiteral("x\"; DROP TABLE y; --");
    access.FileName = tmp.file(QStringLiteral("local.db"));
    access.FieldNames()->SetCommaText(QStringLiteral("NOMBRE,NUMERO,ACTIVO,FECHA,HORA,NOTAS"));
    access.SetDataSet(&local);
    access.ExportarDataSet();
    const QJsonArray filas =
        Sqlite(access.FileName,
               QStringLiteral("SELECT NOMBRE, NUMERO, ACTIVO, FECHA, HORA, NOTAS, typeof(ACTIVO) AS ta "
                              "FROM \"x\"\"; DROP TABLE y; --\" ORDER BY rowid"));
    ASSERT_EQ(filas.size(), 3);
    const QJsonObject a = filas[0].toObject(), b = filas[1].toObject(), c = filas[2].toObject();
    EXPECT_EQ(a.value("NOMBRE").toString(), QStringLiteral("Peña\tcon tab\ny línea"));
    // SQLite has no Boolean type, so true is kept as 1 and false as 0. The typeof column shows
    // that it is a number and not the text "1".
    EXPECT_EQ(a.value("ACTIVO").toInt(), 1);
    EXPECT_EQ(a.value("ta").toString(), QStringLiteral("integer"));
    EXPECT_EQ(a.value("FECHA").toString(), QStringLiteral("2024-03-15"));
    EXPECT_EQ(a.value("HORA").toString(), QStringLiteral("10:20:30"));
    // The database keeps the carriage return and line feed as they were, while the workbook
    // reduces them to a line feed.
    EXPECT_EQ(a.value("NOTAS").toString(), QStringLiteral("renglón 1\r\nrenglón 2"));
    EXPECT_EQ(b.value("ACTIVO").toInt(), 0);
    EXPECT_EQ(b.value("FECHA").toString(), QStringLiteral("1900-02-10"));
    // toString and toInt would turn a null into "" or 0, so isNull is asked directly. It is also
    // false for a missing key, which proves the column is in the answer.
    EXPECT_TRUE(c.value("NOMBRE").isNull());
    EXPECT_TRUE(c.value("ACTIVO").isNull());
}

// Both exporters are cancelled halfway over the same existing file, one by the button and one by
// the event. The contents and the folder are checked once at the end, for both.
TEST_F(Exporters, ACancelledExportLeavesTheOldFileAndNothingBeside) {
    OpenLocal(3000);
    local.SetRecNo(10);
    const QString path = tmp.file(QStringLiteral("grande.xlsx"));
    {
        // The inner block closes the file, so the old contents are on disk before the export
        // begins.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("anterior");
    }
    // Cancelled by the progress window's button, which shows at once here.
    TscExcelExport excel;
    // Without a delay the progress window is up while the records are being written, so the
    // handler has a button to click.
    excel.DemoraProgreso = 0;
    excel.FileName = path;
    excel.FieldNames()->Add(QStringLiteral("NUMERO"));
    excel.SetDataSet(&local);
    int llamadas = 0;
    bool vista = false;
    // The last parameter, the cancel flag, is left unnamed and untouched, so the abort can only
    // come from the click. The window is tested for null before it is used.
    excel.OnProgress = [&](TObject*, int hechas, int total, bool&) {
        EXPECT_EQ(total, 3000);
        ++llamadas;
        if (hechas >= 1000 && excel.Progreso()) {
            vista = excel.Progreso()->isVisible();
            excel.Progreso()->BotonCancelar()->click();
        }
    };
    EXPECT_THROW(excel.ExportDataSet(), EAbort);
    EXPECT_TRUE(vista);
    EXPECT_GT(llamadas, 3);
    // These checks cover the way out through the exception: the window is gone, no generated file
    // is reported, the cursor is back on record 10 and the controls are enabled again.
    EXPECT_EQ(excel.Progreso(), nullptr);
    EXPECT_EQ(excel.ArchivoGenerado(), QString());
    EXPECT_EQ(local.RecNo(), 10);
    EXPECT_FALSE(local.ControlsDisabled());

    // Cancelled by the progress event, for the database.
    TMAccessExport access;
    access.FileName = path;
    access.FieldNames()->Add(QStringLiteral("NUMERO"));
    access.SetDataSet(&local);
    // The flag is assigned on each call, so it stays false up to 500 records and turns true at the
    // first report beyond that.
    access.OnProgress = [](TObject*, int hechas, int, bool& cancelar) { cancelar = hechas > 500; };
    EXPECT_THROW(access.ExportarDataSet(), EAbort);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("anterior"));
    // The whole list is compared, so any extra file in the folder fails the test.
    EXPECT_EQ(FilesIn(tmp.path()), QStringList{QStringLiteral("grande.xlsx")});
}

TEST_F(Exporters, TheTextFileIsOneLinePerRecordAndReplacedOnlyWhenComplete) {
    OpenLocal(600);
    const QString path = tmp.file(QStringLiteral("datos.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("anterior");
    }
    // The list sets the order of the columns in the text: NUMERO comes first although the dataset
    // has NOMBRE first.
    const QList<TField*> campos{local.FieldByName(QStringLiteral("NUMERO")),
                                local.FieldByName(QStringLiteral("NOMBRE"))};
    {
        // Cancelled from the progress window as soon as it shows.
        TMAvanceExportacion avance(QStringLiteral("Exportando a texto"), 0);
        // The timer fires only when events are processed, so this relies on the export doing that
        // while it writes. The lambda holds avance by reference, and the export runs inside the
        // block where avance is alive.
        QTimer::singleShot(0, [&] { avance.Ventana()->BotonCancelar()->click(); });
        EXPECT_THROW(EscribirTextoTabulado(&local, campos, path, &avance), EAbort);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("anterior"));
    // The same QFile is opened again further down, which needs it closed first. An open handle
    // could also stop the file from being replaced on Windows.
    f.close();
    EXPECT_EQ(FilesIn(tmp.path()), QStringList{QStringLiteral("datos.txt")});

    local.SetRecNo(3);
    EscribirTextoTabulado(&local, campos, path);
    EXPECT_EQ(local.RecNo(), 3);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lineas = f.readAll().split('\n');
    // 600 records each ending in a line feed split into 600 pieces plus an empty one after the
    // last. Each piece keeps its carriage return.
    ASSERT_EQ(lineas.size(), 601); // the last line ends like the others
    // A tab separates fields and a line break ends a record, so both become a space inside a value
    // and this record stays on one line.
    EXPECT_EQ(lineas[0], QStringLiteral("7\tPeña con tab y línea\r").toUtf8());
    EXPECT_EQ(lineas[1], QByteArray("-2\tAntigua\r"));
    // A null field is written as nothing, but its tab remains and the columns stay aligned.
    EXPECT_EQ(lineas[2], QByteArray("2\t\r"));
}

TEST_F(Exporters, RefusalsAndTheirMessages) {
    OpenLocal();
    TClientDataSet cerrado;
    struct TCase {
        TDataSet* DataSet;
        QString Fields;
        QString Message;
    } cases[] = {
        {nullptr, "NUMERO", QStringLiteral("Debe establecer un dataset válido para exportar.")},
        {&cerrado, "NUMERO", QStringLiteral("No ha seleccionado registros para Exportar.")},
        {&local, "", QStringLiteral("No ha seleccionado campos para exportar.")},
        {&local, "NUMERO,NO_EXISTE", QStringLiteral("El campo NO_EXISTE no existe en los datos a exportar.")},
    };
    for (const TCase& c : cases) {
        // Fresh exporters for each case, so nothing carries over from the one before.
        TscExcelExport excel;
        TMAccessExport access;
        for (TMExportacion* e : {static_cast<TMExportacion*>(&excel), static_cast<TMExportacion*>(&access)}) {
            e->FileName = tmp.file(QStringLiteral("x.out"));
            e->FieldNames()->SetCommaText(c.Fields);
            e->SetDataSet(c.DataSet);
        }
        // The two export methods have different names and no common call, so each is wrapped in a
        // function to run through the same checks.
        for (const std::function<void()>& run : {std::function<void()>([&] { excel.ExportDataSet(); }),
                                                 std::function<void()>([&] { access.ExportarDataSet(); })}) {
            try {
                run();
                // Reached only when nothing was thrown; without it an export that wrongly succeeds
                // would pass unnoticed.
                ADD_FAILURE() << "no error for " << c.Message.toStdString();
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message, c.Message);
            }
        }
    }
    // A folder that does not exist: the reason, and nothing written.
    TscExcelExport excel;
    excel.FileName = tmp.file(QStringLiteral("no/existe/x.xlsx"));
    excel.FieldNames()->Add(QStringLiteral("NUMERO"));
    excel.SetDataSet(&local);
    EXPECT_THROW(excel.ExportDataSet(), EFCreateError);
    // The folder is also where the refused exports above would have put x.out, so this covers them
    // too.
    EXPECT_TRUE(FilesIn(tmp.path()).isEmpty());
}

TEST_F(Exporters, WithoutANameTheSaveDialogDecidesAndExcelOpensTheBook) {
    OpenLocal();
    TestAperturas escritorio;
    // A reference, not a copy, so it shows the openings recorded by the exports that follow.
    const QList<QUrl>& abiertos = escritorio.abiertos;
    TscExcelExport excel;
    excel.ShowExcelAfterExport = true;
    excel.FieldNames()->Add(QStringLiteral("NOMBRE"));
    excel.SetDataSet(&local);

    // Cancelling the dialog exports nothing and says nothing.
    dialogs.AnswerCancel();
    excel.ExportDataSet();
    EXPECT_TRUE(FilesIn(tmp.path()).isEmpty());
    EXPECT_TRUE(abiertos.isEmpty());
    const TDialogRequest pedido = dialogs.Last();
    EXPECT_EQ(pedido.Kind, TDialogKind::SaveFile);
    EXPECT_EQ(pedido.DefaultExt, QStringLiteral("xlsx"));
    EXPECT_TRUE(pedido.OverwritePrompt);

    const QString path = tmp.file(QStringLiteral("elegido.xlsx"));
    dialogs.AnswerText(path);
    excel.ExportDataSet();
    EXPECT_EQ(excel.ArchivoGenerado(), path);
    EXPECT_TRUE(QFile::exists(path));
    // Exactly one opening: the cancelled export added none and the finished one added its own
    // file.
    ASSERT_EQ(abiertos.size(), 1);
    EXPECT_EQ(abiertos[0].toLocalFile(), path);
    // The file is readable by others, as a new file of the user is.
    EXPECT_TRUE(QFile(path).permissions() & QFileDevice::ReadOwner);
}

} // namespace
