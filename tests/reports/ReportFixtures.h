#pragma once
// What the report tests share: the date and number formats the reports are written for, an in-memory
// dataset, and the list report they prepare.
#include "DBClient.h"
#include "frxClass.h"
#include "frxDBSet.h"

#include <gtest/gtest.h>

class ReportAppEnvironment : public testing::Environment {
public:
    void SetUp() override {
        FormatSettings().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        FormatSettings().ThousandSeparator = QLatin1Char('.');
    }
};
inline testing::Environment* const kReportApp = testing::AddGlobalTestEnvironment(new ReportAppEnvironment);

// Rows held in memory, one Variant per field.
class MemoryDataSet : public TfrxUserDataSet {
public:
    MemoryDataSet(const QString& userName, const QStringList& fields, std::vector<TVariantArray> rows)
        : Rows(std::move(rows)) {
        UserName = userName;
        Fields = fields;
        RangeEnd = reCount;
        RangeEndCount = static_cast<int>(Rows.size());
        OnGetValue = [this](const QString& name, Variant& v) {
            const int col = static_cast<int>(Fields.indexOf(name));
            if (col >= 0 && RecNo() < static_cast<int>(Rows.size())) v = Rows[RecNo()][col];
        };
    }
    std::vector<TVariantArray> Rows;
};

inline TfrxMemoView* AddMemo(TfrxComponent* band, const QString& name, const QString& text, double left,
                             double top, double width, double height) {
    auto* m = new TfrxMemoView(band);
    m->SetName(name);
    m->Text = text;
    m->SetBounds(left, top, width, height);
    return m;
}

template <class Band> Band* AddBand(TfrxReportPage* page, const QString& name, double top, double height) {
    auto* b = new Band(page);
    b->SetName(name);
    b->SetBounds(0, top, 740.41, height);
    return b;
}

// The work-group list: page header with the page number, a column header, one band per row, the record count
// in the summary and the program in the page footer. Its rows come from memory or, as in the module, from a
// client dataset through TfrxDBDataset.
struct ListReport {
    MemoryDataSet data{QStringLiteral("QryDatos"),
                       {QStringLiteral("COD_GRUT"), QStringLiteral("NOM_GRUT"), QStringLiteral("POR_SALA")},
                       {{Variant(1), Variant("Administrativo"), Variant(40.5)},
                        {Variant(2), Variant("Operativo"), Variant(30.0)},
                        {Variant(3), Variant("Dirección"), Variant(12.25)}}};
    TClientDataSet cds;
    TfrxDBDataset dbData;
    TfrxDataSet* source = &data;
    TfrxReport report;
    TfrxReportPage* page = nullptr;
    TfrxHeader* header = nullptr;
    TfrxMasterData* master = nullptr;

    static constexpr double kHeaderH = 40, kColumnH = 20, kRowH = 20, kSummaryH = 20, kFooterH = 20;

    explicit ListReport(bool overClientDataSet = false) {
        if (overClientDataSet) {
            TDataPacket packet;
            packet.Fields = {{QStringLiteral("COD_GRUT"), ftSmallint},
                             {QStringLiteral("NOM_GRUT"), ftString, 40},
                             {QStringLiteral("POR_SALA"), ftFloat}};
            for (auto row : data.Rows) {
                row[0] = Variant(static_cast<short>(row[0].AsInteger()));
                packet.Rows.push_back(row);
            }
            cds.LoadFromPacket(packet);
            dbData.UserName = QStringLiteral("QryDatos");
            dbData.SetDataSet(&cds);
            data.UserName = QStringLiteral("QryMemoria");
            source = &dbData;
        }
        report.setObjectName(QStringLiteral("frxRNmTesal"));
        report.DataSets().Add(source);
        report.Variables().AddVariable(QStringLiteral(" Globales"), QStringLiteral("gStNomProg"), Variant());
        report.OnGetValue = [](const QString& name, Variant& v) {
            if (name == QLatin1String("gStNomProg")) v = Variant("MNmTesal");
        };
        page = new TfrxReportPage(&report);
        page->SetName(QStringLiteral("Page1"));
        page->SetPaperSize(1);
        auto* ph = AddBand<TfrxPageHeader>(page, QStringLiteral("PageHeader1"), 0, kHeaderH);
        AddMemo(ph, QStringLiteral("MemoTitulo"), QStringLiteral("Reporte Maestro parámetros disponibles"), 0,
                0, 400, 18);
        AddMemo(ph, QStringLiteral("MemoPagina"), QStringLiteral("Página: [PAGE#] de [TOTALPAGES#]"), 600, 0,
                140, 18);
        header = AddBand<TfrxHeader>(page, QStringLiteral("Header1"), 50, kColumnH);
        header->ReprintOnNewPage = true;
        AddMemo(header, QStringLiteral("HdrCodigo"), QStringLiteral("Código"), 0, 0, 80, kColumnH);
        AddMemo(header, QStringLiteral("HdrNombre"), QStringLiteral("Nombre Grupo de Trabajo"), 80, 0, 300,
                kColumnH);
        master = AddBand<TfrxMasterData>(page, QStringLiteral("MasterData1"), 80, kRowH);
        master->SetDataSet(source);
        auto* code = AddMemo(master, QStringLiteral("MemoCodigo"), QString(), 0, 0, 80, kRowH);
        code->SetDataSet(source);
        code->DataField = QStringLiteral("COD_GRUT");
        AddMemo(master, QStringLiteral("MemoNombre"), QStringLiteral("[QryDatos.\"NOM_GRUT\"]"), 80, 0, 300,
                kRowH);
        auto* summary = AddBand<TfrxReportSummary>(page, QStringLiteral("ReportSummary1"), 110, kSummaryH);
        auto* count = AddMemo(summary, QStringLiteral("MemoCuenta"),
                              QStringLiteral("Número de Registros de Detalle: [COUNT(MasterData1,0)]"), 340,
                              0, 400, kSummaryH);
        count->HAlign = haRight;
        auto* pf = AddBand<TfrxPageFooter>(page, QStringLiteral("PageFooter1"), 140, kFooterH);
        AddMemo(pf, QStringLiteral("MemoPrograma"), QStringLiteral("Mirelo: [gStNomProg]"), 0, 0, 151.18,
                kFooterH);
        AddMemo(pf, QStringLiteral("MemoTotal"),
                QStringLiteral("Total página: [SUM(QryDatos.\"POR_SALA\", MasterData1)]"), 400, 0, 300,
                kFooterH);
    }

    double left() const { return page->LeftMargin * fr01cm; }
    double top() const { return page->TopMargin * fr01cm; }
    double footerTop() const { return (page->PaperHeight - page->BottomMargin) * fr01cm - kFooterH; }
};
