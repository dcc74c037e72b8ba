#include "DLLUFORM.h"

TCaptura::TCaptura(QObject* owner) : TForm(owner) {
    setObjectName(QStringLiteral("Captura"));
    SetCaption(QStringLiteral("Captura"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
}

TCaptura::~TCaptura() = default;
