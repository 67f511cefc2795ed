#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractTableModel>
#include <QObject>
#include <QString>

#include "platform/file_io.hpp"
#include "storage/activity_log.hpp"
#include "ui_core/worker_channel.hpp"
#include "ui_core/worker_threads.hpp"

namespace clearvane::ui {

// The activity log as a table, newest event first. With no records it shows one placeholder
// row standing for an empty record.
//
// A row is only the place of its line in the log (16 bytes, however long the record); the
// log stays open, and a row's cells are read and formatted when they are shown, the last
// few thousand kept. So a long history costs a small fraction of its file size in memory.
// A large log is read on a worker thread from its end backwards, one block at a time; each
// line is checked to be a record without building it, and the rows arrive in batches at the
// end of the table, so the window is usable while older events still load.
class ActivityLogModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum class Column { time = 0, event, summary };
    static constexpr int COLUMN_COUNT = 3;
    // Logs up to this size are read at once on the calling thread.
    static constexpr std::uintmax_t DEFAULT_SYNC_LOAD_BYTES = 1024 * 1024;
    // The log is read backwards in blocks of this size; the first one shows first.
    static constexpr std::uint64_t DEFAULT_TAIL_BYTES = 512 * 1024;

    struct Row {
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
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
    void set_tail_bytes(std::uint64_t bytes) { tail_bytes_ = bytes == 0 ? 1 : bytes; }

    // True when the table shows only the "No events" row.
    bool is_placeholder() const { return rows_.empty() && !loading_; }
    int record_count() const { return static_cast<int>(rows_.size()); }
    // The record a row stands for; the placeholder row and rows out of range give an empty
    // record.
    EventRecord record_at(int row) const;
    QString cell_text(int row, Column column) const;
    // The detail text of a row ("No event selected." for the placeholder or no row).
    QString detail_text(int row) const;

  signals:
    void loading_finished();

  private:
    struct LoadState;
    struct Cells {
        QString time;
        QString kind;
        QString summary;
    };
    void drain();
    void finish_loading();
    const Cells& cells_at(int row) const;

    std::vector<Row> rows_;
    std::shared_ptr<const RandomAccessFile> file_;
    mutable std::unordered_map<int, Cells> cells_;
    bool loading_ = false;
    std::uintmax_t sync_load_bytes_ = DEFAULT_SYNC_LOAD_BYTES;
    std::uint64_t tail_bytes_ = DEFAULT_TAIL_BYTES;
    std::shared_ptr<LoadState> load_state_;
    WorkerChannel channel_;
    // Last, so that the destructor has cancelled the load before its thread is joined.
    WorkerThreads loader_;
};

}  // namespace clearvane::ui
