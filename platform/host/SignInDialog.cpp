#include "SignInDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSignInDialog::TSignInDialog(THostSession& sesion, QWidget* parent) : QDialog(parent), m_sesion(sesion) {
    setWindowTitle(QStringLiteral("Mirelo QTV - Inicio de sesión"));
    auto* capa = new QVBoxLayout(this);
    auto* campos = new QFormLayout();
    m_protocolo = new QComboBox(this);
    m_protocolo->addItems(
        {QStringLiteral("SQLITE"), QStringLiteral("PG"), QStringLiteral("TCP"), QStringLiteral("DCOM")});
    if (!sesion.Protocolo.isEmpty()) m_protocolo->setCurrentText(sesion.Protocolo);
    m_servidor = new QLineEdit(sesion.Servidor, this);
    m_servidor->setPlaceholderText(QStringLiteral("archivo, cadena de conexión o servidor:puerto"));
    m_usuario = new QLineEdit(sesion.Usuario, this);
    m_usuario->setMaxLength(8);
    m_clave = new QLineEdit(this);
    m_clave->setEchoMode(QLineEdit::Password);
    campos->addRow(QStringLiteral("Protocolo:"), m_protocolo);
    campos->addRow(QStringLiteral("Servidor:"), m_servidor);
    campos->addRow(QStringLiteral("Usuario:"), m_usuario);
    campos->addRow(QStringLiteral("Contraseña:"), m_clave);
    capa->addLayout(campos);
    m_mensaje = new QLabel(this);
    m_mensaje->setWordWrap(true);
    m_mensaje->setStyleSheet(QStringLiteral("color: #a00000"));
    capa->addWidget(m_mensaje);
    auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    botones->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Ingresar"));
    botones->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    capa->addWidget(botones);
    connect(botones, &QDialogButtonBox::accepted, this, &TSignInDialog::aceptar);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    (m_usuario->text().isEmpty() ? m_usuario : m_clave)->setFocus();
}

void TSignInDialog::aceptar() {
    if (m_usuario->text().trimmed().isEmpty()) {
        m_mensaje->setText(QStringLiteral("Escriba el código de usuario."));
        return;
    }
    m_sesion.Protocolo = m_protocolo->currentText();
    m_sesion.Servidor = m_servidor->text().trimmed();
    m_sesion.Usuario = m_usuario->text().trimmed().toUpper();
    m_sesion.Clave = m_clave->text();
    m_clave->clear();
    const QString error = IniciarSesionHost(m_sesion);
    if (!error.isEmpty()) {
        m_sesion.Clave.clear();
        m_mensaje->setText(error);
        m_clave->setFocus();
        return;
    }
    accept();
}
