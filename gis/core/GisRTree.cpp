/*
 * Keeps an R-tree of extents keyed by int32 ids as 512-byte pages in an in-memory image, writing
 * each change through to the index file when one is held open and locked. Page 0 is the header
 * (magic, version, signature, a saved marker, page and item counts, free-list head, root); every
 * other page is an inner or leaf page of up to 13 entries, or a free page linked by its first four
 * bytes. Each change zeroes the on-disk marker first and rewrites the header last, so Open can
 * tell an interrupted change; Open validates the whole tree and rebuilds a damaged file empty when
 * it may write it, otherwise falls back to memory. Searches walk the pages with a stack of frames,
 * and once enough pages have been walked since the last change, a packed copy answers instead, in
 * the same order.
 */
#include "gis/core/GisRTree.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/rtl/FileIO.h"

// Pages are copied to and from the image byte for byte, so a file is only readable on a
// little-endian host.
static_assert(std::endian::native == std::endian::little, "index pages are stored in host order");
// An entry is this extent followed by its int32 id, 36 bytes, after an 8-byte page head: 8 + 13 ×
// 36 = 476 bytes fit in 512.
static_assert(sizeof(TGIS_Extent) == 32, "an extent is four doubles on a page");

namespace {

constexpr int kPageSize = 512;
// Reading and writing reject a count of 14 or more, so a page with its 14th entry only exists in
// memory until Store splits it.
constexpr int kEntries = 14;  // a page holds 13 at rest; 14 only just before a split
constexpr int32_t kMagic = 0x04407AAD;
constexpr int32_t kVersion = 6;
// The value at kMarkerOffset while the header matches the pages; 0 there means a change was under
// way.
constexpr int32_t kSaved = 73;
constexpr char kSignature[] = "Kelvoran VQ6 RTree";
// The marker sits here; page count, item count, free-list head and root follow at 272, 276, 280
// and 284.
constexpr int kMarkerOffset = 268;
// Far above any real height (13-way pages): a deeper descent means a cycle in a damaged file.
constexpr int kMaxDepth = 40;
constexpr int32_t kInner = 1, kLeaf = 2;

struct Entry {
    TGIS_Extent ext;
    int32_t id;
};

// num is the page number, so the page lives at byte num × 512 of the image and file.
struct Page {
    int32_t num = 0;
    int32_t kind = kLeaf;
    int32_t count = 0;
    Entry e[kEntries];

    // A NaN field of one entry must not wipe out the others' bounds, so NaN is passed over.
    TGIS_Extent Extent() const {
        // An empty page gives GisEmptyExtent unchanged.
        TGIS_Extent r = GisEmptyExtent();
        for (int i = 0; i < count; ++i) {
            r.XMin = std::fmin(r.XMin, e[i].ext.XMin);
            r.YMin = std::fmin(r.YMin, e[i].ext.YMin);
            r.XMax = std::fmax(r.XMax, e[i].ext.XMax);
            r.YMax = std::fmax(r.YMax, e[i].ext.YMax);
        }
        return r;
    }
    int IndexOfChild(int32_t child) const {
        for (int i = 0; i < count; ++i)
            if (e[i].id == child) return i;
        return -1;
    }
    // Callers keep count below kEntries before the call, so at most the 14th slot is filled.
    void InsertAt(int k, const TGIS_Extent& ext, int32_t id) {
        for (int i = count; i > k; --i) e[i] = e[i - 1];
        e[k] = {ext, id};
        ++count;
    }
    void Remove(int k) {
        for (int i = k; i + 1 < count; ++i) e[i] = e[i + 1];
        --count;
    }
};

double Enlargement(const TGIS_Extent& base, const TGIS_Extent& add) {
    return GisExtentArea(GisExtentUnion(base, add)) - GisExtentArea(base);
}

int ChooseSubtree(const Page& p, const TGIS_Extent& ext) {
    // The start exceeds any finite enlargement, so the least one wins and ties go to the earlier
    // entry; example: children [0,0,10,10] and [20,0,30,10] with [12,0,13,1] added grow by 30 and
    // 80, so the first is chosen.
    double best = 1.7e308;
    int k = 0;
    for (int i = 0; i < p.count; ++i) {
        double d = Enlargement(p.e[i].ext, ext);
        if (d < best) {
            best = d;
            k = i;
        }
    }
    return k;
}

// Before the first entry that contains the new one, else at the end.
void InsertOrdered(Page& p, const TGIS_Extent& ext, int32_t id) {
    int k = p.count;
    for (int i = 0; i < p.count; ++i)
        if (GisExtentInside(ext, p.e[i].ext)) {
            k = i;
            break;
        }
    // A search visits a page's entries in order, so it reaches the new entry before any entry that
    // contains it.
    p.InsertAt(k, ext, id);
}

// Seeds are the two entries whose lower-left corners lie farthest apart; every other entry joins
// the seed it enlarges less, the old page's seed on a tie.
void SplitEntries(Page& a, Page& b) {
    // Each seed stays with its page: si in `a`, sj in `b`, so both halves keep at least one entry.
    int si = 0, sj = 1;
    double best = -1;
    for (int i = 0; i < a.count; ++i)
        for (int j = i + 1; j < a.count; ++j) {
            double d = GisPointDistance(GisMakePoint(a.e[i].ext.XMin, a.e[i].ext.YMin),
                                        GisMakePoint(a.e[j].ext.XMin, a.e[j].ext.YMin));
            if (d > best) {
                best = d;
                si = i;
                sj = j;
            }
        }
    const TGIS_Extent seedA = a.e[si].ext, seedB = a.e[sj].ext;
    b.count = 0;
    int kept = 0;
    for (int i = 0; i < a.count; ++i) {
        // The comparison is strict, so an entry that enlarges both seeds equally stays in `a`.
        bool toB = i == sj || (i != si && Enlargement(seedB, a.e[i].ext) < Enlargement(seedA, a.e[i].ext));
        if (toB) b.e[b.count++] = a.e[i];
        else a.e[kept++] = a.e[i];
    }
    a.count = kept;
}

template <class T>
T Get(const uint8_t* p, int off) {
    T v;
    std::memcpy(&v, p + off, sizeof v);
    return v;
}

template <class T>
void Put(uint8_t* p, int off, T v) {
    std::memcpy(p + off, &v, sizeof v);
}

// Foreign: not this format or a newer version, replaced by an empty index in memory; Damaged:
// format known but the contents do not hold together.
enum class OpenFault { None, Foreign, Damaged };

// GisExtentsOverlap, NaN included, without a branch.
inline bool Meets(const TGIS_Extent& e, const TGIS_Extent& s) {
    // Bitwise & instead of && evaluates all four tests; edges that touch count as meeting.
    return !(e.XMin > s.XMax) & !(e.XMax < s.XMin) & !(e.YMin > s.YMax) & (e.YMax >= s.YMin);
}

// The leaf entries again, bulk-loaded (sort-tile-recursive) into 16-way nodes for searches only. The paged tree
// keeps its file's split rule, which leaves siblings overlapping; a search there reads tens of pages for one hit.
// Hits are handed out in the order a walk of the paged tree gives them (`rank`), so callers see no difference.
struct Packed {
    static constexpr size_t kFan = 16;
    struct Item {
        TGIS_Extent ext;
        int32_t id;
        int32_t rank;
    };
    std::vector<Item> items;
    // levels[0] bounds groups of kFan items, levels[k] groups of kFan boxes of levels[k - 1]; the last has one box.
    std::vector<std::vector<TGIS_Extent>> levels;

    static TGIS_Extent Bounds(const TGIS_Extent* e, size_t n) {
        TGIS_Extent r = e[0];
        for (size_t i = 1; i < n; ++i) {
            r.XMin = std::min(r.XMin, e[i].XMin);
            r.YMin = std::min(r.YMin, e[i].YMin);
            r.XMax = std::max(r.XMax, e[i].XMax);
            r.YMax = std::max(r.YMax, e[i].YMax);
        }
        return r;
    }

    // `all` in the paged tree's walk order; none may hold a NaN (the paged tree's bounds pass NaN over, so
    // which of such entries a walk finds cannot be told from the entry alone).
    explicit Packed(std::vector<Item> all) : items(std::move(all)) {
        const size_t n = items.size();
        if (n == 0) return;
        // The sum of the two bounds orders entries as their centres do, without the division.
        auto cx = [](const Item& a) { return a.ext.XMin + a.ext.XMax; };
        auto cy = [](const Item& a) { return a.ext.YMin + a.ext.YMax; };
        std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return cx(a) < cx(b); });
        const size_t leaves = (n + kFan - 1) / kFan;
        // Example: 1000 items make 63 leaves and 8 slices of ceil(63 / 8) × 16 = 128 items, each
        // slice sorted by y and then cut into leaves of 16.
        const size_t slices = std::max<size_t>(1, size_t(std::ceil(std::sqrt(double(leaves)))));
        const size_t perSlice = ((leaves + slices - 1) / slices) * kFan;
        for (size_t at = 0; at < n; at += perSlice)
            std::sort(items.begin() + at, items.begin() + std::min(n, at + perSlice),
                      [&](const Item& a, const Item& b) { return cy(a) < cy(b); });
        std::vector<TGIS_Extent> level;
        for (size_t at = 0; at < n; at += kFan) {
            TGIS_Extent r = items[at].ext;
            for (size_t i = at + 1; i < std::min(n, at + kFan); ++i) {
                r.XMin = std::min(r.XMin, items[i].ext.XMin);
                r.YMin = std::min(r.YMin, items[i].ext.YMin);
                r.XMax = std::max(r.XMax, items[i].ext.XMax);
                r.YMax = std::max(r.YMax, items[i].ext.YMax);
            }
            level.push_back(r);
        }
        levels.push_back(std::move(level));
        // Each level bounds groups of 16 boxes of the one below until a single box, the root, is
        // left.
        while (levels.back().size() > 1) {
            const std::vector<TGIS_Extent>& below = levels.back();
            std::vector<TGIS_Extent> up;
            for (size_t at = 0; at < below.size(); at += kFan)
                up.push_back(Bounds(&below[at], std::min(below.size(), at + kFan) - at));
            levels.push_back(std::move(up));
        }
    }

    // Rank and id of the items meeting `s` (only `id` unless negative), in walk order; returns the nodes read.
    int32_t Search(const TGIS_Extent& s, int32_t id, std::vector<std::pair<int32_t, int32_t>>& hits) const {
        hits.clear();
        // An empty packed tree still reports one node read, as a walk reads its root page.
        if (items.empty()) return 1;
        int32_t nodes = 0;
        struct Todo {
            size_t level, index;
        };
        // Boxes on the stack already meet the search: at most kFan a level, and there are at most 8 levels.
        Todo stack[kFan * 10];
        int top = 0;
        // The root box is tested first, so a search that misses everything reads only it.
        if (Meets(levels.back()[0], s)) stack[top++] = {levels.size() - 1, 0};
        while (top > 0) {
            const Todo t = stack[--top];
            ++nodes;
            const size_t first = t.index * kFan;
            if (t.level == 0) {
                for (size_t i = first; i < std::min(items.size(), first + kFan); ++i)
                    if (Meets(items[i].ext, s) && (id < 0 || items[i].id == id))
                        hits.push_back({items[i].rank, items[i].id});
                continue;
            }
            const std::vector<TGIS_Extent>& below = levels[t.level - 1];
            for (size_t i = first; i < std::min(below.size(), first + kFan); ++i)
                if (Meets(below[i], s)) stack[top++] = {t.level - 1, i};
        }
        // Pairs sort by rank first, restoring the walk order whatever order the stack gave.
        std::sort(hits.begin(), hits.end());
        return std::max(nodes, int32_t(1));
    }
};

}  // namespace

struct TGIS_RTree::TImpl {
    std::string path;
    double fileDate = 0;
    // Pages of the whole index; with a file they are written through to it.
    std::vector<uint8_t> image;
    int fd = -1;
    // What the marker on disk holds now, so BeginChange writes its zero only once per change.
    int32_t diskMarker = kSaved;
    // The counts or root changed since the header was last written.
    bool headerDirty = false;

    // Mirror of the header fields; pageCount counts the header and the tree's pages but not free
    // ones.
    int32_t pageCount = 0, itemCount = 0, freePage = 0, rootPage = 0;
    // Read by Validate; an older version is accepted as it stands.
    int32_t storedMarker = 0, storedVersion = 0;

    // A page of the search, read in place from the image: searches are the hot path and copy nothing.
    struct Frame {
        int32_t page;
        int32_t kind;
        // Entries that meet the search extent and are still to be visited, one bit each.
        uint32_t hits;
        // One past the entry visited last.
        int next;
    };
    // Frames from the root down; after a hit it is the path to that hit, which Delete relies on.
    std::vector<Frame> search;
    TGIS_Extent searchExtent{};
    int32_t searchId = -1;
    // Pages opened by the current search; for a packed search, the nodes it read.
    int32_t searchPages = 0;

    // Built once the walks since the last change have read as many pages as the tree holds, so that a tree
    // changed between searches never pays for it; dropped by every change.
    std::unique_ptr<Packed> packed;
    // A NaN was found while packing; no new try until the next change resets it.
    bool unpackable = false;
    // Pages opened by walks since the last change, compared with the tree's size to decide on
    // packing.
    int64_t walked = 0;
    bool searchPacked = false;
    std::vector<std::pair<int32_t, int32_t>> packedHits;  // rank, id
    size_t packedNext = 0;

    ~TImpl() { CloseFile(); }

    [[noreturn]] void IoError() const { throw EGIS_Exception("RTIndex:%s", path, 0); }
    [[noreturn]] void Corrupt() const { throw EGIS_Exception(GIS_RS_ERR_BADFORMAT, path, 0); }

    // Includes free pages, so it bounds every valid page number.
    int32_t TotalPages() const { return static_cast<int32_t>(image.size() / kPageSize); }

    void CloseFile() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    void WriteBytes(int64_t off, const void* data, size_t n) {
        // The image is updated before the file, so a failed write throws with memory already
        // changed.
        if (image.size() < static_cast<size_t>(off) + n) image.resize(static_cast<size_t>(off) + n);
        std::memcpy(image.data() + off, data, n);
        if (fd < 0) return;
        size_t done = 0;
        while (done < n) {
            ssize_t w = pwrite(fd, static_cast<const uint8_t*>(data) + done, n - done, off + static_cast<int64_t>(done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) IoError();
            done += static_cast<size_t>(w);
        }
    }

    // The on-disk header stops being valid from the first change of an operation until SaveHeader,
    // so that an index left by a crash is never taken as sound.
    void BeginChange() {
        DropPacked();
        headerDirty = true;
        // Only the first change after a saved header writes the zero; later ones find diskMarker
        // already 0.
        if (fd >= 0 && diskMarker == kSaved) {
            int32_t zero = 0;
            WriteBytes(kMarkerOffset, &zero, sizeof zero);
            diskMarker = 0;
        }
    }

    void SaveHeader() {
        // Skipped when nothing changed and the disk marker is intact; otherwise the whole header
        // page is rebuilt, so every byte not set here is zero.
        if (!headerDirty && diskMarker == kSaved) return;
        uint8_t h[kPageSize] = {};
        Put(h, 0, kMagic);
        Put(h, 4, kVersion);
        std::memcpy(h + 12, kSignature, sizeof kSignature - 1);
        Put(h, kMarkerOffset, kSaved);
        Put(h, 272, pageCount);
        Put(h, 276, itemCount);
        Put(h, 280, freePage);
        Put(h, 284, rootPage);
        WriteBytes(0, h, kPageSize);
        diskMarker = kSaved;
        headerDirty = false;
    }

    void ReadPage(Page& p, int32_t n) const {
        // Page 0 is the header and never a tree page.
        if (n < 1 || n >= TotalPages()) Corrupt();
        const uint8_t* b = image.data() + static_cast<size_t>(n) * kPageSize;
        p.num = n;
        p.kind = Get<int32_t>(b, 0);
        p.count = Get<int32_t>(b, 4);
        if ((p.kind != kInner && p.kind != kLeaf) || p.count < 0 || p.count >= kEntries) Corrupt();
        for (int i = 0; i < p.count; ++i) {
            const uint8_t* q = b + 8 + i * 36;
            std::memcpy(&p.e[i].ext, q, sizeof(TGIS_Extent));
            std::memcpy(&p.e[i].id, q + 32, sizeof(int32_t));
            // An inner entry must point to a real page other than itself; a self-reference would
            // loop a descent.
            if (p.kind == kInner && (p.e[i].id < 1 || p.e[i].id >= TotalPages() || p.e[i].id == n)) Corrupt();
        }
    }

    void WritePage(const Page& p) {
        // A page must be split before it is written, which keeps the 13-entry limit on disk.
        if (p.num < 1 || p.count >= kEntries) Corrupt();
        // Unused entry slots are written as zeros.
        uint8_t b[kPageSize] = {};
        Put(b, 0, p.kind);
        Put(b, 4, p.count);
        for (int i = 0; i < p.count; ++i) {
            uint8_t* q = b + 8 + i * 36;
            std::memcpy(q, &p.e[i].ext, sizeof(TGIS_Extent));
            std::memcpy(q + 32, &p.e[i].id, sizeof(int32_t));
        }
        WriteBytes(static_cast<int64_t>(p.num) * kPageSize, b, kPageSize);
    }

    // Takes the free-list head, whose next link is its first four bytes, else numbers a new page
    // pageCount − 1; example: pageCount 5, no free page, image of 5 pages: pageCount becomes 6 and
    // page 5 is appended.
    int32_t AllocatePage(bool root) {
        if (pageCount == INT32_MAX) Corrupt();
        ++pageCount;
        int32_t n;
        if (freePage != 0) {
            n = freePage;
            if (n < 1 || n >= TotalPages()) Corrupt();
            freePage = Get<int32_t>(image.data() + static_cast<size_t>(n) * kPageSize, 0);
        } else {
            n = pageCount - 1;
            if (n >= TotalPages()) {
                Page empty;
                empty.num = n;
                // Only InitHeader asks for page 0, and WritePage refuses numbers below 1.
                if (n == 0) {
                    uint8_t zero[kPageSize] = {};
                    WriteBytes(0, zero, kPageSize);
                } else {
                    WritePage(empty);
                }
            }
        }
        if (root) rootPage = n;
        headerDirty = true;
        return n;
    }

    // The page becomes the new free-list head, zeroed except its link, and stops counting as used.
    void FreePageAt(int32_t n) {
        uint8_t b[kPageSize] = {};
        Put(b, 0, freePage);
        WriteBytes(static_cast<int64_t>(n) * kPageSize, b, kPageSize);
        freePage = n;
        --pageCount;
    }

    void InitHeader() {
        image.clear();
        pageCount = 0;
        freePage = 0;
        rootPage = 0;
        itemCount = 0;
        AllocatePage(false);  // page 0 is the header
        pageCount = 1;
        // An empty leaf on page 1 becomes the root: a new index has pageCount 2, rootPage 1,
        // itemCount 0.
        AllocatePage(true);
        headerDirty = true;
        SaveHeader();
    }

    void OpenMemory() {
        CloseFile();
        path.clear();
        // No path and no descriptor: every write after this goes to the image only.
        fileDate = Now();
        InitHeader();
    }

    // Checks the header and walks the whole tree: every page once, leaves on one level, counts as stored.
    OpenFault Validate() {
        if (image.size() < kPageSize) return OpenFault::Foreign;
        const uint8_t* h = image.data();
        if (Get<int32_t>(h, 0) != kMagic || image.size() < 2 * kPageSize || image.size() % kPageSize != 0)
            return OpenFault::Foreign;
        storedVersion = Get<int32_t>(h, 4);
        if (storedVersion > kVersion) return OpenFault::Foreign;
        storedMarker = Get<int32_t>(h, kMarkerOffset);
        pageCount = Get<int32_t>(h, 272);
        itemCount = Get<int32_t>(h, 276);
        freePage = Get<int32_t>(h, 280);
        rootPage = Get<int32_t>(h, 284);
        // A marker other than the saved value means a change was cut off; the header's other
        // fields are not trusted then.
        if (storedMarker != kSaved) return OpenFault::Damaged;
        const int32_t total = TotalPages();
        if (pageCount < 2 || pageCount > total || itemCount < 0 || rootPage < 1 || rootPage >= total ||
            freePage < 0 || freePage >= total)
            return OpenFault::Damaged;
        std::vector<uint8_t> seen(static_cast<size_t>(total), 0);
        int64_t reachable = 0, items = 0;
        int32_t highest = 0;
        int leafDepth = -1;
        // Each inner entry holds exactly the union of its child's entries, as every change leaves it.
        struct Todo {
            int32_t page;
            int depth;
            TGIS_Extent expect;
        };
        std::vector<Todo> todo{{rootPage, 0, {}}};
        Page p;
        try {
            while (!todo.empty()) {
                Todo t = todo.back();
                todo.pop_back();
                // A page reached twice means a cycle or a shared child; both are damage.
                if (seen[t.page] || t.depth > kMaxDepth) return OpenFault::Damaged;
                seen[t.page] = 1;
                ++reachable;
                if (t.page > highest) highest = t.page;
                ReadPage(p, t.page);
                if (t.depth > 0) {
                    TGIS_Extent ext = p.Extent();
                    // Compared bit for bit, so the stored extent must be exactly the union the
                    // child's entries give now.
                    if (std::memcmp(&ext, &t.expect, sizeof ext) != 0) return OpenFault::Damaged;
                }
                if (p.kind == kLeaf) {
                    if (leafDepth >= 0 && leafDepth != t.depth) return OpenFault::Damaged;
                    leafDepth = t.depth;
                    items += p.count;
                } else {
                    // Only a leaf may be empty, as an empty root is.
                    if (p.count == 0) return OpenFault::Damaged;
                    for (int i = 0; i < p.count; ++i) todo.push_back({p.e[i].id, t.depth + 1, p.e[i].ext});
                }
            }
        } catch (const EGIS_Exception&) {
            return OpenFault::Damaged;
        }
        int64_t freeCount = 0;
        // The free list must end at 0 and hold only pages the tree does not use; seen catches a
        // loop in it.
        for (int32_t f = freePage; f != 0;) {
            if (f < 1 || f >= total || seen[f]) return OpenFault::Damaged;
            seen[f] = 1;
            ++freeCount;
            if (f > highest) highest = f;
            f = Get<int32_t>(image.data() + static_cast<size_t>(f) * kPageSize, 0);
        }
        // The +1 is the header page; example: pageCount 4 and one free page allow page numbers up
        // to 4 only.
        if (reachable + 1 != pageCount || items != itemCount || highest >= pageCount + freeCount)
            return OpenFault::Damaged;
        return OpenFault::None;
    }

    bool LoadFile() {
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
        // Page numbers are 32-bit.
        if (st.st_size > static_cast<off_t>(INT32_MAX) * kPageSize) return false;
        image.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < image.size()) {
            ssize_t r = pread(fd, image.data() + done, image.size() - done, static_cast<off_t>(done));
            if (r < 0 && errno == EINTR) continue;
            // A file that ends early leaves LoadFile false and the index in memory.
            if (r <= 0) return false;
            done += static_cast<size_t>(r);
        }
        return true;
    }

    void Open(const std::string& p, bool fresh = false) {
        DropPacked();
        search.clear();
        image.clear();
        CloseFile();
        path = p;
        headerDirty = false;
        diskMarker = kSaved;
        // An empty path asks for an index in memory only.
        if (path.empty()) return OpenMemory();
        struct stat st {};
        if (!fresh && DiskStat(path, st)) {
            fileDate = FileDateToDateTime(st.st_mtime);
            bool writable = true;
            fd = DiskOpen(path, O_RDWR | O_CLOEXEC);
            // The exclusive lock is taken without waiting; another holder makes this open fall
            // back to reading.
            if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) CloseFile();
            if (fd < 0) {
                writable = false;
                fd = DiskOpen(path, O_RDONLY | O_CLOEXEC);
            }
            if (fd < 0 || !LoadFile()) return OpenMemory();
            OpenFault fault = Validate();
            // A foreign file always, and a damaged one that cannot be written, is left alone and
            // replaced by an empty index in memory.
            if (fault == OpenFault::Foreign || (fault == OpenFault::Damaged && !writable)) return OpenMemory();
            if (!writable) {
                // Shared with a writer: work on the copy in memory from here on.
                CloseFile();
                path.clear();
                diskMarker = kSaved;
                return;
            }
            if (fault == OpenFault::Damaged) {
                // A damaged file held for writing is emptied and started again as a new index.
                if (ftruncate(fd, 0) != 0) return OpenMemory();
                fileDate = Now();
                try {
                    InitHeader();
                } catch (const EGIS_Exception&) {
                    return OpenMemory();
                }
            }
            return;
        }
        // With `fresh` the file must already exist and its contents are not read; otherwise O_EXCL
        // makes the open fail if another process created the file meanwhile.
        fd = DiskOpen(path, fresh ? O_RDWR | O_CLOEXEC : O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) return OpenMemory();
        fileDate = Now();
        try {
            InitHeader();
        } catch (const EGIS_Exception&) {
            // Removes only a file this call created.
            if (!fresh) DiskRemove(path);
            OpenMemory();
        }
    }

    // Writes `page` (which may just have reached 14 entries) and carries splits and extents up `path`.
    void Store(std::vector<Page>& path, Page& page) {
        // A loop, because the sibling added to the parent may push it to 14 in turn; example: a
        // leaf at 14 splits, its parent at 13 gets a 14th entry and splits on the next pass.
        while (page.count >= kEntries) {
            Page b;
            b.kind = page.kind;
            b.num = AllocatePage(false);
            SplitEntries(page, b);
            WritePage(page);
            WritePage(b);
            TGIS_Extent e1 = page.Extent(), e2 = b.Extent();
            // The root split: a new inner root with the two halves makes the tree one level
            // deeper, and AllocatePage(true) records it as root.
            if (path.empty()) {
                Page root;
                root.kind = kInner;
                root.num = AllocatePage(true);
                root.InsertAt(0, e1, page.num);
                root.InsertAt(1, e2, b.num);
                WritePage(root);
                return;
            }
            Page parent = path.back();
            path.pop_back();
            int k = parent.IndexOfChild(page.num);
            if (k < 0) Corrupt();
            // Inserting e2 and then e1 at k leaves the old page at k and its sibling right after
            // it.
            parent.Remove(k);
            parent.InsertAt(k, e2, b.num);
            parent.InsertAt(k, e1, page.num);
            page = parent;
        }
        WritePage(page);
        AdjustUp(path, page);
    }

    void AdjustUp(std::vector<Page>& path, Page page) {
        while (!path.empty()) {
            TGIS_Extent ext = page.Extent();
            Page parent = path.back();
            path.pop_back();
            int k = parent.IndexOfChild(page.num);
            if (k < 0) Corrupt();
            // An unchanged extent here means every ancestor above is unchanged too, so the climb
            // stops.
            if (GisIsSameExtent(parent.e[k].ext, ext)) return;
            parent.e[k].ext = ext;
            WritePage(parent);
            page = parent;
        }
    }

    void Insert(const TGIS_Extent& ext, int32_t id) {
        BeginChange();
        std::vector<Page> path;
        Page page;
        ReadPage(page, rootPage);
        while (page.kind == kInner) {
            // path holds copies of the inner pages from the root down; Store and AdjustUp pop them
            // from the end.
            if (static_cast<int>(path.size()) >= kMaxDepth) Corrupt();
            path.push_back(page);
            int32_t child = page.e[ChooseSubtree(page, ext)].id;
            ReadPage(page, child);
        }
        InsertOrdered(page, ext, id);
        Store(path, page);
        ++itemCount;
        // The header is written last, after the pages, which restores the saved marker.
        SaveHeader();
    }

    // Which entries meet the extent is decided for the whole page at once, without a branch per entry: whether
    // an entry is hit cannot be predicted, and the tests are most of a search.
    Frame OpenFrame(int32_t n) const {
        if (n < 1 || n >= TotalPages()) Corrupt();
        const uint8_t* b = image.data() + static_cast<size_t>(n) * kPageSize;
        const int32_t kind = Get<int32_t>(b, 0), count = Get<int32_t>(b, 4);
        if ((kind != kInner && kind != kLeaf) || count < 0 || count >= kEntries) Corrupt();
        const TGIS_Extent& s = searchExtent;
        uint32_t hits = 0;
        for (int i = 0; i < count; ++i) {
            TGIS_Extent e;
            std::memcpy(&e, b + 8 + i * 36, sizeof e);
            // count is below 14, so the bits fit in a uint32; bit i stands for entry i.
            hits |= uint32_t(Meets(e, s)) << i;
        }
        return {n, kind, hits, 0};
    }

    int32_t FindNext() {
        while (!search.empty()) {
            Frame& f = search.back();
            const uint8_t* entries = image.data() + static_cast<size_t>(f.page) * kPageSize + 8;
            while (f.hits != 0) {
                // The lowest set bit first: entries are visited in page order.
                const int i = __builtin_ctz(f.hits);
                f.hits &= f.hits - 1;
                f.next = i + 1;
                const int32_t id = Get<int32_t>(entries + i * 36, 32);
                if (f.kind == kInner) {
                    if (static_cast<int>(search.size()) >= kMaxDepth || id == f.page) Corrupt();
                    const Frame child = OpenFrame(id);
                    ++searchPages;
                    ++walked;
                    search.push_back(child);
                    // The jump skips the pop, so the parent frame stays below the child with its
                    // remaining bits; `f` is not used after push_back.
                    goto descended;
                }
                // A leaf hit with the wrong id is passed over and the loop continues with the next
                // bit.
                if (searchId < 0 || id == searchId) return id;
            }
            search.pop_back();
        descended:;
        }
        return -1;
    }

    int32_t WalkFirst(const TGIS_Extent& ext, int32_t id) {
        searchPacked = false;
        search.clear();
        searchExtent = ext;
        searchId = id;
        search.push_back(OpenFrame(rootPage));
        searchPages = 1;
        ++walked;
        return FindNext();
    }

    int32_t FindFirst(const TGIS_Extent& ext, int32_t id) {
        // Packing waits until walks have read max(pageCount, 64) pages: a 20-page tree is packed
        // on the first search after 64 pages were walked.
        if (!packed && !unpackable && walked >= std::max<int64_t>(pageCount, 64)) BuildPacked();
        if (!packed) return WalkFirst(ext, id);
        search.clear();
        searchPacked = true;
        searchPages = packed->Search(ext, id, packedHits);
        packedNext = 0;
        return NextHit();
    }

    int32_t NextHit() {
        // A packed search hands out its list; a walk resumes its frames.
        if (searchPacked) return packedNext < packedHits.size() ? packedHits[packedNext++].second : -1;
        return FindNext();
    }

    void DropPacked() {
        packed.reset();
        // A change may have removed the NaN entry, so packing may be tried again.
        unpackable = false;
        walked = 0;
        searchPacked = false;
        packedHits.clear();
    }

    // The leaf entries in the order of a walk: children in the order of their page's entries.
    void BuildPacked() {
        std::vector<Packed::Item> items;
        items.reserve(static_cast<size_t>(itemCount));
        std::vector<std::pair<int32_t, int>> todo{{rootPage, 0}};
        Page p;
        while (!todo.empty()) {
            const auto [n, depth] = todo.back();
            todo.pop_back();
            if (depth > kMaxDepth) Corrupt();
            ReadPage(p, n);
            if (p.kind == kInner) {
                // Children are pushed in reverse so that they come off the stack in page order, as
                // FindNext visits them.
                for (int i = p.count - 1; i >= 0; --i) todo.push_back({p.e[i].id, depth + 1});
                continue;
            }
            for (int i = 0; i < p.count; ++i) {
                const TGIS_Extent& e = p.e[i].ext;
                if (std::isnan(e.XMin) || std::isnan(e.YMin) || std::isnan(e.XMax) || std::isnan(e.YMax)) {
                    unpackable = true;
                    return;
                }
                // The rank is the entry's place in that walk order.
                items.push_back({e, p.e[i].id, static_cast<int32_t>(items.size())});
            }
        }
        packed = std::make_unique<Packed>(std::move(items));
    }

    bool Delete(const TGIS_Extent& ext, int32_t id) {
        // Always a walk, since its frames give the path to the entry: the first leaf entry with
        // `id` whose extent meets `ext`.
        if (WalkFirst(ext, id) < 0) return false;
        BeginChange();
        // Every frame but the last is an ancestor of the leaf holding the hit.
        std::vector<Page> path(search.size() - 1);
        for (size_t i = 0; i + 1 < search.size(); ++i) ReadPage(path[i], search[i].page);
        Page page;
        ReadPage(page, search.back().page);
        // next is one past the entry the walk returned.
        page.Remove(search.back().next - 1);
        search.clear();
        for (;;) {
            // An emptied page is freed and removed from its parent, and the parent is checked in
            // turn.
            if (page.count > 0) {
                WritePage(page);
                AdjustUp(path, page);
                break;
            }
            // An emptied root is kept, as an empty leaf under the same page number.
            if (path.empty()) {
                page.kind = kLeaf;
                WritePage(page);
                break;
            }
            Page parent = path.back();
            path.pop_back();
            int k = parent.IndexOfChild(page.num);
            if (k < 0) Corrupt();
            FreePageAt(page.num);
            parent.Remove(k);
            page = parent;
        }
        --itemCount;
        SaveHeader();
        return true;
    }

    void Clear() {
        // An empty index is left as it is.
        if (itemCount < 1) return;
        SaveHeader();
        search.clear();
        std::string p = path;
        CloseFile();
        // The file is removed and the index reopened as a new file; if the removal fails, the path
        // is dropped and the new index lives in memory.
        if (!p.empty() && !DiskRemove(p)) p.clear();
        Open(p);
    }
};

TGIS_RTree::TGIS_RTree(const std::string& path, bool fresh) : impl_(std::make_unique<TImpl>()) { impl_->Open(path, fresh); }

// Writes the header if a change left it unsaved; a failure is swallowed, since a destructor cannot
// raise it.
TGIS_RTree::~TGIS_RTree() {
    try {
        impl_->SaveHeader();
    } catch (const Exception&) {
    }
}

bool TGIS_RTree::IsEmpty() const { return impl_->itemCount < 1; }
void TGIS_RTree::Insert(const TGIS_Extent& extent, int32_t id) { impl_->Insert(extent, id); }
bool TGIS_RTree::Delete(const TGIS_Extent& extent, int32_t id) { return impl_->Delete(extent, id); }
int32_t TGIS_RTree::FindFirst(const TGIS_Extent& extent, int32_t id) { return impl_->FindFirst(extent, id); }
// Continues whichever search FindFirst started, walk or packed; -1 when no hit is left.
int32_t TGIS_RTree::FindNext() { return impl_->NextHit(); }
void TGIS_RTree::Clear() { impl_->Clear(); }
const std::string& TGIS_RTree::Path() const { return impl_->path; }
double TGIS_RTree::FileDate() const { return impl_->fileDate; }
int32_t TGIS_RTree::ItemCount() const { return impl_->itemCount; }
int32_t TGIS_RTree::PageCount() const { return impl_->pageCount; }
int32_t TGIS_RTree::RootPage() const { return impl_->rootPage; }
// For a packed search this counts the nodes of the packed tree that were read, not pages.
int32_t TGIS_RTree::SearchPageCount() const { return impl_->searchPages; }
