// The project's routine that creates the module's objects, in the module's library so the tests create them
// exactly as the load export does.
#include "CNmTesal.h"

#include "DLLUFORM.h"
#include "DNmTesal.h"
#include "Forms.h"
#include "UNmTesal.h"

TFrmNmTesal* CrearFormas() {
    // The data module first: its datasets name the screen's connection, and the screen's sign-on opens them.
    TDtmNmTesal* dtm = nullptr;
    Application->CreateForm(dtm);
    DtmNmTesal = dtm;
    // Creating the screen runs its whole sign-on; a failure there is handled inside the creation.
    TFrmNmTesal* frm = nullptr;
    Application->CreateForm(frm);
    FrmNmTesal = frm;
    TCaptura* cap = nullptr;
    Application->CreateForm(cap);
    Captura = cap;
    return FrmNmTesal;
}
