#pragma once
// The notes button: a note per screen and record (the value of Campo in the row of DataSet, or the screen as
// a whole without them), per company, kept in the suite's folder "c:\Mirelo\Notas\" as one settings file per
// screen (Forma). Clicking shows the note of the current record for editing; an emptied note is deleted.
#include "Buttons.h"
#include "DB.h"

#include <QPointer>

#include "XDCOMConnection.h"

class RT_EXPORT TMNotas : public TSpeedButton {
    Q_OBJECT
public:
    explicit TMNotas(QWidget* parent = nullptr);
    ~TMNotas() override;

    void SetServidor(XDCOMConnection* servidor) { m_servidor = servidor; }
    XDCOMConnection* Servidor() const;
    QString Usuario;
    QString TituloForma;
    QString Forma;
    QString Campo;
    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* ds) { m_dataSet = ds; }

    bool ExistenNotas() const;
    QString LeerNota() const;
    // An empty text deletes the note. EInOutError for a screen name that is no plain name.
    void GuardarNota(const QString& texto);

    // The form's click handler, then the note of the current record for editing.
    void Click() override;

private:
    QString archivo() const;
    QString llave() const;
    QPointer<XDCOMConnection> m_servidor;
    QPointer<TDataSet> m_dataSet;
};
