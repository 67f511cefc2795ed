#include "ui/activity_log_model.hpp"
#include "ui/activity_log_texts.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include <QThreadPool>

namespace clearvane::ui {

namespace {

constexpr int DRAIN_INTERVAL_MS = 30;
// The newest events come in a small first batch so the top of the table fills at once.
constexpr std::size_t FIRST_BATCH_ROWS = 200;
constexpr std::size_t BATCH_ROWS = 4000;


QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// Shared by the model and its worker; the worker never touches the model itself.
struct ActivityLogModel::LoadState {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::vector<Row> ready;
    bool done = false;
};

ActivityLogModel::ActivityLogModel(QObject* parent) : QAbstractTableModel(parent) {
    drain_timer_.setInterval(DRAIN_INTERVAL_MS);
    connect(&drain_timer_, &QTimer::timeout, this, &ActivityLogModel::drain);
}

ActivityLogModel::~ActivityLogModel() {
    if (load_state_) load_state_->cancelled = true;
}

std::optional<ActivityLogModel::Row> ActivityLogModel::make_row(std::string line) {
    std::optional<EventRecord> record = parse_event_line(line);
    if (!record) return std::nullopt;
    Row row;
    if (auto it = record->find("timestamp"); it != record->end() && !it->is_null()) {
        row.time = it->is_string() ? qtext(it->get<std::string>()) : qtext(it->dump());
    }
    row.kind = qtext(event_kind(*record));
    row.summary = qtext(summarize_event_record(*record));
    row.line = std::move(line);
    return row;
}

int ActivityLogModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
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

void ActivityLogModel::load() {
    if (load_state_) load_state_->cancelled = true;
    load_state_.reset();
    drain_timer_.stop();

    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(activity_log_file(), ec);
    if (ec || size <= sync_load_bytes_) {
        std::vector<std::string> lines = read_activity_log_lines();
        std::vector<Row> rows;
        rows.reserve(lines.size());
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            if (auto row = make_row(std::move(*line))) rows.push_back(std::move(*row));
        }
        beginResetModel();
        rows_ = std::move(rows);
        loading_ = false;
        endResetModel();
        emit loading_finished();
        return;
    }

    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    loading_ = true;
    endResetModel();
    auto state = std::make_shared<LoadState>();
    load_state_ = state;
    const std::uint64_t tail_bytes = tail_bytes_;
    QThreadPool::globalInstance()->start([state, tail_bytes] {
        std::vector<Row> batch;
        std::size_t limit = FIRST_BATCH_ROWS;
        auto hand_over = [&] {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->ready.empty()) {
                state->ready = std::move(batch);
            } else {
                for (Row& row : batch) state->ready.push_back(std::move(row));
            }
            batch.clear();
        };
        // Rows of the lines in text[begin, end), from the last line back.
        auto parse_backwards = [&](const std::string& text, std::size_t begin, std::size_t end) {
            while (end > begin) {
                if (state->cancelled) return false;
                std::size_t cut = text.find_last_of("\r\n", end - 1);
                if (cut != std::string::npos && cut < begin) cut = std::string::npos;
                const std::size_t first = cut == std::string::npos ? begin : cut + 1;
                if (first < end) {
                    std::string line = text.substr(first, end - first);
                    if (line.find_first_not_of(" \t\f\v") != std::string::npos) {
                        if (auto row = make_row(std::move(line))) batch.push_back(std::move(*row));
                    }
                }
                end = cut == std::string::npos ? begin : cut;
                if (batch.size() >= limit) {
                    hand_over();
                    limit = BATCH_ROWS;
                }
            }
            return true;
        };
        auto finish = [&] {
            hand_over();
            std::lock_guard<std::mutex> lock(state->mutex);
            state->done = true;
        };
        // The tail first, so the newest events show before the whole file is read; then
        // everything before the tail's first complete line.
        std::uint64_t tail_start = 0;
        const std::optional<std::string> tail = read_activity_log_tail(tail_bytes, &tail_start);
        if (!tail) return finish();
        std::size_t tail_begin = 0;
        if (tail_start > 0) {
            const std::size_t line_end = tail->find_first_of("\r\n");
            tail_begin = line_end == std::string::npos ? tail->size() : line_end + 1;
        }
        if (!parse_backwards(*tail, tail_begin, tail->size())) return;
        const std::uint64_t rest = tail_start + tail_begin;
        if (rest > 0) {
            hand_over();
            const std::optional<std::string> text = read_activity_log_text();
            if (text && !parse_backwards(*text, 0,
                                         static_cast<std::size_t>(std::min<std::uint64_t>(
                                             rest, text->size())))) {
                return;
            }
        }
        finish();
    });
    drain_timer_.start();
}

void ActivityLogModel::drain() {
    if (!load_state_) {
        drain_timer_.stop();
        return;
    }
    std::vector<Row> ready;
    bool done = false;
    {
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
            beginInsertRows(QModelIndex(), first, first + static_cast<int>(ready.size()) - 1);
            rows_.reserve(rows_.size() + ready.size());
            for (Row& row : ready) rows_.push_back(std::move(row));
            endInsertRows();
        }
    }
    if (done) finish_loading();
}

void ActivityLogModel::finish_loading() {
    drain_timer_.stop();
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

EventRecord ActivityLogModel::record_at(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return EventRecord::object();
    return parse_event_line(rows_[static_cast<std::size_t>(row)].line)
        .value_or(EventRecord::object());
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
    const Row& shown = rows_[static_cast<std::size_t>(row)];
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

QString ActivityLogModel::detail_text(int row) const {
    return qtext(format_event_detail(record_at(row)));
}

}  // namespace clearvane::ui
