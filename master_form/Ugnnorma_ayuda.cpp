// Hints in the status panel, help, the calculator and the About box.
#include "Ugnnorma.h"

#include "ComCtrls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "IniFiles.h"
#include "MNotas.h"
#include "Menus.h"
#include "Paths.h"
#include "Shell.h"
#include "SysUtils.h"
#include "XClientDataSet.h"

#include "DB.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace {

const char* kHelpIni = "c:\\Mirelo\\Version\\help.ini";
const char* kPaginaError = "c:\\mirelo\\mdblocal\\errayuda.html";

// A help file named by the program table must lie inside the help folder: a plain relative name, no way up,
// no drive, no other scheme, and no program.
bool DentroDeAyudas(const QString& archivo) {
    QString a = Trim(archivo);
    a.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (a.isEmpty() || a.startsWith(QLatin1Char('\\')) || a.contains(QLatin1Char(':')) ||
        a.contains(QChar(0)))
        return false;
    for (const QString& parte : a.split(QLatin1Char('\\')))
        if (Trim(parte) == QLatin1String("..")) return false;
    // A help document, never a program.
    static const QStringList programas{"exe", "com", "bat", "cmd", "sh", "desktop",
                                       "pif", "scr", "js",  "vbs", "msi"};
    return !programas.contains(a.section(QLatin1Char('.'), -1).toLower()) || !a.contains(QLatin1Char('.'));
}

// The page is plain ASCII, whatever the code page that reads it: other characters go as character references.
QString Html(const QString& texto) {
    QString out;
    for (QChar c : texto.toHtmlEscaped())
        out += c.unicode() < 128 ? QString(c) : QStringLiteral("&#%1;").arg(c.unicode());
    return out;
}

} // namespace

void TfrmFormaMaestro::PublicarAyuda() {
    Publish(QStringLiteral("ObjectMouseEnter"), this, &TfrmFormaMaestro::ObjectMouseEnter);
    Publish(QStringLiteral("ObjectMouseLeave"), this, &TfrmFormaMaestro::ObjectMouseLeave);
    Publish(QStringLiteral("ImgMireloClick"), this, &TfrmFormaMaestro::ImgMireloClick);
    Publish(QStringLiteral("AcercadeMirelo1Click"), this, &TfrmFormaMaestro::AcercadeMirelo1Click);
    Publish(QStringLiteral("zzz1Click"), this, &TfrmFormaMaestro::zzz1Click);
    Publish(QStringLiteral("Ayuda1Click"), this, &TfrmFormaMaestro::Ayuda1Click);
    for (const char* control :
         {"ImgMirelo", "SpeedButton1", "spbReporte", "spbPreview", "SpdBttnCorreo", "SpeedButton2",
          "SpeedButton4", "DBQbe1", "SpdBttnGraph", "NotasMirelo", "SpdBttnReportes", "SpBAyuda",
          "SpExportaExcel", "spAccessExport", "SpFiltroFecha", "TBtnFiltro"}) {
        Bind(QString::fromLatin1(control), &TControlMixin::OnMouseEnter, QStringLiteral("ObjectMouseEnter"));
        Bind(QString::fromLatin1(control), &TControlMixin::OnMouseLeave, QStringLiteral("ObjectMouseLeave"));
    }
    Bind(QStringLiteral("ImgMirelo"), &TControlMixin::OnClick, QStringLiteral("ImgMireloClick"));
    Bind(QStringLiteral("AcercadeMirelo1"), &TMenuItem::OnClick, QStringLiteral("AcercadeMirelo1Click"));
    Bind(QStringLiteral("zzz1"), &TMenuItem::OnClick, QStringLiteral("zzz1Click"));
    Bind(QStringLiteral("Ayuda1"), &TMenuItem::OnClick, QStringLiteral("Ayuda1Click"));
}

void TfrmFormaMaestro::MostrarAyuda(TObject*) {
    if (!Application->Hint().isEmpty())
        PD->SetCaption(GetLongHint(Application->Hint()));
    else
        RestablecerBarraEstado();
}

void TfrmFormaMaestro::ObjectMouseEnter(TObject* Sender) {
    if (TControlMixin* c = AsControl(Sender)) MostrarHintControl(c);
}

void TfrmFormaMaestro::ObjectMouseLeave(TObject*) {
    RestablecerBarraEstado();
}

void TfrmFormaMaestro::MostrarHintControl(TControlMixin* pControl) {
    // A control without a hint leaves the last text where it is.
    if (pControl && !pControl->Hint().isEmpty()) PD->SetCaption(GetShortHint(pControl->Hint()));
}

void TfrmFormaMaestro::ImgMireloClick(TObject*) {
    struct TAlSalir {
        ~TAlSalir() {
            delete FrmGnAcerc;
            Screen->SetCursor(crDefault);
        }
    } alSalir;
    FrmGnAcerc = new TFrmGnAcerc(this);
    FrmGnAcerc->PGn_Acercade(NotasMirelo->TituloForma, gStCodigoPrograma, gStCliFecha, gStCliVersion,
                             gStSvrDate, gStSvrVersion);
    // Centred on the window the screen is shown in, at the size its texts give it (placed before it has that
    // size, it would sit off to the lower right).
    FrmGnAcerc->adjustSize();
    FrmGnAcerc->SetPosition(poDesigned);
    const QRect sobre = window()->frameGeometry();
    FrmGnAcerc->move(sobre.center() - QPoint(FrmGnAcerc->width() / 2, FrmGnAcerc->height() / 2));
    FrmGnAcerc->ShowModal();
}

void TfrmFormaMaestro::AcercadeMirelo1Click(TObject*) {
    ImgMireloClick(ImgMirelo);
}

void TfrmFormaMaestro::zzz1Click(TObject*) {
    // A Windows program name: it starts only through the runtime's alias table.
    if (WinExec(QStringLiteral("Calc.exe"), SW_SHOWNORMAL) <= 31)
        MessageDlg(QStringLiteral("No hay una calculadora instalada en este equipo."), mtInformation,
                   TMsgDlgButtons{mbOK}, 0);
}

void TfrmFormaMaestro::Ayuda1Click(TObject*) {
    const TIniFile ini(QString::fromLatin1(kHelpIni));
    const QString servidor =
        ini.ReadString(QStringLiteral("AYUDAS"), QStringLiteral("ServidorWeb"), QStringLiteral("ERROR"));
    const QString carpeta = servidor == QLatin1String("ERROR") ? QStringLiteral("C:\\Mirelo\\Ayuda")
                                                               : servidor + QStringLiteral("\\Ayudas");
    CdsTemporal->Close();
    CdsTemporal->SetCommandText(
        QStringLiteral(" select * from gn_progr  where upper (cod_prog) = upper(:P_COD_PROG) "));
    CdsTemporal->ParamByName(QStringLiteral("P_COD_PROG")).SetAsString(gStCodigoPrograma);
    CdsTemporal->Open();
    const QString archivo = CdsTemporal->IsEmpty()
                                ? QString()
                                : Trim(CdsTemporal->FieldByName(QStringLiteral("rtf_help"))->AsString());
    if (!archivo.isEmpty() && DentroDeAyudas(archivo)) {
        QString ruta = carpeta + QStringLiteral("\\") + archivo;
        // A help root given as a path of this system or as an address takes forward slashes.
        if (carpeta.startsWith(QLatin1Char('/')) || carpeta.contains(QLatin1String("://")))
            ruta.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const HINSTANCE abierta = ShellExecute(0, QString(), ruta, QString(), QString(), SW_SHOW);
        if (abierta <= 32) {
            // Named as it was looked for on this machine.
            const QString donde = IsSuitePath(ruta) ? QDir::toNativeSeparators(MapSuitePath(ruta)) : ruta;
            MessageDlg(
                abierta == ERROR_FILE_NOT_FOUND || abierta == ERROR_PATH_NOT_FOUND
                    ? QStringLiteral("No se encontró el archivo de ayuda %1.").arg(donde)
                    : QStringLiteral("No hay un programa en este equipo para abrir la ayuda %1.").arg(donde),
                mtInformation, TMsgDlgButtons{mbOK}, 0);
        }
        return;
    }
    GenerarPaginaErrorAyuda(
        archivo.isEmpty()
            ? QString()
            : QStringLiteral("El archivo \"%1\" no está en la carpeta de ayudas.").arg(archivo));
    if (ShellExecute(0, QString(), QString::fromLatin1(kPaginaError), QString(), QString(), SW_SHOW) <= 32)
        MessageDlg(
            archivo.isEmpty()
                ? QStringLiteral("Este programa no tiene archivo de ayuda.")
                : QStringLiteral("El archivo de ayuda \"%1\" no está en la carpeta de ayudas.").arg(archivo),
            mtInformation, TMsgDlgButtons{mbOK}, 0);
}

void TfrmFormaMaestro::GenerarPaginaErrorAyuda(const QString& pStTexto) {
    const QStringList lineas{
        QStringLiteral("<html>"),
        QStringLiteral("\t<head>"),
        QStringLiteral("\t\t<title>Mirelo QTV - Ayuda</title>"),
        QStringLiteral("\t</head>"),
        QStringLiteral("\t<body bgcolor=\"#cbdbea\">"),
        QStringLiteral(
            "\t  <h1><font face=\"Arial\" size=\"3\"><b>No fue posible localizar el archivo de ayuda "
            "seleccionado</b></font></h1>"),
        QStringLiteral("\t  <p><font face=\"Arial\" size=\"2\">") + Html(pStTexto) +
            QStringLiteral("</font></p>"),
        QStringLiteral("\t</body>"),
        QStringLiteral("</html>"),
    };
    // The folder is the suite's own: it is not created here.
    const QString ruta = MapSuitePath(QString::fromLatin1(kPaginaError));
    QFile f(ruta);
    const QByteArray datos = (lineas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(datos) != datos.size())
        throw EInOutError(QStringLiteral("No se pudo escribir la página de ayuda %1.")
                              .arg(QString::fromLatin1(kPaginaError)));
}
