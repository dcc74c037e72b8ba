// What a report does with windows and devices: preview, print, export, design.
#include "Dialogs.h"
#include "frxClass.h"
#include "frxDesgn.h"
#include "frxDesignerForm.h"
#include "frxExportPDF.h"
#include "frxPrepared.h"
#include "frxPreview.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// The printer option counts as unset when it is empty or holds this word in any letter case.
bool isDefaultPrinterName(const QString& name) {
    return name.isEmpty() || name.compare(QLatin1String("Por defecto"), Qt::CaseInsensitive) == 0;
}

// The busy cursor while a report is prepared or written out, which may take a while for many rows; the
// cursor comes back however the work ends.
struct TCursorOcupado {
    const bool Ventanas = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    TCursorOcupado() {
        if (Ventanas) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TCursorOcupado() {
        if (Ventanas) QApplication::restoreOverrideCursor();
    }
};

bool PrepararOcupado(TfrxReport& report) {
    TCursorOcupado ocupado;
    return report.PrepareReport(true);
}

} // namespace

void TfrxReport::ShowReport(bool ClearLastReport) {
    bool preparado;
    {
        TCursorOcupado ocupado;
        preparado = PrepareReport(ClearLastReport);
    }
    if (!preparado)
        throw EfrxError(
            QStringLiteral("El reporte no se pudo preparar: %1").arg(Errors.join(QLatin1Char('\n'))));
    ShowPreparedReport();
}

void TfrxReport::ShowPreparedReport() {
    // Widgets need a QApplication; under a plain QCoreApplication the cast gives null and the call
    // ends in an error instead of creating a window.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw EfrxError(QStringLiteral("La vista previa necesita la aplicación de ventanas."));
    TfrxPreviewForm form(this, QApplication::activeWindow());
    if (!ReportOptions.Name.isEmpty()) form.SetCaption(ReportOptions.Name);
    FPreviewForm = &form;
    // Clears FPreviewForm on every way out, also when the OnPreview handler throws. Being declared
    // after the form, it is destroyed before it, so the member never points to a form already
    // gone.
    struct Reset {
        TfrxPreviewForm*& p;
        ~Reset() { p = nullptr; }
    } reset{FPreviewForm};
    CallEvent(OnPreview, this);
    if (PreviewOptions.Modal) {
        form.exec();
    } else {
        // A non-modal preview still lives only as long as this call: wait for it to close.
        QEventLoop loop;
        QObject::connect(&form, &QDialog::finished, &loop, &QEventLoop::quit);
        form.show();
        loop.exec();
    }
}

void TfrxReport::Print() {
    if (FPreparedPages->Count() == 0 && !PrepararOcupado(*this))
        throw EfrxError(
            QStringLiteral("El reporte no se pudo preparar: %1").arg(Errors.join(QLatin1Char('\n'))));
    QPrinterInfo info = isDefaultPrinterName(PrintOptions.Printer)
                            ? QPrinterInfo::defaultPrinter()
                            : QPrinterInfo::printerInfo(PrintOptions.Printer);
    if (info.isNull() && !isDefaultPrinterName(PrintOptions.Printer)) info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) throw EfrxError(QStringLiteral("No hay una impresora instalada."));
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(ReportOptions.Name.isEmpty() ? objectName() : ReportOptions.Name);
    int from = 0, to = -1;
    if (PrintOptions.ShowDialog) {
        printer.setFromTo(1, FPreparedPages->Count());
        QPrintDialog dlg(&printer, QApplication::activeWindow());
        dlg.setMinMax(1, FPreparedPages->Count());
        if (dlg.exec() != QDialog::Accepted) return;
        if (printer.printRange() == QPrinter::PageRange) {
            from = printer.fromPage() - 1;
            to = printer.toPage() - 1;
        }
    }
    TCursorOcupado ocupado;
    FPreparedPages->Print(printer, from, to, PrintOptions.Copies);
}

bool TfrxReport::Export(TfrxCustomExportFilter* filter) {
    if (!filter) throw EfrxError(QStringLiteral("No se indicó el formato de exportación."));
    if (FPreparedPages->Count() == 0 && !PrepararOcupado(*this))
        throw EfrxError(
            QStringLiteral("El reporte no se pudo preparar: %1").arg(Errors.join(QLatin1Char('\n'))));
    if (filter->ShowDialog) {
        // Through the runtime's dialog service, as every file dialog of the system.
        TSaveDialog dlg;
        dlg.Title = QStringLiteral("Exportar");
        dlg.FileName = filter->FileName;
        dlg.Filter = filter->FilterDesc();
        dlg.DefaultExt = filter->DefaultExt().mid(1);
        dlg.Options |= ofOverwritePrompt;
        if (!dlg.Execute() || dlg.FileName.isEmpty()) return false;
        filter->FileName = dlg.FileName;
    }
    TCursorOcupado ocupado;
    filter->DoExport(*FPreparedPages);
    return true;
}

void TfrxReport::DesignReport() {
    // An installed hook replaces the built-in designer entirely. It is tried before the check for
    // a QApplication, so it can also serve a process without windows.
    if (const auto& hook = TfrxDesigner::DesignerHook()) {
        hook(this, TfrxDesigner::SettingsFor(this));
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw EfrxError(QStringLiteral("El diseñador de reportes necesita la aplicación de ventanas."));
    TfrxDesignerForm form(this, QApplication::activeWindow());
    form.exec();
}
