#include "MOpManRepo.h"

#include "Buttons.h"
#include "CamposAuditoria.h"
#include "DB.h"
#include "Dialogs.h"
#include "Forms.h"
#include "Grids.h"
#include "MNotas.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"
#include "frxClass.h"
#include "frxDBSet.h"
#include "frxPreview.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

namespace {

// What the manager takes from the screen in front.
struct TPantalla {
    QPointer<TForm> Forma;
    QPointer<XDCOMConnection> Conexion;
    QPointer<TDataSet> Datos;
    QString Usuario, Titulo;
};

XDCOMConnection* ConexionDe(TForm* f) {
    for (XDCOMConnection* c : ComponentsOfType<XDCOMConnection>(f))
        if (c->Connected()) return c;
    return nullptr;
}

// The active form when it is a connected screen, else the last one opened that is.
TPantalla PantallaAlFrente() {
    TForm* forma = Screen->ActiveForm();
    if (!forma || !ConexionDe(forma)) {
        forma = nullptr;
        for (int i = Screen->FormCount() - 1; i >= 0 && !forma; --i)
            if (ConexionDe(Screen->Forms(i))) forma = Screen->Forms(i);
    }
    if (!forma)
        throw Exception(QStringLiteral(
            "No hay una pantalla conectada al servidor de aplicaciones para mostrar sus reportes."));
    TPantalla p;
    p.Forma = forma;
    p.Conexion = ConexionDe(forma);
    p.Titulo = forma->Caption();
    if (auto* fuente = qobject_cast<TDataSource*>(forma->FindComponent(QStringLiteral("dtsFrm"))))
        p.Datos = fuente->DataSet();
    for (TMNotas* n : ComponentsOfType<TMNotas>(forma)) {
        p.Usuario = n->Usuario;
        if (!n->TituloForma.isEmpty()) p.Titulo = n->TituloForma;
    }
    return p;
}

struct TReporte {
    QString Programa;
    int Numero = 0;
    QString Nombre, Usuario, Fecha;
};

class TFrmManRepo : public TForm {
public:
    explicit TFrmManRepo(const TPantalla& pantalla) : TForm(nullptr), m_pantalla(pantalla) {
        SetName(QStringLiteral("FrmManRepo"));
        SetCaption(QStringLiteral("Administrador de reportes"));
        SetPosition(poScreenCenter);
        resize(720, 440);
        auto* layout = new QVBoxLayout(this);
        auto* arriba = new QHBoxLayout;
        auto* rotulo = new TLabel(this);
        rotulo->SetCaption(QStringLiteral("&Programa:"));
        m_programa = new TComboBox(this);
        m_programa->SetName(QStringLiteral("CmbPrograma"));
        m_programa->SetStyle(csDropDownList);
        rotulo->setBuddy(m_programa);
        arriba->addWidget(rotulo);
        arriba->addWidget(m_programa, 1);
        layout->addLayout(arriba);
        m_grilla = new TStringGrid(this);
        m_grilla->SetName(QStringLiteral("GrdReportes"));
        m_grilla->SetFixedCols(0);
        m_grilla->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect);
        m_grilla->SetColCount(5);
        m_grilla->horizontalHeader()->setStretchLastSection(true);
        layout->addWidget(m_grilla, 1);
        auto* botones = new QHBoxLayout;
        botones->addStretch();
        m_ver = new TBitBtn(this);
        m_ver->SetName(QStringLiteral("BtnVistaPrevia"));
        m_ver->SetCaption(QStringLiteral("&Vista previa"));
        m_ver->SetGlyph(QApplication::style()->standardPixmap(QStyle::SP_FileDialogContentsView));
        m_ver->SetDefault(true);
        m_ver->OnClick = [this](TObject*) { VistaPrevia(); };
        auto* cerrar = new TBitBtn(this);
        cerrar->SetName(QStringLiteral("BtnCerrar"));
        cerrar->SetCaption(QStringLiteral("&Cerrar"));
        cerrar->SetGlyph(QApplication::style()->standardPixmap(QStyle::SP_DialogCloseButton));
        cerrar->SetCancel(true);
        cerrar->ModalResult = mrClose;
        botones->addWidget(m_ver);
        botones->addWidget(cerrar);
        layout->addLayout(botones);
        m_grilla->OnDblClick = [this](TObject*) { VistaPrevia(); };
        m_programa->OnChange = [this](TObject*) { Llenar(); };
    }

    void Cargar() {
        XClientDataSet q;
        q.SetRemoteServer(m_pantalla.Conexion);
        q.ProviderName = QStringLiteral("DtsPTemporal");
        q.SetCommandText(QStringLiteral("SELECT FOR_DREP, RMT_DREP, NOM_DREP, ACT_USUA, ACT_HORA FROM "
                                        "GN_DREPO ORDER BY FOR_DREP, RMT_DREP"));
        q.Open();
        m_reportes.clear();
        QStringList programas;
        for (q.First(); !q.Eof(); q.Next()) {
            TReporte r;
            r.Programa = Trim(q.FieldByName(QStringLiteral("FOR_DREP"))->AsString());
            r.Numero = q.FieldByName(QStringLiteral("RMT_DREP"))->AsInteger();
            r.Nombre = q.FieldByName(QStringLiteral("NOM_DREP"))->AsString();
            r.Usuario = Trim(q.FieldByName(QStringLiteral("ACT_USUA"))->AsString());
            r.Fecha = q.FieldByName(QStringLiteral("ACT_HORA"))->DisplayText();
            if (!programas.contains(r.Programa, Qt::CaseInsensitive)) programas << r.Programa;
            m_reportes << r;
        }
        m_programa->Items().Clear();
        m_programa->Items().Add(QStringLiteral("(Todos)"));
        m_programa->Items().AddStrings(programas);
        m_programa->SetItemIndex(0);
        Llenar();
    }

    const QList<TReporte>& Mostrados() const { return m_mostrados; }

private:
    void Llenar() {
        const QString programa = m_programa->ItemIndex() > 0 ? m_programa->Text() : QString();
        m_mostrados.clear();
        for (const TReporte& r : m_reportes)
            if (programa.isEmpty() || r.Programa.compare(programa, Qt::CaseInsensitive) == 0)
                m_mostrados << r;
        m_grilla->SetRowCount(std::max<int>(2, m_mostrados.size() + 1));
        const QStringList titulos{QStringLiteral("Programa"), QStringLiteral("Número"),
                                  QStringLiteral("Nombre"), QStringLiteral("Usuario"),
                                  QStringLiteral("Modificado")};
        for (int c = 0; c < titulos.size(); ++c)
            m_grilla->SetCells(c, 0, titulos[c]);
        for (int i = 0; i < std::max<int>(1, m_mostrados.size()); ++i) {
            const TReporte r = i < m_mostrados.size() ? m_mostrados[i] : TReporte{};
            const bool hay = i < m_mostrados.size();
            m_grilla->SetCells(0, i + 1, r.Programa);
            m_grilla->SetCells(1, i + 1, hay ? QString::number(r.Numero) : QString());
            m_grilla->SetCells(2, i + 1, hay ? r.Nombre : QStringLiteral("No hay reportes guardados."));
            m_grilla->SetCells(3, i + 1, r.Usuario);
            m_grilla->SetCells(4, i + 1, r.Fecha);
        }
        m_grilla->resizeColumnsToContents();
        m_grilla->SetRow(1);
        m_ver->SetEnabled(!m_mostrados.isEmpty());
    }

    void VistaPrevia() {
        const int i = m_grilla->Row() - 1;
        if (i < 0 || i >= m_mostrados.size()) return;
        const TReporte r = m_mostrados[i];
        XClientDataSet q;
        q.SetRemoteServer(m_pantalla.Conexion);
        q.ProviderName = QStringLiteral("DtsPTemporal");
        q.SetCommandText(QStringLiteral(
            "SELECT REP_PLAN FROM GN_DREPO WHERE FOR_DREP = :FORDREP AND RMT_DREP = :RMTDREP"));
        q.ParamByName(QStringLiteral("FORDREP")).SetAsString(r.Programa);
        q.ParamByName(QStringLiteral("RMTDREP")).SetAsInteger(r.Numero);
        q.Open();
        const QByteArray diseno =
            q.IsEmpty() ? QByteArray() : q.FieldByName(QStringLiteral("REP_PLAN"))->GetAsBytes();
        if (diseno.trimmed().isEmpty()) { // trim-ok: the stored design's bytes, not a text
            MessageDlg(QStringLiteral("El reporte \"%1\" no tiene diseño guardado.").arg(r.Nombre),
                       mtInformation, TMsgDlgButtons{mbOK}, 0);
            return;
        }

        TfrxReport reporte;
        reporte.LoadFromBytes(diseno);
        // The company header of the screen's current company, as the dynamic reports print it.
        XClientDataSet empresa;
        empresa.SetRemoteServer(m_pantalla.Conexion);
        empresa.ProviderName = QStringLiteral("DtsGnEmpre");
        empresa.Params().CreateParam(ftSmallint, QStringLiteral("PSM_COD_EMPR"), ptInput);
        empresa.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(int(Application->Tag));
        empresa.Open();
        TfrxDBDataset dsEmpresa, dsDatos;
        dsEmpresa.UserName = QStringLiteral("QryGnEmpre");
        dsEmpresa.SetDataSet(&empresa);
        dsDatos.UserName = QStringLiteral("QryDatos");
        dsDatos.SetDataSet(m_pantalla.Datos);
        const bool auditor = EsUsuarioAuditor(m_pantalla.Conexion);
        dsDatos.FieldAllowed = [auditor](const QString& campo) {
            return !CampoAuditoriaOculto(campo, auditor);
        };
        for (TfrxDataSet* ds : {static_cast<TfrxDataSet*>(&dsEmpresa), static_cast<TfrxDataSet*>(&dsDatos)}) {
            reporte.DataSets().Remove(ds->UserName);
            reporte.DataSets().Add(ds);
        }
        const QString usuario = m_pantalla.Usuario, programa = r.Programa, titulo = m_pantalla.Titulo;
        reporte.OnGetValue = [=](const QString& nombre, Variant& valor) {
            if (nombre == QLatin1String("gStCodUsua"))
                valor = usuario;
            else if (nombre == QLatin1String("gStNomProg"))
                valor = programa;
            else if (nombre == QLatin1String("gStTitulo"))
                valor = QStringLiteral("Reporte Dinámico ") + titulo;
            else if (nombre == QLatin1String("gStDefinicion"))
                valor = QString();
        };
        reporte.OnPreview = [&](TObject*) {
            if (reporte.PreviewForm())
                reporte.PreviewForm()->SetCaption(QStringLiteral("%1 - %2").arg(r.Programa, r.Nombre));
        };
        TDataSet* datos = m_pantalla.Datos;
        if (datos) datos->DisableControls();
        struct Volver {
            QPointer<TDataSet> ds;
            ~Volver() {
                if (ds) ds->EnableControls();
            }
        } volver{datos};
        reporte.ShowReport();
    }

    TPantalla m_pantalla;
    TComboBox* m_programa = nullptr;
    TStringGrid* m_grilla = nullptr;
    TBitBtn* m_ver = nullptr;
    QList<TReporte> m_reportes, m_mostrados;
};

} // namespace

void MostrarPantalla() {
    const TPantalla pantalla = PantallaAlFrente();
    std::unique_ptr<TFrmManRepo> forma(new TFrmManRepo(pantalla));
    forma->Cargar();
    forma->ShowModal();
}
