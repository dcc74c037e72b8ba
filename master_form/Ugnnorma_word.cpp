// The Word-merge commands: a new merge over the selection, a stored one run, edited or deleted.
#include "Ugnnorma.h"

#include "Buttons.h"
#include "Menus.h"

void TfrmFormaMaestro::PublicarWord() {
    Publish(QStringLiteral("SpBAyudaClick"), this, &TfrmFormaMaestro::SpBAyudaClick);
    Publish(QStringLiteral("ClickCombinacionWord"), this, &TfrmFormaMaestro::ClickCombinacionWord);
    Publish(QStringLiteral("EditarCombinacionWord1Click"), this,
            &TfrmFormaMaestro::EditarCombinacionWord1Click);
    Publish(QStringLiteral("EliminarCombinacionWord1Click"), this,
            &TfrmFormaMaestro::EliminarCombinacionWord1Click);
    Bind(QStringLiteral("SpBAyuda"), &TControlMixin::OnClick, QStringLiteral("SpBAyudaClick"));
    // Not built yet: their commands stay disabled.
    Pendiente(QStringLiteral("SpBAyudaClick"));
    Pendiente(QStringLiteral("ClickCombinacionWord"));
    Pendiente(QStringLiteral("EditarCombinacionWord1Click"));
    Pendiente(QStringLiteral("EliminarCombinacionWord1Click"));
}

void TfrmFormaMaestro::SpBAyudaClick(TObject*) {}

void TfrmFormaMaestro::ClickCombinacionWord(TObject*) {}

void TfrmFormaMaestro::EditarCombinacionWord1Click(TObject*) {}

void TfrmFormaMaestro::EliminarCombinacionWord1Click(TObject*) {}
