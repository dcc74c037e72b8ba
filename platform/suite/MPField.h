#pragma once
// The lookup button and the query button. The lookup button carries what a lookup run needs: the server, the
// statement lines, the columns to take (Variables) and the fields they go to (Destino), the titles, the
// target dataset and the looked-up value; the run itself is the master form's lookup dialog, which fills
// Resultado.
#include "Buttons.h"
#include "DB.h"
#include "StringList.h"

#include <QPointer>

#include "XDCOMConnection.h"

class RT_EXPORT TMPField : public TSpeedButton {
    Q_OBJECT
public:
    explicit TMPField(QWidget* parent = nullptr);
    ~TMPField() override;

    void SetServidor(XDCOMConnection* servidor) { m_servidor = servidor; }
    XDCOMConnection* Servidor() const;

    // The statement, one line per item.
    TStringList SQL;
    TStringList Variables;
    TStringList Destino;
    TStringList Titulos;
    QString Titulo;
    QString DatabaseName;
    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* ds) { m_dataSet = ds; }
    // The column whose value becomes the looked-up value when a row is taken.
    QString LookUpField;
    QString ValorLookUp;
    // The values taken from the chosen row, in the order of Variables.
    TStringList Resultado;

private:
    QPointer<XDCOMConnection> m_servidor;
    QPointer<TDataSet> m_dataSet;
};

// A query button: runs its statement on the server into its dataset, for the user and program it is given.
class RT_EXPORT TMPQuery : public TSpeedButton {
    Q_OBJECT
public:
    explicit TMPQuery(QWidget* parent = nullptr);
    ~TMPQuery() override;

    void SetServidor(XDCOMConnection* servidor) { m_servidor = servidor; }
    XDCOMConnection* Servidor() const;
    QString CodigoPrograma;
    QString Usuario;
    TStringList SQL;
    // The client dataset that receives the rows; its provider runs the statement.
    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* ds) { m_dataSet = ds; }

    // Runs the statement (after the form's click handler): the dataset is closed, given the connection and
    // the statement, and opened. Raises EDatabaseError when the button lacks a server or a client dataset.
    void Click() override;

private:
    QPointer<XDCOMConnection> m_servidor;
    QPointer<TDataSet> m_dataSet;
};
