#pragma once
// The folders where Word mail merges keep their data files and templates. The rows of GN_CWORD are shared by
// every user, so a stored path is only a wish: a merge opens, writes or deletes a file only inside the merge
// folder on the user's desktop, the suite folder, or a folder this user chose with a folder button of the
// merge dialogs (remembered in the user's registry).
#include "Controls.h"

#include <QString>
#include <QStringList>

class TEdit;
class TLabel;
class TSpeedButton;

// "<desktop>/Mirelo Combinacion Word/", with its trailing delimiter.
QString CarpetaCombinacionWord();
// The folders a merge may use, absolute, without trailing delimiter.
QStringList CarpetasCombinacionWord();
// Remembers a folder the user chose for merges.
void AgregarCarpetaCombinacionWord(const QString& pStCarpeta);
// The folder button of the merge dialogs: asks for a folder starting at the label's, and when the user
// chooses one shows it in the label (with its trailing delimiter) and remembers it. True when a folder was
// chosen.
bool ElegirCarpetaCombinacionWord(TLabel* pLblCarpeta);
// The file as a path of this machine when it lies inside one of the merge folders; otherwise raises an
// Exception saying so (nothing is touched).
QString VerificarRutaCombinacionWord(const QString& pStRuta);

// The two folder rows of the merge dialogs that name files (create and edit): for the data file and for the
// template, the folder shown in a label, the file name in an edit and the folder button beside them, under
// the names of the dialogs' form definitions.
struct TFilasCarpetasWord {
    TLabel* LblDireDatos = nullptr;
    TEdit* EdtFileDatos = nullptr;
    TSpeedButton* SBFileData = nullptr;
    TLabel* LblDirePlantilla = nullptr;
    TEdit* EdtFilePlantilla = nullptr;
    TSpeedButton* SBFilePlantilla = nullptr;

    // Takes the rows from the dialog's form definition and gives the folder buttons their picture.
    template <class TUi> void TomarFilasCarpetas(const TUi& ui) {
        LblDireDatos = ui.LblDireDatos;
        EdtFileDatos = ui.EdtFileDatos;
        SBFileData = ui.SBFileData;
        LblDirePlantilla = ui.LblDirePlantilla;
        EdtFilePlantilla = ui.EdtFilePlantilla;
        SBFilePlantilla = ui.SBFilePlantilla;
        MostrarBotonesCarpeta();
    }
    void MostrarBotonesCarpeta();
};

// Publishes and binds the folder buttons' handlers of a dialog with the folder rows.
template <class TDialogo> void PublicarFilasCarpetas(TDialogo* d) {
    d->Publish("SBFileDataClick", d, &TDialogo::SBFileDataClick);
    d->Publish("SBFilePlantillaClick", d, &TDialogo::SBFilePlantillaClick);
    d->Bind("SBFileData", &TControlMixin::OnClick, "SBFileDataClick");
    d->Bind("SBFilePlantilla", &TControlMixin::OnClick, "SBFilePlantillaClick");
}
