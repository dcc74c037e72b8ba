#pragma once
// The group-update dialog: the updatable fields of the main dataset in a grid where the user types the new
// values, handed back to the master form as field/value pairs (the row-by-row update) or as one UPDATE
// statement (the update by statement). The same class builds and releases the field list the master form
// keeps for the life of the screen.
#include "Forms.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <memory>

class TDataSet;
class TClientDataSet;
class TStringGrid;
class TEdit;
class TLabel;
class TSpeedButton;
class TImage;
namespace Ui {
class TFrmGnUpdate;
}

// One updatable field of the main dataset, as the group update offers it.
struct TArregloCampos {
    QString lStNombCampo; // the field's name, letter case as the dataset has it
    QString lStDescCampo; // its display label
    QString lStTipoCampo; // "S" string, "N" number, "D" date and time, empty for any other type
    QString lStValoCampo; // the VALOR shown when the dialog opens
};

// A field name and the value typed for it, in grid order.
using TParCampoValor = QPair<QString, QString>;

class TFrmGnUpdate : public TForm {
    Q_OBJECT
public:
    explicit TFrmGnUpdate(QObject* owner = nullptr);
    ~TFrmGnUpdate() override;

    // Appends one record per updatable field of pQuery to pLstCampos (which is not emptied first). The list's
    // owner owns the records and gives them back with PLsGn_LiberarEstructura. Neither needs a dialog.
    static void PLsGn_GenerarEstructura(TDataSet* pQuery, TList<TArregloCampos>& pLstCampos);
    static void PLsGn_LiberarEstructura(TList<TArregloCampos>& pLstCampos);

    // Shows the dialog with the list; on "Si" gives the pairs as text ("CAMPO=valor", joined by ",") and
    // true. The same pairs, each whole even when its value holds a comma or an equals sign, stay in
    // ParesCambio until the dialog is freed.
    bool FboGn_EstructurarCambios(const TList<TArregloCampos>& pArCamposUpdate, QString& pArCamposCambio);
    // Shows the dialog and, on "Si", builds the UPDATE of the selection of pQuery's statement with the typed
    // values and the three audit parameters. False and an empty pSQL when the user said "No". A value that is
    // not what its field's type requires, or a statement without conditions, raises.
    bool FboGn_EstructurarUpdate(const TList<TArregloCampos>& pArCamposUpdate, TClientDataSet* pQuery,
                                 QString& pSQL);
    const QList<TParCampoValor>& ParesCambio() const { return FParesCambio; }

    // Published handlers.
    void FormShow(TObject* Sender);
    void StrngGrdUpdateSelectCell(TObject* Sender, int ACol, int ARow, bool& CanSelect);
    void EdtCamposChange(TObject* Sender);
    void SpeedButton1Click(TObject* Sender);
    void SpeedButton2Click(TObject* Sender);

    TStringGrid* StrngGrdUpdate = nullptr;
    TEdit* EdtCampos = nullptr;
    TLabel* Label1 = nullptr;
    TSpeedButton* SpeedButton1 = nullptr;
    TSpeedButton* SpeedButton2 = nullptr;
    TImage* Image1 = nullptr;

private:
    void MostrarGrillaCambios(const TList<TArregloCampos>& pArCamposUpdate);
    QString ConstruirUpdate(TClientDataSet* pQuery);
    QString ConstruirSet();
    // The table, its alias and the conditions of the statement text (its ordering dropped).
    void AnalizarSentencia(const QString& pStSentencia, QString& pStTabla, QString& pStAlias,
                           QString& pStCondicion);

    std::unique_ptr<Ui::TFrmGnUpdate> ui;
    QString FCAmposBloqueo;
    QList<TParCampoValor> FParesCambio;
};

// The dialog of the group-update command that is running, if any.
extern QPointer<TFrmGnUpdate> FrmGnUpdate;
