#include "UCarpetasWord.h"

#include "Buttons.h"
#include "Dialogs.h"
#include "FileUtils.h"
#include "Paths.h"
#include "Registry.h"
#include "StdCtrls.h"
#include "StringList.h"
#include "SysUtils.h"
#include "System.h"

#include <QDir>
#include <QFileInfo>
#include <QStyle>

namespace {

const QString kClave = QStringLiteral("\\Software\\Mirelo\\Combinacion Word");
const QString kValor = QStringLiteral("Carpetas");

// The folder as compared: absolute, clean, with links resolved as far as it exists.
QString carpetaReal(const QString& carpeta) {
    QString p = QDir::cleanPath(QDir(carpeta).absolutePath());
    QString resto;
    while (!p.isEmpty() && !QFileInfo(p).exists()) {
        const QFileInfo fi(p);
        resto = resto.isEmpty() ? fi.fileName() : fi.fileName() + QLatin1Char('/') + resto;
        const QString padre = fi.absolutePath();
        if (padre == p) break;
        p = padre;
    }
    const QString canon = QFileInfo(p).canonicalFilePath();
    const QString base = canon.isEmpty() ? p : canon;
    return resto.isEmpty() ? base : QDir::cleanPath(base + QLatin1Char('/') + resto);
}

QStringList elegidas() {
    TRegistry reg(KEY_READ);
    if (!reg.OpenKeyReadOnly(kClave)) return {};
    TStringList l;
    l.SetCommaText(reg.ReadString(kValor));
    QStringList out;
    for (int i = 0; i < l.Count(); ++i)
        if (!Trim(l.Strings(i)).isEmpty()) out << l.Strings(i);
    return out;
}

} // namespace

QString CarpetaCombinacionWord() {
    return IncludeTrailingPathDelimiter(UserDesktopFolder() + QStringLiteral("/Mirelo Combinacion Word"));
}

QStringList CarpetasCombinacionWord() {
    QStringList out{ExcludeTrailingPathDelimiter(CarpetaCombinacionWord()), MireloHome()};
    for (const QString& c : elegidas())
        if (!out.contains(c)) out << c;
    return out;
}

void AgregarCarpetaCombinacionWord(const QString& pStCarpeta) {
    const QString carpeta = ExcludeTrailingPathDelimiter(QDir::cleanPath(LocalPath(Trim(pStCarpeta))));
    if (carpeta.isEmpty() || QDir::isRelativePath(carpeta)) return;
    QStringList l = elegidas();
    if (l.contains(carpeta)) return;
    l << carpeta;
    TStringList sl;
    for (const QString& c : l)
        sl.Add(c);
    TRegistry reg;
    if (reg.OpenKey(kClave, true)) reg.WriteString(kValor, sl.CommaText());
}

bool ElegirCarpetaCombinacionWord(TLabel* pLblCarpeta) {
    QString carpeta = pLblCarpeta->Caption();
    if (!SelectDirectory(QStringLiteral("Seleccione la carpeta"), QString(), carpeta)) return false;
    pLblCarpeta->SetCaption(IncludeTrailingPathDelimiter(carpeta));
    AgregarCarpetaCombinacionWord(carpeta);
    return true;
}

QString VerificarRutaCombinacionWord(const QString& pStRuta) {
    const QString ruta = Trim(pStRuta);
    QString local;
    if (!ruta.isEmpty()) {
        QString error;
        if (!TryMapSuitePath(ruta, local, &error)) local.clear();
    }
    if (!local.isEmpty() && !QDir::isRelativePath(local) && !QFileInfo(local).fileName().isEmpty()) {
        const QFileInfo fi(QDir::cleanPath(local));
        const QString carpeta = carpetaReal(fi.absolutePath());
        for (const QString& permitida : CarpetasCombinacionWord()) {
            const QString p = carpetaReal(permitida);
            if (carpeta == p || carpeta.startsWith(p + QLatin1Char('/')))
                return QDir(carpeta).filePath(fi.fileName());
        }
    }
    throw Exception(
        QStringLiteral("La ruta \"%1\" no está en una carpeta de combinación con Word (la del escritorio, "
                       "la de Mirelo o una elegida con el botón de carpeta); no se usará.")
            .arg(ruta));
}

void TFilasCarpetasWord::MostrarBotonesCarpeta() {
    for (TSpeedButton* b : {SBFileData, SBFilePlantilla})
        b->setIcon(b->style()->standardIcon(QStyle::SP_DirOpenIcon));
}
