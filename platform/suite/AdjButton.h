#pragma once
// The attachment button: files attached to a program's records, kept per company and program in the suite's
// folder "c:\Mirelo\Adjuntos\". What the user may do follows the grants the master form hands over: viewing
// always, adding with PermiteInsertar, replacing with PermiteCambiar, deleting with PermiteBorrar.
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

    // The folder of this program's and company's attachments (mapped, not created).
    QString Carpeta() const;
    QStringList Adjuntos() const;
    // Copies a file in; EInOutError without the insert grant (or the change grant when one of that name
    // exists already) or when it cannot be copied.
    void Agregar(const QString& archivo);
    // Deletes an attachment by name; EInOutError without the delete grant or for a name with a folder in it.
    void Eliminar(const QString& nombre);

    // The form's click handler, then the choice of what to do, through the dialog service.
    void Click() override;

private:
    QPointer<XDCOMConnection> m_servidor;
};
