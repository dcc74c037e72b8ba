#pragma once
// Word documents read back by an independent reader (RunPythonJson): Debian's Python with its zip and XML
// modules for the archive and its parts, and python-docx (package python3-docx), when installed, for what a
// word processor sees: sections with paper and margins, paragraph texts, pictures.
#include <QJsonObject>
#include <QString>
#include <QStringList>

struct TDocxLectura {
    bool Ok = false;        // the reader ran and answered
    bool SinLector = false; // no Python here
    QString Error;
    QJsonObject Json;
    bool ArchivoSano() const; // the zip tests clean and every XML part parses
    QStringList PartesIlegibles() const;
    bool ConDocx() const { return Json.contains(QStringLiteral("sections")); }
    QStringList Partes() const;
    QStringList Parrafos() const;
    int Secciones() const;
    QJsonObject Seccion(int i) const; // w, h, left, right, top, bottom in twips; landscape
    int Imagenes() const;
};

TDocxLectura LeerDocx(const QString& archivo);
