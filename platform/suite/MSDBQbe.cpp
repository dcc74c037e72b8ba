#include "MSDBQbe.h"

#include "CamposAuditoria.h"
#include "DBClient.h"
#include "Dialogs.h"
#include "Forms.h"
#include "MsCodigo.h"
#include "XClientDataSet.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QString statementOf(TDataSet* ds) {
    if (auto* x = qobject_cast<XClientDataSet*>(ds)) return x->CommandText();
    if (auto* c = qobject_cast<TClientDataSet*>(ds)) return c->CommandText();
    return QString();
}

} // namespace

TMSDBQbe::TMSDBQbe(QWidget* parent) : TSpeedButton(parent) {}

TMSDBQbe::~TMSDBQbe() = default;

std::function<TModalResult(TQbeDialog&)>& TMSDBQbe::DialogRunner() {
    static std::function<TModalResult(TQbeDialog&)> runner;
    return runner;
}

void TMSDBQbe::SetDataset(TDataSet* ds) {
    m_dataSet = ds;
    m_base = statementOf(ds);
    m_last.clear();
}

void TMSDBQbe::Inicializar(bool auditor) {
    m_auditor = auditor;
    m_last.clear();
}

std::vector<TQbeField> TMSDBQbe::CamposConsulta() const {
    std::vector<TQbeField> out;
    if (!m_dataSet) return out;
    for (int i = 0; i < m_dataSet->FieldCount(); ++i) {
        TField* f = m_dataSet->Fields()->Fields(i);
        // Only columns the server can compare: no calculated or looked-up values, no blobs.
        if (f->FieldKind() != fkData || f->IsBlob()) continue;
        if (CampoAuditoriaOculto(f->FieldName(), m_auditor)) continue;
        // The audit columns under the titles the grid shows them with.
        const QString titulo = TituloCampoAuditoria(f->FieldName());
        out.push_back({f->FieldName(), titulo.isEmpty() ? f->DisplayLabel() : titulo, f->DataType()});
    }
    return out;
}

void TMSDBQbe::Mquery(const QString& condition) {
    if (!m_dataSet)
        DatabaseError(QStringLiteral("El botón de consulta no tiene un conjunto de datos asignado"), this);
    auto* cds = qobject_cast<TClientDataSet*>(m_dataSet.data());
    if (!cds) DatabaseError(QStringLiteral("El conjunto de datos de la consulta no admite sentencias"), this);
    const QString text = ComposeSQL(condition);
    cds->Close();
    cds->SetCommandText(text);
    cds->Open();
}

void TMSDBQbe::Click() {
    TSpeedButton::Click(); // the form's own click handler first
    if (!m_dataSet)
        DatabaseError(QStringLiteral("El botón de consulta no tiene un conjunto de datos asignado"), this);
    // The dialog offers the dataset's columns: an unopened dataset is opened empty to learn them.
    if (m_dataSet->FieldCount() == 0)
        Mquery(Tag != 0 ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0"));

    TQbeOptions o;
    o.DateFormat = DateFormat.trimmed().isEmpty() ? FormatSettings().ShortDateFormat : DateFormat;
    o.UpperCase = SQLUpperCase;
    QString table;
    if (auto* x = qobject_cast<XClientDataSet*>(m_dataSet.data())) table = x->XMainTable;
    const QString alias = QbeTableAlias(m_base, table);
    if (!alias.isEmpty()) o.Prefix = alias + QLatin1Char('.');

    TQbeDialog dialog(window(), CamposConsulta(), o, m_last);
    TModalResult r = DialogRunner() ? DialogRunner()(dialog) : dialog.ShowModal();
    if (r != mrOk) return;
    const QString where = dialog.WhereText();
    if (where.isEmpty() && !MostrarTodos) return;
    m_last = dialog.Conditions();
    Mquery(where);
}

// ---------------------------------------------------------------------------------------------------------------
// Dialog

struct TQbeDialog::Impl {
    std::vector<TQbeField> fields;
    TQbeOptions options;
    TForm* form = nullptr;
    QGridLayout* grid = nullptr;
    struct Row {
        TMsCmbCodigo* field;
        TComboBox* op;
        TEdit* value;
        TButton* remove;
    };
    std::vector<Row> rows;
    TButton* add = nullptr;
    TQbeDialog* self = nullptr;

    void addRow() {
        Row r;
        r.field = new TMsCmbCodigo(form);
        r.field->SetStyle(csDropDownList);
        for (const TQbeField& f : fields)
            r.field->Agregar(f.Label, f.Name);
        if (!fields.empty()) r.field->SetItemIndex(0);
        r.op = new TComboBox(form);
        r.op->SetStyle(csDropDownList);
        r.op->Items().AddStrings(QbeOperatorNames());
        r.op->SetItemIndex(0);
        r.value = new TEdit(form);
        r.remove = new TButton(form);
        r.remove->SetCaption(QStringLiteral("Quitar"));
        TButton* button = r.remove;
        r.remove->OnClick = [this, button](TObject*) {
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].remove == button) {
                    removeRow(int(i));
                    break;
                }
        };
        const int line = int(rows.size()) + 1;
        grid->addWidget(r.field, line, 0);
        grid->addWidget(r.op, line, 1);
        grid->addWidget(r.value, line, 2);
        grid->addWidget(r.remove, line, 3);
        rows.push_back(r);
    }

    void removeRow(int i) {
        Row r = rows.at(size_t(i));
        rows.erase(rows.begin() + i);
        QWidget* focused = form->focusWidget();
        for (QWidget* w : {static_cast<QWidget*>(r.field), static_cast<QWidget*>(r.op),
                           static_cast<QWidget*>(r.value), static_cast<QWidget*>(r.remove)}) {
            grid->removeWidget(w);
            w->hide();
            w->deleteLater();
        }
        // The rows that stay close up; the dialog's layout keeps it at their size.
        for (size_t k = size_t(i); k < rows.size(); ++k) {
            const Row& m = rows[k];
            const int line = int(k) + 1;
            for (QWidget* w : {static_cast<QWidget*>(m.field), static_cast<QWidget*>(m.op),
                               static_cast<QWidget*>(m.value), static_cast<QWidget*>(m.remove)})
                grid->removeWidget(w);
            grid->addWidget(m.field, line, 0);
            grid->addWidget(m.op, line, 1);
            grid->addWidget(m.value, line, 2);
            grid->addWidget(m.remove, line, 3);
        }
        if (focused == r.field || focused == r.op || focused == r.value || focused == r.remove) focusFirst();
    }

    // The first row's field takes the focus, or the add button when there is no row.
    void focusFirst() {
        if (!rows.empty())
            rows.front().field->setFocus(Qt::OtherFocusReason);
        else if (add)
            add->setFocus(Qt::OtherFocusReason);
    }
};

TQbeDialog::TQbeDialog(QWidget* parent, const std::vector<TQbeField>& fields, const TQbeOptions& options,
                       const std::vector<TQbeCondition>& start)
    : d(std::make_unique<Impl>()) {
    (void)parent;
    d->self = this;
    d->fields = fields;
    d->options = options;
    d->form = new TForm();
    d->form->SetCaption(QStringLiteral("Consulta por ejemplo"));
    d->form->SetBorderStyle(bsDialog);
    d->form->SetPosition(poScreenCenter);

    auto* outer = new QVBoxLayout(d->form);
    // The dialog is always the size of its rows: it grows with each condition added and shrinks back when
    // one is taken away, so the rows never spread over a taller window.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* note = new TLabel(d->form);
    note->SetCaption(QStringLiteral("Se muestran los registros que cumplen todas las condiciones."));
    outer->addWidget(note);
    d->grid = new QGridLayout();
    const char* heads[] = {"Campo", "Operador", "Valor"};
    for (int i = 0; i < 3; ++i) {
        auto* l = new TLabel(d->form);
        l->SetCaption(QString::fromUtf8(heads[i]));
        d->grid->addWidget(l, 0, i);
    }
    outer->addLayout(d->grid);

    auto* buttons = new QHBoxLayout();
    auto* add = new TButton(d->form);
    add->SetName(QStringLiteral("BtnAgregar"));
    add->SetCaption(QStringLiteral("Agregar condición"));
    add->OnClick = [this](TObject*) {
        AddRow();
        d->rows.back().field->setFocus(Qt::OtherFocusReason);
    };
    d->add = add;
    auto* ok = new TButton(d->form);
    ok->SetName(QStringLiteral("BtnAceptar"));
    ok->SetCaption(QStringLiteral("Aceptar"));
    ok->SetDefault(true);
    ok->OnClick = [this](TObject*) {
        try {
            (void)WhereText();
        } catch (const EConvertError& e) {
            MessageDlg(e.Message, mtError, TMsgDlgButtons{mbOK}, 0);
            return;
        }
        d->form->SetModalResult(mrOk);
    };
    auto* cancel = new TButton(d->form);
    cancel->SetName(QStringLiteral("BtnCancelar"));
    cancel->SetCaption(QStringLiteral("Cancelar"));
    cancel->SetCancel(true);
    cancel->ModalResult = mrCancel;
    buttons->addWidget(add);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);

    for (const TQbeCondition& c : start) {
        AddRow();
        SetRow(RowCount() - 1, c.Field, c.Op, c.Value);
    }
    if (RowCount() == 0) AddRow();
}

TQbeDialog::~TQbeDialog() {
    delete d->form;
}

int TQbeDialog::RowCount() const {
    return int(d->rows.size());
}

void TQbeDialog::AddRow() {
    d->addRow();
}

void TQbeDialog::RemoveRow(int index) {
    d->removeRow(index);
}

void TQbeDialog::SetRow(int index, const QString& field, TQbeOp op, const QString& value) {
    Impl::Row& r = d->rows.at(size_t(index));
    int i = -1;
    for (int k = 0; k < r.field->Codigos.Count(); ++k)
        if (r.field->Codigos.Strings(k).compare(field, Qt::CaseInsensitive) == 0) i = k;
    if (i < 0) throw EConvertError(QStringLiteral("El campo \"%1\" no se puede consultar").arg(field));
    r.field->SetItemIndex(i);
    r.op->SetItemIndex(int(op));
    r.value->SetText(value);
}

std::vector<TQbeCondition> TQbeDialog::Conditions() const {
    std::vector<TQbeCondition> out;
    for (const Impl::Row& r : d->rows)
        out.push_back({r.field->CodigoActual(), TQbeOp(qMax(0, r.op->ItemIndex())), r.value->Text()});
    return out;
}

QString TQbeDialog::WhereText() const {
    return QbeWhereText(d->fields, Conditions(), d->options);
}

TModalResult TQbeDialog::ShowModal() {
    d->focusFirst();
    return d->form->ShowModal();
}

QWidget* TQbeDialog::Window() const {
    return d->form;
}
