// The Word-merge commands: a new merge over the selection, a stored one run, edited or deleted.
#include "Ugnnorma.h"

#include "Buttons.h"
#include "DBCtrls.h"
#include "FileUtils.h"
#include "MNotas.h"
#include "Menus.h"
#include "SysUtils.h"
#include "UCarpetasWord.h"
#include "UCrearWord.h"
#include "UEditarWord.h"
#include "UEliminarWord.h"
#include "XClientDataSet.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kPrefijoCreacion =
    QStringLiteral("Se produjo un error durante la creación de la combinación de correspondencia: ");
const QString kPrefijoApertura =
    QStringLiteral("Se produjo un error durante la apertura de la combinación de correspondencia: ");
const QString kPrefijoEliminacion =
    QStringLiteral("Se produjo un error durante la eliminación de la combinación de correspondencia: ");

QString TituloDialogo() {
    return QStringLiteral("Mirelo - ") + Application->Title();
}

// Runs a command's work; any failure reaches the exception display with the command's prefix, and the dialog
// is freed in every case (a silent abort stays silent).
template <class Dialogo, class Trabajo>
void ConPrefijo(const QString& prefijo, Dialogo*& dialogo, bool cursorNormal, Trabajo trabajo) {
    auto liberar = [&] {
        FreeAndNil(dialogo);
        if (cursorNormal) Screen->SetCursor(crDefault);
    };
    try {
        trabajo();
    } catch (const EAbort&) {
        liberar();
        throw;
    } catch (const Exception& e) {
        liberar();
        throw Exception(prefijo + e.Message);
    } catch (...) {
        liberar();
        throw;
    }
    liberar();
}

// A merge number as the menu caption gives it (16-bit, as the menu keeps it).
short NumeroDeCaption(TfrmFormaMaestro* forma, TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    return static_cast<short>(forma->ObtenerCodigoMenu(item ? item->Caption() : QString()));
}

// What the definition dialog is told of the session and the screen.
void PrepararCrearWord(TFrmCrearWord* d, const QString& forma, TDataSet* principal) {
    d->gStCodiUsua = gStUsuarioActual;
    d->gStNombProg = gStCodigoPrograma;
    d->gBoUsuaAudi = gBoUsuarioAuditor;
    d->gStForma = forma;
    d->gQrPrinc = principal;
    d->gBoCreoReporte = false;
}

// The stored path of a row, or "" when the column is empty.
QString Ruta(TDataSet* cds, const QString& campo) {
    return RutaGuardada(cds, campo);
}

} // namespace

void TfrmFormaMaestro::PublicarWord() {
    Publish(QStringLiteral("SpBAyudaClick"), this, &TfrmFormaMaestro::SpBAyudaClick);
    Publish(QStringLiteral("ClickCombinacionWord"), this, &TfrmFormaMaestro::ClickCombinacionWord);
    Publish(QStringLiteral("EditarCombinacionWord1Click"), this,
            &TfrmFormaMaestro::EditarCombinacionWord1Click);
    Publish(QStringLiteral("EliminarCombinacionWord1Click"), this,
            &TfrmFormaMaestro::EliminarCombinacionWord1Click);
    Bind(QStringLiteral("SpBAyuda"), &TControlMixin::OnClick, QStringLiteral("SpBAyudaClick"));
}

void TfrmFormaMaestro::SpBAyudaClick(TObject*) {
    TFrmCrearWord* d = nullptr;
    ConPrefijo(kPrefijoCreacion, d, true, [&] {
        d = CreateComponent<TFrmCrearWord>(this, DCOMCnction);
        PrepararCrearWord(d, Name(), dtsFrm->DataSet());
        AbrirCWord(d->CdsCWord, gStCodigoPrograma);
        d->CargarCampos();
        d->SetCaption(TituloDialogo());
        d->ShowModal();
        // The dialog walked the screen's rows while the screen was frozen: the navigators' buttons are
        // brought up to date now that it is not.
        for (TDBNavigator* navegador : findChildren<TDBNavigator*>())
            navegador->UpdateButtons();
        if (d->gBoCreoReporte) CrearMenuWord();
    });
}

void TfrmFormaMaestro::ClickCombinacionWord(TObject* Sender) {
    TFrmCrearWord* d = nullptr;
    ConPrefijo(kPrefijoApertura, d, true, [&] {
        d = CreateComponent<TFrmCrearWord>(this, DCOMCnction);
        const short numero = NumeroDeCaption(this, Sender);
        PrepararCrearWord(d, Name(), dtsFrm->DataSet());
        d->SetCaption(TituloDialogo());
        AbrirCWord(d->CdsCWord, gStCodigoPrograma);
        if (!d->CdsCWord->Locate(QStringLiteral("RMT_CWOR"), Variant(static_cast<int>(numero)))) return;
        const QString plantilla = Ruta(d->CdsCWord, QStringLiteral("RUT_PLAN"));
        const QString datos = Ruta(d->CdsCWord, QStringLiteral("RUT_DATA"));
        // A stored path is only read, written or opened inside the merge folders.
        const QString plantillaLocal = VerificarRutaCombinacionWord(plantilla);
        const QString datosLocal = VerificarRutaCombinacionWord(datos);
        // The files are named as they were looked for on this machine.
        if (!QFileInfo(plantillaLocal).isFile())
            throw Exception(QStringLiteral("Archivo de Plantilla de Word ") +
                            QDir::toNativeSeparators(plantillaLocal) + QStringLiteral(" no Encontrato."));
        if (!QFileInfo(datosLocal).isFile())
            throw Exception(QStringLiteral("Archivo de Datos para Combinación ") +
                            QDir::toNativeSeparators(datosLocal) + QStringLiteral(" no Encontrato."));
        TStringList codigos, titulos;
        // A fixed-width column comes back padded with blanks; the last name must not carry them.
        d->GenerarListas(codigos, titulos,
                         SinRelleno(d->CdsCWord->FieldByName(QStringLiteral("CAM_GENE"))->AsString()));
        d->GenerarArchivoPlano(datos, codigos, titulos);
        d->AbrirAplicacionWord(plantilla);
    });
}

void TfrmFormaMaestro::EditarCombinacionWord1Click(TObject*) {
    TFrmEditarWord* d = nullptr;
    ConPrefijo(kPrefijoApertura, d, false, [&] {
        d = CreateComponent<TFrmEditarWord>(this, DCOMCnction);
        d->gBoEnabled = false;
        d->EdtNomRepo->SetText(QString());
        d->EdtFileDatos->SetText(QString());
        d->EdtFilePlantilla->SetText(QString());
        d->LblDireDatos->SetCaption(QString());
        d->LblDirePlantilla->SetCaption(QString());
        d->MLC->Limpiar();
        d->SetCaption(TituloDialogo());
        AbrirCWord(d->CdsCWord, gStCodigoPrograma);
        LlenarListaCWord(d->MLC, d->CdsCWord);
        d->gBoEnabled = true;
        d->ShowModal();
        CrearMenuWord();
    });
}

void TfrmFormaMaestro::EliminarCombinacionWord1Click(TObject*) {
    TFrmEliminarWord* d = nullptr;
    ConPrefijo(kPrefijoEliminacion, d, false, [&] {
        d = CreateComponent<TFrmEliminarWord>(Application.get(), DCOMCnction);
        AbrirCWord(d->CdsCWord, gStCodigoPrograma);
        d->MLC->Limpiar();
        d->SetCaption(TituloDialogo());
        LlenarListaCWord(d->MLC, d->CdsCWord);
        if (d->ShowModal() != mrOk || !d->EliminoPlantilla()) return;
        for (int i = 0; i < d->MLC->Count(); ++i) {
            if (!d->MLC->Selected(i)) continue;
            const int numero = StrToInt(d->MLC->Codigo(i));
            if (!d->CdsCWord->Locate(QStringLiteral("RMT_CWOR"), Variant(numero))) continue;
            // Both files are checked before anything goes: a row whose files lie outside the merge folders
            // stays, with its files.
            QStringList archivos;
            for (const QString& campo : {QStringLiteral("RUT_PLAN"), QStringLiteral("RUT_DATA")}) {
                const QString ruta = Ruta(d->CdsCWord, campo);
                if (!ruta.isEmpty()) archivos << VerificarRutaCombinacionWord(ruta);
            }
            for (const QString& archivo : archivos)
                if (QFileInfo(archivo).isFile()) QFile::remove(archivo);
            d->CdsCWord->Delete();
        }
        CrearMenuWord();
    });
}
