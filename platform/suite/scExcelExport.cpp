#include "scExcelExport.h"

#include "DB.h"
#include "Libraries.h"
#include "Shell.h"
#include "scExcelDeflate.h"

#include <QFile>
#include <xlsxwriter.h>

#include <cmath>
#include <vector>

namespace {

// The functions of libxlsxwriter the exporter calls, found when the first workbook is written.
#define XLSX_FUNCIONES(X)                                                                                    \
    X(workbook_new_opt)                                                                                      \
    X(workbook_validate_sheet_name)                                                                          \
    X(workbook_add_worksheet)                                                                                \
    X(workbook_add_format)                                                                                   \
    X(format_set_bold)                                                                                       \
    X(format_set_bottom)                                                                                     \
    X(format_set_bg_color)                                                                                   \
    X(format_set_num_format)                                                                                 \
    X(worksheet_set_column)                                                                                  \
    X(worksheet_write_string)                                                                                \
    X(worksheet_freeze_panes)                                                                                \
    X(worksheet_write_number)                                                                                \
    X(worksheet_write_boolean)                                                                               \
    X(workbook_close)                                                                                        \
    X(lxw_workbook_free)                                                                                     \
    X(lxw_strerror)

struct TXlsx {
#define XLSX_MIEMBRO(n) decltype(&::n) n = nullptr;
    XLSX_FUNCIONES(XLSX_MIEMBRO)
#undef XLSX_MIEMBRO
    bool Completa = false;
};

const TXlsx& Xlsx() {
    static const TXlsx x = [] {
        TXlsx f;
#define XLSX_PAR(n) {#n, reinterpret_cast<void**>(&f.n)},
        f.Completa = FuncionesDeBiblioteca(BibliotecaXlsx(), {XLSX_FUNCIONES(XLSX_PAR)});
#undef XLSX_PAR
        return f;
    }();
    return x;
}

#undef XLSX_FUNCIONES

struct TColumna {
    TClaseValor Clase = TClaseValor::Texto;
    lxw_format* Formato = nullptr;
};

// zlib's level for the workbook's parts: at its default (6) deflating takes more than half of a large export;
// level 3 takes half as long for a file some 7 per cent bigger (levels 1 and 2 grow it by a tenth or more).
constexpr int kNivelDeflate = 3;

// An .xlsx cell holds at most this many characters.
constexpr int kTextoMaximo = 32767;

[[noreturn]] void FalloLibro(const QString& path, lxw_error e) {
    throw EFCreateError(QStringLiteral("No se pudo crear el libro de Excel \"%1\": %2")
                            .arg(path, QString::fromUtf8(Xlsx().lxw_strerror(e))));
}

} // namespace

struct TscExcelExport::Libro {
    lxw_workbook* Workbook = nullptr;
    lxw_worksheet* Hoja = nullptr;
    std::vector<TColumna> Columnas;
    QString Ruta;
    lxw_error Error = LXW_NO_ERROR;
    ~Libro() {
        if (Workbook) Xlsx().lxw_workbook_free(Workbook);
    }
    void Anotar(lxw_error e) {
        if (e != LXW_NO_ERROR && Error == LXW_NO_ERROR) Error = e;
    }
};

QString FormatoFechaExcel(const QString& formato) {
    // Letters of the component library to the spreadsheet's: months are "m" in both; minutes are "n" in the
    // library and "m" after an hour in the spreadsheet. Quoted text and separators pass as they are.
    QString out;
    QChar comilla;
    for (QChar c : formato) {
        if (!comilla.isNull()) {
            if (c == comilla) {
                out += QLatin1Char('"');
                comilla = QChar();
            } else {
                out += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            comilla = c;
            out += QLatin1Char('"');
            continue;
        }
        switch (c.toLower().unicode()) {
        case 'd':
        case 'm':
        case 'y':
        case 'h':
        case 's':
            out += c.toLower();
            break;
        case 'n':
            out += QLatin1Char('m');
            break;
        case 'z':
            out += QLatin1Char('0');
            break;
        default:
            out += c;
        }
    }
    return out;
}

TscExcelExport::TscExcelExport(QObject* owner) : TMExportacion(owner) {}

TscExcelExport::~TscExcelExport() = default;

void TscExcelExport::Comenzar(const QString& path, const QList<TField*>& campos, int filas) {
    if (filas + 1 > FilasMaximas)
        throw EDatabaseError(
            QStringLiteral("La exportación tiene %1 registros y una hoja de Excel admite %2. "
                           "Reduzca la selección.")
                .arg(filas)
                .arg(FilasMaximas - 1));
    if (!Xlsx().Completa)
        throw EFCreateError(
            QStringLiteral("No se pudo crear el libro de Excel \"%1\": falta la biblioteca libxlsxwriter.")
                .arg(path));
    m_libro = std::make_unique<Libro>();
    m_libro->Ruta = path;
    // Constant memory: each row goes to the sheet's file once written, whatever the number of rows.
    lxw_workbook_options opciones{};
    opciones.constant_memory = LXW_TRUE;
    opciones.use_zip64 = LXW_TRUE;
    const QByteArray ruta = QFile::encodeName(path);
    m_libro->Workbook = Xlsx().workbook_new_opt(ruta.constData(), &opciones);
    if (!m_libro->Workbook) FalloLibro(path, LXW_ERROR_MEMORY_MALLOC_FAILED);
    QString hoja = WorksheetName.trimmed().left(31);
    if (hoja.isEmpty() ||
        Xlsx().workbook_validate_sheet_name(m_libro->Workbook, hoja.toUtf8().constData()) != LXW_NO_ERROR)
        hoja = QStringLiteral("Datos");
    m_libro->Hoja = Xlsx().workbook_add_worksheet(m_libro->Workbook, hoja.toUtf8().constData());
    if (!m_libro->Hoja) FalloLibro(path, LXW_ERROR_MEMORY_MALLOC_FAILED);

    lxw_format* titulo = Xlsx().workbook_add_format(m_libro->Workbook);
    Xlsx().format_set_bold(titulo);
    Xlsx().format_set_bottom(titulo, LXW_BORDER_THIN);
    Xlsx().format_set_bg_color(titulo, 0xDDE4EE);

    const QString formatoFecha = FormatoFechaExcel(FormatSettings().ShortDateFormat);
    auto formatoNumero = [&](const QString& codigo) {
        lxw_format* f = Xlsx().workbook_add_format(m_libro->Workbook);
        Xlsx().format_set_num_format(f, codigo.toUtf8().constData());
        return f;
    };
    for (int c = 0; c < campos.size(); ++c) {
        TField* f = campos[c];
        TColumna col;
        QString formato;
        col.Clase = ClaseDeValor(f);
        if (auto* i = qobject_cast<TIntegerField*>(f)) {
            formato = i->DisplayFormat.trimmed();
        } else if (auto* r = qobject_cast<TFloatField*>(f)) {
            formato = r->DisplayFormat.trimmed();
            if (formato.isEmpty() && (r->Currency || f->DataType() == ftCurrency))
                formato = QStringLiteral("\"%1\" #,##0.00").arg(FormatSettings().CurrencyString);
        } else if (auto* d = qobject_cast<TDateTimeField*>(f); d && !d->DisplayFormat.trimmed().isEmpty()) {
            formato = FormatoFechaExcel(d->DisplayFormat.trimmed());
        } else if (col.Clase == TClaseValor::Fecha) {
            formato = formatoFecha;
        } else if (col.Clase == TClaseValor::Hora) {
            formato = QStringLiteral("hh:mm:ss");
        } else if (col.Clase == TClaseValor::FechaHora) {
            formato = formatoFecha + QStringLiteral(" hh:mm:ss");
        }
        if (!formato.isEmpty()) col.Formato = formatoNumero(formato);
        m_libro->Columnas.push_back(col);

        const QString etiqueta = f->DisplayLabel();
        const int ancho = qMin(qMax(f->DisplayWidth(), static_cast<int>(etiqueta.size())) + 2, AnchoMaximo);
        m_libro->Anotar(Xlsx().worksheet_set_column(m_libro->Hoja, c, c, ancho, nullptr));
        m_libro->Anotar(
            Xlsx().worksheet_write_string(m_libro->Hoja, 0, c, etiqueta.toUtf8().constData(), titulo));
    }
    Xlsx().worksheet_freeze_panes(m_libro->Hoja, 1, 0);
    if (m_libro->Error != LXW_NO_ERROR) FalloLibro(path, m_libro->Error);
}

void TscExcelExport::EscribirFila(const QList<TField*>& campos, int fila) {
    Libro& l = *m_libro;
    const lxw_row_t r = static_cast<lxw_row_t>(fila) + 1;
    for (int c = 0; c < campos.size(); ++c) {
        TField* f = campos[c];
        if (f->IsNull()) continue;
        const TColumna& col = l.Columnas[c];
        switch (col.Clase) {
        case TClaseValor::Entero:
            l.Anotar(Xlsx().worksheet_write_number(l.Hoja, r, c, static_cast<double>(f->AsLargeInt()),
                                                   col.Formato));
            break;
        case TClaseValor::Real:
            l.Anotar(Xlsx().worksheet_write_number(l.Hoja, r, c, f->AsFloat(), col.Formato));
            break;
        case TClaseValor::Hora: {
            double v = f->AsDateTime().Val;
            l.Anotar(Xlsx().worksheet_write_number(l.Hoja, r, c, v - std::floor(v), col.Formato));
            break;
        }
        case TClaseValor::Fecha:
        case TClaseValor::FechaHora: {
            // The spreadsheet counts days from the same day as TDateTime from 1900-03-01 on; before that it
            // counts a 29 February 1900 that never was, and before 1900 it has no dates: those go as text.
            double v = f->AsDateTime().Val;
            if (v < 2.0) {
                l.Anotar(Xlsx().worksheet_write_string(l.Hoja, r, c, f->DisplayText().toUtf8().constData(),
                                                       nullptr));
                break;
            }
            if (v < 61.0) v -= 1.0;
            l.Anotar(Xlsx().worksheet_write_number(l.Hoja, r, c, v, col.Formato));
            break;
        }
        case TClaseValor::Logico:
            l.Anotar(Xlsx().worksheet_write_boolean(l.Hoja, r, c, f->AsBoolean(), nullptr));
            break;
        case TClaseValor::Texto: {
            QString texto = f->AsString();
            if (texto.isEmpty()) break;
            if (texto.size() > kTextoMaximo) texto.truncate(kTextoMaximo);
            // A line break inside a cell is a bare line feed; a carriage return would show as a stray sign.
            // Most texts have none, and the search for a pair costs more than the look for a single sign.
            if (texto.contains(QLatin1Char('\r')))
                texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                    .replace(QLatin1Char('\r'), QLatin1Char('\n'));
            l.Anotar(Xlsx().worksheet_write_string(l.Hoja, r, c, texto.toUtf8().constData(), nullptr));
            break;
        }
        case TClaseValor::Binario:
            break; // a picture or bytes have no cell value
        }
    }
    if (l.Error != LXW_NO_ERROR) FalloLibro(l.Ruta, l.Error);
}

void TscExcelExport::Terminar() {
    lxw_workbook* wb = m_libro->Workbook;
    m_libro->Workbook = nullptr; // closing frees it, whatever the outcome
    lxw_error e;
    {
        TNivelDeflateExcel nivel(kNivelDeflate);
        e = Xlsx().workbook_close(wb);
    }
    const QString ruta = m_libro->Ruta;
    m_libro.reset();
    if (e != LXW_NO_ERROR) FalloLibro(ruta, e);
}

void TscExcelExport::Abandonar() noexcept {
    m_libro.reset();
}

void TscExcelExport::Abrir(const QString& path) {
    if (!ShowExcelAfterExport) return;
    if (ShellExecute(0, QStringLiteral("open"), path, QString(), QString(), SW_SHOWNORMAL) <= 32)
        throw EInOutError(
            QStringLiteral("El libro se guardó en \"%1\", pero no hay un programa que lo abra.").arg(path));
}
