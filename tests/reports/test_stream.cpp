// The stored form: save, load and save again give the same bytes; a damaged stream is refused with a clear
// error and the report keeps what it had.
#include "ReportFixtures.h"
#include "frxPrepared.h"

#include <QBuffer>
#include <QImage>

namespace {

QByteArray pngBytes() {
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(QColor(0x20, 0x40, 0x80));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Every kind of object, property and value the format holds.
void fillRichReport(TfrxReport& r, TfrxDataSet* company) {
    r.ReportOptions.Name = QStringLiteral("Reporte Dinámico 1");
    r.PrintOptions.ShowDialog = false;
    r.PreviewOptions.Buttons = TfrxPreviewOptions::pbPrint | TfrxPreviewOptions::pbZoom;
    r.DataSets().Add(company);
    r.DataSets().AddName(QStringLiteral("QryDatos"));
    TfrxVariables& v = r.Variables();
    v.AddVariable(QStringLiteral(" Globales"), QStringLiteral("gStCodUsua"), Variant());
    v.AddVariable(QStringLiteral(" Globales"), QStringLiteral("gStDateFormat"), Variant(QString()));
    v.AddVariable(QStringLiteral(" Reporte"), QStringLiteral("gSmCodEmpr"), Variant(static_cast<short>(3)));
    v.AddVariable(QStringLiteral(" Reporte"), QStringLiteral("gInTotal"), Variant(70000));
    v.AddVariable(QStringLiteral(" Reporte"), QStringLiteral("gDbTasa"), Variant(0.1));
    v.AddVariable(QStringLiteral(" Reporte"), QStringLiteral("gDtCorte"), Variant(EncodeDate(2024, 2, 29)));
    v.AddVariable(QStringLiteral(" Reporte"), QStringLiteral("gBoActivo"), Variant(true));
    v.AddVariable(QStringLiteral(" Reporte"), QStringLiteral("gNulo"), Variant::Null());
    v.AddVariable(QStringLiteral(" Reporte"), QStringLiteral("gLogo"),
                  Variant::FromBytes(QByteArray("\x01\x02", 2)));

    auto* page = new TfrxReportPage(&r);
    page->SetName(QStringLiteral("Page1"));
    page->SetPaperSize(1);
    page->SetOrientation(poLandscape);
    auto* ph = AddBand<TfrxPageHeader>(page, QStringLiteral("PageHeader1"), 0, 94.49);
    ph->Stretched = true;
    auto* logo = new TfrxPictureView(ph);
    logo->SetName(QStringLiteral("Picture1"));
    logo->SetBounds(0, 0, 151.18, 94.49);
    logo->SetDataSet(company);
    logo->DataField = QStringLiteral("BMP_REPO");
    logo->Center = true;
    auto* still = new TfrxPictureView(ph);
    still->SetName(QStringLiteral("Picture2"));
    still->Picture = pngBytes();
    auto* name = AddMemo(ph, QStringLiteral("Memo1"), QStringLiteral("[QryGnEmpre.\"NOM_EMPR\"]"), 151.18,
                         11.34, 453.54, 18.9);
    name->Font.Style = TfrxFont::fsBold;
    name->Font.Size = 13;
    name->StretchMode = smMaxHeight;
    name->ShiftMode = smWhenOverlapped;
    auto* odd = AddMemo(ph, QStringLiteral("Memo2"),
                        QStringLiteral("Línea 1 <&> \"comillas\" 'simples'\r\nLínea 2\ttab  dos blancos  "),
                        415.75, 30.24, 188.98, 15.12);
    odd->HAlign = haBlock;
    odd->VAlign = vaCenter;
    odd->Frame.Typ = TfrxFrame::ftAll;
    odd->Frame.Width = 0.5;
    odd->Frame.Color = QColor(0x80, 0x00, 0x00);
    odd->Color = QColor(0xC0, 0xC0, 0xC0);
    odd->Font.Color = QColor(0x00, 0x00, 0xFF);
    odd->DisplayFormat.Kind = fkNumeric;
    odd->DisplayFormat.FormatStr = QStringLiteral("#,##0.00");
    odd->WordWrap = false;
    odd->AllowExpressions = false;
    auto* rule = new TfrxLineView(ph);
    rule->SetName(QStringLiteral("Line1"));
    rule->SetBounds(0, 94, 740.41, 0);
    auto* header = AddBand<TfrxHeader>(page, QStringLiteral("Header1"), 120, 15.12);
    header->ReprintOnNewPage = true;
    auto* master = AddBand<TfrxMasterData>(page, QStringLiteral("MasterData1"), 150, 15.12);
    master->DataSetName = QStringLiteral("QryDatos");
    AddMemo(master, QStringLiteral("Memo3"), QString(), 0, 0, 82.2677777, 15.12)->DataField =
        QStringLiteral("COD_GRUT");
    AddBand<TfrxFooter>(page, QStringLiteral("Footer1"), 180, 10);
    AddBand<TfrxReportSummary>(page, QStringLiteral("ReportSummary1"), 200, 15);
    auto* pf = AddBand<TfrxPageFooter>(page, QStringLiteral("PageFooter1"), 230, 15.12);
    pf->PrintOnFirstPage = false;
    AddMemo(pf, QStringLiteral("Memo4"), QStringLiteral("Brenholt"), 604.72, 0, 136.06, 15.12)->Font.Style =
        TfrxFont::fsItalic;
    auto* second = new TfrxReportPage(&r);
    second->SetName(QStringLiteral("Page2"));
    AddBand<TfrxReportTitle>(second, QStringLiteral("ReportTitle1"), 0, 30)->Visible = false;
}

TEST(ReportStream, SaveLoadSaveGivesTheSameBytes) {
    MemoryDataSet company(QStringLiteral("QryGnEmpre"), {QStringLiteral("NOM_EMPR")}, {{Variant("Demo")}});
    TfrxReport original;
    fillRichReport(original, &company);
    const QByteArray first = original.SaveToBytes();
    ASSERT_TRUE(first.startsWith("<?xml")) << first.left(80).toStdString();

    TfrxReport loaded;
    // What the report held before is replaced, not merged.
    new TfrxReportPage(&loaded);
    loaded.Variables().AddVariable(QStringLiteral(" Otra"), QStringLiteral("gVieja"), Variant(1));
    loaded.LoadFromBytes(first);
    EXPECT_EQ(loaded.SaveToBytes(), first);

    // What was read is what was written.
    ASSERT_EQ(loaded.PagesCount(), 2);
    EXPECT_EQ(loaded.Pages(0)->Orientation(), poLandscape);
    EXPECT_DOUBLE_EQ(loaded.Pages(0)->PaperWidth, 279.4);
    auto* memo = dynamic_cast<TfrxMemoView*>(loaded.FindObject(QStringLiteral("memo2")));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Text,
              QStringLiteral("Línea 1 <&> \"comillas\" 'simples'\r\nLínea 2\ttab  dos blancos  "));
    EXPECT_EQ(memo->Frame.Color, QColor(0x80, 0x00, 0x00));
    EXPECT_FALSE(memo->Color == QColor());
    auto* pic = dynamic_cast<TfrxPictureView*>(loaded.FindObject(QStringLiteral("Picture2")));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->Picture, pngBytes());
    EXPECT_EQ(loaded.Variables().Categories(), (QStringList{" Globales", " Reporte"}));
    EXPECT_EQ(loaded.Variables().Get(QStringLiteral("gSmCodEmpr")).VarType(), varSmallint);
    EXPECT_TRUE(loaded.Variables().Get(QStringLiteral("gNulo")).IsNull());
    EXPECT_TRUE(loaded.Variables().Get(QStringLiteral("gStCodUsua")).IsEmpty());
    EXPECT_EQ(loaded.Variables().IndexOf(QStringLiteral("gVieja")), -1);
    // The dataset list keeps names; a name the loading report already knew keeps its component.
    ASSERT_EQ(loaded.DataSets().Count(), 2);
    EXPECT_EQ(loaded.DataSets().Items(0).DataSetName, "QryGnEmpre");
    EXPECT_EQ(loaded.GetDataSet(QStringLiteral("QryGnEmpre")), &company);

    // Through a stream, from where it stands.
    QByteArray framed = "prefix" + first;
    QBuffer in(&framed);
    in.open(QIODevice::ReadOnly);
    in.seek(6);
    TfrxReport again;
    again.LoadFromStream(in);
    QByteArray out;
    QBuffer outBuf(&out);
    outBuf.open(QIODevice::WriteOnly);
    again.SaveToStream(outBuf);
    EXPECT_EQ(out, first);
}

TEST(ReportStream, DefaultValuesAreLeftOutUnlessAsked) {
    TfrxReport r;
    auto* page = new TfrxReportPage(&r);
    page->SetName(QStringLiteral("Page1"));
    auto* band = AddBand<TfrxMasterData>(page, QStringLiteral("MasterData1"), 0, 20);
    AddMemo(band, QStringLiteral("Memo1"), QStringLiteral("x"), 0, 0, 10, 10);
    const QByteArray lean = r.SaveToBytes();
    const QByteArray full = r.SaveToBytes(true, true);
    EXPECT_FALSE(lean.contains("WordWrap="));
    EXPECT_TRUE(full.contains("WordWrap=\"True\""));
    TfrxReport back;
    back.LoadFromBytes(full);
    EXPECT_EQ(back.SaveToBytes(), lean);
    EXPECT_FALSE(r.SaveToBytes(false).contains("TfrxReportPage"));
}

struct Damage {
    const char* what;
    std::function<QByteArray(const QByteArray&)> make;
    const char* expected; // part of the message
};

TEST(ReportStream, DamagedStreamsAreRefusedAndTheReportStaysAsItWas) {
    MemoryDataSet company(QStringLiteral("QryGnEmpre"), {QStringLiteral("NOM_EMPR")}, {{Variant("Demo")}});
    TfrxReport source;
    fillRichReport(source, &company);
    const QByteArray good = source.SaveToBytes();
    auto replace = [](const char* from, const char* to) {
        return [=](const QByteArray& b) {
            QByteArray out = b;
            EXPECT_TRUE(out.contains(from)) << from;
            return out.replace(from, to);
        };
    };
    const Damage cases[] = {
        {"empty", [](const QByteArray&) { return QByteArray(); }, "vacía"},
        {"cut in half", [](const QByteArray& b) { return b.left(b.size() / 2); }, "línea"},
        {"not xml", [](const QByteArray&) { return QByteArray("object frxReport: TfrxReport\nend"); },
         "línea 1"},
        {"other xml", [](const QByteArray&) { return QByteArray("<?xml version=\"1.0\"?><TfrxReport/>"); },
         "no es un reporte de Mirelo"},
        {"other version", replace("Version=\"1\"", "Version=\"9\""), "versión"},
        {"unknown class", replace("<TfrxLineView", "<TfrxADOQuery"), "TfrxADOQuery"},
        {"unknown property", replace("Name=\"Memo1\"", "Name=\"Memo1\" OnBeforePrint=\"Memo1OnBeforePrint\""),
         "OnBeforePrint"},
        {"bad number", replace("Left=\"151.18\"", "Left=\"1,5\""), "Left"},
        {"bad colour", replace("Frame.Color=\"#800000\"", "Frame.Color=\"red\""), "Frame.Color"},
        {"bad enumeration", replace("haBlock", "haSideways"), "HAlign"},
        {"bad picture", replace("Picture=\"", "Picture=\"*"), "Picture"},
        {"repeated name", replace("Name=\"Memo2\"", "Name=\"MEMO1\""), "MEMO1"},
        {"band in a band", replace("<TfrxHeader", "<TfrxMemoView Name=\"X\"/><TfrxHeader"),
         "no puede ir dentro"},
        {"memo on the page", replace("<TfrxFooter", "<TfrxMemoView Name=\"X\"/><TfrxFooter"),
         "no puede ir dentro"},
        {"page in a band", replace("<TfrxFooter", "<TfrxReportPage Name=\"X\"/><TfrxFooter"),
         "TfrxReportPage"},
        {"stray text", replace("<TfrxFooter", "hola<TfrxFooter"), "hola"},
        {"entity",
         [](const QByteArray&) {
             return QByteArray(
                 "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaa\">]><MireloReport Version=\"1\"/>");
         },
         "no permitidas"},
        {"trailing element", [](const QByteArray& b) { return b + "<MireloReport Version=\"1\"/>"; },
         "línea"},
        {"bad variable", replace("Type=\"Smallint\" Value=\"3\"", "Type=\"Smallint\" Value=\"70000\""),
         "gSmCodEmpr"},
        {"variable type", replace("Type=\"Boolean\"", "Type=\"Script\""), "Script"},
    };
    for (const Damage& d : cases) {
        TfrxReport target;
        fillRichReport(target, &company);
        target.Pages(0)->SetName(QStringLiteral("PaginaAntes"));
        const QByteArray before = target.SaveToBytes();
        const QByteArray damaged = d.make(good);
        try {
            target.LoadFromBytes(damaged);
            ADD_FAILURE() << d.what << ": accepted";
        } catch (const EfrxError& e) {
            EXPECT_TRUE(e.Message.startsWith("El reporte no se pudo cargar")) << d.what << ": " << e.what();
            EXPECT_TRUE(e.Message.contains(QString::fromUtf8(d.expected))) << d.what << ": " << e.what();
        }
        EXPECT_EQ(target.SaveToBytes(), before) << d.what;
        EXPECT_NE(target.FindObject(QStringLiteral("PaginaAntes")), nullptr) << d.what;
    }
}

TEST(ReportStream, NamesAreUniqueInAReport) {
    TfrxReport r;
    auto* page = new TfrxReportPage(&r);
    page->SetName(QStringLiteral("Page1"));
    auto* band = AddBand<TfrxMasterData>(page, QStringLiteral("MasterData1"), 0, 20);
    auto* memo = new TfrxMemoView(band);
    memo->CreateUniqueName();
    EXPECT_EQ(memo->Name(), "Memo1");
    auto* other = new TfrxMemoView(band);
    other->CreateUniqueName();
    EXPECT_EQ(other->Name(), "Memo2");
    EXPECT_THROW(other->SetName(QStringLiteral("memo1")), EfrxError);
    EXPECT_EQ(other->Name(), "Memo2");
    EXPECT_EQ(r.FindObject(QStringLiteral("MEMO2")), other);
    delete other;
    EXPECT_EQ(band->ObjectsCount(), 1);
    EXPECT_EQ(r.FindObject(QStringLiteral("Memo2")), nullptr);
}

} // namespace
