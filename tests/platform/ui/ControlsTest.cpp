/*
 * Tests a Windows-style UI layer: messages, painting, input, timers, focus, scroll bars, drag and
 * drop, and the component and property system. FormFixture builds a 300x200 form with two probe
 * controls, A and B, and points the global log at its own vector. From then on each probe's
 * Dispatch appends "tag:message" entries, so a test drives input or posts messages through UiTest
 * and compares the log with the expected order. SetUp flushes and clears the log, so only the
 * test's own messages are checked. Tests without the fixture leave the log null, and their probes
 * record nothing.
 */
#include <gtest/gtest.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Bitmap.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/testsupport/UiTest.h"

namespace {
// Null outside FormFixture. TProbe::Dispatch checks it, so probes made in the plain TESTs below
// log nothing.
std::vector<std::string>* g_log = nullptr;

// Messages not listed here map to the empty string, which Dispatch skips. WM_USER + 3, for
// example, is never logged; it only throws.
std::string MsgName(UINT m) {
    switch (m) {
    case WM_LBUTTONDOWN: return "down";
    case WM_LBUTTONUP: return "up";
    case WM_MOUSEMOVE: return "move";
    case CM_MOUSEENTER: return "enter";
    case CM_MOUSELEAVE: return "leave";
    case WM_ERASEBKGND: return "erase";
    case WM_NCPAINT: return "ncpaint";
    case WM_PAINT: return "paint";
    case WM_SETFOCUS: return "setfocus";
    case WM_KILLFOCUS: return "killfocus";
    case WM_TIMER: return "timer";
    case WM_CAPTURECHANGED: return "capturechanged";
    case WM_USER + 1: return "user1";
    case WM_USER + 2: return "user2";
    default: return "";
    }
}

// A windowed test control that records the messages it gets and paints a fill.
class TProbe : public TCustomControl {
public:
    // Being a tab stop lets Tab and Shift+Tab in FocusMovesWithSetFocusAndTab move between A and
    // B.
    explicit TProbe(TComponent* owner, const std::string& tag) : TCustomControl(owner), tag_(tag) {
        SetTabStop(true);
    }
    // Logs before the base class handles the message, so the log keeps arrival order even when
    // handling sends further messages.
    void Dispatch(TMessage& m) override {
        std::string n = MsgName(m.Msg);
        // Mouse moves are logged only while logMoves is set, so a test can keep move noise out of
        // its expected list.
        if (!n.empty() && g_log && (m.Msg != WM_MOUSEMOVE || logMoves)) {
            std::string e = tag_ + ":" + n;
            // Button and move entries carry the point as received, for example "A:move(145,5)"
            // when the mouse is over B but A holds the capture.
            if (m.Msg == WM_MOUSEMOVE || m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONUP)
                e += "(" + std::to_string(m.XPos()) + "," + std::to_string(m.YPos()) + ")";
            g_log->push_back(e);
        }
        if (m.Msg == WM_TIMER) ++timerTicks;
        // Thrown before the base Dispatch runs.
        // ExceptionInAHandlerReachesTheDisplayAndTheLoopGoesOn uses it to check that the loop
        // catches the exception, shows it and goes on.
        if (m.Msg == WM_USER + 3) throw Exception("boom in a handler");
        TCustomControl::Dispatch(m);
    }
    int paints = 0, timerTicks = 0;
    bool logMoves = true;
    TColor fill = clWhite;

protected:
    // Counts its paints and fills the whole client area with fill. A test changes fill,
    // invalidates, and then reads the colour back from a capture.
    void Paint() override {
        ++paints;
        Canvas()->Brush()->SetColor(fill);
        Canvas()->FillRect(ClientRect());
    }

private:
    std::string tag_;
};

// A windowless control painted by its parent: a red cross.
class TCross : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    int paints = 0;

protected:
    // Draws both diagonals of its own rectangle, so pixel (0,0) is red while a point off both
    // lines, such as (20,3), keeps the parent's colour.
    void Paint() override {
        ++paints;
        Canvas()->Pen()->SetColor(clRed);
        Canvas()->MoveTo(0, 0);
        Canvas()->LineTo(Width(), Height());
        Canvas()->MoveTo(Width() - 1, 0);
        Canvas()->LineTo(-1, Height());
    }
};

// Whether the upper halves of the vector registers are marked in use (XGETBV 1, bit 2); -1 where the processor
// does not tell.
int UpperVectorHalvesInUse() {
#if defined(__x86_64__)
    // Returns -1 unless the processor has AVX and CPUID leaf 0xD, subleaf 1, sets EAX bit 2, which
    // reports that XGETBV accepts ECX = 1.
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__builtin_cpu_supports("avx") || !__get_cpuid_count(0xd, 1, &a, &b, &c, &d) || !(a & 4)) return -1;
    unsigned lo, hi;
    // XGETBV with ECX = 1 reads the in-use state bits; bit 2 is the AVX state, meaning the upper
    // halves of the YMM registers.
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return (lo >> 2) & 1;
#else
    return -1;
#endif
}

// What a library's 256-bit code that does not clear after itself leaves behind.
void FillUpperVectorHalves() {
#if defined(__x86_64__)
    // Compare predicate 15 is always true, so every bit of ymm0 is set, upper half included. The
    // clobber tells the compiler that register 0 changes.
    asm volatile("vcmpps $15, %%ymm0, %%ymm0, %%ymm0" ::: "xmm0");
#endif
}

// A sits at (10,10) and B at (150,10), both 100x80, so a point (x,y) in B lies at (x+140, y) in A.
// For example B's (5,5) is A's (145,5).
struct FormFixture : ::testing::Test {
    void SetUp() override {
        // Init runs first, and g_log is set before the probes exist, so messages sent while they
        // are built and shown have a live log to go to.
        UiTest::Init();
        g_log = &log;
        form = new TForm(Application);
        form->SetBounds(10, 10, 300, 200);
        form->SetCaption("Probe");
        a = new TProbe(form, "A");
        a->SetParent(form);
        a->SetBounds(10, 10, 100, 80);
        b = new TProbe(form, "B");
        b->SetParent(form);
        b->SetBounds(150, 10, 100, 80);
        form->Show();
        UiTest::Flush();
        // Cleared after Flush, so creation and first-paint messages are not in any test's expected
        // list.
        log.clear();
    }
    void TearDown() override {
        // The form owns A, B and any control a test added. The log is detached only after the form
        // is gone, so messages sent during destruction still land in the live vector. The final
        // Flush then drains what is left.
        delete form;
        g_log = nullptr;
        UiTest::Flush();
    }
    std::vector<std::string> log;
    TForm* form = nullptr;
    TProbe* a = nullptr;
    TProbe* b = nullptr;
};
}  // namespace

TEST_F(FormFixture, PressDragOutAndReleaseOverTwoControls) {
    UiTest::MouseMove(a, 5, 5);
    UiTest::MouseDown(a, 5, 5);
    UiTest::MouseMove(a, 20, 5, MK_LBUTTON);
    UiTest::MouseMove(b, 5, 5, MK_LBUTTON);  // outside A: still A's, which holds the capture
    UiTest::MouseUp(b, 5, 5);
    UiTest::MouseMove(b, 6, 5);
    // A keeps the capture from the press, so the move over B arrives at A as (145,5) with a leave.
    // After the release A loses the capture, and B hears enter only at the next move.
    std::vector<std::string> expected = {
        "A:move(5,5)",    "A:enter",       "A:down(5,5)", "A:move(20,5)", "A:move(145,5)", "A:leave",
        "A:up(145,5)",    "A:capturechanged", "B:enter",     "B:move(6,5)",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(FormFixture, InvalidateEraseNcPaintPaintInOrder) {
    a->Invalidate();
    UiTest::Flush();
    std::vector<std::string> expected = {"A:erase", "A:paint"};
    EXPECT_EQ(log, expected);
    log.clear();
    // FALSE asks for no erase, so only the paint follows.
    InvalidateRect(a, nullptr, FALSE);
    UiTest::Flush();
    EXPECT_EQ(log, std::vector<std::string>{"A:paint"});
    log.clear();
    // A size change makes the frame need painting too, so ncpaint comes between erase and paint.
    a->SetBounds(10, 10, 110, 80);  // a new size: the frame is painted again
    UiTest::Flush();
    expected = {"A:erase", "A:ncpaint", "A:paint"};
    EXPECT_EQ(log, expected);
    // Update paints at once; nothing is left for later.
    log.clear();
    a->Invalidate();
    a->Update();
    // Update dispatches erase and paint at once; the unchanged size after Flush shows nothing
    // stayed queued.
    EXPECT_EQ(log.size(), 2u);
    UiTest::Flush();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(FormFixture, ShowSurfacePutsWhatWasDrawnOnTheScreenAtOnceAndNothingElse) {
    std::vector<TColor> shown;
    // The hook runs each time a surface reaches the screen and samples pixel (40,40) of A's
    // surface at that moment.
    UiTest::OnScreenPaint(a, [&] {
        shown.push_back(std::unique_ptr<TBitmap>(a->CopySurface())->Canvas()->Pixel(40, 40));
    });
    // Drawn straight onto the surface, with a repaint pending and a message waiting: the drawing reaches the
    // screen, the pending paint and the message wait for the loop.
    a->fill = clBlue;
    a->Invalidate();
    PostMessage(a, WM_USER + 1, 0, 0);
    a->ClientCanvas()->Brush()->SetColor(clRed);
    a->ClientCanvas()->FillRect(a->ClientRect());
    a->ShowSurface();
    // Only the red drawn by hand was shown. The blue repaint and the posted user1 have not run
    // yet, as the empty log and PaintPending show.
    EXPECT_EQ(shown, std::vector<TColor>{clRed});
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(a->PaintPending());
    // Outside the client area, or on a hidden control: nothing to show.
    const TRect outside(500, 500, 600, 600);
    a->ShowSurface(&outside);
    EXPECT_EQ(shown.size(), 1u);
    // The hook is dropped before Flush so the repaint that follows does not add to shown.
    UiTest::OnScreenPaint(a, {});
    UiTest::Flush();
    // The posted message is handled before the pending erase and paint.
    EXPECT_EQ(log, (std::vector<std::string>{"A:user1", "A:erase", "A:paint"}));
    std::unique_ptr<TBitmap> shot(UiTest::Capture(a));
    EXPECT_EQ(shot->Canvas()->Pixel(40, 40), clBlue);
    size_t paints = 0;
    UiTest::OnScreenPaint(a, [&] { ++paints; });
    // Hidden: ShowSurface must not call the hook at all.
    a->Hide();
    a->ShowSurface();
    EXPECT_EQ(paints, 0u);
    UiTest::OnScreenPaint(a, {});
}

// A loop that processes messages between its steps, as an export does, runs our SSE code after the backend's:
// while the upper halves are in use, each SSE instruction waits on them.
TEST_F(FormFixture, ProcessingMessagesLeavesTheUpperVectorHalvesClear) {
    // Skipped where UpperVectorHalvesInUse returns -1, since the state cannot be read there.
    if (UpperVectorHalvesInUse() < 0) GTEST_SKIP() << "the processor does not report its vector state";
    // Checked once with an empty queue and once with a paint to run, since either path of
    // ProcessMessages may end the loop.
    for (bool paint : {false, true}) {
        FillUpperVectorHalves();
        // Confirms the fill took effect, so a 0 afterwards really comes from ProcessMessages.
        ASSERT_EQ(UpperVectorHalvesInUse(), 1);
        if (paint) a->Invalidate();
        Application->ProcessMessages();
        EXPECT_EQ(UpperVectorHalvesInUse(), 0) << (paint ? "after a paint" : "with nothing to do");
    }
}

TEST_F(FormFixture, PostedMessagesArriveLaterAndInOrder) {
    PostMessage(a, WM_USER + 1, 0, 0);
    PostMessage(a, WM_USER + 2, 0, 0);
    // Sent at once, before the posted messages are delivered; hence "B:user1" is logged first.
    SendMessage(b, WM_USER + 1, 0, 0);
    EXPECT_EQ(log, std::vector<std::string>{"B:user1"});
    Application->ProcessMessages();
    std::vector<std::string> expected = {"B:user1", "A:user1", "A:user2"};
    EXPECT_EQ(log, expected);
    // A message posted to a control that is gone by then is dropped.
    PostMessage(b, WM_USER + 1, 0, 0);
    delete b;
    b = nullptr;
    UiTest::Flush();
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(FormFixture, WindowTimersAndTheTimerComponent) {
    // Timer id 7 on A every 10 ms. The test asks for at least 2 ticks in 60 ms, not 6, to allow
    // for late delivery.
    SetTimer(a, 7, 10);
    UiTest::Wait(60);
    EXPECT_GE(a->timerTicks, 2);
    KillTimer(a, 7);
    int ticks = a->timerTicks;
    UiTest::Wait(40);
    // After KillTimer no tick may arrive, even one already due.
    EXPECT_EQ(a->timerTicks, ticks);
    // Fires without a SetEnabled(true) call, as the count below shows once SetInterval and OnTimer
    // are set.
    TTimer t(nullptr);
    int fired = 0;
    t.SetInterval(10);
    t.OnTimer = [&](TObject*) { ++fired; };
    UiTest::Wait(60);
    EXPECT_GE(fired, 2);
    t.SetEnabled(false);
    int now = fired;
    UiTest::Wait(30);
    EXPECT_EQ(fired, now);
    DWORD t0 = GetTickCount();
    UiTest::Wait(20);
    // An unsigned subtraction, so a tick count that wraps still gives the elapsed time.
    EXPECT_GE(GetTickCount() - t0, 20u);
}

TEST_F(FormFixture, ExceptionInAHandlerReachesTheDisplayAndTheLoopGoesOn) {
    Application->SetTitle("Quillmark");
    int before = UiTest::MessageBoxCount();
    PostMessage(a, WM_USER + 3, 0, 0);
    PostMessage(a, WM_USER + 1, 0, 0);
    UiTest::Flush();
    // One message box per exception. Its caption is the application title, and its text is the
    // exception message with a full stop added.
    EXPECT_EQ(UiTest::MessageBoxCount(), before + 1);
    EXPECT_EQ(UiTest::LastMessageBoxCaption(), "Quillmark");
    EXPECT_EQ(UiTest::LastMessageBoxText(), "boom in a handler.");
    // user1 was posted after the throwing message and still arrives, so the loop went on.
    EXPECT_EQ(log.back(), "A:user1");
    // A timer handler that throws does not stop the timer.
    TTimer t(nullptr);
    int fired = 0;
    t.SetInterval(5);
    t.OnTimer = [&](TObject*) {
        ++fired;
        throw Exception("tick");
    };
    // A loaded machine may deliver ticks late: wait for them rather than for a fixed time.
    for (int i = 0; i < 200 && fired < 2; ++i) UiTest::Wait(10);
    EXPECT_GE(fired, 2);
}

TEST_F(FormFixture, FocusMovesWithSetFocusAndTab) {
    a->SetFocus();
    EXPECT_TRUE(a->Focused());
    log.clear();
    int changes = 0;
    b->OnEnter = [&](TObject*) { ++changes; };
    b->SetFocus();
    std::vector<std::string> expected = {"A:killfocus", "B:setfocus"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(form->ActiveControl(), b);
    // A and B are the only tab stops, so Tab from B wraps to A and Shift+Tab goes back.
    UiTest::Key(VK_TAB);
    EXPECT_TRUE(a->Focused());
    UiTest::Key(VK_TAB, MK_SHIFT);
    EXPECT_TRUE(b->Focused());
    // A disabled control cannot take the focus.
    a->SetEnabled(false);
    EXPECT_THROW(a->SetFocus(), EInvalidOperation);
    // Disabled A is passed over, so Tab stays on B.
    UiTest::Key(VK_TAB);
    EXPECT_TRUE(b->Focused());
    // Keys go to the focused control's events.
    WORD seen = 0;
    std::string typed;
    b->OnKeyDown = [&](TObject*, WORD& k, TShiftState) { seen = k; };
    b->OnKeyPress = [&](TObject*, char& c) { typed += c; };
    UiTest::Key('Q');
    UiTest::Chars("xy");
    EXPECT_EQ(typed, "xy");
    // Key('Q') gives a key-down but no character, while Chars also sends key-downs. That leaves
    // typed "xy" and the last key-down 'Y'.
    EXPECT_EQ(seen, 'Y');
    // The same through the backend's key events: Tab moves our focus, letters reach the focused control.
    a->SetEnabled(true);
    UiTest::NativeKey(VK_TAB);
    EXPECT_TRUE(a->Focused());
    UiTest::NativeKey(VK_TAB);
    EXPECT_TRUE(b->Focused());
    UiTest::NativeKey('K');
    // The backend's 'K' reaches OnKeyPress as lower-case 'k' and OnKeyDown as the virtual key 'K'.
    EXPECT_EQ(typed, "xyk");
    EXPECT_EQ(seen, 'K');
}

TEST_F(FormFixture, GraphicControlsArePaintedByTheirParentAndCaptured) {
    auto* cross = new TCross(form);
    cross->SetParent(a);
    cross->SetBounds(10, 10, 40, 30);
    a->fill = clYellow;
    a->Invalidate();
    std::unique_ptr<TBitmap> shot(UiTest::Capture(form));
    shot->SaveToPNG(std::string(QM_TEST_OUT) + "/controls-form.png");
    TCanvas* c = shot->Canvas();
    EXPECT_GE(cross->paints, 1);
    // The cross's corner pixel is on A's surface at A's place in the form.
    EXPECT_EQ(c->Pixel(10 + 10, 10 + 10), clRed);
    // Cross point (20,3) lies on neither diagonal, so A's yellow shows through.
    EXPECT_EQ(c->Pixel(10 + 10 + 20, 10 + 10 + 3), clYellow);
    // Pixel (5,5) is outside A, on the form's own button-face background.
    EXPECT_EQ(c->Pixel(5, 5), ColorToRGB(clBtnFace));
    // The cross receives the mouse at its own coordinates.
    int mx = -1, my = -1;
    cross->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
        mx = x;
        my = y;
    };
    int clicks = 0;
    cross->OnClick = [&](TObject*) { ++clicks; };
    UiTest::Click(cross, 3, 4);
    // Coordinates come back relative to the cross, not to A or the form.
    EXPECT_EQ(mx, 3);
    EXPECT_EQ(my, 4);
    EXPECT_EQ(clicks, 1);
    // The same through the backend's own events.
    UiTest::NativeClick(cross, 5, 6);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(mx, 5);
    EXPECT_EQ(my, 6);
    // Released outside: no click.
    UiTest::MouseDown(cross, 3, 4);
    // Pressed on the cross but released over A: OnClick must not fire.
    UiTest::MouseUp(a, 80, 70);
    EXPECT_EQ(clicks, 2);
}

TEST_F(FormFixture, CursorsFollowTheControlAndTheScreen) {
    a->SetCursor(crHandPoint);
    UiTest::MouseMove(a, 5, 5);
    EXPECT_EQ(Screen->ActiveCursorNumber(), crHandPoint);
    UiTest::MouseMove(b, 5, 5);
    EXPECT_EQ(Screen->ActiveCursorNumber(), crArrow);
    // The screen cursor overrides the control's cursor until set back to crDefault.
    Screen->SetCursor(crHourGlass);
    EXPECT_EQ(Screen->ActiveCursorNumber(), crHourGlass);
    UiTest::MouseMove(a, 6, 6);
    EXPECT_EQ(Screen->ActiveCursorNumber(), crHourGlass);
    Screen->SetCursor(crDefault);
    // A program cursor registered in the table.
    RegisterCursorResource("HANDPNT", {"#.", ".#"}, 0, 0);
    Screen->SetCursors(16, LoadCursor(HInstance, "HANDPNT"));
    a->SetCursor(16);
    // WM_SETCURSOR with HTCLIENT makes A apply its cursor, slot 16, which now holds the loaded
    // cursor.
    a->Perform(WM_SETCURSOR, reinterpret_cast<WPARAM>(a), MAKELPARAM(HTCLIENT, 0));
    EXPECT_EQ(Screen->ActiveCursorNumber(), 16);
    EXPECT_EQ(GetCursor(), LoadCursor(HInstance, "HANDPNT"));
}

TEST_F(FormFixture, WheelGoesToTheFocusedControlThenItsParent) {
    b->SetFocus();
    int delta = 0;
    bool formSaw = false;
    b->OnMouseWheel = [&](TObject*, TShiftState, int d, TPoint, bool& handled) {
        delta = d;
        // Handled only for positive deltas. The negative delta is left unhandled and so reaches
        // the form's OnMouseWheelDown.
        handled = d > 0;
    };
    form->OnMouseWheelDown = [&](TObject*, TShiftState, TPoint, bool& handled) {
        formSaw = true;
        handled = true;
    };
    // Rolled over A, but the wheel goes to the focused B.
    UiTest::Wheel(a, 5, 5, WHEEL_DELTA);
    EXPECT_EQ(delta, WHEEL_DELTA);
    EXPECT_FALSE(formSaw);
    UiTest::Wheel(a, 5, 5, -WHEEL_DELTA);
    EXPECT_TRUE(formSaw);
}

namespace {
// A control with window scroll bars and a sunken edge, as the map window has.
class TScrolled : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    std::vector<int> codes;

protected:
    // Adds both window scroll bars and a sunken client edge, which the frame and client-size
    // checks below depend on.
    void CreateParams(TCreateParams& p) override {
        TCustomControl::CreateParams(p);
        p.Style |= WS_HSCROLL | WS_VSCROLL;
        p.ExStyle |= WS_EX_CLIENTEDGE;
    }
    void Dispatch(TMessage& m) override {
        if (m.Msg == WM_VSCROLL) codes.push_back(LOWORD(m.WParam));
        TCustomControl::Dispatch(m);
    }
    void Paint() override {
        Canvas()->Brush()->SetColor(clBlue);
        Canvas()->FillRect(ClientRect());
    }
};
}  // namespace

TEST_F(FormFixture, NonClientFrameAndScrollBars) {
    auto* s = new TScrolled(form);
    s->SetParent(form);
    s->SetBounds(20, 100, 120, 90);
    UiTest::Flush();
    // 120 minus a 2-pixel edge on each side (4) minus a 16-pixel scroll bar gives a client width
    // of 100. The height works the same way: 90 - 4 - 16 = 70.
    EXPECT_EQ(s->ClientWidth(), 120 - 4 - 16);
    EXPECT_EQ(s->ClientHeight(), 90 - 4 - 16);
    EXPECT_EQ(s->WindowClientRect().Left, 2);
    std::unique_ptr<TBitmap> shot(UiTest::Capture(s));
    // The outer edge ring is button shadow, the inner ring dark shadow, and the client starts at
    // (2,2).
    EXPECT_EQ(shot->Canvas()->Pixel(0, 0), ColorToRGB(clBtnShadow));
    EXPECT_EQ(shot->Canvas()->Pixel(1, 1), ColorToRGB(cl3DDkShadow));
    EXPECT_EQ(shot->Canvas()->Pixel(2, 2), clBlue);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMin = 0;
    si.nMax = 10000;
    si.nPage = 400;
    si.nPos = 20000;
    SetScrollInfo(s, SB_VERT, si, TRUE);
    // nPos 20000 exceeds the range, so it is clamped to nMax - nPage + 1 = 10000 - 400 + 1 = 9601.
    EXPECT_EQ(GetScrollPos(s, SB_VERT), 10000 - 400 + 1);  // clamped to the last page
    SetScrollPos(s, SB_VERT, 50, TRUE);
    SCROLLINFO back;
    back.fMask = SIF_ALL;
    GetScrollInfo(s, SB_VERT, back);
    EXPECT_EQ(back.nPos, 50);
    EXPECT_EQ(back.nPage, 400u);
    SendMessage(s, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(s->codes, std::vector<int>{SB_LINEDOWN});
    // From the bar itself: the message arrives, and the thumb stays where the control leaves it.
    UiTest::ScrollBarAction(s, SB_VERT, SB_PAGEDOWN);
    UiTest::ScrollBarAction(s, SB_VERT, SB_TOP);
    EXPECT_EQ(s->codes, (std::vector<int>{SB_LINEDOWN, SB_PAGEDOWN, SB_TOP}));
    // Bar actions arrive as WM_VSCROLL codes, but this control moves no thumb, so the position
    // stays at 50.
    EXPECT_EQ(GetScrollPos(s, SB_VERT), 50);
    // Scrolling the window moves its pixels and asks for the uncovered strip only.
    UiTest::Flush();
    s->Canvas()->Brush()->SetColor(clRed);
    s->Canvas()->FillRect(TRect(0, 0, 10, 10));
    // The red square at client (0..10, 0..10) moves right by 5 to (5..15). Client (12,3) is window
    // (14,5) once the 2-pixel edge is added.
    ScrollWindowEx(s, 5, 0, nullptr, nullptr, nullptr, nullptr, 0);
    std::unique_ptr<TBitmap> moved(UiTest::Capture(s));
    EXPECT_EQ(moved->Canvas()->Pixel(2 + 12, 2 + 3), clRed);
}

// A frame invalidated in part is painted only there; a whole invalidation still pending stays whole, and the
// clip of a partial paint does not stay on the window canvas.
TEST_F(FormFixture, FrameInvalidatedInPartPaintsOnlyThatPart) {
    struct TFramed : TCustomControl {
        using TCustomControl::TCustomControl;
        TColor ring = clRed;
        // WM_NCPAINT is handled here without calling the base, by filling the whole window
        // rectangle with ring.
        void Dispatch(TMessage& m) override {
            if (m.Msg == WM_NCPAINT) {
                WindowCanvas()->Brush()->SetColor(ring);
                WindowCanvas()->FillRect(TRect(0, 0, Width(), Height()));
                return;
            }
            TCustomControl::Dispatch(m);
        }
    };
    auto* w = new TFramed(form);
    w->SetParent(form);
    w->SetBounds(20, 100, 60, 40);
    UiTest::Flush();
    auto at = [&](int x) {
        std::unique_ptr<TBitmap> shot(UiTest::Capture(w));
        return shot->Canvas()->Pixel(x, 0);
    };
    ASSERT_EQ(at(0), clRed);
    w->ring = clLime;
    // The rightmost 10 pixels of the 60-wide frame: only x from 50 to 59 may turn lime, so x = 49
    // stays red.
    TRect strip(50, 0, 60, 40);
    w->InvalidateFrame(&strip);
    UiTest::Flush();
    EXPECT_EQ(at(59), clLime);
    EXPECT_EQ(at(49), clRed);
    // Drawn outside any paint at (0,0), outside the last partial region, and shown at once. This
    // proves the strip's clip was not left on the window canvas.
    w->WindowCanvas()->SetPixel(0, 0, clYellow);
    EXPECT_EQ(at(0), clYellow);
    w->ring = clBlue;
    w->InvalidateFrame();
    // A partial request after a whole one must not shrink it, so (0,0) turns blue too.
    w->InvalidateFrame(&strip);
    UiTest::Flush();
    EXPECT_EQ(at(0), clBlue);
    TRect outside(100, 0, 120, 40);
    // The rectangle lies wholly outside the 60x40 window, so nothing becomes pending.
    w->InvalidateFrame(&outside);
    EXPECT_FALSE(w->PaintPending());
}

TEST_F(FormFixture, ModalFormsAreAnsweredByTheTest) {
    auto* dlg = new TForm(Application);
    dlg->SetCaption("Dialog");
    int shown = 0;
    dlg->OnShow = [&](TObject*) { ++shown; };
    // Runs when ShowModal starts the form. It sets mrOk and posts WM_CLOSE, so ShowModal returns
    // at once with the form hidden.
    SetModalHook([](TCustomForm* f) { PostMessage(f, WM_CLOSE, 0, 0); f->SetModalResult(mrOk); });
    EXPECT_EQ(dlg->ShowModal(), mrOk);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(dlg->Visible());
    // OnCloseQuery may refuse: the loop goes on until it agrees.
    int asked = 0;
    // Refuses the first time it is asked and agrees from the second time on.
    dlg->OnCloseQuery = [&](TObject*, bool& can) { can = ++asked > 1; };
    SetModalHook([](TCustomForm* f) {
        f->SetModalResult(mrCancel);
        PostMessage(f, WM_USER, 0, 0);
    });
    TTimer again(nullptr);
    again.SetInterval(5);
    // Sets a new modal result after the refusal. The loop asks again, gets agreement, and returns
    // mrYes.
    again.OnTimer = [&](TObject*) { dlg->SetModalResult(mrYes); };
    EXPECT_EQ(dlg->ShowModal(), mrYes);
    EXPECT_EQ(asked, 2);
    // Cleared before the dialog is deleted, so later ShowModal calls are not answered by this
    // hook.
    SetModalHook(nullptr);
    delete dlg;
}

TEST(Components, OwnershipNamesAndFreeNotification) {
    auto* owner = new TComponent(nullptr);
    auto* x = new TComponent(owner);
    x->SetName("Alpha");
    auto* y = new TComponent(owner);
    // Names are unique among an owner's components regardless of case, and may not start with a
    // digit.
    EXPECT_THROW(y->SetName("alpha"), EComponentError);
    EXPECT_THROW(y->SetName("1bad"), EComponentError);
    y->SetName("Beta");
    // The lookup ignores case.
    EXPECT_EQ(owner->FindComponent("ALPHA"), x);
    EXPECT_EQ(owner->ComponentCount(), 2);
    struct Watcher : TComponent {
        using TComponent::TComponent;
        TComponent* gone = nullptr;
        void Notification(TComponent* c, TOperation op) override {
            if (op == opRemove) gone = c;
        }
    };
    Watcher w(nullptr);
    x->FreeNotification(&w);
    delete x;
    // The watcher got opRemove with x's address, which is only compared here, never dereferenced.
    EXPECT_EQ(w.gone, x);
    EXPECT_EQ(owner->ComponentCount(), 1);
    delete owner;  // frees Beta
}

TEST(Components, PublishedPropertiesAndEventsByName) {
    UiTest::Init();
    struct THandlers : TComponent {
        using TComponent::TComponent;
        static const TClassInfo& StaticClass() {
            // Publishes ButtonClick by name in the class info, which SetMethodProp below looks up.
            static TClassInfo ci{"THandlers", &TComponent::StaticClass(), {}, {},
                                 {Method("ButtonClick", &THandlers::ButtonClick)}};
            return ci;
        }
        const TClassInfo* ClassType() const override { return &StaticClass(); }
        void ButtonClick(TObject*) { ++clicks; }
        int clicks = 0;
    };
    THandlers h(nullptr);
    TForm f(nullptr);
    TProbe p(nullptr, "P");
    p.SetParent(&f);
    SetOrdProp(&p, "Width", 77);
    EXPECT_EQ(p.Width(), 77);
    SetEnumProp(&p, "Align", "alClient");
    EXPECT_EQ(p.Align(), alClient);
    // alClient makes P's width follow the form's client width, overriding the 77 set just before.
    EXPECT_EQ(p.Width(), f.ClientWidth());
    SetStrProp(&p, "Caption", "\xcd\xbc");
    EXPECT_EQ(p.Caption(), "\xcd\xbc");
    SetSetProp(GetObjectProp(&p, "Font"), "Style", "[fsBold, fsItalic]");
    EXPECT_EQ(p.Font()->Style(), fsBold | fsItalic);
    // Reads back without spaces after the commas, though it was written with one.
    EXPECT_EQ(GetSetProp(p.Font(), "Style"), "[fsBold,fsItalic]");
    EXPECT_FALSE(p.ParentFont());
    EXPECT_THROW(SetOrdProp(&p, "NoSuchThing", 1), EPropertyError);
    EXPECT_THROW(SetEnumProp(&p, "Align", "alSideways"), EPropertyError);
    SetMethodProp(&p, "OnClick", &h, "ButtonClick");
    p.Click();
    EXPECT_EQ(h.clicks, 1);
    // OnMouseDown's handler type differs from ButtonClick's, so the binding is refused.
    EXPECT_THROW(SetMethodProp(&p, "OnMouseDown", &h, "ButtonClick"), EPropertyError);  // another signature
    RegisterClass(TForm::StaticClass());
    // FindClass finds the registered class by a name in a different case.
    std::unique_ptr<TComponent> made(FindClass("tform").create(nullptr));
    EXPECT_EQ(made->ClassName(), "TForm");
    EXPECT_THROW(FindClass("TNothing"), EClassNotFound);
}

TEST(Controls, ParentColorAndFontAndAlignment) {
    UiTest::Init();
    TForm f(nullptr);
    f.SetBounds(0, 0, 200, 100);
    f.SetColor(clTeal);
    f.Font()->SetName("Arial");
    TProbe top(nullptr, "T"), rest(nullptr, "R");
    top.SetParent(&f);
    rest.SetParent(&f);
    top.SetHeight(30);
    top.SetAlign(alTop);
    rest.SetAlign(alClient);
    EXPECT_EQ(top.BoundsRect(), TRect(0, 0, 200, 30));
    // alTop takes the top 30 pixels and alClient the rest, 200x70.
    EXPECT_EQ(rest.BoundsRect(), TRect(0, 30, 200, 100));
    f.SetBounds(0, 0, 300, 150);
    EXPECT_EQ(rest.BoundsRect(), TRect(0, 30, 300, 150));
    EXPECT_EQ(top.Color(), clTeal);
    EXPECT_TRUE(top.ParentColor());
    EXPECT_EQ(top.Font()->Name(), "Arial");
    f.SetColor(clNavy);
    EXPECT_EQ(rest.Color(), clNavy);
    rest.SetColor(clRed);
    f.SetColor(clGreen);
    EXPECT_EQ(rest.Color(), clRed);
    EXPECT_FALSE(rest.ParentColor());
    top.SetVisible(false);
    // Hiding the top control gives its strip back to the client-aligned one.
    EXPECT_EQ(rest.BoundsRect(), TRect(0, 0, 300, 150));
    // Anchors: a control held to the right and bottom edges moves with them; one held to both sides grows.
    TProbe corner(nullptr, "C"), wide(nullptr, "W");
    corner.SetParent(&f);
    wide.SetParent(&f);
    corner.SetBounds(250, 120, 40, 20);
    corner.SetAnchors(akRight | akBottom);
    wide.SetBounds(10, 10, 100, 20);
    wide.SetAnchors(akLeft | akTop | akRight);
    f.SetBounds(0, 0, 350, 170);
    // The form grows by 50 across and 20 down, so the right- and bottom-anchored corner moves from
    // (250,120) to (300,140).
    EXPECT_EQ(corner.BoundsRect(), TRect(300, 140, 340, 160));
    // Held to both sides, the control's width grows by the same 50, from 100 to 150.
    EXPECT_EQ(wide.Width(), 150);
}

TEST_F(FormFixture, PaintMessagesDrawOnTheCanvasTheyBring) {
    // As a transparent child paints its parent's background: the parent paints into another canvas,
    // its graphic children at their places.
    auto* cross = new TCross(form);
    cross->SetParent(a);
    cross->SetBounds(10, 10, 40, 30);
    a->fill = clLime;
    TBitmap bmp(60, 40, pf24bit);
    TCanvas* dc = bmp.Canvas();
    // With the origin at (-5,-5), A's point (10,10) lands on bitmap pixel (5,5) and A's (5,5) on
    // (0,0).
    dc->SetViewportOrg(-5, -5);
    a->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    a->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    dc->SetViewportOrg(0, 0);
    // Read with the origin reset, so these are plain bitmap pixels.
    EXPECT_EQ(dc->Pixel(0, 0), clLime);
    EXPECT_EQ(dc->Pixel(5, 5), clRed);  // the cross's corner (10, 10) shifted by the origin
    EXPECT_EQ(dc->Pixel(5 + 1, 5), clLime);
}

TEST_F(FormFixture, DrawingOutsidePaintShowsAtOnceAndXorUndoesIt) {
    // A rubber band drawn on the control's canvas between paints, as the map window draws it.
    a->fill = clWhite;
    a->Repaint();
    int painted = a->paints;
    TCanvas* c = a->Canvas();
    // XOR mode: drawing the same band twice restores every pixel, which the second Polyline below
    // relies on.
    c->Pen()->SetMode(pmXor);
    c->Pen()->SetColor(RGB(0x40, 0x80, 0xC0));
    c->Pen()->SetStyle(psDot);
    TPoint band[] = {{10, 10}, {60, 10}, {60, 50}, {10, 50}, {10, 10}};
    c->Polyline(band, 5);
    std::unique_ptr<TBitmap> on(a->CopySurface());
    EXPECT_NE(on->Canvas()->Pixel(10, 10), clWhite);
    EXPECT_EQ(a->paints, painted);  // no paint was needed
    c->Polyline(band, 5);
    c->Pen()->SetMode(pmCopy);
    std::unique_ptr<TBitmap> off(a->CopySurface());
    // After the second pass the whole row at y = 10 is white again.
    for (int x = 0; x < 100; ++x) EXPECT_EQ(off->Canvas()->Pixel(x, 10), clWhite);
    // Clicks on a window's frame are not client messages.
    log.clear();
    a->SetBorderStyle(bsSingle);
    UiTest::Flush();
    // With a single border, (-1,-1) lies on the frame, outside the client area.
    UiTest::MouseDown(a, -1, -1);
    UiTest::MouseUp(a, -1, -1);
    for (const std::string& e : log) EXPECT_EQ(e.find("down"), std::string::npos) << e;
}

TEST_F(FormFixture, ApplicationHintFollowsTheControlUnderTheMouse) {
    a->SetHint("Short|The long hint of A");
    int changes = 0;
    Application->OnHint = [&](TObject*) { ++changes; };
    UiTest::MouseMove(a, 3, 3);
    // The application hint is the part after '|'; GetShortHint gives the part before it.
    EXPECT_EQ(Application->Hint(), "The long hint of A");
    EXPECT_EQ(GetShortHint(a->Hint()), "Short");
    UiTest::MouseMove(b, 3, 3);
    // B has no hint, so the hint empties; the two changes are A's and then B's.
    EXPECT_EQ(Application->Hint(), "");
    EXPECT_EQ(changes, 2);
    Application->OnHint = nullptr;
}

TEST_F(FormFixture, DeviceContextsOfWindowsAndTheScreen) {
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    screen->Font()->SetName("Arial");
    screen->Font()->SetSize(10);
    EXPECT_GT(screen->TextHeight("X"), 8);
    // The screen device context reports 96 dots per inch and -1 for NUMCOLORS.
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), -1);
    TEXTMETRIC tm;
    GetTextMetrics(screen, tm);
    // Arial reports TrueType; MS Sans Serif, checked next, does not.
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
    screen->Font()->SetName("MS Sans Serif");
    GetTextMetrics(screen, tm);
    EXPECT_FALSE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
    ReleaseDC(nullptr, screen);
    HDC dc = GetDC(a);
    dc->Brush()->SetColor(clMaroon);
    // Drawing through A's device context reaches A's surface at once.
    dc->FillRect(TRect(0, 0, 5, 5));
    std::unique_ptr<TBitmap> s(a->CopySurface());
    EXPECT_EQ(s->Canvas()->Pixel(2, 2), clMaroon);
    ReleaseDC(a, dc);
}

TEST_F(FormFixture, DragFromOneControlAndDropOnAnother) {
    // Dragging starts on A's mouse down; Dragging() is true right after the press.
    a->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { a->BeginDrag(false, -1); };
    std::vector<std::string> seen;
    b->OnDragOver = [&](TObject*, TObject* src, int x, int y, TDragState st, bool& accept) {
        seen.push_back("over" + std::to_string(int(st)) + "@" + std::to_string(x) + "," + std::to_string(y));
        // Accepted only from A and only left of x = 50.
        accept = src == a && x < 50;
    };
    TObject* dropped = nullptr;
    b->OnDragDrop = [&](TObject*, TObject* src, int, int) { dropped = src; };
    // A non-null sentinel, so the nullptr expected after a refused drop shows OnEndDrag really
    // ran.
    TObject* ended = reinterpret_cast<TObject*>(1);
    a->OnEndDrag = [&](TObject*, TObject* target, int, int) { ended = target; };
    UiTest::MouseDown(a, 5, 5);
    EXPECT_TRUE(a->Dragging());
    UiTest::MouseMove(b, 10, 10, MK_LBUTTON);
    UiTest::MouseMove(b, 12, 10, MK_LBUTTON);
    UiTest::MouseUp(b, 12, 10);
    EXPECT_FALSE(a->Dragging());
    // Two OnDragOver calls, logged with drag states 0 and 2, at the two move points.
    EXPECT_EQ(seen, (std::vector<std::string>{"over0@10,10", "over2@12,10"}));
    EXPECT_EQ(dropped, a);
    EXPECT_EQ(ended, b);
    // Released where the target refuses: no drop, the source hears of no target.
    dropped = nullptr;
    UiTest::MouseDown(a, 5, 5);
    UiTest::MouseMove(b, 80, 10, MK_LBUTTON);
    UiTest::MouseUp(b, 80, 10);
    EXPECT_EQ(dropped, nullptr);
    // Released at x = 80, where B refuses: no drop, and the source's target is null.
    EXPECT_EQ(ended, nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(FormFixture, WindowCoveredByALaterFormOrOutsideTheWorkArea) {
    EXPECT_FALSE(IsWindowCovered(a));
    TForm other(nullptr);
    other.SetBounds(400, 10, 100, 100);
    other.Show();
    EXPECT_FALSE(IsWindowCovered(a));
    other.SetBounds(20, 20, 100, 100);  // over A
    // Other, shown later, overlaps A, so A is covered but other is not.
    EXPECT_TRUE(IsWindowCovered(a));
    EXPECT_FALSE(IsWindowCovered(&other));
    other.Hide();
    EXPECT_FALSE(IsWindowCovered(a));
    form->SetBounds(-50, 10, 300, 200);  // partly off the screen
    // A form partly off the screen counts as covered too.
    EXPECT_TRUE(IsWindowCovered(a));
}
