#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QString>
#include <QTimer>

#include "storage/activity_log.hpp"

namespace clearvane::ui {

// The activity log as a table, newest event first. With no records it shows one placeholder
// row standing for an empty record.
//
// A row keeps its line of the log and the three cell texts; the record itself is parsed
// again when its detail is asked for, so a long history costs about its file size in memory.
// A large log is parsed on a worker thread, newest lines first, and its rows arrive in
// batches at the end of the table, so the window is usable while older events still load.
class ActivityLogModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum class Column { time = 0, event, summary };
    static constexpr int COLUMN_COUNT = 3;
    // Logs up to this size are read at once on the calling thread.
    static constexpr std::uintmax_t DEFAULT_SYNC_LOAD_BYTES = 1024 * 1024;
    // A large log's last bytes are read and shown before the rest of it.
    static constexpr std::uint64_t DEFAULT_TAIL_BYTES = 512 * 1024;

    struct Row {
        std::string line;
        QString time;
        QString kind;
        QString summary;
    };

    explicit ActivityLogModel(QObject* parent = nullptr);
    ~ActivityLogModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Reads the whole log again; a load still under way is abandoned.
    void load();
    // True while a worker is still adding older events.
    bool loading() const { return loading_; }
    void set_sync_load_bytes(std::uintmax_t bytes) { sync_load_bytes_ = bytes; }
    void set_tail_bytes(std::uint64_t bytes) { tail_bytes_ = bytes; }

    // True when the table shows only the "No events" row.
    bool is_placeholder() const { return rows_.empty() && !loading_; }
    int record_count() const { return static_cast<int>(rows_.size()); }
    // The record a row stands for; the placeholder row and rows out of range give an empty
    // record.
    EventRecord record_at(int row) const;
    QString cell_text(int row, Column column) const;
    // The detail text of a row ("No event selected." for the placeholder or no row).
    QString detail_text(int row) const;

    // The row of one line of the log, or nothing for a line that is not a record.
    static std::optional<Row> make_row(std::string line);

  signals:
    void loading_finished();

  private:
    struct LoadState;
    void drain();
    void finish_loading();

    std::vector<Row> rows_;
    bool loading_ = false;
    std::uintmax_t sync_load_bytes_ = DEFAULT_SYNC_LOAD_BYTES;
    std::uint64_t tail_bytes_ = DEFAULT_TAIL_BYTES;
    std::shared_ptr<LoadState> load_state_;
    QTimer drain_timer_;
};

}  // namespace clearvane::ui
