/*
 * Maps the program's window-style API onto Qt widgets: a global Application and Screen, cursor
 * handles, forms, message boxes and monitor queries. TScreen keeps the forms in a list whose back
 * is the topmost. Forms add themselves when constructed, move to the back when shown and leave
 * when destroyed, and IsWindowCovered, SetHint, DialogOwner and OwnDialog all read that order.
 * Application->Initialize creates the Qt application once; the form constructor,
 * EnsureGuiApplication and MessageBox call it before any widget is made. Modal forms and the main
 * loop both pump events through HandleMessage, and every message text passes through
 * FitMessageText before a hook or a QMessageBox gets it.
 */
#include "platform/ui/Forms.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QAbstractButton>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <QPixmap>
#include <QPointer>
#include <QLabel>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <clocale>

#include "platform/ui/Backend.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/VectorState.h"

HINSTANCE HInstance = nullptr;
// Made at static initialisation, before any Qt application exists; the Qt application itself comes
// later, from Initialize.
TApplication* Application = new TApplication(nullptr);
// Its constructor fills the cursor table through Builtin, whose cache is a function-local static,
// so this works at static initialisation as well.
TScreen* Screen = new TScreen(nullptr);

// ---------------------------------------------------------------- cursors
class TCursorData {
public:
    // Used only when rows is empty.
    Qt::CursorShape shape = Qt::ArrowCursor;
    // A text picture of the cursor: '#' is a black pixel, '.' a white one and any other character
    // transparent; the first row sets the width.
    std::vector<std::string> rows;
    // The hot spot in pixels from the top-left corner of the picture.
    int hotX = 0, hotY = 0;
    int number = 0;  // the screen table entry it was registered under, when known
    // Rows shorter than the first leave the rest of their line transparent, and longer rows are
    // clipped to the first row's width; e.g. rows {"#.", "#"} give a 2x2 image whose pixel (1,1)
    // stays transparent.
    QCursor ToQCursor() const {
        if (rows.empty()) return QCursor(shape);
        int w = int(rows[0].size()), h = int(rows.size());
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w && x < int(rows[size_t(y)].size()); ++x) {
                char c = rows[size_t(y)][size_t(x)];
                if (c == '#') img.setPixel(x, y, 0xFF000000u);
                if (c == '.') img.setPixel(x, y, 0xFFFFFFFFu);
            }
        return QCursor(QPixmap::fromImage(img), hotX, hotY);
    }
};

namespace {
// The handle last given to ::SetCursor; it only records the handle and does not change what a
// widget shows.
HCURSOR g_current = nullptr;
// When set, MessageBox hands the fitted text to it and shows nothing itself.
TMessageBoxHook g_boxHook;
// Called once each time ShowModal has shown its form, before the modal loop starts.
TModalHook g_modalHook;

// Named cursors keyed by the upper-cased name, so lookups ignore case; the map owns them until
// program end.
std::map<std::string, std::unique_ptr<TCursorData>>& CursorResources() {
    static std::map<std::string, std::unique_ptr<TCursorData>> r;
    return r;
}

// One TCursorData per Qt shape, made on first request and never freed, so repeated requests return
// the same handle; e.g. crDrag and crMultiDrag share one.
HCURSOR Builtin(Qt::CursorShape s) {
    static std::map<int, std::unique_ptr<TCursorData>> cache;
    auto& p = cache[int(s)];
    if (!p) {
        p = std::make_unique<TCursorData>();
        p->shape = s;
    }
    return p.get();
}
}  // namespace

// The caller owns the returned cursor: nothing here keeps or frees it.
HCURSOR CreateCursorFromText(const std::vector<std::string>& rows, int hotX, int hotY) {
    auto* c = new TCursorData;
    c->rows = rows;
    c->hotX = hotX;
    c->hotY = hotY;
    return c;
}

void RegisterCursorResource(const std::string& name, const std::vector<std::string>& rows, int hotX, int hotY) {
    auto c = std::make_unique<TCursorData>();
    c->rows = rows;
    c->hotX = hotX;
    c->hotY = hotY;
    // Registering a name again destroys the cursor it held, so handles LoadCursor returned for
    // that name no longer point to live data.
    CursorResources()[UpperCase(name)] = std::move(c);
}

// nullptr for a name never registered; the instance argument is not read.
HCURSOR LoadCursor(HINSTANCE, const std::string& name) {
    auto it = CursorResources().find(UpperCase(name));
    return it == CursorResources().end() ? nullptr : it->second.get();
}

HCURSOR GetCursor() { return g_current; }
// Swaps the recorded handle and returns the previous one; the shape a widget shows changes only
// through TScreen::ApplyCursor.
HCURSOR SetCursor(HCURSOR c) {
    HCURSOR old = g_current;
    g_current = c;
    return old;
}

TScreen::TScreen(TComponent* owner) : TComponent(owner) {
    const std::pair<int, Qt::CursorShape> table[] = {
        {crArrow, Qt::ArrowCursor},     {crCross, Qt::CrossCursor},       {crIBeam, Qt::IBeamCursor},
        {crSizeNESW, Qt::SizeBDiagCursor}, {crSizeNS, Qt::SizeVerCursor}, {crSizeNWSE, Qt::SizeFDiagCursor},
        {crSizeWE, Qt::SizeHorCursor},  {crUpArrow, Qt::UpArrowCursor},   {crHourGlass, Qt::WaitCursor},
        {crDrag, Qt::DragCopyCursor},   {crNoDrop, Qt::ForbiddenCursor},  {crHSplit, Qt::SplitHCursor},
        {crVSplit, Qt::SplitVCursor},   {crMultiDrag, Qt::DragCopyCursor}, {crSQLWait, Qt::WaitCursor},
        {crNo, Qt::ForbiddenCursor},    {crAppStart, Qt::BusyCursor},     {crHelp, Qt::WhatsThisCursor},
        {crHandPoint, Qt::PointingHandCursor}, {crSizeAll, Qt::SizeAllCursor}, {crNone, Qt::BlankCursor},
    };
    for (auto& [n, s] : table) cursors_[n] = Builtin(s);
    // The arrow also stands for crDefault, and Cursors falls back to this entry for any index
    // without its own.
    cursors_[crDefault] = Builtin(Qt::ArrowCursor);
}

TScreen::~TScreen() = default;

// With a control under the mouse, the cursor is chosen by that control's window (or its parent
// when the control is not one) handling WM_SETCURSOR as on a mouse move. With none, the cursor is
// set directly, except crDefault, which only changes cursor_.
void TScreen::SetCursor(TCursor c) {
    if (c == cursor_) return;
    cursor_ = c;
    // The new cursor shows at once over the control under the mouse.
    if (TControl* m = Backend::MouseControl()) {
        TWinControl* w = dynamic_cast<TWinControl*>(m);
        if (!w) w = m->Parent();
        if (w) w->Perform(WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    } else if (c != crDefault) {
        activeNumber_ = c;
        ::SetCursor(Cursors(c));
    }
}

// An unknown index gets the crDefault entry; at() throws when SetCursors(crDefault, nullptr) has
// removed that entry.
HCURSOR TScreen::Cursors(int index) const {
    auto it = cursors_.find(index);
    return it == cursors_.end() ? cursors_.at(crDefault) : it->second;
}

// A null handle removes the entry, so later lookups of that index fall back to crDefault; the
// table never owns the handles it holds.
void TScreen::SetCursors(int index, HCURSOR c) {
    if (!c) {
        cursors_.erase(index);
        return;
    }
    cursors_[index] = c;
}

// The number is recorded even when no widget takes the shape; the Qt cursor is built only when a
// control with a widget and an application instance exist.
void TScreen::ApplyCursor(TControl* over, TCursor number) {
    activeNumber_ = number;
    HCURSOR c = Cursors(number);
    ::SetCursor(c);
    if (over && over->Widget() && QCoreApplication::instance()) over->Widget()->setCursor(c->ToQCursor());
}

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

// The primary screen's available area; without a GUI application (none yet, or only a core one) it
// falls back to the full screen size from the system metrics.
TRect TScreen::WorkAreaRect() const {
    QScreen* s = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen()
                                                                                : nullptr;
    if (!s) return TRect(0, 0, Width(), Height());
    return FromQRect(s->availableGeometry());
}

TWinControl* TScreen::ActiveControl() const { return Backend::Focused(); }

// The list order is the stacking order, back being topmost: a form comes in at the back and
// BringFormToTop moves it there again.
void TScreen::AddForm(TCustomForm* f) { forms_.push_back(f); }
// A form not in the list stays out; it is not added here.
void TScreen::BringFormToTop(TCustomForm* f) {
    auto it = std::find(forms_.begin(), forms_.end(), f);
    if (it == forms_.end()) return;
    forms_.erase(it);
    forms_.push_back(f);
}

// True when part of the window lies outside the work area, or when a showing form above the
// window's own form overlaps it. Before the own form is reached in the list, only stay-on-top
// forms count; after it, every showing form counts. E.g. with forms [A, B (own), C], A counts only
// when it stays on top, and C counts whenever it intersects.
bool IsWindowCovered(HWND wnd) {
    if (!wnd) return false;
    TRect r;
    GetWindowRect(wnd, r);
    TRect wa = Screen->WorkAreaRect(), in;
    IntersectRect(in, r, wa);
    // The intersection equals r only when r lies wholly inside the work area.
    if (!(in == r)) return true;
    TCustomForm* own = GetParentForm(wnd);
    bool above = false;
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* f = Screen->Forms(i);
        // The window's own form never covers it; every form after it in the list is higher.
        if (f == own) {
            above = true;
            continue;
        }
        if (!f->Showing()) continue;
        if (!above && f->FormStyle() != fsStayOnTop) continue;
        TRect fr;
        GetWindowRect(f, fr);
        TRect x;
        if (IntersectRect(x, r, fr)) return true;
    }
    return false;
}
// Removes every occurrence and clears the active form if it was this one, so the destructor leaves
// no pointer to it here.
void TScreen::RemoveForm(TCustomForm* f) {
    forms_.erase(std::remove(forms_.begin(), forms_.end(), f), forms_.end());
    if (activeForm_ == f) activeForm_ = nullptr;
}

// ---------------------------------------------------------------- forms
namespace {
// Without a window manager nothing acts on the maximised state: the window covers the work area by itself
// (there is no frame to restore it by either).
void ShowMaximised(TCustomForm* f) {
    if (!Backend::WindowStatesHonoured()) {
        const TRect wa = Screen->WorkAreaRect();
        f->SetBounds(wa.Left, wa.Top, wa.Width(), wa.Height());
    }
    f->Widget()->showMaximized();
}

// The identifiers the property records below use to read and write these values as text.
const TEnumInfo FormStyleIdents{{"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"}};
const TEnumInfo PositionIdents{{"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                                "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"}};
const TEnumInfo WindowStateIdents{{"wsNormal", "wsMinimized", "wsMaximized"}};
const TEnumInfo BorderIconIdents{{"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}};
const TEnumInfo FormBorderIdents{{"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}};
}  // namespace

// Built on the first call and shared after; the parent record is TWinControl's, and the values
// given after the accessors are the properties' defaults.
const TClassInfo& TCustomForm::StaticClass() {
    static TClassInfo ci = [] {
        TClassInfo c{"TCustomForm", &TWinControl::StaticClass(), {}, {}, {}};
        c.props = {
            OrdProp<TCustomForm, TFormStyle>("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle, fsNormal,
                                             &FormStyleIdents),
            OrdProp<TCustomForm, TBorderStyle>("BorderStyle", &TCustomForm::FormBorderStyle,
                                               &TCustomForm::SetFormBorderStyle, bsSizeable, &FormBorderIdents),
            OrdProp<TCustomForm, TPosition>("Position", &TCustomForm::Position, &TCustomForm::SetPosition,
                                            poDesigned, &PositionIdents),
            SetProp<TCustomForm, TBorderIcons>("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons,
                                               &BorderIconIdents, biSystemMenu | biMinimize | biMaximize),
            BoolProp<TCustomForm>("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview, 0),
            OrdProp<TCustomForm, TWindowState>("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState,
                                               wsNormal, &WindowStateIdents),
            OrdProp<TCustomForm, int>("PixelsPerInch", &TCustomForm::DesignPixelsPerInch,
                                      &TCustomForm::SetDesignPixelsPerInch),
            OrdProp<TCustomForm, int>("TextHeight", &TCustomForm::DesignTextHeight, &TCustomForm::SetDesignTextHeight),
            BoolProp<TCustomForm>("OldCreateOrder", &TCustomForm::OldCreateOrder, &TCustomForm::SetOldCreateOrder),
            BoolProp<TCustomForm>("Scaled", &TCustomForm::Scaled, &TCustomForm::SetScaled, 1),
            BoolProp<TCustomForm>("AutoScroll", &TCustomForm::AutoScroll, &TCustomForm::SetAutoScroll, 1),
            RefProp<TCustomForm, TWinControl>("ActiveControl", &TCustomForm::ActiveControl,
                                              &TCustomForm::SetActiveControl),
            EventProp("OnCreate", &TCustomForm::OnCreate),
            EventProp("OnDestroy", &TCustomForm::OnDestroy),
            EventProp("OnShow", &TCustomForm::OnShow),
            EventProp("OnHide", &TCustomForm::OnHide),
            EventProp("OnActivate", &TCustomForm::OnActivate),
            EventProp("OnDeactivate", &TCustomForm::OnDeactivate),
            EventProp("OnPaint", &TCustomForm::OnPaint),
            EventProp("OnClose", &TCustomForm::OnClose),
            EventProp("OnCloseQuery", &TCustomForm::OnCloseQuery),
        };
        return c;
    }();
    return ci;
}

QM_CLASS_RECORD(TForm, TCustomForm)

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
    // A form can be created before Run, so the Qt application must exist before the widget below
    // is made.
    Application->Initialize();
    widget_ = std::make_unique<TControlWidget>(this, true);
    // Forms start hidden; Show or ShowModal brings them up through CM_VISIBLECHANGED.
    SetVisible(false);
    SetColor(clBtnFace);
    SetParentColor(false);
    Font()->SetName("MS Sans Serif");
    SetParentFont(false);
    SetBounds(0, 0, 320, 240);
    // Registered last, once the widget and bounds are in place.
    Screen->AddForm(this);
}

// OnDestroy runs only when AfterConstruction ran; an exception from it is reported and does not
// leave the destructor.
TCustomForm::~TCustomForm() {
    if (created_ && OnDestroy) {
        try {
            OnDestroy(this);
        } catch (...) {
            Backend::HandleException();
        }
    }
    Screen->RemoveForm(this);
    // A main form that goes away leaves the application without one, which ends Run's loop.
    if (Application->MainForm() == this) Application->SetMainForm(nullptr);
}

// Marks the form as fully built, which lets the destructor call OnDestroy; exceptions from
// OnCreate are not caught here.
void TCustomForm::AfterConstruction() {
    created_ = true;
    if (OnCreate) OnCreate(this);
}

// A form is always a top-level window whatever the inherited parameters say; a stay-on-top form
// also asks for the topmost style.
void TCustomForm::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    p.Style &= ~DWORD(WS_CHILD);
    if (formStyle_ == fsStayOnTop) p.ExStyle |= WS_EX_TOPMOST;
}

// Changing a window flag hides a shown Qt widget, so a visible form is shown again afterwards.
void TCustomForm::SetFormStyle(TFormStyle s) {
    if (s == formStyle_) return;
    formStyle_ = s;
    if (widget_) {
        bool vis = widget_->isVisible();
        widget_->setWindowFlag(Qt::WindowStaysOnTopHint, s == fsStayOnTop);
        if (vis) widget_->show();
    }
}

// SetVisible(true) shows the widget through CM_VISIBLECHANGED; a form that was already visible is
// only raised.
void TCustomForm::Show() {
    SetVisible(true);
    if (widget_ && widget_->isHidden() == false) {
        widget_->raise();
    }
}

void TCustomForm::DoShow() {
    if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
    if (OnHide) OnHide(this);
}

void TCustomForm::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // Showing runs in this order: handle, OnShow, centring, title and frame, show, list order and
    // active form, repaint, focus, OnActivate; OnShow therefore runs before the window is placed
    // or visible.
    case CM_VISIBLECHANGED:
        if (Visible()) {
            HandleNeeded();
            DoShow();
            // All four centring positions centre on the work area; e.g. a 320x240 form on a
            // 1920x1040 work area at (0,0) goes to (800, 400).
            if (position_ == poScreenCenter || position_ == poDesktopCenter || position_ == poMainFormCenter ||
                position_ == poOwnerFormCenter) {
                TRect wa = Screen->WorkAreaRect();
                SetBounds(wa.Left + (wa.Width() - Width()) / 2, wa.Top + (wa.Height() - Height()) / 2, Width(),
                          Height());
            }
            widget_->setWindowTitle(FromGbk(Text()));
            ApplyWindowFrame();
            if (windowState_ == wsMaximized)
                ShowMaximised(this);
            else
                widget_->show();
            Screen->BringFormToTop(this);
            Screen->SetActiveForm(this);
            InvalidateFrame();
            InvalidateClient(nullptr, true);
            // With no active control set, the control FindNextControl finds from the start becomes
            // the active one.
            if (!activeControl_) {
                if (TWinControl* c = FindNextControl(nullptr, true, true, false)) activeControl_ = c;
            }
            if (activeControl_ && activeControl_->CanFocus()) Backend::SetFocused(activeControl_);
            if (OnActivate) OnActivate(this);
        } else {
            // On hiding, OnHide runs after the widget is hidden, and the screen forgets this form
            // as active.
            widget_->hide();
            DoHide();
            if (Screen->ActiveForm() == this) Screen->SetActiveForm(nullptr);
        }
        return;
    case CM_TEXTCHANGED:
        if (widget_) widget_->setWindowTitle(FromGbk(Text()));
        return;
    case CM_DIALOGKEY:
        // Tab moves the focus; the controls see the key first.
        if (m.WParam == VK_TAB && !(m.LParam & ssAlt) && !(m.LParam & ssCtrl)) {
            // Shift reverses the direction; Result 1 marks the key as taken, so it goes no
            // further.
            SelectNext(Backend::Focused(), !(m.LParam & ssShift), true);
            m.Result = 1;
            return;
        }
        // Other dialog keys go on to TWinControl.
        break;
    default: break;
    }
    TWinControl::Dispatch(m);
}

// Rebuilds the Qt flags from border style, border icons and form style each time. The minimise and
// maximise buttons need the system menu icon; dialogs get no minimise button and fixed frames no
// maximise button. A frame that cannot be resized is fixed at the current size, at least 1x1.
void TCustomForm::ApplyWindowFrame() {
    bool sizeable = formBorder_ == bsSizeable || formBorder_ == bsSizeToolWin;
    Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (formBorder_ == bsNone) f = Qt::Window | Qt::FramelessWindowHint;
    if (formBorder_ == bsToolWindow || formBorder_ == bsSizeToolWin) f |= Qt::Tool;
    if (borderIcons_ & biSystemMenu) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if ((borderIcons_ & biSystemMenu) && (borderIcons_ & biMinimize) && formBorder_ != bsDialog)
        f |= Qt::WindowMinimizeButtonHint;
    if ((borderIcons_ & biSystemMenu) && (borderIcons_ & biMaximize) && sizeable) f |= Qt::WindowMaximizeButtonHint;
    if (formStyle_ == fsStayOnTop) f |= Qt::WindowStaysOnTopHint;
    // Setting flags hides the widget, so they are set only when they change.
    if (widget_->windowFlags() != f) widget_->setWindowFlags(f);
    if (sizeable) {
        widget_->setMinimumSize(0, 0);
        widget_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        // Minimum equal to maximum is how BoundsChanged recognises a fixed frame.
        widget_->setFixedSize(std::max(Width(), 1), std::max(Height(), 1));
    }
}

void TCustomForm::BoundsChanged(bool moved, bool sized) {
    // A fixed frame follows sizes set by the program.
    if (sized && widget_ && widget_->minimumSize() == widget_->maximumSize())
        widget_->setFixedSize(std::max(Width(), 1), std::max(Height(), 1));
    TWinControl::BoundsChanged(moved, sized);
}

// The form paints only through OnPaint; the device context is not used.
void TCustomForm::PaintWindow(HDC) {
    if (OnPaint) OnPaint(this);
}

// Focus moves at once only on a visible form; otherwise the control waits for the show, where
// CM_VISIBLECHANGED focuses it.
void TCustomForm::SetActiveControl(TWinControl* c) {
    if (c == activeControl_) return;
    activeControl_ = c;
    if (c && Visible() && c->CanFocus()) Backend::SetFocused(c);
}

void TCustomForm::FocusControl(TWinControl* c) { SetActiveControl(c); }

// Unlike SetActiveControl this moves no focus: it records the control and tells the form with
// CM_FOCUSCHANGED.
void TCustomForm::SetFocusedControl(TWinControl* c) {
    activeControl_ = c;
    Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(c));
}

// The state is always stored; on a later show only wsMaximized is honoured, and any other state
// shows the form normally.
void TCustomForm::SetWindowState(TWindowState s) {
    windowState_ = s;
    if (!widget_ || !Visible()) return;
    if (s == wsMaximized)
        ShowMaximised(this);
    else if (s == wsMinimized)
        widget_->showMinimized();
    else
        widget_->showNormal();
}

bool TCustomForm::Active() const { return Screen->ActiveForm() == this; }

// True unless OnCloseQuery clears the flag.
bool TCustomForm::CloseQuery() {
    bool can = true;
    if (OnCloseQuery) OnCloseQuery(this, can);
    return can;
}

void TCustomForm::DoClose(TCloseAction& action) {
    if (OnClose) OnClose(this, action);
}

// On a modal form Close only sets mrCancel, and ShowModal's loop asks CloseQuery and OnClose.
// Otherwise the action starts as caHide, OnClose may change it, and closing the main form ends the
// application for any action but caNone.
void TCustomForm::Close() {
    if (modal_) {
        modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) return;
    if (Application->MainForm() == this) {
        Application->Terminate();
        Hide();
    } else if (action == caHide || action == caMinimize) {
        Hide();
    } else if (action == caFree) {
        Hide();
        // Freed later, when no handler of this form is running any more.
        TCustomForm* self = this;
        // Deleting now would free the form under the handler that called Close; the zero-time
        // timer runs once control is back in the event loop, and Alive skips a form already freed
        // by then.
        QTimer::singleShot(0, [self] {
            if (Backend::Alive(self)) delete self;
        });
    }
}

// Runs a nested loop until a result is set and the close is allowed, or the application
// terminates; focus then returns to the control that had it before, if that control still lives
// and can take it.
int TCustomForm::ShowModal() {
    if (modal_ || Visible()) throw EInvalidOperation("Cannot make a visible window modal");
    // Set before Show, so a Close during OnShow or OnActivate only sets the result.
    modal_ = true;
    modalResult_ = mrNone;
    if (widget_) widget_->setWindowModality(Qt::ApplicationModal);
    TWinControl* previous = Backend::Focused();
    Show();
    if (g_modalHook) {
        try {
            g_modalHook(this);
        } catch (...) {
            Backend::HandleException();
        }
    }
    for (;;) {
        if (modalResult_ != mrNone) {
            // A close request may still be refused.
            modal_ = false;
            bool can = CloseQuery();
            TCloseAction action = caHide;
            if (can) DoClose(action);
            modal_ = true;
            if (can && action != caNone) break;
            // A refused close clears the result, and the loop waits for the next one.
            modalResult_ = mrNone;
        }
        // Terminate also ends the loop, returning whatever result is set, mrNone when none is.
        if (Application->Terminated()) break;
        Application->HandleMessage();
    }
    int result = modalResult_;
    Hide();
    if (widget_) widget_->setWindowModality(Qt::NonModal);
    modal_ = false;
    if (previous && Backend::Alive(previous) && previous->CanFocus()) Backend::SetFocused(previous);
    return result;
}

// ---------------------------------------------------------------- application
TApplication::TApplication(TComponent* owner) : TComponent(owner) {}
TApplication::~TApplication() = default;

// Does nothing once an application instance exists, so every caller can call it. argc and argv are
// static because QApplication keeps references to them for its whole life.
void TApplication::Initialize() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "quillmark";
    static char* argv[] = {name, nullptr};
    // Never deleted: the instance lives until program end.
    new QApplication(argc, argv);
    // The backend took the C locale from the environment; number text must not follow it.
    std::setlocale(LC_NUMERIC, "C");
    // Hiding the last form must not quit; the loops end through Terminate or the loss of the main
    // form.
    QApplication::setQuitOnLastWindowClosed(false);
    // The library's own texts (the file dialog's columns, menus and tips) in the program's language, where the
    // system has them; the texts the program sets itself are Chinese in any case.
    const QLocale chineseLocale(QLocale::Chinese, QLocale::China);
    // Static, so the installed translator outlives this call.
    static QTranslator chinese;
    if (chinese.load(chineseLocale, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&chinese);
    // What the library words by the default locale (the names of file types) too. The C locale stays as it is.
    QLocale::setDefault(chineseLocale);
}

void EnsureGuiApplication() {
    if (!QCoreApplication::instance()) Application->Initialize();
}

// Shows the main form and pumps events until Terminate, or until the main form's destructor clears
// mainForm_.
void TApplication::Run() {
    Initialize();
    if (mainForm_) mainForm_->Show();
    while (!terminated_ && mainForm_) HandleMessage();
}

// Handles what is pending without waiting, then flushes paints; ClearUpperVectorHalves runs after
// each pass.
void TApplication::ProcessMessages() {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    Backend::FlushPaints();
    ClearUpperVectorHalves();
}

void TApplication::HandleMessage() {
    if (!QCoreApplication::instance()) return;
    // Sleeps in the event wait until input, a posted message or a timer arrives. With a time limit the backend
    // ignores the wait and returns at once, and the loop would keep a core busy.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    Backend::FlushPaints();
    // Exceptions from OnIdle go through HandleException, so the loop keeps running.
    if (OnIdle) {
        bool done = true;
        try {
            OnIdle(this, done);
        } catch (...) {
            HandleException(this);
        }
    }
}

void TApplication::Terminate() { terminated_ = true; }

// Meant to be called inside a catch block: outside one there is no current exception and it
// returns. EAbort is swallowed silently, a standard exception goes to OnException or a message
// box, and anything else is reported as "Unknown exception".
void TApplication::HandleException(TObject* sender) {
    std::exception_ptr p = std::current_exception();
    if (!p) return;
    try {
        std::rethrow_exception(p);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        if (OnException)
            OnException(sender, e);
        else
            ShowException(e);
    } catch (...) {
        Exception e("Unknown exception");
        if (OnException)
            OnException(sender, e);
        else
            ShowException(e);
    }
}

void TApplication::ShowException(const std::exception& e) {
    std::string msg = e.what();
    // A sentence gets its full stop, unless it already ends in a mark of its own ("！", "。", ")" ...).
    if (!msg.empty() && !FromGbk(msg).back().isPunct()) msg += ".";
    MessageBox(msg, title_, MB_OK | MB_ICONSTOP);
}

// The main form is the owner passed to the box.
int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
    return ::MessageBox(mainForm_, text, caption, flags);
}

namespace {
// Offers m to c and, depth first, to its visible children; true once one took it.
bool OfferToVisible(TControl* c, TMessage& m) {
    if (!c->Visible()) return false;
    c->WndProc(m);
    // A nonzero Result marks the message as taken, and no child is asked after that; a hidden
    // control hides all below it from the offer.
    if (m.Result != 0) return true;
    if (auto* w = dynamic_cast<TWinControl*>(c))
        for (int i = 0; i < w->ControlCount(); ++i)
            if (OfferToVisible(w->Controls(i), m)) return true;
    return false;
}
}  // namespace

// An unchanged hint does nothing; an OnHint handler replaces the default delivery below.
void TApplication::SetHint(const std::string& h) {
    if (h == hint_) return;
    hint_ = h;
    if (OnHint) {
        OnHint(this);
        return;
    }
    // Without a handler the hint goes to the first control that shows hints (a status pane with AutoHint):
    // the active form's, then the other showing forms', top first.
    TMessage m{CM_HINTACTION, 0, reinterpret_cast<LPARAM>(&hint_), 0};
    std::vector<TCustomForm*> order;
    if (Screen->ActiveForm()) order.push_back(Screen->ActiveForm());
    // From the back of the list forward, that is top first.
    for (int i = Screen->FormCount() - 1; i >= 0; --i)
        if (Screen->Forms(i) != Screen->ActiveForm()) order.push_back(Screen->Forms(i));
    for (TCustomForm* f : order)
        if (f->Showing() && OfferToVisible(f, m)) return;
}

// Counts every cancel even without a display; the tooltip is hidden only on a platform other than
// offscreen.
void TApplication::CancelHint() {
    ++hintCancels_;
    if (QCoreApplication::instance() && QGuiApplication::platformName() != QLatin1String("offscreen"))
        QToolTip::hideText();
}

// The text before the first '|', or all of it when there is none; e.g. "Open|Open a file" gives
// "Open".
std::string GetShortHint(const std::string& hint) {
    size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(0, bar);
}
// The text after the first '|', or all of it when there is none; e.g. "a|b|c" gives "b|c".
std::string GetLongHint(const std::string& hint) {
    size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

void SetMessageBoxHook(TMessageBoxHook hook) { g_boxHook = std::move(hook); }
void SetModalHook(TModalHook hook) { g_modalHook = std::move(hook); }

namespace {

constexpr int kMessageBoxLines = 25;

// Widest text line of a message box: the box stays within about two thirds of the screen, and within
// the width beyond which the backend's box wraps anywhere by itself. The icon and margins take the rest.
int MessageTextWidth() {
    const int sw = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry().width()
                                                     : 1024;
    const int hardLimit = sw > 1024 ? std::min(sw - 480, 1000) : sw;
    return std::max(120, std::min(sw * 2 / 3, hardLimit) - 80);
}

struct FittedText {
    std::string text;  // the text with only the lines the box shows (what the box hook sees)
    QString shown;     // the same broken into the lines of the box
    int width = 0;     // widest line when the text was broken into lines here, else 0
};

// A text too wide for the box is broken into lines (at word boundaries where it can be), and a text of
// more than kMessageBoxLines lines ends with "……"; any other text is shown as it is.
FittedText FitMessageText(const std::string& text) {
    EnsureGuiApplication();
    const QString s = FromGbk(text);
    const QFont font = QApplication::font("QMessageBox");
    const int maxWidth = MessageTextWidth();
    // No character is narrower than a pixel: more than this never shows in the lines there are.
    const qsizetype maxChars = qsizetype(kMessageBoxLines) * maxWidth;
    QStringList lines, logicalKept;  // the box's lines; the text's lines as far as they show
    int widest = 0;
    bool broken = false, cut = false;
    QString all = s;
    // Each kind of line end (CRLF, lone CR, LF) counts as one break.
    all.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (QString logical : all.split(QLatin1Char('\n'))) {
        if (lines.size() == kMessageBoxLines) {
            cut = true;
            break;
        }
        if (logical.size() > maxChars) {
            logical.truncate(maxChars);
            cut = true;
        }
        QTextLayout layout(logical, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QString kept;
        int n = 0;
        // Each layout line gets the full width, and the loop stops once the box holds
        // kMessageBoxLines lines in all.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++n) {
            if (lines.size() == kMessageBoxLines) {
                cut = true;
                break;
            }
            line.setLineWidth(maxWidth);
            lines << logical.mid(line.textStart(), line.textLength());
            kept += lines.back();
            widest = std::max(widest, int(std::ceil(line.naturalTextWidth())));
        }
        layout.endLayout();
        // An empty text line still takes one line of the box.
        if (n == 0 && lines.size() < kMessageBoxLines) lines << QString();
        logicalKept << kept;
        broken = broken || n > 1;
    }
    // Nothing broken or cut: the text goes as given, and width 0 tells NewMessageBox to leave the
    // label's width to the box.
    if (!broken && !cut) return {text, s, 0};
    // The last box line is replaced by the two-character mark; as many characters as that line had
    // are chopped from the last kept text line, which is dropped when that empties it.
    if (cut) {
        // The last line that shows gives way to the mark of the rest.
        const QString more(2, QChar(0x2026));  // "……"
        const qsizetype last = lines.back().size();
        lines.back() = more;
        QString& tail = logicalKept.back();
        tail.chop(std::min(last, tail.size()));
        if (tail.isEmpty()) logicalKept.removeLast();
        logicalKept << more;
    }
    // Only a cut text is rebuilt for the hook, with CRLF between its lines; a text that was only
    // broken reaches the hook unchanged.
    return {cut ? ToGbk(logicalKept.join(QLatin1String("\r\n"))) : text, lines.join(QLatin1Char('\n')), widest};
}

}  // namespace

namespace Backend {
// The active form when it shows, else the showing form nearest the top of the list; nullptr when
// no form shows.
TCustomForm* DialogOwner() {
    if (TCustomForm* a = Screen->ActiveForm(); a && a->Showing()) return a;
    for (int i = Screen->FormCount() - 1; i >= 0; --i)
        if (Screen->Forms(i)->Showing()) return Screen->Forms(i);
    return nullptr;
}

void OwnDialog(QWidget* dialog) {
    TCustomForm* owner = DialogOwner();
    bool onTop = false;
    for (int i = 0; i < Screen->FormCount(); ++i)
        onTop = onTop || (Screen->Forms(i)->Showing() && Screen->Forms(i)->FormStyle() == fsStayOnTop);
    // A transient of the form in use, so that the window manager keeps it above that form and centres it there;
    // above the forms that stay on top as well, or one of them would hide it.
    Qt::WindowFlags f = dialog->windowFlags() | Qt::Dialog;
    if (onTop) f |= Qt::WindowStaysOnTopHint;
    // Parenting with window flags keeps the dialog a separate window; with no owner it stays
    // top-level.
    dialog->setParent(owner && owner->Widget() ? owner->Widget() : nullptr, f);
}

// exec runs a nested loop in which the dialog may be deleted, for example with its owner; the
// QPointer sees that, and freed tells the caller not to delete it again.
int RunOwnedDialog(QDialog* dialog, bool& freed) {
    QPointer<QDialog> alive(dialog);
    QPointer<QWidget> owner(dialog->parentWidget());
    const int answer = dialog->exec();
    freed = !alive;
    // The owner takes the keyboard back: without a window manager it would go to the window under the mouse.
    if (owner && owner->isVisible()) owner->activateWindow();
    return answer;
}

// The caller owns the returned box; text, icon, buttons and their captions are all set before it
// is returned.
std::unique_ptr<QMessageBox> NewMessageBox(const std::string& text, const std::string& caption, UINT flags) {
    const FittedText fitted = FitMessageText(text);
    auto box = std::make_unique<QMessageBox>();
    OwnDialog(box.get());
    box->setWindowTitle(FromGbk(caption));
    // The text is the program's or a file's, never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(fitted.shown);
    // Lines broken here keep their width: the box would otherwise break them again, narrower.
    if (fitted.width > 0)
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            label->setMinimumWidth(fitted.width + 1);
    // Any icon value other than these four gives no icon.
    UINT icon = flags & 0xF0;
    box->setIcon(icon == MB_ICONSTOP         ? QMessageBox::Critical
                 : icon == MB_ICONQUESTION   ? QMessageBox::Question
                 : icon == MB_ICONWARNING    ? QMessageBox::Warning
                 : icon == MB_ICONINFORMATION ? QMessageBox::Information
                                              : QMessageBox::NoIcon);
    // Any other button code, MB_OK included, gives OK alone.
    const UINT buttons = flags & 0xF;
    QMessageBox::StandardButtons b = QMessageBox::Ok;
    if (buttons == MB_OKCANCEL) b = QMessageBox::Ok | QMessageBox::Cancel;
    if (buttons == MB_YESNO) b = QMessageBox::Yes | QMessageBox::No;
    if (buttons == MB_YESNOCANCEL) b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    box->setStandardButtons(b);
    // The buttons speak the program's language whatever the desktop's is.
    const std::pair<QMessageBox::StandardButton, const char*> captions[] = {
        {QMessageBox::Ok, "确定"}, {QMessageBox::Cancel, "取消"}, {QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}};
    for (const auto& [which, caption] : captions)
        if (QAbstractButton* button = box->button(which)) button->setText(FromGbk(caption));
    return box;
}
}  // namespace Backend

// With a hook set, nothing is shown and the hook gets the text cut to what a box would show.
int MessageBox(HWND, const std::string& text, const std::string& caption, UINT flags) {
    if (g_boxHook) return g_boxHook(FitMessageText(text).text, caption, flags);
    Application->Initialize();
    UINT buttons = flags & 0xF;
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // Nobody can answer: the box gives the answer that changes nothing.
        return buttons == MB_YESNO ? IDNO : buttons == MB_OKCANCEL || buttons == MB_YESNOCANCEL ? IDCANCEL : IDOK;
    }
    std::unique_ptr<QMessageBox> box = Backend::NewMessageBox(text, caption, flags);
    bool freed = false;
    const int answer = Backend::RunOwnedDialog(box.get(), freed);
    // The box was deleted during exec, so the unique_ptr lets go of it instead of deleting it a
    // second time.
    if (freed) (void)box.release();
    switch (answer) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    // A box closed any other way counts as Cancel.
    default: return IDCANCEL;
    }
}

namespace {
int g_beeps = 0;
}
// No sound here: the count lets tests see that a refusal was signalled.
void MessageBeep(UINT) { ++g_beeps; }
int MessageBeepCount() { return g_beeps; }

// ---- monitors ----

namespace {
// Empty without a GUI application, so the monitor queries find no monitor rather than read a
// screen list that is not there.
QList<QScreen*> Screens() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::screens() : QList<QScreen*>();
}

// Monitors are numbered from 1 in the order of the screen list, 0 meaning none. For the nearest
// screen, e.g. a rectangle spanning x 2000..2010 beside a screen spanning 0..1920 is at dx = 80;
// ties keep the earlier screen.
HMONITOR Fallback(const QList<QScreen*>& screens, DWORD flags, const TRect& r) {
    if (screens.isEmpty() || flags == MONITOR_DEFAULTTONULL) return 0;
    // indexOf gives -1 when the primary screen is not in the list, which makes the result 0.
    if (flags == MONITOR_DEFAULTTOPRIMARY) return screens.indexOf(QGuiApplication::primaryScreen()) + 1;
    // Nearest: the least distance from the rectangle to a screen.
    int64_t best = INT64_MAX;
    HMONITOR m = 0;
    for (int i = 0; i < screens.size(); ++i) {
        TRect g = FromQRect(screens[i]->geometry());
        int64_t dx = std::max({0, g.Left - r.Right, r.Left - g.Right}), dy = std::max({0, g.Top - r.Bottom, r.Top - g.Bottom});
        if (dx * dx + dy * dy < best) best = dx * dx + dy * dy, m = i + 1;
    }
    return m;
}
}  // namespace

// The first screen whose geometry contains the point; otherwise the fallback, given a 1x1
// rectangle at the point.
HMONITOR MonitorFromPoint(const TPoint& p, DWORD flags) {
    const QList<QScreen*> screens = Screens();
    for (int i = 0; i < screens.size(); ++i)
        if (FromQRect(screens[i]->geometry()).Contains(p)) return i + 1;
    return Fallback(screens, flags, TRect(p.X, p.Y, p.X + 1, p.Y + 1));
}

HMONITOR MonitorFromWindow(HWND wnd, DWORD flags) {
    const QList<QScreen*> screens = Screens();
    // A null window gets 0 with MONITOR_DEFAULTTONULL, and the primary screen for any other flag.
    if (!wnd) return Fallback(screens, flags == MONITOR_DEFAULTTONULL ? flags : MONITOR_DEFAULTTOPRIMARY, TRect());
    TPoint o = wnd->ClientToScreen(TPoint(0, 0));
    TRect r(o.X, o.Y, o.X + wnd->Width(), o.Y + wnd->Height());
    int64_t best = 0;
    HMONITOR m = 0;
    for (int i = 0; i < screens.size(); ++i) {
        TRect g = FromQRect(screens[i]->geometry());
        // The screen with the largest overlap with the window's client area wins, ties keeping the
        // earlier one; e.g. a window spanning x 1900..2000 over screens spanning 0..1920 and
        // 1920..3840 overlaps them by 20 and 80, so the second is chosen.
        int64_t w = std::min(g.Right, r.Right) - std::max(g.Left, r.Left);
        int64_t h = std::min(g.Bottom, r.Bottom) - std::max(g.Top, r.Top);
        if (w > 0 && h > 0 && w * h > best) best = w * h, m = i + 1;
    }
    return m ? m : Fallback(screens, flags, r);
}

BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO& info) {
    const QList<QScreen*> screens = Screens();
    // Returns 0 when cbSize differs from the value checked here or the number is outside 1..count,
    // the range the functions above hand out.
    if (info.cbSize != 40 || monitor < 1 || monitor > screens.size()) return 0;
    QScreen* s = screens[int(monitor - 1)];
    info.rcMonitor = FromQRect(s->geometry());
    info.rcWork = FromQRect(s->availableGeometry());
    info.dwFlags = s == QGuiApplication::primaryScreen() ? DWORD(MONITORINFOF_PRIMARY) : 0u;
    return 1;
}
