#pragma once
// Export filters: components a program places beside its report and hands to TfrxReport::Export.
#include "frxClass.h"

class FRX_EXPORT TfrxCustomExportFilter : public TComponent {
    Q_OBJECT
public:
    explicit TfrxCustomExportFilter(QObject* owner = nullptr);
    ~TfrxCustomExportFilter() override;

    // The file to write; with ShowDialog the user confirms or chooses it first.
    QString FileName;
    bool ShowDialog = true;
    // Writes the pages; EfrxError when the file cannot be written.
    virtual void DoExport(const TfrxPreparedPages& pages) = 0;
    virtual QString DefaultExt() const = 0; // with its full stop
    virtual QString FilterDesc() const = 0; // as a file dialog's filter: "Description|*.ext"
};

class FRX_EXPORT TfrxPDFExport : public TfrxCustomExportFilter {
    Q_OBJECT
public:
    explicit TfrxPDFExport(QObject* owner = nullptr);
    ~TfrxPDFExport() override;

    // The fonts are always embedded (as subsets); the property is kept for the programs that set it.
    bool EmbeddedFonts = true;
    QString Title, Creator = QStringLiteral("Mirelo");

    void DoExport(const TfrxPreparedPages& pages) override;
    QString DefaultExt() const override { return QStringLiteral(".pdf"); }
    QString FilterDesc() const override { return QStringLiteral("Archivo PDF|*.pdf"); }
};
