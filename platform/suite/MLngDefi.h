#pragma once
// Language definitions: captions of a program's screens in the user's language, from the suite's file
// "c:\Mirelo\Version\idiomas.ini" (one section per program, "Component=Text" lines; a data module's fields as
// "Dataset.FIELD=Label"). The system's own texts are Spanish: without the file, or without a section for the
// program, nothing changes.
#include "Classes.h"
#include "StringList.h"

class RT_EXPORT TMLngDefi : public TComponent {
    Q_OBJECT
public:
    explicit TMLngDefi(QObject* owner = nullptr);
    ~TMLngDefi() override;

    QString Usuario;
    QString Programa;
    TStringList Textos; // Name=Text

    // Reads the program's texts; returns how many there are.
    int Cargar(const QString& programa, const QString& usuario);
    // Applies the texts to a form's or data module's components; returns how many were applied.
    int Aplicar(QObject* raiz) const;
};
