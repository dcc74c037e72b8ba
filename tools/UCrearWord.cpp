#include "UCrearWord.h"

#include "CamposAuditoria.h"
#include "Dialogs.h"
#include "FileUtils.h"
#include "ListasCampos.h"
#include "SelectorCampos.h"
#include "Shell.h"
#include "SysUtils.h"
#include "UCarpetasWord.h"
#include "UINFOP50.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"
#include "frxClass.h"
#include "frxDOCXExport.h"
#include "ui_UCrearWord.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStyle>

namespace {

// The screen cursor for the length of a command; the default comes back also when the command fails.
class TCursorEspera {
public:
    TCursorEspera() { Screen->SetCursor(crHourGlass); }
    ~TCursorEspera() { Screen->SetCursor(crDefault); }
    TCursorEspera(const TCursorEspera&) = delete;
    TCursorEspera& operator=(const TCursorEspera&) = delete;
};

// A value as one cell of the data file: the separators of lines and columns become blanks.
QString celda(const QString& valor) {
    QString s = valor;
    for (QChar& c : s)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
    return s;
}

int preguntar(const QString& texto) {
    return Application->MessageBox(texto, Application->Title(), MB_YESNO | MB_ICONQUESTION);
}

void escribirLineas(const QString& archivo, const QString& local, const QStringList& lineas) {
    QByteArray bytes;
    for (const QString& l : lineas)
        bytes += l.toUtf8() + "\r\n";
    QSaveFile f(local);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EInOutError(QStringLiteral("No se pudo escribir el archivo de datos \"%1\": %2")
                              .arg(archivo, f.errorString()));
}

} // namespace

XClientDataSet* CrearCdsCWord(QObject* pOwner, XDCOMConnection* pServidor) {
    auto* cds = new XClientDataSet(pOwner);
    cds->SetName(QStringLiteral("CdsCWord"));
    cds->ProviderName = QStringLiteral("DtsPCWord");
    cds->SetCommandText(QStringLiteral("SELECT * FROM GN_CWORD WHERE FOR_CWOR = :FORCWOR"));
    TParam& p = cds->Params().ParamByName(QStringLiteral("FORCWOR"));
    p.DataType = ftString;
    p.ParamType = ptInput;
    cds->Company = 0;
    cds->XAuditFields = false;
    AddField(cds, ftFixedChar, QStringLiteral("ACT_USUA"), 8);
    AddField(cds, ftDateTime, QStringLiteral("ACT_HORA"));
    AddField(cds, ftFixedChar, QStringLiteral("ACT_ESTA"), 1);
    AddField(cds, ftFixedChar, QStringLiteral("FOR_CWOR"), 20);
    AddField(cds, ftInteger, QStringLiteral("RMT_CWOR"));
    AddField(cds, ftFixedChar, QStringLiteral("NOM_CWOR"), 50);
    AddField(cds, ftFixedChar, QStringLiteral("RUT_PLAN"), 150);
    AddField(cds, ftFixedChar, QStringLiteral("RUT_DATA"), 150);
    AddField(cds, ftFixedChar, QStringLiteral("CAM_GENE"), 255);
    cds->SetRemoteServer(pServidor);
    return cds;
}

void AbrirCWord(XClientDataSet* pCds, const QString& pStNombProg) {
    pCds->Close();
    pCds->Params().ParamByName(QStringLiteral("FORCWOR")).SetAsString(pStNombProg);
    pCds->Open();
}

void LlenarListaCWord(TMsListCodigo* pMLC, TDataSet* pCds) {
    pMLC->Limpiar();
    for (pCds->First(); !pCds->Eof(); pCds->Next())
        pMLC->Agregar(SinRelleno(pCds->FieldByName(QStringLiteral("NOM_CWOR"))->AsString()),
                      pCds->FieldByName(QStringLiteral("RMT_CWOR"))->AsString());
    pCds->First();
}

QString SinRelleno(const QString& pStValor) {
    qsizetype n = pStValor.size();
    while (n > 0 && pStValor.at(n - 1) == QLatin1Char(' '))
        --n;
    return pStValor.left(n);
}

QString RutaGuardada(TDataSet* pCds, const QString& pStCampo) {
    return Trim(pCds->FieldByName(pStCampo)->AsString());
}

TFrmCrearWord::TFrmCrearWord(QObject* AOwner, XDCOMConnection* pServidor) : TForm(AOwner) {
    Ui::TFrmCrearWord ui;
    SetupUi(ui);
    EdtNomRepo = ui.EdtNomRepo;
    TomarFilasCarpetas(ui);
    BitBtn5 = ui.BitBtn5;
    BitBtnCrearP = ui.BitBtnCrearP;
    BitBtnGuardar = ui.BitBtnGuardar;
    BitBtn2 = ui.BitBtn2;
    ImgLogo = ui.ImgLogo;
    MostrarLogoMirelo(ImgLogo);
    // The merge's own text fields ("&..." codes) do not go back to the offered fields either.
    TomarSelectorCampos(ui, [](const QString& codigo) { return codigo.startsWith(QLatin1Char('&')); });

    QStyle* st = style();
    BitBtn5->setIcon(st->standardIcon(QStyle::SP_FileIcon));
    BitBtnCrearP->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
    BitBtnGuardar->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    BitBtn2->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));

    CdsCWord = CrearCdsCWord(this, pServidor);
    CdsTemporal = new XClientDataSet(this);
    CdsTemporal->SetName(QStringLiteral("CdsTemporal"));
    CdsTemporal->ProviderName = QStringLiteral("DtsPTemporal");
    CdsTemporal->Company = 0;
    CdsTemporal->XAuditFields = false;
    CdsTemporal->SetRemoteServer(pServidor);

    // The empty template: one Letter page, 30 mm at the sides, 25 mm at top and bottom.
    frxReport1 = new TfrxReport(this);
    frxReport1->setObjectName(QStringLiteral("frxReport1"));
    auto* page = new TfrxReportPage(frxReport1);
    page->SetName(QStringLiteral("Page1"));
    page->SetPaperSize(1);
    page->LeftMargin = page->RightMargin = 30;
    page->TopMargin = page->BottomMargin = 25;
    frxDOCXExport1 = new TfrxDOCXExport(this);
    frxDOCXExport1->setObjectName(QStringLiteral("frxDOCXExport1"));
    frxDOCXExport1->ShowDialog = false;
    frxDOCXExport1->OpenAfterExport = false;
    frxDOCXExport1->PictureType = gpPNG;

    Publish("FormShow", this, &TFrmCrearWord::FormShow);
    Publish("FormClose", this, &TFrmCrearWord::FormClose);
    PublicarSelectorCampos(this);
    Publish("BitBtn5Click", this, &TFrmCrearWord::BitBtn5Click);
    Publish("BitBtnCrearPClick", this, &TFrmCrearWord::BitBtnCrearPClick);
    Publish("BitBtnGuardarClick", this, &TFrmCrearWord::BitBtnGuardarClick);
    PublicarFilasCarpetas(this);
    Bind("", &TForm::OnShow, "FormShow");
    Bind("", &TForm::OnClose, "FormClose");
    Bind("BitBtn5", &TControl::OnClick, "BitBtn5Click");
    Bind("BitBtnCrearP", &TControl::OnClick, "BitBtnCrearPClick");
    Bind("BitBtnGuardar", &TControl::OnClick, "BitBtnGuardarClick");
}

TFrmCrearWord::~TFrmCrearWord() = default;

void TFrmCrearWord::CargarCampos() {
    MLCDisp->Limpiar();
    MLCSele->Limpiar();
    if (!gQrPrinc) return;
    for (int i = 0; i < gQrPrinc->FieldCount(); ++i) {
        TField* f = gQrPrinc->Fields()->Fields(i);
        const QString n = Trim(f->FieldName()).toUpper();
        if (n == QLatin1String("CAS_CONT")) continue;
        if (CampoAuditoriaOculto(n, gBoUsuaAudi) || (!gBoUsuaAudi && n == QLatin1String("COD_EMPR")))
            continue;
        MLCDisp->Agregar(f->DisplayLabel(), f->FieldName());
    }
}

void TFrmCrearWord::FormShow(TObject*) {
    LblDireDatos->SetCaption(QString());
    LblDirePlantilla->SetCaption(QString());
    gStDirectorio = CarpetaCombinacionWord();
    bool creada = false;
    try {
        creada = ForceDirectories(gStDirectorio);
    } catch (const Exception&) {
        creada = false;
    }
    if (creada) {
        LblDireDatos->SetCaption(gStDirectorio);
        LblDirePlantilla->SetCaption(gStDirectorio);
    } else {
        gStDirectorio.clear();
    }
    int n = (CdsCWord->Active() ? CdsCWord->RecordCount() : 0) + 1;
    while (CdsCWord->Active() && CdsCWord->FindRow(QStringLiteral("RMT_CWOR"), Variant(n), {}) >= 0)
        ++n;
    EdtNomRepo->SetText(QStringLiteral("Combinación Word ") + QString::number(n));
    const QString nn = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    EdtFileDatos->SetText(QStringLiteral("CW_Data") + nn + QLatin1Char('_') + gStForma +
                          QStringLiteral(".txt"));
    EdtFilePlantilla->SetText(QStringLiteral("CW_Plan") + nn + QLatin1Char('_') + gStForma +
                              QStringLiteral(".docx"));
    CdsCWord->SetFiltered(false);
    CdsCWord->SetFilter(QString());
}

void TFrmCrearWord::FormClose(TObject*, TCloseAction&) {
    // The data file and the template stay where they were written.
}

void TFrmCrearWord::BitBtn5Click(TObject*) {
    TCursorEspera espera;
    if (MLCSele->Count() == 0) throw Exception(QStringLiteral("No Ha Seleccionado ningun Campo."));
    if (!gQrPrinc || !gQrPrinc->Active())
        throw Exception(QStringLiteral("No Hay Datos Abiertos. Por Favor Abra el Query Haciendo QBE"));
    if (gQrPrinc->IsEmpty())
        throw Exception(QStringLiteral(
            "El Query QBE no Tiene Registros. Sin Registros Word no Permite Crear un Combinación."));
    const QString archivo = Trim(LblDireDatos->Caption() + EdtFileDatos->Text());
    if (archivo.isEmpty()) throw Exception(QStringLiteral("No Hay Definido Archivo de Datos."));
    TStringList titulos;
    for (int i = 0; i < MLCSele->Count(); ++i)
        titulos.Add(MLCSele->Items().Strings(i));
    GenerarArchivoPlano(LblDireDatos->Caption() + EdtFileDatos->Text(), MLCSele->Codigos, titulos);
    BitBtnCrearP->SetEnabled(true);
    BitBtnGuardar->SetEnabled(true);
    BitBtnCrearP->Repaint();
    BitBtnGuardar->Repaint();
}

void TFrmCrearWord::GenerarArchivoPlano(const QString& pStArchivo, const TStringList& pStlCodigos,
                                        const TStringList& pStlTitulos) {
    if (!gQrPrinc) throw Exception(QStringLiteral("No Ha Sido Asignado SQL Interno."));
    const QString local = VerificarRutaCombinacionWord(pStArchivo);
    QStringList lineas;
    gQrPrinc->DisableControls();
    auto restaurar = [this] {
        gQrPrinc->First();
        gQrPrinc->EnableControls();
    };
    if (QFileInfo::exists(local)) {
        if (preguntar(QStringLiteral("Desea Sobreescribir el Archivo de Datos Existente?")) != IDYES) {
            restaurar();
            return;
        }
        // The old file must be readable before it is replaced; one that is not stays as it is.
        QFile viejo(local);
        if (!viejo.open(QIODevice::ReadOnly) || (viejo.readAll(), viejo.error() != QFileDevice::NoError)) {
            const QString motivo = viejo.errorString();
            restaurar();
            throw EInOutError(QStringLiteral("Error Creando el Archivo de Datos. Verifique que el Directorio "
                                             "Exista y que el Nombre del Archivo este Correcto.\r\r") +
                              motivo);
        }
    }
    QString titulo;
    for (int i = 0; i < pStlTitulos.Count(); ++i)
        titulo += celda(pStlTitulos.Strings(i)) + QLatin1Char('\t');
    lineas << titulo;

    std::exception_ptr falla;
    bool detenido = false;
    try {
        TFrmInfoP50* progreso = CreateComponent<TFrmInfoP50>(this);
        try {
            progreso->Inicializar(gQrPrinc->RecordCount(), true);
            gQrPrinc->First();
            while (!gQrPrinc->Eof() && progreso->ContinuarProceso()) {
                progreso->NombreItemActual(QStringLiteral("Generando Registros..."));
                progreso->MensajeDelProceso(QStringLiteral("Combinación con Word"));
                QString linea;
                for (int i = 0; i < pStlTitulos.Count(); ++i)
                    linea +=
                        celda(gQrPrinc->FieldByName(pStlCodigos.Strings(i))->AsString()) + QLatin1Char('\t');
                lineas << linea;
                gQrPrinc->Next();
                progreso->ItemActualTerminado();
            }
            detenido = !gQrPrinc->Eof();
        } catch (...) {
            progreso->Finalizar();
            progreso->Free();
            throw;
        }
        progreso->Finalizar();
        progreso->Free();
    } catch (...) {
        falla = std::current_exception();
    }
    restaurar();
    escribirLineas(pStArchivo, local, lineas);
    if (falla) std::rethrow_exception(falla);
    if (detenido) {
        // What was written stays, but a merge over part of the rows is no merge: the user is told, and
        // whatever was to follow (the word processor, the next steps of the dialog) does not happen.
        Application->MessageBox(
            QStringLiteral("Proceso detenido por el usuario: el archivo de datos %1 quedó "
                           "incompleto (%2 de %3 registros). La combinación no se inicia.")
                .arg(pStArchivo)
                .arg(lineas.size() - 1)
                .arg(gQrPrinc->RecordCount()),
            Caption(), MB_OK | MB_ICONWARNING);
        throw EAbort(QStringLiteral("Operation aborted"));
    }
}

void TFrmCrearWord::GenerarListas(TStringList& pStlCodigos, TStringList& pStlTitulos,
                                  const QString& pStListaCampos) {
    QString resto = pStListaCampos;
    while (!Trim(resto).isEmpty()) {
        const qsizetype coma = resto.indexOf(QLatin1Char(','));
        const QString nombre = coma < 0 ? resto : resto.left(coma);
        resto = coma < 0 ? QString() : resto.mid(coma + 1);
        TField* f = gQrPrinc ? gQrPrinc->FindField(nombre) : nullptr;
        // A stored merge made by an auditor does not hand the audit columns to anyone else.
        if (f && f->FieldName() == nombre && !CampoAuditoriaOculto(nombre, gBoUsuaAudi)) {
            pStlCodigos.Add(nombre);
            pStlTitulos.Add(f->DisplayLabel());
        }
    }
}

QString TFrmCrearWord::ListaCamposGenerados() {
    QStringList nombres;
    for (int i = 0; i < MLCSele->Codigos.Count(); ++i)
        nombres << Trim(MLCSele->Codigos.Strings(i));
    return nombres.join(QLatin1Char(','));
}

int TFrmCrearWord::MaximoForma(const QString& pStForma) {
    CdsTemporal->Close();
    CdsTemporal->SetCommandText(
        QStringLiteral(" SELECT MAX(RMT_CWOR) AS MAXIMO  FROM GN_CWORD  WHERE FOR_CWOR = :FORCWOR "));
    CdsTemporal->Params().ParamByName(QStringLiteral("FORCWOR")).SetAsString(pStForma);
    CdsTemporal->Open();
    TField* f = CdsTemporal->FieldByName(QStringLiteral("MAXIMO"));
    const int r = f->IsNull() ? 1 : f->AsInteger() + 1;
    CdsTemporal->Close();
    return r;
}

void TFrmCrearWord::GuardarReporte() {
    if (preguntar(QStringLiteral("Desea Guardar Esta Definición de Combinación con Word?")) != IDYES) return;
    const QString datos = Trim(LblDireDatos->Caption() + EdtFileDatos->Text());
    const QString plantilla = Trim(LblDirePlantilla->Caption() + EdtFilePlantilla->Text());
    if (!FileExists(datos))
        throw Exception(QStringLiteral("Archivo de Datos no Existe o no ha sido Generado."));
    if (!FileExists(plantilla))
        throw Exception(QStringLiteral("Archivo de Plantilla de Word no Existe o no ha sido Creado."));
    const QString nombre = Trim(EdtNomRepo->Text());
    const QString campos = ListaCamposGenerados();
    // The columns are of fixed width: a longer value would be cut and the stored merge point elsewhere.
    if (nombre.size() > 50)
        throw Exception(QStringLiteral("El nombre de la combinación no puede pasar de 50 caracteres."));
    if (datos.size() > 150)
        throw Exception(QStringLiteral("La ruta del archivo de datos no puede pasar de 150 caracteres."));
    if (plantilla.size() > 150)
        throw Exception(QStringLiteral("La ruta de la plantilla de Word no puede pasar de 150 caracteres."));
    if (campos.size() > 255)
        throw Exception(QStringLiteral("La lista de campos seleccionados no puede pasar de 255 caracteres."));
    AbrirCWord(CdsCWord, gStNombProg);
    try {
        CdsCWord->Append();
        CdsCWord->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
        CdsCWord->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(gStCodiUsua);
        auto* conexion = dynamic_cast<XDCOMConnection*>(CdsCWord->RemoteServer());
        if (!conexion) throw Exception(QStringLiteral("No hay conexión con el servidor de aplicaciones."));
        CdsCWord->FieldByName(QStringLiteral("ACT_HORA"))
            ->SetAsDateTime(conexion->AppServer().Call(QStringLiteral("BuscarFechaServidor")).AsDateTime());
        CdsCWord->FieldByName(QStringLiteral("FOR_CWOR"))->SetAsString(gStNombProg);
        CdsCWord->FieldByName(QStringLiteral("RMT_CWOR"))->SetAsInteger(MaximoForma(gStNombProg));
        CdsCWord->FieldByName(QStringLiteral("NOM_CWOR"))->SetAsString(nombre);
        CdsCWord->FieldByName(QStringLiteral("RUT_PLAN"))->SetAsString(plantilla);
        CdsCWord->FieldByName(QStringLiteral("RUT_DATA"))->SetAsString(datos);
        CdsCWord->FieldByName(QStringLiteral("CAM_GENE"))->SetAsString(campos);
        CdsCWord->Post();
        gBoCreoReporte = true;
        MLCSele->Limpiar();
        BitBtnCrearP->SetEnabled(false);
        BitBtnGuardar->SetEnabled(false);
        BitBtnCrearP->Repaint();
        BitBtnGuardar->Repaint();
    } catch (const EAbort&) {
        // The refusal was shown already.
        gBoCreoReporte = false;
        throw;
    } catch (const Exception& e) {
        gBoCreoReporte = false;
        throw Exception(QStringLiteral("Ocurrió un error al momento de guardar la plantilla: ") + e.Message);
    }
}

void TFrmCrearWord::BitBtnGuardarClick(TObject*) {
    GuardarReporte();
}

void TFrmCrearWord::BitBtnCrearPClick(TObject*) {
    if (Trim(EdtFilePlantilla->Text()).isEmpty()) return;
    AbrirAplicacionWord(Trim(LblDirePlantilla->Caption() + EdtFilePlantilla->Text()));
}

void TFrmCrearWord::AbrirAplicacionWord(const QString& pStArchivoPlantilla) {
    const QString local = VerificarRutaCombinacionWord(pStArchivoPlantilla);
    if (!QFileInfo::exists(local)) {
        frxDOCXExport1->DefaultPath = IncludeTrailingPathDelimiter(QFileInfo(local).absolutePath());
        frxDOCXExport1->FileName = QFileInfo(local).fileName();
        if (!frxReport1->PrepareReport(true))
            throw Exception(QStringLiteral("No se pudo preparar la plantilla de Word: ") +
                            frxReport1->Errors.join(QLatin1Char(' ')));
        frxReport1->Export(frxDOCXExport1);
    }
    HINSTANCE r = 0;
    {
        TCursorEspera espera;
        QString quoted = local;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        r = ShellExecute(Handle(), QStringLiteral("open"), QStringLiteral("winword.exe"),
                         QLatin1Char('"') + quoted + QLatin1Char('"'), QString(), SW_SHOWNORMAL);
    }
    if (r > 32) return;
    QString motivo;
    switch (r) {
    case ERROR_FILE_NOT_FOUND:
        motivo = QStringLiteral("Posiblemente No se encuentra instalado.");
        break;
    case ERROR_PATH_NOT_FOUND:
        motivo = QStringLiteral("No se encontró la carpeta de la plantilla.");
        break;
    case SE_ERR_ACCESSDENIED:
        motivo = QStringLiteral("Acceso denegado a la plantilla.");
        break;
    case SE_ERR_NOASSOC:
        motivo = QStringLiteral("No hay una aplicación que abra la plantilla.");
        break;
    default:
        motivo = QStringLiteral("El procesador de textos no se pudo iniciar (código %1).").arg(r);
        break;
    }
    Application->MessageBox(QStringLiteral("No Fue Posible Abrir la Aplicación Word\r") + motivo,
                            Application->Title(), MB_ICONERROR);
}

void TFrmCrearWord::SBFileDataClick(TObject*) {
    ElegirCarpetaCombinacionWord(LblDireDatos);
}

void TFrmCrearWord::SBFilePlantillaClick(TObject*) {
    ElegirCarpetaCombinacionWord(LblDirePlantilla);
}
