#include "DocxReader.h"

#include "ExternalReaders.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const char* kLector = R"PY(
import json, sys, zipfile
import xml.etree.ElementTree as ET
out = {}
with zipfile.ZipFile(sys.argv[1]) as z:
    out["bad"] = z.testzip()
    out["names"] = z.namelist()
    unreadable = []
    for n in z.namelist():
        if n.endswith(".xml") or n.endswith(".rels"):
            try:
                ET.fromstring(z.read(n))
            except Exception as e:
                unreadable.append(n + ": " + str(e))
    out["unreadable"] = unreadable
try:
    import docx
except ImportError:
    docx = None
if docx:
    d = docx.Document(sys.argv[1])
    out["sections"] = [dict(w=s.page_width.twips, h=s.page_height.twips, left=s.left_margin.twips,
                            right=s.right_margin.twips, top=s.top_margin.twips, bottom=s.bottom_margin.twips,
                            landscape=s.orientation == docx.enum.section.WD_ORIENT.LANDSCAPE)
                       for s in d.sections]
    out["paragraphs"] = [p.text for p in d.paragraphs]
    out["pictures"] = len(d.inline_shapes)
print(json.dumps(out))
)PY";

QStringList textos(const QJsonValue& v) {
    QStringList out;
    for (const auto& e : v.toArray())
        out << e.toString();
    return out;
}

} // namespace

bool TDocxLectura::ArchivoSano() const {
    return Ok && Json.value(QStringLiteral("bad")).isNull() && PartesIlegibles().isEmpty();
}
QStringList TDocxLectura::PartesIlegibles() const {
    return textos(Json.value(QStringLiteral("unreadable")));
}
QStringList TDocxLectura::Partes() const {
    return textos(Json.value(QStringLiteral("names")));
}
QStringList TDocxLectura::Parrafos() const {
    return textos(Json.value(QStringLiteral("paragraphs")));
}
int TDocxLectura::Secciones() const {
    return static_cast<int>(Json.value(QStringLiteral("sections")).toArray().size());
}
QJsonObject TDocxLectura::Seccion(int i) const {
    return Json.value(QStringLiteral("sections")).toArray().at(i).toObject();
}
int TDocxLectura::Imagenes() const {
    return Json.value(QStringLiteral("pictures")).toInt();
}

TDocxLectura LeerDocx(const QString& archivo) {
    TDocxLectura r;
    if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable()) {
        r.SinLector = true;
        r.Error = QStringLiteral("python3 is not installed");
        return r;
    }
    r.Json = RunPythonJson(QString::fromUtf8(kLector), {archivo}).object();
    r.Ok = !r.Json.isEmpty();
    if (!r.Ok) r.Error = QStringLiteral("the reader gave no answer");
    return r;
}
