#include "ListasCampos.h"

#include "ExtCtrls.h"
#include "Graphics.h"

void MostrarLogoMirelo(TImage* imagen) {
    const QPixmap logo = FindResourceBitmap(QStringLiteral("LOGOMIRELO"));
    if (imagen && !logo.isNull())
        imagen->SetPicture(logo.scaled(100, 52, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
