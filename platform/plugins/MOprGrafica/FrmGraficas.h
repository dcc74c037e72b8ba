#pragma once
// The windows of the charts library and the store behind them.
#include "DefinicionGrafica.h"
#include "Forms.h"
#include "XClientDataSet.h"

#include <QPointer>
#include <functional>
#include <optional>

class QChartView;
class TEdit;
class TComboBox;
class TListBox;
class TLabel;
class TBitBtn;
class XDCOMConnection;

namespace grafica {

// The program's rows of GN_DGRAF. Every change is applied at once, all or nothing; a refusal raises
// EDatabaseError with the server's reason and leaves nothing pending.
class TAlmacen {
public:
    TAlmacen(XDCOMConnection* conexion, const QString& programa, const QString& usuario = QString());
    struct TFila {
        int Numero = 0;
        QString Nombre;
        QByteArray Documento;
    };
    QList<TFila> Filas();
    std::optional<TFila> Buscar(int numero);
    // The new chart's number: one more than the program's highest.
    int Insertar(const QString& nombre, const TDefinicion& d);
    void Actualizar(int numero, const QString& nombre, const TDefinicion& d);
    void Eliminar(const QList<int>& numeros);

private:
    void Abrir();
    void Aplicar(const QString& que);
    XClientDataSet m_ds;
    QString m_programa;
};

// Create or edit one chart: name, title, kind, columns and operation, with the chart drawn beside them over
// the screen's rows when there are any.
class TFrmDefGrafica : public TForm {
    Q_OBJECT
public:
    TFrmDefGrafica(const QList<TColumna>& columnas, TDataSet* datos);
    ~TFrmDefGrafica() override;
    void Mostrar(const QString& nombre, const TDefinicion& d);
    QString Nombre() const;
    TDefinicion Definicion() const;
    // Stores what the form holds; raising keeps the form open for a correction.
    std::function<void(const QString& nombre, const TDefinicion& d)> OnGuardar;

private:
    void Redibujar();
    void Guardar();
    QList<TColumna> m_columnas;
    QPointer<TDataSet> m_datos;
    TEdit* m_nombre = nullptr;
    TEdit* m_titulo = nullptr;
    TComboBox* m_tipo = nullptr;
    TComboBox* m_categoria = nullptr;
    TComboBox* m_valor = nullptr;
    TComboBox* m_agregado = nullptr;
    TLabel* m_aviso = nullptr;
    QChartView* m_vista = nullptr;
    bool m_cargando = false;
};

// The program's charts, to edit one or delete several.
class TFrmListaGraficas : public TForm {
    Q_OBJECT
public:
    enum TModo { Editar, Eliminar };
    TFrmListaGraficas(TAlmacen& almacen, TModo modo);
    int Cambios() const { return m_cambios; }
    void Cargar();
    bool Vacia() const { return m_filas.isEmpty(); }

private:
    void EditarSeleccion();
    void EliminarSeleccion();
    TAlmacen& m_almacen;
    TModo m_modo;
    TListBox* m_lista = nullptr;
    TBitBtn* m_accion = nullptr;
    QList<TAlmacen::TFila> m_filas;
    int m_cambios = 0;
};

// One chart over the rows it was opened with; a window of its own that the user keeps open while working.
class TFrmGrafica : public TForm {
    Q_OBJECT
public:
    TFrmGrafica(const QString& nombre, const TDefinicion& d, const TSerie& serie);
    QChartView* Vista() const { return m_vista; }

private:
    void GuardarImagen();
    QString m_nombre;
    QChartView* m_vista = nullptr;
};

} // namespace grafica
