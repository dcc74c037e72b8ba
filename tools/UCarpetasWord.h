#pragma once
// The folders where Word mail merges keep their data files and templates. The rows of GN_CWORD are shared by
// every user, so a stored path is only a wish: a merge opens, writes or deletes a file only inside the merge
// folder on the user's desktop, the suite folder, or a folder this user chose with a folder button of the
// merge dialogs (remembered in the user's registry).
#include <QString>
#include <QStringList>

class TLabel;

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
