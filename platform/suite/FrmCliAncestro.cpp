#include "FrmCliAncestro.h"

#include "Buttons.h"
#include "Dialogs.h"
#include "StdCtrls.h"
#include "XClientDataSet.h"
#include "XDCOMConnection.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QStyle>
#include <QVBoxLayout>
#include <link.h>

TFrmGnAcerc* FrmGnAcerc = nullptr;

TFrmCliAncestro::TFrmCliAncestro(QObject* owner) : TForm(owner) {}

TFrmCliAncestro::~TFrmCliAncestro() = default;

void TFrmCliAncestro::InicLanguage(XClientDataSet* temporal, const QString& usuario,
                                   const QString& programa) {
    (void)temporal;
    if (!m_lengua) m_lengua = ComponentsOfType<TMLngDefi>(this).value(0);
    if (!m_lengua) m_lengua = new TMLngDefi(this);
    m_lengua->Cargar(programa, usuario);
}

int TFrmCliAncestro::Traducir(TForm* forma) {
    return m_lengua ? m_lengua->Aplicar(forma) : 0;
}

int TFrmCliAncestro::Traducir(TDataModule* modulo) {
    return m_lengua ? m_lengua->Aplicar(modulo) : 0;
}

int TFrmCliAncestro::ExecRemoteFunction(XDCOMConnection* conexion, const QString& nombre,
                                        const Variant& pDataIn, Variant& pDataOut, QString& pStError) {
    pDataOut = Variant();
    pStError.clear();
    if (!conexion) {
        pStError = QStringLiteral("No hay conexión con el servidor de aplicaciones");
        return 1;
    }
    Variant in = pDataIn;
    try {
        Variant r = conexion->AppServer().Call(nombre, {&in, &pDataOut, &pStError});
        return r.IsNull() || r.IsEmpty() ? 0 : r.AsInteger();
    } catch (const Exception& e) {
        pStError = e.Message;
        return 1;
    }
}

int TFrmCliAncestro::InputOptionSelect(const QString& titulo, const QStringList& opciones, int inicial,
                                       int reservado) {
    (void)reservado;
    if (opciones.isEmpty()) return -1;
    return ChooseOption(titulo, opciones, qBound(0, inicial, int(opciones.size()) - 1));
}

QStringList TFrmCliAncestro::LibreriasVinculadas() {
    QStringList out;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            const QString path = QString::fromLocal8Bit(info->dlpi_name);
            const QString name = QFileInfo(path).fileName();
            if (name.contains(QLatin1String("mirelo"), Qt::CaseInsensitive) ||
                name.endsWith(QLatin1String(".pvml")) || name.startsWith(QLatin1String("MOp")))
                static_cast<QStringList*>(data)->append(path);
            return 0;
        },
        &out);
    return out;
}

void TFrmCliAncestro::verDlgDependInfo(TObject* Sender) {
    (void)Sender;
    QStringList libs = LibreriasVinculadas();
    ShowMessage(libs.isEmpty() ? QStringLiteral("No hay librerías de Mirelo cargadas")
                               : QStringLiteral("Librerías Vinculadas:\n") + libs.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------------------------------------------------------

TDlgBrenflags::TDlgBrenflags(QObject* owner, XDCOMConnection* conexion, const TStringList& variables)
    : TForm(owner), m_conexion(conexion), m_variables(variables) {
    SetCaption(QStringLiteral("Bren Flags"));
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    auto* layout = new QVBoxLayout(this);
    m_lista = new TListBox(this);
    m_lista->SetName(QStringLiteral("LstFlags"));
    layout->addWidget(m_lista);
    auto* cerrar = new TButton(this);
    cerrar->SetCaption(QStringLiteral("Cerrar"));
    cerrar->SetCancel(true);
    cerrar->SetDefault(true);
    cerrar->ModalResult = mrOk;
    layout->addWidget(cerrar);
    resize(480, 320);
}

TDlgBrenflags::~TDlgBrenflags() = default;

QStringList TDlgBrenflags::Cargar() {
    m_cargado = true;
    QStringList lines;
    QSet<QString> wanted;
    for (int i = 0; i < m_variables.Count(); ++i)
        wanted.insert(m_variables.Strings(i).trimmed().toUpper());
    QMap<QString, QString> found;
    if (m_conexion) {
        XClientDataSet q;
        q.SetRemoteServer(m_conexion);
        q.ProviderName = QStringLiteral("DtsPTemporal");
        QString sql = QStringLiteral("SELECT COD_PROG, COD_VARI, VAL_VARI, DES_VARI FROM GN_DBREN");
        if (!CodigoPrograma.trimmed().isEmpty())
            sql += QStringLiteral(" WHERE UPPER(COD_PROG) = :P_COD_PROG");
        q.SetCommandText(sql);
        if (!CodigoPrograma.trimmed().isEmpty())
            q.ParamByName(QStringLiteral("P_COD_PROG")).SetAsString(CodigoPrograma.trimmed().toUpper());
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            const QString var = q.FieldByName(QStringLiteral("COD_VARI"))->AsString().trimmed().toUpper();
            if (!wanted.contains(var)) continue;
            QString line =
                var + QStringLiteral(" = ") + q.FieldByName(QStringLiteral("VAL_VARI"))->AsString().trimmed();
            const QString des = q.FieldByName(QStringLiteral("DES_VARI"))->AsString().trimmed();
            if (!des.isEmpty()) line += QStringLiteral("  (") + des + QLatin1Char(')');
            found.insert(var, line);
        }
    }
    for (int i = 0; i < m_variables.Count(); ++i) {
        const QString var = m_variables.Strings(i).trimmed().toUpper();
        lines << found.value(var, var);
    }
    m_lista->Items().Clear();
    m_lista->Items().AddStrings(lines);
    return lines;
}

void TDlgBrenflags::showEvent(QShowEvent* e) {
    if (!m_cargado) Cargar();
    TForm::showEvent(e);
}

// ---------------------------------------------------------------------------------------------------------------

TFrmGnAcerc::TFrmGnAcerc(QObject* owner) : TForm(owner) {
    SetCaption(QStringLiteral("Acerca de Mirelo"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 12);
    auto* producto = new TLabel(this);
    producto->SetCaption(QStringLiteral("Mirelo QTV"));
    QFont grande = producto->font();
    grande.setPointSizeF(grande.pointSizeF() * 1.8);
    grande.setBold(true);
    producto->setFont(grande);
    layout->addWidget(producto);
    for (int i = 0; i < 6; ++i) {
        auto* l = new TLabel(this);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_lineas << l;
        layout->addWidget(l);
        if (i == 0) {
            QFont negrita = l->font();
            negrita.setBold(true);
            l->setFont(negrita);
            auto* linea = new QFrame(this);
            linea->setFrameShape(QFrame::HLine);
            linea->setFrameShadow(QFrame::Sunken);
            layout->addWidget(linea);
        }
    }
    layout->addSpacing(8);
    auto* ok = new TBitBtn(this);
    ok->SetKind(bkOK);
    ok->SetGlyph(QApplication::style()->standardPixmap(QStyle::SP_DialogOkButton));
    ok->SetCancel(true);
    layout->addWidget(ok, 0, Qt::AlignRight);
    ok->setFocus();
}

TFrmGnAcerc::~TFrmGnAcerc() {
    if (FrmGnAcerc == this) FrmGnAcerc = nullptr;
}

void TFrmGnAcerc::PGn_Acercade(const QString& titulo, const QString& programa, const QString& fechaCliente,
                               const QString& versionCliente, const QString& fechaServidor,
                               const QString& versionServidor) {
    m_lineas[0]->SetCaption(titulo);
    m_lineas[1]->SetCaption(QStringLiteral("Programa: ") + programa);
    m_lineas[2]->SetCaption(QStringLiteral("Versión cliente: ") + versionCliente);
    m_lineas[3]->SetCaption(QStringLiteral("Fecha cliente: ") + fechaCliente);
    m_lineas[4]->SetCaption(QStringLiteral("Versión servidor: ") + versionServidor);
    m_lineas[5]->SetCaption(QStringLiteral("Fecha servidor: ") + fechaServidor);
}

QStringList TFrmGnAcerc::Lineas() const {
    QStringList out;
    for (TLabel* l : m_lineas)
        out << l->Caption();
    return out;
}
