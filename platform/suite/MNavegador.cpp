#include "MNavegador.h"

const QStringList BtnHintOpcion{
    QStringLiteral("Primer registro"),    QStringLiteral("Registro anterior"),
    QStringLiteral("Registro siguiente"), QStringLiteral("Último registro"),
    QStringLiteral("Insertar registro"),  QStringLiteral("Eliminar registro"),
    QStringLiteral("Modificar registro"), QStringLiteral("Grabar registro"),
    QStringLiteral("Cancelar cambios"),   QStringLiteral("Refrescar datos"),
    QStringLiteral("Aplicar cambios"),    QStringLiteral("Cancelar actualizaciones"),
};

TMNavegador::TMNavegador(QWidget* parent) : TDBNavigator(parent) {}

TMNavegador::~TMNavegador() = default;
