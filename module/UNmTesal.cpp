#include "UNmTesal.h"

#include "ui_UNmTesal.h"

#include "DBCtrls.h"
#include "DLLUFORM.h"
#include "DNmTesal.h"
#include "ExtCtrls.h"
#include "MInfoAyuda.h"
#include "MNavegador.h"
#include "MNotas.h"
#include "MPField.h"
#include "MSDBQbe.h"
#include "Menus.h"
#include "MireloDBgrid.h"
#include "MsCodigo.h"
#include "StdCtrls.h"
#include "StringList.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"
#include "frxClass.h"

#include "DB.h"

#include <QPointer>

QPointer<TFrmNmTesal> FrmNmTesal;

namespace {

// The grey of the boxes that show a looked-up name: red, green and blue 233.
constexpr TColor kGrisNombre = TColor(0x00E9E9E9);

void ConfigurarBoton(TMPField* b, const char* variable, const char* destino, const char* titulo,
                     const char* titulo2) {
    b->DatabaseName = QStringLiteral("DBMirelo");
    b->Tag = 0;
    b->Variables.SetText(QString::fromLatin1(variable));
    b->Destino.SetText(QString::fromLatin1(destino));
    b->Titulo = QString::fromUtf8(titulo);
    b->Titulos.Clear();
    b->Titulos.Add(QStringLiteral("Código"));
    b->Titulos.Add(QString::fromUtf8(titulo2));
}

} // namespace

TFrmNmTesal::TFrmNmTesal(QObject* owner)
    : TfrmFormaMaestro(owner), uiForma(std::make_unique<Ui::TFrmNmTesalForma>()) {
    SetCaption(QStringLiteral("GESTIÓN Y ADMÓN. DE REC. HUMANOS - Nómina - Parámetros Disponibles"));
    setObjectName(QStringLiteral("FrmNmTesal"));
    NotasMirelo->TituloForma = QStringLiteral("Maestro Parametros Disponibilidad");
    DBQbe1->SQLUpperCase = true;
    DCOMCnction->ServerGUID = QStringLiteral("{08CFEBB9-87B9-4998-9339-3C5B5330E245}");
    DCOMCnction->ServerName = QStringLiteral("MNmTesal.MNmTesalDmr");
    // The grid's own columns; the audit columns are added after them for auditors only.
    for (const char* campo : {"COD_GRUT", "POR_SALA", "POR_NSAL", "PRO_SALA", "PRO_NSAL", "VAL_SEHO",
                              "PRO_DOME", "POR_INEM", "NUM_HOME"})
        DBGFrm->Columns().Add()->SetFieldName(QString::fromLatin1(campo));

    // The form view: the screen's own definition, placed in the master form's scroll box and made part of
    // this form, so its components are found by name and take their design settings like the rest.
    PnlForma = new TPanel(ScBFrm->Content());
    uiForma->setupUi(PnlForma);
    LoadDesign();
    PnlForma->SetName(QStringLiteral("PnlForma"));
    LblGTrabajo = uiForma->LblGTrabajo;
    Label2 = uiForma->Label2;
    Label3 = uiForma->Label3;
    LblProSalarial = uiForma->LblProSalarial;
    LblProNoSalarial = uiForma->LblProNoSalarial;
    Label6 = uiForma->Label6;
    Label7 = uiForma->Label7;
    Label8 = uiForma->Label8;
    Label9 = uiForma->Label9;
    TDBEdit* edits[] = {uiForma->DBEdit1, uiForma->DBEdit2,  uiForma->DBEdit3,  uiForma->DBEdit4,
                        uiForma->DBEdit5, uiForma->DBEdit6,  uiForma->DBEdit7,  uiForma->DBEdit8,
                        uiForma->DBEdit9, uiForma->DBEdit10, uiForma->DBEdit11, uiForma->DBEdit12};
    TDBEdit** destinos[] = {&DBEdit1, &DBEdit2, &DBEdit3, &DBEdit4,  &DBEdit5,  &DBEdit6,
                            &DBEdit7, &DBEdit8, &DBEdit9, &DBEdit10, &DBEdit11, &DBEdit12};
    for (int i = 0; i < 12; ++i) {
        *destinos[i] = edits[i];
        edits[i]->SetDataSource(dtsFrm);
    }
    DBEUsuario = uiForma->DBEUsuario;
    DBEUsuario->SetDataSource(dtsFrm);
    for (TDBEdit* nombre : {DBEdit2, DBEdit6, DBEdit8})
        nombre->SetColor(kGrisNombre);
    MPFieldGrupo = uiForma->MPFieldGrupo;
    MPFieldProtoSala = uiForma->MPFieldProtoSala;
    MPFieldProtoNoSala = uiForma->MPFieldProtoNoSala;
    ConfigurarBoton(MPFieldGrupo, "COD_GRUT", "COD_GRUT", " Lista de Grupo de Trabajo", "Nombre");
    ConfigurarBoton(MPFieldProtoSala, "cod_prot", "PRO_SALA", " Lista de Prototipos Salarial", "Nombres");
    ConfigurarBoton(MPFieldProtoNoSala, "cod_prot", "PRO_NSAL", " Lista de Prototipos Salarial", "Nombres");
    MNotas1 = uiForma->MNotas1;
    MNotas1->TituloForma = QStringLiteral("Parámetros Disponibles");
    MNotas1->Forma = QStringLiteral("FrrmNmTesal");
    MNotas1->Campo = QStringLiteral("COD_GRUT");
    MNotas1->SetHint(QStringLiteral("Notas Mirelo"));

    MInfoAyuda1 = new TMInfoAyuda(this);
    MInfoAyuda1->SetName(QStringLiteral("MInfoAyuda1"));
    qryError = new XClientDataSet(this);
    qryError->SetName(QStringLiteral("qryError"));
    qryError->ProviderName = QStringLiteral("DtsPError");
    qryError->SetRemoteServer(DCOMCnction);
    QryGnUempr = new XClientDataSet(this);
    QryGnUempr->SetName(QStringLiteral("QryGnUempr"));
    QryGnUempr->ProviderName = QStringLiteral("DtsPGnUempr");
    QryGnUempr->SetRemoteServer(DCOMCnction);

    // F4 in a code's edit runs its lookup button, so a new row is filled from the keyboard alone.
    for (auto [edit, boton] : {std::pair<TDBEdit*, TMPField*>{DBEdit1, MPFieldGrupo},
                               std::pair<TDBEdit*, TMPField*>{DBEdit5, MPFieldProtoSala},
                               std::pair<TDBEdit*, TMPField*>{DBEdit7, MPFieldProtoNoSala}}) {
        if (!edit || !boton) continue;
        edit->OnKeyDown = [boton = QPointer<TMPField>(boton)](TObject*, Word& Key, TShiftState Shift) {
            if (Key != VK_F4 || Shift.bits != 0 || !boton || !boton->isEnabled()) return;
            Key = 0;
            boton->Click();
        };
        if (edit->Hint().isEmpty()) {
            edit->SetHint(QStringLiteral("F4: Buscar"));
            edit->SetShowHint(true);
        }
    }

    // Same names as the master form's: these take their place in the bindings.
    Publish(QStringLiteral("FormCreate"), this, &TFrmNmTesal::FormCreate);
    Publish(QStringLiteral("cmbEmpresaChange"), this, &TFrmNmTesal::cmbEmpresaChange);
    Publish(QStringLiteral("MPFieldGrupoClick"), this, &TFrmNmTesal::MPFieldGrupoClick);
    Publish(QStringLiteral("MPFieldProtoSalaClick"), this, &TFrmNmTesal::MPFieldProtoSalaClick);
    Publish(QStringLiteral("MPFieldProtoNoSalaClick"), this, &TFrmNmTesal::MPFieldProtoNoSalaClick);
    Publish(QStringLiteral("BtnReporteClick"), this, &TFrmNmTesal::BtnReporteClick);
    Publish(QStringLiteral("PrepararPgina1Click"), this, &TFrmNmTesal::PrepararPgina1Click);
    Bind(QStringLiteral("MPFieldGrupo"), &TControlMixin::OnClick, QStringLiteral("MPFieldGrupoClick"));
    Bind(QStringLiteral("MPFieldProtoSala"), &TControlMixin::OnClick,
         QStringLiteral("MPFieldProtoSalaClick"));
    Bind(QStringLiteral("MPFieldProtoNoSala"), &TControlMixin::OnClick,
         QStringLiteral("MPFieldProtoNoSalaClick"));
    Bind(QStringLiteral("spbReporte"), &TControlMixin::OnClick, QStringLiteral("BtnReporteClick"));
    Bind(QStringLiteral("spbPreview"), &TControlMixin::OnClick, QStringLiteral("BtnReporteClick"));
    Bind(QStringLiteral("Imprimir3"), &TMenuItem::OnClick, QStringLiteral("BtnReporteClick"));
    Bind(QStringLiteral("Imprimir1"), &TMenuItem::OnClick, QStringLiteral("BtnReporteClick"));
    Bind(QStringLiteral("PrepararPgina1"), &TMenuItem::OnClick, QStringLiteral("PrepararPgina1Click"));
}

TFrmNmTesal::~TFrmNmTesal() = default;

void TFrmNmTesal::FormCreate(TObject* Sender) {
    if (FBoInicioEjecutado) return;
    // The sign-on hooks the main dataset through the query button, so both are bound before it runs.
    if (DtmNmTesal) {
        DtmNmTesal->AsignarConexion(DCOMCnction);
        dtsFrm->SetDataSet(DtmNmTesal->QryNmTesal);
        DBQbe1->SetDataset(DtmNmTesal->QryNmTesal);
        for (TMPField* b : {MPFieldGrupo, MPFieldProtoSala, MPFieldProtoNoSala})
            b->SetDataSet(DtmNmTesal->QryNmTesal);
        MNotas1->SetDataSet(DtmNmTesal->QryNmTesal);
        MInfoAyuda1->DataSet = DtmNmTesal->QryNmTesal;
    }
    gStCodigoPrograma = QStringLiteral("MNmTesal");
    TfrmFormaMaestro::FormCreate(Sender);
    if (DtmNmTesal) BhAsignarRptPreview({DtmNmTesal.data()});
}

void TFrmNmTesal::cmbEmpresaChange(TObject* Sender) {
    TfrmFormaMaestro::cmbEmpresaChange(Sender);
    if (!DtmNmTesal) return;
    XClientDataSet* empresa = DtmNmTesal->QryGnEmpre;
    empresa->Close();
    empresa->Params()
        .ParamByName(QStringLiteral("PSM_COD_EMPR"))
        .SetAsSmallInt(static_cast<int>(Application->Tag));
    empresa->Open();

    Variant programas = VarArrayOf({Variant(QStringLiteral("\"MNmGrutr\",\"MNmTprot\",\"MNmTprot\""))});
    Variant usuario = Variant(gStUsuarioActual + QLatin1Char(' ') + gStClaveActual + QLatin1Char(' ') +
                              gStEmpresaActual + gStTipoUsuario);
    QString tipo = gStTipoUsuario, codigo = gStUsuarioActual;
    Variant resultado;
    DCOMCnction->AppServer().Call(QStringLiteral("BuscarPathProgramaArreglo"),
                                  {&programas, usuario, &tipo, &codigo, &resultado});
    gStTipoUsuario = tipo;
    gStUsuarioActual = codigo;
    TStringList rutas;
    if (resultado.IsArray() && resultado.ArrayLength() > 0) rutas.SetCommaText(resultado[0].AsString());
    TVariantArray arreglo;
    for (int i = 0; i < rutas.Count(); ++i)
        arreglo.push_back(Variant(rutas.Strings(i)));
    MInfoAyuda1->AsignarEventosMouseDown({LblGTrabajo, LblProSalarial, LblProNoSalarial},
                                         VarArrayOf(arreglo));
    MInfoAyuda1->CrearLlavesInformacion(QStringLiteral("COD_GRUT"), QStringLiteral("COD_GRUT"), LblGTrabajo);
    MInfoAyuda1->CrearLlavesInformacion(QStringLiteral("cod_prot"), QStringLiteral("PRO_SALA"),
                                        LblProSalarial);
    MInfoAyuda1->CrearLlavesInformacion(QStringLiteral("cod_prot"), QStringLiteral("PRO_NSAL"),
                                        LblProNoSalarial);
}

void TFrmNmTesal::BuscarCon(TMPField* pBoton, const QString& pStSelect, const QString& pStCondicion) {
    pBoton->SQL.Clear();
    pBoton->SQL.Add(pStSelect);
    pBoton->SQL.Add(pStCondicion + QString::number(Application->Tag));
    EjecutarCapturaCampo(pBoton);
}

void TFrmNmTesal::MPFieldGrupoClick(TObject*) {
    BuscarCon(MPFieldGrupo, QStringLiteral("SELECT COD_GRUT, NOM_GRUT  FROM NM_GRUTR "),
              QStringLiteral("WHERE  COD_EMPR = "));
}

void TFrmNmTesal::MPFieldProtoSalaClick(TObject*) {
    BuscarCon(MPFieldProtoSala, QStringLiteral("SELECT cod_prot, nom_prot FROM nm_tprot "),
              QStringLiteral("WHERE  cod_empr = "));
}

void TFrmNmTesal::MPFieldProtoNoSalaClick(TObject*) {
    BuscarCon(MPFieldProtoNoSala, QStringLiteral("SELECT cod_prot, nom_prot FROM nm_tprot "),
              QStringLiteral("WHERE  cod_empr = "));
}

void TFrmNmTesal::BtnReporteClick(TObject*) {
    if (!DtmNmTesal) return;
    // The list reads every row; the screen stays on the record it was on.
    TDataSet* ds = DtmNmTesal->QryNmTesal;
    const TBookmark marca = ds->Active() ? ds->GetBookmark() : TBookmark();
    struct TVolver {
        TDataSet* Ds;
        const TBookmark& Marca;
        ~TVolver() {
            RtDispatch([this] {
                if (Ds->Active() && !Marca.isEmpty() && Ds->BookmarkValid(Marca)) Ds->GotoBookmark(Marca);
            });
        }
    } volver{ds, marca};
    DtmNmTesal->frxRNmTesal->ShowReport(true);
}

// The module has no page set-up of its own: the item opens the list's preview, whose page set-up serves.
void TFrmNmTesal::PrepararPgina1Click(TObject* Sender) {
    BtnReporteClick(Sender);
}
