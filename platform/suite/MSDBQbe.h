#pragma once
// The query-by-example button. Bound to a client dataset, it rewrites the dataset's statement from the
// statement the dataset had when it was bound (its base) and opens it:
//     base [WHERE|AND] [COD_EMPR = <company> AND] <condition> [ORDER BY of the base]
// The connector is AND when the base has a WHERE of its own (or the button's Tag says so), WHERE otherwise; a
// condition may be given with or without its leading AND / WHERE. " AND 1=0" and " WHERE 1=0" therefore both
// open the dataset empty, with its columns.
//
// Click asks for conditions in a small dialog built from the dataset's fields (field, operator, value); the
// values become SQL literals checked against the field's type and quoted, never pasted in as typed.
#include "Buttons.h"
#include "DB.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class TClientDataSet;
class TForm;

enum class TQbeOp {
    Equal,
    NotEqual,
    Greater,
    GreaterEq,
    Less,
    LessEq,
    Contains,
    StartsWith,
    IsNull,
    NotNull
};

// A field the dialog offers.
struct RT_EXPORT TQbeField {
    QString Name;
    QString Label;
    TFieldType Type = ftString;
};

// One row of the dialog.
struct RT_EXPORT TQbeCondition {
    QString Field;
    TQbeOp Op = TQbeOp::Equal;
    QString Value;
};

struct RT_EXPORT TQbeOptions {
    QString DateFormat = QStringLiteral("dd/MM/yyyy"); // how the user writes dates
    bool UpperCase = false;                            // text compared upper-cased on both sides
    QString Prefix;                                    // table alias and "." to put before field names
};

// The operator names the dialog shows, in TQbeOp order.
RT_EXPORT QStringList QbeOperatorNames();
// The SQL of one condition. EConvertError with a Spanish message naming the field when the value does not
// fit the field's type, when the operator does not apply to it, or when the field name is not a plain name.
RT_EXPORT QString QbeConditionSql(const TQbeField& field, const TQbeCondition& c, const TQbeOptions& o);
// The conditions joined with AND; "" for none. A row without a value (but for the emptiness tests) is no
// condition. Raises as QbeConditionSql.
RT_EXPORT QString QbeWhereText(const std::vector<TQbeField>& fields, const std::vector<TQbeCondition>& rows,
                               const TQbeOptions& o);
// A date (and optional time) written in the order of a date format's day, month and year letters.
RT_EXPORT bool QbeParseDate(const QString& text, const QString& dateFormat, QDateTime& out, bool& hasTime);
// The alias of a table in the FROM list of a statement ("" when it has none): the first piece of the list
// that holds the table name and a blank gives what follows its first blank.
RT_EXPORT QString QbeTableAlias(const QString& statement, const QString& table);

class TQbeDialog;

class RT_EXPORT TMSDBQbe : public TSpeedButton {
    Q_OBJECT
public:
    explicit TMSDBQbe(QWidget* parent = nullptr);
    ~TMSDBQbe() override;

    // Binds the dataset and takes its current statement as the base.
    void SetDataset(TDataSet* ds);
    TDataSet* DataSet() const { return m_dataSet; }
    QString BaseSQL() const { return m_base; }

    // Offers the audit columns (ACT_USUA, ACT_HORA, ACT_ESTA) in the dialog only to auditors; forgets the
    // conditions of an earlier run.
    void Inicializar(bool auditor);

    // Rewrites the statement with the condition and opens the dataset.
    void Mquery(const QString& condition);
    // The statement Mquery would set for a condition, without touching the dataset.
    QString ComposeSQL(const QString& condition) const;

    // Runs the dialog; on acceptance queries the dataset with the conditions given. The click handler the
    // form bound runs first.
    void Click() override;

    QString DateFormat = QStringLiteral("dd/MM/yyyy");
    // The current company as text: when set and not "0", every query is limited to it (COD_EMPR).
    QString Empresa;
    bool SQLUpperCase = false;
    // Kept for the forms that set them: the dialog always queries the server (no local filtering), and the
    // dataset is always read anew.
    bool PermiteFiltro = false;
    bool Refrescar = true;
    // With no condition given, accepting the dialog shows every row (limited to the company).
    bool MostrarTodos = true;

    // The fields the dialog offers for the bound dataset.
    std::vector<TQbeField> CamposConsulta() const;
    // The conditions of the last accepted run.
    const std::vector<TQbeCondition>& UltimasCondiciones() const { return m_last; }

    // Tests answer the dialog here instead of showing it (the dialog is filled, then mrOk or mrCancel).
    static std::function<TModalResult(TQbeDialog& dialog)>& DialogRunner();

private:
    QPointer<TDataSet> m_dataSet;
    QString m_base;
    bool m_auditor = false;
    std::vector<TQbeCondition> m_last;
};

// The query dialog: one row per condition.
class RT_EXPORT TQbeDialog : public QObject {
    Q_OBJECT
public:
    TQbeDialog(QWidget* parent, const std::vector<TQbeField>& fields, const TQbeOptions& options,
               const std::vector<TQbeCondition>& start);
    ~TQbeDialog() override;

    int RowCount() const;
    void AddRow();
    void RemoveRow(int index);
    // Sets a row from code (what the user would pick and type).
    void SetRow(int index, const QString& field, TQbeOp op, const QString& value);
    std::vector<TQbeCondition> Conditions() const;
    // The WHERE text of the rows; raises EConvertError for a value that does not fit.
    QString WhereText() const;
    // Shows the dialog modally; on Aceptar a value that does not fit is reported and the dialog stays open.
    TModalResult ShowModal();
    QWidget* Window() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
