/*
 * Runs the main window that builds map sheet indexes on five pages. Pages 0 and 1 cut a lon/lat
 * window into sheets, page 2 splits a plane rectangle into grid sheets, page 3 converts a list of
 * sheet numbers, and page 4 finds the sheets holding listed points. Each result is stored in a
 * field (FSheets54, FSheets80, FCustom, FConverted, FQueried), and its check list's items point
 * into that field through TTessarolObject records kept in referring_. So after any change to a
 * field, ListReferring must repoint the items. The source and point lists instead own heap
 * objects, which ClearItems and DeleteCheckedItems delete. MakeRoomFor checks memory and empties
 * the old result before the engine builds a new one, and page files are read and validated whole
 * before any edit changes.
 */
#include "app/unCreateTessarRg.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include "app/unInputPoint.h"
#include "app/unInputString.h"
#include "app/unPreview.h"
#include "app/unProgBar.h"
#include "app/unTFInformation.h"
#include "platform/office/Excel.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/MemoryBacking.h"
#include "platform/rtl/MemoryStatus.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FormLoader.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "widgets/VtCommon.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/PlatformClasses.h"
#include "widgets/VtChkLst.h"
#include "widgets/VtCmboBx.h"
#include "widgets/VtEdit.h"
#include "widgets/VtPanel.h"
#include "widgets/VtRadChk.h"
#include "widgets/VtSpnEdt.h"
#include "widgets/VtTabs.h"

TfrmCreateTessarRg* frmCreateTessarRg = nullptr;

namespace {

// The engine's input errors go to the shell's message box, owned by the main window.
class MessageBoxReport : public ITessarErrorReport {
public:
    // Each engine error becomes one modal box with only an OK button, under the engine's own
    // caption.
    void ShowError(const std::string& text, const std::string& caption) override {
        Application->MessageBox(text, caption, MB_OK | MB_ICONERROR);
    }
};
// These live for the whole program: the window's constructor hands their addresses to the engine
// and its destructor takes them back.
MessageBoxReport g_report;
TProgBarProgress g_progress;

// A failure with its cause on a line of its own, when there is one.
std::string WithCause(const std::string& what, const std::string& cause) {
    // Example: what "A" with cause "B" gives "A", CRLF, "B"; with an empty cause it gives "A"
    // alone.
    return cause.empty() ? what : what + "\r\n" + cause;
}

// Header row of the standard sheet workbook: the sheet number, its four longitude and latitude
// bounds, then X and Y of four corners, 13 columns in all.
const char* const kStandardHeader = "图幅号,最小经度,最小纬度,最大经度,最大纬度,X1,Y1,X2,Y2,X3,Y3,X4,Y4";
// Header row of the grid sheet workbook: the name and the four plane bounds, five columns.
const char* const kGridHeader = "图幅号,最小X,最小Y,最大X,最大Y";

// The main window takes no input while an export runs and processes messages, so nothing can change
// the sheets being written.
class DisabledWhile {
public:
    // The control is disabled at once and enabled again by the destructor, so the window comes
    // back even when an export throws.
    explicit DisabledWhile(TControl* c) : c_(c) { c_->SetEnabled(false); }
    ~DisabledWhile() { c_->SetEnabled(true); }

private:
    TControl* c_;
};

// Only the tail is lowered, so end must be given in lower case. Example: "Map.XLS" with ".xls"
// gives true.
bool EndsWithNoCase(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && LowerCase(s.substr(s.size() - end.size())) == end;
}

constexpr TColor kEvenRowColor = RGB(227, 227, 227);

}  // namespace

namespace {

// Empty records that a referring object's unused reference binds to: a standard record leaves
// CustomTessarol on kNoGridSheet, and a grid record leaves Tessarol on kNoSheet.
const TStandardTessarol kNoSheet;
const TCustomTessarol kNoGridSheet;

// What a listed sheet takes: its record in the result field, its item's object, text and object slot,
// and its check state.
constexpr size_t kItemBytes = sizeof(std::string) + sizeof(TObject*) + 4;
// The bytes one listed sheet costs, given to CheckTessarMemory both for the sheets to come and for
// those a list gives back.
constexpr size_t kListedSheetBytes = sizeof(TStandardTessarol) + sizeof(TTessarolObject) + kItemBytes;

// A listed grid sheet: its name may be too long to live in the record, and its item holds the name again.
size_t ListedGridSheetBytes(size_t longestName) {
    // Example: if the longest name needs L heap bytes, each sheet counts its record, its object,
    // its item and 2L, one L for the record and one for the item's text.
    return sizeof(TCustomTessarol) + sizeof(TTessarolObject) + kItemBytes + 2 * StringHeapBytes(longestName);
}

// The text an item shows is the sheet number for a standard record and the name for a grid record.
// ListReferring picks between them by overload.
const std::string& TextOf(const TStandardTessarol& t) { return t.SheetNo; }
const std::string& TextOf(const TCustomTessarol& t) { return t.Name; }

template <class Rows>
size_t RecordCount(const Rows& rows) {
    // Sums the records across every row; ListReferring reserves exactly this many objects.
    size_t n = 0;
    for (auto& r : rows) n += r.size();
    return n;
}

}  // namespace

// Owning form: both references bind to the members of the object's own copy, so its records stay
// valid wherever the source record goes afterwards.
TTessarolObject::TTessarolObject(std::unique_ptr<Copy> copy)
    : copy_(std::move(copy)), Tessarol(copy_->standard), CustomTessarol(copy_->custom) {}

// Copies a standard record into the object's own storage. Point and source items use this, and
// each such item owns its object.
TTessarolObject::TTessarolObject(const TStandardTessarol& rec) : TTessarolObject(std::make_unique<Copy>()) {
    copy_->standard = rec;
}

// The same for a grid record; the caller owns the returned object.
TTessarolObject* TTessarolObject::CreateCustom(const TCustomTessarol& rec) {
    auto* o = new TTessarolObject(std::make_unique<Copy>());
    o->copy_->custom = rec;
    return o;
}

// Referring form: it binds straight to the field's record, so that record must stay where it is
// while an item points at this object.
TTessarolObject::TTessarolObject(ReferTag, const TStandardTessarol& rec) : Tessarol(rec), CustomTessarol(kNoGridSheet) {}

TTessarolObject::TTessarolObject(ReferTag, const TCustomTessarol& rec) : Tessarol(kNoSheet), CustomTessarol(rec) {}

const TClassInfo& TfrmCreateTessarRg::StaticClass() {
    // Built once, on the first call. Each entry maps a handler name from the form resource to its
    // member, so a handler left out here cannot be wired from the form. The class info chains to
    // TForm's.
    static TClassInfo ci = [] {
        using F = TfrmCreateTessarRg;
        TClassInfo c{"TfrmCreateTessarRg", &TForm::StaticClass(), {}, {}, {}};
        c.methods = {
            Method("FormCreate", &F::FormCreate), Method("VtBitBtn1Click", &F::VtBitBtn1Click),
            Method("VtBitBtn3Click", &F::VtBitBtn3Click), Method("VtPageControl1Change", &F::VtPageControl1Change),
            Method("VtListBoxDrawItem", &F::VtListBoxDrawItem), Method("mnuSelAllClick", &F::mnuSelAllClick),
            Method("mnuSelNoneClick", &F::mnuSelNoneClick), Method("N7Click", &F::N7Click),
            Method("PopupMenu3Popup", &F::PopupMenu3Popup), Method("VtSpinEdit1Change", &F::VtSpinEdit1Change),
            Method("VtSpinEdit14Change", &F::VtSpinEdit14Change), Method("VtCheckBox1Click", &F::VtCheckBox1Click),
            Method("VtCheckBox2Click", &F::VtCheckBox2Click), Method("VtCheckBox3Click", &F::VtCheckBox3Click),
            Method("VtCheckBox4Click", &F::VtCheckBox4Click), Method("VtComboBox6Change", &F::VtComboBox6Change),
            Method("VtComboBox8Change", &F::VtComboBox8Change), Method("VtSpinEdit34Change", &F::VtSpinEdit34Change),
            Method("VtSpinEdit39Change", &F::VtSpinEdit39Change), Method("VtSpinEdit13Change", &F::VtSpinEdit13Change),
            Method("VtSpinEdit26Change", &F::VtSpinEdit26Change), Method("ShowInfoClick", &F::ShowInfoClick),
            Method("ShowCustomInfoClick", &F::ShowCustomInfoClick),
            Method("ImportCornersClick", &F::ImportCornersClick),
            Method("ImportGridSheetClick", &F::ImportGridSheetClick), Method("DeleteClick", &F::DeleteClick),
            Method("DeletePointsClick", &F::DeletePointsClick), Method("FindClick", &F::FindClick),
            Method("VtToolbarButton23Click", &F::VtToolbarButton23Click),
            Method("VtRadioButton9Click", &F::VtRadioButton9Click),
            Method("VtRadioButton10Click", &F::VtRadioButton10Click), Method("N1Click", &F::N1Click),
            Method("N3Click", &F::N3Click), Method("VtToolbarButton16Click", &F::VtToolbarButton16Click),
            Method("VtToolbarButton20Click", &F::VtToolbarButton20Click), Method("N4Click", &F::N4Click),
            Method("N5Click", &F::N5Click), Method("N6Click", &F::N6Click),
            Method("N2Click", &F::N2Click), Method("N8Click", &F::N8Click), Method("Excel1Click", &F::Excel1Click),
            Method("XLS1Click", &F::XLS1Click), Method("VtBitBtn2Click", &F::VtBitBtn2Click),
            Method("VtToolbarButton12Click", &F::VtToolbarButton12Click),
            Method("VtToolbarButton13Click", &F::VtToolbarButton13Click),
            Method("VtToolbarButton24Click", &F::VtToolbarButton24Click),
            Method("VtToolbarButton14Click", &F::VtToolbarButton14Click),
            Method("VtToolbarButton26Click", &F::VtToolbarButton26Click)};
        return c;
    }();
    return ci;
}

TfrmCreateTessarRg::TfrmCreateTessarRg(TComponent* owner) : TForm(owner) {
    // The controls are created from the form resource before any of them is looked up by name.
    InitComponentFromResource(this);
    for (int i = 0; i < 7; ++i) {
        // lists_[0..6] are VtCheckList1..7: results of pages 0 and 1, grid results, conversion
        // sources, conversion results, query points and query results.
        lists_[i] = Get<TVtCheckList>("VtCheckList" + std::to_string(i + 1));
        // Items are drawn 4 pixels down: room for the descenders of the CJK font's Latin letters.
        lists_[i]->SetItemHeight(20);
    }
    pages_ = Get<TVtPageControl>("VtPageControl1");
    // The engine reports errors and progress through these for as long as the window exists.
    SetTessarErrorReport(&g_report);
    SetTessarProgress(&g_progress);
}

TfrmCreateTessarRg::~TfrmCreateTessarRg() {
    // Withdrawn first. ClearItems then deletes the objects that the source and point lists own.
    SetTessarErrorReport(nullptr);
    SetTessarProgress(nullptr);
    for (TVtCheckList* l : lists_)
        if (l) ClearItems(l);
}

template <class T>
T* TfrmCreateTessarRg::Get(const std::string& name) const {
    // The name is looked up on every call. A missing or mistyped component throws EComponentError
    // rather than giving null.
    T* c = dynamic_cast<T*>(FindComponent(name));
    if (!c) throw EComponentError("Component " + name + " not found");
    return c;
}

// Name builders: Spin(13) finds VtSpinEdit13, and the others work the same way.
TVtSpinEdit* TfrmCreateTessarRg::Spin(int n) const { return Get<TVtSpinEdit>("VtSpinEdit" + std::to_string(n)); }
TVtNumericEdit* TfrmCreateTessarRg::Numeric(int n) const {
    return Get<TVtNumericEdit>("VtNumericEdit" + std::to_string(n));
}
TVtComboBox* TfrmCreateTessarRg::Combo(int n) const { return Get<TVtComboBox>("VtComboBox" + std::to_string(n)); }
TVtCheckBox* TfrmCreateTessarRg::Check(int n) const { return Get<TVtCheckBox>("VtCheckBox" + std::to_string(n)); }
TVtRadioButton* TfrmCreateTessarRg::Radio(int n) const {
    return Get<TVtRadioButton>("VtRadioButton" + std::to_string(n));
}

TDmsAngle TfrmCreateTessarRg::DmsOf(int s) const {
    // An angle is three consecutive spins for degrees, minutes and seconds: DmsOf(1) reads spins
    // 1, 2 and 3.
    return {double(Spin(s)->Value()), double(Spin(s + 1)->Value()), double(Spin(s + 2)->Value())};
}

void TfrmCreateTessarRg::SetDms(int s, const TDmsAngle& a) {
    Spin(s)->SetValue(a.Degrees);
    Spin(s + 1)->SetValue(a.Minutes);
    Spin(s + 2)->SetValue(a.Seconds);
}

void TfrmCreateTessarRg::FormCreate(TObject*) {
    Application->SetTitle("Quillmark");
    SetCaption("Quillmark");
}

void TfrmCreateTessarRg::VtBitBtn3Click(TObject*) { Close(); }

// ---- page change -------------------------------------------------------------------------------------

void TfrmCreateTessarRg::VtPageControl1Change(TObject*) {
    // Only pages 0..4 exist; any other index leaves the controls as they were.
    const int page = pages_->GetActivePageIndex();
    if (page < 0 || page > 4) return;
    // The grid page has no geographic sheets, so the lon/lat MIF, kilometre MIF, geographic
    // preview and kilometre workbook items are hidden there.
    const bool grid = page == 2;
    // The caption follows the page: page 3 converts, page 4 queries and the others generate.
    // Generate runs each case.
    Get<TVtBitBtn>("VtBitBtn1")->SetCaption(page == 3 ? "转换图幅号" : page == 4 ? "查询图幅号" : "生成图幅号");
    for (const char* n : {"N1", "N8", "N5", "XLS1"}) Get<TMenuItem>(n)->SetVisible(!grid);
    Get<TMenuItem>("N2")->SetCaption(grid ? "投影坐标" : "投影坐标（米）");
    Get<TMenuItem>("Excel1")->SetCaption(grid ? "导出XLS文件" : "导出XLS文件（米）");
    for (const char* n : {"VtBitBtn1", "VtBitBtn2", "VtMenuButton1", "VtMenuButton2"})
        Get<TControl>(n)->SetEnabled(true);
}

// ---- result lists ------------------------------------------------------------------------------------

void TfrmCreateTessarRg::VtListBoxDrawItem(TWinControl* control, int index, TRect rect, uint16_t state) {
    // The handler is shared by all the lists; a control that is not a check list is not drawn.
    auto* list = dynamic_cast<TVtCheckList*>(control);
    if (!list) return;
    TCanvas* c = list->Canvas();
    const bool selected = state & odSelected;
    // A selected row takes the system hot-light colour. Otherwise even indexes get the grey band
    // and odd ones the window colour, so rows 0, 2 and 4 are grey.
    c->Brush()->SetColor(selected ? TColor(clSystemColor | COLOR_HOTLIGHT) : index % 2 == 0 ? kEvenRowColor : clWindow);
    c->FillRect(rect);
    c->Font()->SetColor(selected ? clCaptionText : clBlack);
    c->TextOut(rect.Left + 2, rect.Top + 4, list->Items()->Strings(index));
}

namespace {

// One repaint and one measure of a list at the end of many changes, not one a change.
class UpdatingItems {
public:
    // Begin is called in the constructor and End in the destructor. Copying is deleted, so the
    // pair runs exactly once.
    explicit UpdatingItems(TItemStrings* items) : items_(items) { items_->BeginUpdate(); }
    ~UpdatingItems() { items_->EndUpdate(); }
    UpdatingItems(const UpdatingItems&) = delete;
    UpdatingItems& operator=(const UpdatingItems&) = delete;

private:
    TItemStrings* items_;
};

bool InObjects(const std::vector<TTessarolObject>& objects, const TObject* o) {
    if (objects.empty()) return false;
    const void* p = o;
    // std::less gives a total order over any pointers, so the test is defined even for an object
    // outside the vector. True means the item's object is a referring one that the vector owns,
    // and it must not be deleted.
    return std::less_equal<const void*>()(objects.data(), p) &&
           std::less<const void*>()(p, objects.data() + objects.size());
}

}  // namespace

void TfrmCreateTessarRg::ClearItems(TVtCheckList* list) {
    TItemStrings* items = list->Items();
    std::vector<TTessarolObject>& referring = ReferringOf(list);
    // Objects outside the referring vector were made with new for this list, and they are deleted
    // here.
    for (int i = 0; i < items->Count(); ++i)
        if (TObject* o = items->Objects(i); !InObjects(referring, o)) delete o;
    // The items go before the vector is freed, so no item is left pointing into freed storage.
    items->Clear();
    // Swapping with an empty vector releases the capacity as well as the elements.
    std::vector<TTessarolObject>().swap(referring);
}

TStandardTessarols* TfrmCreateTessarRg::FieldOf(const TVtCheckList* list) {
    // Only lists 0, 1, 4 and 6 have a standard result field. The grid, source and point lists give
    // null.
    return list == lists_[0] ? &FSheets54 : list == lists_[1] ? &FSheets80 : list == lists_[4] ? &FConverted
                                          : list == lists_[6] ? &FQueried : nullptr;
}

std::vector<TTessarolObject>& TfrmCreateTessarRg::ReferringOf(const TVtCheckList* list) {
    // Each page list has its own referring vector at the same index.
    for (int i = 0; i < 7; ++i)
        if (lists_[i] == list) return referring_[i];
    // Any other control throws, so a caller cannot go on with the wrong vector.
    throw EComponentError("The list is not a page list of the window");
}

void TfrmCreateTessarRg::MakeRoomFor(long long sheets, size_t bytesEach, TVtCheckList* list) {
    // Runs before anything is cleared. The third argument is what the list will give back, so the
    // engine can count it as free. When the request is refused here, the page keeps its list and
    // field.
    CheckTessarMemory(sheets, bytesEach, uint64_t(list->Items()->Count()) * bytesEach);
    ClearItems(list);
    // Swapping with an empty value frees the old result's capacity. Lists 0, 1, 4 and 6 drop their
    // standard field, and list 2 drops its grid field.
    if (TStandardTessarols* field = FieldOf(list)) TStandardTessarols().swap(*field);
    if (list == lists_[2]) TCustomTessarols().swap(FCustom);
    ReturnFreeMemory();
}

template <class Rows>
void TfrmCreateTessarRg::ListReferring(const Rows& field, TVtCheckList* list) {
    std::vector<TTessarolObject> objects;
    // Reserving the exact count means emplace_back never reallocates, so the addresses handed to
    // the items below stay valid.
    objects.reserve(RecordCount(field));
    BackWithHugePages({{objects.data(), objects.capacity() * sizeof(TTessarolObject)}});
    for (auto& row : field)
        for (auto& rec : row) objects.emplace_back(TTessarolObject::Refer, rec);
    TItemStrings* items = list->Items();
    // The objects the items held stay until the items hold the new ones.
    std::swap(objects, ReferringOf(list));
    std::vector<TTessarolObject>& now = ReferringOf(list);
    if (items->Count() > 0) {  // after a delete: the same items, their records moved up
        // Items and objects are matched by position. After DeleteCheckedItems both have lost the
        // same entries, so item k gets object k. An item beyond the new count that pointed into
        // the old vector is set to null.
        for (int k = 0; k < items->Count(); ++k)
            if (size_t(k) < now.size()) items->SetObjects(k, &now[size_t(k)]);
            else if (InObjects(objects, items->Objects(k))) items->SetObjects(k, nullptr);  // never left dangling
        return;
    }
    // For a fresh list, the list updates once for all the items.
    UpdatingItems updating(items);
    items->Reserve(int(now.size()));
    size_t k = 0;
    for (auto& row : field)
        for (auto& rec : row) items->AddObject(TextOf(rec), &now[k++]);
}

TVtCheckList* TfrmCreateTessarRg::ListOf(TObject* button) const {
    // Each tool button sits in the group box of its list.
    auto* b = dynamic_cast<TControl*>(button);
    // A check list passed as sender is its own list.
    if (auto* l = dynamic_cast<TVtCheckList*>(button)) return l;
    if (!b || !b->Parent()) return nullptr;
    TWinControl* group = b->Parent();
    // Returns the first list whose parent is the sender's parent, or null when the sender sits
    // anywhere else.
    for (TVtCheckList* l : lists_)
        if (l->Parent() == group) return l;
    return nullptr;
}

void TfrmCreateTessarRg::AddTessarolsToList(TStandardTessarols&& sheets, TVtCheckList* list, int kind,
                                            double offsetX, double offsetY) {
    // kind picks the field: 0 is FSheets54, 1 is FSheets80, 3 is FConverted and any other value is
    // FQueried.
    TStandardTessarols& field = kind == 0 ? FSheets54 : kind == 1 ? FSheets80 : kind == 3 ? FConverted : FQueried;
    // The list is cleared before the field is replaced, because the items refer to the old
    // records.
    ClearItems(list);
    field = std::move(sheets);
    // The offsets are subtracted from all four corners. Example: an X offset of 39,000,000 turns
    // an X of 39,500,000 into 500,000. When both offsets are zero, the loops are skipped.
    if (offsetX != 0 || offsetY != 0)
        for (auto& column : field)
            for (TStandardTessarol& t : column)
                for (TPlanePoint* p : {&t.LT, &t.RT, &t.RB, &t.LB}) {
                    p->X -= offsetX;
                    p->Y -= offsetY;
                }
    ListReferring(field, list);
}

void TfrmCreateTessarRg::AddTessarolsToList(const TStandardTessarols& sheets, TVtCheckList* list, int kind,
                                            double offsetX, double offsetY) {
    // The const overload copies the sheets and moves the copy in.
    AddTessarolsToList(TStandardTessarols(sheets), list, kind, offsetX, offsetY);
}

void TfrmCreateTessarRg::AddCustomTessarolsToList(TCustomTessarols&& sheets, TVtCheckList* list) {
    ClearItems(list);
    // Same order as for standard sheets: the items are cleared, then the field is replaced, then
    // the items are rebuilt to refer to it.
    FCustom = std::move(sheets);
    ListReferring(FCustom, list);
}

void TfrmCreateTessarRg::AddCustomTessarolsToList(const TCustomTessarols& sheets, TVtCheckList* list) {
    AddCustomTessarolsToList(TCustomTessarols(sheets), list);
}

// ---- Generate ----------------------------------------------------------------------------------------

void TfrmCreateTessarRg::GenerateLatLon(int page) {
    const bool p0 = page == 0;
    // Page 0 reads its spin groups from 1 and page 1 from 14. West is at s, South at s+3, East at
    // s+6 and North at s+9.
    const int s = p0 ? 1 : 14;
    const TDmsExtent window = {DmsOf(s), DmsOf(s + 3), DmsOf(s + 6), DmsOf(s + 9)};
    // Page 0 uses combo 2 for scale, combo 1 for zone kind, spin 13 for the meridian and numerics
    // 1 and 2 for offsets. Page 1 uses combos 4 and 3, spin 26 and numerics 3 and 4.
    const int scale = Combo(p0 ? 2 : 4)->ItemIndex();
    // Item 0 of the zone combo means 3-degree zones.
    const bool zone3 = Combo(p0 ? 1 : 3)->ItemIndex() == 0;
    const double cm = Spin(p0 ? 13 : 26)->Value();
    const double ox = Numeric(p0 ? 1 : 3)->Value(), oy = Numeric(p0 ? 2 : 4)->Value();
    // Page 0 computes in Beijing 54. Page 1 passes false, which its exports title Xi'an 80.
    const bool beijing = p0;
    TVtCheckList* list = lists_[p0 ? 0 : 1];
    TStandardTessarols result;
    // Either numbering serves scales 0..7; any other index lists nothing.
    if (scale >= 0 && scale < kScaleCount) MakeRoomFor(TessarolCount(window, scale), kListedSheetBytes, list);
    // Radio 1 (page 0) or 3 (page 1) picks the new numbering, where one engine call serves every
    // scale. Otherwise each scale has its own old-numbering call, and only GetTessarols1000k takes
    // an extra flag, which is passed as true.
    if (Radio(p0 ? 1 : 3)->Checked()) {
        if (scale >= 0 && scale < kScaleCount) GetNewTessarols(window, zone3, beijing, cm, scale, result);
    } else {
        switch (scale) {
        case 0: GetTessarols1000k(window, zone3, beijing, cm, true, result); break;
        case 1: GetTessarols500k(window, zone3, beijing, cm, result); break;
        case 2: GetTessarols250k(window, zone3, beijing, cm, result); break;
        case 3: GetTessarols100k(window, zone3, beijing, cm, result); break;
        case 4: GetTessarols50k(window, zone3, beijing, cm, result); break;
        case 5: GetTessarols25k(window, zone3, beijing, cm, result); break;
        case 6: GetTessarols10k(window, zone3, beijing, cm, result); break;
        case 7: GetTessarols5k(window, zone3, beijing, cm, result); break;
        default: break;
        }
    }
    // The offsets are applied after the engine returns. The list is rebuilt even when the result
    // is empty.
    AddTessarolsToList(std::move(result), list, p0 ? 0 : 1, ox, oy);
}

void TfrmCreateTessarRg::VtBitBtn1Click(TObject*) {
    // The engine refuses a request it cannot serve (inverted window, outside the sheets' area, too many
    // sheets) before anything is replaced, so the page keeps its list.
    try {
        Generate(pages_->GetActivePageIndex());
    } catch (const ERangeError& e) {
        // Only ERangeError is caught here; other exceptions pass on to the caller.
        ShowErrorBox(e.Message);
    }
}

void TfrmCreateTessarRg::Generate(int page) {
    switch (page) {
    case 0:
    case 1: GenerateLatLon(page); break;
    case 2: {
        // The grid page takes its rectangle from numerics 5..8, its row and column starts from
        // spins 30 and 31, its steps from spins 28 and 29 and its name template from VtEdit1.
        // Radio 9 picks naming by row and column.
        const TPlaneRect rect = {double(Numeric(5)->Value()), double(Numeric(6)->Value()), double(Numeric(7)->Value()),
                                 double(Numeric(8)->Value())};
        const int row = static_cast<int>(Spin(30)->Value()), col = static_cast<int>(Spin(31)->Value());
        const bool byRowCol = Radio(9)->Checked();
        const std::string name = Get<TVtEdit>("VtEdit1")->Text();
        const double dx = Spin(28)->Value(), dy = Spin(29)->Value();
        // The hidden scale edit VtSpinEdit27 is not read: a grid's sheets follow from its rectangle and steps alone.
        // Input the engine refuses it reports itself, and the list stays.
        size_t longest = 0;
        // The count runs first on the same input. A negative count means the engine refused the
        // input, and then neither MakeRoomFor nor the list changes. longest receives the longest
        // name's length for the memory estimate.
        if (const long long n = CustomTessarolCount(rect, row, col, byRowCol, name, dx, dy, longest); n >= 0)
            MakeRoomFor(n, ListedGridSheetBytes(longest), lists_[2]);
        TCustomTessarols result;
        // The list is replaced only when the engine builds the result.
        if (CreateCustomTessarols(rect, row, col, byRowCol, name, dx, dy, result))
            AddCustomTessarolsToList(std::move(result), lists_[2]);
        break;
    }
    case 3: {
        TStringList source;
        TItemStrings* items = lists_[3]->Items();
        // Conversion reads the sheet numbers as the source list shows them.
        for (int i = 0; i < items->Count(); ++i) source.Add(items->Strings(i));
        // The result list is sized and cleared from the source count before anything is converted.
        MakeRoomFor(ConvertedTessarolCount(source, Combo(5)->ItemIndex()), kListedSheetBytes, lists_[4]);
        TStandardTessarols result;
        ConvertSheetNoList(source, Combo(5)->ItemIndex(), Radio(5)->Checked(), Combo(6)->ItemIndex() == 0,
                           Radio(7)->Checked(), Spin(34)->Value(), result);
        // The result offsets come from numerics 9 and 10 and are subtracted as on pages 0 and 1.
        AddTessarolsToList(std::move(result), lists_[4], 3, Numeric(9)->Value(), Numeric(10)->Value());
        break;
    }
    case 4: {
        // The query uses combo 7 for scale, radio 11 for the new numbering, radio 13 for Beijing
        // 54, combo 8 for zone kind and spin 39 for the meridian.
        const int scale = Combo(7)->ItemIndex();
        const bool isNew = Radio(11)->Checked(), beijing = Radio(13)->Checked(), zone3 = Combo(8)->ItemIndex() == 0;
        const double cm = Spin(39)->Value();
        TItemStrings* items = lists_[5]->Items();
        // There is one row per point, in item order, so row i holds every sheet found at point i.
        // An item without an object leaves its row empty.
        TStandardTessarols result(static_cast<size_t>(items->Count()));
        for (int i = 0; i < items->Count(); ++i) {
            auto* o = dynamic_cast<TTessarolObject*>(items->Objects(i));
            if (!o) continue;
            TStandardTessarols found;
            // A point keeps its longitude in West and its latitude in South.
            GetTessarolsAtPoint(o->Tessarol.West, o->Tessarol.South, scale, isNew, zone3, beijing, cm, found);
            for (auto& column : found)
                for (auto& t : column) result[i].push_back(t);
        }
        AddTessarolsToList(std::move(result), lists_[6], 4, Numeric(11)->Value(), Numeric(12)->Value());
        break;
    }
    default: break;
    }
}

// ---- check-list popup --------------------------------------------------------------------------------

void TfrmCreateTessarRg::mnuSelAllClick(TObject*) {
    // Acts on the list the popup was opened on, not on the one that has the focus.
    if (auto* l = dynamic_cast<TVtCheckList*>(Get<TPopupMenu>("PopupMenu3")->PopupComponent())) l->CheckAll();
}

void TfrmCreateTessarRg::mnuSelNoneClick(TObject*) {
    if (auto* l = dynamic_cast<TVtCheckList*>(Get<TPopupMenu>("PopupMenu3")->PopupComponent())) l->UncheckAll();
}

void TfrmCreateTessarRg::N7Click(TObject*) {
    auto* l = dynamic_cast<TVtCheckList*>(Get<TPopupMenu>("PopupMenu3")->PopupComponent());
    if (!l) return;
    for (int i = 0; i < l->Items()->Count(); ++i) l->SetItemChecked(i, !l->ItemChecked(i));
}

void TfrmCreateTessarRg::PopupMenu3Popup(TObject*) {
    auto* l = dynamic_cast<TVtCheckList*>(Get<TPopupMenu>("PopupMenu3")->PopupComponent());
    if (!l) return;
    // Example: with 5 items all checked, select-all and invert are off and select-none is on. With
    // 5 items and 2 checked, all three are on.
    const int n = l->Items()->Count(), c = l->ItemsChecked();
    Get<TMenuItem>("mnuSelAll")->SetEnabled(n > 0 && c != n);
    Get<TMenuItem>("mnuSelNone")->SetEnabled(c >= 1);
    Get<TMenuItem>("N7")->SetEnabled(c > 0 && n > c);
}

// ---- zones and offsets -------------------------------------------------------------------------------

void TfrmCreateTessarRg::SetZoneOffset(TVtCheckBox* box, bool threeDegree, TVtNumericEdit* offset, double cm) {
    // The same national zone number as the engine's false easting, so the offset strips exactly the prefix.
    const double n = GetZoneNumber(threeDegree, cm);
    // Example: a zone number of 39, with the box checked and a meridian above 0, gives 39,000,000.
    // An unchecked box or a meridian of 0 gives 0.
    offset->SetValue(box->Checked() && cm > 0 ? n * 1000000 : 0);
}

void TfrmCreateTessarRg::UpdateCentralMeridian(const TDmsAngle& longitude, bool threeDegree, TVtSpinEdit* meridian) {
    // The meridian comes from the group's longitude in decimal degrees and the zone kind.
    meridian->SetValue(GetCentralMeridian(threeDegree, DmsToDegree(longitude)));
}

void TfrmCreateTessarRg::VtSpinEdit1Change(TObject*) {
    const bool z3 = Combo(1)->ItemIndex() == 0;
    // When the west longitude changes, the meridian follows it and the offset then follows the new
    // meridian. Page 1 does the same with its own controls.
    UpdateCentralMeridian(DmsOf(1), z3, Spin(13));
    Numeric(1)->SetValue(0);
    SetZoneOffset(Check(1), z3, Numeric(1), Spin(13)->Value());
}

void TfrmCreateTessarRg::VtSpinEdit14Change(TObject*) {
    const bool z3 = Combo(3)->ItemIndex() == 0;
    UpdateCentralMeridian(DmsOf(14), z3, Spin(26));
    Numeric(3)->SetValue(0);
    SetZoneOffset(Check(2), z3, Numeric(3), Spin(26)->Value());
}

// The offset follows the meridian in use (the edit), so a meridian typed by hand keeps its own prefix.
void TfrmCreateTessarRg::VtCheckBox1Click(TObject*) {
    // A west longitude of 0 or below leaves the offset as it is.
    if (DmsToDegree(DmsOf(1)) > 0) SetZoneOffset(Check(1), Combo(1)->ItemIndex() == 0, Numeric(1), Spin(13)->Value());
}

void TfrmCreateTessarRg::VtCheckBox2Click(TObject*) {
    if (DmsToDegree(DmsOf(14)) > 0) SetZoneOffset(Check(2), Combo(3)->ItemIndex() == 0, Numeric(3), Spin(26)->Value());
}

void TfrmCreateTessarRg::VtSpinEdit13Change(TObject*) {
    // A meridian typed by hand works out its own offset.
    SetZoneOffset(Check(1), Combo(1)->ItemIndex() == 0, Numeric(1), Spin(13)->Value());
}

void TfrmCreateTessarRg::VtSpinEdit26Change(TObject*) {
    SetZoneOffset(Check(2), Combo(3)->ItemIndex() == 0, Numeric(3), Spin(26)->Value());
}

void TfrmCreateTessarRg::VtCheckBox3Click(TObject*) {
    // Page 3 uses box 3, combo 6, numeric 9 and spin 34. Page 4 below uses box 4, combo 8, numeric
    // 11 and spin 39.
    SetZoneOffset(Check(3), Combo(6)->ItemIndex() == 0, Numeric(9), Spin(34)->Value());
}

void TfrmCreateTessarRg::VtCheckBox4Click(TObject*) {
    SetZoneOffset(Check(4), Combo(8)->ItemIndex() == 0, Numeric(11), Spin(39)->Value());
}

namespace {

template <class Text>
double WestmostLongitude(int count, Text text) {
    // With no lines the result is 0. With lines, the result stays 360 when none is a standard
    // number, and callers read 360 as no result.
    if (count == 0) return 0;
    double west = 360.0;
    for (int i = 0; i < count; ++i) {
        const std::string& s = text(i);
        // A value of 0 marks a non-standard number. A value of 1 is read with the old numbering
        // and any other value with the new, as everywhere in this file.
        const int standard = GetSheetNoStandard(s);
        if (standard == 0) continue;
        TDmsExtent e = standard == 1 ? OldSheetNoToExtent(s) : NewSheetNoToExtent(s);
        // Keeps the smallest west bound, in decimal degrees.
        west = std::fmin(west, DmsToDegree(e.West));
    }
    return west;
}

}  // namespace

double TfrmCreateTessarRg::GetWestmostLongitude(const TItemStrings& items) {
    return WestmostLongitude(items.Count(), [&items](int i) -> const std::string& { return items.Strings(i); });
}

double TfrmCreateTessarRg::GetWestmostLongitude(const TStringList& lines) {
    return WestmostLongitude(lines.Count(), [&lines](int i) -> const std::string& { return lines[i]; });
}

void TfrmCreateTessarRg::SetListCentralMeridian(TVtCheckList* list, TVtComboBox* zone, TVtSpinEdit* meridian) {
    double west;
    if (list == lists_[5]) {
        // The point list holds points, not sheet numbers: its westmost point decides.
        TItemStrings* items = list->Items();
        if (items->Count() == 0) return;
        // Items without an object are skipped. If none has one, 360 is passed on.
        west = 360;
        for (int i = 0; i < items->Count(); ++i)
            if (auto* o = dynamic_cast<TTessarolObject*>(items->Objects(i)))
                west = std::fmin(west, DmsToDegree(o->Tessarol.West));
    } else {
        west = GetWestmostLongitude(*list->Items());
        if (west >= 360) return;  // no valid number: the edit keeps its value
    }
    // The meridian is set only here, from the westmost longitude and the zone combo's choice.
    meridian->SetValue(GetCentralMeridian(zone->ItemIndex() == 0, west));
}

void TfrmCreateTessarRg::VtComboBox6Change(TObject*) {
    // When the zone kind changes on page 3, the meridian comes from the source list and the offset
    // from that meridian. Page 4 does the same from its point list.
    SetListCentralMeridian(lists_[3], Combo(6), Spin(34));
    SetZoneOffset(Check(3), Combo(6)->ItemIndex() == 0, Numeric(9), Spin(34)->Value());
}

void TfrmCreateTessarRg::VtComboBox8Change(TObject*) {
    SetListCentralMeridian(lists_[5], Combo(8), Spin(39));
    SetZoneOffset(Check(4), Combo(8)->ItemIndex() == 0, Numeric(11), Spin(39)->Value());
}

void TfrmCreateTessarRg::VtSpinEdit34Change(TObject*) {
    SetZoneOffset(Check(3), Combo(6)->ItemIndex() == 0, Numeric(9), Spin(34)->Value());
}

void TfrmCreateTessarRg::VtSpinEdit39Change(TObject*) {
    SetZoneOffset(Check(4), Combo(8)->ItemIndex() == 0, Numeric(11), Spin(39)->Value());
}

// ---- list tools --------------------------------------------------------------------------------------

void TfrmCreateTessarRg::ShowListItemInfo(TVtCheckList* list) {
    const int i = list->ItemIndex();
    // Nothing selected shows nothing, and an item without an object is skipped.
    if (i < 0) return;
    if (auto* o = dynamic_cast<TTessarolObject*>(list->Items()->Objects(i))) ShowTessarolInfo(o->Tessarol);
}

void TfrmCreateTessarRg::ShowTessarolInfo(const TStandardTessarol& sheet) {
    // The form is owned here and destroyed when ShowModal returns.
    std::unique_ptr<TfrmTFInformation> f(new TfrmTFInformation(Application));
    f->SetCaption("图幅信息");
    f->ShowSheet(sheet);
    f->ShowModal();
}

void TfrmCreateTessarRg::ShowInfoClick(TObject* sender) {
    if (TVtCheckList* l = ListOf(sender)) ShowListItemInfo(l);
}

void TfrmCreateTessarRg::ShowCustomInfoClick(TObject*) {
    const int i = lists_[2]->ItemIndex();
    if (i < 0) return;
    auto* o = dynamic_cast<TTessarolObject*>(lists_[2]->Items()->Objects(i));
    if (!o) return;
    std::unique_ptr<TfrmTFInformation> f(new TfrmTFInformation(Application));
    f->SetCaption("图幅信息");
    f->ShowGridSheet(o->CustomTessarol);
    f->ShowModal();
}

void TfrmCreateTessarRg::ImportCornersClick(TObject* sender) {
    TVtCheckList* l = ListOf(sender);
    if (!l || l->ItemIndex() < 0) return;
    auto* o = dynamic_cast<TTessarolObject*>(l->Items()->Objects(l->ItemIndex()));
    if (!o) return;
    // Only pages 0 and 1 have corner groups: list 0 fills the group starting at spin 1, and any
    // other list the group starting at 14.
    const int s = l == lists_[0] ? 1 : 14;
    const TStandardTessarol& t = o->Tessarol;
    SetDms(s, t.West);
    SetDms(s + 3, t.South);
    SetDms(s + 6, t.East);
    SetDms(s + 9, t.North);
}

void TfrmCreateTessarRg::ImportGridSheetClick(TObject*) {
    const int i = lists_[2]->ItemIndex();
    if (i < 0) return;
    auto* o = dynamic_cast<TTessarolObject*>(lists_[2]->Items()->Objects(i));
    if (!o) return;
    // The sheet's plane bounds go back into the rectangle edits 5..8, ready to be split again.
    Numeric(5)->SetValue(o->CustomTessarol.MinX);
    Numeric(6)->SetValue(o->CustomTessarol.MinY);
    Numeric(7)->SetValue(o->CustomTessarol.MaxX);
    Numeric(8)->SetValue(o->CustomTessarol.MaxY);
}

void TfrmCreateTessarRg::DeleteCheckedItems(TVtCheckList* list) {
    bool any = false;
    for (int i = 0; i < list->Items()->Count() && !any; ++i) any = list->ItemChecked(i);
    // When nothing is checked, the method returns before asking.
    if (!any) return;
    if (Application->MessageBox("真的要删除选中的数据吗？", "确认", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    TItemStrings* items = list->Items();
    std::vector<TTessarolObject>& referring = ReferringOf(list);
    // All at once: one by one, a long list with many of its items checked takes time by the square of its length.
    std::vector<bool> gone(static_cast<size_t>(items->Count()));
    std::vector<TObject*> owned;
    for (int i = 0; i < items->Count(); ++i)
        if (list->ItemChecked(i)) {
            gone[i] = true;
            // Owned objects are collected now and deleted once the items are gone, so no item
            // holds a freed object.
            if (TObject* o = items->Objects(i); !InObjects(referring, o)) owned.push_back(o);
        }
    {
        UpdatingItems updating(items);
        items->DeleteMarked(gone);
    }
    for (TObject* o : owned) delete o;
    // The page's stored result loses the same sheets, so that an export never writes a deleted one.
    // Items stand in the order of the field, outer index first.
    auto drop = [&gone](auto& field) {
        // k counts records across rows in item order. A record whose flat index is marked is
        // dropped and the rest move down. Example: rows [a,b] and [c] with b and c marked leave
        // [a], and the emptied row is then erased.
        size_t k = 0;
        for (auto& outer : field) {
            auto& inner = outer;
            size_t w = 0;
            for (size_t r = 0; r < inner.size(); ++r, ++k)
                if (k >= gone.size() || !gone[k]) {
                    if (w != r) inner[w] = std::move(inner[r]);
                    ++w;
                }
            inner.resize(w);
        }
        field.erase(std::remove_if(field.begin(), field.end(), [](const auto& o) { return o.empty(); }), field.end());
    };
    if (list == lists_[2]) {
        drop(FCustom);
        // Only a list whose items refer into the field has a non-empty referring vector;
        // ListReferring then repoints the items that are left.
        if (!referring.empty()) ListReferring(FCustom, list);
    } else if (TStandardTessarols* field = FieldOf(list)) {
        drop(*field);
        // The items that are left refer to their records where these now stand.
        if (!referring.empty()) ListReferring(*field, list);
    }
}

void TfrmCreateTessarRg::DeleteClick(TObject* sender) {
    if (TVtCheckList* l = ListOf(sender)) DeleteCheckedItems(l);
}

void TfrmCreateTessarRg::DeletePointsClick(TObject*) {
    DeleteCheckedItems(lists_[5]);
    // The point list's meridian follows the points that are left.
    SetListCentralMeridian(lists_[5], Combo(8), Spin(39));
}

void TfrmCreateTessarRg::FindInList(TVtCheckList* list) {
    TItemStrings* items = list->Items();
    if (items->Count() == 0) return;
    std::string text;
    if (!InputString("查找", "请输入要查找的数据", text)) return;
    list->SetFocus();
    // The match is on the whole text, with case ignored, and the first match is selected.
    const std::string wanted = UpperCase(text);
    for (int i = 0; i < items->Count(); ++i)
        if (UpperCase(items->Strings(i)) == wanted) {
            list->SetItemIndex(i);
            return;
        }
    Application->MessageBox("没有找到“" + text + "”！", "错误", MB_OK | MB_ICONERROR);
}

void TfrmCreateTessarRg::FindClick(TObject* sender) {
    if (TVtCheckList* l = ListOf(sender)) FindInList(l);
}

void TfrmCreateTessarRg::GetListTessarols(TVtCheckList* list, TStandardTessarols& sheets) {
    TItemStrings* items = list->Items();
    // There is one row per item, in item order. An item without an object leaves an empty row.
    TStandardTessarols out(static_cast<size_t>(items->Count()));
    for (int i = 0; i < items->Count(); ++i)
        if (auto* o = dynamic_cast<TTessarolObject*>(items->Objects(i))) out[i].push_back(o->Tessarol);
    sheets = std::move(out);
}

void TfrmCreateTessarRg::GetListCustomTessarols(TVtCheckList* list, TCustomTessarols& sheets) {
    TItemStrings* items = list->Items();
    TCustomTessarols out(static_cast<size_t>(items->Count()));
    for (int i = 0; i < items->Count(); ++i)
        if (auto* o = dynamic_cast<TTessarolObject*>(items->Objects(i))) out[i].push_back(o->CustomTessarol);
    sheets = std::move(out);
}

// ---- point entry and grid naming ---------------------------------------------------------------------

std::string TfrmCreateTessarRg::FormatDmsPart(double v) {
    std::string t = FloatToStr(v);
    // Values under 10 get a leading zero: 5 gives "05", while 12.5 stays "12.5".
    return v >= 10 ? t : "0" + t;
}

std::string TfrmCreateTessarRg::PointItemText(const TDmsAngle& lon, const TDmsAngle& lat) {
    auto text = [](const TDmsAngle& a) {
        std::string sec = FormatDmsPart(a.Seconds);
        // The separator is removed from the seconds, so the text reads as packed D.MMSS. Example:
        // 117°5'3.25" and 39°54'27" give "117.050325_39.5427".
        size_t dot = sec.find(GetDecimalSeparator());
        if (dot != std::string::npos) sec.erase(dot, 1);
        return FloatToStr(a.Degrees) + "." + FormatDmsPart(a.Minutes) + sec;
    };
    return text(lon) + "_" + text(lat);
}

void TfrmCreateTessarRg::VtToolbarButton23Click(TObject*) {
    const TDmsAngle lon = {double(Spin(32)->Value()), double(Spin(33)->Value()), double(Spin(35)->Value())};
    const TDmsAngle lat = {double(Spin(36)->Value()), double(Spin(37)->Value()), double(Spin(38)->Value())};
    // A point with neither longitude nor latitude above 0 is not added.
    if (!(DmsToSeconds(lon) > 0) && !(DmsToSeconds(lat) > 0)) return;
    TStandardTessarol point;
    point.West = lon;
    point.South = lat;
    // The item owns this object; ClearItems and DeleteCheckedItems delete it.
    lists_[5]->Items()->AddObject(PointItemText(lon, lat), new TTessarolObject(point));
    SetListCentralMeridian(lists_[5], Combo(8), Spin(39));
}

void TfrmCreateTessarRg::VtRadioButton9Click(TObject*) {
    // Row-and-column naming: the template names both, and the start edits apply.
    Get<TVtEdit>("VtEdit1")->SetText("[ROW]+[COL]");
    Spin(30)->SetEnabled(true);
    Spin(31)->SetEnabled(true);
}

void TfrmCreateTessarRg::VtRadioButton10Click(TObject*) {
    // Coordinate naming needs no row or column starts, so their edits are disabled.
    Get<TVtEdit>("VtEdit1")->SetText("[Y]-[X]");
    Spin(30)->SetEnabled(false);
    Spin(31)->SetEnabled(false);
}

void RegisterAppFormResources();  // generated from app/forms

void RegisterAppClasses() {
    // Classes must be registered before any form is created from its resource; main calls this
    // before CreateForm.
    RegisterPlatformClasses();
    RegisterWidgetClasses();
    RegisterAppFormResources();
    RegisterClass(TfrmCreateTessarRg::StaticClass());
    RegisterClass(TfrmTFInformation::StaticClass());
    RegisterClass(TfrmInputString::StaticClass());
    RegisterClass(TfrmInputPoint::StaticClass());
    RegisterClass(TfrmProgBar::StaticClass());
    RegisterPreviewClasses();
}

// ---- preview -----------------------------------------------------------------------------------------

void TfrmCreateTessarRg::N5Click(TObject*) { Preview(true); }
void TfrmCreateTessarRg::N6Click(TObject*) { Preview(false); }

void TfrmCreateTessarRg::Preview(bool geographic) {
    const int page = pages_->GetActivePageIndex();
    // Grid sheets have no geographic form, so page 2 previews only in plane units.
    if (page < 0 || page > 4 || (page == 2 && geographic)) return;
    std::unique_ptr<TfrmPreview> f(new TfrmPreview(Application));
    // frmPreview points at the form only while it is shown; Forget clears it on every exit,
    // whether the code returns or throws.
    frmPreview = f.get();
    struct Forget {
        ~Forget() { frmPreview = nullptr; }
    } forget;
    if (page == 2) {
        TCustomTessarols sheets;
        GetListCustomTessarols(lists_[2], sheets);
        f->LoadCustomTessarols(std::move(sheets));
    } else {
        TVtCheckList* list = page == 0 ? lists_[0] : page == 1 ? lists_[1] : page == 4 ? lists_[6] : nullptr;
        // Page 3 asks which list to preview: yes means the results, no means the sources.
        if (page == 3) list = ShowConfirmBox("预览目标图幅号请点“是”，预览原图幅号请点“否”。") ? lists_[4] : lists_[3];
        TStandardTessarols sheets;
        // The preview takes the listed records, so deleted items are not shown.
        GetListTessarols(list, sheets);
        f->LoadTessarols(std::move(sheets), geographic);
    }
    f->ShowModal();
}

// ---- exports -----------------------------------------------------------------------------------------

void TfrmCreateTessarRg::Export(ExportKind kind) {
    // Three kinds write MIF, and the other two write an Excel workbook.
    const bool mif = kind == ExportKind::MifLL || kind == ExportKind::MifMetres || kind == ExportKind::MifKilometres;
    auto* dlg = Get<TSaveDialog>("SaveDialog1");
    // The workbook is Office Open XML, so the dialog offers .xlsx.
    dlg->SetFilter(mif ? "MapInfo 交换格式(*.mif)|*.mif" : "Microsoft Excel 工作簿(*.xlsx)|*.xlsx");
    dlg->SetDefaultExt(mif ? "mif" : "xlsx");
    dlg->SetFileName("");
    if (!dlg->Execute()) return;
    std::string file = dlg->FileName();
    // A name typed with .xls becomes .xlsx: "Map.XLS" gives "Map.XLSx".
    if (!mif && EndsWithNoCase(file, ".xls")) file += "x";
    const int page = pages_->GetActivePageIndex();
    if (page < 0 || page > 4) return;
    // Page 2 has only plane sheets, so lon/lat MIF and kilometre MIF are not written for it.
    if (page == 2 && (kind == ExportKind::MifLL || kind == ExportKind::MifKilometres)) return;

    const TStandardTessarols* sheets = nullptr;
    TStandardTessarols source;
    bool beijing = true, titled = true;
    switch (page) {
    // Pages 0, 1 and 4, and the converted side of page 3, write their stored fields, which deleted
    // sheets have already left.
    case 0: sheets = &FSheets54; break;
    case 1: sheets = &FSheets80; beijing = false; break;
    case 3:
        if (ShowConfirmBox("导出目标图幅号请点“是”，导出原图幅号请点“否”。")) {
            sheets = &FConverted;
            beijing = Radio(7)->Checked();
        } else {
            // The source sheets are gathered from the list's objects and written with an empty
            // title.
            GetListTessarols(lists_[3], source);
            sheets = &source;
            titled = false;
        }
        break;
    case 4: sheets = &FQueried; beijing = Radio(13)->Checked(); break;
    default: break;
    }
    // Metres unless a kilometre kind was chosen.
    const bool metres = kind != ExportKind::MifKilometres && kind != ExportKind::XlsKilometres;
    bool ok = true;
    std::string why;
    int cause = 0;  // the file system's errno, when that is what failed
    std::string failed;  // the file that failure was about, where not the one exported to
    // Tells a progress form that existed before the export apart from one this export opens.
    TfrmProgBar* const shownBefore = frmProgBar;
    {
        DisabledWhile busy(this);
        try {
            if (page == 2) {
                if (mif) ok = SaveCustomTessarolsToMif(file, FCustom, &failed);
                else ExportCustomTessarolsToExcel(file, "图幅表（独立坐标系）", kGridHeader, FCustom, true, false);
            } else if (kind == ExportKind::MifLL) {
                ok = SaveTessarolsToMifLL(file, *sheets, &failed);
            } else if (mif) {
                ok = SaveTessarolsToMif(file, *sheets, metres, &failed);
            } else {
                std::string title;
                if (titled)
                    title = std::string("图幅表（") + (beijing ? "北京54" : "西安80") + "坐标系，单位：" +
                            (metres ? "米" : "千米") + "）";
                ExportTessarolsToExcel(file, title, kStandardHeader, *sheets, metres, true, false);
            }
            // A false return leaves the file system's errno as the cause.
            if (!ok) cause = errno;
        } catch (const EOleException& e) {
            ok = false;
            why = e.Message;
            cause = e.ErrorCode;
            failed = e.FileName;
        } catch (const Exception& e) {
            ok = false;
            why = e.Message;
        }
    }
    // Any errno cause replaces the message with a file-save text for the file, and for the failed
    // file where that one differs.
    if (cause != 0) why = FileSaveErrorText(file, failed, cause);
    if (ok) return;
    // A progress form that this export opened stays where it stopped and can be closed; the box comes above it.
    if (frmProgBar && frmProgBar != shownBefore) {
        frmProgBar->Finish();
        Screen->SetCursor(crDefault);
    }
    ShowErrorBox(WithCause("导出文件“" + file + "”失败！", why));
}

void TfrmCreateTessarRg::N1Click(TObject*) { Export(ExportKind::MifLL); }
void TfrmCreateTessarRg::N2Click(TObject*) { Export(ExportKind::MifMetres); }
void TfrmCreateTessarRg::N8Click(TObject*) { Export(ExportKind::MifKilometres); }
void TfrmCreateTessarRg::Excel1Click(TObject*) { Export(ExportKind::XlsMetres); }
void TfrmCreateTessarRg::XLS1Click(TObject*) { Export(ExportKind::XlsKilometres); }

// ---- angle entry converters --------------------------------------------------------------------------

int TfrmCreateTessarRg::AngleGroupOfPopup() const {
    // The group of the edit the menu was opened on, not of whatever holds the focus.
    TComponent* source = Get<TPopupMenu>("PopupMenu2")->PopupComponent();
    // Each group is known by its first spin. 1 is page 0's west and south, 7 its east and north,
    // 14 and 20 the same on page 1, and 32 the query point. The result is 0 when the menu was
    // opened elsewhere.
    for (int first : {1, 7, 14, 20, 32})
        if (source && source == FindComponent("VtSpinEdit" + std::to_string(first))) return first;
    return 0;
}

void TfrmCreateTessarRg::SetAngleGroup(int first, const TDmsAngle& lon, const TDmsAngle& lat) {
    const bool point = first == 32;
    Spin(first)->SetValue(lon.Degrees);
    Spin(first + 1)->SetValue(lon.Minutes);
    // The point group skips spin 34, the meridian of page 3: longitude is in 32, 33 and 35,
    // latitude in 36..38.
    Spin(point ? 35 : first + 2)->SetValue(lon.Seconds);
    SetDms(point ? 36 : first + 3, lat);
}

void TfrmCreateTessarRg::N3Click(TObject*) {
    double v[2] = {0, 0};
    if (!InputPoint("输入", "经度", "纬度", v)) return;
    // The typed decimal degrees are split into degrees, minutes and seconds.
    if (int first = AngleGroupOfPopup()) SetAngleGroup(first, DegreeToDms(v[0]), DegreeToDms(v[1]));
}

void TfrmCreateTessarRg::N4Click(TObject*) {
    const int first = AngleGroupOfPopup();
    // Maps the group to its page's meridian, zone and datum controls; an unknown group does
    // nothing.
    const int tab = first == 1 || first == 7 ? 0 : first == 14 || first == 20 ? 1 : first == 32 ? 4 : -1;
    if (tab < 0) return;
    const double cm = Spin(tab == 0 ? 13 : tab == 1 ? 26 : 39)->Value();
    const bool zone3 = Combo(tab == 0 ? 1 : tab == 1 ? 3 : 8)->ItemIndex() == 0;
    // Page 0 is Beijing 54, page 1 is not, and page 4 follows radio 13.
    const bool beijing = tab == 0 || (tab == 4 && Radio(13)->Checked());
    if (!(cm > 0)) {
        ShowInfoBox("必须先输入中央经度！");
        return;
    }
    double v[2] = {0, 0};
    if (!InputPoint("输入", "X坐标", "Y坐标", v)) return;
    // An easting typed without its zone prefix gets the engine's national prefix.
    const double prefix = GetZoneNumber(zone3, cm) * 1000000;
    // Example: zone 39 gives a prefix of 39,000,000. A typed 500,000 becomes 39,500,000, while a
    // typed 39,500,000 is above the prefix and stays.
    const double x = v[0] > prefix ? v[0] : prefix + v[0];
    TDmsAngle lon, lat;
    // The Y value is passed first and the prefixed X after it.
    if (beijing) XYToBL54(v[1], x, zone3, cm, lon, lat);
    else XYToBL80(v[1], x, zone3, cm, lon, lat);
    SetAngleGroup(first, lon, lat);
}

// ---- conversion page sources -------------------------------------------------------------------------

TfrmCreateTessarRg::SourceProjection TfrmCreateTessarRg::SourceProjectionOfPage() const {
    // Snapshot of page 3's meridian, zone kind, datum and offsets; taken once per file, it
    // projects every line of the file alike.
    return {double(Spin(34)->Value()), Combo(6)->ItemIndex() == 0, Radio(7)->Checked(), double(Numeric(9)->Value()),
            double(Numeric(10)->Value())};
}

void TfrmCreateTessarRg::AddSourceItem(const std::string& typed, int standard, const SourceProjection& p) {
    const std::string no = Trim(typed);  // listed, found and exported as read, without the blanks around it
    TStandardTessarol t;
    t.SheetNo = no;
    // The bounds come from the number's own numbering.
    const TDmsExtent e = standard == 1 ? OldSheetNoToExtent(no) : NewSheetNoToExtent(no);
    t.West = e.West;
    t.South = e.South;
    t.East = e.East;
    t.North = e.North;
    // Corners are projected only when the meridian is above 0; otherwise they keep their default
    // values. Each projected corner then loses the page offset, as results do.
    if (p.centralMeridian > 0) {
        auto project = p.beijing ? BLToXY54 : BLToXY80;
        t.LT = project(t.West, t.North, p.zone3, p.centralMeridian);
        t.RT = project(t.East, t.North, p.zone3, p.centralMeridian);
        t.RB = project(t.East, t.South, p.zone3, p.centralMeridian);
        t.LB = project(t.West, t.South, p.zone3, p.centralMeridian);
        for (TPlanePoint* q : {&t.LT, &t.RT, &t.RB, &t.LB}) {
            q->X -= p.offsetX;
            q->Y -= p.offsetY;
        }
    }
    lists_[3]->Items()->AddObject(no, new TTessarolObject(t));
}

void TfrmCreateTessarRg::OfferSourceMeridian(double cm, const char* question) {
    TVtSpinEdit* edit = Spin(34);
    // An empty meridian (0) takes the value silently. A different one is replaced only if the user
    // agrees, and an equal one stays.
    if (edit->Value() == 0) edit->SetValue(cm);
    else if (edit->Value() != cm && ShowConfirmBox(Format(question, {cm})))
        edit->SetValue(cm);
}

void TfrmCreateTessarRg::VtToolbarButton20Click(TObject*) {
    std::string no;
    if (!InputString("增加", "请输入图幅号", no)) return;
    const int standard = GetSheetNoStandard(no);
    // Non-standard input is refused before anything changes.
    if (standard == 0) {
        ShowErrorBox("“" + no + "”不是标准图幅号！");
        return;
    }
    const TDmsExtent e = standard == 1 ? OldSheetNoToExtent(no) : NewSheetNoToExtent(no);
    OfferSourceMeridian(GetCentralMeridian(Combo(6)->ItemIndex() == 0, DmsToDegree(e.West)),
                        "该图幅号的中央经度是%.2f度，是否使用该值计算？");
    // The numbering radio follows the number just added: 5 for standard 1 and 6 otherwise.
    Radio(standard == 1 ? 5 : 6)->SetChecked(true);
    // Projected with the meridian as it stands after the offer.
    AddSourceItem(no, standard, SourceProjectionOfPage());
}

void TfrmCreateTessarRg::VtToolbarButton16Click(TObject*) {
    DeleteCheckedItems(lists_[3]);
    // The meridian follows the sources that are left.
    SetListCentralMeridian(lists_[3], Combo(6), Spin(34));
}

// ---- page-input text files ---------------------------------------------------------------------------

namespace {

const char* const kBadPageFile = "文件格式不符合规定！";

// A page file refused: the message names what is wrong, and the page keeps everything it held.
class EPageFile : public Exception {
    using Exception::Exception;
};

// Runs an open command; a refused file is reported in the error box.
template <class Read>
void RefusingBadFiles(Read read) {
    try {
        // Only EPageFile becomes a box; other exceptions pass on.
        read();
    } catch (const EPageFile& e) {
        ShowErrorBox(e.Message);
    }
}

double FileNumber(const std::string& field) {
    double v;
    // Any text TryStrToFloatAny refuses makes the whole file refused.
    if (!TryStrToFloatAny(field, v)) throw EPageFile(kBadPageFile);
    return v;
}

int FileInteger(const std::string& field) {
    int v;
    if (!TryStrToInt(field, v)) throw EPageFile(kBadPageFile);
    return v;
}

// The fields of a line, which must be `least` to `most` of them.
TStringList FileFields(const std::string& line, char separator, int least, int most) {
    TStringList f = SplitString(line, separator);
    // Example: "117 30 15" split on ' ' gives 3 fields, which corner lines allow (1 to 3).
    if (f.Count() < least || f.Count() > most) throw EPageFile(kBadPageFile);
    return f;
}

// At most `bytes` bytes of GBK text, never half a character.
std::string GbkPrefix(const std::string& s, size_t bytes) {
    size_t end = 0;
    while (end < s.size()) {
        // A byte from 0x81 up leads a two-byte character. Example: "ab" then one such character
        // with a limit of 3: the pair would end at byte 4, so "ab" is returned.
        const size_t next = end + (static_cast<unsigned char>(s[end]) >= 0x81 ? 2 : 1);
        if (next > bytes) break;
        end = next;
    }
    return s.substr(0, end);
}

// Page files are written with '.' whatever the locale: page 4 already uses ',' between its fields.
std::string DotDecimal(std::string s) {
    const char sep = GetDecimalSeparator();
    // Only the locale's separator is replaced; text that already uses '.' is unchanged.
    if (sep != '.') std::replace(s.begin(), s.end(), sep, '.');
    return s;
}

// Fixed notation with two decimals, or as many more as the value needs to read back unchanged.
std::string FixedDot(double v) {
    std::string t;
    // Example: 0.5 gives "0.50" at once. A value such as 1/3 needs more decimals before it reads
    // back equal, up to 17, and the 17-decimal text is kept if none reads back.
    for (int p = 2; p <= 17; ++p) {
        t = DotDecimal(Format("%.*f", {p, v}));
        double back;
        if (TryStrToFloatAny(t, back) && back == v) break;
    }
    return t;
}

[[noreturn]] void OutOfRange(int line, const std::string& text) {
    // Names the line's number, counted from 1, and its text.
    throw EPageFile("第" + IntToStr(line) + "行“" + text + "”的数值超出范围！");
}

// Angles travel in whole thousandths of a second, the precision of the seconds edits, so a carry
// never leaves 60 seconds or 60 minutes behind.
int64_t AngleMs(const TDmsAngle& a) { return Round(DmsToSeconds(a) * 1000); }

TDmsAngle MsToAngle(int64_t ms) {
    // Example: 117°29'59.9996" is 422,999,999.6 ms, which AngleMs rounds to 423,000,000, and that
    // splits into 117°30'0".
    return {static_cast<double>(ms / 3600000), static_cast<double>(ms / 60000 % 60), static_cast<double>(ms % 60000) / 1000};
}

std::string ReadAll(const std::string& path) {
    std::string bytes;
    if (!DiskReadAll(path, bytes)) {
        // errno is read at once, before anything else can change it, and a missing file gets its
        // own text.
        const int cause = errno;
        throw EPageFile(WithCause("打开文件“" + path + "”失败！", cause == ENOENT ? "文件不存在。" : FileErrorText(cause)));
    }
    return bytes;
}

// Text of a file: no control characters but tab and line ends (a file in UTF-16 without its
// byte-order mark has NULs), every byte above 0x7F the lead of a GBK pair with its trail.
bool IsGbkText(const std::string& s) {
    // Example: bytes 0xB0 0xA1 pass as a pair. A high byte at the very end fails, as does a lead
    // of 0x80 or 0xFF, or a trail below 0x40 or equal to 0x7F or 0xFF.
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') return false;
        if (c < 0x80) continue;
        if (c == 0x80 || c == 0xFF || i + 1 == s.size()) return false;
        const auto t = static_cast<unsigned char>(s[++i]);
        if (t < 0x40 || t == 0x7F || t == 0xFF) return false;
    }
    return true;
}

// Text marked as UTF-8 or UTF-16 taken to GBK; false when it does not decode whole.
bool MarkedTextToGbk(const std::string& text, const char* code, size_t unit, std::string& gbk) {
    static const std::string bad("\xFF\xFF\xFF\xFF", 4);  // no UTF-32 character has these bytes
    std::string wide;
    // Undecodable input becomes the bad unit instead of failing the call, so the scan below finds
    // it.
    if (!ConvertEncoding(text, "UTF-32LE", code, bad, unit, wide)) return false;
    for (size_t i = 0; i + 4 <= wide.size(); i += 4) {
        const uint32_t ch = static_cast<unsigned char>(wide[i]) | static_cast<unsigned char>(wide[i + 1]) << 8 |
                            static_cast<uint32_t>(static_cast<unsigned char>(wide[i + 2])) << 16 |
                            static_cast<uint32_t>(static_cast<unsigned char>(wide[i + 3])) << 24;
        // A bad unit, or a control character other than tab and line ends, refuses the text, as
        // IsGbkText does for unmarked text.
        if (ch == 0xFFFFFFFFu || (ch < 0x20 && ch != '\t' && ch != '\r' && ch != '\n')) return false;
    }
    // Characters that GBK lacks become '?'.
    return ConvertEncoding(wide, "GBK", "UTF-32LE", "?", 4, gbk);
}

// The lines of a page file. A byte-order mark declares UTF-8 or UTF-16 text, which is taken to GBK;
// other text must be GBK. Blank lines at the end, as editors leave them, are no content, and a file
// without content is refused.
TStringList LoadPageFile(const std::string& path) {
    std::string text = ReadAll(path);
    struct Mark {
        const char* bytes;
        size_t size;
        const char* code;
        size_t unit;
    };
    bool marked = false;
    for (const Mark& m : {Mark{"\xEF\xBB\xBF", 3, "UTF-8", 1}, Mark{"\xFF\xFE", 2, "UTF-16LE", 2},
                          Mark{"\xFE\xFF", 2, "UTF-16BE", 2}}) {
        if (text.compare(0, m.size, m.bytes, m.size) != 0) continue;
        // The mark is stripped and the rest converted, the result replacing text.
        if (!MarkedTextToGbk(text.substr(m.size), m.code, m.unit, text)) throw EPageFile(kBadPageFile);
        marked = true;
        break;
    }
    if (!marked && !IsGbkText(text)) throw EPageFile(kBadPageFile);
    TStringList lines;
    lines.SetText(text);
    while (lines.Count() > 0 && Trim(lines[lines.Count() - 1]).empty()) lines.Delete(lines.Count() - 1);
    // This lets every loader read lines[0].
    if (lines.Count() == 0) throw EPageFile(kBadPageFile);
    return lines;
}

// A point file's angle. Packed D.MMSS values are read from their digits: arithmetic on the packed
// number would turn 117.3000 into 117°29'100".
bool ReadPointAngle(const std::string& field, bool packed, TDmsAngle& a) {
    double v;
    if (!TryStrToFloatAny(field, v)) return false;
    if (!packed) {
        // Plain decimal degrees must lie within ±360.
        if (!(std::fabs(v) <= 360)) return false;
        a = DegreeToDms(v);
        return true;
    }
    const double sign = v < 0 ? -1 : 1;
    const std::string t = FloatToStrDot(std::fabs(v));
    if (t.find('E') != std::string::npos) {
        // A value whose text has an exponent is accepted only below 1 and is read whole as part of
        // a second: 0.00001 gives 0.1".
        if (std::fabs(v) >= 1) return false;
        a = {0, 0, v * 10000};  // below 0.0001: a part of a second
        return true;
    }
    const size_t dot = t.find('.');
    std::string digits = dot == std::string::npos ? "" : t.substr(dot + 1);
    // The first two digits after the dot are minutes, the next two whole seconds and the rest the
    // fraction of a second. Example: 117.30155 gives 30 minutes and 15.5 seconds, and 117.3 pads
    // to 3000, giving 30 minutes and 0 seconds.
    if (digits.size() < 4) digits.resize(4, '0');
    double seconds;
    const std::string secText = digits.substr(2, 2) + (digits.size() > 4 ? "." + digits.substr(4) : "");
    if (!TryStrToFloatAny(secText, seconds)) return false;
    const double minutes = (digits[0] - '0') * 10 + (digits[1] - '0');
    // Minutes or seconds of 60 or more refuse the value.
    if (minutes >= 60 || seconds >= 60) return false;
    // The sign of the whole value is given to each part.
    a = {sign * StrToFloatAny(t.substr(0, dot)), sign * minutes, sign * seconds};
    return true;
}

}  // namespace

bool TfrmCreateTessarRg::OpenPageFile(TStringList& lines) {
    auto* dlg = Get<TOpenDialog>("OpenDialog1");
    if (!dlg->Execute()) return false;
    // LoadPageFile may throw EPageFile, so callers run this inside RefusingBadFiles.
    lines = LoadPageFile(dlg->FileName());
    return true;
}

void TfrmCreateTessarRg::SaveLatLonPage(int page, TStringList& lines) {
    const int first = page == 0 ? 1 : 14;
    for (int k = 0; k < 4; ++k) {
        // Whole degrees and minutes, as the layout has them, without losing any fraction of either.
        const TDmsAngle a = MsToAngle(AngleMs(DmsOf(first + 3 * k)));
        // One "D M S" line per corner with dot decimals, in the order LoadLatLonPage reads: West,
        // South, East, North. Example: "117 30 0.00".
        lines.Add(Format("%d %d ", {static_cast<int>(a.Degrees), static_cast<int>(a.Minutes)}) + FixedDot(a.Seconds));
    }
    // The zone kind is written as "3" or "6".
    lines.Add(Combo(page == 0 ? 1 : 3)->ItemIndex() == 0 ? "3" : "6");
}

void TfrmCreateTessarRg::LoadLatLonPage(int page, const TStringList& lines) {
    const bool p0 = page == 0;
    const int first = p0 ? 1 : 14;
    // Everything is read before any edit is set, so a refused file leaves the page as it was.
    if (lines.Count() < 4) throw EPageFile(kBadPageFile);
    TDmsAngle angles[4] = {};
    for (int k = 0; k < 4; ++k) {
        // Each of the first four lines holds one to three numbers; missing minutes or seconds stay
        // 0.
        const TStringList f = FileFields(lines[k], ' ', 1, 3);
        double v[3] = {0, 0, 0};
        for (int i = 0; i < f.Count(); ++i) v[i] = FileNumber(f[i]);
        // Fractions of degrees and minutes are carried down, since the edits show whole ones.
        if (v[0] < 0 || v[0] > 180 || v[1] < 0 || v[1] >= 60 || v[2] < 0 || v[2] >= 60) OutOfRange(k + 1, lines[k]);
        angles[k] = MsToAngle(AngleMs({v[0], v[1], v[2]}));
        // Even lines are longitudes up to 180 and odd lines latitudes up to 90. The check comes
        // after rounding to thousandths, so "90 0 1" is refused.
        if (DmsToDegree(angles[k]) > (k % 2 == 0 ? 180 : 90)) OutOfRange(k + 1, lines[k]);
    }
    int zone = 0;
    // A fifth line is optional. When present it must be "3" or "6", and combo item 0 is 3-degree
    // zones.
    if (lines.Count() >= 5) {
        const std::string kind = Trim(lines[4]);
        if (kind != "3" && kind != "6") throw EPageFile(kBadPageFile);
        zone = kind == "6" ? 1 : 0;
    }
    // The sixth to eighth lines, if present, must be numbers, though their values are not used.
    for (int i = 5; i < 8 && i < lines.Count(); ++i) FileNumber(lines[i]);

    // The zone offset is turned off and set to 0 before the corners and zone are set.
    Check(p0 ? 1 : 2)->SetChecked(false);
    Numeric(p0 ? 1 : 3)->SetValue(0);
    Numeric(p0 ? 2 : 4)->SetValue(0);
    for (int k = 0; k < 4; ++k) SetDms(first + 3 * k, angles[k]);
    Combo(p0 ? 1 : 3)->SetItemIndex(zone);
    // The meridian follows the new corners and zone kind, as when the user changes them.
    if (p0) VtSpinEdit1Change(nullptr);
    else VtSpinEdit14Change(nullptr);
}

void TfrmCreateTessarRg::VtBitBtn2Click(TObject*) {
    const int page = pages_->GetActivePageIndex();
    if (page < 0 || page > 4) return;
    auto* dlg = Get<TSaveDialog>("SaveDialog1");
    dlg->SetFilter("文本文件(*.txt)|*.txt");
    dlg->SetDefaultExt("txt");
    dlg->SetFileName("");
    if (!dlg->Execute()) return;
    TStringList lines;
    switch (page) {
    case 0:
    case 1: SaveLatLonPage(page, lines); break;
    case 2:
        // A grid file holds min X and Y, max X and Y, steps from spins 28 and 29, starts from 30
        // and 31, then 1 for row-and-column naming or 0; LoadGridPage reads the same five lines.
        lines.Add(FixedDot(Numeric(5)->Value()) + " " + FixedDot(Numeric(6)->Value()));
        lines.Add(FixedDot(Numeric(7)->Value()) + " " + FixedDot(Numeric(8)->Value()));
        for (int s : {28, 30})
            lines.Add(Format("%d %d", {static_cast<long long>(Round(Spin(s)->Value())),
                                       static_cast<long long>(Round(Spin(s + 1)->Value()))}));
        lines.Add(Radio(9)->Checked() ? "1" : "0");
        break;
    case 3:
        // One sheet number per line, as listed.
        for (int i = 0; i < lists_[3]->Items()->Count(); ++i) lines.Add(lists_[3]->Items()->Strings(i));
        break;
    case 4: {
        lines.Add("DMS");
        TItemStrings* items = lists_[5]->Items();
        for (int i = 0; i < items->Count(); ++i) {
            std::string t = items->Strings(i);
            // Items read "lon_lat" in packed D.MMSS. Under a "DMS" header the first '_' becomes
            // ',', the form LoadPointsPage reads back.
            if (size_t u = t.find('_'); u != std::string::npos) t[u] = ',';
            lines.Add(t);
        }
        break;
    }
    default: break;
    }
    try {
        lines.SaveToFile(dlg->FileName());
    } catch (const Exception&) {
        // A failed save shows the file name and the error text for errno.
        ShowErrorBox(WithCause("保存文件“" + dlg->FileName() + "”失败！", FileErrorText(errno)));
    }
}

void TfrmCreateTessarRg::VtToolbarButton12Click(TObject*) {
    RefusingBadFiles([this] {
        if (TStringList lines; OpenPageFile(lines)) LoadLatLonPage(0, lines);
    });
}

void TfrmCreateTessarRg::VtToolbarButton13Click(TObject*) {
    RefusingBadFiles([this] {
        if (TStringList lines; OpenPageFile(lines)) LoadLatLonPage(1, lines);
    });
}

void TfrmCreateTessarRg::VtToolbarButton24Click(TObject*) {
    RefusingBadFiles([this] {
        if (TStringList lines; OpenPageFile(lines)) LoadGridPage(lines);
    });
}

void TfrmCreateTessarRg::LoadGridPage(const TStringList& lines) {
    // Exactly five lines, as VtBitBtn2Click writes them.
    if (lines.Count() != 5) throw EPageFile(kBadPageFile);
    double range[4];
    int whole[4];
    for (int k = 0; k < 2; ++k) {
        const TStringList f = FileFields(lines[k], ' ', 2, 2);
        range[2 * k] = FileNumber(f[0]);
        range[2 * k + 1] = FileNumber(f[1]);
    }
    for (int k = 0; k < 2; ++k) {
        const TStringList f = FileFields(lines[k + 2], ' ', 2, 2);
        for (int i = 0; i < 2; ++i) {
            whole[2 * k + i] = FileInteger(f[i]);
            TVtSpinEdit* edit = Spin(28 + 2 * k + i);
            // Steps and starts must fit their spin edits' ranges; a value outside them names the
            // file's third or fourth line.
            if (whole[2 * k + i] < edit->Min() || whole[2 * k + i] > edit->Max()) OutOfRange(k + 3, lines[k + 2]);
        }
    }
    const std::string kind = Trim(lines[4]);
    if (kind != "1" && kind != "0") throw EPageFile(kBadPageFile);
    const bool rowCol = kind == "1";
    // The edits are set only after every line has passed.
    for (int i = 0; i < 4; ++i) Numeric(5 + i)->SetValue(range[i]);
    for (int i = 0; i < 4; ++i) Spin(28 + i)->SetValue(whole[i]);
    // The radio's click sets the naming template and the start-number edits, as a click by the user does.
    Radio(rowCol ? 9 : 10)->SetChecked(true);
}

void TfrmCreateTessarRg::VtToolbarButton14Click(TObject*) {
    RefusingBadFiles([this] {
        if (TStringList lines; OpenPageFile(lines)) LoadSourcesPage(lines);
    });
}

void TfrmCreateTessarRg::LoadSourcesPage(const TStringList& lines) {
    // A file without a single sheet number leaves the meridian alone.
    const double west = GetWestmostLongitude(lines);
    if (west < 360)
        OfferSourceMeridian(GetCentralMeridian(Combo(6)->ItemIndex() == 0, west),
                            "该文件图幅号计算的中央经度是%.2f度，是否使用该值计算？");
    // Taken after the meridian offer, so every line projects with the meridian the user settled
    // on.
    const SourceProjection projection = SourceProjectionOfPage();
    // The report names the first few lines, each on one line of the box, and still ends in its verdict.
    constexpr int kListed = 20;
    constexpr size_t kLineBytes = 40;
    std::string bad;
    int badCount = 0;
    // Valid lines are listed as they come. Invalid ones are gathered into one report and do not
    // stop the rest.
    for (int i = 0; i < lines.Count(); ++i) {
        const int standard = GetSheetNoStandard(lines[i]);
        if (standard != 0) {
            AddSourceItem(lines[i], standard, projection);
        } else if (++badCount <= kListed) {
            // Each reported line is cut to 40 bytes without splitting a character, with an
            // ellipsis when cut. Past 20 lines, a single ellipsis line stands for the rest.
            bad += GbkPrefix(lines[i], kLineBytes) + (lines[i].size() > kLineBytes ? "……" : "") + "\r\n";
        }
    }
    if (badCount > kListed) bad += "……\r\n";
    if (badCount > 0) ShowErrorBox(bad + "以上不是标准图幅号！");
}

void TfrmCreateTessarRg::VtToolbarButton26Click(TObject*) {
    RefusingBadFiles([this] {
        if (TStringList lines; OpenPageFile(lines)) LoadPointsPage(lines);
    });
}

void TfrmCreateTessarRg::LoadPointsPage(const TStringList& lines) {
    // The first line, which LoadPageFile makes sure exists, names the format in any case: "D" for
    // decimal degrees or "DMS" for packed D.MMSS.
    const std::string word = UpperCase(Trim(lines[0]));
    if (word != "D" && word != "DMS") throw EPageFile(kBadPageFile);
    // The whole file is read before any point is listed: a refused file adds nothing.
    std::vector<TStandardTessarol> points;
    for (int i = 1; i < lines.Count(); ++i) {
        // Blank lines in the body are skipped.
        if (Trim(lines[i]).empty()) continue;
        const TStringList f = FileFields(lines[i], ',', 2, 2);
        TDmsAngle lon, lat;
        if (!ReadPointAngle(f[0], word == "DMS", lon) || !ReadPointAngle(f[1], word == "DMS", lat))
            throw EPageFile(kBadPageFile);
        // A point with neither coordinate above 0 is skipped, as typed entry does.
        if (!(DmsToSeconds(lon) > 0) && !(DmsToSeconds(lat) > 0)) continue;
        // A negative value, or a longitude beyond 180 or latitude beyond 90, refuses the file.
        if (DmsToSeconds(lon) < 0 || DmsToSeconds(lat) < 0 || DmsToDegree(lon) > 180 || DmsToDegree(lat) > 90)
            throw EPageFile(kBadPageFile);
        TStandardTessarol p;
        // Rounded to thousandths of a second, the precision of the edits.
        p.West = MsToAngle(AngleMs(lon));
        p.South = MsToAngle(AngleMs(lat));
        points.push_back(p);
    }
    for (const TStandardTessarol& p : points)
        lists_[5]->Items()->AddObject(PointItemText(p.West, p.South), new TTessarolObject(p));
    // The meridian follows the westmost point, counting the points just added.
    SetListCentralMeridian(lists_[5], Combo(8), Spin(39));
}
