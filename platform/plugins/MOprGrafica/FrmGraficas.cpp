#include "FrmGraficas.h"

#include "Buttons.h"
#include "Dialogs.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "XDCOMConnection.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

namespace grafica {

namespace {

const char* kSelect = "SELECT ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DGRA, RMT_DGRA, NOM_DGRA, DEF_DGRA "
                      "FROM GN_DGRAF WHERE FOR_DGRA = :P_FOR_DGRA ORDER BY RMT_DGRA";

constexpr int kMaximoNombre = 50;

QPixmap Dibujo(QStyle::StandardPixmap p) {
    return QApplication::style()->standardPixmap(p);
}

TBitBtn* Boton(QWidget* padre, const QString& nombre, const QString& titulo, QStyle::StandardPixmap dibujo) {
    auto* b = new TBitBtn(padre);
    b->SetName(nombre);
    b->SetCaption(titulo);
    b->SetGlyph(Dibujo(dibujo));
    return b;
}

QString Rotulo(const TColumna& c) {
    return c.Titulo.isEmpty() || c.Titulo == c.Campo ? c.Campo
                                                     : QStringLiteral("%1 (%2)").arg(c.Titulo, c.Campo);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Store

TAlmacen::TAlmacen(XDCOMConnection* conexion, const QString& programa, const QString& usuario)
    : m_programa(programa) {
    m_ds.SetRemoteServer(conexion);
    m_ds.ProviderName = QStringLiteral("DtsPTemporal");
    m_ds.AutoApply = false;
    m_ds.XAuditFields = true;
    m_ds.AuditUser = usuario;
    m_ds.SetCommandText(QString::fromLatin1(kSelect));
    // Refusals come back as one exception with the server's reason, not as a dialog per row.
    m_ds.OnReconcileError = [](TClientDataSet*, EReconcileError&, TUpdateKind, TReconcileAction& accion) {
        accion = raCancel;
    };
}

void TAlmacen::Abrir() {
    if (!m_ds.RemoteServer())
        throw EDatabaseError(QStringLiteral("No hay conexión con el servidor de aplicaciones."));
    m_ds.Close();
    m_ds.ParamByName(QStringLiteral("P_FOR_DGRA")).SetAsString(m_programa);
    m_ds.Open();
}

void TAlmacen::Aplicar(const QString& que) {
    if (m_ds.ApplyUpdates(0) == 0) return;
    const QString razon = m_ds.LastApplyErrors().isEmpty() ? QStringLiteral("el servidor no indicó la causa")
                                                           : m_ds.LastApplyErrors().first();
    m_ds.CancelUpdates();
    throw EDatabaseError(QStringLiteral("No se pudo %1:\n%2").arg(que, razon));
}

QList<TAlmacen::TFila> TAlmacen::Filas() {
    Abrir();
    QList<TFila> out;
    for (m_ds.First(); !m_ds.Eof(); m_ds.Next())
        out << TFila{m_ds.FieldByName(QStringLiteral("RMT_DGRA"))->AsInteger(),
                     m_ds.FieldByName(QStringLiteral("NOM_DGRA"))->AsString(),
                     m_ds.FieldByName(QStringLiteral("DEF_DGRA"))->GetAsBytes()};
    return out;
}

std::optional<TAlmacen::TFila> TAlmacen::Buscar(int numero) {
    for (const TFila& f : Filas())
        if (f.Numero == numero) return f;
    return std::nullopt;
}

int TAlmacen::Insertar(const QString& nombre, const TDefinicion& d) {
    Abrir();
    int numero = 0;
    for (m_ds.First(); !m_ds.Eof(); m_ds.Next())
        numero = std::max(numero, m_ds.FieldByName(QStringLiteral("RMT_DGRA"))->AsInteger());
    if (numero == std::numeric_limits<int>::max())
        throw EDatabaseError(QStringLiteral("No quedan números libres para otra gráfica de este programa."));
    ++numero;
    m_ds.Append();
    m_ds.FieldByName(QStringLiteral("FOR_DGRA"))->SetAsString(m_programa);
    m_ds.FieldByName(QStringLiteral("RMT_DGRA"))->SetAsInteger(numero);
    m_ds.FieldByName(QStringLiteral("NOM_DGRA"))->SetAsString(nombre);
    m_ds.FieldByName(QStringLiteral("DEF_DGRA"))->SetAsBytes(Escribir(d));
    m_ds.Post();
    Aplicar(QStringLiteral("guardar la gráfica \"%1\"").arg(nombre));
    return numero;
}

void TAlmacen::Actualizar(int numero, const QString& nombre, const TDefinicion& d) {
    Abrir();
    if (!m_ds.Locate(QStringLiteral("RMT_DGRA"), Variant(numero)))
        throw EDatabaseError(QStringLiteral("La gráfica número %1 ya no existe.").arg(numero));
    m_ds.Edit();
    m_ds.FieldByName(QStringLiteral("NOM_DGRA"))->SetAsString(nombre);
    m_ds.FieldByName(QStringLiteral("DEF_DGRA"))->SetAsBytes(Escribir(d));
    m_ds.Post();
    Aplicar(QStringLiteral("guardar la gráfica \"%1\"").arg(nombre));
}

void TAlmacen::Eliminar(const QList<int>& numeros) {
    Abrir();
    for (int n : numeros)
        if (m_ds.Locate(QStringLiteral("RMT_DGRA"), Variant(n))) m_ds.Delete();
    Aplicar(numeros.size() == 1 ? QStringLiteral("eliminar la gráfica")
                                : QStringLiteral("eliminar las gráficas"));
}

// ---------------------------------------------------------------------------------------------------------------
// Editor

TFrmDefGrafica::TFrmDefGrafica(const QList<TColumna>& columnas, TDataSet* datos)
    : TForm(nullptr), m_columnas(columnas), m_datos(datos) {
    SetName(QStringLiteral("FrmDefGrafica"));
    SetCaption(QStringLiteral("Gráfica dinámica"));
    SetPosition(poScreenCenter);
    resize(900, 520);

    auto* principal = new QHBoxLayout(this);
    auto* izquierda = new QVBoxLayout;
    auto* campos = new QFormLayout;
    auto rotulo = [&](const QString& texto, QWidget* control) {
        auto* l = new TLabel(this);
        l->SetCaption(texto);
        l->setBuddy(control);
        campos->addRow(l, control);
    };
    m_nombre = new TEdit(this);
    m_nombre->SetName(QStringLiteral("EdtNombre"));
    m_nombre->SetMaxLength(kMaximoNombre);
    m_titulo = new TEdit(this);
    m_titulo->SetName(QStringLiteral("EdtTitulo"));
    m_titulo->SetMaxLength(120);
    m_tipo = new TComboBox(this);
    m_tipo->SetName(QStringLiteral("CmbTipo"));
    m_tipo->SetStyle(csDropDownList);
    for (TTipo t : Tipos())
        m_tipo->Items().Add(NombreTipo(t));
    m_categoria = new TComboBox(this);
    m_categoria->SetName(QStringLiteral("CmbCategoria"));
    m_categoria->SetStyle(csDropDownList);
    m_valor = new TComboBox(this);
    m_valor->SetName(QStringLiteral("CmbValor"));
    m_valor->SetStyle(csDropDownList);
    m_valor->Items().Add(QStringLiteral("(ninguno: contar registros)"));
    for (const TColumna& c : m_columnas) {
        m_categoria->Items().Add(Rotulo(c));
        if (c.Numerico) m_valor->Items().Add(Rotulo(c));
    }
    m_agregado = new TComboBox(this);
    m_agregado->SetName(QStringLiteral("CmbAgregado"));
    m_agregado->SetStyle(csDropDownList);
    for (TAgregado a : Agregados())
        m_agregado->Items().Add(NombreAgregado(a));
    rotulo(QStringLiteral("&Nombre:"), m_nombre);
    rotulo(QStringLiteral("&Título:"), m_titulo);
    rotulo(QStringLiteral("Ti&po:"), m_tipo);
    rotulo(QStringLiteral("&Categoría:"), m_categoria);
    rotulo(QStringLiteral("&Valor:"), m_valor);
    rotulo(QStringLiteral("&Operación:"), m_agregado);
    izquierda->addLayout(campos);
    m_aviso = new TLabel(this);
    m_aviso->SetName(QStringLiteral("LblAviso"));
    m_aviso->SetWordWrap(true);
    izquierda->addWidget(m_aviso);
    izquierda->addStretch();
    auto* botones = new QHBoxLayout;
    TBitBtn* guardar =
        Boton(this, QStringLiteral("BtnGuardar"), QStringLiteral("&Guardar"), QStyle::SP_DialogSaveButton);
    guardar->SetDefault(true);
    guardar->OnClick = [this](TObject*) { Guardar(); };
    TBitBtn* cancelar = Boton(this, QStringLiteral("BtnCancelar"), QStringLiteral("&Cancelar"),
                              QStyle::SP_DialogCancelButton);
    cancelar->SetCancel(true);
    cancelar->ModalResult = mrCancel;
    botones->addStretch();
    botones->addWidget(guardar);
    botones->addWidget(cancelar);
    izquierda->addLayout(botones);
    principal->addLayout(izquierda, 0);

    m_vista = new QChartView(this);
    m_vista->setObjectName(QStringLiteral("VistaGrafica"));
    m_vista->setRenderHint(QPainter::Antialiasing);
    m_vista->setMinimumSize(520, 420);
    principal->addWidget(m_vista, 1);

    for (TComboBox* c : {m_tipo, m_categoria, m_valor, m_agregado})
        c->OnChange = [this](TObject*) { Redibujar(); };
    m_titulo->OnChange = [this](TObject*) { Redibujar(); };

    TDefinicion inicial;
    if (!m_columnas.isEmpty()) inicial.Categoria = m_columnas.first().Campo;
    for (const TColumna& c : m_columnas)
        if (c.Numerico && c.Campo != inicial.Categoria) {
            inicial.Valor = c.Campo;
            break;
        }
    if (inicial.Valor.isEmpty()) inicial.Agregado = TAgregado::Cantidad;
    Mostrar(QString(), inicial);
}

TFrmDefGrafica::~TFrmDefGrafica() = default;

void TFrmDefGrafica::Mostrar(const QString& nombre, const TDefinicion& d) {
    m_cargando = true;
    // A chart made on another screen may name columns this list lacks: they are offered all the same.
    auto asegurar = [&](const QString& campo, bool numerico) {
        if (campo.isEmpty()) return;
        for (const TColumna& c : m_columnas)
            if (c.Campo.compare(campo, Qt::CaseInsensitive) == 0) return;
        m_columnas << TColumna{campo, QString(), numerico};
        m_categoria->Items().Add(campo);
        if (numerico) m_valor->Items().Add(campo);
    };
    asegurar(d.Categoria, false);
    asegurar(d.Valor, true);
    m_nombre->SetText(nombre);
    m_titulo->SetText(d.Titulo);
    m_tipo->SetItemIndex(static_cast<int>(d.Tipo));
    m_agregado->SetItemIndex(static_cast<int>(d.Agregado));
    m_categoria->SetItemIndex(-1);
    m_valor->SetItemIndex(0);
    int iValor = 1;
    for (int i = 0; i < m_columnas.size(); ++i) {
        const TColumna& c = m_columnas[i];
        if (c.Campo.compare(d.Categoria, Qt::CaseInsensitive) == 0) m_categoria->SetItemIndex(i);
        if (c.Numerico) {
            if (c.Campo.compare(d.Valor, Qt::CaseInsensitive) == 0) m_valor->SetItemIndex(iValor);
            ++iValor;
        }
    }
    m_cargando = false;
    Redibujar();
}

QString TFrmDefGrafica::Nombre() const {
    return m_nombre->Text();
}

TDefinicion TFrmDefGrafica::Definicion() const {
    TDefinicion d;
    d.Titulo = Trim(m_titulo->Text());
    d.Tipo = static_cast<TTipo>(std::max(0, m_tipo->ItemIndex()));
    d.Agregado = static_cast<TAgregado>(std::max(0, m_agregado->ItemIndex()));
    const int cat = m_categoria->ItemIndex();
    if (cat >= 0 && cat < m_columnas.size()) d.Categoria = m_columnas[cat].Campo;
    int iValor = 0;
    for (const TColumna& c : m_columnas)
        if (c.Numerico && ++iValor == m_valor->ItemIndex()) d.Valor = c.Campo;
    if (d.Agregado == TAgregado::Cantidad) d.Valor.clear();
    d.Columnas = m_columnas;
    return d;
}

void TFrmDefGrafica::Redibujar() {
    if (m_cargando) return;
    const TDefinicion d = Definicion();
    const QString falla = Validar(d);
    QChart* anterior = m_vista->chart();
    if (!falla.isEmpty()) {
        m_aviso->SetCaption(QStringLiteral("La gráfica %1.").arg(falla));
        m_vista->setChart(new QChart);
    } else if (!m_datos || !m_datos->Active()) {
        m_aviso->SetCaption(QStringLiteral(
            "La gráfica se dibuja con los registros de la pantalla cuando se abre desde el menú."));
        m_vista->setChart(Construir(d, TSerie{}));
    } else {
        // The editor was given only the columns its user may see.
        const TSerie serie = Calcular(d, m_datos, true);
        m_aviso->SetCaption(
            QStringLiteral("%1 registros, %2 categorías.").arg(serie.Filas).arg(serie.Categorias.size()));
        m_vista->setChart(Construir(d, serie));
    }
    delete anterior;
}

void TFrmDefGrafica::Guardar() {
    const QString nombre = Trim(m_nombre->Text());
    if (nombre.isEmpty()) {
        MessageDlg(QStringLiteral("Escriba el nombre de la gráfica."), mtWarning, TMsgDlgButtons{mbOK}, 0);
        m_nombre->setFocus();
        return;
    }
    const TDefinicion d = Definicion();
    const QString falla = Validar(d);
    if (!falla.isEmpty()) {
        MessageDlg(QStringLiteral("La gráfica %1.").arg(falla), mtWarning, TMsgDlgButtons{mbOK}, 0);
        return;
    }
    if (OnGuardar) OnGuardar(nombre, d);
    SetModalResult(mrOk);
}

// ---------------------------------------------------------------------------------------------------------------
// List to edit or delete

TFrmListaGraficas::TFrmListaGraficas(TAlmacen& almacen, TModo modo)
    : TForm(nullptr), m_almacen(almacen), m_modo(modo) {
    SetName(QStringLiteral("FrmListaGraficas"));
    SetCaption(modo == Editar ? QStringLiteral("Editar gráficas") : QStringLiteral("Eliminar gráficas"));
    SetPosition(poScreenCenter);
    resize(420, 360);
    auto* layout = new QVBoxLayout(this);
    auto* rotulo = new TLabel(this);
    rotulo->SetCaption(modo == Editar ? QStringLiteral("Elija la gráfica que desea editar:")
                                      : QStringLiteral("Elija las gráficas que desea eliminar:"));
    layout->addWidget(rotulo);
    m_lista = new TListBox(this);
    m_lista->SetName(QStringLiteral("LstGraficas"));
    m_lista->SetMultiSelect(modo == Eliminar);
    rotulo->setBuddy(m_lista);
    layout->addWidget(m_lista, 1);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    m_accion = modo == Editar ? Boton(this, QStringLiteral("BtnEditar"), QStringLiteral("E&ditar..."),
                                      QStyle::SP_FileDialogDetailedView)
                              : Boton(this, QStringLiteral("BtnEliminar"), QStringLiteral("&Eliminar"),
                                      QStyle::SP_TrashIcon);
    m_accion->SetDefault(true);
    m_accion->OnClick = [this](TObject*) { m_modo == Editar ? EditarSeleccion() : EliminarSeleccion(); };
    TBitBtn* cerrar =
        Boton(this, QStringLiteral("BtnCerrar"), QStringLiteral("&Cerrar"), QStyle::SP_DialogCloseButton);
    cerrar->SetCancel(true);
    cerrar->ModalResult = mrClose;
    botones->addWidget(m_accion);
    botones->addWidget(cerrar);
    layout->addLayout(botones);
    if (modo == Editar) m_lista->OnDblClick = [this](TObject*) { EditarSeleccion(); };
}

void TFrmListaGraficas::Cargar() {
    m_filas = m_almacen.Filas();
    m_lista->Clear();
    for (const TAlmacen::TFila& f : m_filas)
        m_lista->Items().Add(QStringLiteral("%1 - %2").arg(f.Numero).arg(f.Nombre));
    if (!m_filas.isEmpty()) m_lista->SetItemIndex(0);
    m_accion->SetEnabled(!m_filas.isEmpty());
}

void TFrmListaGraficas::EditarSeleccion() {
    const int i = m_lista->ItemIndex();
    if (i < 0 || i >= m_filas.size()) return;
    const TAlmacen::TFila fila = m_filas[i];
    TDefinicion d;
    // A row stored without a definition is offered with an empty one, to be completed now.
    if (!fila.Documento.trimmed().isEmpty()) d = Leer(fila.Documento); // trim-ok: bytes, not a text
    std::unique_ptr<TFrmDefGrafica> editor(new TFrmDefGrafica(d.Columnas, nullptr));
    editor->SetCaption(QStringLiteral("Editar gráfica %1").arg(fila.Numero));
    editor->Mostrar(fila.Nombre, d);
    editor->OnGuardar = [&](const QString& nombre, const TDefinicion& nueva) {
        m_almacen.Actualizar(fila.Numero, nombre, nueva);
        ++m_cambios;
    };
    editor->ShowModal();
    Cargar();
    m_lista->SetItemIndex(std::min(i, m_lista->Count() - 1));
}

void TFrmListaGraficas::EliminarSeleccion() {
    QList<int> numeros;
    QString primera;
    for (int i = 0; i < m_filas.size(); ++i)
        if (m_lista->Selected(i)) {
            numeros << m_filas[i].Numero;
            if (primera.isEmpty()) primera = m_filas[i].Nombre;
        }
    if (numeros.isEmpty()) return;
    const QString pregunta =
        numeros.size() == 1
            ? QStringLiteral("¿Desea eliminar la gráfica \"%1\"?").arg(primera)
            : QStringLiteral("¿Desea eliminar las %1 gráficas seleccionadas?").arg(numeros.size());
    if (MessageDlg(pregunta, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, 0, mbNo) != mrYes) return;
    m_almacen.Eliminar(numeros);
    m_cambios += numeros.size();
    Cargar();
}

// ---------------------------------------------------------------------------------------------------------------
// Viewer

TFrmGrafica::TFrmGrafica(const QString& nombre, const TDefinicion& d, const TSerie& serie)
    : TForm(nullptr), m_nombre(nombre) {
    SetName(QStringLiteral("FrmGrafica"));
    SetCaption(QStringLiteral("Gráfica - %1").arg(nombre));
    SetPosition(poScreenCenter);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(820, 560);
    auto* layout = new QVBoxLayout(this);
    m_vista = new QChartView(Construir(d, serie), this);
    m_vista->setObjectName(QStringLiteral("VistaGrafica"));
    m_vista->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(m_vista, 1);
    auto* pie = new QHBoxLayout;
    auto* resumen = new TLabel(this);
    resumen->SetName(QStringLiteral("LblResumen"));
    resumen->SetCaption(
        QStringLiteral("%1 registros, %2 categorías").arg(serie.Filas).arg(serie.Categorias.size()));
    pie->addWidget(resumen);
    pie->addStretch();
    TBitBtn* imagen = Boton(this, QStringLiteral("BtnImagen"), QStringLiteral("Guardar &imagen..."),
                            QStyle::SP_DialogSaveButton);
    imagen->OnClick = [this](TObject*) { GuardarImagen(); };
    TBitBtn* cerrar =
        Boton(this, QStringLiteral("BtnCerrar"), QStringLiteral("&Cerrar"), QStyle::SP_DialogCloseButton);
    cerrar->SetCancel(true);
    cerrar->SetDefault(true);
    cerrar->OnClick = [this](TObject*) { Close(); };
    pie->addWidget(imagen);
    pie->addWidget(cerrar);
    layout->addLayout(pie);
}

void TFrmGrafica::GuardarImagen() {
    TSaveDialog dialogo(this);
    dialogo.Title = QStringLiteral("Guardar la gráfica como imagen");
    dialogo.Filter = QStringLiteral("Imagen PNG|*.png");
    dialogo.DefaultExt = QStringLiteral("png");
    dialogo.InitialDir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QString archivo = m_nombre;
    archivo.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));
    dialogo.FileName = archivo + QStringLiteral(".png");
    dialogo.Options |= ofOverwritePrompt;
    if (!dialogo.Execute()) return;
    if (!m_vista->grab().save(dialogo.FileName, "PNG"))
        throw EInOutError(QStringLiteral("No se pudo guardar la imagen en %1.").arg(dialogo.FileName));
}

} // namespace grafica
