#include "MLngDefi.h"

#include "Controls.h"
#include "DB.h"
#include "IniFiles.h"
#include "Menus.h"

TMLngDefi::TMLngDefi(QObject* owner) : TComponent(owner) {}

TMLngDefi::~TMLngDefi() = default;

int TMLngDefi::Cargar(const QString& programa, const QString& usuario) {
    Programa = programa;
    Usuario = usuario;
    Textos.Clear();
    TIniFile ini(QStringLiteral("c:\\Mirelo\\Version\\idiomas.ini"));
    ini.ReadSectionValues(programa.trimmed(), Textos);
    return Textos.Count();
}

int TMLngDefi::Aplicar(QObject* raiz) const {
    if (!raiz) return 0;
    int n = 0;
    for (int i = 0; i < Textos.Count(); ++i) {
        const QString name = Textos.Names(i).trimmed();
        const QString text = Textos.ValueFromIndex(i);
        if (name.isEmpty()) continue;
        const int dot = name.indexOf(QLatin1Char('.'));
        if (dot > 0) {
            auto* ds = qobject_cast<TDataSet*>(FindComponentIn(raiz, name.left(dot)));
            if (!ds) continue;
            if (TField* f = ds->FindField(name.mid(dot + 1))) {
                f->SetDisplayLabel(text);
                ++n;
            }
            continue;
        }
        QObject* o =
            name.compare(raiz->objectName(), Qt::CaseInsensitive) == 0 ? raiz : FindComponentIn(raiz, name);
        if (auto* m = qobject_cast<TMenuItem*>(o)) {
            m->SetCaption(text);
            ++n;
        } else if (TControlMixin* c = AsControl(o)) {
            c->SetCaption(text);
            ++n;
        }
    }
    return n;
}
