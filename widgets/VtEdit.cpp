/*
 * Implements the library's edit controls: number-text rules shared by the number edits, a framed
 * edit that paints its own non-client frame and optional drop-down button, and a numeric edit.
 * Window messages enter through Dispatch: focus and mouse messages set the hot state, which
 * repaints the frame or the button strip and recolours the control. WM_NCCALCSIZE narrows the
 * client area to make room for the button, and WM_NCPAINT draws the frame and button. The numeric
 * edit parses its text with NumericTextToValue and range-checks it through CheckValue when focus
 * leaves. It then rewrites the text through the display format, and a refused value posts a
 * private message that takes the focus back.
 */
#include "widgets/VtEdit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/rtl/FloatFormat.h"
#include "platform/ui/Themes.h"

namespace {
// Posted by a numeric edit whose range handler refused the value: the focus comes back.
constexpr UINT CM_REFOCUS = CM_BASE + 1010;
}  // namespace

// ---- text rules ----

long double NumericTextToValue(const std::string& text) {
    // Empty text never reaches the parsers.
    if (text.empty()) return 0;
    // A "-" or "(" anywhere marks the value negative, so the negative display form round-trips:
    // with separator '.', "(1,234)" keeps digits "1234" and becomes "-1234".
    bool negative = text.find_first_of("-(") != std::string::npos;
    char sep = GetDecimalSeparator();
    std::string digits;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == sep) digits += c;
    if (digits.empty()) return 0;
    if (negative) digits.insert(0, 1, '-');
    // StrToFloat reads the digits at double precision first; ExtendedFromText then reads them
    // again for the extra precision and falls back to that double.
    return ExtendedFromText(digits, StrToFloat(digits));
}

long double ExtendedFromText(const std::string& text, double parsed) {
    std::string t = Trim(text);
    const char sep = GetDecimalSeparator();
    for (char& c : t)
        if (c == sep) c = '.';
    const char* b = t.data();
    // from_chars does not accept a leading '+', so it is stepped over.
    if (*b == '+') ++b;
    long double v;
    // General format accepts both fixed and scientific notation; an error such as no number or out
    // of range returns the double read instead.
    const auto r = std::from_chars(b, t.data() + t.size(), v, std::chars_format::general);
    return r.ec == std::errc() ? v : parsed;
}

int RoundToInt32(long double v) {
    // NaN compares false against both bounds, so it has to be caught before the clamps.
    if (std::isnan(v)) return 0;
    // Values beyond the 32-bit range are clamped rather than converted, for example 3e9 gives
    // INT_MAX.
    if (v >= 2147483647.0L) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0L) return std::numeric_limits<int>::min();
    // Under the default rounding mode nearbyintl rounds halves to even: 2.5 gives 2 and 3.5 gives
    // 4.
    return int(std::nearbyintl(v));
}

bool IsNumberKey(const TCustomEdit* e, char key, bool integersOnly, bool signSelectionRule) {
    auto k = uint8_t(key);
    char sep = GetDecimalSeparator();
    // Control characters such as Backspace and the clipboard shortcuts pass; only Enter (13) is
    // refused.
    if (k < 32) return k != 13;
    bool inSet = (key >= '0' && key <= '9') || key == '+' || key == '-' || (key == sep && !integersOnly);
    if (!inSet) return false;
    std::string text = e->Text(), sel = e->SelText();
    if (key == sep) {
        bool textHas = text.find(sep) != std::string::npos;
        // With no selection, a separator is allowed only if the text has none. With a selection,
        // it is also allowed when the selection holds the existing one: text "1.5" with ".5"
        // selected accepts '.'.
        return sel.empty() ? !textHas : (!textHas || sel.find(sep) != std::string::npos);
    }
    if (key == '+' || key == '-') {
        bool hasSign = text.find_first_of("+-") != std::string::npos;
        // A sign may be typed at the very start when there is no selection and no sign yet.
        if (e->SelStart() == 0 && sel.empty() && !hasSign) return true;
        // Replacing the whole text always accepts a sign.
        if (!text.empty() && sel == text) return true;
        // With the numeric edit's rule, "-12" with "-1" selected from 0 accepts "+", because the
        // selected sign is replaced.
        return signSelectionRule && e->SelStart() == 0 && !sel.empty() &&
               sel.find_first_of("+-") != std::string::npos;
    }
    // Nothing may be typed in front of a sign.
    return !(e->SelStart() == 0 && sel.empty() && !text.empty() && (text[0] == '+' || text[0] == '-'));
}

// ---- TVtCustomEdit ----

const TClassInfo& TVtCustomEdit::StaticClass() {
    // The class info is built once, on the first call.
    static TClassInfo ci = [] {
        using C = TVtCustomEdit;
        TClassInfo c{"TVtCustomEdit", &TCustomMaskEdit::StaticClass(), {}, {}, {}};
        c.props = ColorAndFrameProps<C>();
        c.props.insert(c.props.end(),
                       {RefProp<C, TVtFrameController>("FrameController", &C::FrameController, &C::SetFrameController),
                        BoolProp<C>("TabOnEnter", &C::TabOnEnter, &C::SetTabOnEnter, 0),
                        EventProp("OnMouseEnter", &C::OnMouseEnter), EventProp("OnMouseLeave", &C::OnMouseLeave)});
        return c;
    }();
    return ci;
}

TVtCustomEdit::TVtCustomEdit(TComponent* owner) : TCustomMaskEdit(owner) {
    // csCaptureMouse keeps mouse messages coming to the edit while a button is held down.
    SetControlStyle((ControlStyle() | csCaptureMouse) & ~uint32_t(csSetCaption));
}

TVtCustomEdit::~TVtCustomEdit() {
    // Unregistering keeps the controller from holding a pointer to a destroyed control.
    if (frameController_) frameController_->RemoveControl(this);
}

bool TVtCustomEdit::UseThemes() const {
    return framingPreference_ == fpXPThemes && ThemeServices()->ThemesEnabled();
}

void TVtCustomEdit::UpdateColors() {
    // During loading the colours are still being streamed in; Loaded calls this again afterwards.
    if (IsLoading()) return;
    // The flag tells CM_COLORCHANGED that this colour change is the edit's own, so the focus or
    // disabled colour is not taken as the new normal colour.
    updatingColors_ = true;
    SetColor(!Enabled() ? disabledColor_ : focused_ ? focusColor_ : normalColor_);
    updatingColors_ = false;
}

void TVtCustomEdit::RepaintFrame() {
    // Without a window there is no frame to invalidate; it is painted by WM_NCPAINT once the
    // window exists.
    if (HandleAllocated()) InvalidateFrame();
}

void TVtCustomEdit::SetFocusColor(TColor c) {
    if (c == focusColor_) return;
    focusColor_ = c;
    // The control is recoloured only when it currently shows the changed colour.
    if (focused_) UpdateColors();
}

void TVtCustomEdit::SetDisabledColor(TColor c) {
    if (c == disabledColor_) return;
    disabledColor_ = c;
    if (!Enabled()) UpdateColors();
}

template <class T>
static bool Store(T& field, T value) {
    if (field == value) return false;
    field = value;
    return true;
}

void TVtCustomEdit::FrameVisibleChanged() {
    if (frameVisible_) SetCtl3D(true);
    // Recreating the window makes it measure its border and non-client area again for the new
    // frame setting.
    RecreateWnd();
    RepaintFrame();
}

void TVtCustomEdit::SetFrameController(TVtFrameController* c) { LinkFrameController(this, frameController_, c); }

void TVtCustomEdit::Notification(TComponent* c, TOperation op) {
    TCustomMaskEdit::Notification(c, op);
    // The controller is being destroyed: forgetting it keeps the destructor from calling
    // RemoveControl on it.
    if (op == opRemove && c == frameController_) frameController_ = nullptr;
}

void TVtCustomEdit::Loaded() {
    TCustomMaskEdit::Loaded();
    UpdateColors();
    // After loading, the edit starts unfocused and in its state colour.
    SetHotState(0, false);
}

void TVtCustomEdit::SetHotState(int kind, bool on) {
    if (kind == 0)
        focused_ = on;
    else
        mouseOver_ = on;
    // A hot-tracked frame changes style with hotness, so the whole frame is repainted.
    if (frameHotTrack_) {
        RepaintFrame();
    } else if (showButton_ && (flatButtons_ || UseThemes()) && buttonState_ != 2 && HandleAllocated()) {
        // Only the button changes its look: its strip and the frame's edge beside it.
        int w = GetSystemMetrics(SM_CXVSCROLL) + 2;
        TRect strip = UseRightToLeftAlignment() ? TRect(0, 0, w, Height()) : TRect(Width() - w, 0, Width(), Height());
        InvalidateFrame(&strip);
    }
    // Every hot change recolours, because the focus colour depends on focused_.
    UpdateColors();
}

void TVtCustomEdit::ColorEmbeddedButtons(TVtButtonHolder* buttons) {
    buttons->SetEnabled(Enabled());
    if (!flatButtons_) return;
    if (UseThemes()) {
        // With a theme, flat buttons are drawn flat only while the edit is neither hot nor
        // focused.
        buttons->SetFlat(!Hot());
        buttons->SetButtonColor(Color());
    } else {
        buttons->SetButtonColor(Hot() ? flatButtonColor_ : Color());
    }
}

void TVtCustomEdit::PaintFrame() {
    if (!HandleAllocated()) return;
    TCanvas* c = WindowCanvas();
    if (frameVisible_ && !UseThemes()) {
        bool hot = frameHotTrack_ && Hot();
        // Without a theme the frame is drawn over the default non-client painting. Its width is
        // reduced by FrameRightInset and kept at least 0.
        DrawControlFrame(c, std::max(Width() - FrameRightInset(), 0), Height(), hot ? frameHotStyle_ : frameStyle_,
                         Color(), hot ? frameHotColor_ : frameColor_, frameSides_, false);
    }
    // The button is painted with or without a theme.
    if (showButton_) PaintButton(c, ButtonRect());
}

void TVtCustomEdit::KeyPress(char& key) {
    TCustomMaskEdit::KeyPress(key);
    if (key == 13 && tabOnEnter_) {
        key = 0;
        // Enter is swallowed and a Tab key-down is posted, so focus moves as if Tab were pressed
        // once the current message is done.
        PostMessage(this, WM_KEYDOWN, VK_TAB, 0);
    }
}

void TVtCustomEdit::ValidateError() {
    std::string message;
    if (OnValidateError) OnValidateError(this, message);
    // An empty message leaves the masked edit's own error in place.
    if (message.empty()) return TCustomMaskEdit::ValidateError();
    MessageBeep(0);
    throw EDBEditError(message);
}

// ---- drop-down button of descendants ----

int TVtCustomEdit::ButtonWidth() const { return GetSystemMetrics(SM_CXVSCROLL) - (UseThemes() ? 1 : 0); }

TRect TVtCustomEdit::ButtonRect() const {
    // The button lies just outside the client rectangle, in the strip WM_NCCALCSIZE removed:
    // client right 80 and width 17 give x 80 to 97.
    TRect c = WindowClientRect();
    if (UseRightToLeftAlignment()) return TRect(c.Left - ButtonWidth(), c.Top, c.Left, c.Bottom);
    return TRect(c.Right, c.Top, c.Right + ButtonWidth(), c.Bottom);
}

void TVtCustomEdit::SetShowButton(bool s) {
    if (!Store(showButton_, s)) return;
    // Only a new window runs WM_NCCALCSIZE again, which adds or removes the button strip.
    RecreateWnd();
    RepaintFrame();
}
void TVtCustomEdit::SetFlatButtons(bool f) {
    if (Store(flatButtons_, f)) RepaintFrame();
}
void TVtCustomEdit::SetFlatButtonColor(TColor c) {
    if (Store(flatButtonColor_, c)) RepaintFrame();
}
void TVtCustomEdit::SetButtonState(int s) {
    if (Store(buttonState_, s)) {
        RepaintFrame();
        // Update paints at once, so the new button look shows before any blocking handler runs.
        Update();
    }
}

void TVtCustomEdit::DropDown() {
    // Re-entry guard: a second click or Alt+Down while a drop-down is open does nothing.
    if (dropping_) return;
    dropping_ = true;
    SetMouseCapture(true);
    SetButtonState(2);
    try {
        if (OnDropDown) OnDropDown(this);
        // OnCloseUp fires as soon as OnDropDown returns, so any drop-down shown has to finish
        // inside that handler.
        if (OnCloseUp) OnCloseUp(this);
    } catch (...) {
        SetButtonState(0);
        SetMouseCapture(false);
        dropping_ = false;
        throw;
    }
    SetButtonState(0);
    SetMouseCapture(false);
    dropping_ = false;
}

void TVtCustomEdit::PaintButton(TCanvas* c, TRect r) {
    bool pressed = buttonState_ == 2, hot = Hot();
    if (UseThemes()) {
        // A themed flat button at rest is a plain fill in the edit colour with arrow style 1.
        if (flatButtons_ && !hot) {
            c->Brush()->SetColor(Color());
            c->FillRect(r);
            DrawDropDownArrow(c, r, 1, false, Enabled());
            return;
        }
        // Priority: disabled, then pressed, then hot, then normal.
        TThemedState st = !Enabled() ? tsDisabled : pressed ? tsPressed : hot ? tsHot : tsNormal;
        ThemeServices()->DrawElement(c, ThemeServices()->GetElementDetails(tpComboDropDown, st), r);
        return;
    }
    // The classic button is raised at rest; when pressed it is flat with a shadow outline.
    if (!flatButtons_) {
        c->Brush()->SetColor(clBtnFace);
        TRect in = DrawBorder(c, r, pressed ? fsFlat : fsButtonUp);
        if (pressed) {
            c->Brush()->SetColor(clBtnShadow);
            c->FrameRect(r);
        }
        c->Brush()->SetColor(clBtnFace);
        c->FillRect(in);
        DrawDropDownArrow(c, r, 0, pressed, Enabled());
        return;
    }
    // A flat button at rest blends with the edit's state colour.
    if (!hot) {
        c->Brush()->SetColor(focused_ ? focusColor_ : normalColor_);
        c->FillRect(r);
        DrawDropDownArrow(c, r, 0, false, Enabled());
        return;
    }
    c->Brush()->SetColor(flatButtonColor_);
    c->FillRect(r);
    // Face-coloured buttons get raised or sunken sides; any other colour gets a colour border.
    if (flatButtonColor_ == clBtnFace)
        DrawSides(c, r, pressed ? clBtnShadow : clBtnHighlight, pressed ? clBtnHighlight : clBtnShadow, sdAllSides);
    else
        DrawColorBorder(c, r, flatButtonColor_, pressed ? fsStatus : fsPopup);
    DrawDropDownArrow(c, r, 0, pressed, Enabled());
}

// ---- messages ----

void TVtCustomEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_NCCALCSIZE:
        TCustomMaskEdit::Dispatch(m);
        if (showButton_) {
            // LParam points at the proposed window rectangle. After the base class sizes it, the
            // button width is taken off the button's side.
            auto* r = reinterpret_cast<TRect*>(m.LParam);
            if (UseRightToLeftAlignment())
                r->Left += ButtonWidth();
            else
                r->Right -= ButtonWidth();
        }
        return;
    case WM_NCPAINT:
        TCustomMaskEdit::Dispatch(m);
        PaintFrame();
        // A result of 0 marks the message as handled.
        m.Result = 0;
        return;
    case CM_BIDIMODECHANGED:  // the drop-down button changes ends: the non-client area is measured again
        TCustomMaskEdit::Dispatch(m);
        // The button moves to the other end, so the window is recreated to measure the non-client
        // area again.
        if (showButton_) RecreateWnd();
        return;
    case WM_SIZE:
        TCustomMaskEdit::Dispatch(m);
        if (frameVisible_) RepaintFrame();
        return;
    case WM_SETFOCUS:
        TCustomMaskEdit::Dispatch(m);
        SetHotState(0, true);
        return;
    case WM_KILLFOCUS:
        TCustomMaskEdit::Dispatch(m);
        SetHotState(0, false);
        return;
    case CM_MOUSEENTER:
        // There is no hot tracking in the designer, but the event still fires.
        if (!(ComponentState() & csDesigning)) SetHotState(1, true);
        if (OnMouseEnter) OnMouseEnter(this);
        TCustomMaskEdit::Dispatch(m);
        return;
    case CM_MOUSELEAVE:
        SetHotState(1, false);
        mouseOverButton_ = false;
        if (OnMouseLeave) OnMouseLeave(this);
        TCustomMaskEdit::Dispatch(m);
        return;
    case CM_ENABLEDCHANGED:
        TCustomMaskEdit::Dispatch(m);
        UpdateColors();
        return;
    case CM_COLORCHANGED:
        // A colour set from outside becomes the normal colour through TakeNormalColor.
        if (!updatingColors_) TakeNormalColor(Color(), normalColor_, focusColor_);
        TCustomMaskEdit::Dispatch(m);
        if (frameVisible_) RepaintFrame();
        return;
    case WM_NCHITTEST:
        TCustomMaskEdit::Dispatch(m);
        // A non-client hit on the button is reported as client, so the edit receives the mouse
        // messages for it.
        if (showButton_ && m.Result != HTCLIENT) {
            TPoint p = ScreenToClient(TPoint(m.XPos(), m.YPos()));
            // Client coordinates are shifted by the client rectangle's offset into the window
            // coordinates that ButtonRect uses.
            if (ButtonRect().Contains(TPoint(p.X + WindowClientRect().Left, p.Y + WindowClientRect().Top))) {
                m.Result = HTCLIENT;
                mouseOverButton_ = true;
            }
        }
        return;
    case WM_MOUSEMOVE:
        if (showButton_) mouseOverButton_ = ButtonRect().Contains(TPoint(m.XPos() + WindowClientRect().Left,
                                                                           m.YPos() + WindowClientRect().Top));
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (showButton_ && ButtonRect().Contains(TPoint(m.XPos() + WindowClientRect().Left,
                                                        m.YPos() + WindowClientRect().Top))) {
            // Focus is taken before the drop-down, and the click is consumed.
            if (CanFocus() && !Focused()) SetFocus();
            DropDown();
            return;
        }
        break;
    case WM_CONTEXTMENU:
        // No context menu appears over the button.
        if (showButton_ && mouseOverButton_) return;
        break;
    case WM_SYSKEYDOWN:
        // Alt+Down with neither Shift nor Ctrl opens the drop-down.
        if (showButton_ && m.WParam == VK_DOWN && (KeyDataToShiftState(m.LParam) & (ssShift | ssAlt | ssCtrl)) == ssAlt) {
            DropDown();
            m.Result = 1;
            return;
        }
        break;
    default: break;
    }
    TCustomMaskEdit::Dispatch(m);
}

// ---- TVtEdit ----

QM_CLASS_RECORD(TVtEdit, TVtCustomEdit)

// ---- TVtNumericEdit ----

const TClassInfo& TVtNumericEdit::StaticClass() {
    static TClassInfo ci = [] {
        using C = TVtNumericEdit;
        // Unlike the custom edit, this class info carries a creator.
        TClassInfo c{"TVtNumericEdit", &TVtEdit::StaticClass(), Creator<C>(), {}, {}};
        c.props = {NumberValueProp<C>(),
                   ExtendedProp<C>("Min", &C::Min, &C::SetMin),
                   ExtendedProp<C>("Max", &C::Max, &C::SetMax),
                   BoolProp<C>("CheckRange", &C::CheckRange, &C::SetCheckRange, 0),
                   BoolProp<C>("IntegersOnly", &C::IntegersOnly, &C::SetIntegersOnly, 1),
                   BoolProp<C>("AllowBlank", &C::AllowBlank, &C::SetAllowBlank, 0),
                   ExtendedProp<C>("BlankValue", &C::BlankValue, &C::SetBlankValue),
                   StrProp<C>("DisplayFormat", &C::DisplayFormat, &C::SetDisplayFormat),
                   EventProp("OnRangeError", &C::OnRangeError)};
        return c;
    }();
    return ci;
}

TVtNumericEdit::TVtNumericEdit(TComponent* owner) : TVtEdit(owner) {
    SetControlStyle(ControlStyle() & ~uint32_t(csSetCaption));
    // The default size is 65 by 21.
    SetBounds(Left(), Top(), 65, 21);
    SetAlignment(taRightJustify);
    SetText(FormatValue(0));
}

std::string TVtNumericEdit::FormatValue(long double v) const { return FormatExtended(displayFormat_, v); }

long double TVtNumericEdit::Value() {
    try {
        // With AllowBlank an empty text reads as BlankValue and stays empty; otherwise it is
        // rewritten to Min and parsed.
        if (Text().empty()) {
            if (allowBlank_) return blankValue_;
            SetText(FormatValue(min_));
        }
        return ValueFromText();
    } catch (const EConvertError&) {
        // Unparsable text reads as Min and is left as it is.
        return min_;
    }
}

void TVtNumericEdit::SetValue(long double v) {
    // No text could show it: an infinite or undefined value reads as Min, as unparsable text does.
    if (!std::isfinite(v)) v = min_;
    long double now;
    try {
        now = ValueFromText();
    } catch (const EConvertError&) {
        // NaN differs from every v, so unparsable text is always rewritten.
        now = std::numeric_limits<long double>::quiet_NaN();
    }
    // Text holding an equal value is left alone: "1,234" stays when v is 1234.
    if (Text().empty() || !(now == v)) SetText(FormatValue(v));
}

void TVtNumericEdit::SetMin(long double v) {
    if (v == min_) return;
    min_ = v;
    // A Min above Max pushes Max up: Min 10 with Max 5 makes Max 10.
    if (min_ > max_) max_ = min_;
    Invalidate();
}

void TVtNumericEdit::SetMax(long double v) {
    if (v == max_) return;
    max_ = v;
    // A Max below Min pulls Min down to it.
    if (max_ < min_) min_ = max_;
    Invalidate();
}

void TVtNumericEdit::SetIntegersOnly(bool i) {
    if (i == integersOnly_) return;
    integersOnly_ = i;
    // Turning IntegersOnly on rounds the shown value; during loading this is skipped, because
    // Value could rewrite the text before all properties are loaded.
    if (i && !IsLoading()) SetValue(std::nearbyintl(Value()));
}

void TVtNumericEdit::SetDisplayFormat(const std::string& f) {
    if (f == displayFormat_) return;
    displayFormat_ = f;
    // The current value is shown again in the new format.
    if (!IsLoading()) SetText(FormatValue(Value()));
}

long double TVtNumericEdit::CheckValue(long double v, bool& rejected) {
    long double r = v;
    // The range applies whenever Min differs from Max, or when CheckRange is set. With the
    // defaults Min = Max = 0 and CheckRange off, nothing is checked.
    if (min_ != max_ || checkRange_) {
        auto check = [&](long double bound) {
            bool autoCorrect = true;
            // The handler receives the entered value and the violated bound, and clears
            // autoCorrect to refuse the correction.
            if (OnRangeError) OnRangeError(this, v, bound, autoCorrect);
            if (autoCorrect)
                r = bound;
            else
                rejected = true;
        };
        if (v < min_)
            check(min_);
        else if (v > max_)
            check(max_);
    }
    // valueChanged_ records that the checked value differs from the last one, which is set on
    // entry.
    if (r != lastValue_) valueChanged_ = true;
    lastValue_ = r;
    return r;
}

bool TVtNumericEdit::IsValidChar(char key) const { return IsNumberKey(this, key, integersOnly_, true); }

void TVtNumericEdit::KeyPress(char& key) {
    TVtEdit::KeyPress(key);
    // The key may already be 0 after TabOnEnter.
    if (key && !IsValidChar(key)) {
        key = 0;
        MessageBeep(0);
    }
}

void TVtNumericEdit::DoEnter() {
    valueChanged_ = false;
    try {
        lastValue_ = ValueFromText();
        // On entry the text is shown in the display format unless blanks are allowed.
        if (!allowBlank_) SetText(FormatValue(lastValue_));
    } catch (const EConvertError&) {
        lastValue_ = min_;
    }
    TVtEdit::DoEnter();
}

void TVtNumericEdit::Change() {
    // Loaded rewrites the text, and this suppresses the change events that would cause.
    if (loadingValue_) return;
    TVtEdit::Change();
}

void TVtNumericEdit::Loaded() {
    TVtEdit::Loaded();
    loadingValue_ = true;
    try {
        lastValue_ = ValueFromText();
        if (!allowBlank_) SetText(FormatValue(lastValue_));
    } catch (const EConvertError&) {
        lastValue_ = min_;
        // Unparsable loaded text is replaced by Min unless blanks are allowed.
        if (!allowBlank_) SetText(FormatValue(min_));
    }
    loadingValue_ = false;
}

void TVtNumericEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_KILLFOCUS:
        // An empty text with AllowBlank is accepted without a check.
        if (!(allowBlank_ && Text().empty())) {
            bool rejected = false;
            try {
                long double r = CheckValue(ValueFromText(), rejected);
                if (rejected) {
                    // The handler keeps the user in the control with the text as it stands.
                    PostMessage(this, CM_REFOCUS, 0, 0);
                    return;
                }
                SetText(FormatValue(r));
            } catch (const EConvertError&) {
                // Unparsable text on leaving becomes Min in the display format.
                SetText(FormatValue(min_));
            }
        }
        break;
    case CM_REFOCUS:
        if (CanFocus()) SetFocus();
        return;
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
        // A read-only edit ignores cut, paste and clear.
        if (ReadOnly()) return;
        break;
    default: break;
    }
    TVtEdit::Dispatch(m);
}
