#pragma once
// The host's small sign-in window: server, user and password.
#include "HostSession.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QLabel;

class TSignInDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSignInDialog(THostSession& sesion, QWidget* parent = nullptr);

private:
    void aceptar();

    THostSession& m_sesion;
    QComboBox* m_protocolo;
    QLineEdit* m_servidor;
    QLineEdit* m_usuario;
    QLineEdit* m_clave;
    QLabel* m_mensaje;
};
