#pragma once
// What the tool dialogs share in their headers.
class TImage;
// The product logo in a tool dialog's header, when the module carries it.
void MostrarLogoMirelo(TImage* imagen);
