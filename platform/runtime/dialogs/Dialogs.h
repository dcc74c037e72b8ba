#pragma once
// Every message box, confirmation, option choice, input and file, folder or colour dialog of the process goes
// through one dialog service. The default one shows Qt dialogs; tests install TScriptedDialogService, which
// records each dialog and answers from a queue, so that no test ever waits for a person.
//
// The component-library routines the code calls (Application->MessageBox, MessageDlg, ShowMessage,
// InputQuery, SelectDirectory, TOpenDialog, TSaveDialog, TColorDialog) are here or in Forms.h; all of them
// raise the application's modal begin and end notifications around the dialog, whichever service answers it.
#include "Classes.h"
#include "Controls.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

// ---- the component library's vocabulary -------------------------------------------------------------------
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp
};
using TMsgDlgButtons = QList<TMsgDlgBtn>;
inline const TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline const TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline const TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline const TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// Message-box flags and results, as Application->MessageBox takes and returns them.
constexpr int MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
              MB_RETRYCANCEL = 0x5;
constexpr int MB_ICONHAND = 0x10, MB_ICONSTOP = 0x10, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20,
              MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40,
              MB_ICONINFORMATION = 0x40;
constexpr int MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;
constexpr int MB_APPLMODAL = 0x0000, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000;
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// The result a button gives (mbYes -> mrYes ...).
RT_EXPORT TModalResult ButtonResult(TMsgDlgBtn button);
// The Spanish caption a button shows ("Sí", "No", "Aceptar", "Cancelar" ...).
RT_EXPORT QString ButtonCaption(TMsgDlgBtn button);

// ---- requests and the service -----------------------------------------------------------------------------
enum class TDialogKind {
    MessageBox,   // Application->MessageBox: caption, text, icon and buttons from the flags
    MessageDlg,   // the standard dialogs: confirmation, error, warning, information
    ShowMessage,  // a plain message with one OK button, titled with the application title
    OptionChoice, // pick one of several options
    InputQuery,   // one line of text
    OpenFile,
    SaveFile,
    SelectDirectory,
    ChooseColor
};
enum class TDialogIcon { None, Information, Warning, Error, Question };
RT_EXPORT const char* DialogKindName(TDialogKind k);

// Everything a dialog shows; what the scripted service records.
struct RT_EXPORT TDialogRequest {
    TDialogKind Kind = TDialogKind::MessageBox;
    QString Title;
    QString Text; // message text, or the prompt of an input
    TDialogIcon Icon = TDialogIcon::None;
    TMsgDlgButtons Buttons;
    int DefaultButton = 0; // index into Buttons
    QStringList Options;
    int DefaultIndex = -1;
    QString Value;          // initial text of an input
    bool MultiLine = false; // an input of several lines (a note), not one
    QString Filter;         // file filter as the code writes it: "Archivos XML|*.xml|Todos|*.*"
    int FilterIndex = 1;
    QString InitialDir;
    QString FileName;
    QString DefaultExt;
    bool OverwritePrompt = false;
    bool FileMustExist = false;
    TColor Color = clBlack;
};

// What the person (or the script) answered.
struct RT_EXPORT TDialogAnswer {
    TModalResult Result = mrCancel; // the button; mrOk for a confirmed input, file, folder or colour
    int Index = -1;                 // option choice: the chosen index, -1 when cancelled
    QString Text;                   // input text, file or folder path
    TColor Color = clBlack;
    bool Accepted() const { return Result == mrOk || Result == mrYes; }
};

class RT_EXPORT IDialogService {
public:
    virtual ~IDialogService();
    // Message boxes of every kind: the result is the button pressed.
    virtual TModalResult Message(const TDialogRequest& request) = 0;
    // Option choice: the index chosen, or -1 when cancelled.
    virtual int ChooseOption(const TDialogRequest& request) = 0;
    // Input, file, folder and colour dialogs.
    virtual TDialogAnswer Query(const TDialogRequest& request) = 0;
};

// Qt dialogs, with Spanish button captions and the caller's window as parent.
class RT_EXPORT TQtDialogService : public IDialogService {
public:
    TModalResult Message(const TDialogRequest& request) override;
    int ChooseOption(const TDialogRequest& request) override;
    TDialogAnswer Query(const TDialogRequest& request) override;

private:
    QColor m_lastColor = Qt::black; // the colour dialog opens with the colour last chosen in it
};

// The service in use; the Qt one until another is set. SetDialogService(nullptr) goes back to the Qt one.
// The returned service stays the caller's property.
RT_EXPORT IDialogService& DialogService();
RT_EXPORT void SetDialogService(IDialogService* service);

// ---- scripted service for tests ---------------------------------------------------------------------------
RT_DECLARE_EXCEPTION(EDialogNotScripted, Exception)

// Records every dialog and answers from a queue, in order. A dialog with no answer waiting, or whose answer
// does not fit it (a button the dialog does not offer, a path for a message box), is reported to OnUnscripted
// and then raises EDialogNotScripted; nothing ever waits.
class RT_EXPORT TScriptedDialogService : public IDialogService {
public:
    TScriptedDialogService();
    ~TScriptedDialogService() override;

    // Installs itself as the process's dialog service for its lifetime (restoring the previous one after).
    void Install();

    void AnswerButton(TModalResult result); // the next message box
    void AnswerOption(int index);           // the next option choice; -1 cancels
    void AnswerText(const QString& text);   // the next input, file or folder dialog, confirmed
    void AnswerColor(TColor color);         // the next colour dialog, confirmed
    void AnswerCancel();                    // the next dialog of any kind, cancelled
    // With this set, a message box offering only OK is answered OK when nothing else is queued.
    bool AutoAcknowledge = false;

    const QList<TDialogRequest>& Dialogs() const { return m_dialogs; }
    int Count() const { return static_cast<int>(m_dialogs.size()); }
    const TDialogRequest& Last() const; // EListError when nothing was shown
    void ClearDialogs() { m_dialogs.clear(); }
    int PendingAnswers() const { return static_cast<int>(m_answers.size()); }
    void ClearAnswers() { m_answers.clear(); }

    // Called with a description of a dialog nothing answered; tests make it a test failure.
    std::function<void(const QString& description)> OnUnscripted;

    TModalResult Message(const TDialogRequest& request) override;
    int ChooseOption(const TDialogRequest& request) override;
    TDialogAnswer Query(const TDialogRequest& request) override;

private:
    enum class AnswerKind { Button, Option, Text, Color, Cancel };
    struct Answer {
        AnswerKind kind;
        TModalResult result = mrNone;
        int index = -1;
        QString text = QString();
        TColor color = clBlack;
    };
    [[noreturn]] void unscripted(const TDialogRequest& r, const QString& why);
    std::deque<Answer> m_answers;
    QList<TDialogRequest> m_dialogs;
    IDialogService* m_previous = nullptr;
    bool m_installed = false;
};

// A readable one-line description of a dialog ("MessageDlg 'Confirmación' [Sí,No]: Desea ...").
RT_EXPORT QString DescribeDialog(const TDialogRequest& r);

// ---- the routines the code calls --------------------------------------------------------------------------
// Raises the application's modal begin notification now and the end notification when it goes out of scope.
class RT_EXPORT TModalScope {
public:
    TModalScope();
    ~TModalScope();
    TModalScope(const TModalScope&) = delete;
    TModalScope& operator=(const TModalScope&) = delete;
};

// The standard dialogs: the title is the kind's name ("Confirmación", "Error", "Advertencia", "Información";
// the application title for mtCustom). Returns the button's result (mrYes ...).
RT_EXPORT TModalResult MessageDlg(const QString& msg, TMsgDlgType type, const TMsgDlgButtons& buttons,
                                  int helpContext);
RT_EXPORT TModalResult MessageDlg(const QString& msg, TMsgDlgType type, const TMsgDlgButtons& buttons,
                                  int helpContext, TMsgDlgBtn defaultButton);
RT_EXPORT void ShowMessage(const QString& msg);
// The message box behind Application->MessageBox; returns IDOK, IDCANCEL, IDYES, IDNO ...
RT_EXPORT int MessageBoxWithFlags(const QString& text, const QString& caption, int flags);
// Returns the chosen index, or -1 when cancelled.
RT_EXPORT int ChooseOption(const QString& title, const QStringList& options, int defaultIndex = 0);
RT_EXPORT bool InputQuery(const QString& caption, const QString& prompt, QString& value);
// The same for a text of several lines, edited in a box of several lines (Enter starts a new line).
RT_EXPORT bool InputQueryLines(const QString& caption, const QString& prompt, QString& value);
RT_EXPORT QString InputBox(const QString& caption, const QString& prompt, const QString& defaultValue);
// Folder choice starting at directory; on confirmation directory receives the chosen folder.
RT_EXPORT bool SelectDirectory(const QString& caption, const QString& root, QString& directory);

// ---- dialog components ------------------------------------------------------------------------------------
enum TOpenOption : uint32_t {
    ofReadOnly = 1,
    ofOverwritePrompt = 2,
    ofHideReadOnly = 4,
    ofNoChangeDir = 8,
    ofAllowMultiSelect = 0x200,
    ofPathMustExist = 0x800,
    ofFileMustExist = 0x1000,
    ofEnableSizing = 0x800000
};
using TOpenOptions = uint32_t;

class RT_EXPORT TCommonDialog : public TComponent {
    Q_OBJECT
public:
    explicit TCommonDialog(QObject* owner = nullptr) : TComponent(owner) {}
    virtual bool Execute() = 0;
};

class RT_EXPORT TOpenDialog : public TCommonDialog {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* owner = nullptr) : TCommonDialog(owner) {}
    QString FileName;
    QString Filter;
    int FilterIndex = 1;
    QString InitialDir;
    QString DefaultExt; // without the full stop; added to a chosen name without an extension
    QString Title;
    TOpenOptions Options = ofHideReadOnly | ofEnableSizing;
    bool Execute() override;

protected:
    bool run(TDialogKind kind);
};

class RT_EXPORT TSaveDialog : public TOpenDialog {
    Q_OBJECT
public:
    explicit TSaveDialog(QObject* owner = nullptr) : TOpenDialog(owner) {}
    bool Execute() override;
};

class RT_EXPORT TColorDialog : public TCommonDialog {
    Q_OBJECT
public:
    explicit TColorDialog(QObject* owner = nullptr) : TCommonDialog(owner) {}
    TColor Color = clBlack;
    bool Execute() override;
};

// Turns the code's filter ("Texto|*.txt|Todos|*.*") into Qt's ("Texto (*.txt);;Todos (*.*)").
RT_EXPORT QString FilterToQt(const QString& filter);
