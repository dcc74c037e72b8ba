#pragma once
// The base class of the suite's master forms: translation, late-bound remote functions, the option choice
// and the linked-libraries dialog; with the flags dialog and the About box of the same package.
#include "Forms.h"
#include "MLngDefi.h"
#include "StringList.h"
#include "Variant.h"

#include <QPointer>

class XClientDataSet;
class XDCOMConnection;
class TListBox;
class TLabel;

class RT_EXPORT TFrmCliAncestro : public TForm {
    Q_OBJECT
public:
    explicit TFrmCliAncestro(QObject* owner = nullptr);
    ~TFrmCliAncestro() override;

    // Loads the program's texts for the user (the form's language component, made when the form has none).
    // The ad-hoc dataset is the form's way to the server; the texts themselves come from the suite's language
    // file.
    void InicLanguage(XClientDataSet* temporal, const QString& usuario, const QString& programa);
    int Traducir(TForm* forma);
    int Traducir(TDataModule* modulo);
    TMLngDefi* Lenguaje() const { return m_lengua; }

    // Calls the server function `nombre` with (var in, var out, var error); returns its result, 1 with the
    // reason in pStError when the call itself fails.
    int ExecRemoteFunction(XDCOMConnection* conexion, const QString& nombre, const Variant& pDataIn,
                           Variant& pDataOut, QString& pStError);

    // The index chosen (from 0), negative when cancelled; the first further argument is the option offered
    // first, the second is not used.
    int InputOptionSelect(const QString& titulo, const QStringList& opciones, int inicial, int reservado);

    // The libraries of the suite loaded in this process, shown in a message.
    void verDlgDependInfo(TObject* Sender);
    static QStringList LibreriasVinculadas();

private:
    QPointer<TMLngDefi> m_lengua;
};

// The program's flag variables with their values (GN_DBREN), read through the connection.
class RT_EXPORT TDlgBrenflags : public TForm {
    Q_OBJECT
public:
    TDlgBrenflags(QObject* owner, XDCOMConnection* conexion, const TStringList& variables);
    ~TDlgBrenflags() override;
    // When set, only the rows of that program.
    QString CodigoPrograma;
    // Reads the values now (ShowModal does it first); returns the lines shown.
    QStringList Cargar();
    TListBox* Lista() const { return m_lista; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    QPointer<XDCOMConnection> m_conexion;
    TStringList m_variables;
    TListBox* m_lista = nullptr;
    bool m_cargado = false;
};

// The About box.
class RT_EXPORT TFrmGnAcerc : public TForm {
    Q_OBJECT
public:
    explicit TFrmGnAcerc(QObject* owner = nullptr);
    ~TFrmGnAcerc() override;
    void PGn_Acercade(const QString& titulo, const QString& programa, const QString& fechaCliente,
                      const QString& versionCliente, const QString& fechaServidor,
                      const QString& versionServidor);
    // The lines shown, in order.
    QStringList Lineas() const;

private:
    QList<TLabel*> m_lineas;
};

RT_EXPORT extern TFrmGnAcerc* FrmGnAcerc;
