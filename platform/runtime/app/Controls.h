#pragma once
// The surface every visual control shares: window handle, visibility, hint, geometry, alignment, colour,
// font, cursor, popup menu and the mouse, key and focus events, as a mix-in beside the control's Qt widget
// class (class TEdit : public QLineEdit, public TControlMixin). A control calls InitControl from its
// constructor; from then on one event filter per control turns Qt's events into the event properties, every
// call going through RtDispatch, so nothing a handler raises crosses a Qt frame.
//
// Handles are 32-bit numbers from one process-wide table, not native window ids: the host and the module find
// each other's windows by them whatever the Qt platform is.
#include "Classes.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QPointer>
#include <QWidget>
#include <cstdint>

class TPopupMenu;
class TForm;

using HWND = uint32_t;
using Word = uint16_t;

// ---- handle table -----------------------------------------------------------------------------------------
// Handles start at a value that is never 0; a released handle is not reused while the process lives, so a
// stale handle finds nothing instead of someone else's window.
RT_EXPORT HWND AllocateHandle(QObject* object);
RT_EXPORT void ReleaseHandle(HWND handle);
RT_EXPORT QObject* HandleObject(HWND handle);

class TControlMixin;
// The control that owns a handle, or nullptr (unknown, released, or not a control).
RT_EXPORT TControlMixin* FindControl(HWND handle);
// The widget behind a handle (a control's widget, or a plain widget registered by the host).
RT_EXPORT QWidget* FindWidget(HWND handle);

// ---- values -----------------------------------------------------------------------------------------------
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSize = -22;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
// The Qt cursor shown for a cursor number; numbers without a shape of their own (custom cursors that were
// never loaded, for instance) show the arrow.
RT_EXPORT Qt::CursorShape CursorShape(TCursor cursor);

// Colours as the system stores them: 0x00BBGGRR, or a system colour (high byte 0x80 plus the index) that
// follows the desktop's palette.
using TColor = int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clScrollBar = TColor(0x80000000);
constexpr TColor clBackground = TColor(0x80000001);
constexpr TColor clActiveCaption = TColor(0x80000002);
constexpr TColor clWindow = TColor(0x80000005);
constexpr TColor clWindowText = TColor(0x80000008);
constexpr TColor clHighlight = TColor(0x8000000D);
constexpr TColor clHighlightText = TColor(0x8000000E);
constexpr TColor clBtnFace = TColor(0x8000000F);
constexpr TColor clBtnShadow = TColor(0x80000010);
constexpr TColor clGrayText = TColor(0x80000011);
constexpr TColor clBtnText = TColor(0x80000012);
constexpr TColor clInfoText = TColor(0x80000017);
constexpr TColor clInfoBk = TColor(0x80000018);
RT_EXPORT QColor ColorToQColor(TColor color);
RT_EXPORT TColor QColorToColor(const QColor& color); // always a plain 0x00BBGGRR value
inline TColor RGB(int r, int g, int b) {
    return TColor((b & 0xFF) << 16 | (g & 0xFF) << 8 | (r & 0xFF));
}

// Shift state of key and mouse events, as a small bit set.
enum TShiftFlag : uint16_t {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64
};
struct TShiftState {
    uint16_t bits = 0;
    TShiftState() = default;
    TShiftState(TShiftFlag f) : bits(f) {}
    bool Contains(TShiftFlag f) const { return (bits & f) != 0; }
    TShiftState& operator<<(TShiftFlag f) {
        bits |= f;
        return *this;
    }
    bool operator==(const TShiftState&) const = default;
};
enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Virtual key codes as the code compares them.
constexpr Word VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
               VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36,
               VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46,
               VK_F1 = 112, VK_F2 = 113, VK_F3 = 114, VK_F4 = 115, VK_F5 = 116, VK_F6 = 117, VK_F7 = 118,
               VK_F8 = 119, VK_F9 = 120, VK_F10 = 121, VK_F11 = 122, VK_F12 = 123;
RT_EXPORT Word QtKeyToVirtualKey(int qtKey); // 0 when the key has no code
RT_EXPORT int VirtualKeyToQtKey(Word vk);
RT_EXPORT TShiftState ShiftStateOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = Qt::NoButton);

using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, QChar& Key)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

// Results of modal forms and dialogs; the message-box results (IDOK...) have the same values.
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10, mrClose = 11;

// The short part of a hint ("short|long") goes to the tool tip, the long part to the application's hint.
RT_EXPORT QString GetShortHint(const QString& hint);
RT_EXPORT QString GetLongHint(const QString& hint);

// ---- font -------------------------------------------------------------------------------------------------
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

// A control's font; every change applies to the control's widget at once.
class RT_EXPORT TFont {
public:
    explicit TFont(QWidget* w = nullptr) : m_w(w) {}
    QString Name() const;
    void SetName(const QString& name);
    int Size() const; // points
    void SetSize(int points);
    TFontStyles Style() const;
    void SetStyle(TFontStyles style);
    TColor Color() const;
    void SetColor(TColor color);
    QFont ToQFont() const;
    void Assign(const QFont& f);

private:
    QPointer<QWidget> m_w;
};

// ---- the mix-in -------------------------------------------------------------------------------------------
class RT_EXPORT TControlMixin : public TComponentMixin {
public:
    ~TControlMixin() override;

    QWidget* Widget() { return static_cast<QWidget*>(Self()); }
    const QWidget* Widget() const { return const_cast<TControlMixin*>(this)->Widget(); }

    // Allocated on first use, released with the control.
    HWND Handle();
    bool HandleAllocated() const { return m_handle != 0; }

    // Visible is the control's own setting (true for a control placed on a form not yet shown); Showing is
    // whether it is on the screen now.
    bool Visible() const;
    virtual void SetVisible(bool v);
    bool Showing() const { return Widget()->isVisible(); }
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Enabled is the control's own setting as well; a disabled parent disables it without changing it.
    bool Enabled() const;
    virtual void SetEnabled(bool e);

    QString Hint() const { return m_hint; }
    void SetHint(const QString& h);
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool s);

    int Left() const { return Widget()->x(); }
    int Top() const { return Widget()->y(); }
    int Width() const { return Widget()->width(); }
    int Height() const { return Widget()->height(); }
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    void SetBounds(int left, int top, int width, int height);
    int ClientWidth() const { return Widget()->contentsRect().width(); }
    int ClientHeight() const { return Widget()->contentsRect().height(); }

    // Aligned children of one parent are laid out as the component library does: top ones stacked from the
    // top in order of their Top, bottom ones from the bottom, then left and right ones in the remaining band,
    // and a client-aligned one takes what is left. A parent with a Qt layout keeps its layout.
    TAlign Align() const { return m_align; }
    void SetAlign(TAlign a);

    TColor Color() const { return m_color; }
    void SetColor(TColor c);
    TFont& Font() { return m_font; }

    // The parent is the widget the control sits in; the owner (TComponentMixin) is the form responsible for
    // it.
    QWidget* Parent() const { return Widget()->parentWidget(); }
    void SetParent(QWidget* parent);
    // The form the control is placed on (its nearest ancestor form), or nullptr.
    TForm* ParentForm() const;
    // The same as a control (usable where the form class is not known).
    TControlMixin* ParentFormControl() const;
    // Forms answer true; a form with key preview sees its controls' keys before they do.
    virtual bool IsFormControl() const { return false; }
    virtual bool KeyPreviewEnabled() const { return false; }

    TPopupMenu* PopupMenu() const;
    void SetPopupMenu(TPopupMenu* menu);
    void PopupAt(const QPoint& globalPos); // what a right click does

    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor c);

    bool TabStop() const { return Widget()->focusPolicy() & Qt::TabFocus; }
    void SetTabStop(bool t);
    int TabOrder() const { return m_tabOrder; }
    void SetTabOrder(int order) { m_tabOrder = order; }
    bool Focused() const { return Widget()->hasFocus(); }
    virtual bool CanFocus() const;
    void SetFocus(); // EInvalidOperation "No se puede dar el foco a una ventana desactivada o invisible", as
                     // the code expects

    // Caption and Text share one value on most controls; controls with a text of their own override both.
    virtual QString Caption() const { return Widget()->windowTitle(); }
    virtual void SetCaption(const QString& c) { Widget()->setWindowTitle(c); }
    virtual QString Text() const { return Caption(); }
    virtual void SetText(const QString& t) { SetCaption(t); }

    void Repaint() { Widget()->repaint(); }
    void Invalidate() { Widget()->update(); }
    void Refresh() { Widget()->update(); }
    void BringToFront() { Widget()->raise(); }
    void SendToBack() { Widget()->lower(); }

    // Runs the click as the user's click would (the code calls it to reuse a button's command). Exceptions
    // reach the caller.
    virtual void Click();

    // A property that the form definition carries under the component library's name (a dynamic property of
    // the widget in the .ui, stdset="0"); returns false for a name the control does not know. Controls add
    // their own names and call the base for the rest.
    virtual bool SetDesignProperty(const QByteArray& name, const QVariant& value);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

    // What the event filter calls; controls with a native click signal turn the mouse click off.
    virtual bool ClickFromMouse() const { return true; }
    // Key processing of this control, after the form's key preview; returns true when the key was consumed.
    bool DoKeyDown(Word& key, TShiftState shift);
    bool DoKeyPress(QChar& key);
    bool DoKeyUp(Word& key, TShiftState shift);

protected:
    // Called by every control's constructor, after its widget exists. The owner defaults to the nearest
    // ancestor that is a form or a data module (as a form definition places its components), else the parent.
    void InitControl(QObject* owner = nullptr);
    void RealignParent();

private:
    friend class ControlEventBridge;
    QWidget* m_widget = nullptr; // kept for the destructor, where Self() can no longer be called
    HWND m_handle = 0;
    QString m_hint;
    bool m_showHint = false;
    TAlign m_align = alNone;
    TColor m_color = clDefault;
    TFont m_font;
    TCursor m_cursor = crDefault;
    int m_tabOrder = -1;
    QPointer<QObject> m_popup;
    QObject* m_bridge = nullptr;
};

using TControl = TControlMixin;
using TWinControl = TControlMixin;

// Where a control's long hint goes when the mouse enters or leaves it (the application object installs
// itself).
RT_EXPORT void SetControlHintSink(std::function<void(const QString& hint)> sink);

// The control mix-in of an object, or nullptr.
RT_EXPORT TControlMixin* AsControl(QObject* o);
// Lays out the aligned children of a parent now (normally done on every resize of the parent).
RT_EXPORT void ArrangeAlignedControls(QWidget* parent);

// Turns a design value written as text (an enumeration name such as "alClient") into the number; unknown
// names give -1.
RT_EXPORT int DesignEnumValue(const QVariant& value, std::initializer_list<const char*> names);
