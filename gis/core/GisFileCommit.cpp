/*
 * Turns failed saves and opens of a set of layer files into the program's numbered exceptions,
 * each with the cause in words appended, and wraps one save of such a set around a TDiskSave.
 * GisRecoverFiles takes the set's read turn, or refuses the open with the reason. TGIS_FileCommit
 * is used in order: CheckTargets takes the turn and makes one new file per target, writers write
 * to TempName(i), Rethrow maps their stream errors back to targets, and Commit renames every file
 * at once with backups. Abandon and a finished Commit both drop the TDiskSave, after which
 * TempName raises EBADF and Commit does nothing.
 */
#include "gis/core/GisFileCommit.h"

#include <algorithm>
#include <cerrno>

#include "gis/core/GisDefs.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DiskCommit.h"
#include "platform/rtl/FileIO.h"

// When `failed` is empty the cause text names `path` itself; a cause that comes back empty leaves
// the numbered text alone.
void GisRaiseWriteError(const std::string& path, int code, const std::string& failed) {
    EGIS_Exception e(GIS_RS_ERR_FILEWRITE, path, code);
    const std::string why = FileSaveErrorText(path, failed.empty() ? path : failed, code);
    if (!why.empty()) e.Message += " " + why;
    throw e;
}

void GisRaiseReadError(const std::string& path, int code) {
    std::string message = Format(GIS_RS_ERR_FILEMAPPING, {code, path});
    if (const std::string why = FileErrorText(code, true); !why.empty()) message += " " + why;
    throw EFOpenError(message, path, code);
}

void GisRaiseChanged(const std::string& path) {
    // Always EIO, so the code in the exception is the same for every change found while reading.
    throw EReadError(Format(GIS_RS_ERR_FILEMAPPING, {EIO, path}) + " " + kGisFileChanged, path, EIO);
}

std::string GisUnfinishedText(const TDiskUnfinished& why) {
    std::string set;
    // Joins the names with the ideographic comma, none before the first: {"a.shp", "a.shx"} gives
    // "a.shp、a.shx".
    for (const std::string& f : why.set) set += (set.empty() ? "" : "、") + f;
    std::string text = "上次保存中断，这些文件需要先恢复成保存前的样子，文件没有打开：" + set + "。";
    // The endings are tried in this order and the first that applies ends the text: a missing
    // pre-save copy, a read-only disk, whoever FileUnfinishedAsk names, and otherwise the file no
    // longer being the one recorded.
    if (why.missing) return text + "保存前的文件的副本“" + why.failed + "”不见了，无法恢复。";
    // No user has the right there: asking one would not help.
    if (DiskReadOnly(why.failed)) return text + "“" + why.failed + "”所在的磁盘是只读的，不能恢复。";
    if (const std::string ask = FileUnfinishedAsk(why, "这些文件"); !ask.empty()) return text + ask;
    return text + "“" + why.failed + "”已不是中断的保存记下的文件，不能恢复。";
}

// The returned turn must be kept for the whole open, since it is what stops a save from moving the
// files meanwhile.
TDiskReadTurn GisRecoverFiles(const std::vector<std::string>& set) {
    TDiskReadTurn turn(set);
    if (const int err = turn.Error()) {
        // A turn that could not be had is no damage: the open says why it did not read.
        if (err == kDiskBeingSaved || err == kDiskBeingRead) GisRaiseReadError(set.at(0), err);
        // Nor is this a write of the user's: the open is refused, and says why.
        const std::string& failed = turn.Unfinished().failed.empty() ? set.at(0) : turn.Unfinished().failed;
        // Only an interrupted save gets the full explanation; any other code gets the generic
        // interrupted-save text plus the system's text for it.
        const std::string why = err == kDiskUnfinished ? GisUnfinishedText(turn.Unfinished())
                                                       : "上次保存中断，未能恢复原来的文件：" + FileErrorText(err, true);
        throw EFOpenError(Format(GIS_RS_ERR_FILEMAPPING, {err, failed}) + " " + why, failed, err);
    }
    return turn;
}

// targets_ is declared before save_ and paths_, so save_ and paths_ are built from the moved-into
// vector; paths_ starts with one empty name per target.
TGIS_FileCommit::TGIS_FileCommit(std::vector<std::string> targets)
    : targets_(std::move(targets)), save_(std::make_unique<TDiskSave>(targets_)),
      paths_(targets_.size()) {}

TGIS_FileCommit::~TGIS_FileCommit() = default;

void TGIS_FileCommit::Raise(int code) const {
    // An interrupted save is reported against the file TDiskSave names, not against a target.
    if (code == kDiskUnfinished) {
        EGIS_Exception e(GIS_RS_ERR_FILEWRITE, save_->Failed(), code);
        e.Message += " " + GisUnfinishedText(save_->Unfinished());
        throw e;
    }
    GisRaiseWriteError(targets_.at(save_->Which()), code, save_->Failed());
}

std::string TGIS_FileCommit::TempName(size_t i) {
    // save_ is null after Abandon or Commit, so asking for a path then is an error on the target.
    if (!save_) GisRaiseWriteError(targets_.at(i), EBADF);
    // Created once per index; later calls return the cached name without creating again.
    if (paths_.at(i).empty()) {
        if (const int err = save_->Create(i)) Raise(err);
        paths_[i] = save_->Path(i);
    }
    return paths_[i];
}

void TGIS_FileCommit::CheckTargets() {
    // A layer saved under its companion's name ("x.dbf" for a shapefile) would write two files into one.
    for (size_t i = 0; i < targets_.size(); ++i)
        for (size_t j = i + 1; j < targets_.size(); ++j)
            if (targets_[i] == targets_[j]) {
                EGIS_Exception e(GIS_RS_ERR_FILEWRITE, targets_[i], EEXIST);
                e.Message += " 图层的两个文件同名，请换一个文件名。";
                throw e;
            }
    // The duplicate check runs before Begin, so a refused set never takes the turn; every new file
    // is then made up front, and a failure surfaces before anything is written.
    if (const int err = save_->Begin()) Raise(err);
    for (size_t i = 0; i < targets_.size(); ++i) TempName(i);
}

void TGIS_FileCommit::Abandon() { save_.reset(); }

void TGIS_FileCommit::Commit() {
    // A second Commit, or one after Abandon, does nothing.
    if (!save_) return;
    std::vector<std::string> backups;
    for (size_t i = 0; i < targets_.size(); ++i) {
        // Any target whose new file was never asked for still gets one here, so every target takes
        // part in the rename.
        TempName(i);
        backups.push_back(GisBackupName(targets_[i]));
    }
    const int err = save_->Commit(backups);
    if (err) {
        // Copied before Abandon, since Which and Failed read the TDiskSave that Abandon destroys.
        const std::string target = targets_.at(save_->Which()), failed = save_->Failed();
        Abandon();
        GisRaiseWriteError(target, err, failed);
    }
    Abandon();
}

// Only an EStreamError naming one of the new files is remapped; the non-empty check keeps targets
// whose new file was never made from matching, and any other exception passes through unchanged.
void TGIS_FileCommit::Rethrow(std::exception_ptr error) const {
    try {
        std::rethrow_exception(error);
    } catch (const EStreamError& e) {
        for (size_t i = 0; i < targets_.size(); ++i)
            if (!e.FileName.empty() && e.FileName == paths_[i])
                GisRaiseWriteError(targets_[i], e.ErrorCode);
        throw;
    }
}
