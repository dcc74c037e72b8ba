#pragma once
// The notes button: a note per screen and record (the value of Campo in the row of DataSet, or the screen as
// a whole without them), kept by the application server for the program and current company of the
// connection's session, so every user of the database sees the same notes and the server checks the user's
// rights and companies. Clicking shows the note of the current record for editing; an emptied note is
// deleted.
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

    // False without a connected server (a screen without a session has no notes to show).
    bool ExistenNotas() const;
    // EInOutError for a screen name that is no plain name or without a connected server; the server's
    // refusal (rights, company) as it raises it.
    QString LeerNota() const;
    // An empty text deletes the note.
    void GuardarNota(const QString& texto);

    // The form's click handler, then the note of the current record for editing.
    void Click() override;

private:
    QString forma() const;
    QString registro() const;
    XDCOMConnection* conectado() const;
    QPointer<XDCOMConnection> m_servidor;
    QPointer<TDataSet> m_dataSet;
};
