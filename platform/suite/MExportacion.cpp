#include "MExportacion.h"

#include "DB.h"
#include "Dialogs.h"
#include "Gauges.h"
#include "StdCtrls.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

TClaseValor ClaseDeValor(const TField* campo) {
    switch (campo->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return TClaseValor::Entero;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return TClaseValor::Real;
    case ftDate:
        return TClaseValor::Fecha;
    case ftTime:
        return TClaseValor::Hora;
    case ftDateTime:
    case ftTimeStamp:
        return TClaseValor::FechaHora;
    case ftBoolean:
        return TClaseValor::Logico;
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
        return TClaseValor::Binario;
    default:
        return TClaseValor::Texto;
    }
}

// ---- progress window -------------------------------------------------------------------------------------
TMProgresoExportacion::TMProgresoExportacion(QObject* owner) : TForm(owner) {
    SetName(QStringLiteral("FrmProgresoExportacion"));
    SetBorderStyle(bsDialog);
    SetBorderIcons(0);
    SetPosition(poScreenCenter);
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    m_etiqueta = new TLabel(this);
    m_etiqueta->SetName(QStringLiteral("LblActividad"));
    layout->addWidget(m_etiqueta);
    m_barra = new TGauge(this);
    m_barra->SetName(QStringLiteral("GgProgreso"));
    m_barra->SetForeColor(clHighlight);
    layout->addWidget(m_barra);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    m_cancelar = new TButton(this);
    m_cancelar->SetName(QStringLiteral("BtnCancelar"));
    m_cancelar->SetCaption(QStringLiteral("&Cancelar"));
    m_cancelar->SetCancel(true);
    m_cancelar->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    m_cancelar->OnClick = [this](TObject*) { Cancelar(); };
    botones->addWidget(m_cancelar);
    layout->addLayout(botones);
    resize(420, 120);
}

TMProgresoExportacion::~TMProgresoExportacion() = default;

void TMProgresoExportacion::Mostrar(const QString& titulo, int total) {
    m_total = total;
    SetCaption(titulo);
    m_barra->SetMinValue(0);
    m_barra->SetMaxValue(qMax(total, 1));
    Avanzar(0);
    show();
    raise();
}

void TMProgresoExportacion::Avanzar(int hechas) {
    m_barra->SetProgress(hechas);
    m_etiqueta->SetCaption(QStringLiteral("Registro %1 de %2").arg(hechas).arg(m_total));
}

void TMProgresoExportacion::closeEvent(QCloseEvent* e) {
    // The export closes the window itself when it ends; a close by the user asks it to stop.
    if (isVisible() && !m_cancelado) Cancelar();
    e->ignore();
}

// ---- progress of one export ------------------------------------------------------------------------------
TMAvanceExportacion::TMAvanceExportacion(const QString& actividad, int demora)
    : m_actividad(actividad), m_demora(demora) {
    m_reloj.start();
}

TMAvanceExportacion::~TMAvanceExportacion() {
    if (m_ventana) delete m_ventana.data();
}

bool TMAvanceExportacion::Informar(int hechas, int total) {
    const qint64 ahora = m_reloj.elapsed();
    if (!m_ventana && ahora >= m_demora && hechas < total) {
        m_ventana = new TMProgresoExportacion(nullptr);
        m_ventana->Mostrar(m_actividad, total);
    }
    if (m_ventana && (ahora - m_ultimoPulso >= 50 || hechas == 0)) {
        m_ultimoPulso = ahora;
        m_ventana->Avanzar(hechas);
        Application->ProcessMessages();
    }
    return m_ventana && m_ventana->Cancelado();
}

// ---- tab-separated text -----------------------------------------------------------------------------------
void EscribirTextoTabulado(TDataSet* ds, const QList<TField*>& campos, const QString& archivo,
                           TMAvanceExportacion* avance) {
    QSaveFile salida(MapPathForFile(archivo));
    if (!salida.open(QIODevice::WriteOnly))
        throw EFCreateError(
            QStringLiteral("No se pudo crear el archivo \"%1\": %2").arg(archivo, salida.errorString()));
    const TBookmark marca = ds->GetBookmark();
    ds->DisableControls();
    auto restaurar = [&] {
        try {
            if (ds->BookmarkValid(marca)) ds->GotoBookmark(marca);
        } catch (...) {
            // The row went meanwhile: the dataset stays where the walk left it.
        }
        ds->EnableControls();
    };
    bool cancelado = false;
    try {
        // Lines gather in a buffer converted and written out now and then, not once per line.
        QString bloque;
        bloque.reserve(1 << 16);
        auto vaciar = [&] {
            const QByteArray bytes = bloque.toUtf8();
            if (salida.write(bytes) != bytes.size())
                throw EInOutError(QStringLiteral("No se pudo escribir el archivo \"%1\": %2")
                                      .arg(archivo, salida.errorString()));
            bloque.clear();
        };
        const int total = ds->RecordCount();
        int fila = 0;
        for (ds->First(); !ds->Eof(); ds->Next(), ++fila) {
            if (avance && (fila & 255) == 0 && avance->Informar(fila, total)) {
                cancelado = true;
                break;
            }
            for (int i = 0; i < campos.size(); ++i) {
                if (i) bloque += QLatin1Char('\t');
                const qsizetype desde = bloque.size();
                bloque += campos[i]->AsString();
                QChar* c = bloque.data() + desde;
                for (QChar* fin = bloque.data() + bloque.size(); c != fin; ++c)
                    if (*c == QLatin1Char('\t') || *c == QLatin1Char('\r') || *c == QLatin1Char('\n'))
                        *c = QLatin1Char(' ');
            }
            bloque += QLatin1String("\r\n");
            if (bloque.size() >= (1 << 15)) vaciar();
        }
        if (!cancelado) vaciar();
    } catch (...) {
        salida.cancelWriting();
        restaurar();
        throw;
    }
    restaurar();
    if (cancelado) {
        salida.cancelWriting();
        throw EAbort(QStringLiteral("Operación cancelada"));
    }
    if (!salida.commit())
        throw EFCreateError(
            QStringLiteral("No se pudo crear el archivo \"%1\": %2").arg(archivo, salida.errorString()));
}

// ---- the file beside -------------------------------------------------------------------------------------
TArchivoTemporalAlLado::TArchivoTemporalAlLado(const QString& destino) : m_destino(destino) {
    const QFileInfo fi(destino);
    if (!fi.absoluteDir().exists())
        throw EFCreateError(
            QStringLiteral("No se pudo crear el archivo \"%1\": la carpeta no existe.").arg(destino));
    QTemporaryFile t(
        fi.absoluteDir().filePath(QStringLiteral(".") + fi.fileName() + QStringLiteral(".XXXXXX")));
    t.setAutoRemove(false);
    if (!t.open())
        throw EFCreateError(
            QStringLiteral("No se pudo crear el archivo \"%1\": %2").arg(destino, t.errorString()));
    m_temporal = t.fileName();
}

TArchivoTemporalAlLado::~TArchivoTemporalAlLado() {
    if (!m_confirmado && !m_temporal.isEmpty()) QFile::remove(m_temporal);
}

void TArchivoTemporalAlLado::Confirmar() {
    // The temporary file was made private to the user; the final one gets what a new file gets here, or keeps
    // the permissions of the one it replaces.
    struct stat anterior {};
    mode_t modo;
    if (::stat(QFile::encodeName(m_destino).constData(), &anterior) == 0) {
        modo = anterior.st_mode & 07777;
    } else {
        const mode_t mascara = ::umask(0);
        ::umask(mascara);
        modo = 0666 & ~mascara;
    }
    ::chmod(QFile::encodeName(m_temporal).constData(), modo);
    if (std::rename(QFile::encodeName(m_temporal).constData(), QFile::encodeName(m_destino).constData()) != 0)
        throw EFCreateError(QStringLiteral("No se pudo crear el archivo \"%1\": %2")
                                .arg(m_destino, QString::fromLocal8Bit(std::strerror(errno))));
    m_confirmado = true;
}

// ---- the export ------------------------------------------------------------------------------------------
TMExportacion::TMExportacion(QObject* owner) : TComponent(owner) {}

TMExportacion::~TMExportacion() = default;

QString TMExportacion::PedirArchivo() {
    TSaveDialog dialogo;
    dialogo.Title = TituloDialogo();
    dialogo.Filter = Filtro();
    dialogo.DefaultExt = Extension();
    dialogo.Options |= ofOverwritePrompt;
    dialogo.InitialDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString nombre =
        m_dataSet && !m_dataSet->Name().isEmpty() ? m_dataSet->Name() : QStringLiteral("Exportacion");
    dialogo.FileName = nombre + QLatin1Char('.') + Extension();
    return dialogo.Execute() ? dialogo.FileName : QString();
}

QList<TField*> TMExportacion::Campos() const {
    QList<TField*> campos;
    for (int i = 0; i < m_fieldNames.Count(); ++i) {
        const QString nombre = m_fieldNames.Strings(i).trimmed();
        TField* f = m_dataSet->FindField(nombre);
        if (!f)
            throw EDatabaseError(
                QStringLiteral("El campo %1 no existe en los datos a exportar.").arg(nombre));
        if (!campos.contains(f)) campos << f; // a column per field, even when it is listed twice
    }
    return campos;
}

bool TMExportacion::Informar(int hechas, int total) {
    bool cancelar = false;
    if (OnProgress) OnProgress(this, hechas, total, cancelar);
    return m_avance->Informar(hechas, total) || cancelar;
}

void TMExportacion::Restaurar(const QByteArray& marca) noexcept {
    m_avance.reset();
    if (!m_dataSet) return;
    try {
        if (m_dataSet->Active() && m_dataSet->BookmarkValid(marca)) m_dataSet->GotoBookmark(marca);
    } catch (...) {
        // The row went meanwhile: the dataset stays where the walk left it.
    }
    m_dataSet->EnableControls();
}

void TMExportacion::Exportar() {
    m_generado.clear();
    if (!m_dataSet) throw EDatabaseError(QStringLiteral("Debe establecer un dataset válido para exportar."));
    if (!m_dataSet->Active())
        throw EDatabaseError(QStringLiteral("No ha seleccionado registros para Exportar."));
    if (m_fieldNames.Count() == 0)
        throw EDatabaseError(QStringLiteral("No ha seleccionado campos para exportar."));
    const QList<TField*> campos = Campos();
    const QString elegido = FileName.trimmed().isEmpty() ? PedirArchivo() : FileName.trimmed();
    if (elegido.isEmpty()) return;
    const QString destino = MapPathForFile(elegido);

    TArchivoTemporalAlLado archivo(destino);
    TDataSet* ds = m_dataSet;
    const int total = ds->RecordCount();
    TBookmark marca = ds->GetBookmark();
    ds->DisableControls();
    m_avance = std::make_unique<TMAvanceExportacion>(Actividad(), DemoraProgreso);
    bool cancelado = false;
    try {
        Comenzar(archivo.Ruta(), campos, total);
        int fila = 0;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            if ((fila & 255) == 0) {
                if (Informar(fila, total)) {
                    cancelado = true;
                    break;
                }
                // Messages were processed: the dataset may have gone or closed meanwhile.
                if (!m_dataSet || !m_dataSet->Active())
                    throw EDatabaseError(
                        QStringLiteral("Los datos a exportar se cerraron durante la exportación."));
            }
            EscribirFila(campos, fila);
            ++fila;
        }
        if (!cancelado) {
            Terminar();
            archivo.Confirmar();
        } else {
            Abandonar();
        }
    } catch (...) {
        Abandonar();
        Restaurar(marca);
        throw;
    }
    Restaurar(marca);
    if (cancelado) throw EAbort(QStringLiteral("Operación cancelada"));
    m_generado = destino;
    Abrir(destino);
}
