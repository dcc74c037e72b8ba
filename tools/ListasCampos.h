#pragma once
// What the tool dialogs share in their headers.
#include <QString>

class QObject;
class TImage;
// The product logo in a tool dialog's header, when the module carries it.
void MostrarLogoMirelo(TImage* imagen);

// A component of a dialog, made with its name.
template <class T> T* NuevoComponente(QObject* pOwner, const char* pNombre) {
    auto* c = new T(pOwner);
    c->SetName(QString::fromLatin1(pNombre));
    return c;
}
