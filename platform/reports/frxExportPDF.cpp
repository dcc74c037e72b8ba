#include "frxExportPDF.h"

#include "frxPrepared.h"

TfrxCustomExportFilter::TfrxCustomExportFilter(QObject* owner) : TComponent(owner) {}
TfrxCustomExportFilter::~TfrxCustomExportFilter() = default;

TfrxPDFExport::TfrxPDFExport(QObject* owner) : TfrxCustomExportFilter(owner) {}
TfrxPDFExport::~TfrxPDFExport() = default;

void TfrxPDFExport::DoExport(const TfrxPreparedPages& pages) {
    if (FileName.isEmpty()) throw EfrxError(QStringLiteral("No se indicó el archivo PDF a crear."));
    pages.SaveToPdf(FileName, Title, Creator);
}
