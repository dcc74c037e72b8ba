#pragma once
// The attachment button: files attached to a program, kept by the application server per program and company
// of the connection's session, so every user of the database sees the same files. What the user may do
// follows the grants the master form hands over (viewing always, adding with PermiteInsertar, replacing with
// PermiteCambiar, deleting with PermiteBorrar), and the server checks the user's own rights again.
#include "Buttons.h"

#include <QPointer>
#include <QStringList>

#include "XDCOMConnection.h"

class RT_EXPORT TAdjButton : public TSpeedButton {
    Q_OBJECT
public:
    explicit TAdjButton(QWidget* parent = nullptr);
    ~TAdjButton() override;

    void SetRemoteServer(XDCOMConnection* servidor) { m_servidor = servidor; }
    XDCOMConnection* RemoteServer() const;
    QString Usuario;
    QString CodigoPrograma;
    QString TipoUsuario;
    int Empresa = 0;
    bool PermiteCambiar = false;
    bool PermiteInsertar = false;
    bool PermiteBorrar = false;

    // The names of this program's and company's attachments; EInOutError without a connected server.
    QStringList Adjuntos() const;
    // Sends a file to the server; EInOutError without the insert grant (or the change grant when one of that
    // name exists already) or when it cannot be read.
    void Agregar(const QString& archivo);
    // Deletes an attachment by name; EInOutError without the delete grant or for a name with a folder in it.
    void Eliminar(const QString& nombre);
    // The attachment's contents, written to a private temporary file for opening; returns its path.
    QString Descargar(const QString& nombre) const;

    // The form's click handler, then the choice of what to do, through the dialog service.
    void Click() override;

private:
    XDCOMConnection* conectado() const;
    QPointer<XDCOMConnection> m_servidor;
};
