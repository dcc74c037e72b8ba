#include "ListasCampos.h"

#include "ExtCtrls.h"
#include "Graphics.h"
#include "MsCodigo.h"

void MoverMarcados(TMsListCodigo& lista, const std::function<void(short)>& mover) {
    for (short i = 0; i < lista.Count();)
        if (lista.Selected(i))
            mover(i);
        else
            ++i;
}

void MoverTodos(TMsListCodigo& lista, const std::function<void(short)>& mover) {
    while (lista.Count() > 0)
        mover(0);
}

void MostrarLogoMirelo(TImage* imagen) {
    const QPixmap logo = FindResourceBitmap(QStringLiteral("LOGOMIRELO"));
    if (imagen && !logo.isNull())
        imagen->SetPicture(logo.scaled(100, 52, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
