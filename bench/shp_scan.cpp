// Shapefile scans against GDAL's C API.
// Filtered: a shapefile of 1,000,000 square polygons on a 1000 x 1000 grid (written by our writer before timing),
// scanned with a filter rectangle of 1 % of its extent, the "ID" attribute read for every hit. Ours:
// `TGIS_LayerSHP` in a viewer, SetFilter and ScanFirst/ScanNext, GetField; GDAL's: `OGR_L_SetSpatialFilterRect`,
// `OGR_L_GetNextFeature`, `OGR_F_GetFieldAsInteger`. Neither has a spatial index file. The squares make extents
// and geometries agree, so before timing both must find the same hits with the same sum of ids.
// Full: a table-heavy shapefile like a land-parcel layer, 6,630 polygons of 40 to 100 vertices with 43 fields
// (text, integers, decimals, dates, logicals), scanned whole: every vertex and every value read. Ours by field
// name through GetField, GDAL's by index with the getter of the field's type. Both must give the same sums.
// The same parcels without a ".cpg" are scanned by ours twice more: with the language-driver byte 0x58
// (Western European), whose ASCII text needs no converting, and with none, whose text could be UTF-8.
// Big: a table of 206 MB (1,000,000 points, three text and two number fields) in each encoding a table's text
// comes in, opened and scanned whole each time by both: Chinese in UTF-8 and in GBK, neither named (no language
// driver, no ".cpg": what the text is, is looked at), Western under the driver 0x57's code page, the same GBK
// bytes with a ".cpg" of "CP936" (as GDAL writes it), Cyrillic in UTF-8 unnamed, and the same Chinese UTF-8 bytes
// with a ".cpg" of "UTF-8", Japanese, Korean, Uyghur, Greek and Tibetan in UTF-8 unnamed, and the Uyghur bytes
// with a ".cpg" of "UTF-8"; Chinese and Thai UTF-8 under the driver 0x57, as ArcView on Chinese Windows writes
// it; Chinese UTF-8 whose bytes also pair up as GBK throughout, unnamed and with a ".cpg" of "UTF-8"; Turkish in
// code page 1254 under its driver 0xCA, with and without a ".cpg". Ours reads the text into GBK; GDAL is told to
// leave every text as its bytes (its raw read, the least it can do). Both must read the same numbers and as many
// characters.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "gis/layers/GisLayerSHP.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/testsupport/UiTest.h"

// After ours: GDAL's headers define TRUE and FALSE as macros.
#include <gdal.h>
#include <ogr_api.h>

namespace {

constexpr int SIDE = 1000;  // squares per row and column
// 10 % of each axis: 1 % of the extent.
constexpr TGIS_Extent FILTER{450.2, 300.2, 550.2, 400.2};

constexpr int PARCELS = 6630;
constexpr int FIELDS = 43;

struct Files {
    BenchTempDir dir{"qm_shp_scan"};
    std::string path, parcels;
    std::unique_ptr<TGIS_Viewer> viewer;
    TGIS_LayerSHP* layer = nullptr;
    TGIS_LayerSHP* parcelLayer = nullptr;
    // The parcels without a ".cpg": with the language driver 0x58, and with none.
    TGIS_LayerSHP* driverLayer = nullptr;
    TGIS_LayerSHP* plainLayer = nullptr;
    GDALDatasetH gdal = nullptr;
    GDALDatasetH gdalParcels = nullptr;
    std::vector<std::string> names;
    std::vector<uint8_t> types;
};

Files& Data() {
    static Files f;
    return f;
}

bool Write(Files& f) {
    f.path = f.dir.Path() + "/grid.shp";
    TGIS_LayerVector src;
    src.UseConfig = false;
    src.Open(nullptr);
    src.AddField("ID", gisFieldNumber, 9, 0);
    for (int i = 0; i < SIDE * SIDE; ++i) {
        const double x = i % SIDE, y = i / SIDE;
        TGIS_Shape* s = src.CreateShape(gisShapeTypePolygon);
        s->Lock(1);
        s->AddPart();
        for (const TGIS_Point& p : {TGIS_Point{x, y}, TGIS_Point{x, y + 0.8}, TGIS_Point{x + 0.8, y + 0.8},
                                    TGIS_Point{x + 0.8, y}, TGIS_Point{x, y}})
            s->AddPoint(p);
        s->Unlock();
        s->SetField("ID", Variant(i));
    }
    TGIS_LayerSHP writer;
    writer.WriteFromLayer(src, f.path, GisFullExtent(), gisShapeTypeNull, "", false);
    return true;
}

// Field i: text, integer, decimal, date or logical, in a repeating pattern that gives 15, 14, 10, 2 and 2.
uint8_t ParcelFieldType(int i) {
    if (i == 20 || i == 41) return gisFieldDate;
    if (i == 21 || i == 42) return gisFieldLogical;
    static const uint8_t cycle[] = {gisFieldString, gisFieldNumber, gisFieldString, gisFieldNumber, gisFieldFloat};
    return cycle[i % 5];
}

bool WriteParcels(Files& f) {
    f.parcels = f.dir.Path() + "/parcels.shp";
    TGIS_LayerVector src;
    src.UseConfig = false;
    src.Open(nullptr);
    for (int i = 0; i < FIELDS; ++i) {
        const uint8_t t = ParcelFieldType(i);
        f.names.push_back("F" + std::to_string(i));
        f.types.push_back(t);
        // Decimals are N fields with 3 decimals: an F field is not read back.
        if (t == gisFieldFloat)
            src.AddField(f.names.back(), gisFieldNumber, 15, 3);
        else if (t == gisFieldString)
            src.AddField(f.names.back(), gisFieldString, 10 + i * 2, 0);
        else
            src.AddField(f.names.back(), t, t == gisFieldNumber ? 9 : 8, 0);
    }
    for (int k = 0; k < PARCELS; ++k) {
        const double cx = (k % 80) * 100.0, cy = (k / 80) * 100.0;
        const int n = 40 + k % 61;
        TGIS_Shape* s = src.CreateShape(gisShapeTypePolygon);
        s->Lock(1);
        s->AddPart();
        for (int v = 0; v <= n; ++v) {
            const double a = 2 * M_PI * (v % n) / n, r = 40 + (v * 7 % 11);
            s->AddPoint(TGIS_Point{cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        s->Unlock();
        for (int i = 0; i < FIELDS; ++i) {
            Variant v;
            switch (f.types[size_t(i)]) {
            case gisFieldString:
                v = Variant("parcel " + std::to_string(k * 31 + i) + std::string(size_t(k % 9), 'x'));
                break;
            case gisFieldNumber: v = Variant(k * 1000 + i); break;
            case gisFieldFloat: v = Variant(k * 0.125 + i); break;
            case gisFieldDate: v = Variant::FromDate(EncodeDate(1990 + k % 30, 1 + k % 12, 1 + k % 28)); break;
            default: v = Variant(k % 3 == 0); break;
            }
            s->SetField(f.names[size_t(i)], v);
        }
    }
    TGIS_LayerSHP writer;
    writer.WriteFromLayer(src, f.parcels, GisFullExtent(), gisShapeTypeNull, "", false);
    return true;
}

// A copy of the parcels without a ".cpg", its table's language-driver byte set to `driver`.
bool CopyParcels(Files& f, const std::string& name, uint8_t driver, std::string& path) {
    path = f.dir.Path() + "/" + name + ".shp";
    std::string bytes;
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
        if (!DiskReadAll(GisCompanionPath(f.parcels, ext), bytes)) return false;
        if (std::string(ext) == ".dbf") bytes[29] = char(driver);
        if (!DiskWriteAll(GisCompanionPath(path, ext), bytes)) return false;
    }
    return true;
}

// What a full scan read: vertex count and coordinate sum, and a sum of every value.
struct Totals {
    int64_t records = 0, vertices = 0, integers = 0, text = 0, dates = 0, truths = 0;
    double coordinates = 0, decimals = 0;
    bool operator==(const Totals& o) const {
        return records == o.records && vertices == o.vertices && integers == o.integers && text == o.text &&
               dates == o.dates && truths == o.truths && std::fabs(coordinates - o.coordinates) < 1e-3 &&
               std::fabs(decimals - o.decimals) < 1e-3;
    }
};

Totals OursFull(Files& f, TGIS_LayerSHP& l) {
    Totals t;
    l.SetFilter(GisFullExtent(), "");
    for (l.ScanFirst(); !l.ScanEof(); l.ScanNext()) {
        TGIS_Shape* s = l.ScanCurrent();
        ++t.records;
        for (int p = 0; p < s->GetNumParts(); ++p)
            for (int i = 0, n = s->GetPartSize(p); i < n; ++i) {
                const TGIS_Point pt = s->GetPoint(p, i);
                t.coordinates += pt.X + pt.Y;
                ++t.vertices;
            }
        for (int i = 0; i < FIELDS; ++i) {
            const Variant v = s->GetField(f.names[size_t(i)]);
            switch (f.types[size_t(i)]) {
            case gisFieldString: t.text += int64_t(v.AsString().size()); break;
            case gisFieldNumber: t.integers += v.AsInteger(); break;
            case gisFieldFloat: t.decimals += v.AsDouble(); break;
            case gisFieldDate: t.dates += int64_t(v.AsDouble()); break;
            default: t.truths += v.AsBoolean(); break;
            }
        }
    }
    return t;
}

Totals GdalFull(Files& f) {
    OGRLayerH l = GDALDatasetGetLayer(f.gdalParcels, 0);
    OGR_L_ResetReading(l);
    Totals t;
    while (OGRFeatureH feature = OGR_L_GetNextFeature(l)) {
        ++t.records;
        OGRGeometryH g = OGR_F_GetGeometryRef(feature);
        for (int r = 0, rings = g ? OGR_G_GetGeometryCount(g) : 0; r < rings; ++r) {
            OGRGeometryH ring = OGR_G_GetGeometryRef(g, r);
            for (int i = 0, n = OGR_G_GetPointCount(ring); i < n; ++i) {
                t.coordinates += OGR_G_GetX(ring, i) + OGR_G_GetY(ring, i);
                ++t.vertices;
            }
        }
        for (int i = 0; i < FIELDS; ++i) {
            switch (f.types[size_t(i)]) {
            case gisFieldString: t.text += int64_t(std::strlen(OGR_F_GetFieldAsString(feature, i))); break;
            case gisFieldNumber: t.integers += OGR_F_GetFieldAsInteger(feature, i); break;
            case gisFieldFloat: t.decimals += OGR_F_GetFieldAsDouble(feature, i); break;
            case gisFieldDate: {
                int y = 0, m = 0, d = 0, h = 0, mi = 0, tz = 0;
                float sec = 0;
                OGR_F_GetFieldAsDateTimeEx(feature, i, &y, &m, &d, &h, &mi, &sec, &tz);
                t.dates += int64_t(EncodeDate(y, m, d));
                break;
            }
            default: {
                // A logical field is text or a Boolean integer, depending on GDAL's version.
                const char c = OGR_F_GetFieldAsString(feature, i)[0];
                t.truths += c == '1' || c == 'T' || c == 'Y';
                break;
            }
            }
        }
        OGR_F_Destroy(feature);
    }
    return t;
}

// The big tables. Each is written in its text's bytes, or linked to another's files and given a ".cpg".
constexpr int BIG = 1000000;
enum class BigText { ChineseUtf8, Western, Gbk, CyrillicUtf8, JapaneseUtf8, KoreanUtf8, UyghurUtf8, GreekUtf8,
                     TibetanUtf8, ThaiUtf8, GbkPairsUtf8, Turkish };
struct BigKind {
    const char* name;
    BigText text;
    uint8_t driver;   // the header's language-driver byte
    const char* cpg;  // none when null
    int sameBytesAs;  // -1: written
    bool dense;       // fields filled with words nearly to their width
};
constexpr BigKind BIG_KINDS_OF[] = {
    {"utf8", BigText::ChineseUtf8, 0, nullptr, -1, false},
    {"latin", BigText::Western, 0x57, nullptr, -1, false},
    {"gbk", BigText::Gbk, 0, nullptr, -1, false},
    {"gbk-cpg-cp936", BigText::Gbk, 0, "CP936", 2, false},
    {"cyrillic-utf8", BigText::CyrillicUtf8, 0, nullptr, -1, false},
    {"utf8-cpg", BigText::ChineseUtf8, 0, "UTF-8", 0, false},
    {"japanese-utf8", BigText::JapaneseUtf8, 0, nullptr, -1, false},
    {"korean-utf8", BigText::KoreanUtf8, 0, nullptr, -1, false},
    {"uyghur-utf8", BigText::UyghurUtf8, 0, nullptr, -1, false},
    {"greek-utf8", BigText::GreekUtf8, 0, nullptr, -1, false},
    {"tibetan-utf8", BigText::TibetanUtf8, 0, nullptr, -1, false},
    {"uyghur-utf8-cpg", BigText::UyghurUtf8, 0, "UTF-8", 8, false},
    {"utf8-57", BigText::ChineseUtf8, 0x57, nullptr, -1, true},
    {"thai-utf8-57", BigText::ThaiUtf8, 0x57, nullptr, -1, true},
    {"gbk-pairs-utf8", BigText::GbkPairsUtf8, 0, nullptr, -1, true},
    {"gbk-pairs-utf8-cpg", BigText::GbkPairsUtf8, 0, "UTF-8", 14, true},
    {"turkish-ca", BigText::Turkish, 0xCA, nullptr, -1, true},
    {"turkish-ca-cpg", BigText::Turkish, 0xCA, "CP1254", 16, true},
};
constexpr int BIG_KINDS = int(std::size(BIG_KINDS_OF));

struct BigTables {
    std::string paths[BIG_KINDS];
    bool ready = false, failed = false;
};

void PutLE32(std::string& s, size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); }
void PutBE32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (24 - 8 * i));
}

std::vector<std::string> Utf8Texts(std::initializer_list<const char8_t*> texts) {
    std::vector<std::string> out;
    for (const char8_t* t : texts) out.emplace_back(reinterpret_cast<const char*>(t));
    return out;
}

// A point shapefile of BIG records whose table holds `text`: NAME C(40), ROAD C(60), ADDR C(80), CODE N(10),
// AREA N(15,3).
bool WriteBig(const std::string& path, BigText text, uint8_t driver, bool dense) {
    // GBK text (the program's literals), turned into UTF-8 for the UTF-8 tables.
    std::vector<std::string> names, roads, places;
    if (text == BigText::Western) {
        names = {"Fr\xE9" "d\xE9ric M\xFCller", "Jos\xE9 Pe\xF1" "a", "Ren\xE9" "e Lef\xE8vre", "J\xFCrgen Stra\xDF" "er",
                 "Ana Mar\xED" "a Garc\xED" "a", "Beno\xEEt C\xF4t\xE9", "Bj\xF6rn \xC5str\xF6m"};
        roads = {"Rue de la L\xE9gion", "Stra\xDF" "e des 17. Juni", "Calle de Alcal\xE1", "Chauss\xE9" "e d'Ixelles",
                 "Gro\xDF" "e M\xFChlgasse", "Pra\xE7" "a da Rep\xFA" "blica"};
        places = {"Gen\xE8ve", "M\xFCnchen", "Sevilla", "Li\xE8ge", "K\xF8" "benhavn", "Z\xFCrich", "Orl\xE9" "ans"};
    } else if (text == BigText::CyrillicUtf8) {
        names = {"Алексей Смирнов", "Мария Иванова", "Дмитрий Кузнецов", "Ольга Попова", "Сергей Васильев",
                 "Наталья Петрова", "Юрий Соколов", "Пётр Фёдоров"};
        roads = {"улица Ленина", "проспект Мира", "Садовая улица", "Невский проспект", "улица Гагарина",
                 "Пушкинская улица"};
        places = {"Москва", "Санкт-Петербург", "Новосибирск", "Екатеринбург", "Нижний Новгород", "Ярославль"};
    } else if (text == BigText::JapaneseUtf8) {
        // UTF-8 as written: "・" and "〜", which GBK lacks, have no GBK bytes to be written from.
        names = Utf8Texts({u8"山田太郎", u8"佐藤花子", u8"鈴木一郎", u8"たかはし みゆき", u8"タナカ・ケンジ", u8"伊藤さくら",
                           u8"ジョン・スミス"});
        roads = Utf8Texts({u8"さくら通り", u8"銀座中央通り", u8"けやき坂", u8"明治通り", u8"みなとみらい大通り",
                           u8"ひばりが丘1〜3丁目"});
        places = Utf8Texts({u8"東京都千代田区", u8"大阪市北区", u8"さいたま市浦和区", u8"サッポロ", u8"横浜市みなとみらい",
                            u8"つくば市"});
    } else if (text == BigText::KoreanUtf8) {
        // Read into GBK, which has no Hangul, as "?".
        names = Utf8Texts({u8"김민준", u8"이서연", u8"박지훈", u8"최수아", u8"정우진", u8"강하은"});
        roads = Utf8Texts({u8"세종대로", u8"테헤란로", u8"강남대로", u8"올림픽로", u8"해운대해변로"});
        places = Utf8Texts({u8"서울특별시 종로구", u8"부산광역시 해운대구", u8"대구광역시", u8"제주특별자치도"});
    } else if (text == BigText::UyghurUtf8) {
        // Arabic letters of two bytes each, every one of them a pair of GBK as well.
        names = Utf8Texts({u8"ئابدۇرېھىم ئۆتكۈر", u8"مەمتىمىن ھوشۇر", u8"زوردۇن سابىر", u8"ئەخمەتجان ئوسمان",
                           u8"تۇرسۇنگۈل مۇھەممەت", u8"گۈلنار ئابلىمىت"});
        roads = Utf8Texts({u8"ئازادلىق يولى", u8"يەنئەن يولى", u8"خەلق يولى", u8"دوستلۇق يولى", u8"جەنۇبىي يول",
                           u8"شىنخۇا يولى"});
        places = Utf8Texts({u8"ئۈرۈمچى شەھىرى", u8"قەشقەر شەھىرى", u8"غۇلجا شەھىرى", u8"خوتەن ۋىلايىتى",
                            u8"ئاقسۇ شەھىرى", u8"تۇرپان شەھىرى"});
    } else if (text == BigText::GreekUtf8) {
        names = Utf8Texts({u8"Γιώργος Παππάς", u8"Μαρία Κωνσταντίνου", u8"Νίκος Αθανασίου", u8"Ελένη Δημητρίου",
                           u8"Κώστας Ιωάννου", u8"Σοφία Γεωργίου"});
        roads = Utf8Texts({u8"Οδός Ερμού", u8"Λεωφόρος Συγγρού", u8"Οδός Πατησίων", u8"Λεωφόρος Κηφισίας",
                           u8"Οδός Σταδίου"});
        places = Utf8Texts({u8"Αθήνα", u8"Θεσσαλονίκη", u8"Πάτρα", u8"Ηράκλειο", u8"Λάρισα", u8"Βόλος"});
    } else if (text == BigText::TibetanUtf8) {
        // Three bytes a letter, names within their field; GBK lacks them, read as "?".
        names = Utf8Texts({u8"བཀྲ་ཤིས་དོན་", u8"ཚེ་རིང་དབང་མོ", u8"བསོད་ནམས་རྒྱལ", u8"པདྨ་སྒྲོལ་མ",
                           u8"ཉི་མ་ཚེ་རིང"});
        roads = Utf8Texts({u8"བྱང་ལམ", u8"ནང་སྐོར་ལམ", u8"བར་སྐོར་ལམ", u8"ལྷ་ས་ལམ་ཆེན"});
        places = Utf8Texts({u8"ལྷ་ས་གྲོང་ཁྱེར", u8"གཞིས་ཀ་རྩེ", u8"ཆབ་མདོ", u8"ཉིང་ཁྲི", u8"ལྷོ་ཁ"});
    } else if (text == BigText::ThaiUtf8) {
        // Three bytes a letter, which GBK lacks, read as "?".
        names = Utf8Texts({u8"สมชาย ใจดี", u8"สมศรี แก้วมณี", u8"ประยุทธ์ ศรี", u8"วิไล พงษ์ไทย", u8"อนุชา บุญมา",
                           u8"มาลี รักไทย", u8"ธนพล วงศ์ใหญ่"});
        roads = Utf8Texts({u8"ถนนสุขุมวิท", u8"ถนนพหลโยธิน", u8"ถนนเพชรบุรี", u8"ถนนสีลม", u8"ถนนเยาวราช"});
        places = Utf8Texts({u8"กรุงเทพมหานคร", u8"เชียงใหม่", u8"ขอนแก่น", u8"ภูเก็ต", u8"นครราชสีมา", u8"สงขลา"});
    } else if (text == BigText::GbkPairsUtf8) {
        // Chinese of two and four characters, whose UTF-8 bytes also pair up as GBK throughout.
        names = Utf8Texts({u8"王伟", u8"李娜", u8"张敏", u8"刘洋", u8"陈静", u8"欧阳明月", u8"赵磊", u8"司马长风",
                           u8"周杰", u8"徐明"});
        roads = Utf8Texts({u8"人民大道", u8"解放北路", u8"中山东路", u8"学院南路", u8"建设大街", u8"长安大街",
                           u8"淮海中路", u8"滨江大道"});
        places = Utf8Texts({u8"北京海淀", u8"上海浦东", u8"广州天河", u8"深圳南山", u8"杭州西湖", u8"成都武侯"});
    } else if (text == BigText::Turkish) {
        names = Utf8Texts({u8"Mehmet Yılmaz", u8"Ayşe Kaya", u8"Mustafa Çelik", u8"Fatma Şahin", u8"Ahmet Öztürk",
                           u8"Emine Doğan", u8"Hüseyin Aydın", u8"Zeynep Güneş"});
        roads = Utf8Texts({u8"Atatürk Caddesi", u8"İstiklal Caddesi", u8"Cumhuriyet Bulvarı", u8"Bağdat Caddesi",
                           u8"Gazi Mustafa Kemal Bulvarı", u8"Şehit Öğretmen Sokağı"});
        places = Utf8Texts({u8"İstanbul", u8"Ankara", u8"İzmir", u8"Eskişehir", u8"Muğla", u8"Şanlıurfa",
                            u8"Çanakkale"});
        for (auto* list : {&names, &roads, &places})
            for (std::string& t : *list) t = ConvertText(t, "CP1254", "UTF-8");
    } else {
        names = {"魏小梅", "王建国", "李秀英", "张伟", "刘洋", "陈静", "杨帆", "赵丽华", "黄海", "周杰"};
        roads = {"中关村大街", "王府井大街", "长安街", "人民路", "解放路", "建设路", "学院路", "小路"};
        places = {"北京市海淀区", "上海市浦东新区", "广州市天河区", "黑龙江省漠河市", "大兴安岭地区塔河县"};
    }
    if (text == BigText::ChineseUtf8 || text == BigText::CyrillicUtf8)
        for (auto* list : {&names, &roads, &places})
            for (std::string& t : *list) t = ConvertText(t, "UTF-8", "CP936");
    const std::vector<std::pair<char, int>> fields = {{'C', 40}, {'C', 60}, {'C', 80}, {'N', 10}, {'N', 15}};
    const char* fieldNames[] = {"NAME", "ROAD", "ADDR", "CODE", "AREA"};
    const uint32_t recordLength = 206, headerLength = uint32_t(32 + 32 * fields.size() + 1);
    std::string dbf(headerLength, '\0');
    dbf[0] = 3;
    dbf[29] = char(driver);
    PutLE32(dbf, 4, BIG);
    dbf[8] = char(headerLength), dbf[9] = char(headerLength >> 8);
    dbf[10] = char(recordLength), dbf[11] = char(recordLength >> 8);
    for (size_t i = 0; i < fields.size(); ++i) {
        std::memcpy(&dbf[32 + 32 * i], fieldNames[i], std::strlen(fieldNames[i]));
        dbf[32 + 32 * i + 11] = fields[i].first;
        dbf[32 + 32 * i + 16] = char(fields[i].second);
        dbf[32 + 32 * i + 17] = char(i == 4 ? 3 : 0);
    }
    dbf[headerLength - 1] = '\x0D';
    dbf.reserve(size_t(headerLength) + size_t(BIG) * recordLength + 1);
    std::string shp(100, '\0'), shx(100, '\0');
    for (std::string* h : {&shp, &shx}) {
        PutBE32(*h, 0, 9994);
        PutLE32(*h, 28, 1000);
        PutLE32(*h, 32, 1);
        const double box[4] = {0, 0, double(BIG % 1000), double(BIG / 1000)};
        std::memcpy(&(*h)[36], box, sizeof box);
    }
    PutBE32(shp, 24, uint32_t((100 + 28 * size_t(BIG)) / 2));
    PutBE32(shx, 24, uint32_t((100 + 8 * size_t(BIG)) / 2));
    auto cell = [&](const std::string& text, int width, bool left) {
        const size_t n = std::min(text.size(), size_t(width));
        if (!left) dbf.append(size_t(width) - n, ' ');
        dbf.append(text, 0, n);
        if (left) dbf.append(size_t(width) - n, ' ');
    };
    // Words of `list` from the `first`th on, as many as fit before `tail` in `width` bytes. Chinese is written
    // without blanks between its words.
    const bool chinese = text == BigText::ChineseUtf8 || text == BigText::GbkPairsUtf8;
    auto words = [&](const std::vector<std::string>& list, size_t first, int width, const std::string& tail) {
        std::string s = list[first % list.size()];
        for (size_t j = 1; j < list.size(); ++j) {
            const std::string& next = list[(first + j) % list.size()];
            if (s.size() + !chinese + next.size() + tail.size() > size_t(width)) break;
            if (!chinese) s += ' ';
            s += next;
        }
        return s + tail;
    };
    char number[32];
    for (int k = 0; k < BIG; ++k) {
        dbf += ' ';
        if (dense) {
            cell(words(names, size_t(k), 40, ""), 40, true);
            cell(words(roads, size_t(k / 7), 60, std::to_string(k % 997)), 60, true);
            const std::string place = words(places, size_t(k / 3), 40, chinese ? "" : " ");
            cell(place + words(roads, size_t(k), 80 - int(place.size()), std::to_string(k % 89)), 80, true);
        } else {
            cell(names[size_t(k) % names.size()], 40, true);
            cell(roads[size_t(k / 7) % roads.size()] + std::to_string(k % 997), 60, true);
            cell(places[size_t(k / 3) % places.size()] + " " + roads[size_t(k) % roads.size()] + std::to_string(k % 89),
                 80, true);
        }
        cell(std::to_string(k), 10, false);
        std::snprintf(number, sizeof number, "%.3f", k * 0.125);
        cell(number, 15, false);
        std::string index(8, '\0'), record(8 + 20, '\0');
        PutBE32(index, 0, uint32_t((100 + 28 * size_t(k)) / 2));
        PutBE32(index, 4, 10);
        shx += index;
        PutBE32(record, 0, uint32_t(k + 1));
        PutBE32(record, 4, 10);
        PutLE32(record, 8, 1);
        const double xy[2] = {double(k % 1000), double(k / 1000)};
        std::memcpy(&record[12], xy, sizeof xy);
        shp += record;
    }
    dbf += '\x1A';
    return DiskWriteAll(path, shp) && DiskWriteAll(GisCompanionPath(path, ".shx"), shx) &&
           DiskWriteAll(GisCompanionPath(path, ".dbf"), dbf);
}

// Characters of GBK text, of UTF-8 text and of single-byte text. A byte from 0x81 up leads a pair: in a run of
// them every other one from its start, and the last of a run of odd length takes the byte after it. Counted by
// runs, so that no byte waits on the reading of the one before, and ASCII eight bytes at a time, as the peer's
// counts of UTF-8 and of bytes go.
int64_t GbkCharacters(const std::string& s) {
    int64_t pairs = 0;
    size_t run = 0;
    for (size_t i = 0; i < s.size();) {
        uint64_t word = 0;
        if (i + 8 <= s.size()) std::memcpy(&word, s.data() + i, 8);
        const bool ascii = i + 8 <= s.size() && !(word & 0x8080808080808080u);
        const bool lead = uint8_t(s[i]) >= 0x81;
        pairs += lead ? 0 : int64_t(run + 1) / 2;
        run = lead ? run + 1 : 0;
        i += ascii ? 8 : 1;
    }
    return int64_t(s.size()) - pairs - int64_t(run / 2);
}
int64_t Utf8Characters(const char* s) {
    int64_t n = 0;
    for (; *s; ++s) n += (uint8_t(*s) & 0xC0) != 0x80;
    return n;
}
int64_t Characters(const char* s, BigText text) {
    switch (text) {
    case BigText::Gbk: return GbkCharacters(s);
    case BigText::Western:
    case BigText::Turkish: return int64_t(std::strlen(s));
    default: return Utf8Characters(s);
    }
}

Totals OursBig(const std::string& path) {
    TGIS_LayerSHP l;
    l.UseConfig = false;
    l.Path = path;
    l.Open(nullptr);
    Totals t;
    l.SetFilter(GisFullExtent(), "");
    for (l.ScanFirst(); !l.ScanEof(); l.ScanNext()) {
        TGIS_Shape* s = l.ScanCurrent();
        ++t.records;
        const TGIS_Point pt = s->GetPoint(0, 0);
        t.coordinates += pt.X + pt.Y;
        for (const char* name : {"NAME", "ROAD", "ADDR"}) t.text += GbkCharacters(s->GetField(name).AsString());
        t.integers += s->GetField("CODE").AsInteger();
        t.decimals += s->GetField("AREA").AsDouble();
    }
    return t;
}

// GDAL told to leave the text as its bytes.
Totals GdalBig(const std::string& path, BigText text) {
    const char* const raw[] = {"ENCODING=", nullptr};
    GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, raw, nullptr);
    Totals t;
    if (!ds) return t;
    OGRLayerH l = GDALDatasetGetLayer(ds, 0);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(l)) {
        ++t.records;
        OGRGeometryH g = OGR_F_GetGeometryRef(feature);
        if (g) t.coordinates += OGR_G_GetX(g, 0) + OGR_G_GetY(g, 0);
        for (int i = 0; i < 3; ++i) {
            t.text += Characters(OGR_F_GetFieldAsString(feature, i), text);
        }
        t.integers += OGR_F_GetFieldAsInteger(feature, 3);
        t.decimals += OGR_F_GetFieldAsDouble(feature, 4);
        OGR_F_Destroy(feature);
    }
    GDALClose(ds);
    return t;
}

// Written, and read alike by both, on first need: the files are big.
BigTables& Big() {
    static BigTables b;
    if (b.ready || b.failed) return b;
    for (int kind = 0; kind < BIG_KINDS && !b.failed; ++kind) {
        const BigKind& k = BIG_KINDS_OF[kind];
        const std::string path = Data().dir.Path() + "/big_" + k.name + ".shp";
        b.paths[kind] = path;
        bool written = true;
        if (k.sameBytesAs < 0) {
            written = WriteBig(path, k.text, k.driver, k.dense);
        } else {
            std::error_code ec;
            for (const char* ext : {".shp", ".shx", ".dbf"}) {
                std::filesystem::create_hard_link(GisCompanionPath(b.paths[k.sameBytesAs], ext),
                                                  GisCompanionPath(path, ext), ec);
                written = written && !ec;
            }
        }
        if (written && k.cpg) written = DiskWriteAll(GisCompanionPath(path, ".cpg"), k.cpg);
        const Totals ours = written ? OursBig(path) : Totals{};
        const Totals gdal = GdalBig(path, k.text);
        if (!(ours == gdal) || ours.records != BIG) {
            std::fprintf(stderr, "big %s: ours %lld records %lld characters %lld int; GDAL %lld %lld %lld\n", k.name,
                         (long long)ours.records, (long long)ours.text, (long long)ours.integers,
                         (long long)gdal.records, (long long)gdal.text, (long long)gdal.integers);
            b.failed = true;
        }
    }
    b.ready = !b.failed;
    return b;
}

void BM_OursScanBig(benchmark::State& state) {
    BigTables& b = Big();
    if (!b.ready) {
        state.SkipWithError("the big tables are not read alike");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(OursBig(b.paths[state.range(0)]));
    state.SetLabel(BIG_KINDS_OF[state.range(0)].name);
}
BENCHMARK(BM_OursScanBig)->DenseRange(0, BIG_KINDS - 1)->Unit(benchmark::kMillisecond);

// What the scan's open costs: the layer opened and its first text read, which, without a ".cpg", looks at the
// whole table's text first.
void BM_OursOpenBig(benchmark::State& state) {
    BigTables& b = Big();
    if (!b.ready) {
        state.SkipWithError("the big tables are not read alike");
        return;
    }
    for (auto _ : state) {
        TGIS_LayerSHP l;
        l.UseConfig = false;
        l.Path = b.paths[state.range(0)];
        l.Open(nullptr);
        benchmark::DoNotOptimize(l.GetShape(1)->GetField("NAME").AsString());
    }
    state.SetLabel(BIG_KINDS_OF[state.range(0)].name);
}
BENCHMARK(BM_OursOpenBig)->DenseRange(0, BIG_KINDS - 1)->Unit(benchmark::kMillisecond);

void BM_GdalScanBig(benchmark::State& state) {
    BigTables& b = Big();
    if (!b.ready) {
        state.SkipWithError("the big tables are not read alike");
        return;
    }
    const BigKind& k = BIG_KINDS_OF[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(GdalBig(b.paths[state.range(0)], k.text));
    state.SetLabel(k.name);
}
BENCHMARK(BM_GdalScanBig)->DenseRange(0, BIG_KINDS - 1)->Unit(benchmark::kMillisecond);

int64_t OursScan(Files& f, int& hits) {
    TGIS_LayerSHP& l = *f.layer;
    int64_t sum = 0;
    hits = 0;
    l.SetFilter(FILTER, "");
    for (l.ScanFirst(); !l.ScanEof(); l.ScanNext()) {
        sum += l.ScanCurrent()->GetField("ID").AsInteger();
        ++hits;
    }
    return sum;
}

int64_t GdalScan(Files& f, int& hits) {
    OGRLayerH l = GDALDatasetGetLayer(f.gdal, 0);
    OGR_L_SetSpatialFilterRect(l, FILTER.XMin, FILTER.YMin, FILTER.XMax, FILTER.YMax);
    OGR_L_ResetReading(l);
    int64_t sum = 0;
    hits = 0;
    while (OGRFeatureH feature = OGR_L_GetNextFeature(l)) {
        sum += OGR_F_GetFieldAsInteger(feature, 0);
        ++hits;
        OGR_F_Destroy(feature);
    }
    return sum;
}

void BM_OursScanFilter(benchmark::State& state) {
    int hits = 0;
    for (auto _ : state) benchmark::DoNotOptimize(OursScan(Data(), hits));
    state.counters["hits"] = hits;
}
BENCHMARK(BM_OursScanFilter)->Unit(benchmark::kMillisecond);

void BM_GdalScanFilter(benchmark::State& state) {
    int hits = 0;
    for (auto _ : state) benchmark::DoNotOptimize(GdalScan(Data(), hits));
    state.counters["hits"] = hits;
}
BENCHMARK(BM_GdalScanFilter)->Unit(benchmark::kMillisecond);

void BM_OursScanFull(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OursFull(Data(), *Data().parcelLayer));
    state.counters["records"] = PARCELS;
}
BENCHMARK(BM_OursScanFull)->Unit(benchmark::kMillisecond);

void BM_OursScanFullDriver58(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OursFull(Data(), *Data().driverLayer));
    state.counters["records"] = PARCELS;
}
BENCHMARK(BM_OursScanFullDriver58)->Unit(benchmark::kMillisecond);

void BM_OursScanFullNoCodePage(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OursFull(Data(), *Data().plainLayer));
    state.counters["records"] = PARCELS;
}
BENCHMARK(BM_OursScanFullNoCodePage)->Unit(benchmark::kMillisecond);

void BM_GdalScanFull(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(GdalFull(Data()));
    state.counters["records"] = PARCELS;
}
BENCHMARK(BM_GdalScanFull)->Unit(benchmark::kMillisecond);

bool Ready() {
    Files& f = Data();
    std::string driverPath, plainPath;
    if (f.dir.Path().empty() || !Write(f) || !WriteParcels(f) || !CopyParcels(f, "parcels58", 0x58, driverPath) ||
        !CopyParcels(f, "parcels00", 0, plainPath))
        return false;
    UiTest::Init();
    f.viewer = std::make_unique<TGIS_Viewer>(nullptr);
    f.viewer->SetBounds(0, 0, 800, 600);
    // Shapes are then tested by their own extents, not by what a paint at the current zoom would cover.
    f.viewer->SetFullPaint(true);
    f.layer = new TGIS_LayerSHP;
    f.layer->Path = f.path;
    f.layer->UseConfig = false;
    f.viewer->Add(f.layer);
    f.parcelLayer = new TGIS_LayerSHP;
    f.parcelLayer->Path = f.parcels;
    f.parcelLayer->UseConfig = false;
    f.viewer->Add(f.parcelLayer);
    for (auto [layer, path] : {std::pair{&f.driverLayer, driverPath}, std::pair{&f.plainLayer, plainPath}}) {
        *layer = new TGIS_LayerSHP;
        (*layer)->Path = path;
        (*layer)->UseConfig = false;
        f.viewer->Add(*layer);
    }
    GDALAllRegister();
    f.gdal = GDALOpenEx(f.path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    f.gdalParcels = GDALOpenEx(f.parcels.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (!f.gdal || !f.gdalParcels) return false;
    const Totals mine = OursFull(f, *f.parcelLayer), theirs = GdalFull(f);
    if (!(OursFull(f, *f.driverLayer) == mine) || !(OursFull(f, *f.plainLayer) == mine)) {
        std::fprintf(stderr, "full scan: the parcels without a .cpg read otherwise\n");
        return false;
    }
    if (!(mine == theirs) || mine.records != PARCELS) {
        std::fprintf(stderr,
                     "full scan: ours %lld records %lld vertices %.3f xy %lld int %.3f dec %lld text %lld dates "
                     "%lld true; GDAL %lld %lld %.3f %lld %.3f %lld %lld %lld\n",
                     (long long)mine.records, (long long)mine.vertices, mine.coordinates, (long long)mine.integers,
                     mine.decimals, (long long)mine.text, (long long)mine.dates, (long long)mine.truths,
                     (long long)theirs.records, (long long)theirs.vertices, theirs.coordinates,
                     (long long)theirs.integers,
                     theirs.decimals, (long long)theirs.text, (long long)theirs.dates, (long long)theirs.truths);
        return false;
    }
    int ours = 0, gdal = 0;
    const int64_t a = OursScan(f, ours), b = GdalScan(f, gdal);
    if (ours != gdal || a != b || ours == 0) {
        std::fprintf(stderr, "hits: ours %d (sum %lld), GDAL %d (sum %lld)\n", ours, (long long)a, gdal, (long long)b);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.AddRatio("Shapefile filtered scan quillmark / GDAL", "BM_OursScanFilter", "BM_GdalScanFilter",
                      "(goal: at most 1)");
    reporter.AddRatio("Shapefile full scan quillmark / GDAL", "BM_OursScanFull", "BM_GdalScanFull",
                      "(goal: at most 1)");
    for (int kind = 0; kind < BIG_KINDS; ++kind)
        reporter.AddRatio(std::string("Full scan of a 206 MB table, ") + BIG_KINDS_OF[kind].name +
                              ", quillmark / GDAL's raw read",
                          "BM_OursScanBig/" + std::to_string(kind), "BM_GdalScanBig/" + std::to_string(kind),
                          "(goal: at most 1.2)");
    const int rc = RunWithRatios(argc, argv, reporter, Ready);
    Files& f = Data();
    if (f.gdal) GDALClose(f.gdal);
    if (f.gdalParcels) GDALClose(f.gdalParcels);
    f.viewer.reset();
    return rc;
}
