/*
 * Feeds a table with the activity log, newest event first, where each row keeps the offset and
 * length of its record and not the text. load() reads a small file at once and gives a larger one
 * to a worker, which scans backwards and leaves batches in LoadState; a notice through the channel
 * then makes drain() append them. Texts are read from the open file on demand and cached by row
 * number. That works during a load because older events only go below the rows already there.
 */
#include "ui/activity_log_model.hpp"
#include "ui_text/activity_log_texts.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>

#include "storage/json_files.hpp"
#include "ui_core/qt_text.hpp"

namespace clearvane::ui {

namespace {

// The newest events come in a small first batch so the top of the table fills at once.
constexpr std::size_t FIRST_BATCH_ROWS = 200;
// Large later batches mean fewer locks and row insertions: 9000 records arrive as 200, 4000, 4000
// and a last 800.
constexpr std::size_t BATCH_ROWS = 4000;
// Formatted cells kept for rows already shown; far more than a screen holds.
constexpr std::size_t CACHED_ROWS = 4096;

// Calls `take(row)` for every line of the file that is a record, the last line first, reading
// the file backwards in blocks of `block` bytes (a longer line widens the block until it
// fits). Lines end at LF, CR LF or CR. Stops when `cancelled()` says so.
template <typename Take, typename Cancelled>
void for_each_record_backwards(const RandomAccessFile& file, std::uint64_t block, Take take,
                               Cancelled cancelled) {
    // base is the line's offset in the file, so a row stays usable after the block's text is
    // replaced. Row lengths are stored in 32 bits, hence the upper limit. The gap between the CR
    // and LF of one line end arrives here as an empty line and is dropped.
    auto offer = [&](std::uint64_t base, std::string_view line) {
        if (line.empty() || line.size() > std::numeric_limits<std::uint32_t>::max()) return;
        if (line.find_first_not_of(" \t\f\v") == std::string_view::npos) return;
        if (!is_json_object_text(line)) return;
        take(ActivityLogModel::Row{base, static_cast<std::uint32_t>(line.size())});
    };
    // Everything from end onwards has already been offered. An empty file skips the loop. block
    // must be above zero, or the window could never grow.
    std::uint64_t end = file.size();
    std::uint64_t window = block;
    std::string text;
    while (end > 0 && !cancelled()) {
        const std::uint64_t start = end > window ? end - window : 0;
        // A failed read ends the scan; records taken before it are kept.
        if (!file.read_at(start, static_cast<std::size_t>(end - start), text)) return;
        const std::string_view view(text);
        std::size_t line_end = view.size();
        bool separated = false;
        // Walks the line breaks from right to left. With start 100 and the text "ab\n{}\n", the
        // break at 5 offers an empty line, the break at 2 offers "{}" at offset 103, and line_end
        // stays at 2 for the unfinished "ab". The test for 0 keeps cut - 1 from wrapping round.
        for (std::size_t cut = view.find_last_of("\r\n"); cut != std::string_view::npos;
             cut = cut == 0 ? std::string_view::npos : view.find_last_of("\r\n", cut - 1)) {
            offer(start + cut + 1, view.substr(cut + 1, line_end - cut - 1));
            line_end = cut;
            separated = true;
        }
        // Nothing precedes the start of the file, so what is left is a whole line.
        if (start == 0) {
            offer(0, view.substr(0, line_end));
            return;
        }
        if (separated) {
            // The first, unfinished line is read again with the block before it.
            end = start + line_end;
            window = block;
        } else {
            // No break was found, so the same end is tried with twice the window. The cap at end
            // makes the scan reach offset 0 at the latest, where it finishes.
            window = std::min<std::uint64_t>(window * 2, end);
        }
    }
}

}  // namespace

// Shared by the model and its worker; the worker never touches the model itself.
struct ActivityLogModel::LoadState {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    // ready and done are guarded by the mutex; cancelled is atomic because it is read without it.
    std::vector<Row> ready;
    bool done = false;
};

ActivityLogModel::ActivityLogModel(QObject* parent) : QAbstractTableModel(parent) {}

// Only asks the worker to stop. The worker holds its state and the file through shared pointers,
// so neither depends on the model's lifetime.
ActivityLogModel::~ActivityLogModel() {
    if (load_state_) load_state_->cancelled = true;
}

int ActivityLogModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // An empty table still has one row, the placeholder that cell_text() fills.
    return rows_.empty() ? 1 : static_cast<int>(rows_.size());
}

int ActivityLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant ActivityLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole ||
        (role == Qt::ToolTipRole && index.column() == static_cast<int>(Column::summary))) {
        return cell_text(index.row(), static_cast<Column>(index.column()));
    }
    return {};
}

QVariant ActivityLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (static_cast<Column>(section)) {
        case Column::time:
            return QStringLiteral("Time");
        case Column::event:
            return QStringLiteral("Event");
        case Column::summary:
            return QStringLiteral("Summary");
    }
    return {};
}

// A small or missing file is finished, signal included, before this returns; a larger one ends
// later in finish_loading(). Both paths change rows_ and file_ within one model reset, because
// offsets only make sense in the file they were found in.
void ActivityLogModel::load() {
    if (load_state_) load_state_->cancelled = true;
    load_state_.reset();
    // The cache is keyed by row number and would show events of the previous load.
    cells_.clear();

    std::optional<RandomAccessFile> opened;
    try {
        opened = RandomAccessFile::open(activity_log_file());
    } catch (...) {
        opened.reset();  // no data folder: an empty history
    }
    std::shared_ptr<const RandomAccessFile> file;
    if (opened) file = std::make_shared<const RandomAccessFile>(std::move(*opened));
    if (!file || file->size() <= sync_load_bytes_) {
        std::vector<Row> rows;
        if (file) {
            for_each_record_backwards(
                *file, tail_bytes_, [&](const Row& row) { rows.push_back(row); },
                [] { return false; });
        }
        beginResetModel();
        rows_ = std::move(rows);
        file_ = std::move(file);
        loading_ = false;
        endResetModel();
        emit loading_finished();
        return;
    }

    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    file_ = file;
    loading_ = true;
    endResetModel();
    auto state = std::make_shared<LoadState>();
    load_state_ = state;
    const std::uint64_t block = tail_bytes_;
    // One notice waiting in the channel stands for every hand-over made until the model
    // drains; a notice of a load that a newer one replaced does nothing. The channel is the
    // model's own, so the notice never outlives the model.
    auto notify = [this, state, link = channel_.link()] {
        // The notice holds its state, so a newer load cannot get the same address and pass the
        // comparison by chance.
        link->post_latest("activity_log_rows", [this, state] {
            if (state == load_state_) drain();
        });
    };
    loader_.start([state, file, block, notify] {
        std::vector<Row> batch;
        std::size_t limit = FIRST_BATCH_ROWS;
        auto hand_over = [&] {
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                if (state->ready.empty()) {
                    state->ready = std::move(batch);
                } else {
                    state->ready.insert(state->ready.end(), batch.begin(), batch.end());
                }
            }
            // Needed after both branches: copied rows are still in the batch, and a moved-from
            // vector should not be relied on to be empty.
            batch.clear();
            notify();
        };
        for_each_record_backwards(
            *file, block,
            [&](const Row& row) {
                batch.push_back(row);
                if (batch.size() >= limit) {
                    hand_over();
                    limit = BATCH_ROWS;
                }
            },
            [&] { return state->cancelled.load(); });
        // A cancelled load leaves done unset and so never leads to loading_finished.
        if (state->cancelled) return;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->ready.insert(state->ready.end(), batch.begin(), batch.end());
            // Set under the same lock as the last rows, so a drain() that sees done has taken them
            // too. The notice follows even when no rows were left over.
            state->done = true;
        }
        notify();
    });
}

void ActivityLogModel::drain() {
    if (!load_state_) return;
    std::vector<Row> ready;
    bool done = false;
    {
        // Swapping keeps the lock short; the worker does not wait while views update.
        std::lock_guard<std::mutex> lock(load_state_->mutex);
        ready.swap(load_state_->ready);
        done = load_state_->done;
    }
    if (!ready.empty()) {
        if (rows_.empty()) {
            // The loading row gives way to the first events.
            beginResetModel();
            rows_ = std::move(ready);
            endResetModel();
        } else {
            const int first = static_cast<int>(rows_.size());
            // The last index is inclusive: 200 rows plus 4000 new ones announce 200 to 4199.
            beginInsertRows(QModelIndex(), first, first + static_cast<int>(ready.size()) - 1);
            rows_.insert(rows_.end(), ready.begin(), ready.end());
            endInsertRows();
        }
    }
    // Comes after the insertion because finish_loading() decides by whether rows_ is empty.
    if (done) finish_loading();
}

void ActivityLogModel::finish_loading() {
    load_state_.reset();
    if (rows_.empty()) {
        // The loading row becomes the "No events" row.
        beginResetModel();
        loading_ = false;
        endResetModel();
    } else {
        loading_ = false;
    }
    emit loading_finished();
}

// A row out of range, the placeholder, a failed read and an unparsable line all give an empty
// object, so callers need no error case.
EventRecord ActivityLogModel::record_at(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size() || !file_) {
        return EventRecord::object();
    }
    const Row& place = rows_[static_cast<std::size_t>(row)];
    std::string line;
    if (!file_->read_at(place.offset, place.length, line)) return EventRecord::object();
    return parse_event_line(line).value_or(EventRecord::object());
}

// Use the returned reference before the next call or load(), since either may empty the cache. The
// whole cache is dropped when full, and visible rows are simply read again.
const ActivityLogModel::Cells& ActivityLogModel::cells_at(int row) const {
    if (auto found = cells_.find(row); found != cells_.end()) return found->second;
    if (cells_.size() >= CACHED_ROWS) cells_.clear();
    Cells cells;
    const EventRecord record = record_at(row);
    if (auto it = record.find("timestamp"); it != record.end() && !it->is_null()) {
        // A timestamp that is not a string is shown as its JSON text; a missing or null one leaves
        // the cell empty.
        cells.time = it->is_string() ? qtext(it->get<std::string>()) : qtext(it->dump());
    }
    cells.kind = qtext(event_kind(record));
    cells.summary = qtext(summarize_event_record(record));
    return cells_.emplace(row, std::move(cells)).first->second;
}

QString ActivityLogModel::cell_text(int row, Column column) const {
    if (rows_.empty()) {
        if (row != 0) return {};
        switch (column) {
            case Column::time:
                return {};
            case Column::event:
                return loading_ ? QStringLiteral("Loading") : QStringLiteral("No events");
            case Column::summary:
                return loading_ ? QStringLiteral("Reading the activity log...")
                                : QStringLiteral("No activity log records yet.");
        }
        return {};
    }
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return {};
    const Cells& shown = cells_at(row);
    switch (column) {
        case Column::time:
            return shown.time;
        case Column::event:
            return shown.kind;
        case Column::summary:
            return shown.summary;
    }
    return {};
}

// Reads and parses the record again on each call, without the cell cache.
QString ActivityLogModel::detail_text(int row) const {
    return qtext(format_event_detail(record_at(row)));
}

}  // namespace clearvane::ui
