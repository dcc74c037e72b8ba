#include "Dialogs.h"

#include "Forms.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

// ---- vocabulary -------------------------------------------------------------------------------------------

TModalResult ButtonResult(TMsgDlgBtn b) {
    switch (b) {
    case mbYes:
        return mrYes;
    case mbNo:
        return mrNo;
    case mbOK:
        return mrOk;
    case mbCancel:
        return mrCancel;
    case mbAbort:
        return mrAbort;
    case mbRetry:
        return mrRetry;
    case mbIgnore:
        return mrIgnore;
    case mbAll:
        return mrAll;
    case mbNoToAll:
        return mrNoToAll;
    case mbYesToAll:
        return mrYesToAll;
    case mbHelp:
        return mrNone;
    }
    return mrNone;
}

QString ButtonCaption(TMsgDlgBtn b) {
    switch (b) {
    case mbYes:
        return QStringLiteral("&Sí");
    case mbNo:
        return QStringLiteral("&No");
    case mbOK:
        return QStringLiteral("Aceptar");
    case mbCancel:
        return QStringLiteral("Cancelar");
    case mbAbort:
        return QStringLiteral("&Anular");
    case mbRetry:
        return QStringLiteral("&Reintentar");
    case mbIgnore:
        return QStringLiteral("&Omitir");
    case mbAll:
        return QStringLiteral("&Todos");
    case mbNoToAll:
        return QStringLiteral("N&o a todos");
    case mbYesToAll:
        return QStringLiteral("Sí a &todos");
    case mbHelp:
        return QStringLiteral("A&yuda");
    }
    return {};
}

const char* DialogKindName(TDialogKind k) {
    switch (k) {
    case TDialogKind::MessageBox:
        return "MessageBox";
    case TDialogKind::MessageDlg:
        return "MessageDlg";
    case TDialogKind::ShowMessage:
        return "ShowMessage";
    case TDialogKind::OptionChoice:
        return "OptionChoice";
    case TDialogKind::InputQuery:
        return "InputQuery";
    case TDialogKind::OpenFile:
        return "OpenFile";
    case TDialogKind::SaveFile:
        return "SaveFile";
    case TDialogKind::SelectDirectory:
        return "SelectDirectory";
    case TDialogKind::ChooseColor:
        return "ChooseColor";
    }
    return "?";
}

static QString StripHotkeyText(const QString& s) {
    QString out = s;
    out.remove(QLatin1Char('&'));
    return out;
}

QString DescribeDialog(const TDialogRequest& r) {
    QStringList buttons;
    for (TMsgDlgBtn b : r.Buttons)
        buttons << StripHotkeyText(ButtonCaption(b));
    QString d = QStringLiteral("%1 '%2'").arg(QLatin1String(DialogKindName(r.Kind)), r.Title);
    if (!buttons.isEmpty()) d += QStringLiteral(" [%1]").arg(buttons.join(QLatin1Char(',')));
    if (!r.Options.isEmpty()) d += QStringLiteral(" {%1}").arg(r.Options.join(QLatin1Char('|')));
    if (!r.Text.isEmpty()) d += QStringLiteral(": ") + r.Text;
    return d;
}

QString FilterToQt(const QString& filter) {
    if (filter.isEmpty()) return {};
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    if (parts.size() % 2 == 1 && !parts.back().isEmpty()) out << parts.back();
    return out.join(QStringLiteral(";;"));
}

// ---- the service in use -----------------------------------------------------------------------------------

IDialogService::~IDialogService() = default;

namespace {

IDialogService*& currentService() {
    static IDialogService* s = nullptr;
    return s;
}

TQtDialogService& qtService() {
    static TQtDialogService s;
    return s;
}

// The window the user works in: Qt centres the dialog on its parent.
QWidget* dialogParent() {
    return WindowInUse();
}

// Message boxes show line breaks written as a lone carriage return, as the code writes them.
QString displayText(const QString& s) {
    QString t = s;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

QMessageBox::Icon qtIcon(TDialogIcon i) {
    switch (i) {
    case TDialogIcon::Information:
        return QMessageBox::Information;
    case TDialogIcon::Warning:
        return QMessageBox::Warning;
    case TDialogIcon::Error:
        return QMessageBox::Critical;
    case TDialogIcon::Question:
        return QMessageBox::Question;
    case TDialogIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::ButtonRole qtRole(TMsgDlgBtn b) {
    switch (b) {
    case mbYes:
    case mbYesToAll:
    case mbAll:
        return QMessageBox::YesRole;
    case mbNo:
    case mbNoToAll:
        return QMessageBox::NoRole;
    case mbOK:
        return QMessageBox::AcceptRole;
    case mbCancel:
    case mbAbort:
        return QMessageBox::RejectRole;
    case mbHelp:
        return QMessageBox::HelpRole;
    default:
        return QMessageBox::ActionRole;
    }
}

} // namespace

IDialogService& DialogService() {
    IDialogService* s = currentService();
    return s ? *s : qtService();
}

void SetDialogService(IDialogService* service) {
    currentService() = service;
}

// ---- Qt dialogs -------------------------------------------------------------------------------------------

TModalResult TQtDialogService::Message(const TDialogRequest& r) {
    QMessageBox box(qtIcon(r.Icon), r.Title, displayText(r.Text), QMessageBox::NoButton, dialogParent());
    QList<QPair<QPushButton*, TMsgDlgBtn>> buttons;
    const TMsgDlgButtons list = r.Buttons.isEmpty() ? TMsgDlgButtons{mbOK} : r.Buttons;
    for (TMsgDlgBtn b : list)
        buttons.append({box.addButton(ButtonCaption(b), qtRole(b)), b});
    if (r.DefaultButton >= 0 && r.DefaultButton < buttons.size())
        box.setDefaultButton(buttons[r.DefaultButton].first);
    // Escape (or the close box) answers with the cancel-like button, as the component library does.
    for (const auto& [button, kind] : buttons)
        if (kind == mbCancel || (list.size() == 1) || (kind == mbNo && !list.contains(mbCancel)))
            box.setEscapeButton(button);
    box.exec();
    for (const auto& [button, kind] : buttons)
        if (box.clickedButton() == button) return ButtonResult(kind);
    return list.contains(mbCancel) ? mrCancel : ButtonResult(list.back());
}

int TQtDialogService::ChooseOption(const TDialogRequest& r) {
    if (r.Options.isEmpty()) return -1;
    bool ok = false;
    const int current = r.DefaultIndex >= 0 && r.DefaultIndex < r.Options.size() ? r.DefaultIndex : 0;
    const QString chosen =
        QInputDialog::getItem(dialogParent(), r.Title, r.Text, r.Options, current, false, &ok);
    return ok ? static_cast<int>(r.Options.indexOf(chosen)) : -1;
}

namespace {

// The file dialog's list as a Spanish-speaking user reads it: Qt takes the dates of its "modified" column
// from the system's locale, which on a machine set up in English (or in the plain C locale) writes English
// month names; here they are written day first, as the rest of the system writes dates.
class TFechasDeArchivos : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && index.column() == 3)
            if (auto* archivos = qobject_cast<QFileSystemModel*>(sourceModel())) {
                const QDateTime cuando = archivos->lastModified(mapToSource(index));
                return cuando.isValid() ? cuando.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QString();
            }
        return QIdentityProxyModel::data(index, role);
    }
};

// Shows the dialog (Qt's own, so that its texts and its list are Spanish whatever the desktop) and answers
// the path chosen, or nothing when it was closed without one.
QString ElegirEnDialogo(QFileDialog& box) {
    box.setOption(QFileDialog::DontUseNativeDialog);
    box.setProxyModel(new TFechasDeArchivos(&box));
    // Room for long names and a whole date.
    box.resize(qMax(box.width(), 860), qMax(box.height(), 520));
    if (auto* lista = box.findChild<QTreeView*>()) {
        QTimer::singleShot(0, lista, [lista] {
            lista->header()->resizeSection(0, 380);
            lista->header()->resizeSection(
                3, lista->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00")) + 24);
        });
    }
    if (box.exec() != QDialog::Accepted) return QString();
    return box.selectedFiles().value(0);
}

} // namespace

TDialogAnswer TQtDialogService::Query(const TDialogRequest& r) {
    TDialogAnswer a;
    QWidget* parent = dialogParent();
    switch (r.Kind) {
    case TDialogKind::InputQuery: {
        if (r.MultiLine) {
            QInputDialog box(parent);
            box.setWindowTitle(r.Title);
            box.setLabelText(r.Text);
            box.setOption(QInputDialog::UsePlainTextEditForTextInput);
            box.setTextValue(r.Value);
            // Room for a few lines of a note, and to grow with the window.
            if (auto* edit = box.findChild<QPlainTextEdit*>()) edit->setMinimumSize(460, 220);
            box.setSizeGripEnabled(true);
            const bool ok = box.exec() == QDialog::Accepted;
            a.Text = ok ? box.textValue() : QString();
            a.Result = ok ? mrOk : mrCancel;
            break;
        }
        bool ok = false;
        a.Text = QInputDialog::getText(parent, r.Title, r.Text, QLineEdit::Normal, r.Value, &ok);
        a.Result = ok ? mrOk : mrCancel;
        break;
    }
    case TDialogKind::OpenFile:
    case TDialogKind::SaveFile: {
        QString dir = r.InitialDir;
        if (!r.FileName.isEmpty()) dir = QDir(dir).filePath(r.FileName);
        const QString filter = FilterToQt(r.Filter);
        const QStringList filters = filter.split(QStringLiteral(";;"));
        QFileDialog box(parent, r.Title, dir, filter);
        box.setAcceptMode(r.Kind == TDialogKind::OpenFile ? QFileDialog::AcceptOpen
                                                          : QFileDialog::AcceptSave);
        box.setFileMode(r.Kind == TDialogKind::OpenFile ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        if (!r.OverwritePrompt) box.setOption(QFileDialog::DontConfirmOverwrite);
        if (r.FilterIndex >= 1 && r.FilterIndex <= filters.size())
            box.selectNameFilter(filters[r.FilterIndex - 1]);
        a.Text = ElegirEnDialogo(box);
        a.Result = a.Text.isEmpty() ? mrCancel : mrOk;
        break;
    }
    case TDialogKind::SelectDirectory: {
        QFileDialog box(parent, r.Title, r.InitialDir);
        box.setFileMode(QFileDialog::Directory);
        box.setOption(QFileDialog::ShowDirsOnly);
        a.Text = ElegirEnDialogo(box);
        a.Result = a.Text.isEmpty() ? mrCancel : mrOk;
        break;
    }
    case TDialogKind::ChooseColor: {
        const QColor c = QColorDialog::getColor(m_lastColor, parent, r.Title);
        if (c.isValid()) {
            m_lastColor = c;
            a.Color = QColorToColor(c);
            a.Result = mrOk;
        } else {
            a.Result = mrCancel;
        }
        break;
    }
    default:
        a.Result = Message(r);
        break;
    }
    return a;
}

// ---- scripted dialogs -------------------------------------------------------------------------------------

TScriptedDialogService::TScriptedDialogService() = default;

TScriptedDialogService::~TScriptedDialogService() {
    if (m_installed && currentService() == this) SetDialogService(m_previous);
}

void TScriptedDialogService::Install() {
    if (m_installed) return;
    m_previous = currentService();
    m_installed = true;
    SetDialogService(this);
}

void TScriptedDialogService::AnswerButton(TModalResult result) {
    m_answers.push_back({AnswerKind::Button, result});
}

void TScriptedDialogService::AnswerOption(int index) {
    Answer a{AnswerKind::Option};
    a.index = index;
    m_answers.push_back(a);
}

void TScriptedDialogService::AnswerText(const QString& text) {
    Answer a{AnswerKind::Text};
    a.text = text;
    m_answers.push_back(a);
}

void TScriptedDialogService::AnswerColor(TColor color) {
    Answer a{AnswerKind::Color};
    a.color = color;
    m_answers.push_back(a);
}

void TScriptedDialogService::AnswerCancel() {
    m_answers.push_back({AnswerKind::Cancel});
}

const TDialogRequest& TScriptedDialogService::Last() const {
    if (m_dialogs.isEmpty()) throw EListError(QStringLiteral("No se mostró ningún diálogo"));
    return m_dialogs.back();
}

void TScriptedDialogService::unscripted(const TDialogRequest& r, const QString& why) {
    const QString text = why + QStringLiteral(": ") + DescribeDialog(r);
    if (OnUnscripted)
        OnUnscripted(text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
    throw EDialogNotScripted(text);
}

TModalResult TScriptedDialogService::Message(const TDialogRequest& r) {
    m_dialogs.append(r);
    const TMsgDlgButtons offered = r.Buttons.isEmpty() ? TMsgDlgButtons{mbOK} : r.Buttons;
    if (m_answers.empty()) {
        if (AutoAcknowledge && offered == TMsgDlgButtons{mbOK}) return mrOk;
        unscripted(r, QStringLiteral("No hay una respuesta preparada para el diálogo"));
    }
    const Answer a = m_answers.front();
    if (a.kind == AnswerKind::Cancel) {
        m_answers.pop_front();
        // Cancelling a box without a cancel button is its close box, which gives the cancel result.
        return mrCancel;
    }
    if (a.kind != AnswerKind::Button)
        unscripted(r, QStringLiteral("La siguiente respuesta preparada no es un botón"));
    bool offeredButton = false;
    for (TMsgDlgBtn b : offered)
        offeredButton |= ButtonResult(b) == a.result;
    if (!offeredButton)
        unscripted(r, QStringLiteral("El diálogo no ofrece el botón preparado %1").arg(a.result));
    m_answers.pop_front();
    return a.result;
}

int TScriptedDialogService::ChooseOption(const TDialogRequest& r) {
    m_dialogs.append(r);
    if (m_answers.empty()) unscripted(r, QStringLiteral("No hay una respuesta preparada para el diálogo"));
    const Answer a = m_answers.front();
    if (a.kind == AnswerKind::Cancel) {
        m_answers.pop_front();
        return -1;
    }
    if (a.kind != AnswerKind::Option)
        unscripted(r, QStringLiteral("La siguiente respuesta preparada no es una opción"));
    if (a.index < -1 || a.index >= r.Options.size())
        unscripted(
            r, QStringLiteral("La opción preparada %1 no está entre las opciones del diálogo").arg(a.index));
    m_answers.pop_front();
    return a.index;
}

TDialogAnswer TScriptedDialogService::Query(const TDialogRequest& r) {
    m_dialogs.append(r);
    if (m_answers.empty()) unscripted(r, QStringLiteral("No hay una respuesta preparada para el diálogo"));
    const Answer a = m_answers.front();
    TDialogAnswer out;
    if (a.kind == AnswerKind::Cancel) {
        m_answers.pop_front();
        out.Result = mrCancel;
        return out;
    }
    const bool colour = r.Kind == TDialogKind::ChooseColor;
    if ((colour && a.kind != AnswerKind::Color) || (!colour && a.kind != AnswerKind::Text))
        unscripted(r, QStringLiteral("La siguiente respuesta preparada no corresponde al diálogo"));
    m_answers.pop_front();
    out.Result = mrOk;
    out.Text = a.text;
    out.Color = a.color;
    return out;
}

// ---- the routines the code calls --------------------------------------------------------------------------

TModalScope::TModalScope() {
    Application->ModalStarted();
}
TModalScope::~TModalScope() {
    if (Application.Exists()) Application->ModalFinished();
}

namespace {

TDialogIcon iconOf(TMsgDlgType t) {
    switch (t) {
    case mtWarning:
        return TDialogIcon::Warning;
    case mtError:
        return TDialogIcon::Error;
    case mtInformation:
        return TDialogIcon::Information;
    case mtConfirmation:
        return TDialogIcon::Question;
    case mtCustom:
        break;
    }
    return TDialogIcon::None;
}

QString titleOf(TMsgDlgType t) {
    switch (t) {
    case mtWarning:
        return QStringLiteral("Advertencia");
    case mtError:
        return QStringLiteral("Error");
    case mtInformation:
        return QStringLiteral("Información");
    case mtConfirmation:
        return QStringLiteral("Confirmación");
    case mtCustom:
        break;
    }
    return Application->Title();
}

// The buttons show in the component library's fixed order, whatever order the set was written in.
TMsgDlgButtons ordered(const TMsgDlgButtons& b) {
    TMsgDlgButtons out;
    for (TMsgDlgBtn k :
         {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp})
        if (b.contains(k)) out << k;
    return out;
}

TModalResult showMessage(const TDialogRequest& r) {
    TModalScope scope;
    return DialogService().Message(r);
}

} // namespace

TModalResult MessageDlg(const QString& msg, TMsgDlgType type, const TMsgDlgButtons& buttons, int helpContext,
                        TMsgDlgBtn defaultButton) {
    (void)helpContext;
    TDialogRequest r;
    r.Kind = TDialogKind::MessageDlg;
    r.Title = titleOf(type);
    r.Text = msg;
    r.Icon = iconOf(type);
    r.Buttons = ordered(buttons);
    r.DefaultButton = std::max<int>(0, static_cast<int>(r.Buttons.indexOf(defaultButton)));
    return showMessage(r);
}

TModalResult MessageDlg(const QString& msg, TMsgDlgType type, const TMsgDlgButtons& buttons,
                        int helpContext) {
    // Without a default given, the first of OK, Yes is the default, else the first button.
    const TMsgDlgButtons b = ordered(buttons);
    TMsgDlgBtn def = b.isEmpty() ? mbOK : b.front();
    if (b.contains(mbOK))
        def = mbOK;
    else if (b.contains(mbYes))
        def = mbYes;
    return MessageDlg(msg, type, buttons, helpContext, def);
}

void ShowMessage(const QString& msg) {
    TDialogRequest r;
    r.Kind = TDialogKind::ShowMessage;
    r.Title = Application->Title();
    r.Text = msg;
    r.Buttons = {mbOK};
    showMessage(r);
}

int MessageBoxWithFlags(const QString& text, const QString& caption, int flags) {
    TDialogRequest r;
    r.Kind = TDialogKind::MessageBox;
    r.Title = caption;
    r.Text = text;
    switch (flags & 0xF0) {
    case MB_ICONSTOP:
        r.Icon = TDialogIcon::Error;
        break;
    case MB_ICONQUESTION:
        r.Icon = TDialogIcon::Question;
        break;
    case MB_ICONWARNING:
        r.Icon = TDialogIcon::Warning;
        break;
    case MB_ICONINFORMATION:
        r.Icon = TDialogIcon::Information;
        break;
    default:
        r.Icon = TDialogIcon::None;
        break;
    }
    switch (flags & 0x0F) {
    case MB_OKCANCEL:
        r.Buttons = {mbOK, mbCancel};
        break;
    case MB_ABORTRETRYIGNORE:
        r.Buttons = {mbAbort, mbRetry, mbIgnore};
        break;
    case MB_YESNOCANCEL:
        r.Buttons = {mbYes, mbNo, mbCancel};
        break;
    case MB_YESNO:
        r.Buttons = {mbYes, mbNo};
        break;
    case MB_RETRYCANCEL:
        r.Buttons = {mbRetry, mbCancel};
        break;
    default:
        r.Buttons = {mbOK};
        break;
    }
    const int def = (flags & 0xF00) >> 8;
    r.DefaultButton = def < r.Buttons.size() ? def : 0;
    // The results share their numbers with the modal results (IDOK = mrOk ... IDNO = mrNo).
    TModalResult result = showMessage(r);
    if (result == mrCancel && !r.Buttons.contains(mbCancel)) {
        // The close box of a box without Cancel: a single OK box answers OK, Yes/No boxes cannot be closed
        // so.
        result = r.Buttons.size() == 1 ? mrOk : ButtonResult(r.Buttons.back());
    }
    return result;
}

int ChooseOption(const QString& title, const QStringList& options, int defaultIndex) {
    TDialogRequest r;
    r.Kind = TDialogKind::OptionChoice;
    r.Title = title;
    r.Options = options;
    r.DefaultIndex = defaultIndex;
    TModalScope scope;
    return DialogService().ChooseOption(r);
}

namespace {

bool askText(const QString& caption, const QString& prompt, QString& value, bool multiLine) {
    TDialogRequest r;
    r.Kind = TDialogKind::InputQuery;
    r.Title = caption;
    r.Text = prompt;
    r.Value = value;
    r.MultiLine = multiLine;
    TModalScope scope;
    const TDialogAnswer a = DialogService().Query(r);
    if (a.Result != mrOk) return false;
    value = a.Text;
    return true;
}

} // namespace

bool InputQuery(const QString& caption, const QString& prompt, QString& value) {
    return askText(caption, prompt, value, false);
}

bool InputQueryLines(const QString& caption, const QString& prompt, QString& value) {
    return askText(caption, prompt, value, true);
}

QString InputBox(const QString& caption, const QString& prompt, const QString& defaultValue) {
    QString v = defaultValue;
    return InputQuery(caption, prompt, v) ? v : defaultValue;
}

bool SelectDirectory(const QString& caption, const QString& root, QString& directory) {
    TDialogRequest r;
    r.Kind = TDialogKind::SelectDirectory;
    r.Title = caption;
    r.InitialDir = directory.isEmpty() ? root : directory;
    TModalScope scope;
    const TDialogAnswer a = DialogService().Query(r);
    if (a.Result != mrOk || a.Text.isEmpty()) return false;
    directory = a.Text;
    return true;
}

// ---- dialog components ------------------------------------------------------------------------------------

bool TOpenDialog::run(TDialogKind kind) {
    TDialogRequest r;
    r.Kind = kind;
    r.Title = Title;
    r.Filter = Filter;
    r.FilterIndex = FilterIndex;
    r.InitialDir = InitialDir;
    r.FileName = FileName;
    r.DefaultExt = DefaultExt;
    r.OverwritePrompt = Options & ofOverwritePrompt;
    r.FileMustExist = Options & ofFileMustExist;
    TModalScope scope;
    const TDialogAnswer a = DialogService().Query(r);
    if (a.Result != mrOk || a.Text.isEmpty()) return false;
    QString name = a.Text;
    if (!DefaultExt.isEmpty() && QFileInfo(name).suffix().isEmpty()) {
        QString ext = DefaultExt;
        if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
        name += QLatin1Char('.') + ext;
    }
    FileName = name;
    return true;
}

bool TOpenDialog::Execute() {
    return run(TDialogKind::OpenFile);
}

bool TSaveDialog::Execute() {
    return run(TDialogKind::SaveFile);
}

bool TColorDialog::Execute() {
    TDialogRequest r;
    r.Kind = TDialogKind::ChooseColor;
    r.Color = Color;
    TModalScope scope;
    const TDialogAnswer a = DialogService().Query(r);
    if (a.Result != mrOk) return false;
    Color = a.Color;
    return true;
}
